#pragma once
// The runtime's conversions between numbers and text. Separators come from a
// TFormatSettings (the process-wide FormatSettings() by default), never from
// the C library locale. Float output starts from an 18-significant-digit
// expansion of the value rounded half away from zero (see Rounding.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/FormatSettings.h"

namespace quil {

inline constexpr std::string_view SInvalidInteger = "'%s' is not a valid integer value";
inline constexpr std::string_view SInvalidFloat = "'%s' is not a valid floating point value";

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Integers. Text may start with blanks and a sign; '$', 'x' or '0x' introduce
// hexadecimal digits, which may fill all bits (so '$FFFFFFFF' is -1 for int).
// Errors raise EConvertError "'<text>' is not a valid integer value".
std::string IntToStr(int value);
std::string IntToStr(int64_t value);
// Upper-case two's complement digits, at least `digits` of them.
std::string IntToHex(int value, int digits);
std::string IntToHex(int64_t value, int digits);
int StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
int StrToIntDef(std::string_view s, int defaultValue);
int64_t StrToInt64Def(std::string_view s, int64_t defaultValue);
bool TryStrToInt(std::string_view s, int& value);
bool TryStrToInt64(std::string_view s, int64_t& value);

// Floats: blanks around, a sign, digits with the settings' decimal separator
// (no thousands separators), an optional exponent 'E[+|-]digits'. Errors raise
// EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view s, const TFormatSettings& fs = FormatSettings());
double StrToFloatDef(std::string_view s, double defaultValue, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(std::string_view s, long double& value, const TFormatSettings& fs = FormatSettings());

// General form with 15 significant digits: '0,1', '1E15', '1E-5', '-2,5'.
std::string FloatToStr(long double value, const TFormatSettings& fs = FormatSettings());
// ffGeneral: shortest of fixed or exponent form, `digits` = least exponent digits;
// ffExponent: 'd.dddE+dd' with `precision` digits and at least `digits` exponent
// digits; ffFixed/ffNumber/ffCurrency: `digits` decimals, with thousands
// separators for the last two and the currency string placed by the settings.
std::string FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs = FormatSettings());
// The runtime's mask formatting: "positive;negative;zero" sections of '#',
// '0', '.', ',', 'E+'/'E-'/'e+'/'e-', quoted literals and other literal
// characters. An empty mask gives FloatToStr.
std::string FormatFloat(std::string_view mask, long double value, const TFormatSettings& fs = FormatSettings());

// Booleans: 'True' or 'False' in any case (blanks around allowed), or a
// number, true unless zero.
bool TryStrToBool(std::string_view s, bool& value, const TFormatSettings& fs = FormatSettings());

// Currency: the same forms over its exact digits.
std::string CurrToStr(Currency value, const TFormatSettings& fs = FormatSettings());
std::string CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& fs = FormatSettings());
std::string FormatCurr(std::string_view mask, Currency value, const TFormatSettings& fs = FormatSettings());
// Exact decimal conversion, half to even at the fourth decimal.
Currency StrToCurr(std::string_view s, const TFormatSettings& fs = FormatSettings());
bool TryStrToCurr(std::string_view s, Currency& value, const TFormatSettings& fs = FormatSettings());

}  // namespace quil
