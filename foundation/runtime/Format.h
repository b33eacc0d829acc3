#pragma once
// The runtime's Format: "%[index:][-][width][.precision]type" directives over
// a list of arguments, '*' taking a number from the list. Types: d (integer,
// precision = least digits), u (unsigned), x (upper-case hexadecimal), e, f,
// g, n (with thousands separators), m (currency) for floats and Currency, p
// (pointer), s (text, precision = most characters). Width and precision go
// up to 1024; beyond, the directive is invalid. Errors raise EConvertError.
//
//   Format("%s: %.2n", {"Total", 1234.5})  ->  "Total: 1.234,50"
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/FormatSettings.h"

namespace quil {

inline constexpr std::string_view SInvalidFormat = "Format '%s' invalid or incompatible with argument";
inline constexpr std::string_view SArgumentMissing = "No argument for format '%s'";

// One argument of Format. Text arguments are referenced, not copied: they must
// outlive the call (temporaries in the argument list do).
class FormatArg {
public:
  enum class TKind : unsigned char { Integer, Int64, Float, Currency, Text, Char, Pointer, Unsupported };

  FormatArg(int v) : FKind(TKind::Integer), FInt(v) {}
  FormatArg(unsigned v) : FKind(TKind::Int64), FInt(v) {}
  FormatArg(long v) : FKind(TKind::Int64), FInt(v) {}
  FormatArg(long long v) : FKind(TKind::Int64), FInt(v) {}
  FormatArg(unsigned long v) : FKind(TKind::Int64), FInt(static_cast<int64_t>(v)) {}
  FormatArg(unsigned long long v) : FKind(TKind::Int64), FInt(static_cast<int64_t>(v)) {}
  FormatArg(float v) : FKind(TKind::Float), FFloat(v) {}
  FormatArg(double v) : FKind(TKind::Float), FFloat(v) {}
  FormatArg(long double v) : FKind(TKind::Float), FFloat(v) {}
  FormatArg(Currency v) : FKind(TKind::Currency), FInt(v.Raw()) {}
  FormatArg(const char* s) : FKind(TKind::Text), FText(s ? s : "") {}
  FormatArg(std::string_view s) : FKind(TKind::Text), FText(s) {}
  FormatArg(const std::string& s) : FKind(TKind::Text), FText(s) {}
  FormatArg(char c) : FKind(TKind::Char), FInt(static_cast<unsigned char>(c)) {}
  FormatArg(const void* p) : FKind(TKind::Pointer), FInt(static_cast<int64_t>(reinterpret_cast<uintptr_t>(p))) {}
  FormatArg(std::nullptr_t) : FKind(TKind::Pointer) {}
  FormatArg(bool) = delete;  // the runtime has no directive for it
  // An argument of a kind no directive takes (a Boolean, an object), as
  // callers that pass tagged values through meet them: whichever directive
  // reaches it raises the format error.
  static FormatArg Unsupported() { return FormatArg(TKind::Unsupported); }

  TKind Kind() const { return FKind; }
  int64_t Int() const { return FInt; }
  long double Float() const { return FFloat; }
  std::string_view Text() const { return FText; }

private:
  explicit FormatArg(TKind kind) : FKind(kind) {}

  TKind FKind;
  int64_t FInt = 0;
  long double FFloat = 0;
  std::string_view FText;
};

std::string Format(std::string_view format, std::span<const FormatArg> args, const TFormatSettings& fs);
std::string Format(std::string_view format, std::span<const FormatArg> args);
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);
std::string Format(std::string_view format, std::initializer_list<FormatArg> args, const TFormatSettings& fs);

}  // namespace quil
