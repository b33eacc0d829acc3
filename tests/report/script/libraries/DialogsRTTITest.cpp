// The dialogs library through scripts, the dialogs answered by the
// recording seam: registrations, the name mapping of MessageDlg's types and
// buttons, input prompts writing back, and the common dialogs' Execute.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "report/script/libraries/ClassesRTTI.h"
#include "report/script/libraries/DialogsRTTI.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/report/script/SysScripts.h"

namespace quil {
namespace {

using Kind = test::RecordingDialogs::Kind;

// Fixture that runs scripts against recorded dialogs: a test queues answers in Dialogs, runs a
// script, then compares the text the script showed with what Dialogs logged.
class DialogsRTTI : public test::SysScripts {
protected:
  // The base fixture is set up first, then the classes library, then the dialogs library, whose
  // TCommonDialog is registered below TComponent.
  void SetUp() override {
    SysScripts::SetUp();
    zkwStartClassesRTTI();
    zkwStartDialogsRTTI();
  }

  // Gives back everything the script showed, one line per ShowMessage, or "raised: " and the
  // message when the script ended in an exception. The tests below compare against both forms.
  std::string Pas(const std::string& Text) { return Run("PascalScript", Text); }

  test::RecordingDialogs Dialogs;
  // Seam is constructed from Dialogs, so it must be declared after it. Members are destroyed in
  // reverse order, so Seam also goes first, while the recorder still exists.
  ScopedDialogSeam Seam{Dialogs};
};

TEST_F(DialogsRTTI, RegistersEnumerationsSetsAndClasses) {
  // The mt names are ordinals counted from 0, while the mb names are single bits (1, 2, 128),
  // which is what lets a script join buttons with "or".
  const std::pair<const char*, int> constants[] = {
      {"ofReadOnly", 1},
      {"ofNoChangeDir", 8},
      {"ofEnableSizing", 524288},
      {"fsComboBox", 1},
      {"cdSolidColor", 8},
      {"cdAnyColor", 16},
      {"fdNoStyleSel", 512},
      {"fdNoVectorFonts", 1024},
      {"fdApplyButton", 32768},
      {"fdBoth", 2},
      {"prPageNums", 2},
      {"poWarning", 8},
      {"poDisablePrintToFile", 32},
      {"mtCustom", 0},
      {"mtConfirmation", 4},
      {"mbNone", 1},
      {"mbOk", 2},
      {"mbIgnore", 128},
  };
  for (const auto& [name, value] : constants) EXPECT_EQ(VarToStr(Eval(name)), std::to_string(value)) << name;
  // An empty script is enough here, since the classes looked up come from the registered libraries
  // and not from script text.
  std::unique_ptr<TzkwScript> script = MakeSysScript("PascalScript", "");
  for (const auto& [name, ancestor] :
       std::initializer_list<std::pair<const char*, const char*>>{{"TCommonDialog", "TComponent"},
                                                                  {"TOpenDialog", "TCommonDialog"},
                                                                  {"TSaveDialog", "TCommonDialog"},
                                                                  {"TPrintDialog", "TCommonDialog"},
                                                                  {"TPrinterSetupDialog", "TCommonDialog"}}) {
    TzkwClassVariable* c = script->FindClass(name);
    // Must be an ASSERT, because c is dereferenced on the next line.
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->Ancestor, ancestor) << name;
  }
  EXPECT_NE(script->FindClass("TCommonDialog")->Find("Execute"), nullptr);
}

TEST_F(DialogsRTTI, MessageDlgMapsTypesAndButtonsByName) {
  const std::pair<const char*, TMsgDlgType> types[] = {
      {"mtCustom", mtCustom}, {"mtInformation", mtInformation},   {"mtWarning", mtWarning},
      {"mtError", mtError},   {"mtConfirmation", mtConfirmation},
  };
  for (const auto& [name, type] : types) {
    // The log grows across runs, so it is emptied each round to make Log[0] the dialog of this
    // round.
    Dialogs.Log.clear();
    // No answer is queued in this loop, so the 1 is what the recorder gives by default.
    EXPECT_EQ(Pas(std::string("begin ShowMessage(MessageDlg('Texto', ") + name + ", mbOk, 0)); end."), "1\n");
    ASSERT_EQ(Dialogs.Log.size(), 1u);
    EXPECT_EQ(Dialogs.Log[0].DlgType, type) << name;
    EXPECT_EQ(Dialogs.Log[0].Text, "Texto");
  }
  const std::pair<const char*, TMsgDlgBtn> buttons[] = {
      {"mbOk", mbOK},       {"mbCancel", mbCancel}, {"mbYes", mbYes},       {"mbNo", mbNo},
      {"mbAbort", mbAbort}, {"mbRetry", mbRetry},   {"mbIgnore", mbIgnore},
  };
  for (const auto& [name, button] : buttons) {
    Dialogs.Log.clear();
    // The queued answer differs for each button, so the number the script shows proves that the
    // dialog's result came back through MessageDlg.
    Dialogs.DlgAnswers = {ModalResultOf(button)};
    // Each button is joined with mbNo to show that two bits become two set members. In the mbNo
    // round the "or" changes nothing, and one button is expected.
    EXPECT_EQ(Pas(std::string("begin ShowMessage(MessageDlg('?', mtWarning, ") + name + " or mbNo, 0)); end."),
              std::to_string(ModalResultOf(button)) + "\n")
        << name;
    ASSERT_EQ(Dialogs.Log.size(), 1u);
    EXPECT_EQ(Dialogs.Log[0].Buttons, (TMsgDlgButtons{button, mbNo})) << name;
    // Without this the last button's answer would still be queued, and the mbNone case below
    // relies on the default answer of 1.
    Dialogs.DlgAnswers.clear();
  }
  Dialogs.Log.clear();
  // mbNone names no button, yet the dialog is still asked, with OK as its only button.
  EXPECT_EQ(Pas("begin ShowMessage(MessageDlg('Nada', mtError, mbNone, 0)); end."), "1\n");
  EXPECT_EQ(Dialogs.Log[0].Buttons, TMsgDlgButtons{mbOK});
  // 5 is one past mtConfirmation (4), the highest type, so the call raises instead of asking.
  EXPECT_EQ(Pas("begin MessageDlg('?', 5, mbOk, 0); end."), "raised: Invalid message dialog type: 5");
}

TEST_F(DialogsRTTI, InputPromptsWriteBack) {
  // Answers are used in order, one per prompt, and nullopt stands for a cancelled prompt. A
  // cancelled InputQuery returns False and leaves s at "Maria"; a cancelled InputBox returns its
  // default, "18".
  Dialogs.InputAnswers = {"Maria", std::nullopt, "42", std::nullopt};
  EXPECT_EQ(
      Pas("var s: string;\nbegin s := 'João'; ShowMessage(InputQuery('Cadastro', 'Nome:', s)); ShowMessage(s);\n"
          "ShowMessage(InputQuery('Cadastro', 'Nome:', s)); ShowMessage(s);\n"
          "ShowMessage(InputBox('Cadastro', 'Idade:', '18')); ShowMessage(InputBox('Cadastro', 'Idade:', '18'));\n"
          "end."),
      "True\nMaria\nFalse\nMaria\n42\n18\n");
  ASSERT_EQ(Dialogs.Log.size(), 4u);
  EXPECT_EQ(Dialogs.Log[0].Caption, "Cadastro");
  EXPECT_EQ(Dialogs.Log[0].Initial, "João");
  // The second prompt opens with the first one's answer, which shows that s itself was changed.
  EXPECT_EQ(Dialogs.Log[1].Initial, "Maria");
  EXPECT_EQ(Dialogs.Log[2].Text, "Idade:");
  EXPECT_EQ(Dialogs.Log[2].Initial, "18");
}

TEST_F(DialogsRTTI, CommonDialogsExecute) {
  // The save dialog's nullopt is a cancel: Execute returns False and FileName stays "saida.pdf".
  Dialogs.OpenAnswers = {"/tmp/nota.xml"};
  Dialogs.SaveAnswers = {std::nullopt};
  // A print answer is a callback that receives the dialog, so it can change settings as a user
  // would; the 2 copies set here are read back by the script. The second callback serves the
  // printer setup dialog, which draws from the same list.
  Dialogs.PrintAnswers = {[](TCommonDialog& Dialog) {
                            dynamic_cast<TPrintDialog&>(Dialog).SetCopies(2);
                            return true;
                          },
                          [](TCommonDialog&) { return true; }};
  EXPECT_EQ(Pas("var o: TOpenDialog; s: TSaveDialog; p: TPrintDialog; c: TPrinterSetupDialog;\n"
                "begin o := TOpenDialog.Create(nil); o.FileName := 'nota.xml'; o.Title := 'Abrir';\n"
                "ShowMessage(o.Execute); ShowMessage(o.FileName); ShowMessage(o.ClassName); o.Free;\n"
                "s := TSaveDialog.Create(nil); s.FileName := 'saida.pdf'; ShowMessage(s.Execute);\n"
                "ShowMessage(s.FileName); s.Free; p := TPrintDialog.Create(nil); ShowMessage(p.Execute);\n"
                "ShowMessage(p.Copies); p.Free; c := TPrinterSetupDialog.Create(nil); ShowMessage(c.Execute);\n"
                "ShowMessage(c.ClassName); c.Free; end."),
            "True\n/tmp/nota.xml\nTOpenDialog\nFalse\nsaida.pdf\nTrue\n2\nTrue\nTPrinterSetupDialog\n");
  // The logged text is the file name the dialog opened with, not the "/tmp/nota.xml" it answered.
  EXPECT_EQ(Dialogs.Texts(Kind::Open), (std::vector<std::string>{"nota.xml"}));
  EXPECT_EQ(Dialogs.Texts(Kind::Save), (std::vector<std::string>{"saida.pdf"}));
  ASSERT_EQ(Dialogs.Log.size(), 4u);
  EXPECT_EQ(Dialogs.Log[2].What, Kind::Print);
  EXPECT_EQ(Dialogs.Log[3].What, Kind::PrinterSetup);
  // The variable is declared but never assigned, so the method call raises a script error.
  EXPECT_EQ(Pas("var o: TOpenDialog;\nbegin o.Execute; end."), "raised: Object is nil or freed");
  // Execute is never called here, so the range is checked on assignment.
  EXPECT_EQ(Pas("var p: TPrintDialog;\nbegin p := TPrintDialog.Create(nil); p.PrintRange := 7; end."),
            "raised: Invalid print range: 7");
}

}  // namespace
}  // namespace quil
