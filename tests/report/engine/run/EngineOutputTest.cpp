// Band output: objects grown to their text and those below them moved, the
// fit test, bands cut into parts across pages (also when a part can place
// nothing, or a page has no room at all), a repeated value shown again on a
// new page, and the shift tree. The page logic around it is a plain one of
// the test's own, so that each case knows its pages exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/run/Aggregates.h"
#include "report/engine/run/Engine.h"
#include "report/engine/run/Outline.h"
#include "report/engine/run/PreviewPages.h"
#include "tests/common/Errors.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// Pages of PageSize units with a header of HeaderSize at their top and a
// footer of FooterSize at their bottom; a new column is a new page.
class TOutputEngine : public TqdzEngine {
public:
  using TqdzEngine::TqdzEngine;

  double GetPageHeight() override { return PageSize; }
  double HeaderHeight() override { return HeaderSize; }
  double FooterHeight() override { return FooterSize; }
  double FreeSpace() override { return PageSize - FooterSize - CurY; }
  void NewColumn() override { NewPage(); }
  void NewPage() override {
    // Far more pages than any case needs: the output would not end.
    if (++PagesMade > 200) throw Exception("the output makes pages without end");
    PreviewPages()->AddPage(FPage);
    CurX = 0;
    CurY = HeaderSize;
  }
  void EndPage() override {}
  void BreakAllKeep() override {}

  void Start(TqdzReportPage* Page) {
    FPage = Page;
    FKeeping = false;
    FOutputTo = nullptr;
    PagesMade = 0;
    NewPage();
  }
  void SetKeeping(bool Value) { FKeeping = Value; }
  double ShiftTreeSteps() const { return FShiftTreeSteps; }
  void SetShiftTreeLimit(double Value) { FShiftTreeLimit = Value; }

  double PageSize = 1000;
  double HeaderSize = 0;
  double FooterSize = 0;
  int PagesMade = 0;
};

struct TShown {
  std::string Name;
  double Top;
  double Height;
  std::string Text;
};

class EngineOutputTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::StartReportScripting();
    qdzRegisterEngineClasses([](TqdzReport* R) { return std::make_unique<TOutputEngine>(R); },
                             [](TqdzReport* R) { return std::make_unique<TqdzPreviewPages>(R); },
                             [](TqdzCustomPreviewPages* P) { return std::make_unique<TqdzOutline>(P); });
    Report = test::QuietReport();
    Report->SetName("Report1");
    Report->EngineOptions()->SetEnableThreadSafe(true);
    Page = new TqdzReportPage(Report.get());
    Page->SetName("Page1");
    Band = new TqdzMasterData(Page);
    Band->SetName("MasterData1");
    Band->SetBounds(0, 0, 700, 20);
    Band->SetStretched(true);
    ASSERT_TRUE(Report->PrepareScript());
  }
  void TearDown() override { Report.reset(); }

  TOutputEngine& Engine() { return *dynamic_cast<TOutputEngine*>(Report->Engine()); }
  TqdzPreviewPages& Pages() { return *dynamic_cast<TqdzPreviewPages*>(Report->PreviewPages()); }

  // Font 12: characters 8 units wide, lines 20 high.
  TqdzMemoView* Memo(const std::string& Name, double Left, double Top, double Width, double Height,
                     const std::string& Text, TqdzStretchMode Mode = smActualHeight) {
    auto* memo = new TqdzMemoView(Band);
    memo->SetName(Name);
    memo->SetParentFont(false);
    memo->Font()->SetSize(12);
    memo->SetBounds(Left, Top, Width, Height);
    memo->SetMemoText(Text);
    memo->SetStretchMode(Mode);
    return memo;
  }

  void Begin() {
    Pages().Clear();
    Pages().Initialize();
    Pages().AddSourcePage(Page);
    Pages().BeginPass();
    Engine().Running = true;
    Engine().Start(Page);
  }
  void End() {
    Engine().Running = false;
    Pages().Finish();
  }

  // The band's objects on a prepared page, in order, with the band's own
  // top and height first.
  std::vector<TShown> Shown(int Index) {
    std::vector<TShown> result;
    TqdzComponent* page = Pages().GetPage(Index);
    if (!page) return result;
    for (TqdzComponent* obj : page->GetAllObjects()) {
      const std::string* text = obj->MemoText();
      result.push_back({obj->Name(), obj->Top(), obj->Height(), text ? TrimRight(*text) : std::string()});
    }
    return result;
  }

  // The memo's text across every page, its parts joined by line breaks.
  std::string TextOf(const std::string& Name) {
    std::string result;
    for (int i = 0; i < Pages().GetCount(); ++i)
      for (const TShown& shown : Shown(i))
        if (shown.Name == Name && !shown.Text.empty()) result += (result.empty() ? "" : "\r\n") + shown.Text;
    return result;
  }

  std::unique_ptr<TqdzReport> Report;
  TqdzReportPage* Page = nullptr;
  TqdzMasterData* Band = nullptr;
};

// Lines of text, "linha 1" to "linha N", each one display line.
std::string Lines(int N) {
  std::string text;
  for (int i = 1; i <= N; ++i) text += (i > 1 ? "\r\n" : "") + std::string("linha ") + std::to_string(i);
  return text;
}

TEST_F(EngineOutputTest, GrownObjectsMoveThoseBelowThem) {
  TqdzMemoView* grows = Memo("Grows", 0, 0, 200, 20, Lines(2));
  const double growth = grows->CalcHeight() - 20;
  ASSERT_GT(growth, 15);
  TqdzMemoView* always = Memo("Always", 0, 30, 100, 10, "a", smDontStretch);
  TqdzMemoView* far = Memo("Far", 100, 30 + growth + 5, 100, 10, "f", smDontStretch);
  far->SetShiftMode(smWhenOverlapped);
  TqdzMemoView* overlapped = Memo("Overlapped", 150, 25, 50, 10, "o", smDontStretch);
  overlapped->SetShiftMode(smWhenOverlapped);
  TqdzMemoView* still = Memo("Still", 300, 0, 100, 10, "s", smDontStretch);
  TqdzMemoView* under = Memo("Under", 300, 30, 100, 10, "u", smDontStretch);
  (void)always, (void)still, (void)under;
  Begin();
  Engine().CurY = 100;
  Engine().ShowBand(Band);
  End();

  std::map<std::string, double> tops;
  for (const TShown& shown : Shown(0)) tops[shown.Name] = shown.Top;
  EXPECT_DOUBLE_EQ(tops["MasterData1"], 100);
  EXPECT_DOUBLE_EQ(tops["Always"], 30 + growth);
  // Only an object the grown one now covers moves, to its new bottom.
  EXPECT_DOUBLE_EQ(tops["Far"], 30 + growth + 5);
  EXPECT_DOUBLE_EQ(tops["Overlapped"], 20 + growth);
  // Nothing above them grew.
  EXPECT_DOUBLE_EQ(tops["Still"], 0);
  EXPECT_DOUBLE_EQ(tops["Under"], 30);
  // The band reaches its lowest object; the template is as it was.
  EXPECT_DOUBLE_EQ(Engine().CurY, 100 + 30 + growth + 5 + 10);
  EXPECT_DOUBLE_EQ(grows->Height(), 20);
  EXPECT_DOUBLE_EQ(Band->Height(), 20);
  EXPECT_DOUBLE_EQ(Band->Top(), 0);
}

TEST_F(EngineOutputTest, ADontShiftObjectPassesTheGrowthOn) {
  TqdzMemoView* grows = Memo("Grows", 0, 0, 200, 20, Lines(3));
  const double growth = grows->CalcHeight() - 20;
  Memo("Fixed", 0, 30, 100, 10, "x", smDontStretch)->SetShiftMode(smDontShift);
  Memo("Below", 0, 50, 100, 10, "y", smDontStretch);
  Begin();
  Engine().ShowBand(Band);
  End();
  std::map<std::string, double> tops;
  for (const TShown& shown : Shown(0)) tops[shown.Name] = shown.Top;
  EXPECT_DOUBLE_EQ(tops["Fixed"], 30);
  EXPECT_DOUBLE_EQ(tops["Below"], 50 + growth);
}

TEST_F(EngineOutputTest, ABandExactlyAsTallAsTheRoomLeftFits) {
  Band->SetStretched(false);
  struct Case {
    double CurY;
    int Pages;
    double Top;
  };
  // Short of the room by what sums of fractions lose to rounding, it fits.
  for (const Case& c : {Case{980, 1, 980}, Case{980 + 2e-13, 1, 980 + 2e-13}, Case{980.5, 2, 0}}) {
    SCOPED_TRACE(c.CurY);
    Begin();
    Engine().CurY = c.CurY;
    Engine().ShowBand(Band);
    End();
    ASSERT_EQ(Pages().GetCount(), c.Pages);
    const std::vector<TShown> shown = Shown(c.Pages - 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_DOUBLE_EQ(shown[0].Top, c.Top);
  }
}

TEST_F(EngineOutputTest, ALongTextIsCutIntoPartsOnConsecutivePages) {
  Band->SetAllowSplit(true);
  Memo("Long", 0, 0, 300, 20, Lines(120));
  Memo("Beside", 400, 0, 100, 20, "ao lado", smDontStretch);
  Engine().FooterSize = 40;
  Engine().HeaderSize = 60;
  Begin();
  Engine().CurY = 500;
  Engine().ShowBand(Band);
  End();
  // 120 lines of 20: 22 lines in the 440 left on the first page, then 45
  // on each page of 900 between header and footer.
  ASSERT_EQ(Pages().GetCount(), 4);
  EXPECT_EQ(TextOf("Long"), Lines(120));
  int beside = 0;
  for (int i = 0; i < Pages().GetCount(); ++i)
    for (const TShown& shown : Shown(i))
      if (shown.Name == "Beside") {
        ++beside;
        EXPECT_EQ(i, 0);
        EXPECT_EQ(shown.Text, "ao lado");
      }
  EXPECT_EQ(beside, 1);
  std::vector<double> bandTops;
  for (int i = 0; i < Pages().GetCount(); ++i) bandTops.push_back(Shown(i)[0].Top);
  EXPECT_EQ(bandTops, (std::vector<double>{500, 60, 60, 60}));
  // Every part stays inside its page.
  for (int i = 0; i < Pages().GetCount(); ++i) EXPECT_LE(Shown(i)[0].Top + Shown(i)[0].Height, 960.0001) << i;
}

TEST_F(EngineOutputTest, ABandTallerThanAPageIsSplitWhereItStands) {
  // No AllowSplit, first line: cut from where the output stands.
  Memo("Long", 0, 0, 300, 20, Lines(60));
  Begin();
  Engine().CurY = 700;
  Engine().ShowBand(Band);
  End();
  ASSERT_EQ(Pages().GetCount(), 2);
  EXPECT_DOUBLE_EQ(Shown(0)[0].Top, 700);
  EXPECT_EQ(TextOf("Long"), Lines(60));
}

TEST_F(EngineOutputTest, ALaterRowTallerThanAPageStartsOnANewPage) {
  Memo("Long", 0, 0, 300, 20, Lines(60));
  Band->SetLineThrough(2);
  Begin();
  Engine().CurY = 700;
  Engine().ShowBand(Band);
  End();
  ASSERT_EQ(Pages().GetCount(), 3);
  EXPECT_EQ(Shown(0).size(), 0u);
  EXPECT_DOUBLE_EQ(Shown(1)[0].Top, 0);
  EXPECT_EQ(TextOf("Long"), Lines(60));
}

TEST_F(EngineOutputTest, StartNewPageWaitsForTheSecondRow) {
  Band->SetStretched(false);
  Band->SetStartNewPage(true);
  Begin();
  for (int line = 1; line <= 3; ++line) {
    Band->SetLineN(line);
    Engine().ShowBand(Band);
  }
  End();
  ASSERT_EQ(Pages().GetCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(Shown(i)[0].Top, 0) << i;
}

TEST_F(EngineOutputTest, AWordTallerThanAPageEndsAfterOnePage) {
  // The parts waited for a page where the word would fit: endless pages
  // before a part that places nothing on a fresh page went out clipped.
  Band->SetAllowSplit(true);
  TqdzMemoView* huge = Memo("Huge", 0, 0, 3000, 20, "palavra");
  huge->Font()->SetSize(900);
  Memo("Small", 0, 40, 100, 20, "depois", smDontStretch);
  Engine().PageSize = 400;
  Engine().HeaderSize = 30;
  Begin();
  Engine().CurY = 200;
  Engine().ShowBand(Band);
  End();
  EXPECT_LE(Engine().PagesMade, 3);
  EXPECT_EQ(TextOf("Huge"), "palavra");
  EXPECT_EQ(TextOf("Small"), "depois");
}

TEST_F(EngineOutputTest, AnObjectTallerThanTheRoomUnderTheHeaderEndsAfterOnePage) {
  // It fits a page without header, never the room under the header.
  Band->SetAllowSplit(true);
  auto* tall = new TqdzShapeView(Band);
  tall->SetName("Tall");
  tall->SetBounds(0, 0, 100, 380);
  Memo("Text", 200, 0, 100, 20, Lines(3));
  Engine().PageSize = 400;
  Engine().HeaderSize = 50;
  Begin();
  Engine().CurY = 300;
  Engine().ShowBand(Band);
  End();
  EXPECT_LE(Engine().PagesMade, 3);
  int shapes = 0;
  for (int i = 0; i < Pages().GetCount(); ++i)
    for (const TShown& shown : Shown(i))
      if (shown.Name == "Tall") {
        ++shapes;
        // Cut at the footer of a fresh page: the room under the header.
        EXPECT_DOUBLE_EQ(shown.Height, 350);
      }
  EXPECT_EQ(shapes, 1);
  EXPECT_EQ(TextOf("Text"), Lines(3));
}

TEST_F(EngineOutputTest, PagesWithNoRoomGetTheBandOnceClipped) {
  // Header and footer taller than the page: no part ever got smaller.
  Band->SetAllowSplit(true);
  Memo("Text", 0, 0, 300, 20, Lines(10));
  Memo("Side", 400, 100, 100, 20, "lado", smDontStretch);
  Engine().PageSize = 100;
  Engine().HeaderSize = 60;
  Engine().FooterSize = 50;
  Begin();
  Engine().ShowBand(Band);
  End();
  EXPECT_LE(Engine().PagesMade, 3);
  EXPECT_EQ(TextOf("Text"), Lines(10));
  EXPECT_EQ(TextOf("Side"), "lado");
}

TEST_F(EngineOutputTest, ARepeatedValueShowsAgainOnTheNewPage) {
  Band->SetStretched(false);
  Band->SetHeight(300);
  TqdzMemoView* value = Memo("Value", 0, 0, 100, 20, "mesmo", smDontStretch);
  value->SetSuppressRepeated(true);
  Begin();
  for (int line = 1; line <= 5; ++line) {
    Band->SetLineN(line);
    Band->SetLineThrough(line);
    Engine().ShowBand(Band);
  }
  End();
  ASSERT_EQ(Pages().GetCount(), 2);
  std::vector<std::string> texts;
  for (int i = 0; i < 2; ++i)
    for (const TShown& shown : Shown(i))
      if (shown.Name == "Value") texts.push_back(shown.Text);
  EXPECT_EQ(texts, (std::vector<std::string>{"mesmo", "", "", "mesmo", ""}));
}

TEST_F(EngineOutputTest, KeptRowsMoveWholeAndAreNotSplit) {
  Band->SetAllowSplit(true);
  Memo("Text", 0, 0, 300, 20, Lines(5));
  Begin();
  Engine().SetKeeping(true);
  Engine().CurY = 950;
  Engine().ShowBand(Band);
  End();
  ASSERT_EQ(Pages().GetCount(), 2);
  EXPECT_EQ(Shown(0).size(), 0u);
  EXPECT_EQ(TextOf("Text"), Lines(5));
}

TEST_F(EngineOutputTest, ShiftTreeHangsEachObjectFromTheNearestAbove) {
  // Two columns: A over B over C on the left, D beside A over E; F across
  // both under C and E. Tops equal to the cent keep the band's order.
  auto add = [this](const char* Name, double Left, double Top, double Width, double Height) {
    return Memo(Name, Left, Top, Width, Height, "", smDontStretch);
  };
  TqdzMemoView* f = add("F", 0, 100, 300, 10);
  TqdzMemoView* a = add("A", 0, 0, 100, 10);
  TqdzMemoView* b = add("B", 0, 20, 100, 10);
  TqdzMemoView* c = add("C", 0, 40, 100, 10);
  TqdzMemoView* d = add("D", 200, 0.001, 100, 10);
  TqdzMemoView* e = add("E", 200, 50, 100, 10);
  Engine().PrepareShiftTree(Band);
  auto children = [](TqdzReportComponent* Obj) {
    std::string names;
    for (int i = 0; i < Obj->ShiftChildren().Count(); ++i)
      names += dynamic_cast<TqdzComponent*>(Obj->ShiftChildren()[i])->Name();
    return names;
  };
  EXPECT_EQ(children(Band), "AD");
  EXPECT_EQ(children(a), "B");
  EXPECT_EQ(children(b), "C");
  EXPECT_EQ(children(c), "F");
  EXPECT_EQ(children(d), "E");
  EXPECT_EQ(children(e), "F");
  EXPECT_EQ(children(f), "");
  // Built once: a second call keeps it.
  b->SetTop(500);
  Engine().PrepareShiftTree(Band);
  EXPECT_EQ(children(a), "B");
}

// What hangs from several objects (a line under a row of cells that grow)
// moves once, as far as the furthest of them takes it, not by each in turn;
// and a column of objects one under the other as long as a band holds
// moves with the one at its top, walked without nesting.
TEST_F(EngineOutputTest, AnObjectUnderSeveralMovesAsFarAsTheFurthestTakesIt) {
  const auto growth = [](TqdzMemoView* Memo) { return Memo->CalcHeight() - Memo->Height(); };
  const double left = growth(Memo("Left", 0, 0, 200, 20, Lines(2)));
  const double most = growth(Memo("Middle", 210, 0, 80, 20, Lines(3)));
  Memo("Right", 300, 0, 200, 20, Lines(2));
  ASSERT_GT(most, left);
  Memo("Total", 0, 30, 500, 10, "t", smDontStretch);
  Memo("Close", 0, 40, 500, 5, "c", smDontStretch)->SetShiftMode(smDontShift);
  Memo("Under", 0, 50, 500, 10, "u", smDontStretch);
  Begin();
  Engine().ShowBand(Band);
  End();
  std::map<std::string, double> tops;
  for (const TShown& shown : Shown(0)) tops[shown.Name] = shown.Top;
  EXPECT_DOUBLE_EQ(tops["Total"], 30 + most);
  // Not moving itself, it passes on what it was given, once.
  EXPECT_DOUBLE_EQ(tops["Close"], 40);
  EXPECT_DOUBLE_EQ(tops["Under"], 50 + most);

  // A long column moves with its head, each object once.
  TearDown();
  SetUp();
  TqdzMemoView* head = Memo("Head", 0, 0, 50, 20, "", smDontStretch);
  constexpr int kColumn = 5000;
  for (int i = 0; i < kColumn; ++i) Memo("Col" + std::to_string(i), 0, 20 + 0.01 * i, 50, 0.01, "", smDontStretch);
  Engine().PrepareShiftTree(Band);
  head->SetShiftAmount(10);
  head->SetHeight(30);
  Engine().ShiftObjects(Band, 0);
  EXPECT_DOUBLE_EQ(Band->FindObject("Col0")->Top(), 30);
  EXPECT_NEAR(Band->FindObject("Col" + std::to_string(kColumn - 1))->Top(), 30 + 0.01 * (kColumn - 1), 1e-6);
}

// The shift tree as first defined, object against object: B hangs from A
// when A comes before it in the list (by top to the cent, then the band's
// order), is apart from it and above it, beside it, and nothing between
// them in the list is apart from both and across the stretch they share.
// Random layouts on a grid of quarter units, with tops a few thousandths
// apart, lines of no height or width, and objects whose height is less
// than the tolerance, give the same tree.
TEST_F(EngineOutputTest, TheShiftTreeIsTheOneObjectAgainstObjectGives) {
  struct TBox {
    double Left, Top, Right, Bottom;
  };
  const auto overlapV = [](const TBox& A, const TBox& B) {
    return A.Top < B.Bottom - qdzRoomTolerance && A.Bottom > B.Top + qdzRoomTolerance;
  };
  const auto overlapH = [](double AL, double AR, double BL, double BR) {
    return AL < BR - qdzRoomTolerance && AR > BL + qdzRoomTolerance;
  };
  std::mt19937 random(7);
  const auto pick = [&random](int N) { return static_cast<int>(random() % static_cast<unsigned>(N)); };
  for (int layout = 0; layout < 60; ++layout) {
    SCOPED_TRACE("layout " + std::to_string(layout));
    // A band of its own each time, the tree made anew.
    Band->Clear();
    Band->ShiftChildren().Clear();
    const int count = 5 + pick(30);
    for (int i = 0; i < count; ++i) {
      double left = 25 * pick(28), top = 5 * pick(30), width = 25 * (1 + pick(12)), height = 5 * (1 + pick(6));
      switch (pick(8)) {
        case 0:
          height = 0;
          break;
        case 1:
          width = 0;
          break;
        case 2:
          top += 0.001 * pick(5);
          break;
        case 3:
          height = 0.00005 * pick(3);
          break;
        case 4:
          top += 0.00005;
          break;
        default:
          break;
      }
      Memo("M" + std::to_string(i), left, top, width, height, "", smDontStretch);
    }
    std::vector<TqdzReportComponent*> objects;
    for (TqdzComponent* obj : Band->Objects()) objects.push_back(dynamic_cast<TqdzReportComponent*>(obj));
    std::vector<std::pair<long long, size_t>> order;
    for (size_t i = 0; i < objects.size(); ++i) order.emplace_back(std::llround(objects[i]->Top() * 100), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    std::vector<TBox> boxes{{0, -2, Band->Width(), -1}};
    std::vector<std::string> names{"band"};
    for (const auto& [key, i] : order) {
      TqdzComponent* obj = objects[i];
      boxes.push_back({obj->Left(), obj->Top(), obj->Left() + obj->Width(), obj->Top() + obj->Height()});
      names.push_back(obj->Name());
    }
    std::map<std::string, std::string> expected;
    for (size_t a = 0; a < boxes.size(); ++a)
      for (size_t b = a + 1; b < boxes.size(); ++b) {
        const TBox &A = boxes[a], &B = boxes[b];
        if (overlapV(A, B) || A.Top >= B.Top || !overlapH(A.Left, A.Right, B.Left, B.Right)) continue;
        const double left = std::max(A.Left, B.Left), right = std::min(A.Right, B.Right);
        bool between = false;
        for (size_t k = a + 1; k < b && !between; ++k)
          between =
              !overlapV(boxes[k], A) && !overlapV(boxes[k], B) && overlapH(boxes[k].Left, boxes[k].Right, left, right);
        if (!between) expected[names[a]] += names[b] + " ";
      }
    Engine().PrepareShiftTree(Band);
    std::map<std::string, std::string> got;
    const auto children = [&got](const std::string& Name, TqdzReportComponent* Obj) {
      for (int i = 0; i < Obj->ShiftChildren().Count(); ++i)
        got[Name] += dynamic_cast<TqdzComponent*>(Obj->ShiftChildren()[i])->Name() + " ";
    };
    children("band", Band);
    for (TqdzReportComponent* obj : objects) children(obj->Name(), obj);
    EXPECT_EQ(got, expected);
  }
}

// One band of many objects: a column of them one under the other, a grid
// of rows, all at one place, lines of no height at one place. Its tree is
// made at a cost that grows as their count does (counted as the objects
// set against one another: four times the objects, at most five times the
// count, where a walk of every pair would take sixteen). A layout that
// would cost more than the engine allows (here lowered) is refused with
// the band's name before the cost; the column beside it is not.
TEST_F(EngineOutputTest, ManyObjectsOnABandCostAsManyStepsOrAreRefused) {
  const std::vector<std::pair<std::string, std::function<void(int, int)>>> layouts = {
      {"a column", [this](int I, int) { Memo("M" + std::to_string(I), 0, 0.05 * I, 600, 0.05, "", smDontStretch); }},
      {"rows of ten",
       [this](int I, int) {
         Memo("M" + std::to_string(I), 60 * (I % 10), 0.5 * (I / 10), 60, 0.5, "", smDontStretch);
       }},
      {"all at one place", [this](int I, int) { Memo("M" + std::to_string(I), 0, 0, 600, 20, "", smDontStretch); }},
      {"lines at one place", [this](int I, int) { Memo("M" + std::to_string(I), 0, 10, 600, 0, "", smDontStretch); }},
  };
  for (const auto& [name, add] : layouts) {
    SCOPED_TRACE(name);
    double steps[2] = {0, 0};
    for (int scale = 0; scale < 2; ++scale) {
      TearDown();
      SetUp();
      const int count = scale == 0 ? 400 : 1600;
      for (int i = 0; i < count; ++i) add(i, count);
      Engine().PrepareShiftTree(Band);
      steps[scale] = Engine().ShiftTreeSteps();
    }
    EXPECT_LE(steps[1], 5 * steps[0]) << steps[0] << " then " << steps[1];
  }
  // Each object beside the next and none covering another: every pair is
  // set against each other.
  for (const bool tangled : {true, false}) {
    SCOPED_TRACE(tangled ? "a staircase" : "a column");
    TearDown();
    SetUp();
    Engine().SetShiftTreeLimit(20000);
    for (int i = 0; i < 1000; ++i) Memo("M" + std::to_string(i), tangled ? 0.5 * i : 0, i, 100, 0.5, "", smDontStretch);
    const std::string error = test::MessageOf([&] { Engine().PrepareShiftTree(Band); });
    EXPECT_EQ(error, tangled ? "The objects of the band MasterData1 lie too tangled to work out which move with which "
                               "(1000 objects)"
                             : "(no error)");
    EXPECT_LE(Engine().ShiftTreeSteps(), 20000 + 200 * 1001 + 1);
  }
}

}  // namespace
}  // namespace quil
