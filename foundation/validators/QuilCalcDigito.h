#pragma once
// Weighted-sum check digits: the characters of a text are read from the right,
// each weighed by a cycling multiplier, and the sum becomes one digit.
#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

enum class TQuilCalcDigFormula : uint8_t {
  frModulo11,     // sum mod 11; 0 for remainders 0 and 1, else 11 - remainder
  frModulo10PIS,  // sum mod 11; 11 - remainder, 0 when that is 10 or 11
  frModulo10,     // digit sums of the products; sum mod 10; 10 - remainder, 0 for 10
};

class TQuilCalcDigito {
public:
  TQuilCalcDigito() = default;

  int32_t MultiplicadorInicial() const { return FMultiplicadorInicial; }
  void SetMultiplicadorInicial(int32_t v) { FMultiplicadorInicial = v; }
  int32_t MultiplicadorFinal() const { return FMultiplicadorFinal; }
  void SetMultiplicadorFinal(int32_t v) { FMultiplicadorFinal = v; }
  // Honoured only while it lies inside a rising cycle; a value left here by one
  // caller shifts the weights of the next until CalculoPadrao resets it.
  int32_t MultiplicadorAtual() const { return FMultiplicadorAtual; }
  void SetMultiplicadorAtual(int32_t v) { FMultiplicadorAtual = v; }
  TQuilCalcDigFormula FormulaDigito() const { return FFormulaDigito; }
  void SetFormulaDigito(TQuilCalcDigFormula v) { FFormulaDigito = v; }
  const std::string& Documento() const { return FDocumento; }
  void SetDocumento(std::string_view v) { FDocumento = v; }

  int32_t DigitoFinal() const { return FDigitoFinal; }
  int32_t SomaDigitos() const { return FSomaDigitos; }
  int32_t ModuloFinal() const { return FModuloFinal; }

  // Weights 2..9 from the right under modulus 11; Documento is kept.
  void CalculoPadrao();
  void Calcular();

private:
  int32_t FMultiplicadorInicial = 2;
  int32_t FMultiplicadorFinal = 9;
  int32_t FMultiplicadorAtual = 0;
  TQuilCalcDigFormula FFormulaDigito = TQuilCalcDigFormula::frModulo11;
  std::string FDocumento;
  int32_t FDigitoFinal = 0;
  int32_t FSomaDigitos = 0;
  int32_t FModuloFinal = 0;
};

// The modulus-11 digit of Documento with weights cycling from Peso to Base,
// as its one-character decimal text.
std::string Modulo11(std::string_view Documento, int32_t Peso, int32_t Base);

}  // namespace quil
