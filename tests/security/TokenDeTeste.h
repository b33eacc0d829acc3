#pragma once
// A SoftHSM2 token for the tests of token keys: made once for the test
// program under a private configuration (the module reads it once per
// process), with the test key imported into it; its certificate in a
// folder store whose key file names the token key by URI; and whether the
// process is logged in, asked of the module through a session of the
// test's own (the module shares one login among all sessions of a
// process).
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/WinCrypt.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/common/TlsPeers.h"
#include "tests/security/DFeWinCryptLojasTest.h"

namespace quil::test {

inline constexpr const char* kModulo = "/usr/lib/softhsm/libsofthsm2.so";
inline constexpr const char* kURI = "pkcs11:token=quil-teste;object=chave;type=private";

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

  TempDir Dir;

private:
  Token() {
    std::filesystem::create_directories(Dir.File("tokens"));
    WriteFile(Dir.File("softhsm2.conf"),
              "directories.tokendir = " + Dir.File("tokens") + "\nobjectstore.backend = file\nlog.level = ERROR\n");
    ::setenv("SOFTHSM2_CONF", Dir.File("softhsm2.conf").c_str(), 1);
    Shell("softhsm2-util --init-token --free --label quil-teste --pin 1234 --so-pin 5678 >/dev/null");
    Shell(OpenSSLProgram + " req -x509 -newkey rsa:2048 -nodes -days 30 -keyout '" + ChaveSimples() + "' -out '" +
          Certificado() + "' -subj '/C=BR/CN=EMPRESA DO TOKEN:06157250000116' -set_serial 0xA3 " + "2>/dev/null");
    Shell("softhsm2-util --import '" + ChaveSimples() +
          "' --token quil-teste --label chave --id 01 --pin 1234 >/dev/null");
    SetModuloPKCS11(kModulo);
  }
};

// The token's certificate in a folder store, its key named by the URI.
struct LojaDoToken {
  LojaDoToken() {
    const std::string pasta = Lojas.Pasta("usuario", "My");
    std::filesystem::copy_file(Token::Um().Certificado(), pasta + "/token.pem");
    WriteFile(pasta + "/token.key", std::string(kURI) + "\n");
  }
  LojasDeTeste Lojas;
};

}  // namespace quil::test
