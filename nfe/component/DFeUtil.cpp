/*
 * Builds, checks and takes apart the 44-digit access key, checks document fields against fixed
 * lists and check digits, writes the empty signature block and looks municipalities up. The checks
 * mostly answer with a plain bool and leave the message to the caller. The municipality lookup is
 * one object for the whole process: SetFabricaDFeIBGE has to supply a maker before GetQuilIBGE is
 * called, which builds the object on first use. Two other functions touch shared state:
 * GerarCodigoDFe seeds the random generator, and DataHoraTimeZoneModoDeteccao overwrites the
 * global time zone settings.
 */
#include "nfe/component/DFeUtil.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "foundation/validators/QuilCalcDigito.h"
#include "foundation/validators/QuilGTIN.h"
#include "foundation/validators/QuilValidador.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/QuilDFe.h"
#include "xml/Auxiliar.h"
#include "xml/CodificacaoXml.h"
#include "xml/DocumentoLido.h"
#include "xml/QuilLibXml2.h"
#include "xml/QuilXmlDocument.h"

namespace quil {

// --- The process-wide municipality lookup ----------------------------------------

namespace {

struct TLookupIBGE {
  TFabricaDFeIBGE Fabrica;
  std::unique_ptr<TDFeIBGE> Instancia;
};

// Lives until the process ends.
TLookupIBGE& LookupIBGE() {
  static TLookupIBGE lookup;
  return lookup;
}

}  // namespace

// Dropping the instance makes the next GetQuilIBGE build one with the new maker. A reference
// obtained from GetQuilIBGE before this call is dangling afterwards.
void SetFabricaDFeIBGE(TFabricaDFeIBGE AFabrica) {
  TLookupIBGE& lookup = LookupIBGE();
  lookup.Instancia.reset();
  lookup.Fabrica = std::move(AFabrica);
}

namespace DFeUtil {

// Row 0 serves seven-digit codes and row 1 eight-digit ones. Each row holds the repeated digits,
// then the ascending runs; a run that starts with zero loses it as a number, so 0123456 stands as
// 123456.
const std::array<std::array<int, 20>, 2> CCodigosDFeInvalidos{{
    {0,      1111111, 2222222, 3333333, 4444444, 5555555, 6666666, 7777777, 8888888, 9999999,
     123456, 1234567, 2345678, 3456789, 4567890, 5678901, 6789012, 7890123, 8901234, 9012345},
    {0,       11111111, 22222222, 33333333, 44444444, 55555555, 66666666, 77777777, 88888888, 99999999,
     1234567, 12345678, 23456789, 34567890, 45678901, 56789012, 67890123, 78901234, 89012345, 90123456},
}};

namespace {

constexpr int kCodigosUF[] = {12, 27, 16, 13, 29, 23, 53, 32, 52, 21, 51, 50, 31, 15, 25,
                              41, 26, 22, 33, 24, 43, 11, 14, 42, 35, 28, 17, 90, 91};

// Municipalities whose check digit breaks the rule.
constexpr int kMunicipiosExcecao[] = {2201919, 2202251, 2201988, 2611533, 3117836, 3152131, 4305871, 5203939, 5203962};

constexpr int kCodigosPais[] = {
    9946, 132,  7560, 175,  230,  370,  400,  418,  434,  477,  531,  590,  639,  647,  655,  698,  728,  736,  779,
    809,  9950, 817,  833,  850,  876,  884,  2291, 906,  973,  990,  981,  1015, 1058, 1082, 1112, 310,  1155, 1198,
    1279, 1457, 1414, 1490, 1511, 1546, 1376, 1538, 7889, 1589, 1600, 1635, 5118, 7412, 1651, 1694, 1732, 1775, 8885,
    1830, 1872, 1902, 1937, 1961, 1988, 1953, 1996, 2003, 2321, 7838, 2356, 2402, 6874, 2445, 2399, 2437, 2470, 2461,
    2453, 2496, 2518, 7544, 2534, 2550, 2593, 8702, 2674, 2712, 1619, 2755, 2810, 2852, 2895, 2917, 2933, 2976, 3018,
    3050, 3093, 3131, 3174, 1504, 3379, 3255, 3298, 3344, 3310, 3417, 3450, 3514, 3557, 3573, 3611, 3654, 3727, 3697,
    3751, 3794, 3832, 3867, 3913, 3999, 1508, 3964, 4030, 4111, 4200, 4235, 4260, 4278, 4316, 4340, 4383, 4405, 4421,
    4456, 4472, 4499, 4502, 4525, 4553, 4588, 4618, 4642, 4677, 3595, 4723, 4740, 4766, 4774, 4855, 4880, 4885, 4936,
    930,  4995, 4901, 5053, 4944, 4952, 4979, 4985, 5010, 5070, 5088, 5177, 5215, 5258, 5282, 5312, 5355, 5380, 5428,
    5487, 5568, 9970, 5665, 5738, 5754, 5780, 5800, 5452, 5762, 5860, 5894, 5932, 5991, 6033, 6114, 6076, 9903, 6238,
    6254, 6289, 6408, 6475, 6602, 6700, 6750, 6769, 6858, 6781, 6777, 6904, 6912, 6971, 7102, 7153, 6955, 6980, 6998,
    699,  7005, 7200, 7056, 7285, 7358, 7370, 7315, 7447, 7480, 7501, 7595, 7600, 7641, 7676, 7706, 7722, 7765, 7803,
    7919, 7820, 7951, 8001, 8109, 8052, 8150, 8206, 8230, 8249, 8273, 8281, 8311, 8338, 8451, 8478, 5517, 8486, 8508,
    8583, 8630, 8664, 8737, 8907, 6653, 8958,
};

constexpr int kItensListaServico[] = {
    101,  102,  103,  104,  105,  106,  107,  108,  201,  302,  303,  304,  305,  401,  402,  403,  404,  405,
    406,  407,  408,  409,  410,  411,  412,  413,  414,  415,  416,  417,  418,  419,  420,  421,  422,  423,
    501,  502,  503,  504,  505,  506,  507,  508,  509,  601,  602,  603,  604,  605,  701,  702,  703,  704,
    705,  706,  707,  708,  709,  710,  711,  712,  713,  716,  717,  718,  719,  720,  721,  722,  801,  802,
    901,  902,  903,  1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1101, 1102, 1103, 1104, 1201,
    1202, 1203, 1204, 1205, 1206, 1207, 1208, 1209, 1210, 1211, 1212, 1213, 1214, 1215, 1216, 1217, 1302, 1303,
    1304, 1305, 1401, 1402, 1403, 1404, 1405, 1406, 1407, 1408, 1409, 1410, 1411, 1412, 1413, 1501, 1502, 1503,
    1504, 1505, 1506, 1507, 1508, 1509, 1510, 1511, 1512, 1513, 1514, 1515, 1516, 1517, 1518, 1601, 1701, 1702,
    1703, 1704, 1705, 1706, 1708, 1709, 1710, 1711, 1712, 1713, 1714, 1715, 1716, 1717, 1718, 1719, 1720, 1721,
    1722, 1723, 1724, 1801, 1901, 2001, 2002, 2003, 2101, 2201, 2301, 2401, 2501, 2502, 2503, 2504, 2601, 2701,
    2801, 2901, 3001, 3101, 3201, 3301, 3401, 3501, 3601, 3701, 3801, 3901, 4001,
};

// A linear search, so the lists above need no particular order.
template <std::size_t N>
bool Contem(const int (&ALista)[N], int AValor) {
  return std::find(std::begin(ALista), std::end(ALista), AValor) != std::end(ALista);
}

int ValorDigito(char c) { return c - '0'; }

// A one-digit text compared with a computed digit.
bool DigitoConfere(char ADigito, std::string_view ACalculado) {
  // A computed text that is not exactly one character long never matches.
  return ACalculado.size() == 1 && ADigito == ACalculado[0];
}

// Two-digit years within ATolerancia years of this one, counted on the
// calendar: a year 99 is next to a year 00.
bool AnoProximo(std::string_view AAno, int ATolerancia) {
  int ano = 0;
  if (AAno.size() != 2 || !StrIsNumber(AAno) || !TryStrToInt(AAno, ano)) return false;
  // The remainder of a negative number is negative in C++, hence the + 100 before the second
  // remainder. In 2025 the text "24" gives -1, then 99, which passes with a tolerance of 1; "27"
  // gives 2 and fails.
  const int diferenca = ((ano - CurrentYear() % 100) % 100 + 100) % 100;
  return diferenca <= ATolerancia || diferenca >= 100 - ATolerancia;
}

int ModeloComoNumero(std::string_view AChave) { return StrToIntDef(ExtrairModeloChaveAcesso(AChave), 0); }

}  // namespace

// --- Access key ---------------------------------------------------------------------

bool ValidarCodigoDFe(int AcDF, int AnDF, int ADigitos) {
  // A code equal to the document's own number is refused at each length; the list of forbidden
  // codes applies to seven and eight digits only.
  if (AcDF == AnDF) return false;
  if (ADigitos == 7 || ADigitos == 8) {
    const auto& proibidos = CCodigosDFeInvalidos[ADigitos == 7 ? 0 : 1];
    if (std::find(proibidos.begin(), proibidos.end(), AcDF) != proibidos.end()) return false;
  }
  return true;
}

int GerarCodigoDFe(int AnDF, int ADigitos) {
  // Nine digits are the most a code can take; below one digit no code exists.
  if (ADigitos < 1 || ADigitos > 9)
    throw EQuilDFeException("Quantidade de dígitos do código numérico inválida: " + IntToStr(ADigitos));
  // The flag is shared with the rest of the program: the generator is seeded once, not again for
  // each code.
  if (!Randomized) {
    Randomize();
    Randomized = true;
  }
  int limite = 0;
  // ADigitos nines: 8 gives 99999999. Nine nines still fit an int, ten would not.
  for (int i = 0; i < ADigitos; ++i) limite = limite * 10 + 9;
  int codigo = 0;
  do {
    codigo = Random(limite);
  } while (!ValidarCodigoDFe(codigo, AnDF, ADigitos));
  return codigo;
}

// The parts add up to 43 digits: UF 2, year and month 4, issuer 14, model 2, series 3, number 9,
// emission type 1 and code 8. The check digit makes 44. With ASiteAutorizador the last eight are
// split into one digit for the site and seven for the code.
std::string GerarChaveAcesso(int AUF, TDateTime ADataEmissao, std::string_view ACNPJ, int ASerie, int ANumero,
                             int AtpEmi, int ACodigo, int AModelo, int ASiteAutorizador) {
  int codigo = ACodigo;
  // 0 and -1 both ask for a drawn code; a value below -1 asks for a code of zeros.
  if (codigo == -1 || codigo == 0)
    codigo = GerarCodigoDFe(ANumero, 8);
  else if (codigo < -1)
    codigo = 0;

  // The date is adjusted for the UF before its year and month are taken, so an issue close to the
  // turn of a month can fall in the neighbouring one.
  std::string chave = Poem_Zeros(AUF, 2) + FormatDateTime("yymm", AjustarDataHoraParaUf(ADataEmissao, AUF)) +
                      Poem_Zeros(OnlyNumber(ACNPJ), 14) + Poem_Zeros(AModelo, 2) + Poem_Zeros(ASerie, 3) +
                      Poem_Zeros(ANumero, 9) + Poem_Zeros(AtpEmi, 1);
  if (ASiteAutorizador == -1)
    chave += Poem_Zeros(codigo, 8);
  else
    chave += Poem_Zeros(ASiteAutorizador, 1) + Poem_Zeros(codigo, 7);
  return chave + Modulo11(chave, 2, 9);
}

// Needs exactly 43 digits once other characters are stripped; otherwise it returns false with
// Digito at 0. Each digit is multiplied by the weight in the same position. For 43 ones the sum is
// 229, the remainder by 11 is 9 and the digit is 2.
bool GerarDigito(int& Digito, std::string_view chave) {
  static constexpr std::string_view pesos = "4329876543298765432987654329876543298765432";
  Digito = 0;
  const std::string digitos = OnlyNumber(chave);
  if (digitos.size() != pesos.size()) return false;
  int soma = 0;
  for (size_t i = 0; i < digitos.size(); ++i) soma += ValorDigito(digitos[i]) * ValorDigito(pesos[i]);
  const int resto = soma % 11;
  // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both become 0.
  Digito = resto < 2 ? 0 : 11 - resto;
  return true;
}

// Checks the length first, because the fixed positions below depend on it, then the check digit,
// UF, month and issuer. A conversion that raises counts as an invalid key, so callers get no
// exception from the checks.
bool ValidarChave(std::string_view chave) {
  try {
    const std::string digitos = OnlyNumber(chave);
    if (digitos.size() != 44) return false;
    int dv = 0;
    if (!GerarDigito(dv, digitos.substr(0, 43)) || dv != ValorDigito(digitos[43])) return false;
    if (!ValidarCodigoUF(StrToInt(digitos.substr(0, 2)))) return false;
    if (!ValidarAAMM(digitos.substr(2, 4))) return false;
    const std::string emitente = ExtrairCNPJCPFChaveAcesso(digitos);
    // The length tells which document ExtrairCNPJCPFChaveAcesso found: 11 digits for a CPF, 14 for
    // a CNPJ.
    return emitente.size() == 11 ? ValidarCPF(emitente) : ValidarCNPJ(emitente);
  } catch (const std::exception&) {
    return false;
  }
}

// Copy counts from 1: the model follows the UF (2), year and month (4) and issuer (14). The text
// is not stripped here, so the key must come as bare digits.
std::string ExtrairModeloChaveAcesso(std::string_view AChave) { return Copy(AChave, 21, 2); }

int ExtrairUFChaveAcesso(std::string_view AChave) { return StrToIntDef(Copy(OnlyNumber(AChave), 1, 2), 0); }

int ExtrairSerieChaveAcesso(std::string_view AChave) {
  const std::string digitos = OnlyNumber(AChave);
  // Model 59 has a series of nine digits where the other models have three, which shifts the
  // fields after it.
  return StrToIntDef(ModeloComoNumero(AChave) == 59 ? Copy(digitos, 23, 9) : Copy(digitos, 23, 3), 0);
}

int ExtrairCodigoChaveAcesso(std::string_view AChave) {
  // StrToInt raises when the model is not a number, unlike the other extractors, which fall back
  // to 0.
  const int modelo = StrToInt(ExtrairModeloChaveAcesso(AChave));
  const std::string digitos = OnlyNumber(AChave);
  std::string codigo;
  // The code ends at position 43 in all three layouts, just before the check digit; only its
  // length differs: 6, 7 or 8.
  if (modelo == 59)
    codigo = Copy(digitos, 38, 6);
  else if (modelo == 62 || modelo == 66 || modelo == 99)
    codigo = Copy(digitos, 37, 7);
  else
    codigo = Copy(digitos, 36, 8);
  return StrToIntDef(codigo, 0);
}

int ExtrairTipoEmissaoChaveAcesso(std::string_view AChave) {
  if (ModeloComoNumero(AChave) == 59) return 0;
  return StrToIntDef(Copy(OnlyNumber(AChave), 35, 1), 0);
}

int ExtrairDigitoChaveAcesso(std::string_view AChave) { return StrToIntDef(RightStr(OnlyNumber(AChave), 1), 0); }

// A CPF sits in the issuer's 14 positions behind three zeros, so it starts at 10 instead of 7. The
// digits alone don't tell the two apart; qmt::EmitenteCPF decides from the model, series, emission
// type and the digit at position 30.
std::string ExtrairCNPJCPFChaveAcesso(std::string_view AChave) {
  const std::string digitos = OnlyNumber(AChave);
  const bool cpf = qmt::EmitenteCPF(ModeloComoNumero(AChave), ExtrairSerieChaveAcesso(AChave),
                                    ExtrairTipoEmissaoChaveAcesso(AChave), StrToIntDef(Copy(digitos, 30, 1), 0));
  return cpf ? Copy(digitos, 10, 11) : Copy(digitos, 7, 14);
}

// --- Field checks -------------------------------------------------------------------

bool ValidarAAMM(std::string_view AAMM) {
  // Only the month is bounded: "2512" passes, "2513" does not, and the year may be any two digits.
  if (AAMM.size() != 4 || !StrIsNumber(AAMM)) return false;
  const int mes = StrToInt(AAMM.substr(2, 2));
  return mes >= 1 && mes <= 12;
}

bool ValidarCodigoUF(int Codigo) { return Contem(kCodigosUF, Codigo); }

// The dots on both sides keep a fragment from matching: "SP" is sought as ".SP.".
bool ValidarUF(std::string_view UF) { return ContainsStr(UFS, "." + std::string(UF) + "."); }

// Worked through for 3550308: the weights 1 and 2 alternate over the first six digits, giving 3,
// 10, 5, 0, 3 and 0. The 10 counts as 1 + 0, so the sum is 12 and the digit is 10 - 2 = 8, which
// matches the last one.
bool ValidarMunicipio(int Municipio) {
  // Accepted as it stands, before the UF and check digit rules, which it would not pass.
  if (Municipio == 9999999) return true;
  const std::string codigo = IntToStr(Municipio);
  // The first six digits decide whether a code belongs to the exceptions. Under 220191 only
  // 2201919 is then accepted, and a code with the regularly computed digit is refused.
  for (int excecao : kMunicipiosExcecao)
    if (LeftStr(codigo, 6) == LeftStr(IntToStr(excecao), 6)) return Contem(kMunicipiosExcecao, Municipio);

  if (static_cast<int>(codigo.size()) != TAMANHO || !StrIsNumber(codigo)) return false;
  if (!ValidarCodigoUF(StrToInt(codigo.substr(0, 2))) || codigo.substr(2, 4) == "0000") return false;
  int soma = 0;
  for (size_t i = 0; i < 6; ++i) {
    int produto = ValorDigito(codigo[i]) * (i % 2 == 0 ? 1 : 2);
    if (produto >= 10) produto = produto / 10 + produto % 10;
    soma += produto;
  }
  const int dv = soma % 10 == 0 ? 0 : 10 - soma % 10;
  return ValorDigito(codigo[6]) == dv;
}

// Returns 1 for a listed country, 0 for an unlisted code whose check digit is right, and -1
// otherwise. The digit for 1058 comes from 1*4 + 0*3 + 5*2 = 14, remainder 3, so 11 - 3 = 8.
int ValidarCodigoPais(int iPais) {
  std::string codigo = IntToStr(iPais);
  // Brought to four digits: 132 becomes 0132, and a longer code keeps its last four.
  codigo = codigo.size() < 4 ? Poem_Zeros(codigo, 4) : codigo.substr(codigo.size() - 4);
  if (!StrIsNumber(codigo)) return -1;
  if (Contem(kCodigosPais, StrToInt(codigo))) return 1;
  const int resto = (ValorDigito(codigo[0]) * 4 + ValorDigito(codigo[1]) * 3 + ValorDigito(codigo[2]) * 2) % 11;
  // For remainders 0 and 1 the subtraction gives 11 or 10, which can't equal one character, so
  // only the first condition can accept them.
  if ((resto < 2 && codigo[3] == '0') || IntToStr(11 - resto) == codigo.substr(3, 1)) return 0;
  return -1;
}

bool ValidarCListServ(int cListServ) { return Contem(kItensListaServico, cListServ); }

bool ValidarMod(int modelo, double versao) { return versao < 4 ? modelo == 1 : modelo == 1 || modelo == 2; }

bool ValidarNumeros(std::string_view s) { return StrIsNumber(s); }

bool ValidarISUF(std::string_view ISUF) {
  const std::string digitos = OnlyNumber(ISUF);
  if (digitos.size() < 9) return false;
  int soma = 0;
  // The weights run from 9 down to 2 over the first eight digits.
  for (size_t i = 0; i < 8; ++i) soma += ValorDigito(digitos[i]) * static_cast<int>(9 - i);
  int dv = 11 - soma % 11;
  // 10 and 11 are not single digits and become 0.
  if (dv > 9) dv = 0;
  return ValorDigito(digitos[8]) == dv;
}

// The validators in quil return an error text, empty when the number is valid. The quil:: prefix
// is needed: without it the name would find the function being defined here.
bool ValidarCNPJ(std::string_view numero) { return quil::ValidarCNPJ(numero).empty(); }
bool ValidarCPF(std::string_view numero) { return quil::ValidarCPF(numero).empty(); }
bool ValidarCNPJouCPF(std::string_view numero) { return quil::ValidarCNPJouCPF(numero).empty(); }
bool ValidarIE(std::string_view IE, std::string_view UF) { return quil::ValidarIE(IE, UF).empty(); }
bool ValidarGTIN(std::string_view numero) { return quil::ValidarGTIN(numero).empty(); }
bool ValidarPrefixoGTIN(std::string_view numero) { return quil::ValidarPrefixoGTIN(numero).empty(); }

// The year is read from the second and third digits, and the last digit is checked against all
// those before it, whether there are 11 or 12.
bool ValidaDIDSI(std::string_view AValue) {
  const std::string digitos = OnlyNumber(AValue);
  if (digitos.size() != 11 && digitos.size() != 12) return false;
  if (digitos[0] != '2' && digitos[0] != '4') return false;
  if (!AnoProximo(digitos.substr(1, 2), 1)) return false;
  return DigitoConfere(digitos.back(), Modulo11(digitos.substr(0, digitos.size() - 1), 2, 9));
}

bool ValidaDIRE(std::string_view AValue) {
  return AValue.size() == 12 && StrIsNumber(AValue) && AnoProximo(AValue.substr(0, 2), 1);
}

bool ValidaRE(std::string_view AValue) {
  // An empty value and twelve zeros both pass without further checks.
  if (AValue.empty() || AValue == "000000000000") return true;
  if (AValue.size() != 12 || !StrIsNumber(AValue) || !AnoProximo(AValue.substr(0, 2), 1)) return false;
  const int sequencia = StrToInt(AValue.substr(9, 3));
  // Three digits can't exceed 999, so what this refuses is a sequence of 000.
  return sequencia >= 1 && sequencia <= 999;
}

bool ValidaDrawback(std::string_view AValue) {
  std::string digitos = OnlyNumber(AValue);
  // The longer form carries a four-digit year; dropping its first two digits leaves the nine-digit
  // form: 20240012345 becomes 240012345.
  if (digitos.size() == 11) digitos = digitos.substr(2, 9);
  if (digitos.size() != 9 || !AnoProximo(digitos.substr(0, 2), 2)) return false;
  return DigitoConfere(digitos[8], Modulo11(digitos.substr(0, 8), 2, 9));
}

bool ValidaRECOPI(std::string_view AValue) {
  if (AValue.size() != 20 || !StrIsNumber(AValue)) return false;
  // The second check digit covers the first one too, so the two have to be computed in this order.
  return DigitoConfere(AValue[18], Modulo11(AValue.substr(0, 18), 1, 18)) &&
         DigitoConfere(AValue[19], Modulo11(AValue.substr(0, 19), 1, 19));
}

bool ValidaNVE(std::string_view AValue) {
  // Decoded first so that the length counts characters, not UTF-8 bytes.
  const std::u32string nve = Utf8ToU32(AValue);
  if (nve.size() != 6) return false;
  return CharIsAlpha(nve[0]) && CharIsAlpha(nve[1]) &&
         std::all_of(nve.begin() + 2, nve.end(), [](char32_t c) { return CharIsNum(c); });
}

// --- XML ---------------------------------------------------------------------------------

bool XmlEstaAssinado(std::string_view AXML) { return XmlTemAssinatura(AXML); }

// The digest and signature values are left empty for the signer to fill in. A digest other than
// SHA-256 or SHA-512 gets the SHA-1 algorithms. IdSignature and IdSignatureValue are pasted
// straight into their tags, so each must be a whole attribute with its leading blank, or empty.
std::string SignatureElement(std::string_view URI, bool AddX509Data, std::string_view IdSignature, TSSLDgst Digest,
                             std::string_view IdSignatureValue) {
  std::string_view metodoAssinatura = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
  std::string_view metodoDigest = "http://www.w3.org/2000/09/xmldsig#sha1";
  if (Digest == TSSLDgst::dgstSHA256) {
    metodoAssinatura = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
    metodoDigest = "http://www.w3.org/2001/04/xmlenc#sha256";
  } else if (Digest == TSSLDgst::dgstSHA512) {
    metodoAssinatura = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512";
    metodoDigest = "http://www.w3.org/2001/04/xmlenc#sha512";
  }
  constexpr std::string_view c14n = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";

  std::string xml = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"" + std::string(IdSignature) + ">";
  xml += "<SignedInfo>";
  xml += "<CanonicalizationMethod Algorithm=\"" + std::string(c14n) + "\" />";
  xml += "<SignatureMethod Algorithm=\"" + std::string(metodoAssinatura) + "\" />";
  // An empty URI refers to the whole document that holds the signature; otherwise the "#" points
  // to the element with that Id.
  xml += "<Reference URI=\"" + (URI.empty() ? std::string() : "#" + std::string(URI)) + "\">";
  xml += "<Transforms>";
  xml += "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />";
  xml += "<Transform Algorithm=\"" + std::string(c14n) + "\" />";
  xml += "</Transforms>";
  xml += "<DigestMethod Algorithm=\"" + std::string(metodoDigest) + "\" />";
  xml += "<DigestValue></DigestValue>";
  xml += "</Reference>";
  xml += "</SignedInfo>";
  xml += "<SignatureValue" + std::string(IdSignatureValue) + "></SignatureValue>";
  xml += "<KeyInfo>";
  if (AddX509Data) xml += "<X509Data><X509Certificate></X509Certificate></X509Data>";
  xml += "</KeyInfo>";
  xml += "</Signature>";
  return xml;
}

// Returns empty when the element or the attribute is absent, but raises when the attribute is
// there without its quotes. The search starts at docElement and is not confined to its tag, so in
// <NFe><infNFe Id="NFe35"> a docElement of NFe yields NFe35.
std::string EncontrarURI(std::string_view AXML, std::string_view docElement, std::string_view IdAttr) {
  const std::string atributo = IdAttr.empty() ? std::string("Id") : std::string(IdAttr);
  size_t inicio = 0;
  if (!docElement.empty()) {
    inicio = AXML.find("<" + std::string(docElement));
    if (inicio == std::string_view::npos) return {};
  }
  const size_t posicao = AXML.find(atributo + "=", inicio);
  if (posicao == std::string_view::npos) return {};
  const size_t abre = AXML.find('"', posicao + 2);
  if (abre == std::string_view::npos) throw EQuilDFeException("Não encontrei inicio do URI: aspas inicial");
  const size_t fecha = AXML.find('"', abre + 1);
  if (fecha == std::string_view::npos) throw EQuilDFeException("Não encontrei inicio do URI: aspas final");
  return std::string(AXML.substr(abre + 1, fecha - abre - 1));
}

std::string TextoDoElemento(const TQuilXmlNode* AElemento) {
  return AElemento != nullptr ? XmlElementInContext(AElemento->XmlNode()) : std::string();
}

// The namespace and envelope only narrow the search; an empty result stays empty and gets no
// declaration.
std::string ObterDFeXML(std::string_view AXML, std::string_view Grupo, std::string_view NameSpace,
                        std::string_view Envelope) {
  std::string tirado = ElementoLido(AXML, Grupo, NameSpace, Envelope);
  // In UTF-8 behind the UTF-8 declaration when a declaration opened the
  // text.
  if (tirado.empty() || DeclaracaoXmlInicial(DecodificarXml(AXML)).empty()) return tirado;
  return std::string(CUTF8DeclaracaoXML) + tirado;
}

TSituacaoDFe SituacaoDFe(std::string_view AXML, std::string_view Grupo, std::string_view Filho,
                         std::string_view NameSpace, std::string_view Envelope) {
  return SituacaoElementoLido(AXML, Grupo, Filho, NameSpace, Envelope);
}

// --- Other ---------------------------------------------------------------------------------

std::string CalcularHashCSRT(std::string_view ACSRT, std::string_view AChave) {
  // The order of the two texts matters: the CSRT comes first, then the key.
  return EncodeBase64(SHA1(std::string(ACSRT) + std::string(AChave)));
}

std::string ExecutarAjusteTagNro(bool Corrigir, std::string_view Nro) {
  std::string numero = Trim(Nro);
  // Pads only short numbers: "5" becomes "005", while "123" and "A1" come back merely trimmed.
  if (Corrigir && numero.size() <= 2 && StrIsNumber(numero)) numero = Poem_Zeros(numero, 3);
  return numero;
}

// Without a component, or with detection set to tzSistema, this is the machine's own clock.
// Otherwise the present moment is taken to UTC and from there to the offset of the configured UF.
TDateTime DataHoraTimeZoneModoDeteccao(TQuilDFe* AComponente) {
  if (!AComponente) return Now();
  const TWebServicesConf& ws = *AComponente->Configuracoes()->WebServices();
  if (ws.TimeZoneConf().ModoDeteccao() == tzSistema) return Now();
  // Copies the component's settings over the global ones, and they stay that way after the return.
  quil::TimeZoneConf().Assign(&ws.TimeZoneConf());
  const TDateTime agora = Now();
  const TDateTime utc = DateTimeUniversal("", agora);
  return IncMinute(utc, -TimeZoneToBias(GetUTC(ws.UF(), agora)));
}

// The reference stays good until SetFabricaDFeIBGE is called. Each call also moves the cache file
// to the folder given, or to the application's when it is empty, and keeps the file's name; the
// last caller's folder therefore holds for the shared object.
TDFeIBGE& GetQuilIBGE(std::string_view APathArqMun) {
  TLookupIBGE& lookup = LookupIBGE();
  if (!lookup.Instancia && lookup.Fabrica) lookup.Instancia = lookup.Fabrica();
  if (!lookup.Instancia) throw EQuilDFeException("Componente QuilIBGE não associado");
  TDFeIBGE& ibge = *lookup.Instancia;
  const std::string pasta = APathArqMun.empty() ? ApplicationPath() : std::string(APathArqMun);
  const std::string arquivo = std::filesystem::path(ibge.CacheArquivo()).filename().string();
  ibge.SetCacheArquivo(PathWithDelim(pasta) + arquivo);
  return ibge;
}

std::string ObterNomeMunicipio(int AcMun, std::string& AxUF, std::string_view APathArqMun, bool AGerarException) {
  // Cleared first, so that an unknown code or a failure leaves no UF from an earlier call.
  AxUF.clear();
  if (!ValidarCodigoUF(StrToIntDef(LeftStr(IntToStr(AcMun), 2), 0))) return {};
  try {
    TDFeIBGE& ibge = GetQuilIBGE(APathArqMun);
    if (ibge.BuscarPorCodigo(AcMun) > 0 && !ibge.CidadesEncontradas().empty()) {
      const TDFeIBGECidade& cidade = ibge.CidadesEncontradas().front();
      AxUF = cidade.UF;
      return cidade.Municipio;
    }
  } catch (const std::exception& E) {
    // Only failures are governed by AGerarException; a code that is simply not found returns an
    // empty name either way.
    if (AGerarException) throw EQuilDFeException(E.what());
  }
  return {};
}

// 0 means not found. Unlike ObterNomeMunicipio, this lets the lookup's exceptions through,
// including the one for a lookup that was never set up.
int ObterCodigoMunicipio(std::string_view AxMun, std::string_view AxUF, std::string_view APathArqMun) {
  TDFeIBGE& ibge = GetQuilIBGE(APathArqMun);
  if (ibge.BuscarPorNome(AxMun, AxUF, false) > 0 && !ibge.CidadesEncontradas().empty())
    return ibge.CidadesEncontradas().front().CodMunicipio;
  return 0;
}

}  // namespace DFeUtil
}  // namespace quil
