// The cloud server under load: the application's month query (300 documents
// of about 10 KB, a 4 MB answer) asked by 1, 8 and 64 clients at once, each
// request on a connection of its own as the application makes them; and a
// plain request while 200 slow clients hold connections open, sending a
// head that never ends. The clients read the answers and drop them. After the runs the throughput at 8 and 64 clients
// is printed as a multiple of one client's.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/CloudMonth.h"
#include "foundation/codecs/Codecs.h"
#include "net/socket/TcpSocket.h"
#include "server/CloudDatabase.h"
#include "server/CloudServer.h"

namespace {

constexpr int Documents = 300;

struct Fixture : quil::bench::TMonthServer {
  Fixture() : TMonthServer("quil-cloud-server-bench", Documents) {}
  const std::string MonthPath =
      std::string(quil::CloudMethodsPath) + "SelectCloud/" + quil::EncodeURLElement(quil::bench::MonthQuery());
  const std::string EchoPath = std::string(quil::CloudMethodsPath) + "EchoString/x";
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// One GET on a connection of its own, the answer read to its end and
// dropped, as a client that keeps nothing: what is measured is the server.
bool Get(benchmark::State& State, int Port, const std::string& Path, int64_t& Bytes) {
  quil::TTCPBlockSocket client;
  client.Connect("127.0.0.1", std::to_string(Port));
  client.SendString("GET " + Path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  static thread_local std::vector<char> buffer(1 << 16);
  bool ok = false;
  while (true) {
    const int n = client.RecvBufferEx(buffer.data(), static_cast<int>(buffer.size()), 60000);
    if (n > 0 && Bytes == 0) ok = std::string_view(buffer.data(), static_cast<size_t>(n)).starts_with("HTTP/1.1 200 ");
    Bytes += n;
    if (client.LastError() != 0) break;
  }
  if (!ok || client.LastError() != quil::WSAECONNRESET) {
    State.SkipWithError("GET failed");
    return false;
  }
  return true;
}

// The process's processor time (server and clients), in seconds.
double ProcessorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_MonthQuery(benchmark::State& State) {
  const Fixture& f = Shared();
  int64_t bytes = 0;
  const double processor = ProcessorSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : State) {
    int64_t answer = 0;
    if (!Get(State, f.Server->Port(), f.MonthPath, answer)) break;
    bytes += answer;
  }
  State.SetItemsProcessed(State.iterations());
  State.SetBytesProcessed(bytes);
  // Measured around the first thread's runs, which the others share: the
  // processors the machine lent the process, and what each answer cost.
  if (State.thread_index() == 0 && State.iterations() > 0) {
    const double used = ProcessorSeconds() - processor;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    State.counters["cores"] = used / wall;
    State.counters["cpu_ms_per_answer"] = 1000 * used / static_cast<double>(State.iterations() * State.threads());
  }
}

void BM_RequestWithSlowConnectionsOpen(benchmark::State& State) {
  const Fixture& f = Shared();
  std::vector<std::unique_ptr<quil::TTCPBlockSocket>> slow;
  for (int64_t i = 0; i < State.range(0); ++i) {
    auto client = std::make_unique<quil::TTCPBlockSocket>();
    client->Connect("127.0.0.1", std::to_string(f.Server->Port()));
    client->SendString("GET " + f.EchoPath + " HTTP/1.1\r\nX-Slow: 1\r\n");
    slow.push_back(std::move(client));
  }
  for (auto _ : State) {
    int64_t answer = 0;
    if (!Get(State, f.Server->Port(), f.EchoPath, answer)) break;
  }
  State.counters["slow_connections"] = static_cast<double>(slow.size());
}

BENCHMARK(BM_MonthQuery)->Threads(1)->Threads(8)->Threads(64)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_RequestWithSlowConnectionsOpen)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// Prints the month query's throughput at each number of clients as a
// multiple of one client's.
class ScalingReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& run : Runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
          run.benchmark_name().starts_with("BM_MonthQuery") && run.counters.count("items_per_second")) {
        FPerSecond[run.threads] = run.counters.at("items_per_second");
        FCores[run.threads] = run.counters.count("cores") ? double(run.counters.at("cores")) : 0;
      }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (!FPerSecond.count(1) || FPerSecond[1] <= 0) return;
    for (const auto& [threads, perSecond] : FPerSecond)
      std::printf(
          "month query, %3d clients: %7.1f answers/s, %5.2f times one client's (target at 64: 4), on %.1f "
          "cores\n",
          threads, perSecond, perSecond / FPerSecond[1], FCores[threads]);
  }

private:
  std::map<int, double> FPerSecond, FCores;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Shared();
  ScalingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
