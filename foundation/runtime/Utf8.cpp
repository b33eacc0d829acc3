#include "foundation/runtime/Utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "foundation/runtime/Cp1252.h"

namespace quil {

namespace {

// The letters a–z raised; every other byte as it is.
constexpr unsigned char UpperAscii(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

// How many of the first n bytes of a and b are the same, eight at a time.
size_t SharedBytes(const char* a, const char* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      // The lowest differing byte in memory order.
      if constexpr (std::endian::native == std::endian::little) return i + std::countr_zero(x ^ y) / 8;
      break;
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

constexpr char32_t kEscapeBase = 0xDC80;  // invalid byte b decodes to kEscapeBase + (b - 0x80)

// Length of a valid sequence at s[i], or 0 when the bytes there are invalid.
size_t ValidSeqLen(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  size_t len;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  char32_t c = b0 & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

char32_t DecodeAt(std::string_view s, size_t i, size_t len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (len == 1) return b0;
  char32_t c = b0 & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

bool IsBlankOrControl(unsigned char c) { return c <= 32; }

}  // namespace

size_t AsciiPrefixLength(std::string_view s) {
  size_t i = 0;
  // Long ASCII runs go 32 bytes at a time, the run's end is then found 8 at a time.
  for (std::uint64_t bloco[4]; i + sizeof bloco <= s.size(); i += sizeof bloco) {
    std::memcpy(bloco, s.data() + i, sizeof bloco);
    if (((bloco[0] | bloco[1] | bloco[2] | bloco[3]) & 0x8080808080808080ULL) != 0) break;
  }
  for (std::uint64_t oito; i + sizeof oito <= s.size(); i += sizeof oito) {
    std::memcpy(&oito, s.data() + i, sizeof oito);
    if (const std::uint64_t altos = oito & 0x8080808080808080ULL) {
      // The lowest byte in memory order with its top bit set.
      if constexpr (std::endian::native == std::endian::little) return i + std::countr_zero(altos) / 8;
      break;
    }
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    // Whole documents pass here.
    i += AsciiPrefixLength(s.substr(i));
    if (i == s.size()) break;
    const size_t len = ValidSeqLen(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

size_t Utf8CharLen(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  const size_t len = ValidSeqLen(s, i);
  return len == 0 ? 1 : len;
}

char32_t NextChar(std::string_view s, size_t& i) {
  const size_t len = ValidSeqLen(s, i);
  if (len == 0) {
    const auto b = static_cast<unsigned char>(s[i++]);
    return kEscapeBase + (b - 0x80);
  }
  const char32_t c = DecodeAt(s, i, len);
  i += len;
  return c;
}

std::u32string Utf8ToU32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(NextChar(s, i));
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c >= kEscapeBase && c <= kEscapeBase + 0x7F) {
    out.push_back(static_cast<char>(0x80 + (c - kEscapeBase)));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    AppendUtf8(out, 0xFFFD);
  }
}

std::string CharToUtf8(char32_t c) {
  std::string s;
  AppendUtf8(s, c);
  return s;
}

std::string U32ToUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) AppendUtf8(out, c);
  return out;
}

size_t ByteOffsetOfChar(std::string_view s, int charIndex) {
  if (charIndex <= 1) return 0;
  size_t i = 0;
  for (int n = 1; n < charIndex && i < s.size(); ++n) i += Utf8CharLen(s, i);
  return i;
}

int Length(std::string_view s) {
  int n = 0;
  for (size_t i = 0; i < s.size(); i += Utf8CharLen(s, i)) ++n;
  return n;
}

std::string Copy(std::string_view s, int index, int count) {
  if (count <= 0) return {};
  if (index < 1) index = 1;
  const size_t start = ByteOffsetOfChar(s, index);
  size_t end = start;
  for (int n = 0; n < count && end < s.size(); ++n) end += Utf8CharLen(s, end);
  return std::string(s.substr(start, end - start));
}

std::string Copy(std::string_view s, int index) {
  if (index < 1) index = 1;
  return std::string(s.substr(ByteOffsetOfChar(s, index)));
}

int Pos(std::string_view sub, std::string_view s, int offset) {
  if (sub.empty() || s.empty() || offset < 1) return 0;
  // A byte match counts only from the first byte of a character to the last
  // byte of one: a needle that is not valid UTF-8 may match inside a
  // character, and that is no position of the text.
  size_t at = ByteOffsetOfChar(s, offset);  // the character `index` starts here
  int index = offset;
  for (size_t found = s.find(sub, at); found != std::string_view::npos; found = s.find(sub, found + 1)) {
    while (at < found) {
      at += Utf8CharLen(s, at);
      ++index;
    }
    if (at != found) continue;
    size_t end = at;
    while (end < found + sub.size()) end += Utf8CharLen(s, end);
    if (end == found + sub.size()) return index;
  }
  return 0;
}

std::string LeftStr(std::string_view s, int count) { return Copy(s, 1, count); }

std::string RightStr(std::string_view s, int count) {
  if (count <= 0) return {};
  const int len = Length(s);
  if (count >= len) return std::string(s);
  return Copy(s, len - count + 1, count);
}

void Delete(std::string& s, int index, int count) {
  if (index < 1 || count <= 0) return;
  const size_t start = ByteOffsetOfChar(s, index);
  if (start >= s.size()) return;
  size_t end = start;
  for (int n = 0; n < count && end < s.size(); ++n) end += Utf8CharLen(s, end);
  s.erase(start, end - start);
}

void Insert(std::string_view sub, std::string& s, int index) {
  const size_t at = ByteOffsetOfChar(s, index < 1 ? 1 : index);
  s.insert(at, sub);
}

std::string StringOfChar(char32_t c, int count) {
  const std::string one = CharToUtf8(c);
  return DupeString(one, count);
}

std::string DupeString(std::string_view s, int count) {
  std::string out;
  if (count <= 0) return out;
  out.reserve(s.size() * static_cast<size_t>(count));
  for (int n = 0; n < count; ++n) out.append(s);
  return out;
}

char32_t CharAt(std::string_view s, int index) {
  if (index < 1) return 0;
  size_t i = ByteOffsetOfChar(s, index);
  if (i >= s.size()) return 0;
  return NextChar(s, i);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlankOrControl(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsBlankOrControl(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsBlankOrControl(static_cast<unsigned char>(s[b]))) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) { return std::string(TrimRightView(s)); }

std::string_view TrimRightView(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsBlankOrControl(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(0, e);
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
  return out;
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

char32_t AnsiUpperChar(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  switch (c) {
    case 0xFF:
      return 0x178;  // ÿ -> Ÿ
    case 0x161:
      return 0x160;  // š
    case 0x153:
      return 0x152;  // œ
    case 0x17E:
      return 0x17D;  // ž
    default:
      return c;
  }
}

char32_t AnsiLowerChar(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  switch (c) {
    case 0x178:
      return 0xFF;
    case 0x160:
      return 0x161;
    case 0x152:
      return 0x153;
    case 0x17D:
      return 0x17E;
    default:
      return c;
  }
}

namespace {
template <typename Map>
std::string MapChars(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out.push_back(static_cast<char>(map(static_cast<unsigned char>(s[i]))));
      ++i;
    } else {
      AppendUtf8(out, map(NextChar(s, i)));
    }
  }
  return out;
}
}  // namespace

std::string AnsiUpperCase(std::string_view s) { return MapChars(s, AnsiUpperChar); }
std::string AnsiLowerCase(std::string_view s) { return MapChars(s, AnsiLowerChar); }

int CompareStr(std::string_view a, std::string_view b) { return a.compare(b); }

int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = UpperAscii(static_cast<unsigned char>(a[i]));
    const unsigned char y = UpperAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

namespace {

// AnsiCompareText from the first character that is not ASCII on either side
// (both texts have a character start at `i`), apart so the ASCII comparison
// before it stays short.
[[gnu::noinline]] int CompareCharactersFrom(std::string_view a, std::string_view b, size_t i) {
  size_t j = i;
  while (i < a.size() && j < b.size()) {
    const char32_t x = AnsiUpperChar(NextChar(a, i));
    const char32_t y = AnsiUpperChar(NextChar(b, j));
    if (x != y) return x < y ? -1 : 1;
  }
  if (i == a.size() && j == b.size()) return 0;
  return i == a.size() ? -1 : 1;
}

}  // namespace

int AnsiCompareText(std::string_view a, std::string_view b) {
  // Identical bytes are equal characters: skip them back to the end of the
  // last ASCII one among them, where a character starts in both texts (no
  // character runs on over an ASCII byte). Sorted lists compare texts that
  // share long beginnings.
  const size_t n = std::min(a.size(), b.size());
  size_t i = SharedBytes(a.data(), b.data(), n);
  while (i > 0 && static_cast<unsigned char>(a[i - 1]) >= 0x80) --i;
  // Codes and tag names are mostly ASCII: compare bytes until either side
  // leaves ASCII, then go on character by character from there.
  for (; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x | y) >= 0x80) return CompareCharactersFrom(a, b, i);
    const unsigned char upperX = UpperAscii(x), upperY = UpperAscii(y);
    if (upperX != upperY) return upperX < upperY ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) == 0; }

size_t AnsiTextHash(std::string_view s) {
  // FNV-1a over the characters as AnsiCompareText compares them.
  uint64_t hash = 14695981039346656037ULL;
  const auto mix = [&hash](char32_t c) {
    hash ^= c;
    hash *= 1099511628211ULL;
  };
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      mix(UpperAscii(b));
      ++i;
    } else {
      mix(AnsiUpperChar(NextChar(s, i)));
    }
  }
  return static_cast<size_t>(hash);
}

bool StartsStr(std::string_view prefix, std::string_view s) { return s.substr(0, prefix.size()) == prefix; }

bool EndsStr(std::string_view suffix, std::string_view s) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool StartsText(std::string_view prefix, std::string_view s) {
  return s.size() >= prefix.size() && AnsiSameText(s.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view s) {
  return s.size() >= suffix.size() && AnsiSameText(s.substr(s.size() - suffix.size()), suffix);
}

bool ContainsStr(std::string_view s, std::string_view sub) { return s.find(sub) != std::string_view::npos; }

bool ContainsText(std::string_view s, std::string_view sub) {
  return AnsiUpperCase(s).find(AnsiUpperCase(sub)) != std::string::npos;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const char32_t c = NextChar(s, i);
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char32_t unit = s[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (s[++i] - 0xDC00));
    } else if (unit >= 0xD800 && unit < 0xE000) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

namespace {

// Where a cut at most MaxBytes into Text falls between characters.
size_t CharacterCut(std::string_view Text, size_t MaxBytes) {
  size_t cut = std::min(Text.size(), MaxBytes);
  // A character is four bytes at most: past three continuation bytes the
  // text is no UTF-8 there anyway.
  for (int step = 0; step < 3 && cut > 0 && cut < Text.size() && (static_cast<uint8_t>(Text[cut]) & 0xC0) == 0x80;
       ++step)
    --cut;
  return cut;
}

}  // namespace

std::string TextExcerpt(std::string_view Bytes, size_t MaxBytes, bool KeepLineBreaks) {
  std::string_view cut = Bytes.substr(0, CharacterCut(Bytes, MaxBytes));
  std::string text;
  if (IsValidUtf8(cut)) {
    text.assign(cut);
  } else {
    // Each byte may take up to three: cut again, now between characters.
    text = Cp1252ToUtf8(cut);
    text.resize(CharacterCut(text, MaxBytes));
  }
  for (char& c : text) {
    const auto u = static_cast<uint8_t>(c);
    const bool lineBreak = c == '\r' || c == '\n' || c == '\t';
    if ((u < 0x20 && !(KeepLineBreaks && lineBreak)) || u == 0x7F) c = ' ';
  }
  return text;
}

}  // namespace quil
