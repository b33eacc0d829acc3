#pragma once
// Date-times as JSON text: the ISO 8601 extended form
// (YYYY-MM-DDThh:mm:ss.fff followed by Z or +hh:mm / -hh:mm) and the
// /Date(milliseconds)/ form, read and written, and the conversions between
// local wall-clock time and UTC under the system's time-zone rules of the
// value's own date.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/runtime/Types.h"

namespace quil {

// The ISO or /Date()/ text as a date-time: UTC, or local time with
// ConvertToLocalTime (a date without a time is never converted). Text that
// follows neither form gives 0; impossible fields raise EConvertError.
TDateTime JSONToDateTime(std::string_view Value, bool ConvertToLocalTime = true);
// A local date-time as text: the UTC form ending in "Z" with UseUtcTime,
// otherwise the local form ending in the local offset.
std::string DateTimeToJSON(TDateTime Value, bool UseUtcTime);
// A UTC date-time as text ending in "Z", without conversion.
std::string UtcDateTimeToJSON(TDateTime UtcDateTime);
// The local fields followed by the local offset ("Z" when it is zero).
std::string DateTimeToISO8601(TDateTime Value);

// Zone conversions by the rules valid at the value's date; a value the
// system cannot convert comes back unchanged.
TDateTime UtcDateTimeToLocalDateTime(TDateTime UtcDateTime);
TDateTime LocalDateTimeToUtcDateTime(TDateTime DateTime);

// Reads at most MaxLen decimal digits from P (before End) into Value (0 when
// there are none) and returns the position after them.
const char* ParseDateTimePart(const char* P, const char* End, int& Value, int MaxLen);

}  // namespace quil
