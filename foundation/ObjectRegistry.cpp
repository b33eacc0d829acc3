/*
 * Maps ids to living objects under one mutex: construction enters an object, destruction removes
 * it, and a lookup by id answers nullptr once the entry is gone.
 */
#include "foundation/ObjectRegistry.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace quil {

namespace {

struct Registry {
  std::mutex Lock;
  std::unordered_map<uint64_t, LiveObject*> Objects;
  std::atomic<uint64_t> LastId{0};
};

// Never destroyed: objects with static storage may die after any other static.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

uint64_t Enter(LiveObject* object) {
  Registry& r = TheRegistry();
  // The increment comes before the value is taken, so the first id is 1 and 0 stays free for the
  // nil reference, which Get answers without taking the lock.
  const uint64_t id = ++r.LastId;
  std::lock_guard lock(r.Lock);
  r.Objects.emplace(id, object);
  return id;
}

}  // namespace

LiveObject::LiveObject() : FLiveId(Enter(this)) {}

LiveObject::LiveObject(const LiveObject&) : FLiveId(Enter(this)) {}

LiveObject::~LiveObject() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.Lock);
  r.Objects.erase(FLiveId);
}

LiveObject* ObjectRef::Get() const {
  if (FId == 0) return nullptr;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.Lock);
  const auto it = r.Objects.find(FId);
  return it == r.Objects.end() ? nullptr : it->second;
}

size_t LiveObjectCount() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.Lock);
  return r.Objects.size();
}

}  // namespace quil
