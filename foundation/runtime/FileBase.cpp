#include "foundation/runtime/FileBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace quil {

namespace {

namespace fs = std::filesystem;

std::atomic<TSaveStepHook> gStepHook{nullptr};

// A folder as the messages show it: absolute, without a '/' at its end.
std::string FolderShown(const std::string& Path) {
  std::error_code error;
  std::string shown = fs::absolute(Path.empty() ? "." : Path, error).lexically_normal().string();
  if (error) shown = Path;
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown;
}

int OpenFolderAt(int At, const std::string& Name, bool Follow) {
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

}  // namespace

// --- Words ---------------------------------------------------------------------------------

std::string SystemReason(int Code) { return std::system_category().message(Code); }

std::string FileErrorText(const std::string& FileName, int Error) {
  return FileErrorText(FileName, SystemReason(Error));
}

std::string FileErrorText(const std::string& FileName, std::string_view Reason) {
  std::error_code error;
  const fs::path absolute = fs::absolute(FileName, error);
  return "\"" + (error ? FileName : absolute.lexically_normal().string()) + "\". " + std::string(Reason);
}

std::string NameShown(std::string_view Name) {
  std::string shown;
  for (const char c : Name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return shown;
}

std::string WhatItIs(mode_t Mode) {
  if (S_ISLNK(Mode)) return "Is a link";
  if (S_ISFIFO(Mode)) return "Is a fifo";
  if (S_ISSOCK(Mode)) return "Is a socket";
  if (S_ISDIR(Mode)) return SystemReason(EISDIR);
  if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "Is a device";
  return "Not a regular file";
}

bool IsRefusedTarget(mode_t Mode) { return S_ISFIFO(Mode) || S_ISSOCK(Mode) || S_ISCHR(Mode) || S_ISBLK(Mode); }

namespace {

// As many links as the system follows on one path before it gives up.
constexpr int kLinksFollowed = 40;

// The path of what the open handle reaches, as the system names it: the
// kernel's own answer to where a path led.
bool PathOfHandle(int Handle, std::string& Path) {
  const std::string proc = "/proc/self/fd/" + std::to_string(Handle);
  std::error_code error;
  const fs::path path = fs::read_symlink(proc, error);
  if (error || !path.is_absolute()) return false;
  Path = path.string();
  return true;
}

// Judges every link the system follows on the way from FileName, by the
// protected-links rule, whatever the machine's own setting: a link in a
// folder every user may write that keeps each entry to its owner (a
// world-writable sticky one, /tmp) is followed only when it is this user's
// (the effective user, as the system judges) or the folder's owner's, for
// another user may have put it there to make the save replace a file of
// this user's. A link is read only to know the links after it; the save
// goes where the system leads, not where this walk ends. In Last, the path
// the walk reached (for a name the system finds nothing at).
TFileError JudgeLinksOnTheWay(const std::string& FileName, std::string& Last) {
  std::error_code error;
  std::vector<std::string> ahead;  // the names still to walk, the next last
  const auto push = [&ahead](const fs::path& Path) {
    std::vector<std::string> parts;
    for (const fs::path& part : Path)
      if (!part.empty() && part != "/") parts.push_back(part.string());
    ahead.insert(ahead.end(), parts.rbegin(), parts.rend());
  };
  fs::path at = fs::path(FileName).is_absolute() ? fs::path("/") : fs::current_path(error);
  if (error) return {};
  push(FileName);
  int links = 0;
  while (!ahead.empty()) {
    const std::string part = std::move(ahead.back());
    ahead.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      at = at.parent_path();
      continue;
    }
    const fs::path next = at / part;
    struct stat entry {};
    if (::lstat(next.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) {
      at = next;
      // Nothing there, or no folder with names still to walk: the system
      // tells what it finds.
      if (!ahead.empty() && (errno == ENOENT || !S_ISDIR(entry.st_mode))) {
        for (auto rest = ahead.rbegin(); rest != ahead.rend(); ++rest) at /= *rest;
        break;
      }
      continue;
    }
    struct stat folder {};
    if (::stat(at.c_str(), &folder) == 0 && (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
        entry.st_uid != ::geteuid() && entry.st_uid != folder.st_uid)
      return {EACCES, "The link \"" + next.string() + "\" is in a folder every user may write (\"" + at.string() +
                          "\") and belongs to user " + std::to_string(entry.st_uid) +
                          ", who is neither this user nor the folder's owner: it is not followed"};
    if (++links > kLinksFollowed) return {ELOOP, SystemReason(ELOOP)};
    const fs::path target = fs::read_symlink(next, error);
    if (error) return {error.value(), SystemReason(error.value())};
    if (target.is_absolute()) at = "/";
    push(target);
  }
  Last = at.lexically_normal().string();
  return {};
}

}  // namespace

TFileError SaveTargetThroughLinks(std::string_view FileName, std::string& Target) {
  const std::string name(FileName);
  Target = name;
  if (name.find('\0') != std::string::npos) return {EINVAL, std::string(kNulInName)};
  std::string last;
  if (TFileError judged = JudgeLinksOnTheWay(name, last); judged.Code != 0) return judged;
  // What the system reaches through the name, held without opening it (a
  // device or a fifo there is never touched), and named as the system names
  // it. A name that is no link is saved as it is, its folders as the system
  // finds them.
  int handle;
  do {
    handle = ::open(name.c_str(), O_PATH | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle >= 0) {
    struct stat info {};
    TFileError error;
    std::string reached;
    if (::fstat(handle, &info) != 0)
      error = {errno, SystemReason(errno)};
    else if (S_ISDIR(info.st_mode))
      error = {EISDIR, SystemReason(EISDIR)};
    else if (!S_ISREG(info.st_mode))
      error = {ENODEV, WhatItIs(info.st_mode)};
    else if (struct stat entry{}; ::lstat(name.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode))
      Target = PathOfHandle(handle, reached) ? reached : last;
    ::close(handle);
    return error;
  }
  if (errno != ENOENT) return {errno, SystemReason(errno)};
  // Nothing there (a link that leads nowhere yet, or no file): the file is
  // made where the system would make it, in the folder it reaches.
  struct stat entry {};
  if (::lstat(name.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return {};
  const fs::path path(last);
  do {
    handle = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  std::string folder;
  Target = handle >= 0 && PathOfHandle(handle, folder) ? (fs::path(folder) / path.filename()).string() : last;
  if (handle >= 0) ::close(handle);
  return {};
}

std::string NameInFolder(std::string_view Path) {
  const size_t slash = Path.rfind('/');
  return std::string(slash == std::string_view::npos ? Path : Path.substr(slash + 1));
}

bool IsFolderWithin(std::string_view Folder, std::string_view Chosen) {
  std::vector<std::string> levels;
  return LevelsBelow(std::string(Folder), std::string(Chosen), levels) != TBelow::No;
}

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
  FHandle = OpenFolderAt(AT_FDCWD, start, true);
  if (FHandle < 0 && errno == ENOENT && Options.MakeFolders) {
    std::error_code ignored;  // a folder that cannot be made fails its opening
    fs::create_directories(start, ignored);
    FHandle = OpenFolderAt(AT_FDCWD, start, true);
  }
  if (FHandle < 0) {
    FError = {errno, SystemReason(errno)};
    return;
  }
  std::string walked = start == "." ? std::string() : start;
  for (const std::string& level : levels) {
    if (!walked.empty() && walked.back() != '/') walked += '/';
    walked += level;
    int next = OpenFolderAt(FHandle, level, false);
    if (next < 0 && errno == ENOENT && Options.MakeFolders) {
      if (::mkdirat(FHandle, level.c_str(), 0777) != 0 && errno != EEXIST) {
        FError = FolderError(*this, errno);
        ::close(std::exchange(FHandle, -1));
        return;
      }
      next = OpenFolderAt(FHandle, level, false);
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

TFileError FolderError(const TSaveFolder& Folder, int Code) {
  if (Code == EACCES || Code == EPERM || Code == EROFS)
    return {Code, SystemReason(Code) + " on the folder \"" + FolderShown(Folder.Path()) + "\""};
  return {Code, SystemReason(Code)};
}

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

// --- Modes -----------------------------------------------------------------------------

mode_t CreationMode(bool Secret) { return Secret ? 0600 : 0666; }

mode_t NewFileMode(bool Secret) {
  if (Secret) return 0600;
  // umask() can only read the mask by setting it, and a thread creating a
  // file meanwhile would take the other mask for its own: the process's
  // status shows it untouched.
  const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (status >= 0) {
    char text[4096];
    ssize_t n;
    do {
      n = ::read(status, text, sizeof text);
    } while (n < 0 && errno == EINTR);
    ::close(status);
    const std::string_view lines(text, n > 0 ? static_cast<size_t>(n) : 0);
    if (size_t at = lines.find("\nUmask:"); at != std::string_view::npos) {
      at += 8;
      while (at < lines.size() && (lines[at] == '\t' || lines[at] == ' ')) ++at;
      mode_t mask = 0;
      const size_t first = at;
      for (; at < lines.size() && lines[at] >= '0' && lines[at] <= '7'; ++at)
        mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(lines[at] - '0'));
      if (at > first) return 0666 & ~(mask & 0777);
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

int MakeSecret(int Handle) {
  if (::fremovexattr(Handle, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP &&
      errno != EOPNOTSUPP)
    return errno;
  return ::fchmod(Handle, 0600) == 0 ? 0 : errno;
}

// --- Bytes -----------------------------------------------------------------------------

int WriteAllBytes(int Handle, std::string_view Bytes, const TFileWriter& Writer) {
  while (!Bytes.empty()) {
    errno = 0;
    const ssize_t n = Writer ? Writer(Handle, Bytes.data(), Bytes.size()) : ::write(Handle, Bytes.data(), Bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 && errno != 0 ? errno : ENOSPC;
    Bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// --- Steps -----------------------------------------------------------------------------

void SetSaveStepHook(TSaveStepHook Hook) { gStepHook.store(Hook); }

void SaveStep(TSaveStep Step, const std::string& FileName) {
  if (const TSaveStepHook hook = gStepHook.load()) hook(Step, FileName);
}

}  // namespace quil
