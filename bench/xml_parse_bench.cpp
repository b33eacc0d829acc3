// Parsing invoices into the document model against libxml2's own parser on
// the same bytes, for each sample and for a large invoice. The model parses
// through libxml2 and mirrors the tree in objects as a reading reaches its
// nodes (here the root), so the ratio of the two times is the cost of the
// model; the target is at least 90% of libxml2's throughput (a time ratio
// of at most 1.11) for each case.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "bench/NFeSamples.h"
#include "xml/QuilLibXml2.h"
#include "xml/QuilXmlDocument.h"

namespace {

using namespace quil::bench;

// The document model: load (parse and mirror), then free.
TCall ModelParse(const std::string& Case) {
  quil::InitLibXml2Interface();
  auto texts = std::make_shared<std::vector<std::string>>(CaseTexts(Case));
  return [texts] {
    for (const std::string& text : *texts) {
      quil::TQuilXmlDocument document;
      document.LoadFromXml(text);
      Keep(document.Root());
    }
  };
}

}  // namespace

int main(int argc, char** argv) {
  Register("model_parse", ModelParse);
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  TComparison parse;
  parse.Title = "XML parse: TQuilXmlDocument against libxml2's tree";
  parse.Cases = WriteSampleCases();
  WriteLargeInvoiceCase();
  parse.Cases.push_back(LargeInvoiceCase);
  parse.Ours = {"TQuilXmlDocument", {Ours("model_parse")}};
  parse.Peers = {{{"libxml2 xmlReadMemory", {Peer("libxml2_parse")}}, 1.11, 1.11}};
  return Compare({parse});
}
