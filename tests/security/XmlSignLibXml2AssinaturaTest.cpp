// Signing through the libxml2 signer: every NF-e sample of the test data
// (its old signature taken out), an event and a voiding sign to documents
// that xmlsec1 verifies, whose values are those xmlsec1 computes over the
// same template, that add no schema error and carry no namespace prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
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
  // Two samples carry faults of their own content, which signing keeps
  // (nfce.xml: xFant in dest; nfe_4.0.xml: a CPF of 12 digits and an
  // infCpl that ends in blanks); the others validate once signed.
  if (GetParam() != "nfce.xml" && GetParam() != "nfe_4.0.xml") {
    EXPECT_TRUE(depois.Valido) << testing::PrintToString(depois.Erros);
  } else {
    EXPECT_FALSE(depois.Erros.empty());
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

// A cancellation event and a voiding, signed in their outer element.
struct OutroDocumento {
  std::string Nome, Xml, docElement, infElement, Esquema;
};

void PrintTo(const OutroDocumento& ADocumento, std::ostream* ASaida) { *ASaida << ADocumento.Nome; }

std::vector<OutroDocumento> OutrosDocumentos() {
  const std::string ns = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
  const std::string chave = "35240506157250000116550010000001231123456789";
  return {
      {"Evento",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><envEvento " + ns +
           " versao=\"1.00\"><idLote>42</idLote><evento versao=\"1.00\"><infEvento Id=\"ID110111" + chave +
           "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>06157250000116</CNPJ><chNFe>" + chave +
           "</chNFe><dhEvento>2024-05-01T13:45:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
           "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
           "<descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt>"
           "<xJust>Cancelamento por erro de digitação do valor</xJust></detEvento></infEvento></evento></envEvento>",
       "evento", "infEvento", "envEventoCancNFe_v1.00.xsd"},
      {"Inutilizacao",
       "<inutNFe " + ns +
           " versao=\"4.00\"><infInut Id=\"ID35240615725000011655001000000001000000010\"><tpAmb>2</tpAmb>"
           "<xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>24</ano><CNPJ>06157250000116</CNPJ><mod>55</mod>"
           "<serie>1</serie><nNFIni>1</nNFIni><nNFFin>10</nNFFin><xJust>Numeração pulada por falha no sistema"
           "</xJust></infInut></inutNFe>",
       "inutNFe", "infInut", "inutNFe_v4.00.xsd"},
  };
}

class OutroAssinado : public ::testing::TestWithParam<OutroDocumento> {};

TEST_P(OutroAssinado, SignsAsXmlsec1DoesAndValidates) {
  const OutroDocumento& caso = GetParam();
  test::FacadeXml facade;
  const std::string assinado = facade.SSL.Assinar(caso.Xml, caso.docElement, caso.infElement);
  test::TempDir dir;
  WriteFile(dir.File("assinado.xml"), assinado);
  EXPECT_EQ(test::Xmlsec1Verifica(dir.File("assinado.xml"), caso.infElement), 0);
  EXPECT_EQ(test::Xmlsec1Verifica(dir.File("assinado.xml"), "http://www.portalfiscal.inf.br/nfe:" + caso.infElement),
            0);
  const std::vector<std::string> valores = test::ValoresDaAssinatura(assinado);
  ASSERT_EQ(valores.size(), 4u);
  WriteFile(dir.File("modelo.xml"), test::ComoModelo(assinado));
  EXPECT_EQ(test::ValoresDaAssinatura(test::Xmlsec1Assina(dir.File("modelo.xml"), caso.infElement)), valores);
  EXPECT_NE(assinado.find("</" + caso.infElement + "><Signature "), std::string::npos);
  const test::VereditoXmllint xmllint = test::Xmllint(test::kEsquemasPL009 + caso.Esquema, dir.File("assinado.xml"));
  EXPECT_TRUE(xmllint.Valido) << testing::PrintToString(xmllint.Erros);
  std::string erro;
  EXPECT_TRUE(facade.SSL.Validar(assinado, test::kEsquemasPL009 + caso.Esquema, erro)) << erro;
  EXPECT_TRUE(facade.SSL.VerificarAssinatura(assinado, erro, caso.infElement)) << erro;
}

INSTANTIATE_TEST_SUITE_P(Documentos, OutroAssinado, ::testing::ValuesIn(OutrosDocumentos()),
                         [](const auto& caso) { return caso.param.Nome; });

}  // namespace
}  // namespace quil
