#include "foundation/runtime/FileReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quil {

namespace {

constexpr size_t kReadBlock = 65536;

// Reads up to Count bytes at Into, waiting out interruptions: the count
// read, 0 at the end, or -1 with errno set.
ssize_t ReadSome(int Handle, char* Into, size_t Count) {
  ssize_t n;
  do {
    n = ::read(Handle, Into, Count);
  } while (n < 0 && errno == EINTR);
  return n;
}

// A pipe a program was handed (its standard input, /dev/stdin, a shell's
// <(...)), not a fifo with a name in a folder: the user gave it, and it
// ends when its writer does. The system keeps pipes on a file system of
// their own.
bool IsPipe(int Handle, const struct stat& Info) {
  constexpr long kPipeFileSystem = 0x50495045;
  struct statfs system {};
  return S_ISFIFO(Info.st_mode) && ::fstatfs(Handle, &system) == 0 && system.f_type == kPipeFileSystem;
}

}  // namespace

std::string TooLarge(int64_t Size, int64_t Largest) {
  return "File too large: it holds " + (Size < 0 ? std::string("more") : std::to_string(Size) + " bytes, more") +
         " than the " + std::to_string(Largest) + " bytes a file read may hold";
}

int OpenFileToRead(int Folder, const std::string& Name, TFileNamed Named, int64_t Largest, int64_t& Size,
                   TFileError& Error, struct stat* Info) {
  Size = 0;
  if (Name.find('\0') != std::string::npos) {
    Error = {EINVAL, std::string(kNulInName)};
    return -1;
  }
  const bool found = Named == TFileNamed::InFolder;
  // A name the user gave leads where its link leads; an entry found in a
  // folder is never followed. A fifo is opened without waiting for its
  // writer, and a terminal is not made the process's own.
  int handle;
  do {
    handle = ::openat(Folder, Name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (found ? O_NOFOLLOW : 0));
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) {
    const int code = errno;
    struct stat entry {};
    // An entry found that the opening met as a link is one, whatever holds
    // its name since. ENXIO is the system's word for a socket, and for a
    // device without its driver: what the name holds says which.
    if (found && code == ELOOP)
      Error = {ELOOP, WhatItIs(S_IFLNK)};
    else if (code == ENXIO && ::fstatat(Folder, Name.c_str(), &entry, found ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
             S_ISSOCK(entry.st_mode))
      Error = {ENODEV, WhatItIs(entry.st_mode)};
    else
      Error = {code, SystemReason(code)};
    return -1;
  }
  struct stat info {};
  if (::fstat(handle, &info) != 0) {
    Error = {errno, SystemReason(errno)};
  } else if (!S_ISREG(info.st_mode) && !(Named == TFileNamed::ByUser && IsPipe(handle, info))) {
    Error = {S_ISDIR(info.st_mode) ? EISDIR : ENODEV, WhatItIs(info.st_mode)};
  } else if (info.st_size > Largest) {
    Error = {EFBIG, TooLarge(info.st_size, Largest)};
  } else {
    // A regular file's reads never return early for want of bytes, and a
    // pipe's wait for the bytes its writer sends: the flag is taken back,
    // for whoever reads the handle.
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags >= 0) ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
    Size = static_cast<int64_t>(info.st_size);
    if (Info) *Info = info;
    Error = {};
    return handle;
  }
  ::close(handle);
  return -1;
}

bool IsRefusal(const TFileError& Error) {
  return Error.Code == ELOOP || Error.Code == ENODEV || Error.Code == EISDIR || Error.Code == EFBIG;
}

bool IsMissing(const TFileError& Error) { return Error.Code == ENOENT || Error.Code == ENOTDIR; }

bool FileIsMissing(const std::string& FileName) {
  struct stat info {};
  return FileName.find('\0') == std::string::npos && ::stat(FileName.c_str(), &info) != 0 &&
         (errno == ENOENT || errno == ENOTDIR);
}

void RaiseOpenError(const std::string& FileName, const TFileError& Error) {
  // A name with a NUL byte is shown whole, not as the system would read it.
  const std::string text = FileName.find('\0') != std::string::npos ? "\"" + NameShown(FileName) + "\". " + Error.Reason
                                                                    : FileErrorText(FileName, Error.Reason);
  if (IsRefusal(Error)) throw EFReadRefused("Cannot open file " + text);
  if (IsMissing(Error)) throw EFNotFound("Cannot open file " + text);
  throw EFOpenError("Cannot open file " + text);
}

namespace {

// Where reading a file whole stopped.
enum class TReadStop { Done, Opening, Reading };

TReadStop ReadWhole(const std::string& FileName, TFileNamed Named, struct stat& Info, int64_t Largest,
                    std::string& Bytes, TFileError& Error) {
  Bytes.clear();
  int64_t size = 0;
  const int handle = OpenFileToRead(AT_FDCWD, FileName, Named, Largest, size, Error, &Info);
  if (handle < 0) return TReadStop::Opening;
  TReadStop stop = TReadStop::Done;
  if (size > 0) {
    // The size it had when opened, in one read: programs read many small
    // files one after another. A file cut meanwhile gives what it holds.
    Bytes.resize(static_cast<size_t>(size));
    size_t at = 0;
    while (at < Bytes.size()) {
      const ssize_t n = ReadSome(handle, Bytes.data() + at, Bytes.size() - at);
      if (n < 0) {
        Error = {errno, SystemReason(errno)};
        stop = TReadStop::Reading;
      }
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    Bytes.resize(at);
  } else {
    // No size to go by (an empty file, or one the system makes up as it is
    // read): to the end, a block at a time, no further than the bound.
    char block[kReadBlock];
    for (;;) {
      const ssize_t n = ReadSome(handle, block, sizeof block);
      if (n < 0) {
        Error = {errno, SystemReason(errno)};
        stop = TReadStop::Reading;
      }
      if (n <= 0) break;
      if (static_cast<int64_t>(Bytes.size()) + n > Largest) {
        Error = {EFBIG, TooLarge(-1, Largest)};
        stop = TReadStop::Opening;
        break;
      }
      Bytes.append(block, static_cast<size_t>(n));
    }
  }
  ::close(handle);
  if (stop != TReadStop::Done) Bytes.clear();
  return stop;
}

// Raises what stopped a reading of the whole file, if anything did.
void RaiseIfStopped(const std::string& FileName, TReadStop Stop, const TFileError& Error) {
  if (Stop == TReadStop::Opening) RaiseOpenError(FileName, Error);
  if (Stop == TReadStop::Reading) throw EReadError("Cannot read file " + FileErrorText(FileName, Error.Reason));
}

// The whole file, or the error raised.
std::string ReadOrRaise(const std::string& FileName, TFileNamed Named, struct stat& Info, int64_t Largest) {
  std::string bytes;
  TFileError error;
  RaiseIfStopped(FileName, ReadWhole(FileName, Named, Info, Largest, bytes, error), error);
  return bytes;
}

}  // namespace

std::string ReadFileBytes(const std::string& FileName, int64_t Largest) {
  struct stat info {};
  return ReadOrRaise(FileName, TFileNamed::ByUser, info, Largest);
}

std::string ReadFileBytes(const std::string& FileName, struct stat& Info, int64_t Largest) {
  return ReadOrRaise(FileName, TFileNamed::ByUser, Info, Largest);
}

bool ReadFileBytesIfThere(const std::string& FileName, std::string& Bytes, int64_t Largest) {
  struct stat info {};
  TFileError error;
  const TReadStop stop = ReadWhole(FileName, TFileNamed::ByUser, info, Largest, Bytes, error);
  if (stop == TReadStop::Opening && IsMissing(error)) return false;
  RaiseIfStopped(FileName, stop, error);
  return true;
}

bool TryReadFileBytes(const std::string& FileName, std::string& Bytes, TFileError& Error, int64_t Largest) {
  struct stat info {};
  return ReadWhole(FileName, TFileNamed::ByUser, info, Largest, Bytes, Error) == TReadStop::Done;
}

std::string ReadFoundFileBytes(const std::string& FileName, int64_t Largest) {
  struct stat info {};
  return ReadOrRaise(FileName, TFileNamed::InFolder, info, Largest);
}

bool TryReadFoundFileBytes(const std::string& FileName, std::string& Bytes, TFileError& Error, int64_t Largest) {
  struct stat info {};
  return ReadWhole(FileName, TFileNamed::InFolder, info, Largest, Bytes, Error) == TReadStop::Done;
}

}  // namespace quil
