// The forms library's edit and memo through scripts: every member they
// register, and their events as the user types.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPalette>
#include <QTest>
#include <QWidget>
#include <string>

#include "platform/ui/Edits.h"
#include "tests/report/script/libraries/FormsFixtures.h"

namespace quil {
namespace {

using ScriptedControls = test::ScriptedControls;

// Makes the form's window active and waits for it. Without this SetFocus may not give the edit the
// keyboard focus, and the events tied to gaining and losing it would not come.
void Activate(TForm& Form) {
  QApplication::setActiveWindow(Form.Widget());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.Widget()));
}

// Sends one press and release for each QChar, with the character carried as the event's text, so
// letters such as é need no key code. A character outside the basic plane would go out as two
// halves; the texts typed here have none.
void TypeText(QWidget* Widget, const QString& Text) {
  for (const QChar c : Text) QTest::sendKeyEvent(QTest::Click, Widget, Qt::Key_unknown, QString(c), {});
}

// Stands right after the var section, ahead of the handlers that use S.
constexpr const char* kHelpers =
    "function S(V: Boolean): string; begin if V then Result := 'yes' else Result := 'no'; end;\n";

TEST_F(ScriptedControls, AnEditsFilterSelectionFillTypingAndEvents) {
  // The text is set before the filter, so "Nº 1" keeps characters the filter would refuse to a
  // typist.
  Build(std::string("var F: TForm; E: TEdit; B: TButton;\n") + kHelpers +
        "procedure Tracked(Sender: TObject);\n"
        "begin ShowMessage('tracking ' + TEdit(Sender).Text + ' ' + S(TEdit(Sender).Typing)); end;\n"
        "procedure Changed(Sender: TObject); begin ShowMessage('change ' + TEdit(Sender).Text); end;\n"
        "procedure Typed(Sender: TObject); begin ShowMessage('typing ' + IntToStr(TEdit(Sender).CaretPosition)); "
        "end;\n"
        "begin\n"
        "  F := TForm.CreateNew(nil);\n"
        "  E := TEdit.Create(F); E.Name := 'Edit1'; E.Parent := F; E.SetBounds(10, 10, 150, 24);\n"
        "  B := TButton.Create(F); B.Name := 'Button1'; B.Parent := F; B.SetBounds(10, 40, 80, 24);\n"
        "  E.OnChange := 'Changed'; E.OnChangeTracking := 'Tracked'; E.OnTyping := 'Typed';\n"
        "  E.Text := 'Nº 1';\n"
        "  E.FilterChar := '0123456789,';\n"
        "  ShowMessage(E.FilterChar + ' ' + S(E.Typing));\n"
        "  E.SelectionFill.Color := claLime;\n"
        "  E.SelectionFill.Kind := bkSolid;\n"
        "  ShowMessage(IntToStr(E.SelectionFill.Color) + ' ' + IntToStr(claLime));\n"
        "  E.Typing := True; ShowMessage(S(E.Typing)); E.Typing := False;\n"
        "  F.Show;\n"
        "end.");
  // Text set by the script gives tracking and change at once, with Typing false and no typing
  // event. The colour prints as a signed 32-bit number: 0xFF00FF00 less 2^32 is -16711936.
  EXPECT_EQ(Output, "tracking Nº 1 no\nchange Nº 1\n0123456789, no\n-16711936 -16711936\nyes\n");
  auto* edit = Component<TEdit>("F", "Edit1");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Widget()->palette().color(QPalette::Highlight).rgba(), 0xFF00FF00u);

  Activate(*dynamic_cast<TForm*>(Script->Evaluate("F").AsObject()));
  Output.clear();
  edit->SetFocus();
  // Puts the caret behind the four characters of "Nº 1".
  edit->SetCaretPosition(4);
  // The filter drops the "a"; "," and "5" get in, and each gives tracking and then typing, with
  // the caret at 5 and 6.
  TypeText(edit->Widget(), "a,5");
  // Return commits the typed text and gives the one change event. Moving the focus to the button
  // afterwards finds nothing left to commit.
  QTest::keyClick(edit->Widget(), Qt::Key_Return);
  Component<TButton>("F", "Button1")->SetFocus();
  EXPECT_EQ(Output, "tracking Nº 1, yes\ntyping 5\ntracking Nº 1,5 yes\ntyping 6\nchange Nº 1,5\n");
}

TEST_F(ScriptedControls, AnEditsSelectionFillIsTheEditsOwn) {
  // The brush can be read and changed by the script but belongs to the edit, so Free raises an
  // error and leaves it in place.
  EXPECT_EQ(Run("PascalScript",
                "var F: TForm; E: TEdit;\n"
                "begin\n"
                "  F := TForm.CreateNew(nil); E := TEdit.Create(F); E.Parent := F;\n"
                "  ShowMessage(E.SelectionFill.ClassName);\n"
                "  E.SelectionFill.Free;\n"
                "end."),
            "TBrush\nraised: Cannot free TBrush: the script does not own it");
}

TEST_F(ScriptedControls, AnEditsPositionsCountCharacters) {
  // Starts from an empty clipboard, so that the pasted text can only be what the script cut.
  QGuiApplication::clipboard()->clear();
  // The emoji takes two units in a QString but counts as one character here. It is at position 3,
  // so three characters from there are the emoji, a space and "a", with the caret at 6. Cutting
  // them leaves "Nº ção". The filter of B lacks the space, so pasting gives the emoji and "a".
  EXPECT_EQ(Run("PascalScript",
                "var F: TForm; A, B: TEdit;\n"
                "begin\n"
                "  F := TForm.CreateNew(nil);\n"
                "  A := TEdit.Create(F); A.Parent := F; B := TEdit.Create(F); B.Parent := F;\n"
                "  A.Text := 'Nº 😀 ação';\n"
                "  A.SelStart := 3; A.SelLength := 3;\n"
                "  ShowMessage(A.SelText + '|' + Copy(A.Text, A.SelStart + 1, A.SelLength) + '|' + "
                "IntToStr(A.CaretPosition));\n"
                "  A.CutToClipboard; ShowMessage(A.Text);\n"
                "  B.FilterChar := '😀ação'; B.PasteFromClipboard; ShowMessage(B.Text);\n"
                "  F.Free;\n"
                "end."),
            "😀 a|😀 a|6\nNº ção\n😀a\n");
}

TEST_F(ScriptedControls, AMemosMethodsSelectionAndEvents) {
  // A line break counts as two characters: "Olá" fills 0 to 2, the break 3 and 4, and "ação"
  // starts at 5 and ends at 9.
  Build(
      "var F: TForm; M: TMemo; B: TButton;\n"
      "procedure Tracked(Sender: TObject); begin ShowMessage('tracking ' + IntToStr(TMemo(Sender).Lines.Count)); "
      "end;\n"
      "procedure Changed(Sender: TObject); begin ShowMessage('change ' + TMemo(Sender).Lines.Strings[0]); end;\n"
      "begin\n"
      "  F := TForm.CreateNew(nil);\n"
      "  M := TMemo.Create(F); M.Name := 'Memo1'; M.Parent := F; M.SetBounds(0, 0, 200, 100);\n"
      "  B := TButton.Create(F); B.Name := 'Button1'; B.Parent := F; B.SetBounds(0, 120, 80, 24);\n"
      "  M.OnChange := 'Changed'; M.OnChangeTracking := 'Tracked';\n"
      "  M.Lines.Add('Olá'); M.Lines.Add('ação');\n"
      "  M.SelStart := 5; M.SelLength := 4;\n"
      "  ShowMessage(M.SelText + '|' + Copy(M.Text, M.SelStart + 1, M.SelLength));\n"
      "  M.SelStart := 1; M.SelLength := 5;\n"
      "  ShowMessage(IntToStr(Length(M.SelText)) + ' ' + IntToStr(M.SelStart) + ' ' + IntToStr(M.SelLength));\n"
      "  M.SelStart := 5; M.SelLength := 4;\n"
      "  M.CopyToClipboard; M.GoToTextEnd; M.PasteFromClipboard; ShowMessage(M.Lines.Strings[1]);\n"
      "  M.UnDo; ShowMessage(M.Lines.Strings[1]);\n"
      "  M.SelectAll; ShowMessage(IntToStr(M.SelLength));\n"
      "  M.SelStart := 7; M.GoToLineBegin; ShowMessage(IntToStr(M.SelStart));\n"
      "  M.GotoLineEnd; ShowMessage(IntToStr(M.SelStart));\n"
      "  M.GoToTextBegin; ShowMessage(IntToStr(M.SelStart));\n"
      "  M.SelStart := 1; M.SelLength := 2; M.ClearSelection; ShowMessage(M.Lines.Strings[0]);\n"
      "  M.SelStart := 0; M.SelLength := 1; M.CutToClipboard;\n"
      "  ShowMessage(IntToStr(M.Lines.Count) + ' [' + M.Lines.Strings[0] + ']');\n"
      "  F.Show;\n"
      "end.");
  // Lines.Add gives tracking and change, while paste, undo, clear and cut give tracking alone.
  // Five characters from 1 are "lá", the break and "a". Clearing "lá" leaves "O"; cutting that
  // leaves an empty first line, still counted.
  EXPECT_EQ(Output,
            "tracking 1\nchange Olá\ntracking 2\nchange Olá\n"
            "ação|ação\n5 1 5\n"
            "tracking 2\naçãoação\ntracking 2\nação\n"
            "9\n5\n9\n0\n"
            "tracking 2\nO\n"
            "tracking 2\n2 []\n");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "O");
  // The script's edits are committed when the focus leaves the memo.
  auto* memo = Component<TMemo>("F", "Memo1");
  ASSERT_NE(memo, nullptr);
  // The edits made through the memo's methods are still uncommitted, which is why Typing holds
  // before the user types anything.
  EXPECT_TRUE(memo->Typing());
  Activate(*dynamic_cast<TForm*>(Script->Evaluate("F").AsObject()));
  Output.clear();
  memo->SetFocus();
  TypeText(memo->Widget(), "é");
  Component<TButton>("F", "Button1")->SetFocus();
  // The caret was left on the emptied first line, so "é" becomes that line. Leaving the memo gives
  // one change event for all the pending edits together.
  EXPECT_EQ(Output, "tracking 2\nchange é\n");
}

}  // namespace
}  // namespace quil
