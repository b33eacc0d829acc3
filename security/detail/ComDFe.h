#pragma once
// COM set-up for the providers over COM-shaped objects: a general failure
// of the set-up is the facade's error.
#include "nfe/component/DFeException.h"
#include "platform/win/ComObj.h"

namespace quil::detail {

inline void VerificarCom(const TComNaThread& ACom) {
  if (ACom.Resultado() == E_FAIL) throw EQuilDFeException("Erro ao inicializar biblioteca COM");
}

}  // namespace quil::detail
