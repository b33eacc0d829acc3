// The report's option objects and styles: defaults, what Assign copies,
// the silent-mode pair, style names, applying styles to memos, and the
// style file as an independent XML reader sees it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportOptions.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// A memo as far as styles are concerned: the style it follows, and every
// change of it.
class TStyledMemo : public TqdzReportComponent {
public:
  using TqdzReportComponent::TqdzReportComponent;
  // Nothing in these tests paints the memo.
  void Draw(TCanvas&, long double, long double, long double, long double) override {}
  // The pointer is returned even when Style is empty. Such a memo therefore still counts as one
  // that can follow a style and is visited when styles are applied.
  const std::string* StyleName() const override { return &Style; }
  void SetStyleName(std::string_view Value) override {
    Style = Value;
    // Each call is noted, also one that sets the same name again. That separates a memo whose
    // style was applied anew from one left alone. Tests that write Style directly leave no entry
    // here.
    Applied.emplace_back(Value);
  }
  std::string Style;
  std::vector<std::string> Applied;
};

class ReportOptions : public ::testing::Test {
protected:
  // Scripting and the engine are in place before a test builds its first report.
  void SetUp() override {
    test::StartReportScripting();
    test::RegisterRecordingEngine();
  }
};

TEST_F(ReportOptions, ANewReportHasTheDocumentedDefaults) {
  TqdzReport report;
  const TqdzPrintOptions& print = *report.PrintOptions();
  EXPECT_EQ(print.Printer, "Default");
  EXPECT_EQ(print.Copies, 1);
  EXPECT_EQ(print.SplicingLine, 3);
  EXPECT_TRUE(print.Collate);
  EXPECT_TRUE(print.ShowDialog);
  const TqdzEngineOptions& engine = *report.EngineOptions();
  EXPECT_TRUE(engine.ConvertNulls());
  EXPECT_TRUE(engine.DestroyForms());
  EXPECT_TRUE(engine.PrintIfEmpty());
  EXPECT_TRUE(engine.UseGlobalDataSetList());
  EXPECT_FALSE(engine.DoublePass());
  EXPECT_FALSE(engine.EnableThreadSafe());
  EXPECT_EQ(engine.MaxMemSize(), 10);
  EXPECT_EQ(engine.NewSilentMode(), simMessageBoxes);
  const TqdzPreviewOptions& preview = *report.PreviewOptions();
  // The buttons are a bit set; 4095 is 4096 - 1, the twelve lowest bits, so twelve buttons are on.
  EXPECT_EQ(preview.Buttons, 4095);
  EXPECT_EQ(preview.OutlineWidth, 120);
  EXPECT_EQ(preview.PagesInCache, 50);
  EXPECT_EQ(preview.MaxPagePictureWidth, 1600);
  EXPECT_EQ(preview.MaxPagePictureHeight, 1200);
  EXPECT_TRUE(preview.Modal);
  EXPECT_TRUE(preview.Maximized);
  EXPECT_TRUE(report.ReportOptions()->IsFMXReport);
  // The options know the report they belong to.
  EXPECT_EQ(report.ReportOptions()->Report(), &report);
  EXPECT_EQ(report.Version(), "2023.3.4");
  // The version can be set, as a template may do when it is read, but the value is ignored and the
  // report goes on naming its own.
  report.SetVersion("1.0");
  EXPECT_EQ(report.Version(), "2023.3.4");
  EXPECT_EQ(report.ScriptLanguage(), "PascalScript");
  // A new script is not empty but a block of three lines, the middle one blank, each ended by CR
  // LF.
  EXPECT_EQ(report.ScriptText().Text(), "begin\r\n\r\nend.\r\n");
  EXPECT_EQ(report.SysVariables().CommaText(), "Date,Time,Page,Page#,TotalPages,TotalPages#,Line,Line#,CopyName#");
}

TEST_F(ReportOptions, SilentModeAndNewSilentModeAreOneSetting) {
  TqdzEngineOptions options;
  options.SetSilentMode(true);
  EXPECT_EQ(options.NewSilentMode(), simSilent);
  options.SetNewSilentMode(simReThrow);
  // SilentMode is true for simSilent and false for simReThrow, so reading the old property cannot
  // tell simReThrow from simMessageBoxes.
  EXPECT_FALSE(options.SilentMode());
  // Setting false does not keep the simReThrow chosen before; it goes back to message boxes.
  options.SetSilentMode(false);
  EXPECT_EQ(options.NewSilentMode(), simMessageBoxes);
  // The published pair, as a template reads it.
  SetPropValue(options, "SilentMode", true);
  EXPECT_EQ(GetPropValue(options, "NewSilentMode").AsString(), "simSilent");
}

// Every option set away from its default in the source, then assigned: the
// fields that changed in the target are exactly those listed.
TEST_F(ReportOptions, AssignCopiesExactlyTheListedFields) {
  {
    // The target starts with the defaults, so a field that Assign leaves out is recognised by its
    // default value.
    TqdzEngineOptions source, target;
    source.SetConvertNulls(false);
    source.SetDestroyForms(false);
    source.SetDoublePass(true);
    source.SetMaxMemSize(64);
    source.SetPrintIfEmpty(false);
    source.SetEnableThreadSafe(true);
    source.SetNewSilentMode(simReThrow);
    source.SetTempDir("/tmp/x");
    source.SetUseFileCache(true);
    source.SetUseGlobalDataSetList(false);
    source.SetIgnoreDevByZero(true);
    target.Assign(&source);
    EXPECT_FALSE(target.ConvertNulls());
    EXPECT_TRUE(target.DoublePass());
    EXPECT_EQ(target.MaxMemSize(), 64);
    EXPECT_FALSE(target.PrintIfEmpty());
    EXPECT_EQ(target.NewSilentMode(), simReThrow);
    EXPECT_EQ(target.TempDir(), "/tmp/x");
    EXPECT_TRUE(target.UseFileCache());
    EXPECT_TRUE(target.IgnoreDevByZero());
    // The three that are not copied: DestroyForms, EnableThreadSafe and UseGlobalDataSetList keep
    // the target's values.
    EXPECT_TRUE(target.DestroyForms());
    EXPECT_FALSE(target.EnableThreadSafe());
    EXPECT_TRUE(target.UseGlobalDataSetList());
  }
  {
    TqdzPreviewOptions source, target;
    source.AllowEdit = false;
    // A set with this one button; pbPrint is the lowest bit, hence the 1 expected below.
    source.Buttons = qdzPreviewButton(pbPrint);
    source.DoubleBuffered = false;
    source.Maximized = false;
    source.MDIChild = true;
    source.Modal = false;
    source.OutlineExpand = false;
    source.OutlineVisible = true;
    source.OutlineWidth = 200;
    source.PagesInCache = 5;
    source.ShowCaptions = true;
    source.ThumbnailVisible = true;
    source.Zoom = 2.5;
    source.ZoomMode = zmPageWidth;
    source.PictureCacheInFile = true;
    source.PagesInPictureCache = 9;
    source.MaxPagePictureWidth = 10;
    source.MaxPagePictureHeight = 20;
    target.Assign(&source);
    EXPECT_FALSE(target.AllowEdit);
    EXPECT_EQ(target.Buttons, 1);
    EXPECT_FALSE(target.DoubleBuffered);
    EXPECT_FALSE(target.Maximized);
    EXPECT_TRUE(target.MDIChild);
    EXPECT_FALSE(target.Modal);
    EXPECT_FALSE(target.OutlineExpand);
    EXPECT_TRUE(target.OutlineVisible);
    EXPECT_EQ(target.OutlineWidth, 200);
    EXPECT_EQ(target.PagesInCache, 5);
    EXPECT_TRUE(target.ShowCaptions);
    EXPECT_TRUE(target.ThumbnailVisible);
    EXPECT_EQ(target.Zoom, 2.5);
    EXPECT_EQ(target.ZoomMode, zmPageWidth);
    EXPECT_TRUE(target.PictureCacheInFile);
    // The picture cache's page count and the two largest picture sizes stay with the target,
    // whereas PictureCacheInFile is copied.
    EXPECT_EQ(target.PagesInPictureCache, 0);
    EXPECT_EQ(target.MaxPagePictureWidth, 1600);
    EXPECT_EQ(target.MaxPagePictureHeight, 1200);
  }
  {
    TqdzPrintOptions source, target;
    source.Copies = 3;
    source.Collate = false;
    source.PageNumbers = "1-2";
    source.Printer = "Laser";
    source.PrintMode = pmScale;
    source.PrintOnSheet = 9;
    source.PrintPages = ppOdd;
    source.Reverse = true;
    source.ShowDialog = false;
    source.SwapPageSize = true;
    source.PrnOutFileName = "out.prn";
    source.Duplex = dmVertical;
    source.SplicingLine = 7;
    target.Assign(&source);
    EXPECT_EQ(target.Copies, 3);
    EXPECT_FALSE(target.Collate);
    EXPECT_EQ(target.PageNumbers, "1-2");
    EXPECT_EQ(target.Printer, "Laser");
    EXPECT_EQ(target.PrintMode, pmScale);
    EXPECT_EQ(target.PrintOnSheet, 9u);
    EXPECT_EQ(target.PrintPages, ppOdd);
    EXPECT_TRUE(target.Reverse);
    EXPECT_FALSE(target.ShowDialog);
    EXPECT_EQ(target.SplicingLine, 7);
    // Page swapping, the output file and duplex are not part of the copy.
    EXPECT_FALSE(target.SwapPageSize);
    EXPECT_EQ(target.PrnOutFileName, "");
    EXPECT_EQ(target.Duplex, dmNone);
  }
  {
    TqdzReportOptions source, target;
    source.Author = "Ana";
    source.Compressed = true;
    source.ConnectionName = "db";
    source.CreateDate = 100;
    source.Description().SetText("uma\r\nduas");
    source.InitString = "init";
    source.Name = "Relatorio";
    source.LastChange = 200;
    source.Password = "pw";
    // Width and height differ, so a mix-up of the two would show. The picture is copied in content
    // into the target's own object.
    source.Picture()->SetSize(2, 3);
    source.VersionBuild = "1";
    source.VersionMajor = "2";
    source.VersionMinor = "3";
    source.VersionRelease = "4";
    source.PrevPassword = "old";
    source.HiddenPassword = "hidden";
    source.Info = true;
    source.IsFMXReport = false;
    target.Assign(&source);
    EXPECT_EQ(target.Author, "Ana");
    EXPECT_TRUE(target.Compressed);
    EXPECT_EQ(target.CreateDate, 100);
    EXPECT_EQ(target.Description().Text(), "uma\r\nduas\r\n");
    EXPECT_EQ(target.InitString, "init");
    EXPECT_EQ(target.Name, "Relatorio");
    EXPECT_EQ(target.LastChange, 200);
    EXPECT_EQ(target.Password, "pw");
    EXPECT_EQ(target.Picture()->Width(), 2);
    EXPECT_EQ(target.Picture()->Height(), 3);
    // Four different digits joined in a fixed order show that each part of the version went to its
    // own field.
    EXPECT_EQ(target.VersionBuild + target.VersionMajor + target.VersionMinor + target.VersionRelease, "1234");
    // The connection, the previous and hidden passwords, Info and IsFMXReport are left as they
    // were, although Password itself is copied.
    EXPECT_EQ(target.ConnectionName, "");
    EXPECT_EQ(target.PrevPassword, "");
    EXPECT_EQ(target.HiddenPassword, "");
    EXPECT_FALSE(target.Info);
    EXPECT_TRUE(target.IsFMXReport);
  }
  // Assign from another class changes nothing.
  TqdzPrintOptions print;
  TqdzPreviewOptions preview;
  preview.OutlineWidth = 1;
  // An object of a different class is ignored without an exception.
  preview.Assign(&print);
  EXPECT_EQ(preview.OutlineWidth, 1);
}

TEST_F(ReportOptions, ClearKeepsTheDescriptionOfAReportWithInfo) {
  TqdzReportOptions options;
  options.Author = "Ana";
  options.Password = "pw";
  options.Name = "R";
  options.Info = true;
  // While Info is set, Clear spares the author but still empties the password and the name. The
  // second Clear, with Info off, takes the author as well.
  options.Clear();
  EXPECT_EQ(options.Author, "Ana");
  EXPECT_EQ(options.Password, "");
  EXPECT_EQ(options.Name, "");
  options.Info = false;
  options.Clear();
  EXPECT_EQ(options.Author, "");
}

TEST_F(ReportOptions, TheReportsSettersCopyAndClearResets) {
  TqdzReport report;
  TqdzPrintOptions print;
  print.Copies = 4;
  // The setter copies the values into the report's own object and does not take over the pointer,
  // so a local object can be passed.
  report.SetPrintOptions(&print);
  EXPECT_EQ(report.PrintOptions()->Copies, 4);
  EXPECT_NE(report.PrintOptions(), &print);
  report.EngineOptions()->SetDoublePass(true);
  report.PreviewOptions()->OutlineVisible = true;
  report.SetDotMatrixReport(true);
  // Clear goes beyond the objects of the report: the engine, preview and print options and the dot
  // matrix flag are all back at their defaults.
  report.Clear();
  EXPECT_FALSE(report.EngineOptions()->DoublePass());
  EXPECT_FALSE(report.PreviewOptions()->OutlineVisible);
  EXPECT_EQ(report.PrintOptions()->Copies, 1);
  EXPECT_FALSE(report.DotMatrixReport());
}

TEST_F(ReportOptions, OptionsTravelWithTheTemplateAsNestedAttributes) {
  TqdzReport report;
  report.SetName("Report1");
  report.EngineOptions()->SetDoublePass(true);
  report.PreviewOptions()->Zoom = 1.5;
  report.PrintOptions()->Copies = 2;
  // The value is an expression, and the inner quotes make it a text. They belong to the value and
  // must come back from the file.
  report.Variables()->SetVariable("MES", "'Maio'");
  TMemoryStream stream;
  report.SaveToStream(stream);
  // The stream's memory has no closing zero, so the size has to be passed along.
  const std::string text(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  EXPECT_NE(text.find("EngineOptions.DoublePass=\"True\""), std::string::npos) << text;
  EXPECT_NE(text.find("PrintOptions.Copies=\"2\""), std::string::npos) << text;

  TqdzReport copy;
  // Writing left the position at the end; without going back the load would find nothing.
  stream.SetPosition(0);
  copy.LoadFromStream(stream);
  EXPECT_TRUE(copy.EngineOptions()->DoublePass());
  // The program's zoom is kept.
  EXPECT_EQ(copy.PreviewOptions()->Zoom, 1);
  EXPECT_EQ(copy.PrintOptions()->Copies, 2);
  EXPECT_EQ(VarToStr(copy.Variables()->Variables("MES")), "'Maio'");
  EXPECT_TRUE(copy.Errors().Text().empty()) << copy.Errors().Text();
}

TEST_F(ReportOptions, StyleNamesAreUniqueInTheirList) {
  TqdzStyles styles;
  styles.Add()->SetName("Style1");
  TqdzStyleItem* second = styles.Add();
  // Names are compared without regard to case, so STYLE1 collides with Style1. The failed call
  // leaves the style with the empty name it had.
  EXPECT_EQ(test::MessageOf([second] { second->SetName("STYLE1"); }), "Duplicate name");
  EXPECT_EQ(second->Name(), "");
  second->SetName("Style3");
  TqdzStyleItem* third = styles.Add();
  // The lowest free number is taken: 1 and 3 are in use, so the third style becomes Style2.
  third->CreateUniqueName();
  EXPECT_EQ(third->Name(), "Style2");
  EXPECT_EQ(styles.Find("style3"), second);
  EXPECT_EQ(styles.Find("Style9"), nullptr);
  TStringList names;
  styles.GetList(names);
  // The names come in the order the styles were added, not sorted.
  EXPECT_EQ(names.CommaText(), "Style1,Style3,Style2");
  // A style keeps its own name.
  second->SetName("style3");
  EXPECT_EQ(second->Name(), "style3");
}

TEST_F(ReportOptions, ApplyingStylesClearsTheStyleOfAMemoWhoseStyleIsGone) {
  TqdzReport report;
  auto* kept = new TStyledMemo(&report);
  kept->Style = "Titulo";
  auto* lost = new TStyledMemo(&report);
  lost->Style = "Antigo";
  auto* plain = new TStyledMemo(&report);
  report.Styles()->Add()->SetName("Titulo");
  // Each memo is visited once. Titulo is in the list and is applied again, Antigo is not and is
  // cleared, and the memo without a style is given the empty name once more.
  report.Styles()->Apply();
  EXPECT_EQ(kept->Applied, std::vector<std::string>{"Titulo"});
  EXPECT_EQ(lost->Applied, std::vector<std::string>{""});
  EXPECT_EQ(plain->Applied, std::vector<std::string>{""});

  TqdzStyles other;
  other.SetName("Outros");
  other.Add()->SetName("Antigo");
  // The record starts afresh, so what is found in it below comes from SetStyles alone.
  kept->Applied.clear();
  // Applying the first list has emptied this name; it is written back directly, without an entry
  // in Applied.
  lost->Style = "Antigo";
  // SetStyles copies the list with its name and applies it at once. The new list knows Antigo but
  // not Titulo, so the two memos change roles: kept loses its style and lost keeps it.
  report.SetStyles(&other);
  EXPECT_EQ(report.Styles()->Count(), 1);
  EXPECT_EQ(report.Styles()->Name(), "Outros");
  EXPECT_EQ(kept->Applied, std::vector<std::string>{""});
  EXPECT_EQ(lost->Style, "Antigo");
  // Null is allowed and means an empty list.
  report.SetStyles(nullptr);
  EXPECT_EQ(report.Styles()->Count(), 0);
}

TEST_F(ReportOptions, AStyleFileAsAnXMLReaderSeesIt) {
  TqdzStyles styles;
  styles.SetName("Padr\xC3\xA3o");
  TqdzStyleItem* title = styles.Add();
  title->SetName("T\xC3\xADtulo");
  // The file holds colours as signed 32-bit numbers: 0xFFFF0000 is written as -65536 and must be
  // read back as the unsigned value.
  title->SetColor(0xFFFF0000);
  title->Font()->SetName("Tahoma");
  title->Font()->SetSize(14);
  // Top and bottom are the bits 4 and 8, which gives the 12 seen in the file.
  title->Frame()->SetTyp(qdzFrameType(ftTop) | qdzFrameType(ftBottom));
  title->Frame()->SetWidth(2);
  TqdzStyleItem* body = styles.Add();
  // The ampersand and the angle brackets must be escaped in the file for a foreign reader to see
  // this name unchanged.
  body->SetName("Corpo & <texto>");
  test::TempDir dir;
  const std::string file = dir.File("estilos.xml");
  styles.SaveToFile(file);

  // The file is read by Python's lxml, so a mistake shared by the report's own writer and reader
  // would still show. The script gets the path through the FILE variable when it has no argument.
  const std::vector<std::string> lines = test::PythonLines(R"(
import sys, lxml.etree as et
root = et.parse(sys.argv[1] if len(sys.argv) > 1 else __import__('os').environ['FILE']).getroot()
print(root.tag, root.get('Name'))
for item in root:
    print(item.tag, '|'.join(k + '=' + v for k, v in item.attrib.items()))
)",
                                                           {"FILE=" + file});
  // Font.Height follows from the size as -size * 96 / 72: 14 gives -18.67 and 10 gives -13.33,
  // written with a decimal comma. The font is written in full even where it is unchanged, but the
  // frame just where it differs from its defaults, so the second style has no Frame attributes.
  const std::vector<std::string> expected = {
      "style Padr\xC3\xA3o",
      "item Name=T\xC3\xADtulo|Color=-65536|Font.Name=Tahoma|Font.Size=14|Font.Style=0|Font.Color=-16777216|"
      "Font.Height=-18,6666660308838|Frame.Typ=12|Frame.Width=2",
      "item Name=Corpo & <texto>|Color=0|Font.Name=Arial|Font.Size=10|Font.Style=0|Font.Color=-16777216|"
      "Font.Height=-13,3333330154419"};
  EXPECT_EQ(lines, expected);

  TqdzStyles read;
  read.LoadFromFile(file);
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.Name(), "Padr\xC3\xA3o");
  EXPECT_EQ(read.Items(0)->Name(), "T\xC3\xADtulo");
  EXPECT_EQ(read.Items(0)->Color(), 0xFFFF0000u);
  EXPECT_EQ(read.Items(0)->Font()->Name(), "Tahoma");
  EXPECT_EQ(read.Items(0)->Frame()->Typ(), 12u);
  // The file holds one width for the frame, and loading spreads it to the single lines again.
  EXPECT_EQ(read.Items(0)->Frame()->TopLine()->Width(), 2);
  EXPECT_EQ(read.Items(1)->Name(), "Corpo & <texto>");
}

TEST_F(ReportOptions, AFileWhoseRootIsNotStyleLeavesTheListEmpty) {
  TqdzStyles styles;
  styles.Add()->SetName("Velho");
  TqdzVariables variables;
  variables.SetVariable("A", "1");
  TMemoryStream stream;
  // The variables supply well-formed XML with another root, so it is the root's name and not the
  // syntax that the styles turn down.
  variables.SaveToStream(stream);
  stream.SetPosition(0);
  styles.LoadFromStream(stream);
  // The load does not raise an exception, yet the style that was there before is gone.
  EXPECT_EQ(styles.Count(), 0);
}

TEST_F(ReportOptions, SettingAFramesLookSetsItsFourLines) {
  TqdzFrame frame;
  frame.SetColor(0xFF00FF00);
  frame.SetStyle(fsDot);
  frame.SetWidth(3);
  for (const TqdzFrameLine* line : {frame.LeftLine(), frame.TopLine(), frame.RightLine(), frame.BottomLine()}) {
    EXPECT_EQ(line->Color(), 0xFF00FF00u);
    EXPECT_EQ(line->Style(), fsDot);
    EXPECT_EQ(line->Width(), 3);
    // A line whose colour equals the frame's has nothing of its own to store.
    EXPECT_FALSE(line->IsColorStored());
  }
  // One line may differ from the frame. The top line is now 1 wide against the frame's 3, and this
  // difference makes its width worth storing.
  frame.TopLine()->SetWidth(1);
  EXPECT_TRUE(frame.TopLine()->IsWidthStored());
  TqdzFrame copy;
  copy.Assign(&frame);
  // Assign has to carry over the single lines as well as the frame's look. If the frame's width
  // were set last, it would overwrite the top line's 1 with 3.
  EXPECT_EQ(copy.TopLine()->Width(), 1);
  EXPECT_EQ(copy.LeftLine()->Width(), 3);
  EXPECT_EQ(copy.Style(), fsDot);
}

}  // namespace
}  // namespace quil
