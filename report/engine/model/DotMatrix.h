#pragma once
// Dot-matrix reports: pages, texts and lines laid out on a grid of
// character cells for text printers (a cell is 9.6 units wide, a tenth of an
// inch, and 17 high), with printer font styles instead of screen fonts, and
// a view that holds raw printer control codes.
#include <cstdint>
#include <string>

#include "report/engine/model/LinePicture.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/ReportPages.h"

namespace quil {

enum TqdzDMPFontStyle {
  fsxBold,
  fsxItalic,
  fsxUnderline,
  fsxSuperScript,
  fsxSubScript,
  fsxCondensed,
  fsxWide,
  fsx12cpi,
  fsx15cpi
};
// Bit n is TqdzDMPFontStyle n.
using TqdzDMPFontStyles = unsigned;
constexpr TqdzDMPFontStyles qdzDMPStyle(TqdzDMPFontStyle S) { return 1u << S; }
PTypeInfo qdzDMPFontStylesType();

// A character cell.
inline constexpr double qdzDMPCellWidth = 9.6;
inline constexpr double qdzDMPCellHeight = 17;

// Value on whole cells of size Cell, rounded.
double SnapToCells(double Value, double Cell);

// The printer's font as a screen shows it: "Courier New" 12, bold, italic
// and underlined as the styles say. The font's change event is left off, so
// that the change does not run down to the children.
void qdzApplyDMPFont(TqdzFont& Font, TqdzDMPFontStyles Styles);
// A font-style set as a difference attribute: its nine bits in decimal.
std::string qdzDMPFontStyleDiff(TqdzDMPFontStyles Own, TqdzDMPFontStyles Other);

// Text in the printer's font, on whole cells.
class TqdzDMPMemoView : public TqdzCustomMemoView {
public:
  explicit TqdzDMPMemoView(TComponent* AOwner = nullptr);

  std::string GetDescription() override;
  TqdzDMPFontStyles FontStyle() const { return FFontStyle; }
  // Its own styles: the memo no longer follows its parent's font.
  void SetFontStyle(TqdzDMPFontStyles Value);
  bool TruncOutboundText() const { return FTruncOutboundText; }
  void SetTruncOutboundText(bool Value) { FTruncOutboundText = Value; }
  // "Courier New" 12 in the styles, no spacing and no gaps.
  void ResetFontOptions();
  // On a dot-matrix page, following the parent takes the page's styles.
  void SetParentFont(bool Value) override;

  void SetLeft(double Value) override;
  void SetTop(double Value) override;
  void SetWidth(double Value) override;
  void SetHeight(double Value) override;
  // The four bounds as they are, off the grid.
  void SetBoundsDirect(double ALeft, double ATop, double AWidth, double AHeight);

  // Whole rows and whole cells.
  double CalcHeight() override;
  double CalcWidth() override;
  // The frame half a cell outside the text on every side.
  void DrawFrame() override;
  std::string Diff(TqdzComponent* AComponent) override;
  // The lines that fit the memo's rows, each cut to its cells and ended by
  // a line break.
  std::string GetoutBoundText() const;

private:
  TqdzDMPFontStyles FFontStyle = 0;
  bool FTruncOutboundText = false;
};

// A line drawn with characters: through the middle of its cells.
class TqdzDMPLineView : public TqdzCustomLineView {
public:
  explicit TqdzDMPLineView(TComponent* AOwner = nullptr);

  std::string GetDescription() override;
  TqdzDMPFontStyles FontStyle() const { return FFontStyle; }
  // Its own styles: the line no longer follows its parent's font.
  void SetFontStyle(TqdzDMPFontStyles Value);
  // On a dot-matrix page, following the parent takes the page's styles.
  void SetParentFont(bool Value) override;
  void SetLeft(double Value) override;
  void SetTop(double Value) override;
  void SetWidth(double Value) override;
  std::string Diff(TqdzComponent* AComponent) override;

private:
  TqdzDMPFontStyles FFontStyle = 0;
};

// Raw control codes for the printer, placed on the grid.
class TqdzDMPCommand : public TqdzView {
public:
  explicit TqdzDMPCommand(TComponent* AOwner = nullptr);

  std::string GetDescription() override;
  const std::string& Command() const { return FCommand; }
  void SetCommand(std::string_view Value) { FCommand = Value; }
  void SetLeft(double Value) override;
  void SetTop(double Value) override;
  std::string Diff(TqdzComponent* AComponent) override;
  // The bytes of Command: decimal codes each after a "#" ("#27#64"), or
  // else pairs of hexadecimal digits ("1B40"), an odd last digit ignored.
  std::string ToChr() const;

private:
  std::string FCommand;
};

class TqdzDMPPage : public TqdzReportPage {
public:
  explicit TqdzDMPPage(TComponent* AOwner = nullptr);

  bool IsDotMatrix() const override { return true; }
  TqdzDMPFontStyles FontStyle() const { return FFontStyle; }
  // Every object of the page that follows its parent's font follows the
  // new one.
  void SetFontStyle(TqdzDMPFontStyles Value);
  void ResetFontOptions();

  // Margins of one cell, and the paper cut down to whole cells.
  void SetDefaults() override;
  // The paper rounded to whole cells.
  void SetPaperWidth(double Value) override;
  void SetPaperHeight(double Value) override;
  void SetPaperSize(int32_t Value) override;

private:
  void RoundPaperWidth();
  void RoundPaperHeight();

  TqdzDMPFontStyles FFontStyle = 0;
};

}  // namespace quil
