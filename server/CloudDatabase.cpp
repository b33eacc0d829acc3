#include "server/CloudDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <set>
#include <utility>

#include "foundation/runtime/ByteBudget.h"
#include "foundation/runtime/Utf8.h"
#include "server/detail/SqliteStatement.h"

namespace quil {

namespace {

bool IsWordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Bytes of the comment starting at i; 0 when none starts there.
size_t CommentLength(std::string_view s, size_t i) {
  if (s.substr(i, 2) == "--") {
    const size_t end = s.find('\n', i);
    return (end == std::string_view::npos ? s.size() : end + 1) - i;
  }
  if (s.substr(i, 2) == "/*") {
    const size_t end = s.find("*/", i + 2);
    return (end == std::string_view::npos ? s.size() : end + 2) - i;
  }
  return 0;
}

// Bytes of the literal or quoted name starting at i (a doubled closing quote
// stays inside); 0 when none starts there.
size_t QuotedLength(std::string_view s, size_t i) {
  const char open = s[i];
  const char close = open == '[' ? ']' : open;
  if (open != '\'' && open != '"' && open != '`' && open != '[') return 0;
  size_t j = i + 1;
  while (j < s.size()) {
    if (s[j] == close) {
      if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
        j += 2;
        continue;
      }
      return j + 1 - i;
    }
    ++j;
  }
  return s.size() - i;
}

// The position of the first byte that is neither blank nor inside a comment,
// from i on (and, when AlsoSemicolons, nor a ';').
size_t SkipFiller(std::string_view s, size_t i, bool AlsoSemicolons) {
  while (i < s.size()) {
    if (IsBlank(static_cast<unsigned char>(s[i])) || (AlsoSemicolons && s[i] == ';')) {
      ++i;
    } else if (const size_t n = CommentLength(s, i)) {
      i += n;
    } else {
      break;
    }
  }
  return i;
}

// Text argument and character count of LEFT/RIGHT; false gives NULL.
bool TextAndCount(sqlite3_value** Args, std::string_view& Text, int& Count) {
  if (sqlite3_value_type(Args[0]) == SQLITE_NULL || sqlite3_value_type(Args[1]) == SQLITE_NULL) return false;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(Args[0]));
  if (!bytes) return false;
  Text = std::string_view(bytes, static_cast<size_t>(sqlite3_value_bytes(Args[0])));
  Count = static_cast<int>(std::clamp<sqlite3_int64>(sqlite3_value_int64(Args[1]), 0, INT_MAX));
  return true;
}

template <std::string (*Cut)(std::string_view, int)>
void CutFunction(sqlite3_context* Context, int, sqlite3_value** Args) {
  std::string_view text;
  int count = 0;
  if (!TextAndCount(Args, text, count)) {
    sqlite3_result_null(Context);
    return;
  }
  const std::string result = Cut(text, count);
  sqlite3_result_text64(Context, result.data(), result.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Functions that reach outside the query: loading code, registering
// tokenizers, touching files.
bool IsForbiddenFunction(const char* Name) {
  static constexpr const char* forbidden[] = {"load_extension", "fts3_tokenizer", "readfile", "writefile", "edit"};
  return Name && std::any_of(std::begin(forbidden), std::end(forbidden),
                             [Name](const char* f) { return sqlite3_stricmp(Name, f) == 0; });
}

// Only reading is authorised; everything else, including actions added to
// the engine later, is refused.
int ReadOnlyAuthorizer(void*, int Action, const char*, const char* Arg2, const char*, const char*) {
  switch (Action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_FUNCTION:
      return IsForbiddenFunction(Arg2) ? SQLITE_DENY : SQLITE_OK;
    default:
      return SQLITE_DENY;
  }
}

[[noreturn]] void Fail(sqlite3* Db, std::string_view Context = {}) {
  std::string message(Context);
  message += Db ? sqlite3_errmsg(Db) : "out of memory";
  throw ECloudDatabaseError(message);
}

void Check(sqlite3* Db, int Code) {
  if (Code != SQLITE_OK) Fail(Db);
}

// The number between the parentheses of a declared type such as CHAR(14).
int DeclaredWidth(std::string_view Decl) {
  const size_t open = Decl.find('(');
  if (open == std::string_view::npos) return 0;
  int width = 0;
  for (size_t i = open + 1; i < Decl.size() && std::isdigit(static_cast<unsigned char>(Decl[i])); ++i)
    width = std::min(width * 10 + (Decl[i] - '0'), 1 << 20);
  return width;
}

bool DeclaredKind(std::string_view Decl, bool AutoIncrement, TCloudColumn& Column) {
  const std::string d = UpperCase(Decl);
  const std::string head = d.substr(0, d.find('('));
  const std::string name = Trim(head);
  if (AutoIncrement) {
    Column.Kind = TCloudColumnKind::AutoInc;
  } else if (name == "CHAR" || name == "NCHAR" || name == "CHARACTER") {
    Column.Kind = TCloudColumnKind::FixedChar;
    Column.Size = std::max(1, DeclaredWidth(d));
  } else if (name == "VARCHAR" || name == "NVARCHAR" || name == "VARYING CHARACTER") {
    Column.Kind = TCloudColumnKind::String;
    Column.Size = std::max(1, DeclaredWidth(d));
  } else if (name == "INT" || name == "INTEGER" || name == "SMALLINT" || name == "MEDIUMINT" || name == "TINYINT") {
    Column.Kind = TCloudColumnKind::Integer;
  } else if (name == "BIGINT") {
    Column.Kind = TCloudColumnKind::LargeInt;
  } else if (name == "FLOAT") {
    Column.Kind = TCloudColumnKind::Single;
  } else if (name == "REAL" || name == "DOUBLE" || name == "DOUBLE PRECISION" || name == "NUMERIC" ||
             name == "DECIMAL") {
    Column.Kind = TCloudColumnKind::Float;
  } else if (name == "BLOB") {
    Column.Kind = TCloudColumnKind::Blob;
  } else if (name == "TEXT" || name == "CLOB") {
    Column.Kind = TCloudColumnKind::Memo;
  } else {
    return false;
  }
  return true;
}

// What the values of a column turned out to be: the storage classes seen,
// whether an integer left 32 bits and the widest text in characters.
struct ValueEvidence {
  unsigned Classes = 0;  // one bit per storage class
  bool Beyond32 = false;
  int Width = 1;

  static constexpr unsigned Bit(int Class) { return 1u << Class; }
  bool Only(unsigned Allowed) const { return (Classes & ~Allowed) == 0; }
};

bool IsTextKind(TCloudColumnKind Kind) {
  return Kind == TCloudColumnKind::String || Kind == TCloudColumnKind::FixedChar || Kind == TCloudColumnKind::Memo;
}

constexpr unsigned IntegerBit = ValueEvidence::Bit(SQLITE_INTEGER);
constexpr unsigned NumberBits = IntegerBit | ValueEvidence::Bit(SQLITE_FLOAT);
constexpr unsigned BlobBit = ValueEvidence::Bit(SQLITE_BLOB);

// Whether every value a column held keeps its meaning in the declared kind:
// SQLite stores any value in any column, and a text in a number column must
// not arrive as 0, nor bytes in a text column as recoded text.
bool KeepsDeclaredKind(TCloudColumnKind Kind, const ValueEvidence& Seen) {
  if (Kind == TCloudColumnKind::Integer || Kind == TCloudColumnKind::AutoInc)
    return Seen.Only(IntegerBit) && !Seen.Beyond32;
  if (IsIntegerKind(Kind)) return Seen.Only(IntegerBit);
  if (IsFloatKind(Kind)) return Seen.Only(NumberBits);
  if (IsTextKind(Kind)) return Seen.Only(~BlobBit);
  return true;
}

// The kind that carries every value seen unchanged.
void KindOfValues(TCloudColumn& Column, const ValueEvidence& Seen) {
  Column.Size = 0;
  if (Seen.Classes == 0 || !Seen.Only(NumberBits)) {
    Column.Kind = Seen.Classes & BlobBit ? TCloudColumnKind::Blob : TCloudColumnKind::String;
    if (Column.Kind == TCloudColumnKind::String) Column.Size = Seen.Width;
  } else {
    Column.Kind = Seen.Only(IntegerBit) ? TCloudColumnKind::LargeInt : TCloudColumnKind::Float;
  }
}

// --- Counting an answer ------------------------------------------------------------

int64_t Base64Size(int64_t Bytes) { return (Bytes + 2) / 3 * 4; }

// The bytes of a text inside a JSON string: control characters take six
// bytes, or two for the five with a short escape, and so do '"' and '\'.
int64_t EscapedSize(std::string_view Text) {
  int64_t size = static_cast<int64_t>(Text.size());
  for (const char c : Text) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '"' || u == '\\' || u == '\b' || u == '\t' || u == '\n' || u == '\f' || u == '\r')
      size += 1;
    else if (u < 0x20)
      size += 5;
  }
  return size;
}

int DigitCount(int64_t Value) {
  uint64_t magnitude = Value < 0 ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
  int n = Value < 0 ? 2 : 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++n;
  }
  return n;
}

// What a value counts against the answer limit: the least JSON text it can
// make in any kind its column may take, with its separator, or the room it
// takes packed where that is more. A text can still become base64 when a
// blob turns up in its column.
int64_t IntegerCount(int64_t Value) { return std::max<int64_t>(DigitCount(Value), TCloudRows::PackedSize(Value)) + 1; }
int64_t FloatCount() { return 1 + sizeof(double); }
int64_t NullCount() { return 5; }
int64_t BytesCount(bool Text, std::string_view Bytes) {
  const auto size = static_cast<int64_t>(Bytes.size());
  const int64_t json = (Text ? std::min(EscapedSize(Bytes), Base64Size(size)) : Base64Size(size)) + 3;
  return std::max(json, TCloudRows::PackedSize(Bytes));
}

// --- Memory --------------------------------------------------------------------------

// SQLite bounds its memory only for the whole process: past a hard limit an
// allocation fails and the statement answers SQLITE_NOMEM. While queries
// run, the limit is what SQLite held when the first of them began, plus
// what connections kept of the queries that ended since (their caches and
// schemas, bounded), plus the limit of every query running, all of them
// together no more than the least memory budget of their databases. No
// query running, no limit: other users of SQLite in the process are not
// held to the queries' limits.
class TQueryMemory {
public:
  static TQueryMemory& Shared() {
    // Never destroyed: queries may end while statics are destroyed.
    static auto* memory = new TQueryMemory;
    return *memory;
  }

  void Begin(int64_t Limit, int64_t Budget) {
    std::lock_guard lock(FLock);
    if (FRunning++ == 0) {
      FSoftLimit = sqlite3_soft_heap_limit64(-1);
      FHeld = sqlite3_memory_used();
      FLimits = 0;
    }
    FLimits += Limit;
    FBudgets.insert(Budget);
    Apply();
  }
  // Kept: what the query's connection holds now beyond what it held before.
  void End(int64_t Limit, int64_t Budget, int64_t Kept) {
    std::lock_guard lock(FLock);
    FLimits -= Limit;
    FBudgets.erase(FBudgets.find(Budget));
    FHeld += Kept;
    if (--FRunning > 0) {
      Apply();
    } else {
      sqlite3_hard_heap_limit64(0);
      sqlite3_soft_heap_limit64(FSoftLimit);
    }
  }

private:
  // SQLite looks at its hard limit only once past its soft one: both move
  // together.
  void Apply() const {
    const int64_t limit = FHeld + std::min(FLimits, *FBudgets.begin());
    sqlite3_hard_heap_limit64(limit);
    sqlite3_soft_heap_limit64(limit);
  }

  std::mutex FLock;
  int FRunning = 0;
  std::multiset<int64_t> FBudgets;
  int64_t FHeld = 0;
  int64_t FLimits = 0;
  int64_t FSoftLimit = 0;
};

// What a connection holds between its queries.
int64_t Footprint(sqlite3* Db) {
  int64_t total = 0;
  for (const int item : {SQLITE_DBSTATUS_CACHE_USED, SQLITE_DBSTATUS_SCHEMA_USED}) {
    int current = 0, highest = 0;
    if (sqlite3_db_status(Db, item, &current, &highest, 0) == SQLITE_OK) total += current;
  }
  return total;
}

int64_t MemoryLimitFor(int64_t AnswerLimit, int64_t Budget) {
  return std::min(2 * std::clamp<int64_t>(AnswerLimit, 0, int64_t{1} << 48) + CloudQueryMemoryRoom, Budget);
}

// Interrupts the statements of a connection once a deadline has passed or a
// caller cancels, for as long as it lives.
class TQueryDeadline {
public:
  TQueryDeadline(sqlite3* Db, TCloudDatabase::TClock::time_point At, const std::atomic<bool>* Cancel)
      : FDb(Db), FAt(At), FCancel(Cancel) {
    if (FAt == TCloudDatabase::TClock::time_point::max() && !FCancel) return;
    // Every thousand virtual-machine steps: the clock is read rarely enough
    // to cost nothing and often enough to stop within milliseconds.
    sqlite3_progress_handler(FDb, 1000, &TQueryDeadline::Check, this);
  }
  ~TQueryDeadline() { sqlite3_progress_handler(FDb, 0, nullptr, nullptr); }
  TQueryDeadline(const TQueryDeadline&) = delete;
  TQueryDeadline& operator=(const TQueryDeadline&) = delete;

  bool Passed() const { return FPassed; }
  bool Cancelled() const { return FCancelled; }

private:
  static int Check(void* Self) {
    auto* deadline = static_cast<TQueryDeadline*>(Self);
    deadline->FCancelled = deadline->FCancel && deadline->FCancel->load();
    deadline->FPassed = !deadline->FCancelled && TCloudDatabase::TClock::now() >= deadline->FAt;
    return deadline->FPassed || deadline->FCancelled ? 1 : 0;
  }

  sqlite3* FDb;
  TCloudDatabase::TClock::time_point FAt;
  const std::atomic<bool>* FCancel;
  bool FPassed = false;
  bool FCancelled = false;
};

}  // namespace

// --- The database ------------------------------------------------------------------

struct TCloudDatabase::TBudget : TByteBudget {
  TBudget() : TByteBudget(CloudMemoryBudget) {}
};

namespace {

// The share of the budget a query's rows take as they come, a step ahead
// of what they count, so that the budget is not touched at every value;
// for the query's client, when it has one.
class TBudgetShare {
public:
  static constexpr int64_t Step = int64_t{1} << 20;

  TBudgetShare(std::shared_ptr<TCloudDatabase::TBudget> Budget, TByteBudget::TClient* Client)
      : FBudget(std::move(Budget)), FClient(Client) {}
  ~TBudgetShare() {
    if (FBudget) FBudget->Give(FTaken, FClient);
  }
  TBudgetShare(const TBudgetShare&) = delete;
  TBudgetShare& operator=(const TBudgetShare&) = delete;

  // Covers Counted bytes; false when the budget has no room for them.
  bool Cover(int64_t Counted) {
    if (Counted <= FTaken) return true;
    const int64_t need = Counted - FTaken;
    const int64_t more = FBudget->Take(std::max(need, Step), FClient) ? std::max(need, Step)
                         : FBudget->Take(need, FClient)               ? need
                                                                      : 0;
    FTaken += more;
    return more > 0;
  }
  // The share, from now on held by whatever keeps the rows.
  std::shared_ptr<const void> Keep() {
    std::shared_ptr<TCloudDatabase::TBudget> budget = std::move(FBudget);
    const int64_t taken = std::exchange(FTaken, 0);
    return std::shared_ptr<const void>(budget.get(),
                                       [budget, taken, client = FClient](const void*) { budget->Give(taken, client); });
  }

private:
  std::shared_ptr<TCloudDatabase::TBudget> FBudget;
  TByteBudget::TClient* FClient;
  int64_t FTaken = 0;
};

}  // namespace

int TCloudDataSet::IndexOf(std::string_view ColumnName) const {
  for (size_t i = 0; i < Columns.size(); ++i)
    if (SameText(Columns[i].Name, ColumnName)) return static_cast<int>(i);
  return -1;
}

std::string QuoteKeywordFunctions(std::string_view Sql) {
  std::string out;
  out.reserve(Sql.size() + 8);
  size_t i = 0;
  while (i < Sql.size()) {
    size_t n = CommentLength(Sql, i);
    if (!n) n = QuotedLength(Sql, i);
    if (n) {
      out.append(Sql.substr(i, n));
      i += n;
      continue;
    }
    if (!IsWordByte(static_cast<unsigned char>(Sql[i]))) {
      out += Sql[i++];
      continue;
    }
    size_t end = i;
    while (end < Sql.size() && IsWordByte(static_cast<unsigned char>(Sql[end]))) ++end;
    const std::string_view word = Sql.substr(i, end - i);
    const size_t next = SkipFiller(Sql, end, false);
    if ((SameText(word, "LEFT") || SameText(word, "RIGHT")) && next < Sql.size() && Sql[next] == '(') {
      out += '"';
      out.append(word);
      out += '"';
    } else {
      out.append(word);
    }
    i = end;
  }
  return out;
}

void TCloudDatabase::Closer::operator()(sqlite3* Db) const { sqlite3_close_v2(Db); }

TCloudDatabase::TConnection TCloudDatabase::Open() const {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(FFileName.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  TConnection connection(raw);
  sqlite3* db = connection.get();
  if (rc != SQLITE_OK) Fail(db, "Cannot open the cloud database " + FFileName + ": ");
  // Belt and braces under the read-only open: no loadable code, no writes
  // through the schema's own objects, no attached files.
  Check(db, sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr));
  Check(db, sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr));
  Check(db, sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr));
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  // Every connection keeps a page cache of its own: a small one keeps many
  // connections small, and pages are read straight from the system's file
  // cache, mapped, which all of them share. (The file is the server's to
  // read; it is replaced whole, never cut short under a reader.) Sorts and
  // temporary tables take no more memory than that cache and go on in
  // files, bounded there by the time limit: in memory, millions of small
  // records would hold the server at twice what they count.
  Check(db, sqlite3_exec(db,
                         "PRAGMA query_only = 1; PRAGMA cache_size = -1024; PRAGMA mmap_size = 1073741824; "
                         "PRAGMA temp_store = FILE",
                         nullptr, nullptr, nullptr));
  const std::string_view left = "left", right = "right";
  constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  Check(db, sqlite3_create_function_v2(db, left.data(), 2, flags, nullptr, CutFunction<LeftStr>, nullptr, nullptr,
                                       nullptr));
  Check(db, sqlite3_create_function_v2(db, right.data(), 2, flags, nullptr, CutFunction<RightStr>, nullptr, nullptr,
                                       nullptr));
  Check(db, sqlite3_set_authorizer(db, ReadOnlyAuthorizer, nullptr));
  return connection;
}

TCloudDatabase::TConnection TCloudDatabase::Take(bool& Opened) {
  {
    std::lock_guard lock(FLock);
    Opened = FIdle.empty();
    if (!Opened) {
      TConnection connection = std::move(FIdle.back());
      FIdle.pop_back();
      return connection;
    }
  }
  return Open();
}

void TCloudDatabase::Give(TConnection Connection) {
  std::lock_guard lock(FLock);
  FIdle.push_back(std::move(Connection));
}

TCloudDatabase::TCloudDatabase(const std::string& FileName)
    : FFileName(FileName), FBudget(std::make_shared<TBudget>()) {
  Give(Open());
}

TCloudDatabase::~TCloudDatabase() = default;

int64_t TCloudDatabase::MemoryLimit() const { return MemoryLimitFor(FAnswerLimit, FBudget->Limit()); }

int64_t TCloudDatabase::MemoryBudget() const { return FBudget->Limit(); }

void TCloudDatabase::SetMemoryBudget(int64_t Bytes) { FBudget->SetLimit(std::max<int64_t>(Bytes, 0)); }

int64_t TCloudDatabase::MemoryHeld() const { return FBudget->Held(); }

TCloudDataSet TCloudDatabase::Select(std::string_view Sql) {
  const int limit = FTimeLimit;
  return Select(Sql, limit > 0 ? TClock::now() + std::chrono::milliseconds(limit) : TClock::time_point::max(), nullptr);
}

TCloudDataSet TCloudDatabase::Select(std::string_view Sql, TClock::time_point Deadline, const std::atomic<bool>* Cancel,
                                     TByteBudget::TClient* Client) {
  const std::string text = QuoteKeywordFunctions(Sql);
  const int64_t answerLimit = FAnswerLimit;
  const int64_t budget = FBudget->Limit();
  const int64_t memoryLimit = MemoryLimitFor(answerLimit, budget);
  // The query's memory is counted from before its connection is taken (or
  // opened), and the connection goes back to the idle ones however the
  // query ends; its statement is finalized first.
  class TLease {
  public:
    TLease(TCloudDatabase& Owner, int64_t Limit, int64_t Budget) : FOwner(Owner), FLimit(Limit), FBudget(Budget) {
      TQueryMemory::Shared().Begin(FLimit, FBudget);
      bool opened = false;
      try {
        Connection = FOwner.Take(opened);
      } catch (...) {
        TQueryMemory::Shared().End(FLimit, FBudget, 0);
        throw;
      }
      FHeld = opened ? 0 : Footprint(Connection.get());
    }
    ~TLease() {
      // Read before another query may take the connection.
      const int64_t kept = Footprint(Connection.get()) - FHeld;
      FOwner.Give(std::move(Connection));
      TQueryMemory::Shared().End(FLimit, FBudget, kept);
    }
    TLease(const TLease&) = delete;
    TLease& operator=(const TLease&) = delete;

    TConnection Connection;

  private:
    TCloudDatabase& FOwner;
    int64_t FLimit;
    int64_t FBudget;
    int64_t FHeld = 0;
  } lease(*this, memoryLimit, budget);
  sqlite3* db = lease.Connection.get();
  // Any single text or blob already passes the limit as its own JSON text.
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(std::clamp<int64_t>(answerLimit, 1, INT_MAX)));
  const auto outOfMemory = [&] {
    return ECloudDatabaseError("The query needed more than " + std::to_string(memoryLimit) +
                               " bytes of memory and was stopped");
  };
  const auto isOutOfMemory = [](int Code) { return (Code & 0xFF) == SQLITE_NOMEM; };

  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (const int rc = sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &raw, &tail);
      rc != SQLITE_OK) {
    if (isOutOfMemory(rc)) throw outOfMemory();
    Fail(db);
  }
  detail::SqliteStmt stmt(raw);
  if (!stmt) throw ECloudDatabaseError("The SQL text holds no statement");
  const std::string_view rest(tail, static_cast<size_t>(text.data() + text.size() - tail));
  if (SkipFiller(rest, 0, true) != rest.size())
    throw ECloudDatabaseError("Only one SQL statement is accepted per call");
  // The authorizer sees every table and function; a statement that still
  // would change something (VACUUM INTO among them) or that answers nothing
  // is no query.
  if (!sqlite3_stmt_readonly(stmt.get()) || sqlite3_column_count(stmt.get()) == 0)
    throw ECloudDatabaseError("Only queries are accepted");

  TCloudDataSet data;
  const int count = sqlite3_column_count(stmt.get());
  std::vector<bool> declared(static_cast<size_t>(count));
  for (int c = 0; c < count; ++c) {
    TCloudColumn column;
    const char* name = sqlite3_column_name(stmt.get(), c);
    if (!name) throw outOfMemory();
    column.Name = name;
    const char* decl = sqlite3_column_decltype(stmt.get(), c);
    int autoinc = 0;
    const char* table = sqlite3_column_table_name(stmt.get(), c);
    const char* origin = sqlite3_column_origin_name(stmt.get(), c);
    if (table && origin)
      sqlite3_table_column_metadata(db, sqlite3_column_database_name(stmt.get(), c), table, origin, nullptr, nullptr,
                                    nullptr, nullptr, &autoinc);
    declared[static_cast<size_t>(c)] = decl && DeclaredKind(decl, autoinc != 0, column);
    data.Columns.push_back(std::move(column));
  }

  std::vector<ValueEvidence> evidence(static_cast<size_t>(count));
  const TQueryDeadline deadline(db, Deadline, Cancel);
  int64_t counted = 0;
  const auto tooLarge = [&] {
    return ECloudDatabaseError("The answer holds more than " + std::to_string(answerLimit) + " bytes");
  };
  TBudgetShare share(FBudget, Client);
  const auto busy = [&] {
    return ECloudDatabaseBusy("The server holds all the answers its memory allows (" + std::to_string(budget) +
                              " bytes); try again later");
  };
  TCloudRows& rows = data.Rows;
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    // The brackets of the row and the separator before the next.
    counted += 1;
    rows.BeginRow();
    for (int c = 0; c < count; ++c) {
      ValueEvidence& seen = evidence[static_cast<size_t>(c)];
      const int storage = sqlite3_column_type(stmt.get(), c);
      if (storage != SQLITE_NULL) seen.Classes |= ValueEvidence::Bit(storage);
      // Counted before it is kept: a value that cannot fit is never copied.
      switch (storage) {
        case SQLITE_NULL:
          counted += NullCount();
          if (counted > answerLimit) throw tooLarge();
          if (!share.Cover(counted)) throw busy();
          rows.AddNull();
          break;
        case SQLITE_INTEGER: {
          const int64_t value = sqlite3_column_int64(stmt.get(), c);
          seen.Beyond32 = seen.Beyond32 || value < INT32_MIN || value > INT32_MAX;
          counted += IntegerCount(value);
          if (counted > answerLimit) throw tooLarge();
          if (!share.Cover(counted)) throw busy();
          rows.AddInteger(value);
          break;
        }
        case SQLITE_FLOAT:
          counted += FloatCount();
          if (counted > answerLimit) throw tooLarge();
          if (!share.Cover(counted)) throw busy();
          rows.AddFloat(sqlite3_column_double(stmt.get(), c));
          break;
        default: {
          const bool isText = storage == SQLITE_TEXT;
          const char* bytes = isText ? reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), c))
                                     : static_cast<const char*>(sqlite3_column_blob(stmt.get(), c));
          // No bytes is an empty value, or no memory to make its text.
          if (!bytes && isOutOfMemory(sqlite3_errcode(db))) throw outOfMemory();
          const std::string_view value(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(stmt.get(), c)));
          counted += BytesCount(isText, value);
          if (counted > answerLimit) throw tooLarge();
          if (!share.Cover(counted)) throw busy();
          if (isText) seen.Width = std::max(seen.Width, Length(value));
          rows.AddBytes(isText ? TCloudRows::TStorage::Text : TCloudRows::TStorage::Blob, value);
          break;
        }
      }
    }
  }
  if (deadline.Cancelled()) throw ECloudDatabaseError("The query was stopped: the server is stopping");
  if (deadline.Passed())
    throw ECloudDatabaseError("The query ran longer than " + std::to_string(FTimeLimit) + " ms and was stopped");
  if (rc == SQLITE_TOOBIG)
    throw ECloudDatabaseError("A value of the answer holds more than " + std::to_string(answerLimit) + " bytes");
  if (isOutOfMemory(rc)) throw outOfMemory();
  if (rc != SQLITE_DONE) Fail(db);

  std::vector<TCloudColumnKind> kinds;
  for (size_t c = 0; c < static_cast<size_t>(count); ++c) {
    TCloudColumn& column = data.Columns[c];
    if (!declared[c] || !KeepsDeclaredKind(column.Kind, evidence[c])) KindOfValues(column, evidence[c]);
    kinds.push_back(column.Kind);
  }
  rows.SetKinds(std::move(kinds));
  data.Held = share.Keep();
  // Numbers written as text widen a text column to hold them.
  for (size_t c = 0; c < static_cast<size_t>(count); ++c) {
    TCloudColumn& column = data.Columns[c];
    if (column.Size > 0 && (evidence[c].Classes & NumberBits) != 0)
      column.Size = std::max(column.Size, rows.NumberTextWidth(c));
  }
  return data;
}

}  // namespace quil
