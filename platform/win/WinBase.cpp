/*
 * Keeps one error number per thread; each thread starts with 0.
 */
#include "platform/win/WinBase.h"

namespace quil {

namespace {

thread_local uint32_t UltimoErro = 0;

}  // namespace

uint32_t GetLastError() { return UltimoErro; }

void SetLastError(uint32_t ACodigo) { UltimoErro = ACodigo; }

}  // namespace quil
