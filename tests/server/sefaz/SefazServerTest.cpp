#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/runtime/Utf8.h"
#include "net/socket/TcpSocket.h"
#include "server/sefaz/SefazServer.h"
#include "server/sefaz/SefazServicosIni.h"
#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"
#include "tests/common/SefazStandIn.h"
#include "tests/common/TlsPeers.h"
#include "tests/server/HostilePeers.h"

namespace quil {
namespace {

using namespace test;

const std::string Oracle = std::string(QUIL_SOURCE_DIR) + "/tests/server/sefaz/sefaz_oracle.py";
const std::string Schemas = std::string(QUIL_DATA_DIR) + "/nfe-schemas/PL_009_V4/";

// What curl got: its exit status, the HTTP status and the body.
struct CurlAnswer {
  int Exit = -1;
  int Status = 0;
  std::string Body;
  std::string Head;
};

class SefazServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    QUIL_REQUIRE_PROGRAM("/usr/bin/curl");
    Sefaz = std::make_unique<StandIn>();
  }
  // A POST of Body to Path, with the client certificate Who (empty: none)
  // and more curl options.
  CurlAnswer Post(const std::string& Path, const std::string& Body, const ClientCertificate* Who,
                  const std::vector<std::string>& More = {}) {
    const std::string body = Dir.File("body.xml"), head = Dir.File("head.txt"), out = Dir.File("out.xml");
    WriteFile(body, Body);
    std::vector<std::string> argv = {
        "/usr/bin/curl", "-sk", "--max-time", "120", "--data-binary", "@" + body, "-o", out, "-D", head, "-w",
        "%{http_code}"};
    if (Who) argv.insert(argv.end(), {"--cert", Who->CertPem, "--key", Who->KeyPem});
    if (std::none_of(More.begin(), More.end(), [](const std::string& M) { return M == "-H"; }))
      argv.insert(argv.end(), {"-H", "Content-Type: application/soap+xml; charset=utf-8"});
    argv.insert(argv.end(), More.begin(), More.end());
    argv.push_back(Sefaz->Url(Path));
    std::filesystem::remove(out);
    std::filesystem::remove(head);
    // The old test certificate's 1024-bit key loads only at the lowest
    // security level, which curl's options set too late.
    WriteFile(Dir.File("openssl.cnf"),
              "openssl_conf = quil\n[quil]\nssl_conf = quil_ssl\n[quil_ssl]\nsystem_default = quil_default\n"
              "[quil_default]\nCipherString = DEFAULT@SECLEVEL=0\n");
    RunOptions options;
    options.Environment = {"OPENSSL_CONF=" + Dir.File("openssl.cnf")};
    const RunResult run = test::Run(argv, options);
    CurlAnswer answer{run.ExitStatus, std::atoi(run.Output.c_str()), ReadFile(out), ReadFile(head)};
    return answer;
  }
  std::string Control(const std::string& Query) {
    return Shell("/usr/bin/curl -sk --max-time 120 '" + Sefaz->Url("/controle?" + Query) + "'");
  }
  // The payload element of an answer, validated against its schema: "valid"
  // or xmllint's complaint; Shape gets the body's and header's elements.
  std::string Validate(const std::string& Answer, const std::string& Element, const std::string& Schema,
                       std::string* Shape = nullptr) {
    const std::string answer = Dir.File("answer.xml"), payload = Dir.File("payload.xml");
    WriteFile(answer, Answer);
    const RunResult read = test::Run({"/usr/bin/python3", Oracle, "payload", answer, Element, payload});
    if (read.ExitStatus != 0) return "unreadable";
    if (Shape) *Shape = read.Output;
    const RunResult lint =
        RunShell("/usr/bin/xmllint --noout --schema '" + Schemas + Schema + "' '" + payload + "' 2>&1");
    return lint.ExitStatus == 0 ? "valid" : lint.Output;
  }
  std::string FaultOf(const std::string& Answer) {
    const std::string answer = Dir.File("fault.xml");
    WriteFile(answer, Answer);
    return test::Run({"/usr/bin/python3", Oracle, "fault", answer}).Output;
  }

  TempDir Dir;
  std::unique_ptr<StandIn> Sefaz;
};

// Each test certificate the stand-in knows, one made by the test, and none:
// 107, 280 or 281 in the status service's shape (valid for its schema), or
// the connection closed before any answer.
TEST_F(SefazServerTest, ClientCertificatesDecideTheAnswer) {
  const SelfSignedCert madeHere("/C=BR/CN=EMPRESA ESTRANHA:11222333000181", "DNS:estranha", "12345");
  const ClientCertificate stranger(madeHere);
  const struct {
    const ClientCertificate* who;
    int cStat;
  } cases[] = {
      {&TestCertificates().Cnpj, 107},
      {&TestCertificates().Cpf, 107},
      {&TestCertificates().Expired, 281},
      {&stranger, 280},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who->CertPem);
    const CurlAnswer a = Post("/NFe_SP_H/NfeStatusServico_4.00", StatusEnvelope("4.00"), c.who);
    ASSERT_EQ(a.Exit, 0);
    EXPECT_EQ(a.Status, 200);
    std::string shape;
    EXPECT_EQ(Validate(a.Body, "retConsStatServ", "retConsStatServ_v4.00.xsd", &shape), "valid");
    EXPECT_EQ(shape, "nfeResultMsg -\n");
    EXPECT_NE(a.Body.find("<cStat>" + std::to_string(c.cStat) + "</cStat><xMotivo>" + SefazMotivo(c.cStat)),
              std::string::npos)
        << a.Body;
    EXPECT_EQ(Sefaz->Server.Requisicoes().back().Certificado.ImpressaoDigital, c.who->Fingerprint());
  }
  const CurlAnswer none = Post("/NFe_SP_H/NfeStatusServico_4.00", StatusEnvelope("4.00"), nullptr);
  EXPECT_EQ(none.Exit, 52);  // "Empty reply from server"
  EXPECT_EQ(none.Status, 0);
  const TSefazRequisicao kept = Sefaz->Server.Requisicoes().back();
  EXPECT_EQ(kept.StatusHttp, 0);
  EXPECT_EQ(kept.Certificado.ImpressaoDigital, "");
  EXPECT_EQ(kept.Corpo, StatusEnvelope("4.00"));
}

// Routing by address and body namespace; the SOAP action never matters,
// whatever came is kept.
TEST_F(SefazServerTest, RoutedByAddressAndNamespaceWhateverTheSoapAction) {
  const std::string action = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF";
  const struct {
    std::string path;
    std::string envelope;
    std::vector<std::string> curl;
    int status;
    std::string answer;  // the body's element, or "fault:" and the reason's start
    std::string soapAction, contentTypeAction;
  } cases[] = {
      {"/NFe_SP_H/NfeStatusServico_4.00", StatusEnvelope("4.00"), {}, 200, "nfeResultMsg", "-", ""},
      {"/NFe_SP_H/NfeStatusServico_4.00",
       StatusEnvelope("4.00"),
       {"-H", "SOAPAction: *"},
       200,
       "nfeResultMsg",
       "*",
       ""},
      {"/NFe_SVC-AN_H/NfeStatusServico_4.00",
       StatusEnvelope("4.00"),
       {"-H", "SOAPAction: \"" + action + "\""},
       200,
       "nfeResultMsg",
       "\"" + action + "\"",
       ""},
      {"/NFe_SP_H/NfeStatusServico_4.00",
       StatusEnvelope("4.00"),
       {"-H", "Content-Type: application/soap+xml; charset=utf-8; action=\"" + action + "\""},
       200,
       "nfeResultMsg",
       "-",
       action},
      {"/NFe_SP_H/NfeStatusServico_3.10", StatusEnvelope("3.10"), {}, 200, "nfeStatusServicoNF2Result", "-", ""},
      {"/NFe_BA_H/NfeStatusServico_3.10",
       StatusEnvelope("3.10", "NfeStatusServico"),
       {},
       200,
       "NfeStatusServicoNFResult",
       "-",
       ""},
      {"/NFe_SP_H/NfeAutorizacao_4.00",
       StatusEnvelope("4.00"),
       {},
       500,
       "fault:soap:Sender|A operação NFeStatusServico4 não é atendida em /NFe_SP_H/NfeAutorizacao_4.00",
       "-",
       ""},
      {"/NFe_SP_H",
       StatusEnvelope("4.00"),
       {},
       500,
       "fault:soap:Sender|A operação NFeStatusServico4 não é atendida",
       "-",
       ""},
      {"/NFe_SP_H/NfeStatusServico_4.00",
       StatusEnvelope("4.00", "NFeNada4"),
       {},
       500,
       "fault:soap:Sender|Operação desconhecida: http://www.portalfiscal.inf.br/nfe/wsdl/NFeNada4",
       "-",
       ""},
      {"/NFe_AN_H/NfeDownloadNF_4.00",
       StatusEnvelope("4.00", "NfeDownloadNF"),
       {},
       500,
       "fault:soap:Receiver|A operação NfeDownloadNF não é atendida por este servidor",
       "-",
       ""},
      {"/NFe_SP_H/NfeStatusServico_4.00", "<soap:Envelope", {}, 500, "fault:soap:Sender|XML mal formado", "-", ""},
      {"/NFe_SP_H/NfeStatusServico_4.00",
       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body/></s:Envelope>",
       {},
       500,
       "fault:soap:Sender|A mensagem não é um envelope SOAP 1.2",
       "-",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.envelope.substr(0, 200));
    const CurlAnswer a = Post(c.path, c.envelope, &TestCertificates().Cnpj, c.curl);
    ASSERT_EQ(a.Exit, 0);
    EXPECT_EQ(a.Status, c.status);
    if (c.answer.starts_with("fault:")) {
      EXPECT_TRUE(FaultOf(a.Body).starts_with(c.answer.substr(6))) << FaultOf(a.Body);
    } else {
      std::string shape;
      const std::string schema = c.envelope.find("versao=\"3.10\"") != std::string::npos ? "retConsStatServ_v3.10.xsd"
                                                                                         : "retConsStatServ_v4.00.xsd";
      EXPECT_EQ(Validate(a.Body, "retConsStatServ", schema, &shape), "valid");
      EXPECT_EQ(shape.substr(0, shape.find(' ')), c.answer);
      // The older shape carries the header with the state and version.
      EXPECT_EQ(shape.ends_with(" nfeCabecMsg\n"), c.answer != "nfeResultMsg") << shape;
    }
    const TSefazRequisicao r = Sefaz->Server.Requisicoes().back();
    EXPECT_EQ(r.TemSoapAction ? r.SoapAction : "-", c.soapAction);
    EXPECT_EQ(r.AcaoContentType, c.contentTypeAction);
  }
}

// The log line of a request shows where it went and every action that
// came with it, in the header or in the Content-Type.
TEST(SefazLog, ShowsTheActionsThatCame) {
  TempDir dir;
  std::mutex lock;
  std::vector<std::string> lines;
  TSefazServer server;
  server.AdicionarCertificado(ReadFile(TestCertificates().Cnpj.CertPem));
  server.OnLog = [&](const std::string& Line) {
    std::lock_guard guard(lock);
    lines.push_back(Line);
  };
  server.Start();
  const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/NFe_SP_H/NfeStatusServico_4.00";
  WriteFile(dir.File("body.xml"), StatusEnvelope("4.00"));
  // Each line is waited for before the next request, so that they come in
  // order.
  const auto post = [&](const std::vector<std::string>& Headers, const ClientCertificate* Who) {
    std::vector<std::string> argv = {
        "/usr/bin/curl", "-sk", "--max-time", "120", "-o", "/dev/null", "--data-binary", "@" + dir.File("body.xml")};
    if (Who) argv.insert(argv.end(), {"--cert", Who->CertPem, "--key", Who->KeyPem});
    for (const std::string& h : Headers) argv.insert(argv.end(), {"-H", h});
    argv.push_back(url);
    const auto logged = [&] {
      std::lock_guard guard(lock);
      return lines.size();
    };
    const size_t before = logged();
    test::Run(argv);
    return WaitUntil([&] { return logged() > before; });
  };
  ASSERT_TRUE(post({"Content-Type: application/soap+xml; charset=utf-8; action=\"urn:a\"", "SOAPAction: \"urn:b\""},
                   &TestCertificates().Cnpj));
  ASSERT_TRUE(post({"Content-Type: application/soap+xml; charset=utf-8"}, &TestCertificates().Cnpj));
  ASSERT_TRUE(post({"Content-Type: application/soap+xml; charset=utf-8"}, nullptr));
  server.Stop();
  EXPECT_EQ(lines[0],
            "POST /NFe_SP_H/NfeStatusServico_4.00 NFeStatusServico4 SOAPAction=\"urn:b\" action=\"urn:a\" cStat=107 "
            "-> 200");
  EXPECT_EQ(lines[1], "POST /NFe_SP_H/NfeStatusServico_4.00 NFeStatusServico4 SOAPAction- cStat=107 -> 200");
  EXPECT_EQ(lines[2], "POST /NFe_SP_H/NfeStatusServico_4.00 SOAPAction- (no client certificate) -> (dropped)");
}

// The operations of the authorities' public address lists are all known,
// served at the addresses of the services that list them, with their method.
TEST(SefazOperacoes, TheAuthoritiesListsAreCovered) {
  const std::string lists = std::string(QUIL_DATA_DIR) + "/sefaz/";
  const RunResult run = test::Run(
      {"/usr/bin/python3", Oracle, "operations", lists + "wsnfe_4.00_mod55.xml", lists + "wsnfe_4.00_mod65.xml"});
  ASSERT_EQ(run.ExitStatus, 0);
  // The services INI names three services otherwise than the lists.
  const std::map<std::string, std::string> iniName = {
      {"RecepcaoEPEC", "EventoEPEC"}, {"CscNFCe", "AdministrarCSCNFCe"}, {"NfeDistribuicaoDFe", "NFeDistribuicaoDFe"}};
  std::map<std::string, std::set<std::string>> methods;
  int seen = 0;
  for (const std::string& line : Lines(run.Output)) {
    std::istringstream fields(line);
    std::string tag, method, operation;
    fields >> tag >> method >> operation;
    if (method == "QR-CODE") continue;  // an address for people, no web service
    ++seen;
    const TSefazOperacao* known = SefazOperacao(operation);
    ASSERT_NE(known, nullptr) << line;
    EXPECT_TRUE(known->AtendidaPor(iniName.contains(tag) ? iniName.at(tag) : tag)) << line;
    methods[operation].insert(method);
  }
  EXPECT_GT(seen, 300);
  for (const auto& [operation, names] : methods)
    EXPECT_TRUE(names.contains(std::string(SefazOperacao(operation)->Metodo))) << operation;
}

// The services INI for the stand-in's port: every address of a web service
// rewritten, nothing else touched (python's configparser reads both); the
// variant with older keys adds those of layouts 3.10 and 2.00.
TEST_F(SefazServerTest, ServicesIniPointsEveryAddressAtTheStandIn) {
  const std::string shipped = Dir.File("shipped.ini"), standIn = Dir.File("standin.ini");
  WriteFile(shipped, ServicosIniEmbarcado());
  WriteFile(standIn, Sefaz->Server.ServicosIni());
  EXPECT_EQ(ReadFile(std::string(QUIL_SOURCE_DIR) + "/nfe/component/QuilNFeServicos.ini"), ReadFile(shipped));
  const RunResult run =
      test::Run({"/usr/bin/python3", Oracle, "ini", shipped, standIn, std::to_string(Sefaz->Server.Port())});
  const std::vector<std::string> lines = Lines(run.Output);
  ASSERT_EQ(lines.size(), 3u) << run.Output;
  EXPECT_EQ(lines[0], "OK");
  EXPECT_GT(std::stoi(lines[1]), 300);
  EXPECT_EQ(lines[2], "NFe_SVC-AN_P NFe_SVC-AN_H NFe_SVC-RS_P NFe_SVC-RS_H");

  const std::string older = Sefaz->Server.ServicosIni(true);
  const std::string base = "https://127.0.0.1:" + std::to_string(Sefaz->Server.Port());
  for (const std::string key :
       {"NfeStatusServico_3.10", "NfeStatusServico_2.00", "NfeAutorizacao_3.10", "NfeRecepcao_2.00",
        "NfeRetAutorizacao_3.10", "NfeRetRecepcao_2.00", "NfeConsultaProtocolo_3.10", "NfeConsultaProtocolo_2.01",
        "NfeInutilizacao_3.10", "NfeInutilizacao_2.00"})
    EXPECT_NE(older.find("\n" + key + "=" + base + "/NFe_SVRS_H/" + key + "\n"), std::string::npos) << key;
  EXPECT_EQ(Sefaz->Server.ServicosIni().find("_3.10="), std::string::npos);
}

// The controls, each as the client sees it.
TEST_F(SefazServerTest, ControlsChangeHowAnswersGoOut) {
  const std::string path = "/NFe_SP_H/NfeStatusServico_4.00";
  const ClientCertificate* cnpj = &TestCertificates().Cnpj;
  EXPECT_EQ(Control("atraso=0"),
            "atraso=0\ntravar=0\nhttp=0\nresposta=normal\ncstat=0\nxmotivo=\nenvio=tamanho\nconexao=manter\ntls=todas\n"
            "verificacoes=sim\nenvelope=soap\nsincrono=sim\nprocessando=0\ndenegar=0\nnsu=0\ncodificacao=utf-8\n");
  EXPECT_EQ(Control("envelope=xml"), "Valor inválido para envelope: xml\n");
  EXPECT_EQ(Control("processando=-1"), "Valor inválido para processando: -1\n");
  EXPECT_EQ(Control("denegar=x"), "Valor inválido para denegar: x\n");

  Control("http=503");
  CurlAnswer a = Post(path, StatusEnvelope("4.00"), cnpj);
  EXPECT_EQ(a.Status, 503);
  EXPECT_NE(a.Body.find("<cStat>107</cStat>"), std::string::npos);

  Control("limpar=1&resposta=vazia");
  a = Post(path, StatusEnvelope("4.00"), cnpj);
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body, "");
  EXPECT_NE(a.Head.find("Content-Length: 0\r\n"), std::string::npos);

  Control("limpar=1&resposta=malformada");
  a = Post(path, StatusEnvelope("4.00"), cnpj);
  EXPECT_EQ(Validate(a.Body, "retConsStatServ", "retConsStatServ_v4.00.xsd"), "unreadable");

  // In ISO-8859-1, named in the declaration and the charset, or in the
  // charset alone; iconv reads it back as the UTF-8 answer.
  Control("limpar=1&cstat=108");
  const std::string utf8 = Post(path, StatusEnvelope("4.00"), cnpj).Body;
  for (const std::string& codificacao : {std::string("iso-8859-1"), std::string("iso-8859-1-http")}) {
    SCOPED_TRACE(codificacao);
    Control("limpar=1&cstat=108&codificacao=" + codificacao);
    a = Post(path, StatusEnvelope("4.00"), cnpj);
    EXPECT_NE(a.Head.find("Content-Type: application/soap+xml; charset=ISO-8859-1\r\n"), std::string::npos) << a.Head;
    const bool declarada = codificacao == "iso-8859-1";
    EXPECT_EQ(a.Body.starts_with("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), declarada) << a.Body;
    EXPECT_EQ(a.Body.find("<?xml") == std::string::npos, !declarada);
    const RunResult lido = RunPython(
        "import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode('iso-8859-1')"
        ".encode('utf-8'))",
        {}, WithInput(a.Body.substr(a.Body.find("<soap"))));
    // Up to the time of the answer, which moves on.
    const auto semHora = [](const std::string& T) { return T.substr(0, T.find("<dhRecbto>")); };
    EXPECT_EQ(semHora(lido.Output), semHora(utf8.substr(utf8.find("<soap"))));
  }
  EXPECT_EQ(Control("codificacao=utf-16"), "Valor inválido para codificacao: utf-16\n");

  Control("limpar=1&cstat=108");
  a = Post(path, StatusEnvelope("4.00"), cnpj);
  EXPECT_NE(a.Body.find("<cStat>108</cStat><xMotivo>Serviço Paralisado Momentaneamente (curto prazo)</xMotivo>"),
            std::string::npos);
  EXPECT_EQ(Validate(a.Body, "retConsStatServ", "retConsStatServ_v4.00.xsd"), "valid");
  Control("cstat=656&xmotivo=Rejei%C3%A7%C3%A3o%3A%20Consumo%20Indevido");
  a = Post(path, StatusEnvelope("4.00"), cnpj);
  EXPECT_NE(a.Body.find("<cStat>656</cStat><xMotivo>Rejeição: Consumo Indevido</xMotivo>"), std::string::npos);
  EXPECT_EQ(Sefaz->Server.Requisicoes().back().CStat, 656);

  Control("limpar=1&envio=partes&conexao=fechar");
  a = Post(path, StatusEnvelope("4.00"), cnpj);
  EXPECT_NE(a.Head.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << a.Head;
  EXPECT_NE(a.Head.find("Connection: close\r\n"), std::string::npos) << a.Head;
  EXPECT_EQ(Validate(a.Body, "retConsStatServ", "retConsStatServ_v4.00.xsd"), "valid");
  Control("envio=tamanho&conexao=manter");
  a = Post(path, StatusEnvelope("4.00"), cnpj);
  EXPECT_NE(a.Head.find("Content-Length: "), std::string::npos) << a.Head;
  EXPECT_NE(a.Head.find("Connection: keep-alive\r\n"), std::string::npos) << a.Head;

  // Waits that outlast the client: curl gives up (28) long before.
  Control("limpar=1&atraso=600000");
  EXPECT_EQ(Post(path, StatusEnvelope("4.00"), cnpj, {"--max-time", "2"}).Exit, 28);
  Control("limpar=1&travar=1");
  EXPECT_EQ(Post(path, StatusEnvelope("4.00"), cnpj, {"--max-time", "2"}).Exit, 28);
  EXPECT_TRUE(WaitUntil([&] {
    const auto r = Sefaz->Server.Requisicoes();
    return r.back().Alvo == path && r.back().StatusHttp == 0;
  }));

  Control("limpar=1&tls=1.2");
  EXPECT_NE(Post(path, StatusEnvelope("4.00"), cnpj, {"--tlsv1.3"}).Exit, 0);
  a = Post(path, StatusEnvelope("4.00"), cnpj, {"--tls-max", "1.2"});
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(Sefaz->Server.Requisicoes().back().Tls, "TLSv1.2");

  Control("limpar=1&verificacoes=nao");
  a = Post(path, StatusEnvelope("4.00"), nullptr);
  EXPECT_NE(a.Body.find("<cStat>107</cStat>"), std::string::npos);

  EXPECT_EQ(
      RunShell("/usr/bin/curl -sk -o /dev/null -w '%{http_code}' '" + Sefaz->Url("/controle?voar=1") + "'").Output,
      "400");
  EXPECT_EQ(Shell("/usr/bin/curl -sk '" + Sefaz->Url("/controle?atraso=x") + "'"), "Valor inválido para atraso: x\n");
  EXPECT_EQ(Sefaz->Server.Controles().Verificacoes, false);  // a refused control changes nothing
}

// The echo answers with the request's body element as it came.
// The answer envelopes rebuilt from the authorities' samples: their own
// texts byte for byte (the 4.00 shape, the older one with its header, compact
// and indented), and the "env:" shape's envelope up to the payload.
TEST(SefazEnvelope, ShapesAreTheAuthoritiesSamples) {
  const std::string samples = std::string(QUIL_TEST_DATA_DIR) + "/samples/soap/";
  const struct {
    std::string sample, operation, cUF, versaoDados;
    TSefazEnvelope shape;
    size_t lines;  // 0: the whole text; else that many lines
  } cases[] = {
      {"exemplo_retorno_sucesso_envia_lote.xml", "NFeAutorizacao4", "", "", TSefazEnvelope::Soap, 0},
      {"retConsStatServ.xml", "NfeStatusServico2", "35", "3.10", TSefazEnvelope::Soap, 0},
      {"2017reconsrec.xml", "NfeRetAutorizacao", "35", "3.10", TSefazEnvelope::SoapIndentado, 0},
      {"response_inut_cnpj.xml", "NFeInutilizacao4", "", "", TSefazEnvelope::Env, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    std::string sample = ReadFile(samples + c.sample);
    while (!sample.empty() && sample.back() == '\n') sample.pop_back();
    const TSefazOperacao* operation = SefazOperacao(c.operation);
    ASSERT_NE(operation, nullptr);
    std::string payload;
    ASSERT_TRUE(ConteudoBruto(sample, std::string(operation->Resultado), payload));
    // Compact, as the stand-in builds its payloads.
    std::string compact;
    for (size_t i = 0; i < payload.size(); ++i) {
      if (payload[i] == '\n') {
        while (i + 1 < payload.size() && payload[i + 1] == ' ') ++i;
        continue;
      }
      compact += payload[i];
    }
    std::string built = EnvelopeResposta(*operation, c.cUF, c.versaoDados, compact, c.shape);
    if (c.lines == 0) {
      EXPECT_EQ(built, sample);
    } else {
      const auto head = [&](const std::string& Text) {
        size_t at = 0;
        for (size_t n = 0; n < c.lines && at != std::string::npos; ++n) at = Text.find('\n', at + 1);
        return Text.substr(0, at);
      };
      EXPECT_EQ(head(built), head(sample));
    }
  }
}

// Every answer of the status service, in each envelope shape, the 4.00 and
// the older operations, served and refused: its payload valid for its
// schema, in the body element and header of the operation's shape, the
// text compact or indented as the shape says.
TEST_F(SefazServerTest, EveryShapeOfEveryAnswerIsValid) {
  const SelfSignedCert madeHere("/C=BR/CN=EMPRESA ESTRANHA:11222333000181", "DNS:estranha", "12345");
  const ClientCertificate stranger(madeHere);
  const struct {
    std::string path, version, schema, shape;
  } operations[] = {
      {"/NFe_SP_H/NfeStatusServico_4.00", "4.00", "retConsStatServ_v4.00.xsd", "nfeResultMsg -\n"},
      {"/NFe_SP_H/NfeStatusServico_3.10", "3.10", "retConsStatServ_v3.10.xsd",
       "nfeStatusServicoNF2Result nfeCabecMsg\n"},
  };
  const struct {
    std::string control;
    const ClientCertificate* who;
    int cStat;
  } answers[] = {
      {"", &TestCertificates().Cnpj, 107},
      {"", &stranger, 280},
      {"", &TestCertificates().Expired, 281},
      {"cstat=108", &TestCertificates().Cnpj, 108},
  };
  for (const TSefazFormaEnvelope& shape : SefazFormasEnvelope())
    for (const auto& o : operations)
      for (const auto& a : answers) {
        SCOPED_TRACE(std::string(shape.Nome) + " " + o.path + " " + std::to_string(a.cStat));
        Control("limpar=1&envelope=" + std::string(shape.Nome) + (a.control.empty() ? "" : "&" + a.control));
        const CurlAnswer answer = Post(o.path, StatusEnvelope(o.version), a.who);
        ASSERT_EQ(answer.Exit, 0);
        std::string found;
        EXPECT_EQ(Validate(answer.Body, "retConsStatServ", o.schema, &found), "valid");
        EXPECT_EQ(found, o.shape);
        EXPECT_NE(answer.Body.find("<cStat>" + std::to_string(a.cStat) + "</cStat>"), std::string::npos);
        EXPECT_TRUE(
            answer.Body.starts_with(shape.Declaracao ? "<?xml" : "<" + std::string(shape.Prefixo) + ":Envelope"));
        EXPECT_EQ(answer.Body.find(std::string("\n    <")) != std::string::npos, shape.Indentado);
        EXPECT_NE(answer.Body.find("<" + std::string(shape.Prefixo) + ":Body>"), std::string::npos);
      }
}

TEST_F(SefazServerTest, EchoAnswersTheBodyElement) {
  const std::string element =
      "<nfeDadosMsg xmlns=\"urn:qualquer\"><texto a=\"1\">Olá &amp; até\n  logo</texto><vazio/></nfeDadosMsg>";
  const std::string envelope =
      "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">"
      "<soap12:Body>\n  " +
      element + "\n</soap12:Body></soap12:Envelope>";
  const CurlAnswer a = Post("/eco", envelope, &TestCertificates().Cpf);
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
            "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>" +
                element + "</soap:Body></soap:Envelope>");
  const SelfSignedCert madeHere;
  const ClientCertificate stranger(madeHere);
  const CurlAnswer refused = Post("/eco", envelope, &stranger);
  EXPECT_EQ(refused.Status, 500);
  EXPECT_EQ(FaultOf(refused.Body), "soap:Sender|280 - Rejeição: Certificado Transmissor inválido\n");
}

// Garbage, half requests and connections dropped at any point leave the
// stand-in serving.
TEST_F(SefazServerTest, SurvivesGarbageHalfRequestsAndDroppedConnections) {
  const std::string port = std::to_string(Sefaz->Server.Port());
  {
    TTCPBlockSocket garbage;
    garbage.Connect("127.0.0.1", port);
    garbage.SendString("GET / HTTP/1.1\r\n\r\n\x16\x03\x01\xff\xff garbage");
  }
  {
    TTCPBlockSocket dropped;
    dropped.Connect("127.0.0.1", port);
  }
  const RunResult half = RunPython(R"(
import socket, ssl, sys
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
ctx.check_hostname = False
ctx.verify_mode = ssl.CERT_NONE
ctx.load_cert_chain(sys.argv[2], sys.argv[3])
with socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=120) as raw:
    with ctx.wrap_socket(raw) as s:
        s.sendall(b'POST /NFe_SP_H/NfeStatusServico_4.00 HTTP/1.1\r\nContent-Length: 1000\r\n\r\n<soap')
print('sent')
)",
                                   {port, TestCertificates().Cnpj.CertPem, TestCertificates().Cnpj.KeyPem});
  EXPECT_EQ(half.Output, "sent\n");
  const CurlAnswer a = Post("/NFe_SP_H/NfeStatusServico_4.00", StatusEnvelope("4.00"), &TestCertificates().Cnpj);
  EXPECT_EQ(a.Status, 200);
  EXPECT_NE(a.Body.find("<cStat>107</cStat>"), std::string::npos);
}

// Slow legitimate clients beside a hundred clients that drip their heads
// (and come back when cut) and eight that send most of an 8 MiB body at once,
// together as much as the whole body budget, then drip the rest: a TLS
// handshake at a human pace and three 300 KB uploads at 20 KB/s are each
// served whole, while every hostile connection ends in bounded time with
// 408 or 503 and the reason (or, cut in its TLS handshake, closed). The
// request time-out is the programs' own: the stand-in's handshakes are slow
// under the sanitizer, and the idle time bounds them too.
TEST(SefazNeighbours, SlowClientsAreServedWholeBesideHostileOnes) {
  constexpr int timeout = 15000;
  std::mutex lock;
  std::vector<std::string> log;
  TSefazServer server;
  server.SetRequestTimeout(timeout);
  TSefazControles controles = server.Controles();
  controles.Verificacoes = false;
  server.SetControles(controles);
  server.SetLimiteRegistro(0);
  server.OnLog = [&](const std::string& Line) {
    std::lock_guard guard(lock);
    log.push_back(Line);
  };
  server.Start();
  // 127 pieces of 64 KiB and a little: the server has taken all 128 of
  // each body's pieces, 64 MiB together.
  const std::vector<PeerEnd> ends = RunPeers(server.Port(), true,
                                             "slowloris 100 1.0 3\n"
                                             "slowbody 8 8388608 8323172 0.5\n"
                                             "pause 1\n"
                                             "handshake 1 1.5\n"
                                             "upload 3 300000 20000\n");
  int legit = 0, hostile = 0, closed = 0;
  for (const PeerEnd& end : ends) {
    SCOPED_TRACE(end.Kind + " " + std::to_string(end.Number) + "/" + std::to_string(end.Round) + ": " + end.Heard);
    if (end.Legit) {
      ++legit;
      EXPECT_EQ(end.Heard, "OK");
      continue;
    }
    ++hostile;
    // A connection cut in its TLS handshake hears no answer, nor one turned
    // away before a worker took it (plain text on the TLS port): the log
    // names those.
    if (end.Heard.starts_with("SSLEOFError") || end.Heard == "closed without an answer" ||
        end.Heard.find("WRONG_VERSION_NUMBER") != std::string::npos)
      ++closed;
    else
      EXPECT_TRUE(end.Heard.starts_with("HTTP/1.1 408 Request Timeout | ") ||
                  end.Heard.starts_with("HTTP/1.1 503 Service Unavailable | "));
    // Waiting for a worker, at most twice the idle time; served, as long.
    EXPECT_LT(end.Seconds, 5.0 * timeout / 1000);
  }
  EXPECT_EQ(legit, 4);
  EXPECT_GE(hostile, 108);
  std::lock_guard guard(lock);
  EXPECT_LE(closed, std::count_if(log.begin(), log.end(), [](const std::string& Line) {
              return Line.starts_with("(no TLS handshake: ") || Line.starts_with("Service Unavailable -> 503: Every ");
            }));
  for (const std::string& line : log) EXPECT_EQ(line.find("(no whole request"), std::string::npos) << line;
}

// The record keeps the latest requests within its limit, the oldest going
// first; a request larger than the whole limit is not kept, and a limit of
// nothing keeps none. What it drops is counted still.
TEST_F(SefazServerTest, TheRecordKeepsTheLatestRequestsWithinItsLimit) {
  const auto post = [&](char Mark, size_t Size) {
    return Post("/controle/verificar", std::string(Size, Mark), nullptr).Status;
  };
  Sefaz->Server.LimparRequisicoes();
  Sefaz->Server.SetLimiteRegistro(10000);
  for (const char mark : {'a', 'b', 'c'}) ASSERT_EQ(post(mark, 3000), 200);
  std::vector<TSefazRequisicao> kept = Sefaz->Server.Requisicoes();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].Corpo, std::string(3000, 'b'));
  EXPECT_EQ(kept[1].Corpo, std::string(3000, 'c'));
  ASSERT_EQ(post('d', 20000), 200);
  EXPECT_EQ(Sefaz->Server.Requisicoes().back().Corpo, std::string(3000, 'c'));
  const int received = Sefaz->Server.Recebidas();
  Sefaz->Server.SetLimiteRegistro(0);
  EXPECT_TRUE(Sefaz->Server.Requisicoes().empty());
  ASSERT_EQ(post('e', 10), 200);
  EXPECT_TRUE(Sefaz->Server.Requisicoes().empty());
  EXPECT_EQ(Sefaz->Server.Recebidas(), received + 1);
}

// The program runs the stand-in by hand: it writes the services INI for its
// port and stops by itself once idle.
TEST(SefazProgram, WritesItsServicesIniAndStopsWhenIdle) {
  TempDir dir;
  const std::string program = std::string(QUIL_SEFAZ_PROGRAM);
  ChildProcess server({program, "--port", "0", "--ocioso", "1", "--certificado", TestCertificates().Cnpj.CertPem,
                       "--servicos", dir.File("servicos.ini")},
                      dir.Path() / "log.txt");
  std::string log;
  ASSERT_TRUE(WaitUntil([&] {
    log = ReadFile(dir.Path() / "log.txt");
    return log.find("(Ctrl+C stops)") != std::string::npos || !server.Running();
  }));
  const size_t at = log.find("https://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << log;
  const int port = std::atoi(log.c_str() + at + 18);
  EXPECT_NE(ReadFile(dir.File("servicos.ini")).find("https://127.0.0.1:" + std::to_string(port) + "/NFe_SP_H/"),
            std::string::npos);
  EXPECT_TRUE(WaitUntil([&] { return !server.Running(); }));
  EXPECT_NE(ReadFile(dir.Path() / "log.txt").find("(idle for 1000 ms: stopped)"), std::string::npos);
}

// The program checks messages against the schema folder it is given, and
// refuses to start with a folder that is not there.
TEST(SefazProgram, ChecksMessagesAgainstTheSchemaFolder) {
  QUIL_REQUIRE_PROGRAM("/usr/bin/curl");
  TempDir dir;
  const std::string program = std::string(QUIL_SEFAZ_PROGRAM);
  const std::string missingCUF =
      "<consStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
      "<xServ>STATUS</xServ></consStatServ>";
  WriteFile(dir.File("message.xml"), missingCUF);
  const struct {
    std::vector<std::string> schemas;
    std::string cStat;
  } cases[] = {{{"--schemas", Schemas}, "215"}, {{}, "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cStat);
    const std::filesystem::path log = dir.Path() / ("log" + c.cStat + ".txt");
    std::vector<std::string> argv = {program, "--port", "0", "--ocioso", "60"};
    argv.insert(argv.end(), c.schemas.begin(), c.schemas.end());
    ChildProcess server(argv, log);
    std::string text;
    ASSERT_TRUE(WaitUntil([&] {
      text = ReadFile(log);
      return text.find("(Ctrl+C stops)") != std::string::npos || !server.Running();
    }));
    const size_t at = text.find("https://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string answer =
        Shell("/usr/bin/curl -sk --max-time 120 --data-binary @'" + dir.File("message.xml") +
              "' 'https://127.0.0.1:" + std::to_string(std::atoi(text.c_str() + at + 18)) + "/controle/verificar'");
    EXPECT_TRUE(answer.starts_with("cStat=" + c.cStat + "\n")) << answer;
  }
  ChildProcess refused({program, "--port", "0", "--schemas", dir.File("none")}, dir.Path() / "refused.txt");
  EXPECT_TRUE(WaitUntil([&] { return !refused.Running(); }));
  EXPECT_NE(ReadFile(dir.Path() / "refused.txt").find("quil_sefaz_server: no schema folder at " + dir.File("none")),
            std::string::npos);
}

// A document of a lot, written by hand: issued by a CPF (no certificate to
// match), its key made by python3 from its fields unless given.
std::string NFeDeLote(int nNF, const std::string& TpAmb, const std::string& CUF, std::string Chave = "") {
  const std::string campos = CUF + "2405" + "00090483926086" + "55" + "001" +
                             std::string(9 - std::to_string(nNF).size(), '0') + std::to_string(nNF) + "1" + "12345678";
  if (Chave.empty())
    Chave = campos + Trim(RunPython("import sys\n"
                                    "d = sys.argv[1]\n"
                                    "s = sum(int(c) * (2 + i % 8) for i, c in enumerate(reversed(d)))\n"
                                    "r = s % 11\n"
                                    "print(0 if r < 2 else 11 - r)\n",
                                    {campos})
                              .Output);
  return "<NFe><infNFe Id=\"NFe" + Chave + "\" versao=\"4.00\"><ide><cUF>" + CUF +
         "</cUF><cNF>12345678</cNF><mod>55</mod><serie>1</serie><nNF>" + std::to_string(nNF) +
         "</nNF><dhEmi>2024-05-01T10:00:00-03:00</dhEmi><tpEmis>1</tpEmis><tpAmb>" + TpAmb +
         "</tpAmb></ide><emit><CPF>90483926086</CPF></emit></infNFe></NFe>";
}

std::string Envelope(const std::string& Operacao, const std::string& Corpo,
                     const std::string& Elemento = "nfeDadosMsg") {
  return "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><" + Elemento +
         " xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" + Operacao + "\">" + Corpo + "</" + Elemento +
         "></soap12:Body></soap12:Envelope>";
}

std::string Lote(const std::string& Sinc, const std::string& Documentos) {
  return "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1</idLote><indSinc>" + Sinc +
         "</indSinc>" + Documentos + "</enviNFe>";
}

std::string ConsultaRecibo(const std::string& Recibo) {
  return Envelope("NFeRetAutorizacao4",
                  "<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                  "<tpAmb>2</tpAmb><nRec>" +
                      Recibo + "</nRec></consReciNFe>");
}

std::string Campo(const std::string& Texto, const std::string& Tag) {
  const size_t de = Texto.find("<" + Tag + ">");
  if (de == std::string::npos) return {};
  const size_t inicio = de + Tag.size() + 2;
  return Texto.substr(inicio, Texto.find("</" + Tag + ">", inicio) - inicio);
}

// Lots and their receipts, each answer valid for its schema: the documents
// judged in their lot's order, the receipt in processing as the control
// says, the refusals of the lot and of the receipt.
TEST_F(SefazServerTest, LotsAndReceipts) {
  const ClientCertificate* cnpj = &TestCertificates().Cnpj;
  const std::string lote = "/NFe_SP_H/NfeAutorizacao_4.00", recibo = "/NFe_SP_H/NfeRetAutorizacao_4.00";
  Control("processando=1&denegar=4");
  const std::string documentos = NFeDeLote(1, "2", "35") + NFeDeLote(2, "1", "35") + NFeDeLote(3, "2", "43") +
                                 NFeDeLote(4, "2", "35") + NFeDeLote(5, "2", "35", std::string(44, '1')) +
                                 NFeDeLote(1, "2", "35");
  CurlAnswer a = Post(lote, Envelope("NFeAutorizacao4", Lote("0", documentos)), cnpj);
  ASSERT_EQ(a.Status, 200);
  EXPECT_EQ(Validate(a.Body, "retEnviNFe", "retEnviNFe_v4.00.xsd"), "valid");
  EXPECT_EQ(Campo(a.Body, "cStat"), "103");
  const std::string nRec = Campo(a.Body, "nRec");
  ASSERT_EQ(nRec.size(), 15u);

  a = Post(recibo, ConsultaRecibo(nRec), cnpj);
  EXPECT_EQ(Validate(a.Body, "retConsReciNFe", "retConsReciNFe_v4.00.xsd"), "valid");
  EXPECT_EQ(Campo(a.Body, "cStat"), "105");
  a = Post(recibo, ConsultaRecibo(nRec), cnpj);
  EXPECT_EQ(Validate(a.Body, "retConsReciNFe", "retConsReciNFe_v4.00.xsd"), "valid");
  std::vector<std::string> situacoes;
  for (size_t de = a.Body.find("<infProt>"); de != std::string::npos; de = a.Body.find("<infProt>", de + 1))
    situacoes.push_back(Campo(a.Body.substr(de), "cStat"));
  EXPECT_EQ(situacoes, (std::vector<std::string>{"100", "252", "226", "302", "502", "204"}));
  EXPECT_EQ(Campo(a.Body, "nRec"), nRec);
  EXPECT_EQ(Campo(a.Body, "nProt").size(), 15u);

  a = Post(recibo, ConsultaRecibo("351000000099999"), cnpj);
  EXPECT_EQ(Validate(a.Body, "retConsReciNFe", "retConsReciNFe_v4.00.xsd"), "valid");
  EXPECT_EQ(Campo(a.Body, "cStat"), "106");
  EXPECT_EQ(Campo(a.Body, "xMotivo"), "Lote não localizado");

  // Synchronous: at once; two documents are refused.
  a = Post(lote, Envelope("NFeAutorizacao4", Lote("1", NFeDeLote(7, "2", "35"))), cnpj);
  EXPECT_EQ(Validate(a.Body, "retEnviNFe", "retEnviNFe_v4.00.xsd"), "valid");
  EXPECT_EQ(Campo(a.Body, "cStat"), "104");
  EXPECT_EQ(Campo(a.Body.substr(std::min(a.Body.find("<infProt>"), a.Body.size())), "cStat"), "100");
  a = Post(lote, Envelope("NFeAutorizacao4", Lote("1", NFeDeLote(8, "2", "35") + NFeDeLote(9, "2", "35"))), cnpj);
  EXPECT_EQ(Campo(a.Body, "cStat"), "452");

  // Zipped, as python3 packs it.
  const std::string zipado =
      Trim(RunPython("import sys, gzip, base64\n"
                     "print(base64.b64encode(gzip.compress(sys.argv[1].encode())).decode())\n",
                     {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Lote("1", NFeDeLote(10, "2", "35"))})
               .Output);
  a = Post(lote, Envelope("NFeAutorizacao4", zipado, "nfeDadosMsgZip"), cnpj);
  EXPECT_EQ(Validate(a.Body, "retEnviNFe", "retEnviNFe_v4.00.xsd"), "valid");
  EXPECT_EQ(Campo(a.Body.substr(std::min(a.Body.find("<infProt>"), a.Body.size())), "cStat"), "100");

  // A lot against its schema.
  Sefaz->Server.SetPastaSchemas(Schemas);
  a = Post(lote, Envelope("NFeAutorizacao4", Lote("0", NFeDeLote(11, "2", "35"))), cnpj);
  EXPECT_EQ(Validate(a.Body, "retEnviNFe", "retEnviNFe_v4.00.xsd"), "valid");
  EXPECT_EQ(Campo(a.Body, "cStat"), "225");
  EXPECT_EQ(Campo(a.Body, "xMotivo"), "Rejeição: Falha no Schema XML do lote de NFe");
}

}  // namespace
}  // namespace quil
