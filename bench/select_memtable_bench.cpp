// A month of 10,000 documents of about 10 KB each, fetched from the cloud
// server into a memory table through SelectMemTable, against curl fetching
// the same answer from the same server (and throwing it away). After the
// runs the ratio of the two times is printed (below 1: we are faster).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "app/ServerMethods.h"
#include "bench/PeerTiming.h"
#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/DateTime.h"
#include "server/CloudDatabase.h"
#include "server/CloudServer.h"
#include "server/DemoDatabase.h"

namespace {

constexpr int Documents = 10000;
const std::string Cnpj = "11222333000181";
const std::string Month = "9901";

// A document of about 10 KB: an XML text with varied digits.
std::string Document(std::mt19937& Rng, int Number) {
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

struct Fixture {
  std::filesystem::path Folder = std::filesystem::temp_directory_path() / "quil-select-bench";
  std::unique_ptr<quil::TCloudDatabase> Db;
  std::unique_ptr<quil::TCloudServer> Server;
  quil::TDSRestConnection Connection;
  std::string Sql, Url;

  Fixture() {
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder);
    const std::string file = (Folder / "cloud.db").string();
    quil::CreateDemoDatabase(file, quil::EncodeDate(2024, 3, 31));
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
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
      const std::string xml = Document(rng, n);
      sqlite3_bind_text(insert, 1, Cnpj.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, Month.c_str(), -1, SQLITE_TRANSIENT);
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

    Db = std::make_unique<quil::TCloudDatabase>(file);
    Server = std::make_unique<quil::TCloudServer>(*Db, "127.0.0.1", "0");
    Server->Start();
    Connection.SetHost("127.0.0.1");
    Connection.SetPort(Server->Port());
    Sql = "SELECT *,LEFT(right(AD_NUMERO,16),6) as X_NUMERO FROM VOQ_SAD where AD_CNPJ='" + Cnpj + "' AND AD_DATA='" +
          Month + "'";
    Url = Connection.BaseURL() + "TServerMethods1/SelectCloud/" + quil::EncodeURLElement(Sql);
  }
  ~Fixture() {
    Server.reset();
    Db.reset();
    std::filesystem::remove_all(Folder);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_SelectMemTable(benchmark::State& State) {
  Fixture& f = Shared();
  quil::TFDMemTable table;
  size_t bytes = 0;
  quil::bench::Timed(State, "ours", [&] {
    if (!quil::SelectMemTable(f.Connection, f.Sql, table) || table.RecordCount() != Documents)
      State.SkipWithError("SelectMemTable failed");
    bytes = table.FieldByName("AD_XML")->AsString().size();
  });
  State.counters["rows"] = table.RecordCount();
  State.counters["last_xml_bytes"] = static_cast<double>(bytes);
}

void BM_Curl(benchmark::State& State) {
  Fixture& f = Shared();
  const std::string command = "curl -s -g -o /dev/null -w '%{http_code} %{size_download}' \"" + f.Url + "\"";
  std::string answer;
  quil::bench::Timed(State, "curl", [&] {
    answer = quil::bench::CommandOutput(command);
    if (!answer.starts_with("200 ")) State.SkipWithError(("curl: " + answer).c_str());
  });
  State.counters["answer_bytes"] = answer.size() > 4 ? std::stod(answer.substr(4)) : 0;
}

BENCHMARK(BM_SelectMemTable)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Curl)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return quil::bench::RunAndCompare(argc, argv, "SelectMemTable", "curl"); }
