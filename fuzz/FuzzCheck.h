#pragma once
// The check of the fuzz targets: an expectation the code broke stops the
// run as a crash does, so that libFuzzer keeps the input.
#include <cstdlib>

namespace quil::fuzz {

inline void Exigir(bool Condicao) {
  if (!Condicao) std::abort();
}

}  // namespace quil::fuzz
