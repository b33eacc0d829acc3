// Reading invoices into the document model (parse, mirror and fill a TNFe)
// against libxml2's own parser on the same bytes with the same safe options.
// The target is at least 50% of libxml2's throughput.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "nfe/component/NFeXmlReader.h"

namespace {

const std::vector<std::string> SampleNames = {
    "2017nfe_antiga_v310.xml", "NFe.xml", "nfce.xml", "nfe_4.0.xml", "nfe_layout4.xml", "nfe_layout4_com_prot.xml"};

std::string ReadSample(const std::string& name) {
  std::ifstream in(std::string(QUIL_SHARED_DATA_DIR) + "/samples/nfe/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("missing sample " + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An invoice of Items items: the sample's single item repeated, numbered.
std::string LargeInvoice(int Items) {
  const std::string sample = ReadSample("nfe_4.0.xml");
  const std::string_view open = "<det nItem=\"1\">";
  const size_t start = sample.find(open);
  const size_t end = sample.find("</det>", start) + std::string_view("</det>").size();
  if (start == std::string::npos || end < start) throw std::runtime_error("no det element in the sample");
  const std::string itemTail = sample.substr(start + open.size(), end - start - open.size());
  std::string text = sample.substr(0, start);
  for (int i = 1; i <= Items; ++i) text += "<det nItem=\"" + std::to_string(i) + "\">" + itemTail + "\n";
  return text + sample.substr(end);
}

const std::vector<std::string>& Samples() {
  static const std::vector<std::string> texts = [] {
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

void ParseLibXml2(const std::string& text) {
  xmlDocPtr doc = ::xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                  quil::XmlSafeParseOptions(quil::XmlDefaultParseOptions));
  if (doc == nullptr) throw std::runtime_error("libxml2 parse failed");
  benchmark::DoNotOptimize(doc);
  ::xmlFreeDoc(doc);
}

// What a document item does with a downloaded invoice: a fresh model, its
// reader, and one reading.
void ReadModel(const std::string& text) {
  quil::TNFe nfe;
  quil::TNFeXmlReader reader(&nfe);
  reader.SetArquivo(text);
  if (!reader.LerXml()) throw std::runtime_error("reader failed");
  benchmark::DoNotOptimize(nfe.Det.Count());
}

template <void (*Parse)(const std::string&)>
void SamplesBench(benchmark::State& state) {
  const std::vector<std::string>& texts = Samples();
  int64_t bytes = 0;
  for (const std::string& t : texts) bytes += static_cast<int64_t>(t.size());
  for (auto _ : state)
    for (const std::string& text : texts) Parse(text);
  state.SetBytesProcessed(state.iterations() * bytes);
}

template <void (*Parse)(const std::string&)>
void LargeBench(benchmark::State& state) {
  const std::string& text = Large();
  for (auto _ : state) Parse(text);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(SamplesBench<ParseLibXml2>)->Name("Samples/libxml2");
BENCHMARK(SamplesBench<ReadModel>)->Name("Samples/TNFeXmlReader");
BENCHMARK(LargeBench<ParseLibXml2>)->Name("LargeInvoice990/libxml2");
BENCHMARK(LargeBench<ReadModel>)->Name("LargeInvoice990/TNFeXmlReader");

// Reports the reader's throughput as a share of libxml2's for each pair.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const std::string group = name.substr(0, name.find('/'));
      const double perSecond = run.counters.count("bytes_per_second") ? double(run.counters.at("bytes_per_second")) : 0;
      if (name.find("libxml2") != std::string::npos)
        Reference[group] = perSecond;
      else if (Reference.count(group) && Reference[group] > 0)
        Ratios.push_back(group + ": TNFeXmlReader at " + std::to_string(100.0 * perSecond / Reference[group]) +
                         "% of libxml2's throughput (target >= 50%)");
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
  // Fixed heap thresholds, as a long-running process ends up with, so that
  // every run of either side sees the same heap (see xml_parse_bench.cpp).
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
  quil::InitLibXml2Interface();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
