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

const TqdzFont& TqdzCustomMemoView::DrawFont() const { return FHighlight->Active() ? *FHighlight->Font() : *Font(); }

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
  const long double top = (typ & qdzFrameType(ftTop)) ? FY + (ScaleY * w - 1) / 2 : FY;
  const long double bottom = (typ & qdzFrameType(ftBottom)) ? FY1 + ScaleY * w / 2 : FY1;
  FTextRect = TRectF{static_cast<float>(left + ScaleX * FGapX), static_cast<float>(top + ScaleY * FGapY),
                     static_cast<float>(right - ScaleX * FGapX - 1), static_cast<float>(bottom - ScaleY * FGapY - 1)};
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
  if (FHighlight->Active()) SetColor(FHighlight->Color());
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
  std::u32string part = Utf8ToU32(FPartMemo);
  if (IsAdvancedRendererNeeded()) {
    const TqdzFont& font = DrawFont();
    TAdvancedTextRenderer renderer(measuring.Text(), FPartMemo, font, FTextRect, FHAlign, FVAlign,
                                   static_cast<float>(FLineSpacing - font.Height()), FRotation, FWordWrap, false,
                                   FAllowHTMLTags, false, 1);
    int n = 0;
    TStyleDescriptor style;
    const double h = renderer.CalcHeight(n, style);
    n = std::clamp(n, 0, static_cast<int>(part.size()));
    if (n > 0 && part[static_cast<size_t>(n - 1)] != U'\n') --n;
    SetText(U32ToUtf8(part.substr(0, static_cast<size_t>(n))));
    part.erase(0, static_cast<size_t>(n));
    FPartMemo = U32ToUtf8(part);
    if (part.empty() && n > 0) return 0;
    return h != 0 ? Height() - h : 0;
  }
  // Measured in the memo's own font, a word at a time.
  TCanvas& canvas = measuring.Text();
  Font()->AssignToCanvas(canvas);
  const int length = static_cast<int>(part.size());
  std::u32string accumulated;
  int r = 1;
  double lastFit = 0;
  for (int i = 1; i <= length; ++i) {
    const bool last = i == length;
    if (!IsBreak(part[static_cast<size_t>(i - 1)]) && !last) continue;
    const size_t pieceLength = static_cast<size_t>(i - r) + (last ? 1 : 0);
    accumulated += part.substr(static_cast<size_t>(r - 1), pieceLength);
    TRectF rect{0, 0, FTextRect.Width(), kTall};
    canvas.MeasureText(rect, U32ToUtf8(accumulated), FWordWrap, 0, qdzHAlignToTextAlign(FHAlign),
                       qdzVAlignToTextAlign(FVAlign));
    const double h = rect.Height();
    if (h > Height() || last) {
      if (h > Height())
        accumulated.resize(accumulated.size() - std::min(accumulated.size(), pieceLength));
      else
        lastFit = h;
      SetText(U32ToUtf8(part.substr(0, accumulated.size())));
      if (!accumulated.empty() && part.size() > 1) {
        const size_t at = static_cast<size_t>(r - 1);
        if (at < part.size() && part[at] == U'\r') part.erase(at, 2);
        if (at < part.size() && part[at] == U'\n') part.erase(at, 1);
        if (at < part.size() && part[at] == U' ') part.erase(at, 1);
      }
      part.erase(0, std::min(part.size(), accumulated.size()));
      FPartMemo = U32ToUtf8(part);
      if (accumulated.empty()) return Height();
      if (!part.empty()) return Height() - lastFit;
      return 0;
    }
    lastFit = h;
    r = i;
  }
  // Nothing to place.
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
  for (int index = 0; index < FMemo->Count(); ++index) {
    const std::u32string line = Utf8ToU32(FMemo->Get(index));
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
