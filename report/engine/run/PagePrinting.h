#pragma once
// The arithmetic of a print run, apart from any printer: which pages a run
// prints and in what order, how the copies follow each other, how many
// pages of one size go on a sheet of another (join mode) or how many
// sheets one page needs (split mode), and where each of them lies. Sizes
// are millimetres.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/engine/model/ReportOptions.h"

namespace quil {

// How many of (C x D) fit (A x B), or cover it, on each axis; the other
// way round when turning C x D takes fewer. A quotient within 11 mm of a
// whole number of cells is rounded, else it takes a cell more.
struct TqdzSheetCount {
  int X = 0;
  int Y = 0;
  // Turning did better.
  bool NeedChangeOrientation = false;
};
TqdzSheetCount qdzSplitPage(double A, double B, double C, double D);
// One axis of it: Size over Cell, rounded within 11 mm, else one more.
int qdzSheetCount(double Size, double Cell);

// The pages a run prints: the page numbers of a range text ("1,3,5-12",
// blank for all, one that names no page for none), which of them the
// odd/even choice keeps, and the order.
class TqdzPageSelection {
public:
  // EConvertError for a range text that is not one.
  TqdzPageSelection(int PageCount, std::string_view PageNumbers, TqdzPrintPages PrintPages = ppAll,
                    bool Reverse = false);

  // The positions of the run: the size of the page list, else the page
  // count.
  int MaxCount() const { return FListed ? static_cast<int>(FList.size()) : FPageCount; }
  // The page index of a position; -1 when it names no page of the store.
  int PageIndex(int Position) const;
  // Whether the odd/even choice keeps the page of that index.
  bool Keeps(int Index) const;
  // The indexes printed, in the run's order: every position (backwards
  // with Reverse) that names a page the choice keeps; a page listed twice
  // is printed twice.
  std::vector<int> Indexes() const;
  // Whether the range text names the page of that index; every page
  // without one.
  bool Contains(int Index) const;

private:
  int FPageCount;
  bool FListed;
  std::vector<int> FList;
  TqdzPrintPages FPrintPages;
  bool FReverse;
};

// A page sent to the printer: the store's page, the copy it is (its
// memos' copy number) and the copies the printer makes of it.
struct TqdzPrintJob {
  int Index = 0;
  int CopyNo = 1;
  int Copies = 1;
  bool operator==(const TqdzPrintJob&) const = default;
};

// The most copies a print run makes: a run asking for more is refused
// before anything is printed.
inline constexpr int qdzMaxCopies = 999;

// The passes over the pages: collated, one pass for each copy with every
// page once; else one pass with every page asking for all the copies.
// Copies below 1 are 1. A pass is made when it is printed.
struct TqdzPrintPasses {
  std::vector<int> Indexes;
  int Copies = 1;
  bool Collate = true;

  int Count() const { return Collate ? Copies : 1; }
  // Pass Number, from 0.
  std::vector<TqdzPrintJob> Pass(int Number) const;
};
TqdzPrintPasses qdzPrintPasses(const std::vector<int>& Indexes, int Copies, bool Collate);

// Join mode's sheets: the pages each take Copies consecutive cells (copy
// numbers 1 to Copies), Cells to a sheet, the last sheet as full as the
// pages make it. A sheet is made when it is printed.
struct TqdzJoinSheets {
  std::vector<int> Indexes;
  int Copies = 1;
  int Cells = 1;

  int64_t Count() const;
  // Sheet Number, from 0.
  std::vector<TqdzPrintJob> Sheet(int64_t Number) const;
};
TqdzJoinSheets qdzJoinSheets(const std::vector<int>& Indexes, int Copies, int Cells);

// A sheet's printer, as far as placing pages goes: the paper as it lies
// and its unprintable edges.
struct TqdzSheet {
  double Width = 0;
  double Height = 0;
  double LeftMargin = 0;
  double TopMargin = 0;
  double RightMargin = 0;
  double BottomMargin = 0;
};

// Split mode for one page on sheets as they lie (turned or not, with the
// unprintable edges they have so): X pieces across and Y down, each on a
// sheet of its own. Where a page needs more than one piece on an axis,
// neighbouring pieces repeat the splicing line and what the printer cannot
// print at the sheet's edges, so that the printed parts meet; as with the
// counts, an excess under 11 mm (the page's own margin) takes no piece of
// its own. Piece
// (Column, Row) is the page moved left by Column x StepX and up by
// Row x StepY, clipped to its sheet.
struct TqdzSplitLayout {
  int X = 1;
  int Y = 1;
  double StepX = 0;
  double StepY = 0;
  bool operator==(const TqdzSplitLayout&) const = default;
};
TqdzSplitLayout qdzSplitLayout(double PageWidth, double PageHeight, const TqdzSheet& Sheet, double SplicingLine);

}  // namespace quil
