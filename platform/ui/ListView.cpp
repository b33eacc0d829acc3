/*
 * Shows items as rows of a QListWidget, where a row holds just an index and a height while the
 * texts stay in the item objects. The delegate turns that index back into an item and paints its
 * objects from the shared appearance. A left click goes from the widget to ItemClicked, which
 * selects the item, finds the object under the pointer and calls OnItemClickEx. Painting, hit
 * testing and ObjectBounds share ObjectRect, so they agree on where an object lies. Row i must
 * stay item i, and the appearance must be set before items are added, because their objects point
 * into it.
 */
#include "platform/ui/ListView.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/runtime/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/detail/QtGlue.h"

namespace quil {

using ui::FromQ;
using ui::ToQ;

namespace {

TBounds BoundsOf(const QRect& R) { return {R.x(), R.y(), R.width(), R.height()}; }
QRect RectOf(const TBounds& B) { return {B.Left, B.Top, B.Width, B.Height}; }

}  // namespace

// Reports a click when the left button is released over a row, whichever row it was pressed on; a
// release below the last row reports nothing.
class ListViewWidget : public QListWidget {
public:
  ListViewWidget(QWidget* Parent, TListView& View) : QListWidget(Parent), FView(View) {}

protected:
  void mouseReleaseEvent(QMouseEvent* Event) override {
    QListWidget::mouseReleaseEvent(Event);
    if (Event->button() != Qt::LeftButton) return;
    const QPoint at = Event->position().toPoint();
    QListWidgetItem* item = itemAt(at);
    if (!item) return;
    const QRect rect = visualItemRect(item);
    CallHandler([&] {
      // The item's rectangle is moved to the origin and the point made relative to it: for a row
      // starting at y 88, a release at y 100 arrives as Y 12 in a rectangle with top 0.
      FView.ItemClicked(item->data(Qt::UserRole).toInt(), BoundsOf(rect.translated(-rect.topLeft())), at.x() - rect.x(),
                        at.y() - rect.y());
    });
  }

private:
  TListView& FView;
};

// Paints a row straight from its item, so a changed text needs a repaint but no change to the
// row's own data.
class ListViewDelegate : public QStyledItemDelegate {
public:
  ListViewDelegate(QObject* Parent, TListView& View) : QStyledItemDelegate(Parent), FView(View) {}

  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex&) const override {
    return {Option.rect.width(), FView.FItemHeight};
  }

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Model) const override {
    const int index = Model.data(Qt::UserRole).toInt();
    // With no items even index 0 is rejected here, which matters because a row without stored data
    // also reads as 0.
    if (index < 0 || index >= FView.Items().Count()) return;
    const TListViewItem& item = FView.Items()[index];
    // The selection comes from FItemIndex and not from Qt's option state, since the list widget's
    // own selection is switched off.
    const bool selected = FView.FShowSelection && index == FView.FItemIndex;
    const QPalette& palette = Option.palette;
    Painter->save();
    Painter->fillRect(Option.rect, selected ? palette.highlight() : palette.base());
    Painter->setPen(palette.color(QPalette::Mid));
    Painter->drawLine(Option.rect.bottomLeft(), Option.rect.bottomRight());
    const TBounds itemRect = BoundsOf(Option.rect);
    // Later objects paint over earlier ones; ItemClicked searches in the opposite order to match.
    for (const TListItemObject& object : item.Objects()) {
      const TListItemObjectDef& def = *object.FDef;
      const QRect rect = RectOf(FView.ObjectRect(def, itemRect));
      const QFont font = ui::ToQFont(def.Font, Option.font);
      if (def.Kind == TListItemObjectKind::TextButton) {
        QStyleOptionButton button;
        button.rect = rect;
        button.text = ToQ(object.Data());
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.palette = palette;
        button.fontMetrics = QFontMetrics(font);
        Painter->setFont(font);
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, Painter, Option.widget);
        continue;
      }
      QColor color = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
      // Colour 0 means the palette decides. An explicit colour is kept even on the selected row,
      // where it replaces the highlighted text colour.
      if (def.Font.Color != 0) color = QColor::fromRgba(def.Font.Color);
      Painter->setFont(font);
      Painter->setPen(color);
      const QString text = QFontMetrics(font).elidedText(ToQ(object.Data()), Qt::ElideRight, rect.width());
      Painter->drawText(rect, static_cast<int>(ui::HorizontalAlignment(def.TextAlign) | Qt::AlignVCenter), text);
    }
    Painter->restore();
  }

private:
  TListView& FView;
};

// --- TListViewItem --------------------------------------------------------

TListViewItem::TListViewItem(TListView& Owner, int Index) : FOwner(Owner), FIndex(Index) {
  // One object is made per definition, in the same order. The vector does not grow afterwards, so
  // pointers from FindObject or a click stay good while the item lives.
  FObjects.reserve(Owner.FAppearance.size());
  for (const TListItemObjectDef& def : Owner.FAppearance) FObjects.push_back(TListItemObject(def));
}

TListItemObject* TListViewItem::FindObject(std::string_view Name) {
  for (TListItemObject& object : FObjects)
    if (object.Name() == Name) return &object;
  return nullptr;
}

TListItemObject& TListViewItem::ObjectNamed(std::string_view Name) const {
  // The lookup is written once, in the non-const FindObject; the cast lets the const Data share it
  // with SetData.
  if (auto* object = const_cast<TListViewItem*>(this)->FindObject(Name)) return *object;
  throw EListError("List item object not found: " + std::string(Name));
}

const std::string& TListViewItem::Data(std::string_view Name) const { return ObjectNamed(Name).FData; }

// An unknown name throws before anything is changed. Otherwise the new text is filtered again at
// once, so setting it can hide or show the row during a search.
void TListViewItem::SetData(std::string_view Name, std::string Value) {
  ObjectNamed(Name).FData = std::move(Value);
  FOwner.ItemChanged(FIndex);
}

// --- TListView ------------------------------------------------------------

TListView::TListView(TControl& Parent) : TControl(&Parent, new QWidget(ParentWidgetOf(Parent))), FItems(*this) {
  auto* layout = new QVBoxLayout(Widget());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* search = new QLineEdit(Widget());
  search->setClearButtonEnabled(true);
  search->setPlaceholderText(QStringLiteral("Pesquisar"));
  search->setVisible(false);
  FSearch = search;
  layout->addWidget(search);
  FList = new ListViewWidget(Widget(), *this);
  // Qt's selection is off because FItemIndex is the selection; with both active, two rows could
  // look selected.
  FList->setSelectionMode(QAbstractItemView::NoSelection);
  FList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // A view does not take ownership of its delegate, so the list is made its parent to have it
  // freed.
  FList->setItemDelegate(new ListViewDelegate(FList, *this));
  layout->addWidget(FList, 1);
  QObject::connect(search, &QLineEdit::textChanged, search, [this] {
    CallHandler([this] {
      for (int i = 0; i < FItems.Count(); ++i) ApplyFilter(i);
    });
  });
}

TListView::~TListView() = default;

void TListView::SetItemAppearance(int ItemHeight, std::initializer_list<TListItemObjectDef> Objects) {
  // Existing objects hold pointers to the elements of FAppearance, and the assign below would
  // leave them dangling.
  if (FItems.Count() > 0) throw EInvalidOperation("The item appearance cannot change while the list has items");
  // Compares each name with those before it, so for a, b, a the third entry throws, while the old
  // height and appearance are still in place.
  for (auto i = Objects.begin(); i != Objects.end(); ++i)
    for (auto j = Objects.begin(); j != i; ++j)
      if (i->Name == j->Name) throw EArgumentException("Duplicate list item object name: " + i->Name);
  FItemHeight = ItemHeight;
  FAppearance.assign(Objects);
}

// The item is stored before its row is made, and both exist before ApplyFilter, which reads the
// item's texts and hides the row. With a search active, a new item whose default texts do not
// match starts hidden.
TListViewItem& TListView::TItems::Add() {
  const int index = Count();
  FItems.push_back(std::unique_ptr<TListViewItem>(new TListViewItem(FOwner, index)));
  auto* row = new QListWidgetItem(FOwner.FList);
  row->setData(Qt::UserRole, index);
  row->setSizeHint(QSize(0, FOwner.FItemHeight));
  FOwner.ApplyFilter(index);
  return *FItems.back();
}

// Rows go before items, so no row is left whose index points at a freed item. References returned
// by Add end here.
void TListView::TItems::Clear() {
  FOwner.FList->clear();
  FItems.clear();
  FOwner.FItemIndex = -1;
}

TListViewItem& TListView::TItems::operator[](int Index) const {
  CheckListIndex(Index, Count());
  return *FItems[static_cast<size_t>(Index)];
}

void TListView::SetItemIndex(int Value) {
  // -1: none.
  if (Value != -1) CheckListIndex(Value, FItems.Count());
  FItemIndex = Value;
  if (Value >= 0) FList->scrollToItem(FList->item(Value));
  FList->viewport()->update();
}

// Calls nest through a counter: after two BeginUpdate calls, the first EndUpdate leaves painting
// off and the second turns it on.
void TListView::BeginUpdate() {
  if (FUpdateCount++ == 0) FList->setUpdatesEnabled(false);
}

void TListView::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored, so the counter cannot go below zero.
  if (FUpdateCount == 0 || --FUpdateCount > 0) return;
  FList->setUpdatesEnabled(true);
  FList->viewport()->update();
}

void TListView::SetSearchVisible(bool Value) {
  FSearchVisible = Value;
  FSearch->setVisible(Value);
  // Clearing the text fires textChanged, which runs the filter over the items again; without it,
  // rows would stay hidden with no box to explain why.
  if (!Value) static_cast<QLineEdit*>(FSearch)->clear();
}

std::string TListView::SearchText() const { return FromQ(static_cast<QLineEdit*>(FSearch)->text()); }

void TListView::SetSearchText(std::string_view Value) { static_cast<QLineEdit*>(FSearch)->setText(ToQ(Value)); }

void TListView::SetShowSelection(bool Value) {
  FShowSelection = Value;
  FList->viewport()->update();
}

void TListView::ItemChanged(int Index) {
  ApplyFilter(Index);
  // Inside an update block the repaint is skipped, as the outermost EndUpdate repaints the whole
  // viewport.
  if (FUpdateCount == 0) FList->viewport()->update(FList->visualItemRect(FList->item(Index)));
}

// An empty filter shows the row. Otherwise one matching Text object is enough; button captions do
// not count, so an appearance with buttons alone disappears under a non-empty filter.
void TListView::ApplyFilter(int Index) {
  const QString filter = static_cast<QLineEdit*>(FSearch)->text();
  bool shown = filter.isEmpty();
  for (const TListItemObject& object : FItems[Index].Objects())
    if (!shown && object.Kind() == TListItemObjectKind::Text)
      shown = ToQ(object.Data()).contains(filter, Qt::CaseInsensitive);
  FList->item(Index)->setHidden(!shown);
}

// In an item 300 wide at left 0, an object with Left 10, Width 80 and FromRight starts at 300 - 10
// - 80 = 210. With Width 0 it fills 300 - 10 = 290 from left 10, and FromRight has no effect.
// Height 0 reaches the item's bottom in the same way.
TBounds TListView::ObjectRect(const TListItemObjectDef& Def, const TBounds& Item) const {
  const int width = Def.Width > 0 ? Def.Width : Item.Width - Def.Left;
  const int height = Def.Height > 0 ? Def.Height : Item.Height - Def.Top;
  const int left = Def.FromRight && Def.Width > 0 ? Item.Left + Item.Width - Def.Left - width : Item.Left + Def.Left;
  return {left, Item.Top + Def.Top, width, height};
}

// A bad index or unknown name throws even for a hidden item, because the lookup comes first. A row
// that is partly in view yields the object's full rectangle, not clipped to the viewport.
TBounds TListView::ObjectBounds(int ItemIndex, std::string_view Name) const {
  const TListItemObject& object = FItems[ItemIndex].ObjectNamed(Name);
  QListWidgetItem* row = FList->item(ItemIndex);
  const QRect rect = FList->visualItemRect(row);
  if (row->isHidden() || !rect.intersects(FList->viewport()->rect())) return {};
  const TBounds bounds = ObjectRect(*object.FDef, BoundsOf(rect));
  // Row rectangles are relative to the viewport, which moves down when the search box is visible,
  // hence the mapping to the outer widget.
  const QPoint topLeft = FList->viewport()->mapTo(Widget(), QPoint(bounds.Left, bounds.Top));
  return {topLeft.x(), topLeft.y(), bounds.Width, bounds.Height};
}

// The selection moves first, so the handler already sees the clicked item in ItemIndex and
// Selected. X and Y must be in the same coordinates as Item.
void TListView::ItemClicked(int Index, const TBounds& Item, int X, int Y) {
  SetItemIndex(Index);
  TListViewItem& item = FItems[Index];
  TListItemObject* hit = nullptr;
  // The object drawn last lies on top.
  for (auto it = item.FObjects.rbegin(); it != item.FObjects.rend() && !hit; ++it)
    if (RectOf(ObjectRect(*it->FDef, Item)).contains(X, Y)) hit = &*it;
  if (OnItemClickEx) OnItemClickEx(this, Index, TPointF{static_cast<float>(X), static_cast<float>(Y)}, hit);
}

}  // namespace quil
