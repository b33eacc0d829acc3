// The status service of the NF-e component (the OpenSSL transport, the test
// certificate, requests and answers saved) against a server that answers
// 200 MB: announced (Content-Length), ending at its close, and in chunks
// of 1 MiB (hostile_answer_server.py, a process per framing). The call must
// end with "Resposta do webservice excede o tamanho máximo" at the default
// bound of 64 MiB, with nothing of the answer saved; the target is a peak
// under 600 MB. The peer is python's http.client posting the same request
// with the same certificate and reading as far as the same bound, then
// hanging up (hostile_answer_peer.py). The wall-clock times hold the
// server's sending as part of a call; the processor times, each side's own
// work.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/QuilNFe.h"
#include "security/InstalarDFeSSL.h"
#include "server/sefaz/SefazServicosIni.h"
#include "webservices/NFeWebServices.h"

namespace {

using namespace quil::bench;

const std::string Pfx = std::string(QUIL_TEST_DATA_DIR) + "/certs/cert_cnpj_06157250000116_senha_minhasenha.pfx";
const std::string PfxPassword = "minhasenha";
const std::vector<std::string> Framings = {"length", "close", "chunked"};
// The largest file an answer of the bound may leave: none of it is saved.
constexpr std::uintmax_t LargestSavedFile = 64 * 1024;

// One hostile server per framing, its port in the parameter "port-<framing>".
struct TServers {
  std::vector<std::unique_ptr<TServerProgram>> Programs;

  TServers() {
    const std::string dir = CaseFolder("server");
    std::filesystem::create_directories(dir);
    if (std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout '" + dir +
                     "/key.pem' -out '" + dir + "/cert.pem' 2>/dev/null")
                        .c_str()) != 0)
      throw std::runtime_error("openssl req failed");
    for (const std::string& framing : Framings) {
      Programs.push_back(std::make_unique<TServerProgram>([&](int Port) {
        return "/usr/bin/python3 '" + std::string(QUIL_BENCH_DIR) + "/hostile_answer_server.py' " +
               std::to_string(Port) + " '" + dir + "/cert.pem' '" + dir + "/key.pem' " + framing;
      }));
      SetParam("port-" + framing, std::to_string(Programs.back()->Port()));
    }
  }
};

// The component and its service, made and the certificate loaded before the
// clock runs.
struct TCliente {
  quil::TQuilNFe NFe;
  std::unique_ptr<quil::TNFeStatusServico> Status;
  std::string Pasta;
};

TCall Status(const std::string& Case) {
  auto cliente = std::make_shared<TCliente>();
  quil::InstalarDFeSSL(cliente->NFe.SSL());
  quil::TConfiguracoesNFe& conf = *cliente->NFe.Configuracoes();
  conf.Geral()->SetSSLCryptLib(quil::TSSLCryptLib::cryOpenSSL);
  conf.Geral()->SetSSLHttpLib(quil::TSSLHttpLib::httpOpenSSL);
  conf.Geral()->SetSSLXmlSignLib(quil::TSSLXmlSignLib::xsLibXml2);
  conf.Certificados()->SetArquivoPFX(Pfx);
  conf.Certificados()->SetSenha(PfxPassword);
  conf.WebServices()->SetUF("SP");
  conf.WebServices()->SetAmbiente(quil::TqmtTipoAmbiente::taHomologacao);
  conf.WebServices()->SetTimeOut(120000);
  conf.Geral()->SetSalvar(true);
  conf.WebServices()->SetSalvar(true);
  cliente->Pasta = CaseFolder(Case) + "/salvar-" + std::to_string(getpid());
  conf.Arquivos()->SetPathSalvar(cliente->Pasta);
  conf.Arquivos()->SetPathSchemas(std::string(QUIL_DATA_DIR) + "/nfe-schemas/PL_009_V4/");
  const std::string ini = CaseFolder(Case) + "/servicos-" + std::to_string(getpid()) + ".ini";
  WriteCaseFile(Case, "servicos-" + std::to_string(getpid()) + ".ini",
                quil::ServicosIniDoSefaz(quil::ServicosIniEmbarcado(), std::stoi(Param("port-" + Case)), false));
  conf.Arquivos()->SetIniServicos(ini);
  cliente->NFe.SSL().CarregarCertificado();
  cliente->Status = std::make_unique<quil::TNFeStatusServico>(&cliente->NFe);
  return [cliente] {
    try {
      cliente->Status->Executar();
    } catch (const quil::EQuilDFeException& E) {
      if (std::string(E.what()).find("Resposta do webservice excede o tamanho máximo de 67108864 bytes") ==
          std::string::npos)
        throw std::runtime_error(std::string("another failure: ") + E.what());
      for (const auto& entrada : std::filesystem::recursive_directory_iterator(cliente->Pasta))
        if (entrada.is_regular_file() && entrada.file_size() > LargestSavedFile)
          throw std::runtime_error("a file of the answer was saved: " + entrada.path().string());
      return;
    }
    throw std::runtime_error("the answer was taken");
  };
}

std::vector<std::string> Python(const TRun& Run) {
  const std::string folder = CaseFolder("peer");
  std::vector<std::string> argv = {"/usr/bin/python3",        std::string(QUIL_BENCH_DIR) + "/hostile_answer_peer.py",
                                   Param("port-" + Run.Case), folder + "/envelope.xml",
                                   folder + "/cert.pem",      folder + "/key.pem"};
  for (const std::string& a : TimingArguments(Run)) argv.push_back(a);
  return argv;
}

// The status request as the service writes it.
const std::string Envelope =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
    "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
    "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\"><consStatServ "
    "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ>"
    "</consStatServ></nfeDadosMsg></soap12:Body></soap12:Envelope>";

}  // namespace

int main(int argc, char** argv) {
  Register("status", Status);
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  WriteCaseFile("peer", "envelope.xml", Envelope);
  const std::string in = " -in '" + Pfx + "' -passin pass:" + PfxPassword + " -legacy";
  const std::string folder = CaseFolder("peer");
  if (std::system(("openssl pkcs12" + in + " -clcerts -nokeys -out '" + folder +
                   "/cert.pem' 2>/dev/null && openssl pkcs12" + in + " -nocerts -nodes -out '" + folder +
                   "/key.pem' 2>/dev/null")
                      .c_str()) != 0)
    throw std::runtime_error("openssl pkcs12 failed");
  const TServers servers;

  TComparison status;
  status.Title = "A status query answered with 200 MB, ended at the bound of 64 MiB";
  status.Cases = Framings;
  status.Ours = {"TNFeStatusServico", {Ours("status")}};
  status.Peers = {{{"python http.client", {Program("python http.client", Python, true)}}, std::nullopt, std::nullopt}};
  status.OursPeakLimit = [](const std::string&, TMode) { return int64_t{600} << 20; };
  return Compare({status});
}
