/*
 * Shows the prepared pages of a report in a Qt widget, with a main workspace, a thumbnail strip
 * and an outline tree beside it. Init links the report and copies its options; after that
 * UpdatePages turns the page store, zoom mode and widget size into the workspaces' page lists.
 * While the engine runs, its progress callbacks add pages and set FRunning, which makes most
 * commands return at once. Lock and Unlock bracket work that changes the store, since UpdatePages
 * does nothing while locked. Page numbers here count from 1, the store's indexes from 0.
 */
#include "report/engine/preview/Preview.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <exception>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/ObjectRegistry.h"
#include "foundation/runtime/Rounding.h"
#include "report/engine/core/FastCanvas.h"
#include "report/engine/core/HostServices.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DesignRegistries.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/preview/PreviewWorkspace.h"

namespace quil {

namespace {

// Bounds for both a zoom set by SetZoom and one worked out by a fitting mode in UpdatePages.
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 5;
// What the surfaces keep free of pages at the right: the vertical bar and
// a margin.
constexpr int kBarSpace = 26;
// Pages shown one by one while the engine makes them; later ones wait for
// the page update after the run.
constexpr int kPagesShownWhileRunning = 50;
// Data slots of an outline item: its page number, counted from 1, and the top position on that
// page. AddOutlineLevel writes them and the click handler reads them.
constexpr int kTagRole = Qt::UserRole;
constexpr int kTagFloatRole = Qt::UserRole + 1;

std::string Msg(const char* Name) { return qdzResources().Get(Name); }

// The filter of the prepared-report files, for both prompts.
std::string PreparedReportFilter() { return Msg("clQDP3files") + " (*.qdp3)|*.qdp3"; }

// Replaces the extension, or appends one when the last path part has none. A dot counts only after
// the last slash: "june.tmp" gives "june.qdp3", while "v1.2/june" has its dot in the folder and
// gives "v1.2/june.qdp3".
std::string WithExtension(const std::string& FileName, const std::string& Ext) {
  const size_t slash = FileName.find_last_of('/');
  const size_t dot = FileName.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return FileName.substr(0, dot) + Ext;
  return FileName + Ext;
}

// Runs a handler of a Qt event so that nothing it raises leaves it: the
// error is shown in a message box and the handler's work stops there.
template <class F>
void Guarded(F&& Handler) noexcept {
  try {
    Handler();
  } catch (const std::exception& e) {
    qdzErrorMsg(e.what());
  } catch (...) {
    qdzErrorMsg("Unknown error");
  }
}

// The object of the report's template that owns the preview, at any
// remove (a band, a page, an object of theirs, or what one of them owns):
// the report frees it as it reads its template back. Null when none does.
const TqdzComponent* TemplateHolder(const TComponent& Preview, const TqdzReport& Report) {
  // The outer loop climbs the owners and the inner one climbs each owner's parents to see whether
  // they lead to the report. Being owned directly by the report does not count, so the report
  // itself is skipped.
  for (const TComponent* owner = Preview.Owner(); owner; owner = owner->Owner()) {
    const auto* component = dynamic_cast<const TqdzComponent*>(owner);
    if (!component || component == &Report) continue;
    for (const TqdzComponent* parent = component->Parent(); parent; parent = parent->Parent())
      if (parent == &Report) return component;
  }
  return nullptr;
}

void RepaintWorkspace(QWidget* W) {
  W->update();
  for (QWidget* child : W->findChildren<QWidget*>()) child->update();
}

}  // namespace

// Builds the child widgets and wires their callbacks. The layout runs from left to right as
// outline, thumbnails, splitter and workspace, and only the workspace stretches. The children are
// parented to the preview or to one of its panels, so Qt deletes them with it.
TqdzPreview::TqdzPreview(QWidget* Parent) : QWidget(Parent) {
  UseReportHints = true;
  resize(100, 100);
  setFocusPolicy(Qt::StrongFocus);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  FOutlinePopup = new QMenu(this);
  QObject::connect(FOutlinePopup->addAction(QString::fromStdString(qdzGet(601))), &QAction::triggered,
                   [this] { Guarded([this] { ExpandOutline(false); }); });
  QObject::connect(FOutlinePopup->addAction(QString::fromStdString(qdzGet(600))), &QAction::triggered,
                   [this] { Guarded([this] { ExpandOutline(true); }); });

  FOutline = new QTreeWidget(this);
  FOutline->setHeaderHidden(true);
  FOutline->setContextMenuPolicy(Qt::CustomContextMenu);
  FOutline->setVisible(false);
  QObject::connect(FOutline, &QWidget::customContextMenuRequested,
                   [this](const QPoint& P) { FOutlinePopup->popup(FOutline->viewport()->mapToGlobal(P)); });
  QObject::connect(FOutline, &QTreeWidget::itemClicked, [this](QTreeWidgetItem* Item, int) {
    if (!Item) return;
    Guarded([&] {
      SetPosition(Item->data(0, kTagRole).toInt(),
                  static_cast<int>(std::trunc(Item->data(0, kTagFloatRole).toDouble())));
      setFocus();
    });
  });
  layout->addWidget(FOutline);

  FThumbnail = new TqdzPreviewWorkspace(this);
  FThumbnail->setVisible(false);
  FThumbnail->Zoom = 0.1;
  FThumbnail->IsThumbnail = true;
  FThumbnail->Preview = this;
  layout->addWidget(FThumbnail);

  FSplitter = new TqdzSplitter(this);
  FSplitter->setFixedWidth(4);
  FSplitter->setVisible(false);
  // Moving the splitter changes the workspace's width, which a fitting zoom depends on.
  FSplitter->OnMove = [this] { Guarded([this] { UpdatePages(); }); };
  layout->addWidget(FSplitter);

  FWorkspace = new TqdzPreviewWorkspace(this);
  FWorkspace->Preview = this;
  // The focus given to the preview goes to the pages, whose workspace
  // takes the scrolling keys; the keys it leaves come back up here.
  setFocusProxy(FWorkspace);
  FWorkspace->OnPreviewClick = [] {};
  FWorkspace->OnPreviewDblClick = [this] {
    if (OnDblClickHandler) Guarded(OnDblClickHandler);
  };
  FWorkspace->OnFormDblClick = [this] {
    if (FHost) Guarded([this] { FHost->PreviewDblClick(); });
  };
  FWorkspace->OnMouseUp = [this](QMouseEvent& Event) {
    if (!OnWorkspaceMouseUp) return;
    // The event's position is relative to the workspace, while the handler is given coordinates of
    // the whole preview.
    const QPointF p = FWorkspace->mapTo(this, Event.position());
    Guarded([&] { OnWorkspaceMouseUp(Event.button() == Qt::RightButton, p.x(), p.y()); });
  };
  FWorkspace->OnMouseWheel = [this](QWheelEvent& Event, bool& Handled) {
    // Without a handler the event stays unhandled and Handled keeps the value it came with.
    if (!OnMouseWheelHandler) return;
    const QPoint delta = Event.angleDelta();
    // Horizontal only when there is no vertical movement at all; with both present the vertical
    // delta is passed on.
    const bool horizontal = delta.y() == 0 && delta.x() != 0;
    OnMouseWheelHandler(horizontal ? delta.x() : delta.y(), horizontal, (Event.modifiers() & Qt::ControlModifier) != 0);
    Handled = true;
  };
  layout->addWidget(FWorkspace, 1);

  // The message panel and the hint panel below are left out of the layout. They float over the
  // pages and are placed by ShowMessage and ShowHint.
  FMessagePanel = new QFrame(this);
  FMessagePanel->setFrameShape(QFrame::Panel);
  FMessagePanel->setAutoFillBackground(true);
  FMessagePanel->setGeometry(0, 0, 0, 0);
  FMessagePanel->setVisible(false);
  FMessageLabel = new QLabel(FMessagePanel);
  FMessageLabel->setAlignment(Qt::AlignCenter);
  FMessageLabel->setGeometry(4, 20, 255, 20);
  FCancelButton = new QPushButton(QString::fromStdString(Msg("clCancel")), FMessagePanel);
  FCancelButton->setGeometry(92, 44, 75, 25);
  FCancelButton->setVisible(false);
  QObject::connect(FCancelButton, &QPushButton::clicked, [this] {
    if (Report()) Report()->SetTerminated(true);
  });

  FHintPanel = new QLabel(this);
  FHintPanel->setFrameShape(QFrame::Box);
  FHintPanel->setAutoFillBackground(true);
  FHintPanel->setAlignment(Qt::AlignCenter);
  FHintPanel->setWordWrap(true);
  FHintPanel->setGeometry(0, 0, 100, 40);
  FHintPanel->setVisible(false);
}

TqdzPreview::~TqdzPreview() {
  // The report may have been given another preview meanwhile, and that link must stay.
  if (Report() && Report()->Preview() == this) Report()->SetPreview(nullptr);
}

// Drops the pointers to a report that is being destroyed. The workspaces lose their page lists and
// store pointers first, so that neither is left pointing at the report's pages once the report is
// gone.
void TqdzPreview::Notification(TComponent* AComponent, TOperation Operation) {
  TqdzCustomPreview::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == static_cast<TComponent*>(FLinkedReport)) ClearLink(FLinkedReport);
  if (Operation == opRemove && AComponent == Report()) {
    FWorkspace->ClearPageList();
    FThumbnail->ClearPageList();
    FWorkspace->PreviewPages = nullptr;
    FThumbnail->PreviewPages = nullptr;
    SetReport(nullptr);
    SetPreviewPages(nullptr);
  }
}

// --- The report's side ---------------------------------------------------------

// The store lays the pages' text out through the main workspace's canvas.
TCanvas* TqdzPreview::GetCanvas() { return FWorkspace->FastCanvas(); }

// Attaches the preview to its current report and applies the report's options. It does nothing
// without a report, so the report has to be set first.
void TqdzPreview::Init() {
  if (!Report()) return;
  SetLink(FLinkedReport, Report());
  FWorkspace->PreviewPages = PreviewPages();
  FThumbnail->PreviewPages = PreviewPages();
  AllowF3 = false;
  const TqdzPreviewOptions& options = *Report()->PreviewOptions();
  SetOutlineWidth(options.OutlineWidth);
  SetOutlineVisible(options.OutlineVisible);
  // Comes after the outline, and showing one pane hides the other, so the thumbnails win when the
  // options ask for both.
  SetThumbnailVisible(options.ThumbnailVisible);
  // The fields are set directly because SetZoom would switch the mode to zmDefault and lose the
  // one from the options.
  FZoomMode = options.ZoomMode;
  FZoom = options.Zoom;
  UpdatePages();
  UpdateOutline();
  First();
}

// Places the hint under the rectangle, centred on it, with text wrapped at 200 pixels. For a
// rectangle from 50 to 150 and text 100 wide and 14 high, the panel is 106 by 35 with its left
// edge at 100 - 53 = 47.
void TqdzPreview::ShowHint(const TRectF& ARect, const std::string& Text) {
  const QFontMetrics metrics(FHintPanel->font());
  const QRect text =
      metrics.boundingRect(QRect(0, 0, 200, 1000), Qt::TextWordWrap | Qt::AlignLeft, QString::fromStdString(Text));
  // The callout's point: the panel's frame stands in for it.
  constexpr int kCalloutLength = 11;
  const int w = text.width() + 6;
  const int h = text.height() + kCalloutLength + 10;
  const int x = RoundToInt((ARect.Left + ARect.Right) / 2 - w / 2.0);
  FHintPanel->setText(QString::fromStdString(Text));
  FHintPanel->setGeometry(x, RoundToInt(ARect.Bottom), w, h);
  FHintPanel->raise();
  FHintPanel->setVisible(true);
}

void TqdzPreview::HideHint() { FHintPanel->setVisible(false); }

void TqdzPreview::ClearBackBuffer() { FWorkspace->ClearBackBuffer(); }

// Locks are not counted: a second Lock changes nothing, and one Unlock releases them all.
// SetDrillDown relies on this when it locks and then calls RefreshReport, which locks again.
void TqdzPreview::Lock() {
  FLocked = true;
  FWorkspace->SetLocked(true);
  FThumbnail->SetLocked(true);
}

void TqdzPreview::Unlock() {
  HideMessage();
  // The flag has to fall before UpdatePages, which returns at once while it is set.
  FLocked = false;
  FWorkspace->SetLocked(false);
  FThumbnail->SetLocked(false);
  UpdatePages();
  RepaintWorkspaces();
}

// Runs a command between Lock and Unlock. An error still unlocks the preview and then goes on to
// the caller.
template <class F>
void TqdzPreview::UnderLock(F&& Command) {
  Lock();
  try {
    Command();
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

// Runs the report once more and tells whether this preview survived. The run may free the preview,
// so after false the caller must return without touching a member. With DestroyForms set, a
// preview held by an object of the template is refused before the run starts.
bool TqdzPreview::PrepareReportAgain() {
  TqdzReport* report = Report();
  if (report->EngineOptions()->DestroyForms())
    if (const TqdzComponent* holder = TemplateHolder(*this, *report))
      throw Exception("The preview " + (Name().empty() ? std::string() : Name() + " ") +
                      "cannot prepare its report again: " + holder->Name() +
                      " of the report holds it, and reading the template back after the run would free it");
  const ObjectRef self(this);
  report->PrepareReport(true);
  return self.IsAlive();
}

// Runs the report again while keeping the reader's place. FRefreshing makes the progress callbacks
// leave the pages and the drill state alone, so the old view is not cleared and rebuilt page by
// page during the run.
void TqdzPreview::RefreshReport() {
  if (!Report()) return;
  const TPoint offset = FWorkspace->Offset();
  const int page = FWorkspace->PageNo;
  auto finish = [&] {
    Unlock();
    FRefreshing = false;
  };
  // Refused before anything of the preview changes.
  Lock();
  FRefreshing = true;
  const ObjectRef self(this);
  try {
    // The preview is gone here, so not even finish may run: it would write to freed members.
    if (!PrepareReportAgain()) return;
    // Only the preview's own flag and the thumbnails are released, so UpdatePages can work while
    // the main workspace stays locked until finish.
    FLocked = false;
    FThumbnail->SetLocked(false);
    // The old page is kept if it still exists: from page 7, a run that gives 12 pages stays on 7
    // and one that gives 5 goes to 1.
    FPageNo = PageCount() < page ? 1 : page;
    UpdatePages();
    UpdateOutline();
  } catch (...) {
    // The run may have freed the preview before it threw, so the cleanup is done only on a living
    // one.
    if (self.IsAlive()) finish();
    throw;
  }
  finish();
  // The offset goes back only after finish, whose Unlock rebuilds the page lists once more.
  FWorkspace->SetOffset(offset);
  FWorkspace->SetLocked(false);
  RepaintWorkspaces();
  // Above only the number was changed; this also moves both workspaces to page 1 and reports the
  // change.
  if (PageCount() < page) SetPageNo(1);
}

void TqdzPreview::InternalOnProgressStart(TqdzReport*, int, int) {
  if (FRefreshing) return;
  // Clear refuses to work while FRunning is set, so it has to come before the flag.
  Clear();
  if (Report()) Report()->DrillState().Clear();
  FRunning = true;
  if (FHost) FHost->UpdateControls();
}

// Takes in the page the engine has just made; Progress is its index, counted from 0. Pages are
// shown only in the final pass, as those of earlier passes are not the result. The first two calls
// lay everything out anew and go to page 1, later ones just append and refresh the scroll bars.
void TqdzPreview::InternalOnProgress(TqdzReport*, int, int Progress) {
  if (FRefreshing) {
    PageChanged();
    return;
  }
  const bool finalPass = EngineFinalPass();
  if (finalPass && PreviewPages()) {
    const TPointF size = PreviewPages()->GetPageSize(Progress);
    // Indexes 0 to 49 are added here. InternalOnProgressStop lays out the full list.
    if (Progress < kPagesShownWhileRunning) {
      FWorkspace->AddPage(RoundToInt(size.X), RoundToInt(size.Y));
      FWorkspace->CalcPageBounds(FWorkspace->width() - kBarSpace);
    }
  }
  if (Progress == 0) {
    SetPageNo(1);
    if (finalPass) UpdatePages();
    if (FHost) FHost->SetCancelCaption(Msg("clCancel"));
  } else if (Progress == 1) {
    SetPageNo(1);
    if (finalPass) UpdatePages();
  } else {
    PageChanged();
    if (finalPass) FWorkspace->UpdateScrollBars();
  }
  // The run holds the thread, so without this the window would neither repaint nor take a click on
  // Cancel until the end.
  qdzHostServices().ProcessMessages();
}

void TqdzPreview::InternalOnProgressStop(TqdzReport*, int, int) {
  if (FRefreshing) return;
  // Has to be cleared before UpdatePages, which leaves the thumbnails empty during a run.
  FRunning = false;
  PageChanged();
  FWorkspace->UpdateScrollBars();
  FThumbnail->UpdateScrollBars();
  UpdatePages();
  UpdateOutline();
  if (FHost) {
    FHost->SetCancelCaption(Msg("clClose"));
    FHost->ClearMessage();
    FHost->UpdateControls();
  }
}

void TqdzPreview::PageChanged() {
  if (OnPageChangedHandler) OnPageChangedHandler(FPageNo);
}

// Makes a page current and scrolls both workspaces to it. The number is clamped: with 12 pages, 0
// gives 1 and 99 gives 12. With no pages nothing changes and the handler is not called.
void TqdzPreview::SetPageNo(int Value) {
  const int count = PageCount();
  if (count <= 0) return;
  FPageNo = std::clamp(Value, 1, count);
  FWorkspace->PageNo = FPageNo;
  FThumbnail->PageNo = FPageNo;
  FWorkspace->SetToPageNo(FPageNo);
  FThumbnail->SetToPageNo(FPageNo);
  PageChanged();
}

void TqdzPreview::SetPosition(int PageN, int Top) {
  const int count = PageCount();
  // The upper limit is applied first, so an empty store turns the number into 0 and the next line
  // makes it 1.
  if (PageN > count) PageN = count;
  if (PageN <= 0) PageN = 1;
  FWorkspace->SetPosition(PageN, Top);
}

int TqdzPreview::GetTopPosition() { return FWorkspace->GetTopPosition(); }

void TqdzPreview::Repaint() { RepaintWorkspaces(); }

void TqdzPreview::RepaintWorkspaces() {
  RepaintWorkspace(FWorkspace);
  RepaintWorkspace(FThumbnail);
}

// --- The window's side ---------------------------------------------------------

TqdzPreviewOptions* TqdzPreview::ReportPreviewOptions() { return Report() ? Report()->PreviewOptions() : nullptr; }

std::string TqdzPreview::ReportName() { return Report() ? Report()->ReportOptions()->Name : std::string(); }

bool TqdzPreview::HasDrillDown() {
  if (!Report()) return false;
  for (TqdzComponent* c : Report()->GetAllObjects())
    if (auto* header = dynamic_cast<TqdzGroupHeader*>(c); header && header->DrillDown()) return true;
  return false;
}

// Opens or closes the drill-down groups together by setting the flag on their headers and running
// the report again.
void TqdzPreview::SetDrillDown(bool Expand) {
  if (!Report()) return;
  Lock();
  for (TqdzComponent* c : Report()->GetAllObjects())
    if (auto* header = dynamic_cast<TqdzGroupHeader*>(c); header && header->DrillDown())
      header->SetExpandDrillDown(Expand);
  // Cleared here because a refresh does not do it: InternalOnProgressStart returns early while
  // FRefreshing is set.
  Report()->DrillState().Clear();
  const ObjectRef self(this);
  RefreshReport();
  // The refresh may have freed the preview. After collapsing, the view returns to the top of the
  // first page, as SetPosition turns 0 into 1.
  if (self.IsAlive() && !Expand) SetPosition(0, 0);
}

void TqdzPreview::ClosePreviewEvent(TObject* Sender) {
  if (Report() && Report()->OnClosePreview) Report()->OnClosePreview(Sender);
}

// Tells whether the engine is in its last pass; false as well when there is no page store or no
// engine.
bool TqdzPreview::EngineFinalPass() {
  TqdzCustomPreviewPages* pages = PreviewPages();
  return pages && pages->Engine() && pages->Engine()->FinalPass;
}

void TqdzPreview::SetDoubleBuffered(bool Value) { FWorkspace->SetDoubleBuffered(Value); }

// Lists the registered filters with their index in the collection, which is what ExportByIndex
// expects. Entries of another type are skipped, so the indexes may have gaps: if entry 1 is
// skipped, the list holds 0 and 2.
std::vector<TqdzExportFilterInfo> TqdzPreview::ExportFilters() {
  std::vector<TqdzExportFilterInfo> filters;
  TqdzExportFilterCollection& all = qdzExportFilters();
  for (int i = 0; i < all.Count(); ++i) {
    auto* filter = dynamic_cast<TqdzCustomExportFilter*>(all.Items(i)->Filter);
    if (!filter) continue;
    filters.push_back({i, filter->GetDescription(), filter->ClassName()});
  }
  return filters;
}

int TqdzPreview::PageCount() { return PreviewPages() ? PreviewPages()->GetCount() : 0; }

// A zoom set by hand ends a fitting mode; otherwise UpdatePages would work out the fit again and
// overwrite it. A value of 10 is cut to 5.
void TqdzPreview::SetZoom(double Value) {
  FZoom = std::clamp(Value, kMinZoom, kMaxZoom);
  FZoomMode = zmDefault;
  UpdatePages();
}

void TqdzPreview::SetZoomMode(TqdzZoomMode Value) {
  FZoomMode = Value;
  UpdatePages();
}

// Asks for visibility relative to the preview, so the answer is right even before the preview
// itself is on screen, when isVisible would say false.
bool TqdzPreview::OutlineVisible() const { return FOutline->isVisibleTo(const_cast<TqdzPreview*>(this)); }

void TqdzPreview::SetOutlineVisible(bool Value) {
  // Read before anything is shown or hidden. The pages are laid out again only on a real change,
  // since that is when the workspace's width differs.
  const bool changed = OutlineVisible() != Value;
  // The splitter stays as long as one of the two panes is shown.
  FSplitter->setVisible(Value || ThumbnailVisible());
  FOutline->setVisible(Value);
  if (Value) FThumbnail->setVisible(false);
  if (FHost) {
    // The thumbnails' button lets go with the thumbnails it hides.
    if (Value) FHost->SetThumbnailDown(false);
    FHost->SetOutlineDown(Value);
  }
  if (changed) UpdatePages();
}

bool TqdzPreview::ThumbnailVisible() const { return FThumbnail->isVisibleTo(const_cast<TqdzPreview*>(this)); }

void TqdzPreview::SetThumbnailVisible(bool Value) {
  const bool changed = ThumbnailVisible() != Value;
  FSplitter->setVisible(Value || OutlineVisible());
  FThumbnail->setVisible(Value);
  if (Value) {
    FOutline->setVisible(false);
    FThumbnail->SetHScrollBarPosition(FThumbnail->HScrollBarPosition());
    FThumbnail->SetVScrollBarPosition(FThumbnail->VScrollBarPosition());
  }
  if (FHost) {
    if (Value) FHost->SetOutlineDown(false);
    FHost->SetThumbnailDown(Value);
  }
  if (changed) UpdatePages();
}

int TqdzPreview::OutlineWidth() const { return FOutline->width(); }

// Both panes get the same width, so swapping one for the other does not shift the pages. A
// negative width becomes 0.
void TqdzPreview::SetOutlineWidth(int Value) {
  FOutline->setFixedWidth(std::max(Value, 0));
  FThumbnail->setFixedWidth(std::max(Value, 0));
}

void TqdzPreview::ExpandOutline(bool Expand) {
  if (Expand)
    FOutline->expandAll();
  else
    FOutline->collapseAll();
  FWorkspace->setFocus();
}

// Only the sign of Delta matters: each call zooms by 0.1 or scrolls by 20. Zooming out stops at
// 0.3, above the general limit: from 0.35 a step down gives 0.3, not 0.25.
void TqdzPreview::MouseWheelScroll(int Delta, bool Horz, bool Zoom) {
  if (Delta == 0) return;
  const int sign = Delta > 0 ? 1 : -1;
  if (Zoom) {
    SetZoom(std::max(FZoom + sign * 0.1, 0.3));
    // UpdatePages returns before its own UpdateZoom when the preview is locked or empty, so the
    // host is told here too.
    if (FHost) FHost->UpdateZoom();
    return;
  }
  if (Horz)
    FWorkspace->SetHScrollBarPosition(FWorkspace->HScrollBarPosition() - sign * 20);
  else
    FWorkspace->SetVScrollBarPosition(FWorkspace->VScrollBarPosition() - sign * 20);
}

// --- Page update and outline ---------------------------------------------------

void TqdzPreview::UpdatePages() {
  // Rebuilds both page lists from the store. A locked preview, an empty store or a page of zero
  // height leaves the existing layout and zoom as they are.
  if (FLocked || PageCount() == 0) return;
  // The current page alone decides the fit, and the resulting zoom applies to every page.
  const TPointF size = PreviewPages()->GetPageSize(FPageNo - 1);
  const double w = size.X;
  const double h = size.Y;
  if (h == 0) return;
  // A fitting zoom needs room: a window too small for a page keeps the
  // zoom it had, and a fit is kept within the zoom's limits.
  auto fit = [&](double Space, double Length) {
    if (Space > 0 && Length > 0) FZoom = std::clamp(Space / Length, kMinZoom, kMaxZoom);
  };
  if (FZoomMode == zmWholePage) {
    // The side that fills more of the window limits the zoom. A page of 800 by 1000 in a window of
    // 1000 by 900 takes 0.8 of the width and 1.11 of the height, so the height decides: (900 - 26)
    // / 1000 = 0.874.
    if (height() > 0 && width() > 0 && h / height() < w / width())
      fit(FWorkspace->width() - kBarSpace, w);
    else
      fit(FWorkspace->height() - kBarSpace, h);
  } else if (FZoomMode == zmPageWidth) {
    fit(FWorkspace->width() - kBarSpace, w);
  }

  FWorkspace->Zoom = FZoom;
  FThumbnail->Zoom = 0.1;
  FWorkspace->ClearPageList();
  FThumbnail->ClearPageList();
  const int count = PageCount();
  for (int i = 0; i < count; ++i) {
    const TPointF page = PreviewPages()->GetPageSize(i);
    FWorkspace->AddPage(RoundToInt(page.X), RoundToInt(page.Y));
    // During a run the thumbnail list stays empty; InternalOnProgressStop clears FRunning and
    // fills it.
    if (!FRunning) FThumbnail->AddPage(RoundToInt(page.X), RoundToInt(page.Y));
  }
  FWorkspace->CalcPageBounds(FWorkspace->width() - kBarSpace);
  if (!FRunning) FThumbnail->CalcPageBounds(FThumbnail->width() - kBarSpace);
  FWorkspace->UpdateScrollBars();
  FThumbnail->UpdateScrollBars();
  FWorkspace->SetHScrollBarPosition(FWorkspace->HScrollBarPosition());
  FWorkspace->SetVScrollBarPosition(FWorkspace->VScrollBarPosition());
  if (FZoomMode == zmWholePage) SetPosition(FPageNo, 0);

  // During a refresh the repaint is left to Unlock and RefreshReport, once the new pages are in
  // place.
  if (!FRefreshing) RepaintWorkspaces();
  if (FHost) FHost->UpdateZoom();
}

void TqdzPreview::UpdateOutline() {
  // Updates are off while the tree is rebuilt, so it is painted once and not for each item.
  FOutline->setUpdatesEnabled(false);
  FOutline->clear();
  if (PreviewPages() && PreviewPages()->Outline()) {
    // The outline keeps a current level, and AddOutlineLevel reads from wherever it stands, so it
    // has to start at the root.
    PreviewPages()->Outline()->LevelRoot();
    AddOutlineLevel(nullptr);
  }
  if (Report() && Report()->PreviewOptions()->OutlineExpand) FOutline->expandAll();
  FOutline->setUpdatesEnabled(true);
}

// Adds the items of the outline's current level under Parent, or at the top of the tree when
// Parent is null, and calls itself for each item's children.
void TqdzPreview::AddOutlineLevel(QTreeWidgetItem* Parent) {
  TqdzCustomOutline* outline = PreviewPages()->Outline();
  const int count = outline->GetCount();
  for (int i = 0; i < count; ++i) {
    std::string text;
    int page = 0;
    int top = 0;
    outline->GetItem(i, text, page, top);
    auto* item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(FOutline);
    item->setText(0, QString::fromStdString(text));
    // The store counts pages from 0 and SetPosition from 1, so page 0 is kept as 1.
    item->setData(0, kTagRole, page + 1);
    item->setData(0, kTagFloatRole, static_cast<double>(top));
    outline->LevelDown(i);
    AddOutlineLevel(item);
    // Undoes LevelDown, so that the next GetItem reads this level again and not the children's.
    outline->LevelUp();
  }
}

// --- Commands ------------------------------------------------------------------

void TqdzPreview::Print() {
  if (FRunning || !PreviewPages()) return;
  // Tells the store which page is current before it prints; Export does the same.
  PreviewPages()->CurPreviewPage = FPageNo;
  try {
    PreviewPages()->Print();
  } catch (...) {
    // No Lock is taken here, but Unlock also hides the message panel, lays the pages out again and
    // repaints, whether printing succeeded or failed.
    Unlock();
    throw;
  }
  Unlock();
}

void TqdzPreview::SaveToFile() {
  if (FRunning || !PreviewPages()) return;
  // Said before a file is asked for.
  if (const std::string refusal = PreviewPages()->OutputRefusal("save"); !refusal.empty()) throw Exception(refusal);
  TqdzFilePrompt prompt;
  prompt.Kind = TqdzFilePromptKind::Save;
  prompt.Filter = PreparedReportFilter();
  prompt.DefaultExt = "qdp3";
  if (!qdzHostServices().PromptForFile(prompt)) return;
  RepaintWorkspace(FWorkspace);
  SaveToFile(WithExtension(prompt.FileName, ".qdp3"));
}

void TqdzPreview::SaveToFile(const std::string& FileName) {
  if (FRunning || !PreviewPages()) return;
  // The message needs no hiding of its own, because the Unlock at the end does it, after an error
  // too.
  UnderLock([&] {
    ShowMessage(Msg("clSaving"));
    PreviewPages()->SaveToFile(FileName);
  });
}

void TqdzPreview::LoadFromFile() {
  if (FRunning) return;
  TqdzFilePrompt prompt;
  prompt.Kind = TqdzFilePromptKind::Open;
  prompt.Filter = PreparedReportFilter();
  if (!qdzHostServices().PromptForFile(prompt)) return;
  RepaintWorkspace(FWorkspace);
  LoadFromFile(prompt.FileName);
}

void TqdzPreview::LoadFromFile(const std::string& FileName) {
  if (FRunning || !PreviewPages()) return;
  // Runs after success and failure alike. The page is set to 1 while still locked, so the layout
  // made by Unlock starts from a page the loaded file has, even if it is shorter than the old one.
  auto finish = [&] {
    SetPageNo(1);
    UpdateOutline();
    Unlock();
  };
  Lock();
  try {
    ShowMessage(Msg("clLoading"));
    PreviewPages()->LoadFromFile(FileName, false);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TqdzPreview::Export(TComponent* Filter) {
  if (FRunning || !PreviewPages()) return;
  PreviewPages()->CurPreviewPage = FPageNo;
  try {
    PreviewPages()->Export(Filter);
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

// Takes an index from ExportFilters; one outside the collection is ignored.
void TqdzPreview::ExportByIndex(int Index) {
  TqdzExportFilterCollection& all = qdzExportFilters();
  if (Index < 0 || Index >= all.Count()) return;
  Export(all.Items(Index)->Filter);
}

// Lets the user change the current prepared page. If the dialog asks for a rebuild, the page's
// paper and margins are copied to every report page of the template and the report is run again;
// otherwise only this prepared page is written back.
void TqdzPreview::PageSetupDlg() {
  if (FRunning || !PreviewPages() || !Report()) return;
  auto* page = dynamic_cast<TqdzReportPage*>(PreviewPages()->GetPage(FPageNo - 1));
  if (!page) return;
  bool needRebuild = false;
  if (!qdzHostServices().PageSettings(*page, *Report(), needRebuild)) return;
  if (needRebuild) {
    for (int i = 0; i < Report()->PagesCount(); ++i) {
      auto* target = dynamic_cast<TqdzReportPage*>(Report()->Pages(i));
      // Pages of another type carry no paper settings to change.
      if (!target) continue;
      target->SetOrientation(page->Orientation());
      target->SetPaperWidth(page->PaperWidth());
      target->SetPaperHeight(page->PaperHeight());
      target->SetPaperSize(page->PaperSize());
      target->SetLeftMargin(page->LeftMargin());
      target->SetRightMargin(page->RightMargin());
      target->SetTopMargin(page->TopMargin());
      target->SetBottomMargin(page->BottomMargin());
    }
    (void)PrepareReportAgain();
    // Leaves at once, whatever the run returned, because the preview may no longer exist.
    return;
  }
  UnderLock([&] { PreviewPages()->ModifyPage(FPageNo - 1, page); });
}

void TqdzPreview::Edit() {
  if (FRunning || !PreviewPages() || !Report()) return;
  // With no page at the current number there is nothing to design, and the preview is not locked.
  if (!PreviewPages()->GetPage(FPageNo - 1)) return;
  // Without a page designer nothing accepts the page, and it stays as it
  // is; a designer's errors go no further than this command.
  try {
    // By the time an error reaches the catch below, UnderLock has already unlocked the preview.
    UnderLock([&] { (void)Report()->DesignPreviewPage(); });
  } catch (const std::exception&) {
  }
}

void TqdzPreview::EditTemplate() {
  if (FRunning || !Report()) return;
  Report()->DesignReport(true);
}

void TqdzPreview::AddPage() {
  if (FRunning || !PreviewPages()) return;
  PreviewPages()->AddEmptyPage(FPageNo - 1);
  // The new page must be in the workspaces' lists before SetPageNo scrolls to the current number.
  UpdatePages();
  SetPageNo(FPageNo);
}

void TqdzPreview::DeletePage() {
  if (FRunning || !PreviewPages() || PageCount() == 0) return;
  PreviewPages()->DeletePage(FPageNo - 1);
  if (FPageNo >= PageCount()) SetPageNo(FPageNo - 1);
  UpdatePages();
  PageChanged();
}

// Empties the store and the view. Once no pages are left, the UpdatePages inside Unlock returns
// early, so the page lists and scroll ranges have to be reset by hand below.
void TqdzPreview::Clear() {
  if (FRunning || !PreviewPages()) return;
  UnderLock([&] { PreviewPages()->Clear(); });
  FWorkspace->ClearPageList();
  FThumbnail->ClearPageList();
  UpdateOutline();
  SetPageNo(1);
  FWorkspace->SetHScrollBarRange(0);
  FWorkspace->SetVScrollBarRange(0);
  if (ThumbnailVisible()) {
    FThumbnail->SetHScrollBarRange(0);
    FThumbnail->SetVScrollBarRange(0);
  }
}

void TqdzPreview::Cancel() {
  // Only raises a flag on the report. FRunning stays set until the engine reports its stop.
  if (FRunning && Report()) Report()->SetTerminated(true);
}

// Shows the panel centred across and a third of the free height down: in a preview of 860 by 675
// it stands at 300, 200.
void TqdzPreview::ShowMessage(const std::string& Text) {
  FMessagePanel->setGeometry((width() - 260) / 2, (height() - 75) / 3, 260, 75);
  FMessageLabel->setText(QString::fromStdString(Text));
  FMessagePanel->raise();
  FMessagePanel->setVisible(true);
  // Painted at once, because the work announced here keeps the event loop from running.
  FMessagePanel->repaint();
}

void TqdzPreview::HideMessage() {
  FMessagePanel->setVisible(false);
  FCancelButton->setVisible(false);
}

// --- Events --------------------------------------------------------------------

void TqdzPreview::keyPressEvent(QKeyEvent* Event) {
  // Ctrl+P, Ctrl+S and Ctrl+O work only when the report's options include the matching button.
  // Other keys, and all keys when there is no report, go to the base class.
  const TqdzPreviewOptions* options = ReportPreviewOptions();
  if (options && (Event->modifiers() & Qt::ControlModifier)) {
    const auto has = [&](TqdzPreviewButton B) { return (options->Buttons & qdzPreviewButton(B)) != 0; };
    if (Event->key() == Qt::Key_P && has(pbPrint)) return Guarded([this] { Print(); });
    if (Event->key() == Qt::Key_S && has(pbSave)) return Guarded([this] { SaveToFile(); });
    if (Event->key() == Qt::Key_O && has(pbLoad)) return Guarded([this] { LoadFromFile(); });
  }
  QWidget::keyPressEvent(Event);
}

void TqdzPreview::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // A fitting zoom depends on the widget's size, so the pages are laid out again.
  if (PreviewPages()) Guarded([this] { UpdatePages(); });
}

std::unique_ptr<TqdzPreviewControl> qdzNewPreviewControl() { return std::make_unique<TqdzPreview>(); }

}  // namespace quil
