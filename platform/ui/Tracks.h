#pragma once
// The controls that choose a number in a range: tracks and track bars (a
// thumb dragged along a slider) and scroll bars. Values are doubles; the
// Qt widget under them works in whole steps, so each control keeps its own
// value exactly and shows it at the nearest step.
#include "platform/ui/Controls.h"

namespace quil {

enum class TOrientation { Horizontal, Vertical };

// A value between Min and Max, chosen by dragging the thumb, by clicking
// beside it or with the arrow and page keys. A Frequency above 0 makes the
// value go in steps of that size from Min (and marks them on a track bar);
// without it the track has a thousand steps, and the keys move by a
// hundredth (arrows) or a tenth (pages) of the range.
class TCustomTrack : public TControl {
public:
  double Min() const { return FMin; }
  void SetMin(double Value);
  double Max() const { return FMax; }
  void SetMax(double Value);
  double Value() const { return FValue; }
  // Kept between Min and Max, on a step when Frequency is set.
  void SetValue(double Value);
  double Frequency() const { return FFrequency; }
  // 0 or less: no steps.
  void SetFrequency(double Value);
  TOrientation Orientation() const;
  void SetOrientation(TOrientation Value);
  // Whether OnChange follows the thumb while it is dragged (the default)
  // or waits until it is let go. Value follows the thumb either way.
  bool Tracking() const;
  void SetTracking(bool Value);

  // The value changed, by the user or by the program (what a handler
  // raises then reaches the program).
  TNotifyEvent OnChange;
  // The user moved the thumb by dragging it.
  TNotifyEvent OnTracking;

protected:
  TCustomTrack(TControl* Parent, bool Ticks);

private:
  // The slider's steps, range and position for the current values.
  void Refresh();
  int Steps() const;
  double ValueAt(int Position) const;
  int PositionOf(double Value) const;
  double Fit(double Value) const;
  // Takes a new value (already fitted), showing it and running OnChange
  // when it differs.
  void Take(double Value);
  void Moved(int Position);
  void Released(int Position);

  double FMin = 0;
  double FMax = 100;
  double FValue = 0;
  double FFrequency = 0;
  bool FTicks;
  bool FRefreshing = false;
};

// A bare track: the slider without marks.
class TTrack : public TCustomTrack {
public:
  explicit TTrack(TControl& Parent) : TTrack(&Parent) {}
  TTrack() : TTrack(nullptr) {}

private:
  explicit TTrack(TControl* Parent) : TCustomTrack(Parent, false) {}
};

// A track that marks its steps.
class TTrackBar : public TCustomTrack {
public:
  explicit TTrackBar(TControl& Parent) : TTrackBar(&Parent) {}
  TTrackBar() : TTrackBar(nullptr) {}

protected:
  explicit TTrackBar(TControl* Parent) : TCustomTrack(Parent, true) {}
};

// A track bar whose groove would show a picture; it shows the plain groove.
class TBitmapTrackBar : public TTrackBar {
public:
  explicit TBitmapTrackBar(TControl& Parent) : TBitmapTrackBar(&Parent) {}
  TBitmapTrackBar() : TBitmapTrackBar(nullptr) {}

private:
  explicit TBitmapTrackBar(TControl* Parent) : TTrackBar(Parent) {}
};

// Scrolls a view of ViewportSize over a content from Min to Max: Value,
// the view's start, goes from Min to Max less ViewportSize. The arrows
// move by SmallChange (a twentieth of the range while it is 0), clicks
// beside the thumb and the page keys by the viewport.
class TScrollBar : public TControl {
public:
  explicit TScrollBar(TControl& Parent) : TScrollBar(&Parent) {}
  TScrollBar() : TScrollBar(nullptr) {}

  double Min() const { return FMin; }
  void SetMin(double Value);
  double Max() const { return FMax; }
  void SetMax(double Value);
  double Value() const { return FValue; }
  // Kept between Min and Max less ViewportSize.
  void SetValue(double Value);
  double ViewportSize() const { return FViewportSize; }
  void SetViewportSize(double Value);
  double SmallChange() const { return FSmallChange; }
  void SetSmallChange(double Value);
  TOrientation Orientation() const;
  void SetOrientation(TOrientation Value);

  // The value changed, by the user or by the program (what a handler
  // raises then reaches the program).
  TNotifyEvent OnChange;

protected:
  TScrollBar(TControl* Parent, int Thickness);

private:
  explicit TScrollBar(TControl* Parent) : TScrollBar(Parent, 18) {}
  void Refresh();
  double Fit(double Value) const;
  void Take(double Value);

  double FMin = 0;
  double FMax = 100;
  double FValue = 0;
  double FViewportSize = 0;
  double FSmallChange = 0;
  bool FRefreshing = false;
};

// A thin scroll bar, for small views.
class TSmallScrollBar : public TScrollBar {
public:
  explicit TSmallScrollBar(TControl& Parent) : TSmallScrollBar(&Parent) {}
  TSmallScrollBar() : TSmallScrollBar(nullptr) {}

private:
  explicit TSmallScrollBar(TControl* Parent) : TScrollBar(Parent, 10) {}
};

}  // namespace quil
