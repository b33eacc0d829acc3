#include "report/script/detail/StackGuard.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace quil::detail {

namespace {

// The lowest address a walk may reach on this thread: the bottom of its stack
// (stacks grow downwards on every platform we build for) plus the reserve,
// found once per thread. When the system cannot say, the frame of the first
// check stands in for the top and a conservative size is assumed.
uintptr_t StackFloor() {
  thread_local uintptr_t floor = [] {
    pthread_attr_t attributes;
    void* address = nullptr;
    size_t size = 0;
    bool known = false;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      known = pthread_attr_getstack(&attributes, &address, &size) == 0 && size > 0;
      pthread_attr_destroy(&attributes);
    }
    uintptr_t bottom = reinterpret_cast<uintptr_t>(address);
    if (!known) {
      size = 1024 * 1024;
      const auto top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
      bottom = top > size ? top - size : 0;
    }
    return bottom + std::min(kStackReserve, size / 4);
  }();
  return floor;
}

}  // namespace

bool StackRemains() {
  // The real frame, also under AddressSanitizer, whose fake stacks hold only
  // the addressable locals.
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) > StackFloor();
}

}  // namespace quil::detail
