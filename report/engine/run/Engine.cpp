// The engine's run: passes, pages, columns and the page-level outline.
#include "report/engine/run/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Properties.h"
#include "report/engine/core/FastCanvas.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DataSets.h"
#include "report/engine/model/DotMatrix.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/run/Aggregates.h"
#include "report/engine/run/Outline.h"
#include "report/engine/run/PreviewPages.h"

namespace quil {

namespace {

constexpr double kMM = qdzUnitsPerMM;

double ChainHeight(TqdzBand* Band) {
  double result = 0;
  for (; Band; Band = Band->Child()) result += Band->Height();
  return result;
}

// A room in a refusal, set against the height it is too small for: to the
// unit, or to as many decimals (up to four, the rooms' tolerance) as tell
// the two apart, never rounded down to look smaller than it is.
std::string RoomText(double Room, double Height) {
  for (int decimals = 0;; ++decimals) {
    const double scale = std::pow(10.0, decimals);
    if (decimals == 4 || std::nearbyint(Room * scale) != std::nearbyint(Height * scale)) {
      char text[64];
      std::snprintf(text, sizeof text, "%.*f", decimals, std::nearbyint(Room * scale) / scale);
      return text;
    }
  }
}

// Why the run stopped at the band, in one wording for every band that
// cannot be printed on any page.
Exception DoesNotFit(const TqdzBand* Band, double Height, const std::string& Because) {
  return Exception("The band " + Band->Name() + " is " + std::to_string(std::lround(Height)) + " high and " + Because +
                   ": it does not fit its page");
}

// Where the text an object prints ends, as the renderer lays it: a memo's
// text where its last line is laid, inside the rectangle it is clipped to;
// a dot-matrix memo's character cells down to its box. Frame lines,
// shadows, fills and pictures are no text: they may meet the lines of the
// band beside them, and the paper's edge clips them as a printer does. An
// object that prints no text ends at its top; one of another kind than a
// view, at its box.
double TextBottom(TqdzComponent* Obj) {
  const double bottom = Obj->Top() + Obj->Height();
  if (!Obj->Visible()) return Obj->Top();
  auto* memo = dynamic_cast<TqdzCustomMemoView*>(Obj);
  if (!memo) return dynamic_cast<TqdzView*>(Obj) ? Obj->Top() : bottom;
  if (dynamic_cast<TqdzDMPMemoView*>(Obj)) return bottom;
  // The text's rectangle, as the memo lays it out before drawing.
  const auto [top, end] = memo->TextRows(Obj->Top(), bottom, 1);
  const double rectTop = static_cast<double>(top), rectBottom = static_cast<double>(end);
  const double calc = memo->CalcHeight();
  if (calc <= 0) return Obj->Top();
  // A highlight may draw the text in another font: it stays in its
  // rectangle.
  if (!memo->Highlight()->Condition().empty()) return std::max(rectBottom, rectTop);
  const double lines = std::max(calc - 4 - memo->AdjustCalcHeight(), 0.0);
  double text = 0;
  if (memo->Rotation() != 0 || memo->VAlign() == vaBottom)
    text = rectBottom;
  else if (memo->VAlign() == vaCenter)
    text = (rectTop + rectBottom + lines) / 2;
  else
    text = rectTop + lines;
  return std::min(text, rectBottom);
}

// The top of the first text a band is to print, before it is stretched
// (its lowest when it has none): what prints above it must end there. Its
// memos' texts are not known yet (an expression, a field, a script fills
// them): each memo's box is taken.
double FirstTextTop(const TqdzBand* Band) {
  double result = Band->Height();
  for (TqdzComponent* obj : Band->Objects())
    if (obj->Visible() && dynamic_cast<TqdzCustomMemoView*>(obj)) result = std::min(result, obj->Top());
  return result;
}

// A band at the end of a page or column is drawn where the page puts it,
// whatever the run makes it print (its subreports' rows, a text grown):
// the text it prints below its top (returned) must end within Room, the
// paper's end or the top of the text below it, or it would be lost below
// the paper or drawn over that. The run stops there instead, naming the
// band.
double CheckPageEndBandHolds(const TqdzBand* Band, double Room) {
  double needed = 0;
  for (TqdzComponent* obj : Band->Objects()) needed = std::max(needed, TextBottom(obj));
  if (qdzFits(needed, Room)) return needed;
  throw DoesNotFit(Band, Band->Height(),
                   "what it prints needs " + std::to_string(std::lround(std::ceil(needed))) +
                       " where the page leaves it " + RoomText(std::max(Room, 0.0), needed));
}

std::vector<TqdzReportPage*> ReportPages(TqdzReport* Report) {
  std::vector<TqdzReportPage*> result;
  for (int i = 0; i < Report->PagesCount(); ++i)
    if (auto* page = dynamic_cast<TqdzReportPage*>(Report->Pages(i))) result.push_back(page);
  return result;
}

// The bands of the page shown by its start or end, around the rows: the
// page's header and footer, a column's, the overlay, and their children.
std::set<const TqdzBand*> PageEdgeBands(TqdzReportPage* Page) {
  std::set<const TqdzBand*> result;
  const std::vector<TqdzComponent*> objects = Page->Objects();
  for (TqdzComponent* obj : objects) {
    if (!dynamic_cast<TqdzPageHeader*>(obj) && !dynamic_cast<TqdzPageFooter*>(obj) &&
        !dynamic_cast<TqdzColumnHeader*>(obj) && !dynamic_cast<TqdzColumnFooter*>(obj) &&
        !dynamic_cast<TqdzOverlay*>(obj))
      continue;
    // A chain of children as long as the page has bands.
    size_t steps = objects.size();
    for (auto* band = static_cast<TqdzBand*>(obj); band && steps-- > 0; band = band->Child()) result.insert(band);
  }
  return result;
}

// How the subreports that show a page run it: at a page's start or end,
// or among the rows, where the run may go on over pages.
struct TPageRuns {
  const TqdzSubreport* AtPageEdge = nullptr;
  const TqdzSubreport* OverPages = nullptr;
};

}  // namespace

void TqdzHeaderList::AddItem(TqdzBand* Band, double ALeft, bool AInKeepList) {
  auto item = std::make_unique<TqdzHeaderListItem>();
  item->Band = Band;
  item->Left = ALeft;
  item->IsInKeepList = AInKeepList;
  FList.push_back(std::move(item));
}

void TqdzHeaderList::RemoveItem(TqdzBand* Band) {
  for (auto it = FList.begin(); it != FList.end(); ++it)
    if ((*it)->Band == Band) {
      FList.erase(it);
      return;
    }
}

// No measuring canvas of its own exists here: objects measure on the
// report's draw bitmap.
TqdzEngine::TqdzEngine(TqdzReport* AReport)
    : TqdzCustomEngine(AReport), FAggregates(std::make_unique<TqdzAggregateList>(AReport)) {}

TqdzEngine::~TqdzEngine() = default;

TqdzCustomPreviewPages& TqdzEngine::Store() const {
  TqdzCustomPreviewPages* pages = PreviewPages();
  if (!pages) throw Exception("The report has no store of prepared pages");
  return *pages;
}

TqdzCustomOutline& TqdzEngine::Outline() const {
  TqdzCustomOutline* outline = Store().Outline();
  if (!outline) throw Exception("The store of prepared pages has no outline");
  return *outline;
}

// --- Geometry --------------------------------------------------------------------

double TqdzEngine::GetPageHeight() {
  if (!FPage || !FPage->EndlessHeight()) return FPageHeight;
  return FooterHeight() + CurY;
}

const TqdzEngine::TPageEnds& TqdzEngine::PageEnds() {
  // Asked at every band: found once a page and run.
  if (FPageEnds.Page != FPage) {
    qdzRunLooks();
    FPageEnds = {};
    FPageEnds.Page = FPage;
    // The first band of each class, in one walk over the page.
    const auto first = [](auto*& Found, TqdzComponent* Component) {
      if (!Found) Found = dynamic_cast<std::remove_reference_t<decltype(Found)>>(Component);
    };
    if (FPage)
      for (TqdzComponent* c : FPage->Objects()) {
        first(FPageEnds.ColumnHeader, c);
        first(FPageEnds.PageHeader, c);
        first(FPageEnds.ColumnFooter, c);
        first(FPageEnds.PageFooter, c);
        first(FPageEnds.Title, c);
        first(FPageEnds.Summary, c);
        first(FPageEnds.Overlay, c);
      }
  }
  return FPageEnds;
}

double TqdzEngine::HeaderHeight() {
  const TPageEnds& ends = PageEnds();
  return ChainHeight(ends.ColumnHeader) + ChainHeight(ends.PageHeader);
}

double TqdzEngine::FooterHeight() {
  const TPageEnds& ends = PageEnds();
  double result = 0;
  if (ends.ColumnFooter) result = ends.ColumnFooter->Height();
  if (ends.PageFooter) result += ends.PageFooter->Height();
  return result;
}

double TqdzEngine::FreeSpace() {
  if (FPage && FPage->EndlessHeight()) return 1000000;
  if (FPrevFooterHeight == 0) return (GetPageHeight() - FooterHeight()) - CurY;
  return (GetPageHeight() - FPrevFooterHeight) - CurY;
}

double TqdzEngine::PaperEnd() {
  // An endless page's paper grows to hold what its end prints.
  if (FPage && FPage->EndlessHeight()) return std::numeric_limits<double>::infinity();
  return GetPageHeight() + (FPage ? FPage->BottomMargin() * kMM : 0);
}

bool TqdzEngine::PageFooterPrintsHere() {
  const TqdzPageFooter* footer = PageEnds().PageFooter;
  return footer && !((FIsFirstPage && !footer->PrintOnFirstPage()) ||
                     (FIsLastPage && !footer->PrintOnLastPage() && !FCallFromEndPage));
}

TqdzBand* TqdzEngine::FindBand(const TClassInfo& BandClass) const {
  qdzRunLooks();
  return FPage ? dynamic_cast<TqdzBand*>(FPage->FindBand(BandClass)) : nullptr;
}

Variant TqdzEngine::GetAggregateValue(const std::string& Name, const std::string& Expression, TqdzComponent* Band,
                                      int Flags) {
  return FAggregates->GetValue(FCurBand, Name, Expression, Band, Flags);
}

// --- Run ---------------------------------------------------------------------------

bool TqdzEngine::Run() {
  TqdzReport* report = Report();
  FLimitReached = false;
  FMaxPages = std::max(report->RunMaxPages, 0);
  FTemplateEndPages = -1;
  FHasDeadline = report->RunMaxTime.count() > 0;
  const std::chrono::milliseconds savedMaxTime = report->ExpressionMaxTime();
  if (FHasDeadline) {
    FDeadline = std::chrono::steady_clock::now() + report->RunMaxTime;
    // An evaluation that never returns is stopped by the script itself.
    report->SetExpressionMaxTime(savedMaxTime.count() > 0 ? std::min(savedMaxTime, report->RunMaxTime)
                                                          : report->RunMaxTime);
  }
  const auto restoreLimits = [&] {
    if (FHasDeadline) report->SetExpressionMaxTime(savedMaxTime);
    FHasDeadline = false;
  };

  bool result = false;
  try {
    if (Initialize()) {
      report->DataSets()->Initialize();
      report->DoNotifyEvent(report, report->OnStartReport);
      try {
        RunDialogs();
        for (TqdzReportPage* page : ReportPages(report)) {
          FPage = page;
          Store().AddSourcePage(FPage);
          FAggregates->AddItems(FPage);
        }
        FinalPass = !GetDoublePass();
        TotalPages = 0;
        Store().BeginPass();
        RunReportPages();
        // The first pass's pages hold no text: the final pass fills them,
        // also after a first pass its template ended (the template ends the
        // final one at the same point, on the same pages at the latest); a
        // run stopped otherwise leaves none.
        const bool ended = report->Terminated();
        if (GetDoublePass() && report->GoesOnToTheFinalPass()) {
          if (ended) FTemplateEndPages = Store().GetCount();
          TotalPages = Store().GetCount();
          Store().CurPage = Store().GetCount() - 1;
          Store().ClearFirstPassPages();
          FAggregates->ClearValues();
          // Nothing of where the first pass's output stood (what a page or
          // a cut line had still to print, when its template ended it)
          // reaches the final pass's pages.
          ForgetOutputPlaces();
          FinalPass = true;
          FirstRows();
          RunReportPages();
        } else if (GetDoublePass()) {
          Store().ClearFirstPassPages();
        }
      } catch (const Exception&) {
        report->DoNotifyEvent(report, report->OnStopReport);
        // An evaluation stopped by the run's time ends the run like a
        // cancel, with the pages made so far (the report drops them with
        // the error line).
        if (!FHasDeadline || std::chrono::steady_clock::now() < FDeadline) throw;
        CheckLimits();
        result = true;
      }
      if (!result) report->DoNotifyEvent(report, report->OnStopReport);
      // A run stopped by its page cap ends with the pages up to the cap
      // (the report drops them with the error line).
      while (FMaxPages > 0 && Store().GetCount() > FMaxPages) Store().DeletePage(Store().GetCount() - 1);
      while (FTemplateEndPages >= 0 && Store().GetCount() > FTemplateEndPages)
        Store().DeletePage(Store().GetCount() - 1);
      result = true;
    }
  } catch (...) {
    restoreLimits();
    Finalize();
    throw;
  }
  restoreLimits();
  Finalize();
  return result;
}

void TqdzEngine::PageFreed(TqdzComponent* Page, TqdzComponent* Kept) {
  // What the run goes on with until it stops: the kept page, never the
  // freed one.
  if (Page == FPage) FPage = dynamic_cast<TqdzReportPage*>(Kept);
  if (Page == FPageEnds.Page) FPageEnds = {};
}

bool TqdzEngine::Initialize() {
  TqdzReport* report = Report();
  FPrevFooterHeight = 0;
  Store().Initialize();
  Store().AddPageAction = apAdd;
  const TDateTime now = Now();
  StartDate = std::floor(now);
  StartTime = now - StartDate;
  Running = true;
  FKeeping = false;
  FOutputTo = nullptr;
  // Nothing of a run that ended early (a cancel, an error) reaches the next
  // one: the bands it points at may be gone since.
  ForgetRunPointers();
  FKeepHeader = false;
  FKeepFooter = false;
  FHBandNamesTree.clear();
  FAggregates->Clear();
  FSubreportsOnParent = false;
  FTitleStarting = false;
  FStartRunningOver = false;

  const std::vector<TqdzReportPage*> pages = ReportPages(report);
  for (TqdzReportPage* page : pages) {
    FPage = page;
    PreparePage(report->Errors());
  }

  for (TqdzReportPage* page : pages) {
    if (report->DataSet() && report->DataSet() == page->DataSet()) {
      report->Errors().Add("Cannot use the same dataset for Report.DataSet and Page.DataSet");
      break;
    }
    for (int i = 0; i < page->SubBands().Count(); ++i) {
      auto* band = dynamic_cast<TqdzDataBand*>(page->SubBands()[i]);
      if (!band || !band->DataSet()) continue;
      if (band->DataSet() == report->DataSet()) {
        report->Errors().Add("Cannot use the same dataset for Report.DataSet and Band.DataSet");
        break;
      }
      if (band->DataSet() == page->DataSet()) {
        report->Errors().Add("Cannot use the same dataset for Page.DataSet and Band.DataSet");
        break;
      }
    }
  }
  if (report->Errors().Count() == 0) CheckPagesRunOnceAtATime(pages);
  return report->Errors().Count() == 0;
}

void TqdzEngine::Finalize() {
  // Whatever the datasets' and the store's ends raise (their events are
  // the program's), the run's links go and the run is over.
  struct TOver {
    TqdzEngine& Engine;
    ~TOver() {
      Engine.ForgetBandTree();
      Engine.Running = false;
    }
  } over{*this};
  try {
    Report()->DataSets()->Finalize();
  } catch (...) {
    if (PreviewPages()) PreviewPages()->Finish();
    throw;
  }
  if (PreviewPages()) PreviewPages()->Finish();
}

void TqdzEngine::ForgetRunPointers() {
  FPage = nullptr;
  FPageEnds = {};
  FCurBand = nullptr;
  FLastBandOnPage = nullptr;
  FKeepBand = nullptr;
  FKeepOutline = nullptr;
  FStartNewPageBand = nullptr;
  FWaitingBand = nullptr;
  FRowToCount = nullptr;
  FStartRanOver = nullptr;
  FHeaderList.Clear();
  FPageStartBands.clear();
  ForgetOutputPlaces();
}

void TqdzEngine::ForgetOutputPlaces() {
  FDeferredSubreports.clear();
  FCellRests.clear();
  ForgetBodyTops();
  FSubreportsEnd = {};
}

void TqdzEngine::FirstRows() {
  TqdzReport* report = Report();
  std::vector<TqdzDataSet*> datasets;
  const auto add = [&datasets](TqdzDataSet* Data) {
    if (Data && std::find(datasets.begin(), datasets.end(), Data) == datasets.end()) datasets.push_back(Data);
  };
  for (int i = 0; i < report->DataSets()->Count(); ++i) add(report->DataSets()->Items(i)->DataSet());
  add(report->DataSet());
  for (TqdzReportPage* page : ReportPages(report)) {
    add(page->DataSet());
    for (TqdzComponent* c : page->Objects())
      if (auto* band = dynamic_cast<TqdzDataBand*>(c)) add(band->DataSet());
  }
  for (TqdzDataSet* data : datasets) data->First();
}

// Dialog pages are not run in this system.
void TqdzEngine::RunDialogs() {}

void TqdzEngine::RunReportPages() {
  TqdzReport* report = Report();
  FFirstReportPage = true;
  const auto cycle = [&] {
    for (TqdzReportPage* page : ReportPages(report)) {
      FPage = page;
      if (!page->IsSubReport() && page->Visible()) RunPage(page);
      if (report->Terminated()) break;
      FFirstReportPage = false;
    }
  };
  if (TqdzDataSet* data = report->DataSet()) {
    data->First();
    while (!data->Eof() && !report->Terminated()) {
      cycle();
      data->Next();
    }
  } else {
    cycle();
  }
}

void TqdzEngine::RunPage(TqdzReportPage* Page) {
  TqdzReport* report = Report();
  if (Page->IsSubReport()) {
    ShowBandTree(Page);
    return;
  }
  FIsFirstBand = true;
  report->DoNotifyEvent(Page, Page->OnBeforePrint);
  if (TqdzDataSet* data = Page->DataSet()) {
    data->First();
    while (!data->Eof() && !report->Terminated()) {
      ShowPage();
      data->Next();
    }
  } else {
    for (int i = 0; !report->Terminated() && i < Page->PageCount(); ++i) ShowPage();
  }
  // A dataset's event may have freed the page.
  report->CheckRunIntact();
  report->DoNotifyEvent(Page, Page->OnAfterPrint);
}

void TqdzEngine::ShowPage() {
  TqdzReport* report = Report();
  if (!CanShow(FPage, report->EngineOptions()->PrintIfEmpty())) return;
  InitPage();
  ShowNullBand();
  if (report->OnManualBuild) {
    report->OnManualBuild(FPage);
    report->CheckRunIntact();
  } else if (!FPage->OnManualBuild.empty()) {
    report->DoNotifyEvent(FPage, FPage->OnManualBuild);
  } else {
    ShowBandTree(FPage);
  }
  FIsLastPage = true;
  if (FPage->EndlessHeight() || FPage->EndlessWidth()) {
    if (FPage->EndlessHeight()) FPageHeight = FooterHeight() + CurY;
    UpdateEndlessPage();
  }
  EndPage();
  FIsLastPage = false;
}

void TqdzEngine::UpdateEndlessPage() {
  const double width = FPage->EndlessWidth() ? FPage->LeftMargin() * kMM + PageWidth + FPage->RightMargin() * kMM
                                             : FPage->PaperWidth() * kMM;
  const double height = FPage->EndlessHeight() ? GetPageHeight() + (FPage->TopMargin() + FPage->BottomMargin()) * kMM
                                               : FPage->PaperHeight() * kMM;
  auto* store = dynamic_cast<TqdzPreviewPages*>(&Store());
  if (!store) throw Exception("The store of prepared pages cannot change a page's size");
  store->UpdatePageDimensions(FPage, width, height);
}

void TqdzEngine::ShowNullBand() {
  qdzRunLooks();
  std::vector<TqdzComponent*> loose;
  for (TqdzComponent* c : FPage->Objects())
    if (!dynamic_cast<TqdzBand*>(c)) loose.push_back(c);
  if (loose.empty()) return;

  // The objects stay the page's: they visit the band for its output only,
  // and go back to their places among the page's children.
  std::vector<int> places;
  for (TqdzComponent* c : loose) places.push_back(c->Index());
  auto band = std::make_unique<TqdzNullBand>();
  band->SetFont(FPage->Font());
  band->SetWidth(PageWidth);
  band->SetHeight(GetPageHeight());
  TqdzChildrenHeld held(band.get());
  const auto giveBack = [&] {
    // An event that freed one of them stopped the run: the others go back.
    for (size_t i = 0; i < loose.size(); ++i) {
      if (Report()->FreedDuringRun(loose[i]) || !held.Holds(loose[i])) continue;
      loose[i]->SetParent(FPage);
      loose[i]->SetIndex(std::min(places[i], static_cast<int>(FPage->Objects().size()) - 1));
    }
  };
  const double savedY = CurY;
  try {
    for (TqdzComponent* c : loose) c->SetParent(band.get());
    band->AlignChildren();
    ShowBand(band.get());
  } catch (...) {
    CurY = savedY;
    giveBack();
    throw;
  }
  CurY = savedY;
  giveBack();
}

// --- Page start and end ----------------------------------------------------------

void TqdzEngine::InitPage() {
  FHeaderList.Clear();
  // Where an earlier page run's output stood is no place for this one's
  // to go on to: the final pass of a two-pass run starts again at the
  // first page, below the front the first pass left, and the page start
  // shown next (a header's subreport running over) would else go on into
  // pages not made again yet.
  ForgetBodyTops();
  TqdzBand* title = PageEnds().Title;
  TqdzBand* header = PageEnds().PageHeader;
  if (FPage->TitleBeforeHeader()) {
    FHeaderList.AddItem(title, 0, false);
    FHeaderList.AddItem(header, 0, false);
  } else {
    FHeaderList.AddItem(header, 0, false);
    FHeaderList.AddItem(title, 0, false);
  }

  FPageHeight = FPage->PaperHeight() * kMM - FPage->TopMargin() * kMM - FPage->BottomMargin() * kMM;
  PageWidth = FPage->PaperWidth() * kMM - FPage->LeftMargin() * kMM - FPage->RightMargin() * kMM;
  CurX = 0;
  CurY = 0;
  CurColumn = 1;
  FPageCurX = 0;
  FIsFirstPage = true;
  FIsLastPage = false;
  Outline().LevelRoot();
  if (FPage->ResetPageNumbers()) Store().ResetLogicalPageNumber();

  if (Store().GetCount() > 0 && FPage->PrintOnPreviousPage()) {
    Store().CurPage = Store().GetCount() - 1;
    CurY = Store().GetLastY(0);
    if (title) {
      FHeaderList.RemoveItem(title);
      ShowBand(title);
    }
  } else {
    AddPage();
  }

  if (FFirstReportPage) Store().FirstPage = Store().CurPage;
  FFirstColumnY = CurY;
  if (TqdzBand* columnHeader = PageEnds().ColumnHeader) {
    ShowBand(columnHeader);
    FHeaderList.AddItem(columnHeader, 0, false);
  }
  // Output never goes back past a report page's start.
  ForgetBodyTops();
  MarkBodyTop();
  if (title) FHeaderList.RemoveItem(title);
  AddPageOutline();
  RunDeferredSubreports();
}

void TqdzEngine::RunDeferredSubreports() {
  // The page's start is whole (its headers listed for the pages the
  // subreports may run on to): they start below it.
  CheckSubReports(std::exchange(FDeferredSubreports, {}), CurY);
}

void TqdzEngine::AddPage() {
  FPrevFooterHeight = 0;
  Store().AddPage(FPage);
  CurY = 0;
  if (FMaxPages > 0 && Store().GetCount() > FMaxPages)
    StopAtLimit("The report has more pages than its limit of " + std::to_string(FMaxPages));
  // Past the page its template ended the first pass on (the page goes when
  // the run ends).
  if (FTemplateEndPages >= 0 && Store().GetCount() > FTemplateEndPages && !Report()->Terminated())
    Report()->EndAsTheTemplateAsks();

  TqdzOverlay* overlay = PageEnds().Overlay;
  if (overlay && !overlay->PrintOnTop()) {
    ShowBand(overlay);
    CurY = 0;
  }

  FFirstColumnY = 0;
  FStartRanOver = nullptr;
  const double savedX = CurX;
  const int32_t startPage = Store().CurPage;
  // Showing a band may start another page, which walks the list again.
  for (int i = 0; i < FHeaderList.Count(); ++i) {
    TqdzHeaderListItem& item = FHeaderList.Items(i);
    CurX = item.Left;
    TqdzBand* band = item.Band;
    if (!band || band == FStartNewPageBand) continue;
    // Shown by the start of an earlier page, its subreports running over
    // onto this one: the band heads this page too, its subreports go on.
    const bool runningOver = std::find(FPageStartBands.begin(), FPageStartBands.end(), band) != FPageStartBands.end();
    auto* pageHeader = dynamic_cast<TqdzPageHeader*>(band);
    if (pageHeader && FIsFirstPage && !pageHeader->PrintOnFirstPage()) {
      if (!pageHeader->PrintChildIfInvisible() || !pageHeader->Child()) continue;
      band = pageHeader->Child();
      pageHeader = nullptr;
    }
    const bool dataHeader = dynamic_cast<TqdzHeader*>(band) != nullptr;
    if (dataHeader && FKeepHeader) continue;
    // A header of a kept block moving onto this page comes with the block;
    // once the block has moved (or fits on no page), the pages its group
    // runs on to start with it like any header.
    if (item.IsInKeepList && FKeeping && !FKeepFooter) continue;
    if (dataHeader && band == FLastBandOnPage) continue;
    const bool title = dynamic_cast<TqdzReportTitle*>(band) != nullptr;
    if (title) item.Band = nullptr;

    const int32_t savedLine = CurLine;
    const int32_t savedLineThrough = CurLineThrough;
    CurLine = band->LineN();
    CurLineThrough = band->LineThrough();
    band->SetOverflow(true);
    const bool savedAddPage = FCallFromAddPage;
    const bool savedPHeader = FCallFromPHeader;
    FCallFromAddPage = true;
    FCallFromPHeader = pageHeader != nullptr;
    FPageStartBands.push_back(band);
    const auto restore = [&] {
      FPageStartBands.pop_back();
      if (!Report()->FreedDuringRun(band)) band->SetOverflow(false);
      FCallFromAddPage = savedAddPage;
      FCallFromPHeader = savedPHeader;
      CurLine = savedLine;
      CurLineThrough = savedLineThrough;
    };
    try {
      // The title's subreports run once the page's start is shown: one
      // running over pages would else leave this page without the bands
      // that follow the title, and show them where it ended.
      const TqdzScopedValue<bool> titleStarting(FTitleStarting, title);
      const TqdzScopedValue<bool> subreportsRunning(FStartRunningOver, runningOver);
      ShowBand(band);
    } catch (...) {
      restore();
      throw;
    }
    restore();
    if (pageHeader) FFirstColumnY = band->StretchedHeight();
    if (FIsFirstBand && title) FTitlePrinted = true;
    // The band's subreports ran over onto another page, whose own start
    // has shown the rest of the list there.
    if (Store().CurPage != startPage) {
      FStartRanOver = band;
      break;
    }
  }
  CurX = savedX;
}

void TqdzEngine::EndPage() {
  if (!FCallFromEndPage) EndColumn();
  if (!FIsLastPage) {
    CurX = FPageCurX;
    CurColumn = 1;
  }
  if (FIsLastPage && !FCallFromEndPage) {
    FCallFromEndPage = true;
    try {
      TqdzBand* summary = PageEnds().Summary;
      const double before = CurY;
      ShowBand(summary);
      if (FPage->EndlessHeight() && summary) {
        FPageHeight = GetPageHeight() + (CurY - before);
        UpdateEndlessPage();
      }
    } catch (...) {
      FCallFromEndPage = false;
      throw;
    }
    FCallFromEndPage = false;
  }
  if (TqdzPageFooter* footer = PageEnds().PageFooter) {
    CurY = GetPageHeight() - footer->Height();
    FPrevFooterHeight = FIsLastPage && footer->PrintOnLastPage() && !FCallFromEndPage ? footer->Height() : 0;
    ShowPageEndBand(footer);
  }
  TqdzOverlay* overlay = PageEnds().Overlay;
  if (overlay && overlay->PrintOnTop()) {
    CurY = 0;
    ShowPageEndBand(overlay);
  }
  FIsFirstPage = false;
}

void TqdzEngine::ShowPageEndBand(TqdzBand* Band) {
  if (!Band) return;
  const TqdzScopedValue<bool> onParent(FSubreportsOnParent, true);
  Stretch(Band);
  try {
    if (Band->Visible()) {
      Band->SetLeft(0);
      Band->SetTop(CurY);
      auto* footer = dynamic_cast<TqdzPageFooter*>(Band);
      if (footer && !PageFooterPrintsHere()) {
        // Its totals go on to the next output of the footer.
        UnStretch(Band);
        return;
      }
      // Nothing prints below the page footer: it has the paper down to
      // its end.
      if (footer) CheckPageEndBandHolds(Band, PaperEnd() - CurY);
      if (!Store().BandExists(Band)) Store().AddObject(Band);
      CurY += Band->Height();
    }
  } catch (...) {
    UnStretch(Band);
    throw;
  }
  UnStretch(Band);
  FAggregates->Reset(Band);
}

// --- New pages and columns ----------------------------------------------------

TqdzEngine::TOutputPoint TqdzEngine::TOutputPoint::Furthest(const TOutputPoint& A, const TOutputPoint& B) {
  if (A.Page != B.Page) return A.Page > B.Page ? A : B;
  if (A.Column != B.Column) return A.Column > B.Column ? A : B;
  return A.Y >= B.Y ? A : B;
}

double TqdzEngine::ColumnOffset(int32_t Column) const {
  const TStringList* positions = FPage ? FPage->ColumnPositions() : nullptr;
  if (Column < 2 || !positions || Column > positions->Count()) return 0;
  return qdzStrToFloat(positions->Get(Column - 1)) * kMM;
}

void TqdzEngine::ForgetBodyTops() {
  FBodyTops.clear();
  FBodyTopsFrom = 0;
  FFrontPage = -1;
  FFrontColumn = 0;
}

void TqdzEngine::MarkBodyTop() {
  const int32_t page = Store().CurPage;
  if (FBodyTops.empty()) FBodyTopsFrom = page;
  if (page < FBodyTopsFrom || CurColumn < 1) return;
  const auto index = static_cast<size_t>(page - FBodyTopsFrom);
  if (FBodyTops.size() <= index) FBodyTops.resize(index + 1);
  std::vector<double>& columns = FBodyTops[index];
  if (columns.size() < static_cast<size_t>(CurColumn)) columns.resize(static_cast<size_t>(CurColumn), 0);
  columns[static_cast<size_t>(CurColumn - 1)] = CurY;
  if (page > FFrontPage || (page == FFrontPage && CurColumn > FFrontColumn)) {
    FFrontPage = page;
    FFrontColumn = CurColumn;
  }
}

bool TqdzEngine::GoOnPastTheFront(bool NextPage) {
  const int32_t page = Store().CurPage;
  if (page > FFrontPage || (page == FFrontPage && CurColumn >= FFrontColumn)) return false;
  const int32_t nextPage = NextPage ? page + 1 : page;
  const int32_t nextColumn = NextPage ? 1 : CurColumn + 1;
  if (nextPage < FBodyTopsFrom || static_cast<size_t>(nextPage - FBodyTopsFrom) >= FBodyTops.size()) return false;
  const std::vector<double>& columns = FBodyTops[static_cast<size_t>(nextPage - FBodyTopsFrom)];
  if (static_cast<size_t>(nextColumn) > columns.size()) return false;
  // A block kept together is cut over the pages already.
  if (FKeeping) {
    FKeeping = false;
    FAggregates->EndKeep();
  }
  FKeepHeader = false;
  Store().CurPage = nextPage;
  CurColumn = nextColumn;
  CurX = FPageCurX + ColumnOffset(nextColumn);
  CurY = columns[static_cast<size_t>(nextColumn - 1)];
  if (NextPage) {
    FPrevFooterHeight = 0;
    FNewPageRoom = FreeSpace();
  }
  return true;
}

void TqdzEngine::NewPage() {
  if (GoOnPastTheFront(true)) return;
  if (FKeepBand && !qdzFits(CurY - FKeepCurY + FKeepBand->Height(), GetPageHeight() - FooterHeight())) {
    // The block fits on no page: it stays where it is.
    FKeeping = false;
    FAggregates->EndKeep();
  }
  TqdzBand* movedHeader = nullptr;
  if (FKeeping) {
    if (FKeepFooter) FAggregates->DeleteValue(FKeepBand);
    Store().CutObjects(FKeepPosition);
    if (std::abs(Store().GetLastY(0) - CurY) >= qdzRoomTolerance && dynamic_cast<TqdzDataBand*>(FCurBand)) {
      movedHeader = FCurBand->Header();
      RemoveFromHeaderList(movedHeader);
    }
  }

  FLastBandOnPage = FCurBand;
  EndPage();
  if (FPage->EndlessHeight()) {
    const int last = Store().GetCount() - 1;
    if (auto* page = dynamic_cast<TqdzReportPage*>(Store().GetPage(last))) {
      page->SetPaperWidth(PageWidth / kMM + page->LeftMargin() + page->RightMargin());
      page->SetPaperHeight((FooterHeight() + CurY) / kMM + page->TopMargin() + page->BottomMargin());
      page->SetPaperSize(qdzCustomPaper);
      Store().ModifyPage(last, page);
    }
  }
  AddPage();
  MarkBodyTop();
  FLastBandOnPage = nullptr;
  FNewPageRoom = FreeSpace();

  if (FKeeping) {
    FAggregates->EndKeep();
    Store().PasteObjects(0, CurY);
    Outline().ShiftItems(FKeepOutline, static_cast<int>(std::lround(CurY)));
    Store().ShiftAnchors(FKeepAnchor, static_cast<int>(std::lround(CurY)));
    CurY = Store().GetLastY(0);
    if (FKeepFooter) FAggregates->AddValue(FKeepBand);
    if (movedHeader) AddToHeaderList(movedHeader);
  }
  FKeeping = false;
  FKeepHeader = false;
  FKeepCurY = 0;
  AddPageOutline();
}

void TqdzEngine::NewColumn() {
  if (CurColumn >= FPage->Columns()) {
    NewPage();
    return;
  }
  if (GoOnPastTheFront(false)) return;
  if (FKeeping) {
    if (FKeepFooter) FAggregates->DeleteValue(FKeepBand);
    Store().CutObjects(FKeepPosition);
    CurY = Store().GetLastY(0);
  }
  FLastBandOnPage = FCurBand;
  EndColumn();
  AddColumn();
  MarkBodyTop();
  FLastBandOnPage = nullptr;
  if (FKeeping) {
    FAggregates->EndKeep();
    Store().PasteObjects(CurX, CurY);
    Outline().ShiftItems(FKeepOutline, static_cast<int>(std::lround(CurY)));
    Store().ShiftAnchors(FKeepAnchor, static_cast<int>(std::lround(CurY)));
    CurY = Store().GetLastY(CurX);
    if (FKeepFooter) FAggregates->AddValue(FKeepBand);
  }
  FKeeping = false;
  FKeepHeader = false;
}

void TqdzEngine::AddColumn() {
  CurColumn += 1;
  const double x = ColumnOffset(CurColumn);
  CurY = FFirstColumnY;
  for (int i = 0; i < FHeaderList.Count() && !FKeepHeader; ++i) {
    const TqdzHeaderListItem& item = FHeaderList.Items(i);
    TqdzBand* band = item.Band;
    if (!band || dynamic_cast<TqdzPageHeader*>(band) || band == FLastBandOnPage || (item.IsInKeepList && FKeeping))
      continue;
    CurX = item.Left + x;
    const TqdzScopedValue<bool> onParent(FSubreportsOnParent, true);
    while (band) {
      band->SetOverflow(true);
      Stretch(band);
      try {
        if (band->Visible()) {
          band->SetLeft(CurX);
          band->SetTop(CurY);
          Store().AddObject(band);
          CurY += band->Height();
        }
      } catch (...) {
        UnStretch(band);
        if (!Report()->FreedDuringRun(band)) band->SetOverflow(false);
        throw;
      }
      UnStretch(band);
      band->SetOverflow(false);
      band = band->Visible() || band->PrintChildIfInvisible() ? band->Child() : nullptr;
    }
  }
  CurX = FPageCurX + x;
}

void TqdzEngine::EndColumn() {
  // A line of band columns whose rows wait to count where the line ends up
  // stays on this page or column, but for a line moving on whole: a cell's
  // subreport runs on past it. The rows it placed here count here.
  if (!FLineMoving) FAggregates->ReleaseAllRows();
  TqdzBand* footer = PageEnds().ColumnFooter;
  if (!footer) return;
  // A subreport's rows ending the column of the band they run beside (or
  // of an earlier subreport's rows) end it below that.
  if (Store().CurPage == FSubreportsEnd.Page && CurColumn == FSubreportsEnd.Column)
    CurY = std::max(CurY, FSubreportsEnd.Y);
  const TqdzScopedValue<bool> onParent(FSubreportsOnParent, true);
  // The text the column footer prints may reach down to the page footer's
  // first text when the page footer prints on this page, else to the
  // paper's end.
  double below = PaperEnd();
  if (TqdzPageFooter* pageFooter = PageEnds().PageFooter; pageFooter && PageFooterPrintsHere())
    below = std::min(below, GetPageHeight() - pageFooter->Height() + FirstTextTop(pageFooter));
  Stretch(footer);
  try {
    if (footer->Visible()) {
      const double drawn = CheckPageEndBandHolds(footer, below - CurY);
      footer->SetLeft(CurX - FPageCurX);
      footer->SetTop(CurY);
      Store().AddObject(footer);
      // What follows it on the page (the summary) starts below all it drew.
      CurY += std::max(footer->Height(), drawn);
    }
  } catch (...) {
    UnStretch(footer);
    throw;
  }
  UnStretch(footer);
  FAggregates->Reset(footer);
}

bool TqdzEngine::NewPageHolds(const TqdzBand* Band, double Height, int& WithoutRoom) {
  if (qdzFits(Height, FNewPageRoom)) {
    WithoutRoom = 0;
    return true;
  }
  if (++WithoutRoom >= 2) NoRoomOnNewPage(Band, Height, FNewPageRoom);
  return false;
}

void TqdzEngine::NoRoomOnNewPage(const TqdzBand* Band, double Height, double Room) {
  const std::string room = RoomText(std::max(Room, 0.0), Height);
  // A start that runs over its page takes the room of every page it
  // starts: it is what the template has to change.
  if (FStartRanOver && FStartRanOver != Band && !Report()->FreedDuringRun(FStartRanOver))
    throw DoesNotFit(Band, Height,
                     FStartRanOver->Name() + ", which starts each page and runs over onto the next, leaves it " + room);
  throw DoesNotFit(Band, Height, "a new page leaves it " + room);
}

void TqdzEngine::CheckPagesRunOnceAtATime(const std::vector<TqdzReportPage*>& Pages) {
  // A page that a subreport among the rows runs over pages is paused at
  // each page it breaks, while the new page's start and the old one's end
  // run: a subreport there showing the same page would run it again before
  // the first run is done, on the same bands and datasets. Refused whatever
  // the data (a short list that breaks no page included), as no run of the
  // template could hold it. What runs inside a subreport's page runs where
  // the subreport does; a subreport printed on its band breaks no page.
  std::map<const TqdzReportPage*, TPageRuns> runs;
  std::vector<std::pair<TqdzReportPage*, std::set<const TqdzBand*>>> edges;
  for (TqdzReportPage* page : Pages) edges.emplace_back(page, PageEdgeBands(page));
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& [page, edge] : edges) {
      const TPageRuns holder = runs[page];
      for (TqdzComponent* obj : page->Objects()) {
        auto* band = dynamic_cast<TqdzBand*>(obj);
        if (!band) continue;
        for (TqdzComponent* inBand : band->Objects()) {
          auto* sub = dynamic_cast<TqdzSubreport*>(inBand);
          if (!sub || !sub->Visible() || !sub->Page()) continue;
          TPageRuns& shown = runs[sub->Page()];
          const bool atEdge = page->IsSubReport() ? holder.AtPageEdge != nullptr : edge.count(band) != 0;
          const bool overPages =
              !sub->PrintOnParent() && (page->IsSubReport() ? holder.OverPages != nullptr : edge.count(band) == 0);
          if (atEdge && !shown.AtPageEdge) {
            shown.AtPageEdge = sub;
            changed = true;
          }
          if (overPages && !shown.OverPages) {
            shown.OverPages = sub;
            changed = true;
          }
        }
      }
    }
  }
  for (TqdzReportPage* page : Pages) {
    const TPageRuns& run = runs[page];
    if (!run.AtPageEdge || !run.OverPages) continue;
    Report()->Errors().Add("The subreport " + run.AtPageEdge->Name() + " shows the page " + page->Name() +
                           ", which the subreport " + run.OverPages->Name() +
                           " runs among the rows: a page's start or end would run it again while that run goes "
                           "on over pages, and a page does not run twice at once");
    return;
  }
}

// --- Outline and limits ------------------------------------------------------------

void TqdzEngine::AddPageOutline() {
  if (FPage->OutlineText().empty()) return;
  Outline().LevelRoot();
  Report()->SetCurObject(FPage->Name());
  Outline().AddItem(VarToStr(Report()->Calc(FPage->OutlineText())), 0);
}

void TqdzEngine::OutlineRoot() { Outline().LevelRoot(); }

void TqdzEngine::CheckLimits() {
  // An event (a dataset's, a user function's) that freed a page ends the
  // run before anything walks what the page held.
  Report()->CheckRunIntact();
  if (FHasDeadline && !FLimitReached && std::chrono::steady_clock::now() >= FDeadline)
    StopAtLimit("The report took longer than its time limit of " + std::to_string(Report()->RunMaxTime.count()) +
                " ms");
}

void TqdzEngine::StopAtLimit(const std::string& Message) {
  if (FLimitReached) return;
  FLimitReached = true;
  Report()->Errors().Add(Message);
  Report()->SetTerminated(true);
}

// --- Registration ----------------------------------------------------------------

void qdzRegisterEngine() {
  static const bool published = [] {
    PublishedClass<TqdzEngine>("TqdzEngine", "TqdzCustomEngine");
    PublishedClass<TqdzOutline>("TqdzOutline", "TqdzCustomOutline");
    return true;
  }();
  (void)published;
  qdzRegisterEngineClasses([](TqdzReport* Report) { return std::make_unique<TqdzEngine>(Report); },
                           qdzPreviewPagesClass(), qdzOutlineClass());
}

namespace {

// A program holding the engine makes every report's engine from it.
[[maybe_unused]] const bool kEngineRegistered = (qdzRegisterEngine(), true);

}  // namespace

}  // namespace quil
