#include "report/script/detail/ScriptRun.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "report/script/Script.h"
#include "report/script/ScriptMessages.h"
#include "report/script/StackGuard.h"

namespace quil::detail {

namespace {

using std::chrono::steady_clock;

// A time allowed beyond a century is as good as none.
constexpr std::chrono::hours kLongestTime{24 * 365 * 100};

// The open runs of every thread, for Terminate from any thread and for the
// deadline's watcher.
struct TRuns {
  std::mutex Lock;
  std::vector<TRunRecord*> Open;
  // The watcher: started with the first run that has a deadline, woken when
  // a run's deadline comes before the time it sleeps until.
  bool Watching = false;
  std::condition_variable Wake;
  steady_clock::time_point WakeAt = steady_clock::time_point::max();
};

TRuns& Runs() {
  static TRuns* runs = new TRuns;
  return *runs;
}

// Marks the open runs whose deadline has passed and sleeps until the next
// deadline. It lives as long as the process; the registry it works on is
// never freed.
[[noreturn]] void Watch() {
  TRuns& runs = Runs();
  std::unique_lock lock(runs.Lock);
  for (;;) {
    const steady_clock::time_point now = steady_clock::now();
    steady_clock::time_point next = steady_clock::time_point::max();
    for (TRunRecord* run : runs.Open) {
      if (!run->Timed || run->Expired.load(std::memory_order_relaxed)) continue;
      if (run->Deadline <= now)
        run->Expired.store(true, std::memory_order_relaxed);
      else
        next = std::min(next, run->Deadline);
    }
    runs.WakeAt = next;
    if (next == steady_clock::time_point::max())
      runs.Wake.wait(lock);
    else
      runs.Wake.wait_until(lock, next);
  }
}

}  // namespace

thread_local constinit TRunRecord* tCurrentRun = nullptr;

void TRunScope::Open(TzkwScript* Script) {
  auto owned = std::make_unique<TRunRecord>();
  TRunRecord* run = owned.get();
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
      // Beyond the longest time the deadline would overflow the clock's count.
      const std::chrono::milliseconds allowed = std::min<std::chrono::milliseconds>(s->MaxTime(), kLongestTime);
      run->Deadline = steady_clock::now() + allowed;
    }
    break;
  }
  {
    TRuns& runs = Runs();
    std::lock_guard lock(runs.Lock);
    if (run->Timed && !runs.Watching) {
      std::thread(Watch).detach();
      runs.Watching = true;
    } else if (run->Timed && run->Deadline < runs.WakeAt) {
      // Runs one after another with the same time allowed have later and
      // later deadlines: the watcher is woken only for an earlier one.
      runs.WakeAt = run->Deadline;
      runs.Wake.notify_one();
    }
    runs.Open.push_back(run);
  }
  FOpened = owned.release();
  tCurrentRun = FOpened;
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
  if (Run.Expired.load(std::memory_order_relaxed)) LimitExceeded();
  if (Run.Limited) {
    if (Run.StepsLeft == 0) LimitExceeded();
    --Run.StepsLeft;
  }
}

void LimitExceeded() { throw EzkwExecutionLimit(zkwGetMessage(TzkwMessage::SExecutionLimit)); }

void BeforeText(size_t Bytes) {
  CheckDeadline();
  if (Bytes > kMaxTextBytes) throw EOutOfMemory(std::string(SOutOfMemory));
}

void StackOverflow() { throw EzkwStackOverflow(zkwGetMessage(TzkwMessage::SStackOverflow)); }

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
