#pragma once
// Files the core creates for itself, never over one that is there.
#include <string>

namespace quil::detail {

// Creates the file Path exclusively, mode 0600: 0, or the system's error.
// With Unique, Path ends in "XXXXXX", which become a name no file has yet.
int CreateExclusiveFile(std::string& Path, bool Unique);
// EFCreateError with the system's reason.
[[noreturn]] void RaiseCreateError(const std::string& Path, int Error);

}  // namespace quil::detail
