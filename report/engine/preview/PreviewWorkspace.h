#pragma once
// The scrolling surface a preview shows its prepared pages on: the pages
// laid out in centred rows, painted through an off-screen buffer that a
// scroll shifts (only the exposed strips are drawn again), and the mouse
// turned into hand-drag scrolling, page selection and the store's object
// hits. A preview owns two: the main one and a narrow one of thumbnails.
// The workspace never owns the pages; it asks the store for their sizes,
// their drawing and the objects under the mouse.
//
// Layout is in pixels at 96 dpi; the buffers hold device pixels, so pages
// stay sharp on screens of a higher pixel ratio.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/canvas/Canvas.h"
#include "report/engine/preview/PreviewLayout.h"
#include "report/engine/preview/PreviewWidgets.h"

class QMouseEvent;

namespace quil {

class TqdzCustomPreview;
class TqdzCustomPreviewPages;
class TqdzFastCanvasLayer;

class TqdzPreviewWorkspace : public TqdzScrollWin {
public:
  explicit TqdzPreviewWorkspace(QWidget* Parent = nullptr);
  ~TqdzPreviewWorkspace() override;

  // A page of AWidth x AHeight pixels at 96 dpi, at Zoom.
  void AddPage(int AWidth, int AHeight);
  void CalcPageBounds(int ClientWidth);
  // Empties the list and the text canvas's cache; the next paint draws
  // everything.
  void ClearPageList();
  // The next paint draws everything.
  void ClearBackBuffer();
  // Ranges of the laid-out pages plus a 10-pixel margin.
  void UpdateScrollBars();
  // Scrolls page PageNo (from 1) to 10 pixels below the top, unless
  // DisableUpdate.
  void SetToPageNo(int APageNo);
  // Scrolls to Top (pixels at 96 dpi below the top margin) of page PageN
  // (from 1); nothing when the store has no such page.
  void SetPosition(int PageN, int Top);
  // Where in the preview's current page the view is, as SetPosition takes
  // it; 0 when the store has no such page.
  int GetTopPosition();

  bool DoubleBuffered() const { return FDoubleBuffered; }
  // Off frees both buffers; painting then draws straight on the widget.
  void SetDoubleBuffered(bool Value);
  bool Locked() const { return FLocked; }
  // While locked only the background is painted and the mouse is ignored.
  void SetLocked(bool Value);

  TqdzPageList& PageList() { return FPageList; }
  const TqdzPageList& PageList() const { return FPageList; }
  // The scroll position, and where it was at the last buffered paint.
  TPoint Offset() const { return FOffset; }
  // Scrolls there (within the ranges).
  void SetOffset(TPoint Value);
  TPoint OldOffset() const { return FOldOffset; }
  bool NeedBufferClear() const { return FNeedBufferClear; }
  // A hand drag is in progress.
  bool Down() const { return FDown; }
  TPointF LastPoint() const { return FLastPoint; }
  TBitmap* DrawBuffer() const { return FDrawBuffer.get(); }
  TBitmap* DrawBuffer2() const { return FDrawBuffer2.get(); }
  // The text canvas the store's memos measure through.
  TqdzFastCanvasLayer* FastCanvas() const { return FFastCanvas.get(); }
  // The areas the last paint drew again, in the content's coordinates.
  const std::vector<TqdzPixelRect>& LastPaintedAreas() const { return FLastPaintedAreas; }

  TAlphaColor ActiveFrameColor = 0x00804020;
  TAlphaColor BackColor = 0xFF808080;
  TAlphaColor FrameColor = 0xFF000000;
  // The cursor over a page where no object asks for another (a cursor
  // number of the canvas's cursor table).
  int16_t DefaultCursor = 0;
  // Set by the preview while it moves this workspace itself: a scroll then
  // does not move the preview's page.
  bool DisableUpdate = false;
  bool IsThumbnail = false;
  // Pages laid out right to left.
  bool RTLLanguage = false;
  int32_t PageNo = 1;
  double Zoom = 1.0;
  // Not owned.
  TqdzCustomPreview* Preview = nullptr;
  TqdzCustomPreviewPages* PreviewPages = nullptr;

  // What the owning preview and its window hear of the mouse: the press
  // (before the workspace acts on it), the release (before the click), the
  // click and double click on the main workspace, and the double click that
  // leaves the window's full-screen mode.
  std::function<void(QMouseEvent& Event)> OnMouseDown;
  std::function<void(QMouseEvent& Event)> OnMouseUp;
  std::function<void()> OnPreviewClick;
  std::function<void()> OnPreviewDblClick;
  std::function<void()> OnFormDblClick;

protected:
  void HScrollChange() override;
  void VScrollChange() override;
  void PaintContent(QPainter& Painter, const QRect& R) override;
  void ContentMousePress(QMouseEvent& Event) override;
  void ContentMouseMove(QMouseEvent& Event) override;
  void ContentMouseRelease(QMouseEvent& Event) override;
  void ContentMouseDoubleClick(QMouseEvent& Event) override;

private:
  // Paints area A of the content on Canvas, whose matrix maps the
  // content's pixels to the canvas's (Ratio device pixels each).
  void PaintArea(TCanvas& Canvas, const TqdzPixelRect& A, double Ratio, float Width);
  void PrevDblClick();

  TqdzPageList FPageList;
  TPoint FOffset;
  TPoint FOldOffset;
  bool FDoubleBuffered = true;
  bool FLocked = false;
  bool FNeedBufferClear = false;
  bool FDown = false;
  bool FDoDblClick = false;
  TPointF FLastPoint;
  std::unique_ptr<TBitmap> FDrawBuffer;
  std::unique_ptr<TBitmap> FDrawBuffer2;
  std::unique_ptr<TqdzFastCanvasLayer> FFastCanvas;
  std::vector<TqdzPixelRect> FLastPaintedAreas;
};

}  // namespace quil
