#pragma once
// The library's small file-system helpers: folder paths, file searches,
// writing bytes to files and logs, INI data from a file name or from INI
// text, version numbers, and the byte scrambling of passwords kept in
// configuration. Files are written as bytes: the callers pick the encoding.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/codecs/QuilCompress.h"  // UnZip, the decompression entry points
#include "foundation/runtime/FileWriting.h"  // WriteFileReplacing, the one way files are written
#include "foundation/runtime/IniFile.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Types.h"

namespace quil {

inline constexpr char PathDelim = '/';

inline constexpr std::string_view SErrIniStringInvalida = "String INI informada não é válida.";
inline constexpr std::string_view SErrArquivoNaoEncontrado = "Arquivo: %s não encontrado.";

enum TFindFileSortType { fstNone, fstDateTime, fstFileName };
enum TFindFileSortDirection { fsdNone, fsdAscending, fsdDescending };

// --- Paths and searches ------------------------------------------------------------

// The trimmed path ending in '/'; a blank path gives ''.
std::string PathWithDelim(std::string_view APath);
// The folder of the running executable, ending in '/'.
std::string ApplicationPath();
// Clears the list and fills it with the entries matching the mask ('*' and
// '?', any case), prefixed with the mask's folder when IncludePath; sorted by
// name or by time stamp when asked.
void FindFiles(std::string_view FileMask, TStrings& AStringList, bool IncludePath = true,
               TFindFileSortType SortType = fstNone, TFindFileSortDirection SortDirection = fsdAscending);
// At least one entry (file or folder) matches the mask.
bool FilesExists(std::string_view FileMask);

// --- Writing ---------------------------------------------------------------------------

// Writes the bytes, followed by CR LF when AddLineBreak: at the end of the
// file when AppendIfExists (AppendToFile: a regular file only, created new
// when missing), else in a file that replaces whatever held the name
// (WriteFileReplacing: a link there is replaced, never followed). Empty
// data leaves an entry of the name as it is. Either way a failure leaves
// the old file whole. Errors raise EFCreateError / EFOpenError /
// EWriteError.
void WriteToTXT(std::string_view ArqTXT, std::string_view ABinaryString, bool AppendIfExists = true,
                bool AddLineBreak = true, bool ForceDirectory = false);
// Creates or replaces the file with the bytes.
void WriteToFile(std::string_view Arq, std::string_view ABinaryString, bool ForceDirectory = false);
// A file of WriteNewFiles: what follows the prefix in its name, and its
// bytes.
struct TNewFile {
  std::string Rest;
  std::string_view Bytes;
};
// What WriteNewFiles does when the files of a number it looks at hold
// exactly the bytes to write: write them again under a number of their
// own, or keep the ones there.
enum class TIdentical { WriteAgain, KeepTheOne };
// Writes each file into Folder (which ends in '/', or is empty for the
// current one) under Prefix + its Rest, each created anew; a name is taken
// when its file is created, so that no file is ever replaced, by this
// process or another, and no link followed. When any of those names is
// taken (by a file, a folder, a link, a fifo), the prefix becomes Prefix +
// "-N", N being a number under which all of them are free: the looks go
// to 1, 2, 3, 5, 9, ... (1 + a doubling step) until one is free, then
// halve the span between the last taken number looked at and that free
// one, down to a free number right after a taken one. The looks grow with
// the logarithm of the numbers taken. When the taken numbers follow one
// another (as this function leaves them) N is the first free number; past
// a gap it can be a later one: with 1 to 5 and 9 taken, the looks go 1, 2,
// 3, 5, 9, 17, 13, 11, 10 and N is 10. With KeepTheOne, when the files of
// a number looked at (the first, the last taken one and those the search
// passes on its way) are regular files holding the very bytes, nothing is
// written and that number is the one taken. The prefix the files took.
// EFCreateError for a name holding a '/' or "..", for numbers taken up to
// 2^62, and for a failure, which removes what the call created; or
// EWriteError.
std::string WriteNewFiles(std::string_view Folder, std::string_view Prefix, const std::vector<TNewFile>& Files,
                          TIdentical Identical = TIdentical::WriteAgain);
// Appends the line and CR LF; never raises.
void WriteLog(std::string_view ArqTXT, std::string_view ABinaryString, bool Traduz = false);
// Every byte as text: printable ASCII as itself, control bytes by name
// ("[STX]"), any other as "[<decimal>]".
std::string TranslateUnprintable(std::string_view ABinaryString);

// --- INI input -----------------------------------------------------------------------

bool StringIsINI(std::string_view AString);
bool StringIsXML(std::string_view AString);
bool StringIsAFile(std::string_view AString);
// Fills AMemIni from INI text or from the file it names, both read alike:
// past a UTF-8 mark, UTF-8 when the bytes are, else Windows-1252, every
// character as itself. Raises Exception when it is neither or the file is
// missing.
void LerIniArquivoOuString(std::string_view IniArquivoOuString, TMemIniFile& AMemIni);
// The same text, before any INI rule is applied to it, for readers whose
// rules differ from TMemIniFile's: whole, or as lines.
std::string LerTextoIniArquivoOuString(std::string_view IniArquivoOuString);
void LerLinhasIniArquivoOuString(std::string_view IniArquivoOuString, TStrings& ALinhas);

// --- Versions ------------------------------------------------------------------------

// "major.minor.release.build" of the running program's executable; '' for any
// other file, which carries no version information here.
std::string GetFileVersion(std::string_view AFile);
// Positive when VersionStr1 is newer, negative when older, 0 when equal.
int64_t CompareVersions(std::string_view VersionStr1, std::string_view VersionStr2, std::string_view Delimiter = ".");
// A version part comparable as text: digits padded to nine, '' as nine zeros.
std::string FormataSubVer(std::string_view ASubVer);

// --- Other ---------------------------------------------------------------------------

// Each byte exclusive-or the key byte at the same position (the key repeated),
// except a byte equal to its key byte; applying it twice gives the input.
TByteString StrCrypt(std::string_view AString, std::string_view StrChave);
// The error code (the calling thread's last system error when 0) as eight
// upper-case hexadecimal digits.
std::string GetLastErrorAsHexaStr(int WinErro = 0);

}  // namespace quil
