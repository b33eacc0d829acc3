/*
 * Converts between Windows-1252 bytes and UTF-8 text, copying ASCII runs whole and mapping the
 * rest one character at a time. Both directions rest on the table kHigh, read by index one way and
 * searched the other, so a change to it changes both alike.
 */
#include "foundation/runtime/Cp1252.h"

#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {
// Code points of bytes 0x80..0x9F; the five undefined bytes map to themselves.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};
}  // namespace

char32_t Cp1252ToChar(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F) return kHigh[b - 0x80];
  return b;
}

int CharToCp1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  // The place found gives the byte: U+2122 stands at 25, so it becomes 0x99.
  for (int k = 0; k < 32; ++k)
    if (kHigh[k] == c) return 0x80 + k;
  return -1;
}

// ASCII is the same bytes in both: its runs are copied whole.

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t ascii = AsciiPrefixLength(bytes.substr(i));
    out.append(bytes.substr(i, ascii));
    i += ascii;
    // Text ending in ASCII has no byte left to map; otherwise the loop's ++i steps over the one
    // mapped below.
    if (i == bytes.size()) break;
    AppendUtf8(out, Cp1252ToChar(static_cast<unsigned char>(bytes[i])));
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t ascii = AsciiPrefixLength(text.substr(i));
    out.append(text.substr(i, ascii));
    i += ascii;
    if (i == text.size()) break;
    // NextChar moves i past the character, as the loop has no step of its own.
    const int mapped = CharToCp1252(NextChar(text, i));
    out.push_back(mapped < 0 ? '?' : static_cast<char>(mapped));
  }
  return out;
}

}  // namespace quil
