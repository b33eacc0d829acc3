#pragma once
// The memo: the report's text object. For each output it replaces the
// bracketed expressions of its text (or takes a dataset field) by formatted
// values, hides zeros and repeated texts, tests its highlight condition and
// can pass what does not fit on to another memo. The page-count and
// copy-name macros stay in the text until a prepared page is drawn.
//
// Measuring, drawing and splitting the text are in MemoLayout.cpp: the
// canvas's own text layout, or the tagged-text renderer for block
// alignment, tags or a line spacing other than 2.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/runtime/Variant.h"
#include "report/engine/core/WideStrings.h"
#include "report/engine/model/Views.h"

namespace quil {

class TqdzStyleItem;

// The alignments under the names templates give them.
PTypeInfo PublishedType(TqdzHAlign);
PTypeInfo PublishedType(TqdzVAlign);

class TqdzCustomMemoView : public TqdzStretcheable {
public:
  explicit TqdzCustomMemoView(TComponent* AOwner = nullptr);
  ~TqdzCustomMemoView() override;

  bool AllowExpressions() const { return FAllowExpressions; }
  void SetAllowExpressions(bool Value) { FAllowExpressions = Value; }
  bool AllowHTMLTags() const { return FAllowHTMLTags; }
  void SetAllowHTMLTags(bool Value) { FAllowHTMLTags = Value; }
  bool AutoWidth() const { return FAutoWidth; }
  void SetAutoWidth(bool Value) { FAutoWidth = Value; }
  double CharSpacing() const { return FCharSpacing; }
  void SetCharSpacing(double Value) { FCharSpacing = Value; }
  bool Clipped() const { return FClipped; }
  void SetClipped(bool Value) { FClipped = Value; }
  // Made on first use, as the highlight: a prepared page rebuilds
  // thousands of memos that never ask for them.
  TqdzFormat* DisplayFormat() const;
  void SetDisplayFormat(const TqdzFormat* Value) { DisplayFormat()->Assign(Value); }
  const std::string& ExpressionDelimiters() const { return FExpressionDelimiters; }
  void SetExpressionDelimiters(std::string_view Value) { FExpressionDelimiters = Value; }
  TqdzCustomMemoView* FlowTo() const { return FFlowTo; }
  void SetFlowTo(TqdzCustomMemoView* Value);
  bool FirstParaBreak() const { return FFirstParaBreak; }
  void SetFirstParaBreak(bool Value) { FFirstParaBreak = Value; }
  bool LastParaBreak() const { return FLastParaBreak; }
  void SetLastParaBreak(bool Value) { FLastParaBreak = Value; }
  double GapX() const { return FGapX; }
  void SetGapX(double Value) { FGapX = Value; }
  double GapY() const { return FGapY; }
  void SetGapY(double Value) { FGapY = Value; }
  TqdzHAlign HAlign() const { return FHAlign; }
  void SetHAlign(TqdzHAlign Value) { FHAlign = Value; }
  bool HideZeros() const { return FHideZeros; }
  void SetHideZeros(bool Value) { FHideZeros = Value; }
  TqdzHighlight* Highlight() const;
  void SetHighlight(const TqdzHighlight* Value) { Highlight()->Assign(Value); }
  double LineSpacing() const { return FLineSpacing; }
  void SetLineSpacing(double Value) { FLineSpacing = Value; }
  TqdzWideStrings* Memo() const { return &FMemo; }
  void SetMemo(const TStrings* Value) { FMemo.Assign(*Value); }
  double ParagraphGap() const { return FParagraphGap; }
  void SetParagraphGap(double Value) { FParagraphGap = Value; }
  const std::string& PartMemo() const { return FPartMemo; }
  void SetPartMemo(std::string_view Value) { FPartMemo = Value; }
  int32_t Rotation() const { return FRotation; }
  // Modulo 360; a negative angle stays negative.
  void SetRotation(int32_t Value) { FRotation = Value % 360; }
  bool RTLReading() const { return FRTLReading; }
  void SetRTLReading(bool Value) { FRTLReading = Value; }
  const std::string& Style() const { return FStyle; }
  // Follows the report's style of that name.
  void SetStyle(std::string_view Value);
  void ApplyStyle(const TqdzStyleItem* Style);
  bool SuppressRepeated() const { return FSuppressRepeated; }
  void SetSuppressRepeated(bool Value) { FSuppressRepeated = Value; }
  bool Underlines() const { return FUnderlines; }
  void SetUnderlines(bool Value) { FUnderlines = Value; }
  TqdzVAlign VAlign() const { return FVAlign; }
  void SetVAlign(TqdzVAlign Value) { FVAlign = Value; }
  const Variant& Value() const { return FValue; }
  void SetValue(const Variant& Value) { FValue = Value; }
  bool WordBreak() const { return FWordBreak; }
  void SetWordBreak(bool Value) { FWordBreak = Value; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value) { FWordWrap = Value; }
  bool Wysiwyg() const { return FWysiwyg; }
  void SetWysiwyg(bool Value) { FWysiwyg = Value; }
  int32_t TotalPages() const { return FTotalPages; }
  void SetTotalPages(int32_t Value) { FTotalPages = Value; }
  int32_t CopyNo() const { return FCopyNo; }
  void SetCopyNo(int32_t Value) { FCopyNo = Value; }
  const TRectF& TextRect() const { return FTextRect; }
  double PrintScale() const { return FPrintScale; }
  void SetPrintScale(double Value) { FPrintScale = Value; }
  const Variant& LastValue() const { return FLastValue; }
  void SetLastValue(const Variant& Value) { FLastValue = Value; }

  // The lines joined, each followed by a line break.
  std::string Text() const { return FMemo.Text(); }
  void SetText(std::string_view Value) { FMemo.SetText(Value); }

  // What the tree and the serializer ask a memo.
  const std::string* MemoText() const override;
  bool HoldsMemoText() const override { return true; }
  void SetMemoText(std::string_view Value) override { SetText(Value); }
  const std::string* StyleName() const override { return &FStyle; }
  void SetStyleName(std::string_view Value) override { SetStyle(Value); }
  bool DiffsWidth() const override { return !FAutoWidth; }

  void BeforePrint() override;
  void GetData() override;
  void AfterPrint() override;
  std::string GetComponentText() override;
  std::string Diff(TqdzComponent* AComponent) override;

  // A repeated text prints again at the next output.
  void ResetSuppress() { FLastValue = Variant(std::string()); }
  // The text of one expression, with an inline format after " #".
  std::string CalcAndFormat(const std::string& Expr);
  // The text of Value in Format (the display format for none).
  std::string FormatData(const Variant& Value, const TqdzFormat* Format = nullptr);
  // Page count and copy name, just before drawing.
  void ExtractMacros();

  // Layout (MemoLayout.cpp).
  // The top and bottom of the rectangle the text is laid in, for a box
  // from Y down to Y1 drawn at ScaleY: inside the frame's lines and the
  // gaps, as BeginDraw lays it.
  std::pair<long double, long double> TextRows(long double Y, long double Y1, long double ScaleY) const;
  void BeginDraw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                 long double OffsetY) override;
  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX, long double OffsetY) override;
  double CalcHeight() override;
  double DrawPart() override;
  void InitPart() override;
  virtual double CalcWidth();
  // The tagged-text renderer lays the text out, not the canvas.
  bool IsAdvancedRendererNeeded() const;
  // Room taken by the frame and the gaps, in report units.
  double AdjustCalcHeight() const;
  double AdjustCalcWidth() const;
  // The text broken into display lines; the line height. WrapWords is
  // accepted and changes nothing.
  double WrapText(bool WrapWords, double& LineHeight, TStrings* Lines, TBitmap* Bitmap = nullptr);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  // The canvas the layout measures on, in a scene, with BeginDraw done at
  // scale 1; the text canvas is the fast canvas when the memo has one.
  class TMeasuring;
  TCanvas& TextCanvas(TCanvas& Canvas);
  const TqdzFont& DrawFont() const;
  void DrawUnderlines(double LineHeight);
  // Whether the highlight applies now; none made is none active.
  bool HighlightActive() const { return FHighlight && FHighlight->Active(); }

  bool FAllowExpressions = true;
  bool FAllowHTMLTags = false;
  bool FAutoWidth = false;
  double FCharSpacing = 0;
  bool FClipped = true;
  mutable std::unique_ptr<TqdzFormat> FDisplayFormat;
  std::string FExpressionDelimiters = "[,]";
  TqdzCustomMemoView* FFlowTo = nullptr;
  bool FFirstParaBreak = false;
  bool FLastParaBreak = false;
  double FGapX = 2;
  double FGapY = 1;
  TqdzHAlign FHAlign = haLeft;
  bool FHideZeros = false;
  mutable std::unique_ptr<TqdzHighlight> FHighlight;
  double FLineSpacing = 2;
  mutable TqdzWideStrings FMemo;  // held here: every memo has one
  double FParagraphGap = 0;
  std::string FPartMemo;
  int32_t FRotation = 0;
  bool FRTLReading = false;
  std::string FStyle;
  bool FSuppressRepeated = false;
  std::string FTempMemo;
  bool FUnderlines = false;
  TqdzVAlign FVAlign = vaTop;
  Variant FValue;
  bool FWordBreak = false;
  bool FWordWrap = true;
  bool FWysiwyg = true;
  Variant FLastValue;
  int32_t FTotalPages = 0;
  int32_t FCopyNo = 0;
  TRectF FTextRect;
  double FPrintScale = 1;
  mutable std::string FMemoText;
};

class TqdzMemoView : public TqdzCustomMemoView {
public:
  explicit TqdzMemoView(TComponent* AOwner = nullptr);
  std::string GetDescription() override;
};

class TqdzSysMemoView : public TqdzCustomMemoView {
public:
  explicit TqdzSysMemoView(TComponent* AOwner = nullptr);
  std::string GetDescription() override;
};

}  // namespace quil
