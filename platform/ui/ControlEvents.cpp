#include "platform/ui/detail/ControlEvents.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWheelEvent>
#include <QWidget>
#include <string>

#include "foundation/runtime/Utf8.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/detail/QtCanvas.h"
#include "platform/ui/detail/QtGlue.h"

namespace quil::ui {

namespace {

struct TKeyPair {
  int Qt;
  uint16_t Vk;
};

// Keys whose code is not their character's.
constexpr TKeyPair kKeys[] = {
    {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},          {Qt::Key_Return, 13}, {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},    {Qt::Key_Control, 17},     {Qt::Key_Alt, 18},    {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20}, {Qt::Key_Escape, 27},      {Qt::Key_Space, 32},  {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},         {Qt::Key_Home, 36},   {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},       {Qt::Key_Right, 39},       {Qt::Key_Down, 40},   {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},   {Qt::Key_Help, 47},        {Qt::Key_Meta, 91},   {Qt::Key_Menu, 93},
    {Qt::Key_NumLock, 144}, {Qt::Key_ScrollLock, 145},
};

TShiftState ShiftOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons = Qt::NoButton) {
  TShiftState shift = 0;
  if (Modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (Modifiers & Qt::AltModifier) shift |= ssAlt;
  if (Modifiers & Qt::ControlModifier) shift |= ssCtrl;
  if (Modifiers & Qt::MetaModifier) shift |= ssCommand;
  if (Buttons & Qt::LeftButton) shift |= ssLeft;
  if (Buttons & Qt::RightButton) shift |= ssRight;
  if (Buttons & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

TMouseButton ButtonOf(Qt::MouseButton Button) {
  if (Button == Qt::RightButton) return mbRight;
  if (Button == Qt::MiddleButton) return mbMiddle;
  return mbLeft;
}

// The widget's control is kept on it, for the drag sources.
constexpr const char* kControlProperty = "quilControl";

TControl* ControlOf(const QWidget* Widget) {
  return static_cast<TControl*>(Widget->property(kControlProperty).value<void*>());
}

// The control a widget belongs to: its own, or the nearest parent's.
TControl* OwnerOf(const QWidget* Widget) {
  TControl* control = nullptr;
  for (const QWidget* w = Widget; w && !control; w = w->parentWidget()) control = ControlOf(w);
  return control;
}

// The widget a drag was started from. The event names it while Qt runs the
// drag; a platform that runs no drag loop (the headless one) names none,
// and then the drag object alive, a child of the widget it was started
// from, tells.
QWidget* DragSourceOf(const QDropEvent& Event) {
  if (auto* source = qobject_cast<QWidget*>(Event.source())) return source;
  for (QWidget* w : QApplication::allWidgets())
    if (w->findChild<QDrag*>(QString(), Qt::FindDirectChildrenOnly)) return w;
  return nullptr;
}

TDragObject DragOf(const QDropEvent& Event) {
  TDragObject drag;
  // The control whose widget started the drag, when it is one of ours.
  drag.Source = OwnerOf(DragSourceOf(Event));
  if (const QMimeData* mime = Event.mimeData()) {
    if (mime->hasText()) drag.Data = Variant(FromQ(mime->text()));
    for (const QUrl& url : mime->urls())
      if (url.isLocalFile()) drag.Files.push_back(FromQ(url.toLocalFile()));
  }
  return drag;
}

// --- The focus gate ---------------------------------------------------------------------------
//
// A control's OnCanFocus is asked before it takes the focus. Qt moves the
// focus first and tells afterwards (the widget that lost it, then the one
// that got it), so the question is put as early as Qt allows: SetFocus asks
// before it moves anything; a control losing the focus asks the one taking
// it (Qt names the new focus widget by then), and on a refusal takes the
// focus back before the other is told; otherwise the control asks itself as
// the focus comes in, and gives it back on a refusal. Neither the refused
// move nor the way back counts as entering or leaving.

struct TFocusGate {
  // The focus widget before the change being delivered: Qt announces a
  // change only after its focus events.
  QPointer<QWidget> Before;
  // The control allowed the focus in the change under way.
  ObjectRef Granted;
  // The focus going back: no entering or leaving.
  int Restoring = 0;
  // The application whose focus changes are followed.
  QPointer<QObject> Watched;
};

TFocusGate& Gate() {
  static TFocusGate gate;
  return gate;
}

void WatchFocus() {
  TFocusGate& gate = Gate();
  if (!qApp || gate.Watched == qApp) return;
  gate.Watched = qApp;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* Now) {
    Gate().Before = Now;
    Gate().Granted = ObjectRef();
  });
}

// OnCanFocus's answer; a handler that raises refuses (its exception is
// reported as any handler's).
bool Ask(TControl& Control) {
  bool allowed = false;
  CallHandler([&] { allowed = TControlAccess::AskCanFocus(Control); });
  return allowed;
}

// The focus goes back to Keeper, or to no widget when Keeper cannot take it.
void GiveBack(QWidget* Keeper) {
  TFocusGate& gate = Gate();
  ++gate.Restoring;
  QWidget* focus = QApplication::focusWidget();
  if (Keeper && Keeper != focus && Keeper->isVisible() && Keeper->isEnabled())
    Keeper->setFocus(Qt::OtherFocusReason);
  else if (focus)
    focus->clearFocus();
  --gate.Restoring;
}

class ControlEvents : public QObject {
public:
  ControlEvents(TControl& Control, QWidget* Widget) : QObject(Widget), FControl(Control), FWidget(Widget) {}

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched != FWidget || FReentered) return false;
    bool consumed = false;
    CallHandler([&] { consumed = Handle(*Event); });
    return consumed;
  }

private:
  bool Handle(QEvent& Event) {
    TControl& c = FControl;
    switch (Event.type()) {
      case QEvent::MouseButtonPress: {
        auto& e = static_cast<QMouseEvent&>(Event);
        if (c.OnMouseDown)
          c.OnMouseDown(&c, ButtonOf(e.button()), ShiftOf(e.modifiers(), e.buttons()),
                        static_cast<float>(e.position().x()), static_cast<float>(e.position().y()));
        return false;
      }
      case QEvent::MouseButtonRelease: {
        auto& e = static_cast<QMouseEvent&>(Event);
        if (c.OnMouseUp)
          c.OnMouseUp(&c, ButtonOf(e.button()), ShiftOf(e.modifiers(), e.buttons()),
                      static_cast<float>(e.position().x()), static_cast<float>(e.position().y()));
        if (e.button() == Qt::LeftButton && !c.ClicksItself() && c.OnClick &&
            FWidget->rect().contains(e.position().toPoint()))
          c.OnClick(&c);
        return false;
      }
      case QEvent::MouseButtonDblClick:
        if (c.OnDblClick) c.OnDblClick(&c);
        return false;
      case QEvent::MouseMove: {
        auto& e = static_cast<QMouseEvent&>(Event);
        if (c.OnMouseMove)
          c.OnMouseMove(&c, ShiftOf(e.modifiers(), e.buttons()), static_cast<float>(e.position().x()),
                        static_cast<float>(e.position().y()));
        return false;
      }
      case QEvent::Wheel: {
        auto& e = static_cast<QWheelEvent&>(Event);
        if (!c.OnMouseWheel) return false;
        bool handled = false;
        c.OnMouseWheel(&c, ShiftOf(e.modifiers(), e.buttons()), e.angleDelta().y(), handled);
        if (handled) e.accept();
        return handled;
      }
      case QEvent::Enter:
        if (c.OnMouseEnter) c.OnMouseEnter(&c);
        return false;
      case QEvent::Leave:
        if (c.OnMouseLeave) c.OnMouseLeave(&c);
        return false;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return Key(static_cast<QKeyEvent&>(Event));
      case QEvent::FocusIn:
      case QEvent::FocusOut: {
        if (!MovesBetweenControls(static_cast<QFocusEvent&>(Event))) return false;
        if (Gate().Restoring > 0) return false;
        const bool entering = Event.type() == QEvent::FocusIn;
        if (!(entering ? Enter() : Leave())) return false;
        const TNotifyEvent& handler = entering ? c.OnEnter : c.OnExit;
        if (handler) handler(&c);
        return false;
      }
      case QEvent::Resize:
        if (c.OnResize) c.OnResize(&c);
        return false;
      case QEvent::Show:
        if (TControlAccess::FirstShow(c)) c.ApplyStyleLookup();
        return false;
      case QEvent::Paint:
        return Paint(Event);
      case QEvent::DragEnter:
      case QEvent::DragMove:
        return DragOver(static_cast<QDragMoveEvent&>(Event));
      case QEvent::DragLeave:
        if (!c.OnDragLeave) return false;
        c.OnDragLeave(&c);
        return true;
      case QEvent::Drop:
        return Drop(static_cast<QDropEvent&>(Event));
      default:
        return false;
    }
  }

  bool Key(QKeyEvent& Event) {
    TControl& c = FControl;
    const bool down = Event.type() == QEvent::KeyPress;
    const TKeyEvent& handler = down ? c.OnKeyDown : c.OnKeyUp;
    if (!handler) return false;
    const uint16_t key = VirtualKeyOf(Event.key());
    const std::u32string typed = Utf8ToU32(FromQ(Event.text()));
    const char32_t keyChar = typed.size() == 1 && typed[0] >= 32 ? typed[0] : 0;
    uint16_t newKey = key;
    char32_t newChar = keyChar;
    handler(&c, newKey, newChar, ShiftOf(Event.modifiers()));
    if (newKey == key && newChar == keyChar) return false;
    if (newKey == 0 && newChar == 0) return true;
    // The control gets the key the handler made instead.
    const int qtKey = newKey != 0 ? QtKeyOf(newKey) : Qt::Key_unknown;
    const QString text = newChar != 0 ? ToQ(U32ToUtf8(std::u32string(1, newChar))) : QString();
    QKeyEvent replacement(Event.type(), qtKey, Event.modifiers(), text);
    PassOn(replacement);
    return true;
  }

  // Whether the control enters: it is allowed the focus (else the focus
  // goes back where it was).
  bool Enter() {
    TFocusGate& gate = Gate();
    const bool granted = gate.Granted.Get() == &FControl;
    gate.Granted = ObjectRef();
    if (granted || Ask(FControl)) return true;
    GiveBack(gate.Before);
    return false;
  }

  // Whether the control leaves: the control taking the focus is allowed it
  // (else the focus comes straight back here).
  bool Leave() {
    TFocusGate& gate = Gate();
    TControl* next = OwnerOf(QApplication::focusWidget());
    if (!next || next == &FControl || gate.Granted.Get() == next) return true;
    const ObjectRef asked(next);
    if (!Ask(*next)) {
      GiveBack(FWidget);
      return false;
    }
    gate.Granted = asked;
    return true;
  }

  // Draws what a paint handler draws on a transparent layer of the
  // widget's size over the widget, the handler's canvas being the control's
  // meanwhile.
  void PaintLayer(const TOnPaintEvent& Handler) {
    TControl& c = FControl;
    TQtBitmap layer(FWidget->width(), FWidget->height());
    {
      TCanvas* previous = TControlAccess::SetCanvas(c, &layer.Canvas());
      struct TRestore {
        TControl& Control;
        TCanvas* Previous;
        ~TRestore() { TControlAccess::SetCanvas(Control, Previous); }
      } restore{c, previous};
      Handler(&c, &layer.Canvas(),
              TRectF{0, 0, static_cast<float>(FWidget->width()), static_cast<float>(FWidget->height())});
    }
    QPainter painter(FWidget);
    painter.drawImage(0, 0, layer.Image());
  }

  bool Paint(QEvent& Event) {
    TControl& c = FControl;
    if (!c.OnPainting && !c.OnPaint) return false;
    // OnPainting draws beneath what the widget paints, OnPaint over it.
    if (c.OnPainting) PaintLayer(c.OnPainting);
    PassOn(Event);
    if (c.OnPaint) PaintLayer(c.OnPaint);
    return true;
  }

  bool Drop(QDropEvent& Event) {
    TControl& c = FControl;
    const TDragObject drag = DragOf(Event);
    const ObjectRef source(drag.Source);
    auto* from = dynamic_cast<TControl*>(drag.Source);
    const bool ends = from && from->OnDragEnd;
    if (c.OnDragDrop) {
      c.OnDragDrop(&c, drag,
                   TPointF{static_cast<float>(Event.position().x()), static_cast<float>(Event.position().y())});
      Event.acceptProposedAction();
    } else if (ends) {
      // The widget takes the drop as it would, before the drag ends.
      PassOn(Event);
    } else {
      return false;
    }
    // The drop handler may have freed the source.
    if (auto* ended = source.As<TControl>(); ended && ended->OnDragEnd) ended->OnDragEnd(ended);
    return true;
  }

  bool DragOver(QDragMoveEvent& Event) {
    TControl& c = FControl;
    const TPointF point{static_cast<float>(Event.position().x()), static_cast<float>(Event.position().y())};
    const TDragObject drag = DragOf(Event);
    if (Event.type() == QEvent::DragEnter && c.OnDragEnter) c.OnDragEnter(&c, drag, point);
    if (!c.OnDragOver) return Event.type() == QEvent::DragEnter && c.OnDragEnter;
    bool accept = false;
    c.OnDragOver(&c, drag, point, accept);
    if (accept)
      Event.acceptProposedAction();
    else
      Event.ignore();
    return true;
  }

  // The widget handles the event itself, as it would without this filter.
  void PassOn(QEvent& Event) {
    FReentered = true;
    static_cast<QObject*>(FWidget)->event(&Event);
    FReentered = false;
  }

  TControl& FControl;
  QWidget* FWidget;
  bool FReentered = false;
};

}  // namespace

TFocusGrant::TFocusGrant(TControl& Control) { Gate().Granted = ObjectRef(&Control); }

TFocusGrant::~TFocusGrant() { Gate().Granted = ObjectRef(); }

QObject* InstallControlEvents(TControl& Control) {
  WatchFocus();
  QWidget* widget = Control.Widget();
  auto* events = new ControlEvents(Control, widget);
  widget->installEventFilter(events);
  widget->setProperty(kControlProperty, QVariant::fromValue<void*>(&Control));
  widget->setAcceptDrops(true);
  return events;
}

bool MovesBetweenControls(const QFocusEvent& Event) {
  return Event.reason() != Qt::ActiveWindowFocusReason && Event.reason() != Qt::PopupFocusReason;
}

uint16_t VirtualKeyOf(int QtKey) {
  if ((QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) || (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9))
    return static_cast<uint16_t>(QtKey);
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return static_cast<uint16_t>(112 + (QtKey - Qt::Key_F1));
  for (const TKeyPair& pair : kKeys)
    if (pair.Qt == QtKey) return pair.Vk;
  return 0;
}

int QtKeyOf(uint16_t VirtualKey) {
  if ((VirtualKey >= 'A' && VirtualKey <= 'Z') || (VirtualKey >= '0' && VirtualKey <= '9')) return VirtualKey;
  if (VirtualKey >= 112 && VirtualKey <= 135) return Qt::Key_F1 + (VirtualKey - 112);
  for (const TKeyPair& pair : kKeys)
    if (pair.Vk == VirtualKey) return pair.Qt;
  return Qt::Key_unknown;
}

}  // namespace quil::ui
