// Parsing invoices into the document model against libxml2's own parser on
// the same bytes, one pair per sample and for a large invoice. The model
// parses through libxml2 and then mirrors the tree in objects, so the ratio
// of the two throughputs is the cost of the model; the target is at least
// 85% of libxml2's throughput for each pair.
//
// Two measures of each pair:
// - Warm: the steady state, parse and free in a loop (CPU time).
// - Cold: the first parse of a fresh process. Each run starts this program
//   again with --cold=SIDE:CASE, which prepares the text, parses it once
//   and prints the CPU time of that one parse and free; most of it is the
//   process getting its first memory from the system.
// Runs of all pairs are interleaved in random order and repeated; the
// ratios are of the medians.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "xml/QuilXmlDocument.h"

namespace {

const std::vector<std::string> SampleNames = {
    "2017nfe_antiga_v310.xml", "NFe.xml", "nfce.xml", "nfe_4.0.xml", "nfe_layout4.xml", "nfe_layout4_com_prot.xml"};
const std::string LargeName = "LargeInvoice990";

std::string ReadSample(const std::string& name) {
  std::ifstream in(std::string(QUIL_SHARED_DATA_DIR) + "/samples/nfe/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("missing sample " + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A large invoice: the sample's single item repeated with distinct nItem.
std::string LargeInvoice(int Items) {
  const std::string sample = ReadSample("nfe_4.0.xml");
  const size_t start = sample.find("<det nItem=\"1\">");
  const size_t end = sample.find("</det>", start) + std::string_view("</det>").size();
  if (start == std::string::npos || end < start) throw std::runtime_error("no det element in the sample");
  const std::string item = sample.substr(start, end - start);
  const std::string itemTail = item.substr(std::string_view("<det nItem=\"1\">").size());
  std::string text = sample.substr(0, start);
  for (int i = 1; i <= Items; ++i) text += "<det nItem=\"" + std::to_string(i) + "\">" + itemTail + "\n";
  text += sample.substr(end);
  return text;
}

std::string CaseText(const std::string& name) { return name == LargeName ? LargeInvoice(990) : ReadSample(name); }

// libxml2 alone: parse with the same options the model uses, then free.
void ParseLibXml2(const std::string& text) {
  xmlDocPtr doc = ::xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                  quil::XmlSafeParseOptions(quil::XmlDefaultParseOptions));
  if (doc == nullptr) throw std::runtime_error("libxml2 parse failed");
  benchmark::DoNotOptimize(doc);
  ::xmlFreeDoc(doc);
}

// The document model: load (parse and mirror), then free.
void ParseModel(const std::string& text) {
  quil::TQuilXmlDocument document;
  document.LoadFromXml(text);
  benchmark::DoNotOptimize(document.Root());
}

using TParse = void (*)(const std::string&);
const std::map<std::string, TParse> Sides = {{"libxml2", ParseLibXml2}, {"TQuilXmlDocument", ParseModel}};

// Every process, parent or child, allocates under the same malloc policy.
// malloc raises its thresholds for mapping and for giving memory back to
// the system as the process frees large blocks, so each benchmark would run
// under a policy left by the ones before it (libxml2's large invoice ran
// twice as fast alone as after the samples). Fixed thresholds, at the
// values a long-running process ends up with, give every run of either
// side the same heap.
void FixMallocPolicy() {
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

double ProcessCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The child of a cold run: one parse, its CPU seconds on standard output.
int RunCold(const std::string& spec) {
  const size_t colon = spec.find(':');
  const auto side = Sides.find(spec.substr(0, colon));
  if (colon == std::string::npos || side == Sides.end()) return 2;
  const std::string text = CaseText(spec.substr(colon + 1));
  const double start = ProcessCpuSeconds();
  side->second(text);
  const double seconds = ProcessCpuSeconds() - start;
  std::printf("%.9f\n", seconds);
  return 0;
}

std::string SelfPath() {
  char path[4096];
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (size <= 0) throw std::runtime_error("cannot find this program");
  return std::string(path, static_cast<size_t>(size));
}

double ColdRun(const std::string& side, const std::string& name) {
  const std::string command = "'" + SelfPath() + "' --cold=" + side + ":" + name;
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) throw std::runtime_error("cannot start " + command);
  double seconds = -1;
  const int read = std::fscanf(child, "%lf", &seconds);
  if (::pclose(child) != 0 || read != 1 || seconds < 0) throw std::runtime_error("cold run failed: " + command);
  return seconds;
}

void Warm(benchmark::State& state, TParse parse, const std::string& name) {
  const std::string text = CaseText(name);
  for (auto _ : state) parse(text);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void Cold(benchmark::State& state, const std::string& side, const std::string& name) {
  const int64_t size = static_cast<int64_t>(CaseText(name).size());
  for (auto _ : state) state.SetIterationTime(ColdRun(side, name));
  state.SetBytesProcessed(state.iterations() * size);
}

void RegisterAll() {
  std::vector<std::string> names = SampleNames;
  names.push_back(LargeName);
  for (const std::string& name : names) {
    for (const auto& [side, parse] : Sides) {
      benchmark::RegisterBenchmark(("Warm/" + name + "/" + side).c_str(), Warm, parse, name)->MinTime(0.2);
      benchmark::RegisterBenchmark(("Cold/" + name + "/" + side).c_str(), Cold, side, name)
          ->UseManualTime()
          ->Iterations(1);
    }
  }
}

// Reports our throughput as a share of libxml2's for each pair: the
// medians' ratio, warm on CPU time, cold on the children's CPU time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median" || run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      const size_t first = name.find('/');
      const size_t last = name.rfind('/');
      if (first == std::string::npos || last == first) continue;
      const std::string mode = name.substr(0, first);
      const std::string pair = name.substr(first + 1, last - first - 1);
      const double seconds = mode == "Cold" ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
      Medians[pair][mode][name.substr(last + 1)] = seconds;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << "\nTQuilXmlDocument's throughput as a share of libxml2's, medians (target >= 85%):\n";
    char line[160];
    std::snprintf(line, sizeof(line), "%-28s %8s %8s\n", "", "warm", "cold");
    out << line;
    for (const auto& [pair, modes] : Medians) {
      std::snprintf(line, sizeof(line), "%-28s %8s %8s\n", pair.c_str(), Ratio(modes, "Warm").c_str(),
                    Ratio(modes, "Cold").c_str());
      out << line;
    }
  }

private:
  using TModes = std::map<std::string, std::map<std::string, double>>;
  static std::string Ratio(const TModes& modes, const std::string& mode) {
    const auto found = modes.find(mode);
    if (found == modes.end() || !found->second.count("libxml2") || !found->second.count("TQuilXmlDocument")) return "-";
    const double ours = found->second.at("TQuilXmlDocument");
    if (ours <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f%%", 100.0 * found->second.at("libxml2") / ours);
    return text;
  }
  std::map<std::string, TModes> Medians;
};

bool HasFlag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  FixMallocPolicy();
  quil::InitLibXml2Interface();
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--cold=", 7) == 0) return RunCold(argv[i] + 7);

  // Interleaved repetitions and their medians unless asked otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=15";
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  if (!HasFlag(argc, argv, "--benchmark_repetitions")) args.push_back(repetitions.data());
  if (!HasFlag(argc, argv, "--benchmark_enable_random_interleaving")) args.push_back(interleaving.data());
  if (!HasFlag(argc, argv, "--benchmark_report_aggregates_only")) args.push_back(aggregates.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RegisterAll();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
