#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "foundation/util/SocketUtil.h"
#include "net/ssl/SslOpenSSL.h"
#include "tests/common/FileTraps.h"
#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/TlsPeers.h"

namespace quil {
namespace {

using namespace test;

std::unique_ptr<TCustomSSL> OpenSSLPlugIn(TTCPBlockSocket* Socket) { return std::make_unique<TSSLOpenSSL>(Socket); }

std::string Chomp(std::string Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
  return Text;
}

// OpenSSL's text for an error code, from the command line.
std::string ErrText(int Code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(Code));
  return Chomp(Shell(OpenSSLProgram + " errstr " + hex));
}

// What follows "Name=" up to the end of its line in openssl's output.
std::string Field(const std::string& Output, const std::string& Name) {
  const size_t at = Output.find(Name + "=");
  if (at == std::string::npos) return {};
  const size_t start = at + Name.size() + 1;
  return Output.substr(start, Output.find('\n', start) - start);
}

std::string Hex(std::string_view Bytes, bool Colons) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : Bytes) {
    if (Colons && !out.empty()) out += ':';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A TCP socket with the OpenSSL plug-in, connected to a loopback port; each
// handshake step waits with Patience.
class TlsClient {
public:
  TlsClient() : Sock(OpenSSLPlugIn) { Sock.SetConnectionTimeout(PatienceMs); }
  TSSLOpenSSL& SSL() { return static_cast<TSSLOpenSSL&>(Sock.SSL()); }
  bool Open(int Port) {
    Sock.Connect("127.0.0.1", std::to_string(Port));
    if (Sock.LastError() != 0) return false;
    Sock.SSLDoConnect();
    return Sock.LastError() == 0;
  }
  // Everything the peer sends until it closes (or Patience passes without data).
  std::string ReadToClose() {
    std::string all;
    while (Sock.LastError() == 0) all += Sock.RecvPacket(PatienceMs);
    return all;
  }
  // The status page of s_server -www.
  std::string Page() {
    Sock.SendString("GET / HTTP/1.0\r\n\r\n");
    return ReadToClose();
  }

  TTCPBlockSocket Sock;
};

TEST(SslOpenSSL, InstalledAsThePlugInOfNewSockets) {
  InstallSSLOpenSSL();
  TTCPBlockSocket s;
  EXPECT_EQ(s.SSL().LibName(), "ssl_openssl");
  EXPECT_EQ(s.SSL().Ciphers, "DEFAULT");
  EXPECT_TRUE(static_cast<TSSLOpenSSL&>(s.SSL()).AllowUnsafeLegacyRenegotiation());
  const std::string cli = Shell(OpenSSLProgram + " version");
  EXPECT_NE(cli.find("(Library: " + s.SSL().LibVersion() + ")"), std::string::npos) << cli;
  // Without a connection there is nothing to shake hands over.
  EXPECT_FALSE(s.SSL().Connect());
  EXPECT_EQ(s.SSL().GetVerifyCert(), 1);
  EXPECT_EQ(s.SSL().GetPeerSerialNo(), -1);
  EXPECT_EQ(s.SSL().GetPeerSubject(), "");
}

// s_server pins its side; its status page names the version and cipher that
// were agreed.
TEST(SslOpenSSL, ProtocolPinning) {
  SelfSignedCert cert;
  const struct {
    std::vector<std::string> server;
    TSSLType type;
    const char* version;  // nullptr: the handshake fails
  } cases[] = {
      {{"-tls1_3"}, LT_all, "TLSv1.3"},     {{}, LT_all, "TLSv1.3"},
      {{"-tls1_2"}, LT_all, "TLSv1.2"},     {{}, LT_TLSv1_2, "TLSv1.2"},
      {{"-tls1_3"}, LT_TLSv1_3, "TLSv1.3"}, {{"-tls1_3"}, LT_TLSv1_2, nullptr},
      {{"-tls1_2"}, LT_TLSv1_3, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options = {"-cert", cert.Cert, "-key", cert.Key, "-www"};
    options.insert(options.end(), c.server.begin(), c.server.end());
    SServer server(options);
    ASSERT_NE(server.Port, 0) << server.Log();
    TlsClient client;
    client.SSL().SSLType = c.type;
    const bool ok = client.Open(server.Port);
    ASSERT_EQ(ok, c.version != nullptr) << c.version << " " << client.Sock.LastErrorDesc();
    if (ok) {
      EXPECT_TRUE(client.SSL().SSLEnabled());
      EXPECT_EQ(client.SSL().GetSSLVersion(), c.version);
      const std::string page = client.Page();
      EXPECT_NE(page.find("New, " + client.SSL().GetSSLVersion() + ", Cipher is " + client.SSL().GetCipherName()),
                std::string::npos)
          << page;
    } else {
      EXPECT_EQ(client.Sock.LastError(), 10091);
      EXPECT_FALSE(client.SSL().SSLEnabled());
      EXPECT_EQ(client.Sock.LastErrorDesc(), ErrText(client.SSL().LastError()));
      EXPECT_NE(client.Sock.LastErrorDesc().find("SSL routines"), std::string::npos);
    }
  }
}

// No SSLv2 or SSLv3 here: no context, and OpenSSL's text says why.
TEST(SslOpenSSL, RetiredProtocolsGetNoContext) {
  SelfSignedCert cert;
  SServer server({"-cert", cert.Cert, "-key", cert.Key, "-www"});
  ASSERT_NE(server.Port, 0);
  for (TSSLType type : {LT_SSLv2, LT_SSLv3}) {
    TlsClient client;
    client.SSL().SSLType = type;
    EXPECT_FALSE(client.Open(server.Port));
    EXPECT_EQ(client.Sock.LastError(), 10091);
    EXPECT_EQ(client.Sock.LastErrorDesc(), ErrText(client.SSL().LastError()));
  }
}

TEST(SslOpenSSL, PeerDataAgreesWithOpensslX509) {
  SelfSignedCert cert("/C=BR/CN=peer.example/O=Quil Test/OU=Unit", "DNS:peer.example", "4660");
  SServer server({"-cert", cert.Cert, "-key", cert.Key, "-www"});
  ASSERT_NE(server.Port, 0);
  TlsClient client;
  ASSERT_TRUE(client.Open(server.Port)) << client.Sock.LastErrorDesc();
  TSSLOpenSSL& ssl = client.SSL();
  EXPECT_EQ(ssl.GetPeerSubject(), Field(cert.X509("-subject -nameopt compat"), "subject"));
  EXPECT_EQ(ssl.GetPeerIssuer(), Field(cert.X509("-issuer -nameopt compat"), "issuer"));
  EXPECT_EQ(ssl.GetPeerName(), "peer.example");
  EXPECT_EQ(ssl.GetPeerSerialNo(), std::stoi(Field(cert.X509("-serial"), "serial"), nullptr, 16));
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08x", ssl.GetPeerNameHash());
  EXPECT_EQ(std::string(hash) + "\n", cert.X509("-subject_hash"));
  EXPECT_EQ(Hex(ssl.GetPeerFingerprint(), true), Field(cert.X509("-fingerprint -sha1"), "sha1 Fingerprint"));
  const std::string info = ssl.GetCertInfo();
  EXPECT_NE(info.find("Certificate:\r\n"), std::string::npos);
  EXPECT_NE(info.find("Serial Number: 4660 (0x1234)\r\n"), std::string::npos) << info;
  EXPECT_EQ(info.find_first_of('\n'), info.find("\r\n") + 1);
  // openssl's own list gives the cipher's key size.
  const std::string list = Shell(OpenSSLProgram + " ciphers -v");
  const size_t line = list.find(ssl.GetCipherName() + " ");
  ASSERT_NE(line, std::string::npos) << ssl.GetCipherName();
  const std::string enc = Field(list.substr(line, list.find('\n', line) - line), "Enc");
  const std::string bits = enc.substr(enc.find('(') + 1, enc.find(')') - enc.find('(') - 1);
  EXPECT_EQ(ssl.GetCipherBits(), std::stoi(bits));
  EXPECT_EQ(ssl.GetCipherAlgBits(), std::stoi(bits));
  // Verification was not asked for; the certificate is trusted by nobody.
  EXPECT_NE(ssl.GetVerifyCert(), 0);
  EXPECT_EQ(ssl.WaitingData(), 0);
}

TEST(SslOpenSSL, ServerNameIsSentButNotForAddresses) {
  SelfSignedCert cert;
  const struct {
    const char* host;
    const char* seen;
  } cases[] = {{"sni.example", "sni.example"}, {"127.0.0.1", ""}, {"::1", ""}, {"", ""}};
  for (const auto& c : cases) {
    PythonPeer peer(PeerScript("tls_peer.py"), {cert.Cert, cert.Key, "hs", "eof"});
    ASSERT_NE(peer.Port, 0);
    TlsClient client;
    client.SSL().SNIHost = c.host;
    ASSERT_TRUE(client.Open(peer.Port)) << client.Sock.LastErrorDesc();
    client.Sock.CloseSocket();
    ASSERT_TRUE(WaitForFile(peer.Dir.Path() / "got"));
    EXPECT_EQ(peer.Read("sni"), c.seen) << c.host;
  }
}

// With VerifyCert the peer's name must match the target (a name or an
// address); the anchor is CertCAFile, or the system store without one.
TEST(SslOpenSSL, VerificationChecksTheTargetsName) {
  SelfSignedCert cert;
  SServer server({"-cert", cert.Cert, "-key", cert.Key, "-www"});
  ASSERT_NE(server.Port, 0);
  const struct {
    bool verify;
    const char* host;
    bool ownCA;
    bool ok;
  } cases[] = {
      {true, "localhost", true, true},   {true, "127.0.0.1", true, true},   {true, "wrong.example", true, false},
      {true, "127.0.0.2", true, false},  {true, "localhost", false, false}, {false, "wrong.example", true, true},
      {false, "localhost", false, true},
  };
  for (const auto& c : cases) {
    TlsClient client;
    client.SSL().VerifyCert = c.verify;
    client.SSL().SNIHost = c.host;
    if (c.ownCA) client.SSL().SetCertCAFile(cert.Cert);
    EXPECT_EQ(client.Open(server.Port), c.ok) << c.host << " " << client.Sock.LastErrorDesc();
    if (c.ok) {
      EXPECT_EQ(client.SSL().GetVerifyCert() == 0, c.verify || (c.ownCA && c.host == std::string("localhost")))
          << c.host;
    } else {
      EXPECT_EQ(client.Sock.LastError(), 10091);
      EXPECT_EQ(client.Sock.LastErrorDesc(), ErrText(client.SSL().LastError()));
      EXPECT_NE(client.Sock.LastErrorDesc().find("certificate verify failed"), std::string::npos);
    }
  }
  TlsClient refused;
  refused.SSL().VerifyCert = true;
  refused.SSL().SNIHost = "localhost";
  refused.SSL().SetCertCAFile(cert.Cert);
  refused.SSL().OnVerifyCert = [](TObject*) { return false; };
  EXPECT_FALSE(refused.Open(server.Port));
  EXPECT_EQ(refused.Sock.LastErrorDesc(), "Peer certificate refused");
}

// A root, an intermediate it signs, a client certificate the intermediate
// signs (in a PFX file with its whole chain, password "x", and as PEM
// files) and a server certificate for localhost and 127.0.0.1 the root
// signs, made by openssl.
class CadeiaDeTeste {
public:
  CadeiaDeTeste() {
    const auto sh = [&](const std::string& Comando) { Shell("cd '" + Dir.Path().string() + "' && " + Comando); };
    sh(OpenSSLProgram +
       " req -x509 -newkey rsa:2048 -nodes -days 2 -keyout root.key -out root.pem -subj '/CN=Raiz' "
       "2>/dev/null");
    const auto assinado = [&](const std::string& Nome, const std::string& Sujeito, const std::string& Emissor,
                              const std::string& Extensoes) {
      sh("printf '" + Extensoes + "' > " + Nome + ".ext && " + OpenSSLProgram +
         " req -newkey rsa:2048 -nodes -keyout " + Nome + ".key -out " + Nome + ".csr -subj '" + Sujeito +
         "' 2>/dev/null && " + OpenSSLProgram + " x509 -req -in " + Nome + ".csr -CA " + Emissor + ".pem -CAkey " +
         Emissor + ".key -set_serial " + std::to_string(++Serial) + " -days 2 -extfile " + Nome + ".ext -out " + Nome +
         ".pem 2>/dev/null");
    };
    assinado("inter", "/CN=Intermediaria", "root", "basicConstraints=critical,CA:TRUE\\n");
    assinado("cliente", "/CN=Cliente", "inter", "extendedKeyUsage=clientAuth\\n");
    assinado("servidor", "/CN=localhost", "root", "subjectAltName=DNS:localhost,IP:127.0.0.1\\n");
    sh("cat inter.pem root.pem > cadeia.pem && " + OpenSSLProgram +
       " pkcs12 -export -in cliente.pem -inkey cliente.key -certfile cadeia.pem -passout pass:x -out cliente.pfx");
  }
  std::string File(const std::string& Nome) const { return Dir.File(Nome); }

  TempDir Dir;
  int Serial = 100;
};

// The chain a client certificate comes with goes out with it, and vouches
// for nobody: a server whose certificate only that chain's root signs is
// refused when the CA certificates named are others, and accepted when they
// are that root; a server that trusts the root alone verifies the client
// through the intermediate sent. Both from a PFX and from key objects.
TEST(SslOpenSSL, TheClientsChainGoesOutAndIsTrustedForNothing) {
  const CadeiaDeTeste cadeia;
  const SelfSignedCert outra;
  SServer server({"-cert", cadeia.File("servidor.pem"), "-key", cadeia.File("servidor.key"), "-CAfile",
                  cadeia.File("root.pem"), "-Verify", "2", "-verify_return_error", "-www"});
  ASSERT_NE(server.Port, 0);
  const auto ler = [](const std::string& Arquivo, auto Leitor) {
    bio_st* bio = BIO_new_file(Arquivo.c_str(), "r");
    auto* objeto = Leitor(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return objeto;
  };
  x509_st* certificado = ler(cadeia.File("cliente.pem"), PEM_read_bio_X509);
  evp_pkey_st* chave = ler(cadeia.File("cliente.key"), PEM_read_bio_PrivateKey);
  x509_st* intermediaria = ler(cadeia.File("inter.pem"), PEM_read_bio_X509);
  x509_st* raiz = ler(cadeia.File("root.pem"), PEM_read_bio_X509);
  ASSERT_TRUE(certificado && chave && intermediaria && raiz);
  for (const bool doPfx : {true, false}) {
    for (const bool raizConfiavel : {false, true}) {
      SCOPED_TRACE(std::string(doPfx ? "PFX" : "objetos") + (raizConfiavel ? ", raiz" : ", outra"));
      TlsClient client;
      client.SSL().VerifyCert = true;
      client.SSL().SNIHost = "localhost";
      client.SSL().SetCertCAFile(raizConfiavel ? cadeia.File("root.pem") : outra.Cert);
      if (doPfx) {
        client.SSL().PFX = ReadFile(cadeia.File("cliente.pfx"));
        client.SSL().KeyPassword = "x";
      } else {
        client.SSL().SetKeyObjects(certificado, chave, {intermediaria, raiz});
      }
      EXPECT_EQ(client.Open(server.Port), raizConfiavel) << client.Sock.LastErrorDesc();
      if (raizConfiavel) {
        EXPECT_NE(client.Page().find("CN=Cliente"), std::string::npos);
      } else {
        EXPECT_NE(client.Sock.LastErrorDesc().find("certificate verify failed"), std::string::npos);
      }
    }
  }
  X509_free(certificado);
  EVP_PKEY_free(chave);
  X509_free(intermediaria);
  X509_free(raiz);
}

// The files the user names are read as every program reads them, through
// a link at their name, to the file it leads to: a CA bundle given by a
// link, a CA folder of links as c_rehash makes them (a hash name and a
// certificate name, both links to a file elsewhere, beside a dangling link,
// a fifo, a folder and a file of no certificate, which are passed over),
// such a folder given by a link, and the client's certificate and key, or
// PFX, as links. Each a real handshake with a server on 127.0.0.1 that the
// chain's root signs and that demands the client's certificate; a CA
// folder of others' roots is refused by the verification, and a link that
// leads nowhere is named as a missing file.
TEST(SslOpenSSL, FilesTheUserNamesAreReadThroughTheirLinks) {
  namespace fs = std::filesystem;
  const CadeiaDeTeste cadeia;
  const SelfSignedCert outra;
  SServer server({"-cert", cadeia.File("servidor.pem"), "-key", cadeia.File("servidor.key"), "-CAfile",
                  cadeia.File("root.pem"), "-Verify", "2", "-verify_return_error", "-www"});
  ASSERT_NE(server.Port, 0);
  TempDir elsewhere, mine;
  WriteFile(elsewhere.File("ca-certificates.crt"), ReadFile(outra.Cert) + ReadFile(cadeia.File("root.pem")));
  fs::copy_file(cadeia.File("root.pem"), elsewhere.File("raiz.crt"));
  fs::copy_file(outra.Cert, elsewhere.File("outra.crt"));
  const std::string hash = Chomp(Shell(OpenSSLProgram + " x509 -hash -noout -in '" + cadeia.File("root.pem") + "'"));
  const std::string otherHash = Chomp(Shell(OpenSSLProgram + " x509 -hash -noout -in '" + outra.Cert + "'"));
  ASSERT_EQ(hash.size(), 8u);
  // The bundle through a link, as /usr/lib/ssl/cert.pem is one.
  fs::create_symlink(elsewhere.File("ca-certificates.crt"), mine.File("cert.pem"));
  // A c_rehash folder: every entry a link.
  fs::create_directory(mine.File("certs"));
  fs::create_symlink(elsewhere.File("outra.crt"), mine.File("certs/outra.pem"));
  fs::create_symlink(elsewhere.File("raiz.crt"), mine.File("certs/raiz.pem"));
  fs::create_symlink("outra.pem", mine.File("certs/" + otherHash + ".0"));
  fs::create_symlink("raiz.pem", mine.File("certs/" + hash + ".0"));
  fs::create_symlink(elsewhere.File("nada.pem"), mine.File("certs/perdida.pem"));
  ASSERT_EQ(::mkfifo(mine.File("certs/fila.pem").c_str(), 0644), 0);
  fs::create_directory(mine.File("certs/pasta.pem"));
  WriteFile(mine.File("certs/texto.pem"), "nenhum certificado");
  fs::create_directory_symlink(mine.File("certs"), mine.File("ligada"));
  // The hash names alone, as a folder c_rehash made beside the files.
  fs::create_directory(mine.File("hashes"));
  fs::create_symlink(elsewhere.File("raiz.crt"), mine.File("hashes/" + hash + ".0"));
  // Others' roots only.
  fs::create_directory(mine.File("outras"));
  fs::create_symlink(elsewhere.File("outra.crt"), mine.File("outras/" + otherHash + ".0"));
  // The client's certificate, key and PFX, through links.
  WriteFile(elsewhere.File("cliente-cadeia.pem"),
            ReadFile(cadeia.File("cliente.pem")) + ReadFile(cadeia.File("inter.pem")));
  fs::create_symlink(elsewhere.File("cliente-cadeia.pem"), mine.File("cliente.pem"));
  fs::create_symlink(cadeia.File("cliente.key"), mine.File("cliente.key"));
  fs::create_symlink(cadeia.File("cliente.pfx"), mine.File("cliente.pfx"));
  fs::create_symlink(elsewhere.File("nada.pem"), mine.File("perdida.pem"));
  const struct {
    const char* What;
    std::string CA;
    bool Pfx;
    std::string Result;
  } cases[] = {
      {"a bundle through a link", mine.File("cert.pem"), false, "CN=Cliente"},
      {"a c_rehash folder of links", mine.File("certs"), false, "CN=Cliente"},
      {"the folder through a link", mine.File("ligada"), true, "CN=Cliente"},
      {"hash names alone", mine.File("hashes"), true, "CN=Cliente"},
      {"others' roots", mine.File("outras"), false, "certificate verify failed"},
      {"a link that leads nowhere", mine.File("perdida.pem"), false,
       "Cannot open file \"" + mine.File("perdida.pem") + "\". No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TlsClient client;
    client.SSL().VerifyCert = true;
    client.SSL().SNIHost = "localhost";
    client.SSL().SetCertCAFile(c.CA);
    if (c.Pfx) {
      client.SSL().PFXfile = mine.File("cliente.pfx");
      client.SSL().KeyPassword = "x";
    } else {
      client.SSL().CertificateFile = mine.File("cliente.pem");
      client.SSL().PrivateKeyFile = mine.File("cliente.key");
    }
    const bool opened = client.Open(server.Port);
    const std::string result = opened ? client.Page() : client.Sock.LastErrorDesc();
    EXPECT_EQ(opened, c.Result == "CN=Cliente") << result;
    EXPECT_NE(result.find(c.Result), std::string::npos) << result;
  }
}

// Client credentials from every source reach a server that demands a
// certificate: its status page shows the certificate it got.
TEST(SslOpenSSL, ClientCertificatesFromEverySource) {
  DemandingServer server;
  ASSERT_NE(server.Port, 0);
  for (const PfxFile& pfx : CurrentPfxFiles()) {
    PfxPieces pieces(pfx);
    const std::string pem = ReadFile(pieces.CertPem);
    const struct {
      const char* name;
      std::function<void(TCustomSSL&)> set;
    } sources[] = {
        {"PFX bytes",
         [&](TCustomSSL& s) {
           s.PFX = ReadFile(pfx.Path);
           s.KeyPassword = pfx.Password;
         }},
        {"PFX file",
         [&](TCustomSSL& s) {
           s.PFXfile = pfx.Path;
           s.KeyPassword = pfx.Password;
         }},
        {"DER bytes",
         [&](TCustomSSL& s) {
           s.Certificate = ReadFile(pieces.CertDer);
           s.PrivateKey = ReadFile(pieces.KeyDer);
         }},
        {"PEM files",
         [&](TCustomSSL& s) {
           s.CertificateFile = pieces.CertPem;
           s.PrivateKeyFile = pieces.KeyPem;
         }},
        {"DER files",
         [&](TCustomSSL& s) {
           s.CertificateFile = pieces.CertDer;
           s.PrivateKeyFile = pieces.KeyDer;
         }},
        {"encrypted key file",
         [&](TCustomSSL& s) {
           s.CertificateFile = pieces.CertPem;
           s.PrivateKeyFile = pieces.KeyEncryptedPem;
           s.KeyPassword = "chave";
         }},
    };
    for (const auto& source : sources) {
      TlsClient client;
      source.set(client.SSL());
      ASSERT_TRUE(client.Open(server.Port)) << source.name << ": " << client.Sock.LastErrorDesc();
      EXPECT_NE(client.Page().find(pem), std::string::npos) << source.name << " " << pfx.Path;
    }
  }
}

// RC2/3DES containers open: one made here with openssl's -legacy serves as
// a client certificate; the data's expired one opens too, and then its
// 1024-bit key (signed with SHA-1) is what the default security level
// refuses, until the cipher list lowers it.
TEST(SslOpenSSL, LegacyPfxLoads) {
  // The expired one's extra certificates make a chain of three.
  DemandingServer server({"-cipher", "DEFAULT@SECLEVEL=0"}, 3);
  ASSERT_NE(server.Port, 0);
  SelfSignedCert own("/CN=legacy.example", "DNS:legacy.example", "77");
  const PfxFile made = {own.Dir.File("legacy.pfx"), "velha"};
  Shell(OpenSSLProgram + " pkcs12 -export -legacy -in '" + own.Cert + "' -inkey '" + own.Key + "' -out '" + made.Path +
        "' -passout pass:velha");
  ASSERT_NE(Shell(OpenSSLProgram + " pkcs12 -in '" + made.Path + "' -passin pass:velha -legacy -info -noout 2>&1")
                .find("RC2"),
            std::string::npos);
  const PfxFile expired = LegacyPfxFile();
  {
    TlsClient refused;
    refused.SSL().PFX = ReadFile(expired.Path);
    refused.SSL().KeyPassword = expired.Password;
    EXPECT_FALSE(refused.Open(server.Port));
    EXPECT_EQ(refused.Sock.LastErrorDesc(), ErrText(refused.SSL().LastError()));
    EXPECT_NE(refused.Sock.LastErrorDesc().find("ee key too small"), std::string::npos) << refused.Sock.LastErrorDesc();
  }

  for (const PfxFile& pfx : {made, expired}) {
    TlsClient client;
    client.SSL().PFX = ReadFile(pfx.Path);
    client.SSL().KeyPassword = pfx.Password;
    client.SSL().Ciphers = "DEFAULT@SECLEVEL=0";
    ASSERT_TRUE(client.Open(server.Port)) << pfx.Path << ": " << client.Sock.LastErrorDesc();
    const std::string page = client.Page();
    EXPECT_NE(page.find(ReadFile(PfxPieces(pfx).CertPem)), std::string::npos) << pfx.Path;
  }
}

TEST(SslOpenSSL, BadCredentialsGiveOpenSSLsText) {
  SelfSignedCert serverCert;
  SServer server({"-cert", serverCert.Cert, "-key", serverCert.Key, "-www"});
  ASSERT_NE(server.Port, 0);
  const PfxFile pfx = CurrentPfxFiles()[0];
  TlsClient wrong;
  wrong.SSL().PFX = ReadFile(pfx.Path);
  wrong.SSL().KeyPassword = "errada";
  EXPECT_FALSE(wrong.Open(server.Port));
  EXPECT_EQ(wrong.Sock.LastError(), 10091);
  EXPECT_EQ(wrong.Sock.LastErrorDesc(), ErrText(wrong.SSL().LastError()));
  EXPECT_NE(wrong.Sock.LastErrorDesc().find("PKCS12 routines"), std::string::npos) << wrong.Sock.LastErrorDesc();

  TlsClient garbage;
  garbage.SSL().PFX = "not a container";
  EXPECT_FALSE(garbage.Open(server.Port));
  EXPECT_EQ(garbage.Sock.LastErrorDesc(), ErrText(garbage.SSL().LastError()));

  TlsClient missing;
  missing.SSL().PFXfile = serverCert.Dir.File("no-such.pfx");
  EXPECT_FALSE(missing.Open(server.Port));
  EXPECT_EQ(missing.Sock.LastError(), 10091);
  EXPECT_NE(missing.Sock.LastErrorDesc().find("no-such.pfx"), std::string::npos) << missing.Sock.LastErrorDesc();

  TlsClient missingKey;
  missingKey.SSL().CertificateFile = serverCert.Cert;
  missingKey.SSL().PrivateKeyFile = serverCert.Dir.File("no-such.key");
  EXPECT_FALSE(missingKey.Open(server.Port));
  EXPECT_EQ(missingKey.Sock.LastErrorDesc(),
            "Cannot open file \"" + serverCert.Dir.File("no-such.key") + "\". No such file or directory");

  // A fifo where a file is named, or a link to one, is refused at once and
  // never waited on (no writer ever comes), in a child an alarm would end;
  // the message names the file and says what it is.
  const std::string fifo = serverCert.Dir.File("fila.pem"), link = serverCert.Dir.File("ligacao.pem");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink(fifo, link);
  const std::string results = test::InAChild([&] {
    std::string refused;
    for (const std::string& named : {fifo, link}) {
      for (const std::string_view field : {"CertificateFile", "PrivateKeyFile", "CertCAFile", "PFXfile"}) {
        TlsClient client;
        client.SSL().CertificateFile = field == "CertificateFile" ? named : serverCert.Cert;
        client.SSL().PrivateKeyFile = field == "PrivateKeyFile" ? named : serverCert.Key;
        if (field == "CertCAFile") client.SSL().SetCertCAFile(named);
        if (field == "PFXfile") client.SSL().PFXfile = named;
        refused += std::string(field) + (client.Open(server.Port) ? " opened" : " refused") + ": " +
                   client.Sock.LastErrorDesc() + "\n";
      }
    }
    return refused;
  });
  std::string wanted;
  for (const std::string& named : {fifo, link})
    for (const char* field : {"CertificateFile", "PrivateKeyFile", "CertCAFile", "PFXfile"})
      wanted += std::string(field) + " refused: Cannot open file \"" + named + "\". Is a fifo\n";
  EXPECT_EQ(results, wanted);
}

TEST(SslOpenSSL, DataBothWaysAcrossRecords) {
  SelfSignedCert cert;
  std::string out(20000, '\0');
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>((i * 7) & 0xFF);
  const std::string back(17000, 'b');
  PythonPeer peer(PeerScript("tls_peer.py"), {cert.Cert, cert.Key, "hs", "r:" + std::to_string(out.size()),
                                              "w:" + Hex(back, false), "notify", "eof"});
  ASSERT_NE(peer.Port, 0);
  TlsClient client;
  ASSERT_TRUE(client.Open(peer.Port)) << client.Sock.LastErrorDesc();
  client.Sock.SendString(out);
  EXPECT_EQ(client.Sock.LastError(), 0);
  EXPECT_EQ(client.Sock.RecvBufferStr(static_cast<int>(back.size()), PatienceMs), back);
  // The peer's close notify: no data and no error, then the closed
  // connection at the next read.
  ASSERT_TRUE(client.Sock.CanRead(PatienceMs));
  char buffer[64];
  EXPECT_EQ(client.SSL().RecvBuffer(buffer, sizeof buffer), 0);
  EXPECT_EQ(client.SSL().LastError(), 0);
  EXPECT_EQ(client.Sock.RecvPacket(PatienceMs), "");
  EXPECT_EQ(client.Sock.LastError(), 10054);
  client.Sock.CloseSocket();
  ASSERT_TRUE(WaitForExit(peer.Proc));
  const std::string got = peer.Read("got");
  size_t diff = 0;
  while (diff < got.size() && diff < out.size() && got[diff] == out[diff]) ++diff;
  EXPECT_TRUE(got == out) << got.size() << " bytes of " << out.size() << ", first difference at " << diff << ": "
                          << Hex(got.substr(diff, 16), false) << " vs " << Hex(out.substr(diff, 16), false);
  EXPECT_EQ(peer.Read("version"), "TLSv1.3");
}

// Closing a TLS socket says goodbye with a close notify before the TCP
// close; the two-way shutdown also waits for the peer's.
TEST(SslOpenSSL, ClosingSaysGoodbye) {
  SelfSignedCert cert;
  {
    PythonPeer peer(PeerScript("tls_peer.py"), {cert.Cert, cert.Key, "hs", "tail"});
    ASSERT_NE(peer.Port, 0);
    TlsClient client;
    ASSERT_TRUE(client.Open(peer.Port)) << client.Sock.LastErrorDesc();
    client.Sock.SendString("last words");
    client.Sock.CloseSocket();
    ASSERT_TRUE(WaitForExit(peer.Proc));
    ASSERT_TRUE(WaitForExit(peer.Proc));
    EXPECT_EQ(peer.Read("got"), "last words");
    EXPECT_EQ(peer.Read("end"), "notify");
  }
  PythonPeer peer(PeerScript("tls_peer.py"), {cert.Cert, cert.Key, "hs", "unwrap", "eof"});
  ASSERT_NE(peer.Port, 0);
  TlsClient client;
  ASSERT_TRUE(client.Open(peer.Port)) << client.Sock.LastErrorDesc();
  client.Sock.SSLDoShutdown();
  EXPECT_EQ(client.Sock.LastError(), 0);
  EXPECT_FALSE(client.SSL().SSLEnabled());
  client.Sock.CloseSocket();
  ASSERT_TRUE(WaitForExit(peer.Proc));
  EXPECT_EQ(peer.Read("end"), "unwrapped");
  EXPECT_EQ(peer.Read("error"), "");
}

// A peer that sends half a record and stops holds a read no longer than the
// read's own time-out.
TEST(SslOpenSSL, StallInsideARecordEndsAtTheTimeOut) {
  SelfSignedCert cert;
  PythonPeer peer(PeerScript("tls_peer.py"), {cert.Cert, cert.Key, "hs", "half:" + Hex(std::string(3000, 'h'), false)});
  ASSERT_NE(peer.Port, 0);
  TlsClient client;
  ASSERT_TRUE(client.Open(peer.Port)) << client.Sock.LastErrorDesc();
  std::string got;
  while (client.Sock.LastError() == 0) got += client.Sock.RecvPacket(300);
  EXPECT_EQ(got, "");
  EXPECT_EQ(client.Sock.LastError(), 10060);
}

// A record that does not decrypt, right behind good data: the data first,
// then the failure in OpenSSL's words.
TEST(SslOpenSSL, CorruptRecordAfterData) {
  SelfSignedCert cert;
  PythonPeer peer(PeerScript("tls_peer.py"), {cert.Cert, cert.Key, "hs", "bad:" + Hex("good data", false)});
  ASSERT_NE(peer.Port, 0);
  TlsClient client;
  ASSERT_TRUE(client.Open(peer.Port)) << client.Sock.LastErrorDesc();
  std::string got;
  while (client.Sock.LastError() == 0) got += client.Sock.RecvPacket(PatienceMs);
  EXPECT_EQ(got, "good data");
  EXPECT_EQ(client.Sock.LastError(), 10091);
  EXPECT_EQ(client.Sock.LastErrorDesc(), ErrText(client.SSL().LastError()));
  EXPECT_NE(client.Sock.LastErrorDesc().find("SSL routines"), std::string::npos) << client.Sock.LastErrorDesc();
}

// Only the peer that never answers is met with a short wait: the others
// have their say however long a busy machine takes to deliver it.
TEST(SslOpenSSL, HostilePeersDuringTheHandshake) {
  const struct {
    std::vector<std::string> steps;
    const char* text;  // empty: OpenSSL's own
    int timeout = PatienceMs;
  } cases[] = {
      // Plain text where a server hello belongs.
      {{"r:5", "w:485454502f312e31203430302042616420526571756573740d0a0d0a"}, ""},
      // Hangs up in the middle.
      {{"rec"}, ""},
      // Resets the connection in the middle.
      {{"r:5", "rst"}, "Connection closed by the peer during the TLS handshake"},
      // Reads and never answers.
      {{"h"}, "TLS handshake timed out", 300},
  };
  for (const auto& c : cases) {
    PythonPeer peer(PeerScript("raw_peer.py"), c.steps);
    ASSERT_NE(peer.Port, 0);
    TlsClient client;
    client.Sock.SetConnectionTimeout(c.timeout);
    EXPECT_FALSE(client.Open(peer.Port));
    // A handshake whose wait ran out is a time-out, named by its step.
    EXPECT_EQ(client.Sock.LastError(), c.timeout == PatienceMs ? 10091 : 10060);
    EXPECT_FALSE(client.SSL().SSLEnabled());
    const std::string expected = *c.text ? std::string(c.text) : ErrText(client.SSL().LastError());
    EXPECT_EQ(client.Sock.LastErrorDesc(), expected) << c.steps.back();
  }
}

// Accept without credentials makes its own certificate; s_client reads it,
// and openssl x509 dates it from a day ago to 60 days ahead.
TEST(SslOpenSSL, ServerSideWithASelfSignedCertificate) {
  TTCPBlockSocket listener(OpenSSLPlugIn);
  listener.Bind("127.0.0.1", "0");
  listener.Listen();
  ASSERT_EQ(listener.LastError(), 0);
  const int port = listener.GetLocalSinPort();
  bool accepted = false;
  std::string peerSubject;
  std::thread server([&] {
    TTCPBlockSocket s(OpenSSLPlugIn);
    s.SetConnectionTimeout(PatienceMs);
    if (!listener.CanRead(PatienceMs)) return;
    s.SetSocket(listener.Accept());
    accepted = s.SSLAcceptConnection();
    if (accepted) s.SendString("served\n");
    s.CloseSocket();
  });
  const RunResult client = RunShell(OpenSSLProgram + " s_client -connect 127.0.0.1:" + std::to_string(port) +
                                    " -servername localhost -showcerts -ign_eof </dev/null 2>/dev/null");
  server.join();
  ASSERT_TRUE(accepted);
  const std::string& out = client.Output;
  const size_t begin = out.find("-----BEGIN CERTIFICATE-----");
  const size_t end = out.find("-----END CERTIFICATE-----");
  ASSERT_NE(begin, std::string::npos) << out;
  const std::string pem = out.substr(begin, end + 25 - begin) + "\n";
  const std::string x509 =
      Shell(OpenSSLProgram + " x509 -noout -subject -issuer -nameopt compat -dates -text", WithInput(pem));
  const std::string host = Chomp(RunPython("import socket; print(socket.gethostbyaddr('127.0.0.1')[0])").Output);
  EXPECT_EQ(Field(x509, "subject"), "/C=CZ/CN=" + host);
  EXPECT_EQ(Field(x509, "issuer"), Field(x509, "subject"));
  EXPECT_NE(x509.find("Version: 3 (0x2)"), std::string::npos);
  EXPECT_NE(x509.find("Public-Key: (2048 bit)"), std::string::npos);
  EXPECT_NE(x509.find("Signature Algorithm: sha256WithRSAEncryption"), std::string::npos);
  // Python reads the dates: 61 days apart, the first a day before now (give
  // or take the minutes a slow machine may need).
  const RunResult dates = RunPython(
      "import sys, time, calendar\n"
      "f = lambda s: calendar.timegm(time.strptime(s, '%b %d %H:%M:%S %Y GMT'))\n"
      "a, b = f(sys.argv[1]), f(sys.argv[2])\n"
      "print(b - a, abs(time.time() - 86400 - a) < 600)",
      {Field(x509, "notBefore"), Field(x509, "notAfter")});
  EXPECT_EQ(dates.Output, "5270400 True\n") << x509;
  EXPECT_NE(out.find("served"), std::string::npos);
}

// A server with VerifyCert asks for the client's certificate and takes any,
// one nobody trusts too, or none: the peer's fingerprint and dates (as
// openssl x509 gives them) tell the server what came. Without VerifyCert
// nothing is asked, so a client's certificate never travels.
TEST(SslOpenSSL, ServerSideAsksForTheClientCertificateAndTakesWhateverComes) {
  const SelfSignedCert server;
  const SelfSignedCert client("/C=BR/CN=cliente", "DNS:cliente", "77");
  const struct {
    bool ask;
    bool clientSendsOne;
  } cases[] = {{true, true}, {true, false}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ask) + std::to_string(c.clientSendsOne));
    TTCPBlockSocket listener(OpenSSLPlugIn);
    listener.Bind("127.0.0.1", "0");
    listener.Listen();
    ASSERT_EQ(listener.LastError(), 0);
    bool accepted = false;
    std::string fingerprint;
    TDateTime notBefore = -1, notAfter = -1;
    int verify = 0;
    std::thread serving([&] {
      TTCPBlockSocket s(OpenSSLPlugIn);
      s.SetConnectionTimeout(PatienceMs);
      s.SSL().CertificateFile = server.Cert;
      s.SSL().PrivateKeyFile = server.Key;
      s.SSL().VerifyCert = c.ask;
      if (!listener.CanRead(PatienceMs)) return;
      s.SetSocket(listener.Accept());
      accepted = s.SSLAcceptConnection();
      fingerprint = s.SSL().GetPeerFingerprint();
      notBefore = s.SSL().GetPeerNotBefore();
      notAfter = s.SSL().GetPeerNotAfter();
      verify = s.SSL().GetVerifyCert();
      if (accepted) s.SendString("served\n");
      s.CloseSocket();
    });
    const std::string credentials = c.clientSendsOne ? " -cert '" + client.Cert + "' -key '" + client.Key + "'" : "";
    const RunResult run =
        RunShell(OpenSSLProgram + " s_client -connect 127.0.0.1:" + std::to_string(listener.GetLocalSinPort()) +
                 credentials + " -ign_eof </dev/null 2>/dev/null");
    serving.join();
    ASSERT_TRUE(accepted);
    EXPECT_NE(run.Output.find("served"), std::string::npos);
    if (!c.ask || !c.clientSendsOne) {
      EXPECT_EQ(fingerprint, "");
      EXPECT_EQ(notBefore, 0);
      EXPECT_EQ(notAfter, 0);
      continue;
    }
    EXPECT_EQ("sha1 Fingerprint=" + Hex(fingerprint, true), Chomp(client.X509("-fingerprint -sha1")));
    EXPECT_NE(verify, 0);  // self-signed, trusted by nobody
    const auto asOpenSSL = [](TDateTime Value) {
      return RunPython("import sys, time\nprint(time.strftime('%b %e %H:%M:%S %Y GMT', time.gmtime(int(sys.argv[1]))))",
                       {std::to_string(DateTimeToUnix(Value))})
          .Output;
    };
    EXPECT_EQ("notBefore=" + asOpenSSL(notBefore) + "notAfter=" + asOpenSSL(notAfter), client.X509("-dates"));
  }
}

// A certificate and its key, in files.
struct CertFiles {
  explicit CertFiles(const SelfSignedCert& C) : Cert(C.Cert), Key(C.Key) {}
  CertFiles(std::string C, std::string K) : Cert(std::move(C)), Key(std::move(K)) {}
  // As openssl x509 -fingerprint -sha1 writes it.
  std::string Fingerprint() const {
    return Chomp(Shell(OpenSSLProgram + " x509 -in '" + Cert + "' -noout -fingerprint -sha1"));
  }
  std::string Cert, Key;
};

// What a server's handshake that asks for the client's certificate saw.
struct HandshakeSeen {
  bool Accepted = false;
  std::string Fingerprint;  // as openssl x509 -fingerprint -sha1 writes it
  int Verify = -1;
};

// Count connections to a server (certificate Server) whose handshakes ask
// for the client's certificate with no CA file of their own, each served on
// a thread of its own as soon as it comes, while Clients runs against the
// port; what each handshake saw, in the order the connections came.
std::vector<HandshakeSeen> ServedAtOnce(const CertFiles& Server, int Count,
                                        const std::function<void(int Port)>& Clients) {
  TTCPBlockSocket listener(OpenSSLPlugIn);
  listener.Bind("127.0.0.1", "0");
  listener.Listen();
  std::vector<HandshakeSeen> seen(static_cast<size_t>(Count));
  if (listener.LastError() != 0) return seen;
  std::vector<std::thread> serving;
  std::thread accepting([&] {
    for (size_t i = 0; i < seen.size() && listener.CanRead(PatienceMs); ++i) {
      const TSocket socket = listener.Accept();
      serving.emplace_back([&Server, &into = seen[i], socket] {
        TTCPBlockSocket s(OpenSSLPlugIn);
        s.SetConnectionTimeout(PatienceMs);
        s.SSL().CertificateFile = Server.Cert;
        s.SSL().PrivateKeyFile = Server.Key;
        s.SSL().VerifyCert = true;
        s.SetSocket(socket);
        into.Accepted = s.SSLAcceptConnection();
        const std::string fingerprint = s.SSL().GetPeerFingerprint();
        if (!fingerprint.empty()) into.Fingerprint = "sha1 Fingerprint=" + Hex(fingerprint, true);
        into.Verify = s.SSL().GetVerifyCert();
        if (into.Accepted) s.SendString("served\n");
        s.CloseSocket();
      });
    }
  });
  Clients(listener.GetLocalSinPort());
  accepting.join();
  for (std::thread& t : serving) t.join();
  return seen;
}

// Clients at once, each presenting its certificate (none for null) to the
// server on Port; each tells whether it was served.
std::vector<bool> ClientsAtOnce(int Port, const std::vector<const CertFiles*>& Certificates) {
  std::vector<char> served(Certificates.size(), 0);
  std::vector<std::thread> clients;
  for (size_t i = 0; i < Certificates.size(); ++i)
    clients.emplace_back([&, i] {
      TlsClient client;
      if (const CertFiles* own = Certificates[i]) {
        client.SSL().CertificateFile = own->Cert;
        client.SSL().PrivateKeyFile = own->Key;
      }
      served[i] = client.Open(Port) && client.ReadToClose() == "served\n";
    });
  for (std::thread& t : clients) t.join();
  return {served.begin(), served.end()};
}

// A server that asks for clients' certificates takes them all, and its
// verdicts come from one reading of the system's list for the whole
// process, never one per handshake, however many clients come at once; a
// client that verifies without a CA file of its own reads the list at each
// handshake, as the system has it then.
TEST(SslOpenSSL, ServersReadTheSystemsListOnceClientsAtEachHandshake) {
  const SelfSignedCert serverCert;
  const CertFiles server(serverCert);
  const SelfSignedCert clientCert("/C=BR/CN=cliente", "DNS:cliente", "77");
  const CertFiles client(clientCert);
  const std::string expected = client.Fingerprint();
  constexpr int crowd = 20;
  const std::vector<const CertFiles*> certificates(crowd, &client);
  for (const int round : {1, 2}) {
    SCOPED_TRACE(round);
    const int64_t before = SystemTrustListReads();
    std::vector<bool> served;
    const auto seen = ServedAtOnce(server, crowd, [&](int Port) { served = ClientsAtOnce(Port, certificates); });
    EXPECT_EQ(std::count(served.begin(), served.end(), true), crowd);
    for (const HandshakeSeen& s : seen) {
      EXPECT_TRUE(s.Accepted);
      EXPECT_EQ(s.Fingerprint, expected);
      EXPECT_NE(s.Verify, 0);  // self-signed, in no list the system has
    }
    // The first server handshake of the process may read it; none after.
    EXPECT_LE(SystemTrustListReads() - before, round == 1 ? 1 : 0);
  }

  // Verifying clients read it each, the servers none more.
  constexpr int verifying = 3;
  const int64_t before = SystemTrustListReads();
  for (int i = 0; i < verifying; ++i) {
    TlsClient refusing;
    refusing.SSL().VerifyCert = true;
    refusing.SSL().SNIHost = "localhost";
    const auto seen = ServedAtOnce(server, 1, [&](int Port) { EXPECT_FALSE(refusing.Open(Port)); });
    EXPECT_NE(refusing.Sock.LastErrorDesc().find("certificate verify failed"), std::string::npos)
        << refusing.Sock.LastErrorDesc();
    EXPECT_FALSE(seen[0].Accepted);
  }
  EXPECT_EQ(SystemTrustListReads() - before, verifying);
}

// The system's list as the servers and the clients of a process read it,
// in a process of its own whose system list is a file of the test's
// (SSL_CERT_FILE, with an empty SSL_CERT_DIR): the servers judge clients'
// certificates by it, and a client trusts a server by it as the file is
// at its handshake.
TEST(SslOpenSSL, TheSystemsListAsServersAndClientsReadIt) {
  const SelfSignedCert trusted("/C=BR/CN=confiavel", "DNS:confiavel", "78");
  const SelfSignedCert unknown("/C=BR/CN=desconhecido", "DNS:desconhecido", "79");
  const SelfSignedCert server;
  TempDir dir;
  std::filesystem::create_directory(dir.File("vazia"));
  const auto copy = [&](const SelfSignedCert& Cert, const std::string& Name) {
    std::filesystem::copy_file(Cert.Cert, dir.File(Name + ".pem"));
    std::filesystem::copy_file(Cert.Key, dir.File(Name + ".key"));
  };
  copy(trusted, "confiavel");
  copy(unknown, "desconhecido");
  copy(server, "servidor");
  Shell("cat '" + trusted.Cert + "' '" + server.Cert + "' > '" + dir.File("lista.pem") + "'");
  RunOptions options;
  options.Environment = {"SSL_CERT_FILE=" + dir.File("lista.pem"), "SSL_CERT_DIR=" + dir.File("vazia"),
                         "QUIL_TLS_LIST_DIR=" + dir.Path().string()};
  const RunResult child = test::Run(
      {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=SslOpenSSLChild.*"}, options);
  EXPECT_EQ(child.ExitStatus, 0) << child.Output;
  EXPECT_NE(child.Output.find("[  PASSED  ] 1 test."), std::string::npos) << child.Output;
}

// The child run of SslOpenSSL.TheSystemsListAsServersAndClientsReadIt.
TEST(SslOpenSSLChild, TheSystemsList) {
  const char* folder = std::getenv("QUIL_TLS_LIST_DIR");
  if (!folder) GTEST_SKIP() << "run by SslOpenSSL.TheSystemsListAsServersAndClientsReadIt";
  const std::string dir = std::string(folder) + "/";
  const auto cert = [&](const std::string& Name) { return CertFiles(dir + Name + ".pem", dir + Name + ".key"); };
  const CertFiles trusted = cert("confiavel"), unknown = cert("desconhecido"), server = cert("servidor");
  const std::string trustedPrint = trusted.Fingerprint();
  const std::string unknownPrint = unknown.Fingerprint();
  ASSERT_EQ(SystemTrustListReads(), 0);

  // The servers judge by the list, read once for all.
  std::vector<const CertFiles*> certificates;
  for (int i = 0; i < 8; ++i) certificates.insert(certificates.end(), {&trusted, &unknown, nullptr});
  std::vector<bool> served;
  auto seen = ServedAtOnce(server, static_cast<int>(certificates.size()),
                           [&](int Port) { served = ClientsAtOnce(Port, certificates); });
  EXPECT_EQ(std::count(served.begin(), served.end(), true), static_cast<int>(certificates.size()));
  int trustedSeen = 0, unknownSeen = 0, noneSeen = 0;
  for (const HandshakeSeen& s : seen) {
    EXPECT_TRUE(s.Accepted);
    if (s.Fingerprint == trustedPrint) {
      ++trustedSeen;
      EXPECT_EQ(s.Verify, 0);
    } else if (s.Fingerprint == unknownPrint) {
      ++unknownSeen;
      EXPECT_NE(s.Verify, 0);
    } else {
      ++noneSeen;
      EXPECT_EQ(s.Fingerprint, "");
    }
  }
  EXPECT_EQ(trustedSeen, 8);
  EXPECT_EQ(unknownSeen, 8);
  EXPECT_EQ(noneSeen, 8);
  EXPECT_EQ(SystemTrustListReads(), 1);

  // A verifying client trusts the server by the list as it is at each of
  // its handshakes.
  const auto verifyingClient = [&] {
    TlsClient verifying;
    verifying.SSL().VerifyCert = true;
    verifying.SSL().SNIHost = "localhost";
    bool opened = false;
    ServedAtOnce(server, 1, [&](int Port) { opened = verifying.Open(Port) && verifying.ReadToClose() == "served\n"; });
    return opened;
  };
  EXPECT_TRUE(verifyingClient());
  EXPECT_EQ(SystemTrustListReads(), 2);
  Shell("cp '" + trusted.Cert + "' '" + dir + "lista.pem'");
  EXPECT_FALSE(verifyingClient());
  EXPECT_EQ(SystemTrustListReads(), 3);

  // The servers read it no more.
  seen = ServedAtOnce(server, static_cast<int>(certificates.size()),
                      [&](int Port) { served = ClientsAtOnce(Port, certificates); });
  EXPECT_EQ(std::count(served.begin(), served.end(), true), static_cast<int>(certificates.size()));
  EXPECT_EQ(SystemTrustListReads(), 3);
}

TEST(SslOpenSSL, CreateSelfSignedCertFillsTheCredentials) {
  TTCPBlockSocket s(OpenSSLPlugIn);
  ASSERT_TRUE(s.SSL().CreateSelfSignedCert("host.example"));
  const std::string subject =
      Shell(OpenSSLProgram + " x509 -inform DER -noout -subject -nameopt compat", WithInput(s.SSL().Certificate));
  EXPECT_EQ(subject, "subject=/C=CZ/CN=host.example\n");
  const std::string key = Shell(OpenSSLProgram + " rsa -inform DER -noout -check 2>&1", WithInput(s.SSL().PrivateKey));
  EXPECT_NE(key.find("RSA key ok"), std::string::npos) << key;
  // The key is the certificate's.
  EXPECT_EQ(Shell(OpenSSLProgram + " x509 -inform DER -noout -modulus", WithInput(s.SSL().Certificate)),
            Shell(OpenSSLProgram + " rsa -inform DER -noout -modulus 2>/dev/null", WithInput(s.SSL().PrivateKey)));
}

}  // namespace
}  // namespace quil
