#pragma once
// The arithmetic of the preview's page surface, free of any widget: pages
// laid out in centred rows, the page under a point, the scroll bars' ranges,
// and which parts of an off-screen buffer a paint must draw again after a
// scroll. All lengths are pixels at 96 dpi at the surface's zoom; only the
// buffer's own size is in device pixels.
#include <cstdint>
#include <vector>

#include "platform/canvas/Canvas.h"
#include "platform/canvas/Geometry.h"

namespace quil {

// A rectangle of whole pixels, right and bottom edges excluded.
struct TqdzPixelRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(int X, int Y) const { return X >= Left && X < Right && Y >= Top && Y < Bottom; }
  TqdzPixelRect Moved(int DX, int DY) const { return {Left + DX, Top + DY, Right + DX, Bottom + DY}; }
  // The common part; empty (all 0) when there is none.
  TqdzPixelRect Intersected(const TqdzPixelRect& Other) const;
  TRectF ToRectF() const;
  bool operator==(const TqdzPixelRect&) const = default;
};

// One laid-out page: its size at the zoom and its top-left corner on the
// surface, before scrolling.
struct TqdzPageItem {
  int32_t Height = 0;
  int32_t Width = 0;
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
};

// The pages of a surface in page order. Rows are 10 pixels apart, so are
// the pages of a row, and the first row starts 10 pixels from the top.
class TqdzPageList {
public:
  // A page of AWidth x AHeight (96 dpi) at Zoom, rounded half to even.
  void AddPage(int AWidth, int AHeight, long double Zoom);
  // Places every page: rows filled in order while the pages fit in
  // ClientWidth (a row takes at least one page), each row centred.
  void CalcBounds(int ClientWidth);
  // The index of the page at a point of the surface, -1 for an empty list
  // or a point above the first page. With OffsetX 0 it is the current page
  // of a scroll position: the last page whose top lies at most a fifth of
  // its height below OffsetY. Otherwise the page containing the point, or,
  // on a gap, the last page whose top is at or above it.
  int FindPage(int OffsetY, int OffsetX) const;
  // The page's rectangle on the surface, mirrored within ClientWidth when
  // RTL; an index out of the list gives an A4 page at Scale, centred.
  TqdzPixelRect GetPageBounds(int Index, bool RTL, long double Scale, float ClientWidth) const;
  // The widest row (gaps included) and the bottom of the last page; (0, 0)
  // for an empty list.
  TPoint GetMaxBounds() const;

  int Count() const { return static_cast<int>(FItems.size()); }
  TqdzPageItem& Items(int Index) { return FItems.at(static_cast<size_t>(Index)); }
  const TqdzPageItem& Items(int Index) const { return FItems.at(static_cast<size_t>(Index)); }
  void Clear();

  // From the last layout.
  int32_t MaxWidth = 0;

private:
  std::vector<TqdzPageItem> FItems;
};

// A scroll bar as the scroll window keeps it: a position within a range
// of which a viewport shows; shown only when the range exceeds the
// window's length along it.
struct TqdzScrollBarState {
  double Range = 0;
  double ViewportSize = 0;
  double Position = 0;
  double SmallChange = 0;
  bool Visible = false;

  // The largest position: the range less the viewport, never below 0.
  double MaxPosition() const;
  // Position kept between 0 and MaxPosition.
  double Clamped(double Value) const;
  // The bar of a window Size long (along the bar) for Range: viewport Size,
  // small change a fifth of it, Position clamped.
  static TqdzScrollBarState For(double Range, double Size, double Position);
};

// What one paint of the buffered surface does, for an area R (the
// content's own coordinates) at the given offsets.
struct TqdzPaintPlan {
  // The buffers take a new size (device pixels).
  bool Resize = false;
  // The old image moves by (-DX, -DY) pixels of the surface.
  bool Shift = false;
  int DX = 0;
  int DY = 0;
  // Everything is drawn again.
  bool Full = false;
  // The areas to draw, in R's coordinates: R itself, or the strips a
  // shift exposed, or none.
  std::vector<TqdzPixelRect> Areas;
};

// The plan for painting R through a buffer of BufferSize device pixels at
// device pixel ratio Ratio, the surface scrolled to Offset, OldOffset when
// it was last painted. A scroll of more than the area, a new buffer size
// (its old pixels would show where nothing is drawn) and a shift that falls
// between device pixels set NeedBufferClear; the plan clears it.
TqdzPaintPlan qdzPlanBufferedPaint(const TqdzPixelRect& R, TPoint BufferSize, double Ratio, TPoint Offset,
                                   TPoint OldOffset, bool& NeedBufferClear);

// The buffer's size in device pixels for an area of W x H at Ratio.
TPoint qdzDeviceSize(int W, int H, double Ratio);

// A page to draw in an area: its rectangle scrolled into the area's
// coordinates, the part of it inside the area, and the sides of its frame
// that lie inside the area.
struct TqdzPagePlacement {
  int Index = 0;
  TqdzPixelRect Bounds;
  TqdzPixelRect Visible;
  TSides FrameSides = 0;
};

// The pages of List that an area A of the content shows with the surface
// scrolled to Offset: only pages within 40 of the current page are looked
// at, so the cost does not grow with the report. With RTL the pages are
// mirrored within Width, the width of the whole visible content.
std::vector<TqdzPagePlacement> qdzPagesInArea(const TqdzPageList& List, const TqdzPixelRect& A, TPoint Offset, bool RTL,
                                              long double Zoom, float Width);

}  // namespace quil
