// Token keys (A3) through the platform-store provider. Signatures are
// compared with openssl's by the same key; whether the process is logged
// in is asked of the module itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nfe/component/DFeException.h"
#include "platform/win/WinInet.h"
#include "security/DFeWinCrypt.h"
#include "tests/common/Errors.h"
#include "tests/security/DFeWinCryptLojasTest.h"
#include "tests/security/TokenDeTeste.h"

namespace quil {
namespace {

using test::EntradaDeTeste;
using test::FacadeDaLoja;
using test::LojaDoToken;
using test::LojasDeTeste;
using test::MessageOf;
using test::OpenSSLProgram;
using test::TChaveDaEntrada;
using test::Token;

// Loads a certificate whose key lives in a token through the SSL facade, then checks both what the
// facade reports and what the module reports. Each test sets up the token and its store before the
// facade, then picks the certificate by serial number, and the PIN given as password decides
// whether loading logs in. The login and the list of PINs are state outside the facade, so the
// tests look at them directly after loading, unloading or a refused PIN. The last test carries the
// same certificate into a TLS request.
TEST(DFeWinCryptToken, ATokenKeyIsA3SignsInTheTokenAndLogsOutAtUnload) {
  Token& token = Token::Um();
  LojaDoToken loja;
  FacadeDaLoja f;
  f.SSL.SetNumeroSerie("A3");
  f.SSL.SetSenha("1234");
  EXPECT_FALSE(token.Logado());
  f.SSL.CarregarCertificado();
  EXPECT_EQ(f.SSL.CertTipo(), TSSLTipoCertificado::tpcA3);
  EXPECT_EQ(f.SSL.CertNumeroSerie(), "00A3");
  EXPECT_NE(TDFeWinCrypt::ListaDePins().find("00A3,"), std::string::npos);
  EXPECT_TRUE(token.Logado());

  const std::string dados = "dados assinados no token";
  const std::string arquivo = loja.Lojas.Dir.File("dados");
  test::WriteFile(arquivo, dados);
  for (const auto& [digest, nome] : std::vector<std::pair<TSSLDgst, std::string>>{
           {TSSLDgst::dgstSHA1, "sha1"}, {TSSLDgst::dgstSHA256, "sha256"}, {TSSLDgst::dgstSHA512, "sha512"}}) {
    SCOPED_TRACE(nome);
    // The name becomes openssl's option, so "sha256" gives "-sha256". Comparing bytes works only
    // because the signature is deterministic; a randomised scheme would differ on each run.
    const std::string assinatura =
        test::Run({OpenSSLProgram, "dgst", "-" + nome, "-binary", "-sign", token.ChaveSimples(), arquivo}).Output;
    EXPECT_EQ(f.SSL.CalcHash(dados, digest, TSSLHashOutput::outBinary, true), assinatura);
    EXPECT_TRUE(f.SSL.ValidarHash(dados, digest, assinatura, true));
  }

  // A token key never leaves it.
  try {
    f.SSL.SSLCryptClass().CertPFXData();
    // Reached only when the export returns; an exception of another type escapes the catch and
    // fails the test as well.
    ADD_FAILURE() << "exported";
  } catch (const EQuilDFeExceptionNoPrivateKey& E) {
    EXPECT_EQ(E.Message(), "Certificado não permite Exportar Chave Privada.");
  }

  // The facade is still alive here, so the logout and the dropped PIN come from the unload and not
  // from its destructor.
  f.SSL.DescarregarCertificado();
  EXPECT_FALSE(token.Logado());
  EXPECT_EQ(TDFeWinCrypt::ListaDePins().find("00A3,"), std::string::npos);
}

TEST(DFeWinCryptToken, AWrongPinEmptiesThePassword) {
  Token& token = Token::Um();
  LojaDoToken loja;
  FacadeDaLoja f;
  f.SSL.SetNumeroSerie("A3");
  f.SSL.SetSenha("9999");
  EXPECT_EQ(MessageOf([&] { f.SSL.CarregarCertificado(); }),
            "O cartão não pode ser acessado porque o PIN errado foi apresentado.");
  // The load that follows depends on this: no new password is set, so it runs without a PIN.
  EXPECT_EQ(f.SSL.Senha(), "");
  EXPECT_FALSE(f.SSL.CertificadoLido());
  EXPECT_FALSE(token.Logado());
  EXPECT_EQ(TDFeWinCrypt::ListaDePins().find("00A3,"), std::string::npos);
  // Without a PIN the key loads but cannot sign.
  f.SSL.CarregarCertificado();
  EXPECT_EQ(f.SSL.CertTipo(), TSSLTipoCertificado::tpcA3);
  EXPECT_THROW(f.SSL.CalcHash("x", TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true), EQuilDFeException);
}

// The request handle presents the token's key to a server that demands a
// client certificate: the handshake signs in the token.
TEST(DFeWinCryptToken, ATokenKeyServesMutualTls) {
  Token::Um();
  LojaDoToken loja;
  FacadeDaLoja f;
  f.SSL.SetNumeroSerie("A3");
  f.SSL.SetSenha("1234");
  test::DemandingServer servidor;
  ASSERT_NE(servidor.Port, 0);
  // Nothing has loaded the certificate explicitly, so asking for the context has to do it.
  const TCertContextWinApi* contexto = f.SSL.CertContextWinApi();
  // The pass without a certificate is the control: it must fail, which shows that the server
  // really demands one. Each pass opens its own request, so the option set in the first does not
  // reach the second.
  for (bool comCertificado : {true, false}) {
    SCOPED_TRACE(comCertificado);
    HINTERNET pedido = HttpOpenRequest("teste", "GET", servidor.Url(), "");
    ASSERT_NE(pedido, nullptr);
    if (comCertificado) {
      ASSERT_TRUE(InternetSetOption(pedido, INTERNET_OPTION_CLIENT_CERT_CONTEXT, contexto, CERT_CONTEXT_SIZE));
    }
    const bool enviado = HttpSendRequest(pedido, "", "");
    EXPECT_EQ(enviado, comCertificado) << GetLastError();
    if (enviado) {
      std::string pagina(65536, '\0');
      uint32_t lidos = 0;
      std::string tudo;
      while (InternetReadFile(pedido, pagina.data(), 65536, lidos) && lidos > 0) tudo.append(pagina.data(), lidos);
      EXPECT_NE(tudo.find("Client certificate"), std::string::npos) << tudo;
      // The subject's name in the page ties the handshake to the token's certificate, not just to
      // some certificate.
      EXPECT_NE(tudo.find("EMPRESA DO TOKEN"), std::string::npos) << tudo;
    }
    InternetCloseHandle(pedido);
  }
}

}  // namespace
}  // namespace quil
