#pragma once
// What the preview window and the preview control it holds ask of each
// other. The control stands on the report's model and the window on the
// UI layer, whose declarations name the same values (the mouse buttons), so
// neither includes the other's header: they meet through these two
// interfaces, which name neither.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/engine/model/ReportOptions.h"

class QWidget;

namespace quil {

class TComponent;
class TObject;

// The preview window's side: what the control tells the window it stands
// in.
class TqdzPreviewHost {
public:
  virtual ~TqdzPreviewHost() = default;
  // Enables the commands for the control's state (running, pages).
  virtual void UpdateControls() = 0;
  // The zoom box shows the control's zoom.
  virtual void UpdateZoom() = 0;
  virtual void SetOutlineDown(bool Value) = 0;
  virtual void SetThumbnailDown(bool Value) = 0;
  virtual void SetCancelCaption(const std::string& Value) = 0;
  // The status line's message panel is emptied.
  virtual void ClearMessage() = 0;
  // A double click on a page: leaves full-screen mode.
  virtual void PreviewDblClick() = 0;
};

// A registered export filter as the window's menus list it.
struct TqdzExportFilterInfo {
  int Index = 0;
  std::string Description;
  std::string ClassName;
};

// The preview control as its window drives it.
class TqdzPreviewControl {
public:
  using TPageChanged = std::function<void(int PageNo)>;
  // A mouse button released over the pages, at the control's point; Right
  // tells the right button.
  using TMouseUp = std::function<void(bool Right, double X, double Y)>;

  virtual ~TqdzPreviewControl() = default;

  virtual QWidget* Widget() = 0;
  // The control as the report sees it (a TqdzCustomPreview).
  virtual TComponent* Component() = 0;
  virtual void SetHost(TqdzPreviewHost* Value) = 0;

  // The control's report (from Init on): its preview options, its name
  // (empty without a report), whether it has group headers that drill
  // down, and the report's close-preview event.
  virtual TqdzPreviewOptions* ReportPreviewOptions() = 0;
  virtual std::string ReportName() = 0;
  virtual bool HasDrillDown() = 0;
  // Every drilling group header expanded (or collapsed), the drill state
  // forgotten, the report prepared again; after a collapse the view goes to
  // the top of the first page.
  virtual void SetDrillDown(bool Expand) = 0;
  virtual void ClosePreviewEvent(TObject* Sender) = 0;
  virtual bool EngineFinalPass() = 0;
  virtual void SetDoubleBuffered(bool Value) = 0;
  virtual std::vector<TqdzExportFilterInfo> ExportFilters() = 0;

  virtual void Init() = 0;
  virtual int PageNo() const = 0;
  virtual int PageCount() = 0;
  virtual void SetPageNo(int Value) = 0;
  virtual void First() = 0;
  virtual void Prior() = 0;
  virtual void Next() = 0;
  virtual void Last() = 0;
  virtual void SetPosition(int PageN, int Top) = 0;
  virtual double Zoom() const = 0;
  virtual void SetZoom(double Value) = 0;
  virtual TqdzZoomMode ZoomMode() const = 0;
  virtual void SetZoomMode(TqdzZoomMode Value) = 0;
  virtual bool Running() const = 0;
  virtual bool OutlineVisible() const = 0;
  virtual void SetOutlineVisible(bool Value) = 0;
  virtual bool ThumbnailVisible() const = 0;
  virtual void SetThumbnailVisible(bool Value) = 0;
  virtual void ExpandOutline(bool Expand) = 0;
  virtual void MouseWheelScroll(int Delta, bool Horz, bool Zoom) = 0;

  virtual void Print() = 0;
  virtual void SaveToFile() = 0;
  virtual void LoadFromFile() = 0;
  // Through the registered export filter of that index.
  virtual void ExportByIndex(int Index) = 0;
  virtual void PageSetupDlg() = 0;
  virtual void Edit() = 0;
  virtual void Cancel() = 0;

  // Set by the window.
  TPageChanged OnPageChangedHandler;
  std::function<void()> OnDblClickHandler;
  TMouseUp OnWorkspaceMouseUp;
  // The wheel over the pages, taken from the page surface when set: the
  // wheel's delta, whether it turned horizontally, whether Ctrl was held.
  std::function<void(int Delta, bool Horizontal, bool Ctrl)> OnMouseWheelHandler;
};

// A new preview control without parent (the window gives it one).
std::unique_ptr<TqdzPreviewControl> qdzNewPreviewControl();

}  // namespace quil
