#include "foundation/runtime/ScratchFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace quil {

namespace {

// Names tried before giving up: a taken name is rare, many in a row is
// someone filling the folder on purpose.
constexpr int kScratchNames = 100;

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

}  // namespace

TScratchFile::TScratchFile(std::string Target, std::string_view Prefix, std::string_view Suffix)
    : FTarget(std::move(Target)) {
  // Beside the target, so that the rename stays on the same disk.
  const std::filesystem::path folder = std::filesystem::path(FTarget).parent_path();
  const std::string process = std::to_string(::getpid());
  for (int attempt = 0; attempt < kScratchNames; ++attempt) {
    // After the name anyone can foresee, names nobody can.
    const std::string unique = attempt == 0 ? process : process + "-" + std::to_string(std::random_device{}());
    const std::string name = (folder / (std::string(Prefix) + unique + std::string(Suffix))).string();
    // Only a file this call creates: never one that is there, nor what a
    // link there points to.
    FHandle = CreateNewFile(name, 0600, FError);
    if (FHandle >= 0) {
      FFileName = name;
      return;
    }
    if (FError != EEXIST) return;
  }
}

TScratchFile::TScratchFile(std::string Target)
    : TScratchFile(Target, std::filesystem::path(Target).filename().string() + ".~", "") {}

TScratchFile::~TScratchFile() { Discard(); }

void TScratchFile::Discard() {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  if (!FFileName.empty()) ::unlink(FFileName.c_str());
  FFileName.clear();
}

int TScratchFile::Write(std::string_view Bytes, const TFileWriter& Writer) {
  if (FHandle < 0 || FError != 0) return FError != 0 ? FError : EBADF;
  return FError = WriteAllBytes(FHandle, Bytes, Writer);
}

int TScratchFile::Commit() {
  // A file some bytes did not reach never takes the target's place.
  if (FHandle < 0 || FError != 0) {
    Discard();
    return FError != 0 ? FError : EBADF;
  }
  int error = 0;
  // A replaced file keeps its permissions; a new one gets a new file's.
  mode_t mode = 0;
  struct stat old {};
  if (::lstat(FTarget.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // It stays whose it was where the system lets us give it away, and is
    // ours otherwise. The owner goes first: a change of owner may clear
    // permission bits.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      [[maybe_unused]] const int given = ::fchown(FHandle, old.st_uid, old.st_gid);
    }
    mode = old.st_mode & 0777;
  } else {
    mode = 0666 & ~ProcessUmask();
  }
  if (::fchmod(FHandle, mode) != 0) error = errno;
  // Only bytes the disk holds may take the old file's place.
  if (error == 0 && ::fsync(FHandle) != 0) error = errno;
  const int closed = ::close(FHandle);
  FHandle = -1;
  if (closed != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0 && ::rename(FFileName.c_str(), FTarget.c_str()) != 0) error = errno;
  if (error != 0) {
    Discard();
    return FError = error;
  }
  FFileName.clear();  // it is the target now
  SyncFolderOf(FTarget);
  return 0;
}

}  // namespace quil
