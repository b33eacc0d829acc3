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
#include "bench/ChildRuns.h"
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

// A child run: the CPU seconds of one parse on standard output, the
// first of the process's or the median of the steady state's.
int RunChild(const std::string& mode, const std::string& request) {
  const size_t colon = request.find(':');
  const auto side = Sides.find(request.substr(0, colon));
  if (colon == std::string::npos || side == Sides.end()) return 2;
  const std::string text = CaseText(request.substr(colon + 1));
  std::printf("%.9f\n", quil::bench::TimeChildRuns(mode, [&] { side->second(text); }));
  return 0;
}

double ChildRun(const std::string& mode, const std::string& side, const std::string& name) {
  return quil::bench::ChildRun("--" + mode + "=" + side + ":" + name);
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
class RatioReporter : public quil::bench::MedianReporter {
public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << "\nTQuilXmlDocument's throughput as a share of libxml2's, medians (target >= 85%):\n";
    char line[160];
    std::snprintf(line, sizeof(line), "%-28s %8s %8s\n", "", "warm", "cold");
    out << line;
    // Measures are named CASE/SIDE under their mode.
    std::map<std::string, bool> pairs;
    for (const auto& [measure, modes] : Medians()) pairs[measure.substr(0, measure.rfind('/'))] = true;
    for (const auto& [pair, unused] : pairs) {
      std::snprintf(line, sizeof(line), "%-28s %8s %8s\n", pair.c_str(), Ratio(pair, "warm").c_str(),
                    Ratio(pair, "cold").c_str());
      out << line;
    }
  }

private:
  std::string Ratio(const std::string& pair, const std::string& mode) const {
    const double ours = Median(pair + "/TQuilXmlDocument", mode);
    const double theirs = Median(pair + "/libxml2", mode);
    if (ours <= 0 || theirs <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f%%", 100.0 * theirs / ours);
    return text;
  }
};

}  // namespace

int main(int argc, char** argv) {
  quil::bench::FixMallocPolicy();
  quil::InitLibXml2Interface();
  std::string mode, request;
  if (quil::bench::ChildArgument(argc, argv, mode, request)) return RunChild(mode, request);

  // Interleaved repetitions (15 warm runs of each side and case unless
  // --benchmark_repetitions says otherwise) and their medians.
  return quil::bench::RunInterleaved(argc, argv, 15, RegisterAll, [] { return std::make_unique<RatioReporter>(); });
}
