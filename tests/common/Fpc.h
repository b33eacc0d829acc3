#pragma once
// Free Pascal programs as oracles: a program's source is compiled by fpc in
// a scratch folder and run; the tests compare what it printed with what our
// code gives. Strings reach the programs as Pascal literals.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"

namespace quil::test {

// A Pascal string literal of the text: quotes doubled, control characters as
// #n.
inline std::string PascalString(std::string_view text) {
  std::string literal;
  bool open = false;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32) {
      if (open) literal += '\'';
      open = false;
      literal += "#" + std::to_string(code);
      continue;
    }
    if (!open) literal += '\'';
    open = true;
    literal += c == '\'' ? std::string("''") : std::string(1, c);
  }
  if (open) literal += '\'';
  return literal.empty() ? "''" : literal;
}

// Compiles and runs a whole program; the test fails when fpc refuses it or the
// program fails. What the program printed.
inline std::string RunPascal(const std::string& Source, const std::string& Name = "oracle") {
  TempDir dir;
  const std::string source = dir.File(Name + ".pas");
  WriteFile(source, Source);
  const std::string binary = dir.File(Name);
  const RunResult build = Run({"fpc", "-v0", "-FE" + dir.File(""), "-o" + binary, source});
  EXPECT_EQ(build.ExitStatus, 0) << "fpc failed on\n" << Source << "\n" << build.Output;
  if (build.ExitStatus != 0) return {};
  const RunResult run = Run({binary});
  EXPECT_EQ(run.ExitStatus, 0) << run.Output;
  return run.Output;
}

}  // namespace quil::test
