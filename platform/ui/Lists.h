#pragma once
// The list controls: a list box and a drop-down combo box, whose rows are
// item objects, and the items themselves.
//
// An item (TListBoxItem) is a control of the object tree: a child of its
// list control, which shows one row per item child, in the children's
// order, with the item's text. The list frees its items (made with new) with
// itself, unlike other controls, which a parent only lets go; an item freed
// on its own, or given another parent, leaves its list and its row goes.
// Children of a list control that are not items are ordinary children and
// show no row; an item placed on another control is, for that control, a
// control like any other, which it only lets go.
//
// An item's own widget is never shown, not even when the item is placed on
// another control: what the control members of an item act on (bounds,
// font, enabled state, focus, the mouse and key events) is that hidden
// widget, so they mean nothing for the row. Only Visible reaches the row: a
// hidden item keeps its row, hidden. The row's rectangle in a list box is
// TListBox::ItemRect.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/ObjectRegistry.h"
#include "foundation/runtime/StringList.h"
#include "platform/ui/Controls.h"

namespace quil {

class TListControl;

class TListBoxItem : public TControl {
public:
  // Without a list until it is given a parent.
  TListBoxItem();
  // The last item of List.
  explicit TListBoxItem(TListControl& List);
  ~TListBoxItem() override;

  const std::string& Text() const { return FText; }
  void SetText(std::string_view Value);
  // The object attached to the item: not owned, and nil once it was freed.
  TObject* Data() const { return FData.As<TObject>(); }
  void SetData(TObject* Value) { FData = ObjectRef(Value); }

  // The list control the item is a row of, or null.
  TListControl* List() const;
  // The position among the list's items (which is the position among its
  // children when the list holds nothing else); without a list, the
  // position among the parent's children (-1 without a parent).
  int Index() const;
  // Moves the item to that position among the list's items (EListError
  // outside them); without a list, among the parent's children.
  void SetIndex(int Value);

  // In a list box, whether the row is selected: writing selects or
  // deselects it, leaving the other rows as they are. In a combo box,
  // whether the item is the one shown: writing true shows it, writing false
  // shows none if it was shown. Outside a list, false; writing does
  // nothing.
  bool IsSelected() const;
  void SetIsSelected(bool Value);

  // Hides or shows the row.
  void SetVisible(bool Value) override;
  // A list frees its items.
  bool FreedWithParent() const override { return true; }

protected:
  // The widget stays out of any parent's widget.
  void ParentChanged() override {}

private:
  std::string FText;
  ObjectRef FData;
};

// The texts of a list control's items, one line per item: adding a line
// makes an item, deleting one frees its item, the object of a line is its
// item's Data, and moving or exchanging lines moves the items themselves.
class TListItems final : public TStrings {
public:
  explicit TListItems(TListControl& List) : FList(List) {}
  int Count() const override;
  std::string Get(int Index) const override;
  void Put(int Index, std::string_view S) override;
  TObject* GetObject(int Index) const override;
  void PutObject(int Index, TObject* AObject) override;
  void InsertObject(int Index, std::string_view S, TObject* AObject) override;
  void Delete(int Index) override;
  // Frees every item (other children stay).
  void Clear() override;
  void Exchange(int Index1, int Index2) override;
  void Move(int CurIndex, int NewIndex) override;

private:
  TListItems(const TListItems&) = delete;
  TListItems& operator=(const TListItems&) = delete;
  // The item of a line (EStringListError outside the lines).
  TListBoxItem* Item(int Index) const;
  TListControl& FList;
};

// What list boxes and combo boxes share: the items, and the current one.
class TListControl : public TControl {
public:
  ~TListControl() override;

  TStrings& Items() { return FItems; }
  // Frees the items and makes one per line of Value (with its object).
  void SetItems(const TStrings& Value) { FItems.Assign(Value); }
  int Count() const { return static_cast<int>(FRows.size()); }
  // EListError "List index out of bounds (<index>)" outside the items.
  TListBoxItem* ListItems(int Index) const;
  // Null outside the items.
  TListBoxItem* ItemByIndex(int Index) const;
  // The item's position among the items, -1 for null or a stranger.
  int IndexOf(const TListBoxItem* Item) const;
  // Frees every item.
  void Clear() { FItems.Clear(); }

  // The current item's position (-1: none).
  virtual int ItemIndex() const = 0;
  // Outside the items: none.
  virtual void SetItemIndex(int Value) = 0;
  // The item ItemIndex names, or null.
  TListBoxItem* Selected() const { return ItemByIndex(ItemIndex()); }

  // An item goes to that position among the items (0..Count; EListError
  // outside), anything else to that position among the children (as for
  // any object).
  void InsertObject(int Index, TFmxObject* AObject);
  // Moves SourceItem to DestItem's place among the items. False (nothing
  // moves) for null, for items of another list and for the same item.
  bool DragChange(TListBoxItem* SourceItem, TListBoxItem* DestItem);

  // The selection changed (a click, the keys, or the program). Rows that
  // come, go or move never raise it, even when a selected one goes.
  TNotifyEvent OnChange;

protected:
  TListControl(TControl* Parent, QWidget* Widget);
  // The rows follow the items.
  void ChildrenChanged() override;

  // The widget's rows, which the list keeps one per item, in order. Moving
  // or inserting a row keeps the other rows' selection.
  virtual void InsertRow(int Row, const TListBoxItem& Item) = 0;
  virtual void RemoveRow(int Row) = 0;
  virtual void MoveRow(int From, int To) = 0;
  // The row shows the item's text and visibility.
  virtual void UpdateRow(int Row, const TListBoxItem& Item) = 0;
  // The widget's current row (-1: none), which a change of the rows may
  // move; the list puts it back on the item it was on, or on none.
  virtual int CurrentRow() const = 0;
  virtual void RestoreCurrentRow(int Row) = 0;
  virtual bool RowSelected(int Row) const = 0;
  virtual void SelectRow(int Row, bool Value) = 0;

  // After the widget's selection changed: OnChange, unless the rows are
  // being changed.
  void SelectionChanged();
  // The context of the widget's signal connections, gone (and they with
  // it) as soon as the list starts being destroyed.
  QObject* SignalContext() const { return FSignals; }

private:
  friend class TListBoxItem;
  friend class TListItems;
  // Makes the rows follow the item children; whether the list has child
  // controls that are not items.
  bool SyncRows();
  void ItemChanged(const TListBoxItem& Item);
  // The items, as the rows show them.
  const std::vector<TListBoxItem*>& Rows() const { return FRows; }

  QObject* FSignals;
  std::vector<TListBoxItem*> FRows;
  TListItems FItems;
  bool FSyncing = false;
  bool FDestroying = false;
};

// A list in which several items may be selected: a click selects one row, a
// click with Ctrl adds or takes away a row, one with Shift a range.
//
// ItemIndex is -1 exactly when no item is selected; otherwise it is the
// current row (the last one clicked or set) when that row is selected, else
// the first selected row. Setting it selects that item alone and makes it
// current; setting -1 (or a position outside the items) clears the
// selection and leaves no current row.
class TListBox : public TListControl {
public:
  explicit TListBox(TControl& Parent) : TListBox(&Parent) {}
  TListBox() : TListBox(nullptr) {}

  int ItemIndex() const override;
  void SetItemIndex(int Value) override;
  // The items selected, in order.
  std::vector<TListBoxItem*> SelectedItems() const;
  void SelectAll();
  // Leaves the current row where it is.
  void ClearSelection();
  // The selection becomes the items from Item1 to Item2 (either may come
  // first), and Item2 the current one; nothing happens for null or an item
  // of another list.
  void SelectRange(TListBoxItem* Item1, TListBoxItem* Item2);
  // The item whose row is shown at the point (the list box's coordinates),
  // or null.
  TListBoxItem* ItemByPoint(float X, float Y) const;
  // The item's row in the list box's coordinates as it is laid out now;
  // empty for a hidden row or an item of another list.
  TBounds ItemRect(const TListBoxItem& Item) const;

protected:
  void InsertRow(int Row, const TListBoxItem& Item) override;
  void RemoveRow(int Row) override;
  void MoveRow(int From, int To) override;
  void UpdateRow(int Row, const TListBoxItem& Item) override;
  int CurrentRow() const override;
  void RestoreCurrentRow(int Row) override;
  bool RowSelected(int Row) const override;
  void SelectRow(int Row, bool Value) override;

private:
  explicit TListBox(TControl* Parent);
};

// A drop-down list: ItemIndex is the item shown (-1: none), which the user
// changes by picking another from the list.
class TComboBox : public TListControl {
public:
  explicit TComboBox(TControl& Parent) : TComboBox(&Parent) {}
  TComboBox() : TComboBox(nullptr) {}
  ~TComboBox() override;

  int ItemIndex() const override;
  void SetItemIndex(int Value) override;
  // Opens the list; closes it.
  void DropDown();
  void CloseUp();
  bool DroppedDown() const;

  // The list is about to open (handlers may still change the items); it
  // closed (after a pick, Escape, or a click elsewhere).
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

protected:
  void InsertRow(int Row, const TListBoxItem& Item) override;
  void RemoveRow(int Row) override;
  void MoveRow(int From, int To) override;
  void UpdateRow(int Row, const TListBoxItem& Item) override;
  int CurrentRow() const override;
  void RestoreCurrentRow(int Row) override;
  bool RowSelected(int Row) const override;
  void SelectRow(int Row, bool Value) override;

private:
  explicit TComboBox(TControl* Parent);
};

}  // namespace quil
