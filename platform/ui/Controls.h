#pragma once
// The visual controls the windows are built of, each a thin owner of one Qt
// widget. A control is created on its parent (a form, panel or group box)
// and is usually a member of its form class, declared after its parent, so
// destruction runs children first. Sizes are pixels at 96 dpi.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Object.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Types.h"
#include "platform/canvas/Geometry.h"
#include "platform/ui/Events.h"
#include "platform/ui/FmxObject.h"

class QObject;
class QWidget;

namespace quil {

namespace ui {
struct TControlAccess;
}

using TNotifyEvent = std::function<void(TObject* Sender)>;

struct TBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TBounds&) const = default;
};

// How a control places itself in its parent: docked to a side (in creation
// order, keeping its height or width), filling what the docked ones leave,
// or centred keeping its size.
enum class TAlignLayout { None, Top, Bottom, Left, Right, Client, Center };

enum class TTextAlign { Leading, Center, Trailing };

struct TFont {
  std::string Family{};  // empty: the application's default family
  double Size = 0;       // points; 0: the default size
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  uint32_t Color = 0;  // 0xAARRGGBB; 0: the style's text colour
  bool operator==(const TFont&) const = default;
};

// A control is an object of the UI tree whose parent, when it is a control
// too, holds its widget. Its children are not freed with it: they are
// members of the form classes, which free them.
class TControl : public TFmxObject {
public:
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  // The parent when it is a control.
  TControl* Parent() const { return dynamic_cast<TControl*>(TFmxObject::Parent()); }
  // The Qt widget (tests reach real input through it).
  QWidget* Widget() const { return FWidget; }

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool Value);
  bool Enabled() const;
  void SetEnabled(bool Value);

  TBounds Bounds() const;
  void SetBounds(int Left, int Top, int Width, int Height);
  // The bounds as a rectangle in the parent's coordinates; set, they are
  // rounded to whole pixels.
  TRectF BoundsRect() const;
  void SetBoundsRect(const TRectF& Value);
  int Width() const { return Bounds().Width; }
  int Height() const { return Bounds().Height; }
  TAlignLayout Align() const { return FAlign; }
  void SetAlign(TAlignLayout Value);

  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& Value);

  // Gives the control the focus unless OnCanFocus refuses it (the focus
  // then stays where it was).
  void SetFocus();
  bool IsFocused() const;
  // Asks for the control to be painted again when messages are next handled.
  void Repaint();
  // Asks for that area (the control's coordinates) to be painted again.
  void InvalidateRect(const TRectF& ARect);
  // Between BeginUpdate and its EndUpdate (they nest) the control and its
  // children are not painted; the last EndUpdate paints them again. An
  // EndUpdate without a BeginUpdate does nothing.
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return FUpdating > 0; }
  // Effects are not drawn by this UI layer: there is nothing to update.
  void UpdateEffects() {}
  // A stored mark that the control is locked in place; Lock sets it on the
  // control and on all its child controls.
  void Lock();
  bool Locked() const { return FLocked; }
  void SetLocked(bool Value) { FLocked = Value; }

  // Draws the control as it looks now (children, OnPainting and OnPaint
  // included) into ACanvas, scaled into ARect, through the canvas's bitmap
  // drawing, so any canvas takes it. AParent plays no part here.
  void PaintTo(TCanvas& ACanvas, const TRectF& ARect, TFmxObject* AParent = nullptr);
  // True during PaintTo.
  bool InPaintTo() const { return FInPaintTo; }
  // The canvas being painted while OnPainting or OnPaint runs, nullptr at
  // any other time.
  TCanvas* Canvas() const { return FCanvas; }

  // Points between the control's own coordinates and its window's.
  TPointF LocalToAbsolute(TPointF Point) const;
  TPointF AbsoluteToLocal(TPointF Point) const;
  // The same as row-vector matrices (the translation in m31, m32): from the
  // control's coordinates to its window's, and back. A vector with W = 1 is
  // a point, with W = 0 a direction, which no translation moves.
  TMatrix AbsoluteMatrix() const;
  TMatrix InvertAbsoluteMatrix() const;
  TVector LocalToAbsoluteVector(TVector Vector) const;
  TVector AbsoluteToLocalVector(TVector Vector) const;
  // Nothing is scaled: pixels at 96 dpi.
  TPointF AbsoluteScale() const { return {1, 1}; }
  // The window's opacity (1 unless the window was made translucent).
  float AbsoluteOpacity() const;
  // No effects are drawn by this UI layer.
  bool AbsoluteHasEffect() const { return false; }
  bool AbsoluteHasDisablePaintEffect() const { return false; }
  bool AbsoluteHasAfterPaintEffect() const { return false; }
  // Whether the point (the window's coordinates) lies on the control.
  bool PointInObject(float X, float Y) const;

  // The control's own rectangle: at the origin, its size.
  TRectF LocalRect() const;
  // The control's rectangle in its window's coordinates.
  TRectF AbsoluteRect() const;
  // What repainting the control covers: its absolute rectangle.
  TRectF UpdateRect() const { return AbsoluteRect(); }
  // The local rectangle united with the bounds of the visible child
  // controls (the control's coordinates).
  TRectF ChildrenRect() const;
  // The part of the local rectangle that all its parents leave visible
  // (the control's coordinates; empty, all 0, when nothing is left).
  TRectF ClipRect() const;

  // Enabled and shown, the control and every parent up to its window.
  bool AbsoluteEnabled() const;
  bool ParentedVisible() const;
  // Whether the control takes the focus.
  bool CanFocus() const;
  void SetCanFocus(bool Value);
  // Stored only: Qt always grabs the mouse for the widget pressed, and the
  // style draws the focus.
  bool AutoCapture() const { return FAutoCapture; }
  void SetAutoCapture(bool Value) { FAutoCapture = Value; }
  bool DisableFocusEffect() const { return FDisableFocusEffect; }
  void SetDisableFocusEffect(bool Value) { FDisableFocusEffect = Value; }
  // The place among the sibling controls in the parent's tab chain (Qt's
  // focus chain); -1 without a parent control. Writing moves the control
  // there (kept within the siblings) and chains the siblings in that order.
  int TabOrder() const;
  void SetTabOrder(int Value);

  // The name of the style the control looks up. There are no style
  // resources here: applying a style runs OnApplyStyleLookup, which happens
  // when the name changes, when ApplyStyleLookup is called and once when
  // the control is first shown.
  const std::string& StyleLookup() const { return FStyleLookup; }
  void SetStyleLookup(std::string Value);
  void ApplyStyleLookup();

  // Places the aligned children again (after a resize of this control).
  void Realign();

  // What the user does to the control. A wheel handler that sets Handled,
  // and a key handler that clears Key and KeyChar, keep the event from the
  // control; a key handler that changes them makes the control receive the
  // new key. A paint handler draws over what the control painted. A
  // drag-over handler's Accept decides whether a drop may happen. A
  // can-focus handler that clears ACanFocus keeps the focus where it was
  // (SetFocus, a click, Tab).
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TNotifyEvent OnResize;
  // The focus came from, or left for, another control of the window (not
  // the window itself being activated or left, nor a popup opening).
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TCanFocusEvent OnCanFocus;
  // Before the control paints itself (what it draws lies beneath), and
  // after (what it draws lies over it).
  TOnPaintEvent OnPainting;
  TOnPaintEvent OnPaint;
  TDragDropEvent OnDragEnter;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TNotifyEvent OnDragLeave;
  // On the control a drag started from, once its drop on a control has
  // been handled.
  TNotifyEvent OnDragEnd;
  TNotifyEvent OnApplyStyleLookup;

  // Only let go by a parent: it belongs to its form class (or to whoever
  // made it).
  bool FreedWithParent() const override { return false; }

  // Whether the widget reports its own clicks (a button), rather than a
  // press and release of the left button over it.
  virtual bool ClicksItself() const { return false; }

protected:
  // Widget becomes the control's own; Parent is null only for forms.
  TControl(TControl* Parent, QWidget* Widget);
  // The widget children are created in.
  virtual QWidget* ClientWidget() const { return FWidget; }
  // The area of ClientWidget that aligned children share.
  virtual TBounds ClientArea() const;
  // The widget that receives the font (the control's own by default).
  virtual QWidget* FontWidget() const { return FWidget; }
  static QWidget* ParentWidgetOf(TControl& Parent) { return Parent.ClientWidget(); }
  // None without a parent (the platform started first: a control may come
  // before any form).
  static QWidget* ParentWidgetOf(TControl* Parent);
  // The widget follows the parent; the children's widgets follow their
  // order, the last one on top.
  void ParentChanged() override;
  void ChildrenChanged() override;

private:
  friend struct ui::TControlAccess;
  template <class F>
  void EachChildControl(F&& Each) const;
  // The child controls in the order of the focus chain.
  std::vector<TControl*> TabChain() const;
  // OnCanFocus's answer (true without a handler).
  bool AskCanFocus();

  QWidget* FWidget;
  // Turns the widget's Qt events into the control's; goes first when the
  // control does.
  QObject* FEvents;
  bool FDestroying = false;
  bool FVisible = true;
  TAlignLayout FAlign = TAlignLayout::None;
  TFont FFont;
  int FUpdating = 0;
  bool FLocked = false;
  bool FInPaintTo = false;
  TCanvas* FCanvas = nullptr;
  bool FAutoCapture = false;
  bool FDisableFocusEffect = false;
  std::string FStyleLookup;
  // Whether the control was shown once (and its style applied then).
  bool FShown = false;
};

class TLabel : public TControl {
public:
  explicit TLabel(TControl& Parent) : TLabel(&Parent) {}
  // Without a parent until it is given one.
  TLabel() : TLabel(nullptr) {}
  std::string Text() const;
  void SetText(std::string_view Value);
  void SetTextAlign(TTextAlign Value);
  void SetWordWrap(bool Value);

private:
  explicit TLabel(TControl* Parent);
};

class TButton : public TControl {
public:
  explicit TButton(TControl& Parent) : TButton(&Parent) {}
  // Without a parent until it is given one.
  TButton() : TButton(nullptr) {}
  std::string Text() const;
  void SetText(std::string_view Value);
  // Runs OnClick as a click would; what it raises reaches the caller.
  void Click();
  bool ClicksItself() const override { return true; }

private:
  explicit TButton(TControl* Parent);
};

class TPanel : public TControl {
public:
  explicit TPanel(TControl& Parent) : TPanel(&Parent) {}
  TPanel() : TPanel(nullptr) {}

private:
  explicit TPanel(TControl* Parent);
};

// A box that is checked or not, with its text beside it.
class TCheckBox : public TControl {
public:
  explicit TCheckBox(TControl& Parent) : TCheckBox(&Parent) {}
  TCheckBox() : TCheckBox(nullptr) {}
  std::string Text() const;
  void SetText(std::string_view Value);
  bool IsChecked() const;
  void SetIsChecked(bool Value);

  // The box was checked or cleared.
  TNotifyEvent OnChange;

protected:
  TCheckBox(TControl* Parent, QWidget* Widget);

private:
  explicit TCheckBox(TControl* Parent);
};

// One of the choices among its parent's radio buttons: checking it clears
// the others.
class TRadioButton : public TCheckBox {
public:
  explicit TRadioButton(TControl& Parent) : TRadioButton(&Parent) {}
  TRadioButton() : TRadioButton(nullptr) {}

private:
  explicit TRadioButton(TControl* Parent);
};

// A titled frame around controls. Its children are placed in the box's own
// coordinates (0, 0 is the box's top left corner, above the title), and
// aligned children share the inside of the frame, below the title.
class TGroupBox : public TControl {
public:
  explicit TGroupBox(TControl& Parent) : TGroupBox(&Parent) {}
  TGroupBox() : TGroupBox(nullptr) {}
  std::string Text() const;
  void SetText(std::string_view Value);

protected:
  QWidget* ClientWidget() const override { return FClient; }
  TBounds ClientArea() const override;

private:
  explicit TGroupBox(TControl* Parent);
  QWidget* FClient = nullptr;
};

// A picture scaled to fit the control, keeping its proportions.
class TImage : public TControl {
public:
  explicit TImage(TControl& Parent);
  // EFOpenError for a missing file; Exception for bytes of no known
  // picture format.
  void LoadFromFile(const std::string& FileName);
  void LoadFromBytes(std::string_view Bytes);
  bool Empty() const;
};

class TProgressBar : public TControl {
public:
  explicit TProgressBar(TControl& Parent) : TProgressBar(&Parent) {}
  TProgressBar() : TProgressBar(nullptr) {}
  double Min() const { return FMin; }
  void SetMin(double Value);
  double Max() const { return FMax; }
  void SetMax(double Value);
  double Value() const { return FValue; }
  // Kept between Min and Max.
  void SetValue(double Value);
  // Whether the bar shows only that work goes on, how much of it is done
  // being unknown: a busy bar, whatever its value (kept meanwhile).
  bool Indeterminate() const { return FIndeterminate; }
  void SetIndeterminate(bool Value);

private:
  explicit TProgressBar(TControl* Parent);
  void Refresh();
  double FMin = 0;
  double FMax = 100;
  double FValue = 0;
  bool FIndeterminate = false;
};

class DateEditKeys;

// A date picker showing its value through a date-time format of the
// process-wide format settings. Besides its calendar, the keys change it as
// in any date edit: one day, month or year of the text is selected (by a
// click, Left and Right, Home and End, a typed separator), Up and Down step
// it by one, Page Up and Page Down step the part above it (the month of a
// day, the year of a month, ten years of a year), and digits typed write it
// ("3" or "03" for March, then "2021"; a part is taken once complete, when
// the selection moves on, or when it is left; a digit that makes no date,
// "13" for a month, is refused, the date shown before stays and the part
// stays selected). Steps keep the day where the month has it, and the time.
class TDateEdit : public TControl {
public:
  explicit TDateEdit(TControl& Parent);
  ~TDateEdit() override;
  TDateTime DateTime() const { return FDateTime; }
  void SetDateTime(TDateTime Value);
  TDateTime Date() const;
  const std::string& Format() const { return FFormat; }
  // Empty: the short date format.
  void SetFormat(std::string Value);
  // The value as displayed.
  std::string Text() const;

  // The user picked another date.
  TNotifyEvent OnChange;

private:
  friend class DateEditKeys;
  void Refresh();
  void Pick(int Year, int Month, int Day);
  void OpenCalendar();
  // The user's change: OnChange when the value is another.
  void Change(TDateTime Value);

  TDateTime FDateTime = 0;
  std::string FFormat;
  std::unique_ptr<QWidget> FCalendar;
  // The part of the text the keys change (its place among the days, months
  // and years of the text), and the digits typed into it while more may
  // follow (the "1" of October, a year's first ones).
  int FSection = 0;
  std::string FTyped;
  DateEditKeys* FKeys;
};

}  // namespace quil
