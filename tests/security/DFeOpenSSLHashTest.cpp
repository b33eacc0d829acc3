// Digests, signatures and HMAC of the OpenSSL provider through the facade,
// against `openssl dgst [-sign key.pem]` (PKCS#1 v1.5 signatures are
// deterministic), the published digest of "abc", RFC 2202 and RFC 4231, and
// python's hmac.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilMath.h"
#include "nfe/component/DFeSSL.h"
#include "security/InstalarDFeSSL.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TlsPeers.h"
#include "tests/security/CertificadosDeTeste.h"

namespace quil {
namespace {

using test::MessageOf;
using test::OpenSSLProgram;
using test::Run;

// The facade and the openssl program have to sign with the same key for their signatures to be
// comparable, so the certificate object stays at hand here: its PFX bytes go to the facade, and
// its Chave is the key file given to the program.
struct FacadeComChave {
  FacadeComChave() {
    InstalarDFeSSL(SSL);
    SSL.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    SSL.SetDadosPFX(Certificado.Bytes());
    SSL.SetSenha(Certificado.Pedido.Senha);
  }
  test::CertificadoDeTeste Certificado;
  TDFeSSL SSL;
};

// Bytes of every value, across more than one read block.
std::string Dados() {
  // Since 7 is odd, i * 7 goes through all 256 byte values in each run of 256, and i / 256 moves
  // each run on by one: i = 0 gives 0, i = 256 gives 1793 & 0xFF = 1. Neighbouring runs thus
  // differ, and a block that was skipped or read twice would change the digest.
  std::string dados;
  for (int i = 0; i < 70000; ++i) dados += static_cast<char>((i * 7 + i / 256) & 0xFF);
  return dados;
}

// Runs the program on a file and returns its raw output; Chave is the path of a private key, and
// empty means a plain digest. MD4 and RIPEMD-160 may need the legacy provider, and naming one
// provider stops the default one from being loaded by itself, so both are named.
std::string Dgst(const std::string& Nome, const std::string& Arquivo, const std::string& Chave = "") {
  std::vector<std::string> argv = {OpenSSLProgram, "dgst",   "-" + Nome,  "-binary",
                                   "-provider",    "legacy", "-provider", "default"};
  if (!Chave.empty()) argv.insert(argv.end(), {"-sign", Chave});
  argv.push_back(Arquivo);
  return Run(argv).Output;
}

// Without -w0 the program breaks its output into lines of 76 characters, and the first line would
// be only a part: a 256-byte signature takes 344 characters.
std::string Base64(const std::string& Bytes) {
  return test::Lines(Run({"base64", "-w0"}, test::WithInput(Bytes)).Output).at(0);
}

// Goes through the binary side of stdin, because the bytes are not valid text. Upper case is what
// the facade's hexadecimal output uses.
std::string HexaDoOraculo(const std::string& Bytes) {
  return test::Lines(
             test::RunPython("import sys; print(sys.stdin.buffer.read().hex().upper())", {}, test::WithInput(Bytes))
                 .Output)
      .at(0);
}

// One raw result from openssl serves as the reference for the rest of each round: the hexadecimal
// and Base64 forms are made from it by other programs, so the facade's own encoders are not
// checked against themselves.
TEST(DFeOpenSSLHash, DigestsAndSignaturesAreOpenSSLs) {
  FacadeComChave f;
  test::TempDir dir;
  const std::string dados = Dados();
  test::WriteFile(dir.File("dados"), dados);
  const struct {
    TSSLDgst Digest;
    const char* Nome;
  } digests[] = {{TSSLDgst::dgstMD4, "md4"},   {TSSLDgst::dgstMD5, "md5"},       {TSSLDgst::dgstRMD160, "rmd160"},
                 {TSSLDgst::dgstSHA1, "sha1"}, {TSSLDgst::dgstSHA256, "sha256"}, {TSSLDgst::dgstSHA512, "sha512"}};
  for (const auto& d : digests) {
    for (bool assina : {false, true}) {
      SCOPED_TRACE(std::string(d.Nome) + (assina ? " assinado" : ""));
      const std::string esperado = Dgst(d.Nome, dir.File("dados"), assina ? f.Certificado.Chave : "");
      // A program that failed leaves no output. The round must end there, because the steps below
      // change a byte inside this string.
      ASSERT_FALSE(esperado.empty());
      EXPECT_EQ(f.SSL.CalcHash(dados, d.Digest, TSSLHashOutput::outBinary, assina), esperado);
      EXPECT_EQ(f.SSL.CalcHash(dados, d.Digest, TSSLHashOutput::outHexa, assina), HexaDoOraculo(esperado));
      EXPECT_EQ(f.SSL.CalcHash(dados, d.Digest, TSSLHashOutput::outBase64, assina), Base64(esperado));
      // The file holds the same bytes as the string, so reading in blocks must give the same
      // result as hashing in one go.
      EXPECT_EQ(f.SSL.CalcHashArquivo(dir.File("dados"), d.Digest, TSSLHashOutput::outBinary, assina), esperado);
      // Either way round.
      EXPECT_TRUE(f.SSL.ValidarHash(dados, d.Digest, esperado, assina));
      std::string alterado = esperado;
      // One bit in the middle changes and the length stays, so a check of the size or of the first
      // bytes alone would not notice it.
      alterado[alterado.size() / 2] ^= 0x01;
      EXPECT_FALSE(f.SSL.ValidarHash(dados, d.Digest, alterado, assina));
      // The other way to fail: the digest or signature is intact but the data has one more byte.
      EXPECT_FALSE(f.SSL.ValidarHash(dados + "x", d.Digest, esperado, assina));
    }
  }
  // A 2048-bit key signs into 256 bytes.
  EXPECT_EQ(f.SSL.CalcHash("abc", TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true).size(), 256u);
  // The published SHA-1 of "abc".
  EXPECT_EQ(f.SSL.CalcHash("abc", TSSLDgst::dgstSHA1, TSSLHashOutput::outHexa, false),
            "A9993E364706816ABA3E25717850C26C9CD0D89D");
  // A raw digest is found within other bytes.
  const std::string resumo = f.SSL.CalcHash("abc", TSSLDgst::dgstSHA1, TSSLHashOutput::outBinary, false);
  EXPECT_TRUE(f.SSL.ValidarHash("abc", TSSLDgst::dgstSHA1, "antes" + resumo + "depois"));
  // Without its first byte, 19 of the 20 remain, and a partial match does not count.
  EXPECT_FALSE(f.SSL.ValidarHash("abc", TSSLDgst::dgstSHA1, resumo.substr(1)));
  // A list is hashed as its text with CR LF.
  EXPECT_EQ(f.SSL.CalcHash(TStringList{"a", "b"}, TSSLDgst::dgstMD5),
            f.SSL.CalcHash(std::string("a\r\nb\r\n"), TSSLDgst::dgstMD5));
}

TEST(DFeOpenSSLHash, DigestsTheLibraryLacksAreNamed) {
  FacadeComChave f;
  // What follows "Error: " is the library's own text, so only the part before it is compared. The
  // names in the message are in lower case, as OpenSSL spells them.
  for (const auto& [digest, nome] : {std::pair{TSSLDgst::dgstMD2, "md2"}, std::pair{TSSLDgst::dgstSHA, "sha"}}) {
    const std::string inicio = "Erro ao carregar Digest: " + std::string(nome) + "\r\nError: ";
    for (bool assina : {false, true}) {
      // The digest is captured under its own name by an initializer because digest is a structured
      // binding, which not every compiler lets a lambda capture by reference.
      const std::string mensagem =
          MessageOf([&, digest = digest] { f.SSL.CalcHash("abc", digest, TSSLHashOutput::outHexa, assina); });
      EXPECT_EQ(mensagem.substr(0, inicio.size()), inicio);
    }
    // The digest is loaded before anything is compared, so an unavailable one raises the error
    // instead of returning false for the "x".
    const std::string mensagem = MessageOf([&, digest = digest] { f.SSL.ValidarHash("abc", digest, "x", false); });
    EXPECT_EQ(mensagem.substr(0, inicio.size()), inicio);
  }
}

// An expired certificate still signs and verifies: archived documents must.
TEST(DFeOpenSSLHash, AnExpiredCertificateSignsAndVerifies) {
  const test::PfxFile pfx = test::LegacyPfxFile();
  TDFeSSL ssl;
  InstalarDFeSSL(ssl);
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl.SetDadosPFX(test::ReadFile(pfx.Path));
  ssl.SetSenha(pfx.Password);
  // Makes sure the file really is past its date; with a valid certificate the rest would pass
  // without showing anything.
  EXPECT_LT(ssl.CertDataVenc(), Now());
  const std::string assinatura = ssl.CalcHash("documento", TSSLDgst::dgstSHA1, TSSLHashOutput::outBinary, true);
  // Takes the PFX apart so that the program can sign with the same key from a PEM file.
  const test::PfxPieces pecas(pfx);
  test::TempDir dir;
  test::WriteFile(dir.File("documento"), "documento");
  EXPECT_EQ(assinatura, Dgst("sha1", dir.File("documento"), pecas.KeyPem));
  EXPECT_TRUE(ssl.ValidarHash("documento", TSSLDgst::dgstSHA1, assinatura, true));
}

// No certificate is set: an HMAC takes its key from the argument, so the provider alone is enough.
TEST(DFeOpenSSLHash, HMACAsTheRFCsHaveIt) {
  TDFeSSL ssl;
  InstalarDFeSSL(ssl);
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  std::string chave25;
  // The bytes 0x01 to 0x19 in order, the key of the fourth case in both RFCs.
  for (int i = 1; i <= 25; ++i) chave25 += static_cast<char>(i);
  const std::string grande1 = "Test Using Larger Than Block-Size Key - Hash Key First";
  const std::string grande2 = "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data";
  const std::string grande3 =
      "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
      "hashed before being used by the HMAC algorithm.";
  // The long keys are there to exceed the block of the digest, as such a key is hashed before use:
  // 80 bytes against the 64 of MD5 and SHA-1, and 131 against the 128 of SHA-512. Esperado is in
  // lower case and may be only the start of the result.
  const struct {
    TSSLDgst Digest;
    std::string Chave, Dados, Esperado;
  } casos[] = {
      // RFC 2202
      {TSSLDgst::dgstMD5, std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {TSSLDgst::dgstMD5, "Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {TSSLDgst::dgstMD5, std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
      {TSSLDgst::dgstMD5, chave25, std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
      {TSSLDgst::dgstMD5, std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
      {TSSLDgst::dgstMD5, std::string(80, '\xaa'), grande1, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {TSSLDgst::dgstMD5, std::string(80, '\xaa'), grande2, "6f630fad67cda0ee1fb1f562db3aa53e"},
      {TSSLDgst::dgstSHA1, std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {TSSLDgst::dgstSHA1, "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {TSSLDgst::dgstSHA1, std::string(20, '\xaa'), std::string(50, '\xdd'),
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {TSSLDgst::dgstSHA1, chave25, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {TSSLDgst::dgstSHA1, std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {TSSLDgst::dgstSHA1, std::string(80, '\xaa'), grande1, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {TSSLDgst::dgstSHA1, std::string(80, '\xaa'), grande2, "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
      // RFC 4231 (case 5 is the start of the digest)
      {TSSLDgst::dgstSHA256, std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {TSSLDgst::dgstSHA512, std::string(20, '\x0b'), "Hi There",
       "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1"
       "702e696c203a126854"},
      {TSSLDgst::dgstSHA256, "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {TSSLDgst::dgstSHA512, "Jefe", "what do ya want for nothing?",
       "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4"
       "b636e070a38bce737"},
      {TSSLDgst::dgstSHA256, std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {TSSLDgst::dgstSHA512, std::string(20, '\xaa'), std::string(50, '\xdd'),
       "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807b946a337bee894"
       "2674278859e13292fb"},
      {TSSLDgst::dgstSHA256, chave25, std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {TSSLDgst::dgstSHA512, chave25, std::string(50, '\xcd'),
       "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063a5f19741120c4f"
       "2de2adebeb10a298dd"},
      {TSSLDgst::dgstSHA256, std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
      {TSSLDgst::dgstSHA512, std::string(20, '\x0c'), "Test With Truncation", "415fad6271580a531d4179bc891d87a6"},
      {TSSLDgst::dgstSHA256, std::string(131, '\xaa'), grande1,
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {TSSLDgst::dgstSHA512, std::string(131, '\xaa'), grande1,
       "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0a"
       "ec8b915a985d786598"},
      {TSSLDgst::dgstSHA256, std::string(131, '\xaa'), grande3,
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
      {TSSLDgst::dgstSHA512, std::string(131, '\xaa'), grande3,
       "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de044"
       "6065c97440fa8c6a58"},
  };
  for (const auto& caso : casos) {
    const std::string hmac = AsciiToHex(ssl.CalcHMAC(caso.Dados, caso.Chave, caso.Digest));
    // Compares as many digits as the case provides. For the truncated SHA-256 case that is 32 of
    // 64, or the first 16 bytes; for a full value it is the whole digest.
    EXPECT_EQ(hmac.substr(0, caso.Esperado.size()), UpperCase(caso.Esperado)) << caso.Dados;
  }
}

// Keys around both block sizes, against python's hmac.
TEST(DFeOpenSSLHash, HMACAsPythonHasIt) {
  TDFeSSL ssl;
  InstalarDFeSSL(ssl);
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  // The accented letters take more than one byte each in UTF-8, so this also shows that the
  // message is handled as bytes and not as characters.
  const std::string dados = "Mensagem de teste com acentuação: São Paulo";
  const struct {
    TSSLDgst Digest;
    const char* Nome;
  } digests[] = {{TSSLDgst::dgstMD5, "md5"},
                 {TSSLDgst::dgstSHA1, "sha1"},
                 {TSSLDgst::dgstSHA256, "sha256"},
                 {TSSLDgst::dgstSHA512, "sha512"}};
  for (const auto& d : digests) {
    // The block is 64 bytes for MD5, SHA-1 and SHA-256 and 128 for SHA-512. A key up to that size
    // is padded with zeros and a longer one is hashed first, so each limit is tried one below,
    // exactly on it and one above. The 0 covers an empty key.
    for (int tamanho : {0, 1, 63, 64, 65, 127, 128, 129, 200}) {
      std::string chave;
      // Gives bytes from 0x80 to 0xFF only, for example 0x80 + 130 % 128 = 0x82 for i = 10, so a
      // key treated as text would show up. The script builds the key again with the same formula,
      // and only its length goes on the command line: a change here has to be made there too.
      for (int i = 0; i < tamanho; ++i) chave += static_cast<char>(0x80 + (i * 13) % 128);
      const std::string esperado =
          test::Lines(test::RunPython(R"(
import hmac, sys
chave = bytes(0x80 + (i * 13) % 128 for i in range(int(sys.argv[1])))
print(hmac.new(chave, sys.stdin.buffer.read(), sys.argv[2]).hexdigest().upper())
)",
                                      {std::to_string(tamanho), d.Nome}, test::WithInput(dados))
                          .Output)
              .at(0);
      // The whole value is compared here, unlike in the RFC cases, and both sides are in upper
      // case.
      EXPECT_EQ(AsciiToHex(ssl.CalcHMAC(dados, chave, d.Digest)), esperado) << d.Nome << " " << tamanho;
    }
  }
}

}  // namespace
}  // namespace quil
