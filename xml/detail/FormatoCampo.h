#pragma once
// What the DOM writer and the older text generator share when they write a
// field: the value formatted by its type and checked against the layout's
// limits, the alert line built from the pattern, and the CPF-or-CNPJ rule.
// The two differ only where their callers pass different rules.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Utf8.h"
#include "foundation/runtime/Variant.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/validators/QuilValidador.h"
#include "xml/QuilXmlBase.h"
#include "xml/TipoCampo.h"
#include "xml/XmlConsts.h"

namespace quil::detail {

struct TRegrasCampo {
  char DecimalChar = '.';
  // Whole numbers without decimals.
  bool SuprimirDecimais = false;
  // The shortest text reported as shorter than the minimum: the DOM writer
  // lets a single character pass, the generator does not.
  int MenorReportavel = 2;
};

struct TCampoFormatado {
  std::string Conteudo;
  bool EstaVazio = false;
  // The alert messages in the order they arise: invalid content or too many
  // decimals while formatting, then presence or size (with the value).
  std::vector<std::string> Alertas;
};

// The DOM writer's type that formats a field of the text framework's kind,
// with the decimals of the decimal kinds: the one decimal of tcDe1 rides on
// a decimal type, and tcDatBol writes nothing, as tcDatUSA does.
struct TTipoFormatado {
  TQuilTipoCampo Tipo;
  int Casas;
};
TTipoFormatado TipoFormatado(TqmtTipoCampo Tipo);

// One field value by its type. Casas is the number of decimals of a decimal
// type and is read for those only (so tcDe2 with 1 is a number with one
// decimal). Dates and times from a value that holds none raise the runtime's
// conversion error.
TCampoFormatado FormatarCampo(TQuilTipoCampo Tipo, int Casas, const Variant& valor, int16_t min, int16_t max,
                              int16_t ocorrencias, const TRegrasCampo& Regras);

// The alert pattern with %TAG%, %ID%, %MSG% and %DESCRICAO% (trimmed)
// replaced, in this order.
std::string MontarAlerta(std::string_view Formato, std::string_view ID, std::string_view TAG,
                         std::string_view Descricao, std::string_view Alerta);

// Trim as a view: the same blanks and control characters, no copy.
std::string_view Aparado(std::string_view texto);

// Padding that never cuts: a longer text stays whole.
std::string ZerosAEsquerda(std::string_view texto, int tamanho);

// A "CPF" field for up to eleven digits, else a "CNPJ" field, each checked.
// Campo(ID, TAG, max, ocorrencias, numero) writes the text field and returns
// what the writer returns for it; Alertar(ID, TAG, Descricao, Alerta) records
// a line.
template <class Campo, class Alertar>
auto CampoCNPJCPF(std::string_view ID1, std::string_view ID2, std::string_view CNPJCPF, bool obrigatorio,
                  bool PreencheZeros, Campo&& campo, Alertar&& alertar) {
  std::string numero = OnlyNumber(Trim(CNPJCPF));
  int tamanho = Length(numero);
  const int16_t ocorrencia = obrigatorio ? 1 : 0;
  const bool cpf = tamanho > 0 && tamanho <= 11;
  if (cpf && PreencheZeros && tamanho != 11) {
    numero = ZerosAEsquerda(numero, 11);
    tamanho = 11;
  }
  // Padded to fourteen digits. A longer number keeps every digit, to be
  // reported: cut, it would read as some other, plausible CNPJ.
  if (!cpf && PreencheZeros && (obrigatorio || tamanho > 0) && tamanho < 14) {
    numero = ZerosAEsquerda(numero, 14);
    tamanho = 14;
  }
  auto resultado = cpf ? campo(ID2, "CPF", 11, ocorrencia, numero) : campo(ID1, "CNPJ", 14, ocorrencia, numero);
  if (cpf && !ValidarCPF(numero).empty()) alertar(ID2, "CPF", "CPF", ERR_MSG_INVALIDO);
  if (!cpf && tamanho > 0 && !ValidarCNPJ(numero).empty()) alertar(ID1, "CNPJ", "CNPJ", ERR_MSG_INVALIDO);
  if (tamanho != 0 && tamanho != 11 && tamanho != 14)
    alertar(std::string(ID1) + "-" + std::string(ID2), "CNPJ-CPF", "CNPJ/CPF", ERR_MSG_INVALIDO);
  return resultado;
}

}  // namespace quil::detail
