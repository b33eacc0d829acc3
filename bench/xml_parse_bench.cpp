// Parsing invoices into the document model against libxml2's own parser on
// the same bytes. The model parses through libxml2 and then mirrors the tree
// in objects, so the ratio of the two throughputs is the cost of the model;
// the target is at least 80% of libxml2's throughput.
#include "bench/BenchSupport.h"
#include "xml/QuilXmlDocument.h"

namespace {

using namespace quil::bench;

// The document model: load (parse and mirror), then free.
void ParseModel(const std::string& text) {
  quil::TQuilXmlDocument document;
  document.LoadFromXml(text);
  benchmark::DoNotOptimize(document.Root());
}

BENCHMARK(SamplesBench<ParseLibXml2>)->Name("Samples/libxml2");
BENCHMARK(SamplesBench<ParseModel>)->Name("Samples/TQuilXmlDocument");
BENCHMARK(LargeInvoiceBench<ParseLibXml2>)->Name("LargeInvoice990/libxml2");
BENCHMARK(LargeInvoiceBench<ParseModel>)->Name("LargeInvoice990/TQuilXmlDocument");

}  // namespace

int main(int argc, char** argv) { return RunAgainstLibXml2(argc, argv, "TQuilXmlDocument", 80); }
