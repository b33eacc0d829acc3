#include "report/script/StackGuard.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace quil {

thread_local constinit uintptr_t tStackFloor = 0;

// The bottom of the thread's stack (stacks grow downwards on every platform
// we build for) plus the reserve, found once per thread. When the system
// cannot say, the frame of the first check stands in for the top and a
// conservative size is assumed.
uintptr_t FindStackFloor() {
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
  tStackFloor = bottom + std::min(kStackReserve, size / 4);
  return tStackFloor;
}

}  // namespace quil
