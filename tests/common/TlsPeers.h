#pragma once
// TLS peers and credentials of the tests: certificates made at test time
// with the openssl command line, the pieces of the data PFX files as PEM and
// DER files, and openssl s_server on 127.0.0.1, stopped by the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"

namespace quil::test {

inline const std::string OpenSSLProgram = "/usr/bin/openssl";

inline std::string DataPfx(const std::string& Name) { return std::string(QUIL_TEST_DATA_DIR) + "/certs/" + Name; }

// The two current data PFX files (AES, password "minhasenha") and the old
// one (RC2/3DES, password "associacao").
struct PfxFile {
  std::string Path;
  std::string Password;
};
inline std::vector<PfxFile> CurrentPfxFiles() {
  return {{DataPfx("cert_cnpj_06157250000116_senha_minhasenha.pfx"), "minhasenha"},
          {DataPfx("cert_cpf_90483926086_minhasenha.pfx"), "minhasenha"}};
}
inline PfxFile LegacyPfxFile() { return {DataPfx("expired_certificate.pfx"), "associacao"}; }

// A self-signed certificate with its key, made by openssl req in a scratch
// folder: Cert and Key are PEM files.
class SelfSignedCert {
public:
  explicit SelfSignedCert(const std::string& Subject = "/C=BR/CN=localhost/O=Quil Test/OU=Unit",
                          const std::string& AltNames = "DNS:localhost,IP:127.0.0.1",
                          const std::string& Serial = "4660")
      : Cert(Dir.File("cert.pem")), Key(Dir.File("key.pem")) {
    Shell(OpenSSLProgram + " req -x509 -newkey rsa:2048 -nodes -days 2 -keyout '" + Key + "' -out '" + Cert +
          "' -subj '" + Subject + "' -addext 'subjectAltName=" + AltNames + "' -set_serial " + Serial + " 2>/dev/null");
  }
  // What `openssl x509 <Options>` says of the certificate.
  std::string X509(const std::string& Options) const {
    return Shell(OpenSSLProgram + " x509 -in '" + Cert + "' -noout " + Options);
  }

  TempDir Dir;
  std::string Cert;
  std::string Key;
};

// The client certificate and key of a PFX file as separate files: PEM, DER,
// and the key also as encrypted PEM (password "chave").
class PfxPieces {
public:
  explicit PfxPieces(const PfxFile& Pfx)
      : CertPem(Dir.File("cert.pem")),
        CertDer(Dir.File("cert.der")),
        KeyPem(Dir.File("key.pem")),
        KeyDer(Dir.File("key.der")),
        KeyEncryptedPem(Dir.File("key-enc.pem")) {
    const std::string in = " -in '" + Pfx.Path + "' -passin pass:" + Pfx.Password + " -legacy";
    Shell(OpenSSLProgram + " pkcs12" + in + " -clcerts -nokeys | " + OpenSSLProgram + " x509 -out '" + CertPem + "'");
    Shell(OpenSSLProgram + " x509 -in '" + CertPem + "' -outform DER -out '" + CertDer + "'");
    Shell(OpenSSLProgram + " pkcs12" + in + " -nocerts -nodes | " + OpenSSLProgram + " rsa -out '" + KeyPem +
          "' 2>/dev/null");
    // The DER key file in the RSA form (PKCS#1), which is what a key file
    // of that type holds.
    Shell(OpenSSLProgram + " rsa -in '" + KeyPem + "' -traditional -outform DER -out '" + KeyDer + "' 2>/dev/null");
    Shell(OpenSSLProgram + " rsa -in '" + KeyPem + "' -aes128 -passout pass:chave -out '" + KeyEncryptedPem +
          "' 2>/dev/null");
  }

  TempDir Dir;
  std::string CertPem;
  std::string CertDer;
  std::string KeyPem;
  std::string KeyDer;
  std::string KeyEncryptedPem;
};

// openssl s_server on 127.0.0.1 with the given options (after -accept), for
// as long as the object lives. Port stays 0 when it does not start.
class SServer {
public:
  explicit SServer(const std::vector<std::string>& Options) {
    Proc = StartOnConfigPort(
        [&](int ConfPort) {
          std::vector<std::string> argv = {OpenSSLProgram, "s_server", "-accept",
                                           "127.0.0.1:" + std::to_string(ConfPort)};
          argv.insert(argv.end(), Options.begin(), Options.end());
          return std::make_unique<ChildProcess>(argv, Dir.Path() / "s_server.log");
        },
        Port);
    if (!Proc) Port = 0;
  }
  std::string Log() const { return ReadFile(Dir.Path() / "s_server.log"); }
  std::string Url(const std::string& Path = "/") const { return "https://127.0.0.1:" + std::to_string(Port) + Path; }

  TempDir Dir;
  std::unique_ptr<ChildProcess> Proc;
  int Port = 0;
};

// s_server with a certificate of its own that demands a client certificate
// (chains of up to Depth certificates) and answers every GET with its status
// page, which shows the client certificate it got.
class DemandingServer {
public:
  explicit DemandingServer(const std::vector<std::string>& More = {}, int Depth = 1)
      : Server([&] {
          std::vector<std::string> options = {"-cert", Cert.Cert, "-key", Cert.Key, "-Verify", std::to_string(Depth),
                                              "-www"};
          options.insert(options.end(), More.begin(), More.end());
          return options;
        }()),
        Port(Server.Port) {}
  std::string Url(const std::string& Path = "/") const { return Server.Url(Path); }

  SelfSignedCert Cert;
  SServer Server;
  int Port;
};

}  // namespace quil::test
