/*
 * Holds a report font with its size in points, publishes its properties for storage, and applies
 * it to fonts and canvases. Heights are not stored but derived from the size and the pixels per
 * inch. The setters ignore an equal value and otherwise call DoChange, which tells OnChange. The
 * list of installed families is gathered separately, through a canvas.
 */
#include "report/engine/core/ReportFont.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

PTypeInfo FontStylesType() {
  static const PTypeInfo type = SetType("TFontStyles", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
  return type;
}

// Templates store the size and the height both; the height, read last,
// wins when the two disagree.
const bool kFontPublished =
    PublishedClass<TqdzFont>("TqdzFont", "TPersistent")
        .Property(
            "Name", [](const TqdzFont& f) { return f.Name(); }, [](TqdzFont& f, std::string v) { f.SetName(v); })
        .Property("Size", &TqdzFont::Size, &TqdzFont::SetSize)
        .Property(
            "Style", [](const TqdzFont& f) { return static_cast<int32_t>(f.Style()); },
            [](TqdzFont& f, int32_t v) { f.SetStyle(static_cast<TFontStyles>(v) & 15u); })
        .Type(FontStylesType())
        .Property(
            "Color", [](const TqdzFont& f) { return static_cast<int32_t>(f.Color()); },
            [](TqdzFont& f, int32_t v) { f.SetColor(static_cast<TAlphaColor>(v)); })
        .Type(IntegerType("TAlphaColor"))
        .Property("Height", &TqdzFont::Height, &TqdzFont::SetHeight)
        .Event("OnChange", &TqdzFont::OnChange);

bool IsNarrow(const std::string& Name) { return UpperCase(Name).find("NARROW") != std::string::npos; }

}  // namespace

TqdzFont::TqdzFont() { (void)kFontPublished; }

void TqdzFont::SetName(const std::string& Value) {
  if (Value == FName) return;
  FName = Value;
  DoChange();
}

void TqdzFont::SetSize(float Value) {
  if (Value == FSize) return;
  FSize = Value;
  DoChange();
}

void TqdzFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  DoChange();
}

void TqdzFont::SetColor(TAlphaColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  DoChange();
}

// Negative by convention, as a character height: 12 points at 96 pixels per inch give -16.
float TqdzFont::Height() const { return -FSize * FPixelsPerInch / 72; }

// The inverse of Height: -16 at 96 per inch gives 12. Going through SetSize keeps its check for an
// unchanged value.
void TqdzFont::SetHeight(float Value) { SetSize(Value * -72 / FPixelsPerInch); }

void TqdzFont::Assign(const TPersistent* Source) {
  const auto* font = dynamic_cast<const TqdzFont*>(Source);
  if (!font) {
    TPersistent::Assign(Source);
    return;
  }
  // Set directly rather than through the setters, so OnChange comes once, at the end. The pixels
  // per inch are not copied, so an equal size can still give another height.
  FName = font->FName;
  FSize = font->FSize;
  FStyle = font->FStyle;
  FColor = font->FColor;
  DoChange();
}

// Passes the size in points as it is, where AssignToCanvas scales it to pixels.
void TqdzFont::AssignToFont(TCanvasFont& Font) const {
  Font.SetFamily(FName);
  Font.SetSize(FSize);
  Font.SetStyle(FStyle);
  if (IsNarrow(FName)) Font.SetStretch(TFontStretch::Condensed);
}

void TqdzFont::AssignToCanvas(TCanvas& Canvas) const {
  Canvas.Font().SetFamily(FName);
  float scale = FPixelsPerInch / 72;
  // That canvas draws text a little smaller than the others.
  const bool direct2D = SameText(Canvas.ClassName(), "TCanvasD2D");
  // The addend is 5/72, as if there were five more pixels per inch: 10 points grow by about 0.69.
  if (direct2D) scale += 0.069444444f;
  // Denser screens would scale bitmap canvases by qdzDefaultPPI / 96; the
  // screen is pinned at 96 per inch, so that factor is 1.
  static_assert(qdzDefaultPPI == 96);
  Canvas.Font().SetSize(FSize * scale);
  Canvas.Font().SetStyle(FStyle);
  Canvas.Fill().SetColor(FColor);
  if (direct2D && IsNarrow(FName)) Canvas.Font().SetStretch(TFontStretch::Condensed);
}

float TqdzFont::GetHeight(const TCanvas*) const { return FSize * FPixelsPerInch / 72; }

bool TqdzFont::IsEqual(const TObject* Obj) const {
  // Compares with a canvas font, not another TqdzFont; null or another type gives false. Sizes are
  // compared in pixels, within 0.01 to absorb rounding, and colour is left out.
  const auto* font = dynamic_cast<const TCanvasFont*>(Obj);
  return font && std::fabs(font->Size() - GetHeight()) <= 0.01f && font->Family() == FName && font->Style() == FStyle;
}

void TqdzFont::DoChange() {
  if (OnChange) OnChange(this);
}

void FillFontsList(TStrings& List) {
  const std::unique_ptr<TBitmap> screen = NewBitmap(0, 0);
  std::vector<std::string> families = screen->Canvas().FontFamilies();
  // The later unique drops only neighbours, so names differing in case must first be sorted
  // together; the stable sort keeps the spelling the canvas listed first.
  std::stable_sort(families.begin(), families.end(),
                   [](const std::string& A, const std::string& B) { return AnsiCompareText(A, B) < 0; });
  families.erase(std::unique(families.begin(), families.end(),
                             [](const std::string& A, const std::string& B) { return AnsiSameText(A, B); }),
                 families.end());
  List.Clear();
  List.AddStrings(families);
}

}  // namespace quil
