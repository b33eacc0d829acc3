// The NFC-e QR-code texts, the consultation address and the contingency key.
// The integrity codes are checked against openssl (SHA-1 digests, and the
// RSA signature of version 3 by the test certificate); the hexadecimal
// fields are decoded back; the contingency key's check digit against a
// modulus-11 computed by python.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "nfe/component/QuilNFe.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/nfe/component/NFeDoubles.h"

namespace quil {
namespace {

// Test-environment addresses, one section per state with the suffix _H. SP has a QR-code address
// for each version, while RJ has no version 3 address and no versioned consultation address, so RJ
// shows the fall-back to the plain one. The joints differ too: RJ's plain address already holds a
// '?', so its first parameter follows an '&', and SP's version 2 address already ends in "?p=".
constexpr const char* kServicos = R"([NFCe_SP_H]
URL-QRCode=https://qr.sp.exemplo/qrcode
URL-QRCode_2.00=https://qr.sp.exemplo/v2/qrcode?p=
URL-QRCode_3.00=https://qr.sp.exemplo/v3
URL-ConsultaNFCe=https://consulta.sp.exemplo
URL-ConsultaNFCe_2.00=https://consulta.sp.exemplo/v2
[NFCe_RJ_H]
URL-QRCode=https://qr.rj.exemplo/qr?modo=1
URL-QRCode_2.00=https://qr.rj.exemplo/qr2
URL-ConsultaNFCe=https://consulta.rj.exemplo
)";

// Appended to the parameters before they are digested; the expected addresses do not show it.
const std::string kCSC = "0123456789ABCDEF0123456789ABCDEF";
// Holds letters of both cases and '/', '+' and '='. Its 28 characters become 56 hexadecimal
// digits, some of them letters, without which the upper and lower case checks would prove nothing.
const std::string kDigest = "pJ3/+aBcDeFgHiJkLmNoPqRsTuV=";

// The upper-case SHA-1 of a text, as openssl computes it.
std::string Sha1(const std::string& Texto) {
  // The text goes in through standard input, so the shell does not interpret its '|' and '&'. With
  // -r the digest comes first on the line, and cut keeps its 40 digits. If the command prints
  // nothing, at(0) throws instead of yielding an empty code.
  return UpperCase(
      test::Lines(test::Run({"sh", "-c", "openssl dgst -sha1 -r | cut -c1-40"}, test::WithInput(Texto)).Output).at(0));
}

// The 44 digits of an NFC-e of state UF with emission type tpEmis.
std::string Chave(int UF, char tpEmis) {
  // The parts have 2+4+14+2+3+9+1+8+1 digits, which puts the emission type at index 34 and the
  // random code at indexes 35 to 42. UF must have two digits or these positions shift. The last
  // digit is a fixed 0, not a computed check digit.
  return std::to_string(UF) + "2403" + "12345678000195" + "65" + "001" + "000000123" + std::string(1, tpEmis) +
         "87654321" + "0";
}

// A component set up for the NFC-e in a temporary folder, with Documento supplying filled
// documents that differ by state and emission type.
class QRCodeNFCeTest : public ::testing::Test {
protected:
  // The services file must exist before its path is set and addresses are asked for. The token id
  // keeps its leading zeros here: version 1 prints "000002", version 2 prints "2".
  QRCodeNFCeTest() {
    test::WriteFile(FDir.File("servicos.ini"), kServicos);
    FNFe.Configuracoes()->Arquivos()->SetIniServicos(FDir.File("servicos.ini"));
    FNFe.Configuracoes()->Geral()->SetModeloDF(TqmtModeloDF::moNFCe);
    FNFe.Configuracoes()->Geral()->SetIdCSC("000002");
    FNFe.Configuracoes()->Geral()->SetCSC(kCSC);
    FSSL = std::make_unique<test::OpenSSLFacade>(FNFe);
    // The offsets of the states, whatever the machine's zone.
    TimeZoneConf().SetModoDeteccao(tzQMT);
  }
  // The zone setting lives outside the fixture, so it is put back for the tests that run
  // afterwards in the same process.
  ~QRCodeNFCeTest() override { TimeZoneConf().SetModoDeteccao(tzSistema); }

  // Raw currency values count ten-thousandths: 12345600 is 1234.56 and 123400 is 12.34. The
  // emission type goes into the key alone and Ide.tpEmis stays unset, so a text that turns offline
  // for '9' has read it from the key.
  TNFe Documento(int UF, char tpEmis) {
    TNFe n;
    n.infNFe.ID = "NFe" + Chave(UF, tpEmis);
    n.infNFe.Versao = 4.0;
    n.Ide.cUF = UF;
    n.Ide.tpAmb = TqmtTipoAmbiente::taHomologacao;
    n.Ide.dEmi = EncodeDateTime(2024, 3, 15, 10, 20, 30, 0);
    n.Ide.modelo = 65;
    n.Total.ICMSTot.vNF = Currency::FromRaw(12345600);
    n.Total.ICMSTot.vICMS = Currency::FromRaw(123400);
    n.Dest.CNPJCPF = "12.345.678/0001-95";
    n.signature.DigestValue = kDigest;
    return n;
  }

  // Members are destroyed in reverse order: the facade goes before the component it was built on,
  // and the folder with the services file goes last.
  test::TempDir FDir;
  TQuilNFe FNFe;
  std::unique_ptr<test::OpenSSLFacade> FSSL;
};

// The fields of a version-1 text, split at '&' after the address.
std::vector<std::string> Campos(const std::string& Texto, const std::string& Endereco) {
  // The extra 1 skips the '?' or '&' that joins the address to the parameters. Texto must be
  // longer than Endereco, otherwise substr throws, so callers check the start of the text first.
  std::vector<std::string> campos;
  std::string resto = Texto.substr(Endereco.size() + 1);
  // The condition finds the next '&' and the step erases the field with it, so p is valid whenever
  // the body runs. The last field has no '&' behind it and is added after the loop.
  for (size_t p; (p = resto.find('&')) != std::string::npos; resto.erase(0, p + 1))
    campos.push_back(resto.substr(0, p));
  campos.push_back(resto);
  return campos;
}

TEST_F(QRCodeNFCeTest, Version1CarriesTheFactsInHexadecimalAndItsDigest) {
  // An identification from abroad wins over CNPJCPF, as "123" is ignored in the third case.
  // Without a recipient the cDest field is left out altogether, not sent empty.
  const struct {
    const char* caso;
    int uf;
    std::string destinatario, estrangeiro;
    std::string endereco, separador, cDest;
    bool minusculas;
  } casos[] = {
      {"SP, a CNPJ recipient", 35, "12.345.678/0001-95", "", "https://qr.sp.exemplo/qrcode", "?",
       "cDest=12345678000195", true},
      {"RJ, no recipient", 33, "", "", "https://qr.rj.exemplo/qr?modo=1", "&", "", false},
      {"SP, a recipient abroad", 35, "123", "PASSAPORTE-77", "https://qr.sp.exemplo/qrcode", "?", "cDest=PASSAPORTE-77",
       true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    TNFe n = Documento(caso.uf, '1');
    n.Dest.CNPJCPF = caso.destinatario;
    n.Dest.idEstrangeiro = caso.estrangeiro;
    const std::string texto = FNFe.GetURLQRCodeV1(n);
    ASSERT_TRUE(StartsStr(caso.endereco + caso.separador, texto)) << texto;
    std::vector<std::string> campos = Campos(texto, caso.endereco);
    std::vector<std::string> esperados = {"chNFe=" + Chave(caso.uf, '1'), "nVersao=100", "tpAmb=2"};
    if (!caso.cDest.empty()) esperados.push_back(caso.cDest);
    // Six fields follow the expected ones: dhEmi, vNF, vICMS, digVal, cIdToken and cHashQRCode.
    // The assertion stops the case here because the indexes below would otherwise run past the
    // end.
    ASSERT_EQ(campos.size(), esperados.size() + 6) << texto;
    for (size_t i = 0; i < esperados.size(); ++i) EXPECT_EQ(campos[i], esperados[i]);
    // Index of dhEmi, which depends on the recipient: 4 with cDest, 3 without.
    const size_t d = esperados.size();
    // Skips the names "dhEmi=" (6 characters) and "digVal=" (7).
    const std::string dhEmi = campos[d].substr(6), digVal = campos[d + 3].substr(7);
    EXPECT_EQ(test::FromHex(dhEmi), "2024-03-15T10:20:30-03:00");
    EXPECT_EQ(test::FromHex(digVal), kDigest);
    // SP gets lower-case digits and RJ upper-case ones. The date's '-' and ':' encode as 2D and
    // 3A, so it has letters to tell the cases apart.
    EXPECT_EQ(dhEmi == LowerCase(dhEmi), caso.minusculas);
    EXPECT_EQ(digVal == LowerCase(digVal), caso.minusculas);
    EXPECT_EQ(campos[d + 1], "vNF=1234.56");
    EXPECT_EQ(campos[d + 2], "vICMS=12.34");
    EXPECT_EQ(campos[d + 4], "cIdToken=000002");
    // The digest covers what stands between the joint and "&cHashQRCode=", followed by the CSC;
    // the address itself is not part of it.
    const std::string parametros =
        texto.substr(caso.endereco.size() + 1, texto.find("&cHashQRCode=") - caso.endereco.size() - 1);
    EXPECT_EQ(campos[d + 5], "cHashQRCode=" + Sha1(parametros + kCSC));
  }
}

TEST_F(QRCodeNFCeTest, Version2NormalAndOffline) {
  const std::string chave = Chave(35, '1');
  // The key, then version 2 and environment 2. The token id follows without its leading zeros, and
  // in the digested text the CSC comes right after it with no '|' between them.
  std::string parametros = chave + "|2|2|";
  EXPECT_EQ(FNFe.GetURLQRCodeV2(Documento(35, '1')),
            "https://qr.sp.exemplo/v2/qrcode?p=" + parametros + "2|" + Sha1(parametros + "2" + kCSC));

  // Offline: day, total and the digest in hexadecimal (lower case for SP).
  const std::string offline = Chave(35, '9');
  parametros = offline + "|2|2|15|1234.56|" + LowerCase(test::ToHex(kDigest)) + "|";
  EXPECT_EQ(FNFe.GetURLQRCodeV2(Documento(35, '9')),
            "https://qr.sp.exemplo/v2/qrcode?p=" + parametros + "2|" + Sha1(parametros + "2" + kCSC));
  // RJ: upper case, and an address without "?p=" gets one.
  parametros = Chave(33, '9') + "|2|2|15|1234.56|" + UpperCase(test::ToHex(kDigest)) + "|";
  EXPECT_EQ(FNFe.GetURLQRCodeV2(Documento(33, '9')),
            "https://qr.rj.exemplo/qr2?p=" + parametros + "2|" + Sha1(parametros + "2" + kCSC));
}

TEST_F(QRCodeNFCeTest, Version3SignsOfflineTextsWithTheCertificate) {
  // With normal emission the text ends after the environment: no token id, no code and no
  // signature.
  EXPECT_EQ(FNFe.GetURLQRCodeV3(Documento(35, '1')), "https://qr.sp.exemplo/v3?p=" + Chave(35, '1') + "|3|2");
  // The recipient type is 1 for a CNPJ, 2 for a CPF, 3 for abroad and empty for nobody. Nobody
  // still keeps both fields, so that text ends in "1234.56||" before the '|' and the signature.
  const struct {
    const char* caso;
    std::string cnpjcpf, estrangeiro, tipo, destinatario;
  } casos[] = {
      {"CNPJ", "12.345.678/0001-95", "", "1", "12345678000195"},
      {"CPF", "123.456.789-09", "", "2", "12345678909"},
      {"abroad", "", "X-99", "3", "X-99"},
      {"nobody", "", "", "", ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    TNFe n = Documento(35, '9');
    n.Dest.CNPJCPF = caso.cnpjcpf;
    n.Dest.idEstrangeiro = caso.estrangeiro;
    const std::string texto = Chave(35, '9') + "|3|2|15|1234.56|" + caso.tipo + "|" + caso.destinatario;
    // printf adds no line end, which would change the signed bytes, and -w0 keeps the base64 on
    // one line. An RSA signature made this way is the same on each run, so it can be compared as
    // text.
    const std::string assinatura =
        test::Shell("printf '%s' '" + texto + "' | openssl dgst -sha1 -sign " + FSSL->KeyPem() + " | base64 -w0");
    EXPECT_EQ(FNFe.GetURLQRCodeV3(n), "https://qr.sp.exemplo/v3?p=" + texto + "|" + assinatura);
  }
}

TEST_F(QRCodeNFCeTest, TheVersionInForceChoosesTheText) {
  using Q = TqmtVersaoQrCode;
  // Layout 3.10 gives veqr000 even when version 2 or 3 is configured, and layout 4.00 lifts
  // veqr000 to veqr100; both lead to the version 1 text. The mark "|3|2" has no closing '|'
  // because a normal version 3 text ends there.
  const struct {
    TqmtVersaoDF layout;
    Q configurada, emVigor;
    const char* marca;
  } casos[] = {
      {TqmtVersaoDF::ve310, Q::veqr200, Q::veqr000, "nVersao=100"},
      {TqmtVersaoDF::ve310, Q::veqr300, Q::veqr000, "nVersao=100"},
      {TqmtVersaoDF::ve400, Q::veqr000, Q::veqr100, "nVersao=100"},
      {TqmtVersaoDF::ve400, Q::veqr100, Q::veqr100, "nVersao=100"},
      {TqmtVersaoDF::ve400, Q::veqr200, Q::veqr200, "|2|2|"},
      {TqmtVersaoDF::ve400, Q::veqr300, Q::veqr300, "|3|2"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(TQuilNFe::AjustarVersaoQRCode(caso.configurada, caso.layout), caso.emVigor);
    FNFe.Configuracoes()->Geral()->SetVersaoQRCode(caso.configurada);
    TNFe n = Documento(35, '1');
    // GetURLQRCode takes the layout from the document, so the 4.0 that Documento sets has to be
    // replaced for each case.
    n.infNFe.Versao = VersaoDFToDbl(caso.layout);
    EXPECT_TRUE(ContainsStr(FNFe.GetURLQRCode(n), caso.marca))
        << VersaoDFToStr(caso.layout) << " " << VersaoQrCodeToStr(caso.configurada);
  }
}

TEST_F(QRCodeNFCeTest, LooseValuesAndTheConsultationAddress) {
  const std::string chave = Chave(35, '1');
  const TDateTime emissao = EncodeDateTime(2024, 3, 15, 10, 20, 30, 0);
  const Currency vNF = Currency::FromRaw(12345600), vICMS = Currency::FromRaw(123400);
  std::string parametros = chave + "|2|2|";
  // No version has been configured yet, and the default gives version 2. The "NFe" prefix is
  // dropped from the key, and the recipient " 1 " does not appear in a normal version 2 text.
  EXPECT_EQ(
      FNFe.GetURLQRCode(35, TqmtTipoAmbiente::taHomologacao, "NFe" + chave, " 1 ", emissao, vNF, vICMS, kDigest, 4.0),
      "https://qr.sp.exemplo/v2/qrcode?p=" + parametros + "2|" + Sha1(parametros + "2" + kCSC));
  // Version 3 from loose values keeps the digest of version 2, with its code.
  FNFe.Configuracoes()->Geral()->SetVersaoQRCode(TqmtVersaoQrCode::veqr300);
  // Given as a document, the same key would end after "|3|2", as the version 3 test expects.
  parametros = chave + "|3|2|";
  EXPECT_EQ(FNFe.GetURLQRCode(35, TqmtTipoAmbiente::taHomologacao, chave, "", emissao, vNF, vICMS, kDigest, 4.0),
            "https://qr.sp.exemplo/v3?p=" + parametros + "2|" + Sha1(parametros + "2" + kCSC));
  // Below layout 4: version 1, the recipient trimmed, the plain address.
  const std::string v1 =
      FNFe.GetURLQRCode(35, TqmtTipoAmbiente::taHomologacao, chave, " 123 ", emissao, vNF, vICMS, kDigest, 3.1);
  // Version 3 is still configured here; the layout 3.1 passed in overrides it.
  EXPECT_TRUE(StartsStr("https://qr.sp.exemplo/qrcode?chNFe=" + chave + "&nVersao=100&tpAmb=2&cDest=123&dhEmi=", v1))
      << v1;
  EXPECT_TRUE(ContainsStr(v1, "&cIdToken=000002&cHashQRCode=")) << v1;

  // The consultation address goes by layout as well: SP uses the 2.00 entry for 4.0 and the plain
  // one for 3.1. RJ has no 2.00 entry, so the plain one serves for 4.0 too.
  FNFe.Configuracoes()->Geral()->SetVersaoQRCode(TqmtVersaoQrCode::veqr200);
  EXPECT_EQ(FNFe.GetURLConsultaNFCe(35, TqmtTipoAmbiente::taHomologacao, 4.0), "https://consulta.sp.exemplo/v2");
  EXPECT_EQ(FNFe.GetURLConsultaNFCe(35, TqmtTipoAmbiente::taHomologacao, 3.1), "https://consulta.sp.exemplo");
  EXPECT_EQ(FNFe.GetURLConsultaNFCe(33, TqmtTipoAmbiente::taHomologacao, 4.0), "https://consulta.rj.exemplo");
  // State 41 has no section in the services file. The message names the section it looked for,
  // built from the state's letters and the environment.
  EXPECT_EQ(test::MessageOf([&] { FNFe.GetURLConsultaNFCe(41, TqmtTipoAmbiente::taHomologacao, 4.0); }),
            "Sessão \"NFCe_PR_H\", não encontrada no arquivo \"QuilNFeServicos\"");
}

TEST_F(QRCodeNFCeTest, WithoutASecurityCodeASubstituteTokenIsDigested) {
  FNFe.Configuracoes()->Geral()->SetCSC("");
  const std::string chave = Chave(35, '1');
  const std::string parametros = chave + "|2|2|";
  // The key's random code and state, "QL" and the token id's last four digits.
  const std::string substituto = chave.substr(35, 8) + "35" + "QL" + "0002";
  // The substitute is "87654321", "35", "QL" and "0002", so 16 characters stand where the CSC
  // would.
  EXPECT_EQ(FNFe.GetURLQRCodeV2(Documento(35, '1')),
            "https://qr.sp.exemplo/v2/qrcode?p=" + parametros + "2|" + Sha1(parametros + "2" + substituto));
}

// The modulus-11 digit of the contingency key, computed by python.
int DigitoPython(const std::string& Chave35) {
  // The weights run from 2 to 9 and start again, counted from the right, and remainders 0 and 1
  // give digit 0. For the "abroad" key below the sum is 237, the remainder 6 and the digit 11 - 6
  // = 5. zip stops at the shorter text, so Chave35 must have 35 digits.
  return std::stoi(test::Lines(test::RunPython(R"(
import sys
chave, pesos = sys.argv[1], '43298765432987654329876543298765432'
soma = sum(int(c) * int(p) for c, p in zip(chave, pesos))
print(0 if soma % 11 < 2 else 11 - soma % 11)
)",
                                               {Chave35})
                                   .Output)
                       .at(0));
}

// The keys below without their check digit: state (or 99 abroad), emission
// type, recipient (14), vNF in cents (14), ICMS and ST flags, day.
TEST_F(QRCodeNFCeTest, TheContingencyKey) {
  // The state comes from the municipality code, not from UF, unless UF is "EX". Raw values are
  // rounded to cents: 5 becomes 0, and 9999999 (999.9999) becomes 100000. The flags are 1 for any
  // amount above zero, even a raw 1, and 2 for none. Normal emission is written as 0. The
  // recipient is trimmed, padded on the left to 14 digits or cut after them, and is all zeros
  // abroad.
  const struct {
    const char* caso;
    std::string uf;
    TqmtTipoNFe tipo;
    TqmtTipoEmissao emissao;
    std::string cnpjcpf;
    int64_t vNF, vICMS, vST;
    std::string esperado35;
  } casos[] = {
      {"abroad", "EX", TqmtTipoNFe::tnSaida, TqmtTipoEmissao::teFSDA, "123", 12345600, 0, 50000,
       "99500000000000000000000001234562115"},
      {"outgoing", "SP", TqmtTipoNFe::tnSaida, TqmtTipoEmissao::teContingencia, " 12345678909 ", 5, 10000, 0,
       "35200012345678909000000000000001215"},
      {"incoming", "SP", TqmtTipoNFe::tnEntrada, TqmtTipoEmissao::teSVCAN, "12345678000195", 9999999, 1, 1,
       "33612345678000195000000001000001115"},
      {"normal emission", "RJ", TqmtTipoNFe::tnSaida, TqmtTipoEmissao::teNormal, "12345678000195", 50000, 0, 0,
       "35012345678000195000000000005002215"},
      {"SVC-RS", "RJ", TqmtTipoNFe::tnSaida, TqmtTipoEmissao::teSVCRS, "123456780001950000", 0, 0, 0,
       "35712345678000195000000000000002215"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    TNFe n = Documento(35, '1');
    n.Dest.EnderDest.UF = caso.uf;
    // The two municipalities lie in different states so that the key shows which was used: 35 from
    // the recipient when outgoing, 33 from the issuer when incoming.
    n.Dest.EnderDest.cMun = 3550308;
    n.Emit.EnderEmit.cMun = 3304557;
    n.Ide.tpNF = caso.tipo;
    n.Ide.tpEmis = caso.emissao;
    n.Dest.CNPJCPF = caso.cnpjcpf;
    n.Total.ICMSTot.vNF = Currency::FromRaw(caso.vNF);
    n.Total.ICMSTot.vICMS = Currency::FromRaw(caso.vICMS);
    n.Total.ICMSTot.vST = Currency::FromRaw(caso.vST);
    EXPECT_EQ(FNFe.GerarChaveContingencia(n), caso.esperado35 + std::to_string(DigitoPython(caso.esperado35)));
  }
}

TEST(QRCodeNFCe, TheContingencyCheckDigit) {
  // No check digit can be -1, so the first call has to write its result. This key's weighted sum
  // is 363, a multiple of 11, which gives 0.
  int digito = -1;
  const std::string chave = "35200012345678909000000000000001215";
  EXPECT_TRUE(TQuilNFe::GerarDigito_Contigencia(digito, chave));
  EXPECT_EQ(digito, DigitoPython(chave));
  // Exactly 35 digits are accepted. A shorter key, a key of the right length with a letter in it
  // and an empty one are refused, and the digit is then set to 0.
  EXPECT_FALSE(TQuilNFe::GerarDigito_Contigencia(digito, chave.substr(0, 34)));
  EXPECT_EQ(digito, 0);
  EXPECT_FALSE(TQuilNFe::GerarDigito_Contigencia(digito, chave.substr(0, 20) + "x" + chave.substr(21)));
  EXPECT_EQ(digito, 0);
  EXPECT_FALSE(TQuilNFe::GerarDigito_Contigencia(digito, ""));
  EXPECT_EQ(digito, 0);
  // A key whose fields give fewer digits gets the digit 0.
  TQuilNFe nfe;
  TNFe n;
  n.Ide.tpNF = TqmtTipoNFe::tnSaida;  // recipient without municipality: one digit short
  // One zero for the state, then emission type, recipient and value as 29 zeros, the flags 22 and
  // day 30 from the unset date. That makes 34 digits, so the check digit is refused and its 0 is
  // appended.
  EXPECT_EQ(nfe.GerarChaveContingencia(n), "00000000000000000000000000000022300");
}

}  // namespace
}  // namespace quil
