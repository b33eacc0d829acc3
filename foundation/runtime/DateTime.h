#pragma once
// Date-time arithmetic, formatting and parsing on TDateTime.
//
// A TDateTime counts days since 1899-12-30; its fraction is the time of day.
// Before that day the integer part still names the day and the fraction's
// absolute value is the time: -1.25 is 1899-12-29 06:00. Every decode rounds
// to the nearest millisecond first, so 0.99999999999 is already the next day.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/Types.h"

namespace quil {

inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerHour = 60;
inline constexpr int SecsPerMin = 60;
inline constexpr int MSecsPerSec = 1000;
inline constexpr int SecsPerDay = 86400;
inline constexpr int MSecsPerDay = 86400000;
// Days from 0001-01-01 (day 1 of a time stamp) to 1899-12-30.
inline constexpr int DateDelta = 693594;
// 1970-01-01 as a TDateTime.
inline constexpr TDateTime UnixDateDelta = 25569.0;
inline constexpr double OneMillisecond = 1.0 / MSecsPerDay;
// A field of RecodeDateTime given this value keeps its current value.
inline constexpr uint16_t RecodeLeaveFieldAsIs = 65535;

// A date-time as whole days since 0001-01-01 (that day being 1) and
// milliseconds since midnight.
struct TTimeStamp {
  int Time = 0;
  int Date = 0;
};

TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// Milliseconds on a straight line through every date: later instants always
// give larger numbers, also before 1899-12-30.
int64_t DateTimeToMilliseconds(TDateTime value);
TDateTime MillisecondsToDateTime(int64_t milliseconds);

// --- Encoding and decoding -------------------------------------------------

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
int DaysInMonth(TDateTime value);

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& result);
// Raise EConvertError on an impossible date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);

// Values outside 0001-01-01 .. 9999-12-31 (or not finite) decode as zeros.
void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day);
void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec);
void DecodeDateTime(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& hour, uint16_t& min,
                    uint16_t& sec, uint16_t& msec);

int DayOfWeek(TDateTime value);     // 1 = Sunday .. 7 = Saturday
int DayOfTheWeek(TDateTime value);  // 1 = Monday .. 7 = Sunday
int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int DayOf(TDateTime value);
int HourOf(TDateTime value);
int MinuteOf(TDateTime value);
int SecondOf(TDateTime value);
int MilliSecondOf(TDateTime value);

TDateTime DateOf(TDateTime value);  // midnight of the value's day
TDateTime TimeOf(TDateTime value);  // the time of day, 0 <= t < 1
TDateTime StartOfTheDay(TDateTime value);
TDateTime EndOfTheDay(TDateTime value);  // 23:59:59.999
TDateTime StartOfTheMonth(TDateTime value);
TDateTime EndOfTheMonth(TDateTime value);  // last day, 23:59:59.999

// Fields given RecodeLeaveFieldAsIs keep their value; an impossible result
// raises EConvertError.
bool TryRecodeDateTime(TDateTime value, uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t min,
                       uint16_t sec, uint16_t msec, TDateTime& result);
TDateTime RecodeDateTime(TDateTime value, uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t min,
                         uint16_t sec, uint16_t msec);
TDateTime RecodeDate(TDateTime value, uint16_t year, uint16_t month, uint16_t day);
TDateTime RecodeTime(TDateTime value, uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec);

// --- Arithmetic --------------------------------------------------------------

// Keeps the day where the target month has it, else takes the month's last
// day; the time of day is kept.
TDateTime IncMonth(TDateTime value, int numberOfMonths = 1);
TDateTime IncYear(TDateTime value, int numberOfYears = 1);
TDateTime IncDay(TDateTime value, int numberOfDays = 1);
TDateTime IncHour(TDateTime value, int64_t numberOfHours = 1);
TDateTime IncMinute(TDateTime value, int64_t numberOfMinutes = 1);
TDateTime IncSecond(TDateTime value, int64_t numberOfSeconds = 1);
TDateTime IncMilliSecond(TDateTime value, int64_t numberOfMilliSeconds = 1);

// Whole units between the two instants, never negative.
int64_t DaysBetween(TDateTime now, TDateTime then);
int64_t SecondsBetween(TDateTime now, TDateTime then);
int64_t MilliSecondsBetween(TDateTime now, TDateTime then);

// -1, 0 or 1; instants less than a millisecond apart are equal.
int CompareDateTime(TDateTime a, TDateTime b);
bool SameDate(TDateTime a, TDateTime b);

// Seconds since 1970-01-01 00:00, truncated toward zero; both sides UTC.
int64_t DateTimeToUnix(TDateTime value);
TDateTime UnixToDateTime(int64_t seconds);

// --- Text ----------------------------------------------------------------------

// Tokens (any case): c, d, dd, ddd, dddd, ddddd (short date), dddddd (long date),
// m, mm, mmm, mmmm (minutes right after an hour token), yy, yyyy, h, hh, n, nn,
// s, ss, z, zzz, t (short time), tt (long time), am/pm, a/p, ampm, aaa, aaaa,
// '/' and ':' (the separators of the settings), '...' and "..." literals. Any
// other character is copied. An empty format is "c".
std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& settings);
std::string FormatDateTime(std::string_view format, TDateTime value);

// A day ("d", "dd"), month ("m" to "mmmm", not minutes) or year ("yy",
// "yyyy") in a text FormatDateTime wrote: which ('d', 'm' or 'y'), how many
// letters its token has, and the bytes it takes.
struct TDateTimeField {
  char Kind;
  int Letters;
  size_t Begin, End;
  bool operator==(const TDateTimeField&) const = default;
};

// FormatDateTime's text, with where its days, months and years are, in the
// order of the text.
std::string FormatDateTime(std::string_view format, TDateTime value, std::vector<TDateTimeField>& fields);

std::string DateToStr(TDateTime value, const TFormatSettings& settings);
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value, const TFormatSettings& settings);
std::string TimeToStr(TDateTime value);
// The short date, then a blank and the long time unless the time is midnight.
std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings);
std::string DateTimeToStr(TDateTime value);

// Dates are read as two or three numbers in the order of the short date format,
// separated by the date separator; two numbers take the current year, and a
// year of one or two digits falls in the window of TwoDigitYearCenturyWindow
// years before the current one. Times are h[:n[:s[<decimal separator>z]]]
// with the settings' AM/PM strings (or AM/PM) before or after.
bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& settings);
bool TryStrToDate(std::string_view text, TDateTime& result);
bool TryStrToTime(std::string_view text, TDateTime& result, const TFormatSettings& settings);
bool TryStrToTime(std::string_view text, TDateTime& result);
bool TryStrToDateTime(std::string_view text, TDateTime& result, const TFormatSettings& settings);
bool TryStrToDateTime(std::string_view text, TDateTime& result);

// Raise EConvertError naming the text.
TDateTime StrToDate(std::string_view text, const TFormatSettings& settings);
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text, const TFormatSettings& settings);
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings);
TDateTime StrToDateTime(std::string_view text);

TDateTime StrToDateDef(std::string_view text, TDateTime defaultValue, const TFormatSettings& settings);
TDateTime StrToDateDef(std::string_view text, TDateTime defaultValue);
TDateTime StrToTimeDef(std::string_view text, TDateTime defaultValue, const TFormatSettings& settings);
TDateTime StrToTimeDef(std::string_view text, TDateTime defaultValue);
TDateTime StrToDateTimeDef(std::string_view text, TDateTime defaultValue, const TFormatSettings& settings);
TDateTime StrToDateTimeDef(std::string_view text, TDateTime defaultValue);

}  // namespace quil
