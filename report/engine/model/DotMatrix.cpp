/*
 * Keeps the memos, lines, printer commands and pages of a dot-matrix report on a grid of character
 * cells, and carries printer font styles from a page to its views. The position and size setters
 * of the views turn a value into cells and hand the result to the base class. A page spreads a new
 * style by calling SetParentFont(true) on the objects that follow their parent, and memos and
 * lines respond by reading the page's FontStyle. Two constants initialised at start-up publish the
 * properties and register the designer's buttons, the first before the second.
 */
#include "report/engine/model/DotMatrix.h"

#include <cmath>
#include <utility>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/core/ReportXML.h"
#include "report/engine/model/DesignRegistries.h"
#include "report/engine/model/XMLSerializer.h"

namespace quil {

namespace {

// One bit for each of the nine styles, from fsxBold at bit 0 to fsx15cpi at bit 8; a tenth style
// would need a wider mask.
constexpr TqdzDMPFontStyles kNineBits = 0x1FF;

// Whole cells of Size millimetres, cut down (Trunc) or rounded.
double WholeCells(double Millimetres, double Cell, bool Trunc) {
  // Millimetres become units, then cells, and the whole number of cells goes back to millimetres.
  // With cells a tenth of an inch wide, 210 mm is 82.68 cells: cut down that is 82 cells or 208.28
  // mm, rounded it is 83 cells or 210.82 mm.
  const double cells = Millimetres * qdzUnitsPerMM / Cell;
  return (Trunc ? std::trunc(cells) : std::nearbyint(cells)) * Cell / qdzUnitsPerMM;
}

}  // namespace

double SnapToCells(double Value, double Cell) { return std::nearbyint(Value / Cell) * Cell; }

namespace {

// FontStyle counts as stored only while ParentFont is false, because a memo that follows its
// parent takes its styles from the page. Each Default has to agree with the value a new memo
// starts with, or a value left out in storing would come back changed.
void PublishDMPMemo() {
  using namespace qdzViewProperties;
  using C = TqdzDMPMemoView;
  PublishedClass<C> memo("TqdzDMPMemoView", "TqdzCustomMemoView");
  memo.Property("StretchMode", &C::StretchMode, &C::SetStretchMode)
      .Default(static_cast<int>(smDontStretch))
      .Property("FirstParaBreak", &C::FirstParaBreak, &C::SetFirstParaBreak)
      .Default(false)
      .Property("LastParaBreak", &C::LastParaBreak, &C::SetLastParaBreak)
      .Default(false);
  Cursor(memo);
  TagStr(memo);
  URL(memo);
  memo.Property("AutoWidth", &C::AutoWidth, &C::SetAutoWidth)
      .Default(false)
      .Property("AllowExpressions", &C::AllowExpressions, &C::SetAllowExpressions)
      .Default(true);
  DataField(memo);
  DataSet(memo);
  DataSetName(memo);
  // Published with a getter alone, as Memo is below: the object it returns can be edited, but not
  // replaced through the property.
  memo.Property("DisplayFormat", [](const C& c) { return c.DisplayFormat(); })
      .Type(ClassType("TqdzFormat"))
      .Property(
          "ExpressionDelimiters", [](const C& c) { return c.ExpressionDelimiters(); },
          [](C& c, std::string v) { c.SetExpressionDelimiters(v); })
      .Stored([](const C& c) { return c.ExpressionDelimiters() != "[,]"; })
      .Property(
          "FlowTo", [](const C& c) { return c.FlowTo(); }, [](C& c, TqdzCustomMemoView* v) { c.SetFlowTo(v); })
      .Type(ClassType("TqdzCustomMemoView"))
      .Property("FontStyle", &C::FontStyle, &C::SetFontStyle)
      .Type(qdzDMPFontStylesType())
      .Stored([](const C& c) { return !c.ParentFont(); });
  Frame(memo);
  memo.Property("HAlign", &C::HAlign, &C::SetHAlign)
      .Default(static_cast<int>(haLeft))
      .Property("HideZeros", &C::HideZeros, &C::SetHideZeros)
      .Default(false)
      .Property("Memo", [](const C& c) { return static_cast<TStrings*>(c.Memo()); })
      .Type(ClassType("TStrings"))
      .Property(
          "ParentFont", [](const C& c) { return c.ParentFont(); }, [](C& c, bool v) { c.SetParentFont(v); })
      .Default(true)
      .Property("RTLReading", &C::RTLReading, &C::SetRTLReading)
      .Default(false)
      .Property("SuppressRepeated", &C::SuppressRepeated, &C::SetSuppressRepeated)
      .Default(false)
      .Property("WordWrap", &C::WordWrap, &C::SetWordWrap)
      .Default(true)
      .Property("TruncOutboundText", &C::TruncOutboundText, &C::SetTruncOutboundText)
      .Property("VAlign", &C::VAlign, &C::SetVAlign)
      .Default(static_cast<int>(vaTop));
}

// The result exists so that the initialiser of a constant can run the registration. The page gives
// FontStyle a fixed default of 0, being the source of the styles, while the line ties it to
// ParentFont as the memo does.
bool RegisterDotMatrix() {
  PublishedClass<TqdzDMPPage>("TqdzDMPPage", "TqdzReportPage")
      .Property("FontStyle", &TqdzDMPPage::FontStyle, &TqdzDMPPage::SetFontStyle)
      .Type(qdzDMPFontStylesType())
      .Default(0);
  PublishDMPMemo();
  using L = TqdzDMPLineView;
  PublishedClass<L>("TqdzDMPLineView", "TqdzCustomLineView")
      .Property("StretchMode", &L::StretchMode, &L::SetStretchMode)
      .Default(static_cast<int>(smDontStretch))
      .Property("FontStyle", &L::FontStyle, &L::SetFontStyle)
      .Type(qdzDMPFontStylesType())
      .Stored([](const L& l) { return !l.ParentFont(); })
      .Property(
          "ParentFont", [](const L& l) { return l.ParentFont(); }, [](L& l, bool v) { l.SetParentFont(v); })
      .Default(true);
  PublishedClass<TqdzDMPCommand>("TqdzDMPCommand", "TqdzView")
      .Property(
          "Command", [](const TqdzDMPCommand& c) { return c.Command(); },
          [](TqdzDMPCommand& c, std::string v) { c.SetCommand(v); });
  return true;
}

// Must stay above kDotMatrixObjects: constants of one source file are initialised in the order of
// their definitions, and the buttons look up their classes by the names published here.
const bool kDotMatrixPublished = RegisterDotMatrix();

// The designer's buttons of the dot-matrix views, from start-up to shutdown.
struct TDotMatrixObjects {
  TDotMatrixObjects() {
    for (const auto& [name, image] : kButtons)
      qdzObjects().RegisterObject1(FindClassInfo(name), nullptr, {}, {}, 0, image, {ctDMP});
  }
  ~TDotMatrixObjects() {
    for (const auto& [name, image] : kButtons) qdzObjects().Unregister(FindClassInfo(name));
  }
  // One table drives both registration and removal, so a button added here is also taken out at
  // shutdown.
  static constexpr std::pair<const char*, int> kButtons[] = {
      {"TqdzDMPMemoView", 2}, {"TqdzDMPLineView", 5}, {"TqdzDMPCommand", 21}};
};

const TDotMatrixObjects kDotMatrixObjects;

}  // namespace

// The place of a name is its bit, so the names must keep the order of TqdzDMPFontStyle:
// fsxCondensed, the sixth, is 32. The local static is built at the first call, which lets the
// registration above use it during static initialisation.
PTypeInfo qdzDMPFontStylesType() {
  static const PTypeInfo type =
      SetType("TqdzDMPFontStyles", {"fsxBold", "fsxItalic", "fsxUnderline", "fsxSuperScript", "fsxSubScript",
                                    "fsxCondensed", "fsxWide", "fsx12cpi", "fsx15cpi"});
  return type;
}

// Bold, italic and underline are the styles that reach the screen font; the other six change
// nothing here. A set of 33, bold and condensed, shows as plain bold.
void qdzApplyDMPFont(TqdzFont& Font, TqdzDMPFontStyles Styles) {
  // Cleared before the setters below, so that none of them fires it, and not put back afterwards.
  Font.OnChange = nullptr;
  TFontStyles style = 0;
  if (Styles & qdzDMPStyle(fsxBold)) style |= fsBoldBit;
  if (Styles & qdzDMPStyle(fsxItalic)) style |= fsItalicBit;
  if (Styles & qdzDMPStyle(fsxUnderline)) style |= fsUnderlineBit;
  Font.SetName("Courier New");
  Font.SetSize(12);
  Font.SetStyle(style);
}

// Equal sets give an empty string, which adds nothing to a Diff. Otherwise the whole of Own is
// written, not just the changed bits: bold and condensed against bold alone gives 1 + 32, so
// FontStyle is 33.
std::string qdzDMPFontStyleDiff(TqdzDMPFontStyles Own, TqdzDMPFontStyles Other) {
  if (Own == Other) return {};
  return qdzAttributeText("FontStyle", IntToStr(static_cast<int32_t>(Own & kNineBits)));
}

// The dot-matrix page of a view, or null.
const TqdzDMPPage* DotMatrixPage(TqdzComponent& View) { return dynamic_cast<const TqdzDMPPage*>(View.GetPage()); }

// TqdzDMPMemoView

TqdzDMPMemoView::TqdzDMPMemoView(TComponent* AOwner) : TqdzCustomMemoView(AOwner) {
  (void)kDotMatrixPublished;
  (void)kDotMatrixObjects;
  ResetFontOptions();
}

std::string TqdzDMPMemoView::GetDescription() { return qdzResources().Get("obDMPText"); }

// Courier New advances 0.6 of its size, so at 12 points a character takes 7.2 points, a tenth of
// an inch, which is one cell. Extra character spacing or a side gap would push the text off the
// grid.
void TqdzDMPMemoView::ResetFontOptions() {
  qdzApplyDMPFont(*Font(), FFontStyle);
  SetCharSpacing(0);
  SetLineSpacing(1);
  SetGapX(0);
  SetGapY(0);
}

void TqdzDMPMemoView::SetFontStyle(TqdzDMPFontStyles Value) {
  FFontStyle = Value;
  // With false, SetParentFont returns before it copies the page's styles, so the value stored
  // above survives for the reset below.
  SetParentFont(false);
  ResetFontOptions();
}

void TqdzDMPMemoView::SetParentFont(bool Value) {
  TqdzCustomMemoView::SetParentFont(Value);
  if (!Value) return;
  // The styles are copied straight into the field, since SetFontStyle would switch ParentFont off
  // again. On any other kind of page, or on none, the memo keeps the styles it had.
  if (const TqdzDMPPage* page = DotMatrixPage(*this)) {
    // Still following the parent: the styles alone change.
    FFontStyle = page->FontStyle();
    ResetFontOptions();
  }
}

// A right-aligned memo is cut down so that rounding cannot carry it further right than asked: 105
// is 10.94 cells, which gives 96 when cut and 105.6 when rounded.
void TqdzDMPMemoView::SetLeft(double Value) {
  const double cells = Value / qdzDMPCellWidth;
  TqdzCustomMemoView::SetLeft((Align() == baRight ? std::trunc(cells) : std::nearbyint(cells)) * qdzDMPCellWidth);
}

void TqdzDMPMemoView::SetTop(double Value) { TqdzCustomMemoView::SetTop(SnapToCells(Value, qdzDMPCellHeight)); }

void TqdzDMPMemoView::SetWidth(double Value) { TqdzCustomMemoView::SetWidth(SnapToCells(Value, qdzDMPCellWidth)); }

// A height of 8.5 or less is at most half a row and becomes 0.
void TqdzDMPMemoView::SetHeight(double Value) { TqdzCustomMemoView::SetHeight(SnapToCells(Value, qdzDMPCellHeight)); }

// The calls name the base class to bypass the snapping overrides above. A later call to SetLeft or
// its siblings puts that bound back on the grid.
void TqdzDMPMemoView::SetBoundsDirect(double ALeft, double ATop, double AWidth, double AHeight) {
  TqdzCustomMemoView::SetLeft(ALeft);
  TqdzCustomMemoView::SetTop(ATop);
  TqdzCustomMemoView::SetWidth(AWidth);
  TqdzCustomMemoView::SetHeight(AHeight);
}

// Goes to the nearest row, not up to the next one: 40 from the base class is 2.35 rows and becomes
// 34.
double TqdzDMPMemoView::CalcHeight() { return SnapToCells(TqdzCustomMemoView::CalcHeight(), qdzDMPCellHeight); }

double TqdzDMPMemoView::CalcWidth() { return SnapToCells(TqdzCustomMemoView::CalcWidth(), qdzDMPCellWidth); }

// The four pixel edges are set before the base class draws. Half a cell is added in report units,
// ahead of scale and offset: at scale 1 without offset, a memo at 96 and 96 wide has its sides at
// 91.2 and 196.8, rounded to 91 and 197. For a memo on the grid the frame thus runs through the
// middle of the neighbouring cells, where line views lie too.
void TqdzDMPMemoView::DrawFrame() {
  const long double left = AbsLeft(), top = AbsTop();
  FX = static_cast<int>(std::llrint((left - qdzDMPCellWidth / 2) * ScaleX() + OffsetX()));
  FY = static_cast<int>(std::llrint((top - qdzDMPCellHeight / 2) * ScaleY() + OffsetY()));
  FX1 = static_cast<int>(std::llrint((left + Width() + qdzDMPCellWidth / 2) * ScaleX() + OffsetX()));
  FY1 = static_cast<int>(std::llrint((top + Height() + qdzDMPCellHeight / 2) * ScaleY() + OffsetY()));
  TqdzCustomMemoView::DrawFrame();
}

std::string TqdzDMPMemoView::Diff(TqdzComponent* AComponent) {
  std::string result = TqdzCustomMemoView::Diff(AComponent);
  // Compared with a component of another class, the base class's differences stand alone.
  if (auto* other = dynamic_cast<TqdzDMPMemoView*>(AComponent))
    result += qdzDMPFontStyleDiff(FFontStyle, other->FFontStyle);
  return result;
}

// A memo 34 high and 96 wide gives at most two lines, each cut to 10. Missing lines are not
// padded, and the last line ends in a line break too.
std::string TqdzDMPMemoView::GetoutBoundText() const {
  const int rows = static_cast<int>(std::nearbyint(Height() / qdzDMPCellHeight));
  const int cells = static_cast<int>(std::nearbyint(Width() / qdzDMPCellWidth));
  std::string result;
  for (int i = 0; i < rows && i < Memo()->Count(); ++i) result += Copy(Memo()->Strings(i), 1, cells) + "\r\n";
  return result;
}

// TqdzDMPLineView

TqdzDMPLineView::TqdzDMPLineView(TComponent* AOwner) : TqdzCustomLineView(AOwner) {
  (void)kDotMatrixPublished;
  (void)kDotMatrixObjects;
}

std::string TqdzDMPLineView::GetDescription() { return qdzResources().Get("obDMPLine"); }

void TqdzDMPLineView::SetFontStyle(TqdzDMPFontStyles Value) {
  FFontStyle = Value;
  SetParentFont(false);
}

// Unlike the memo, the line has no font to reset; the styles are simply taken over when the page
// is a dot-matrix one.
void TqdzDMPLineView::SetParentFont(bool Value) {
  TqdzCustomLineView::SetParentFont(Value);
  if (!Value) return;
  if (const TqdzDMPPage* page = DotMatrixPage(*this)) FFontStyle = page->FontStyle();
}

void TqdzDMPLineView::SetLeft(double Value) {
  // Through the middle of a cell.
  const double cells = Value / qdzDMPCellWidth;
  double left;
  // Cutting goes towards zero, so a negative value needs the half cell subtracted to stay on its
  // own side: -12 is -1.25 cells, cut to -1, and gives -14.4. For 100, or 10.42 cells, a
  // right-aligned line takes the middle of the cell before the boundary at 96, which is 91.2, and
  // other lines the one after it, 100.8.
  if (Value < 0)
    left = std::trunc(cells) * qdzDMPCellWidth - qdzDMPCellWidth / 2;
  else if (Align() == baRight)
    left = std::nearbyint(cells) * qdzDMPCellWidth - qdzDMPCellWidth / 2;
  else
    left = std::trunc(cells) * qdzDMPCellWidth + qdzDMPCellWidth / 2;
  TqdzCustomLineView::SetLeft(left);
}

// From zero upwards this is the middle of the row that holds Value: 40 lies in the row from 34 to
// 51 and gives 42.5. A value already in the middle stays put.
void TqdzDMPLineView::SetTop(double Value) {
  TqdzCustomLineView::SetTop(std::trunc(Value / qdzDMPCellHeight) * qdzDMPCellHeight + qdzDMPCellHeight / 2);
}

// A line aligned to the full width is cut down so that it does not outgrow the width given: 105
// becomes 96, where rounding would make it 105.6.
void TqdzDMPLineView::SetWidth(double Value) {
  const double cells = Value / qdzDMPCellWidth;
  TqdzCustomLineView::SetWidth((Align() == baWidth ? std::trunc(cells) : std::nearbyint(cells)) * qdzDMPCellWidth);
}

std::string TqdzDMPLineView::Diff(TqdzComponent* AComponent) {
  std::string result = TqdzCustomLineView::Diff(AComponent);
  if (auto* other = dynamic_cast<TqdzDMPLineView*>(AComponent))
    result += qdzDMPFontStyleDiff(FFontStyle, other->FFontStyle);
  return result;
}

// TqdzDMPCommand

TqdzDMPCommand::TqdzDMPCommand(TComponent* AOwner) : TqdzView(AOwner) {
  (void)kDotMatrixPublished;
  (void)kDotMatrixObjects;
}

std::string TqdzDMPCommand::GetDescription() { return qdzResources().Get("obDMPCmd"); }

void TqdzDMPCommand::SetLeft(double Value) { TqdzView::SetLeft(SnapToCells(Value, qdzDMPCellWidth)); }

void TqdzDMPCommand::SetTop(double Value) { TqdzView::SetTop(SnapToCells(Value, qdzDMPCellHeight)); }

std::string TqdzDMPCommand::Diff(TqdzComponent* AComponent) {
  std::string result = TqdzView::Diff(AComponent);
  // The command is free text, so it passes through qdzStrToXML before it becomes an attribute
  // value.
  if (auto* other = dynamic_cast<TqdzDMPCommand*>(AComponent); other && other->FCommand != FCommand)
    result += qdzAttributeText("Command", qdzStrToXML(FCommand));
  return result;
}

// The first character picks the notation for the whole command, and an empty command gives no
// bytes.
std::string TqdzDMPCommand::ToChr() const {
  std::string result;
  if (!FCommand.empty() && FCommand[0] == '#') {
    // Each code runs from its "#" to the next one.
    size_t at = 0;
    while (at < FCommand.size()) {
      // For "#27#64" the first pass finds the next "#" at 3 and reads "27"; the second finds none,
      // reads "64" to the end and stops the loop.
      const size_t next = FCommand.find('#', at + 1);
      const std::string code = FCommand.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      result += static_cast<char>(StrToInt(code));
      at = next == std::string::npos ? FCommand.size() : next;
    }
    return result;
  }
  // The "$" marks the digits as hexadecimal for StrToInt: "1B40" gives 27 and 64. Writing the test
  // as i + 1 < size keeps it valid for an empty string, where size - 1 would wrap round.
  for (size_t i = 0; i + 1 < FCommand.size(); i += 2)
    result += static_cast<char>(StrToInt("$" + FCommand.substr(i, 2)));
  return result;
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
  // The style must be stored before this loop, because memos and lines read it back in
  // SetParentFont. With the font's change event cut, the loop is what carries the styles down;
  // objects with a font of their own are passed over.
  for (TqdzComponent* c : GetAllObjects())
    if (c->ParentFont()) c->SetParentFont(true);
}

void TqdzDMPPage::SetDefaults() {
  TqdzReportPage::SetDefaults();
  // Margins are in millimetres: 9.6 units come to 2.54 mm at the sides, and 17 units to about 4.5
  // mm at top and bottom.
  SetLeftMargin(qdzDMPCellWidth / qdzUnitsPerMM);
  SetRightMargin(qdzDMPCellWidth / qdzUnitsPerMM);
  SetTopMargin(qdzDMPCellHeight / qdzUnitsPerMM);
  SetBottomMargin(qdzDMPCellHeight / qdzUnitsPerMM);
  // Cut down, where the setters below round, so that the default paper does not grow beyond the
  // size the base class left.
  StorePaperWidth(WholeCells(PaperWidth(), qdzDMPCellWidth, true));
  StorePaperHeight(WholeCells(PaperHeight(), qdzDMPCellHeight, true));
  UpdateDimensions();
}

void TqdzDMPPage::RoundPaperWidth() { StorePaperWidth(WholeCells(PaperWidth(), qdzDMPCellWidth, false)); }

void TqdzDMPPage::RoundPaperHeight() { StorePaperHeight(WholeCells(PaperHeight(), qdzDMPCellHeight, false)); }

void TqdzDMPPage::SetPaperWidth(double Value) {
  // The base class goes first because RoundPaperWidth works on what PaperWidth() returns; the
  // dimensions are then updated from the rounded width.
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
  // A paper size fixes both measures, so both are rounded before the update.
  RoundPaperWidth();
  RoundPaperHeight();
  UpdateDimensions();
}

}  // namespace quil
