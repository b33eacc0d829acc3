// State tax registrations: a short block per state fills the parameters of
// one engine that tests the characters position by position and computes one
// or two check digits from a table of weights.
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/validators/QuilValidador.h"

namespace quil {

namespace {

// Compares the document with the layout of the state in FComplemento and reports a failure through
// FMsgErro. The state chain in ValidarIE fills one TRegraIE; Confere first tests every place
// against its pattern, and only a full match goes on to DigitoCalculadoIE, once per check digit.
// The text is right-aligned in 14 places, so a position counted from the right finds its pattern
// and its weight whatever the length. The last character is Digitos[0] but weight index 1, a shift
// to keep in mind when editing either table.
constexpr int kPosicoes = 14;

// Weight of each position I = 1..14 counted from the right (index 0 unused).
constexpr std::array<std::array<int, kPosicoes + 1>, 14> kPesos{{
    {0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5, 6},
    {0, 0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5},
    {0, 2, 0, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5, 6},
    {0, 0, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0},
    {0, 0, 2, 3, 4, 5, 6, 7, 0, 0, 8, 9, 0, 0, 0},
    {0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5},
    {0, 0, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7, 8},
    {0, 0, 0, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7},
    {0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 1, 2, 1, 0},
    {0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 0},
    {0, 0, 0, 0, 0, 10, 8, 7, 6, 5, 4, 3, 1, 0, 0},
    {0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2, 3, 0, 0},
    {0, 0, 0, 2, 3, 4, 5, 6, 7, 8, 3, 4, 5, 6, 7},
}};

// A, B and C alter the weighted sum and exclude one another, the first one present winning. E
// replaces the remainder by modulus minus remainder. D has no branch in the calculation: without
// E, the remainder itself is the digit.
struct TDigitoIE {
  std::string_view Rotacao;  // letters A..E
  int Modulo = 0;
  int Pesos = 0;  // row of kPesos, 1-based; 0: no such digit
};

struct TRegraIE {
  int Tamanho = 0;
  // Allowed content of each position, index 0 being the rightmost.
  std::array<std::string_view, kPosicoes> Digitos{};
  // States whose block only calls Padrao rely on this default: complement of modulus 11 with the
  // first row of weights.
  TDigitoIE X{"E", 11, 1};
  TDigitoIE Y{};
  int FatorF = 0;  // the digit for a computed 11; also enters rotation C
  int FatorG = 0;  // the digit for a computed 10

  // The pattern from the left; "0-9" followed by a count repeats it.
  void Padrao(std::initializer_list<std::string_view> esquerdaParaDireita) {
    // The expanded pattern must fit these 14 entries, and "x" needs an entry before it and a count
    // after it.
    std::array<std::string_view, kPosicoes> seq{};
    int n = 0;
    for (auto it = esquerdaParaDireita.begin(); it != esquerdaParaDireita.end(); ++it) {
      if (*it == "x") {
        // The count includes the entry already stored, hence the minus one: D, x, "6" gives six
        // digit places, not seven.
        const int vezes = std::stoi(std::string(*++it)) - 1;
        for (int i = 0; i < vezes; ++i) seq[n] = seq[n - 1], ++n;
      } else {
        seq[n++] = *it;
      }
    }
    Tamanho = n;
    for (int i = 0; i < n; ++i) Digitos[n - 1 - i] = seq[i];
  }
};

bool EhDigito(char32_t c) { return c >= U'0' && c <= U'9'; }

bool Confere(char32_t c, std::string_view permitido) {
  // An empty pattern marks a place left of the layout, where only the alignment blank may stand.
  // The check digit marks must be tested before the list case below, which would read them as the
  // letters D, V, X and Y.
  if (permitido.empty()) return c == U' ';
  if (permitido == "DVX" || permitido == "DVY") return EhDigito(c);
  if (permitido.size() == 1) return c == static_cast<unsigned char>(permitido[0]);
  if (permitido.find('-') != std::string_view::npos)
    return c >= static_cast<unsigned char>(permitido[0]) && c <= static_cast<unsigned char>(permitido[2]);
  return c < 0x80 && permitido.find(static_cast<char>(c)) != std::string_view::npos;
}

bool Tem(std::string_view rotacao, char letra) { return rotacao.find(letra) != std::string_view::npos; }

int DigitoCalculadoIE(const std::u32string& alinhado, const TDigitoIE& dv, const TRegraIE& regra) {
  const auto& pesos = kPesos[static_cast<size_t>(dv.Pesos - 1)];
  int soma = 0;
  int somaQ = 0;
  for (int i = kPosicoes; i >= 1; --i) {
    const char32_t c = alinhado[static_cast<size_t>(kPosicoes - i)];
    // Blanks and a leading 'P' add nothing, and the digits after them keep their weights.
    if (!EhDigito(c)) continue;
    const int m = static_cast<int>(c - U'0') * pesos[static_cast<size_t>(i)];
    soma += m;
    somaQ += m / 10;
  }
  // With products of at most 18, adding the tens gives the sum of their digits modulo 10: 12 adds
  // 12 + 1 = 13, which ends in 3 like 1 + 2.
  if (Tem(dv.Rotacao, 'A'))
    soma += somaQ;
  else if (Tem(dv.Rotacao, 'B'))
    soma *= 10;
  else if (Tem(dv.Rotacao, 'C'))
    soma += 5 + 4 * regra.FatorF;
  int digito = soma % dv.Modulo;
  // With the default rule, 12345678 sums to 156; 156 % 11 is 2, so the digit is 11 - 2 = 9.
  // Remainder 1 gives 10 and remainder 0 gives 11, which the factors below turn into one digit.
  // With modulus 10, remainder 0 gives 10 and so takes FatorG.
  if (Tem(dv.Rotacao, 'E')) digito = dv.Modulo - digito;
  if (digito == 10) digito = regra.FatorG;
  if (digito == 11) digito = regra.FatorF;
  return digito;
}

constexpr std::string_view D = "0-9";
constexpr std::string_view x = "x";

}  // namespace

void TQuilValidador::ValidarIE() {
  // An exempt holder has no number to check, so this comes before the state is required.
  if (UpperCase(Trim(FDoctoValidado)) == "ISENTO") return;
  if (FComplemento.empty()) {
    FMsgErro = "Informe a UF no campo Complemento";
    return;
  }
  ValidarUF(FComplemento);
  if (!FMsgErro.empty()) return;
  {
    const char32_t primeiro = CharAt(FDoctoValidado, 1);
    if (!StrIsNumber(Copy(FDoctoValidado, 2)) || !(EhDigito(primeiro) || primeiro == U'P')) {
      FMsgErro = "Caracteres inválidos na Inscrição Estadual";
      return;
    }
  }

  // From here on the registration is ASCII: digits after a digit or a 'P'.
  const std::string& ie = FDoctoValidado;
  const std::string& uf = FComplemento;
  // Measured before any padding: the branches that offer two layouts choose by the length as it
  // arrived.
  const size_t len = ie.size();
  TRegraIE r;
  if (uf == "AC") {
    if (len == 9) {
      r.Padrao({"0", "1", D, x, "6", "DVX"});
    } else {
      r.Padrao({"0", "1", D, x, "9", "DVX", "DVY"});
      r.X = {"E", 11, 2};
      r.Y = {"E", 11, 1};
    }
  } else if (uf == "AL") {
    r.Padrao({"2", "4", D, x, "6", "DVX"});
    r.X = {"BD", 11, 1};
  } else if (uf == "AP") {
    r.Padrao({"0", "3", D, x, "6", "DVX"});
    // Text comparison orders these numbers correctly as long as they have nine digits. Below
    // 030190230 rotation C adds 5 to the sum, or 9 in the range where the next line sets FatorF to
    // 1.
    r.X = {ie >= "030190230" ? "E" : "CE", 11, 1};
    if ("030170010" <= ie && ie <= "030190229") r.FatorF = 1;
  } else if (uf == "AM" || uf == "ES" || uf == "SC" || uf == "SE") {
    r.Padrao({D, x, "8", "DVX"});
  } else if (uf == "BA") {
    if (len < 9) FDoctoValidado = PadLeft(FDoctoValidado, 9, U'0');
    // The second character picks the modulus, so the padding to nine must come first; ie refers to
    // the same string and sees it too.
    const int m = std::string_view("0123458").find(FDoctoValidado[1]) != std::string_view::npos ? 10 : 11;
    r.Padrao({D, x, "7", "DVY", "DVX"});
    // The last digit is X here and is checked first, with both check digits weighted 0. Y, the one
    // before it, then includes the last digit with weight 2.
    r.X = {"E", m, 2};
    r.Y = {"E", m, 3};
  } else if (uf == "CE") {
    r.Padrao({"0", D, x, "7", "DVX"});
  } else if (uf == "DF") {
    r.Padrao({"0", "7,8", D, x, "9", "DVX", "DVY"});
    r.X = {"E", 11, 2};
    r.Y = {"E", 11, 1};
  } else if (uf == "GO") {
    r.Padrao({"1,2", D, x, "7", "DVX"});
    if ("101031050" <= ie && ie <= "101199979") r.FatorG = 1;
    const std::string prefixo = ie.substr(0, 2);
    // The number test keeps std::stoi from throwing on a prefix that starts with 'P'.
    const int p = StrIsNumber(prefixo) ? std::stoi(prefixo) : 0;
    // This message does not stop the later checks. They may overwrite it, but if they all pass it
    // still makes the registration invalid.
    if (!((p >= 10 && p <= 11) || (p >= 20 && p <= 29))) FMsgErro = "Prefixo IE Inválido 10 ou 11 / 20 a 29";
  } else if (uf == "MA") {
    r.Padrao({"1", "2", D, x, "6", "DVX"});
  } else if (uf == "MT") {
    if (len == 9) FDoctoValidado = PadLeft(FDoctoValidado, 11, U'0');
    r.Padrao({D, x, "10", "DVX"});
  } else if (uf == "MS") {
    r.Padrao({"2", "8", D, x, "6", "DVX"});
  } else if (uf == "MG") {
    r.Padrao({D, x, "11", "DVX", "DVY"});
    r.X = {"AE", 10, 10};
    r.Y = {"E", 11, 11};
  } else if (uf == "PA") {
    r.Padrao({"1,7", "5,6,7,8,9", D, x, "6", "DVX"});
  } else if (uf == "PB") {
    r.Padrao({"1", "6", D, x, "6", "DVX"});
  } else if (uf == "PR") {
    r.Padrao({D, x, "8", "DVX", "DVY"});
    r.X = {"E", 11, 9};
    r.Y = {"E", 11, 8};
  } else if (uf == "PE") {
    if (len == 14) {
      r.Padrao({"1", "8", "1-9", D, x, "10", "DVX"});
      r.X = {"E", 11, 7};
      r.FatorF = 1;
    } else {
      r.Padrao({D, x, "7", "DVX", "DVY"});
      r.X = {"E", 11, 14};
      r.Y = {"E", 11, 7};
    }
  } else if (uf == "PI") {
    r.Padrao({"1", "9", D, x, "6", "DVX"});
  } else if (uf == "RJ") {
    r.Padrao({"1,7,8,9", D, x, "6", "DVX"});
    r.X = {"E", 11, 8};
  } else if (uf == "RN") {
    if (len == 9) {
      r.Padrao({"2", "0", D, x, "6", "DVX"});
      r.X = {"BD", 11, 1};
    } else {
      r.Padrao({"2", "0", D, x, "7", "DVX"});
      r.X = {"BD", 11, 11};
    }
  } else if (uf == "RS") {
    r.Padrao({D, x, "9", "DVX"});
  } else if (uf == "RO") {
    if (len == 9) {
      r.Padrao({"1-9", D, x, "7", "DVX"});
      // This row weights only the five digits before the check digit; the first three are tested
      // by the pattern alone.
      r.X = {"E", 11, 4};
    } else {
      r.Padrao({D, x, "13", "DVX"});
    }
    r.FatorF = 1;
  } else if (uf == "RR") {
    r.Padrao({"2", "4", D, x, "6", "DVX"});
    r.X = {"D", 9, 5};
  } else if (uf == "SP") {
    if (ie.front() == 'P') {
      // The three digits after the check digit have weight 0, so they are tested as digits but
      // never enter the sum.
      r.Padrao({"P", D, x, "8", "DVX", D, x, "3"});
      r.X = {"D", 11, 12};
    } else {
      r.Padrao({D, x, "8", "DVX", D, x, "2", "DVY"});
      r.X = {"D", 11, 12};
      r.Y = {"D", 11, 13};
    }
  } else if (uf == "TO") {
    if (len == 11) {
      r.Padrao({"2", "9", "0,9", "1,2,3,9", D, x, "6", "DVX"});
      // The third and fourth characters have weight 0 and do not affect the check digit.
      r.X = {"E", 11, 6};
    } else {
      r.Padrao({D, x, "8", "DVX"});
    }
  } else {
    r.Tamanho = 0;  // abroad: no registration rule, so every length is wrong
  }

  if (FAjustarTamanho) FDoctoValidado = PadLeft(FDoctoValidado, r.Tamanho, U'0');

  const int tamanho = Length(FDoctoValidado);
  // The minimum of 1 rejects a rule without a layout even if padding or cutting to length 0
  // emptied the text.
  bool ok = r.Tamanho >= 1 && tamanho == r.Tamanho;
  if (!ok)
    FMsgErro = "Tamanho inválido: Esperado " + std::to_string(r.Tamanho) + " caracteres, mas foram digitados somente " +
               std::to_string(tamanho) + " caracteres.";

  if (ok) {
    const std::u32string alinhado = Utf8ToU32(PadLeft(FDoctoValidado, kPosicoes, U' '));
    int dvx = 0;
    int dvy = 0;
    // Runs from left to right and stops at the first mismatch, so the message names the leftmost
    // wrong place: with nine characters, i = 8 is reported as 1.
    for (int i = kPosicoes - 1; i >= 0 && ok; --i) {
      const char32_t c = alinhado[static_cast<size_t>(kPosicoes - 1 - i)];
      const std::string_view permitido = r.Digitos[static_cast<size_t>(i)];
      ok = Confere(c, permitido);
      if (!ok)
        FMsgErro = "Dígito " + std::to_string(r.Tamanho - i) + " deveria ser " + std::string(permitido) + " ";
      else if (permitido == "DVX")
        dvx = static_cast<int>(c - U'0');
      else if (permitido == "DVY")
        dvy = static_cast<int>(c - U'0');
    }

    // X goes before Y because the weights of Y can cover the typed X, which is then already
    // confirmed. FDigitoCalculado keeps the last digit computed, so with two valid digits it holds
    // only Y.
    for (const auto& [dv, esperado] : {std::pair{r.X, dvx}, std::pair{r.Y, dvy}}) {
      if (!ok || dv.Pesos == 0) break;
      const int digito = DigitoCalculadoIE(alinhado, dv, r);
      FDigitoCalculado = std::to_string(digito);
      ok = digito == esperado;
      if (!ok) SetErroDigito("Dígito verificador inválido.", ".. Calculado: ");
    }
  }

  FDoctoValidado = Trim(FDoctoValidado);
  if (!FMsgErro.empty()) FMsgErro = "Insc.Estadual inválida para " + FComplemento + " " + FMsgErro;
}

}  // namespace quil
