/*
 * Keeps the message building and the throw of the exact text lookup out of the header's template.
 */
#include "nfe/model/Conversao.h"

#include "foundation/util/QuilBase.h"

namespace quil {

void ErroValorStringInvalido(std::string_view nomeTipo, std::string_view texto) {
  std::string mensagem = "Valor string inválido para ";
  mensagem.append(nomeTipo).append(": ").append(texto);
  throw EQuilException(std::move(mensagem));
}

}  // namespace quil
