// The document utilities: the access key with its random code and check
// digit, the field checks, the signature template signed by xmlsec1, group
// extraction, the technical responsible's hash against openssl, the
// municipality lookups and "now" in the configured time zone.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilFiles.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/QuilNFe.h"
#include "tests/common/ChavesAcessoNpm.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/nfe/component/RecordingNeighbours.h"
#include "tests/nfe/component/Sorteios.h"

namespace quil {
namespace {

using namespace DFeUtil;
using test::MessageOf;

// Root of the data files, a path set by the build; the municipality tables are read from the ibge
// directory below it.
const std::string kShared = QUIL_DATA_DIR;

using test::Sorteios;

// The key is 43 digits and a check digit: 35, 2403, the 14 of the issuer, 55, 001, 000000123, 1
// and 12345678 come to 2+4+14+2+3+9+1+8 = 43. The offsets used below follow from these widths.
TEST(ChaveAcesso, FieldsInTheirPlaces) {
  const TDateTime emissao = EncodeDateTime(2024, 3, 15, 12, 0, 0, 0);
  const std::string chave = GerarChaveAcesso(35, emissao, "06.157.250/0001-16", 1, 123, 1, 12345678);
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(chave.substr(0, 43), "3524030615725000011655001000000123112345678");
  // No digit is -1, so the comparison with the key's last character holds only if GerarDigito
  // wrote its result.
  int dv = -1;
  ASSERT_TRUE(GerarDigito(dv, chave.substr(0, 43)));
  EXPECT_EQ(chave[43] - '0', dv);
  EXPECT_TRUE(ValidarChave(chave));

  // With a last argument of 1, that digit takes the first of the eight code places, at offset 35,
  // and the code keeps the seven from 36. The model given as 65 replaces the 55 of the first key.
  const std::string comSite = GerarChaveAcesso(35, emissao, "06157250000116", 1, 123, 1, 1234567, 65, 1);
  EXPECT_EQ(comSite.substr(20, 2), "65");
  EXPECT_EQ(comSite[35], '1');
  EXPECT_EQ(comSite.substr(36, 7), "1234567");
  // A code below -1 is zero; a longer number keeps its first digits.
  EXPECT_EQ(GerarChaveAcesso(35, emissao, "06157250000116", 1, 123, 1, -5).substr(35, 8), "00000000");
  // The series has three places from offset 22, so 1234 leaves 123.
  EXPECT_EQ(GerarChaveAcesso(35, emissao, "06157250000116", 1234, 123, 1, 5).substr(22, 3), "123");
  // A CPF issuer sits right-aligned in the CNPJ field.
  EXPECT_EQ(GerarChaveAcesso(35, emissao, "904.839.260-86", 920, 1, 1, 5).substr(6, 14), "00090483926086");
}

// Both 0 and -1 ask for a drawn code. The draws are scripted: 12345678 is a forbidden run, 123 is
// the document's own number and 0 repeats one digit, so the fourth is the first that may stand.
TEST(ChaveAcesso, TheRandomCodeAvoidsTheNumberAndTheForbiddenCodes) {
  const TDateTime emissao = EncodeDate(2024, 3, 15);
  for (int codigo : {0, -1}) {
    // Made anew in each pass, so that both codes meet the same draws from the first one.
    ScopedRandom sorteio(Sorteios({12345678, 123, 0, 99999999 - 1, 4711}));
    // 99999998 is allowed: the draws stop there.
    EXPECT_EQ(GerarChaveAcesso(35, emissao, "06157250000116", 1, 123, 1, codigo).substr(35, 8), "99999998");
  }
  // Refused in turn: a repeated digit, the document's number, and the run that goes from 9 on to
  // 0. What is left is 4711.
  ScopedRandom sorteio(Sorteios({22222222, 123, 90123456, 4711}));
  EXPECT_EQ(GerarCodigoDFe(123, 8), 4711);
  EXPECT_EQ(MessageOf([] { GerarCodigoDFe(1, 0); }), "Quantidade de dígitos do código numérico inválida: 0");
  // Row 0 holds the forbidden codes of seven digits and row 1 those of eight. The document number
  // is 1 throughout, so a refused code other than 1 is refused for being listed, not for equalling
  // the number.
  for (int proibido : CCodigosDFeInvalidos[0]) EXPECT_FALSE(ValidarCodigoDFe(proibido, 1, 7)) << proibido;
  for (int proibido : CCodigosDFeInvalidos[1]) EXPECT_FALSE(ValidarCodigoDFe(proibido, 1, 8)) << proibido;
  // 01234567 is the run from 0 of eight digits.
  EXPECT_FALSE(ValidarCodigoDFe(1234567, 1, 8));
  // Backward runs are not forbidden, and a run counts only at its own width: 1234567 fails with
  // seven digits, while 12345678 passes there. The 55 below fails because it equals the document
  // number.
  EXPECT_TRUE(ValidarCodigoDFe(7654321, 1, 8));
  EXPECT_FALSE(ValidarCodigoDFe(1234567, 1, 7));
  EXPECT_TRUE(ValidarCodigoDFe(12345678, 1, 7));
  EXPECT_FALSE(ValidarCodigoDFe(55, 55, 8));
  // As an integer, the seven-digit run 0123456 loses its leading zero and is stored as 123456.
  EXPECT_EQ(CCodigosDFeInvalidos[0][10], 123456);
  EXPECT_EQ(CCodigosDFeInvalidos[1][19], 90123456);
}

// The shared table drives both functions, and the callback adds a check for each key it hands
// over: the extracted digit is the character at offset 43, the last.
TEST(ChaveAcesso, AgreesWithTheNpmValidatorTable) {
  test::ConfereComTabelaNpm(&GerarDigito, &ValidarChave, [](const test::ChaveAcessoNpm& c) {
    EXPECT_EQ(ExtrairDigitoChaveAcesso(c.Chave), c.Chave[43] - '0');
  });
}

// Letters, spaces and dots are passed over before the key is judged, so a key printed in groups or
// with a prefix is still valid; what counts is 44 digits with a fitting last one.
TEST(ChaveAcesso, JudgedOnItsDigits) {
  const std::string chave = GerarChaveAcesso(35, EncodeDate(2024, 3, 15), "06157250000116", 1, 123, 1, 4711);
  EXPECT_TRUE(ValidarChave(chave));
  EXPECT_TRUE(ValidarChave("NFe " + chave.substr(0, 20) + ". " + chave.substr(20)));
  std::string trocada = chave;
  // Changes one digit and keeps the length. Offset 30 lies in the number field (25 to 33), where
  // 000000123 has a 0, so it becomes 000001123 and the check digit no longer fits. A 9 would wrap
  // to 0 to stay a digit.
  trocada[30] = trocada[30] == '9' ? '0' : static_cast<char>(trocada[30] + 1);
  EXPECT_FALSE(ValidarChave(trocada));
  EXPECT_FALSE(ValidarChave(chave.substr(0, 43)));
  EXPECT_FALSE(ValidarChave(""));
  // Starts at 7 to show that a failed call still writes its output: a body of 42 digits returns
  // false and leaves 0, not the old value.
  int digito = 7;
  EXPECT_FALSE(GerarDigito(digito, chave.substr(0, 42)));
  EXPECT_EQ(digito, 0);
}

// The keys are put together field by field so that each width can be seen. Their check digits are
// fillers: the extractors read by position and do not validate the key first.
TEST(ChaveAcesso, PartsOfAKey) {
  // State, YYMM, issuer, model, series, number, type, code, digit.
  const std::string nfe =
      std::string("35") + "2403" + "06157250000116" + "55" + "001" + "910000123" + "1" + "12345678" + "0";
  EXPECT_EQ(ExtrairModeloChaveAcesso(nfe), "55");
  EXPECT_EQ(ExtrairUFChaveAcesso(nfe), 35);
  EXPECT_EQ(ExtrairSerieChaveAcesso(nfe), 1);
  EXPECT_EQ(ExtrairCodigoChaveAcesso(nfe), 12345678);
  EXPECT_EQ(ExtrairTipoEmissaoChaveAcesso(nfe), 1);
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(nfe), "06157250000116");
  // Series 910 to 969 of NF-e belong to a CPF issuer.
  const std::string cpf =
      std::string("35") + "2403" + "00090483926086" + "55" + "920" + "000000123" + "1" + "12345678" + "0";
  // Series 920 makes the issuer a CPF, so the three zeros that pad its 11 digits to 14 are
  // dropped.
  EXPECT_EQ(ExtrairSerieChaveAcesso(cpf), 920);
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(cpf), "90483926086");
  // With emission type 3, position 30 tells a CPF ("2").
  const std::string tipo3 =
      std::string("35") + "2403" + "00090483926086" + "55" + "001" + "000020123" + "3" + "12345678" + "0";
  // Position 30, counted from one, is the fifth digit of the number 000020123, here the 2. The
  // series is 001, outside the CPF range, so this mark alone turns the issuer into a CPF.
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(tipo3), "90483926086");
  // Model 59 keeps a nine-digit series and a six-digit code.
  const std::string sat =
      std::string("35") + "2403" + "06157250000116" + "59" + "900012345" + "000001" + "123456" + "5";
  // The longer series moves what follows it: 22 digits, then 9 of series, 6 of number and 6 of
  // code make 43 before the check digit. This layout has no emission type, which is why that
  // extractor answers 0.
  EXPECT_EQ(ExtrairSerieChaveAcesso(sat), 900012345);
  EXPECT_EQ(ExtrairCodigoChaveAcesso(sat), 123456);
  EXPECT_EQ(ExtrairTipoEmissaoChaveAcesso(sat), 0);
  // Models 57 and 58.
  const std::string emitenteCPF = std::string("35") + "2403" + "00090483926086";
  // Model 57 gives the CPF with series 001 and a 0 in position 30, so neither of the two marks
  // seen above is needed for it.
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(emitenteCPF + "57" + "001" + "000000123" + "3" + "12345678" + "0"),
            "90483926086");
  // For model 58 the series decides: 930 gives the CPF, while 900, with all else equal, gives the
  // whole field with its zeros. Leading zeros alone do not make a CPF.
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(emitenteCPF + "58" + "930" + "000000123" + "1" + "12345678" + "0"),
            "90483926086");
  EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(emitenteCPF + "58" + "900" + "000000123" + "1" + "12345678" + "0"),
            "00090483926086");
  // The model is read as written; its characters must be a number for the code.
  const std::string letra =
      std::string("35") + "2403" + "06157250000116" + "5X" + "001" + "000000123" + "1" + "12345678" + "0";
  // Choosing the code's width needs the model as a number, so 5X raises the conversion error. The
  // state extractor instead answers 0 for text it cannot read.
  EXPECT_EQ(MessageOf([&] { ExtrairCodigoChaveAcesso(letra); }), "'5X' is not a valid integer value");
  EXPECT_EQ(ExtrairUFChaveAcesso("XX"), 0);
}

TEST(Campos, StateMonthAndUFChecks) {
  EXPECT_TRUE(ValidarCodigoUF(90));
  EXPECT_TRUE(ValidarCodigoUF(91));
  EXPECT_FALSE(ValidarCodigoUF(10));
  for (int codigo : DFeUFCodigo) EXPECT_TRUE(ValidarCodigoUF(codigo)) << codigo;
  // The first entry names the pair type and the bare braces after it are converted to that type,
  // so it must stay first-class typed if the list is edited. The cases are the bounds of the
  // month, 01 to 12, and texts that are not four digits.
  for (auto [aamm, ok] : {std::pair{"2401", true},
                          {"2412", true},
                          {"2400", false},
                          {"2413", false},
                          {"241", false},
                          {"24a1", false},
                          {"", false}}) {
    EXPECT_EQ(ValidarAAMM(aamm), ok) << aamm;
  }
  // The match is case-sensitive, and EX passes along with the states.
  for (auto [uf, ok] : {std::pair{"SP", true}, {"EX", true}, {"sp", false}, {"", false}, {"XY", false}}) {
    EXPECT_EQ(ValidarUF(uf), ok) << uf;
  }
  // The second argument is a layout version, and it decides which values are allowed: 2 fails
  // under 3.1 and passes under 4.
  EXPECT_TRUE(ValidarMod(1, 3.1));
  EXPECT_FALSE(ValidarMod(2, 3.1));
  EXPECT_TRUE(ValidarMod(2, 4));
  EXPECT_FALSE(ValidarMod(3, 4));
  EXPECT_TRUE(ValidarNumeros("0123"));
  EXPECT_FALSE(ValidarNumeros(""));
  EXPECT_FALSE(ValidarNumeros("12a"));
  EXPECT_TRUE(ValidarCListServ(1401));
  EXPECT_FALSE(ValidarCListServ(1400));
  EXPECT_TRUE(ValidarCListServ(4001));
  // Punctuation is accepted in the CNPJ, the CPF and the IE. The failing CNPJ, GTIN and IE differ
  // from the valid ones only in the last digit, so it is the check digit that refuses them.
  EXPECT_TRUE(DFeUtil::ValidarCNPJ("06.157.250/0001-16"));
  EXPECT_FALSE(DFeUtil::ValidarCNPJ("06.157.250/0001-17"));
  EXPECT_TRUE(DFeUtil::ValidarCPF("904.839.260-86"));
  EXPECT_TRUE(DFeUtil::ValidarCNPJouCPF("90483926086"));
  EXPECT_TRUE(DFeUtil::ValidarGTIN("7891000315507"));
  EXPECT_FALSE(DFeUtil::ValidarGTIN("7891000315508"));
  EXPECT_TRUE(DFeUtil::ValidarIE("110.042.490.114", "SP"));
  EXPECT_FALSE(DFeUtil::ValidarIE("110.042.490.115", "SP"));
}

// Every municipality of the IBGE table passes, and any other last digit fails.
TEST(Campos, EveryMunicipalityOfTheIBGETable) {
  test::TableIBGE tabela(kShared + "/ibge");
  ASSERT_GE(tabela.Cidades().size(), 5570u);
  // Failures are counted and compared once at the end, since more than 55,000 codes are judged
  // here.
  int falhas = 0;
  for (const TDFeIBGECidade& cidade : tabela.Cidades()) {
    if (!ValidarMunicipio(cidade.CodMunicipio)) ++falhas;
    // Clears the last digit, so 3550308 becomes 3550300 and the loop tries 3550300 to 3550309.
    // Only the table's own code may pass.
    const int corpo = cidade.CodMunicipio / 10 * 10;
    for (int d = 0; d < 10; ++d)
      if (corpo + d != cidade.CodMunicipio && ValidarMunicipio(corpo + d)) ++falhas;
  }
  EXPECT_EQ(falhas, 0);
  // 9999999 passes though no state has the code 99, so a state prefix is not demanded of it. The
  // failing codes further down include one of six digits and a negative one, whose sign is not
  // ignored.
  EXPECT_TRUE(ValidarMunicipio(9999999));
  EXPECT_TRUE(ValidarMunicipio(2201919));
  EXPECT_FALSE(ValidarMunicipio(1000004));  // no state 10
  EXPECT_FALSE(ValidarMunicipio(3500000));  // digits 3-6 are zeros
  EXPECT_FALSE(ValidarMunicipio(355030));
  EXPECT_FALSE(ValidarMunicipio(-3550308));
}

TEST(Campos, CountryCodes) {
  // Three answers are told apart: 1 for an accepted country, 0 when only the check digit fits, -1
  // when it does not. For 1058, 1*4 + 0*3 + 5*2 = 14, remainder 3, and 11 - 3 = 8 fits. A shorter
  // code is filled with zeros: 0132 gives 3 + 6 = 9, and 11 - 9 = 2.
  EXPECT_EQ(ValidarCodigoPais(1058), 1);
  EXPECT_EQ(ValidarCodigoPais(132), 1);
  EXPECT_EQ(ValidarCodigoPais(91058), 1);  // the last four digits
  // 1,2,3 weigh 4+6+6 = 16, remainder 5: the digit that fits is 6.
  EXPECT_EQ(ValidarCodigoPais(1236), 0);
  // The same 1, 2, 3 as above call for a 6, so the 4 is a wrong digit and the answer is -1, not 0.
  EXPECT_EQ(ValidarCodigoPais(1234), -1);
  // Remainders 0 and 1 take a final 0.
  EXPECT_EQ(ValidarCodigoPais(0), 0);
  EXPECT_EQ(ValidarCodigoPais(-5), -1);
}

TEST(Campos, SuframaAndNVE) {
  // 1*9 + 1*6 + 2*5 + 3*4 + 4*3 + 5*2 = 59, remainder 4: digit 7.
  EXPECT_TRUE(ValidarISUF("10.0123.45-7"));
  // The same first eight digits call for a 7, so the final 1 fails; the next case has only eight
  // digits.
  EXPECT_FALSE(ValidarISUF("100123451"));
  EXPECT_FALSE(ValidarISUF("10012345"));
  EXPECT_TRUE(ValidaNVE("AB1234"));
  // An NVE is two letters and then four digits. The failing cases have a digit in a letter's
  // place, one digit too few, and a letter among the digits.
  EXPECT_FALSE(ValidaNVE("A11234"));
  EXPECT_FALSE(ValidaNVE("AB123"));
  EXPECT_FALSE(ValidaNVE("AB12C4"));
}

// The numbers tied to the current year, at the turn of a century: python3
// builds valid and broken numbers and judges them by the rules (its own
// modulus-11), for each clock.
TEST(Campos, YearRelativeNumbersAtACenturyTurn) {
  // Each printed line holds a kind, a number and 1 or 0 for the expected verdict. The function
  // perto measures years around the century: in 2099, year 00 is (0 - 99) % 100 = 1 away and
  // passes a tolerance of 1; in 2100, year 99 gives 99, which is 100 - 1. The fixed seed repeats
  // the same numbers in every run.
  const std::string script = R"(
import random, sys
ano = int(sys.argv[1]) % 100
def dv(corpo, inicio, fim):
  soma, peso = 0, inicio
  for c in reversed(corpo):
    soma += int(c) * peso
    peso = inicio if peso == fim else peso + 1
  r = soma % 11
  return '0' if r < 2 else str(11 - r)
def perto(aa, tol):
  d = (int(aa) - ano) % 100
  return d <= tol or d >= 100 - tol
rnd = random.Random(7)
for aa in ['%02d' % ((ano + k) % 100) for k in (-3, -2, -1, 0, 1, 2, 3)]:
  for n in range(3):
    corpo = rnd.choice('24') + aa + ''.join(rnd.choice('0123456789') for _ in range(7 + n % 2))
    for fim in (dv(corpo, 2, 9), str((int(dv(corpo, 2, 9)) + 1) % 10)):
      s = corpo + fim
      print('DIDSI', s, int(perto(aa, 1) and fim == dv(corpo, 2, 9)))
    dire = aa + ''.join(rnd.choice('0123456789') for _ in range(10))
    print('DIRE', dire, int(perto(aa, 1)))
    re = aa + ''.join(rnd.choice('0123456789') for _ in range(7)) + rnd.choice(['000', '001', '999', '045'])
    print('RE', re, int(perto(aa, 1) and re[9:] != '000'))
    corpo = aa + ''.join(rnd.choice('0123456789') for _ in range(6))
    for fim in (dv(corpo, 2, 9), str((int(dv(corpo, 2, 9)) + 1) % 10)):
      ok = int(perto(aa, 2) and fim == dv(corpo, 2, 9))
      print('Drawback', corpo + fim, ok)
      print('Drawback', '20' + corpo + fim, ok)
)";
  struct {
    int ano, mes, dia;
  } relogios[] = {{2099, 12, 31}, {2100, 1, 1}, {2024, 6, 1}};
  for (const auto& r : relogios) {
    // Noon UTC keeps the calendar date, and so the year, the same in time zones less than twelve
    // hours away. Only this process sees the fixed clock, so the script is given the year as an
    // argument.
    ScopedClock relogio(UTCToInstant(EncodeDateTime(r.ano, r.mes, r.dia, 12, 0, 0, 0)));
    const auto linhas = test::Lines(test::RunPython(script, {std::to_string(r.ano)}).Output);
    // Seven years, three rounds and eight lines a round make 168 lines. Without this check a
    // script that failed to run would leave the loop with nothing to compare.
    ASSERT_GT(linhas.size(), 100u);
    for (const std::string& linha : linhas) {
      std::istringstream campos(linha);
      std::string tipo, numero;
      int esperado = 0;
      campos >> tipo >> numero >> esperado;
      bool obtido = false;
      if (tipo == "DIDSI") obtido = ValidaDIDSI(numero);
      if (tipo == "DIRE") obtido = ValidaDIRE(numero);
      if (tipo == "RE") obtido = ValidaRE(numero);
      if (tipo == "Drawback") obtido = ValidaDrawback(numero);
      EXPECT_EQ(obtido, esperado == 1) << r.ano << " " << linha;
    }
  }
  // An empty RE passes, and so does one all of zeros, although a final 000 is refused in the
  // numbers generated above.
  EXPECT_TRUE(ValidaRE(""));
  EXPECT_TRUE(ValidaRE("000000000000"));
}

// The second check digit is computed over the first 18 digits and the first check digit together.
// Each broken number alters only that last digit, so it shows that the second one is checked too.
TEST(Campos, RECOPI) {
  // Weights 1 to 18 and 1 to 19 from the right, computed by python3.
  const std::string script = R"(
import random
def dv(corpo, fim):
  soma = sum(int(c) * (i + 1) for i, c in enumerate(reversed(corpo)) if i < fim)
  r = soma % 11
  return '0' if r < 2 else str(11 - r)
rnd = random.Random(3)
for _ in range(50):
  corpo = ''.join(rnd.choice('0123456789') for _ in range(18))
  d19 = dv(corpo, 18)
  d20 = dv(corpo + d19, 19)
  print(corpo + d19 + d20, 1)
  print(corpo + d19 + str((int(d20) + 1) % 10), 0)
)";
  for (const std::string& linha : test::Lines(test::RunPython(script).Output)) {
    // A line is 20 digits, a space and the verdict, so the number is cut by width and the verdict
    // is the last character.
    EXPECT_EQ(ValidaRECOPI(linha.substr(0, 20)), linha.back() == '1') << linha;
  }
  EXPECT_FALSE(ValidaRECOPI("1234"));
}

TEST(Xml, SignedAndGroups) {
  // The parsed document: an XML-DSig Signature element, whatever its
  // prefix; one in a comment or a CDATA section, or of another namespace,
  // or a text that is not XML, is none.
  const std::string ds = "http://www.w3.org/2000/09/xmldsig#";
  // Accepted wherever it stands: below the root, under a prefix, as the root itself, or deeper in
  // a text with a declaration and accented letters.
  for (const std::string& assinado :
       {"<a><Signature xmlns=\"" + ds + "\"/></a>", "<a><ds:Signature xmlns:ds=\"" + ds + "\"/></a>",
        "<Signature xmlns=\"" + ds + "\"><SignedInfo/></Signature>",
        "<?xml version=\"1.0\"?>\r\n<a>ação<b><Signature xmlns=\"" + ds + "\"/></b></a>"})
    EXPECT_TRUE(XmlEstaAssinado(assinado)) << assinado;
  // Literals are wrapped in std::string because the elements of a braced list must share one type
  // for the loop to deduce it. Among the cases, a Signature without a namespace does not count,
  // nor does a proper one in a text whose root is never closed.
  for (const std::string& nao :
       {std::string(), std::string("<a/>"), std::string("<a><SIGNATURE/></a>"), std::string("<a><Signature/></a>"),
        "<a><!-- <Signature xmlns=\"" + ds + "\"/> --></a>", "<a><![CDATA[<Signature xmlns=\"" + ds + "\"/>]]></a>",
        std::string("<signature"), std::string("x<SiGnAtUrE>"), "<a><Signature xmlns=\"" + ds + "\"/>",
        std::string("<a><x:Signature xmlns:x=\"urn:x\"/></a>")})
    EXPECT_FALSE(XmlEstaAssinado(nao)) << nao;
  const std::string nfe =
      R"(<?xml version="1.0" encoding="UTF-8"?><nfeProc versao="4.00"><NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe Id="NFe123"/></NFe></nfeProc>)";
  // The XML declaration of the source goes with the element taken out; the prefixed group further
  // down has none in its source and gets none. A namespace that does not match gives an empty
  // text, not an error.
  EXPECT_EQ(ObterDFeXML(nfe, "NFe", "http://www.portalfiscal.inf.br/nfe"),
            R"(<?xml version="1.0" encoding="UTF-8"?>)"
            R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe Id="NFe123"/></NFe>)");
  EXPECT_EQ(ObterDFeXML(nfe, "NFe", "urn:x"), "");
  EXPECT_EQ(ObterDFeXML("<a><x:grupo xmlns:x=\"urn:x\"><b>1</b></x:grupo></a>", "grupo", "urn:x"),
            R"(<x:grupo xmlns:x="urn:x"><b>1</b></x:grupo>)");
  EXPECT_EQ(ObterDFeXML("<a/>", "grupo", "urn:x"), "");
  // With no element named, the search covers the whole text; with one named, a missing element
  // gives an empty result. The third argument names the attribute and is case-sensitive, so ID
  // skips the id before it.
  EXPECT_EQ(EncontrarURI(nfe), "NFe123");
  EXPECT_EQ(EncontrarURI(nfe, "infNFe"), "NFe123");
  EXPECT_EQ(EncontrarURI(nfe, "infEvento"), "");
  EXPECT_EQ(EncontrarURI(R"(<a id="x" ID="y"/>)", "", "ID"), "y");
  EXPECT_EQ(EncontrarURI("<a/>"), "");
  // An absent attribute is an empty result, but one that is present and badly quoted throws, with
  // a different message for the opening and the closing quote.
  EXPECT_EQ(MessageOf([] { EncontrarURI("<a Id=x/>"); }), "Não encontrei inicio do URI: aspas inicial");
  EXPECT_EQ(MessageOf([] { EncontrarURI("<a Id=\"x/>"); }), "Não encontrei inicio do URI: aspas final");
}

// The attribute texts are inserted as they come, so each brings its own leading space.
// DigestValue, SignatureValue and X509Certificate are left empty as places for the signer to fill.
TEST(Xml, SignatureTemplateText) {
  EXPECT_EQ(
      SignatureElement("NFe1", true, " Id=\"S\"", TSSLDgst::dgstSHA1, " Id=\"V\""),
      R"(<Signature xmlns="http://www.w3.org/2000/09/xmldsig#" Id="S"><SignedInfo>)"
      R"(<CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315" />)"
      R"(<SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#rsa-sha1" />)"
      R"(<Reference URI="#NFe1"><Transforms>)"
      R"(<Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature" />)"
      R"(<Transform Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315" /></Transforms>)"
      R"(<DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1" /><DigestValue></DigestValue></Reference>)"
      R"(</SignedInfo><SignatureValue Id="V"></SignatureValue><KeyInfo><X509Data><X509Certificate></X509Certificate>)"
      R"(</X509Data></KeyInfo></Signature>)");
  // An empty identifier gives an empty URI, without the # of a fragment, which in XML-DSig refers
  // to the whole document. Without the certificate flag KeyInfo stays, but empty.
  const std::string semUri = SignatureElement("", false);
  EXPECT_NE(semUri.find(R"(<Reference URI="">)"), std::string::npos);
  EXPECT_NE(semUri.find("<KeyInfo></KeyInfo>"), std::string::npos);
  // A digest with no signature method of its own in the template, such as MD5, falls back to
  // rsa-sha1.
  EXPECT_NE(SignatureElement("x", false, "", TSSLDgst::dgstMD5).find("#rsa-sha1"), std::string::npos);
}

// The template of each digest, inserted into an NF-e, is signed and then
// verified by xmlsec1 with the test certificate; a changed document fails.
TEST(Xml, SignatureTemplateSignsAndVerifiesWithXmlsec1) {
  test::TempDir dir;
  const std::string pfx = std::string(QUIL_TEST_DATA_DIR) + "/certs/cert_cnpj_06157250000116_senha_minhasenha.pfx";
  const std::string cert = dir.File("cert.pem");
  // Verification needs the certificate alone, so it is taken from the PKCS#12 file without the
  // key.
  ASSERT_EQ(
      test::Run({"openssl", "pkcs12", "-in", pfx, "-passin", "pass:minhasenha", "-nokeys", "-out", cert}).ExitStatus,
      0);
  const std::string chave = GerarChaveAcesso(35, EncodeDate(2024, 3, 15), "06157250000116", 1, 123, 1, 4711);
  // No DTD declares Id to be an identifier, so xmlsec1 must be told which attribute of which
  // element is one; otherwise the reference to #NFe and the key could not be resolved. The element
  // is named by namespace and local name.
  const std::string idAttr = "--id-attr:Id";
  const std::string idNo = "http://www.portalfiscal.inf.br/nfe:infNFe";
  for (TSSLDgst digest : {TSSLDgst::dgstSHA1, TSSLDgst::dgstSHA256, TSSLDgst::dgstSHA512}) {
    // The signature is placed after infNFe, inside NFe, and refers to it by the same NFe plus key
    // that its Id holds. The two must stay equal.
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><NFe xmlns="http://www.portalfiscal.inf.br/nfe">)"
                            R"(<infNFe Id="NFe)" +
                            chave + R"(" versao="4.00"><ide><cUF>35</cUF><natOp>Venda</natOp></ide></infNFe>)" +
                            SignatureElement("NFe" + chave, true, "", digest) + "</NFe>";
    test::WriteFile(dir.File("nfe.xml"), xml);
    ASSERT_EQ(test::Run({"xmlsec1", "--sign", "--pkcs12", pfx, "--pwd", "minhasenha", idAttr, idNo, "--output",
                         dir.File("assinada.xml"), dir.File("nfe.xml")})
                  .ExitStatus,
              0);
    const std::string assinada = test::ReadFile(dir.File("assinada.xml"));
    EXPECT_TRUE(XmlEstaAssinado(assinada));
    EXPECT_EQ(EncontrarURI(assinada, "infNFe"), "NFe" + chave);
    // The word after the script becomes $0 and the rest $@, so the shell runs xmlsec1 with its
    // arguments untouched and adds only the redirection.
    const auto verificar = [&](const std::string& arquivo) {
      // Its report goes to standard error; only the exit status counts here.
      return test::Run({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", "xmlsec1", "--verify", "--insecure",
                        "--pubkey-cert-pem", cert, idAttr, idNo, arquivo})
          .ExitStatus;
    };
    EXPECT_EQ(verificar(dir.File("assinada.xml")), 0);
    std::string alterada = assinada;
    // The changed word is inside infNFe, the element whose digest was signed, so verification must
    // fail though the XML is still well formed.
    alterada.replace(alterada.find("Venda"), 5, "Troca");
    test::WriteFile(dir.File("alterada.xml"), alterada);
    EXPECT_NE(verificar(dir.File("alterada.xml")), 0);
  }
}

TEST(Outros, HashCSRTAgreesWithOpenssl) {
  const std::string csrt = "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO";
  const std::string chave = "41180678393592000146558900000006041028190697";
  // The expected value is the Base64 of the binary SHA-1 of the CSRT followed at once by the key.
  // Passing both as arguments keeps the shell from interpreting them.
  const std::string esperado =
      test::Run({"/bin/sh", "-c", "printf '%s' \"$1$2\" | openssl dgst -sha1 -binary | base64", "sh", csrt, chave})
          .Output;
  // The base64 tool ends its output with a line break, added here to compare. A SHA-1 of 20 bytes
  // takes 28 Base64 characters.
  EXPECT_EQ(CalcularHashCSRT(csrt, chave) + "\n", esperado);
  EXPECT_EQ(CalcularHashCSRT(csrt, chave).size(), 28u);
}

TEST(Outros, AjusteTagNro) {
  // The text is trimmed whether or not the adjustment is on. With it on, a number is filled with
  // zeros to three digits, while longer numbers, other text and an empty value stay as they are.
  for (auto [corrigir, dado, esperado] : {std::tuple{true, "7", "007"},
                                          {true, "12", "012"},
                                          {true, " 5 ", "005"},
                                          {true, "S/N", "S/N"},
                                          {true, "1234", "1234"},
                                          {true, "", ""},
                                          {false, " 7 ", "7"}}) {
    EXPECT_EQ(ExecutarAjusteTagNro(corrigir, dado), esperado) << dado;
  }
}

TEST(Outros, NowInTheConfiguredZone) {
  ScopedTimeZone zona("America/Sao_Paulo");
  ScopedClock relogio(UTCToInstant(EncodeDateTime(2024, 3, 15, 15, 0, 0, 0)));
  TQuilNFe nfe;
  // With no component, or one whose zone settings are untouched, the result is the plain local
  // time.
  EXPECT_EQ(DataHoraTimeZoneModoDeteccao(nullptr), Now());
  EXPECT_EQ(DataHoraTimeZoneModoDeteccao(&nfe), Now());
  nfe.Configuracoes()->WebServices()->TimeZoneConf().SetModoDeteccao(tzManual);
  nfe.Configuracoes()->WebServices()->TimeZoneConf().SetTimeZoneStr("-05:00");
  // 15:00 UTC at -05:00 is 10:00; São Paulo, three hours behind, would give 12:00, so the
  // component's zone was the one used.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", DataHoraTimeZoneModoDeteccao(&nfe)), "2024-03-15 10:00");
  // The process-wide setting now holds the component's.
  EXPECT_EQ(TimeZoneConf().ModoDeteccao(), tzManual);
  EXPECT_EQ(TimeZoneConf().TimeZoneStr(), "-05:00");
  // Puts back the process-wide mode that the call changed, so that later tests do not run under
  // the manual zone.
  TimeZoneConf().SetModoDeteccao(tzSistema);
}

TEST(Municipios, LookupsThroughTheProcessWideComponent) {
  // Starts with no factory, so the lookups have no component. The name lookup then gives empty
  // texts and throws only when its last argument asks for it, while the code lookup throws by
  // default.
  SetFabricaDFeIBGE(nullptr);
  // Filled beforehand to show that a failed lookup clears the state instead of leaving the old
  // text.
  std::string uf = "antes";
  EXPECT_EQ(ObterNomeMunicipio(3550308, uf), "");
  EXPECT_EQ(uf, "");
  EXPECT_EQ(MessageOf([&] { ObterNomeMunicipio(3550308, uf, "", true); }), "Componente QuilIBGE não associado");
  EXPECT_EQ(MessageOf([] { ObterCodigoMunicipio("São Paulo", "SP"); }), "Componente QuilIBGE não associado");

  test::TableIBGE* tabela = nullptr;
  // The factory writes to a local variable through a reference, so it must not stay registered
  // after this test; the last statement removes it. The pointer only observes, as ownership goes
  // out with the returned unique_ptr.
  SetFabricaDFeIBGE([&tabela] {
    auto ibge = std::make_unique<test::TableIBGE>(kShared + "/ibge");
    tabela = ibge.get();
    return ibge;
  });
  EXPECT_EQ(ObterNomeMunicipio(3550308, uf, "/cache/"), "São Paulo");
  EXPECT_EQ(uf, "SP");
  ASSERT_NE(tabela, nullptr);
  // The cache file is the directory given plus a fixed name. The next lookup gives no directory
  // and the path moves to the application's, so it is set again on a component already built.
  EXPECT_EQ(tabela->CacheArquivo(), "/cache/QuilIBGE.txt");
  EXPECT_EQ(ObterNomeMunicipio(2201919, uf), "Bom Princípio do Piauí");
  EXPECT_EQ(tabela->CacheArquivo(), ApplicationPath() + "QuilIBGE.txt");
  EXPECT_EQ(ObterNomeMunicipio(1000000, uf), "");  // no state 10: not looked up
  // State 35 exists, so this code does reach the table, but no municipality has it; both the name
  // and the state come back empty.
  EXPECT_EQ(ObterNomeMunicipio(3599999, uf), "");
  EXPECT_EQ(uf, "");
  // A name that is not exact still finds its municipality: São Paul gives the code of São Paulo.
  // One that matches nothing gives 0 and no error.
  EXPECT_EQ(ObterCodigoMunicipio("São Paul", "SP"), 3550308);
  EXPECT_EQ(ObterCodigoMunicipio("Nenhuma", "SP"), 0);
  // The lookup's own errors pass, or are swallowed when asked.
  EXPECT_EQ(MessageOf([] { ObterCodigoMunicipio("", "SP"); }), "Nome do Município deve ser informado");
  EXPECT_EQ(&GetQuilIBGE(), tabela);
  SetFabricaDFeIBGE(nullptr);
}

}  // namespace
}  // namespace quil
