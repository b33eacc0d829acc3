#pragma once
// Texts of the NF-e component, its collection and items used in more than
// one place.
#include <string>
#include <string_view>

namespace quil {

inline constexpr std::string_view SDANFENaoAssociado = "Componente DANFE não associado.";
inline constexpr std::string_view SMailNaoAssociado = "Componente QuilMail não associado";
inline constexpr std::string_view SNFeNaoEncontrada = "NFe não encontrada no XML";
// An nfeProc holds one NFe: of two, which one was authorized is not sure.
inline constexpr std::string_view SMaisDeUmaNFe = "Mais de um elemento \"NFe\" no nfeProc";
inline constexpr std::string_view SDOCTYPENaoAceito = "XML com declaração de tipo de documento (DOCTYPE) não é aceito";

// "Componente <class> não associado": a neighbour the owner did not plug in.
inline std::string ComponenteNaoAssociado(std::string_view Classe) {
  return "Componente " + std::string(Classe) + " não associado";
}

}  // namespace quil
