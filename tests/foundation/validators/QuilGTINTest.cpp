/*
 * Checks GTIN validation in three layers: the check digit, the accepted lengths and characters,
 * and the three-digit GS1 prefix. An empty message means the code is accepted, both from the free
 * functions and from TQuilValidador. The last test walks all prefixes from 0 to 999 and compares
 * the lookup table with an independent list of refused ranges. It then builds a full code for each
 * prefix, so the table and the check that uses it cannot drift apart.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/validators/QuilGTIN.h"
#include "foundation/validators/QuilValidador.h"

using namespace quil;

TEST(GTIN, CheckDigitMessagesAndLengths) {
  const std::pair<const char*, const char*> casos[] = {
      {"7891000315507", ""},
      {"17891000315504", ""},
      {"03612345675", "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres."},
      {"036000291452", ""},
      {"96312346", ""},
      {"123456789", "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres."},
      {"789A", "Código GTIN inválido, o código GTIN deve conter somente números."},
      {"7891000315508", "Código GTIN inválido."},
  };
  for (const auto& [codigo, msg] : casos) EXPECT_EQ(ValidarGTIN(codigo), msg) << codigo;
  TQuilValidador v;
  v.SetTipoDocto(TQuilValTipoDocto::docGTIN);
  // With this flag the error text also carries the expected digit, which DigitoCalculado returns
  // on its own.
  v.SetExibeDigitoCorreto(true);
  v.SetDocumento("7891000315508");
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "Código GTIN inválido. Dígito calculado: 7");
  EXPECT_EQ(v.DigitoCalculado(), "7");
}

TEST(GTIN, CalcularDV) {
  // Weights 3 and 1 alternate from the right: the sum is 73, and 80 - 73 = 7. The next case puts a
  // 1 in front, which weighs 3, so 76 gives 4.
  EXPECT_EQ(CalcularDV("789100031550"), "7");
  EXPECT_EQ(CalcularDV("1789100031550"), "4");
  EXPECT_EQ(CalcularDV("9631234"), "6");
  EXPECT_EQ(CalcularDV(""), "0");
  EXPECT_EQ(CalcularDV("00000000000001"), "0");  // cut to its first 13 characters, the 1 dropped
}

TEST(GTIN, Prefixes) {
  const std::pair<const char*, std::string> casos[] = {
      {"7891000315507", ""},  // Brasil
      {"17891000315504", ""}, {"18912345678907", "Prefixo \"891\" do GTIN \"18912345678907\" informado inválido"},
      {"96312346", ""},       // Global Office (GTIN-8s)
      {"036000291452", ""},   // prefix 003
      {"2001234567893", ""},  // restricted circulation counts
  };
  // The prefix is read as if the code were a GTIN-13: a 14-digit code skips its first digit (1
  // 789...), and a 12-digit one gains a leading zero (036... reads as 003).
  for (const auto& [codigo, msg] : casos) EXPECT_EQ(ValidarPrefixoGTIN(codigo), msg) << codigo;
  // The message carries the code as typed.
  EXPECT_EQ(ValidarPrefixoGTIN(" 1891234567890.7"), "Prefixo \"891\" do GTIN \" 1891234567890.7\" informado inválido");
  // Prefix 189 is refused too, but the body 189123456789 needs the digit 1, not 0. The plain
  // message shows that the check digit is judged before the prefix.
  EXPECT_EQ(ValidarPrefixoGTIN("1891234567890"), "Código GTIN inválido.");
}

TEST(GTIN, PrefixTableAccepts701Prefixes) {
  EXPECT_EQ(GS1Prefixos().size(), 127u);
  // The refused ranges are inclusive at both ends and hold 299 prefixes, which leaves the 701
  // expected at the end. A change to the prefix table needs the matching change here and in both
  // totals.
  const std::set<int> recusados = [] {
    std::set<int> r;
    const std::pair<int, int> faixas[] = {
        {140, 199}, {381, 382}, {384, 384}, {386, 386}, {388, 388}, {390, 399}, {441, 449}, {472, 473}, {510, 519},
        {522, 527}, {532, 534}, {536, 538}, {550, 559}, {561, 568}, {580, 589}, {591, 593}, {595, 598}, {602, 602},
        {605, 607}, {610, 610}, {612, 612}, {614, 614}, {617, 617}, {630, 639}, {650, 689}, {710, 728}, {747, 749},
        {751, 753}, {756, 758}, {772, 772}, {774, 774}, {776, 776}, {781, 783}, {785, 785}, {787, 788}, {791, 799},
        {851, 857}, {861, 864}, {866, 866}, {881, 883}, {886, 887}, {889, 889}, {891, 892}, {894, 895}, {897, 898},
        {920, 929}, {952, 954}, {956, 957}, {959, 959}, {970, 976}, {985, 989}};
    for (auto [a, b] : faixas)
      for (int p = a; p <= b; ++p) r.insert(p);
    return r;
  }();
  int aceitos = 0;
  for (int p = 0; p < 1000; ++p) {
    const bool aceito = ProcurarPrefixoGS1(p) != nullptr;
    aceitos += aceito;
    EXPECT_EQ(aceito, !recusados.contains(p)) << p;
    // And through the check itself, with a GTIN-13 of that prefix.
    std::string corpo = std::to_string(1000 + p).substr(1) + "123456789";
    // Adding 1000 and dropping the first character pads the prefix to three digits, so 7 becomes
    // 007. The check digit is computed, so only the prefix can cause a refusal.
    EXPECT_EQ(ValidarPrefixoGTIN(corpo + CalcularDV(corpo)).empty(), aceito) << p;
  }
  EXPECT_EQ(aceitos, 701);
  EXPECT_EQ(ProcurarPrefixoGS1(789)->Name, std::string("GS1 Brasil"));
  EXPECT_TRUE(ProcurarPrefixoGS1(250)->Restricted);
}
