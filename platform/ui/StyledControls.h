#pragma once
// The smaller controls of a window: the flat speed button, the image
// control that shows a bitmap, and the controls that the toolkit has no
// class of their own for (panels with a pointer, bars, grips, the switch,
// the dial, the activity indicator, the expander, ...), which stand on the
// nearest Qt widget through one widget control. Each is still a class of
// its own, so that the class registry tells them apart.
#include <memory>
#include <string>
#include <string_view>

#include "platform/canvas/Canvas.h"
#include "platform/ui/Controls.h"

class QAbstractButton;
class QAbstractSlider;

namespace quil {

// A flat button, for tool bars; one that StaysPressed is pressed by a
// click and let go by the next.
class TSpeedButton : public TControl {
public:
  explicit TSpeedButton(TControl& Parent) : TSpeedButton(&Parent) {}
  TSpeedButton() : TSpeedButton(nullptr) {}
  std::string Text() const;
  void SetText(std::string_view Value);
  bool StaysPressed() const;
  void SetStaysPressed(bool Value);
  bool IsPressed() const;
  // Only a button that stays pressed can be.
  void SetIsPressed(bool Value);
  // Runs OnClick as a click would; what it raises reaches the caller.
  void Click();
  bool ClicksItself() const override { return true; }

private:
  explicit TSpeedButton(TControl* Parent);
};

namespace ui {
class TControlBitmap;
}

// Shows its bitmap scaled to fit, keeping its proportions. The bitmap is
// the control's own: loading, resizing or drawing on it shows at once.
class TImageControl : public TControl {
public:
  explicit TImageControl(TControl& Parent) : TImageControl(&Parent) {}
  TImageControl() : TImageControl(nullptr) {}
  ~TImageControl() override;
  TBitmap& Bitmap() const;
  // Copies Value's picture (none clears it).
  void SetBitmap(const TBitmap* Value);

  // The picture changed: loaded, assigned, resized, turned, or drawn on
  // (once a scene ends, or after each drawing outside a scene).
  TNotifyEvent OnChange;

private:
  explicit TImageControl(TControl* Parent);
  void Changed();
  std::unique_ptr<ui::TControlBitmap> FBitmap;
};

// A control on the Qt widget nearest to what it stands for, offering the
// text, the value and the check where that widget has them; elsewhere they
// read empty, 0 and false, and writing them does nothing.
class TWidgetControl : public TControl {
public:
  std::string Text() const;
  void SetText(std::string_view Value);
  double Value() const;
  void SetValue(double Value);
  bool IsChecked() const;
  void SetIsChecked(bool Value);
  bool ClicksItself() const override;

  // The value or the check changed, by the user or by the program.
  TNotifyEvent OnChange;

protected:
  enum class TKind {
    CalloutPanel,
    StatusBar,
    ToolBar,
    SizeGrip,
    Splitter,
    Thumb,
    Switch,
    AniIndicator,
    ArcDial,
    ExpanderButton,
    Expander,
    PathLabel
  };
  TWidgetControl(TControl* Parent, TKind Kind);
  QWidget* ClientWidget() const override;
  // After the value or the check changed; runs OnChange.
  virtual void Changed();

private:
  // The widget and the parts of it that hold what the control offers.
  struct TParts {
    QWidget* Widget = nullptr;
    QWidget* Client = nullptr;  // none: the widget itself
    QAbstractButton* Text = nullptr;
    QAbstractButton* Check = nullptr;
    QAbstractSlider* Value = nullptr;
    double Scale = 1;  // slider steps per unit of the value
  };
  static TParts Make(TKind Kind, QWidget* Parent);
  TWidgetControl(TControl* Parent, const TParts& Parts);
  TParts FParts;
};

// A panel with a pointer towards what it tells about; a container.
class TCalloutPanel : public TWidgetControl {
public:
  explicit TCalloutPanel(TControl& Parent) : TCalloutPanel(&Parent) {}
  TCalloutPanel() : TCalloutPanel(nullptr) {}

private:
  explicit TCalloutPanel(TControl* Parent) : TWidgetControl(Parent, TKind::CalloutPanel) {}
};

// The strip at a window's foot that holds its status; a container.
class TStatusBar : public TWidgetControl {
public:
  explicit TStatusBar(TControl& Parent) : TStatusBar(&Parent) {}
  TStatusBar() : TStatusBar(nullptr) {}

private:
  explicit TStatusBar(TControl* Parent) : TWidgetControl(Parent, TKind::StatusBar) {}
};

// The strip that holds a window's speed buttons; a container.
class TToolBar : public TWidgetControl {
public:
  explicit TToolBar(TControl& Parent) : TToolBar(&Parent) {}
  TToolBar() : TToolBar(nullptr) {}

private:
  explicit TToolBar(TControl* Parent) : TWidgetControl(Parent, TKind::ToolBar) {}
};

// Dragged, resizes its window.
class TSizeGrip : public TWidgetControl {
public:
  explicit TSizeGrip(TControl& Parent) : TSizeGrip(&Parent) {}
  TSizeGrip() : TSizeGrip(nullptr) {}

private:
  explicit TSizeGrip(TControl* Parent) : TWidgetControl(Parent, TKind::SizeGrip) {}
};

// The bar between two parts of a window, shown with the splitting cursor.
class TSplitter : public TWidgetControl {
public:
  explicit TSplitter(TControl& Parent) : TSplitter(&Parent) {}
  TSplitter() : TSplitter(nullptr) {}

private:
  explicit TSplitter(TControl* Parent) : TWidgetControl(Parent, TKind::Splitter) {}
};

// The raised knob of a track or a scroll bar, on its own.
class TThumb : public TWidgetControl {
public:
  explicit TThumb(TControl& Parent) : TThumb(&Parent) {}
  TThumb() : TThumb(nullptr) {}

private:
  explicit TThumb(TControl* Parent) : TWidgetControl(Parent, TKind::Thumb) {}
};

// On or off (IsChecked); a click switches it.
class TSwitch : public TWidgetControl {
public:
  explicit TSwitch(TControl& Parent) : TSwitch(&Parent) {}
  TSwitch() : TSwitch(nullptr) {}

  // It was switched (after OnChange), by the user or by the program.
  TNotifyEvent OnSwitch;
  // A switch has no thumb to drag: never runs.
  TNotifyEvent OnTracking;

protected:
  void Changed() override;

private:
  explicit TSwitch(TControl* Parent) : TWidgetControl(Parent, TKind::Switch) {}
};

enum class TAniIndicatorStyle { Linear, Circular };

// Moves for as long as it is enabled and shown, telling that work goes on.
class TAniIndicator : public TWidgetControl {
public:
  explicit TAniIndicator(TControl& Parent) : TAniIndicator(&Parent) {}
  TAniIndicator() : TAniIndicator(nullptr) {}
  TAniIndicatorStyle Style() const;
  void SetStyle(TAniIndicatorStyle Value);
  bool Animating() const;
  // How many steps it has moved on, a twentieth of its round each.
  int Frames() const;

private:
  explicit TAniIndicator(TControl* Parent) : TWidgetControl(Parent, TKind::AniIndicator) {}
};

// A knob turned all the way round; Value is its angle in degrees, from 0
// up to 360, in tenths of a degree.
class TArcDial : public TWidgetControl {
public:
  explicit TArcDial(TControl& Parent) : TArcDial(&Parent) {}
  TArcDial() : TArcDial(nullptr) {}

private:
  explicit TArcDial(TControl* Parent) : TWidgetControl(Parent, TKind::ArcDial) {}
};

// The arrow button of an expander: a click turns it down (IsChecked) or
// back.
class TExpanderButton : public TWidgetControl {
public:
  explicit TExpanderButton(TControl& Parent) : TExpanderButton(&Parent) {}
  TExpanderButton() : TExpanderButton(nullptr) {}

private:
  explicit TExpanderButton(TControl* Parent) : TWidgetControl(Parent, TKind::ExpanderButton) {}
};

// A container under a header (Text) whose button shows or hides it: a
// collapsed expander is only as high as its header, and gets its height
// back when expanded again.
class TExpander : public TWidgetControl {
public:
  explicit TExpander(TControl& Parent) : TExpander(&Parent) {}
  TExpander() : TExpander(nullptr) {}
  bool IsExpanded() const { return IsChecked(); }
  void SetIsExpanded(bool Value) { SetIsChecked(Value); }

  // It was expanded or collapsed, by the user or by the program.
  TNotifyEvent OnCheckChange;

protected:
  void Changed() override;

private:
  explicit TExpander(TControl* Parent);
  int FExpandedHeight = 0;
};

// Shows a shape given as path data (SVG path text), scaled to fit, in the
// colour of the text.
class TPathLabel : public TWidgetControl {
public:
  explicit TPathLabel(TControl& Parent) : TPathLabel(&Parent) {}
  TPathLabel() : TPathLabel(nullptr) {}
  std::string Data() const;
  // EInvalidGraphic for text that is no path; the shape stays as it was.
  void SetData(std::string_view Value);

private:
  explicit TPathLabel(TControl* Parent) : TWidgetControl(Parent, TKind::PathLabel) {}
};

}  // namespace quil
