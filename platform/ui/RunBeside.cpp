// Work beside the message loop: a thread of its own for the work, and this
// thread handling messages meanwhile, with the user's input to the waiting
// window held back until the user's action that ran the work has ended.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/Forms.h"
#include "platform/ui/detail/HeldInput.h"

namespace quil {

namespace ui {

namespace {

// How deeply the deliveries of events are nested on this thread.
thread_local int tDepth = 0;

class HeldInput;
// The held input of the application, on its thread alone.
thread_local HeldInput* tHeld = nullptr;

// The user's clicks and keys for a window in which work runs beside the
// message loop. From the start of the work until the handling of the event
// that ran it has ended (the user's action: a click, a key, a focus that
// moved), the window takes no input but on its open controls (the button
// that stops the work, say): the rest waits, in its order, so that nothing
// the user does meanwhile begins another action inside this one. Once the
// action is over, what waited goes to the window one event after the
// other, as the window would have taken it then: a click moves the focus
// before the keys after it arrive, and a key goes where the focus is when
// its turn comes. Nothing reaches a window behind a modal box: what waits
// for a window that a box, dialog or modal form is about to cover goes, as
// the box would have taken it. A click on a control disabled while the
// action runs is none, and the second press of a double click whose first
// click ran work is part of that click, not another one. Escape, while the
// work runs, is the window's stop button (its first open button): it stops
// the work at once, as a click on that button would, and goes nowhere
// else.
class HeldInput final : public QObject {
public:
  static HeldInput& Instance() {
    if (!tHeld) tHeld = new HeldInput(QCoreApplication::instance());
    return *tHeld;
  }
  ~HeldInput() override {
    if (tHeld == this) tHeld = nullptr;
  }
  HeldInput(const HeldInput&) = delete;
  HeldInput& operator=(const HeldInput&) = delete;

  // Work begins beside the window of Top (if it has one); the controls of
  // Open take their input at once while the action lasts.
  void Begin(QWidget* Top, const std::vector<QWidget*>& Open) {
    if (!FActive) {
      FActive = true;
      FActionDepth = tDepth;
    }
    ++FWorking;
    FWorkSincePress = true;
    if (TWindow* window = Top ? Watch(*Top) : nullptr) {
      window->InAction = true;
      for (QWidget* open : Open) {
        if (!open || std::find(window->Open.begin(), window->Open.end(), open) != window->Open.end()) continue;
        window->Open.emplace_back(open);
        TakeNoClickFocus(*window, *open);
        for (QWidget* inside : open->findChildren<QWidget*>()) TakeNoClickFocus(*window, *inside);
      }
    }
  }

  // The work has ended; what waits for Top's window goes unless Keep.
  void End(QWidget* Top, bool Keep) {
    if (!Keep && Top) Drop([window = Top->windowHandle()](const THeld& Held) { return Held.Window == window; });
    --FWorking;
    // Work run outside the handling of any event ends its action itself.
    if (FWorking == 0 && FActionDepth == 0) EndAction();
  }

  // The delivery of an event has ended: an action begun in it is over.
  void Delivered() {
    if (FActive && FWorking == 0 && tDepth < FActionDepth) EndAction();
  }

  // What waits for windows other than Modal's goes.
  void ModalBegins(const QWidget* Modal) {
    const QWindow* own = Modal ? Modal->windowHandle() : nullptr;
    Drop([own](const THeld& Held) { return Held.Window != own; });
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event == FReplaying) return false;
    switch (Event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        break;
      default:
        return false;
    }
    TWindow* window = Find(Watched);
    return window && Take(*window, *Event);
  }

private:
  // A window in which work ran.
  struct TWindow {
    QPointer<QWindow> Window;
    QPointer<QWidget> Top;
    // Whether work of the action under way runs in it, and the controls
    // open meanwhile.
    bool InAction = false;
    std::vector<QPointer<QWidget>> Open;
    // Buttons whose press went through at once (their release follows
    // it), and buttons of a double click dropped (their release goes too).
    Qt::MouseButtons Passed;
    Qt::MouseButtons Dropped;
    // An Escape pressed stopped the work: its release goes with it.
    bool EscapeTaken = false;
    // The open controls' own ways to the focus, given back at the end.
    std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> Unfocused;
  };

  // An event held, made again when its turn comes: a pointer event's
  // points are shared with the device's, which later events change.
  struct THeld {
    QPointer<QWindow> Window;
    QEvent::Type Type;
    Qt::MouseButton Button = Qt::NoButton;
    QPoint At;
    std::function<std::unique_ptr<QEvent>()> Make;
  };

  explicit HeldInput(QObject* Parent) : QObject(Parent) {}

  TWindow* Find(const QObject* Window) {
    if (!Window) return nullptr;
    for (TWindow& w : FWindows)
      if (w.Window == Window) return &w;
    return nullptr;
  }

  TWindow* Watch(QWidget& Top) {
    QWindow* handle = Top.windowHandle();
    if (!handle) return nullptr;
    if (TWindow* known = Find(handle)) return known;
    std::erase_if(FWindows, [](const TWindow& w) { return !w.Window || !w.Top; });
    handle->installEventFilter(this);
    FWindows.push_back({handle, &Top, false, {}, {}, {}, false, {}});
    return &FWindows.back();
  }

  // A click on an open control while the window's input waits leaves the
  // focus where it is: the keys typed before it find the focus where the
  // user left it, as they would have, had they gone first.
  static void TakeNoClickFocus(TWindow& Window, QWidget& Widget) {
    const Qt::FocusPolicy policy = Widget.focusPolicy();
    if (!(policy & Qt::ClickFocus)) return;
    Window.Unfocused.emplace_back(&Widget, policy);
    Widget.setFocusPolicy(static_cast<Qt::FocusPolicy>(policy & ~Qt::ClickFocus));
  }

  // Whether the window's input waits now: during the action that runs work
  // in it, and while anything waits before it.
  bool Holding(const TWindow& Window) const { return (FActive && Window.InAction) || !FQueue.empty(); }

  // Whether Widget is an open control of the window, or inside one.
  static bool IsOpen(const TWindow& Window, const QWidget* Widget) {
    if (!Window.InAction) return false;
    for (; Widget; Widget = Widget->parentWidget())
      for (const QPointer<QWidget>& open : Window.Open)
        if (open == Widget) return open->isEnabled() && open->isVisible();
    return false;
  }
  static bool OnOpen(const TWindow& Window, QPointF At) {
    return Window.Top && IsOpen(Window, Window.Top->childAt(At.toPoint()));
  }
  static bool OnDisabled(const TWindow& Window, QPointF At) {
    const QWidget* under = Window.Top ? Window.Top->childAt(At.toPoint()) : nullptr;
    return under && !under->isEnabled();
  }

  // Whether the event is taken here (held, or dropped) rather than going
  // to the window now.
  bool Take(TWindow& Window, QEvent& Event) {
    const bool holding = Holding(Window);
    switch (Event.type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        auto& mouse = static_cast<QMouseEvent&>(Event);
        // The second press of a double click comes twice: as a press the
        // window hands to no control, then as the double click itself.
        const bool second =
            mouse.type() == QEvent::MouseButtonDblClick || (mouse.flags() & Qt::MouseEventCreatedDoubleClick);
        if (holding) {
          if (OnOpen(Window, mouse.position())) {
            Window.Passed |= mouse.button();
            return false;
          }
          if (mouse.type() == QEvent::MouseButtonPress && second) return true;
          // A click on a control disabled meanwhile is none, as the user
          // saw; its release goes with it.
          if (OnDisabled(Window, mouse.position())) {
            Window.Dropped |= mouse.button();
            return true;
          }
          Hold(Window, mouse);
          return true;
        }
        if (second && FWorkSincePress) {
          if (mouse.type() == QEvent::MouseButtonDblClick) Window.Dropped |= mouse.button();
          return true;
        }
        if (!second) FWorkSincePress = false;
        return false;
      }
      case QEvent::MouseButtonRelease: {
        auto& mouse = static_cast<QMouseEvent&>(Event);
        if (Window.Dropped & mouse.button()) {
          Window.Dropped &= ~mouse.button();
          return true;
        }
        if (Window.Passed & mouse.button()) {
          Window.Passed &= ~mouse.button();
          return false;
        }
        if (!holding) return false;
        Hold(Window, mouse);
        return true;
      }
      case QEvent::MouseMove: {
        // A move that drags nothing held is no input; one that drags a
        // press dropped goes with it.
        auto& mouse = static_cast<QMouseEvent&>(Event);
        if (!holding) return false;
        if (mouse.buttons() & Window.Dropped) return true;
        if (!(mouse.buttons() & ~Window.Passed)) return false;
        Hold(Window, mouse);
        return true;
      }
      case QEvent::Wheel: {
        auto& wheel = static_cast<QWheelEvent&>(Event);
        if (!holding || OnOpen(Window, wheel.position())) return false;
        if (!OnDisabled(Window, wheel.position())) Hold(Window, wheel);
        return true;
      }
      default: {
        auto& key = static_cast<QKeyEvent&>(Event);
        if (key.key() == Qt::Key_Escape && !key.isAutoRepeat()) {
          // Escape while work runs is the stop button's click; its release
          // goes with it.
          if (key.type() == QEvent::KeyRelease && std::exchange(Window.EscapeTaken, false)) return true;
          if (key.type() == QEvent::KeyPress && FWorking > 0 && Window.InAction) {
            if (QAbstractButton* stop = StopButton(Window)) {
              Window.EscapeTaken = true;
              stop->click();
              return true;
            }
          }
        }
        // A key goes at once to an open control that has the focus, unless
        // held input comes before it, which may move the focus.
        if (!holding || (FQueue.empty() && IsOpen(Window, QApplication::focusWidget()))) return false;
        Hold(Window, static_cast<QKeyEvent&>(Event));
        return true;
      }
    }
  }

  // The window's first open button, enabled and in sight: the one that
  // stops the work.
  static QAbstractButton* StopButton(const TWindow& Window) {
    for (const QPointer<QWidget>& open : Window.Open)
      if (auto* button = qobject_cast<QAbstractButton*>(open.data()); button && IsOpen(Window, button)) return button;
    return nullptr;
  }

  void Hold(TWindow& Window, const QMouseEvent& Mouse) {
    FQueue.push_back({Window.Window, Mouse.type(), Mouse.button(), Mouse.position().toPoint(),
                      [type = Mouse.type(), at = Mouse.position(), scene = Mouse.scenePosition(),
                       global = Mouse.globalPosition(), button = Mouse.button(), buttons = Mouse.buttons(),
                       modifiers = Mouse.modifiers(), device = QPointer(Mouse.pointingDevice())] {
                        return std::make_unique<QMouseEvent>(type, at, scene, global, button, buttons, modifiers,
                                                             Device(device));
                      }});
  }
  void Hold(TWindow& Window, const QWheelEvent& Wheel) {
    FQueue.push_back({Window.Window, Wheel.type(), Qt::NoButton, Wheel.position().toPoint(),
                      [at = Wheel.position(), global = Wheel.globalPosition(), pixels = Wheel.pixelDelta(),
                       angle = Wheel.angleDelta(), buttons = Wheel.buttons(), modifiers = Wheel.modifiers(),
                       phase = Wheel.phase(), inverted = Wheel.inverted(), device = QPointer(Wheel.pointingDevice())] {
                        return std::make_unique<QWheelEvent>(at, global, pixels, angle, buttons, modifiers, phase,
                                                             inverted, Qt::MouseEventNotSynthesized, Device(device));
                      }});
  }
  void Hold(TWindow& Window, const QKeyEvent& Key) {
    std::shared_ptr<QKeyEvent> copy(Key.clone());
    FQueue.push_back(
        {Window.Window, Key.type(), Qt::NoButton, {}, [copy] { return std::unique_ptr<QEvent>(copy->clone()); }});
  }

  // The device of a held event, or the primary one when it is gone.
  static const QPointingDevice* Device(const QPointer<const QPointingDevice>& Held) {
    return Held ? Held.data() : QPointingDevice::primaryPointingDevice();
  }

  template <class Which>
  void Drop(Which&& Dropped) {
    std::erase_if(FQueue, Dropped);
  }

  // The action is over: what waited goes to the windows once the message
  // loop next runs.
  void EndAction() {
    FActive = false;
    for (TWindow& w : FWindows) {
      w.InAction = false;
      w.Open.clear();
      for (auto& [widget, policy] : w.Unfocused)
        if (widget) widget->setFocusPolicy(policy);
      w.Unfocused.clear();
    }
    if (FQueue.empty() || FDrainPosted) return;
    FDrainPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { Drain(); }, Qt::QueuedConnection);
  }

  // Hands what waited to the windows, in its order. An event handed over
  // may begin another action, whose end the rest waits for; input that
  // comes meanwhile waits behind it. One handed over may also open a modal
  // form whose own actions end while it is delivered: what waited for that
  // form goes to it then, from the form's loop, by the same queue.
  void Drain() {
    FDrainPosted = false;
    while (!FActive && !FQueue.empty()) {
      THeld held = std::move(FQueue.front());
      FQueue.pop_front();
      Deliver(held);
    }
  }

  void Deliver(const THeld& Held) {
    QWindow* window = Held.Window;
    TWindow* known = Find(window);
    if (!known || !window->isVisible() || Covered(*window)) return;
    switch (Held.Type) {
      case QEvent::MouseButtonPress:
        FWorkSincePress = false;
        // A press from the system gives the focus before the control
        // hears it; one made here does not.
        if (known->Top) GiveClickFocus(*known->Top, Held.At);
        // The focus moving may have run work, and a box may have dropped
        // what followed; the press itself goes on.
        if (!window->isVisible() || Covered(*window)) return;
        break;
      case QEvent::MouseButtonDblClick:
        if (FWorkSincePress) {
          known->Dropped |= Held.Button;
          return;
        }
        break;
      case QEvent::MouseButtonRelease:
        if (known->Dropped & Held.Button) {
          known->Dropped &= ~Held.Button;
          return;
        }
        break;
      default:
        break;
    }
    const std::unique_ptr<QEvent> event = Held.Make();
    const QEvent* outer = std::exchange(FReplaying, event.get());
    QCoreApplication::sendEvent(window, event.get());
    FReplaying = outer;
  }

  // Whether a modal window keeps the user's input from Window.
  static bool Covered(const QWindow& Window) {
    const QWindow* modal = QGuiApplication::modalWindow();
    if (!modal || modal == &Window) return false;
    if (modal->modality() == Qt::ApplicationModal) return true;
    for (const QWindow* parent = modal->transientParent(); parent; parent = parent->transientParent())
      if (parent == &Window) return true;
    return false;
  }

  static void GiveClickFocus(QWidget& Top, QPoint At) {
    for (QWidget* w = Top.childAt(At); w && !w->isWindow(); w = w->parentWidget())
      if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
        w->setFocus(Qt::MouseFocusReason);
        return;
      }
  }

  // A list: what a window is told stays where it is while more windows
  // come.
  std::list<TWindow> FWindows;
  std::deque<THeld> FQueue;
  // An action under way: work runs (FWorking of them), or has run, in the
  // handling of an event delivered at FActionDepth (0: outside any event).
  bool FActive = false;
  int FActionDepth = 0;
  int FWorking = 0;
  // Work has run since the last press went to a window.
  bool FWorkSincePress = false;
  bool FDrainPosted = false;
  // The held event being handed over, which passes.
  const QEvent* FReplaying = nullptr;
};

// Work beside the window of Top while it lives.
class THold {
public:
  THold(QWidget* Top, std::initializer_list<const TControl*> Open) : FTop(Top) {
    std::vector<QWidget*> open;
    for (const TControl* control : Open)
      if (control) open.push_back(control->Widget());
    HeldInput::Instance().Begin(Top, open);
  }
  THold(QWidget* Top, const std::vector<QWidget*>& Open) : FTop(Top) { HeldInput::Instance().Begin(Top, Open); }
  ~THold() {
    if (tHeld) tHeld->End(FTop, FKeep);
  }
  THold(const THold&) = delete;
  THold& operator=(const THold&) = delete;
  // What the user did meanwhile goes, unheard.
  void Drop() { FKeep = false; }

private:
  QPointer<QWidget> FTop;
  bool FKeep = true;
};

// The windows' closes asked while a wait runs: each stops it, and goes to
// its window once the wait is over.
class TClosesHeld final : public QObject {
public:
  explicit TClosesHeld(std::function<void()> Stop) : FStop(std::move(Stop)) {}
  ~TClosesHeld() override {
    for (const QPointer<QWidget>& top : FClosed)
      if (top)
        QMetaObject::invokeMethod(
            top, [top] { top->close(); }, Qt::QueuedConnection);
  }
  TClosesHeld(const TClosesHeld&) = delete;
  TClosesHeld& operator=(const TClosesHeld&) = delete;

  void Watch(QWidget& Top) {
    if (QWindow* window = Top.windowHandle()) {
      window->installEventFilter(this);
      FWindows.emplace_back(window, &Top);
    }
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::Close) return false;
    for (const auto& [window, top] : FWindows) {
      if (window != Watched || !top) continue;
      if (std::find(FClosed.begin(), FClosed.end(), top) == FClosed.end()) FClosed.emplace_back(top);
      Event->ignore();
      FStop();
      return true;
    }
    return false;
  }

private:
  std::function<void()> FStop;
  std::vector<std::pair<QPointer<QWindow>, QPointer<QWidget>>> FWindows;
  std::vector<QPointer<QWidget>> FClosed;
};

}  // namespace

TDelivery::TDelivery() { ++tDepth; }

TDelivery::~TDelivery() {
  --tDepth;
  if (tHeld) tHeld->Delivered();
}

void ModalBegins(const QWidget* Modal) {
  if (tHeld) tHeld->ModalBegins(Modal);
}

}  // namespace ui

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
    ui::THold hold(Form ? Form->Widget() : nullptr, Open);
    QTimer tick;
    if (OnTick && TickMs > 0) {
      QObject::connect(&tick, &QTimer::timeout, [&OnTick] { CallHandler(OnTick); });
      tick.start(TickMs);
    }
    QEventLoop loop;
    while (!done) loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (KeepInput && !KeepInput()) hold.Drop();
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

void TApplication::WaitStoppable(const std::function<bool()>& Done, const std::function<void()>& Stop) {
  QEventLoop loop;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    while (!Done()) loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    return;
  }
  std::vector<QWidget*> tops;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowHandle()) tops.push_back(top);
  QWidget* active = QApplication::activeWindow();
  if (!active && !tops.empty()) active = tops.front();
  QPointer<QPushButton> button;
  if (active) {
    button = new QPushButton(QStringLiteral("Cancelar"), active);
    button->adjustSize();
    button->move(std::max(active->width() - button->width() - 8, 0),
                 std::max(active->height() - button->height() - 8, 0));
    QObject::connect(button, &QPushButton::clicked, [&Stop] { Stop(); });
    button->raise();
    button->show();
  }
  {
    // Destroyed last: the closes go once the input is no longer held.
    ui::TClosesHeld closes(Stop);
    std::list<ui::THold> holds;
    for (QWidget* top : tops) {
      closes.Watch(*top);
      holds.emplace_back(top, top == active ? std::vector<QWidget*>{button} : std::vector<QWidget*>{});
    }
    while (!Done()) loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  delete button.data();
}

}  // namespace quil
