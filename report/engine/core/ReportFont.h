#pragma once
// The report font, what every report object's Font is: a family, a size in
// points and the resolution that turns points into report units (pixels at
// 96 per inch), a style and a colour; and the screen's resolution.
//
// A canvas font's size is the em in pixels, so a font reaches a canvas at
// Size x PixelsPerInch / 72 pixels: 10 points are 13.33 pixels on screen.
#include <functional>
#include <string>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/StringList.h"
#include "platform/canvas/Canvas.h"

namespace quil {

using TNotifyEvent = std::function<void(TObject* Sender)>;

// The resolution of report units.
inline constexpr float qdzDefPPI = 96;

// The screen's horizontal resolution. Screens and bitmaps are 96 dots per
// inch on every platform this runs on, so the answer is pinned.
constexpr int qdzGetDefaultPPI() { return 96; }
inline constexpr int qdzDefaultPPI = qdzGetDefaultPPI();

class TqdzFont : public TPersistent {
public:
  TqdzFont();
  std::string ClassName() const override { return "TqdzFont"; }

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  // Points.
  float Size() const { return FSize; }
  void SetSize(float Value);
  float PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(float Value) { FPixelsPerInch = Value; }
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TAlphaColor Color() const { return FColor; }
  void SetColor(TAlphaColor Value);
  // -Size x PixelsPerInch / 72: negative, a height in report units.
  float Height() const;
  void SetHeight(float Value);

  // Name, Size, Style and Color of another report font (not its
  // resolution), with one OnChange for all of them.
  void Assign(const TPersistent* Source) override;
  // Family Name, size Size and style Style; a family whose name holds
  // "NARROW" (any case) gets the condensed glyphs.
  void AssignToFont(TCanvasFont& Font) const;
  // The canvas font at Size x PixelsPerInch / 72 pixels, and the canvas
  // fill in Color.
  void AssignToCanvas(TCanvas& Canvas) const;
  // Size x PixelsPerInch / 72; the canvas is not needed.
  float GetHeight(const TCanvas* Canvas = nullptr) const;
  // Obj is a canvas font of this family and style whose size is this
  // font's pixel height within 0.01.
  bool IsEqual(const TObject* Obj) const;

  // After every change that changed something.
  TNotifyEvent OnChange;

protected:
  void DoChange();

private:
  std::string FName = "Arial";
  float FSize = 10;
  float FPixelsPerInch = qdzDefPPI;
  TFontStyles FStyle = 0;
  TAlphaColor FColor = 0xFF000000;
};

// The installed font families, each once and sorted, in place of List's
// lines.
void FillFontsList(TStrings& List);

}  // namespace quil
