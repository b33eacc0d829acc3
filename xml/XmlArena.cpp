#include "xml/XmlArena.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

#include "foundation/runtime/MemoryPoison.h"

namespace quil {

namespace {

// What precedes every block. The model's objects hold nothing wider than a
// pointer, and most are small: a header and blocks aligned to pointers
// keep a parsed tree about a sixth smaller than max_align_t would.
struct THeader {
  detail::TXmlArenaCarving* Arena;
};
static_assert(sizeof(THeader) == XmlBlockAlignment);
constexpr std::size_t HeaderSize = sizeof(THeader);

constexpr std::size_t RoundUp(std::size_t Size) { return (Size + HeaderSize - 1) / HeaderSize * HeaderSize; }

struct alignas(alignof(std::max_align_t)) TChunk {
  TChunk* Next;
  std::size_t Size;
};

// Arenas are carved from chunks of one size, well under the sizes at which
// freeing a block lets malloc give memory back to the system: a document
// loaded and freed in a loop would otherwise shrink and grow the heap every
// time. A block larger than that gets a chunk of its own.
constexpr std::size_t ChunkSize = std::size_t{32} << 10;
// Spare chunks kept for the next arena, shared by all threads: enough for
// the tree of the largest invoice (990 items, about 11 MB of objects).
// Handing hundreds of chunks back to malloc and taking them again on every
// load of a large document cost about a tenth of the load; a process
// keeps what its largest tree needed, as malloc keeps the parser's memory.
constexpr int MaxSpareChunks = 512;

class TChunkPool {
public:
  TChunk* Take(std::size_t Size) {
    if (Size == ChunkSize) {
      std::lock_guard lock(FLock);
      if (FSpare != nullptr) {
        --FSpareCount;
        return std::exchange(FSpare, FSpare->Next);
      }
    }
    auto* chunk = static_cast<TChunk*>(::operator new(Size));
    chunk->Size = Size;
    return chunk;
  }
  // Takes back a list of chunks.
  void Give(TChunk* Chunks) {
    std::lock_guard lock(FLock);
    while (Chunks != nullptr) {
      TChunk* chunk = std::exchange(Chunks, Chunks->Next);
      if (chunk->Size == ChunkSize && FSpareCount < MaxSpareChunks) {
        chunk->Next = FSpare;
        FSpare = chunk;
        ++FSpareCount;
      } else {
        ::operator delete(chunk);
      }
    }
  }

private:
  std::mutex FLock;
  TChunk* FSpare = nullptr;
  int FSpareCount = 0;
};

// Never destroyed: documents with static storage may be freed after any
// other static.
TChunkPool& ChunkPool() {
  static TChunkPool* pool = new TChunkPool;
  return *pool;
}

}  // namespace

constinit thread_local detail::TXmlArenaCarving* detail::CurrentXmlArena = nullptr;

class TXmlArena : public detail::TXmlArenaCarving {
public:
  TXmlArena() = default;
  ~TXmlArena() { ChunkPool().Give(FChunks); }
  TXmlArena(const TXmlArena&) = delete;
  TXmlArena& operator=(const TXmlArena&) = delete;

  void* Allocate(std::size_t Size) {
    const std::size_t need = HeaderSize + RoundUp(Size);
    if (static_cast<std::size_t>(End - Cursor) < need) AddChunk(need);
    UnpoisonMemory(Cursor, need);
    auto* header = reinterpret_cast<THeader*>(Cursor);
    Cursor += need;
    header->Arena = this;
    Hold();
    return header + 1;
  }

  void Hold() { ++Holders; }
  // The last holder frees the arena.
  void Release() {
    if (--Holders == 0) delete this;
  }

private:
  void AddChunk(std::size_t Need) {
    TChunk* chunk = ChunkPool().Take(std::max(ChunkSize, Need + sizeof(TChunk)));
    chunk->Next = FChunks;
    FChunks = chunk;
    Cursor = reinterpret_cast<char*>(chunk + 1);
    End = reinterpret_cast<char*>(chunk) + chunk->Size;
    // Under the address sanitizer, reading a block not yet carved or
    // already freed is reported.
    PoisonMemory(Cursor, End - Cursor);
  }

  TChunk* FChunks = nullptr;
};

void* detail::XmlAllocateSlow(std::size_t Size) {
  if (CurrentXmlArena != nullptr) return static_cast<TXmlArena*>(CurrentXmlArena)->Allocate(Size);
  auto* header = static_cast<THeader*>(::operator new(HeaderSize + Size));
  header->Arena = nullptr;
  return header + 1;
}

void detail::XmlReleaseSlow(void* Block, std::size_t Size) noexcept {
  if (Block == nullptr) return;
  THeader* header = static_cast<THeader*>(Block) - 1;
  auto* arena = static_cast<TXmlArena*>(header->Arena);
  if (arena == nullptr) {
    ::operator delete(header);
    return;
  }
  PoisonMemory(header, HeaderSize + RoundUp(Size));
  arena->Release();
}

TXmlArenaScope::TXmlArenaScope() : FArena(new TXmlArena), FPrevious(static_cast<TXmlArena*>(detail::CurrentXmlArena)) {
  FArena->Hold();
  detail::CurrentXmlArena = FArena;
}

TXmlArenaScope::TXmlArenaScope(TXmlArenaHolder& AHolder) : FPrevious(static_cast<TXmlArena*>(detail::CurrentXmlArena)) {
  if (AHolder.FArena == nullptr) {
    AHolder.FArena = new TXmlArena;
    AHolder.FArena->Hold();
  }
  FArena = AHolder.FArena;
  FArena->Hold();
  detail::CurrentXmlArena = FArena;
}

void TXmlArenaHolder::Reset() {
  if (FArena != nullptr) std::exchange(FArena, nullptr)->Release();
}

TXmlArenaScope::~TXmlArenaScope() {
  detail::CurrentXmlArena = FPrevious;
  FArena->Release();
}

}  // namespace quil
