#pragma once
// Number and state-code helpers of the document library: numbers to and from
// the text of the fiscal layouts (a fixed decimal separator, no grouping,
// zero-padded integers), Brazilian number display, empty and zero tests, and
// the two-digit state codes against the state abbreviations.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/runtime/Types.h"

namespace quil {

// The decimal text padded with zeros in front, or cut to its FIRST Tamanho
// characters: (7, 3) -> '007', (1234, 3) -> '123', (-5, 3) -> '0-5'.
std::string IntToStrZero(int64_t NumInteiro, int Tamanho);

// The number as exchange text: the general form (empty AFormat) or the mask,
// without thousands separators and with SeparadorDecimal as decimal point.
std::string FloatToString(double AValue, char SeparadorDecimal = '.', std::string_view AFormat = "");
// Accepts either separator; the last one is the decimal point
// ('1.234,56' and '1,234.56' give 1234.56; '1.234' gives 1.234).
double StringToFloat(std::string_view NumString);
double StringToFloatDef(std::string_view NumString, double DefaultValue);
// Digits with implied decimals: ('12345', 2) -> 123.45.
double StringDecimalToFloat(std::string_view AValue, int DecimalDigits);

// The mask formatting with ',' as decimal and '.' as thousands separator; an
// empty mask means ',0.00'.
std::string FormatFloatBr(long double AValue, std::string_view AFormat = "");
// '0' for no decimals, else [','] '0.' and DecimalDigits zeros.
std::string FloatMask(int DecimalDigits = 2, bool UseThousandSeparator = true);

bool EstaVazio(std::string_view AValue);
bool NaoEstaVazio(std::string_view AValue);
bool EstaZerado(double AValue);
bool EstaZerado(int AValue);
bool EstaZerado(int64_t AValue);
bool NaoEstaZerado(double AValue);
bool NaoEstaZerado(int AValue);
bool NaoEstaZerado(int64_t AValue);

// 35 -> 'SP'; 90 and 91 -> 'DF'; unknown codes -> ''.
std::string CodigoUFparaUF(int codigo);
// 'SP' -> 35 (case-sensitive); unknown text -> 0.
int UFparaCodigoUF(std::string_view UF);

// 1-based byte position of SubStr in S from Offset; 0 when absent.
int PosExA(std::string_view SubStr, std::string_view S, int Offset = 1);

}  // namespace quil
