/*
 * Lays out pages in rows, finds the page at a position and works out what a paint has to draw.
 * AddPage stores scaled sizes and CalcBounds then fills in the offsets that the lookups read, so
 * it has to run after pages are added or the client width changes. A paint takes its plan from
 * qdzPlanBufferedPaint, and for an area qdzPagesInArea uses FindPage to pick a starting page and
 * GetPageBounds to place its neighbours.
 */
#include "report/engine/preview/PreviewLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/runtime/Rounding.h"

namespace quil {

namespace {

// The gap between pages and rows, and above the first row.
constexpr int kGap = 10;
// An A4 page at 96 dpi, what a page out of the list is drawn as.
constexpr int kA4Width = 794;
constexpr int kA4Height = 1123;
// How far around the current page a paint looks.
constexpr int kPaintReach = 40;

}  // namespace

TqdzPixelRect TqdzPixelRect::Intersected(const TqdzPixelRect& Other) const {
  const TqdzPixelRect r{std::max(Left, Other.Left), std::max(Top, Other.Top), std::min(Right, Other.Right),
                        std::min(Bottom, Other.Bottom)};
  // Rectangles that do not meet give crossed edges, such as Left 50 with Right 30; returning zeros
  // keeps negative widths from callers.
  return r.IsEmpty() ? TqdzPixelRect{} : r;
}

TRectF TqdzPixelRect::ToRectF() const {
  return {static_cast<float>(Left), static_cast<float>(Top), static_cast<float>(Right), static_cast<float>(Bottom)};
}

// --- Page list ---------------------------------------------------------------

void TqdzPageList::AddPage(int AWidth, int AHeight, long double Zoom) {
  // Height comes before Width in the item. The offsets stay 0 until CalcBounds runs.
  FItems.push_back(TqdzPageItem{RoundToInt(Zoom * AHeight), RoundToInt(Zoom * AWidth), 0, 0});
}

void TqdzPageList::Clear() {
  FItems.clear();
  MaxWidth = 0;
}

// With ClientWidth 500 and pages 200 wide, two fit: x ends at 420, centre is (500 - 420 + 10) / 2
// + 10 = 55, and the pages start at 55 and 265.
void TqdzPageList::CalcBounds(int ClientWidth) {
  MaxWidth = 0;
  int y = kGap;
  size_t next = 0;
  while (next < FItems.size()) {
    const size_t first = next;
    int x = 0;
    int rowHeight = 0;
    while (next < FItems.size()) {
      TqdzPageItem& item = FItems[next];
      // The first page of a row is taken whatever its width; without that test a page wider than
      // the client would keep the outer loop from advancing.
      if (next != first && x + item.Width > ClientWidth) break;
      item.OffsetX = x;
      item.OffsetY = y;
      rowHeight = std::max(rowHeight, item.Height);
      x += item.Width + kGap;
      ++next;
    }
    MaxWidth = std::max(MaxWidth, x);
    // Division truncating toward zero, as the row's slack may be negative.
    int centre = (ClientWidth - x + kGap) / 2;
    // A row wider than the client starts one gap from the left edge, so scrolling can reach its
    // beginning.
    if (centre < 0) centre = 0;
    centre += kGap;
    for (size_t i = first; i < next; ++i) FItems[i].OffsetX += centre;
    y += rowHeight + kGap;
  }
}

// Binary search that works because tops do not decrease in page order. It leaves hi on the last
// page that passes the test, or -1 if none does.
int TqdzPageList::FindPage(int OffsetY, int OffsetX) const {
  int lo = 0;
  int hi = Count() - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const TqdzPageItem& item = FItems[static_cast<size_t>(mid)];
    // A page 1000 high with its top at 1143 gets a slack of 200, so it becomes the current page
    // from a scroll position of 943.
    const int slack = OffsetX == 0 ? RoundToInt(item.Height / 5.0L) : 0;
    if (OffsetY + slack < item.OffsetY)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  if (OffsetX == 0 || hi < 0) return hi;
  // Pages of a row share one top, so the search ends on the row's last page; the page under the
  // point may be an earlier one and is found by its rectangle.
  const int from = std::max(0, hi - 20);
  const int to = std::min(Count() - 1, hi + 20);
  for (int i = from; i <= to; ++i) {
    const TqdzPageItem& item = FItems[static_cast<size_t>(i)];
    const TqdzPixelRect r{item.OffsetX, item.OffsetY, item.OffsetX + item.Width, item.OffsetY + item.Height};
    if (r.Contains(OffsetX, OffsetY)) return i;
  }
  return hi;
}

TqdzPixelRect TqdzPageList::GetPageBounds(int Index, bool RTL, long double Scale, float ClientWidth) const {
  if (Index < 0 || Index >= Count()) {
    const long double w = Scale * kA4Width;
    const int left = ClientWidth < w ? kGap : RoundToInt((ClientWidth - w) / 2);
    const int top = RoundToInt(Scale * kGap);
    return {left, top, left + RoundToInt(w), top + RoundToInt(Scale * kA4Height)};
  }
  const TqdzPageItem& item = FItems[static_cast<size_t>(Index)];
  // Mirroring swaps the margins: in a client 500 wide, a page 200 wide at offset 55 moves to 500 -
  // 200 - 55 = 245.
  const int left = RTL ? RoundToInt(ClientWidth) - item.Width - item.OffsetX : item.OffsetX;
  return {left, item.OffsetY, left + item.Width, item.OffsetY + item.Height};
}

TPoint TqdzPageList::GetMaxBounds() const {
  if (FItems.empty()) return {0, 0};
  return {MaxWidth, FItems.back().OffsetY + FItems.back().Height};
}

// --- Scroll bars -------------------------------------------------------------

double TqdzScrollBarState::MaxPosition() const { return std::max(0.0, Range - ViewportSize); }

double TqdzScrollBarState::Clamped(double Value) const {
  // The negated comparison also sends a NaN to 0.
  if (!(Value > 0)) return 0;
  return std::min(Value, MaxPosition());
}

TqdzScrollBarState TqdzScrollBarState::For(double Range, double Size, double Position) {
  TqdzScrollBarState state;
  state.Range = Range;
  state.ViewportSize = Size;
  state.SmallChange = Size / 5;
  state.Visible = Range > Size;
  // Clamped reads Range and ViewportSize, so both must be set first. Range 1200 and Size 500 turn
  // a position of 900 into 700.
  state.Position = state.Clamped(Position);
  return state;
}

// --- Buffered painting -------------------------------------------------------

TPoint qdzDeviceSize(int W, int H, double Ratio) {
  // The small subtraction absorbs floating-point error: 100 * 1.1 comes out slightly above 110 and
  // would otherwise round up to 111.
  return {static_cast<int>(std::ceil(W * Ratio - 1e-9)), static_cast<int>(std::ceil(H * Ratio - 1e-9))};
}

TqdzPaintPlan qdzPlanBufferedPaint(const TqdzPixelRect& R, TPoint BufferSize, double Ratio, TPoint Offset,
                                   TPoint OldOffset, bool& NeedBufferClear) {
  TqdzPaintPlan plan;
  const int w = R.Width();
  const int h = R.Height();
  const int dx = Offset.X - OldOffset.X;
  const int dy = Offset.Y - OldOffset.Y;
  // A flag the caller has already set stays set. Beyond a full area's scroll no old pixel can be
  // reused.
  NeedBufferClear = NeedBufferClear || std::abs(dx) > w || std::abs(dy) > h;
  // A shift the buffer cannot make in whole device pixels would smear.
  const auto whole = [Ratio](int Pixels) {
    const double device = Pixels * Ratio;
    return std::fabs(device - std::nearbyint(device)) < 1e-9;
  };
  if (!whole(dx) || !whole(dy)) NeedBufferClear = true;
  if (qdzDeviceSize(w, h, Ratio) != BufferSize) {
    plan.Resize = true;
    // The resized buffers hold nothing of the old image.
    NeedBufferClear = true;
  } else if ((dx != 0 || dy != 0) && !NeedBufferClear) {
    plan.Shift = true;
    plan.DX = dx;
    plan.DY = dy;
  }
  if (NeedBufferClear) {
    plan.Full = true;
    plan.Areas.push_back(R.Moved(-R.Left, -R.Top));
  } else {
    // Scrolling an 800 x 600 area down by 30 leaves the strip from 570 to 600 to draw. A diagonal
    // scroll gives two strips that overlap in a corner, and no scroll gives none.
    if (dx > 0) plan.Areas.push_back({w - dx, 0, w, h});
    if (dx < 0) plan.Areas.push_back({0, 0, -dx, h});
    if (dy > 0) plan.Areas.push_back({0, h - dy, w, h});
    if (dy < 0) plan.Areas.push_back({0, 0, w, -dy});
  }
  // The request now lives in plan.Full, so a caller that drops the plan loses it.
  NeedBufferClear = false;
  return plan;
}

std::vector<TqdzPagePlacement> qdzPagesInArea(const TqdzPageList& List, const TqdzPixelRect& A, TPoint Offset, bool RTL,
                                              long double Zoom, float Width) {
  std::vector<TqdzPagePlacement> pages;
  const int first = List.FindPage(Offset.Y, 0);
  // FindPage may return -1, for an empty list or an offset above the first page; the lower bound
  // keeps the index valid.
  for (int i = std::max(0, first - kPaintReach); i <= first + kPaintReach && i < List.Count(); ++i) {
    const TqdzPixelRect r = List.GetPageBounds(i, RTL, Zoom, Width).Moved(-Offset.X, -Offset.Y);
    if (!(A.Bottom >= r.Top && A.Top <= r.Bottom + 1)) continue;
    const TqdzPixelRect v = r.Intersected(A);
    if (v.IsEmpty()) continue;
    TSides sides = 0;
    // A side is set when the page's edge lies within the area, so a page cut by a strip gets no
    // frame line along the cut.
    if (A.Left < r.Left) sides |= sdLeftBit;
    if (A.Bottom > r.Bottom) sides |= sdBottomBit;
    if (A.Right > r.Right) sides |= sdRightBit;
    if (v.Top <= r.Top) sides |= sdTopBit;
    pages.push_back(TqdzPagePlacement{i, r, v, sides});
  }
  return pages;
}

}  // namespace quil
