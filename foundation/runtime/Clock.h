#pragma once
// The current date-time, waiting, and the pseudo-random generator. Each goes
// through a replaceable source so that tests run at a fixed instant, wait
// without waiting, and draw a known sequence of numbers.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/runtime/Types.h"

namespace quil {

using ClockSource = std::function<std::chrono::system_clock::time_point()>;

// The instant every function below starts from.
std::chrono::system_clock::time_point CurrentInstant();

// Local wall time (the system time-zone database, TZ honoured), to the millisecond.
TDateTime Now();
TDateTime Date();  // today at midnight
TDateTime Time();  // the time of day only
TDateTime NowUTC();
int CurrentYear();

// The wall time of an instant in the local zone and in UTC, and a UTC wall
// time back to its instant. The clock counts nanoseconds, so its instants
// reach only from September 1677 to April 2262: beyond them UTCToInstant gives
// the clock's first or last instant, and a UTC wall time of any year goes to
// local time through UTCToLocal.
TDateTime InstantToLocal(std::chrono::system_clock::time_point instant);
TDateTime InstantToUTC(std::chrono::system_clock::time_point instant);
std::chrono::system_clock::time_point UTCToInstant(TDateTime utc);
TDateTime UTCToLocal(TDateTime utc);

// An empty source restores the system clock.
void SetClockForTesting(ClockSource source);

// Replaces the clock for the lifetime of the object.
class ScopedClock {
public:
  explicit ScopedClock(ClockSource source);
  explicit ScopedClock(std::chrono::system_clock::time_point fixed);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

private:
  ClockSource FSaved;
};

// Sets TZ (and re-reads it) for the lifetime of the object.
class ScopedTimeZone {
public:
  explicit ScopedTimeZone(const std::string& zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
  std::optional<std::string> FSaved;
};

// --- Waiting -----------------------------------------------------------------

// Waits for the given milliseconds. Code whose waits count against the clock
// (polls, retries, time-outs) waits through here; a test puts a sleeper in
// place that moves its clock on instead. The system's sleeper blocks the
// thread; 0 or less only gives up the time slice.
using SleeperSource = std::function<void(int milliseconds)>;

void SleepFor(int milliseconds);

// An empty sleeper restores the system's.
void SetSleeperForTesting(SleeperSource sleeper);

// Replaces the sleeper for the lifetime of the object.
class ScopedSleeper {
public:
  explicit ScopedSleeper(SleeperSource sleeper);
  ~ScopedSleeper();
  ScopedSleeper(const ScopedSleeper&) = delete;
  ScopedSleeper& operator=(const ScopedSleeper&) = delete;

private:
  SleeperSource FSaved;
};

// --- Pseudo-random numbers ---------------------------------------------------

// Each call draws one 32-bit number from the source. The default source is
// the runtime's linear congruential generator over RandSeed.
using RandomSource = std::function<uint32_t()>;

uint32_t RandSeed();
void SetRandSeed(uint32_t seed);
// Seeds the generator from the clock and the system's entropy.
void Randomize();
// 0 <= result < range; 0 when range <= 0.
int Random(int range);
// 0 <= result < 1.
double Random();

// An empty source restores the generator.
void SetRandomForTesting(RandomSource source);

class ScopedRandom {
public:
  explicit ScopedRandom(RandomSource source);
  ~ScopedRandom();
  ScopedRandom(const ScopedRandom&) = delete;
  ScopedRandom& operator=(const ScopedRandom&) = delete;

private:
  RandomSource FSaved;
};

}  // namespace quil
