#pragma once
// Rounding rules, each function named for its rule. A "digit" is a power of
// ten as the runtime counts it: -2 rounds to hundredths, 0 to units, 3 to
// thousands.
#include <cmath>
#include <string>

#include "foundation/runtime/Currency.h"

namespace quil {

// Halves go away from zero: 2.5 -> 3, -2.5 -> -3. The scaling by the power of
// ten is exact, so a value that is exactly a half at that place rounds up.
long double RoundHalfAwayFromZero(long double value, int digit);
double RoundHalfAwayFromZero(double value, int digit);

// Halves go to the even neighbour: 2.5 -> 2, 3.5 -> 4 (banker's rounding).
long double RoundHalfToEven(long double value, int digit);
double RoundHalfToEven(double value, int digit);

// The runtime's SimpleRoundTo (half away from zero) and RoundTo (half to even).
double SimpleRoundTo(double value, int digit = -2);
double RoundTo(double value, int digit);
// The runtime's Round into an int: the nearest integer, halves to even.
inline int RoundToInt(long double value) { return static_cast<int>(std::lrint(value)); }

// A number as decimal digits: value = 0.Digits x 10^Exponent. Digits holds no
// trailing zeros and is empty for zero.
struct TFloatRec {
  enum class TKind : unsigned char { Finite, NaN, Infinite };
  TKind Kind = TKind::Finite;
  bool Negative = false;
  int Exponent = 0;
  std::string Digits;

  bool IsZero() const { return Kind == TKind::Finite && Digits.empty(); }
};

// Significant digits of the expansion every float formatting starts from.
inline constexpr int FloatExpansionDigits = 18;
// Digits of the largest Currency (922337203685477.5807).
inline constexpr int CurrencyExpansionDigits = 19;

// The value expanded to 18 significant digits (exactly rounded), then rounded
// half away from zero on that expansion to at most `precision` significant
// digits and `decimals` digits after the point. So 2.675, whose binary value
// lies a hair below the half, still rounds to 2.68 at two decimals.
TFloatRec FloatToDecimal(long double value, int precision, int decimals);
// The exact digits of a Currency, rounded the same way.
TFloatRec CurrToDecimal(Currency value, int precision, int decimals);

// The number FloatToDecimal shows at a power-of-ten digit (-2: hundredths).
long double RoundDecimalExpansion(long double value, int digit);

}  // namespace quil
