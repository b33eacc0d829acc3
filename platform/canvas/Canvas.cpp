/*
 * Reduces shapes and text to a few backend calls, and holds the brushes, fonts, paths and bitmaps
 * they need. A shape method builds a path of moves, lines, cubic curves and closes and passes it
 * to DoFillPath or DoStrokePath with the current brush; text is first broken and placed by
 * LayoutText. SaveState copies matrix, brushes, font and clips, and RestoreState copies them back
 * until FreeState gives the state up. Bitmaps are edited as whole pixel vectors and come from a
 * replaceable factory.
 */
#include "platform/canvas/Canvas.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <utility>

#include "foundation/runtime/Format.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "platform/canvas/RecordingCanvas.h"

namespace quil {

namespace {

// Control-point distance of a cubic quarter ellipse, as a fraction of the radius.
constexpr float Kappa = 0.5522847f;

TPointF Add(TPointF A, TPointF B) { return {A.X + B.X, A.Y + B.Y}; }
TPointF Sub(TPointF A, TPointF B) { return {A.X - B.X, A.Y - B.Y}; }
TPointF Scale(TPointF A, float K) { return {A.X * K, A.Y * K}; }

// The four weights add up to 1: at T = 0.5 they are 1/8, 3/8, 3/8 and 1/8. T = 0 gives P0 and T =
// 1 gives P3.
TPointF Bezier(TPointF P0, TPointF P1, TPointF P2, TPointF P3, float T) {
  const float u = 1 - T;
  const float a = u * u * u, b = 3 * u * u * T, c = 3 * u * T * T, d = T * T * T;
  return {a * P0.X + b * P1.X + c * P2.X + d * P3.X, a * P0.Y + b * P1.Y + c * P2.Y + d * P3.Y};
}

std::string Number(float Value) {
  char text[32];
  // Nine significant digits tell any two floats apart, which lets SetData restore what Data wrote.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(Value));
  return text;
}

[[noreturn]] void InvalidPathData(std::string_view Value) {
  throw EInvalidGraphic("Invalid path data: " + std::string(Value));
}

// Returns a reference so that SetBitmapFactory can swap the value in place.
TBitmapFactory& BitmapFactory() {
  static TBitmapFactory factory = nullptr;
  return factory;
}

}  // namespace

// --- Font, gradient, brushes ------------------------------------------------------------------

void TCanvasFont::Assign(const TPersistent* Source) {
  const auto* font = dynamic_cast<const TCanvasFont*>(Source);
  if (!font) return TPersistent::Assign(Source);
  FFamily = font->FFamily;
  FSize = font->FSize;
  FStyle = font->FStyle;
  FStretch = font->FStretch;
}

// Add makes its items through this lambda, so each is a TGradientPoint; the unchecked casts in
// Point and in the TGradient constructor depend on that.
TGradientPoints::TGradientPoints() : TCollection([]() -> TCollectionItem* { return new TGradientPoint(); }) {}

TGradientPoint& TGradientPoints::Point(int Index) const { return static_cast<TGradientPoint&>(*Items(Index)); }

TGradient::TGradient() {
  auto* first = static_cast<TGradientPoint*>(FPoints.Add());
  first->SetColor(0xFF000000);
  auto* last = static_cast<TGradientPoint*>(FPoints.Add());
  last->SetColor(0xFFFFFFFF);
  last->SetOffset(1);
}

// Color is the first point and Color1 the last, by place in the list and not by offset. With one
// point both reach the same one; with none they read 0 and their setters do nothing.
TAlphaColor TGradient::Color() const { return FPoints.Count() ? FPoints.Point(0).Color() : 0; }

void TGradient::SetColor(TAlphaColor Value) {
  if (FPoints.Count()) FPoints.Point(0).SetColor(Value);
}

TAlphaColor TGradient::Color1() const { return FPoints.Count() ? FPoints.Point(FPoints.Count() - 1).Color() : 0; }

void TGradient::SetColor1(TAlphaColor Value) {
  if (FPoints.Count()) FPoints.Point(FPoints.Count() - 1).SetColor(Value);
}

void TGradient::Assign(const TPersistent* Source) {
  const auto* gradient = dynamic_cast<const TGradient*>(Source);
  if (!gradient) return TPersistent::Assign(Source);
  if (gradient == this) return;
  FStyle = gradient->FStyle;
  FStart = gradient->FStart;
  FStop = gradient->FStop;
  // The points there are take the new values: a canvas copies its brushes
  // at every state it saves, gradients of the same few points each time.
  const int count = gradient->FPoints.Count();
  while (FPoints.Count() > count) FPoints.Delete(FPoints.Count() - 1);
  while (FPoints.Count() < count) FPoints.Add();
  for (int i = 0; i < count; ++i) {
    TGradientPoint& point = FPoints.Point(i);
    point.SetColor(gradient->FPoints.Point(i).Color());
    point.SetOffset(gradient->FPoints.Point(i).Offset());
  }
}

TBrushBitmap::TBrushBitmap() = default;

TBrushBitmap::~TBrushBitmap() = default;

TBitmap& TBrushBitmap::Bitmap() const {
  // Made on first use as an empty 0x0 bitmap. Assign looks at FBitmap itself, so copying a brush
  // does not create one in the source.
  if (!FBitmap) FBitmap = NewBitmap(0, 0);
  return *FBitmap;
}

void TBrushBitmap::Assign(const TPersistent* Source) {
  const auto* brush = dynamic_cast<const TBrushBitmap*>(Source);
  if (!brush) return TPersistent::Assign(Source);
  if (brush == this) return;
  if (brush->FBitmap)
    Bitmap().Assign(brush->FBitmap.get());
  else
    FBitmap.reset();
  FWrapMode = brush->FWrapMode;
}

TBrush::TBrush(TBrushKind ADefaultKind, TAlphaColor ADefaultColor)
    : FDefaultKind(ADefaultKind), FDefaultColor(ADefaultColor), FKind(ADefaultKind), FColor(ADefaultColor) {}

void TBrush::SetKind(TBrushKind Value) {
  if (FKind == Value) return;
  FKind = Value;
  if (OnChanged) OnChanged();
}

void TBrush::SetColor(TAlphaColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  if (OnChanged) OnChanged();
}

void TBrush::Assign(const TPersistent* Source) {
  const auto* brush = dynamic_cast<const TBrush*>(Source);
  if (!brush) return TPersistent::Assign(Source);
  if (brush == this) return;
  // Compared before the copy, since afterwards both sides are equal. OnChanged waits until the
  // gradient and bitmap are copied too, so a handler does not see old ones beside the new colour.
  const bool changed = FKind != brush->FKind || FColor != brush->FColor;
  FKind = brush->FKind;
  FColor = brush->FColor;
  FGradient->Assign(brush->FGradient.get());
  FBitmap->Assign(brush->FBitmap.get());
  if (changed && OnChanged) OnChanged();
}

// Sets alternating lengths of line and gap and starts them from offset 0: DashDot is 3 on, 1 off,
// 1 on, 1 off. Custom keeps the array that is there.
void TStrokeBrush::SetDash(TStrokeDash Value) {
  FDash = Value;
  FDashOffset = 0;
  switch (Value) {
    case TStrokeDash::Solid:
      FDashArray.clear();
      break;
    case TStrokeDash::Dash:
      FDashArray = {3, 1};
      break;
    case TStrokeDash::Dot:
      FDashArray = {1, 1};
      break;
    case TStrokeDash::DashDot:
      FDashArray = {3, 1, 1, 1};
      break;
    case TStrokeDash::DashDotDot:
      FDashArray = {3, 1, 1, 1, 1, 1};
      break;
    case TStrokeDash::Custom:
      break;
  }
}

void TStrokeBrush::SetCustomDash(std::vector<float> Dash, float Offset) {
  FDash = TStrokeDash::Custom;
  FDashArray = std::move(Dash);
  FDashOffset = Offset;
}

void TStrokeBrush::Assign(const TPersistent* Source) {
  TBrush::Assign(Source);
  // A plain brush is a valid source too; the stroke's own settings then stay as they are.
  if (const auto* stroke = dynamic_cast<const TStrokeBrush*>(Source)) {
    FThickness = stroke->FThickness;
    FCap = stroke->FCap;
    FJoin = stroke->FJoin;
    FDash = stroke->FDash;
    FDashArray = stroke->FDashArray;
    FDashOffset = stroke->FDashOffset;
  }
}

// --- Paths ------------------------------------------------------------------------------------

void TPathData::MoveTo(TPointF P) { FPoints.push_back({TPathPointKind::MoveTo, P}); }

void TPathData::LineTo(TPointF P) {
  // Keeps the rule that a path begins with a MoveTo. Flatten appends to its last figure without
  // checking that there is one.
  if (FPoints.empty()) MoveTo({0, 0});
  FPoints.push_back({TPathPointKind::LineTo, P});
}

void TPathData::CurveTo(TPointF Control1, TPointF Control2, TPointF EndPoint) {
  if (FPoints.empty()) MoveTo({0, 0});
  FPoints.push_back({TPathPointKind::CurveTo, Control1});
  FPoints.push_back({TPathPointKind::CurveTo, Control2});
  FPoints.push_back({TPathPointKind::CurveTo, EndPoint});
}

void TPathData::ClosePath() {
  // A second close in a row is dropped, and an empty path stays empty.
  if (!FPoints.empty() && FPoints.back().Kind != TPathPointKind::Close)
    FPoints.push_back({TPathPointKind::Close, FPoints.back().Point});
}

TPointF TPathData::LastPoint() const {
  if (FPoints.empty()) return {0, 0};
  if (FPoints.back().Kind != TPathPointKind::Close) return FPoints.back().Point;
  // After a close the current point is the figure's start.
  for (auto it = FPoints.rbegin(); it != FPoints.rend(); ++it)
    if (it->Kind == TPathPointKind::MoveTo) return it->Point;
  return {0, 0};
}

// Brings the path to one corner of an outline: to From and on to To when the corner is cut, or
// straight to Corner when it is not. Start chooses between beginning a figure and joining on to
// it.
void TPathData::CornerTo(TPointF From, TPointF Corner, TPointF To, bool Cut, TCornerType CornerType, bool Start) {
  const TPointF first = Cut ? From : Corner;
  if (Start)
    MoveTo(first);
  else
    LineTo(first);
  if (Cut) CornerShape(From, Corner, To, CornerType);
}

// Needs the current point to be at From. With Corner (0,0), From (0,10) and To (10,0), Bevel goes
// straight across and InnerLine steps in through (10,10).
void TPathData::CornerShape(TPointF From, TPointF Corner, TPointF To, TCornerType CornerType) {
  switch (CornerType) {
    case TCornerType::Round:
      CurveTo(Add(From, Scale(Sub(Corner, From), Kappa)), Add(To, Scale(Sub(Corner, To), Kappa)), To);
      break;
    case TCornerType::Bevel:
      LineTo(To);
      break;
    case TCornerType::InnerRound:
      // Swapping the directions centres the arc on the corner, so it bites into the rectangle:
      // with Corner (0,0), From (0,10) and To (10,0) the controls are about (5.52,10) and
      // (10,5.52), where Round has (0,4.48) and (4.48,0).
      CurveTo(Add(From, Scale(Sub(To, Corner), Kappa)), Add(To, Scale(Sub(From, Corner), Kappa)), To);
      break;
    case TCornerType::InnerLine:
      LineTo(Sub(Add(From, To), Corner));
      LineTo(To);
      break;
  }
}

namespace {

// The four corners clockwise from the top-left: the corner, where its
// rounding starts (coming from the previous side) and where it ends.
struct TCornerPoints {
  TPointF In, Corner, Out;
  bool Cut;
};

std::array<TCornerPoints, 4> CornersOf(const TRectF& Rect, float XRadius, float YRadius, TCorners Corners) {
  const TRectF r = Rect.Normalized();
  // A radius takes at most half its side, so neighbouring corners can meet but not overlap: 30 on
  // a width of 40 becomes 20. The sign is ignored.
  const float xr = std::min(std::fabs(XRadius), r.Width() / 2);
  const float yr = std::min(std::fabs(YRadius), r.Height() / 2);
  // One zero radius leaves all corners square, and so does a rectangle with no width or height.
  const bool round = xr > 0 && yr > 0;
  const auto cut = [&](TCorners bit) { return round && (Corners & bit) != 0; };
  return {{
      {{r.Left, r.Top + yr}, {r.Left, r.Top}, {r.Left + xr, r.Top}, cut(crTopLeftBit)},
      {{r.Right - xr, r.Top}, {r.Right, r.Top}, {r.Right, r.Top + yr}, cut(crTopRightBit)},
      {{r.Right, r.Bottom - yr}, {r.Right, r.Bottom}, {r.Right - xr, r.Bottom}, cut(crBottomRightBit)},
      {{r.Left + xr, r.Bottom}, {r.Left, r.Bottom}, {r.Left, r.Bottom - yr}, cut(crBottomLeftBit)},
  }};
}

}  // namespace

void TPathData::AddRectangle(const TRectF& R, float XRadius, float YRadius, TCorners Corners, TCornerType CornerType) {
  const auto corners = CornersOf(R, XRadius, YRadius, Corners);
  const TCornerPoints& first = corners[0];
  // Starts past the first corner when it is cut, since its shape is drawn last and ends at this
  // point.
  MoveTo(first.Cut ? first.Out : first.Corner);
  for (int i = 1; i < 4; ++i)
    CornerTo(corners[i].In, corners[i].Corner, corners[i].Out, corners[i].Cut, CornerType, false);
  if (first.Cut) CornerTo(first.In, first.Corner, first.Out, true, CornerType, false);
  ClosePath();
}

// Draws each run of neighbouring sides as one open figure, so the sides within it are joined. For
// left and top, start becomes 2 and the run goes from the bottom-left corner up and across to the
// top-right.
void TPathData::AddRectangleSides(const TRectF& R, float XRadius, float YRadius, TCorners Corners, TSides Sides,
                                  TCornerType CornerType) {
  if ((Sides & AllSides) == AllSides) return AddRectangle(R, XRadius, YRadius, Corners, CornerType);
  const auto corners = CornersOf(R, XRadius, YRadius, Corners);
  // Clockwise: the side after each corner (top after top-left, ...).
  const TSides sideAfter[4] = {sdTopBit, sdRightBit, sdBottomBit, sdLeftBit};
  const auto drawn = [&](int Corner) { return (Sides & sideAfter[Corner % 4]) != 0; };
  // Start where a figure starts: at a corner whose side before is not drawn.
  int start = 0;
  while (drawn(start + 3)) ++start;
  bool penDown = false;
  // Visits each corner once. The last side visited is one not drawn, so the final run gets its
  // closing corner shape before the loop ends.
  for (int k = start; k < start + 4; ++k) {
    const TCornerPoints& c = corners[k % 4];
    if (penDown) {
      // The side before ended where this corner's shape starts.
      if (c.Cut) CornerShape(c.In, c.Corner, c.Out, CornerType);
    } else if (drawn(k)) {
      MoveTo(c.Cut ? c.In : c.Corner);
      if (c.Cut) CornerShape(c.In, c.Corner, c.Out, CornerType);
      penDown = true;
    }
    if (drawn(k)) {
      const TCornerPoints& next = corners[(k + 1) % 4];
      LineTo(next.Cut ? next.In : next.Corner);
    } else {
      penDown = false;
    }
  }
}

// Angles are in degrees from the right-hand point and grow toward positive Y, so 90 lies at
// Center.Y + Radius.Y. The arc begins a new figure and is left open; a sweep past a full turn
// either way is cut to 360.
void TPathData::AddArc(TPointF Center, TPointF Radius, float StartAngle, float SweepAngle) {
  const auto at = [&](double a) {
    return TPointF{Center.X + Radius.X * static_cast<float>(std::cos(a)),
                   Center.Y + Radius.Y * static_cast<float>(std::sin(a))};
  };
  constexpr double toRadians = std::numbers::pi / 180;
  double a0 = StartAngle * toRadians;
  const double sweep = std::clamp<double>(SweepAngle, -360, 360) * toRadians;
  MoveTo(at(a0));
  // One curve covers at most a quarter turn: 100 degrees take two of 50, 360 take four. The 1e-9
  // keeps rounding from adding a fifth, and a zero sweep still gets one.
  const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
  const double step = sweep / segments;
  // Control distance along the tangent for this step; at 90 degrees it is 0.5523, the same as
  // Kappa. A negative step makes it negative, which turns the controls to follow the sweep.
  const float k = static_cast<float>(4.0 / 3.0 * std::tan(step / 4));
  for (int i = 0; i < segments; ++i) {
    const double a1 = a0 + step;
    const TPointF p0 = at(a0), p3 = at(a1);
    const TPointF d0{-Radius.X * static_cast<float>(std::sin(a0)), Radius.Y * static_cast<float>(std::cos(a0))};
    const TPointF d1{-Radius.X * static_cast<float>(std::sin(a1)), Radius.Y * static_cast<float>(std::cos(a1))};
    CurveTo(Add(p0, Scale(d0, k)), Sub(p3, Scale(d1, k)), p3);
    a0 = a1;
  }
}

void TPathData::AddEllipse(const TRectF& R) {
  const TRectF r = R.Normalized();
  AddArc({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}, {r.Width() / 2, r.Height() / 2}, 0, 360);
  ClosePath();
}

void TPathData::AddPolygon(const std::vector<TPointF>& Points) {
  if (Points.empty()) return;
  MoveTo(Points.front());
  for (size_t i = 1; i < Points.size(); ++i) LineTo(Points[i]);
  ClosePath();
}

// Turns the path into lists of points, one per figure, with each curve cut into 16 straight
// pieces. Closing adds no point, so a user of the result cannot tell open figures from closed
// ones.
std::vector<std::vector<TPointF>> TPathData::Flatten() const {
  std::vector<std::vector<TPointF>> figures;
  TPointF start{0, 0};
  for (size_t i = 0; i < FPoints.size(); ++i) {
    const TPathPoint& p = FPoints[i];
    switch (p.Kind) {
      case TPathPointKind::MoveTo:
        figures.push_back({p.Point});
        start = p.Point;
        break;
      case TPathPointKind::LineTo:
        figures.back().push_back(p.Point);
        break;
      case TPathPointKind::CurveTo: {
        if (i + 2 >= FPoints.size()) return figures;  // an incomplete curve ends the path
        const TPointF p0 = figures.back().back();
        for (int s = 1; s <= 16; ++s)
          figures.back().push_back(Bezier(p0, p.Point, FPoints[i + 1].Point, FPoints[i + 2].Point, s / 16.0f));
        i += 2;
        break;
      }
      case TPathPointKind::Close:
        // What follows a close without a move starts at the figure's start.
        if (i + 1 < FPoints.size() && FPoints[i + 1].Kind != TPathPointKind::MoveTo) figures.push_back({start});
        break;
    }
  }
  return figures;
}

// Measures the flattened points, so control points that lie outside a curve do not widen the box.
TRectF TPathData::GetBounds() const {
  bool any = false;
  TRectF bounds;
  for (const auto& figure : Flatten())
    for (const TPointF& p : figure) {
      if (!any) {
        bounds = {p.X, p.Y, p.X, p.Y};
        any = true;
      }
      bounds = {std::min(bounds.Left, p.X), std::min(bounds.Top, p.Y), std::max(bounds.Right, p.X),
                std::max(bounds.Bottom, p.Y)};
    }
  return bounds;
}

// Counts how often the outline winds round P; any count but zero is inside, so a hole needs a
// figure that runs the other way. Open figures count as closed, because the index wraps from the
// last point to the first.
bool TPathData::PtInPath(TPointF P) const {
  int winding = 0;
  for (const auto& figure : Flatten()) {
    for (size_t i = 0; i < figure.size(); ++i) {
      const TPointF a = figure[i], b = figure[(i + 1) % figure.size()];
      const float cross = (b.X - a.X) * (P.Y - a.Y) - (P.X - a.X) * (b.Y - a.Y);
      // An edge includes its end with the smaller Y and not the other, so a vertex level with P is
      // not counted twice. For P (5,5) in the clockwise square from (0,0) to (10,10), only the
      // right edge counts, with a cross of 50, and winding is 1.
      if (a.Y <= P.Y) {
        if (b.Y > P.Y && cross > 0) ++winding;
      } else if (b.Y <= P.Y && cross < 0) {
        --winding;
      }
    }
  }
  return winding != 0;
}

TPathData TPathData::Transformed(const TMatrix& M) const {
  TPathData result;
  result.FPoints = FPoints;
  for (TPathPoint& p : result.FPoints) p.Point = p.Point * M;
  return result;
}

std::string TPathData::Data() const {
  std::string text;
  for (size_t i = 0; i < FPoints.size(); ++i) {
    const TPathPoint& p = FPoints[i];
    if (!text.empty()) text += ' ';
    const std::string xy = Number(p.Point.X) + ' ' + Number(p.Point.Y);
    switch (p.Kind) {
      case TPathPointKind::MoveTo:
        text += "M " + xy;
        break;
      case TPathPointKind::LineTo:
        text += "L " + xy;
        break;
      case TPathPointKind::CurveTo:
        text += "C " + xy;
        // Takes the other two points of the curve and moves i past them, so the outer loop goes on
        // after the curve.
        for (int k = 1; k <= 2 && i + 1 < FPoints.size(); ++k, ++i)
          text += ' ' + Number(FPoints[i + 1].Point.X) + ' ' + Number(FPoints[i + 1].Point.Y);
        break;
      case TPathPointKind::Close:
        text += 'Z';
        break;
    }
  }
  return text;
}

// Reads M, L, H, V, C, Q and Z from SVG-style path text, upper case for absolute and lower case
// for relative points. Everything is built in a local path and moved in at the end, so text that
// throws leaves the old points as they were.
void TPathData::SetData(std::string_view Value) {
  TPathData path;
  size_t pos = 0;
  const auto skip = [&] {
    while (pos < Value.size() && (std::isspace(static_cast<unsigned char>(Value[pos])) || Value[pos] == ',')) ++pos;
  };
  const auto atNumber = [&] {
    skip();
    if (pos >= Value.size()) return false;
    const char c = Value[pos];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
  };
  const auto number = [&]() -> float {
    if (!atNumber()) InvalidPathData(Value);
    const std::string rest(Value.substr(pos, 64));
    char* end = nullptr;
    const double v = std::strtod(rest.c_str(), &end);
    // Written as a negated comparison so that a NaN fails too. strtod can return one for -nan,
    // which gets past atNumber by its sign.
    if (end == rest.c_str() || !(std::fabs(v) <= std::numeric_limits<float>::max())) InvalidPathData(Value);
    pos += static_cast<size_t>(end - rest.c_str());
    return static_cast<float>(v);
  };
  char command = 0;
  for (;;) {
    skip();
    if (pos >= Value.size()) break;
    // Without a letter the last command repeats, so L 1 2 3 4 makes two lines. Close takes no
    // numbers, so a number after it is an error, as is one before any command.
    if (std::isalpha(static_cast<unsigned char>(Value[pos]))) {
      command = Value[pos++];
    } else if (!command || command == 'Z' || command == 'z') {
      InvalidPathData(Value);
    }
    const bool relative = std::islower(static_cast<unsigned char>(command)) != 0;
    // Taken once per command, so all points of a relative curve count from where the curve begins,
    // not from each other.
    const TPointF cur = path.LastPoint();
    // A point beyond the floats (a relative step too far) is no point.
    const auto finite = [&](TPointF P) {
      if (!std::isfinite(P.X) || !std::isfinite(P.Y)) InvalidPathData(Value);
      return P;
    };
    const auto point = [&] {
      const float x = number();
      const float y = number();
      return finite(relative ? TPointF{cur.X + x, cur.Y + y} : TPointF{x, y});
    };
    switch (std::toupper(static_cast<unsigned char>(command))) {
      case 'M':
        path.MoveTo(point());
        command = relative ? 'l' : 'L';  // further pairs are lines
        break;
      case 'L':
        path.LineTo(point());
        break;
      case 'H': {
        const float x = number();
        path.LineTo(finite({relative ? cur.X + x : x, cur.Y}));
        break;
      }
      case 'V': {
        const float y = number();
        path.LineTo(finite({cur.X, relative ? cur.Y + y : y}));
        break;
      }
      case 'C': {
        const TPointF c1 = point(), c2 = point(), end = point();
        path.CurveTo(c1, c2, end);
        break;
      }
      case 'Q': {
        const TPointF c = point(), end = point();
        // A quadratic curve becomes the equal cubic, each control two thirds of the way from its
        // end to c. From (0,0) to (6,0) with c at (3,3) they are (2,2) and (4,2).
        path.CurveTo(finite(Add(cur, Scale(Sub(c, cur), 2.0f / 3))), finite(Add(end, Scale(Sub(c, end), 2.0f / 3))),
                     end);
        break;
      }
      case 'Z':
        path.ClosePath();
        break;
      default:
        InvalidPathData(Value);
    }
    if (!atNumber() && pos < Value.size() && !std::isalpha(static_cast<unsigned char>(Value[pos])))
      InvalidPathData(Value);
  }
  FPoints = std::move(path.FPoints);
}

void TPathData::Assign(const TPersistent* Source) {
  const auto* path = dynamic_cast<const TPathData*>(Source);
  if (!path) return TPersistent::Assign(Source);
  FPoints = path->FPoints;
}

// --- Canvas -----------------------------------------------------------------------------------

struct TCanvasSaveState::TState {
  // A further canvas setting that is to be saved needs a field here and a line in both SaveState
  // and RestoreState.
  TMatrix Matrix;
  TBrush Fill{TBrushKind::Solid, 0};
  TStrokeBrush Stroke{TBrushKind::Solid, 0};
  TCanvasFont Font;
  std::vector<TClipOperation> Clips;
};

TCanvasSaveState::TCanvasSaveState() : FState(std::make_unique<TState>()) {}

TCanvasSaveState::~TCanvasSaveState() = default;

TCanvas::TCanvas() = default;

TCanvas::~TCanvas() = default;

bool TCanvas::BeginScene() {
  // Clips do not carry over into a new scene, while the matrix, brushes and font do.
  FClips.clear();
  return Width() > 0 && Height() > 0;
}

void TCanvas::EndScene() {}

// Reuses a spare state when there is one; the copies below replace what it held. The canvas keeps
// ownership, and the caller's pointer is good until FreeState.
TCanvasSaveState* TCanvas::SaveState() {
  std::unique_ptr<TCanvasSaveState> state;
  if (FSpare.empty()) {
    state = std::make_unique<TCanvasSaveState>();
  } else {
    state = std::move(FSpare.back());
    FSpare.pop_back();
  }
  TCanvasSaveState::TState& s = *state->FState;
  s.Matrix = FMatrix;
  s.Fill.Assign(&FFill);
  s.Stroke.Assign(&FStroke);
  s.Font.Assign(&FFont);
  s.Clips = FClips;
  FSaved.push_back(std::move(state));
  return FSaved.back().get();
}

void TCanvas::RestoreState(TCanvasSaveState* State) {
  const auto it = std::find_if(FSaved.begin(), FSaved.end(), [State](const auto& s) { return s.get() == State; });
  // Searches by address, so a state already freed or saved by another canvas is refused before it
  // is read. A restored state stays saved and can be used again.
  if (!State || it == FSaved.end()) throw EInvalidOperation("The state was not saved by this canvas");
  const TCanvasSaveState::TState& s = *State->FState;
  FMatrix = s.Matrix;
  FFill.Assign(&s.Fill);
  FStroke.Assign(&s.Stroke);
  FFont.Assign(&s.Font);
  FClips = s.Clips;
}

// Ignores a state it does not know, null included. A freed pointer must not be used again: the
// same object may come back from a later SaveState with other contents.
void TCanvas::FreeState(TCanvasSaveState* State) {
  const auto it = std::find_if(FSaved.begin(), FSaved.end(), [State](const auto& s) { return s.get() == State; });
  if (it == FSaved.end()) return;
  // Kept for the next state saved, as callers save one for every drawing.
  if (FSpare.size() < kSpareStates) FSpare.push_back(std::move(*it));
  // The slot is now either null, its state moved to the spares, or still owns a state there was no
  // room for, which this destroys.
  FSaved.erase(it);
}

// Records the matrix of the moment with the rectangle, so a later change of matrix does not alter
// the record. The flag is false for an area to keep and true for one to cut out.
void TCanvas::IntersectClipRect(const TRectF& R) { FClips.push_back({false, R, FMatrix}); }

void TCanvas::ExcludeClipRect(const TRectF& R) { FClips.push_back({true, R, FMatrix}); }

void TCanvas::DrawLine(TPointF P1, TPointF P2, float Opacity) {
  TPathData path;
  path.MoveTo(P1);
  path.LineTo(P2);
  DoStrokePath(path, FStroke, Opacity);
}

void TCanvas::FillRect(const TRectF& R, float XRadius, float YRadius, TCorners Corners, float Opacity,
                       TCornerType CornerType) {
  TPathData path;
  path.AddRectangle(R, XRadius, YRadius, Corners, CornerType);
  DoFillPath(path, FFill, Opacity);
}

void TCanvas::DrawRect(const TRectF& R, float XRadius, float YRadius, TCorners Corners, float Opacity,
                       TCornerType CornerType) {
  TPathData path;
  path.AddRectangle(R, XRadius, YRadius, Corners, CornerType);
  DoStrokePath(path, FStroke, Opacity);
}

void TCanvas::DrawRectSides(const TRectF& R, float XRadius, float YRadius, TCorners Corners, float Opacity,
                            TSides Sides, TCornerType CornerType) {
  TPathData path;
  path.AddRectangleSides(R, XRadius, YRadius, Corners, Sides, CornerType);
  if (!path.IsEmpty()) DoStrokePath(path, FStroke, Opacity);
}

void TCanvas::FillEllipse(const TRectF& R, float Opacity) {
  TPathData path;
  path.AddEllipse(R);
  DoFillPath(path, FFill, Opacity);
}

void TCanvas::DrawEllipse(const TRectF& R, float Opacity) {
  TPathData path;
  path.AddEllipse(R);
  DoStrokePath(path, FStroke, Opacity);
}

void TCanvas::FillArc(TPointF Center, TPointF Radius, float StartAngle, float SweepAngle, float Opacity) {
  TPathData path;
  path.AddArc(Center, Radius, StartAngle, SweepAngle);
  // Closes with the chord between the arc's ends, not by way of the centre.
  path.ClosePath();
  DoFillPath(path, FFill, Opacity);
}

void TCanvas::DrawArc(TPointF Center, TPointF Radius, float StartAngle, float SweepAngle, float Opacity) {
  TPathData path;
  path.AddArc(Center, Radius, StartAngle, SweepAngle);
  DoStrokePath(path, FStroke, Opacity);
}

void TCanvas::FillPolygon(const std::vector<TPointF>& Points, float Opacity) {
  TPathData path;
  path.AddPolygon(Points);
  if (!path.IsEmpty()) DoFillPath(path, FFill, Opacity);
}

void TCanvas::DrawPolygon(const std::vector<TPointF>& Points, float Opacity) {
  TPathData path;
  path.AddPolygon(Points);
  if (!path.IsEmpty()) DoStrokePath(path, FStroke, Opacity);
}

bool TCanvas::LoadFontFromStream(TStream& Stream) {
  const std::string family = DoLoadFont(Stream.ReadToEnd());
  if (family.empty()) return false;
  FFont.SetFamily(family);
  return true;
}

// Splits the text into lines and places them, for drawing and measuring alike. Positions count
// UTF-32 characters, not bytes. At least one line comes back, since even empty text gives an empty
// line; MeasureText relies on that. Lines are not cut at R, so they can stick out of it.
std::vector<TCanvas::TLaidLine> TCanvas::LayoutText(const TRectF& R, std::string_view Text, bool WordWrap,
                                                    TFillTextFlags Flags, TCanvasTextAlign TextAlign,
                                                    TCanvasTextAlign VTextAlign) {
  const std::u32string chars = Utf8ToU32(Text);
  const float width = R.Width();
  std::vector<TLaidLine> lines;
  const auto emit = [&](size_t From, size_t To) {
    size_t end = To;
    while (WordWrap && end > From && chars[end - 1] == U' ') --end;  // a wrapped line's trailing blanks
    lines.push_back({static_cast<int>(From), U32ToUtf8(chars.substr(From, end - From)), {}});
  };
  size_t pos = 0;
  for (;;) {
    size_t paragraphEnd = pos;
    while (paragraphEnd < chars.size() && chars[paragraphEnd] != U'\n' && chars[paragraphEnd] != U'\r') ++paragraphEnd;
    size_t lineStart = pos;
    // A paragraph that fits whole is one line, its width measured once.
    float wholeWidth = -1;
    if (WordWrap && lineStart < paragraphEnd) {
      std::string whole = U32ToUtf8(chars.substr(lineStart, paragraphEnd - lineStart));
      wholeWidth = DoTextWidth(whole, FFont);
      if (wholeWidth <= width) {
        // emit drops trailing blanks, so a width measured with them would be too large; the
        // trimmed text is measured again further down.
        const bool trailingBlank = chars[paragraphEnd - 1] == U' ';
        emit(lineStart, paragraphEnd);
        if (!trailingBlank) lines.back().Width = wholeWidth;
        lineStart = paragraphEnd;
      }
    }
    while (WordWrap && lineStart < paragraphEnd) {
      // The longest run of whole words that fits; the first word at least.
      size_t fit = 0;
      // With room for "one two" in "one two three", fit goes from 3 to 7, the full text is too
      // wide, and the next line starts at 8. The first word is taken unmeasured, since a word
      // wider than R would otherwise stop the outer loop from advancing.
      for (size_t k = lineStart + 1; k <= paragraphEnd; ++k) {
        if (k < paragraphEnd && chars[k] != U' ') continue;
        if (fit && DoTextWidth(U32ToUtf8(chars.substr(lineStart, k - lineStart)), FFont) > width) break;
        fit = k;
      }
      if (fit == paragraphEnd) break;
      emit(lineStart, fit);
      lineStart = fit;
      while (lineStart < paragraphEnd && chars[lineStart] == U' ') ++lineStart;
    }
    if (wholeWidth <= width && wholeWidth >= 0) {
      // Laid out whole above.
    } else if (lineStart < paragraphEnd || lineStart == pos || !WordWrap) {
      // Emits the last wrapped line, an empty paragraph or an unwrapped one. Skipped when only
      // blanks were left after a wrap, which would add an empty line.
      emit(lineStart, paragraphEnd);
    }
    if (paragraphEnd >= chars.size()) break;
    // A carriage return with a line feed after it is one break, so two characters are stepped
    // over. Text ending in a break gets an empty last line.
    pos =
        paragraphEnd +
        ((chars[paragraphEnd] == U'\r' && paragraphEnd + 1 < chars.size() && chars[paragraphEnd + 1] == U'\n') ? 2 : 1);
  }
  const float lineHeight = DoLineHeight(FFont);
  const float total = lineHeight * static_cast<float>(lines.size());
  float top = R.Top;
  // Two lines of 20 in a height of 100 start 30 down. Text taller than R makes the difference
  // negative and sticks out equally above and below.
  if (VTextAlign == TCanvasTextAlign::Center) top = R.Top + (R.Height() - total) / 2;
  if (VTextAlign == TCanvasTextAlign::Trailing) top = R.Bottom - total;
  const bool rtl = (Flags & ftRightToLeftBit) != 0;
  for (TLaidLine& line : lines) {
    const float w = line.Width >= 0 ? line.Width : DoTextWidth(line.Text, FFont);
    float left = R.Left;
    // Right to left swaps the two outer alignments: the line goes to the right edge when exactly
    // one of trailing and right-to-left holds.
    if (TextAlign == TCanvasTextAlign::Center)
      left = R.Left + (width - w) / 2;
    else if ((TextAlign == TCanvasTextAlign::Trailing) != rtl)
      left = R.Right - w;
    line.Rect = {left, top, left + w, top + lineHeight};
    top += lineHeight;
  }
  return lines;
}

void TCanvas::FillText(const TRectF& R, std::string_view Text, bool WordWrap, float Opacity, TFillTextFlags Flags,
                       TCanvasTextAlign TextAlign, TCanvasTextAlign VTextAlign) {
  for (const TLaidLine& line : LayoutText(R, Text, WordWrap, Flags, TextAlign, VTextAlign))
    if (!line.Text.empty())
      DoFillText({line.Rect.Left, line.Rect.Top}, line.Text, FFont, FFill, Opacity, (Flags & ftRightToLeftBit) != 0);
}

void TCanvas::MeasureText(TRectF& R, std::string_view Text, bool WordWrap, TFillTextFlags Flags,
                          TCanvasTextAlign TextAlign, TCanvasTextAlign VTextAlign) {
  const std::vector<TLaidLine> lines = LayoutText(R, Text, WordWrap, Flags, TextAlign, VTextAlign);
  // Grows from the first line, not from R, so the result can be smaller or larger than the space
  // given.
  TRectF box = lines.front().Rect;
  for (const TLaidLine& line : lines)
    box = {std::min(box.Left, line.Rect.Left), std::min(box.Top, line.Rect.Top), std::max(box.Right, line.Rect.Right),
           std::max(box.Bottom, line.Rect.Bottom)};
  R = box;
}

// Reports start and length in characters. Blanks dropped at a wrap are in no line: "one two three"
// wrapped after "two" gives 0 and 7, then 8 and 5.
void TCanvas::MeasureLines(TLineMetricInfo& Lines, const TRectF& R, std::string_view Text, bool WordWrap,
                           TFillTextFlags Flags, TCanvasTextAlign TextAlign, TCanvasTextAlign VTextAlign) {
  Lines.Metrics.clear();
  for (const TLaidLine& line : LayoutText(R, Text, WordWrap, Flags, TextAlign, VTextAlign))
    Lines.Metrics.push_back({line.Index, static_cast<int>(Utf8ToU32(line.Text).size()), line.Rect});
}

bool TCanvas::TextToPath(TPathData& Path, const TRectF& R, std::string_view Text, bool WordWrap,
                         TCanvasTextAlign TextAlign, TCanvasTextAlign VTextAlign) {
  for (const TLaidLine& line : LayoutText(R, Text, WordWrap, 0, TextAlign, VTextAlign))
    if (!line.Text.empty()) DoTextToPath(Path, {line.Rect.Left, line.Rect.Top}, line.Text, FFont);
  return true;
}

// --- Bitmaps ----------------------------------------------------------------------------------

TAlphaColor TBitmap::Pixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return 0;
  return Pixels()[static_cast<size_t>(Y) * static_cast<size_t>(Width()) + static_cast<size_t>(X)];
}

// A NaN or infinite angle would give Rotate sizes that cannot be converted to int.
void CheckRotation(float Angle) {
  if (!std::isfinite(Angle)) throw EInvalidGraphic("Invalid rotation angle");
}

// Turns clockwise for positive angles and resizes the bitmap to hold the turned picture. Each new
// pixel looks up the old one it came from, rather than the other way round, so no gaps appear;
// those that fall outside stay transparent.
void TBitmap::Rotate(float Angle) {
  CheckRotation(Angle);
  const int w = Width(), h = Height();
  if (w == 0 || h == 0) return;
  const double a = Angle * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  // Snap near-integers so quarter turns keep exact sizes.
  const auto size = [](double v) { return std::max(1, static_cast<int>(std::ceil(v - 1e-4))); };
  const int nw = size(std::fabs(w * c) + std::fabs(h * s)), nh = size(std::fabs(w * s) + std::fabs(h * c));
  // Checked before the memory is taken, as turning can outgrow the limit: 10000x10000 at 45
  // degrees would need 14143x14143. The bitmap is unchanged when this throws.
  CheckBitmapSize(nw, nh);
  const std::vector<TAlphaColor> source = Pixels();
  std::vector<TAlphaColor> turned(static_cast<size_t>(nw) * static_cast<size_t>(nh), 0);
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x) {
      const double dx = x + 0.5 - nw / 2.0, dy = y + 0.5 - nh / 2.0;
      // Turns the pixel's centre back about the middle. A 4x2 bitmap at 90 degrees becomes 2x4,
      // and its new pixel (0,0) gives sx 0.5 and sy 1.5, the old bottom-left pixel (0,1).
      const double sx = dx * c + dy * s + w / 2.0, sy = -dx * s + dy * c + h / 2.0;
      const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
      if (ix >= 0 && iy >= 0 && ix < w && iy < h)
        turned[static_cast<size_t>(y) * nw + x] = source[static_cast<size_t>(iy) * w + ix];
    }
  SetPixels(nw, nh, turned);
}

void TBitmap::FlipHorizontal() {
  std::vector<TAlphaColor> pixels = Pixels();
  const auto w = static_cast<size_t>(Width());
  for (size_t row = 0; w && row < pixels.size(); row += w) std::reverse(pixels.begin() + row, pixels.begin() + row + w);
  SetPixels(Width(), Height(), pixels);
}

void TBitmap::FlipVertical() {
  std::vector<TAlphaColor> pixels = Pixels();
  const auto w = static_cast<size_t>(Width());
  const auto h = static_cast<size_t>(Height());
  // Stops halfway, or the rows would be swapped back again; with 5 rows, 0 and 4 then 1 and 3
  // change places and row 2 stays.
  for (size_t y = 0; y < h / 2; ++y)
    std::swap_ranges(pixels.begin() + y * w, pixels.begin() + (y + 1) * w, pixels.begin() + (h - 1 - y) * w);
  SetPixels(Width(), Height(), pixels);
}

void TBitmap::InvertAlpha() {
  std::vector<TAlphaColor> pixels = Pixels();
  // Turns alpha a into 255 - a and leaves the colour alone: 0x40 becomes 0xBF.
  for (TAlphaColor& p : pixels) p ^= 0xFF000000u;
  SetPixels(Width(), Height(), pixels);
}

void TBitmap::LoadFromFile(const std::string& FileName) { LoadFromBytes(ReadFileBytes(FileName), FileName); }

namespace {

std::string ExtensionOf(std::string_view FileName) {
  const size_t dot = FileName.rfind('.');
  const size_t slash = FileName.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: dir.v1/image has no extension, while
  // Photo.PNG gives png.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(FileName.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

void TBitmap::SaveToFile(const std::string& FileName) const {
  WriteFileBytes(FileName, SaveToBytes(ExtensionOf(FileName)));
}

void TBitmap::LoadFromStream(TStream& Stream) { LoadFromBytes(Stream.ReadToEnd(), {}); }

void TBitmap::SaveToStream(TStream& Stream) const {
  const std::string bytes = SaveToBytes("png");
  Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TBitmap::Assign(const TPersistent* Source) {
  const auto* bitmap = dynamic_cast<const TBitmap*>(Source);
  if (!bitmap) return TPersistent::Assign(Source);
  if (bitmap != this) SetPixels(bitmap->Width(), bitmap->Height(), bitmap->Pixels());
}

std::unique_ptr<TBitmap> NewBitmap(int AWidth, int AHeight) {
  if (const TBitmapFactory factory = BitmapFactory()) return factory(AWidth, AHeight);
  return std::make_unique<TRecordingBitmap>(AWidth, AHeight);
}

// Gives back the factory set before, so a caller can restore it later; null returns NewBitmap to
// recording bitmaps.
TBitmapFactory SetBitmapFactory(TBitmapFactory Factory) { return std::exchange(BitmapFactory(), Factory); }

void CheckBitmapSize(int AWidth, int AHeight) {
  // Limits the product as well as each side, as two allowed sides can make too many pixels:
  // 16384x8192 is exactly 2^27 and passes, 32767x32767 does not. The product is taken in 64 bits,
  // so it cannot overflow. Zero sizes pass.
  constexpr int64_t side = 32767, pixels = int64_t{1} << 27;
  if (AWidth < 0 || AHeight < 0 || AWidth > side || AHeight > side || int64_t{AWidth} * AHeight > pixels)
    throw EInvalidGraphic(Format("Invalid bitmap size: %dx%d", {AWidth, AHeight}));
}

void CheckBitmapPixels(int AWidth, int AHeight, const std::vector<TAlphaColor>& Pixels) {
  // Has to come first: a negative size cast to size_t would become a huge number in the
  // comparison.
  CheckBitmapSize(AWidth, AHeight);
  if (Pixels.size() != static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight))
    throw EInvalidGraphic("The pixels do not fill the bitmap");
}

void RaiseInvalidImage(std::string_view Source) {
  if (Source.empty()) throw EInvalidGraphic("Cannot read the image from the stream");
  throw EInvalidGraphic("Cannot read the image file '" + std::string(Source) + "'");
}

}  // namespace quil
