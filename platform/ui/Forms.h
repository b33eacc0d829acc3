#pragma once
// Forms and the application object with its message loop.
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Edits.h"
#include "platform/ui/Events.h"
#include "platform/ui/Lists.h"

class QApplication;

namespace quil {

// Freeing and minimising are what a script may answer; a form closes as for
// caHide then.
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

enum class TFormBorderStyle { None, Single, Sizeable, ToolWindow, SizeToolWin };

enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
using TBorderIcons = unsigned;  // TBorderIcon bits

// Where a form appears each time it is shown.
enum class TFormPosition { Designed, ScreenCenter, DesktopCenter, MainFormCenter };

class TForm : public TControl {
public:
  TForm();
  ~TForm() override;

  std::string Caption() const;
  void SetCaption(std::string_view Value);
  int ClientWidth() const;
  void SetClientWidth(int Value);
  int ClientHeight() const;
  void SetClientHeight(int Value);
  TFormPosition Position() const { return FPosition; }
  void SetPosition(TFormPosition Value) { FPosition = Value; }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);

  // Showing runs OnShow once the window is on screen; hiding a shown form
  // runs OnHide.
  void SetVisible(bool Value) override;
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Shows the form and waits (through the dialog seam) until its
  // ModalResult is set; Close sets mrCancel. Raises EInvalidOperation for a
  // form already visible.
  TModalResult ShowModal();
  // Asks OnCloseQuery, then OnClose; unless either refuses (CanClose false,
  // caNone) the form hides (a modal one ends its modal run) and closing the
  // main form terminates the application.
  void Close();
  // OnCloseQuery's answer (true without a handler).
  bool CloseQuery();
  // Points between the form's client area and the screen.
  TPointF ClientToScreen(TPointF Point) const;
  TPointF ScreenToClient(TPointF Point) const;
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  bool Modal() const { return FModal; }
  // Hides the form and frees it once messages are next handled: a form
  // made with new that the application or nobody else holds (a component
  // owner is told, as for any component freed). A modal form ends its run
  // first, without asking OnCloseQuery or OnClose.
  void Release();

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  // The window became, or stopped being, the active one.
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  // After the application made the form (CreateForm); when it is freed,
  // while what the form class itself holds is still there (a subclass's
  // own members are gone by then).
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

private:
  bool FixedSize() const;
  void ApplyWindowFlags();
  void PlaceOnScreen();
  // OnClose's answer (caHide without a handler).
  TCloseAction AskClose();
  // Frees a released form once control is back in a message loop.
  void FreeWhenIdle();

  TFormPosition FPosition = TFormPosition::Designed;
  TFormBorderStyle FBorderStyle = TFormBorderStyle::Sizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TModalResult FModalResult = mrNone;
  bool FModal = false;
  bool FReleased = false;
};

// A component, so that scripts reach it by name like any other.
class TApplication : public TComponent {
public:
  TApplication();
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Starts the platform (once): 96 dpi, fonts from fontconfig. Forms
  // created before it start it themselves.
  void Initialize();
  bool Initialized() const;
  // Creates a form owned by the application; the first one becomes the
  // main form.
  template <class T>
  void CreateForm(T*& Reference) {
    auto form = std::make_unique<T>();
    Reference = form.get();
    AddForm(std::move(form));
    if (Reference->OnCreate) Reference->OnCreate(Reference);
  }
  TForm* MainForm() const { return FMainForm; }
  // Shows the main form and runs the message loop until Terminate.
  void Run();
  // Handles the pending messages and returns.
  void ProcessMessages();
  // Waits for a message and handles it, with the ones pending: the step of
  // a wait that takes the user's input as ProcessMessages does (a held
  // window's input stays held).
  void HandleMessage();
  // Ends the message loop (and any modal run) as soon as control returns to it.
  void Terminate();
  // Runs Work on a thread of its own and handles this thread's messages
  // until it has ended: the windows redraw, timers fire, and OnTick runs
  // here every TickMs. From then until the handling of the event that ran
  // the work has ended (the user's action: the rest of the handler, its
  // other work and the messages it handles included), the user's clicks and
  // keys meant for Form wait, in their order, except those on the controls
  // of Open (the button that stops the work, say), which are taken at once;
  // work run outside any event's handling is an action of its own. Once
  // the action is over they go to the window one after the other, as it
  // would have taken them then: a click moves the focus before the keys
  // after it arrive. What waits goes when KeepInput, asked once the work
  // has ended, says no (the user chose to leave, say), and when a modal box,
  // dialog or form opens over the window; a click on a control disabled
  // meanwhile, and the second press of a double click whose first click ran
  // work, go too. The open controls take no focus from a click meanwhile.
  // What Work raises is raised here. Work must touch no control, nor
  // anything else this thread may touch meanwhile.
  void RunBeside(TForm* Form, std::initializer_list<const TControl*> Open, int TickMs,
                 const std::function<void()>& OnTick, const std::function<void()>& Work,
                 const std::function<bool()>& KeepInput = nullptr);
  // Waits on this thread, handling its messages, until Done says that work
  // the caller runs on another thread has ended: the wait of a layer that
  // knows no window (the printing layer's for its server). Meanwhile the
  // user's clicks and keys for every window wait, in their order, as
  // RunBeside holds them for its form, except what stops the wait: Escape,
  // a window's close, and the "Cancelar" button shown over the active
  // window meanwhile; each calls Stop at once, and a close goes to
  // its window once the wait is over. Without the platform's windows the
  // user's input simply waits.
  void WaitStoppable(const std::function<bool()>& Done, const std::function<void()>& Stop);
  bool Terminated() const { return FTerminated; }
  // The default report of an exception that escaped an event handler: a
  // message box with its message (EAbort stays silent).
  void HandleException(std::exception_ptr E) noexcept;
  // Frees the forms and the platform; the program entry calls it after Run.
  void Finalize();

private:
  friend class TForm;
  void AddForm(std::unique_ptr<TForm> Form);
  // Frees a released form: the application's own, or any other.
  void FreeForm(TForm* Form);

  std::unique_ptr<QApplication> FQtApp;
  std::vector<std::unique_ptr<TForm>> FForms;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  int FLoopDepth = 0;
};

// The program's application object.
extern TApplication Application;

// Runs an event handler so that nothing it raises leaves it: an escaped
// exception is reported by Application.HandleException.
template <class F>
void CallHandler(F&& Handler) noexcept {
  try {
    Handler();
  } catch (...) {
    Application.HandleException(std::current_exception());
  }
}

// Writes a PNG picture (96 dpi) of the form as it would appear on screen.
void SaveFormImage(TForm& Form, const std::string& FileName);

}  // namespace quil
