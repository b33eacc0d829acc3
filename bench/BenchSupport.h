#pragma once
// What the benchmarks against libxml2 share: the NF-e samples of the shared
// data and a large invoice made from one of them, libxml2's own parse of a
// text, the heap settings every run starts from, and a reporter that gives
// each measured subject's throughput as a share of libxml2's.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/QuilLibXml2.h"

namespace quil::bench {

inline std::string ReadSample(const std::string& name) {
  std::ifstream in(std::string(QUIL_SHARED_DATA_DIR) + "/samples/nfe/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("missing sample " + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The six NF-e samples of the shared data.
inline const std::vector<std::string>& Samples() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> all;
    for (const char* name : {"2017nfe_antiga_v310.xml", "NFe.xml", "nfce.xml", "nfe_4.0.xml", "nfe_layout4.xml",
                             "nfe_layout4_com_prot.xml"})
      all.push_back(ReadSample(name));
    return all;
  }();
  return texts;
}

inline int64_t TotalBytes(const std::vector<std::string>& texts) {
  int64_t total = 0;
  for (const std::string& t : texts) total += static_cast<int64_t>(t.size());
  return total;
}

// A large invoice: the sample's single item repeated 990 times with
// distinct nItem.
inline const std::string& LargeInvoice() {
  static const std::string text = [] {
    const std::string sample = ReadSample("nfe_4.0.xml");
    const std::string_view open = "<det nItem=\"1\">";
    const size_t start = sample.find(open);
    const size_t end = sample.find("</det>", start) + std::string_view("</det>").size();
    if (start == std::string::npos || end < start) throw std::runtime_error("no det element in the sample");
    const std::string itemTail = sample.substr(start + open.size(), end - start - open.size());
    std::string all = sample.substr(0, start);
    for (int i = 1; i <= 990; ++i) all += "<det nItem=\"" + std::to_string(i) + "\">" + itemTail + "\n";
    return all + sample.substr(end);
  }();
  return text;
}

// libxml2 alone: parse with the same options the model uses, then free.
inline void ParseLibXml2(const std::string& text) {
  xmlDocPtr doc = ::xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                  XmlSafeParseOptions(XmlDefaultParseOptions));
  if (doc == nullptr) throw std::runtime_error("libxml2 parse failed");
  benchmark::DoNotOptimize(doc);
  ::xmlFreeDoc(doc);
}

template <void (*Parse)(const std::string&)>
void SamplesBench(benchmark::State& state) {
  const std::vector<std::string>& texts = Samples();
  for (auto _ : state)
    for (const std::string& text : texts) Parse(text);
  state.SetBytesProcessed(state.iterations() * TotalBytes(texts));
}

template <void (*Parse)(const std::string&)>
void LargeInvoiceBench(benchmark::State& state) {
  const std::string& text = LargeInvoice();
  for (auto _ : state) Parse(text);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// Reports the subject's throughput as a share of the reference's (libxml2
// unless told otherwise) for each pair of runs named "<group>/<reference>"
// and "<group>/<subject>".
class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter(std::string Subject, int TargetPercent, std::string Reference = "libxml2")
      : FSubject(std::move(Subject)), FTarget(TargetPercent), FReferenceName(std::move(Reference)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const std::string group = name.substr(0, name.find('/'));
      const double perSecond = run.counters.count("bytes_per_second") ? double(run.counters.at("bytes_per_second")) : 0;
      if (name.substr(name.find('/') + 1) == FReferenceName)
        FReference[group] = perSecond;
      else if (FReference.count(group) && FReference[group] > 0)
        FRatios.push_back(group + ": " + FSubject + " at " + std::to_string(100.0 * perSecond / FReference[group]) +
                          "% of " + FReferenceName + "'s throughput (target >= " + std::to_string(FTarget) + "%)");
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const std::string& line : FRatios) GetOutputStream() << line << "\n";
  }

private:
  std::string FSubject;
  int FTarget;
  std::string FReferenceName;
  std::map<std::string, double> FReference;
  std::vector<std::string> FRatios;
};

// Runs the registered benchmarks. malloc raises its thresholds for mapping
// and for giving memory back to the system as the process frees large
// blocks, so each benchmark would run under a policy left by the ones before
// it (libxml2's large invoice ran twice as fast alone as after the samples).
// Fixed thresholds, at the values a long-running process ends up with, give
// every run of either side the same heap.
inline int RunAgainst(int argc, char** argv, const std::string& Subject, const std::string& Reference,
                      int TargetPercent) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
  InitLibXml2Interface();
  RatioReporter reporter(Subject, TargetPercent, Reference);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

inline int RunAgainstLibXml2(int argc, char** argv, const std::string& Subject, int TargetPercent) {
  return RunAgainst(argc, argv, Subject, "libxml2", TargetPercent);
}

}  // namespace quil::bench
