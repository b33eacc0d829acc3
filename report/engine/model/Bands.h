#pragma once
// Bands: the horizontal strips of a report page that hold views. The engine
// prints each kind at its moment (once per report, page, column, data row
// or group change, or after another band as its child); the classes here
// only keep what the template says and the engine's bookkeeping.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/List.h"
#include "foundation/runtime/Variant.h"
#include "report/engine/model/ComponentTree.h"

namespace quil {

class TqdzChild;
class TqdzUserDataSet;

class TqdzBand : public TqdzReportComponent {
public:
  explicit TqdzBand(TComponent* AOwner = nullptr);
  ~TqdzBand() override;

  std::string_view BaseNameSuffix() const override { return "Band"; }
  bool DiffsTopAlways() const override { return true; }
  std::string GetDescription() override;
  // Bands are not drawn; their views are.
  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX, long double OffsetY) override;

  // The class name without its first "Tqdz" and its first "Band".
  std::string GetBandName() const;
  // The place in qdzBands() of the last class listed there that this band
  // is an instance of; 0 for none.
  int BandNumber() const;

  // On a dot-matrix page, whole character columns (left) and rows (top,
  // height).
  void SetLeft(double Value) override;
  void SetTop(double Value) override;
  void SetHeight(double Value) override;

  bool AllowSplit() const { return FAllowSplit; }
  void SetAllowSplit(bool Value) { FAllowSplit = Value; }
  TqdzChild* Child() const { return FChild; }
  // An Exception with "clCirRefNotAllow" when the band is Value or follows
  // it in Value's chain of children; Child stays as it was.
  void SetChild(TqdzChild* Value);
  bool KeepChild() const { return FKeepChild; }
  void SetKeepChild(bool Value) { FKeepChild = Value; }
  const std::string& OnAfterCalcHeight() const { return FOnAfterCalcHeight; }
  void SetOnAfterCalcHeight(std::string_view Value) { FOnAfterCalcHeight = Value; }
  const std::string& OutlineText() const { return FOutlineText; }
  void SetOutlineText(std::string_view Value) { FOutlineText = Value; }
  bool Overflow() const { return FOverflow; }
  void SetOverflow(bool Value) { FOverflow = Value; }
  bool StartNewPage() const { return FStartNewPage; }
  void SetStartNewPage(bool Value) { FStartNewPage = Value; }
  bool Stretched() const { return FStretched; }
  void SetStretched(bool Value) { FStretched = Value; }
  bool PrintChildIfInvisible() const { return FPrintChildIfInvisible; }
  void SetPrintChildIfInvisible(bool Value) { FPrintChildIfInvisible = Value; }
  // Vertical bands are not made in this design: always False.
  bool Vertical() const { return FVertical; }
  void SetVertical(bool Value);

  // The engine's band tree and counters.
  TList& SubBands() { return FSubBands; }
  TqdzBand* Header() const { return FHeader; }
  void SetHeader(TqdzBand* Value) { FHeader = Value; }
  TqdzBand* Footer() const { return FFooter; }
  void SetFooter(TqdzBand* Value) { FFooter = Value; }
  TqdzBand* Group() const { return FGroup; }
  void SetGroup(TqdzBand* Value) { FGroup = Value; }
  int32_t LineN() const { return FLineN; }
  void SetLineN(int32_t Value) { FLineN = Value; }
  int32_t LineThrough() const { return FLineThrough; }
  void SetLineThrough(int32_t Value) { FLineThrough = Value; }
  int32_t OriginalObjectsCount() const { return FOriginalObjectsCount; }
  void SetOriginalObjectsCount(int32_t Value) { FOriginalObjectsCount = Value; }
  bool HasVBands() const { return FHasVBands; }
  void SetHasVBands(bool Value) { FHasVBands = Value; }
  double StretchedHeight() const { return FStretchedHeight; }
  void SetStretchedHeight(double Value) { FStretchedHeight = Value; }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The band's parent is a dot-matrix page.
  bool OnDotMatrixPage() const;

private:
  bool FAllowSplit = false;
  TqdzChild* FChild = nullptr;
  bool FKeepChild = false;
  std::string FOnAfterCalcHeight;
  std::string FOutlineText;
  bool FOverflow = false;
  bool FStartNewPage = false;
  bool FStretched = false;
  bool FPrintChildIfInvisible = false;
  bool FVertical = false;
  TList FSubBands;
  TqdzBand* FHeader = nullptr;
  TqdzBand* FFooter = nullptr;
  TqdzBand* FGroup = nullptr;
  int32_t FLineN = 0;
  int32_t FLineThrough = 0;
  int32_t FOriginalObjectsCount = -1;
  bool FHasVBands = false;
  double FStretchedHeight = 0;
};

// A band printed once for every row of its dataset (or RowCount times
// without one), in Columns columns.
class TqdzDataBand : public TqdzBand {
public:
  explicit TqdzDataBand(TComponent* AOwner = nullptr);
  ~TqdzDataBand() override;

  std::string GetDescription() override;

  double ColumnGap() const { return FColumnGap; }
  void SetColumnGap(double Value) { FColumnGap = Value; }
  double ColumnWidth() const { return FColumnWidth; }
  void SetColumnWidth(double Value) { FColumnWidth = Value; }
  int32_t Columns() const { return FColumns; }
  void SetColumns(int32_t Value) { FColumns = Value; }
  int32_t CurColumn() const { return FCurColumn; }
  // A column past the last is the first; the band moves to its column.
  void SetCurColumn(int32_t Value);
  TqdzDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TqdzDataSet* Value);
  // The bound dataset's user name, else the stored one.
  std::string DataSetName() const;
  void SetDataSetName(std::string_view Value);
  bool FooterAfterEach() const { return FFooterAfterEach; }
  void SetFooterAfterEach(bool Value) { FFooterAfterEach = Value; }
  bool KeepFooter() const { return FKeepFooter; }
  void SetKeepFooter(bool Value) { FKeepFooter = Value; }
  bool KeepHeader() const { return FKeepHeader; }
  void SetKeepHeader(bool Value) { FKeepHeader = Value; }
  bool KeepTogether() const { return FKeepTogether; }
  void SetKeepTogether(bool Value) { FKeepTogether = Value; }
  bool PrintIfDetailEmpty() const { return FPrintIfDetailEmpty; }
  void SetPrintIfDetailEmpty(bool Value) { FPrintIfDetailEmpty = Value; }
  int32_t RowCount() const { return FRowCount; }
  // Also the count of the virtual dataset's range.
  void SetRowCount(int32_t Value);
  const std::string& OnMasterDetail() const { return FOnMasterDetail; }
  void SetOnMasterDetail(std::string_view Value) { FOnMasterDetail = Value; }
  // The rows of a band without dataset; made when first asked for, since
  // a prepared page rebuilds a band for every row it shows.
  TqdzUserDataSet* VirtualDataSet() const;
  double MaxY() const { return FMaxY; }
  void SetMaxY(double Value) { FMaxY = Value; }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  double FColumnGap = 0;
  double FColumnWidth = 0;
  int32_t FColumns = 0;
  int32_t FCurColumn = 0;
  TqdzDataSet* FDataSet = nullptr;
  std::string FDataSetName;
  bool FFooterAfterEach = false;
  bool FKeepFooter = false;
  bool FKeepHeader = false;
  bool FKeepTogether = false;
  bool FPrintIfDetailEmpty = false;
  int32_t FRowCount = 0;
  std::string FOnMasterDetail;
  mutable std::unique_ptr<TqdzUserDataSet> FVirtualDataSet;
  double FMaxY = 0;
};

class TqdzHeader : public TqdzBand {
public:
  using TqdzBand::TqdzBand;
  bool ReprintOnNewPage() const { return FReprintOnNewPage; }
  void SetReprintOnNewPage(bool Value) { FReprintOnNewPage = Value; }

private:
  bool FReprintOnNewPage = false;
};

class TqdzFooter : public TqdzBand {
public:
  using TqdzBand::TqdzBand;
};

class TqdzMasterData : public TqdzDataBand {
public:
  using TqdzDataBand::TqdzDataBand;
};

class TqdzDetailData : public TqdzDataBand {
public:
  using TqdzDataBand::TqdzDataBand;
};

class TqdzSubdetailData : public TqdzDataBand {
public:
  using TqdzDataBand::TqdzDataBand;
};

class TqdzDataBand4 : public TqdzDataBand {
public:
  using TqdzDataBand::TqdzDataBand;
};

class TqdzDataBand5 : public TqdzDataBand {
public:
  using TqdzDataBand::TqdzDataBand;
};

class TqdzDataBand6 : public TqdzDataBand {
public:
  using TqdzDataBand::TqdzDataBand;
};

class TqdzPageHeader : public TqdzBand {
public:
  using TqdzBand::TqdzBand;
  bool PrintOnFirstPage() const { return FPrintOnFirstPage; }
  void SetPrintOnFirstPage(bool Value) { FPrintOnFirstPage = Value; }

private:
  bool FPrintOnFirstPage = true;
};

class TqdzPageFooter : public TqdzBand {
public:
  using TqdzBand::TqdzBand;
  bool PrintOnFirstPage() const { return FPrintOnFirstPage; }
  void SetPrintOnFirstPage(bool Value) { FPrintOnFirstPage = Value; }
  bool PrintOnLastPage() const { return FPrintOnLastPage; }
  void SetPrintOnLastPage(bool Value) { FPrintOnLastPage = Value; }

private:
  bool FPrintOnFirstPage = true;
  bool FPrintOnLastPage = true;
};

class TqdzColumnHeader : public TqdzBand {
public:
  using TqdzBand::TqdzBand;
};

class TqdzColumnFooter : public TqdzBand {
public:
  using TqdzBand::TqdzBand;
};

class TqdzGroupHeader : public TqdzBand {
public:
  using TqdzBand::TqdzBand;

  // The band's difference, then the drill name when it drills down.
  std::string Diff(TqdzComponent* AComponent) override;

  const std::string& Condition() const { return FCondition; }
  void SetCondition(std::string_view Value) { FCondition = Value; }
  const std::string& DrillName() const { return FDrillName; }
  void SetDrillName(std::string_view Value) { FDrillName = Value; }
  bool DrillDown() const { return FDrillDown; }
  void SetDrillDown(bool Value) { FDrillDown = Value; }
  bool ExpandDrillDown() const { return FExpandDrillDown; }
  void SetExpandDrillDown(bool Value) { FExpandDrillDown = Value; }
  bool ShowFooterIfDrillDown() const { return FShowFooterIfDrillDown; }
  void SetShowFooterIfDrillDown(bool Value) { FShowFooterIfDrillDown = Value; }
  bool ShowChildIfDrillDown() const { return FShowChildIfDrillDown; }
  void SetShowChildIfDrillDown(bool Value) { FShowChildIfDrillDown = Value; }
  bool KeepTogether() const { return FKeepTogether; }
  void SetKeepTogether(bool Value) { FKeepTogether = Value; }
  bool ReprintOnNewPage() const { return FReprintOnNewPage; }
  void SetReprintOnNewPage(bool Value) { FReprintOnNewPage = Value; }
  bool ResetPageNumbers() const { return FResetPageNumbers; }
  void SetResetPageNumbers(bool Value) { FResetPageNumbers = Value; }
  // The condition's value at the last row.
  const Variant& LastValue() const { return FLastValue; }
  void SetLastValue(const Variant& Value) { FLastValue = Value; }

private:
  std::string FCondition;
  std::string FDrillName;
  bool FDrillDown = false;
  bool FExpandDrillDown = false;
  bool FShowFooterIfDrillDown = false;
  bool FShowChildIfDrillDown = false;
  bool FKeepTogether = false;
  bool FReprintOnNewPage = false;
  bool FResetPageNumbers = false;
  Variant FLastValue;
};

class TqdzGroupFooter : public TqdzBand {
public:
  using TqdzBand::TqdzBand;
  bool HideIfSingleDataRecord() const { return FHideIfSingleDataRecord; }
  void SetHideIfSingleDataRecord(bool Value) { FHideIfSingleDataRecord = Value; }

private:
  bool FHideIfSingleDataRecord = false;
};

class TqdzReportTitle : public TqdzBand {
public:
  using TqdzBand::TqdzBand;
};

class TqdzReportSummary : public TqdzBand {
public:
  using TqdzBand::TqdzBand;
};

class TqdzChild : public TqdzBand {
public:
  using TqdzBand::TqdzBand;
};

class TqdzOverlay : public TqdzBand {
public:
  using TqdzBand::TqdzBand;
  bool PrintOnTop() const { return FPrintOnTop; }
  void SetPrintOnTop(bool Value) { FPrintOnTop = Value; }

private:
  bool FPrintOnTop = false;
};

// A band the engine makes for its own use; it lists its position last in
// every full difference.
class TqdzNullBand : public TqdzBand {
public:
  using TqdzBand::TqdzBand;
  bool AllDiffAddsPosition() const override { return true; }
};

// The 18 band classes in their numbered order.
const std::vector<const TClassInfo*>& qdzBands();

}  // namespace quil
