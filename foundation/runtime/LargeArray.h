#pragma once
// An allocator for arrays that may grow to megabytes (the lines of a string
// list, the keys a sort orders). A fresh page costs the process a fault on
// its first write, and an array grown by doubling writes every page of each
// new block: a list of 100,000 lines met a thousand faults per growth, and
// they took longer than the copying. Blocks of a megabyte or more are mapped
// apart, aligned to 2 MiB and offered to the kernel for its large pages, so
// one fault brings 2 MiB; smaller blocks come from the ordinary heap.
#include <cstddef>
#include <new>

namespace quil {

// Mapped blocks: Bytes rounded up to whole 2 MiB; std::bad_alloc when the
// system has no room.
void* AllocateLargeBlock(size_t Bytes);
void FreeLargeBlock(void* Block, size_t Bytes) noexcept;
inline constexpr size_t LargeBlockMinimum = size_t{1} << 20;
// Offers the whole aligned 2 MiB stretches of a block that came from
// elsewhere (a string's, say) to the kernel for its large pages, before
// its pages are first written. Only advice.
void AdviseLargePages(void* Block, size_t Bytes) noexcept;

template <class T>
class TLargeArrayAllocator {
public:
  using value_type = T;
  TLargeArrayAllocator() = default;
  template <class U>
  TLargeArrayAllocator(const TLargeArrayAllocator<U>&) noexcept {}

  T* allocate(size_t N) {
    if (N > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = N * sizeof(T);
    if (bytes < LargeBlockMinimum) return static_cast<T*>(::operator new (bytes, std::align_val_t{alignof(T)}));
    return static_cast<T*>(AllocateLargeBlock(bytes));
  }
  void deallocate(T* P, size_t N) noexcept {
    const size_t bytes = N * sizeof(T);
    if (bytes < LargeBlockMinimum)
      ::operator delete (P, std::align_val_t{alignof(T)});
    else
      FreeLargeBlock(P, bytes);
  }
  template <class U>
  bool operator==(const TLargeArrayAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace quil
