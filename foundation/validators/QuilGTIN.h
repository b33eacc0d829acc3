#pragma once
// GS1 check digits and company prefixes of product codes (GTIN-8/12/13/14).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quil {

struct TQuilGS1Prefixo {
  int32_t From;     // first three-digit prefix of the range
  int32_t To;       // last prefix, inclusive
  bool Restricted;  // restricted circulation or special numbering
  const char* Name;
};

// The prefix ranges, in the order they are searched.
std::span<const TQuilGS1Prefixo> GS1Prefixos();
// The first range holding the prefix, or nullptr.
const TQuilGS1Prefixo* ProcurarPrefixoGS1(int32_t Prefixo);

// The check digit of a code body given without its check digit.
std::string CalcularDV(std::string_view ACodigoGTIN);

}  // namespace quil
