// Parsing invoices into the document model against libxml2's own parser on
// the same bytes. The model parses through libxml2 and then mirrors the tree
// in objects, so the ratio of the two throughputs is the cost of the model;
// the target is at least 80% of libxml2's throughput.
#include <benchmark/benchmark.h>
#include <malloc.h>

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

std::vector<std::string>& Samples() {
  static std::vector<std::string> texts = [] {
    std::vector<std::string> all;
    for (const std::string& name : SampleNames) all.push_back(ReadSample(name));
    return all;
  }();
  return texts;
}

const std::string& Large() {
  static const std::string text = LargeInvoice(990);
  return text;
}

int64_t TotalBytes(const std::vector<std::string>& texts) {
  int64_t total = 0;
  for (const std::string& t : texts) total += static_cast<int64_t>(t.size());
  return total;
}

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

template <void (*Parse)(const std::string&)>
void Samples(benchmark::State& state) {
  const std::vector<std::string>& texts = Samples();
  for (auto _ : state)
    for (const std::string& text : texts) Parse(text);
  state.SetBytesProcessed(state.iterations() * TotalBytes(texts));
}

template <void (*Parse)(const std::string&)>
void LargeInvoice(benchmark::State& state) {
  const std::string& text = Large();
  for (auto _ : state) Parse(text);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(Samples<ParseLibXml2>)->Name("Samples/libxml2");
BENCHMARK(Samples<ParseModel>)->Name("Samples/TQuilXmlDocument");
BENCHMARK(LargeInvoice<ParseLibXml2>)->Name("LargeInvoice990/libxml2");
BENCHMARK(LargeInvoice<ParseModel>)->Name("LargeInvoice990/TQuilXmlDocument");

// Reports our throughput as a share of libxml2's for each pair.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const size_t slash = name.find('/');
      const std::string group = name.substr(0, slash);
      const double perSecond = run.counters.count("bytes_per_second") ? double(run.counters.at("bytes_per_second")) : 0;
      if (name.find("libxml2") != std::string::npos)
        Reference[group] = perSecond;
      else if (Reference.count(group) && Reference[group] > 0)
        Ratios.push_back(group + ": TQuilXmlDocument at " + std::to_string(100.0 * perSecond / Reference[group]) +
                         "% of libxml2's throughput (target >= 80%)");
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const std::string& line : Ratios) GetOutputStream() << line << "\n";
  }

private:
  std::map<std::string, double> Reference;
  std::vector<std::string> Ratios;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // malloc raises its thresholds for mapping and for giving memory back to
  // the system as the process frees large blocks, so each benchmark would run
  // under a policy left by the ones before it (libxml2's large invoice ran
  // twice as fast alone as after the samples). Fixed thresholds, at the
  // values a long-running process ends up with, give every run of either
  // side the same heap.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
  quil::InitLibXml2Interface();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
