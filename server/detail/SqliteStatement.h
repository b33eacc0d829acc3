#pragma once
// A prepared SQLite statement that finalizes itself, for the server's
// database files.
#include <sqlite3.h>

#include <memory>

namespace quil::detail {

struct StmtCloser {
  void operator()(sqlite3_stmt* Stmt) const { sqlite3_finalize(Stmt); }
};
using SqliteStmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

}  // namespace quil::detail
