// Input prompts, messages with details and the open, save, print and
// printer setup dialogs: through the recording seam, and through the Qt
// dialogs themselves, answered by a timer acting on the modal window.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>

#include "tests/common/TempDir.h"
#include "tests/platform/ui/UiFixture.h"

namespace quil {
namespace {

using Kind = test::RecordingDialogs::Kind;

class DialogsTest : public test::UiTest {};

TEST_F(DialogsTest, InputPromptsGoThroughTheSeam) {
  Dialogs.InputAnswers = {"Maria", std::nullopt, "42", std::nullopt};
  std::string value = "João";
  EXPECT_TRUE(InputQuery("Cadastro", "Nome:", value));
  EXPECT_EQ(value, "Maria");
  EXPECT_FALSE(InputQuery("Cadastro", "Nome:", value));
  EXPECT_EQ(value, "Maria");
  EXPECT_EQ(InputBox("Cadastro", "Idade:", "18"), "42");
  EXPECT_EQ(InputBox("Cadastro", "Idade:", "18"), "18");
  ASSERT_EQ(Dialogs.Log.size(), 4u);
  EXPECT_EQ(Dialogs.Log[0].Caption, "Cadastro");
  EXPECT_EQ(Dialogs.Log[0].Initial, "João");
  EXPECT_EQ(Dialogs.Texts(Kind::Input), (std::vector<std::string>{"Nome:", "Nome:", "Idade:", "Idade:"}));
}

TEST_F(DialogsTest, OpenPrintAndPrinterSetupDialogs) {
  TComponent owner;
  TOpenDialog open(&owner);
  open.SetFileName("nota.xml");
  Dialogs.OpenAnswers = {"/tmp/nota.xml", std::nullopt};
  EXPECT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName(), "/tmp/nota.xml");
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(open.Owner(), &owner);
  const TOpenDialog copy(open);  // the settings, not the owner
  EXPECT_EQ(copy.FileName(), "/tmp/nota.xml");
  EXPECT_EQ(copy.Owner(), nullptr);

  TPrintDialog print;
  TPrinterSetupDialog setup;
  Dialogs.PrintAnswers = {[](TCommonDialog& Dialog) {
                            auto& p = dynamic_cast<TPrintDialog&>(Dialog);
                            p.SetCopies(3);
                            p.SetPrintRange(prPageNums);
                            return true;
                          },
                          [](TCommonDialog&) { return false; }};
  EXPECT_TRUE(print.Execute());
  EXPECT_EQ(print.Copies(), 3);
  EXPECT_EQ(print.PrintRange(), prPageNums);
  EXPECT_FALSE(setup.Execute());
  EXPECT_EQ(Dialogs.Log[2].What, Kind::Print);
  EXPECT_EQ(Dialogs.Log[3].What, Kind::PrinterSetup);
}

// A file dialog without a folder of its own opens in the folder of the
// user's last choice in any file dialog: the folder chosen, or the chosen
// file's. One with a folder of its own opens there, and a cancelled one
// changes nothing.
TEST_F(DialogsTest, FileDialogsOpenInTheFolderOfTheLastChoice) {
  enum class Dialog { Open, Save, Folder };
  const struct {
    Dialog What;
    const char* Own;     // its own folder
    const char* Answer;  // nullptr cancels
    const char* Opens;   // the folder it opens in
  } steps[] = {
      {Dialog::Save, "/srv/relatorios", "/srv/relatorios/mes.pdf", "/srv/relatorios"},
      {Dialog::Open, "", "/home/ana/notas/nota.xml", "/srv/relatorios"},
      {Dialog::Save, "", "/home/ana/pdf/marco.pdf", "/home/ana/notas"},
      {Dialog::Folder, "", "/home/ana/xml/12345678000195", "/home/ana/pdf"},
      {Dialog::Open, "", nullptr, "/home/ana/xml/12345678000195"},
      {Dialog::Save, "/tmp", "relativo.pdf", "/tmp"},
      {Dialog::Save, "", nullptr, "/home/ana/xml/12345678000195"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Opens);
    std::unique_ptr<TOpenDialog> dialog;
    if (step.What == Dialog::Open) {
      dialog = std::make_unique<TOpenDialog>();
      Dialogs.OpenAnswers = {step.Answer ? std::optional<std::string>(step.Answer) : std::nullopt};
    } else {
      auto save = std::make_unique<TSaveDialog>();
      save->SetFolderIsChoice(step.What == Dialog::Folder);
      dialog = std::move(save);
      Dialogs.SaveAnswers = {step.Answer ? std::optional<std::string>(step.Answer) : std::nullopt};
    }
    dialog->SetInitialDir(step.Own);
    EXPECT_EQ(dialog->Execute(), step.Answer != nullptr);
    EXPECT_EQ(Dialogs.Log.back().Initial, step.Opens);
    EXPECT_EQ(dialog->InitialDir(), step.Own);
  }
}

// Runs Action on the modal window once it shows.
void OnModal(std::function<void(QDialog&)> Action) {
  QTimer::singleShot(0, [Action] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    Action(*dialog);
  });
}

TEST_F(DialogsTest, TheQtInputAndPrintDialogs) {
  TDialogSeam* recording = SetDialogSeam(nullptr);
  OnModal([](QDialog& Dialog) {
    Dialog.findChild<QLineEdit*>()->setText("Ana");
    Dialog.accept();
  });
  std::string value = "x";
  EXPECT_TRUE(InputQuery("Cadastro", "Nome:", value));
  EXPECT_EQ(value, "Ana");
  OnModal([](QDialog& Dialog) { Dialog.reject(); });
  EXPECT_EQ(InputBox("Cadastro", "Nome:", "padrão"), "padrão");

  TPrintDialog print;
  print.SetMinPage(1);
  print.SetMaxPage(10);
  OnModal([](QDialog& Dialog) {
    const QList<QSpinBox*> spins = Dialog.findChildren<QSpinBox*>();
    ASSERT_EQ(spins.size(), 3);
    spins[0]->setValue(2);
    spins[2]->setValue(7);
    Dialog.accept();
  });
  EXPECT_TRUE(print.Execute());
  EXPECT_EQ(print.Copies(), 2);
  EXPECT_EQ(print.ToPage(), 7);
  TPrinterSetupDialog setup;
  OnModal([](QDialog& Dialog) { Dialog.reject(); });
  EXPECT_FALSE(setup.Execute());

  // A printer's page setup: its own papers and sources, changed and read
  // back.
  TPrinterSetupDialog page;
  page.SetPrinterName("Laser");
  page.SetPapers({{9, "A4"}, {1, "Letter"}});
  page.SetSources({{7, "Auto"}, {4, "Manual"}});
  page.Setup().Paper = 1;
  OnModal([](QDialog& Dialog) {
    const QList<QComboBox*> lists = Dialog.findChildren<QComboBox*>();
    ASSERT_EQ(lists.size(), 4);
    EXPECT_EQ(lists[0]->count(), 2);
    EXPECT_EQ(lists[0]->currentText(), "Letter");
    EXPECT_EQ(lists[2]->count(), 2);  // "Auto" once, as the automatic source
    lists[0]->setCurrentIndex(0);
    lists[1]->setCurrentIndex(1);
    lists[2]->setCurrentIndex(1);
    lists[3]->setCurrentIndex(2);
    const QList<QLabel*> labels = Dialog.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "Laser"; }));
    Dialog.accept();
  });
  EXPECT_TRUE(page.Execute());
  EXPECT_EQ(page.Setup().Paper, 9);
  EXPECT_EQ(page.Setup().Orientation, poLandscape);
  EXPECT_EQ(page.Setup().Source, 4);
  EXPECT_EQ(page.Setup().Duplex, DuplexHorizontal);
  SetDialogSeam(recording);
}

// A message with details through the seam: the text and the details as
// given; without details it is a plain message dialog.
TEST_F(DialogsTest, MessagesWithDetailsGoThroughTheSeam) {
  EXPECT_EQ(MessageDlgWithDetails("Resumo", "Tudo", mtWarning, {mbOK}), mrOk);
  EXPECT_EQ(MessageDlgWithDetails("Só o texto", "", mtError, {mbOK}), mrOk);
  ASSERT_EQ(Dialogs.Log.size(), 2u);
  EXPECT_EQ(Dialogs.Log[0].Text, "Resumo");
  EXPECT_EQ(Dialogs.Log[0].Details, "Tudo");
  EXPECT_EQ(Dialogs.Log[0].DlgType, mtWarning);
  EXPECT_EQ(Dialogs.Log[1].Details, "");
  EXPECT_EQ(Dialogs.Log[1].DlgType, mtError);
}

// The Qt box keeps a list of any length in its details: folded or open it
// fits a 1024 x 768 screen, the details button speaks Portuguese and the
// list scrolls.
TEST_F(DialogsTest, TheQtBoxKeepsALongListInItsDetails) {
  TDialogSeam* recording = SetDialogSeam(nullptr);
  std::string list;
  for (int i = 1; i <= 2000; ++i) list += "Documento " + std::to_string(i) + ": motivo\n";
  QSize folded, open;
  QString button, details;
  bool scrolls = false;
  OnModal([&](QDialog& Dialog) {
    auto& box = dynamic_cast<QMessageBox&>(Dialog);
    folded = box.frameGeometry().size();
    for (QAbstractButton* b : box.buttons())
      if (box.buttonRole(b) == QMessageBox::ActionRole) {
        button = b->text();
        b->click();
      }
    QApplication::processEvents();
    open = box.frameGeometry().size();
    if (auto* text = box.findChild<QTextEdit*>()) {
      details = text->toPlainText();
      scrolls = text->verticalScrollBar()->maximum() > 0;
    }
    for (QAbstractButton* b : box.buttons())
      if (box.buttonRole(b) == QMessageBox::AcceptRole) b->click();
  });
  EXPECT_EQ(MessageDlgWithDetails("Documentos recusados: 2000", list, mtWarning, {mbOK}), mrOk);
  SetDialogSeam(recording);
  EXPECT_GT(folded.height(), 0);
  EXPECT_LE(folded.width(), 1024);
  EXPECT_LE(folded.height(), 768);
  EXPECT_LE(open.width(), 1024);
  EXPECT_LE(open.height(), 768);
  EXPECT_EQ(button.toStdString(), "Mostrar detalhes...");
  EXPECT_TRUE(details.toStdString() == list) << "the details differ from the list";
  EXPECT_TRUE(scrolls);
}

// A save dialog that names a folder takes a name that is an existing
// folder as the choice; an ordinary one goes into the folder.
TEST_F(DialogsTest, ASaveDialogForAFolderTakesAnExistingFolder) {
  test::TempDir folder;
  std::filesystem::create_directories(folder.Path() / "mes");
  TDialogSeam* recording = SetDialogSeam(nullptr);
  for (const bool choice : {true, false}) {
    SCOPED_TRACE(choice);
    TSaveDialog save;
    save.SetInitialDir(folder.Path().string());
    save.SetFileName("mes");
    save.SetFolderIsChoice(choice);
    bool openAfterAccept = false;
    std::string at;
    OnModal([&](QDialog& Dialog) {
      auto& files = dynamic_cast<QFileDialog&>(Dialog);
      auto* buttons = files.findChild<QDialogButtonBox*>();
      for (QAbstractButton* b : buttons->buttons())
        if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) b->click();
      openAfterAccept = files.isVisible();
      at = files.directory().absolutePath().toStdString();
      if (openAfterAccept) files.reject();
    });
    EXPECT_EQ(save.Execute(), choice);
    EXPECT_EQ(openAfterAccept, !choice);
    if (choice) {
      EXPECT_EQ(save.FileName(), (folder.Path() / "mes").string());
    } else {
      EXPECT_EQ(at, (folder.Path() / "mes").string());
    }
  }
  // The folder chosen is where the next dialog without one of its own
  // opens.
  TOpenDialog open;
  std::string at;
  OnModal([&](QDialog& Dialog) {
    at = dynamic_cast<QFileDialog&>(Dialog).directory().absolutePath().toStdString();
    Dialog.reject();
  });
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(at, (folder.Path() / "mes").string());
  SetDialogSeam(recording);
}

}  // namespace
}  // namespace quil
