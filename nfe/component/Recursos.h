#pragma once
// Data files the program carries inside itself (the services INI), found by
// name. The build turns each file into a byte array; nothing is read from
// disk.
#include <span>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Types.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(EResNotFound, Exception)

// The bytes carried under Nome (letter case ignored); EResNotFound when the
// program carries nothing of that name.
TByteString LerRecurso(std::string_view Nome);
bool RecursoExiste(std::string_view Nome);

namespace detail {

struct TRecursoEmbutido {
  std::string_view Nome;
  std::string_view Dados;
};

// Written by the build from the carried files.
std::span<const TRecursoEmbutido> RecursosEmbutidos();

}  // namespace detail
}  // namespace quil
