#include "foundation/runtime/Clock.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>

#include "foundation/runtime/DateTime.h"

namespace quil {

namespace {

using std::chrono::system_clock;

std::mutex& ClockLock() {
  static std::mutex lock;
  return lock;
}

ClockSource& ClockSlot() {
  static ClockSource source;
  return source;
}

ClockSource ExchangeClock(ClockSource source) {
  std::lock_guard guard(ClockLock());
  std::swap(ClockSlot(), source);
  return source;
}

int64_t UnixEpochMilliseconds() {
  static const int64_t epoch = DateTimeToMilliseconds(UnixDateDelta);
  return epoch;
}

int64_t MillisecondsSinceUnixEpoch(system_clock::time_point instant) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(instant.time_since_epoch());
  return ms.count();
}

}  // namespace

system_clock::time_point CurrentInstant() {
  ClockSource source;
  {
    std::lock_guard guard(ClockLock());
    source = ClockSlot();
  }
  return source ? source() : system_clock::now();
}

TDateTime InstantToUTC(system_clock::time_point instant) {
  return MillisecondsToDateTime(UnixEpochMilliseconds() + MillisecondsSinceUnixEpoch(instant));
}

TDateTime InstantToLocal(system_clock::time_point instant) {
  const int64_t ms = MillisecondsSinceUnixEpoch(instant);
  const time_t seconds = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  tm local{};
  const long offset = localtime_r(&seconds, &local) ? local.tm_gmtoff : 0;
  return MillisecondsToDateTime(UnixEpochMilliseconds() + ms + int64_t{offset} * 1000);
}

system_clock::time_point UTCToInstant(TDateTime utc) {
  // The clock counts nanoseconds: outside about 1678-2262 a date is held at
  // the nearest instant it can count (a date read from a mail may be any year).
  using std::chrono::milliseconds;
  const int64_t least = std::chrono::ceil<milliseconds>(system_clock::time_point::min().time_since_epoch()).count();
  const int64_t most = std::chrono::floor<milliseconds>(system_clock::time_point::max().time_since_epoch()).count();
  const int64_t ms = std::clamp(DateTimeToMilliseconds(utc) - UnixEpochMilliseconds(), least, most);
  return system_clock::time_point(milliseconds(ms));
}

TDateTime Now() { return InstantToLocal(CurrentInstant()); }
TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }
TDateTime NowUTC() { return InstantToUTC(CurrentInstant()); }
int CurrentYear() { return YearOf(Now()); }

void SetClockForTesting(ClockSource source) { ExchangeClock(std::move(source)); }

ScopedClock::ScopedClock(ClockSource source) : FSaved(ExchangeClock(std::move(source))) {}

ScopedClock::ScopedClock(system_clock::time_point fixed) : ScopedClock(ClockSource([fixed] { return fixed; })) {}

ScopedClock::~ScopedClock() { ExchangeClock(std::move(FSaved)); }

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
  if (const char* current = std::getenv("TZ")) FSaved = current;
  setenv("TZ", zone.c_str(), 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (FSaved)
    setenv("TZ", FSaved->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// --- Pseudo-random numbers ---------------------------------------------------

namespace {

struct Generator {
  std::mutex Lock;
  uint32_t Seed = 0;
  RandomSource Source;
};

Generator& TheGenerator() {
  static Generator generator;
  return generator;
}

RandomSource ExchangeRandom(RandomSource source) {
  Generator& g = TheGenerator();
  std::lock_guard guard(g.Lock);
  std::swap(g.Source, source);
  return source;
}

uint32_t Draw() {
  Generator& g = TheGenerator();
  RandomSource source;
  {
    std::lock_guard guard(g.Lock);
    if (!g.Source) {
      g.Seed = g.Seed * 0x08088405u + 1u;
      return g.Seed;
    }
    source = g.Source;
  }
  return source();
}

}  // namespace

uint32_t RandSeed() {
  Generator& g = TheGenerator();
  std::lock_guard guard(g.Lock);
  return g.Seed;
}

void SetRandSeed(uint32_t seed) {
  Generator& g = TheGenerator();
  std::lock_guard guard(g.Lock);
  g.Seed = seed;
}

void Randomize() {
  std::random_device entropy;
  const auto ticks = CurrentInstant().time_since_epoch().count();
  SetRandSeed(static_cast<uint32_t>(entropy()) ^ static_cast<uint32_t>(ticks) ^
              static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32));
}

int Random(int range) {
  if (range <= 0) return 0;
  return static_cast<int>((static_cast<uint64_t>(range) * Draw()) >> 32);
}

double Random() { return Draw() * (1.0 / 4294967296.0); }

void SetRandomForTesting(RandomSource source) { ExchangeRandom(std::move(source)); }

ScopedRandom::ScopedRandom(RandomSource source) : FSaved(ExchangeRandom(std::move(source))) {}

ScopedRandom::~ScopedRandom() { ExchangeRandom(std::move(FSaved)); }

}  // namespace quil
