// The engine's run: passes, pages, columns and the page-level outline.
#include "report/engine/run/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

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

// The lowest point a view's frame and shadow draw (its top when they draw
// nothing): a side line down to the box's bottom and half its width past it
// (a double line's outer stroke a width further), a shadow its width past it.
double FrameBottom(const TqdzView& View, double Top, double Bottom) {
  const TqdzFrame& frame = *View.Frame();
  double result = frame.DropShadow() ? Bottom + frame.ShadowWidth() : Top;
  const TqdzFrameTypes typ = frame.Typ();
  if (typ != 0 && frame.Color() != 0 && frame.Width() != 0) {
    double width = frame.Width();
    for (const TqdzFrameLine* line : {frame.LeftLine(), frame.RightLine(), frame.TopLine(), frame.BottomLine()})
      width = std::max(width, line->Width());
    const double reach = width * (frame.Style() == fsDouble ? 1.5 : 0.5);
    const bool down = (typ & (qdzFrameType(ftLeft) | qdzFrameType(ftRight) | qdzFrameType(ftBottom))) != 0;
    result = std::max(result, (down ? Bottom : Top) + reach);
  }
  return result;
}

// Where what an object draws ends, as the renderer draws it: a memo's text
// where its last line is laid, inside the rectangle it is clipped to, and
// its box only when something is drawn down to it (a fill, underlines, a
// highlight that may bring a fill); a frame's lines and a shadow past the
// box; any other view its box. An object drawn nowhere (hidden, a subreport,
// an empty memo with nothing around its text) ends at its top.
double DrawnBottom(TqdzComponent* Obj) {
  if (!Obj->Visible() || dynamic_cast<TqdzSubreport*>(Obj)) return Obj->Top();
  const double bottom = Obj->Top() + Obj->Height();
  auto* view = dynamic_cast<TqdzView*>(Obj);
  if (!view) return bottom;
  const double frame = FrameBottom(*view, Obj->Top(), bottom);
  auto* memo = dynamic_cast<TqdzCustomMemoView*>(Obj);
  if (!memo || dynamic_cast<TqdzDMPMemoView*>(Obj) || memo->Color() != 0 || memo->Underlines() ||
      !memo->Highlight()->Condition().empty())
    return std::max(bottom, frame);
  // The text's rectangle, as the memo lays it out before drawing.
  const auto [top, end] = memo->TextRows(Obj->Top(), bottom, 1);
  const double rectTop = static_cast<double>(top), rectBottom = static_cast<double>(end);
  double text = Obj->Top();
  if (const double calc = memo->CalcHeight(); calc > 0) {
    const double lines = std::max(calc - 4 - memo->AdjustCalcHeight(), 0.0);
    if (memo->Rotation() != 0 || memo->VAlign() == vaBottom)
      text = rectBottom;
    else if (memo->VAlign() == vaCenter)
      text = (rectTop + rectBottom + lines) / 2;
    else
      text = rectTop + lines;
    text = std::min(text, rectBottom);
  }
  return std::max(text, frame);
}

// A band at the end of a page or column is drawn where the page puts it,
// whatever the run makes it print (its subreports' rows, a text grown):
// what it draws below its top (returned) must end within Room, the paper's
// end or the top of what prints below it, or it would be lost below the
// paper or drawn over that. The run stops there instead, naming the band.
double CheckPageEndBandHolds(const TqdzBand* Band, double Room) {
  double needed = 0;
  for (TqdzComponent* obj : Band->Objects()) needed = std::max(needed, DrawnBottom(obj));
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
        if (GetDoublePass() && !report->Terminated()) {
          TotalPages = Store().GetCount();
          Store().CurPage = Store().GetCount() - 1;
          Store().ClearFirstPassPages();
          FAggregates->ClearValues();
          FinalPass = true;
          FirstRows();
          RunReportPages();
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
  FHeaderList.Clear();
  FPageStartBands.clear();
  FDeferredSubreports.clear();
  FCellRests.clear();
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
  const auto giveBack = [&] {
    // An event that freed one of them stopped the run: the others go back.
    for (size_t i = 0; i < loose.size(); ++i) {
      if (Report()->FreedDuringRun(loose[i])) continue;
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
  if (title) FHeaderList.RemoveItem(title);
  AddPageOutline();
  RunDeferredSubreports();
}

void TqdzEngine::RunDeferredSubreports() {
  // The page's start is whole (its headers listed for the pages the
  // subreports may run on to): they start below it.
  const std::vector<TDeferredSubreports> deferred = std::exchange(FDeferredSubreports, {});
  const double floor = CurY;
  for (const TDeferredSubreports& d : deferred) CheckSubReports(d.Band, d.Top, floor);
}

void TqdzEngine::AddPage() {
  FPrevFooterHeight = 0;
  Store().AddPage(FPage);
  CurY = 0;
  if (FMaxPages > 0 && Store().GetCount() > FMaxPages)
    StopAtLimit("The report has more pages than its limit of " + std::to_string(FMaxPages));

  TqdzOverlay* overlay = PageEnds().Overlay;
  if (overlay && !overlay->PrintOnTop()) {
    ShowBand(overlay);
    CurY = 0;
  }

  FFirstColumnY = 0;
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
    if (Store().CurPage != startPage) break;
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

void TqdzEngine::NewPage() {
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
  if (FKeeping) {
    if (FKeepFooter) FAggregates->DeleteValue(FKeepBand);
    Store().CutObjects(FKeepPosition);
    CurY = Store().GetLastY(0);
  }
  FLastBandOnPage = FCurBand;
  EndColumn();
  AddColumn();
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
  const TStringList* positions = FPage->ColumnPositions();
  double x = 0;
  if (positions && CurColumn - 1 < positions->Count()) x = qdzStrToFloat(positions->Get(CurColumn - 1)) * kMM;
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
  TqdzBand* footer = PageEnds().ColumnFooter;
  if (!footer) return;
  const TqdzScopedValue<bool> onParent(FSubreportsOnParent, true);
  // What the column footer draws may reach down to the page footer's
  // first object when the page footer prints on this page, else to the
  // paper's end.
  double below = PaperEnd();
  if (TqdzPageFooter* pageFooter = PageEnds().PageFooter; pageFooter && PageFooterPrintsHere()) {
    const double top = GetPageHeight() - pageFooter->Height();
    for (TqdzComponent* obj : pageFooter->Objects())
      if (obj->Visible()) below = std::min(below, top + obj->Top());
  }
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

void TqdzEngine::NoRoomOnNewPage(const TqdzBand* Band, double Height, double Room) {
  throw DoesNotFit(Band, Height, "a new page leaves it " + RoomText(std::max(Room, 0.0), Height));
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
