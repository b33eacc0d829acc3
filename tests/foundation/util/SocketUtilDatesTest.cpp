#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/util/SocketUtil.h"
#include "tests/common/Oracle.h"

using namespace quil;
using namespace std::chrono;

namespace {

constexpr const char* Zones[] = {"America/Sao_Paulo", "UTC", "Asia/Kolkata"};

system_clock::time_point UtcInstant(int y, unsigned m, unsigned d, int h = 12) {
  return sys_days{year{y} / month{m} / day{d}} + hours{h};
}

std::string IsoSeconds(TDateTime value) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", value); }

}  // namespace

TEST(TimeZoneTest, OffsetOfTheCurrentInstantInEachZone) {
  struct Case {
    const char* Zone;
    system_clock::time_point At;
    int Bias;
    const char* Text;
  };
  const Case cases[] = {
      {"America/Sao_Paulo", UtcInstant(2024, 1, 5), -180, "-0300"},
      {"America/Sao_Paulo", UtcInstant(2018, 1, 5), -120, "-0200"},  // daylight saving then
      {"UTC", UtcInstant(2024, 1, 5), 0, "+0000"},
      {"Asia/Kolkata", UtcInstant(2024, 7, 1), 330, "+0530"},
      {"America/St_Johns", UtcInstant(2024, 1, 5), -210, "-0330"},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.Zone);
    ScopedClock clock(c.At);
    EXPECT_EQ(TimeZoneBias(), c.Bias) << c.Zone;
    EXPECT_EQ(TimeZone(), c.Text) << c.Zone;
  }
}

TEST(TimeZoneTest, Rfc822DateTimeWritesEnglishNamesAndTheOffsetAtThatTime) {
  ScopedTimeZone zone("America/Sao_Paulo");
  ScopedClock clock(UtcInstant(2024, 1, 5));
  EXPECT_EQ(Rfc822DateTime(EncodeDateTime(2024, 1, 5, 10, 20, 30, 0)), "Fri, 5 Jan 2024 10:20:30 -0300");
  EXPECT_EQ(Rfc822DateTime(EncodeDateTime(2018, 1, 14, 0, 0, 0, 0)), "Sun, 14 Jan 2018 00:00:00 -0200");
  // English names whatever the format settings say.
  ScopedFormatSettings settings(TFormatSettings::PtBR());
  EXPECT_EQ(Rfc822DateTime(EncodeDateTime(2024, 2, 29, 23, 59, 59, 0)), "Thu, 29 Feb 2024 23:59:59 -0300");
}

// Python's mail date parser reads our texts back to the same local time.
TEST(TimeZoneTest, Rfc822DateTimeReadsBackInPython) {
  const std::vector<TDateTime> times = {
      EncodeDateTime(2024, 1, 5, 10, 20, 30, 0),  EncodeDateTime(2018, 1, 14, 12, 0, 0, 0),
      EncodeDateTime(2016, 7, 31, 23, 59, 59, 0), EncodeDateTime(1999, 12, 31, 0, 0, 1, 0),
      EncodeDateTime(2030, 3, 9, 6, 7, 8, 0),     EncodeDateTime(2012, 2, 29, 13, 14, 15, 0),
      EncodeDateTime(9999, 12, 31, 10, 0, 0, 0),  EncodeDateTime(2300, 6, 1, 0, 0, 0, 0),
  };
  for (const char* tz : Zones) {
    ScopedTimeZone zone(tz);
    std::string script = "import email.utils\n";
    std::vector<std::string> expected;
    for (TDateTime t : times) {
      script += "print(email.utils.parsedate_to_datetime(" + test::PyLiteral(Rfc822DateTime(t)) +
                ").astimezone().strftime('%Y-%m-%d %H:%M:%S'))\n";
      expected.push_back(IsoSeconds(t));
    }
    EXPECT_EQ(test::PythonLines(script, {std::string("TZ=") + tz}), expected) << tz;
  }
}

// The dates from 9999 on stand near the ends of the calendar and of the
// nanosecond clock's reach (September 1677 to April 2262), where the dates of
// HTTP Expires headers often lie.
TEST(DecodeRfcDateTimeTest, AgreesWithPythonOnMailAndHttpDates) {
  const std::vector<std::string> texts = {
      "Fri, 05 Jan 2024 10:20:30 +0000", "Fri, 5 Jan 2024 10:20:30 -0300",  "Fri, 05 Jan 2024 10:20:30 -0130",
      "Sun, 15 Jul 2018 23:59:59 +0530", "Sun, 14 Jan 2018 01:30:00 +1300", "Sun, 06 Nov 1994 08:49:37 GMT",
      "Sunday, 06-Nov-94 08:49:37 GMT",  "Sun Nov  6 08:49:37 1994",        "06 Nov 1994 08:49:37 EST",
      "5 Jan 24 10:20:30 PDT",           "Tue, 31 Dec 2019 23:00:00 CDT",   "Wed, 29 Feb 2012 12:00:00 MST",
      "Thu, 01 Oct 2015 00:00:00 UT",    "1 Mar 2021 04:05:06 +0100",       "Sat, 02 Nov 2019 22:10:00 EDT",
      "Mon, 20 Oct 2008 03:00:00 AST",   "Fri, 31 Dec 9999 12:00:00 GMT",   "Sat, 01 Jan 2300 00:00:00 +0100",
      "Tue, 19 Jan 2038 03:14:08 GMT",   "Mon, 01 Jan 1601 00:00:00 GMT",   "Wed, 01 Jan 1000 10:20:30 -0300",
      "21 Sep 1677 00:12:43 GMT",        "12 Apr 2262 00:00:00 GMT",
  };
  for (const char* tz : Zones) {
    ScopedTimeZone zone(tz);
    ScopedClock clock(UtcInstant(2024, 1, 5));
    std::string script =
        "import calendar, email.utils, time\n"
        "for s in [";
    std::vector<std::string> ours;
    for (const std::string& text : texts) {
      script += test::PyLiteral(text) + ",";
      ours.push_back(IsoSeconds(DecodeRfcDateTime(text)));
    }
    script +=
        "]:\n"
        "    t = email.utils.parsedate_tz(s)\n"
        "    print(time.strftime('%Y-%m-%d %H:%M:%S', time.localtime(calendar.timegm(t[:6]) - (t[9] or 0))))\n";
    EXPECT_EQ(ours, test::PythonLines(script, {std::string("TZ=") + tz})) << tz;
  }
}

TEST(DecodeRfcDateTimeTest, ReadingsOfItsOwn) {
  ScopedTimeZone zone("America/Sao_Paulo");
  ScopedClock clock(UtcInstant(2024, 1, 5));
  struct Case {
    const char* Text;
    const char* Local;
  };
  const Case cases[] = {
      {"Fri, 05 Jan 2024 10:20:30 +0000", "2024-01-05 07:20:30"},
      {"05-Jan-2024 10:20:30 +0000", "2024-01-05 07:20:30"},
      {"05 Jan 10:20:30 +0000", "1980-01-05 07:20:30"},           // no year
      {"05 Jan 2024 10:20 -0300", "2024-01-05 00:00:00"},         // one colon is no time
      {"05 Jan 2024 10:20:30 -0000", "2024-01-05 10:20:30"},      // already local
      {"05 Jan 2024 10:20:30 -0400 DST", "2024-01-05 10:20:30"},  // DST adds an hour
      {"31 Feb 2023 12:00:00 -0300", "2023-02-28 12:00:00"},      // beyond the month's end
      {"31 Feb 2024 12:00:00 -0300", "2024-02-29 12:00:00"},
      {"2024 -0300", "2024-01-01 00:00:00"},
      {"5 Okt 2024 10:00:00 -0300", "2024-10-05 10:00:00"},
      {"5 déc 2024 10:00:00 -0300", "2024-12-05 10:00:00"},
      {"5 MÄR 2024 10:00:00 -0300", "2024-03-05 10:00:00"},
      {"5 Úno 2024 10:00:00 -0300", "2024-02-05 10:00:00"},
      {"5 set 2024 10:00:00 -0300", "2024-09-05 10:00:00"},  // settings' short name at start-up
      {"12 5 2024 10:00:00 -0300", "2024-01-12 10:00:00"},   // 5 is neither day nor year
      {"5 Jan 24 10:00:00 -0300", "2024-01-05 10:00:00"},
      {"5 Jan 40 10:00:00 -0300", "1940-01-05 10:00:00"},
      {"5 Jul 100 10:00:00 -0300", "2000-07-05 10:00:00"},
      {"5 Jan 2024 25:00:00 -0300", "2024-01-05 00:00:00"},  // an impossible time is ignored
      {"5 Jan 2024 10:00:00.250 -0300", "2024-01-05 10:00:00"},
      {"Fri, 31 Dec 9999 23:59:59 GMT", "9999-12-31 20:59:59"},
      {"Mon, 01 Jan 1601 18:00:00 GMT", "1601-01-01 14:53:32"},  // local mean time then
      {"Mon, 01 Jan 1601 18:00:00 -0000", "1601-01-01 18:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(IsoSeconds(DecodeRfcDateTime(c.Text)), c.Local) << c.Text;
  EXPECT_EQ(DecodeRfcDateTime(""), 0);
  EXPECT_EQ(DecodeRfcDateTime("5 Jan 99999 10:00:00"), 0);  // no such year
}

TEST(DecodeRfcDateTimeTest, CustomMonthNamesAreRecognised) {
  ScopedTimeZone zone("UTC");
  TMonthNames& custom = CustomMonthNames();
  const TMonthNames saved = custom;
  custom[3] = "Abril";
  EXPECT_EQ(GetMonthNumber("ABRIL"), 4);
  EXPECT_EQ(IsoSeconds(DecodeRfcDateTime("7 abril 2020 01:02:03 +0000")), "2020-04-07 01:02:03");
  custom = saved;
  EXPECT_EQ(GetMonthNumber("ABRIL"), 0);
}

TEST(DecodeTimeZoneTest, NumericOffsetsAndZoneNames) {
  ScopedTimeZone zone("Asia/Kolkata");
  ScopedClock clock(UtcInstant(2024, 1, 5));
  struct Case {
    const char* Text;
    bool Known;
    int Zone;  // minutes; 999 stands for "left alone"
  };
  const Case cases[] = {
      {"EST", true, -300}, {"NZDT", true, 780},  {"IDLW", true, -720}, {"GMT", true, 0},      {"CEST", true, 120},
      {"ZP5", true, 300},  {"BST", true, -60},   {"EAST", true, -600}, {"+0530", true, 330},  {"-0130", true, -90},
      {"+0000", true, 0},  {"-0000", true, 330}, {"+ab30", true, 30},  {"+0530x", true, 330}, {"+05", true, 999},
      {"-", true, 999},    {"XYZ", false, 999},  {"est", false, 999},  {"", false, 999},
  };
  for (const Case& c : cases) {
    int z = 999;
    EXPECT_EQ(DecodeTimeZone(c.Text, z), c.Known) << c.Text;
    EXPECT_EQ(z, c.Zone) << c.Text;
  }
}

TEST(MonthAndTimeTest, MonthNamesOfEveryRowAndTimeOfDay) {
  struct Month {
    const char* Text;
    int Number;
  };
  const Month months[] = {{"JAN", 1},  {"dec", 12}, {"DÉC", 12}, {"aoû", 8}, {"Okt", 10},    {"MÄR", 3}, {"kvì", 5},
                          {"ØÍJ", 10}, {"pro", 12}, {"fev", 2},  {"abr", 4}, {"January", 0}, {"", 0}};
  for (const Month& m : months) EXPECT_EQ(GetMonthNumber(m.Text), m.Number) << m.Text;
  EXPECT_EQ(MyMonthNames()[0], TFormatSettings::PtBR().ShortMonthNames);

  EXPECT_EQ(GetTimeFromStr("10:20:30"), EncodeTime(10, 20, 30, 0));
  EXPECT_EQ(GetTimeFromStr("10:20:30GMT"), EncodeTime(10, 20, 30, 0));
  EXPECT_EQ(GetTimeFromStr("1:2:3"), EncodeTime(1, 2, 3, 0));
  EXPECT_EQ(GetTimeFromStr("24:00:00"), -1);
  EXPECT_EQ(GetTimeFromStr("aa:bb:cc"), -1);
  EXPECT_EQ(GetTimeFromStr(""), -1);
}
