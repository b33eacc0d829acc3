#pragma once
// Random draws chosen by the test, for the random code of the access key.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/runtime/Clock.h"

namespace quil::test {

// The draws that make Random(99999999) answer each value in turn, over and
// over.
inline RandomSource Sorteios(std::vector<int> valores) {
  auto fila = std::make_shared<std::vector<uint32_t>>();
  for (int v : valores)
    fila->push_back(static_cast<uint32_t>(((static_cast<uint64_t>(v) << 32) + 99999998u) / 99999999u));
  auto proximo = std::make_shared<size_t>(0);
  return [fila, proximo] { return (*fila)[(*proximo)++ % fila->size()]; };
}

}  // namespace quil::test
