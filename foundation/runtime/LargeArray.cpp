#include "foundation/runtime/LargeArray.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "foundation/runtime/MemoryPoison.h"

namespace quil {

namespace {

constexpr size_t kLargePage = LargePageSize;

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

namespace {

// Faults in the pages from Begin to End (rounded out to whole pages) in
// one call to the system: a fresh page faulted on its first write costs
// several times as much. Only advice: a kernel that cannot leaves them to
// be faulted one by one.
void PrefaultPages(const void* Begin, const void* End) noexcept {
#if defined(MADV_POPULATE_WRITE)
  constexpr uintptr_t page = 4096;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(Begin) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(End) + page - 1) & ~(page - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)Begin;
  (void)End;
#endif
}

}  // namespace

std::string CopyOfText(std::string_view Text) {
  std::string copy;
  if (Text.size() >= LargeBlockMinimum) {
    // Room for a large page past the text, so that every aligned stretch
    // the text reaches into lies in the block and is backed by one large
    // page; only the part before the first such stretch is faulted in by
    // pages.
    copy.reserve(Text.size() + kLargePage);
    AdviseLargePages(copy.data(), copy.capacity());
    const auto start = reinterpret_cast<uintptr_t>(copy.data());
    const size_t head = ((start + kLargePage - 1) & ~(kLargePage - 1)) - start;
    PrefaultPages(copy.data(), copy.data() + std::min(Text.size(), head));
  } else if (Text.size() >= (size_t{256} << 10)) {
    copy.reserve(Text.size());
    PrefaultPages(copy.data(), copy.data() + Text.size());
  }
  copy.assign(Text);
  return copy;
}

// A block: this header, then its slots. Freed slots form a list through
// their first bytes; slots never used yet lie past Carved.
struct TLargeBlockSlots::TBlock {
  TBlock* Next;
  TBlock* Prev;
  void* Freed;
  size_t Used;
  size_t Carved;
};

namespace {

constexpr size_t kSlotAlignment = alignof(std::max_align_t);
// Where a block's slots start, past its header.
constexpr size_t kSlotsStart = 64;

size_t RoundedSlot(size_t Size) {
  return (std::max(Size, sizeof(void*)) + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment;
}

}  // namespace

TLargeBlockSlots::TLargeBlockSlots(size_t ASlotSize)
    : FSlotSize(ASlotSize), FCapacity((kLargePage - kSlotsStart) / RoundedSlot(ASlotSize)) {}

TLargeBlockSlots::TBlock* TLargeBlockSlots::NewBlock() {
  static_assert(sizeof(TBlock) <= kSlotsStart);
  auto* block = static_cast<TBlock*>(AllocateLargeBlock(kLargePage));
  *block = TBlock{nullptr, nullptr, nullptr, 0, 0};
  // Under the address sanitizer, a slot read before it is handed out or
  // after it is freed is reported.
  PoisonMemory(reinterpret_cast<char*>(block) + kSlotsStart, kLargePage - kSlotsStart);
  return block;
}

void* TLargeBlockSlots::Allocate() {
  if (FCapacity == 0) return ::operator new(FSlotSize);
  const std::lock_guard lock(FLock);
  TBlock* block = FAvailable;
  if (block == nullptr) {
    if (FSpare != nullptr) {
      block = std::exchange(FSpare, FSpare->Next);
      --FSpareCount;
    } else {
      block = NewBlock();
    }
    block->Next = block->Prev = nullptr;
    FAvailable = block;
  }
  void* slot = block->Freed;
  if (slot != nullptr) {
    UnpoisonMemory(slot, FSlotSize);
    block->Freed = *static_cast<void**>(slot);
  } else {
    slot = Carve(block);
  }
  if (++block->Used == FCapacity) {
    // Full: out of the list of blocks with room.
    FAvailable = block->Next;
    if (FAvailable != nullptr) FAvailable->Prev = nullptr;
  }
  return slot;
}

// The block's next slot never used.
void* TLargeBlockSlots::Carve(TBlock* ABlock) {
  char* slot = reinterpret_cast<char*>(ABlock) + kSlotsStart + ABlock->Carved++ * RoundedSlot(FSlotSize);
  UnpoisonMemory(slot, FSlotSize);
  return slot;
}

void TLargeBlockSlots::Free(void* Slot) noexcept {
  if (Slot == nullptr) return;
  if (FCapacity == 0) return ::operator delete(Slot, FSlotSize);
  const std::lock_guard lock(FLock);
  auto* block = reinterpret_cast<TBlock*>(reinterpret_cast<uintptr_t>(Slot) & ~(uintptr_t{kLargePage} - 1));
  *static_cast<void**>(Slot) = block->Freed;
  block->Freed = Slot;
  PoisonMemory(Slot, FSlotSize);
  if (block->Used-- == FCapacity) {
    // It has room again.
    block->Prev = nullptr;
    block->Next = FAvailable;
    if (FAvailable != nullptr) FAvailable->Prev = block;
    FAvailable = block;
  }
  if (block->Used > 0) return;
  (block->Prev != nullptr ? block->Prev->Next : FAvailable) = block->Next;
  if (block->Next != nullptr) block->Next->Prev = block->Prev;
  if (FSpareCount < MaxSpareBlocks) {
    // Its pages stay faulted in for the next objects.
    *block = TBlock{FSpare, nullptr, nullptr, 0, 0};
    FSpare = block;
    ++FSpareCount;
  } else {
    UnpoisonMemory(block, kLargePage);
    FreeLargeBlock(block, kLargePage);
  }
}

}  // namespace quil
