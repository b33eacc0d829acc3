#pragma once
// Message boxes, input prompts, the common dialogs (open, save, print,
// printer setup) and the one seam every modal dialog goes through. The seam shows real Qt dialogs by default; tests put
// an answering double in its place so windows run headless.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/EnumSet.h"
#include "platform/canvas/Printers.h"

class QWidget;

namespace quil {

class TForm;
class TCommonDialog;
class TOpenDialog;
class TSaveDialog;

// The result of a modal window or message dialog.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrClose = 8;
constexpr TModalResult mrHelp = 9;
constexpr TModalResult mrAll = 12;
constexpr TModalResult mrNoToAll = 13;
constexpr TModalResult mrYesToAll = 14;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};

// A set of message dialog buttons: MessageDlg(text, mtWarning, {mbOK}).
using TMsgDlgButtons = TEnumSet<TMsgDlgBtn>;

// The modal result a message dialog button gives.
TModalResult ModalResultOf(TMsgDlgBtn Button);

// Every modal interaction of the program. An implementation answers the
// request synchronously; the Qt one runs a nested event loop.
class TDialogSeam {
public:
  virtual ~TDialogSeam() = default;
  virtual void ShowMessage(const std::string& Text) = 0;
  virtual TModalResult MessageDlg(const std::string& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons) = 0;
  // The same with Details, a long text (a whole list, say) the box keeps
  // out of sight in a scrollable area until the user asks for it, so that
  // the box itself stays as small as Text.
  virtual TModalResult MessageDlgWithDetails(const std::string& Text, const std::string& Details, TMsgDlgType DlgType,
                                             TMsgDlgButtons Buttons) = 0;
  // The default report of an exception that escaped an event handler.
  virtual void ShowException(const std::string& Message) = 0;
  // True when the user chose a file; the chosen name then goes into
  // Dialog's FileName.
  virtual bool ExecuteSave(TSaveDialog& Dialog) = 0;
  // The same for an existing file to open.
  virtual bool ExecuteOpen(TOpenDialog& Dialog) = 0;
  // A print dialog (copies and pages, written back into it) or a printer
  // setup dialog; true when confirmed.
  virtual bool ExecutePrint(TCommonDialog& Dialog) = 0;
  // A line of text asked for under Prompt, Value the initial text: true and
  // the text in Value when confirmed, false and Value untouched otherwise.
  virtual bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) = 0;
  // The same, giving the text entered, or Default when cancelled.
  virtual std::string InputBox(const std::string& Caption, const std::string& Prompt, const std::string& Default) = 0;
  // Runs the shown modal form until its ModalResult is set (or the
  // application terminates); returns that result.
  virtual TModalResult RunModal(TForm& Form) = 0;
  // One of Items chosen from a list under Prompt: its index, or -1 when
  // cancelled.
  virtual int ChooseItem(const std::string& Caption, const std::string& Prompt,
                         const std::vector<std::string>& Items) = 0;
};

// The seam in use: the Qt dialogs unless replaced.
TDialogSeam& DialogSeam();
// Puts Seam in place (nullptr restores the Qt dialogs); returns the previous one.
TDialogSeam* SetDialogSeam(TDialogSeam* Seam);

namespace ui {
// The seam for a modal interaction that begins now: every modal box, dialog
// and form of the layer is shown through it. What was held for the windows
// it covers (Modal, when it is one of the program's forms) goes first.
TDialogSeam& ModalSeam(const QWidget* Modal = nullptr);
}  // namespace ui

class ScopedDialogSeam {
public:
  explicit ScopedDialogSeam(TDialogSeam& Seam) : FSaved(SetDialogSeam(&Seam)) {}
  ~ScopedDialogSeam() { SetDialogSeam(FSaved); }
  ScopedDialogSeam(const ScopedDialogSeam&) = delete;
  ScopedDialogSeam& operator=(const ScopedDialogSeam&) = delete;

private:
  TDialogSeam* FSaved;
};

// A plain message box with an OK button.
void ShowMessage(const std::string& Text);
// A message box of the type with the buttons; returns the pressed button's
// result.
TModalResult MessageDlg(const std::string& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
// The same with details the user may open and scroll through; without
// details it is MessageDlg.
TModalResult MessageDlgWithDetails(const std::string& Text, const std::string& Details, TMsgDlgType DlgType,
                                   TMsgDlgButtons Buttons);
bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value);
// The index of the item chosen from the list, -1 when cancelled.
int ChooseItem(const std::string& Caption, const std::string& Prompt, const std::vector<std::string>& Items);
std::string InputBox(const std::string& Caption, const std::string& Prompt, const std::string& Default);

// A modal dialog a form may own. A copy takes the settings, never the
// owner (the test seams keep copies of the dialogs shown).
class TCommonDialog : public TComponent {
public:
  explicit TCommonDialog(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
  TCommonDialog(const TCommonDialog&) : TComponent(nullptr) {}
  TCommonDialog& operator=(const TCommonDialog&) = delete;
  // Shows the dialog; true when the user confirmed it.
  virtual bool Execute() = 0;
};

// The file-open dialog: FileName is the proposed name before Execute and
// the chosen path after a confirmed Execute.
class TOpenDialog : public TCommonDialog {
public:
  using TCommonDialog::TCommonDialog;
  TOpenDialog(const TOpenDialog&) = default;
  bool Execute() override;

  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string Value) { FFileName = std::move(Value); }
  const std::string& Title() const { return FTitle; }
  void SetTitle(std::string Value) { FTitle = std::move(Value); }
  // Where the dialog opens; empty for the folder of the user's last choice
  // in a file dialog of the program (the working folder before any).
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(std::string Value) { FInitialDir = std::move(Value); }
  // "Description|*.ext|Other|*.x;*.y" pairs.
  const std::string& Filter() const { return FFilter; }
  void SetFilter(std::string Value) { FFilter = std::move(Value); }
  // Added to a chosen name without an extension (without the dot).
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(std::string Value) { FDefaultExt = std::move(Value); }

private:
  std::string FFileName;
  std::string FTitle;
  std::string FInitialDir;
  std::string FFilter;
  std::string FDefaultExt;
};

// The file-save dialog.
class TSaveDialog : public TOpenDialog {
public:
  using TOpenDialog::TOpenDialog;
  TSaveDialog(const TSaveDialog&) = default;
  bool Execute() override;
  // Whether choosing an existing file asks before replacing it; off by
  // default, for a dialog that names a folder, which may well exist.
  bool OverwritePrompt() const { return FOverwritePrompt; }
  void SetOverwritePrompt(bool Value) { FOverwritePrompt = Value; }
  // Whether a name that is an existing folder is the choice itself, for a
  // dialog that names a folder; off, as file dialogs do, the dialog goes
  // into that folder instead.
  bool FolderIsChoice() const { return FFolderIsChoice; }
  void SetFolderIsChoice(bool Value) { FFolderIsChoice = Value; }

private:
  bool FOverwritePrompt = false;
  bool FFolderIsChoice = false;
};

enum TPrintRange { prAllPages, prSelection, prPageNums };

// The print dialog: how many copies of which pages.
class TPrintDialog : public TCommonDialog {
public:
  using TCommonDialog::TCommonDialog;
  TPrintDialog(const TPrintDialog&) = default;
  bool Execute() override;

  int Copies() const { return FCopies; }
  void SetCopies(int Value) { FCopies = Value; }
  TPrintRange PrintRange() const { return FPrintRange; }
  void SetPrintRange(TPrintRange Value) { FPrintRange = Value; }
  // The pages asked for (with prPageNums), within MinPage..MaxPage.
  int FromPage() const { return FFromPage; }
  void SetFromPage(int Value) { FFromPage = Value; }
  int ToPage() const { return FToPage; }
  void SetToPage(int Value) { FToPage = Value; }
  int MinPage() const { return FMinPage; }
  void SetMinPage(int Value) { FMinPage = Value; }
  int MaxPage() const { return FMaxPage; }
  void SetMaxPage(int Value) { FMaxPage = Value; }

private:
  int FCopies = 1;
  TPrintRange FPrintRange = prAllPages;
  int FFromPage = 0;
  int FToPage = 0;
  int FMinPage = 0;
  int FMaxPage = 0;
};

// The printer setup dialog. Given a printer's papers, it is that printer's
// page setup: paper (a custom one by its portrait width and height),
// orientation, paper source and duplex, written back into Setup.
class TPrinterSetupDialog : public TCommonDialog {
public:
  using TCommonDialog::TCommonDialog;
  TPrinterSetupDialog(const TPrinterSetupDialog&) = default;
  bool Execute() override;

  const std::string& PrinterName() const { return FPrinterName; }
  void SetPrinterName(std::string Value) { FPrinterName = std::move(Value); }
  const std::vector<TPrintChoice>& Papers() const { return FPapers; }
  void SetPapers(std::vector<TPrintChoice> Value) { FPapers = std::move(Value); }
  const std::vector<TPrintChoice>& Sources() const { return FSources; }
  void SetSources(std::vector<TPrintChoice> Value) { FSources = std::move(Value); }
  TPrintPageSetup& Setup() { return FSetup; }
  const TPrintPageSetup& Setup() const { return FSetup; }

private:
  std::string FPrinterName;
  std::vector<TPrintChoice> FPapers;
  std::vector<TPrintChoice> FSources;
  TPrintPageSetup FSetup;
};

}  // namespace quil
