// The older framework's free functions: access-key check digits and verdicts
// against the npm validator's table, the parts read from a key, zero padding
// that keeps the last digits, the offset search and the text filter.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/ChavesAcessoNpm.h"
#include "xml/Auxiliar.h"

// Inside the framework's own namespace, so that its names need no
// using-directive that would reach the other sources of a batch.
namespace quil::qmt {
namespace {

TEST(ChaveAcessoQmt, AgreesWithTheNpmValidatorTable) {
  test::ConfereComTabelaNpm(&GerarDigito, &ValidarChave, [](const test::ChaveAcessoNpm& c) {
    EXPECT_EQ(ValidarCodigoUF(std::stoi(c.Chave.substr(0, 2))), c.UF) << c.Chave;
    EXPECT_EQ(ValidarAAMM(c.Chave.substr(2, 4)), c.AAMM) << c.Chave;
    EXPECT_EQ(ValidarCNPJ(ExtrairCNPJCPFChaveAcesso(c.Chave)), c.CNPJ) << c.Chave;
  });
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
  // Model, series, number (position 30 is its fourth digit) and emission type.
  struct Emitente {
    const char *modelo, *serie, *numero, *tipo;
    bool cpf;
  };
  for (const Emitente& c : {Emitente{"55", "900", "000000123", "1", false},
                            // Emission type 3: position 30 tells a CPF ("2").
                            {"65", "001", "000020123", "3", true},
                            {"65", "001", "000010123", "3", false},
                            {"57", "001", "000000123", "3", true},
                            {"57", "001", "000000123", "1", false},
                            {"58", "930", "000000123", "1", true},
                            {"58", "910", "000000123", "1", false}})
    EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(emitenteCPF + c.modelo + c.serie + c.numero + c.tipo + "12345678" + "0"),
              c.cpf ? "90483926086" : "00090483926086")
        << c.modelo << " " << c.serie << " " << c.tipo;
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
}  // namespace quil::qmt
