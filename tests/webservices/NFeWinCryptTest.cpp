// The platform-store provider on the whole road: a key from a folder store
// and a key in a token each sign documents with the libxml2 signer and
// present their certificate through the request handles' transport to the
// stand-in tax authority, which answers the status and authorises a lot.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/runtime/Utf8.h"
#include "tests/common/Oracle.h"
#include "tests/common/TestClock.h"
#include "tests/common/TlsPeers.h"
#include "tests/security/DFeWinCryptLojasTest.h"
#include "tests/security/TokenDeTeste.h"
#include "tests/webservices/EmissorNFe.h"
#include "webservices/NFeWebServices.h"

namespace quil {
namespace {

using namespace test;

// The status, then a lot of two documents authorised whose nfeProc xmlsec1
// verifies.
void StatusELote(StandIn& Sefaz, const std::function<void(TConfiguracoesNFe&)>& Certificado, TSSLTipoCertificado Tipo) {
  Sefaz.Server.SetPastaSchemas(kEsquemasPL009);
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS", false, Certificado);
  // The receipt query's waits pass on a clock of the test's own.
  TestClock relogio(std::chrono::system_clock::now());
  TNFeStatusServico status(&e.NFe);
  ASSERT_TRUE(status.Executar()) << status.Msg();
  EXPECT_EQ(status.cStat(), 107);
  EXPECT_EQ(e.NFe.SSL().CertTipo(), Tipo);

  e.Nota("nfe_layout4.xml", 201);
  e.Nota("nfe_layout4.xml", 202);
  TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
  lote.SetLote("65");
  ASSERT_TRUE(lote.Executar()) << lote.Msg();
  EXPECT_EQ(lote.cStat(), 103);
  TNFeRetRecepcao retorno(&e.NFe, &e.NFe.NotasFiscais());
  retorno.SetRecibo(lote.Recibo());
  ASSERT_TRUE(retorno.Executar()) << retorno.Msg();
  EXPECT_EQ(retorno.cStat(), 100);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    NotaFiscal& nota = e.NFe.NotasFiscais().Items(i);
    EXPECT_TRUE(nota.Confirmada());
    WriteFile(e.Pasta.File("proc.xml"), nota.XMLOriginal());
    EXPECT_EQ(Xmlsec1Verifica(e.Pasta.File("proc.xml"), "infNFe"), 0) << nota.XMLOriginal();
  }
}

TEST(NFeWinCrypt, AFolderStoreKeyHasALotAuthorised) {
  StandIn sefaz;
  LojasDeTeste lojas;
  const std::string serie = lojas.AdicionarPecas(TestCertificates().CnpjPieces, "segredo");
  StatusELote(
      sefaz,
      [&](TConfiguracoesNFe& conf) {
        conf.Geral()->SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
        conf.Geral()->SetSSLHttpLib(TSSLHttpLib::httpIndy);
        conf.Certificados()->SetNumeroSerie(serie);
        conf.Certificados()->SetSenha("segredo");
      },
      TSSLTipoCertificado::tpcA1);
}

// The preset of the platform stores: the folder-store key, the request
// engine's WinHTTP back end and the libxml2 signer; then the same provider
// through its WinINet back end.
TEST(NFeWinCrypt, ThePlatformStorePresetHasALotAuthorised) {
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  for (const bool winINet : {false, true}) {
    SCOPED_TRACE(winINet ? "WinINet" : "WinHTTP");
    StandIn sefaz;
    LojasDeTeste lojas;
    const std::string serie = lojas.AdicionarPecas(TestCertificates().CnpjPieces, "segredo");
    StatusELote(
        sefaz,
        [&](TConfiguracoesNFe& conf) {
          conf.Geral()->SetSSLLib(TSSLLib::libWinCrypt);
          if (winINet) conf.Geral()->SetSSLHttpLib(TSSLHttpLib::httpWinINet);
          conf.Certificados()->SetNumeroSerie(serie);
          conf.Certificados()->SetSenha("segredo");
        },
        TSSLTipoCertificado::tpcA1);
    const TSefazRequisicao ultima = sefaz.Server.Requisicoes().back();
    const THttpRequest pedido{ultima.Metodo, ultima.Alvo, ultima.Versao, ultima.Cabecalhos, ultima.Corpo};
    EXPECT_EQ(pedido.Header("User-Agent"), winINet ? "WinINet Quil/1.0" : "WinHTTP Quil/1.0");
  }
}

TEST(NFeWinCrypt, ATokenKeyHasALotAuthorised) {
  Token& token = Token::Um();
  StandIn sefaz;
  sefaz.Server.AdicionarCertificado(ReadFile(token.Certificado()));
  LojaDoToken loja;
  StatusELote(
      sefaz,
      [&](TConfiguracoesNFe& conf) {
        conf.Geral()->SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
        conf.Geral()->SetSSLHttpLib(TSSLHttpLib::httpIndy);
        conf.Certificados()->SetNumeroSerie("A3");
        conf.Certificados()->SetSenha("1234");
      },
      TSSLTipoCertificado::tpcA3);
  EXPECT_FALSE(token.Logado());
}

}  // namespace
}  // namespace quil
