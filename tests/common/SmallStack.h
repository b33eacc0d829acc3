#pragma once
// Work run on a thread of its own with a stack of a given size: the guards of
// the recursive walks are tried on a stack they reach in a few thousand
// levels, whatever limit the main thread was given.
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace quil::test {

// Runs Work, which must catch what it throws, and waits for it; false when
// no such thread could be made.
inline bool RunOnStack(size_t StackSize, const std::function<void()>& Work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, StackSize);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* Argument) -> void* {
        (*static_cast<const std::function<void()>*>(Argument))();
        return nullptr;
      },
      const_cast<std::function<void()>*>(&Work));
  pthread_attr_destroy(&attributes);
  if (started != 0) return false;
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace quil::test
