/*
 * Lays out a text with simple style tags in a rectangle, then draws or measures the result. The
 * constructor does the whole layout: it cuts the text into paragraphs at line feeds, wraps them
 * into lines of words made of single-style runs, then fixes the horizontal positions, line tops
 * and underlines. Draw paints those stored positions, while CalcHeight and CalcWidth only read
 * them. Measuring depends on the font last assigned to the text canvas, and children reach shared
 * settings by climbing from run to word, line, paragraph and renderer, so a word needs its line
 * before it gets runs.
 */
#include "report/engine/core/TextRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string_view>

#include "foundation/runtime/Rounding.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/core/FastCanvas.h"
#include "report/engine/core/PlatformUtils.h"

namespace quil {

namespace {

constexpr TCanvasTextAlign kLeading = TCanvasTextAlign::Leading;

// A box no single line of a memo reaches.
constexpr float kUnbounded = 10000;

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
float RoundToWhole(float Value) { return static_cast<float>(RoundHalfToEven(static_cast<double>(Value), 0)); }

// Tag names are ASCII and match in any letter case.
bool TagAt(const std::u32string& Chars, size_t At, std::string_view Tag) {
  // At must not lie past the end of Chars, or the unsigned subtraction would wrap to a huge
  // length.
  if (Chars.size() - At < Tag.size()) return false;
  for (size_t k = 0; k < Tag.size(); ++k) {
    char32_t c = Chars[At + k];
    // Only the text is folded, so Tag has to be given in lower case.
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    if (c != static_cast<unsigned char>(Tag[k])) return false;
  }
  return true;
}

// The colour of "<font color=VALUE>": after the first '=' and any blanks,
// up to the tag's '>', double quotes dropped. The tag needs both its '='
// and its '>'; End receives the position after the '>'.
bool ReadFontColor(const std::u32string& Chars, size_t At, TAlphaColor& Color, size_t& End) {
  constexpr std::string_view open = "<font color";
  if (!TagAt(Chars, At, open) || At + open.size() >= Chars.size()) return false;
  const size_t close = Chars.find(U'>', At + open.size());
  if (close == std::u32string::npos) return false;
  const size_t equals = Chars.find(U'=', At + open.size());
  // An "=" beyond the ">" belongs to later text, as in "<font color>a=b", and does not make this a
  // colour tag.
  if (equals == std::u32string::npos || equals > close) return false;
  std::u32string value;
  for (size_t k = equals + 1; k < close; ++k)
    if (Chars[k] != U'"') value += Chars[k];
  Color = StringToAlphaColor(U32ToUtf8(value));
  // For "<font color="red">x" the "=" is at 11 and the ">" at 17, so the value is "red" and End is
  // 18.
  End = close + 1;
  return true;
}

// A tag at At changes Style and sets End past it; false when there is none.
bool ReadTag(const std::u32string& Chars, size_t At, TAlphaColor FontColor, TStyleDescriptor& Style, size_t& End) {
  struct TStyleTag {
    std::string_view Text;
    TFontStyles Style;
    bool On;
  };
  static constexpr TStyleTag styleTags[] = {
      {"<b>", fsBoldBit, true},           {"<i>", fsItalicBit, true},           {"<u>", fsUnderlineBit, true},
      {"</b>", fsBoldBit, false},         {"</i>", fsItalicBit, false},         {"</u>", fsUnderlineBit, false},
      {"<strike>", fsStrikeoutBit, true}, {"</strike>", fsStrikeoutBit, false},
  };
  for (const TStyleTag& tag : styleTags) {
    if (!TagAt(Chars, At, tag.Text)) continue;
    // Styles are flags, not a stack: one "</b>" ends bold however many "<b>" came before, and also
    // takes off bold that came from the base font.
    Style.FontStyle = tag.On ? Style.FontStyle | tag.Style : Style.FontStyle & ~tag.Style;
    End = At + tag.Text.size();
    return true;
  }
  struct TBaseLineTag {
    std::string_view Text;
    TBaseLine BaseLine;
  };
  static constexpr TBaseLineTag baseLineTags[] = {
      {"<sub>", TBaseLine::Subscript},
      {"<sup>", TBaseLine::Superscript},
      {"</sub>", TBaseLine::Normal},
      {"</sup>", TBaseLine::Normal},
  };
  for (const TBaseLineTag& tag : baseLineTags) {
    if (!TagAt(Chars, At, tag.Text)) continue;
    // Either closing tag returns to the normal line, so "</sub>" also ends a superscript.
    Style.BaseLine = tag.BaseLine;
    End = At + tag.Text.size();
    return true;
  }
  if (ReadFontColor(Chars, At, Style.Color, End)) return true;
  if (TagAt(Chars, At, "</font>")) {
    // Goes back to the base font's colour, not to that of an enclosing font tag, since no earlier
    // colours are remembered.
    Style.Color = FontColor;
    End = At + 7;
    return true;
  }
  return false;
}

}  // namespace

float AdjY(float Y, float LineWidth) {
  // A line of odd width is centred on a half pixel so that its edges fall on whole ones: Y 10.3
  // gives 10.5 for width 1 and 10 for width 2.
  const bool odd = std::fmod(std::trunc(LineWidth), 2.0f) != 0;
  return RoundToWhole(Y) + (odd ? 0.5f : 0);
}

// --- Runs and words -----------------------------------------------------------------------------

TRun::TRun(TWord& AWord, std::string AText, const TStyleDescriptor& AStyle)
    : FText(std::move(AText)), FStyle(AStyle), FWord(&AWord) {
  TAdvancedTextRenderer& renderer = GetRenderer();
  // The run's own font must be on the canvas before measuring. It stays there afterwards, so later
  // measurements use it until another font is assigned.
  GetFont()->AssignToCanvas(renderer.TextCanvas());
  FWidth = renderer.MeasureTextWidth(FText);
}

TAdvancedTextRenderer& TRun::GetRenderer() const { return FWord->Line().Paragraph().Renderer(); }

float TRun::GetTop() const {
  const float lineHeight = GetRenderer().FontLineHeight();
  const float top = FWord->GetTop();
  // With a line height of 20, a subscript sits 9 below the word's top and a superscript 3 above
  // it.
  if (FStyle.BaseLine == TBaseLine::Subscript) return top + 0.45f * lineHeight;
  if (FStyle.BaseLine == TBaseLine::Superscript) return top - 0.15f * lineHeight;
  return top;
}

std::unique_ptr<TqdzFont> TRun::GetFont(bool ForDrawing) const {
  const TqdzFont& base = GetRenderer().Font();
  auto font = std::make_unique<TqdzFont>();
  font->SetName(base.Name());
  font->SetColor(FStyle.Color);
  font->SetSize(FStyle.BaseLine == TBaseLine::Normal ? base.Size() : base.Size() * 0.6f);
  // Underline and strikeout are left out for drawing because TLine::Draw paints them as lines that
  // run on across neighbouring runs.
  font->SetStyle(ForDrawing ? FStyle.FontStyle & ~(fsUnderlineBit | fsStrikeoutBit) : FStyle.FontStyle);
  return font;
}

void TRun::Draw() const {
  TAdvancedTextRenderer& renderer = GetRenderer();
  GetFont(true)->AssignToCanvas(renderer.TextCanvas());
  const float top = GetTop();
  // Leading alignment in an oversized box puts the text's corner exactly at FLeft and top, where
  // the layout wants it.
  renderer.TextCanvas().FillText({FLeft, top, FLeft + kUnbounded, top + kUnbounded}, FText, false, 1, 0, kLeading,
                                 kLeading);
}

void TWord::AddRun(std::string Text, const TStyleDescriptor& Style) {
  FRuns.push_back(std::make_unique<TRun>(*this, std::move(Text), Style));
}

std::string TWord::GetText() const {
  std::string text;
  for (const auto& run : FRuns) text += run->Text();
  return text;
}

float TWord::GetTop() const { return FLine->Top(); }

float TWord::GetWidth() {
  // A negative width means not summed yet. The sum is kept and AddRun does not reset it, so a word
  // needs its runs before its width is first asked for.
  if (FWidth < 0) {
    FWidth = 0;
    for (const auto& run : FRuns) FWidth += run->Width();
  }
  return FWidth;
}

// Runs take their positions from the word's FLeft, so this has to follow the last SetLeft.
void TWord::AdjustRuns() {
  float x = FLeft;
  for (const auto& run : FRuns) {
    run->FLeft = x;
    x += run->FWidth;
  }
}

void TWord::Draw() const {
  for (const auto& run : FRuns) run->Draw();
}

// --- Lines --------------------------------------------------------------------------------------

TWord& TLine::AddWord(std::unique_ptr<TWord> Word) {
  // A word moved from another line still points to the old one; its top and its way to the
  // renderer both go through this link.
  Word->SetLine(*this);
  FWords.push_back(std::move(Word));
  return *FWords.back();
}

std::unique_ptr<TWord> TLine::TakeLastWord() {
  // The line must hold at least one word, since back() on an empty vector is undefined.
  std::unique_ptr<TWord> word = std::move(FWords.back());
  FWords.pop_back();
  return word;
}

float TLine::GetLeft() const { return FWords.empty() ? 0 : FWords.front()->Left(); }

TStyleDescriptor TLine::GetStyle() const {
  if (FWords.empty() || FWords.front()->Runs().empty()) return NullStyle;
  return FWords.front()->Runs().front()->Style();
}

std::string TLine::GetText() const {
  std::string text;
  for (size_t i = 0; i < FWords.size(); ++i) {
    if (i) text += ' ';
    text += FWords[i]->GetText();
  }
  return text;
}

bool TLine::IsLast() const { return FParagraph->Lines().back().get() == this; }

// Places words from 0, shifts them for the alignment and adds the rectangle's left edge last. It
// is meant to run once per line: tab words are erased on the way, so a second pass would lose
// their gaps.
void TLine::AlignWords(TqdzHAlign Align) {
  TAdvancedTextRenderer& renderer = FParagraph->Renderer();
  const float space = renderer.SpaceWidth();
  float x = 0;
  for (size_t i = 0; i < FWords.size();) {
    TWord& word = *FWords[i];
    word.SetLeft(x);
    if (word.IsTab()) {
      // A tab at 70 sends the next word to 128. Erasing the tab brings that word to index i, so i
      // must not advance.
      x = TAdvancedTextRenderer::GetTabPosition(x);
      FWords.erase(FWords.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    x += word.GetWidth() + space;
    ++i;
  }
  FWidth = x;
  const TRectF& display = renderer.DisplayRect();
  const float free = display.Width() - (FWidth - space);  // the last word's own space does not count
  if (Align == haBlock && FWords.size() > 1) {
    // With 20 units free and three words the gap is 10: the second word moves by 10 and the third
    // by 20.
    const float gap = free / static_cast<float>(FWords.size() - 1);
    for (size_t k = 1; k < FWords.size(); ++k) FWords[k]->SetLeft(FWords[k]->Left() + static_cast<float>(k) * gap);
  } else {
    const float shift = Align == haCenter ? (display.Width() - FWidth) / 2 : Align == haRight ? free : 0;
    for (const auto& word : FWords) word->SetLeft(word->Left() + shift);
  }
  for (const auto& word : FWords) {
    word->SetLeft(word->Left() + display.Left);
    word->AdjustRuns();
  }
}

void TLine::PrepareUnderlines(std::vector<TRectF>& List, TFontStyles Style) const {
  List.clear();
  bool open = false;
  TRectF segment;
  for (const auto& word : FWords)
    for (const auto& run : word->Runs()) {
      if (run->Style().FontStyle & Style) {
        // A segment stays open across words and closes only at a run without the style, so the
        // blank between two underlined words is underlined too. Run positions and FTop must be
        // final by now.
        if (!open) segment = {run->Left(), FTop, run->Left(), FTop};
        open = true;
        segment.Right = run->Left() + run->Width();
      } else if (open) {
        List.push_back(segment);
        open = false;
      }
    }
  if (open) List.push_back(segment);
}

void TLine::MakeUnderlines() {
  PrepareUnderlines(FUnderlines, fsUnderlineBit);
  PrepareUnderlines(FStrikeouts, fsStrikeoutBit);
}

void TLine::Draw() const {
  for (const auto& word : FWords) word->Draw();
  if (FUnderlines.empty() && FStrikeouts.empty()) return;
  const TAdvancedTextRenderer& renderer = FParagraph->Renderer();
  TCanvas& canvas = renderer.Canvas();
  const float thickness = RoundToWhole(renderer.Font().Size() * 0.1f);
  canvas.Stroke().SetThickness(thickness);
  canvas.Stroke().SetColor(renderer.Font().Color());
  const float h = renderer.FontLineHeight();
  const float d = h * 0.1f;
  for (const TRectF& r : FUnderlines) {
    // For a line at top 100 with height 20 and thickness 1, the underline goes to 118 and AdjY
    // makes that 118.5; a strikeout would lie at 110.5.
    const float y = AdjY(r.Top + h - d, thickness);
    canvas.DrawLine({r.Left + d, y}, {r.Right + d, y}, 1);
  }
  for (const TRectF& r : FStrikeouts) {
    const float y = AdjY(r.Top + h / 2, thickness);
    canvas.DrawLine({r.Left + d, y}, {r.Right + d, y}, 1);
  }
}

// --- Paragraphs ---------------------------------------------------------------------------------

bool TParagraph::IsLast() const { return FRenderer->Paragraphs().back().get() == this; }

TLine& TParagraph::NewLine(int OriginalCharIndex) {
  // Lines are held by pointer, so the references WrapLines keeps stay valid when the vector grows.
  FLines.push_back(std::make_unique<TLine>(*this, OriginalCharIndex));
  return *FLines.back();
}

// Positions i count from 0. A line that starts after the separator at i
// gets the index offset + i + 2, its first character's offset plus one, as
// the memo's page split expects.
void TParagraph::WrapLines(TStyleDescriptor& Style) {
  // Walks the characters once, collecting text in s until a separator, tag or cut turns it into a
  // run. Style is the caller's and keeps its changes, so a tag left open carries into the next
  // paragraph.
  TAdvancedTextRenderer& renderer = *FRenderer;
  const std::u32string chars = Utf8ToU32(FText);
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(chars.size());
  // A rectangle 200 wide gives a limit of 199.
  const float limit = std::trunc(renderer.DisplayRect().Width() - 0.5f);
  const float space = renderer.SpaceWidth();
  const TAlphaColor fontColor = renderer.Font().Color();

  // Even an empty paragraph gets one line, so a blank line in the text takes up height.
  TLine* line = &NewLine(FOriginalCharIndex);
  TWord* word = &line->AddWord(std::make_unique<TWord>(*line));
  std::u32string s;
  float w = 0;
  // A pending break: set when a word was cut to fit, always above 0 then.
  float p = 0;
  bool atWordStart = true;
  int wordStart = FOriginalCharIndex;
  const auto indexAfter = [this](std::ptrdiff_t I) { return FOriginalCharIndex + static_cast<int>(I) + 2; };
  // The current word to a new line of its own.
  const auto moveWordDown = [&] {
    // Callers make sure the line has at least two words, so it is not left empty.
    std::unique_ptr<TWord> moved = line->TakeLastWord();
    line = &NewLine(wordStart);
    word = &line->AddWord(std::move(moved));
  };

  std::ptrdiff_t i = 0;
  while (i < n) {
    const char32_t c = chars[static_cast<size_t>(i)];
    size_t tagEnd = 0;
    // The tag changes a copy, because the text gathered before it must still become a run in the
    // old style.
    TStyleDescriptor next = Style;
    if (renderer.HtmlTags() && c == U'<' && ReadTag(chars, static_cast<size_t>(i), fontColor, next, tagEnd)) {
      if (!s.empty()) word->AddRun(U32ToUtf8(s), Style);
      s.clear();
      Style = next;
      i = static_cast<std::ptrdiff_t>(tagEnd);
      // A tag that ends the text closes its word here; one followed by a
      // last character leaves that to the character's own boundary, which
      // would otherwise count the word twice.
      if (i >= n) {
        w += word->GetWidth() + space;
        if (w > limit && line->Words().size() >= 2) moveWordDown();
      }
      continue;
    }

    const bool last = i == n - 1;
    const bool tab = c == U'\t';
    if (c == U' ' || tab || last || p > 0) {
      // No separator follows the last character, so it joins the word here and, even when it is a
      // blank, forces the word to be finished.
      if (last) {
        s += c;
        atWordStart = false;
      }
      if (tab) atWordStart = false;
      if (atWordStart) {
        s += c;  // a blank after a separator leads the next word
        ++i;
        continue;
      }
      if (!s.empty()) word->AddRun(U32ToUtf8(s), Style);
      // The width so far counts a space after each word, so a word must fit together with its
      // trailing space to stay on the line.
      w += word->GetWidth() + space;
      if (w > limit || p > 0) {
        p = 0;
        w = 0;
        // With other words before it, only the current word moves down and the width restarts from
        // it. A word alone on its line stays, and the next text begins a new line.
        if (line->Words().size() >= 2) {
          moveWordDown();
          w = word->GetWidth() + space;
        } else {
          line = &NewLine(indexAfter(i));
        }
      }
      if (tab) {
        // A word with no text gives its place to the tab.
        if (word->Runs().empty()) word->Line().RemoveLastWord();
        word = &line->AddWord(std::make_unique<TTab>(*line));
        // AlignWords sends x to a tab stop in the same way, so the width tested for wrapping has
        // to jump there too.
        w = TAdvancedTextRenderer::GetTabPosition(w);
      }
      if (!last) {
        word = &line->AddWord(std::make_unique<TWord>(*line));
        s.clear();
        // In "ab cd" with offset 0 the blank is at 2, so the next word gets index 4, one more than
        // the offset of "c".
        wordStart = indexAfter(i);
        atWordStart = true;
        p = 0;
      }
      ++i;
      continue;
    }

    s += c;
    atWordStart = false;
    // Counting characters at the width of "W" is a cheap test that puts off real measuring: with a
    // limit of 199 and a "W" of 12 it starts at the 17th. WordWrap governs only this cutting
    // inside a word; breaks between words do not depend on it.
    if (renderer.WordWrap() && static_cast<float>(s.size()) * renderer.SymbolWidth() >= limit) {
      // The longest prefix that fits, one character at least, becomes a
      // word; its last character is read again as a boundary.
      bool cut = false;
      while (s.size() > 1 && renderer.MeasureTextWidth(U32ToUtf8(s)) > limit) {
        s.pop_back();
        --i;
        p = 1;
        cut = true;
      }
      if (cut || s.size() == 1) {
        // Suppose "ABCDE" is too wide at "ABCD". Dropping "D" takes i from 3 to 2, this step to 1
        // and the loop's end back to 2, so "C" is read again. With p above 0 it only marks the
        // boundary and is not added twice, and the next word starts at "D".
        --i;
        p = renderer.MeasureTextWidth(U32ToUtf8(s));
        // A prefix that measures nothing breaks the line all the same:
        // read again as text, it would be cut again, forever.
        if (!(p > 0)) p = 1;
      }
    }
    ++i;
  }
}

void TParagraph::AlignLines(bool ForceJustify) {
  // A justified paragraph's last line is set left, so that a few words are not stretched over the
  // full width, unless ForceJustify asks for it.
  const TqdzHAlign align = FRenderer->HorzAlign();
  for (const auto& line : FLines)
    line->AlignWords(align == haBlock && line->IsLast() && !ForceJustify ? haLeft : align);
}

void TParagraph::Draw() const {
  for (const auto& line : FLines) line->Draw();
}

// --- The renderer -------------------------------------------------------------------------------

TAdvancedTextRenderer::TAdvancedTextRenderer(TCanvas& Canvas, const std::string& Text, const TqdzFont& Font,
                                             const TRectF& Rect, TqdzHAlign HAlign, TqdzVAlign VAlign, float LineHeight,
                                             int Angle, bool WordWrap, bool ForceJustify, bool HtmlTags, bool PdfMode,
                                             float ScaleFactor)
    : FText(Text), FFont(&Font), FDisplayRect(Rect), FHorzAlign(HAlign), FVertAlign(VAlign) {
  // Canvas and font are kept by address, so both must outlive the renderer.
  FCanvas = &Canvas;
  if (auto* layer = dynamic_cast<TqdzFastCanvasLayer*>(&Canvas)) {
    FFastRender = layer;
    // A layer attached to nothing measures and draws nothing.
    if (layer->Canvas()) FCanvas = layer->Canvas();
  }
  // Factors from -0.09 to 0.09 become 0.1, so the factor is never zero.
  FScaleFactor = std::fabs(ScaleFactor) <= 0.09f ? 0.1f : ScaleFactor;
  FFontLineHeight = Font.GetHeight(FCanvas) + 2;
  // A line height given by the caller replaces the font's own; zero means use the font's height
  // plus 2.
  if (LineHeight != 0) FFontLineHeight = LineHeight;
  FLineHeight = FFontLineHeight;
  FAngle = Angle;
  FWordWrap = WordWrap;
  FForceJustify = ForceJustify;
  FHtmlTags = HtmlTags;
  FPDFMode = PdfMode;
  Font.AssignToCanvas(TextCanvas());
  // Averaging five spaces before rounding evens out the measurement: a total of 16 gives 3.2,
  // rounded to 3.
  FSpaceWidth = RoundToWhole(MeasureTextWidth("     ") / 5);
  if (FCanvas->ClassName() == "TCanvasGdiPlus") FSpaceWidth -= FScaleFactor;
  FSymbolWidth = MeasureTextWidth("W");

  if (FAngle != 0) {
    // Laid out around the origin, to be turned about the rectangle's centre.
    float width = Rect.Width(), height = Rect.Height();
    // A box 50 wide and 200 high at 90 degrees is laid out as 200 by 50, from -100, -25 to 100,
    // 25.
    if ((FAngle >= 90 && FAngle < 180) || (FAngle >= 270 && FAngle < 360)) std::swap(width, height);
    FDisplayRect = {-width / 2, -height / 2, -width / 2 + width, -height / 2 + height};
  }
  // Wrapping reads the rectangle, space and symbol widths, wrap flag and tag flag, so these must
  // be set first. Alignment then needs the finished lines.
  SplitParagraphs();
  AdjustParagraphLines();
  // Drawing clips to the real rectangle and turns about its centre, so the one used for layout is
  // put back.
  FDisplayRect = Rect;
}

TCanvas& TAdvancedTextRenderer::TextCanvas() const {
  return FFastRender ? static_cast<TCanvas&>(*FFastRender) : *FCanvas;
}

float TAdvancedTextRenderer::MeasureTextWidth(const std::string& Text) {
  TRectF r{0, 0, kUnbounded, kUnbounded};
  TextCanvas().MeasureText(r, Text, false, 0, kLeading, kLeading);
  return r.Width();
}

float TAdvancedTextRenderer::GetTabPosition(float X) {
  if (X < 0) return 0;
  // A position already on a stop moves to the next one: 63 gives 64, and 64 gives 128.
  return (std::trunc(X / 64) + 1) * 64;
}

void TAdvancedTextRenderer::SplitParagraphs() {
  // One style serves the whole text and is not reset at a line feed.
  TStyleDescriptor style = StyleDescriptor(FFont->Style(), FFont->Color(), TBaseLine::Normal);
  int offset = 0;
  size_t from = 0;
  for (;;) {
    const size_t feed = FText.find('\n', from);
    std::string piece = FText.substr(from, feed == std::string::npos ? std::string::npos : feed - from);
    // Measured before the "\r" is dropped, so offsets still match the original text: in "ab\r\ncd"
    // the second paragraph starts at 3 + 1 = 4.
    const int length = Length(piece);
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    FParagraphs.push_back(std::make_unique<TParagraph>(*this, std::move(piece), offset));
    FParagraphs.back()->WrapLines(style);
    offset += length + 1;
    if (feed == std::string::npos) break;
    from = feed + 1;
  }
  while (!FParagraphs.empty() && FParagraphs.back()->IsEmpty()) FParagraphs.pop_back();
}

void TAdvancedTextRenderer::AdjustParagraphLines() {
  float total = 0;
  for (const auto& paragraph : FParagraphs) total += static_cast<float>(paragraph->Lines().size()) * FLineHeight;
  float top = FDisplayRect.Top;
  // For 60 units of lines in a height of 100, centring starts 20 down and bottom alignment 39.
  // Lines higher than the rectangle give a negative shift and start above its top.
  if (FVertAlign == vaCenter) top += (FDisplayRect.Height() - total) / 2;
  if (FVertAlign == vaBottom) top += (FDisplayRect.Height() - total) - 1;
  for (const auto& paragraph : FParagraphs) {
    // Words must be aligned and the top set before MakeUnderlines, which copies both into its
    // segments.
    paragraph->AlignLines(FForceJustify && paragraph->IsLast());
    for (const auto& line : paragraph->Lines()) {
      line->SetTop(top);
      line->MakeUnderlines();
      top += FLineHeight;
    }
  }
}

void TAdvancedTextRenderer::Draw() {
  TCanvas& canvas = *FCanvas;
  const TMatrix saved = canvas.Matrix();
  TCanvasSaveState* state = canvas.SaveState();
  struct TRestore {
    TCanvas& Canvas;
    TCanvasSaveState* State;
    TMatrix Matrix;
    // A destructor does the restoring so that the canvas gets its state and matrix back even when
    // drawing throws.
    ~TRestore() {
      Canvas.RestoreState(State);
      Canvas.SetMatrix(Matrix);
      Canvas.FreeState(State);
    }
  } restore{canvas, state, saved};

  const TRectF& r = FDisplayRect;
  // Set before the turn, so the clip is the upright rectangle and not a rotated one.
  canvas.IntersectClipRect({r.Left, r.Top - FScaleFactor, r.Right + 2, r.Bottom});
  if (FAngle != 0) {
    TMatrix turn = CreateRotationMatrix(static_cast<float>(-FAngle * std::numbers::pi / 180));
    // The layout's origin lands on the rectangle's centre: for a box at 10, 20 of size 200 by 50
    // that is 110, 45, plus the shift already in the saved matrix.
    turn.m31 = r.Left + saved.m31 + r.Width() / 2;
    turn.m32 = r.Top + saved.m32 + r.Height() / 2;
    canvas.SetMatrix(turn);
  }
  for (const auto& paragraph : FParagraphs) paragraph->Draw();
}

float TAdvancedTextRenderer::CalcHeight() {
  int charsFit = 0;
  TStyleDescriptor style;
  return CalcHeight(charsFit, style);
}

float TAdvancedTextRenderer::CalcHeight(int& CharsFit, TStyleDescriptor& Style) {
  CharsFit = 0;
  Style = NullStyle;
  const float height = FDisplayRect.Height();
  // When not even one line fits, the height is 0 and CharsFit stays 0, which tells the caller that
  // nothing was placed.
  if (FLineHeight > height) return 0;
  float sum = 0;
  bool full = false;
  for (size_t p = 0; p < FParagraphs.size() && !full; ++p)
    for (const auto& line : FParagraphs[p]->Lines()) {
      sum += FLineHeight;
      if (sum <= height) continue;
      // With lines of 20 in a height of 50 the third reaches 60, so the result is 40 and CharsFit
      // is the third line's index. The style of that line's first run lets the rest go on with the
      // same look.
      CharsFit = line->OriginalCharIndex();
      if (FHtmlTags) Style = line->GetStyle();
      sum -= FLineHeight;
      full = true;
      break;
    }
  // The first line, whose index may be 0, cannot overflow after the check at the top, so 0 here
  // means that no line did.
  if (CharsFit == 0) CharsFit = Length(FText);
  return sum;
}

float TAdvancedTextRenderer::CalcWidth() const {
  float widest = 0;
  for (const auto& paragraph : FParagraphs)
    for (const auto& line : paragraph->Lines()) widest = std::max(widest, line->Width());
  // Line widths are those from before the alignment shift, so the result does not depend on where
  // the words were moved.
  return widest + FSpaceWidth;
}

}  // namespace quil
