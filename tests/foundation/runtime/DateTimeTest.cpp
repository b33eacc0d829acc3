/*
 * Checks the runtime's date and time functions, its clock, its sleep call and its random numbers
 * against fixed tables and tables that Python prints. The date values are doubles that count days
 * from 1899-12-30, with the time of day as the fraction, and many cases sit around day zero, where
 * the sign changes how a value is read. Calls without a settings argument read the current format
 * settings, and years left out of a text come from the current clock. Tests that depend on those
 * therefore install a scoped guard first, which puts the earlier state back when its block ends.
 * The Set...ForTesting calls replace the same state without a guard, so they are used inside one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Exceptions.h"
#include "tests/common/Oracle.h"

using namespace quil;
using namespace std::chrono;

namespace {

// The colons stand for the time separator of the current settings, so the expected texts hold as
// long as that is ':'. The dashes and the dot are copied as they are.
std::string Iso(TDateTime value) { return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value); }

// sys_days counts from the Unix epoch in UTC, so no time zone enters here. The date must exist, as
// nothing checks it; the time parts are simply added, so 60 seconds would carry into the next
// minute.
system_clock::time_point UtcInstant(int y, unsigned m, unsigned d, int h, int mi, int s, int ms) {
  return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

// Runs the callable and returns the message of its EConvertError, or "no error" when it returns
// normally, so that one string comparison checks both the failure and its text. An exception of
// another type is not caught and fails the test.
template <typename F>
std::string ConvertErrorOf(F&& f) {
  try {
    f();
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return "no error";
}

}  // namespace

// python's day ordinals (0001-01-01 is 1) minus 693594 are our day numbers.
// Every 211th day from year 1 to 9999 plus the leap-year edges, each with a
// pseudo-random time of day, drawn by the script below.
TEST(DateTime, DayNumbersWeekdaysAndTimesAgreeWithPython) {
  // The fixed seed makes the script print the same rows on each run with the same Python. As an
  // example of the day numbers, 2024-03-05 has ordinal 738950, and 738950 - 693594 is 45356. The
  // last column counts milliseconds on a straight line from ordinal 0, the day before 0001-01-01.
  const std::string rows = test::RunPython(R"(
import datetime, random
r = random.Random(20240305)
last = datetime.date(9999, 12, 31).toordinal()
ordinals = set(range(1, last + 1, 211)) | {last}
for y in (1, 4, 100, 400, 1600, 1700, 1899, 1900, 1970, 2000, 2023, 2024, 2100, 9999):
    for m, d in ((1, 1), (2, 28), (2, 29), (3, 1), (12, 29), (12, 30), (12, 31)):
        try:
            ordinals.add(datetime.date(y, m, d).toordinal())
        except ValueError:
            pass
for o in sorted(ordinals):
    d = datetime.date.fromordinal(o)
    h, mi, s, ms = r.randrange(24), r.randrange(60), r.randrange(60), r.randrange(1000)
    print(d.year, d.month, d.day, o - 693594, d.isoweekday(), h, mi, s, ms,
          o * 86400000 + ((h * 60 + mi) * 60 + s) * 1000 + ms)
)")
                               .Output;
  std::istringstream in(rows);
  std::string row;
  int count = 0;
  while (std::getline(in, row)) {
    std::istringstream fields(row);
    int y, m, d, serial, isoWeekday, h, mi, s, ms;
    int64_t linearMs;
    // A row that does not hold all ten numbers ends the test here, before half-read fields reach
    // the checks below, and prints the row.
    ASSERT_TRUE(fields >> y >> m >> d >> serial >> isoWeekday >> h >> mi >> s >> ms >> linearMs) << row;
    ++count;
    const TDateTime date = EncodeDate(y, m, d);
    // Dates before 1899-12-30 have negative serials, down to -693593 for 0001-01-01.
    ASSERT_EQ(date, serial) << row;
    uint16_t dy, dm, dd, dh, dmi, ds, dms;
    DecodeDate(date, dy, dm, dd);
    ASSERT_TRUE(dy == y && dm == m && dd == d) << row;
    ASSERT_EQ(DayOfTheWeek(date), isoWeekday) << row;
    // ISO counts Monday 1 to Sunday 7, DayOfWeek counts Sunday 1 to Saturday 7: Sunday gives 7 % 7
    // + 1 = 1, Saturday 6 % 7 + 1 = 7.
    ASSERT_EQ(DayOfWeek(date), isoWeekday % 7 + 1) << row;

    const TDateTime value = EncodeDateTime(y, m, d, h, mi, s, ms);
    DecodeDateTime(value, dy, dm, dd, dh, dmi, ds, dms);
    ASSERT_TRUE(dy == y && dm == m && dd == d && dh == h && dmi == mi && ds == s && dms == ms) << row;
    // The millisecond count grows evenly through day zero, while the double does not, so this
    // conversion and the one back must both treat negative values specially.
    ASSERT_EQ(DateTimeToMilliseconds(value), linearMs) << row;
    // Compared exactly: both routes must arrive at the same double, not merely at a close one.
    ASSERT_EQ(MillisecondsToDateTime(linearMs), value) << row;
    ASSERT_TRUE(SameDate(value, date)) << row;
    ASSERT_EQ(DateOf(value), date) << row;
  }
  // Steps of 211 through 3652059 days alone give 17309 rows. Without this check an empty output
  // would skip the loop and pass.
  EXPECT_GT(count, 17000) << "python3 produced no table";
}

TEST(DateTime, NegativeValuesCountTheDayAndSubtractTheTime) {
  // The day is -1 and 06:00 is a quarter of a day, which is taken away from a negative day: -1 -
  // 0.25. Plain addition would give -0.75, and that reads as 18:00 on day zero.
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  EXPECT_EQ(Iso(-1.25), "1899-12-29 06:00:00.000");
  EXPECT_EQ(Iso(-0.5), "1899-12-30 12:00:00.000");  // no day -0: the time of day 0
  EXPECT_EQ(TimeOf(-1.25), 0.25);
  EXPECT_EQ(DateOf(-1.25), -1.0);
  // This value is less than a microsecond short of a whole day, so rounding must happen before the
  // day is split off; otherwise the day would stay at 30 and the time would show 24 hours or wrap
  // to zero.
  EXPECT_EQ(Iso(0.99999999999), "1899-12-31 00:00:00.000");  // rounded to the millisecond first
}

TEST(DateTime, EncodeRejectsImpossibleFields) {
  struct Case {
    int y, m, d;
  };
  for (const Case c : {Case{0, 1, 1}, Case{10000, 1, 1}, Case{2024, 0, 1}, Case{2024, 13, 1}, Case{2024, 1, 0},
                       Case{2023, 2, 29}, Case{1900, 2, 29}, Case{2024, 4, 31}, Case{-1, 1, 1}}) {
    // A value no call would produce here, to show that a failed TryEncodeDate leaves its output
    // alone.
    TDateTime out = 42;
    EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, out)) << c.y << '-' << c.m << '-' << c.d;
    EXPECT_EQ(out, 42);
    EXPECT_EQ(ConvertErrorOf([&] { EncodeDate(c.y, c.m, c.d); }), "Invalid argument to date encode");
  }
  struct TimeCase {
    int h, m, s, ms;
  };
  for (const TimeCase c : {TimeCase{24, 0, 0, 0}, TimeCase{0, 60, 0, 0}, TimeCase{0, 0, 60, 0}, TimeCase{0, 0, 0, 1000},
                           TimeCase{-1, 0, 0, 0}}) {
    TDateTime out;
    EXPECT_FALSE(TryEncodeTime(c.h, c.m, c.s, c.ms, out));
    EXPECT_EQ(ConvertErrorOf([&] { EncodeTime(c.h, c.m, c.s, c.ms); }), "Invalid argument to time encode");
    EXPECT_FALSE(TryEncodeDateTime(2024, 1, 1, c.h, c.m, c.s, c.ms, out));
  }
  // Here the date is at fault and below it the time, and the combined function reports each with
  // the message of the part that failed.
  EXPECT_EQ(ConvertErrorOf([] { EncodeDateTime(2024, 2, 30, 0, 0, 0, 0); }), "Invalid argument to date encode");
  EXPECT_EQ(ConvertErrorOf([] { EncodeDateTime(2024, 2, 3, 0, 0, 0, 1000); }), "Invalid argument to time encode");
  EXPECT_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / MSecsPerDay);
}

TEST(DateTime, CalendarHelpers) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInAMonth(2100, 2), 28);
  EXPECT_EQ(DaysInAMonth(2023, 11), 30);
  EXPECT_EQ(DaysInMonth(EncodeDate(2023, 12, 5)), 31);
  EXPECT_THROW(DaysInAMonth(2024, 13), EConvertError);

  const TDateTime v = EncodeDateTime(2024, 3, 5, 13, 4, 5, 678);
  // 13:04:05.678 is 46800000 + 240000 + 5678 = 47045678 milliseconds after midnight.
  EXPECT_EQ(v, 45356.0 + 47045678.0 / MSecsPerDay);
  EXPECT_EQ((std::vector<int>{YearOf(v), MonthOf(v), DayOf(v), HourOf(v), MinuteOf(v), SecondOf(v), MilliSecondOf(v)}),
            (std::vector<int>{2024, 3, 5, 13, 4, 5, 678}));
  EXPECT_EQ(DayOfWeek(v), 3);     // Tuesday, counted from Sunday
  EXPECT_EQ(DayOfTheWeek(v), 2);  // counted from Monday
  EXPECT_EQ(Iso(StartOfTheDay(v)), "2024-03-05 00:00:00.000");
  EXPECT_EQ(Iso(EndOfTheDay(v)), "2024-03-05 23:59:59.999");
  EXPECT_EQ(Iso(StartOfTheMonth(v)), "2024-03-01 00:00:00.000");
  EXPECT_EQ(Iso(EndOfTheMonth(EncodeDate(2024, 2, 10))), "2024-02-29 23:59:59.999");
  // On a negative day the end of the day is the smaller double, close to -2, because the time is
  // subtracted.
  EXPECT_EQ(Iso(EndOfTheDay(-1.25)), "1899-12-29 23:59:59.999");
  // The marker keeps the 4 minutes of v, while the zeros really set seconds and milliseconds to
  // zero.
  EXPECT_EQ(Iso(RecodeTime(v, 8, RecodeLeaveFieldAsIs, 0, 0)), "2024-03-05 08:04:00.000");
  EXPECT_EQ(Iso(RecodeDate(v, RecodeLeaveFieldAsIs, 2, 29)), "2024-02-29 13:04:05.678");
  // The message shows the whole value that was asked for, including the time kept from v, with
  // fields not padded to two digits.
  EXPECT_EQ(ConvertErrorOf([&] { RecodeDate(v, 2023, 2, 29); }), "'2023/2/29 13:4:5,678' is not a valid date and time");
  // Out of range values decode to zeros instead of failing.
  uint16_t y, m, d;
  DecodeDate(NAN, y, m, d);
  // The fields are unsigned and promoted to int, so the sum is zero exactly when all three are.
  EXPECT_EQ(y + m + d, 0);
  // One day past 9999-12-31, the first day number beyond the calendar.
  DecodeDate(EncodeDate(9999, 12, 31) + 1, y, m, d);
  EXPECT_EQ(y + m + d, 0);
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", INFINITY), "00/00/0000");
}

TEST(DateTime, IncMonthKeepsTheDayOrTakesTheMonthsLastDay) {
  struct Case {
    int y, m, d, months, ey, em, ed;
  };
  // Each row is a start date, the months to add and the expected date. January 31 plus one month
  // lands on February 29 in 2024 but on the 28th in 2023, and 1200 months back from 2000-02-29
  // gives the 28th, as 1900 was no leap year. The rows with 1899 cross day zero in both
  // directions.
  const Case cases[] = {
      {2024, 1, 31, 1, 2024, 2, 29},    {2023, 1, 31, 1, 2023, 2, 28},     {2024, 3, 31, -1, 2024, 2, 29},
      {2024, 2, 29, 12, 2025, 2, 28},   {2024, 2, 29, 48, 2028, 2, 29},    {2024, 1, 15, -1, 2023, 12, 15},
      {2024, 1, 15, -13, 2022, 12, 15}, {2024, 12, 31, 1, 2025, 1, 31},    {2024, 5, 31, -15, 2023, 2, 28},
      {2024, 10, 31, 1, 2024, 11, 30},  {2024, 1, 10, 0, 2024, 1, 10},     {2024, 7, 31, -24, 2022, 7, 31},
      {1899, 12, 29, 1, 1900, 1, 29},   {1900, 1, 31, -1, 1899, 12, 31},   {1, 1, 31, 1, 1, 2, 28},
      {9999, 11, 30, 1, 9999, 12, 30},  {2000, 2, 29, -1200, 1900, 2, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d) + " + " +
                 std::to_string(c.months));
    // The odd time of day must come through unchanged, also where the day changes sign and the
    // fraction has to switch from subtracted to added.
    EXPECT_EQ(IncMonth(EncodeDateTime(c.y, c.m, c.d, 6, 30, 15, 250), c.months),
              EncodeDateTime(c.ey, c.em, c.ed, 6, 30, 15, 250));
  }
  EXPECT_EQ(Iso(IncYear(EncodeDate(2024, 2, 29))), "2025-02-28 00:00:00.000");
  EXPECT_EQ(Iso(IncYear(EncodeDate(2024, 2, 29), -4)), "2020-02-29 00:00:00.000");
  EXPECT_EQ(ConvertErrorOf([] { IncMonth(EncodeDate(9999, 12, 1)); }), "Invalid argument to date encode");
  EXPECT_EQ(ConvertErrorOf([] { IncMonth(EncodeDate(1, 1, 15), -1); }), "Invalid argument to date encode");
  // Twelve times this number is 12 less than a multiple of 2^32. In wrapped 32-bit arithmetic it
  // would become -12 months and quietly give 2023-01-01, so the error has to be raised instead.
  EXPECT_THROW(IncYear(EncodeDate(2024, 1, 1), 2147483647), EConvertError);
}

TEST(DateTime, TimeArithmeticCrossesDayZeroOnAStraightLine) {
  // As a double this is about -1.9583. Adding 2/24 directly would give -1.875, which reads as
  // 21:00 on the 29th, two hours earlier instead of later.
  const TDateTime lateOn29th = EncodeDateTime(1899, 12, 29, 23, 0, 0, 0);
  EXPECT_EQ(Iso(IncHour(lateOn29th, 2)), "1899-12-30 01:00:00.000");
  EXPECT_EQ(Iso(IncHour(1.0 / 24, -2)), "1899-12-29 23:00:00.000");
  EXPECT_EQ(Iso(IncDay(-1.25, 2)), "1899-12-31 06:00:00.000");
  EXPECT_EQ(Iso(IncDay(0.25, -2)), "1899-12-28 06:00:00.000");
  // The fraction is about 10666666.57 milliseconds, not a whole number, so adding days must keep
  // the part below a millisecond rather than round it away.
  EXPECT_EQ(IncDay(45356.123456789, 3), 45359.123456789);
  EXPECT_EQ(Iso(IncMinute(0, -1)), "1899-12-29 23:59:00.000");
  EXPECT_EQ(Iso(IncSecond(EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 59, 0))), "2025-01-01 00:00:00.000");
  EXPECT_EQ(Iso(IncMilliSecond(EncodeDate(2024, 2, 28), -1)), "2024-02-27 23:59:59.999");
  // 366 days are over 31 billion milliseconds, more than 32 bits hold, hence the 64-bit factor.
  // The span includes 2024-02-29 and so ends on the same date a year later.
  EXPECT_EQ(Iso(IncMilliSecond(EncodeDate(2024, 2, 28), int64_t{MSecsPerDay} * 366)), "2025-02-28 00:00:00.000");
  // So many hours cannot be expressed as 64-bit milliseconds; the call must throw and not wrap
  // around.
  EXPECT_THROW(IncHour(0, INT64_MAX / 2), EConvertError);

  // From 06:00 on day -1 to 06:00 on day 1 is exactly two days, although the doubles differ by
  // 2.5.
  EXPECT_EQ(DaysBetween(-1.25, 1.25), 2);
  // One millisecond short of two days counts as one: the Between functions give completed units.
  EXPECT_EQ(DaysBetween(EncodeDateTime(2024, 3, 5, 12, 0, 0, 0), EncodeDateTime(2024, 3, 7, 11, 59, 59, 999)), 1);
  // -0.5 is noon of day zero and 0.25 is 06:00 of the same day, so six hours lie between them, not
  // eighteen.
  EXPECT_EQ(MilliSecondsBetween(-0.5, 0.25), 6 * 3600000);
  EXPECT_EQ(SecondsBetween(EncodeTime(10, 0, 2, 0), EncodeTime(10, 0, 0, 999)), 1);
  // The later date comes first, and the result is still positive.
  EXPECT_EQ(SecondsBetween(EncodeDate(2024, 1, 1), EncodeDate(2023, 1, 1)), 365 * 86400);

  EXPECT_EQ(CompareDateTime(-1.25, -1.5), -1);  // 06:00 before 12:00 of the same day
  EXPECT_EQ(CompareDateTime(-1.5, -1.25), 1);
  // Differences that vanish when both values are rounded to milliseconds count as equal; two
  // milliseconds do not.
  EXPECT_EQ(CompareDateTime(45356.5, 45356.5 + 0.4 * OneMillisecond), 0);
  EXPECT_EQ(CompareDateTime(45356.5, 45356.5 + 2 * OneMillisecond), -1);
  EXPECT_TRUE(SameDate(-1.25, -1.75));
  EXPECT_FALSE(SameDate(45356.99, 45357.0));
}

TEST(DateTime, UnixSecondsAgreeWithPython) {
  // The script fills missing time fields with zeros, so that each row has six fields and then the
  // Unix seconds. The rows include the second before 1970, a day before day zero and a time past
  // the 32-bit limit in 2038.
  const std::string rows = test::RunPython(R"(
import datetime
for args in ((1970, 1, 1), (2024, 3, 5, 13, 4, 5), (1969, 12, 31, 23, 59, 59), (1899, 12, 29, 6), (2038, 1, 19, 3, 14, 8), (9999, 12, 31, 23, 59, 59), (1, 1, 1)):
    t = datetime.datetime(*args, tzinfo=datetime.timezone.utc)
    print(*(list(args) + [0] * (6 - len(args))), int(t.timestamp()))
)")
                               .Output;
  std::istringstream in(rows);
  int y, m, d, h, mi, s, count = 0;
  int64_t unix;
  while (in >> y >> m >> d >> h >> mi >> s >> unix) {
    ++count;
    const TDateTime value = EncodeDateTime(y, m, d, h, mi, s, 0);
    EXPECT_EQ(DateTimeToUnix(value), unix) << y;
    EXPECT_EQ(UnixToDateTime(unix), value) << y;
  }
  // The loop ends at the first read that fails, so the count is what shows that all seven rows
  // were read.
  EXPECT_EQ(count, 7);
  // Partial seconds go toward zero.
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1969, 12, 31, 23, 59, 59, 500)), 0);
  // 1.999 seconds become 1. Half a second before 1970 becomes 0, where rounding down would give
  // -1.
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1970, 1, 1, 0, 0, 1, 999)), 1);
}

TEST(DateTimeFormat, PortugueseTable) {
  const TFormatSettings br = TFormatSettings::PtBR();
  const TDateTime v = EncodeDateTime(2024, 3, 5, 13, 4, 5, 678);
  // Runs of letters longer than a field knows are cut to its widest form: hhh prints like hh and
  // zzzz like zzz. An am/pm marker switches the hours to the 12-hour count even when it stands
  // after them or has no text to print, but not when it is quoted.
  const std::pair<const char*, const char*> cases[] = {
      {"dd/mm/yyyy hh:nn:ss", "05/03/2024 13:04:05"},
      {"DD/MM/YYYY HH:NN:SS", "05/03/2024 13:04:05"},
      {"d/m/yy", "5/3/24"},
      {"y yyy", "24 2024"},
      {"ddd dddd", "ter terça-feira"},
      {"mmm mmmm", "mar março"},
      {"MMM MMMM", "mar março"},
      {"ddddd", "05/03/2024"},
      {"dddddd", "terça-feira, 5 de março de 2024"},
      {"c", "05/03/2024 13:04:05"},
      {"", "05/03/2024 13:04:05"},
      {"hh:mm", "13:04"},        // m after an hour is minutes
      {"hh dd mm", "13 05 03"},  // ... but not after a day
      {"h:m:s", "13:4:5"},
      {"hhh:nnn:sss", "13:04:05"},
      {"hh:nn:ss.zzz", "13:04:05.678"},
      {"z zzzz", "678 678"},
      {"t", "13:04"},
      {"tt", "13:04:05"},
      {"hh:nn am/pm", "01:04 pm"},
      {"h AM/PM", "1 PM"},
      {"h a/p", "1 p"},
      {"h A/P", "1 P"},
      {"hh ampm", "01 "},  // the settings have no PM text
      {"am/pm hh", "pm 01"},
      {"hh 'am/pm'", "13 am/pm"},
      {"x aaa aaaa", "x ter terça-feira"},
      {"e ee g gg a", "e ee g gg a"},
      {"yyyy'-'mm'-'dd'T'hh':'nn':'ss'.'zzz'Z'", "2024-03-05T13:04:05.678Z"},
      {"yyyy-mm-dd\"T\"hh:nn:ss", "2024-03-05T13:04:05"},
      {"\"dd 'mm'\" dd", "dd 'mm' 05"},
      {"dd 'de' mmmm 'às' hh", "05 de março às 13"},
      {"dd à", "05 à"},
      {"'unterminated dd", "unterminated dd"},
      {"dd/mm/yy hh:nn:ss:zzz", "05/03/24 13:04:05:678"},
      {"[dd]", "[05]"},
  };
  for (const auto& [format, expected] : cases) EXPECT_EQ(FormatDateTime(format, v, br), expected) << format;

  // With a time of midnight, "c" leaves out the time and the space before it.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5), br), "05/03/2024");
  // The letter count is a minimum width for milliseconds: 5 becomes 05 with two letters, while 678
  // in the table above stays whole even with one.
  EXPECT_EQ(FormatDateTime("zz zzz", EncodeTime(0, 0, 0, 5), br), "05 005");
  // Half past midnight is hour 12 on a 12-hour clock, and both markers in the format are honoured.
  EXPECT_EQ(FormatDateTime("h am/pm|h am/pm", EncodeTime(0, 30, 0, 0), br), "12 am|12 am");
  EXPECT_EQ(FormatDateTime("h a/p", EncodeTime(12, 0, 0, 0), br), "12 p");
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", -1.25, br), "29/12/1899 06:00:00");
  EXPECT_EQ(FormatDateTime("mmmm", EncodeDate(2024, 12, 1), br), "dezembro");
  EXPECT_EQ(FormatDateTime("ddd", EncodeDate(2024, 3, 9), br), "sáb");

  TFormatSettings dashes = br;
  // '/' and ':' in a format are placeholders for these two settings, not fixed characters.
  dashes.DateSeparator = '-';
  dashes.TimeSeparator = '.';
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", v, dashes), "05-03-2024 13.04");
  EXPECT_EQ(DateTimeToStr(v, dashes), "05-03-2024 13.04.05");

  // A named format that names itself stops after one nested level.
  TFormatSettings loop = br;
  loop.ShortDateFormat = "c";
  // Both levels write the space between date and time, but the nested one has nothing to put
  // around it. That gives two spaces and then the outer time.
  EXPECT_EQ(FormatDateTime("c", v, loop), "  13:04:05");

  // From here to the end of the test the calls without a settings argument use these settings.
  ScopedFormatSettings scoped(br);
  EXPECT_EQ(DateToStr(v), "05/03/2024");
  EXPECT_EQ(TimeToStr(v), "13:04:05");
  EXPECT_EQ(DateTimeToStr(v), "05/03/2024 13:04:05");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "05/03/2024");
  EXPECT_EQ(FormatDateTime("dddd", v), "terça-feira");
}

TEST(DateTimeFormat, EnglishTable) {
  const TFormatSettings us = TFormatSettings::EnUS();
  const TDateTime v = EncodeDateTime(2024, 3, 5, 13, 4, 5, 678);
  // The short time and the long time carry the marker in these settings, so "c", "t" and "tt" show
  // 12-hour times, while a plain "hh:nn" stays at 13.
  const std::pair<const char*, const char*> cases[] = {
      {"c", "3/5/2024 1:04:05 PM"},
      {"ddddd", "3/5/2024"},
      {"dddddd", "Tuesday, March 5, 2024"},
      {"t", "1:04 PM"},
      {"tt", "1:04:05 PM"},
      {"hh:nn ampm", "01:04 PM"},
      {"mmm ddd", "Mar Tue"},
      {"hh:nn", "13:04"},
  };
  for (const auto& [format, expected] : cases) EXPECT_EQ(FormatDateTime(format, v, us), expected) << format;
  EXPECT_EQ(FormatDateTime("tt", EncodeTime(0, 5, 0, 0), us), "12:05:00 AM");
  ScopedFormatSettings scoped(us);
  EXPECT_EQ(DateToStr(v), "3/5/2024");
  EXPECT_EQ(TimeToStr(v), "1:04:05 PM");
  EXPECT_EQ(DateTimeToStr(v), "3/5/2024 1:04:05 PM");
}

// Where the days, months and years are in the text, in bytes: names of
// months and days of the week, minutes after an hour, quoted letters and
// the named date formats included.
TEST(DateTimeFormat, FieldsOfTheText) {
  ScopedFormatSettings scoped(TFormatSettings::PtBR());
  const TDateTime v = EncodeDateTime(2024, 3, 5, 13, 4, 5, 678);
  using F = TDateTimeField;
  const struct {
    const char* Format;
    const char* Text;
    // Each field holds the letter, the number of letters and the start and end bytes, the end
    // being one past the last byte. In UTF-8 the ç takes two bytes, so "março" covers 0 to 6 and
    // the year after the slash 7 to 11. Day names give no field, and "ddddd" reports the fields of
    // the format it stands for.
    std::vector<F> Fields;
  } cases[] = {
      {"mmmm/yyyy", "março/2024", {{'m', 4, 0, 6}, {'y', 4, 7, 11}}},
      {"d/m/yy", "5/3/24", {{'d', 1, 0, 1}, {'m', 1, 2, 3}, {'y', 2, 4, 6}}},
      {"ddddd", "05/03/2024", {{'d', 2, 0, 2}, {'m', 2, 3, 5}, {'y', 4, 6, 10}}},
      {"dddd, dd 'de' mmm", "terça-feira, 05 de mar", {{'d', 2, 14, 16}, {'m', 3, 20, 23}}},
      {"hh:mm yyyy", "13:04 2024", {{'y', 4, 6, 10}}},
      {"\"mm\" mm", "mm 03", {{'m', 2, 3, 5}}},
      {"hh:nn", "13:04", {}},
  };
  for (const auto& c : cases) {
    // Starts with a made-up entry to show that the call replaces the list and does not append.
    // This matters most for "hh:nn", which must leave it empty.
    std::vector<F> fields = {{'x', 0, 0, 0}};
    EXPECT_EQ(FormatDateTime(c.Format, v, fields), c.Text) << c.Format;
    EXPECT_EQ(fields, c.Fields) << c.Format;
  }
}

TEST(DateTimeParse, DatesFollowTheShortDateFormat) {
  ScopedTimeZone zone("America/Sao_Paulo");
  // The clock decides the year of "5/3" and the century of two-digit years, so it has to be fixed
  // before the table is used.
  ScopedClock clock(UtcInstant(2024, 6, 15, 12, 0, 0, 0));
  const TFormatSettings br = TFormatSettings::PtBR();
  // With the clock in 2024 the two-digit window begins at 1974: 74 becomes 1974, 73 becomes 2073
  // and 24 becomes 2024. Three or more digits are taken literally, so 024 is the year 24. Blanks
  // around the parts and one separator at the end are accepted.
  const std::pair<const char*, const char*> valid[] = {
      {"05/03/2024", "2024-03-05"},  {" 5 / 3 / 2024 ", "2024-03-05"}, {"5/3", "2024-03-05"},
      {"5/3/24", "2024-03-05"},      {"5/3/74", "1974-03-05"},         {"5/3/73", "2073-03-05"},
      {"5/3/0", "2000-03-05"},       {"5/3/024", "0024-03-05"},        {"29/02/2024", "2024-02-29"},
      {"05/03/2024/", "2024-03-05"}, {"31/12/9999", "9999-12-31"},     {"1/1/1", "2001-01-01"},
      {"1/1/0001", "0001-01-01"},
  };
  for (const auto& [text, expected] : valid) {
    TDateTime out = -1;
    EXPECT_TRUE(TryStrToDate(text, out, br)) << text;
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", out, br), expected) << text;
    EXPECT_EQ(TimeOf(out), 0) << text;
  }
  // Besides impossible dates these cover a wrong separator, a fifth year digit, a lone number, an
  // empty part and a time after the date.
  for (const char* text : {"", " ", "abc", "31/02/2024", "29/02/2023", "05-03-2024", "05/03/2024x", "05/03/20245",
                           "0/3/2024", "05/13/2024", "05/", "/03/2024", "05/03/2024 10:00", "5", "1/1/0000"}) {
    TDateTime out = 7;
    EXPECT_FALSE(TryStrToDate(text, out, br)) << '"' << text << '"';
    // A failed parse must leave the caller's variable as it was.
    EXPECT_EQ(out, 7);
    EXPECT_EQ(StrToDateDef(text, 1.5, br), 1.5);
    EXPECT_EQ(ConvertErrorOf([&] { StrToDate(text, br); }), "'" + std::string(text) + "' is not a valid date");
  }

  TFormatSettings us = TFormatSettings::EnUS();
  EXPECT_EQ(Iso(StrToDate("3/5/2024", us)), "2024-03-05 00:00:00.000");
  EXPECT_EQ(Iso(StrToDate("3/5", us)), "2024-03-05 00:00:00.000");
  TFormatSettings ymd = br;
  // The order of the fields comes from the short date format, but the separator is a setting of
  // its own, so both have to change together.
  ymd.ShortDateFormat = "yyyy-mm-dd";
  ymd.DateSeparator = '-';
  EXPECT_EQ(Iso(StrToDate("2024-03-05", ymd)), "2024-03-05 00:00:00.000");
  // Without a year the remaining two numbers keep the order of the format, here month and then
  // day.
  EXPECT_EQ(Iso(StrToDate("3-5", ymd)), "2024-03-05 00:00:00.000");
  TDateTime unused;
  EXPECT_FALSE(TryStrToDate("05/03/2024", unused, ymd));
  TFormatSettings noWindow = br;
  // A window of zero keeps the year in the current century, so 99 gives 2099 and not 1999.
  noWindow.TwoDigitYearCenturyWindow = 0;
  EXPECT_EQ(Iso(StrToDate("5/3/99", noWindow)), "2099-03-05 00:00:00.000");

  ScopedFormatSettings scoped(br);
  EXPECT_EQ(Iso(StrToDate("05/03/2024")), "2024-03-05 00:00:00.000");
}

TEST(DateTimeParse, Times) {
  const TFormatSettings br = TFormatSettings::PtBR();
  const TFormatSettings us = TFormatSettings::EnUS();
  struct Case {
    const char* text;
    const TFormatSettings* settings;
    const char* expected;
  };
  // The fraction follows the decimal separator of the settings, a comma for br and a point for us.
  // It is a decimal part and not a count: ",5" is 500 ms, and ",0509" is cut after three digits to
  // 50 ms. AM and PM are understood in either case, before or after the time, even by br, which
  // has no text for them.
  const Case valid[] = {
      {"13:04", &br, "13:04:00.000"},
      {"13:04:05", &br, "13:04:05.000"},
      {" 13 : 04 : 05 ", &br, "13:04:05.000"},
      {"13:04:05,678", &br, "13:04:05.678"},
      {"13:04:05,5", &br, "13:04:05.500"},
      {"13:04:05,0509", &br, "13:04:05.050"},
      {"7", &br, "07:00:00.000"},
      {"1:04 PM", &br, "13:04:00.000"},
      {"1:04 pm", &us, "13:04:00.000"},
      {"12:00 AM", &us, "00:00:00.000"},
      {"12:30 PM", &us, "12:30:00.000"},
      {"PM 1:04", &us, "13:04:00.000"},
      {"am 11:59:59", &us, "11:59:59.000"},
      {"1:04:05.25 PM", &us, "13:04:05.250"},
  };
  for (const Case& c : valid) {
    TDateTime out = -1;
    ASSERT_TRUE(TryStrToTime(c.text, out, *c.settings)) << c.text;
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", out, br), c.expected) << c.text;
  }
  // With a marker the hour must lie between 1 and 12, so 13 PM and 0 AM both fail. "13:04:05.5"
  // fails because the settings in use expect a comma.
  for (const char* text : {"", "x", "13:00 PM", "0:30 AM", "24:00", "13:60", "13:04:60", "13:", "13:04x", "13:04:05,",
                           "13:04:05.5", "1:04 PX", "10/03"}) {
    TDateTime out = 3;
    EXPECT_FALSE(TryStrToTime(text, out, br)) << '"' << text << '"';
    EXPECT_EQ(out, 3);
    EXPECT_EQ(ConvertErrorOf([&] { StrToTime(text, br); }), "'" + std::string(text) + "' is not a valid time");
    EXPECT_EQ(StrToTimeDef(text, 0.5, br), 0.5);
  }
}

TEST(DateTimeParse, DatesWithTimes) {
  // Noon UTC in the middle of June is in 2024 in any time zone, so no zone has to be fixed for
  // "5/3".
  ScopedClock clock(UtcInstant(2024, 6, 15, 12, 0, 0, 0));
  const TFormatSettings br = TFormatSettings::PtBR();
  // A text with a time alone gives day zero, which prints as 1899-12-30.
  const std::pair<const char*, const char*> valid[] = {
      {"05/03/2024 13:04:05", "2024-03-05 13:04:05.000"},
      {"05/03/2024", "2024-03-05 00:00:00.000"},
      {"5/3/24 1:04 PM", "2024-03-05 13:04:00.000"},
      {"5/3 PM 1:04", "2024-03-05 13:04:00.000"},
      {"13:04", "1899-12-30 13:04:00.000"},
      {"29/12/1899 06:00", "1899-12-29 06:00:00.000"},
      {"05/03/2024 13:04:05,678", "2024-03-05 13:04:05.678"},
  };
  for (const auto& [text, expected] : valid) EXPECT_EQ(Iso(StrToDateTime(text, br)), expected) << text;
  // The parsed time must be subtracted from the negative day, as encoding does; -1 + 0.25 would be
  // a different moment.
  EXPECT_EQ(StrToDateTime("29/12/1899 06:00", br), -1.25);
  for (const char* text : {"", "05/03/2024 25:00", "05/03/2024 13:04 x", "31/02/2024 10:00", "05/03/2024 13:", "x"}) {
    TDateTime out = 9;
    EXPECT_FALSE(TryStrToDateTime(text, out, br)) << text;
    EXPECT_EQ(out, 9);
    EXPECT_EQ(StrToDateTimeDef(text, 2.5, br), 2.5);
    EXPECT_EQ(ConvertErrorOf([&] { StrToDateTime(text, br); }),
              "'" + std::string(text) + "' is not a valid date and time");
  }
  ScopedFormatSettings scoped(TFormatSettings::EnUS());
  EXPECT_EQ(Iso(StrToDateTime("3/5/2024 1:04:05 PM")), "2024-03-05 13:04:05.000");
  // The same digits mean May 3 under these settings, and a 24-hour time is accepted although their
  // own times use AM and PM.
  EXPECT_EQ(StrToDateTimeDef("5/3/2024 13:04", 0), EncodeDateTime(2024, 5, 3, 13, 4, 0, 0));
}

TEST(Clock, LocalTimeComesFromTheZoneDatabase) {
  ScopedTimeZone zone("America/Sao_Paulo");
  {
    ScopedClock clock(UtcInstant(2024, 3, 5, 15, 4, 5, 678));
    // The zone is three hours behind UTC on this day, so 15:04 becomes 12:04.
    EXPECT_EQ(Now(), EncodeDateTime(2024, 3, 5, 12, 4, 5, 678));
    EXPECT_EQ(NowUTC(), EncodeDateTime(2024, 3, 5, 15, 4, 5, 678));
    EXPECT_EQ(Date(), EncodeDate(2024, 3, 5));
    EXPECT_EQ(Time(), EncodeTime(12, 4, 5, 678));
    // The round trip is exact here because the fixed instant has whole milliseconds.
    EXPECT_EQ(UTCToInstant(NowUTC()), CurrentInstant());
  }
  {
    // Summer time was still kept in 2018: three hours less two.
    ScopedClock clock(UtcInstant(2018, 12, 1, 12, 0, 0, 0));
    EXPECT_EQ(Iso(Now()), "2018-12-01 10:00:00.000");
  }
  {
    // New Year in UTC is still the old year here, also for years read without one.
    ScopedClock clock(UtcInstant(2025, 1, 1, 1, 0, 0, 0));
    EXPECT_EQ(Iso(Now()), "2024-12-31 22:00:00.000");
    EXPECT_EQ(CurrentYear(), 2024);
    EXPECT_EQ(Iso(StrToDate("5/3", TFormatSettings::PtBR())), "2024-03-05 00:00:00.000");
  }
  {
    // Instants before 1970 are negative counts, and the single millisecond must still come out as
    // .001 of the right second.
    ScopedClock clock(UtcInstant(1960, 7, 1, 0, 0, 0, 1));
    EXPECT_EQ(Iso(Now()), "1960-06-30 21:00:00.001");
  }
  {
    // Nested inside the outer zone guard, so it applies to this block alone.
    ScopedTimeZone utc("UTC");
    ScopedClock clock(UtcInstant(2024, 3, 5, 15, 4, 5, 678));
    EXPECT_EQ(Now(), NowUTC());
  }
}

// The clock counts nanoseconds: its instants end in 1677 and 2262, the
// calendar does not.
TEST(Clock, InstantsBeyondTheClocksYearsStopAtItsEnds) {
  using std::chrono::system_clock;
  // Converting such a date directly would overflow the 64-bit nanosecond count; the result is held
  // at the nearest end instead.
  EXPECT_EQ(UTCToInstant(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)), system_clock::time_point::max());
  EXPECT_EQ(UTCToInstant(EncodeDate(2263, 1, 1)), system_clock::time_point::max());
  EXPECT_EQ(UTCToInstant(EncodeDate(1, 1, 1)), system_clock::time_point::min());
  EXPECT_EQ(UTCToInstant(EncodeDate(1677, 1, 1)), system_clock::time_point::min());
  // The last midnight the clock can hold, and below it the first one: both must convert exactly
  // and not be pulled to an end.
  EXPECT_EQ(Iso(InstantToUTC(UTCToInstant(EncodeDate(2262, 4, 11)))), "2262-04-11 00:00:00.000");
  EXPECT_EQ(Iso(InstantToUTC(UTCToInstant(EncodeDate(1677, 9, 22)))), "1677-09-22 00:00:00.000");
}

TEST(Clock, ScopedClocksNestAndRestore) {
  ScopedClock outer(UtcInstant(2020, 1, 1, 0, 0, 0, 0));
  {
    int ticks = 0;
    // Each reading of this clock moves it one second on, so the two expected times also show that
    // NowUTC reads the clock once per call.
    ScopedClock inner([&ticks] { return UtcInstant(2021, 1, 1, 0, 0, ticks++, 0); });
    EXPECT_EQ(Iso(NowUTC()), "2021-01-01 00:00:00.000");
    EXPECT_EQ(Iso(NowUTC()), "2021-01-01 00:00:01.000");
  }
  EXPECT_EQ(Iso(NowUTC()), "2020-01-01 00:00:00.000");
  // A null clock brings back the system's, even while the outer guard is still alive.
  SetClockForTesting(nullptr);
  EXPECT_GE(YearOf(NowUTC()), 2024);                                      // the real clock again
  SetClockForTesting([] { return UtcInstant(2020, 1, 1, 0, 0, 0, 0); });  // what the guard will restore anyway
}

TEST(Clock, SleepersNestRestoreAndMayMoveTheClockOn) {
  system_clock::time_point now = UtcInstant(2024, 1, 1, 23, 59, 59, 900);
  // Refers to the variable and not to its present value, so that a sleeper can move time on by
  // changing it.
  ScopedClock clock([&now] { return now; });
  std::vector<int> outerCalls;
  ScopedSleeper outer([&](int ms) { outerCalls.push_back(ms); });
  {
    // A sleeper that moves the clock on, and sleeps within a sleep.
    std::vector<int> innerCalls;
    // The nested sleep comes back to this same function and ends there, since 1 is not 500. The
    // duration is recorded before the nested call, which gives the order 100, 500, 1.
    ScopedSleeper inner([&](int ms) {
      innerCalls.push_back(ms);
      now += milliseconds(ms);
      if (ms == 500) SleepFor(1);
    });
    SleepFor(100);
    SleepFor(500);
    EXPECT_EQ(innerCalls, (std::vector<int>{100, 500, 1}));
    // 59.900 seconds plus 601 milliseconds is 60.501, which carries past midnight into the next
    // day.
    EXPECT_EQ(Iso(NowUTC()), "2024-01-02 00:00:00.501");
  }
  SleepFor(50);
  // The outer sleeper sees just this call: while the inner one was installed, nothing was passed
  // on to it.
  EXPECT_EQ(outerCalls, std::vector<int>{50});
  SetSleeperForTesting(nullptr);
  SleepFor(0);                       // the system's sleeper: only gives up the time slice
  SleepFor(-7);                      // likewise
  SetSleeperForTesting([](int) {});  // what the guard will restore anyway
}

TEST(Random, TheGeneratorAndItsSeam) {
  // The runtime's generator: a zero seed first gives 1/2^32.
  SetRandSeed(0);
  EXPECT_EQ(Random(), 1.0 / 4294967296.0);
  // The new seed is also the number drawn: Random() divides it by 2^32, so seed 1 and the value
  // above belong together.
  EXPECT_EQ(RandSeed(), 1u);

  SetRandSeed(12345);
  std::vector<int> first;
  // Keeps the sequence for this seed, which is compared with a second run here and used again
  // after the seam is removed.
  for (int i = 0; i < 50; ++i) first.push_back(Random(100));
  SetRandSeed(12345);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Random(100), first[i]);
  for (int i = 0; i < 1000; ++i) {
    const int n = Random(7);
    EXPECT_TRUE(n >= 0 && n < 7);
    const double x = Random();
    EXPECT_TRUE(x >= 0 && x < 1);
  }
  // An empty or negative range gives 0 rather than an error.
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);

  {
    // Random(n) takes a number's share of 2^32 times n and drops the fraction. 0x80000000 is one
    // half, so 10 gives 5. The largest number gives just under 99999999, hence 99999998, a product
    // that needs more than 32 bits. The fourth draw wraps around to the first number and gives
    // 0.5.
    std::vector<uint32_t> script = {0x80000000u, 0xFFFFFFFFu, 0u};
    size_t next = 0;
    ScopedRandom seam([&] { return script[next++ % script.size()]; });
    EXPECT_EQ(Random(10), 5);
    EXPECT_EQ(Random(99999999), 99999998);
    EXPECT_EQ(Random(10), 0);
    EXPECT_EQ(Random(), 0.5);
  }
  // Seeding again after the block makes the first draw comparable with the one recorded before the
  // seam was installed.
  SetRandSeed(12345);
  EXPECT_EQ(Random(100), first[0]);  // the generator is back

  ScopedClock clock(UtcInstant(2024, 1, 1, 0, 0, 0, 0));
  Randomize();
  const uint32_t a = RandSeed();
  Randomize();
  EXPECT_NE(RandSeed(), a);  // entropy mixes in, the fixed clock alone does not decide
}
