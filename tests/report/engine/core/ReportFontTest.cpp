// The report font (sizes, change notifications, copying, the canvas and
// framework fonts it fills, its published properties), the string
// comparisons and the string list that sorts by them, the two matrices,
// hint halves and the installed font families.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/runtime/Properties.h"
#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/core/PlatformUtils.h"
#include "report/engine/core/ReportFont.h"

namespace quil {
namespace {

// A recording canvas under another canvas's class name.
class TNamedCanvas : public TRecordingCanvas {
public:
  explicit TNamedCanvas(std::string AName) : TRecordingCanvas(100, 100), FName(std::move(AName)) {}
  std::string ClassName() const override { return FName; }

private:
  std::string FName;
};

TEST(ReportFont, DefaultsAndHeightInReportUnits) {
  TqdzFont font;
  EXPECT_EQ(font.ClassName(), "TqdzFont");
  EXPECT_EQ(font.Name(), "Arial");
  EXPECT_EQ(font.Size(), 10);
  EXPECT_EQ(font.PixelsPerInch(), 96);
  EXPECT_EQ(font.Style(), 0u);
  EXPECT_EQ(font.Color(), 0xFF000000u);
  EXPECT_FLOAT_EQ(font.Height(), -40.0f / 3);
  EXPECT_FLOAT_EQ(font.GetHeight(), 40.0f / 3);
  EXPECT_EQ(qdzGetDefaultPPI(), 96);
  EXPECT_EQ(qdzDefaultPPI, 96);
  EXPECT_EQ(qdzDefPPI, 96);

  struct Case {
    float Size, PixelsPerInch, Height;
  };
  // Height is -Size * PixelsPerInch / 72, so 12 points make -16 at 96 and -24 at 144, while at 72
  // points and pixels are the same number. A size of zero is allowed and gives a height of zero.
  const Case cases[] = {{12, 96, -16}, {9, 96, -12}, {10, 72, -10}, {12, 144, -24}, {0, 96, 0}};
  for (const Case& c : cases) {
    TqdzFont f;
    f.SetPixelsPerInch(c.PixelsPerInch);
    f.SetSize(c.Size);
    EXPECT_FLOAT_EQ(f.Height(), c.Height) << c.Size << " pt at " << c.PixelsPerInch;
    EXPECT_FLOAT_EQ(f.GetHeight(), -c.Height);
    // Writing the height back gives the size.
    TqdzFont g;
    // The resolution goes in before the height, since the height is in pixels at that resolution:
    // -24 is 12 points at 144 but would be 18 at the default 96.
    g.SetPixelsPerInch(c.PixelsPerInch);
    g.SetHeight(c.Height);
    EXPECT_FLOAT_EQ(g.Size(), c.Size);
  }
}

// A setter compares the new value with the current one and calls OnChange only when they differ.
// Assign calls it once, whether the two fonts are equal or differ in four values, and changing the
// resolution does not call it.
TEST(ReportFont, OnChangeOnlyForRealChanges) {
  struct Case {
    const char* What;
    std::function<void(TqdzFont&)> Change;
    int Calls;
  };
  // The cases that expect no call lean on the defaults of a new font: Arial, 10 points, no style,
  // colour 0xFF000000. The name is compared with its letter case, so "arial" counts as a change.
  const std::vector<Case> cases = {
      {"same name", [](TqdzFont& f) { f.SetName("Arial"); }, 0},
      {"name in other case", [](TqdzFont& f) { f.SetName("arial"); }, 1},
      {"other name", [](TqdzFont& f) { f.SetName("Courier New"); }, 1},
      {"same size", [](TqdzFont& f) { f.SetSize(10); }, 0},
      {"other size", [](TqdzFont& f) { f.SetSize(11); }, 1},
      {"same height", [](TqdzFont& f) { f.SetHeight(f.Height()); }, 0},
      {"other height", [](TqdzFont& f) { f.SetHeight(-16); }, 1},
      {"same style", [](TqdzFont& f) { f.SetStyle(0); }, 0},
      {"other style", [](TqdzFont& f) { f.SetStyle(fsBoldBit); }, 1},
      {"same colour", [](TqdzFont& f) { f.SetColor(0xFF000000); }, 0},
      {"other colour", [](TqdzFont& f) { f.SetColor(0xFFFF0000); }, 1},
      {"resolution", [](TqdzFont& f) { f.SetPixelsPerInch(120); }, 0},
      {"assign of an equal font", [](TqdzFont& f) { f.Assign(std::make_unique<TqdzFont>().get()); }, 1},
      {"assign of another font",
       [](TqdzFont& f) {
         TqdzFont other;
         other.SetName("Times New Roman");
         other.SetSize(14);
         other.SetStyle(fsItalicBit | fsUnderlineBit);
         other.SetColor(0xFF0000FF);
         f.Assign(&other);
       },
       1},
  };
  for (const Case& c : cases) {
    TqdzFont font;
    int calls = 0;
    TObject* sender = nullptr;
    font.OnChange = [&](TObject* Sender) {
      ++calls;
      sender = Sender;
    };
    c.Change(font);
    EXPECT_EQ(calls, c.Calls) << c.What;
    EXPECT_EQ(sender, c.Calls ? &font : nullptr) << c.What;
  }
}

// Assign takes over the size in points, and the target goes on turning it into pixels at its own
// resolution: 7.5 points are 31.25 pixels at 300 but 10 at the target's 96.
TEST(ReportFont, AssignCopiesAllButTheResolution) {
  TqdzFont source;
  source.SetName("Liberation Serif");
  source.SetSize(7.5f);
  source.SetStyle(fsBoldBit | fsStrikeoutBit);
  source.SetColor(0x80112233);
  source.SetPixelsPerInch(300);
  TqdzFont target;
  target.Assign(&source);
  EXPECT_EQ(target.Name(), "Liberation Serif");
  EXPECT_EQ(target.Size(), 7.5f);
  EXPECT_EQ(target.Style(), fsBoldBit | fsStrikeoutBit);
  EXPECT_EQ(target.Color(), 0x80112233u);
  EXPECT_EQ(target.PixelsPerInch(), 96);
  // Anything that is no report font cannot be assigned.
  TCanvasFont other;
  try {
    target.Assign(&other);
    FAIL() << "assigned a canvas font";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TFont to a TqdzFont");
  }
}

// AssignToCanvas sets the font size in pixels, whereas AssignToFont passes the points on as they
// are. That is why the two halves of this test expect different sizes for similar fonts.
TEST(ReportFont, CanvasAndFrameworkFonts) {
  struct Case {
    const char* CanvasClass;
    const char* Name;
    float Size, PixelsPerInch, CanvasSize;
    TFontStretch Stretch;
  };
  // CanvasSize is Size * PixelsPerInch / 72 on canvases other than TCanvasD2D. There another 5/72
  // is added to the factor, so 12 points at 96 become 12 * 101 / 72 = 16.83 and not 16. Both the
  // class name and the word narrow in the family are matched without regard to letter case.
  const Case cases[] = {
      {"TCanvas", "Arial", 10, 96, 40.0f / 3, TFontStretch::Regular},
      {"TCanvas", "Arial", 12, 96, 16, TFontStretch::Regular},
      {"TCanvas", "Arial", 12, 72, 12, TFontStretch::Regular},
      // Narrow families are condensed on that one canvas only.
      {"TCanvas", "Arial Narrow", 12, 96, 16, TFontStretch::Regular},
      // That canvas draws text smaller: 5/72 more of a point per point.
      {"TCanvasD2D", "Arial", 10, 96, 10 * (96.0f / 72 + 5.0f / 72), TFontStretch::Regular},
      {"tcanvasd2d", "Arial", 12, 96, 12 * (96.0f / 72 + 5.0f / 72), TFontStretch::Regular},
      {"TCanvasD2D", "Arial narrow", 12, 96, 12 * (96.0f / 72 + 5.0f / 72), TFontStretch::Condensed},
      {"TCanvasGdiPlus", "Arial", 12, 96, 16, TFontStretch::Regular},
  };
  for (const Case& c : cases) {
    TNamedCanvas canvas(c.CanvasClass);
    TqdzFont font;
    font.SetName(c.Name);
    font.SetSize(c.Size);
    font.SetPixelsPerInch(c.PixelsPerInch);
    font.SetStyle(fsItalicBit | fsUnderlineBit);
    font.SetColor(0xFF123456);
    font.AssignToCanvas(canvas);
    EXPECT_EQ(canvas.Font().Family(), c.Name);
    EXPECT_NEAR(canvas.Font().Size(), c.CanvasSize, 1e-4) << c.CanvasClass << " " << c.Name;
    EXPECT_EQ(canvas.Font().Style(), fsItalicBit | fsUnderlineBit);
    EXPECT_EQ(canvas.Font().Stretch(), c.Stretch) << c.CanvasClass << " " << c.Name;
    EXPECT_EQ(canvas.Fill().Color(), 0xFF123456u);
  }
  // The Direct2D example: 14.03 for 10 points.
  TNamedCanvas direct2D("TCanvasD2D");
  TqdzFont font;
  font.AssignToCanvas(direct2D);
  EXPECT_NEAR(direct2D.Font().Size(), 14.03, 0.005);

  // A framework font takes the size in points.
  const std::pair<const char*, TFontStretch> names[] = {{"Arial", TFontStretch::Regular},
                                                        {"Arial Narrow", TFontStretch::Condensed},
                                                        {"liberation sans narrow", TFontStretch::Condensed}};
  for (const auto& [name, stretch] : names) {
    TCanvasFont target;
    TqdzFont f;
    f.SetName(name);
    f.SetSize(9);
    f.SetStyle(fsBoldBit);
    f.AssignToFont(target);
    EXPECT_EQ(target.Family(), name);
    EXPECT_EQ(target.Size(), 9);
    EXPECT_EQ(target.Style(), fsBoldBit);
    EXPECT_EQ(target.Stretch(), stretch) << name;
  }
}

TEST(ReportFont, IsEqualComparesWithTheCanvasFontInPixels) {
  TqdzFont font;  // Arial, 10 points: 13.333 pixels
  font.SetStyle(fsBoldBit);
  struct Case {
    const char* Family;
    float Size;
    TFontStyles Style;
    bool Equal;
  };
  // The size is compared in pixels with a tolerance of about a hundredth: 13.3234 is 0.0099 off
  // 13.3333 and passes, while 13.35 is 0.0167 off and fails. A size of 10 fails because it is the
  // figure in points. Family and style must match exactly, the family with its letter case.
  const Case cases[] = {
      {"Arial", 40.0f / 3, fsBoldBit, true}, {"Arial", 13.34f, fsBoldBit, true},
      {"Arial", 13.3234f, fsBoldBit, true},  {"Arial", 13.35f, fsBoldBit, false},
      {"Arial", 10, fsBoldBit, false},       {"arial", 40.0f / 3, fsBoldBit, false},
      {"Arial", 40.0f / 3, 0, false},        {"Arial", 40.0f / 3, fsBoldBit | fsItalicBit, false},
  };
  for (const Case& c : cases) {
    TCanvasFont other;
    other.SetFamily(c.Family);
    other.SetSize(c.Size);
    other.SetStyle(c.Style);
    EXPECT_EQ(font.IsEqual(&other), c.Equal) << c.Family << " " << c.Size << " " << c.Style;
  }
  TqdzFont same;
  EXPECT_FALSE(font.IsEqual(&same));
  EXPECT_FALSE(font.IsEqual(nullptr));
}

TEST(ReportFont, PublishedForTemplates) {
  TqdzFont font;
  std::vector<std::string> names;
  for (const TPropInfo* prop : GetPropList(font)) names.push_back(prop->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Size", "Style", "Color", "Height", "OnChange"}));
  SetPropValue(font, "Name", Variant("Courier New"));
  SetPropValue(font, "Style", Variant("[fsBold,fsStrikeOut]"));
  // The colour travels as a signed 32-bit integer: -65536 has the bits 0xFFFF0000, and reading the
  // property below gives the negative number again.
  SetPropValue(font, "Color", Variant(-65536));
  // Writing Height sets Size as well: -16 pixels at the default 96 make 16 * 72 / 96 = 12 points.
  SetPropValue(font, "Height", Variant(-16.0));
  EXPECT_EQ(font.Name(), "Courier New");
  EXPECT_EQ(font.Style(), fsBoldBit | fsStrikeoutBit);
  EXPECT_EQ(font.Color(), 0xFFFF0000u);
  EXPECT_EQ(font.Size(), 12);
  EXPECT_EQ(GetPropValue(font, "Color").AsInteger(), -65536);
  EXPECT_EQ(GetPropValue(font, "Style").AsString(), "fsBold,fsStrikeOut");
  // Made by name, as a template reader does.
  const TClassInfo* info = FindClassInfo("TqdzFont");
  ASSERT_NE(info, nullptr);
}

TEST(PlatformUtils, StringComparisons) {
  struct Case {
    const char *S1, *S2;
    int Text, Str;  // signs
  };
  // qdzCompareText ignores letter case, accented letters included, but does not treat É as e.
  // qdzCompareStr goes by character codes: B (0x42) comes before a (0x61), so the pair "B", "a"
  // gets opposite signs from the two. Digits are compared as characters, which puts item10 before
  // item9.
  const Case cases[] = {
      {"abc", "abc", 0, 0},        {"abc", "ABC", 0, 1}, {"ação", "AÇÃO", 0, 1},
      {"a", "b", -1, -1},          {"B", "a", 1, -1},    {"", "", 0, 0},
      {"", "a", -1, -1},           {"ab", "a", 1, 1},    {"Ébano", "ebano", 1, 1},
      {"item10", "item9", -1, -1},
  };
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(qdzCompareText(c.S1, c.S2)), c.Text) << c.S1 << " " << c.S2;
    EXPECT_EQ(sign(qdzCompareStr(c.S1, c.S2)), c.Str) << c.S1 << " " << c.S2;
  }
}

TEST(PlatformUtils, StringListComparesByItsSettings) {
  struct Case {
    bool UseUnicode, CaseSensitive;
    const char *S1, *S2;
    int Sign;
  };
  const Case cases[] = {
      // Case-sensitive lists compare ordinally, either way: capitals first.
      {false, true, "Zeta", "alpha", -1},
      {true, true, "Zeta", "alpha", -1},
      {false, true, "Alpha", "alpha", -1},
      {true, true, "Alpha", "alpha", -1},
      {true, true, "ÁRVORE", "árvore", -1},
      // Otherwise letter case does not count...
      {false, false, "Zeta", "alpha", 1},
      {true, false, "Zeta", "alpha", 1},
      {false, false, "Alpha", "alpha", 0},
      {true, false, "Alpha", "alpha", 0},
      // ...of accented letters only with UseUnicode.
      {false, false, "ÁRVORE", "árvore", -1},
      {true, false, "ÁRVORE", "árvore", 0},
      {true, false, "ação", "AÇÃO", 0},
  };
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    TqdzStringList list(c.UseUnicode);
    EXPECT_EQ(list.UseUnicode(), c.UseUnicode);
    list.SetCaseSensitive(c.CaseSensitive);
    EXPECT_EQ(sign(list.CompareStrings(c.S1, c.S2)), c.Sign)
        << c.UseUnicode << c.CaseSensitive << " " << c.S1 << " " << c.S2;
    // Sorting and searching go by the same comparison.
    list.SetSorted(true);
    list.Add(c.S1);
    // The list holds one item, so IndexOf gives 0 when S2 counts as equal to S1 and something else
    // when it does not. "alpha" finds "Alpha" only in the lists that ignore letter case.
    EXPECT_EQ(list.IndexOf(c.S2) == 0, c.Sign == 0) << c.S1 << " " << c.S2;
  }
  TqdzStringList list(true);
  list.SetSorted(true);
  for (const char* w : {"beta", "Zeta", "ÁRVORE", "alpha"}) list.Add(w);
  // Letter case is ignored by default, so Zeta follows beta. ÁRVORE still comes last, since its
  // first letter has a higher code than z and is not sorted as an A.
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"alpha", "beta", "Zeta", "ÁRVORE"}));
  EXPECT_FALSE(TqdzStringList().UseUnicode());
}

TEST(PlatformUtils, MatricesAndHints) {
  const TMatrix move = CreateTranslateMatrix(3, -4);
  // The offsets stand in the third row because points are row vectors multiplied from the left:
  // (1, 1) becomes (1 + 3, 1 - 4).
  EXPECT_EQ(move, (TMatrix{1, 0, 0, 0, 1, 0, 3, -4, 1}));
  EXPECT_EQ((TPointF{1, 1} * move), (TPointF{4, -3}));
  struct Case {
    double Degrees;
    float Cos, Sin;
  };
  const Case cases[] = {{0, 1, 0}, {90, 0, 1}, {180, -1, 0}, {-90, 0, -1}, {30, 0.8660254f, 0.5f}};
  for (const Case& c : cases) {
    const TMatrix m = CreateRotationMatrix(static_cast<float>(c.Degrees * std::numbers::pi / 180));
    // The angle is rounded to a float, so the cosine of 90 degrees comes out as a tiny number and
    // not as 0; hence the tolerance. The cells outside the upper left square do not depend on the
    // angle and are compared exactly.
    EXPECT_NEAR(m.m11, c.Cos, 1e-6) << c.Degrees;
    EXPECT_NEAR(m.m12, c.Sin, 1e-6) << c.Degrees;
    EXPECT_NEAR(m.m21, -c.Sin, 1e-6) << c.Degrees;
    EXPECT_NEAR(m.m22, c.Cos, 1e-6) << c.Degrees;
    EXPECT_EQ(m.m13, 0);
    EXPECT_EQ(m.m23, 0);
    EXPECT_EQ(m.m31, 0);
    EXPECT_EQ(m.m32, 0);
    EXPECT_EQ(m.m33, 1);
  }

  struct HintCase {
    const char *Hint, *Short, *Long;
  };
  // The text is split at the first bar, so in "a|b|c" the second bar belongs to the long hint.
  // Without a bar the whole text serves as both, but a bar with nothing after it gives an empty
  // long hint, not the short one.
  const HintCase hints[] = {
      {"Print", "Print", "Print"}, {"Print|Prints the report", "Print", "Prints the report"},
      {"a|b|c", "a", "b|c"},       {"|long", "", "long"},
      {"short|", "short", ""},     {"", "", ""},
  };
  for (const HintCase& h : hints) {
    EXPECT_EQ(GetShortHint(h.Hint), h.Short) << h.Hint;
    EXPECT_EQ(GetLongHint(h.Hint), h.Long) << h.Hint;
  }
}

// A bitmap whose canvas lists the families of a test.
std::vector<std::string> gFamilies;

class TFamiliesCanvas : public TRecordingCanvas {
public:
  TFamiliesCanvas() : TRecordingCanvas(0, 0) {}
  std::vector<std::string> FontFamilies() const override { return gFamilies; }
};

class TFamiliesBitmap : public TRecordingBitmap {
public:
  TFamiliesBitmap() : TRecordingBitmap(0, 0) {}
  TCanvas& Canvas() override { return FCanvas; }

private:
  TFamiliesCanvas FCanvas;
};

std::unique_ptr<TBitmap> NewFamiliesBitmap(int, int) { return std::make_unique<TFamiliesBitmap>(); }

TEST(ReportFont, FontFamiliesOnceSorted) {
  // The factory is shared by the whole program, so the old one is kept and put back below. The
  // checks in between are EXPECTs, which go on after a failure; an ASSERT there could leave this
  // factory in place for later tests.
  const TBitmapFactory saved = SetBitmapFactory(&NewFamiliesBitmap);
  gFamilies = {"Liberation Sans", "DejaVu Sans", "liberation sans", "Liberation Mono", "DejaVu Sans", "Arimo"};
  TStringList list;
  list.Add("stale");
  FillFontsList(list);
  // Six names shrink to four: DejaVu Sans occurs twice, and liberation sans differs from an
  // earlier name only in letter case, where the first spelling stays. The stale entry is gone
  // because FillFontsList empties the list first.
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"Arimo", "DejaVu Sans", "Liberation Mono", "Liberation Sans"}));
  gFamilies.clear();
  FillFontsList(list);
  EXPECT_EQ(list.Count(), 0);
  SetBitmapFactory(saved);
  // The recording canvas knows no font files.
  FillFontsList(list);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace quil
