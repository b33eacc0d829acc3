#pragma once
// Helpers for tests that check our output against outside programs (python3's
// standard library, openssl, gzip, zip) run as child processes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace quil::test {

// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
public:
  TempDir() {
    static int serial = 0;
    FPath = std::filesystem::temp_directory_path() /
            ("quil-oracle-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    std::filesystem::create_directories(FPath);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(std::string_view name) const { return (FPath / name).string(); }

private:
  std::filesystem::path FPath;
};

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << path;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Runs a shell command and returns its standard output; exitCode receives the
// command's exit status.
inline std::string Shell(const std::string& command, int* exitCode = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (exitCode)
    *exitCode = code;
  else
    EXPECT_EQ(code, 0) << command;
  return out;
}

// Runs a python3 script (Debian's interpreter, for its standard modules) with
// the given arguments.
inline std::string RunPython(const TempDir& dir, std::string_view script, const std::string& args = {}) {
  const std::string file = dir.File("oracle.py");
  WriteFile(file, script);
  return Shell("/usr/bin/python3 " + file + " " + args);
}

inline std::string ToHex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

inline std::string FromHex(std::string_view hex) {
  std::string s;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) s += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return s;
}

// Deterministic byte strings of the given lengths; bias toward text-like bytes
// every other sample so both codec paths (plain and escaped) get exercised.
inline std::vector<std::string> Samples(std::initializer_list<size_t> lengths, unsigned seed = 20240611) {
  static constexpr std::string_view textLike = " \r\n=%abcXYZ019_-.~+/(\xC3\xA7";
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  int k = 0;
  for (size_t len : lengths) {
    std::string s(len, '\0');
    for (char& c : s) c = static_cast<char>(k % 2 ? rng() % 256 : textLike[rng() % textLike.size()]);
    out.push_back(std::move(s));
    ++k;
  }
  return out;
}

// Splits text into lines (LF), dropping a final empty line.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace quil::test
