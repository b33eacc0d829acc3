#pragma once
// Persistent objects and components: the runtime's base classes for objects
// that copy themselves from one another and for owned, named components.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Object.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(EComponentError, Exception)
// A class or component named in stored data that cannot be found.
QUIL_DECLARE_EXCEPTION(EClassNotFound, Exception)

// An object that can take the contents of another. Assign asks the source
// to copy itself into this object (AssignTo); when neither side knows the
// other's class, the copy fails with EConvertError.
class TPersistent : public TObject {
public:
  // Copies Source into this object. The base class knows no source:
  // it lets Source try AssignTo, which fails unless Source overrides it.
  virtual void Assign(const TPersistent* Source);

protected:
  // Copies this object into Dest; the base class fails.
  virtual void AssignTo(TPersistent* Dest) const;
  // Raises "Cannot assign a <source class> to a <this class>" ("nil" for none).
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};

enum TOperation { opInsert, opRemove };

// A named component that may own other components. An owner frees the
// components it owns when it is destroyed; a component destroyed on its own
// leaves its owner's list. Components that keep plain pointers to components
// they do not own ask for a free notification and clear the pointer in
// Notification(AComponent, opRemove).
//
// Free notifications are counted: two components may be linked several
// times (each pointing at the other, or one holding two pointers to the
// other), and each link asks its own notification and gives it back when
// it lets go, so that one link letting go leaves the others heard.
//
// A link belongs to the pointer it guards, not to the owners: it ends when
// either component is destroyed (before the other is told of the end), or
// when the pointer lets go (SetLink, ClearLink), one link at a time. A
// component that changes owner keeps its pointers and their links; one
// that hears of another leaving its owner and drops its pointer to it gives
// the link back with the pointer (ClearLink), so that no link outlives its
// pointer and no pointer its link.
//
// An owner tells the components it owns of every component it gains or
// loses, the last owned first. A component may stop hearing of them
// (HearOwnerNotifications(false)) when it keeps pointers only to components
// it asked a free notification of: it then hears of those alone, its
// owner's included, and an owner of thousands of such components gains and
// loses each in time that does not grow with their number.
class TComponent : public TPersistent {
public:
  explicit TComponent(TComponent* AOwner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  // A valid identifier (or empty) unique among the owner's components,
  // otherwise EComponentError.
  virtual void SetName(std::string_view NewName);
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t Value) { FTag = Value; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;
  // The position in the owner's list, or -1 without an owner.
  int ComponentIndex() const;
  // The owned component with the name (ignoring case), or null. Through an
  // index of the owned components' names: a look-up does not grow with
  // their number.
  TComponent* FindComponent(std::string_view AName) const;

  // Takes AComponent from its current owner (if any) into this one.
  // EComponentError when freeing AComponent would free this one (it is this
  // one, or this one lies among what it owns or holds): each would free the
  // other, and itself twice.
  void InsertComponent(TComponent* AComponent);
  // Releases AComponent without freeing it; it is left without an owner.
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, the last one first.
  void DestroyComponents();

  // Asks that AComponent be notified when this component is destroyed (and
  // this one when AComponent is), once more: one link more between the two.
  // A component that hears of AComponent through their owner is told there
  // alone.
  void FreeNotification(TComponent* AComponent);
  // One link less: the notification ends when every link asked for has
  // been given back (or either component went).
  void RemoveFreeNotification(TComponent* AComponent);

  // True while the destructor runs.
  bool Destroying() const { return FDestroying; }
  // Whether freeing this component frees AComponent: it is this one, or one
  // this one owns or holds (FreedWith), at any depth. Every change of an
  // owner or of a parent that frees its children asks it first, so that no
  // component is freed by what it frees.
  bool Frees(const TComponent* AComponent) const;

  // The application's global components: the top-level ones (forms and
  // data modules) that stored references name across owners, as in
  // "FmMain.qdzDBDataset1". A component leaves the list when destroyed.
  static void RegisterGlobal(TComponent* AComponent);
  static void UnregisterGlobal(TComponent* AComponent);
  // The registered component of that name (ignoring case), the one
  // registered first of several; null when none.
  static TComponent* FindGlobal(std::string_view AName);
  bool IsGlobal() const { return FGlobal; }

protected:
  // Called when AComponent is inserted into or removed from this component's
  // owner tree, or is destroyed after a free notification. Overrides that
  // drop their pointers to AComponent on opRemove do it with ClearLink: a
  // component destroyed has no link left to give back, one that only
  // leaves its owner has.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // The components freed with this one besides those it owns (the children
  // of a tree that frees them with their parent); none here.
  virtual void AppendFreedWith(std::vector<TComponent*>& List) const { (void)List; }
  // Points Link at Value: the old component's link given back, one asked
  // of the new; nothing when it already points there.
  template <class T>
  void SetLink(T*& Link, T* Value) {
    if (Link == Value) return;
    if (Link) RemoveFreeNotification(Link);
    Link = Value;
    if (Value) FreeNotification(Value);
  }
  // Points Link at nothing, its link given back.
  template <class T>
  void ClearLink(T*& Link) {
    SetLink(Link, static_cast<T*>(nullptr));
  }
  // Whether the owner tells this component of every component it gains or
  // loses (the default), or only of those this one asked a free
  // notification of.
  void HearOwnerNotifications(bool Value);
  bool HearsOwnerNotifications() const { return FHearsAll; }

private:
  // A component this one is linked with, and how many times.
  struct TFreeLink {
    TComponent* Other;
    size_t Count;
  };
  // The entry of AComponent in FFreeNotifies, or its end.
  std::vector<TFreeLink>::iterator FindLink(const TComponent* AComponent);
  // Count more links with AComponent on this side (Delta 1), or one fewer.
  void CountLink(TComponent* AComponent, int Delta);
  // Every link with AComponent forgotten, on this side.
  void RemoveNotification(TComponent* AComponent);
  void NotifyOwned(TComponent* AComponent, TOperation Operation);
  // The listener at Index has just left FListeners.
  void Released(size_t Index);
  // AComponent out of FListeners, when it is there.
  void DropListener(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::string FName;
  intptr_t FTag = 0;
  bool FDestroying = false;
  bool FGlobal = false;
  bool FHearsAll = true;
  // Owned, in the order they came. Vectors, not deques: a deque takes a
  // block as it is made, and most components (a report's thousands of
  // memos) own nothing; a component leaving is looked for from the back
  // anyway, trees being freed the last made first.
  std::vector<TComponent*> FComponents;
  // The owned components that hear of every other, in the same order.
  std::vector<TComponent*> FListeners;
  // Told when this one dies, each with its count of links; both sides of a
  // link count it alike.
  std::vector<TFreeLink> FFreeNotifies;
  // The owned components that have a name, by the name in upper case (a
  // name is an ASCII identifier, compared as SameText compares).
  std::unordered_map<std::string, TComponent*> FNames;
  // The notifications walking FListeners now, innermost last: each is the
  // count of components at the front of the list still to be told.
  std::vector<size_t*> FWalks;
};

}  // namespace quil
