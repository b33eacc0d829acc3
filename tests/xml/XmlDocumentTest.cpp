/*
 * Checks an object layer over libxml2 trees, then the functions that pick one element out of an
 * XML text by name and namespace. The document cases edit a tree through node, attribute and
 * namespace objects and compare the written text with a literal, so an object and the libxml2 node
 * behind it must change together. Refusals go through one helper that turns the XML exception into
 * its message. Deferred loads are held against ordinary ones, and sample invoices against their
 * canonical form. The last cases compare extracted elements, as parsed and as raw bytes, and the
 * records built around them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/xml/XmlTestSupport.h"
#include "xml/DocumentoLido.h"
#include "xml/QuilXmlDocument.h"

namespace quil {
namespace {

// Compared with the first declaration on the root of the sample invoices, so it has to match the
// URI in those files character for character.
constexpr const char* NFeNs = "http://www.portalfiscal.inf.br/nfe";

// Turns an expected failure into a string that can be compared. Only EQuilXmlException is caught:
// an exception of an unrelated type escapes and fails the test, so a use of this helper also
// checks the class raised. A call that throws nothing gives a marker text instead of an empty
// string, which could be mistaken for an exception with an empty message.
std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQuilXmlException& e) {
    return e.what();
  }
  return "<no exception>";
}

TEST(XmlDocument, CreateWithoutNameHasNoRootAndWithANamespaceDeclaresItOnTheRoot) {
  TQuilXmlDocument empty("", "", "");
  EXPECT_EQ(empty.Root(), nullptr);
  // With no root the writer still produces the declaration line and its line break, not an empty
  // string.
  EXPECT_EQ(empty.Xml(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

  // The third argument is the prefix. Left empty, the URI becomes the root's default namespace,
  // which the empty Prefixo below confirms.
  TQuilXmlDocument document("a", "urn:x", "");
  ASSERT_NE(document.Root(), nullptr);
  EXPECT_EQ(document.Root()->Name(), "a");
  ASSERT_EQ(document.Root()->Namespaces().Count(), 1);
  EXPECT_EQ(document.Root()->Namespaces()[0]->Content(), "urn:x");
  EXPECT_EQ(document.Root()->Namespaces()[0]->Prefixo(), "");
  document.Root()->AddChild("b")->SetContent("1");
  // A child made without a namespace carries no xmlns="" of its own.
  EXPECT_EQ(document.Xml(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a xmlns=\"urn:x\">\n  <b>1</b>\n</a>\n");
}

TEST(XmlDocument, WriterOptionsLeaveOutTheDeclarationAndSelfClosedTags) {
  TQuilXmlDocument document("NFe", NFeNs);
  // The braces give the whole set of options. Formatting is not among them, so the expected text
  // has no indentation or line breaks between tags, unlike the default output in the test above.
  document.SetSaveOptions({XML_SAVE_NO_DECL, XML_SAVE_NO_EMPTY});
  document.Root()->AddChild("infNFe")->AddChild("vazio");
  EXPECT_EQ(document.Xml(), std::string("<NFe xmlns=\"") + NFeNs + "\"><infNFe><vazio></vazio></infNFe></NFe>\n");
  // The option belongs to the document: another one still self-closes.
  TQuilXmlDocument other("a");
  other.Root()->AddChild("b");
  EXPECT_EQ(other.Root()->OuterXml(), "<a><b/></a>");
}

// Lookups give the first match in document order. The children are x, ns:a (1), a (2) and ns:a
// (3): by qualified name "a" finds the 2, while by local name it finds the 1 and counts three in
// all. Case matters, so "A" finds nothing.
TEST(XmlDocument, FindMatchesTheQualifiedNameFindAnyNsTheLocalName) {
  TQuilXmlDocument document;
  document.LoadFromXml("<r xmlns:ns=\"urn:n\"><x/><ns:a>1</ns:a><a>2</a><ns:a>3</ns:a></r>");
  const TQuilXMLNodeList& children = document.Root()->Childrens();
  ASSERT_NE(children.Find("ns:a"), nullptr);
  EXPECT_EQ(children.Find("ns:a")->Content(), "1");
  EXPECT_EQ(children.Find("a")->Content(), "2");
  EXPECT_EQ(children.Find("A"), nullptr);
  EXPECT_EQ(children.FindAnyNs("a")->Content(), "1");
  EXPECT_EQ(children.FindAnyNs("a")->LocalName(), "a");
  ASSERT_EQ(children.FindAllAnyNs("a").size(), 3u);
  EXPECT_EQ(children.FindAllAnyNs("a")[2]->Content(), "3");
  ASSERT_EQ(children.FindAll("ns:a").size(), 2u);
  EXPECT_TRUE(children.FindAll("nada").empty());
  EXPECT_TRUE(children.FindAllAnyNs("nada").empty());
}

TEST(XmlDocument, NamespaceURIOfPrefixedDefaultAndNoNamespace) {
  TQuilXmlDocument document;
  // The element c has no declaration of its own and takes urn:d from its parent b. Its cousin d
  // stands outside b, so the default namespace declared there does not reach it and its URI is
  // empty.
  document.LoadFromXml("<r xmlns:ns=\"urn:n\"><ns:a/><b xmlns=\"urn:d\"><c/></b><d/></r>");
  const TQuilXMLNodeList& children = document.Root()->Childrens();
  EXPECT_EQ(document.Root()->NamespaceURI(), "");
  EXPECT_EQ(children.Find("ns:a")->NamespaceURI(), "urn:n");
  EXPECT_EQ(children.Find("b")->NamespaceURI(), "urn:d");
  EXPECT_EQ(children.Find("b")->Childrens().Find("c")->NamespaceURI(), "urn:d");
  EXPECT_EQ(children.Find("d")->NamespaceURI(), "");
}

// SetContent adds to what the element already holds and reads CDATA markers inside the value as
// sections. A section left open is closed at the end of the value, and text outside sections is
// escaped when written.
TEST(XmlDocument, ContentAppendsTextAndCDataSections) {
  TQuilXmlDocument document("r");
  struct Case {
    std::vector<std::string> values;
    std::string outer;
  };
  // The order matters: the checks after the loop pick cases by position (0, 1, 3 and 5), so a case
  // inserted in between has to be followed by a change of those indexes.
  const Case cases[] = {
      {{"a", "b"}, "<e>ab</e>"},
      {{"<![CDATA[x<y]]>"}, "<e><![CDATA[x<y]]></e>"},
      // The word alone is text: only the section marker opens a section.
      {{"CDATA"}, "<e>CDATA</e>"},
      {{"p<![CDATA[q]]>r"}, "<e>p<![CDATA[q]]>r</e>"},
      {{"<![CDATA[aberto"}, "<e><![CDATA[aberto]]></e>"},
      {{"a<b & \"c\" ção"}, "<e>a&lt;b &amp; \"c\" ção</e>"},
  };
  for (const Case& c : cases) {
    TQuilXmlNode* e = document.Root()->AddChild("e");
    for (const std::string& v : c.values) e->SetContent(v);
    EXPECT_EQ(e->OuterXml(), c.outer);
  }
  // The content of a CDATA node comes back without its markers, so code that copies it into
  // another element has to choose the node kind again.
  TQuilXmlNode* cdata = document.Root()->Childrens()[1]->Childrens()[0];
  EXPECT_EQ(cdata->NodeType(), ntCData);
  EXPECT_EQ(cdata->Content(), "x<y");
  EXPECT_EQ(document.Root()->Childrens()[5]->Content(), "a<b & \"c\" ção");
  // The object tree mirrors the text nodes libxml2 made.
  EXPECT_EQ(document.Root()->Childrens()[3]->Childrens().Count(), 3);
  // Two calls, "a" then "b", leave one text node holding "ab", whereas the mixed value of case 3
  // gives three nodes: text, section, text.
  EXPECT_EQ(document.Root()->Childrens()[0]->Childrens().Count(), 1);
  // UTF-8 goes out unchanged in the serialised document.
  EXPECT_NE(document.Xml().find("ção"), std::string::npos);
}

TEST(XmlDocument, AFailedLoadRaisesLibxml2sMessageAndKeepsTheOldTree) {
  TQuilXmlDocument document;
  document.LoadFromXml("<a><b>ok</b></a>");
  // The closing tag does not match the open b, so the parse fails after part of the tree was read.
  // The checks below show that nothing of that partial tree reaches the document.
  const std::string message = Message([&] { document.LoadFromXml("<a><b></a>"); });
  EXPECT_NE(message.find("line 1"), std::string::npos) << message;
  ASSERT_NE(document.Root(), nullptr);
  EXPECT_EQ(document.Root()->Childrens().Find("b")->Content(), "ok");
  EXPECT_EQ(document.Root()->OuterXml(), "<a><b>ok</b></a>");
}

// Callers catch the XML layer's class for every load that fails, a file that
// cannot be read included; the old tree stays.
TEST(XmlDocument, AFileThatCannotBeReadRaisesTheXmlExceptionAndKeepsTheOldTree) {
  test::TempDir folder;
  TQuilXmlDocument document;
  document.LoadFromXml("<a>ok</a>");
  const std::string missing = folder.File("missing.xml");
  const std::string message = Message([&] { document.LoadFromFile(missing); });
  EXPECT_NE(message.find("Cannot open file \"" + missing + "\""), std::string::npos) << message;
  // A directory exists but cannot be read as a file. The wording of the message is left open here;
  // what counts is that the failure arrives as the XML exception, since Message lets other types
  // through.
  EXPECT_NE(Message([&] { document.LoadFromFile(folder.Path().string()); }), "<no exception>");
  ASSERT_NE(document.Root(), nullptr);
  EXPECT_EQ(document.Root()->OuterXml(), "<a>ok</a>");
}

TEST(XmlDocument, SetAttributeTwiceKeepsOneObject) {
  TQuilXmlDocument document("a");
  TQuilXmlNode* root = document.Root();
  root->SetAttribute("Id", "A");
  root->SetAttribute("Id", "B");
  ASSERT_EQ(root->Attributes().Count(), 1);
  EXPECT_EQ(root->Attributes()["Id"]->Content(), "B");
  // Attribute names are compared with case, and a name that is not there gives null instead of an
  // exception, so callers must test the result before using it.
  EXPECT_EQ(root->Attributes()["id"], nullptr);
  root->SetAttribute("versao", "4.00 & ç");
  // In an attribute a character outside ASCII is written as a numeric reference: ç is U+00E7 and
  // becomes &#xE7;. Element text keeps the character itself, as the content test above shows.
  // Reading the attribute back gives the original character either way.
  EXPECT_EQ(root->OuterXml(), "<a Id=\"B\" versao=\"4.00 &amp; &#xE7;\"/>");
  EXPECT_EQ(root->Attributes().GetItem("versao")->Content(), "4.00 & ç");

  TQuilXmlAttribute* id = root->Attributes()["Id"];
  // Renaming Id to a name already in use drops the other attribute and keeps this object with its
  // value: the count goes from 2 to 1 and versao now reads "B". A pointer held to the attribute
  // that was dropped must not be used afterwards.
  id->SetName("versao");  // takes over the attribute of that name
  EXPECT_EQ(root->Attributes().Count(), 1);
  EXPECT_EQ(root->OuterXml(), "<a versao=\"B\"/>");
  // The pointer obtained under the old name still edits the renamed attribute.
  id->SetContent("C");
  EXPECT_EQ(root->OuterXml(), "<a versao=\"C\"/>");
  root->Attributes().Remove(id);
  EXPECT_EQ(root->OuterXml(), "<a/>");
  EXPECT_EQ(Message([&] { root->SetAttribute("", "x"); }), "O nome do atributo não pode ser vazio.");
}

// Two attributes share the local name a, with and without a prefix. A lookup or a write that went
// by local name alone would mix up the values 1 and 2. The xmlns:xsi declaration is not an
// attribute of the list, hence a count of 3 and not 4.
TEST(XmlDocument, NamespacedAttributesReadTheirOwnValue) {
  TQuilXmlDocument document;
  document.LoadFromXml(
      "<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" a=\"1\" xsi:a=\"2\" xsi:schemaLocation=\"s\"/>");
  const TQuilXMLAttributeList& attributes = document.Root()->Attributes();
  ASSERT_EQ(attributes.Count(), 3);
  EXPECT_EQ(attributes["a"]->Content(), "1");
  EXPECT_EQ(attributes["xsi:a"]->Content(), "2");
  EXPECT_EQ(attributes["xsi:schemaLocation"]->Content(), "s");
  attributes["xsi:a"]->SetContent("3");
  EXPECT_EQ(attributes["xsi:a"]->Content(), "3");
  EXPECT_EQ(attributes["a"]->Content(), "1");
}

TEST(XmlDocument, RemoveFreesTheItemAndClosesTheGap) {
  TQuilXmlDocument document;
  document.LoadFromXml("<r><a/><b/><c/></r>");
  TQuilXMLNodeList& children = document.Root()->Childrens();
  // The pointer passed in must not be used after this call, because the list frees the item. The
  // later items move down one position, so b is then found at index 0; a loop that removes by
  // index has to allow for that.
  children.Remove(children[0]);
  ASSERT_EQ(children.Count(), 2);
  EXPECT_EQ(children[0]->Name(), "b");
  EXPECT_EQ(children[1]->Name(), "c");
  EXPECT_EQ(document.Root()->OuterXml(), "<r><b/><c/></r>");
  TQuilXmlDocument other("x");
  TQuilXmlNode* foreign = other.Root()->AddChild("y");
  // A node of another document is refused with an exception and stays with its own owner.
  EXPECT_EQ(Message([&] { children.Remove(foreign); }), "Item não se encontra na lista.");
  EXPECT_THROW(children[5], EListError);
}

// A loaded tree is edited like any other: subtrees with attributes and
// declarations removed, lists grown past what the text had, text loaded
// again into the same document while nodes made for the old one wait.
TEST(XmlDocument, ALoadedTreeStaysEditableAndReloadable) {
  TQuilXmlDocument document;
  document.LoadFromXml("<r xmlns:p=\"urn:p\"><p:a id=\"1\"><b>x</b><c xmlns=\"urn:c\"/></p:a><d/></r>");
  TQuilXmlNode* root = document.Root();
  // Takes out p:a with its attribute, its children and the nested urn:c declaration, leaving d as
  // the first child.
  root->Childrens().Remove(root->Childrens()[0]);
  for (int i = 0; i < 40; ++i) root->AddChild("e")->SetAttribute("n", std::to_string(i));
  root->Childrens()[0]->SetAttribute("k", "v");
  // Nothing uses the prefix p any more, as p:a was the only element with it, so the declaration
  // goes without a change to the name of a remaining node.
  root->Namespaces().Remove(root->Namespaces()[0]);
  // One d plus forty e elements make 41 children, so index 40 is the last e, the one whose n is
  // 39.
  ASSERT_EQ(root->Childrens().Count(), 41);
  EXPECT_EQ(root->Childrens()[40]->Attributes()["n"]->Content(), "39");
  std::string expected = "<r><d k=\"v\"/>";
  for (int i = 0; i < 40; ++i) expected += "<e n=\"" + std::to_string(i) + "\"/>";
  EXPECT_EQ(root->OuterXml(), expected + "</r>");

  // Made while the first text is loaded and appended after the second one replaced it, so the
  // element has to move between two libxml2 trees under the same document object.
  std::unique_ptr<TQuilXmlNode> waiting = document.CreateElement("w");
  document.LoadFromXml("<s><t>1</t></s>");
  document.Root()->AppendChild(std::move(waiting));
  EXPECT_EQ(document.Root()->OuterXml(), "<s><t>1</t><w/></s>");
}

// Documents are loaded on one thread and freed on another.
TEST(XmlDocument, ADocumentMayBeFreedOnAnotherThread) {
  std::vector<std::unique_ptr<TQuilXmlDocument>> documents;
  std::thread loader([&] {
    for (int i = 0; i < 8; ++i) {
      documents.push_back(std::make_unique<TQuilXmlDocument>());
      documents.back()->LoadFromFile(test::SampleNFe("nfe_4.0.xml"));
    }
  });
  loader.join();
  std::thread freer([&] {
    for (auto& document : documents) {
      EXPECT_EQ(document->Root()->LocalName(), "nfeProc");
      // The document is destroyed here, on a thread other than the one that parsed it, so the
      // release must not depend on state belonging to the loading thread.
      document.reset();
    }
  });
  freer.join();
}

// A field's text is listed, in its place, whenever its children are looked
// at: after more children were appended, after an attribute, through its
// inner text, and from another document it was moved into, whose objects
// they then all are.
TEST(XmlDocument, TextsSetOnAFieldAreListedInTheirPlace) {
  TQuilXmlDocument origem;
  std::unique_ptr<TQuilXmlNode> grupo = origem.CreateElement("g");
  // AppendChild takes ownership and returns the raw pointer. The group owns the field from here
  // on, and the pointer stays good when the group itself is moved into another document further
  // down.
  TQuilXmlNode* campo = grupo->AppendChild(origem.CreateElement("c"));
  campo->SetContent("um");
  campo->AppendChild(origem.CreateElement("d"));
  campo->SetContent("dois");
  // No child is looked at until both texts are set. The element d stands between them, so "um" and
  // "dois" stay two text nodes and the count is 3.
  ASSERT_EQ(campo->Childrens().Count(), 3);
  EXPECT_EQ(campo->Childrens()[0]->NodeType(), ntText);
  EXPECT_EQ(campo->Childrens()[0]->Content(), "um");
  EXPECT_EQ(campo->Childrens()[1]->Name(), "d");
  EXPECT_EQ(campo->Childrens()[2]->Content(), "dois");

  TQuilXmlNode* comAtributo = grupo->AppendChild(origem.CreateElement("a"));
  comAtributo->SetContent("tres");
  comAtributo->SetAttribute("n", "1");
  ASSERT_EQ(comAtributo->Childrens().Count(), 1);
  EXPECT_EQ(comAtributo->Childrens()[0]->Content(), "tres");

  TQuilXmlNode* soTexto = grupo->AppendChild(origem.CreateElement("t"));
  soTexto->SetContent("x<y");
  EXPECT_EQ(soTexto->InnerXml(), "x&lt;y");

  // Its children are deliberately not read before the move. The text must then be listed for the
  // first time in the new document, with objects that name that document as theirs.
  TQuilXmlNode* tardio = grupo->AppendChild(origem.CreateElement("z"));
  tardio->SetContent("fim");

  TQuilXmlDocument destino("r");
  TQuilXmlNode* movido = destino.Root()->AppendChild(std::move(grupo));
  ASSERT_EQ(tardio->Childrens().Count(), 1);
  EXPECT_EQ(tardio->Childrens()[0]->Document(), &destino);
  EXPECT_EQ(movido->OuterXml(), "<g><c>um<d/>dois</c><a n=\"1\">tres</a><t>x&lt;y</t><z>fim</z></g>");
  // Walks the whole moved subtree, text nodes included, checking the owner of every object. It is
  // a std::function because the lambda calls itself by name.
  const std::function<void(TQuilXmlNode*)> noDestino = [&](TQuilXmlNode* no) {
    EXPECT_EQ(no->Document(), &destino);
    for (TQuilXmlNode* filho : no->Childrens()) noDestino(filho);
  };
  noDestino(movido);
}

// The node argument is both cursor and result. Null starts at the first child, a child moves on to
// the next one, and after the last the call returns false and sets the cursor to null. The same
// variable can therefore start a new round: a, b, false, a.
TEST(XmlDocument, GetNextChildCyclesThroughTheChildren) {
  TQuilXmlDocument document;
  document.LoadFromXml("<r><a/><b/></r>");
  TQuilXmlNode* node = nullptr;
  EXPECT_TRUE(document.Root()->GetNextChild(node));
  EXPECT_EQ(node->Name(), "a");
  EXPECT_TRUE(document.Root()->GetNextChild(node));
  EXPECT_EQ(node->Name(), "b");
  EXPECT_FALSE(document.Root()->GetNextChild(node));
  EXPECT_EQ(node, nullptr);
  EXPECT_TRUE(document.Root()->GetNextChild(node));
  EXPECT_EQ(node->Name(), "a");

  // The enumerator starts before the first item, so MoveNext must be called once before there is a
  // current one. It returns true twice for the two children, then false.
  auto enumerator = document.Root()->Childrens().GetEnumerator();
  int seen = 0;
  while (enumerator->MoveNext()) ++seen;
  EXPECT_EQ(seen, 2);
  // With an empty list the first call already returns false.
  TQuilXmlAttribute* attribute = nullptr;
  EXPECT_FALSE(document.Root()->GetNextAttribute(attribute));
  TQuilXmlNamespace* ns = nullptr;
  EXPECT_FALSE(document.Root()->GetNextNamespace(ns));
}

// SetNamespace adds a declaration and leaves the node's own name alone, so a stays "a". Adding
// through the list also puts the node in that namespace, so b becomes "p:b" while its local name
// stays "b". Choosing the wrong one changes the element's qualified name in the output.
TEST(XmlDocument, NamespaceListAddBindsTheNodeSetNamespaceOnlyDeclares) {
  TQuilXmlDocument document("r");
  TQuilXmlNode* declared = document.Root()->AddChild("a");
  declared->SetNamespace("urn:d", "d");
  EXPECT_EQ(declared->Name(), "a");
  TQuilXmlNode* bound = document.Root()->AddChild("b");
  bound->Namespaces().Add("urn:b", "p");
  EXPECT_EQ(bound->Name(), "p:b");
  EXPECT_EQ(bound->LocalName(), "b");
  EXPECT_EQ(document.Root()->InnerXml(), "<a xmlns:d=\"urn:d\"/><p:b xmlns:p=\"urn:b\"/>");

  // A URI made of blanks alone counts as empty.
  EXPECT_EQ(Message([&] { bound->SetNamespace("  ", "q"); }), "Erro Namespace não pode ser vazio ou nulo");
  // The prefix p is already declared on this element with another URI. One element cannot declare
  // the same prefix twice, so the second is refused.
  EXPECT_EQ(Message([&] { bound->SetNamespace("urn:other", "p"); }), "Erro ao adicionar namespace");
}

TEST(XmlDocument, ChangingOrRemovingADeclarationKeepsItsUsersSound) {
  TQuilXmlDocument document;
  document.LoadFromXml("<p:r xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><p:a p:x=\"1\"/></p:r>");
  TQuilXmlNode* root = document.Root();
  ASSERT_EQ(root->Namespaces().Count(), 2);
  TQuilXmlNamespace* p = root->Namespaces()[0];
  // The declaration changes its prefix in place: the object stays the same and keeps its position,
  // and the root, the child and the child's attribute follow, from p:r to n:r, without being
  // touched themselves.
  p->SetPrefixo("n");
  EXPECT_EQ(p->Prefixo(), "n");
  EXPECT_EQ(root->Name(), "n:r");
  EXPECT_EQ(root->Namespaces()[0], p);
  p->SetContent("urn:novo");
  EXPECT_EQ(root->OuterXml(), "<n:r xmlns:n=\"urn:novo\" xmlns:q=\"urn:q\"><n:a n:x=\"1\"/></n:r>");
  // The prefix q is taken by the other declaration of this element, so the rename is refused; the
  // output after the removal below still shows q with its own URI.
  EXPECT_EQ(Message([&] { p->SetPrefixo("q"); }), "Erro ao adicionar namespace");
  // Elements and attributes that used the removed declaration are left with no namespace: n:r is
  // written as r, and n:x as x. Otherwise they would refer to a declaration that no longer exists.
  root->Namespaces().Remove(p);
  EXPECT_EQ(root->OuterXml(), "<r xmlns:q=\"urn:q\"><a x=\"1\"/></r>");
}

// libxml2 writes a namespace URI as it is: with '<' the text would not load
// again, with a tab or a line break it would load as another URI (lxml
// refuses these too). Such a URI is refused wherever it comes from, and a
// load or an import that meets one changes nothing; any other URI writes
// a text that loads as itself.
TEST(XmlDocument, NamespaceUrisThatCannotBeWrittenBackAreRefused) {
  // Left is the URI as it stands in the XML text, right the value after parsing. The blanks are
  // written as character references because a literal tab or line break in an attribute value is
  // normalised to a space by the parser, and the refused character would not be seen.
  const std::pair<const char*, const char*> refused[] = {
      {"a&lt;b", "a<b"}, {"a&#9;b", "a\tb"}, {"a&#10;b", "a\nb"}, {"a&#13;b", "a\rb"}};
  for (const auto& [written, uri] : refused) {
    SCOPED_TRACE(written);
    const std::string message = "URI de namespace inválida: \"" + std::string(uri) + "\"";
    const std::string element = std::string("<n:x xmlns:n=\"") + written + "\"><n:y/></n:x>";
    TQuilXmlDocument document;
    document.LoadFromXml("<a><b>ok</b></a>");
    EXPECT_EQ(Message([&] { document.LoadFromXml("<r>" + element + "</r>"); }), message);
    EXPECT_EQ(document.Root()->OuterXml(), "<a><b>ok</b></a>");
    // The element c is acceptable and comes before the refused one. The unchanged tree below shows
    // that the import is all or nothing, not stopped halfway with c already appended.
    EXPECT_EQ(Message([&] { document.Root()->ImportXml("<c/>" + element); }), message);
    EXPECT_EQ(document.Root()->OuterXml(), "<a><b>ok</b></a>");
    // A C++17 lambda cannot capture a structured binding by name, hence the explicit capture of
    // uri.
    EXPECT_EQ(Message([&, &uri = uri] { document.Root()->SetNamespace(uri, "n"); }), message);
    // The same prefix is accepted now, so the refused call above left no declaration of n behind.
    TQuilXmlNamespace* ns = document.Root()->SetNamespace("urn:n", "n");
    EXPECT_EQ(Message([&, &uri = uri] { ns->SetContent(uri); }), message);
    EXPECT_EQ(ns->Content(), "urn:n");
  }
  // These need care when written but can be. The value with both quote characters cannot be
  // delimited by either one without escaping the other kind, and the last one has a space and a
  // letter outside ASCII.
  for (const char* written : {"a&amp;b", "a&gt;b", "a&quot;b", "a&apos;b", "a&quot;&apos;b", "a b&#233;"}) {
    SCOPED_TRACE(written);
    TQuilXmlDocument document;
    document.LoadFromXml(std::string("<r xmlns:n=\"") + written + "\"><n:y/></r>");
    TQuilXmlDocument again;
    again.LoadFromXml(document.Xml());
    EXPECT_EQ(again.Root()->Namespaces()[0]->Content(), document.Root()->Namespaces()[0]->Content());
    EXPECT_EQ(again.Xml(), document.Xml());
  }
}

TEST(XmlDocument, NamesAndNullsAreChecked) {
  TQuilXmlDocument document("a");
  // The constructor checks its arguments one by one, the document first and then the node, and
  // each null has its own message.
  EXPECT_EQ(Message([&] { TQuilXmlNode(nullptr, document.Root()->XmlNode()); }), "XmlDocument não pode ser nulo.");
  EXPECT_EQ(Message([&] { TQuilXmlNode(&document, nullptr); }), "XmlNode não pode ser nulo.");
  EXPECT_EQ(Message([&] { document.Root()->SetName(""); }), "O nome do nó não pode ser vazio.");
  EXPECT_EQ(Message([&] { document.SetRootElement(nullptr); }), "XmlNode não pode ser nulo.");
  document.Root()->SetName("b");
  EXPECT_EQ(document.Root()->Name(), "b");
  // A null child is accepted and gives null back, whereas a null root raises, as checked above.
  EXPECT_EQ(document.Root()->AppendChild(nullptr), nullptr);
}

TEST(XmlDocument, RootSetterFreesTheOldRootAndIgnoresTheRootItHolds) {
  TQuilXmlDocument document("velho");
  auto root = document.CreateElement("novo", "urn:n", "n");
  // The namespace passed to CreateElement is declared on the element without binding it, so the
  // name has no prefix, as with SetNamespace.
  EXPECT_EQ(root->Name(), "novo");
  TQuilXmlNode* raw = root.get();
  document.SetRootElement(std::move(root));
  EXPECT_EQ(document.Root(), raw);
  // Hands the document a second unique_ptr to a node it already owns. The setter has to notice
  // that this is its current root and give up the pointer without deleting it; otherwise the root
  // would be freed while still in use. Do not copy this pattern with other nodes.
  document.SetRootElement(std::unique_ptr<TQuilXmlNode>(raw));
  EXPECT_EQ(document.Root(), raw);
  EXPECT_EQ(document.Xml(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<novo xmlns:n=\"urn:n\"/>\n");
  document.Clear();
  EXPECT_EQ(document.Root(), nullptr);
}

// A detached element keeps the libxml2 document it was made in: its owner
// may load another text, or be freed, before the element is appended or freed.
TEST(XmlDocument, DetachedNodesOutliveTheTextTheyWereMadeIn) {
  TQuilXmlDocument document;
  document.LoadFromXml("<a/>");
  auto element = document.CreateElement("elemento", "urn:e", "e");
  element->SetAttribute("atributo", "1");
  element->AddChild("filho")->SetContent("texto");
  auto cdata = document.CreateCDATA("x<y");
  // Replaces the text in which the element and the CDATA node were made, while both are still
  // detached. Their strings, declarations and children must stay readable until they are appended.
  document.LoadFromXml("<b/>");
  document.Root()->AppendChild(std::move(element));
  document.Root()->AppendChild(std::move(cdata));
  EXPECT_EQ(document.Root()->OuterXml(),
            "<b><elemento xmlns:e=\"urn:e\" atributo=\"1\"><filho>texto</filho></elemento><![CDATA[x<y]]></b>");

  auto owner = std::make_unique<TQuilXmlDocument>();
  owner->LoadFromXml("<r/>");
  auto orphan = owner->CreateElement("orfao");
  orphan->SetContent("ainda aqui");
  // The document object goes first, and the orphan is then read and given to an unrelated
  // document. The element must therefore hold on to the libxml2 tree it lives in, not just to its
  // former owner.
  owner.reset();
  EXPECT_EQ(orphan->OuterXml(), "<orfao>ainda aqui</orfao>");
  TQuilXmlDocument other("raiz");
  other.SetRootElement(std::move(orphan));
  EXPECT_EQ(other.Xml(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orfao>ainda aqui</orfao>\n");
}

// Elements made in the document write as detached ones do once linked, and
// one never linked is freed with the document still there.
TEST(XmlDocument, ElementsMadeInTheDocumentWriteAsDetachedOnes) {
  // Slot 0 takes the text built from detached elements, slot 1 the one built from elements made
  // inside the document. The two must be equal.
  std::string textos[2];
  for (bool noDocumento : {false, true}) {
    TQuilXmlDocument document("r");
    const auto criar = [&](std::string_view nome, std::string_view ns = "", std::string_view prefixo = "") {
      return noDocumento ? document.CreateElementInDocument(nome, ns, prefixo)
                         : document.CreateElement(nome, ns, prefixo);
    };
    auto grupo = criar("g", "urn:g", "p");
    TQuilXmlNode* campo = grupo->AppendChild(criar("c"));
    campo->SetContent("a<b");
    campo->SetAttribute("n", "1");
    grupo->AppendChild(criar("vazio"));
    auto solto = criar("solto");
    solto->SetContent("nunca ligado");
    // This element is freed without being linked, while its document lives on. Its text must not
    // turn up in the result, and freeing the document later must not free it a second time.
    solto.reset();
    document.Root()->AppendChild(std::move(grupo));
    textos[noDocumento ? 1 : 0] = document.Root()->OuterXml();
  }
  EXPECT_EQ(textos[0], "<r><g xmlns:p=\"urn:g\"><c n=\"1\">a&lt;b</c><vazio/></g></r>");
  EXPECT_EQ(textos[1], textos[0]);
  EXPECT_EQ(Message([] {
              TQuilXmlDocument document;
              document.CreateElementInDocument("");
            }),
            "O nome do nó não pode ser vazio.");
}

TEST(XmlDocument, ImportXmlAppendsCopiesOfTheElementsOnly) {
  TQuilXmlDocument document("r");
  // The text has several nodes at its top level, so it is a fragment and not a whole document. The
  // loose text and the comment at that level are dropped, while the text inside a is kept along
  // with its attribute.
  document.Root()->ImportXml("texto<a x=\"1\">um</a><!-- c --><b><c/></b>");
  ASSERT_EQ(document.Root()->Childrens().Count(), 2);
  EXPECT_EQ(document.Root()->Childrens()[1]->Childrens()[0]->Name(), "c");
  EXPECT_EQ(document.Root()->OuterXml(), "<r><a x=\"1\">um</a><b><c/></b></r>");
  document.Root()->ImportXml("");
  EXPECT_EQ(document.Root()->Childrens().Count(), 2);
}

TEST(XmlDocument, NodeConversionsAndKinds) {
  TQuilXmlDocument document;
  document.LoadFromXml("<r><i>42</i><d>2,5</d><x>abc</x><!--c--><?pi x?></r>");
  const TQuilXMLNodeList& c = document.Root()->Childrens();
  EXPECT_EQ(c[0]->AsInteger(), 42);
  // The decimal separator in the content is a comma: "2,5" reads as 2.5.
  EXPECT_DOUBLE_EQ(c[1]->AsDouble(), 2.5);
  EXPECT_THROW(c[2]->AsInteger(), EConvertError);
  EXPECT_EQ(c[2]->AsString(), "abc");
  EXPECT_EQ(c[3]->NodeType(), ntComment);
  EXPECT_EQ(c[4]->NodeType(), ntProcessingInstr);
  EXPECT_EQ(c[2]->Childrens()[0]->NodeType(), ntText);
  EXPECT_EQ(document.Root()->NodeType(), ntElement);
}

// The parameter is the name of a sample invoice file, resolved to a path by SampleNFe.
class NFeSamples : public ::testing::TestWithParam<const char*> {};

TEST_P(NFeSamples, RoundTripKeepsTheCanonicalForm) {
  TQuilXmlDocument document;
  document.LoadFromFile(test::SampleNFe(GetParam()));
  // Leaves out formatting. Indentation would add text nodes made of blanks, which the canonical
  // form keeps, and the comparison with the original would fail.
  document.SetSaveOptions({XML_SAVE_AS_XML});
  const std::string original = test::Canonical(test::SampleNFe(GetParam()));
  // Two empty outputs would compare equal, so a canonicalisation that produced nothing must be
  // caught before the comparisons.
  ASSERT_GT(original.size(), 1000u);
  EXPECT_EQ(test::CanonicalOfText(document.Xml()), original);

  test::TempDir folder;
  document.SaveToFile(folder.File("saved.xml"));
  EXPECT_EQ(test::Canonical(folder.File("saved.xml")), original);

  TStringStream stream;
  document.SaveToStream(stream);
  // Goes back to the start so that the load reads the text just written.
  stream.SetPosition(0);
  TQuilXmlDocument again;
  again.LoadFromStream(stream);
  // The second document must use the same options, or the two written texts could differ in layout
  // although their trees agree.
  again.SetSaveOptions(document.SaveOptions());
  EXPECT_EQ(again.Xml(), document.Xml());
}

TEST_P(NFeSamples, LooksUpTheInvoiceAndItsSignatureAcrossNamespaces) {
  TQuilXmlDocument document;
  document.LoadFromXml(test::ReadFile(test::SampleNFe(GetParam())));
  TQuilXmlNode* nfe =
      document.Root()->LocalName() == "NFe" ? document.Root() : document.Root()->Childrens().FindAnyNs("NFe");
  ASSERT_NE(nfe, nullptr);
  TQuilXmlNode* inf = nfe->Childrens().FindAnyNs("infNFe");
  ASSERT_NE(inf, nullptr);
  const std::string id = inf->Attributes()["Id"]->Content();
  // The Id is the prefix "NFe" followed by the 44 digits of the access key, 47 characters in all.
  EXPECT_EQ(id.size(), 47u);
  EXPECT_EQ(id.substr(0, 3), "NFe");
  // The two digits right after the "NFe" prefix are the state code, so an Id starting with "NFe35"
  // goes with a cUF of 35. This ties the value read from an attribute to one read from an element.
  EXPECT_EQ(inf->Childrens().Find("ide")->Childrens().Find("cUF")->Content(), id.substr(3, 2));
  EXPECT_EQ(document.Root()->Namespaces()[0]->Content(), NFeNs);
  TQuilXmlNode* signature = nfe->Childrens().FindAnyNs("Signature");
  // The signature is optional: a sample without one passes with the checks above alone.
  if (signature != nullptr) {
    EXPECT_EQ(signature->Namespaces()[0]->Content(), "http://www.w3.org/2000/09/xmldsig#");
    TQuilXmlNode* reference = signature->Childrens().FindAnyNs("SignedInfo")->Childrens().FindAnyNs("Reference");
    EXPECT_EQ(reference->Attributes()["URI"]->Content().substr(0, 4), "#NFe");
    const std::string outer = inf->OuterXml();
    EXPECT_EQ(outer.rfind("<infNFe", 0), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, NFeSamples,
                         ::testing::Values("2017nfe_antiga_v310.xml", "NFe.xml", "nfce.xml", "nfe_4.0.xml",
                                           "nfe_layout4.xml", "nfe_layout4_com_prot.xml"));

// A deferred load is a load whose objects wait for Root: whatever the text,
// it fails with the same message and keeps the old tree, and once asked for,
// the objects, the texts and the written document are those of a load.
TEST(XmlDocument, ADeferredLoadAnswersAsALoad) {
  // Loads that succeed and loads that fail are mixed: mismatched tags, an empty text, and refused
  // namespace URIs, one of them placed in the DTD instead of a tag. The line with xmlns= inside
  // element text looks like a refused declaration but is plain content, so a search of the raw
  // text for such patterns has to tell the two apart.
  const std::string textos[] = {
      "<a><b>ok</b></a>",
      "<n:r xmlns:n=\"urn:n\" xmlns=\"urn:d\"><n:x k=\"1\">t<![CDATA[c]]><!--m--><?p q?></n:x><y>&amp;</y></n:r>",
      "<!DOCTYPE r [<!ENTITY e \"ent\">]><r><v>&e;x</v></r>",
      "<a><b></a>",
      "<r><n:x xmlns:n=\"a&lt;b\"/></r>",
      "<r><s><n:x xmlns:n=\"a&#9;b\"/></s><t/></r>",
      "<r><n:x xmlns:n = 'a&#10;b'/></r>",
      "<r xmlns='urn:d'><x xmlns:n='urn:n'>&#9;xmlns='&#13;'</x></r>",
      "<!DOCTYPE r [<!ATTLIST r xmlns:n CDATA \"a&#9;b\">]><r/>",
      "",
  };
  for (const std::string& texto : textos) {
    SCOPED_TRACE(texto);
    TQuilXmlDocument imediato;
    TQuilXmlDocument adiado;
    // Both documents start from the same tree, so after a text that fails there is an old tree to
    // compare.
    imediato.LoadFromXml("<old/>");
    adiado.LoadFromXml("<old/>");
    // When both loads succeed, both sides give the marker text of Message. The check is that the
    // two ways of loading agree, whichever the outcome.
    EXPECT_EQ(Message([&] { adiado.LoadFromXmlDeferred(texto); }), Message([&] { imediato.LoadFromXml(texto); }));
    // Written before Root is called on the deferred document, so the text must come out right
    // while its objects may not exist yet.
    EXPECT_EQ(adiado.Xml(), imediato.Xml());
    // Asking for the root makes the objects, which is why Mirrored is true on the next line
    // whatever the load did.
    ASSERT_NE(adiado.Root(), nullptr);
    EXPECT_TRUE(adiado.Mirrored());
    EXPECT_EQ(adiado.Root()->OuterXml(), imediato.Root()->OuterXml());
    EXPECT_EQ(adiado.Root()->Content(), imediato.Root()->Content());
    EXPECT_EQ(adiado.Root()->Childrens().Count(), imediato.Root()->Childrens().Count());
  }
}

TEST(XmlDocument, ADeferredLoadMakesTheObjectsOnlyWhenAsked) {
  TQuilXmlDocument document;
  document.LoadFromXmlDeferred("<r><a>1</a><b><c x=\"2\">3</c></b></r>");
  EXPECT_FALSE(document.Mirrored());
  const xmlNode* root = quil::xmlDocGetRootElement(document.XmlDocInternal());
  // Walks the libxml2 nodes directly. Reading through XmlFindChild, XmlFindAttribute and NodeText
  // makes no objects, as the second check of Mirrored confirms; a reader that needs just a few
  // values can avoid the cost of the mirror this way.
  const xmlNode* c = XmlFindChild(XmlFindChild(root, "b"), "c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(document.NodeText(c), "3");
  // In libxml2 an attribute structure begins with the same fields as a node (type, name, children,
  // parent and so on), which is what makes this cast usable.
  EXPECT_EQ(document.NodeText(reinterpret_cast<const xmlNode*>(XmlFindAttribute(c, "x"))), "2");
  EXPECT_FALSE(document.Mirrored());
  // The object of a node is the one the lists hold.
  TQuilXmlNode* objeto = document.NodeObject(c);
  EXPECT_TRUE(document.Mirrored());
  EXPECT_EQ(objeto, document.Root()->Childrens().Find("b")->Childrens().Find("c"));
  EXPECT_EQ(document.NodeObject(root), document.Root());
  // Null gives null, and so does a node that belongs to another document: the lookup answers for
  // this tree's nodes and does not wrap foreign ones.
  EXPECT_EQ(document.NodeObject(nullptr), nullptr);
  TQuilXmlDocument outro("r");
  EXPECT_EQ(document.NodeObject(outro.Root()->XmlNode()), nullptr);
}

// Cleared or given a new root before its objects were asked for, a deferred
// tree goes as a mirrored one would.
TEST(XmlDocument, ADeferredTreeClearsAndTakesANewRootAsALoadedOne) {
  TQuilXmlDocument document;
  document.LoadFromXmlDeferred("<r><a>1</a></r>");
  document.Clear();
  EXPECT_EQ(document.Root(), nullptr);
  // Checked on the libxml2 document too, because a root left there would still be written although
  // no object shows it.
  EXPECT_EQ(quil::xmlDocGetRootElement(document.XmlDocInternal()), nullptr);
  document.LoadFromXmlDeferred("<r><a>1</a></r>");
  // The first call to ask anything of the deferred tree is the one that replaces it, so the old
  // root must go even though it has no object yet.
  document.SetRootElement(document.CreateElement("novo"));
  EXPECT_EQ(document.Root()->Name(), "novo");
  EXPECT_EQ(document.Xml(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<novo/>\n");
  document.LoadFromXmlDeferred("<r><a>1</a></r>");
  // An ordinary load over a deferred tree whose objects were not made: nothing of the pending tree
  // may appear afterwards.
  document.LoadFromXml("<s/>");
  EXPECT_EQ(document.Root()->OuterXml(), "<s/>");
}

// Threads that ask for the root of one deferred tree at once get one tree.
TEST(XmlDocument, ConcurrentReadersOfADeferredTreeGetOneTree) {
  TQuilXmlDocument document;
  std::string texto = "<r>";
  // Two thousand children make building the objects slow enough for the threads to overlap inside
  // the first call to Root.
  for (int i = 0; i < 2000; ++i) texto += "<i>" + std::to_string(i) + "</i>";
  document.LoadFromXmlDeferred(texto + "</r>");
  std::vector<TQuilXmlNode*> raizes(4, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes to its own slot of a vector that is not resized, so no lock is needed. The
  // index is captured by value, since the loop changes it while the threads run.
  for (size_t i = 0; i < raizes.size(); ++i)
    threads.emplace_back([&, i] { raizes[i] = document.Root()->Childrens()[1999]; });
  for (std::thread& t : threads) t.join();
  // Compares addresses, not contents: a tree built twice would have equal texts but different
  // objects.
  for (TQuilXmlNode* raiz : raizes) EXPECT_EQ(raiz, document.Root()->Childrens()[1999]);
  EXPECT_EQ(raizes[0]->Content(), "1999");
}

// The element a reader reads, found in the parsed text: the root, or the
// one child of that name of the root (of the envelope, when one is named),
// by local name, in the namespace asked or in none; with the declarations
// it had in scope. Text in a comment or a CDATA section is no element; two
// of the name are none; a DOCTYPE is told apart.
TEST(DocumentoLido, TheElementIsTheParsedOneItsReaderReads) {
  const std::string ns = "urn:nfe";
  const auto proc = [&](const std::string& ADentro) { return "<proc xmlns=\"" + ns + "\">" + ADentro + "</proc>"; };
  // An empty Elemento means that no element is returned. The two results are separate answers:
  // with a DOCTYPE the element is still returned, but the situation is ComDOCTYPE and not Lido, so
  // a caller that must refuse such texts has to ask for the situation.
  const struct {
    std::string Nome, Texto, Elemento;
    TSituacaoElementoLido Situacao;
  } casos[] = {
      {"raiz", "<NFe xmlns=\"" + ns + "\"><inf Id=\"A\"/></NFe>", "<NFe xmlns=\"" + ns + "\"><inf Id=\"A\"/></NFe>",
       TSituacaoElementoLido::Lido},
      {"herdado", proc("<NFe><inf Id=\"B\"/></NFe>"), "<NFe xmlns=\"" + ns + "\"><inf Id=\"B\"/></NFe>",
       TSituacaoElementoLido::Lido},
      {"comentario", proc("<!--<NFe><inf Id=\"X\"/></NFe>--><NFe><inf Id=\"C\"/></NFe>"),
       "<NFe xmlns=\"" + ns + "\"><inf Id=\"C\"/></NFe>", TSituacaoElementoLido::Lido},
      {"cdata", proc("<![CDATA[<NFe><inf Id=\"X\"/></NFe>]]><NFe><inf Id=\"D\"/></NFe>"),
       "<NFe xmlns=\"" + ns + "\"><inf Id=\"D\"/></NFe>", TSituacaoElementoLido::Lido},
      {"prefixo", "<p:proc xmlns:p=\"" + ns + "\"><p:NFe><p:inf Id=\"E\"/></p:NFe></p:proc>",
       "<p:NFe xmlns:p=\"" + ns + "\"><p:inf Id=\"E\"/></p:NFe>", TSituacaoElementoLido::Lido},
      {"so no comentario", proc("<!--<NFe><inf Id=\"X\"/></NFe>-->"), "", TSituacaoElementoLido::Ausente},
      {"dois", proc("<NFe><inf Id=\"F\"/></NFe><NFe><inf Id=\"G\"/></NFe>"), "", TSituacaoElementoLido::Repetido},
      {"outro espaco", "<proc><NFe xmlns=\"urn:outro\"><inf Id=\"H\"/></NFe></proc>", "",
       TSituacaoElementoLido::Ausente},
      {"outro envelope", "<lote xmlns=\"" + ns + "\"><NFe><inf Id=\"I\"/></NFe></lote>", "",
       TSituacaoElementoLido::Ausente},
      {"malformado", proc("<NFe><inf Id=\"J\"/></NFe"), "", TSituacaoElementoLido::Ausente},
      {"doctype", "<!DOCTYPE proc []>" + proc("<NFe><inf Id=\"K\"/></NFe>"),
       "<NFe xmlns=\"" + ns + "\"><inf Id=\"K\"/></NFe>", TSituacaoElementoLido::ComDOCTYPE},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    // An inherited namespace is written on the returned element. In "herdado" the NFe has no xmlns
    // in its text, but comes back with the one of proc, so the result can be parsed alone.
    EXPECT_EQ(ElementoLido(caso.Texto, "NFe", ns, "proc"), caso.Elemento);
    // The last argument names the envelope that is accepted. "outro envelope" holds a good NFe
    // inside lote and is Ausente for that reason alone; the check after the loop reads the same
    // text without naming an envelope and finds it.
    EXPECT_EQ(SituacaoElementoLido(caso.Texto, "NFe", "inf", ns, "proc"), caso.Situacao);
    if (caso.Situacao == TSituacaoElementoLido::Lido) {
      EXPECT_NE(AtributoDoElementoLido(caso.Texto, "NFe", "inf", "Id", ns, "proc"), "");
    }
  }
  // Without an envelope named, the one child of any root.
  EXPECT_EQ(
      AtributoDoElementoLido("<lote xmlns=\"" + ns + "\"><NFe><inf Id=\"I\"/></NFe></lote>", "NFe", "inf", "Id", ns),
      "I");
}

// The element a reader reads, as the bytes it has in its text: whatever
// the parser's reserialization would change (an empty element with its end
// tag, blanks in tags, quotes, references, CDATA, CR LF, characters of
// more than a byte) is kept, after a text larger than the parser's buffer
// too; a copy in a comment is not taken; a text with a document type gives
// none. What the element inherited goes with it.
TEST(DocumentoLido, TheElementAsTheBytesItHasInItsText) {
  const std::string ns = "urn:nfe";
  const auto proc = [&](const std::string& ADentro) { return "<proc xmlns=\"" + ns + "\">" + ADentro + "</proc>"; };
  // Places the element far into the text, where an offset counted from the current parser buffer
  // would differ from one counted from the start of the text.
  const std::string grande(300000, 'x');
  const struct {
    std::string Nome, Texto, Bytes;
  } casos[] = {
      {"vazio com fim", proc("<NFe><a x=\"1\"></a><b/></NFe>"), "<NFe><a x=\"1\"></a><b/></NFe>"},
      {"brancos e aspas", proc("<NFe  a='1'\n  b=\"2\" ><c ></c ></NFe >"), "<NFe  a='1'\n  b=\"2\" ><c ></c ></NFe >"},
      {"maior no atributo", proc("<NFe a=\"x>y\"><c/></NFe>"), "<NFe a=\"x>y\"><c/></NFe>"},
      {"referencias", proc("<NFe>a&amp;b&#233;&#x41;&lt;</NFe>"), "<NFe>a&amp;b&#233;&#x41;&lt;</NFe>"},
      {"cdata", proc("<NFe><c><![CDATA[<NFe>]]></c></NFe>"), "<NFe><c><![CDATA[<NFe>]]></c></NFe>"},
      {"crlf", proc("\r\n<NFe>\r\n<a/>\r\n</NFe>\r\n"), "<NFe>\r\n<a/>\r\n</NFe>"},
      {"acentos", proc("<x>ação</x><NFe>é<!--ç--></NFe>"), "<NFe>é<!--ç--></NFe>"},
      {"comentario", proc("<!--<NFe>forjada</NFe>--><NFe>real</NFe>"), "<NFe>real</NFe>"},
      {"raiz vazia", "<NFe xmlns=\"" + ns + "\"/>", "<NFe xmlns=\"" + ns + "\"/>"},
      {"prefixo", "<p:proc xmlns:p=\"" + ns + "\"><p:NFe><p:a/></p:NFe ></p:proc>", "<p:NFe><p:a/></p:NFe >"},
      {"depois de muito", proc("<g>" + grande + "</g><NFe><a></a></NFe>"), "<NFe><a></a></NFe>"},
      {"doctype", "<!DOCTYPE proc []>" + proc("<NFe>d</NFe>"), ""},
      {"ausente", proc("<!--<NFe>forjada</NFe>-->"), ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const TElementoEmBytes elemento = ElementoLidoEmBytes(caso.Texto, "NFe", ns, "proc");
    EXPECT_EQ(elemento.Bytes, caso.Bytes);
    // The parsed form is not compared when there are no bytes, because the two can differ: for the
    // DOCTYPE case ElementoLido returns the element while the bytes are empty.
    if (caso.Bytes.empty()) continue;
    EXPECT_EQ(elemento.EmContexto, ElementoLido(caso.Texto, "NFe", ns, "proc"));
  }
  // The bytes alone do not tell which declarations applied to the element, so these are returned
  // apart: the default namespace and q come from the envelope, r is the element's own, and
  // xml:lang is listed separately under its local name, "lang".
  const TElementoEmBytes herdado = ElementoLidoEmBytes(
      "<proc xmlns=\"" + ns + "\" xmlns:q=\"urn:q\" xml:lang=\"pt\"><NFe xmlns:r=\"urn:r\"/></proc>", "NFe", ns,
      "proc");
  EXPECT_EQ(herdado.Herdados, (TElementoEmBytes::TNomes{{"", ns}, {"q", "urn:q"}}));
  EXPECT_EQ(herdado.Proprios, (TElementoEmBytes::TNomes{{"r", "urn:r"}}));
  EXPECT_EQ(herdado.XmlHerdados, (TElementoEmBytes::TNomes{{"lang", "pt"}}));
}

// A record around an element kept as its bytes: the envelope declares what
// the element had in scope and nothing more (a prefixed one gets an
// envelope of its prefix, not a default namespace that would enter its
// canonical form), the elements after it go as their bytes where their
// default namespace stays, and the element's canonical form in the record,
// as python3-lxml computes it, is the one it had in its text.
TEST(DocumentoLido, ARecordKeepsItsElementAsItStood) {
  const std::string ns = "urn:nfe";
  const std::string prot =
      "<protNFe xmlns=\"" + ns + "\" versao=\"4.00\"><infProt><cStat>100</cStat></infProt></protNFe>";
  // Registro is the exact text expected. In "padrao proprio sob outro" the NFe declares its own
  // default namespace, so urn:outro was not in scope on it and is left out of the envelope; in
  // "prefixado sob outro padrao" it was in scope and is carried over.
  const struct {
    std::string Nome, Texto, Registro;
  } casos[] = {
      {"raiz", "<?xml version=\"1.0\"?>\n<NFe xmlns=\"" + ns + "\"><a></a></NFe>",
       "<proc versao=\"1\" xmlns=\"" + ns + "\"><NFe xmlns=\"" + ns + "\"><a></a></NFe>" + prot + "</proc>"},
      {"herdado", "<proc xmlns=\"" + ns + "\" xmlns:q=\"urn:q\" xml:lang=\"pt\"><NFe><a></a></NFe></proc>",
       "<proc versao=\"1\" xmlns=\"" + ns + "\" xmlns:q=\"urn:q\" xml:lang=\"pt\"><NFe><a></a></NFe>" + prot +
           "</proc>"},
      {"prefixado", "<nfe:NFe xmlns:nfe=\"" + ns + "\"><nfe:a></nfe:a></nfe:NFe>",
       "<nfe:proc versao=\"1\" xmlns:nfe=\"" + ns + "\"><nfe:NFe xmlns:nfe=\"" + ns + "\"><nfe:a></nfe:a></nfe:NFe>" +
           prot + "</nfe:proc>"},
      {"prefixado sob outro padrao",
       "<lote xmlns=\"urn:outro\"><nfe:NFe xmlns:nfe=\"" + ns + "\"><nfe:a></nfe:a></nfe:NFe></lote>",
       "<nfe:proc versao=\"1\" xmlns=\"urn:outro\" xmlns:nfe=\"" + ns + "\"><nfe:NFe xmlns:nfe=\"" + ns +
           "\"><nfe:a></nfe:a></nfe:NFe>" + prot + "</nfe:proc>"},
      {"padrao proprio sob outro", "<lote xmlns=\"urn:outro\"><NFe xmlns=\"" + ns + "\"><a></a></NFe></lote>",
       "<proc versao=\"1\" xmlns=\"" + ns + "\"><NFe xmlns=\"" + ns + "\"><a></a></NFe>" + prot + "</proc>"},
  };
  // The protocol is the root of its own text and is read without naming an envelope. The same
  // value serves all the cases.
  const TElementoEmBytes protocolo = ElementoLidoEmBytes(prot, "protNFe", ns);
  // Gives the canonical form of the first NFe in a text, computed by a separate implementation.
  // Inclusive canonicalisation writes out the namespaces in scope even when unused, so an envelope
  // that lost or added one would change the result. Text following the element is left out.
  const auto canonico = [](const std::string& AXml) {
    return test::RunPython(R"(
import sys
from lxml import etree
raiz = etree.fromstring(sys.stdin.buffer.read())
alvo = next(e for e in raiz.iter() if etree.QName(e).localname == 'NFe')
sys.stdout.buffer.write(etree.tostring(alvo, method='c14n', with_comments=True, with_tail=False))
)",
                           {}, test::WithInput(AXml))
        .Output;
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const TElementoEmBytes nfe = ElementoLidoEmBytes(caso.Texto, "NFe", ns);
    std::string erro;
    const std::string registro = EnvelopeDeElementos("proc", ns, "versao=\"1\"", {&nfe, &protocolo}, erro);
    EXPECT_EQ(erro, "");
    EXPECT_EQ(registro, caso.Registro);
    EXPECT_EQ(canonico(registro), canonico(caso.Texto));
    // If the Python run gave nothing for either text, the comparison above would hold between two
    // empty strings.
    EXPECT_FALSE(canonico(registro).empty());
  }
  // Without the element, no record.
  std::string erro;
  // Default constructed, so its bytes are empty. The builder must then return an empty record and
  // say why in erro, even though the second element is there; callers can test either one.
  const TElementoEmBytes nenhum;
  EXPECT_EQ(EnvelopeDeElementos("proc", ns, "", {&nenhum, &protocolo}, erro), "");
  EXPECT_NE(erro, "");
}

TEST(DocumentoLido, ASignatureIsAParsedXmlDsigElement) {
  const std::string ds = "http://www.w3.org/2000/09/xmldsig#";
  EXPECT_TRUE(XmlTemAssinatura("<a><b><Signature xmlns=\"" + ds + "\"/></b></a>"));
  EXPECT_TRUE(XmlTemAssinatura("<a><ds:Signature xmlns:ds=\"" + ds + "\"/></a>"));
  EXPECT_FALSE(XmlTemAssinatura("<a><!--<Signature xmlns=\"" + ds + "\"/>--></a>"));
  EXPECT_FALSE(XmlTemAssinatura("<a><![CDATA[<Signature xmlns=\"" + ds + "\"/>]]></a>"));
  EXPECT_FALSE(XmlTemAssinatura("<a><Signature/></a>"));
  // The signature is in place but the root is not closed. A text that does not parse gives false,
  // so this answer alone does not tell an unsigned document from a malformed one.
  EXPECT_FALSE(XmlTemAssinatura("<a><Signature xmlns=\"" + ds + "\"/>"));
  // Two UTF-8 byte order marks in a row before the root. The answer is a plain false, with no
  // exception.
  EXPECT_FALSE(XmlTemAssinatura(std::string("\xef\xbb\xbf\xef\xbb\xbf<a/>")));
}

}  // namespace
}  // namespace quil
