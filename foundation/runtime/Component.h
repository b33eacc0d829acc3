#pragma once
// Persistent objects and components: the runtime's base classes for objects
// that copy themselves from one another and for owned, named components.
#include <cstdint>
#include <string>
#include <string_view>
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
  // The owned component with the name (ignoring case), or null.
  TComponent* FindComponent(std::string_view AName) const;

  // Takes AComponent from its current owner (if any) into this one.
  void InsertComponent(TComponent* AComponent);
  // Releases AComponent without freeing it; it is left without an owner.
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, the last one first.
  void DestroyComponents();

  // Asks that AComponent be notified when this component is destroyed (and
  // this one when AComponent is). Components with the same owner already
  // hear of each other through the owner.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // True while the destructor runs.
  bool Destroying() const { return FDestroying; }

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
  // owner tree, or is destroyed after a free notification. Overrides clear
  // their pointers to AComponent on opRemove and call the inherited one.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
  void RemoveNotification(TComponent* AComponent);
  void NotifyOwned(TComponent* AComponent, TOperation Operation);

  TComponent* FOwner = nullptr;
  std::string FName;
  intptr_t FTag = 0;
  bool FDestroying = false;
  bool FGlobal = false;
  std::vector<TComponent*> FComponents;    // owned
  std::vector<TComponent*> FFreeNotifies;  // told when this one dies
};

}  // namespace quil
