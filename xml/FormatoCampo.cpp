/*
 * Turns a value and a field type into the text a document carries, with the alerts that text calls
 * for. TipoFormatado first maps the public type to a formatting branch and a count of decimals;
 * FormatarCampo takes both, writes the text, decides whether the field is empty and then measures
 * its length. Problems with a value come back as alerts beside the text, and MontarAlerta puts one
 * alert into a line's format. No state is kept between calls.
 */
#include "xml/detail/FormatoCampo.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/util/QuilUtilBase.h"

namespace quil::detail {

namespace {

// A number's text (ASCII) padded in place to its minimum size, the sign
// first, then the zeros.
void PorZeros(std::string& numero, int tamanho) {
  // The sign counts in the size: "-5" at size 4 becomes "-005".
  const size_t inicio = numero.starts_with('-') ? 1 : 0;
  if (static_cast<int>(numero.size()) < tamanho)
    numero.insert(inicio, static_cast<size_t>(tamanho) - numero.size(), '0');
}

// Money rounds from its exact digits, halves away from zero: through the
// nearest double, 1.005 would lose its half cent. What rounds to zero has
// no sign.
std::string MoedaComCasas(Currency valor, char separador, int casas) {
  // Raw() counts ten-thousandths, so 1.005 arrives as 10050.
  constexpr int casasGuardadas = 4;
  const bool negativo = valor.Raw() < 0;
  // Negated as unsigned: the lowest int64_t has no positive counterpart, and a signed negation
  // would overflow.
  uint64_t magnitude = negativo ? 0 - static_cast<uint64_t>(valor.Raw()) : static_cast<uint64_t>(valor.Raw());
  const int mantidas = std::min(casas, casasGuardadas);
  uint64_t escala = 1;
  for (int i = mantidas; i < casasGuardadas; ++i) escala *= 10;
  // At two decimals escala is 100: 10050 plus 50, divided by 100, gives 101, written 1.01. At four
  // or more nothing is rounded.
  if (escala > 1) magnitude = (magnitude + escala / 2) / escala;
  std::string digitos = std::to_string(magnitude);
  // At least one digit must stay before the separator: 5 at two decimals becomes "005", then 0.05.
  if (static_cast<int>(digitos.size()) <= mantidas)
    digitos.insert(0, static_cast<size_t>(mantidas + 1) - digitos.size(), '0');
  const size_t inteiros = digitos.size() - static_cast<size_t>(mantidas);
  std::string texto = negativo && magnitude != 0 ? "-" : "";
  texto.append(digitos, 0, inteiros);
  if (casas > 0) {
    texto += separador;
    texto.append(digitos, inteiros, std::string::npos);
    // Decimals past the four stored can be nothing but zeros: 1.5 at six is 1.500000.
    texto.append(static_cast<size_t>(casas - mantidas), '0');
  }
  return texto;
}

// The value's text, trimmed; a text value is read in place.
std::string TextoAparado(const Variant& valor) {
  if (VarIsStr(valor)) return std::string(Aparado(valor.RawText()));
  return Trim(VarToStr(valor));
}

// The exact digits of a whole double, without exponent, as the float mask
// writes the smaller ones.
std::string DigitosInteiros(double numero) {
  // The largest finite double has 309 digits before the point, so a whole number fits with its
  // sign.
  char texto[400];
  const auto fim = std::to_chars(texto, texto + sizeof texto, numero, std::chars_format::fixed).ptr;
  return std::string(texto, fim);
}

// The time of day is ignored: a value that holds just a time counts as an empty date.
bool DiaZero(TDateTime valor) { return DateOf(valor) == 0; }

}  // namespace

// Cuts blanks and control characters (bytes up to 32) at both ends. The result points into texto
// and lives no longer than its storage. The unsigned comparison keeps the bytes of accented UTF-8
// letters, which as signed char would be negative and be cut.
std::string_view Aparado(std::string_view texto) {
  size_t inicio = 0, fim = texto.size();
  while (inicio < fim && static_cast<unsigned char>(texto[inicio]) <= 32) ++inicio;
  while (fim > inicio && static_cast<unsigned char>(texto[fim - 1]) <= 32) --fim;
  return texto.substr(inicio, fim - inicio);
}

// Unlike PorZeros it knows no sign: "-5" at size 4 would become "00-5". Longer text is returned
// uncut.
std::string ZerosAEsquerda(std::string_view texto, int tamanho) {
  return Length(texto) < tamanho ? PadLeft(texto, tamanho, U'0') : std::string(texto);
}

TTipoFormatado TipoFormatado(TqmtTipoCampo Tipo) {
  using T = TqmtTipoCampo;
  switch (Tipo) {
    case T::tcStr:
      return {tcStr, 0};
    case T::tcInt:
      return {tcInt, 0};
    case T::tcDat:
      return {tcDat, 0};
    case T::tcDatHor:
      return {tcDatHor, 0};
    case T::tcEsp:
      return {tcEsp, 0};
    case T::tcDe2:
      return {tcDe2, 2};
    case T::tcDe3:
      return {tcDe3, 3};
    case T::tcDe4:
      return {tcDe4, 4};
    case T::tcDe5:
      return {tcDe5, 5};
    case T::tcDe6:
      return {tcDe6, 6};
    case T::tcDe7:
      return {tcDe7, 7};
    case T::tcDe8:
      return {tcDe8, 8};
    case T::tcDe10:
      return {tcDe10, 10};
    case T::tcHor:
      return {tcHor, 0};
    case T::tcDatCFe:
      return {tcDatCFe, 0};
    case T::tcHorCFe:
      return {tcHorCFe, 0};
    case T::tcDatVcto:
      return {tcDatVcto, 0};
    case T::tcDatHorCFe:
      return {tcDatHorCFe, 0};
    case T::tcBoolStr:
      return {tcBool, 0};
    case T::tcStrOrig:
      return {tcStrOrig, 0};
    case T::tcNumStr:
      return {tcNumStr, 0};
    case T::tcInt64:
      return {tcInt64, 0};
    // One decimal borrows the branch of tcDe2, which takes its number of decimals from Casas and
    // not from the type.
    case T::tcDe1:
      return {tcDe2, 1};
    case T::tcDatBol:
      return {tcDatUSA, 0};
  }
  throw EArgumentOutOfRangeException("Tipo de campo inválido: " + std::to_string(static_cast<int>(Tipo)));
}

// ocorrencias shapes what empty means: with 0 a numeric zero is empty, with any other value it is
// content. A field that is empty may still have text in Conteudo, such as a formatted zero date,
// so EstaVazio must be read first.
TCampoFormatado FormatarCampo(TQuilTipoCampo Tipo, int Casas, const Variant& valor, int16_t min, int16_t max,
                              int16_t ocorrencias, const TRegrasCampo& Regras) {
  TCampoFormatado campo;
  std::string& conteudo = campo.Conteudo;
  bool& estaVazio = campo.EstaVazio;
  int tamMin = min;
  int tamMax = max;

  const auto data = [&](std::string_view formato, bool vazioQuando) {
    conteudo = FormatDateTime(formato, valor.AsDateTime());
    estaVazio = vazioQuando;
  };
  switch (Tipo) {
    case tcStr:
      conteudo = TextoAparado(valor);
      estaVazio = conteudo.empty();
      break;
    case tcStrOrig:
      conteudo = VarToStr(valor);
      estaVazio = conteudo.empty();
      break;
    case tcNumStr:
      conteudo = TextoAparado(valor);
      // Decided before the padding: an empty text at minimum 3 becomes "000" and would pass for a
      // filled one.
      estaVazio = conteudo.empty();
      conteudo = ZerosAEsquerda(conteudo, tamMin);
      break;
    case tcEsp:
      conteudo = TextoAparado(valor);
      if (!StrIsNumber(conteudo)) campo.Alertas.emplace_back(ERR_MSG_INVALIDO);
      estaVazio = conteudo.empty();
      break;
    case tcInt:
    case tcInt64: {
      int64_t numero = 0;
      bool lido;
      if (valor.Type() == varInteger) {
        // Its decimal text would read back as itself.
        numero = valor.RawInt();
        lido = true;
      } else if (Tipo == tcInt) {
        int n32 = 0;
        lido = TryStrToInt(VarToStr(valor), n32);
        numero = n32;
      } else {
        lido = TryStrToInt64(VarToStr(valor), numero);
      }
      // Text that cannot be read as an integer is written as "0", with no alert of its own.
      conteudo = lido ? IntToStr(numero) : "0";
      // Compared before PorZeros, since "000" would no longer equal "0".
      estaVazio = conteudo == "0" && ocorrencias == 0;
      PorZeros(conteudo, tamMin);
      break;
    }
    case tcDat:
      data("yyyy-mm-dd", DiaZero(valor.AsDateTime()));
      break;
    case tcDatCFe:
      data("yyyymmdd", DiaZero(valor.AsDateTime()));
      break;
    case tcDatHor:
      data("yyyy-mm-dd\"T\"hh:nn:ss", DiaZero(valor.AsDateTime()));
      break;
    case tcDatHorCFe:
      data("yyyymmddhhnnss", DiaZero(valor.AsDateTime()));
      break;
    case tcDatVcto:
      data("dd/mm/yyyy", DiaZero(valor.AsDateTime()));
      break;
    case tcHor:
    case tcHorCFe: {
      uint16_t h, n, s, ms;
      // Midnight counts as empty, and milliseconds do not change that.
      DecodeTime(valor.AsDateTime(), h, n, s, ms);
      data(Tipo == tcHor ? "hh:nn:ss" : "hhnnss", h == 0 && n == 0 && s == 0);
      break;
    }
    case tcBool:
      conteudo = valor.AsBoolean() ? "true" : "false";
      break;
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe5:
    case tcDe6:
    case tcDe7:
    case tcDe8:
    case tcDe10: {
      // The limits count digits, and the separator takes one more character: 3 to 15 becomes 4 to
      // 16.
      if (!Regras.SuprimirDecimais) {
        ++tamMin;
        ++tamMax;
      }
      double numero = 0;
      try {
        numero = valor.AsDouble();
        conteudo = valor.Type() == varCurrency ? MoedaComCasas(valor.AsCurrency(), Regras.DecimalChar, Casas)
                                               : FloatToString(numero, Regras.DecimalChar, FloatMask(Casas, false));
      } catch (const Exception&) {
        // A failed conversion does not stop the document: the field goes on as zero, and as empty
        // when ocorrencias is 0.
        numero = 0;
        conteudo = "0.00";
      }
      // The mask writes magnitudes from 1e18 on with an exponent; a document
      // wants the digits (doubles that large are whole numbers).
      const bool inteiro = std::isfinite(numero) && numero == std::trunc(numero);
      // Infinity equals its own truncation, so without isfinite it would count as whole.
      if (inteiro && conteudo.find_first_of("Ee") != std::string::npos)
        conteudo = DigitosInteiros(numero) + Regras.DecimalChar + std::string(static_cast<size_t>(Casas), '0');
      // Digits past the decimals of the type (from the separator, or from
      // the start without one), ten at most.
      const size_t separador = conteudo.find(Regras.DecimalChar);
      // Index of the first digit too many: in "12.345" at two decimals the separator is at 2, so
      // excesso is 5 and "5" is left over. In "12.340" the rest is 0 and raises nothing.
      const size_t excesso = (separador == std::string::npos ? 0 : separador + 1) + static_cast<size_t>(Casas);
      int excedente = 0;
      if (excesso < conteudo.size() && TryStrToInt(std::string_view(conteudo).substr(excesso, 10), excedente) &&
          excedente > 0)
        campo.Alertas.push_back(std::string(ERR_MSG_MAXIMO_DECIMAIS) + " " + IntToStr(Casas));
      // A whole 5.00 becomes "5", while 5.25 keeps its decimals. From 2^63 on the cast to int64_t
      // would be undefined, hence the other path.
      if (Regras.SuprimirDecimais && inteiro)
        conteudo = std::fabs(numero) < 0x1p63 ? IntToStr(static_cast<int64_t>(numero)) : DigitosInteiros(numero);
      PorZeros(conteudo, tamMin);
      // Judged by the number and not by its text: 0.001 shown with two decimals is not empty.
      estaVazio = numero == 0 && ocorrencias == 0;
      break;
    }
    case tcDatUSA:
      break;
  }

  // At most one length alert comes out: too long replaces the others, and a required empty field
  // is not called short as well.
  std::string alerta;
  const int tamanho = Length(conteudo);
  if (ocorrencias == 1 && estaVazio && tamMin > 0) alerta = ERR_MSG_VAZIO;
  // With MenorReportavel at 1, a text of length 0 is never reported as short.
  if (tamanho < tamMin && alerta.empty() && tamanho >= Regras.MenorReportavel) alerta = ERR_MSG_MENOR;
  if (tamanho > tamMax) alerta = ERR_MSG_MAIOR;
  // The bracket shows the value as received, before padding or rounding.
  if (!alerta.empty() && alerta.find(ERR_MSG_VAZIO) == std::string::npos && !estaVazio)
    alerta += " [" + VarToStr(valor) + "]";
  if (!alerta.empty()) campo.Alertas.push_back(std::move(alerta));
  return campo;
}

// A marker that Formato lacks simply leaves its value out. "%TAG%" does not match inside
// "%TAGNIVEL%", which wAlerta fills beforehand.
std::string MontarAlerta(std::string_view Formato, std::string_view ID, std::string_view TAG,
                         std::string_view Descricao, std::string_view Alerta) {
  std::string linha(Formato);
  linha = FastStringReplace(linha, "%TAG%", TAG, {rfReplaceAll});
  linha = FastStringReplace(linha, "%ID%", ID, {rfReplaceAll});
  linha = FastStringReplace(linha, "%MSG%", Alerta, {rfReplaceAll});
  return FastStringReplace(linha, "%DESCRICAO%", Trim(Descricao), {rfReplaceAll});
}

}  // namespace quil::detail
