#include "foundation/runtime/ScratchFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

namespace quil {

namespace {

namespace fs = std::filesystem;

// Names tried before giving up: a taken name is rare, many in a row is
// someone filling the folder on purpose.
constexpr int kScratchNames = 100;
// The longest part a scratch name adds after the process id: "-" and a
// random number of up to ten digits.
constexpr size_t kRandomPart = 11;
// The attribute that holds a file's access list.
constexpr std::string_view kAccessList = "system.posix_acl_access";

std::atomic<TSaveStepHook> gStepHook{nullptr};

// The process's file-creation mask. Linux shows it without changing it;
// umask() can only read it by setting it, a race with other threads, and is
// the way out only where the system does not show it.
mode_t ProcessUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) != 0) continue;
    char* end = nullptr;
    const unsigned long mask = std::strtoul(line.c_str() + 6, &end, 8);
    if (end != line.c_str() + 6) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// A folder as the messages show it: absolute, without a '/' at its end.
std::string FolderShown(const std::string& Path) {
  std::error_code error;
  std::string shown = fs::absolute(Path.empty() ? "." : Path, error).lexically_normal().string();
  if (error) shown = Path;
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown;
}

int OpenFolder(int At, const std::string& Name, bool Follow) {
  int handle;
  do {
    handle = ::openat(At, Name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (Follow ? 0 : O_NOFOLLOW));
  } while (handle < 0 && errno == EINTR);
  return handle;
}

// Where a folder stands from the folder the user chose.
enum class TBelow { No, Yes, Escapes };

// The names of a path made absolute, "." and empty ones left out.
std::vector<std::string> PartsOf(const fs::path& Path) {
  std::vector<std::string> parts;
  for (const fs::path& part : Path)
    if (!part.empty() && part != "." && part != "/") parts.push_back(part.string());
  return parts;
}

// The levels between the folder the user chose and Folder, when Folder is
// written as that one or below it: Escapes when a level below it is "..";
// a folder written otherwise that lies in it by its names counts too.
TBelow LevelsBelow(const std::string& Folder, const std::string& Chosen, std::vector<std::string>& Levels) {
  std::error_code error;
  const fs::path chosen = fs::absolute(Chosen, error).lexically_normal();
  if (error) return TBelow::No;
  const fs::path folder = fs::absolute(Folder.empty() ? "." : Folder, error);
  if (error) return TBelow::No;
  const std::vector<std::string> top = PartsOf(chosen);
  std::vector<std::string> parts = PartsOf(folder);
  if (parts.size() < top.size() || !std::equal(top.begin(), top.end(), parts.begin())) {
    parts = PartsOf(folder.lexically_normal());
    if (parts.size() < top.size() || !std::equal(top.begin(), top.end(), parts.begin())) return TBelow::No;
  }
  Levels.assign(parts.begin() + static_cast<std::ptrdiff_t>(top.size()), parts.end());
  return std::find(Levels.begin(), Levels.end(), "..") == Levels.end() ? TBelow::Yes : TBelow::Escapes;
}

// Copies the extended attributes of the file Name of the folder (its access
// list among them) to the open file. An attribute the process may not set
// (another's security label) is let go; an access list that cannot be kept
// refuses the save. A secret keeps no access list: only its owner reads it.
TSaveError CopyAttributes(int Folder, const std::string& Name, int Handle, bool Secret) {
  // The folder's handle reaches the very file the save replaces.
  const std::string old = "/proc/self/fd/" + std::to_string(Folder) + "/" + Name;
  ssize_t size = ::llistxattr(old.c_str(), nullptr, 0);
  if (size <= 0) return {};
  std::string names(static_cast<size_t>(size), '\0');
  size = ::llistxattr(old.c_str(), names.data(), names.size());
  if (size <= 0) return {};
  names.resize(static_cast<size_t>(size));
  for (size_t at = 0; at < names.size();) {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    const bool list = name == kAccessList;
    if (name.empty() || (list && Secret)) continue;
    std::string value;
    ssize_t length = ::lgetxattr(old.c_str(), name.c_str(), nullptr, 0);
    if (length > 0) {
      value.resize(static_cast<size_t>(length));
      length = ::lgetxattr(old.c_str(), name.c_str(), value.data(), value.size());
    }
    if (length >= 0 && ::fsetxattr(Handle, name.c_str(), value.data(), static_cast<size_t>(length), 0) == 0) continue;
    if (list) return {errno, SystemReason(errno) + ": the file's access list cannot be kept, and it is left as it was"};
  }
  return {};
}

}  // namespace

// --- TSaveFolder ---------------------------------------------------------------------

TSaveFolder::TSaveFolder(std::string_view Folder, const TWriteOptions& Options) : FPath(Folder) {
  if (!FPath.empty() && FPath.back() != '/') FPath += '/';
  if (FPath.find('\0') != std::string::npos || Options.Chosen.find('\0') != std::string::npos) {
    FError = {EINVAL, std::string(kNulInName)};
    return;
  }
  // The user's folder as the system finds it; the levels the library keeps
  // below it, one at a time.
  std::vector<std::string> levels;
  std::string start = FPath;
  if (!Options.Chosen.empty()) {
    const TBelow below = LevelsBelow(FPath, Options.Chosen, levels);
    if (below == TBelow::Escapes) {
      FError = {EINVAL, "No folder below \"" + FolderShown(Options.Chosen) + "\" may be \"..\""};
      return;
    }
    if (below == TBelow::Yes) start = Options.Chosen;
  }
  if (start.empty()) start = ".";
  FHandle = OpenFolder(AT_FDCWD, start, true);
  if (FHandle < 0 && errno == ENOENT && Options.MakeFolders) {
    std::error_code ignored;  // a folder that cannot be made fails its opening
    fs::create_directories(start, ignored);
    FHandle = OpenFolder(AT_FDCWD, start, true);
  }
  if (FHandle < 0) {
    FError = {errno, SystemReason(errno)};
    return;
  }
  std::string walked = start == "." ? std::string() : start;
  for (const std::string& level : levels) {
    if (!walked.empty() && walked.back() != '/') walked += '/';
    walked += level;
    int next = OpenFolder(FHandle, level, false);
    if (next < 0 && errno == ENOENT && Options.MakeFolders) {
      if (::mkdirat(FHandle, level.c_str(), 0777) != 0 && errno != EEXIST) {
        FError = FolderError(*this, errno);
        ::close(std::exchange(FHandle, -1));
        return;
      }
      next = OpenFolder(FHandle, level, false);
    }
    if (next < 0) {
      const int code = errno;
      struct stat entry {};
      const bool link = ::fstatat(FHandle, level.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode);
      if (link)
        FError = {ELOOP, "The folder \"" + FolderShown(walked) + "\" is a link, and no link is followed below \"" +
                             FolderShown(Options.Chosen) + "\""};
      else if (code == ENOTDIR)
        FError = {ENOTDIR, "\"" + FolderShown(walked) + "\" is not a folder"};
      else
        FError = {code, SystemReason(code)};
      ::close(std::exchange(FHandle, -1));
      return;
    }
    ::close(FHandle);
    FHandle = next;
  }
}

TSaveFolder::~TSaveFolder() {
  if (FHandle >= 0) ::close(FHandle);
}

size_t TSaveFolder::NameMax() const {
  const long longest = FHandle >= 0 ? ::fpathconf(FHandle, _PC_NAME_MAX) : -1;
  return longest > 0 ? static_cast<size_t>(longest) : 255;
}

void TSaveFolder::Sync() const {
  if (FHandle < 0) return;
  [[maybe_unused]] const int synced = ::fsync(FHandle);
}

// --- Names ------------------------------------------------------------------------------

TSaveTarget OpenSaveTarget(std::string_view FileName, const TWriteOptions& Options) {
  TSaveTarget target;
  if (FileName.find('\0') != std::string_view::npos) {
    target.Error = {EINVAL, std::string(kNulInName)};
    return target;
  }
  const size_t slash = FileName.rfind('/');
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  target.Name = std::string(FileName.substr(start));
  if (target.Name.empty() || target.Name == "." || target.Name == "..") {
    target.Error = {EISDIR, SystemReason(EISDIR)};
    return target;
  }
  target.Folder = std::make_shared<TSaveFolder>(FileName.substr(0, start), Options);
  target.Error = target.Folder->Error();
  return target;
}

std::string NameInFolder(std::string_view Path) {
  const size_t slash = Path.rfind('/');
  return std::string(slash == std::string_view::npos ? Path : Path.substr(slash + 1));
}

std::string SystemReason(int Code) { return std::system_category().message(Code); }

TSaveError FolderError(const TSaveFolder& Folder, int Code) {
  if (Code == EACCES || Code == EPERM || Code == EROFS)
    return {Code, SystemReason(Code) + " on the folder \"" + FolderShown(Folder.Path()) + "\""};
  return {Code, SystemReason(Code)};
}

std::string NameShown(std::string_view Name) {
  std::string shown;
  for (const char c : Name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return shown;
}

int CreateScratchIn(const TSaveFolder& Folder, std::string_view Base, std::string_view Prefix, std::string_view Suffix,
                    mode_t Mode, std::string& Name, TSaveError& Error) {
  std::string prefix(Prefix);
  const std::string process = std::to_string(::getpid());
  // A name that fits in the folder gets a scratch name that fits too: what
  // would not is cut from the target's name within the prefix (or from the
  // prefix's end), between characters.
  const size_t longest = prefix.size() + process.size() + kRandomPart + Suffix.size();
  if (const size_t room = Folder.NameMax(); longest > room) {
    const size_t at = Base.empty() ? std::string::npos : prefix.find(Base);
    const size_t begin = at == std::string::npos ? 0 : at;
    const size_t end = at == std::string::npos ? prefix.size() : at + Base.size();
    size_t from = end - std::min(longest - room, end - begin);
    while (from > begin && (static_cast<unsigned char>(prefix[from]) & 0xC0) == 0x80) --from;
    prefix.erase(from, end - from);
  }
  for (int attempt = 0; attempt < kScratchNames; ++attempt) {
    // After the name anyone can foresee, names nobody can.
    const std::string unique = attempt == 0 ? process : process + "-" + std::to_string(std::random_device{}());
    const std::string name = prefix + unique + std::string(Suffix);
    // Only a file this call creates: never one that is there, nor what a
    // link there points to.
    int handle;
    do {
      handle = ::openat(Folder.Handle(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode);
    } while (handle < 0 && errno == EINTR);
    if (handle >= 0) {
      Name = name;
      return handle;
    }
    if (errno != EEXIST) {
      Error = FolderError(Folder, errno);
      return -1;
    }
  }
  Error = {EEXIST, SystemReason(EEXIST)};
  return -1;
}

mode_t NewFileMode(bool Secret) { return Secret ? 0600 : 0666 & ~ProcessUmask(); }

void SaveStep(TSaveStep Step, const std::string& FileName) {
  if (const TSaveStepHook hook = gStepHook.load()) hook(Step, FileName);
}

void SetSaveStepHook(TSaveStepHook Hook) { gStepHook.store(Hook); }

bool IsFolderWithin(std::string_view Folder, std::string_view Chosen) {
  std::vector<std::string> levels;
  return LevelsBelow(std::string(Folder), std::string(Chosen), levels) != TBelow::No;
}

// --- TScratchFile ------------------------------------------------------------------------

TScratchFile::TScratchFile(std::string Target, std::string_view Prefix, std::string_view Suffix,
                           const TWriteOptions& Options)
    : FTarget(std::move(Target)), FSecret(Options.Secret) {
  TSaveTarget target = OpenSaveTarget(FTarget, Options);
  if (target.Error.Code != 0) {
    FError = std::move(target.Error);
    return;
  }
  FFolder = std::move(target.Folder);
  FName = std::move(target.Name);
  FHandle = CreateScratchIn(*FFolder, FName, Prefix, Suffix, 0600, FScratchName, FError);
  if (FHandle >= 0) FFileName = FFolder->Path() + FScratchName;
}

TScratchFile::TScratchFile(std::string Target, const TWriteOptions& Options)
    : TScratchFile(Target, NameInFolder(Target) + ".~", "", Options) {}

TScratchFile::~TScratchFile() { Discard(); }

void TScratchFile::Discard() {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  if (!FScratchName.empty()) ::unlinkat(FFolder->Handle(), FScratchName.c_str(), 0);
  FScratchName.clear();
  FFileName.clear();
}

int TScratchFile::Refuse(int Code, std::string Reason) {
  Discard();
  FError = {Code, std::move(Reason)};
  return Code;
}

int TScratchFile::Write(std::string_view Bytes, const TFileWriter& Writer) {
  if (FHandle < 0 || FError.Code != 0) return FError.Code != 0 ? FError.Code : EBADF;
  if (const int code = WriteAllBytes(FHandle, Bytes, Writer); code != 0) FError = {code, SystemReason(code)};
  return FError.Code;
}

int TScratchFile::Commit() {
  // A file some bytes did not reach never takes the target's place.
  if (FHandle < 0 || FError.Code != 0) {
    const int code = FError.Code != 0 ? FError.Code : EBADF;
    Discard();
    return code;
  }
  SaveStep(TSaveStep::Written, FTarget);
  const int folder = FFolder->Handle();
  struct stat old {};
  const bool replacing = ::fstatat(folder, FName.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  if (replacing) {
    // What the user may not write, a save does not replace either, though
    // the folder would let it rename a file over it.
    if (::faccessat(folder, FName.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
      return Refuse(EACCES, "Permission denied: the file is read-only to this user, and is left as it was");
    // It stays whose it was, or it is not replaced: its owner would lose
    // it. The owner goes first: a change of owner may clear permission bits.
    struct stat mine {};
    if (::fstat(FHandle, &mine) != 0) return Refuse(errno, SystemReason(errno));
    if (old.st_uid != mine.st_uid || old.st_gid != mine.st_gid) {
      const uid_t owner = old.st_uid == mine.st_uid ? static_cast<uid_t>(-1) : old.st_uid;
      const gid_t group = old.st_gid == mine.st_gid ? static_cast<gid_t>(-1) : old.st_gid;
      if (::fchown(FHandle, owner, group) != 0)
        return Refuse(EPERM, "Operation not permitted: the file belongs to user " + std::to_string(old.st_uid) +
                                 " and group " + std::to_string(old.st_gid) +
                                 ", which this user cannot keep, and is left as it was");
    }
  }
  // A replaced file keeps its permissions; a new one gets a new file's; a
  // secret is its owner's alone either way.
  const mode_t mode = FSecret ? 0600 : replacing ? old.st_mode & 0777 : NewFileMode(false);
  if (::fchmod(FHandle, mode) != 0) return Refuse(errno, SystemReason(errno));
  if (replacing) {
    if (TSaveError kept = CopyAttributes(folder, FName, FHandle, FSecret); kept.Code != 0)
      return Refuse(kept.Code, std::move(kept.Reason));
  }
  // Only bytes the disk holds may take the old file's place.
  if (::fsync(FHandle) != 0) return Refuse(errno, SystemReason(errno));
  SaveStep(TSaveStep::Synced, FTarget);
  const int closed = ::close(std::exchange(FHandle, -1));
  if (closed != 0 && errno != EINTR) return Refuse(errno, SystemReason(errno));
  if (::renameat(folder, FScratchName.c_str(), folder, FName.c_str()) != 0) return Refuse(errno, SystemReason(errno));
  FScratchName.clear();  // it is the target now
  SaveStep(TSaveStep::Named, FTarget);
  FFolder->Sync();
  return 0;
}

}  // namespace quil
