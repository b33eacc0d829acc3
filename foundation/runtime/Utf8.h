#pragma once
// Character helpers over UTF-8 text. Text is std::string holding UTF-8; every
// position and length here counts characters (code points), 1-based like the
// runtime's string functions. A byte that is not part of a valid UTF-8
// sequence counts as one character and is kept as it is.
#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

// Decoding and encoding. Invalid bytes decode to U+DC80 + byte, and encode
// back to the same byte, so a round trip never changes the bytes.
bool IsValidUtf8(std::string_view s);
// How many bytes s starts with that are ASCII (below 0x80); whole documents
// are mostly such runs, counted 32 bytes at a time, their end 8 at a time.
size_t AsciiPrefixLength(std::string_view s);
std::u32string Utf8ToU32(std::string_view s);
std::string U32ToUtf8(std::u32string_view s);
void AppendUtf8(std::string& out, char32_t c);
std::string CharToUtf8(char32_t c);
// Byte length of the character starting at s[i] (1 for an invalid byte).
size_t Utf8CharLen(std::string_view s, size_t i);
// Decodes the character at s[i] and advances i past it.
char32_t NextChar(std::string_view s, size_t& i);
// Byte offset of the 1-based character index (clamped to [0, size]).
size_t ByteOffsetOfChar(std::string_view s, int charIndex);

// Runtime string functions, counting characters.
int Length(std::string_view s);
std::string Copy(std::string_view s, int index, int count);
std::string Copy(std::string_view s, int index);  // to the end
// The first position of sub in s at or after character offset, 0 for none. A
// match covers whole characters: bytes matched inside one are no position.
int Pos(std::string_view sub, std::string_view s, int offset = 1);
std::string LeftStr(std::string_view s, int count);
std::string RightStr(std::string_view s, int count);
void Delete(std::string& s, int index, int count);
void Insert(std::string_view sub, std::string& s, int index);
std::string StringOfChar(char32_t c, int count);
std::string DupeString(std::string_view s, int count);
// The character at a 1-based index (0 when out of range).
char32_t CharAt(std::string_view s, int index);

// Trimming removes blanks and control characters (code <= 32) at the ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// Trim and TrimRight without a copy: the view of the kept characters.
std::string_view TrimView(std::string_view s);
std::string_view TrimRightView(std::string_view s);

// Case mapping. UpperCase/LowerCase map ASCII letters only; the Ansi forms
// also map the accented letters of Latin-1 (and the Windows-1252 extras).
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
char32_t AnsiUpperChar(char32_t c);
char32_t AnsiLowerChar(char32_t c);

// Comparisons: CompareStr is byte order; CompareText ignores ASCII case;
// AnsiCompareText ignores the case of Latin-1 letters too. Results are <0, 0, >0.
int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
// A hash that agrees with AnsiSameText: texts it finds equal hash alike.
size_t AnsiTextHash(std::string_view s);
bool StartsStr(std::string_view prefix, std::string_view s);
bool EndsStr(std::string_view suffix, std::string_view s);
bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);
bool ContainsStr(std::string_view s, std::string_view sub);
bool ContainsText(std::string_view s, std::string_view sub);

// A text quoted in a message: at most MaxBytes bytes of Bytes, cut
// between characters, read as Windows-1252 when it is not UTF-8, and its
// control characters as blanks (line breaks and tabs too, unless
// KeepLineBreaks): valid UTF-8, whatever bytes came.
std::string TextExcerpt(std::string_view Bytes, size_t MaxBytes, bool KeepLineBreaks = false);

// UTF-16 (code units in native order) and back. Characters above U+FFFF are
// surrogate pairs; a lone surrogate becomes U+FFFD in UTF-8, and an invalid
// byte of UTF-8 becomes its escape code unit (U+DC80 + byte).
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

}  // namespace quil
