#pragma once
// TList: the runtime's ordered list of object references. Each entry is a
// checked reference, so an object freed elsewhere reads back as nil instead
// of a dangling pointer; the list never owns or frees what it holds.
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Object.h"

namespace quil {

class TList : public TObject {
public:
  TList() = default;

  // Appends; the result is the new index.
  int Add(TObject* Item);
  void Clear() { FItems.clear(); }
  // EListError "List index out of bounds (<index>)" outside 0..Count-1.
  void Delete(int Index);
  // Index is 0..Count.
  void Insert(int Index, TObject* Item);
  // The first index holding Item, -1 for none; nil matches entries whose
  // object was freed too, since they read as nil.
  int IndexOf(const TObject* Item) const;
  // Deletes the first entry holding Item: the index it had, or -1.
  int Remove(const TObject* Item);
  // The entry at Index without deleting anything else (nil when freed).
  TObject* Items(int Index) const;
  void Put(int Index, TObject* Item);
  TObject* operator[](int Index) const { return Items(Index); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TObject* First() const { return Items(0); }
  TObject* Last() const { return Items(Count() - 1); }
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  // Drops the entries that read as nil.
  void Pack();

private:
  std::vector<ObjectRef> FItems;
};

}  // namespace quil
