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

// Writes the bytes at the end of the file (appended, or the file created or
// replaced), followed by CR LF when AddLineBreak. Empty data leaves an
// existing file as it is. A replacement goes through WriteFileReplacing (a
// link is followed to the file it names); an append that fails takes back
// what it wrote. Either way a failure leaves the old file whole. Errors
// raise EFCreateError / EFOpenError / EWriteError.
void WriteToTXT(std::string_view ArqTXT, std::string_view ABinaryString, bool AppendIfExists = true,
                bool AddLineBreak = true, bool ForceDirectory = false);
// Creates or replaces the file with the bytes.
void WriteToFile(std::string_view Arq, std::string_view ABinaryString, bool ForceDirectory = false);
// Creates or replaces the file with the bytes (empty ones too), through a
// new scratch file beside it that is then renamed over it: the file is never
// seen half-written, and a failed write leaves the old one as it was. The
// file keeps the permissions of the one it replaces. Errors raise
// EFCreateError / EWriteError.
void WriteFileReplacing(std::string_view Arq, std::string_view ABinaryString);
// The same for the content Write puts into the stream it is given.
void WriteFileReplacing(std::string_view Arq, const std::function<void(TStream&)>& Write);
// A file of WriteNewFiles: what follows the prefix in its name, and its
// bytes.
struct TNewFile {
  std::string Rest;
  std::string_view Bytes;
};
// Writes each file into Folder (which ends in '/', or is empty for the
// current one) under Prefix + its Rest, each created anew: when any of
// those names is taken, the prefix becomes Prefix + "-2", "-3", ..., the
// first number under which all of them can be created. A name is taken
// when its file is created, so that no file is ever replaced, by this
// process or another, and no link followed; finding the number looks at a
// count of names that grows with the logarithm of the numbers taken. The
// prefix the files took. A failure removes what the call created and
// raises EFCreateError / EWriteError.
std::string WriteNewFiles(std::string_view Folder, std::string_view Prefix, const std::vector<TNewFile>& Files);
// Appends the line and CR LF; never raises.
void WriteLog(std::string_view ArqTXT, std::string_view ABinaryString, bool Traduz = false);
// Every byte as text: printable ASCII as itself, control bytes by name
// ("[STX]"), any other as "[<decimal>]".
std::string TranslateUnprintable(std::string_view ABinaryString);

// --- INI input -----------------------------------------------------------------------

bool StringIsINI(std::string_view AString);
bool StringIsXML(std::string_view AString);
bool StringIsAFile(std::string_view AString);
// Fills AMemIni from INI text (backslash-x escapes made bytes) or from the
// file it names; raises Exception when it is neither or the file is missing.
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
