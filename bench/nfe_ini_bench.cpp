// How INI import grows with what an INI text holds, in two shapes, each at a
// small and a large size:
// - Sections: a small invoice followed by 5,000 and 50,000 sections the
//   reader has no use for, read into a document.
// - Value: the same invoice with an issuer name of 1 MB and of 8 MB, its
//   accented letters written as the INI text's escapes (\xC7 for Ç), read
//   into a document of the component, its XML generated, the business rules
//   run and the INI text exported again.
// Both sides are ours: the larger case against the smaller one of its
// shape. Work proportional to the text makes the larger case about as many
// times slower as it is larger (a ratio of 10 and of 8). The texts are
// built before the clock runs.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench/Harness.h"
#include "nfe/component/NotaFiscal.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/component/rules/RegrasdeNegocios.h"
#include "nfe/model/NFe.h"
#include "nfe/writer/ini/ConversoresNFe.h"
#include "nfe/writer/ini/NFeIniReader.h"

namespace {

using namespace quil::bench;

// A valid small invoice: one item with its taxes, a payment.
std::string Invoice(const std::string& IssuerName) {
  return "[infNFe]\nversao=4.00\n"
         "[Identificacao]\ncNF=12345678\nnatOp=VENDA\nmod=55\nSerie=1\nnNF=1\ndhEmi=15/03/2024 10:20:30\n"
         "tpNF=1\ntpAmb=2\nidDest=1\ntpImp=1\ntpEmis=1\nfinNFe=1\nindFinal=1\nindPres=1\nprocEmi=0\n"
         "[Emitente]\nCNPJ=06157250000116\nxNome=" +
         IssuerName +
         "\nIE=111111111111\nUF=SP\ncMun=3550308\nxMun=SAO PAULO\nxLgr=RUA A\nnro=1\nxBairro=CENTRO\n"
         "CEP=1001000\nCRT=3\n"
         "[Destinatario]\nCNPJCPF=12345678909\nxNome=DESTINATARIO\nindIEDest=9\nUF=SP\ncMun=3550308\n"
         "xMun=SAO PAULO\nxLgr=RUA B\nnro=2\nxBairro=CENTRO\nCEP=1001000\n"
         "[Produto001]\ncProd=A\ncEAN=SEM GTIN\nxProd=PRODUTO\nNCM=01012100\nCFOP=5102\nuCom=UN\nqCom=1\n"
         "vUnCom=10\nvProd=10\ncEANTrib=SEM GTIN\nuTrib=UN\nqTrib=1\nvUnTrib=10\n"
         "[ICMS001]\nCST=00\nvBC=10\npICMS=18\nvICMS=1,8\n"
         "[PIS001]\nCST=07\n[COFINS001]\nCST=07\n"
         "[Total]\nvBC=10\nvICMS=1,8\nvProd=10\nvNF=10\n"
         "[Transportador]\nmodFrete=9\n"
         "[pag001]\ntPag=01\nvPag=10\n";
}

std::string WithSections(int Count) {
  std::string text = Invoice("EMITENTE");
  char line[64];
  for (int i = 1; i <= Count; ++i) {
    std::snprintf(line, sizeof line, "[Extra%06d]\nChave=Valor %d\n", i, i);
    text += line;
  }
  return text;
}

std::string WithValue(size_t Bytes) {
  std::string name;
  name.reserve(Bytes);
  static constexpr std::string_view kWord = "COMERCIO DE ALIMENTA\\xC7\\xC3O LTDA ";
  while (name.size() < Bytes) name += kWord.substr(0, std::min(kWord.size(), Bytes - name.size()));
  if (name.back() == ' ') name.back() = 'X';
  return Invoice(name);
}

// The reader alone, into a fresh document.
void Import(const std::string& Text) {
  quil::TNFe nfe;
  quil::TNFeIniReader reader(nfe);
  if (!reader.LerIni(Text) || nfe.Det.Count() != 1) throw std::runtime_error("import failed");
}

quil::TQuilNFe& Component() {
  static quil::TQuilNFe* component = [] {
    auto* c = new quil::TQuilNFe();
    quil::InstalarConversoresNFe(*c);
    quil::InstalarRegrasdeNegocios(*c);
    return c;
  }();
  return *component;
}

// What a user's import does: the component reads the text into a new
// document and generates its XML; the rules judge it; the INI is exported.
void ImportWriteAndCheck(const std::string& Text) {
  quil::TNotasFiscais& notes = Component().NotasFiscais();
  notes.Clear();
  if (!notes.LoadFromIni(Text)) throw std::runtime_error("import failed");
  quil::NotaFiscal& note = notes.Items(0);
  note.ValidarRegrasdeNegocios();
  if (notes.GerarIni().size() < note.NFe().Emit.xNome.size()) throw std::runtime_error("export lost the name");
}

// The run of a shape over the text Make builds, as a function of the
// children.
TPrepare Runs(void (*Run)(const std::string&), std::string (*Make)()) {
  return [Run, Make](const std::string&) -> TCall {
    Component();
    auto text = std::make_shared<std::string>(Make());
    return [Run, text] { Run(*text); };
  };
}

// A shape's comparison: the larger text against the smaller, Factor times
// smaller; a warm target when given.
TComparison Growth(const std::string& Shape, const std::string& Small, const std::string& Large, int Factor,
                   std::optional<double> WarmTarget = std::nullopt) {
  TComparison c;
  c.Title =
      "INI import, " + Shape + ": " + Large + " against " + Small + " (" + std::to_string(Factor) + " times the text)";
  c.Cases = {Shape};
  c.Ours = {Large, {Ours(Shape + " " + Large)}};
  c.Peers = {{{Small + " (ours too)", {Ours(Shape + " " + Small)}}, std::nullopt, WarmTarget}};
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  Register("sections 5,000", Runs(Import, [] { return WithSections(5000); }));
  Register("sections 50,000", Runs(Import, [] { return WithSections(50000); }));
  Register("value 1 MB", Runs(ImportWriteAndCheck, [] { return WithValue(1 << 20); }));
  Register("value 8 MB", Runs(ImportWriteAndCheck, [] { return WithValue(8 << 20); }));
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  // Ten times the sections: linear, with what a larger working set costs in
  // the caches.
  return Compare({Growth("sections", "5,000", "50,000", 10, 12.0), Growth("value", "1 MB", "8 MB", 8)});
}
