#include "foundation/runtime/ScratchFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

namespace quil {

namespace {

// Names tried before giving up: a taken name is rare, many in a row is
// someone filling the folder on purpose.
constexpr int kScratchNames = 100;
// The longest part a scratch name adds after the process id: "-" and a
// random number of up to ten digits.
constexpr size_t kRandomPart = 11;
// The attribute that holds a file's access list.
constexpr std::string_view kAccessList = "system.posix_acl_access";

// Copies the extended attributes of the file Name of the folder (its access
// list among them) to the open file. An attribute the process may not set
// (another's security label) is let go; an access list that cannot be kept
// refuses the save. A secret keeps no access list: only its owner reads it.
TFileError CopyAttributes(int Folder, const std::string& Name, int Handle, bool Secret) {
  // The folder's handle reaches the very file the save replaces.
  const std::string old = "/proc/self/fd/" + std::to_string(Folder) + "/" + Name;
  // A file without an access list stays without one, whatever the folder's
  // default list gave the scratch file.
  if (::lgetxattr(old.c_str(), kAccessList.data(), nullptr, 0) < 0 && errno == ENODATA &&
      ::fremovexattr(Handle, kAccessList.data()) != 0 && errno != ENODATA && errno != ENOTSUP)
    return {errno, SystemReason(errno) + ": the file's access list cannot be kept, and it is left as it was"};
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

// --- Scratch names ---------------------------------------------------------------------

int CreateScratchIn(const TSaveFolder& Folder, std::string_view Base, std::string_view Prefix, std::string_view Suffix,
                    mode_t Mode, std::string& Name, TFileError& Error) {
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
  // Over a regular file, the bytes are its owner's alone until they take its
  // place and its permissions; for a new file, the system gives the scratch
  // file the permissions a plain creation of that file would get, from the
  // umask or from the folder's default access list.
  struct stat entry {};
  const bool there = ::fstatat(FFolder->Handle(), FName.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  // A device, a socket or a fifo is no file a save replaces: the name is
  // the system's or another program's.
  if (there && IsRefusedTarget(entry.st_mode)) {
    FError = {ENODEV, WhatItIs(entry.st_mode)};
    return;
  }
  FCreatedNew = !FSecret && !(there && S_ISREG(entry.st_mode));
  FHandle =
      CreateScratchIn(*FFolder, FName, Prefix, Suffix, FCreatedNew ? CreationMode(false) : 0600, FScratchName, FError);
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
  const bool there = ::fstatat(folder, FName.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (there && IsRefusedTarget(old.st_mode)) return Refuse(ENODEV, WhatItIs(old.st_mode));
  const bool replacing = there && S_ISREG(old.st_mode);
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
  // A replaced file keeps its permissions; a new one has a new file's, from
  // its creation unless a file held the name then (and has gone since); a
  // secret is its owner's alone either way.
  if (FSecret) {
    if (const int code = MakeSecret(FHandle); code != 0) return Refuse(code, SystemReason(code));
  } else if (replacing || !FCreatedNew) {
    if (::fchmod(FHandle, replacing ? old.st_mode & 0777 : NewFileMode(false)) != 0)
      return Refuse(errno, SystemReason(errno));
  }
  if (replacing) {
    if (TFileError kept = CopyAttributes(folder, FName, FHandle, FSecret); kept.Code != 0)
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
