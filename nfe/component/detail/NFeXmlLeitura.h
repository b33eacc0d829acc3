#pragma once
// The reading conventions every group reader of TNFeXmlReader follows: a
// field element is the first direct child of its group with exactly that
// qualified name, its trimmed text is converted to the field's kind, and an
// absent element reads as empty text, 0 or the zero date. Private to
// nfe/component/.
#include <cmath>
#include <string>
#include <string_view>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Types.h"
#include "xml/QuilXmlBase.h"

namespace quil::leitura {

// Raises EConvertError naming where the text was and why it does not convert.
[[noreturn]] inline void ErroConversao(std::string_view Onde, std::string_view Texto, std::string_view Motivo) {
  throw EConvertError("Conteúdo inválido em " + std::string(Onde) + ": '" + std::string(Texto) + "' (" +
                      std::string(Motivo) + ")");
}

inline TQuilXmlNode* Filho(TQuilXmlNode* AGrupo, std::string_view Nome) { return AGrupo->Childrens().Find(Nome); }
inline TQuilXmlNode* FilhoAnyNs(TQuilXmlNode* AGrupo, std::string_view Nome) {
  return AGrupo->Childrens().FindAnyNs(Nome);
}

inline std::string Texto(TQuilXmlNode* ANode, TQuilTipoCampo Tipo = tcStr) {
  return VarToStr(ObterConteudoTag(ANode, Tipo));
}
inline std::string Texto(TQuilXmlNode* AGrupo, std::string_view Nome, TQuilTipoCampo Tipo = tcStr) {
  return Texto(Filho(AGrupo, Nome), Tipo);
}

inline int Inteiro(TQuilXmlNode* ANode) { return ObterConteudoTag(ANode, tcInt).AsInteger(); }
inline int Inteiro(TQuilXmlNode* AGrupo, std::string_view Nome) { return Inteiro(Filho(AGrupo, Nome)); }

// The decimal text of the element read as an integer ("04" gives "4", an
// absent element "0"), for the codes the layout writes as numbers.
inline std::string TextoDoInteiro(TQuilXmlNode* ANode) { return IntToStr(Inteiro(ANode)); }
inline std::string TextoDoInteiro(TQuilXmlNode* AGrupo, std::string_view Nome) {
  return TextoDoInteiro(Filho(AGrupo, Nome));
}

inline double Decimal(TQuilXmlNode* ANode, TQuilTipoCampo Tipo) { return ObterConteudoTag(ANode, Tipo).AsDouble(); }
inline double Decimal(TQuilXmlNode* AGrupo, std::string_view Nome, TQuilTipoCampo Tipo) {
  return Decimal(Filho(AGrupo, Nome), Tipo);
}

// Money and quantities keep four decimals, rounded from the number read. A
// number beyond what the fixed-point field holds is refused rather than
// wrapped or turned into a failure of the arithmetic.
inline Currency Moeda(TQuilXmlNode* ANode, TQuilTipoCampo Tipo) {
  constexpr double Limite = 922337203685477.0;
  const double valor = Decimal(ANode, Tipo);
  if (!(std::fabs(valor) < Limite))
    ErroConversao(ANode->Name(), Trim(ANode->Content()), "fora do limite dos valores monetários");
  return Currency::FromDouble(valor);
}
inline Currency Moeda(TQuilXmlNode* AGrupo, std::string_view Nome, TQuilTipoCampo Tipo) {
  return Moeda(Filho(AGrupo, Nome), Tipo);
}

// Dates and date-times keep the wall time written, whatever the offset; a
// text that does not convert raises the conversion error.
inline TDateTime Data(TQuilXmlNode* AGrupo, std::string_view Nome, TQuilTipoCampo Tipo) {
  return ObterConteudoTag(Filho(AGrupo, Nome), Tipo).AsDateTime();
}

// A code through a conversion whose success flag nobody looks at: a text
// missing from the table gives the table's fallback value.
template <class E>
E Codigo(TQuilXmlNode* AGrupo, std::string_view Nome, E (*Conversao)(bool&, std::string_view)) {
  bool ok = false;
  return Conversao(ok, Texto(AGrupo, Nome));
}
// A code through a conversion that raises EQuilException for a text it does
// not hold; that ends the reading.
template <class E>
E Codigo(TQuilXmlNode* AGrupo, std::string_view Nome, E (*Conversao)(std::string_view)) {
  return Conversao(Texto(AGrupo, Nome));
}

// The text of the group's child CNPJ, or of its child CPF when that is blank.
inline std::string CNPJCPF(TQuilXmlNode* AGrupo) { return ObterConteudoTagCNPJCPF(AGrupo); }

// The whole text as an integer, as the runtime converts it (no digit
// filtering); anything else raises EConvertError naming Onde.
inline int InteiroEstrito(std::string_view Onde, const std::string& Valor) {
  int resultado = 0;
  if (!TryStrToInt(Valor, resultado)) ErroConversao(Onde, Valor, "não é um número inteiro");
  return resultado;
}

}  // namespace quil::leitura
