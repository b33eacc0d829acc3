#pragma once
// The report page: one sheet layout in millimetres (paper, orientation,
// margins, columns, bins, a background with colour and frame) holding the
// bands the engine prints onto it. Its Width and Height are the paper's in
// report units (3.77953 a millimetre).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/List.h"
#include "foundation/runtime/StringList.h"
#include "platform/canvas/Printers.h"
#include "report/engine/model/Frames.h"
#include "report/engine/model/LinePicture.h"
#include "report/engine/model/Pages.h"
#include "report/engine/model/ReportOptions.h"
#include "report/engine/model/Views.h"

namespace quil {

class TqdzDataSet;
class TqdzSubreport;

// Report units in a millimetre.
inline constexpr double qdzUnitsPerMM = 3.77953;
// The paper number of a size of the page's own.
inline constexpr int qdzCustomPaper = 256;

PTypeInfo qdzPrinterOrientationType();

class TqdzReportPage : public TqdzPage {
public:
  // An A4 page in portrait, named Page1, Page2...
  explicit TqdzReportPage(TComponent* AOwner = nullptr);
  // The subreport showing the page shows none.
  ~TqdzReportPage() override;

  std::string GetDescription() override;
  // A page of character cells (the dot-matrix page).
  virtual bool IsDotMatrix() const { return false; }

  // Paper. A width or height is kept to 8 decimals and makes the paper
  // custom; a paper number of the table (below 256) brings its size,
  // turned for landscape.
  double PaperWidth() const { return FPaperWidth; }
  virtual void SetPaperWidth(double Value);
  double PaperHeight() const { return FPaperHeight; }
  virtual void SetPaperHeight(double Value);
  int32_t PaperSize() const { return FPaperSize; }
  virtual void SetPaperSize(int32_t Value);
  // The four margins 10 mm, and the current printer's paper and
  // orientation.
  virtual void SetDefaults();
  void SetSizeAndDimensions(int32_t ASize, double AWidth, double AHeight);
  // Width and Height from the paper.
  void UpdateDimensions();
  TPrinterOrientation Orientation() const { return FOrientation; }
  // Turning the page turns the paper and the margins with it.
  void SetOrientation(TPrinterOrientation Value);

  double LeftMargin() const { return FLeftMargin; }
  void SetLeftMargin(double Value) { FLeftMargin = Value; }
  double TopMargin() const { return FTopMargin; }
  void SetTopMargin(double Value) { FTopMargin = Value; }
  double RightMargin() const { return FRightMargin; }
  void SetRightMargin(double Value) { FRightMargin = Value; }
  double BottomMargin() const { return FBottomMargin; }
  void SetBottomMargin(double Value) { FBottomMargin = Value; }
  bool MirrorMargins() const { return FMirrorMargins; }
  void SetMirrorMargins(bool Value) { FMirrorMargins = Value; }

  // Columns of equal width across the printable width, and their lefts.
  int32_t Columns() const { return FColumns; }
  void SetColumns(int32_t Value);
  double ColumnWidth() const { return FColumnWidth; }
  void SetColumnWidth(double Value) { FColumnWidth = Value; }
  TStringList* ColumnPositions() const { return FColumnPositions.get(); }
  void SetColumnPositions(const TStrings* Value);

  int32_t Bin() const { return FBin; }
  void SetBin(int32_t Value) { FBin = Value; }
  int32_t BinOtherPages() const { return FBinOtherPages; }
  void SetBinOtherPages(int32_t Value) { FBinOtherPages = Value; }
  TqdzDuplexMode Duplex() const { return FDuplex; }
  void SetDuplex(TqdzDuplexMode Value) { FDuplex = Value; }
  int32_t PageCount() const { return FPageCount; }
  // Counts below 1 are ignored.
  void SetPageCount(int32_t Value);

  // The background over the printable area: a picture view without owner
  // or parent, whose colour and frame are the page's.
  TqdzPictureView* BackPicture() const { return FBackPicture.get(); }
  TAlphaColor Color() const { return FBackPicture->Color(); }
  void SetColor(TAlphaColor Value) { FBackPicture->SetColor(Value); }
  TqdzFrame* Frame() const { return FBackPicture->Frame(); }
  void SetFrame(const TqdzFrame* Value) { FBackPicture->SetFrame(Value); }
  bool BackPictureVisible() const { return FBackPictureVisible; }
  void SetBackPictureVisible(bool Value) { FBackPictureVisible = Value; }
  bool BackPicturePrintable() const { return FBackPicturePrintable; }
  void SetBackPicturePrintable(bool Value) { FBackPicturePrintable = Value; }

  // The dataset the page is repeated over.
  TqdzDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TqdzDataSet* Value);
  std::string DataSetName() const;
  void SetDataSetName(std::string_view Value);

  bool EndlessHeight() const { return FEndlessHeight; }
  void SetEndlessHeight(bool Value) { FEndlessHeight = Value; }
  bool EndlessWidth() const { return FEndlessWidth; }
  void SetEndlessWidth(bool Value) { FEndlessWidth = Value; }
  bool LargeDesignHeight() const { return FLargeDesignHeight; }
  void SetLargeDesignHeight(bool Value) { FLargeDesignHeight = Value; }
  const std::string& OutlineText() const { return FOutlineText; }
  void SetOutlineText(std::string_view Value) { FOutlineText = Value; }
  bool PrintIfEmpty() const { return FPrintIfEmpty; }
  void SetPrintIfEmpty(bool Value) { FPrintIfEmpty = Value; }
  bool PrintOnPreviousPage() const { return FPrintOnPreviousPage; }
  void SetPrintOnPreviousPage(bool Value) { FPrintOnPreviousPage = Value; }
  bool ResetPageNumbers() const { return FResetPageNumbers; }
  void SetResetPageNumbers(bool Value) { FResetPageNumbers = Value; }
  bool TitleBeforeHeader() const { return FTitleBeforeHeader; }
  void SetTitleBeforeHeader(bool Value) { FTitleBeforeHeader = Value; }

  // Designer guides.
  TStringList* HGuides() const { return FHGuides.get(); }
  void SetHGuides(const TStrings* Value);
  TStringList* VGuides() const { return FVGuides.get(); }
  void SetVGuides(const TStrings* Value);
  void ClearGuides();

  // The subreport view that shows the page: the first of those that do,
  // however many name it (they set and forget it themselves).
  TqdzSubreport* SubReport() const { return FSubReports.empty() ? nullptr : FSubReports.front(); }
  bool IsSubReport() const { return !FSubReports.empty(); }
  // Every subreport view that shows the page, in the order they came.
  const std::vector<TqdzSubreport*>& SubReports() const { return FSubReports; }

  // The first direct child of the class, or null.
  TqdzComponent* FindBand(const TClassInfo& BandClass) const;

  // The background over the printable area; not while printing when it is
  // not printable.
  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX, long double OffsetY);
  // Bands to the printable width (a column's, for the bands printed in
  // columns), views by their Align; the paper size again at the end.
  void AlignChildren() override;

  // The engine's band lists.
  TList& SubBands() { return FSubBands; }
  TList& VSubBands() { return FVSubBands; }

  std::string OnAfterPrint, OnBeforePrint, OnManualBuild;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  double PrintableWidth() const { return (FPaperWidth - FLeftMargin - FRightMargin) * qdzUnitsPerMM; }
  double PrintableHeight() const { return (FPaperHeight - FTopMargin - FBottomMargin) * qdzUnitsPerMM; }
  // The paper fields alone, for classes that round them further.
  void StorePaperWidth(double Value) { FPaperWidth = Value; }
  void StorePaperHeight(double Value) { FPaperHeight = Value; }

private:
  friend class TqdzSubreport;
  void BindDataSet(TqdzDataSet* Value);

  std::unique_ptr<TqdzPictureView> FBackPicture;
  int32_t FBin = 7;
  int32_t FBinOtherPages = 7;
  double FBottomMargin = 0;
  int32_t FColumns = 0;
  double FColumnWidth = 0;
  std::unique_ptr<TStringList> FColumnPositions;
  TqdzDataSet* FDataSet = nullptr;
  TqdzDuplexMode FDuplex = dmNone;
  bool FEndlessHeight = false;
  bool FEndlessWidth = false;
  std::unique_ptr<TStringList> FHGuides;
  bool FLargeDesignHeight = false;
  double FLeftMargin = 0;
  bool FMirrorMargins = false;
  TPrinterOrientation FOrientation = poPortrait;
  std::string FOutlineText;
  bool FPrintIfEmpty = true;
  bool FPrintOnPreviousPage = false;
  bool FResetPageNumbers = false;
  double FRightMargin = 0;
  // In the order they came to show the page.
  std::vector<TqdzSubreport*> FSubReports;
  bool FTitleBeforeHeader = true;
  double FTopMargin = 0;
  std::unique_ptr<TStringList> FVGuides;
  std::string FDataSetName;
  bool FBackPictureVisible = true;
  bool FBackPicturePrintable = true;
  int32_t FPageCount = 1;
  double FPaperHeight = 0;
  int32_t FPaperSize = 0;
  double FPaperWidth = 0;
  TList FSubBands;
  TList FVSubBands;
};

// A view that shows another report page inside a band.
class TqdzSubreport : public TqdzView {
public:
  // Never kept on prepared pages itself; framed, in silver, "Tahoma" 8.
  explicit TqdzSubreport(TComponent* AOwner = nullptr);
  // The page forgets it.
  ~TqdzSubreport() override;

  std::string GetDescription() override;
  TqdzReportPage* Page() const { return FPage; }
  // The page shows this subreport.
  void SetPage(TqdzReportPage* Value);
  bool PrintOnParent() const { return FPrintOnParent; }
  void SetPrintOnParent(bool Value) { FPrintOnParent = Value; }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TqdzReportPage* FPage = nullptr;
  bool FPrintOnParent = false;
};

}  // namespace quil
