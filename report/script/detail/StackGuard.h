#pragma once
// How much of the calling thread's stack is left, for the recursive walks of
// untrusted text (the grammar interpreter, the XML reader): they stop with an
// error of their own before the stack runs out, however the thread was made
// and whatever the build (frame sizes differ a lot under the sanitizers).
#include <cstddef>

namespace quil::detail {

// Bytes a recursive walk leaves untouched: room for the work done below the
// last check (token reads, error texts, file reads of units). A thread whose
// whole stack is small keeps a quarter of it instead.
inline constexpr size_t kStackReserve = 256 * 1024;

// True while more than the reserve of the thread's stack remains below the
// caller's frame.
bool StackRemains();

}  // namespace quil::detail
