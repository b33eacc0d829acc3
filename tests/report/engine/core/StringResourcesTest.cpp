// The message table: the built-in English texts, the table format and its
// failures, updates and listeners, languages, help locations, the script
// engine's texts in the table's wording, and the button picture sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/core/CoreXML.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/core/StringResources.h"
#include "report/engine/core/detail/Resources.h"
#include "report/script/Script.h"
#include "report/script/ScriptLanguages.h"
#include "report/script/ScriptMessages.h"
#include "report/script/SysFunctions.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

// Wraps raw entry markup in a complete table document. Entries is pasted in unchanged, so callers
// must escape ampersands and quotes themselves. The CodePage attribute is needed: TableFormat
// shows that a table without a numeric one raises and adds none of its entries. Root is a
// parameter so that a test can give the document a root other than "Resources".
std::string Table(std::string_view Entries, std::string_view Root = "Resources") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><" + std::string(Root) + " CodePage=\"1252\">" +
         std::string(Entries) + "</" + std::string(Root) + ">";
}

// Goes through the stream interface and lets exceptions pass, which the EXPECT_THROW and MessageOf
// checks below depend on.
void Load(TqdyStringResources& Resources, const std::string& Xml) {
  TBytesStream stream(Xml);
  Resources.LoadFromStream(stream);
}

TEST(StringResources, TheEnglishTable) {
  struct Case {
    std::string Key, Text;
  };
  // Keys are found whatever their case, so "clErrors" and "CLERRORS" give one text, and numeric
  // identifiers are stored under their decimal digits.
  const std::vector<Case> cases = {
      {"clErrors", "The following error(s) have occured:"},
      {"CLERRORS", "The following error(s) have occured:"},
      {"207", "Other"},
      {"211", "Order"},
      {"poDirect", "Direct (1-9)"},
      {"clDSNotExist", "Dataset \"%s\" does not exist"},
      {"clFirstPass", "First pass: page "},
      {"SIdRedeclared", "Identifier redeclared: "},
      {"SStringError", "Strings do not have properties or methods"},
      {"100", "Preview"},
      {"510", "Printer file (*.prn)|*.prn"},
      {"clComprPreparedRepFilter", "Compressed prepared report (*.qdp3)|*.qdp3"},
      {"zmWholePage", "Whole page"},
      {"Code93 Extended", "Code93 Extended"},
      {"MasterData", "MasterData"},
      {"xrCantFindClass", "Cannot find class"},
      // Not in the table: the key itself, without a leading "!".
      {"noSuchKey", "noSuchKey"},
      {"!bang", "bang"},
      {"215", "215"},
      {"rave0", "rave0"},
  };
  for (const Case& c : cases) EXPECT_EQ(qdzResources().Get(c.Key), c.Text) << c.Key;
  // The integer form looks up the number's decimal text: 207 finds "207", while 999 has no entry
  // and so comes back as its own key.
  EXPECT_EQ(qdzGet(207), "Other");
  EXPECT_EQ(qdzGet(9), "Enter page numbers and/or page ranges, separated by commas. For example, 1,3,5-12");
  EXPECT_EQ(qdzGet(999), "999");
  // Both functions must return the same object, because a change made through one has to be seen
  // through the other.
  EXPECT_EQ(&qdzResources(), &qdyStringResources());
  EXPECT_EQ(qdzResources().CodePage(), 1252);
  EXPECT_EQ(qdzResources().HelpFile(), "QDYUser.chm");
  EXPECT_EQ(qdzResources().Language(), "");
}

TEST(StringResources, TheBuiltInTableHoldsEveryEntryOnce) {
  // The entries as python3 reads the carried file: each name once, texts
  // unescaped twice as the table says.
  test::TempDir dir;
  const std::string file = dir.File("table.xml");
  test::WriteFile(file, detail::EnglishMessageTable());
  // Python serves as a second, independent reader. Its XML parser accepts only version 1.0, so the
  // declaration is rewritten first. The parser undoes one level of escaping and html.unescape the
  // second.
  const test::RunResult python = test::RunPython(
      "import sys, html, xml.etree.ElementTree as ET\n"
      "text = open(sys.argv[1], encoding='utf-8').read().replace('version=\"1.1\"', 'version=\"1.0\"')\n"
      "root = ET.fromstring(text)\n"
      "for e in root.iter('StrRes'):\n"
      "    print(e.get('Name') + '\\t' + html.unescape(e.get('Text')))\n",
      {file});
  ASSERT_EQ(python.ExitStatus, 0);
  const std::vector<std::string> lines = test::Lines(python.Output);
  EXPECT_EQ(lines.size(), 238u);
  std::vector<std::string> names;
  // A table of its own, so changes that other tests make to the shared one cannot disturb the
  // comparison.
  TqdyStringResources table;
  table.AddXML(detail::EnglishMessageTable());
  for (const std::string& line : lines) {
    // The first tab ends the name, so a text may hold further tabs.
    const size_t tab = line.find('\t');
    const std::string name = line.substr(0, tab), text = line.substr(tab + 1);
    // Lookups ignore case, so two names that differ only in case would be one entry. Upper-casing
    // them lets the check at the end find such a pair.
    names.push_back(AnsiUpperCase(name));
    std::string stored = text;
    // One leading "!" belongs to the stored form and is not returned by Get, so the expected text
    // loses it too.
    if (!stored.empty() && stored[0] == '!') stored.erase(0, 1);
    EXPECT_EQ(table.Get(name), stored) << name;
  }
  // adjacent_find sees only neighbouring duplicates, hence the sort before it.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST(StringResources, TableFormat) {
  TqdyStringResources table;
  // Entries at any depth, but nothing inside an entry.
  Load(table, Table("<StrRes Name=\"a\" Text=\"A\"/><Group><strres name=\"b\" text=\"B\"/>"
                    "<Deeper><StrRes Name=\"c\" Text=\"C &amp;amp; &#38;#60;\"/></Deeper></Group>"
                    "<StrRes Name=\"d\" Text=\"D\"><StrRes Name=\"e\" Text=\"E\"/></StrRes>"
                    "<StrRes Name=\"\" Text=\"no name\"/><StrRes Name=\"empty\" Text=\"\"/>"));
  EXPECT_EQ(table.Get("a"), "A");
  EXPECT_EQ(table.Get("b"), "B");
  // Two rounds of unescaping: the XML parser turns "&amp;amp;" into "&amp;" and "&#38;#60;" into
  // "&#60;", and the table then turns these into "&" and "<".
  EXPECT_EQ(table.Get("c"), "C & <");
  EXPECT_EQ(table.Get("d"), "D");
  // The entry for "e" sits inside the one for "d", so it was not read and the key comes back.
  EXPECT_EQ(table.Get("e"), "e");
  // An entry with an empty text cannot be told from a missing one: Get answers with the key in
  // both cases.
  EXPECT_EQ(table.Get("empty"), "empty");
  EXPECT_EQ(table.Get(""), "");
  EXPECT_EQ(table.CodePage(), 1252);

  // Loading the same table again replaces; another root loads nothing.
  Load(table, Table("<StrRes Name=\"A\" Text=\"again\"/>", "resources"));
  // The root name is matched without regard to case, and so is the entry: "A" replaces the text
  // loaded earlier as "a".
  EXPECT_EQ(table.Get("a"), "again");
  Load(table, Table("<StrRes Name=\"a\" Text=\"other\"/>", "Strings"));
  // A foreign root is not an error. The document is passed over silently and the old text stays.
  EXPECT_EQ(table.Get("a"), "again");

  // A code page that is no number adds none of that table's entries.
  const std::string noCodePage =
      "<?xml version=\"1.0\" standalone=\"yes\"?><Resources><StrRes Name=\"f\" Text=\"F\"/>"
      "</Resources>";
  // A missing CodePage attribute fails in the same way as one holding "x".
  EXPECT_THROW(Load(table, noCodePage), EConvertError);
  EXPECT_EQ(table.Get("f"), "f");
  EXPECT_EQ(table.Get("a"), "again");
  EXPECT_THROW(Load(table,
                    "<?xml version=\"1.0\" standalone=\"yes\"?><Resources CodePage=\"x\"><StrRes Name=\"f\" "
                    "Text=\"F\"/></Resources>"),
               EConvertError);
  EXPECT_EQ(table.Get("f"), "f");
  // A document cut off in the middle raises a readable message, and the entries loaded before it
  // survive.
  EXPECT_EQ(test::MessageOf([&] { Load(table, "<Resources CodePage=\"1\"><StrRes"); }), "Invalid file format");
  EXPECT_EQ(table.Get("b"), "B");
}

TEST(StringResources, FilesStringsAndResources) {
  TqdyStringResources table;
  // Lines may end in CR LF or LF alone. The first equals sign separates name from text, so
  // "two=a=b" stores "a=b". Lines with no equals sign, no name or no text leave nothing that Get
  // can find.
  table.AddStrings("one=1\r\ntwo=a=b\nno equals here\n=nameless\nthree=\n");
  EXPECT_EQ(table.Get("one"), "1");
  EXPECT_EQ(table.Get("two"), "a=b");
  EXPECT_EQ(table.Get("no equals here"), "no equals here");
  EXPECT_EQ(table.Get("three"), "three");

  // 8-bit text of the ANSI code page.
  table.AddXML(Table("<StrRes Name=\"acao\" Text=\"A\xE7\xE3o\"/>"));
  // The bytes E7 and E3 are "ç" and "ã" in the ANSI code page. They are not valid UTF-8, although
  // the declaration says utf-8, and Get still returns proper UTF-8.
  EXPECT_EQ(table.Get("acao"), "Ação");

  test::TempDir dir;
  test::WriteFile(dir.File("pt.xml"), Table("<StrRes Name=\"100\" Text=\"Visualizar\"/>"));
  table.LoadFromFile(dir.File("pt.xml"));
  EXPECT_EQ(table.Get(100), "Visualizar");
  // A file that is not there neither raises nor empties the table, so the text loaded just before
  // remains.
  table.LoadFromFile(dir.File("missing.xml"));
  table.LoadFromFile(dir.File(""));
  EXPECT_EQ(table.Get(100), "Visualizar");

  // Two different failures: an unknown resource name is reported by name, while the button sheet
  // is found but is no XML.
  EXPECT_EQ(test::MessageOf([&] { table.AddFormResource("NOTHING"); }), "Resource NOTHING not found");
  EXPECT_THROW(table.AddFormResource("buttons"), TqdyInvalidXMLException);

  table.Clear();
  EXPECT_EQ(table.Get("one"), "one");
}

// Writes its name into a list shared with the other listeners, so one vector shows who was told,
// how often and in what order. The list is held by reference and must outlive the listener.
class TListener : public IqdyStringResourcesChangedListener {
public:
  explicit TListener(std::vector<std::string>& Heard, std::string Name) : FHeard(Heard), FName(std::move(Name)) {}
  void StringResourcesChanged(TqdyStringResources&) override { FHeard.push_back(FName); }

private:
  std::vector<std::string>& FHeard;
  std::string FName;
};

TEST(StringResources, ListenersHearChangesOnceUpdatesEnd) {
  std::vector<std::string> heard;
  // Declared before the table and so destroyed after it, which keeps the registered addresses
  // valid for as long as the table lives.
  TListener first(heard, "first"), second(heard, "second");
  TqdyStringResources table;
  table.AddListener(&first);
  table.AddListener(&second);
  table.AddOrSet("a", "A");
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
  heard.clear();

  table.BeginUpdate();
  // Locks nest. Two BeginUpdate calls need two EndUpdate calls, and the two changes in between are
  // reported once, when the outer one ends.
  table.BeginUpdate();
  EXPECT_TRUE(table.IsUpdateLocked());
  table.AddOrSet("b", "B");
  table.Add("c", "C");
  table.EndUpdate();
  EXPECT_TRUE(heard.empty());
  table.EndUpdate();
  EXPECT_FALSE(table.IsUpdateLocked());
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
  heard.clear();

  // A whole table is one change; an empty update none.
  Load(table, Table("<StrRes Name=\"x\" Text=\"X\"/><StrRes Name=\"y\" Text=\"Y\"/>"));
  // Two entries, but one notification for each of the two listeners.
  EXPECT_EQ(heard.size(), 2u);
  heard.clear();
  table.BeginUpdate();
  table.EndUpdate();
  // An entry without a name is dropped, so it does not count as a change.
  table.AddOrSet("", "ignored");
  EXPECT_TRUE(heard.empty());

  table.RemoveListener(&first);
  // Clear is a change as well, and the removed listener does not hear of it.
  table.Clear();
  EXPECT_EQ(heard, (std::vector<std::string>{"second"}));
}

// Language procedures fill the table they are handed. The two Portuguese ones set different keys,
// so a test can tell which of them ran.
void Portuguese(TqdyStringResources& Resources) { Resources.AddOrSet("100", "Visualizar"); }
void PortugueseButtons(TqdyStringResources& Resources) { Resources.AddOrSet("102", "Imprimir"); }
void Spanish(TqdyStringResources& Resources) { Resources.AddOrSet("100", "Vista previa"); }

TEST(StringResources, Languages) {
  // The registry is static and shared by all tables. The exact lists compared below hold only
  // while nothing else is registered, so the test removes its languages again at the end.
  TqdyStringResources::Register("pt-BR", &Portuguese);
  TqdyStringResources::Register("es", &Spanish);
  std::vector<std::string> languages = TqdyStringResources::RegistredLanguages();
  std::sort(languages.begin(), languages.end());
  EXPECT_EQ(languages, (std::vector<std::string>{"es", "pt-BR"}));

  TqdyStringResources table;
  table.SetLanguage("PT-BR");  // names are exact
  EXPECT_EQ(table.Get(100), "100");
  // An unknown language loads no texts, yet its name is kept as the current one.
  EXPECT_EQ(table.Language(), "PT-BR");
  table.SetLanguage("pt-BR");
  EXPECT_EQ(table.Get(100), "Visualizar");
  table.SetLanguage("es");
  EXPECT_EQ(table.Get(100), "Vista previa");
  // Chosen again with texts loaded: nothing happens.
  table.AddOrSet("100", "changed");
  table.SetLanguage("es");
  EXPECT_EQ(table.Get(100), "changed");

  // A language the one table speaks takes a new procedure at once.
  const std::string saved = qdzResources().Language();
  // The name is chosen before any procedure exists for it. Register then compares it without
  // regard to case, unlike SetLanguage, and runs the procedure on the shared table straight away.
  qdzResources().SetLanguage("pt-br-test");
  TqdyStringResources::Register("PT-BR-TEST", &PortugueseButtons);
  EXPECT_EQ(qdzGet(102), "Imprimir");
  TqdyStringResources::Unregister("PT-BR-TEST", &PortugueseButtons);
  // The shared table outlives this test, so the English text and the former language are put back
  // by hand.
  qdzResources().AddOrSet("102", "Print");
  qdzResources().SetLanguage(saved);

  // The language now has two procedures. Removing one leaves it listed for the sake of the other.
  TqdyStringResources::Register("pt-BR", &PortugueseButtons);
  TqdyStringResources::Unregister("pt-BR", &Portuguese);
  TqdyStringResources::Unregister("es", &Spanish);
  // Removing a procedure that is already gone does nothing.
  TqdyStringResources::Unregister("es", &Spanish);
  EXPECT_EQ(TqdyStringResources::RegistredLanguages(), (std::vector<std::string>{"pt-BR"}));
  TqdyStringResources::Unregister("pt-BR", &PortugueseButtons);
  EXPECT_TRUE(TqdyStringResources::RegistredLanguages().empty());
}

// Stands in for a real form: the class name is what Help matches against the registered topics.
class TqdzPreviewForm : public TObject {
public:
  std::string ClassName() const override { return "TqdzPreviewForm"; }
};

TEST(StringResources, HelpLocations) {
  TqdyStringResources table;
  TqdzPreviewForm form;
  EXPECT_EQ(table.Help(form), "QDYUser.chm");
  table.RegisterHelpTopic({"TqdzOtherForm", "other.htm"});
  // Matched without regard to case. Of the two topics for this class the first one registered
  // wins, so "second.htm" is not used.
  table.RegisterHelpTopic({"tqdzpreviewform", "preview.htm"});
  table.RegisterHelpTopic({"TqdzPreviewForm", "second.htm"});
  EXPECT_EQ(table.Help(form), "QDYUser.chm::/preview.htm");
  table.UnregisterHelpTopic("TQDZPREVIEWFORM");
  // One call removed both topics of the class. Had only the first gone, Help would now answer with
  // "second.htm".
  EXPECT_EQ(table.Help(form), "QDYUser.chm");
  table.RegisterHelpTopic({"TqdzPreviewForm", "again.htm"});
  EXPECT_EQ(table.Help(form), "QDYUser.chm::/again.htm");
}

// Compiles a source that has to fail and returns the message. A new script is made for each call,
// so the wording is the one in force at that moment.
std::string CompileError(const std::string& Text) {
  TzkwScript script;
  script.SetSyntaxType("PascalScript");
  script.AddRTTI();
  script.Lines().SetText(Text);
  EXPECT_FALSE(script.Compile());
  return script.ErrorMsg();
}

TEST(StringResources, ScriptMessagesInTheTablesWording) {
  zkwInitialize();
  zkwAddSysFunctions();
  const std::string stringMember = "var s: String;\nbegin\n  s.Length;\nend.";
  EXPECT_EQ(CompileError(stringMember), "Strings doesn't have properties or methods");

  qdzUpdateZKWResources();
  EXPECT_EQ(CompileError(stringMember), "Strings do not have properties or methods");
  // Messages up to and including SEventError take the table's texts, and those after it keep the
  // engine's defaults.
  for (int i = 0; i < zkwMessageCount; ++i) {
    const auto message = static_cast<TzkwMessage>(i);
    const std::string key(zkwMessageKey(message));
    if (i <= static_cast<int>(TzkwMessage::SEventError))
      EXPECT_EQ(zkwGetMessage(message), qdzResources().Get(key)) << key;
    else
      EXPECT_EQ(zkwGetMessage(message), zkwDefaultMessage(message)) << key;
  }
  // A table with other wording is what the next update copies.
  qdzResources().AddOrSet("SStringError", "Texto sem propriedades");
  qdzUpdateZKWResources();
  EXPECT_EQ(CompileError(stringMember), "Texto sem propriedades");
  // The table and the engine's messages are shared by the whole process, so the wording, the
  // messages and the system functions are all undone here.
  qdzResources().AddOrSet("SStringError", "Strings do not have properties or methods");
  zkwResetMessages();
  zkwRemoveSysFunctions();
}

// A recording bitmap that knows a PNG's size from its header, which is as
// much of the sheet as the cell arithmetic needs.
class TSizedBitmap : public TRecordingBitmap {
public:
  using TRecordingBitmap::TRecordingBitmap;
  void LoadFromBytes(const std::string& Bytes, std::string_view) override {
    // Reads a big-endian 32-bit number. The casts matter where char is signed: a byte of 0x80 or
    // more would otherwise spread its sign bits over the higher bytes.
    auto be32 = [&](size_t at) {
      return static_cast<int>(
          (static_cast<unsigned char>(Bytes[at]) << 24) | (static_cast<unsigned char>(Bytes[at + 1]) << 16) |
          (static_cast<unsigned char>(Bytes[at + 2]) << 8) | static_cast<unsigned char>(Bytes[at + 3]));
    };
    ASSERT_EQ(Bytes.substr(0, 8), "\x89PNG\r\n\x1A\n");
    // After the 8-byte signature come the 4-byte length and 4-byte type of the header chunk, so
    // width is at 16 and height at 20.
    SetSize(be32(16), be32(20));
  }
};

std::unique_ptr<TBitmap> NewSizedBitmap(int AWidth, int AHeight) {
  return std::make_unique<TSizedBitmap>(AWidth, AHeight);
}

TEST(StringResources, ButtonPictureCells) {
  // Set before the sheet is first asked for, so that the sheet becomes a bitmap that knows its
  // size.
  const TBitmapFactory saved = SetBitmapFactory(&NewSizedBitmap);
  TqdzImageResources images;
  // Ten cells of 16 pixels across. The height gives 26 full rows, 416 pixels, and 2 pixels left
  // over.
  EXPECT_EQ(images.GetImages().Width(), 160);
  EXPECT_EQ(images.GetImages().Height(), 418);
  struct Case {
    int Index, Row, Column;
  };
  // The row is the index divided by 10 and the column the remainder: 195 is row 19, column 5, so
  // its picture starts at 80, 304.
  for (const Case& c : std::vector<Case>{{12, 1, 2}, {0, 0, 0}, {9, 0, 9}, {10, 1, 0}, {195, 19, 5}, {259, 25, 9}}) {
    SCOPED_TRACE(c.Index);
    // Starts at 3 by 3, so the size of 16 by 16 checked below must come from the load.
    TRecordingBitmap image(3, 3);
    images.LoadImageFromResouce(image, c.Index);
    EXPECT_EQ(image.Width(), 16);
    EXPECT_EQ(image.Height(), 16);
    const std::vector<TRecordedCall>& calls = image.Recording().Calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Op, "Clear");
    EXPECT_EQ(calls[0].Color, 0u);
    EXPECT_EQ(calls[1].Op, "DrawBitmap");
    // The recording keeps the source rectangle of a bitmap call as its path and the destination as
    // its Rect.
    const TRectF source = calls[1].Path.GetBounds();
    EXPECT_EQ(source.Left, c.Column * 16);
    EXPECT_EQ(source.Top, c.Row * 16);
    EXPECT_EQ(source.Width(), 16);
    EXPECT_EQ(source.Height(), 16);
    EXPECT_EQ(calls[1].Rect.Left, 0);
    EXPECT_EQ(calls[1].Rect.Right, 16);
    EXPECT_EQ(calls[1].Rect.Bottom, 16);
    EXPECT_EQ(calls[1].Opacity, 1);
  }
  TRecordingBitmap byCell(0, 0);
  images.LoadImageFromResouce(byCell, 19, 5);
  EXPECT_EQ(byCell.Recording().Calls.back().Path.GetBounds().Left, 80);
  EXPECT_EQ(byCell.Recording().Calls.back().Path.GetBounds().Top, 304);
  // Put back before the next part, which needs bitmaps that cannot read an image.
  SetBitmapFactory(saved);

  // Bitmaps that read no images: an empty sheet, transparent cells.
  TqdzImageResources unreadable;
  EXPECT_TRUE(unreadable.GetImages().IsEmpty());
  TRecordingBitmap image(0, 0);
  unreadable.LoadImageFromResouce(image, 12);
  EXPECT_EQ(image.Width(), 16);
  ASSERT_EQ(image.Recording().Calls.size(), 1u);
  EXPECT_EQ(image.Recording().Calls[0].Op, "Clear");
}

TEST(StringResources, TheButtonSheetIsTheGridPython3Reads) {
  test::TempDir dir;
  const std::string file = dir.File("BUTTONS.png");
  test::WriteFile(file, detail::ButtonsImage());
  // A cell passes when its largest alpha value is 255, that is, when at least one of its pixels is
  // fully opaque.
  const test::RunResult python = test::RunPython(
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGBA')\nprint(im.size)\n"
      "cells = [(19, 5), (0, 1), (0, 2), (17, 9), (19, 4), (19, 8), (18, 5), (18, 6), (18, 7), (18, 8), (19, 9),\n"
      "         (19, 6), (7, 8), (23, 5), (23, 6)]\n"
      "for r, c in cells:\n"
      "    box = im.crop((c * 16, r * 16, c * 16 + 16, r * 16 + 16))\n"
      "    print(r, c, box.getextrema()[3][1] == 255)\n",
      {file});
  ASSERT_EQ(python.ExitStatus, 0);
  const std::vector<std::string> lines = test::Lines(python.Output);
  // One line for the size and one for each of the 15 cells.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "(160, 418)");
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(lines[i].ends_with("True")) << lines[i];
}

}  // namespace
}  // namespace quil
