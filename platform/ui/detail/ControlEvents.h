#pragma once
// Private to the UI layer: what turns the Qt events of a control's widget
// into the control's own events.
#include <cstdint>

#include "platform/ui/Controls.h"

class QFocusEvent;
class QObject;

namespace quil::ui {

// Watches the control's widget until the object returned is freed (or the
// widget is).
QObject* InstallControlEvents(TControl& Control);

// Whether a focus event moves the focus between controls: not the window
// being activated or left, nor a popup opening.
bool MovesBetweenControls(const QFocusEvent& Event);

// The Windows virtual-key code of a Qt key, 0 for a key without one; and
// back (Qt::Key_unknown for a code without a key).
uint16_t VirtualKeyOf(int QtKey);
int QtKeyOf(uint16_t VirtualKey);

// While it lives, the control has been allowed the focus: the focus events
// of the change under way do not ask its OnCanFocus again.
class TFocusGrant {
public:
  explicit TFocusGrant(TControl& Control);
  ~TFocusGrant();
  TFocusGrant(const TFocusGrant&) = delete;
  TFocusGrant& operator=(const TFocusGrant&) = delete;
};

// What the event code reaches inside a control.
struct TControlAccess {
  static bool AskCanFocus(TControl& Control) { return Control.AskCanFocus(); }
  // Sets the canvas of the paint handlers; returns the one it replaces.
  static TCanvas* SetCanvas(TControl& Control, TCanvas* Canvas) {
    TCanvas* previous = Control.FCanvas;
    Control.FCanvas = Canvas;
    return previous;
  }
  // True the first time only.
  static bool FirstShow(TControl& Control) {
    if (Control.FShown) return false;
    Control.FShown = true;
    return true;
  }
};

}  // namespace quil::ui
