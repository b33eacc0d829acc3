/*
 * Turns JSON date texts into TDateTime values and back; a value counts days from 1899-12-30, with
 * the time of day as its fraction. Reading takes digit groups from left to right, builds a UTC
 * value by removing a written offset, and converts to local time last. Writing prints the value's
 * own fields, then Z or an offset found by comparing the value with its UTC counterpart. Zone
 * conversions pass a range check first and leave values outside years 1 to 9999 alone. Nothing is
 * kept between calls.
 */
#include "foundation/json/JsonDateTime.h"

#include <cmath>
#include <ctime>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"

namespace quil {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Values outside 0001-01-01 .. 9999-12-31 have no calendar fields for the
// system to convert. Before 1899-12-30 a value subtracts its time of day, so
// the test runs on the straight line of days (0001-01-01 at noon is
// -693593.5, yet inside).
bool HasCalendarFields(TDateTime value) {
  if (!std::isfinite(value)) return false;
  const double day = std::trunc(value);
  const double linear = day + std::fabs(value - day);
  // Example: -1.25 is 1899-12-29 06:00; day is -1, the fraction's size 0.25, so linear is -0.75.
  // The upper bound is exclusive, which keeps all of 9999-12-31 inside.
  return linear >= -693593.0 && linear < 2958466.0;
}

// Seconds since 1970 of the wall time, read as if it were UTC, and its
// milliseconds; floor division keeps times before 1970 on the same line.
void SplitWallTime(TDateTime value, int64_t& seconds, int& milliseconds) {
  const int64_t ms = DateTimeToMilliseconds(value) - DateTimeToMilliseconds(UnixDateDelta);
  // Plain division rounds toward zero, so negative counts are shifted first: -1 ms gives (-1 -
  // 999) / 1000 = -1 second and 999 ms. The millisecond part thus stays within 0..999.
  seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  milliseconds = static_cast<int>(ms - seconds * 1000);
}

TDateTime FromUnixMilliseconds(int64_t seconds, int milliseconds) {
  return MillisecondsToDateTime(DateTimeToMilliseconds(UnixDateDelta) + seconds * 1000 + milliseconds);
}

// Digits come out lowest first and are then copied in reverse behind the padding, so 7 with width
// 3 gives "007". Width is a minimum: longer numbers are not cut.
void AppendDigits(std::string& out, unsigned value, int width) {
  char buffer[12];
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) out += '0';
  while (n > 0) out += buffer[--n];
}

// YYYY-MM-DDThh:mm:ss.fff of the value's own fields.
std::string FieldsText(TDateTime value) {
  uint16_t year, month, day, hour, minute, second, ms;
  DecodeDateTime(value, year, month, day, hour, minute, second, ms);
  std::string out;
  // 23 characters for the fields plus 6 for an offset such as +02:00.
  out.reserve(29);
  AppendDigits(out, year, 4);
  out += '-';
  AppendDigits(out, month, 2);
  out += '-';
  AppendDigits(out, day, 2);
  out += 'T';
  AppendDigits(out, hour, 2);
  out += ':';
  AppendDigits(out, minute, 2);
  out += ':';
  AppendDigits(out, second, 2);
  out += '.';
  AppendDigits(out, ms, 3);
  return out;
}

// gmtime_r only splits the wall time into calendar fields here; mktime then reads those fields as
// local time, which yields the real instant. utc is set only when the result is true.
bool TryLocalToUtc(TDateTime local, TDateTime& utc) {
  if (!HasCalendarFields(local)) return false;
  int64_t wall;
  int ms;
  SplitWallTime(local, wall, ms);
  const time_t wallSeconds = static_cast<time_t>(wall);
  tm fields{};
  if (gmtime_r(&wallSeconds, &fields) == nullptr) return false;
  // gmtime_r has set this to 0, meaning no daylight saving; -1 makes mktime decide by the date's
  // own rules.
  fields.tm_isdst = -1;
  tm probe = fields;
  const time_t instant = mktime(&probe);
  // -1 is also one second before 1970; only the fields tell a failure apart.
  if (instant == static_cast<time_t>(-1) && (probe.tm_year != fields.tm_year || probe.tm_yday != fields.tm_yday))
    return false;
  // mktime works in whole seconds, so the milliseconds split off earlier are added back.
  utc = FromUnixMilliseconds(static_cast<int64_t>(instant), ms);
  return true;
}

// /Date(milliseconds[±offset])/ after the opening parenthesis; 0 when the text
// does not close exactly.
TDateTime ReadMillisecondsForm(const char* p, const char* end, bool convertToLocal) {
  int64_t count = 0;
  for (; p < end && IsDigit(*p); ++p) {
    // Saturates instead of overflowing: such counts are far beyond any date.
    if (count < (INT64_MAX - 9) / 10) count = count * 10 + (*p - '0');
  }
  if (p < end && (*p == '+' || *p == '-')) {
    // The offset's digits are skipped without changing the result, since the count is already in
    // UTC.
    ++p;
    while (p < end && IsDigit(*p)) ++p;
  }
  // The length test comes first, so both characters exist when they are read.
  if (end - p != 2 || p[0] != ')' || p[1] != '/') return 0;
  const TDateTime utc = static_cast<double>(count) / MSecsPerDay + UnixDateDelta;
  return convertToLocal ? UtcDateTimeToLocalDateTime(utc) : utc;
}

}  // namespace

const char* ParseDateTimePart(const char* P, const char* End, int& Value, int MaxLen) {
  // Reset first, so a part without digits reads as 0; a caller notices it only through the next
  // separator or the encoding.
  Value = 0;
  for (int n = 0; n < MaxLen && P < End && IsDigit(*P); ++n, ++P) Value = Value * 10 + (*P - '0');
  return P;
}

TDateTime UtcDateTimeToLocalDateTime(TDateTime UtcDateTime) {
  return HasCalendarFields(UtcDateTime) ? UTCToLocal(UtcDateTime) : UtcDateTime;
}

TDateTime LocalDateTimeToUtcDateTime(TDateTime DateTime) {
  TDateTime utc;
  return TryLocalToUtc(DateTime, utc) ? utc : DateTime;
}

TDateTime JSONToDateTime(std::string_view Value, bool ConvertToLocalTime) {
  if (Value.empty()) return 0;
  const char* p = Value.data();
  const char* const end = p + Value.size();

  constexpr std::string_view kDatePrefix = "/Date(";
  if (Value.substr(0, kDatePrefix.size()) == kDatePrefix)
    return ReadMillisecondsForm(p + kDatePrefix.size(), end, ConvertToLocalTime);

  if (*p == '-') ++p;
  int year, month, day;
  p = ParseDateTimePart(p, end, year, 4);
  if (p >= end || *p != '-') return 0;
  p = ParseDateTimePart(p + 1, end, month, 2);
  if (p >= end || *p != '-') return 0;
  p = ParseDateTimePart(p + 1, end, day, 2);
  const TDateTime date = EncodeDate(year, month, day);
  // Returned before any zone step, because shifting midnight could move the value to another day.
  if (p >= end || *p != 'T') return date;

  int hour, minute, second = 0, fraction = 0;
  p = ParseDateTimePart(p + 1, end, hour, 2);
  if (p >= end || *p != ':') return date;
  p = ParseDateTimePart(p + 1, end, minute, 2);
  if (p < end && *p == ':') {
    p = ParseDateTimePart(p + 1, end, second, 2);
    if (p < end && *p == '.') {
      const char* digits = p + 1;
      p = ParseDateTimePart(digits, end, fraction, 3);
      // Scales short fractions to milliseconds: ".5" reads as 5 and becomes 500, ".25" becomes
      // 250.
      for (auto n = p - digits; n < 3; ++n) fraction *= 10;
    }
  }
  // Before 1899-12-30 a value subtracts its time of day.
  const TDateTime time = EncodeTime(hour, minute, second, fraction);
  // For 1899-12-29 at 06:00 the date is -1 and the time 0.25, giving -1.25.
  TDateTime result = date >= 0 ? date + time : date - time;

  if (p < end && *p != 'Z') {
    const char sign = *p;
    if (sign != '+' && sign != '-') return 0;
    int offsetHours, offsetMinutes;
    p = ParseDateTimePart(p + 1, end, offsetHours, 2);
    // The colon is optional: +0200 and +02:00 mean the same.
    if (p < end && *p == ':') ++p;
    ParseDateTimePart(p, end, offsetMinutes, 2);
    (void)EncodeTime(offsetHours, offsetMinutes, 0, 0);  // raises for an offset of a day or more
    const int64_t minutes = int64_t{offsetHours} * 60 + offsetMinutes;
    // The offset says how far the written time is ahead of UTC, so it is taken off: 12:00+02:00
    // becomes 10:00. Text with Z or no suffix skips this and counts as UTC.
    result = IncMinute(result, sign == '+' ? -minutes : minutes);
  }
  return ConvertToLocalTime ? UtcDateTimeToLocalDateTime(result) : result;
}

std::string UtcDateTimeToJSON(TDateTime UtcDateTime) {
  std::string out = FieldsText(UtcDateTime);
  out += 'Z';
  return out;
}

std::string DateTimeToISO8601(TDateTime Value) {
  std::string out = FieldsText(Value);
  TDateTime utc;
  // Without a UTC counterpart no offset can be computed, so the text ends after the milliseconds.
  if (!TryLocalToUtc(Value, utc)) return out;
  // Local 12:00 against UTC 10:00 differs by 7200000 ms, which gives 120 minutes and "+02:00".
  const int64_t offsetMinutes = (DateTimeToMilliseconds(Value) - DateTimeToMilliseconds(utc)) / 60000;
  if (offsetMinutes == 0) {
    out += 'Z';
    return out;
  }
  // The sign is removed before splitting, so that -330 gives 5 and 30 and prints as -05:30.
  const auto magnitude = static_cast<unsigned>(offsetMinutes < 0 ? -offsetMinutes : offsetMinutes);
  out += offsetMinutes < 0 ? '-' : '+';
  AppendDigits(out, magnitude / 60, 2);
  out += ':';
  AppendDigits(out, magnitude % 60, 2);
  return out;
}

std::string DateTimeToJSON(TDateTime Value, bool UseUtcTime) {
  if (!UseUtcTime) return DateTimeToISO8601(Value);
  return UtcDateTimeToJSON(LocalDateTimeToUtcDateTime(Value));
}

}  // namespace quil
