#pragma once
// What every class of the document model shares: deep copies through Assign,
// repeated groups held in owning lists, and the few lists a setter may hand over.
#include <memory>

#include "foundation/util/QuilBase.h"

namespace quil {

// Assign copies Source into this object, which keeps its own sub-groups and
// lists; afterwards the two objects share nothing. Model classes are plain
// values whose copies are deep, so the copy assignment does the work.
template <class T>
class TModelAssign {
public:
  void Assign(const T& Source) { static_cast<T&>(*this) = Source; }
};

// A repeated group: a list that owns its items. Copying or assigning a list
// (the inherited Assign) gives it a copy of every item, made through the item
// class's copy, which is deep.
template <class TItem>
class TModelCollection : public TQuilObjectList<TItem> {
  using Inherited = TQuilObjectList<TItem>;

public:
  using Item = TItem;

  TModelCollection() : Inherited(true) {}
  TModelCollection(const TModelCollection& Source) : Inherited(true) { Inherited::Assign(Source); }
  TModelCollection& operator=(const TModelCollection& Source) {
    Inherited::Assign(Source);
    return *this;
  }

  // Appends an item holding the item class's defaults and returns it.
  TItem* New() {
    auto item = std::make_unique<TItem>();
    Inherited::Add(item.get());
    return item.release();
  }
  TItem* Add() { return New(); }
  using Inherited::Add;
};

// An owned list that its group's setter may replace by a list the caller
// hands over. Reached with ->, like the object it holds; copies are deep and
// go into the list already held.
template <class TList>
class TAdoptedList {
public:
  TAdoptedList() : FList(std::make_unique<TList>()) {}
  TAdoptedList(const TAdoptedList& Source) : FList(std::make_unique<TList>(*Source.FList)) {}
  TAdoptedList& operator=(const TAdoptedList& Source) {
    FList->Assign(*Source.FList);
    return *this;
  }

  TList* operator->() { return FList.get(); }
  const TList* operator->() const { return FList.get(); }
  TList& operator*() { return *FList; }
  const TList& operator*() const { return *FList; }
  TList* get() { return FList.get(); }
  const TList* get() const { return FList.get(); }

  // The group takes List over and frees the list it held; the caller must not
  // free List. Handing over the list already held changes nothing, and no
  // list at all leaves the group an empty one, so the group is never without.
  void Adopt(TList* List) {
    if (List == FList.get()) return;
    FList.reset(List != nullptr ? List : new TList());
  }

private:
  std::unique_ptr<TList> FList;
};

}  // namespace quil
