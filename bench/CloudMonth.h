#pragma once
// A cloud database for the server benchmarks: the demo database with one
// company's month of documents added, each an XML text of about 10 KB; and
// the cloud server serving it.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "bench/Harness.h"
#include "foundation/runtime/DateTime.h"
#include "server/CloudDatabase.h"
#include "server/CloudServer.h"
#include "server/DemoDatabase.h"

namespace quil::bench {

inline const std::string MonthCnpj = "11222333000181";
inline const std::string MonthOfDocuments = "9901";

// The application's query of a company's month.
inline std::string MonthQuery() {
  return "SELECT *,LEFT(right(AD_NUMERO,16),6) as X_NUMERO FROM VOQ_SAD where AD_CNPJ='" + MonthCnpj +
         "' AND AD_DATA='" + MonthOfDocuments + "'";
}

// A document of about 10 KB: an XML text with varied digits.
inline std::string MonthDocument(std::mt19937& Rng, int Number) {
  std::uniform_int_distribution<int> digit(0, 9);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe versao=\"0.08\"><ide><nCFe>" +
                    std::to_string(Number) + "</nCFe><dEmi>19990115</dEmi></ide>";
  while (xml.size() < 10 * 1024 - 40) {
    xml += "<det nItem=\"1\"><prod><cProd>";
    for (int i = 0; i < 13; ++i) xml += static_cast<char>('0' + digit(Rng));
    xml += "</cProd><xProd>PÃO FRANCÊS KG</xProd><CFOP>5102</CFOP><vItem>1";
    for (int i = 0; i < 2; ++i) xml += static_cast<char>('0' + digit(Rng));
    xml += ".50</vItem></prod></det>";
  }
  return xml + "</infCFe></CFe>";
}

// The demo database in File with Documents documents in the month.
inline void CreateMonthDatabase(const std::filesystem::path& File, int Documents) {
  CreateDemoDatabase(File.string(), EncodeDate(2024, 3, 31));
  sqlite3* db = nullptr;
  if (sqlite3_open(File.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + File.string());
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO VOQ_SAD (AD_CNPJ, AD_DATA, AD_VALOR, AD_NUMERO, AD_XML, AD_BAIXADO, AD_ID, "
                     "AD_NUMEROCFE, AD_SERIE, AD_TIPO, AD_EMISSAO) VALUES (?, ?, ?, ?, ?, 'N', ?, ?, '001', '2', "
                     "'19990115')",
                     -1, &insert, nullptr);
  std::mt19937 rng(7);
  for (int n = 1; n <= Documents; ++n) {
    char number[64];
    std::snprintf(number, sizeof number, "CFe3599011122233300018159900012345%06d1234567SAT", n);
    const std::string xml = MonthDocument(rng, n);
    sqlite3_bind_text(insert, 1, MonthCnpj.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, MonthOfDocuments.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 3, 10.5 + n);
    sqlite3_bind_text(insert, 4, number, -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 5, xml.data(), static_cast<int>(xml.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 6, n);
    sqlite3_bind_text(insert, 7, std::to_string(n).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The cloud server serving such a database from a folder of its own, on a
// port of 127.0.0.1 the system chooses; the folder goes with it.
struct TMonthServer {
  TMonthServer(std::filesystem::path AFolder, int Documents) : Folder(std::move(AFolder)) {
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder);
    CreateMonthDatabase(Folder / "cloud.db", Documents);
    Db = std::make_unique<TCloudDatabase>((Folder / "cloud.db").string());
    Server = std::make_unique<TCloudServer>(*Db, "127.0.0.1", "0");
    Server->Start();
  }
  ~TMonthServer() {
    Server.reset();
    Db.reset();
    std::filesystem::remove_all(Folder);
  }
  TMonthServer(const TMonthServer&) = delete;
  TMonthServer& operator=(const TMonthServer&) = delete;

  std::filesystem::path Folder;
  std::unique_ptr<TCloudDatabase> Db;
  std::unique_ptr<TCloudServer> Server;
};

// The same server in a process of its own (see TServerProcess).
inline TServerProcess MonthServerProcess(const std::filesystem::path& Folder, int Documents) {
  return TServerProcess([&](const TServerProcess::TReady& Ready) {
    TMonthServer server(Folder, Documents);
    Ready(server.Server->Port());
    while (true) ::pause();
  });
}

}  // namespace quil::bench
