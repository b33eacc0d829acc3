#include "foundation/runtime/Component.h"

#include <algorithm>
#include <mutex>

#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

bool IsValidIdent(std::string_view s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

template <class T>
void EraseValue(std::vector<T>& v, const T& value) {
  v.erase(std::remove(v.begin(), v.end(), value), v.end());
}

const bool kComponentPublished =
    PublishedClass<TPersistent>("TPersistent") && PublishedClass<TComponent>("TComponent", "TPersistent")
                                                      .Property("Name", &TComponent::Name, &TComponent::SetName)
                                                      .Property("Tag", &TComponent::Tag, &TComponent::SetTag)
                                                      .Default(0);

struct GlobalComponents {
  std::mutex Lock;
  std::vector<TComponent*> List;
};

GlobalComponents& TheGlobalComponents() {
  static GlobalComponents* globals = new GlobalComponents;
  return *globals;
}

}  // namespace

// TPersistent

void TPersistent::Assign(const TPersistent* Source) {
  if (Source == nullptr) AssignError(nullptr);
  Source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest) const { Dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* Source) const {
  const std::string sourceName = Source ? Source->ClassName() : "nil";
  throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

// TComponent

TComponent::TComponent(TComponent* AOwner) {
  (void)kComponentPublished;
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  FDestroying = true;
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    other->RemoveNotification(this);
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
  if (FGlobal) UnregisterGlobal(this);
}

void TComponent::RegisterGlobal(TComponent* AComponent) {
  if (!AComponent || AComponent->FGlobal) return;
  GlobalComponents& globals = TheGlobalComponents();
  std::lock_guard lock(globals.Lock);
  globals.List.push_back(AComponent);
  AComponent->FGlobal = true;
}

void TComponent::UnregisterGlobal(TComponent* AComponent) {
  if (!AComponent || !AComponent->FGlobal) return;
  GlobalComponents& globals = TheGlobalComponents();
  std::lock_guard lock(globals.Lock);
  EraseValue(globals.List, AComponent);
  AComponent->FGlobal = false;
}

TComponent* TComponent::FindGlobal(std::string_view AName) {
  if (AName.empty()) return nullptr;
  GlobalComponents& globals = TheGlobalComponents();
  std::lock_guard lock(globals.Lock);
  for (TComponent* component : globals.List)
    if (SameText(component->FName, AName)) return component;
  return nullptr;
}

void TComponent::SetName(std::string_view NewName) {
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError("'" + std::string(NewName) + "' is not a valid component name");
  if (FOwner && !NewName.empty()) {
    const TComponent* found = FOwner->FindComponent(NewName);
    if (found && found != this) throw EComponentError("A component named " + std::string(NewName) + " already exists");
  }
  FName = NewName;
}

TComponent* TComponent::Components(int Index) const {
  CheckListIndex(Index, ComponentCount());
  return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  const auto& list = FOwner->FComponents;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner == this) return;
  if (!AComponent->FName.empty() && FindComponent(AComponent->FName))
    throw EComponentError("A component named " + AComponent->FName + " already exists");
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  Notification(AComponent, opRemove);
  EraseValue(FComponents, AComponent);
  AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* instance = FComponents.back();
    FComponents.pop_back();
    instance->FOwner = nullptr;
    delete instance;
  }
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (FOwner && AComponent->FOwner == FOwner) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) != FFreeNotifies.end()) return;
  FFreeNotifies.push_back(AComponent);
  AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* AComponent) { EraseValue(FFreeNotifies, AComponent); }

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  NotifyOwned(AComponent, Operation);
}

void TComponent::NotifyOwned(TComponent* AComponent, TOperation Operation) {
  // Walk a copy: a handler may free owned components.
  const std::vector<TComponent*> owned = FComponents;
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    if (std::find(FComponents.begin(), FComponents.end(), *it) == FComponents.end()) continue;
    (*it)->Notification(AComponent, Operation);
  }
}

}  // namespace quil
