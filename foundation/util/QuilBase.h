#pragma once
// The library's base classes: its component, its exception, the owning object
// list that its collections derive from, and the HTTP header list.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/StringList.h"

namespace quil {

// Gives every component of the library a design-time "about" property.
enum TQuilAboutInfo { QuilAbout };

// The base of the library's components.
class TQuilComponent : public TComponent {
public:
  explicit TQuilComponent(TComponent* AOwner = nullptr);

  // Published, never stored with the form.
  TQuilAboutInfo AboutQuil() const { return FAboutQuil; }
  void SetAboutQuil(TQuilAboutInfo Value) { FAboutQuil = Value; }

private:
  TQuilAboutInfo FAboutQuil = QuilAbout;
};

// The log event of the library's components: a handler that sets Tratado
// tells the component the line was taken care of.
using TQuilGravarLog = std::function<void(const std::string& ALogLine, bool& Tratado)>;

// The base exception of the library.
QUIL_DECLARE_EXCEPTION(EQuilException, Exception)

// Orders two items for Sort and FindObject: <0, 0, >0. FindObject needs
// exactly -1, 0 or 1.
template <class T>
using TQuilComparer = std::function<int(const T* Left, const T* Right)>;

namespace detail {
[[noreturn]] void ObjectListRangeError();
[[noreturn]] void ObjectListNotSortedError();
}  // namespace detail

// A list of T objects that owns them when created with FreeObjects: an owned
// object is freed when it is deleted, removed, replaced, cleared or when the
// list is destroyed. The list remembers whether it is in the order of the
// last Sort and can then search itself by halving (FindObject).
//
// Typed collections derive from it:
//   class TDetCollection : public TQuilObjectList<TDetCollectionItem> {
//   public:
//     using TQuilObjectList::TQuilObjectList;
//     TDetCollectionItem* New() { return Items(Add(new TDetCollectionItem())); }
//   };
//
// Assign keeps every object with a single owner: an owning list takes copies
// of the source's objects (T::Clone() when T has it, else T's copy
// constructor, else a new T that Assigns from the source object); a list
// that does not own its objects takes the source's objects themselves.
template <class T>
class TQuilObjectList {
public:
  using value_type = T*;
  using const_iterator = typename std::vector<T*>::const_iterator;

  explicit TQuilObjectList(bool FreeObjects = true) : FOwnsObjects(FreeObjects) {}
  virtual ~TQuilObjectList() { FreeAll(FItems); }
  TQuilObjectList(const TQuilObjectList&) = delete;
  TQuilObjectList& operator=(const TQuilObjectList&) = delete;
  // Moving hands the items, their ownership and the sorted flag over; the
  // source is left empty.
  TQuilObjectList(TQuilObjectList&& Other) noexcept
      : fIsSorted(Other.fIsSorted), FItems(std::exchange(Other.FItems, {})), FOwnsObjects(Other.FOwnsObjects) {}
  TQuilObjectList& operator=(TQuilObjectList&& Other) noexcept {
    if (&Other != this) {
      FreeAll(FItems);
      FItems = std::exchange(Other.FItems, {});
      FOwnsObjects = Other.FOwnsObjects;
      fIsSorted = Other.fIsSorted;
    }
    return *this;
  }

  // Appends; the result is the new index. The list is no longer sorted.
  int Add(T* AObject) {
    FItems.push_back(AObject);
    fIsSorted = false;
    return Count() - 1;
  }
  // Inserts at Index (0..Count). The list is no longer sorted.
  void Insert(int Index, T* AObject) {
    CheckIndex(Index, Count() + 1);
    FItems.insert(FItems.begin() + Index, AObject);
    fIsSorted = false;
  }
  void Delete(int Index) {
    CheckIndex(Index, Count());
    T* item = FItems[static_cast<size_t>(Index)];
    FItems.erase(FItems.begin() + Index);
    FreeItem(item);
  }
  // Deletes the first occurrence of AObject; the result is its former
  // index, or -1.
  int Remove(const T* AObject) {
    const int index = IndexOf(AObject);
    if (index >= 0) Delete(index);
    return index;
  }
  // Takes AObject out of the list without freeing it (null when absent).
  T* Extract(const T* AObject) {
    const int index = IndexOf(AObject);
    return index >= 0 ? ExtractAt(index) : nullptr;
  }
  T* ExtractAt(int Index) {
    CheckIndex(Index, Count());
    T* item = FItems[static_cast<size_t>(Index)];
    FItems.erase(FItems.begin() + Index);
    return item;
  }
  // Removes (and, when owning, frees) every item. The sorted flag stays.
  virtual void Clear() {
    std::vector<T*> old;
    old.swap(FItems);
    FreeAll(old);
  }
  // Clear, then every item of Source in order through Add (see above for
  // whose objects they are).
  void Assign(const TQuilObjectList& Source) {
    if (&Source == this) return;
    Clear();
    FItems.reserve(static_cast<size_t>(Source.Capacity()));
    for (T* item : Source.FItems) Add(FOwnsObjects && item ? CloneItem(*item) : item);
  }

  // Orders the items by AComparer and marks the list sorted. Equal items may
  // come in any order.
  void Sort(const TQuilComparer<T>& AComparer) {
    std::stable_sort(FItems.begin(), FItems.end(), [&](const T* a, const T* b) { return AComparer(a, b) < 0; });
    fIsSorted = true;
  }
  // The index of the first item that compares equal to Item, found by
  // halving; when none does, -1, or with Nearest the index where Item would
  // go. Raises when the list is not sorted.
  int FindObject(const T* Item, const TQuilComparer<T>& AComparer, bool Nearest = false) const {
    if (!fIsSorted) ::quil::detail::ObjectListNotSortedError();
    int low = 0;
    int high = Count() - 1;
    int result = -1;
    while (result == -1 && low <= high) {
      const int middle = (low + high) / 2;
      const int c = AComparer(Item, FItems[static_cast<size_t>(middle)]);
      if (c == -1) {
        high = middle - 1;
      } else if (c == 1) {
        low = middle + 1;
      } else {
        result = middle;
        while (result > low && AComparer(Item, FItems[static_cast<size_t>(result - 1)]) == 0) --result;
      }
    }
    if (result == -1 && Nearest) result = low;
    return result;
  }

  T* Items(int Index) const {
    CheckIndex(Index, Count());
    return FItems[static_cast<size_t>(Index)];
  }
  T* operator[](int Index) const { return Items(Index); }
  // Replaces the item at Index (freeing the old one when owning); the
  // sorted flag stays, the caller keeps the order.
  void SetItems(int Index, T* AObject) {
    CheckIndex(Index, Count());
    T*& slot = FItems[static_cast<size_t>(Index)];
    if (slot == AObject) return;
    T* old = std::exchange(slot, AObject);
    FreeItem(old);
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  int Capacity() const { return static_cast<int>(FItems.capacity()); }
  // Not below Count.
  void SetCapacity(int Value) {
    if (Value < Count()) ::quil::detail::ObjectListRangeError();
    FItems.reserve(static_cast<size_t>(Value));
  }
  int IndexOf(const T* AObject) const {
    const auto it = std::find(FItems.begin(), FItems.end(), AObject);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
  }
  bool Contains(const T* AObject) const { return IndexOf(AObject) >= 0; }
  T* First() const { return Items(0); }
  T* Last() const { return Items(Count() - 1); }
  void Exchange(int Index1, int Index2) {
    CheckIndex(Index1, Count());
    CheckIndex(Index2, Count());
    std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
  }
  void Move(int CurIndex, int NewIndex) {
    CheckIndex(CurIndex, Count());
    CheckIndex(NewIndex, Count());
    T* item = FItems[static_cast<size_t>(CurIndex)];
    FItems.erase(FItems.begin() + CurIndex);
    FItems.insert(FItems.begin() + NewIndex, item);
  }
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }
  bool IsSorted() const { return fIsSorted; }

  const_iterator begin() const { return FItems.begin(); }
  const_iterator end() const { return FItems.end(); }

protected:
  // True only while the items are in the order of the last Sort.
  bool fIsSorted = false;

private:
  static void CheckIndex(int Index, int Limit) {
    if (Index < 0 || Index >= Limit) ::quil::detail::ObjectListRangeError();
  }
  void FreeItem(T* item) const {
    if (FOwnsObjects) delete item;
  }
  void FreeAll(const std::vector<T*>& items) const {
    for (T* item : items) FreeItem(item);
  }
  static T* CloneItem(const T& item) {
    if constexpr (requires {
                    { item.Clone() } -> std::convertible_to<T*>;
                  }) {
      return item.Clone();
    } else if constexpr (std::is_copy_constructible_v<T>) {
      return new T(item);
    } else {
      static_assert(
          std::is_default_constructible_v<T> && requires(T & d) { d.Assign(&item); },
          "an owning list copies items through Clone(), the copy constructor or Assign");
      auto copy = std::make_unique<T>();
      copy->Assign(&item);
      return copy.release();
    }
  }

  std::vector<T*> FItems;
  bool FOwnsObjects;
};

// HTTP header lines, one "Name: value" per line.
class THttpHeader : public TStringList {
public:
  // The first line that starts with AHeader (case-sensitive, no check that a
  // colon follows), or -1; an empty name matches nothing.
  int GetHeaderIndex(std::string_view AHeader) const;
  std::string GetHeaderValue(std::string_view AHeader) const;
  // The trimmed text after the line's first colon; empty for an index out
  // of the list or a line without a colon.
  std::string GetHeaderValue(int AIndex) const;
  // Replaces the first line of the header, or appends one; the result is its
  // index.
  int AddHeader(std::string_view AHeader, std::string_view AValue);
};

}  // namespace quil
