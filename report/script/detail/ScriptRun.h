#pragma once
// The state of one run of script code on a thread: its stop request, its
// step budget and deadline. The outermost entry into script code (Execute, a
// procedure called by the host) opens the run; everything it calls, on the
// same thread, counts against it. Terminate, from any thread, stops the runs
// of the script it is called on and of that script's children.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "report/script/Script.h"

namespace quil::detail {

struct TRunRecord {
  std::atomic<bool> Stop{false};
  bool Limited = false;
  uint64_t StepsLeft = 0;
  bool Timed = false;
  std::chrono::steady_clock::time_point Deadline;
  uint32_t Tick = 0;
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
inline void Step() {
  TRunRecord* run = CurrentRun();
  if (run && (run->Limited || run->Timed)) SlowStep(*run);
}

// Whether the running code must stop: its script's flag, or a stop request
// for the whole run.
inline bool Stopped(const TzkwScript* Prog) {
  if (Prog->Terminated.load(std::memory_order_relaxed)) return true;
  const TRunRecord* run = tCurrentRun;
  return run && run->Stop.load(std::memory_order_relaxed);
}

// EzkwStackOverflow when the stack is nearly spent.
void CheckStack();

// Stops every run whose outermost script is Script or a child of it.
void RequestStop(const TzkwScript* Script);

}  // namespace quil::detail
