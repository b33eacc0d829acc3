/*
 * Turns a vehicle's fuel code into its registry description, handing back the stored text when the
 * code is not in the table.
 */
#include "nfe/model/NFeItems.h"

#include <array>
#include <charconv>
#include <string_view>

namespace quil {

namespace {

// Fuel codes 1 to 18 of the vehicle registry.
constexpr std::array<std::string_view, 18> CombDescricoes = {
    "01 - ALCOOL",
    "02 - GASOLINA",
    "03 - DIESEL",
    "04 - GASOGENIO",
    "05 - GAS METANO",
    "06 - ELETRICO/FONTE INTERNA",
    "07 - ELETRICO/FONTE EXTERNA",
    "08 - GASOL/GAS NATURAL COMBUSTIVEL",
    "09 - ALCOOL/GAS NATURAL COMBUSTIVEL",
    "10 - DIESEL/GAS NATURAL COMBUSTIVEL",
    "11 - VIDE/CAMPO/OBSERVACAO",
    "12 - ALCOOL/GAS NATURAL VEICULAR",
    "13 - GASOLINA/GAS NATURAL VEICULAR",
    "14 - DIESEL/GAS NATURAL VEICULAR",
    "15 - GAS NATURAL VEICULAR",
    "16 - ALCOOL/GASOLINA",
    "17 - GASOLINA/ALCOOL/GAS NATURAL",
    "18 - GASOLINA/ELETRICO",
};

// The whole text as a decimal integer; 0 when it is not one.
int DecimalOrZero(std::string_view Text) {
  int value = 0;
  const char* end = Text.data() + Text.size();
  auto [ptr, ec] = std::from_chars(Text.data(), end, value);
  // Both tests are needed: "1A" parses as 1 but stops before the end, and "" fails outright; each
  // gives 0, which is no fuel code.
  return ec == std::errc() && ptr == end ? value : 0;
}

}  // namespace

std::string TveicProd::CombDescricao() const {
  const int code = DecimalOrZero(tpComb);
  // The table starts at code 1, so the index is one less: "16" and "016" both reach entry 15. The
  // range test comes first because 0 would give index -1.
  if (code >= 1 && code <= static_cast<int>(CombDescricoes.size())) return std::string(CombDescricoes[code - 1]);
  return tpComb;
}

}  // namespace quil
