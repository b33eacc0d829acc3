// The certificate layer's stores, names, serial numbers, key containers
// and PFX export, against the openssl command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/WinCrypt.h"
#include "tests/common/Errors.h"
#include "tests/common/FileTraps.h"
#include "tests/common/TlsPeers.h"

namespace quil::test {
namespace {

// A store folder under a scratch root of the user's location.
struct Loja {
  Loja() { SetCertStoreRaiz(CERT_SYSTEM_STORE_CURRENT_USER, Dir.File("")); }
  ~Loja() { SetCertStoreRaiz(CERT_SYSTEM_STORE_CURRENT_USER, ""); }
  Loja(const Loja&) = delete;
  Loja& operator=(const Loja&) = delete;
  std::string Certificado(const std::string& ANome, const std::string& ASujeito, const std::string& ASerie) {
    std::filesystem::create_directories(Dir.File("My"));
    const std::string pem = Dir.File("My/" + ANome + ".pem");
    Shell(OpenSSLProgram + " req -x509 -newkey rsa:2048 -nodes -days 2 -keyout '" + Dir.File(ANome + ".chave") +
          "' -out '" + pem + "' -utf8 -subj '" + ASujeito + "' -multivalue-rdn -set_serial " + ASerie + " 2>/dev/null");
    return Dir.File(ANome + ".chave");
  }
  std::unique_ptr<TCertStoreWinApi> Abrir() const {
    return CertOpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG, "My");
  }
  TempDir Dir;
};

TEST(CertStore, NamesReadAsThePlatformWritesThem) {
  struct Caso {
    std::string Sujeito, Texto;
  };
  const std::vector<Caso> casos = {
      {"/C=BR/ST=SP/L=Sao Paulo/O=Quil/CN=Nome", "CN=Nome, O=Quil, L=Sao Paulo, S=SP, C=BR"},
      {"/C=BR/CN=Nome/emailAddress=a@b.com.br", "E=a@b.com.br, CN=Nome, C=BR"},
      {"/C=BR/O=Um, Dois/CN=Diz \"oi\"", "CN=\"Diz \"\"oi\"\"\", O=\"Um, Dois\", C=BR"},
      {"/C=BR/OU=A+OU=B/CN=Varios", "CN=Varios, OU=A + OU=B, C=BR"},
      {"/C=BR/CN=Ação Ltda", "CN=Ação Ltda, C=BR"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Sujeito);
    Loja loja;
    loja.Certificado("a", c.Sujeito, "1");
    const auto store = loja.Abrir();
    ASSERT_TRUE(store);
    ASSERT_EQ(store->Count(), 1);
    EXPECT_EQ(CertNameToStr(*store->Certificado(0), false), c.Texto);
    EXPECT_EQ(CertNameToStr(*store->Certificado(0), true), c.Texto);
  }
}

TEST(CertStore, SerialNumbersAreHeldAsTheDerContentReversed) {
  struct Caso {
    std::string Serie, Bytes;
  };
  for (const Caso& c : std::vector<Caso>{{"0x80ABCDEF", std::string("\xEF\xCD\xAB\x80\x00", 5)},
                                         {"0x7F", "\x7F"},
                                         {"0x0100", std::string("\x00\x01", 2)}}) {
    Loja loja;
    loja.Certificado("a", "/CN=a", c.Serie);
    const auto store = loja.Abrir();
    ASSERT_EQ(store->Count(), 1);
    EXPECT_EQ(CertSerialNumberBlob(*store->Certificado(0)), c.Bytes) << c.Serie;
  }
}

// The store is the user's, read as every program reads it: a certificate
// given by a link to one kept elsewhere is listed where the link leads;
// what is no regular file there (a fifo no writer opens, a link to one, a
// folder, a link that leads nowhere) is left out at once, never read nor
// waited on, in a child an alarm would end.
TEST(CertStore, WhatIsNoRegularFileInAStoreIsLeftOut) {
  Loja loja;
  loja.Certificado("a", "/CN=a", "1");
  TempDir outra;
  loja.Certificado("e", "/CN=e", "5");
  std::filesystem::rename(loja.Dir.File("My/e.pem"), outra.File("alheio.pem"));
  ASSERT_EQ(::mkfifo(loja.Dir.File("My/b.pem").c_str(), 0644), 0);
  std::filesystem::create_symlink(outra.File("alheio.pem"), loja.Dir.File("My/c.pem"));
  std::filesystem::create_directory(loja.Dir.File("My/d.pem"));
  std::filesystem::create_symlink(loja.Dir.File("My/b.pem"), loja.Dir.File("My/f.pem"));
  std::filesystem::create_symlink(outra.File("nada.pem"), loja.Dir.File("My/g.pem"));
  EXPECT_EQ(InAChild([&] {
              const auto store = loja.Abrir();
              if (!store) return std::string("none");
              std::string series;
              for (int i = 0; i < store->Count(); ++i)
                series += std::to_string(static_cast<int>(CertSerialNumberBlob(*store->Certificado(i)).at(0))) + " ";
              return series;
            }),
            "1 5 ");
}

TEST(CertStore, AnEntryWithoutAKeyHasNoneAndCannotBeExportedWithOne) {
  Loja loja;
  loja.Certificado("a", "/CN=a", "1");
  const auto store = loja.Abrir();
  ASSERT_EQ(store->Count(), 1);
  uint32_t spec = 0;
  EXPECT_FALSE(CryptAcquireCertificatePrivateKey(*store->Certificado(0), 0, spec));
  EXPECT_EQ(GetLastError(), NTE_NO_KEY);
  TCryptKeyProvInfo info;
  EXPECT_FALSE(CertGetKeyProvInfo(*store->Certificado(0), info));
  std::string pfx;
  EXPECT_FALSE(PFXExportCertStoreEx(*store, "x", EXPORT_PRIVATE_KEYS | REPORT_NO_PRIVATE_KEY, pfx));
  // Without the report the certificate goes alone.
  ASSERT_TRUE(PFXExportCertStoreEx(*store, "x", EXPORT_PRIVATE_KEYS, pfx));
  const std::string arquivo = loja.Dir.File("s.pfx");
  WriteFile(arquivo, pfx);
  const std::string info2 = Shell(OpenSSLProgram + " pkcs12 -in '" + arquivo + "' -passin pass:x -nodes 2>&1");
  EXPECT_NE(info2.find("subject=CN = a"), std::string::npos) << info2;
  EXPECT_EQ(info2.find("PRIVATE KEY"), std::string::npos);
}

TEST(CertStore, AContainerOfPfxDataLivesUntilDeleted) {
  const PfxFile dados = CurrentPfxFiles().at(0);
  const auto store = PFXImportCertStore(ReadFile(dados.Path), dados.Password, CRYPT_EXPORTABLE);
  ASSERT_TRUE(store);
  TCryptKeyProvInfo info;
  ASSERT_TRUE(CertGetKeyProvInfo(*store->Certificado(0), info));
  std::unique_ptr<TCryptProvWinApi> prov;
  ASSERT_TRUE(CryptAcquireContext(prov, info.ContainerName, info.ProvName, info.ProvType, 0));
  std::string blob;
  EXPECT_TRUE(CryptExportKey(*prov, PRIVATEKEYBLOB, blob));
  EXPECT_TRUE(CryptAcquireContext(prov, info.ContainerName, info.ProvName, info.ProvType, CRYPT_DELETEKEYSET));
  EXPECT_FALSE(prov);
  EXPECT_FALSE(CryptAcquireContext(prov, info.ContainerName, info.ProvName, info.ProvType, 0));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
  EXPECT_FALSE(CryptAcquireCertificatePrivateKey(*store->Certificado(0)));
  // A key imported into a context of its own does not leave it again.
  std::unique_ptr<TCryptProvWinApi> verificacao;
  ASSERT_TRUE(CryptAcquireContext(verificacao, "", "", PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
  ASSERT_TRUE(CryptImportKey(*verificacao, blob));
  EXPECT_FALSE(CryptExportKey(*verificacao, PRIVATEKEYBLOB, blob));
  EXPECT_EQ(GetLastError(), NTE_BAD_KEY_STATE);
  EXPECT_FALSE(CryptCreateHash(*verificacao, 0x8009));
  EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
}

}  // namespace
}  // namespace quil::test
