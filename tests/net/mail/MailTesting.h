#pragma once
// Support of the mail tests: the python3 oracle fed and read in hexadecimal,
// and the UTF-8 <-> Windows-1252 passage of test texts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Cp1252.h"
#include "tests/common/Oracle.h"

namespace quil::test {

// What a python3 script printed, with its arguments; the script must succeed.
inline std::string Python(std::string_view script, const std::vector<std::string>& args = {},
                          const RunOptions& options = {}) {
  RunResult result = RunPython(script, args, options);
  EXPECT_EQ(result.ExitStatus, 0) << script;
  return std::move(result.Output);
}

// The lines a python3 script printed for its arguments.
inline std::vector<std::string> PythonOutputLines(std::string_view script, const std::vector<std::string>& args) {
  return Lines(Python(script, args));
}

// Test texts are written in UTF-8; the mail layer's local charset is
// Windows-1252.
inline std::string Local(std::string_view utf8) { return Utf8ToCp1252(utf8); }

}  // namespace quil::test
