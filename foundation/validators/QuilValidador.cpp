/*
 * Checks and formats Brazilian identifiers, from tax numbers to postal codes and plates, along
 * with card numbers and e-mail addresses. Validar cleans FDocumento into FDoctoValidado, hands it
 * to the check for the chosen kind and reads the outcome from FMsgErro, where a text means
 * refusal. Several checks share the calculator in FModulo, whose settings outlive a call, so each
 * sets the weights it needs first. The free functions either wrap a temporary validator or lay
 * text out by a mask; formatting pads and punctuates but does not validate.
 */
#include "foundation/validators/QuilValidador.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"

namespace quil {

namespace {

constexpr std::string_view kDigitoCalculado = ".. Dígito calculado: ";
constexpr std::string_view kDigitoCalculadoSemAcento = ".. Digito calculado: ";

// The value of the 1-based k-th character of an all-digit text.
int Digito(std::string_view s, size_t k) { return s[k - 1] - '0'; }

bool TodosIguais(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [&](char c) { return c == s.front(); });
}

std::string DoisDigitos(int32_t d1, int32_t d2) { return std::to_string(d1) + std::to_string(d2); }

// Both bounds are inclusive and eight digits long. A state may own several rows, as AM, DF and GO
// do, so a miss in one row does not settle the state.
struct TFaixaCEP {
  std::string_view From;
  std::string_view To;
  std::string_view UF;
};

// Eight-digit texts compare in numeric order; the order of the rows is kept.
constexpr std::array<TFaixaCEP, 30> kFaixasCEP{{
    {"01000000", "19999999", "SP"}, {"20000000", "28999999", "RJ"}, {"29000000", "29999999", "ES"},
    {"30000000", "39999999", "MG"}, {"40000000", "48999999", "BA"}, {"49000000", "49999999", "SE"},
    {"50000000", "56999999", "PE"}, {"57000000", "57999999", "AL"}, {"58000000", "58999999", "PB"},
    {"59000000", "59999999", "RN"}, {"60000000", "63999999", "CE"}, {"64000000", "64999999", "PI"},
    {"65000000", "65999999", "MA"}, {"66000000", "68899999", "PA"}, {"68900000", "68999999", "AP"},
    {"69000000", "69299999", "AM"}, {"69300000", "69399999", "RR"}, {"69400000", "69899999", "AM"},
    {"69900000", "69999999", "AC"}, {"70000000", "72799999", "DF"}, {"72800000", "72999999", "GO"},
    {"73000000", "73699999", "DF"}, {"73700000", "76799999", "GO"}, {"77000000", "77999999", "TO"},
    {"78000000", "78899999", "MT"}, {"76800000", "76999999", "RO"}, {"79000000", "79999999", "MS"},
    {"80000000", "87999999", "PR"}, {"88000000", "89999999", "SC"}, {"90000000", "99999999", "RS"},
}};

constexpr std::string_view kCaracteresProibidosEmail =
    " àâêôûãõáéíóúçüñýÀÂÊÔÛÃÕÁÉÍÓÚÇÜÑÝ*;:\\|#$%&*§!()][{}<>˜ˆ´ªº+¹²³";

// Slices a text by a layout such as "3.3.3-2": each digit takes that many
// characters (fewer when the text ends earlier), anything else is copied.
std::string Fatiar(std::string_view s, std::string_view layout) {
  // Positions are 1-based for Copy. 12345678909 under 3.3.3-2 gives 123.456.789-09, and text
  // beyond the sum of the widths is dropped.
  std::string out;
  int pos = 1;
  for (char c : layout) {
    if (c >= '1' && c <= '9') {
      out += Copy(s, pos, c - '0');
      pos += c - '0';
    } else {
      out += c;
    }
  }
  return out;
}

// Names the kind for the message about an empty document. A value outside the enumeration matches
// no case and yields nullptr, which Validar turns into an exception.
const char* NomeTipoDocto(TQuilValTipoDocto tipo) {
  switch (tipo) {
    case TQuilValTipoDocto::docCPF:
      return "CPF";
    case TQuilValTipoDocto::docCNPJ:
      return "CNPJ";
    case TQuilValTipoDocto::docUF:
      return "UF";
    case TQuilValTipoDocto::docInscEst:
      return "Inscrição Estadual";
    case TQuilValTipoDocto::docNumCheque:
      return "Número de Cheque";
    case TQuilValTipoDocto::docPIS:
      return "PIS";
    case TQuilValTipoDocto::docCEP:
      return "CEP";
    case TQuilValTipoDocto::docCartaoCredito:
      return "Número de Cartão";
    case TQuilValTipoDocto::docSuframa:
      return "SUFRAMA";
    case TQuilValTipoDocto::docGTIN:
      return "GTIN";
    case TQuilValTipoDocto::docRenavam:
      return "Renavam";
    case TQuilValTipoDocto::docEmail:
      return "E-Mail";
    case TQuilValTipoDocto::docCNH:
      return "Carteira Nacional de Habilitação";
    case TQuilValTipoDocto::docPrefixoGTIN:
      return "Prefixo do Código GTIN";
    case TQuilValTipoDocto::docCAEPF:
      return "CAEPF";
    case TQuilValTipoDocto::docPlacaMercosul:
      return "Placa";
    case TQuilValTipoDocto::docCNS:
      return "Número Cartão Nacional do SUS";
  }
  return nullptr;
}

constexpr const char* kTipoInvalido = "Tipo de documento informado inválido!";

}  // namespace

// ---------------------------------------------------------------- component

TQuilValidador::TQuilValidador(TComponent* AOwner)
    : TQuilComponent(AOwner), FModulo(std::make_unique<TQuilCalcDigito>()) {}

TQuilValidador::~TQuilValidador() = default;

// Setting the same text again returns early and keeps the last message and digit. A new text
// leaves a "not validated yet" message until Validar runs. Validar cleans again, because the kind
// or the ignored characters may have changed since.
void TQuilValidador::SetDocumento(std::string_view v) {
  if (v == FDocumento) return;
  FDocumento = v;
  FMsgErro = "Função Validar não foi chamada";
  FDigitoCalculado.clear();
  FDoctoValidado = LimpaDocto(v);
}

std::string TQuilValidador::MsgErro() const { return QuilStr(FMsgErro); }

// Takes ownership. A null argument is replaced by a fresh calculator, since the checks dereference
// FModulo without testing it.
void TQuilValidador::SetModulo(std::unique_ptr<TQuilCalcDigito> v) {
  FModulo = v ? std::move(v) : std::make_unique<TQuilCalcDigito>();
}

// E-mail addresses are only trimmed and keep their case and punctuation. For other kinds the
// characters in FIgnorarChar are dropped and the rest is upper-cased: with dots and dashes listed,
// 12.abc-3 becomes 12ABC3.
std::string TQuilValidador::LimpaDocto(std::string_view AString) const {
  if (FTipoDocto == TQuilValTipoDocto::docEmail) return Trim(AString);
  std::string limpo;
  limpo.reserve(AString.size());
  for (size_t i = 0; i < AString.size();) {
    const size_t start = i;
    NextChar(AString, i);
    const std::string_view ch = AString.substr(start, i - start);
    if (FIgnorarChar.find(ch) == std::string::npos) limpo += ch;
  }
  return Trim(UpperCase(limpo));
}

// Earlier results are cleared first, because a check may leave FMsgErro and FDigitoCalculado
// untouched. After a refusal the handler is called before any exception is raised, and FMsgErro
// still holds the text afterwards.
bool TQuilValidador::Validar() {
  FMsgErro.clear();
  FDoctoValidado = LimpaDocto(FDocumento);
  FDigitoCalculado.clear();

  if (FDoctoValidado.empty()) {
    // An allowed empty document succeeds before its kind is looked at; the checks below can count
    // on at least one character.
    if (FPermiteVazio) return true;
    const char* nome = NomeTipoDocto(FTipoDocto);
    if (nome == nullptr) throw Exception(kTipoInvalido);
    FMsgErro = std::string(nome) + " não pode ser vazio.";
  } else {
    switch (FTipoDocto) {
      case TQuilValTipoDocto::docCPF:
        ValidarCPF();
        break;
      case TQuilValTipoDocto::docCNPJ:
        ValidarCNPJ();
        break;
      case TQuilValTipoDocto::docUF:
        ValidarUF(FDoctoValidado);
        break;
      case TQuilValTipoDocto::docInscEst:
        ValidarIE();
        break;
      case TQuilValTipoDocto::docNumCheque:
        ValidarCheque();
        break;
      case TQuilValTipoDocto::docPIS:
        ValidarPIS();
        break;
      case TQuilValTipoDocto::docCEP:
        ValidarCEP();
        break;
      case TQuilValTipoDocto::docCartaoCredito:
        ValidarCartaoCredito();
        break;
      case TQuilValTipoDocto::docSuframa:
        ValidarSuframa();
        break;
      case TQuilValTipoDocto::docGTIN:
        ValidarGTIN();
        break;
      case TQuilValTipoDocto::docRenavam:
        ValidarRenavam();
        break;
      case TQuilValTipoDocto::docEmail:
        ValidarEmail();
        break;
      case TQuilValTipoDocto::docCNH:
        ValidarCNH();
        break;
      case TQuilValTipoDocto::docPrefixoGTIN:
        ValidarPrefixoGTIN();
        break;
      case TQuilValTipoDocto::docCAEPF:
        ValidarCAEPF();
        break;
      case TQuilValTipoDocto::docPlacaMercosul:
        ValidarPlaca();
        break;
      case TQuilValTipoDocto::docCNS:
        ValidarCNS();
        break;
      default:
        throw Exception(kTipoInvalido);
    }
  }

  if (FMsgErro.empty()) return true;
  if (FOnMsgErro) FOnMsgErro(FMsgErro);
  if (FRaiseExcept) throw Exception(QuilStr(FMsgErro));
  return false;
}

// Cleans FDocumento afresh and ignores FDoctoValidado, so it needs no prior Validar and shows no
// padding added by a check. Kinds without a layout, such as GTIN or card numbers, come back merely
// cleaned.
std::string TQuilValidador::Formatar() const {
  const std::string docto = LimpaDocto(FDocumento);
  switch (FTipoDocto) {
    case TQuilValTipoDocto::docCPF:
      return FormatarCPF(docto);
    case TQuilValTipoDocto::docCNPJ:
      return FormatarCNPJ(docto);
    case TQuilValTipoDocto::docInscEst:
      return FormatarIE(docto, FComplemento);
    case TQuilValTipoDocto::docNumCheque:
      return FormatarCheque(docto);
    case TQuilValTipoDocto::docPIS:
      return FormatarPIS(docto);
    case TQuilValTipoDocto::docCEP:
      return FormatarCEP(docto);
    case TQuilValTipoDocto::docSuframa:
      return FormatarSUFRAMA(docto);
    case TQuilValTipoDocto::docCAEPF:
      return FormatarCAEPF(docto);
    case TQuilValTipoDocto::docPlacaMercosul:
      return FormatarPlaca(docto);
    default:
      return docto;
  }
}

// Must run before the caller's length test: with FAjustarTamanho off, a short number stays short
// and is refused there.
void TQuilValidador::AjustarDocto(int Tamanho) {
  if (FAjustarTamanho) FDoctoValidado = PadLeft(FDoctoValidado, Tamanho, U'0');
}

void TQuilValidador::SetErroDigito(std::string_view Mensagem, std::string_view Sufixo) {
  FMsgErro = Mensagem;
  if (FExibeDigitoCorreto) (FMsgErro += Sufixo) += FDigitoCalculado;
}

// CalculoPadrao comes first because FModulo is shared: a CPF check leaves weights up to 11 behind,
// and a CNS check leaves a cycle up to 15.
int32_t TQuilValidador::DigitoPadrao(std::string_view Texto) {
  FModulo->CalculoPadrao();
  FModulo->SetDocumento(Texto);
  FModulo->Calcular();
  return FModulo->DigitoFinal();
}

// ---------------------------------------------------------------- the checks

void TQuilValidador::ValidarCPF() {
  AjustarDocto(11);
  const std::string& d = FDoctoValidado;
  if (d.size() != 11 || !StrIsNumber(d)) {
    FMsgErro = "CPF deve ter 11 dígitos. (Apenas números)";
    return;
  }
  // Repeated digits can satisfy the arithmetic: eleven 1s give sums 54 and 65, both leaving 10,
  // hence digits 1 and 1. They are refused outright.
  if (TodosIguais(d)) {
    FMsgErro = "CPF inválido !";
    return;
  }
  // Weights 2..11 from the right, whatever an earlier caller left in the
  // calculator.
  TQuilCalcDigito& m = *FModulo;
  m.SetMultiplicadorInicial(2);
  m.SetMultiplicadorFinal(11);
  m.SetMultiplicadorAtual(0);
  m.SetFormulaDigito(TQuilCalcDigFormula::frModulo11);
  m.SetDocumento(d.substr(0, 9));
  m.Calcular();
  const int32_t d1 = m.DigitoFinal();
  // The second pass takes the computed first digit, not the typed one, so FDigitoCalculado holds
  // the full expected pair. 123456789 sums to 210, remainder 1, digit 0; 1234567890 sums to 255,
  // remainder 2, digit 9, so the pair is 09.
  m.SetDocumento(d.substr(0, 9) + std::to_string(d1));
  m.Calcular();
  const int32_t d2 = m.DigitoFinal();
  FDigitoCalculado = DoisDigitos(d1, d2);
  if (d.substr(9, 2) != FDigitoCalculado) SetErroDigito("CPF inválido.", kDigitoCalculado);
}

void TQuilValidador::ValidarCNPJ() {
  AjustarDocto(14);
  const std::string& d = FDoctoValidado;
  if (Length(d) != 14 || !StrIsAlphaNum(d)) {
    FMsgErro = "CNPJ deve ter 14 dígitos. (Apenas números)";
    return;
  }
  // Zeros alone would pass the sums, as remainder 0 gives digit 0 twice.
  if (d == "00000000000000") {
    FMsgErro = "CNPJ inválido.";
    return;
  }
  // 112223330001 sums to 102, remainder 3, digit 8; with the 8 appended it sums to 120, remainder
  // 10, digit 1, so the pair is 81.
  const int32_t d1 = DigitoPadrao(d.substr(0, 12));
  const int32_t d2 = DigitoPadrao(d.substr(0, 12) + std::to_string(d1));
  FDigitoCalculado = DoisDigitos(d1, d2);
  if (d.substr(12, 2) != FDigitoCalculado) SetErroDigito("CNPJ inválido.", kDigitoCalculadoSemAcento);
}

void TQuilValidador::ValidarCAEPF() {
  AjustarDocto(14);
  const std::string& d = FDoctoValidado;
  if (d.size() != 14 || !StrIsNumber(d)) {
    FMsgErro = "CAEPF deve ter 14 dígitos. (Apenas números)";
    return;
  }
  if (d == "00000000000000") {
    FMsgErro = "CAEPF inválido.";
    return;
  }
  const int32_t d1 = DigitoPadrao(d.substr(0, 12));
  const int32_t d2 = DigitoPadrao(d.substr(0, 12) + std::to_string(d1));
  // The two digits are read as one number and shifted by 12, wrapping at 100: 93 becomes 105 and
  // then 5, which has to be written as 05 to match two characters.
  const int32_t par = (d1 * 10 + d2 + 12) % 100;
  FDigitoCalculado = Poem_Zeros(par, 2);
  if (d.substr(12, 2) != FDigitoCalculado) SetErroDigito("CAEPF inválido.", kDigitoCalculadoSemAcento);
}

void TQuilValidador::ValidarPIS() {
  AjustarDocto(11);
  const std::string& d = FDoctoValidado;
  if (d.size() != 11 || !StrIsNumber(d)) {
    FMsgErro = "PIS deve ter 11 dígitos. (Apenas números)";
    return;
  }
  TQuilCalcDigito& m = *FModulo;
  m.CalculoPadrao();
  // Must follow CalculoPadrao, which puts modulus 11 back. The ten digits weigh 3, 2, 9, 8, 7, 6,
  // 5, 4, 3, 2 from the left.
  m.SetFormulaDigito(TQuilCalcDigFormula::frModulo10PIS);
  m.SetDocumento(d.substr(0, 10));
  m.Calcular();
  FDigitoCalculado = std::to_string(m.DigitoFinal());
  if (d.substr(10, 1) != FDigitoCalculado) SetErroDigito("PIS inválido.", kDigitoCalculado);
}

void TQuilValidador::ValidarCNH() {
  const std::string& d = FDoctoValidado;
  if (d.size() != 11 || !StrIsNumber(d)) {
    FMsgErro = "C.N.H. deve ter 11 dígitos. (Apenas números)";
    return;
  }
  if (TodosIguais(d)) {
    FMsgErro = "C.N.H. não deve conter números repetidos !";
    return;
  }
  int s1 = 0;
  int s2 = 0;
  for (size_t k = 1; k <= 9; ++k) {
    s1 += Digito(d, k) * static_cast<int>(10 - k);
    s2 += Digito(d, k) * static_cast<int>(k);
  }
  const int r1 = s1 % 11;
  // A first remainder of 10 is written as 0 and takes 2 off the second. 100000001 gives 10 and 10,
  // so its check digits are 0 and 8.
  const int correcao = r1 == 10 ? -2 : 0;
  int r2 = s2 % 11 + correcao;
  // The correction can leave -1 or -2; adding 11 gives 10 or 9, and 10 is then written as 0.
  if (r2 < 0) r2 += 11;
  const int dv1 = r1 > 9 ? 0 : r1;
  const int dv2 = r2 > 9 ? 0 : r2;
  if (Digito(d, 10) != dv1 || Digito(d, 11) != dv2) FMsgErro = "C.N.H. Inválida !!";
}

void TQuilValidador::ValidarCNS() {
  AjustarDocto(15);
  const std::string& d = FDoctoValidado;
  if (Length(d) != 15) {
    FMsgErro = "O número do Cartão Nacional do SUS deve ter 15 dígitos";
    return;
  }
  TQuilCalcDigito& m = *FModulo;
  m.SetFormulaDigito(TQuilCalcDigFormula::frModulo11);
  m.SetMultiplicadorAtual(0);
  bool valido = false;
  switch (d.front()) {
    case '1':
    case '2': {
      // A provisional number: the first eleven characters, then "000" and
      // their digit, or "001" and a digit taken two further on when the
      // plain one would be 10.
      const std::string base = Copy(d, 1, 11);
      // The eleven characters weigh 15 down to 5 from the left, which leaves weights 4 to 1 for
      // the four places still to be built.
      m.SetMultiplicadorInicial(5);
      m.SetMultiplicadorFinal(15);
      m.SetDocumento(base);
      m.Calcular();
      const int32_t soma = m.SomaDigitos();
      // The 1 in 001 stands where the weight is 2, hence soma + 2. It applies only when soma
      // leaves 1, so the last digit is then 11 - 3 = 8 and the number ends in 0018.
      const std::string esperado = m.ModuloFinal() == 1 ? base + "001" + std::to_string(11 - (soma + 2) % 11)
                                                        : base + "000" + std::to_string(m.DigitoFinal());
      valido = d == esperado;
      break;
    }
    case '7':
    case '8':
    case '9':
      // All fifteen characters are weighed, the last by 1 and the first by 15, and the total must
      // divide by 11. A 7, thirteen zeros and a 5 give 105 + 5 = 110 and pass.
      m.SetMultiplicadorInicial(1);
      m.SetMultiplicadorFinal(15);
      m.SetDocumento(d);
      m.Calcular();
      valido = m.SomaDigitos() % 11 == 0;
      break;
    default:
      break;
  }
  if (!valido) FMsgErro = "O número do Cartão Nacional do SUS informado é inválido!";
}

void TQuilValidador::ValidarRenavam() {
  AjustarDocto(11);
  const std::string& d = FDoctoValidado;
  if (d.size() != 11 || !StrIsNumber(d)) {
    FMsgErro = "RENAVAM deve ter 11 dígitos. (Apenas números)";
    return;
  }
  constexpr std::string_view pesos = "3298765432";
  int soma = 0;
  for (size_t k = 1; k <= 10; ++k) soma += Digito(d, k) * Digito(pesos, k);
  // Multiplying by 10 modulo 11 equals 11 minus the remainder: a sum of 2 gives 20 % 11 = 9. A sum
  // that leaves 1 gives 10, which does not fit one digit and becomes 0.
  int dv = soma * 10 % 11;
  if (dv == 10) dv = 0;
  FDigitoCalculado = std::to_string(dv);
  if (d.substr(10, 1) != FDigitoCalculado) SetErroDigito("RENAVAM inválido.", kDigitoCalculado);
}

void TQuilValidador::ValidarSuframa() {
  const std::string& d = FDoctoValidado;
  if (d.size() <= 8 || !StrIsNumber(d)) {
    FMsgErro = "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)";
    return;
  }
  // The ninth digit is checked against the first eight; whatever follows it is only required to be
  // numeric.
  FDigitoCalculado = std::to_string(DigitoPadrao(d.substr(0, 8)));
  if (d.substr(8, 1) != FDigitoCalculado) SetErroDigito("Número SUFRAMA inválido.", " Dígito calculado: ");
}

void TQuilValidador::ValidarCheque() {
  const std::string& d = FDoctoValidado;
  if (!StrIsNumber(d)) {
    FMsgErro = "Digite apenas os números do Cheque";
    return;
  }
  // The length is free and the last digit is the check digit. The subtraction needs a non-empty
  // text, which Validar ensures.
  FDigitoCalculado = std::to_string(DigitoPadrao(std::string_view(d).substr(0, d.size() - 1)));
  if (d.substr(d.size() - 1) != FDigitoCalculado) SetErroDigito("Número de Cheque inválido.", ".. Dígito correto: ");
}

void TQuilValidador::ValidarCartaoCredito() {
  const std::string& d = FDoctoValidado;
  if (!StrIsNumber(d)) {
    FMsgErro = "Cartão deve ter apenas Números";
    return;
  }
  // Luhn: weights 2, 1, 2, ... run leftwards from the digit next to the check
  // digit, so numbers of every length are weighed alike.
  int soma = 0;
  int peso = 2;
  for (size_t k = d.size() - 1; k >= 1; --k) {
    const int produto = Digito(d, k) * peso;
    // A product is at most 18, so this adds its two digits: 8 * 2 = 16 counts as 7. The body 18
    // sums to 7 + 1 = 8, giving check digit 2.
    soma += produto / 10 + produto % 10;
    peso = 3 - peso;
  }
  FDigitoCalculado = std::to_string((10 - soma % 10) % 10);
  if (d.substr(d.size() - 1) != FDigitoCalculado) SetErroDigito("Numero do Cartão Inválido.", kDigitoCalculado);
}

void TQuilValidador::ValidarPlaca() {
  // Which places hold letters is not tested: ABC1234 and ABC1D23 both pass.
  if (Length(FDoctoValidado) != 7 || !StrIsAlphaNum(FDoctoValidado))
    FMsgErro = "Placa deve ter 7 dígitos. (Somente letras e números)";
}

void TQuilValidador::ValidarEmail() {
  const std::u32string e = Utf8ToU32(FDocumento);
  if (e.size() <= 7) {
    FMsgErro = "e-mail não pode conter menos do que 8 caracteres!";
    return;
  }
  const std::u32string proibidos = Utf8ToU32(kCaracteresProibidosEmail);
  const size_t arroba = e.find(U'@');
  const bool valido = arroba != std::u32string::npos                       //
                      && e.find(U'@', arroba + 1) == std::u32string::npos  //
                      && e.find(U"..") == std::u32string::npos             //
                      && e.front() != U'.' && e.front() != U'@'            //
                      && e.back() != U'.' && e.back() != U'@'              //
                      && e[arroba + 1] != U'.' && e[arroba - 1] != U'.'    //
                      && e.find(U'.', arroba + 1) != std::u32string::npos  //
                      && e.find_first_of(proibidos) == std::u32string::npos;
  FMsgErro = valido ? "" : "e-mail inválido!";
}

void TQuilValidador::ValidarUF(std::string_view UF) {
  // The surrounding commas stop a fragment from matching: C is searched as ",C," and is not found.
  // Letter case counts; a document of this kind arrives upper-cased from LimpaDocto.
  constexpr std::string_view ufs =
      ",AC,AL,AP,AM,BA,CE,DF,ES,GO,MA,MT,MS,MG,PA,PB,PR,PE,PI,RJ,RN,RS,RO,RR,SC,SP,SE,TO,EX,";
  if (ufs.find("," + std::string(UF) + ",") == std::string_view::npos) FMsgErro = "UF inválido: " + std::string(UF);
}

void TQuilValidador::ValidarCEP() {
  if (FAjustarTamanho) FDoctoValidado = PadLeft(Trim(FDoctoValidado), 8, U'0');
  const std::string& cep = FDoctoValidado;
  if (cep.size() != 8 || !StrIsNumber(cep)) {
    FMsgErro = "CEP deve ter 8 dígitos. (Apenas números)";
    return;
  }
  // Trims the stored complement itself, so later calls see the trimmed value. An empty one accepts
  // a CEP of any state.
  FComplemento = Trim(FComplemento);
  if (!FComplemento.empty()) {
    ValidarUF(FComplemento);
    if (!FMsgErro.empty()) return;
  }
  // Comparing as text works only because the size and digit tests above have passed. 69500000 with
  // AM misses the first AM row but matches the one from 69400000; 00999999 lies in no row.
  const bool encontrado = std::any_of(kFaixasCEP.begin(), kFaixasCEP.end(), [&](const TFaixaCEP& f) {
    return f.From <= cep && cep <= f.To && (FComplemento.empty() || FComplemento == f.UF);
  });
  if (!encontrado) FMsgErro = FComplemento.empty() ? "CEP inválido !" : "CEP inválido para " + FComplemento + " !";
}

// ---------------------------------------------------------------- free functions

std::string ValidarDocumento(TQuilValTipoDocto TipoDocto, std::string_view Documento, std::string_view Complemento) {
  TQuilValidador validador;
  // The kind is set before the document because SetDocumento cleans the text according to it.
  validador.SetTipoDocto(TipoDocto);
  validador.SetDocumento(Documento);
  validador.SetComplemento(Complemento);
  try {
    return validador.Validar() ? std::string() : validador.MsgErro();
  } catch (const Exception& e) {
    // Only a kind outside the enumeration raises here.
    return e.Message();
  }
}

std::string ValidarCPF(std::string_view Documento) { return ValidarDocumento(TQuilValTipoDocto::docCPF, Documento); }

std::string ValidarCNPJ(std::string_view Documento) { return ValidarDocumento(TQuilValTipoDocto::docCNPJ, Documento); }

std::string ValidarIE(std::string_view AIE, std::string_view AUF) {
  return ValidarDocumento(TQuilValTipoDocto::docInscEst, AIE, AUF);
}

std::string ValidarGTIN(std::string_view Documento) { return ValidarDocumento(TQuilValTipoDocto::docGTIN, Documento); }

std::string ValidarPrefixoGTIN(std::string_view Documento) {
  return ValidarDocumento(TQuilValTipoDocto::docPrefixoGTIN, Documento);
}

// Twelve or more letters and digits are checked as a CNPJ, fewer as a CPF. The text is passed on
// uncut, since the validator does its own cleaning.
std::string ValidarCNPJouCPF(std::string_view Documento) {
  // Letters count: an alphanumeric CNPJ has fewer than twelve digits.
  return OnlyAlphaNum(Documento).size() > 11 ? ValidarCNPJ(Documento) : ValidarCPF(Documento);
}

std::string FormatarCPF(std::string_view AValue) { return Fatiar(PadLeft(OnlyNumber(AValue), 11, U'0'), "3.3.3-2"); }

std::string FormatarCNPJ(std::string_view AValue) {
  return Fatiar(PadLeft(OnlyAlphaNum(AValue), 14, U'0'), "2.3.3/4-2");
}

std::string FormatarCAEPF(std::string_view AValue) {
  return Fatiar(PadLeft(OnlyNumber(AValue), 14, U'0'), "3.3.3/3-2");
}

std::string FormatarCNPJouCPF(std::string_view AValue) {
  const std::string s = OnlyAlphaNum(AValue);
  // Keeps an empty input empty; FormatarCPF would pad it to a row of zeros.
  if (s.empty()) return s;
  return s.size() == 14 ? FormatarCNPJ(s) : FormatarCPF(s);
}

std::string FormatarPlaca(std::string_view AValue) { return Fatiar(UpperCase(Trim(AValue)), "3-4"); }

std::string FormatarCheque(std::string_view AValue) { return Fatiar(PadLeft(Trim(AValue), 7, U'0'), "6-1"); }

std::string FormatarPIS(std::string_view AValue) { return Fatiar(PadLeft(Trim(AValue), 11, U'0'), "2.5.3.1"); }

std::string FormatarCEP(std::string_view AValue) {
  std::string s = OnlyNumber(AValue);
  // Lost leading zeros are restored before the length is judged: 1310 becomes 01310 and ends as
  // 01310-000, while the seven digits 1310100 are filled on the left to give 01310-100.
  if (s.size() < 5) s = PadLeft(s, 5, U'0');
  // Five digits are a region code whose district digits are zero.
  s = s.size() == 5 ? PadRight(s, 8, U'0') : PadLeft(s, 8, U'0');
  return Fatiar(s, "5-3");
}

std::string FormatarSUFRAMA(std::string_view AValue) { return std::string(AValue); }

std::string FormatarIE(std::string_view AValue, std::string_view UF) {
  if (UpperCase(Trim(AValue)) == "ISENTO") return std::string(AValue);
  return FormatarMascaraNumerica(OnlyAlphaNum(AValue), MascaraIE(AValue, UF));
}

// Each asterisk takes one character of the number and anything else is printed as it stands. In
// PE, RN, RO and TO the length of AValue picks between two layouts: eleven characters in TO use
// the longer mask, other lengths the nine-place one.
std::string MascaraIE(std::string_view AValue, std::string_view UF) {
  const int lenDoc = Length(AValue);
  const std::string uf = UpperCase(UF);
  if (uf == "AC") return "**.***.***/***-**";
  if (uf == "AL" || uf == "AP" || uf == "ES" || uf == "MA" || uf == "PI") return "*********";
  if (uf == "AM" || uf == "GO" || uf == "MS" || uf == "SE") return "**.***.***-*";
  if (uf == "BA") return "*******-**";
  if (uf == "CE" || uf == "PB" || uf == "RR") return "********-*";
  if (uf == "DF") return "***********-**";
  if (uf == "MT") return "**********-*";
  if (uf == "MG") return "***.***.***/****";
  if (uf == "PA") return "**-******-*";
  if (uf == "PR") return "***.*****-**";
  if (uf == "PE") return lenDoc > 9 ? "**.*.***.*******-*" : "*******-**";
  if (uf == "RJ") return "**.***.**-*";
  if (uf == "RN") return lenDoc > 9 ? "**.*.***.***-*" : "**.***.***-*";
  if (uf == "RS") return "***/*******";
  if (uf == "RO") return lenDoc > 13 ? "*************-*" : "***.*****-*";
  if (uf == "SC") return "***.***.***";
  // Here a leading P decides, not the length; a value of one character or none gets the ordinary
  // mask.
  if (uf == "SP") return lenDoc > 1 && CharAt(AValue, 1) == U'P' ? "*-********.*/***" : "***.***.***.***";
  if (uf == "TO") return lenDoc == 11 ? "**.**.******-*" : "**.***.***-*";
  // An unknown state gets one asterisk per character, so no punctuation is added.
  return std::string(static_cast<size_t>(std::max(lenDoc, 0)), '*');
}

std::string FormatarMascaraNumerica(std::string_view ANumValue, std::string_view Mascara) {
  const std::u32string numero = Utf8ToU32(Trim(ANumValue));
  const std::u32string mascara = Utf8ToU32(Mascara);
  std::u32string out(mascara.size(), U'0');
  auto proximo = numero.rbegin();
  for (size_t i = mascara.size(); i-- > 0;) {
    if (mascara[i] != U'*')
      out[i] = mascara[i];
    else if (proximo != numero.rend())
      out[i] = *proximo++;
  }
  return U32ToUtf8(out);
}

}  // namespace quil
