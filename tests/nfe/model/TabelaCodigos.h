#pragma once
// Expected code tables, written out member by member, and the checks every
// table-style conversion must pass.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/model/Conversao.h"

namespace quil::teste {

enum class Sentido { Ambos, Escreve, Le };

struct Linha {
  int Ordinal;
  std::string Codigo;
  Sentido Direcao = Sentido::Ambos;
};

struct TabelaEsperada {
  std::string Nome;
  std::function<std::string(int)> ParaTexto;
  std::function<int(bool&, std::string_view)> ParaValor;  // empty: no text direction
  // The members that write, in declaration order, then any rows that only
  // read and the "not given" row (ordinal 255).
  std::vector<Linha> Linhas;
  int Padrao = 0;
};

template <typename E>
struct LinhaDe {
  E Valor;
  std::string Codigo;
  Sentido Direcao = Sentido::Ambos;
};

template <typename E>
TabelaEsperada Tabela(std::string nome, std::string (*paraTexto)(E), E (*paraValor)(bool&, std::string_view),
                      std::vector<LinhaDe<E>> linhas, E padrao) {
  TabelaEsperada t;
  t.Nome = std::move(nome);
  t.ParaTexto = [paraTexto](int o) { return paraTexto(static_cast<E>(o)); };
  if (paraValor)
    t.ParaValor = [paraValor](bool& ok, std::string_view s) { return static_cast<int>(Ordinal(paraValor(ok, s))); };
  for (auto& l : linhas) t.Linhas.push_back({static_cast<int>(Ordinal(l.Valor)), std::move(l.Codigo), l.Direcao});
  t.Padrao = static_cast<int>(Ordinal(padrao));
  return t;
}

inline std::ostream& operator<<(std::ostream& os, const TabelaEsperada& t) { return os << t.Nome; }

}  // namespace quil::teste
