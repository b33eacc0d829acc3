/*
 * Keeps a query's rows as one packed stream of values: a tag byte, then, unless the value is null,
 * a varint, the eight bytes of a double, or a length and its bytes. The Add methods append through
 * Room, which opens a new block when the last has too little left, and BeginRow must come before
 * each row's values. Read moves a block and offset from value to value, so a single row is found
 * by walking on from the nearest mark before it. Column kinds leave the stored bytes alone; InKind
 * applies them as values are handed out.
 */
#include "server/CloudRows.h"

#include <sqlite3.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

// A number as the database writes it as text.
std::string NumberText(int64_t Value) { return std::to_string(Value); }

std::string NumberText(double Value) {
  // The ! flag keeps a decimal point in the text, so the double 3 gives 3.0. The text comes from
  // SQLite's allocator and must go back through sqlite3_free.
  char* text = sqlite3_mprintf("%!.15g", Value);
  if (!text) throw std::bad_alloc();
  std::string result(text);
  sqlite3_free(text);
  return result;
}

// Seven bits go in a byte: 127 takes one byte, 128 two, and the largest 64-bit value ten.
int VarintSize(uint64_t Value) {
  int n = 1;
  while (Value >= 0x80) {
    Value >>= 7;
    ++n;
  }
  return n;
}

// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3.
uint64_t ZigZag(int64_t Value) { return (static_cast<uint64_t>(Value) << 1) ^ static_cast<uint64_t>(Value >> 63); }

// The lowest bit negated is all zeros or all ones, which undoes the fold: 3 gives 1 ^ -1, that is
// -2.
int64_t UnZigZag(uint64_t Value) { return static_cast<int64_t>(Value >> 1) ^ -static_cast<int64_t>(Value & 1); }

// Blocks of the packed rows: the first small, from the heap; the others of
// a megabyte, mapped (and kept, below). A value above a sixteenth of a
// block has a block of its own (the row keeps a reference to it), so no
// block is left mostly empty by a value that did not fit.
constexpr size_t FirstBlockSize = 16 << 10;
constexpr size_t BlockSize = 1 << 20;
constexpr size_t OwnBlockAbove = BlockSize / 16;
// Shares the tag byte with TStorage, whose values must therefore stay below 0x80.
constexpr uint8_t OwnBlockFlag = 0x80;
constexpr size_t RowsPerMark = 256;

// Blocks of the standard size, once freed, are kept for the next answers, up
// to this many: writing into pages fresh from the system costs a fault a
// page, more than the writing itself, and answers come one after another.
// Past it they go back to the system.
constexpr size_t KeptBlocks = 64;

class TBlockStore {
public:
  // A reused block still holds the bytes of earlier rows, so nothing may count on zeros in it. The
  // lock is released before mapping, to keep the system call outside it.
  char* Take() {
    {
      std::lock_guard lock(FLock);
      if (!FFree.empty()) {
        char* block = FFree.back();
        FFree.pop_back();
        return block;
      }
    }
    return Map(BlockSize);
  }
  void Give(char* Block) {
    {
      std::lock_guard lock(FLock);
      if (FFree.size() < KeptBlocks) {
        FFree.push_back(Block);
        return;
      }
    }
    ::munmap(Block, BlockSize);
  }
  static char* Map(size_t Size) {
    void* map = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, which is not a null pointer.
    if (map == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(map);
  }

private:
  std::mutex FLock;
  std::vector<char*> FFree;
};

// Never destroyed: blocks may be freed by rows that outlive any static.
TBlockStore& Blocks() {
  static auto* store = new TBlockStore;
  return *store;
}

}  // namespace

// --- Packed rows -----------------------------------------------------------------

struct TCloudRows::TBlock {
  char* Data = nullptr;
  size_t Capacity = 0;
  size_t Used = 0;

  // The size alone decides where the memory comes from, and the destructor decides by Capacity in
  // the same way, so Capacity must never change afterwards: 16384 bytes come from the heap,
  // exactly 1048576 from the block store, and more from a mapping of its own.
  explicit TBlock(size_t Size) : Capacity(Size) {
    if (Size == BlockSize) {
      Data = Blocks().Take();
    } else if (Mapped()) {
      Data = TBlockStore::Map(Size);
    } else {
      // malloc(0) may return null, which would pass for a lack of memory.
      Data = static_cast<char*>(std::malloc(std::max<size_t>(Size, 1)));
      if (!Data) throw std::bad_alloc();
    }
  }
  // The null left in Other tells its destructor that the memory is no longer its to free.
  TBlock(TBlock&& Other) noexcept
      : Data(std::exchange(Other.Data, nullptr)), Capacity(Other.Capacity), Used(Other.Used) {}
  TBlock& operator=(TBlock&&) = delete;
  TBlock(const TBlock&) = delete;
  ~TBlock() {
    if (!Data) return;
    if (Capacity == BlockSize)
      Blocks().Give(Data);
    else if (Mapped())
      ::munmap(Data, Capacity);
    else
      std::free(Data);
  }
  bool Mapped() const { return Capacity >= BlockSize; }
  size_t Room() const { return Capacity - Used; }
};

TCloudRows::TCloudRows() = default;

TCloudRows::TCloudRows(std::initializer_list<TCloudRow> Rows) {
  for (const TCloudRow& row : Rows) push_back(row);
}

TCloudRows::TCloudRows(const TCloudRows& Other) { CopyFrom(Other); }

TCloudRows::TCloudRows(TCloudRows&& Other) noexcept
    : FBlocks(std::move(Other.FBlocks)),
      FOwn(std::move(Other.FOwn)),
      FMarks(std::move(Other.FMarks)),
      FRowCount(std::exchange(Other.FRowCount, 0)),
      FColumnCount(std::exchange(Other.FColumnCount, 0)),
      FInRow(std::exchange(Other.FInRow, 0)),
      FHeld(std::exchange(Other.FHeld, 0)),
      FKinds(std::move(Other.FKinds)) {}

TCloudRows& TCloudRows::operator=(const TCloudRows& Other) {
  // Release would empty the source of a self-assignment. For any other source it keeps the old and
  // the new rows from being held together.
  if (this != &Other) {
    Release();
    CopyFrom(Other);
  }
  return *this;
}

TCloudRows& TCloudRows::operator=(TCloudRows&& Other) noexcept {
  if (this != &Other) {
    Release();
    FBlocks = std::move(Other.FBlocks);
    FOwn = std::move(Other.FOwn);
    FMarks = std::move(Other.FMarks);
    FRowCount = std::exchange(Other.FRowCount, 0);
    FColumnCount = std::exchange(Other.FColumnCount, 0);
    FInRow = std::exchange(Other.FInRow, 0);
    FHeld = std::exchange(Other.FHeld, 0);
    FKinds = std::move(Other.FKinds);
  }
  return *this;
}

TCloudRows::~TCloudRows() = default;

void TCloudRows::Release() {
  FBlocks.clear();
  FOwn.clear();
  FMarks.clear();
  FRowCount = FColumnCount = FInRow = 0;
  FHeld = 0;
  FKinds.clear();
}

// The target must be empty, since the values are appended one by one. Large values get new entries
// in the target's own FOwn, and the references are written to match.
void TCloudRows::CopyFrom(const TCloudRows& Other) {
  // Values read as they are stored: the kinds are copied after them.
  Other.ForEachStored([&](size_t, size_t Column, const TView& Value) {
    if (Column == 0) BeginRow();
    switch (Value.Storage) {
      case TStorage::Null:
        AddNull();
        break;
      case TStorage::Integer:
        AddInteger(Value.Integer);
        break;
      case TStorage::Float:
        AddFloat(Value.Float);
        break;
      default:
        AddBytes(Value.Storage, Value.Bytes);
        break;
    }
  });
  FKinds = Other.FKinds;
}

// Hands out adjoining bytes at the end of the stream, never split over two blocks; what the block
// before had left stays unused and outside its Used count. Growing FBlocks does not move the
// bytes, as a moved TBlock passes on its pointer. FHeld counts the bytes asked for, not the
// capacity of the blocks.
char* TCloudRows::Room(size_t Bytes) {
  if (FBlocks.empty() || FBlocks.back().Room() < Bytes)
    FBlocks.emplace_back(std::max(Bytes, FBlocks.empty() ? FirstBlockSize : BlockSize));
  TBlock& block = FBlocks.back();
  char* at = block.Data + block.Used;
  block.Used += Bytes;
  FHeld += static_cast<int64_t>(Bytes);
  return at;
}

namespace {

// The lowest seven bits go first, and a set top bit says that more follow: 300 is written as AC
// 02.
char* PutVarint(char* At, uint64_t Value) {
  while (Value >= 0x80) {
    *At++ = static_cast<char>(Value | 0x80);
    Value >>= 7;
  }
  *At++ = static_cast<char>(Value);
  return At;
}

// Has no end to check against, so At must stand on a varint written by PutVarint; it is left just
// past it.
uint64_t GetVarint(const char*& At) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<uint8_t>(*At++);
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

}  // namespace

void TCloudRows::BeginRow() {
  // The first row sets the column count, and a later row is checked only when the next one begins.
  // The last row must therefore be completed by the caller, as the readers take FColumnCount
  // values for it too.
  if (FRowCount > 0 && FInRow != FColumnCount) throw std::invalid_argument("A row of the answer lacks values");
  // Notes where rows 0, 256, 512 and so on start. When such a row's first value no longer fits the
  // block, the mark stands at the end of that block and Read steps over to the next.
  if (FRowCount % RowsPerMark == 0)
    FMarks.emplace_back(FBlocks.empty() ? 0 : FBlocks.size() - 1, FBlocks.empty() ? 0 : FBlocks.back().Used);
  ++FRowCount;
  FInRow = 0;
}

void TCloudRows::AddNull() {
  *Room(1) = static_cast<char>(TStorage::Null);
  ++FInRow;
  if (FRowCount == 1) FColumnCount = FInRow;
}

void TCloudRows::AddInteger(int64_t Value) {
  // Room for the tag and the ten bytes of the longest varint.
  char head[11];
  head[0] = static_cast<char>(TStorage::Integer);
  const size_t size = static_cast<size_t>(PutVarint(head + 1, ZigZag(Value)) - head);
  std::memcpy(Room(size), head, size);
  ++FInRow;
  if (FRowCount == 1) FColumnCount = FInRow;
}

void TCloudRows::AddFloat(double Value) {
  char* at = Room(1 + sizeof Value);
  at[0] = static_cast<char>(TStorage::Float);
  // Copied as bytes, because a place in the stream need not be aligned for a double.
  std::memcpy(at + 1, &Value, sizeof Value);
  ++FInRow;
  if (FRowCount == 1) FColumnCount = FInRow;
}

// A large value leaves only a reference in the stream: 100000 bytes, as the first such value, put
// the flagged tag and index 0 there, two bytes, and FHeld grows by 100002. A value of exactly
// 65536 bytes still goes inline behind its length.
void TCloudRows::AddBytes(TStorage Storage, std::string_view Bytes) {
  char head[11];
  const bool own = Bytes.size() > OwnBlockAbove;
  head[0] = static_cast<char>(static_cast<uint8_t>(Storage) | (own ? OwnBlockFlag : 0));
  const size_t size = static_cast<size_t>(PutVarint(head + 1, own ? FOwn.size() : Bytes.size()) - head);
  if (own) {
    TBlock block(Bytes.size());
    std::memcpy(block.Data, Bytes.data(), Bytes.size());
    block.Used = Bytes.size();
    FOwn.push_back(std::move(block));
    FHeld += static_cast<int64_t>(Bytes.size());
    std::memcpy(Room(size), head, size);
  } else {
    char* at = Room(size + Bytes.size());
    std::memcpy(at, head, size);
    // An empty view may carry a null pointer, which memcpy must not be given even for no bytes.
    if (!Bytes.empty()) std::memcpy(at + size, Bytes.data(), Bytes.size());
  }
  ++FInRow;
  if (FRowCount == 1) FColumnCount = FInRow;
}

void TCloudRows::push_back(const TCloudRow& Row) {
  BeginRow();
  for (const TCloudValue& value : Row) {
    if (const auto* i = std::get_if<int64_t>(&value))
      AddInteger(*i);
    else if (const auto* d = std::get_if<double>(&value))
      AddFloat(*d);
    else if (const auto* s = std::get_if<std::string>(&value))
      AddBytes(TStorage::Text, *s);
    else
      AddNull();
  }
}

void TCloudRows::SetKinds(std::vector<TCloudColumnKind> Kinds) { FKinds = std::move(Kinds); }

// Reads the value at the position and leaves the position just past it; the caller must know that
// a value is there. The bytes of a text or blob are not copied: the view points into the blocks
// and ends with them.
TCloudRows::TView TCloudRows::Read(size_t& Block, size_t& Offset) const {
  // Used marks the end of a block's values, and a block is opened only to take one, so a single
  // step reaches the next value.
  if (Offset >= FBlocks[Block].Used) {
    ++Block;
    Offset = 0;
  }
  const char* at = FBlocks[Block].Data + Offset;
  const auto tag = static_cast<uint8_t>(*at++);
  TView value;
  value.Storage = static_cast<TStorage>(tag & ~OwnBlockFlag);
  switch (value.Storage) {
    case TStorage::Null:
      break;
    case TStorage::Integer:
      value.Integer = UnZigZag(GetVarint(at));
      break;
    case TStorage::Float:
      std::memcpy(&value.Float, at, sizeof value.Float);
      at += sizeof value.Float;
      break;
    default:
      if (tag & OwnBlockFlag) {
        const TBlock& own = FOwn[GetVarint(at)];
        value.Bytes = std::string_view(own.Data, own.Used);
      } else {
        const auto size = static_cast<size_t>(GetVarint(at));
        value.Bytes = std::string_view(at, size);
        at += size;
      }
      break;
  }
  Offset = static_cast<size_t>(at - FBlocks[Block].Data);
  return value;
}

// The integer 5 becomes 5.0 in a float column and the text 5 in a column that is neither integer
// nor float. A double in an integer column stays as it is, and so does any value in a column past
// the end of FKinds. Text made here lies in Scratch, so the view holds only until Scratch changes.
TCloudRows::TView TCloudRows::InKind(const TView& Value, size_t Column, std::string& Scratch) const {
  if (Column >= FKinds.size()) return Value;
  const TCloudColumnKind kind = FKinds[Column];
  const bool number = Value.Storage == TStorage::Integer || Value.Storage == TStorage::Float;
  if (IsFloatKind(kind) && Value.Storage == TStorage::Integer) {
    TView converted;
    converted.Storage = TStorage::Float;
    converted.Float = static_cast<double>(Value.Integer);
    return converted;
  }
  if (!IsIntegerKind(kind) && !IsFloatKind(kind) && number) {
    Scratch = Value.Storage == TStorage::Integer ? NumberText(Value.Integer) : NumberText(Value.Float);
    TView converted;
    converted.Storage = TStorage::Text;
    converted.Bytes = Scratch;
    return converted;
  }
  return Value;
}

namespace {

TCloudValue ValueOf(const TCloudRows::TView& View) {
  switch (View.Storage) {
    case TCloudRows::TStorage::Null:
      return std::monostate{};
    case TCloudRows::TStorage::Integer:
      return View.Integer;
    case TCloudRows::TStorage::Float:
      return View.Float;
    default:
      return std::string(View.Bytes);
  }
}

}  // namespace

TCloudRow TCloudRows::RowAt(size_t& Block, size_t& Offset) const {
  TCloudRow row;
  row.reserve(FColumnCount);
  std::string scratch;
  // ValueOf copies the bytes into a string of the row's own, so the next column may overwrite
  // scratch.
  for (size_t c = 0; c < FColumnCount; ++c) row.push_back(ValueOf(InKind(Read(Block, Offset), c, scratch)));
  return row;
}

// Values vary in size, so rows cannot be jumped over: row 600 starts from mark 2, which is row
// 512, and reads past 88 rows. The row number is not checked here, unlike in at.
TCloudRow TCloudRows::operator[](size_t Row) const {
  auto [block, offset] = FMarks[Row / RowsPerMark];
  for (size_t skip = Row % RowsPerMark; skip > 0; --skip)
    for (size_t c = 0; c < FColumnCount; ++c) Read(block, offset);
  return RowAt(block, offset);
}

TCloudRow TCloudRows::at(size_t Row) const {
  if (Row >= FRowCount) throw std::out_of_range("row " + std::to_string(Row) + " of " + std::to_string(FRowCount));
  return (*this)[Row];
}

TCloudRow TCloudRows::const_iterator::operator*() const {
  // Works on copies of the position, so that reading a row does not advance the iterator.
  size_t block = FBlock, offset = FOffset;
  return FRows->RowAt(block, offset);
}

TCloudRows::const_iterator& TCloudRows::const_iterator::operator++() {
  for (size_t c = 0; c < FRows->FColumnCount; ++c) FRows->Read(FBlock, FOffset);
  ++FRow;
  return *this;
}

TCloudRows::const_iterator TCloudRows::begin() const {
  const_iterator it;
  it.FRows = this;
  return it;
}

TCloudRows::const_iterator TCloudRows::end() const {
  const_iterator it;
  it.FRows = this;
  // Only the row number is set, not the place in the blocks, so this iterator must not be
  // dereferenced.
  it.FRow = FRowCount;
  return it;
}

// Counts numbers as they are stored, whatever kinds are set, and passes over texts, blobs and
// nulls: -12 and 12.5 give 4, and a column without numbers gives 0.
int TCloudRows::NumberTextWidth(size_t Column) const {
  int width = 0;
  ForEachStored([&](size_t, size_t At, const TView& Value) {
    if (At != Column) return;
    if (Value.Storage == TStorage::Integer)
      width = std::max(width, Length(NumberText(Value.Integer)));
    else if (Value.Storage == TStorage::Float)
      width = std::max(width, Length(NumberText(Value.Float)));
  });
  return width;
}

int64_t TCloudRows::PackedSize(int64_t Integer) { return 1 + VarintSize(ZigZag(Integer)); }

// A text of 200 bytes counts 1 + 2 + 200 = 203. A value with a block of its own stores an index in
// place of its length, so the figure can differ slightly from what FHeld gains: 100000 bytes count
// as 100004 here, and add 100002 under index 0.
int64_t TCloudRows::PackedSize(std::string_view Bytes) {
  return 1 + VarintSize(Bytes.size()) + static_cast<int64_t>(Bytes.size());
}

bool TCloudRows::operator==(const TCloudRows& Other) const {
  // The sizes are compared first because std::equal is given no end for Other. Rows are compared
  // after InKind, so a stored 5 in a float column equals a stored 5.0.
  return size() == Other.size() && std::equal(begin(), end(), Other.begin());
}

void TCloudRows::ForEachStored(const TVisit& Visit) const {
  size_t block = 0, offset = 0;
  for (size_t r = 0; r < FRowCount; ++r)
    for (size_t c = 0; c < FColumnCount; ++c) Visit(r, c, Read(block, offset));
}

void TCloudRows::ForEach(const TVisit& Visit) const {
  // One buffer serves the whole walk: text made from a number is gone at the next such conversion,
  // so a visitor that wants to keep it must copy it.
  std::string scratch;
  ForEachStored(
      [&](size_t Row, size_t Column, const TView& Value) { Visit(Row, Column, InKind(Value, Column, scratch)); });
}

}  // namespace quil
