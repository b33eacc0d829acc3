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
#include "tests/webservices/StatusELote.h"
#include "webservices/NFeWebServices.h"

namespace quil {
namespace {

using namespace test;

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
