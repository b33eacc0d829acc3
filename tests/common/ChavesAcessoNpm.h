#pragma once
// The access keys judged by an npm validator, kept as a table
// (tests/data/chaves_acesso_npm.tsv): built once with the package
// br-validate-dfe-access-key installed outside the repository (node, 400
// random bodies of valid and invalid states, months and CNPJs, each with its
// ten possible endings; columns: key, then the package's verdict on the check
// digit, the state, the month and the CNPJ).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quil::test {

struct ChaveAcessoNpm {
  std::string Chave;
  bool Digito = false, UF = false, AAMM = false, CNPJ = false;
  bool Valida() const { return Digito && UF && AAMM && CNPJ; }
};

inline std::vector<ChaveAcessoNpm> ChavesAcessoNpm() {
  std::vector<ChaveAcessoNpm> chaves;
  std::ifstream in(QUIL_TEST_DATA_DIR "/chaves_acesso_npm.tsv");
  EXPECT_TRUE(in) << "chaves_acesso_npm.tsv";
  for (std::string linha; std::getline(in, linha);) {
    if (linha.empty() || linha[0] == '#') continue;
    std::istringstream campos(linha);
    ChaveAcessoNpm chave;
    campos >> chave.Chave >> chave.Digito >> chave.UF >> chave.AAMM >> chave.CNPJ;
    chaves.push_back(chave);
  }
  return chaves;
}

// Every key of the table through a framework's check digit and verdict:
// GerarDigito(int&, key) and ValidarChave(key) must agree with the package;
// Mais(row) checks what else the caller reads from a key.
template <class Gerar, class Validar, class Mais>
void ConfereComTabelaNpm(Gerar GerarDigito, Validar ValidarChave, Mais mais) {
  const std::vector<ChaveAcessoNpm> chaves = ChavesAcessoNpm();
  ASSERT_EQ(chaves.size(), 4000u);
  int validas = 0;
  for (const ChaveAcessoNpm& c : chaves) {
    int digito = -1;
    ASSERT_TRUE(GerarDigito(digito, c.Chave.substr(0, 43))) << c.Chave;
    EXPECT_EQ(digito == c.Chave[43] - '0', c.Digito) << c.Chave;
    EXPECT_EQ(ValidarChave(c.Chave), c.Valida()) << c.Chave;
    validas += c.Valida();
    mais(c);
  }
  EXPECT_GT(validas, 250);
}

}  // namespace quil::test
