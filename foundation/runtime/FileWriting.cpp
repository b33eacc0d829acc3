#include "foundation/runtime/FileWriting.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/FileReading.h"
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

[[noreturn]] void RaiseCreateError(const std::string& Name, const TFileError& Error) {
  const std::string reason = Error.Reason.empty() ? SystemReason(Error.Code) : Error.Reason;
  // A name with a NUL byte is shown whole, not as the system would read it.
  if (Name.find('\0') != std::string::npos)
    throw EFCreateError("Cannot create file \"" + TextExcerpt(NameShown(Name), 200) + "\". " + reason);
  throw EFCreateError("Cannot create file " + FileErrorText(Name, reason));
}

// A refusal names the file and says what it is ("Is a link").
[[noreturn]] void RaiseNotARegularFile(const std::string& Name, mode_t Mode) {
  throw EFOpenError("Cannot open file " + FileErrorText(Name, WhatItIs(Mode)));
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
// link to one: the folder's entries are the library's) of their size, read
// no further than that.
bool HoldsBytes(const TSaveFolder& Folder, const std::string& Name, std::string_view Bytes) {
  int64_t size = 0;
  TFileError error;
  const int handle =
      OpenFileToRead(Folder.Handle(), Name, TFileNamed::InFolder, static_cast<int64_t>(Bytes.size()), size, error);
  if (handle < 0) return false;
  bool same = static_cast<uint64_t>(size) == static_cast<uint64_t>(Bytes.size());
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
  // names, or when the ones held are what a writer killed while it named
  // its set left there, which are taken back; Same when, asked to keep the
  // one, every name is a file that holds its bytes already.
  TNumberLook Look(int64_t Number) const {
    const std::string prefix = NumberedPrefix(FPrefix, Number);
    size_t held = 0;
    struct stat entry {};
    for (const TNewFile& file : FFiles)
      held += ::fstatat(FFolder.Handle(), (prefix + file.Rest).c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 ? 1 : 0;
    if (held > 0 && held < FFiles.size() && TakeBackHalfNamed(prefix)) held = 0;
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

  // The half-named sets of this set's names under any other prefix of the
  // folder, taken back as a number's are: a set named by its call's time
  // (the web services' logs, by the second) leaves its half under a prefix
  // the next save never looks at. Each file of the folder whose name ends
  // as one of the set's, and that is marked and this user's, gives the
  // prefix before that end; a prefix whose names are held in part is
  // taken back when every one held is a dead writer's (TakeBackHalfNamed).
  void TakeBackElsewhere() const {
    if (FFiles.size() < 2) return;
    int handle;
    do {
      handle = ::openat(FFolder.Handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    DIR* folder = handle >= 0 ? ::fdopendir(handle) : nullptr;
    if (!folder) {
      if (handle >= 0) ::close(handle);
      return;
    }
    std::set<std::string> prefixes;
    while (const dirent* entry = ::readdir(folder)) {
      if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
      const std::string_view name = entry->d_name;
      for (const TNewFile& file : FFiles) {
        if (name.size() <= file.Rest.size() || !name.ends_with(file.Rest)) continue;
        struct stat info {};
        if (::fstatat(FFolder.Handle(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            (info.st_mode & S_ISVTX) != 0 && info.st_uid == ::geteuid())
          prefixes.emplace(name.substr(0, name.size() - file.Rest.size()));
      }
    }
    ::closedir(folder);
    for (const std::string& prefix : prefixes) {
      size_t held = 0;
      struct stat entry {};
      for (const TNewFile& file : FFiles)
        held += ::fstatat(FFolder.Handle(), (prefix + file.Rest).c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 ? 1 : 0;
      if (held > 0 && held < FFiles.size()) TakeBackHalfNamed(prefix);
    }
  }

private:
  std::string Rest() const { return FFiles.empty() ? std::string() : FFiles.front().Rest; }

  // The names of the number that are held are each a file a writer of a
  // set marked while it named the set (the mark, the sticky bit, which no
  // file of a set keeps once the set is whole) and whose writer is gone (it
  // held a lock on the file until then, which the system let go with it):
  // what a crash between the links of a set leaves. They are taken back, so
  // that the number's names are all of a set or none: true. False, leaving
  // everything, when any name held is anything else (a file of another
  // save, a set being named, a link, a folder).
  bool TakeBackHalfNamed(const std::string& Prefix) const {
    struct TLeft {
      std::string Name;
      int Handle;
      dev_t Device;
      ino_t Inode;
    };
    std::vector<TLeft> left;
    bool all = true;
    for (const TNewFile& file : FFiles) {
      const std::string name = Prefix + file.Rest;
      int64_t size = 0;
      TFileError error;
      struct stat info {};
      const int handle = OpenFileToRead(FFolder.Handle(), name, TFileNamed::InFolder, kAnyFileSize, size, error, &info);
      if (handle < 0) {
        // Not there is what a half-named set lacks; anything else is no
        // file of one.
        all = all && error.Code == ENOENT;
        continue;
      }
      left.push_back({name, handle, info.st_dev, info.st_ino});
      const bool marked = (info.st_mode & S_ISVTX) != 0 && info.st_uid == ::geteuid();
      int locked;
      do {
        locked = marked ? ::flock(handle, LOCK_EX | LOCK_NB) : -1;
      } while (locked != 0 && marked && errno == EINTR);
      all = all && locked == 0;
    }
    if (all) {
      for (const TLeft& file : left) {
        struct stat entry {};
        if (::fstatat(FFolder.Handle(), file.Name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            entry.st_dev == file.Device && entry.st_ino == file.Inode)
          ::unlinkat(FFolder.Handle(), file.Name.c_str(), 0);
      }
      FFolder.Sync();
    }
    for (const TLeft& file : left) ::close(file.Handle);
    return all;
  }

  const TSaveFolder& FFolder;
  std::string_view FPrefix;
  const std::vector<TNewFile>& FFiles;
  TIdentical FIdentical;
};

// The files of one prefix, written whole before any has a name, then named
// together: all of them, or none. Each is a file without a name in the
// folder, given one by a link, so that a crash before leaves nothing; where
// the file system has no such files, a scratch file beside, linked (or, with
// no links either, renamed without replacing) to its name. The files of a
// set of more than one carry a mark (the sticky bit, which means nothing
// to a regular file) and a lock of this writer's while they are named: a
// crash between their links leaves files that the next save of a set at
// that number knows as what it is, and takes back (TNumbering).
class TNewFileSet {
public:
  TNewFileSet(std::shared_ptr<TSaveFolder> Folder, bool Secret) : FFolder(std::move(Folder)), FSecret(Secret) {}
  ~TNewFileSet() {
    for (TPending& file : FFiles) Forget(file);
  }
  TNewFileSet(const TNewFileSet&) = delete;
  TNewFileSet& operator=(const TNewFileSet&) = delete;

  // Every file's bytes in a file of its own, on the disk; Shown names the
  // set in messages.
  void Write(const std::vector<TNewFile>& Files, const std::string& Shown) {
    FMarked = Files.size() > 1;
    FShown = Shown;
    FFiles.resize(Files.size());
    for (size_t i = 0; i < Files.size(); ++i) Prepare(FFiles[i], Files[i].Bytes);
  }

  // Gives every file its name under the prefix, none over an entry: true;
  // false, with none named, when a name is taken.
  bool Name(const std::string& Prefix, const std::vector<TNewFile>& Files) {
    size_t named = 0;
    for (; named < Files.size(); ++named) {
      // A file without a name that had one and lost it again cannot be
      // linked any more: its bytes go into a new one.
      if (FFiles[named].Handle < 0) Prepare(FFiles[named], Files[named].Bytes);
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
    // Named: the marks go, and the scratch files linked to their names.
    for (TPending& file : FFiles) {
      // A mark that stays only makes the whole set look like one being
      // named, which nothing takes back.
      if (file.Marked) {
        [[maybe_unused]] const int unmarked = ::fchmod(file.Handle, file.Mode);
      }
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
    mode_t Mode = 0;  // without the set's mark
    bool Marked = false;
  };

  // Gives the open file the set's mark: whether the disk keeps it.
  static bool IsMarked(int Handle, mode_t Mode) {
    struct stat info {};
    return ::fchmod(Handle, Mode | S_ISVTX) == 0 && ::fstat(Handle, &info) == 0 && (info.st_mode & S_ISVTX) != 0;
  }

  TFileError FolderFailure(int Code) const { return FolderError(*FFolder, Code); }

  // Closes the file, and removes its scratch file unless it took its name.
  void Forget(TPending& File) {
    if (File.Handle >= 0) ::close(File.Handle);
    if (!File.Scratch.empty() && !File.Renamed) ::unlinkat(FFolder->Handle(), File.Scratch.c_str(), 0);
    File = {};
  }

  // The bytes, whole and on the disk, in a new file of the set's. It is
  // created as a plain creation would create it (the umask's permissions,
  // or those of the folder's default access list), a secret's made its
  // owner's alone.
  void Prepare(TPending& File, std::string_view Bytes) {
    Forget(File);
    const mode_t mode = CreationMode(FSecret);
    int code = EOPNOTSUPP;
    if (gUnnamedFiles.load()) {
      do {
        File.Handle = ::openat(FFolder->Handle(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
      } while (File.Handle < 0 && errno == EINTR);
      code = File.Handle < 0 ? errno : 0;
    }
    if (File.Handle < 0) {
      if (code != EOPNOTSUPP && code != EISDIR && code != EINVAL) RaiseCreateError(FShown, FolderFailure(code));
      const std::string name = NameInFolder(FShown);
      TFileError error;
      File.Handle = CreateScratchIn(*FFolder, name, name + ".~", "", mode, File.Scratch, error);
      if (File.Handle < 0) RaiseCreateError(FShown, error);
    }
    if (FSecret) {
      if (const int failed = MakeSecret(File.Handle); failed != 0)
        RaiseCreateError(FShown, {failed, SystemReason(failed)});
    }
    if (WriteAllBytes(File.Handle, Bytes) != 0) throw EWriteError("Stream write error");
    SaveStep(TSaveStep::Written, FShown);
    struct stat info {};
    if (::fstat(File.Handle, &info) != 0) throw EWriteError("Stream write error");
    File.Device = info.st_dev;
    File.Inode = info.st_ino;
    File.Mode = info.st_mode & 07777 & ~S_ISVTX;
    // The lock first: whoever sees the mark of a file being named finds it
    // held. The file has no name yet, so nothing holds the lock already.
    // The mark never fails a save: a disk that refuses the bit (FAT and
    // exFAT answer EPERM) or lets it go without a word (FAT mounted
    // "quiet") names the set unmarked, and a file without its lock is
    // never marked, lest it look like a dead writer's.
    File.Marked = FMarked && ::flock(File.Handle, LOCK_EX) == 0 && IsMarked(File.Handle, File.Mode);
    if (::fsync(File.Handle) != 0 && errno != EINVAL) throw EWriteError("Stream write error");
    SaveStep(TSaveStep::Synced, FShown);
  }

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

  // Takes back a name given, when it still names the file. A file that
  // cannot be named again (one without a name of its own, once its name is
  // gone, or one whose name another took away) is left to be written
  // again, should the set be named once more.
  void Unplace(TPending& File, const std::string& Name) {
    const int folder = FFolder->Handle();
    struct stat entry {};
    const bool ours = ::fstatat(folder, Name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                      entry.st_dev == File.Device && entry.st_ino == File.Inode;
    if (File.Renamed) {
      if (ours && ::renameat2(folder, Name.c_str(), folder, File.Scratch.c_str(), RENAME_NOREPLACE) == 0) {
        File.Renamed = false;
        return;
      }
      if (ours) ::unlinkat(folder, Name.c_str(), 0);
      Forget(File);
      return;
    }
    if (ours) ::unlinkat(folder, Name.c_str(), 0);
    if (File.Scratch.empty()) Forget(File);
  }

  std::shared_ptr<TSaveFolder> FFolder;
  bool FSecret;
  bool FMarked = false;
  std::string FShown;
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

void UseUnnamedFiles(bool Use) { gUnnamedFiles.store(Use); }

bool MakeFolder(std::string_view Folder, const TWriteOptions& Options) {
  TWriteOptions options = Options;
  options.MakeFolders = true;
  return TSaveFolder(Folder, options).Error().Code == 0;
}

int OpenTemporaryFile(std::string_view Folder) {
  std::string place(Folder);
  if (place.empty()) {
    const char* folder = std::getenv("TMPDIR");
    place = folder && *folder ? folder : "/tmp";
  }
  const TSaveFolder folder(place, {});
  TFileError error = folder.Error();
  int handle = -1;
  if (error.Code == 0) {
    // Never linkable: no name can ever reach it.
    do {
      handle = ::openat(folder.Handle(), ".", O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    } while (handle < 0 && errno == EINTR);
    error = handle < 0 ? FolderError(folder, errno) : TFileError{};
    if (handle < 0 && (error.Code == EOPNOTSUPP || error.Code == EISDIR || error.Code == EINVAL)) {
      std::string name;
      handle = CreateScratchIn(folder, "", "quil-", ".tmp", 0600, name, error);
      if (handle >= 0) ::unlinkat(folder.Handle(), name.c_str(), 0);
    }
  }
  if (handle < 0) throw EFCreateError("Cannot create a temporary file in " + FileErrorText(place, error.Reason));
  return handle;
}

// --- Replaced ------------------------------------------------------------------------

namespace {

// The name a replacing save writes: the name itself, or, for a file the
// user named, what the system reaches through a link at it (FileBase.h).
std::string ReplacedName(std::string_view FileName, const TWriteOptions& Options) {
  const std::string name(FileName);
  if (!Options.ThroughLink) return name;
  std::string target;
  if (const TFileError error = SaveTargetThroughLinks(name, target); error.Code != 0) RaiseCreateError(name, error);
  return target;
}

// Raises why the scratch file of the save of Name could not be made; a
// save through a link that may not write the folder of the file it leads
// to says that this is the folder it needs.
[[noreturn]] void RaiseScratchError(std::string_view FileName, const std::string& Name, const TScratchFile& Scratch) {
  std::string reason = Scratch.ErrorText();
  const int code = Scratch.Error();
  if (Name != FileName && (code == EACCES || code == EPERM || code == EROFS) &&
      reason.find(" on the folder ") != std::string::npos)
    reason += ": a save through the link \"" + std::string(FileName) +
              "\" replaces the file it leads to by a new one in that folder, which this user must be able to write";
  RaiseCreateError(Name, {code, reason});
}

}  // namespace

void WriteFileReplacing(std::string_view FileName, std::string_view Bytes, const TWriteOptions& Options) {
  const std::string name = ReplacedName(FileName, Options);
  TScratchFile scratch(name, Options);
  if (scratch.Error() != 0) RaiseScratchError(FileName, name, scratch);
  if (scratch.Write(Bytes) != 0) throw EWriteError("Stream write error");
  Commit(scratch);
}

void WriteFileReplacing(std::string_view FileName, const std::function<void(TStream&)>& Write,
                        const TWriteOptions& Options) {
  const std::string name = ReplacedName(FileName, Options);
  TScratchFile scratch(name, Options);
  if (scratch.Error() != 0) RaiseScratchError(FileName, name, scratch);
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
  if (struct stat entry{}; ::fstatat(target.Folder->Handle(), target.Name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                           IsRefusedTarget(entry.st_mode))
    RaiseCreateError(to, {ENODEV, WhatItIs(entry.st_mode)});
  // A rename never follows a link, at either name.
  if (::renameat(AT_FDCWD, from.c_str(), target.Folder->Handle(), target.Name.c_str()) != 0)
    RaiseCreateError(to, {errno, SystemReason(errno)});
  target.Folder->Sync();
}

// The stream helpers' saves are this route's (Streams.h declares them, so
// that the streams stand below the file routes).
void WriteFileBytes(const std::string& FileName, std::string_view Bytes) { WriteFileReplacing(FileName, Bytes); }

void TMemoryStream::SaveToFile(const std::string& FileName) { WriteFileReplacing(FileName, FData); }

// --- Numbered ------------------------------------------------------------------------

std::string WriteNewFiles(std::string_view Folder, std::string_view Prefix, const std::vector<TNewFile>& Files,
                          TIdentical Identical, const TWriteOptions& Options) {
  const std::string folderName(Folder);
  CheckNewFileName(folderName, Prefix, Files);
  const std::string shown = folderName + std::string(Prefix) + (Files.empty() ? std::string() : Files.front().Rest);
  const auto folder = std::make_shared<TSaveFolder>(folderName, Options);
  if (folder->Error().Code != 0) RaiseCreateError(shown, folder->Error());
  const TNumbering numbering(*folder, Prefix, Files, Identical);
  numbering.TakeBackElsewhere();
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

void WriteNewFile(std::string_view FileName, std::string_view Bytes, const TWriteOptions& Options) {
  const std::string name(FileName);
  const TSaveTarget target = OpenSaveTarget(name, Options);
  if (target.Error.Code != 0) RaiseCreateError(name, target.Error);
  const std::vector<TNewFile> files{{"", Bytes}};
  TNewFileSet set(target.Folder, Options.Secret);
  set.Write(files, name);
  if (!set.Name(target.Name, files)) RaiseCreateError(name, {EEXIST, SystemReason(EEXIST)});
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
  if (::fstatat(folder, base, &entry, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(entry.st_mode))
    RaiseNotARegularFile(name, entry.st_mode);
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
                        CreationMode(Options.Secret));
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
    RaiseNotARegularFile(name, info.st_mode);
  }
  if (creating && Options.Secret) {
    if (const int code = MakeSecret(handle); code != 0) {
      ::close(handle);
      RaiseCreateError(name, {code, SystemReason(code)});
    }
  }
  // No lock: one that another process holds (any reader may take one)
  // would hold the line, and the work it records, for as long as it liked.
  // An append is whole without one; the size read here tells whether a
  // line cut short can be taken back.
  struct stat before {};
  const bool sized = ::fstat(handle, &before) == 0;
  // A log grows a line at a time without being copied; a line that does
  // not all fit is taken back, so that no cut line is left at its end,
  // unless another writer appended after it: its line stays whole.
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
