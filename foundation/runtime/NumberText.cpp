#include "foundation/runtime/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/Rounding.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses an integer of `bits` bits (32 or 64) as the runtime's Val does.
bool ParseInteger(std::string_view s, int bits, int64_t& value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == s.size()) return false;
  const uint64_t bitMask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  uint64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    const int d = hex ? HexValue(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
    if (d < 0) return false;
    const uint64_t base = hex ? 16 : 10;
    if (magnitude > (bitMask - d) / base) return false;
    magnitude = magnitude * base + d;
  }
  if (hex) {
    // Hexadecimal digits give the bit pattern of the value.
    const uint64_t pattern = negative ? 0 - magnitude : magnitude;
    value = bits == 32 ? static_cast<int32_t>(static_cast<uint32_t>(pattern)) : static_cast<int64_t>(pattern);
    return true;
  }
  const uint64_t limit = (uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
  if (magnitude > limit) return false;
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

[[noreturn]] void RaiseInvalid(std::string_view message, std::string_view text) {
  throw EConvertError(Format(message, {text}));
}

// A decimal number taken apart: value = Digits x 10^Exponent, Digits without
// leading zeros (empty for zero).
struct TDecimalText {
  bool Negative = false;
  std::string Digits;
  long long Exponent = 0;
};

bool ParseDecimalText(std::string_view s, char decimalSeparator, TDecimalText& out) {
  size_t i = 0;
  size_t end = s.size();
  while (i < end && s[i] == ' ') ++i;
  while (end > i && s[end - 1] == ' ') --end;
  out = TDecimalText{};
  if (i < end && (s[i] == '-' || s[i] == '+')) out.Negative = s[i++] == '-';
  int mantissaDigits = 0;
  long long fractionDigits = 0;
  for (; i < end && IsDigit(s[i]); ++i, ++mantissaDigits) out.Digits += s[i];
  if (i < end && s[i] == decimalSeparator) {
    for (++i; i < end && IsDigit(s[i]); ++i, ++mantissaDigits, ++fractionDigits) out.Digits += s[i];
  }
  if (mantissaDigits == 0) return false;
  long long exponent = 0;
  if (i < end && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < end && (s[i] == '-' || s[i] == '+')) negativeExponent = s[i++] == '-';
    if (i == end || !IsDigit(s[i])) return false;
    for (; i < end && IsDigit(s[i]); ++i) exponent = std::min(exponent * 10 + (s[i] - '0'), 1'000'000'000LL);
    if (negativeExponent) exponent = -exponent;
  }
  if (i != end) return false;
  const size_t firstNonZero = out.Digits.find_first_not_of('0');
  out.Digits.erase(0, std::min(firstNonZero, out.Digits.size()));
  out.Exponent = out.Digits.empty() ? 0 : exponent - fractionDigits;
  return true;
}

// The usual text, digits with one separator at most and no exponent, read
// straight to a double when one operation on exact doubles gives it: the
// digits an integer up to 2^53 and at most 22 decimals (10^22 is exact), whose
// quotient is rounded once, as the exact value would be. False for any other
// text, which the full reading takes.
bool ReadPlainDouble(std::string_view s, char decimalSeparator, double& value) {
  size_t i = 0;
  size_t end = s.size();
  while (i < end && s[i] == ' ') ++i;
  while (end > i && s[end - 1] == ' ') --end;
  bool negative = false;
  if (i < end && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  // More than 19 digits wrap around, and are refused below.
  uint64_t digits = 0;
  const auto readDigits = [&] {
    const size_t start = i;
    for (; i < end && IsDigit(s[i]); ++i) digits = digits * 10 + static_cast<uint64_t>(s[i] - '0');
    return i - start;
  };
  size_t count = readDigits();
  size_t decimals = 0;
  if (i < end && s[i] == decimalSeparator) {
    ++i;
    decimals = readDigits();
    count += decimals;
  }
  static constexpr double Powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (i != end || count == 0 || count > 19 || decimals > 22 || digits > (uint64_t{1} << 53)) return false;
  const double magnitude = static_cast<double>(digits) / Powers[decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

template <class T>
bool TryStrToFloatT(std::string_view s, T& value, const TFormatSettings& fs) {
  if constexpr (std::is_same_v<T, double>) {
    if (ReadPlainDouble(s, fs.DecimalSeparator, value)) return true;
  }
  TDecimalText d;
  if (!ParseDecimalText(s, fs.DecimalSeparator, d)) return false;
  T magnitude = 0;
  if (!d.Digits.empty()) {
    const std::string text = d.Digits + "e" + std::to_string(d.Exponent);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (r.ec == std::errc::result_out_of_range) {
      // Too small to represent is zero; too large is no number.
      if (static_cast<long long>(d.Digits.size()) + d.Exponent > 0) return false;
      magnitude = 0;
    } else if (r.ec != std::errc{}) {
      return false;
    }
  }
  value = d.Negative ? -magnitude : magnitude;
  return true;
}

// The source of the digits being formatted: a float or an exact Currency.
struct TDecimalSource {
  long double Float = 0;
  const Currency* Curr = nullptr;

  int MaxDigits() const { return Curr ? CurrencyExpansionDigits : FloatExpansionDigits; }
  TFloatRec Expand(int precision, int decimals) const {
    return Curr ? CurrToDecimal(*Curr, precision, decimals) : FloatToDecimal(Float, precision, decimals);
  }
  bool IsNegative() const { return Curr ? Curr->Raw() < 0 : Float < 0; }
  bool IsZero() const { return Curr ? Curr->Raw() == 0 : Float == 0; }
  bool IsFinite() const { return Curr || std::isfinite(Float); }
};

std::string IntegerPart(const TFloatRec& rec) {
  if (rec.Exponent <= 0) return {};
  std::string s = rec.Digits.substr(0, rec.Exponent);
  s.resize(rec.Exponent, '0');
  return s;
}

std::string FractionPart(const TFloatRec& rec) {
  if (rec.Exponent >= 0) return rec.Digits.size() > size_t(rec.Exponent) ? rec.Digits.substr(rec.Exponent) : "";
  return std::string(-rec.Exponent, '0') + rec.Digits;
}

std::string Grouped(const std::string& digits, char separator) {
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

std::string ExponentText(int exponent, bool plusSign, int minDigits) {
  std::string digits = std::to_string(std::abs(exponent));
  if (int(digits.size()) < minDigits) digits.insert(0, minDigits - digits.size(), '0');
  return (exponent < 0 ? "-" : (plusSign ? "+" : "")) + digits;
}

std::string Signed(const TFloatRec& rec, std::string text) { return rec.Negative && !rec.IsZero() ? "-" + text : text; }

std::string SpecialText(const TDecimalSource& src) {
  if (std::isnan(src.Float)) return "NAN";
  return src.Float < 0 ? "-INF" : "INF";
}

std::string GeneralText(const TFloatRec& rec, int precision, int exponentDigits, const TFormatSettings& fs) {
  if (rec.IsZero()) return "0";
  const int e = rec.Exponent;
  std::string text;
  if (e > precision || e < -3) {
    text = rec.Digits.substr(0, 1);
    if (rec.Digits.size() > 1) text += fs.DecimalSeparator + rec.Digits.substr(1);
    text += 'E' + ExponentText(e - 1, false, exponentDigits);
  } else {
    text = IntegerPart(rec);
    if (text.empty()) text = "0";
    const std::string fraction = FractionPart(rec);
    if (!fraction.empty()) text += fs.DecimalSeparator + fraction;
  }
  return Signed(rec, std::move(text));
}

// Places the currency string around the unsigned amount.
std::string CurrencyText(const std::string& amount, bool negative, const TFormatSettings& fs) {
  const std::string& c = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 1:
        return amount + c;
      case 2:
        return c + " " + amount;
      case 3:
        return amount + " " + c;
      default:
        return c + amount;
    }
  }
  switch (fs.NegCurrFormat) {
    case 1:
      return "-" + c + amount;
    case 2:
      return c + "-" + amount;
    case 3:
      return c + amount + "-";
    case 4:
      return "(" + amount + c + ")";
    case 5:
      return "-" + amount + c;
    case 6:
      return amount + "-" + c;
    case 7:
      return amount + c + "-";
    case 8:
      return "-" + amount + " " + c;
    case 9:
      return "-" + c + " " + amount;
    case 10:
      return amount + " " + c + "-";
    case 11:
      return c + " " + amount + "-";
    case 12:
      return c + " -" + amount;
    case 13:
      return amount + "- " + c;
    case 14:
      return "(" + c + " " + amount + ")";
    case 15:
      return "(" + amount + " " + c + ")";
    default:
      return "(" + c + amount + ")";
  }
}

std::string FloatToText(const TDecimalSource& src, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs) {
  if (!src.IsFinite()) return SpecialText(src);
  precision = std::clamp(precision, 1, src.MaxDigits());
  if (format == ffGeneral || format == ffExponent) {
    digits = std::clamp(digits, 0, 4);
    const TFloatRec rec = src.Expand(precision, 9999);
    if (format == ffGeneral) return GeneralText(rec, precision, digits, fs);
    std::string mantissa = rec.Digits;
    mantissa.resize(precision, '0');
    std::string text = mantissa.substr(0, 1);
    if (precision > 1) text += fs.DecimalSeparator + mantissa.substr(1);
    text += 'E' + ExponentText(rec.IsZero() ? 0 : rec.Exponent - 1, true, digits);
    return Signed(rec, std::move(text));
  }
  digits = std::clamp(digits, 0, 18);
  const TFloatRec rec = src.Expand(precision, digits);
  if (rec.Exponent > precision) return GeneralText(src.Expand(precision, 9999), precision, 0, fs);
  std::string amount = IntegerPart(rec);
  if (amount.empty()) amount = "0";
  if (format != ffFixed) amount = Grouped(amount, fs.ThousandSeparator);
  if (digits > 0) {
    std::string fraction = FractionPart(rec);
    fraction.resize(digits, '0');
    amount += fs.DecimalSeparator + fraction;
  }
  if (format == ffCurrency) return CurrencyText(amount, rec.Negative && !rec.IsZero(), fs);
  return Signed(rec, std::move(amount));
}

// ----- Mask formatting -----

// The positive, negative and zero sections of a mask.
struct TSections {
  std::array<std::string_view, 3> Parts;
  size_t Count = 0;
};

TSections SplitSections(std::string_view mask) {
  TSections sections;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    const char c = mask[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';' && sections.Count < 2) {
      sections.Parts[sections.Count++] = mask.substr(start, i - start);
      start = i + 1;
    }
  }
  sections.Parts[sections.Count++] = mask.substr(start);
  return sections;
}

bool IsExponentMark(std::string_view s, size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// Index just past a quoted literal starting at i (or the section end).
size_t SkipQuoted(std::string_view s, size_t i) {
  const size_t close = s.find(s[i], i + 1);
  return close == std::string_view::npos ? s.size() : close + 1;
}

struct TMaskLayout {
  int DigitCount = 0;      // '#' and '0' placeholders, the exponent's excluded
  int DecimalIndex = -1;   // placeholders before the decimal point
  int ForcedInteger = 0;   // integer places shown even when zero
  int ForcedFraction = 0;  // fraction places shown even when zero
  bool Thousands = false;
  bool Scientific = false;
};

TMaskLayout ScanSection(std::string_view s) {
  TMaskLayout m;
  int firstZero = -1;
  int lastZero = 0;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '#' || c == '0') {
      if (c == '0') {
        if (firstZero < 0) firstZero = m.DigitCount;
        lastZero = m.DigitCount + 1;
      }
      ++m.DigitCount;
      ++i;
    } else if (c == '.') {
      if (m.DecimalIndex < 0) m.DecimalIndex = m.DigitCount;
      ++i;
    } else if (c == ',') {
      m.Thousands = true;
      ++i;
    } else if (IsExponentMark(s, i)) {
      m.Scientific = true;
      for (i += 2; i < s.size() && s[i] == '0';) ++i;
    } else if (c == '"' || c == '\'') {
      i = SkipQuoted(s, i);
    } else {
      ++i;
    }
  }
  if (m.DecimalIndex < 0) m.DecimalIndex = m.DigitCount;
  if (firstZero >= 0) m.ForcedInteger = std::max(0, m.DecimalIndex - firstZero);
  m.ForcedFraction = std::max(0, lastZero - m.DecimalIndex);
  if (m.Scientific) m.Thousands = false;
  return m;
}

// A mask taken apart: its sections and their layouts.
struct TParsedNumberMask {
  std::string Mask;
  TSections Sections;  // views of Mask
  std::array<TMaskLayout, 3> Layouts;
};

// The mask formatted last on this thread is kept taken apart: a report
// formats every row with the same few masks.
const TParsedNumberMask& ParsedMask(std::string_view mask) {
  thread_local TParsedNumberMask last;
  if (last.Sections.Count == 0 || last.Mask != mask) {
    last.Mask.assign(mask);
    last.Sections = SplitSections(last.Mask);
    for (size_t k = 0; k < last.Sections.Count; ++k) last.Layouts[k] = ScanSection(last.Sections.Parts[k]);
  }
  return last;
}

// The digits a section places, read from the expansion where they are: the
// integer part is the first Point digits (zeros past the expansion's end)
// after the zeros the mask forces before them, the fraction the digits after
// the point (zeros between it and them when Point is negative) and then the
// zeros the mask forces.
class TPlacedDigits {
public:
  TPlacedDigits(std::string_view Digits, int Point, const TMaskLayout& m)
      : FDigits(Digits),
        FPoint(Point),
        FIntLen(std::max({Point, 0, m.ForcedInteger})),
        FIntPad(FIntLen - std::max(Point, 0)),
        FFracLen(std::max({static_cast<int>(Digits.size()) - Point, 0, m.ForcedFraction})) {}

  int IntLen() const { return FIntLen; }
  int FracLen() const { return FFracLen; }
  // The k-th digit from the left of each part.
  char Integer(int k) const { return At(k - FIntPad); }
  char Fraction(int k) const { return At(FPoint + k); }

private:
  char At(int i) const {
    return i >= 0 && i < static_cast<int>(FDigits.size()) ? FDigits[static_cast<size_t>(i)] : '0';
  }

  std::string_view FDigits;
  int FPoint;
  int FIntLen;
  int FIntPad;
  int FFracLen;
};

// Writes the section with the digits in place: the first placeholder also
// takes every integer digit the mask has no place for, the decimal separator
// goes before the first fraction digit written.
std::string ApplySection(std::string_view s, const TMaskLayout& m, const TPlacedDigits& digits, int exponent,
                         bool negative, const TFormatSettings& fs) {
  // The sign, and each mask character writes at most two, the first
  // placeholder also the integer digits the mask has no place for (with
  // their separators), an exponent mark (two characters at least) its
  // letter, sign and up to ten digits: the text is written in place, within
  // that bound.
  const int intLen = digits.IntLen();
  const size_t bound = (m.Scientific ? 6 : 2) * s.size() + 2 * static_cast<size_t>(intLen) + 17;
  char local[256];
  std::string large;
  char* const begin = bound <= sizeof local ? local : (large.resize(bound), large.data());
  char* w = begin;
  if (negative) *w++ = '-';
  auto putInteger = [&](int place) {
    *w++ = digits.Integer(intLen - 1 - place);
    if (m.Thousands && place > 0 && place % 3 == 0) *w++ = fs.ThousandSeparator;
  };
  int place = m.DecimalIndex - 1;
  bool first = true;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '#' || c == '0') {
      if (first) {
        for (int p = intLen - 1; p > place && p >= 0; --p) putInteger(p);
        first = false;
      }
      if (place >= 0) {
        if (place < intLen) putInteger(place);
      } else if (-place <= digits.FracLen()) {
        if (place == -1) *w++ = fs.DecimalSeparator;
        *w++ = digits.Fraction(-place - 1);
      }
      --place;
      ++i;
    } else if (c == '.' || c == ',') {
      ++i;
    } else if (IsExponentMark(s, i)) {
      size_t zeros = 0;
      for (i += 2; i < s.size() && s[i] == '0'; ++i) ++zeros;
      *w++ = c;
      const std::string text =
          ExponentText(exponent, s[i - zeros - 1] == '+', static_cast<int>(std::min<size_t>(zeros, 4)));
      w = std::copy(text.begin(), text.end(), w);
    } else if (c == '"' || c == '\'') {
      const size_t next = SkipQuoted(s, i);
      const size_t closing = (next <= s.size() && next > i + 1 && s[next - 1] == c) ? 1 : 0;
      w = std::copy(s.begin() + static_cast<std::ptrdiff_t>(i + 1),
                    s.begin() + static_cast<std::ptrdiff_t>(next - closing), w);
      i = next;
    } else {
      *w++ = c;
      ++i;
    }
  }
  return std::string(begin, w);
}

std::string FormatMasked(const TDecimalSource& src, std::string_view mask, const TFormatSettings& fs) {
  if (!src.IsFinite()) return SpecialText(src);
  if (mask.empty()) return FloatToText(src, ffGeneral, 15, 0, fs);
  const TParsedNumberMask& parsed = ParsedMask(mask);
  const TSections& sections = parsed.Sections;
  size_t index = 0;
  if (src.IsZero() && sections.Count > 2 && !sections.Parts[2].empty()) {
    index = 2;
  } else if (src.IsNegative() && sections.Count > 1 && !sections.Parts[1].empty()) {
    index = 1;
  }
  const std::string_view section = sections.Parts[index];
  // A mask whose positive section is empty (";;", ";(0)") formats the values
  // that fall to it in the general form, as an empty mask does.
  if (section.empty()) return FloatToText(src, ffGeneral, 15, 0, fs);
  const TMaskLayout& m = parsed.Layouts[index];
  const TFloatRec rec = m.Scientific ? src.Expand(std::clamp(m.DigitCount, 1, src.MaxDigits()), 9999)
                                     : src.Expand(src.MaxDigits(), m.DigitCount - m.DecimalIndex);
  // Beyond the digits of the expansion the mask cannot place the number.
  if (!m.Scientific && rec.Exponent > src.MaxDigits()) return FloatToText(src, ffGeneral, 15, 0, fs);
  // A scientific mask puts DecimalIndex digits before the point and the rest
  // of the magnitude in the exponent; zero has no digits on either side.
  const bool scaled = m.Scientific && !rec.IsZero();
  const TPlacedDigits digits(rec.Digits, scaled ? m.DecimalIndex : rec.Exponent, m);
  return ApplySection(section, m, digits, scaled ? rec.Exponent - m.DecimalIndex : 0,
                      index == 0 && rec.Negative && !rec.IsZero(), fs);
}

bool TryParseCurrency(std::string_view s, Currency& value, const TFormatSettings& fs) {
  TDecimalText d;
  if (!ParseDecimalText(s, fs.DecimalSeparator, d)) return false;
  // raw = Digits x 10^(Exponent + 4); the first `kept` digits stay whole.
  const long long shift = d.Exponent + 4;
  const long long len = static_cast<long long>(d.Digits.size());
  if (len + shift > 19) return false;
  const long long kept = std::min(len, len + shift);
  unsigned __int128 raw = 0;
  for (long long i = 0; i < kept; ++i) raw = raw * 10 + (d.Digits[i] - '0');
  for (long long i = 0; i < shift; ++i) raw *= 10;
  if (kept < len) {
    // Half to even on the dropped digits; a half needs every later digit zero.
    const char firstDropped = kept >= 0 ? d.Digits[kept] : '0';
    const bool rest = kept >= 0 && d.Digits.find_first_not_of('0', kept + 1) != std::string::npos;
    if (firstDropped > '5' || (firstDropped == '5' && (rest || (raw & 1) != 0))) ++raw;
  }
  const unsigned __int128 limit =
      static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) + (d.Negative ? 1 : 0);
  if (raw > limit) return false;
  value =
      Currency::FromRaw(d.Negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(raw)) : static_cast<int64_t>(raw));
  return true;
}

}  // namespace

std::string IntToStr(int value) { return std::to_string(value); }
std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string IntToHex(int value, int digits) {
  return IntToHex(static_cast<int64_t>(static_cast<uint32_t>(value)), digits);
}

std::string IntToHex(int64_t value, int digits) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(value), 16).ptr;
  std::string s(buf, end);
  std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'a' ? char(c - 'a' + 'A') : c; });
  if (static_cast<int>(s.size()) < digits) s.insert(0, digits - s.size(), '0');
  return s;
}

bool TryStrToInt(std::string_view s, int& value) {
  int64_t v = 0;
  if (!ParseInteger(s, 32, v)) return false;
  value = static_cast<int>(v);
  return true;
}

bool TryStrToInt64(std::string_view s, int64_t& value) { return ParseInteger(s, 64, value); }

int StrToInt(std::string_view s) {
  int v = 0;
  if (!TryStrToInt(s, v)) RaiseInvalid(SInvalidInteger, s);
  return v;
}

int64_t StrToInt64(std::string_view s) {
  int64_t v = 0;
  if (!TryStrToInt64(s, v)) RaiseInvalid(SInvalidInteger, s);
  return v;
}

int StrToIntDef(std::string_view s, int defaultValue) {
  int v = 0;
  return TryStrToInt(s, v) ? v : defaultValue;
}

int64_t StrToInt64Def(std::string_view s, int64_t defaultValue) {
  int64_t v = 0;
  return TryStrToInt64(s, v) ? v : defaultValue;
}

bool TryStrToBool(std::string_view s, bool& value, const TFormatSettings& fs) {
  const std::string trimmed = Trim(s);
  if (SameText(trimmed, "True")) return value = true, true;
  if (SameText(trimmed, "False")) return value = false, true;
  double number;
  if (!TryStrToFloat(s, number, fs)) return false;
  value = number != 0;
  return true;
}

bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs) {
  return TryStrToFloatT(s, value, fs);
}
bool TryStrToFloat(std::string_view s, long double& value, const TFormatSettings& fs) {
  return TryStrToFloatT(s, value, fs);
}

double StrToFloat(std::string_view s, const TFormatSettings& fs) {
  double v = 0;
  if (!TryStrToFloat(s, v, fs)) RaiseInvalid(SInvalidFloat, s);
  return v;
}

double StrToFloatDef(std::string_view s, double defaultValue, const TFormatSettings& fs) {
  double v = 0;
  return TryStrToFloat(s, v, fs) ? v : defaultValue;
}

std::string FloatToStr(long double value, const TFormatSettings& fs) {
  return FloatToStrF(value, ffGeneral, 15, 0, fs);
}

std::string FloatToStrF(long double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  return FloatToText(TDecimalSource{value}, format, precision, digits, fs);
}

std::string FormatFloat(std::string_view mask, long double value, const TFormatSettings& fs) {
  return FormatMasked(TDecimalSource{value}, mask, fs);
}

std::string CurrToStr(Currency value, const TFormatSettings& fs) { return CurrToStrF(value, ffGeneral, 0, fs); }

std::string CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& fs) {
  return FloatToText(TDecimalSource{0, &value}, format, CurrencyExpansionDigits, digits, fs);
}

std::string FormatCurr(std::string_view mask, Currency value, const TFormatSettings& fs) {
  return FormatMasked(TDecimalSource{0, &value}, mask, fs);
}

bool TryStrToCurr(std::string_view s, Currency& value, const TFormatSettings& fs) {
  return TryParseCurrency(s, value, fs);
}

Currency StrToCurr(std::string_view s, const TFormatSettings& fs) {
  Currency v;
  if (!TryStrToCurr(s, v, fs)) RaiseInvalid(SInvalidFloat, s);
  return v;
}

}  // namespace quil
