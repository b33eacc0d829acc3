#pragma once
// A cloud database for the server benchmarks: the demo database with one
// company's month of documents added (tests/server/CloudMonth.h); and the
// cloud server serving it.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "bench/Harness.h"
#include "foundation/runtime/DateTime.h"
#include "server/CloudDatabase.h"
#include "server/CloudServer.h"
#include "server/DemoDatabase.h"
#include "tests/server/CloudMonth.h"

namespace quil::bench {

using test::MonthCnpj;
using test::MonthOfDocuments;

// The application's query of a company's month.
inline std::string MonthQuery() {
  return "SELECT *,LEFT(right(AD_NUMERO,16),6) as X_NUMERO FROM VOQ_SAD where AD_CNPJ='" + MonthCnpj +
         "' AND AD_DATA='" + MonthOfDocuments + "'";
}

// The demo database in File with Documents documents in the month.
inline void CreateMonthDatabase(const std::filesystem::path& File, int Documents) {
  CreateDemoDatabase(File.string(), EncodeDate(2024, 3, 31));
  test::AddMonthDocuments(File, Documents);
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
