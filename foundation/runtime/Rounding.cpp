#include "foundation/runtime/Rounding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace quil {

namespace {

enum class Tie { AwayFromZero, ToEven };

// Powers of ten up to 10^27 are exact in long double (5^27 < 2^64).
constexpr int ExactPowers = 28;
constexpr std::array<long double, ExactPowers> MakePowers() {
  std::array<long double, ExactPowers> p{};
  long double v = 1;
  for (auto& x : p) {
    x = v;
    v *= 10;
  }
  return p;
}
constexpr auto Powers = MakePowers();

long double Pow10L(int k) { return k < ExactPowers ? Powers[k] : std::pow(10.0L, static_cast<long double>(k)); }

// Rounds to an integer; the fraction is taken exactly, so a value a hair
// below a half never becomes a half through the addition of 0.5.
long double RoundToInteger(long double s, Tie tie) {
  long double r = std::trunc(s);
  const long double frac = std::fabs(s - r);
  const bool up = frac > 0.5L || (frac == 0.5L && (tie == Tie::AwayFromZero || std::fmod(r, 2.0L) != 0));
  if (up) r += std::signbit(s) ? -1 : 1;
  return r;
}

template <class T>
T RoundAt(T value, int digit, Tie tie) {
  if (!std::isfinite(value) || value == 0) return value;
  const long double v = value;
  if (digit >= 0) {
    const long double f = Pow10L(digit);
    return static_cast<T>(RoundToInteger(v / f, tie) * f);
  }
  const int k = -digit;
  const long double f = Pow10L(k);
  const long double s = v * f;
  if (!std::isfinite(s) || std::fabs(s) >= 0x1p63L) return value;  // no fraction left at this place
  const long double r = RoundToInteger(s, tie);
  // A quotient of two exact doubles is the double nearest the decimal result;
  // going through long double first could round twice.
  if constexpr (std::is_same_v<T, double>)
    if (k <= 22 && std::fabs(r) <= 0x1p53L) return static_cast<double>(r) / static_cast<double>(f);
  return static_cast<T>(r / f);
}

// Rounds half away from zero on the digits to at most `precision` significant
// digits and `decimals` places after the point.
void RoundDigits(TFloatRec& rec, int precision, int decimals) {
  const long long n = std::min<long long>(precision, static_cast<long long>(rec.Exponent) + decimals);
  std::string& d = rec.Digits;
  if (n < 0) {
    d.clear();
  } else if (n < static_cast<long long>(d.size())) {
    const bool up = d[n] >= '5';
    d.resize(n);
    if (up) {
      while (!d.empty() && d.back() == '9') d.pop_back();
      if (d.empty()) {
        d = "1";
        ++rec.Exponent;
      } else {
        ++d.back();
      }
    }
  }
  while (!d.empty() && d.back() == '0') d.pop_back();
  if (d.empty()) rec.Exponent = 0;
}

}  // namespace

long double RoundHalfAwayFromZero(long double value, int digit) { return RoundAt(value, digit, Tie::AwayFromZero); }
double RoundHalfAwayFromZero(double value, int digit) { return RoundAt(value, digit, Tie::AwayFromZero); }
long double RoundHalfToEven(long double value, int digit) { return RoundAt(value, digit, Tie::ToEven); }
double RoundHalfToEven(double value, int digit) { return RoundAt(value, digit, Tie::ToEven); }

double SimpleRoundTo(double value, int digit) { return RoundHalfAwayFromZero(value, digit); }
double RoundTo(double value, int digit) { return RoundHalfToEven(value, digit); }

TFloatRec FloatToDecimal(long double value, int precision, int decimals) {
  TFloatRec rec;
  if (std::isnan(value)) {
    rec.Kind = TFloatRec::TKind::NaN;
    return rec;
  }
  rec.Negative = value < 0;
  if (std::isinf(value)) {
    rec.Kind = TFloatRec::TKind::Infinite;
    return rec;
  }
  if (value == 0) return rec;
  // d.ddddddddddddddddde+XX: 18 significant digits, exactly rounded.
  char buf[64];
  // Both conversions round the exact value, so a long double that holds a
  // double gives the same digits through the double's conversion, which is
  // many times faster than the long double's.
  const long double magnitude = std::fabs(value);
  const auto narrow = static_cast<double>(magnitude);
  const auto end =
      static_cast<long double>(narrow) == magnitude
          ? std::to_chars(buf, buf + sizeof buf, narrow, std::chars_format::scientific, FloatExpansionDigits - 1).ptr
          : std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, FloatExpansionDigits - 1)
                .ptr;
  char* e = std::find(buf, end, 'e');
  rec.Digits.assign(1, buf[0]);
  rec.Digits.append(buf + 2, e);
  const char* exp = e + 1;
  if (*exp == '+') ++exp;
  int exponent = 0;
  std::from_chars(exp, end, exponent);
  rec.Exponent = exponent + 1;
  RoundDigits(rec, precision, decimals);
  return rec;
}

TFloatRec CurrToDecimal(Currency value, int precision, int decimals) {
  TFloatRec rec;
  const int64_t raw = value.Raw();
  rec.Negative = raw < 0;
  if (raw == 0) return rec;
  const uint64_t magnitude = rec.Negative ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, magnitude).ptr;
  rec.Digits.assign(buf, end);
  rec.Exponent = static_cast<int>(rec.Digits.size()) - 4;
  RoundDigits(rec, precision, decimals);
  return rec;
}

long double RoundDecimalExpansion(long double value, int digit) {
  const TFloatRec rec = FloatToDecimal(value, FloatExpansionDigits, -digit);
  if (rec.Kind != TFloatRec::TKind::Finite) return value;
  if (rec.Digits.empty()) return 0;
  const std::string text = "0." + rec.Digits + "e" + std::to_string(rec.Exponent);
  long double result = 0;
  std::from_chars(text.data(), text.data() + text.size(), result);
  return rec.Negative ? -result : result;
}

}  // namespace quil
