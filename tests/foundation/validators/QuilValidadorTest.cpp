/*
 * Drives TQuilValidador through each kind of document, along with the free validating and
 * formatting functions. A validator takes its kind, text and options through setters; Validar then
 * cleans the text, picks the check for the kind, and leaves the outcome in MsgErro, DoctoValidado
 * and DigitoCalculado. An empty message means valid, in the class and in the free functions alike.
 * The checks share one replaceable calculator inside the validator, so some tests reuse a
 * validator to show that no state leaks from one check to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/validators/QuilValidador.h"

using namespace quil;
using T = TQuilValTipoDocto;

namespace {

// One row of a table test. The expected verdict has no field of its own: an empty mensagem means
// that the document must pass.
struct CasoValidador {
  T tipo;
  const char* documento;
  const char* complemento;
  bool ajustar;
  bool exibe;
  const char* mensagem;
  const char* validado = nullptr;  // DoctoValidado afterwards, when it matters
};

// Builds a new validator for each row, so no row can depend on the one before it.
void Confere(const CasoValidador& k) {
  TQuilValidador v;
  v.SetTipoDocto(k.tipo);
  v.SetDocumento(k.documento);
  v.SetComplemento(k.complemento);
  v.SetAjustarTamanho(k.ajustar);
  v.SetExibeDigitoCorreto(k.exibe);
  EXPECT_EQ(v.Validar(), std::string(k.mensagem).empty()) << k.documento;
  EXPECT_EQ(v.MsgErro(), k.mensagem) << k.documento << " / " << k.complemento;
  // Rows that leave validado null do not check the cleaned text; the others pin how it was padded
  // or cut.
  if (k.validado) {
    EXPECT_EQ(v.DoctoValidado(), k.validado) << k.documento;
  }
}

}  // namespace

TEST(Validador, DocumentSetterCleansAndMarksValidationPending) {
  TQuilValidador v;
  EXPECT_EQ(v.IgnorarChar(), "./-");
  EXPECT_EQ(v.TipoDocto(), T::docCPF);
  v.SetDocumento(" 529.982.247-25 ");
  EXPECT_EQ(v.DoctoValidado(), "52998224725");
  // Until Validar runs, the message itself says so, and a caller cannot take an unchecked document
  // for a valid one.
  EXPECT_EQ(v.MsgErro(), "Função Validar não foi chamada");
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.MsgErro(), "");
  // Setting an equal text must not put the validator back into the pending state.
  v.SetDocumento(" 529.982.247-25 ");  // the same text changes nothing
  EXPECT_EQ(v.MsgErro(), "");
  v.SetIgnorarChar("");
  EXPECT_FALSE(v.Validar());
  // The changed ignore list takes effect at the next Validar without setting the document again.
  // Only the outer blanks go, which leaves 14 characters and so a length error.
  EXPECT_EQ(v.DoctoValidado(), "529.982.247-25");
  EXPECT_EQ(v.MsgErro(), "CPF deve ter 11 dígitos. (Apenas números)");
}

TEST(Validador, CleaningUpperCasesExceptForEmail) {
  TQuilValidador v;
  // Outer blanks and the ignored characters go, but the blank inside stays. For e-mail, neither
  // the case nor the punctuation may change.
  EXPECT_EQ(v.LimpaDocto(" ab.c d-/e "), "ABC DE");
  v.SetTipoDocto(T::docEmail);
  EXPECT_EQ(v.LimpaDocto("  Fulano.de-Tal@Exemplo.com.br "), "Fulano.de-Tal@Exemplo.com.br");
}

TEST(Validador, EmptyDocumentNamesItsKind) {
  const std::pair<T, const char*> nomes[] = {
      {T::docCPF, "CPF"},
      {T::docCNPJ, "CNPJ"},
      {T::docUF, "UF"},
      {T::docInscEst, "Inscrição Estadual"},
      {T::docNumCheque, "Número de Cheque"},
      {T::docPIS, "PIS"},
      {T::docCEP, "CEP"},
      {T::docCartaoCredito, "Número de Cartão"},
      {T::docSuframa, "SUFRAMA"},
      {T::docGTIN, "GTIN"},
      {T::docRenavam, "Renavam"},
      {T::docEmail, "E-Mail"},
      {T::docCNH, "Carteira Nacional de Habilitação"},
      {T::docPrefixoGTIN, "Prefixo do Código GTIN"},
      {T::docCAEPF, "CAEPF"},
      {T::docPlacaMercosul, "Placa"},
      {T::docCNS, "Número Cartão Nacional do SUS"},
  };
  for (const auto& [tipo, nome] : nomes) {
    TQuilValidador v;
    v.SetTipoDocto(tipo);
    // Blanks alone are cleaned to an empty text, so they count as an empty document.
    v.SetDocumento("   ");
    EXPECT_FALSE(v.Validar());
    EXPECT_EQ(v.MsgErro(), std::string(nome) + " não pode ser vazio.");
    // Allowing empty changes the verdict without setting the document again.
    v.SetPermiteVazio(true);
    EXPECT_TRUE(v.Validar());
  }
}

TEST(Validador, EventRunsBeforeTheException) {
  TQuilValidador v;
  std::vector<std::string> ocorrencias;
  v.SetOnMsgErro([&](const std::string& m) { ocorrencias.push_back("evento: " + m); });
  v.SetDocumento("123");
  // Without RaiseExcept a failure calls the event and returns false. With it, the event still
  // comes first and the exception follows, which gives the three entries compared below.
  EXPECT_FALSE(v.Validar());
  v.SetRaiseExcept(true);
  try {
    v.Validar();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    ocorrencias.push_back("exceção: " + e.Message());
  }
  const std::string m = "CPF deve ter 11 dígitos. (Apenas números)";
  EXPECT_EQ(ocorrencias, (std::vector<std::string>{"evento: " + m, "evento: " + m, "exceção: " + m}));
  v.SetDocumento("52998224725");
  EXPECT_TRUE(v.Validar());
  // The count stays at three, so a successful check calls no event.
  EXPECT_EQ(ocorrencias.size(), 3u);
}

TEST(Validador, UnknownKindRaises) {
  TQuilValidador v;
  // A value outside the enumeration reaches the final fallback of the check.
  v.SetTipoDocto(static_cast<T>(99));
  v.SetDocumento("1");
  try {
    v.Validar();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Tipo de documento informado inválido!");
  }
  // The free function hands back the text of the exception instead of letting it escape.
  EXPECT_EQ(ValidarDocumento(static_cast<T>(99), "1"), "Tipo de documento informado inválido!");
}

TEST(Validador, ModuloIsOwnedAndReplaceable) {
  TQuilValidador v;
  v.Modulo().SetMultiplicadorAtual(5);
  auto outro = std::make_unique<TQuilCalcDigito>();
  TQuilCalcDigito* p = outro.get();
  // Ownership moves into the validator, so p stays usable only while this calculator is installed.
  // The next SetModulo replaces it, and p must not be used after that.
  v.SetModulo(std::move(outro));
  EXPECT_EQ(&v.Modulo(), p);
  v.SetModulo(nullptr);
  // Passing null leaves a working calculator in place, with the standard initial weight, so
  // Modulo() can still return a reference.
  EXPECT_EQ(v.Modulo().MultiplicadorInicial(), 2);
}

// A weight left in the calculator by an earlier caller, or by the check run
// before, changes nothing: each check sets the weights it relies on.
TEST(Validador, ChecksDoNotInheritTheCalculatorsState) {
  struct Numero {
    T tipo;
    const char* documento;
  };
  const Numero validos[] = {
      {T::docCPF, "52998224725"},     {T::docCPF, "11144477735"},     {T::docCNS, "100000000000007"},
      {T::docCNS, "100000000060018"}, {T::docCNS, "198765432100003"}, {T::docCNS, "700000000000005"},
      {T::docCNPJ, "11222333000181"}, {T::docPIS, "00000000000"},
  };
  // The starting weights run from 0 past the end of the usual 2..9 cycle, so a check that fails to
  // set its own start or range would give a wrong digit for some of them.
  for (int atual = 0; atual <= 16; ++atual) {
    TQuilValidador v;
    for (const Numero& n : validos) {
      v.Modulo().SetMultiplicadorAtual(atual);
      v.SetTipoDocto(n.tipo);
      v.SetDocumento(n.documento);
      EXPECT_TRUE(v.Validar()) << n.documento << " after MultiplicadorAtual " << atual << ": " << v.MsgErro();
    }
    // One validator through every kind in turn, the calculator never reset by hand.
    for (const Numero& n : validos) {
      v.SetTipoDocto(n.tipo);
      v.SetDocumento(n.documento);
      EXPECT_TRUE(v.Validar()) << n.documento << ": " << v.MsgErro();
    }
  }
}

TEST(Validador, PersonAndCompanyNumbers) {
  // CNPJ letters weigh their code minus 48, so A is 17. For 12ABC34501DE the first sum is 459,
  // remainder 8, digit 3; the second, with that 3 included, is 424, remainder 6, digit 5. With
  // size adjustment on, short numbers gain zeros on the left and long ones lose their end.
  const CasoValidador casos[] = {
      {T::docCPF, "529.982.247-25", "", false, false, ""},
      {T::docCPF, "5299822472", "", false, false, "CPF deve ter 11 dígitos. (Apenas números)"},
      {T::docCPF, "1234567890", "", true, false, "", "01234567890"},
      {T::docCPF, "1234567891", "", true, false, "CPF inválido.", "01234567891"},
      {T::docCPF, "5299822472599", "", true, false, "", "52998224725"},
      {T::docCPF, "333.333.333-33", "", false, false, "CPF inválido !"},
      {T::docCPF, "52998224726", "", false, true, "CPF inválido... Dígito calculado: 25"},
      {T::docCPF, "5299822472A", "", false, false, "CPF deve ter 11 dígitos. (Apenas números)"},
      {T::docCNPJ, "11.222.333/0001-81", "", false, false, ""},
      {T::docCNPJ, "12.ABC.345/01DE-35", "", false, false, ""},
      {T::docCNPJ, "12.abc.345/01de-35", "", false, false, ""},
      {T::docCNPJ, "12ABC34501DE36", "", false, true, "CNPJ inválido... Digito calculado: 35"},
      {T::docCNPJ, "12ABC34501DE3A", "", false, false, "CNPJ inválido."},
      {T::docCNPJ, "00000000000000", "", false, false, "CNPJ inválido."},
      {T::docCNPJ, "1122233300018", "", false, false, "CNPJ deve ter 14 dígitos. (Apenas números)"},
      {T::docCNPJ, "1222333000181", "", true, false, "CNPJ inválido.", "01222333000181"},
      {T::docCNPJ, "11222333 00181", "", false, false, "CNPJ deve ter 14 dígitos. (Apenas números)"},
      {T::docCAEPF, "00000000000000", "", false, false, "CAEPF inválido."},
      {T::docCAEPF, "1234567890123", "", false, false, "CAEPF deve ter 14 dígitos. (Apenas números)"},
      {T::docPIS, "1", "", false, false, "PIS deve ter 11 dígitos. (Apenas números)"},
      {T::docPIS, "1", "", true, false, "PIS inválido.", "00000000001"},
      {T::docPIS, "1", "", true, true, "PIS inválido... Dígito calculado: 0"},
      {T::docPIS, "00000000000", "", false, false, ""},
  };
  for (const CasoValidador& k : casos) Confere(k);
}

TEST(Validador, CaepfShiftsTheCompanyPairByTwelve) {
  // Find a body whose company-style pair is 97: its CAEPF pair is 09.
  for (long body = 100000000000; body < 100000001000; ++body) {
    TQuilValidador cnpj;
    cnpj.SetTipoDocto(T::docCNPJ);
    cnpj.SetDocumento(std::to_string(body) + "00");
    // The result is ignored: the 00 is only a placeholder, and the calculated pair is what
    // matters.
    cnpj.Validar();
    if (cnpj.DigitoCalculado() != "97") continue;
    TQuilValidador v;
    v.SetTipoDocto(T::docCAEPF);
    v.SetDocumento(std::to_string(body) + "97");
    v.SetExibeDigitoCorreto(true);
    // The unshifted pair must fail, which separates this check from the company one.
    EXPECT_FALSE(v.Validar());
    EXPECT_EQ(v.MsgErro(), "CAEPF inválido... Digito calculado: 09");
    v.SetDocumento(std::to_string(body) + "09");
    EXPECT_TRUE(v.Validar());
    EXPECT_EQ(v.DigitoCalculado(), "09");
    // One body is enough. The failure after the loop is reached only if none of the thousand has
    // the pair 97.
    return;
  }
  FAIL() << "no body with pair 97";
}

TEST(Validador, DriversLicenceVehicleAndOtherNumbers) {
  // The last digit of a cheque number is its check digit, so a lone 0 passes: nothing precedes it
  // and the calculated digit is 0. Size adjustment has no effect on a CNH, which still reports its
  // length. Plates pass in both layouts, ABC1D23 and ABC1234.
  const CasoValidador casos[] = {
      {T::docCNH, "02650306461", "", false, false, ""},
      {T::docCNH, "02650306462", "", false, false, "C.N.H. Inválida !!"},
      {T::docCNH, "2650306461", "", true, false, "C.N.H. deve ter 11 dígitos. (Apenas números)"},
      {T::docCNH, "77777777777", "", false, false, "C.N.H. não deve conter números repetidos !"},
      {T::docRenavam, "80499688374", "", false, false, ""},
      {T::docRenavam, "80499688375", "", false, true, "RENAVAM inválido... Dígito calculado: 4"},
      {T::docRenavam, "8049968837", "", false, false, "RENAVAM deve ter 11 dígitos. (Apenas números)"},
      {T::docSuframa, "12345678", "", false, false, "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)"},
      {T::docSuframa, "123456780", "", false, true, "Número SUFRAMA inválido. Dígito calculado: 9"},
      {T::docSuframa, "123456789012", "", false, false, ""},  // only the first nine count
      {T::docNumCheque, "1234567", "", false, false, "Número de Cheque inválido."},
      {T::docNumCheque, "1234560", "", false, false, ""},
      {T::docNumCheque, "0", "", false, false, ""},
      {T::docNumCheque, "7", "", false, true, "Número de Cheque inválido... Dígito correto: 0"},
      {T::docNumCheque, "12A", "", false, false, "Digite apenas os números do Cheque"},
      {T::docPlacaMercosul, "abc-1d23", "", false, false, ""},
      {T::docPlacaMercosul, "ABC-1234", "", false, false, ""},
      {T::docPlacaMercosul, "ABC 123", "", false, false, "Placa deve ter 7 dígitos. (Somente letras e números)"},
      {T::docPlacaMercosul, "ABC12345", "", false, false, "Placa deve ter 7 dígitos. (Somente letras e números)"},
      {T::docUF, "ex", "", false, false, ""},
      {T::docUF, "AC,AL", "", false, false, ""},
      {T::docUF, "XX", "", false, false, "UF inválido: XX"},
  };
  for (const CasoValidador& k : casos) Confere(k);
}

TEST(Validador, PaymentCardsUseLuhnAnchoredAtTheCheckDigit) {
  // Doubling starts next to the check digit and moves left, so 13, 15, 16 and 19 digits follow one
  // rule. For 411111111111111 the doubled digits give 8 + 14 and the others 7; 29 needs 1 to reach
  // 30. Blanks between groups are not ignored, while hyphens are.
  const CasoValidador casos[] = {
      {T::docCartaoCredito, "4111 1111 1111 1111", "", false, false, "Cartão deve ter apenas Números"},
      {T::docCartaoCredito, "4111-1111-1111-1111", "", false, false, ""},
      {T::docCartaoCredito, "4222222222222", "", false, false, ""},    // 13 digits
      {T::docCartaoCredito, "378282246310005", "", false, false, ""},  // 15 digits
      {T::docCartaoCredito, "6250941006528599", "", false, false, ""},
      {T::docCartaoCredito, "4111111111111111110", "", false, false, ""},  // 19 digits
      {T::docCartaoCredito, "4111111111111112", "", false, true, "Numero do Cartão Inválido... Dígito calculado: 1"},
      {T::docCartaoCredito, "378282246310006", "", false, true, "Numero do Cartão Inválido... Dígito calculado: 5"},
  };
  for (const CasoValidador& k : casos) Confere(k);
}

TEST(Validador, NationalHealthCard) {
  // Provisional numbers are built from eleven characters by the three rules.
  auto provisorio = [](const std::string& base) {
    int soma = 0;
    // The eleven characters take the weights 15 down to 5; the four that follow weigh 4, 3, 2 and
    // 1.
    for (int i = 0; i < 11; ++i) soma += (base[i] - '0') * (15 - i);
    const int r = soma % 11;
    // A remainder of 1 would need the digit 10. Ending in 001 adds 1*2 to the sum, so the
    // remainder becomes 3 and the digit 8, as in 100000000060018.
    if (r == 1) return base + "001" + std::to_string(11 - (soma + 2) % 11);
    return base + "000" + std::to_string(r == 0 ? 0 : 11 - r);
  };
  auto definitivo = [](std::string corpo) {  // 14 digits; a last digit that makes the sum divisible by 11
    // The last digit weighs 1, so one of the ten values completes the sum unless the body leaves a
    // remainder of 1, which would need 10. That case returns an empty string.
    for (char d = '0'; d <= '9'; ++d) {
      int soma = 0;
      const std::string n = corpo + d;
      for (int i = 0; i < 15; ++i) soma += (n[i] - '0') * (15 - i);
      if (soma % 11 == 0) return n;
    }
    return std::string();
  };
  int comResto1 = 0, outros = 0, definitivos = 0;
  for (long b = 10000000000; b < 10000000300; ++b) {
    const std::string n = provisorio(std::to_string(b));
    (n.substr(11, 3) == "001" ? comResto1 : outros)++;
    EXPECT_EQ(ValidarDocumento(T::docCNS, n), "") << n;
    std::string errado = n;
    // The last digit weighs 1, so this changes the sum by +1 or -9. Neither is a multiple of 11,
    // so the number is certain to be wrong.
    errado[14] = static_cast<char>('0' + (errado[14] - '0' + 1) % 10);
    EXPECT_EQ(ValidarDocumento(T::docCNS, errado), "O número do Cartão Nacional do SUS informado é inválido!");
    const std::string def = definitivo("7" + std::to_string(b).substr(0, 11) + "00");
    // No final digit completes this body, so there is nothing to check.
    if (def.empty()) continue;
    ++definitivos;
    EXPECT_EQ(ValidarDocumento(T::docCNS, def), "") << def;
  }
  // These counts prove that both endings and enough definitive numbers were really tried.
  EXPECT_GT(comResto1, 0);
  EXPECT_GT(outros, 0);
  EXPECT_GT(definitivos, 100);
  const CasoValidador casos[] = {
      {T::docCNS, "312345678901234", "", false, false, "O número do Cartão Nacional do SUS informado é inválido!"},
      {T::docCNS, "12345678901234", "", false, false, "O número do Cartão Nacional do SUS deve ter 15 dígitos"},
      {T::docCNS, "70000000000000A", "", false, false, "O número do Cartão Nacional do SUS informado é inválido!"},
      {T::docCNS, "0", "", true, false, "O número do Cartão Nacional do SUS informado é inválido!", "000000000000000"},
  };
  for (const CasoValidador& k : casos) Confere(k);
}

TEST(Validador, Email) {
  const std::pair<const char*, bool> casos[] = {
      {"a@b.com", false},  // 7 characters
      {"ab@c.com", true},     {"Fulano.Tal@Exemplo.com.br", true},
      {"  ab@c.com", false},  // leading blanks are kept
      {"ab.@c.com", false},   {"ab@.c.com", false},
      {".ab@c.com", false},   {"ab@c.com.", false},
      {"abc@dcom", false},    {"abc.d@com", false},
      {"ab@c@d.com", false},  {"ab..c@d.com", false},
      {"ab c@d.com", false},  {"joão@d.com", false},
      {"ab\\c@d.com", false}, {"ab#c@d.com", false},
      {"ab²c@d.com", false},  {"ab_c-d@e.com", true},
      {"@abcdef.com", false}, {"abcdef.com@", false},
  };
  for (const auto& [email, valido] : casos) {
    TQuilValidador v;
    v.SetTipoDocto(T::docEmail);
    v.SetDocumento(email);
    EXPECT_EQ(v.Validar(), valido) << email;
    if (!valido) {
      EXPECT_EQ(v.MsgErro(),
                Length(email) <= 7 ? "e-mail não pode conter menos do que 8 caracteres!" : "e-mail inválido!")
          << email;
    }
  }
}

TEST(Validador, PostalCodes) {
  // 76799999 and 76800000 are neighbours on the border between GO and RO. The state may have
  // blanks around it but must be in capitals, and it is judged even when the postal code itself is
  // good.
  const CasoValidador casos[] = {
      {T::docCEP, "01310-100", "", false, false, ""},
      {T::docCEP, "01310-100", " SP ", false, false, ""},
      {T::docCEP, "01310-100", "RJ", false, false, "CEP inválido para RJ !"},
      {T::docCEP, "00999999", "", false, false, "CEP inválido !"},
      {T::docCEP, "76799999", "GO", false, false, ""},
      {T::docCEP, "76800000", "RO", false, false, ""},
      {T::docCEP, "69950000", "AC", false, false, ""},
      {T::docCEP, "01310-100", "XX", false, false, "UF inválido: XX"},
      {T::docCEP, "01310-100", "sp", false, false, "UF inválido: sp"},
      {T::docCEP, "1310100", "", false, false, "CEP deve ter 8 dígitos. (Apenas números)"},
      {T::docCEP, "1310100", "", true, false, "", "01310100"},
      {T::docCEP, "0131010A", "", false, false, "CEP deve ter 8 dígitos. (Apenas números)"},
  };
  for (const CasoValidador& k : casos) Confere(k);
  TQuilValidador v;
  v.SetTipoDocto(T::docCEP);
  v.SetDocumento("01310100");
  v.SetComplemento(" SP ");
  EXPECT_TRUE(v.Validar());
  // The state reads back without the blanks it was given.
  EXPECT_EQ(v.Complemento(), "SP");
}

TEST(Validador, FreeFunctions) {
  EXPECT_EQ(ValidarCPF("529.982.247-25"), "");
  EXPECT_EQ(ValidarCPF(""), "CPF não pode ser vazio.");
  EXPECT_EQ(ValidarCNPJ("11222333000182"), "CNPJ inválido.");
  EXPECT_EQ(ValidarIE("isento", ""), "");
  EXPECT_EQ(ValidarGTIN("7891000315507"), "");
  EXPECT_EQ(ValidarPrefixoGTIN("18912345678907"), "Prefixo \"891\" do GTIN \"18912345678907\" informado inválido");
  // A letter in the text sends it to the company check, whatever its number of digits. Ten digits
  // alone, or an empty text, get the CPF messages.
  const std::pair<const char*, const char*> cnpjOuCpf[] = {
      {"529.982.247-25", ""},
      {"11.222.333/0001-81", ""},
      {"12.ABC.345/01DE-35", ""},  // fewer than twelve digits, still a company
      {"12.ABC.345/01DE-36", "CNPJ inválido."},
      {"5299822472", "CPF deve ter 11 dígitos. (Apenas números)"},
      {"", "CPF não pode ser vazio."},
  };
  for (const auto& [doc, msg] : cnpjOuCpf) EXPECT_EQ(ValidarCNPJouCPF(doc), msg) << doc;
}

TEST(Validador, Masks) {
  // Masks fill from the right: missing places become zeros on the left and surplus characters on
  // the left are dropped, so 12345 in **.* gives 34.5. The postal code differs when it is short:
  // up to five digits are taken as the first part and 000 follows. FormatarCNPJ keeps the case it
  // is given.
  const std::pair<std::string, std::string> casos[] = {
      {FormatarCPF("5299822472"), "052.998.224-72"},
      {FormatarCPF("529.982.247-25"), "529.982.247-25"},
      {FormatarCNPJ("12abc34501de35"), "12.abc.345/01de-35"},
      {FormatarCNPJ("1222333000181"), "01.222.333/0001-81"},
      {FormatarCAEPF("12345678901234"), "123.456.789/012-34"},
      {FormatarCNPJouCPF(""), ""},
      {FormatarCNPJouCPF("./-"), ""},
      {FormatarCNPJouCPF("12ABC34501DE35"), "12.ABC.345/01DE-35"},
      {FormatarCNPJouCPF("1234567890123"), "123.456.789-01"},
      {FormatarCNPJouCPF("52998224725"), "529.982.247-25"},
      {FormatarPlaca(" abc1d23 "), "ABC-1D23"},
      {FormatarPlaca("AB"), "AB-"},
      {FormatarCheque("12345"), "001234-5"},
      {FormatarPIS("1205641254"), "01.20564.125.4"},
      {FormatarCEP("01310"), "01310-000"},
      {FormatarCEP("1310100"), "01310-100"},
      {FormatarCEP("123"), "00123-000"},
      {FormatarCEP("01310-100"), "01310-100"},
      {FormatarSUFRAMA(" 1.2 "), " 1.2 "},
      {FormatarMascaraNumerica("123", "**.*"), "12.3"},
      {FormatarMascaraNumerica("12", "**.*"), "01.2"},
      {FormatarMascaraNumerica(" 12345 ", "**.*"), "34.5"},
      {FormatarMascaraNumerica("", "*-*"), "0-0"},
  };
  for (const auto& [obtido, esperado] : casos) EXPECT_EQ(obtido, esperado);
}

TEST(Validador, RegistrationMasks) {
  struct M {
    const char* uf;
    const char* valor;
    const char* formatado;
  };
  // Where a state has two forms, the length of the value picks the mask, as with the 9 and 10
  // digits of RN. Missing places are again filled with zeros on the left, so 12345663 for BA
  // becomes 0123456-63. An exempt registration comes back as it was typed, blanks included.
  const M casos[] = {
      {"SP", "110042490114", "110.042.490.114"},
      {"sp", "110042490114", "110.042.490.114"},
      {"SP", "P011004243002", "P-01100424.3/002"},
      {"SP", "isento", "isento"},
      {"SP", " ISENTO ", " ISENTO "},
      {"AC", "0100482300112", "01.004.823/001-12"},
      {"AL", "240000048", "240000048"},
      {"AM", "999999990", "99.999.999-0"},
      {"BA", "12345663", "0123456-63"},
      {"CE", "060000015", "06000001-5"},
      {"DF", "0730000100109", "07300001001-09"},
      {"MT", "00130000019", "0013000001-9"},
      {"MG", "0623079040081", "062.307.904/0081"},
      {"PA", "159999995", "15-999999-5"},
      {"PR", "1234567850", "123.45678-50"},
      {"PE", "18100100000049", "18.1.001.0000004-9"},
      {"PE", "032141840", "0321418-40"},
      {"RJ", "99999993", "99.999.99-3"},
      {"RN", "2000400400", "20.0.040.040-0"},
      {"RN", "200400401", "20.040.040-1"},
      {"RS", "2243658792", "224/3658792"},
      {"RO", "00000000625213", "0000000062521-3"},
      {"RO", "101625213", "101.62521-3"},
      {"SC", "251040852", "251.040.852"},
      {"TO", "29010227836", "29.01.022783-6"},
      {"TO", "290102278", "29.010.227-8"},
      {"EX", "12.345", "012345"},  // the length of the value as typed
      {"", "1234", "1234"},
  };
  for (const M& k : casos) EXPECT_EQ(FormatarIE(k.valor, k.uf), k.formatado) << k.uf << " " << k.valor;
  EXPECT_EQ(MascaraIE("P011004243002", "SP"), "*-********.*/***");
  // The mask lookup treats only a capital P as the rural form, so a lower-case p falls back to the
  // twelve-place mask.
  EXPECT_EQ(MascaraIE("p011004243002", "SP"), "***.***.***.***");
}

TEST(Validador, FormatarFollowsTheKind) {
  const struct {
    T tipo;
    const char* documento;
    const char* complemento;
    const char* formatado;
  } casos[] = {
      {T::docCPF, "52998224725", "", "529.982.247-25"},
      {T::docCNPJ, "12abc34501de35", "", "12.ABC.345/01DE-35"},
      {T::docInscEst, "p011004243002", "sp", "P-01100424.3/002"},
      {T::docNumCheque, "1234560", "", "123456-0"},
      {T::docPIS, "12056412547", "", "12.05641.254.7"},
      {T::docCEP, "01310", "", "01310-000"},
      {T::docSuframa, "12.3456/789", "", "123456789"},
      {T::docCAEPF, "12345678901234", "", "123.456.789/012-34"},
      {T::docPlacaMercosul, "abc-1d23", "", "ABC-1D23"},
      {T::docGTIN, "7891000.315507", "", "7891000315507"},
      {T::docEmail, " A@b.c ", "", "A@b.c"},
  };
  for (const auto& k : casos) {
    TQuilValidador v;
    v.SetTipoDocto(k.tipo);
    v.SetDocumento(k.documento);
    v.SetComplemento(k.complemento);
    EXPECT_EQ(v.Formatar(), k.formatado) << k.documento;
    // Formatting must not count as validation, so the pending message has to survive it.
    EXPECT_EQ(v.MsgErro(), "Função Validar não foi chamada");
  }
}
