// Report pages: the paper in millimetres and report units, the turn to
// landscape with its margins, custom sizes, columns, the printer's
// defaults, band alignment, and the dot-matrix page's grid of cells.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Streams.h"
#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/core/PrinterModel.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DataSets.h"
#include "report/engine/model/DotMatrix.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// Holds no page or report of its own: each test builds what it needs locally, so only process-wide
// state such as the printers carries over. A test that calls SetDefaults therefore starts with
// qdzResetPrinters.
class ReportPage : public ::testing::Test {
protected:
  // Reports start after the script engine, as in the program.
  void SetUp() override { test::StartReportScripting(); }
};

// The same body under a second name, so that the dot-matrix tests form a suite that can be
// filtered and run by itself.
class DotMatrixPage : public ::testing::Test {
protected:
  // Reports start after the script engine, as in the program.
  void SetUp() override { test::StartReportScripting(); }
};

// Width and height follow from the paper: 210 mm x 3.77953 = 793.70 and 297 mm x 3.77953 =
// 1122.52, each rounded to a whole unit, which gives 794 and 1123.
TEST_F(ReportPage, NewPageIsA4PortraitIn794By1123Units) {
  TqdzReportPage page;
  EXPECT_EQ(page.PaperSize(), 9);
  EXPECT_DOUBLE_EQ(page.PaperWidth(), 210);
  EXPECT_DOUBLE_EQ(page.PaperHeight(), 297);
  EXPECT_EQ(page.Orientation(), poPortrait);
  EXPECT_DOUBLE_EQ(page.Width(), 794);
  EXPECT_DOUBLE_EQ(page.Height(), 1123);
  EXPECT_EQ(page.Bin(), 7);
  EXPECT_EQ(page.BinOtherPages(), 7);
  EXPECT_EQ(page.PageCount(), 1);
  EXPECT_TRUE(page.PrintIfEmpty());
  EXPECT_TRUE(page.TitleBeforeHeader());
  EXPECT_TRUE(page.BackPictureVisible());
  EXPECT_TRUE(page.BackPicturePrintable());
  EXPECT_EQ(page.GetDescription(), "obRepPage");
  EXPECT_EQ(page.BaseName(), "Page");
}

// Four different margins make a wrong turn visible. Going to landscape, left takes the old top,
// top the old right, right the old bottom and bottom the old left, so 10, 20, 30, 40 become 20,
// 30, 40, 10. Going back applies the inverse, not the same turn again, and restores the first
// values.
TEST_F(ReportPage, LandscapeTurnsTheMarginsAndBack) {
  TqdzReportPage page;
  page.SetLeftMargin(10);
  page.SetTopMargin(20);
  page.SetRightMargin(30);
  page.SetBottomMargin(40);
  page.SetOrientation(poLandscape);
  EXPECT_DOUBLE_EQ(page.LeftMargin(), 20);
  EXPECT_DOUBLE_EQ(page.TopMargin(), 30);
  EXPECT_DOUBLE_EQ(page.RightMargin(), 40);
  EXPECT_DOUBLE_EQ(page.BottomMargin(), 10);
  EXPECT_DOUBLE_EQ(page.PaperWidth(), 297);
  EXPECT_DOUBLE_EQ(page.Width(), 1123);
  // The same orientation again changes nothing.
  page.SetOrientation(poLandscape);
  // A second turn would have put 30 here, the value that sits at the top after the first one.
  EXPECT_DOUBLE_EQ(page.LeftMargin(), 20);
  page.SetOrientation(poPortrait);
  EXPECT_DOUBLE_EQ(page.LeftMargin(), 10);
  EXPECT_DOUBLE_EQ(page.TopMargin(), 20);
  EXPECT_DOUBLE_EQ(page.RightMargin(), 30);
  EXPECT_DOUBLE_EQ(page.BottomMargin(), 40);
  EXPECT_DOUBLE_EQ(page.PaperWidth(), 210);
}

TEST_F(ReportPage, PaperSizes) {
  TqdzReportPage page;
  // Millimetres are kept to eight decimals, so 100.123456789 becomes 100.12345679. Setting a
  // dimension by hand also replaces the paper code by 256, the custom one.
  page.SetPaperWidth(100.123456789);
  EXPECT_DOUBLE_EQ(page.PaperWidth(), 100.12345679);
  EXPECT_EQ(page.PaperSize(), 256);
  // The unit width comes from the rounded millimetres: 100.12345679 x 3.77953 = 378.42, hence 378.
  EXPECT_DOUBLE_EQ(page.Width(), std::nearbyint(100.12345679 * 3.77953));
  // A code the table lacks keeps the size; a custom code changes nothing.
  page.SetPaperSize(48);
  EXPECT_EQ(page.PaperSize(), 48);
  EXPECT_DOUBLE_EQ(page.PaperWidth(), 100.12345679);
  page.SetPaperSize(300);
  EXPECT_DOUBLE_EQ(page.PaperWidth(), 100.12345679);
  // Letter in landscape comes turned.
  page.SetOrientation(poLandscape);
  // Letter is 215.9 x 279.4 mm upright. The page is already in landscape when the code is set, so
  // the two sides must arrive swapped.
  page.SetPaperSize(1);
  EXPECT_NEAR(page.PaperWidth(), 279.4, 1e-9);
  EXPECT_NEAR(page.PaperHeight(), 215.9, 1e-9);
  // Code and both sides in one call, with the same rounding: 50.000000004 is cut to 50, and 60 x
  // 3.77953 = 226.77 gives a height of 227 units.
  page.SetSizeAndDimensions(256, 50.000000004, 60);
  EXPECT_DOUBLE_EQ(page.PaperWidth(), 50);
  EXPECT_DOUBLE_EQ(page.Height(), std::nearbyint(60 * 3.77953));
}

TEST_F(ReportPage, ColumnsAndPageCount) {
  TqdzReportPage page;
  page.SetLeftMargin(10);
  page.SetRightMargin(10);
  page.SetColumns(3);
  // The columns share what the side margins leave: 210 - 10 - 10 = 190 mm, so each of the three
  // gets 63.33 mm and they start at 0, 63.33 and 126.67.
  EXPECT_DOUBLE_EQ(page.ColumnWidth(), 190.0 / 3);
  ASSERT_EQ(page.ColumnPositions()->Count(), 3);
  EXPECT_EQ(page.ColumnPositions()->Strings(0), "0");
  // Float texts in the process's settings.
  EXPECT_EQ(page.ColumnPositions()->Strings(2), FloatToStr(2 * (190.0 / 3)));
  std::string third = page.ColumnPositions()->Strings(1);
  // The text may carry a decimal comma, at which std::stod would stop and return 63, so the comma
  // is turned into a point before parsing.
  for (char& c : third)
    if (c == ',') c = '.';
  EXPECT_NEAR(std::stod(third), 63.3333333333333, 1e-12);
  // Zero columns is accepted and empties the list of positions, so code that walks the positions
  // must cope with none.
  page.SetColumns(0);
  EXPECT_EQ(page.ColumnPositions()->Count(), 0);
  page.SetPageCount(3);
  // A count of zero is ignored and the earlier 3 stays.
  page.SetPageCount(0);
  EXPECT_EQ(page.PageCount(), 3);
}

TEST_F(ReportPage, DefaultsComeFromTheCurrentPrinter) {
  qdzResetPrinters();
  TqdzReportPage page;
  // Moves the page off A4 first; otherwise the A4 checks below would hold even if SetDefaults did
  // nothing.
  page.SetPaperSize(1);
  page.SetDefaults();
  EXPECT_EQ(page.PaperSize(), 9);
  EXPECT_DOUBLE_EQ(page.PaperWidth(), 210);
  EXPECT_DOUBLE_EQ(page.PaperHeight(), 297);
  EXPECT_DOUBLE_EQ(page.LeftMargin(), 10);
  EXPECT_DOUBLE_EQ(page.BottomMargin(), 10);
  EXPECT_DOUBLE_EQ(page.Width(), 794);
}

TEST_F(ReportPage, AlignChildrenSizesBandsToThePrintableArea) {
  TqdzReport report;
  auto* page = new TqdzReportPage(&report);
  page->SetLeftMargin(10);
  page->SetRightMargin(10);
  page->SetTopMargin(10);
  page->SetBottomMargin(10);
  // Two columns split the 190 mm between the margins into 95 mm each. The title ignores the split
  // and spans 190 mm, while the data band gets one column.
  page->SetColumns(2);
  auto* title = new TqdzReportTitle(page);
  auto* data = new TqdzMasterData(page);
  // The offset tells the two layouts apart. With two columns the data band takes the full column
  // width whatever its left edge; with one column it keeps its left edge and is 5 units narrower,
  // 718.11 - 5 = 713.11.
  data->SetLeft(5);
  page->AlignChildren();
  EXPECT_DOUBLE_EQ(title->Width(), 190 * 3.77953);
  EXPECT_DOUBLE_EQ(data->Width(), 95 * 3.77953);
  // The page measures its paper again afterwards.
  EXPECT_DOUBLE_EQ(page->Width(), 794);
  page->SetColumns(1);
  page->AlignChildren();
  EXPECT_DOUBLE_EQ(data->Width(), 190 * 3.77953 - 5);
}

// Saves a report and loads it into a second one. The properties set here differ from a new page's
// values, so a property lost on the way would show up as the default.
TEST_F(ReportPage, TemplatesKeepThePage) {
  TqdzReport report;
  report.SetName("Report1");
  auto* data = new TqdzUserDataSet(&report);
  data->SetName("qdzUserDataSet1");
  report.DataSets()->Add(data);
  auto* page = new TqdzReportPage(&report);
  page->SetName("Page1");
  page->SetOrientation(poLandscape);
  page->SetLeftMargin(12.5);
  page->SetColumns(2);
  page->SetDataSet(data);
  page->SetColor(0xFFFF0000);
  page->Frame()->SetTyp(15);
  page->SetPrintIfEmpty(false);
  TStringStream stream;
  report.SaveToStream(stream);
  const std::string xml = stream.DataString();
  // The paper code is written although 9 is what a new page has, while PageCount, left at its
  // initial 1, is omitted.
  EXPECT_NE(xml.find("PaperSize=\"9\""), std::string::npos) << xml;
  EXPECT_EQ(xml.find("PageCount"), std::string::npos) << xml;

  TqdzReport loaded;
  // Saving leaves the stream at its end, so it must be rewound or the load would find nothing to
  // read.
  stream.SetPosition(0);
  loaded.LoadFromStream(stream);
  auto* page2 = dynamic_cast<TqdzReportPage*>(loaded.FindObject("Page1"));
  ASSERT_NE(page2, nullptr);
  EXPECT_EQ(page2->Orientation(), poLandscape);
  EXPECT_DOUBLE_EQ(page2->PaperWidth(), 297);
  EXPECT_DOUBLE_EQ(page2->LeftMargin(), 12.5);
  EXPECT_EQ(page2->Columns(), 2);
  // The positions come back with the column count: two columns, two entries.
  EXPECT_EQ(page2->ColumnPositions()->Count(), 2);
  EXPECT_EQ(page2->DataSetName(), "qdzUserDataSet1");
  EXPECT_EQ(page2->Color(), 0xFFFF0000u);
  EXPECT_EQ(page2->Frame()->Typ(), 15u);
  EXPECT_FALSE(page2->PrintIfEmpty());
}

TEST_F(DotMatrixPage, PaperInWholeCells) {
  qdzResetPrinters();
  TqdzDMPPage page;
  EXPECT_TRUE(page.IsDotMatrix());
  EXPECT_EQ(page.Font()->Name(), "Courier New");
  EXPECT_EQ(page.Font()->Size(), 12);
  // A4 rounded: 210 mm are 82.68 cells, 297 mm 66.03 rows.
  EXPECT_NEAR(page.PaperWidth(), 83 * 9.6 / 3.77953, 1e-9);
  EXPECT_NEAR(page.PaperHeight(), 66 * 17 / 3.77953, 1e-9);
  page.SetDefaults();
  // The printer's defaults cut the fraction off where the new page rounds: 82.68 cells give 82
  // here and 83 above. The 66.03 rows give 66 both ways.
  EXPECT_NEAR(page.PaperWidth(), 82 * 9.6 / 3.77953, 1e-9);
  EXPECT_NEAR(page.PaperHeight(), 66 * 17 / 3.77953, 1e-9);
  // The default margins are one cell each, about 2.54 mm at the side and 4.50 mm at the bottom,
  // not the 10 mm of an ordinary page.
  EXPECT_NEAR(page.LeftMargin(), 9.6 / 3.77953, 1e-12);
  EXPECT_NEAR(page.BottomMargin(), 17 / 3.77953, 1e-12);
  // 100 mm is 39.37 cells and snaps to 39, so the width read back is 99.06 mm, not the value that
  // was set.
  page.SetPaperWidth(100);
  EXPECT_NEAR(page.PaperWidth(), 39 * 9.6 / 3.77953, 1e-9);
  EXPECT_EQ(page.PaperSize(), 256);
}

TEST_F(DotMatrixPage, FontStyleReachesObjectsFollowingTheirParent) {
  TqdzReport report;
  auto* page = new TqdzDMPPage(&report);
  auto* band = new TqdzMasterData(page);
  auto* own = new TqdzMasterData(page);
  TqdzFont arial;
  arial.SetName("Arial");
  // Giving a band its own font ends its following of the page, so the page's later style change
  // leaves this band's Arial in place, whereas the first band takes the Courier New and the bold.
  own->SetFont(&arial);
  page->SetFontStyle(qdzDMPStyle(fsxBold));
  EXPECT_EQ(page->Font()->Style(), fsBoldBit);
  EXPECT_EQ(band->Font()->Name(), "Courier New");
  EXPECT_EQ(band->Font()->Style(), fsBoldBit);
  EXPECT_EQ(own->Font()->Name(), "Arial");
}

TEST_F(ReportPage, BackgroundOverThePrintableArea) {
  TqdzReportPage page;
  page.SetLeftMargin(10);
  page.SetTopMargin(20);
  page.SetRightMargin(10);
  page.SetBottomMargin(20);
  EXPECT_EQ(page.BackPicture()->Color(), 0u);
  EXPECT_FALSE(page.BackPicture()->KeepAspectRatio());
  // The page's colour is passed on to the back picture, which starts at 0.
  page.SetColor(0xFF00FF00);
  EXPECT_EQ(page.BackPicture()->Color(), 0xFF00FF00u);
  // The table amounts to: drawn when visible, and when printing only if printable as well.
  // Printable has no say on screen, and it cannot bring back an invisible background.
  const struct {
    bool Visible, Printable, Printing;
    bool Drawn;
  } cases[] = {{true, true, false, true},  {true, true, true, true},    {true, false, false, true},
               {true, false, true, false}, {false, true, false, false}, {false, true, true, false}};
  for (const auto& c : cases) {
    page.SetBackPictureVisible(c.Visible);
    page.SetBackPicturePrintable(c.Printable);
    page.SetIsPrinting(c.Printing);
    // A fresh canvas for each case, so that the calls of an earlier one cannot count as drawing
    // here.
    TRecordingCanvas canvas(1000, 1200);
    page.Draw(canvas, 1, 1, 0, 0);
    const bool drawn = !canvas.Calls.empty();
    EXPECT_EQ(drawn, c.Drawn) << c.Visible << c.Printable << c.Printing;
    if (!drawn) continue;
    ASSERT_EQ(canvas.Calls[0].Op, "FillPath");
    const TRectF bounds = canvas.Calls[0].Path.GetBounds();
    // The printable area, at the margins: 190 x 257 mm from (10, 20).
    EXPECT_NEAR(bounds.Left, std::nearbyint(10 * 3.77953), 1e-3);
    EXPECT_NEAR(bounds.Top, std::nearbyint(20 * 3.77953), 1e-3);
    // The far edges are summed in units and then rounded: 37.80 + 718.11 = 755.91 gives 756, and
    // at the bottom 75.59 + 971.34 = 1046.93 gives 1047.
    EXPECT_NEAR(bounds.Right, std::nearbyint(10 * 3.77953 + 190 * 3.77953), 1e-3);
    EXPECT_NEAR(bounds.Bottom, std::nearbyint(20 * 3.77953 + 257 * 3.77953), 1e-3);
  }
}

TEST_F(ReportPage, SubreportsAndTheirPagesKnowEachOther) {
  TqdzReport report;
  auto* page = new TqdzReportPage(&report);
  auto* band = new TqdzMasterData(page);
  auto* sub = new TqdzSubreport(band);
  EXPECT_EQ(sub->GetDescription(), "obSubRep");
  EXPECT_EQ(sub->ComponentStyle() & qdzStyle(csPreviewVisible), 0u);
  EXPECT_EQ(sub->Frame()->Typ(), 15u);
  EXPECT_EQ(sub->Color(), 0xFFC0C0C0u);
  EXPECT_EQ(sub->Font()->Name(), "Tahoma");
  EXPECT_EQ(sub->Font()->Size(), 8);
  auto* inner = new TqdzReportPage(&report);
  sub->SetPage(inner);
  EXPECT_TRUE(inner->IsSubReport());
  EXPECT_EQ(inner->SubReport(), sub);
  // Another page: the first shows nothing any more.
  auto* other = new TqdzReportPage(&report);
  // The link is kept on both sides, so moving the subreport to another page must also clear the
  // back link of the page it leaves.
  sub->SetPage(other);
  EXPECT_FALSE(inner->IsSubReport());
  // Either end may die first. Deleting the page empties the subreport's pointer, and deleting the
  // subreport below clears the page's link; otherwise one of them would point at freed memory.
  delete other;
  EXPECT_EQ(sub->Page(), nullptr);
  sub->SetPage(inner);
  delete sub;
  EXPECT_FALSE(inner->IsSubReport());
}

// A page made owned by one of its own bands (what a script's Create(Owner)
// can do) would be freed twice with the page: every way of putting an object
// under, or making it owned by, what it frees is refused, and leaves the
// tree as it was; the ways that free nothing twice stay open. The report is
// freed at the end of each case: under AddressSanitizer a second free would
// be caught.
TEST_F(ReportPage, NothingIsOwnedByOrPutUnderWhatItFrees) {
  // Plain pointers into one case's tree. Loose is a second page taken out of the report, so that a
  // case can attach it wherever it likes.
  struct Objects {
    TqdzReport* Report;
    TqdzReportPage* Page;
    TqdzMasterData* Band;
    TqdzMemoView* Memo;
    TqdzReportPage* Loose;
  };
  struct Case {
    const char* Name;
    std::function<void(Objects&)> Act;
    // The refusal; empty where the change is allowed.
    std::string Error;
  };
  const std::vector<Case> cases = {
      {"the page owned by its band", [](Objects& o) { o.Band->InsertComponent(o.Page); },
       "Page1 cannot be owned by MasterData1, which it frees"},
      {"the page owned by a memo of its band", [](Objects& o) { o.Memo->InsertComponent(o.Page); },
       "Page1 cannot be owned by Memo1, which it frees"},
      {"the band owned by itself", [](Objects& o) { o.Band->InsertComponent(o.Band); },
       "MasterData1 cannot be owned by MasterData1, which it frees"},
      {"the page put in its band", [](Objects& o) { o.Page->SetParent(o.Band); },
       "Page1 cannot be put in MasterData1, which it frees"},
      {"the band put in itself", [](Objects& o) { o.Band->SetParent(o.Band); },
       "MasterData1 cannot be put in MasterData1, which it frees"},
      {"a page the band owns, then the band put in that page",
       [](Objects& o) {
         // The first step is allowed, since the band does not lie in Page2. It makes the band free
         // Page2, so putting the band there would close a ring.
         o.Band->InsertComponent(o.Loose);
         o.Band->SetParent(o.Loose);
       },
       "MasterData1 cannot be put in Page2, which it frees"},
      {"a page the memo owns, then the band put in that page",
       [](Objects& o) {
         // The same ring one level deeper: the band frees the memo and the memo frees Page2, so
         // the check has to follow the whole chain and not just direct ownership.
         o.Memo->InsertComponent(o.Loose);
         o.Band->SetParent(o.Loose);
       },
       "MasterData1 cannot be put in Page2, which it frees"},
      {"the band put in a page it owns, then that page owned by the band's memo",
       [](Objects& o) {
         // Here the ring is closed by the owner instead of the parent: Page2 holds the band, the
         // band holds the memo, and the memo would own Page2.
         o.Band->SetParent(o.Loose);
         o.Loose->SetParent(o.Report);
         o.Memo->InsertComponent(o.Loose);
       },
       "Page2 cannot be owned by Memo1, which it frees"},
      // Allowed: nothing here is freed by what it frees.
      {"a page outside the band owned by it", [](Objects& o) { o.Band->InsertComponent(o.Loose); }, ""},
      {"the band moved to a page outside it", [](Objects& o) { o.Band->SetParent(o.Loose); }, ""},
      {"the band owned by its page and left there", [](Objects& o) { o.Page->InsertComponent(o.Band); }, ""},
      {"the memo owned by the page and moved to another",
       [](Objects& o) {
         // Owner and parent may be different objects, as long as the memo frees neither of them.
         o.Page->InsertComponent(o.Memo);
         o.Memo->SetParent(o.Loose);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto report = std::make_unique<TqdzReport>();
    // Band and Memo start as null because they need the page from this same list; they are filled
    // in below, once it exists.
    Objects o{report.get(), new TqdzReportPage(report.get()), nullptr, nullptr, new TqdzReportPage(report.get())};
    // The names are quoted in the expected messages, so they must be set before the case acts.
    o.Page->SetName("Page1");
    o.Loose->SetName("Page2");
    o.Loose->SetParent(nullptr);
    o.Band = new TqdzMasterData(o.Page);
    o.Band->SetName("MasterData1");
    o.Memo = new TqdzMemoView(o.Band);
    o.Memo->SetName("Memo1");
    std::string error;
    try {
      c.Act(o);
    } catch (const EComponentError& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.Error);
    if (!c.Error.empty()) {
      // As it was before the refused step.
      EXPECT_EQ(o.Page->Parent(), o.Report);
      EXPECT_EQ(o.Page->Owner(), o.Report);
    }
    // Whatever is left outside the report's tree goes with it.
    if (!o.Loose->Parent() && !o.Loose->Owner()) o.Report->InsertComponent(o.Loose);
    // Frees the whole tree, so the pointers in o must not be used after this.
    report.reset();
  }
}

}  // namespace
}  // namespace quil
