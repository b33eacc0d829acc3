/*
 * Checks the two OpenSSL bindings, ssl_openssl_lib and OpenSSLExt, and the PEM and error-text
 * helpers. Most expected values are computed at run time by python's ssl module or the openssl
 * command line, so they follow the installed library; fixed tables cover the pure version and PEM
 * rules. Two kinds of state outlive a single test: whether each binding is loaded, which one test
 * resets and then restores by using both, and OpenSSL's error queue, which the error-text test
 * drains before and after its work.
 */
#include <gtest/gtest.h>

#include <thread>

#include "net/ssl/OpenSSLExt.h"
#include "net/ssl/QuilOpenSSLUtils.h"
#include "net/ssl/SslOpenSSLLib.h"
#include "net/ssl/detail/OpenSSLStart.h"
#include "tests/common/Oracle.h"
#include "tests/common/TlsPeers.h"

namespace quil {
namespace {

using namespace test;

// Strips line ends from the tail only, so "a\nb\r\n" becomes "a\nb". The empty check must come
// first, since back() on an empty string is undefined.
std::string TrimmedLine(std::string Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
  return Text;
}

// python3's ssl module is linked to the same library: its version number is
// the oracle of both bindings' version texts.
TEST(OpenSSLBindings, VersionsAgreeWithPythonsView) {
  const std::string digits = TrimmedLine(RunPython("import ssl; print('%09X' % ssl.OPENSSL_VERSION_NUMBER)").Output);
  const std::string full = TrimmedLine(
      RunPython("import ssl; d = '%09X' % ssl.OPENSSL_VERSION_NUMBER; print(d[0:2]+'.'+d[2:4]+'.'+d[4:6]+'.'+d[6:9])")
          .Output);
  ASSERT_EQ(digits.size(), 9u);
  EXPECT_EQ(ssl_openssl_lib::LibNumVersion(), digits);
  EXPECT_EQ(OpenSSLExt::LibNumVersion(), digits);
  EXPECT_EQ(OpenSSLExt::OpenSSLFullVersion(), full);
  EXPECT_TRUE(OpenSSLExt::IsOpenSSL3());
  EXPECT_TRUE(ssl_openssl_lib::LibVersionIsGreaterThan1_0_0());
  EXPECT_TRUE(OpenSSLExt::LibVersionIsGreaterThan1_0_0());
  // `openssl version` names the library it runs on in parentheses.
  const std::string cli = Shell(OpenSSLProgram + " version");
  const size_t at = cli.find("(Library: ");
  ASSERT_NE(at, std::string::npos) << cli;
  // "(Library: " is 10 characters long, so the text starts at at + 10 and its length is the
  // position of ')' less at + 10.
  EXPECT_EQ(ssl_openssl_lib::OpenSSLversion(0), cli.substr(at + 10, cli.find(')', at) - at - 10));
  EXPECT_EQ(OpenSSLExt::OpenSSLVersion(0), ssl_openssl_lib::OpenSSLversion(0));
  EXPECT_NE(ssl_openssl_lib::SSLLibFile().find("libssl"), std::string::npos) << ssl_openssl_lib::SSLLibFile();
  EXPECT_NE(ssl_openssl_lib::SSLUtilFile().find("libcrypto"), std::string::npos);
  EXPECT_EQ(OpenSSLExt::SSLLibFile(), ssl_openssl_lib::SSLLibFile());
}

TEST(OpenSSLBindings, VersionRules) {
  using namespace openssl_detail;
  // Despite the function's name, 1.0.2 ("01000215F") counts as not newer; the first true row in
  // version order is 1.1.0 ("01010000F"). Text that is no hex number, or is empty, gives false.
  const struct {
    const char* digits;
    bool newer;
  } rules[] = {{"01010117F", true}, {"01000215F", false}, {"030000070", true}, {"00090819F", false},
               {"01010000F", true}, {"0X0100000", false}, {"", false}};
  for (const auto& r : rules) EXPECT_EQ(VersionIsGreaterThan1_0_0(r.digits), r.newer) << r.digits;
  EXPECT_EQ(VersionDigits(0x1010117FUL), "01010117F");
  // A nonzero number decides alone and the text is ignored; with 0, the version word is taken from
  // the text, or the result is empty if there is none.
  EXPECT_EQ(FullVersion(0x30000070UL, "ignored"), "03.00.00.070");
  EXPECT_EQ(FullVersion(0x1010117FUL, ""), "01.01.01.17F");
  EXPECT_EQ(FullVersion(0, "OpenSSL 1.0.2u  20 Dec 2019"), "1.0.2u");
  EXPECT_EQ(FullVersion(0, "nothing"), "");
  EXPECT_TRUE(IsVersion3("03.00.00.070"));
  EXPECT_FALSE(IsVersion3("01.01.01.17F"));
  EXPECT_FALSE(IsVersion3("1.0.2u"));
  EXPECT_FALSE(IsVersion3(""));
}

// Methods this OpenSSL lacks count as missing and give their default.
TEST(OpenSSLBindings, MissingEntryPointsGiveTheirDefaults) {
  using namespace ssl_openssl_lib;
  EXPECT_EQ(SslMethodV2(), nullptr);
  EXPECT_EQ(SslMethodV3(), nullptr);
  // Since OpenSSL 1.1.0 SSLv23_method is only a macro for TLS_method, so the library exports no
  // such symbol to bind.
  EXPECT_EQ(SslMethodV23(), nullptr);
  EXPECT_NE(SslMethodTLS(), nullptr);
  EXPECT_NE(SslMethodTLSV12(), nullptr);
}

TEST(OpenSSLBindings, FirstUseLoadsAndLoadingHappensOnce) {
  // Both bindings must be unloaded first, or the threads below would find them loaded and no first
  // use would be tested.
  ASSERT_TRUE(ssl_openssl_lib::DestroySSLInterface());
  ASSERT_TRUE(OpenSSLExt::DestroySSLInterface());
  EXPECT_FALSE(ssl_openssl_lib::IsSSLloaded());
  EXPECT_FALSE(OpenSSLExt::IsSSLloaded());
  EXPECT_EQ(ssl_openssl_lib::SSLLibFile(), "");
  unsigned long seen[8] = {};
  std::vector<std::thread> threads;
  // Even threads call ssl_openssl_lib and odd ones OpenSSLExt, so four threads compete for each
  // binding's first load. Each writes its own slot of seen, which is read only after the joins, so
  // no lock is needed.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back(
        [&seen, i] { seen[i] = i % 2 ? OpenSSLExt::OpenSSLVersionNum() : ssl_openssl_lib::OpenSSLVersionNum(); });
  for (auto& t : threads) t.join();
  for (unsigned long v : seen) EXPECT_EQ(v, seen[0]);
  EXPECT_TRUE(ssl_openssl_lib::IsSSLloaded());
  EXPECT_TRUE(OpenSSLExt::IsSSLloaded());
  EXPECT_NE(ssl_openssl_lib::SSLLibFile(), "");
}

// The old PKCS#12 algorithms (RC2/3DES) are there for the certificate
// binding; the certificate's SHA-1 digest agrees with openssl's.
TEST(OpenSSLBindings, LegacyPfxOpensInTheCertificateBinding) {
  using namespace OpenSSLExt;
  const PfxFile pfx = LegacyPfxFile();
  bio_st* bio = BioNew(BioSMem());
  const std::string data = ReadFile(pfx.Path);
  ASSERT_EQ(BioWrite(bio, data), static_cast<int>(data.size()));
  PKCS12_st* p12 = d2iPKCS12bio(bio, nullptr);
  ASSERT_NE(p12, nullptr);
  evp_pkey_st* key = nullptr;
  x509_st* cert = nullptr;
  stack_st_X509* extra = nullptr;
  // A failed parse leaves p12 usable: the same object is parsed again below with the right
  // password.
  EXPECT_EQ(PKCS12parse(p12, "wrong", key, cert, extra), 0);
  EXPECT_NE(GetLastOpenSSLError().find("PKCS12 routines"), std::string::npos);
  ASSERT_EQ(PKCS12parse(p12, pfx.Password, key, cert, extra), 1) << GetLastOpenSSLError();
  // The loop below walks the whole string, not just len bytes, so the comparison with openssl
  // needs X509Digest to cut these 36 bytes down to the 20 of a SHA-1.
  std::string digest(36, '\0');
  unsigned int len = 0;
  EXPECT_EQ(X509Digest(cert, EVP_get_digestbyname("SHA1"), digest, len), 1);
  EXPECT_EQ(len, 20u);
  std::string hex;
  for (unsigned char c : digest) {
    static const char* h = "0123456789ABCDEF";
    hex += std::string(hex.empty() ? "" : ":") + h[c >> 4] + h[c & 15];
  }
  const std::string oracle = Shell(OpenSSLProgram + " pkcs12 -in '" + pfx.Path + "' -passin pass:" + pfx.Password +
                                   " -legacy -clcerts -nokeys | " + OpenSSLProgram + " x509 -noout -fingerprint -sha1");
  EXPECT_EQ(TrimmedLine(oracle), "sha1 Fingerprint=" + hex);
  EXPECT_NE(X509GetNotAfter(cert), nullptr);
  EXPECT_EQ(X509GetNotAfter(nullptr), nullptr);
  EXPECT_EQ(X509ExtensionGetData(nullptr), nullptr);
  // PKCS12parse hands the key, the certificate and the extra stack to the caller, so each is
  // released apart from p12. The stack's callback frees the certificates in it as well.
  EvpPkeyFree(key);
  X509Free(cert);
  OPENSSL_sk_pop_free(reinterpret_cast<stack_st*>(extra), [](void* x) { X509Free(static_cast<x509_st*>(x)); });
  PKCS12free(p12);
  BioFreeAll(bio);
}

TEST(OpenSSLUtils, StringIsPEM) {
  // Only the words and their order count: BEGIN must come before END, with no dashes or line
  // breaks needed.
  const struct {
    const char* text;
    bool pem;
  } cases[] = {{"-----BEGIN X-----\nAA==\n-----END X-----", true},
               {"BEGINEND", true},
               {"END then BEGIN", false},
               {"BEGIN only", false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(StringIsPEM(c.text), c.pem) << c.text;
}

// The DER form comes from openssl itself; a key block's header lines (before
// its blank line) are not data, and python's base64 decodes what is.
TEST(OpenSSLUtils, ConvertPEMToASN1) {
  SelfSignedCert cert;
  const std::string pem = ReadFile(cert.Cert);
  const std::string der = Shell(OpenSSLProgram + " x509 -in '" + cert.Cert + "' -outform DER");
  EXPECT_EQ(ConvertPEMToASN1(pem), der);
  std::string crlf;
  for (char c : pem) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(ConvertPEMToASN1("some words before\n" + crlf), der);

  // The command writes PKCS#8, so this equality also relies on the key file holding an unencrypted
  // PKCS#8 block; a traditional RSA block would decode to other bytes.
  const std::string keyDer = Shell(OpenSSLProgram + " pkcs8 -topk8 -nocrypt -in '" + cert.Key + "' -outform DER");
  EXPECT_EQ(ConvertPEMToASN1(ReadFile(cert.Key)), keyDer);

  // -traditional is what produces the Proc-Type header lines; an encrypted PKCS#8 block has none,
  // and the case would no longer test skipping them.
  const std::string encrypted =
      Shell(OpenSSLProgram + " rsa -in '" + cert.Key + "' -aes128 -traditional -passout pass:x 2>/dev/null");
  ASSERT_NE(encrypted.find("Proc-Type: 4,ENCRYPTED"), std::string::npos) << encrypted;
  const RunResult body = RunPython(
      "import base64,sys\n"
      "t = sys.stdin.read().split('\\n\\n', 1)[1].split('-----END')[0]\n"
      "sys.stdout.buffer.write(base64.b64decode(''.join(t.split())))",
      {}, WithInput(encrypted));
  ASSERT_EQ(body.ExitStatus, 0);
  // Both sides are still ciphertext: the conversion decodes the base64 but does not decrypt.
  EXPECT_EQ(ConvertPEMToASN1(encrypted), body.Output);

  EXPECT_EQ(ConvertPEMToASN1("no block here"), "");
  // The block is complete and its body is valid base64, yet the result is empty, as for text
  // without a block.
  EXPECT_EQ(ConvertPEMToASN1("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"), "");
}

TEST(OpenSSLUtils, GetLastOpenSSLError) {
  OpenSSLExt::ErrGetError();
  // Each call removes the oldest queued error and 0 means the queue is empty. Without this, an
  // error left by an earlier test would be reported instead of code 0.
  while (OpenSSLExt::ErrGetError() != 0) {
  }
  EXPECT_EQ(GetLastOpenSSLError(), "Error: 0 - " + TrimmedLine(Shell(OpenSSLProgram + " errstr 0")));
  // A PKCS#12 that is no PKCS#12.
  bio_st* bio = OpenSSLExt::BioNew(OpenSSLExt::BioSMem());
  OpenSSLExt::BioWrite(bio, "not a pfx");
  EXPECT_EQ(OpenSSLExt::d2iPKCS12bio(bio, nullptr), nullptr);
  OpenSSLExt::BioFreeAll(bio);
  const std::string text = GetLastOpenSSLError();
  const size_t dash = text.find(" - ");
  ASSERT_NE(dash, std::string::npos) << text;
  // "Error: " takes 7 characters and the decimal code runs from there to the dash: in "Error: 0 -
  // ..." dash is 8, so one digit is read. It is rewritten in hex because openssl errstr expects
  // that.
  const unsigned long code = std::stoul(text.substr(7, dash - 7));
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08lX", code);
  EXPECT_EQ(text.substr(dash + 3), TrimmedLine(Shell(OpenSSLProgram + " errstr " + hex)));
  // One failed parse can queue several errors; the rest are removed so that later tests on this
  // thread don't see them.
  while (OpenSSLExt::ErrGetError() != 0) {
  }
}

}  // namespace
}  // namespace quil
