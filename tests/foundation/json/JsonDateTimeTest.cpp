// Date-times as JSON text, in zones behind UTC, equal to it, and with
// daylight saving time.
#include <gtest/gtest.h>

#include "foundation/json/JsonDateTime.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Exceptions.h"

using namespace quil;

namespace {

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

}  // namespace

TEST(JsonDateTime, ReadsIsoTextAsUtc) {
  struct Case {
    const char* Text;
    TDateTime Expected;
  };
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
    EXPECT_NEAR(JSONToDateTime(c.Text, false), c.Expected, 1e-9) << c.Text;
  }
  EXPECT_THROW(JSONToDateTime("2021-13-01", false), EConvertError);
  EXPECT_THROW(JSONToDateTime("2021-01-15T25:00", false), EConvertError);
  EXPECT_THROW(JSONToDateTime("2021-01-15T10:00+25:00", false), EConvertError);
}

TEST(JsonDateTime, ConvertsToLocalTimeExceptForDatesAlone) {
  ScopedTimeZone zone("<-03>3");
  EXPECT_NEAR(JSONToDateTime("2021-01-15T13:20:30Z", true), At(2021, 1, 15, 10, 20, 30), 1e-9);
  EXPECT_NEAR(JSONToDateTime("/Date(0)/", true), At(1969, 12, 31, 21), 1e-9);
  EXPECT_EQ(JSONToDateTime("2021-01-15", true), At(2021, 1, 15));
  EXPECT_EQ(JSONToDateTime("2021-01-15T10", true), At(2021, 1, 15));
}

TEST(JsonDateTime, WritesIsoText) {
  EXPECT_EQ(UtcDateTimeToJSON(At(2021, 1, 15, 10, 20, 30, 5)), "2021-01-15T10:20:30.005Z");
  EXPECT_EQ(UtcDateTimeToJSON(At(800, 2, 3, 4, 5, 6, 500)), "0800-02-03T04:05:06.500Z");
  {
    ScopedTimeZone zone("<-03>3");
    EXPECT_EQ(DateTimeToJSON(At(2021, 1, 15, 10, 0), false), "2021-01-15T10:00:00.000-03:00");
    EXPECT_EQ(DateTimeToJSON(At(2021, 1, 15, 10, 0), true), "2021-01-15T13:00:00.000Z");
    EXPECT_EQ(DateTimeToISO8601(At(2021, 1, 15, 10, 0)), "2021-01-15T10:00:00.000-03:00");
  }
  {
    ScopedTimeZone zone("UTC");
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

TEST(JsonDateTime, ParseDateTimePart) {
  const std::string text = "12345x";
  int value = -1;
  const char* p = ParseDateTimePart(text.data(), text.data() + text.size(), value, 4);
  EXPECT_EQ(value, 1234);
  EXPECT_EQ(*p, '5');
  p = ParseDateTimePart(p + 1, text.data() + text.size(), value, 2);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(*p, 'x');
}
