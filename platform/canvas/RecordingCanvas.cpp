/*
 * Turns drawing calls into entries of Calls and keeps a plain pixel array beside them. The drawing
 * overrides go through Record, which stores the state in force, and then add what is particular to
 * their primitive. A canvas owned by a bitmap points back to it, so that a clear can also write
 * pixels; the bitmap in turn keeps the canvas at its own size. Text measures come from simple
 * arithmetic on the font size.
 */
#include "platform/canvas/RecordingCanvas.h"

#include <algorithm>
#include <cmath>

#include "foundation/runtime/Utf8.h"

namespace quil {

// The reference points into Calls and may dangle once another call is recorded, so callers fill it
// in at once. With a null Brush, Color and Kind keep their defaults.
TRecordedCall& TRecordingCanvas::Record(const char* Op, const TBrush* Brush, float Opacity) {
  TRecordedCall& call = Calls.emplace_back();
  call.Op = Op;
  if (Brush) {
    call.Color = Brush->Color();
    call.Kind = Brush->Kind();
  }
  call.Opacity = Opacity;
  call.Matrix = Matrix();
  call.Clips = Clips();
  return call;
}

void TRecordingCanvas::DoClear(const TRectF* R, TAlphaColor Color) {
  TRecordedCall& call = Record("Clear", nullptr, 1);
  call.Color = Color;
  call.Rect = R ? *R : TRectF{0, 0, static_cast<float>(FWidth), static_cast<float>(FHeight)};
  // A canvas built on its own has no bitmap, and recording the call is all there is to do.
  if (!FBitmap) return;
  const TRectF r = call.Rect.Normalized();
  // Edges are rounded and then clamped: on a bitmap 8 wide, -3.2 to 10.6 becomes columns 0 to 7. A
  // rectangle wholly outside leaves the loops empty. The matrix and clips are recorded but not
  // applied to these pixels.
  const int x0 = std::max(0, static_cast<int>(std::lround(r.Left)));
  const int y0 = std::max(0, static_cast<int>(std::lround(r.Top)));
  const int x1 = std::min(FBitmap->FWidth, static_cast<int>(std::lround(r.Right)));
  const int y1 = std::min(FBitmap->FHeight, static_cast<int>(std::lround(r.Bottom)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) FBitmap->FPixels[static_cast<size_t>(y) * FBitmap->FWidth + x] = Color;
}

void TRecordingCanvas::DoFillPath(const TPathData& Path, const TBrush& Brush, float Opacity) {
  Record("FillPath", &Brush, Opacity).Path.Assign(&Path);
}

void TRecordingCanvas::DoStrokePath(const TPathData& Path, const TStrokeBrush& Stroke, float Opacity) {
  TRecordedCall& call = Record("StrokePath", &Stroke, Opacity);
  call.Path.Assign(&Path);
  call.Thickness = Stroke.Thickness();
  call.Cap = Stroke.Cap();
  call.Join = Stroke.Join();
  call.Dash = Stroke.Dash();
  call.DashArray = Stroke.DashArray();
  call.DashOffset = Stroke.DashOffset();
}

void TRecordingCanvas::DoDrawBitmap(const TBitmap&, const TRectF& SrcRect, const TRectF& DstRect, float Opacity,
                                    bool HighSpeed) {
  TRecordedCall& call = Record("DrawBitmap", nullptr, Opacity);
  // Rect is taken by the destination, so the source rectangle travels in Path. The bitmap itself
  // is not recorded.
  call.Path.AddRectangle(SrcRect, 0, 0, 0, TCornerType::Round);
  call.Rect = DstRect;
  call.HighSpeed = HighSpeed;
}

void TRecordingCanvas::DoFillText(TPointF Origin, std::string_view Text, const TCanvasFont& Font, const TBrush& Brush,
                                  float Opacity, bool RightToLeft) {
  TRecordedCall& call = Record("FillText", &Brush, Opacity);
  call.Origin = Origin;
  call.Text = Text;
  call.RightToLeft = RightToLeft;
  call.FontFamily = Font.Family();
  call.FontSize = Font.Size();
  call.FontStyle = Font.Style();
  call.FontStretch = Font.Stretch();
}

void TRecordingCanvas::DoTextToPath(TPathData& Path, TPointF Origin, std::string_view Text, const TCanvasFont& Font) {
  // The outline is a box of the text's measured size: four characters at size 10 from (5, 5) give
  // (5, 5, 25, 17.5). Nothing is added to Calls.
  Path.AddRectangle({Origin.X, Origin.Y, Origin.X + DoTextWidth(Text, Font), Origin.Y + DoLineHeight(Font)}, 0, 0, 0,
                    TCornerType::Round);
}

float TRecordingCanvas::DoTextWidth(std::string_view Text, const TCanvasFont& Font) {
  // Counts decoded characters, not UTF-8 bytes, so a two-byte letter at size 12 is 6 wide.
  return static_cast<float>(Utf8ToU32(Text).size()) * Font.Size() / 2;
}

float TRecordingCanvas::DoLineHeight(const TCanvasFont& Font) { return Font.Size() * 1.25f; }

TRecordingBitmap::TRecordingBitmap(int AWidth, int AHeight) {
  // The canvas keeps this object's address, so the bitmap must stay where it was built.
  FCanvas.FBitmap = this;
  SetSize(AWidth, AHeight);
}

void TRecordingBitmap::SetSize(int AWidth, int AHeight) {
  // Checked before any field changes, so a size that raises leaves the bitmap as it was. A resize
  // zeroes the pixels but keeps the recorded calls.
  CheckBitmapSize(AWidth, AHeight);
  FWidth = AWidth;
  FHeight = AHeight;
  FPixels.assign(static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight), 0);
  FCanvas.SetSize(AWidth, AHeight);
}

void TRecordingBitmap::SetPixels(int AWidth, int AHeight, const std::vector<TAlphaColor>& Pixels) {
  CheckBitmapPixels(AWidth, AHeight, Pixels);
  SetSize(AWidth, AHeight);
  FPixels = Pixels;
}

void TRecordingBitmap::LoadFromBytes(const std::string&, std::string_view) {
  throw EInvalidGraphic("A recording bitmap reads no images");
}

std::string TRecordingBitmap::SaveToBytes(std::string_view) const {
  throw EInvalidGraphic("A recording bitmap writes no images");
}

std::unique_ptr<TBitmap> NewRecordingBitmap(int AWidth, int AHeight) {
  return std::make_unique<TRecordingBitmap>(AWidth, AHeight);
}

}  // namespace quil
