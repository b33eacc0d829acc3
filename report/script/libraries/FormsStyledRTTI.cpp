// The forms library's smaller controls: the speed button, tracks, track
// bars and scroll bars, the image control, and the controls standing on
// the nearest Qt widget (callout panel, bars, grips, switch, dial,
// activity indicator, expander, path label). They add no members to the
// library: scripts reach them through their published properties and the
// events the library names.
#include <cstdint>

#include "foundation/runtime/Format.h"
#include "foundation/runtime/Properties.h"
#include "platform/ui/StyledControls.h"
#include "platform/ui/Tracks.h"
#include "report/script/libraries/FormsRTTI.h"
#include "report/script/libraries/detail/FormsClasses.h"

namespace quil::zkw_iformsrtti {

namespace {

// An ordinal a script gives for an enumeration: out of range is an error.
template <class E>
E OrdinalOf(int32_t Value, E Last, const char* What) {
  if (Value < 0 || Value > static_cast<int32_t>(Last))
    throw EArgumentOutOfRangeException(Format("Invalid %s: %d", {What, Value}));
  return static_cast<E>(Value);
}

// What every control with an orientation publishes: 0 horizontal, 1
// vertical.
template <class T>
PublishedClass<T>& Orientation(PublishedClass<T>& Class) {
  return Class.Property(
      "Orientation", [](const T& c) { return static_cast<int32_t>(c.Orientation()); },
      [](T& c, int32_t v) { c.SetOrientation(OrdinalOf(v, TOrientation::Vertical, "orientation")); });
}

// The tracks' members, published by each class that is a track here (the
// switch, a track to scripts, is none).
template <class T>
void PublishTrack(PublishedClass<T> Class) {
  Class.Property("Frequency", &T::Frequency, &T::SetFrequency)
      .Property("Max", &T::Max, &T::SetMax)
      .Property("Min", &T::Min, &T::SetMin)
      .Property("Tracking", &T::Tracking, &T::SetTracking)
      .Property("Value", &T::Value, &T::SetValue);
  Orientation(Class)
      .Event("OnChange", static_cast<TNotifyEvent T::*>(&TCustomTrack::OnChange))
      .Event("OnTracking", static_cast<TNotifyEvent T::*>(&TCustomTrack::OnTracking));
}

}  // namespace

void PublishStyledClasses() {
  static const bool done = [] {
    PublishedClass<TCalloutPanel>("TCalloutPanel", "TPanel");
    PublishedClass<TSpeedButton>("TSpeedButton", "TCustomButton")
        .Property("IsPressed", &TSpeedButton::IsPressed, &TSpeedButton::SetIsPressed)
        .Property("StaysPressed", &TSpeedButton::StaysPressed, &TSpeedButton::SetStaysPressed)
        .Property("Text", &TSpeedButton::Text, [](TSpeedButton& c, std::string v) { c.SetText(v); });
    PublishedClass<TStatusBar>("TStatusBar", "TStyledControl");
    PublishedClass<TToolBar>("TToolBar", "TStyledControl");
    PublishedClass<TSizeGrip>("TSizeGrip", "TStyledControl");
    PublishedClass<TSplitter>("TSplitter", "TStyledControl");
    PublishedClass<TThumb>("TThumb", "TStyledControl");
    PublishedClass<TCustomTrackName>("TCustomTrack", "TStyledControl");
    PublishTrack(PublishedClass<TTrack>("TTrack", "TCustomTrack"));
    PublishTrack(PublishedClass<TTrackBar>("TTrackBar", "TCustomTrack"));
    PublishedClass<TBitmapTrackBar>("TBitmapTrackBar", "TTrackBar");
    PublishedClass<TSwitch>("TSwitch", "TCustomTrack")
        .Property("IsChecked", &TSwitch::IsChecked, &TSwitch::SetIsChecked)
        .Event("OnChange", static_cast<TNotifyEvent TSwitch::*>(&TWidgetControl::OnChange))
        .Event("OnTracking", &TSwitch::OnTracking)
        .Event("OnSwitch", &TSwitch::OnSwitch);
    PublishedClass<TScrollBar> scrollBar("TScrollBar", "TStyledControl");
    scrollBar.Property("Max", &TScrollBar::Max, &TScrollBar::SetMax)
        .Property("Min", &TScrollBar::Min, &TScrollBar::SetMin)
        .Property("SmallChange", &TScrollBar::SmallChange, &TScrollBar::SetSmallChange)
        .Property("Value", &TScrollBar::Value, &TScrollBar::SetValue)
        .Property("ViewportSize", &TScrollBar::ViewportSize, &TScrollBar::SetViewportSize);
    Orientation(scrollBar).Event("OnChange", &TScrollBar::OnChange);
    PublishedClass<TSmallScrollBar>("TSmallScrollBar", "TScrollBar");
    PublishedClass<TAniIndicator>("TAniIndicator", "TStyledControl")
        .Property(
            "Style", [](const TAniIndicator& c) { return static_cast<int32_t>(c.Style()); },
            [](TAniIndicator& c, int32_t v) {
              c.SetStyle(OrdinalOf(v, TAniIndicatorStyle::Circular, "activity indicator style"));
            });
    PublishedClass<TArcDial>("TArcDial", "TStyledControl")
        .Property("Value", &TArcDial::Value, &TArcDial::SetValue)
        .Event("OnChange", static_cast<TNotifyEvent TArcDial::*>(&TWidgetControl::OnChange));
    PublishedClass<TExpanderButton>("TExpanderButton", "TCustomButton")
        .Property("IsPressed", &TExpanderButton::IsChecked, &TExpanderButton::SetIsChecked)
        .Property("Text", &TExpanderButton::Text, [](TExpanderButton& c, std::string v) { c.SetText(v); });
    PublishedClass<TExpander>("TExpander", "TTextControl")
        .Property("IsExpanded", &TExpander::IsExpanded, &TExpander::SetIsExpanded)
        .Property("Text", &TExpander::Text, [](TExpander& c, std::string v) { c.SetText(v); })
        .Event("OnCheckChange", &TExpander::OnCheckChange);
    PublishedClass<TImageControl>("TImageControl", "TStyledControl")
        .Property(
            "Bitmap", [](const TImageControl& c) { return &c.Bitmap(); },
            [](TImageControl& c, TBitmap* v) { c.SetBitmap(v); })
        .Type(ClassType("TBitmap"))
        .Event("OnChange", &TImageControl::OnChange);
    PublishedClass<TPathLabel>("TPathLabel", "TStyledControl")
        .Property("Data", &TPathLabel::Data, [](TPathLabel& c, std::string v) { c.SetData(v); });
    return true;
  }();
  (void)done;
}

}  // namespace quil::zkw_iformsrtti
