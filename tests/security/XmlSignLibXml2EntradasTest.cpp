// Signing through the libxml2 signer, one table of inputs: each signs to a
// single signature that xmlsec1 verifies, whose values are those xmlsec1
// computes over the same template, and that the signer itself accepts;
// then the checks of the case.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "foundation/runtime/StrUtilsEx.h"
#include "nfe/component/DFeSSL.h"
#include "security/detail/XmlAssinatura.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/xml/XmlTestSupport.h"

namespace quil {
namespace {

using test::ReadFile;
using test::WriteFile;

// The cases match this against serialized text, so it must equal the default namespace of the
// samples character for character; otherwise Trocar finds no root tag to replace.
const std::string kNs = "http://www.portalfiscal.inf.br/nfe";
const std::string kXsi = "http://www.w3.org/2001/XMLSchema-instance";

// The text to replace must be present: if a sample changes, the case reports it instead of quietly
// signing unmodified input. EXPECT is used because ASSERT cannot appear in a function that returns
// a value.
std::string Trocar(const std::string& ATexto, const std::string& De, const std::string& Para) {
  EXPECT_NE(ATexto.find(De), std::string::npos) << De;
  return StringReplace(ATexto, De, Para, {});
}

// The indented sample of layout 4.00, as it was before it was signed.
std::string Base() { return test::SemAssinatura(ReadFile(test::SampleNFe("nfe_layout4.xml"))); }

struct Entrada {
  // Also the suffix of the generated test name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  std::string Nome;
  std::string Xml;
  TSSLDgst Digest = TSSLDgst::dgstSHA1;
  // The case's own checks of the signed text.
  std::function<void(const std::string& Assinado, const test::TempDir& Dir)> Confere;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it, a failure would
// dump the raw bytes of the struct.
void PrintTo(const Entrada& AEntrada, std::ostream* ASaida) { *ASaida << AEntrada.Nome; }

std::vector<Entrada> Entradas() {
  const std::string base = Base();
  return {
      {"Indentado", base, TSSLDgst::dgstSHA1,
       [](const std::string& assinado, const test::TempDir&) {
         EXPECT_TRUE(assinado.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"" + kNs + "\">"));
         // Line breaks between tags go, but the indentation stays: 8 spaces before ide and 12
         // before cUF. Those spaces are part of what is digested.
         EXPECT_NE(assinado.find("<infNFe Id=\"NFe43180906929383000163550010000000261000010301\" versao=\"4.00\">"
                                 "        <ide>            <cUF>43</cUF>"),
                   std::string::npos);
       }},
      {"QuebrasPorReferencia",
       Trocar(base, "</pag>",
              "</pag><infAdic><obsCont xCampo=\"campo&#10;dois\"><xTexto>um&#10;dois&#13;tres&#10;</xTexto></obsCont>"
              "</infAdic>"),
       TSSLDgst::dgstSHA1,
       [](const std::string& assinado, const test::TempDir&) {
         // Breaks given as character references are content and must survive the removal of raw
         // ones. If they were expanded first, "um&#10;dois" would end up as "umdois".
         EXPECT_NE(assinado.find("<obsCont xCampo=\"campo&#10;dois\"><xTexto>um&#10;dois&#13;tres&#10;</xTexto>"),
                   std::string::npos);
         EXPECT_EQ(assinado.find_first_of("\r\n"), std::string::npos);
       }},
      {"DeclaracoesExtrasNaRaiz",
       Trocar(base, "<NFe xmlns=\"" + kNs + "\">",
              "<NFe xmlns=\"" + kNs + "\" xmlns:xsi=\"" + kXsi + "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"),
       TSSLDgst::dgstSHA1, nullptr},
      // The declaration on NFe, below the root: the copy the canonical form
      // was once taken from lost it.
      {"NFeEmNfeProcComXsi",
       Trocar(test::SemAssinatura(ReadFile(test::SampleNFe("nfe_layout4_com_prot.xml"))), "<NFe>",
              "<NFe xmlns:xsi=\"" + kXsi + "\">"),
       TSSLDgst::dgstSHA1,
       [](const std::string& assinado, const test::TempDir& dir) {
         const detail::TDocumentoXml doc = detail::LerDocumentoXml(assinado);
         ASSERT_TRUE(doc);
         const std::string canonico = detail::CanonC14n(doc.get(), "infNFe");
         // Reads the assinado.xml that the test body writes before it calls this check.
         EXPECT_EQ(canonico, test::Xmlsec1Canonico(dir.File("assinado.xml"), "infNFe"));
         // lxml writes wrong declarations below the children of an element
         // it canonicalises in place; its start tag is the one to compare.
         const std::string lxml = test::CanonicoDoLxml(assinado, "infNFe");
         EXPECT_EQ(canonico.substr(0, canonico.find('>')), lxml.substr(0, lxml.find('>')));
         // Inclusive canonicalization copies the namespaces in scope onto the element it starts
         // from, so the xsi declared on NFe has to appear here, after the default namespace and
         // before the attributes.
         EXPECT_TRUE(canonico.starts_with("<infNFe xmlns=\"" + kNs + "\" xmlns:xsi=\"" + kXsi + "\" Id=\""))
             << canonico.substr(0, 200);
       }},
      {"XmlLangNoAncestral",
       Trocar(base, "<NFe xmlns=\"" + kNs + "\">", "<NFe xmlns=\"" + kNs + "\" xml:lang=\"pt-BR\">"),
       TSSLDgst::dgstSHA1, nullptr},
      {"SemDeclaracao", Trocar(base, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", ""), TSSLDgst::dgstSHA1,
       [](const std::string& assinado, const test::TempDir&) {
         EXPECT_TRUE(assinado.starts_with("<NFe xmlns=\"" + kNs + "\">")) << assinado.substr(0, 80);
       }},
      {"DeclaracaoLatin1",
       Trocar(base, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"),
       TSSLDgst::dgstSHA1,
       [](const std::string& assinado, const test::TempDir&) {
         // The Latin-1 declaration is dropped, not rewritten as UTF-8, so the result starts like
         // that of SemDeclaracao.
         EXPECT_TRUE(assinado.starts_with("<NFe xmlns=\"" + kNs + "\">")) << assinado.substr(0, 80);
       }},
      {"JaAssinado", ReadFile(test::SampleNFe("nfe_layout4.xml")), TSSLDgst::dgstSHA1, nullptr},
      // The authority's schema fixes SHA-1, as the authority does.
      {"SHA256", base, TSSLDgst::dgstSHA256,
       [](const std::string& assinado, const test::TempDir& dir) {
         EXPECT_NE(assinado.find("<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\">"
                                 "</SignatureMethod>"),
                   std::string::npos);
         // The digest and signature algorithms have different URI bases, xmlenc and xmldsig-more,
         // so each is checked separately.
         EXPECT_NE(assinado.find("<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\">"),
                   std::string::npos);
         EXPECT_FALSE(test::Xmllint(test::kEsquemasPL009 + "nfe_v4.00.xsd", dir.File("assinado.xml")).Valido);
       }},
  };
}

class EntradaAssinada : public ::testing::TestWithParam<Entrada> {};

TEST_P(EntradaAssinada, OneSignatureThatXmlsec1VerifiesAndComputesAlike) {
  const Entrada& caso = GetParam();
  test::FacadeXml facade;
  facade.SSL.SetSSLDgst(caso.Digest);
  // The file, the extracted values, the template and the final check all use this one string, so
  // they speak of the same bytes.
  const std::string assinado = test::ComDigestNoProtocolo(facade.SSL.Assinar(caso.Xml, "NFe", "infNFe"));
  test::TempDir dir;
  WriteFile(dir.File("assinado.xml"), assinado);
  EXPECT_EQ(test::Xmlsec1Verifica(dir.File("assinado.xml"), "infNFe"), 0);
  const std::vector<std::string> valores = test::ValoresDaAssinatura(assinado);
  // One signature yields four values: reference URI, digest, signature and certificate. For
  // JaAssinado, a second block added beside the old one would give eight.
  EXPECT_EQ(valores.size(), 4u);
  WriteFile(dir.File("modelo.xml"), test::ComoModelo(assinado));
  // RSA signatures of these methods are deterministic: the same key, digest and canonical bytes
  // give the same SignatureValue, so exact equality can be demanded.
  EXPECT_EQ(test::ValoresDaAssinatura(test::Xmlsec1Assina(dir.File("modelo.xml"), "infNFe")), valores);
  std::string erro;
  EXPECT_TRUE(facade.SSL.VerificarAssinatura(assinado, erro, "infNFe")) << erro;
  // Entries with nullptr hold an empty function, and calling one would throw. This stays after the
  // file is written because some checks read it from the directory.
  if (caso.Confere) caso.Confere(assinado, dir);
}

// Entradas runs when the suite is registered, before any test body, so the samples are read and
// the expectations in Trocar are evaluated at that point.
INSTANTIATE_TEST_SUITE_P(Tabela, EntradaAssinada, ::testing::ValuesIn(Entradas()),
                         [](const auto& caso) { return caso.param.Nome; });

}  // namespace
}  // namespace quil
