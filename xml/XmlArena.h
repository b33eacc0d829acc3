#pragma once
// Storage for the document model. Mirroring a parsed tree makes one object
// per libxml2 node and a list per element, and the document later frees
// them all together: allocated one by one from the heap, they cost about as
// much as the parse itself. So while a tree is mirrored its storage is
// carved in order from an arena of a few large chunks; the arena goes back
// to the heap when the last block carved from it is freed. Any other time
// blocks come from the heap. Each block is preceded by the address of its
// arena (null for the heap), so freeing needs nothing from the caller but
// the block and its size. Blocks are aligned to XmlBlockAlignment only.
#include <cstddef>

namespace quil {

class TXmlArena;

inline constexpr std::size_t XmlBlockAlignment = alignof(void*);

void* XmlAllocate(std::size_t Size);
void XmlRelease(void* Block, std::size_t Size) noexcept;

// While alive, this thread's blocks come from a new arena.
class TXmlArenaScope {
public:
  TXmlArenaScope();
  ~TXmlArenaScope();
  TXmlArenaScope(const TXmlArenaScope&) = delete;
  TXmlArenaScope& operator=(const TXmlArenaScope&) = delete;

private:
  TXmlArena* FArena;
  TXmlArena* FPrevious;
};

// Gives a class its storage from XmlAllocate (the size freed is the
// dynamic type's, through the virtual destructor). The class must not need
// more than XmlBlockAlignment.
class TXmlStorage {
public:
  static void* operator new(std::size_t Size) { return XmlAllocate(Size); }
  static void operator delete(void* Block, std::size_t Size) noexcept { XmlRelease(Block, Size); }
};

// XmlAllocate as a standard allocator, for the model's lists.
template <class T>
struct TXmlAllocator {
  using value_type = T;
  TXmlAllocator() noexcept = default;
  template <class U>
  TXmlAllocator(const TXmlAllocator<U>&) noexcept {}
  T* allocate(std::size_t Count) {
    static_assert(alignof(T) <= XmlBlockAlignment);
    return static_cast<T*>(XmlAllocate(Count * sizeof(T)));
  }
  void deallocate(T* Block, std::size_t Count) noexcept { XmlRelease(Block, Count * sizeof(T)); }
  template <class U>
  bool operator==(const TXmlAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace quil
