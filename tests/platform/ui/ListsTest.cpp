// List boxes and combo boxes whose rows are item objects: the items' texts
// as a string list, the rows the widgets show, selection by real clicks and
// keys, moves, hit testing, ownership, and the combo box's list opening and
// closing.
#include <QComboBox>
#include <QListView>
#include <QListWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/ObjectRegistry.h"
#include "platform/ui/Lists.h"
#include "tests/platform/ui/UiFixture.h"

namespace quil::test {
namespace {

using ListsTest = UiTest;

// The cast is unchecked and relies on a TListBox being backed by a QListWidget; Combo below relies
// on a QComboBox in the same way.
QListWidget* ListWidget(TListBox& List) { return static_cast<QListWidget*>(List.Widget()); }
QComboBox* Combo(TComboBox& Combo) { return static_cast<QComboBox*>(Combo.Widget()); }

// What the widget shows, row by row ("-" before a hidden row).
std::string ShownRows(TListControl& List) {
  std::string shown;
  // The widget's real type picks the branch; whatever is not a QListWidget is taken for a combo
  // box. Each row ends in "|", so rows with empty text still count: "a", hidden "b" and an empty
  // row give "a|-b||".
  if (auto* list = qobject_cast<QListWidget*>(List.Widget())) {
    for (int row = 0; row < list->count(); ++row)
      shown += (list->item(row)->isHidden() ? "-" : "") + list->item(row)->text().toStdString() + "|";
  } else {
    auto* combo = static_cast<QComboBox*>(List.Widget());
    // A combo box keeps the hidden state of its rows in the popup's view, not in its items, so the
    // view has to be asked.
    auto* view = static_cast<QListView*>(combo->view());
    for (int row = 0; row < combo->count(); ++row)
      shown += (view->isRowHidden(row) ? "-" : "") + combo->itemText(row).toStdString() + "|";
  }
  return shown;
}

// The selected rows of the list box's widget, as a mask ("x" selected).
std::string SelectedRows(TListBox& List) {
  std::string mask;
  // Reads Qt's own selection, so that comparing it with SelectedItems exposes a widget and item
  // objects that have drifted apart.
  for (int row = 0; row < ListWidget(List)->count(); ++row)
    mask += ListWidget(List)->item(row)->isSelected() ? "x" : "-";
  return mask;
}

// The same, as the items tell it.
std::string SelectedItems(TListControl& List) {
  std::string mask;
  for (int i = 0; i < List.Count(); ++i) mask += List.ListItems(i)->IsSelected() ? "x" : "-";
  return mask;
}

// Every view of the items agrees: the lines, the item objects, their
// positions, and the widget's rows.
void ExpectConsistent(TListControl& List) {
  std::string lines, rows;
  for (int i = 0; i < List.Count(); ++i) {
    TListBoxItem* item = List.ListItems(i);
    EXPECT_EQ(item->List(), &List);
    EXPECT_EQ(item->Index(), i);
    EXPECT_EQ(List.ItemByIndex(i), item);
    EXPECT_EQ(List.Items()[i], item->Text());
    EXPECT_EQ(List.Items().Objects(i), item->Data());
    // Builds the same format as ShownRows, hidden mark included, so that the two strings can be
    // compared directly at the end.
    lines += (item->Visible() ? "" : "-") + item->Text() + "|";
  }
  // The loop stops at List.Count(), so surplus lines in the string list would go unnoticed without
  // this check.
  EXPECT_EQ(List.Items().Count(), List.Count());
  EXPECT_EQ(ShownRows(List), lines);
}

// Runs each operation on a fresh list of a, b and c and checks which item objects survive as well
// as the texts. Put, Exchange and Move must keep the existing objects, while Assign, SetText and
// SetCommaText free them all and make new ones.
TEST_F(ListsTest, EveryStringListOperationKeepsTheItemsAndTheRowsTogether) {
  TForm form;
  TStringList other{"x", "y"};
  // Declared outside the loop because the lists only refer to these objects and must find them
  // alive in each case.
  TStringList data0, data1;
  struct Case {
    const char* Name;
    std::function<void(TStrings&)> Change;
    const char* Lines;
    // Which of the items a, b, c is where ("*" a new item); those not named
    // were freed.
    const char* Items;
  } cases[] = {
      {"Add", [](TStrings& s) { s.Add("d"); }, "a|b|c|d|", "abc*"},
      {"Insert at the start", [](TStrings& s) { s.Insert(0, "z"); }, "z|a|b|c|", "*abc"},
      {"Insert in the middle", [](TStrings& s) { s.Insert(2, "m"); }, "a|b|m|c|", "ab*c"},
      {"Insert at the end", [](TStrings& s) { s.Insert(3, "e"); }, "a|b|c|e|", "abc*"},
      {"Put", [](TStrings& s) { s.Put(1, "B"); }, "a|B|c|", "abc"},
      {"Delete", [](TStrings& s) { s.Delete(1); }, "a|c|", "ac"},
      {"Delete the last", [](TStrings& s) { s.Delete(2); }, "a|b|", "ab"},
      {"Exchange", [](TStrings& s) { s.Exchange(0, 2); }, "c|b|a|", "cba"},
      {"Exchange with itself", [](TStrings& s) { s.Exchange(1, 1); }, "a|b|c|", "abc"},
      {"Move down", [](TStrings& s) { s.Move(0, 2); }, "b|c|a|", "bca"},
      {"Move up", [](TStrings& s) { s.Move(2, 0); }, "c|a|b|", "cab"},
      {"Clear", [](TStrings& s) { s.Clear(); }, "", ""},
      {"Assign", [&other](TStrings& s) { s.Assign(other); }, "x|y|", "**"},
      {"Text", [](TStrings& s) { s.SetText("p\r\nq\nr\n"); }, "p|q|r|", "***"},
      {"CommaText", [](TStrings& s) { s.SetCommaText("\"um dois\",tres"); }, "um dois|tres|", "**"},
      {"AddStrings of itself", [](TStrings& s) { s.AddStrings(s); }, "a|b|c|a|b|c|", "abc***"},
      {"Values", [](TStrings& s) { s.SetValues("b", "2"); }, "a|b|c|b=2|", "abc*"},
      {"PutObject", [&data1](TStrings& s) { s.PutObject(0, &data1); }, "a|b|c|", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TListBox list(form);
    list.Items().AddObject("a", &data0);
    list.Items().Add("b");
    list.Items().Add("c");
    TListBoxItem* originals[] = {list.ListItems(0), list.ListItems(1), list.ListItems(2)};
    // Taken before the change, since a raw pointer can't tell whether its item has been freed. The
    // pointers in originals serve to compare identity.
    const ObjectRef refs[] = {ObjectRef(originals[0]), ObjectRef(originals[1]), ObjectRef(originals[2])};
    c.Change(list.Items());
    EXPECT_EQ(ShownRows(list), c.Lines);
    ExpectConsistent(list);
    const std::string items = c.Items;
    // Has to stop the case on a mismatch, because the loop below indexes the expected string by
    // item position.
    ASSERT_EQ(list.Count(), static_cast<int>(items.size()));
    for (int i = 0; i < list.Count(); ++i) {
      if (items[static_cast<size_t>(i)] == '*') {
        for (TListBoxItem* original : originals) EXPECT_NE(list.ListItems(i), original);
      } else {
        // The letter gives the item's old position: in "cab" the first letter is 'c', 'c' - 'a' =
        // 2, so row 0 must hold originals[2].
        EXPECT_EQ(list.ListItems(i), originals[items[static_cast<size_t>(i)] - 'a']) << i;
      }
    }
    // A letter missing from the expected string means the item must be gone: "ac" after Delete(1)
    // requires that b was freed.
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(refs[k].IsAlive(), items.find(static_cast<char>('a' + k)) != std::string::npos);
    // The object travels with its item.
    if (refs[0].IsAlive()) {
      // Only a was added with an object. It must still carry data0 wherever it has moved, except
      // where PutObject replaced it with data1.
      EXPECT_EQ(originals[0]->Data(), std::string(c.Name) == "PutObject" ? &data1 : &data0);
    }
  }
}

TEST_F(ListsTest, AnIndexOutsideTheItemsIsAListError) {
  TForm form;
  TListBox list(form);
  list.Items().Add("a");
  TListBoxItem loose;
  // With one item, 1 is the first bad index for reading, deleting or moving. Inserting at 1 would
  // append, so the insertions have to use 2 to fail.
  const std::function<void()> calls[] = {
      [&] { list.Items().Get(1); },
      [&] { list.Items().Delete(-1); },
      [&] { list.Items().Insert(2, "x"); },
      [&] { list.Items().Move(0, 1); },
      [&] { list.Items().Exchange(0, 1); },
      [&] { list.ListItems(1); },
      [&] { list.ListItems(0)->SetIndex(1); },
      [&] { list.InsertObject(2, &loose); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      // rfind with position 0 matches only at the start, so this is a prefix test that leaves the
      // rest of the message open.
      EXPECT_EQ(std::string(e.what()).rfind("List index out of bounds (", 0), 0u) << e.what();
    }
  }
  // None of the failed calls may have changed the list halfway.
  EXPECT_EQ(ShownRows(list), "a|");
  // ItemByIndex answers null for a bad index, where ListItems throws.
  EXPECT_EQ(list.ItemByIndex(1), nullptr);
  EXPECT_EQ(list.ItemByIndex(-1), nullptr);
}

TEST_F(ListsTest, TheDataOfAnItemIsTheObjectOfItsLine) {
  TForm form;
  TListBox list(form);
  auto kept = std::make_unique<TStringList>();
  auto freed = std::make_unique<TStringList>();
  list.Items().AddObject("kept", kept.get());
  list.Items().AddObject("freed", freed.get());
  EXPECT_EQ(list.ListItems(0)->Data(), kept.get());
  // Both lines now refer to the same object, which is why the search for the other one finds
  // nothing.
  list.ListItems(0)->SetData(freed.get());
  EXPECT_EQ(list.Items().Objects(0), freed.get());
  EXPECT_EQ(list.Items().IndexOfObject(kept.get()), -1);
  list.Items().PutObject(0, kept.get());
  EXPECT_EQ(list.ListItems(0)->Data(), kept.get());
  // The list does not own the objects; one freed elsewhere reads as nil.
  freed.reset();
  EXPECT_EQ(list.Items().Objects(1), nullptr);
  EXPECT_EQ(list.ListItems(1)->Data(), nullptr);
  list.Clear();
  EXPECT_EQ(kept->Count(), 0);  // still alive
}

TEST_F(ListsTest, ItemObjectsAreTheRows) {
  TForm form;
  TListBox list(form), other(form);
  // Constructing an item with the list as argument already adds it as a child with a row; the
  // default constructor used for c leaves it without a list.
  auto* a = new TListBoxItem(list);
  a->SetText("a");
  auto* b = new TListBoxItem(list);
  b->SetText("b");
  auto* c = new TListBoxItem();
  c->SetText("c");
  EXPECT_EQ(c->List(), nullptr);
  EXPECT_EQ(c->Index(), -1);
  list.InsertObject(1, c);
  EXPECT_EQ(ShownRows(list), "a|c|b|");
  // Not an item: an ordinary child, with no row.
  auto* plain = new TFmxObject();
  list.InsertObject(0, plain);
  // The qualified call counts children of every kind, here a, b, c and plain. An item's own
  // Index() skips the others, so a is item 0 but child 1.
  EXPECT_EQ(list.TFmxObject::ChildrenCount(), 4);
  EXPECT_EQ(plain->TFmxObject::Index(), 0);
  EXPECT_EQ(a->Index(), 0);
  EXPECT_EQ(a->TFmxObject::Index(), 1);
  // Items placed among other children still count among the items.
  list.InsertObject(3, new TListBoxItem());
  // The insertion index counted items, not children. Among the children plain, a, c, b, place 3
  // would lie before b, and ListItems(3) would then be b instead of the new item.
  list.ListItems(3)->SetText("d");
  b->SetIndex(0);
  EXPECT_EQ(ShownRows(list), "b|a|c|d|");
  ExpectConsistent(list);
  list.InsertObject(1, b);  // already there: moves
  EXPECT_EQ(ShownRows(list), "a|b|c|d|");
  a->SetText("A");
  c->SetVisible(false);
  EXPECT_EQ(ShownRows(list), "A|b|-c|d|");
  // Hiding the item marks its row as hidden; the item's own widget stays invisible in any state.
  EXPECT_FALSE(c->Widget()->isVisible());
  c->SetVisible(true);
  // Another parent takes the item, row and all.
  c->SetParent(&other);
  EXPECT_EQ(ShownRows(list), "A|b|d|");
  EXPECT_EQ(ShownRows(other), "c|");
  // Let go: not freed.
  const ObjectRef d(list.ListItems(2));
  // After this the list no longer frees the item, so the test is responsible for it until
  // AddObject hands it back.
  list.RemoveObject(list.ListItems(2));
  ASSERT_TRUE(d.IsAlive());
  EXPECT_EQ(ShownRows(list), "A|b|");
  list.AddObject(d.As<TListBoxItem>());
  EXPECT_EQ(ShownRows(list), "A|b|d|");
  // Freed on its own: the row goes.
  delete b;
  EXPECT_EQ(ShownRows(list), "A|d|");
  ExpectConsistent(list);
  ExpectConsistent(other);
  // Clearing frees the items, not the other children.
  const ObjectRef plainRef(plain);
  // The remaining items a and d are freed and only plain stays, hence the child count of 1 below.
  list.Clear();
  EXPECT_FALSE(d.IsAlive());
  EXPECT_TRUE(plainRef.IsAlive());
  EXPECT_EQ(list.TFmxObject::ChildrenCount(), 1);
  EXPECT_EQ(ShownRows(list), "");
  // An item never shows its own widget, even on a shown form.
  ShowActive(form);
  auto* loose = new TListBoxItem(list);
  // A Qt widget without a parent becomes a window of its own when shown, so making the item
  // visible must not reach its widget.
  loose->SetVisible(true);
  EXPECT_FALSE(loose->Widget()->isVisible());
  EXPECT_EQ(loose->Widget()->parentWidget(), nullptr);
}

TEST_F(ListsTest, OtherControlsOnAListArePlacedAsOnAnyControl) {
  TForm form;
  TListBox list(form);
  list.SetBounds(0, 0, 200, 150);
  list.Items().Add("a");
  // Destroyed before the list because they are declared after it, so they leave it while it still
  // exists.
  TPanel first(list), second(list);
  first.SetBounds(0, 0, 10, 20);
  second.SetBounds(0, 0, 10, 30);
  first.SetAlign(TAlignLayout::Top);
  second.SetAlign(TAlignLayout::Top);
  // Panels aligned to the top stack in child order: first is 20 high, so second starts at 20.
  EXPECT_EQ(first.Bounds().Top, 0);
  EXPECT_EQ(second.Bounds().Top, 20);
  // A change of the children's order places them again.
  first.BringToFront();
  // BringToFront puts first last in the child order, so second moves to 0 and first starts below
  // its height of 30.
  EXPECT_EQ(second.Bounds().Top, 0);
  EXPECT_EQ(first.Bounds().Top, 30);
  list.Items().Add("b");
  EXPECT_EQ(ShownRows(list), "a|b|");
  // The two panels are children of the list but add neither rows nor items.
  EXPECT_EQ(list.Count(), 2);
  ExpectConsistent(list);
}

TEST_F(ListsTest, ClicksSelectRowsAndRaiseOnChange) {
  TForm form;
  TListBox list(form);
  list.SetBounds(10, 10, 200, 200);
  list.Items().SetCommaText("zero,um,dois,tres");
  std::vector<int> changes;
  list.OnChange = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &list);
    // Records the index as the handler sees it, so the selection must be up to date before
    // OnChange is raised.
    changes.push_back(list.ItemIndex());
  };
  ShowActive(form);
  // The viewport receives the clicks because visualItemRect gives its coordinates; the form has to
  // be shown before the rows have usable places.
  QWidget* viewport = ListWidget(list)->viewport();
  const auto click = [&](int Row, Qt::KeyboardModifiers Modifiers = {}) {
    QTest::mouseClick(viewport, Qt::LeftButton, Modifiers,
                      ListWidget(list)->visualItemRect(ListWidget(list)->item(Row)).center());
  };
  struct Case {
    int Row;
    Qt::KeyboardModifiers Modifiers;
    const char* Selected;
    int ItemIndex;
  } cases[] = {
      {1, {}, "-x--", 1},
      {1, {}, "-x--", 1},  // no change: no OnChange
      {3, Qt::ControlModifier, "-x-x", 3},
      {3, Qt::ControlModifier, "-x--", 1},  // the current row is no longer selected
      // From the last row clicked without Shift.
      {0, Qt::ShiftModifier, "xxxx", 0},
      {2, {}, "--x-", 2},
  };
  // Grows only when the selection mask changes, so the second plain click on row 1 must add no
  // event. The cases build on each other and can't be reordered.
  std::vector<int> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    const std::string before = SelectedRows(list);
    click(c.Row, c.Modifiers);
    EXPECT_EQ(SelectedRows(list), c.Selected);
    EXPECT_EQ(SelectedItems(list), c.Selected);
    // ItemIndex follows the clicked row while it is selected. When the second Ctrl click removes
    // row 3, it falls back to row 1, the one still selected.
    EXPECT_EQ(list.ItemIndex(), c.ItemIndex);
    EXPECT_EQ(list.Selected(), list.ListItems(c.ItemIndex));
    if (before != c.Selected) expected.push_back(c.ItemIndex);
    EXPECT_EQ(changes, expected);
  }
  // The keys move the selection too.
  QTest::keyClick(ListWidget(list), Qt::Key_Down);
  // Down moves on from row 2, the last one clicked, and selects row 3 alone.
  EXPECT_EQ(SelectedItems(list), "---x");
  EXPECT_EQ(changes.back(), 3);
}

TEST_F(ListsTest, SeveralItemsMayBeSelectedByTheProgram) {
  TForm form;
  TListBox list(form);
  list.Items().SetCommaText("a,b,c,d,e");
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  TListBoxItem* item[5];
  for (int i = 0; i < 5; ++i) item[i] = list.ListItems(i);
  // Supplies an item that belongs to another list, which SelectRange must ignore without touching
  // the selection.
  TListBox stranger(form);
  auto* foreign = new TListBoxItem(stranger);
  // Each case starts from the selection the previous one left, so the order matters. ItemIndex is
  // not simply the lowest selected row: selecting the range from 0 to 1 gives 1, its second end.
  // When the current row is deselected, as row 1 is here, the index falls to 2, the first row
  // left.
  struct Case {
    const char* Name;
    std::function<void()> Do;
    const char* Selected;
    int ItemIndex;
    // Counts the events of this step alone, as the loop resets the counter. A whole range or
    // SelectAll raises one event, not one per row, and a step that changes nothing raises none.
    int Changes;  // OnChange raised
  } cases[] = {
      {"nothing at first", [] {}, "-----", -1, 0},
      {"SelectAll", [&] { list.SelectAll(); }, "xxxxx", 0, 1},
      {"ClearSelection", [&] { list.ClearSelection(); }, "-----", -1, 1},
      {"SelectRange backwards", [&] { list.SelectRange(item[3], item[1]); }, "-xxx-", 1, 1},
      {"IsSelected adds", [&] { item[4]->SetIsSelected(true); }, "-xxxx", 1, 1},
      {"IsSelected takes away", [&] { item[1]->SetIsSelected(false); }, "--xxx", 2, 1},
      {"IsSelected unchanged", [&] { item[1]->SetIsSelected(false); }, "--xxx", 2, 0},
      {"SelectRange with nil", [&] { list.SelectRange(nullptr, item[0]); }, "--xxx", 2, 0},
      {"SelectRange with a stranger", [&] { list.SelectRange(item[0], foreign); }, "--xxx", 2, 0},
      {"SelectRange forwards", [&] { list.SelectRange(item[0], item[1]); }, "xx---", 1, 1},
      {"ItemIndex", [&] { list.SetItemIndex(4); }, "----x", 4, 1},
      {"ItemIndex again", [&] { list.SetItemIndex(4); }, "----x", 4, 0},
      {"ItemIndex outside", [&] { list.SetItemIndex(5); }, "-----", -1, 1},
      {"ItemIndex -1 with none", [&] { list.SetItemIndex(-1); }, "-----", -1, 0},
      {"IsSelected alone", [&] { item[2]->SetIsSelected(true); }, "--x--", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    changes = 0;
    c.Do();
    EXPECT_EQ(SelectedRows(list), c.Selected);
    EXPECT_EQ(SelectedItems(list), c.Selected);
    EXPECT_EQ(list.ItemIndex(), c.ItemIndex);
    // ItemByIndex is used because it returns null for -1, which matches Selected() when nothing is
    // selected; ListItems would throw.
    EXPECT_EQ(list.Selected(), list.ItemByIndex(c.ItemIndex));
    EXPECT_EQ(changes, c.Changes);
    std::string mask(5, '-');
    // Places each mark by the item's own index, so the order in which SelectedItems returns them
    // is not tested.
    for (TListBoxItem* selected : list.SelectedItems()) mask[static_cast<size_t>(selected->Index())] = 'x';
    EXPECT_EQ(mask, c.Selected);
  }
  EXPECT_FALSE(foreign->IsSelected());
  // Outside a list an item is never selected.
  TListBoxItem loose;
  // Without a list to hold the selection the request is silently dropped.
  loose.SetIsSelected(true);
  EXPECT_FALSE(loose.IsSelected());
}

TEST_F(ListsTest, MovesCarryTheSelectionAndShowInTheRows) {
  TForm form;
  TListBox list(form);
  list.Items().SetCommaText("a,b,c,d,e");
  TListBoxItem* item[5];
  // Keeps the items under their original positions, so item[0] means a throughout the table
  // however often the rows move.
  for (int i = 0; i < 5; ++i) item[i] = list.ListItems(i);
  TListBox stranger(form);
  auto* foreign = new TListBoxItem(stranger);
  list.SetItemIndex(3);          // d, current
  // Adds b to the selection while d remains current, so the moves below have both a current and a
  // merely selected item to carry.
  item[1]->SetIsSelected(true);  // and b
  item[4]->SetVisible(false);    // e hidden
  int changes = 0;
  // Set after the selection is prepared, so changes counts only what the table's steps raise.
  list.OnChange = [&](TObject*) { ++changes; };
  // Steps run in order on one list. DragChange puts the first item at the second one's place: a
  // dragged to d, at index 3, gives b, c, d, a, e. Selected b and d then stand at 0 and 2, and
  // ItemIndex follows d to 2. The two deletions come last because no later step may use those
  // items.
  struct Case {
    const char* Name;
    std::function<bool()> Do;
    bool Result;
    const char* Rows;
    const char* Selected;
    int ItemIndex;
  } cases[] = {
      {"DragChange down", [&] { return list.DragChange(item[0], item[3]); }, true, "b|c|d|a|-e|", "x-x--", 2},
      {"DragChange up", [&] { return list.DragChange(item[4], item[0]); }, true, "b|c|d|-e|a|", "x-x--", 2},
      {"DragChange onto itself", [&] { return list.DragChange(item[2], item[2]); }, false, "b|c|d|-e|a|", "x-x--", 2},
      {"DragChange with nil", [&] { return list.DragChange(nullptr, item[2]); }, false, "b|c|d|-e|a|", "x-x--", 2},
      {"DragChange to nil", [&] { return list.DragChange(item[2], nullptr); }, false, "b|c|d|-e|a|", "x-x--", 2},
      {"DragChange from a stranger", [&] { return list.DragChange(foreign, item[2]); }, false, "b|c|d|-e|a|", "x-x--",
       2},
      {"DragChange to a stranger", [&] { return list.DragChange(item[2], foreign); }, false, "b|c|d|-e|a|", "x-x--", 2},
      {"Exchange",
       [&] {
         list.Exchange(item[1], item[0]);
         return true;
       },
       true, "a|c|d|-e|b|", "--x-x", 2},
      {"Index",
       [&] {
         item[3]->SetIndex(0);
         return true;
       },
       true, "d|a|c|-e|b|", "x---x", 0},
      {"Items.Move",
       [&] {
         list.Items().Move(0, 4);
         return true;
       },
       true, "a|c|-e|b|d|", "---xx", 4},
      {"Items.Exchange",
       [&] {
         list.Items().Exchange(0, 1);
         return true;
       },
       true, "c|a|-e|b|d|", "---xx", 4},
      {"a selected item goes",
       [&] {
         delete item[1];
         return true;
       },
       true, "c|a|-e|d|", "---x", 3},
      {"the current item goes",
       [&] {
         delete item[3];
         return true;
       },
       true, "c|a|-e|", "---", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Where an argument is null, foreign or the same item, DragChange returns false and the row
    // order stays as it was.
    EXPECT_EQ(c.Do(), c.Result);
    EXPECT_EQ(ShownRows(list), c.Rows);
    EXPECT_EQ(SelectedRows(list), c.Selected);
    EXPECT_EQ(list.ItemIndex(), c.ItemIndex);
    ExpectConsistent(list);
  }
  // Moving the current item changes its index, and deleting a selected item shortens the
  // selection, yet neither raises OnChange.
  EXPECT_EQ(changes, 0);
  // Exchange throws for a foreign or null item, where DragChange merely returns false.
  EXPECT_THROW(list.Exchange(item[0], foreign), EListError);
  EXPECT_THROW(list.Exchange(item[0], nullptr), EListError);
}

TEST_F(ListsTest, ItemByPointFindsTheRowUnderAPointOfAShownList) {
  TForm form;
  TListBox list(form);
  list.SetBounds(20, 30, 150, 200);
  list.Items().SetCommaText("primeira,segunda,terceira,quarta");
  ShowActive(form);
  std::vector<int> clicked;
  list.OnChange = [&](TObject*) { clicked.push_back(list.ItemIndex()); };
  for (int i = 0; i < list.Count(); ++i) {
    SCOPED_TRACE(i);
    TListBoxItem* item = list.ListItems(i);
    const TBounds r = item->List() == &list ? list.ItemRect(*item) : TBounds{};
    // An empty rectangle would make the corner points below meaningless, so the test stops here.
    ASSERT_GT(r.Height, 0);
    EXPECT_EQ(list.ItemByPoint(static_cast<float>(r.Left), static_cast<float>(r.Top)), item);
    // The right and bottom edges are exclusive, so the last point inside is taken half a unit
    // before them.
    EXPECT_EQ(list.ItemByPoint(r.Left + r.Width - 0.5f, r.Top + r.Height - 0.5f), item);
    // A real click at the same place picks the same row.
    ClickAt(list, QPoint(r.Left + r.Width / 2, r.Top + r.Height / 2));
    EXPECT_EQ(list.Selected(), item);
  }
  // Each click changed the selection once, the first included, because nothing is selected at the
  // start.
  EXPECT_EQ(clicked, (std::vector<int>{0, 1, 2, 3}));
  const TBounds last = list.ItemRect(*list.ListItems(3));
  // Five units under the last row: a point that belongs to the list but to no row.
  const float below = static_cast<float>(last.Top + last.Height + 5);
  const std::pair<float, float> outside[] = {
      {-1, 5}, {5, -1}, {5, below}, {200, 5}, {5, 1000}, {1e30f, 5}, {5, -1e30f},
  };
  // The list is 150 wide, so x = 200 lies outside. The values of 1e30 don't fit an int, so they
  // must be handled without an unchecked conversion.
  for (const auto& [x, y] : outside) EXPECT_EQ(list.ItemByPoint(x, y), nullptr) << x << "," << y;
  // A hidden row is not there; the next row takes its place.
  const TBounds second = list.ItemRect(*list.ListItems(1));
  // The rectangle of row 1 was read before hiding it; the same place must now yield item 2, and
  // the hidden item has no rectangle.
  list.ListItems(1)->SetVisible(false);
  EXPECT_EQ(list.ItemRect(*list.ListItems(1)), TBounds{});
  EXPECT_EQ(list.ItemByPoint(static_cast<float>(second.Left + 2), static_cast<float>(second.Top + 2)),
            list.ListItems(2));
  TListBoxItem loose;
  EXPECT_EQ(list.ItemRect(loose), TBounds{});
}

TEST_F(ListsTest, TheListFreesItsItemsOnceWhoeverElseHoldsThem) {
  // Leak checking and the address sanitizer tell a miss or a double free.
  auto form = std::make_unique<TForm>();
  auto* list = new TListBox(*form);
  // The form is now owner as well as parent, so deleting the list must detach it from both.
  form->InsertComponent(list);
  list->Items().SetCommaText("a,b");
  // Owned by the list as a component, and its child.
  auto* ownedByList = new TListBoxItem();
  list->InsertComponent(ownedByList);
  list->AddObject(ownedByList);
  // Owned by the form, made before and after the list goes.
  auto* ownedByForm = new TListBoxItem(*list);
  form->InsertComponent(ownedByForm);
  // Let go before the list goes: survives it.
  auto* removed = new TListBoxItem(*list);
  list->RemoveObject(removed);
  // Owned by the list but never its child: the owner frees it.
  auto* onlyOwned = new TListBoxItem();
  list->InsertComponent(onlyOwned);
  // Taken while the list exists, as its items can't be asked for afterwards. The refs cover a
  // filled item, one owned by the list, one owned by the form and one owned without being a child.
  const ObjectRef refs[] = {ObjectRef(list->ListItems(0)), ObjectRef(ownedByList), ObjectRef(ownedByForm),
                            ObjectRef(onlyOwned)};
  // Four rows: a, b and two items with empty text. The item that was removed and the one that is
  // only owned have no row.
  EXPECT_EQ(ShownRows(*list), "a|b|||");
  delete list;
  for (const ObjectRef& ref : refs) EXPECT_FALSE(ref.IsAlive());
  // Neither the list nor the item the form owned may stay registered, or the form would later free
  // them again.
  EXPECT_EQ(form->ComponentCount(), 0);
  EXPECT_EQ(removed->List(), nullptr);
  // No parent or owner is left to free this item, so the test does it.
  delete removed;

  // The form goes first, with the list and an item it owns, in either order.
  for (const bool itemFirst : {true, false}) {
    auto owner = std::make_unique<TForm>();
    // Sets the order in which item and list enter the form's components, so that both orders of
    // teardown are exercised.
    TListBoxItem* early = itemFirst ? new TListBoxItem() : nullptr;
    if (early) owner->InsertComponent(early);
    auto* owned = new TListBox(*owner);
    owner->InsertComponent(owned);
    if (!early) {
      early = new TListBoxItem();
      owner->InsertComponent(early);
    }
    // Gives the item two holders, the form as owner and the list as parent; it must be freed by
    // one of them only.
    owned->AddObject(early);
    const ObjectRef ref(early);
    owner.reset();
    EXPECT_FALSE(ref.IsAlive());
  }
}

TEST_F(ListsTest, AComboBoxShowsItsItemsAndOneOfThem) {
  TForm form;
  TComboBox combo(form);
  std::vector<int> changes;
  combo.OnChange = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &combo);
    changes.push_back(combo.ItemIndex());
  };
  combo.Items().SetCommaText("NF-e,NFC-e,CF-e");
  // Filling shows none, and raises nothing.
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(combo.Selected(), nullptr);
  EXPECT_EQ(ShownRows(combo), "NF-e|NFC-e|CF-e|");
  ExpectConsistent(combo);
  TListBoxItem* item[3] = {combo.ListItems(0), combo.ListItems(1), combo.ListItems(2)};
  combo.SetItemIndex(1);
  // Asks the Qt widget itself, so the item objects and the visible text are checked separately.
  EXPECT_EQ(Combo(combo)->currentText().toStdString(), "NFC-e");
  EXPECT_EQ(SelectedItems(combo), "-x-");
  // The item shown stays shown through moves and renames.
  item[2]->SetIndex(0);
  // NFC-e went from 1 to 2 when CF-e moved to the front, and this exchange brings it back to 1.
  // Neither step appears in the changes checked below.
  combo.Items().Exchange(1, 2);
  EXPECT_EQ(ShownRows(combo), "CF-e|NFC-e|NF-e|");
  item[1]->SetText("NFC-e 65");
  EXPECT_EQ(combo.Selected(), item[1]);
  EXPECT_EQ(combo.ItemIndex(), 1);
  EXPECT_EQ(Combo(combo)->currentText().toStdString(), "NFC-e 65");
  item[0]->SetVisible(false);
  EXPECT_EQ(ShownRows(combo), "CF-e|NFC-e 65|-NF-e|");
  // A hidden item can still be chosen by the program: NF-e now stands at index 2.
  item[0]->SetIsSelected(true);
  EXPECT_EQ(combo.ItemIndex(), 2);
  item[1]->SetIsSelected(false);  // not the one shown: nothing
  EXPECT_EQ(combo.ItemIndex(), 2);
  item[0]->SetIsSelected(false);
  EXPECT_EQ(combo.ItemIndex(), -1);
  combo.SetItemIndex(0);
  combo.SetItemIndex(7);
  // The five events come from choosing 1, selecting the hidden item at 2, deselecting it, choosing
  // 0, and asking for 7, which is outside and so selects none.
  EXPECT_EQ(changes, (std::vector<int>{1, 2, -1, 0, -1}));
  // When the item shown goes, none is shown.
  combo.SetItemIndex(1);
  // Drops the event raised by choosing row 1, so that the deletion can be shown to raise nothing.
  changes.clear();
  delete item[1];
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(ShownRows(combo), "CF-e|-NF-e|");
  // Nothing was shown any more, so asking for none is no change.
  combo.SetItemIndex(-1);
  EXPECT_TRUE(changes.empty());
  ExpectConsistent(combo);
  combo.Clear();
  EXPECT_EQ(combo.Count(), 0);
  EXPECT_EQ(Combo(combo)->count(), 0);
}

TEST_F(ListsTest, AComboBoxTellsWhenItsListOpensAndCloses) {
  TForm form;
  TComboBox combo(form);
  combo.SetBounds(10, 10, 150, 24);
  std::string events;
  combo.OnDropDown = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &combo);
    // Both handlers and OnChange write to one string, so the checks cover the order of events
    // across them.
    events += "down ";
    // Still in time to fill the list.
    if (combo.Count() == 0) combo.Items().SetCommaText("NF-e,NFC-e,CF-e");
  };
  combo.OnCloseUp = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &combo);
    events += "up ";
  };
  combo.OnChange = [&](TObject*) { events += "change" + std::to_string(combo.ItemIndex()) + " "; };
  ShowActive(form);

  // A click opens it, Escape closes it.
  QTest::mouseClick(combo.Widget(), Qt::LeftButton);
  EXPECT_EQ(events, "down ");
  // DroppedDown and the visibility of Qt's popup are checked together, so the two can't disagree
  // unnoticed.
  EXPECT_TRUE(combo.DroppedDown());
  EXPECT_TRUE(Combo(combo)->view()->isVisible());
  QTest::keyClick(Combo(combo)->view(), Qt::Key_Escape);
  EXPECT_EQ(events, "down up ");
  EXPECT_FALSE(combo.DroppedDown());

  // Picking a row with the keys closes it and shows the row.
  events.clear();
  combo.DropDown();
  QTest::keyClick(Combo(combo)->view(), Qt::Key_Down);
  QTest::keyClick(Combo(combo)->view(), Qt::Key_Return);
  EXPECT_EQ(combo.ItemIndex(), 1);
  // The list reports its closing before the new choice, so an OnCloseUp handler still runs ahead
  // of OnChange.
  EXPECT_EQ(events, "down up change1 ");
  EXPECT_FALSE(combo.DroppedDown());

  // Opening twice raises once; closing from the program raises once.
  events.clear();
  combo.DropDown();
  combo.DropDown();
  combo.CloseUp();
  combo.CloseUp();
  // The second DropDown finds the list open and the second CloseUp finds it closed; neither raises
  // anything.
  EXPECT_EQ(events, "down up ");

  // An empty list does not open: it closes at once.
  TComboBox empty(form);
  std::string emptyEvents;
  empty.OnDropDown = [&](TObject*) { emptyEvents += "down "; };
  empty.OnCloseUp = [&](TObject*) { emptyEvents += "up "; };
  empty.DropDown();
  // OnDropDown comes first even here, because its handler may still add items, as the one above
  // does. Only when the list is still empty afterwards is it closed again.
  EXPECT_EQ(emptyEvents, "down up ");
  EXPECT_FALSE(empty.DroppedDown());

  // A handler's exception is reported, and the list still opens.
  events.clear();
  combo.OnDropDown = [&](TObject*) { throw Exception("falhou"); };
  combo.DropDown();
  EXPECT_TRUE(combo.DroppedDown());
  combo.CloseUp();
  // Guards the access to Log[0] and shows that the one failure was reported once.
  ASSERT_EQ(Dialogs.Log.size(), 1u);
  EXPECT_EQ(Dialogs.Log[0].What, RecordingDialogs::Kind::Exception);
  EXPECT_EQ(Dialogs.Log[0].Text, "falhou");
}

}  // namespace
}  // namespace quil::test
