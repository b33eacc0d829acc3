/*
 * Derives a distinct exception type from Exception, with its constructors inherited unchanged.
 */
#pragma once
#include "foundation/Exceptions.h"

namespace quil {

class EQuilException : public Exception {
public:
  using Exception::Exception;
};

}  // namespace quil
