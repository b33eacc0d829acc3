#pragma once
// A fresh folder under the system's temporary directory, removed with
// everything in it when the object goes away; one that is the temporary
// directory itself while it lives; and whole-file reads and writes of raw
// bytes for the tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quil::test {

class TempDir {
public:
  explicit TempDir(const std::filesystem::path& Parent = std::filesystem::temp_directory_path()) {
    std::string pattern = (Parent / "quil-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder from " + pattern);
    FPath = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  // The path of a file in the folder; File("") is the folder with a final '/'.
  std::string File(std::string_view name) const { return (FPath / name).string(); }

private:
  std::filesystem::path FPath;
};

// A fresh folder that TMPDIR names while the object lives, so that a test
// sees every temporary file the code under test leaves behind.
class ScopedTmpDir : public TempDir {
public:
  ScopedTmpDir() {
    const char* old = ::getenv("TMPDIR");
    FHadOld = old != nullptr;
    if (old) FOld = old;
    ::setenv("TMPDIR", Path().c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (FHadOld)
      ::setenv("TMPDIR", FOld.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  // The number of files and folders in it.
  int Files() const {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Path())) ++n;
    return n;
  }
  bool IsEmpty() const { return Files() == 0; }

private:
  bool FHadOld = false;
  std::string FOld;
};

// The whole content of a file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

}  // namespace quil::test
