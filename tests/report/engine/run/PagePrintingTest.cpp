// The arithmetic of a print run: page ranges and the odd/even choice, the
// order of pages and copies, sheet counts, join mode's cells and split
// mode's pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "report/engine/run/PagePrinting.h"

namespace quil {

// Found by gtest through the types' namespace.
void PrintTo(const TqdzPrintJob& J, std::ostream* Os) { *Os << J.Index << "/" << J.CopyNo << "x" << J.Copies; }
void PrintTo(const TqdzSplitLayout& L, std::ostream* Os) {
  *Os << L.X << "x" << L.Y << " step " << L.StepX << "," << L.StepY;
}

namespace {

struct SelectionCase {
  int Pages;
  std::string Numbers;
  TqdzPrintPages Which;
  bool Reverse;
  std::vector<int> Indexes;
};

TEST(PagePrinting, PagesARunPrintsInItsOrder) {
  const std::vector<SelectionCase> cases = {
      {5, "", ppAll, false, {0, 1, 2, 3, 4}},
      {5, "", ppAll, true, {4, 3, 2, 1, 0}},
      {5, "1,3", ppAll, false, {0, 2}},
      {5, "1,3", ppOdd, false, {0, 2}},
      {5, "1,3", ppEven, false, {}},
      {5, "", ppOdd, false, {0, 2, 4}},
      {5, "", ppEven, false, {1, 3}},
      {5, "", ppEven, true, {3, 1}},
      {20, "1,3,5-12", ppAll, false, {0, 2, 4, 5, 6, 7, 8, 9, 10, 11}},
      {20, "1, 3 ,5-12", ppEven, true, {11, 9, 7, 5}},
      // Written order and repeats are kept; numbers outside the store are
      // no page.
      {4, "3,1,3", ppAll, false, {2, 0, 2}},
      {4, "0,2,5,9-12", ppAll, false, {1}},
      // A final "-" runs to the last page; a range ending below its start
      // is nothing.
      {6, "4-", ppAll, false, {3, 4, 5}},
      {6, "5-2", ppAll, false, {}},
      {0, "", ppAll, false, {}},
  };
  for (const SelectionCase& c : cases) {
    const TqdzPageSelection selection(c.Pages, c.Numbers, c.Which, c.Reverse);
    EXPECT_EQ(selection.Indexes(), c.Indexes) << c.Numbers << " " << c.Which << " " << c.Reverse;
  }
}

TEST(PagePrinting, PositionsAndTheirPages) {
  const TqdzPageSelection all(3, "");
  EXPECT_EQ(all.MaxCount(), 3);
  EXPECT_EQ(all.PageIndex(2), 2);
  EXPECT_EQ(all.PageIndex(3), -1);
  EXPECT_EQ(all.PageIndex(-1), -1);
  EXPECT_TRUE(all.Contains(2));
  const TqdzPageSelection listed(3, "2,7");
  EXPECT_EQ(listed.MaxCount(), 2);
  EXPECT_EQ(listed.PageIndex(0), 1);
  EXPECT_EQ(listed.PageIndex(1), -1);
  EXPECT_TRUE(listed.Contains(1));
  EXPECT_FALSE(listed.Contains(0));
  EXPECT_FALSE(listed.Contains(2));
  EXPECT_THROW(TqdzPageSelection(3, "1,,2"), EConvertError);
  EXPECT_THROW(TqdzPageSelection(3, "um"), EConvertError);
}

// Every pass, or every sheet, of a run at once.
std::vector<std::vector<TqdzPrintJob>> PrintPiecesOf(const TqdzPrintPasses& Passes) {
  std::vector<std::vector<TqdzPrintJob>> all;
  for (int n = 0; n < Passes.Count(); ++n) all.push_back(Passes.Pass(n));
  return all;
}
std::vector<std::vector<TqdzPrintJob>> PrintPiecesOf(const TqdzJoinSheets& Sheets) {
  std::vector<std::vector<TqdzPrintJob>> all;
  for (int64_t n = 0; n < Sheets.Count(); ++n) all.push_back(Sheets.Sheet(n));
  return all;
}

TEST(PagePrinting, CopiesCollatedOrNot) {
  using Passes = std::vector<std::vector<TqdzPrintJob>>;
  EXPECT_EQ(PrintPiecesOf(qdzPrintPasses({0, 1}, 2, true)), (Passes{{{0, 1, 1}, {1, 1, 1}}, {{0, 2, 1}, {1, 2, 1}}}));
  EXPECT_EQ(PrintPiecesOf(qdzPrintPasses({0, 1}, 2, false)), (Passes{{{0, 1, 2}, {1, 1, 2}}}));
  EXPECT_EQ(PrintPiecesOf(qdzPrintPasses({3}, 0, true)), (Passes{{{3, 1, 1}}}));
  EXPECT_EQ(PrintPiecesOf(qdzPrintPasses({3}, -4, false)), (Passes{{{3, 1, 1}}}));
  EXPECT_EQ(PrintPiecesOf(qdzPrintPasses({}, 2, true)), (Passes{{}, {}}));
}

TEST(PagePrinting, JoinedPagesFillTheCellsOfEachSheet) {
  using Sheets = std::vector<std::vector<TqdzPrintJob>>;
  EXPECT_EQ(PrintPiecesOf(qdzJoinSheets({0, 1, 2}, 1, 2)), (Sheets{{{0, 1, 1}, {1, 1, 1}}, {{2, 1, 1}}}));
  // Two copies: each page fills two consecutive cells.
  EXPECT_EQ(PrintPiecesOf(qdzJoinSheets({0, 1}, 2, 2)), (Sheets{{{0, 1, 1}, {0, 2, 1}}, {{1, 1, 1}, {1, 2, 1}}}));
  EXPECT_EQ(PrintPiecesOf(qdzJoinSheets({0, 1}, 2, 3)), (Sheets{{{0, 1, 1}, {0, 2, 1}, {1, 1, 1}}, {{1, 2, 1}}}));
  EXPECT_EQ(PrintPiecesOf(qdzJoinSheets({}, 2, 2)), Sheets{});
  EXPECT_EQ(PrintPiecesOf(qdzJoinSheets({4}, 1, 0)), (Sheets{{{4, 1, 1}}}));
}

TEST(PagePrinting, ManyCopiesAreCountedNotMadeUpFront) {
  // Two thousand million copies of a thousand pages: only the pass asked
  // for exists.
  std::vector<int> pages(1000);
  for (int i = 0; i < 1000; ++i) pages[static_cast<size_t>(i)] = i;
  const TqdzPrintPasses passes = qdzPrintPasses(pages, 2000000000, true);
  EXPECT_EQ(passes.Count(), 2000000000);
  const std::vector<TqdzPrintJob> last = passes.Pass(passes.Count() - 1);
  ASSERT_EQ(last.size(), 1000u);
  EXPECT_EQ(last.back(), (TqdzPrintJob{999, 2000000000, 1}));
  const TqdzJoinSheets sheets = qdzJoinSheets(pages, 2000000000, 4);
  EXPECT_EQ(sheets.Count(), 500000000000);
  EXPECT_EQ(sheets.Sheet(sheets.Count() - 1).back(), (TqdzPrintJob{999, 2000000000, 1}));
}

struct CountCase {
  double A, B, C, D;
  int X, Y;
  bool Turned;
};

TEST(PagePrinting, SheetCounts) {
  const std::vector<CountCase> cases = {
      // A5 pages on an A4 sheet: two, on the sheet turned (join mode then
      // lays them side by side).
      {210, 297, 148, 210, 1, 2, true},
      // A4 pages on A4: one.
      {210, 297, 210, 297, 1, 1, false},
      // A3 page on A4 sheets: two turned sheets.
      {297, 420, 210, 297, 1, 2, true},
      // Within 11 mm of a whole number the quotient is rounded ...
      {430, 297, 210, 297, 2, 1, false},
      // ... beyond it one more cell.
      {432, 297, 210, 297, 3, 1, false},
      // Rounding halves to even: 2.5 cells of 4 mm.
      {10, 4, 4, 4, 2, 1, false},
      // A page far smaller than its cell still takes one.
      {5, 5, 210, 297, 1, 1, false},
      {0, 0, 210, 297, 1, 1, false},
  };
  for (const CountCase& c : cases) {
    const TqdzSheetCount n = qdzSplitPage(c.A, c.B, c.C, c.D);
    EXPECT_EQ(n.X, c.X) << c.A << "x" << c.B << " in " << c.C << "x" << c.D;
    EXPECT_EQ(n.Y, c.Y) << c.A << "x" << c.B << " in " << c.C << "x" << c.D;
    EXPECT_EQ(n.NeedChangeOrientation, c.Turned) << c.A << "x" << c.B << " in " << c.C << "x" << c.D;
  }
  EXPECT_EQ(qdzSheetCount(100, 0), 1);
  EXPECT_EQ(qdzSheetCount(1e300, 1e-300), 1000000);
}

TEST(PagePrinting, SplitPiecesOverlapByTheSplicingLineAndTheEdges) {
  // A3 landscape page (420 x 297) on A4 sheets turned (297 x 210 as they
  // lie) with 5 mm edges: across, a step of 297 - (3 + 5 + 5).
  const TqdzSheet turned{297, 210, 5, 5, 5, 5};
  EXPECT_EQ(qdzSplitLayout(420, 297, turned, 3), (TqdzSplitLayout{2, 2, 284, 197}));
  // A page that fits needs no overlap.
  EXPECT_EQ(qdzSplitLayout(200, 280, TqdzSheet{210, 297, 5, 5, 5, 5}, 3), (TqdzSplitLayout{1, 1, 210, 297}));
  // Without edges or splicing line the pieces meet exactly.
  EXPECT_EQ(qdzSplitLayout(420, 297, TqdzSheet{210, 297}, 0), (TqdzSplitLayout{2, 1, 210, 297}));
  // The overlap makes a third piece needed.
  EXPECT_EQ(qdzSplitLayout(420, 297, TqdzSheet{210, 297, 10, 0, 10, 0}, 3), (TqdzSplitLayout{3, 1, 187, 297}));
  // Edges larger than the sheet are not kept as overlap.
  EXPECT_EQ(qdzSplitLayout(420, 100, TqdzSheet{210, 297, 150, 0, 150, 0}, 3), (TqdzSplitLayout{2, 1, 210, 297}));
}

}  // namespace
}  // namespace quil
