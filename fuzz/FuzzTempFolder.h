#pragma once
// What the fuzz targets whose code may make temporary files share: a folder
// of the run's own as $TMPDIR, made at start and removed at exit, and the
// test that nothing of an input outlived it.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quil::fuzz {

inline std::string& TempFolder() {
  static std::string folder;
  return folder;
}

// A new folder named after Prefix becomes $TMPDIR for the whole run.
inline void UseOwnTempFolder(const std::string& Prefix) {
  std::string pattern = "/tmp/" + Prefix + "-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  TempFolder() = pattern;
  setenv("TMPDIR", pattern.c_str(), 1);
  std::atexit([] { rmdir(TempFolder().c_str()); });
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
