#pragma once
// The engine's text canvas: a canvas that measures and draws text through
// another canvas, attached before each use, and ignores every other drawing
// call. Memos measure and draw their text through one, so that a canvas
// that builds text layouts slowly can keep them between calls.
//
// The canvases here lay text out cheaply, so text passes straight on to the
// attached canvas, in the font and fill set on the layer, and nothing is
// kept between calls.
#include <memory>
#include <string>
#include <string_view>

#include "platform/canvas/Canvas.h"

namespace quil {

class TqdzFastCanvasLayer : public TCanvas {
public:
  std::string ClassName() const override { return "TqdzFastCanvasLayer"; }
  // How the engine makes the canvas of its choice.
  static std::unique_ptr<TqdzFastCanvasLayer> Create() { return std::make_unique<TqdzFastCanvasLayer>(); }

  // The attached canvas (not owned), whose size the layer takes; none
  // detaches it.
  void SetCanvas(TCanvas* Canvas);
  TCanvas* Canvas() const { return FCanvas; }
  // The layer's font, and the attached canvas's, become Font.
  void SetFont(const TCanvasFont& Font);
  // A native drawing context for scenes begun without one. Canvases here
  // take none, so the value is only kept.
  virtual unsigned GetContext() const { return FContext; }
  void SetContext(unsigned Context) { FContext = Context; }
  // Text height and width by the attached canvas in the layer's font; 0
  // without one.
  float CalcHeight(std::string_view Text);
  float CalcWidth(std::string_view Text);
  // Forgets what was kept between calls: nothing, here.
  virtual void ClearCache() {}

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // On the attached canvas; without one there is no scene.
  bool BeginScene() override;
  void EndScene() override;
  // On the attached canvas, in the layer's font and fill; nothing without
  // one.
  void FillText(const TRectF& R, std::string_view Text, bool WordWrap, float Opacity, TFillTextFlags Flags,
                TCanvasTextAlign TextAlign, TCanvasTextAlign VTextAlign) override;
  // By the attached canvas in the layer's font; R stays as it is without
  // one.
  void MeasureText(TRectF& R, std::string_view Text, bool WordWrap, TFillTextFlags Flags, TCanvasTextAlign TextAlign,
                   TCanvasTextAlign VTextAlign) override;

protected:
  // Everything else draws nothing and measures nothing.
  void DoClear(const TRectF*, TAlphaColor) override {}
  void DoFillPath(const TPathData&, const TBrush&, float) override {}
  void DoStrokePath(const TPathData&, const TStrokeBrush&, float) override {}
  void DoDrawBitmap(const TBitmap&, const TRectF&, const TRectF&, float, bool) override {}
  void DoFillText(TPointF, std::string_view, const TCanvasFont&, const TBrush&, float, bool) override {}
  void DoTextToPath(TPathData&, TPointF, std::string_view, const TCanvasFont&) override {}
  float DoTextWidth(std::string_view, const TCanvasFont&) override { return 0; }
  float DoLineHeight(const TCanvasFont&) override { return 0; }
  std::string DoLoadFont(const std::string&) override { return {}; }

private:
  // The attached canvas, given the layer's font and fill; none without one.
  TCanvas* TextTarget();

  unsigned FContext = 0;
  TCanvas* FCanvas = nullptr;
  int FWidth = 0;
  int FHeight = 0;
};

// The text canvas the engine makes. It answers no native context.
class TqdzFastCanvas : public TqdzFastCanvasLayer {
public:
  std::string ClassName() const override { return "TqdzFastCanvas"; }
  static std::unique_ptr<TqdzFastCanvasLayer> Create() { return std::make_unique<TqdzFastCanvas>(); }
  unsigned GetContext() const override { return 0; }
};

}  // namespace quil
