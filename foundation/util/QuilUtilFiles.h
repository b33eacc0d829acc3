#pragma once
// The library's small file-system helpers: folder paths, file searches,
// writing bytes to files and logs, INI data from a file name or from INI
// text, version numbers, and the byte scrambling of passwords kept in
// configuration. Files are written as bytes: the callers pick the encoding.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/codecs/QuilCompress.h"  // UnZip, the decompression entry points
#include "foundation/runtime/FileWriting.h"  // the one way files are written: replaced, numbered, appended
#include "foundation/runtime/IniFile.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Types.h"
#include "foundation/util/QuilBase.h"

namespace quil {

inline constexpr char PathDelim = '/';

inline constexpr std::string_view SErrIniStringInvalida = "String INI informada não é válida.";
inline constexpr std::string_view SErrArquivoNaoEncontrado = "Arquivo: %s não encontrado.";

enum TFindFileSortType { fstNone, fstDateTime, fstFileName };
enum TFindFileSortDirection { fsdNone, fsdAscending, fsdDescending };
// Which entries a search lists: every one, or the regular files only (no
// folder, link, fifo nor device), for a reader of what it finds.
enum class TFindEntries { All, RegularFiles };

// --- Paths and searches ------------------------------------------------------------

// The trimmed path ending in '/'; a blank path gives ''.
std::string PathWithDelim(std::string_view APath);
// The folder of the running executable, ending in '/'.
std::string ApplicationPath();
// Clears the list and fills it with the entries matching the mask ('*' and
// '?', any case), prefixed with the mask's folder when IncludePath; sorted by
// name or by time stamp when asked.
void FindFiles(std::string_view FileMask, TStrings& AStringList, bool IncludePath = true,
               TFindFileSortType SortType = fstNone, TFindFileSortDirection SortDirection = fsdAscending,
               TFindEntries Entries = TFindEntries::All);
// At least one entry (file or folder) matches the mask.
bool FilesExists(std::string_view FileMask);

// --- Writing ---------------------------------------------------------------------------

// Writes the bytes, followed by CR LF when AddLineBreak: at the end of the
// file when AppendIfExists (AppendToFile: a regular file only, created new
// when missing), else in a file that replaces whatever held the name
// (WriteFileReplacing: a link there is replaced, never followed). Empty
// data leaves an entry of the name as it is. Either way a failure leaves
// the old file whole. ForceDirectory makes the folders missing on the way
// (Options.MakeFolders). Errors raise EFCreateError / EFOpenError /
// EWriteError.
void WriteToTXT(std::string_view ArqTXT, std::string_view ABinaryString, bool AppendIfExists = true,
                bool AddLineBreak = true, bool ForceDirectory = false, const TWriteOptions& Options = {});
// Creates or replaces the file with the bytes.
void WriteToFile(std::string_view Arq, std::string_view ABinaryString, bool ForceDirectory = false,
                 const TWriteOptions& Options = {});
// Appends the line and CR LF; never raises: the reason the line was lost
// (the message of the error), or "" when it was written.
std::string WriteLog(std::string_view ArqTXT, std::string_view ABinaryString, bool Traduz = false);

// What a component tells its error or log handler when a line of its log
// file was lost; the reason follows.
inline constexpr std::string_view SLogNaoGravado = "ERRO: Arquivo de log não gravado: ";

// A component's log file. Its lines are appended as WriteLog appends them;
// a line that cannot be written is lost, the work goes on, and the first
// one lost is told to Handler (the component's log handler, whose answer
// counts for nothing here; without one, to the standard error) with
// SLogNaoGravado and why, the next ones not, until a line is written again.
class TLogFile {
public:
  void Write(std::string_view ArqTXT, std::string_view Line, const TQuilGravarLog& Handler, bool Traduz = false);

private:
  std::atomic<bool> FTold{false};
};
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
