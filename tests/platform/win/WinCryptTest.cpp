#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/WinCrypt.h"
#include "tests/common/Errors.h"
#include "tests/common/TlsPeers.h"

namespace quil::test {
namespace {

std::string Der(x509_st* Certificado) {
  unsigned char* der = nullptr;
  const int n = i2d_X509(Certificado, &der);
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<size_t>(n > 0 ? n : 0));
  OPENSSL_free(der);
  return bytes;
}

// The DER form of every certificate of a PEM text, as openssl writes it.
std::vector<std::string> DerDosPem(const std::string& Pem) {
  std::vector<std::string> ders;
  const std::string fim = "-----END CERTIFICATE-----";
  for (size_t at = Pem.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
       at = Pem.find("-----BEGIN CERTIFICATE-----", at + 1)) {
    const size_t ate = Pem.find(fim, at) + fim.size();
    ders.push_back(Run({OpenSSLProgram, "x509", "-outform", "DER"}, WithInput(Pem.substr(at, ate - at))).Output);
  }
  return ders;
}

std::string Pkcs12(const PfxFile& Pfx, const std::string& Opcoes) {
  return Shell(OpenSSLProgram + " pkcs12 -in '" + Pfx.Path + "' -passin pass:" + Pfx.Password + " -legacy " + Opcoes);
}

std::vector<PfxFile> TodosOsPfx() {
  std::vector<PfxFile> todos = CurrentPfxFiles();
  todos.push_back(LegacyPfxFile());
  return todos;
}

TEST(WinCrypt, EveryDataFileImportsWithItsKeyAndChain) {
  for (const PfxFile& pfx : TodosOsPfx()) {
    SCOPED_TRACE(pfx.Path);
    const std::string dados = ReadFile(pfx.Path);
    EXPECT_TRUE(PFXIsPFXBlob(dados));
    EXPECT_TRUE(PFXVerifyPassword(dados, pfx.Password));
    EXPECT_FALSE(PFXVerifyPassword(dados, pfx.Password + "x"));
    EXPECT_FALSE(PFXVerifyPassword(dados, ""));

    std::unique_ptr<TCertStoreWinApi> store = PFXImportCertStore(dados, pfx.Password, CRYPT_EXPORTABLE);
    ASSERT_TRUE(store);
    const std::vector<std::string> cadeiaEsperada = DerDosPem(Pkcs12(pfx, "-cacerts -nokeys"));
    ASSERT_EQ(store->Count(), static_cast<int>(cadeiaEsperada.size()) + 1);
    const TCertContextWinApi& principal = *store->Certificado(0);
    EXPECT_EQ(principal.CertEncoded(), DerDosPem(Pkcs12(pfx, "-clcerts -nokeys")).at(0));
    EXPECT_TRUE(principal.Exportavel());
    EXPECT_TRUE(CryptAcquireCertificatePrivateKey(principal));
    std::vector<std::string> cadeia;
    for (x509_st* outro : principal.Cadeia()) cadeia.push_back(Der(outro));
    std::vector<std::string> esperada = cadeiaEsperada;
    std::sort(cadeia.begin(), cadeia.end());
    std::sort(esperada.begin(), esperada.end());
    EXPECT_EQ(cadeia, esperada);
    // The other certificates are in the store too, without a key.
    for (int i = 1; i < store->Count(); ++i) {
      EXPECT_FALSE(CryptAcquireCertificatePrivateKey(*store->Certificado(i)));
      EXPECT_NE(GetLastError(), 0u);
      EXPECT_NE(std::find(cadeiaEsperada.begin(), cadeiaEsperada.end(), store->Certificado(i)->CertEncoded()),
                cadeiaEsperada.end());
    }
    EXPECT_EQ(store->Certificado(store->Count()), nullptr);
    EXPECT_EQ(store->Certificado(-1), nullptr);
    EXPECT_FALSE(PFXImportCertStore(dados, "errada", 0));
    EXPECT_NE(GetLastError(), 0u);
  }
}

TEST(WinCrypt, TheContextOfTheKeyIsFound) {
  const PfxFile pfx = LegacyPfxFile();
  std::unique_ptr<TCertStoreWinApi> store;
  const TCertContextWinApi* contexto = nullptr;
  PFXDataToCertContextWinApi(ReadFile(pfx.Path), pfx.Password, store, contexto);
  ASSERT_TRUE(store);
  ASSERT_NE(contexto, nullptr);
  EXPECT_EQ(contexto, store->Certificado(0));
  EXPECT_NE(contexto->ChavePrivada(), nullptr);
  EXPECT_EQ(contexto->Cadeia().size(), 2u);
}

// PFX data of the test certificate whose contents are encrypted with one
// password and whose integrity code is made with another.
std::string PfxComDuasSenhas(const std::string& Conteudo, const std::string& Mac) {
  SelfSignedCert cert;
  FILE* f = fopen(cert.Cert.c_str(), "r");
  X509* x509 = PEM_read_X509(f, nullptr, nullptr, nullptr);
  fclose(f);
  f = fopen(cert.Key.c_str(), "r");
  EVP_PKEY* chave = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  fclose(f);
  PKCS12* p12 = PKCS12_create(Conteudo.c_str(), "teste", chave, x509, nullptr, 0, 0, 0, 0, 0);
  PKCS12_set_mac(p12, Mac.c_str(), -1, nullptr, 0, 0, nullptr);
  unsigned char* der = nullptr;
  const int n = i2d_PKCS12(p12, &der);
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  PKCS12_free(p12);
  EVP_PKEY_free(chave);
  X509_free(x509);
  return bytes;
}

TEST(WinCrypt, EachFailureHasItsMessageAndLeavesTheStoreAsItWas) {
  const PfxFile pfx = CurrentPfxFiles().at(0);
  SelfSignedCert semChave;
  const std::string soCertificado = Shell(OpenSSLProgram + " pkcs12 -export -nokeys -in '" + semChave.Cert +
                                          "' -passout pass:minhasenha 2>/dev/null");
  const struct {
    std::string Dados, Senha, Mensagem;
  } casos[] = {
      {"", "minhasenha", "PFXDataToCertContextWinApi: DadosPFX informado não são válidos"},
      {"não é PFX", "minhasenha", "PFXDataToCertContextWinApi: DadosPFX informado não são válidos"},
      {ReadFile(pfx.Path).substr(0, 1000), "minhasenha",
       "PFXDataToCertContextWinApi: DadosPFX informado não são válidos"},
      {ReadFile(pfx.Path), "errada", "PFXDataToCertContextWinApi: Senha informada está errada"},
      {soCertificado, "minhasenha",
       "PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada."},
  };
  std::unique_ptr<TCertStoreWinApi> store = std::make_unique<TCertStoreWinApi>();
  const TCertStoreWinApi* antes = store.get();
  const TCertContextWinApi* contexto = nullptr;
  for (const auto& caso : casos) {
    EXPECT_EQ(MessageOf([&] { PFXDataToCertContextWinApi(caso.Dados, caso.Senha, store, contexto); }), caso.Mensagem);
    EXPECT_EQ(store.get(), antes);
    EXPECT_EQ(contexto, nullptr);
  }

  // The password matches the integrity code but opens nothing: the import
  // fails with OpenSSL's error code in hexadecimal.
  const std::string duasSenhas = PfxComDuasSenhas("conteudo", "codigo");
  EXPECT_TRUE(PFXVerifyPassword(duasSenhas, "codigo"));
  const std::string mensagem = MessageOf([&] { PFXDataToCertContextWinApi(duasSenhas, "codigo", store, contexto); });
  const std::string inicio = "PFXDataToCertContextWinApi: Falha em \"PFXImportCertStore\" Erro: ";
  ASSERT_EQ(mensagem.substr(0, inicio.size()), inicio);
  EXPECT_EQ(mensagem.size(), inicio.size() + 8);
  char codigo[16];
  std::snprintf(codigo, sizeof codigo, "%08X", GetLastError());
  EXPECT_EQ(mensagem.substr(inicio.size()), codigo);
  EXPECT_EQ(store.get(), antes);
}

}  // namespace
}  // namespace quil::test
