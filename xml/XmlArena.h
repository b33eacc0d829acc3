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

namespace detail {
// The part of an arena that carving and freeing blocks use, inline: a
// parsed tree carves hundreds of thousands of small blocks, and a call for
// each shows in the load time.
struct TXmlArenaCarving {
  char* Cursor = nullptr;
  char* End = nullptr;
  // Blocks carved and not freed, plus the scope that carves them.
  std::size_t Holders = 0;
};
// The arena this thread's blocks come from; null for the heap.
extern constinit thread_local TXmlArenaCarving* CurrentXmlArena;
void* XmlAllocateSlow(std::size_t Size);
void XmlReleaseSlow(void* Block, std::size_t Size) noexcept;
}  // namespace detail

inline void* XmlAllocate(std::size_t Size) {
#if !defined(__SANITIZE_ADDRESS__)
  // Under the address sanitizer every block takes the slow path, which
  // marks what is carved and freed.
  if (detail::TXmlArenaCarving* arena = detail::CurrentXmlArena) {
    const std::size_t need = XmlBlockAlignment + (Size + XmlBlockAlignment - 1) / XmlBlockAlignment * XmlBlockAlignment;
    if (static_cast<std::size_t>(arena->End - arena->Cursor) >= need) {
      auto** header = reinterpret_cast<detail::TXmlArenaCarving**>(arena->Cursor);
      arena->Cursor += need;
      *header = arena;
      ++arena->Holders;
      return header + 1;
    }
  }
#endif
  return detail::XmlAllocateSlow(Size);
}

inline void XmlRelease(void* Block, std::size_t Size) noexcept {
#if !defined(__SANITIZE_ADDRESS__)
  if (Block != nullptr) {
    detail::TXmlArenaCarving* arena = static_cast<detail::TXmlArenaCarving**>(Block)[-1];
    if (arena != nullptr && arena->Holders > 1) {
      --arena->Holders;
      return;
    }
  }
#endif
  detail::XmlReleaseSlow(Block, Size);
}

// An arena kept between scopes, for a tree whose objects are made a part at
// a time: they all come from the one arena, which goes back to the heap
// once the holder lets go of it and the last of them is freed.
class TXmlArenaHolder {
public:
  TXmlArenaHolder() = default;
  ~TXmlArenaHolder() { Reset(); }
  TXmlArenaHolder(const TXmlArenaHolder&) = delete;
  TXmlArenaHolder& operator=(const TXmlArenaHolder&) = delete;
  // The next scope opened with the holder takes a new arena.
  void Reset();

private:
  friend class TXmlArenaScope;
  TXmlArena* FArena = nullptr;
};

// While alive, this thread's blocks come from a new arena, or from the
// holder's.
class TXmlArenaScope {
public:
  TXmlArenaScope();
  explicit TXmlArenaScope(TXmlArenaHolder& AHolder);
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
