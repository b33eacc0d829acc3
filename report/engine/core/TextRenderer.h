#pragma once
// The memo text renderer for what the canvas's own text drawing cannot do:
// justified text, simple formatting tags and a line spacing of its own. It
// cuts the text into paragraphs at line feeds, paragraphs into lines by
// word wrapping, lines into words and words into runs of one style; aligns
// and places them, draws them (turned, when asked) with underlines and
// strike-out lines of its own, and says how much of the text fits, which
// is how a memo splits across pages.
//
// Everything is laid out when the renderer is made, for one text; Draw,
// CalcHeight and CalcWidth may then be called any number of times.
//
// Tags (with HtmlTags, any letter case) change the current style and do not
// nest: <b> </b>, <i> </i>, <u> </u>, <strike> </strike>, <sub>, <sup>,
// </sub> or </sup> (either ends either), <font color=VALUE> and </font>,
// which returns to the font's own colour. Anything else beginning with '<'
// is text. The style at the end of a paragraph carries over to the next.
//
// Text comes from data (a memo's fields), so every loop here is bounded by
// the text's length: no recursion, and a word cut to fit a line always
// moves the scan forward.
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/Canvas.h"
#include "report/engine/core/ReportFont.h"
#include "report/engine/core/ReportTypes.h"

namespace quil {

class TqdzFastCanvasLayer;
class TAdvancedTextRenderer;
class TParagraph;
class TLine;
class TWord;

enum class TBaseLine { Normal, Subscript, Superscript };

struct TStyleDescriptor {
  TFontStyles FontStyle = 0;
  TAlphaColor Color = 0;
  TBaseLine BaseLine = TBaseLine::Normal;
  bool operator==(const TStyleDescriptor&) const = default;
};

inline TStyleDescriptor StyleDescriptor(TFontStyles FontStyle, TAlphaColor Color, TBaseLine BaseLine) {
  return {FontStyle, Color, BaseLine};
}
inline constexpr TStyleDescriptor NullStyle{};

// A piece of a word in one style.
class TRun {
public:
  // Measured at once, with its font put on the renderer's canvas.
  TRun(TWord& AWord, std::string AText, const TStyleDescriptor& AStyle);

  const std::string& Text() const { return FText; }
  const TStyleDescriptor& Style() const { return FStyle; }
  float Left() const { return FLeft; }
  float Width() const { return FWidth; }
  TAdvancedTextRenderer& GetRenderer() const;
  // The line's top, lowered for subscript and raised for superscript.
  float GetTop() const;
  // A new font in the run's style; for drawing, without underline and
  // strike-out, which the renderer draws itself.
  std::unique_ptr<TqdzFont> GetFont(bool ForDrawing = false) const;
  void Draw() const;

private:
  friend class TWord;
  std::string FText;
  TStyleDescriptor FStyle;
  TWord* FWord;
  float FLeft = 0;
  float FWidth = 0;
};

class TWord {
public:
  explicit TWord(TLine& ALine) : FLine(&ALine) {}
  virtual ~TWord() = default;
  TWord(const TWord&) = delete;
  TWord& operator=(const TWord&) = delete;

  const std::vector<std::unique_ptr<TRun>>& Runs() const { return FRuns; }
  void AddRun(std::string Text, const TStyleDescriptor& Style);
  // The runs' texts.
  std::string GetText() const;
  float GetTop() const;
  // The runs' widths, added up when first asked for.
  float GetWidth();
  float Left() const { return FLeft; }
  void SetLeft(float Value) { FLeft = Value; }
  // The runs one after another from the word's left.
  void AdjustRuns();
  TLine& Line() const { return *FLine; }
  void SetLine(TLine& ALine) { FLine = &ALine; }
  virtual bool IsTab() const { return false; }
  void Draw() const;

private:
  std::vector<std::unique_ptr<TRun>> FRuns;
  float FLeft = 0;
  float FWidth = -1;
  TLine* FLine;
};

// A tab character, until the line is aligned.
class TTab : public TWord {
public:
  using TWord::TWord;
  bool IsTab() const override { return true; }
};

class TLine {
public:
  TLine(TParagraph& AParagraph, int AOriginalCharIndex)
      : FParagraph(&AParagraph), FOriginalCharIndex(AOriginalCharIndex) {}

  const std::vector<std::unique_ptr<TWord>>& Words() const { return FWords; }
  TWord& AddWord(std::unique_ptr<TWord> Word);
  // The last word, which the caller takes.
  std::unique_ptr<TWord> TakeLastWord();
  void RemoveLastWord() { FWords.pop_back(); }
  TParagraph& Paragraph() const { return *FParagraph; }
  float Top() const { return FTop; }
  void SetTop(float Value) { FTop = Value; }
  // From the aligned words: one space after the last word included.
  float Width() const { return FWidth; }
  // Where the line starts in the renderer's text, for CalcHeight: the
  // paragraph's offset for its first line, the offset of the first
  // character plus 1 for the others (counted from 0, in characters).
  int OriginalCharIndex() const { return FOriginalCharIndex; }
  // The segments: zero-height rectangles at the line's top.
  const std::vector<TRectF>& Underlines() const { return FUnderlines; }
  const std::vector<TRectF>& Strikeouts() const { return FStrikeouts; }

  // The first word's left; 0 without words.
  float GetLeft() const;
  // The first run's style; NullStyle without one.
  TStyleDescriptor GetStyle() const;
  // The words' texts joined by single spaces.
  std::string GetText() const;
  bool IsLast() const;
  void AlignWords(TqdzHAlign Align);
  void MakeUnderlines();
  void Draw() const;

private:
  void PrepareUnderlines(std::vector<TRectF>& List, TFontStyles Style) const;

  std::vector<std::unique_ptr<TWord>> FWords;
  TParagraph* FParagraph;
  float FTop = 0;
  float FWidth = 0;
  int FOriginalCharIndex;
  std::vector<TRectF> FUnderlines;
  std::vector<TRectF> FStrikeouts;
};

class TParagraph {
public:
  TParagraph(TAdvancedTextRenderer& ARenderer, std::string AText, int AOriginalCharIndex)
      : FRenderer(&ARenderer), FText(std::move(AText)), FOriginalCharIndex(AOriginalCharIndex) {}

  const std::vector<std::unique_ptr<TLine>>& Lines() const { return FLines; }
  TAdvancedTextRenderer& Renderer() const { return *FRenderer; }
  const std::string& Text() const { return FText; }
  int OriginalCharIndex() const { return FOriginalCharIndex; }
  bool IsLast() const;
  bool IsEmpty() const { return FText.empty(); }
  // Breaks the paragraph into lines, starting in Style; Style ends as the
  // style in force at the paragraph's end.
  void WrapLines(TStyleDescriptor& Style);
  void AlignLines(bool ForceJustify);
  void Draw() const;

private:
  TLine& NewLine(int OriginalCharIndex);

  std::vector<std::unique_ptr<TLine>> FLines;
  TAdvancedTextRenderer* FRenderer;
  std::string FText;
  int FOriginalCharIndex;
};

class TAdvancedTextRenderer {
public:
  // Lays Text out in Rect (canvas units). LineHeight 0 takes the line
  // height from the font. A fast canvas layer as Canvas measures and draws
  // the text, on the canvas it is attached to. A colour tag whose value is
  // no colour raises StringToAlphaColor's EConvertError.
  TAdvancedTextRenderer(TCanvas& Canvas, const std::string& Text, const TqdzFont& Font, const TRectF& Rect,
                        TqdzHAlign HAlign, TqdzVAlign VAlign, float LineHeight, int Angle, bool WordWrap,
                        bool ForceJustify, bool HtmlTags, bool PdfMode, float ScaleFactor);
  TAdvancedTextRenderer(const TAdvancedTextRenderer&) = delete;
  TAdvancedTextRenderer& operator=(const TAdvancedTextRenderer&) = delete;

  void Draw();
  // The height of the lines that fit the rectangle.
  float CalcHeight();
  // Besides, how many characters fit, and the tag style of the first line
  // that does not (NullStyle without tags or when everything fits).
  float CalcHeight(int& CharsFit, TStyleDescriptor& Style);
  // The widest line, plus a space.
  float CalcWidth() const;
  // Text's width in the canvas's current font, on one line.
  float MeasureTextWidth(const std::string& Text);
  // The next multiple of 64 after X; 0 for X below 0.
  static float GetTabPosition(float X);

  const std::vector<std::unique_ptr<TParagraph>>& Paragraphs() const { return FParagraphs; }
  const std::string& Text() const { return FText; }
  TCanvas& Canvas() const { return *FCanvas; }
  const TqdzFont& Font() const { return *FFont; }
  const TRectF& DisplayRect() const { return FDisplayRect; }
  TqdzHAlign HorzAlign() const { return FHorzAlign; }
  TqdzVAlign VertAlign() const { return FVertAlign; }
  float LineHeight() const { return FLineHeight; }
  float FontLineHeight() const { return FFontLineHeight; }
  int Angle() const { return FAngle; }
  bool WordWrap() const { return FWordWrap; }
  bool HtmlTags() const { return FHtmlTags; }
  bool PDFMode() const { return FPDFMode; }
  float SpaceWidth() const { return FSpaceWidth; }
  float SymbolWidth() const { return FSymbolWidth; }
  float ScaleFactor() const { return FScaleFactor; }
  TqdzFastCanvasLayer* FastRender() const { return FFastRender; }
  // Text through the fast canvas when there is one, else the canvas.
  TCanvas& TextCanvas() const;

private:
  void SplitParagraphs();
  void AdjustParagraphLines();

  std::vector<std::unique_ptr<TParagraph>> FParagraphs;
  std::string FText;
  TCanvas* FCanvas;
  const TqdzFont* FFont;
  TRectF FDisplayRect;
  TqdzHAlign FHorzAlign;
  TqdzVAlign FVertAlign;
  float FLineHeight = 0;
  float FFontLineHeight = 0;
  int FAngle = 0;
  bool FForceJustify = false;
  bool FHtmlTags = false;
  bool FWordWrap = false;
  bool FPDFMode = false;
  float FSpaceWidth = 0;
  float FSymbolWidth = 0;
  float FScaleFactor = 0;
  TqdzFastCanvasLayer* FFastRender = nullptr;
};

// Y rounded to a whole number (halves to even), plus a half when the
// integer part of LineWidth is odd: a line that many pixels thick then
// covers whole pixels.
float AdjY(float Y, float LineWidth);

}  // namespace quil
