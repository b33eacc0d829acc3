#pragma once
// How much of the calling thread's stack is left, for the recursive walks of
// untrusted text (the grammar interpreter, the XML reader): they stop with an
// error of their own before the stack runs out, however the thread was made
// and whatever the build (frame sizes differ a lot under the sanitizers).
#include <cstddef>
#include <cstdint>

namespace quil {

// Bytes a recursive walk leaves untouched: room for the work done below the
// last check (token reads, error texts, file reads of units). A thread whose
// whole stack is small keeps a quarter of it instead.
inline constexpr size_t kStackReserve = 256 * 1024;

// The lowest address a walk may reach on this thread; 0 until first asked.
extern thread_local constinit uintptr_t tStackFloor;
uintptr_t FindStackFloor();

// True while more than the reserve of the thread's stack remains below the
// caller's frame (the real frame, also under AddressSanitizer, whose fake
// stacks hold only the addressable locals).
inline bool StackRemains() {
  uintptr_t floor = tStackFloor;
  if (floor == 0) floor = FindStackFloor();
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) > floor;
}

}  // namespace quil
