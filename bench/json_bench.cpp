// Reading and writing the same documents with our JSON library and two peers
// (RapidJSON, nlohmann/json), in two conditions:
//   warm: the steady state of many calls in one process (Google Benchmark);
//   cold: the first call in a fresh process, each library in a process of
//         its own, as a program that reads or writes one document pays it.
// RapidJSON runs twice for reads: with its default flags, and doing the work
// our reader does (UTF-8 validation, correctly rounded numbers). Afterwards
// our throughput is printed as a ratio to each peer's (above 1: we are
// faster); cold figures are medians of interleaved fresh processes
// (--cold_rounds=N, 0 skips them; --benchmark_filter selects them too).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <string>
#include <vector>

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

constexpr int kDocumentCount = 3;
const char* const kDocumentNames[kDocumentCount] = {"invoices", "long_strings", "numbers"};

std::string BuildDocument(int which) {
  return which == 0 ? InvoicesDocument() : which == 1 ? LongStringsDocument() : NumbersDocument();
}

// Where a cold process reads its document: a program that writes a document
// has read or built it first, but building it here would leave the heap
// strewn with the growing text's old blocks, which a first call would then
// find (or miss) by chance. Read from a file, the text is one block.
std::string DocumentsFolder;

std::string DocumentFile(int which) { return DocumentsFolder + "/" + std::to_string(which) + ".json"; }

std::string ReadDocument(int which) {
  FILE* file = std::fopen(DocumentFile(which).c_str(), "rb");
  if (file == nullptr) std::abort();
  std::fseek(file, 0, SEEK_END);
  std::string text(static_cast<size_t>(std::ftell(file)), '\0');
  std::fseek(file, 0, SEEK_SET);
  if (std::fread(text.data(), 1, text.size(), file) != text.size()) std::abort();
  std::fclose(file);
  return text;
}

// Made on first use, so a cold process makes only the one it reads.
const std::string& Document(int which) {
  static std::string documents[kDocumentCount];
  if (documents[which].empty()) documents[which] = DocumentsFolder.empty() ? BuildDocument(which) : ReadDocument(which);
  return documents[which];
}

// What our reader does beyond RapidJSON's default: UTF-8 validation and
// correctly rounded numbers.
constexpr unsigned kRapidJsonEqualWork = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;

void OursParse(const std::string& text) { benchmark::DoNotOptimize(quil::TJsonBaseObject::ParseUtf8(text)); }

template <unsigned Flags>
void RapidJsonParse(const std::string& text) {
  rapidjson::Document document;
  document.Parse<Flags>(text.data(), text.size());
  if (document.HasParseError()) std::abort();
  benchmark::DoNotOptimize(document.IsArray());
}

void NlohmannParse(const std::string& text) { benchmark::DoNotOptimize(nlohmann::json::parse(text)); }

// Each operation: the constructor prepares (untimed), the call is one timed
// step, with everything it allocates freed inside it.
template <void (*Parse)(const std::string&)>
struct Read {
  explicit Read(const std::string& text) : Text(text) {}
  void operator()() const { Parse(Text); }
  const std::string& Text;
};

struct OursWrite {
  explicit OursWrite(const std::string& text) : Root(quil::TJsonBaseObject::ParseUtf8(text)) {}
  void operator()() const { benchmark::DoNotOptimize(Root->ToJSON()); }
  std::unique_ptr<quil::TJsonBaseObject> Root;
};

struct RapidJsonWrite {
  explicit RapidJsonWrite(const std::string& text) { Document.Parse(text.data(), text.size()); }
  void operator()() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    Document.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  rapidjson::Document Document;
};

struct NlohmannWrite {
  explicit NlohmannWrite(const std::string& text) : Document(nlohmann::json::parse(text)) {}
  void operator()() const { benchmark::DoNotOptimize(Document.dump()); }
  nlohmann::json Document;
};

template <class Operation>
void Warm(benchmark::State& state) {
  const std::string& text = Document(static_cast<int>(state.range(0)));
  const Operation operation(text);
  for (auto _ : state) operation();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

long MinorFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

struct ColdResult {
  double Milliseconds;
  long PageFaults;  // minor faults: fresh pages the call touched
};

template <class Operation>
ColdResult Cold(int document) {
  const std::string& text = Document(document);
  const Operation operation(text);
  const long faults = MinorFaults();
  const auto start = std::chrono::steady_clock::now();
  operation();
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double, std::milli>(end - start).count(), MinorFaults() - faults};
}

struct Contender {
  const char* Name;  // <library>_<Read|Write>
  void (*WarmRun)(benchmark::State&);
  ColdResult (*ColdRun)(int document);
};

template <class Operation>
constexpr Contender Entry(const char* name) {
  return {name, &Warm<Operation>, &Cold<Operation>};
}

const Contender kContenders[] = {
    Entry<Read<OursParse>>("Ours_Read"),
    Entry<Read<RapidJsonParse<rapidjson::kParseDefaultFlags>>>("RapidJson_Read"),
    Entry<Read<RapidJsonParse<kRapidJsonEqualWork>>>("RapidJsonEqual_Read"),
    Entry<Read<NlohmannParse>>("Nlohmann_Read"),
    Entry<OursWrite>("Ours_Write"),
    Entry<RapidJsonWrite>("RapidJson_Write"),
    Entry<NlohmannWrite>("Nlohmann_Write"),
};

// Keeps the time per iteration of every run for the ratios: the median when
// the runs are repeated.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
        Times[run.run_name.str()] = run.GetAdjustedRealTime();
      else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        Times[run.run_name.str()] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> Times;
};

// The child's side of a cold run: one first call, its milliseconds and page
// faults on stdout.
int RunCold(const std::string& name) {
  const size_t slash = name.find('/');
  const std::string contender = name.substr(0, slash);
  const int document = slash == std::string::npos ? -1 : std::atoi(name.c_str() + slash + 1);
  for (const Contender& entry : kContenders)
    if (contender == entry.Name && document >= 0 && document < kDocumentCount) {
      const ColdResult result = entry.ColdRun(document);
      std::printf("%.6f %ld\n", result.Milliseconds, result.PageFaults);
      return 0;
    }
  std::fprintf(stderr, "unknown cold run %s\n", name.c_str());
  return 1;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs every contender on every document in fresh processes, rounds times
// over, interleaved so that a busy moment of the machine falls on all alike.
struct ColdMedians {
  std::map<std::string, double> Milliseconds, PageFaults;
};

ColdMedians RunColdRounds(int rounds, const std::regex& filter) {
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  self[length] = 0;
  std::map<std::string, std::vector<double>> samples, faults;
  for (int round = 0; round < rounds; ++round)
    for (int document = 0; document < kDocumentCount; ++document)
      for (const Contender& entry : kContenders) {
        const std::string name = std::string(entry.Name) + "/" + std::to_string(document);
        if (!std::regex_search(name, filter)) continue;
        const std::string command =
            std::string("'") + self + "' --cold=" + name + " --documents='" + DocumentsFolder + "'";
        FILE* child = ::popen(command.c_str(), "r");
        double ms = 0;
        long pageFaults = 0;
        if (child == nullptr || std::fscanf(child, "%lf %ld", &ms, &pageFaults) != 2 || ::pclose(child) != 0) {
          std::fprintf(stderr, "cold run %s failed\n", name.c_str());
          std::exit(1);
        }
        samples[name].push_back(ms);
        faults[name].push_back(static_cast<double>(pageFaults));
      }
  ColdMedians medians;
  for (const auto& [name, values] : samples) medians.Milliseconds[name] = Median(values);
  for (const auto& [name, values] : faults) medians.PageFaults[name] = Median(values);
  return medians;
}

void PrintRatios(const char* condition, const std::map<std::string, double>& medians) {
  const auto times = [&](const std::string& name) {
    const auto found = medians.find(name);
    return found == medians.end() ? 0.0 : found->second;
  };
  std::printf("\n%s: our throughput as a ratio to each peer's (above 1: faster)\n", condition);
  std::printf("  %-5s %-13s %10s %14s %16s %10s\n", "", "", "ours (ms)", "RapidJSON", "RapidJSON", "nlohmann");
  std::printf("  %-5s %-13s %10s %14s %16s %10s\n", "", "", "", "equal work", "default flags", "");
  for (const char* op : {"Read", "Write"})
    for (int doc = 0; doc < kDocumentCount; ++doc) {
      const std::string suffix = std::string("_") + op + "/" + std::to_string(doc);
      const double ours = times("Ours" + suffix);
      if (ours <= 0) continue;
      const double rapid = times("RapidJson" + suffix);
      // The writers do the same work with RapidJSON's defaults.
      const double rapidEqual = op[0] == 'R' ? times("RapidJsonEqual" + suffix) : rapid;
      const double nlohmann = times("Nlohmann" + suffix);
      std::printf("  %-5s %-13s %10.2f %14.2f %16.2f %10.2f\n", op, kDocumentNames[doc], ours, rapidEqual / ours,
                  rapid / ours, nlohmann / ours);
    }
}

}  // namespace

int main(int argc, char** argv) {
  int coldRounds = 5;
  std::string filter = ".";
  std::vector<char*> args;
  const char* cold = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--cold=", 7) == 0) cold = argv[i] + 7;
    if (std::strncmp(argv[i], "--documents=", 12) == 0) DocumentsFolder = argv[i] + 12;
    if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0) filter = argv[i] + 19;
    if (std::strncmp(argv[i], "--cold_rounds=", 14) == 0)
      coldRounds = std::atoi(argv[i] + 14);
    else
      args.push_back(argv[i]);
  }
  if (cold) return RunCold(cold);
  int benchArgc = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&benchArgc, args.data());
  if (benchmark::ReportUnrecognizedArguments(benchArgc, args.data())) return 1;

  // malloc raises its thresholds for mapping and for giving memory back to
  // the system as the process frees large blocks, so each warm benchmark
  // would run under a policy left by the ones before it (a write of 5 MB ran
  // thirty times slower alone than after the reads). Fixed thresholds, at
  // the values a long-running process ends up with, give every library the
  // same heap. Cold runs are fresh processes with malloc's defaults.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
  for (const Contender& entry : kContenders)
    benchmark::RegisterBenchmark(entry.Name, entry.WarmRun)
        ->DenseRange(0, kDocumentCount - 1)
        ->Unit(benchmark::kMillisecond);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios("Warm (steady state, fixed malloc thresholds)", reporter.Times);
  if (coldRounds > 0) {
    char folder[] = "/tmp/json_bench.XXXXXX";
    if (::mkdtemp(folder) == nullptr) return 1;
    DocumentsFolder = folder;
    for (int which = 0; which < kDocumentCount; ++which) {
      const std::string& text = Document(which);
      FILE* file = std::fopen(DocumentFile(which).c_str(), "wb");
      if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) return 1;
      std::fclose(file);
    }
    const ColdMedians coldRuns = RunColdRounds(coldRounds, std::regex(filter));
    for (int which = 0; which < kDocumentCount; ++which) std::remove(DocumentFile(which).c_str());
    ::rmdir(folder);
    char title[96];
    std::snprintf(title, sizeof title, "Cold (first call in a fresh process, median of %d)", coldRounds);
    PrintRatios(title, coldRuns.Milliseconds);
    // On a virtual machine a fresh page can cost more than the work done on
    // it, so these explain most of the cold figures.
    std::printf("\nCold: minor page faults of the first call (median)\n");
    for (const auto& [name, count] : coldRuns.PageFaults) std::printf("  %-24s %8.0f\n", name.c_str(), count);
  }
  benchmark::Shutdown();
  return 0;
}
