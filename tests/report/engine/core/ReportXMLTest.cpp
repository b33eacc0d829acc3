// The report XML documents: escaping, attributes inside the raw text, the
// writer's layout, the reader and its errors, unloading and partial
// loading, files, and what xmllint and python3-lxml make of the output.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FormatSettings.h"
#include "report/engine/core/ReportXML.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

constexpr char kReportHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";

std::string Saved(TqdzXMLDocument& doc) {
  TStringStream stream;
  doc.SaveToStream(stream);
  return stream.DataString();
}

void Load(TqdzXMLDocument& doc, const std::string& text) {
  TStringStream stream(text);
  doc.LoadFromStream(stream);
}

std::string LoadError(const std::string& text) {
  TqdzXMLDocument doc;
  return test::MessageOf([&] { Load(doc, text); });
}

// The files of a folder, by name.
std::vector<std::string> FilesOf(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Every test here makes its temporary files in a folder of its own.
class ReportXML : public ::testing::Test {
protected:
  void TearDown() override { EXPECT_TRUE(FilesOf(FTemp.Path()).empty()) << "temporary files left behind"; }
  // Made before the temporary folder is set, so as not to lie inside it.
  test::TempDir FFiles;
  test::ScopedTmpDir FTemp;
};

TEST(ReportXMLEscaping, BothWays) {
  struct Case {
    std::string Text, Escaped;
  };
  const std::string longPrefix(40, 'x');
  const std::vector<Case> cases = {
      {"a<b", "a&#60;b"},
      {"&", "&#38;"},
      {"\"", "&#34;"},
      {"a>b", "a&#62;b"},
      {"linha 1\r\nlinha 2", "linha 1&#13;&#10;linha 2"},
      {"'\tçã€😀", "'\tçã€😀"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"&amp;", "&#38;amp;"},
      {longPrefix + "<&\"\n>", longPrefix + "&#60;&#38;&#34;&#10;&#62;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qdzStrToXML(c.Text), c.Escaped) << c.Text;
    EXPECT_EQ(qdzXMLToStr(c.Escaped), c.Text) << c.Escaped;
  }
  // "&quot;" is taken as a whole, and reads back as one double quote.
  EXPECT_EQ(qdzStrToXML("&quot;"), "&#34;");
  EXPECT_EQ(qdzStrToXML(longPrefix + "&quot;"), longPrefix + "&#34;");
  EXPECT_EQ(qdzXMLToStr(qdzStrToXML("&quot;")), "\"");
}

TEST(ReportXMLEscaping, Unescaping) {
  struct Case {
    std::string Escaped, Text;
  };
  const std::vector<Case> cases = {
      {"&lt;&amp;gt;", "<&gt;"},  // what a reference gave is not read again
      {"&quot;&amp;&lt;&gt;", "\"&<>"},
      {"&apos;", "'"},  // XML's fifth named reference, for single-quoted values
      {"&#65;&#233;&#8364;", "Aé€"},
      {"&#128512;", "😀"},
      {"&#55357;&#56832;", "😀"},  // the two halves of one character
      {"&#55357;x", "\xEF\xBF\xBDx"},
      {"&#56832;", "\xEF\xBF\xBD"},
      {"&#1114112;", "&#1114112;"},  // beyond the last character
      {"&#-1;", "&#-1;"},
      {"&#$41;", "A"},  // the runtime's integer text
      {"&#12", "&#12"},
      {"&#;", "&#;"},
      {"a&", "a&"},
      {"&#0;", std::string(1, '\0')},
      {"&&#38;", "&&"},
  };
  for (const Case& c : cases) EXPECT_EQ(qdzXMLToStr(c.Escaped), c.Text) << c.Escaped;
  EXPECT_EQ(test::MessageOf([] { qdzXMLToStr("&#ab;"); }), "'ab' is not a valid integer value");
  EXPECT_EQ(test::MessageOf([] { qdzXMLToStr("&#;;"); }), "';' is not a valid integer value");
}

TEST(ReportXMLEscaping, ValuesAndUpperCase) {
  const ScopedFormatSettings brazil(TFormatSettings::PtBR());
  struct Case {
    Variant Value;
    std::string Text;
  };
  const std::vector<Case> cases = {
      {Variant(true), "1"},
      {Variant(false), "0"},
      {Variant::FromText("a\"b", varString), "a&#34;b"},
      {Variant("x<y"), "x&#60;y"},
      {Variant::FromText("&", varOleStr), "&#38;"},
      {Variant(static_cast<short>(-7)), "-7"},
      {Variant(123456), "123456"},
      {Variant(static_cast<unsigned char>(200)), "200"},
      {Variant(2.5), "2,5"},
      {Variant(1.5f), "1,5"},
      {Variant(Currency::FromRaw(12345)), "1,2345"},
      {Variant::FromDate(EncodeDateTime(2024, 3, 9, 13, 45, 0, 0)), "09/03/2024"},
      {Variant(int64_t{5}), ""},
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant(static_cast<signed char>(5)), ""},
      {Variant(static_cast<unsigned short>(5)), ""},
      {Variant(5u), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(qdzValueToXML(c.Value), c.Text) << VarTypeAsText(c.Value.Type());
  EXPECT_EQ(qdzUppercase("relatório çã"), "RELATÓRIO ÇÃ");
}

TEST(ReportXMLItems, AttributesInsideTheRawText) {
  struct Step {
    enum { Set, Delete } Op;
    std::string Name, Value, Text;
  };
  const std::vector<Step> steps = {
      {Step::Set, "Left", "10", "Left=\"10\""},  // no leading space in an empty text
      {Step::Set, "Top", "a<b", "Left=\"10\" Top=\"a&#60;b\""},
      {Step::Set, "LEFT", "12", "LEFT=\"12\" Top=\"a&#60;b\""},  // in place, in the new case
      {Step::Set, "Título", "x", "LEFT=\"12\" Top=\"a&#60;b\" Título=\"x\""},
      {Step::Set, "TÍTULO", "y", "LEFT=\"12\" Top=\"a&#60;b\" TÍTULO=\"y\""},
      {Step::Delete, "título", "", "LEFT=\"12\" Top=\"a&#60;b\" "},  // the last leaves a space
      {Step::Delete, "left", "", "Top=\"a&#60;b\" "},                // the first leaves none
      {Step::Delete, "Missing", "", "Top=\"a&#60;b\" "},
      {Step::Set, "Name", "n", "Top=\"a&#60;b\" Name=\"n\""},
      {Step::Set, "op", "partial", "Top=\"a&#60;b\" Name=\"n\" op=\"partial\""},  // "Top" is not "op"
  };
  TqdzXMLItem item;
  for (const Step& s : steps) {
    if (s.Op == Step::Set)
      item.SetProp(s.Name, s.Value);
    else
      item.DeleteProp(s.Name);
    EXPECT_EQ(item.Text(), s.Text) << s.Name;
  }
  EXPECT_EQ(item.GetProp("TOP"), "a<b");
  EXPECT_EQ(item.GetProp("OP"), "partial");
  EXPECT_EQ(item.Prop("missing"), "");
  EXPECT_TRUE(item.PropExists("name"));
  EXPECT_FALSE(item.PropExists("ame"));
  // An attribute whose quote never closes runs to the end of the text.
  item.SetText("a=\"1\" b=\"open");
  EXPECT_EQ(item.GetProp("b"), "open");
  item.SetProp("b", "closed");
  EXPECT_EQ(item.Text(), "a=\"1\" b=\"closed\"");
  item.SetText("v=\"&#xy;\"");
  EXPECT_THROW(item.GetProp("v"), EConvertError);
}

TEST(ReportXMLItems, TheTree) {
  TqdzXMLDocument doc;
  TqdzXMLItem* root = doc.Root();
  TqdzXMLItem* a = root->Add("a");
  TqdzXMLItem* b = root->Add("B");
  TqdzXMLItem* c = root->Add();
  EXPECT_EQ(root->Count(), 3);
  EXPECT_EQ(root->Find("b"), 1);
  EXPECT_EQ(root->Find("x"), -1);
  EXPECT_EQ(root->FindItem("A"), a);
  TqdzXMLItem* x = root->FindItem("x");
  EXPECT_EQ(root->Count(), 4);
  EXPECT_EQ(x->Name(), "x");
  EXPECT_EQ(root->IndexOf(c), 2);
  EXPECT_EQ(c->Parent(), root);
  root->AddItem(a);  // to its own parent: moves to the end
  EXPECT_EQ(root->IndexOf(a), 3);
  b->AddItem(c);
  EXPECT_EQ(c->Parent(), b);
  EXPECT_EQ(root->Count(), 3);
  EXPECT_EQ(c->Root(), root);
  root->InsertItem(0, a);
  EXPECT_EQ(root->Items(0), a);
  EXPECT_THROW(root->InsertItem(5, c), EListError);
  EXPECT_EQ(c->Parent(), b);
  EXPECT_EQ(test::MessageOf([&] { root->Items(9); }), "List index out of bounds (9)");
  EXPECT_THROW(c->AddItem(b), EInvalidOperation);
  EXPECT_THROW(b->AddItem(b), EInvalidOperation);
  EXPECT_THROW(a->AddItem(root), EInvalidOperation);
  // ASCII letters only: "É" is not "é" in this dialect.
  root->Add("é");
  EXPECT_EQ(root->Find("É"), -1);
  delete b;
  EXPECT_EQ(root->IndexOf(b), -1);
  EXPECT_EQ(root->Count(), 3);
  // An offset keeps 40 bits.
  a->SetOffset((int64_t{1} << 40) + 7);
  EXPECT_EQ(a->Offset(), 7);
  a->SetOffset((int64_t{1} << 40) - 1);
  EXPECT_EQ(a->Offset(), (int64_t{1} << 40) - 1);
}

TEST(ReportXMLItems, DeepTreesAreFreedAndWrittenWithoutRecursion) {
  TqdzXMLDocument doc;
  TqdzXMLItem* item = doc.Root();
  item->SetName("r");
  for (int i = 0; i < 200000; ++i) item = item->Add("i");
  const std::string text = Saved(doc);
  EXPECT_EQ(text.size(), std::string(kReportHeader).size() + 3 + 199999 * 7 + 4 + 4);
  doc.Root()->Clear();
}

TEST(ReportXMLWriter, Layout) {
  TqdzXMLDocument doc;
  TqdzXMLItem* root = doc.Root();
  root->SetName("report");
  root->SetProp("Version", "1");
  TqdzXMLItem* page = root->Add("page");
  page->SetText(" Name=\"P\"");  // a leading space is not doubled
  page->Add("empty");
  page->Add("memo")->SetProp("Text", "a&b");
  page->Add("value")->SetValue("raw <text>");
  root->Add("unloadable")->SetUnloadable(true);
  TqdzXMLItem* marked = root->Add("marked");
  marked->SetProp("x", "1");
  marked->SetUnloadable(true);
  marked->Add("child");

  const std::string body =
      "<report Version=\"1\"><page Name=\"P\"><empty/><memo Text=\"a&#38;b\"/>"
      "<value>raw <text></value></page><unloadable  ld=\"0\"/>"
      "<marked x=\"1\" ld=\"0\"><child/></marked></report>";
  EXPECT_EQ(Saved(doc), kReportHeader + body);

  doc.SetAutoIndent(true);
  EXPECT_EQ(Saved(doc), std::string(kReportHeader) +
                            "\r\n<report Version=\"1\">\r\n"
                            "  <page Name=\"P\">\r\n"
                            "    <empty/>\r\n"
                            "    <memo Text=\"a&#38;b\"/>\r\n"
                            "    <value>raw <text></value>\r\n"
                            "  </page>\r\n"
                            "  <unloadable  ld=\"0\"/>\r\n"
                            "  <marked x=\"1\" ld=\"0\">\r\n"
                            "    <child/>\r\n"
                            "  </marked>\r\n"
                            "</report>\r\n");
}

TEST(ReportXMLWriter, NamesInTheAnsiCodePageTextsInUtf8) {
  TqdzXMLDocument doc;
  doc.Root()->SetName("relatório");
  doc.Root()->SetProp("título", "ação");
  EXPECT_EQ(Saved(doc), std::string(kReportHeader) + "<relat\xF3rio título=\"ação\"/>");
  TqdzXMLDocument again;
  Load(again, Saved(doc));
  EXPECT_EQ(again.Root()->Name(), "relatório");
  EXPECT_EQ(again.Root()->GetProp("TÍTULO"), "ação");
  EXPECT_FALSE(again.OldVersion());
}

// A start tag whose attributes end in "/" would read back as an empty
// element and leave its children to the parent: what loads, saves into
// what loads the same.
TEST(ReportXMLWriter, AStartTagEndsInASlashOnlyWhenEmpty) {
  struct Case {
    std::string Body, Written;
  };
  const std::vector<Case> cases = {
      {"<r><b x=\"2\"/ ld=\"0\"><c/></b></r>", "<r><b x=\"2\"><c/></b></r>"},
      {"<r><b x=\"2\" / LD=\"0\"><c/></b></r>", "<r><b x=\"2\"><c/></b></r>"},
      {"<r><b x//></r>", "<r><b x//></r>"},
      {"<r><b x/ /></r>", "<r><b x/ /></r>"},
  };
  for (const Case& c : cases) {
    TqdzXMLDocument doc;
    Load(doc, kReportHeader + c.Body);
    const std::string saved = Saved(doc);
    EXPECT_EQ(saved, kReportHeader + c.Written) << c.Body;
    TqdzXMLDocument again;
    Load(again, saved);
    EXPECT_EQ(Saved(again), saved) << c.Body;
  }
  TqdzXMLDocument doc;
  doc.Root()->SetName("r");
  doc.Root()->SetText("a=\"1\" / ");
  doc.Root()->Add("c");
  EXPECT_EQ(Saved(doc), std::string(kReportHeader) + "<r a=\"1\"><c/></r>");
}

TEST(ReportXMLReader, WhatItAccepts) {
  struct Case {
    std::string Body, Written;
  };
  const std::vector<Case> cases = {
      {"<a><b/></a>", "<a><b/></a>"},
      {"\xEF\xBB\xBF<a x=\"1\" />", "<a x=\"1\" />"},  // the trailing space before '/' stays in the text
      {"<a>text<!-- a comment > with - and -- --><b/>more</a>", "<a><b/></a>"},
      {"<a><b></B></A>", "<a><b/></a>"},  // ASCII letters in either case
      {"<a><b/>", "<a><b/></a>"},         // the stream ends: accepted unterminated
      {"<a><b x=\"1\">", "<a><b x=\"1\"/></a>"},
      {"<a/><b/>", "<a/>"},  // the document ends with its top element
      {"", "</>"},           // no top element
      {"</a>", "</>"},
      {"<a><!-- never closed", "<a/>"},
      {"\r\n  <a>\r\n    <b/>\r\n  </a>\r\n", "<a><b/></a>"},
  };
  for (const Case& c : cases) {
    TqdzXMLDocument doc;
    Load(doc, kReportHeader + c.Body);
    EXPECT_EQ(Saved(doc), kReportHeader + c.Written) << c.Body;
  }
}

TEST(ReportXMLReader, InvalidFileFormat) {
  const std::vector<std::string> cases = {
      "<a/>",                    // no header
      "<?xm version=\"1.0\"?>",  // not "?xml"
      "",                        // nothing at all
      std::string(kReportHeader) + "<a <b/></a>",
      std::string(kReportHeader) + "<a><b",
      std::string(kReportHeader) + "<a></b>",
      std::string(kReportHeader) + "<a><b></a></b>",
      std::string(kReportHeader) + "<é></É>",  // only ASCII letters match in either case
      std::string(kReportHeader) + std::string(100000, '<').replace(0, 1, "<a>"),
  };
  for (const std::string& text : cases) EXPECT_EQ(LoadError(text), "Invalid file format") << text.substr(0, 80);

  // Deeper than the reader takes: refused at the limit, long before the
  // stack runs out; the limit itself is read.
  std::string deep = kReportHeader;
  for (int i = 0; i < 1000000; ++i) deep += "<a>";
  EXPECT_EQ(LoadError(deep), "Invalid file format: elements nested deeper than 1000 levels");
  std::string limit = kReportHeader;
  for (int i = 0; i < qdzMaxXMLDepth; ++i) limit += "<a>";
  for (int i = 0; i < qdzMaxXMLDepth; ++i) limit += "</a>";
  TqdzXMLDocument atLimit;
  Load(atLimit, limit);
  int levels = 0;
  for (TqdzXMLItem* item = atLimit.Root(); item; item = item->Count() > 0 ? item->Items(0) : nullptr) ++levels;
  EXPECT_EQ(levels, qdzMaxXMLDepth);

  TqdzXMLDocument doc;
  EXPECT_THROW(Load(doc, std::string(kReportHeader) + "<r><a/><b><c/></x>"), TqdzInvalidXMLException);
  // What was read before the error stays.
  doc.SetAutoIndent(false);
  EXPECT_EQ(Saved(doc), std::string(kReportHeader) + "<r><a/><b><c/></b></r>");
}

TEST(ReportXMLReader, OldHeaderReadsTheAnsiCodePage) {
  TqdzXMLDocument doc;
  Load(doc, "<?xml version=\"1.0\"?><r t=\"ol\xE1 \x80\"/>");
  EXPECT_TRUE(doc.OldVersion());
  EXPECT_EQ(doc.Root()->GetProp("t"), "olá €");
  Load(doc, "<?xml version=\"1.0\" encoding=\"utf-8\"?><r t=\"olá\"/>");
  EXPECT_TRUE(doc.OldVersion());
  Load(doc, "<?xml version=\"1.1\"?><r t=\"olá\"/>");
  EXPECT_FALSE(doc.OldVersion());
  EXPECT_EQ(doc.Root()->GetProp("t"), "olá");
  Load(doc, "<?xml?><r/>");
  EXPECT_FALSE(doc.OldVersion());
}

TEST(ReportXMLReader, LeavesTheStreamAfterTheTopElement) {
  const std::string text = std::string(kReportHeader) + "<a><b/></a>" + std::string(10000, ' ') + "tail";
  TStringStream stream(text);
  TqdzXMLDocument doc;
  doc.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(std::string(kReportHeader).size() + 11));
}

TEST_F(ReportXML, UnloadAndLoadBack) {
  TqdzXMLDocument doc;
  doc.Root()->SetName("pages");
  TqdzXMLItem* page = doc.Root()->Add("page");
  page->SetProp("Index", "0");
  page->SetUnloadable(true);
  for (const char* name : {"m1", "m2", "m3"}) page->Add(name)->SetProp("Text", std::string("text of ") + name);
  const std::string before = Saved(doc);

  doc.UnloadItem(page);
  EXPECT_EQ(page->Count(), 0);
  EXPECT_EQ(page->Text(), "Index=\"0\"");
  EXPECT_FALSE(page->Loaded());
  ASSERT_FALSE(doc.TempFile().empty());
  // The store lies in the temporary folder without a name: nothing of it
  // is there to be read by another, nor left behind by a crash.
  EXPECT_EQ(std::filesystem::path(doc.TempFile()).parent_path(), FTemp.Path());
  EXPECT_EQ(FilesOf(FTemp.Path()), std::vector<std::string>{});

  // Saving reads the unloaded item back for the time it is written.
  EXPECT_EQ(Saved(doc), before);
  EXPECT_EQ(page->Count(), 0);

  doc.LoadItem(page);
  EXPECT_TRUE(page->Loaded());
  ASSERT_EQ(page->Count(), 3);
  EXPECT_EQ(page->Items(0)->Name(), "m1");
  EXPECT_EQ(page->Items(2)->GetProp("text"), "text of m3");
  EXPECT_EQ(page->Text(), "Index=\"0\"");
  EXPECT_EQ(Saved(doc), before);

  // Neither an ordinary item nor a loaded one moves.
  doc.UnloadItem(doc.Root());
  doc.LoadItem(page);
  EXPECT_EQ(page->Count(), 3);
  doc.Clear();
  EXPECT_TRUE(doc.TempFile().empty());
}

// An item unloaded inside one that is unloaded later goes out with its
// children, and comes back as an ordinary item with them.
TEST_F(ReportXML, UnloadedItemsInsideUnloadedItems) {
  TqdzXMLDocument doc;
  TqdzXMLItem* page = doc.Root()->Add("page");
  page->SetUnloadable(true);
  TqdzXMLItem* band = page->Add("band");
  band->SetUnloadable(true);
  band->Add("memo")->SetProp("v", "1");
  doc.UnloadItem(band);
  doc.UnloadItem(page);
  const std::string saved = Saved(doc);
  EXPECT_NE(saved.find("<page  ld=\"0\"><band><memo v=\"1\"/></band></page>"), std::string::npos) << saved;
  doc.LoadItem(page);
  ASSERT_EQ(page->Count(), 1);
  band = page->Items(0);
  EXPECT_FALSE(band->Unloadable());
  ASSERT_EQ(band->Count(), 1);
  EXPECT_EQ(band->Items(0)->GetProp("v"), "1");
}

TEST_F(ReportXML, ClearingAnUnloadableItemUnloadsIt) {
  TqdzXMLDocument doc;
  TqdzXMLItem* page = doc.Root()->Add("page");
  page->SetUnloadable(true);
  page->Add("m");
  page->Clear();
  EXPECT_FALSE(page->Loaded());
  doc.LoadItem(page);  // no store: nothing to read
  EXPECT_FALSE(page->Loaded());
}

TEST_F(ReportXML, PartialLoading) {
  const std::string text = std::string(kReportHeader) +
                           "<r><page n=\"1\" ld=\"0\"><a/><b x=\"2\"/></page><plain><c/></plain>"
                           "<page n=\"2\" LD=\"0\"><d/></page></r>";
  const std::string file = FFiles.File("prepared.xml");
  test::WriteFile(file, text);

  TqdzXMLDocument full;
  full.LoadFromFile(file);  // files load partially
  TqdzXMLItem* page = full.Root()->Items(0);
  EXPECT_TRUE(page->Unloadable());
  EXPECT_FALSE(page->Loaded());
  EXPECT_EQ(page->Count(), 0);
  EXPECT_EQ(page->Text(), "n=\"1\"");
  EXPECT_EQ(page->Offset(), static_cast<int64_t>(text.find("<page")));
  EXPECT_EQ(full.Root()->Items(1)->Count(), 1);
  EXPECT_FALSE(full.Root()->Items(1)->Unloadable());
  EXPECT_TRUE(full.Root()->Items(2)->Unloadable());

  full.LoadItem(page);
  ASSERT_EQ(page->Count(), 2);
  EXPECT_EQ(page->Items(1)->GetProp("x"), "2");
  EXPECT_EQ(page->Text(), "n=\"1\"");

  // Unloading after a partial load: the file is copied into the document's
  // own store first, so the page still unloaded comes back whole.
  full.UnloadItem(page);
  EXPECT_FALSE(full.TempFile().empty());
  TqdzXMLItem* second = full.Root()->Items(2);
  full.LoadItem(second);
  ASSERT_EQ(second->Count(), 1);
  EXPECT_EQ(second->Items(0)->Name(), "d");
  full.LoadItem(page);
  EXPECT_EQ(page->Count(), 2);

  TqdzXMLDocument whole;
  Load(whole, text);
  EXPECT_FALSE(whole.Root()->Items(0)->Unloadable());
  EXPECT_EQ(whole.Root()->Items(0)->Count(), 2);
  EXPECT_EQ(whole.Root()->Items(0)->Text(), "n=\"1\"");
}

TEST_F(ReportXML, PartialLoadingOfAnOldFile) {
  TqdzXMLDocument doc;
  TStringStream stream("<?xml version=\"1.0\"?><r><p t=\"\xE1\" ld=\"0\"><m t=\"\xE9\"/></p></r>");
  doc.LoadFromStream(stream, true);
  TqdzXMLItem* page = doc.Root()->Items(0);
  EXPECT_FALSE(page->Loaded());
  doc.LoadItem(page);
  EXPECT_EQ(page->Items(0)->GetProp("t"), "é");
  page->SetUnloadable(true);
  doc.UnloadItem(page);
  doc.LoadItem(page);
  EXPECT_EQ(page->Items(0)->GetProp("t"), "é");
  EXPECT_EQ(page->GetProp("t"), "á");
}

TEST_F(ReportXML, LoadItemTakesTheNameFromTheStore) {
  TqdzXMLDocument doc;
  TqdzXMLItem* page = doc.Root()->Add("page");
  page->SetUnloadable(true);
  page->Add("m");
  doc.UnloadItem(page);
  page->SetName("renamed");
  page->SetProp("extra", "1");
  doc.LoadItem(page);
  EXPECT_EQ(page->Name(), "page");
  EXPECT_EQ(page->Text(), "extra=\"1\"");
  EXPECT_EQ(page->Count(), 1);
}

TEST_F(ReportXML, SaveToFileReplacesTheFile) {
  const std::string file = FFiles.File("report.xml");
  test::WriteFile(file, "an older, longer file that the save replaces whole");
  TqdzXMLDocument doc;
  doc.Root()->SetName("r");
  TqdzXMLItem* page = doc.Root()->Add("page");
  page->SetUnloadable(true);
  page->Add("m")->SetProp("v", "1");
  doc.UnloadItem(page);
  const std::string expected = Saved(doc);

  doc.SaveToFile(file);
  EXPECT_EQ(test::ReadFile(file), expected);
  EXPECT_EQ(FilesOf(FFiles.Path()), std::vector<std::string>{"report.xml"});
  // The document is loaded again from it: the page is unloaded there.
  EXPECT_TRUE(doc.TempFile().empty());
  page = doc.Root()->Items(0);
  EXPECT_FALSE(page->Loaded());
  doc.LoadItem(page);
  EXPECT_EQ(page->Items(0)->GetProp("v"), "1");

  // Saved over itself while it is the store.
  page->Items(0)->SetProp("v", "2");
  doc.SaveToFile(file);
  TqdzXMLDocument again;
  again.LoadFromFile(file);
  again.LoadItem(again.Root()->Items(0));
  EXPECT_EQ(again.Root()->Items(0)->Items(0)->GetProp("v"), "2");
}

// A save that cannot rename its file over the old one fails whole: no
// ".tmp" file stays, and the document keeps its store and what is in it.
TEST_F(ReportXML, AFailedRenameLosesNothing) {
  const std::string target = FFiles.File("busy");
  std::filesystem::create_directories(target + "/inside");
  TqdzXMLDocument doc;
  doc.Root()->SetName("r");
  TqdzXMLItem* page = doc.Root()->Add("page");
  page->SetUnloadable(true);
  page->Add("m")->SetProp("v", "kept");
  doc.UnloadItem(page);
  EXPECT_THROW(doc.SaveToFile(target), EFCreateError);
  EXPECT_EQ(FilesOf(FFiles.Path()), std::vector<std::string>{"busy"});
  EXPECT_FALSE(doc.TempFile().empty());
  doc.LoadItem(page);
  ASSERT_EQ(page->Count(), 1);
  EXPECT_EQ(page->Items(0)->GetProp("v"), "kept");
}

// A write that fails half-way (the file size limit stands in for a full
// disk) raises the system's error and leaves the earlier file as it was.
TEST_F(ReportXML, AFailedWriteLeavesTheEarlierFile) {
  const std::string file = FFiles.File("report.xml");
  test::WriteFile(file, "the earlier file");
  TqdzXMLDocument doc;
  doc.Root()->SetName("r");
  for (int i = 0; i < 2000; ++i) doc.Root()->Add("item")->SetProp("Text", "some text to make the file long");

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 8192;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string message = test::MessageOf([&] { doc.SaveToFile(file); });
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(message, "Stream write error");
  EXPECT_EQ(test::ReadFile(file), "the earlier file");
  EXPECT_EQ(FilesOf(FFiles.Path()), std::vector<std::string>{"report.xml"});
  EXPECT_EQ(doc.Root()->Count(), 2000);
}

TEST_F(ReportXML, AFolderThatIsNotThereRaisesTheSystemsError) {
  TqdzXMLDocument doc;
  doc.Root()->SetName("r");
  const std::string file = FFiles.File("no/such/folder/report.xml");
  const std::string message = test::MessageOf([&] { doc.SaveToFile(file); });
  EXPECT_EQ(message, "Cannot create file \"" + file + "\". No such file or directory");
  EXPECT_THROW(doc.LoadFromFile(file), EFOpenError);
}

TEST_F(ReportXML, AFailedLoadKeepsNoTemporaryFile) {
  TqdzXMLDocument doc;
  TqdzXMLItem* page = doc.Root()->Add("page");
  page->SetUnloadable(true);
  page->Add("m");
  doc.UnloadItem(page);
  EXPECT_THROW(Load(doc, "no header"), TqdzInvalidXMLException);
  EXPECT_TRUE(doc.TempFile().empty());
}

// What the writer writes, other parsers read with the same names and
// attribute values.
TEST(ReportXMLOracles, XmllintAndLxmlReadTheOutput) {
  TqdzXMLDocument doc;
  TqdzXMLItem* root = doc.Root();
  root->SetName("report");
  root->SetProp("Name", "Relatório <mensal> & \"anual\"");
  TqdzXMLItem* page = root->Add("page");
  page->SetProp("Memo", "linha 1\r\nlinha 2 'aspas' € 😀");
  page->SetProp("Empty", "");
  page->SetUnloadable(true);
  page->Add("memo")->SetProp("Text", "&quot;citado&quot; &amp; mais");
  root->Add("value")->SetValue("conteúdo");
  for (bool indent : {false, true}) {
    doc.SetAutoIndent(indent);
    test::TempDir dir;
    const std::string file = dir.File("out.xml");
    test::WriteFile(file, Saved(doc));
    EXPECT_EQ(test::RunShell("xmllint --noout '" + file + "'").ExitStatus, 0) << test::ReadFile(file);

    const test::RunResult lxml = test::RunPython(R"(
import sys
from lxml import etree
for element in etree.parse(sys.argv[1]).iter():
    print(element.tag)
    for name, value in element.attrib.items():
        print(' ' + name + '=' + value.encode('unicode_escape').decode('ascii'))
)",
                                                 {file});
    ASSERT_EQ(lxml.ExitStatus, 0);
    std::string ours;
    const auto dump = [&ours](const TqdzXMLItem& item) {
      ours += item.Name() + "\n";
      for (const char* name : {"Name", "Memo", "Empty", "Text"}) {
        if (!item.PropExists(name)) continue;
        const test::RunResult escaped = test::RunPython(
            "import sys; print(sys.argv[1].encode('unicode_escape').decode('ascii'), end='')", {item.GetProp(name)});
        ours += std::string(" ") + name + "=" + escaped.Output + "\n";
      }
      if (item.Unloadable()) ours += " ld=0\n";
    };
    dump(*root);
    dump(*page);
    dump(*page->Items(0));
    dump(*root->Items(1));
    EXPECT_EQ(lxml.Output, ours);
  }
}

}  // namespace
}  // namespace quil
