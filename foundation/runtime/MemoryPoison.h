#pragma once
// Marks memory that an allocator of our own holds but has not handed out
// (or has taken back), so that the address sanitizer reports a read or
// write of it as it does for the heap. Nothing without the sanitizer.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace quil {

inline void PoisonMemory([[maybe_unused]] const void* Block, [[maybe_unused]] std::size_t Size) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(Block, Size);
#endif
}

inline void UnpoisonMemory([[maybe_unused]] const void* Block, [[maybe_unused]] std::size_t Size) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(Block, Size);
#endif
}

}  // namespace quil
