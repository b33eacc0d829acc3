#pragma once
// Enumerations in the configuration's INI form, stored by their ordinals.
#include <string_view>

#include "foundation/runtime/IniFile.h"
#include "nfe/model/Conversao.h"

namespace quil::detail {

template <class E>
int OrdinalDe(E AValue) {
  return static_cast<int>(Ordinal(AValue));
}

// A file may hold anything: what is no number, or no member up to AUltimo,
// leaves the current value.
template <class E>
E LerOrdinal(const TCustomIniFile& AIni, std::string_view ASessao, std::string_view AChave, E AAtual, E AUltimo) {
  const int valor = AIni.ReadInteger(ASessao, AChave, OrdinalDe(AAtual));
  if (valor < 0 || valor > OrdinalDe(AUltimo)) return AAtual;
  return static_cast<E>(valor);
}

}  // namespace quil::detail
