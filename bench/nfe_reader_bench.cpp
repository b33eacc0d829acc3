// Reading invoices into the document model (parse, mirror and fill a TNFe)
// against libxml2's own parser on the same bytes with the same safe options.
// The target is at least 50% of libxml2's throughput.
#include "bench/BenchSupport.h"
#include "nfe/component/NFeXmlReader.h"

namespace {

using namespace quil::bench;

// What a document item does with a downloaded invoice: a fresh model, its
// reader, and one reading.
void ReadModel(const std::string& text) {
  quil::TNFe nfe;
  quil::TNFeXmlReader reader(&nfe);
  reader.SetArquivo(text);
  if (!reader.LerXml()) throw std::runtime_error("reader failed");
  benchmark::DoNotOptimize(nfe.Det.Count());
}

BENCHMARK(SamplesBench<ParseLibXml2>)->Name("Samples/libxml2");
BENCHMARK(SamplesBench<ReadModel>)->Name("Samples/TNFeXmlReader");
BENCHMARK(LargeInvoiceBench<ParseLibXml2>)->Name("LargeInvoice990/libxml2");
BENCHMARK(LargeInvoiceBench<ReadModel>)->Name("LargeInvoice990/TNFeXmlReader");

}  // namespace

int main(int argc, char** argv) { return RunAgainstLibXml2(argc, argv, "TNFeXmlReader", 50); }
