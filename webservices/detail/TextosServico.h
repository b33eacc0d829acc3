#pragma once
// Texts that several services write: the lines of their logs, the dates and
// versions those lines show, and the elements of the messages they send.
#include <string>
#include <string_view>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"

namespace quil::detail {

// "Rotulo: Valor" and a line break, with a blank before it unless Branco is
// false.
inline std::string Linha(std::string_view Rotulo, std::string_view Valor, bool Branco = true) {
  return std::string(Rotulo) + ": " + std::string(Valor) + (Branco ? " \r\n" : "\r\n");
}

// Empty for the zero date.
inline std::string DataHoraBr(TDateTime AValor) { return AValor == 0 ? std::string() : FormatDateTimeBr(AValor); }

inline std::string VersaoTexto(double AVersao) { return FloatToString(AVersao, '.', "0.00"); }

// An element of a message whose content is already XML.
inline std::string Elemento(std::string_view Tag, std::string_view Conteudo) {
  return "<" + std::string(Tag) + ">" + std::string(Conteudo) + "</" + std::string(Tag) + ">";
}

// A number with leading zeros to Digitos digits.
inline std::string Zeros(int Valor, int Digitos) {
  return FormatFloat(std::string(static_cast<size_t>(Digitos), '0'), Valor);
}

}  // namespace quil::detail
