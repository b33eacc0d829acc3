// A 500 KB envelope posted to the stand-in tax authority (in a process of
// its own, its checks off, closing every connection) by the OpenSSL HTTPS
// transport of the security facade, presenting the test certificate;
// against python's http.client over ssl posting the same envelope the same
// way (sefaz_post_peer.py), with the certificate loaded once. Each post is
// a new TLS connection on both sides and comes back whole from the echo.
// Each side loads its certificate before the clock runs. The wall-clock
// times hold the server's answer as part of a post; the processor times,
// each side's own work.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/Harness.h"
#include "nfe/component/DFeSSL.h"
#include "security/InstalarDFeSSL.h"
#include "server/sefaz/SefazServer.h"

namespace {

using namespace quil::bench;

constexpr size_t EnvelopeSize = 500 * 1024;
const std::string Action = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote";
const std::string Pfx = std::string(QUIL_TEST_DATA_DIR) + "/certs/cert_cnpj_06157250000116_senha_minhasenha.pfx";
const std::string PfxPassword = "minhasenha";
const std::string EnvelopeCase = "500KB";

// A batch of the sample invoice, repeated until the envelope passes 500 KB.
std::string Envelope() {
  std::string nfe = ReadFile(std::string(QUIL_TEST_DATA_DIR) + "/samples/nfe/nfe_4.0.xml");
  if (nfe.starts_with("<?xml")) nfe.erase(0, nfe.find("?>") + 2);
  std::string envelope =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope "
      "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
      "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4\"><enviNFe versao=\"4.00\" "
      "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><idLote>1</idLote><indSinc>0</indSinc>";
  while (envelope.size() < EnvelopeSize) envelope += nfe;
  return envelope + "</enviNFe></nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

// The stand-in, forgetting the requests it keeps as the posts come.
TServerProcess Server() {
  return TServerProcess([](const TServerProcess::TReady& Ready) {
    quil::TSefazServer server;
    quil::TSefazControles controls = server.Controles();
    controls.Verificacoes = false;
    controls.Fechar = true;
    server.SetControles(controls);
    server.Start();
    Ready(server.Port());
    while (true) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      server.LimparRequisicoes();
    }
  });
}

TCall Post(const std::string& Case) {
  auto ssl = std::make_shared<quil::TDFeSSL>();
  quil::InstalarDFeSSL(*ssl);
  ssl->SetSSLCryptLib(quil::TSSLCryptLib::cryOpenSSL);
  ssl->SetSSLHttpLib(quil::TSSLHttpLib::httpOpenSSL);
  ssl->SetArquivoPFX(Pfx);
  ssl->SetSenha(PfxPassword);
  ssl->SetTimeOut(60000);
  ssl->CarregarCertificado();
  auto body = std::make_shared<std::string>(ReadFile(CaseFolder(Case) + "/envelope.xml"));
  const std::string url = "https://127.0.0.1:" + Param("port") + "/eco";
  return [ssl, body, url] {
    if (ssl->Enviar(*body, url, Action).size() < body->size() / 2) throw std::runtime_error("the echo came short");
  };
}

std::vector<std::string> Python(const TRun& Run) {
  const std::string folder = CaseFolder(Run.Case);
  std::vector<std::string> argv = {"/usr/bin/python3",
                                   std::string(QUIL_BENCH_DIR) + "/sefaz_post_peer.py",
                                   Param("port"),
                                   "/eco",
                                   folder + "/envelope.xml",
                                   folder + "/cert.pem",
                                   folder + "/key.pem"};
  for (const std::string& a : TimingArguments(Run)) argv.push_back(a);
  return argv;
}

}  // namespace

int main(int argc, char** argv) {
  Register("post", Post);
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  WriteCaseFile(EnvelopeCase, "envelope.xml", Envelope());
  // The certificate's pieces for python.
  const std::string in = " -in '" + Pfx + "' -passin pass:" + PfxPassword + " -legacy";
  const std::string folder = CaseFolder(EnvelopeCase);
  if (std::system(("openssl pkcs12" + in + " -clcerts -nokeys -out '" + folder +
                   "/cert.pem' 2>/dev/null && openssl pkcs12" + in + " -nocerts -nodes -out '" + folder +
                   "/key.pem' 2>/dev/null")
                      .c_str()) != 0)
    throw std::runtime_error("openssl pkcs12 failed");
  const TServerProcess server = Server();
  SetParam("port", std::to_string(server.Port()));

  TComparison post;
  post.Title = "A 500 KB envelope posted over HTTPS with a client certificate";
  post.Cases = {EnvelopeCase};
  post.Ours = {"TDFeHttpOpenSSL", {Ours("post")}};
  post.Peers = {{{"python http.client", {Program("python http.client", Python, true)}}, std::nullopt, std::nullopt}};
  return Compare({post});
}
