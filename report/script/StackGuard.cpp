#include "report/script/detail/StackGuard.h"

#include <pthread.h>

#include <cstdint>

namespace quil::detail {

namespace {

// The lowest address of the thread's stack, found once per thread. Stacks
// grow downwards on every platform we build for. When the system cannot say,
// the frame of the first check stands in for the top and a conservative size
// is assumed.
uintptr_t StackLimit() {
  thread_local uintptr_t limit = [] {
    pthread_attr_t attributes;
    void* address = nullptr;
    size_t size = 0;
    bool known = false;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      known = pthread_attr_getstack(&attributes, &address, &size) == 0 && size > 0;
      pthread_attr_destroy(&attributes);
    }
    if (known) return reinterpret_cast<uintptr_t>(address);
    constexpr uintptr_t kAssumed = 1024 * 1024;
    const auto top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return top > kAssumed ? top - kAssumed : 0;
  }();
  return limit;
}

}  // namespace

bool StackRemains() {
  // The real frame, also under AddressSanitizer, whose fake stacks hold only
  // the addressable locals.
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const uintptr_t limit = StackLimit();
  return here > limit && here - limit > kStackReserve;
}

}  // namespace quil::detail
