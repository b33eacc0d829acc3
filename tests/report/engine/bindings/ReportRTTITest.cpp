// The report classes as scripts see them, through the report's own script
// and its Calc: the constants, enumerations and sets, the members added to
// the report classes, the global functions, and what an unknown combination
// of class and member does (nothing).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "report/engine/bindings/ReportRTTI.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/LinePicture.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Pages.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/Variables.h"
#include "report/script/ScriptMessages.h"
#include "tests/common/Oracle.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

using test::TTestDataSet;

// One list shared by the engine and outline doubles, so the order of calls across the two objects
// can be compared. It outlives each test, which is why SetUp clears it.
std::vector<std::string>& CallLog() {
  static std::vector<std::string> log;
  return log;
}

// An engine and an outline that write down what scripts ask of them.
class TLoggingEngine : public test::TRecordingEngine {
public:
  using TRecordingEngine::TRecordingEngine;
  // What the run layer's engine is called.
  std::string ClassName() const override { return "TqdzEngine"; }
  void NewColumn() override { CallLog().push_back("NewColumn"); }
  void NewPage() override { CallLog().push_back("NewPage"); }
  using TRecordingEngine::ShowBand;
  // A null band is logged as "nil" instead of being dereferenced, since a test passes nil from a
  // script on purpose. The using-declaration above keeps the base's other ShowBand overloads
  // visible, which this override would otherwise hide.
  void ShowBand(TqdzComponent* Band) override { CallLog().push_back("ShowBand " + (Band ? Band->Name() : "nil")); }
  // A value with an exact binary form, so it comes back through a Variant unchanged and can be
  // compared as it is.
  double FreeSpace() override { return 123.25; }
};

class TLoggingOutline : public test::TRecordingOutline {
public:
  using TRecordingOutline::TRecordingOutline;
  // Has to match the name under which StartModules publishes this double, because scripts find the
  // object's members through its class.
  std::string ClassName() const override { return "TqdzOutline"; }
  void AddItem(const std::string& Text, int Top) override {
    CallLog().push_back("AddItem " + Text + " " + std::to_string(Top));
  }
  void LevelRoot() override { CallLog().push_back("LevelRoot"); }
  void LevelUp() override { CallLog().push_back("LevelUp"); }
};

// A dataset that also lists its fields and shows them as text.
class TListingDataSet : public TTestDataSet {
public:
  // Clears the list first, so a caller that reuses its list gets the current fields and not an
  // accumulation.
  void GetFieldList(TStrings& List) override {
    List.Clear();
    for (const auto& [name, value] : Values) List.Add(name);
  }
  // The angle brackets tell display text from the raw value: a script that read Value instead
  // would get the name without them.
  std::string GetDisplayText(const std::string& Index) override { return "<" + VarToStr(GetValue(Index)) + ">"; }
};

// The static's initialiser runs at the first call and not again, so SetUp may call this before
// each test while the process-wide registrations happen once. The scripting and the report module
// start before the doubles are published, because the module is what picks up the published
// classes.
void StartModules() {
  static const bool done = [] {
    test::StartReportScripting();
    zkwStartReportRTTI();
    // Scripts know an object by its published class and its ancestors: the
    // doubles stand for the run layer's engine and outline, which the
    // module registers when they are published.
    PublishedClass<TLoggingEngine>("TqdzEngine", "TqdzCustomEngine");
    PublishedClass<TLoggingOutline>("TqdzOutline", "TqdzCustomOutline");
    return true;
  }();
  (void)done;
}

class ReportRTTI : public ::testing::Test {
protected:
  // Rebuilds the whole report for each test. The factories are installed before the report is
  // created, so that whenever it asks for its engine, pages or outline it gets the doubles. Names
  // are given before PrepareScript, which makes the objects reachable from scripts as Memo1, Page1
  // and so on.
  void SetUp() override {
    StartModules();
    // Each factory receives the object its product belongs to and returns a unique_ptr, so
    // ownership passes to the caller. A test reaches the doubles only through the report.
    qdzRegisterEngineClasses([](TqdzReport* R) { return std::make_unique<TLoggingEngine>(R); },
                             [](TqdzReport* R) { return std::make_unique<test::TRecordingPages>(R); },
                             [](TqdzCustomPreviewPages* P) { return std::make_unique<TLoggingOutline>(P); });
    CallLog().clear();
    Report = std::make_unique<TqdzReport>();
    Report->SetName("Report1");
    Data = std::make_unique<TListingDataSet>();
    Data->SetName("qdzDBDataset1");
    Data->Values = {{"AD_VALOR", Variant(12.5)}, {"AD_NOME", Variant("Caf\xC3\xA9")}};
    Data->Types = {{"AD_NOME", fftString}};
    // The report gets a plain pointer; the fixture keeps ownership of the dataset and has to keep
    // it alive as long as the report.
    Report->DataSets()->Add(Data.get());
    // The page, the views and the band are created with the report as their owner. The fixture
    // holds plain pointers and never deletes them, so they must not be used once Report is reset.
    Page = new TqdzDataPage(Report.get());
    Page->SetName("Page1");
    Memo = new TqdzMemoView(Report.get());
    Memo->SetName("Memo1");
    Memo->SetParent(Page);
    Picture = new TqdzPictureView(Report.get());
    Picture->SetName("Picture1");
    Picture->SetParent(Page);
    // The band gets no parent, so the page's children are the memo and the picture alone.
    // TheComponentTreeIsReachable relies on this when it expects one child to be left after the
    // picture is detached.
    Band = new TqdzMasterData(Report.get());
    Band->SetName("MasterData1");
    Report->PrepareScript();
  }
  // The report goes first because it still holds a pointer to the dataset; the other order would
  // leave that pointer dangling during the report's destruction.
  void TearDown() override {
    Report.reset();
    Data.reset();
  }

  // Runs the statements between begin and end on the report's script,
  // after the declarations: "" or the error message.
  std::string RunScript(const std::string& Statements, const std::string& Declarations = {}) {
    // Uses the report's own script, not a new one, so the statements see the report's objects. The
    // text of the previous run is replaced, but what that run changed in the report stays.
    TzkwScript& script = *Report->Script();
    script.Lines().SetText(Declarations + "\nbegin\n" + Statements + "\nend.");
    // The prefix keeps compile errors apart from run-time ones. A test that compares the result
    // with an exact run-time message therefore cannot pass because of a script that failed to
    // compile.
    if (!script.Compile()) return "compile: " + script.ErrorMsg();
    try {
      script.Execute();
    } catch (const Exception& e) {
      return e.Message();
    }
    // A run-time error can arrive in two ways: thrown as an exception, caught above, or left in
    // the script's ErrorMsg. Both end up in the result, and "" means neither happened.
    return script.ErrorMsg();
  }
  Variant Calc(const std::string& Expr) { return Report->Calc(Expr, nullptr, true); }

  std::unique_ptr<TqdzReport> Report;
  std::unique_ptr<TListingDataSet> Data;
  TqdzComponent* Page = nullptr;
  TqdzMemoView* Memo = nullptr;
  TqdzPictureView* Picture = nullptr;
  TqdzBand* Band = nullptr;
};

TEST_F(ReportRTTI, UnitConstantsAreReadOnlyFloats) {
  // The centimetre values are rounded, not exact quotients: 96 / 2.54 = 37.79527..., expected as
  // 37.7953, and a tenth of it as 3.77953. EXPECT_DOUBLE_EQ would reject the unrounded quotient.
  const struct {
    const char* Name;
    double Value;
  } cases[] = {{"qdy01cm", 3.77953}, {"qdy1cm", 37.7953}, {"qdy01in", 9.6},    {"qdy1in", 96},
               {"qdy1CharX", 9.6},   {"qdy1CharY", 17},   {"clTransparent", 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Calc(c.Name).AsDouble(), c.Value) << c.Name;
  // Any error will do here, from the compiler or at run time. The line after it shows that the
  // constant kept its value.
  EXPECT_NE(RunScript("qdy1cm := 1"), "");
  EXPECT_DOUBLE_EQ(Calc("qdy1cm").AsDouble(), 37.7953);
}

TEST_F(ReportRTTI, EveryEnumerationCountsUpAndEverySetDoublesUp) {
  // Names stand in the order of their values, and Set chooses the rule for the expected number. A
  // name inserted in the middle of a row shifts the expectation for each name after it.
  const struct {
    std::vector<std::string> Names;
    bool Set;
  } types[] = {
      {{"smDontStretch", "smActualHeight", "smMaxHeight"}, false},
      {{"smDontShift", "smAlways", "smWhenOverlapped"}, false},
      {{"dmNone", "dmVertical", "dmHorizontal", "dmSimplex"}, false},
      {{"baNone", "baLeft", "baRight", "baCenter", "baWidth", "baBottom"}, false},
      {{"fsSolid", "fsDash", "fsDot", "fsDashDot", "fsDashDotDot", "fsDouble"}, false},
      {{"ftLeft", "ftRight", "ftTop", "ftBottom"}, true},
      {{"haLeft", "haRight", "haCenter", "haBlock"}, false},
      {{"vaTop", "vaBottom", "vaCenter"}, false},
      {{"rfDontModify", "rfDontSize", "rfDontMove", "rfDontDelete"}, true},
      {{"skRectangle", "skRoundRectangle", "skEllipse", "skTriangle", "skDiamond", "skDiagonal1", "skDiagonal2"},
       false},
      {{"pbPrint", "pbLoad", "pbSave", "pbExport", "pbZoom", "pbFullScreen", "pbOutline", "pbThumbnails", "pbPageSetup",
        "pbEdit", "pbNavigator", "pbClose"},
       true},
      {{"zmDefault", "zmWholePage", "zmPageWidth", "zmManyPages"}, false},
      {{"ppAll", "ppOdd", "ppEven"}, false},
      {{"fsxBold", "fsxItalic", "fsxUnderline", "fsxSuperScript", "fsxSubScript", "fsxCondensed", "fsxWide", "fsx12cpi",
        "fsx15cpi"},
       true},
      {{"rbFirst", "rbCurrent"}, false},
      {{"reLast", "reCurrent", "reCount"}, false},
      {{"fftNumeric", "fftString", "fftBoolean"}, false},
      {{"fkText", "fkNumeric", "fkDateTime", "fkBoolean"}, false},
  };
  // The position i gives the value: baCenter is at index 3 of an enumeration, so 3 is expected,
  // while ftBottom is at index 3 of a set, so 1 << 3 = 8 is expected.
  for (const auto& type : types)
    for (size_t i = 0; i < type.Names.size(); ++i)
      EXPECT_EQ(Calc(type.Names[i]).AsInteger(), type.Set ? 1 << i : static_cast<int>(i)) << type.Names[i];
  // The preview options' own bits: page setup is the ninth button.
  EXPECT_EQ(Calc("pbPageSetup").AsInteger(), qdzPreviewButton(pbPageSetup));
  // Eight names come before it in the table, so 1 << 8 = 256. The literal would catch the script
  // constant and qdzPreviewButton both moving to another bit together, which the comparison above
  // cannot.
  EXPECT_EQ(Calc("pbPageSetup").AsInteger(), 256);
  // These names must stay unknown to scripts: Find returns null, where a leftover constant would
  // give an object.
  for (const char* gone : {"pbFind", "pbTree", "pbRefresh", "pbTools", "pbExportQuick"})
    EXPECT_EQ(Report->Script()->Find(gone), nullptr) << gone;
}

TEST_F(ReportRTTI, ReportVariablesAreSetAndReadByName) {
  // The variable does not exist yet, so the assignment has to create it.
  EXPECT_EQ(RunScript("Report.Variables['X'] := 5"), "");
  EXPECT_EQ(Report->Variables()->Variables("X").AsInteger(), 5);
  EXPECT_EQ(RunScript("Report.Variables['X'] := Report.Variables['X'] * 2"), "");
  EXPECT_EQ(Report->Variables()->Variables("X").AsInteger(), 10);
  // The global variables belong to the process and not to the fixture, so G is deleted at the end
  // to keep it out of other tests.
  qdzGlobalVariables().SetVariable("G", Variant(7));
  EXPECT_EQ(Calc("qdzGlobalVariables['G'] + 1").AsInteger(), 8);
  qdzGlobalVariables().DeleteVariable("G");
}

TEST_F(ReportRTTI, TheMemoValueIsReadOnlyAndItsTextWritable) {
  Memo->SetValue(Variant(42));
  EXPECT_EQ(Calc("Memo1.Value").AsInteger(), 42);
  EXPECT_NE(RunScript("Memo1.Value := 3"), "");
  EXPECT_EQ(Memo->Value().AsInteger(), 42);
  // #13#10 is a line break inside a script string, so the memo gets two lines. Reading the text
  // back ends the last line with a break too, which is why the expected string is longer than the
  // one assigned.
  EXPECT_EQ(RunScript("Memo1.Text := 'um'#13#10'dois'"), "");
  EXPECT_EQ(Memo->Memo()->Count(), 2);
  EXPECT_EQ(Calc("Memo1.Text").AsString(), "um\r\ndois\r\n");
  // The lines object itself, whose class the base classes' module names.
  TzkwScript script;
  zkw_qdzclassrtti::TFunctions module(&script);
  // The module is called directly with a class and a member name, bypassing the compiler. Its
  // constructor registers into a separate script, so the report's own script is left alone.
  const TClassInfo* memoClass = FindClassInfo("TqdzCustomMemoView");
  EXPECT_EQ(module.GetProp(Memo, memoClass, "LINES").AsObject<TObject>(), Memo->Memo());
  TStringList lines;
  lines.SetText("tres\n");
  // The list is a local that dies before the memo, so what counts is that its contents arrive. The
  // single \n given to SetText comes back from the memo as \r\n.
  module.SetProp(Memo, memoClass, "LINES", Variant::FromObject(&lines));
  EXPECT_EQ(Memo->Text(), "tres\r\n");
}

TEST_F(ReportRTTI, TerminatedIsTheReportsStopFlag) {
  EXPECT_FALSE(Calc("Report.Terminated").AsBoolean());
  EXPECT_EQ(RunScript("Report.Terminated := True"), "");
  EXPECT_TRUE(Report->Terminated());
  // Changed from the C++ side this time, to show that the script reads the live flag and not a
  // copy of what it last assigned.
  Report->SetTerminated(false);
  EXPECT_FALSE(Calc("Report.Terminated").AsBoolean());
}

TEST_F(ReportRTTI, TagStrIsFoundOnTheViewClass) {
  // Two different view classes take the same member, each with its own string, so a value stored
  // in the wrong object would show in the lines below.
  EXPECT_EQ(RunScript("Picture1.TagStr := 'foto'; Memo1.TagStr := 'nota'"), "");
  EXPECT_EQ(Picture->TagStr(), "foto");
  EXPECT_EQ(Memo->TagStr(), "nota");
  EXPECT_EQ(Calc("Picture1.TagStr + Memo1.TagStr").AsString(), "fotonota");
}

TEST_F(ReportRTTI, IIFAndTheAggregatesAreTheReportsMacros) {
  EXPECT_EQ(Calc("IIF(1 = 1, 'sim', 'nao')").AsString(), "sim");
  EXPECT_EQ(Calc("IIF(1 = 2, 'sim', 'nao')").AsString(), "nao");
}

TEST_F(ReportRTTI, DatePartsAgreeWithPython) {
  // Day 0 is 30 December 1899. For negative serials the fraction is a time of day and does not
  // move the date back: -1.25 is cut to -1 and gives 29 December, while adding -1.25 days directly
  // would give 28 December. 45657.999 is still 31 December 2024, so rounding to the nearest day
  // would show up as a wrong year.
  const std::vector<std::string> lines = test::PythonLines(R"(
import datetime
base = datetime.datetime(1899, 12, 30)
for serial in (0.0, 1.5, 36526.0, 45657.999, 2.0, -1.25, 60000.75, 46000.0):
    d = base + datetime.timedelta(days=serial) if serial >= 0 else base + datetime.timedelta(days=int(serial)) - datetime.timedelta(days=0)
    print(serial, d.day, d.month, d.year)
)");
  // One line for each of the eight serials. Without this check, a reference that printed nothing
  // would leave the loop empty and the test would pass.
  ASSERT_EQ(lines.size(), 8u);
  for (const std::string& line : lines) {
    TStringList parts;
    parts.SetDelimiter(' ');
    parts.SetDelimitedText(line);
    ASSERT_EQ(parts.Count(), 4) << line;
    // Kept as text and pasted into the expression, so the script parses the same digits Python
    // printed, for example DayOf(-1.25).
    const std::string serial = parts.Get(0);
    EXPECT_EQ(Calc("DayOf(" + serial + ")").AsInteger(), std::stoi(parts.Get(1))) << line;
    EXPECT_EQ(Calc("MonthOf(" + serial + ")").AsInteger(), std::stoi(parts.Get(2))) << line;
    EXPECT_EQ(Calc("YearOf(" + serial + ")").AsInteger(), std::stoi(parts.Get(3))) << line;
  }
}

TEST_F(ReportRTTI, DataSetMembersReadTheCurrentRecord) {
  // The start of each expression below: the dataset is looked up by its component name, and the
  // member is then read through the result.
  const std::string data = "Report.GetDataset('qdzDBDataset1')";
  EXPECT_DOUBLE_EQ(Calc(data + ".Value['AD_VALOR']").AsDouble(), 12.5);
  EXPECT_EQ(Calc(data + ".DisplayText['AD_NOME']").AsString(), "<Caf\xC3\xA9>");
  EXPECT_EQ(Calc(data + ".FieldType['AD_NOME']").AsInteger(), static_cast<int>(fftString));
  EXPECT_EQ(Calc(data + ".RecNo").AsInteger(), Data->RecNo());
  EXPECT_EQ(Calc(data + ".HasField('AD_NOME')").AsBoolean(), true);
  // An unknown name gives nil and not an error, so scripts can test for a missing dataset.
  EXPECT_EQ(Calc("Report.GetDataset('Nenhum') = nil").AsBoolean(), true);
  EXPECT_NE(RunScript(data + ".Value['AD_VALOR'] := 1"), "");
}

TEST_F(ReportRTTI, TheComponentTreeIsReachable) {
  EXPECT_EQ(Calc("Report.FindObject('Memo1') = Memo1").AsBoolean(), true);
  EXPECT_EQ(Calc("Memo1.Parent = Page1").AsBoolean(), true);
  EXPECT_EQ(Calc("Memo1.Page = Page1").AsBoolean(), true);
  // Four different numbers, so that swapped arguments would show: the first must reach Left and
  // the last Height.
  EXPECT_EQ(RunScript("Memo1.SetBounds(10, 20, 30, 40)"), "");
  EXPECT_DOUBLE_EQ(Memo->Left(), 10);
  EXPECT_DOUBLE_EQ(Memo->Height(), 40);
  EXPECT_DOUBLE_EQ(Calc("Memo1.AbsLeft").AsDouble(), Memo->AbsLeft());
  // Besides clearing Parent, this takes the picture out of the page's child list; the count of 1
  // further down depends on it.
  EXPECT_EQ(RunScript("Picture1.Parent := nil"), "");
  EXPECT_EQ(Picture->Parent(), nullptr);
  // The child lists, whose class the base classes' module names.
  TzkwScript script;
  zkw_qdzclassrtti::TFunctions module(&script);
  const Variant objects = module.GetProp(Page, FindClassInfo("TqdzComponent"), "OBJECTS");
  ASSERT_NE(objects.AsObject<TList>(), nullptr);
  EXPECT_EQ(objects.AsObject<TList>()->Count(), 1);
  EXPECT_EQ(objects.AsObject<TList>()->Items(0), Memo);
}

TEST_F(ReportRTTI, ABandsOverflowIsReadOnly) {
  EXPECT_FALSE(Calc("MasterData1.Overflow").AsBoolean());
  // Set from C++, because a script may only read this flag. The attempt to write it below must
  // fail and leave it true.
  Band->SetOverflow(true);
  EXPECT_TRUE(Calc("MasterData1.Overflow").AsBoolean());
  EXPECT_NE(RunScript("MasterData1.Overflow := False"), "");
  EXPECT_TRUE(Band->Overflow());
}

TEST_F(ReportRTTI, EveryReportClassIsKnownWithItsAncestor) {
  // Each pair is a class and its direct ancestor as the script records it. The last two rows are
  // the doubles published in StartModules; the others come from the report module.
  const std::pair<const char*, const char*> classes[] = {
      {"TqdzDMPMemoView", "TqdzCustomMemoView"},
      {"TqdzDMPLineView", "TqdzCustomLineView"},
      {"TqdzDMPCommand", "TqdzView"},
      {"TqdzSubreport", "TqdzView"},
      {"TqdzHeader", "TqdzBand"},
      {"TqdzDataBand6", "TqdzDataBand"},
      {"TqdzOverlay", "TqdzBand"},
      {"TqdzReportPage", "TqdzPage"},
      {"TqdzDMPPage", "TqdzReportPage"},
      {"TqdzDialogPage", "TqdzPage"},
      {"TqdzCustomEngine", "TPersistent"},
      {"TqdzCustomOutline", "TPersistent"},
      {"TqdzEngine", "TqdzCustomEngine"},
      {"TqdzOutline", "TqdzCustomOutline"},
  };
  for (const auto& [name, ancestor] : classes) {
    TzkwClassVariable* c = Report->Script()->FindClass(name);
    // Stops the test here, since the next line reads through the pointer.
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->Ancestor, ancestor) << name;
  }
}

TEST_F(ReportRTTI, AMemberThroughNilIsAnError) {
  // Declaring m as TqdzView lets the script compile, so the error comes from the access at run
  // time. The second script does the same for a method call, on the nil that FindObject returns
  // for an unknown name.
  EXPECT_EQ(RunScript("m := nil; m.TagStr := 'x'", "var m: TqdzView;"), zkwGetMessage(TzkwMessage::SObjectNil));
  EXPECT_EQ(RunScript("n := Report.FindObject('Nada'); n.SetBounds(1, 2, 3, 4)", "var n: TqdzComponent;"),
            zkwGetMessage(TzkwMessage::SObjectNil));
}

TEST_F(ReportRTTI, EngineAndOutlineCallsReachTheReportsEngine) {
  // The script gives AddItem only a text; the position comes from the engine's CurY, rounded to an
  // integer. 12.6 has to arrive as 13, where truncation would give 12.
  Report->Engine()->CurY = 12.6;
  EXPECT_EQ(RunScript("Engine.NewPage; Engine.NewColumn; Engine.ShowBand(MasterData1); Engine.ShowBand(nil); "
                      "Outline.AddItem('Totais'); "
                      "Outline.LevelRoot; Outline.LevelUp"),
            "");
  EXPECT_EQ(CallLog(), (std::vector<std::string>{"NewPage", "NewColumn", "ShowBand MasterData1", "ShowBand nil",
                                                 "AddItem Totais 13", "LevelRoot", "LevelUp"}));
  EXPECT_DOUBLE_EQ(Calc("Engine.FreeSpace").AsDouble(), 123.25);
  EXPECT_EQ(RunScript("Engine.StopReport"), "");
  EXPECT_TRUE(Report->Terminated());
}

TEST_F(ReportRTTI, AnchorsGoToTheEnginesPreparedPages) {
  // The cast gives access to the recorded anchors, and checks at the same time that the factory
  // from SetUp supplied the pages.
  auto* pages = dynamic_cast<test::TRecordingPages*>(Report->Engine()->PreviewPages());
  ASSERT_NE(pages, nullptr);
  // The page numbers return to C++ through report variables named after the anchors, so one script
  // covers both adding and looking up.
  EXPECT_EQ(RunScript("Engine.AddAnchor('Totais'); Engine.AddAnchor('Fim'); Engine.AddAnchor('Totais'); "
                      "Report.Variables['Totais'] := Engine.GetAnchorPage('Totais'); "
                      "Report.Variables['Fim'] := Engine.GetAnchorPage('Fim'); "
                      "Report.Variables['nada'] := Engine.GetAnchorPage('nada')"),
            "");
  EXPECT_EQ(pages->Anchors, (std::vector<std::string>{"Totais", "Fim", "Totais"}));
  // The recording pages put the anchor at position i on page i + 2.
  const struct {
    const char* Text;
    int Page;
  } cases[] = {{"Totais", 4}, {"Fim", 3}, {"nada", 1}};
  // Totais was added at positions 0 and 2 and the later one counts: 2 + 2 = 4. Fim at position 1
  // gives 3. An anchor that was never added gives page 1, not an error.
  for (const auto& c : cases) EXPECT_EQ(Report->Variables()->Variables(c.Text).AsInteger(), c.Page) << c.Text;
  EXPECT_EQ(Calc("Engine.GetAnchorPage('Fim')").AsInteger(), 3);
  // An engine without its pages has nowhere to keep them.
  Report->Engine()->SetPreviewPages(nullptr);
  EXPECT_EQ(RunScript("Engine.AddAnchor('Totais')"), zkwGetMessage(TzkwMessage::SObjectNil));
  // Detaching the pages did not free them, so the same pointer goes back and the report is taken
  // down with its engine complete.
  Report->Engine()->SetPreviewPages(pages);
}

TEST_F(ReportRTTI, CalcFromAScriptRaisesWithTheReportsPrefix) {
  EXPECT_EQ(Calc("Report.Calc('2 * 21')").AsInteger(), 42);
  // The expression breaks off after the operator, so it cannot compile. Only the prefix is looked
  // for, as the rest of the message is the script's own.
  const std::string error = RunScript("Report.Calc('1 +')");
  EXPECT_NE(error.find("Error in Calc expression:"), std::string::npos) << error;
}

TEST_F(ReportRTTI, TheWideListNeedsThePersistentBase) {
  EXPECT_EQ(Report->Script()->Find("TWideStrings"), nullptr);
  TzkwScript script;
  // TPersistent has to be in the script before the module is constructed, because the constructor
  // adds TWideStrings only when it finds that base.
  script.AddClass(FindClassInfo("TPersistent"), "TObject");
  zkw_qdzclassrtti::TFunctions module(&script);
  EXPECT_NE(script.Find("TWideStrings"), nullptr);
}

TEST_F(ReportRTTI, UnknownCombinationsGiveZeroAndDoNothing) {
  TzkwScript script;
  zkw_qdzclassrtti::TFunctions module(&script);
  Memo->SetTagStr("fica");
  const TClassInfo* shape = FindClassInfo("TqdzShapeView");
  // The module matches the exact pair of class and member and does not search ancestors: TAGSTR
  // belongs to TqdzView, so asking for it on TqdzShapeView gives zero, and writing it there
  // changes nothing.
  EXPECT_EQ(module.GetProp(Memo, shape, "TAGSTR").AsInteger(), 0);
  module.SetProp(Memo, shape, "TAGSTR", Variant("muda"));
  EXPECT_EQ(Memo->TagStr(), "fica");
  EXPECT_EQ(module.GetProp(Memo, FindClassInfo("TqdzView"), "NADA").AsInteger(), 0);
  // The right pair, as a control: it shows that the zeros above come from the combination and not
  // from the memo or the spelling.
  EXPECT_EQ(module.GetProp(Memo, FindClassInfo("TqdzView"), "TAGSTR").AsString(), "fica");
  // A known member that cannot be assigned as a whole: the write is ignored without an exception
  // and does not spill over into the report's stop flag.
  module.SetProp(Report.get(), FindClassInfo("TqdzReport"), "VARIABLES", Variant(1));
  EXPECT_FALSE(Report->Terminated());
}

}  // namespace
}  // namespace quil
