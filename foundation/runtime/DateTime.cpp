/*
 * Encodes, decodes, shifts, compares, prints and reads dates held as a floating count of days from
 * 1899-12-30, the fraction being the time of day. Nearly everything passes through a time stamp, a
 * whole day number and a whole count of milliseconds, so that rounding happens once and all fields
 * agree. Before day 0 the time is subtracted from the day instead of added, so plain arithmetic on
 * such values is wrong; Compose and the millisecond count deal with that sign. Formatting walks a
 * format string with Formatter, parsing walks the text with Scanner, and both take separators,
 * names and formats from a TFormatSettings. The Try functions report failure by their result, and
 * their plain counterparts turn it into EConvertError.
 */
#include "foundation/runtime/DateTime.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

constexpr const char* kInvalidDateEncode = "Invalid argument to date encode";
constexpr const char* kInvalidTimeEncode = "Invalid argument to time encode";

// Days from 0001-01-01 to 1970-01-01, the origin of the civil-day formulas below.
constexpr int64_t kUnixDayOfTimeStamp = DateDelta + 25569;
// The time stamp day of 9999-12-31.
constexpr int kLastTimeStampDate = 3652059;
// Far beyond any encodable date, yet small enough for exact millisecond counts.
constexpr double kLargestMagnitude = 1e8;

// Days since 1970-01-01 of a proleptic Gregorian date (any year).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // The year is made to start in March, so the leap day falls last and the month lengths follow
  // one formula. January and February therefore count with the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The days before the month, counted from March, plus the day. For 1970-01-01 the month counts
  // as 10, giving 306; with year 369 of era 4 the sum is 719468, and taking that off leaves day 0.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: day 0 gives era 4, day 135080 of the era, year 369 and day 306 of
// a year begun in March, which is 1970-01-01.
void CivilFromDays(int64_t z, int64_t& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. The last term keeps the final day of a
  // 400-year era, day 146096, in year 399 instead of opening a year 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next calendar year, which undoes the March start.
  year = yoe + era * 400 + (month <= 2);
}

// Rounds toward minus infinity where the language rounds toward zero: -1 by 12 gives -1, not 0.
// The remainder callers derive from it is then 0 or more for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A day (relative to 1899-12-30) and a time of day: before that day the time
// is subtracted, which is how such values are written.
TDateTime Compose(int64_t day, int milliseconds) {
  // Day -1 at 06:00 becomes -1.25, while day 1 at 06:00 becomes 1.25.
  const double time = static_cast<double>(milliseconds) / MSecsPerDay;
  return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

// Signed overflow is undefined in C++, so huge shifts are caught here and end in the same error as
// a date out of range.
int64_t CheckedAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) throw EConvertError(kInvalidDateEncode);
  return sum;
}

int64_t CheckedMul(int64_t a, int64_t b) {
  int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) throw EConvertError(kInvalidDateEncode);
  return product;
}

// The value as a point on a straight line of days: before 1899-12-30 the
// stored form subtracts the time of day, the line adds it.
double LinearDays(TDateTime value) {
  const double day = std::trunc(value);
  // -1.25 is day -1 at 06:00 and gives -0.75, which lies after -1.0 as it should; the raw values
  // would order the two the other way round.
  return day + std::fabs(value - day);
}

// At least `digits` digits, zeros in front.
void AppendNumber(std::string& out, unsigned number, int digits) {
  // Sixteen characters hold any 32-bit number, which has ten digits at most. A number longer than
  // the digits asked for is written whole, not cut.
  char buffer[16];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
  const int length = static_cast<int>(end - buffer);
  if (length < digits) out.append(static_cast<size_t>(digits - length), '0');
  out.append(buffer, end);
}

std::string NumberText(unsigned number) {
  std::string text;
  AppendNumber(text, number, 1);
  return text;
}

}  // namespace

// --- Time stamps -----------------------------------------------------------------

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  // This test comes before the conversion to an integer, which would be undefined for a NaN, an
  // infinity or a value too large.
  if (!std::isfinite(value) || std::fabs(value) > kLargestMagnitude) return {};
  // Rounding to milliseconds comes before the split into day and time, so a value a hair before
  // midnight carries into the next day and does not show a time of 24:00.
  const auto ms = static_cast<int64_t>(std::nearbyint(value * MSecsPerDay));
  // The time is the magnitude of the remainder, the day the signed quotient: -1.25 gives 06:00 on
  // the day before DateDelta. Values between -1 and 0 fall on day 0, so -0.5 and 0.5 are both its
  // noon.
  return {static_cast<int>((ms < 0 ? -ms : ms) % MSecsPerDay), static_cast<int>(DateDelta + ms / MSecsPerDay)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) { return Compose(int64_t{stamp.Date} - DateDelta, stamp.Time); }

// A count that grows steadily through 1899-12-30, unlike the stored form, so differences and
// shifts can be plain integer arithmetic. MillisecondsToDateTime turns it back.
int64_t DateTimeToMilliseconds(TDateTime value) {
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  return int64_t{stamp.Date} * MSecsPerDay + stamp.Time;
}

TDateTime MillisecondsToDateTime(int64_t milliseconds) {
  // The floor keeps the time of day within 0 to 86399999 even for a negative count, as Compose
  // expects.
  const int64_t date = FloorDiv(milliseconds, MSecsPerDay);
  return Compose(date - DateDelta, static_cast<int>(milliseconds - date * MSecsPerDay));
}

// --- Encoding and decoding -------------------------------------------------------

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// A month outside 1 to 12 raises EConvertError before the table is read. DaysInMonth relies on
// this: a value DecodeDate cannot place gives month 0 and ends here.
int DaysInAMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) throw EConvertError(kInvalidDateEncode);
  return kDays[month - 1] + (month == 2 && IsLeapYear(year));
}

int DaysInMonth(TDateTime value) {
  uint16_t y, m, d;
  DecodeDate(value, y, m, d);
  return DaysInAMonth(y, m);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  // The month is checked before DaysInAMonth is asked, since that throws on a bad month and this
  // function must only return false. The result is left untouched on failure.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month)) return false;
  // DaysFromCivil counts from 1970-01-01, which is day 25569 of the stored form.
  result = static_cast<double>(DaysFromCivil(year, month, day) + 25569);
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result) {
  // 24:00 and a 60th second are refused, so an encoded time stays below one whole day and cannot
  // spill into the date.
  if (hour < 0 || hour >= HoursPerDay || min < 0 || min >= MinsPerHour || sec < 0 || sec >= SecsPerMin || msec < 0 ||
      msec >= MSecsPerSec)
    return false;
  result = static_cast<double>(((hour * MinsPerHour + min) * SecsPerMin + sec) * MSecsPerSec + msec) / MSecsPerDay;
  return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& result) {
  TDateTime date, time;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, min, sec, msec, time)) return false;
  // The time moves away from zero on either side of day 0: 1899-12-29 at 06:00 is -1 and 0.25,
  // stored as -1.25.
  result = date >= 0 ? date + time : date - time;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError(kInvalidDateEncode);
  return result;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime result;
  if (!TryEncodeTime(hour, min, sec, msec, result)) throw EConvertError(kInvalidTimeEncode);
  return result;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
  // The throwing encoders are used so that the message tells a bad date from a bad time; with both
  // bad, the date is reported.
  const TDateTime date = EncodeDate(year, month, day);
  const TDateTime time = EncodeTime(hour, min, sec, msec);
  return date >= 0 ? date + time : date - time;
}

void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day) {
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  // Days outside 0001-01-01 to 9999-12-31 decode as 0, 0, 0. Callers can take year 0 as the mark
  // of failure, as no valid date has it; encoding those zeros again fails.
  if (stamp.Date <= 0 || stamp.Date > kLastTimeStampDate) {
    year = month = day = 0;
    return;
  }
  int64_t y;
  int m, d;
  CivilFromDays(stamp.Date - kUnixDayOfTimeStamp, y, m, d);
  year = static_cast<uint16_t>(y);
  month = static_cast<uint16_t>(m);
  day = static_cast<uint16_t>(d);
}

void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec) {
  // The fields are peeled off from the smallest up, each remainder giving a field and each
  // quotient the rest. No range check of the date applies, so the time is given even where
  // DecodeDate yields zeros.
  int ms = DateTimeToTimeStamp(value).Time;
  msec = static_cast<uint16_t>(ms % MSecsPerSec);
  ms /= MSecsPerSec;
  sec = static_cast<uint16_t>(ms % SecsPerMin);
  ms /= SecsPerMin;
  min = static_cast<uint16_t>(ms % MinsPerHour);
  hour = static_cast<uint16_t>(ms / MinsPerHour);
}

void DecodeDateTime(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& hour, uint16_t& min,
                    uint16_t& sec, uint16_t& msec) {
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, min, sec, msec);
}

int DayOfWeek(TDateTime value) {
  // Time stamp day 1, 0001-01-01, was a Monday.
  return static_cast<int>((DateTimeToTimeStamp(value).Date % 7 + 7) % 7) + 1;
}

// Turns the count from Sunday as 1 into one from Monday as 1: Monday goes from 2 to 1 and Sunday
// from 1 to 7.
int DayOfTheWeek(TDateTime value) { return (DayOfWeek(value) + 5) % 7 + 1; }

int YearOf(TDateTime value) {
  uint16_t y, m, d;
  DecodeDate(value, y, m, d);
  return y;
}

int MonthOf(TDateTime value) {
  uint16_t y, m, d;
  DecodeDate(value, y, m, d);
  return m;
}

int DayOf(TDateTime value) {
  uint16_t y, m, d;
  DecodeDate(value, y, m, d);
  return d;
}

int HourOf(TDateTime value) { return DateTimeToTimeStamp(value).Time / (MSecsPerDay / HoursPerDay); }
int MinuteOf(TDateTime value) { return DateTimeToTimeStamp(value).Time / (SecsPerMin * MSecsPerSec) % MinsPerHour; }
int SecondOf(TDateTime value) { return DateTimeToTimeStamp(value).Time / MSecsPerSec % SecsPerMin; }
int MilliSecondOf(TDateTime value) { return DateTimeToTimeStamp(value).Time % MSecsPerSec; }

// Works on the stamp alone, so it does not fail for days that DecodeDate refuses, and a value
// rounded up to midnight gives the following day.
TDateTime DateOf(TDateTime value) { return Compose(int64_t{DateTimeToTimeStamp(value).Date} - DateDelta, 0); }
TDateTime TimeOf(TDateTime value) { return Compose(0, DateTimeToTimeStamp(value).Time); }
TDateTime StartOfTheDay(TDateTime value) { return DateOf(value); }
// The last millisecond of the day, not the next midnight. It re-encodes the date, so a value
// outside years 1 to 9999 raises EConvertError.
TDateTime EndOfTheDay(TDateTime value) { return RecodeTime(value, 23, 59, 59, 999); }

// An undecodable value comes back as month 0, which EncodeDate refuses with EConvertError.
TDateTime StartOfTheMonth(TDateTime value) {
  uint16_t y, m, d;
  DecodeDate(value, y, m, d);
  return EncodeDate(y, m, 1);
}

TDateTime EndOfTheMonth(TDateTime value) {
  uint16_t y, m, d;
  DecodeDate(value, y, m, d);
  return EncodeDateTime(y, m, DaysInAMonth(y, m), 23, 59, 59, 999);
}

// Replaces the fields given and keeps those marked RecodeLeaveFieldAsIs, then checks the whole. A
// kept day is not cut to the new month: January 31 with only the month set to 2 fails, where
// IncMonth would give the last day of February.
bool TryRecodeDateTime(TDateTime value, uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t min,
                       uint16_t sec, uint16_t msec, TDateTime& result) {
  uint16_t fields[7];
  DecodeDateTime(value, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]);
  const uint16_t given[7] = {year, month, day, hour, min, sec, msec};
  for (int i = 0; i < 7; ++i)
    if (given[i] != RecodeLeaveFieldAsIs) fields[i] = given[i];
  return TryEncodeDateTime(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], result);
}

TDateTime RecodeDateTime(TDateTime value, uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t min,
                         uint16_t sec, uint16_t msec) {
  TDateTime result;
  if (TryRecodeDateTime(value, year, month, day, hour, min, sec, msec, result)) return result;
  // The message shows the fields as they were asked for, the kept ones filled in.
  uint16_t fields[7];
  // The failed attempt kept its fields to itself, so they are decoded again for the message.
  // January 31, 2024 with month 2 is shown with 2024, 2 and 31, without leading zeros.
  DecodeDateTime(value, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]);
  const uint16_t given[7] = {year, month, day, hour, min, sec, msec};
  std::string text[7];
  for (int i = 0; i < 7; ++i) text[i] = NumberText(given[i] == RecodeLeaveFieldAsIs ? fields[i] : given[i]);
  const TFormatSettings& fs = FormatSettings();
  throw EConvertError("'" + text[0] + fs.DateSeparator + text[1] + fs.DateSeparator + text[2] + ' ' + text[3] +
                      fs.TimeSeparator + text[4] + fs.TimeSeparator + text[5] + fs.DecimalSeparator + text[6] +
                      "' is not a valid date and time");
}

TDateTime RecodeDate(TDateTime value, uint16_t year, uint16_t month, uint16_t day) {
  return RecodeDateTime(value, year, month, day, RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs,
                        RecodeLeaveFieldAsIs);
}

TDateTime RecodeTime(TDateTime value, uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec) {
  return RecodeDateTime(value, RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs, hour, min, sec, msec);
}

// --- Arithmetic --------------------------------------------------------------------

namespace {

// Counts months from year 0 so that carrying between years is one division. 2024-01-31 plus 1
// gives 24289, which is year 2024 and month 2; the day is then cut to 29. One month back from
// January 2024 gives 24287, December 2023.
TDateTime IncMonths(TDateTime value, int64_t months) {
  uint16_t y, m, d;
  DecodeDate(value, y, m, d);
  if (y == 0) throw EConvertError(kInvalidDateEncode);
  const int64_t total = CheckedAdd(int64_t{y} * 12 + (m - 1), months);
  const int64_t year = FloorDiv(total, 12);
  const int month = static_cast<int>(total - year * 12) + 1;
  if (year < 1 || year > 9999) throw EConvertError(kInvalidDateEncode);
  const int lastDay = DaysInAMonth(static_cast<int>(year), month);
  const TDateTime date = EncodeDate(static_cast<int>(year), month, d < lastDay ? d : lastDay);
  // The time is put back by Compose, not by adding, because the new date may lie before day 0.
  return Compose(static_cast<int64_t>(date), DateTimeToTimeStamp(value).Time);
}

}  // namespace

TDateTime IncMonth(TDateTime value, int numberOfMonths) { return IncMonths(value, numberOfMonths); }
// Widened before the product, so that no number of years overflows it. February 29 moved to a
// common year becomes February 28.
TDateTime IncYear(TDateTime value, int numberOfYears) { return IncMonths(value, int64_t{numberOfYears} * 12); }

TDateTime IncDay(TDateTime value, int numberOfDays) {
  // Plain addition keeps every bit of the fraction while no negative value is involved.
  if (value >= 0 && value + numberOfDays >= 0) return value + numberOfDays;
  // Across day 0 the sign rule matters: 0.5 less one day is noon on day -1, stored as -1.5. Plain
  // addition would give -0.5, which decodes as noon on day 0.
  return IncMilliSecond(value, int64_t{numberOfDays} * MSecsPerDay);
}

TDateTime IncHour(TDateTime value, int64_t numberOfHours) {
  return IncMilliSecond(value, CheckedMul(numberOfHours, MSecsPerDay / HoursPerDay));
}

TDateTime IncMinute(TDateTime value, int64_t numberOfMinutes) {
  return IncMilliSecond(value, CheckedMul(numberOfMinutes, SecsPerMin * MSecsPerSec));
}

TDateTime IncSecond(TDateTime value, int64_t numberOfSeconds) {
  return IncMilliSecond(value, CheckedMul(numberOfSeconds, MSecsPerSec));
}

// The other steps by hour, minute and second end here, their products already checked. The value
// is rounded to a whole millisecond on the way.
TDateTime IncMilliSecond(TDateTime value, int64_t numberOfMilliSeconds) {
  return MillisecondsToDateTime(CheckedAdd(DateTimeToMilliseconds(value), numberOfMilliSeconds));
}

// Distance without a sign, so the order of the arguments does not matter.
int64_t MilliSecondsBetween(TDateTime now, TDateTime then) {
  return std::llabs(DateTimeToMilliseconds(now) - DateTimeToMilliseconds(then));
}

int64_t SecondsBetween(TDateTime now, TDateTime then) { return MilliSecondsBetween(now, then) / MSecsPerSec; }
// Counts full spans of 24 hours, not midnights passed: 23:00 to 01:00 the next day is 0.
int64_t DaysBetween(TDateTime now, TDateTime then) { return MilliSecondsBetween(now, then) / MSecsPerDay; }

int CompareDateTime(TDateTime a, TDateTime b) {
  const double la = LinearDays(a), lb = LinearDays(b);
  // Values less than a millisecond apart count as equal, which absorbs the noise of floating sums.
  // Equality does not carry over: two values equal to a third may differ from each other.
  if (std::fabs(la - lb) < OneMillisecond) return 0;
  return la < lb ? -1 : 1;
}

bool SameDate(TDateTime a, TDateTime b) { return DateTimeToTimeStamp(a).Date == DateTimeToTimeStamp(b).Date; }

// The division drops part seconds toward zero, so half a second before 1970 gives 0, not -1. No
// time zone is applied.
int64_t DateTimeToUnix(TDateTime value) {
  return (DateTimeToMilliseconds(value) - DateTimeToMilliseconds(UnixDateDelta)) / MSecsPerSec;
}

TDateTime UnixToDateTime(int64_t seconds) { return IncSecond(UnixDateDelta, seconds); }

// --- Formatting ----------------------------------------------------------------------

namespace {

// Only the text is folded to upper case, so the prefix must be given in capitals. Expects at to be
// no greater than the text's size, or the unsigned subtraction wraps.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k) {
    char c = text[at + k];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != prefix[k]) return false;
  }
  return true;
}

// Writes one value by one format into FOut. The value is decoded once, at construction, and named
// formats are expanded by Append calling itself on the same output, so recorded positions hold at
// any depth. The settings are kept by reference and must outlive the object.
class Formatter {
public:
  Formatter(TDateTime value, const TFormatSettings& settings, std::vector<TDateTimeField>* fields = nullptr)
      : FValue(value), FSettings(settings), FFields(fields) {
    DecodeDateTime(value, FYear, FMonth, FDay, FHour, FMin, FSec, FMSec);
  }

  std::string Run(std::string_view format) {
    Append(format.empty() ? std::string_view("C") : format, 0);
    // The text is moved out, so a Formatter serves for a single run.
    return std::move(FOut);
  }

private:
  static constexpr int kMaxNesting = 2;  // a format named inside a named format still expands, no deeper

  void Append(std::string_view f, int depth) {
    // Depth 0 is the format given and depth 1 one that it names; at depth 2 nothing is written.
    // This also stops a format that names itself.
    if (depth >= kMaxNesting) return;
    char lastToken = ' ';
    bool use12HourClock = false;
    size_t i = 0;
    while (i < f.size()) {
      const char starter = f[i++];
      char token = starter >= 'a' && starter <= 'z' ? static_cast<char>(starter - 32) : starter;
      if (token >= 'A' && token <= 'Z') {
        // In "hh:mm" the m after an hour means minutes. Separators and quoted text leave lastToken
        // alone, so they may stand between; any other letter breaks the link and m is the month
        // again.
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
      }
      // Takes the rest of a run of the same letter and returns its full length. The case must
      // match as well: "yy" is one token of two, "Yy" two tokens of one.
      auto count = [&] {
        const size_t begin = i;
        while (i < f.size() && f[i] == starter) ++i;
        return static_cast<int>(i - begin) + 1;
      };
      switch (token) {
        case 'Y': {
          const int n = count();
          const size_t begin = FOut.size();
          // One or two letters give two digits, 2007 as 07; three or more give four.
          if (n <= 2)
            AppendNumber(FOut, FYear % 100, 2);
          else
            AppendNumber(FOut, FYear, 4);
          Field('y', n, begin);
          break;
        }
        case 'M': {
          const int n = count();
          const size_t begin = FOut.size();
          if (n <= 2)
            AppendNumber(FOut, FMonth, n);
          else
            AppendName(n == 3 ? FSettings.ShortMonthNames : FSettings.LongMonthNames, FMonth - 1);
          Field('m', n, begin);
          break;
        }
        case 'D': {
          const int n = count();
          if (n <= 2) {
            const size_t begin = FOut.size();
            AppendNumber(FOut, FDay, n);
            // Only the day as a number is recorded as a field; day names and the nested date
            // formats' own pieces are not reported as a day here.
            Field('d', n, begin);
          } else if (n == 3)
            AppendName(FSettings.ShortDayNames, DayOfWeek(FValue) - 1);
          else if (n == 4)
            AppendName(FSettings.LongDayNames, DayOfWeek(FValue) - 1);
          else
            Append(n == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, depth + 1);
          break;
        }
        case 'H': {
          const int n = count();
          // Once a marker has been found, the later hours of this format stay on the 12-hour
          // clock. A nested format decides for itself.
          if (!use12HourClock) use12HourClock = AmPmFollows(f, i);
          int hour = FHour;
          // Midnight and noon both show 12: hour 0 gives 12, 12 stays, 13 gives 1.
          if (use12HourClock) hour = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
          AppendNumber(FOut, hour, n > 2 ? 2 : n);
          break;
        }
        case 'N': {
          const int n = count();
          AppendNumber(FOut, FMin, n > 2 ? 2 : n);
          break;
        }
        case 'S': {
          const int n = count();
          AppendNumber(FOut, FSec, n > 2 ? 2 : n);
          break;
        }
        case 'Z': {
          const int n = count();
          // The count sets the least number of digits, so 7 ms is "7" with z and "007" with zzz.
          AppendNumber(FOut, FMSec, n > 3 ? 3 : n);
          break;
        }
        case 'T':
          Append(count() == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, depth + 1);
          break;
        case 'C':
          // Called only to step over the rest of the run; the length has no effect.
          count();
          Append(FSettings.ShortDateFormat, depth + 1);
          // At exactly midnight only the date is written, so a pure date prints without a time.
          if (FHour != 0 || FMin != 0 || FSec != 0 || FMSec != 0) {
            FOut += ' ';
            Append(FSettings.LongTimeFormat, depth + 1);
          }
          break;
        case 'A':
          AppendAmPm(f, i, use12HourClock);
          break;
        case '/':
          if (FSettings.DateSeparator != '\0') FOut += FSettings.DateSeparator;
          break;
        case ':':
          if (FSettings.TimeSeparator != '\0') FOut += FSettings.TimeSeparator;
          break;
        case '\'':
        case '"': {
          // Only the same quote character closes the text, so the other kind can stand inside it.
          // Without a closing one the text runs to the end of the format.
          const size_t close = f.find(starter, i);
          const size_t end = close == std::string_view::npos ? f.size() : close;
          FOut.append(f.substr(i, end - i));
          i = close == std::string_view::npos ? end : end + 1;
          break;
        }
        default:
          // Written as given, not folded to upper case. Bytes of multi-byte UTF-8 characters pass
          // through here one by one and stay whole.
          FOut += starter;
      }
    }
  }

  // An hour is on the 12-hour clock when an am/pm marker comes before the next
  // hour token (quoted text skipped).
  static bool AmPmFollows(std::string_view f, size_t from) {
    bool quoted = false;
    for (size_t p = from; p < f.size(); ++p) {
      const char c = f[p];
      if ((c == 'A' || c == 'a') && !quoted)
        return StartsWithNoCase(f, p, "AM/PM") || StartsWithNoCase(f, p, "A/P") || StartsWithNoCase(f, p, "AMPM");
      if (c == 'H' || c == 'h') return false;
      if (c == '\'' || c == '"') quoted = !quoted;
    }
    return false;
  }

  // i is just past the 'a' that starts the marker.
  void AppendAmPm(std::string_view f, size_t& i, bool& use12HourClock) {
    const size_t p = i - 1;
    const bool pm = FHour >= 12;
    if (StartsWithNoCase(f, p, "AM/PM")) {
      FOut.append(f.substr(pm ? p + 3 : p, 2));  // in the letter case of the format
      // i already stands past the first letter, so each branch skips the length of its marker less
      // one.
      i += 4;
      use12HourClock = true;
    } else if (StartsWithNoCase(f, p, "A/P")) {
      FOut += f[pm ? p + 2 : p];
      i += 2;
      use12HourClock = true;
    } else if (StartsWithNoCase(f, p, "AMPM")) {
      FOut += pm ? FSettings.TimePMString : FSettings.TimeAMString;
      i += 3;
      use12HourClock = true;
    } else if (StartsWithNoCase(f, p, "AAAA")) {
      AppendName(FSettings.LongDayNames, DayOfWeek(FValue) - 1);
      i += 3;
    } else if (StartsWithNoCase(f, p, "AAA")) {
      AppendName(FSettings.ShortDayNames, DayOfWeek(FValue) - 1);
      i += 2;
    } else {
      FOut += f[p];
    }
  }

  void Field(char kind, int letters, size_t begin) {
    // The span runs from begin to the present end of FOut in bytes, so it must be called right
    // after the field's text is written.
    if (FFields) FFields->push_back({kind, letters, begin, FOut.size()});
  }

  template <size_t N>
  void AppendName(const std::array<std::string, N>& names, int index) {
    if (index >= 0 && index < static_cast<int>(N)) FOut += names[static_cast<size_t>(index)];
  }

  TDateTime FValue;
  const TFormatSettings& FSettings;
  std::vector<TDateTimeField>* FFields;
  uint16_t FYear, FMonth, FDay, FHour, FMin, FSec, FMSec;
  std::string FOut;
};

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& settings) {
  return Formatter(value, settings).Run(format);
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
  return FormatDateTime(format, value, FormatSettings());
}

std::string FormatDateTime(std::string_view format, TDateTime value, std::vector<TDateTimeField>& fields) {
  // Positions from an earlier call are dropped, since Formatter only appends.
  fields.clear();
  return Formatter(value, FormatSettings(), &fields).Run(format);
}

std::string DateToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(settings.ShortDateFormat, value, settings);
}

std::string DateToStr(TDateTime value) { return DateToStr(value, FormatSettings()); }

std::string TimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(settings.LongTimeFormat, value, settings);
}

std::string TimeToStr(TDateTime value) { return TimeToStr(value, FormatSettings()); }

std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
  // The format "c" leaves out the time at midnight, so the text may hold a date alone;
  // TryStrToDateTime accepts that.
  return FormatDateTime("c", value, settings);
}

std::string DateTimeToStr(TDateTime value) { return DateTimeToStr(value, FormatSettings()); }

// --- Parsing ----------------------------------------------------------------------------

namespace {

enum class DateOrder { MDY, DMY, YMD };

// The first of the letters d, m, y (or e) in the short date format decides.
DateOrder GetDateOrder(std::string_view format) {
  for (const char c : format) {
    // Masking out one bit folds ASCII letters to upper case. With no deciding letter in the
    // format, the month comes first.
    switch (c & 0xDF) {
      case 'E':
      case 'Y':
        return DateOrder::YMD;
      case 'M':
        return DateOrder::MDY;
      case 'D':
        return DateOrder::DMY;
      default:
        break;
    }
  }
  return DateOrder::MDY;
}

// Reads a date or a time from the front of the text, moving FPos forward as pieces are accepted.
// Blanks are skipped before numbers, separators and markers, and a piece that does not match
// leaves FPos at its start. Trailing text is not an error here: callers check AtEnd.
class Scanner {
public:
  Scanner(std::string_view text, const TFormatSettings& settings) : FText(text), FSettings(settings) {}

  bool AtEnd() const { return FPos >= FText.size(); }

  bool ScanDate(TDateTime& result) {
    const DateOrder order = GetDateOrder(FSettings.ShortDateFormat);
    int n1, n2, n3, l1, l2, l3;
    if (!(ScanNumber(n1, l1) && ScanChar(FSettings.DateSeparator) && ScanNumber(n2, l2))) return false;
    int y, m, d;
    // The third number is optional, but a second separator demands it: "1/2" is a date in the
    // current year where "/" is the separator, "1/2/" is not.
    if (ScanChar(FSettings.DateSeparator)) {
      if (!ScanNumber(n3, l3)) return false;
      int yearLength;
      switch (order) {
        case DateOrder::MDY:
          y = n3, yearLength = l3, m = n1, d = n2;
          break;
        case DateOrder::DMY:
          y = n3, yearLength = l3, m = n2, d = n1;
          break;
        default:
          y = n1, yearLength = l1, m = n2, d = n3;
          break;
      }
      // The digits written decide, not the value: "24" is placed in a century, "0024" is the year
      // 24.
      if (yearLength <= 2) {
        const int window = FSettings.TwoDigitYearCenturyWindow;
        // With the current year 2025 and a window of 50 the base is 1975: 80 becomes 1980, while
        // 30 becomes 1930, lies before the base and moves to 2030. A window of 0 means the century
        // of the current year.
        const int centuryBase = CurrentYear() - window;
        y += centuryBase / 100 * 100;
        if (window > 0 && y < centuryBase) y += 100;
      }
    } else {
      y = CurrentYear();
      // With the year left out, an order of year first reads as month then day, like the
      // month-first order.
      if (order == DateOrder::DMY)
        d = n1, m = n2;
      else
        m = n1, d = n2;
    }
    // Some date formats end in a separator, so one after the year is accepted.
    ScanChar(FSettings.DateSeparator);
    ScanBlanks();
    return TryEncodeDate(y, m, d, result);
  }

  bool ScanTime(TDateTime& result) {
    // The marker may stand before the hour or after the time; the second place is tried only if
    // the first had none.
    int baseHour = ScanAmPm();
    if (baseHour >= 0) ScanBlanks();
    int hour, min = 0, sec = 0, msec = 0, length;
    if (!ScanNumber(hour, length)) return false;
    if (ScanChar(FSettings.TimeSeparator)) {
      if (!ScanNumber(min, length)) return false;
      if (ScanChar(FSettings.TimeSeparator)) {
        if (!ScanNumber(sec, length)) return false;
        // A decimal separator must be followed directly by digits, so "10:20:30." is refused.
        if (ScanChar(FSettings.DecimalSeparator) && !ScanFraction(msec)) return false;
      }
    }
    if (baseHour < 0) baseHour = ScanAmPm();
    if (baseHour >= 0) {
      // With a marker the hour must be 1 to 12. 12 counts as 0 before the base is added: 12 AM is
      // hour 0, 12 PM is 12 and 1 PM is 13.
      if (hour == 0 || hour > 12) return false;
      hour = hour % 12 + baseHour;
    }
    ScanBlanks();
    return TryEncodeTime(hour, min, sec, msec, result);
  }

private:
  void ScanBlanks() {
    while (FPos < FText.size() && FText[FPos] == ' ') ++FPos;
  }

  // Up to four digits: the reading stops once the number reaches 1000.
  bool ScanNumber(int& number, int& length) {
    ScanBlanks();
    size_t p = FPos;
    // Stopping at 1000 also keeps the number far from overflow, whatever the length of the digits.
    // Leading zeros do not bring the stop nearer, but they do count in length.
    int n = 0;
    while (p < FText.size() && FText[p] >= '0' && FText[p] <= '9' && n < 1000) n = n * 10 + (FText[p++] - '0');
    if (p == FPos) return false;
    length = static_cast<int>(p - FPos);
    number = n;
    FPos = p;
    return true;
  }

  // The digits after the decimal separator are a fraction of the second;
  // digits past the milliseconds are dropped.
  bool ScanFraction(int& msec) {
    size_t p = FPos;
    int n = 0, scale = 100;
    while (p < FText.size() && FText[p] >= '0' && FText[p] <= '9') {
      // The scale goes 100, 10, 1, then 0: "5" is 500 ms, "25" is 250, and in "1239" the 9 adds
      // nothing.
      n += (FText[p++] - '0') * scale;
      scale /= 10;
    }
    if (p == FPos) return false;
    msec = n;
    FPos = p;
    return true;
  }

  bool ScanChar(char c) {
    ScanBlanks();
    if (FPos < FText.size() && FText[FPos] == c) {
      ++FPos;
      return true;
    }
    return false;
  }

  bool ScanString(std::string_view symbol) {
    // An empty marker in the settings must not match, or every time would seem to carry it.
    if (symbol.empty()) return false;
    ScanBlanks();
    const std::string candidate = Copy(FText.substr(FPos), 1, Length(symbol));
    if (!AnsiSameText(candidate, symbol)) return false;
    // Moves by the bytes matched in the text, not those of the symbol, since the two may differ in
    // length when their letter case differs.
    FPos += candidate.size();
    return true;
  }

  // 0 after an AM marker, 12 after a PM marker, -1 without one.
  int ScanAmPm() {
    // The marker of the settings is tried first and the plain English one always works as well.
    if (ScanString(FSettings.TimeAMString) || ScanString("AM")) return 0;
    if (ScanString(FSettings.TimePMString) || ScanString("PM")) return 12;
    return -1;
  }

  std::string_view FText;
  const TFormatSettings& FSettings;
  size_t FPos = 0;
};

[[noreturn]] void ThrowNotValid(std::string_view text, const char* what) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

}  // namespace

bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& settings) {
  Scanner scanner(text, settings);
  TDateTime date;
  // The whole text must be used up. The caller's result is written only on success, so it keeps
  // its old value otherwise.
  if (!scanner.ScanDate(date) || !scanner.AtEnd()) return false;
  result = date;
  return true;
}

bool TryStrToTime(std::string_view text, TDateTime& result, const TFormatSettings& settings) {
  Scanner scanner(text, settings);
  TDateTime time;
  if (!scanner.ScanTime(time) || !scanner.AtEnd()) return false;
  result = time;
  return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& result, const TFormatSettings& settings) {
  Scanner scanner(text, settings);
  TDateTime date, time = 0;
  // A date alone is enough and leaves the time at 0; anything after it must be a complete time
  // that ends the text.
  if (scanner.ScanDate(date) && (scanner.AtEnd() || (scanner.ScanTime(time) && scanner.AtEnd()))) {
    result = date >= 0 ? date + time : date - time;
    return true;
  }
  // A text that does not read as a date, with or without a time, is read again from its start as a
  // time alone, which gives a value on day 0.
  return TryStrToTime(text, result, settings);
}

bool TryStrToDate(std::string_view text, TDateTime& result) { return TryStrToDate(text, result, FormatSettings()); }
bool TryStrToTime(std::string_view text, TDateTime& result) { return TryStrToTime(text, result, FormatSettings()); }
bool TryStrToDateTime(std::string_view text, TDateTime& result) {
  return TryStrToDateTime(text, result, FormatSettings());
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& settings) {
  TDateTime result;
  // The text is quoted in the message as it was given, such as 'abc' is not a valid date.
  if (!TryStrToDate(text, result, settings)) ThrowNotValid(text, "date");
  return result;
}

TDateTime StrToTime(std::string_view text, const TFormatSettings& settings) {
  TDateTime result;
  if (!TryStrToTime(text, result, settings)) ThrowNotValid(text, "time");
  return result;
}

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings) {
  TDateTime result;
  if (!TryStrToDateTime(text, result, settings)) ThrowNotValid(text, "date and time");
  return result;
}

TDateTime StrToDate(std::string_view text) { return StrToDate(text, FormatSettings()); }
TDateTime StrToTime(std::string_view text) { return StrToTime(text, FormatSettings()); }
TDateTime StrToDateTime(std::string_view text) { return StrToDateTime(text, FormatSettings()); }

// The Def forms do not throw for unreadable text, and empty text gives the default as well. A
// default inside the valid range cannot be told from a date that was read.
TDateTime StrToDateDef(std::string_view text, TDateTime defaultValue, const TFormatSettings& settings) {
  TDateTime result;
  return TryStrToDate(text, result, settings) ? result : defaultValue;
}

TDateTime StrToTimeDef(std::string_view text, TDateTime defaultValue, const TFormatSettings& settings) {
  TDateTime result;
  return TryStrToTime(text, result, settings) ? result : defaultValue;
}

TDateTime StrToDateTimeDef(std::string_view text, TDateTime defaultValue, const TFormatSettings& settings) {
  TDateTime result;
  return TryStrToDateTime(text, result, settings) ? result : defaultValue;
}

TDateTime StrToDateDef(std::string_view text, TDateTime defaultValue) {
  return StrToDateDef(text, defaultValue, FormatSettings());
}
TDateTime StrToTimeDef(std::string_view text, TDateTime defaultValue) {
  return StrToTimeDef(text, defaultValue, FormatSettings());
}
TDateTime StrToDateTimeDef(std::string_view text, TDateTime defaultValue) {
  return StrToDateTimeDef(text, defaultValue, FormatSettings());
}

}  // namespace quil
