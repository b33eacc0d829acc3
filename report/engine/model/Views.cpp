/*
 * Publishes the view classes and their helper records to the runtime type system, then gives views
 * their drawing, printing and comparison behaviour. A draw starts with BeginDraw, which turns the
 * absolute box into rounded device coordinates that the background, frame and shape code then
 * read. Printing runs BeforePrint, GetData and AfterPrint in that order: the tag and URL are
 * saved, expanded in place through the report, and restored. Diff builds attribute text for the
 * values in which a view differs from another. A shape view replaces the box drawing with its own
 * outline and fill but keeps the same coordinate step.
 */
#include "report/engine/model/Views.h"

#include <cmath>

#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/core/ReportXML.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/XMLSerializer.h"

namespace quil {

namespace {

// Halves to the even neighbour, as every device coordinate is rounded.
int DeviceRound(long double Value) { return static_cast<int>(std::llrint(Value)); }

std::string Number(long long Value) { return IntToStr(static_cast<int64_t>(Value)); }

std::string BoolText(bool Value) { return qdzValueToXML(Variant(Value)); }

// Runs once, through kViewsPublished. Type and Default describe the property named just before
// them. The defaults given for fields declared in Views.h repeat those fields' initial values, for
// example smAlways for ShiftMode, so change both together.
bool RegisterViews() {
  PublishedClass<TqdzHighlight>("TqdzHighlight", "TPersistent")
      .Property("Active", &TqdzHighlight::Active, &TqdzHighlight::SetActive)
      .Default(false)
      .Property(
          "Font", [](const TqdzHighlight& h) { return h.Font(); }, [](TqdzHighlight& h, TqdzFont* f) { h.SetFont(f); })
      .Type(ClassType("TqdzFont"))
      .Property(
          "Color", [](const TqdzHighlight& h) { return qdzColorValue(h.Color()); },
          [](TqdzHighlight& h, int32_t v) { h.SetColor(static_cast<TAlphaColor>(v)); })
      .Type(qdzAlphaColorType())
      .Default(0)
      .Property(
          "Condition", [](const TqdzHighlight& h) { return h.Condition(); },
          [](TqdzHighlight& h, std::string v) { h.SetCondition(v); });

  PublishedClass<TqdzFormat>("TqdzFormat", "TPersistent")
      .Property(
          "DecimalSeparator", [](const TqdzFormat& f) { return f.DecimalSeparator(); },
          [](TqdzFormat& f, std::string v) { f.SetDecimalSeparator(v); })
      .Property(
          "FormatStr", [](const TqdzFormat& f) { return f.FormatStr(); },
          [](TqdzFormat& f, std::string v) { f.SetFormatStr(v); })
      .Property("Kind", &TqdzFormat::Kind, &TqdzFormat::SetKind)
      .Default(static_cast<int>(TqdzFormatKind::fkText))
      .Property(
          "ThousandSeparator", [](const TqdzFormat& f) { return f.ThousandSeparator(); },
          [](TqdzFormat& f, std::string v) { f.SetThousandSeparator(v); });

  // Kept in a named variable, not one chained expression, because the loop below adds further
  // properties to the same registration.
  PublishedClass<TqdzView> view("TqdzView", "TqdzReportComponent");
  view.Property("Align", &TqdzView::Align, &TqdzView::SetAlign)
      .Default(static_cast<int>(baNone))
      .Property("Printable", &TqdzView::Printable, &TqdzView::SetPrintable)
      .Default(true)
      .Property("ShiftMode", &TqdzView::ShiftMode, &TqdzView::SetShiftMode)
      .Default(static_cast<int>(smAlways))
      .Property(
          "Left", [](const TqdzView& v) { return v.Left(); }, [](TqdzView& v, double x) { v.SetLeft(x); })
      .Property(
          "Top", [](const TqdzView& v) { return v.Top(); }, [](TqdzView& v, double x) { v.SetTop(x); })
      .Property(
          "Width", [](const TqdzView& v) { return v.Width(); }, [](TqdzView& v, double x) { v.SetWidth(x); })
      .Property(
          "Height", [](const TqdzView& v) { return v.Height(); }, [](TqdzView& v, double x) { v.SetHeight(x); })
      .Default(0.0)
      .Property(
          "GroupIndex", [](const TqdzView& v) { return v.GroupIndex(); },
          [](TqdzView& v, int32_t x) { v.SetGroupIndex(x); })
      .Default(0)
      .Property(
          "Restrictions", [](const TqdzView& v) { return v.Restrictions(); },
          [](TqdzView& v, unsigned x) { v.SetRestrictions(x); })
      .Type(qdzRestrictionsType())
      .Default(0)
      .Property(
          "Visible", [](const TqdzView& v) { return v.Visible(); }, [](TqdzView& v, bool x) { v.SetVisible(x); })
      .Default(true);
  // The three notify events differ only in which string they reach, so one pair of accessors
  // serves them. Each lambda captures its own copy of the name, since the loop's string is gone
  // after the iteration while the accessors live on. A name added to this list also needs a branch
  // in both lambdas, or it would fall through to OnBeforePrint.
  for (const char* event : {"OnAfterData", "OnAfterPrint", "OnBeforePrint"}) {
    const std::string name = event;
    view.Property(
            name,
            [name](const TqdzView& v) {
              return name == "OnAfterData"    ? v.OnAfterData()
                     : name == "OnAfterPrint" ? v.OnAfterPrint()
                                              : v.OnBeforePrint();
            },
            [name](TqdzView& v, std::string x) {
              if (name == "OnAfterData")
                v.SetOnAfterData(x);
              else if (name == "OnAfterPrint")
                v.SetOnAfterPrint(x);
              else
                v.SetOnBeforePrint(x);
            })
        .Type(qdzNotifyEventType());
  }
  view.Property(
          "OnPreviewClick", [](const TqdzView& v) { return v.OnPreviewClick(); },
          [](TqdzView& v, std::string x) { v.SetOnPreviewClick(x); })
      .Type(qdzPreviewClickEventType())
      .Property(
          "OnPreviewDblClick", [](const TqdzView& v) { return v.OnPreviewDblClick(); },
          [](TqdzView& v, std::string x) { v.SetOnPreviewDblClick(x); })
      .Type(qdzPreviewClickEventType())
      .Property(
          "Hint", [](const TqdzView& v) { return v.Hint(); }, [](TqdzView& v, std::string x) { v.SetHint(x); })
      .Default(std::string())
      .Property("ShowHint", &TqdzView::ShowHint, &TqdzView::SetShowHint);

  PublishedClass<TqdzStretcheable>("TqdzStretcheable", "TqdzView")
      .Property("StretchMode", &TqdzStretcheable::StretchMode, &TqdzStretcheable::SetStretchMode)
      .Default(static_cast<int>(smDontStretch));

  // TqdzView holds colour, cursor, frame, tag and URL but does not publish them; a concrete class
  // opts in through the qdzViewProperties helpers. The colour helper returns the registration it
  // was given, which lets the default be chained here.
  PublishedClass<TqdzShapeView> shape("TqdzShapeView", "TqdzView");
  qdzViewProperties::Color(shape).Default(0);
  qdzViewProperties::Cursor(shape);
  shape.Property("Curve", &TqdzShapeView::Curve, &TqdzShapeView::SetCurve).Default(0);
  qdzViewProperties::Frame(shape);
  shape.Property("Shape", &TqdzShapeView::Shape, &TqdzShapeView::SetShape).Default(static_cast<int>(skRectangle));
  qdzViewProperties::TagStr(shape);
  qdzViewProperties::URL(shape);
  return true;
}

// Its initialiser performs the registration during static initialisation. The value itself carries
// nothing, as RegisterViews has no path that returns false.
const bool kViewsPublished = RegisterViews();

}  // namespace

// The names stand in the order of the enumerators in Views.h, so a name's position equals its
// value. The local static builds the type on the first call and hands the same one out afterwards.
PTypeInfo PublishedType(TqdzShiftMode) {
  static const PTypeInfo type = EnumType("TqdzShiftMode", {"smDontShift", "smAlways", "smWhenOverlapped"});
  return type;
}

PTypeInfo PublishedType(TqdzStretchMode) {
  static const PTypeInfo type = EnumType("TqdzStretchMode", {"smDontStretch", "smActualHeight", "smMaxHeight"});
  return type;
}

PTypeInfo PublishedType(TqdzFormatKind) {
  static const PTypeInfo type = EnumType("TqdzFormatKind", {"fkText", "fkNumeric", "fkDateTime", "fkBoolean"});
  return type;
}

// Keep this list in step with the enum: Diff writes the shape as its number and DesignFlags casts
// a number back to it, so moving an entry changes what existing numbers mean.
PTypeInfo PublishedType(TqdzShapeKind) {
  static const PTypeInfo type = EnumType("TqdzShapeKind", {"skRectangle", "skRoundRectangle", "skEllipse", "skTriangle",
                                                           "skDiamond", "skDiagonal1", "skDiagonal2"});
  return type;
}

TStrokeDash qdzFrameDash(TqdzFrameStyle Style) {
  switch (Style) {
    case fsDash:
    case fsSquare:
      return TStrokeDash::Dash;
    case fsDot:
    case fsAltDot:
      return TStrokeDash::Dot;
    case fsDashDot:
      return TStrokeDash::DashDot;
    case fsDashDotDot:
      return TStrokeDash::DashDotDot;
    default:
      return TStrokeDash::Solid;
  }
}

// Works on code points, so positions count characters and not UTF-8 bytes. Two indexes are in
// play: p and q count from 1, while copied counts from 0 and marks how much of the source is
// already in the result. For "a[x]b", a match that leaves p at 2 and q at 4 appends "a" and the
// value of x, sets copied to 4 and resumes at p = 5; the tail "b" is added at the end.
std::string qdzExpandExpressions(std::string_view Text, std::string_view Open, std::string_view Close,
                                 const std::function<std::string(const std::string& Expression)>& Evaluate) {
  // An empty marker would compare equal at every position, so the scan below could not tell an
  // expression from plain text.
  if (Open.empty()) return std::string(Text);
  // Read once and written once: a text of many expressions costs as much as
  // its length and their values.
  const std::u32string text = Utf8ToU32(Text);
  const std::u32string open = Utf8ToU32(Open);
  const std::u32string close = Utf8ToU32(Close);
  const int size = static_cast<int>(text.size());
  std::u32string result;
  size_t copied = 0;
  int p = 1;
  for (;;) {
    while (p < size && text.compare(static_cast<size_t>(p - 1), open.size(), open) != 0) ++p;
    int q = p;
    // The scan above stops at the opening marker or at the last character, so this call decides
    // whether there really is an expression. Equal p and q mean none was found, and that is what
    // ends the loop.
    const std::string expression = qdzGetBrackedVariableW(text, open, close, p, q);
    if (p == q) break;
    const size_t from = static_cast<size_t>(p - 1);
    // Copies the plain text between the previous expression and this one, before the value goes
    // in.
    result.append(text, copied, from - copied);
    result += Utf8ToU32(Evaluate(expression));
    // An expression left open runs to the end of the text. What follows
    // the value is read on, not the value.
    copied = std::min(text.size(), static_cast<size_t>(q));
    p = static_cast<int>(copied) + 1;
  }
  // The cap on copied matters here: append throws if the start lies past the end of the string,
  // whereas a start equal to the length simply adds nothing.
  result.append(text, copied);
  return U32ToUtf8(result);
}

// TqdzHighlight

TqdzHighlight::TqdzHighlight() : FFont(std::make_unique<TqdzFont>()) {
  (void)kViewsPublished;
  // A new highlight starts with this font until SetFont or Assign overwrites its contents.
  FFont->SetName("Arial");
  FFont->SetSize(10);
  FFont->SetColor(0xFFFF0000);
}

// A null source or one of another class leaves the highlight unchanged. The font's contents are
// assigned into the font owned here, so the two highlights never share a font object.
void TqdzHighlight::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TqdzHighlight*>(Source);
  if (!source) return;
  FFont->Assign(source->FFont.get());
  FColor = source->FColor;
  FCondition = source->FCondition;
}

// TqdzFormat

TqdzFormat::TqdzFormat() { (void)kViewsPublished; }

// Copies all four settings, or none when the source is null or not a TqdzFormat.
void TqdzFormat::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TqdzFormat*>(Source);
  if (!source) return;
  FDecimalSeparator = source->FDecimalSeparator;
  FThousandSeparator = source->FThousandSeparator;
  FFormatStr = source->FFormatStr;
  FKind = source->FKind;
}

// TqdzView

TqdzView::TqdzView(TComponent* AOwner) : TqdzReportComponent(AOwner) {
  (void)kViewsPublished;
  SetComponentStyle(ComponentStyle() | qdzStyle(csDefaultDiff));
}

TqdzView::~TqdzView() = default;

// Null when there is no report or the object found is not a TqdzReport, so callers test the result
// before using it.
TqdzReport* TqdzView::Report() { return dynamic_cast<TqdzReport*>(GetReport()); }

// Passing null clears the remembered name as well as the link, after which DataSetName returns an
// empty string.
void TqdzView::SetDataSet(TqdzDataSet* Value) {
  SetLink(FDataSet, Value);
  FDataSetName = Value ? Value->UserName() : std::string();
}

// While a dataset is bound its current user name wins, so renaming the dataset shows here without
// FDataSetName being touched.
std::string TqdzView::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

// The name is stored before the lookup and kept whatever the lookup returns. If no dataset
// results, DataSetName still reports the name that was given.
void TqdzView::SetDataSetName(std::string_view Value) {
  FDataSetName = Value;
  SetLink(FDataSet, FindDataSet(FDataSet, Value));
}

// Drops the link when the bound dataset is being removed, as the pointer would otherwise outlive
// the object. FDataSetName is left alone, so the view still remembers a name.
void TqdzView::Notification(TComponent* AComponent, TOperation Operation) {
  TqdzReportComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && FDataSet && AComponent == FDataSet) ClearLink(FDataSet);
}

// Each drawn side pushes its edge out by the full width of its own line. A box from 10 to 110 with
// left and right lines of width 2 gives 8 to 112, while a side that is switched off leaves its
// edge in place.
void TqdzView::GetVisibleRect(TqdzRect& Rect) {
  Rect = qdzRect(AbsLeft(), AbsTop(), AbsLeft() + Width(), AbsTop() + Height());
  const TqdzFrameTypes typ = FFrame.Typ();
  if (typ & qdzFrameType(ftLeft)) Rect.Left -= FFrame.LeftLine()->Width();
  if (typ & qdzFrameType(ftTop)) Rect.Top -= FFrame.TopLine()->Width();
  if (typ & qdzFrameType(ftRight)) Rect.Right += FFrame.RightLine()->Width();
  if (typ & qdzFrameType(ftBottom)) Rect.Bottom += FFrame.BottomLine()->Width();
}

// Stores the canvas, scales and device box that the other drawing methods read, so it must run
// before them. The far edges are rounded from their absolute positions and not from a rounded
// width, which makes adjoining views meet. At scale 1 with no offset, left 0.4 and width 10.2 give
// FX = 0 and FX1 = 11, and a neighbour starting at 10.6 also begins at 11.
void TqdzView::BeginDraw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                         long double OffsetY) {
  FCanvas = &Canvas;
  FScaleX = ScaleX;
  FScaleY = ScaleY;
  FOffsetX = OffsetX;
  FOffsetY = OffsetY;
  const long double left = AbsLeft();
  const long double top = AbsTop();
  FX = DeviceRound(OffsetX + ScaleX * left);
  FY = DeviceRound(OffsetY + ScaleY * top);
  FX1 = DeviceRound(OffsetX + ScaleX * (left + Width()));
  FY1 = DeviceRound(OffsetY + ScaleY * (top + Height()));
  // The shadow is taken out of the view's own box, so box and shadow together keep the original
  // size. With width 100, a shadow of 4 and scale 1, the box is 96 wide and DrawFrame fills the
  // other 4.
  if (FFrame.DropShadow()) {
    FX1 -= DeviceRound(ScaleX * FFrame.ShadowWidth());
    FY1 -= DeviceRound(ScaleY * FFrame.ShadowWidth());
  }
  // Computed after the shadow is removed, so these are the dimensions of the visible box.
  FDX = FX1 - FX;
  FDY = FY1 - FY;
  // Left unrounded, unlike the coordinates; the shape view uses it as its pen thickness.
  FFrameWidth = static_cast<double>(ScaleX * FFrame.Width());
}

// Colour 0 means no fill, which leaves whatever lies beneath visible. The canvas is null until the
// first BeginDraw, and then nothing is drawn.
void TqdzView::DrawBackground() {
  if (FColor == 0 || !FCanvas) return;
  FCanvas->Fill().SetKind(TBrushKind::Solid);
  FCanvas->Fill().SetColor(FColor);
  FCanvas->FillRect(
      TRectF{static_cast<float>(FX), static_cast<float>(FY), static_cast<float>(FX1), static_cast<float>(FY1)}, 0, 0,
      AllCorners, 1, TCornerType::Round);
}

// Draws one side, as a single or a double line. It uses FCanvas without a test, so call it only
// where the canvas is known to be set, as DrawFrame does.
void TqdzView::DrawSide(TqdzFrameType Side, const TqdzFrameLine& Line) {
  TCanvas& canvas = *FCanvas;
  TStrokeBrush& stroke = canvas.Stroke();
  stroke.SetKind(TBrushKind::Solid);
  stroke.SetColor(Line.Color());
  int thickness = 1;
  if (Line.Style() == fsSolid || Line.Style() == fsDouble) {
    // The horizontal scale applies to all four sides, so lines of equal width come out equally
    // thick even when the two scales differ.
    thickness = DeviceRound(Line.Width() * FScaleX);
    stroke.SetDash(TStrokeDash::Solid);
  } else {
    // A styled line is a hairline in the frame's own pattern.
    stroke.SetDash(qdzFrameDash(FFrame.Style()));
  }
  stroke.SetThickness(static_cast<float>(thickness));
  // A stroke is centred on its coordinate, so an odd thickness needs half a pixel to cover whole
  // pixels: thickness 1 at 10 is centred on 10.5 and covers 10 to 11. An even thickness of 2 at 10
  // already covers 9 to 11.
  const double half = (thickness % 2 != 0) ? 0.5 : 0;
  const bool vertical = Side == ftLeft || Side == ftRight;
  // Horizontal sides give up half a thickness at each end so that they start where the vertical
  // strokes stop. With FX = 10 and thickness 4, the left line covers 8 to 12 and the top line
  // begins at 12.
  const double inset = vertical ? 0 : thickness / 2.0;
  double x0, y0, x1, y1;
  switch (Side) {
    case ftLeft:
    case ftRight: {
      const double x = (Side == ftLeft ? FX : FX1) + half;
      x0 = x1 = x;
      y0 = FY + half;
      y1 = FY1 + half;
      break;
    }
    default: {
      const double y = (Side == ftTop ? FY : FY1) + half;
      y0 = y1 = y;
      x0 = FX + half + inset;
      x1 = FX1 + half - inset;
      break;
    }
  }
  auto line = [&](double ax, double ay, double bx, double by) {
    canvas.DrawLine(TPointF{static_cast<float>(ax), static_cast<float>(ay)},
                    TPointF{static_cast<float>(bx), static_cast<float>(by)}, 1);
  };
  if (FFrame.Style() != fsDouble) {
    line(x0, y0, x1, y1);
    return;
  }
  // A double line: two strokes g apart on either side of the side's line,
  // joined at the corners where a neighbouring side is drawn.
  const int g = DeviceRound(Line.Width() * FScaleX);
  // Whether the sides meeting this one at its start and end are drawn decides how the double
  // strokes end there. The start is the top of a vertical side and the left of a horizontal one.
  const TqdzFrameTypes typ = FFrame.Typ();
  const bool startNeighbour = (typ & qdzFrameType(vertical ? ftTop : ftLeft)) != 0;
  const bool endNeighbour = (typ & qdzFrameType(vertical ? ftBottom : ftRight)) != 0;
  double a = vertical ? y0 : x0;
  double b = vertical ? y1 : x1;
  // An end without a neighbour is pulled in by half of g, in whole pixels, so g = 3 moves it by 1.
  // Both strokes then stop at the same place, because the loop below adjusts only the ends that
  // have a neighbour.
  if (!startNeighbour) a += g / 2;
  if (!endNeighbour) b -= g / 2;
  // The outer stroke lies away from the view's inside.
  const int outerSign = (Side == ftLeft || Side == ftTop) ? -1 : 1;
  const double across = vertical ? x0 : y0;
  // At a joined corner the outer stroke grows by g and the inner one shrinks by g, so that each
  // meets its counterpart on the next side. For a left side at x = 10 running from 20 to 80 with g
  // = 2 and both neighbours drawn, the outer stroke is at x = 8 from 18 to 82 and the inner one at
  // x = 12 from 22 to 78.
  for (int sign : {-1, 1}) {
    const bool outer = sign == outerSign;
    const double grow = outer ? g : -g;
    const double s = a - (startNeighbour ? grow : 0);
    const double e = b + (endNeighbour ? grow : 0);
    const double c = across + sign * g;
    if (vertical)
      line(c, s, c, e);
    else
      line(s, c, e, c);
  }
  // Paints the gap between the two strokes in the view's colour; with colour 0 the gap stays open.
  // The stroke keeps this colour afterwards, which is harmless to the next side because DrawSide
  // sets the colour again at its start.
  if (FColor != 0) {
    stroke.SetColor(FColor);
    if (vertical)
      line(across, a, across, b);
    else
      line(a, across, b, across);
  }
}

// The shadow comes first and does not depend on the sides, so a view with no frame lines can still
// cast one. The test on the frame's sides, colour and width therefore has to stay below it.
void TqdzView::DrawFrame() {
  if (!FCanvas) return;
  TCanvas& canvas = *FCanvas;
  if (FFrame.DropShadow()) {
    TStrokeBrush& stroke = canvas.Stroke();
    stroke.SetKind(TBrushKind::Solid);
    stroke.SetDash(TStrokeDash::Solid);
    stroke.SetColor(FFrame.ShadowColor());
    // The shadow lines are centred half their thickness outside the reduced box. With FX1 = 96 and
    // a shadow of 4, the vertical line is centred on 98 and covers 96 to 100, ending at the view's
    // original edge. It starts 4 below the top, which gives the offset look.
    const int a = DeviceRound(FFrame.ShadowWidth() * FScaleX);
    stroke.SetThickness(static_cast<float>(a));
    const float x = static_cast<float>(FX1 + a / 2);
    canvas.DrawLine(TPointF{x, static_cast<float>(FY + a)}, TPointF{x, static_cast<float>(FY1)}, 1);
    const int m = DeviceRound(FFrame.ShadowWidth() * FScaleY);
    stroke.SetThickness(static_cast<float>(m));
    const float y = static_cast<float>(FY1 + m / 2);
    // This line runs past FX1 by the shadow's thickness, so it also fills the bottom right corner,
    // where the vertical line stops short at FY1.
    canvas.DrawLine(TPointF{static_cast<float>(FX + m), y}, TPointF{static_cast<float>(FX1 + m), y}, 1);
  }
  const TqdzFrameTypes typ = FFrame.Typ();
  if (typ == 0 || FFrame.Color() == 0 || FFrame.Width() == 0) return;
  if (typ & qdzFrameType(ftLeft)) DrawSide(ftLeft, *FFrame.LeftLine());
  if (typ & qdzFrameType(ftRight)) DrawSide(ftRight, *FFrame.RightLine());
  if (typ & qdzFrameType(ftTop)) DrawSide(ftTop, *FFrame.TopLine());
  if (typ & qdzFrameType(ftBottom)) DrawSide(ftBottom, *FFrame.BottomLine());
}

// The background goes before the frame because the frame lines straddle the box's edges and would
// be partly covered by a later fill.
void TqdzView::Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX, long double OffsetY) {
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  DrawBackground();
  DrawFrame();
}

// Saves the tag and URL as written, since GetData overwrites them with their expanded text. It
// also hands this view to the report as its self value, if there is a report.
void TqdzView::BeforePrint() {
  TqdzReportComponent::BeforePrint();
  FTempTag = FTagStr;
  FTempURL = FURL;
  if (TqdzReport* report = Report()) report->SetSelfValue(this);
}

// Expands the tag and URL in place; a string without an opening bracket is left as it is and costs
// no evaluation.
void TqdzView::GetData() {
  if (FTagStr.find('[') != std::string::npos) ExpandVariables(FTagStr);
  if (FURL.find('[') != std::string::npos) ExpandVariables(FURL);
}

// Puts back the unexpanded texts so that the next printing evaluates the expressions afresh.
// Without a preceding BeforePrint it would restore empty or outdated strings.
void TqdzView::AfterPrint() {
  TqdzReportComponent::AfterPrint();
  FTagStr = FTempTag;
  FURL = FTempURL;
}

// The lambda holds the report as a plain pointer, which is enough because it is used only during
// this call. Expressions are calculated from left to right, each as it is found.
void TqdzView::ExpandVariables(std::string& S) {
  TqdzReport* report = Report();
  if (!report) return;
  S = qdzExpandExpressions(S, "[", "]",
                           [report](const std::string& Expression) { return VarToStr(report->Calc(Expression)); });
}

// The values written are this view's own, not those of the other component. If the other is not a
// view, only the inherited differences are returned.
std::string TqdzView::Diff(TqdzComponent* AComponent) {
  std::string result = TqdzReportComponent::Diff(AComponent);
  auto* other = dynamic_cast<TqdzView*>(AComponent);
  if (!other) return result;
  if (FAlign != other->FAlign) result += qdzAttributeText("Align", Number(FAlign));
  if (FColor != other->FColor) result += qdzAttributeText("Color", Number(qdzColorValue(FColor)));
  result += FFrame.Diff(other->Frame());
  if (FCursor != other->FCursor) result += qdzAttributeText("Cursor", Number(FCursor));
  if (FPrintable != other->FPrintable) result += qdzAttributeText("Printable", BoolText(FPrintable));
  if (FTagStr != other->FTagStr) result += qdzAttributeText("TagStr", qdzStrToXML(FTagStr));
  if (FURL != other->FURL) result += qdzAttributeText("URL", qdzStrToXML(FURL));
  if (FHint != other->FHint) result += qdzAttributeText("Hint", qdzStrToXML(FHint));
  return result;
}

// TqdzStretcheable

TqdzStretcheable::TqdzStretcheable(TComponent* AOwner) : TqdzView(AOwner) {}

// TqdzShapeView

TqdzShapeView::TqdzShapeView(TComponent* AOwner) : TqdzView(AOwner) {
  // The base constructor has already set this flag, so it is cleared here for shapes.
  SetComponentStyle(ComponentStyle() & ~qdzStyle(csDefaultDiff));
}

std::string TqdzShapeView::GetDescription() { return qdzResources().Get("obShape"); }

// Takes the number as a shape kind when it lies in the enum's range and otherwise keeps the
// current shape: 2 selects skEllipse, 7 changes nothing. The test relies on skRectangle being the
// first kind and skDiagonal2 the last.
void TqdzShapeView::DesignFlags(int Flags) {
  if (Flags >= skRectangle && Flags <= skDiagonal2) FShape = static_cast<TqdzShapeKind>(Flags);
}

// Grows all four edges alike, whichever frame sides are switched on, because the outline does not
// depend on them. A 100 by 50 shape at 10, 10 with frame width 1 yields 8, 8, 112, 62.
void TqdzShapeView::GetVisibleRect(TqdzRect& Rect) {
  const double grow = Frame()->Width() + 1;
  Rect = qdzRect(AbsLeft() - grow, AbsTop() - grow, AbsLeft() + Width() + grow, AbsTop() + Height() + grow);
}

// Does not call DrawBackground or DrawFrame: the frame supplies only the pen's colour, width and
// dash, and the view's colour fills the shape. BeginDraw must still come first, for the
// coordinates and FFrameWidth.
void TqdzShapeView::Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                         long double OffsetY) {
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  TStrokeBrush& stroke = Canvas.Stroke();
  stroke.SetKind(TBrushKind::Solid);
  stroke.SetColor(Frame()->Color());
  stroke.SetThickness(static_cast<float>(FFrameWidth));
  stroke.SetDash(qdzFrameDash(Frame()->Style()));
  Canvas.Fill().SetKind(TBrushKind::Solid);
  Canvas.Fill().SetColor(Color());
  const bool filled = Color() != 0;
  auto f = [](int v) { return static_cast<float>(v); };
  // The rectangle, rounded rectangle and ellipse use this box, one pixel larger at the right and
  // bottom; the polygons and diagonals use FX1 and FY1 directly.
  const TRectF box{f(FX), f(FY), f(FX1 + 1), f(FY1 + 1)};
  // Fills before outlining, so that the fill cannot cover the inner half of the outline.
  auto polygon = [&](const std::vector<TPointF>& Points) {
    if (filled) Canvas.FillPolygon(Points, 1);
    Canvas.DrawPolygon(Points, 1);
  };
  switch (FShape) {
    case skRectangle:
      if (filled) Canvas.FillRect(box, 0, 0, AllCorners, 1, TCornerType::Round);
      Canvas.DrawRect(box, 0, 0, AllCorners, 1, TCornerType::Round);
      break;
    case skRoundRectangle: {
      // A curve of 0 picks a radius from the size, a quarter of the shorter side: an 80 by 40 box
      // gets 10. Any other curve gives ten times its value, scaled, so 2 at scale 1 gives 20
      // whatever the box measures.
      const float radius = f(FCurve != 0 ? DeviceRound(FCurve * ScaleX * 10) : std::min(FDX, FDY) / 4);
      if (filled) Canvas.FillRect(box, radius, radius, AllCorners, 1, TCornerType::Round);
      Canvas.DrawRect(box, radius, radius, AllCorners, 1, TCornerType::Round);
      break;
    }
    case skEllipse:
      if (filled) Canvas.FillEllipse(box, 1);
      Canvas.DrawEllipse(box, 1);
      break;
    case skTriangle:
      // The apex sits above the middle of the base; FDX / 2 is a whole-number division, so an odd
      // width puts it half a pixel to the left.
      polygon({TPointF{f(FX1), f(FY1)}, TPointF{f(FX), f(FY1)}, TPointF{f(FX + FDX / 2), f(FY)}});
      break;
    case skDiamond:
      polygon({TPointF{f(FX + FDX / 2), f(FY)}, TPointF{f(FX1), f(FY + FDY / 2)}, TPointF{f(FX + FDX / 2), f(FY1)},
               TPointF{f(FX), f(FY + FDY / 2)}});
      break;
    // The diagonals are single lines and ignore the fill colour. This one rises from bottom left
    // to top right, the next falls from top left to bottom right.
    case skDiagonal1:
      Canvas.DrawLine(TPointF{f(FX), f(FY1)}, TPointF{f(FX1), f(FY)}, 1);
      break;
    case skDiagonal2:
      Canvas.DrawLine(TPointF{f(FX), f(FY)}, TPointF{f(FX1), f(FY1)}, 1);
      break;
  }
}

// Adds the shape kind to the differences found by TqdzView, and only when the other component is a
// shape view too. The kind is written as its number.
std::string TqdzShapeView::Diff(TqdzComponent* AComponent) {
  std::string result = TqdzView::Diff(AComponent);
  if (auto* other = dynamic_cast<TqdzShapeView*>(AComponent); other && FShape != other->FShape)
    result += qdzAttributeText("Shape", Number(FShape));
  return result;
}

}  // namespace quil
