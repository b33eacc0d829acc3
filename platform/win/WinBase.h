#pragma once
// The platform's last error: one number per thread, set by the calls of
// this layer that fail (each says what it puts there) and read by the
// caller right after.
#include <cstdint>

namespace quil {

uint32_t GetLastError();
void SetLastError(uint32_t ACodigo);

}  // namespace quil
