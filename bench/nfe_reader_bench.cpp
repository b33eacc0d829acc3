// Reading invoices into the document model (a fresh TNFe and its reader,
// one reading, as a document item does with a downloaded invoice) against
// peers reading the same bytes with the same safe options: libxml2's
// xmlTextReader reading every text and attribute value (the target: at most
// 1.3 times its time, 1.5 for a first reading in a process), python3-lxml parsing and walking every element's
// text and attributes (the target: faster), and libxml2 building its tree
// (the target: at least half its throughput). The cases: the six samples
// one after the other, and an invoice of 990 items.
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "bench/NFeSamples.h"
#include "bench/ReadInvoices.h"

namespace {

using namespace quil::bench;

// lxml's parse and walk, timed by python itself as the run asks
// (peer_timing.py).
const char* const LxmlWalk = R"(
import os, sys
sys.path.insert(0, sys.argv[1])
import peer_timing
from lxml import etree
folder = sys.argv[2]
texts = [open(os.path.join(folder, n), 'rb').read() for n in sorted(os.listdir(folder))]
parser = etree.XMLParser(resolve_entities=False, no_network=True)
def call():
    read = 0
    for text in texts:
        root = etree.fromstring(text, parser)
        for element in root.iter(etree.Element):
            if element.text:
                read += len(element.text)
            for value in element.attrib.values():
                read += len(value)
    return read
peer_timing.run(call, sys.argv[3:8])
)";

std::vector<std::string> LxmlCommand(const TRun& Run) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", LxmlWalk, QUIL_BENCH_DIR, CaseFolder(Run.Case)};
  for (const std::string& a : TimingArguments(Run)) argv.push_back(a);
  return argv;
}

}  // namespace

int main(int argc, char** argv) {
  Register("nfe_reader", ReadInvoices);
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  WriteSamplesCase();
  WriteLargeInvoiceCase();
  TComparison read;
  read.Title = "NF-e reader: TNFeXmlReader into a TNFe";
  read.Cases = {"samples", LargeInvoiceCase};
  read.Ours = {"TNFeXmlReader", {Ours("nfe_reader")}};
  read.Peers = {{{"libxml2 xmlTextReader, every text", {Peer("libxml2_text_reader")}}, 1.5, 1.3},
                {{"python3-lxml parse and walk", {Program("python3-lxml", LxmlCommand, true)}}, 1.0, 1.0},
                {{"libxml2 xmlReadMemory", {Peer("libxml2_parse")}}, 2.0, 2.0}};
  return Compare({read});
}
