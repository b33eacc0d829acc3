// The older framework's free functions: access-key check digits and verdicts
// against the npm validator's table, the parts read from a key, zero padding
// that keeps the last digits, the offset search and the text filter.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "xml/Auxiliar.h"

namespace quil {
namespace {

using namespace qmt;

// Check digits and verdicts of an npm access-key validator, kept as a table:
// built once with the package br-validate-dfe-access-key installed outside
// the repository (node, 400 random bodies of valid and invalid states,
// months and CNPJs, each with its ten possible endings; columns: key, then
// the package's verdict on the check digit, the state, the month and the
// CNPJ).
TEST(ChaveAcessoQmt, AgreesWithTheNpmValidatorTable) {
  std::ifstream in(QUIL_TEST_DATA_DIR "/chaves_acesso_npm.tsv");
  ASSERT_TRUE(in);
  std::string linha;
  int linhas = 0, validas = 0;
  while (std::getline(in, linha)) {
    if (linha.empty() || linha[0] == '#') continue;
    std::istringstream campos(linha);
    std::string chave;
    int dv = 0, uf = 0, aamm = 0, cnpj = 0;
    campos >> chave >> dv >> uf >> aamm >> cnpj;
    ++linhas;
    int digito = -1;
    ASSERT_TRUE(GerarDigito(digito, chave.substr(0, 43))) << chave;
    EXPECT_EQ(digito == chave[43] - '0', dv == 1) << chave;
    EXPECT_EQ(ValidarCodigoUF(std::stoi(chave.substr(0, 2))), uf == 1) << chave;
    EXPECT_EQ(ValidarAAMM(chave.substr(2, 4)), aamm == 1) << chave;
    EXPECT_EQ(ValidarCNPJ(ExtrairCNPJCPFChaveAcesso(chave)), cnpj == 1) << chave;
    const bool valida = dv && uf && aamm && cnpj;
    validas += valida;
    EXPECT_EQ(ValidarChave(chave), valida) << chave;
  }
  EXPECT_EQ(linhas, 4000);
  EXPECT_GT(validas, 250);
}

// Where these rules knowingly go beyond the table's four checks. Check digits
// of these keys were computed apart (modulo 11, weights 2 to 9 from the right).
TEST(ChaveAcessoQmt, DeliberateDifferencesFromTheTablesRules) {
  // A CPF issuer: NF-e series 920 puts an 11-digit CPF right-aligned where a
  // CNPJ goes; read as a CNPJ those digits fail.
  const std::string cpf = "35240300090483926086559200000001231123456782";
  EXPECT_TRUE(ValidarChave(cpf));
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(cpf), "90483926086");
  EXPECT_FALSE(ValidarCNPJ(cpf.substr(6, 14)));
  // Every non-digit is dropped before the key is judged.
  EXPECT_TRUE(ValidarChave("NFe 3524 0300 0904 8392 6086 5592 0000 0001 2311 2345 6782"));
  // The year is not checked, only the month.
  EXPECT_TRUE(ValidarChave("35991206157250000116550010000001231123456787"));
  // Neither is the model.
  EXPECT_TRUE(ValidarChave("35240306157250000116990010000001231123456787"));
}

TEST(ChaveAcessoQmt, EdgeCases) {
  // A key the table judges valid on every count.
  const std::string valida = "23511224673277981543650747463268944871084574";
  int digito = -1;
  EXPECT_TRUE(GerarDigito(digito, valida.substr(0, 43)));
  EXPECT_EQ(digito, 4);
  digito = -1;
  EXPECT_FALSE(GerarDigito(digito, valida.substr(0, 42)));
  EXPECT_EQ(digito, 0);
  // 44 digits: the digit of the first 43, and false.
  digito = -1;
  EXPECT_FALSE(GerarDigito(digito, valida));
  EXPECT_EQ(digito, 4);

  EXPECT_TRUE(ValidarChave(valida));
  EXPECT_TRUE(ValidarChave("2351.1224.6732.7798.1543 6507 4746 3268 9448 7108 4574"));
  EXPECT_FALSE(ValidarChave(valida.substr(0, 43) + "5"));
  EXPECT_FALSE(ValidarChave(valida.substr(0, 43)));
  EXPECT_FALSE(ValidarChave(""));
  // Month 13 with a correct check digit.
  EXPECT_FALSE(ValidarChave("35241306157250000116550010000001231123456784"));
  EXPECT_TRUE(ValidarChave("35241206157250000116550010000001231123456780"));

  for (int codigo : {12, 27, 16, 13, 29, 23, 53, 32, 52, 21, 51, 50, 31, 15, 25,
                     41, 26, 22, 33, 24, 43, 11, 14, 42, 35, 28, 17, 90, 91})
    EXPECT_TRUE(ValidarCodigoUF(codigo)) << codigo;
  for (int codigo : {10, 9, 1, 2, 0, -35, 351, 100}) EXPECT_FALSE(ValidarCodigoUF(codigo)) << codigo;

  for (auto [aamm, ok] : {std::pair{"2400", false},
                          {"24 1", false},
                          {"9912", true},
                          {"2401", true},
                          {"2413", false},
                          {"241", false},
                          {"24012", false},
                          {"", false}})
    EXPECT_EQ(ValidarAAMM(aamm), ok) << aamm;

  EXPECT_TRUE(ValidarCNPJ("06.157.250/0001-16"));
  EXPECT_FALSE(ValidarCNPJ("06.157.250/0001-17"));
  EXPECT_TRUE(ValidarCPF("904.839.260-86"));
  EXPECT_FALSE(ValidarCPF("904.839.260-87"));
  EXPECT_TRUE(ValidarNumeros("0123"));
  EXPECT_FALSE(ValidarNumeros(""));
  EXPECT_FALSE(ValidarNumeros("12a"));
}

TEST(ChaveAcessoQmt, PartsReadFromAKey) {
  // State, YYMM, issuer, model, series, number, emission type, code, digit.
  const std::string emitenteCPF = std::string("35") + "2403" + "00090483926086";
  const std::string serie920 = emitenteCPF + "55" + "920" + "000000123" + "1" + "12345678" + "0";
  EXPECT_EQ(ExtrairModeloChaveAcesso(serie920), "55");
  EXPECT_EQ(ExtrairSerieChaveAcesso(serie920), 920);
  EXPECT_EQ(ExtrairTipoEmissaoChaveAcesso(serie920), 1);
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(serie920), "90483926086");
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(emitenteCPF + "55" + "900" + "000000123" + "1" + "12345678" + "0"),
            "00090483926086");
  // Emission type 3: position 30 tells a CPF ("2").
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(emitenteCPF + "65" + "001" + "000020123" + "3" + "12345678" + "0"),
            "90483926086");
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(emitenteCPF + "65" + "001" + "000010123" + "3" + "12345678" + "0"),
            "00090483926086");
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(emitenteCPF + "57" + "001" + "000000123" + "3" + "12345678" + "0"),
            "90483926086");
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(emitenteCPF + "57" + "001" + "000000123" + "1" + "12345678" + "0"),
            "00090483926086");
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(emitenteCPF + "58" + "930" + "000000123" + "1" + "12345678" + "0"),
            "90483926086");
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(emitenteCPF + "58" + "910" + "000000123" + "1" + "12345678" + "0"),
            "00090483926086");
  // Model 59: a nine-digit series and no emission type.
  const std::string sat =
      std::string("35") + "2403" + "06157250000116" + "59" + "900012345" + "000001" + "123456" + "5";
  EXPECT_EQ(ExtrairSerieChaveAcesso(sat), 900012345);
  EXPECT_EQ(ExtrairTipoEmissaoChaveAcesso(sat), 0);
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(sat), "06157250000116");
  // Models 55 to 58 read the issuer from the key as written; any other model
  // from its digits.
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso("35-24-06157250000116550011"), "06157250000116");
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso("3524-0306157250000116-99-001"), "06157250000116");
  EXPECT_EQ(ExtrairSerieChaveAcesso("3524-0306157250000116-99-001"), 1);
  EXPECT_EQ(ExtrairTipoEmissaoChaveAcesso("3524"), 0);
}

TEST(TextoQmt, PaddingSearchAndFilter) {
  struct Zeros {
    int numero, tamanho;
    const char* esperado;
  };
  for (const Zeros& c : {Zeros{7, 3, "007"},
                         {12345, 3, "345"},
                         {-5, 4, "00-5"},
                         {5, 0, ""},
                         {5, -2, ""},
                         {0, 1, "0"},
                         {-2147483647 - 1, 12, "0-2147483648"}})
    EXPECT_EQ(IntToStrZero(c.numero, c.tamanho), c.esperado) << c.numero << " " << c.tamanho;

  EXPECT_EQ(RetornarPosEx("ab", "abcab", 1), 1);
  EXPECT_EQ(RetornarPosEx("ab", "abcab", 2), 4);
  EXPECT_EQ(RetornarPosEx("ab", "abcab", 4), 4);
  EXPECT_EQ(RetornarPosEx("ab", "abcab", 5), 0);
  EXPECT_EQ(RetornarPosEx("ab", "abcab", 99), 0);
  EXPECT_EQ(RetornarPosEx("AB", "abcab", 1), 0);
  EXPECT_EQ(RetornarPosEx("b", "çab", 2), 3);
  EXPECT_EQ(RetornarPosEx("ab", "abcab", 0), 1);

  struct Filtro {
    bool espacos;
    std::string texto;
    bool acentos, quebras;
    std::string quebra, esperado;
  };
  for (const Filtro& c : {
           Filtro{true, " a  &  b ", false, false, "", "a &amp; b"},
           {false, " a  &  b ", false, false, "", "a  &amp;  b"},
           {false, R"(<x a="1" b='2'>)", false, false, "", "&lt;x a=&quot;1&quot; b=&#39;2&#39;&gt;"},
           {true, "ação\r\nlinha", true, true, ";", "acao;linha"},
           {false, "a\nb", false, false, ";", "a\nb"},
           // Characters the Windows code page lacks are kept.
           {true, "ação € 日本 ☃ &", false, true, ";", "ação € 日本 ☃ &amp;"},
       })
    EXPECT_EQ(FiltrarTextoXML(c.espacos, c.texto, c.acentos, c.quebras, c.quebra), c.esperado) << c.texto;
}

}  // namespace
}  // namespace quil
