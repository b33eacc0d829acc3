#include "foundation/runtime/List.h"

#include <algorithm>
#include <string>

#include "foundation/runtime/Properties.h"

namespace quil {

namespace {

const bool kListPublished = PublishedClass<TList>("TList", "TObject");

}  // namespace

void TList::CheckIndex(int Index, int Limit) const {
  if (Index < 0 || Index >= Limit) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

int TList::Add(TObject* Item) {
  FItems.emplace_back(Item);
  return Count() - 1;
}

void TList::Delete(int Index) {
  CheckIndex(Index, Count());
  FItems.erase(FItems.begin() + Index);
}

void TList::Insert(int Index, TObject* Item) {
  CheckIndex(Index, Count() + 1);
  FItems.insert(FItems.begin() + Index, ObjectRef(Item));
}

int TList::IndexOf(const TObject* Item) const {
  for (int i = 0; i < Count(); ++i) {
    const ObjectRef& ref = FItems[static_cast<size_t>(i)];
    if (Item ? ref.Get() == Item : !ref.IsAlive()) return i;
  }
  return -1;
}

int TList::Remove(const TObject* Item) {
  const int index = IndexOf(Item);
  if (index >= 0) Delete(index);
  return index;
}

TObject* TList::Items(int Index) const {
  CheckIndex(Index, Count());
  return FItems[static_cast<size_t>(Index)].As<TObject>();
}

void TList::Put(int Index, TObject* Item) {
  CheckIndex(Index, Count());
  FItems[static_cast<size_t>(Index)] = ObjectRef(Item);
}

void TList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1, Count());
  CheckIndex(Index2, Count());
  std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
}

void TList::Move(int CurIndex, int NewIndex) {
  CheckIndex(CurIndex, Count());
  CheckIndex(NewIndex, Count());
  const ObjectRef item = FItems[static_cast<size_t>(CurIndex)];
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, item);
}

void TList::Pack() {
  std::erase_if(FItems, [](const ObjectRef& ref) { return !ref.IsAlive(); });
}

}  // namespace quil
