/*
 * Computes a check digit by weighting a document's characters from right to left, summing the
 * products and reducing the sum modulo 11 or 10. Settings go in first, then Calcular leaves the
 * sum, remainder and digit in fields for reading. Modulo11 wraps that sequence for one-off use.
 */
#include "foundation/validators/QuilCalcDigito.h"

#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

// A product of two or more decimal digits counts as the sum of its first two.
int64_t SumOfLeadingDigits(int64_t product) {
  while (product >= 100) product /= 10;
  return product / 10 + product % 10;
}

int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

void TQuilCalcDigito::CalculoPadrao() {
  FMultiplicadorInicial = 2;
  FMultiplicadorFinal = 9;
  FMultiplicadorAtual = 0;
  FFormulaDigito = TQuilCalcDigFormula::frModulo11;
}

void TQuilCalcDigito::Calcular() {
  FSomaDigitos = 0;
  FDigitoFinal = 0;
  FModuloFinal = 0;

  const bool rising = FMultiplicadorInicial <= FMultiplicadorFinal;
  // A current weight outside the range, such as 0 with 2 to 9, means starting at the initial one.
  // A falling range always starts there, since no value can pass this test.
  int64_t weight = (FMultiplicadorInicial <= FMultiplicadorAtual && FMultiplicadorAtual <= FMultiplicadorFinal)
                       ? FMultiplicadorAtual
                       : FMultiplicadorInicial;

  const std::u32string chars = Utf8ToU32(FDocumento);
  // Products and the sum are 32-bit quantities that wrap around, so no
  // document or weight setting can overflow them.
  uint32_t sum = 0;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
    // A character that is not a digit still counts and uses up a weight: '.' gives 46 - 48 = -2.
    int64_t product = Wrap32((static_cast<int64_t>(*it) - 48) * weight);
    // 8 * 2 = 16 adds 7.
    if (FFormulaDigito == TQuilCalcDigFormula::frModulo10 && product > 9) product = SumOfLeadingDigits(product);
    sum += static_cast<uint32_t>(product);
    if (rising) {
      if (++weight > FMultiplicadorFinal) weight = FMultiplicadorInicial;
    } else {
      if (--weight < FMultiplicadorFinal) weight = FMultiplicadorInicial;
    }
  }
  FSomaDigitos = static_cast<int32_t>(sum);

  switch (FFormulaDigito) {
    case TQuilCalcDigFormula::frModulo11:
      FModuloFinal = FSomaDigitos % 11;
      // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both yield 0.
      FDigitoFinal = FModuloFinal > 1 ? 11 - FModuloFinal : 0;
      break;
    case TQuilCalcDigFormula::frModulo10PIS:
      FModuloFinal = FSomaDigitos % 11;
      FDigitoFinal = 11 - FModuloFinal;
      if (FDigitoFinal >= 10) FDigitoFinal = 0;
      break;
    case TQuilCalcDigFormula::frModulo10:
      FModuloFinal = FSomaDigitos % 10;
      FDigitoFinal = 10 - FModuloFinal;
      if (FDigitoFinal == 10) FDigitoFinal = 0;
      break;
  }
}

// "123" with weights 2 to 9 sums 3*2 + 2*3 + 1*4 = 16, remainder 5, giving "6".
std::string Modulo11(std::string_view Documento, int32_t Peso, int32_t Base) {
  TQuilCalcDigito calc;
  calc.SetDocumento(Documento);
  calc.SetMultiplicadorInicial(Peso);
  calc.SetMultiplicadorFinal(Base);
  calc.SetFormulaDigito(TQuilCalcDigFormula::frModulo11);
  calc.SetMultiplicadorAtual(0);
  calc.Calcular();
  return std::to_string(calc.DigitoFinal());
}

}  // namespace quil
