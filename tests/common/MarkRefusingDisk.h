#pragma once
// A disk that refuses the sticky bit on files, as Linux's FAT and exFAT
// answer a change of mode that asks for it (EPERM): the test program runs
// one of its child suites again in a process of its own with the shim
// (MarkRefusingShim.c) preloaded, a folder of the test standing for that
// disk, the folders beside it taking the bit as their disk does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/common/Oracle.h"

namespace quil::test {

// The environment variable naming the folder that refuses the bit.
inline constexpr const char* kMarkRefusedIn = "QUIL_MARK_REFUSED_IN";

// The folder that refuses the bit, in the child run under the shim; empty
// elsewhere.
inline std::string MarkRefusingFolder() {
  const char* folder = std::getenv(kMarkRefusedIn);
  return folder ? folder : "";
}

// Runs the test program's tests of Filter (a "...Child.*" suite) with the
// shim preloaded, Folder refusing the bit: what it printed and how it ended.
inline RunResult RunOnAMarkRefusingDisk(const std::string& Filter, const std::string& Folder) {
  RunOptions options;
  options.Environment = {std::string(kMarkRefusedIn) + "=" + Folder, "LD_PRELOAD=" QUIL_MARK_REFUSING_SHIM};
  return Run({std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + Filter}, options);
}

// Whether the shim answers in this process: a file of Folder refuses the
// bit with EPERM, one of Beside takes it.
inline bool MarkRefusedHere(const std::string& Folder, const std::string& Beside) {
  // 0 when a new file of the folder takes the bit, or the system's reason.
  const auto refusal = [](const std::string& File) {
    const int handle = ::open(File.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    if (handle < 0) return errno;
    const int code = ::fchmod(handle, 01644) == 0 ? 0 : errno;
    ::close(handle);
    ::unlink(File.c_str());
    return code;
  };
  return refusal(Folder + "/.probe") == EPERM && refusal(Beside + "/.probe") == 0;
}

}  // namespace quil::test
