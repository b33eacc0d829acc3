#pragma once
// The older names of the tests' scratch folder and file helpers, kept for the
// tests that still use them.
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/common/TempDir.h"

namespace quil::test {

using TempFolder = TempDir;

inline std::string ReadRaw(const std::filesystem::path& file) { return ReadFile(file); }
inline void WriteRaw(const std::filesystem::path& file, std::string_view bytes) { WriteFile(file, bytes); }

}  // namespace quil::test
