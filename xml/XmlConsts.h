#pragma once
// Messages of the document writers, shared by the DOM writer and the text
// generator.
#include <string_view>

namespace quil {

inline constexpr std::string_view ERR_MSG_VAZIO = "Nenhum valor informado";
inline constexpr std::string_view ERR_MSG_MENOR = "Tamanho menor que o mínimo permitido";
inline constexpr std::string_view ERR_MSG_MAIOR = "Tamanho maior que o máximo permitido";
inline constexpr std::string_view ERR_MSG_INVALIDO = "Conteúdo inválido";
inline constexpr std::string_view ERR_MSG_MAXIMO_DECIMAIS = "Numero máximo de casas decimais permitidas";
inline constexpr std::string_view DSC_CNPJ = "CNPJ(MF)";

}  // namespace quil
