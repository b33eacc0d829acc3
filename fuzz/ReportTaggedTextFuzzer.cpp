// Memo text from data through the tagged text renderer on the recording
// canvas. The first five bytes pick the layout: byte 0 tags (bit 0), word
// wrap (bit 1), forced justification (bit 2), the horizontal alignment
// (bits 3-4), the vertical one (bits 5-6) and a fast canvas in between (bit
// 7); byte 1 the width and byte 4 the height (from -20 up, negative ones
// too); byte 2 the line spacing (its top bit: the font's own line height);
// byte 3 the rotation (bits 0-2) and the font size (bits 3-5, zero
// included). The rest is the text, laid out, drawn and measured.
//
// A colour tag naming no colour may raise the conversion's EConvertError;
// nothing else may fail. The fitting height must be a finite number, not
// negative; the characters that fit at most the text's length and one more
// (the empty line a lone last word opens); and no character may reach the
// runs twice.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Utf8.h"
#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/core/FastCanvas.h"
#include "report/engine/core/TextRenderer.h"

namespace {

void Check(bool Condition, const char* What) {
  if (Condition) return;
  std::fprintf(stderr, "broken: %s\n", What);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace quil;
  if (Size < 5) return 0;
  const uint8_t flags = Data[0];
  const bool tags = flags & 1;
  const bool wordWrap = flags & 2;
  const bool forceJustify = flags & 4;
  const TqdzHAlign hAlign = static_cast<TqdzHAlign>((flags >> 3) & 3);
  const int v = (flags >> 5) & 3;
  const TqdzVAlign vAlign = v == 1 ? vaBottom : v == 2 ? vaCenter : vaTop;
  const bool fast = flags & 128;
  const float width = (static_cast<float>(Data[1]) - 8) * 2.5f;
  const float height = (static_cast<float>(Data[4]) - 8) * 2.5f;
  static constexpr int angles[] = {0, 90, 180, 270, 45, -90, 360, 450};
  static constexpr float sizes[] = {10, 0, 1, 6, 12, 24, 72, 0.5f};
  const int angle = angles[Data[3] & 7];
  TqdzFont font;
  font.SetSize(sizes[(Data[3] >> 3) & 7]);
  const float lineHeight = Data[2] & 128 ? 0 : static_cast<float>(Data[2] & 127) + font.GetHeight();
  const std::string text(reinterpret_cast<const char*>(Data) + 5, Size - 5);

  TRecordingCanvas canvas(800, 600);
  canvas.SetMatrix(TMatrix::Translation(3, 4));
  TqdzFastCanvas layer;
  layer.SetCanvas(&canvas);
  TCanvas& target = fast ? static_cast<TCanvas&>(layer) : canvas;
  try {
    TAdvancedTextRenderer renderer(target, text, font, {10, 20, 10 + width, 20 + height}, hAlign, vAlign, lineHeight,
                                   angle, wordWrap, forceJustify, tags, false, 1);
    renderer.Draw();
    int charsFit = -1;
    TStyleDescriptor style;
    const float fitting = renderer.CalcHeight(charsFit, style);
    Check(std::isfinite(fitting) && fitting >= 0, "the fitting height is a finite number, not negative");
    const int length = Length(text);
    Check(charsFit >= 0 && charsFit <= length + 1, "the characters that fit are within the text");
    Check(std::isfinite(renderer.CalcWidth()), "the width is a number");
    size_t inRuns = 0;
    for (const auto& paragraph : renderer.Paragraphs())
      for (const auto& line : paragraph->Lines())
        for (const auto& word : line->Words())
          for (const auto& run : word->Runs()) inRuns += Utf8ToU32(run->Text()).size();
    Check(inRuns <= static_cast<size_t>(length), "no character is laid out twice");
    Check(canvas.Clips().empty() && canvas.Matrix() == TMatrix::Translation(3, 4), "the canvas is restored");
  } catch (const EConvertError&) {
    Check(tags, "only a colour tag can be rejected");
  }
  return 0;
}
