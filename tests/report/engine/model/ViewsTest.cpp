// Views on the recording canvas: the device rectangle, backgrounds, frames
// with their pens, double lines and shadows, the shapes, the tag's
// expressions across a print, and the differences of frames and views.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/Views.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// A view with nothing of its own, as the engine sees every view.
class TPlainView : public TqdzView {
public:
  using TqdzView::TqdzView;
};

// One straight stroke as the canvas recorded it: its two ends and the pen.
struct TLine {
  TPointF From;
  TPointF To;
  float Thickness;
  TStrokeDash Dash;
  TAlphaColor Color;
};

// Keeps the strokes of exactly two points, in drawing order; fills and outlines with more points
// are passed over. The tests rely on that order when they index the result.
std::vector<TLine> Lines(const TRecordingCanvas& Canvas) {
  std::vector<TLine> lines;
  for (const TRecordedCall& call : Canvas.Calls) {
    if (call.Op != "StrokePath") continue;
    const auto& points = call.Path.Points();
    if (points.size() != 2) continue;
    lines.push_back({points[0].Point, points[1].Point, call.Thickness, call.Dash, call.Color});
  }
  return lines;
}

TPointF P(float X, float Y) { return TPointF{X, Y}; }

TEST(Views, DeviceRectangleRoundsHalvesToEvenAndLeavesRoomForTheShadow) {
  // Left serves as top too, and Width as height, so the vertical results must equal the horizontal
  // ones. The third case gives 10 * 2 + 0.25 = 20.25, rounded to 20, and 30 * 2 + 0.25 = 60.25,
  // rounded to 60. In the last one a width of 3 less a shadow of 4 leaves -1: the size is not held
  // at zero.
  struct TCase {
    double Left, Width;
    long double Scale, Offset;
    bool Shadow;
    int X, X1, DX;
  } cases[] = {
      {1.5, 10, 1, 0, false, 2, 12, 10},                                       // 1.5 -> 2, 11.5 -> 12
      {2.5, 10, 1, 0, false, 2, 12, 10},                                       // 2.5 -> 2, 12.5 -> 12
      {10, 20, 2, 0.25, false, 20, 60, 40}, {10, 20, 2, 0, true, 20, 52, 32},  // shadow 4 at scale 2 takes 8
      {0, 3, 1, 0, true, 0, -1, -1},
  };
  for (const TCase& c : cases) {
    TPlainView view;
    view.SetBounds(c.Left, c.Left, c.Width, c.Width);
    view.Frame()->SetDropShadow(c.Shadow);
    TRecordingCanvas canvas(200, 200);
    // BeginDraw works out the device rectangle without drawing, so the members can be read right
    // after it.
    view.BeginDraw(canvas, c.Scale, c.Scale, c.Offset, c.Offset);
    EXPECT_EQ(view.X(), c.X) << c.Left;
    EXPECT_EQ(view.Y(), c.X) << c.Left;
    EXPECT_EQ(view.X1(), c.X1) << c.Left;
    EXPECT_EQ(view.Y1(), c.X1) << c.Left;
    EXPECT_EQ(view.DX(), c.DX) << c.Left;
    // The frame's width is left at its default of 1, so in device units it equals the scale.
    EXPECT_DOUBLE_EQ(view.FrameWidth(), static_cast<double>(c.Scale));
  }
}

TEST(Views, BackgroundOnlyWithAColour) {
  TPlainView view;
  view.SetBounds(10, 20, 30, 40);
  TRecordingCanvas canvas(100, 100);
  view.Draw(canvas, 1, 1, 0, 0);
  // A new view has neither a colour nor a frame side switched on, so nothing at all is recorded.
  EXPECT_TRUE(canvas.Calls.empty());
  view.SetColor(0xFF00FF00);
  view.Draw(canvas, 1, 1, 0, 0);
  ASSERT_EQ(canvas.Calls.size(), 1u);
  EXPECT_EQ(canvas.Calls[0].Op, "FillPath");
  EXPECT_EQ(canvas.Calls[0].Color, 0xFF00FF00u);
  // The fill ends exactly at the bounds, 10 + 30 = 40 and 20 + 40 = 60.
  const TRectF bounds = canvas.Calls[0].Path.GetBounds();
  EXPECT_EQ(bounds.Left, 10);
  EXPECT_EQ(bounds.Top, 20);
  EXPECT_EQ(bounds.Right, 40);
  EXPECT_EQ(bounds.Bottom, 60);
}

TEST(Views, OddPensOnHalfPixelsEvenOnWholeOnes) {
  for (double width : {1.0, 2.0, 3.0}) {
    TPlainView view;
    view.SetBounds(10, 20, 30, 40);
    view.Frame()->SetTyp(qdzFrameType(ftLeft) | qdzFrameType(ftRight) | qdzFrameType(ftTop) | qdzFrameType(ftBottom));
    view.Frame()->SetWidth(width);
    TRecordingCanvas canvas(100, 100);
    view.Draw(canvas, 1, 1, 0, 0);
    // A pen is centred on its line. One of width 1 at 10.5 covers the whole pixel from 10 to 11,
    // and one of width 2 at 10 covers 9 to 11; the other way round the edges would fall inside
    // pixels.
    const float half = static_cast<int>(width) % 2 ? 0.5f : 0;
    // For width 3 the inset is 1.5, so the top side runs from 10 + 0.5 + 1.5 = 12 to 40 + 0.5 -
    // 1.5 = 39, and does not paint over the upright sides.
    const float inset = static_cast<float>(width) / 2;
    const std::vector<TLine> lines = Lines(canvas);
    ASSERT_EQ(lines.size(), 4u);
    // Left, right, top, bottom; the horizontal sides step aside for the
    // vertical ones' half thickness.
    EXPECT_EQ(lines[0].From, P(10 + half, 20 + half));
    EXPECT_EQ(lines[0].To, P(10 + half, 60 + half));
    EXPECT_EQ(lines[1].From, P(40 + half, 20 + half));
    EXPECT_EQ(lines[2].From, P(10 + half + inset, 20 + half));
    EXPECT_EQ(lines[2].To, P(40 + half - inset, 20 + half));
    EXPECT_EQ(lines[3].From, P(10 + half + inset, 60 + half));
    for (const TLine& line : lines) {
      EXPECT_EQ(line.Thickness, static_cast<float>(width));
      EXPECT_EQ(line.Dash, TStrokeDash::Solid);
      EXPECT_EQ(line.Color, qdzOpaqueBlack);
    }
  }
}

TEST(Views, AStyledLineIsAHairlineInTheFramesPattern) {
  struct TCase {
    TqdzFrameStyle FrameStyle, LineStyle;
    float Thickness;
    TStrokeDash Dash;
  } cases[] = {
      {fsSolid, fsDot, 1, TStrokeDash::Solid},       // the frame's pattern, not the line's
      {fsDash, fsDot, 1, TStrokeDash::Dash},         //
      {fsDashDot, fsDouble, 3, TStrokeDash::Solid},  // a double line is a solid pen
      {fsSquare, fsDash, 1, TStrokeDash::Dash},      //
      {fsAltDot, fsDash, 1, TStrokeDash::Dot},       //
      {fsDouble, fsDash, 1, TStrokeDash::Solid},     //
  };
  for (const TCase& c : cases) {
    TPlainView view;
    view.SetBounds(0, 0, 50, 50);
    view.Frame()->SetTyp(qdzFrameType(ftLeft));
    view.Frame()->SetWidth(3);
    view.Frame()->SetStyle(c.FrameStyle);
    // The frame's style reaches its lines (the double line test sets nothing else), so the line's
    // own style is set after it.
    view.Frame()->LeftLine()->SetStyle(c.LineStyle);
    TRecordingCanvas canvas(100, 100);
    view.Draw(canvas, 1, 1, 0, 0);
    const std::vector<TLine> lines = Lines(canvas);
    // The first stroke is enough: a double line records several.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].Thickness, c.Thickness) << c.FrameStyle << " " << c.LineStyle;
    EXPECT_EQ(lines[0].Dash, c.Dash) << c.FrameStyle << " " << c.LineStyle;
  }
}

TEST(Views, DoubleLinesJoinAtTheCornersOfDrawnSides) {
  TPlainView view;
  view.SetBounds(10, 10, 40, 40);
  // The middle line of a double side is drawn in the view's own colour, so the view needs one that
  // differs from the black frame.
  view.SetColor(0xFFFFFFFF);
  view.Frame()->SetTyp(qdzFrameType(ftLeft) | qdzFrameType(ftTop));
  view.Frame()->SetStyle(fsDouble);
  view.Frame()->SetWidth(2);
  TRecordingCanvas canvas(100, 100);
  view.Draw(canvas, 1, 1, 0, 0);
  // The background first, then per side two strokes and the middle line.
  const std::vector<TLine> lines = Lines(canvas);
  // Two sides of three strokes each; the background is a fill, which Lines leaves out.
  ASSERT_EQ(lines.size(), 6u);
  // Left side at x 10 from 10 to 50: the top is drawn (outer stroke grows,
  // inner shrinks by 2), the bottom is not (both pulled in by 1).
  EXPECT_EQ(lines[0].From, P(8, 8));
  // The strokes lie 2 to either side of x = 10, at 8 and 12. The undrawn bottom pulls their end
  // from 50 to 49.
  EXPECT_EQ(lines[0].To, P(8, 49));
  EXPECT_EQ(lines[1].From, P(12, 12));
  EXPECT_EQ(lines[1].To, P(12, 49));
  EXPECT_EQ(lines[2].From, P(10, 10));
  EXPECT_EQ(lines[2].To, P(10, 49));
  EXPECT_EQ(lines[2].Color, 0xFFFFFFFFu);
  // Top side at y 10 from 11 to 49 (inset by half the pen): the left is
  // drawn, the right is not.
  EXPECT_EQ(lines[3].From, P(9, 8));
  // The outer stroke starts at 11 - 2 = 9 and the inner one at 11 + 2 = 13; both end at 49 - 1 =
  // 48, as no right side is drawn.
  EXPECT_EQ(lines[3].To, P(48, 8));
  EXPECT_EQ(lines[4].From, P(13, 12));
  EXPECT_EQ(lines[4].To, P(48, 12));
  EXPECT_EQ(lines[5].From, P(11, 10));
  // Strokes 2 and 5 are the middle lines and so are left out of the check for black.
  for (size_t i : {0, 1, 3, 4}) EXPECT_EQ(lines[i].Color, qdzOpaqueBlack) << i;
}

TEST(Views, WithoutWidthOrColourOnlyTheShadowIsDrawn) {
  for (int variant = 0; variant < 2; ++variant) {
    TPlainView view;
    view.SetBounds(10, 10, 40, 40);
    // The sides are switched on, so their absence from the result can only come from the width or
    // the colour.
    view.Frame()->SetTyp(15);
    view.Frame()->SetDropShadow(true);
    view.Frame()->SetShadowColor(0xFF808080);
    if (variant == 0)
      view.Frame()->SetWidth(0);
    else
      view.Frame()->SetColor(0);
    TRecordingCanvas canvas(100, 100);
    view.Draw(canvas, 1, 1, 0, 0);
    const std::vector<TLine> lines = Lines(canvas);
    ASSERT_EQ(lines.size(), 2u) << variant;
    // The box is 10..46 after the shadow of 4; a = m = 4.
    EXPECT_EQ(lines[0].From, P(48, 14));
    // The shadow's strokes are 4 thick, so their centre is 46 + 2 = 48. The upright one stops at
    // 46 and the level one runs on to 50, so the corner is filled once.
    EXPECT_EQ(lines[0].To, P(48, 46));
    EXPECT_EQ(lines[1].From, P(14, 48));
    EXPECT_EQ(lines[1].To, P(50, 48));
    for (const TLine& line : lines) {
      EXPECT_EQ(line.Thickness, 4);
      EXPECT_EQ(line.Color, 0xFF808080u);
    }
  }
}

TEST(Views, VisibleRectGrowsByTheDrawnSides) {
  TPlainView view;
  view.SetBounds(10, 20, 30, 40);
  view.Frame()->SetTyp(qdzFrameType(ftLeft) | qdzFrameType(ftBottom));
  view.Frame()->LeftLine()->SetWidth(2);
  view.Frame()->BottomLine()->SetWidth(3);
  TqdzRect rect;
  view.GetVisibleRect(rect);
  // Only the drawn sides count: 10 - 2 = 8 on the left and 60 + 3 = 63 at the bottom, while top
  // and right stay at the bounds.
  EXPECT_EQ(rect.Left, 8);
  EXPECT_EQ(rect.Top, 20);
  EXPECT_EQ(rect.Right, 40);
  EXPECT_EQ(rect.Bottom, 63);
  TqdzShapeView shape;
  shape.SetBounds(10, 20, 30, 40);
  // A shape grows although no frame side is switched on, by 2 on the left and 2 at the bottom. The
  // same rect is passed again, so the call must overwrite what it held.
  shape.GetVisibleRect(rect);
  EXPECT_EQ(rect.Left, 8);
  EXPECT_EQ(rect.Bottom, 62);
}

TEST(Views, ShapesDrawTheirOutlines) {
  struct TCase {
    TqdzShapeKind Kind;
    int32_t Curve;
    std::vector<TPathPoint> Outline;
  } cases[3];
  // Expected outlines are built by the same path calls and compared point by point, which spares
  // writing out the points of the curves.
  auto path = [](auto Build) {
    TPathData p;
    Build(p);
    return p.Points();
  };
  // A 40 x 100 box at (10, 20): drawn to (51, 121).
  cases[0] = {skRoundRectangle, 0, path([](TPathData& p) {
                p.AddRectangle(TRectF{10, 20, 51, 121}, 10, 10, AllCorners, TCornerType::Round);
              })};
  // The triangle and the diamond end at the bounds, 10 + 40 = 50 and 20 + 100 = 120, one pixel
  // short of the rounded box.
  cases[1] = {skTriangle, 0, path([](TPathData& p) { p.AddPolygon({P(50, 120), P(10, 120), P(30, 20)}); })};
  cases[2] = {skDiamond, 0, path([](TPathData& p) { p.AddPolygon({P(30, 20), P(50, 70), P(30, 120), P(10, 70)}); })};
  for (const TCase& c : cases) {
    TqdzShapeView shape;
    shape.SetBounds(10, 20, 40, 100);
    shape.SetShape(c.Kind);
    shape.SetCurve(c.Curve);
    shape.SetColor(0xFF0000FF);
    TRecordingCanvas canvas(200, 200);
    shape.Draw(canvas, 1, 1, 0, 0);
    // The fill comes first, so that it cannot cover the outline.
    ASSERT_EQ(canvas.Calls.size(), 2u) << c.Kind;
    EXPECT_EQ(canvas.Calls[0].Op, "FillPath");
    EXPECT_EQ(canvas.Calls[0].Color, 0xFF0000FFu);
    EXPECT_EQ(canvas.Calls[1].Op, "StrokePath");
    EXPECT_EQ(canvas.Calls[1].Path.Points(), c.Outline) << c.Kind;
  }
  // A curve of 2 at scale 1.5 rounds 30.
  TqdzShapeView shape;
  shape.SetBounds(0, 0, 100, 100);
  shape.SetShape(skRoundRectangle);
  shape.SetCurve(2);
  TRecordingCanvas canvas(200, 200);
  shape.Draw(canvas, 1.5, 1.5, 0, 0);
  // This shape has no colour, so the outline is the only call.
  ASSERT_EQ(canvas.Calls.size(), 1u);
  EXPECT_EQ(canvas.Calls[0].Path.Points(), path([](TPathData& p) {
              p.AddRectangle(TRectF{0, 0, 151, 151}, 30, 30, AllCorners, TCornerType::Round);
            }));
  // The diagonals are single lines.
  shape.SetShape(skDiagonal1);
  canvas.Calls.clear();
  shape.Draw(canvas, 1, 1, 0, 0);
  const std::vector<TLine> lines = Lines(canvas);
  ASSERT_EQ(lines.size(), 1u);
  // As y grows downwards, this diagonal rises from the bottom left corner to the top right one.
  EXPECT_EQ(lines[0].From, P(0, 100));
  EXPECT_EQ(lines[0].To, P(100, 0));
}

TEST(Views, HighlightAssignKeepsActive) {
  TqdzHighlight source;
  source.SetColor(0xFF00FF00);
  source.SetCondition("Value > 0");
  source.Font()->SetSize(14);
  TqdzHighlight target;
  target.SetActive(true);
  target.Assign(&source);
  // Active belongs to the target and is not among the things Assign copies.
  EXPECT_TRUE(target.Active());
  EXPECT_EQ(target.Color(), 0xFF00FF00u);
  EXPECT_EQ(target.Condition(), "Value > 0");
  EXPECT_EQ(target.Font()->Size(), 14);
  TqdzHighlight fresh;
  EXPECT_EQ(fresh.Font()->Name(), "Arial");
  EXPECT_EQ(fresh.Font()->Size(), 10);
  // This is 0xFFFF0000, opaque red, read as a signed 32-bit number.
  EXPECT_EQ(qdzColorValue(fresh.Font()->Color()), -65536);
}

TEST(Views, FrameDifference) {
  TqdzFrame base;
  TqdzFrame frame;
  EXPECT_EQ(frame.Diff(&base), "");
  // A frame whose colour changed writes the lines that differ from it.
  frame.SetColor(0xFFFF0000);
  frame.TopLine()->SetColor(0xFF00FF00);
  frame.SetTyp(qdzFrameType(ftTop) | qdzFrameType(ftBottom));
  // Too close to the default of 4 to count as a difference, so no shadow width appears in the text
  // below.
  frame.SetShadowWidth(4.00001);
  // Typ 12 is the sum of the top and bottom bits. The other three lines took the frame's new
  // colour and are not written; only the top line, coloured afterwards, differs from it.
  EXPECT_EQ(frame.Diff(&base), " Frame.Color=\"-65536\" Frame.Typ=\"12\" Frame.TopLine.Color=\"-16711936\"");
  // An unchanged frame value compares each line with the other's line.
  TqdzFrame frame2;
  frame2.LeftLine()->SetWidth(2.5);
  frame2.SetDropShadow(true);
  // Widths are written as the bounds are, in the process's number format.
  EXPECT_EQ(frame2.Diff(&base), " Frame.DropShadow=\"1\" Frame.LeftLine.Width=\"" + FloatToStr(2.5) + "\"");
}

// For tests that evaluate expressions, which need a report with a prepared script.
class ViewsInReport : public ::testing::Test {
protected:
  void SetUp() override {
    // Scripting has to be running before the report can prepare its script.
    test::StartReportScripting();
    Report = std::make_unique<TqdzReport>();
    Report->SetName("Report1");
    Report->PrepareScript();
  }
  std::unique_ptr<TqdzReport> Report;
};

TEST_F(ViewsInReport, TagExpressionsLastForOnePrint) {
  // The report owns the view and frees it, so the test does not.
  auto* view = new TqdzShapeView(Report.get());
  view->SetTagStr("[1+1]");
  // In the last expression the quoted bracket does not close it: the text runs on to the bracket
  // after the quote and yields "a]".
  view->SetURL("http://x/[2*3]/[ 'a]' ]");
  // The three calls form one cycle. BeforePrint keeps the texts as designed, GetData puts the
  // results in their place, and AfterPrint brings the kept texts back, so that the next print
  // evaluates them anew.
  view->BeforePrint();
  view->GetData();
  EXPECT_EQ(view->TagStr(), "2");
  EXPECT_EQ(view->URL(), "http://x/6/a]");
  view->AfterPrint();
  EXPECT_EQ(view->TagStr(), "[1+1]");
  EXPECT_EQ(view->URL(), "http://x/[2*3]/[ 'a]' ]");
}

TEST_F(ViewsInReport, InsertedTextIsNotScannedAgain) {
  auto* view = new TqdzShapeView(Report.get());
  std::string text = "a['[1+1]']b[3]";
  view->ExpandVariables(text);
  // The first expression yields the text "[1+1]", which stays as it is and does not become 2;
  // reading goes on behind it, where "[3]" becomes 3.
  EXPECT_EQ(text, "a[1+1]b3");
  // An expression left open runs to the end and does not hang.
  text = "x[1+";
  view->ExpandVariables(text);
  // What becomes of the open expression is left unchecked; only the text before it must stay.
  EXPECT_EQ(text.substr(0, 1), "x");
}

// Expressions replaced in a text as first defined: after each value the
// text is read on from where the value ends, in the text as it now is.
// Random texts of brackets, quotes and letters, with one-character and
// two-character delimiters, give the same, and a text of many expressions
// gives every value in its place.
TEST(Views, ExpressionsInATextAreReplacedAsTheyWereOneAtATime) {
  const auto oracle = [](const std::string& Text, const std::string& Open, const std::string& Close,
                         const std::function<std::string(const std::string&)>& Evaluate) {
    // Positions count characters, not bytes, hence UTF-32; "ç" would otherwise take two.
    std::u32string text = Utf8ToU32(Text);
    const std::u32string open = Utf8ToU32(Open);
    // Positions here are 1-based, as qdzGetBrackedVariableW expects them.
    int p = 1;
    for (;;) {
      while (p < static_cast<int>(text.size()) && text.compare(static_cast<size_t>(p - 1), open.size(), open) != 0) ++p;
      int q = p;
      const std::string expression = qdzGetBrackedVariableW(U32ToUtf8(text), Open, Close, p, q);
      // The call moves p and q to the ends of the expression it finds; when they are still equal
      // there is none left.
      if (p == q) break;
      const std::u32string value = Utf8ToU32(Evaluate(expression));
      const size_t from = static_cast<size_t>(p - 1);
      // The range from p to q includes both ends. It is cut at the end of the text, because q can
      // lie past it when an expression is left open.
      text.replace(from, std::min(text.size(), static_cast<size_t>(q)) - from, value);
      // Stepping over the value keeps the brackets inside it from being read as new expressions.
      p += static_cast<int>(value.size());
    }
    return U32ToUtf8(text);
  };
  // Values that hold delimiters and quotes themselves.
  const auto evaluate = [](const std::string& Expression) { return "<" + Expression + "|[x]'\">"; };
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(11);
  // Single braces beside double ones make half delimiters, and "ç" tells characters from bytes.
  const std::string alphabet[] = {"[", "]", "'", "\"", "a", "ç", " ", "{{", "}}", "{", "}"};
  for (int n = 0; n < 400; ++n) {
    std::string text;
    const int length = static_cast<int>(random() % 20);
    for (int i = 0; i < length; ++i) text += alphabet[random() % std::size(alphabet)];
    for (const auto& [open, close] : {std::pair<std::string, std::string>{"[", "]"}, {"{{", "}}"}}) {
      SCOPED_TRACE(text + " with " + open + close);
      EXPECT_EQ(qdzExpandExpressions(text, open, close, evaluate), oracle(text, open, close, evaluate));
    }
  }
  std::string many, expected;
  // The oracle converts the whole text again for each expression, too slow for 20000 of them, so
  // the expected text is built alongside.
  for (int i = 0; i < 20000; ++i) {
    many += "n[" + std::to_string(i) + "]";
    expected += "n<" + std::to_string(i) + "|[x]'\">";
  }
  EXPECT_EQ(qdzExpandExpressions(many, "[", "]", evaluate), expected);
}

TEST(Views, AFreedDatasetIsForgotten) {
  TPlainView view;
  auto data = std::make_unique<test::TTestDataSet>();
  data->SetUserName("Clientes");
  view.SetDataSet(data.get());
  view.SetDataField("NOME");
  EXPECT_EQ(view.DataSetName(), "Clientes");
  EXPECT_TRUE(view.IsDataField());
  // Freeing the dataset must reach the view, or its pointer would dangle. The name is kept as text
  // and outlives the object.
  data.reset();
  EXPECT_EQ(view.DataSet(), nullptr);
  EXPECT_FALSE(view.IsDataField());
  EXPECT_EQ(view.DataSetName(), "Clientes");
}

TEST(Views, ViewDifference) {
  TqdzShapeView base;
  TqdzShapeView view;
  view.SetColor(0xFF0000FF);
  view.SetAlign(baClient);
  view.SetTagStr("a<b");
  view.SetPrintable(false);
  view.SetShape(skEllipse);
  // Here enumerations are written as numbers, where the template serializer writes their names.
  // The colour 0xFF0000FF becomes -16776961 as a signed number, and "<" in the tag is escaped.
  EXPECT_EQ(view.Diff(&base), " Align=\"6\" Color=\"-16776961\" Printable=\"0\" TagStr=\"a&#60;b\" Shape=\"2\"");
}

}  // namespace
}  // namespace quil
