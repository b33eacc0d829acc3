// The report utilities: the bracket scanner, page ranges, splitting, the
// CRC-32 against python3's zlib, hexadecimal text against xxd, number text
// under two locales, components by name, the error handler through a
// recording host, collection streaming and temporary files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Collection.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Properties.h"
#include "report/engine/core/ReportUtils.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/RecordingHost.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

std::vector<std::string> LinesOf(const TStrings& List) { return List.ToVector(); }

TEST(ReportUtils, BracketScanner) {
  struct Case {
    std::string Text, Open, Close;
    int I;
    std::string Result;
    int NewI, J;
  };
  const std::vector<Case> cases = {
      // Nesting: the outer expression, J on its closing bracket.
      {"[a[b]c]", "[", "]", 1, "a[b]c", 1, 7},
      // A bracket inside quotes is text.
      {"['x]']", "[", "]", 1, "'x]'", 1, 6},
      {"[\"x]\"]", "[", "]", 1, "\"x]\"", 1, 6},
      // Each quote is text inside the other kind's quotes.
      {"[\"it's]\"]", "[", "]", 1, "\"it's]\"", 1, 9},
      {"['say \"]']", "[", "]", 1, "'say \"]'", 1, 10},
      // Not at an opening delimiter: nothing, J = I.
      {"ab[c]", "[", "]", 1, "", 1, 1},
      {"[c]", "[", "]", 5, "", 5, 5},
      {"", "[", "]", 1, "", 1, 1},
      // The second of two expressions.
      {"[a] and [b]", "[", "]", 9, "b", 9, 11},
      // Unclosed: up to the character before the last, J past the end.
      {"[abc", "[", "]", 1, "ab", 1, 4},
      {"[a[b]", "[", "]", 1, "a[b", 1, 5},
      // Delimiters of several characters; J on the last of the closing one.
      {"<<x>>", "<<", ">>", 1, "x", 1, 5},
      {"{{a{{b}}c}}", "{{", "}}", 1, "a{{b}}c", 1, 11},
      // An empty expression.
      {"[]", "[", "]", 1, "", 1, 2},
      // Positions count characters, not bytes.
      {"ação [preço] x", "[", "]", 6, "preço", 6, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text + " at " + std::to_string(c.I));
    int i = c.I, j = 0;
    EXPECT_EQ(qdzGetBrackedVariableW(c.Text, c.Open, c.Close, i, j), c.Result);
    EXPECT_EQ(i, c.NewI);
    EXPECT_EQ(j, c.J);
  }
}

TEST(ReportUtils, PageRanges) {
  struct Case {
    std::string Text;
    int Total;
    std::vector<std::string> Pages;
  };
  // The total matters only for a range with no end: "5-" runs to page 7 of 7, whereas 5-12 is
  // listed whole even with a total of 2. Pages keep the order and the repeats of the text, and a
  // backward range such as 3-1 adds nothing but is no error.
  const std::vector<Case> cases = {
      {"1,3,5-12", 2, {"1", "3", "5", "6", "7", "8", "9", "10", "11", "12"}},
      {"1,3,5-12", 100, {"1", "3", "5", "6", "7", "8", "9", "10", "11", "12"}},
      {"5-", 7, {"5", "6", "7"}},
      {" 2 - 4 , 1 ", 9, {"2", "3", "4", "1"}},
      {"3-1", 9, {}},
      {"3-1,2", 9, {"2"}},
      {"", 9, {}},
      {"   ", 9, {}},
      {"4,4,2", 9, {"4", "4", "2"}},
      {"7", 3, {"7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TStringList pages;
    pages.Add("left over");
    qdzParsePageNumbers(c.Text, pages, c.Total);
    EXPECT_EQ(LinesOf(pages), c.Pages);
  }
  // What the runtime's integer conversion refuses.
  for (const std::string text : {"1,,3", "-3", "a", "1-b", ",1", "1--2"}) {
    SCOPED_TRACE(text);
    TStringList pages;
    // An empty piece between commas or before the dash is refused, unlike the empty end in "5-";
    // "-3" therefore does not mean up to page 3.
    EXPECT_THROW(qdzParsePageNumbers(text, pages, 5), EConvertError);
  }
  // A range of a billion pages is refused, not listed.
  TStringList pages;
  EXPECT_EQ(test::MessageOf([&] { qdzParsePageNumbers("1-1000000000", pages, 5); }),
            "Too many pages in the range 1-1000000000");
}

TEST(ReportUtils, CommaText) {
  struct Case {
    std::string Text;
    char32_t Separator;
    std::vector<std::string> Pieces;
  };
  // A separator ends a piece and does not announce another: "a,,b," gives three pieces and "," a
  // single empty one. Quotes have no meaning here, so a comma inside them still splits. The
  // separator is a code point, which lets § work although it takes two bytes in UTF-8.
  const std::vector<Case> cases = {
      {"a,,b,", U',', {"a", "", "b"}},
      {",a", U',', {"", "a"}},
      {"", U',', {}},
      {",", U',', {""}},
      {"\"a,b\"", U',', {"\"a", "b\""}},
      {"PDF,HP LaserJet", U',', {"PDF", "HP LaserJet"}},
      {"x;y", U';', {"x", "y"}},
      {"ação§preço§", U'§', {"ação", "preço"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TStringList list;
    list.Add("old");
    qdzSetCommaText(c.Text, list, c.Separator);
    EXPECT_EQ(LinesOf(list), c.Pieces);
  }
}

TEST(ReportUtils, StreamCrc32AgreesWithZlib) {
  TMemoryStream check;
  check.WriteBytes("123456789");
  // The checksum covers the whole stream from its start, whatever the position, and the position
  // is put back afterwards.
  check.SetPosition(4);
  EXPECT_EQ(qdzStreamCRC32(check), 0xCBF43926u);
  EXPECT_EQ(check.Position(), 4);

  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7919) % 256);
  test::TempDir dir;
  const std::string file = dir.File("bytes.bin");
  test::WriteFile(file, bytes);
  const test::RunResult python =
      test::RunPython("import sys, zlib\nprint(zlib.crc32(open(sys.argv[1], 'rb').read()))\n", {file});
  ASSERT_EQ(python.ExitStatus, 0);
  TBytesStream stream(bytes);
  EXPECT_EQ(std::to_string(qdzStreamCRC32(stream)) + "\n", python.Output);

  TMemoryStream empty;
  EXPECT_EQ(qdzStreamCRC32(empty), 0u);
}

TEST(ReportUtils, HexTextAgreesWithXxd) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += "QDZP\x01 template";
  test::TempDir dir;
  const std::string file = dir.File("bytes.bin");
  test::WriteFile(file, bytes);
  std::string expected;
  // xxd -p breaks its output into lines, so the line breaks are taken out before the comparison.
  for (const char c : test::Shell("xxd -p -u " + file))
    if (c != '\n') expected += c;

  TBytesStream stream(bytes);
  stream.SetPosition(100);
  const std::string hex = qdzStreamToString(stream);
  EXPECT_EQ(hex, expected);

  // Back, lower case too, over a longer stream that keeps its tail.
  TBytesStream target(std::string(300, 'z'));
  qdzStringToStream(AnsiLowerCase(hex), target);
  EXPECT_EQ(target.Bytes().substr(0, bytes.size()), bytes);
  // The text stands for 270 bytes, 256 plus 14, and the stream is 300 long. Writing replaces the
  // front and does not shorten the stream, so 30 of the z's remain.
  EXPECT_EQ(target.Bytes().substr(bytes.size()), std::string(300 - bytes.size(), 'z'));
  EXPECT_EQ(target.Size(), 300);

  // An odd digit at the end is not a byte.
  TMemoryStream odd;
  qdzStringToStream("4142F", odd);
  EXPECT_EQ(odd.Bytes(), "AB");
  // Pairs that are no hexadecimal number write nothing.
  for (const std::string text : {"zz", "41G1", "4-", "+1", "$1"}) {
    SCOPED_TRACE(text);
    TMemoryStream bad;
    EXPECT_THROW(qdzStringToStream(text, bad), EConvertError);
    // "41G1" begins with a good pair, yet nothing is written: the text has to be converted in full
    // before the first byte goes out. Signs and the $ prefix are refused too.
    EXPECT_EQ(bad.Size(), 0);
  }
}

TEST(ReportUtils, NumberTextUnderBothLocales) {
  struct Case {
    TFormatSettings Settings;
    std::string Name;
    std::string TwoAndAHalf;
  };
  for (const Case& c :
       std::vector<Case>{{TFormatSettings::PtBR(), "pt-BR", "2,50"}, {TFormatSettings::EnUS(), "en-US", "2.50"}}) {
    SCOPED_TRACE(c.Name);
    ScopedFormatSettings settings(c.Settings);
    // A whole number is written without decimals, the fractions below with two: 2.5 becomes 2.50
    // and 0.125 is rounded up to 0.13.
    EXPECT_EQ(qdzFloatToStr(2), "2");
    EXPECT_EQ(qdzFloatToStr(-40), "-40");
    EXPECT_EQ(qdzFloatToStr(2.5), c.TwoAndAHalf);
    EXPECT_EQ(qdzFloatToStr(0.125), c.Settings.DecimalSeparator == ',' ? "0,13" : "0.13");
    // Reading does not depend on the locale: point and comma both serve as the decimal sign and
    // spaces are dropped. "1.234,5" is refused because it would then have two decimal signs.
    EXPECT_DOUBLE_EQ(qdzStrToFloat("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(qdzStrToFloat("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(qdzStrToFloat(" 1 234,5 "), 1234.5);
    EXPECT_DOUBLE_EQ(qdzStrToFloat("-0.25"), -0.25);
    EXPECT_THROW(qdzStrToFloat("1.234,5"), EConvertError);
    EXPECT_THROW(qdzStrToFloat("abc"), EConvertError);
    EXPECT_THROW(qdzStrToFloat(""), EConvertError);
  }
}

TEST(ReportUtils, Alignments) {
  EXPECT_EQ(qdzHAlignToTextAlign(haLeft), TCanvasTextAlign::Leading);
  EXPECT_EQ(qdzHAlignToTextAlign(haRight), TCanvasTextAlign::Trailing);
  EXPECT_EQ(qdzHAlignToTextAlign(haCenter), TCanvasTextAlign::Center);
  EXPECT_EQ(qdzHAlignToTextAlign(haBlock), TCanvasTextAlign::Center);
  EXPECT_EQ(qdzVAlignToTextAlign(vaTop), TCanvasTextAlign::Leading);
  EXPECT_EQ(qdzVAlignToTextAlign(vaBottom), TCanvasTextAlign::Trailing);
  EXPECT_EQ(qdzVAlignToTextAlign(vaCenter), TCanvasTextAlign::Center);
}

// TqdzRectArea::Create accepts this local type, so it relies on the method names and not on a base
// class: AbsLeft() + Width() gives X1, 10 + 30 = 40.
struct TBounds {
  double Left, Top, W, H;
  double AbsLeft() const { return Left; }
  double AbsTop() const { return Top; }
  double Width() const { return W; }
  double Height() const { return H; }
};

TEST(ReportUtils, RectAreas) {
  const auto a = TqdzRectArea::Create(TBounds{10, 20, 30, 40});
  EXPECT_EQ(a->X, 10);
  EXPECT_EQ(a->Y, 20);
  EXPECT_EQ(a->X1, 40);
  EXPECT_EQ(a->Y1, 60);

  // The constructor takes two corners, not a corner and a size. Areas that only share an edge do
  // not intersect, and InterceptX then returns null, so callers must test the result.
  const TqdzRectArea touching(40, 60, 50, 70);
  EXPECT_FALSE(a->InterceptsX(touching));
  EXPECT_FALSE(a->InterceptsY(touching));
  EXPECT_EQ(a->InterceptX(touching), nullptr);
  // Here the areas overlap by 0.00005, which still counts as touching: the comparison has a small
  // tolerance.
  const TqdzRectArea almost(39.99995L, 59.99995L, 50, 70);
  EXPECT_FALSE(a->InterceptsX(almost));
  EXPECT_FALSE(a->InterceptsY(almost));

  const TqdzRectArea overlapping(35, 50, 80, 55);
  ASSERT_TRUE(a->InterceptsX(overlapping));
  // The overlap runs from the larger left edge to the smaller right one: max(10, 35) = 35 to
  // min(40, 80) = 40. InterceptX fills only the X pair and InterceptY only the Y pair, and the
  // other is left at zero.
  const auto across = a->InterceptX(overlapping);
  ASSERT_NE(across, nullptr);
  EXPECT_EQ(across->X, 35);
  EXPECT_EQ(across->X1, 40);
  EXPECT_EQ(across->Y, 0);
  EXPECT_EQ(across->Y1, 0);
  const auto down = a->InterceptY(overlapping);
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->Y, 50);
  EXPECT_EQ(down->Y1, 55);
  EXPECT_EQ(down->X, 0);
  EXPECT_EQ(TqdzRectArea::Max(1, 2), 2);
  EXPECT_EQ(TqdzRectArea::Min(1, 2), 1);

  const TqdzRect r = qdzRect(1, 2, 3, 4);
  EXPECT_EQ(r.Left, 1);
  EXPECT_EQ(r.Bottom, 4);
}

// A report as far as the lookups are concerned: known by its class.
class TqdzReport : public TComponent {
public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TqdzReport"; }
};
const bool kReportPublished = PublishedClass<TqdzReport>("TqdzReport", "TComponent");

TEST(ReportUtils, ComponentsByQualifiedName) {
  ASSERT_TRUE(kReportPublished);
  TComponent form;
  form.SetName("FmMain");
  // Only the form is registered as global. That makes it a valid first part of a dotted name,
  // while "Plain.Inner" finds nothing because plain is not registered.
  TComponent::RegisterGlobal(&form);
  auto* report = new TqdzReport(&form);
  report->SetName("qdzReport1");
  auto* dataset = new TComponent(&form);
  dataset->SetName("qdzDBDataset1");
  auto* page = new TComponent(report);
  page->SetName("Page1");
  auto* panel = new TComponent(&form);
  panel->SetName("Panel1");
  auto* edit = new TComponent(panel);
  edit->SetName("Edit1");
  TComponent plain;
  plain.SetName("Plain");
  auto* inPlain = new TComponent(&plain);
  inPlain->SetName("Inner");

  EXPECT_EQ(qdzFindComponent(report, "Page1"), page);
  // A report also sees what its owner owns; other owners do not.
  EXPECT_EQ(qdzFindComponent(report, "qdzDBDataset1"), dataset);
  EXPECT_EQ(qdzFindComponent(page, "qdzDBDataset1"), nullptr);
  EXPECT_EQ(qdzFindComponent(nullptr, "Page1"), nullptr);
  EXPECT_EQ(qdzFindComponent(report, "Nothing"), nullptr);
  // Through the global components, from any owner.
  EXPECT_EQ(qdzFindComponent(nullptr, "FmMain.qdzDBDataset1"), dataset);
  // The path is walked one owner at a time, FmMain to Panel1 to Edit1, and the form's name matches
  // in any letter case. The starting component, plain, has no part in it.
  EXPECT_EQ(qdzFindComponent(&plain, "fmmain.Panel1.Edit1"), edit);
  EXPECT_EQ(qdzFindComponent(nullptr, "FmMain.Nothing"), nullptr);
  EXPECT_EQ(qdzFindComponent(nullptr, "FmOther.qdzDBDataset1"), nullptr);
  EXPECT_EQ(qdzFindComponent(nullptr, "Plain.Inner"), nullptr);
  EXPECT_EQ(qdzFindComponent(nullptr, "FmMain.Panel1.Nothing"), nullptr);
  // A missing middle component is a failed lookup.
  EXPECT_EQ(test::MessageOf([&] { qdzFindComponent(nullptr, "FmMain.Panel9.Edit1"); }), "Missing FmMain.Panel9.Edit1");
  EXPECT_THROW(qdzFindComponent(nullptr, "FmMain.Panel9.Edit1"), EClassNotFound);

  // The name depends on where it is used from. The report gets a bare name for what it or its
  // owner owns, the page gets the dataset with the form's name in front, and edit, which sits a
  // level deeper under the panel, gives an empty string.
  EXPECT_EQ(qdzGetFullName(report, page), "Page1");
  EXPECT_EQ(qdzGetFullName(report, dataset), "qdzDBDataset1");
  EXPECT_EQ(qdzGetFullName(page, dataset), "FmMain.qdzDBDataset1");
  EXPECT_EQ(qdzGetFullName(report, edit), "");
  EXPECT_EQ(qdzGetFullName(report, &plain), "Plain");
  EXPECT_EQ(qdzGetFullName(report, inPlain), "");
  EXPECT_EQ(qdzGetFullName(report, nullptr), "");
  // The form lives on the stack, so it is taken off the global list before it goes out of scope
  // and later lookups cannot meet it.
  TComponent::UnregisterGlobal(&form);
}

TEST(ReportUtils, CommonErrorHandlerInItsThreeModes) {
  {
    // The host is in force as long as it lives, which is why the block has its own scope: after
    // the closing brace the checks run with no host.
    test::RecordingHost host;
    qdzCommonErrorHandler(simMessageBoxes, "The following error(s) have occured:\r\nMemo1: x");
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].Text, "The following error(s) have occured:\r\nMemo1: x");
    EXPECT_EQ(host.Boxes[0].Kind, TqdzMessageKind::Error);
    EXPECT_TRUE(host.Boxes[0].Buttons == TqdzDialogButtons{TqdzDialogButton::OK});

    qdzCommonErrorHandler(simSilent, "quiet");
    EXPECT_EQ(host.Boxes.size(), 1u);

    EXPECT_EQ(test::MessageOf([] { qdzCommonErrorHandler(simReThrow, "raised"); }), "raised");
    EXPECT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(qdzErrorMsg("again"), TqdzDialogButton::OK);
  }
  // Headless, the box answers Cancel and nothing else happens.
  EXPECT_FALSE(qdzHasHostServices());
  EXPECT_EQ(qdzErrorMsg("nobody sees this"), TqdzDialogButton::Cancel);
  qdzCommonErrorHandler(simMessageBoxes, "nobody sees this either");
}

TEST(ReportUtils, HeadlessHostServices) {
  ASSERT_FALSE(qdzHasHostServices());
  TqdzHostServices& host = qdzHostServices();
  host.ProcessMessages();
  bool fired = false;
  // Without a host no timer is started and the handle is 0; StopTimer accepts that 0, so callers
  // need no check of their own.
  EXPECT_EQ(host.StartTimer(50, [&] { fired = true; }), 0);
  host.StopTimer(0);
  EXPECT_FALSE(fired);
  TqdzFilePrompt prompt{TqdzFilePromptKind::Save, "PDF|*.pdf", "pdf", "report"};
  EXPECT_FALSE(host.PromptForFile(prompt));
  EXPECT_EQ(prompt.FileName, "report");
  EXPECT_FALSE(host.OpenLink("https://example.com/"));
  // Cancel comes back although only Yes and No were offered, so callers must be ready for an
  // answer that is not among their buttons.
  EXPECT_EQ(host.MessageBox("?", TqdzMessageKind::Confirmation, {TqdzDialogButton::Yes, TqdzDialogButton::No}),
            TqdzDialogButton::Cancel);

  test::RecordingHost recording;
  EXPECT_TRUE(qdzHasHostServices());
  EXPECT_EQ(&qdzHostServices(), &recording);
}

// Items with one text property, and the serializer's part played by a
// simple attribute text.
class TNamedItem : public TCollectionItem {
public:
  using TCollectionItem::TCollectionItem;
  std::string Value;
};

class TTestSerializer : public TqdzItemSerializer {
public:
  std::string ObjToXML(TPersistent& Item) override {
    return " Value=\"" + dynamic_cast<TNamedItem&>(Item).Value + "\"";
  }
  void XMLToObj(const std::string& Text, TPersistent& Item) override {
    // The text begins with a space, Value, = and a quote, 8 characters, and ends with one more
    // quote, so 9 are taken off the length: for the value a that is 10 - 9 = 1 character from
    // index 8.
    dynamic_cast<TNamedItem&>(Item).Value = Text.substr(8, Text.size() - 9);
  }
};

TEST(ReportUtils, CollectionsAsListsOfAttributeTexts) {
  TCollection source([] { return new TNamedItem; });
  for (const std::string value : {"a", "", "ação"}) dynamic_cast<TNamedItem*>(source.Add())->Value = value;
  TTestSerializer serializer;
  TMemoryStream stream;
  TWriter writer(stream);
  writer.DefineProperty(
      "Variables", nullptr, [&](TWriter& w) { qdzWriteCollection(source, w, serializer); }, true);

  TCollection target([] { return new TNamedItem; });
  // This item is there to be replaced: three items are expected afterwards, not four, so reading
  // clears the collection first.
  target.Add();
  stream.SetPosition(0);
  TReader reader(stream);
  reader.ReadProperties([&](TFiler& filer) {
    filer.DefineProperty(
        "Variables", [&](TReader& r) { qdzReadCollection(target, r, serializer); }, nullptr, false);
  });
  ASSERT_EQ(target.Count(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(dynamic_cast<TNamedItem*>(target.Items(i))->Value, dynamic_cast<TNamedItem*>(source.Items(i))->Value);

  // An inner list that holds no text is damaged data.
  TMemoryStream broken;
  TWriter brokenWriter(broken);
  brokenWriter.DefineProperty(
      "Variables", nullptr,
      [](TWriter& w) {
        // The outer list stands for the collection and the inner one for an item, whose text
        // should be a string; here it is the integer 3.
        w.WriteListBegin();
        w.WriteListBegin();
        w.WriteInteger(3);
        w.WriteListEnd();
        w.WriteListEnd();
      },
      true);
  broken.SetPosition(0);
  TReader brokenReader(broken);
  EXPECT_EQ(test::MessageOf([&] {
              brokenReader.ReadProperties([&](TFiler& filer) {
                filer.DefineProperty(
                    "Variables", [&](TReader& r) { qdzReadCollection(target, r, serializer); }, nullptr, false);
              });
            }),
            "PropData: damaged data");
}

TEST(ReportUtils, TemporaryFilesAreNewPrivateFilesOfTheTemporaryFolder) {
  test::TempDir dir;
  const char* saved = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate what getenv returned. Afterwards saved is
  // used only to tell whether the variable was set, so that one that was unset is removed again
  // and not left empty.
  const std::string savedValue = saved ? saved : "";
  ::setenv("TMPDIR", dir.Path().c_str(), 1);
  const std::string first = qdzCreateTempFile("/somewhere/else");
  const std::string second = GetTempFile();
  // Restored before the checks, since the ASSERT below can leave the test early.
  saved ? ::setenv("TMPDIR", savedValue.c_str(), 1) : ::unsetenv("TMPDIR");

  EXPECT_NE(first, second);
  for (const std::string& file : {first, second}) {
    SCOPED_TRACE(file);
    // The folder passed to qdzCreateTempFile has no effect: the file still lands in TMPDIR.
    EXPECT_EQ(std::filesystem::path(file).parent_path(), dir.Path());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::filesystem::remove(file);
  }
  EXPECT_EQ(GetAppPath(), "");

  // A temporary folder that cannot take files is the platform's error.
  ::setenv("TMPDIR", (dir.Path() / "missing").c_str(), 1);
  EXPECT_THROW(GetTempFile(), EFCreateError);
  saved ? ::setenv("TMPDIR", savedValue.c_str(), 1) : ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace quil
