#pragma once
// The state of one run of script code on a thread: its stop request, its
// step budget and deadline. The outermost entry into script code (Execute, a
// procedure called by the host) opens the run; everything it calls, on the
// same thread, counts against it. Terminate, from any thread, stops the runs
// of the script it is called on and of that script's children.
//
// The deadline is kept by a watcher thread that marks the run expired when
// its time comes; the run looks at the mark at every step and before every
// piece of work whose cost grows with its operands (a text joined, a call
// into the host), so a run ends within one such piece of work of its
// deadline however few and costly its steps are, and no step reads the
// clock.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "foundation/runtime/Variant.h"
#include "report/script/Script.h"
#include "report/script/StackGuard.h"

namespace quil::detail {

struct TRunRecord {
  std::atomic<bool> Stop{false};
  // Set by the watcher once the deadline has passed.
  std::atomic<bool> Expired{false};
  bool Limited = false;
  uint64_t StepsLeft = 0;
  bool Timed = false;
  std::chrono::steady_clock::time_point Deadline;
  TzkwScript* Root = nullptr;
};

// The run of this thread, nullptr outside script code.
extern thread_local constinit TRunRecord* tCurrentRun;
inline TRunRecord* CurrentRun() { return tCurrentRun; }

// Opens a run when none is open on the thread; closes the one it opened.
class TRunScope {
public:
  explicit TRunScope(TzkwScript* Script) {
    if (!tCurrentRun) Open(Script);
  }
  ~TRunScope() {
    if (FOpened) Close();
  }
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

private:
  void Open(TzkwScript* Script);
  void Close();

  TRunRecord* FOpened = nullptr;
};

// Counts one statement or loop test against the budget and the deadline;
// EzkwExecutionLimit when either is spent.
void SlowStep(TRunRecord& Run);
inline void Step(TRunRecord* Run) {
  if (Run && (Run->Limited || Run->Expired.load(std::memory_order_relaxed))) SlowStep(*Run);
}
inline void Step() { Step(CurrentRun()); }

// Raises EzkwExecutionLimit.
[[noreturn]] void LimitExceeded();

// Before work whose cost grows with its operands: EzkwExecutionLimit when
// the run's deadline has passed.
inline void CheckDeadline() {
  const TRunRecord* run = CurrentRun();
  if (run && run->Expired.load(std::memory_order_relaxed)) LimitExceeded();
}

// The most bytes a text that the script joins may have: the most that the
// longest text SetLength makes (kMaxVarArrayElements characters) can take,
// at four bytes a character. It keeps a text doubled in a loop from growing
// past what one step may copy.
inline constexpr size_t kMaxTextBytes = 4 * static_cast<size_t>(kMaxVarArrayElements);

// Before a text of Bytes bytes is built from others: the deadline, then
// EOutOfMemory beyond kMaxTextBytes.
void BeforeText(size_t Bytes);

// Whether the running code must stop: its script's flag, or a stop request
// for the whole run.
inline bool Stopped(const TzkwScript* Prog) {
  if (Prog->Terminated.load(std::memory_order_relaxed)) return true;
  const TRunRecord* run = tCurrentRun;
  return run && run->Stop.load(std::memory_order_relaxed);
}

// Whether a line callback is there: the nearest one up the chain is
// called. Most scripts have none.
inline bool HasLineCallback(TzkwScript* Prog) {
  int depth = 0;
  for (TzkwScript* s = Prog; s && depth < 64; s = s->Parent(), ++depth)
    if (s->OnRunLine) return true;
  return false;
}

// EzkwStackOverflow when the stack is nearly spent.
[[noreturn]] void StackOverflow();
inline void CheckStack() {
  if (!StackRemains()) StackOverflow();
}

// Stops every run whose outermost script is Script or a child of it.
void RequestStop(const TzkwScript* Script);

}  // namespace quil::detail
