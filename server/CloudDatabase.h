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
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/ByteBudget.h"
#include "foundation/runtime/Exceptions.h"
#include "server/CloudRows.h"

struct sqlite3;

namespace quil {

QUIL_DECLARE_EXCEPTION(ECloudDatabaseError, Exception)
// The query would take the database's memory past its budget: it may pass
// once other answers have gone.
QUIL_DECLARE_EXCEPTION(ECloudDatabaseBusy, ECloudDatabaseError)

// A query is stopped after this many milliseconds (the server's answer
// must also be sent within them), and an answer may be this many bytes of
// JSON text at most: one caller must not hold the server or its memory for
// ever.
inline constexpr int CloudQueryTimeLimit = 30000;
inline constexpr int64_t CloudAnswerLimit = int64_t{512} << 20;
// What a query may hold in the database's memory beyond twice its answer
// limit: its connection's caches, schema and statement.
inline constexpr int64_t CloudQueryMemoryRoom = int64_t{8} << 20;
// What the answers held at once may count together, all queries and
// clients of a database: the limits above are one query's, and a server
// keeps an answer until its client has taken it.
inline constexpr int64_t CloudMemoryBudget = int64_t{1} << 30;

struct TCloudColumn {
  std::string Name;
  TCloudColumnKind Kind = TCloudColumnKind::String;
  int Size = 0;  // characters of a String or FixedChar column; 0 elsewhere
};

struct TCloudDataSet {
  std::vector<TCloudColumn> Columns;
  TCloudRows Rows;
  // The share of its database's memory budget the rows hold; given back
  // when the last copy of them goes.
  std::shared_ptr<const void> Held;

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
  // running past the time limit, answering past the size limit or needing
  // more than its memory limit, and for every error of the database;
  // ECloudDatabaseBusy for one whose answer does not fit in what is left of
  // the memory budget.
  TCloudDataSet Select(std::string_view Sql);
  // The same, the query stopped at Deadline rather than the time limit from
  // now, and as soon as Cancel (when given) is set; its answer held for
  // Client (when given) in the memory budget, where a client within its
  // share makes room by letting go of a client holding more than its own
  // (TByteBudget).
  TCloudDataSet Select(std::string_view Sql, TClock::time_point Deadline, const std::atomic<bool>* Cancel,
                       TByteBudget::TClient* Client = nullptr);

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
  // Bytes of the database's own memory a query may take (sorts and
  // temporary tables go on in files past a small cache): twice the answer
  // limit, a value of the answer being built beside the value it is built
  // from, and CloudQueryMemoryRoom. The database bounds its memory only for
  // the whole process, so the limits are pooled: while queries run, it may
  // hold what it held before they began and the limits of all of them
  // together, up to the memory budget. A query that finds no room left
  // fails, whether it went past its own limit or another query did.
  int64_t MemoryLimit() const;
  // Bytes all the answers held at once may count together (as the answer
  // limit counts them): the rows of the queries running and of the answers
  // not yet given back. A query is refused as soon as its rows would go
  // past it, before it holds them, unless its client finds room within its
  // fair share; the database's own memory for the queries running stays
  // within it too.
  int64_t MemoryBudget() const;
  void SetMemoryBudget(int64_t Bytes);
  // What the answers hold now, together.
  int64_t MemoryHeld() const;

  // The budget's count, shared with the data sets handed out, which may
  // outlive the database.
  struct TBudget;

private:
  struct Closer {
    void operator()(sqlite3* Db) const;
  };
  using TConnection = std::unique_ptr<sqlite3, Closer>;
  TConnection Open() const;
  // Opened: no idle connection was left, the connection is a new one.
  TConnection Take(bool& Opened);
  void Give(TConnection Connection);

  std::string FFileName;
  std::mutex FLock;  // over the idle connections
  std::vector<TConnection> FIdle;
  std::atomic<int> FTimeLimit{CloudQueryTimeLimit};
  std::atomic<int64_t> FAnswerLimit{CloudAnswerLimit};
  std::shared_ptr<TBudget> FBudget;
};

}  // namespace quil
