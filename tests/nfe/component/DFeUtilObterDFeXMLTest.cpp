// The document's NFe taken out of a received text by parsing it: the NFe a
// reader reads and no other (one hidden in a comment, a CDATA section or a
// processing instruction, a second one, one under another root), standing
// in a text of its own as it stood in place: with the namespace
// declarations in scope and the xml:* attributes it inherited, as Canonical
// XML renders an element of a document (xmllint's canonical form of both).
#include <gtest/gtest.h>

#include <string>

#include "nfe/component/DFeUtil.h"
#include "nfe/component/QuilNFe.h"
#include "tests/common/Oracle.h"

namespace quil::dfe_util_obter_dfe_xml {
namespace {

using DFeUtil::ObterDFeXML;

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";
const std::string kNFe = "<NFe><infNFe Id=\"NFe1\" versao=\"4.00\"><vNF>500.00</vNF></infNFe></NFe>";
const std::string kForjada = "<NFe><infNFe Id=\"NFe1\" versao=\"4.00\"><vNF>600.00</vNF></infNFe></NFe>";

std::string Proc(const std::string& AConteudo) {
  return "<nfeProc xmlns=\"" + kNs + "\" versao=\"4.00\">" + AConteudo + "<protNFe/></nfeProc>";
}

std::string CanonicoDoXmllint(const std::string& AXml) {
  return test::RunShell("xmllint --c14n - 2>&1", test::WithInput(AXml)).Output;
}

TEST(ObterDFeXML, TheNFeTheReaderReadsAndNoOther) {
  const struct {
    const char* Nome;
    std::string Xml;
    bool Encontrada;
  } casos[] = {
      {"NaRaiz", "<NFe xmlns=\"" + kNs + "\">" + kForjada.substr(5), true},
      {"NoNfeProc", Proc(kForjada), true},
      {"OriginalNumComentario", Proc("<!--" + kNFe + "-->" + kForjada), true},
      {"OriginalNumCDATA", Proc("<![CDATA[" + kNFe + "]]>" + kForjada), true},
      {"OriginalNumaInstrucao", Proc("<?NFe " + kNFe + "?>" + kForjada), true},
      {"DuasNFe", Proc(kNFe + kForjada), false},
      {"UmaComPrefixo", Proc("<x:NFe xmlns:x=\"urn:x\"/>" + kForjada), false},
      {"OutraRaiz", "<outro xmlns=\"" + kNs + "\">" + kForjada + "</outro>", false},
      {"NfeProcComPrefixo", "<x:nfeProc xmlns:x=\"" + kNs + "\">" + kForjada + "</x:nfeProc>", true},
      {"TudoComPrefixo",
       "<x:nfeProc xmlns:x=\"" + kNs + "\"><x:NFe><x:infNFe><x:vNF>600.00</x:vNF></x:infNFe></x:NFe></x:nfeProc>",
       true},
      {"NaoBemFormado", Proc(kForjada) + "<", false},
  };
  for (const auto& caso : casos) {
    const std::string nfe = ObterDFeXML(caso.Xml, "NFe", NAME_SPACE_NFE, "nfeProc");
    EXPECT_EQ(!nfe.empty(), caso.Encontrada) << caso.Nome << ": " << nfe;
    if (!caso.Encontrada) continue;
    EXPECT_NE(nfe.find("vNF>600.00</"), std::string::npos) << caso.Nome << ": " << nfe;
    EXPECT_EQ(nfe.find("500.00"), std::string::npos) << caso.Nome << ": " << nfe;
  }
  // Without an envelope named, any root holds it.
  EXPECT_NE(ObterDFeXML("<outro>" + kForjada + "</outro>", "NFe", NAME_SPACE_NFE), "");
}

// The declarations in scope and the xml:* attributes inherited go with the
// element, so that its canonical forms are those it had in place.
TEST(ObterDFeXML, TheElementAsItStoodInPlace) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"" + kNs +
                          "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xml:lang=\"pt\" "
                          "versao=\"4.00\"><NFe xmlns:a=\"urn:a\"><infNFe Id=\"NFe1\"><a:b>1</a:b></infNFe></NFe>"
                          "<protNFe/></nfeProc>";
  const std::string nfe = ObterDFeXML(xml, "NFe", NAME_SPACE_NFE, "nfeProc");
  ASSERT_TRUE(nfe.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe ")) << nfe;
  const std::string noLugar = "<NFe xmlns=\"" + kNs +
                              "\" xmlns:a=\"urn:a\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                              "xml:lang=\"pt\"><infNFe Id=\"NFe1\"><a:b>1</a:b></infNFe></NFe>";
  EXPECT_EQ(CanonicoDoXmllint(nfe), CanonicoDoXmllint(noLugar));
  // Its attributes as the element had them, and its namespace: one of no
  // namespace is not moved into the layout's.
  EXPECT_EQ(ObterDFeXML("<nfeProc><NFe a=\"1\"><b/></NFe></nfeProc>", "NFe", kNs, "nfeProc"),
            "<NFe a=\"1\"><b/></NFe>");
  EXPECT_EQ(ObterDFeXML("<NFe a=\"1\"><b/></NFe>", "NFe", kNs), "<NFe a=\"1\"><b/></NFe>");
  // Decoded by what the text declares, as the signature checks decode it,
  // and given out in UTF-8.
  EXPECT_EQ(ObterDFeXML("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NFe><b>A\xE7\xE3o</b></NFe>", "NFe", kNs),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe><b>Ação</b></NFe>");
  // An NFe of another namespace is no NFe.
  EXPECT_EQ(ObterDFeXML("<nfeProc><NFe xmlns=\"urn:y\"><b/></NFe></nfeProc>", "NFe", kNs, "nfeProc"), "");
}

// The checks find the NFe and its infNFe that the reader reads, and no
// other: by local name in the document's namespace, whatever the prefix.
TEST(ObterDFeXML, TheChecksFindWhatTheReaderReads) {
  const std::string inf = "<infNFe Id=\"NFe1\" versao=\"4.00\"><ide><nNF>7</nNF></ide></infNFe>";
  const std::string nfe = "<NFe xmlns=\"" + kNs + "\">" + inf + "</NFe>";
  const std::string prefixada = "<n:NFe xmlns:n=\"" + kNs +
                                "\"><n:infNFe Id=\"NFe1\" versao=\"4.00\"><n:ide><n:nNF>7</n:nNF></n:ide>"
                                "</n:infNFe></n:NFe>";
  using S = DFeUtil::TSituacaoDFe;
  const struct {
    const char* Nome;
    std::string Xml;
    S Situacao;
  } casos[] = {
      {"NFe", nfe, S::Lido},
      {"NoNfeProc", Proc(nfe), S::Lido},
      {"ComPrefixo", prefixada, S::Lido},
      {"ComPrefixoNoNfeProc", Proc(prefixada), S::Lido},
      {"SemNamespace", "<NFe>" + inf + "</NFe>", S::Lido},
      {"NFeDeOutroNamespace", Proc("<a:NFe xmlns:a=\"urn:a\">" + inf + "</a:NFe>"), S::Ausente},
      {"InfNFeDeOutroNamespace",
       "<NFe xmlns=\"" + kNs +
           "\"><infNFe xmlns=\"urn:x\" Id=\"NFe1\" versao=\"4.00\">"
           "<ide><nNF>7</nNF></ide></infNFe></NFe>",
       S::Ausente},
      {"SemInfNFe", "<NFe xmlns=\"" + kNs + "\"><outro>" + inf + "</outro></NFe>", S::Ausente},
      {"DOCTYPE", "<!DOCTYPE NFe>" + nfe, S::ComDOCTYPE},
      {"DuasNFeNoNfeProc", Proc(nfe + nfe), S::Repetido},
      {"OutraNFeDeOutroNamespace", Proc(nfe + "<a:NFe xmlns:a=\"urn:a\">" + inf + "</a:NFe>"), S::Repetido},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    EXPECT_EQ(DFeUtil::SituacaoDFe(caso.Xml, "NFe", "infNFe", kNs, "nfeProc"), caso.Situacao);
    TQuilNFe componente;
    NotaFiscal& nota = componente.NotasFiscais().Add();
    try {
      nota.LerXML(caso.Xml);
    } catch (const std::exception&) {
      // Read no further: what the model holds tells.
    }
    EXPECT_EQ(nota.NFe().Ide.nNF == 7, caso.Situacao == S::Lido || caso.Situacao == S::ComDOCTYPE);
  }
}

}  // namespace
}  // namespace quil::dfe_util_obter_dfe_xml
