// Every window the user may meet, the program's and its report engine's,
// shown offscreen as the program shows it: each visible control lies whole
// inside what its parent shows, and the window fits a 1024 x 768 screen.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "report/engine/core/HostServices.h"
#include "tests/app/MainWithReportFixture.h"
#include "tests/app/MonthReportAccess.h"
#include "tests/common/ControlsInSight.h"

namespace quil::test {
namespace windows_in_sight {

class WindowsInSight : public MainWithReportTest {
protected:
  // What each window looked at leaves out of sight, by the window's name.
  std::map<std::string, std::vector<std::string>> Seen;

  void Look(const std::string& Name, const TForm& Form) {
    Application.ProcessMessages();
    Seen[Name] = ControlsOutOfSight(Form.Widget());
  }
  // The next modal window shown is looked at under Name, then answered.
  void LookAtNextModal(const std::string& Name, TModalResult Answer = mrCancel) {
    Dialogs.ModalAnswers.push_back([this, Name, Answer](TForm& Form) {
      Look(Name, Form);
      return Answer;
    });
  }

  void ExpectAllInSight(const std::vector<std::string>& Names) {
    std::vector<std::string> seen;
    for (const auto& [name, out] : Seen) {
      seen.push_back(name);
      std::string lines;
      for (const std::string& line : out) lines += "\n  " + line;
      EXPECT_TRUE(out.empty()) << name << ":" << lines;
    }
    std::vector<std::string> expected = Names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
  }
};

// The preview of an invoice month, and from it the print dialog, the page
// settings, the progress window, the password prompt and the prompt of an
// inheritance that meets duplicate names.
TEST_F(WindowsInSight, TheReportEnginesWindowsShowEveryControl) {
  ServeDemo();
  List("58306274");
  Dialogs.SaveAnswers = {(Folder.Path() / Distribuidora).string()};
  LookAtNextModal("preview");
  Download(Distribuidora);
  ASSERT_GT(PreparedPages(*Relatorio), 0);

  TqdzHostServices& host = qdzHostServices();
  LookAtNextModal("print dialog");
  int duplex = 0;
  EXPECT_FALSE(host.PrintDialog(Relatorio->qdzReport1(), duplex));
  LookAtNextModal("page settings");
  bool rebuild = false;
  EXPECT_FALSE(host.PageSettings(FirstPage(*Relatorio), Relatorio->qdzReport1(), rebuild));
  LookAtNextModal("password");
  std::string password;
  EXPECT_FALSE(host.AskPassword(password));
  LookAtNextModal("inheritance");
  EXPECT_EQ(host.AskInheritError(), TqdzInheritErrorChoice::Cancel);
  const std::unique_ptr<TqdzProgressWindow> progress = host.CreateProgressWindow();
  ASSERT_NE(progress, nullptr);
  progress->Execute(10, "Preparando", true, true);
  Look("progress", dynamic_cast<TForm&>(*progress));
  progress->SetTerminated(true);

  ExpectAllInSight({"preview", "print dialog", "page settings", "password", "inheritance", "progress"});
}

// The main window listing the companies with the busy overlay over them,
// the coupon summary, the update notice and the new-version window.
TEST_F(WindowsInSight, TheProgramsWindowsShowEveryControl) {
  ServeDemo();
  Main->Show();
  List("58306274");
  Look("main", *Main);
  Main->Panel_Aviso.SetVisible(true);
  Look("main, busy", *Main);
  Main->Panel_Aviso.SetVisible(false);
  Dialogs.SaveAnswers = {(Folder.Path() / Padaria).string()};
  LookAtNextModal("summary");
  Download(Padaria);
  Main->Hide();
  Atualizar->Show();
  Look("update notice", *Atualizar);
  Atualizar->Hide();
  NovaVersao->Show();
  Look("new version", *NovaVersao);
  NovaVersao->Hide();

  ExpectAllInSight({"main", "main, busy", "summary", "update notice", "new version"});
}

}  // namespace windows_in_sight
}  // namespace quil::test
