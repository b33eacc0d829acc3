// How a memo lays its text out: the text area inside frame and gaps, the
// height and width the text needs, drawing (rotated, with ruled lines),
// and the text handed out piece by piece when it is split or flows on.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/runtime/Utf8.h"
#include "report/engine/core/FastCanvas.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/core/TextRenderer.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"

namespace quil {

namespace {

// A measuring rectangle taller than any page.
constexpr float kTall = 10000;

bool EndsWithBreak(const std::string& Text) { return !Text.empty() && Text.back() == '\n'; }

// One trailing line break less.
std::string WithoutTrailingBreak(std::string Text) {
  if (EndsWithBreak(Text)) {
    Text.pop_back();
    if (!Text.empty() && Text.back() == '\r') Text.pop_back();
  }
  return Text;
}

bool IsBreak(char32_t C) { return C == U'\t' || C == U'\n' || C == U'\r' || C == U' '; }

// The height a growing beginning of a text takes when the canvas lays it
// out in a rectangle of the given width (MeasureText), worked out without
// laying the whole beginning out again each time it grows: a paragraph
// that fits on one line is measured once, and in a longer one only the
// line still open is laid out again. Lines break greedily, so a line that
// a later word has closed stays as it is. The height adds up the line
// height line by line, as the canvas does.
class TPrefixLines {
public:
  TPrefixLines(TCanvas& Canvas, const std::string& Text, float Width, bool WordWrap, TCanvasTextAlign TextAlign,
               TCanvasTextAlign VTextAlign)
      : FCanvas(Canvas),
        FText(Text),
        FWidth(Width),
        FWordWrap(WordWrap),
        FTextAlign(TextAlign),
        FVTextAlign(VTextAlign),
        FLineHeight(Canvas.TextHeight("")) {
    StartParagraph(0);
  }

  // The height of Text[0, End); End never goes back.
  double HeightTo(size_t End) {
    for (; FDone < End; ++FDone) {
      const char c = FText[FDone];
      if (c != '\r' && c != '\n') continue;
      // CR LF is one break: the CR has ended the paragraph already.
      if (c == '\n' && FDone > 0 && FText[FDone - 1] == '\r' && FParagraph == FDone) {
        StartParagraph(FDone + 1);
        continue;
      }
      const int lines = FOneLine ? 1 : Lines(FLine, FDone, nullptr);
      for (int k = 0; k < lines; ++k) FClosed += FLineHeight;
      StartParagraph(FDone + 1);
    }
    if (!FOneLine) {
      size_t lastLine = FLine;
      const int lines = Lines(FLine, End, &lastLine);
      for (int k = 1; k < lines; ++k) FClosed += FLineHeight;
      FLine = lastLine;
    }
    return FClosed + FLineHeight;
  }

private:
  void StartParagraph(size_t At) {
    FParagraph = FLine = At;
    const size_t end = std::min(FText.find_first_of("\r\n", At), FText.size());
    FOneLine = !FWordWrap || Lines(At, end, nullptr) <= 1;
  }

  // The lines Text[From, To) takes alone (no line break inside); LastLine,
  // when given, receives where the last of them starts.
  int Lines(size_t From, size_t To, size_t* LastLine) {
    const std::string_view text = std::string_view(FText).substr(From, To - From);
    FCanvas.MeasureLines(FMetrics, TRectF{0, 0, FWidth, kTall}, text, FWordWrap, 0, FTextAlign, FVTextAlign);
    if (LastLine && !FMetrics.Metrics.empty()) {
      // Its first character, counted in characters, as a byte offset.
      size_t at = 0;
      for (int n = FMetrics.Metrics.back().Index; n > 0 && at < text.size(); --n) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
      }
      *LastLine = From + at;
    }
    return FMetrics.Count();
  }

  TCanvas& FCanvas;
  const std::string& FText;
  const float FWidth;
  const bool FWordWrap;
  const TCanvasTextAlign FTextAlign;
  const TCanvasTextAlign FVTextAlign;
  const float FLineHeight;
  TLineMetricInfo FMetrics;
  // The height of the lines closed so far.
  float FClosed = 0;
  // Bytes of the text looked at for paragraph breaks.
  size_t FDone = 0;
  // Where the open paragraph and its open line start.
  size_t FParagraph = 0;
  size_t FLine = 0;
  // The open paragraph fits on one line (or lines do not wrap).
  bool FOneLine = true;
};

}  // namespace

// The canvas the layout measures on: the report's drawing bitmap, or a
// bitmap of its own; text through the fast canvas when the memo has one.
class TqdzCustomMemoView::TMeasuring {
public:
  explicit TMeasuring(TqdzCustomMemoView& Memo) {
    TqdzReport* report = Memo.Report();
    FBitmap = report ? report->GetDrawBitmap() : nullptr;
    if (!FBitmap) {
      FOwn = NewBitmap(1, 1);
      FBitmap = FOwn.get();
    }
    FCanvas = &FBitmap->Canvas();
    FText = &Memo.TextCanvas(*FCanvas);
    FCanvas->BeginScene();
    Memo.BeginDraw(*FCanvas, 1, 1, 0, 0);
  }
  ~TMeasuring() { FCanvas->EndScene(); }
  TMeasuring(const TMeasuring&) = delete;
  TMeasuring& operator=(const TMeasuring&) = delete;

  TCanvas& Canvas() const { return *FCanvas; }
  TCanvas& Text() const { return *FText; }

private:
  std::unique_ptr<TBitmap> FOwn;
  TBitmap* FBitmap;
  TCanvas* FCanvas;
  TCanvas* FText;
};

TCanvas& TqdzCustomMemoView::TextCanvas(TCanvas& Canvas) {
  if (TqdzFastCanvasLayer* fast = FastCanvas()) {
    fast->SetCanvas(&Canvas);
    return *fast;
  }
  return Canvas;
}

const TqdzFont& TqdzCustomMemoView::DrawFont() const { return HighlightActive() ? *FHighlight->Font() : *Font(); }

bool TqdzCustomMemoView::IsAdvancedRendererNeeded() const {
  return FHAlign == haBlock || FAllowHTMLTags || FLineSpacing != 2;
}

double TqdzCustomMemoView::AdjustCalcHeight() const {
  const TqdzFrame& frame = *Frame();
  const double w = frame.Width();
  double result = 2 * FGapY;
  if (frame.Typ() & qdzFrameType(ftTop)) result += (w - 1) / 2;
  if (frame.Typ() & qdzFrameType(ftBottom)) result += w / 2;
  if (frame.DropShadow()) result += frame.ShadowWidth();
  return result;
}

double TqdzCustomMemoView::AdjustCalcWidth() const {
  const TqdzFrame& frame = *Frame();
  const double w = frame.Width();
  double result = 2 * FGapX + 1;
  if (frame.Typ() & qdzFrameType(ftLeft)) result += w / 2;
  if (frame.Typ() & qdzFrameType(ftRight)) result += w / 2;
  if (frame.DropShadow()) result += frame.ShadowWidth();
  return result;
}

void TqdzCustomMemoView::BeginDraw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                                   long double OffsetY) {
  TqdzStretcheable::BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  const TqdzFrame& frame = *Frame();
  const long double w = frame.Width();
  const TqdzFrameTypes typ = frame.Typ();
  const long double left = (typ & qdzFrameType(ftLeft)) ? FX + (ScaleX * w - 1) / 2 : FX;
  const long double right = (typ & qdzFrameType(ftRight)) ? FX1 + ScaleX * w / 2 : FX1;
  const auto [top, bottom] = TextRows(FY, FY1, ScaleY);
  FTextRect = TRectF{static_cast<float>(left + ScaleX * FGapX), static_cast<float>(top),
                     static_cast<float>(right - ScaleX * FGapX - 1), static_cast<float>(bottom)};
}

std::pair<long double, long double> TqdzCustomMemoView::TextRows(long double Y, long double Y1,
                                                                 long double ScaleY) const {
  const TqdzFrame& frame = *Frame();
  const long double w = frame.Width();
  const TqdzFrameTypes typ = frame.Typ();
  const long double top = (typ & qdzFrameType(ftTop)) ? Y + (ScaleY * w - 1) / 2 : Y;
  const long double bottom = (typ & qdzFrameType(ftBottom)) ? Y1 + ScaleY * w / 2 : Y1;
  return {top + ScaleY * FGapY, bottom - ScaleY * FGapY - 1};
}

double TqdzCustomMemoView::CalcHeight() {
  const std::string text = WithoutTrailingBreak(Text());
  if (text.empty()) return 0;
  TMeasuring measuring(*this);
  const TqdzFont& font = DrawFont();
  TRectF rect{0, 0, FTextRect.Width(), kTall};
  if (IsAdvancedRendererNeeded()) {
    TAdvancedTextRenderer renderer(measuring.Text(), text, font, rect, FHAlign, FVAlign,
                                   static_cast<float>(FLineSpacing - font.Height()), FRotation, FWordWrap, false,
                                   FAllowHTMLTags, false, 1);
    return renderer.CalcHeight() + 4 + AdjustCalcHeight();
  }
  font.AssignToCanvas(measuring.Text());
  measuring.Text().MeasureText(rect, text, FWordWrap, 0, qdzHAlignToTextAlign(FHAlign), qdzVAlignToTextAlign(FVAlign));
  return rect.Height() + 4 + AdjustCalcHeight();
}

double TqdzCustomMemoView::CalcWidth() {
  const std::string text = WithoutTrailingBreak(Text());
  if (text.empty()) return 0;
  TMeasuring measuring(*this);
  const TqdzFont& font = DrawFont();
  std::string canvasClass = measuring.Canvas().ClassName();
  std::transform(canvasClass.begin(), canvasClass.end(), canvasClass.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const double extra = canvasClass == "tcanvasd2d" ? 4 : 2;
  TRectF rect{0, 0, kTall, kTall};
  if (IsAdvancedRendererNeeded()) {
    TAdvancedTextRenderer renderer(measuring.Text(), text, font, rect, FHAlign, FVAlign, 0, FRotation, FWordWrap, false,
                                   FAllowHTMLTags, false, 1);
    return renderer.CalcWidth() + renderer.SpaceWidth() + AdjustCalcWidth() + extra;
  }
  font.AssignToCanvas(measuring.Text());
  measuring.Text().MeasureText(rect, text + " ", FWordWrap, 0, TCanvasTextAlign::Leading, TCanvasTextAlign::Leading);
  return rect.Width() + AdjustCalcWidth() + extra;
}

void TqdzCustomMemoView::DrawUnderlines(double LineHeight) {
  if (LineHeight <= 0) return;
  TCanvas& canvas = *Canvas();
  canvas.Stroke().SetKind(TBrushKind::Solid);
  canvas.Stroke().SetDash(TStrokeDash::Solid);
  canvas.Stroke().SetThickness(1);
  canvas.Stroke().SetColor(Frame()->Color());
  for (long double y = FY + (FGapY - FLineSpacing + 1) * ScaleY() + LineHeight; y < FY1; y += LineHeight) {
    const float rounded = static_cast<float>(std::nearbyint(y));
    canvas.DrawLine(TPointF{static_cast<float>(FX), rounded}, TPointF{static_cast<float>(FX1), rounded}, 1);
  }
}

void TqdzCustomMemoView::Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                              long double OffsetY) {
  TCanvas& textCanvas = TextCanvas(Canvas);
  const TAlphaColor savedColor = Color();
  if (HighlightActive()) SetColor(FHighlight->Color());
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  DrawBackground();
  DrawFrame();
  std::string text;
  if (!IsDesigning()) {
    ExtractMacros();
    text = Text();
  } else if (IsDataField()) {
    text = "[" + DataSet()->UserName() + ".\"" + DataField() + "\"]";
  } else {
    text = Text();
  }
  // The font at the drawing's scale, for this drawing only.
  TqdzFont font;
  font.Assign(&DrawFont());
  font.SetPixelsPerInch(DrawFont().PixelsPerInch());
  font.SetHeight(static_cast<float>(DrawFont().Height() * ScaleY));
  const double lineHeight = static_cast<double>(FLineSpacing * ScaleY - font.Height());
  if (IsAdvancedRendererNeeded()) {
    TAdvancedTextRenderer renderer(textCanvas, text, font, FTextRect, FHAlign, FVAlign, static_cast<float>(lineHeight),
                                   FRotation, FWordWrap, false, FAllowHTMLTags, false, static_cast<float>(ScaleX));
    if (FUnderlines && FRotation == 0) DrawUnderlines(lineHeight);
    renderer.Draw();
  } else {
    TCanvasSaveState* state = Canvas.SaveState();
    const TMatrix saved = Canvas.Matrix();
    if (FUnderlines && FRotation == 0) DrawUnderlines(lineHeight);
    // Always clipped, whatever Clipped says.
    Canvas.IntersectClipRect(FTextRect);
    TRectF rect = FTextRect;
    if (FRotation != 0) {
      const float cx = (rect.Left + rect.Right) / 2 + saved.m31;
      const float cy = (rect.Top + rect.Bottom) / 2 + saved.m32;
      const float angle = static_cast<float>(-FRotation * std::numbers::pi / 180);
      Canvas.SetMatrix(TMatrix::Rotation(angle) * TMatrix::Translation(cx, cy));
      float w = rect.Width();
      float h = rect.Height();
      if ((FRotation >= 90 && FRotation <= 179) || (FRotation >= 270 && FRotation <= 359)) std::swap(w, h);
      rect = TRectF{-w / 2, -h / 2, w / 2, h / 2};
    }
    font.AssignToCanvas(textCanvas);
    textCanvas.FillText(rect, text, FWordWrap, 1, FRTLReading ? ftRightToLeftBit : 0, qdzHAlignToTextAlign(FHAlign),
                        qdzVAlignToTextAlign(FVAlign));
    Canvas.RestoreState(state);
    Canvas.FreeState(state);
    Canvas.SetMatrix(saved);
  }
  SetColor(savedColor);
}

void TqdzCustomMemoView::InitPart() {
  FPartMemo = Text();
  FFirstParaBreak = false;
  FLastParaBreak = false;
}

double TqdzCustomMemoView::DrawPart() {
  TMeasuring measuring(*this);
  if (IsAdvancedRendererNeeded()) {
    const TqdzFont& font = DrawFont();
    // Whole paragraphs from the front, a growing number of them, until the
    // lines that fit end inside what was laid out: a long text is not laid
    // out whole again for every part.
    int n = 0;
    double h = 0;
    for (size_t limit = 4096;; limit *= 4) {
      size_t cut = limit >= FPartMemo.size() ? std::string::npos : FPartMemo.find('\n', limit);
      cut = cut == std::string::npos ? FPartMemo.size() : cut + 1;
      const std::string laid = FPartMemo.substr(0, cut);
      TAdvancedTextRenderer renderer(measuring.Text(), laid, font, FTextRect, FHAlign, FVAlign,
                                     static_cast<float>(FLineSpacing - font.Height()), FRotation, FWordWrap, false,
                                     FAllowHTMLTags, false, 1);
      TStyleDescriptor style;
      n = 0;
      h = renderer.CalcHeight(n, style);
      if (cut == FPartMemo.size() || n < Length(laid)) break;
    }
    // The first n characters, as bytes.
    size_t bytes = 0;
    size_t lastChar = 0;
    for (int k = 0; k < n && bytes < FPartMemo.size(); ++k) {
      lastChar = bytes;
      ++bytes;
      while (bytes < FPartMemo.size() && (static_cast<unsigned char>(FPartMemo[bytes]) & 0xC0) == 0x80) ++bytes;
    }
    if (bytes > 0 && FPartMemo[lastChar] != '\n') bytes = lastChar;
    SetText(FPartMemo.substr(0, bytes));
    FPartMemo.erase(0, bytes);
    if (FPartMemo.empty() && bytes > 0) return 0;
    return h != 0 ? Height() - h : 0;
  }
  // Measured in the memo's own font, a word at a time: the text up to each
  // break, laid out as the canvas lays it out, only what is new of it
  // measured (TPrefixLines).
  TCanvas& canvas = measuring.Text();
  Font()->AssignToCanvas(canvas);
  TCanvas& layout = measuring.Canvas();
  if (&layout != &canvas) layout.Font().Assign(&canvas.Font());
  std::string& part = FPartMemo;
  if (part.empty()) {
    // Nothing to place.
    SetText("");
    return 0;
  }
  TPrefixLines lines(layout, part, FTextRect.Width(), FWordWrap, qdzHAlignToTextAlign(FHAlign),
                     qdzVAlignToTextAlign(FVAlign));
  // The last character's first byte: breaks are ASCII, so bytes serve.
  size_t lastStart = part.size() - 1;
  while (lastStart > 0 && (static_cast<unsigned char>(part[lastStart]) & 0xC0) == 0x80) --lastStart;
  size_t breakAt = 0;  // the break before the piece being added
  size_t placed = 0;   // bytes of the text that fit so far
  double lastFit = 0;
  for (size_t i = 0; i <= lastStart; ++i) {
    const bool last = i == lastStart;
    if (!IsBreak(static_cast<unsigned char>(part[i])) && !last) continue;
    const size_t end = last ? part.size() : i;
    const double h = lines.HeightTo(end);
    if (h > Height() || last) {
      if (h <= Height()) {
        lastFit = h;
        placed = end;
      }
      SetText(part.substr(0, placed));
      if (placed > 0 && part.size() > 1) {
        if (breakAt < part.size() && part[breakAt] == '\r') part.erase(breakAt, 2);
        if (breakAt < part.size() && part[breakAt] == '\n') part.erase(breakAt, 1);
        if (breakAt < part.size() && part[breakAt] == ' ') part.erase(breakAt, 1);
      }
      part.erase(0, std::min(part.size(), placed));
      if (placed == 0) return Height();
      if (!part.empty()) return Height() - lastFit;
      return 0;
    }
    lastFit = h;
    placed = end;
    breakAt = i;
  }
  SetText("");
  return 0;
}

double TqdzCustomMemoView::WrapText(bool WrapWords, double& LineHeight, TStrings* Lines, TBitmap* Bitmap) {
  (void)WrapWords;
  if (!Lines) return LineHeight;
  std::unique_ptr<TMeasuring> measuring;
  TCanvas* canvas = nullptr;
  if (Bitmap) {
    canvas = &TextCanvas(Bitmap->Canvas());
    BeginDraw(Bitmap->Canvas(), 1, 1, 0, 0);
  } else {
    measuring = std::make_unique<TMeasuring>(*this);
    canvas = &measuring->Text();
  }
  const TqdzFont& font = *Font();
  if (IsAdvancedRendererNeeded()) {
    TAdvancedTextRenderer renderer(*canvas, WithoutTrailingBreak(Text()), font, FTextRect, FHAlign, FVAlign,
                                   static_cast<float>(FLineSpacing - font.Height()), FRotation, FWordWrap, false,
                                   FAllowHTMLTags, false, 1);
    for (const auto& paragraph : renderer.Paragraphs()) {
      const auto& lines = paragraph->Lines();
      for (size_t i = 0; i < lines.size(); ++i) {
        intptr_t marks = 0;
        if (i == 0) marks += 1;
        if (i + 1 == lines.size()) marks += 2;
        // The marks travel as the line's object value.
        Lines->AddObject(lines[i]->GetText(), reinterpret_cast<TObject*>(marks));
      }
    }
    LineHeight = renderer.LineHeight();
    return LineHeight;
  }
  font.AssignToCanvas(*canvas);
  const float available = std::trunc(FTextRect.Width()) + 2;
  auto width = [&](const std::u32string& S) { return canvas->TextWidth(U32ToUtf8(S)); };
  for (int index = 0; index < FMemo.Count(); ++index) {
    const std::u32string line = Utf8ToU32(FMemo.Get(index));
    if (line.empty() || line == U" " || line == U"\t") {
      Lines->Add("");
      continue;
    }
    const size_t n = line.size();
    size_t pos = 0;
    while (pos < n) {
      size_t r = pos;
      bool placed = false;
      for (size_t i = pos; i < n; ++i) {
        const bool last = i + 1 == n;
        if (line[i] != U' ' && line[i] != U'\t' && !last) continue;
        const std::u32string accumulated = line.substr(pos, i - pos + (last ? 1 : 0));
        if (width(accumulated) <= available) {
          r = i;
          continue;
        }
        if (r > pos) {
          // The words before the previous break.
          Lines->Add(U32ToUtf8(line.substr(pos, r - pos)));
          pos = r + 1;
        } else {
          // One word wider than the line: the longest prefix that fits.
          size_t lo = 0;
          size_t hi = accumulated.size();
          while (lo < hi) {
            const size_t mid = (lo + hi + 1) / 2;
            if (width(accumulated.substr(0, mid)) <= available)
              lo = mid;
            else
              hi = mid - 1;
          }
          // A line too narrow for one character still moves on.
          const size_t take = std::max<size_t>(lo, 1);
          Lines->Add(U32ToUtf8(accumulated.substr(0, take)));
          pos += take;
        }
        placed = true;
        break;
      }
      if (!placed) {
        Lines->Add(U32ToUtf8(line.substr(pos)));
        pos = n;
      }
    }
  }
  LineHeight = font.GetHeight() + 1.5;
  return LineHeight;
}

}  // namespace quil
