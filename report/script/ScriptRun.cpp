#include "report/script/detail/ScriptRun.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "report/script/Script.h"
#include "report/script/ScriptMessages.h"
#include "report/script/StackGuard.h"

namespace quil::detail {

namespace {

// The open runs of every thread, for Terminate from any thread.
struct TRuns {
  std::mutex Lock;
  std::vector<TRunRecord*> Open;
};

TRuns& Runs() {
  static TRuns* runs = new TRuns;
  return *runs;
}

// The deadline is read from the clock only every so many steps.
constexpr uint32_t kClockEvery = 1024;

}  // namespace

thread_local constinit TRunRecord* tCurrentRun = nullptr;

void TRunScope::Open(TzkwScript* Script) {
  auto* run = new TRunRecord;
  run->Root = Script;
  int depth = 0;
  for (const TzkwScript* s = Script; s && depth < 10000; s = s->Parent(), ++depth) {
    if (s->MaxSteps() == 0 && s->MaxTime().count() == 0) continue;
    if (s->MaxSteps() > 0) {
      run->Limited = true;
      run->StepsLeft = s->MaxSteps();
    }
    if (s->MaxTime().count() > 0) {
      run->Timed = true;
      run->Deadline = std::chrono::steady_clock::now() + s->MaxTime();
    }
    break;
  }
  {
    std::lock_guard lock(Runs().Lock);
    Runs().Open.push_back(run);
  }
  tCurrentRun = run;
  FOpened = run;
}

void TRunScope::Close() {
  {
    std::lock_guard lock(Runs().Lock);
    auto& open = Runs().Open;
    open.erase(std::remove(open.begin(), open.end(), FOpened), open.end());
  }
  tCurrentRun = nullptr;
  delete FOpened;
}

void SlowStep(TRunRecord& Run) {
  if (Run.Limited) {
    if (Run.StepsLeft == 0) throw EzkwExecutionLimit(zkwGetMessage(TzkwMessage::SExecutionLimit));
    --Run.StepsLeft;
  }
  if (Run.Timed && ++Run.Tick % kClockEvery == 0 && std::chrono::steady_clock::now() >= Run.Deadline)
    throw EzkwExecutionLimit(zkwGetMessage(TzkwMessage::SExecutionLimit));
}

void CheckStack() {
  if (!StackRemains()) throw EzkwStackOverflow(zkwGetMessage(TzkwMessage::SStackOverflow));
}

void RequestStop(const TzkwScript* Script) {
  std::lock_guard lock(Runs().Lock);
  for (TRunRecord* run : Runs().Open) {
    int depth = 0;
    for (const TzkwScript* s = run->Root; s && depth < 10000; s = s->Parent(), ++depth) {
      if (s == Script) {
        run->Stop = true;
        break;
      }
    }
  }
}

}  // namespace quil::detail
