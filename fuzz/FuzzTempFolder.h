#pragma once
// What the fuzz targets whose code may make temporary files share: a folder
// of the run's own as $TMPDIR, made at start and removed with all it holds
// however the run ends, and the test that nothing of an input outlived it.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace quil::fuzz {

inline std::string& TempFolder() {
  static std::string folder;
  return folder;
}

// A new folder named after Prefix, in $TMPDIR or /tmp, becomes $TMPDIR for
// the whole run. An ordinary exit removes it; a crash, a time-out or a kill ends the process
// without running anything of it, so a watcher removes it then: a shell of
// its own session (out of reach of the terminal's Ctrl+C) that waits for
// the end of a pipe only this process holds open.
inline void UseOwnTempFolder(const std::string& Prefix) {
  const char* parent = getenv("TMPDIR");
  std::string pattern = std::string(parent && *parent ? parent : "/tmp") + "/" + Prefix + "-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  TempFolder() = pattern;
  setenv("TMPDIR", pattern.c_str(), 1);

  int ends[2];
  // Close-on-exec: the programs a target starts do not keep the watcher
  // waiting.
  if (pipe2(ends, O_CLOEXEC) != 0) std::abort();
  const pid_t watcher = fork();
  if (watcher < 0) std::abort();
  if (watcher == 0) {
    // Only what is safe between fork and exec. Nothing of the run's output
    // stays open in it: whoever reads that output is not kept waiting.
    setsid();
    const int nada = open("/dev/null", O_WRONLY);
    if (dup2(ends[0], STDIN_FILENO) < 0 || nada < 0 || dup2(nada, STDOUT_FILENO) < 0 || dup2(nada, STDERR_FILENO) < 0)
      _exit(1);
    execl("/bin/sh", "sh", "-c", "trap '' HUP INT TERM; while read -r _; do :; done; rm -rf -- \"$0\"", pattern.c_str(),
          static_cast<char*>(nullptr));
    _exit(1);
  }
  close(ends[0]);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(TempFolder(), ignored);
  });
}

inline bool TempFolderIsEmpty() {
  DIR* dir = opendir(TempFolder().c_str());
  if (!dir) return false;
  bool empty = true;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") empty = false;
  }
  closedir(dir);
  return empty;
}

}  // namespace quil::fuzz
