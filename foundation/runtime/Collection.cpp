/*
 * Keeps the two-way link between a collection and its items: FItems holds the pointers in order,
 * and each item points back through FCollection. InsertItem and RemoveItem are where that link is
 * made and broken, so joining, moving between collections and deleting all go through them.
 * Deleting an item makes its destructor unlink it, and Delete and Clear rely on this.
 */
#include "foundation/runtime/Collection.h"

#include <algorithm>
#include <memory>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Properties.h"

namespace quil {

namespace {

const bool kCollectionPublished = PublishedClass<TCollectionItem>("TCollectionItem", "TPersistent") &&
                                  PublishedClass<TCollection>("TCollection", "TPersistent");

}  // namespace

// --- TCollectionItem --------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* ACollection) { SetCollection(ACollection); }

TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* Value) {
  // Rejoining the same collection changes nothing; otherwise the item would move to the end and
  // get a new ID.
  if (Value == FCollection) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this, Value->Count());
}

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  const auto& items = FCollection->FItems;
  return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int Value) {
  const int current = Index();
  if (current < 0 || current == Value) return;
  auto& items = FCollection->FItems;
  // Checked before the erase, so a bad index leaves the list intact.
  CheckListIndex(Value, static_cast<int>(items.size()));
  items.erase(items.begin() + current);
  // Value counts in the shortened list: moving A to 2 in A, B, C, D gives B, C, A, D. The ID
  // stays.
  items.insert(items.begin() + Value, this);
}

// --- TCollection ------------------------------------------------------------------

TCollection::TCollection() : TCollection([] { return new TCollectionItem; }) {}

TCollection::TCollection(TCollectionItemFactory ItemFactory) : FItemFactory(std::move(ItemFactory)) {}

TCollection::~TCollection() { Clear(); }

void TCollection::InsertItem(TCollectionItem* Item, int Index) {
  FItems.insert(FItems.begin() + Index, Item);
  Item->FCollection = this;
  // The counter never goes back, not even in Clear, so a freed item's ID is not handed out again.
  Item->FID = FNextID++;
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  std::erase(FItems, Item);
  Item->FCollection = nullptr;
  Item->FID = -1;
}

TCollectionItem* TCollection::Add() { return Insert(Count()); }

TCollectionItem* TCollection::Insert(int Index) {
  // One past the last index is allowed, which is how Add appends.
  CheckListIndex(Index, Count() + 1);
  std::unique_ptr<TCollectionItem> item(FItemFactory());
  if (!item) throw EListError("The collection's item factory made no item");
  // A factory may return an item that already joined a collection; leaving it first prevents a
  // double entry.
  item->SetCollection(nullptr);
  InsertItem(item.get(), Index);
  // Until here the pointer still owns the item, so a failed insertion frees it.
  return item.release();
}

void TCollection::Delete(int Index) { delete Items(Index); }

void TCollection::Clear() {
  while (!FItems.empty()) delete FItems.back();
}

TCollectionItem* TCollection::Items(int Index) const {
  CheckListIndex(Index, Count());
  return FItems[static_cast<size_t>(Index)];
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* item : FItems)
    if (item->FID == ID) return item;
  return nullptr;
}

void TCollection::Exchange(int Index1, int Index2) {
  CheckListIndex(Index1, Count());
  CheckListIndex(Index2, Count());
  std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
}

void TCollection::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TCollection*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  // Without this, Clear would empty the source before it is copied.
  if (source == this) return;
  Clear();
  // Copies get fresh IDs: with FNextID at 3, two source items become 3 and 4.
  for (const TCollectionItem* item : source->FItems) Add()->Assign(item);
}

}  // namespace quil
