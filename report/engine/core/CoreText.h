#pragma once
// The core's text and file routines: 8-bit text by code page or character
// set, the wide-text conversions of the core units, and the temporary
// folder and temporary names.
#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

// Character sets of fonts, and the code pages the platform names by number.
inline constexpr int DEFAULT_CHARSET = 1;
inline constexpr int MAC_CHARSET = 77;
inline constexpr int OEM_CHARSET = 255;
inline constexpr unsigned CP_OEMCP = 1;
inline constexpr unsigned CP_MACCP = 2;
inline constexpr unsigned CP_UTF8 = 65001;
// The system's ANSI code page.
inline constexpr unsigned CP_ANSI = 1252;

// The 8-bit text S converted from CodePage (from the code page of Charset
// when CodePage is 0). The platform converts Windows-1252 and UTF-8; text in
// any other code page yields no characters, so the result is empty.
std::string AnsiToUnicode(std::string_view S, int Charset, unsigned CodePage);
// DEFAULT_CHARSET gives the ANSI code page, MAC_CHARSET and OEM_CHARSET the
// platform's identifiers of its Macintosh and OEM code pages, any other
// character set the code page of the platform's character-set table; one
// the table lacks raises EOSError.
unsigned CharSetToCodePage(int Charset);
// AnsiToUnicode(S, DEFAULT_CHARSET, CodePage).
std::string qdyAnsiToStr(std::string_view S, unsigned CodePage);
// Both wide text types are UTF-8 here: the text itself, whatever CodePage.
std::string qdyStrToWStr(std::string_view S, unsigned CodePage);
std::string qdyWStrToStr(std::string_view W, unsigned CodePage);

// $TMPDIR, or /tmp when it is unset or empty; ending in '/'.
std::string qdyGetTemporaryFolder();
// Dir, or the temporary folder when Dir is empty or no folder; ending in
// '/'.
std::string qdyTemporaryFolderOf(std::string_view Dir);
// Dir (the temporary folder when Dir is empty or no folder), '/', Prefix
// and seven random characters, a dot and three more. The file is not created.
std::string qdyGetTempFileName(std::string_view Dir, std::string_view Prefix);

}  // namespace quil
