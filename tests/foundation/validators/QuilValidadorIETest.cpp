// State registrations: for every state, registrations are generated from the
// published rules of that state (written here in their usual left-to-right
// form, independently of the validator's weight table); they must pass, and
// each single-digit mutation must get the verdict of the same rules.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/validators/QuilValidador.h"

using namespace quil;

namespace {

// Pairs weights with characters from left to right, starting at inicio. Nothing checks the length,
// so s must hold at least inicio + pesos.size() characters, and those must be digits.
int Soma(const std::string& s, const std::vector<int>& pesos, size_t inicio = 0) {
  int soma = 0;
  for (size_t i = 0; i < pesos.size(); ++i) soma += (s[inicio + i] - '0') * pesos[i];
  return soma;
}
// Gives a digit only for 0 to 9, so callers must fold 10 and 11 away first.
char Dig(int d) { return static_cast<char>('0' + d); }
// 11 - remainder, with 10 and 11 both becoming 0.
int Mod11(int soma) { return 11 - soma % 11 >= 10 ? 0 : 11 - soma % 11; }
// 11 - remainder, with 10 becoming 0 and 11 becoming 1.
int Mod11Menos10(int soma) { return 11 - soma % 11 > 9 ? 11 - soma % 11 - 10 : 11 - soma % 11; }

// One registration form of a state. A state with two forms has two entries of different lengths,
// so a number can match only one of them by size.
struct Regra {
  std::string uf;
  size_t tamanho;
  // Entry i lists what position i may hold; positions past the end of the list are free, and an
  // empty list frees them all.
  std::vector<std::string> inicio;              // the allowed characters of the leading positions
  std::function<void(std::string&)> completar;  // writes the check digits
  // For conditions that tie positions together, which the per-position lists cannot express. By
  // default nothing more is required.
  std::function<bool(const std::string&)> extra = [](const std::string&) { return true; };
};

const std::vector<int> k9a2{9, 8, 7, 6, 5, 4, 3, 2};
// For 15999999 the sum is 9 + 40 + 243 = 292, remainder 6, so the ninth digit is 5.
void Padrao9(std::string& s) { s[8] = Dig(Mod11(Soma(s, k9a2))); }
void DuasDe13(std::string& s) {
  s[11] = Dig(Mod11(Soma(s, {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})));
  // This sum covers the digit written just above, so the order matters. For 01004823001 the first
  // sum is 120, giving 1; the second is then 141, giving 2.
  s[12] = Dig(Mod11(Soma(s, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})));
}
// Multiplying by 10 modulo 11 gives the same digit as 11 minus the remainder, with 10 and 11
// becoming 0. The number of weights also decides where the digit is written. For 24000004 the sum
// is 58, and 580 % 11 = 8.
void Vezes10(std::string& s, const std::vector<int>& pesos) { s[pesos.size()] = Dig(Soma(s, pesos) * 10 % 11 % 10); }

std::vector<Regra> Regras() {
  return {
      {"AC", 9, {"0", "1"}, Padrao9},
      {"AC", 13, {"0", "1"}, DuasDe13},
      {"AL", 9, {"2", "4"}, [](std::string& s) { Vezes10(s, k9a2); }},
      {"AP",
       9,
       {"0", "3"},
       [](std::string& s) {
         int p = 0, d = 0;
         // Comparing as text equals comparing as numbers here, because both sides are eight digits
         // with leading zeros.
         if (s.substr(0, 8) < "03017001")
           p = 5;
         else if (s.substr(0, 8) <= "03019022")
           p = 9, d = 1;
         int v = 11 - (p + Soma(s, k9a2)) % 11;
         // d is used only when the remainder is 0: the digit is then 1 inside the middle range and
         // 0 elsewhere.
         s[8] = Dig(v == 10 ? 0 : v == 11 ? d : v);
       }},
      {"AM", 9, {}, Padrao9},
      {"BA",
       9,
       {},
       [](std::string& s) {
         // The second digit selects the modulus: 0 to 5 and 8 use 10, while 6, 7 and 9 use 11.
         const int m = std::string("0123458").find(s[1]) != std::string::npos ? 10 : 11;
         auto dv = [m](int soma) { return m - soma % m >= 10 ? 0 : m - soma % m; };
         // The last digit comes first, since the one before it depends on it with weight 2. For
         // 0123456 the sum 77 gives 3, then 98 + 2*3 = 104 gives 6, so the number ends in 63.
         s[8] = Dig(dv(Soma(s, {8, 7, 6, 5, 4, 3, 2})));
         s[7] = Dig(dv(Soma(s, {9, 8, 7, 6, 5, 4, 3}) + 2 * (s[8] - '0')));
       }},
      {"CE", 9, {"0"}, Padrao9},
      {"DF", 13, {"0", "78"}, DuasDe13},
      {"ES", 9, {}, Padrao9},
      {"GO",
       9,
       {"12", "0123456789"},
       [](std::string& s) {
         const int r = Soma(s, k9a2) % 11;
         // The ninth character still holds its old value here. That cannot change the choice,
         // because the bounds end in 0 and 9 and so take in every ending of their first eight
         // digits.
         const std::string c = s.substr(0, 9);
         s[8] = Dig(r == 0 ? 0 : r == 1 ? (c >= "101031050" && c <= "101199979" ? 1 : 0) : 11 - r);
       },
       [](const std::string& s) { return s[0] == '2' || s[1] <= '1'; }},
      {"MA", 9, {"1", "2"}, Padrao9},
      {"MT",
       11,
       {},
       [](std::string& s) {
         s[10] = Dig(Mod11(Soma(s, {3, 2, 9, 8, 7, 6, 5, 4, 3, 2})));
       }},
      {"MS", 9, {"2", "8"}, Padrao9},
      {"MG",
       13,
       {},
       [](std::string& s) {
         int soma = 0;
         // The weight 1 appears twice in a row, at the third and fourth positions, as if a zero
         // stood between them and took the weight 2.
         const std::vector<int> pesos{1, 2, 1, 1, 2, 1, 2, 1, 2, 1, 2};
         for (size_t i = 0; i < pesos.size(); ++i) {
           const int p = (s[i] - '0') * pesos[i];
           // A two-digit product counts as the sum of its digits. For 06230790400 the total is 32,
           // so the digit is 8.
           soma += p / 10 + p % 10;
         }
         // The outer % 10 turns a 10 into 0 when the sum is already a multiple of ten.
         s[11] = Dig((10 - soma % 10) % 10);
         s[12] = Dig(Mod11(Soma(s, {3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2})));
       }},
      {"PA", 9, {"17", "56789"}, Padrao9},
      {"PB", 9, {"1", "6"}, Padrao9},
      {"PR",
       10,
       {},
       [](std::string& s) {
         s[8] = Dig(Mod11(Soma(s, {3, 2, 7, 6, 5, 4, 3, 2})));
         s[9] = Dig(Mod11(Soma(s, {4, 3, 2, 7, 6, 5, 4, 3, 2})));
       }},
      {"PE",
       14,
       {"1", "8", "123456789"},
       [](std::string& s) {
         s[13] = Dig(Mod11Menos10(Soma(s, {5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2})));
       }},
      {"PE",
       9,
       {},
       [](std::string& s) {
         s[7] = Dig(Mod11(Soma(s, {8, 7, 6, 5, 4, 3, 2})));
         s[8] = Dig(Mod11(Soma(s, k9a2)));
       }},
      {"PI", 9, {"1", "9"}, Padrao9},
      {"RJ",
       8,
       {"1789"},
       [](std::string& s) {
         s[7] = Dig(Mod11(Soma(s, {2, 7, 6, 5, 4, 3, 2})));
       }},
      {"RN", 9, {"2", "0"}, [](std::string& s) { Vezes10(s, k9a2); }},
      {"RN",
       10,
       {"2", "0"},
       [](std::string& s) {
         Vezes10(s, {10, 9, 8, 7, 6, 5, 4, 3, 2});
       }},
      {"RS",
       10,
       {},
       [](std::string& s) {
         s[9] = Dig(Mod11(Soma(s, {2, 9, 8, 7, 6, 5, 4, 3, 2})));
       }},
      {"RO",
       9,
       {"123456789"},
       [](std::string& s) {
         // The sum starts at the fourth character, so the first three do not affect the digit. For
         // 101.62521 it is 74, remainder 8, digit 3.
         s[8] = Dig(Mod11Menos10(Soma(s, {6, 5, 4, 3, 2}, 3)));
       }},
      {"RO",
       14,
       {},
       [](std::string& s) {
         s[13] = Dig(Mod11Menos10(Soma(s, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})));
       }},
      {"RR",
       9,
       {"2", "4"},
       [](std::string& s) {
         // The remainder itself is the digit, so it runs from 0 to 8.
         s[8] = Dig(Soma(s, {1, 2, 3, 4, 5, 6, 7, 8}) % 9);
       }},
      {"SC", 9, {}, Padrao9},
      {"SE", 9, {}, Padrao9},
      {"SP",
       12,
       {},
       [](std::string& s) {
         // The remainder is used directly, with 10 becoming 0. For 11004249 the sum is 164,
         // remainder 10, so the digit is 0.
         s[8] = Dig(Soma(s, {1, 3, 4, 5, 6, 7, 8, 10}) % 11 % 10);
         s[11] = Dig(Soma(s, {3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11 % 10);
       }},
      {"SP",
       13,
       {"P"},
       [](std::string& s) {
         // The offset of 1 steps over the P, which has no numeric weight. The three characters
         // after this digit enter no sum.
         s[9] = Dig(Soma(s, {1, 3, 4, 5, 6, 7, 8, 10}, 1) % 11 % 10);
       }},
      {"TO",
       11,
       {"2", "9", "09", "1239"},
       [](std::string& s) {
         // The third and fourth characters are left out of the sum. For 2901022783 it is 90 + 80 =
         // 170, remainder 5, digit 6.
         const int soma = Soma(s, {9, 8}) + Soma(s, {7, 6, 5, 4, 3, 2}, 4);
         s[10] = Dig(Mod11(soma));
       }},
      {"TO", 9, {}, Padrao9},
  };
}

// Judges a number by writing its check digits again on a copy and comparing. The length test must
// come first, because the steps after it index the string without checking.
bool ValidaPelaRegra(const Regra& r, const std::string& s) {
  if (s.size() != r.tamanho) return false;
  for (size_t i = 0; i < r.inicio.size(); ++i)
    if (r.inicio[i].find(s[i]) == std::string::npos) return false;
  if (!r.extra(s)) return false;
  std::string completo = s;
  r.completar(completo);
  return completo == s;
}

}  // namespace

TEST(ValidadorIE, GeneratedRegistrationsAndTheirMutationsForEveryState) {
  // A fixed seed, with plain % instead of a library distribution, draws the same numbers on every
  // run, so a failure can be repeated.
  std::mt19937 rng(27);
  std::set<std::string> estados;
  for (const Regra& r : Regras()) {
    estados.insert(r.uf);
    int validas = 0, mutacoesInvalidas = 0, mutacoes = 0;
    for (int n = 0; n < 300; ++n) {
      std::string s(r.tamanho, '0');
      for (char& c : s) c = static_cast<char>('0' + rng() % 10);
      for (size_t i = 0; i < r.inicio.size(); ++i) s[i] = r.inicio[i][rng() % r.inicio[i].size()];
      // The per-position lists allow 1 followed by any digit, but the extra condition of GO
      // accepts only 10 and 11 there. Without this draw the ASSERT_TRUE below would fail.
      if (r.uf == "GO" && s[0] == '1') s[1] = static_cast<char>('0' + rng() % 2);
      r.completar(s);
      ASSERT_TRUE(ValidaPelaRegra(r, s)) << r.uf << " " << s;
      ASSERT_EQ(ValidarIE(s, r.uf), "") << r.uf << " " << s;
      ++validas;
      for (size_t pos = 0; pos < s.size(); ++pos) {
        if (s[pos] == 'P') continue;
        std::string m = s;
        // Adds 1 to 9 modulo 10, so the new digit always differs from the old one.
        m[pos] = static_cast<char>('0' + (m[pos] - '0' + 1 + rng() % 9) % 10);
        // A mutation may still be a valid number, so the verdict is taken from the rule instead of
        // being assumed to be a refusal.
        const bool esperado = ValidaPelaRegra(r, m);
        const std::string msg = ValidarIE(m, r.uf);
        ASSERT_EQ(msg.empty(), esperado) << r.uf << " " << m << " " << msg;
        ++mutacoes;
        mutacoesInvalidas += !esperado;
      }
    }
    EXPECT_EQ(validas, 300);
    // A few positions lie outside every check digit (the rural-producer tail
    // of SP, the municipality of the old RO form); the rest must be caught.
    EXPECT_GT(mutacoesInvalidas, mutacoes * 6 / 10) << r.uf;
  }
  EXPECT_EQ(estados.size(), 27u);
}

TEST(ValidadorIE, Messages) {
  const std::string pre = "Insc.Estadual inválida para ";
  struct C {
    const char* ie;
    const char* uf;
    bool ajustar, exibe;
    std::string msg;
    const char* validado = nullptr;
  };
  // When there are two check digits, the message reports the one that is wrong: 110042491114
  // breaks the first of SP and gets 0, while 110042490115 breaks the last and gets 4. Exemption is
  // accepted before the state is looked at, so even XX passes with it.
  const C casos[] = {
      {" isento ", "", false, false, ""},
      {"Isento", "XX", false, false, ""},
      {"110042490114", "", false, false, "Informe a UF no campo Complemento"},
      {"110042490114", "sp", false, false, "UF inválido: sp"},
      {"110.042.490.114", "SP", false, false, ""},
      {"P-01100424.3/002", "SP", false, false, ""},
      {"P1", "SP", false, false,
       pre + "SP Tamanho inválido: Esperado 13 caracteres, mas foram digitados somente 2 caracteres."},
      {"P", "SP", false, false, "Caracteres inválidos na Inscrição Estadual"},
      {"1A0042490114", "SP", false, false, "Caracteres inválidos na Inscrição Estadual"},
      {"110042490115", "SP", false, false, pre + "SP Dígito verificador inválido."},
      {"110042490115", "SP", false, true, pre + "SP Dígito verificador inválido... Calculado: 4"},
      {"110042491114", "SP", false, true, pre + "SP Dígito verificador inválido... Calculado: 0"},
      {"123456789", "EX", false, false,
       pre + "EX Tamanho inválido: Esperado 0 caracteres, mas foram digitados somente 9 caracteres."},
      {"123456789", "EX", true, false,
       pre + "EX Tamanho inválido: Esperado 0 caracteres, mas foram digitados somente 0 caracteres."},
      {"999999935", "RJ", false, false,
       pre + "RJ Tamanho inválido: Esperado 8 caracteres, mas foram digitados somente 9 caracteres."},
      {"999999935", "RJ", true, false, "", "99999993"},
      {"340000048", "AL", false, false, pre + "AL Dígito 1 deveria ser 2 "},
      {"P10000048", "AC", false, false, pre + "AC Dígito 1 deveria ser 0 "},
      {"150000000", "GO", false, false, pre + "GO Dígito verificador inválido."},
      {"12345663", "BA", false, false, "", "012345663"},
      {"0130000019", "MT", false, false,
       pre + "MT Tamanho inválido: Esperado 11 caracteres, mas foram digitados somente 10 caracteres."},
      {"130000019", "MT", false, false, "", "00130000019"},
      {"160000001", "PI", false, false, pre + "PI Dígito 2 deveria ser 9 "},
      {"159999995", "PA", false, false, ""},
      {"149999995", "PA", false, false, pre + "PA Dígito 2 deveria ser 5,6,7,8,9 "},
      {"0100482300112", "AC", false, false, ""},
      {"0100482300113", "AC", false, true, pre + "AC Dígito verificador inválido... Calculado: 2"},
      {"0100482300121", "AC", false, true, pre + "AC Dígito verificador inválido... Calculado: 1"},
  };
  for (const C& k : casos) {
    TQuilValidador v;
    v.SetTipoDocto(TQuilValTipoDocto::docInscEst);
    v.SetDocumento(k.ie);
    v.SetComplemento(k.uf);
    v.SetAjustarTamanho(k.ajustar);
    v.SetExibeDigitoCorreto(k.exibe);
    EXPECT_EQ(v.Validar(), k.msg.empty()) << k.ie << " " << k.uf;
    EXPECT_EQ(v.MsgErro(), k.msg) << k.ie << " " << k.uf;
    if (k.validado) {
      EXPECT_EQ(v.DoctoValidado(), k.validado);
    }
  }
}

TEST(ValidadorIE, GoiasPrefixAndApRanges) {
  // A registration of GO with the right digit but a prefix outside 10, 11, 20-29.
  std::string go = "15000000";
  int soma = 0;
  for (int i = 0; i < 8; ++i) soma += (go[static_cast<size_t>(i)] - '0') * (9 - i);
  // For 15000000 the sum is 49, remainder 5, digit 6. With a correct digit, only the prefix is
  // left to be refused.
  go += static_cast<char>('0' + (11 - soma % 11 >= 10 ? 0 : 11 - soma % 11));
  EXPECT_EQ(ValidarIE(go, "GO"), "Insc.Estadual inválida para GO Prefixo IE Inválido 10 ou 11 / 20 a 29");
  // A remainder of 1 gives the digit 1 inside 101031050..101199979, else 0.
  int dentro = 0, fora = 0;
  for (int b = 10103105; b < 10103305; b += 1) {
    for (const int base : {b, b + 100000}) {  // 1011xxxx lies inside, 1020xxxx outside
      const std::string txt = std::to_string(base);
      int s = 0;
      for (int i = 0; i < 8; ++i) s += (txt[static_cast<size_t>(i)] - '0') * (9 - i);
      // Only a remainder of 1 makes the digit depend on the interval, so other bases are skipped.
      if (s % 11 != 1) continue;
      const bool noIntervalo = txt + "1" <= "101199979";
      (noIntervalo ? dentro : fora)++;
      EXPECT_EQ(ValidarIE(txt + (noIntervalo ? "1" : "0"), "GO"), "") << txt;
      EXPECT_NE(ValidarIE(txt + (noIntervalo ? "0" : "1"), "GO"), "") << txt;
    }
  }
  // Guards against a loop that skipped every base and so tested nothing.
  EXPECT_GT(dentro, 0);
  EXPECT_GT(fora, 0);
  // AP: the three ranges add 5 (below), 9 with 11 mapped to 1 (inside), nothing (above).
  auto ap = [](const std::string& base, int p, int d) {
    int s = p;
    for (int i = 0; i < 8; ++i) s += (base[static_cast<size_t>(i)] - '0') * (9 - i);
    const int v = 11 - s % 11;
    return base + static_cast<char>('0' + (v == 10 ? 0 : v == 11 ? d : v));
  };
  // Both sides of each border are here: 03017000 and 03017001, then 03019022 and 03019023.
  for (const char* b : {"03000001", "03017000", "03017001", "03018000", "03019022", "03019023", "03050000"}) {
    const std::string base = b;
    const std::string ie = base < "03017001" ? ap(base, 5, 0) : base <= "03019022" ? ap(base, 9, 1) : ap(base, 0, 0);
    EXPECT_EQ(ValidarIE(ie, "AP"), "") << ie;
  }
}
