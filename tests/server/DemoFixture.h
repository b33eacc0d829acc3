#pragma once
// One demo database per test process, made as if the clock read 31 March
// 2024, and the helpers the server tests share.
#include <memory>
#include <string>

#include "foundation/runtime/DateTime.h"
#include "server/CloudDatabase.h"
#include "server/DemoDatabase.h"
#include "tests/common/TempDir.h"

namespace quil::test {

inline TDateTime DemoToday() { return EncodeDate(2024, 3, 31); }

inline const TempDir& DemoFolder() {
  static const TempDir folder;
  return folder;
}

inline const std::string& DemoDatabasePath() {
  static const std::string path = [] {
    const std::string file = DemoFolder().File("cloud.db");
    CreateDemoDatabase(file, DemoToday());
    return file;
  }();
  return path;
}

inline TCloudDatabase& DemoDatabase() {
  static TCloudDatabase db(DemoDatabasePath());
  return db;
}

// The application quotes every value this way.
inline std::string Quoted(const std::string& s) {
  std::string r = "'";
  for (const char c : s) r += c == '\'' ? std::string("''") : std::string(1, c);
  return r + "'";
}

// The application's queries of a company's month: the download list and the
// report.
inline std::string MonthQuery(const std::string& Cnpj, const std::string& Month) {
  return "SELECT *,LEFT(right(AD_NUMERO,16),6) as X_NUMERO FROM VOQ_SAD where AD_CNPJ=" + Quoted(Cnpj) +
         " AND AD_DATA=" + Quoted(Month);
}

inline std::string ReportQuery(const std::string& Cnpj, const std::string& Month) {
  return "SELECT * FROM VOQ_SAD where AD_CNPJ=" + Quoted(Cnpj) + " AND AD_DATA=" + Quoted(Month) +
         " AND AD_TIPO='1' order by CAST(AD_NUMEROCFE AS INT)";
}

}  // namespace quil::test
