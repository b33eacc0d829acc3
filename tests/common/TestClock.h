#pragma once
// A clock that stands still until the code under test waits: every wait
// through SleepFor moves it on by the time asked, and nothing really waits.
// The waits are kept in order; a hook, when set, runs after each one (a test
// lets a peer take its turn there).
#include <chrono>
#include <functional>
#include <vector>

#include "foundation/runtime/Clock.h"

namespace quil::test {

class TestClock {
public:
  using time_point = std::chrono::system_clock::time_point;

  explicit TestClock(time_point Start)
      : FStart(Start), FNow(Start), FClock([this] { return FNow; }), FSleeper([this](int Milliseconds) {
          FSleeps.push_back(Milliseconds);
          if (Milliseconds > 0) FNow += std::chrono::milliseconds(Milliseconds);
          if (OnSleep) OnSleep(Milliseconds);
        }) {}
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  time_point Instant() const { return FNow; }
  std::chrono::milliseconds Elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(FNow - FStart);
  }
  void Advance(std::chrono::milliseconds By) { FNow += By; }
  const std::vector<int>& Sleeps() const { return FSleeps; }

  std::function<void(int Milliseconds)> OnSleep;

private:
  time_point FStart;
  time_point FNow;
  std::vector<int> FSleeps;
  ScopedClock FClock;
  ScopedSleeper FSleeper;
};

}  // namespace quil::test
