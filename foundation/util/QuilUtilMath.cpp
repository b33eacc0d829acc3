#include "foundation/util/QuilUtilMath.h"

#include <cmath>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Rounding.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

// Nine decimal places: the resolution below which two amounts are the same.
constexpr int NoiseDigit = -9;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

}  // namespace

long double SimpleRoundToEX(long double AValue, int ADigit) { return RoundHalfAwayFromZero(AValue, ADigit); }

int64_t TruncFix(long double X) {
  const long double r = std::trunc(SimpleRoundToEX(X, NoiseDigit));
  if (!(r >= -0x1p63L && r < 0x1p63L)) throw EInvalidOperation("Invalid floating point operation");
  return static_cast<int64_t>(r);
}

int ComparaValor(double ValorUm, double ValorDois, double Tolerancia) {
  // Both sides are counted in whole units of the ninth decimal, so a
  // tolerance such as 0.03, stored a hair below 0.03, still admits a
  // difference of exactly 0.03.
  const auto units = [](long double v) { return SimpleRoundToEX(v * 1e9L, 0); };
  if (units(std::fabs(static_cast<long double>(ValorUm) - ValorDois)) <= units(Tolerancia)) return 0;
  return ValorUm < ValorDois ? -1 : 1;
}

TByteString HexToAscii(std::string_view HexStr) {
  const std::u32string text = Utf8ToU32(Trim(HexStr));
  TByteString out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    out += static_cast<char>(StrToInt("$" + U32ToUtf8(text.substr(i, 2))));
  }
  return out;
}

bool TryHexToAscii(std::string_view HexStr, TByteString& Value) {
  try {
    Value = HexToAscii(HexStr);
    return true;
  } catch (const EConvertError&) {
    Value.clear();
    return false;
  }
}

TByteString HexToAsciiDef(std::string_view HexStr, std::string_view Default) {
  TByteString value;
  return TryHexToAscii(HexStr, value) ? value : TByteString(Default);
}

std::string AsciiToHex(std::string_view ABinaryString) {
  std::string out;
  out.reserve(ABinaryString.size() * 2);
  for (const unsigned char b : ABinaryString) out += IntToHex(static_cast<int>(b), 2);
  return out;
}

TByteString StringToBinaryString(std::string_view AString) {
  TByteString s = Utf8ToCp1252(AString);
  size_t p = s.find("\\x");
  while (p != std::string::npos) {
    const std::string hex = s.substr(p + 2, 2);
    size_t from = p + 4;
    if (hex.size() == 2 && IsHexDigit(hex[0]) && IsHexDigit(hex[1])) {
      ReplaceAll(s, "\\x" + hex, std::string(1, static_cast<char>(StrToInt("$" + hex))));
      from = p + 1;
    }
    p = s.find("\\x", from);
  }
  return s;
}

}  // namespace quil
