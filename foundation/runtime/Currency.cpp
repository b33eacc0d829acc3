#include "foundation/runtime/Currency.h"

#include <charconv>
#include <cmath>
#include <string>

#include "foundation/runtime/Exceptions.h"

namespace quil {

namespace {

[[noreturn]] void Overflow() { throw EOverflow("Floating point overflow"); }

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
  if (q > INT64_MAX || q < INT64_MIN) Overflow();
  return static_cast<int64_t>(q);
}

}  // namespace

Currency Currency::FromLongDouble(long double value) {
  if (!std::isfinite(value)) throw EInvalidOperation("Invalid floating point operation");
  if (value == 0) return Currency();
  // value = mantissa x 2^shift exactly; scaling it by 10000 in integers keeps
  // ties exact (a long double product would round before the tie is seen).
  int exponent = 0;
  const long double fraction = std::frexp(value, &exponent);
  const __int128 scaled = static_cast<__int128>(std::ldexp(fraction, 64)) * Scale;
  const int shift = exponent - 64;
  if (shift >= 0) {
    if (shift > 48) Overflow();
    return FromRaw(DivRoundHalfEven(scaled * (static_cast<__int128>(1) << shift), 1));
  }
  if (shift < -120) return Currency();  // far below 1/20000
  return FromRaw(DivRoundHalfEven(scaled, static_cast<__int128>(1) << -shift));
}

Currency Currency::FromInt64(int64_t units) {
  int64_t raw;
  if (__builtin_mul_overflow(units, Scale, &raw)) Overflow();
  return FromRaw(raw);
}

Currency Currency::FromDouble(double value) { return FromLongDouble(static_cast<long double>(value)); }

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
