/*
 * Checks the weighted-digit calculator through its setters, Calcular and its result getters, and
 * then the Modulo11 shortcut. Inputs are set first, Calcular runs, and only then are the sum,
 * remainder and digit read, since they are results of that run. Weights go from the rightmost
 * character leftwards and repeat in a cycle between the initial and final multiplier. The cases
 * pin the edges of that cycle, of the formulas and of 32-bit arithmetic.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "foundation/validators/QuilCalcDigito.h"

using namespace quil;

namespace {

struct Caso {
  const char* documento;
  int inicial, final_, atual;
  TQuilCalcDigFormula formula;
  int soma, modulo, digito;
};

}  // namespace

TEST(CalcDigito, StartsWithTheStandardSetting) {
  TQuilCalcDigito c;
  EXPECT_EQ(c.MultiplicadorInicial(), 2);
  EXPECT_EQ(c.MultiplicadorFinal(), 9);
  EXPECT_EQ(c.MultiplicadorAtual(), 0);
  EXPECT_EQ(c.FormulaDigito(), TQuilCalcDigFormula::frModulo11);
  EXPECT_EQ(c.Documento(), "");
  c.Calcular();
  EXPECT_EQ(c.SomaDigitos(), 0);
  EXPECT_EQ(c.DigitoFinal(), 0);
}

TEST(CalcDigito, SumsRemaindersAndDigits) {
  using F = TQuilCalcDigFormula;
  // First row: 8*2 + 7*3 + 6*4 + 5*5 + 4*6 + 3*7 + 2*8 + 1*9 = 156, remainder 2, digit 11 - 2 = 9.
  const Caso casos[] = {
      {"12345678", 2, 9, 0, F::frModulo11, 156, 2, 9},
      {"A", 2, 9, 0, F::frModulo11, 34, 1, 0},  // letters weigh their code - 48
      {"5", 2, 9, 0, F::frModulo11, 10, 10, 1},
      {"11", 2, 9, 0, F::frModulo11, 5, 5, 6},
      {"", 2, 9, 0, F::frModulo11, 0, 0, 0},
      {"", 2, 9, 0, F::frModulo10PIS, 0, 0, 0},  // 11 becomes 0
      {"", 2, 9, 0, F::frModulo10, 0, 0, 0},     // 10 becomes 0
      {"5", 2, 9, 0, F::frModulo10PIS, 10, 10, 1},
      {"6", 2, 9, 0, F::frModulo10PIS, 12, 1, 0},         // 11 - 1 = 10 becomes 0
      {"10000000000", 2, 11, 0, F::frModulo11, 2, 2, 9},  // 11th from the right weighs 2 again
      {"10000000000", 2, 9, 0, F::frModulo11, 4, 4, 7},
      {"1", 2, 9, 5, F::frModulo11, 5, 5, 6},           // MultiplicadorAtual inside the cycle
      {"11", 2, 9, 9, F::frModulo11, 11, 0, 0},         // ... then it wraps to the start
      {"1", 2, 9, 12, F::frModulo11, 2, 2, 9},          // outside: ignored
      {"11", 9, 2, 5, F::frModulo11, 17, 6, 5},         // falling cycle starts at 9
      {"111111111", 9, 2, 0, F::frModulo11, 53, 9, 2},  // 9..2 then wraps to 9
      {"7", 2, 9, 0, F::frModulo10, 5, 5, 5},           // 14 counts as 1 + 4
      {"45", 1, 15, 0, F::frModulo10, 13, 3, 7},        // 5*1 + 4*2
      {"9", 15, 15, 0, F::frModulo10, 4, 4, 6},         // 135 counts as 1 + 3
      {"/", 2, 9, 0, F::frModulo10, -2, -2, 12},        // below '0': negative, no rejection
  };
  for (const Caso& k : casos) {
    TQuilCalcDigito c;
    c.SetDocumento(k.documento);
    c.SetMultiplicadorInicial(k.inicial);
    c.SetMultiplicadorFinal(k.final_);
    c.SetMultiplicadorAtual(k.atual);
    c.SetFormulaDigito(k.formula);
    c.Calcular();
    EXPECT_EQ(c.SomaDigitos(), k.soma) << k.documento << " " << k.inicial << ".." << k.final_;
    EXPECT_EQ(c.ModuloFinal(), k.modulo) << k.documento;
    EXPECT_EQ(c.DigitoFinal(), k.digito) << k.documento;
    EXPECT_EQ(c.Documento(), k.documento);
    // Calcular must leave the caller's starting weight alone; otherwise a second run on the same
    // object could start elsewhere in the cycle.
    EXPECT_EQ(c.MultiplicadorAtual(), k.atual);
  }
}

// Products and sum wrap as 32-bit integers instead of overflowing, whatever
// the weights and however long the document.
TEST(CalcDigito, HugeWeightsWrapInThirtyTwoBits) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  TQuilCalcDigito c;
  c.SetMultiplicadorInicial(kMax);
  c.SetMultiplicadorFinal(kMax);
  c.SetDocumento("99");  // 9 * kMax wraps to 2147483639; twice that wraps to -18
  c.Calcular();
  EXPECT_EQ(c.SomaDigitos(), -18);
  // The remainder keeps the sign of the sum, so -18 % 11 is -7. The digit would be 11 + 7 = 18,
  // and a value that large ends as 0.
  EXPECT_EQ(c.ModuloFinal(), -7);
  EXPECT_EQ(c.DigitoFinal(), 0);

  std::string longo;
  // Each of these characters takes four bytes in UTF-8 but counts as one code point, weighing
  // 1114111 - 48 = 1114063. Times kMax and 5000, the wrapped sum is -5000 * 1114063 + 2^32 =
  // -1275347704; counting bytes would give another result.
  for (int i = 0; i < 5000; ++i) longo += "\U0010FFFF";
  c.SetDocumento(longo);
  c.Calcular();
  EXPECT_EQ(c.SomaDigitos(), -1275347704);
  EXPECT_EQ(c.ModuloFinal(), -4);
  EXPECT_EQ(c.DigitoFinal(), 0);
}

TEST(CalcDigito, CalculoPadraoResetsTheWeightsButKeepsTheDocument) {
  TQuilCalcDigito c;
  c.SetDocumento("12345678");
  c.SetMultiplicadorInicial(1);
  c.SetMultiplicadorFinal(18);
  c.SetMultiplicadorAtual(5);
  c.SetFormulaDigito(TQuilCalcDigFormula::frModulo10);
  // The settings above differ from the standard ones in every field, so the digit 9 below, the
  // same as in the 2..9 modulo 11 case, shows that each was put back.
  c.CalculoPadrao();
  EXPECT_EQ(c.Documento(), "12345678");
  c.Calcular();
  EXPECT_EQ(c.DigitoFinal(), 9);
  EXPECT_EQ(c.MultiplicadorAtual(), 0);
}

TEST(CalcDigito, Modulo11) {
  EXPECT_EQ(Modulo11("12345678", 2, 9), "9");
  EXPECT_EQ(Modulo11("", 2, 9), "0");
  // A 43-digit access-key body: weights 2..9 keep cycling.
  EXPECT_EQ(Modulo11("5206043300991100250655012000000780026730161", 2, 9), "5");
  EXPECT_EQ(Modulo11("11", 1, 18), "8");  // 1*1 + 1*2 = 3
}
