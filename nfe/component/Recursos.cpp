/*
 * Finds carried files by a linear scan in which the first matching name wins; reading copies the
 * bytes or throws for an unknown name, while the existence check runs the same scan and never
 * throws.
 */
#include "nfe/component/Recursos.h"

#include <string>

#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

const detail::TRecursoEmbutido* Procurar(std::string_view Nome) {
  for (const detail::TRecursoEmbutido& recurso : detail::RecursosEmbutidos())
    if (SameText(recurso.Nome, Nome)) return &recurso;
  return nullptr;
}

}  // namespace

TByteString LerRecurso(std::string_view Nome) {
  const detail::TRecursoEmbutido* recurso = Procurar(Nome);
  if (!recurso) throw EResNotFound("Resource " + std::string(Nome) + " not found");
  return TByteString(recurso->Dados);
}

bool RecursoExiste(std::string_view Nome) { return Procurar(Nome) != nullptr; }

}  // namespace quil
