// Reading and writing the same documents with our JSON library and two peers
// (RapidJSON, nlohmann/json); after the runs, our throughput is printed as a
// ratio to each peer's (above 1: we are faster).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "foundation/json/Json.h"

namespace {

// About 5 MB of invoice-like objects.
std::string InvoicesDocument() {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> cents(0, 9999999), quantity(1, 40), digit(0, 9);
  std::string s = "[";
  for (int i = 0; s.size() < 5 * 1024 * 1024; ++i) {
    if (i) s += ',';
    std::string key;
    for (int k = 0; k < 44; ++k) key += static_cast<char>('0' + digit(rng));
    s += "{\"id\":" + std::to_string(i) + ",\"chave\":\"" + key + "\",\"cnpj\":\"" + key.substr(6, 14) +
         "\",\"emitente\":\"Comércio de Alimentos Exemplo Ltda\",\"serie\":1,\"numero\":" + std::to_string(100000 + i) +
         ",\"emissao\":\"2024-03-15T10:20:30.000Z\",\"valor\":" + std::to_string(cents(rng) / 100.0).substr(0, 9) +
         ",\"cancelada\":" + (i % 17 == 0 ? "true" : "false") + ",\"obs\":null,\"itens\":[";
    const int items = 1 + i % 4;
    for (int k = 0; k < items; ++k) {
      if (k) s += ',';
      s += "{\"codigo\":\"789" + std::to_string(1000000 + k) + "\",\"descricao\":\"Produto \\\"especial\\\" " +
           std::to_string(k) + "\",\"quantidade\":" + std::to_string(quantity(rng)) +
           ",\"unitario\":" + std::to_string(cents(rng) / 1000.0).substr(0, 8) + "}";
    }
    s += "]}";
  }
  return s + "]";
}

// Few, long strings with escapes and non-ASCII text.
std::string LongStringsDocument() {
  std::string chunk;
  for (int i = 0; i < 64; ++i) chunk += "Texto longo com acentuação, \\\"aspas\\\" e \\n quebras; ";
  std::string s = "[";
  for (int i = 0; s.size() < 5 * 1024 * 1024; ++i) s += (i ? ",\"" : "\"") + chunk + "\"";
  return s + "]";
}

// Arrays of integers and floats.
std::string NumbersDocument() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> real(-1e6, 1e6);
  std::string s = "[";
  char buffer[64];
  for (int i = 0; s.size() < 5 * 1024 * 1024; ++i) {
    if (i) s += ',';
    if (i % 2)
      std::snprintf(buffer, sizeof buffer, "%.10g", real(rng));
    else
      std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(rng() >> (i % 50)));
    s += buffer;
  }
  return s + "]";
}

const std::string& Document(int which) {
  static const std::string documents[] = {InvoicesDocument(), LongStringsDocument(), NumbersDocument()};
  return documents[which];
}

const char* const kDocumentNames[] = {"invoices", "long_strings", "numbers"};

void Ours_Read(benchmark::State& state) {
  const std::string& text = Document(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(quil::TJsonBaseObject::ParseUtf8(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Ours_Write(benchmark::State& state) {
  const std::string& text = Document(static_cast<int>(state.range(0)));
  const auto root = quil::TJsonBaseObject::ParseUtf8(text);
  for (auto _ : state) benchmark::DoNotOptimize(root->ToJSON());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void RapidJson_Read(benchmark::State& state) {
  const std::string& text = Document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(document.IsArray());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void RapidJson_Write(benchmark::State& state) {
  const std::string& text = Document(static_cast<int>(state.range(0)));
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Nlohmann_Read(benchmark::State& state) {
  const std::string& text = Document(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Nlohmann_Write(benchmark::State& state) {
  const std::string& text = Document(static_cast<int>(state.range(0)));
  const nlohmann::json document = nlohmann::json::parse(text);
  for (auto _ : state) benchmark::DoNotOptimize(document.dump());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Keeps the time per iteration of every run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) Times[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> Times;
};

}  // namespace

BENCHMARK(Ours_Read)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJson_Read)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Nlohmann_Read)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_Write)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJson_Write)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Nlohmann_Write)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nOur throughput as a ratio to each peer (above 1: faster):\n");
  for (const char* op : {"Read", "Write"}) {
    for (int doc = 0; doc < 3; ++doc) {
      const std::string suffix = std::string("_") + op + "/" + std::to_string(doc);
      const double ours = reporter.Times["Ours" + suffix];
      const double rapid = reporter.Times["RapidJson" + suffix];
      const double nlohmann = reporter.Times["Nlohmann" + suffix];
      if (ours > 0)
        std::printf("  %-5s %-13s vs RapidJSON %.2f   vs nlohmann/json %.2f\n", op, kDocumentNames[doc], rapid / ours,
                    nlohmann / ours);
    }
  }
  benchmark::Shutdown();
  return 0;
}
