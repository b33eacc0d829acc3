// The COM-shaped XML documents: paths under declared prefixes, parse
// errors with libxml2's line and position, nothing outside the text read,
// and schemas through the cache's compiler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/MsXml.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

std::string Nome(xmlNodePtr ANo) { return ANo ? reinterpret_cast<const char*>(ANo->name) : "(nenhum)"; }

std::string Conteudo(xmlNodePtr ANo) {
  // An element's text sits in its first child node, not in the element. A first child that is
  // itself an element has no content and also gives an empty string.
  if (!ANo || !ANo->children || !ANo->children->content) return "";
  return reinterpret_cast<const char*>(ANo->children->content);
}

TEST(MsXml, PathsSelectUnderTheDeclaredPrefixes) {
  TDOMDocument doc;
  ASSERT_TRUE(
      doc.loadXML("<r xmlns=\"urn:a\"><x><s xmlns=\"urn:d\"><k>1</k></s></x><s xmlns=\"urn:d\"><k>2</k></s>"
                  "<k>3</k></r>"));
  // The prefixes serve the paths alone: the document uses default namespaces and never mentions
  // them. The list takes either quote and repeated blanks.
  doc.setProperty("SelectionNamespaces", "xmlns:d=\"urn:d\"  xmlns:a='urn:a'");
  struct Caso {
    std::string Caminho, Conteudo;
  };
  // The first match in document order wins, so //d:k finds the 1 nested in x. a:r/d:s/d:k takes
  // direct children and skips it, giving 2. An unprefixed k means no namespace and matches
  // nothing; an empty Conteudo stands for that null result.
  for (const Caso& c : std::vector<Caso>{{".//d:s/d:k", "1"},
                                         {"//d:k", "1"},
                                         {"a:r/d:s/d:k", "2"},
                                         {"a:r/a:k", "3"},
                                         {".//a:k", "3"},
                                         {"a:r/*/d:k", "2"},
                                         {".//k", ""}}) {
    SCOPED_TRACE(c.Caminho);
    xmlNodePtr no = doc.selectSingleNode(c.Caminho);
    if (c.Conteudo.empty()) {
      EXPECT_EQ(no, nullptr);
    } else {
      EXPECT_EQ(Nome(no), "k");
      EXPECT_EQ(Conteudo(no), c.Conteudo);
    }
  }
  xmlNodePtr x = doc.selectSingleNode("a:r/a:x");
  EXPECT_EQ(Conteudo(doc.selectSingleNode(x, ".//d:k")), "1");
  // A path that matches nothing gives null, but an undeclared prefix, a predicate or an attribute
  // step throws.
  EXPECT_THROW(doc.selectSingleNode(".//z:k"), EOleException);
  EXPECT_THROW(doc.selectSingleNode(".//d:k[1]"), EOleException);
  EXPECT_THROW(doc.selectSingleNode("a:r/@id"), EOleException);
  EXPECT_THROW(doc.setProperty("SelectionNamespaces", "xmlns:d=urn:d"), EOleException);
  EXPECT_THROW(doc.setProperty("ProhibitDTD", "true"), EOleException);
}

TEST(MsXml, AParseErrorTellsLineAndPositionAndNothingOutsideIsRead) {
  test::TempDir dir;
  test::WriteFile(dir.File("segredo.txt"), "SEGREDO");
  TDOMDocument doc;
  EXPECT_FALSE(doc.loadXML("<a>\n<b>\n  <c></d>\n</b></a>"));
  EXPECT_EQ(doc.parseError().errorCode, 76);
  EXPECT_EQ(doc.parseError().line, 3);
  // The position is just past the wrong end tag: two blanks, three characters of opening tag and
  // four of closing tag fill columns 1 to 9.
  EXPECT_EQ(doc.parseError().linepos, 10);
  EXPECT_EQ(doc.parseError().reason, "Opening and ending tag mismatch: c line 3 and d");
  EXPECT_EQ(doc.Documento(), nullptr);
  EXPECT_FALSE(doc.loadXML(""));
  EXPECT_NE(doc.parseError().errorCode, 0);

  doc.setResolveExternals(true);
  // Turning the setting on is accepted without effect, so the external entity below stays unread
  // while the load still succeeds.
  EXPECT_FALSE(doc.resolveExternals());
  ASSERT_TRUE(doc.loadXML("<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + dir.File("segredo.txt") + "\">]><a>&e;</a>"));
  xmlNodePtr a = doc.selectSingleNode("a");
  ASSERT_NE(a, nullptr);
  xmlChar* texto = quil::xmlNodeGetContent(a);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(texto)).find("SEGREDO"), std::string::npos);
  quil::xmlFree(texto);
}

TEST(MsXml, TheCacheCompilesThroughItsCompiler) {
  test::TempDir dir;
  test::WriteFile(dir.File("a.xsd"),
                  "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\" type=\"xs:int\"/>"
                  "</xs:schema>");
  xmlSchemaParserCtxtPtr contexto = nullptr;
  xmlSchemaPtr esquema = nullptr;
  // The compiler refuses by returning null with a reason, which add() throws as the EOleException
  // message. It compiles once and keeps the schema in the test's locals, which it holds by
  // reference.
  auto cache = std::make_shared<TXMLSchemaCache>([&](std::string_view AArquivo, std::string& AErro) -> xmlSchemaPtr {
    if (AArquivo != dir.File("a.xsd")) {
      AErro = "recusado";
      return nullptr;
    }
    if (!esquema) {
      contexto = quil::xmlSchemaNewParserCtxt(std::string(AArquivo).c_str());
      esquema = quil::xmlSchemaParse(contexto);
    }
    return esquema;
  });
  try {
    cache->add("", dir.File("b.xsd"));
    ADD_FAILURE();
  } catch (const EOleException& E) {
    EXPECT_EQ(E.Message(), "recusado");
  }
  cache->add("", dir.File("a.xsd"));
  TDOMDocument doc;
  doc.setSchemas(cache);
  ASSERT_TRUE(doc.loadXML("<a>12</a>"));
  EXPECT_EQ(doc.validate().errorCode, 0);
  // Loading checks only that the text is well formed until validateOnParse is set, so this invalid
  // int loads and validate() reports it.
  ASSERT_TRUE(doc.loadXML("<a>doze</a>"));
  const TXMLParseError erro = doc.validate();
  EXPECT_NE(erro.errorCode, 0);
  EXPECT_NE(erro.reason.find("'doze' is not a valid value"), std::string::npos) << erro.reason;
  doc.validateOnParse = true;
  EXPECT_FALSE(doc.loadXML("<a>doze</a>"));
  EXPECT_EQ(doc.parseError().reason, erro.reason);
  // The test owns the schema and frees it after the last validation; the cache must not be used
  // for validating past this point.
  quil::xmlSchemaFree(esquema);
  quil::xmlSchemaFreeParserCtxt(contexto);
}

}  // namespace
}  // namespace quil
