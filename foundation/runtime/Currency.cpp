#include "foundation/runtime/Currency.h"

#include <charconv>
#include <cmath>
#include <string>

#include "foundation/runtime/Exceptions.h"

namespace quil {

namespace {

[[noreturn]] void FloatOverflow() { throw EOverflow("Floating point overflow"); }

// Divides with rounding half to even.
int64_t DivRoundHalfEven(__int128 num, __int128 den) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  __int128 q = num / den;
  __int128 r = num % den;
  if (r < 0) r = -r;
  const __int128 twice = 2 * r;
  if (twice > den || (twice == den && (q % 2 != 0))) q += (num < 0) ? -1 : 1;
  if (q > INT64_MAX || q < INT64_MIN) FloatOverflow();
  return static_cast<int64_t>(q);
}

// num / 2^k with rounding half to even, k in 1..126: a binary fraction is
// scaled down by a power of two, which a shift does exactly.
int64_t ShiftRoundHalfEven(__int128 num, int k) {
  using U = unsigned __int128;
  const bool negative = num < 0;
  const U a = negative ? -static_cast<U>(num) : static_cast<U>(num);
  U q = a >> k;
  const U r = a & ((static_cast<U>(1) << k) - 1);
  const U half = static_cast<U>(1) << (k - 1);
  if (r > half || (r == half && (q & 1) != 0)) ++q;
  if (q > static_cast<U>(INT64_MAX) + (negative ? 1 : 0)) FloatOverflow();
  return negative ? static_cast<int64_t>(-static_cast<__int128>(q)) : static_cast<int64_t>(q);
}

// scaled x 2^shift, rounded to a whole number of ten-thousandths.
int64_t ScaleByPowerOfTwo(__int128 scaled, int shift) {
  if (shift >= 0) {
    if (shift > 48) FloatOverflow();
    return DivRoundHalfEven(scaled * (static_cast<__int128>(1) << shift), 1);
  }
  if (shift < -120) return 0;  // far below 1/20000
  return ShiftRoundHalfEven(scaled, -shift);
}

// value = mantissa x 2^shift exactly, the mantissa a whole number of Bits
// bits; scaling it by 10000 in integers keeps ties exact (a floating product
// would round before the tie is seen). A mantissa narrower than 64 bits converts
// through a plain integer, without extended arithmetic.
template <int Bits, typename Float>
Currency FromBinary(Float value) {
  if (!std::isfinite(value)) throw EInvalidOperation("Invalid floating point operation");
  if (value == 0) return Currency();
  int exponent = 0;
  const Float mantissa = std::ldexp(std::frexp(value, &exponent), Bits);
  __int128 whole;
  if constexpr (Bits < 64)
    whole = static_cast<int64_t>(mantissa);
  else
    whole = static_cast<__int128>(mantissa);
  return Currency::FromRaw(ScaleByPowerOfTwo(whole * Currency::Scale, exponent - Bits));
}

}  // namespace

Currency Currency::FromLongDouble(long double value) { return FromBinary<64>(value); }

Currency Currency::FromDouble(double value) { return FromBinary<53>(value); }

Currency Currency::FromInt64(int64_t units) {
  int64_t raw;
  if (__builtin_mul_overflow(units, Scale, &raw)) FloatOverflow();
  return FromRaw(raw);
}

double Currency::ToDouble() const {
  // Below 2^53 both operands are exact and one division rounds once.
  if (FRaw >= -(int64_t{1} << 53) && FRaw <= (int64_t{1} << 53)) return static_cast<double>(FRaw) / Scale;
  const std::string text = std::to_string(FRaw) + "e-4";
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

Currency Currency::operator*(Currency o) const {
  return FromRaw(DivRoundHalfEven(static_cast<__int128>(FRaw) * o.FRaw, Scale));
}

Currency Currency::operator/(Currency o) const {
  if (o.FRaw == 0) throw EZeroDivide("Floating point division by zero");
  return FromRaw(DivRoundHalfEven(static_cast<__int128>(FRaw) * Scale, o.FRaw));
}

}  // namespace quil
