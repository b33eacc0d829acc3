#include "report/engine/core/FastCanvas.h"

namespace quil {

void TqdzFastCanvasLayer::SetCanvas(TCanvas* Canvas) {
  FCanvas = Canvas;
  if (!FCanvas) return;
  FWidth = FCanvas->Width();
  FHeight = FCanvas->Height();
}

void TqdzFastCanvasLayer::SetFont(const TCanvasFont& Font) {
  this->Font().Assign(&Font);
  if (FCanvas) FCanvas->Font().Assign(&Font);
}

TCanvas* TqdzFastCanvasLayer::TextTarget() {
  if (!FCanvas) return nullptr;
  // Callers set font and colour on the canvas they draw text on, which is
  // this one: the attached canvas knows only its own, and its fill is
  // whatever it last painted with (a page's white background, say).
  FCanvas->Font().Assign(&Font());
  FCanvas->Fill().Assign(&Fill());
  return FCanvas;
}

float TqdzFastCanvasLayer::CalcHeight(std::string_view Text) {
  TCanvas* target = TextTarget();
  return target ? target->TextHeight(Text) : 0;
}

float TqdzFastCanvasLayer::CalcWidth(std::string_view Text) {
  TCanvas* target = TextTarget();
  return target ? target->TextWidth(Text) : 0;
}

bool TqdzFastCanvasLayer::BeginScene() { return FCanvas && FCanvas->BeginScene(); }

void TqdzFastCanvasLayer::EndScene() {
  if (FCanvas) FCanvas->EndScene();
}

void TqdzFastCanvasLayer::FillText(const TRectF& R, std::string_view Text, bool WordWrap, float Opacity,
                                   TFillTextFlags Flags, TCanvasTextAlign TextAlign, TCanvasTextAlign VTextAlign) {
  if (TCanvas* target = TextTarget()) target->FillText(R, Text, WordWrap, Opacity, Flags, TextAlign, VTextAlign);
}

void TqdzFastCanvasLayer::MeasureText(TRectF& R, std::string_view Text, bool WordWrap, TFillTextFlags Flags,
                                      TCanvasTextAlign TextAlign, TCanvasTextAlign VTextAlign) {
  if (TCanvas* target = TextTarget()) target->MeasureText(R, Text, WordWrap, Flags, TextAlign, VTextAlign);
}

}  // namespace quil
