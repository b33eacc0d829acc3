#pragma once
// The current date-time and the pseudo-random generator. Both go through a
// replaceable source so that tests run at a fixed instant with a known
// sequence of numbers.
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
