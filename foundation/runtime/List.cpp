/*
 * Keeps an ordered vector of checked references, in which an entry whose object has died counts as
 * nil but still takes up an index until it is removed. Index arguments are checked before the
 * vector is touched, so a bad one leaves the list unchanged.
 */
#include "foundation/runtime/List.h"

#include <algorithm>

#include "foundation/runtime/Properties.h"

namespace quil {

namespace {

const bool kListPublished = PublishedClass<TList>("TList", "TObject");

}  // namespace

int TList::Add(TObject* Item) {
  FItems.emplace_back(Item);
  return Count() - 1;
}

void TList::Delete(int Index) {
  CheckListIndex(Index, Count());
  FItems.erase(FItems.begin() + Index);
}

void TList::Insert(int Index, TObject* Item) {
  CheckListIndex(Index, Count() + 1);
  FItems.insert(FItems.begin() + Index, ObjectRef(Item));
}

int TList::IndexOf(const TObject* Item) const {
  for (int i = 0; i < Count(); ++i) {
    const ObjectRef& ref = FItems[static_cast<size_t>(i)];
    // A dead reference can't be matched by address, so a nil Item tests for liveness instead;
    // Remove(nullptr) thus drops the first dead entry.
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
  CheckListIndex(Index, Count());
  return FItems[static_cast<size_t>(Index)].As<TObject>();
}

void TList::Put(int Index, TObject* Item) {
  CheckListIndex(Index, Count());
  FItems[static_cast<size_t>(Index)] = ObjectRef(Item);
}

void TList::Exchange(int Index1, int Index2) {
  CheckListIndex(Index1, Count());
  CheckListIndex(Index2, Count());
  std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
}

void TList::Move(int CurIndex, int NewIndex) {
  CheckListIndex(CurIndex, Count());
  CheckListIndex(NewIndex, Count());
  const ObjectRef item = FItems[static_cast<size_t>(CurIndex)];
  FItems.erase(FItems.begin() + CurIndex);
  // NewIndex is the final position, counted after the erase: moving 0 to 2 in A, B, C leaves B, C,
  // then inserts at the end, giving B, C, A.
  FItems.insert(FItems.begin() + NewIndex, item);
}

void TList::Pack() {
  std::erase_if(FItems, [](const ObjectRef& ref) { return !ref.IsAlive(); });
}

}  // namespace quil
