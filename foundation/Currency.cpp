/*
 * Keeps money as a 64-bit count of 1/Scale units: products and quotients are formed in 128 bits,
 * brought back to that scale and rounded half to even, and results beyond 64 bits throw.
 */
#include "foundation/Currency.h"

#include <cmath>

#include "foundation/Exceptions.h"

namespace quil {

namespace {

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
  // The remainder has lost its sign, so num gives the direction of the step: 5/2 stays 2, 7/2
  // becomes 4 and -7/2 becomes -4.
  if (twice > den || (twice == den && (q % 2 != 0))) q += (num < 0) ? -1 : 1;
  if (q > INT64_MAX || q < INT64_MIN) throw EOverflow("Floating point overflow");
  return static_cast<int64_t>(q);
}

}  // namespace

Currency Currency::FromLongDouble(long double value) {
  if (!std::isfinite(value)) throw EInvalidOperation("Invalid floating point operation");
  const long double scaled = value * Scale;
  if (scaled >= 9.2233720368547758e18L || scaled <= -9.2233720368547758e18L)
    throw EOverflow("Floating point overflow");
  return FromRaw(static_cast<int64_t>(std::nearbyintl(scaled)));  // default mode: half to even
}

Currency Currency::FromDouble(double value) { return FromLongDouble(static_cast<long double>(value)); }

Currency Currency::operator*(Currency o) const {
  // The raw product carries Scale twice; the division takes one out.
  return FromRaw(DivRoundHalfEven(static_cast<__int128>(FRaw) * o.FRaw, Scale));
}

Currency Currency::operator/(Currency o) const {
  if (o.FRaw == 0) throw EZeroDivide("Floating point division by zero");
  return FromRaw(DivRoundHalfEven(static_cast<__int128>(FRaw) * Scale, o.FRaw));
}

}  // namespace quil
