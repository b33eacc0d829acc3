// The platform-store provider on the road to the stand-in tax authority:
// a key from a folder store and a key in a token each sign a document
// (checked by xmlsec1) and present their certificate to the stand-in,
// which answers a status request only to a certificate it knows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/runtime/Utf8.h"
#include "nfe/component/DFeException.h"
#include "tests/common/Errors.h"
#include "tests/common/SefazStandIn.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/security/DFeWinCryptLojasTest.h"
#include "tests/security/TokenDeTeste.h"

namespace quil {
namespace {

using namespace test;

const std::string kCaminhoStatus = "/NFe_SP_H/NfeStatusServico_4.00";
const std::string kAcaoStatus = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF";

const std::string kEvento =
    "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento "
    "Id=\"ID1101113521031234567800019055001000000001100000001001\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb>"
    "<CNPJ>06157250000116</CNPJ></infEvento></evento>";

// The facade as the document component sets it for this provider, with
// the transport ATransporte.
void Configurar(TDFeSSL& ASSL, TSSLHttpLib ATransporte) {
  ASSL.SetSSLHttpLib(ATransporte);
  ASSL.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  ASSL.SetSSLDgst(TSSLDgst::dgstSHA1);
  ASSL.SetTimeOut(PatienceMs);
}

// Signs the event, which xmlsec1 then verifies, and asks the stand-in for
// its status.
void AssinaEEnvia(TDFeSSL& ASSL, const std::string& AUrl, const TempDir& ADir) {
  const std::string assinado = ASSL.Assinar(kEvento, "evento", "infEvento");
  const std::string arquivo = ADir.File("evento.xml");
  WriteFile(arquivo, assinado);
  EXPECT_EQ(Xmlsec1Verifica(arquivo, "infEvento"), 0) << assinado;
  std::string erro;
  EXPECT_TRUE(ASSL.VerificarAssinatura(assinado, erro, "infEvento")) << erro;
  const std::string resposta = ASSL.Enviar(StatusEnvelope("4.00"), AUrl, kAcaoStatus);
  EXPECT_NE(resposta.find("<cStat>107</cStat>"), std::string::npos) << resposta;
}

// Each transport that takes the provider's certificate context.
class DFeWinCryptSefaz : public ::testing::TestWithParam<TSSLHttpLib> {
protected:
  void SetUp() override {
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
  }
};

TEST_P(DFeWinCryptSefaz, AFolderStoreKeySignsAndSends) {
  StandIn sefaz;
  LojasDeTeste lojas;
  const std::string serie = lojas.AdicionarPecas(TestCertificates().CnpjPieces, "segredo");
  FacadeDaLoja f;
  Configurar(f.SSL, GetParam());
  f.SSL.SetNumeroSerie(serie);
  f.SSL.SetSenha("segredo");
  AssinaEEnvia(f.SSL, sefaz.Url(kCaminhoStatus), lojas.Dir);
  EXPECT_EQ(f.SSL.CertTipo(), TSSLTipoCertificado::tpcA1);
}

TEST_P(DFeWinCryptSefaz, ATokenKeySignsAndSends) {
  Token& token = Token::Um();
  TSefazServer sefaz;
  sefaz.AdicionarCertificado(ReadFile(token.Certificado()));
  sefaz.Start();
  LojaDoToken loja;
  FacadeDaLoja f;
  Configurar(f.SSL, GetParam());
  f.SSL.SetNumeroSerie("A3");
  f.SSL.SetSenha("1234");
  AssinaEEnvia(f.SSL, "https://127.0.0.1:" + std::to_string(sefaz.Port()) + kCaminhoStatus, loja.Lojas.Dir);
  EXPECT_EQ(f.SSL.CertTipo(), TSSLTipoCertificado::tpcA3);
  // Without the certificate the stand-in refuses the connection.
  f.SSL.SetUseCertificateHTTP(false);
  EXPECT_THROW(f.SSL.Enviar(StatusEnvelope("4.00"),
                            "https://127.0.0.1:" + std::to_string(sefaz.Port()) + kCaminhoStatus, kAcaoStatus),
               EQuilDFeException);
}

INSTANTIATE_TEST_SUITE_P(Transportes, DFeWinCryptSefaz,
                         ::testing::Values(TSSLHttpLib::httpIndy, TSSLHttpLib::httpWinHttp, TSSLHttpLib::httpWinINet),
                         [](const ::testing::TestParamInfo<TSSLHttpLib>& Info) {
                           return std::string(Info.param == TSSLHttpLib::httpIndy      ? "Indy"
                                              : Info.param == TSSLHttpLib::httpWinHttp ? "WinHttp"
                                                                                       : "WinINet");
                         });

}  // namespace
}  // namespace quil
