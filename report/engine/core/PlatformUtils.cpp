/*
 * Forwards the engine's comparisons to the runtime's, picks the string list's comparison by its
 * Unicode and case settings, and splits hint texts at the first '|'.
 */
#include "report/engine/core/PlatformUtils.h"

#include "foundation/runtime/Utf8.h"

namespace quil {

int qdzCompareText(std::string_view S1, std::string_view S2) { return AnsiCompareText(S1, S2); }

int qdzCompareStr(std::string_view S1, std::string_view S2) { return CompareStr(S1, S2); }

int TqdzStringList::CompareStrings(std::string_view S1, std::string_view S2) const {
  if (FUseUnicode) return CaseSensitive() ? qdzCompareStr(S1, S2) : qdzCompareText(S1, S2);
  return CaseSensitive() ? CompareStr(S1, S2) : CompareText(S1, S2);
}

std::string GetLongHint(std::string_view Hint) {
  const size_t bar = Hint.find('|');
  return std::string(bar == std::string_view::npos ? Hint : Hint.substr(bar + 1));
}

// Without a bar, find gives npos, which substr clamps to the whole text; "Save|Save file" gives
// "Save".
std::string GetShortHint(std::string_view Hint) { return std::string(Hint.substr(0, Hint.find('|'))); }

}  // namespace quil
