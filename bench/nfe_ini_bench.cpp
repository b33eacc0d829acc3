// How INI import grows with what an INI text holds, in two shapes:
// - Sections: a small invoice followed by many sections the reader has no
//   use for, 5,000 and 50,000, read into a document (the reader's store
//   indexes every section of the text).
// - Value: the same invoice with an issuer name of 1 MB and of 8 MB, its
//   accented letters written as the INI text's escapes (\xC7 for Ç), read
//   into a document of the component, its XML generated, the business rules
//   run and the INI text exported again.
// Work proportional to the text makes the larger case of each shape about
// as many times slower as it is larger (10 and 8); the report gives the
// ratio of the medians next to that size ratio.
//
// Every measure runs in a process of its own, which runs one case only
// (see xml_parse_bench.cpp): cold (--cold=CASE) is the first run of a fresh
// process, warm (--warm=CASE) the median of the steady state after one run
// to warm up. Each child builds its text first and prints the CPU seconds of
// a run. Runs of all cases are interleaved in random order and repeated.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ChildRuns.h"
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
void Import(const std::string& text) {
  quil::TNFe nfe;
  quil::TNFeIniReader reader(nfe);
  if (!reader.LerIni(text)) throw std::runtime_error("import failed");
  benchmark::DoNotOptimize(nfe.Det.Count());
}

// What a user's import does: the component reads the text into a new
// document and generates its XML; the rules judge it; the INI is exported.
void ImportWriteAndCheck(const std::string& text) {
  static quil::TQuilNFe* component = [] {
    auto* c = new quil::TQuilNFe();
    quil::InstalarConversoresNFe(*c);
    quil::InstalarRegrasdeNegocios(*c);
    return c;
  }();
  quil::TNotasFiscais& notes = component->NotasFiscais();
  notes.Clear();
  if (!notes.LoadFromIni(text)) throw std::runtime_error("import failed");
  quil::NotaFiscal& note = notes.Items(0);
  benchmark::DoNotOptimize(note.ValidarRegrasdeNegocios());
  const std::string ini = notes.GerarIni();
  if (ini.size() < note.NFe().Emit.xNome.size()) throw std::runtime_error("export lost the name");
}

struct TCase {
  std::string (*Text)();
  void (*Run)(const std::string&);
};

const std::map<std::string, TCase> Cases = {
    {"Sections5000", {[] { return WithSections(5000); }, Import}},
    {"Sections50000", {[] { return WithSections(50000); }, Import}},
    {"Value1MB", {[] { return WithValue(1 << 20); }, ImportWriteAndCheck}},
    {"Value8MB", {[] { return WithValue(8 << 20); }, ImportWriteAndCheck}},
};

// The pairs reported: the larger case against the smaller, and their sizes' ratio.
struct TGrowth {
  std::string Small, Large;
  double SizeRatio;
};
const std::vector<TGrowth> Growths = {{"Sections5000", "Sections50000", 10}, {"Value1MB", "Value8MB", 8}};

int RunChild(const std::string& mode, const std::string& name) {
  const auto found = Cases.find(name);
  if (found == Cases.end()) return 2;
  const std::string text = found->second.Text();
  std::printf("%.9f\n", TimeChildRuns(
                            mode, [&] { found->second.Run(text); }, 1, 3));
  return 0;
}

void Measure(benchmark::State& state, const std::string& mode, const std::string& name) {
  for (auto _ : state) state.SetIterationTime(ChildRun("--" + mode + "=" + name));
}

void RegisterAll(int Repetitions) {
  for (const auto& [name, unused] : Cases)
    for (const std::string mode : {"warm", "cold"})
      benchmark::RegisterBenchmark((mode + "/" + name).c_str(), Measure, mode, name)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->Repetitions(Repetitions);
}

// The medians of every case, then each larger case's time as a multiple of
// the smaller one's.
class GrowthReporter : public MedianReporter {
public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    char line[160];
    out << "\nCPU seconds of one run, medians:\n";
    std::snprintf(line, sizeof line, "%-16s %12s %12s\n", "", "warm", "cold");
    out << line;
    for (const auto& [name, modes] : Medians()) {
      std::snprintf(line, sizeof line, "%-16s %12.4f %12.4f\n", name.c_str(), Median(name, "warm"),
                    Median(name, "cold"));
      out << line;
    }
    out << "\nGrowth (time of the larger case over the smaller; linear work gives about the size ratio):\n";
    for (const TGrowth& g : Growths) {
      std::snprintf(line, sizeof line, "%-30s size x%-4.0f warm x%-8.1f cold x%-8.1f\n",
                    (g.Large + "/" + g.Small).c_str(), g.SizeRatio, Ratio(g, "warm"), Ratio(g, "cold"));
      out << line;
    }
  }

private:
  double Ratio(const TGrowth& g, const std::string& mode) const {
    const double small = Median(g.Small, mode);
    return small > 0 ? Median(g.Large, mode) / small : 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  FixMallocPolicy();
  std::string mode, request;
  if (quil::bench::ChildArgument(argc, argv, mode, request)) return RunChild(mode, request);
  return RunInterleaved(argc, argv, 5, RegisterAll, [] { return std::make_unique<GrowthReporter>(); });
}
