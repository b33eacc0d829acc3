#pragma once
// Private to the UI layer: what turns the Qt events of a control's widget
// into the control's own events.
#include <cstdint>

class QObject;

namespace quil {
class TControl;
}

namespace quil::ui {

// Watches the control's widget until the object returned is freed (or the
// widget is).
QObject* InstallControlEvents(TControl& Control);

// The Windows virtual-key code of a Qt key, 0 for a key without one; and
// back (Qt::Key_unknown for a code without a key).
uint16_t VirtualKeyOf(int QtKey);
int QtKeyOf(uint16_t VirtualKey);

}  // namespace quil::ui
