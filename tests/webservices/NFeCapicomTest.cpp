// The presets of the provider over COM-shaped certificates on the whole
// road: a folder-store key found by serial number signs with the signer
// over COM-shaped XML documents and is presented through the socket
// transport and through the request engine's WinINet back end to the
// stand-in tax authority, which answers the status and authorises a lot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/common/TlsPeers.h"
#include "tests/security/DFeWinCryptLojasTest.h"
#include "tests/webservices/StatusELote.h"

namespace quil {
namespace {

using namespace test;

TEST(NFeCapicom, BothPresetsHaveALotAuthorised) {
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  for (const TSSLLib preset : {TSSLLib::libCapicomMorvanSoap, TSSLLib::libCapicom}) {
    const bool winINet = preset == TSSLLib::libCapicom;
    SCOPED_TRACE(winINet ? "libCapicom" : "libCapicomMorvanSoap");
    StandIn sefaz;
    LojasDeTeste lojas;
    const std::string serie = lojas.AdicionarPecas(TestCertificates().CnpjPieces, "segredo");
    StatusELote(
        sefaz,
        [&](TConfiguracoesNFe& conf) {
          conf.Geral()->SetSSLLib(preset);
          conf.Certificados()->SetNumeroSerie(serie);
          conf.Certificados()->SetSenha("segredo");
        },
        TSSLTipoCertificado::tpcA1);
    const TSefazRequisicao ultima = sefaz.Server.Requisicoes().back();
    const THttpRequest pedido{ultima.Metodo, ultima.Alvo, ultima.Versao, ultima.Cabecalhos, ultima.Corpo};
    if (winINet) {
      EXPECT_EQ(pedido.Header("User-Agent"), "WinINet Quil/1.0");
    }
  }
}

}  // namespace
}  // namespace quil
