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
#include <functional>
#include <string>
#include <vector>

#include "foundation/runtime/EnumSet.h"
#include "platform/canvas/Printers.h"

namespace quil {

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
};

// The services in force: the installed ones, or the headless ones.
TqdzHostServices& qdzHostServices();
// Installs Services (nullptr goes back to headless); returns the previous
// ones (nullptr for headless).
TqdzHostServices* qdzSetHostServices(TqdzHostServices* Services);
// True while services other than the headless ones are installed.
bool qdzHasHostServices();

}  // namespace quil
