#pragma once
// The message of the runtime exception a call raises, for tests that compare
// error texts byte for byte.
#include <string>

#include "foundation/runtime/Exceptions.h"

namespace quil::test {

// "(no error)" when the call returns normally. E narrows the exceptions
// caught: any other escapes and fails the test.
template <class E = Exception, class Fn>
std::string MessageOf(Fn&& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace quil::test
