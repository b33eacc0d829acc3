/*
 * Checks the generic conversions between enum values and codes on small tables that have repeated
 * and empty entries on purpose. A TTabelaCodigos is searched without regard to case, its last
 * matching row wins, and a flag reports failure. An array of names is searched exactly, its
 * positions stand for the ordinals, and a text it lacks raises.
 */
#include <gtest/gtest.h>

#include "foundation/util/QuilBase.h"
#include "nfe/model/Conversao.h"

namespace quil {
namespace {

enum class TCor : std::uint8_t { corAzul, corVerde, corRoxo, corSemCodigo };

// "az" stands twice, in two cases and with two values, and corVerde has two codes, so taking the
// first row or the last gives different answers. corSemCodigo has no row.
constexpr TTabelaCodigos<TCor, 4> kCores{
    {{"az", TCor::corVerde}, {"AZ", TCor::corAzul}, {"vd", TCor::corVerde}, {"", TCor::corRoxo}}};

TEST(ConversaoTabela, ValueToTextTakesTheLastRowHoldingTheValue) {
  EXPECT_EQ(EnumeradoToStr(TCor::corVerde, kCores), "vd");
  EXPECT_EQ(EnumeradoToStr(TCor::corAzul, kCores), "AZ");
  EXPECT_EQ(EnumeradoToStr(TCor::corSemCodigo, kCores), "");
  EXPECT_EQ(EnumeradoToStr(NaoInformado<TCor>, kCores), "");
}

TEST(ConversaoTabela, TextToValueIgnoresCaseAndTakesTheLastMatch) {
  struct Caso {
    std::string_view texto;
    TCor valor;
    bool ok;
  };
  // A text without a match clears ok and gives corVerde, the value of the first row, not corAzul,
  // the zero of the enum. Spaces are not trimmed.
  const Caso casos[] = {
      {"az", TCor::corAzul, true},  {"Az", TCor::corAzul, true},    {"VD", TCor::corVerde, true},
      {"", TCor::corRoxo, true},    {" vd", TCor::corVerde, false}, {"vd ", TCor::corVerde, false},
      {"x", TCor::corVerde, false},
  };
  for (const auto& c : casos) {
    // Starts as the opposite of what is expected, so a conversion that left it alone would be
    // caught.
    bool ok = !c.ok;
    EXPECT_EQ(StrToEnumerado(ok, c.texto, kCores), c.valor) << '"' << c.texto << '"';
    EXPECT_EQ(ok, c.ok) << '"' << c.texto << '"';
  }
}

constexpr std::array<std::string_view, 3> kTamanhos{"", "P", "G"};
enum class TTamanho : std::uint8_t { tmNenhum, tmP, tmG };

TEST(ConversaoArray, ExactFirstMatchOrRaise) {
  EXPECT_EQ(StrToEnumeradoExato<TTamanho>("G", kTamanhos, "TTamanho"), TTamanho::tmG);
  EXPECT_EQ(StrToEnumeradoExato<TTamanho>("", kTamanhos, "TTamanho"), TTamanho::tmNenhum);
  for (std::string_view texto : {"g", " G", "G ", "M"}) {
    try {
      StrToEnumeradoExato<TTamanho>(texto, kTamanhos, "TTamanho");
      ADD_FAILURE() << texto;
    } catch (const EQuilException& e) {
      EXPECT_EQ(e.Message(), "Valor string inválido para TTamanho: " + std::string(texto));
    }
  }
  EXPECT_EQ(EnumeradoToStr2(TTamanho::tmP, kTamanhos), "P");
  EXPECT_EQ(EnumeradoToStr2(NaoInformado<TTamanho>, kTamanhos), "");
}

}  // namespace
}  // namespace quil
