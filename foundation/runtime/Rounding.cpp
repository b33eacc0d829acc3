#include "foundation/runtime/Rounding.h"

#include <algorithm>
#include <array>
#include <bit>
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
// digits and `decimals` places after the point, dropping trailing zeros.
void RoundDigits(char* d, int& size, int& exponent, int precision, int decimals) {
  const long long n = std::min<long long>(precision, static_cast<long long>(exponent) + decimals);
  if (n < 0) {
    size = 0;
  } else if (n < size) {
    const bool up = d[n] >= '5';
    size = static_cast<int>(n);
    if (up) {
      while (size > 0 && d[size - 1] == '9') --size;
      if (size == 0) {
        d[0] = '1';
        size = 1;
        ++exponent;
      } else {
        ++d[size - 1];
      }
    }
  }
  while (size > 0 && d[size - 1] == '0') --size;
  if (size == 0) exponent = 0;
}

// Digits of the integer `value` rounded to FloatExpansionDigits, ties to
// even, as the 18-digit expansion of a float holding it.
int IntegerDigits(uint64_t value, char* out, int& exponent) {
  char buf[24];
  const int length = static_cast<int>(std::to_chars(buf, buf + sizeof buf, value).ptr - buf);
  exponent = length;
  if (length <= FloatExpansionDigits) {
    std::copy(buf, buf + length, out);
    return length;
  }
  const uint64_t unit = length == FloatExpansionDigits + 1 ? 10 : 100;
  uint64_t kept = value / unit;
  const uint64_t rest = value % unit;
  if (rest > unit / 2 || (rest == unit / 2 && (kept & 1) != 0)) ++kept;
  const int size = static_cast<int>(std::to_chars(out, out + FloatExpansionDigits + 1, kept).ptr - out);
  if (size <= FloatExpansionDigits) return size;
  ++exponent;  // rounded up to 10^18
  return 1;
}

// Appends the digits of `fraction` / 2^shift up to
// FloatExpansionDigits in all, the leading zeros of a number below one
// lowering the exponent instead, then rounds ties to even on what is left.
template <class U>
int FractionDigits(U fraction, int shift, char* out, int size, int& exponent) {
  const U mask = (U{1} << shift) - 1;
  while (size < FloatExpansionDigits) {
    if (fraction == 0) return size;
    fraction *= 10;
    const auto digit = static_cast<char>(fraction >> shift);
    fraction &= mask;
    if (size == 0 && digit == 0) {
      --exponent;
      continue;
    }
    out[size++] = static_cast<char>('0' + digit);
  }
  const U half = U{1} << (shift - 1);
  if (fraction > half || (fraction == half && ((out[size - 1] - '0') & 1) != 0)) {
    while (size > 0 && out[size - 1] == '9') --size;
    if (size == 0) {
      out[size++] = '1';
      ++exponent;
    } else {
      ++out[size - 1];
    }
  }
  return size;
}

// The 18 significant digits of a positive double's exact value, rounded ties
// to even as the standard conversion rounds them, worked out in integers:
// the value is a 53-bit integer over a power of two, so each digit of the
// fraction is one multiplication by ten. 0 when the value is too large or too
// small for 128 bits to hold its fraction.
int ExpandExactly(double magnitude, char* out, int& exponent) {
  const auto bits = std::bit_cast<uint64_t>(magnitude);
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0) return 0;  // below the normal range
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int power = biased - 1075;
  if (power >= 0) return power <= 11 ? IntegerDigits(mantissa << power, out, exponent) : 0;
  const int shift = -power;
  if (shift > 124) return 0;
  int size = 0;
  exponent = 0;
  if (shift < 53) {
    if (const uint64_t whole = mantissa >> shift; whole != 0)
      exponent = size = static_cast<int>(std::to_chars(out, out + FloatExpansionDigits, whole).ptr - out);
  }
  if (shift <= 60) return FractionDigits<uint64_t>(mantissa & ((uint64_t{1} << shift) - 1), shift, out, size, exponent);
  return FractionDigits<unsigned __int128>(mantissa, shift, out, size, exponent);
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
  char digits[FloatExpansionDigits + 2];
  int size = 0;
  int exponent = 0;
  // A long double that holds a double has the double's exact value, so the
  // double's digits are its digits.
  const long double magnitude = std::fabs(value);
  const auto narrow = static_cast<double>(magnitude);
  const bool isDouble = static_cast<long double>(narrow) == magnitude;
  if (isDouble) size = ExpandExactly(narrow, digits, exponent);
  if (size == 0) {
    // d.ddddddddddddddddde+XX: 18 significant digits, exactly rounded.
    char buf[64];
    const auto end =
        isDouble
            ? std::to_chars(buf, buf + sizeof buf, narrow, std::chars_format::scientific, FloatExpansionDigits - 1).ptr
            : std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, FloatExpansionDigits - 1)
                  .ptr;
    const char* e = std::find(buf, end, 'e');
    digits[size++] = buf[0];
    for (const char* p = buf + 2; p < e; ++p) digits[size++] = *p;
    const char* exp = e + 1;
    if (*exp == '+') ++exp;
    std::from_chars(exp, end, exponent);
    ++exponent;
  }
  RoundDigits(digits, size, exponent, precision, decimals);
  rec.Exponent = exponent;
  rec.Digits.assign(digits, static_cast<size_t>(size));
  return rec;
}

TFloatRec CurrToDecimal(Currency value, int precision, int decimals) {
  TFloatRec rec;
  const int64_t raw = value.Raw();
  rec.Negative = raw < 0;
  if (raw == 0) return rec;
  const uint64_t magnitude = rec.Negative ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  char digits[24];
  int size = static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  int exponent = size - 4;
  RoundDigits(digits, size, exponent, precision, decimals);
  rec.Exponent = exponent;
  rec.Digits.assign(digits, static_cast<size_t>(size));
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
