// Signing through the libxml2 signer: every NF-e sample of the shared data
// (its old signature taken out) signs to a document that xmlsec1 verifies,
// whose values are those xmlsec1 computes over the same template, that adds
// no schema error and carries no namespace prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/common/TempDir.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/xml/XmlTestSupport.h"

namespace quil {
namespace {

using test::ReadFile;
using test::WriteFile;

// The schema of a sample: the processed form, or the document's layout.
std::string EsquemaDe(const std::string& Xml) {
  if (Xml.find("<nfeProc") != std::string::npos) return test::kEsquemasPL009 + "procNFe_v4.00.xsd";
  const bool v310 = Xml.find("versao=\"3.10\"") != std::string::npos;
  return test::kEsquemasPL009 + (v310 ? "nfe_v3.10.xsd" : "nfe_v4.00.xsd");
}

// The Id of the first infNFe.
std::string RetornarId(const std::string& Xml) {
  std::smatch m;
  return std::regex_search(Xml, m, std::regex("<infNFe[^>]*\\sId=\"([^\"]+)\"")) ? m[1].str() : std::string();
}

class AmostraAssinada : public ::testing::TestWithParam<std::string> {};

TEST_P(AmostraAssinada, SignsAsXmlsec1DoesAndAddsNoSchemaError) {
  const std::string original = ReadFile(test::SampleNFe(GetParam()));
  const std::string entrada = test::SemAssinatura(original);
  ASSERT_EQ(entrada.find("<Signature"), std::string::npos);
  test::FacadeXml facade;
  const std::string assinado = facade.SSL.Assinar(entrada, "NFe", "infNFe");

  EXPECT_EQ(assinado.find_first_of("\r\n"), std::string::npos);
  EXPECT_FALSE(std::regex_search(assinado, std::regex("</?[A-Za-z_][\\w.-]*:"))) << "a prefixed name";
  test::TempDir dir;
  WriteFile(dir.File("assinado.xml"), assinado);
  EXPECT_EQ(test::Xmlsec1Verifica(dir.File("assinado.xml"), "infNFe"), 0);
  EXPECT_EQ(test::Xmlsec1Verifica(dir.File("assinado.xml"), "http://www.portalfiscal.inf.br/nfe:infNFe"), 0);

  // One signature, with the values xmlsec1 gives the same template.
  const std::vector<std::string> valores = test::ValoresDaAssinatura(assinado);
  ASSERT_EQ(valores.size(), 4u);
  EXPECT_EQ(valores[0], "#" + RetornarId(entrada));
  WriteFile(dir.File("modelo.xml"), test::ComoModelo(assinado));
  EXPECT_EQ(test::ValoresDaAssinatura(test::Xmlsec1Assina(dir.File("modelo.xml"), "infNFe")), valores);

  // The block is the last child of NFe, after infNFe.
  const size_t bloco = assinado.find("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">");
  EXPECT_LT(assinado.find("</infNFe>"), bloco);
  EXPECT_NE(assinado.find("</Signature></NFe>"), std::string::npos);

  WriteFile(dir.File("original.xml"), original);
  const test::VereditoXmllint antes = test::Xmllint(EsquemaDe(original), dir.File("original.xml"));
  const test::VereditoXmllint depois = test::Xmllint(EsquemaDe(original), dir.File("assinado.xml"));
  if (antes.Valido) {
    EXPECT_TRUE(depois.Valido);
  }
  for (const std::string& erro : depois.Erros)
    EXPECT_NE(std::find(antes.Erros.begin(), antes.Erros.end(), erro), antes.Erros.end()) << erro;
}

INSTANTIATE_TEST_SUITE_P(Amostras, AmostraAssinada,
                         ::testing::Values("2017nfe_antiga_v310.xml", "NFe.xml", "nfce.xml", "nfe_4.0.xml",
                                           "nfe_layout4.xml", "nfe_layout4_com_prot.xml"),
                         [](const auto& caso) {
                           std::string nome = caso.param.substr(0, caso.param.find('.'));
                           std::replace_if(
                               nome.begin(), nome.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return nome;
                         });

}  // namespace
}  // namespace quil
