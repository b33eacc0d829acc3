// A 500 KB envelope posted to the stand-in tax authority (in-process, its
// checks off, closing every connection) by the OpenSSL HTTPS transport of
// the security facade, presenting the test certificate; against python's
// http.client over ssl posting the same envelope the same way, with the
// certificate loaded once. Each post is a new TLS connection on both sides
// and comes back whole from the echo. After the runs the ratio of the two
// times is printed (below 1: we are faster).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/PeerTiming.h"
#include "nfe/component/DFeSSL.h"
#include "security/InstalarDFeSSL.h"
#include "server/sefaz/SefazServer.h"

namespace {

constexpr size_t EnvelopeSize = 500 * 1024;
constexpr int PythonPosts = 20;
const std::string Action = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote";
const std::string Pfx = std::string(QUIL_SHARED_DATA_DIR) + "/certs/cert_cnpj_06157250000116_senha_minhasenha.pfx";
const std::string PfxPassword = "minhasenha";

std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A batch of the sample invoice, repeated until the envelope passes 500 KB.
std::string Envelope() {
  std::string nfe = ReadFile(std::string(QUIL_SHARED_DATA_DIR) + "/samples/nfe/nfe_4.0.xml");
  if (nfe.starts_with("<?xml")) nfe.erase(0, nfe.find("?>") + 2);
  std::string envelope =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope "
      "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
      "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4\"><enviNFe versao=\"4.00\" "
      "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><idLote>1</idLote><indSinc>0</indSinc>";
  while (envelope.size() < EnvelopeSize) envelope += nfe;
  return envelope + "</enviNFe></nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

// The stand-in, the envelope and the certificate's pieces for python.
struct Fixture {
  std::filesystem::path Folder = std::filesystem::temp_directory_path() / "quil-sefaz-post-bench";
  quil::TSefazServer Server;
  std::string Body = Envelope();
  std::string Url;

  Fixture() {
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder);
    std::ofstream(Folder / "envelope.xml", std::ios::binary) << Body;
    const std::string in = " -in '" + Pfx + "' -passin pass:" + PfxPassword + " -legacy";
    const std::string dir = Folder.string();
    if (std::system(("openssl pkcs12" + in + " -clcerts -nokeys -out '" + dir +
                     "/cert.pem' 2>/dev/null && openssl pkcs12" + in + " -nocerts -nodes -out '" + dir +
                     "/key.pem' 2>/dev/null")
                        .c_str()) != 0)
      std::fprintf(stderr, "openssl pkcs12 failed\n");
    quil::TSefazControles controles = Server.Controles();
    controles.Verificacoes = false;
    controles.Fechar = true;
    Server.SetControles(controles);
    Server.Start();
    Url = "https://127.0.0.1:" + std::to_string(Server.Port()) + "/eco";
  }
  ~Fixture() {
    Server.Stop();
    std::filesystem::remove_all(Folder);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_DFeHttpOpenSSL(benchmark::State& State) {
  Fixture& f = Shared();
  quil::TDFeSSL ssl;
  quil::InstalarDFeSSL(ssl);
  ssl.SetSSLCryptLib(quil::TSSLCryptLib::cryOpenSSL);
  ssl.SetSSLHttpLib(quil::TSSLHttpLib::httpOpenSSL);
  ssl.SetArquivoPFX(Pfx);
  ssl.SetSenha(PfxPassword);
  ssl.SetTimeOut(60000);
  ssl.CarregarCertificado();
  size_t bytes = 0;
  quil::bench::Timed(State, "ours", [&] {
    try {
      bytes = ssl.Enviar(f.Body, f.Url, Action).size();
    } catch (const std::exception& e) {
      State.SkipWithError(e.what());
    }
  });
  f.Server.LimparRequisicoes();
  State.counters["answer_bytes"] = static_cast<double>(bytes);
}

// Python posts PythonPosts times in one run of its own and says its mean,
// so that its start-up is not counted.
void BM_Python(benchmark::State& State) {
  Fixture& f = Shared();
  const std::string dir = f.Folder.string();
  const std::string command = "/usr/bin/python3 '" + std::string(QUIL_SOURCE_DIR) + "/bench/sefaz_post_peer.py' " +
                              std::to_string(f.Server.Port()) + " /eco '" + dir + "/envelope.xml' '" + dir +
                              "/cert.pem' '" + dir + "/key.pem' " + std::to_string(PythonPosts) + " 2>&1";
  std::string answer;
  for (auto _ : State) answer = quil::bench::CommandOutput(command);
  f.Server.LimparRequisicoes();
  char* end = nullptr;
  const double seconds = std::strtod(answer.c_str(), &end);
  if (end == answer.c_str() || seconds <= 0) {
    State.SkipWithError(("python: " + answer).c_str());
    return;
  }
  quil::bench::SecondsPerRun()["python http.client"] = seconds;
  State.counters["post_ms"] = seconds * 1000;
}

BENCHMARK(BM_DFeHttpOpenSSL)->Unit(benchmark::kMillisecond)->Iterations(PythonPosts);
BENCHMARK(BM_Python)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return quil::bench::RunAndCompare(argc, argv, "TDFeHttpOpenSSL", "python http.client");
}
