// The engine's text canvas: text passes to the attached canvas in the font
// and fill set on the layer, every other drawing call is dropped, and
// without a canvas nothing happens.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/core/FastCanvas.h"

namespace quil {
namespace {

// These tests attach a TRecordingCanvas to the fast canvas and judge the result by the calls that
// arrive in its Calls list. One test sends the same texts straight to a second recording canvas
// and expects equal records, while another changes font and fill on the layer between texts. The
// last two look for an empty Calls list, with a canvas attached and after it was detached. The
// list grows with each recorded call, so the tests that read single entries clear it before each
// case.
constexpr TCanvasTextAlign kLeading = TCanvasTextAlign::Leading;

TEST(FastCanvas, ClassesAndContext) {
  const std::unique_ptr<TqdzFastCanvasLayer> layer = TqdzFastCanvasLayer::Create();
  // Create of the derived class hands back a pointer to the base type, so the class name and the
  // cast below prove which object was really made.
  const std::unique_ptr<TqdzFastCanvasLayer> fast = TqdzFastCanvas::Create();
  EXPECT_EQ(layer->ClassName(), "TqdzFastCanvasLayer");
  EXPECT_EQ(fast->ClassName(), "TqdzFastCanvas");
  EXPECT_NE(dynamic_cast<TqdzFastCanvas*>(fast.get()), nullptr);
  layer->SetContext(7);
  fast->SetContext(7);
  EXPECT_EQ(layer->GetContext(), 7u);
  // The two classes differ here: the layer keeps the context it is given, while the derived canvas
  // still answers 0 after SetContext(7).
  EXPECT_EQ(fast->GetContext(), 0u);
  layer->ClearCache();
}

TEST(FastCanvas, TextPassesToTheAttachedCanvas) {
  // Both canvases have the same size, so any difference in the records comes from the way through
  // the fast canvas.
  TRecordingCanvas direct(300, 200), through(300, 200);
  TqdzFastCanvas fast;
  EXPECT_EQ(fast.Width(), 0);
  fast.SetCanvas(&through);
  EXPECT_EQ(fast.Canvas(), &through);
  EXPECT_EQ(fast.Width(), 300);
  EXPECT_EQ(fast.Height(), 200);

  TCanvasFont font;
  font.SetFamily("Liberation Serif");
  font.SetSize(20);
  font.SetStyle(fsBoldBit);
  fast.SetFont(font);
  EXPECT_EQ(through.Font().Family(), "Liberation Serif");
  EXPECT_EQ(through.Font().Size(), 20);
  EXPECT_EQ(through.Font().Style(), fsBoldBit);
  // The direct canvas needs the same font, because wrapping, origins and measures depend on it and
  // would otherwise differ for that reason alone.
  direct.Font().Assign(&font);

  struct Case {
    std::string Text;
    TRectF Rect;
    bool WordWrap;
    TCanvasTextAlign Align, VAlign;
  };
  const std::vector<Case> cases = {
      {"one line", {10, 10, 290, 190}, false, kLeading, kLeading},
      {"words that wrap in a narrow box", {0, 0, 100, 200}, true, TCanvasTextAlign::Center, TCanvasTextAlign::Trailing},
      {"two\nlines", {5, 5, 205, 105}, false, TCanvasTextAlign::Trailing, TCanvasTextAlign::Center},
      {"", {0, 0, 50, 50}, false, kLeading, kLeading},
  };
  for (const Case& c : cases) {
    direct.Calls.clear();
    through.Calls.clear();
    direct.Fill().SetColor(0xFF00FF00);
    fast.Fill().SetColor(0xFF00FF00);
    direct.FillText(c.Rect, c.Text, c.WordWrap, 0.5f, 0, c.Align, c.VAlign);
    // Calling through the base type checks the path taken by code that knows no more than a
    // TCanvas.
    TCanvas& asCanvas = fast;
    asCanvas.FillText(c.Rect, c.Text, c.WordWrap, 0.5f, 0, c.Align, c.VAlign);
    // This has to stop the test on a mismatch, since the loop below uses the direct canvas's count
    // to index the other list. Comparing counts also leaves open how many calls a wrapped or empty
    // text makes.
    ASSERT_EQ(through.Calls.size(), direct.Calls.size()) << c.Text;
    for (size_t i = 0; i < direct.Calls.size(); ++i) {
      EXPECT_EQ(through.Calls[i].Text, direct.Calls[i].Text);
      EXPECT_EQ(through.Calls[i].Origin, direct.Calls[i].Origin) << c.Text;
      EXPECT_EQ(through.Calls[i].Color, 0xFF00FF00u);
      EXPECT_EQ(through.Calls[i].Opacity, 0.5f);
      EXPECT_EQ(through.Calls[i].FontFamily, "Liberation Serif");
    }
    // MeasureText writes its answer into the rectangle it is given, so each canvas gets its own
    // copy of the case's rectangle.
    TRectF expected = c.Rect, measured = c.Rect;
    direct.MeasureText(expected, c.Text, c.WordWrap, 0, c.Align, c.VAlign);
    asCanvas.MeasureText(measured, c.Text, c.WordWrap, 0, c.Align, c.VAlign);
    EXPECT_EQ(measured, expected) << c.Text;
  }
  EXPECT_EQ(fast.CalcWidth("abcd"), through.TextWidth("abcd"));
  // Four characters at half of size 20 make 4 * 10 = 40; the height below is 1.25 * 20 = 25.
  EXPECT_EQ(fast.CalcWidth("abcd"), 40);
  EXPECT_EQ(fast.CalcHeight("abcd"), through.TextHeight("abcd"));
  EXPECT_EQ(fast.CalcHeight("abcd"), 25);
  EXPECT_TRUE(fast.BeginScene());
  fast.EndScene();
}

// Memos set font and colour on the canvas they draw text on, which is the
// layer; the attached canvas has just painted the page white in a font of
// its own.
TEST(FastCanvas, TextGoesOutInTheLayersFontAndColour) {
  TRecordingCanvas target(400, 300);
  // White fill and a small font of another family make it visible if the target's own settings
  // leak into the text.
  target.Fill().SetColor(0xFFFFFFFF);
  target.FillRect({0, 0, 400, 300}, 0, 0, AllCorners, 1, TCornerType::Round);
  target.Font().SetFamily("Liberation Mono");
  target.Font().SetSize(8);
  target.Font().SetStyle(0);

  TqdzFastCanvas fast;
  fast.SetCanvas(&target);
  struct Case {
    std::string Family;
    float Size;
    TFontStyles Style;
    TAlphaColor Color;
  };
  // Style 0 follows italic on the same canvas, so a style that was merely added to would show.
  // Size 9.5 checks fractions: four characters measure 19 wide and 11.875 high.
  const std::vector<Case> cases = {
      {"Liberation Serif", 20, fsBoldBit, 0xFF102030},
      {"Liberation Sans", 12, fsItalicBit, 0xFFFF0000},
      {"Liberation Sans", 9.5f, 0, 0xFF000000},
  };
  for (const Case& c : cases) {
    TCanvas& layer = fast;
    layer.Font().SetFamily(c.Family);
    layer.Font().SetSize(c.Size);
    layer.Font().SetStyle(c.Style);
    layer.Fill().SetColor(c.Color);
    // On the first round this removes the page's FillRect, later the text of the case before, so
    // that exactly one call is left to check.
    target.Calls.clear();
    layer.FillText({10, 10, 390, 290}, "Total", false, 1, 0, kLeading, kLeading);
    ASSERT_EQ(target.Calls.size(), 1u) << c.Family;
    const TRecordedCall& call = target.Calls[0];
    EXPECT_EQ(call.Op, "FillText");
    EXPECT_EQ(call.Text, "Total");
    EXPECT_EQ(call.Color, c.Color) << c.Family;
    EXPECT_EQ(call.FontFamily, c.Family);
    EXPECT_EQ(call.FontSize, c.Size);
    EXPECT_EQ(call.FontStyle, c.Style);

    // Measuring and the text sizes use the layer's font as well: the
    // recording canvas makes a character half the font size wide.
    TRectF r{0, 0, 1000, 1000};
    // The rectangle starts far larger than the text and must shrink to it: at size 20 its width
    // goes from 1000 to 40.
    layer.MeasureText(r, "abcd", false, 0, kLeading, kLeading);
    EXPECT_FLOAT_EQ(r.Width(), 4 * c.Size / 2) << c.Family;
    EXPECT_FLOAT_EQ(fast.CalcWidth("abcd"), 4 * c.Size / 2);
    EXPECT_FLOAT_EQ(fast.CalcHeight("abcd"), 1.25f * c.Size);
  }
}

TEST(FastCanvas, EverythingElseIsDropped) {
  TRecordingCanvas target(100, 100);
  // This is the base layer itself, not the derived canvas of the tests above.
  TqdzFastCanvasLayer layer;
  layer.SetCanvas(&target);
  layer.Clear(0xFFFFFFFF);
  layer.ClearRect({0, 0, 10, 10}, 0xFFFFFFFF);
  layer.DrawLine({0, 0}, {10, 10}, 1);
  layer.FillRect({0, 0, 10, 10}, 0, 0, AllCorners, 1, TCornerType::Round);
  layer.DrawRect({0, 0, 10, 10}, 0, 0, AllCorners, 1, TCornerType::Round);
  layer.FillEllipse({0, 0, 10, 10}, 1);
  layer.DrawPolygon({{0, 0}, {5, 5}, {0, 5}}, 1);
  TPathData path;
  layer.TextToPath(path, {0, 0, 50, 50}, "text", false, kLeading, kLeading);
  EXPECT_TRUE(path.IsEmpty());
  // TextWidth and TextHeight give 0 even with a canvas attached; the tests above get real sizes
  // from CalcWidth and CalcHeight.
  EXPECT_EQ(layer.TextWidth("text"), 0);
  EXPECT_EQ(layer.TextHeight("text"), 0);
  const std::unique_ptr<TBitmap> bitmap = NewRecordingBitmap(4, 4);
  layer.DrawBitmap(*bitmap, {0, 0, 4, 4}, {0, 0, 4, 4}, 1, false);
  // One check at the end covers every drawing call above, since each would have left a record in
  // the list.
  EXPECT_TRUE(target.Calls.empty());
}

TEST(FastCanvas, WithoutACanvasNothingHappens) {
  TqdzFastCanvas fast;
  TRecordingCanvas target(64, 32);
  fast.SetCanvas(&target);
  fast.SetCanvas(nullptr);  // detached: the size stays
  EXPECT_EQ(fast.Canvas(), nullptr);
  EXPECT_EQ(fast.Width(), 64);
  EXPECT_FALSE(fast.BeginScene());
  // EndScene must be harmless even though BeginScene has just returned false.
  fast.EndScene();
  fast.FillText({0, 0, 10, 10}, "text", false, 1, 0, kLeading, kLeading);
  // Four different numbers show any change to the rectangle, which has to come back as it went in.
  TRectF r{1, 2, 3, 4};
  fast.MeasureText(r, "text", false, 0, kLeading, kLeading);
  EXPECT_EQ(r, (TRectF{1, 2, 3, 4}));
  EXPECT_EQ(fast.CalcWidth("text"), 0);
  EXPECT_EQ(fast.CalcHeight("text"), 0);
  fast.SetFont(TCanvasFont());
  // The target was attached for a moment, so this also proves that detaching really cut the
  // connection.
  EXPECT_TRUE(target.Calls.empty());
}

}  // namespace
}  // namespace quil
