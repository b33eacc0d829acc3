// The report engine: walks every report page of a template over the rows
// of its datasets, shows the bands through the page's band tree and writes
// every shown band into the store of prepared pages.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Variant.h"
#include "report/engine/model/ReportBases.h"

namespace quil {

class TqdzAggregateList;
class TqdzBand;
class TqdzColumnFooter;
class TqdzColumnHeader;
class TqdzDataBand;
class TqdzFastCanvasLayer;
class TqdzNullBand;
class TqdzOverlay;
class TqdzPageFooter;
class TqdzPageHeader;
class TqdzPreviewPages;
class TqdzReport;
class TqdzReportPage;
class TqdzReportSummary;
class TqdzReportTitle;
class TqdzSubreport;
class TqdzXMLItem;

// A value set for the time of a scope, the one before put back at its
// end, also when an exception passes.
template <class T>
class TqdzScopedValue {
public:
  TqdzScopedValue(T& Target, T Value) : FTarget(Target), FSaved(std::exchange(Target, Value)) {}
  ~TqdzScopedValue() { FTarget = FSaved; }
  TqdzScopedValue(const TqdzScopedValue&) = delete;
  TqdzScopedValue& operator=(const TqdzScopedValue&) = delete;

private:
  T& FTarget;
  T FSaved;
};

// Which of the children an object held when the engine took them it holds
// still: a program's code run meanwhile may have taken some away and freed
// them (one it gave no owner is no object of the template then), so they
// are asked after by address alone, and only once children came or left.
class TqdzChildrenHeld {
public:
  // Taken now, or when the parent's children had changed Since times.
  explicit TqdzChildrenHeld(const TqdzComponent* Parent) : TqdzChildrenHeld(Parent, Parent->ChildrenChanges()) {}
  TqdzChildrenHeld(const TqdzComponent* Parent, uint64_t Since) : FParent(Parent), FChanges(Since), FLooked(Since) {}
  bool Holds(const TqdzComponent* Child) {
    if (FParent->ChildrenChanges() == FChanges) return true;
    if (FLooked != FParent->ChildrenChanges()) {
      FNow.clear();
      FNow.insert(FParent->Objects().begin(), FParent->Objects().end());
      FLooked = FParent->ChildrenChanges();
    }
    return FNow.count(Child) != 0;
  }

private:
  const TqdzComponent* FParent;
  uint64_t FChanges;
  uint64_t FLooked;
  std::unordered_set<const TqdzComponent*> FNow;
};

// How far what is placed may pass the room it is placed in and still fit
// there: what sums of fractional heights lose to rounding (rows of a tenth
// of a page fill it to a few millionths of a millionth). One rule for every
// test of a height against the room for it, the refusals' included.
inline constexpr double qdzRoomTolerance = 0.0001;
inline bool qdzFits(double Height, double Room) { return Height <= Room + qdzRoomTolerance; }

// A band shown again at the start of every page and column.
struct TqdzHeaderListItem {
  TqdzBand* Band = nullptr;
  // The CurX it is shown at.
  double Left = 0;
  // Added while a keep-together block was open: it moves with the block,
  // and is shown again only on the pages after.
  bool IsInKeepList = false;
};

class TqdzHeaderList {
public:
  void Clear() { FList.clear(); }
  int Count() const { return static_cast<int>(FList.size()); }
  TqdzHeaderListItem& Items(int Index) { return *FList[static_cast<size_t>(Index)]; }
  void AddItem(TqdzBand* Band, double ALeft, bool AInKeepList);
  // The first item of that band; nothing when there is none.
  void RemoveItem(TqdzBand* Band);

private:
  std::vector<std::unique_ptr<TqdzHeaderListItem>> FList;
};

class TqdzEngine : public TqdzCustomEngine {
public:
  explicit TqdzEngine(TqdzReport* AReport);
  ~TqdzEngine() override;

  // --- Run, passes and pages --------------------------------------------------

  double GetPageHeight() override;
  void EndPage() override;
  void BreakAllKeep() override;
  void NewColumn() override;
  void NewPage() override;
  double HeaderHeight() override;
  double FooterHeight() override;
  double FreeSpace() override;
  Variant GetAggregateValue(const std::string& Name, const std::string& Expression, TqdzComponent* Band,
                            int Flags) override;
  bool Run() override;
  void PageFreed(TqdzComponent* Page, TqdzComponent* Kept) override;

  // True when the template has no errors.
  bool Initialize();
  void Finalize();
  void RunDialogs();
  void RunReportPages();
  void RunPage(TqdzReportPage* Page);
  void ShowPage();
  void InitPage();
  void AddPage();
  void AddColumn();
  void EndColumn();
  // The current page's first band of the class; null when none.
  TqdzBand* FindBand(const TClassInfo& BandClass) const;
  void AddPageOutline();
  void OutlineRoot();

  // --- Band tree, data rows, groups and keep-together -----------------------------

  // The current page's band tree; template errors go to ErrorList.
  void PreparePage(TStrings& ErrorList);
  bool CanShow(TqdzComponent* Obj, bool PrintIfDetailEmpty);
  // Obj is a page or a data band.
  void ShowBandTree(TqdzComponent* Obj);
  void InitGroups(TqdzDataBand* Master, TqdzBand* Band, int Index, bool ResetLineN);
  void CheckGroups(TqdzDataBand* Master, TqdzBand* Band, int ColumnKeepPos, double SaveCurY);
  void ShowGroupFooters(TqdzBand* Band, int Index, TqdzDataBand* Master);
  void CheckDrill(TqdzDataBand* Master, TqdzBand* Band);
  void CheckBandColumns(TqdzDataBand* Band, int ColumnKeepPos, double SaveCurY);
  void ResetSuppressValues(TqdzBand* Band);
  void NotifyObjects(TqdzBand* Band);
  void StartKeep(TqdzBand* Band, int Position);
  void EndKeep(TqdzBand* Band);
  void AddToHeaderList(TqdzBand* Band);
  void RemoveFromHeaderList(TqdzBand* Band);
  void AddBandOutline(TqdzBand* Band);
  void OutlineUp(TqdzBand* Band);

  // --- State --------------------------------------------------------------------

  TqdzAggregateList& Aggregates() { return *FAggregates; }
  TqdzHeaderList& HeaderList() { return FHeaderList; }
  TqdzReportPage* Page() const { return FPage; }
  TqdzFastCanvasLayer* FastCanvas() const { return FFastCanvas.get(); }

  // Band output, stretching, splitting and subreports.
public:
  void ShowBand(TqdzComponent* Band) override;
  void ShowBand(const TClassInfo* BandClass) override;
  void DoShow(TqdzBand* Band);
  // Virtual so that a run can be watched band by band.
  virtual void Stretch(TqdzBand* Band);
  virtual void UnStretch(TqdzBand* Band);
  virtual void PrepareShiftTree(TqdzBand* Band);
  void ShiftObjects(TqdzComponent* Parent, double Amount);
  // What is left of a cell of a line of band columns cut at the page's
  // end: copies of its objects as the next page takes them, the memos
  // holding the text still to place; the cell's column offset.
  // A row whose first part placed nothing waits, set aside in the
  // aggregates under AsideRow, to count where its rest starts to print.
  struct TCellRest {
    TqdzBand* Band = nullptr;
    double Left = 0;
    std::vector<std::unique_ptr<TqdzComponent>> Objects;
    int32_t AsideRow = 0;
  };
  // Where a subreport that runs its page on its own starts: the page and
  // column of the output, and the point there, below what grew above it;
  // the offset of its band's column (a cell of band columns), where its
  // rows go on on the next pages too.
  struct TSubreportStart {
    TqdzSubreport* Subreport;
    int32_t Page;
    int32_t Column;
    double X, Y;
    double ColumnLeft = 0;
  };
  // The band cut into parts, each on a page or column of its own; with
  // Rest, only the part the room left takes, the rest into Rest. FreshPage:
  // the output stands at the top of a page or column. True when a part
  // placed anything. The subreports of Starts' band that run on their own
  // start in the part that reaches their top, each added to Starts.
  bool DrawSplit(TqdzBand* Band, TCellRest* Rest = nullptr, bool FreshPage = false,
                 std::vector<TSubreportStart>* Starts = nullptr);
  // The next part of a cell's rest where the output stands; what is still
  // left into Next.
  void DrawCellRest(TqdzDataBand* Band, TCellRest& Rest, TCellRest& Next);
  // A band that finds no room where the output stands, not to be cut into
  // parts, goes to the first column or page with room for it; a fresh
  // page without room for it ends the run naming the band.
  void MoveOnUntilItFits(TqdzBand* Band);
  void CheckSuppress(TqdzBand* Band);
  // The starts of the band's subreports that run their pages on their own,
  // the band placed at CurY (none while they print on the band).
  std::vector<TSubreportStart> SubreportStarts(TqdzBand* Band, double ColumnLeft);
  // The subreports run from their starts, each no higher than Floor; the
  // output goes on below the band and all their rows.
  void CheckSubReports(const std::vector<TSubreportStart>& Starts, double Floor);
  // The subreports printed on the band; gives the lowest line they
  // reached below the band's top outside its own objects (0 when all they
  // printed became the band's objects).
  double DoSubReports(TqdzBand* Band);
  // A subreport's page run from inside a band's output; a page running
  // already ends the run naming the subreport: its bands hold the
  // subreport at some depth, or its run is paused at a page it broke.
  void RunSubreportPage(TqdzSubreport* Sub);
  // Refuses a template where a page's start or end would run a page again
  // while a subreport among the rows runs it over pages.
  void CheckPagesRunOnceAtATime(const std::vector<TqdzReportPage*>& Pages);
  // End of band output.

protected:
  // The page footer and the overlay printed on top, at the page's end.
  void ShowPageEndBand(TqdzBand* Band);
  // Where the current page's paper ends, below the top of its body.
  double PaperEnd();
  // The page footer prints on the page being ended (not its first or last
  // page where it is told not to).
  bool PageFooterPrintsHere();
  // A data band's row into its aggregates, once, where the row is placed
  // (or, hidden, where it would have been).
  void CountRow(TqdzBand* Band);
  // The subreports of the report title and its children, which wait for
  // the rest of the page's start.
  void RunDeferredSubreports();
  // Every dataset the template reads at its first row (the final pass
  // starts there, as the first did).
  void FirstRows();
  // The links of a run between the template's objects (band tree, shift
  // trees) and the engine's own pointers to them dropped: a template kept
  // between runs may lose objects before the next run makes them again.
  void ForgetBandTree();
  // The engine's own pointers to the template's objects and the store's
  // items, of a run that ended.
  void ForgetRunPointers();
  // Where the output stood: what a page or a cut line had still to print.
  void ForgetOutputPlaces();
  // The objects placed on the page itself, once per page start.
  void ShowNullBand();
  // The page's paper after an endless page has grown.
  void UpdateEndlessPage();
  TqdzCustomPreviewPages& Store() const;
  // The current page's bands of its start and end: the headers and
  // footers of a page and a column, the title, the summary and the
  // overlay. Asked at every band and page, they are found once a page.
  struct TPageEnds {
    const TqdzReportPage* Page = nullptr;
    TqdzColumnHeader* ColumnHeader = nullptr;
    TqdzPageHeader* PageHeader = nullptr;
    TqdzColumnFooter* ColumnFooter = nullptr;
    TqdzPageFooter* PageFooter = nullptr;
    TqdzReportTitle* Title = nullptr;
    TqdzReportSummary* Summary = nullptr;
    TqdzOverlay* Overlay = nullptr;
  };
  const TPageEnds& PageEnds();
  TqdzCustomOutline& Outline() const;
  // The run stops naming the band, Height high: a new page leaves it Room,
  // too little, and every page after starts the same way. When a band of
  // the page's start ran over onto the next page (its subreport's rows),
  // that band is named as what leaves no room.
  [[noreturn]] void NoRoomOnNewPage(const TqdzBand* Band, double Height, double Room);
  // Whether the page just started leaves a band waiting for room, Height
  // high, room for it (FNewPageRoom). A page's start may differ by page (a
  // notice on one page only): a page that leaves none is passed over, and
  // the run stops as NoRoomOnNewPage says on the second such page in a row
  // (WithoutRoom counts them), whose start every later page repeats as far
  // as the run can tell.
  bool NewPageHolds(const TqdzBand* Band, double Height, int& WithoutRoom);
  // Ends the run like a cancel once its time is up.
  void CheckLimits();
  // The run ends like a cancel, with this error line.
  void StopAtLimit(const std::string& Message);
  // The offset of the current page's column (the first at 0).
  double ColumnOffset(int32_t Column) const;
  // The output has just started a page's column, below its start bands:
  // the front of the output, the first place of the page or column that
  // output past it goes on in. A report page's run starts them anew.
  void MarkBodyTop();
  void ForgetBodyTops();
  // Output going on past a page or column the run has ended already (the
  // rows of a subreport started beside a band cut over pages, running on
  // beside its later parts): the next page (NextPage) or column, below its
  // start, which is printed there, its end printed and its totals counted
  // already. False at the front of the output, which a page or column end
  // ends.
  bool GoOnPastTheFront(bool NextPage);

  std::unique_ptr<TqdzAggregateList> FAggregates;
  bool FCallFromAddPage = false;
  bool FCallFromEndPage = false;
  TqdzBand* FCurBand = nullptr;
  TqdzBand* FLastBandOnPage = nullptr;
  TqdzHeaderList FHeaderList;
  bool FFirstReportPage = false;
  double FFirstColumnY = 0;
  bool FIsFirstBand = false;
  bool FIsFirstPage = false;
  bool FIsLastPage = false;
  bool FTitlePrinted = false;
  // The enclosing data bands' names, each with its line number through.
  std::vector<std::pair<std::string, int32_t>> FHBandNamesTree;
  TqdzBand* FKeepBand = nullptr;
  bool FKeepFooter = false;
  bool FKeeping = false;
  bool FKeepHeader = false;
  double FKeepCurY = 0;
  TqdzXMLItem* FKeepOutline = nullptr;
  int FKeepPosition = 0;
  int FKeepAnchor = 0;
  double FPrevFooterHeight = 0;
  bool FCallFromPHeader = false;
  // The bands a page start is showing: a page that one of them starts
  // (a subreport of theirs running over) does not show them again.
  std::vector<TqdzBand*> FPageStartBands;
  // While a page start shows such a band again: its subreports are the
  // ones running over, and do not start anew.
  bool FStartRunningOver = false;
  // The band of the last page start that ran over onto the next page, the
  // output going on below it there; null when the start held on its page.
  TqdzBand* FStartRanOver = nullptr;
  TPageEnds FPageEnds;
  TqdzNullBand* FOutputTo = nullptr;
  // While set, every subreport of a band being stretched prints on the
  // band: the bands at a page's or a column's end have no page below them
  // to run on to.
  bool FSubreportsOnParent = false;
  // The band that DoShow starts a new page or column for, while it does:
  // a band of that page's start finding no room either would start one
  // page after another, each the same.
  TqdzBand* FWaitingBand = nullptr;
  // The room below the start of the page NewPage started last, before a
  // kept block moved onto it; endless until it starts one.
  double FNewPageRoom = 0;
  // The data band whose row DoShow is placing and has yet to count.
  TqdzBand* FRowToCount = nullptr;
  // While the report title (and its children) start a page; their
  // subreports wait in the list.
  bool FTitleStarting = false;
  std::vector<TSubreportStart> FDeferredSubreports;
  // While a line of band columns (or a block kept with it) moves on whole
  // to the next column or page: its rows, held apart, count there.
  bool FLineMoving = false;
  // The rests of the cells of the line of band columns being output that
  // were cut at the page's end, in column order.
  std::vector<TCellRest> FCellRests;
  // Where the columns of each page of the report page being run start,
  // below the page's and the column's start, from the page FBodyTopsFrom
  // on; the last page and column started.
  std::vector<std::vector<double>> FBodyTops;
  int32_t FBodyTopsFrom = 0;
  int32_t FFrontPage = -1;
  int32_t FFrontColumn = 0;
  // Where the band whose subreports are running, and those that ended,
  // reach down to: a column footer that one of them ends goes below it.
  struct TOutputPoint {
    int32_t Page = -1;
    int32_t Column = 0;
    double Y = 0;
    // The later of the two (page, then column), the lower on the same.
    static TOutputPoint Furthest(const TOutputPoint& A, const TOutputPoint& B);
  };
  TOutputPoint FSubreportsEnd;
  TqdzReportPage* FPage = nullptr;
  double FPageCurX = 0;
  TqdzBand* FStartNewPageBand = nullptr;
  std::unique_ptr<TqdzFastCanvasLayer> FFastCanvas;
  // The run's limits, taken from the report at Run.
  std::chrono::steady_clock::time_point FDeadline{};
  bool FHasDeadline = false;
  int32_t FMaxPages = 0;
  bool FLimitReached = false;
  // The pages the first pass of a two-pass run its template ended made: the
  // final pass ends there too, whatever its script does (-1: no end).
  int32_t FTemplateEndPages = -1;
  // The subreports' pages being run, the outermost first.
  std::vector<TqdzReportPage*> FSubreportPages;
  // What the last shift tree cost, counted in objects set against one
  // another; what one may cost besides 200 for each object of its band.
  double FShiftTreeSteps = 0;
  double FShiftTreeLimit = 1e8;
};

// Makes TqdzEngine the class every report makes its engine from, and
// publishes the engine and the outline to scripts.
void qdzRegisterEngine();

}  // namespace quil
