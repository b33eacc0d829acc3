/*
 * Replaces and quotes text by searching for byte sequences. A replacement first collects the byte
 * offsets of the matches, then builds the result from the original text, so ignoring case never
 * alters what lies between matches. The quoting functions search for the quote's encoded bytes, so
 * a quote may take several. Dequoting runs on extraction, which reports how far it got by
 * advancing the caller's view.
 */
#include "foundation/runtime/StrUtilsEx.h"

#include <vector>

#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

// Byte offsets of the matches of Pattern in Text, left to right, never overlapping.
std::vector<size_t> FindMatches(std::string_view Text, std::string_view Pattern, bool All) {
  std::vector<size_t> found;
  found.reserve(32);
  // Pattern must not be empty, or the search would find the same place forever. Resuming past the
  // whole match finds "aa" in "aaa" at 0 only.
  for (size_t at = Text.find(Pattern); at != std::string_view::npos; at = Text.find(Pattern, at + Pattern.size())) {
    if (found.size() == found.capacity()) found.reserve(found.capacity() * 2);
    found.push_back(at);
    if (!All) break;
  }
  return found;
}

}  // namespace

std::string FastStringReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                              TReplaceFlags Flags) {
  if (S.empty() || OldPattern.empty()) return std::string(S);

  // AnsiUpperCase keeps the byte length of every character, so offsets found in
  // the upper-cased copy are offsets in S.
  std::string upperS, upperPattern;
  std::string_view text = S, pattern = OldPattern;
  if (Flags.Contains(rfIgnoreCase)) {
    upperPattern = AnsiUpperCase(OldPattern);
    pattern = upperPattern;
    // A pattern that both cases leave alike, such as "://", needs no upper-cased copy of S.
    if (upperPattern != AnsiLowerCase(OldPattern)) {
      upperS = AnsiUpperCase(S);
      text = upperS;
    }
  }

  const std::vector<size_t> matches = FindMatches(text, pattern, Flags.Contains(rfReplaceAll));
  if (matches.empty()) return std::string(S);

  std::string result;
  // Equal lengths shift nothing, so every offset stays valid while the copy is overwritten.
  if (OldPattern.size() == NewPattern.size()) {
    result.assign(S);
    for (size_t at : matches) result.replace(at, NewPattern.size(), NewPattern);
    return result;
  }

  // Matches never overlap, so the subtraction cannot wrap: "a,b,c" with "," made ", " takes 5 - 2
  // + 4 = 7 bytes.
  result.reserve(S.size() - matches.size() * OldPattern.size() + matches.size() * NewPattern.size());
  size_t from = 0;
  for (size_t at : matches) {
    result.append(S.substr(from, at - from));
    result.append(NewPattern);
    from = at + OldPattern.size();
  }
  result.append(S.substr(from));
  return result;
}

std::string StringReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                          TReplaceFlags Flags) {
  return FastStringReplace(S, OldPattern, NewPattern, Flags);
}

std::string AnsiQuotedStr(std::string_view S, char32_t Quote) {
  const std::string q = CharToUtf8(Quote);
  std::string result = q;
  result.reserve(S.size() + 2 * q.size());
  for (size_t from = 0;;) {
    const size_t at = S.find(q, from);
    if (at == std::string_view::npos) {
      result.append(S.substr(from));
      break;
    }
    // Copies through the quote found, then adds it again: it's becomes 'it''s'.
    result.append(S.substr(from, at + q.size() - from));
    result.append(q);
    from = at + q.size();
  }
  result.append(q);
  return result;
}

std::string QuotedStr(std::string_view S) { return AnsiQuotedStr(S, U'\''); }

std::string AnsiExtractQuotedStr(std::string_view& Src, char32_t Quote) {
  const std::string q = CharToUtf8(Quote);
  if (!Src.starts_with(q)) return {};
  std::string result;
  size_t from = q.size();
  for (;;) {
    const size_t at = Src.find(q, from);
    if (at == std::string_view::npos) {  // unclosed: the rest of the text
      result.append(Src.substr(from));
      Src = Src.substr(Src.size());
      return result;
    }
    result.append(Src.substr(from, at - from));
    from = at + q.size();
    // In 'a''b',c the second quote is followed by another, so one is kept; the last is followed by
    // a comma, which gives a'b and leaves Src at ,c.
    if (Src.substr(from, q.size()) != q) {  // the closing quote
      Src = Src.substr(from);
      return result;
    }
    result.append(q);
    from += q.size();
  }
}

std::string AnsiDequotedStr(std::string_view S, char32_t Quote) {
  std::string_view rest = S;
  std::string result = AnsiExtractQuotedStr(rest, Quote);
  const std::string q = CharToUtf8(Quote);
  // Tells '', whose text is empty, from abc or an unclosed 'abc, which come back whole.
  const bool enclosed = S.starts_with(q) && S.ends_with(q);
  if ((result.empty() || rest.empty()) && !S.empty() && !enclosed) return std::string(S);
  return result;
}

}  // namespace quil
