#pragma once
// Money and quantities with four decimals: an exact count of 1/10000.
#include <compare>
#include <cstdint>

namespace quil {

class Currency {
public:
  static constexpr int64_t Scale = 10000;

  constexpr Currency() = default;
  // Whole units (5 means 5.0000).
  constexpr Currency(int units) : FRaw(static_cast<int64_t>(units) * Scale) {}
  static constexpr Currency FromRaw(int64_t raw) {
    Currency c;
    c.FRaw = raw;
    return c;
  }
  // Whole units of any integer; EOverflow ("Floating point overflow") beyond
  // the range, about 922 trillion either way.
  static Currency FromInt64(int64_t units);
  // Rounds half to even at the fourth decimal, as the runtime's conversion
  // does; EOverflow beyond the range.
  static Currency FromDouble(double value);
  static Currency FromLongDouble(long double value);

  constexpr int64_t Raw() const { return FRaw; }
  // The double nearest the exact amount.
  double ToDouble() const;
  long double ToLongDouble() const { return static_cast<long double>(FRaw) / Scale; }
  explicit operator double() const { return ToDouble(); }

  constexpr Currency operator-() const { return FromRaw(-FRaw); }
  constexpr Currency operator+(Currency o) const { return FromRaw(FRaw + o.FRaw); }
  constexpr Currency operator-(Currency o) const { return FromRaw(FRaw - o.FRaw); }
  Currency& operator+=(Currency o) {
    FRaw += o.FRaw;
    return *this;
  }
  Currency& operator-=(Currency o) {
    FRaw -= o.FRaw;
    return *this;
  }
  // Products and quotients are rounded half to even at the fourth decimal.
  Currency operator*(Currency o) const;
  Currency operator/(Currency o) const;
  Currency& operator*=(Currency o) { return *this = *this * o; }
  Currency& operator/=(Currency o) { return *this = *this / o; }

  constexpr auto operator<=>(const Currency&) const = default;
  constexpr bool operator==(const Currency&) const = default;

private:
  int64_t FRaw = 0;
};

}  // namespace quil
