/*
 * Works out what a print run sends, as plain numbers and lists with no printing done here. A page
 * selection turns range text, odd/even choice and direction into page indexes; those feed either
 * passes or join sheets, which build their jobs on request from the stored indexes. Split and join
 * sizes both rest on qdzSheetCount, so its rounding decides every sheet count.
 */
#include "report/engine/run/PagePrinting.h"

#include <algorithm>
#include <cmath>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StringList.h"
#include "report/engine/core/ReportUtils.h"

namespace quil {

int qdzSheetCount(double Size, double Cell) {
  // Written as negated comparisons so that NaN also ends here with one sheet.
  if (!(Cell > 0) || !(Size > 0)) return 1;
  const double q = Size / Cell;
  // Beyond any count a sheet run could reach, and no integer.
  if (!(q < 1e6)) return 1000000;
  const double whole = std::trunc(q);
  // With a Cell of 210, a Size of 430 is 10 over two cells and gives 2, while 435 is 15 over and
  // gives 3.
  const double count = std::fabs(whole * Cell - Size) < 11 ? std::nearbyint(q) : whole + 1;
  // A page far smaller than its cell still takes one.
  return std::max(1, static_cast<int>(count));
}

TqdzSheetCount qdzSplitPage(double A, double B, double C, double D) {
  TqdzSheetCount upright{qdzSheetCount(A, C), qdzSheetCount(B, D), false};
  const TqdzSheetCount turned{qdzSheetCount(A, D), qdzSheetCount(B, C), true};
  // The products are 64-bit because each count can reach a million. A tie stays upright; 297 x 210
  // over cells of 210 x 297 takes 2 upright and 1 turned, so it turns.
  if (int64_t{turned.X} * turned.Y < int64_t{upright.X} * upright.Y) return turned;
  return upright;
}

TqdzPageSelection::TqdzPageSelection(int PageCount, std::string_view PageNumbers, TqdzPrintPages PrintPages,
                                     bool Reverse)
    : FPageCount(std::max(0, PageCount)), FListed(false), FPrintPages(PrintPages), FReverse(Reverse) {
  TStringList list;
  qdzParsePageNumbers(PageNumbers, list, FPageCount);
  // A range that names no page ("5-2") prints none, not all of them.
  FListed = PageNumbers.find_first_not_of(' ') != std::string_view::npos;
  FList.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) FList.push_back(StrToInt(list[i]));
}

int TqdzPageSelection::PageIndex(int Position) const {
  if (Position < 0 || Position >= MaxCount()) return -1;
  // Listed numbers count from 1 and indexes from 0; widening first keeps the subtraction from
  // overflowing.
  const int64_t index = FListed ? int64_t{FList[static_cast<size_t>(Position)]} - 1 : Position;
  return index >= 0 && index < FPageCount ? static_cast<int>(index) : -1;
}

bool TqdzPageSelection::Keeps(int Index) const {
  const bool odd = (Index + 1) % 2 == 1;
  return FPrintPages == ppAll || (FPrintPages == ppOdd && odd) || (FPrintPages == ppEven && !odd);
}

std::vector<int> TqdzPageSelection::Indexes() const {
  std::vector<int> indexes;
  const int count = MaxCount();
  for (int n = 0; n < count; ++n) {
    const int index = PageIndex(FReverse ? count - 1 - n : n);
    // Odd and even go by page number, not by position in the run: the list 2,3,5 reversed with
    // ppOdd gives indexes 4 and 2.
    if (index >= 0 && Keeps(index)) indexes.push_back(index);
  }
  return indexes;
}

bool TqdzPageSelection::Contains(int Index) const {
  return !FListed || std::find(FList.begin(), FList.end(), Index + 1) != FList.end();
}

TqdzPrintPasses qdzPrintPasses(const std::vector<int>& Indexes, int Copies, bool Collate) {
  return {Indexes, std::max(1, Copies), Collate};
}

std::vector<TqdzPrintJob> TqdzPrintPasses::Pass(int Number) const {
  std::vector<TqdzPrintJob> pass;
  pass.reserve(Indexes.size());
  // For 3 copies, collated pass 1 marks each page as copy 2 and asks for one; uncollated, each
  // page is copy 1 and asks for 3.
  for (const int index : Indexes) pass.push_back({index, Collate ? Number + 1 : 1, Collate ? 1 : Copies});
  return pass;
}

TqdzJoinSheets qdzJoinSheets(const std::vector<int>& Indexes, int Copies, int Cells) {
  return {Indexes, std::max(1, Copies), std::max(1, Cells)};
}

int64_t TqdzJoinSheets::Count() const {
  const int64_t cells = static_cast<int64_t>(Indexes.size()) * Copies;
  // Rounds up, which needs Cells of at least 1, as qdzJoinSheets ensures: 3 pages of 2 copies on 4
  // cells give (6 + 3) / 4 = 2 sheets.
  return (cells + Cells - 1) / Cells;
}

std::vector<TqdzPrintJob> TqdzJoinSheets::Sheet(int64_t Number) const {
  std::vector<TqdzPrintJob> sheet;
  const int64_t total = static_cast<int64_t>(Indexes.size()) * Copies;
  // In that example sheet 1 covers cells 4 and 5, both the third page, as copies 1 and 2.
  for (int64_t cell = Number * Cells; cell < std::min(total, (Number + 1) * Cells); ++cell)
    sheet.push_back({Indexes[static_cast<size_t>(cell / Copies)], static_cast<int>(cell % Copies) + 1, 1});
  return sheet;
}

namespace {

// Pieces across one axis and the step between them.
void SplitAxis(double Page, double Sheet, double Overlap, int& Count, double& Step) {
  Step = Sheet;
  Count = qdzSheetCount(Page, Sheet);
  // Overlaps that leave nothing of the sheet are not kept.
  if (Count > 1 && Sheet - Overlap > 0) {
    Step = Sheet - Overlap;
    // The shorter step can add a piece: a 420 page on 210 sheets takes 2, but with an overlap of
    // 10 the step is 200 and it takes 3.
    Count = qdzSheetCount(Page, Step);
  }
}

}  // namespace

TqdzSplitLayout qdzSplitLayout(double PageWidth, double PageHeight, const TqdzSheet& Sheet, double SplicingLine) {
  TqdzSplitLayout layout;
  SplitAxis(PageWidth, Sheet.Width, SplicingLine + Sheet.LeftMargin + Sheet.RightMargin, layout.X, layout.StepX);
  SplitAxis(PageHeight, Sheet.Height, SplicingLine + Sheet.TopMargin + Sheet.BottomMargin, layout.Y, layout.StepY);
  return layout;
}

}  // namespace quil
