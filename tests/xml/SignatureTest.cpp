// The signature record: its values and copies, and the block it writes as
// text, which xmllint reads as the DOM writer's block and which xmlsec1 signs
// and verifies inside an NF-e.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/xml/XmlTestSupport.h"
#include "xml/QuilXmlBase.h"
#include "xml/QuilXmlWriter.h"
#include "xml/Signature.h"
#include "xml/XmlReadTree.h"

namespace quil {
namespace {

TSignature Filled() {
  TSignature s;
  s.URI = "#NFe35170358716523000119550010000000301000000300";
  s.DigestValue = "ZGlnZXN0";
  s.SignatureValue = "c2lnbmF0dXJl";
  s.X509Certificate = "Y2VydA==";
  return s;
}

void ExpectEmpty(const TSignature& s) {
  EXPECT_EQ(s.URI, "");
  EXPECT_EQ(s.DigestValue, "");
  EXPECT_EQ(s.SignatureValue, "");
  EXPECT_EQ(s.X509Certificate, "");
}

TEST(Signature, StartsEmptyAndClearEmptiesAgain) {
  TSignature s;
  ExpectEmpty(s);
  s = Filled();
  s.Clear();
  ExpectEmpty(s);
}

TEST(Signature, AssignCopiesTheFourValuesFromASignatureOnly) {
  const TSignature source = Filled();
  TSignature copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.URI, source.URI);
  EXPECT_EQ(copy.DigestValue, source.DigestValue);
  EXPECT_EQ(copy.SignatureValue, source.SignatureValue);
  EXPECT_EQ(copy.X509Certificate, source.X509Certificate);

  TSignature other;
  other.Assign(source);
  EXPECT_EQ(other.X509Certificate, "Y2VydA==");

  struct NotASignature : TPersistent {
  } notASignature;
  EXPECT_THROW(copy.Assign(&notASignature), EConvertError);
  EXPECT_EQ(copy.URI, source.URI);
}

constexpr std::string_view kBlocoVazio =
    R"(<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo>)"
    R"(<CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>)"
    R"(<SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#rsa-sha1"/><Reference URI="">)"
    R"(<Transforms><Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/>)"
    R"(<Transform Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/></Transforms>)"
    R"(<DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"/><DigestValue></DigestValue></Reference>)"
    R"(</SignedInfo><SignatureValue></SignatureValue><KeyInfo><X509Data><X509Certificate></X509Certificate>)"
    R"(</X509Data></KeyInfo></Signature>)";

TEST(Signature, WritesTheEmptyBlockWithStartAndEndTags) {
  TSignature s;
  EXPECT_TRUE(s.GerarXML());
  EXPECT_EQ(s.Gerador().ArquivoFormatoXML(), kBlocoVazio);
  // Called again, it writes the block again in place of the first.
  EXPECT_TRUE(s.GerarXML());
  EXPECT_EQ(s.Gerador().ArquivoFormatoXML(), kBlocoVazio);
}

using Writer = test::TPlainWriter;

// Plain or indented, the text is the DOM writer's block in canonical form
// (indentation aside), and a real certificate fits without an alert.
TEST(Signature, TheTextIsTheDomWritersBlock) {
  test::XmlsecSigner certificado;
  std::string pem = test::ReadFile(certificado.Certificate());
  pem = pem.substr(pem.find("-----BEGIN CERTIFICATE-----") + 27);
  pem = pem.substr(0, pem.find("-----END"));
  std::erase(pem, '\n');
  ASSERT_GT(pem.size(), 999u);
  TSignature s = Filled();
  s.URI = "#NFe1 & <2>";
  s.X509Certificate = pem;
  Writer writer;
  writer.Document().SetRootElement(writer.GerarSignature(s));
  const std::string dom = test::CanonicalOfText(writer.Document().Xml());

  EXPECT_TRUE(s.GerarXML()) << s.Gerador().ListaDeAlertas().Text();
  EXPECT_EQ(test::CanonicalOfText(s.Gerador().ArquivoFormatoXML()), dom);

  TSignature identado;
  identado.Assign(s);
  identado.Gerador().Opcoes().IdentarXML = true;
  EXPECT_TRUE(identado.GerarXML());
  const std::string texto = identado.Gerador().ArquivoFormatoXML();
  EXPECT_EQ(texto.substr(0, texto.find("<Reference")),
            "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">\r\n   <SignedInfo>\r\n"
            "      <CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>\r\n"
            "      <SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>\r\n      ");
  EXPECT_NE(texto.find("\r\n            <Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                       "\r\n         </Transforms>\r\n         <DigestMethod"),
            std::string::npos);
  EXPECT_NE(texto.find("\r\n      </Reference>\r\n   </SignedInfo>\r\n   <SignatureValue>"), std::string::npos);
  EXPECT_TRUE(texto.ends_with("      </X509Data>\r\n   </KeyInfo>\r\n</Signature>\r\n"));
  // Blanks between the elements aside, the same block.
  std::string compacto;
  for (const std::string& linha : test::Lines(texto))
    compacto += linha.substr(linha.find('<'), linha.size() - 1 - linha.find('<'));
  EXPECT_EQ(test::CanonicalOfText(compacto), dom);
}

// The empty block inserted into an unsigned NF-e is filled and signed by
// xmlsec1, and the signature verifies; a changed document does not.
TEST(Signature, TheBlockIsSignedAndVerifiedByXmlsec1) {
  test::XmlsecSigner assinador;
  const std::string nfe = test::ReadFile(test::SampleNFe("2017nfe_antiga_v310.xml"));
  TSignature s;
  s.URI = "#NFe35170358716523000119550010000000301000000300";
  ASSERT_TRUE(s.GerarXML());
  std::string comBloco = nfe;
  comBloco.insert(comBloco.rfind("</NFe>"), s.Gerador().ArquivoFormatoXML());
  test::WriteFile(assinador.File("modelo.xml"), comBloco);
  ASSERT_TRUE(assinador.Sign(assinador.File("modelo.xml"), assinador.File("assinada.xml")));
  EXPECT_TRUE(assinador.Verify(assinador.File("assinada.xml")));
  EXPECT_EQ(test::RunShell("xmllint --noout --schema '" QUIL_DATA_DIR "/nfe-schemas/PL_009_V4/nfe_v3.10.xsd' '" +
                           assinador.File("assinada.xml") + "' 2>/dev/null")
                .ExitStatus,
            0);
  std::string alterada = test::ReadFile(assinador.File("assinada.xml"));
  alterada.replace(alterada.find("FIMATEC TEXTIL"), 7, "FIMATEX");
  test::WriteFile(assinador.File("alterada.xml"), alterada);
  EXPECT_FALSE(assinador.Verify(assinador.File("alterada.xml")));
}

// A record that names other algorithms (a document signed with SHA-256)
// writes them in both blocks, is read back with them from either, and
// copies them; cleared, it names the layout's own again.
TEST(Signature, TheAlgorithmsItWasSignedWithGoWhereTheValuesGo) {
  TSignature s = Filled();
  s.CanonicalizationMethod = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments";
  s.SignatureMethod = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
  s.DigestMethod = "http://www.w3.org/2001/04/xmlenc#sha256";
  Writer writer;
  writer.Document().SetRootElement(writer.GerarSignature(s));
  ASSERT_TRUE(s.GerarXML());
  for (const std::string& bloco : {writer.Document().Xml(), s.Gerador().ArquivoFormatoXML()}) {
    SCOPED_TRACE(bloco);
    TXmlReadTree arvore;
    ASSERT_TRUE(arvore.Parse(bloco));
    TSignature lida;
    LerSignature(arvore, arvore.Root(), lida);
    EXPECT_EQ(lida.URI, s.URI);
    EXPECT_EQ(lida.DigestValue, s.DigestValue);
    EXPECT_EQ(lida.CanonicalizationMethod, s.CanonicalizationMethod);
    EXPECT_EQ(lida.SignatureMethod, s.SignatureMethod);
    EXPECT_EQ(lida.DigestMethod, s.DigestMethod);
  }
  TSignature copia;
  copia.Assign(s);
  EXPECT_EQ(copia.MetodoAssinatura(), s.SignatureMethod);
  EXPECT_EQ(copia.MetodoDigest(), s.DigestMethod);
  EXPECT_EQ(copia.Canonicalizacao(), s.CanonicalizationMethod);
  copia.Clear();
  EXPECT_EQ(copia.MetodoAssinatura(), "http://www.w3.org/2000/09/xmldsig#rsa-sha1");
  EXPECT_EQ(copia.MetodoDigest(), "http://www.w3.org/2000/09/xmldsig#sha1");
  EXPECT_EQ(copia.Canonicalizacao(), "http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
}

// Every record has a generator of its own: copies and assignments never
// carry one, nor what it holds.
TEST(Signature, CopiesNeverShareOrCopyTheGenerator) {
  TSignature s = Filled();
  ASSERT_TRUE(s.GerarXML());
  s.Gerador().ListaDeAlertas().Add("x");
  const TSignature copia = s;
  EXPECT_NE(&copia.Gerador(), &s.Gerador());
  EXPECT_EQ(copia.Gerador().ArquivoFormatoXML(), "");
  EXPECT_EQ(copia.Gerador().ListaDeAlertas().Count(), 0);
  EXPECT_EQ(copia.URI, s.URI);
  TSignature atribuida;
  TGerador* proprio = &atribuida.Gerador();
  atribuida = s;
  atribuida.Assign(s);
  EXPECT_EQ(&atribuida.Gerador(), proprio);
  EXPECT_EQ(atribuida.Gerador().ArquivoFormatoXML(), "");
  EXPECT_EQ(atribuida.DigestValue, s.DigestValue);
}

}  // namespace
}  // namespace quil
