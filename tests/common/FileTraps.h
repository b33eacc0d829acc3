#pragma once
// What the tests of file writing and reading put in the way: a disk that
// takes no file past a size, symbolic links planted where a program would
// put its scratch files, and a child process that ends a call that would
// never end.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/runtime/Exceptions.h"

namespace quil::test {

// No file of this process grows past Bytes while the object lives: a write
// beyond it fails with EFBIG, as a full disk fails a write, real system calls
// and all. The signal such a write raises is ignored meanwhile, so that the
// write only fails. Keep assertions outside its life: a log file of the test
// program is held to the size too.
class ScopedFileSizeLimit {
public:
  explicit ScopedFileSizeLimit(rlim_t Bytes) {
    FSavedSignal = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &FSaved);
    rlimit limit = FSaved;
    limit.rlim_cur = Bytes;
    FSet = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FSaved);
    ::signal(SIGXFSZ, FSavedSignal);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

  bool Set() const { return FSet; }

private:
  rlimit FSaved{};
  sighandler_t FSavedSignal = SIG_DFL;
  bool FSet = false;
};

// The process's file-creation mask while the object lives.
class ScopedUmask {
public:
  explicit ScopedUmask(mode_t Mask) : FSaved(::umask(Mask)) {}
  ~ScopedUmask() { ::umask(FSaved); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
  mode_t FSaved;
};

// The folder's permissions set to Mode while the object lives (0 leaves
// them be), and back after.
class ScopedPermissions {
public:
  ScopedPermissions(std::filesystem::path Folder, mode_t Mode) : FFolder(std::move(Folder)) {
    struct stat info {};
    FSet = Mode != 0 && ::stat(FFolder.c_str(), &info) == 0 && ::chmod(FFolder.c_str(), Mode) == 0;
    FSaved = info.st_mode & 07777;
  }
  ~ScopedPermissions() {
    if (FSet) ::chmod(FFolder.c_str(), FSaved);
  }
  ScopedPermissions(const ScopedPermissions&) = delete;
  ScopedPermissions& operator=(const ScopedPermissions&) = delete;

private:
  std::filesystem::path FFolder;
  mode_t FSaved = 0;
  bool FSet = false;
};

// Whether this process creates files in a folder whose permissions forbid
// it (root does, or a process holding the capability to override them):
// found by trying, in a read-only folder of its own.
inline bool WritesIntoReadOnlyFolders() {
  std::string folder = (std::filesystem::temp_directory_path() / "quil-readonly-XXXXXX").string();
  if (!::mkdtemp(folder.data())) return false;
  const std::string probe = folder + "/probe";
  bool wrote = false;
  if (::chmod(folder.c_str(), 0555) == 0) {
    const int handle = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    wrote = handle >= 0;
    if (wrote) ::close(handle);
  }
  ::chmod(folder.c_str(), 0755);
  ::unlink(probe.c_str());
  ::rmdir(folder.c_str());
  return wrote;
}

// Makes this process (a child of the test's) an ordinary user's, nobody's,
// when it writes into read-only folders: false when it cannot stop doing so.
inline bool DropToAnOrdinaryUser() {
  if (!WritesIntoReadOnlyFolders()) return true;
  constexpr uid_t kNobody = 65534;
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return false;
  return !WritesIntoReadOnlyFolders();
}

// The permission bits of the file, as "ls" counts them.
inline mode_t PermissionsOf(const std::filesystem::path& File) {
  struct stat info {};
  return ::stat(File.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The names in the folder, sorted.
inline std::vector<std::string> EntriesOf(const std::filesystem::path& Folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Symbolic links to Victim under each of the names, in Folder.
inline void PlantLinks(const std::filesystem::path& Folder, const std::vector<std::string>& Names,
                       const std::filesystem::path& Victim) {
  for (const std::string& name : Names) std::filesystem::create_symlink(Victim, Folder / name);
}

// The names an attacker who knows the process id would plant for a scratch
// file named Prefix + process id + Suffix: that one and the ones with a small
// number after the process id.
inline std::vector<std::string> ForeseeableNames(const std::string& Prefix, const std::string& Suffix) {
  const std::string pid = std::to_string(::getpid());
  std::vector<std::string> names{Prefix + pid + Suffix};
  for (int n = 1; n <= 64; ++n) names.push_back(Prefix + pid + "-" + std::to_string(n) + Suffix);
  return names;
}

// Everything a pipe gives until its writers close it.
inline std::string ReadToEnd(int Handle) {
  std::string bytes;
  char block[4096];
  for (ssize_t n; (n = ::read(Handle, block, sizeof block)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes.append(block, static_cast<size_t>(n));
  }
  return bytes;
}

// What Work gives, or "error: " and the message of the exception it
// raises, worked out in a child process that an alarm ends after a
// minute: a call that never ends fails the test instead of hanging it.
inline std::string InAChild(const std::function<std::string()>& Work) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    ::alarm(60);
    std::string result;
    try {
      result = Work();
    } catch (const Exception& e) {
      result = "error: " + e.Message();
    }
    for (std::string_view rest = result; !rest.empty();) {
      const ssize_t n = ::write(channel[1], rest.data(), rest.size());
      if (n <= 0) ::_exit(2);
      rest.remove_prefix(static_cast<size_t>(n));
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  const std::string result = ReadToEnd(channel[0]);
  ::close(channel[0]);
  if (child < 0) return "no child";
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return "child ended by signal " + std::to_string(WTERMSIG(status));
  return result;
}

// Whether the program runs under AddressSanitizer, whose shadow memory
// takes more address space than any cap a test would set leaves.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// A sparse file of Size bytes holding Head at its start: no byte past Head
// takes room on the disk.
inline bool MakeSparseFile(const std::filesystem::path& File, std::string_view Head, off_t Size) {
  const int handle = ::open(File.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (handle < 0) return false;
  const bool made =
      ::write(handle, Head.data(), Head.size()) == static_cast<ssize_t>(Head.size()) && ::ftruncate(handle, Size) == 0;
  ::close(handle);
  return made;
}

// What a reader gave in a child process, and how many bytes the child read
// from files meanwhile (the system's count, /proc/self/io).
struct TCappedRead {
  std::string Result;
  long long BytesRead = -1;
};

// What Work gives (or "error: " and the message it raises), worked out in
// a child whose address space is capped at 3 GiB, as a machine short of
// memory would leave it (no cap under AddressSanitizer, where the bytes
// read tell instead whether the reader took the file whole), and the
// bytes the child read from files while it worked.
inline TCappedRead UnderAnAddressSpaceCap(const std::function<std::string()>& Work) {
  const auto bytesRead = [] {
    const int handle = ::open("/proc/self/io", O_RDONLY);
    if (handle < 0) return -1LL;
    char text[1024];
    const ssize_t n = ::read(handle, text, sizeof text - 1);
    ::close(handle);
    if (n <= 0) return -1LL;
    text[n] = '\0';
    const char* at = std::strstr(text, "rchar:");
    return at ? std::atoll(at + 6) : -1LL;
  };
  const std::string told = InAChild([&] {
    if (!kAddressSanitizer) {
      rlimit cap{rlim_t{3} << 30, rlim_t{3} << 30};
      if (::setrlimit(RLIMIT_AS, &cap) != 0) return std::string("no cap");
    }
    const long long before = bytesRead();
    std::string result;
    try {
      result = Work();
    } catch (const Exception& e) {
      result = "error: " + e.Message();
    } catch (const std::bad_alloc&) {
      result = "error: out of memory";
    }
    return std::to_string(bytesRead() - before) + "\n" + result;
  });
  TCappedRead read;
  const size_t line = told.find('\n');
  if (line == std::string::npos) {
    read.Result = told;
    return read;
  }
  read.BytesRead = std::atoll(told.substr(0, line).c_str());
  read.Result = told.substr(line + 1);
  return read;
}

// The entry is still the link planted there, pointing to Victim.
inline bool IsLinkTo(const std::filesystem::path& Entry, const std::filesystem::path& Victim) {
  std::error_code ec;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(Entry, ec)) &&
         std::filesystem::read_symlink(Entry, ec) == Victim;
}

}  // namespace quil::test
