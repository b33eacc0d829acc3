/*
 * Converts numbers to and from text and state codes to and from abbreviations. Exchange texts go
 * through the live process-wide settings and have their separators rewritten afterwards, while
 * FormatFloatBr starts from the library's own settings and fixes both separators. The parsing
 * functions bring the text to the process's decimal separator and leave the conversion, and its
 * errors, to the runtime.
 */
#include "foundation/util/QuilUtilBase.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilConsts.h"
#include "foundation/util/QuilUtilStrings.h"

namespace quil {

namespace {

// Sigla views a string literal, which lives as long as the program, so copying an entry is cheap
// and cannot dangle.
struct TUF {
  int Codigo;
  std::string_view Sigla;
};

// In the order in which they are searched.
constexpr std::array<TUF, 27> UFs{{{12, "AC"}, {27, "AL"}, {16, "AP"}, {13, "AM"}, {29, "BA"}, {23, "CE"}, {53, "DF"},
                                   {32, "ES"}, {52, "GO"}, {21, "MA"}, {51, "MT"}, {50, "MS"}, {31, "MG"}, {15, "PA"},
                                   {25, "PB"}, {41, "PR"}, {26, "PE"}, {22, "PI"}, {33, "RJ"}, {24, "RN"}, {43, "RS"},
                                   {11, "RO"}, {14, "RR"}, {42, "SC"}, {35, "SP"}, {28, "SE"}, {17, "TO"}}};

void ReplaceAll(std::string& s, char from, char to) { std::replace(s.begin(), s.end(), from, to); }

// The runtime's float conversion under the process settings, raising its
// conversion error.
double ConvertFloat(std::string_view text) { return StrToFloat(text, FormatSettings()); }

}  // namespace

std::string IntToStrZero(int64_t NumInteiro, int Tamanho) { return Poem_Zeros(NumInteiro, Tamanho); }

std::string FloatToString(double AValue, char SeparadorDecimal, std::string_view AFormat) {
  const TFormatSettings& fs = FormatSettings();
  std::string text = AFormat.empty() ? FloatToStr(AValue, fs) : FormatFloat(AFormat, AValue, fs);
  // Grouping goes before the decimal separator is changed: '1.234,56' becomes '1234,56' and then
  // '1234.56'. In the other order the new decimal point would be erased too. When both settings
  // are the same character, erasing it would lose the decimal point, so nothing is erased.
  if (fs.DecimalSeparator != fs.ThousandSeparator) std::erase(text, fs.ThousandSeparator);
  if (SeparadorDecimal != fs.DecimalSeparator) ReplaceAll(text, fs.DecimalSeparator, SeparadorDecimal);
  return text;
}

double StringToFloat(std::string_view NumString) {
  const char d = FormatSettings().DecimalSeparator;
  std::string text = Trim(NumString);
  // Both separators become the process's own, so that rfind below finds the last one whichever was
  // typed.
  if (d != '.') ReplaceAll(text, '.', d);
  if (d != ',') ReplaceAll(text, ',', d);
  // Only the last separator is the decimal point.
  const size_t last = text.rfind(d);
  if (last != std::string::npos) {
    // remove moves the kept characters forward and erase drops the leftovers before the last
    // separator: with ',' as separator, '1,234,56' becomes '1234,56'.
    const auto before = std::remove(text.begin(), text.begin() + last, d);
    text.erase(before, text.begin() + last);
  }
  return ConvertFloat(text);
}

double StringToFloatDef(std::string_view NumString, double DefaultValue) {
  if (NumString.empty()) return DefaultValue;
  // Only a conversion error gives the default; other exceptions reach the caller.
  try {
    return StringToFloat(NumString);
  } catch (const EConvertError&) {
    return DefaultValue;
  }
}

double StringDecimalToFloat(std::string_view AValue, int DecimalDigits) {
  // Short texts are padded to at least DecimalDigits characters, so the insert position, counted
  // from 1, cannot fall before the text: ('5', 2) gives '05', then ',05', which is 0.05. A
  // negative DecimalDigits counts as 0.
  std::string text = PadLeft(AValue, std::max(Length(AValue), DecimalDigits), U'0');
  Insert(std::string(1, FormatSettings().DecimalSeparator), text, Length(text) - std::max(DecimalDigits, 0) + 1);
  return ConvertFloat(text);
}

std::string FormatFloatBr(long double AValue, std::string_view AFormat) {
  TFormatSettings fs = CreateFormatSettings();
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  return FormatFloat(AFormat.empty() ? FloatMask(2, true) : std::string(AFormat), AValue, fs);
}

std::string FloatMask(int DecimalDigits, bool UseThousandSeparator) {
  if (DecimalDigits <= 0) return "0";
  return (UseThousandSeparator ? "," : "") + std::string("0.") + std::string(DecimalDigits, '0');
}

bool EstaVazio(std::string_view AValue) { return AValue.empty(); }
bool NaoEstaVazio(std::string_view AValue) { return !EstaVazio(AValue); }
// An exact comparison without tolerance: 0.000001 is not zero, while -0.0 is.
bool EstaZerado(double AValue) { return AValue == 0; }
bool EstaZerado(int AValue) { return AValue == 0; }
bool EstaZerado(int64_t AValue) { return AValue == 0; }
bool NaoEstaZerado(double AValue) { return !EstaZerado(AValue); }
bool NaoEstaZerado(int AValue) { return !EstaZerado(AValue); }
bool NaoEstaZerado(int64_t AValue) { return !EstaZerado(AValue); }

std::string CodigoUFparaUF(int codigo) {
  // 90 and 91 are not in the table, so the mapping does not reverse: 'DF' gives 53.
  if (codigo == 90 || codigo == 91) return "DF";
  const auto it = std::find_if(UFs.begin(), UFs.end(), [&](const TUF& u) { return u.Codigo == codigo; });
  return it == UFs.end() ? "" : std::string(it->Sigla);
}

int UFparaCodigoUF(std::string_view UF) {
  const auto it = std::find_if(UFs.begin(), UFs.end(), [&](const TUF& u) { return u.Sigla == UF; });
  return it == UFs.end() ? 0 : it->Codigo;
}

int PosExA(std::string_view SubStr, std::string_view S, int Offset) {
  // Offset is checked before it is turned into a 0-based position, which would wrap for values
  // below 1. PosExA("b", "abcb", 3) searches from the third byte and gives 4.
  if (SubStr.empty() || Offset < 1 || static_cast<size_t>(Offset) > S.size()) return 0;
  const size_t p = S.find(SubStr, Offset - 1);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

}  // namespace quil
