#include "foundation/runtime/Component.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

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

// The key of a name in an owner's index: names are ASCII identifiers,
// compared ignoring the case of their letters.
std::string NameKey(std::string_view Name) {
  std::string key(Name);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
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
    TComponent* other = FFreeNotifies.back().Other;
    FFreeNotifies.pop_back();
    other->RemoveNotification(this);
    // One that hears of it through the owner is told there.
    if (!(FOwner && other->FOwner == FOwner && other->FHearsAll)) other->Notification(this, opRemove);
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
  if (FOwner) {
    if (!FName.empty()) {
      const auto it = FOwner->FNames.find(NameKey(FName));
      if (it != FOwner->FNames.end() && it->second == this) FOwner->FNames.erase(it);
    }
    if (!NewName.empty()) FOwner->FNames[NameKey(NewName)] = this;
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
  const auto it = FNames.find(NameKey(AName));
  return it == FNames.end() ? nullptr : it->second;
}

bool TComponent::Frees(const TComponent* AComponent) const {
  if (!AComponent) return false;
  if (AComponent == this) return true;
  std::vector<TComponent*> pending(FComponents);
  AppendFreedWith(pending);
  // Most components own and hold nothing: no walk at all.
  if (pending.empty()) return false;
  // A component may be owned by one and held by another: each is looked
  // into once.
  std::unordered_set<const TComponent*> seen{this};
  while (!pending.empty()) {
    TComponent* c = pending.back();
    pending.pop_back();
    if (c == AComponent) return true;
    if (!seen.insert(c).second) continue;
    pending.insert(pending.end(), c->FComponents.begin(), c->FComponents.end());
    c->AppendFreedWith(pending);
  }
  return false;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner == this) return;
  if (AComponent->Frees(this)) {
    const auto named = [](const TComponent* C) { return C->FName.empty() ? C->ClassName() : C->FName; };
    throw EComponentError(named(AComponent) + " cannot be owned by " + named(this) + ", which it frees");
  }
  if (!AComponent->FName.empty() && FindComponent(AComponent->FName))
    throw EComponentError("A component named " + AComponent->FName + " already exists");
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  if (AComponent->FHearsAll) FListeners.push_back(AComponent);
  if (!AComponent->FName.empty()) FNames[NameKey(AComponent->FName)] = AComponent;
  AComponent->FOwner = this;
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  Notification(AComponent, opRemove);
  // Those that asked to hear of it and hear nothing else from the owner.
  std::vector<TComponent*> partners;
  partners.reserve(AComponent->FFreeNotifies.size());
  for (const TFreeLink& link : AComponent->FFreeNotifies) partners.push_back(link.Other);
  for (TComponent* partner : partners) {
    // Still asking (and so still alive): a handler may have freed it.
    if (AComponent->FindLink(partner) == AComponent->FFreeNotifies.end()) continue;
    if (partner->FOwner == this && !partner->FHearsAll) partner->Notification(AComponent, opRemove);
  }
  if (AComponent->FOwner != this) return;
  // Trees are freed the last made first: look from the back.
  const auto it = std::find(FComponents.rbegin(), FComponents.rend(), AComponent);
  if (it != FComponents.rend()) FComponents.erase(std::next(it).base());
  DropListener(AComponent);
  if (!AComponent->FName.empty()) {
    const auto named = FNames.find(NameKey(AComponent->FName));
    if (named != FNames.end() && named->second == AComponent) FNames.erase(named);
  }
  AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* instance = FComponents.back();
    FComponents.pop_back();
    DropListener(instance);
    if (!instance->FName.empty()) FNames.erase(NameKey(instance->FName));
    instance->FOwner = nullptr;
    delete instance;
  }
}

void TComponent::DropListener(TComponent* AComponent) {
  if (!AComponent->FHearsAll) return;
  const auto it = std::find(FListeners.rbegin(), FListeners.rend(), AComponent);
  if (it == FListeners.rend()) return;
  const auto index = static_cast<size_t>(FListeners.rend() - it) - 1;
  FListeners.erase(std::next(it).base());
  Released(index);
}

void TComponent::Released(size_t Index) {
  for (size_t* remaining : FWalks)
    if (Index < *remaining) --*remaining;
}

void TComponent::HearOwnerNotifications(bool Value) {
  if (Value == FHearsAll) return;
  if (FOwner) {
    if (Value) {
      // In the owner's order: after the last listener that comes before it.
      FHearsAll = true;
      auto at = FOwner->FListeners.end();
      for (auto it = FOwner->FComponents.rbegin(); it != FOwner->FComponents.rend() && *it != this; ++it)
        if ((*it)->FHearsAll) at = std::find(FOwner->FListeners.begin(), FOwner->FListeners.end(), *it);
      const auto index = static_cast<size_t>(at - FOwner->FListeners.begin());
      FOwner->FListeners.insert(at, this);
      // A walk that has yet to reach the place goes on to tell it too.
      for (size_t* remaining : FOwner->FWalks)
        if (index < *remaining) ++*remaining;
      return;
    }
    FOwner->DropListener(this);
  }
  FHearsAll = Value;
}

std::vector<TComponent::TFreeLink>::iterator TComponent::FindLink(const TComponent* AComponent) {
  // The latest links are the likeliest to go first: looked for from the back.
  for (auto it = FFreeNotifies.end(); it != FFreeNotifies.begin();)
    if ((--it)->Other == AComponent) return it;
  return FFreeNotifies.end();
}

void TComponent::CountLink(TComponent* AComponent, int Delta) {
  const auto it = FindLink(AComponent);
  if (Delta > 0) {
    if (it == FFreeNotifies.end())
      FFreeNotifies.push_back({AComponent, 1});
    else
      ++it->Count;
  } else if (it != FFreeNotifies.end() && --it->Count == 0) {
    FFreeNotifies.erase(it);
  }
}

void TComponent::FreeNotification(TComponent* AComponent) {
  // Linked with each other even when their owner tells them of each other:
  // whether it does may change before the link is given back.
  if (!AComponent || AComponent == this) return;
  CountLink(AComponent, 1);
  AComponent->CountLink(this, 1);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent || FindLink(AComponent) == FFreeNotifies.end()) return;
  CountLink(AComponent, -1);
  AComponent->CountLink(this, -1);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
  const auto it = FindLink(AComponent);
  if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // The links stay: a component destroyed has taken them with it already,
  // and one leaving its owner keeps those whose pointers stay.
  NotifyOwned(AComponent, Operation);
}

void TComponent::NotifyOwned(TComponent* AComponent, TOperation Operation) {
  // The last first, of those that hear everything. A handler may free or
  // release owned components, or add some: the walk goes on over those that
  // were before the one
  // just told and are still owned, each told once (Released keeps its
  // place), and tells none that came in after it started.
  if (FListeners.empty()) return;
  size_t remaining = FListeners.size();
  FWalks.push_back(&remaining);
  try {
    while (remaining > 0) {
      --remaining;
      FListeners[remaining]->Notification(AComponent, Operation);
    }
  } catch (...) {
    EraseValue(FWalks, &remaining);
    throw;
  }
  EraseValue(FWalks, &remaining);
}

}  // namespace quil
