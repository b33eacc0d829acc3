#pragma once
// The little of the platform's component model the COM-shaped layers need:
// set-up on a thread, which has nothing to prepare here and answers success
// (0), and the one error class their objects raise.
#include <cstdint>

#include "foundation/util/QuilBase.h"

namespace quil {

inline constexpr int32_t S_OK = 0;
inline constexpr int32_t S_FALSE = 1;
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005);

inline int32_t CoInitialize() { return S_OK; }
inline void CoUninitialize() {}

// Set-up for the life of the object; undone only when it succeeded.
class TComNaThread {
public:
  TComNaThread() : FResultado(CoInitialize()) {}
  ~TComNaThread() {
    if (FResultado == S_OK || FResultado == S_FALSE) CoUninitialize();
  }
  TComNaThread(const TComNaThread&) = delete;
  TComNaThread& operator=(const TComNaThread&) = delete;
  int32_t Resultado() const { return FResultado; }

private:
  int32_t FResultado;
};

// A failing call of a COM-shaped object.
QUIL_DECLARE_EXCEPTION(EOleException, EQuilException)

}  // namespace quil
