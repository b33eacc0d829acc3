#pragma once
// What the report engine asks of the program it runs in: letting the user
// interface handle pending messages, a one-off timer, message boxes, file
// prompts, a printer's page setup and opening links. The engine reaches the
// user only through here, so that no report layer below the preview needs a
// user interface.
//
// The program installs its implementation at start-up (the preview's one
// stands on the UI layer; tests install doubles). With none installed the
// engine runs headless: messages are not processed, no timer is set, every
// box, prompt and page setup answers Cancel and no link opens; errors then
// stay in the report's list.
//
// The report's own windows (the preview, progress, password prompt, the
// prompt of an inheritance that meets duplicate names, the host window of a
// dialog page) come from here too: headless, there is no preview, progress
// or dialog window and both prompts answer Cancel. So do the print dialog
// and the page settings of a prepared page: headless, both answer Cancel.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/EnumSet.h"
#include "platform/canvas/Printers.h"

namespace quil {

class TqdzReport;
class TqdzReportPage;

enum class TqdzMessageKind { Warning, Error, Information, Confirmation };

enum class TqdzDialogButton { Yes, No, OK, Cancel };
using TqdzDialogButtons = TEnumSet<TqdzDialogButton>;

enum class TqdzFilePromptKind { Open, Save };

// A file prompt's settings; FileName is the proposed name going in and the
// chosen path coming out.
struct TqdzFilePrompt {
  TqdzFilePromptKind Kind = TqdzFilePromptKind::Open;
  // "Description|*.ext|Other|*.x;*.y" pairs.
  std::string Filter;
  // Added to a chosen name without an extension (without the dot).
  std::string DefaultExt;
  std::string FileName;
};

// A printer's page setup as its properties dialog shows it: the papers and
// paper sources to choose from, and the choices, changed by the user.
struct TqdzPrinterSetup {
  std::string Printer;
  std::vector<TPrintChoice> Papers;
  std::vector<TPrintChoice> Sources;
  TPrintPageSetup Setup;
};

// The window shown while a report prepares, exports or prints. Position
// runs from 0 to the maximum Execute sets.
class TqdzProgressWindow {
public:
  virtual ~TqdzProgressWindow() = default;
  // Starts a task and shows the window, not modally: Terminated off, the
  // cancel button shown when Canceled, the bar when Progress, position 0
  // of MaxValue, Msg as the message.
  virtual void Execute(int MaxValue, const std::string& Msg, bool Canceled, bool Progress) = 0;
  virtual int Position() const = 0;
  // Moves the bar and brings the window to the front.
  virtual void SetPosition(int Value) = 0;
  // Position 0.
  virtual void Reset() = 0;
  // One step on, unless the position is already at the maximum.
  virtual void Tick() = 0;
  virtual std::string Message() const = 0;
  // Shown at once, not at the next repaint.
  virtual void SetMessage(const std::string& Value) = 0;
  // Set by the cancel button; setting it on closes the window.
  virtual bool Terminated() const = 0;
  virtual void SetTerminated(bool Value) = 0;
};

// What to do with inherited objects whose names the report already has.
enum class TqdzInheritErrorChoice { Delete, Rename, Cancel };

// Form settings a dialog page gives its window, by the framework's values.
enum class TqdzWindowBorder { None, Single, Sizeable, ToolWindow, SizeToolWin };
enum class TqdzWindowPosition {
  Designed,
  Default,
  DefaultPosOnly,
  DefaultSizeOnly,
  ScreenCenter,
  DesktopCenter,
  MainFormCenter,
  OwnerFormCenter
};
enum class TqdzWindowState { Normal, Minimized, Maximized };

// The window a report dialog page stands in. It never closes by itself
// (closing is refused): the page ends a dialog by setting the modal result.
class TqdzDialogWindow {
public:
  using TNotify = std::function<void()>;
  using TCloseQuery = std::function<void(bool& CanClose)>;

  virtual ~TqdzDialogWindow() = default;
  // Whether the page asked for a window that may be used off the UI
  // thread: such a window reads no streamed state.
  virtual bool ThreadSafe() const = 0;

  virtual int Left() const = 0;
  virtual int Top() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetBounds(int Left, int Top, int Width, int Height) = 0;
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  virtual void SetClientWidth(int Value) = 0;
  virtual void SetClientHeight(int Value) = 0;
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& Value) = 0;
  virtual void SetColor(uint32_t Value) = 0;
  virtual void SetBorder(TqdzWindowBorder Value) = 0;
  virtual void SetPosition(TqdzWindowPosition Value) = 0;
  virtual void SetWindowState(TqdzWindowState Value) = 0;
  virtual int ModalResult() const = 0;
  virtual void SetModalResult(int Value) = 0;
  virtual bool Visible() const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Close() = 0;
  // Runs modally until the modal result is set; that result.
  virtual int ShowModal() = 0;

  // The window's events, and the callback that tells the page that the
  // window moved or changed size.
  TNotify OnActivate;
  TCloseQuery OnCloseQuery;
  TNotify OnDeactivate;
  TNotify OnResize;
  TNotify OnShow;
  TNotify OnModify;
};

// The window the prepared pages of a report are shown in. It holds a
// preview control of the report engine, which the report connects to
// itself before the window is initialised.
class TqdzPreviewWindow : public TObject {
public:
  // The window's preview control (a TqdzCustomPreview), owned by the window.
  virtual TComponent* PreviewControl() = 0;
  // Whether the control's workspace draws through a back buffer.
  virtual void SetDoubleBuffered(bool Value) = 0;
  // Readies the window once its control knows the report.
  virtual void Init() = 0;
  virtual void SetPosition(TqdzWindowPosition Value) = 0;
  // Runs modally until the window closes; its modal result.
  virtual int ShowModal() = 0;
  // Shows the window without waiting; from then on the window owns itself
  // and is freed when it closes.
  virtual void ShowModeless() = 0;
  virtual void Close() = 0;
  // The status line's message, or with IsHint its hint panel.
  virtual void SetMessageText(const std::string& Value, bool IsHint) = 0;
};

class TqdzHostServices {
public:
  virtual ~TqdzHostServices() = default;

  // Handles the pending messages of the user interface and returns.
  virtual void ProcessMessages() = 0;
  // Calls OnTimer once, from the message loop, about Milliseconds from
  // now. The answer names the timer for StopTimer; 0 means no timer was
  // set, so OnTimer will never be called.
  virtual int StartTimer(int Milliseconds, std::function<void()> OnTimer) = 0;
  // A timer that has not fired yet never will; an unknown one is ignored.
  virtual void StopTimer(int Timer) = 0;
  // A modal message box with the buttons; the one pressed (Cancel when the
  // box was closed another way).
  virtual TqdzDialogButton MessageBox(const std::string& Text, TqdzMessageKind Kind, TqdzDialogButtons Buttons) = 0;
  // True when the user chose a file, whose path is then in Prompt.FileName.
  virtual bool PromptForFile(TqdzFilePrompt& Prompt) = 0;
  // The page-setup dialog of a printer; true when the user confirmed it,
  // Setup.Setup then holding the paper, orientation, source and duplex
  // chosen.
  virtual bool PrinterSetup(TqdzPrinterSetup& Setup) = 0;
  // Opens Target with the desktop's handler; false when that failed.
  virtual bool OpenLink(const std::string& Target) = 0;

  // A new progress window, hidden until executed; null for none.
  virtual std::unique_ptr<TqdzProgressWindow> CreateProgressWindow() { return nullptr; }
  // The password prompt of a protected report, modal; true when the user
  // confirmed it, Password then holding what was typed.
  virtual bool AskPassword(std::string& Password) {
    (void)Password;
    return false;
  }
  // The prompt of an inheritance that meets duplicate names, modal.
  virtual TqdzInheritErrorChoice AskInheritError() { return TqdzInheritErrorChoice::Cancel; }
  // A new, empty and hidden dialog-page window for the page Owner (whose
  // Tag 318 asks for a thread-safe one); null for none.
  virtual std::unique_ptr<TqdzDialogWindow> CreateDialogWindow(const TComponent* Owner) {
    (void)Owner;
    return nullptr;
  }
  // A new, hidden preview window; null for none (a headless report shows
  // no preview).
  virtual std::unique_ptr<TqdzPreviewWindow> CreatePreviewWindow() { return nullptr; }
  // The print dialog of Report, modal: the printer, pages, copies and
  // order chosen there go into the report's print options. DuplexMode (a
  // TqdzDuplexMode value) goes in as the options' duplex and comes out as
  // the one chosen. True when the user confirmed it; otherwise printing is
  // cancelled and neither the options nor DuplexMode changed.
  virtual bool PrintDialog(TqdzReport& Report, int& DuplexMode) {
    (void)Report;
    (void)DuplexMode;
    return false;
  }
  // The page settings of Page, a prepared page of Report, modal: its paper,
  // orientation and margins. True when the user confirmed them (the page
  // then holds them); NeedRebuild then tells whether they are to go to
  // every page of the template, preparing the report again, rather than to
  // this prepared page alone.
  virtual bool PageSettings(TqdzReportPage& Page, TqdzReport& Report, bool& NeedRebuild) {
    (void)Page;
    (void)Report;
    (void)NeedRebuild;
    return false;
  }
};

// The services in force: the installed ones, or the headless ones.
TqdzHostServices& qdzHostServices();
// Installs Services (nullptr goes back to headless); returns the previous
// ones (nullptr for headless).
TqdzHostServices* qdzSetHostServices(TqdzHostServices* Services);
// True while services other than the headless ones are installed.
bool qdzHasHostServices();

}  // namespace quil
