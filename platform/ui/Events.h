#pragma once
// The typed events of controls and forms beyond TNotifyEvent: mouse and
// wheel, keys, closing, focus, painting, and drag and drop. Coordinates are
// pixels as floats; a handler changes what it may change through its
// reference parameters.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/runtime/Object.h"
#include "foundation/runtime/Variant.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Geometry.h"

namespace quil {

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// The keys and buttons held during an event, as bits.
enum TShiftStateFlag : unsigned {
  ssShift = 1u << 0,
  ssAlt = 1u << 1,
  ssCtrl = 1u << 2,
  ssLeft = 1u << 3,
  ssRight = 1u << 4,
  ssMiddle = 1u << 5,
  ssDouble = 1u << 6,
  ssTouch = 1u << 7,
  ssPen = 1u << 8,
  ssCommand = 1u << 9,
};
using TShiftState = unsigned;

// What travels with a drag: the control it started from, a value, and the
// names of files dragged in from outside.
struct TDragObject {
  TObject* Source = nullptr;
  Variant Data;
  std::vector<std::string> Files;
};

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, float X, float Y)>;
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, bool& Handled)>;
// Key is a virtual-key code, KeyChar the character typed (0 for none).
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, char32_t& KeyChar, TShiftState Shift)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TCanFocusEvent = std::function<void(TObject* Sender, bool& ACanFocus)>;
using TOnPaintEvent = std::function<void(TObject* Sender, TCanvas* Canvas, const TRectF& ARect)>;
using TDragOverEvent =
    std::function<void(TObject* Sender, const TDragObject& Data, const TPointF& Point, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, const TDragObject& Data, const TPointF& Point)>;

}  // namespace quil
