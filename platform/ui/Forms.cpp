/*
 * Puts top-level windows and the program's message loop on Qt. A form's widget turns the window's
 * close and activation events into calls on the form; closing asks the form's handlers first, then
 * hides it, and ends the program when it is the main form. The one application object owns the Qt
 * application and the forms made through it, and Qt has to exist before the first form's widget. A
 * released form is freed by a queued call, so the handler that released it can finish first.
 * Finalize has to come after the loop has ended and before the process leaves main.
 */
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QFileInfo>
#include <QImage>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QTranslator>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "foundation/runtime/ObjectRegistry.h"
#include "foundation/runtime/Streams.h"
#include "platform/ui/detail/HeldInput.h"
#include "platform/ui/detail/QtGlue.h"

namespace quil {

// A global, so its destructor runs after main has returned; the forms are freed only if Finalize
// ran before that.
TApplication Application;

using ui::FromQ;
using ui::ToQ;

namespace {

class FormWidget : public ui::AligningWidget<QWidget> {
public:
  explicit FormWidget(TForm& Form) : FForm(Form) {}

protected:
  // The window's close command goes through the form's own closing.
  void closeEvent(QCloseEvent* Event) override {
    // Ignoring the event keeps Qt from closing the window by itself: whether it goes is decided in
    // Close, where a handler may refuse.
    Event->ignore();
    CallHandler([this] { FForm.Close(); });
  }

  bool event(QEvent* Event) override {
    if (Event->type() == QEvent::WindowActivate || Event->type() == QEvent::WindowDeactivate) {
      const TNotifyEvent& handler = Event->type() == QEvent::WindowActivate ? FForm.OnActivate : FForm.OnDeactivate;
      if (handler) CallHandler([&] { handler(&FForm); });
    }
    // Runs whether or not a handler raised, because CallHandler lets nothing out, so Qt's own
    // handling of the event is not lost.
    return AligningWidget<QWidget>::event(Event);
  }

private:
  TForm& FForm;
};

// Qt's application, telling the held input of every event it has delivered.
class QtApplication final : public QApplication {
public:
  QtApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

  bool notify(QObject* Receiver, QEvent* Event) override {
    // Lives until the return expression has been evaluated, so its end marks the end of this
    // delivery. Deliveries nest when a handler processes messages, and each level has its own.
    const ui::TDelivery delivery;
    return QApplication::notify(Receiver, Event);
  }
};

// Called while the form's base class is still being constructed, so the form is only stored by
// reference here, not used. Qt allows no widget before its application object, hence Initialize
// first.
QWidget* NewFormWidget(TForm& Form) {
  Application.Initialize();
  return new FormWidget(Form);
}

}  // namespace

// --- TForm ----------------------------------------------------------------

TForm::TForm() : TControl(nullptr, NewFormWidget(*this)) {
  static_cast<FormWidget*>(Widget())->SetControl(this);
  // The base version on purpose: the form's own would take this for a show or hide and might place
  // the window or run handlers.
  TControl::SetVisible(false);
  ApplyWindowFlags();
}

TForm::~TForm() {
  // A destructor must not let an exception out, so the handler's is reported instead.
  if (OnDestroy) CallHandler([this] { OnDestroy(this); });
}

std::string TForm::Caption() const { return FromQ(Widget()->windowTitle()); }

void TForm::SetCaption(std::string_view Value) { Widget()->setWindowTitle(ToQ(Value)); }

int TForm::ClientWidth() const { return Widget()->width(); }

int TForm::ClientHeight() const { return Widget()->height(); }

void TForm::SetClientWidth(int Value) {
  // A fixed window has equal minimum and maximum sizes, which would clamp a plain resize back to
  // the old width; setFixedWidth moves both limits.
  if (FixedSize())
    Widget()->setFixedWidth(Value);
  else
    Widget()->resize(Value, Widget()->height());
}

void TForm::SetClientHeight(int Value) {
  if (FixedSize())
    Widget()->setFixedHeight(Value);
  else
    Widget()->resize(Widget()->width(), Value);
}

bool TForm::FixedSize() const {
  return FBorderStyle != TFormBorderStyle::Sizeable && FBorderStyle != TFormBorderStyle::SizeToolWin;
}

void TForm::SetBorderStyle(TFormBorderStyle Value) {
  FBorderStyle = Value;
  ApplyWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons Value) {
  FBorderIcons = Value;
  ApplyWindowFlags();
}

// Rebuilds all the flags from the border style and icons, so the two setters may be called in any
// order.
void TForm::ApplyWindowFlags() {
  const bool tool = FBorderStyle == TFormBorderStyle::ToolWindow || FBorderStyle == TFormBorderStyle::SizeToolWin;
  Qt::WindowFlags flags = tool ? Qt::Tool : Qt::Window;
  if (FBorderStyle == TFormBorderStyle::None) {
    flags |= Qt::FramelessWindowHint;
  } else {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (FBorderIcons & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // With all three icons set, Single gets a minimise button but no maximise one, SizeToolWin the
    // reverse, and ToolWindow neither.
    if ((FBorderIcons & biMinimize) && !tool) flags |= Qt::WindowMinimizeButtonHint;
    if ((FBorderIcons & biMaximize) && !FixedSize()) flags |= Qt::WindowMaximizeButtonHint;
  }
  QWidget* window = Widget();
  // Read before setWindowFlags, which hides the window. The window is then shown again directly,
  // so that a change of border neither moves it nor runs OnShow.
  const bool shown = window->isVisible();
  window->setWindowFlags(flags);
  if (FixedSize()) {
    window->setFixedSize(window->size());
  } else {
    // Lifts the limits an earlier fixed style left behind; without this the window would stay
    // unresizable.
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  if (shown) window->show();
}

void TForm::PlaceOnScreen() {
  QWidget* window = Widget();
  QRect around;
  const TForm* main = Application.MainForm();
  // Without another, visible main form to centre on, this falls back to the screen. Designed
  // leaves the rectangle invalid, and the window is not moved.
  if (FPosition == TFormPosition::MainFormCenter && main && main != this && main->Widget()->isVisible())
    around = main->Widget()->geometry();
  else if (FPosition != TFormPosition::Designed)
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
      around = screen->availableGeometry();
  // For an available area of 1920 by 1040 at the origin the centre is (959, 519), so a window of
  // 800 by 600 goes to (559, 219).
  if (around.isValid()) window->move(around.center() - QPoint(window->width() / 2, window->height() / 2));
}

void TForm::SetVisible(bool Value) {
  // Both changes are worked out before the widget's state is touched, so showing a visible form or
  // hiding a hidden one runs no handler. What OnShow or OnHide raises goes to the caller.
  const bool showing = Value && !Widget()->isVisible();
  const bool hiding = !Value && Widget()->isVisible();
  if (showing) PlaceOnScreen();
  TControl::SetVisible(Value);
  if (showing && OnShow) OnShow(this);
  if (hiding && OnHide) OnHide(this);
}

// Once control is back in a message loop.
void TForm::FreeWhenIdle() {
  // Queued on the application object, not on the form's widget, and holding an object reference
  // instead of a bare pointer: when the reference no longer yields a form, nothing is freed.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [form = ObjectRef(this)] {
        if (auto* released = form.As<TForm>()) Application.FreeForm(released);
      },
      Qt::QueuedConnection);
}

void TForm::Release() {
  // A second call does nothing, so the form is not queued for freeing twice from here.
  if (FReleased) return;
  FReleased = true;
  if (FModal) {
    // ShowModal hands it over once its run is over.
    if (FModalResult == mrNone) FModalResult = mrCancel;
    return;
  }
  Hide();
  FreeWhenIdle();
}

TModalResult TForm::ShowModal() {
  if (Widget()->isVisible()) throw EInvalidOperation("Cannot make a visible window modal");
  FModalResult = mrNone;
  FModal = true;
  Widget()->setWindowModality(Qt::ApplicationModal);
  // Whatever ends the run (an answer, a raise in OnShow or OnClose), the
  // form leaves its modal state hidden.
  struct Leave {
    TForm& Form;
    // FModal is cleared before Hide, so OnHide already sees a form that is not modal. The freeing
    // comes last and is only queued, as ShowModal is still using the form.
    ~Leave() {
      Form.FModal = false;
      Form.Hide();
      Form.Widget()->setWindowModality(Qt::NonModal);
      if (Form.FReleased) Form.FreeWhenIdle();
    }
  } leave{*this};
  Show();
  for (;;) {
    const TModalResult answer = ui::ModalSeam(Widget()).RunModal(*this);
    // An answer already set on the form wins over the one the run returned.
    if (FModalResult == mrNone) FModalResult = answer;
    if (Application.Terminated()) {
      if (FModalResult == mrNone) FModalResult = mrCancel;
      break;
    }
    // A release skips both questions. If a handler refuses, the answer is dropped and the run
    // starts again: after mrOk and a CanClose of false, the result goes back to mrNone and the
    // form stays open.
    if (FReleased || (CloseQuery() && AskClose() != caNone)) break;
    FModalResult = mrNone;
  }
  // The result is copied before the guard hides the form, so an OnHide that changes ModalResult
  // does not alter what the caller gets.
  return FModalResult;
}

void TForm::Close() {
  if (FModal) {
    // Only sets the answer; ShowModal's loop asks OnCloseQuery and OnClose afterwards, so they are
    // not asked twice.
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery() || AskClose() == caNone) return;
  Hide();
  if (Application.MainForm() == this) Application.Terminate();
}

bool TForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

TPointF TForm::ClientToScreen(TPointF Point) const {
  const QPointF global = Widget()->mapToGlobal(QPointF(Point.X, Point.Y));
  return {static_cast<float>(global.x()), static_cast<float>(global.y())};
}

TPointF TForm::ScreenToClient(TPointF Point) const {
  const QPointF local = Widget()->mapFromGlobal(QPointF(Point.X, Point.Y));
  return {static_cast<float>(local.x()), static_cast<float>(local.y())};
}

TCloseAction TForm::AskClose() {
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  return action;
}

// --- TApplication ---------------------------------------------------------

TApplication::TApplication() = default;

TApplication::~TApplication() {
  // Qt cannot be torn down once main has returned: whatever Finalize did
  // not free goes with the process.
  for (auto& form : FForms) (void)form.release();
  (void)FQtApp.release();
}

// Asks Qt, not FQtApp, so a Qt application made elsewhere counts too, and Initialize then leaves
// all its settings alone.
bool TApplication::Initialized() const { return QCoreApplication::instance() != nullptr; }

void TApplication::Initialize() {
  if (Initialized()) return;
  // Screens and pictures are 96 dpi whatever the display says.
  if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  // Both variables have to be set before the Qt application is constructed, which reads them; a
  // value the user has set is kept.
  if (!qEnvironmentVariableIsSet("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
  // Static because Qt keeps referring to argc and argv for as long as its application lives.
  static int argc = 1;
  static char name[] = "quil";
  static char* argv[] = {name, nullptr};
  FQtApp = std::make_unique<QtApplication>(argc, argv);
  // Qt took the user's locale for every category; numbers in C text stay C.
  std::setlocale(LC_NUMERIC, "C");
  // Hiding the last window must not end the loop; that is left to Terminate.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
  // fontconfig gives the metric twin of Arial.
  QApplication::setFont(QFont(QStringLiteral("Arial"), 9));
  // The standard dialogs (file choice, message box buttons) speak the
  // product's language, whatever the machine's locale is.
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  static QTranslator translator;
  if (translator.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&translator);
  FTerminated = false;
}

void TApplication::AddForm(std::unique_ptr<TForm> Form) {
  if (!FMainForm) FMainForm = Form.get();
  FForms.push_back(std::move(Form));
}

void TApplication::FreeForm(TForm* Form) {
  const auto it = std::find_if(FForms.begin(), FForms.end(), [Form](const auto& f) { return f.get() == Form; });
  if (it == FForms.end()) {
    delete Form;
    return;
  }
  // Freeing the main form ends the program, as closing it does.
  if (FMainForm == Form) {
    // Cleared before the form is destroyed, so nothing run meanwhile finds a main form that is
    // going away.
    FMainForm = nullptr;
    Terminate();
  }
  FForms.erase(it);
}

void TApplication::Run() {
  Initialize();
  if (!FMainForm) return;
  CallHandler([this] { FMainForm->Show(); });
  // Qt's exit only ends loops already running, so a Terminate called from OnShow would be lost
  // once exec started.
  if (FTerminated) return;
  ++FLoopDepth;
  QApplication::exec();
  --FLoopDepth;
}

void TApplication::ProcessMessages() {
  if (Initialized()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::HandleMessage() {
  if (Initialized()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::Terminate() {
  FTerminated = true;
  // Ends the thread's running event loops, nested ones included; the flag stays set for waits such
  // as ShowModal that check it between runs.
  if (Initialized()) QCoreApplication::exit(0);
}

void TApplication::HandleException(std::exception_ptr E) noexcept {
  try {
    std::string message;
    try {
      std::rethrow_exception(E);
    } catch (const EAbort&) {
      return;
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
      message = "Unknown exception";
    }
    ui::ModalSeam().ShowException(message);
  } catch (...) {
    // The report itself failed: the handler must still not let go.
    std::fputs("unhandled exception while reporting an exception\n", stderr);
  }
}

void TApplication::Finalize() {
  // Refuses while Run's loop is active, since its caller still needs Qt and the forms.
  if (FLoopDepth > 0) return;
  while (!FForms.empty()) FForms.pop_back();
  FMainForm = nullptr;
  // Only after the forms, whose widgets must not outlive the Qt application.
  FQtApp.reset();
  FTerminated = false;
}

// --- Pictures of forms ----------------------------------------------------

void SaveFormImage(TForm& Form, const std::string& FileName) {
  QWidget* window = Form.Widget();
  // A form never shown has had no styling or layout pass yet, so both are forced before the
  // picture is taken.
  window->ensurePolished();
  if (QLayout* layout = window->layout()) layout->activate();
  QImage image = window->grab().toImage();
  constexpr int kDotsPerMeterAt96Dpi = 3780;  // 96 / 0.0254, rounded
  image.setDotsPerMeterX(kDotsPerMeterAt96Dpi);
  image.setDotsPerMeterY(kDotsPerMeterAt96Dpi);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw Exception("Cannot encode the picture of the form");
  // The picture is encoded in memory first, so a failed encoding leaves an existing file
  // untouched.
  TBytesStream(std::string(bytes.constData(), static_cast<size_t>(bytes.size()))).SaveToFile(FileName);
}

}  // namespace quil
