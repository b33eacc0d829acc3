/*
 * Keeps list boxes and combo boxes in step with item objects that are children of the list
 * control. The order of the children decides: when they change, SyncRows compares them with FRows
 * and tells the derived class which Qt rows to remove, move or insert. Text and visibility changes
 * travel from the item through ItemChanged to UpdateRow. Selection is stored in the Qt widget
 * alone and read back from there, and its signals reach OnChange through SelectionChanged, which
 * stays silent while rows are being synchronized. TListItems offers the same items as lines of
 * text.
 */
#include "platform/ui/Lists.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "foundation/runtime/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/detail/QtGlue.h"

namespace quil {

using ui::ToQ;

namespace {

// An item's widget: it takes the control members but never shows.
class HiddenWidget final : public QWidget {
public:
  using QWidget::QWidget;
  // Qt's show() also ends in this virtual method, so neither a direct show nor a visibility change
  // passed on by the control can bring the widget up.
  void setVisible(bool) override { QWidget::setVisible(false); }
};

}  // namespace

// --- Items ----------------------------------------------------------------

// The widget has no parent, ever: ParentWidgetOf only starts the platform.
TListBoxItem::TListBoxItem() : TControl(nullptr, new HiddenWidget(ParentWidgetOf(nullptr))) {}

// The default constructor finishes first, so the item already has its widget and an empty text
// when the list makes a row from it.
TListBoxItem::TListBoxItem(TListControl& List) : TListBoxItem() { SetParent(&List); }

TListBoxItem::~TListBoxItem() {
  // Leaves the list while it is still an item, so its row goes.
  SetParent(nullptr);
}

// Null both without a parent and when the parent is some other kind of object; callers treat the
// two alike.
TListControl* TListBoxItem::List() const { return dynamic_cast<TListControl*>(TFmxObject::Parent()); }

void TListBoxItem::SetText(std::string_view Value) {
  FText = Value;
  if (TListControl* list = List()) list->ItemChanged(*this);
}

// In a list this is the row, not the place among the children. With children A, a button and B,
// item B has row 1 but child place 2.
int TListBoxItem::Index() const {
  if (const TListControl* list = List()) return list->IndexOf(this);
  return TFmxObject::Index();
}

// With children A, a button, B and C, moving C to row 1 looks up B and asks for B's child place,
// 2. A Value outside the rows throws in ListItems before anything moves.
void TListBoxItem::SetIndex(int Value) {
  const TListControl* list = List();
  if (!list) {
    TFmxObject::SetIndex(Value);
    return;
  }
  // The child place of the item there now: the children's order is the
  // rows' order.
  TFmxObject::SetIndex(list->ListItems(Value)->TFmxObject::Index());
}

bool TListBoxItem::IsSelected() const {
  const TListControl* list = List();
  const int row = list ? list->IndexOf(this) : -1;
  return row >= 0 && list->RowSelected(row);
}

// Without a list the request is dropped and not remembered for a later one.
void TListBoxItem::SetIsSelected(bool Value) {
  TListControl* list = List();
  const int row = list ? list->IndexOf(this) : -1;
  if (row >= 0) list->SelectRow(row, Value);
}

// The item's own widget stays hidden either way; the flag takes effect through UpdateRow, which
// hides or shows the row.
void TListBoxItem::SetVisible(bool Value) {
  TControl::SetVisible(Value);
  if (TListControl* list = List()) list->ItemChanged(*this);
}

// --- The items as lines ---------------------------------------------------

int TListItems::Count() const { return FList.Count(); }

TListBoxItem* TListItems::Item(int Index) const {
  CheckIndex(Index, Count());
  return FList.Rows()[static_cast<size_t>(Index)];
}

std::string TListItems::Get(int Index) const { return Item(Index)->Text(); }

void TListItems::Put(int Index, std::string_view S) { Item(Index)->SetText(S); }

TObject* TListItems::GetObject(int Index) const { return Item(Index)->Data(); }

void TListItems::PutObject(int Index, TObject* AObject) { Item(Index)->SetData(AObject); }

// Index may equal Count, which appends. Text and data are set before the item joins, so its row is
// complete from the start. The pointer is released only after the insertion, so an exception
// before that frees the item.
void TListItems::InsertObject(int Index, std::string_view S, TObject* AObject) {
  CheckIndex(Index, Count() + 1);
  auto item = std::make_unique<TListBoxItem>();
  item->SetText(S);
  item->SetData(AObject);
  FList.InsertObject(Index, item.get());
  item.release();
}

// Deleting the item is enough: its destructor leaves the list, and the row follows.
void TListItems::Delete(int Index) { delete Item(Index); }

// Works on a copy of the rows, since deleting an item takes its entry out of FRows and would upset
// a loop running over it.
void TListItems::Clear() {
  // From the last: each row goes from the end.
  const std::vector<TListBoxItem*> items = FList.Rows();
  for (auto it = items.rbegin(); it != items.rend(); ++it) delete *it;
}

void TListItems::Exchange(int Index1, int Index2) {
  TListBoxItem* first = Item(Index1);
  TListBoxItem* second = Item(Index2);
  if (first != second) FList.Exchange(first, second);
}

void TListItems::Move(int CurIndex, int NewIndex) {
  TListBoxItem* item = Item(CurIndex);
  CheckIndex(NewIndex, Count());
  item->SetIndex(NewIndex);
}

// --- TListControl ---------------------------------------------------------

TListControl::TListControl(TControl* Parent, QWidget* Widget)
    : TControl(Parent, Widget), FSignals(new QObject()), FItems(*this) {}

// The derived list is already gone here, and its row methods with it. FDestroying therefore stops
// SyncRows before it could call them while the items below leave one by one.
TListControl::~TListControl() {
  FDestroying = true;
  // No selection signal reaches a list being destroyed.
  delete FSignals;
  std::vector<TListBoxItem*> items;
  for (int i = 0; i < ChildrenCount(); ++i)
    if (auto* item = dynamic_cast<TListBoxItem*>(Children(i))) items.push_back(item);
  // With no rows left, IndexOf finds nothing, so a late ItemChanged from a dying item touches no
  // row.
  FRows.clear();
  for (auto it = items.rbegin(); it != items.rend(); ++it) delete *it;
}

TListBoxItem* TListControl::ListItems(int Index) const {
  CheckListIndex(Index, Count());
  return FRows[static_cast<size_t>(Index)];
}

// The lenient twin of ListItems: an index outside the rows, such as -1 for no current row, gives
// null and no exception.
TListBoxItem* TListControl::ItemByIndex(int Index) const {
  return Index >= 0 && Index < Count() ? FRows[static_cast<size_t>(Index)] : nullptr;
}

int TListControl::IndexOf(const TListBoxItem* Item) const {
  if (!Item) return -1;
  const auto it = std::find(FRows.begin(), FRows.end(), Item);
  return it == FRows.end() ? -1 : static_cast<int>(it - FRows.begin());
}

// For items Index counts rows, for other objects it counts children. With children A, a button and
// B, a new item at row 1 goes to child place 2 and at row 2 to place 3, the end.
void TListControl::InsertObject(int Index, TFmxObject* AObject) {
  auto* item = dynamic_cast<TListBoxItem*>(AObject);
  if (!item) {
    TFmxObject::InsertObject(Index, AObject);
    return;
  }
  // An item already here is just moved, so Index must then name an existing row; Count itself is
  // accepted for newcomers alone.
  if (item->List() == this) {
    item->SetIndex(Index);
    return;
  }
  CheckListIndex(Index, Count() + 1);
  // Before the item now at Index, or after every child.
  const int at = Index < Count() ? FRows[static_cast<size_t>(Index)]->TFmxObject::Index() : ChildrenCount();
  TFmxObject::InsertObject(at, item);
}

// The source takes the row the destination has now: in A, B, C, dragging A onto C asks for row 2.
// False means nothing was moved.
bool TListControl::DragChange(TListBoxItem* SourceItem, TListBoxItem* DestItem) {
  if (!SourceItem || !DestItem || SourceItem == DestItem) return false;
  const int to = IndexOf(DestItem);
  if (to < 0 || IndexOf(SourceItem) < 0) return false;
  SourceItem->SetIndex(to);
  return true;
}

void TListControl::ChildrenChanged() {
  // The items' widgets are never shown: only other controls need placing.
  if (SyncRows()) TControl::ChildrenChanged();
}

// Returns whether controls other than items are among the children, which tells ChildrenChanged if
// a layout is needed.
bool TListControl::SyncRows() {
  if (FDestroying) return false;
  // Rows that come, go or move raise no OnChange.
  struct Guard {
    bool& Flag;
    bool Was;
    // Puts back the earlier value and not plain false, so a nested run leaves signals muted until
    // the outer one ends, also when an exception passes through.
    ~Guard() { Flag = Was; }
  } guard{FSyncing, std::exchange(FSyncing, true)};
  // Only compared: the item may be one being freed.
  const TListBoxItem* currentItem = ItemByIndex(CurrentRow());
  bool changed = false;
  // The rows of items that left go first, from the last (an item being
  // freed has left already).
  for (int row = Count() - 1; row >= 0; --row) {
    if (FRows[static_cast<size_t>(row)]->TFmxObject::Parent() == this) continue;
    RemoveRow(row);
    FRows.erase(FRows.begin() + row);
    changed = true;
  }
  // Then, in the children's order, each item takes its place: moved up
  // from further down, or new. Unchanged rows cost a comparison each.
  bool otherControls = false;
  // Rows before placed are final. The first pass left just rows whose items are still children, so
  // when the loop ends FRows matches the children one to one.
  size_t placed = 0;
  for (int i = 0; i < ChildrenCount(); ++i) {
    TFmxObject* child = Children(i);
    if (placed < FRows.size() && child == FRows[placed]) {
      ++placed;
      continue;
    }
    auto* item = dynamic_cast<TListBoxItem*>(child);
    if (!item) {
      otherControls = otherControls || dynamic_cast<TControl*>(child);
      continue;
    }
    const auto at = FRows.begin() + static_cast<std::ptrdiff_t>(placed);
    // Only the unsettled part is searched. If A moves to the end of A, B, C, the children read B,
    // C, A: B moves up to 0, C moves up to 1, and A then matches without a move of its own.
    const auto found = std::find(at, FRows.end(), item);
    if (found != FRows.end()) {
      MoveRow(static_cast<int>(found - FRows.begin()), static_cast<int>(placed));
      // Repeats the widget's move in FRows: with A, B, C, D, placed 1 and D found, the result is
      // A, D, B, C.
      std::rotate(at, found, found + 1);
    } else {
      FRows.insert(at, item);
      InsertRow(static_cast<int>(placed), *item);
    }
    ++placed;
    changed = true;
  }
  // The current item was remembered by address because row numbers shift. If it moved from row 0
  // to 2, row 2 becomes current; if it left, IndexOf gives -1 and there is no current row.
  if (changed) RestoreCurrentRow(IndexOf(currentItem));
  return otherControls;
}

// An item that has no row yet is skipped; its text and visibility are read when InsertRow runs.
void TListControl::ItemChanged(const TListBoxItem& Item) {
  const int row = IndexOf(&Item);
  if (row >= 0) UpdateRow(row, Item);
}

void TListControl::SelectionChanged() {
  if (FSyncing || FDestroying) return;
  CallHandler([this] {
    if (OnChange) OnChange(this);
  });
}

// --- TListBox -------------------------------------------------------------

namespace {

QListWidget* ListWidgetOf(const TControl& Control) { return static_cast<QListWidget*>(Control.Widget()); }

}  // namespace

TListBox::TListBox(TControl* Parent) : TListControl(Parent, new QListWidget(ParentWidgetOf(Parent))) {
  QListWidget* list = ListWidgetOf(*this);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QObject::connect(list, &QListWidget::itemSelectionChanged, SignalContext(), [this] { SelectionChanged(); });
}

void TListBox::InsertRow(int Row, const TListBoxItem& Item) {
  QListWidget* list = ListWidgetOf(*this);
  auto* row = new QListWidgetItem(ToQ(Item.Text()));
  list->insertItem(Row, row);
  // Hiding works through the list widget, so it must come after the row has been inserted.
  row->setHidden(!Item.Visible());
}

// takeItem hands ownership of the row to the caller, hence the delete.
void TListBox::RemoveRow(int Row) { delete ListWidgetOf(*this)->takeItem(Row); }

// Qt wants the row to insert before, counted before the move: going from 1 to 3 passes 4, going
// from 3 to 1 passes 1.
void TListBox::MoveRow(int From, int To) {
  // A move keeps the row's selection (and the current row) with it, and
  // its hidden state.
  ListWidgetOf(*this)->model()->moveRow(QModelIndex(), From, QModelIndex(), To > From ? To + 1 : To);
}

void TListBox::UpdateRow(int Row, const TListBoxItem& Item) {
  QListWidgetItem* row = ListWidgetOf(*this)->item(Row);
  row->setText(ToQ(Item.Text()));
  row->setHidden(!Item.Visible());
}

int TListBox::CurrentRow() const { return ListWidgetOf(*this)->currentRow(); }

// NoUpdate moves the current row without touching the selection, which setCurrentRow would change.
void TListBox::RestoreCurrentRow(int Row) {
  QListWidget* list = ListWidgetOf(*this);
  const QModelIndex index = Row >= 0 ? list->model()->index(Row, 0) : QModelIndex();
  if (list->selectionModel()->currentIndex() != index)
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

bool TListBox::RowSelected(int Row) const { return ListWidgetOf(*this)->item(Row)->isSelected(); }

void TListBox::SelectRow(int Row, bool Value) { ListWidgetOf(*this)->item(Row)->setSelected(Value); }

// The current row wins if it is selected; otherwise the topmost selected row does, found by
// minimum because Qt gives the indexes in no set order. With rows 2 and 5 selected, current row 5
// gives 5 and current row 7 gives 2.
int TListBox::ItemIndex() const {
  QListWidget* list = ListWidgetOf(*this);
  const int current = list->currentRow();
  if (current >= 0 && list->item(current)->isSelected()) return current;
  int first = -1;
  for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
    if (first < 0 || index.row() < first) first = index.row();
  return first;
}

// A value outside the rows, not just -1, clears both the selection and the current row, whereas
// ClearSelection leaves the current row in place.
void TListBox::SetItemIndex(int Value) {
  QListWidget* list = ListWidgetOf(*this);
  if (Value >= 0 && Value < Count())
    list->setCurrentRow(Value, QItemSelectionModel::ClearAndSelect);
  else
    list->selectionModel()->clear();
}

std::vector<TListBoxItem*> TListBox::SelectedItems() const {
  std::vector<TListBoxItem*> selected;
  for (int row = 0; row < Count(); ++row)
    if (RowSelected(row)) selected.push_back(ItemByIndex(row));
  return selected;
}

void TListBox::SelectAll() { ListWidgetOf(*this)->selectAll(); }

void TListBox::ClearSelection() { ListWidgetOf(*this)->clearSelection(); }

// The items may come in either order: from row 4 to row 1 selects rows 1 to 4, replaces the
// earlier selection and makes row 1, that of Item2, current.
void TListBox::SelectRange(TListBoxItem* Item1, TListBoxItem* Item2) {
  const int first = IndexOf(Item1), last = IndexOf(Item2);
  if (first < 0 || last < 0) return;
  QListWidget* list = ListWidgetOf(*this);
  QItemSelectionModel* selection = list->selectionModel();
  selection->setCurrentIndex(list->model()->index(last, 0), QItemSelectionModel::NoUpdate);
  selection->select(
      QItemSelection(list->model()->index(std::min(first, last), 0), list->model()->index(std::max(first, last), 0)),
      QItemSelectionModel::ClearAndSelect);
}

TListBoxItem* TListBox::ItemByPoint(float X, float Y) const {
  // Converting NaN, infinity or a huge value to int is undefined, so the first two are refused and
  // the rest clamped. Floor keeps -0.5 outside the widget as -1, where a plain cast would give 0.
  if (!std::isfinite(X) || !std::isfinite(Y)) return nullptr;
  QListWidget* list = ListWidgetOf(*this);
  const QPoint at =
      list->viewport()->mapFrom(list, QPoint(static_cast<int>(std::clamp<double>(std::floor(X), -1e6, 1e6)),
                                             static_cast<int>(std::clamp<double>(std::floor(Y), -1e6, 1e6))));
  if (!list->viewport()->rect().contains(at)) return nullptr;
  QListWidgetItem* row = list->itemAt(at);
  return row ? ItemByIndex(list->row(row)) : nullptr;
}

// The rectangle is in the list widget's coordinates, matching ItemByPoint, and is empty for an
// item that is not in this list.
TBounds TListBox::ItemRect(const TListBoxItem& Item) const {
  const int row = IndexOf(&Item);
  if (row < 0) return {};
  QListWidget* list = ListWidgetOf(*this);
  QRect r = list->visualItemRect(list->item(row));
  if (r.isEmpty()) return {};
  r.translate(list->viewport()->mapTo(list, QPoint(0, 0)));
  return {r.x(), r.y(), r.width(), r.height()};
}

// --- TComboBox ------------------------------------------------------------

namespace {

// Raises its control's OnDropDown before the list opens and OnCloseUp once
// it is hidden again, however it closes.
class ComboWidget final : public QComboBox {
public:
  explicit ComboWidget(QWidget* Parent) : QComboBox(Parent), FPopup(view()->window()) {
    // The list can close by a choice, a key or a click elsewhere; watching its window for Hide
    // catches these in one place.
    FPopup->installEventFilter(this);
  }
  ~ComboWidget() override {
    if (FPopup) FPopup->removeEventFilter(this);
  }

  // Set once the control is constructed and reset to null by its destructor; Raise checks it
  // because the widget can outlive the control.
  TComboBox* Owner = nullptr;

  void showPopup() override {
    if (FOpen) return;
    // Set before the handler runs, so DroppedDown is already true there and a DropDown call from
    // inside it returns at once.
    FOpen = true;
    const QPointer<ComboWidget> self(this);
    Raise(&TComboBox::OnDropDown);
    if (!self) return;  // freed by the handler
    QComboBox::showPopup();
    // No items: the list did not open, and is closed at once.
    if (self && FOpen && !(FPopup && FPopup->isVisible())) CloseUp();
  }

  bool Open() const { return FOpen; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // The FOpen test keeps OnCloseUp to one call for each opening, even if another Hide arrives
    // later.
    if (Watched == FPopup && Event->type() == QEvent::Hide && FOpen) CloseUp();
    return QComboBox::eventFilter(Watched, Event);
  }

private:
  void Raise(TNotifyEvent TComboBox::*Event) {
    CallHandler([this, Event] {
      if (Owner && Owner->*Event) (Owner->*Event)(Owner);
    });
  }
  // The flag falls first, so the handler sees the list as closed and may open it again.
  void CloseUp() {
    FOpen = false;
    Raise(&TComboBox::OnCloseUp);
  }

  QPointer<QWidget> FPopup;
  bool FOpen = false;
};

ComboWidget* ComboOf(const TControl& Control) { return static_cast<ComboWidget*>(Control.Widget()); }

}  // namespace

TComboBox::TComboBox(TControl* Parent) : TListControl(Parent, new ComboWidget(ParentWidgetOf(Parent))) {
  ComboWidget* combo = ComboOf(*this);
  combo->Owner = this;
  QObject::connect(combo, &QComboBox::currentIndexChanged, SignalContext(), [this](int) { SelectionChanged(); });
}

TComboBox::~TComboBox() { ComboOf(*this)->Owner = nullptr; }

void TComboBox::InsertRow(int Row, const TListBoxItem& Item) {
  ComboWidget* combo = ComboOf(*this);
  combo->insertItem(Row, ToQ(Item.Text()));
  if (!Item.Visible()) static_cast<QListView*>(combo->view())->setRowHidden(Row, true);
}

void TComboBox::RemoveRow(int Row) { ComboOf(*this)->removeItem(Row); }

// Removing and inserting loses the row's hidden state and possibly the current index. The hidden
// state is carried over here, the index is restored at the end of SyncRows. To counts after the
// removal: A from 0 to 2 in A, B, C leaves B, C and then gives B, C, A.
void TComboBox::MoveRow(int From, int To) {
  ComboWidget* combo = ComboOf(*this);
  auto* view = static_cast<QListView*>(combo->view());
  const QString text = combo->itemText(From);
  const bool hidden = view->isRowHidden(From);
  combo->removeItem(From);
  combo->insertItem(To, text);
  view->setRowHidden(To, hidden);
}

void TComboBox::UpdateRow(int Row, const TListBoxItem& Item) {
  ComboWidget* combo = ComboOf(*this);
  combo->setItemText(Row, ToQ(Item.Text()));
  static_cast<QListView*>(combo->view())->setRowHidden(Row, !Item.Visible());
}

// The widget's current row is the item shown.
int TComboBox::CurrentRow() const { return ItemIndex(); }

// QComboBox makes the first row inserted into an empty box current by itself. Row -1 undoes that,
// so filling a combo box selects nothing.
void TComboBox::RestoreCurrentRow(int Row) { SetItemIndex(Row); }

bool TComboBox::RowSelected(int Row) const { return ItemIndex() == Row; }

// One row at most is selected here, so deselecting a row that is not the current one changes
// nothing.
void TComboBox::SelectRow(int Row, bool Value) {
  if (Value)
    SetItemIndex(Row);
  else if (RowSelected(Row))
    SetItemIndex(-1);
}

int TComboBox::ItemIndex() const { return ComboOf(*this)->currentIndex(); }

void TComboBox::SetItemIndex(int Value) {
  // Asking for the index it has may still raise the widget's signal after
  // rows were removed: nothing changes, nothing is raised.
  const int index = Value >= 0 && Value < Count() ? Value : -1;
  if (ComboOf(*this)->currentIndex() != index) ComboOf(*this)->setCurrentIndex(index);
}

void TComboBox::DropDown() { ComboOf(*this)->showPopup(); }

// OnCloseUp is not raised here directly; it follows from the Hide event of the list's window.
void TComboBox::CloseUp() { ComboOf(*this)->hidePopup(); }

bool TComboBox::DroppedDown() const { return ComboOf(*this)->Open(); }

}  // namespace quil
