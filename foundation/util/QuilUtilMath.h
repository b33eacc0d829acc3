#pragma once
// Rounding, tolerant comparison and hexadecimal helpers of the document library.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/runtime/Types.h"

namespace quil {

// Half away from zero at the power of ten ADigit (-2: hundredths).
long double SimpleRoundToEX(long double AValue, int ADigit = -2);
// Rounded at nine decimal places, then truncated toward zero, so noise just
// below a whole number is not lost: 2.9999999999 -> 3, 2.9999999994 -> 2.
int64_t TruncFix(long double X);
// 0 when |ValorUm - ValorDois|, rounded at nine decimal places, is at most
// Tolerancia; else -1 when ValorUm < ValorDois, 1 otherwise.
int ComparaValor(double ValorUm, double ValorDois, double Tolerancia);

// Pairs of hexadecimal digits (blanks around ignored, an odd last digit
// dropped) to bytes; a bad pair raises EConvertError.
TByteString HexToAscii(std::string_view HexStr);
bool TryHexToAscii(std::string_view HexStr, TByteString& Value);
TByteString HexToAsciiDef(std::string_view HexStr, std::string_view Default);
// Every byte as two upper-case hexadecimal digits.
std::string AsciiToHex(std::string_view ABinaryString);
// The text in the ANSI code page with every backslash-x-two-hex-digits escape
// replaced by its byte.
TByteString StringToBinaryString(std::string_view AString);

}  // namespace quil
