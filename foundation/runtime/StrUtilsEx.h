#pragma once
// String replacement and quoting with the runtime's semantics. FastStringReplace
// is the one the XML helpers run over whole documents: it finds every match
// first and then builds the result in a single allocation.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quil {

enum TReplaceFlag : uint8_t { rfReplaceAll, rfIgnoreCase };

// A set of TReplaceFlag, written like the runtime's sets: {rfReplaceAll, rfIgnoreCase}.
class TReplaceFlags {
public:
  constexpr TReplaceFlags() = default;
  constexpr TReplaceFlags(std::initializer_list<TReplaceFlag> flags) {
    for (TReplaceFlag f : flags) FBits |= Bit(f);
  }
  constexpr bool Contains(TReplaceFlag f) const { return (FBits & Bit(f)) != 0; }

private:
  static constexpr uint8_t Bit(TReplaceFlag f) { return static_cast<uint8_t>(1u << f); }
  uint8_t FBits = 0;
};

// S with OldPattern replaced by NewPattern: the first match only, or every match
// with rfReplaceAll (matches never overlap); rfIgnoreCase compares through
// AnsiUpperCase. An empty S gives ''; an empty OldPattern changes nothing.
std::string FastStringReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                              TReplaceFlags Flags);
std::string StringReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                          TReplaceFlags Flags);

// S between Quote characters, each Quote inside doubled.
std::string AnsiQuotedStr(std::string_view S, char32_t Quote);
std::string QuotedStr(std::string_view S);
// When Src begins with Quote: the quoted text up to the closing Quote (a doubled
// Quote stands for one; an unclosed text runs to the end), and Src is advanced
// past it. Otherwise '' and Src stays.
std::string AnsiExtractQuotedStr(std::string_view& Src, char32_t Quote);
// S without its enclosing Quote characters; S itself when it is not a quoted text.
std::string AnsiDequotedStr(std::string_view S, char32_t Quote);

}  // namespace quil
