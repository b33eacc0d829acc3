#include "foundation/runtime/MaskText.h"

#include <vector>

#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

enum class TCase { None, Upper, Lower };

// One position of the mask: a literal, or a place one character of the value
// goes to.
struct TMaskPos {
  bool Literal;
  char32_t Char;  // the literal
  TCase Case;
};

struct TParsedMask {
  std::vector<TMaskPos> Positions;
  bool RightAligned = false;
};

bool IsMaskChar(char32_t c) {
  switch (c) {
    case U'L':
    case U'l':
    case U'A':
    case U'a':
    case U'C':
    case U'c':
    case U'0':
    case U'9':
    case U'#':
      return true;
    default:
      return false;
  }
}

TParsedMask ParseMask(const std::u32string& mask, const TFormatSettings& settings) {
  TParsedMask parsed;
  TCase mode = TCase::None;
  for (size_t i = 0; i < mask.size(); ++i) {
    const char32_t c = mask[i];
    if (c == U'!') {
      parsed.RightAligned = true;
    } else if (c == U'>') {
      mode = TCase::Upper;
    } else if (c == U'<') {
      if (i + 1 < mask.size() && mask[i + 1] == U'>') {
        mode = TCase::None;
        ++i;
      } else {
        mode = TCase::Lower;
      }
    } else if (c == U'\\' && i + 1 < mask.size()) {
      parsed.Positions.push_back({true, mask[++i], mode});
    } else if (c == U':') {
      parsed.Positions.push_back({true, static_cast<unsigned char>(settings.TimeSeparator), mode});
    } else if (c == U'/') {
      parsed.Positions.push_back({true, static_cast<unsigned char>(settings.DateSeparator), mode});
    } else {
      parsed.Positions.push_back({!IsMaskChar(c), c, mode});
    }
  }
  return parsed;
}

char32_t Cased(char32_t c, TCase mode) {
  switch (mode) {
    case TCase::Upper:
      return AnsiUpperChar(c);
    case TCase::Lower:
      return AnsiLowerChar(c);
    case TCase::None:
      break;
  }
  return c;
}

// Piece aligned to n characters: cut and padded with blanks on the side the
// alignment leaves free.
std::u32string Aligned(std::u32string_view piece, size_t n, bool right) {
  if (piece.size() >= n) return std::u32string(right ? piece.substr(piece.size() - n) : piece.substr(0, n));
  std::u32string padded(n - piece.size(), U' ');
  return right ? padded + std::u32string(piece) : std::u32string(piece) + padded;
}

}  // namespace

TEditMaskFields SplitEditMask(std::string_view EditMask) {
  // Field boundaries: semicolons not escaped by a backslash.
  std::vector<size_t> separators;
  for (size_t i = 0; i < EditMask.size(); ++i) {
    if (EditMask[i] == '\\')
      ++i;
    else if (EditMask[i] == ';')
      separators.push_back(i);
  }
  TEditMaskFields fields;
  const size_t n = separators.size();
  if (n == 0) {
    fields.Mask = EditMask;
    return fields;
  }
  // The last two fields are the flag and the blank; with one separator, the
  // one field after it is the flag.
  const size_t flagSep = n >= 2 ? separators[n - 2] : separators[0];
  fields.Mask = EditMask.substr(0, flagSep);
  const size_t flagEnd = n >= 2 ? separators[n - 1] : EditMask.size();
  const std::string_view flag = EditMask.substr(flagSep + 1, flagEnd - flagSep - 1);
  fields.SaveLiterals = flag != "0";
  if (n >= 2) {
    const std::string_view blank = EditMask.substr(separators[n - 1] + 1);
    if (!blank.empty()) fields.Blank = CharAt(blank, 1);
  }
  return fields;
}

std::string FormatMaskText(std::string_view EditMask, std::string_view Value, const TFormatSettings& Settings) {
  const TEditMaskFields fields = SplitEditMask(EditMask);
  if (fields.Mask.empty()) return std::string(Value);
  const TParsedMask mask = ParseMask(Utf8ToU32(fields.Mask), Settings);
  const std::u32string value = Utf8ToU32(Value);
  const std::vector<TMaskPos>& positions = mask.Positions;
  std::u32string result;
  result.reserve(positions.size());

  // Fills the positions [from, to) with the characters of piece.
  auto fill = [&](size_t from, size_t to, std::u32string_view piece) {
    size_t places = 0;
    for (size_t p = from; p < to; ++p) places += positions[p].Literal ? 0 : 1;
    const std::u32string chars = Aligned(piece, places, mask.RightAligned);
    size_t next = 0;
    for (size_t p = from; p < to; ++p)
      result += positions[p].Literal ? positions[p].Char : Cased(chars[next++], positions[p].Case);
  };

  if (!fields.SaveLiterals) {
    fill(0, positions.size(), value);
    return U32ToUtf8(result);
  }
  // The value holds the literals: each run of places takes what precedes the
  // run's literal in the value, and the value goes on after that literal.
  size_t taken = 0;
  size_t p = 0;
  while (p < positions.size()) {
    size_t q = p;
    while (q < positions.size() && !positions[q].Literal) ++q;
    const std::u32string_view rest = std::u32string_view(value).substr(taken);
    if (q == positions.size()) {
      fill(p, q, rest);
      break;
    }
    const size_t at = rest.find(positions[q].Char);
    fill(p, q, rest.substr(0, at));
    taken = at == std::u32string_view::npos ? value.size() : taken + at + 1;
    result += positions[q].Char;
    p = q + 1;
  }
  return U32ToUtf8(result);
}

}  // namespace quil
