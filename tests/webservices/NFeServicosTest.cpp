// The status, lot and receipt services against the stand-in tax authority:
// documents of the samples read, written and signed by the project, sent in
// lots, authorised, and each one ending as an nfeProc that the schema takes
// and xmlsec1 verifies; the refusals with their reasons; the waits between
// receipt queries on a clock that never really waits.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/writer/ini/ConversoresNFe.h"
#include "security/InstalarDFeSSL.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"
#include "tests/common/SefazStandIn.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestClock.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/xml/XmlTestSupport.h"
#include "webservices/NFeWebServices.h"
#include "webservices/ServicosNFe.h"

namespace quil {
namespace {

using namespace test;

constexpr std::string_view kCNPJCertificado = "06157250000116";

// An NF-e component that signs with the CNPJ test certificate and reaches
// the stand-in through the services INI it wrote for its port.
struct Emissor {
  Emissor(StandIn& Sefaz, TqmtModeloDF Modelo, std::string_view UF, bool VersoesAnteriores = false) {
    InstalarDFeSSL(NFe.SSL());
    InstalarConversoresNFe(NFe);
    InstalarServicosNFe(NFe);
    TConfiguracoesNFe& conf = *NFe.Configuracoes();
    conf.Geral()->SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    conf.Geral()->SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
    conf.Geral()->SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
    conf.Geral()->SetModeloDF(Modelo);
    conf.Geral()->SetSalvar(false);
    conf.Geral()->SetIdCSC("000001");
    conf.Geral()->SetCSC("0123456789ABCDEF0123456789ABCDEF");
    conf.Certificados()->SetArquivoPFX(kPfxCNPJ);
    conf.Certificados()->SetSenha("minhasenha");
    conf.WebServices()->SetUF(UF);
    conf.WebServices()->SetAmbiente(TqmtTipoAmbiente::taHomologacao);
    conf.WebServices()->SetTimeOut(PatienceMs);
    conf.WebServices()->SetSalvar(false);
    conf.Arquivos()->SetSalvar(false);
    conf.Arquivos()->SetPathSalvar(Pasta.File("salvar"));
    conf.Arquivos()->SetPathNFe(Pasta.File("nfe"));
    conf.Arquivos()->SetPathSchemas(kEsquemasPL009);
    WriteFile(Pasta.File("servicos.ini"), Sefaz.Server.ServicosIni(VersoesAnteriores));
    conf.Arquivos()->SetIniServicos(Pasta.File("servicos.ini"));
    NFe.SetOnGerarLog([this](const std::string& Linha, bool& Tratado) {
      Log.push_back(Linha);
      Tratado = false;
    });
  }

  // A sample document issued by the certificate's company, numbered nNF,
  // changed by Ajuste, written and signed.
  NotaFiscal& Nota(const std::string& Amostra, int nNF, const std::function<void(TNFe&)>& Ajuste = {}) {
    NotaFiscal& nota = NFe.NotasFiscais().Add();
    nota.LerXML(ReadFile(SampleNFe(Amostra)));
    TNFe& nfe = nota.NFe();
    nfe.Emit.CNPJCPF = kCNPJCertificado;
    nfe.Ide.tpAmb = TqmtTipoAmbiente::taHomologacao;
    nfe.Ide.tpEmis = TqmtTipoEmissao::teNormal;
    nfe.Ide.nNF = nNF;
    nfe.Ide.cNF = 10000000 + nNF;
    if (Ajuste) Ajuste(nfe);
    nota.Assinar();
    return nota;
  }

  // The next signature changes the text first and signs it with the same
  // certificate, whatever the document's issuer.
  void AlterarAntesDeAssinar(std::function<std::string(std::string)> Alterar) {
    NFe.SetOnAntesDeAssinar([this, Alterar = std::move(Alterar)](std::string& Xml, const std::string& Doc,
                                                                 const std::string& Inf, const std::string&,
                                                                 const std::string&, const std::string&) {
      Xml = Assinador.SSL.Assinar(Alterar(Xml), Doc, Inf, "", "", "", "", "");
    });
  }

  TempDir Pasta;
  TQuilNFe NFe;
  FacadeXml Assinador;
  std::vector<std::string> Log;
};

class NFeServicosTest : public ::testing::Test {
protected:
  std::string Controle(const std::string& Consulta) {
    return Shell("/usr/bin/curl -sk --max-time 120 '" + Sefaz.Url("/controle?" + Consulta) + "'");
  }
  // The lot, and its receipt queried when it got one: what the service set
  // does with them, each refusal raised with its reason.
  static bool Enviar(Emissor& E, const std::string& Lote, bool Sincrono = false, bool Zipado = false) {
    TNFeRecepcao lote(&E.NFe, &E.NFe.NotasFiscais());
    lote.SetLote(Lote);
    lote.SetSincrono(Sincrono);
    lote.SetZipado(Zipado);
    if (!lote.Executar()) {
      if (lote.Recibo().empty()) throw EQuilDFeException(lote.Msg());
    } else if (lote.Sincrono() && lote.Recibo().empty()) {
      return true;
    }
    TNFeRetRecepcao retorno(&E.NFe, &E.NFe.NotasFiscais());
    retorno.SetRecibo(lote.Recibo());
    if (!retorno.Executar()) throw EQuilDFeException(retorno.Msg());
    return true;
  }
  // The requests that reached an operation.
  std::vector<TSefazRequisicao> Pedidos(const std::string& Operacao) {
    std::vector<TSefazRequisicao> pedidos;
    for (const TSefazRequisicao& r : Sefaz.Server.Requisicoes())
      if (r.Operacao == Operacao) pedidos.push_back(r);
    return pedidos;
  }

  StandIn Sefaz;
};

TEST_F(NFeServicosTest, StatusOfBothLayouts) {
  for (const bool anterior : {false, true}) {
    SCOPED_TRACE(anterior ? "3.10" : "4.00");
    Sefaz.Server.LimparRequisicoes();
    Emissor e(Sefaz, TqmtModeloDF::moNFe, "SP", anterior);
    if (anterior) e.NFe.Configuracoes()->Geral()->SetVersaoDF(TqmtVersaoDF::ve310);
    e.NFe.Configuracoes()->WebServices()->SetAjustaAguardaConsultaRet(true);
    std::vector<TStatusQuilNFe> estados;
    e.NFe.SetOnStatusChange([&](TObject*) { estados.push_back(e.NFe.Status()); });
    TNFeStatusServico status(&e.NFe);
    ASSERT_TRUE(status.Executar()) << status.Msg();
    EXPECT_EQ(status.cStat(), 107);
    EXPECT_EQ(status.xMotivo(), "Serviço em Operação");
    EXPECT_EQ(status.Msg(), "Serviço em Operação\r\n");
    EXPECT_EQ(status.cUF(), 35);
    EXPECT_EQ(status.versao(), anterior ? "3.10" : "4.00");
    EXPECT_EQ(status.TMed(), 1);
    EXPECT_EQ(e.NFe.Configuracoes()->WebServices()->AguardarConsultaRet(), 1000u);
    EXPECT_EQ(estados, (std::vector<TStatusQuilNFe>{TStatusQuilNFe::stNFeStatusServico, TStatusQuilNFe::stIdle}));
    const std::vector<TSefazRequisicao> pedidos = Pedidos(anterior ? "NfeStatusServico2" : "NFeStatusServico4");
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].Servico, anterior ? "NfeStatusServico_3.10" : "NfeStatusServico_4.00");
    EXPECT_EQ(ContainsStr(pedidos[0].Corpo, "<versaoDados>3.10</versaoDados>"), anterior);
    ASSERT_FALSE(e.Log.empty());
    EXPECT_TRUE(StartsStr("Versão Layout: " + status.versao() + " \r\nAmbiente: 2\r\n", e.Log.back())) << e.Log.back();
  }
}

// The lot in processing twice before its protocols: each document ends as
// an nfeProc the schema takes, whose NFe xmlsec1 verifies.
TEST_F(NFeServicosTest, AsynchronousLotAuthorisedEndToEnd) {
  Controle("processando=2");
  Sefaz.Server.SetPastaSchemas(kEsquemasPL009);
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  e.Nota("nfe_layout4.xml", 101);
  e.Nota("nfe_layout4.xml", 102);
  TestClock relogio(std::chrono::system_clock::now());

  TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
  lote.SetLote("42");
  ASSERT_TRUE(lote.Executar()) << lote.Msg();
  EXPECT_EQ(lote.cStat(), 103);
  EXPECT_EQ(lote.Recibo().size(), 15u);
  TNFeRetRecepcao retorno(&e.NFe, &e.NFe.NotasFiscais());
  retorno.SetRecibo(lote.Recibo());
  ASSERT_TRUE(retorno.Executar()) << retorno.Msg();
  EXPECT_EQ(retorno.cStat(), 100);
  EXPECT_EQ(retorno.Msg(), "Autorizado o uso da NF-e");

  std::vector<int> respostas;
  for (const TSefazRequisicao& r : Sefaz.Server.Requisicoes())
    if (!r.Operacao.empty()) respostas.push_back(r.CStat);
  EXPECT_EQ(respostas, (std::vector<int>{103, 105, 105, 104}));
  EXPECT_EQ(relogio.Sleeps(), (std::vector<int>{0, 1000, 1000}));
  EXPECT_EQ(Pedidos("NFeAutorizacao4").at(0).Servico, "NfeAutorizacao_4.00");

  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    NotaFiscal& nota = e.NFe.NotasFiscais().Items(i);
    EXPECT_TRUE(nota.Confirmada());
    EXPECT_EQ(nota.NFe().procNFe.digVal, nota.NFe().signature.DigestValue);
    EXPECT_EQ(nota.NFe().procNFe.nProt.size(), 15u);
    EXPECT_EQ(retorno.NFeRetorno().ProtDFe.Items(i)->chDFe, nota.NumID());
    WriteFile(e.Pasta.File("proc.xml"), nota.XMLOriginal());
    const VereditoXmllint veredito = Xmllint(kEsquemasPL009 + "procNFe_v4.00.xsd", e.Pasta.File("proc.xml"));
    EXPECT_TRUE(veredito.Valido) << (veredito.Erros.empty() ? nota.XMLOriginal() : veredito.Erros[0]);
    EXPECT_EQ(Xmlsec1Verifica(e.Pasta.File("proc.xml"), "infNFe"), 0);
  }
}

TEST_F(NFeServicosTest, MixedResultsOnlyProcessedFilesRewritten) {
  Controle("denegar=2");
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  TArquivosConfNFe& arquivos = *e.NFe.Configuracoes()->Arquivos();
  e.Nota("nfe_layout4.xml", 201);
  e.Nota("nfe_layout4.xml", 202);
  e.AlterarAntesDeAssinar(
      [](std::string Xml) { return StringReplace(Xml, "<cNF>10000203</cNF>", "<cNF>10000999</cNF>", {}); });
  e.Nota("nfe_layout4.xml", 203);
  std::vector<std::string> antes;
  for (int i = 0; i < 3; ++i) {
    NotaFiscal& nota = e.NFe.NotasFiscais().Items(i);
    ASSERT_TRUE(nota.GravarXML());
    antes.push_back(ReadFile(nota.NomeArq()));
  }
  arquivos.SetSalvar(true);
  arquivos.SetSalvarApenasNFeProcessadas(true);

  TNotasFiscais& notas = e.NFe.NotasFiscais();
  TNFeRecepcao lote(&e.NFe, &notas);
  lote.SetLote("7");
  ASSERT_TRUE(lote.Executar()) << lote.Msg();
  TNFeRetRecepcao retorno(&e.NFe, &notas);
  retorno.SetRecibo(lote.Recibo());
  ASSERT_TRUE(retorno.Executar()) << retorno.Msg();
  EXPECT_EQ(notas.Items(0).cStat(), 100);
  EXPECT_EQ(notas.Items(1).cStat(), 302);
  EXPECT_EQ(notas.Items(2).cStat(), 502);
  EXPECT_EQ(retorno.Msg(),
            "Nota(s) não confirmadas:\r\n202->302-Uso Denegado: Irregularidade fiscal do destinatário\r\n"
            "203->502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos "
            "correspondentes\r\n");
  EXPECT_EQ(retorno.ChaveNFe(), notas.Items(0).NumID());
  EXPECT_EQ(retorno.Protocolo(), notas.Items(0).NFe().procNFe.nProt);
  EXPECT_TRUE(StartsStr("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc", ReadFile(notas.Items(0).NomeArq())));
  EXPECT_EQ(ReadFile(notas.Items(1).NomeArq()), antes[1]);
  EXPECT_EQ(ReadFile(notas.Items(2).NomeArq()), antes[2]);
}

}  // namespace
}  // namespace quil
