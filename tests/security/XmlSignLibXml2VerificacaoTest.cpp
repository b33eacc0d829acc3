// Checking signatures through the libxml2 signer: what it signed and what
// xmlsec1 signed checks out; a changed element, another certificate, an
// unreadable one, a missing signature or an unknown method each give their
// message or exception; the facade's certificate is unloaded afterwards in
// every case.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeSSL.h"
#include "nfe/component/DFeUtil.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/common/TlsPeers.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/xml/XmlTestSupport.h"

namespace quil {
namespace {

using test::MessageOf;
using test::ReadFile;
using test::WriteFile;

const std::string kAlterado = "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado";
const std::string kOutroCertificado = "SignatureValue não confere com o certificado do XML";

std::string SemQuebras(std::string ATexto) {
  std::erase(ATexto, '\r');
  std::erase(ATexto, '\n');
  return ATexto;
}

class Verificacao : public ::testing::Test {
protected:
  // The indented sample signed by the facade.
  std::string Assinado() { return FFacade.SSL.Assinar(ReadFile(test::SampleNFe("nfe_layout4.xml")), "NFe", "infNFe"); }
  // The check, after which no certificate is loaded.
  bool Verificar(const std::string& AXml, const std::string& infElement = "infNFe") {
    FErro = "erro anterior";
    const bool valida = FFacade.SSL.VerificarAssinatura(AXml, FErro, infElement);
    EXPECT_FALSE(FFacade.SSL.CertificadoLido());
    return valida;
  }

  test::FacadeXml FFacade;
  std::string FErro;
  test::TempDir FDir;
};

TEST_F(Verificacao, WhatItSignedChecksOut) {
  const std::string assinado = Assinado();
  ASSERT_TRUE(FFacade.SSL.CertificadoLido());
  EXPECT_TRUE(Verificar(assinado)) << FErro;
  EXPECT_EQ(FErro, "");
  // The next signing loads the configured certificate again.
  EXPECT_EQ(Assinado(), assinado);
}

TEST_F(Verificacao, OneByteChangedInTheSignedElement) {
  const std::string assinado = Assinado();
  const std::string alterado = StringReplace(assinado, "<vNF>500.00</vNF>", "<vNF>600.00</vNF>", {});
  ASSERT_NE(alterado, assinado);
  EXPECT_FALSE(Verificar(alterado));
  EXPECT_EQ(FErro, kAlterado);
}

TEST_F(Verificacao, AnotherCertificateInPlaceOfTheSignersSaysSo) {
  const std::string assinado = Assinado();
  const std::regex certificado("<X509Certificate>[^<]*</X509Certificate>");
  const auto trocar = [&](const test::PfxFile& APfx) {
    const test::PfxPieces pecas(APfx);
    const std::string outro = test::Shell("openssl base64 -A -in '" + pecas.CertDer + "'");
    return std::regex_replace(assinado, certificado, "<X509Certificate>" + outro + "</X509Certificate>");
  };
  EXPECT_FALSE(Verificar(trocar(test::LegacyPfxFile())));
  EXPECT_EQ(FErro, kOutroCertificado);
  // The two current data certificates share one key pair: the signature
  // holds under either.
  EXPECT_TRUE(Verificar(trocar({test::kPfxCPF, "minhasenha"}))) << FErro;

  // Not a certificate at all.
  EXPECT_FALSE(Verificar(std::regex_replace(assinado, certificado, "<X509Certificate>QUJD</X509Certificate>")));
  EXPECT_EQ(FErro, "X509Certificate do XML inválido");
  EXPECT_FALSE(Verificar(std::regex_replace(assinado, certificado, "<X509Certificate></X509Certificate>")));
  EXPECT_EQ(FErro, "X509Certificate do XML inválido");
}

TEST_F(Verificacao, WhatXmlsec1SignedChecksOutWithItsLineBreaks) {
  // The sample's own template, filled by xmlsec1 with the test key.
  WriteFile(FDir.File("modelo.xml"), test::ComoModelo(ReadFile(test::SampleNFe("nfe_layout4.xml"))));
  const std::string assinado = test::Xmlsec1Assina(FDir.File("modelo.xml"), "infNFe");
  ASSERT_NE(assinado.find("</SignatureValue>"), std::string::npos);
  ASSERT_NE(SeparaDados(assinado, "SignatureValue").find('\n'), std::string::npos);
  EXPECT_TRUE(Verificar(assinado)) << FErro;
  EXPECT_FALSE(Verificar(StringReplace(assinado, "<vNF>500.00</vNF>", "<vNF>500.01</vNF>", {})));
  EXPECT_EQ(FErro, kAlterado);
}

TEST_F(Verificacao, AnExpiredCertificateStillChecksOut) {
  const test::PfxFile antigo = test::LegacyPfxFile();
  test::FacadeXml facade(antigo.Path, antigo.Password);
  ASSERT_LT(facade.SSL.CertDataVenc(), Now());
  const std::string assinado = facade.SSL.Assinar(ReadFile(test::SampleNFe("nfe_layout4.xml")), "NFe", "infNFe");
  WriteFile(FDir.File("assinado.xml"), assinado);
  EXPECT_EQ(test::Xmlsec1Verifica(FDir.File("assinado.xml"), "infNFe"), 0);
  EXPECT_TRUE(Verificar(assinado)) << FErro;
}

TEST_F(Verificacao, TheSignatureMethodMustBeOneOfTheRsaThree) {
  const std::string assinado = Assinado();
  struct {
    std::string De, Para, Mensagem;
  } casos[] = {
      {"xmldsig#rsa-sha1\"", "xmldsig#rsa-md5\"", "Digest Algorithm, \"rsa-md5\" não suportado"},
      {"<SignatureMethod Algorithm=", "<SignatureMethod Algoritmo=",
       "Não foi possivel recuperar o \"Digest Algorithm\" do XML"},
  };
  for (const auto& caso : casos) {
    FFacade.SSL.CarregarCertificado();
    EXPECT_EQ(MessageOf([&] { Verificar(StringReplace(assinado, caso.De, caso.Para, {})); }), caso.Mensagem);
  }
}

TEST_F(Verificacao, WhatCannotBeReadOrHasNoSignature) {
  EXPECT_FALSE(Verificar("<NFe><infNFe>"));
  EXPECT_TRUE(FErro.starts_with("Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> ")) << FErro;
  EXPECT_FALSE(Verificar(""));
  EXPECT_TRUE(FErro.starts_with("Erro: Falha ao interpretar o XML \"xmlParseDoc\"")) << FErro;
  EXPECT_FALSE(Verificar(test::SemAssinatura(ReadFile(test::SampleNFe("nfe_layout4.xml")))));
  EXPECT_EQ(FErro, "Erro: Falha ao localizar o nó de Assinatura");
  // A block of another namespace is no signature.
  EXPECT_FALSE(Verificar("<NFe><infNFe Id=\"a\"/><Signature/></NFe>"));
  EXPECT_EQ(FErro, "Erro: Falha ao localizar o nó de Assinatura");
}

TEST_F(Verificacao, AnElementThatIsNotThereRaises) {
  const std::string assinado = Assinado();
  FFacade.SSL.CarregarCertificado();
  // The root's last child is the signature, but there is no infEvento.
  EXPECT_EQ(MessageOf([&] { Verificar(assinado, "infEvento"); }), "Erro: Falha ao localizar o nó de Assinatura");
  // An empty DigestValue is the facade's empty hash.
  FFacade.SSL.CarregarCertificado();
  EXPECT_EQ(MessageOf([&] {
              Verificar(std::regex_replace(assinado, std::regex("<DigestValue>[^<]*</"), "<DigestValue></"));
            }),
            "Hash vazio");
}

// The signature of a reference to the whole document: all of it but the
// block counts.
TEST_F(Verificacao, AnEmptyReferenceSignsTheWholeDocument) {
  const std::string assinado = FFacade.SSL.Assinar("<raiz><a>1</a><b x=\"2\"/></raiz>", "", "");
  EXPECT_NE(assinado.find("<Reference URI=\"\">"), std::string::npos);
  EXPECT_TRUE(assinado.starts_with("<raiz><a>1</a><b x=\"2\"></b><Signature ")) << assinado;
  WriteFile(FDir.File("assinado.xml"), assinado);
  EXPECT_EQ(test::Xmlsec1Verifica(FDir.File("assinado.xml"), ""), 0);
  EXPECT_TRUE(Verificar(assinado, "")) << FErro;
  EXPECT_FALSE(Verificar(StringReplace(assinado, "<a>1</a>", "<a>2</a>", {}), ""));
  EXPECT_EQ(FErro, "DigestValue não confere. Conteúdo de \"\" foi alterado");
}

// The protocol of the authority, signed with another key after its
// infProt: each signature is checked with its own SignedInfo.
TEST_F(Verificacao, EachSignatureWithItsOwnSignedInfo) {
  std::string processada = SemQuebras(test::SemAssinatura(ReadFile(test::SampleNFe("nfe_layout4_com_prot.xml"))));
  processada = StringReplace(processada, "<infProt>", "<infProt Id=\"ID143180006932433\">", {});
  processada =
      StringReplace(processada, "</infProt>", "</infProt>" + DFeUtil::SignatureElement("ID143180006932433", true), {});
  const std::string nfeAssinada = FFacade.SSL.Assinar(processada, "NFe", "infNFe");
  WriteFile(FDir.File("modelo.xml"), nfeAssinada);
  const test::PfxPieces autoridade(test::LegacyPfxFile());
  const std::string completa =
      test::Run({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", "xmlsec1", "--sign", "--privkey-pem",
                 autoridade.KeyPem + "," + autoridade.CertPem, "--id-attr:Id", "infProt", "--node-xpath",
                 "//*[local-name()='protNFe']/*[local-name()='Signature']", FDir.File("modelo.xml")})
          .Output;
  ASSERT_EQ(test::ValoresDaAssinatura(completa).size(), 8u);
  EXPECT_TRUE(Verificar(completa, "infProt")) << FErro;
  EXPECT_TRUE(Verificar(completa, "infNFe")) << FErro;
  EXPECT_FALSE(Verificar(StringReplace(completa, "<cStat>100</cStat>", "<cStat>101</cStat>", {}), "infProt"));
  EXPECT_EQ(FErro, "DigestValue não confere. Conteúdo de \"infProt\" foi alterado");
}

}  // namespace
}  // namespace quil
