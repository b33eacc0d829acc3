// The Qt-free canvas through the recording canvas: the shapes each drawing
// call hands on, saved states and clips, text layout with the fixed
// metrics, the pixel operations of bitmaps, and path text.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/RecordingCanvas.h"

namespace quil {
namespace {

// Adds one for each point whose kind matches, since the comparison is a bool. A cubic segment is
// stored as three CurveTo points, so callers expect three times the number of curves.
int CountOf(const TPathData& Path, TPathPointKind Kind) {
  int n = 0;
  for (const TPathPoint& p : Path.Points()) n += p.Kind == Kind;
  return n;
}

TEST(Canvas, RectangleCornersFollowTheBitSetAndTheCornerType) {
  struct Case {
    TCorners Corners;
    TCornerType Type;
    int Curves;  // cubic segments
    int Lines;
  };
  // The counts follow from four sides plus the corner work. Four bevels add one line each, giving
  // 8, and four InnerLine corners add two each, giving 12. Where the top-left corner is not cut,
  // only three lines appear, because the closing segment draws the last side.
  const Case cases[] = {
      {AllCorners, TCornerType::Round, 4, 4},   {0, TCornerType::Round, 0, 3},
      {crTopLeftBit, TCornerType::Round, 1, 4}, {crBottomRightBit | crTopRightBit, TCornerType::InnerRound, 2, 3},
      {AllCorners, TCornerType::Bevel, 0, 8},   {AllCorners, TCornerType::InnerLine, 0, 12},
  };
  for (const Case& c : cases) {
    TRecordingCanvas canvas(100, 100);
    canvas.FillRect({10, 10, 60, 40}, 5, 5, c.Corners, 1, c.Type);
    ASSERT_EQ(canvas.Calls.size(), 1u);
    const TPathData& path = canvas.Calls[0].Path;
    EXPECT_EQ(CountOf(path, TPathPointKind::CurveTo), 3 * c.Curves) << c.Corners;
    EXPECT_EQ(CountOf(path, TPathPointKind::LineTo), c.Lines) << c.Corners;
    EXPECT_EQ(CountOf(path, TPathPointKind::Close), 1);
    // The bounds stay those of the full rectangle whatever the corner type, because the sides
    // still touch all four edges.
    EXPECT_EQ(path.GetBounds(), (TRectF{10, 10, 60, 40}));
  }
  // Rounded corners leave their corner points outside; no rounding keeps them.
  TPathData round, square;
  // With radius 5 the top-left arc is centred on (5, 5). The probe at (0.5, 0.5) lies about 6.36
  // from that centre, so it falls outside the rounded shape but inside the square one.
  round.AddRectangle({0, 0, 20, 20}, 5, 5, AllCorners, TCornerType::Round);
  square.AddRectangle({0, 0, 20, 20}, 5, 5, 0, TCornerType::Round);
  EXPECT_FALSE(round.PtInPath({0.5f, 0.5f}));
  EXPECT_TRUE(square.PtInPath({0.5f, 0.5f}));
  EXPECT_TRUE(round.PtInPath({10, 10}));
  // A radius beyond half the size is clamped, and a zero radius rounds nothing.
  TPathData clamped;
  clamped.AddRectangle({0, 0, 10, 10}, 50, 50, AllCorners, TCornerType::Round);
  EXPECT_EQ(clamped.GetBounds(), (TRectF{0, 0, 10, 10}));
  EXPECT_TRUE(clamped.PtInPath({5, 5}));
  TPathData flat;
  // One zero radius is enough to turn rounding off, even though the other is 5 and every corner is
  // asked for.
  flat.AddRectangle({0, 0, 10, 10}, 0, 5, AllCorners, TCornerType::Round);
  EXPECT_EQ(CountOf(flat, TPathPointKind::CurveTo), 0);
}

TEST(Canvas, RectangleSidesDrawOnlyTheSidesGiven) {
  TPathData top;
  // A single side is an open figure: one move, one line and no Close, so a stroke cannot run back
  // along the same edge.
  top.AddRectangleSides({0, 0, 10, 10}, 0, 0, 0, sdTopBit, TCornerType::Round);
  EXPECT_EQ(top.Points(),
            (std::vector<TPathPoint>{{TPathPointKind::MoveTo, {0, 0}}, {TPathPointKind::LineTo, {10, 0}}}));
  TPathData opposite;
  // Left and right do not touch, so each needs its own MoveTo. A line joining them would draw a
  // side that was not asked for.
  opposite.AddRectangleSides({0, 0, 10, 10}, 0, 0, 0, sdLeftBit | sdRightBit, TCornerType::Round);
  EXPECT_EQ(CountOf(opposite, TPathPointKind::MoveTo), 2);
  EXPECT_EQ(CountOf(opposite, TPathPointKind::Close), 0);
  TPathData all;
  // Only the full set of sides makes a closed figure here, as the partial sets above stay open.
  all.AddRectangleSides({0, 0, 10, 10}, 2, 2, AllCorners, AllSides, TCornerType::Round);
  EXPECT_EQ(CountOf(all, TPathPointKind::Close), 1);
  TRecordingCanvas canvas(10, 10);
  // With no sides given there is nothing to stroke, and the canvas records no call at all rather
  // than one with an empty path.
  canvas.DrawRectSides({0, 0, 10, 10}, 0, 0, 0, 1, 0, TCornerType::Round);
  EXPECT_TRUE(canvas.Calls.empty());
}

TEST(Canvas, PolygonsKeepPointOrderAndLinesArcsAndEllipsesStroke) {
  TRecordingCanvas canvas(100, 100);
  canvas.DrawPolygon({{1, 2}, {30, 4}, {5, 60}}, 0.5f);
  ASSERT_EQ(canvas.Calls.size(), 1u);
  EXPECT_EQ(canvas.Calls[0].Op, "StrokePath");
  EXPECT_EQ(canvas.Calls[0].Opacity, 0.5f);
  // The Close point repeats the last vertex, (5, 60), not the starting point. Code that reads the
  // points must not take it for the figure's start.
  EXPECT_EQ(canvas.Calls[0].Path.Points(), (std::vector<TPathPoint>{{TPathPointKind::MoveTo, {1, 2}},
                                                                    {TPathPointKind::LineTo, {30, 4}},
                                                                    {TPathPointKind::LineTo, {5, 60}},
                                                                    {TPathPointKind::Close, {5, 60}}}));
  // An empty polygon is dropped before it reaches the recording, so the count stays at the one
  // call made above.
  canvas.FillPolygon({}, 1);
  EXPECT_EQ(canvas.Calls.size(), 1u);
  canvas.DrawLine({0, 0}, {10, 10}, 1);
  EXPECT_EQ(canvas.Calls.back().Path.Points().size(), 2u);

  TPathData arc;
  // The arguments are centre, radii, start angle and sweep, in degrees. A quarter turn fits in one
  // cubic, so the four points are a MoveTo and three CurveTo points. It runs from (70, 50) to (50,
  // 60), and the end is compared with a tolerance.
  arc.AddArc({50, 50}, {20, 10}, 0, 90);
  ASSERT_EQ(arc.Points().size(), 4u);
  EXPECT_EQ(arc.Points().front().Point, (TPointF{70, 50}));
  EXPECT_NEAR(arc.Points().back().Point.X, 50, 1e-4);
  EXPECT_NEAR(arc.Points().back().Point.Y, 60, 1e-4);  // clockwise on screen: downwards

  TPathData ellipse;
  ellipse.AddEllipse({0, 0, 40, 20});
  const TRectF b = ellipse.GetBounds();
  EXPECT_NEAR(b.Left, 0, 1e-3);
  EXPECT_NEAR(b.Right, 40, 1e-3);
  EXPECT_NEAR(b.Bottom, 20, 1e-3);
  EXPECT_TRUE(canvas.PtInPath({20, 10}, ellipse));
  // The point (1, 1) is inside the bounding box but not the ellipse: (19/20)² + (9/10)² is about
  // 1.71, which is more than 1. A test against the bounds alone would fail here.
  EXPECT_FALSE(canvas.PtInPath({1, 1}, ellipse));
}

TEST(Canvas, StrokeSettingsAndCustomDashesReachTheStroke) {
  TRecordingCanvas canvas(10, 10);
  canvas.Stroke().SetThickness(2);
  canvas.Stroke().SetCap(TStrokeCap::Round);
  canvas.Stroke().SetJoin(TStrokeJoin::Bevel);
  // Setting a custom pattern also switches the dash kind to Custom, so no separate SetDash call is
  // needed for the recorded stroke below.
  canvas.Stroke().SetCustomDash({4, 2}, 1);
  canvas.DrawEllipse({0, 0, 10, 10}, 1);
  const TRecordedCall& call = canvas.Calls.back();
  EXPECT_EQ(call.Thickness, 2);
  EXPECT_EQ(call.Cap, TStrokeCap::Round);
  EXPECT_EQ(call.Join, TStrokeJoin::Bevel);
  EXPECT_EQ(call.Dash, TStrokeDash::Custom);
  EXPECT_EQ(call.DashArray, (std::vector<float>{4, 2}));
  EXPECT_EQ(call.DashOffset, 1);
  // Going back to a predefined dash drops the custom array, so an old pattern does not linger in
  // the settings.
  canvas.Stroke().SetDash(TStrokeDash::Solid);
  EXPECT_TRUE(canvas.Stroke().DashArray().empty());
}

TEST(Canvas, SavedStatesRestoreMatrixBrushesFontAndClips) {
  TRecordingCanvas canvas(100, 100);
  canvas.Fill().SetColor(0xFFFF0000);
  // The state is taken after the red fill is set but before the matrix, clips, green fill and font
  // size change. Restoring must therefore bring back red, not the initial colour.
  TCanvasSaveState* state = canvas.SaveState();
  canvas.MultiplyMatrix(TMatrix::Translation(5, 6));
  canvas.MultiplyMatrix(TMatrix::Scaling(2, 2));
  canvas.IntersectClipRect({0, 0, 50, 50});
  canvas.ExcludeClipRect({10, 10, 20, 20});
  canvas.Fill().SetColor(0xFF00FF00);
  canvas.Font().SetSize(30);
  canvas.FillEllipse({0, 0, 1, 1}, 1);
  // The order of the product matters: the other way round, the translation would be scaled to (10,
  // 12) instead of staying (5, 6).
  EXPECT_EQ(canvas.Calls.back().Matrix, TMatrix::Scaling(2, 2) * TMatrix::Translation(5, 6));  // the new one first
  ASSERT_EQ(canvas.Calls.back().Clips.size(), 2u);
  EXPECT_TRUE(canvas.Calls.back().Clips[1].Exclude);
  EXPECT_EQ(canvas.Calls.back().Color, 0xFF00FF00u);
  canvas.RestoreState(state);
  EXPECT_EQ(canvas.Matrix(), TMatrix::Identity());
  EXPECT_TRUE(canvas.Clips().empty());
  EXPECT_EQ(canvas.Fill().Color(), 0xFFFF0000u);
  EXPECT_EQ(canvas.Font().Size(), 12);
  TRecordingCanvas other(1, 1);
  // A state can be restored only on the canvas that handed it out. A foreign or null state raises
  // an exception instead of being ignored.
  EXPECT_THROW(other.RestoreState(state), EInvalidOperation);
  EXPECT_THROW(other.RestoreState(nullptr), EInvalidOperation);
  canvas.IntersectClipRect({0, 0, 1, 1});
  // Starting a scene discards clips left from earlier drawing, and it reports false for a canvas
  // with no width.
  EXPECT_TRUE(canvas.BeginScene());
  EXPECT_TRUE(canvas.Clips().empty());
  EXPECT_FALSE(TRecordingCanvas(0, 5).BeginScene());
}

TEST(Canvas, FreedStatesAreForgotten) {
  TRecordingCanvas canvas(10, 10);
  TCanvasSaveState* first = canvas.SaveState();
  canvas.SetMatrix(TMatrix::Translation(1, 2));
  TCanvasSaveState* second = canvas.SaveState();
  canvas.SetMatrix(TMatrix::Translation(3, 4));
  // Freeing the newer state neither restores it nor disturbs the older one. The matrix stays at
  // (3, 4) until the first state is restored, which goes straight back to identity.
  canvas.FreeState(second);
  EXPECT_THROW(canvas.RestoreState(second), EInvalidOperation);
  canvas.FreeState(second);  // no longer kept: ignored
  canvas.FreeState(nullptr);
  canvas.RestoreState(first);
  EXPECT_EQ(canvas.Matrix(), TMatrix::Identity());
  EXPECT_TRUE(canvas.FontFamilies().empty());
}

TEST(Canvas, ColoursFromText) {
  // Names match in any case, with or without the "cla" prefix, and outer spaces are trimmed. Hex
  // digits are taken as they stand, so "#FF0000" has alpha 0. Decimal text is a signed 32-bit
  // value whose bits become the colour: -65536 gives 0xFFFF0000.
  const std::pair<const char*, TAlphaColor> cases[] = {
      {"Red", 0xFFFF0000},
      {"red", 0xFFFF0000},
      {"claRed", 0xFFFF0000},
      {"CLARED", 0xFFFF0000},
      {" claBlue ", 0xFF0000FF},
      {"Grey", 0xFF808080},
      {"claGray", 0xFF808080},
      {"Null", 0},
      {"claNull", 0},
      {"#FFFF0000", 0xFFFF0000},
      {"#FF0000", 0x00FF0000},
      {"#80ff00ff", 0x80FF00FF},
      {"#0", 0},
      {"-65536", 0xFFFF0000},
      {"255", 0x000000FF},
      {"0", 0},
      {"-1", 0xFFFFFFFF},
      {"$FF00FF00", 0xFF00FF00},
      {"2147483647", 0x7FFFFFFF},
  };
  for (const auto& [text, color] : cases) EXPECT_EQ(StringToAlphaColor(text), color) << text;
  for (const TNamedAlphaColor& named : NamedAlphaColors()) {
    EXPECT_EQ(StringToAlphaColor(named.Name), named.Color) << named.Name;
    EXPECT_EQ(StringToAlphaColor("cla" + UpperCase(named.Name)), named.Color) << named.Name;
  }
  // These fail for different reasons: a prefix without a name, trailing letters, a space inside
  // the number, and 2147483648, one past the largest signed 32-bit value.
  for (const char* text : {"", "#", "#GG", "nocolour", "cla", "claredd", "12x", "2147483648", "# FF", "red blue"}) {
    try {
      StringToAlphaColor(text);
      // Reached only if the conversion returned normally, so a text that is wrongly accepted is
      // reported by name.
      ADD_FAILURE() << text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

TEST(Canvas, TextWrapsAndAligns) {
  TRecordingCanvas canvas(200, 200);
  canvas.Font().SetSize(10);  // 5 pixels a character, lines of 12.5
  TRectF r{0, 0, 50, 100};
  // The rectangle goes in as the layout box and comes back as the text's extent. Ten characters
  // fit in 50 pixels: "um dois" takes 35, but adding " tres" would need 60, so the line breaks
  // there. Three lines of 12.5 make 37.5.
  canvas.MeasureText(r, "um dois tres quatro", true, 0, TCanvasTextAlign::Leading, TCanvasTextAlign::Leading);
  EXPECT_EQ(r, (TRectF{0, 0, 35, 37.5f}));  // "um dois", "tres", "quatro"
  TLineMetricInfo lines;
  canvas.MeasureLines(lines, {0, 0, 50, 100}, "um dois tres quatro", true, 0, TCanvasTextAlign::Trailing,
                      TCanvasTextAlign::Trailing);
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines.Metrics[0].Index, 0);
  EXPECT_EQ(lines.Metrics[0].Length, 7);
  // Index is the line's offset in the whole text. The space at a break belongs to neither line, so
  // the first covers 0 to 6 and the second starts at 8.
  EXPECT_EQ(lines.Metrics[1].Index, 8);
  EXPECT_EQ(lines.Metrics[1].Length, 4);
  EXPECT_EQ(lines.Metrics[2].Index, 13);
  // Trailing alignment both ways puts the 30-pixel word at 50 - 30 = 20, and the last line at 100
  // - 12.5 = 87.5.
  EXPECT_EQ(lines.Metrics[2].Rect, (TRectF{20, 87.5f, 50, 100}));
  canvas.MeasureLines(lines, {0, 0, 50, 100}, "abcdefghijkl  x", true, 0, TCanvasTextAlign::Trailing,
                      TCanvasTextAlign::Leading);
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines.Metrics[0].Rect, (TRectF{-10, 0, 50, 12.5f}));  // a word wider than the box overflows it
  // Both spaces at the break, offsets 12 and 13, are skipped, so the second line starts at the
  // "x".
  EXPECT_EQ(lines.Metrics[1].Index, 14);
  // Wrapping is off, yet both CR LF and a lone LF break the line, and each line is recorded as its
  // own call. The block is 37.5 high, so it starts at 6.25 and the second line at 18.75; "bb" is
  // 10 wide, so it starts at 45.
  canvas.FillText({0, 0, 100, 50}, "a\r\nbb\nccc", false, 1, 0, TCanvasTextAlign::Center, TCanvasTextAlign::Center);
  ASSERT_EQ(canvas.Calls.size(), 3u);
  EXPECT_EQ(canvas.Calls[1].Text, "bb");
  EXPECT_EQ(canvas.Calls[1].Origin, (TPointF{45, 18.75f}));
  // Right-to-left turns Leading into the right edge. The accented letter counts as one 5-pixel
  // character, not as its two UTF-8 bytes, which gives 100 - 5 = 95.
  canvas.FillText({0, 0, 100, 50}, "é", false, 1, ftRightToLeftBit, TCanvasTextAlign::Leading,
                  TCanvasTextAlign::Leading);
  EXPECT_EQ(canvas.Calls.back().Origin, (TPointF{95, 0}));
  EXPECT_TRUE(canvas.Calls.back().RightToLeft);
  // Each line keeps the font it was drawn in; the stretch leaves the fixed
  // metrics as they are.
  EXPECT_EQ(canvas.Calls.back().FontFamily, "Liberation Sans");
  EXPECT_EQ(canvas.Calls.back().FontStretch, TFontStretch::Regular);
  canvas.Font().SetStretch(TFontStretch::Condensed);
  canvas.Font().SetStyle(fsBoldBit);
  canvas.FillText({0, 0, 100, 50}, "x", false, 1, 0, TCanvasTextAlign::Leading, TCanvasTextAlign::Leading);
  EXPECT_EQ(canvas.Calls.back().FontStretch, TFontStretch::Condensed);
  EXPECT_EQ(canvas.Calls.back().FontStyle, fsBoldBit);
  EXPECT_EQ(canvas.Calls.back().FontSize, canvas.Font().Size());
  EXPECT_EQ(canvas.TextWidth("abcd"), 20);
  TCanvasFont copy;
  copy.Assign(&canvas.Font());
  EXPECT_EQ(copy.Stretch(), TFontStretch::Condensed);
  canvas.Font().SetStretch(TFontStretch::Regular);
  canvas.Font().SetStyle(0);
  EXPECT_EQ(canvas.TextWidth("abcd"), 20);
  EXPECT_EQ(canvas.TextHeight("abcd"), 12.5f);
  TPathData path;
  EXPECT_TRUE(
      canvas.TextToPath(path, {0, 0, 100, 50}, "ab", false, TCanvasTextAlign::Leading, TCanvasTextAlign::Leading));
  EXPECT_EQ(path.GetBounds(), (TRectF{0, 0, 10, 12.5f}));
  TStringStream none("");
  EXPECT_FALSE(canvas.LoadFontFromStream(none));
}

TEST(Canvas, BitmapPixelOperations) {
  TRecordingBitmap bitmap(10, 20);
  EXPECT_EQ(bitmap.Width(), 10);
  EXPECT_EQ(bitmap.Height(), 20);
  EXPECT_FALSE(bitmap.IsEmpty());
  bitmap.Clear(0xFF0000FF);
  // The right and bottom edges are exclusive: the rectangle covers columns 0 to 4 of row 0, so
  // pixel 5 keeps the blue.
  bitmap.ClearRect({0, 0, 5, 1}, 0x80FF0000);
  EXPECT_EQ(bitmap.Pixel(4, 0), 0x80FF0000u);
  EXPECT_EQ(bitmap.Pixel(5, 0), 0xFF0000FFu);
  bitmap.FlipHorizontal();
  EXPECT_EQ(bitmap.Pixel(5, 0), 0x80FF0000u);
  EXPECT_EQ(bitmap.Pixel(4, 0), 0xFF0000FFu);
  bitmap.FlipVertical();
  EXPECT_EQ(bitmap.Pixel(9, 19), 0x80FF0000u);
  // Only alpha changes, to 255 minus its value: 0x80 becomes 0x7F and 0xFF becomes 0. The colour
  // channels are kept even where alpha reaches zero.
  bitmap.InvertAlpha();
  EXPECT_EQ(bitmap.Pixel(9, 19), 0x7FFF0000u);
  EXPECT_EQ(bitmap.Pixel(0, 0), 0x000000FFu);
  // A quarter turn clockwise swaps the sides. The pixel at (9, 19) moves to x = 19 - 19 = 0 and y
  // = 9.
  bitmap.Rotate(90);
  EXPECT_EQ(bitmap.Width(), 20);
  EXPECT_EQ(bitmap.Height(), 10);
  EXPECT_EQ(bitmap.Pixel(0, 9), 0x7FFF0000u);  // the bottom-right corner turned to the bottom-left
  TRecordingBitmap copy(0, 0);
  EXPECT_TRUE(copy.IsEmpty());
  copy.Assign(&bitmap);
  EXPECT_EQ(copy.Pixels(), bitmap.Pixels());
  EXPECT_THROW(copy.SetSize(-1, 2), EInvalidGraphic);
  EXPECT_THROW(copy.SetSize(40000, 1), EInvalidGraphic);
  EXPECT_THROW(copy.SetSize(30000, 30000), EInvalidGraphic);
  EXPECT_THROW(copy.Rotate(std::numeric_limits<float>::quiet_NaN()), EInvalidGraphic);
  // The pixel count must equal width times height; one value for a 2 by 2 bitmap is refused. The
  // width check after this shows that the rejected calls left the size alone.
  EXPECT_THROW(copy.SetPixels(2, 2, {1}), EInvalidGraphic);
  EXPECT_EQ(copy.Width(), 20);
  EXPECT_THROW(copy.LoadFromBytes("x", "a.png"), EInvalidGraphic);
  EXPECT_EQ(NewBitmap(3, 4)->Height(), 4);
}

TEST(Canvas, PathDataText) {
  TPathData path;
  // Covers absolute and relative commands, comma and space separators, and numbers set directly
  // against their letter. The quadratic Q is stored as a cubic, so C and Q together give six
  // CurveTo points.
  path.SetData("M 0 0 L 10,0 l 0 10 H 0 z m 20 20 h5 v5 C 1 2 3 4 5 6 Q 10 10 20 20 Z");
  EXPECT_EQ(CountOf(path, TPathPointKind::MoveTo), 2);
  EXPECT_EQ(CountOf(path, TPathPointKind::CurveTo), 6);
  EXPECT_EQ(path.Points()[2].Point, (TPointF{10, 10}));
  // Closing moves the current point back to (0, 0). Had it stayed at (0, 10), the relative move
  // would have landed on (20, 30).
  EXPECT_EQ(path.Points()[5].Point, (TPointF{20, 20}));  // relative to the closed figure's start
  EXPECT_TRUE(path.PtInPath({5, 5}));
  TPathData copy;
  // The text written by Data must parse back to exactly the same points, so no coordinate may lose
  // precision on the way.
  copy.SetData(path.Data());
  EXPECT_EQ(copy.Points(), path.Points());
  // Besides unknown letters, missing or surplus numbers and a missing command, coordinates beyond
  // the float range are refused. That includes sums: 3e38 is valid alone, but a relative step of
  // another 3e38 overflows.
  for (const char* bad : {"X 1 2", "M 1", "M 1 2 3", "10 10", "M 1e999 0", "M 0 0 Z 5", "M 1 -6e44",
                          "M 3e38 0 l 3e38 0", "M 0 0 h 3e38 h 3e38"})
    EXPECT_THROW(path.SetData(bad), EInvalidGraphic) << bad;
  EXPECT_EQ(CountOf(path, TPathPointKind::MoveTo), 2);  // unchanged by bad text
}

}  // namespace
}  // namespace quil
