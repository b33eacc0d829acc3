// The tagged text renderer on the recording canvas, whose fixed metrics
// make every position computable by hand: a 12-point font is 16 pixels on
// the canvas, every character (and the space) 8 pixels wide, and a line
// 16 + 2 = 18 pixels high. The limit of a line in a rectangle W wide is
// the integer part of W - 0.5, and a word fits while the line's words,
// each followed by a space, stay within it.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Utf8.h"
#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/core/FastCanvas.h"
#include "report/engine/core/TextRenderer.h"

namespace quil {
namespace {

constexpr TAlphaColor kBlack = 0xFF000000;
constexpr TAlphaColor kRed = 0xFFFF0000;

// A position with at most two decimals, as computed by hand.
std::string Num(float Value) {
  // Large enough for any finite float: the largest has 39 digits before the point, and a sign, the
  // point and two decimals make 43 characters.
  char buffer[64];
  // Adding 0.0f turns a negative zero into a plain one. The fixed format gives two decimals
  // whatever the locale, so the text holds a point and stripping zeros cannot eat into the integer
  // part: "100.00" becomes "100." and then "100".
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, Value + 0.0f, std::chars_format::fixed, 2);
  std::string text(buffer, end);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  // A tiny negative value such as -0.001 is printed as "-0.00" and stripped to "-0". It counts as
  // zero here, so rounding noise does not change the expected texts.
  return text == "-0" ? "0" : text;
}

std::string Hex(TAlphaColor Color) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "#";
  // Eight digits from the highest down, alpha first, which is the order the colour tags use:
  // opaque red is "#FFFF0000".
  for (int shift = 28; shift >= 0; shift -= 4) text += digits[(Color >> shift) & 15];
  return text;
}

// "text@left{styles}", the styles that differ from the font's plain black.
std::string Describe(const TRun& Run) {
  std::string text = Run.Text() + "@" + Num(Run.Left());
  std::string marks;
  // Puts a comma between marks but none before the first.
  const auto mark = [&marks](const std::string& Mark) { marks += (marks.empty() ? "" : ",") + Mark; };
  const TStyleDescriptor& style = Run.Style();
  if (style.FontStyle & fsBoldBit) mark("b");
  if (style.FontStyle & fsItalicBit) mark("i");
  if (style.FontStyle & fsUnderlineBit) mark("u");
  if (style.FontStyle & fsStrikeoutBit) mark("s");
  if (style.BaseLine == TBaseLine::Subscript) mark("sub");
  if (style.BaseLine == TBaseLine::Superscript) mark("sup");
  // Black is the font's own colour in these tests, so a colour appears only where a tag has
  // changed it.
  if (style.Color != kBlack) mark(Hex(style.Color));
  return marks.empty() ? text : text + "{" + marks + "}";
}

// One text a line: "top: word | word", a word being its runs joined by
// "+", or "()@left" without runs.
std::vector<std::string> Describe(const TAdvancedTextRenderer& Renderer) {
  std::vector<std::string> lines;
  for (const auto& paragraph : Renderer.Paragraphs())
    for (const auto& line : paragraph->Lines()) {
      std::string text = Num(line->Top()) + ":";
      for (size_t i = 0; i < line->Words().size(); ++i) {
        const TWord& word = *line->Words()[i];
        text += i ? " | " : " ";
        // A word without runs and a line without words are different results: an empty paragraph
        // prints "18: ()@0", whereas the line opened after a lone long word prints only "18:".
        if (word.Runs().empty()) text += "()@" + Num(word.Left());
        for (size_t k = 0; k < word.Runs().size(); ++k) text += (k ? "+" : "") + Describe(*word.Runs()[k]);
      }
      lines.push_back(text);
    }
  return lines;
}

// What a layout case may vary, with defaults for the rest, so that a case names only what it is
// about. The default width of 400.5 gives a limit of exactly 400 pixels, wide enough for the short
// texts to stay on one line.
struct TLayout {
  std::string Text;
  TRectF Rect{0, 0, 400.5f, 200};
  TqdzHAlign HAlign = haLeft;
  TqdzVAlign VAlign = vaTop;
  bool Tags = false;
  bool WordWrap = true;
  bool ForceJustify = false;
  int Angle = 0;
  float LineHeight = 0;
  float Size = 12;
};

class TextRenderer : public ::testing::Test {
protected:
  // Builds a renderer for the layout on the fixture's canvas, or on the one passed in. The font is
  // shared by the whole test and is set here, so Size takes effect with each call. The last two
  // arguments are the PDF mode, off, and the scale factor 1. The renderer keeps hold of the
  // canvas, which therefore has to outlive it.
  std::unique_ptr<TAdvancedTextRenderer> Make(const TLayout& L, TCanvas* On = nullptr) {
    Font.SetSize(L.Size);
    return std::make_unique<TAdvancedTextRenderer>(On ? *On : Canvas, L.Text, Font, L.Rect, L.HAlign, L.VAlign,
                                                   L.LineHeight, L.Angle, L.WordWrap, L.ForceJustify, L.Tags, false, 1);
  }

  // Every test gets a fixture of its own, so calls recorded by one test do not reach another.
  TRecordingCanvas Canvas{600, 400};
  TqdzFont Font;
};

// GCC 12 at -O3 takes the strings of this long table's temporaries for
// uninitialised where it destroys them (a false report of the compiler's,
// which clang and lower optimisation do not make).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST_F(TextRenderer, Layouts) {
  // Lines holds what Describe should return, so each case pins the line breaks, the runs, their
  // styles and their positions together.
  struct Case {
    const char* Name;
    TLayout Layout;
    std::vector<std::string> Lines;
  };
  // The half pixel makes the limits whole: 48, 64 and 100. A limit of 48 holds six characters, and
  // one of 64 holds two words of two letters at 24 each, since a third would reach 72. The band is
  // for rotated text, laid out around the origin, so its halves, 100.25 and 24.25, appear as
  // negative starts.
  const TRectF narrow{0, 0, 48.5f, 200}, pairs{0, 0, 64.5f, 200}, wide{0, 0, 100.5f, 200}, square{0, 0, 100, 100},
      band{0, 0, 200.5f, 48.5f};
  // Justified words share the free space: "a b c" in 48.5 leaves 24.5, so each gap is 12.25 and
  // the words stand at 0, 20.25 and 40.5. Right alignment leaves out the trailing space, 100.5 -
  // 40 = 60.5, but centring counts it, (100.5 - 48) / 2 = 26.25. Subscript and superscript
  // characters are 0.6 as wide, 4.8 pixels, so the "O" after "H" and a small "2" starts at 12.8.
  // Tabs go to multiples of 64.
  const std::vector<Case> cases = {
      {"bold pair", {.Text = "one <b>two</b> three", .Tags = true}, {"0: one@0 | two@32{b} | three@64"}},
      {"tags off", {.Text = "one <b>two</b> three"}, {"0: one@0 | <b>two</b>@32 | three@120"}},
      {"capitals", {.Text = "one <B>two</B> three", .Tags = true}, {"0: one@0 | two@32{b} | three@64"}},
      {"all style tags",
       {.Text = "<i>a</i><u>b</u><strike>c</strike><STRIKE>d</Strike>", .Tags = true},
       {"0: a@0{i}+b@8{u}+c@16{s}+d@24{s}"}},
      {"tags do not nest", {.Text = "<b><b>a</b>b</b>c", .Tags = true}, {"0: a@0{b}+b@8+c@16"}},
      {"bold with more inside is text", {.Text = "a <b x>b", .Tags = true}, {"0: a@0 | <b@16 | x>b@40"}},
      {"unknown and unclosed tags are text", {.Text = "<p>x <sub", .Tags = true}, {"0: <p>x@0 | <sub@40"}},
      {"colour tag", {.Text = "ab<font color=\"red\">c</font>d", .Tags = true}, {"0: ab@0+c@16{#FFFF0000}+d@24"}},
      {"font end returns to the font colour",
       {.Text = "<font color=blue>a<font color=red>b</font>c", .Tags = true},
       {"0: a@0{#FF0000FF}+b@8{#FFFF0000}+c@16"}},
      {"colour forms",
       {.Text = "<FONT COLOR= \"#FF00FF00\">g</FONT><font color=claYellow>y", .Tags = true},
       {"0: g@0{#FF00FF00}+y@8{#FFFFFF00}"}},
      {"colour tag without its end is text", {.Text = "<font color=red", .Tags = true}, {"0: <font@0 | color=red@48"}},
      {"colour tag without a value sign is text", {.Text = "<font color>x", .Tags = true}, {"0: <font@0 | color>x@48"}},
      {"two spaces lead the next word", {.Text = "a  b"}, {"0: a@0 |  b@16"}},
      {"leading spaces", {.Text = "  a"}, {"0:   a@0"}},
      {"a word wider than the line is cut", {.Text = "abcdefghij", .Rect = narrow}, {"0: abcdef@0", "18: ghij@0"}},
      {"a cut word continues after the line's words",
       {.Text = "xy abcdefghij", .Rect = narrow},
       {"0: xy@0", "18: abcdef@0", "36: ghij@0"}},
      {"without word wrap a long word stays whole, and opens an empty line at the end",
       {.Text = "abcdefghij", .Rect = narrow, .WordWrap = false},
       {"0: abcdefghij@0", "18:"}},
      {"a lone long word pushes the next word down",
       {.Text = "abcdefghij xy", .Rect = narrow, .WordWrap = false},
       {"0: abcdefghij@0", "18: xy@0"}},
      {"words move down whole",
       {.Text = "aa bb cc dd ee", .Rect = pairs},
       {"0: aa@0 | bb@24", "18: cc@0 | dd@24", "36: ee@0"}},
      {"tab", {.Text = "a\tb"}, {"0: a@0 | b@64"}},
      {"two tabs", {.Text = "a\t\tb"}, {"0: a@0 | b@128"}},
      {"leading tab", {.Text = "\tb"}, {"0: b@64"}},
      {"tab after a long word", {.Text = "abcdefgh\tb"}, {"0: abcdefgh@0 | b@128"}},
      {"justified",
       {.Text = "aa bb cc dd ee", .Rect = pairs, .HAlign = haBlock},
       {"0: aa@0 | bb@48.5", "18: cc@0 | dd@48.5", "36: ee@0"}},
      {"justified, last line left",
       {.Text = "aa bb cc dd ee ff", .Rect = pairs, .HAlign = haBlock},
       {"0: aa@0 | bb@48.5", "18: cc@0 | dd@48.5", "36: ee@0 | ff@24"}},
      {"justified, last line forced",
       {.Text = "aa bb cc dd ee ff", .Rect = pairs, .HAlign = haBlock, .ForceJustify = true},
       {"0: aa@0 | bb@48.5", "18: cc@0 | dd@48.5", "36: ee@0 | ff@48.5"}},
      {"forced only for the last paragraph",
       {.Text = "aa bb\ncc dd", .Rect = pairs, .HAlign = haBlock, .ForceJustify = true},
       {"0: aa@0 | bb@24", "18: cc@0 | dd@48.5"}},
      {"justified line of one word",
       {.Text = "abcdef gh", .Rect = pairs, .HAlign = haBlock},
       {"0: abcdef@0", "18: gh@0"}},
      {"justified three words",
       {.Text = "a b c d", .Rect = narrow, .HAlign = haBlock},
       {"0: a@0 | b@20.25 | c@40.5", "18: d@0"}},
      {"right", {.Text = "ab cd", .Rect = wide, .HAlign = haRight}, {"0: ab@60.5 | cd@84.5"}},
      {"centre", {.Text = "ab cd", .Rect = wide, .HAlign = haCenter}, {"0: ab@26.25 | cd@50.25"}},
      {"vertical centre", {.Text = "ab", .Rect = square, .VAlign = vaCenter}, {"41: ab@0"}},
      {"bottom", {.Text = "ab", .Rect = square, .VAlign = vaBottom}, {"81: ab@0"}},
      {"trailing empty lines make no lines", {.Text = "aa\n\n\r\n"}, {"0: aa@0"}},
      {"an empty line in the middle does", {.Text = "aa\n\nbb"}, {"0: aa@0", "18: ()@0", "36: bb@0"}},
      {"carriage returns before line feeds", {.Text = "aa\r\nbb\r"}, {"0: aa@0", "18: bb@0"}},
      {"style carries over paragraphs", {.Text = "<b>a\nb</b>c", .Tags = true}, {"0: a@0{b}", "18: b@0{b}+c@8"}},
      {"subscript and superscript",
       {.Text = "H<sub>2</sub>O<sup>3</SUP>x<sup>4</sub>", .Tags = true},
       {"0: H@0+2@8{sub}+O@12.8+3@20.8{sup}+x@25.6+4@33.6{sup}"}},
      {"no text", {.Text = ""}, {}},
      {"rotation 0", {.Text = "aa bb cc", .Rect = band}, {"0: aa@0 | bb@24 | cc@48"}},
      {"rotation 90 wraps to the height",
       {.Text = "aa bb cc", .Rect = band, .Angle = 90},
       {"-100.25: aa@-24.25 | bb@-0.25", "-82.25: cc@-24.25"}},
      {"rotation 270 too",
       {.Text = "aa bb cc", .Rect = band, .Angle = 270},
       {"-100.25: aa@-24.25 | bb@-0.25", "-82.25: cc@-24.25"}},
      {"rotation 45 keeps the width",
       {.Text = "aa bb cc", .Rect = band, .Angle = 45},
       {"-24.25: aa@-100.25 | bb@-76.25 | cc@-52.25"}},
      {"rotation -90 keeps the width",
       {.Text = "aa bb cc", .Rect = band, .Angle = -90},
       {"-24.25: aa@-100.25 | bb@-76.25 | cc@-52.25"}},
      {"rotation 180 keeps the width",
       {.Text = "aa bb cc", .Rect = band, .Angle = 180},
       {"-24.25: aa@-100.25 | bb@-76.25 | cc@-52.25"}},
  };
  // Of the angles tried, just 90 and 270 wrap to the rectangle's height. There "aa bb" fills the
  // limit of 48 and "cc" moves to a second line. An angle of -90 is not treated as 270 and keeps
  // the width, as 45 and 180 do.
  for (const Case& c : cases) {
    const auto renderer = Make(c.Layout);
    EXPECT_EQ(Describe(*renderer), c.Lines) << c.Name;
  }
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic pop
#endif

TEST_F(TextRenderer, MeasuresAndSettings) {
  TLayout layout;
  layout.Text = "x";
  const auto r = Make(layout);
  EXPECT_EQ(r->SpaceWidth(), 8);
  EXPECT_EQ(r->SymbolWidth(), 8);
  // 16 pixels of font and 2 of spacing. The layout asks for a line height of 0, which means the
  // font's own, so LineHeight is the same.
  EXPECT_EQ(r->FontLineHeight(), 18);
  EXPECT_EQ(r->LineHeight(), 18);
  EXPECT_EQ(r->MeasureTextWidth("abc"), 24);
  EXPECT_EQ(r->MeasureTextWidth(""), 0);
  EXPECT_EQ(&r->Canvas(), &Canvas);
  // A plain canvas is no fast layer, so there is none to report.
  EXPECT_EQ(r->FastRender(), nullptr);
  EXPECT_EQ(r->DisplayRect(), layout.Rect);

  // 10 points: 13.33 pixels, so the space rounds to 7.
  layout.Size = 10;
  EXPECT_EQ(Make(layout)->SpaceWidth(), 7);
  // The line height is not rounded, unlike the space: 13.33 pixels of font plus 2.
  EXPECT_FLOAT_EQ(Make(layout)->FontLineHeight(), 40.0f / 3 + 2);
  // A line height of its own serves both.
  layout.LineHeight = 30;
  EXPECT_EQ(Make(layout)->LineHeight(), 30);
  EXPECT_EQ(Make(layout)->FontLineHeight(), 30);

  // A factor closer to zero than 0.1, on either side, is kept as 0.1, so a scale of zero cannot
  // reach the layout. Larger ones stay as given.
  const std::pair<float, float> scales[] = {{0, 0.1f}, {0.05f, 0.1f}, {-0.09f, 0.1f}, {0.5f, 0.5f}, {2, 2}};
  for (const auto& [given, kept] : scales) {
    TAdvancedTextRenderer renderer(Canvas, "x", Font, {0, 0, 100, 100}, haLeft, vaTop, 0, 0, true, false, false, true,
                                   given);
    EXPECT_EQ(renderer.ScaleFactor(), kept) << given;
    EXPECT_TRUE(renderer.PDFMode());
  }

  // The stop is the next multiple of 64 strictly beyond the position, so text ending exactly at 64
  // goes on to 128. A position of -1 goes to 0.
  const std::pair<float, float> tabs[] = {{-1, 0}, {0, 64}, {1, 64}, {63.9f, 64}, {64, 128}, {100, 128}, {128, 192}};
  for (const auto& [x, stop] : tabs) EXPECT_EQ(TAdvancedTextRenderer::GetTabPosition(x), stop) << x;

  struct AdjCase {
    float Y, LineWidth, Result;
  };
  // The position is rounded to a whole pixel, with halves going to the even neighbour, and an odd
  // line width then adds half a pixel. So 16.5 with width 2 gives 16 and 17.5 gives 18, while -2.5
  // with width 1 becomes -2 and then -1.5. A width of 0 counts as even.
  const AdjCase adj[] = {{16.2f, 1, 16.5f}, {16.5f, 2, 16}, {17.5f, 2, 18},
                         {9, 3, 9.5f},      {9.4f, 0, 9},   {-2.5f, 1, -1.5f}};
  for (const AdjCase& a : adj) EXPECT_EQ(AdjY(a.Y, a.LineWidth), a.Result) << a.Y << " " << a.LineWidth;
}

TEST_F(TextRenderer, CanvasClassAdjustsTheSpace) {
  class TGdiPlusCanvas : public TRecordingCanvas {
  public:
    TGdiPlusCanvas() : TRecordingCanvas(100, 100) {}
    // The name reported here is what the renderer goes by. The C++ type plays no part, as its own
    // name is a different one.
    std::string ClassName() const override { return "TCanvasGdiPlus"; }
  } gdiPlus;
  TLayout layout;
  layout.Text = "x";
  EXPECT_FLOAT_EQ(Make(layout, &gdiPlus)->SpaceWidth(), 7.0f);  // 8 less the scale factor 1
}

TEST_F(TextRenderer, LinesKnowTheirTextLeftAndStyle) {
  TLayout layout;
  layout.Text = "<i>ab</i> cd\n\n<font color=red>ef";
  layout.Tags = true;
  layout.HAlign = haRight;
  // The rectangle starts at 10 so that a position measured from zero instead of from its left edge
  // would show.
  layout.Rect = {10, 0, 110.5f, 100};
  const auto r = Make(layout);
  ASSERT_EQ(r->Paragraphs().size(), 3u);
  const TLine& first = *r->Paragraphs()[0]->Lines()[0];
  EXPECT_EQ(first.GetText(), "ab cd");
  // The five characters are 40 wide and end at the right edge of 110.5, so the line starts at
  // 70.5.
  EXPECT_FLOAT_EQ(first.GetLeft(), 10 + 100.5f - 40);
  // A line's style is that of its beginning: "cd" is plain, but the line counts as italic.
  EXPECT_EQ(first.GetStyle(), StyleDescriptor(fsItalicBit, kBlack, TBaseLine::Normal));
  // Six characters rather than five, as the space after the last word is included.
  EXPECT_EQ(first.Width(), 48);
  // Being last is asked of a line within its paragraph and of a paragraph within the text, so a
  // last line may stand in a paragraph that is not the last.
  EXPECT_TRUE(first.IsLast());
  EXPECT_FALSE(r->Paragraphs()[0]->IsLast());
  const TLine& empty = *r->Paragraphs()[1]->Lines()[0];
  EXPECT_TRUE(r->Paragraphs()[1]->IsEmpty());
  EXPECT_EQ(empty.GetText(), "");
  // With no run to take a style from, an empty line answers with the null style.
  EXPECT_EQ(empty.GetStyle(), NullStyle);
  EXPECT_EQ(r->Paragraphs()[2]->Lines()[0]->GetStyle(), StyleDescriptor(0, kRed, TBaseLine::Normal));
  EXPECT_TRUE(r->Paragraphs()[2]->IsLast());
  // The paragraph keeps its text with the tags in it.
  EXPECT_EQ(r->Paragraphs()[2]->Text(), "<font color=red>ef");
  // Counted from zero in the whole text, tags included: 12 characters of the first paragraph and
  // two line feeds come before it.
  EXPECT_EQ(r->Paragraphs()[2]->OriginalCharIndex(), 14);
  EXPECT_EQ(NullStyle, StyleDescriptor(0, 0, TBaseLine::Normal));
}

// CalcHeight returns the height of the whole lines that fit, and through its arguments where the
// remaining text begins and the tag style in force there, which is what is needed to go on with
// the text elsewhere.
TEST_F(TextRenderer, CalcHeightCharsFitAndWidth) {
  struct Case {
    const char* Name;
    std::string Text;
    float Width, Height;
    bool Tags, WordWrap;
    float Result;
    int CharsFit;
    TStyleDescriptor Style;
  };
  const TStyleDescriptor bold = StyleDescriptor(fsBoldBit, kBlack, TBaseLine::Normal);
  // A height of 40 holds two lines of 18, hence 36, and 17 holds none. The count depends on where
  // the next line starts. At the start of a paragraph it equals the characters before it, as in 6
  // for "aa", "bb" and two line feeds. Inside a paragraph it is one more: 12 characters stand
  // before "ee" and the result is 13. Characters are counted, not bytes: the accented case has 10
  // bytes before the third paragraph and still gives 6.
  const std::vector<Case> cases = {
      {"third line does not fit", "aa bb cc dd ee ff", 64.5f, 40, false, true, 36, 13, NullStyle},
      {"all fit", "aa bb cc dd ee ff", 64.5f, 100, false, true, 54, 17, NullStyle},
      {"exactly fitting", "aa bb cc dd ee ff", 64.5f, 54, false, true, 54, 17, NullStyle},
      {"less than a line", "aa bb cc dd ee ff", 64.5f, 17, false, true, 0, 0, NullStyle},
      {"paragraph offsets", "aa\nbb\ncc", 100, 40, false, true, 36, 6, NullStyle},
      {"offsets count characters", "çã\nõé\nüñ", 100, 40, false, true, 36, 6, NullStyle},
      {"the tag style of the first line that does not fit", "<b>aa\nbb</b>\ncc", 100, 20, true, true, 18, 6, bold},
      {"no style without tags", "<b>aa\nbb</b>\ncc", 100, 20, false, true, 18, 6, NullStyle},
      {"the empty line after a lone word counts", "abcdefghij", 48.5f, 100, false, false, 36, 10, NullStyle},
      {"a cut word", "abcdefghij", 48.5f, 20, false, true, 18, 7, NullStyle},
      {"no text", "", 100, 100, false, true, 0, 0, NullStyle},
  };
  for (const Case& c : cases) {
    TLayout layout;
    layout.Text = c.Text;
    layout.Rect = {0, 0, c.Width, c.Height};
    layout.Tags = c.Tags;
    layout.WordWrap = c.WordWrap;
    const auto r = Make(layout);
    // Both results start with values that no case expects, so a call that left one unset would
    // fail, even for an empty text.
    int charsFit = -1;
    TStyleDescriptor style = StyleDescriptor(fsItalicBit, 1, TBaseLine::Subscript);
    EXPECT_EQ(r->CalcHeight(charsFit, style), c.Result) << c.Name;
    EXPECT_EQ(charsFit, c.CharsFit) << c.Name;
    EXPECT_EQ(style, c.Style) << c.Name;
    // The form without arguments must agree with the other.
    EXPECT_EQ(r->CalcHeight(), c.Result) << c.Name;
  }
  TLayout layout;
  layout.Text = "aa bb\nccc";
  // The widest line, "aa bb", measures 48 with its trailing space, and CalcWidth adds one more
  // space of 8. An empty text is therefore 8 wide, not 0.
  EXPECT_EQ(Make(layout)->CalcWidth(), 56);
  layout.Text = "";
  EXPECT_EQ(Make(layout)->CalcWidth(), 8);
}

TEST_F(TextRenderer, DrawsRunsInTheirFontsAndColours) {
  TLayout layout;
  layout.Text = "ab <b><font color=red>cd</font></b> <sub>e</sub>";
  layout.Tags = true;
  layout.Rect = {10, 20, 210, 120};
  const auto r = Make(layout);
  // Whatever was recorded while the layout was made is dropped, so the count below is that of Draw
  // alone.
  Canvas.Calls.clear();
  r->Draw();
  // One call for each run of text. The spaces between words only move the next word along.
  ASSERT_EQ(Canvas.Calls.size(), 3u);
  struct Expected {
    const char* Text;
    TPointF Origin;
    float Size;
    TFontStyles Style;
    TAlphaColor Color;
  };
  // Each word advances 24 pixels with its space, from 10 to 34 to 58. The subscript is drawn at
  // 0.6 of the size, 9.6 pixels, and 0.45 of the line height lower, 8.1 pixels.
  const Expected expected[] = {
      {"ab", {10, 20}, 16, 0, kBlack},
      {"cd", {34, 20}, 16, fsBoldBit, kRed},
      {"e", {58, 20 + 0.45f * 18}, 9.6f, 0, kBlack},
  };
  for (size_t i = 0; i < 3; ++i) {
    const TRecordedCall& call = Canvas.Calls[i];
    EXPECT_EQ(call.Op, "FillText");
    EXPECT_EQ(call.Text, expected[i].Text);
    EXPECT_FLOAT_EQ(call.Origin.X, expected[i].Origin.X) << call.Text;
    EXPECT_FLOAT_EQ(call.Origin.Y, expected[i].Origin.Y) << call.Text;
    // Compared with a small tolerance because 0.6 of the size has no exact binary value.
    EXPECT_NEAR(call.FontSize, expected[i].Size, 1e-4) << call.Text;
    EXPECT_EQ(call.FontStyle, expected[i].Style) << call.Text;
    EXPECT_EQ(call.FontFamily, "Arial");
    EXPECT_EQ(call.Color, expected[i].Color) << call.Text;
    EXPECT_EQ(call.Opacity, 1);
    // Text that is not rotated leaves the canvas matrix alone.
    EXPECT_EQ(call.Matrix, TMatrix::Identity());
    // Clipped to the rectangle, a scale factor higher and 2 wider.
    ASSERT_EQ(call.Clips.size(), 1u);
    EXPECT_EQ(call.Clips[0].Rect, (TRectF{10, 19, 212, 120}));
  }
}

TEST_F(TextRenderer, UnderlinesAndStrikeOutsInTheFontColour) {
  TLayout layout;
  layout.Text = "<font color=red><u>ab cd</u></font> ef <strike>gh</strike>";
  layout.Tags = true;
  layout.Rect = {0, 0, 400, 100};
  const auto r = Make(layout);
  const TLine& line = *r->Paragraphs()[0]->Lines()[0];
  // The segment spans the space between the underlined words.
  ASSERT_EQ(line.Underlines().size(), 1u);
  // From the start of "ab" to the end of "cd": five characters, 40 pixels. Only the horizontal
  // extent is stored, as the height of the line is worked out when drawing.
  EXPECT_EQ(line.Underlines()[0], (TRectF{0, 0, 40, 0}));
  ASSERT_EQ(line.Strikeouts().size(), 1u);
  // Nine characters come before "gh", which puts it at 72.
  EXPECT_EQ(line.Strikeouts()[0], (TRectF{72, 0, 88, 0}));
  // A colour the renderer does not use, which shows both that Draw sets its own stroke and that it
  // puts the old one back.
  Canvas.Stroke().SetColor(0xFF00FF00);
  Canvas.Calls.clear();
  r->Draw();
  std::vector<const TRecordedCall*> texts, strokes;
  // Sorts the calls into texts and lines, so the test does not depend on the order in which Draw
  // mixes them.
  for (const TRecordedCall& call : Canvas.Calls) (call.Op == "FillText" ? texts : strokes).push_back(&call);
  ASSERT_EQ(texts.size(), 4u);
  // The runs are drawn without the lines, which are drawn apart.
  for (const TRecordedCall* call : texts) EXPECT_EQ(call->FontStyle, 0u) << call->Text;
  // The tag colours the text, but not the line below it: the strokes checked further down are
  // black, the colour of the font itself.
  EXPECT_EQ(texts[0]->Color, kRed);
  ASSERT_EQ(strokes.size(), 2u);
  // h = 18, d = 1.8, a 1-pixel line (12 x 0.1 rounded) on half pixels.
  const std::pair<TPointF, TPointF> lines[] = {{{1.8f, 16.5f}, {41.8f, 16.5f}}, {{73.8f, 9.5f}, {89.8f, 9.5f}}};
  // Both lines are shifted right by d, so 0 to 40 becomes 1.8 to 41.8. The heights agree with h -
  // d = 16.2 for the underline and h / 2 = 9 for the strikeout, each brought to a half pixel in
  // the way AdjY does for an odd width.
  for (size_t i = 0; i < 2; ++i) {
    const TRecordedCall& call = *strokes[i];
    EXPECT_EQ(call.Op, "StrokePath");
    EXPECT_EQ(call.Color, kBlack);
    EXPECT_EQ(call.Thickness, 1);
    const auto& points = call.Path.Points();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FLOAT_EQ(points[0].Point.X, lines[i].first.X);
    EXPECT_FLOAT_EQ(points[0].Point.Y, lines[i].first.Y);
    EXPECT_FLOAT_EQ(points[1].Point.X, lines[i].second.X);
    EXPECT_FLOAT_EQ(points[1].Point.Y, lines[i].second.Y);
  }
  // The canvas is as it was.
  EXPECT_EQ(Canvas.Stroke().Color(), 0xFF00FF00u);
  EXPECT_TRUE(Canvas.Clips().empty());
}

TEST_F(TextRenderer, RotationTurnsAboutTheRectangleCentre) {
  TLayout layout;
  layout.Text = "aa bb cc";
  // A rectangle of 200.5 by 48.5 whose centre is at 110.25, 44.25.
  layout.Rect = {10, 20, 210.5f, 68.5f};
  layout.Angle = 90;
  const auto r = Make(layout);
  // The canvas already has a matrix and a font when drawing starts. The turn has to be added to
  // that matrix, and both must be found unchanged afterwards.
  Canvas.SetMatrix(TMatrix::Translation(5, 7));
  Canvas.Font().SetFamily("Before");
  Canvas.Calls.clear();
  r->Draw();
  ASSERT_EQ(Canvas.Calls.size(), 3u);
  for (const TRecordedCall& call : Canvas.Calls) {
    // A quarter turn against the clock on a canvas whose y axis points down: x becomes y and y
    // becomes minus x, both then moved to the centre. The tolerance covers the sine and cosine of
    // 90 degrees, which are not exact.
    EXPECT_NEAR(call.Matrix.m11, 0, 1e-6);
    EXPECT_NEAR(call.Matrix.m12, -1, 1e-6);
    EXPECT_NEAR(call.Matrix.m21, 1, 1e-6);
    EXPECT_NEAR(call.Matrix.m22, 0, 1e-6);
    // The rectangle's centre, 110.25, plus the 5 by which the canvas was already shifted.
    EXPECT_FLOAT_EQ(call.Matrix.m31, 10 + 5 + 200.5f / 2);
    EXPECT_FLOAT_EQ(call.Matrix.m32, 20 + 7 + 48.5f / 2);
    // The clip was given before the turn.
    EXPECT_EQ(call.Clips.back().Matrix, TMatrix::Translation(5, 7));
  }
  // Laid out around the origin: the first word's top left.
  EXPECT_FLOAT_EQ(Canvas.Calls[0].Origin.X, -24.25f);
  EXPECT_FLOAT_EQ(Canvas.Calls[0].Origin.Y, -100.25f);
  // Which the matrix takes to the left of the rectangle's centre, reading upwards.
  const TPointF start = Canvas.Calls[0].Origin * Canvas.Calls[0].Matrix;
  // The word starts at 15, 75.5, the bottom left corner of the shifted rectangle, because 115.25 -
  // 100.25 = 15 and 51.25 + 24.25 = 75.5.
  EXPECT_NEAR(start.X, 15 + 100.25f - 100.25f, 1e-3);
  EXPECT_NEAR(start.Y, 27 + 24.25f + 24.25f, 1e-3);
  EXPECT_EQ(Canvas.Matrix(), TMatrix::Translation(5, 7));
  EXPECT_EQ(Canvas.Font().Family(), "Before");
  EXPECT_TRUE(Canvas.Clips().empty());
}

// Lays out and draws one text twice, directly and through the fast layer, and compares the
// recordings. The text mixes tags, a tab, an underline over two words and justified lines, so
// runs, strokes and gaps are all compared.
TEST_F(TextRenderer, AFastCanvasMeasuresAndDrawsTheSame) {
  TLayout layout;
  layout.Text = "one <b>two</b>\tthree <u>four five</u> six seven eight nine";
  layout.Tags = true;
  layout.HAlign = haBlock;
  layout.Rect = {5, 5, 150.5f, 200};
  const auto direct = Make(layout);
  direct->Draw();
  const std::vector<TRecordedCall> expected = Canvas.Calls;

  TRecordingCanvas target(600, 400);
  TqdzFastCanvas fast;
  fast.SetCanvas(&target);
  const auto through = Make(layout, &fast);
  // The renderer notices that it was given a fast layer and keeps it, while Canvas answers with
  // the target beneath it.
  EXPECT_EQ(through->FastRender(), &fast);
  EXPECT_EQ(&through->Canvas(), &target);
  EXPECT_EQ(Describe(*through), Describe(*direct));
  through->Draw();
  // Has to stop the test when the counts differ, since the loop indexes both lists with one
  // counter.
  ASSERT_EQ(target.Calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(target.Calls[i].Op, expected[i].Op);
    EXPECT_EQ(target.Calls[i].Text, expected[i].Text);
    // Exact equality is intended: both ways should run through the same arithmetic.
    EXPECT_EQ(target.Calls[i].Origin, expected[i].Origin);
    EXPECT_EQ(target.Calls[i].Path.Points(), expected[i].Path.Points());
    // Each run's font and colour, set on the layer, reach the target.
    EXPECT_EQ(target.Calls[i].Color, expected[i].Color) << expected[i].Text;
    EXPECT_EQ(target.Calls[i].FontFamily, expected[i].FontFamily);
    EXPECT_EQ(target.Calls[i].FontSize, expected[i].FontSize);
    EXPECT_EQ(target.Calls[i].FontStyle, expected[i].FontStyle) << expected[i].Text;
  }

  // Attached to nothing, the layer measures and draws nothing, and the
  // renderer still ends.
  TqdzFastCanvas detached;
  const auto nowhere = Make(layout, &detached);
  nowhere->Draw();
  EXPECT_GE(nowhere->CalcHeight(), 0);
}

TEST_F(TextRenderer, ARejectedColourRaises) {
  TLayout layout;
  layout.Text = "a<font color=\"nocolour\">b";
  layout.Tags = true;
  try {
    // The text is laid out in the constructor, so a bad colour raises here, before anything is
    // drawn.
    Make(layout);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'nocolour' is not a valid integer value");
  }
  // Without tags it is text.
  layout.Tags = false;
  // The markup splits at its space like any other text: "a<font" is 48 wide and the space adds 8,
  // so the next word starts at 56.
  EXPECT_EQ(Describe(*Make(layout)), (std::vector<std::string>{"0: a<font@0 | color=\"nocolour\">b@56"}));
}

// A word whose text sits before a tag keeps it when a tab follows.
TEST_F(TextRenderer, ATabAfterATagKeepsTheWord) {
  TLayout layout;
  layout.Text = "<b>x</b>\ty";
  layout.Tags = true;
  // The "x" lies behind a closing tag when the tab is met. It keeps its place and its style, and
  // "y" goes to the stop at 64.
  EXPECT_EQ(Describe(*Make(layout)), (std::vector<std::string>{"0: x@0{b} | y@64"}));
}

// A tag followed by the text's last character: the word is counted once,
// and its width includes that character.
TEST_F(TextRenderer, ATagBeforeTheLastCharacterCountsTheWordOnce) {
  TLayout layout;
  layout.Tags = true;
  layout.Text = "ab<b>c";
  layout.HAlign = haRight;
  layout.Rect = {0, 0, 100.5f, 100};
  // Three characters, 24 pixels, end at 100.5 and so start at 76.5. A width without the "c" would
  // put the word 8 pixels further right.
  EXPECT_EQ(Describe(*Make(layout)), (std::vector<std::string>{"0: ab@76.5+c@92.5{b}"}));
  layout.Text = "xx ab<b>c";
  layout.HAlign = haLeft;
  // The limit of 56 is met exactly: 24 for "xx" and 32 for "abc", each with its space. A word
  // counted twice would be sent to a second line.
  layout.Rect = {0, 0, 56.5f, 100};
  EXPECT_EQ(Describe(*Make(layout)), (std::vector<std::string>{"0: xx@0 | ab@24+c@40{b}"}));
}

// Justified lines end at the right edge, as right-aligned ones do.
TEST_F(TextRenderer, JustifiedLinesEndAtTheRightEdge) {
  TLayout layout;
  layout.Text = "aa bb cc dd ee ff gg hh ii";
  layout.HAlign = haBlock;
  // The width of 97.5 holds four words of 24, so the nine words make two full lines and a short
  // one. The left edge of 3 shows whether the right edge is reckoned from the rectangle and not
  // from zero.
  layout.Rect = {3, 0, 100.5f, 100};
  const auto r = Make(layout);
  for (const auto& line : r->Paragraphs()[0]->Lines()) {
    // The last line stays left-aligned, because justifying it was not asked for.
    if (line->IsLast()) continue;
    const TRun& last = *line->Words().back()->Runs().back();
    EXPECT_FLOAT_EQ(last.Left() + last.Width(), 100.5f) << line->GetText();
  }
}

// A font that measures nothing in a rectangle of no width: every character
// is cut off alone, none is read twice, and the layout ends.
TEST_F(TextRenderer, CharactersThatMeasureNothingAreCutOnce) {
  const std::pair<float, std::vector<std::string>> cases[] = {
      {0.0f, {"a", "b", " c"}},
      // Below zero even an empty word is too wide: the last one opens a line.
      {-10.0f, {"a", "b", " c", ""}},
  };
  for (const auto& [width, lines] : cases) {
    TLayout layout;
    layout.Text = "ab c";
    // A font of size 0 gives characters no width, so no character uses up room and only the rule
    // for cutting words can bring the layout to an end.
    layout.Size = 0;
    layout.Rect = {0, 0, width, 100};
    const auto r = Make(layout);
    std::vector<std::string> texts;
    // Joined together the lines give "ab c" again: no character is lost or repeated, and the space
    // leads the line of the "c".
    for (const auto& line : r->Paragraphs()[0]->Lines()) texts.push_back(line->GetText());
    EXPECT_EQ(texts, lines) << width;
  }
}

}  // namespace
}  // namespace quil
