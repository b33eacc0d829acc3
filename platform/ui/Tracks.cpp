/*
 * Fits ranges of doubles onto Qt's integer sliders and scroll bars. FValue holds the exact value,
 * and the Qt widget only shows the step nearest to it. Changes by the program go through Fit and
 * Take, which move the widget silently and then run OnChange; changes by the user arrive as Qt
 * signals and are turned from a step back into a value. FRefreshing tells the two apart, so it
 * must be set around each change the program makes to the widget's range or position.
 */
#include "platform/ui/Tracks.h"

#include <QScrollBar>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "platform/ui/Forms.h"

namespace quil {

namespace {

// Steps of a track without a frequency, and of every scroll bar.
constexpr int kTrackSteps = 1000;
// Finer than a track's default, since the viewport and the small change are rounded to these steps
// as well.
constexpr int kScrollSteps = 10000;
// However small the frequency, the slider gets no more steps than this.
constexpr double kMostSteps = 1'000'000;

// The value at a step of a range divided evenly, and back; the last step
// is Max itself.
double Along(double Min, double Max, int Position, int Steps) {
  // Max is returned as it stands, not computed, so rounding cannot leave the end of the range
  // slightly off. A range without steps gives Min.
  if (Steps <= 0 || Position >= Steps) return Steps <= 0 ? Min : Max;
  return Min + (Max - Min) * Position / Steps;
}

int StepOf(double Min, double Max, double Value, int Steps) {
  // An empty or reversed range has only step 0; this also avoids dividing by zero. Otherwise 12.5
  // in a range of 0 to 50 with 1000 steps is step 250.
  if (Steps <= 0 || Max <= Min) return 0;
  return static_cast<int>(std::lround(std::clamp((Value - Min) / (Max - Min), 0.0, 1.0) * Steps));
}

// A value that is no number counts as the range's start.
double Clamp(double Value, double Min, double Max) { return std::isnan(Value) ? Min : std::clamp(Value, Min, Max); }

Qt::Orientation ToQ(TOrientation Value) { return Value == TOrientation::Vertical ? Qt::Vertical : Qt::Horizontal; }

TOrientation FromQ(Qt::Orientation Value) {
  return Value == Qt::Vertical ? TOrientation::Vertical : TOrientation::Horizontal;
}

}  // namespace

// --- TCustomTrack -----------------------------------------------------------

TCustomTrack::TCustomTrack(TControl* Parent, bool Ticks)
    : TControl(Parent, new QSlider(Qt::Horizontal, ParentWidgetOf(Parent))), FTicks(Ticks) {
  auto* slider = static_cast<QSlider*>(Widget());
  slider->resize(100, 20);
  QObject::connect(slider, &QSlider::sliderMoved, slider,
                   [this](int Position) { CallHandler([&] { Moved(Position); }); });
  // With tracking on, a drag sends both signals for each move; with it off, valueChanged waits for
  // the release. Keys and the wheel arrive here too.
  QObject::connect(slider, &QSlider::valueChanged, slider, [this](int Position) {
    if (!FRefreshing) CallHandler([&] { Released(Position); });
  });
  Refresh();
}

int TCustomTrack::Steps() const {
  const double range = FMax - FMin;
  if (!(range > 0)) return 0;
  // Rounding up gives a leftover piece its own step: 0 to 10 by 3 has 4 steps, standing for 3, 6,
  // 9 and 10 after the start. The 1e-9 keeps a quotient that is a hair over a whole number from
  // adding another.
  if (FFrequency > 0) return static_cast<int>(std::min(std::ceil(range / FFrequency - 1e-9), kMostSteps));
  return kTrackSteps;
}

double TCustomTrack::ValueAt(int Position) const {
  const int steps = Steps();
  if (FFrequency > 0 && Position < steps) return std::min(FMax, FMin + Position * FFrequency);
  return Along(FMin, FMax, Position, steps);
}

int TCustomTrack::PositionOf(double Value) const {
  const int steps = Steps();
  if (FFrequency > 0) {
    // The last step may be shorter than the others. In 0 to 10 by 3, plain rounding would put 10
    // on step 3, which stands for 9, instead of on step 4.
    if (Value >= FMax) return steps;
    return std::clamp(static_cast<int>(std::lround((Value - FMin) / FFrequency)), 0, steps);
  }
  return StepOf(FMin, FMax, Value, steps);
}

double TCustomTrack::Fit(double Value) const {
  Value = Clamp(Value, FMin, FMax);
  if (!(FFrequency > 0)) return Value;
  // The nearest step, or Max itself where the range ends between steps.
  const double step = std::min(FMax, FMin + std::round((Value - FMin) / FFrequency) * FFrequency);
  // In 0 to 10 by 3, 9.6 is nearer to 10 than to 9 and becomes 10, while 9.4 becomes 9. A tie,
  // such as 9.5, goes to the regular step.
  return std::abs(FMax - Value) < std::abs(step - Value) ? FMax : step;
}

void TCustomTrack::Refresh() {
  auto* slider = static_cast<QSlider*>(Widget());
  const int steps = Steps();
  // Qt moves the slider itself when a new range excludes its position, and the signal from that
  // would overwrite FValue with a rounded value.
  FRefreshing = true;
  slider->setRange(0, steps);
  slider->setSingleStep(FFrequency > 0 ? 1 : std::max(1, steps / 100));
  slider->setPageStep(std::max(1, steps / 10));
  slider->setTickPosition(FTicks && FFrequency > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
  slider->setTickInterval(1);
  slider->setValue(PositionOf(FValue));
  FRefreshing = false;
}

void TCustomTrack::Take(double Value) {
  // An unchanged value runs no OnChange, which lets the setters below call this freely after each
  // refresh.
  if (Value == FValue) return;
  FValue = Value;
  FRefreshing = true;
  static_cast<QSlider*>(Widget())->setValue(PositionOf(Value));
  FRefreshing = false;
  if (OnChange) OnChange(this);
}

void TCustomTrack::Moved(int Position) {
  // FValue follows the drag, so an OnTracking handler already reads the new value.
  FValue = ValueAt(Position);
  if (OnTracking) OnTracking(this);
}

void TCustomTrack::Released(int Position) {
  FValue = ValueAt(Position);
  if (OnChange) OnChange(this);
}

void TCustomTrack::SetMin(double Value) {
  FMin = Value;
  // The ends push each other, so Min never passes Max: on 0 to 100, a minimum of 120 also makes
  // the maximum 120. The slider gets its new range before the value is fitted, and OnChange runs
  // only if the value had to move.
  FMax = std::max(FMax, FMin);
  Refresh();
  Take(Fit(FValue));
}

void TCustomTrack::SetMax(double Value) {
  FMax = Value;
  FMin = std::min(FMin, FMax);
  Refresh();
  Take(Fit(FValue));
}

void TCustomTrack::SetValue(double Value) { Take(Fit(Value)); }

void TCustomTrack::SetFrequency(double Value) {
  FFrequency = Value > 0 ? Value : 0;
  Refresh();
  Take(Fit(FValue));
}

TOrientation TCustomTrack::Orientation() const { return FromQ(static_cast<QSlider*>(Widget())->orientation()); }

void TCustomTrack::SetOrientation(TOrientation Value) { static_cast<QSlider*>(Widget())->setOrientation(ToQ(Value)); }

bool TCustomTrack::Tracking() const { return static_cast<QSlider*>(Widget())->hasTracking(); }

void TCustomTrack::SetTracking(bool Value) { static_cast<QSlider*>(Widget())->setTracking(Value); }

// --- TScrollBar -------------------------------------------------------------

TScrollBar::TScrollBar(TControl* Parent, int Thickness)
    : TControl(Parent, new QScrollBar(Qt::Horizontal, ParentWidgetOf(Parent))) {
  auto* bar = static_cast<QScrollBar*>(Widget());
  bar->resize(150, Thickness);
  QObject::connect(bar, &QScrollBar::valueChanged, bar, [this](int Position) {
    if (FRefreshing) return;
    CallHandler([&] {
      FValue = Along(FMin, FMax, Position, kScrollSteps);
      if (OnChange) OnChange(this);
    });
  });
  Refresh();
}

// The value marks the start of the visible part, so it stops one viewport short of Max: at 80 for
// 0 to 100 with a viewport of 20. A viewport larger than the range leaves only Min.
double TScrollBar::Fit(double Value) const { return Clamp(Value, FMin, std::max(FMin, FMax - FViewportSize)); }

void TScrollBar::Refresh() {
  auto* bar = static_cast<QScrollBar*>(Widget());
  const bool empty = !(FMax > FMin);
  const int steps = empty ? 0 : kScrollSteps;
  const int page = empty ? 0 : StepOf(0, FMax - FMin, FViewportSize, steps);
  const int small = FSmallChange > 0 ? StepOf(0, FMax - FMin, FSmallChange, steps) : steps / 20;
  FRefreshing = true;
  // The page is taken off the top because Qt's maximum is the last start position. For 0 to 100
  // with a viewport of 20 the page is 2000 and the range 0 to 8000, whose end stands for 80.
  bar->setRange(0, steps - page);
  bar->setPageStep(std::max(1, page));
  bar->setSingleStep(std::max(1, small));
  bar->setValue(StepOf(FMin, FMax, FValue, steps));
  FRefreshing = false;
}

void TScrollBar::Take(double Value) {
  if (Value == FValue) return;
  FValue = Value;
  Refresh();
  if (OnChange) OnChange(this);
}

void TScrollBar::SetMin(double Value) {
  FMin = Value;
  FMax = std::max(FMax, FMin);
  Refresh();
  Take(Fit(FValue));
}

void TScrollBar::SetMax(double Value) {
  FMax = Value;
  FMin = std::min(FMin, FMax);
  Refresh();
  Take(Fit(FValue));
}

void TScrollBar::SetValue(double Value) { Take(Fit(Value)); }

void TScrollBar::SetViewportSize(double Value) {
  FViewportSize = Value > 0 ? Value : 0;
  Refresh();
  Take(Fit(FValue));
}

void TScrollBar::SetSmallChange(double Value) {
  FSmallChange = Value > 0 ? Value : 0;
  // The small change has no bearing on which values are allowed, so the value is not fitted again.
  Refresh();
}

TOrientation TScrollBar::Orientation() const { return FromQ(static_cast<QScrollBar*>(Widget())->orientation()); }

void TScrollBar::SetOrientation(TOrientation Value) { static_cast<QScrollBar*>(Widget())->setOrientation(ToQ(Value)); }

}  // namespace quil
