// The frame of the writer: the access key and what it writes back into the
// model, the root elements, the signature block, the NFC-e supplement, the
// file name, the municipality adjustment and the technical responsible's
// hash.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "foundation/runtime/NumberText.h"
#include "foundation/util/QuilUtilStrings.h"
#include "tests/common/Errors.h"
#include "tests/nfe/component/RecordingNeighbours.h"
#include "tests/nfe/writer/WriterTestSupport.h"

namespace quil::test {
namespace {

class KeyTest : public WriterEnvironment {};

// The check digit computed here on its own: weights 2 to 9 from the right,
// remainders 0 and 1 give 0.
int RestoModulo11(const std::string& Digitos43) {
  // The weight starts at 2 on the last digit and returns to 2 after 9, so the ninth digit from the
  // right weighs 2 again.
  int soma = 0, peso = 2;
  for (auto it = Digitos43.rbegin(); it != Digitos43.rend(); ++it) {
    soma += (*it - '0') * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  // The remainder is returned apart from the digit because the test below must tell 0 from 1,
  // which both lead to digit 0.
  return soma % 11;
}
int DigitoModulo11(const std::string& Digitos43) {
  const int resto = RestoModulo11(Digitos43);
  // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit. Remainder 2 gives 9
  // and remainder 10 gives 1.
  return resto < 2 ? 0 : 11 - resto;
}

TEST_F(KeyTest, TheCheckDigitIsTheModulus11OfTheOtherDigits) {
  // These record whether the loop has met each of the two special remainders.
  bool restoZero = false, restoUm = false;
  for (int numero = 1; numero <= 60; ++numero) {
    TNFe nfe;
    PreencherBase(nfe, 400, 55);
    nfe.Ide.nNF = numero;
    Escrever(nfe);
    // Drops the three letters "NFe" that precede the 44 digits in the Id.
    const std::string chave = nfe.infNFe.ID.substr(3);
    ASSERT_EQ(chave.size(), 44u);
    // State 35, year 24 and month 03, then the issuer's 14 digits, model 55, series 001, the
    // number in nine places, emission type 1 and the eight digits of the code: 6 + 14 + 2 + 3 + 9
    // + 1 + 8 = 43.
    EXPECT_EQ(chave.substr(0, 43),
              "352403" + std::string(CNPJEmitente) + "55001" + Poem_Zeros(numero, 9) + "1" + "12345670");
    EXPECT_EQ(chave[43] - '0', DigitoModulo11(chave.substr(0, 43))) << chave;
    // The digit must also be written back into the model, where <cDV> has its field.
    EXPECT_EQ(nfe.Ide.cDV, chave[43] - '0');
    restoZero = restoZero || RestoModulo11(chave.substr(0, 43)) == 0;
    restoUm = restoUm || RestoModulo11(chave.substr(0, 43)) == 1;
  }
  // Without this check the loop could pass without ever testing the special cases.
  EXPECT_TRUE(restoZero && restoUm) << "the numbers tried must reach both remainders that give 0";
}

TEST_F(KeyTest, TheTaxOfficeNumberTakesTheIssuersPlace) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  // With a tax office number in the model, the key carries that number instead of the issuer's.
  nfe.Avulsa.CNPJ = std::string(CNPJDestinatario);
  Escrever(nfe);
  // Position 9 is the prefix of three letters plus six digits for state, year and month.
  EXPECT_EQ(nfe.infNFe.ID.substr(9, 14), CNPJDestinatario);
}

// cNF is the value before the run, NaChave the eight digits expected in key and XML, and NoModelo
// the value expected in the model afterwards. The last two differ for a code of zeros, which the
// model holds as -2.
struct TCodigo {
  int cNF;
  std::string NaChave;
  int NoModelo;
};

class NumericCodeTest : public testing::WithParamInterface<TCodigo>, public WriterEnvironment {};

TEST_P(NumericCodeTest, LandsInTheKeyTheIdAndTheModel) {
  // The draws: the document's number and a forbidden code are refused.
  ScopedRandom sorteio(Sorteios({1234, 12345678, 4711}));
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  // For 0 and -1 a code is drawn: 1234 and 12345678 are refused and 4711 is taken, padded to
  // 00004711. The other values of the table must not use the draws.
  nfe.Ide.cNF = GetParam().cNF;
  const TEscrita escrita = Escrever(nfe);
  // 35 digits come before the code: 2 for the state, 4 for year and month, 14 for the issuer, 2
  // for the model, 3 for the series, 9 for the number and 1 for the emission type.
  EXPECT_EQ(nfe.infNFe.ID.substr(3 + 35, 8), GetParam().NaChave);
  EXPECT_NE(escrita.Xml.find("<cNF>" + GetParam().NaChave + "</cNF>"), std::string::npos);
  EXPECT_EQ(nfe.Ide.cNF, GetParam().NoModelo);
  // The digit must be computed after the code has been settled, or it would not match the drawn
  // one.
  EXPECT_EQ(nfe.Ide.cDV, DigitoModulo11(nfe.infNFe.ID.substr(3, 43)));

  // A second run, with other draws at hand, keeps the key of the first.
  ScopedRandom outros(Sorteios({55555, 66666}));
  const std::string id = nfe.infNFe.ID;
  // The first run left a settled code in the model, so 55555 and 66666 must not show up anywhere
  // in the text.
  EXPECT_EQ(Escrever(nfe).Xml, escrita.Xml);
  EXPECT_EQ(nfe.infNFe.ID, id);
}

// -2 (the reader's code of zeros) stays -2: stored as 0, the next run would
// draw a code and change the key of an issued document.
INSTANTIATE_TEST_SUITE_P(Codes, NumericCodeTest,
                         testing::Values(TCodigo{0, "00004711", 4711}, TCodigo{-1, "00004711", 4711},
                                         TCodigo{-2, "00000000", -2}, TCodigo{-7, "00000000", -2},
                                         TCodigo{87654321, "87654321", 87654321}));

TEST_F(KeyTest, ADocumentReadWithACodeOfZerosKeepsItsKey) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  // Written as eight zeros. The reader must turn these back into -2 and not into 0, which would
  // ask for a new code.
  nfe.Ide.cNF = -2;
  const TEscrita escrita = Escrever(nfe);
  TNFe lido;
  // Asserted, since the checks below mean nothing on a document that was not read.
  ASSERT_TRUE(ReadInto(lido, escrita.Xml));
  EXPECT_EQ(lido.Ide.cNF, -2);
  Escrever(lido);
  EXPECT_EQ(lido.infNFe.ID, nfe.infNFe.ID);
}

TEST_F(KeyTest, TheYearAndMonthComeFromTheStatesHook) {
  // The hook moves the date one month on, from March to April, so a key built from the unadjusted
  // date would show 2403.
  OnAjustarDataHoraParaUf = [](const std::string&, std::string& fuso, TDateTime dataHora) {
    fuso = "-03:00";
    return IncMonth(dataHora, 1);
  };
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  Escrever(nfe);
  // The hook is removed as soon as the run is over, so that it affects no other.
  OnAjustarDataHoraParaUf = nullptr;
  // Position 5 skips "NFe" and the two digits of the state.
  EXPECT_EQ(nfe.infNFe.ID.substr(5, 4), "2404");
}

TEST_F(KeyTest, FileNameIsTheKeyDigits) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  TNFeXmlWriter writer(&nfe);
  writer.GerarXml();
  // Asked for after the run, which has put the key into the model.
  EXPECT_EQ(writer.ObterNomeArquivo(), nfe.infNFe.ID.substr(3) + "-nfe.xml");
  EXPECT_FALSE(writer.GerarXml());
}

// --- Roots, signature and supplement -----------------------------------------------------

class FrameTest : public WriterEnvironment {};

// A run makes its elements in the document; what the writer makes after
// the run is detached again, and outlives the writer.
TEST_F(FrameTest, AnElementMadeAfterARunOutlivesTheWriter) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  std::unique_ptr<TQuilXmlNode> campo;
  std::string escrito;
  {
    // The inner scope destroys the writer, and its document with it, while campo lives on.
    TNFeXmlWriter writer(&nfe);
    writer.GerarXml();
    // Taken before the additional element is made, so it is the plain document to compare with
    // below.
    escrito = writer.Document().Xml();
    // The element comes back as a unique_ptr, so the caller owns it.
    campo = writer.AddNode(tcStr, "X01", "xCampo", 0, 10, 1, Variant(std::string("texto")));
  }
  // Read after the writer is gone; an element still tied to the writer's document would be
  // dangling here.
  EXPECT_EQ(campo->OuterXml(), "<xCampo>texto</xCampo>");
  TNFeXmlWriter outro(&nfe);
  outro.GerarXml();
  // A new writer on the same model gives the same text, so the additional element left nothing
  // behind in the model.
  EXPECT_EQ(outro.Document().Xml(), escrito);
}

TEST_F(FrameTest, ProtocolMakesNfeProcTheRoot) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  // This run also fills in infNFe.ID, which the protocol's key is taken from below.
  const std::string semProtocolo = Escrever(nfe).Xml;
  EXPECT_TRUE(semProtocolo.starts_with("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"" +
                                       nfe.infNFe.ID + "\" versao=\"4.00\"><ide>"))
      << semProtocolo;
  // infNFe is the only child: neither a signature nor a supplement is written for this document.
  EXPECT_EQ(XPath(semProtocolo, "count(/*[local-name()='NFe']/*)"), "1");

  // An authorization's protocol that names the note by its key.
  nfe.procNFe.nProt = "135240000000001";
  nfe.procNFe.cStat = 100;
  // OnlyNumber strips the letters "NFe", leaving the 44 digits that a protocol carries.
  nfe.procNFe.chNFe = OnlyNumber(nfe.infNFe.ID);
  const std::string comProtocolo = Escrever(nfe).Xml;
  EXPECT_TRUE(
      comProtocolo.starts_with("<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe "
                               "xmlns=\"http://www.portalfiscal.inf.br/nfe\">"))
      << comProtocolo;
  // The root must hold exactly the note and its protocol, in this order.
  EXPECT_EQ(XPath(comProtocolo, "concat(local-name(/*/*[1]),',',local-name(/*/*[2]),',',count(/*/*))"),
            "NFe,protNFe,2");
  EXPECT_NE(comProtocolo.find("<protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb><verAplic></verAplic>"),
            std::string::npos);

  // A rejection's number is no protocol of the note: none is written.
  nfe.procNFe.cStat = 539;
  // Number and key are still those of the accepted case, so the status alone takes the protocol
  // away.
  const std::string rejeitada = Escrever(nfe).Xml;
  EXPECT_TRUE(rejeitada.starts_with("<NFe xmlns=")) << rejeitada.substr(0, 80);
}

// One row: the option's value, how much of the signature the model holds, and whether the block is
// expected in the text.
struct TModoAssinatura {
  TqmtTagAssinatura Modo;
  int Preenchidos;  // 0: none of the three values, 2: all but the certificate, 3: all
  bool Escrita;
};

std::ostream& operator<<(std::ostream& os, const TModoAssinatura& m) {
  return os << static_cast<int>(m.Modo) << "/" << m.Preenchidos;
}

class SignatureTest : public WriterEnvironment, public testing::WithParamInterface<TModoAssinatura> {};

TEST_P(SignatureTest, WrittenAsTheOptionSays) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  // Two values stand for a signature whose certificate is missing; the third value adds the
  // certificate.
  if (GetParam().Preenchidos >= 2) {
    nfe.signature.DigestValue = "ZGlnZXN0";
    nfe.signature.SignatureValue = "c2lnbmF0dXJl";
  }
  if (GetParam().Preenchidos == 3) nfe.signature.X509Certificate = "Y2VydA==";
  const std::string xml = Escrever(nfe, [](TNFeXmlWriter& w) { w.Opcoes().GerarTagAssinatura = GetParam().Modo; }).Xml;
  const bool escrita = xml.find("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">") != std::string::npos;
  EXPECT_EQ(escrita, GetParam().Escrita) << xml;
  // Without a block there is nothing more to look at, and a wrong absence has already been
  // reported above.
  if (!escrita) return;
  // The reference is written back into the model as "#" plus the Id, so it must follow the key of
  // this run.
  EXPECT_EQ(nfe.signature.URI, "#" + nfe.infNFe.ID);
  EXPECT_NE(xml.find("<Reference URI=\"#" + nfe.infNFe.ID + "\">"), std::string::npos);
  // With no certificate in the model the element is still expected, empty.
  EXPECT_NE(xml.find("<X509Certificate>" + nfe.signature.X509Certificate + "</X509Certificate>"), std::string::npos);
  // The signature is the last child of the note, and the text ends in one line break.
  EXPECT_TRUE(xml.ends_with("</Signature></NFe>\n")) << xml;
}

// The two conditional modes judge a missing certificate differently. taSomenteSeAssinada needs all
// three values, so two are not enough; taSomenteParaNaoAssinada already withholds the block when
// digest and signature value are there.
INSTANTIATE_TEST_SUITE_P(Modes, SignatureTest,
                         testing::Values(TModoAssinatura{TqmtTagAssinatura::taSomenteSeAssinada, 2, false},
                                         TModoAssinatura{TqmtTagAssinatura::taSomenteSeAssinada, 3, true},
                                         TModoAssinatura{TqmtTagAssinatura::taSomenteSeAssinada, 0, false},
                                         TModoAssinatura{TqmtTagAssinatura::taSempre, 2, true},
                                         TModoAssinatura{TqmtTagAssinatura::taSempre, 0, true},
                                         TModoAssinatura{TqmtTagAssinatura::taNunca, 3, false},
                                         TModoAssinatura{TqmtTagAssinatura::taSomenteParaNaoAssinada, 0, true},
                                         TModoAssinatura{TqmtTagAssinatura::taSomenteParaNaoAssinada, 2, false}));

TEST_F(FrameTest, TheDefaultOptions) {
  TNFe nfe;
  TNFeXmlWriter writer(&nfe);
  const TNFeXmlWriterOptions& o = writer.Opcoes();
  EXPECT_TRUE(o.AjustarTagNro && o.GerarTagIPIparaNaoTributado && o.CamposFatObrigatorios && o.RetirarAcentos &&
              o.RetirarEspacos);
  // The terms are joined by "or", so a single option that is on by default fails the check.
  EXPECT_FALSE(o.NormatizarMunicipios || o.ValidarInscricoes || o.ValidarListaServicos || o.SomenteValidar ||
               o.IdentarXML || o.SuprimirDecimais);
  EXPECT_EQ(o.GerarTagAssinatura, TqmtTagAssinatura::taSomenteSeAssinada);
  EXPECT_EQ(o.ForcarGerarTagRejeicao938, TForcarGeracaoTag::fgtNunca);
  EXPECT_EQ(o.ForcarGerarTagRejeicao906, TForcarGeracaoTag::fgtNunca);
  EXPECT_EQ(o.PathArquivoMunicipios, "");
  EXPECT_EQ(o.DecimalChar, '.');
  EXPECT_EQ(o.QuebraLinha, ";");
  // The alert tests spell out their lines after this pattern, so changing it changes the text they
  // expect.
  EXPECT_EQ(o.FormatoAlerta, "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  EXPECT_EQ(writer.PrefixoPadrao(), "");
  EXPECT_EQ(writer.NFe(), &nfe);
}

TEST_F(FrameTest, TheQrCodeIsACDataSectionAndTheUrlComesFromLayout400) {
  TNFe nfe;
  NFCe400(nfe);
  const std::string xml = Escrever(nfe).Xml;
  // Searching for one unbroken string also fixes the place of the supplement: right after infNFe
  // and last in the note.
  EXPECT_NE(xml.find("</infNFe><infNFeSupl><qrCode><![CDATA[" + std::string(QrCodeFicticio) + "]]></qrCode><urlChave>" +
                     nfe.infNFeSupl.urlChave + "</urlChave></infNFeSupl></NFe>"),
            std::string::npos)
      << xml;
  // The address is still in the model, so its absence from the text comes from the version alone.
  nfe.infNFe.Versao = 3.10;
  EXPECT_EQ(Escrever(nfe).Xml.find("urlChave"), std::string::npos);
  // Without the code the whole group goes, even though the model still holds an address.
  nfe.infNFeSupl.qrCode.clear();
  EXPECT_EQ(Escrever(nfe).Xml.find("infNFeSupl"), std::string::npos);
}

TEST_F(FrameTest, AnyModelGivesADocument) {
  TNFe vazio;
  TEscrita escrita;
  EXPECT_NO_THROW(escrita = Escrever(vazio));
  // Only the start is compared, since the rest of the Id depends on a model that was never filled.
  EXPECT_TRUE(escrita.Xml.starts_with("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe"));
  EXPECT_FALSE(escrita.Alertas.empty());

  // Odd values: negative numbers, a version that is no number, text with
  // control characters and far beyond every limit.
  TNFe estranho;
  PreencherBase(estranho, 400, 55);
  // A version that is not a number compares false with any layout number, so no comparison may be
  // counted on to hold.
  estranho.infNFe.Versao = std::numeric_limits<double>::quiet_NaN();
  estranho.Ide.nNF = -5;
  estranho.Ide.serie = -1;
  estranho.Ide.modelo = 123;
  estranho.Ide.cUF = -35;
  estranho.Ide.dEmi = -1e9;
  estranho.Emit.xNome = std::string(5000, 'x') + "\x01\x02\r\n";
  estranho.Det.Items(0)->Prod.vUnCom = std::numeric_limits<double>::infinity();
  // The smallest 64-bit value has no positive counterpart: negating it overflows.
  estranho.Det.Items(0)->Prod.qCom = Currency::FromRaw(std::numeric_limits<int64_t>::min());
  // Both this date and the issue date above lie far outside the calendar.
  estranho.Cobr.Dup.New()->dVenc = 1e12;
  // Only the absence of an exception and the presence of alerts are checked; the text itself is
  // left open.
  EXPECT_NO_THROW(escrita = Escrever(estranho));
  EXPECT_FALSE(escrita.Alertas.empty());

  // Construction without a model succeeds. The error comes on first use, with the same message
  // from both methods.
  TNFeXmlWriter semModelo(nullptr);
  EXPECT_EQ(MessageOf([&] { semModelo.GerarXml(); }), "Documento não informado, informe a classe [TNFe] de origem.");
  EXPECT_EQ(MessageOf([&] { semModelo.ObterNomeArquivo(); }),
            "Documento não informado, informe a classe [TNFe] de origem.");
}

// --- Municipalities --------------------------------------------------------------------

class MunicipalityTest : public WriterEnvironment {
protected:
  // Replaces the lookup's factory with one that serves a table from the test data. FTabela stays
  // null until the factory runs, which lets a test see whether a lookup was needed.
  MunicipalityTest() {
    SetFabricaDFeIBGE([this] {
      auto tabela = std::make_unique<TableIBGE>(std::string(QUIL_DATA_DIR) + "/ibge");
      // Ownership passes to the caller of the factory. This pointer only observes, and is valid
      // for as long as that owner keeps the table.
      FTabela = tabela.get();
      return tabela;
    });
  }
  // The lambda holds this fixture's address, so it must be removed before the fixture is gone.
  ~MunicipalityTest() override { SetFabricaDFeIBGE(nullptr); }

  struct TResultado {
    std::string UF, xMun;
    int cMun = 0;
  };
  // Calls the adjustment directly on an empty model, since everything it works on is passed as an
  // argument. The first three arguments of AjustarMunicipioUF receive the result; the others are
  // the stored values.
  TResultado Ajustar(bool Normatizar, int cPais, const std::string& UF, const std::string& xMun, int cMun) {
    TNFe nfe;
    TNFeXmlWriter writer(&nfe);
    writer.Opcoes().NormatizarMunicipios = Normatizar;
    writer.Opcoes().PathArquivoMunicipios = FPasta.File("");
    TResultado r;
    writer.AjustarMunicipioUF(r.UF, r.xMun, r.cMun, cPais, UF, xMun, cMun);
    return r;
  }

  TempDir FPasta;
  TableIBGE* FTabela = nullptr;
};

TEST_F(MunicipalityTest, AbroadAndAsStored) {
  // Any country but Brazil (1058) gets the fixed triple for abroad, whatever state, name and code
  // were stored.
  TResultado r = Ajustar(true, 2496, "NY", "NEW YORK", 123);
  EXPECT_EQ(r.UF + "|" + r.xMun + "|" + std::to_string(r.cMun), "EX|EXTERIOR|9999999");
  EXPECT_EQ(FTabela, nullptr) << "abroad needs no lookup";
  // With the option off, the empty name and the zero code pass through unchanged.
  r = Ajustar(false, 1058, "PR", "", 0);
  EXPECT_EQ(r.UF + "|" + r.xMun + "|" + std::to_string(r.cMun), "PR||0");
}

TEST_F(MunicipalityTest, TheMissingCodeOrNameIsLookedUp) {
  TResultado r = Ajustar(true, 1058, "PR", "Curitiba", 0);
  // A stored code of 0 means that it is missing, so it is searched by name and state.
  EXPECT_EQ(r.cMun, 4106902);
  ASSERT_NE(FTabela, nullptr);
  // The lookup must be given a cache file inside the folder set in PathArquivoMunicipios.
  EXPECT_EQ(FTabela->Log.back(), "CacheArquivo=" + FPasta.File("QuilIBGE.txt"));
  // The name is found by the code, and the state found with it replaces the stored "XX".
  r = Ajustar(true, 1058, "XX", "", 1302603);
  EXPECT_EQ(r.UF + "|" + r.xMun, "AM|Manaus");
  // Nothing found: the name stays empty and the state as stored.
  r = Ajustar(true, 1058, "SP", "", 3599999);
  EXPECT_EQ(r.UF + "|" + r.xMun + "|" + std::to_string(r.cMun), "SP||3599999");
  r = Ajustar(true, 1058, "SP", "", 1000000);
  EXPECT_EQ(r.UF + "|" + r.xMun, "SP|");
  // An unknown name leaves the code at 0 without raising, unlike a name and code that are both
  // missing, as tested last.
  r = Ajustar(true, 1058, "PR", "Cidade Que Nao Existe", 0);
  EXPECT_EQ(r.cMun, 0);
}

TEST_F(MunicipalityTest, TheIssuersAddressIsAdjustedInTheDocument) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  // Name and state are blanked while the code 3550308 stays, so both must come from the lookup.
  nfe.Emit.EnderEmit.xMun = "";
  nfe.Emit.EnderEmit.UF = "";
  const std::string xml = Escrever(nfe, [](TNFeXmlWriter& w) { w.Opcoes().NormatizarMunicipios = true; }).Xml;
  // The accent goes with the filter; the state comes with the name.
  EXPECT_NE(xml.find("<cMun>3550308</cMun><xMun>Sao Paulo</xMun><UF>SP</UF>"), std::string::npos) << xml;
}

TEST_F(MunicipalityTest, LookupErrorsReachTheCaller) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  // With neither name nor code there is nothing to search by, and the lookup's error must pass
  // through the writer instead of becoming an alert.
  nfe.Emit.EnderEmit.xMun = "";
  nfe.Emit.EnderEmit.cMun = 0;
  EXPECT_EQ(MessageOf([&] { Escrever(nfe, [](TNFeXmlWriter& w) { w.Opcoes().NormatizarMunicipios = true; }); }),
            "Nome do Município deve ser informado");
}

// --- The technical responsible ----------------------------------------------------------

class RespTecTest : public WriterEnvironment {};

TEST_F(RespTecTest, TheHashIsTheSha1OfTheCodeAndTheKey) {
  const std::string csrt = "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO";
  std::string hashes[2];
  // Two notes that differ in number, and so in key, but share the same code.
  for (int numero : {1234, 1235}) {
    TNFe nfe;
    NFCe400(nfe);
    nfe.Ide.nNF = numero;
    const std::string xml = Escrever(nfe, [&](TNFeXmlWriter& w) {
                              w.SetIdCSRT(1);
                              w.SetCSRT(csrt);
                            }).Xml;
    const std::string chave = nfe.infNFe.ID.substr(3);
    // The expected value is computed outside the program. printf '%s' adds no line break, which
    // would otherwise enter the hash.
    const RunResult openssl = RunShell("printf '%s' '" + csrt + chave + "' | openssl dgst -sha1 -binary | base64");
    ASSERT_EQ(openssl.ExitStatus, 0);
    const std::string esperado = openssl.Output.substr(0, openssl.Output.find('\n'));
    // A SHA-1 digest has 20 bytes, which base64 writes in 28 characters.
    ASSERT_EQ(esperado.size(), 28u);
    // The identifier 1 is written in two places, as 01, and the hash closes the group.
    EXPECT_NE(xml.find("<fone>1133334444</fone><idCSRT>01</idCSRT><hashCSRT>" + esperado + "</hashCSRT></infRespTec>"),
              std::string::npos)
        << xml;
    // The numbers 1234 and 1235 give the indexes 0 and 1.
    hashes[numero - 1234] = esperado;
  }
  // Equal values would mean that the key did not enter the hash.
  EXPECT_NE(hashes[0], hashes[1]);
}

TEST_F(RespTecTest, WithoutIdentifierOrCodeNeitherIsWritten) {
  TNFe nfe;
  NFCe400(nfe);
  // Values already in the model must not reach the text: what counts is what is set on the writer.
  nfe.infRespTec.idCSRT = 7;
  nfe.infRespTec.hashCSRT = "ignorado";
  // One case lacks the identifier and the other the code; either gap suppresses both elements.
  for (const auto& [id, csrt] : {std::pair{0, std::string("CODIGO")}, std::pair{1, std::string()}}) {
    const std::string xml = Escrever(nfe, [&, id = id, &csrt = csrt](TNFeXmlWriter& w) {
                              w.SetIdCSRT(id);
                              w.SetCSRT(csrt);
                            }).Xml;
    // The group must close right after the telephone, so neither element can stand between them.
    EXPECT_NE(xml.find("<fone>1133334444</fone></infRespTec>"), std::string::npos) << xml;
  }
}

}  // namespace
}  // namespace quil::test
