#include "foundation/util/QuilUtilFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>

#include "Version.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilStrings.h"

namespace quil {

namespace {

namespace fs = std::filesystem;

// '*' any run of characters, '?' one character; letters in any case.
bool MatchesMask(std::u32string_view name, std::u32string_view mask) {
  size_t n = 0, m = 0, starMask = std::u32string_view::npos, starName = 0;
  while (n < name.size()) {
    // A '*' in the mask is a wildcard even where the name holds a '*' itself.
    if (m < mask.size() && mask[m] == U'*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && (mask[m] == U'?' || AnsiUpperChar(mask[m]) == AnsiUpperChar(name[n]))) {
      ++n, ++m;
    } else if (starMask != std::u32string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == U'*') ++m;
  return m == mask.size();
}

// Calls visit(name) for each entry of the mask's folder that matches its
// name part, "." and ".." left out, until visit returns false.
template <typename Visit>
void ForEachMatch(std::string_view FileMask, Visit visit) {
  const size_t slash = FileMask.rfind(PathDelim);
  const std::string folder(slash == std::string_view::npos ? std::string_view() : FileMask.substr(0, slash + 1));
  std::u32string mask = Utf8ToU32(FileMask.substr(folder.size()));
  if (mask == U"*.*") mask = U"*";  // also names without an extension
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!dir) return;
  std::string previous;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == previous) break;
    previous = name;
    if (name == "." || name == ".." || !MatchesMask(Utf8ToU32(name), mask)) continue;
    if (!visit(folder, name)) break;
  }
}

TDateTime FileTimeStamp(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return UTCToLocal(UnixToDateTime(info.st_mtime));
}

const char* ControlName(unsigned char b) {
  switch (b) {
    case 0:
      return "NUL";
    case 1:
      return "SOH";
    case 2:
      return "STX";
    case 3:
      return "ETX";
    case 5:
      return "ENQ";
    case 6:
      return "ACK";
    case 8:
      return "BS";
    case 9:
      return "TAB";
    case 10:
      return "LF";
    case 12:
      return "FF";
    case 13:
      return "CR";
    case 17:
      return "WAK";
    case 21:
      return "NAK";
    case 27:
      return "ESC";
    case 28:
      return "FS";
    case 29:
      return "GS";
    default:
      return nullptr;
  }
}

}  // namespace

// --- Paths and searches ------------------------------------------------------------

std::string PathWithDelim(std::string_view APath) {
  std::string path = Trim(APath);
  if (!path.empty() && path.back() != PathDelim) path += PathDelim;
  return path;
}

std::string ApplicationPath() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return PathWithDelim(error ? fs::current_path().string() : exe.parent_path().string());
}

void FindFiles(std::string_view FileMask, TStrings& AStringList, bool IncludePath, TFindFileSortType SortType,
               TFindFileSortDirection SortDirection) {
  AStringList.Clear();
  TStringList items;
  constexpr size_t stampLength = 15;  // "yyyymmddhhnnss|"
  ForEachMatch(FileMask, [&](const std::string& folder, const std::string& name) {
    std::string item = (IncludePath ? folder : std::string()) + name;
    if (SortType == fstDateTime) item = DTtoS(FileTimeStamp(folder + name)) + "|" + item;
    items.Add(item);
    return true;
  });
  if (SortType != fstNone) items.Sort();
  const int count = items.Count();
  for (int i = 0; i < count; ++i) {
    const int index = SortType != fstNone && SortDirection == fsdDescending ? count - 1 - i : i;
    std::string item = items.Strings(index);
    if (SortType == fstDateTime) item.erase(0, stampLength);
    AStringList.Add(item);
  }
}

bool FilesExists(std::string_view FileMask) {
  bool found = false;
  ForEachMatch(FileMask, [&found](const std::string&, const std::string&) {
    found = true;
    return false;
  });
  return found;
}

// --- Writing ---------------------------------------------------------------------------

void WriteToTXT(std::string_view ArqTXT, std::string_view ABinaryString, bool AppendIfExists, bool AddLineBreak,
                bool ForceDirectory) {
  if (ArqTXT.empty()) return;
  const std::string name(ArqTXT);
  // Whatever holds the name counts as the file: a link there is not looked
  // through.
  struct stat entry {};
  const bool exists = ::lstat(name.c_str(), &entry) == 0;
  if (exists && ABinaryString.empty()) return;
  if (!exists && ForceDirectory) {
    const fs::path folder = fs::path(name).parent_path();
    std::error_code error;
    // A folder that cannot be made shows up as the file's creation error.
    if (!folder.empty()) fs::create_directories(folder, error);
  }
  std::string bytes(ABinaryString);
  if (AddLineBreak) bytes += "\r\n";
  if (AppendIfExists)
    AppendToFile(name, bytes);
  else
    WriteFileReplacing(name, bytes);
}

void WriteToFile(std::string_view Arq, std::string_view ABinaryString, bool ForceDirectory) {
  WriteToTXT(Arq, ABinaryString, false, false, ForceDirectory);
}

namespace {

// Numbers the search may reach: the doubling steps stay far from the end of
// the integers, and a folder holding every number it looks at up to there
// ends the search with an error, not a name.
constexpr int64_t kLastNumber = int64_t{1} << 62;
// Creations a writer may lose to others taking the name it found free
// between its look and its creation, before it gives up.
constexpr int kCreationAttempts = 1000;

// The prefix numbered: the first is the prefix itself.
std::string NumberedPrefix(std::string_view Prefix, int64_t Number) {
  return Number == 1 ? std::string(Prefix) : std::string(Prefix) + "-" + std::to_string(Number);
}

// The file holds exactly the bytes: a regular file (not a link to one) of
// their size, read no further than that.
bool HoldsBytes(const std::string& Name, std::string_view Bytes) {
  const int handle = ::open(Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) return false;
  struct stat info {};
  bool same = ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<uint64_t>(info.st_size) == static_cast<uint64_t>(Bytes.size());
  char block[65536];
  for (size_t at = 0; same && at < Bytes.size();) {
    const ssize_t n = ::read(handle, block, std::min(sizeof block, Bytes.size() - at));
    if (n < 0 && errno == EINTR) continue;
    same = n > 0 && Bytes.substr(at, static_cast<size_t>(n)) == std::string_view(block, static_cast<size_t>(n));
    at += n > 0 ? static_cast<size_t>(n) : 0;
  }
  ::close(handle);
  return same;
}

// What the names of one number hold.
enum class TNumberLook { Free, Taken, Same };

// The looks of one call of WriteNewFiles at the names of a number.
class TNumbering {
public:
  TNumbering(std::string Folder, std::string_view Prefix, const std::vector<TNewFile>& Files, TIdentical Identical)
      : FFolder(std::move(Folder)), FPrefix(Prefix), FFiles(Files), FIdentical(Identical) {}

  // Free when no entry (a file, a folder, a link, a fifo) holds any of the
  // names; Same when, asked to keep the one, every name is a file that
  // holds its bytes already.
  TNumberLook Look(int64_t Number) const {
    const std::string prefix = FFolder + NumberedPrefix(FPrefix, Number);
    size_t held = 0;
    struct stat entry {};
    for (const TNewFile& file : FFiles) held += ::lstat((prefix + file.Rest).c_str(), &entry) == 0 ? 1 : 0;
    if (held == 0) return TNumberLook::Free;
    if (FIdentical != TIdentical::KeepTheOne || held != FFiles.size()) return TNumberLook::Taken;
    const bool same = std::all_of(FFiles.begin(), FFiles.end(),
                                  [&](const TNewFile& F) { return HoldsBytes(prefix + F.Rest, F.Bytes); });
    return same ? TNumberLook::Same : TNumberLook::Taken;
  }

  // A number from From on whose names are free, or whose files hold the
  // bytes (Same), as WriteNewFiles tells. The looks assume that the numbers
  // a folder holds are taken one after another, which is what makes their
  // count grow with the logarithm of the numbers taken; the doubling step
  // is bounded by kLastNumber, so that any folder ends the search.
  std::pair<int64_t, TNumberLook> FreeNumber(int64_t From) const {
    if (const TNumberLook look = Look(From); look != TNumberLook::Taken) return {From, look};
    int64_t taken = From, free = 0;
    for (int64_t step = 1;; step *= 2) {
      if (step > kLastNumber - From)
        throw EFCreateError("Cannot create file " +
                            FileErrorText(FFolder + std::string(FPrefix) + Rest(),
                                          "Every number looked at up to " + std::to_string(kLastNumber) + " is taken"));
      const int64_t number = From + step;
      const TNumberLook look = Look(number);
      if (look == TNumberLook::Same) return {number, look};
      if (look == TNumberLook::Free) {
        free = number;
        break;
      }
      taken = number;
    }
    while (free - taken > 1) {
      const int64_t middle = taken + (free - taken) / 2;
      const TNumberLook look = Look(middle);
      if (look == TNumberLook::Same) return {middle, look};
      (look == TNumberLook::Free ? free : taken) = middle;
    }
    return {free, TNumberLook::Free};
  }

private:
  std::string Rest() const { return FFiles.empty() ? std::string() : FFiles.front().Rest; }

  std::string FFolder;
  std::string_view FPrefix;
  const std::vector<TNewFile>& FFiles;
  TIdentical FIdentical;
};

// The files of one prefix, created together: all of them, or none.
class TNewFileSet {
public:
  ~TNewFileSet() { Discard(); }
  // Creates every file; false, with none left, when a name is taken.
  bool Create(const std::string& Prefix, const std::vector<TNewFile>& Files) {
    for (const TNewFile& file : Files) {
      const std::string name = Prefix + file.Rest;
      int error = 0;
      const int handle = CreateNewFile(name, 0666, error);
      if (handle < 0) {
        Discard();
        if (error == EEXIST) return false;
        throw EFCreateError("Cannot create file " + FileErrorText(name, error));
      }
      FCreated.push_back({name, handle});
    }
    return true;
  }
  // Every file's bytes, on disk; the files are kept.
  void Write(const std::vector<TNewFile>& Files) {
    for (size_t i = 0; i < Files.size(); ++i) {
      const int handle = FCreated[i].Handle;
      if (WriteAllBytes(handle, Files[i].Bytes) != 0) throw EWriteError("Stream write error");
      if (::fsync(handle) != 0 && errno != EINVAL) throw EWriteError("Stream write error");
    }
    for (TCreated& created : FCreated) {
      const int closed = ::close(std::exchange(created.Handle, -1));
      if (closed != 0 && errno != EINTR) throw EWriteError("Stream write error");
    }
    if (!FCreated.empty()) SyncFolderOf(FCreated.front().Name);
    FCreated.clear();
  }

private:
  void Discard() {
    for (const TCreated& created : FCreated) {
      if (created.Handle >= 0) ::close(created.Handle);
      ::unlink(created.Name.c_str());
    }
    FCreated.clear();
  }
  struct TCreated {
    std::string Name;
    int Handle;
  };
  std::vector<TCreated> FCreated;
};

// A name of a file of its own in the folder: no folder in it, nor "..".
void CheckNewFileName(std::string_view Prefix, const std::vector<TNewFile>& Files) {
  const auto bad = [](std::string_view Name) {
    return Name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos ||
           Name.find("..") != std::string_view::npos;
  };
  for (const TNewFile& file : Files) {
    const std::string name = std::string(Prefix) + file.Rest;
    if (bad(name))
      throw EFCreateError("Cannot create file \"" + TextExcerpt(name, 200) +
                          "\". A name in the folder may hold no folder nor \"..\"");
  }
}

}  // namespace

std::string WriteNewFiles(std::string_view Folder, std::string_view Prefix, const std::vector<TNewFile>& Files,
                          TIdentical Identical) {
  CheckNewFileName(Prefix, Files);
  const TNumbering numbering(std::string(Folder), Prefix, Files, Identical);
  // A name another writer takes between the look and the creation sends
  // the look on from there: that writer's files are looked at too.
  int64_t number = 1;
  for (int attempt = 0; attempt < kCreationAttempts; ++attempt) {
    const auto [found, look] = numbering.FreeNumber(number);
    const std::string prefix = NumberedPrefix(Prefix, found);
    if (look == TNumberLook::Same) return prefix;
    TNewFileSet set;
    if (set.Create(std::string(Folder) + prefix, Files)) {
      set.Write(Files);
      return prefix;
    }
    number = found;
  }
  throw EFCreateError("Cannot create file " + FileErrorText(std::string(Folder) + std::string(Prefix),
                                                            "Other writers took every name found free"));
}

void WriteLog(std::string_view ArqTXT, std::string_view ABinaryString, bool Traduz) {
  if (ArqTXT.empty()) return;
  try {
    if (Traduz)
      WriteToTXT(ArqTXT, NativeStringToAnsi(TranslateUnprintable(ABinaryString)), true, true, false);
    else
      WriteToTXT(ArqTXT, ABinaryString, true, true, false);
  } catch (...) {
    // A log that cannot be written must not stop the work it records.
  }
}

std::string TranslateUnprintable(std::string_view ABinaryString) {
  std::string result;
  result.reserve(ABinaryString.size());
  for (const unsigned char b : ABinaryString) {
    if (b >= 32 && b <= 126) {
      result += static_cast<char>(b);
    } else {
      const char* name = ControlName(b);
      result += "[" + (name ? std::string(name) : std::to_string(b)) + "]";
    }
  }
  return result;
}

// --- INI input -----------------------------------------------------------------------

bool StringIsINI(std::string_view AString) {
  return AString.find('[') != std::string_view::npos && AString.find(']') != std::string_view::npos &&
         AString.find('=') != std::string_view::npos;
}

bool StringIsXML(std::string_view AString) {
  return AString.find('<') != std::string_view::npos && AString.find('>') != std::string_view::npos;
}

bool StringIsAFile(std::string_view AString) {
  return !AString.empty() && !StringIsXML(AString) && !StringIsINI(AString) && Length(AString) <= 254;
}

namespace {

// An INI's bytes as text, alike whether a file held them or a caller gave
// them: past a UTF-8 mark, UTF-8 when they are, else the ANSI code page's
// (Windows-1252), as the older programs wrote their files. Every
// character stands for itself: nothing in the text is an escape.
std::string TextoIni(std::string_view ABytes) {
  constexpr std::string_view marca = "\xEF\xBB\xBF";
  if (ABytes.starts_with(marca)) ABytes.remove_prefix(marca.size());
  return UTF8ToNativeString(ABytes);
}

}  // namespace

std::string LerTextoIniArquivoOuString(std::string_view IniArquivoOuString) {
  if (StringIsINI(IniArquivoOuString)) return TextoIni(IniArquivoOuString);
  if (!StringIsAFile(IniArquivoOuString)) throw Exception(std::string(SErrIniStringInvalida));
  const std::string name(IniArquivoOuString);
  std::error_code error;
  if (!fs::is_regular_file(name, error)) throw Exception(Format(SErrArquivoNaoEncontrado, {name}));
  return TextoIni(ReadFileBytes(name));
}

void LerLinhasIniArquivoOuString(std::string_view IniArquivoOuString, TStrings& lines) {
  lines.SetText(LerTextoIniArquivoOuString(IniArquivoOuString));
}

void LerIniArquivoOuString(std::string_view IniArquivoOuString, TMemIniFile& AMemIni) {
  TStringList lines;
  LerLinhasIniArquivoOuString(IniArquivoOuString, lines);
  AMemIni.SetStrings(lines);
}

// --- Versions ------------------------------------------------------------------------

std::string GetFileVersion(std::string_view AFile) {
  std::error_code error;
  if (AFile.empty() || !fs::equivalent(fs::path(AFile), fs::path("/proc/self/exe"), error) || error) return {};
  return std::to_string(QUIL_VERSION_MAJOR) + "." + std::to_string(QUIL_VERSION_MINOR) + "." +
         std::to_string(QUIL_VERSION_RELEASE) + "." + std::to_string(QUIL_VERSION_BUILD);
}

namespace {

bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string FormataSubVer(std::string_view ASubVer) {
  const std::string part = Trim(ASubVer);
  if (part.empty()) return "000000000";
  if (!AllDigits(part)) return part;
  // Padded, never cut: a longer build number keeps all its digits.
  return part.size() >= 9 ? part : std::string(9 - part.size(), '0') + part;
}

int64_t CompareVersions(std::string_view VersionStr1, std::string_view VersionStr2, std::string_view Delimiter) {
  const std::string v1 = Trim(VersionStr1), v2 = Trim(VersionStr2);
  if (v1 == v2) return 0;
  const auto split = [Delimiter](const std::string& text) {
    std::vector<std::string> parts;
    if (Delimiter.empty()) return std::vector<std::string>{text};
    size_t start = 0;
    for (size_t at; (at = text.find(Delimiter, start)) != std::string::npos; start = at + Delimiter.size())
      parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
  };
  const std::vector<std::string> parts1 = split(v1), parts2 = split(v2);
  const size_t pairs = std::max(parts1.size(), parts2.size());  // L + 1
  long double sum = 0;
  for (size_t k = 0; k < pairs; ++k) {
    std::string a = FormataSubVer(k < parts1.size() ? parts1[k] : std::string());
    std::string b = FormataSubVer(k < parts2.size() ? parts2[k] : std::string());
    // Numbers of more than nine digits are aligned too, so the text order stays the numeric one.
    if (a.size() != b.size() && AllDigits(a) && AllDigits(b)) {
      std::string& shorter = a.size() < b.size() ? a : b;
      shorter.insert(0, std::max(a.size(), b.size()) - shorter.size(), '0');
    }
    if (a == b) continue;
    const long double weight = std::pow(10.0L, static_cast<long double>(pairs - 1 - k));
    sum += a > b ? weight : -weight;
  }
  // Absurdly many parts would overflow; the sign is what matters.
  constexpr auto limit = static_cast<long double>(std::numeric_limits<int64_t>::max());
  if (sum >= limit) return std::numeric_limits<int64_t>::max();
  if (sum <= -limit) return -std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(sum);
}

// --- Other ---------------------------------------------------------------------------

TByteString StrCrypt(std::string_view AString, std::string_view StrChave) {
  TByteString result(AString);
  if (StrChave.empty()) return result;
  for (size_t i = 0; i < result.size(); ++i) {
    const char key = StrChave[i % StrChave.size()];
    if (result[i] != key) result[i] = static_cast<char>(result[i] ^ key);
  }
  return result;
}

std::string GetLastErrorAsHexaStr(int WinErro) { return IntToHex(WinErro != 0 ? WinErro : errno, 8); }

}  // namespace quil
