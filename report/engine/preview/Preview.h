#pragma once
// The control that shows a report's prepared pages: a main page surface, a
// narrow one of thumbnails, the outline tree, a splitter, a message panel
// with a cancel button and a hint callout. It zooms and navigates, runs the
// commands on the prepared pages (print, save, load, export, page setup,
// add and delete pages, refresh, clear) and shows the pages as the engine
// makes them. The report hands it its store and calls it while preparing;
// the preview window holds one (PreviewControl.h).
#include <QWidget>
#include <functional>
#include <string>

#include "report/engine/model/ReportBases.h"
#include "report/engine/model/ReportOptions.h"
#include "report/engine/preview/PreviewControl.h"

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quil {

class TqdzPreviewWorkspace;
class TqdzSplitter;

class TqdzPreview : public QWidget, public TqdzCustomPreview, public TqdzPreviewControl {
public:
  explicit TqdzPreview(QWidget* Parent = nullptr);
  // Detaches itself from its report.
  ~TqdzPreview() override;
  TqdzPreview(const TqdzPreview&) = delete;
  TqdzPreview& operator=(const TqdzPreview&) = delete;

  // --- The report's side ---------------------------------------------------

  TCanvas* GetCanvas() override;
  // Once the store is set: options applied, pages laid out, first page.
  void Init() override;
  void ShowHint(const TRectF& ARect, const std::string& Text) override;
  void HideHint() override;
  void ClearBackBuffer() override;
  void Lock() override;
  void Unlock() override;
  void RefreshReport() override;
  void InternalOnProgressStart(TqdzReport* AReport, int ProgressType, int Progress) override;
  void InternalOnProgress(TqdzReport* AReport, int ProgressType, int Progress) override;
  void InternalOnProgressStop(TqdzReport* AReport, int ProgressType, int Progress) override;
  void SetPageNo(int Value) override;
  void SetPosition(int PageN, int Top) override;
  void Repaint() override;

  // --- The window's side ---------------------------------------------------

  QWidget* Widget() override { return this; }
  TComponent* Component() override { return this; }
  void SetHost(TqdzPreviewHost* Value) override { FHost = Value; }
  TqdzPreviewOptions* ReportPreviewOptions() override;
  std::string ReportName() override;
  bool HasDrillDown() override;
  void SetDrillDown(bool Expand) override;
  void ClosePreviewEvent(TObject* Sender) override;
  bool EngineFinalPass() override;
  void SetDoubleBuffered(bool Value) override;
  std::vector<TqdzExportFilterInfo> ExportFilters() override;

  int PageNo() const override { return FPageNo; }
  // The store's pages; 0 without a store.
  int PageCount() override;
  void First() override { SetPageNo(1); }
  void Prior() override { SetPageNo(FPageNo - 1); }
  void Next() override { SetPageNo(FPageNo + 1); }
  void Last() override { SetPageNo(PageCount()); }
  int GetTopPosition();
  double Zoom() const override { return FZoom; }
  // Kept within 0.25 .. 5; the zoom mode becomes zmDefault.
  void SetZoom(double Value) override;
  TqdzZoomMode ZoomMode() const override { return FZoomMode; }
  void SetZoomMode(TqdzZoomMode Value) override;
  bool Running() const override { return FRunning; }
  bool Locked() const { return FLocked; }
  bool OutlineVisible() const override;
  void SetOutlineVisible(bool Value) override;
  bool ThumbnailVisible() const override;
  void SetThumbnailVisible(bool Value) override;
  int OutlineWidth() const;
  void SetOutlineWidth(int Value);
  void ExpandOutline(bool Expand) override;
  // Delta's sign counts: a zoom step of 0.1 (never below 0.3) or a scroll
  // of 20 pixels.
  void MouseWheelScroll(int Delta, bool Horz, bool Zoom) override;

  // None of the commands does anything while the report prepares.
  void Print() override;
  // Asks for the file through the host services' prompt.
  void SaveToFile() override;
  void SaveToFile(const std::string& FileName);
  void LoadFromFile() override;
  // A missing file loads nothing.
  void LoadFromFile(const std::string& FileName);
  // Through an export filter (a TqdzCustomExportFilter).
  void Export(TComponent* Filter);
  void ExportByIndex(int Index) override;
  void PageSetupDlg() override;
  void PageSetupDialog() { PageSetupDlg(); }
  void Edit() override;
  void EditTemplate();
  void AddPage();
  void DeletePage();
  void Clear();
  void Cancel() override;
  void ShowMessage(const std::string& Text);
  void HideMessage();
  // Lays the pages out again at the zoom (which a fitting zoom mode
  // recomputes from the space there is).
  void UpdatePages();
  // The outline tree again from the store's outline.
  void UpdateOutline();

  TqdzPreviewWorkspace* Workspace() const { return FWorkspace; }
  TqdzPreviewWorkspace* Thumbnail() const { return FThumbnail; }
  QTreeWidget* Outline() const { return FOutline; }
  QMenu* OutlinePopup() const { return FOutlinePopup; }
  TqdzSplitter* Splitter() const { return FSplitter; }
  QFrame* MessagePanel() const { return FMessagePanel; }
  QLabel* MessageLabel() const { return FMessageLabel; }
  QPushButton* CancelButton() const { return FCancelButton; }
  QLabel* HintPanel() const { return FHintPanel; }

  TAlphaColor OutlineColor = 0xFFFFFFFF;
  bool AllowF3 = false;

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  // Both workspaces drawn again.
  void RepaintWorkspaces();
  void AddOutlineLevel(QTreeWidgetItem* Parent);
  void PageChanged();
  // A command that locks: F between Lock and Unlock, Unlock on every path.
  template <class F>
  void UnderLock(F&& Command);
  // The report prepared again from the preview's own commands, the one way
  // they take: refused, naming what holds the preview, when the report's
  // template holds it and reading the template back after the run would
  // free it. False when the preview was freed meanwhile all the same (by
  // the program's code during the run), and nothing more of it may be
  // touched.
  bool PrepareReportAgain();

  TqdzPreviewHost* FHost = nullptr;
  // The report shown, linked so that its end clears the control.
  TqdzReport* FLinkedReport = nullptr;
  TqdzPreviewWorkspace* FWorkspace;
  TqdzPreviewWorkspace* FThumbnail;
  TqdzSplitter* FSplitter;
  QTreeWidget* FOutline;
  QMenu* FOutlinePopup;
  QFrame* FMessagePanel;
  QLabel* FMessageLabel;
  QPushButton* FCancelButton;
  QLabel* FHintPanel;
  bool FLocked = false;
  int FPageNo = 1;
  bool FRefreshing = false;
  bool FRunning = false;
  double FZoom = 1.0;
  TqdzZoomMode FZoomMode = zmDefault;
};

}  // namespace quil
