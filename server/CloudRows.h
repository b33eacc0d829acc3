#pragma once
// The values of a query's answer as the cloud server keeps them: the kinds
// of its columns and its rows, packed.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quil {

// How a column reaches the client, named after the field kinds of the
// client's memory tables.
enum class TCloudColumnKind {
  String,     // text of at most Size characters
  FixedChar,  // fixed-width text of Size characters (stored without padding)
  Integer,    // 32-bit
  AutoInc,    // 32-bit, numbered by the database
  LargeInt,   // 64-bit
  Single,     // single precision
  Float,      // double precision
  Blob,       // bytes
  Memo,       // long text
};

inline bool IsIntegerKind(TCloudColumnKind Kind) {
  return Kind == TCloudColumnKind::Integer || Kind == TCloudColumnKind::AutoInc || Kind == TCloudColumnKind::LargeInt;
}

inline bool IsFloatKind(TCloudColumnKind Kind) {
  return Kind == TCloudColumnKind::Single || Kind == TCloudColumnKind::Float;
}

// Null, an integer (integer kinds), a double (Single, Float) or the bytes of
// a text or blob.
using TCloudValue = std::variant<std::monostate, int64_t, double, std::string>;
using TCloudRow = std::vector<TCloudValue>;

// The rows of an answer, packed: every value is one byte naming how it is
// stored and then its bytes (an integer in one to ten, a double in eight, a
// text or blob its length and its bytes), row after row, in blocks. So kept,
// an answer takes about the room of its values and never much more than its
// JSON text; the large blocks are mapped from the system and go back to it
// with the rows (but for a few kept for the next answers), so that one
// large answer does not leave the server large.
//
// A row read by position or through the iterator is a copy (TCloudRow);
// ForEach hands over every value in place. Once the columns' kinds are set
// (SetKinds) values are read in them: an integer in a float column as a
// double, a number in a text or blob column as its text.
//
// Not safe for concurrent use, not even by readers.
class TCloudRows {
public:
  enum class TStorage : uint8_t { Null, Integer, Float, Text, Blob };
  struct TView {
    TStorage Storage = TStorage::Null;
    int64_t Integer = 0;
    double Float = 0;
    std::string_view Bytes;  // of a text or blob
  };
  using TVisit = std::function<void(size_t Row, size_t Column, const TView& Value)>;

  TCloudRows();
  TCloudRows(std::initializer_list<TCloudRow> Rows);
  TCloudRows(const TCloudRows& Other);
  TCloudRows(TCloudRows&& Other) noexcept;
  TCloudRows& operator=(const TCloudRows& Other);
  TCloudRows& operator=(TCloudRows&& Other) noexcept;
  ~TCloudRows();

  size_t size() const { return FRowCount; }
  bool empty() const { return FRowCount == 0; }
  TCloudRow operator[](size_t Row) const;
  // std::out_of_range past the last row.
  TCloudRow at(size_t Row) const;

  class const_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = TCloudRow;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TCloudRow;
    TCloudRow operator*() const;
    const_iterator& operator++();
    bool operator==(const const_iterator& Other) const { return FRow == Other.FRow; }

  private:
    friend class TCloudRows;
    const TCloudRows* FRows = nullptr;
    size_t FRow = 0;
    size_t FBlock = 0, FOffset = 0;
  };
  const_iterator begin() const;
  const_iterator end() const;
  // The same rows with the same values, as read.
  bool operator==(const TCloudRows& Other) const;

  // Building: BeginRow, then one value per column in order. Every row has
  // the columns of the first.
  void push_back(const TCloudRow& Row);
  void BeginRow();
  void AddNull();
  void AddInteger(int64_t Value);
  void AddFloat(double Value);
  void AddBytes(TStorage Storage, std::string_view Bytes);

  void SetKinds(std::vector<TCloudColumnKind> Kinds);
  // The most characters a number of Column takes as text (0 without one).
  int NumberTextWidth(size_t Column) const;
  // The room a value takes packed.
  static int64_t PackedSize(int64_t Integer);
  static int64_t PackedSize(std::string_view Bytes);
  // Every value, row after row.
  void ForEach(const TVisit& Visit) const;
  // The same, every value as it is stored.
  void ForEachStored(const TVisit& Visit) const;
  // The room the packed values take.
  int64_t HeldBytes() const { return FHeld; }

private:
  struct TBlock;
  char* Room(size_t Bytes);
  TView Read(size_t& Block, size_t& Offset) const;
  TView InKind(const TView& Value, size_t Column, std::string& Scratch) const;
  TCloudRow RowAt(size_t& Block, size_t& Offset) const;
  void CopyFrom(const TCloudRows& Other);
  void Release();

  std::vector<TBlock> FBlocks;
  // The values too large to share a block, each in a block of its own.
  std::vector<TBlock> FOwn;
  // Where every 256th row starts: block and offset.
  std::vector<std::pair<size_t, size_t>> FMarks;
  size_t FRowCount = 0;
  size_t FColumnCount = 0;
  size_t FInRow = 0;
  int64_t FHeld = 0;
  std::vector<TCloudColumnKind> FKinds;
};

}  // namespace quil
