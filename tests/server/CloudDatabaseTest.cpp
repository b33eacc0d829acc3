/*
 * Runs SQL through TCloudDatabase::Select against SQLite files and checks what comes back, and
 * tests QuoteKeywordFunctions and the row store TCloudRows on their own. A query that is accepted
 * yields a TCloudDataSet, whose Columns and Rows are compared with expected kinds, sizes and
 * TCloudValue contents; one that is refused or stopped throws ECloudDatabaseError, whose Message()
 * is compared as text. Tests that change a limit build their own TCloudDatabase and set the limit
 * before the first Select it should govern, while the others query DemoDatabase(). After a refusal
 * or a stop, several tests run a plain query to show that the connection still answers.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <filesystem>
#include <stdexcept>

#include "server/CloudDatabase.h"
#include "server/CloudJson.h"
#include "tests/server/DemoFixture.h"

namespace quil {
namespace {

using test::DemoDatabase;
using test::DemoFolder;

// A LEFT or RIGHT is quoted when an opening parenthesis follows it, with blanks, line ends or a
// comment allowed between, and its letter case is kept. In LEFT OUTER JOIN (SELECT 1) the next
// word is OUTER, so the join stays as it is. Longer names such as leftover, and text inside
// quotes, brackets, backticks or comments, pass through unchanged, even when a literal never
// closes.
TEST(QuoteKeywordFunctions, QuotesOnlyCallsOutsideLiteralsAndComments) {
  const struct {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"SELECT LEFT(right(AD_NUMERO,16),6)", "SELECT \"LEFT\"(\"right\"(AD_NUMERO,16),6)"},
      {"select left (x, 1), Right\n(x, 2)", "select \"left\" (x, 1), \"Right\"\n(x, 2)"},
      {"select left/* c */(x, 1)", "select \"left\"/* c */(x, 1)"},
      {"SELECT * FROM a LEFT JOIN b ON a.x = b.x", "SELECT * FROM a LEFT JOIN b ON a.x = b.x"},
      {"SELECT * FROM a LEFT OUTER JOIN (SELECT 1) b", "SELECT * FROM a LEFT OUTER JOIN (SELECT 1) b"},
      {"SELECT 'LEFT(' , \"right(\", [left](1), `x`", "SELECT 'LEFT(' , \"right(\", [left](1), `x`"},
      {"SELECT 'it''s left(' -- left(\n", "SELECT 'it''s left(' -- left(\n"},
      {"SELECT leftover(1), xleft(2), left_(3)", "SELECT leftover(1), xleft(2), left_(3)"},
      {"SELECT 'unterminated left(", "SELECT 'unterminated left("},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteKeywordFunctions(c.sql), c.expected) << c.sql;
}

// Counts are in characters, not UTF-8 bytes: RIGHT(..., 4) gives "João", which takes five bytes. A
// count past the length gives the whole text, zero or a negative count gives an empty text, and
// NULL in either argument gives NULL. Numbers and blobs are cut as text, so 123456 with 3 gives
// "123".
TEST(CloudDatabase, LeftAndRightCountCharacters) {
  const TCloudDataSet data = DemoDatabase().Select(
      "SELECT LEFT('Padaria São João', 9) AS a, RIGHT('Padaria São João', 4) AS b, left('ção', 2) AS c, "
      "RIGHT('abc', 10) AS d, LEFT('abc', 0) AS e, RIGHT('abc', -2) AS f, LEFT(NULL, 2) AS g, RIGHT('abc', NULL) AS h, "
      "LEFT(123456, 3) AS i, RIGHT(CAST('Ação' AS BLOB), 3) AS j");
  ASSERT_EQ(data.Rows.size(), 1u);
  const TCloudRow& r = data.Rows[0];
  // std::monostate stands for NULL and differs from an empty std::string, so columns e and f
  // cannot pass by returning NULL.
  const TCloudValue expected[] = {std::string("Padaria S"), std::string("João"), std::string("çã"),
                                  std::string("abc"),       std::string(),       std::string(),
                                  std::monostate{},         std::monostate{},    std::string("123"),
                                  std::string("ção")};
  // Stops the test on a width mismatch, since the loop below indexes expected by the row's own
  // size.
  ASSERT_EQ(r.size(), std::size(expected));
  for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i], expected[i]) << data.Columns[i].Name;
}

TEST(CloudDatabase, AcceptsOneStatementWithTrailingSeparatorsAndComments) {
  // Empty statements, blanks and comments after the first statement do not count as a second one.
  // The WITH query refers to itself and yields 1, 2 and 3, so a statement need not begin with
  // SELECT.
  for (const char* sql : {"SELECT 1", "SELECT 1;", "  SELECT 1 ;  ; \n", "SELECT 1; -- the end", "SELECT 1 /* a */ ;",
                          "WITH t(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM t WHERE n < 3) SELECT n FROM t"}) {
    EXPECT_NO_THROW(DemoDatabase().Select(sql)) << sql;
  }
}

TEST(CloudDatabase, RefusesEverythingButOneQuery) {
  // Path named by the ATTACH and VACUUM INTO cases; the check after the loop shows that neither
  // left a file there.
  const std::string copy = DemoFolder().File("copy.db");
  const std::string refused[] = {
      "",
      "   ",
      "-- nothing",
      "SELECT 1; SELECT 2",
      "SELECT 1;SELECT 2;",
      "SELECT * FROM M00; DELETE FROM M00",
      "INSERT INTO M00 (M00_ID, M00_CNPJ) VALUES (9, '1')",
      "UPDATE VOQ_SADp SET AP_CONTEUDO_INT = 99",
      "DELETE FROM VOQ_SAD",
      "REPLACE INTO VOQ_SADp (AP_PARAMETRO) VALUES ('X')",
      "WITH x AS (SELECT 1) INSERT INTO M00 (M00_ID, M00_CNPJ) SELECT 9, '1' FROM x",
      "WITH x AS (SELECT 1) DELETE FROM M00",
      "ATTACH DATABASE '" + copy + "' AS other",
      "DETACH DATABASE main",
      "PRAGMA query_only = 0",
      "PRAGMA table_info(M00)",
      "SELECT * FROM pragma_table_info('M00')",
      "CREATE TABLE x (a)",
      "CREATE TEMP TABLE x (a)",
      "CREATE TEMP VIEW v AS SELECT 1",
      "CREATE INDEX i ON M00 (M00_FANT)",
      "DROP TABLE M00",
      "ALTER TABLE M00 ADD COLUMN x",
      "BEGIN",
      "COMMIT",
      "SAVEPOINT s",
      "VACUUM",
      "VACUUM INTO '" + copy + "'",
      "REINDEX",
      "ANALYZE",
      "SELECT load_extension('libm.so.6')",
      "SELECT fts3_tokenizer('simple')",
      "SELECT * FROM no_such_table",
      "SELECT FROM",
      "SELECT abs(-9223372036854775807 - 1)",
  };
  for (const std::string& sql : refused) {
    try {
      DemoDatabase().Select(sql);
      // Reached only when Select did not throw; the failure is recorded and the loop goes on to
      // the next statement.
      ADD_FAILURE() << "accepted: " << sql;
    } catch (const ECloudDatabaseError& e) {
      EXPECT_NE(e.Message(), "") << sql;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(copy));
  // Reads back what the refused writes aimed at: M00 still has 5 rows, AP_CONTEUDO_INT is still 5
  // and not the 99 of the UPDATE, and VOQ_SAD was not emptied.
  const TCloudDataSet after = DemoDatabase().Select(
      "SELECT (SELECT COUNT(*) FROM M00), (SELECT AP_CONTEUDO_INT FROM VOQ_SADp), (SELECT COUNT(*) FROM VOQ_SAD)");
  EXPECT_EQ(after.Rows[0][0], TCloudValue(int64_t{5}));
  EXPECT_EQ(after.Rows[0][1], TCloudValue(int64_t{5}));
  EXPECT_NE(after.Rows[0][2], TCloudValue(int64_t{0}));
}

// SQLite's own wording reaches the caller unchanged, as in "no such table" or "not authorized";
// the statement count errors have a wording of their own.
TEST(CloudDatabase, AnswersTheDatabaseMessages) {
  const struct {
    const char* sql;
    const char* message;
  } cases[] = {
      {"SELECT * FROM no_such_table", "no such table: no_such_table"},
      {"SELECT 1; SELECT 2", "Only one SQL statement is accepted per call"},
      {"", "The SQL text holds no statement"},
      {"DELETE FROM M00", "not authorized"},
      {"SELECT abs(-9223372036854775807 - 1)", "integer overflow"},
  };
  for (const auto& c : cases) {
    try {
      DemoDatabase().Select(c.sql);
      ADD_FAILURE() << c.sql;
    } catch (const ECloudDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.sql;
    }
  }
}

TEST(CloudDatabase, AQueryThatNeverEndsIsStoppedWithAClearError) {
  TCloudDatabase db(test::DemoDatabasePath());
  db.SetTimeLimit(50);
  // Neither query ever hands over a row: the first counts without end, and the second discards
  // every n because none is below 0. A time check made only between rows would therefore never
  // run.
  for (const char* sql :
       {"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT COUNT(*) FROM r",
        "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r WHERE n < 0"}) {
    try {
      db.Select(sql);
      ADD_FAILURE() << sql;
    } catch (const ECloudDatabaseError& e) {
      EXPECT_EQ(e.Message(), "The query ran longer than 50 ms and was stopped") << sql;
    }
  }
  // The connection serves the next query as before.
  EXPECT_EQ(db.Select("SELECT COUNT(*) FROM M00").Rows[0][0], TCloudValue(int64_t{5}));
}

// Two messages tell a total that grew too large from a single value that is too large. The endless
// first query shows that the total is checked while rows are still being read. In the last case
// hex writes two characters per byte, so 60000 bytes become 120000, past the 100000 limit.
TEST(CloudDatabase, AnAnswerPastTheSizeLimitIsRefused) {
  TCloudDatabase db(test::DemoDatabasePath());
  db.SetAnswerLimit(100000);
  const struct {
    const char* sql;
    const char* message;
  } cases[] = {
      {"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r",
       "The answer holds more than 100000 bytes"},
      {"SELECT AD_XML FROM VOQ_SAD", "The answer holds more than 100000 bytes"},
      {"SELECT zeroblob(200000)", "A value of the answer holds more than 100000 bytes"},
      {"SELECT hex(zeroblob(60000))", "A value of the answer holds more than 100000 bytes"},
  };
  for (const auto& c : cases) {
    try {
      db.Select(c.sql);
      ADD_FAILURE() << c.sql;
    } catch (const ECloudDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.sql;
    }
  }
  // Only the integer 50000 is returned, and the blob it measures is itself within the limit.
  EXPECT_EQ(db.Select("SELECT length(zeroblob(50000))").Rows[0][0], TCloudValue(int64_t{50000}));
}

// A row of many values, each within the answer limit, fails at the query's
// memory limit and gives back what it took; between queries the database's
// memory is left unbounded. Sorts and temporary tables go on in files: a
// query that keeps more rows aside than its memory limit would hold is
// answered.
TEST(CloudDatabase, AQueryPastItsMemoryLimitIsStoppedAndGivesItsMemoryBack) {
  TCloudDatabase db(test::DemoDatabasePath());
  db.SetAnswerLimit(1 << 20);
  // With an answer limit of 1048576 bytes, the memory limit is 2097152 bytes plus
  // CloudQueryMemoryRoom.
  EXPECT_EQ(db.MemoryLimit(), 2 * (1 << 20) + CloudQueryMemoryRoom);
  // The connection's schema and pages are read once.
  EXPECT_EQ(db.Select("SELECT COUNT(*) FROM M00").Rows[0][0], TCloudValue(int64_t{5}));
  // The counter covers SQLite's memory in the whole process, so the baseline is taken after a
  // first query has filled the caches.
  const int64_t held = sqlite3_memory_used();
  std::string values;
  // Each value is 800000 characters, below the answer limit of 1048576, but a hundred of them in
  // one row come to 80 MB.
  for (int i = 0; i < 100; ++i) values += (i ? ", " : "") + std::string("hex(randomblob(400000))");
  const std::string message =
      "The query needed more than " + std::to_string(db.MemoryLimit()) + " bytes of memory and was stopped";
  for (const std::string& sql :
       {"SELECT " + values, "VALUES (" + values + ")", "WITH t AS (SELECT " + values + ") SELECT * FROM t"}) {
    try {
      db.Select(sql);
      ADD_FAILURE() << sql.substr(0, 60);
    } catch (const ECloudDatabaseError& e) {
      EXPECT_EQ(e.Message(), message) << sql.substr(0, 60);
    }
    // Allows 65536 bytes above the baseline, far less than even one of the values.
    EXPECT_LT(sqlite3_memory_used() - held, 64 << 10) << sql.substr(0, 60);
    // A negative argument reads the heap limit without changing it, and 0 means none is set. The
    // limit is process-wide, so one left behind would bind other connections too.
    EXPECT_EQ(sqlite3_hard_heap_limit64(-1), 0) << sql.substr(0, 60);
    EXPECT_EQ(db.Select("SELECT COUNT(*) FROM M00").Rows[0][0], TCloudValue(int64_t{5})) << sql.substr(0, 60);
  }
  // Sorted in memory, the groups would take about three times the limit.
  EXPECT_EQ(db.Select("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 1000000) "
                      "SELECT COUNT(*) FROM (SELECT x FROM c GROUP BY x % 700000)")
                .Rows[0][0],
            TCloudValue(int64_t{700000}));
}

// Packed rows read back as they went in: every storage, numbers at their
// limits, values large enough for a block of their own, rows on both sides
// of the marks that reading by position starts from, and copies.
TEST(CloudRows, PackedRowsReadBackUnchanged) {
  TCloudRows rows;
  std::vector<TCloudRow> expected;
  int64_t valueBytes = 0;
  for (int r = 0; r < 1000; ++r) {
    // Apart from the two extremes the sign alternates with the row: row 3 holds -3000009 and row 4
    // holds 4000012.
    const int64_t number = r == 1 ? INT64_MIN : r == 2 ? INT64_MAX : (r % 2 ? -r : r) * int64_t{1000003};
    TCloudRow row = {std::monostate{}, number, r / 7.0, std::string(static_cast<size_t>(r % 50), 'x'),
                     std::string(r % 100 == 0 ? 200000 : 3, static_cast<char>(r))};
    // Adds the bare size of the row's values, with nothing for the NULL: row 100 counts 8 + 8 + 0
    // + 200000. The bound on HeldBytes() below allows 16 bytes more for each of the 5000 values.
    valueBytes += 8 + 8 + (r % 50) + (r % 100 == 0 ? 200000 : 3);
    // Copied here and moved on the next line; the other order would store a row already emptied by
    // the move.
    rows.push_back(row);
    expected.push_back(std::move(row));
  }
  ASSERT_EQ(rows.size(), expected.size());
  for (const size_t r : {0, 1, 2, 255, 256, 257, 500, 511, 512, 999}) EXPECT_TRUE(rows[r] == expected[r]) << r;
  // Reading in sequence is checked apart from reading by position, and the final count shows that
  // the iteration ends after the last row.
  size_t i = 0;
  for (const TCloudRow& row : rows) EXPECT_TRUE(row == expected[i++]) << i;
  EXPECT_EQ(i, expected.size());
  const TCloudRows copy(rows);
  EXPECT_TRUE(copy == rows);
  EXPECT_THROW(rows.at(1000), std::out_of_range);
  // About the room of the values themselves.
  EXPECT_LT(rows.HeldBytes(), valueBytes + 16 * 5 * 1000);
  EXPECT_TRUE(TCloudRows{} == TCloudRows{});
}

// SQLite keeps any value in any column: a value that its declared type
// cannot carry changes the column's kind rather than arrive as 0 or recoded.
TEST(CloudDatabase, ValuesOutsideTheirDeclaredTypeArriveUnchanged) {
  const std::string file = DemoFolder().File("mixed.db");
  {
    // Built with SQLite directly, since TCloudDatabase accepts only queries, and closed before the
    // tested object opens the file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE t (i INT, f FLOAT, c CHAR(3), b BLOB, big INT, ok CHAR(2));"
                           "INSERT INTO t VALUES (1, 1.5, 'ab', X'00', 1, 'a');"
                           "INSERT INTO t VALUES ('abc', 'x', X'FF00', 'text', 3000000000, 'b');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  TCloudDatabase db(file);
  // The length is given because the second byte is NUL, where a plain literal would end.
  const std::string bytes("\xFF\x00", 2);
  // Text mixed with numbers makes a String column as wide as its longest text, so 'a' beside
  // 123456 gives 6. Any blob makes the column Blob, 3000000000 turns an INT column into LargeInt,
  // and 1 beside 2.5 arrives as 1.0 in a Float column. The ok column is the contrast: its values
  // fit, so the declared CHAR(2) stands.
  const struct {
    const char* sql;
    TCloudColumnKind kind;
    int size;
    TCloudValue first, second;
  } cases[] = {
      {"SELECT i FROM t", TCloudColumnKind::String, 3, std::string("1"), std::string("abc")},
      {"SELECT f FROM t", TCloudColumnKind::String, 3, std::string("1.5"), std::string("x")},
      {"SELECT c FROM t", TCloudColumnKind::Blob, 0, std::string("ab"), bytes},
      {"SELECT b FROM t", TCloudColumnKind::Blob, 0, std::string(1, '\0'), std::string("text")},
      {"SELECT big FROM t", TCloudColumnKind::LargeInt, 0, int64_t{1}, int64_t{3000000000}},
      {"SELECT ok FROM t", TCloudColumnKind::FixedChar, 2, std::string("a"), std::string("b")},
      {"SELECT 1 AS e UNION ALL SELECT 'abc'", TCloudColumnKind::String, 3, std::string("1"), std::string("abc")},
      {"SELECT 'a' AS e UNION ALL SELECT 123456", TCloudColumnKind::String, 6, std::string("a"), std::string("123456")},
      {"SELECT 1 AS e UNION ALL SELECT 2.5", TCloudColumnKind::Float, 0, 1.0, 2.5},
      {"SELECT 0.1 AS e UNION ALL SELECT 'x'", TCloudColumnKind::String, 3, std::string("0.1"), std::string("x")},
      {"SELECT X'00' AS e UNION ALL SELECT 7", TCloudColumnKind::Blob, 0, std::string(1, '\0'), std::string("7")},
      {"SELECT NULL AS e UNION ALL SELECT 7", TCloudColumnKind::LargeInt, 0, std::monostate{}, int64_t{7}},
  };
  for (const auto& c : cases) {
    TCloudDataSet data = db.Select(c.sql);
    ASSERT_EQ(data.Rows.size(), 2u) << c.sql;
    EXPECT_EQ(data.Columns[0].Kind, c.kind) << c.sql;
    EXPECT_EQ(data.Columns[0].Size, c.size) << c.sql;
    EXPECT_EQ(data.Rows[0][0], c.first) << c.sql;
    EXPECT_EQ(data.Rows[1][0], c.second) << c.sql;
    // Comes last because the move gives the data set away; it shows that the chosen kinds can also
    // be written as JSON.
    EXPECT_NO_THROW(DataSetResult(std::move(data))) << c.sql;
  }
}

TEST(CloudDatabase, OpeningAMissingFileFails) {
  const std::string missing = DemoFolder().File("missing.db");
  EXPECT_THROW(TCloudDatabase db(missing), ECloudDatabaseError);
  // SQLite's default open mode creates a missing file, so the error alone would not show that the
  // disk was left untouched.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// The kind comes from both rows: 1.5 and 2 together make Float. String sizes count characters, so
// 'abcdé' gives 5 although it takes six bytes, and a column of nothing but NULL becomes String of
// size 1.
TEST(CloudDatabase, ExpressionColumnsTakeTheKindOfTheirValues) {
  const TCloudDataSet data = DemoDatabase().Select(
      "SELECT COUNT(*) AS n, 1.5 AS f, 'abc' AS t, NULL AS z, X'00FF' AS b UNION ALL SELECT 2, 2, 'abcdé', NULL, NULL");
  const struct {
    TCloudColumnKind kind;
    int size;
  } expected[] = {{TCloudColumnKind::LargeInt, 0},
                  {TCloudColumnKind::Float, 0},
                  {TCloudColumnKind::String, 5},
                  {TCloudColumnKind::String, 1},
                  {TCloudColumnKind::Blob, 0}};
  ASSERT_EQ(data.Columns.size(), std::size(expected));
  for (size_t i = 0; i < data.Columns.size(); ++i) {
    EXPECT_EQ(data.Columns[i].Kind, expected[i].kind) << data.Columns[i].Name;
    EXPECT_EQ(data.Columns[i].Size, expected[i].size) << data.Columns[i].Name;
  }
  // Column names match without regard to case, positions start at 0, and an unknown name gives -1
  // instead of an exception.
  EXPECT_EQ(data.IndexOf("T"), 2);
  EXPECT_EQ(data.IndexOf("nothing"), -1);
}

}  // namespace
}  // namespace quil
