#pragma once
// String replacement and quoting with the runtime's semantics. FastStringReplace
// is the one the XML helpers run over whole documents: it finds every match
// first and then builds the result in a single allocation.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/runtime/EnumSet.h"

namespace quil {

enum TReplaceFlag : uint8_t { rfReplaceAll, rfIgnoreCase };

using TReplaceFlags = TEnumSet<TReplaceFlag>;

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
