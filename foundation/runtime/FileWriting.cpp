#include "foundation/runtime/FileWriting.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/ScratchFile.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

// A name a writer creates can be taken between its look and its creation,
// by a log's other writer: a few looks again before giving up.
constexpr int kAppendOpenings = 3;
// Numbers the search may reach: the doubling steps stay far from the end of
// the integers, and a folder holding every number it looks at up to there
// ends the search with an error, not a name.
constexpr int64_t kLastNumber = int64_t{1} << 62;
// Namings a writer may lose to others taking the name it found free
// between its look and its link, before it gives up.
constexpr int kNamingAttempts = 1000;

std::atomic<bool> gUnnamedFiles{true};

[[noreturn]] void RaiseCreateError(const std::string& Name, const TSaveError& Error) {
  const std::string reason = Error.Reason.empty() ? SystemReason(Error.Code) : Error.Reason;
  // A name with a NUL byte is shown whole, not as the system would read it.
  if (Name.find('\0') != std::string::npos)
    throw EFCreateError("Cannot create file \"" + TextExcerpt(NameShown(Name), 200) + "\". " + reason);
  throw EFCreateError("Cannot create file " + FileErrorText(Name, reason));
}

[[noreturn]] void RaiseNotARegularFile(const std::string& Name) {
  throw EFOpenError("Cannot open file " + FileErrorText(Name, "Not a regular file"));
}

void Commit(TScratchFile& Scratch) {
  if (Scratch.Commit() != 0) RaiseCreateError(Scratch.Target(), {Scratch.Error(), Scratch.ErrorText()});
}

// --- Numbered --------------------------------------------------------------------------

// The prefix numbered: the first is the prefix itself.
std::string NumberedPrefix(std::string_view Prefix, int64_t Number) {
  return Number == 1 ? std::string(Prefix) : std::string(Prefix) + "-" + std::to_string(Number);
}

// The file of the folder holds exactly the bytes: a regular file (not a
// link to one) of their size, read no further than that.
bool HoldsBytes(const TSaveFolder& Folder, const std::string& Name, std::string_view Bytes) {
  const int handle = ::openat(Folder.Handle(), Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
  TNumbering(const TSaveFolder& Folder, std::string_view Prefix, const std::vector<TNewFile>& Files,
             TIdentical Identical)
      : FFolder(Folder), FPrefix(Prefix), FFiles(Files), FIdentical(Identical) {}

  // Free when no entry (a file, a folder, a link, a fifo) holds any of the
  // names; Same when, asked to keep the one, every name is a file that
  // holds its bytes already.
  TNumberLook Look(int64_t Number) const {
    const std::string prefix = NumberedPrefix(FPrefix, Number);
    size_t held = 0;
    struct stat entry {};
    for (const TNewFile& file : FFiles)
      held += ::fstatat(FFolder.Handle(), (prefix + file.Rest).c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 ? 1 : 0;
    if (held == 0) return TNumberLook::Free;
    if (FIdentical != TIdentical::KeepTheOne || held != FFiles.size()) return TNumberLook::Taken;
    const bool same = std::all_of(FFiles.begin(), FFiles.end(),
                                  [&](const TNewFile& F) { return HoldsBytes(FFolder, prefix + F.Rest, F.Bytes); });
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
        RaiseCreateError(FFolder.Path() + std::string(FPrefix) + Rest(),
                         {EEXIST, "Every number looked at up to " + std::to_string(kLastNumber) + " is taken"});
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

  const TSaveFolder& FFolder;
  std::string_view FPrefix;
  const std::vector<TNewFile>& FFiles;
  TIdentical FIdentical;
};

// The files of one prefix, written whole before any has a name, then named
// together: all of them, or none. Each is a file without a name in the
// folder, given one by a link, so that a crash before leaves nothing; where
// the file system has no such files, a scratch file beside, linked (or, with
// no links either, renamed without replacing) to its name.
class TNewFileSet {
public:
  TNewFileSet(std::shared_ptr<TSaveFolder> Folder, bool Secret) : FFolder(std::move(Folder)), FSecret(Secret) {}
  ~TNewFileSet() {
    for (const TPending& file : FFiles) {
      if (file.Handle >= 0) ::close(file.Handle);
      if (!file.Scratch.empty() && !file.Renamed) ::unlinkat(FFolder->Handle(), file.Scratch.c_str(), 0);
    }
  }
  TNewFileSet(const TNewFileSet&) = delete;
  TNewFileSet& operator=(const TNewFileSet&) = delete;

  // Every file's bytes in a file of its own, on the disk; Shown names the
  // set in messages.
  void Write(const std::vector<TNewFile>& Files, const std::string& Shown) {
    const mode_t mode = NewFileMode(FSecret);
    for (const TNewFile& file : Files) {
      TPending pending;
      int code = EOPNOTSUPP;
      if (gUnnamedFiles.load()) {
        do {
          pending.Handle = ::openat(FFolder->Handle(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        } while (pending.Handle < 0 && errno == EINTR);
        code = pending.Handle < 0 ? errno : 0;
      }
      if (pending.Handle < 0) {
        if (code != EOPNOTSUPP && code != EISDIR && code != EINVAL) RaiseCreateError(Shown, FolderFailure(code));
        const std::string name = NameInFolder(Shown);
        TSaveError error;
        pending.Handle = CreateScratchIn(*FFolder, name, name + ".~", "", 0600, pending.Scratch, error);
        if (pending.Handle < 0) RaiseCreateError(Shown, error);
        if (::fchmod(pending.Handle, mode) != 0) RaiseCreateError(Shown, {errno, SystemReason(errno)});
      }
      FFiles.push_back(pending);
      TPending& added = FFiles.back();
      if (WriteAllBytes(added.Handle, file.Bytes) != 0) throw EWriteError("Stream write error");
      SaveStep(TSaveStep::Written, Shown);
      if (::fsync(added.Handle) != 0 && errno != EINVAL) throw EWriteError("Stream write error");
      SaveStep(TSaveStep::Synced, Shown);
      struct stat info {};
      if (::fstat(added.Handle, &info) != 0) throw EWriteError("Stream write error");
      added.Device = info.st_dev;
      added.Inode = info.st_ino;
    }
  }

  // Gives every file its name under the prefix, none over an entry: true;
  // false, with none named, when a name is taken.
  bool Name(const std::string& Prefix, const std::vector<TNewFile>& Files) {
    size_t named = 0;
    for (; named < Files.size(); ++named) {
      const std::string name = Prefix + Files[named].Rest;
      const int code = Place(FFiles[named], name);
      if (code == 0) {
        SaveStep(TSaveStep::Named, FFolder->Path() + name);
        continue;
      }
      for (size_t i = 0; i < named; ++i) Unplace(FFiles[i], Prefix + Files[i].Rest);
      if (code == EEXIST) return false;
      RaiseCreateError(FFolder->Path() + name, FolderFailure(code));
    }
    // Named: the scratch files linked to their names go.
    for (TPending& file : FFiles) {
      if (!file.Scratch.empty() && !file.Renamed) ::unlinkat(FFolder->Handle(), file.Scratch.c_str(), 0);
      file.Scratch.clear();
    }
    FFolder->Sync();
    return true;
  }

private:
  struct TPending {
    int Handle = -1;
    std::string Scratch;  // empty for a file without a name
    bool Renamed = false;
    dev_t Device = 0;
    ino_t Inode = 0;
  };

  TSaveError FolderFailure(int Code) const { return FolderError(*FFolder, Code); }

  // A link never replaces an entry: it fails on a taken name.
  int Place(TPending& File, const std::string& Name) {
    const int folder = FFolder->Handle();
    if (File.Scratch.empty()) {
      const std::string open = "/proc/self/fd/" + std::to_string(File.Handle);
      if (::linkat(AT_FDCWD, open.c_str(), folder, Name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
      if (errno != ENOENT) return errno;
      // No /proc: the handle itself, which some systems allow.
      return ::linkat(File.Handle, "", folder, Name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    }
    if (::linkat(folder, File.Scratch.c_str(), folder, Name.c_str(), 0) == 0) return 0;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    // A file system without links: a rename that replaces nothing.
    if (::renameat2(folder, File.Scratch.c_str(), folder, Name.c_str(), RENAME_NOREPLACE) != 0) return errno;
    File.Renamed = true;
    return 0;
  }

  // Takes back a name given, when it still names the file.
  void Unplace(TPending& File, const std::string& Name) {
    const int folder = FFolder->Handle();
    struct stat entry {};
    if (::fstatat(folder, Name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || entry.st_dev != File.Device ||
        entry.st_ino != File.Inode)
      return;
    if (!File.Renamed) {
      ::unlinkat(folder, Name.c_str(), 0);
    } else if (::renameat2(folder, Name.c_str(), folder, File.Scratch.c_str(), RENAME_NOREPLACE) == 0) {
      File.Renamed = false;
    }
  }

  std::shared_ptr<TSaveFolder> FFolder;
  bool FSecret;
  std::vector<TPending> FFiles;
};

// A name of a file of its own in the folder: no folder in it, nor "..",
// nor a NUL byte.
void CheckNewFileName(const std::string& Folder, std::string_view Prefix, const std::vector<TNewFile>& Files) {
  for (const TNewFile& file : Files) {
    const std::string name = std::string(Prefix) + file.Rest;
    if (name.find('\0') != std::string::npos) RaiseCreateError(Folder + name, {EINVAL, std::string(kNulInName)});
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
      throw EFCreateError("Cannot create file \"" + TextExcerpt(name, 200) +
                          "\". A name in the folder may hold no folder nor \"..\"");
  }
}

}  // namespace

int CreateNewFile(const std::string& Name, mode_t Mode, int& Error) {
  int handle;
  // O_EXCL never opens what is there, a link included; O_NOFOLLOW says so
  // twice, for systems that read the one without the other.
  do {
    handle = ::open(Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode);
  } while (handle < 0 && errno == EINTR);
  Error = handle < 0 ? errno : 0;
  return handle;
}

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

void UseUnnamedFiles(bool Use) { gUnnamedFiles.store(Use); }

bool MakeFolder(std::string_view Folder, const TWriteOptions& Options) {
  TWriteOptions options = Options;
  options.MakeFolders = true;
  return TSaveFolder(Folder, options).Error().Code == 0;
}

// --- Replaced ------------------------------------------------------------------------

void WriteFileReplacing(std::string_view FileName, std::string_view Bytes, const TWriteOptions& Options) {
  const std::string name(FileName);
  TScratchFile scratch(name, Options);
  if (scratch.Error() != 0) RaiseCreateError(name, {scratch.Error(), scratch.ErrorText()});
  if (scratch.Write(Bytes) != 0) throw EWriteError("Stream write error");
  Commit(scratch);
}

void WriteFileReplacing(std::string_view FileName, const std::function<void(TStream&)>& Write,
                        const TWriteOptions& Options) {
  const std::string name(FileName);
  TScratchFile scratch(name, Options);
  if (scratch.Error() != 0) RaiseCreateError(name, {scratch.Error(), scratch.ErrorText()});
  {
    // The writer streams into the scratch file; whatever it raises leaves
    // the scratch file to be removed, and the old file as it was.
    TFileStream stream(scratch.Handle(), scratch.FileName());
    Write(stream);
  }
  Commit(scratch);
}

void RenameReplacing(std::string_view From, std::string_view To) {
  const std::string from(From), to(To);
  if (from.find('\0') != std::string::npos) RaiseCreateError(from, {EINVAL, std::string(kNulInName)});
  const TSaveTarget target = OpenSaveTarget(to, {});
  if (target.Error.Code != 0) RaiseCreateError(to, target.Error);
  // A rename never follows a link, at either name.
  if (::renameat(AT_FDCWD, from.c_str(), target.Folder->Handle(), target.Name.c_str()) != 0)
    RaiseCreateError(to, {errno, SystemReason(errno)});
  target.Folder->Sync();
}

// --- Numbered ------------------------------------------------------------------------

std::string WriteNewFiles(std::string_view Folder, std::string_view Prefix, const std::vector<TNewFile>& Files,
                          TIdentical Identical, const TWriteOptions& Options) {
  const std::string folderName(Folder);
  CheckNewFileName(folderName, Prefix, Files);
  const std::string shown = folderName + std::string(Prefix) + (Files.empty() ? std::string() : Files.front().Rest);
  const auto folder = std::make_shared<TSaveFolder>(folderName, Options);
  if (folder->Error().Code != 0) RaiseCreateError(shown, folder->Error());
  const TNumbering numbering(*folder, Prefix, Files, Identical);
  TNewFileSet set(folder, Options.Secret);
  bool written = false;
  // A name another writer takes between the look and the link sends the
  // look on from there: that writer's files are looked at too.
  int64_t number = 1;
  for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
    const auto [found, look] = numbering.FreeNumber(number);
    const std::string prefix = NumberedPrefix(Prefix, found);
    if (look == TNumberLook::Same) return prefix;
    // Written once, when a free number says they are to be written.
    if (!written) set.Write(Files, shown);
    written = true;
    if (set.Name(prefix, Files)) return prefix;
    number = found;
  }
  RaiseCreateError(folderName + std::string(Prefix), {EEXIST, "Other writers took every name found free"});
}

// --- Appended ------------------------------------------------------------------------

void AppendToFile(std::string_view FileName, std::string_view Bytes, const TWriteOptions& Options) {
  const std::string name(FileName);
  const TSaveTarget target = OpenSaveTarget(name, Options);
  if (target.Error.Code != 0) RaiseCreateError(name, target.Error);
  const int folder = target.Folder->Handle();
  const char* base = target.Name.c_str();
  // A link, a folder, a fifo: the same refusal, whichever way the opening
  // below would fail on it. The opening checks again.
  struct stat entry {};
  if (::fstatat(folder, base, &entry, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(entry.st_mode)) RaiseNotARegularFile(name);
  int handle = -1, error = 0;
  bool creating = false;
  for (int opening = 0; handle < 0 && opening < kAppendOpenings; ++opening) {
    // Never through a link, and never waiting for a fifo's reader.
    do {
      handle = ::openat(folder, base, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    error = handle < 0 ? errno : 0;
    creating = error == ENOENT;
    if (!creating) break;
    do {
      handle = ::openat(folder, base, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        Options.Secret ? 0600 : 0666);
    } while (handle < 0 && errno == EINTR);
    error = handle < 0 ? errno : 0;
    if (error != EEXIST) break;
  }
  if (handle < 0) {
    if (creating) RaiseCreateError(name, FolderError(*target.Folder, error));
    throw EFOpenError("Cannot open file " + FileErrorText(name, error));
  }
  struct stat info {};
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(handle);
    RaiseNotARegularFile(name);
  }
  // The library's writers of one log take turns, so that a line taken back
  // is never another's; the size is read once the turn is ours.
  while (::flock(handle, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct stat before {};
  const bool sized = ::fstat(handle, &before) == 0;
  // A log grows a line at a time without being copied; a line that does
  // not all fit is taken back, so that no cut line is left at its end,
  // unless another program appended after it: its line stays whole.
  size_t written = 0;
  const TFileWriter counting = [&written](int Handle, const char* Data, size_t Size) {
    const ssize_t n = ::write(Handle, Data, Size);
    if (n > 0) written += static_cast<size_t>(n);
    return n;
  };
  if (WriteAllBytes(handle, Bytes, counting) != 0) {
    struct stat after {};
    if (sized && written > 0 && ::fstat(handle, &after) == 0 &&
        after.st_size == before.st_size + static_cast<off_t>(written)) {
      [[maybe_unused]] const int undone = ::ftruncate(handle, before.st_size);
    }
    ::close(handle);
    throw EWriteError("Stream write error");
  }
  ::close(handle);
  if (creating) target.Folder->Sync();
}

}  // namespace quil
