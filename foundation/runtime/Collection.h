#pragma once
// Collections: an owning, ordered list of items of one class, each item
// knowing its collection, its position and an ID that stays its own for the
// collection's life. Freeing an item takes it out of its collection; freeing
// the collection frees its items.
#include <functional>
#include <string>
#include <vector>

#include "foundation/runtime/Component.h"

namespace quil {

class TCollection;

class TCollectionItem : public TPersistent {
public:
  // Joins ACollection (at the end) when one is given.
  explicit TCollectionItem(TCollection* ACollection = nullptr);
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const { return FCollection; }
  // Leaves the current collection (if any) for the end of Value (if any).
  void SetCollection(TCollection* Value);
  // The position in the collection, -1 outside one.
  int Index() const;
  // Moves the item within its collection (EListError outside 0..Count-1).
  void SetIndex(int Value);
  // Given by the collection when the item joins it; -1 outside one.
  int ID() const { return FID; }
  // The class name unless a descendant names its items better.
  virtual std::string DisplayName() const { return ClassName(); }

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = -1;
};

// Makes one new item, not yet in any collection.
using TCollectionItemFactory = std::function<TCollectionItem*()>;

class TCollection : public TPersistent {
public:
  // Items of the plain item class unless a factory says otherwise.
  TCollection();
  explicit TCollection(TCollectionItemFactory ItemFactory);
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  // A new item at the end, or at Index (0..Count).
  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  // Frees the item at Index, or every item (the last one first).
  void Delete(int Index);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  // EListError "List index out of bounds (<index>)" outside 0..Count-1.
  TCollectionItem* Items(int Index) const;
  TCollectionItem* operator[](int Index) const { return Items(Index); }
  // The item with that ID, or null.
  TCollectionItem* FindItemID(int ID) const;
  // The ID the next item to join receives.
  int NextID() const { return FNextID; }
  void Exchange(int Index1, int Index2);

  // From another collection: as many new items, each assigned from the
  // source's item at its place.
  void Assign(const TPersistent* Source) override;

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item, int Index);
  void RemoveItem(TCollectionItem* Item);

  TCollectionItemFactory FItemFactory;
  std::vector<TCollectionItem*> FItems;  // owned
  int FNextID = 0;
};

}  // namespace quil
