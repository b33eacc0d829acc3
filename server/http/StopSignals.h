// The stop signals of a server program: SIGINT and SIGTERM are blocked from
// construction on, so the serving threads started afterwards inherit a mask
// without them, and the main thread takes them where it waits.
#pragma once

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <ctime>

namespace quil {

class TStopSignals {
public:
  TStopSignals() {
    sigemptyset(&FSet);
    sigaddset(&FSet, SIGINT);
    sigaddset(&FSet, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &FSet, nullptr);
  }

  // Until a stop signal comes.
  void Wait() const {
    int signal = 0;
    sigwait(&FSet, &signal);
  }

  // True when a stop signal came within the time given.
  bool WaitFor(std::chrono::milliseconds Time) const {
    const timespec step{static_cast<time_t>(Time.count() / 1000), static_cast<long>(Time.count() % 1000) * 1000000L};
    return sigtimedwait(&FSet, nullptr, &step) >= 0;
  }

private:
  sigset_t FSet{};
};

}  // namespace quil
