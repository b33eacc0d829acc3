// Token keys (A3) through the platform-store provider: a SoftHSM2 token
// under a private configuration, the test key imported into it and its
// certificate in a folder store. Signatures are compared with openssl's
// by the same key; whether the process is logged in is asked of the
// module itself, through a session of the test's own (the module shares
// one login among all sessions of a process).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "nfe/component/DFeException.h"
#include "platform/win/WinInet.h"
#include "security/DFeWinCrypt.h"
#include "tests/common/Errors.h"
#include "tests/security/DFeWinCryptLojasTest.h"

namespace quil {
namespace {

using test::EntradaDeTeste;
using test::FacadeDaLoja;
using test::LojasDeTeste;
using test::MessageOf;
using test::OpenSSLProgram;
using test::TChaveDaEntrada;

constexpr const char* kModulo = "/usr/lib/softhsm/libsofthsm2.so";
constexpr const char* kURI = "pkcs11:token=quil-teste;object=chave;type=private";

// The token, made once for the process (the module reads its configuration
// once), and the key pair in it.
class Token {
public:
  static Token& Um() {
    static Token token;
    return token;
  }
  std::string ChaveSimples() const { return Dir.File("chave.pem"); }
  std::string Certificado() const { return Dir.File("cert.pem"); }

  // The state of a session of the test's own: logged in or not.
  bool Logado() const {
    void* biblioteca = ::dlopen(kModulo, RTLD_NOW | RTLD_LOCAL);
    auto obter = reinterpret_cast<CK_C_GetFunctionList>(::dlsym(biblioteca, "C_GetFunctionList"));
    CK_FUNCTION_LIST* f = nullptr;
    obter(&f);
    const CK_RV iniciou = f->C_Initialize(nullptr);
    CK_ULONG n = 0;
    f->C_GetSlotList(CK_TRUE, nullptr, &n);
    std::vector<CK_SLOT_ID> slots(n);
    f->C_GetSlotList(CK_TRUE, slots.data(), &n);
    bool logado = false;
    for (CK_SLOT_ID slot : slots) {
      CK_TOKEN_INFO token{};
      f->C_GetTokenInfo(slot, &token);
      if (std::string(reinterpret_cast<const char*>(token.label), 10) != "quil-teste") continue;
      CK_SESSION_HANDLE s = 0;
      if (f->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &s) == CKR_OK) {
        CK_SESSION_INFO info{};
        f->C_GetSessionInfo(s, &info);
        logado = info.state == CKS_RO_USER_FUNCTIONS;
        f->C_CloseSession(s);
      }
    }
    if (iniciou == CKR_OK) f->C_Finalize(nullptr);
    ::dlclose(biblioteca);
    return logado;
  }

  test::TempDir Dir;

private:
  Token() {
    std::filesystem::create_directories(Dir.File("tokens"));
    test::WriteFile(Dir.File("softhsm2.conf"), "directories.tokendir = " + Dir.File("tokens") +
                                                   "\nobjectstore.backend = file\nlog.level = ERROR\n");
    ::setenv("SOFTHSM2_CONF", Dir.File("softhsm2.conf").c_str(), 1);
    test::Shell("softhsm2-util --init-token --free --label quil-teste --pin 1234 --so-pin 5678 >/dev/null");
    test::Shell(OpenSSLProgram + " req -x509 -newkey rsa:2048 -nodes -days 30 -keyout '" + ChaveSimples() + "' -out '" +
                Certificado() + "' -subj '/C=BR/CN=EMPRESA DO TOKEN:06157250000116' -set_serial 0xA3 " + "2>/dev/null");
    test::Shell("softhsm2-util --import '" + ChaveSimples() +
                "' --token quil-teste --label chave --id 01 --pin 1234 >/dev/null");
    SetModuloPKCS11(kModulo);
  }
};

// The token's certificate in a folder store, its key named by the URI.
struct LojaDoToken {
  LojaDoToken() {
    const std::string pasta = Lojas.Pasta("usuario", "My");
    std::filesystem::copy_file(Token::Um().Certificado(), pasta + "/token.pem");
    test::WriteFile(pasta + "/token.key", std::string(kURI) + "\n");
  }
  LojasDeTeste Lojas;
};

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
    const std::string assinatura =
        test::Run({OpenSSLProgram, "dgst", "-" + nome, "-binary", "-sign", token.ChaveSimples(), arquivo}).Output;
    EXPECT_EQ(f.SSL.CalcHash(dados, digest, TSSLHashOutput::outBinary, true), assinatura);
    EXPECT_TRUE(f.SSL.ValidarHash(dados, digest, assinatura, true));
  }

  // A token key never leaves it.
  try {
    f.SSL.SSLCryptClass().CertPFXData();
    ADD_FAILURE() << "exported";
  } catch (const EQuilDFeExceptionNoPrivateKey& E) {
    EXPECT_EQ(E.Message(), "Certificado não permite Exportar Chave Privada.");
  }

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
  const TCertContextWinApi* contexto = f.SSL.CertContextWinApi();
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
      EXPECT_NE(tudo.find("EMPRESA DO TOKEN"), std::string::npos) << tudo;
    }
    InternetCloseHandle(pedido);
  }
}

}  // namespace
}  // namespace quil
