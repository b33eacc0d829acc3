// Reading texts of documents that declare internal entities: what the
// references expand to against lxml and libxml2's own reading, and the
// bound on what they may add, which entity bombs that load pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "xml/QuilLibXml2.h"
#include "xml/QuilXmlDocument.h"

namespace quil {
namespace {

std::string Repeat(std::string_view text, size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// A document whose entity e0 is Base bytes of 'x' and e1 Fan references to
// e0, with more declarations after them and the given root.
std::string EntityDocument(size_t Base, size_t Fan, const std::string& Root, const std::string& More = "") {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY e0 \"" + std::string(Base, 'x') + "\">\n<!ENTITY e1 \"" +
         Repeat("&e0;", Fan) + "\">\n" + More + "]>\n" + Root + "\n";
}

std::string Limit(size_t bytes) {
  return "A leitura do texto expande entidades além do limite de " + std::to_string(bytes) + " bytes.";
}
const std::string SmallDocumentLimit = Limit(10u << 20);

std::string Hex(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Documents whose texts go through references: nested entities, entities
// holding elements, comments, instructions and sections (libxml2 reads an
// entity's own comments and instructions as text, not those of its
// elements), references in attributes, and references to entities that are
// declared nowhere.
const char* const Documents[] = {
    "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY a \"A&amp;a\">\n<!ENTITY b \"[&a;|&a;]\">\n"
    "<!ENTITY c \"&b;&#233;&b;\">\n]>\n<r x=\"1&a;2\" y=\"&c;\">t&c;u<s z=\"&b;\">&a;<![CDATA[&a;]]>v</s></r>",
    "<!DOCTYPE r [\n<!ENTITY el \"<i>x<!--c-->y<?p q?></i><![CDATA[cd]]>z\">\n"
    "<!ENTITY top \"<!--only-->&el;<?pi top?>\">\n<!ENTITY empty \"\">\n]>\n"
    "<r><a>&el;</a><b>&top;&empty;</b><c k=\"&empty;\">1<!--k-->2&empty;3</c></r>",
    "<!DOCTYPE r SYSTEM \"missing.dtd\" [<!ENTITY a \"A\">]>\n<r>x&a;&undeclared;y<e k=\"&undeclared;-&a;\"/></r>",
};

// Every element's text (XPath's string value) and attribute value, in
// document order, as lxml reads them.
constexpr const char* LxmlTexts = R"(
import sys
from lxml import etree
parser = etree.XMLParser(resolve_entities=False, no_network=True, load_dtd=False, huge_tree=False)
for el in etree.parse(sys.argv[1], parser).getroot().iter():
    if isinstance(el.tag, str):
        print('E ' + el.xpath('string(.)').encode().hex())
        for name, value in el.attrib.items():
            print('A ' + value.encode().hex())
)";

void ModelTexts(const TQuilXmlNode* node, std::string& out) {
  if (node->NodeType() != ntElement) return;
  out += "E " + Hex(node->Content()) + "\n";
  for (const TQuilXmlAttribute* attribute : node->Attributes()) out += "A " + Hex(attribute->Content()) + "\n";
  for (const TQuilXmlNode* child : node->Childrens()) ModelTexts(child, out);
}

// Each object's text against libxml2's own reading of its node.
void ExpectLibXml2Reads(const TQuilXmlNode* node) {
  const auto libxml2 = [](const xmlNode* raw) {
    xmlChar* text = quil::xmlNodeGetContent(raw);
    std::string result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    quil::xmlFree(text);
    return result;
  };
  EXPECT_EQ(node->Content(), libxml2(node->XmlNode())) << node->Name();
  if (node->NodeType() != ntElement) return;
  for (const TQuilXmlAttribute* attribute : node->Attributes())
    EXPECT_EQ(attribute->Content(), libxml2(reinterpret_cast<const xmlNode*>(attribute->XmlAttribute())))
        << attribute->Name();
  for (const TQuilXmlNode* child : node->Childrens()) ExpectLibXml2Reads(child);
}

TEST(EntityExpansion, TextsThroughReferencesReadAsLxmlAndLibxml2ReadThem) {
  test::TempDir folder;
  for (const char* text : Documents) {
    SCOPED_TRACE(text);
    const std::string file = folder.File("doc.xml");
    test::WriteFile(file, text);
    const test::RunResult expected = test::RunPython(LxmlTexts, {file});
    ASSERT_EQ(expected.ExitStatus, 0);
    TQuilXmlDocument document;
    document.LoadFromFile(file);
    std::string model;
    ModelTexts(document.Root(), model);
    EXPECT_EQ(model, expected.Output);
    ExpectLibXml2Reads(document.Root());
  }
}

// Documents that libxml2 loads, keeping their references, and whose texts
// expand to tens of megabytes or more; the reading that passes the bound
// raises, and the document keeps its references and its other texts.
struct TAttack {
  const char* Name;
  std::string Text;
  std::string (*Read)(const TQuilXmlDocument&);
};

std::string RootText(const TQuilXmlDocument& d) { return d.Root()->Content(); }
std::string FirstChildText(const TQuilXmlDocument& d) { return d.Root()->Childrens()[0]->Content(); }
std::string AttributeText(const TQuilXmlDocument& d) { return d.Root()->Attributes()["a"]->Content(); }

TEST(EntityExpansion, EntityBombsThatLoadRaiseWhenRead) {
  const TAttack attacks[] = {
      // 14 KB: ten million bytes a reference, a hundred references.
      {"wide", EntityDocument(10000, 1000, "<r><k>kept</k>" + Repeat("&e1;", 100) + "</r>"), RootText},
      {"quadratic", EntityDocument(10000, 0, "<r><k>kept</k>" + Repeat("&e0;", 3000) + "</r>"), RootText},
      {"through the reference's own node", EntityDocument(20000, 1000, "<r>&e1;<k>kept</k></r>"), FirstChildText},
      {"in an attribute", EntityDocument(20000, 0, "<r a=\"" + Repeat("&e0;", 1000) + "\"><k>kept</k></r>"),
       AttributeText},
      {"in elements of entities",
       EntityDocument(10000, 0, "<r><k>kept</k>&e2;&e2;</r>",
                      "<!ENTITY e2 \"<i>" + Repeat("&e0;", 1000) + "</i><j>&e0;</j>\">\n"),
       RootText},
      // Nothing but references, each to nothing.
      {"empty", EntityDocument(0, 1000, "<r><k>kept</k>" + Repeat("&e1;", 20000) + "</r>"), RootText},
  };
  for (const TAttack& attack : attacks) {
    SCOPED_TRACE(attack.Name);
    TQuilXmlDocument document;
    document.LoadFromXml(attack.Text);
    EXPECT_EQ(test::MessageOf([&] { attack.Read(document); }), SmallDocumentLimit);
    // Spent: the next expanding read raises at once.
    EXPECT_EQ(test::MessageOf([&] { attack.Read(document); }), SmallDocumentLimit);
    EXPECT_EQ(document.Root()->Childrens().FindAnyNs("k")->Content(), "kept");
    EXPECT_NE(document.Xml().find("&e"), std::string::npos);
  }
}

// The bound is ten times the text loaded, when that is above 10 MiB, and
// covers all the reads until the next load, by every loader.
TEST(EntityExpansion, TheBoundIsTenTimesALargeTextAndCoversAllReadsOfALoad) {
  const std::string root = "<r><a>" + Repeat("&e;", 12 << 10) + "</a><b>&e;</b></r>";
  const std::string declarations = "<!DOCTYPE r [<!ENTITY e \"" + std::string(1024, 'x') + "\">]>\n";
  const std::string large = declarations + "<!--" + std::string(3 << 19, 'f') + "-->\n" + root;
  const std::string small = declarations + root;
  const std::string twelveMiB(12 << 20, 'x');
  test::TempDir folder;
  const std::vector<std::pair<const char*, std::function<void(TQuilXmlDocument&)>>> loaders = {
      {"text", [&](TQuilXmlDocument& d) { d.LoadFromXml(large); }},
      {"stream",
       [&](TQuilXmlDocument& d) {
         TStringStream stream(large);
         d.LoadFromStream(stream);
       }},
      {"file",
       [&](TQuilXmlDocument& d) {
         test::WriteFile(folder.File("large.xml"), large);
         d.LoadFromFile(folder.File("large.xml"));
       }},
  };
  for (const auto& [name, load] : loaders) {
    SCOPED_TRACE(name);
    TQuilXmlDocument document;
    load(document);
    TQuilXmlNode* a = document.Root()->Childrens()[0];
    EXPECT_TRUE(a->Content() == twelveMiB);
    EXPECT_EQ(document.Root()->Childrens()[1]->Content(), std::string(1024, 'x'));
    EXPECT_EQ(test::MessageOf([&] { a->Content(); }), Limit(10 * large.size()));
    load(document);
    EXPECT_EQ(document.Root()->Childrens()[0]->Content().size(), twelveMiB.size());
  }
  TQuilXmlDocument document;
  document.LoadFromXml(small);
  EXPECT_EQ(test::MessageOf([&] { document.Root()->Childrens()[0]->Content(); }), SmallDocumentLimit);
}

// libxml2 gives an empty text, or none, when it runs out of memory: the
// readings raise or do not need it.
class LibXml2OutOfMemory : public ::testing::Test {
protected:
  void SetUp() override {
    // libxml2 reports each failure on standard error besides raising it.
    ErrorContext = *::__xmlGenericErrorContext();
    ErrorHandler = *::__xmlGenericError();
    ::xmlSetGenericErrorFunc(nullptr, Silent);
    ASSERT_EQ(::xmlMemGet(&Free, &Malloc, &Realloc, &Strdup), 0);
    ASSERT_EQ(::xmlMemSetup(Free, FailingMalloc, FailingRealloc, FailingStrdup), 0);
  }
  void TearDown() override {
    Fail = false;
    ::xmlMemSetup(Free, Malloc, Realloc, Strdup);
    ::xmlSetGenericErrorFunc(ErrorContext, ErrorHandler);
  }

  static void Silent(void*, const char*, ...) {}

  static void* FailingMalloc(size_t size) { return Fail ? nullptr : Malloc(size); }
  static void* FailingRealloc(void* block, size_t size) { return Fail ? nullptr : Realloc(block, size); }
  static char* FailingStrdup(const char* text) { return Fail ? nullptr : Strdup(text); }

  void* ErrorContext = nullptr;
  xmlGenericErrorFunc ErrorHandler = nullptr;
  static inline bool Fail = false;
  static inline xmlFreeFunc Free = nullptr;
  static inline xmlMallocFunc Malloc = nullptr;
  static inline xmlReallocFunc Realloc = nullptr;
  static inline xmlStrdupFunc Strdup = nullptr;
};

TEST_F(LibXml2OutOfMemory, TextsStillReadAndWritingRaises) {
  TQuilXmlDocument document;
  document.LoadFromXml(EntityDocument(3, 2, "<r a=\"-&e1;-\">&e1;<b>t</b>&e0;</r>"));
  Fail = true;
  EXPECT_EQ(document.Root()->Content(), "xxxxxxtxxx");
  EXPECT_EQ(document.Root()->Attributes()["a"]->Content(), "-xxxxxx-");
  EXPECT_EQ(test::MessageOf([&] { document.Root()->OuterXml(); }), "Não foi possível gerar o XML do nó.");
  EXPECT_THROW(document.Xml(), EQuilXmlException);
  Fail = false;
  EXPECT_EQ(document.Root()->Childrens()[1]->OuterXml(), "<b>t</b>");
}

}  // namespace
}  // namespace quil
