#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <array>
#include <utility>
#include <vector>

#include "platform/ui/Forms.h"
#include "platform/ui/detail/QtGlue.h"

namespace quil {

using ui::FromQ;
using ui::ToQ;

namespace {

struct ButtonInfo {
  TMsgDlgBtn Button;
  const char* Caption;
  TModalResult Result;
  QMessageBox::ButtonRole Role;
};

// In the order the buttons appear.
constexpr std::array<ButtonInfo, 12> kButtons{{
    {mbYes, "Sim", mrYes, QMessageBox::YesRole},
    {mbNo, "Não", mrNo, QMessageBox::NoRole},
    {mbOK, "OK", mrOk, QMessageBox::AcceptRole},
    {mbCancel, "Cancelar", mrCancel, QMessageBox::RejectRole},
    {mbAbort, "Abortar", mrAbort, QMessageBox::RejectRole},
    {mbRetry, "Repetir", mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, "Ignorar", mrIgnore, QMessageBox::AcceptRole},
    {mbAll, "Todos", mrAll, QMessageBox::YesRole},
    {mbNoToAll, "Não para todos", mrNoToAll, QMessageBox::NoRole},
    {mbYesToAll, "Sim para todos", mrYesToAll, QMessageBox::YesRole},
    {mbHelp, "Ajuda", mrHelp, QMessageBox::HelpRole},
    {mbClose, "Fechar", mrClose, QMessageBox::RejectRole},
}};

const ButtonInfo& InfoOf(TMsgDlgBtn Button) {
  for (const ButtonInfo& info : kButtons)
    if (info.Button == Button) return info;
  throw EArgumentOutOfRangeException("Invalid message dialog button");
}

QWidget* ActiveWindow() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  return Application.MainForm() ? Application.MainForm()->Widget() : nullptr;
}

TModalResult RunMessageBox(const std::string& Text, QMessageBox::Icon Icon, const QString& Title,
                           TMsgDlgButtons Buttons) {
  Application.Initialize();
  QMessageBox box(Icon, Title, ToQ(Text), QMessageBox::NoButton, ActiveWindow());
  box.setTextFormat(Qt::PlainText);
  QAbstractButton* escape = nullptr;
  std::vector<std::pair<QAbstractButton*, TModalResult>> results;
  for (const ButtonInfo& info : kButtons) {
    if (!Buttons.Contains(info.Button)) continue;
    QPushButton* button = box.addButton(ToQ(info.Caption), info.Role);
    results.emplace_back(button, info.Result);
    if (info.Role == QMessageBox::RejectRole || !escape) escape = button;
  }
  if (results.empty()) {
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    results.emplace_back(ok, mrOk);
    escape = ok;
  }
  box.setEscapeButton(escape);
  box.exec();
  for (const auto& [button, result] : results)
    if (box.clickedButton() == button) return result;
  return mrCancel;
}

QMessageBox::Icon IconOf(TMsgDlgType DlgType) {
  switch (DlgType) {
    case mtWarning:
      return QMessageBox::Warning;
    case mtError:
      return QMessageBox::Critical;
    case mtInformation:
      return QMessageBox::Information;
    case mtConfirmation:
      return QMessageBox::Question;
    case mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

QString TitleOf(TMsgDlgType DlgType) {
  switch (DlgType) {
    case mtWarning:
      return QStringLiteral("Aviso");
    case mtError:
      return QStringLiteral("Erro");
    case mtInformation:
      return QStringLiteral("Informação");
    case mtConfirmation:
      return QStringLiteral("Confirmação");
    case mtCustom:
      break;
  }
  return QApplication::applicationName();
}

// "Text files|*.txt|All|*" -> "Text files (*.txt);;All (*)".
QString QtFilter(const std::string& Filter) {
  QStringList parts = ToQ(Filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + QStringLiteral(" (") + parts[i + 1].replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
  return filters.join(QStringLiteral(";;"));
}

// The file list of the file dialog as the default locale writes it: Qt's
// model names folders untranslated and writes sizes and dates in the
// system's locale, which may well be C or English.
class LocalFileList final : public QIdentityProxyModel {
public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& Index, int Role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (Role != Qt::DisplayRole || !files || !Index.isValid()) return QIdentityProxyModel::data(Index, Role);
    const QModelIndex source = mapToSource(Index);
    const QLocale locale;
    switch (Index.column()) {
      case kSize:
        return files->isDir(source) ? QString() : locale.formattedDataSize(files->size(source));
      case kType:
        if (files->isDir(source)) return QStringLiteral("Pasta");
        break;
      case kModified:
        return locale.toString(files->lastModified(source), QLocale::ShortFormat);
      default:
        break;
    }
    return QIdentityProxyModel::data(Index, Role);
  }

private:
  // The columns of QFileSystemModel.
  static constexpr int kSize = 1;
  static constexpr int kType = 2;
  static constexpr int kModified = 3;
};

class QtDialogs final : public TDialogSeam {
public:
  void ShowMessage(const std::string& Text) override {
    RunMessageBox(Text, QMessageBox::NoIcon, QApplication::applicationName(), {mbOK});
  }

  TModalResult MessageDlg(const std::string& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons) override {
    return RunMessageBox(Text, IconOf(DlgType), TitleOf(DlgType), Buttons);
  }

  void ShowException(const std::string& Message) override {
    RunMessageBox(Message, QMessageBox::Critical, QApplication::applicationName(), {mbOK});
  }

  bool ExecuteSave(TSaveDialog& Dialog) override {
    Application.Initialize();
    QFileDialog dialog(ActiveWindow(), ToQ(Dialog.Title()), ToQ(Dialog.InitialDir()), QtFilter(Dialog.Filter()));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!Dialog.OverwritePrompt()) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setProxyModel(new LocalFileList(&dialog));
    if (!Dialog.DefaultExt().empty()) dialog.setDefaultSuffix(ToQ(Dialog.DefaultExt()));
    if (!Dialog.FileName().empty()) dialog.selectFile(ToQ(Dialog.FileName()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    Dialog.SetFileName(FromQ(dialog.selectedFiles().constFirst()));
    return true;
  }

  TModalResult RunModal(TForm& Form) override {
    QEventLoop loop;
    while (Form.ModalResult() == mrNone && !Application.Terminated())
      loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return Form.ModalResult();
  }
};

QtDialogs gQtDialogs;
TDialogSeam* gSeam = nullptr;

}  // namespace

TModalResult ModalResultOf(TMsgDlgBtn Button) { return InfoOf(Button).Result; }

TDialogSeam& DialogSeam() { return gSeam ? *gSeam : gQtDialogs; }

TDialogSeam* SetDialogSeam(TDialogSeam* Seam) { return std::exchange(gSeam, Seam); }

void ShowMessage(const std::string& Text) { DialogSeam().ShowMessage(Text); }

TModalResult MessageDlg(const std::string& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
  return DialogSeam().MessageDlg(Text, DlgType, Buttons);
}

bool TSaveDialog::Execute() { return DialogSeam().ExecuteSave(*this); }

}  // namespace quil
