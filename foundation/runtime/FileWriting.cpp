#include "foundation/runtime/FileWriting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/ScratchFile.h"

namespace quil {

namespace {

// A name a writer creates can be taken between its look and its creation,
// by a log's other writer: a few looks again before giving up.
constexpr int kAppendOpenings = 3;

[[noreturn]] void RaiseCreateError(const std::string& Name, int Error) {
  throw EFCreateError("Cannot create file " + FileErrorText(Name, Error));
}

[[noreturn]] void RaiseNotARegularFile(const std::string& Name) {
  throw EFOpenError("Cannot open file " + FileErrorText(Name, "Not a regular file"));
}

void Commit(TScratchFile& Scratch) {
  if (const int reason = Scratch.Commit(); reason != 0) RaiseCreateError(Scratch.Target(), reason);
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

void SyncFolderOf(const std::string& File) {
  const std::filesystem::path folder = std::filesystem::path(File).parent_path();
  const int handle = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return;
  [[maybe_unused]] const int synced = ::fsync(handle);
  ::close(handle);
}

void WriteFileReplacing(std::string_view FileName, std::string_view Bytes) {
  const std::string name(FileName);
  TScratchFile scratch(name);
  if (scratch.Error() != 0) RaiseCreateError(name, scratch.Error());
  if (scratch.Write(Bytes) != 0) throw EWriteError("Stream write error");
  Commit(scratch);
}

void WriteFileReplacing(std::string_view FileName, const std::function<void(TStream&)>& Write) {
  const std::string name(FileName);
  TScratchFile scratch(name);
  if (scratch.Error() != 0) RaiseCreateError(name, scratch.Error());
  {
    // The writer streams into the scratch file; whatever it raises leaves
    // the scratch file to be removed, and the old file as it was.
    TFileStream stream(scratch.Handle(), scratch.FileName());
    Write(stream);
  }
  Commit(scratch);
}

void AppendToFile(std::string_view FileName, std::string_view Bytes) {
  const std::string name(FileName);
  // A link, a folder, a fifo: the same refusal, whichever way the opening
  // below would fail on it. The opening checks again.
  struct stat entry {};
  if (::lstat(name.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode)) RaiseNotARegularFile(name);
  int handle = -1, error = 0;
  bool creating = false;
  for (int opening = 0; handle < 0 && opening < kAppendOpenings; ++opening) {
    // Never through a link, and never waiting for a fifo's reader.
    do {
      handle = ::open(name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    error = handle < 0 ? errno : 0;
    creating = error == ENOENT;
    if (!creating) break;
    handle = CreateNewFile(name, 0666, error);
    if (error != EEXIST) break;
  }
  if (handle < 0) {
    if (creating) RaiseCreateError(name, error);
    throw EFOpenError("Cannot open file " + FileErrorText(name, error));
  }
  struct stat info {};
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(handle);
    RaiseNotARegularFile(name);
  }
  // A log grows a line at a time without being copied; a line that does
  // not all fit is taken back, so that no cut line is left at its end.
  if (WriteAllBytes(handle, Bytes) != 0) {
    [[maybe_unused]] const int undone = ::ftruncate(handle, info.st_size);
    ::close(handle);
    throw EWriteError("Stream write error");
  }
  ::close(handle);
  if (creating) SyncFolderOf(name);
}

}  // namespace quil
