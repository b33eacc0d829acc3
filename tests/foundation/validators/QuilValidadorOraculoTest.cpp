// Verdicts of independent validators on thousands of valid numbers and their
// single-character mutations.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "foundation/validators/QuilValidador.h"
#include "tests/common/Oracle.h"

using namespace quil;
using T = TQuilValTipoDocto;

namespace {

struct Linha {
  std::string tipo, numero;
  bool valido;
};

std::vector<Linha> Ler(std::istream& in) {
  std::vector<Linha> linhas;
  std::string tipo, numero, valido;
  while (std::getline(in, tipo, '\t') && std::getline(in, numero, '\t') && std::getline(in, valido))
    linhas.push_back({tipo, numero, valido == "1"});
  return linhas;
}

void Compara(const std::vector<Linha>& linhas, const std::map<std::string, T>& tipos,
             bool (*diferencaDeliberada)(const Linha&)) {
  std::map<std::string, int> contagem;
  for (const Linha& l : linhas) {
    const auto it = tipos.find(l.tipo);
    ASSERT_NE(it, tipos.end()) << l.tipo;
    const bool nosso = ValidarDocumento(it->second, l.numero).empty();
    if (diferencaDeliberada(l)) {
      EXPECT_NE(nosso, l.valido) << l.tipo << " " << l.numero;
      continue;
    }
    EXPECT_EQ(nosso, l.valido) << l.tipo << " " << l.numero;
    ++contagem[l.tipo + (l.valido ? " valid" : " invalid")];
  }
  for (const auto& [tipo, _] : tipos) {
    EXPECT_GT(contagem[tipo + " valid"], 300) << tipo;
    EXPECT_GT(contagem[tipo + " invalid"], 300) << tipo;
  }
}

}  // namespace

// Debian's python3-stdnum, run at test time. Deliberate difference: a CPF of
// eleven equal digits passes its check digits but is refused here.
TEST(ValidadorOraculo, AgreesWithStdnum) {
  const test::RunResult oraculo = test::Run({"/usr/bin/python3", QUIL_TEST_DATA_DIR "/oraculo_stdnum.py"});
  ASSERT_EQ(oraculo.ExitStatus, 0) << "python3-stdnum is needed (scripts/setup.sh installs it)";
  std::istringstream in(oraculo.Output);
  const auto linhas = Ler(in);
  ASSERT_GT(linhas.size(), 20000u);
  Compara(linhas, {{"CPF", T::docCPF}, {"CNPJ", T::docCNPJ}, {"GTIN", T::docGTIN}, {"LUHN", T::docCartaoCredito}},
          [](const Linha& l) {
            return l.tipo == "CPF" && l.numero != "00000000000" &&
                   l.numero.find_first_not_of(l.numero[0]) == std::string::npos;
          });
}

// A table built once, at development time, by an npm validator package
// installed outside the repository (validadores_npm.tsv: valid numbers found
// by trying every check ending of random bodies, alphanumeric bodies for the
// CNPJ, and single-character mutations of them, each with the package's verdict).
TEST(ValidadorOraculo, AgreesWithTheFixtureTable) {
  std::ifstream in(QUIL_TEST_DATA_DIR "/validadores_npm.tsv");
  ASSERT_TRUE(in);
  const auto linhas = Ler(in);
  ASSERT_GT(linhas.size(), 7000u);
  Compara(linhas,
          {{"CNH", T::docCNH},
           {"PIS", T::docPIS},
           {"RENAVAM", T::docRenavam},
           {"CAEPF", T::docCAEPF},
           {"CNPJ", T::docCNPJ}},
          [](const Linha&) { return false; });
}
