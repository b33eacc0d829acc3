/*
 * Asks the user through modal Qt dialogs: messages, file choices, printer settings, a line of
 * text, an item of a list. The functions and Execute methods that show one go through
 * ui::ModalSeam, which first calls ModalBegins and then gives the current TDialogSeam: the one set
 * with SetDialogSeam, or else the built-in QtDialogs. QtDialogs builds each dialog on the stack,
 * blocks until it closes and writes the answer into the caller's object only when the user
 * accepted. Two process-wide values outlive a call: the seam in use and the folder of the last
 * file choice, which RunFileChoice lends to file dialogs that name none.
 */
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/Forms.h"
#include "platform/ui/detail/HeldInput.h"
#include "platform/ui/detail/QtGlue.h"

namespace quil {

using ui::FromQ;
using ui::ToQ;

namespace {

// The page-setup rows of a printer setup dialog: paper, orientation,
// paper source and duplex, each a list of the printer's own choices.
class TPageSetupRows {
public:
  // Builds the rows from the setup's current values, each entry carrying its code as item data so
  // that Read can take it back without comparing names. The lists are children of Dialog, which
  // frees them; this object only points at them.
  void Add(QFormLayout& Form, QDialog& Dialog, const TPrinterSetupDialog& Setup) {
    const TPrintPageSetup& s = Setup.Setup();
    FPaper = new QComboBox(&Dialog);
    for (const TPrintChoice& paper : Setup.Papers()) FPaper->addItem(ToQ(paper.Name), paper.Code);
    if (FPaper->findData(s.Paper) < 0) FPaper->addItem(QStringLiteral("Personalizado"), PaperCustom);
    FPaper->setCurrentIndex(FPaper->findData(s.Paper));
    Form.addRow(QStringLiteral("Papel:"), FPaper);
    FOrientation = new QComboBox(&Dialog);
    FOrientation->addItem(QStringLiteral("Retrato"), poPortrait);
    FOrientation->addItem(QStringLiteral("Paisagem"), poLandscape);
    // The two entries are told apart by position here and in Read (0 portrait, 1 landscape), so
    // their order above must not change. Any value other than poLandscape shows as portrait.
    FOrientation->setCurrentIndex(s.Orientation == poLandscape ? 1 : 0);
    Form.addRow(QStringLiteral("Orientação:"), FOrientation);
    FSource = new QComboBox(&Dialog);
    // Automatic is put first by hand, whether or not the printer lists it; the loop below skips
    // the printer's own entry for it so that it does not appear twice.
    FSource->addItem(QStringLiteral("Automática"), PaperSourceAuto);
    for (const TPrintChoice& source : Setup.Sources())
      if (source.Code != PaperSourceAuto) FSource->addItem(ToQ(source.Name), source.Code);
    // findData gives -1 for a source the printer does not offer; max turns that into 0, the
    // automatic entry.
    FSource->setCurrentIndex(std::max(0, FSource->findData(s.Source)));
    Form.addRow(QStringLiteral("Origem do papel:"), FSource);
    FDuplex = new QComboBox(&Dialog);
    FDuplex->addItem(QStringLiteral("Só frente"), DuplexSimplex);
    FDuplex->addItem(QStringLiteral("Frente e verso (borda longa)"), DuplexVertical);
    FDuplex->addItem(QStringLiteral("Frente e verso (borda curta)"), DuplexHorizontal);
    // As with the source, a code outside the three entries falls back to index 0, one-sided.
    FDuplex->setCurrentIndex(std::max(0, FDuplex->findData(s.Duplex)));
    Form.addRow(QStringLiteral("Frente e verso:"), FDuplex);
  }

  // Writes the chosen rows into the setup in place. It needs Add to have run, the pointers being
  // null before, and the dialog that owns the lists to be still alive.
  void Read(TPrinterSetupDialog& Setup) const {
    TPrintPageSetup& s = Setup.Setup();
    s.Paper = FPaper->currentData().toInt();
    s.Orientation = FOrientation->currentIndex() == 1 ? poLandscape : poPortrait;
    s.Source = FSource->currentData().toInt();
    s.Duplex = FDuplex->currentData().toInt();
  }

private:
  QComboBox* FPaper = nullptr;
  QComboBox* FOrientation = nullptr;
  QComboBox* FSource = nullptr;
  QComboBox* FDuplex = nullptr;
};

// What one message button needs: its caption, the result it stands for, and the role that tells Qt
// how to treat it.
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

// Finds the button's row by a linear search. A value that is no single known button throws, so
// callers never get a made-up result.
const ButtonInfo& InfoOf(TMsgDlgBtn Button) {
  for (const ButtonInfo& info : kButtons)
    if (info.Button == Button) return info;
  throw EArgumentOutOfRangeException("Invalid message dialog button");
}

// The parent for a new dialog: the active window, else the main form's. It is null when there is
// neither, and the dialog then opens without a parent.
QWidget* ActiveWindow() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  return Application.MainForm() ? Application.MainForm()->Widget() : nullptr;
}

// Shows one message box and turns the button clicked into a modal result. The button objects are
// made here rather than taken from Qt's standard ones, so the captions are those of kButtons
// whatever Qt's translation, and the result is found by comparing pointers.
TModalResult RunMessageBox(const std::string& Text, QMessageBox::Icon Icon, const QString& Title,
                           TMsgDlgButtons Buttons, const std::string& Details = {}) {
  // Has to come before the box is constructed: Qt cannot make a widget until its application
  // object exists.
  Application.Initialize();
  QMessageBox box(Icon, Title, ToQ(Text), QMessageBox::NoButton, ActiveWindow());
  // Left to itself Qt guesses the format and would render a text that looks like HTML; as plain
  // text, a message holding "<b>" shows those characters.
  box.setTextFormat(Qt::PlainText);
  // Behind the box's own details button, in a scrolling area of fixed
  // height: a list of any length leaves the box's size alone.
  if (!Details.empty()) box.setDetailedText(ToQ(Details));
  QAbstractButton* escape = nullptr;
  std::vector<std::pair<QAbstractButton*, TModalResult>> results;
  // Walks the table, not the set, so buttons are added in the table's order however the caller
  // listed them: {mbCancel, mbOK} adds OK, then Cancel.
  for (const ButtonInfo& info : kButtons) {
    if (!Buttons.Contains(info.Button)) continue;
    QPushButton* button = box.addButton(ToQ(info.Caption), info.Role);
    results.emplace_back(button, info.Result);
    if (info.Role == QMessageBox::RejectRole || !escape) escape = button;
  }
  // An empty set still gets an OK button, so the box can be closed and answers mrOk.
  if (results.empty()) {
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    results.emplace_back(ok, mrOk);
    escape = ok;
  }
  box.setEscapeButton(escape);
  box.exec();
  for (const auto& [button, result] : results)
    if (box.clickedButton() == button) return result;
  // Reached only when none of the buttons added above was the one clicked.
  return mrCancel;
}

// mtCustom, like a value outside the enumeration, leaves the switch and gets no icon.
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

// The title matching the icon of IconOf; a custom message carries the application's name instead.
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
  // Captions and patterns alternate between the bars. The loop takes them in pairs and drops a
  // last caption without a pattern: "A|*.a;*.b|B" gives "A (*.a *.b)". Qt separates patterns by
  // spaces, hence the replacement of the semicolons. A filter with no bar gives no entries at all.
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

  // Replaces only the displayed text of three columns; other roles and columns, and a source that
  // is not a QFileSystemModel, pass through unchanged.
  QVariant data(const QModelIndex& Index, int Role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (Role != Qt::DisplayRole || !files || !Index.isValid()) return QIdentityProxyModel::data(Index, Role);
    // Index belongs to this proxy, while isDir, size and lastModified accept only indexes of the
    // source model.
    const QModelIndex source = mapToSource(Index);
    // Default-constructed, so it follows QLocale::setDefault rather than the system's locale.
    const QLocale locale;
    switch (Index.column()) {
      case kSize:
        return files->isDir(source) ? QString() : locale.formattedDataSize(files->size(source));
      case kType:
        // Only folders are renamed; a file keeps the type text of Qt's model, through the call at
        // the end.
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

// A save dialog that names a folder: a name that is an existing folder is
// its choice, where Qt's own goes into the folder. Being a subclass, it is
// always the dialog Qt draws itself, never the desktop's.
class FolderChoiceDialog final : public QFileDialog {
public:
  using QFileDialog::QFileDialog;

  void accept() override {
    const QStringList files = selectedFiles();
    if (acceptMode() == AcceptSave && files.size() == 1) {
      const QFileInfo chosen(files.constFirst());
      // "." and ".." name the place the dialog is in or above, not a choice.
      if (chosen.isDir() && chosen.fileName() != QStringLiteral(".") && chosen.fileName() != QStringLiteral("..")) {
        // Calls the grandparent on purpose: QFileDialog::accept would open the folder and keep the
        // dialog on screen. QDialog::accept closes it, and selectedFiles still names the folder
        // for RunFileDialog.
        QDialog::accept();
        return;
      }
    }
    QFileDialog::accept();
  }
};

// An open or save dialog for Dialog, its choice written back.
bool RunFileDialog(TOpenDialog& Dialog, bool Save, bool OverwritePrompt, bool FolderIsChoice) {
  Application.Initialize();
  const QString title = ToQ(Dialog.Title()), folder = ToQ(Dialog.InitialDir()), filter = QtFilter(Dialog.Filter());
  const std::unique_ptr<QFileDialog> owned =
      Save && FolderIsChoice ? std::make_unique<FolderChoiceDialog>(ActiveWindow(), title, folder, filter)
                             : std::make_unique<QFileDialog>(ActiveWindow(), title, folder, filter);
  QFileDialog& dialog = *owned;
  dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Opening accepts one file that exists; saving keeps Qt's default mode, which also takes a new
  // name.
  if (!Save) dialog.setFileMode(QFileDialog::ExistingFile);
  if (Save && !OverwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // The dialog is the model's parent and frees it.
  dialog.setProxyModel(new LocalFileList(&dialog));
  if (!Dialog.DefaultExt().empty()) dialog.setDefaultSuffix(ToQ(Dialog.DefaultExt()));
  // Comes after the folder given at construction, so a bare name is selected within that folder.
  if (!Dialog.FileName().empty()) dialog.selectFile(ToQ(Dialog.FileName()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  Dialog.SetFileName(FromQ(dialog.selectedFiles().constFirst()));
  return true;
}

// The seam used when no other is set. It holds no state, so its single instance serves nested
// dialogs as well.
class QtDialogs final : public TDialogSeam {
public:
  void ShowMessage(const std::string& Text) override {
    RunMessageBox(Text, QMessageBox::NoIcon, QApplication::applicationName(), {mbOK});
  }

  TModalResult MessageDlg(const std::string& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons) override {
    return RunMessageBox(Text, IconOf(DlgType), TitleOf(DlgType), Buttons);
  }

  TModalResult MessageDlgWithDetails(const std::string& Text, const std::string& Details, TMsgDlgType DlgType,
                                     TMsgDlgButtons Buttons) override {
    return RunMessageBox(Text, IconOf(DlgType), TitleOf(DlgType), Buttons, Details);
  }

  void ShowException(const std::string& Message) override {
    RunMessageBox(Message, QMessageBox::Critical, QApplication::applicationName(), {mbOK});
  }

  bool ExecuteSave(TSaveDialog& Dialog) override {
    return RunFileDialog(Dialog, true, Dialog.OverwritePrompt(), Dialog.FolderIsChoice());
  }

  bool ExecuteOpen(TOpenDialog& Dialog) override { return RunFileDialog(Dialog, false, false, false); }

  // Serves both printer dialogs and tells them apart by dynamic_cast: a print dialog gets copies
  // and page range, a setup dialog with a printer name gets the page-setup rows, and a setup
  // without one shows just the default printer's label.
  bool ExecutePrint(TCommonDialog& Dialog) override {
    Application.Initialize();
    auto* print = dynamic_cast<TPrintDialog*>(&Dialog);
    auto* setup = dynamic_cast<TPrinterSetupDialog*>(&Dialog);
    QDialog dialog(ActiveWindow());
    dialog.setWindowTitle(print ? QStringLiteral("Imprimir") : QStringLiteral("Configurar impressora"));
    auto* form = new QFormLayout(&dialog);
    const bool ofPrinter = setup && !setup->PrinterName().empty();
    form->addRow(
        new QLabel(ofPrinter ? ToQ(setup->PrinterName()) : QStringLiteral("Impressora padrão do sistema"), &dialog));
    TPageSetupRows pageRows;
    if (ofPrinter) pageRows.Add(*form, dialog, *setup);
    // These stay null for a setup dialog; each later use is under the same test of print.
    QSpinBox* copies = nullptr;
    QRadioButton* pages = nullptr;
    QSpinBox* from = nullptr;
    QSpinBox* to = nullptr;
    if (print) {
      copies = new QSpinBox(&dialog);
      copies->setRange(1, 999);
      copies->setValue(std::max(1, print->Copies()));
      form->addRow(QStringLiteral("Cópias:"), copies);
      auto* all = new QRadioButton(QStringLiteral("Todas as páginas"), &dialog);
      pages = new QRadioButton(QStringLiteral("Páginas:"), &dialog);
      (print->PrintRange() == prPageNums ? pages : all)->setChecked(true);
      form->addRow(all);
      const int low = std::max(1, print->MinPage());
      // A MaxPage of 0 or less means no upper limit was given, and 9999 stands in. The outer max
      // keeps high from falling below low, which std::clamp below requires: MinPage 0 and MaxPage
      // 0 give 1 to 9999, MinPage 5 and MaxPage 3 give 5 to 5.
      const int high = std::max(low, print->MaxPage() > 0 ? print->MaxPage() : 9999);
      from = new QSpinBox(&dialog);
      to = new QSpinBox(&dialog);
      from->setRange(low, high);
      to->setRange(low, high);
      from->setValue(std::clamp(print->FromPage(), low, high));
      to->setValue(std::clamp(print->ToPage(), low, high));
      form->addRow(pages, from);
      form->addRow(QStringLiteral("até:"), to);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    // From here on the user has accepted; a cancelled dialog has returned above with the caller's
    // object untouched.
    if (ofPrinter) pageRows.Read(*setup);
    if (print) {
      print->SetCopies(copies->value());
      print->SetPrintRange(pages->isChecked() ? prPageNums : prAllPages);
      // The page numbers are stored even when all pages were chosen; PrintRange says whether they
      // count.
      print->SetFromPage(from->value());
      print->SetToPage(to->value());
    }
    return true;
  }

  bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) override {
    Application.Initialize();
    bool ok = false;
    const QString text =
        QInputDialog::getText(ActiveWindow(), ToQ(Caption), ToQ(Prompt), QLineEdit::Normal, ToQ(Value), &ok);
    // Value changes only on OK, so a cancelled query leaves the caller's text alone.
    if (ok) Value = FromQ(text);
    return ok;
  }

  std::string InputBox(const std::string& Caption, const std::string& Prompt, const std::string& Default) override {
    std::string value = Default;
    // Cancelling gives Default, while an empty text confirmed with OK is returned empty.
    return InputQuery(Caption, Prompt, value) ? value : Default;
  }

  // Returns the index into Items, since rows are added in that order, or -1 when cancelled.
  int ChooseItem(const std::string& Caption, const std::string& Prompt,
                 const std::vector<std::string>& Items) override {
    Application.Initialize();
    QDialog dialog(ActiveWindow());
    dialog.setWindowTitle(ToQ(Caption));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(ToQ(Prompt), &dialog));
    auto* list = new QListWidget(&dialog);
    for (const std::string& item : Items) list->addItem(ToQ(item));
    if (!Items.empty()) list->setCurrentRow(0);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    // With nothing to choose, OK is disabled and cancelling is the way out; otherwise row 0 is
    // already selected, so OK has a row to return.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!Items.empty());
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return -1;
    return list->currentRow();
  }

  // Handles events until the form has a result; it neither shows the form nor clears an earlier
  // result, so one already set returns at once. When the application terminates first, the answer
  // can be mrNone.
  TModalResult RunModal(TForm& Form) override {
    QEventLoop loop;
    while (Form.ModalResult() == mrNone && !Application.Terminated())
      loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return Form.ModalResult();
  }
};

QtDialogs gQtDialogs;
// Not owned: whoever sets a seam keeps it alive for as long as it is set. Null selects gQtDialogs.
TDialogSeam* gSeam = nullptr;

}  // namespace

TModalResult ModalResultOf(TMsgDlgBtn Button) { return InfoOf(Button).Result; }

TDialogSeam& DialogSeam() { return gSeam ? *gSeam : gQtDialogs; }

// Returns the seam set before, null for the built-in one, so that a caller can put it back by
// passing the returned value in again.
TDialogSeam* SetDialogSeam(TDialogSeam* Seam) { return std::exchange(gSeam, Seam); }

TDialogSeam& ui::ModalSeam(const QWidget* Modal) {
  // Goes before the seam is fetched, so it runs for a replaced seam just as for the Qt one.
  ModalBegins(Modal);
  return DialogSeam();
}

void ShowMessage(const std::string& Text) { ui::ModalSeam().ShowMessage(Text); }

TModalResult MessageDlg(const std::string& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
  return ui::ModalSeam().MessageDlg(Text, DlgType, Buttons);
}

TModalResult MessageDlgWithDetails(const std::string& Text, const std::string& Details, TMsgDlgType DlgType,
                                   TMsgDlgButtons Buttons) {
  // Without details this is an ordinary message, and the seam receives it as a MessageDlg call.
  if (Details.empty()) return MessageDlg(Text, DlgType, Buttons);
  return ui::ModalSeam().MessageDlgWithDetails(Text, Details, DlgType, Buttons);
}

bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) {
  return ui::ModalSeam().InputQuery(Caption, Prompt, Value);
}

std::string InputBox(const std::string& Caption, const std::string& Prompt, const std::string& Default) {
  return ui::ModalSeam().InputBox(Caption, Prompt, Default);
}

int ChooseItem(const std::string& Caption, const std::string& Prompt, const std::vector<std::string>& Items) {
  return ui::ModalSeam().ChooseItem(Caption, Prompt, Items);
}

namespace {

// The folder of the user's last choice in a file dialog: the chosen
// folder, or the chosen file's. The working folder of a program started
// from a desktop says nothing of where the user keeps things.
std::string gLastFolder;

// Runs a file dialog through the seam; one without a folder of its own
// opens in the last folder chosen (its own stays empty afterwards).
template <class Run>
bool RunFileChoice(TOpenDialog& Dialog, bool FolderIsChoice, Run&& Show) {
  // Remembers whether the folder is lent, since only then may InitialDir be emptied again; a
  // folder the caller set is left in place.
  const bool borrowed = Dialog.InitialDir().empty() && !gLastFolder.empty();
  if (borrowed) Dialog.SetInitialDir(gLastFolder);
  bool chosen = false;
  try {
    chosen = Show();
  } catch (...) {
    // The lent folder is taken back on failure too; otherwise the next Execute would take it for
    // the dialog's own and stop following the last choice.
    if (borrowed) Dialog.SetInitialDir("");
    throw;
  }
  if (borrowed) Dialog.SetInitialDir("");
  if (chosen) {
    const std::filesystem::path path(Dialog.FileName());
    // Choosing "/data/in/a.txt" remembers "/data/in"; when a folder is the choice, "/data/in"
    // itself is remembered, not "/data".
    const std::filesystem::path folder = FolderIsChoice ? path : path.parent_path();
    // A relative path is not kept, as its meaning would change with the working folder; the folder
    // remembered before stays.
    if (folder.is_absolute()) gLastFolder = folder.string();
  }
  return chosen;
}

}  // namespace

bool TOpenDialog::Execute() {
  // The seam is fetched inside the lambda, so ModalBegins runs after the folder was lent and
  // anything it throws still passes through the clean-up in RunFileChoice.
  return RunFileChoice(*this, false, [this] { return ui::ModalSeam().ExecuteOpen(*this); });
}

bool TSaveDialog::Execute() {
  return RunFileChoice(*this, FFolderIsChoice, [this] { return ui::ModalSeam().ExecuteSave(*this); });
}

bool TPrintDialog::Execute() { return ui::ModalSeam().ExecutePrint(*this); }

bool TPrinterSetupDialog::Execute() { return ui::ModalSeam().ExecutePrint(*this); }

}  // namespace quil
