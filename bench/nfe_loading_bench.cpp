// Loading a month of downloaded invoice files into the document collection
// (read the file, decode it, cut it into documents, read each into a new
// item) against the NF-e reader alone on the same texts. The files are the
// stand-in server's demo invoices of March 2021, written as the download
// writes them. The target: decoding and cutting keep at least 80% of the
// reader's throughput.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "bench/BenchSupport.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/StringList.h"
#include "nfe/component/NFeXmlReader.h"
#include "nfe/component/QuilNFe.h"
#include "server/CloudDatabase.h"
#include "server/DemoDatabase.h"

namespace {

namespace fs = std::filesystem;
using namespace quil::bench;

// The month's invoice files in a scratch folder, removed at exit, and their
// bytes.
struct Mes {
  fs::path Pasta;
  std::vector<std::string> Arquivos;
  std::vector<std::string> Textos;
  int64_t Bytes = 0;

  Mes() {
    std::string modelo = (fs::temp_directory_path() / "quil-bench-XXXXXX").string();
    if (!::mkdtemp(modelo.data())) throw std::runtime_error("no scratch folder");
    Pasta = modelo;
    const std::string banco = (Pasta / "cloud.db").string();
    quil::CreateDemoDatabase(banco, quil::EncodeDate(2024, 3, 31));
    quil::TCloudDatabase db(banco);
    const quil::TCloudDataSet notas =
        db.Select("SELECT AD_NUMERO, AD_XML FROM VOQ_SAD WHERE AD_TIPO='1' AND AD_DATA='2103' ORDER BY LANC");
    for (const quil::TCloudRow& linha : notas.Rows) {
      // As the download writes them: the stored text, every line ended by CR LF.
      quil::TStringList texto;
      texto.SetText(std::get<std::string>(linha[1]));
      const std::string arquivo = (Pasta / (std::get<std::string>(linha[0]) + ".XML")).string();
      std::ofstream(arquivo, std::ios::binary) << texto.Text();
      Arquivos.push_back(arquivo);
      Textos.push_back(texto.Text());
      Bytes += static_cast<int64_t>(texto.Text().size());
    }
    if (Arquivos.empty()) throw std::runtime_error("no demo invoices");
  }
  ~Mes() {
    std::error_code erro;
    fs::remove_all(Pasta, erro);
  }
};

const Mes& MesDeNotas() {
  static const Mes mes;
  return mes;
}

void ReaderAlone(benchmark::State& state) {
  const Mes& mes = MesDeNotas();
  for (auto _ : state)
    for (const std::string& texto : mes.Textos) {
      quil::TNFe nfe;
      quil::TNFeXmlReader reader(&nfe);
      reader.SetArquivo(texto);
      reader.LerXml();
      benchmark::DoNotOptimize(nfe.Det.Count());
    }
  state.SetBytesProcessed(state.iterations() * mes.Bytes);
}

void LoadFromFile(benchmark::State& state) {
  const Mes& mes = MesDeNotas();
  quil::TQuilNFe componente;
  for (auto _ : state) {
    // What the application does at each download: empty, then every file.
    componente.NotasFiscais().Clear();
    for (const std::string& arquivo : mes.Arquivos) componente.NotasFiscais().LoadFromFile(arquivo, false);
    benchmark::DoNotOptimize(componente.NotasFiscais().Count());
  }
  state.SetBytesProcessed(state.iterations() * mes.Bytes);
}

BENCHMARK(ReaderAlone)->Name("MonthOfInvoices/TNFeXmlReader");
BENCHMARK(LoadFromFile)->Name("MonthOfInvoices/LoadFromFile");

}  // namespace

int main(int argc, char** argv) { return RunAgainst(argc, argv, "LoadFromFile", "TNFeXmlReader", 80); }
