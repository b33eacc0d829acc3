#pragma once
// An allocator for arrays that may grow to megabytes (the lines of a string
// list, the keys a sort orders). A fresh page costs the process a fault on
// its first write, and an array grown by doubling writes every page of each
// new block: a list of 100,000 lines met a thousand faults per growth, and
// they took longer than the copying. Blocks of a megabyte or more are mapped
// apart, aligned to 2 MiB and offered to the kernel for its large pages, so
// one fault brings 2 MiB; smaller blocks come from the ordinary heap.
#include <cstddef>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

namespace quil {

// Mapped blocks: Bytes rounded up to whole 2 MiB; std::bad_alloc when the
// system has no room.
void* AllocateLargeBlock(size_t Bytes);
void FreeLargeBlock(void* Block, size_t Bytes) noexcept;

// A copy of a text, its pages faulted in together when it is large (from
// a quarter of a megabyte), and from LargeBlockMinimum on, mostly in large
// pages (its room then a large page longer than the text).
std::string CopyOfText(std::string_view Text);
inline constexpr size_t LargeBlockMinimum = size_t{1} << 20;
// The large page a block is aligned to and rounded up to.
inline constexpr size_t LargePageSize = size_t{2} << 20;

// Storage for objects of one size that come by the thousand (the items of
// a large invoice, a few kilobytes each): they are carved from blocks of
// one large page each, so filling thousands of them faults once per 2 MiB,
// not once per page. Freed slots are taken again first; a block that empties goes
// back to the system, but for two kept for the next objects. Safe to use
// from any thread. Under the address sanitizer a slot is reported when
// read before it is handed out or after it is freed.
class TLargeBlockSlots {
public:
  explicit TLargeBlockSlots(size_t ASlotSize);
  TLargeBlockSlots(const TLargeBlockSlots&) = delete;
  TLargeBlockSlots& operator=(const TLargeBlockSlots&) = delete;

  size_t SlotSize() const { return FSlotSize; }
  void* Allocate();
  void Free(void* Slot) noexcept;

private:
  struct TBlock;
  TBlock* NewBlock();
  void* Carve(TBlock* ABlock);
  const size_t FSlotSize;
  const size_t FCapacity;
  std::mutex FLock;
  // Blocks with a free slot, and the empty blocks kept.
  static constexpr int MaxSpareBlocks = 2;
  TBlock* FAvailable = nullptr;
  TBlock* FSpare = nullptr;
  int FSpareCount = 0;
};

// Gives a class the slots of a pool of its own (made on first use and never
// freed: objects may outlive every static): derive it from
// TLargeBlockStorage<TheClass>. Objects of a derived class, of another size,
// come from the heap.
template <class T>
class TLargeBlockStorage {
public:
  static void* operator new(size_t Size) {
    return Size == Slots().SlotSize() ? Slots().Allocate() : ::operator new(Size);
  }
  static void operator delete(void* Block, size_t Size) noexcept {
    if (Size == Slots().SlotSize())
      Slots().Free(Block);
    else
      ::operator delete(Block, Size);
  }

private:
  static TLargeBlockSlots& Slots() {
    static TLargeBlockSlots* pool = new TLargeBlockSlots(sizeof(T));
    return *pool;
  }
};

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
