// Parsing invoices into the document model against libxml2's own parser on
// the same bytes, one pair per sample and for a large invoice. The model
// parses through libxml2 and then mirrors the tree in objects, so the ratio
// of the two throughputs is the cost of the model; the target is at least
// 85% of libxml2's throughput for each pair.
//
// Every measure runs in a process of its own, which parses with one side
// only: in a shared process each side would run on a heap shaped by the
// other. This program starts itself again for each run:
// - Cold (--cold=SIDE:CASE): the first parse of a fresh process, most of it
//   the process getting its first memory from the system.
// - Warm (--warm=SIDE:CASE): the steady state, the median of many parses
//   after a few to warm up.
// Each child prepares the text first and prints the CPU time of a parse and
// free. Runs of all pairs are interleaved in random order and repeated; the
// ratios are of the medians.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "xml/QuilXmlDocument.h"

namespace {

const std::vector<std::string> SampleNames = {
    "2017nfe_antiga_v310.xml", "NFe.xml", "nfce.xml", "nfe_4.0.xml", "nfe_layout4.xml", "nfe_layout4_com_prot.xml"};
const std::string LargeName = "LargeInvoice990";

// The large invoice is built once per process, before anything is timed.
std::string CaseText(const std::string& name) {
  return name == LargeName ? quil::bench::LargeInvoice() : quil::bench::ReadSample(name);
}

// The document model: load (parse and mirror), then free.
void ParseModel(const std::string& text) {
  quil::TQuilXmlDocument document;
  document.LoadFromXml(text);
  benchmark::DoNotOptimize(document.Root());
}

using TParse = void (*)(const std::string&);
const std::map<std::string, TParse> Sides = {{"libxml2", quil::bench::ParseLibXml2}, {"TQuilXmlDocument", ParseModel}};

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

// A child run: the CPU seconds of one parse on standard output, the
// first of the process's or the median of the steady state's.
int RunChild(const std::string& mode, const std::string& request) {
  const size_t colon = request.find(':');
  const auto side = Sides.find(request.substr(0, colon));
  if (colon == std::string::npos || side == Sides.end()) return 2;
  const std::string text = CaseText(request.substr(colon + 1));
  const auto timed = [&] {
    const double start = ProcessCpuSeconds();
    side->second(text);
    return ProcessCpuSeconds() - start;
  };
  double seconds = 0;
  if (mode == "cold") {
    seconds = timed();
  } else {
    for (int i = 0; i < 3; ++i) timed();
    std::vector<double> times;
    for (double spent = 0; times.size() < 5 || (spent < 0.2 && times.size() < 1000);) {
      times.push_back(timed());
      spent += times.back();
    }
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
    seconds = times[times.size() / 2];
  }
  std::printf("%.9f\n", seconds);
  return 0;
}

std::string SelfPath() {
  char path[4096];
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (size <= 0) throw std::runtime_error("cannot find this program");
  return std::string(path, static_cast<size_t>(size));
}

double ChildRun(const std::string& mode, const std::string& side, const std::string& name) {
  const std::string command = "'" + SelfPath() + "' --" + mode + "=" + side + ":" + name;
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) throw std::runtime_error("cannot start " + command);
  double seconds = -1;
  const int read = std::fscanf(child, "%lf", &seconds);
  if (::pclose(child) != 0 || read != 1 || seconds < 0) throw std::runtime_error("child run failed: " + command);
  return seconds;
}

void Measure(benchmark::State& state, const std::string& mode, const std::string& side, const std::string& name) {
  const int64_t size = static_cast<int64_t>(CaseText(name).size());
  for (auto _ : state) state.SetIterationTime(ChildRun(mode, side, name));
  state.SetBytesProcessed(state.iterations() * size);
}

// A first parse varies more from process to process than the steady
// state: it is repeated three times as often.
void RegisterAll(int Repetitions) {
  std::vector<std::string> names = SampleNames;
  names.push_back(LargeName);
  for (const std::string& name : names)
    for (const auto& side : Sides)
      for (const std::string mode : {"warm", "cold"})
        benchmark::RegisterBenchmark((mode + "/" + name + "/" + side.first).c_str(), Measure, mode, side.first, name)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(mode == "cold" ? 3 * Repetitions : Repetitions);
}

// Reports our throughput as a share of libxml2's for each pair: the ratio
// of the medians of the children's CPU times.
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
      Medians[pair][mode][name.substr(last + 1)] = run.GetAdjustedRealTime();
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
      std::snprintf(line, sizeof(line), "%-28s %8s %8s\n", pair.c_str(), Ratio(modes, "warm").c_str(),
                    Ratio(modes, "cold").c_str());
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
    for (const char* mode : {"cold", "warm"})
      if (std::strncmp(argv[i], "--", 2) == 0 && std::strncmp(argv[i] + 2, mode, 4) == 0 && argv[i][6] == '=')
        return RunChild(mode, argv[i] + 7);

  // Interleaved repetitions (15 warm runs of each side and case unless
  // --benchmark_repetitions says otherwise) and their medians.
  int repetitions = 15;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_repetitions=", 24) == 0) repetitions = std::max(1, std::atoi(argv[i] + 24));
  std::vector<char*> args(argv, argv + argc);
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  if (!HasFlag(argc, argv, "--benchmark_enable_random_interleaving")) args.push_back(interleaving.data());
  if (!HasFlag(argc, argv, "--benchmark_report_aggregates_only")) args.push_back(aggregates.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RegisterAll(repetitions);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
