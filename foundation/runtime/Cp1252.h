#pragma once
// The system ANSI code page: Windows-1252 with our own table. Bytes 81, 8D,
// 8F, 90 and 9D map to U+0081... and back; characters the code page lacks
// become '?'.
#include <string>
#include <string_view>

namespace quil {

// Windows-1252 bytes -> UTF-8 text.
std::string Cp1252ToUtf8(std::string_view bytes);
// UTF-8 text -> Windows-1252 bytes; unmappable characters become '?'.
std::string Utf8ToCp1252(std::string_view text);
// The code point of one Windows-1252 byte.
char32_t Cp1252ToChar(unsigned char b);
// The Windows-1252 byte of a code point, or -1 when the code page lacks it.
int CharToCp1252(char32_t c);

}  // namespace quil
