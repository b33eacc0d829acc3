/*
 * Keeps a report page's paper, margins, columns, guides and data set link consistent with one
 * another, and ties subreports to the pages they show. Paper sizes and margins are held in
 * millimetres. The paper and orientation setters end in UpdateDimensions, which derives the page's
 * width and height in report units, while AlignChildren switches to the printable area for the
 * time it lays out the bands. Both classes are published as named properties during static
 * initialisation. A subreport and its page refer to each other, and TqdzSubreport::SetPage is the
 * place where both sides change together.
 */
#include "report/engine/model/ReportPages.h"

#include <cmath>
#include <utility>

#include "foundation/runtime/NumberText.h"
#include "report/engine/core/PrinterModel.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DataSets.h"
#include "report/engine/model/Report.h"

namespace quil {

namespace {

// The A4 paper of a new page.
constexpr int kA4 = 9;
// The margin SetDefaults gives every side, in millimetres.
constexpr double kDefaultMargin = 10;

// Rounds to eight decimals so that tiny floating-point residue does not stay in a paper size:
// 215.900000004 becomes 215.9.
double EightDecimals(double Value) { return std::nearbyint(Value * 1e8) / 1e8; }

// The order of registration matters wherever properties are applied in sequence. Orientation swaps
// paper sides and margins, so it comes before them. PaperWidth and PaperHeight turn the paper into
// a custom one, so PaperSize follows. Columns recomputes the column width and positions, so the
// explicit values for those come after it.
bool RegisterReportPage() {
  using P = TqdzReportPage;
  PublishedClass<P> page("TqdzReportPage", "TqdzPage");
  // Get and Set are captured by value, so the accessors do not refer to this helper's parameters.
  // The helper returns the class being published, which lets a caller chain further attributes to
  // the property just added.
  auto floatProperty = [&page](std::string Name, double (P::*Get)() const,
                               void (P::*Set)(double)) -> PublishedClass<P>& {
    return page.Property(
        std::move(Name), [Get](const P& p) { return (p.*Get)(); }, [Set](P& p, double v) { (p.*Set)(v); });
  };
  auto boolProperty = [&page](std::string Name, bool (P::*Get)() const, void (P::*Set)(bool),
                              bool Default) -> PublishedClass<P>& {
    return page
        .Property(
            std::move(Name), [Get](const P& p) { return (p.*Get)(); }, [Set](P& p, bool v) { (p.*Set)(v); })
        .Default(Default);
  };
  auto listProperty = [&page](std::string Name, TStringList* (P::*Get)() const, void (P::*Set)(const TStrings*)) {
    page.Property(
            std::move(Name), [Get](const P& p) { return (p.*Get)(); }, [Set](P& p, TStringList* v) { (p.*Set)(v); })
        .Type(ClassType("TStringList"));
  };
  page.Property("Orientation", &P::Orientation, &P::SetOrientation)
      .Type(qdzPrinterOrientationType())
      .Default(static_cast<int>(poPortrait));
  floatProperty("PaperWidth", &P::PaperWidth, &P::SetPaperWidth);
  floatProperty("PaperHeight", &P::PaperHeight, &P::SetPaperHeight);
  page.Property("PaperSize", &P::PaperSize, &P::SetPaperSize);
  floatProperty("LeftMargin", &P::LeftMargin, &P::SetLeftMargin);
  floatProperty("RightMargin", &P::RightMargin, &P::SetRightMargin);
  floatProperty("TopMargin", &P::TopMargin, &P::SetTopMargin);
  floatProperty("BottomMargin", &P::BottomMargin, &P::SetBottomMargin);
  boolProperty("MirrorMargins", &P::MirrorMargins, &P::SetMirrorMargins, false);
  page.Property("Columns", &P::Columns, &P::SetColumns).Default(0);
  floatProperty("ColumnWidth", &P::ColumnWidth, &P::SetColumnWidth);
  listProperty("ColumnPositions", &P::ColumnPositions, &P::SetColumnPositions);
  // BackPicture is published as the bitmap inside the background view, not as the view itself.
  page.Property("Bin", &P::Bin, &P::SetBin)
      .Default(7)
      .Property("BinOtherPages", &P::BinOtherPages, &P::SetBinOtherPages)
      .Default(7)
      .Property(
          "BackPicture", [](const P& p) { return p.BackPicture()->Picture(); },
          [](P& p, TBitmap* v) { p.BackPicture()->SetPicture(v); })
      .Type(ClassType("TBitmap"));
  boolProperty("BackPictureVisible", &P::BackPictureVisible, &P::SetBackPictureVisible, true);
  boolProperty("BackPicturePrintable", &P::BackPicturePrintable, &P::SetBackPicturePrintable, true);
  // Color travels as a signed 32-bit integer and is cast back to TAlphaColor on the way in. Frame
  // has a getter and no setter, so its contents are changed through the object it returns.
  page.Property("PageCount", &P::PageCount, &P::SetPageCount)
      .Default(1)
      .Property(
          "Color", [](const P& p) { return qdzColorValue(p.Color()); },
          [](P& p, int32_t v) { p.SetColor(static_cast<TAlphaColor>(v)); })
      .Type(qdzAlphaColorType())
      .Default(0)
      .Property("DataSet", &P::DataSet, &P::SetDataSet)
      .Type(ClassType("TqdzDataSet"))
      .Property(
          "DataSetName", [](const P& p) { return p.DataSetName(); }, [](P& p, std::string v) { p.SetDataSetName(v); })
      .Property("Duplex", &P::Duplex, &P::SetDuplex)
      .Default(static_cast<int>(dmNone))
      .Property("Frame", [](const P& p) { return p.Frame(); })
      .Type(ClassType("TqdzFrame"));
  boolProperty("EndlessHeight", &P::EndlessHeight, &P::SetEndlessHeight, false);
  boolProperty("EndlessWidth", &P::EndlessWidth, &P::SetEndlessWidth, false);
  boolProperty("LargeDesignHeight", &P::LargeDesignHeight, &P::SetLargeDesignHeight, false);
  page.Property(
      "OutlineText", [](const P& p) { return p.OutlineText(); }, [](P& p, std::string v) { p.SetOutlineText(v); });
  boolProperty("PrintIfEmpty", &P::PrintIfEmpty, &P::SetPrintIfEmpty, true);
  boolProperty("PrintOnPreviousPage", &P::PrintOnPreviousPage, &P::SetPrintOnPreviousPage, false);
  boolProperty("ResetPageNumbers", &P::ResetPageNumbers, &P::SetResetPageNumbers, false);
  boolProperty("TitleBeforeHeader", &P::TitleBeforeHeader, &P::SetTitleBeforeHeader, true);
  listProperty("HGuides", &P::HGuides, &P::SetHGuides);
  listProperty("VGuides", &P::VGuides, &P::SetVGuides);
  for (auto [name, field] : {std::pair{"OnAfterPrint", &P::OnAfterPrint}, std::pair{"OnBeforePrint", &P::OnBeforePrint},
                             std::pair{"OnManualBuild", &P::OnManualBuild}})
    page.Property(name, field).Type(qdzNotifyEventType());
  page.Property(
          "Font", [](const P& p) { return p.Font(); }, [](P& p, TqdzFont* f) { p.SetFont(f); })
      .Type(ClassType("TqdzFont"))
      .Stored(&P::IsFontStored)
      .Property(
          "Visible", [](const P& p) { return p.Visible(); }, [](P& p, bool v) { p.SetVisible(v); })
      .Default(true);
  return true;
}

bool RegisterSubreport() {
  using S = TqdzSubreport;
  PublishedClass<S>("TqdzSubreport", "TqdzView")
      .Property("Page", &S::Page, &S::SetPage)
      .Type(ClassType("TqdzReportPage"))
      .Property("PrintOnParent", &S::PrintOnParent, &S::SetPrintOnParent)
      .Default(false);
  return true;
}

// Initialising this constant runs both registrations. The page comes first, as && evaluates left
// to right, and the subreport's Page property names the page class as its type.
const bool kReportPagePublished = RegisterReportPage() && RegisterSubreport();

// The subreport's fill: opaque silver.
constexpr TAlphaColor kSilver = 0xFFC0C0C0;

// Bands that span the whole page even when the page has columns.
bool SpansPage(const TqdzBand& Band) {
  // A dynamic_cast also accepts derived classes, so a band type derived from one of these spans
  // the page as well.
  return dynamic_cast<const TqdzNullBand*>(&Band) || dynamic_cast<const TqdzReportSummary*>(&Band) ||
         dynamic_cast<const TqdzPageHeader*>(&Band) || dynamic_cast<const TqdzPageFooter*>(&Band) ||
         dynamic_cast<const TqdzReportTitle*>(&Band) || dynamic_cast<const TqdzOverlay*>(&Band);
}

}  // namespace

PTypeInfo qdzPrinterOrientationType() {
  static const PTypeInfo type = EnumType("TPrinterOrientation", {"poPortrait", "poLandscape"});
  return type;
}

TqdzReportPage::TqdzReportPage(TComponent* AOwner)
    : TqdzPage(AOwner),
      FBackPicture(std::make_unique<TqdzPictureView>()),
      FColumnPositions(std::make_unique<TStringList>()),
      FHGuides(std::make_unique<TStringList>()),
      FVGuides(std::make_unique<TStringList>()) {
  (void)kReportPagePublished;
  // With the aspect ratio released, the image can fill the whole printable area that Draw gives
  // the view.
  FBackPicture->SetColor(0);
  FBackPicture->SetKeepAspectRatio(false);
  SetBaseName("Page");
  TqdzReportPage::SetPaperSize(kA4);
}

// In the closing loop each SetPage(nullptr) erases that subreport from FSubReports, so the list
// shrinks until it is empty. Iterating over the list instead would walk a container that changes
// underneath.
TqdzReportPage::~TqdzReportPage() {
  // Freed from an event of a run under way, the page leaves the run what
  // it is using: its children go with the run, not with the page.
  // One no run has seen yet runs nothing.
  if (auto* report = dynamic_cast<TqdzReport*>(GetReport()); report && !UnseenByRuns())
    report->PageFreedDuringRun(this);
  TellRunsFreed("page");
  // Before the children go: a subreport among them that shows this page
  // leaves the page's list as it is freed, and the list goes with this
  // part of the object.
  while (!FSubReports.empty()) FSubReports.back()->SetPage(nullptr);
}

std::string TqdzReportPage::GetDescription() { return qdzResources().Get("obRepPage"); }

// Covers the full sheet, margins included, rounded to whole units.
void TqdzReportPage::UpdateDimensions() {
  SetWidth(std::nearbyint(FPaperWidth * qdzUnitsPerMM));
  SetHeight(std::nearbyint(FPaperHeight * qdzUnitsPerMM));
}

// Setting one side marks the paper as custom, even if the value equals that of the named size. To
// keep a paper number along with explicit sides, use SetSizeAndDimensions.
void TqdzReportPage::SetPaperWidth(double Value) {
  FPaperWidth = EightDecimals(Value);
  FPaperSize = qdzCustomPaper;
  UpdateDimensions();
}

void TqdzReportPage::SetPaperHeight(double Value) {
  FPaperHeight = EightDecimals(Value);
  FPaperSize = qdzCustomPaper;
  UpdateDimensions();
}

// For a number the paper table knows, the sides come from the table and are exchanged on a
// landscape page: A4, 210 by 297 mm, becomes 297 wide and 210 high. For a number it does not know,
// the number is stored and the sides stay as they were.
void TqdzReportPage::SetPaperSize(int32_t Value) {
  FPaperSize = Value;
  // Custom paper has no table entry, so the current sides remain in force.
  if (Value >= qdzCustomPaper) return;
  double width = 0;
  double height = 0;
  if (qdzGetPaperDimensions(Value, width, height)) {
    if (FOrientation == poLandscape) std::swap(width, height);
    FPaperWidth = width;
    FPaperHeight = height;
  }
  UpdateDimensions();
}

// Takes the three values as given, with no table lookup and no exchange for landscape, so the
// caller passes sides that already suit the orientation.
void TqdzReportPage::SetSizeAndDimensions(int32_t ASize, double AWidth, double AHeight) {
  FPaperSize = ASize;
  FPaperWidth = EightDecimals(AWidth);
  FPaperHeight = EightDecimals(AHeight);
  UpdateDimensions();
}

// Without a current printer only the margins change. The orientation is written straight to the
// field because SetOrientation would swap the sides and turn the margins just assigned.
void TqdzReportPage::SetDefaults() {
  FLeftMargin = FTopMargin = FRightMargin = FBottomMargin = kDefaultMargin;
  if (TqdzCustomPrinter* printer = qdzPrinters().GetCurrentPrinter()) {
    FPaperSize = printer->DefPaper();
    FPaperWidth = printer->DefPaperWidth();
    FPaperHeight = printer->DefPaperHeight();
    FOrientation = printer->DefOrientation();
  }
  UpdateDimensions();
}

// Turns the sheet a quarter anticlockwise for landscape and back again for portrait, so the
// margins stay with their edges. Margins of left 20, top 10, right 5, bottom 15 become left 10,
// top 5, right 15, bottom 20, and the way back restores them.
void TqdzReportPage::SetOrientation(TPrinterOrientation Value) {
  if (Value != FOrientation) {
    std::swap(FPaperWidth, FPaperHeight);
    // Copies are needed because the assignments below overwrite margins that later ones still
    // read.
    const double left = FLeftMargin, top = FTopMargin, right = FRightMargin, bottom = FBottomMargin;
    if (Value == poLandscape) {
      FLeftMargin = top;
      FTopMargin = right;
      FRightMargin = bottom;
      FBottomMargin = left;
    } else {
      FLeftMargin = bottom;
      FTopMargin = left;
      FRightMargin = top;
      FBottomMargin = right;
    }
    FOrientation = Value;
    UpdateDimensions();
  }
  FOrientation = Value;
}

// Divides the width between the margins evenly: 210 mm paper with 10 mm margins and 2 columns
// gives a width of 95 and positions 0 and 95. The result reflects the paper and margins at the
// time of the call. Zero or less empties the positions and leaves the column width alone.
void TqdzReportPage::SetColumns(int32_t Value) {
  FColumns = Value;
  FColumnPositions->Clear();
  if (Value <= 0) return;
  FColumnWidth = (FPaperWidth - FLeftMargin - FRightMargin) / Value;
  for (int32_t i = 0; i < Value; ++i) FColumnPositions->Add(FloatToStr(i * FColumnWidth));
}

// Null leaves the list as it is; the guide setters below follow the same rule.
void TqdzReportPage::SetColumnPositions(const TStrings* Value) {
  if (Value) FColumnPositions->Assign(*Value);
}

// Zero and negative counts are ignored and the previous count stays.
void TqdzReportPage::SetPageCount(int32_t Value) {
  if (Value > 0) FPageCount = Value;
}

void TqdzReportPage::SetHGuides(const TStrings* Value) {
  if (Value) FHGuides->Assign(*Value);
}

void TqdzReportPage::SetVGuides(const TStrings* Value) {
  if (Value) FVGuides->Assign(*Value);
}

void TqdzReportPage::ClearGuides() {
  FHGuides->Clear();
  FVGuides->Clear();
}

void TqdzReportPage::BindDataSet(TqdzDataSet* Value) { SetLink(FDataSet, Value); }

// The name is remembered beside the link, so it is still known after Notification has cleared a
// removed data set. Passing null forgets both.
void TqdzReportPage::SetDataSet(TqdzDataSet* Value) {
  BindDataSet(Value);
  FDataSetName = Value ? Value->UserName() : std::string();
}

// A bound data set answers with its current name, so renaming it shows here at once.
std::string TqdzReportPage::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

// The name is stored whatever the lookup gives, so it is kept even while no data set is bound.
void TqdzReportPage::SetDataSetName(std::string_view Value) {
  FDataSetName = Value;
  BindDataSet(FindDataSet(FDataSet, Value));
}

void TqdzReportPage::Notification(TComponent* AComponent, TOperation Operation) {
  TqdzPage::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent && AComponent == static_cast<TComponent*>(FDataSet)) ClearLink(FDataSet);
  // The subreports showing the page keep their list themselves (SetPage),
  // whatever owner they move to.
}

// Looks at direct children only and returns the first match in their order, or null.
TqdzComponent* TqdzReportPage::FindBand(const TClassInfo& BandClass) const {
  for (TqdzComponent* child : Objects())
    if (BandClass.IsInstance(*child)) return child;
  return nullptr;
}

// The page takes the printable size while its children are aligned, so they are laid out inside
// the margins. The closing UpdateDimensions restores the full sheet, and an early return added in
// between would leave the page too small.
void TqdzReportPage::AlignChildren() {
  SetWidth(PrintableWidth());
  SetHeight(PrintableHeight());
  TqdzPage::AlignChildren();
  for (TqdzComponent* child : Objects()) {
    auto* band = dynamic_cast<TqdzBand*>(child);
    if (!band) continue;
    // Vertical bands reach down to the bottom margin. With two or more columns, ordinary bands get
    // one column's width; the others run from their left edge to the right margin. The size is set
    // before the band aligns its own children, which depend on it.
    if (band->Vertical())
      band->SetHeight(PrintableHeight() - band->Top());
    else if (FColumns > 1 && !SpansPage(*band))
      band->SetWidth(FColumnWidth * qdzUnitsPerMM);
    else
      band->SetWidth(Width() - band->Left());
    band->AlignChildren();
  }
  UpdateDimensions();
}

void TqdzReportPage::Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                          long double OffsetY) {
  // The view is resized before the visibility test, so its size follows the page even when nothing
  // is drawn.
  FBackPicture->SetWidth(PrintableWidth());
  FBackPicture->SetHeight(PrintableHeight());
  if (!FBackPictureVisible || (IsPrinting() && !FBackPicturePrintable)) return;
  // The margins are scaled along with the picture: at ScaleX 2, a 10 mm left margin shifts it by
  // 20 mm worth of units.
  FBackPicture->Draw(Canvas, ScaleX, ScaleY, OffsetX + ScaleX * FLeftMargin * qdzUnitsPerMM,
                     OffsetY + ScaleY * FTopMargin * qdzUnitsPerMM);
}

// TqdzSubreport

TqdzSubreport::TqdzSubreport(TComponent* AOwner) : TqdzView(AOwner) {
  (void)kReportPagePublished;
  // Removes one flag from the inherited style and keeps the rest.
  SetComponentStyle(ComponentStyle() & ~qdzStyle(csPreviewVisible));
  Frame()->SetTyp(qdzFrameType(ftLeft) | qdzFrameType(ftRight) | qdzFrameType(ftTop) | qdzFrameType(ftBottom));
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  SetColor(kSilver);
}

// Takes this subreport off its page's list, which would otherwise hold a pointer to a freed
// object.
TqdzSubreport::~TqdzSubreport() { SetPage(nullptr); }

std::string TqdzSubreport::GetDescription() { return qdzResources().Get("obSubRep"); }

// The early return keeps a repeated assignment from listing the subreport twice. The old page's
// entry must go before SetLink, since FPage is the way to reach that page.
void TqdzSubreport::SetPage(TqdzReportPage* Value) {
  if (Value == FPage) return;
  // The page left behind and the page taken keep the list of those that
  // show them; the link tells either side of the other's end.
  if (FPage) std::erase(FPage->FSubReports, this);
  SetLink(FPage, Value);
  if (Value) Value->FSubReports.push_back(this);
}

void TqdzSubreport::Notification(TComponent* AComponent, TOperation Operation) {
  TqdzView::Notification(AComponent, Operation);
  // A page that leaves the owner is let go of, with the link and the page's
  // entry for this subreport; a page being freed has let go of it already.
  if (Operation == opRemove && AComponent && AComponent == static_cast<TComponent*>(FPage)) SetPage(nullptr);
}

}  // namespace quil
