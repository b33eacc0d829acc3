/*
 * Lays out a preview's pages, paints them and turns the mouse into dragging, page changes and
 * object hits. A scroll reaches HScrollChange or VScrollChange, which round the bar's position
 * into FOffset and ask for a repaint; PaintContent then weighs FOffset against FOldOffset, moves
 * the buffered picture and has PaintArea draw what is left. The page list must be laid out before
 * UpdateScrollBars or a jump to a page, since both read its bounds. DisableUpdate is raised around
 * the calls of the preview's SetPageNo, so that a call back into SetToPageNo does not scroll this
 * view again.
 */
#include "report/engine/preview/PreviewWorkspace.h"

#include <QMouseEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>
#include <utility>

#include "foundation/runtime/Rounding.h"
#include "platform/canvas/Cursors.h"
#include "platform/ui/Graphics.h"
#include "report/engine/core/FastCanvas.h"
#include "report/engine/model/ReportBases.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/preview/detail/WidgetCanvas.h"

namespace quil {

namespace {

// Pages scroll to this far below the top.
constexpr int kTopGap = 10;

// The shift-state bits the store's clicks carry, from a Qt event.
TqdzShiftState ShiftOf(const QMouseEvent& Event, bool Double) {
  TqdzShiftState shift = 0;
  const Qt::KeyboardModifiers keys = Event.modifiers();
  if (keys & Qt::ShiftModifier) shift |= 1u << 0;
  if (keys & Qt::AltModifier) shift |= 1u << 1;
  if (keys & Qt::ControlModifier) shift |= 1u << 2;
  // On a release Qt's buttons() no longer holds the button let go, so button() is added: a left
  // release with Ctrl gives bits 2 and 3, that is 12.
  const Qt::MouseButtons buttons = Event.buttons() | Event.button();
  if (buttons & Qt::LeftButton) shift |= 1u << 3;
  if (buttons & Qt::RightButton) shift |= 1u << 4;
  if (buttons & Qt::MiddleButton) shift |= 1u << 5;
  if (Double) shift |= 1u << 6;
  return shift;
}

TqdzMouseButton ButtonOf(Qt::MouseButton Button) {
  switch (Button) {
    case Qt::RightButton:
      return mbRight;
    case Qt::MiddleButton:
      return mbMiddle;
    default:
      return mbLeft;
  }
}

// The Qt shape of a cursor number of the canvas's table.
Qt::CursorShape ShapeOf(TqdzCursor Cursor) {
  // 0, which DefaultCursor starts with, and numbers without a case, such as -2, end in the arrow.
  switch (Cursor) {
    case -1:
      return Qt::BlankCursor;
    case -3:
      return Qt::CrossCursor;
    case -4:
      return Qt::IBeamCursor;
    case -6:
      return Qt::SizeBDiagCursor;
    case -7:
      return Qt::SizeVerCursor;
    case -8:
      return Qt::SizeFDiagCursor;
    case -9:
      return Qt::SizeHorCursor;
    case -10:
      return Qt::UpArrowCursor;
    case -11:
    case -17:
      return Qt::WaitCursor;
    case -12:
    case -16:
      return Qt::DragMoveCursor;
    case -13:
    case -18:
      return Qt::ForbiddenCursor;
    case -14:
      return Qt::SplitHCursor;
    case -15:
      return Qt::SplitVCursor;
    case -19:
      return Qt::BusyCursor;
    case -20:
      return Qt::WhatsThisCursor;
    case -21:
      return Qt::PointingHandCursor;
    case -22:
      return Qt::SizeAllCursor;
    default:
      return Qt::ArrowCursor;
  }
}

// The top margin of a prepared page in millimetres; 0 for a page of
// another kind.
double TopMarginOf(TqdzComponent* Page) {
  const auto* page = dynamic_cast<TqdzReportPage*>(Page);
  return page ? page->TopMargin() : 0;
}

TRectF Scaled(const TqdzPixelRect& R, double Ratio) {
  const auto k = static_cast<float>(Ratio);
  return {R.Left * k, R.Top * k, R.Right * k, R.Bottom * k};
}

}  // namespace

TqdzPreviewWorkspace::TqdzPreviewWorkspace(QWidget* Parent)
    : TqdzScrollWin(Parent),
      FDrawBuffer(NewQtBitmap(1, 1)),
      FDrawBuffer2(NewQtBitmap(1, 1)),
      FFastCanvas(TqdzFastCanvas::Create()) {}

// Defined here because the header only declares TqdzFastCanvasLayer, and unique_ptr needs the
// whole type to delete it.
TqdzPreviewWorkspace::~TqdzPreviewWorkspace() = default;

// --- Pages and positions -----------------------------------------------------

void TqdzPreviewWorkspace::AddPage(int AWidth, int AHeight) { FPageList.AddPage(AWidth, AHeight, Zoom); }

void TqdzPreviewWorkspace::CalcPageBounds(int ClientWidth) { FPageList.CalcBounds(ClientWidth); }

void TqdzPreviewWorkspace::ClearPageList() {
  FPageList.Clear();
  if (FFastCanvas) FFastCanvas->ClearCache();
  FNeedBufferClear = true;
}

void TqdzPreviewWorkspace::ClearBackBuffer() { FNeedBufferClear = true; }

void TqdzPreviewWorkspace::UpdateScrollBars() {
  const TPoint max = FPageList.GetMaxBounds();
  SetHScrollBarRange(FPageList.MaxWidth + kTopGap);
  SetVScrollBarRange(max.Y + kTopGap);
}

void TqdzPreviewWorkspace::SetToPageNo(int APageNo) {
  if (DisableUpdate) return;
  const TqdzPixelRect r = FPageList.GetPageBounds(APageNo - 1, false, Zoom, static_cast<float>(width()));
  SetVScrollBarPosition(r.Top - kTopGap);
}

void TqdzPreviewWorkspace::SetPosition(int PageN, int Top) {
  if (!PreviewPages) return;
  TqdzComponent* page = PreviewPages->GetPage(PageN - 1);
  if (!page) return;
  // Top 0 means the page's upper edge, margin included; another Top counts from below the margin.
  // With a margin worth 40 pixels, Top 100 at Zoom 0.5 lies (100 + 40) * 0.5 = 70 pixels into the
  // page.
  const int inside = Top == 0 ? 0 : RoundToInt((Top + TopMarginOf(page) * qdzUnitsPerMM) * Zoom);
  const TqdzPixelRect r = FPageList.GetPageBounds(PageN - 1, false, Zoom, static_cast<float>(width()));
  SetVScrollBarPosition(inside + r.Top - kTopGap);
}

int TqdzPreviewWorkspace::GetTopPosition() {
  if (!PreviewPages) return 0;
  TqdzComponent* page = PreviewPages->GetPage(PageNo - 1);
  if (!page || Zoom == 0) return 0;
  const TqdzPixelRect r = FPageList.GetPageBounds(PageNo - 1, false, Zoom, static_cast<float>(width()));
  // The reverse of SetPosition: for a page at 500 with a margin worth 40 pixels, a position of 560
  // at Zoom 0.5 gives (560 - 500 + 10) / 0.5 - 40 = 100. A view that starts within the margin
  // gives a negative number, which SetPosition takes back to the same place.
  return RoundToInt((VScrollBarPosition() - r.Top + kTopGap) / Zoom - TopMarginOf(page) * qdzUnitsPerMM);
}

void TqdzPreviewWorkspace::SetOffset(TPoint Value) {
  SetHScrollBarPosition(Value.X);
  SetVScrollBarPosition(Value.Y);
  // The bars keep a position within their range, so the offset is read back from them rather than
  // taken from Value.
  FOffset = {RoundToInt(HScrollBarPosition()), RoundToInt(VScrollBarPosition())};
}

// PaintContent goes by whether FDrawBuffer exists, not by the flag. Buffers made anew hold nothing
// of the last picture, so the next paint has to draw everything; switching on what is already on
// keeps the buffers as they are.
void TqdzPreviewWorkspace::SetDoubleBuffered(bool Value) {
  FDoubleBuffered = Value;
  if (!Value) {
    FDrawBuffer.reset();
    FDrawBuffer2.reset();
  } else if (!FDrawBuffer) {
    FDrawBuffer = NewQtBitmap(1, 1);
    FDrawBuffer2 = NewQtBitmap(1, 1);
    FNeedBufferClear = true;
  }
}

void TqdzPreviewWorkspace::SetLocked(bool Value) {
  // The pages still in the buffer have to give way to the plain background PaintArea draws while
  // locked.
  if (Value && !FLocked) FNeedBufferClear = true;
  FLocked = Value;
}

// --- Scrolling ---------------------------------------------------------------

void TqdzPreviewWorkspace::HScrollChange() {
  FOffset.X = RoundToInt(HScrollBarPosition());
  Content()->update();
}

void TqdzPreviewWorkspace::VScrollChange() {
  FOffset.Y = RoundToInt(VScrollBarPosition());
  Content()->update();
  if (IsThumbnail) return;
  const int index = FPageList.FindPage(FOffset.Y, 0);
  // The preview moves the other workspace to the page, not this one.
  DisableUpdate = true;
  if (Preview) Preview->SetPageNo(index + 1);
  DisableUpdate = false;
}

// --- Painting ----------------------------------------------------------------

void TqdzPreviewWorkspace::PaintContent(QPainter& Painter, const QRect&) {
  if (!isVisible()) return;
  QWidget& content = *Content();
  const TqdzPixelRect r{0, 0, content.width(), content.height()};
  const auto width = static_cast<float>(r.Width());
  // Without buffers the whole content is drawn at each paint, at ratio 1. The text canvas points
  // at the local canvas only while that lives; left set, the pointer would dangle.
  if (!FDrawBuffer) {
    preview::TWidgetCanvas canvas(content, Painter);
    FLastPaintedAreas = {r};
    if (FFastCanvas) FFastCanvas->SetCanvas(&canvas);
    PaintArea(canvas, r, 1, width);
    if (FFastCanvas) FFastCanvas->SetCanvas(nullptr);
    return;
  }
  const double ratio = Painter.paintEngine()->paintDevice()->devicePixelRatioF();
  const TqdzPaintPlan plan = qdzPlanBufferedPaint(r, {FDrawBuffer->Width(), FDrawBuffer->Height()}, ratio, FOffset,
                                                  FOldOffset, FNeedBufferClear);
  if (plan.Resize) {
    const TPoint size = qdzDeviceSize(r.Width(), r.Height(), ratio);
    FDrawBuffer->SetSize(size.X, size.Y);
    FDrawBuffer2->SetSize(size.X, size.Y);
  }
  TCanvas& buffer = FDrawBuffer->Canvas();
  const auto bw = static_cast<float>(FDrawBuffer->Width());
  const auto bh = static_cast<float>(FDrawBuffer->Height());
  if (plan.Shift) {
    // The picture goes through the second bitmap, because its old and new places overlap within
    // the first.
    TCanvas& copy = FDrawBuffer2->Canvas();
    copy.SetMatrix(TMatrix::Identity());
    copy.Clear(0);
    copy.DrawBitmap(*FDrawBuffer, {0, 0, bw, bh}, {0, 0, bw, bh}, 1, true);
    copy.EndScene();
    buffer.SetMatrix(TMatrix::Identity());
    buffer.Clear(BackColor);
    // The shift is in content pixels and the bitmap in device pixels: a DY of 30 at ratio 2 moves
    // the picture up by 60.
    const auto dx = static_cast<float>(plan.DX * ratio);
    const auto dy = static_cast<float>(plan.DY * ratio);
    buffer.DrawBitmap(*FDrawBuffer2, {0, 0, bw, bh}, {-dx, -dy, bw - dx, bh - dy}, 1, true);
  }
  if (FFastCanvas) FFastCanvas->SetCanvas(&buffer);
  for (const TqdzPixelRect& area : plan.Areas) PaintArea(buffer, area, ratio, width);
  if (FFastCanvas) FFastCanvas->SetCanvas(nullptr);
  buffer.SetMatrix(TMatrix::Identity());
  buffer.EndScene();
  FLastPaintedAreas = plan.Areas;
  // Recorded once the buffer shows the pages at FOffset; the next buffered paint measures its
  // shift from here.
  FOldOffset = FOffset;
  preview::TWidgetCanvas canvas(content, Painter);
  // Buffer pixels meet device pixels one to one: a content of 800 by 600 at ratio 2 takes a buffer
  // of 1600 by 1200.
  canvas.DrawBitmap(*FDrawBuffer, {0, 0, bw, bh}, r.ToRectF(), 1, true);
}

void TqdzPreviewWorkspace::PaintArea(TCanvas& Canvas, const TqdzPixelRect& A, double Ratio, float Width) {
  const auto k = static_cast<float>(Ratio);
  const TMatrix scale = TMatrix::Scaling(k, k);
  Canvas.SetMatrix(scale);
  Canvas.Fill().SetKind(TBrushKind::Solid);
  Canvas.Fill().SetColor(BackColor);
  // The background comes before the test below, so a locked or empty view still loses its old
  // picture.
  Canvas.ClearRect(Scaled(A, Ratio), BackColor);
  if (FLocked || FPageList.Count() == 0 || !PreviewPages) return;
  for (const TqdzPagePlacement& page : qdzPagesInArea(FPageList, A, FOffset, RTLLanguage, Zoom, Width)) {
    // The state is saved for each page, so that its clip ends with it and does not cut the next
    // page.
    TCanvasSaveState* state = Canvas.SaveState();
    Canvas.SetMatrix(scale);
    Canvas.IntersectClipRect(page.Visible.ToRectF());
    Canvas.Fill().SetKind(TBrushKind::Solid);
    Canvas.Fill().SetColor(0xFFFFFFFF);
    Canvas.FillRect(page.Visible.ToRectF(), 0, 0, AllCorners, 1, TCornerType::Round);
    if (page.FrameSides != 0) {
      Canvas.Stroke().SetKind(TBrushKind::Solid);
      Canvas.Stroke().SetColor(FrameColor);
      Canvas.Stroke().SetThickness(2);
      Canvas.DrawRectSides(page.Bounds.ToRectF(), 0, 0, AllCorners, 1, page.FrameSides, TCornerType::Round);
    }
    // The store draws in device pixels, so that its text and pictures
    // are as sharp as the screen.
    Canvas.SetMatrix(TMatrix::Identity());
    // Zoom 1.5 at ratio 2 draws the store's page at 3, and a page at 100 in the content starts at
    // device pixel 200.
    const long double scale2 = Zoom * Ratio;
    PreviewPages->DrawPage(page.Index, Canvas, scale2, scale2, page.Bounds.Left * static_cast<long double>(Ratio),
                           page.Bounds.Top * static_cast<long double>(Ratio), Scaled(A, Ratio));
    if (IsThumbnail) {
      Canvas.SetMatrix(scale);
      Canvas.Font().SetFamily("Arial");
      Canvas.Font().SetSize(8);
      Canvas.Font().SetStyle(0);
      Canvas.Fill().SetKind(TBrushKind::Solid);
      Canvas.Fill().SetColor(0xFFFFFFFF);
      const TRectF box{float(page.Bounds.Left + 1), float(page.Bounds.Top + 1), float(page.Bounds.Left + 10),
                       float(page.Bounds.Top + 10)};
      Canvas.FillText(box, " " + std::to_string(page.Index + 1) + " ", false, 1, 0, TCanvasTextAlign::Leading,
                      TCanvasTextAlign::Leading);
    }
    Canvas.RestoreState(state);
    Canvas.FreeState(state);
  }
  Canvas.SetMatrix(scale);
}

// --- Mouse -------------------------------------------------------------------

void TqdzPreviewWorkspace::ContentMousePress(QMouseEvent& Event) {
  if (OnMouseDown) OnMouseDown(Event);
  if (FPageList.Count() > 0 && !FLocked && Event.button() == Qt::LeftButton) {
    FDown = true;
    // The release event does not tell whether it ends a double click, so the press keeps it for
    // ContentMouseRelease.
    FDoDblClick = Event.type() == QEvent::MouseButtonDblClick;
    FLastPoint = {static_cast<float>(Event.position().x()), static_cast<float>(Event.position().y())};
  }
  Event.accept();
}

void TqdzPreviewWorkspace::ContentMouseMove(QMouseEvent& Event) {
  Event.accept();
  if (FPageList.Count() == 0 || FLocked || IsThumbnail) return;
  const double x = Event.position().x();
  const double y = Event.position().y();
  // Dragging moves the pages with the mouse, so the bars go the other way: from y 100 to 80 the
  // vertical position grows by 20. Objects are not asked for a cursor meanwhile.
  if (FDown) {
    const TPointF last = FLastPoint;
    FLastPoint = {static_cast<float>(x), static_cast<float>(y)};
    SetHScrollBarPosition(HScrollBarPosition() - (x - last.X));
    SetVScrollBarPosition(VScrollBarPosition() - (y - last.Y));
    return;
  }
  if (!PreviewPages) return;
  // FindPage takes a point of the layout, hence the added offset: y 40 in a view scrolled to 500
  // is 540. ObjectOver takes the point in the view and the page's corner less the offset.
  const int index = FPageList.FindPage(RoundToInt(y) + FOffset.Y, RoundToInt(x) + FOffset.X);
  const TqdzPixelRect r = FPageList.GetPageBounds(index, RTLLanguage, Zoom, static_cast<float>(width()));
  TqdzCursor cursor = DefaultCursor;
  PreviewPages->ObjectOver(index, RoundToInt(x), RoundToInt(y), mbLeft, 0, Zoom, r.Left - FOffset.X, r.Top - FOffset.Y,
                           false, cursor, false);
  Content()->setCursor(ShapeOf(cursor));
}

void TqdzPreviewWorkspace::ContentMouseRelease(QMouseEvent& Event) {
  Event.accept();
  if (OnMouseUp) OnMouseUp(Event);
  if (!IsThumbnail && OnPreviewClick) OnPreviewClick();
  if (FPageList.Count() == 0 || FLocked) return;
  FDown = false;
  const double ex = Event.position().x();
  const double ey = Event.position().y();
  const int x = RTLLanguage ? RoundToInt(width() - (ex + FOffset.X)) : RoundToInt(ex) + FOffset.X;
  const int index = FPageList.FindPage(RoundToInt(ey) + FOffset.Y, x);
  // The clicked page becomes current for the thumbnails and the right button as well; with
  // DisableUpdate on, SetToPageNo leaves this view where it is.
  DisableUpdate = true;
  if (Preview) Preview->SetPageNo(index + 1);
  DisableUpdate = false;
  if (IsThumbnail || Event.button() == Qt::RightButton || !PreviewPages) return;
  const TqdzPixelRect r = FPageList.GetPageBounds(index, RTLLanguage, Zoom, static_cast<float>(width()));
  TqdzCursor cursor = DefaultCursor;
  const bool dbl = FDoDblClick;
  PreviewPages->ObjectOver(index, RoundToInt(ex), RoundToInt(ey), ButtonOf(Event.button()), ShiftOf(Event, dbl), Zoom,
                           r.Left - FOffset.X, r.Top - FOffset.Y, true, cursor, dbl);
  // Cleared once served: a middle press does not set the flag, and its release would otherwise
  // pass for another double click.
  if (dbl) {
    if (OnFormDblClick) OnFormDblClick();
    FDoDblClick = false;
  }
}

void TqdzPreviewWorkspace::ContentMouseDoubleClick(QMouseEvent& Event) {
  // Qt reports the second press as a double click: it is a press too.
  ContentMousePress(Event);
  PrevDblClick();
}

void TqdzPreviewWorkspace::PrevDblClick() {
  if (!IsThumbnail && OnPreviewDblClick) OnPreviewDblClick();
}

}  // namespace quil
