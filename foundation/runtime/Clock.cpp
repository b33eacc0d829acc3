/*
 * Reads the time, sleeps and draws random numbers through sources that can be swapped at run time,
 * falling back to the system or the built-in generator when the source is empty. Conversions
 * between instants and date-times all pass through a count of milliseconds since 1970 UTC, shifted
 * by the calendar's own offset for that day. The Scoped classes keep the source they displaced and
 * put it back when destroyed, so nested ones must end in reverse order. The sources and the seed
 * are process-wide and locked; TZ is process-wide too, but set without a lock.
 */
#include "foundation/runtime/Clock.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>
#include <thread>

#include "foundation/runtime/DateTime.h"

namespace quil {

namespace {

using std::chrono::system_clock;

// A replaceable source under its lock: read as a copy, so that it runs
// outside the lock (it may call back into the clock).
template <class Source>
class Seam {
public:
  Source Current() {
    std::lock_guard guard(FLock);
    return FSource;
  }
  Source Exchange(Source source) {
    std::lock_guard guard(FLock);
    // After the swap the parameter holds the displaced source, which the Scoped classes save for
    // their destructors.
    std::swap(FSource, source);
    return source;
  }

private:
  std::mutex FLock;
  Source FSource;
};

Seam<ClockSource>& ClockSeam() {
  // Built on first use, so code that runs during static initialization already finds it
  // constructed.
  static Seam<ClockSource> seam;
  return seam;
}

ClockSource ExchangeClock(ClockSource source) { return ClockSeam().Exchange(std::move(source)); }

int64_t UnixEpochMilliseconds() {
  static const int64_t epoch = DateTimeToMilliseconds(UnixDateDelta);
  return epoch;
}

int64_t MillisecondsSinceUnixEpoch(system_clock::time_point instant) {
  // Floor rather than a plain cast, which rounds toward zero: half a millisecond before 1970
  // becomes -1, not 0.
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(instant.time_since_epoch());
  return ms.count();
}

// The local wall time of a count of milliseconds since 1970 UTC. Counts of
// milliseconds and seconds reach every year of the calendar; the clock's own
// nanosecond ticks would not.
TDateTime LocalWallTime(int64_t ms) {
  // Division rounds toward zero, so negative counts are shifted first: -1 gives -1000 / 1000 = -1,
  // the second that contains it, and -1000 still gives -1.
  const time_t seconds = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  tm local{};
  // The offset is the one in force at that very second, daylight saving included; when the
  // conversion fails the result stays in UTC.
  const long offset = localtime_r(&seconds, &local) ? local.tm_gmtoff : 0;
  return MillisecondsToDateTime(UnixEpochMilliseconds() + ms + int64_t{offset} * 1000);
}

}  // namespace

system_clock::time_point CurrentInstant() {
  const ClockSource source = ClockSeam().Current();
  return source ? source() : system_clock::now();
}

TDateTime InstantToUTC(system_clock::time_point instant) {
  return MillisecondsToDateTime(UnixEpochMilliseconds() + MillisecondsSinceUnixEpoch(instant));
}

TDateTime InstantToLocal(system_clock::time_point instant) {
  return LocalWallTime(MillisecondsSinceUnixEpoch(instant));
}

TDateTime UTCToLocal(TDateTime utc) { return LocalWallTime(DateTimeToMilliseconds(utc) - UnixEpochMilliseconds()); }

system_clock::time_point UTCToInstant(TDateTime utc) {
  using Ticks = system_clock::duration;
  // Rounded toward zero, both ends convert back to ticks without overflow.
  constexpr int64_t first = std::chrono::duration_cast<std::chrono::milliseconds>(Ticks::min()).count();
  constexpr int64_t last = std::chrono::duration_cast<std::chrono::milliseconds>(Ticks::max()).count();
  const int64_t ms = DateTimeToMilliseconds(utc) - UnixEpochMilliseconds();
  // Compared while still in milliseconds, because converting an out-of-range count to the clock's
  // finer ticks would overflow.
  if (ms < first) return system_clock::time_point::min();
  if (ms > last) return system_clock::time_point::max();
  return system_clock::time_point(std::chrono::duration_cast<Ticks>(std::chrono::milliseconds(ms)));
}

TDateTime Now() { return InstantToLocal(CurrentInstant()); }
// Date and Time each read the clock again, so a pair of calls around midnight can mix two days;
// split a single Now where both must agree.
TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }
TDateTime NowUTC() { return InstantToUTC(CurrentInstant()); }
int CurrentYear() { return YearOf(Now()); }

void SetClockForTesting(ClockSource source) { ExchangeClock(std::move(source)); }

ScopedClock::ScopedClock(ClockSource source) : FSaved(ExchangeClock(std::move(source))) {}

ScopedClock::ScopedClock(system_clock::time_point fixed) : ScopedClock(ClockSource([fixed] { return fixed; })) {}

ScopedClock::~ScopedClock() { ExchangeClock(std::move(FSaved)); }

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
  // Copied before setenv, which may overwrite or free the text getenv points to. An unset TZ
  // leaves FSaved empty, distinct from a TZ set to an empty string.
  if (const char* current = std::getenv("TZ")) FSaved = current;
  setenv("TZ", zone.c_str(), 1);
  // localtime_r need not look at TZ again by itself, so the change is applied explicitly.
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (FSaved)
    setenv("TZ", FSaved->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// --- Waiting -----------------------------------------------------------------

namespace {

Seam<SleeperSource>& SleeperSeam() {
  static Seam<SleeperSource> seam;
  return seam;
}

SleeperSource ExchangeSleeper(SleeperSource sleeper) { return SleeperSeam().Exchange(std::move(sleeper)); }

}  // namespace

void SleepFor(int milliseconds) {
  // A test's sleeper may read the clock or sleep again.
  const SleeperSource sleeper = SleeperSeam().Current();
  if (sleeper)
    sleeper(milliseconds);
  else if (milliseconds <= 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetSleeperForTesting(SleeperSource sleeper) { ExchangeSleeper(std::move(sleeper)); }

ScopedSleeper::ScopedSleeper(SleeperSource sleeper) : FSaved(ExchangeSleeper(std::move(sleeper))) {}

ScopedSleeper::~ScopedSleeper() { ExchangeSleeper(std::move(FSaved)); }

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
      // Unsigned arithmetic wraps modulo 2^32: seed 0 yields 1, then 0x08088406. Advancing under
      // the lock keeps two threads from drawing from the same seed.
      g.Seed = g.Seed * 0x08088405u + 1u;
      return g.Seed;
    }
    // Only copied here and called after the lock is released, so a source may itself use the
    // generator's functions without deadlock.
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
  // Both halves of the tick count are folded into the 32-bit seed. The entropy keeps seeds varying
  // even under a fixed clock.
  SetRandSeed(static_cast<uint32_t>(entropy()) ^ static_cast<uint32_t>(ticks) ^
              static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32));
}

int Random(int range) {
  // Returns without drawing, so such a call does not advance the sequence.
  if (range <= 0) return 0;
  // Scales by taking the high half of a 64-bit product: for range 6, a draw of 0x80000000 gives 3
  // and the largest draw gives 5.
  return static_cast<int>((static_cast<uint64_t>(range) * Draw()) >> 32);
}

// Dividing by 2^32 is exact in a double, so even the largest draw stays below 1.
double Random() { return Draw() * (1.0 / 4294967296.0); }

void SetRandomForTesting(RandomSource source) { ExchangeRandom(std::move(source)); }

ScopedRandom::ScopedRandom(RandomSource source) : FSaved(ExchangeRandom(std::move(source))) {}

ScopedRandom::~ScopedRandom() { ExchangeRandom(std::move(FSaved)); }

}  // namespace quil
