// Writing an invoice of 990 items, each with its tax groups (GerarXml, then
// the text of Document) against libxml2 building the same tree from the
// same texts, computed beforehand, with xmlNewChild and saving it to a
// buffer without declaration; the peer checks that its text is the
// writer's. The writer formats, checks and filters every field besides; the
// target is at least 50% of libxml2's throughput (a time ratio of at most 2).
// Both sides read the invoice before their first call (the peer parses it
// and builds it once to check): what they freed goes back to the system
// first, so the cold call builds its tree on fresh pages on either side.
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/Harness.h"
#include "bench/NFeSamples.h"
#include "nfe/component/NFeXmlReader.h"
#include "nfe/writer/NFeXmlWriter.h"
#include "xml/QuilLibXml2.h"

namespace {

using namespace quil::bench;

// The model of the large invoice.
std::shared_ptr<quil::TNFe> Model() {
  quil::InitLibXml2Interface();
  auto nfe = std::make_shared<quil::TNFe>();
  quil::TNFeXmlReader reader(nfe.get());
  reader.SetArquivo(LargeInvoice());
  if (!reader.LerXml()) throw std::runtime_error("the reader failed");
  return nfe;
}

std::string Write(quil::TNFe& Nfe) {
  quil::TNFeXmlWriter writer(&Nfe);
  writer.GerarXml();
  return writer.Document().Xml();
}

TCall WriteModel(const std::string&) {
  auto nfe = Model();
  GiveBackFreedMemory();
  return [nfe] { Keep(Write(*nfe)); };
}

}  // namespace

int main(int argc, char** argv) {
  Register("nfe_writer", WriteModel);
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  // What the peer builds: the writer's text.
  WriteCaseFile(LargeInvoiceCase, "0.xml", Write(*Model()));
  TComparison write;
  write.Title = "NF-e writer: TNFeXmlWriter of a 990-item invoice";
  write.Cases = {LargeInvoiceCase};
  write.Ours = {"TNFeXmlWriter", {Ours("nfe_writer")}};
  write.Peers = {{{"libxml2 xmlNewChild and xmlSaveDoc", {Peer("libxml2_build_invoice")}}, 2.0, 1.7}};
  return Compare({write});
}
