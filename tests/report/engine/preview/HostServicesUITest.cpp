// The report's host services over the user interface: boxes and prompts
// through the dialog seam, links through the shell seam, timers of the
// application's loop, and the button pictures drawn from the real sheet.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/canvas/Canvas.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/win/ShellApi.h"
#include "report/engine/core/HostServices.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/core/detail/Resources.h"
#include "report/engine/preview/HostServicesUI.h"
#include "tests/common/Oracle.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

// Every test starts with the services registered and ends with a check that one stop removed them.
// That check holds even when a test has started them a second time or already stopped them itself,
// so neither call may be counted or insist on its turn.
class HostServicesUI : public ::testing::Test {
protected:
  void SetUp() override { qdzStartHostServices(); }
  void TearDown() override {
    qdzStopHostServices();
    EXPECT_FALSE(qdzHasHostServices());
  }
  // Lets the loop run until Done or a bounded number of rounds passed.
  template <class F>
  static void ProcessUntil(F&& Done) {
    // Done is asked before each round, so a condition already met runs no round. The bound turns
    // an event that never comes into a failed expectation after the call instead of a hung test.
    for (int round = 0; round < 10000 && !Done(); ++round) Application.ProcessMessages();
  }
};

TEST_F(HostServicesUI, BoxesGoThroughTheDialogSeam) {
  test::RecordingDialogs dialogs;
  // Declared after the recorder so that it is destroyed first, while the recorder it refers to
  // still exists.
  ScopedDialogSeam seam(dialogs);
  ASSERT_TRUE(qdzHasHostServices());
  qdzStartHostServices();  // once is enough

  EXPECT_EQ(qdzErrorMsg("The following error(s) have occured:"), TqdzDialogButton::OK);
  // Answers are used up in order, one for each of the four boxes below; the error box above ran
  // before any was queued.
  dialogs.DlgAnswers = {mrYes, mrNo, mrCancel, mrClose};
  const TqdzDialogButtons yesNo{TqdzDialogButton::Yes, TqdzDialogButton::No};
  TqdzHostServices& host = qdzHostServices();
  EXPECT_EQ(host.MessageBox("Save?", TqdzMessageKind::Confirmation, yesNo), TqdzDialogButton::Yes);
  EXPECT_EQ(host.MessageBox("Save?", TqdzMessageKind::Warning, yesNo), TqdzDialogButton::No);
  EXPECT_EQ(host.MessageBox("Go on?", TqdzMessageKind::Information, {TqdzDialogButton::OK, TqdzDialogButton::Cancel}),
            TqdzDialogButton::Cancel);
  // mrClose reads as Cancel although the box offers only Yes and No, so a caller must expect
  // Cancel from any set of buttons.
  EXPECT_EQ(host.MessageBox("Closed", TqdzMessageKind::Information, yesNo), TqdzDialogButton::Cancel);

  // One error box plus the four questions. The assertion stops the test before the indexes below
  // could run past the end.
  ASSERT_EQ(dialogs.Log.size(), 5u);
  EXPECT_EQ(dialogs.Log[0].Text, "The following error(s) have occured:");
  EXPECT_EQ(dialogs.Log[0].DlgType, mtError);
  EXPECT_TRUE(dialogs.Log[0].Buttons == TMsgDlgButtons{mbOK});
  EXPECT_EQ(dialogs.Log[1].DlgType, mtConfirmation);
  // The extra parentheses keep the preprocessor from splitting the macro's argument at the comma
  // inside the braces.
  EXPECT_TRUE(dialogs.Log[1].Buttons == (TMsgDlgButtons{mbYes, mbNo}));
  EXPECT_EQ(dialogs.Log[2].DlgType, mtWarning);
  EXPECT_EQ(dialogs.Log[3].DlgType, mtInformation);
  EXPECT_TRUE(dialogs.Log[3].Buttons == (TMsgDlgButtons{mbOK, mbCancel}));
}

TEST_F(HostServicesUI, FilePromptsGoThroughTheDialogSeam) {
  test::RecordingDialogs dialogs;
  ScopedDialogSeam seam(dialogs);
  // The empty optional plays a cancelled save prompt; the path before it is what the first prompt
  // returns.
  dialogs.SaveAnswers = {"/tmp/report.qdp3", std::nullopt};
  dialogs.OpenAnswers = {"/tmp/old.qdp3"};

  // The prompt is both input and output: the suggested name goes in through FileName and the
  // chosen path comes back in the same field.
  TqdzFilePrompt save{TqdzFilePromptKind::Save, "Prepared Report (*.qdp3)|*.qdp3", "qdp3", "Relatorio"};
  EXPECT_TRUE(qdzHostServices().PromptForFile(save));
  EXPECT_EQ(save.FileName, "/tmp/report.qdp3");
  ASSERT_EQ(dialogs.SaveDialogs.size(), 1u);
  EXPECT_EQ(dialogs.SaveDialogs[0].Filter(), "Prepared Report (*.qdp3)|*.qdp3");
  EXPECT_EQ(dialogs.SaveDialogs[0].DefaultExt(), "qdp3");
  EXPECT_EQ(dialogs.SaveDialogs[0].FileName(), "Relatorio");
  EXPECT_TRUE(dialogs.SaveDialogs[0].OverwritePrompt());

  TqdzFilePrompt cancelled{TqdzFilePromptKind::Save, "PDF|*.pdf", "pdf", "keep"};
  EXPECT_FALSE(qdzHostServices().PromptForFile(cancelled));
  // Cancelling leaves the suggested name in place, so only the returned bool tells a caller
  // whether a file was chosen.
  EXPECT_EQ(cancelled.FileName, "keep");

  TqdzFilePrompt open{TqdzFilePromptKind::Open, "Prepared Report (*.qdp3)|*.qdp3", "", ""};
  EXPECT_TRUE(qdzHostServices().PromptForFile(open));
  EXPECT_EQ(open.FileName, "/tmp/old.qdp3");
  EXPECT_EQ(dialogs.Texts(test::RecordingDialogs::Kind::Open), std::vector<std::string>{""});
}

// The real dialog of a save prompt (the PDF printer's, a prepared
// report's) asks before replacing a file that is there: "Não" leaves the
// dialog open for another name, "Sim" takes the file; an open prompt on
// the same file asks nothing.
TEST_F(HostServicesUI, ASavePromptAsksBeforeReplacingAFile) {
  test::TempDir dir;
  const std::string existing = dir.File("relatorio.pdf");
  test::WriteFile(existing, "antigo");
  // With no seam installed the prompt opens the real dialog, which is what asks the question. The
  // previous seam is kept to be put back at the end.
  TDialogSeam* previous = SetDialogSeam(nullptr);
  std::vector<std::string> questions;
  bool openAfterNo = false;
  // Finds the first visible file dialog among the top-level widgets. The cast on the null return
  // gives both returns one type, which the lambda's deduced return type requires.
  const auto dialogShown = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return static_cast<QFileDialog*>(nullptr);
  };
  // Presses the dialog's accept button, answering its question, if any,
  // with Button.
  const auto accept = [&](QFileDialog* Dialog, QMessageBox::StandardButton Button) {
    // Queued before the click because the question is modal: click() does not return until it is
    // answered, so the answer has to come from the question's own loop. Without a question the
    // active modal widget is no message box, and nothing is recorded.
    QTimer::singleShot(0, Dialog, [&questions, Button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      questions.push_back(box->text().toStdString());
      box->button(Button)->click();
    });
    // The button is found by its role, not its caption, so the language of the dialog does not
    // matter.
    auto* buttons = Dialog->findChild<QDialogButtonBox*>();
    for (QAbstractButton* b : buttons->buttons())
      if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) b->click();
  };
  QObject during;
  // Set up before the prompt because PromptForFile blocks; the timer fires inside the dialog's
  // loop and drives it from there.
  QTimer::singleShot(0, &during, [&] {
    QFileDialog* dialog = dialogShown();
    if (!dialog) return ADD_FAILURE() << "no file dialog";
    accept(dialog, QMessageBox::No);
    openAfterNo = dialog->isVisible();
    if (openAfterNo) accept(dialog, QMessageBox::Yes);
    // Closes a dialog that is still open, so that PromptForFile returns and the expectations fail
    // instead of the test hanging.
    if (dialog->isVisible()) dialog->reject();
  });
  TqdzFilePrompt save{TqdzFilePromptKind::Save, "PDF (*.pdf)|*.pdf", "pdf", existing};
  EXPECT_TRUE(qdzHostServices().PromptForFile(save));
  EXPECT_EQ(save.FileName, existing);
  EXPECT_TRUE(openAfterNo);
  // One question for the "Não" and one for the "Sim".
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_NE(questions[0].find("relatorio.pdf"), std::string::npos) << questions[0];
  EXPECT_EQ(questions[1], questions[0]);

  questions.clear();
  QObject opening;
  QTimer::singleShot(0, &opening, [&] {
    QFileDialog* dialog = dialogShown();
    if (!dialog) return ADD_FAILURE() << "no file dialog";
    accept(dialog, QMessageBox::No);
    if (dialog->isVisible()) dialog->reject();
  });
  TqdzFilePrompt open{TqdzFilePromptKind::Open, "PDF (*.pdf)|*.pdf", "", existing};
  EXPECT_TRUE(qdzHostServices().PromptForFile(open));
  EXPECT_EQ(open.FileName, existing);
  EXPECT_TRUE(questions.empty());
  SetDialogSeam(previous);
  // Agreeing to replace only settles the name; the prompt itself writes nothing to the file.
  EXPECT_EQ(test::ReadFile(existing), "antigo");
}

TEST_F(HostServicesUI, PrinterSetupGoesThroughTheDialogSeam) {
  test::RecordingDialogs dialogs;
  ScopedDialogSeam seam(dialogs);
  TqdzPrinterSetup shown;
  // Each handler plays the user of one dialog: it may edit the dialog's setup, and its result says
  // whether the dialog was accepted.
  dialogs.PrintAnswers = {[&](TCommonDialog& Dialog) {
                            auto& setup = dynamic_cast<TPrinterSetupDialog&>(Dialog);
                            // Copied before the edits below, so shown holds what the dialog was
                            // given and not what the user made of it.
                            shown = {setup.PrinterName(), setup.Papers(), setup.Sources(), setup.Setup()};
                            setup.Setup().Source = 4;
                            setup.Setup().Duplex = DuplexVertical;
                            setup.Setup().Orientation = poLandscape;
                            return true;
                          },
                          [](TCommonDialog& Dialog) {
                            dynamic_cast<TPrinterSetupDialog&>(Dialog).Setup().Source = 1;
                            return false;
                          }};
  TqdzPrinterSetup setup{"Laser", {{9, "A4"}, {1, "Letter"}}, {{4, "Manual"}}, {}};
  // The handler never touches the paper, so the 1 must survive the trip into the dialog and back.
  setup.Setup.Paper = 1;
  EXPECT_TRUE(qdzHostServices().PrinterSetup(setup));
  EXPECT_EQ(shown.Printer, "Laser");
  EXPECT_EQ(shown.Papers, setup.Papers);
  EXPECT_EQ(shown.Sources, setup.Sources);
  EXPECT_EQ(shown.Setup.Paper, 1);
  EXPECT_EQ(setup.Setup.Source, 4);
  EXPECT_EQ(setup.Setup.Duplex, DuplexVertical);
  EXPECT_EQ(setup.Setup.Orientation, poLandscape);
  EXPECT_EQ(setup.Setup.Paper, 1);
  EXPECT_FALSE(qdzHostServices().PrinterSetup(setup));
  EXPECT_EQ(setup.Setup.Source, 4);  // a cancelled dialog changes nothing
  EXPECT_EQ(dialogs.Texts(test::RecordingDialogs::Kind::PrinterSetup).size(), 2u);
}

TEST_F(HostServicesUI, LinksGoThroughTheShellSeam) {
  test::RecordingShell shell;
  ScopedShellSeam seam(shell);
  EXPECT_TRUE(qdzHostServices().OpenLink("https://example.com/nota"));
  shell.Succeeds = false;
  EXPECT_FALSE(qdzHostServices().OpenLink("mailto:contato@example.com"));
  // What the opener refuses never reaches the desktop.
  EXPECT_FALSE(qdzHostServices().OpenLink(""));
  // The list proves the point, not the false above: with Succeeds off, a refused link and a failed
  // one return the same. The failed mailto link is still recorded, the empty one is not.
  EXPECT_EQ(shell.Opened, (std::vector<std::string>{"https://example.com/nota", "mailto:contato@example.com"}));
}

TEST_F(HostServicesUI, TimersFireOnceFromTheLoop) {
  TqdzHostServices& host = qdzHostServices();
  std::vector<std::string> fired;
  // Even with a delay of 0 a timer waits for the loop, which leaves time to stop this one before
  // it fires.
  const int stopped = host.StartTimer(0, [&] { fired.push_back("stopped"); });
  const int first = host.StartTimer(0, [&] {
    fired.push_back("first");
    // A handler may start another timer.
    host.StartTimer(0, [&] { fired.push_back("from the handler"); });
  });
  EXPECT_GT(stopped, 0);
  EXPECT_GT(first, stopped);
  host.StopTimer(stopped);
  // A number that belongs to no timer is ignored.
  host.StopTimer(12345);
  EXPECT_TRUE(fired.empty());  // nothing before the loop runs
  // Had the stopped timer fired, its entry would take one of the two places and the comparison
  // below would fail.
  ProcessUntil([&] { return fired.size() == 2; });
  EXPECT_EQ(fired, (std::vector<std::string>{"first", "from the handler"}));
  host.StopTimer(first);  // already fired: nothing happens

  // A handler's exception stays in the loop, reported like any other.
  test::RecordingDialogs dialogs;
  ScopedDialogSeam seam(dialogs);
  bool after = false;
  host.StartTimer(0, [] { throw Exception("timer failed"); });
  // Started after the failing timer to show that the loop goes on serving timers once a handler
  // has thrown.
  host.StartTimer(0, [&] { after = true; });
  ProcessUntil([&] { return after; });
  EXPECT_TRUE(after);
  EXPECT_EQ(dialogs.Texts(test::RecordingDialogs::Kind::Exception), std::vector<std::string>{"timer failed"});

  // Stopping the services stops what is pending.
  bool late = false;
  host.StartTimer(0, [&] { late = true; });
  qdzStopHostServices();
  int rounds = 0;
  // The condition counts its own calls: the first 50 return false and let a round run, the 51st
  // ends the wait. That gives the pending timer 50 chances to fire.
  ProcessUntil([&] { return ++rounds > 50; });
  EXPECT_FALSE(late);
}

TEST_F(HostServicesUI, MessagesAreProcessed) {
  bool posted = false;
  // A queued call is posted as an event even from the same thread, so posted stays false until
  // ProcessMessages delivers it.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { posted = true; }, Qt::QueuedConnection);
  qdzHostServices().ProcessMessages();
  EXPECT_TRUE(posted);
}

TEST_F(HostServicesUI, ButtonPicturesFromTheSheet) {
  UseQtBitmaps();
  TqdzImageResources images;
  // Cells are 16 pixels square, so 160 across makes 10 columns; 418 down makes 26 full rows with 2
  // pixels left over.
  ASSERT_EQ(images.GetImages().Width(), 160);
  ASSERT_EQ(images.GetImages().Height(), 418);
  test::TempDir dir;
  const std::string sheet = dir.File("BUTTONS.png");
  test::WriteFile(sheet, detail::ButtonsImage());
  struct Case {
    int Index, Row, Column;
  };
  // The index counts cells row by row, ten to a row: 195 is row 19, column 5, and its cell spans x
  // 80 to 96 and y 304 to 320.
  for (const Case& c : std::vector<Case>{{12, 1, 2}, {195, 19, 5}, {2, 0, 2}, {78, 7, 8}, {235, 23, 5}}) {
    SCOPED_TRACE(c.Index);
    // Starts at the wrong size on purpose: loading has to resize it to 16 by 16.
    std::unique_ptr<TBitmap> image = NewBitmap(1, 1);
    images.LoadImageFromResouce(*image, c.Index);
    ASSERT_EQ(image->Width(), 16);
    ASSERT_EQ(image->Height(), 16);
    const std::string file = dir.File("cell.png");
    image->SaveToFile(file);
    // The cell as python3-pil cuts it from the sheet, pixel for pixel.
    const test::RunResult python = test::RunPython(
        "import sys\nfrom PIL import Image\n"
        "sheet = Image.open(sys.argv[1]).convert('RGBA')\ncell = Image.open(sys.argv[2]).convert('RGBA')\n"
        "r, c = int(sys.argv[3]), int(sys.argv[4])\n"
        "want = sheet.crop((c * 16, r * 16, c * 16 + 16, r * 16 + 16))\n"
        "print(list(want.getdata()) == list(cell.getdata()))\n",
        {sheet, file, std::to_string(c.Row), std::to_string(c.Column)});
    // Checked before the output, so a script that could not run is told apart from pixels that
    // differ.
    ASSERT_EQ(python.ExitStatus, 0);
    EXPECT_EQ(python.Output, "True\n");
  }
  // Takes back the factory set at the start of the test, which would otherwise outlive it.
  SetBitmapFactory(nullptr);
}

}  // namespace
}  // namespace quil
