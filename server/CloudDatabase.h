#pragma once
// The cloud database behind the application server: one SQLite file opened
// for reading only. Every call runs exactly one query and answers with its
// whole result, or raises ECloudDatabaseError with the database's message;
// a failure never looks like an empty answer.
//
// The application's SQL texts are written for a server that knows LEFT(text,
// n) and RIGHT(text, n); both are provided here, counting characters.
#include <cstdint>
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

// A query is stopped after this many milliseconds, and an answer may hold
// values of this many bytes at most: one caller must not hold the server or
// its memory for ever.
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

struct TCloudDataSet {
  std::vector<TCloudColumn> Columns;
  std::vector<TCloudRow> Rows;

  // -1 when absent; names ignore ASCII case, as SQL names do.
  int IndexOf(std::string_view ColumnName) const;
};

// The SQL text with every call of LEFT( or RIGHT( turned into a call of the
// quoted function name: SQLite reads both words as join keywords otherwise.
// Literals, quoted names and comments are left as they are.
std::string QuoteKeywordFunctions(std::string_view Sql);

class TCloudDatabase {
public:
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

  // Milliseconds; 0 lets a query run for ever.
  void SetTimeLimit(int Milliseconds) { FTimeLimit = Milliseconds; }
  // Bytes of the values of one answer (texts and blobs by their length,
  // every value by its slot), which also bounds any single text or blob.
  void SetAnswerLimit(int64_t Bytes);

private:
  struct Closer {
    void operator()(sqlite3* Db) const;
  };
  std::unique_ptr<sqlite3, Closer> FDb;
  std::mutex FLock;  // one statement at a time on the connection
  int FTimeLimit = CloudQueryTimeLimit;
  int64_t FAnswerLimit = CloudAnswerLimit;
};

}  // namespace quil
