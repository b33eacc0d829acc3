/*
 * Maps ids to live objects under one mutex. LiveId enters an object when its id is first asked
 * for, and the destructor takes it out. ObjectRef::Get looks its id up again on each call, so the
 * id of a dead object finds nothing.
 */
#include "foundation/runtime/ObjectRegistry.h"

#include <mutex>
#include <unordered_map>

namespace quil {

namespace {

struct LiveObjects {
  std::mutex Lock;
  std::unordered_map<uint64_t, LiveObject*> Objects;
  uint64_t LastId = 0;
};

// Never destroyed: objects with static storage may die after any other static.
LiveObjects& TheLiveObjects() {
  static LiveObjects* registry = new LiveObjects;
  return *registry;
}

}  // namespace

uint64_t LiveObject::LiveId() const {
  uint64_t id = FLiveId.load(std::memory_order_acquire);
  if (id != 0) return id;
  LiveObjects& r = TheLiveObjects();
  std::lock_guard lock(r.Lock);
  // Read again under the lock: two threads may both have seen 0, and the second must take the id
  // the first one stored. LastId is incremented before use, so 0 stays free to mean "no id".
  id = FLiveId.load(std::memory_order_relaxed);
  if (id == 0) {
    id = ++r.LastId;
    r.Objects.emplace(id, const_cast<LiveObject*>(this));
    FLiveId.store(id, std::memory_order_release);
  }
  return id;
}

LiveObject::~LiveObject() {
  const uint64_t id = FLiveId.load(std::memory_order_acquire);
  if (id == 0) return;
  LiveObjects& r = TheLiveObjects();
  std::lock_guard lock(r.Lock);
  r.Objects.erase(id);
}

LiveObject* ObjectRef::Get() const {
  if (FId == 0) return nullptr;
  LiveObjects& r = TheLiveObjects();
  std::lock_guard lock(r.Lock);
  const auto it = r.Objects.find(FId);
  return it == r.Objects.end() ? nullptr : it->second;
}

size_t LiveObjectCount() {
  LiveObjects& r = TheLiveObjects();
  std::lock_guard lock(r.Lock);
  return r.Objects.size();
}

}  // namespace quil
