#pragma once
// Message boxes, the save dialog and the one seam every modal dialog goes
// through. The seam shows real Qt dialogs by default; tests put an
// answering double in its place so windows run headless.
#include <cstdint>
#include <string>
#include <utility>

#include "foundation/runtime/EnumSet.h"

namespace quil {

class TForm;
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
  // The default report of an exception that escaped an event handler.
  virtual void ShowException(const std::string& Message) = 0;
  // True when the user chose a file; the chosen name then goes into
  // Dialog's FileName.
  virtual bool ExecuteSave(TSaveDialog& Dialog) = 0;
  // Runs the shown modal form until its ModalResult is set (or the
  // application terminates); returns that result.
  virtual TModalResult RunModal(TForm& Form) = 0;
};

// The seam in use: the Qt dialogs unless replaced.
TDialogSeam& DialogSeam();
// Puts Seam in place (nullptr restores the Qt dialogs); returns the previous one.
TDialogSeam* SetDialogSeam(TDialogSeam* Seam);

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

// The file-save dialog: FileName is the proposed name before Execute and
// the chosen path after a confirmed Execute.
class TSaveDialog {
public:
  bool Execute();

  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string Value) { FFileName = std::move(Value); }
  const std::string& Title() const { return FTitle; }
  void SetTitle(std::string Value) { FTitle = std::move(Value); }
  // Where the dialog opens; empty for the current folder.
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(std::string Value) { FInitialDir = std::move(Value); }
  // "Description|*.ext|Other|*.x;*.y" pairs.
  const std::string& Filter() const { return FFilter; }
  void SetFilter(std::string Value) { FFilter = std::move(Value); }
  // Added to a chosen name without an extension (without the dot).
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(std::string Value) { FDefaultExt = std::move(Value); }
  // Whether choosing an existing file asks before replacing it; off by
  // default, for a dialog that names a folder, which may well exist.
  bool OverwritePrompt() const { return FOverwritePrompt; }
  void SetOverwritePrompt(bool Value) { FOverwritePrompt = Value; }

private:
  std::string FFileName;
  std::string FTitle;
  std::string FInitialDir;
  std::string FFilter;
  std::string FDefaultExt;
  bool FOverwritePrompt = false;
};

}  // namespace quil
