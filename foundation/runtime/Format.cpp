/*
 * Builds a text from a format and its arguments in one walk from left to right. Run copies plain
 * text and leaves each directive to Directive, which reads index, width and precision, has Convert
 * turn the argument into text, and pads it. The read position, the argument cursor and the output
 * are shared members, so the steps must run in the order the directive is written. The first error
 * throws, and the text built so far is lost.
 */
#include "foundation/runtime/Format.h"

#include <algorithm>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

// Format texts come from report templates and scripts too: a width or a
// precision beyond this is refused as an invalid directive, so no directive
// builds more than about a kilobyte (a value's own text aside).
constexpr int kMaxFormatCount = 1024;

class TFormatter {
public:
  TFormatter(std::string_view format, std::span<const FormatArg> args, const TFormatSettings& fs)
      : FFormat(format), FArgs(args), FSettings(fs) {}

  std::string Run() {
    while (FPos < FFormat.size()) {
      const size_t percent = FFormat.find('%', FPos);
      FOut.append(FFormat.substr(FPos, percent - FPos));
      if (percent == std::string_view::npos) break;
      FPos = percent + 1;
      if (Peek() == '%') {
        FOut += '%';
        ++FPos;
      } else {
        Directive();
      }
    }
    return std::move(FOut);
  }

private:
  char Peek() const { return FPos < FFormat.size() ? FFormat[FPos] : '\0'; }

  // The message is itself built by Format, which cannot loop back here: its template holds one
  // plain %s and the argument is text.
  [[noreturn]] void Invalid() const { throw EConvertError(Format(SInvalidFormat, {FFormat})); }

  // A '*' and the value it belongs to take from the same cursor, in that order: "%*d" uses up two
  // arguments, the width first.
  const FormatArg& NextArg() {
    if (FNext >= FArgs.size()) throw EConvertError(Format(SArgumentMissing, {FFormat}));
    return FArgs[FNext++];
  }

  // A count written in the directive or taken from the arguments by '*'
  // (a negative one counts as none: -1).
  bool ReadNumber(int& n) {
    if (Peek() == '*') {
      ++FPos;
      const FormatArg& a = NextArg();
      if (a.Kind() != FormatArg::TKind::Integer && a.Kind() != FormatArg::TKind::Int64) Invalid();
      // One past the limit survives the clamp, so that Directive still sees a count that is too
      // large and refuses it: 5000 becomes 1025.
      n = static_cast<int>(std::clamp<int64_t>(a.Int(), -1, kMaxFormatCount + 1));
      return true;
    }
    if (Peek() < '0' || Peek() > '9') return false;
    long long v = 0;
    while (Peek() >= '0' && Peek() <= '9') {
      v = std::min(v * 10 + (Peek() - '0'), 1'000'000'000LL);
      ++FPos;
    }
    n = static_cast<int>(v);
    return true;
  }

  // A leading number is an index if ':' follows and the width otherwise, so it is read before its
  // role is known. An index moves the cursor for good: "%1:s %s" takes arguments 1 and 2, counted
  // from 0.
  void Directive() {
    int number = 0;
    bool has = ReadNumber(number);
    if (has && Peek() == ':') {
      FNext = static_cast<size_t>(number);
      ++FPos;
      has = false;
    }
    bool left = false;
    if (!has) {
      if (Peek() == '-') {
        left = true;
        ++FPos;
      }
      has = ReadNumber(number);
    }
    const int width = has ? number : -1;
    int precision = -1;
    if (Peek() == '.') {
      ++FPos;
      if (!ReadNumber(precision)) precision = 0;
    }
    if (width > kMaxFormatCount || precision > kMaxFormatCount) Invalid();
    if (FPos >= FFormat.size()) Invalid();
    const char type = FFormat[FPos++];
    std::string text = Convert(type, precision, NextArg());
    const int length = Length(text);
    if (width > length) {
      const std::string pad(width - length, ' ');
      text = left ? text + pad : pad + text;
    }
    FOut += text;
  }

  // The letter and the argument's kind must agree, with no conversion between integers and floats:
  // "%f" with the int 5 raises, as "%d" with 5.0 does. Setting bit 0x20 makes upper-case letters
  // equal to lower-case ones.
  std::string Convert(char type, int precision, const FormatArg& a) const {
    using K = FormatArg::TKind;
    const bool integer = a.Kind() == K::Integer || a.Kind() == K::Int64;
    const bool number = a.Kind() == K::Float || a.Kind() == K::Currency;
    switch (type | 0x20) {
      case 'd':
      case 'u': {
        if (!integer) Invalid();
        int64_t v = a.Int();
        std::string digits;
        if (type == 'd' || type == 'D' || v >= 0) {
          // The magnitude is taken in unsigned arithmetic, as the lowest int64_t has no positive
          // counterpart. The sign is added after the zeros, so -7 with precision 3 gives "-007".
          digits = std::to_string(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
        } else {
          // Under u a negative value shows its bits as unsigned, in the width of its kind: -1 is
          // 4294967295 as Integer and 18446744073709551615 as Int64. Clearing v keeps the minus
          // sign off.
          digits = std::to_string(a.Kind() == K::Integer ? static_cast<uint64_t>(static_cast<uint32_t>(v))
                                                         : static_cast<uint64_t>(v));
          v = 0;
        }
        if (precision > static_cast<int>(digits.size())) digits.insert(0, precision - digits.size(), '0');
        return v < 0 ? "-" + digits : digits;
      }
      case 'x':
        if (!integer) Invalid();
        return a.Kind() == K::Integer ? IntToHex(static_cast<int>(a.Int()), precision) : IntToHex(a.Int(), precision);
      case 'e':
      case 'g': {
        if (!number) Invalid();
        const long double v = a.Kind() == K::Currency ? Currency::FromRaw(a.Int()).ToLongDouble() : a.Float();
        return FloatToStrF(v, (type | 0x20) == 'e' ? ffExponent : ffGeneral, precision < 0 ? 15 : precision, 3,
                           FSettings);
      }
      case 'f':
      case 'n':
      case 'm': {
        if (!number) Invalid();
        const TFloatFormat f = (type | 0x20) == 'f' ? ffFixed : (type | 0x20) == 'n' ? ffNumber : ffCurrency;
        const int digits = precision >= 0 ? precision : (f == ffCurrency ? FSettings.CurrencyDecimals : 2);
        if (a.Kind() == K::Currency) return CurrToStrF(Currency::FromRaw(a.Int()), f, digits, FSettings);
        return FloatToStrF(a.Float(), f, 18, digits, FSettings);
      }
      case 'p':
        if (a.Kind() != K::Pointer) Invalid();
        return IntToHex(a.Int(), 2 * static_cast<int>(sizeof(void*)));
      case 's': {
        std::string text;
        if (a.Kind() == K::Text) {
          text = a.Text();
        } else if (a.Kind() == K::Char) {
          text.assign(1, static_cast<char>(a.Int()));
        } else {
          Invalid();
        }
        return precision >= 0 ? Copy(text, 1, precision) : text;
      }
      default:
        Invalid();
    }
  }

  std::string_view FFormat;
  std::span<const FormatArg> FArgs;
  const TFormatSettings& FSettings;
  size_t FPos = 0;
  size_t FNext = 0;
  std::string FOut;
};

}  // namespace

std::string Format(std::string_view format, std::span<const FormatArg> args, const TFormatSettings& fs) {
  return TFormatter(format, args, fs).Run();
}

std::string Format(std::string_view format, std::span<const FormatArg> args) {
  return Format(format, args, FormatSettings());
}

// The list's backing array lives until the full call expression ends, so a span over it holds for
// the whole run.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  return Format(format, std::span<const FormatArg>(args.begin(), args.size()), FormatSettings());
}

std::string Format(std::string_view format, std::initializer_list<FormatArg> args, const TFormatSettings& fs) {
  return Format(format, std::span<const FormatArg>(args.begin(), args.size()), fs);
}

}  // namespace quil
