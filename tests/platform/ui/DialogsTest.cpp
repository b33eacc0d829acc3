// Input prompts and the open, print and printer setup dialogs: through the
// recording seam, and through the Qt dialogs themselves, answered by a
// timer acting on the modal window.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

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
  SetDialogSeam(recording);
}

}  // namespace
}  // namespace quil
