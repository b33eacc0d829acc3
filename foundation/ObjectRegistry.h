#pragma once
// Checked object references. Every LiveObject is entered in a process-wide
// registry under an id that is never reused; an ObjectRef keeps only that id,
// so asking it for the object after the object died answers nullptr instead
// of a dangling pointer.
//
// The check itself is thread-safe. Using the object it returns while another
// thread destroys it is not: the owner must keep the object alive meanwhile.
#include <cstddef>
#include <cstdint>

namespace quil {

class LiveObject {
public:
  LiveObject();
  // A copy is a new object with an id of its own; assignment keeps the id.
  LiveObject(const LiveObject&);
  LiveObject& operator=(const LiveObject&) { return *this; }
  virtual ~LiveObject();

  uint64_t LiveId() const noexcept { return FLiveId; }

private:
  uint64_t FLiveId;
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

// The number of objects alive now.
size_t LiveObjectCount();

}  // namespace quil
