// A month of 10,000 documents of about 10 KB each, fetched from the cloud
// server into a memory table through SelectMemTable, against curl fetching
// the same answer from the same server (and throwing it away). After the
// runs the ratio of the two times is printed (below 1: we are faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "app/ServerMethods.h"
#include "bench/CloudMonth.h"
#include "bench/PeerTiming.h"
#include "foundation/codecs/Codecs.h"
#include "server/CloudDatabase.h"
#include "server/CloudServer.h"

namespace {

constexpr int Documents = 10000;

struct Fixture : quil::bench::TMonthServer {
  Fixture() : TMonthServer("quil-select-bench", Documents) {
    Connection.SetHost("127.0.0.1");
    Connection.SetPort(Server->Port());
    Url = Connection.BaseURL() + "TServerMethods1/SelectCloud/" + quil::EncodeURLElement(Sql);
  }
  quil::TDSRestConnection Connection;
  std::string Sql = quil::bench::MonthQuery(), Url;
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
