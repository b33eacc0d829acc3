// The page surface's arithmetic without any widget: rows of pages, the
// page under a point, scroll bars, and what a buffered paint draws again.
#include <gtest/gtest.h>

#include <vector>

#include "report/engine/preview/PreviewLayout.h"

namespace quil {
namespace {

struct TSize {
  int W;
  int H;
};

TqdzPageList Laid(const std::vector<TSize>& Pages, int ClientWidth, long double Zoom = 1) {
  TqdzPageList list;
  for (const TSize& p : Pages) list.AddPage(p.W, p.H, Zoom);
  list.CalcBounds(ClientWidth);
  return list;
}

TEST(PageList, RowsAreFilledInOrderAndCentred) {
  struct TCase {
    const char* Name;
    std::vector<TSize> Pages;
    int ClientWidth;
    std::vector<TPoint> Offsets;
    int MaxWidth;
  } cases[] = {
      // 0, 310, 620 before centring; (1000 - 930 + 10) div 2 + 10 = 50.
      {"three in a row", {{300, 400}, {300, 400}, {300, 400}}, 1000, {{50, 10}, {360, 10}, {670, 10}}, 930},
      // 300 + 10 + 300 = 610 > 500: rows of one page, each centred.
      {"one a row", {{300, 400}, {300, 500}}, 500, {{110, 10}, {110, 420}}, 310},
      // Too wide for the workspace: a row of its own, 10 from the edge.
      {"too wide", {{100, 50}, {900, 100}, {100, 50}}, 600, {{260, 10}, {10, 70}, {260, 180}}, 910},
      // The tallest page of a row sets the next row's top.
      {"row height", {{200, 100}, {200, 300}, {200, 100}}, 420, {{15, 10}, {225, 10}, {120, 320}}, 420},
  };
  for (const TCase& c : cases) {
    const TqdzPageList list = Laid(c.Pages, c.ClientWidth);
    ASSERT_EQ(list.Count(), static_cast<int>(c.Offsets.size())) << c.Name;
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(list.Items(i).OffsetX, c.Offsets[i].X) << c.Name << " page " << i;
      EXPECT_EQ(list.Items(i).OffsetY, c.Offsets[i].Y) << c.Name << " page " << i;
    }
    EXPECT_EQ(list.MaxWidth, c.MaxWidth) << c.Name;
  }
}

TEST(PageList, ZoomRoundsHalvesToEven) {
  TqdzPageList list;
  list.AddPage(5, 7, 0.5L);  // 2.5 and 3.5
  list.AddPage(794, 1123, 0.1L);
  EXPECT_EQ(list.Items(0).Width, 2);
  EXPECT_EQ(list.Items(0).Height, 4);
  EXPECT_EQ(list.Items(1).Width, 79);
  EXPECT_EQ(list.Items(1).Height, 112);
}

TEST(PageList, FindPage) {
  // Pages of 100 x 200: one a row at 500 gives tops 10, 220, 430;
  // two a row at 230 puts 0 and 1 side by side.
  const TqdzPageList column = Laid({{100, 200}, {100, 200}, {100, 200}}, 150);
  const TqdzPageList rows = Laid({{100, 200}, {100, 200}, {100, 200}}, 230);
  const TqdzPageList empty;
  struct TCase {
    const char* Name;
    const TqdzPageList& List;
    int Y;
    int X;
    int Page;
  } cases[] = {
      {"empty", empty, 100, 0, -1},
      {"empty with x", empty, 100, 50, -1},
      {"above the first page", column, 5, 60, -1},
      {"inside the first", column, 50, 60, 0},
      {"gap below the first", column, 215, 60, 0},
      {"inside the second", column, 221, 60, 1},
      {"below the last", column, 5000, 60, 2},
      // A scroll position: a page counts from a fifth of its height (40)
      // above its top.
      {"current page, 41 above", column, 179, 0, 0},
      {"current page, 40 above", column, 180, 0, 1},
      {"current page, top", column, 0, 0, 0},
      {"row: first page", rows, 50, 20, 0},
      {"row: second page", rows, 50, 130, 1},
      // Between the pages of a row: the row's last page.
      {"row: gap", rows, 50, 125, 1},
      {"row: right of the row", rows, 50, 500, 1},
      {"second row", rows, 300, 100, 2},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.List.FindPage(c.Y, c.X), c.Page) << c.Name;
}

TEST(PageList, BoundsAndMaxBounds) {
  const TqdzPageList list = Laid({{300, 400}, {300, 400}, {300, 400}}, 1000);
  EXPECT_EQ(list.GetPageBounds(1, false, 1, 1000), (TqdzPixelRect{360, 10, 660, 410}));
  // Mirrored: 1000 - 300 - 360.
  EXPECT_EQ(list.GetPageBounds(1, true, 1, 1000), (TqdzPixelRect{340, 10, 640, 410}));
  EXPECT_EQ(list.GetMaxBounds(), (TPoint{930, 410}));
  // Out of the list: an A4 page at the scale, centred, or 10 from the left.
  EXPECT_EQ(list.GetPageBounds(3, false, 0.5L, 1000), (TqdzPixelRect{302, 5, 699, 567}));
  EXPECT_EQ(list.GetPageBounds(-1, false, 1, 500), (TqdzPixelRect{10, 10, 804, 1133}));
  EXPECT_EQ(TqdzPageList().GetMaxBounds(), (TPoint{0, 0}));
}

TEST(ScrollBarState, ShownOnlyWhenTheRangeExceedsTheWindow) {
  struct TCase {
    double Range;
    double Size;
    double Position;
    bool Visible;
    double Clamped;
  } cases[] = {
      {400, 400, 0, false, 0},  {401, 400, 0, true, 0},   {1000, 400, 900, true, 600},
      {1000, 400, -5, true, 0}, {100, 400, 50, false, 0}, {1000, 400, 250, true, 250},
  };
  for (const TCase& c : cases) {
    const TqdzScrollBarState s = TqdzScrollBarState::For(c.Range, c.Size, c.Position);
    EXPECT_EQ(s.Visible, c.Visible) << c.Range << " in " << c.Size;
    EXPECT_EQ(s.Position, c.Clamped) << c.Range << " in " << c.Size;
    EXPECT_EQ(s.SmallChange, c.Size / 5);
    EXPECT_EQ(s.ViewportSize, c.Size);
  }
}

TEST(BufferedPaint, ScrollsRepaintOnlyTheExposedStrips) {
  const TqdzPixelRect r{0, 0, 400, 300};
  struct TCase {
    const char* Name;
    TPoint Offset;
    bool Clear;
    bool Shift;
    std::vector<TqdzPixelRect> Areas;
  } cases[] = {
      {"nothing moved", {100, 100}, false, false, {}},
      {"5 down", {100, 105}, false, true, {{0, 295, 400, 300}}},
      {"5 up", {100, 95}, false, true, {{0, 0, 400, 5}}},
      {"5 right", {105, 100}, false, true, {{395, 0, 400, 300}}},
      {"5 left", {95, 100}, false, true, {{0, 0, 5, 300}}},
      {"both ways", {93, 104}, false, true, {{0, 0, 7, 300}, {0, 296, 400, 300}}},
      {"a whole height", {100, 400}, false, true, {{0, 0, 400, 300}}},
      {"past the height", {100, 401}, false, false, {{0, 0, 400, 300}}},
      {"past the width", {-301, 100}, false, false, {{0, 0, 400, 300}}},
      {"cleared", {100, 105}, true, false, {{0, 0, 400, 300}}},
  };
  for (const TCase& c : cases) {
    bool clear = c.Clear;
    const TqdzPaintPlan plan = qdzPlanBufferedPaint(r, {400, 300}, 1, c.Offset, {100, 100}, clear);
    EXPECT_FALSE(clear) << c.Name;
    EXPECT_FALSE(plan.Resize) << c.Name;
    EXPECT_EQ(plan.Shift, c.Shift) << c.Name;
    EXPECT_EQ(plan.Areas, c.Areas) << c.Name;
    if (plan.Shift) {
      EXPECT_EQ((TPoint{plan.DX, plan.DY}), (TPoint{c.Offset.X - 100, c.Offset.Y - 100})) << c.Name;
    }
  }
}

TEST(BufferedPaint, ANewBufferSizeRepaintsEverything) {
  // The new buffers hold nothing: drawing only the strips, or nothing,
  // would leave their empty pixels on the screen.
  struct TCase {
    const char* Name;
    TPoint Buffer;
    double Ratio;
    TPoint Offset;
  } cases[] = {
      {"grown, not moved", {300, 300}, 1, {0, 0}},
      {"grown and moved", {300, 300}, 1, {0, 5}},
      {"the ratio changed", {400, 300}, 2, {0, 0}},
  };
  for (const TCase& c : cases) {
    bool clear = false;
    const TqdzPaintPlan plan = qdzPlanBufferedPaint({0, 0, 400, 300}, c.Buffer, c.Ratio, c.Offset, {0, 0}, clear);
    EXPECT_TRUE(plan.Resize) << c.Name;
    EXPECT_TRUE(plan.Full) << c.Name;
    EXPECT_FALSE(plan.Shift) << c.Name;
    EXPECT_EQ(plan.Areas, (std::vector<TqdzPixelRect>{{0, 0, 400, 300}})) << c.Name;
  }
}

TEST(BufferedPaint, DevicePixels) {
  EXPECT_EQ(qdzDeviceSize(400, 300, 1), (TPoint{400, 300}));
  EXPECT_EQ(qdzDeviceSize(400, 300, 2), (TPoint{800, 600}));
  EXPECT_EQ(qdzDeviceSize(401, 301, 1.5), (TPoint{602, 452}));
  // At 1.5 a shift of 5 would fall between device pixels: all again.
  bool clear = false;
  TqdzPaintPlan plan = qdzPlanBufferedPaint({0, 0, 400, 300}, {600, 450}, 1.5, {0, 5}, {0, 0}, clear);
  EXPECT_TRUE(plan.Full);
  plan = qdzPlanBufferedPaint({0, 0, 400, 300}, {600, 450}, 1.5, {0, 6}, {0, 0}, clear);
  EXPECT_TRUE(plan.Shift);
  EXPECT_EQ(plan.Areas, (std::vector<TqdzPixelRect>{{0, 294, 400, 300}}));
}

TEST(PagesInArea, OnlyPagesNearTheCurrentOneAndTheirFrames) {
  // 200 pages of 100 x 100, one a row: tops 10, 120, 230 ...
  std::vector<TSize> sizes(200, TSize{100, 100});
  const TqdzPageList list = Laid(sizes, 100);
  const TqdzPixelRect area{0, 0, 300, 300};
  // Scrolled to page 100's top less 10.
  const TPoint offset{0, list.Items(100).OffsetY - 10};
  const std::vector<TqdzPagePlacement> pages = qdzPagesInArea(list, area, offset, false, 1, 120);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].Index, 100);
  EXPECT_EQ(pages[0].Bounds, (TqdzPixelRect{10, 10, 110, 110}));
  EXPECT_EQ(pages[0].Visible, pages[0].Bounds);
  EXPECT_EQ(pages[0].FrameSides, AllSides);
  // The third page runs past the area's foot: no bottom edge.
  EXPECT_EQ(pages[2].Visible, (TqdzPixelRect{10, 230, 110, 300}));
  EXPECT_EQ(pages[2].FrameSides, sdLeftBit | sdRightBit | sdTopBit);
  // A strip through the middle of a page frames no top or bottom.
  const std::vector<TqdzPagePlacement> strip = qdzPagesInArea(list, {0, 50, 300, 55}, offset, false, 1, 120);
  ASSERT_EQ(strip.size(), 1u);
  EXPECT_EQ(strip[0].FrameSides, sdLeftBit | sdRightBit);
  // Far from the current page nothing is looked at, even in the area.
  EXPECT_EQ(qdzPagesInArea(list, {0, -20000, 300, 20000}, offset, false, 1, 120).size(), 81u);
  EXPECT_TRUE(qdzPagesInArea(TqdzPageList(), area, {0, 0}, false, 1, 120).empty());
}

}  // namespace
}  // namespace quil
