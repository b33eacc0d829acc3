#pragma once
// Runs a script with Debian's python3 (for its standard modules) and returns
// what it printed, one result per line.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace quil::test {

inline std::vector<std::string> RunPythonLines(const std::string& script, const std::string& environment = {}) {
  char path[] = "/tmp/quil-oracle-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  std::ofstream(path) << script;
  std::string output;
  if (FILE* pipe = popen((environment + " /usr/bin/python3 " + path).c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  unlink(path);
  std::vector<std::string> lines;
  for (size_t start = 0; start < output.size();) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A Python string literal of UTF-8 text.
inline std::string PyLiteral(const std::string& text) {
  std::string s = "'";
  for (unsigned char c : text) {
    if (c == '\\' || c == '\'') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 32) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      s += buf;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "'";
}

}  // namespace quil::test
