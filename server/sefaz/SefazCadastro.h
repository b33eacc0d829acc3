#pragma once
// The taxpayer register at the stand-in tax authority: the entries the
// tests give it (infCad elements), found by state and IE, CNPJ or CPF. A
// query that finds any is 111 with them; none, 259. Mato Grosso on layout
// 4.00 takes the query only as "consultaCadastro" with "nfeDadosMsg"
// inside, every other state only with "nfeDadosMsg" as the body element;
// the other form is refused 215.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

struct TSefazTratamento;

class TSefazCadastro {
public:
  // An infCad element, its text as the answer will carry it.
  void Adicionar(std::string_view InfCad);
  TSefazTratamento Tratamento();

private:
  std::mutex FLock;
  std::vector<std::string> FCadastros;
};

}  // namespace quil
