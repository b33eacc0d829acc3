/*
 * Implements the older framework's text filter, zero padding, access key functions and offset
 * search. Validating a key reduces it to digits, then checks length, check digit, state, month and
 * issuer in turn, stopping at the first failure. The issuer's position and kind come from the
 * model, series and emission type that the extraction functions read from the same key. Nothing
 * here keeps state between calls.
 */
#include "xml/Auxiliar.h"

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "foundation/validators/QuilValidador.h"
#include "xml/QuilXmlBase.h"

namespace quil::qmt {

namespace {

// The accepted state codes, each framed by dots so that no part of a code matches.
constexpr std::string_view kCodigosUF =
    ".12.27.16.13.29.23.53.32.52.21.51.50.31.15.25.41.26.22.33.24.43.11.14.42.35.28.17.90.91.";

int InteiroOuZero(std::string_view texto) { return StrToIntDef(texto, 0); }

}  // namespace

std::string FiltrarTextoXML(bool RetirarEspacos, std::string_view aTexto, bool RetirarAcentos,
                            bool SubstituirQuebrasLinha, std::string_view QuebraLinha) {
  // The DOM writers' filter, with the escaping this framework needs because
  // it writes the text into the XML itself. Escaped only: the text stays
  // UTF-8, so no character is lost on the way.
  const std::string texto = ParseText(RetirarAcentos ? TiraAcentos(aTexto) : std::string(aTexto), false);
  // Accents were already handled above, so the inner filter is told not to strip them.
  return quil::FiltrarTextoXML(RetirarEspacos, texto, false, SubstituirQuebrasLinha, QuebraLinha);
}

std::string IntToStrZero(int32_t Numero, int32_t tamanho) {
  if (tamanho <= 0) return {};
  // The padded text is longer than tamanho, so the cut below stays in range: 7 with 3 gives
  // "0007", then "007".
  const std::string texto = std::string(static_cast<size_t>(tamanho), '0') + IntToStr(Numero);
  return texto.substr(texto.size() - static_cast<size_t>(tamanho));
}

bool GerarDigito(int& Digito, std::string_view chave) {
  const std::string digitos = OnlyNumber(chave);
  Digito = 0;
  int soma = 0;
  for (size_t i = 0; i < 43; ++i) {
    if (i >= digitos.size()) return false;
    // Weights 2 to 9, cycling, from the 43rd digit leftwards.
    soma += (digitos[i] - '0') * static_cast<int>(2 + (42 - i) % 8);
  }
  const int resto = soma % 11;
  // Remainders 0 and 1 would give 11 and 10, which are no single digit, so both become 0; a
  // remainder of 3 gives 8.
  Digito = resto < 2 ? 0 : 11 - resto;
  return digitos.size() == 43;
}

bool ValidarChave(std::string_view chave) {
  try {
    const std::string digitos = OnlyNumber(chave);
    if (digitos.size() != 44) return false;
    int dv = 0;
    if (!GerarDigito(dv, digitos.substr(0, 43)) || dv != digitos[43] - '0') return false;
    if (!ValidarCodigoUF(StrToInt(digitos.substr(0, 2)))) return false;
    if (!ValidarAAMM(digitos.substr(2, 4))) return false;
    // Takes the stripped digits, not chave: the issuer is cut by position in the text received,
    // and separators would shift it.
    const std::string emitente = ExtrairCNPJCPFChaveAcesso(digitos);
    return Length(emitente) == 11 ? ValidarCPF(emitente) : ValidarCNPJ(emitente);
  } catch (const Exception&) {
    return false;
  }
}

bool ValidarAAMM(std::string_view AAMM) {
  if (Length(AAMM) != 4 || !StrIsNumber(AAMM)) return false;
  const int mes = StrToInt(AAMM.substr(2, 2));
  return mes >= 1 && mes <= 12;
}

bool ValidarCodigoUF(int Codigo) { return ContainsStr(kCodigosUF, "." + IntToStr(Codigo) + "."); }

// The foundation's validator returns a message, empty for a valid number. The quil:: prefix is
// needed: without it this function would call itself.
bool ValidarCNPJ(std::string_view numero) { return quil::ValidarCNPJ(numero).empty(); }

bool ValidarCPF(std::string_view numero) { return quil::ValidarCPF(numero).empty(); }

bool ValidarNumeros(std::string_view s) { return StrIsNumber(s); }

int RetornarPosEx(std::string_view SubStr, std::string_view S, uint32_t Offset) {
  // Past this check Offset is at most the length of S, so the cast to int below cannot overflow.
  if (Offset > static_cast<uint32_t>(Length(S))) return 0;
  return Pos(SubStr, S, Offset == 0 ? 1 : static_cast<int>(Offset));
}

std::string ExtrairModeloChaveAcesso(std::string_view AChave) { return Copy(AChave, 21, 2); }

int ExtrairSerieChaveAcesso(std::string_view AChave) {
  const std::string digitos = OnlyNumber(AChave);
  return InteiroOuZero(ExtrairModeloChaveAcesso(AChave) == "59" ? Copy(digitos, 23, 9) : Copy(digitos, 23, 3));
}

int ExtrairTipoEmissaoChaveAcesso(std::string_view AChave) {
  if (ExtrairModeloChaveAcesso(AChave) == "59") return 0;
  return InteiroOuZero(Copy(OnlyNumber(AChave), 35, 1));
}

std::string ExtrairCNPJCPFChaveAcesso(std::string_view AChave) {
  const int modelo = InteiroOuZero(ExtrairModeloChaveAcesso(AChave));
  if (modelo != 55 && modelo != 65 && modelo != 57 && modelo != 58) return Copy(OnlyNumber(AChave), 7, 14);
  const bool cpf = EmitenteCPF(modelo, ExtrairSerieChaveAcesso(AChave), ExtrairTipoEmissaoChaveAcesso(AChave),
                               InteiroOuZero(Copy(AChave, 30, 1)));
  // The issuer field spans 14 characters from 7; an 11-digit CPF fills its right end, hence the
  // start at 10.
  return cpf ? Copy(AChave, 10, 11) : Copy(AChave, 7, 14);
}

bool EmitenteCPF(int Modelo, int Serie, int TipoEmissao, int Indicador) {
  switch (Modelo) {
    case 55:
    case 65:
      // In emission type 3 the indicator alone decides: series 920 with indicator 1 is a CNPJ
      // here, but a CPF in type 1.
      if (TipoEmissao == 3) return Indicador == 2;
      return Serie >= 910 && Serie <= 969;
    case 57:
      return TipoEmissao == 3;
    case 58:
      return Serie >= 920 && Serie <= 969;
    default:
      return false;
  }
}

}  // namespace quil::qmt
