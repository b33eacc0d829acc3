#include "platform/ui/Lists.h"

#include <QComboBox>
#include <QListWidget>

#include "platform/ui/Forms.h"
#include "platform/ui/detail/QtGlue.h"

namespace quil {

using ui::FromQ;
using ui::ToQ;

// --- Lists ----------------------------------------------------------------

void TListItems::Put(int Index, std::string_view S) {
  FItems.Put(Index, S);
  FChanged();
}

void TListItems::InsertObject(int Index, std::string_view S, TObject* AObject) {
  FItems.InsertObject(Index, S, AObject);
  FChanged();
}

void TListItems::Delete(int Index) {
  FItems.Delete(Index);
  FChanged();
}

void TListItems::Clear() {
  FItems.Clear();
  FChanged();
}

namespace {

QStringList TextsOf(const TStrings& Items) {
  QStringList texts;
  for (int i = 0; i < Items.Count(); ++i) texts << ToQ(Items.Get(i));
  return texts;
}

}  // namespace

TListControl::TListControl(TControl* Parent, QWidget* Widget)
    : TControl(Parent, Widget), FItems([this] { Refresh(); }) {}

void TListControl::Refresh() {
  FSyncing = true;
  const int index = ItemIndex();
  ShowItems();
  Select(index < Count() ? index : -1);
  FSyncing = false;
}

void TListControl::SelectionChanged() {
  if (FSyncing) return;
  CallHandler([this] {
    if (OnChange) OnChange(this);
  });
}

TListBox::TListBox(TControl* Parent) : TListControl(Parent, new QListWidget(ParentWidgetOf(Parent))) {
  auto* list = static_cast<QListWidget*>(Widget());
  QObject::connect(list, &QListWidget::currentRowChanged, list, [this](int) { SelectionChanged(); });
}

void TListBox::ShowItems() {
  auto* list = static_cast<QListWidget*>(Widget());
  list->clear();
  list->addItems(TextsOf(Items()));
}

int TListBox::ItemIndex() const { return static_cast<QListWidget*>(Widget())->currentRow(); }

void TListBox::Select(int Index) { static_cast<QListWidget*>(Widget())->setCurrentRow(Index); }

TComboBox::TComboBox(TControl* Parent) : TListControl(Parent, new QComboBox(ParentWidgetOf(Parent))) {
  auto* combo = static_cast<QComboBox*>(Widget());
  QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this](int) { SelectionChanged(); });
}

void TComboBox::ShowItems() {
  auto* combo = static_cast<QComboBox*>(Widget());
  combo->clear();
  combo->addItems(TextsOf(Items()));
}

int TComboBox::ItemIndex() const { return static_cast<QComboBox*>(Widget())->currentIndex(); }

void TComboBox::Select(int Index) { static_cast<QComboBox*>(Widget())->setCurrentIndex(Index); }

void TComboBox::DropDown() { static_cast<QComboBox*>(Widget())->showPopup(); }

}  // namespace quil
