// The forms library through scripts: the virtual keys against winuser.h of
// the MinGW headers, the other constants and enumerations as tables, and
// the alignment names it shares with the graphics library.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/report/script/libraries/FormsFixtures.h"

namespace quil {
namespace {

using FormsRTTI = test::FormsScripts;

// The expected codes come from the installed header rather than from a table typed here, so the
// test needs Python and the MinGW headers on the machine that runs it.
TEST_F(FormsRTTI, VirtualKeysAreTheWindowsCodes) {
  std::vector<std::string> names = {"VK_RBUTTON", "VKCANCEL",  "VKMBUTTON", "VKBACK",     "VKTAB",     "VKRETURN",
                                    "VKSHIFT",    "VKCONTROL", "VKMENU",    "VKPAUSE",    "VKCAPITAL", "VKESCAPE",
                                    "VKSPACE",    "VKPRIOR",   "VKNEXT",    "VKEND",      "VKHOME",    "VKLEFT",
                                    "VKUP",       "VKRIGHT",   "VKDOWN",    "VKINSERT",   "VKDELETE",  "VKHELP",
                                    "VKLWIN",     "VKRWIN",    "VKAPPS",    "VKMULTIPLY", "VKADD",     "VKSEPARATOR",
                                    "VKSUBTRACT", "VKDECIMAL", "VKDIVIDE",  "VKNUMLOCK",  "VKSCROLL"};
  // The digit keys run from 0 to 9, but the function keys start at 1 and end at 12.
  for (int i = 0; i <= 9; ++i) names.push_back("VKNUMPAD" + std::to_string(i));
  for (int i = 1; i <= 12; ++i) names.push_back("VKF" + std::to_string(i));
  std::string list;
  for (const std::string& name : names) list += name + " ";
  // Python puts the underscore back, so VKRETURN is looked up as VK_RETURN, and answers with the
  // script's spelling and a decimal code, such as VKRETURN 13. Reading the number with base 0
  // accepts both hexadecimal and decimal definitions.
  const std::vector<std::string> expected = test::Lines(
      test::RunPython("import re, sys\n"
                      "text = open('/usr/share/mingw-w64/include/winuser.h').read()\n"
                      "codes = {m[0]: int(m[1], 0) for m in re.findall(r'#define (VK_\\w+) (0x[0-9A-Fa-f]+|\\d+)', "
                      "text)}\n"
                      "for name in sys.argv[1].split():\n"
                      "    key = name if name.startswith('VK_') else 'VK_' + name[2:]\n"
                      "    print(name, codes[key])\n",
                      {list})
          .Output);
  // A missing header or an unknown name ends the Python run early with fewer lines. Stopping here
  // reports that as a size difference instead of a long mismatch of codes.
  ASSERT_EQ(expected.size(), names.size());
  std::vector<std::string> actual;
  // The pair is written just as Python prints it, name, blank, decimal value, so the two lists can
  // be compared as text and a failure shows the name beside its code.
  for (const std::string& name : names) actual.push_back(name + " " + VarToStr(Eval(name)));
  EXPECT_EQ(actual, expected);
  // The left button has no constant; only the first name keeps its underscore.
  EXPECT_EQ(VarToStr(Eval("VKLBUTTON")).rfind("error: ", 0), 0u);
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // result begins with the error prefix.
  EXPECT_EQ(VarToStr(Eval("VK_RETURN")).rfind("error: ", 0), 0u);
}

TEST_F(FormsRTTI, ConstantsAndEnumerations) {
  // Plain enumerations count upwards from 0, while names that belong to sets carry a bit: ssShift
  // is 1, ssCtrl 4 and ssDouble 64, and akBottom and biHelp are both 8. Two names may share a
  // value, as crSize and crSizeAll do with -22.
  const std::pair<const char*, int> table[] = {
      {"mrNone", 0},
      {"mrOk", 1},
      {"mrCancel", 2},
      {"mrAbort", 3},
      {"mrRetry", 4},
      {"mrIgnore", 5},
      {"mrYes", 6},
      {"mrNo", 7},
      {"mrAll", 12},
      {"mrNoToAll", 13},
      {"mrYesToAll", 14},
      {"crDefault", 0},
      {"crNone", -1},
      {"crArrow", -2},
      {"crCross", -3},
      {"crIBeam", -4},
      {"crSize", -22},
      {"crSizeNESW", -6},
      {"crSizeNS", -7},
      {"crSizeNWSE", -8},
      {"crSizeWE", -9},
      {"crUpArrow", -10},
      {"crHourGlass", -11},
      {"crDrag", -12},
      {"crNoDrop", -13},
      {"crHSplit", -14},
      {"crVSplit", -15},
      {"crMultiDrag", -16},
      {"crSQLWait", -17},
      {"crNo", -18},
      {"crAppStart", -19},
      {"crHelp", -20},
      {"crHandPoint", -21},
      {"crSizeAll", -22},
      {"bsNone", 0},
      {"bsSingle", 1},
      {"bsSizeable", 2},
      {"bsToolWindow", 3},
      {"bsSizeToolWin", 4},
      {"ssShift", 1},
      {"ssCtrl", 4},
      {"ssDouble", 64},
      {"ssTouch", 128},
      {"ssCommand", 512},
      {"aiCircular", 1},
      {"mbMiddle", 2},
      {"akLeft", 1},
      {"akBottom", 8},
      {"bvSpace", 3},
      {"tlBottom", 2},
      {"ecLowerCase", 2},
      {"ssBoth", 3},
      {"csOwnerDrawVariable", 4},
      {"cbGrayed", 2},
      {"lbOwnerDrawVariable", 2},
      {"wsMaximized", 2},
      {"fsStayOnTop", 3},
      {"biSystemMenu", 1},
      {"biHelp", 8},
      {"poDesktopCenter", 5},
      {"caMinimize", 3},
  };
  for (const auto& [name, value] : table) EXPECT_EQ(VarToStr(Eval(name)), std::to_string(value)) << name;
  // ssNone of the scroll styles: the set's names come first, so ssShift
  // keeps its bit while the scroll style is an ordinal.
  EXPECT_EQ(VarToStr(Eval("ssNone")), "0");
  // Enumeration values are plain numbers to the script: bsSingle is 1, adding 1 gives 2, and the
  // sum may go into a variable of a different enumeration type.
  EXPECT_EQ(Run("PascalScript",
                "var B: TFormBorderStyle; S: TBorderStyle;\n"
                "begin B := bsSingle; S := B + 1; ShowMessage(IntToStr(S)); end."),
            "2\n");
}

TEST_F(FormsRTTI, AlignNamesOverrideTheGraphicsLayoutsOnlyWhereTheyMeet) {
  // The names come from two numberings that overlap, so a value does not identify a name: alClient
  // and alMostTop are both 5. The fixture starts the graphics library before the forms library,
  // and the table fixes what each name means once both are in.
  const std::pair<const char*, int> table[] = {
      {"alNone", 0},   {"alTop", 1},     {"alBottom", 2},    {"alLeft", 3},       {"alRight", 4},
      {"alClient", 5}, {"alMostTop", 5}, {"alContents", 10}, {"alMostBottom", 6},
  };
  for (const auto& [name, value] : table) EXPECT_EQ(VarToStr(Eval(name)), std::to_string(value)) << name;
}

// Scripted forms offscreen, modal runs answered by the recording seam.
using ScriptedForms = test::ScriptedForms;
using ScriptedControls = test::ScriptedControls;

TEST_F(ScriptedForms, CreateNewMakesAFormOfTheNamedClassOwnedAsAsked) {
  EXPECT_EQ(Run("PascalScript",
                "var F, G: TForm; D: TDataModule;\n"
                "begin\n"
                "  F := TForm.CreateNew(nil);\n"
                "  ShowMessage(F.ClassName);\n"
                "  D := TDataModule.Create(nil);\n"
                "  G := TForm.CreateNew(D, 7);\n"
                "  G.Name := 'Child';\n"
                "  ShowMessage(G.Name + ' ' + TComponent(G.Owner).ClassName);\n"
                "  F.Caption := 'Janela';\n"
                "  F.SetBounds(10, 20, 300, 200);\n"
                "  ShowMessage(F.Caption + ' ' + IntToStr(F.ClientWidth) + 'x' + IntToStr(F.ClientHeight));\n"
                "  ShowMessage(FloatToStr(F.ClientRect.Right) + ' ' + FloatToStr(F.ClientRect.Bottom));\n"
                "  D.Free;\n"
                "  ShowMessage(G.Name);\n"
                "end."),
            "TForm\nChild TDataModule\nJanela 300x200\n300 200\nraised: Object is nil or freed");
}

TEST_F(ScriptedForms, ShowModalReturnsTheResultAHandlerSet) {
  // The user's answer comes after the handler's result, which stands.
  Dialogs.ModalAnswers.push_back([](TForm&) { return mrCancel; });
  // OnShow sets mrYes, 6, before the recorded answer mrCancel, 2, arrives. ShowModal returns 6,
  // ModalResult still holds it afterwards, and the form is hidden again.
  EXPECT_EQ(Run("PascalScript",
                "var F: TForm;\n"
                "function B(V: Boolean): string; begin if V then Result := 'yes' else Result := 'no'; end;\n"
                "procedure Shown(Sender: TObject); begin TForm(Sender).ModalResult := mrYes; end;\n"
                "begin\n"
                "  F := TForm.CreateNew(nil);\n"
                "  F.OnShow := 'Shown';\n"
                "  ShowMessage(IntToStr(F.ShowModal));\n"
                "  ShowMessage(IntToStr(F.ModalResult) + ' ' + B(F.Visible));\n"
                "end."),
            "6\n6 no\n");
  // The single entry is the modal run itself; the ShowMessage calls of the script go to Output and
  // leave no trace in this log.
  ASSERT_EQ(Dialogs.Log.size(), 1u);
  EXPECT_EQ(Dialogs.Log[0].What, test::RecordingDialogs::Kind::Modal);
}

TEST_F(ScriptedForms, ACloseQueryHandlerKeepsTheFormOpen) {
  // Two answers are needed because the first is refused. Asked is set back to 0 before ShowModal,
  // so mrOk makes it 1 and CanClose is False; mrCancel makes it 2 and the form closes with result
  // 2.
  Dialogs.ModalAnswers.push_back([](TForm&) { return mrOk; });
  Dialogs.ModalAnswers.push_back([](TForm&) { return mrCancel; });
  // OnClose runs only after the query has agreed, so the first Close prints nothing and leaves the
  // form visible. The line with ShowModal relies on its operands being evaluated from left to
  // right, since Asked is 2 only once the modal run has ended. The last call asks a third time and
  // prints no closing line: CloseQuery asks without closing.
  EXPECT_EQ(Run("PascalScript",
                "var F: TForm; Asked: Integer;\n"
                "function B(V: Boolean): string; begin if V then Result := 'yes' else Result := 'no'; end;\n"
                "procedure Query(Sender: TObject; var CanClose: Boolean);\n"
                "begin Asked := Asked + 1; CanClose := Asked > 1; end;\n"
                "procedure Closing(Sender: TObject; var Action: Integer); begin ShowMessage('closing'); end;\n"
                "begin\n"
                "  F := TForm.CreateNew(nil);\n"
                "  F.OnCloseQuery := 'Query';\n"
                "  F.OnClose := 'Closing';\n"
                "  F.Show;\n"
                "  F.Close;\n"
                "  ShowMessage('after refusal ' + B(F.Visible));\n"
                "  F.Close;\n"
                "  ShowMessage('after consent ' + B(F.Visible));\n"
                "  Asked := 0;\n"
                "  ShowMessage(IntToStr(F.ShowModal) + ' asked ' + IntToStr(Asked));\n"
                "  ShowMessage(B(F.CloseQuery));\n"
                "end."),
            "after refusal yes\nclosing\nafter consent no\nclosing\n2 asked 2\nyes\n");
}

// The handler is attached after Show, so the first size of 200 by 100 is not reported. The single
// line also shows that the new size is already in place when the handler reads it.
TEST_F(ScriptedForms, AResizeHandlerSeesTheNewSize) {
  EXPECT_EQ(
      Run("PascalScript",
          "var F: TForm;\n"
          "procedure Resized(Sender: TObject);\n"
          "begin ShowMessage(IntToStr(TForm(Sender).ClientWidth) + 'x' + IntToStr(TForm(Sender).ClientHeight)); end;\n"
          "begin\n"
          "  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 200, 100); F.Show;\n"
          "  F.OnResize := 'Resized';\n"
          "  F.SetBounds(0, 0, 320, 240);\n"
          "  F.Free;\n"
          "end."),
      "320x240\n");
}

TEST_F(ScriptedForms, TheApplicationObjectHandlesMessages) {
  // The script uses Application without declaring or creating it.
  EXPECT_EQ(Run("PascalScript", "begin Application.ProcessMessages; ShowMessage(Application.ClassName); end."),
            "TApplication\n");
}

// The form is still open, with an event bound to a procedure of the script, when the script is
// destroyed. Letting go of the form must therefore work although its handler is disappearing with
// it.
TEST_F(ScriptedForms, AScriptFreedWithItsFormOpenLeavesNothing) {
  std::unique_ptr<TzkwScript> script =
      MakeSysScript("PascalScript",
                    "var F: TForm;\n"
                    "procedure Q(Sender: TObject; var CanClose: Boolean); begin CanClose := True; end;\n"
                    "begin F := TForm.CreateNew(nil); F.OnCloseQuery := 'Q'; F.Show; end.");
  ASSERT_TRUE(script->Compile()) << script->ErrorMsg();
  script->Execute();
  script.reset();
  // Leak checking at exit tells the rest.
  SUCCEED();
}

// The handler is bound by the name of a script procedure. Sender arrives as the button itself, so
// the cast in the script reads its Text, OK.
TEST_F(ScriptedControls, AClickRunsTheScriptProcedure) {
  Build(
      "var F: TForm; B: TButton; E: TEdit; L: TLabel;\n"
      "procedure Clicked(Sender: TObject);\n"
      "begin E.Text := 'clicked ' + TButton(Sender).Text; L.Text := E.Text; end;\n"
      "begin\n"
      "  F := TForm.CreateNew(nil);\n"
      "  B := TButton.Create(F); B.Name := 'Button1'; B.Parent := F; B.Text := 'OK';\n"
      "  E := TEdit.Create(F); E.Name := 'Edit1'; E.Parent := F;\n"
      "  L := TLabel.Create(F); L.Name := 'Label1'; L.Parent := F;\n"
      "  B.SetBounds(10, 10, 80, 24);\n"
      "  B.OnClick := 'Clicked';\n"
      "  F.Show;\n"
      "end.");
  auto* button = Component<TButton>("F", "Button1");
  ASSERT_NE(button, nullptr);
  // The parent seen from C++ is the same object that the script variable F holds, not a copy or
  // wrapper.
  EXPECT_EQ(button->Parent(), Script->Evaluate("F").AsObject());
  EXPECT_TRUE(button->Widget()->isVisible());
  // Qt's click emits its signal before it returns, so the texts can be checked at once without
  // running an event loop.
  static_cast<QAbstractButton*>(button->Widget())->click();
  EXPECT_EQ(Component<TEdit>("F", "Edit1")->Text(), "clicked OK");
  EXPECT_EQ(Component<TLabel>("F", "Label1")->Text(), "clicked OK");
}

TEST_F(ScriptedControls, AnExceptionOfAHandlerIsShownThroughTheSeam) {
  Build(
      "var F: TForm; B: TButton;\n"
      "procedure Clicked(Sender: TObject); var X: TEdit; begin X := nil; X.Text := 'no way'; end;\n"
      "begin\n"
      "  F := TForm.CreateNew(nil);\n"
      "  B := TButton.Create(F); B.Name := 'Button1'; B.Parent := F; B.OnClick := 'Clicked'; F.Show;\n"
      "end.");
  // The handler fails on a nil edit, yet click returns normally: the exception is caught on the
  // way out of the handler and passed to the dialogs, where the recorder keeps it as an entry of
  // kind Exception.
  static_cast<QAbstractButton*>(Component<TButton>("F", "Button1")->Widget())->click();
  ASSERT_EQ(Dialogs.Log.size(), 1u);
  EXPECT_EQ(Dialogs.Log[0].What, test::RecordingDialogs::Kind::Exception);
  EXPECT_NE(Dialogs.Log[0].Text.find("Object is nil or freed"), std::string::npos) << Dialogs.Log[0].Text;
}

// Reading BoundsRect makes a new rectangle object each time, so changing one copy affects neither
// the other copy nor the button until it is assigned back.
TEST_F(ScriptedControls, BoundsRectGivesNewWrappersAndSetsTheBounds) {
  Build(
      "var F: TForm; B: TButton; R1, R2: TzkwRectF;\n"
      "begin\n"
      "  F := TForm.CreateNew(nil);\n"
      "  B := TButton.Create(F); B.Name := 'Button1'; B.Parent := F;\n"
      "  B.SetBounds(10, 20, 30, 40);\n"
      "  R1 := B.BoundsRect; R2 := B.BoundsRect;\n"
      "  if R1 <> R2 then ShowMessage('distinct');\n"
      "  ShowMessage(FloatToStr(R1.Left) + ' ' + FloatToStr(R1.Top) + ' ' + FloatToStr(R1.Right) + ' ' + "
      "FloatToStr(R1.Bottom));\n"
      "  R2.Left := 5; R2.Bottom := 100;\n"
      "  B.BoundsRect := R2;\n"
      "  ShowMessage(FloatToStr(R1.Left) + ' ' + FloatToStr(B.BoundsRect.Left) + ' ' + "
      "FloatToStr(B.BoundsRect.Bottom));\n"
      "end.");
  // SetBounds takes width and height, while the rectangle has edges: 10, 20, 30, 40 becomes right
  // 40 and bottom 60. After the assignment R1 still has 10 on the left.
  EXPECT_EQ(Output, "distinct\n10 20 40 60\n10 5 100\n");
  // Moving the left edge to 5 and keeping the right at 40 gives a width of 35; the bottom at 100
  // with the top at 20 gives a height of 80.
  EXPECT_EQ(Component<TButton>("F", "Button1")->Bounds(), (TBounds{5, 20, 35, 80}));
}

// A form with a button B and an edit E, made by the script, shown.
constexpr const char* kFormWithButtonAndEdit =
    "  F := TForm.CreateNew(nil);\n"
    "  B := TButton.Create(F); B.Name := 'Button1'; B.Parent := F; B.SetBounds(10, 10, 80, 24);\n"
    "  E := TEdit.Create(F); E.Name := 'Edit1'; E.Parent := F; E.SetBounds(10, 40, 80, 24);\n"
    "  F.Show;\n";

TEST_F(ScriptedControls, AWheelHandlerThatSetsHandledKeepsTheEventFromTheForm) {
  // Handled is true for a positive delta alone, so the same handler shows both outcomes: the event
  // taken and the event left to the parent.
  Build(std::string("var F: TForm; B: TButton; E: TEdit;\n"
                    "procedure W(Sender: TObject; Shift, Delta: Integer; var Handled: Boolean);\n"
                    "begin ShowMessage('wheel ' + IntToStr(Delta)); Handled := Delta > 0; end;\n"
                    "begin\n") +
        kFormWithButtonAndEdit + "  B.OnMouseWheel := 'W';\nend.");
  QWidget* button = Component<TButton>("F", "Button1")->Widget();
  // A button leaves the wheel to its parent: it ignores the event unless the
  // handler took it.
  std::vector<bool> accepted;
  // One step of the wheel is 120 in Qt's units; the sign gives the direction.
  for (const int delta : {120, -120}) {
    QWheelEvent wheel(QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event is delivered directly and synchronously, so its accepted flag can be read as soon
    // as the call returns.
    QCoreApplication::sendEvent(button, &wheel);
    accepted.push_back(wheel.isAccepted());
  }
  EXPECT_EQ(Output, "wheel 120\nwheel -120\n");
  EXPECT_EQ(accepted, (std::vector<bool>{true, false}));
}

TEST_F(ScriptedControls, ADragOverHandlersAcceptIsHonoured) {
  // The handler accepts positions left of 20, so 5 is taken and 30 refused. It gets the dragged
  // text through Data and the position in P.
  Build(std::string("var F: TForm; B: TButton; E: TEdit;\n"
                    "procedure O(Sender: TObject; Data: TzkwDragObject; P: TzkwPointF; var Accept: Boolean);\n"
                    "begin ShowMessage(Data.Data + ' ' + FloatToStr(P.pX)); Accept := P.pX < 20; end;\n"
                    "begin\n") +
        kFormWithButtonAndEdit + "  B.OnDragOver := 'O';\nend.");
  QWidget* button = Component<TButton>("F", "Button1")->Widget();
  QMimeData mime;
  mime.setText("nota");
  std::vector<bool> accepted;
  for (const int x : {5, 30}) {
    // The over handler runs on the event that enters the control too, so a fresh enter event for
    // each position is enough and no move event has to follow.
    QDragEnterEvent move(QPoint(x, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &move);
    accepted.push_back(move.isAccepted());
  }
  EXPECT_EQ(accepted, (std::vector<bool>{true, false}));
  EXPECT_EQ(Output, "nota 5\nnota 30\n");
}

TEST_F(ScriptedControls, AKeyHandlerChangesWhatTheEditReceives) {
  // Key and KeyChar are variables the handler may change, and the edit receives what is left in
  // them. Setting both to 0 swallows the key.
  Build(std::string("var F: TForm; B: TButton; E: TEdit;\n"
                    "procedure K(Sender: TObject; var Key: Integer; var KeyChar: Variant; Shift: Integer);\n"
                    "begin\n"
                    "  if KeyChar = 'a' then KeyChar := 'b';\n"
                    "  if KeyChar = 'x' then begin Key := 0; KeyChar := 0; end;\n"
                    "  if Key = VKF2 then ShowMessage('F2');\n"
                    "end;\n"
                    "begin\n") +
        kFormWithButtonAndEdit + "  E.OnKeyDown := 'K';\nend.");
  QWidget* edit = Component<TEdit>("F", "Edit1")->Widget();
  // The a is replaced by b, x is dropped and c passes unchanged, which gives bc. F2 has no text,
  // so nothing is typed for it; the handler recognises it by the Windows code VKF2, not by Qt's
  // own key number.
  const std::pair<int, const char*> keys[] = {{Qt::Key_A, "a"}, {Qt::Key_X, "x"}, {Qt::Key_C, "c"}, {Qt::Key_F2, ""}};
  for (const auto& [key, text] : keys) {
    // Sending the event straight to the widget avoids the need for an active window or the focus.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromUtf8(text));
    QCoreApplication::sendEvent(edit, &press);
  }
  EXPECT_EQ(Component<TEdit>("F", "Edit1")->Text(), "bc");
  EXPECT_EQ(Output, "F2\n");
}

// The rectangle passed to a paint handler lives as long as the call. A script that keeps it in a
// global, as Kept does here, gets an error on later use instead of stale numbers.
TEST_F(ScriptedControls, APaintHandlersRectangleIsFreedOnReturn) {
  Build(std::string("var F: TForm; B: TButton; E: TEdit; Kept: TzkwRectF;\n"
                    "procedure P(Sender: TObject; Canvas: TCanvas; R: TzkwRectF);\n"
                    "begin Kept := R; ShowMessage(FloatToStr(R.Right) + 'x' + FloatToStr(R.Bottom)); end;\n"
                    "procedure Probe; begin ShowMessage(FloatToStr(Kept.Right)); end;\n"
                    "begin\n") +
        kFormWithButtonAndEdit + "  B.OnPaint := 'P';\nend.");
  // Grabbing the form's widget draws it and its children at once, which runs the button's paint
  // handler before the next line.
  auto* form = dynamic_cast<TForm*>(Script->Evaluate("F").AsObject());
  ASSERT_NE(form, nullptr);
  (void)form->Widget()->grab();
  // Qt may paint the button more than once, so just the first line is compared: 80 by 24, the size
  // from the button's SetBounds.
  EXPECT_EQ(Output.substr(0, Output.find('\n')), "80x24");
  EXPECT_EQ(test::MessageOf([&] { Script->CallFunction("Probe", VarArrayOf({})); }), "Object is nil or freed");
}

// One click has to pass through the button, list, combo box and edit. Setting the combo box's
// ItemIndex inside the click handler runs its change handler straight away, which writes to the
// edit that the click handler had read earlier.
TEST_F(ScriptedControls, AScriptedFormWithListsIsDrivenEndToEnd) {
  Build(
      "var F: TForm; B: TButton; E: TEdit; L: TListBox; C: TComboBox;\n"
      "procedure Clicked(Sender: TObject);\n"
      "begin\n"
      "  L.Items.Add(E.Text);\n"
      "  L.ItemIndex := L.Count - 1;\n"
      "  C.ItemIndex := 1;\n"
      "end;\n"
      "procedure Chosen(Sender: TObject);\n"
      "begin E.Text := C.Items[C.ItemIndex] + ' ' + IntToStr(L.Count); end;\n"
      "begin\n"
      "  F := TForm.CreateNew(nil);\n"
      "  B := TButton.Create(F); B.Name := 'Button1'; B.Parent := F; B.Text := 'Add';\n"
      "  E := TEdit.Create(F); E.Name := 'Edit1'; E.Parent := F;\n"
      "  L := TListBox.Create(F); L.Name := 'List1'; L.Parent := F;\n"
      "  C := TComboBox.Create(F); C.Name := 'Combo1'; C.Parent := F;\n"
      "  C.Items.Text := 'NF-e' + #13#10 + 'NFC-e' + #13#10 + 'CF-e';\n"
      "  C.OnChange := 'Chosen';\n"
      "  B.OnClick := 'Clicked';\n"
      "  E.Text := 'primeira';\n"
      "  L.SetFocus;\n"
      "  F.Show;\n"
      "end.");
  static_cast<QAbstractButton*>(Component<TButton>("F", "Button1")->Widget())->click();
  auto* list = Component<TListBox>("F", "List1");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Items().Text(), "primeira\r\n");
  EXPECT_EQ(list->ItemIndex(), 0);
  EXPECT_EQ(Component<TComboBox>("F", "Combo1")->ItemIndex(), 1);
  // The list already has its new item when the combo box changes, hence the count of 1 after the
  // combo box's text.
  EXPECT_EQ(Component<TEdit>("F", "Edit1")->Text(), "NFC-e 1");
  // Assigning Items copies the strings, so S can be freed before the list is used. An ItemIndex
  // beyond the end raises nothing: after ClearSelection, asking for 9 leaves -1.
  EXPECT_EQ(Run("PascalScript",
                "var F: TForm; L: TListBox; S: TStringList;\n"
                "begin\n"
                "  F := TForm.CreateNew(nil); L := TListBox.Create(F); L.Parent := F;\n"
                "  S := TStringList.Create; S.Add('a'); S.Add('b'); L.Items := S; S.Free;\n"
                "  L.ItemIndex := 1; ShowMessage(IntToStr(L.Count) + ' ' + IntToStr(L.ItemIndex));\n"
                "  L.ClearSelection; L.ItemIndex := 9; ShowMessage(IntToStr(L.ItemIndex) + ' ' + L.ClassName);\n"
                "  L.Clear; ShowMessage(IntToStr(L.Count));\n"
                "  F.Free;\n"
                "end."),
            "2 1\n-1 TListBox\n0\n");
}

TEST_F(ScriptedControls, PanelsGroupsChecksRadiosProgressAndMemos) {
  // The radio buttons are owned by the form but have the group box as parent, and it is there that
  // choosing one clears the other. A change made by code fires OnChange as well, so chosen NF-e is
  // printed before the line of the main block. The progress bar's Max is 100 without being set.
  Build(
      "var F: TForm; P: TPanel; G: TGroupBox; K: TCheckBox; R1, R2: TRadioButton; B: TProgressBar; M: TMemo;\n"
      "procedure Changed(Sender: TObject);\n"
      "begin if TRadioButton(Sender).IsChecked then ShowMessage('chosen ' + TRadioButton(Sender).Text); end;\n"
      "procedure Checked(Sender: TObject); begin B.Value := 75; end;\n"
      "begin\n"
      "  F := TForm.CreateNew(nil);\n"
      "  P := TPanel.Create(F); P.Parent := F;\n"
      "  G := TGroupBox.Create(F); G.Parent := P; G.Text := 'Modelo';\n"
      "  R1 := TRadioButton.Create(F); R1.Name := 'Radio1'; R1.Parent := G; R1.Text := 'NF-e';\n"
      "  R2 := TRadioButton.Create(F); R2.Name := 'Radio2'; R2.Parent := G; R2.Text := 'CF-e';\n"
      "  R1.OnChange := 'Changed'; R2.OnChange := 'Changed';\n"
      "  K := TCheckBox.Create(F); K.Name := 'Check1'; K.Parent := P; K.OnChange := 'Checked';\n"
      "  B := TProgressBar.Create(F); B.Name := 'Bar1'; B.Parent := P;\n"
      "  M := TMemo.Create(F); M.Name := 'Memo1'; M.Parent := P; M.Lines.Add('um'); M.Lines.Add('dois');\n"
      "  R1.IsChecked := True;\n"
      "  F.Show;\n"
      "  ShowMessage(G.Text + ' ' + IntToStr(M.Lines.Count) + ' ' + FloatToStr(B.Max));\n"
      "end.");
  // Choosing the second radio button clears the first. The handler prints only for a button that
  // is checked, so a change event from the cleared one adds no line.
  static_cast<QAbstractButton*>(Component<TRadioButton>("F", "Radio2")->Widget())->click();
  static_cast<QAbstractButton*>(Component<TCheckBox>("F", "Check1")->Widget())->click();
  EXPECT_FALSE(Component<TRadioButton>("F", "Radio1")->IsChecked());
  EXPECT_TRUE(Component<TCheckBox>("F", "Check1")->IsChecked());
  EXPECT_EQ(Component<TProgressBar>("F", "Bar1")->Value(), 75);
  EXPECT_EQ(Component<TMemo>("F", "Memo1")->Text(), "um\r\ndois\r\n");
  EXPECT_EQ(Output, "chosen NF-e\nModelo 2 100\nchosen CF-e\n");
}

TEST_F(ScriptedControls, EditSelectionLimitAndClipboard) {
  // SelStart counts from 0, so 6 with length 7 picks fiscais out of Notas fiscais. Copying and
  // pasting goes through the clipboard into B. Placing the caret drops the selection, leaving
  // length 0. MaxLength is 0 at first, when the longer text had been accepted whole; with 5, a
  // text set by code is cut to abcde.
  EXPECT_EQ(Run("PascalScript",
                "var F: TForm; A, B: TEdit;\n"
                "begin\n"
                "  F := TForm.CreateNew(nil);\n"
                "  A := TEdit.Create(F); A.Parent := F; B := TEdit.Create(F); B.Parent := F;\n"
                "  A.Text := 'Notas fiscais';\n"
                "  A.SelStart := 6; A.SelLength := 7;\n"
                "  ShowMessage(A.SelText + ' ' + IntToStr(A.SelStart) + ' ' + IntToStr(A.SelLength));\n"
                "  A.CopyToClipboard; B.PasteFromClipboard;\n"
                "  A.SelectAll; ShowMessage(A.SelText + '|' + B.Text);\n"
                "  A.CaretPosition := 2; ShowMessage(IntToStr(A.CaretPosition) + ' ' + IntToStr(A.SelLength));\n"
                "  ShowMessage(IntToStr(A.MaxLength)); A.MaxLength := 5; A.Text := 'abcdefgh';\n"
                "  ShowMessage(A.Text + ' ' + IntToStr(A.MaxLength));\n"
                "  F.Free;\n"
                "end."),
            "fiscais 6 7\nNotas fiscais|fiscais\n2 0\n0\nabcde 5\n");
}

// The button's position in the window adds up its parents: 20 + 5 and 30 + 6 give 25, 36. The
// local point 1, 2 is therefore 26, 38, and the absolute bottom is 36 + 20 = 56. PointInObject
// takes window coordinates, so 30, 40 is inside and 10, 10 is not.
TEST_F(ScriptedControls, ControlGeometryBetweenItsOwnAndItsWindowsCoordinates) {
  // Visibility and enabling are inherited: the button is not visible through its parents until the
  // form is shown, and disabling the panel disables it too. CanFocus is the button's own setting
  // and changes when the script sets it.
  EXPECT_EQ(Run("PascalScript",
                "var F: TForm; P: TPanel; B: TButton; Q, A: TzkwPointF; R: TzkwRectF;\n"
                "function S(V: Boolean): string; begin if V then Result := 'yes' else Result := 'no'; end;\n"
                "begin\n"
                "  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 300, 200);\n"
                "  P := TPanel.Create(F); P.Parent := F; P.SetBounds(20, 30, 200, 100);\n"
                "  B := TButton.Create(F); B.Parent := P; B.SetBounds(5, 6, 50, 20);\n"
                "  Q := TzkwPointF.Create; Q.pX := 1; Q.pY := 2;\n"
                "  A := B.LocalToAbsolute(Q); ShowMessage(FloatToStr(A.pX) + ',' + FloatToStr(A.pY));\n"
                "  A := B.AbsoluteToLocal(A); ShowMessage(FloatToStr(A.pX) + ',' + FloatToStr(A.pY));\n"
                "  R := B.AbsoluteRect; ShowMessage(FloatToStr(R.Left) + ' ' + FloatToStr(R.Bottom));\n"
                "  R := B.LocalRect; ShowMessage(FloatToStr(R.Right) + ' ' + FloatToStr(B.AbsoluteWidth));\n"
                "  ShowMessage(S(B.PointInObject(30, 40)) + ' ' + S(B.PointInObject(10, 10)));\n"
                "  ShowMessage(S(B.ParentedVisible) + ' ' + S(B.AbsoluteEnabled) + ' ' + S(B.CanFocus));\n"
                "  F.Show; P.Enabled := False; B.CanFocus := False;\n"
                "  ShowMessage(S(B.ParentedVisible) + ' ' + S(B.AbsoluteEnabled) + ' ' + S(B.CanFocus));\n"
                "  F.Free;\n"
                "end."),
            "26,38\n1,2\n25 56\n50 50\nyes no\nno yes yes\nyes no no\n");
}

TEST_F(ScriptedControls, AControlTheScriptMadeGoesWithTheScriptWhateverItsParent) {
  // Made without an owner and put on a form: the form only lets it go, so
  // the script still frees it (leak checking at exit tells).
  Build(
      "var F: TForm; B: TButton; L: TLabel;\n"
      "begin\n"
      "  F := TForm.CreateNew(nil);\n"
      "  B := TButton.Create(nil); B.Parent := F;\n"
      "  L := TLabel.Create(nil); F.AddObject(L); F.RemoveObject(L); F.AddObject(L);\n"
      "end.");
  // The form and the parentless-made controls go in this reset. The label was added, removed and
  // added again, and must still be freed just once.
  Script.reset();
  SUCCEED();
}

// Changing the parent of a control must not hand it to the script. Both objects are local
// variables of the test, so a script that freed them would destroy them a second time.
TEST_F(ScriptedControls, AHostsControlMovedByAScriptStaysTheHosts) {
  TForm form;
  TButton button(form);
  Script = MakeSysScript("PascalScript",
                         "begin HostButton.Parent := nil; HostButton.Parent := HostForm; HostButton.Parent := nil; "
                         "end.");
  // The names are registered before compiling, because the script uses HostForm and HostButton
  // without declaring them.
  Script->AddObject("HostForm", &form);
  Script->AddObject("HostButton", &button);
  ASSERT_TRUE(Script->Compile()) << Script->ErrorMsg();
  Script->Execute();
  Script.reset();
  // The script freed nothing of the host's.
  EXPECT_EQ(button.Parent(), nullptr);
  // Using the button again after the script is gone shows that it is alive and can still be given
  // a parent.
  button.SetParent(&form);
  EXPECT_EQ(button.Parent(), &form);
}

TEST_F(ScriptedControls, EnterAndExitFollowTheFocusBetweenControls) {
  // The two SetFocus calls in the script come before the window is active, so they are not what
  // the expected lines describe; those come from the calls made later in the test.
  Build(std::string("var F: TForm; B: TButton; E: TEdit;\n"
                    "procedure Entered(Sender: TObject); begin ShowMessage('enter ' + TControl(Sender).Name); end;\n"
                    "procedure Left(Sender: TObject); begin ShowMessage('exit ' + TControl(Sender).Name); end;\n"
                    "begin\n") +
        kFormWithButtonAndEdit +
        "  E.OnEnter := 'Entered'; E.OnExit := 'Left'; B.OnEnter := 'Entered';\n"
        "  E.SetFocus; B.SetFocus;\n"
        "end.");
  // Offscreen, a window shown is not active: the focus moves only once it is.
  auto* form = dynamic_cast<TForm*>(Script->Evaluate("F").AsObject());
  ASSERT_NE(form, nullptr);
  // Activation may itself give the focus to a control, so Output is cleared once the window is
  // active and the log starts empty.
  QApplication::setActiveWindow(form->Widget());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
  Output.clear();
  Component<TEdit>("F", "Edit1")->SetFocus();
  Component<TButton>("F", "Button1")->SetFocus();
  // The control losing the focus reports its exit before the next one reports its entry. The
  // button has no exit handler.
  EXPECT_EQ(Output, "enter Edit1\nexit Edit1\nenter Button1\n");
}

// The handlers share the procedure Said, which reads Caption through Sender. For the destroy event
// this means the form must still be readable while its handler runs.
TEST_F(ScriptedControls, FormEventsReachTheScript) {
  Build(
      "var F: TForm;\n"
      "procedure Said(Sender: TObject; What: string); begin ShowMessage(What + ' ' + TForm(Sender).Caption); end;\n"
      "procedure Hidden(Sender: TObject); begin Said(Sender, 'hide'); end;\n"
      "procedure Activated(Sender: TObject); begin Said(Sender, 'activate'); end;\n"
      "procedure Painted(Sender: TObject); begin Said(Sender, 'paint'); end;\n"
      "procedure Destroyed(Sender: TObject); begin Said(Sender, 'destroy'); end;\n"
      "procedure Probe; begin F.Free; end;\n"
      "begin\n"
      "  F := TForm.CreateNew(nil); F.Caption := 'Janela';\n"
      "  F.OnHide := 'Hidden'; F.OnActivate := 'Activated'; F.OnPaint := 'Painted'; F.OnDestroy := 'Destroyed';\n"
      "  F.Show; F.Hide; F.Hide; F.Show;\n"
      "end.");
  auto* form = dynamic_cast<TForm*>(Script->Evaluate("F").AsObject());
  ASSERT_NE(form, nullptr);
  // Offscreen, showing the form does not make it active, so the activate event needs this push.
  // The hide event was already logged while the script ran, which puts it first.
  QApplication::setActiveWindow(form->Widget());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
  (void)form->Widget()->grab();
  // The form is freed by the script's own procedure, which fires the destroy event as the last
  // entry.
  Script->CallFunction("Probe", VarArrayOf({}));
  // Qt may paint more than once.
  std::vector<std::string> events = test::Lines(Output);
  // Repeats that stand next to each other are merged, so the comparison checks the order of the
  // events and not how often each came.
  events.erase(std::unique(events.begin(), events.end()), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"hide Janela", "activate Janela", "paint Janela", "destroy Janela"}));
}

// The wrong signature is refused when the script assigns the handler: the form is never shown, so
// no painting is needed to raise the error. A button's paint handler, by contrast, takes all three
// parameters.
TEST_F(ScriptedControls, AFormsPaintHandlerIsToldOnlyWhoPainted) {
  // Its canvas is the form's, not an argument.
  EXPECT_EQ(Run("PascalScript",
                "var F: TForm;\n"
                "procedure P(Sender: TObject; Canvas: TCanvas; R: TzkwRectF); begin end;\n"
                "begin F := TForm.CreateNew(nil); F.OnPaint := 'P'; end."),
            "raised: Event handler has wrong number of parameters");
}

TEST_F(ScriptedControls, ReleaseFreesTheScriptsFormOnceMessagesAreHandled) {
  TForm host;
  // Release does not free at once: the first call of Alive still answers TForm, and only after
  // ProcessMessages does the second one raise. The procedure for the host's form is called
  // separately, once the main block has ended.
  Script = MakeSysScript("PascalScript",
                         "var F: TForm;\n"
                         "function Alive: string; begin Result := F.ClassName; end;\n"
                         "procedure ReleaseHost; begin HostForm.Release; end;\n"
                         "begin F := TForm.CreateNew(nil); F.Show; F.Release; ShowMessage(Alive); "
                         "Application.ProcessMessages; ShowMessage(Alive); end.");
  Script->AddObject("HostForm", &host);
  ASSERT_TRUE(Script->Compile()) << Script->ErrorMsg();
  // The error leaves Execute, but the line written before it stays in Output.
  EXPECT_EQ(test::MessageOf([&] { Script->Execute(); }), "Object is nil or freed");
  EXPECT_EQ(Output, "TForm\n");
  // The host's form is not the script's to free.
  EXPECT_EQ(test::MessageOf([&] { Script->CallFunction("ReleaseHost", VarArrayOf({})); }),
            "Cannot free TForm: the script does not own it");
  // Showing the host's form and handling messages once more proves that the refused Release left
  // nothing waiting that would free it later.
  host.Show();
  Application.ProcessMessages();
  EXPECT_TRUE(host.Visible());
}

// The canvas exists only during painting. The main block stores in Outside that it is nil there,
// while the handler draws on it. R is filled before Show, since the handler may run from then on.
TEST_F(ScriptedControls, AFormsPaintHandlerDrawsOnTheFormsCanvas) {
  Build(
      "var F: TForm; R: TzkwRectF; Outside: Boolean;\n"
      "procedure Painted(Sender: TObject);\n"
      "begin\n"
      "  TForm(Sender).Canvas.Fill.Color := claRed;\n"
      "  TForm(Sender).Canvas.FillEllipse(R, 1);\n"
      "end;\n"
      "begin\n"
      "  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 60, 40);\n"
      "  R := TzkwRectF.Create; R.Left := 10; R.Top := 10; R.Right := 20; R.Bottom := 20;\n"
      "  F.OnPaint := 'Painted'; F.Show;\n"
      "  Outside := F.Canvas = nil;\n"
      "  F.BeginUpdate; F.BeginUpdate; F.EndUpdate;\n"
      "end.");
  auto* form = dynamic_cast<TForm*>(Script->Evaluate("F").AsObject());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(Script->Evaluate("Outside").AsBoolean());
  // Updates stay off until the outer EndUpdate.
  EXPECT_FALSE(form->Widget()->updatesEnabled());
  // One of the two BeginUpdate calls was already matched in the script, so this second EndUpdate
  // brings the count to zero and switches the widget's updates back on.
  Script->Evaluate("F.EndUpdate");
  EXPECT_TRUE(form->Widget()->updatesEnabled());
  const QImage image = form->Widget()->grab().toImage();
  // The ellipse fills the square from 10 to 20, so its centre 15, 15 is red and 30, 30 lies
  // outside it.
  EXPECT_EQ(image.pixelColor(15, 15), QColor(Qt::red));
  EXPECT_NE(image.pixelColor(30, 30), QColor(Qt::red));
}

}  // namespace
}  // namespace quil
