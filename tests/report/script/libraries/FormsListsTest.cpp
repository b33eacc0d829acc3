// The forms library's list boxes, combo boxes and their items through
// scripts: every member, who frees the items, and the combo box's events.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QTest>
#include <string>

#include "foundation/runtime/ObjectRegistry.h"
#include "tests/report/script/libraries/FormsFixtures.h"

namespace quil {
namespace {

using ScriptedLists = test::ScriptedControls;

// The helpers the scripts share: the items' texts and selection marks.
const std::string kListHelpers =
    "function B(V: Boolean): string; begin if V then Result := 'T' else Result := 'F'; end;\n"
    "function Names(L: TListBox): string; var n: Integer;\n"
    "begin Result := ''; for n := 0 to L.Count - 1 do Result := Result + L.ListItems[n].Text + ' '; end;\n"
    "function Sel(L: TListBox): string; var n: Integer;\n"
    "begin\n"
    "  Result := '';\n"
    "  for n := 0 to L.Count - 1 do if L.ListItems[n].IsSelected then Result := Result + 'x' else Result := Result + "
    "'-';\n"
    "end;\n";

// The statements build on one another: a line of expected output depends on the order, selection
// and data left by the lines before it, so moving or adding a statement changes what follows.
// ShowMessage writes one line per call. Names puts a blank after each text, which is why several
// expected lines end in a space, and Sel marks a selected item with x and the others with a dash.
TEST_F(ScriptedLists, EveryListBoxMemberThroughAScript) {
  EXPECT_EQ(
      Run("PascalScript",
          "var F: TForm; L, M: TListBox; I, J: TListBoxItem; S: TStringList;\n" + kListHelpers +
              "begin\n"
              "  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 300, 300);\n"
              "  L := TListBox.Create(F); L.Parent := F; L.SetBounds(10, 10, 200, 200);\n"
              "  M := TListBox.Create(F); M.Parent := F; M.Items.Add('m');\n"
              "  L.Items.Add('a'); L.Items.Add('b');\n"
              "  I := TListBoxItem.Create(nil); I.Text := 'c'; L.AddObject(I);\n"
              "  J := TListBoxItem.Create(L); J.Text := 'd'; L.InsertObject(0, J);\n"
              "  ShowMessage(Names(L) + IntToStr(L.Count) + ' ' + IntToStr(J.Index) + ' ' + IntToStr(I.Index));\n"
              "  ShowMessage(B(L.DragChange(J, I)) + ' ' + Names(L));\n"
              "  ShowMessage(B(L.DragChange(nil, I)) + B(L.DragChange(I, I)) + B(L.DragChange(M.ListItems[0], "
              "I)));\n"
              "  L.Exchange(L.ListItems[0], L.ListItems[1]); ShowMessage(Names(L));\n"
              "  I.Index := 0; ShowMessage(Names(L) + IntToStr(I.Index));\n"
              "  L.SelectAll; ShowMessage(Sel(L) + ' ' + IntToStr(L.ItemIndex));\n"
              "  L.ClearSelection; ShowMessage(Sel(L) + ' ' + IntToStr(L.ItemIndex) + ' ' + B(L.Selected = nil));\n"
              "  L.SelectRange(L.ListItems[3], L.ListItems[1]);\n"
              "  ShowMessage(Sel(L) + ' ' + IntToStr(L.ItemIndex) + ' ' + L.Selected.Text);\n"
              "  L.ItemIndex := 2; ShowMessage(Sel(L) + ' ' + L.Selected.Text);\n"
              "  L.ListItems[0].IsSelected := True; ShowMessage(Sel(L) + ' ' + IntToStr(L.ItemIndex));\n"
              "  ShowMessage(L.ItemByIndex(1).Text + ' ' + B(L.ItemByIndex(4) = nil) + B(L.ItemByIndex(-1) = "
              "nil));\n"
              "  L.ListItems[0] := L.ListItems[1]; ShowMessage(Names(L));\n"
              "  F.Show;\n"
              "  ShowMessage(L.ItemByPoint(5, 5).Text + ' ' + B(L.ItemByPoint(5, 190) = nil) + B(L.ItemByPoint(-1, "
              "5) = nil));\n"
              "  L.RemoveObject(I); ShowMessage(Names(L) + B(I.Parent = nil)); I.Free;\n"
              "  L.RemoveObject(M.ListItems[0]); ShowMessage(IntToStr(M.Count));\n"
              "  S := TStringList.Create; L.Items.Objects[0] := S; ShowMessage(B(L.ListItems[0].Data = S));\n"
              "  L.ListItems[1].Data := S; ShowMessage(B(L.Items.Objects[1] = S)); L.ListItems[1].Data := nil;\n"
              "  ShowMessage(B(L.Items.Objects[1] = nil));\n"
              "  S.Add('x'); S.Add('y'); L.Items := S; ShowMessage(Names(L) + L.Items.Text);\n"
              "  L.Items.Delete(0); L.Items.Insert(0, 'w'); L.Items[1] := 'z'; ShowMessage(Names(L));\n"
              "  L.Clear; ShowMessage(IntToStr(L.Count) + ' ' + IntToStr(L.ItemIndex));\n"
              "  F.Free; S.Free;\n"
              "end."),
      "d a b c 4 0 3\n"
      "T a b c d \n"
      "FFF\n"
      "b a c d \n"
      "c b a d 0\n"
      "xxxx 0\n"
      "---- -1 T\n"
      "-xxx 1 b\n"
      "--x- a\n"
      "x-x- 2\n"
      "b TT\n"
      "c b a d \n"
      "c TT\n"
      "b a d T\n"
      "1\n"
      "T\n"
      "T\n"
      "T\n"
      "x y x\r\ny\r\n\n"
      "w z \n"
      "0 -1\n");
}

// Covers what an item keeps when it is alone, in a list and in a cloned list. Data is a reference,
// not ownership: once the component C is freed, I.Data reads nil. A hidden item still counts, but
// a panel or plain object put into the list does not, so Count stays 3 although the panel's Parent
// is the list.
TEST_F(ScriptedLists, AnItemIsATextControlWithDataAndAnIndex) {
  // The clone carries the texts and the hidden state of the first item but not the selection, so
  // its ItemIndex is -1 where the source had 0. An item without a list refuses the selection mark:
  // IsSelected stays False after being set to True, and Index is -1.
  EXPECT_EQ(Run("PascalScript",
                "var F: TForm; L, L2: TListBox; I: TListBoxItem; C: TComponent; P: TPanel;\n" + kListHelpers +
                    "begin\n"
                    "  F := TForm.CreateNew(nil); L := TListBox.Create(F); L.Parent := F;\n"
                    "  L.Items.CommaText := 'a,b,c';\n"
                    "  I := L.ListItems[2];\n"
                    "  ShowMessage(I.ClassName + ' ' + I.Text + ' ' + IntToStr(I.Index) + ' ' + B(I.Data = nil) + ' "
                    "' + B(I.Parent = L));\n"
                    "  I.Text := 'C'; I.Index := 0; ShowMessage(L.Items.CommaText);\n"
                    "  C := TComponent.Create(nil); I.Data := C; ShowMessage(B(L.Items.Objects[0] = C));\n"
                    "  C.Free; ShowMessage(B(I.Data = nil));\n"
                    "  I.IsSelected := True; ShowMessage(B(I.IsSelected) + ' ' + IntToStr(L.ItemIndex));\n"
                    "  I.Visible := False; ShowMessage(B(I.Visible) + ' ' + IntToStr(L.Count));\n"
                    "  P := TPanel.Create(F); L.AddObject(P); L.InsertObject(0, TFmxObject.Create(nil));\n"
                    "  ShowMessage(IntToStr(L.Count) + ' ' + B(P.Parent = L) + ' ' + L.Items.CommaText);\n"
                    "  L2 := TListBox(L.Clone(F)); L2.Parent := F;\n"
                    "  ShowMessage(L2.ClassName + ' ' + L2.Items.CommaText + ' ' + B(L2.ListItems[0].Visible) + ' ' +\n"
                    "    IntToStr(L2.ItemIndex));\n"
                    "  I := TListBoxItem.Create(nil); I.IsSelected := True; I.Text := 'solto';\n"
                    "  ShowMessage(B(I.IsSelected) + ' ' + IntToStr(I.Index) + ' ' + I.Text); I.Free;\n"
                    "  F.Free;\n"
                    "end."),
            "TListBoxItem c 2 T T\nC,a,b\nT\nT\nT 0\nF 3\n3 T C,a,b\nTListBox C,a,b F -1\nF -1 solto\n");
  // The errors are the platform's, in its words.
  const std::pair<const char*, const char*> errors[] = {
      {"L.ListItems[3].Text := 'x'", "raised: List index out of bounds (3)"},
      {"L.ListItems[0].Index := 5", "raised: List index out of bounds (5)"},
      {"L.InsertObject(4, TListBoxItem.Create(L))", "raised: List index out of bounds (4)"},
      {"L.Exchange(L.ListItems[0], nil)", "raised: Only two children of the object can exchange their places"},
      // Not an error: an item freed by the script leaves its list, and data
      // that was the item reads nil.
      {"L.ListItems[0].Data := L.ListItems[1]; L.Items.Delete(1); ShowMessage(B(L.ListItems[0].Data = nil)); "
       "L.ListItems[0].Data := L.ListItems[1]; L.ListItems[1].Free; "
       "ShowMessage(IntToStr(L.Count) + ' ' + B(L.ListItems[0].Data = nil))",
       "T\n1 T\n"},
  };
  // Each statement gets a new script and a new list of a, b, c, so valid item indexes are 0 to 2
  // and no failure affects the next entry. In the last entry, Delete(1) removes b and the data
  // pointing at it turns nil; the next item 1 is c, and freeing it leaves a count of 1.
  for (const auto& [statement, expected] : errors) {
    EXPECT_EQ(Run("PascalScript", "var F: TForm; L: TListBox;\n" + kListHelpers +
                                      "begin\n"
                                      "  F := TForm.CreateNew(nil); L := TListBox.Create(F); L.Parent := F;\n"
                                      "  L.Items.CommaText := 'a,b,c';\n  " +
                                      statement + ";\nend."),
              expected)
        << statement;
  }
}

// The items reach the list by different routes: through its strings, without an owner, owned by
// the list as well as its child, and taken out and put back. Whichever route was used, an item
// still in the list must be freed exactly once. Gone is out of the list when the script frees it,
// so it must not be freed again later.
TEST_F(ScriptedLists, ItemsAreFreedOnceWhoeverMadeOrOwnsThem) {
  // Leak checking and the address sanitizer tell a miss or a double free.
  Build(
      "var F: TForm; L: TListBox; Mine, Owned, Back, Gone: TListBoxItem;\n"
      "begin\n"
      "  F := TForm.CreateNew(nil); L := TListBox.Create(F); L.Name := 'List1'; L.Parent := F;\n"
      "  L.Items.Add('by the strings');\n"
      "  Mine := TListBoxItem.Create(nil); Mine.Text := 'mine'; L.AddObject(Mine);\n"
      // The corner: owned by the list as a component and its child too.
      "  Owned := TListBoxItem.Create(L); Owned.Text := 'owned'; L.InsertObject(0, Owned);\n"
      // Taken out and put back, twice.
      "  Back := TListBoxItem.Create(nil); Back.Text := 'back'; Back.Parent := L;\n"
      "  L.RemoveObject(Back); L.AddObject(Back); L.RemoveObject(Back); L.InsertObject(1, Back);\n"
      // Freed by the script once taken out.
      "  Gone := TListBoxItem.Create(nil); L.AddObject(Gone); L.RemoveObject(Gone); Gone.Free;\n"
      "end.");
  // Component looks the list up by its Name inside the form held by the script variable F, so the
  // script has to set Name for the test to reach it.
  auto* list = Component<TListBox>("F", "List1");
  ASSERT_NE(list, nullptr);
  // The order follows from the insertions: the string item and mine come first, owned goes to 0,
  // and back finally goes to 1, pushing the other two to 2 and 3. CommaText quotes the one text
  // that has blanks.
  EXPECT_EQ(list->Items().CommaText(), "owned,back,\"by the strings\",mine");
  // The references are taken while the items live, because they are asked about again after the
  // list is gone, when a plain pointer could no longer be used.
  const ObjectRef items[] = {ObjectRef(list->ListItems(0)), ObjectRef(list->ListItems(1)),
                             ObjectRef(list->ListItems(2)), ObjectRef(list->ListItems(3))};
  // Here the list is freed before the form that owns it, with an item inside that is both its
  // component and its child. Reaching the ok line shows that neither the item nor the list trips
  // the later F.Free.
  EXPECT_EQ(Run("PascalScript",
                "var F: TForm; L: TListBox; I: TListBoxItem;\n"
                "begin\n"
                "  F := TForm.CreateNew(nil); L := TListBox.Create(F); L.Parent := F;\n"
                "  I := TListBoxItem.Create(L); L.AddObject(I); L.Items.Add('x');\n"
                "  L.Free; F.Free; ShowMessage('ok');\n"
                "end."),
            "ok\n");
  // The form goes with the script, the list with the form, the items with
  // the list.
  Script.reset();
  for (const ObjectRef& item : items) EXPECT_FALSE(item.IsAlive());
}

// The list belongs to the test, yet an item the script removes from it passes to the script. It
// stays alive while the script does and is freed with it, whereas the items left in the list are
// untouched.
TEST_F(ScriptedLists, AHostsItemTakenOutByAScriptBecomesTheScripts) {
  TForm form;
  TListBox list(form);
  list.Items().SetCommaText("host,kept");
  const ObjectRef taken(list.ListItems(0));
  // The main block is empty and is not executed; after compiling, the test calls Take directly
  // with its own list as the argument.
  Script = MakeSysScript("PascalScript",
                         "procedure Take(L: TListBox); begin L.RemoveObject(L.ListItems[0]); end;\n"
                         "begin end.");
  ASSERT_TRUE(Script->Compile());
  Script->CallFunction("Take", VarArrayOf({Variant::FromObject(&list)}));
  EXPECT_EQ(list.Items().CommaText(), "kept");
  // These checks need their order: alive after the removal shows that RemoveObject itself does not
  // free the item, and dead after the reset shows that the script took it over.
  ASSERT_TRUE(taken.IsAlive());
  Script.reset();
  EXPECT_FALSE(taken.IsAlive());
  EXPECT_EQ(list.Count(), 1);
}

// The items are filled in by the drop-down handler, so the combo box is empty until it is first
// opened. Picking an entry in the open list gives the close event before the change event.
TEST_F(ScriptedLists, EveryComboBoxMemberThroughAScript) {
  Build(
      "var F: TForm; C: TComboBox;\n"
      "procedure Opened(Sender: TObject);\n"
      "begin\n"
      "  if C.Count = 0 then C.Items.CommaText := 'NF-e,NFC-e,CF-e';\n"
      "  ShowMessage('open ' + IntToStr(C.Count));\n"
      "end;\n"
      "procedure Closed(Sender: TObject); begin ShowMessage('closed'); end;\n"
      "procedure Changed(Sender: TObject);\n"
      "begin\n"
      "  if C.Selected <> nil then ShowMessage('change ' + C.Selected.Text) else ShowMessage('change none');\n"
      "end;\n"
      "procedure Probe;\n"
      "begin\n"
      "  ShowMessage(IntToStr(C.Count) + ' ' + IntToStr(C.ItemIndex) + ' ' + C.Selected.Text + ' ' +\n"
      "    C.ListItems[2].Text);\n"
      "  C.ListItems[0] := nil; C.ListItems[2].Index := 0;\n"
      "  ShowMessage(C.Items.CommaText + ' ' + IntToStr(C.ItemIndex));\n"
      "  C.ItemIndex := 0;\n"
      "  C.ListItems[1].IsSelected := True;\n"
      "  C.Items.Delete(1); ShowMessage(IntToStr(C.ItemIndex));\n"
      "  C.ItemIndex := 5;\n"
      "  C.Items := C.Items; C.Clear; ShowMessage(IntToStr(C.Count) + ' ' + IntToStr(C.ItemIndex));\n"
      "  C.DropDown;\n"
      "end;\n"
      "begin\n"
      "  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 300, 200);\n"
      "  C := TComboBox.Create(F); C.Name := 'Combo1'; C.Parent := F; C.SetBounds(10, 10, 150, 24);\n"
      "  C.OnDropDown := 'Opened'; C.OnCloseUp := 'Closed'; C.OnChange := 'Changed';\n"
      "  F.Show;\n"
      "  C.DropDown;\n"
      "end.");
  auto* combo = Component<TComboBox>("F", "Combo1");
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->DroppedDown());
  // The keys go to the view of the open Qt combo box, as a user would press them. Down and Return
  // choose NFC-e, which is index 1.
  auto* widget = static_cast<QComboBox*>(combo->Widget());
  QTest::keyClick(widget->view(), Qt::Key_Down);
  QTest::keyClick(widget->view(), Qt::Key_Return);
  EXPECT_EQ(Output, "open 3\nclosed\nchange NFC-e\n");
  Output.clear();
  // Probe starts at index 1. Moving CF-e to the front shifts the selected NFC-e to 2 without a
  // change event, while setting ItemIndex or IsSelected raises one each. Deleting the selected
  // item, asking for index 5 and clearing the list leave -1 and raise none. The final DropDown
  // finds the list empty, so the handler fills it again and reports 3.
  Script->CallFunction("Probe", VarArrayOf({}));
  EXPECT_TRUE(combo->DroppedDown());
  combo->CloseUp();
  EXPECT_EQ(Output,
            "3 1 NFC-e CF-e\n"
            "CF-e,NF-e,NFC-e 2\n"
            "change CF-e\n"
            "change NF-e\n"
            "-1\n"
            "0 -1\n"
            "open 3\n"
            "closed\n");
}

TEST_F(ScriptedLists, AnItemPutOnAPanelGoesWithThePanel) {
  // Handed over to a control that is not a list: it still frees the item
  // with itself (leak checking at exit tells).
  EXPECT_EQ(Run("PascalScript",
                "var F: TForm; P: TPanel; I: TListBoxItem;\n"
                "begin\n"
                "  F := TForm.CreateNew(nil); P := TPanel.Create(nil); P.Parent := F;\n"
                "  I := TListBoxItem.Create(nil); I.Text := 'solto'; I.Parent := P;\n"
                "  P.Free; ShowMessage(I.Text);\n"
                "end."),
            "raised: Object is nil or freed");
}

}  // namespace
}  // namespace quil
