/*
 * Builds the engine's small windows in code: constructors place the controls and wire the buttons.
 * In the prompts a button sets the modal result, which ends the modal run and tells the caller the
 * answer. The progress window is shown without a modal run, and its cancel button only sets a flag
 * and closes the window, so the working code has to look at Terminated. The dialog window joins
 * two bases: the framework's events are passed on to the handlers of the engine's interface.
 */
#include "report/engine/preview/ReportForms.h"

#include <QColor>
#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QPalette>
#include <QWidget>
#include <functional>

#include "report/engine/core/ReportResources.h"

namespace quil {

namespace {

// The page's Tag while it makes a window that may be used off the UI
// thread.
constexpr intptr_t kThreadSafeTag = 318;

// Tells of every move and resize of a window.
class TGeometryWatch : public QObject {
public:
  // The widget becomes the QObject parent, so Qt deletes the watch together with it and nobody
  // else has to hold it.
  TGeometryWatch(QWidget* Widget, std::function<void()> OnChange) : QObject(Widget), FOnChange(std::move(OnChange)) {
    Widget->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Move || Event->type() == QEvent::Resize) CallHandler(FOnChange);
    // The event is only observed; the base's answer lets it go on to the widget.
    return QObject::eventFilter(Watched, Event);
  }

private:
  std::function<void()> FOnChange;
};

}  // namespace

// TqdzForm

TModalResult TqdzForm::ShowModal() {
  // A form can be run again, and a flag left from the run before would otherwise still read as
  // closed.
  FFormClosed = false;
  return TForm::ShowModal();
}

// TqdzProgress

TqdzProgress::TqdzProgress() {
  SetBorderStyle(TFormBorderStyle::None);
  TForm::SetClientWidth(271);
  TForm::SetClientHeight(147);
  TForm::SetPosition(TFormPosition::ScreenCenter);
  Panel1.SetAlign(TAlignLayout::Client);
  LMessage.SetBounds(16, 11, 237, 20);
  LMessage.SetTextAlign(TTextAlign::Center);
  Bar.SetBounds(16, 37, 237, 17);
  Bar.SetMin(0);
  Bar.SetMax(100);
  Bar.SetValue(0);
  CancelB.SetBounds(100, 64, 75, 25);
  CancelB.SetText(qdzGet(2));
  CancelB.OnClick = [this](TObject*) { SetTerminated(true); };
}

// Starts a fresh run on a window that may have been used before, and returns once it is shown. The
// position goes back to 0 before the new maximum is set, so a bar left at 80 does not stand beyond
// a new maximum of 50.
void TqdzProgress::Execute(int MaxValue, const std::string& Msg, bool Canceled, bool Progress) {
  FTerminated = false;
  CancelB.SetVisible(Canceled);
  SetShowProgress(Progress);
  Bar.SetMin(0);
  SetPosition(0);
  Bar.SetMax(MaxValue);
  SetMessage(Msg);
  TForm::Show();
}

void TqdzProgress::SetShowProgress(bool Value) {
  FShowProgress = Value;
  Bar.SetVisible(Value);
  const TBounds bounds = LMessage.Bounds();
  // Without the bar the message moves down from 15 to 35, into the room the bar leaves at 37.
  LMessage.SetBounds(bounds.Left, Value ? 15 : 35, bounds.Width, bounds.Height);
}

void TqdzProgress::SetPosition(int Value) {
  FPosition = Value;
  Bar.SetValue(Value);
  // Each step brings a visible window back to the front; a hidden one stays as it is.
  if (Widget()->isVisible()) Widget()->raise();
}

void TqdzProgress::Tick() {
  // Stops at the maximum: with 100, a tick at 99 gives 100 and further ticks change nothing.
  if (FPosition >= Bar.Min() && FPosition < Bar.Max()) SetPosition(FPosition + 1);
}

void TqdzProgress::SetMessage(const std::string& Value) {
  FMessage = Value;
  LMessage.SetText(Value);
  LMessage.Repaint();
}

// True also closes the window, while false only clears the flag.
void TqdzProgress::SetTerminated(bool Value) {
  FTerminated = Value;
  if (Value) TForm::Close();
}

// TqdzPasswordForm

TqdzPasswordForm::TqdzPasswordForm() {
  SetCaption(qdzGet(5000));
  TForm::SetPosition(TFormPosition::ScreenCenter);
  SetBorderStyle(TFormBorderStyle::Single);
  SetClientWidth(280);
  SetClientHeight(112);
  Image1.SetBounds(12, 12, 32, 32);
  PasswordL.SetText(qdzGet(5001));
  PasswordL.SetBounds(56, 12, 212, 18);
  PasswordE.SetBounds(56, 36, 212, 22);
  // What is typed stays out of sight of whoever looks at the screen.
  if (auto* line = qobject_cast<QLineEdit*>(PasswordE.Widget())) line->setEchoMode(QLineEdit::Password);
  OkB.SetText(qdzGet(1));
  OkB.SetBounds(112, 76, 75, 25);
  OkB.OnClick = [this](TObject*) { SetModalResult(mrOk); };
  CancelB.SetText(qdzGet(2));
  CancelB.SetBounds(193, 76, 75, 25);
  CancelB.OnClick = [this](TObject*) { SetModalResult(mrCancel); };
}

// TqdzDialogForm

TqdzDialogForm::TqdzDialogForm(const TComponent* Owner) {
  // Read once, here: a later change of the owner's Tag has no effect, and no owner means not
  // thread-safe.
  FThreadSafe = Owner && Owner->Tag() == kThreadSafeTag;
  // Both bases have an OnActivate, hence the qualified names. The engine's handler is looked up at
  // each event, so it may be set after construction or left empty.
  TForm::OnActivate = [this](TObject*) {
    if (TqdzDialogWindow::OnActivate) TqdzDialogWindow::OnActivate();
  };
  TForm::OnDeactivate = [this](TObject*) {
    if (TqdzDialogWindow::OnDeactivate) TqdzDialogWindow::OnDeactivate();
  };
  TForm::OnShow = [this](TObject*) {
    if (TqdzDialogWindow::OnShow) TqdzDialogWindow::OnShow();
  };
  TControl::OnResize = [this](TObject*) {
    if (TqdzDialogWindow::OnResize) TqdzDialogWindow::OnResize();
  };
  // Only the page's modal result ends a dialog: the window does not close
  // by itself.
  TForm::OnCloseQuery = [this](TObject*, bool& CanClose) {
    if (TqdzDialogWindow::OnCloseQuery) TqdzDialogWindow::OnCloseQuery(CanClose);
    // The engine's handler has spoken first and may refuse; its consent still does not close a
    // window whose result is mrNone.
    CanClose = CanClose && TForm::ModalResult() != mrNone;
  };
  new TGeometryWatch(Widget(), [this] {
    if (OnModify) OnModify();
  });
}

void TqdzDialogForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // The qualifier is needed: an unqualified call would come back to this override without end.
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TqdzDialogForm::SetColor(uint32_t Value) {
  QPalette palette = Widget()->palette();
  // The value is read as alpha, red, green, blue from the top byte down: 0xFFFF0000 is opaque red.
  palette.setColor(QPalette::Window, QColor::fromRgba(Value));
  Widget()->setPalette(palette);
  Widget()->setAutoFillBackground(true);
}

void TqdzDialogForm::SetBorder(TqdzWindowBorder Value) {
  switch (Value) {
    case TqdzWindowBorder::None:
      SetBorderStyle(TFormBorderStyle::None);
      break;
    case TqdzWindowBorder::Single:
      SetBorderStyle(TFormBorderStyle::Single);
      break;
    case TqdzWindowBorder::Sizeable:
      SetBorderStyle(TFormBorderStyle::Sizeable);
      break;
    case TqdzWindowBorder::ToolWindow:
      SetBorderStyle(TFormBorderStyle::ToolWindow);
      break;
    case TqdzWindowBorder::SizeToolWin:
      SetBorderStyle(TFormBorderStyle::SizeToolWin);
      break;
  }
}

TFormPosition qdzFormPosition(TqdzWindowPosition Value) {
  switch (Value) {
    case TqdzWindowPosition::ScreenCenter:
      return TFormPosition::ScreenCenter;
    case TqdzWindowPosition::DesktopCenter:
      return TFormPosition::DesktopCenter;
    // Centring on the owner is served as centring on the main form.
    case TqdzWindowPosition::MainFormCenter:
    case TqdzWindowPosition::OwnerFormCenter:
      return TFormPosition::MainFormCenter;
    default:
      // The system's default places are where the window was designed.
      return TFormPosition::Designed;
  }
}

void TqdzDialogForm::SetPosition(TqdzWindowPosition Value) { TForm::SetPosition(qdzFormPosition(Value)); }

// Each call replaces the whole Qt window state, so flags set before, such as full screen, are
// dropped.
void TqdzDialogForm::SetWindowState(TqdzWindowState Value) {
  switch (Value) {
    case TqdzWindowState::Normal:
      Widget()->setWindowState(Qt::WindowNoState);
      break;
    case TqdzWindowState::Minimized:
      Widget()->setWindowState(Qt::WindowMinimized);
      break;
    case TqdzWindowState::Maximized:
      Widget()->setWindowState(Qt::WindowMaximized);
      break;
  }
}

// TqdzInheritErrorForm

TqdzInheritErrorForm::TqdzInheritErrorForm() {
  SetCaption(qdzGet(6000));
  TForm::SetPosition(TFormPosition::ScreenCenter);
  SetClientWidth(256);
  SetClientHeight(152);
  MessageL.SetText(qdzGet(6001));
  MessageL.SetBounds(60, 16, 185, 41);
  MessageL.SetWordWrap(true);
  Icon.SetBounds(12, 16, 32, 32);
  DeleteRB.SetText(qdzGet(6002));
  DeleteRB.SetBounds(12, 68, 229, 17);
  // Chosen beforehand, so OK without a further click means Delete.
  DeleteRB.SetIsChecked(true);
  RenameRB.SetText(qdzGet(6003));
  RenameRB.SetBounds(12, 88, 229, 17);
  OkB.SetText(qdzGet(1));
  OkB.SetBounds(48, 120, 75, 25);
  OkB.OnClick = [this](TObject*) { SetModalResult(mrOk); };
  CancelB.SetText(qdzGet(2));
  CancelB.SetBounds(128, 120, 75, 25);
  CancelB.OnClick = [this](TObject*) { SetModalResult(mrCancel); };
}

TqdzInheritErrorChoice TqdzInheritErrorForm::Choice() const {
  // Covers a cancelled form as well as one that has not been run yet, whatever button is checked.
  if (TForm::ModalResult() != mrOk) return TqdzInheritErrorChoice::Cancel;
  return RenameRB.IsChecked() ? TqdzInheritErrorChoice::Rename : TqdzInheritErrorChoice::Delete;
}

}  // namespace quil
