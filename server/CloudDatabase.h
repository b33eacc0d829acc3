#pragma once
// The cloud database behind the application server: one SQLite file opened
// for reading only. Every call runs exactly one query and answers with its
// whole result, or raises ECloudDatabaseError with the database's message;
// a failure never looks like an empty answer.
//
// The application's SQL texts are written for a server that knows LEFT(text,
// n) and RIGHT(text, n); both are provided here, counting characters.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/runtime/Exceptions.h"

struct sqlite3;

namespace quil {

QUIL_DECLARE_EXCEPTION(ECloudDatabaseError, Exception)

// A query is stopped after this many milliseconds (the server's answer
// must also be sent within them), and an answer may be this many bytes of
// JSON text at most: one caller must not hold the server or its memory for
// ever.
inline constexpr int CloudQueryTimeLimit = 30000;
inline constexpr int64_t CloudAnswerLimit = int64_t{512} << 20;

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

struct TCloudColumn {
  std::string Name;
  TCloudColumnKind Kind = TCloudColumnKind::String;
  int Size = 0;  // characters of a String or FixedChar column; 0 elsewhere
};

// Null, an integer (integer kinds), a double (Single, Float) or the bytes of
// a text or blob.
using TCloudValue = std::variant<std::monostate, int64_t, double, std::string>;
using TCloudRow = std::vector<TCloudValue>;

// The rows of an answer, packed: every value is one byte naming how it is
// stored and then its bytes (an integer in one to ten, a double in eight, a
// text or blob its length and its bytes), row after row, in blocks. So kept,
// an answer takes about the room of its values and never much more than its
// JSON text; the large blocks are mapped from the system and go back to it
// with the rows, so that one large answer does not leave the server large.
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

struct TCloudDataSet {
  std::vector<TCloudColumn> Columns;
  TCloudRows Rows;

  // -1 when absent; names ignore ASCII case, as SQL names do.
  int IndexOf(std::string_view ColumnName) const;
};

// The SQL text with every call of LEFT( or RIGHT( turned into a call of the
// quoted function name: SQLite reads both words as join keywords otherwise.
// Literals, quoted names and comments are left as they are.
std::string QuoteKeywordFunctions(std::string_view Sql);

// Queries may run at the same time from any number of threads: each takes a
// connection of its own, opened when none is free and kept for the next.
class TCloudDatabase {
public:
  using TClock = std::chrono::steady_clock;

  // Raises ECloudDatabaseError when the file cannot be opened for reading.
  explicit TCloudDatabase(const std::string& FileName);
  ~TCloudDatabase();
  TCloudDatabase(const TCloudDatabase&) = delete;
  TCloudDatabase& operator=(const TCloudDatabase&) = delete;

  // Runs one query. Raises ECloudDatabaseError for an empty text, for more
  // than one statement, for anything that is not a pure read, for a query
  // running past the time limit or answering past the size limit, and for
  // every error of the database.
  TCloudDataSet Select(std::string_view Sql);
  // The same, the query stopped at Deadline rather than the time limit from
  // now, and as soon as Cancel (when given) is set.
  TCloudDataSet Select(std::string_view Sql, TClock::time_point Deadline, const std::atomic<bool>* Cancel);

  // Milliseconds; 0 lets a query run for ever.
  int TimeLimit() const { return FTimeLimit; }
  void SetTimeLimit(int Milliseconds) { FTimeLimit = Milliseconds; }
  // Bytes of one answer as JSON text, which also bounds any single text or
  // blob. While the rows are read, what is counted is the least text they
  // can make, or the room they take where that is more (a double takes
  // eight bytes, and may write as one), so that a query is stopped before
  // the server holds more than the limit.
  int64_t AnswerLimit() const { return FAnswerLimit; }
  void SetAnswerLimit(int64_t Bytes) { FAnswerLimit = Bytes; }

private:
  struct Closer {
    void operator()(sqlite3* Db) const;
  };
  using TConnection = std::unique_ptr<sqlite3, Closer>;
  TConnection Open() const;
  TConnection Take();
  void Give(TConnection Connection);

  std::string FFileName;
  std::mutex FLock;  // over the idle connections
  std::vector<TConnection> FIdle;
  std::atomic<int> FTimeLimit{CloudQueryTimeLimit};
  std::atomic<int64_t> FAnswerLimit{CloudAnswerLimit};
};

}  // namespace quil
