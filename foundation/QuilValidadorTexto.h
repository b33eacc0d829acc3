/*
 * Tests and filters text byte by byte against ASCII ranges, whatever the locale, so the bytes of a
 * multi-byte UTF-8 character count as neither digit nor letter.
 */
#pragma once
// Interim text tests until the shared text helpers land.
#include <algorithm>
#include <string>
#include <string_view>

namespace quil::valtexto {

inline bool IsNum(char c) { return c >= '0' && c <= '9'; }
inline bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Empty text is no number; a sign or a decimal point fails as well.
inline bool StrIsNumber(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsNum); }
// Empty text passes here, unlike in StrIsNumber.
inline bool StrIsAlphaNum(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return IsNum(c) || IsAlpha(c); });
}
inline std::string OnlyNumber(std::string_view s) {
  std::string r;
  for (char c : s) if (IsNum(c)) r += c;
  return r;
}
inline std::string OnlyAlphaNum(std::string_view s) {
  std::string r;
  for (char c : s) if (IsNum(c) || IsAlpha(c)) r += c;
  return r;
}
inline std::string QuilStr(std::string_view s) { return std::string(s); }

}  // namespace quil::valtexto
