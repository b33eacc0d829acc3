// Date-times as JSON text, in zones behind UTC, equal to it, and with
// daylight saving time.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "foundation/json/JsonDateTime.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Exceptions.h"
#include "tests/common/Oracle.h"

using namespace quil;

namespace {

// Trailing parts default to zero, so At(2021, 1, 15) is midnight and an expected value can be
// written with just the parts its text has.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

}  // namespace

// The second argument is false throughout, so the results stay in UTC. Text without an offset is
// taken as UTC already.
TEST(JsonDateTime, ReadsIsoTextAsUtc) {
  struct Case {
    const char* Text;
    TDateTime Expected;
  };
  // An offset is taken away to reach UTC: 10:20:30-03:00 is 13:20:30 and 10:20:30+0130 is
  // 08:50:30. Fraction digits count by place, so .5 is 500 ms and .05 is 50 ms, while four digits
  // make the text malformed. Malformed text gives 0 instead of an exception. An hour without
  // minutes is dropped and leaves the date. In the /Date()/ form the number is milliseconds since
  // 1970, 86400000 being one day, and a +0300 after it does not move the result.
  const Case cases[] = {
      {"2021-01-15T10:20:30.123Z", At(2021, 1, 15, 10, 20, 30, 123)},
      {"2021-01-15T10:20:30-03:00", At(2021, 1, 15, 13, 20, 30)},
      {"2021-01-15T10:20:30+0130", At(2021, 1, 15, 8, 50, 30)},
      {"2021-01-15T10:20:30.5", At(2021, 1, 15, 10, 20, 30, 500)},
      {"2021-01-15T10:20:30.05Z", At(2021, 1, 15, 10, 20, 30, 50)},
      {"2021-01-15T10:20:30.005Z", At(2021, 1, 15, 10, 20, 30, 5)},
      {"2021-01-15T10:20", At(2021, 1, 15, 10, 20)},
      {"2021-01-15", At(2021, 1, 15)},
      {"2021-01-15T10", At(2021, 1, 15)},
      {"-2021-01-15", At(2021, 1, 15)},
      {"", 0},
      {"2021/01/15", 0},
      {"2021-01-15T10:20:30X", 0},
      {"2021-01-15T10:20:30.1234Z", 0},
      {"/Date(0)/", At(1970, 1, 1)},
      {"/Date(86400000+0300)/", At(1970, 1, 2)},
      {"/Date(0)/x", 0},
      {"/Date(-5)/", At(1970, 1, 1)},
      {"/Date(1610706030123)/", At(2021, 1, 15, 10, 20, 30, 123)},
  };
  for (const Case& c : cases) {
    // A TDateTime counts days, so 1e-9 is about 0.09 ms: it absorbs rounding but still catches an
    // error of one millisecond.
    EXPECT_NEAR(JSONToDateTime(c.Text, false), c.Expected, 1e-9) << c.Text;
  }
  // Text of the right shape with a part out of range raises, unlike the malformed text above,
  // which gives 0.
  EXPECT_THROW(JSONToDateTime("2021-13-01", false), EConvertError);
  EXPECT_THROW(JSONToDateTime("2021-01-15T25:00", false), EConvertError);
  EXPECT_THROW(JSONToDateTime("2021-01-15T10:00+25:00", false), EConvertError);
}

TEST(JsonDateTime, ConvertsToLocalTimeExceptForDatesAlone) {
  // POSIX zone strings count hours west of UTC as positive, so "<-03>3" is a zone named -03, three
  // hours behind.
  ScopedTimeZone zone("<-03>3");
  EXPECT_NEAR(JSONToDateTime("2021-01-15T13:20:30Z", true), At(2021, 1, 15, 10, 20, 30), 1e-9);
  EXPECT_NEAR(JSONToDateTime("/Date(0)/", true), At(1969, 12, 31, 21), 1e-9);
  // A date alone names no instant. Shifted by three hours it would become 21:00 on the 14th, so it
  // must come back untouched, and the comparison is exact.
  EXPECT_EQ(JSONToDateTime("2021-01-15", true), At(2021, 1, 15));
  EXPECT_EQ(JSONToDateTime("2021-01-15T10", true), At(2021, 1, 15));
}

TEST(JsonDateTime, WritesIsoText) {
  EXPECT_EQ(UtcDateTimeToJSON(At(2021, 1, 15, 10, 20, 30, 5)), "2021-01-15T10:20:30.005Z");
  EXPECT_EQ(UtcDateTimeToJSON(At(800, 2, 3, 4, 5, 6, 500)), "0800-02-03T04:05:06.500Z");
  {
    ScopedTimeZone zone("<-03>3");
    // With false the local clock time is kept and the offset appended; with true it is converted,
    // 10:00 at -03:00 becoming 13:00Z.
    EXPECT_EQ(DateTimeToJSON(At(2021, 1, 15, 10, 0), false), "2021-01-15T10:00:00.000-03:00");
    EXPECT_EQ(DateTimeToJSON(At(2021, 1, 15, 10, 0), true), "2021-01-15T13:00:00.000Z");
    EXPECT_EQ(DateTimeToISO8601(At(2021, 1, 15, 10, 0)), "2021-01-15T10:00:00.000-03:00");
  }
  {
    ScopedTimeZone zone("UTC");
    // A zero offset is written as Z, not +00:00, even when local time is asked for.
    EXPECT_EQ(DateTimeToJSON(At(2021, 1, 15, 10, 0), false), "2021-01-15T10:00:00.000Z");
  }
  {
    ScopedTimeZone zone("<+0530>-5:30");
    EXPECT_EQ(DateTimeToJSON(At(2021, 1, 15, 10, 0), false), "2021-01-15T10:00:00.000+05:30");
  }
}

TEST(JsonDateTime, ZoneRulesOfTheValuesOwnDate) {
  // Sao Paulo kept daylight saving time until 2019: -02:00 in January 2018.
  ScopedTimeZone zone("America/Sao_Paulo");
  EXPECT_EQ(DateTimeToJSON(At(2018, 1, 15, 10, 0), false), "2018-01-15T10:00:00.000-02:00");
  EXPECT_EQ(DateTimeToJSON(At(2018, 7, 15, 10, 0), false), "2018-07-15T10:00:00.000-03:00");
  EXPECT_NEAR(LocalDateTimeToUtcDateTime(At(2018, 1, 15, 10, 0)), At(2018, 1, 15, 12, 0), 1e-9);
  EXPECT_NEAR(UtcDateTimeToLocalDateTime(At(2018, 7, 15, 13, 0)), At(2018, 7, 15, 10, 0), 1e-9);
  // Values outside the calendar come back unchanged.
  EXPECT_EQ(LocalDateTimeToUtcDateTime(1e9), 1e9);
}

// From the first day of the calendar to the last, in zones of every kind,
// against python's zone database. Before 1900 most zones kept their local
// mean time (Sao Paulo three hours, six minutes and 28 seconds behind).
TEST(JsonDateTime, EveryYearOfTheCalendarAgreesWithPython) {
  const char* zones[] = {"America/Sao_Paulo", "Asia/Kolkata", "Pacific/Kiritimati", "America/Los_Angeles", "UTC"};
  struct Moment {
    int Y, Mo, D, H, Mi, S, Ms;
  };
  // The outermost moments leave enough hours that their UTC value stays within years 1 to 9999 in
  // these zones, because python's datetime cannot hold anything beyond.
  const Moment moments[] = {
      {1, 1, 1, 12, 0, 0, 0},     {1, 1, 1, 23, 59, 59, 999},  {100, 3, 1, 12, 0, 0, 0},   {1600, 2, 29, 1, 2, 3, 4},
      {1677, 9, 21, 12, 0, 0, 0}, {1899, 12, 29, 6, 0, 0, 0},  {2262, 4, 12, 12, 0, 0, 0}, {5000, 6, 15, 12, 0, 0, 0},
      {9999, 12, 31, 0, 0, 0, 0}, {9999, 12, 31, 12, 0, 0, 0},
  };
  for (const char* zone : zones) {
    ScopedTimeZone scoped(zone);
    std::string script =
        "from datetime import datetime, timezone\n"
        "from zoneinfo import ZoneInfo\n"
        "for m in [";
    for (const Moment& m : moments)
      script += "(" + std::to_string(m.Y) + "," + std::to_string(m.Mo) + "," + std::to_string(m.D) + "," +
                std::to_string(m.H) + "," + std::to_string(m.Mi) + "," + std::to_string(m.S) + "," +
                std::to_string(m.Ms) + "),";
    // Python takes microseconds, hence m[6] * 1000 going in and // 1000 coming out.
    script += std::string("]:\n") + "    u = datetime(*m[:6], m[6] * 1000, tzinfo=ZoneInfo('" + zone +
              "')).astimezone(timezone.utc)\n"
              "    print('%04d-%02d-%02dT%02d:%02d:%02d.%03dZ' % (u.year, u.month, u.day, u.hour, u.minute, u.second,"
              " u.microsecond // 1000))\n";
    const std::vector<std::string> utc = test::PythonLines(script);
    // This must stop the test, since the loop indexes moments by the number of lines python
    // printed.
    ASSERT_EQ(utc.size(), std::size(moments)) << zone;
    for (size_t i = 0; i < utc.size(); ++i) {
      const Moment& m = moments[i];
      const TDateTime local = At(m.Y, m.Mo, m.D, m.H, m.Mi, m.S, m.Ms);
      EXPECT_EQ(DateTimeToJSON(local, true), utc[i]) << zone << " " << m.Y;
      // Both sides are compared as text to the millisecond, so a difference in the last bits of
      // the day count does not matter.
      EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", JSONToDateTime(utc[i], true)),
                FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", local))
          << zone << " " << utc[i];
    }
  }
}

TEST(JsonDateTime, ParseDateTimePart) {
  const std::string text = "12345x";
  int value = -1;
  const char* p = ParseDateTimePart(text.data(), text.data() + text.size(), value, 4);
  EXPECT_EQ(value, 1234);
  EXPECT_EQ(*p, '5');
  // Parsing starts at 'x', past the unread '5'. With no digit there, value is reset from 1234 to 0
  // and the pointer stays put.
  p = ParseDateTimePart(p + 1, text.data() + text.size(), value, 2);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(*p, 'x');
}
