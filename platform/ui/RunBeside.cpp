// Work beside the message loop: a thread of its own for the work, and this
// thread handling messages meanwhile, with the user's input to the waiting
// window held back until the work has ended.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ui/Forms.h"

namespace quil {

namespace {

// The user's clicks and keys for a window, held while work runs beside the
// message loop and handed to it, in their order, once the work has ended:
// the input a window gets while its thread works, as if that thread had
// done the work itself. What lands on the open controls goes through at
// once, and the release of a press that went through follows it. The hold
// sits on the window, before Qt finds the control under the pointer or
// moves the focus, so that nothing of a held click happens before its
// turn; a held key goes to the control that had the focus when it came.
class InputGate final : public QObject {
public:
  InputGate(QWidget& Top, std::initializer_list<const TControl*> Open) : FTop(&Top), FWindow(Top.windowHandle()) {
    for (const TControl* control : Open)
      if (control && control->Widget()) FOpen.emplace_back(control->Widget());
    if (FWindow) FWindow->installEventFilter(this);
  }
  ~InputGate() override {
    if (!FWindow) return;
    FWindow->removeEventFilter(this);
    for (THeld& held : FHeld) Replay(std::move(held));
  }
  // The input held so far goes, unheard.
  void Drop() { FHeld.clear(); }
  InputGate(const InputGate&) = delete;
  InputGate& operator=(const InputGate&) = delete;

protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    switch (Event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove: {
        const auto& mouse = static_cast<const QMouseEvent&>(*Event);
        if (Passes(mouse)) return false;
        Hold(mouse);
        return true;
      }
      case QEvent::Wheel: {
        const auto& wheel = static_cast<const QWheelEvent&>(*Event);
        if (OnOpen(wheel.position())) return false;
        Hold(wheel);
        return true;
      }
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        QWidget* focus = QApplication::focusWidget();
        if (IsOpen(focus)) return false;
        Hold(static_cast<const QKeyEvent&>(*Event), focus);
        return true;
      }
      default:
        return false;
    }
  }

private:
  // A held event, made again when its turn comes: a pointer event's points
  // are shared with the device's, which later events change.
  struct THeld {
    std::function<std::unique_ptr<QEvent>()> Make;
    QPointer<QWidget> Target;  // a key's; none for the window
    bool Press = false;
    QPoint At;
  };

  // A press on an open control goes through, and so does its release; a
  // move that drags nothing is no input.
  bool Passes(const QMouseEvent& Mouse) {
    switch (Mouse.type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        if (!OnOpen(Mouse.position())) return false;
        FPassed |= Mouse.button();
        return true;
      case QEvent::MouseButtonRelease:
        if (!(FPassed & Mouse.button())) return false;
        FPassed &= ~Mouse.button();
        return true;
      default:
        return !(Mouse.buttons() & ~FPassed);
    }
  }

  void Hold(const QMouseEvent& Mouse) {
    FHeld.push_back({[type = Mouse.type(), at = Mouse.position(), scene = Mouse.scenePosition(),
                      global = Mouse.globalPosition(), button = Mouse.button(), buttons = Mouse.buttons(),
                      modifiers = Mouse.modifiers(), device = QPointer(Mouse.pointingDevice())] {
                       return std::make_unique<QMouseEvent>(type, at, scene, global, button, buttons, modifiers,
                                                            Device(device));
                     },
                     nullptr, Mouse.type() == QEvent::MouseButtonPress, Mouse.position().toPoint()});
  }
  void Hold(const QWheelEvent& Wheel) {
    FHeld.push_back({[at = Wheel.position(), global = Wheel.globalPosition(), pixels = Wheel.pixelDelta(),
                      angle = Wheel.angleDelta(), buttons = Wheel.buttons(), modifiers = Wheel.modifiers(),
                      phase = Wheel.phase(), inverted = Wheel.inverted(), device = QPointer(Wheel.pointingDevice())] {
                       return std::make_unique<QWheelEvent>(at, global, pixels, angle, buttons, modifiers, phase,
                                                            inverted, Qt::MouseEventNotSynthesized, Device(device));
                     },
                     nullptr,
                     false,
                     {}});
  }
  void Hold(const QKeyEvent& Key, QWidget* Focus) {
    std::shared_ptr<QKeyEvent> copy(Key.clone());
    FHeld.push_back({[copy] { return std::unique_ptr<QEvent>(copy->clone()); }, Focus, false, {}});
  }

  // The device of a held event, or the primary one when it is gone.
  static const QPointingDevice* Device(const QPointer<const QPointingDevice>& Held) {
    return Held ? Held.data() : QPointingDevice::primaryPointingDevice();
  }

  // Whether Widget is an open control or inside one.
  bool IsOpen(const QWidget* Widget) const {
    for (; Widget; Widget = Widget->parentWidget())
      for (const QPointer<QWidget>& open : FOpen)
        if (open == Widget) return open->isEnabled() && open->isVisible();
    return false;
  }
  bool OnOpen(QPointF At) const { return FTop && IsOpen(FTop->childAt(At.toPoint())); }

  // A held event goes in when the message loop next runs: a key to the
  // control it was meant for, a click to the window, its press giving the
  // focus as a press from the system does.
  void Replay(THeld Held) {
    QMetaObject::invokeMethod(
        FWindow.data(),
        [window = FWindow, top = FTop, held = std::make_shared<THeld>(std::move(Held))] {
          if (!window) return;
          const std::unique_ptr<QEvent> event = held->Make();
          if (held->Target) {
            QCoreApplication::sendEvent(held->Target.data(), event.get());
            return;
          }
          if (held->Press && top) GiveClickFocus(*top, held->At);
          QCoreApplication::sendEvent(window.data(), event.get());
        },
        Qt::QueuedConnection);
  }

  static void GiveClickFocus(QWidget& Top, QPoint At) {
    for (QWidget* w = Top.childAt(At); w && !w->isWindow(); w = w->parentWidget())
      if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
        w->setFocus(Qt::MouseFocusReason);
        return;
      }
  }

  QPointer<QWidget> FTop;
  QPointer<QWindow> FWindow;
  std::vector<QPointer<QWidget>> FOpen;
  std::vector<THeld> FHeld;
  Qt::MouseButtons FPassed;
};

}  // namespace

void TApplication::RunBeside(TForm* Form, std::initializer_list<const TControl*> Open, int TickMs,
                             const std::function<void()>& OnTick, const std::function<void()>& Work,
                             const std::function<bool()>& KeepInput) {
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      Work();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    // Wakes the loop below, which may be waiting for a message.
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(
          app, [] {}, Qt::QueuedConnection);
  });
  struct Joined {
    std::thread& Worker;
    ~Joined() {
      if (Worker.joinable()) Worker.join();
    }
  } joined{worker};
  if (Initialized()) {
    std::optional<InputGate> gate;
    if (Form && Form->Widget()) gate.emplace(*Form->Widget(), Open);
    QTimer tick;
    if (OnTick && TickMs > 0) {
      QObject::connect(&tick, &QTimer::timeout, [&OnTick] { CallHandler(OnTick); });
      tick.start(TickMs);
    }
    QEventLoop loop;
    while (!done) loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (gate && KeepInput && !KeepInput()) gate->Drop();
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quil
