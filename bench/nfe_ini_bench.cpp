// How INI import grows with what an INI text holds, in two shapes, each at a
// small and a large size:
// - Sections: a small invoice followed by 5,000 and 50,000 sections the
//   reader has no use for, read into a document.
// - Value: the same invoice with an issuer name of 1 MB and of 8 MB, its
//   accented letters written as the INI text's escapes (\xC7 for Ç), read
//   into a document of the component, its XML generated, the business rules
//   run and the INI text exported again.
// Work proportional to the text makes the larger case of each shape about
// as many times slower as it is larger (10 and 8).
//
// Times are CPU seconds of the process. Cold is the first run in a process:
// each sample runs in a child forked once the text is built. Warm is a run
// after one to warm up, in this process. Each figure is the median of the
// samples, with the fastest and the slowest beside it.
//
//   nfe_ini_bench [samples]      (5 by default)
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/component/NotaFiscal.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/component/rules/RegrasdeNegocios.h"
#include "nfe/model/NFe.h"
#include "nfe/writer/ini/ConversoresNFe.h"
#include "nfe/writer/ini/NFeIniReader.h"

namespace {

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

double CpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Timed(void (*Run)(const std::string&), const std::string& Text) {
  const double start = CpuSeconds();
  Run(Text);
  return CpuSeconds() - start;
}

// One run in a child of this process, which has never run it.
double ColdRun(void (*Run)(const std::string&), const std::string& Text) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(fds[0]);
    double seconds = -1;
    try {
      seconds = Timed(Run, Text);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
    const bool written = ::write(fds[1], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
    ::_exit(written && seconds >= 0 ? 0 : 1);
  }
  ::close(fds[1]);
  double seconds = -1;
  const bool read = ::read(fds[0], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("a cold run failed");
  return seconds;
}

struct TFigure {
  double Min = 0, Median = 0, Max = 0;
};

TFigure Summary(std::vector<double> Samples) {
  std::sort(Samples.begin(), Samples.end());
  return {Samples.front(), Samples[Samples.size() / 2], Samples.back()};
}

struct TSize {
  const char* Name;
  double Size;
  std::string (*Text)();
};

struct TShape {
  const char* Name;
  void (*Run)(const std::string&);
  TSize Small, Large;
};

const TShape kShapes[] = {
    {"sections",
     Import,
     {"5,000", 5000, [] { return WithSections(5000); }},
     {"50,000", 50000, [] { return WithSections(50000); }}},
    {"value",
     ImportWriteAndCheck,
     {"1 MB", 1, [] { return WithValue(1 << 20); }},
     {"8 MB", 8, [] { return WithValue(8 << 20); }}},
};

struct TMeasure {
  TFigure Cold, Warm;
};

TMeasure Measure(void (*Run)(const std::string&), const std::string& Text, int Samples) {
  std::vector<double> cold, warm;
  for (int i = 0; i < Samples; ++i) cold.push_back(ColdRun(Run, Text));
  Timed(Run, Text);
  for (int i = 0; i < Samples; ++i) warm.push_back(Timed(Run, Text));
  return {Summary(cold), Summary(warm)};
}

void Print(const char* Shape, const char* Size, const char* Mode, const TFigure& f) {
  std::printf("%-9s %-7s %-5s %10.4f %10.4f %10.4f\n", Shape, Size, Mode, f.Median, f.Min, f.Max);
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  Component();
  std::printf("CPU seconds of one run, %d samples each: median, fastest, slowest\n", samples);
  std::printf("%-9s %-7s %-5s %10s %10s %10s\n", "shape", "size", "mode", "median", "min", "max");
  std::vector<std::string> growth;
  for (const TShape& shape : kShapes) {
    const TMeasure small = Measure(shape.Run, shape.Small.Text(), samples);
    Print(shape.Name, shape.Small.Name, "cold", small.Cold);
    Print(shape.Name, shape.Small.Name, "warm", small.Warm);
    const TMeasure large = Measure(shape.Run, shape.Large.Text(), samples);
    Print(shape.Name, shape.Large.Name, "cold", large.Cold);
    Print(shape.Name, shape.Large.Name, "warm", large.Warm);
    char line[160];
    std::snprintf(line, sizeof line, "%-9s %s against %s: size x%.0f, cold x%.1f, warm x%.1f", shape.Name,
                  shape.Large.Name, shape.Small.Name, shape.Large.Size / shape.Small.Size,
                  large.Cold.Median / small.Cold.Median, large.Warm.Median / small.Warm.Median);
    growth.push_back(line);
  }
  std::printf("\nGrowth of the medians (linear work grows as the size does):\n");
  for (const std::string& line : growth) std::printf("%s\n", line.c_str());
  return 0;
}
