#include "report/engine/model/DotMatrix.h"

#include <cmath>

#include "foundation/runtime/NumberText.h"
#include "report/engine/model/XMLSerializer.h"

namespace quil {

namespace {

constexpr TqdzDMPFontStyles kNineBits = 0x1FF;

// Whole cells of Size millimetres, cut down (Trunc) or rounded.
double WholeCells(double Millimetres, double Cell, bool Trunc) {
  const double cells = Millimetres * qdzUnitsPerMM / Cell;
  return (Trunc ? std::trunc(cells) : std::nearbyint(cells)) * Cell / qdzUnitsPerMM;
}

bool RegisterDotMatrix() {
  PublishedClass<TqdzDMPPage>("TqdzDMPPage", "TqdzReportPage")
      .Property("FontStyle", &TqdzDMPPage::FontStyle, &TqdzDMPPage::SetFontStyle)
      .Type(qdzDMPFontStylesType())
      .Default(0);
  return true;
}

const bool kDotMatrixPublished = RegisterDotMatrix();

}  // namespace

PTypeInfo qdzDMPFontStylesType() {
  static const PTypeInfo type =
      SetType("TqdzDMPFontStyles", {"fsxBold", "fsxItalic", "fsxUnderline", "fsxSuperScript", "fsxSubScript",
                                    "fsxCondensed", "fsxWide", "fsx12cpi", "fsx15cpi"});
  return type;
}

void qdzApplyDMPFont(TqdzFont& Font, TqdzDMPFontStyles Styles) {
  Font.OnChange = nullptr;
  TFontStyles style = 0;
  if (Styles & qdzDMPStyle(fsxBold)) style |= fsBoldBit;
  if (Styles & qdzDMPStyle(fsxItalic)) style |= fsItalicBit;
  if (Styles & qdzDMPStyle(fsxUnderline)) style |= fsUnderlineBit;
  Font.SetName("Courier New");
  Font.SetSize(12);
  Font.SetStyle(style);
}

std::string qdzDMPFontStyleDiff(TqdzDMPFontStyles Own, TqdzDMPFontStyles Other) {
  if (Own == Other) return {};
  return qdzAttributeText("FontStyle", IntToStr(static_cast<int32_t>(Own & kNineBits)));
}

// TqdzDMPPage

TqdzDMPPage::TqdzDMPPage(TComponent* AOwner) : TqdzReportPage(AOwner) {
  (void)kDotMatrixPublished;
  // The base made the paper before this class could round it.
  TqdzDMPPage::SetPaperSize(PaperSize());
  ResetFontOptions();
  // The page keeps the printer's font when it joins a report.
  SetParentFont(false);
}

void TqdzDMPPage::ResetFontOptions() { qdzApplyDMPFont(*Font(), FFontStyle); }

void TqdzDMPPage::SetFontStyle(TqdzDMPFontStyles Value) {
  FFontStyle = Value;
  ResetFontOptions();
  for (TqdzComponent* c : GetAllObjects())
    if (c->ParentFont()) c->SetParentFont(true);
}

void TqdzDMPPage::SetDefaults() {
  TqdzReportPage::SetDefaults();
  SetLeftMargin(qdzDMPCellWidth / qdzUnitsPerMM);
  SetRightMargin(qdzDMPCellWidth / qdzUnitsPerMM);
  SetTopMargin(qdzDMPCellHeight / qdzUnitsPerMM);
  SetBottomMargin(qdzDMPCellHeight / qdzUnitsPerMM);
  StorePaperWidth(WholeCells(PaperWidth(), qdzDMPCellWidth, true));
  StorePaperHeight(WholeCells(PaperHeight(), qdzDMPCellHeight, true));
  UpdateDimensions();
}

void TqdzDMPPage::RoundPaperWidth() { StorePaperWidth(WholeCells(PaperWidth(), qdzDMPCellWidth, false)); }

void TqdzDMPPage::RoundPaperHeight() { StorePaperHeight(WholeCells(PaperHeight(), qdzDMPCellHeight, false)); }

void TqdzDMPPage::SetPaperWidth(double Value) {
  TqdzReportPage::SetPaperWidth(Value);
  RoundPaperWidth();
  UpdateDimensions();
}

void TqdzDMPPage::SetPaperHeight(double Value) {
  TqdzReportPage::SetPaperHeight(Value);
  RoundPaperHeight();
  UpdateDimensions();
}

void TqdzDMPPage::SetPaperSize(int32_t Value) {
  TqdzReportPage::SetPaperSize(Value);
  RoundPaperWidth();
  RoundPaperHeight();
  UpdateDimensions();
}

}  // namespace quil
