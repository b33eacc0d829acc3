/*
 * Puts the engine's host services onto Qt and the platform dialogs. One object, held by a
 * function-local static, is created by qdzStartHostServices and registered with the engine by
 * plain pointer; qdzStopHostServices withdraws that pointer before it destroys the object. Timers
 * live in a map by id, and an entry leaves the map when its timer is stopped or fires. Prompts run
 * modally and write their reference arguments back only once the user has accepted.
 */
#include "report/engine/preview/HostServicesUI.h"

#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/win/ShellApi.h"
#include "report/engine/core/HostServices.h"
#include "report/engine/preview/PreviewForm.h"
#include "report/engine/preview/PrintDialogs.h"
#include "report/engine/preview/ReportForms.h"

namespace quil {

namespace {

// Confirmation shares the return after the switch, so a value outside the enumeration also gives
// mtConfirmation.
TMsgDlgType DialogType(TqdzMessageKind Kind) {
  switch (Kind) {
    case TqdzMessageKind::Warning:
      return mtWarning;
    case TqdzMessageKind::Error:
      return mtError;
    case TqdzMessageKind::Information:
      return mtInformation;
    case TqdzMessageKind::Confirmation:
      break;
  }
  return mtConfirmation;
}

class TUIHostServices : public TqdzHostServices {
public:
  // Each pending timer's callback captures this object, so none of them may outlive it.
  ~TUIHostServices() override { StopAll(); }

  void ProcessMessages() override { Application.ProcessMessages(); }

  // Returns an id counted up from 1, which StopTimer takes. Ids are not handed out again, so a
  // late stop with an old id cannot hit a newer timer. A negative delay counts as 0, which fires
  // as soon as the event loop gets to it.
  int StartTimer(int Milliseconds, std::function<void()> OnTimer) override {
    const int id = ++FLastTimer;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, [this, id] { Fire(id); });
    FTimers[id] = {timer, std::move(OnTimer)};
    timer->start(std::max(Milliseconds, 0));
    return id;
  }

  void StopTimer(int Timer) override {
    const auto it = FTimers.find(Timer);
    if (it == FTimers.end()) return;
    it->second.Timer->stop();
    it->second.Timer->deleteLater();
    FTimers.erase(it);
  }

  TqdzDialogButton MessageBox(const std::string& Text, TqdzMessageKind Kind, TqdzDialogButtons Buttons) override {
    TMsgDlgButtons buttons;
    if (Buttons.Contains(TqdzDialogButton::Yes)) buttons.Include(mbYes);
    if (Buttons.Contains(TqdzDialogButton::No)) buttons.Include(mbNo);
    if (Buttons.Contains(TqdzDialogButton::OK)) buttons.Include(mbOK);
    if (Buttons.Contains(TqdzDialogButton::Cancel)) buttons.Include(mbCancel);
    // An outcome other than Yes, No or OK lands in the default and reads as Cancel, even when
    // Buttons did not offer that button.
    switch (MessageDlg(Text, DialogType(Kind), buttons)) {
      case mrYes:
        return TqdzDialogButton::Yes;
      case mrNo:
        return TqdzDialogButton::No;
      case mrOk:
        return TqdzDialogButton::OK;
      default:
        return TqdzDialogButton::Cancel;
    }
  }

  // A file to save into (the PDF printer's, a prepared report's) is one
  // the user names: choosing one that exists asks before replacing it.
  bool PromptForFile(TqdzFilePrompt& Prompt) override {
    std::unique_ptr<TOpenDialog> dialog;
    if (Prompt.Kind == TqdzFilePromptKind::Save) {
      auto save = std::make_unique<TSaveDialog>();
      save->SetOverwritePrompt(true);
      dialog = std::move(save);
    } else {
      dialog = std::make_unique<TOpenDialog>();
    }
    dialog->SetFilter(Prompt.Filter);
    dialog->SetDefaultExt(Prompt.DefaultExt);
    dialog->SetFileName(Prompt.FileName);
    if (!dialog->Execute()) return false;
    Prompt.FileName = dialog->FileName();
    return true;
  }

  bool PrinterSetup(TqdzPrinterSetup& Setup) override {
    TPrinterSetupDialog dialog;
    dialog.SetPrinterName(Setup.Printer);
    dialog.SetPapers(Setup.Papers);
    dialog.SetSources(Setup.Sources);
    dialog.Setup() = Setup.Setup;
    if (!dialog.Execute()) return false;
    Setup.Setup = dialog.Setup();
    return true;
  }

  bool OpenLink(const std::string& Target) override { return ShellOpen(Target); }

  std::unique_ptr<TqdzProgressWindow> CreateProgressWindow() override { return std::make_unique<TqdzProgress>(); }

  bool AskPassword(std::string& Password) override {
    TqdzPasswordForm form;
    if (form.ShowModal() != mrOk) return false;
    Password = form.PasswordE.Text();
    return true;
  }

  TqdzInheritErrorChoice AskInheritError() override {
    TqdzInheritErrorForm form;
    // The modal result is ignored: Choice answers however the form was closed.
    form.ShowModal();
    return form.Choice();
  }

  std::unique_ptr<TqdzDialogWindow> CreateDialogWindow(const TComponent* Owner) override {
    return std::make_unique<TqdzDialogForm>(Owner);
  }

  std::unique_ptr<TqdzPreviewWindow> CreatePreviewWindow() override { return std::make_unique<TqdzPreviewForm>(); }

  bool PrintDialog(TqdzReport& Report, int& DuplexMode) override {
    TqdzPrintDialog dialog;
    dialog.AReport = &Report;
    // The mode arrives as a plain int, so it is range-checked before the cast; a value outside
    // dmNone to dmSimplex becomes dmNone.
    dialog.ADuplexMode =
        DuplexMode >= dmNone && DuplexMode <= dmSimplex ? static_cast<TqdzDuplexMode>(DuplexMode) : dmNone;
    if (dialog.ShowModal() != mrOk) return false;
    DuplexMode = dialog.ADuplexMode;
    return true;
  }

  bool PageSettings(TqdzReportPage& Page, TqdzReport& Report, bool& NeedRebuild) override {
    TqdzPageSettingsForm form;
    form.Page = &Page;
    form.Report = &Report;
    if (form.ShowModal() != mrOk) return false;
    NeedRebuild = form.NeedRebuild();
    return true;
  }

  void StopAll() {
    while (!FTimers.empty()) StopTimer(FTimers.begin()->first);
  }

private:
  struct TPending {
    QTimer* Timer;
    std::function<void()> OnTimer;
  };

  // Out of the list first: the handler may start or stop timers, this one
  // included.
  void Fire(int Timer) {
    const auto it = FTimers.find(Timer);
    if (it == FTimers.end()) return;
    // Moved into a local because erasing the entry destroys its std::function, and the call comes
    // after that.
    std::function<void()> onTimer = std::move(it->second.OnTimer);
    // The timer is still emitting timeout at this point, so its deletion is left to the event
    // loop.
    it->second.Timer->deleteLater();
    FTimers.erase(it);
    CallHandler([&] { onTimer(); });
  }

  std::map<int, TPending> FTimers;
  int FLastTimer = 0;
};

std::unique_ptr<TUIHostServices>& Installed() {
  static std::unique_ptr<TUIHostServices> services;
  return services;
}

}  // namespace

void qdzStartHostServices() {
  if (Installed()) return;
  Installed() = std::make_unique<TUIHostServices>();
  qdzSetHostServices(Installed().get());
}

void qdzStopHostServices() {
  if (!Installed()) return;
  // Another service object may have been registered since, and that one is left in place.
  // Otherwise the engine has to drop the pointer before reset frees what it points to.
  if (&qdzHostServices() == Installed().get()) qdzSetHostServices(nullptr);
  Installed().reset();
}

}  // namespace quil
