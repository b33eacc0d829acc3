#include "foundation/runtime/LargeArray.h"

#include <sys/mman.h>

#include <cstdint>

namespace quil {

namespace {

constexpr size_t kLargePage = size_t{2} << 20;

size_t WholeLargePages(size_t Bytes) { return (Bytes + kLargePage - 1) / kLargePage * kLargePage; }

}  // namespace

void* AllocateLargeBlock(size_t Bytes) {
  if (Bytes > static_cast<size_t>(-1) - 2 * kLargePage) throw std::bad_alloc();
  const size_t size = WholeLargePages(Bytes);
  // Mapped one large page longer, then trimmed to an aligned start: a large
  // page only backs an aligned stretch.
  void* map = ::mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<char*>(map);
  auto* block = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kLargePage - 1) & ~(kLargePage - 1));
  if (block > start) ::munmap(start, static_cast<size_t>(block - start));
  const size_t tail = static_cast<size_t>(start + size + kLargePage - (block + size));
  if (tail > 0) ::munmap(block + size, tail);
  AdviseLargePages(block, size);
  return block;
}

void AdviseLargePages(void* Block, size_t Bytes) noexcept {
  const auto start = reinterpret_cast<uintptr_t>(Block);
  const uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t last = (start + Bytes) & ~(kLargePage - 1);
  // Only advice: a kernel without large pages leaves the block as it is.
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void FreeLargeBlock(void* Block, size_t Bytes) noexcept {
  if (Block) ::munmap(Block, WholeLargePages(Bytes));
}

}  // namespace quil
