// The script XML document: elements and attributes, the lenient reader, the
// writer, and what other XML parsers make of the written text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "report/script/ScriptXML.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

constexpr char kHeader[] = "<?xml version=\"1.0\"?>";

std::string Loaded(std::string_view text) {
  TzkwXMLDocument doc;
  doc.LoadFromString(text);
  return doc.SaveToString();
}

std::string LoadError(std::string_view text) {
  return test::MessageOf([&] {
    TzkwXMLDocument doc;
    doc.LoadFromString(text);
  });
}

TEST(ScriptXML, EscapingWritesReferencesAndReadsOnlyNumericOnesAndQuot) {
  EXPECT_EQ(StrToXML("a\r\nb\"<c>&d"), "a&#13;&#10;b&#34;&#60;c&#62;&#38;d");
  EXPECT_EQ(StrToXML("ação 'x'"), "ação 'x'");
  const std::pair<const char*, const char*> reads[] = {
      {"&#65;&#233;&#10;", "Aé\n"},
      {"&quot;", "\""},
      {"&lt;&amp;&gt;", "&lt;&amp;&gt;"},  // nothing else is decoded
      {"&#65", "&#65"},                    // no ';'
      {"&#;", "&#;"},
      {"&#x41;", "&#x41;"},          // decimal only
      {"&#55296;", "&#55296;"},      // a surrogate is no character
      {"&#1114112;", "&#1114112;"},  // beyond the last code point
      {"&#99999999999999999999;", "&#99999999999999999999;"},
      {"a&b", "a&b"},
  };
  for (const auto& [raw, text] : reads) EXPECT_EQ(XMLToStr(raw), text) << raw;
  // What is written reads back unchanged, references included.
  for (const char* value : {"&#65;", "&quot;", "a&b", "<>\"\r\n", "ação", "&#38;"})
    EXPECT_EQ(XMLToStr(StrToXML(value)), value) << value;
}

TEST(ScriptXML, Attributes) {
  TzkwXMLItem item;
  item.SetText("text=\"x\" pos=\"1:2\"");
  item.SetProp("pos", "3:4");
  EXPECT_EQ(item.Text(), "text=\"x\" pos=\"3:4\"");
  EXPECT_EQ(item.Prop("TEXT"), "x");
  EXPECT_TRUE(item.PropExists("Pos"));
  EXPECT_FALSE(item.PropExists("po"));
  EXPECT_EQ(item.Prop("missing"), "");
  item.SetProp("text", "a\"b");
  EXPECT_EQ(item.Text(), "text=\"a&#34;b\" pos=\"3:4\"");
  EXPECT_EQ(item.Prop("text"), "a\"b");

  TzkwXMLItem empty;
  empty.SetProp("pos", "1:1");
  EXPECT_EQ(empty.Text(), "pos=\"1:1\"");
  empty.SetText("a=\"1\" ");
  empty.SetProp("b", "2");
  EXPECT_EQ(empty.Text(), "a=\"1\" b=\"2\"");

  // The raw text keeps what it was given: "&lt;" is not decoded.
  TzkwXMLItem raw;
  raw.SetText("text=\"&lt;\" xtext=\"no\"");
  EXPECT_EQ(raw.Prop("text"), "&lt;");
  EXPECT_EQ(raw.Prop("xtext"), "no");
}

TEST(ScriptXML, ChildrenAndParents) {
  TzkwXMLItem root;
  root.SetName("root");
  TzkwXMLItem* a = root.Add();
  a->SetName("a");
  TzkwXMLItem* b = a->Add();
  b->SetName("b");
  EXPECT_EQ(b->Root(), &root);
  EXPECT_EQ(root.Find("A"), 0);
  EXPECT_EQ(root.Find("b"), -1);
  // FindItem appends what it does not find.
  TzkwXMLItem* types = root.FindItem("types");
  EXPECT_EQ(root.Count(), 2);
  EXPECT_EQ(types->Name(), "types");
  EXPECT_EQ(types->Count(), 0);
  EXPECT_EQ(root.FindItem("TYPES"), types);

  // AddItem moves an element; InsertItem moves it to an index.
  root.InsertItem(0, b);
  EXPECT_EQ(a->Count(), 0);
  EXPECT_EQ(root.IndexOf(b), 0);
  EXPECT_EQ(b->Parent(), &root);
  // SetParent leaves the old list without joining the new one.
  TzkwXMLItem other;
  b->SetParent(&other);
  EXPECT_EQ(root.IndexOf(b), -1);
  EXPECT_EQ(other.Count(), 0);
  delete b;
  // Freeing an element takes it out of its parent's list.
  delete root.Items(root.Find("types"));
  EXPECT_EQ(root.Count(), 1);

  TzkwXMLItem copy;
  int data = 0;
  a->SetData(&data);
  a->SetText("k=\"v\"");
  a->Add()->SetName("c");
  copy.Assign(*a);
  EXPECT_EQ(copy.Name(), "a");
  EXPECT_EQ(copy.Text(), "k=\"v\"");
  EXPECT_EQ(copy.Data(), &data);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy[0]->Name(), "c");
  EXPECT_NE(copy[0], a->Items(0));
}

TEST(ScriptXML, WritesOneLineOrIndentedLines) {
  TzkwXMLDocument doc;
  TzkwXMLItem* root = doc.Root();
  root->SetName("program");
  TzkwXMLItem* stmt = root->Add();
  stmt->SetName("compoundstmt");
  stmt->SetProp("pos", "1:1");
  TzkwXMLItem* leaf = stmt->Add();
  leaf->SetName("number");
  leaf->SetText(" text=\"1\"");
  root->Add()->SetName("types");
  EXPECT_EQ(doc.SaveToString(), std::string(kHeader) +
                                    "<program><compoundstmt pos=\"1:1\"><number text=\"1\"/></compoundstmt><types/>"
                                    "</program>");
  doc.SetAutoIndent(true);
  EXPECT_EQ(doc.SaveToString(), std::string(kHeader) +
                                    "\r\n<program>\r\n  <compoundstmt pos=\"1:1\">\r\n    <number text=\"1\"/>\r\n"
                                    "  </compoundstmt>\r\n  <types/>\r\n</program>\r\n");
}

TEST(ScriptXML, ReadsLeniently) {
  // Text between tags, comments, a trailing space and the forms of empty
  // elements.
  EXPECT_EQ(Loaded("junk<?xml version=\"1.0\"?>\n<!-- a -- b --->still -->"
                   "<root a=\"1\" >text<x/><y b=\"2\"/><z c=\"3\" /></root >"),
            std::string(kHeader) + "<root a=\"1\"><x/><y b=\"2\"/><z c=\"3\" /></root>");
  EXPECT_EQ(Loaded("<?xml?><A><b></B></a>"), std::string(kHeader) + "<A><b/></A>");
  // Only a header: an empty root, written as the header alone.
  EXPECT_EQ(Loaded("<?xml?>"), kHeader);
  EXPECT_EQ(Loaded(kHeader), kHeader);
}

TEST(ScriptXML, RefusesWhatIsNoDocument) {
  const char* const bad[] = {
      "",
      "<root/>",             // no header
      "<?xml?><a <b/></a>",  // '<' inside a tag
      "<?xml?><a x=\"1\"",   // the end inside a tag
      "<?xml?><a><b/></c>",  // a closing tag of another name
      "<?xml?><a><b/>",      // the end with an element open
      "<?xml?><a><b>",
      "<?xml?><!-- open",    // the end inside a comment
      "<?xml?></a>",         // a closing tag for the top element
      "<?xml?>< a=\"1\"/>",  // a tag without a name
      "<?xml?><a>< b=\"1\"/></a>",
  };
  for (const char* text : bad) EXPECT_EQ(LoadError(text), "Invalid file format") << text;
}

TEST(ScriptXML, LeavesTheStreamAfterTheLastByteRead) {
  const std::string text = std::string(kHeader) + "<a><b/></a>TAIL";
  TStringStream stream(text);
  TzkwXMLDocument doc;
  doc.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(text.size() - 4));
  // Larger than the reader's buffer.
  std::string big = kHeader + std::string("<r>");
  for (int i = 0; i < 2000; ++i) big += "<item n=\"" + std::to_string(i) + "\"/>";
  big += "</r>";
  TStringStream bigStream(big + "<next/>");
  doc.LoadFromStream(bigStream);
  EXPECT_EQ(doc.Root()->Count(), 2000);
  EXPECT_EQ(doc.Root()->Items(1999)->Prop("n"), "1999");
  EXPECT_EQ(bigStream.Position(), static_cast<int64_t>(big.size()));
}

TEST(ScriptXML, NestingBeyondTheStackIsRefusedAndDeepTreesNeedNoRecursion) {
  std::string deep = kHeader;
  constexpr int kDeep = 100000;
  for (int i = 0; i < kDeep; ++i) deep += "<e>";
  for (int i = 0; i < kDeep; ++i) deep += "</e>";
  EXPECT_EQ(LoadError(deep), "Invalid file format");

  // A tree built by hand as deep: copied, written and freed without recursion.
  TzkwXMLDocument doc;
  TzkwXMLItem* item = doc.Root();
  item->SetName("e");
  for (int i = 0; i < kDeep; ++i) {
    item = item->Add();
    item->SetName("e");
  }
  TzkwXMLItem copy;
  copy.Assign(*doc.Root());
  const std::string written = doc.SaveToString();
  EXPECT_EQ(written.size(), std::string(kHeader).size() + 3 * static_cast<size_t>(kDeep) + 4 + 4 * kDeep);
  doc.Clear();
}

TEST(ScriptXML, MovesThatWouldMakeACycleAreRefused) {
  TzkwXMLDocument doc;
  TzkwXMLItem* a = doc.Root()->Add();
  TzkwXMLItem* b = a->Add();
  TzkwXMLItem* c = b->Add();
  TzkwXMLItem* leaf = doc.Root()->Add();
  const std::string cycle = "An element cannot be moved into itself or its own descendants";
  for (TzkwXMLItem* into : {a, b, c}) EXPECT_EQ(test::MessageOf([&] { into->AddItem(a); }), cycle);
  EXPECT_EQ(test::MessageOf([&] { c->AddItem(b); }), cycle);
  EXPECT_EQ(test::MessageOf([&] { c->AddItem(c); }), cycle);
  EXPECT_EQ(test::MessageOf([&] { c->AddItem(doc.Root()); }), "The root of a document cannot be moved");
  c->AddItem(leaf);  // a leaf moves anywhere else
  EXPECT_EQ(leaf->Parent(), c);
  EXPECT_EQ(doc.Root()->Count(), 1);
  b->InsertItem(0, leaf);
  EXPECT_EQ(b->Count(), 2);
  EXPECT_EQ(c->Count(), 0);
}

TEST(ScriptXML, FilesRoundTrip) {
  test::TempDir dir;
  TzkwXMLDocument doc;
  doc.Root()->SetName("language");
  doc.Root()->SetProp("text", "ação & \"x\"");
  doc.SaveToFile(dir.File("g.xml"));
  TzkwXMLDocument again;
  again.LoadFromFile(dir.File("g.xml"));
  EXPECT_EQ(again.Root()->Prop("text"), "ação & \"x\"");
  EXPECT_THROW(again.LoadFromFile(dir.File("missing.xml")), EFOpenError);
}

// Values that other XML parsers must read back as they were set.
const std::vector<std::string>& TrickyValues() {
  static const std::vector<std::string> values = {
      "a&b", "&quot;", "&#65;", "< > \"", "line1\r\nline2", "cr\rlf\n", "ação, é, ü", "&amp;&lt;", "'single'",
  };
  return values;
}

TEST(ScriptXML, WrittenValuesReadBackUnchangedByOtherParsers) {
  TzkwXMLDocument doc;
  doc.Root()->SetName("root");
  for (const std::string& value : TrickyValues()) {
    TzkwXMLItem* item = doc.Root()->Add();
    item->SetName("v");
    item->SetProp("text", value);
    item->SetProp("pos", "1:1");
  }
  for (const bool indent : {false, true}) {
    doc.SetAutoIndent(indent);
    test::TempDir dir;
    const std::string file = dir.File("doc.xml");
    doc.SaveToFile(file);
    const test::RunResult parsed = test::RunPython(
        "import sys, xml.etree.ElementTree as ET\n"
        "for v in ET.parse(sys.argv[1]).getroot():\n"
        "    print(v.get('text').encode('utf-8').hex())\n",
        {file});
    ASSERT_EQ(parsed.ExitStatus, 0);
    const std::vector<std::string> lines = test::Lines(parsed.Output);
    ASSERT_EQ(lines.size(), TrickyValues().size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(test::FromHex(lines[i]), TrickyValues()[i]);
    EXPECT_EQ(test::Run({"xmllint", "--noout", file}).ExitStatus, 0);
    // And our own reader agrees.
    TzkwXMLDocument again;
    again.LoadFromFile(file);
    for (size_t i = 0; i < TrickyValues().size(); ++i)
      EXPECT_EQ(again.Root()->Items(static_cast<int>(i))->Prop("text"), TrickyValues()[i]);
  }
}

}  // namespace
}  // namespace quil
