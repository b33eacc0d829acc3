#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "tests/common/FileTraps.h"
#include "tests/common/TempDir.h"
#include "tests/xml/XmlTestSupport.h"
#include "xml/QuilLibXml2.h"
#include "xml/QuilXmlDocument.h"

namespace quil {
namespace {

// Puts the binding back to the linked library whatever a test did to it.
class LibXml2Binding : public ::testing::Test {
protected:
  void TearDown() override {
    DestroyLibXml2Interface();
    LibXml2Path.clear();
    LibXml2LoadVerbose = false;
    ASSERT_TRUE(InitLibXml2Interface());
  }
};

// "schema" when the library's parse of the schema file Main gives one,
// "none" when it does not; in a child an alarm would end.
std::string SchemaParsedInAChild(const std::string& Main) {
  return test::InAChild([&] {
    xmlSchemaParserCtxtPtr context = quil::xmlSchemaNewParserCtxt(Main.c_str());
    // Its complaints are no part of the result.
    if (context)
      quil::xmlSchemaSetParserStructuredErrors(
          context, [](void*, xmlError*) {}, nullptr);
    xmlSchemaPtr schema = context ? quil::xmlSchemaParse(context) : nullptr;
    const std::string result = schema ? "schema" : "none";
    quil::xmlSchemaFree(schema);
    quil::xmlSchemaFreeParserCtxt(context);
    return result;
  });
}

TEST_F(LibXml2Binding, BindsEveryNameInOrderAndReportsTheModuleFile) {
  ASSERT_TRUE(InitLibXml2Interface());
  EXPECT_TRUE(LibXml2InterfaceInicializada());
  int count = 0;
  const char* const* names = LibXml2EntryPointNames(count);
  ASSERT_EQ(count, 68);
  EXPECT_STREQ(names[0], "xmlInitCharEncodingHandlers");
  EXPECT_STREQ(names[6], "xmlParseDoc");
  EXPECT_STREQ(names[50], "xmlFree");
  EXPECT_STREQ(names[53], "__xmlSaveNoEmptyTags");
  EXPECT_STREQ(names[54], "xmlGetDocEntity");
  EXPECT_STREQ(names[55], "xmlC14NExecute");
  EXPECT_STREQ(names[64], "xmlAddNextSibling");
  EXPECT_STREQ(names[65], "xmlNewParserCtxt");
  EXPECT_STREQ(names[66], "xmlCtxtReadIO");
  EXPECT_STREQ(names[67], "xmlFreeParserCtxt");
  LibXml2LoadVerbose = true;
  DestroyLibXml2Interface();
  ASSERT_TRUE(InitLibXml2Interface());
  EXPECT_EQ(LibXml2UnavailableFunctions, "");
  EXPECT_TRUE(std::filesystem::path(LibXml2File).filename() == "libxml2.so.2") << LibXml2File;
  EXPECT_NE(LibXml2Handle, nullptr);
}

TEST_F(LibXml2Binding, WithoutTheLibraryEveryWrapperFallsBackUntilTheFileAppears) {
  test::TempDir folder;
  const std::string real = LibXml2File;
  DestroyLibXml2Interface();
  EXPECT_FALSE(LibXml2InterfaceInicializada());
  LibXml2Path = folder.Path().string();
  EXPECT_FALSE(InitLibXml2Interface());
  EXPECT_EQ(LibXml2Path, folder.Path().string() + "/");  // the separator is appended in place
  EXPECT_EQ(quil::xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")), nullptr);
  EXPECT_EQ(quil::xmlSaveClose(nullptr), -1);
  EXPECT_EQ(quil::xmlSubstituteEntitiesDefault(0), -1);
  EXPECT_EQ(quil::xmlNodeDump(nullptr, nullptr, nullptr, 0, 0), -1);
  EXPECT_EQ(quil::xmlGetLastError(), nullptr);
  EXPECT_EQ(quil::xmlC14NExecute(nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(quil::xmlOutputBufferCreateIO(nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(quil::xmlOutputBufferClose(nullptr), -1);
  EXPECT_EQ(quil::xmlSchemaNewDocParserCtxt(nullptr), nullptr);
  EXPECT_EQ(quil::xmlNewCharRef(nullptr, reinterpret_cast<const xmlChar*>("#10")), nullptr);
  EXPECT_EQ(quil::xmlNewDocTextLen(nullptr, reinterpret_cast<const xmlChar*>("a"), 1), nullptr);
  EXPECT_EQ(quil::xmlAddNextSibling(nullptr, nullptr), nullptr);
  EXPECT_EQ(quil::xmlNewParserCtxt(), nullptr);
  EXPECT_EQ(quil::xmlCtxtReadIO(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
  quil::xmlFreeParserCtxt(nullptr);
  quil::xmlResetLastError();
  quil::xmlSchemaSetParserStructuredErrors(nullptr, nullptr, nullptr);
  quil::xmlSchemaSetValidStructuredErrors(nullptr, nullptr, nullptr);
  quil::xmlFreeDoc(nullptr);
  EXPECT_FALSE(LibXml2InterfaceInicializada());

  TQuilXmlDocument document;
  try {
    document.LoadFromXml("<a/>");
    FAIL() << "no exception";
  } catch (const EQuilXmlException& e) {
    EXPECT_STREQ(e.what(), "Não foi possível carregar a biblioteca LibXml2.");
  }
  EXPECT_THROW(document.CreateElement("a"), EQuilXmlException);

  std::filesystem::create_symlink(real, folder.File("libxml2.so.2"));
  ASSERT_TRUE(InitLibXml2Interface());
  xmlDocPtr doc = quil::xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  EXPECT_NE(doc, nullptr);
  quil::xmlFreeDoc(doc);
}

TEST_F(LibXml2Binding, AMissingEntryPointIsListedAndOnlyItsWrapperFallsBack) {
  ASSERT_TRUE(InitLibXml2Interface());
  LibXml2LoadVerbose = true;
  LibXml2UnavailableFunctions.clear();
  EXPECT_EQ(GetProcAddr(LibXml2Handle, "xmlSaveToBufferInexistente"), nullptr);
  EXPECT_EQ(LibXml2UnavailableFunctions, "xmlSaveToBufferInexistente\r\n");

  LibXml2EntryPoints().xmlSaveToBuffer = nullptr;
  xmlBufferPtr buffer = quil::xmlBufferCreate();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(quil::xmlSaveToBuffer(buffer, "UTF-8", 0), nullptr);
  TQuilXmlDocument document("a");
  EXPECT_EQ(document.Root()->OuterXml(), "<a/>");
  EXPECT_THROW(document.Xml(), EQuilXmlException);
  quil::xmlBufferFree(buffer);
}

TEST_F(LibXml2Binding, DestroyThenAnyWrapperBindsAgain) {
  ASSERT_TRUE(InitLibXml2Interface());
  DestroyLibXml2Interface();
  EXPECT_FALSE(LibXml2InterfaceInicializada());
  EXPECT_EQ(LibXml2EntryPoints().xmlNewDoc, nullptr);
  DestroyLibXml2Interface();  // not ready: nothing happens
  xmlDocPtr doc = quil::xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  EXPECT_NE(doc, nullptr);
  EXPECT_TRUE(LibXml2InterfaceInicializada());
  quil::xmlFreeDoc(doc);
}

TEST_F(LibXml2Binding, SettingWrappersWriteLibxml2Globals) {
  quil::xmlIndentTreeOutput(0);
  EXPECT_EQ(*::__xmlIndentTreeOutput(), 0);
  quil::xmlIndentTreeOutput(1);
  EXPECT_EQ(*::__xmlIndentTreeOutput(), 1);
  quil::xmlSaveNoEmptyTags(1);
  EXPECT_EQ(*::__xmlSaveNoEmptyTags(), 1);
  quil::xmlSaveNoEmptyTags(0);
  EXPECT_EQ(quil::xmlSubstituteEntitiesDefault(0), 0);  // returns the previous value
}

// Received documents are untrusted: whatever the process-wide switches say,
// no parse reads an external DTD or entity, nor expands entities.
class UntrustedInput : public LibXml2Binding {
protected:
  void SetUp() override {
    test::WriteFile(folder.File("secret.txt"), "SEGREDO-DO-DISCO");
    test::WriteFile(folder.File("ext.dtd"),
                    "<!ENTITY dtdent \"SEGREDO-DO-DTD\"><!ATTLIST r padrao CDATA \"SEGREDO-DO-ATTLIST\">");
    text = "<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"file://" + folder.File("ext.dtd") +
           "\" [<!ENTITY ext SYSTEM \"file://" + folder.File("secret.txt") + "\">]>\n<r>a&ext;b&dtdent;c</r>";
    quil::xmlSubstituteEntitiesDefault(1);
    quil::xmlLoadExtDtdDefaultValue(XML_DETECT_IDS | XML_COMPLETE_ATTRS);
  }
  void TearDown() override {
    quil::xmlSubstituteEntitiesDefault(0);
    quil::xmlLoadExtDtdDefaultValue(0);
    LibXml2Binding::TearDown();
  }
  static void ExpectNoSecret(const std::string& text) { EXPECT_EQ(text.find("SEGREDO"), std::string::npos) << text; }

  test::TempDir folder;
  std::string text;
};

TEST_F(UntrustedInput, DocumentLoadsReadNoReferencedFile) {
  TQuilXmlDocument document;
  document.LoadFromXml(text);
  ExpectNoSecret(document.Root()->Content());
  ExpectNoSecret(document.Xml());
  EXPECT_EQ(document.Root()->Attributes().Count(), 0);

  test::WriteFile(folder.File("doc.xml"), text);
  document.Clear();
  document.LoadFromFile(folder.File("doc.xml"));
  ExpectNoSecret(document.Root()->Content());
  ExpectNoSecret(document.Xml());
}

TEST_F(UntrustedInput, RawParsersOfTheBindingUseTheSafeOptionsToo) {
  test::WriteFile(folder.File("doc.xml"), text);
  for (xmlDocPtr doc : {quil::xmlParseDoc(reinterpret_cast<const xmlChar*>(text.c_str())),
                        quil::xmlParseFile(folder.File("doc.xml").c_str()),
                        quil::xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                            XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR)}) {
    ASSERT_NE(doc, nullptr);
    xmlChar* content = quil::xmlNodeGetContent(quil::xmlDocGetRootElement(doc));
    ExpectNoSecret(reinterpret_cast<const char*>(content));
    quil::xmlFree(content);
    quil::xmlFreeDoc(doc);
  }
}

TEST_F(UntrustedInput, ExponentialEntityExpansionIsRefused) {
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE z [<!ENTITY a \"aaaaaaaaaa\">";
  std::string previous = "a";
  for (char c = 'b'; c <= 'k'; ++c) {
    bomb += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) bomb += "&" + previous + ";";
    bomb += "\">";
    previous = std::string(1, c);
  }
  bomb += "]><z>&k;</z>";
  TQuilXmlDocument document;
  EXPECT_THROW(document.LoadFromXml(bomb), EQuilXmlException);
}

// The files libxml2 reads by itself, those a schema includes, are read as
// every file the configuration names is: whatever holds the name between a
// look and libxml2's own opening, a fifo no writer opens, or a link to one,
// fails the include at once, in a child an alarm would end; a schema file,
// one named by its %XX escapes, and one a link leads to are read.
TEST_F(LibXml2Binding, FilesASchemaIncludesAreReadOneWay) {
  test::TempDir folder, elsewhere;
  const std::string schema = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">";
  test::WriteFile(folder.File("tipos.xsd"), schema + "<xs:element name=\"r\" type=\"xs:int\"/></xs:schema>");
  test::WriteFile(elsewhere.File("tipos.xsd"), schema + "<xs:element name=\"r\" type=\"xs:int\"/></xs:schema>");
  ASSERT_EQ(::mkfifo(folder.File("fila.xsd").c_str(), 0644), 0);
  std::filesystem::create_symlink(folder.File("fila.xsd"), folder.File("ligada-fila.xsd"));
  std::filesystem::create_symlink(elsewhere.File("tipos.xsd"), folder.File("ligada.xsd"));
  const auto parsed = [&](const std::string& Included) {
    const std::string main = folder.File("principal.xsd");
    test::WriteFile(main, schema + "<xs:include schemaLocation=\"" + Included + "\"/></xs:schema>");
    return SchemaParsedInAChild(main);
  };
  for (const char* refused : {"fila.xsd", "ligada-fila.xsd"}) EXPECT_EQ(parsed(refused), "none") << refused;
  EXPECT_EQ(parsed("ligada.xsd"), "schema");
  EXPECT_EQ(parsed("tipos.xsd"), "schema");
  EXPECT_EQ(parsed("tipos%2Exsd"), "schema");
  EXPECT_EQ(parsed("file://" + folder.File("tipos.xsd")), "schema");
}

// The loader the library gives libxml2 serves the library's own parses
// alone: the program around the library reads its own document with
// libxml2 as libxml2 reads it once the library has started, behind a link,
// and from a pipe its writer fills (which the library's reading never
// waits on); the library's own parse of a schema in the same thread still
// refuses an include that is a fifo. In a child an alarm would end.
TEST_F(LibXml2Binding, TheLoaderServesTheLibrarysReadsAlone) {
  ASSERT_TRUE(InitLibXml2Interface());
  test::TempDir folder, elsewhere;
  test::WriteFile(elsewhere.File("proprio.xml"), "<programa>sim</programa>");
  std::filesystem::create_symlink(elsewhere.File("proprio.xml"), folder.File("ligado.xml"));
  for (const std::string& name : {elsewhere.File("proprio.xml"), folder.File("ligado.xml")}) {
    xmlDocPtr own = ::xmlReadFile(name.c_str(), nullptr, XML_PARSE_NONET);
    ASSERT_NE(own, nullptr) << name;
    const xmlNode* root = ::xmlDocGetRootElement(own);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "programa");
    ::xmlFreeDoc(own);
  }
  const std::string pipe = folder.File("cano.xml");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  EXPECT_EQ(test::InAChild([&] {
              std::thread writer([&] {
                const int end = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
                const std::string_view text = "<programa>cano</programa>";
                if (end >= 0 && ::write(end, text.data(), text.size()) < 0) ::_exit(3);
                if (end >= 0) ::close(end);
              });
              xmlDocPtr own = ::xmlReadFile(pipe.c_str(), nullptr, XML_PARSE_NONET);
              std::string result = "none";
              if (own) {
                xmlChar* text = ::xmlNodeGetContent(::xmlDocGetRootElement(own));
                result = reinterpret_cast<const char*>(text);
                ::xmlFree(text);
                ::xmlFreeDoc(own);
              } else {
                // The writer is let go.
                const int end = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
                if (end >= 0) ::close(end);
              }
              writer.join();
              return result;
            }),
            "cano");
  ASSERT_EQ(::mkfifo(folder.File("fila.xsd").c_str(), 0644), 0);
  const std::string main = folder.File("principal.xsd");
  test::WriteFile(main,
                  "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:include schemaLocation=\"fila.xsd\"/>"
                  "</xs:schema>");
  EXPECT_EQ(SchemaParsedInAChild(main), "none");
}

}  // namespace
}  // namespace quil
