// The web-service template with a small service of its own against the
// stand-in tax authority (its status and echo paths): the envelope as it
// goes out, the saved files, the transport chosen (facade, transmit hook,
// fiscal integrator), retries, time-outs and the failures' texts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/QuilNFe.h"
#include "security/InstalarDFeSSL.h"
#include "tests/common/Errors.h"
#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"
#include "tests/common/SefazStandIn.h"
#include "tests/common/TempDir.h"
#include "tests/common/TlsPeers.h"
#include "tests/webservices/IntegradorTestSupport.h"
#include "webservices/DFeWebService.h"
#include "xml/Gerador.h"
#include "xml/QuilXmlWriter.h"

namespace quil {
namespace {

using namespace test;

const std::string kStatus = "/NFe_SP_H/NfeStatusServico_4.00";
const std::string kNs4 = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4";
const std::string kNs2 = "http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2";
const std::string kConsulta4 =
    "<consStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><cUF>35</cUF>"
    "<xServ>STATUS</xServ></consStatServ>";
const std::string kAtributos =
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"";
const std::string kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The least service: everything it sends is set by the test, and it reads
// the cStat of the answer.
class TServicoTeste : public TDFeWebService {
public:
  explicit TServicoTeste(TQuilDFe* AOwner) : TDFeWebService(AOwner) {}

  std::string Endereco;
  std::string Namespace = kNs4;
  std::string Acao = kNs4 + "/nfeStatusServicoNF";
  std::string Versao = "4.00";
  std::string Dados = kConsulta4;
  bool Cabecalho = false;
  int CStat = 0;
  int Finalizacoes = 0;

protected:
  void DefinirURL() override {
    FPURL = Endereco;
    FPVersaoServico = Versao;
    FPHeaderElement = Cabecalho ? "nfeCabecMsg" : "";
  }
  void DefinirServicoEAction() override {
    FPServico = Namespace;
    FPSoapAction = Acao;
  }
  void DefinirDadosMsg() override { FPDadosMsg = Dados; }
  std::string GerarVersaoDadosSoap() override { return "<versaoDados>" + FPVersaoServico + "</versaoDados>"; }
  bool TratarResposta() override {
    FPRetWS = SeparaDadosArray({"nfeResultMsg", "nfeStatusServicoNF2Result"}, FPRetornoWS);
    VerificarSemResposta();
    CStat = std::atoi(SeparaDados(FPRetWS, "cStat").c_str());
    FPMsg = SeparaDados(FPRetWS, "xMotivo");
    return CStat == 107;
  }
  void FinalizarServico() override { ++Finalizacoes; }
};

// The base operations a service did not override.
class TServicoVazio : public TDFeWebService {
public:
  using TDFeWebService::TDFeWebService;
};

std::vector<std::string> ArquivosDe(const std::string& Pasta) {
  std::vector<std::string> nomes;
  std::error_code erro;
  for (const auto& entrada : std::filesystem::directory_iterator(Pasta, erro))
    nomes.push_back(entrada.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// An NF-e component with the OpenSSL providers and a test certificate,
// saving into a scratch folder, with its log lines kept.
struct Componente {
  explicit Componente(const PfxFile& Pfx = CurrentPfxFiles()[0]) {
    InstalarDFeSSL(NFe.SSL());
    TConfiguracoes& conf = *NFe.Configuracoes();
    conf.Geral()->SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    conf.Geral()->SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
    conf.Certificados()->SetArquivoPFX(Pfx.Path);
    conf.Certificados()->SetSenha(Pfx.Password);
    conf.WebServices()->SetTimeOut(PatienceMs);
    conf.Arquivos()->SetPathSalvar(Pasta.Path().string());
    NFe.SetOnGerarLog([this](const std::string& Linha, bool& Tratado) {
      Log.push_back(Linha);
      Tratado = Tratar;
    });
  }
  TempDir Pasta;
  TQuilNFe NFe;
  std::vector<std::string> Log;
  bool Tratar = false;
};

class DFeWebServiceTest : public ::testing::Test {
protected:
  std::string Controle(const std::string& Consulta) {
    return Shell("/usr/bin/curl -sk --max-time 120 '" + Sefaz.Url("/controle?" + Consulta) + "'");
  }
  StandIn Sefaz;
};

// What goes out and what is saved, by layout, action and the two save
// switches; the saved files under a fixed clock.
TEST_F(DFeWebServiceTest, EnvelopeAndSavedFiles) {
  struct Caso {
    std::string Nome;
    bool Cabecalho;
    std::string Acao;
    bool SalvarGeral, SalvarSoap;
    std::string Envelope;  // without the declaration
    std::vector<std::string> Arquivos;
    bool TemSoapAction;
  };
  const std::string corpo4 = "<soap12:Body><nfeDadosMsg xmlns=\"" + kNs4 + "\">" + kConsulta4 +
                             "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
  const std::string consulta3 =
      "<consStatServ versao=\"3.10\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><cUF>35</cUF>"
      "<xServ>STATUS</xServ></consStatServ>";
  const std::vector<Caso> casos = {
      {"4.00 without header",
       false,
       kNs4 + "/nfeStatusServicoNF",
       true,
       true,
       "<soap12:Envelope " + kAtributos + ">" + corpo4,
       {"20240501134500-ped-sta-soap.xml", "20240501134500-ped-sta.xml", "20240501134500-sta-soap.xml",
        "20240501134500-sta.xml"},
       true},
      {"pre-4.00 with cUF and versaoDados",
       true,
       kNs2 + "/nfeStatusServicoNF2",
       false,
       true,
       "<soap12:Envelope " + kAtributos + "><soap12:Header><nfeCabecMsg xmlns=\"" + kNs2 +
           "\"><cUF>35</cUF><versaoDados>3.10</versaoDados></nfeCabecMsg></soap12:Header><soap12:Body><nfeDadosMsg "
           "xmlns=\"" +
           kNs2 + "\">" + consulta3 + "</nfeDadosMsg></soap12:Body></soap12:Envelope>",
       {"20240501134500-ped-sta-soap.xml", "20240501134500-sta-soap.xml"},
       true},
      {"the action * goes empty, only the messages saved",
       false,
       "*",
       true,
       false,
       "<soap12:Envelope " + kAtributos + ">" + corpo4,
       {"20240501134500-ped-sta.xml", "20240501134500-sta.xml"},
       false},
      {"nothing saved",
       false,
       kNs4 + "/nfeStatusServicoNF",
       false,
       false,
       "<soap12:Envelope " + kAtributos + ">" + corpo4,
       {},
       true},
  };
  ScopedTimeZone zona("America/Sao_Paulo");
  ScopedClock relogio(std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{16} +
                      std::chrono::minutes{45});
  Controle("verificacoes=nao");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    Componente comp;
    comp.NFe.Configuracoes()->Geral()->SetSalvar(c.SalvarGeral);
    comp.NFe.Configuracoes()->WebServices()->SetSalvar(c.SalvarSoap);
    comp.NFe.Configuracoes()->Certificados()->SetVerificarValidade(false);
    TServicoTeste servico(&comp.NFe);
    servico.SetArqEnv("ped-sta");
    servico.SetArqResp("sta");
    servico.Cabecalho = c.Cabecalho;
    if (c.Cabecalho) {
      servico.Namespace = kNs2;
      servico.Versao = "3.10";
      servico.Dados = consulta3;
      servico.Endereco = Sefaz.Url("/NFe_SP_H/NfeStatusServico_3.10");
    } else {
      servico.Endereco = Sefaz.Url(kStatus);
    }
    servico.Acao = c.Acao;
    EXPECT_TRUE(servico.Executar());
    EXPECT_EQ(servico.CStat, 107);
    EXPECT_EQ(servico.Msg(), "Serviço em Operação");
    EXPECT_EQ(servico.EnvelopeSoap(), kDeclaracao + c.Envelope);
    const TSefazRequisicao r = Sefaz.Server.Requisicoes().back();
    EXPECT_EQ(r.Corpo, kDeclaracao + c.Envelope);
    EXPECT_EQ(r.TemSoapAction, c.TemSoapAction);
    EXPECT_EQ(ArquivosDe(comp.Pasta.Path().string()), c.Arquivos);
    for (const std::string& nome : c.Arquivos) {
      const std::string texto = ReadFile(comp.Pasta.File(nome));
      const bool envio = nome.find("ped-") != std::string::npos;
      const bool soap = nome.find("-soap") != std::string::npos;
      const std::string esperado =
          envio ? (soap ? servico.EnvelopeSoap() : servico.DadosMsg()) : (soap ? servico.RetornoWS() : servico.RetWS());
      // Gravar puts a declaration in front of what lacks one.
      EXPECT_NE(texto.find(esperado.substr(esperado.find("?>") == std::string::npos ? 0 : esperado.find("?>") + 2)),
                std::string::npos)
          << nome;
    }
    EXPECT_EQ(servico.Finalizacoes, 1);
    EXPECT_EQ(comp.Log.front(), "Inicio TServicoTeste");
  }
}

// The answer read in every envelope shape the authorities use, of the 4.00
// and the older layout.
TEST_F(DFeWebServiceTest, ReadsEveryShapeOfAnswer) {
  const std::string consulta3 =
      "<consStatServ versao=\"3.10\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><cUF>35</cUF>"
      "<xServ>STATUS</xServ></consStatServ>";
  Componente comp;
  comp.NFe.Configuracoes()->Certificados()->SetVerificarValidade(false);
  for (const TSefazFormaEnvelope& forma : SefazFormasEnvelope())
    for (const bool cabecalho : {false, true}) {
      SCOPED_TRACE(std::string(forma.Nome) + (cabecalho ? " 3.10" : " 4.00"));
      Controle("envelope=" + std::string(forma.Nome));
      TServicoTeste servico(&comp.NFe);
      servico.Cabecalho = cabecalho;
      servico.Endereco = Sefaz.Url(cabecalho ? "/NFe_SP_H/NfeStatusServico_3.10" : kStatus);
      if (cabecalho) {
        servico.Namespace = kNs2;
        servico.Acao = kNs2 + "/nfeStatusServicoNF2";
        servico.Versao = "3.10";
        servico.Dados = consulta3;
      }
      EXPECT_TRUE(servico.Executar());
      EXPECT_EQ(servico.CStat, 107);
      EXPECT_TRUE(servico.RetWS().starts_with("<retConsStatServ")) << servico.RetWS();
      EXPECT_NE(servico.RetornoWS().find("<" + std::string(forma.Prefixo) + ":Body>"), std::string::npos);
    }
  Controle("limpar=1");
}

// Before anything is sent or saved: no address, namespace or action.
TEST_F(DFeWebServiceTest, MissingAddressNamespaceOrAction) {
  Componente comp;
  comp.NFe.Configuracoes()->Geral()->SetSalvar(true);
  comp.NFe.Configuracoes()->WebServices()->SetSalvar(true);
  const int antes = Sefaz.Server.Recebidas();
  struct Caso {
    std::string Endereco, Namespace, Acao, Mensagem;
  };
  for (const Caso& c : std::vector<Caso>{
           {"", kNs4, "x", "URL não definida para: TServicoTeste"},
           {Sefaz.Url(kStatus), "", "x", "Servico não definido para: TServicoTeste"},
           {Sefaz.Url(kStatus), kNs4, "", "SoapAction não definido para: TServicoTeste"},
       }) {
    TServicoTeste servico(&comp.NFe);
    servico.SetArqEnv("ped-sta");
    servico.Endereco = c.Endereco;
    servico.Namespace = c.Namespace;
    servico.Acao = c.Acao;
    EXPECT_EQ(MessageOf([&] { servico.Executar(); }), c.Mensagem);
    EXPECT_EQ(servico.Finalizacoes, 0);
  }
  EXPECT_EQ(ArquivosDe(comp.Pasta.Path().string()), std::vector<std::string>{});
  EXPECT_EQ(Sefaz.Server.Recebidas(), antes);

  // A handler that takes the error lets the call go on as it can.
  comp.Tratar = true;
  TServicoVazio vazio(&comp.NFe);
  EXPECT_FALSE(vazio.Executar());
  EXPECT_NE(std::find(comp.Log.begin(), comp.Log.end(), "ERRO: DefinirURL não implementado para: TServicoVazio"),
            comp.Log.end());
  for (const char* linha :
       {"ERRO: Servico não definido para: TServicoVazio", "ERRO: DefinirDadosMsg não implementado para: TServicoVazio"})
    EXPECT_NE(std::find(comp.Log.begin(), comp.Log.end(), linha), comp.Log.end()) << linha;
}

// An answer without the payload: why, and what came of it, follow the
// message, and it is saved all the same.
TEST_F(DFeWebServiceTest, AnswerWithoutPayload) {
  Componente comp;
  comp.NFe.Configuracoes()->Geral()->SetSalvar(false);
  comp.NFe.Configuracoes()->WebServices()->SetSalvar(true);
  TServicoTeste servico(&comp.NFe);
  servico.SetArqResp("sta");
  servico.Endereco = Sefaz.Url("/eco");
  const std::string mensagem = MessageOf([&] { servico.Executar(); });
  ASSERT_FALSE(servico.RetornoWS().empty());
  EXPECT_EQ(mensagem, "Resposta do webservice inválida: elemento de resultado ausente em soap:Envelope\r\n" +
                          servico.RetornoWS());
  const std::vector<std::string> arquivos = ArquivosDe(comp.Pasta.Path().string());
  ASSERT_EQ(arquivos.size(), 1u);
  EXPECT_TRUE(arquivos[0].ends_with("-sta-soap.xml"));
  EXPECT_NE(ReadFile(comp.Pasta.File(arquivos[0])).find("<nfeDadosMsg"), std::string::npos);
  EXPECT_EQ(servico.Finalizacoes, 1);
}

// The expiry check: refused before sending with the check on; sent, and
// refused by the authority, with it off.
TEST_F(DFeWebServiceTest, ExpiredCertificate) {
  Componente comp(LegacyPfxFile());
  TServicoTeste servico(&comp.NFe);
  servico.Endereco = Sefaz.Url(kStatus);
  const int antes = Sefaz.Server.Recebidas();
  EXPECT_EQ(MessageOf([&] { servico.Executar(); }), "Data de Validade do Certificado já expirou: 02/10/2010");
  EXPECT_EQ(Sefaz.Server.Recebidas(), antes);
  EXPECT_EQ(comp.Log.back(), "ERRO: Data de Validade do Certificado já expirou: 02/10/2010");

  comp.NFe.Configuracoes()->Certificados()->SetVerificarValidade(false);
  EXPECT_FALSE(servico.Executar());
  EXPECT_EQ(servico.CStat, 281);
}

// The expiry instant itself passes; a second later does not.
TEST_F(DFeWebServiceTest, ExpiryInstant) {
  ScopedTimeZone zona("UTC");
  Componente comp(LegacyPfxFile());
  const TDateTime vencimento = comp.NFe.SSL().CertDataVenc();
  TServicoTeste servico(&comp.NFe);
  servico.Endereco = Sefaz.Url(kStatus);
  {
    ScopedClock relogio(UTCToInstant(vencimento));
    EXPECT_EQ(MessageOf([&] { servico.Executar(); }), "(no error)");
  }
  ScopedClock relogio(UTCToInstant(vencimento) + std::chrono::seconds{1});
  EXPECT_EQ(MessageOf([&] { servico.Executar(); }), "Data de Validade do Certificado já expirou: 02/10/2010");
}

// The transmit hook takes the place of the facade; an error code it leaves
// is a failure; retries and handled errors through OnTransmitError.
TEST_F(DFeWebServiceTest, TransmitHookAndRetries) {
  Componente comp;
  TServicoTeste servico(&comp.NFe);
  servico.Endereco = Sefaz.Url(kStatus);
  const std::string resposta =
      "<soap:Envelope><soap:Body><nfeResultMsg><retConsStatServ><cStat>107</cStat>"
      "</retConsStatServ></nfeResultMsg></soap:Body></soap:Envelope>";
  std::vector<std::string> enviados;
  std::vector<int> erros = {0};
  comp.NFe.SetOnTransmit([&](const std::string& Dados, const std::string& URL, const std::string& Acao,
                             const std::string& Mime, std::string& Resposta, int& Http, int& Interno) {
    enviados.push_back(Dados);
    EXPECT_EQ(URL, servico.Endereco);
    EXPECT_EQ(Acao, servico.Acao);
    EXPECT_EQ(Mime, "");
    Interno = erros[std::min(enviados.size(), erros.size()) - 1];
    Http = Interno ? 0 : 200;
    if (!Interno) Resposta = resposta;
  });
  EXPECT_TRUE(servico.Executar());
  EXPECT_EQ(servico.RetornoWS(), resposta);
  EXPECT_EQ(Sefaz.Server.Recebidas(), 0);

  enviados.clear();
  erros = {12029};
  EXPECT_EQ(MessageOf([&] { servico.Executar(); }), "Erro ao Transmitir");

  struct Caso {
    std::string Nome;
    std::vector<int> Erros;
    int Retentativas;  // how many retries the handler grants
    bool Tratar;
    std::string Mensagem;
    size_t Envios;
  };
  for (const Caso& c : std::vector<Caso>{
           {"retried until it goes", {12029, 12029, 0}, 5, false, "(no error)", 3},
           {"handled: empty answer", {12029}, 0, true, "Erro ao obter resposta do webservice.", 1},
           {"time-out even when a retry is asked", {10060}, 5, false, MensagemTempoEsgotado(servico.Endereco), 1},
           {"the engines' time-out too", {12002}, 5, false, MensagemTempoEsgotado(servico.Endereco), 1},
       }) {
    SCOPED_TRACE(c.Nome);
    enviados.clear();
    erros = c.Erros;
    int pedidas = 0;
    std::vector<std::pair<int, int>> codigos;
    comp.NFe.SetOnTransmitError([&](int Http, int Interno, const std::string& URL, const std::string& Dados,
                                    const std::string&, bool& Retentar, bool& Tratado) {
      codigos.emplace_back(Http, Interno);
      EXPECT_EQ(URL, servico.Endereco);
      EXPECT_EQ(Dados, servico.EnvelopeSoap());
      Retentar = pedidas++ < c.Retentativas;
      Tratado = c.Tratar;
    });
    EXPECT_EQ(MessageOf([&] { servico.Executar(); }), c.Mensagem);
    EXPECT_EQ(enviados.size(), c.Envios);
    for (const std::string& e : enviados) EXPECT_EQ(e, enviados.front());
    ASSERT_FALSE(codigos.empty());
    EXPECT_EQ(codigos.front(), std::make_pair(0, c.Erros.front()));
  }
}

// The facade's failures: a Fault (HTTP 500) and a stall cut by the time-out.
TEST_F(DFeWebServiceTest, FacadeFailures) {
  Componente comp;
  TServicoTeste servico(&comp.NFe);
  // An operation the address does not serve: the stand-in answers a Fault.
  servico.Endereco = Sefaz.Url(kStatus);
  servico.Namespace = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4";
  const std::string mensagem = MessageOf([&] { servico.Executar(); });
  EXPECT_NE(mensagem.find("\r\nErro HTTP: 500\r\n"), std::string::npos) << mensagem;
  EXPECT_TRUE(mensagem.starts_with("Erro Interno: ")) << mensagem;
  EXPECT_EQ(comp.Log.back(), "ERRO: " + mensagem);

  servico.Namespace = kNs4;
  Controle("travar=1");
  comp.NFe.Configuracoes()->WebServices()->SetTimeOut(1500);
  // On the caller's own path and on the worker's alike: the hook gets the
  // time-out's codes, the call ends in the time-out's exception and, the
  // stand-in having taken the request before it stalled, its message says
  // it may have been received.
  std::vector<std::pair<int, int>> codigos[2];
  for (const bool porThread : {false, true}) {
    SCOPED_TRACE(porThread);
    comp.NFe.Configuracoes()->WebServices()->SetTimeOutPorThread(porThread);
    bool pediuRetentar = false;
    comp.NFe.SetOnTransmitError(
        [&](int Http, int Interno, const std::string&, const std::string&, const std::string&, bool& Retentar, bool&) {
          codigos[porThread].emplace_back(Http, Interno);
          Retentar = !pediuRetentar;
          pediuRetentar = true;
        });
    EXPECT_THROW(
        {
          try {
            servico.Executar();
          } catch (const EQuilDFeExceptionTimeOut& E) {
            EXPECT_EQ(std::string(E.what()), MensagemTempoEsgotado(servico.Endereco, true));
            throw;
          }
        },
        EQuilDFeExceptionTimeOut);
    EXPECT_TRUE(pediuRetentar);
    ASSERT_FALSE(codigos[porThread].empty());
    EXPECT_EQ(codigos[porThread].front().second, 10060);
  }
  EXPECT_EQ(codigos[1], codigos[0]);
  Controle("limpar=1");
}

// An answer read by its mark, its declaration, then the charset of its
// Content-Type, in the decoding every reader of XML shares: a mark before
// the declaration hides neither, UTF-16 is read, ISO-8859-1 is Latin-1
// (0x80 is U+0080, not the euro of Windows-1252), another charset is read
// by iconv, UTF-8 that says nothing is UTF-8 whatever the charset, and an
// encoding not read, or a mark more, is said. The bodies in their encodings come from iconv.
TEST(DFeWebServiceRespostas, AnAnswerIsReadAsItsBytesSay) {
  const SelfSignedCert certificado;
  HttpPeer peer(certificado.Cert, certificado.Key);
  ASSERT_NE(peer.Port, 0);
  const auto em = [](const std::string& ACodificacao, const std::string& ATexto) {
    return test::Run({"iconv", "-f", "UTF-8", "-t", ACodificacao}, WithInput(ATexto)).Output;
  };
  const auto resposta = [](const std::string& ADeclaracao, const std::string& AMotivo) {
    return ADeclaracao +
           "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg xmlns=\"" +
           kNs4 +
           "\"><retConsStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
           "<cStat>107</cStat><xMotivo>" +
           AMotivo +
           "</xMotivo></retConsStatServ></nfeResultMsg></soap:Body>"
           "</soap:Envelope>";
  };
  const std::string motivo = "Servi\xC3\xA7o em Opera\xC3\xA7\xC3\xA3o";
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  const std::string utf16 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  const struct {
    const char* Caso;
    std::string Tipo, Corpo, Motivo, Erro;
  } casos[] = {
      {"a mark and a UTF-8 declaration, ISO-8859-1 in the charset", "application/soap+xml; charset=ISO-8859-1",
       "\xEF\xBB\xBF" + resposta(utf8, motivo), motivo, ""},
      {"UTF-16 with its mark", "application/soap+xml; charset=utf-16", em("UTF-16", resposta(utf16, motivo)), motivo,
       ""},
      {"UTF-16BE, no mark, no charset", "application/soap+xml", em("UTF-16BE", resposta(utf16, motivo)), motivo, ""},
      {"ISO-8859-1 in the charset alone", "application/soap+xml; charset=\"ISO-8859-1\"",
       em("ISO-8859-1", resposta("", "Servi\xC3\xA7o\xC2\x80 em Opera\xC3\xA7\xC3\xA3o")),
       "Servi\xC3\xA7o\xC2\x80 em Opera\xC3\xA7\xC3\xA3o", ""},
      // A charset the decoding has no table for is read by iconv; bytes
      // that are UTF-8 and say nothing are UTF-8, whatever the label.
      {"ISO-8859-15 in the charset alone", "application/soap+xml; charset=ISO-8859-15",
       em("ISO-8859-15", resposta("", motivo + " \xE2\x82\xAC")), motivo + " \xE2\x82\xAC", ""},
      {"UTF-8 bytes, ISO-8859-15 in the charset", "application/soap+xml; charset=ISO-8859-15",
       resposta("", motivo + " \xE2\x82\xAC"), motivo + " \xE2\x82\xAC", ""},
      {"an encoding not read", "application/soap+xml; charset=x-nenhuma", em("ISO-8859-1", resposta("", motivo)), "",
       "Resposta do webservice inválida: Codificação \"x-nenhuma\" não suportada no XML"},
      // A mark more, which libxml2 refuses too, hiding a declaration.
      {"two marks", "application/soap+xml; charset=utf-8", "\xEF\xBB\xBF\xEF\xBB\xBF" + resposta(utf8, motivo), "",
       "Resposta do webservice inválida: Marca de ordem de bytes fora do início do XML"},
  };
  Componente comp;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    // Every byte escaped: the peer reads the query byte for byte.
    std::string consulta = "/answer?h=";
    for (const char c : "Content-Type: " + caso.Tipo) consulta += "%" + ToHex(std::string(1, c));
    consulta += "&body=";
    for (const char c : caso.Corpo) consulta += "%" + ToHex(std::string(1, c));
    TServicoTeste servico(&comp.NFe);
    servico.Endereco = peer.Url(consulta);
    const std::string mensagem = MessageOf([&] { servico.Executar(); });
    if (!caso.Erro.empty()) {
      EXPECT_NE(mensagem.find(caso.Erro), std::string::npos) << mensagem;
      continue;
    }
    EXPECT_EQ(mensagem, "(no error)");
    EXPECT_EQ(servico.CStat, 107);
    EXPECT_EQ(servico.Msg(), caso.Motivo);
  }
}

// A log handler that takes the errors ends the call with false.
TEST_F(DFeWebServiceTest, HandledErrorsEndWithFalse) {
  Componente comp;
  comp.Tratar = true;
  TServicoTeste servico(&comp.NFe);
  servico.Endereco = Sefaz.Url("/eco");
  EXPECT_FALSE(servico.Executar());
  EXPECT_EQ(servico.Finalizacoes, 1);
}

// Visualizar shows the answer's log line through the seam; without the seam
// it is only logged.
TEST_F(DFeWebServiceTest, VisualizarShowsTheLogLine) {
  class TServicoComLog : public TServicoTeste {
  public:
    using TServicoTeste::TServicoTeste;

  protected:
    std::string GerarMsgLog() override { return "cStat " + std::to_string(CStat); }
  };
  Componente comp;
  comp.NFe.Configuracoes()->WebServices()->SetVisualizar(true);
  std::vector<std::string> mostradas;
  SetDFeMostrarMensagem([&](const std::string& M) { mostradas.push_back(M); });
  TServicoComLog servico(&comp.NFe);
  servico.Endereco = Sefaz.Url(kStatus);
  EXPECT_TRUE(servico.Executar());
  EXPECT_EQ(mostradas, std::vector<std::string>{"cStat 107"});
  comp.Tratar = true;
  EXPECT_TRUE(servico.Executar());
  EXPECT_EQ(mostradas.size(), 1u);
  SetDFeMostrarMensagem(nullptr);
  comp.Tratar = false;
  EXPECT_TRUE(servico.Executar());
  EXPECT_EQ(comp.Log.back(), "cStat 107");
}

TEST(DFeWebServiceOpcoes, AjustarOpcoes) {
  TQuilNFe nfe;
  TConfiguracoes& conf = *nfe.Configuracoes();
  conf.Geral()->SetFormatoAlerta("%MSG%");
  conf.Geral()->SetRetirarAcentos(false);
  conf.Geral()->SetRetirarEspacos(false);
  conf.Geral()->SetIdentarXML(true);
  conf.WebServices()->SetQuebradeLinha("#");
  conf.WebServices()->TimeZoneConf().SetModoDeteccao(tzManual);
  conf.WebServices()->TimeZoneConf().SetTimeZoneStr("-05:00");
  TServicoVazio servico(&nfe);

  TQuilXmlWriterOptions dom;
  servico.AjustarOpcoes(dom);
  EXPECT_EQ(dom.FormatoAlerta, "%MSG%");
  EXPECT_FALSE(dom.RetirarAcentos);
  EXPECT_FALSE(dom.RetirarEspacos);
  EXPECT_TRUE(dom.IdentarXML);
  EXPECT_EQ(dom.QuebraLinha, "#");
  EXPECT_NE(TimeZoneConf().TimeZoneStr(), "-05:00");

  TTimeZoneConf antes;
  antes.Assign(&TimeZoneConf());
  TGeradorOpcoes gerador;
  servico.AjustarOpcoes(gerador);
  EXPECT_EQ(gerador.FormatoAlerta, "%MSG%");
  EXPECT_FALSE(gerador.RetirarAcentos);
  EXPECT_FALSE(gerador.RetirarEspacos);
  EXPECT_TRUE(gerador.IdentarXML);
  EXPECT_EQ(gerador.QuebraLinha, "#");
  EXPECT_EQ(TimeZoneConf().ModoDeteccao(), tzManual);
  EXPECT_EQ(TimeZoneConf().TimeZoneStr(), "-05:00");
  TimeZoneConf().Assign(&antes);
}

// The integrator path: the envelope goes Base64 in the ANSI code page as
// the parameter "dados"; the answer is the seventh field, decoded the same
// way; shorter answers fail.
class DFeWebServiceIntegradorTest : public IntegradorTest {
protected:
  DFeWebServiceIntegradorTest() {
    Comp.NFe.SetIntegrador(&Integrador);
    Comp.NFe.Configuracoes()->Certificados()->SetVerificarValidade(false);
    Servico.Endereco = "https://127.0.0.1:1/NFe_SP_H/NfeStatusServico_4.00";
    Servico.Dados =
        "<consStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
        "<cUF>35</cUF><xServ>STATUS ção</xServ></consStatServ>";
  }
  ~DFeWebServiceIntegradorTest() override { Comp.NFe.SetIntegrador(nullptr); }

  class TServicoIntegrador : public TServicoTeste {
  public:
    using TServicoTeste::TServicoTeste;

  protected:
    void DefinirDadosIntegrador() override {
      TServicoTeste::DefinirDadosIntegrador();
      Integrador()->SetNomeComponente("NFCE");
      Integrador()->SetNomeMetodo("NFeStatusServico4");
    }
  };

  Componente Comp;
  TServicoIntegrador Servico{&Comp.NFe};
};

TEST_F(DFeWebServiceIntegradorTest, AnswersByNumberOfFields) {
  const std::string soap =
      "<soap:Envelope><soap:Body><nfeResultMsg><retConsStatServ><cStat>107</cStat><xMotivo>"
      "Serviço em Operação</xMotivo></retConsStatServ></nfeResultMsg></soap:Body></soap:Envelope>";
  const std::string b64 = EncodeBase64(Utf8ToCp1252(soap));
  struct Caso {
    std::string Retorno;
    std::string Mensagem;
  };
  const std::vector<Caso> casos = {
      {"1|2|3|4|5|6|" + b64, "(no error)"},
      {"1|2|Rejeitado pelo integrador|4|5|6", "Rejeitado pelo integrador"},
      {"1|2|Rejeitado", "Rejeitado"},
      {"1|2", "Resposta do Integrador inválida"},
  };
  std::vector<std::string> respostas;
  for (const Caso& c : casos)
    respostas.push_back(Envelope("AP", "<Resposta><retorno>" + c.Retorno + "</retorno></Resposta>"));
  FakeIntegrador& fake = Integrar(Plano(respostas));
  for (size_t i = 0; i < casos.size(); ++i) {
    SCOPED_TRACE(casos[i].Retorno);
    EXPECT_EQ(MessageOf([&] { Servico.Executar(); }), casos[i].Mensagem);
  }
  EXPECT_EQ(Servico.CStat, 107);
  ASSERT_EQ(fake.ComandosTomados(), 4);
  const std::vector<std::string> campos = fake.Comando(1);
  const std::string envelopeCp1252 = Utf8ToCp1252(Servico.EnvelopeSoap());
  EXPECT_NE(std::find(campos.begin(), campos.end(), "parametro=versaoDados=4.00"), campos.end());
  EXPECT_NE(std::find(campos.begin(), campos.end(), "parametro=cUF=35"), campos.end());
  EXPECT_NE(std::find(campos.begin(), campos.end(), "parametro=dados=" + EncodeBase64(envelopeCp1252)), campos.end());
}

// The answer's bytes are read once: in the ANSI code page when they say
// nothing, else as their declaration says; the text of an answer not in
// Base64 is UTF-8 already, whatever its declaration named.
TEST_F(DFeWebServiceIntegradorTest, TheAnswerIsDecodedOnce) {
  const std::string corpo =
      "<soap:Envelope><soap:Body><nfeResultMsg><retConsStatServ><cStat>107</cStat><xMotivo>"
      "Serviço em Operação</xMotivo></retConsStatServ></nfeResultMsg></soap:Body></soap:Envelope>";
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string escapado = EscaparValorXml(latin1 + corpo);
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"sem declaração, na página ANSI", EncodeBase64(Utf8ToCp1252(corpo))},
      {"declarada ISO-8859-1", EncodeBase64(Utf8ToCp1252(latin1 + corpo))},
      {"declarada UTF-8 e em UTF-8", EncodeBase64(utf8 + corpo)},
      {"declarada UTF-8 e na página ANSI", EncodeBase64(Utf8ToCp1252(utf8 + corpo))},
      {"texto, declarado ISO-8859-1", escapado},
  };
  std::vector<std::string> respostas;
  for (const auto& [nome, retorno] : casos)
    respostas.push_back(Envelope("AP", "<Resposta><retorno>1|2|3|4|5|6|" + retorno + "</retorno></Resposta>"));
  Integrar(Plano(respostas));
  for (const auto& [nome, retorno] : casos) {
    SCOPED_TRACE(nome);
    Servico.CStat = 0;
    EXPECT_TRUE(Servico.Executar());
    EXPECT_EQ(Servico.CStat, 107);
    EXPECT_EQ(Servico.Msg(), "Serviço em Operação");
  }
}

// A seventh field that is no Base64 is the answer as it is.
TEST_F(DFeWebServiceIntegradorTest, NotBase64IsTakenAsItIs) {
  Integrar(Plano({Envelope("AP",
                           "<Resposta><retorno>1|2|3|4|5|6|&lt;nfeResultMsg&gt;&lt;cStat&gt;107&lt;/cStat&gt;"
                           "&lt;/nfeResultMsg&gt;</retorno></Resposta>")}));
  EXPECT_TRUE(Servico.Executar());
  EXPECT_EQ(Servico.RetornoWS(), "<nfeResultMsg><cStat>107</cStat></nfeResultMsg>");
}

// The whole integrator path against the stand-in: the integrator passes the
// envelope on under the test certificate and hands the authority's answer
// back, which the service reads as from any other transport.
TEST_F(DFeWebServiceIntegradorTest, ThroughTheIntegratorToTheAuthority) {
  StandIn sefaz;
  const ClientCertificate& certificado = TestCertificates().Cnpj;
  Servico.Dados = kConsulta4;
  // The stand-in judges the certificate by the same clock, and the test
  // certificate is good from June 2024 on.
  Relogio.Advance(std::chrono::days(365));
  FakeIntegrador& fake =
      Integrar(PlanoRepassando({Envelope("AP", "<Resposta><retorno>1|2|3|4|5|6|{sefaz}</retorno></Resposta>")},
                               sefaz.Url(kStatus), certificado.CertPem, certificado.KeyPem));
  EXPECT_TRUE(Servico.Executar());
  EXPECT_EQ(Servico.CStat, 107);
  EXPECT_EQ(Servico.Msg(), "Serviço em Operação");
  EXPECT_TRUE(Servico.RetWS().starts_with("<retConsStatServ")) << Servico.RetWS();
  EXPECT_EQ(fake.ComandosTomados(), 1);
  const std::vector<TSefazRequisicao> requisicoes = sefaz.Server.Requisicoes();
  ASSERT_EQ(requisicoes.size(), 1u);
  const TSefazRequisicao& r = requisicoes.back();
  EXPECT_EQ(r.Metodo, "POST");
  EXPECT_EQ(r.Alvo, kStatus);
  EXPECT_EQ(r.Operacao, "NFeStatusServico4");
  EXPECT_EQ(r.Corpo, Servico.EnvelopeSoap());
  EXPECT_EQ(r.Certificado.ImpressaoDigital, certificado.Fingerprint());
  EXPECT_EQ(r.CStat, 107);
}

}  // namespace
}  // namespace quil
