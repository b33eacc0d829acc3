#pragma once
// A canvas that draws nothing and keeps every primitive it was asked for,
// with the brush, stroke, matrix and clips in force, for tests to read; and
// the bitmap it belongs to, whose pixels only Clear and the pixel
// operations change. Text has fixed metrics: every character is half the
// font size wide, and a line is 1.25 times the font size high.
#include <string>
#include <vector>

#include "platform/canvas/Canvas.h"

namespace quil {

class TRecordingBitmap;

struct TRecordedCall {
  // "Clear", "FillPath", "StrokePath", "DrawBitmap", "FillText".
  std::string Op;
  TPathData Path;
  // The cleared rectangle (the whole surface for Clear) or the bitmap's
  // destination; Origin is where a line of text starts.
  TRectF Rect;
  TPointF Origin;
  std::string Text;
  TAlphaColor Color = 0;
  TBrushKind Kind = TBrushKind::None;
  float Opacity = 1;
  // The stroke's (for StrokePath).
  float Thickness = 0;
  TStrokeCap Cap = TStrokeCap::Flat;
  TStrokeJoin Join = TStrokeJoin::Miter;
  TStrokeDash Dash = TStrokeDash::Solid;
  std::vector<float> DashArray;
  float DashOffset = 0;
  TMatrix Matrix;
  std::vector<TClipOperation> Clips;
  bool HighSpeed = false;
  bool RightToLeft = false;
  // The font of a line of text.
  std::string FontFamily;
  float FontSize = 0;
  TFontStyles FontStyle = 0;
  TFontStretch FontStretch = TFontStretch::Regular;
};

class TRecordingCanvas : public TCanvas {
public:
  TRecordingCanvas(int AWidth, int AHeight) : FWidth(AWidth), FHeight(AHeight) {}

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetSize(int AWidth, int AHeight) {
    FWidth = AWidth;
    FHeight = AHeight;
  }

  std::vector<TRecordedCall> Calls;

protected:
  void DoClear(const TRectF* R, TAlphaColor Color) override;
  void DoFillPath(const TPathData& Path, const TBrush& Brush, float Opacity) override;
  void DoStrokePath(const TPathData& Path, const TStrokeBrush& Stroke, float Opacity) override;
  void DoDrawBitmap(const TBitmap& Bitmap, const TRectF& SrcRect, const TRectF& DstRect, float Opacity,
                    bool HighSpeed) override;
  void DoFillText(TPointF Origin, std::string_view Text, const TCanvasFont& Font, const TBrush& Brush, float Opacity,
                  bool RightToLeft) override;
  void DoTextToPath(TPathData& Path, TPointF Origin, std::string_view Text, const TCanvasFont& Font) override;
  float DoTextWidth(std::string_view Text, const TCanvasFont& Font) override;
  float DoLineHeight(const TCanvasFont& Font) override;
  // Knows no font files.
  std::string DoLoadFont(const std::string&) override { return {}; }

private:
  friend class TRecordingBitmap;
  TRecordedCall& Record(const char* Op, const TBrush* Brush, float Opacity);
  int FWidth;
  int FHeight;
  TRecordingBitmap* FBitmap = nullptr;
};

class TRecordingBitmap : public TBitmap {
public:
  TRecordingBitmap(int AWidth, int AHeight);

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetSize(int AWidth, int AHeight) override;
  TCanvas& Canvas() override { return FCanvas; }
  TRecordingCanvas& Recording() { return FCanvas; }
  std::vector<TAlphaColor> Pixels() const override { return FPixels; }
  void SetPixels(int AWidth, int AHeight, const std::vector<TAlphaColor>& Pixels) override;
  // Reads and writes no image files: both raise EInvalidGraphic.
  void LoadFromBytes(const std::string& Bytes, std::string_view Source) override;
  std::string SaveToBytes(std::string_view Format) const override;

private:
  friend class TRecordingCanvas;
  int FWidth = 0;
  int FHeight = 0;
  std::vector<TAlphaColor> FPixels;
  TRecordingCanvas FCanvas{0, 0};
};

// A new recording bitmap, for SetBitmapFactory.
std::unique_ptr<TBitmap> NewRecordingBitmap(int AWidth, int AHeight);

}  // namespace quil
