/*
 * Converts 8-bit text to UTF-8 and makes up paths for temporary files. A nonzero code page decides
 * the conversion alone; otherwise the character set is looked up first, and that lookup can throw.
 * The file name routine builds on the folder routines, which settle on a folder path ending in a
 * delimiter.
 */
#include "report/engine/core/CoreText.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <system_error>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilFiles.h"

namespace quil {

namespace {

constexpr unsigned CP_LATIN1 = 28591;

// The platform's character-set table: character set and its code page.
struct TCharsetCodePage {
  int Charset;
  unsigned CodePage;
};
constexpr TCharsetCodePage kCharsetCodePages[] = {
    {0, 1252},   {2, 42},     {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950}, {161, 1253},
    {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874}, {238, 1250},
};

bool IsFolder(const std::string& Path) {
  struct stat st {};
  return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// The three special sets are tested before the table, which has no rows for them. Set 204 gives
// 1251, for example, a page AnsiToUnicode then answers with empty text.
unsigned CharSetToCodePage(int Charset) {
  if (Charset == DEFAULT_CHARSET) return CP_ANSI;
  if (Charset == MAC_CHARSET) return CP_MACCP;
  if (Charset == OEM_CHARSET) return CP_OEMCP;
  for (const TCharsetCodePage& entry : kCharsetCodePages)
    if (entry.Charset == Charset) return entry.CodePage;
  throw EOSError("System Error.  Code: " + std::to_string(EINVAL) + ".\r\n" + std::system_category().message(EINVAL));
}

std::string AnsiToUnicode(std::string_view S, int Charset, unsigned CodePage) {
  const unsigned codePage = CodePage != 0 ? CodePage : CharSetToCodePage(Charset);
  switch (codePage) {
    case CP_ANSI:
      return Cp1252ToUtf8(S);
    case CP_UTF8:
      return std::string(S);
    case CP_LATIN1: {
      std::string text;
      // In Latin-1 a byte's value is its code point, so 0xE9 becomes the two bytes C3 A9. The
      // unsigned type keeps bytes above 0x7F from turning negative.
      for (const unsigned char c : S) AppendUtf8(text, c);
      return text;
    }
    default:
      return {};
  }
}

std::string qdyAnsiToStr(std::string_view S, unsigned CodePage) { return AnsiToUnicode(S, DEFAULT_CHARSET, CodePage); }

std::string qdyStrToWStr(std::string_view S, unsigned) { return std::string(S); }

std::string qdyWStrToStr(std::string_view W, unsigned) { return std::string(W); }

std::string qdyGetTemporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  return PathWithDelim(dir && *dir ? dir : "/tmp");
}

std::string qdyTemporaryFolderOf(std::string_view Dir) {
  std::string folder(Dir);
  if (!IsFolder(folder)) folder = qdyGetTemporaryFolder();
  // The folder cannot be empty here, since IsFolder rejects an empty path, so back() is valid.
  if (folder.back() != PathDelim) folder += PathDelim;
  return folder;
}

std::string qdyGetTempFileName(std::string_view Dir, std::string_view Prefix) {
  const std::string folder = qdyTemporaryFolderOf(Dir);
  // The platform's random name is eight characters, a dot and three more;
  // its first character is left out.
  static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device source;
  // The array size of 37 includes the closing zero, so the last valid index is 37 - 2 = 35.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kCharacters) - 2);
  std::string name;
  // Eleven rounds with the dot at the eighth give a shape like "abcdefg.hij".
  for (int i = 1; i < 12; ++i) name += i == 8 ? '.' : kCharacters[pick(source)];
  return folder + std::string(Prefix) + name;
}

}  // namespace quil
