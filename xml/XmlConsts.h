#pragma once
// Messages of the document writers, shared by the DOM writer and the text
// generator, and the identifiers of the signature block both write.
#include <string_view>

namespace quil {

inline constexpr std::string_view ERR_MSG_VAZIO = "Nenhum valor informado";
inline constexpr std::string_view ERR_MSG_MENOR = "Tamanho menor que o mínimo permitido";
inline constexpr std::string_view ERR_MSG_MAIOR = "Tamanho maior que o máximo permitido";
inline constexpr std::string_view ERR_MSG_INVALIDO = "Conteúdo inválido";
inline constexpr std::string_view ERR_MSG_MAIOR_MAXIMO_OCORRENCIAS =
    "Número de ocorrências maior que o máximo permitido - Máximo ";
inline constexpr std::string_view ERR_MSG_MAXIMO_DECIMAIS = "Numero máximo de casas decimais permitidas";
inline constexpr std::string_view DSC_CNPJ = "CNPJ(MF)";

// As the XML Signature and Canonical XML recommendations publish them.
inline constexpr std::string_view XmlDSigNs = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr std::string_view AlgC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
inline constexpr std::string_view AlgRsaSha1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
inline constexpr std::string_view AlgEnveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
inline constexpr std::string_view AlgSha1 = "http://www.w3.org/2000/09/xmldsig#sha1";

}  // namespace quil
