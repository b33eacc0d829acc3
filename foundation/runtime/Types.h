#pragma once
// Basic value types shared by every subsystem.
#include <cstdint>
#include <string>

namespace quil {

// Days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;

using TByteString = std::string;  // raw bytes (wire or file), not text

}  // namespace quil
