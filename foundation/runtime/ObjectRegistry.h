#pragma once
// Checked object references. A LiveObject is entered in a process-wide
// registry under an id that is never reused the first time a reference to it
// is taken; an ObjectRef keeps only that id, so asking it for the object after
// the object died answers nullptr instead of a dangling pointer. Objects that
// are never referenced (nearly all of them: nodes, list items) cost nothing.
//
// The check itself is thread-safe. Using the object it returns while another
// thread destroys it is not: the owner must keep the object alive meanwhile.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quil {

class LiveObject {
public:
  LiveObject() noexcept = default;
  // A copy is a new object, with an id of its own once referenced; assignment
  // keeps the id.
  LiveObject(const LiveObject&) noexcept {}
  LiveObject& operator=(const LiveObject&) noexcept { return *this; }
  virtual ~LiveObject();

  // The object's id, entering it in the registry on first use.
  uint64_t LiveId() const;

private:
  mutable std::atomic<uint64_t> FLiveId{0};
};

class ObjectRef {
public:
  ObjectRef() = default;
  explicit ObjectRef(const LiveObject* object) : FId(object ? object->LiveId() : 0) {}

  // The object, or nullptr when the reference is nil or the object died.
  LiveObject* Get() const;
  template <class T>
  T* As() const {
    return dynamic_cast<T*>(Get());
  }
  bool IsNil() const { return FId == 0; }
  bool IsAlive() const { return Get() != nullptr; }
  uint64_t Id() const { return FId; }

  bool operator==(const ObjectRef&) const = default;

private:
  friend class Variant;
  explicit ObjectRef(uint64_t id) : FId(id) {}

  uint64_t FId = 0;
};

// The number of referenced objects alive now.
size_t LiveObjectCount();

}  // namespace quil
