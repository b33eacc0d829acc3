#pragma once
// How long the tests wait for what surely comes: a peer program that starts
// or ends, a file it writes, an answer over loopback. The bound only keeps a
// broken test from hanging, and lies far beyond what a busy machine takes, so
// that no outcome depends on the machine being quiet. Where a test means a
// wait to run out, it sets that wait short itself, against a peer that
// stalls until the client hangs up.
#include <chrono>
#include <thread>

namespace quil::test {

inline constexpr std::chrono::seconds Patience{120};
// The same, for the time-outs of sockets and clients, in milliseconds.
inline constexpr int PatienceMs = static_cast<int>(std::chrono::milliseconds(Patience).count());

// Polls until Holds() is true or Patience has passed; whether it held.
template <class Condition>
bool WaitUntil(Condition Holds) {
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (!Holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return Holds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// How long a call takes, for bounds far above what it should take.
template <class Call>
std::chrono::milliseconds Timed(Call&& C) {
  const auto start = std::chrono::steady_clock::now();
  C();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace quil::test
