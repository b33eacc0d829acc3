// The engine's small windows, offscreen: the progress window's bar,
// message and cancel button, the password and inheritance prompts answered
// through the dialog seam, and the dialog page's window that only its modal
// result ends; and the host services that hand them to the engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/Forms.h"
#include "report/engine/core/HostServices.h"
#include "report/engine/preview/HostServicesUI.h"
#include "report/engine/preview/ReportForms.h"
#include "tests/common/RecordingDialogs.h"

namespace quil {
namespace {

TEST(ReportForms, TheProgressWindowsLayoutAndTexts) {
  TqdzProgress progress;
  EXPECT_EQ(progress.BorderStyle(), TFormBorderStyle::None);
  EXPECT_EQ(progress.ClientWidth(), 271);
  EXPECT_EQ(progress.ClientHeight(), 147);
  EXPECT_EQ(progress.Position(), 0);
  EXPECT_EQ(progress.CancelB.Text(), "Cancel");
  EXPECT_EQ(progress.CancelB.Bounds(), (TBounds{100, 64, 75, 25}));
  EXPECT_EQ(progress.Bar.Bounds(), (TBounds{16, 37, 237, 17}));
  EXPECT_EQ(progress.Bar.Max(), 100);
  EXPECT_EQ(progress.LMessage.Bounds(), (TBounds{16, 11, 237, 20}));
}

TEST(ReportForms, ExecuteShowsTheMessageByTheBar) {
  TqdzProgress progress;
  // The third argument shows the cancel button and the fourth the bar. Without the bar the message
  // moves down to 35, about where the bar would stand (its top is 37); with the bar it sits above
  // it at 15.
  progress.Execute(5, "Preparing page 1", true, false);
  EXPECT_TRUE(progress.TForm::Visible());
  EXPECT_FALSE(progress.Bar.Visible());
  EXPECT_TRUE(progress.CancelB.Visible());
  EXPECT_EQ(progress.LMessage.Bounds().Top, 35);
  EXPECT_EQ(progress.LMessage.Text(), "Preparing page 1");
  EXPECT_EQ(progress.Message(), "Preparing page 1");
  progress.Execute(5, "Printing page 1", false, true);
  EXPECT_TRUE(progress.Bar.Visible());
  EXPECT_FALSE(progress.CancelB.Visible());
  EXPECT_EQ(progress.LMessage.Bounds().Top, 15);
  // The first argument of Execute becomes the bar's maximum.
  EXPECT_EQ(progress.Bar.Max(), 5);
  progress.SetMessage("Printing page 2");
  EXPECT_EQ(progress.LMessage.Text(), "Printing page 2");
}

TEST(ReportForms, TickStopsAtTheMaximum) {
  TqdzProgress progress;
  progress.Execute(3, "", false, true);
  // Five ticks against a maximum of 3: the last two must leave both the window's position and the
  // bar's value at 3.
  for (int i = 0; i < 5; ++i) progress.Tick();
  EXPECT_EQ(progress.Position(), 3);
  EXPECT_EQ(progress.Bar.Value(), 3);
  progress.Reset();
  EXPECT_EQ(progress.Position(), 0);
  progress.SetPosition(2);
  progress.Tick();
  EXPECT_EQ(progress.Position(), 3);
}

TEST(ReportForms, CancelSetsTerminatedAndClosesTheWindow) {
  TqdzProgress progress;
  progress.Execute(10, "Exporting page 1", true, true);
  ASSERT_TRUE(progress.TForm::Visible());
  // The click does its work at once: no messages are processed before the flag and the window are
  // checked.
  progress.CancelB.Click();
  EXPECT_TRUE(progress.Terminated());
  EXPECT_FALSE(progress.TForm::Visible());
  // A new task starts afresh.
  progress.Execute(10, "Exporting page 1", true, true);
  EXPECT_FALSE(progress.Terminated());
}

// Each queued answer plays the user. It fills in the form, clicks a button and returns mrNone, so
// what AskPassword reports comes from the click and not from the answer's own return value.
TEST(ReportForms, ThePasswordPrompt) {
  test::RecordingDialogs dialogs;
  ScopedDialogSeam seam(dialogs);
  qdzStartHostServices();
  TqdzHostServices& host = qdzHostServices();
  // The table lacks the caption's and the label's numbers: they show as such.
  dialogs.ModalAnswers.push_back([](TForm& Form) {
    // The cast to a reference throws if the engine showed some other form, so it also checks which
    // window was opened.
    auto& prompt = dynamic_cast<TqdzPasswordForm&>(Form);
    EXPECT_EQ(prompt.PasswordL.Text(), "5001");
    EXPECT_EQ(prompt.OkB.Text(), "OK");
    EXPECT_EQ(prompt.CancelB.Text(), "Cancel");
    prompt.PasswordE.SetText("segredo");
    prompt.OkB.Click();
    return mrNone;
  });
  std::string password;
  EXPECT_TRUE(host.AskPassword(password));
  EXPECT_EQ(password, "segredo");
  dialogs.ModalAnswers.push_back([](TForm& Form) {
    auto& prompt = dynamic_cast<TqdzPasswordForm&>(Form);
    prompt.PasswordE.SetText("typed");
    prompt.CancelB.Click();
    return mrNone;
  });
  // The variable holds a value beforehand, to show that a cancelled prompt leaves the caller's
  // password alone although "typed" was entered in the field.
  password = "kept";
  EXPECT_FALSE(host.AskPassword(password));
  EXPECT_EQ(password, "kept");
  // One caption for each prompt shown; both are the bare number.
  EXPECT_EQ(dialogs.Texts(test::RecordingDialogs::Kind::Modal), (std::vector<std::string>{"5000", "5000"}));
  qdzStopHostServices();
}

TEST(ReportForms, TheInheritErrorPromptsChoices) {
  test::RecordingDialogs dialogs;
  ScopedDialogSeam seam(dialogs);
  qdzStartHostServices();
  TqdzHostServices& host = qdzHostServices();
  {
    // This form is only built and measured, never shown, so it needs no queued answer. The block
    // ends its life before the prompts below are asked.
    TqdzInheritErrorForm form;
    EXPECT_EQ(form.Caption(), "6000");
    EXPECT_EQ(form.MessageL.Text(), "6001");
    EXPECT_EQ(form.DeleteRB.Text(), "6002");
    EXPECT_EQ(form.RenameRB.Text(), "6003");
    EXPECT_EQ(form.ClientWidth(), 256);
    EXPECT_EQ(form.ClientHeight(), 152);
    EXPECT_EQ(form.OkB.Bounds(), (TBounds{48, 120, 75, 25}));
    EXPECT_EQ(form.CancelB.Bounds(), (TBounds{128, 120, 75, 25}));
    EXPECT_EQ(form.DeleteRB.Bounds(), (TBounds{12, 68, 229, 17}));
    EXPECT_EQ(form.RenameRB.Bounds().Top, 88);
  }
  struct Case {
    bool Rename;
    bool Ok;
    TqdzInheritErrorChoice Expected;
  };
  // The first case touches no radio button and so relies on deletion being the choice at the
  // start. The last one picks renaming and then cancels: the cancel button outweighs the radio
  // button.
  for (const Case& c :
       {Case{false, true, TqdzInheritErrorChoice::Delete}, Case{true, true, TqdzInheritErrorChoice::Rename},
        Case{true, false, TqdzInheritErrorChoice::Cancel}}) {
    dialogs.ModalAnswers.push_back([c](TForm& Form) {
      auto& prompt = dynamic_cast<TqdzInheritErrorForm&>(Form);
      if (c.Rename) prompt.RenameRB.SetIsChecked(true);
      (c.Ok ? prompt.OkB : prompt.CancelB).Click();
      return mrNone;
    });
    // Each pass queues one answer and asks once, so no answer is left over for the next case.
    EXPECT_EQ(host.AskInheritError(), c.Expected);
  }
  qdzStopHostServices();
}

TEST(ReportForms, TheDialogWindowClosesOnlyByItsModalResult) {
  TComponent page;
  TqdzDialogForm plain(&page);
  EXPECT_FALSE(plain.ThreadSafe());
  // The window takes its thread safety from the tag of the component it is made with: 318 turns it
  // on, and the untouched tag of the first window leaves it off. The tag must be set before the
  // window is made.
  page.SetTag(318);
  TqdzDialogForm safe(&page);
  EXPECT_TRUE(safe.ThreadSafe());
  // The component is not made the window's owner, so the window on the stack is destroyed by its
  // scope alone.
  EXPECT_EQ(safe.Owner(), nullptr);

  int asked = 0;
  // The qualified name picks the handler declared by the base TqdzDialogWindow. The handler counts
  // and leaves its bool argument as it came, so the refusal to close is the window's own.
  plain.TqdzDialogWindow::OnCloseQuery = [&](bool&) { ++asked; };
  plain.Show();
  plain.Close();
  EXPECT_TRUE(plain.Visible());
  EXPECT_EQ(asked, 1);

  test::RecordingDialogs dialogs;
  ScopedDialogSeam seam(dialogs);
  // The refused Close left the window on screen, so it is hidden before it is shown again as a
  // modal one.
  plain.Hide();
  plain.SetCaption("Parâmetros");
  dialogs.ModalAnswers.push_back([](TForm& Form) {
    // The user closing the window is refused; the page's result ends it.
    Form.Close();
    EXPECT_TRUE(Form.Visible());
    // The answer returns mrNone, so the mrOk that ShowModal gives back can only come from this
    // call. Afterwards the window is hidden but does not count as closed.
    dynamic_cast<TqdzDialogForm&>(Form).SetModalResult(mrOk);
    return mrNone;
  });
  EXPECT_EQ(plain.ShowModal(), mrOk);
  EXPECT_FALSE(plain.Visible());
  EXPECT_FALSE(plain.FormClosed());
  EXPECT_EQ(dialogs.Texts(test::RecordingDialogs::Kind::Modal), (std::vector<std::string>{"Parâmetros"}));
}

TEST(ReportForms, TheDialogWindowTellsOfMovesAndSizes) {
  TqdzDialogForm window;
  int modified = 0;
  int resized = 0;
  window.OnModify = [&] { ++modified; };
  window.TqdzDialogWindow::OnResize = [&] { ++resized; };
  window.Show();
  window.SetBounds(10, 20, 300, 200);
  // Lets move and size events that are still queued arrive before the counters are read. The
  // checks ask for more than zero calls, since how many events one SetBounds causes is not fixed
  // here.
  Application.ProcessMessages();
  EXPECT_GT(modified, 0);
  EXPECT_GT(resized, 0);
  EXPECT_EQ(window.Width(), 300);
  window.SetClientWidth(250);
  EXPECT_EQ(window.ClientWidth(), 250);
  window.Hide();
}

TEST(ReportForms, HeadlessTheEngineHasNoWindows) {
  // Stopping first makes the test independent of what an earlier one left running. With no
  // services started, the calls below give null windows and the answers of a user who cancelled.
  qdzStopHostServices();
  TqdzHostServices& host = qdzHostServices();
  EXPECT_EQ(host.CreateProgressWindow(), nullptr);
  EXPECT_EQ(host.CreateDialogWindow(nullptr), nullptr);
  std::string password;
  EXPECT_FALSE(host.AskPassword(password));
  EXPECT_EQ(host.AskInheritError(), TqdzInheritErrorChoice::Cancel);

  qdzStartHostServices();
  // The services are fetched anew: the reference taken above dates from before the start.
  std::unique_ptr<TqdzProgressWindow> progress = qdzHostServices().CreateProgressWindow();
  ASSERT_NE(progress, nullptr);
  progress->Execute(2, "x", true, true);
  progress->Tick();
  EXPECT_EQ(progress->Position(), 1);
  progress->SetTerminated(true);
  EXPECT_TRUE(progress->Terminated());
  TComponent owner;
  owner.SetTag(318);
  // The tag of 318 must reach the window through the service just as it does when the form is made
  // directly.
  EXPECT_TRUE(qdzHostServices().CreateDialogWindow(&owner)->ThreadSafe());
  qdzStopHostServices();
}

}  // namespace
}  // namespace quil
