// A month of 10,000 documents of about 10 KB each, fetched from the cloud
// server into a memory table through SelectMemTable, against curl fetching
// the same answer from the same server into a file, followed by RapidJSON
// reading it (validating, full precision). Cold: our first call in a fresh
// process, from the start of the process to the table filled, against
// curl's fresh process and RapidJSON's first read in a fresh process. Warm:
// the median of our later calls in one process, against curl's process and
// RapidJSON's median read. The target: at most twice the peer's time.
#include <memory>
#include <stdexcept>
#include <string>

#include "app/ServerMethods.h"
#include "bench/CloudMonth.h"
#include "bench/Harness.h"
#include "foundation/codecs/Codecs.h"

namespace {

using namespace quil::bench;

constexpr int Documents = 10000;
const std::string MonthCase = "month";

TCall Select(const std::string&) {
  auto connection = std::make_shared<quil::TDSRestConnection>();
  connection->SetHost("127.0.0.1");
  connection->SetPort(std::stoi(Param("port")));
  auto table = std::make_shared<quil::TFDMemTable>();
  return [connection, table] {
    if (!quil::SelectMemTable(*connection, MonthQuery(), *table) || table->RecordCount() != Documents)
      throw std::runtime_error("SelectMemTable failed");
  };
}

}  // namespace

int main(int argc, char** argv) {
  Register("select_memtable", Select);
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  const TServerProcess server = MonthServerProcess(ScratchFolder() + "/cloud", Documents);
  SetParam("port", std::to_string(server.Port()));
  quil::TDSRestConnection connection;
  connection.SetHost("127.0.0.1");
  connection.SetPort(server.Port());
  const std::string url = connection.BaseURL() + "TServerMethods1/SelectCloud/" + quil::EncodeURLElement(MonthQuery());
  WriteCaseFile(MonthCase, "0.json", "");

  TComparison select;
  select.Title = "SelectMemTable of a month of 10,000 documents";
  select.Cases = {MonthCase};
  select.WarmUp = 1;
  select.WarmCalls = 3;
  TStep ours = Ours("select_memtable");
  ours.ColdIsProcess = true;
  select.Ours = {"SelectMemTable", {ours}};
  TStep curl = Program(
      "curl -o file",
      [url](const TRun&) {
        return std::vector<std::string>{
            "/usr/bin/curl", "-s", "-g", "--fail", "-o", CaseFolder(MonthCase) + "/0.json", url};
      },
      false);
  select.Peers = {{{"curl -o file, then RapidJSON reading it", {curl, Peer("rapidjson_read")}}, 2.0, 2.0}};
  return Compare({select});
}
