#include "report/engine/core/FastCanvas.h"

namespace quil {

void TqdzFastCanvasLayer::SetCanvas(TCanvas* Canvas) {
  FCanvas = Canvas;
  if (!FCanvas) return;
  FWidth = FCanvas->Width();
  FHeight = FCanvas->Height();
}

void TqdzFastCanvasLayer::SetFont(const TCanvasFont& Font) {
  if (FCanvas) FCanvas->Font().Assign(&Font);
}

float TqdzFastCanvasLayer::CalcHeight(std::string_view Text) const { return FCanvas ? FCanvas->TextHeight(Text) : 0; }

float TqdzFastCanvasLayer::CalcWidth(std::string_view Text) const { return FCanvas ? FCanvas->TextWidth(Text) : 0; }

bool TqdzFastCanvasLayer::BeginScene() { return FCanvas && FCanvas->BeginScene(); }

void TqdzFastCanvasLayer::EndScene() {
  if (FCanvas) FCanvas->EndScene();
}

void TqdzFastCanvasLayer::FillText(const TRectF& R, std::string_view Text, bool WordWrap, float Opacity,
                                   TFillTextFlags Flags, TCanvasTextAlign TextAlign, TCanvasTextAlign VTextAlign) {
  if (FCanvas) FCanvas->FillText(R, Text, WordWrap, Opacity, Flags, TextAlign, VTextAlign);
}

void TqdzFastCanvasLayer::MeasureText(TRectF& R, std::string_view Text, bool WordWrap, TFillTextFlags Flags,
                                      TCanvasTextAlign TextAlign, TCanvasTextAlign VTextAlign) {
  if (FCanvas) FCanvas->MeasureText(R, Text, WordWrap, Flags, TextAlign, VTextAlign);
}

}  // namespace quil
