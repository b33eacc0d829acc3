#pragma once
// The older name of the tests' scratch folder, kept for the tests that still
// use it.
#include "tests/common/TempDir.h"

namespace quil::test {
using TempFolder = TempDir;
}  // namespace quil::test
