// The reader's failures, its defaults, layout-version conditions and list
// rules, and the fixtures' validity against the layout's schemas.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/util/QuilBase.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/nfe/component/ReaderTestSupport.h"
#include "xml/CodificacaoXml.h"
#include "xml/QuilLibXml2.h"
#include "xml/QuilXmlDocument.h"
#include "xml/QuilXmlReader.h"

namespace quil::test {
namespace {

// Documento puts NFe before this key to form the Id. The protocol tests need chNFe to equal it
// exactly.
constexpr std::string_view Chave = "35240312345678000195550010000012341123456789";

// A document of the given layout version holding Grupos inside infNFe and
// Fora after it, inside NFe.
std::string Documento(std::string_view Versao, std::string_view Grupos, std::string_view Fora = "") {
  // The pieces are joined as raw XML and nothing is escaped, so a caller writes its own references
  // and may pass broken markup on purpose.
  return "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe" + std::string(Chave) + "\" versao=\"" +
         std::string(Versao) + "\">" + std::string(Grupos) + "</infNFe>" + std::string(Fora) + "</NFe>";
}

// The prod and imposto elements are written even when empty, and nItem is 1 for each item made
// here. Tests that join several items therefore hold repeated numbers, which the reader does not
// use: it numbers items by their place.
std::string Det(std::string_view Prod, std::string_view Imposto = "", std::string_view Resto = "") {
  return "<det nItem=\"1\"><prod>" + std::string(Prod) + "</prod><imposto>" + std::string(Imposto) + "</imposto>" +
         std::string(Resto) + "</det>";
}

// --- Schemas ---------------------------------------------------------------------

struct TEsquema {
  // Fixture is a file name for ReaderFixture. Pacote and Esquema go together to SchemaFile, as the
  // same schema file name occurs in more than one package.
  std::string Fixture;
  std::string Pacote;
  std::string Esquema;
};

class SchemaTest : public testing::TestWithParam<TEsquema> {};

TEST_P(SchemaTest, FixtureIsAValidDocumentOfItsLayout) {
  const TEsquema& e = GetParam();
  // The nonet option keeps xmllint from fetching anything, so the schema must resolve from local
  // files. Its messages go to the error stream, and the redirection brings them into Output for
  // the failure text.
  const RunResult r = RunShell("xmllint --noout --nonet --schema '" + SchemaFile(e.Pacote, e.Esquema) + "' '" +
                               ReaderFixture(e.Fixture) + "' 2>&1");
  EXPECT_EQ(r.ExitStatus, 0) << r.Output;
}

// The 2.00 fixture has no schema here, and the prefixed and protocol-only
// fixtures are not valid documents by design.
INSTANTIATE_TEST_SUITE_P(Fixtures, SchemaTest,
                         testing::Values(TEsquema{"nfe400_completa.xml", "PL_009_V4", "nfe_v4.00.xsd"},
                                         TEsquema{"nfe400_icms.xml", "PL_009_V4", "nfe_v4.00.xsd"},
                                         TEsquema{"nfeproc400_exportacao.xml", "PL_009_V4", "procNFe_v4.00.xsd"},
                                         TEsquema{"nfce310_pagamentos.xml", "PL_009_V4", "nfe_v3.10.xsd"},
                                         TEsquema{"nfe400_reforma.xml", "PL_010b_NT2025_002_v1.10", "nfe_v4.00.xsd"}));

// --- Failures --------------------------------------------------------------------

enum class TClasse { Geral, Conversao, Biblioteca, Documento };

// One text that must fail, with the class and message expected. Nome becomes part of the test's
// name, so it has to be unique and hold only letters, digits or underscores.
struct TFalha {
  std::string Nome;
  std::string Xml;
  TClasse Classe;
  // Empty when the text is the platform's own.
  std::string Mensagem;
};

// Found by googletest through argument lookup. Without it a failing case would be shown as a dump
// of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const TFalha& f) { return os << f.Nome; }

// The exact class each failure raises: the general one for the reader's own
// messages, the conversion error, the code tables' exception, or the DOM's.
bool DaClasse(const Exception& e, TClasse Classe) {
  // Comparing typeid asks for the dynamic type itself. A catch clause would also accept a derived
  // class, so an EConvertError would pass where the general Exception is expected.
  switch (Classe) {
    case TClasse::Geral:
      return typeid(e) == typeid(Exception);
    case TClasse::Conversao:
      return typeid(e) == typeid(EConvertError);
    case TClasse::Biblioteca:
      return typeid(e) == typeid(EQuilException);
    case TClasse::Documento:
      return typeid(e) == typeid(EQuilXmlException);
  }
  // Reached only with a value outside the enumerators, since each case above returns.
  return false;
}

class FailureTest : public testing::TestWithParam<TFalha> {};

TEST_P(FailureTest, RaisesItsClassAndMessage) {
  // An exception that does not derive from Exception passes the handler below and is reported by
  // googletest as a failure of the test.
  const TFalha& f = GetParam();
  TNFe nfe;
  try {
    ReadInto(nfe, f.Xml);
    // This returns from the test body and throws nothing, so the handler below does not see it.
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_TRUE(DaClasse(e, f.Classe)) << typeid(e).name() << ": " << e.Message();
    // With no message given only the class is checked, as the text then comes from the parser or
    // the platform and may vary.
    if (!f.Mensagem.empty()) {
      EXPECT_EQ(e.Message(), f.Mensagem);
    }
  }
}

// The cases go from the text as a whole, through the attributes of infNFe, to single fields. Near
// pairs mark the borders: an empty text gets the reader's own message while three blanks reach the
// parser, and quatro is not a number while 1e300 is one but lies beyond the monetary range. For
// retTransp a missing cMunFG fails in the same way as 35-503, with an empty text quoted in the
// message.
INSTANTIATE_TEST_SUITE_P(
    Reader, FailureTest,
    testing::Values(
        TFalha{"EmptyText", "", TClasse::Geral, "Arquivo xml da Nfe não carregado."},
        TFalha{"BlanksReachTheParser", "   ", TClasse::Documento, ""},
        TFalha{"TextThatDoesNotParse", "<NFe><infNFe>", TClasse::Documento, ""},
        TFalha{"NoInfNFe", "<NFe><ide/></NFe>", TClasse::Geral, "Arquivo xml incorreto."},
        TFalha{"PrefixedInfNFe", "<NFe xmlns:n=\"urn:x\"><n:infNFe Id=\"NFe1\" versao=\"4.00\"/></NFe>", TClasse::Geral,
               "Arquivo xml incorreto."},
        TFalha{"NoId", "<NFe><infNFe versao=\"4.00\"/></NFe>", TClasse::Geral, "Não encontrei o atributo: Id"},
        TFalha{"NoVersao", "<NFe><infNFe Id=\"NFe1\"/></NFe>", TClasse::Geral, "Não encontrei o atributo: versao"},
        TFalha{"VersaoNotANumber", "<NFe><infNFe Id=\"NFe1\" versao=\"quatro\"/></NFe>", TClasse::Conversao,
               "Conteúdo inválido em infNFe/@versao: 'quatro' (não é um número)"},
        TFalha{"RetTranspWithoutCMunFG", Documento("4.00", "<transp><retTransp><vServ>1</vServ></retTransp></transp>"),
               TClasse::Conversao, "Conteúdo inválido em retTransp/cMunFG: '' (não é um número inteiro)"},
        TFalha{"RetTranspCMunFGNotANumber",
               Documento("4.00", "<transp><retTransp><cMunFG>35-503</cMunFG></retTransp></transp>"), TClasse::Conversao,
               "Conteúdo inválido em retTransp/cMunFG: '35-503' (não é um número inteiro)"},
        TFalha{"ForDiaDayNotANumber", Documento("4.00", "<cana><forDia dia=\"5a\"><qtde>1</qtde></forDia></cana>"),
               TClasse::Conversao, "Conteúdo inválido em forDia/@dia: '5a' (não é um número inteiro)"},
        TFalha{"DateThatDoesNotConvert", Documento("4.00", "<ide><dhEmi>2024-13-45T10:00:00</dhEmi></ide>"),
               TClasse::Conversao, ""},
        TFalha{"TimeThatDoesNotConvert", Documento("2.00", "<ide><hSaiEnt>ab:cd:ef</hSaiEnt></ide>"),
               TClasse::Conversao, ""},
        TFalha{"MoneyBeyondTheFixedPoint", Documento("4.00", "<total><ICMSTot><vNF>1e300</vNF></ICMSTot></total>"),
               TClasse::Conversao, "Conteúdo inválido em vNF: '1e300' (fora do limite dos valores monetários)"},
        TFalha{"UnknownCClassTrib",
               Documento("4.00", Det("", "<IBSCBS><CST>000</CST><cClassTrib>999999</cClassTrib></IBSCBS>")),
               TClasse::Biblioteca, "Valor string inválido para TcClassTrib: 999999"},
        TFalha{"UnknownCSTIS", Documento("4.00", Det("", "<IS><CSTIS>123</CSTIS></IS>")), TClasse::Biblioteca,
               "Valor string inválido para TCSTIS: 123"},
        TFalha{"CompraGovWithoutEnte", Documento("4.00", "<ide><gCompraGov><pRedutor>1</pRedutor></gCompraGov></ide>"),
               TClasse::Biblioteca, "Valor string inválido para TtpEnteGov: "},
        TFalha{"UnknownTpGuia",
               Documento("4.00", "<agropecuario><guiaTransito><tpGuia>9</tpGuia></guiaTransito></agropecuario>"),
               TClasse::Biblioteca, "Valor string inválido para TtpGuia: 9"}),
    [](const testing::TestParamInfo<TFalha>& p) { return p.param.Nome; });

// A null target is accepted by the constructor and by SetArquivo; the failure comes only from
// LerXml, even though the document is a readable one.
TEST(Reader, WithoutTargetModelRaisesTheGeneralException) {
  TNFeXmlReader reader(nullptr);
  reader.SetArquivo(Documento("4.00", ""));
  try {
    reader.LerXml();
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(typeid(e), typeid(Exception));
    EXPECT_EQ(e.Message(), "Destino não informado, informe a classe [TNFe] de destino.");
  }
}

// The item is appended to the model before its taxes are read, so the bad CSTIS leaves one item
// with its cProd filled. A failed reading is not rolled back, and a caller who reuses the model
// finds these remains in it.
TEST(Reader, WhatWasReadBeforeAFailureStays) {
  TNFe nfe;
  const std::string xml =
      Documento("4.00", "<ide><cUF>35</cUF><nNF>77</nNF></ide>" + Det("<cProd>A</cProd>", "<IS><CSTIS>9</CSTIS></IS>"));
  EXPECT_EQ(MessageOf([&] { ReadInto(nfe, xml); }), "Valor string inválido para TCSTIS: 9");
  EXPECT_EQ(nfe.Ide.nNF, 77);
  ASSERT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(nfe.Det[0]->Prod.cProd, "A");
  EXPECT_EQ(nfe.infNFe.Versao, 4.0);
}

// An nfeProc whose NFe is no note (no infNFe) holds no note its protocol
// could name: it fails, and its protocol is no one's.
TEST(Reader, AnNfeProcWithoutInfNFeFailsWithoutTakingItsProtocol) {
  TNFe nfe;
  const std::string xml =
      "<nfeProc><protNFe><infProt><nProt>135</nProt><cStat>100</cStat></infProt></protNFe><NFe/></nfeProc>";
  // The protocol stands before the empty NFe in the text, so a reader that took elements as they
  // come would already have stored 135 and 100 when it failed.
  EXPECT_EQ(MessageOf([&] { ReadInto(nfe, xml); }), "Arquivo xml incorreto.");
  EXPECT_EQ(nfe.procNFe.nProt, "");
  EXPECT_EQ(nfe.procNFe.cStat, 0);
}

// The protocol of an nfeProc is read only when it names the note: by its
// key, and by the digest of the note's signature when both carry one.
// Another note's is not read, and empties the record a model held before.
TEST(Reader, AProtocolIsReadOnlyWhenItNamesItsNote) {
  // The signature names the note by the same key and carries the digest that digVal is compared
  // with. It holds no more than this comparison needs.
  const std::string assinatura =
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#NFe" + std::string(Chave) +
      "\"><DigestValue>ZGlnZXN0ZGFub3RhMTIzNDU2Nzg=</DigestValue></Reference></SignedInfo></Signature>";
  // Wraps the same note with a protocol of the caller's choice. Passing false leaves the signature
  // out, and then the note has no digest to compare.
  const auto proc = [&](std::string_view AProtocolo, bool AAssinada = true) {
    return "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\">" +
           Documento("4.00", "<ide><nNF>1234</nNF></ide>", AAssinada ? assinatura : "") + "<protNFe><infProt>" +
           std::string(AProtocolo) + "<nProt>135</nProt><cStat>100</cStat></infProt></protNFe></nfeProc>";
  };
  const std::string chave = "<chNFe>" + std::string(Chave) + "</chNFe>";
  // The key decides first: without chNFe the protocol is refused even when its digest matches. The
  // digest decides only when both sides have one, and it is compared without white space, as the
  // first case breaks the same text with a line break and a blank. A different digest is accepted
  // when the note is unsigned.
  const struct {
    std::string Nome, Xml;
    bool Lido;
  } casos[] = {
      {"sua", proc(chave + "<digVal>ZGlnZXN0ZGFub3RhMTIz\n NDU2Nzg=</digVal>"), true},
      {"sem digVal", proc(chave), true},
      {"nota sem assinatura", proc(chave + "<digVal>b3V0cmE=</digVal>", false), true},
      {"outra chave", proc("<chNFe>35240312345678000195550010000012351123456780</chNFe>"), false},
      {"sem chave", proc("<digVal>ZGlnZXN0ZGFub3RhMTIzNDU2Nzg=</digVal>"), false},
      {"outro digest", proc(chave + "<digVal>b3V0cmE=</digVal>"), false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    TNFe nfe;
    // Values that neither outcome gives: an accepted protocol leaves 135 and 100, a refused one an
    // empty text and 0, so a record that was merely left alone would show up as antes and 101.
    nfe.procNFe.nProt = "antes";
    nfe.procNFe.cStat = 101;
    ASSERT_TRUE(ReadInto(nfe, c.Xml));
    EXPECT_EQ(nfe.procNFe.nProt, c.Lido ? "135" : "");
    EXPECT_EQ(nfe.procNFe.cStat, c.Lido ? 100 : 0);
    // A refused protocol does not make the reading fail; the note itself is still read.
    EXPECT_EQ(nfe.Ide.nNF, 1234);
  }
}

// Neither a new text nor a new reading clears the target model. Two items and then one make three,
// and the third is numbered 3 although its own attribute says 1. Whoever wants only the second
// document has to start from a fresh model.
TEST(Reader, ReadsAgainWithTheSameReaderAndAppendsItems) {
  TNFe nfe;
  TNFeXmlReader reader(&nfe);
  reader.SetArquivo(Documento("4.00", Det("<cProd>A</cProd>") + Det("<cProd>B</cProd>")));
  ASSERT_TRUE(reader.LerXml());
  reader.SetArquivo(Documento("4.00", Det("<cProd>C</cProd>")));
  ASSERT_TRUE(reader.LerXml());
  ASSERT_EQ(nfe.Det.Count(), 3);
  EXPECT_EQ(nfe.Det[2]->Prod.cProd, "C");
  EXPECT_EQ(nfe.Det[2]->Prod.nItem, 3);
}

// --- Defaults, version conditions and list rules -----------------------------------

struct TCaso {
  std::string Nome;
  std::string Xml;
  // May be empty, and the test then reads into a new model.
  std::function<void(TNFe&)> Antes;
  std::function<void(const TNFe&)> Confere;
};

std::ostream& operator<<(std::ostream& os, const TCaso& c) { return os << c.Nome; }

class RuleTest : public testing::TestWithParam<TCaso> {};

TEST_P(RuleTest, ModelEndsAsTheRuleSays) {
  const TCaso& c = GetParam();
  TNFe nfe;
  // Calling an empty std::function throws bad_function_call, hence the test before the call.
  if (c.Antes) c.Antes(nfe);
  ASSERT_TRUE(ReadInto(nfe, c.Xml));
  // A fatal assertion inside the case's lambda leaves only that lambda, which is enough because
  // nothing follows this call.
  c.Confere(nfe);
}

// An empty function, which the test body takes as nothing to prepare. Cases with a preparation use
// it to tell a field that was overwritten from one that was left alone.
const auto semPreparo = std::function<void(TNFe&)>();

// Gives the expected value by conversion, for a case that states the document's code and not an
// enumerator. The success flag is dropped.
TqmtTipoNFe TipoNFe(const std::string& Texto) {
  bool ok = false;
  return StrToTpNF(ok, Texto);
}

std::vector<TCaso> Casos() {
  using enum TqmtCSTIcms;
  // Each entry gives the test name, the document, the preparation and the check. Where a rule says
  // that something is kept or emptied, the preparation plants a value that the document does not
  // contain, so that both outcomes can be seen.
  std::vector<TCaso> casos = {
      {"CountryDefaultsOnlyForTheTwoAddresses",
       Documento("4.00",
                 "<emit><enderEmit><xLgr>R</xLgr></enderEmit></emit>"
                 "<dest><enderDest><cPais>0</cPais><xPais></xPais></enderDest></dest>"
                 "<retirada><xLgr>R</xLgr></retirada><entrega><xLgr>E</xLgr></entrega>"),
       semPreparo,
       [](const TNFe& n) {
         // The issuer's address has no country at all, while the recipient's has 0 and an empty
         // name. Both end with the default, so zero and empty count as absent.
         EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
         EXPECT_EQ(n.Emit.EnderEmit.xPais, "BRASIL");
         EXPECT_EQ(n.Dest.EnderDest.cPais, 1058);
         EXPECT_EQ(n.Dest.EnderDest.xPais, "BRASIL");
         // The pick-up and delivery places go without the default and stay at zero and empty.
         EXPECT_EQ(n.Retirada.cPais, 0);
         EXPECT_EQ(n.Retirada.xPais, "");
         EXPECT_EQ(n.Entrega.cPais, 0);
       }},
      {"CNFOfZerosIsMinusTwo", Documento("4.00", "<ide><cNF>00000000</cNF></ide>"), semPreparo,
       [](const TNFe& n) { EXPECT_EQ(n.Ide.cNF, -2); }},
      {"CNFAbsentIsMinusTwo", Documento("4.00", "<ide/>"), semPreparo, [](const TNFe& n) { EXPECT_EQ(n.Ide.cNF, -2); }},
      {"CNFKept", Documento("4.00", "<ide><cNF>12345678</cNF></ide>"), semPreparo,
       [](const TNFe& n) { EXPECT_EQ(n.Ide.cNF, 12345678); }},
      {"NoDestIsANonTaxpayer", Documento("4.00", ""), [](TNFe& n) { n.Dest.xNome = "anterior"; },
       [](const TNFe& n) {
         // The indicator is set even though the document has no dest. The name planted before
         // shows that the rest of the record is not cleared.
         EXPECT_EQ(n.Dest.indIEDest, TqmtindIEDest::inNaoContribuinte);
         EXPECT_EQ(n.Dest.xNome, "anterior");
       }},
      {"DestOfLayout2KeepsIndicatorIdAndIM",
       Documento("2.00",
                 "<dest><idEstrangeiro>X</idEstrangeiro><xNome>D</xNome><indIEDest>9</indIEDest>"
                 "<IM>1</IM></dest>"),
       [](TNFe& n) {
         // The document carries other values for these three fields, so finding the planted ones
         // afterwards proves they were skipped for layout 2.00. The name read beside them shows
         // that dest itself was not skipped.
         n.Dest.indIEDest = TqmtindIEDest::inIsento;
         n.Dest.idEstrangeiro = "antes";
         n.Dest.IM = "antes";
       },
       [](const TNFe& n) {
         EXPECT_EQ(n.Dest.indIEDest, TqmtindIEDest::inIsento);
         EXPECT_EQ(n.Dest.idEstrangeiro, "antes");
         EXPECT_EQ(n.Dest.IM, "antes");
         EXPECT_EQ(n.Dest.xNome, "D");
       }},
      {"Layout310ReadsTheVersion3FieldsOnly",
       Documento("3.10",
                 "<ide><dhEmi>2016-01-02T03:04:05-03:00</dhEmi><dEmi>2010-01-01</dEmi><idDest>2</idDest>"
                 "<indFinal>1</indFinal><indPres>4</indPres><tpNFDebito>01</tpNFDebito><indIntermed>1</indIntermed>"
                 "</ide><dest><idEstrangeiro>F1</idEstrangeiro></dest>" +
                     Det("<indEscala>S</indEscala><CNPJFab>1</CNPJFab><cBenef>B</cBenef><gCred><cCredPresumido>C"
                         "</cCredPresumido></gCred>")),
       semPreparo,
       [](const TNFe& n) {
         // In this layout dhEmi fills the field and the dEmi element of 2010 is ignored. The hour
         // is the one written, with the offset of -03:00 not applied.
         EXPECT_DOUBLE_EQ(n.Ide.dEmi, EncodeDateTime(2016, 1, 2, 3, 4, 5, 0));
         EXPECT_EQ(n.Ide.idDest, TqmtDestinoOperacao::doInterestadual);
         EXPECT_EQ(n.Ide.indFinal, TqmtConsumidorFinal::cfConsumidorFinal);
         EXPECT_EQ(n.Dest.idEstrangeiro, "F1");
         // From here on the document holds a value for each field checked, but layout 3.10 does
         // not read them, so they end as in a new model.
         EXPECT_EQ(n.Ide.tpNFDebito, TtpNFDebito::tdNenhum);
         EXPECT_EQ(n.Ide.indIntermed, TindIntermed::iiSemOperacao);
         EXPECT_EQ(n.Det[0]->Prod.indEscala, TqmtIndEscala::ieNenhum);
         EXPECT_EQ(n.Det[0]->Prod.CNPJFab, "");
         EXPECT_EQ(n.Det[0]->Prod.cBenef, "");
         EXPECT_EQ(n.Det[0]->Prod.CredPresumido->Count(), 0);
       }},
      {"Layout200ReadsDatesAndTimeAndIgnoresDhEmi",
       Documento("2.00",
                 "<ide><dEmi>2012-02-10</dEmi><dSaiEnt>2012-02-11</dSaiEnt><hSaiEnt>14:30:15</hSaiEnt>"
                 "<dhEmi>2016-01-02T03:04:05</dhEmi><idDest>2</idDest></ide>"),
       semPreparo,
       [](const TNFe& n) {
         // Layout 2.00 splits the moment of departure into a date and a time. The time is a
         // fraction of a day: 14:30:15 is 52215 of 86400 seconds, about 0.6043.
         EXPECT_DOUBLE_EQ(n.Ide.dEmi, EncodeDate(2012, 2, 10));
         EXPECT_DOUBLE_EQ(n.Ide.dSaiEnt, EncodeDate(2012, 2, 11));
         EXPECT_DOUBLE_EQ(n.Ide.hSaiEnt, EncodeTime(14, 30, 15, 0));
         // The document says 2, yet the field keeps its default, since idDest is not read in this
         // layout.
         EXPECT_EQ(n.Ide.idDest, TqmtDestinoOperacao::doInterna);
       }},
      {"DateTimeKeepsTheWallTime", Documento("4.00", "<ide><dhEmi>2024-03-15T23:30:00+05:00</dhEmi></ide>"), semPreparo,
       [](const TNFe& n) { EXPECT_DOUBLE_EQ(n.Ide.dEmi, EncodeDateTime(2024, 3, 15, 23, 30, 0, 0)); }},
      {"RefNFPModelWithoutLeadingZeros",
       Documento("4.00", "<ide><NFref><refNFP><mod>04</mod></refNFP></NFref><NFref><refNFP/></NFref></ide>"),
       semPreparo,
       [](const TNFe& n) {
         // The model is treated as a number and written back as text, so 04 becomes 4 and a
         // missing one becomes 0, not an empty text.
         EXPECT_EQ(n.Ide.NFref[0]->RefNFP.modelo, "4");
         EXPECT_EQ(n.Ide.NFref[1]->RefNFP.modelo, "0");
       }},
      {"AutXMLAndNFrefAreAppended",
       Documento("4.00",
                 "<ide><NFref><refNFe>K</refNFe></NFref></ide><autXML><CNPJ>1</CNPJ></autXML>"
                 "<autXML><CPF>2</CPF></autXML><autXML><CNPJ> </CNPJ><CPF>3</CPF></autXML>"),
       [](TNFe& n) {
         // These planted entries must survive, as both lists are appended to: one access entry
         // plus three from the document make four.
         n.autXML->New()->CNPJCPF = "0";
         n.Ide.NFref.New()->refNFe = "antes";
       },
       [](const TNFe& n) {
         ASSERT_EQ(n.autXML->Count(), 4);
         EXPECT_EQ(n.autXML->Items(0)->CNPJCPF, "0");
         EXPECT_EQ(n.autXML->Items(1)->CNPJCPF, "1");
         EXPECT_EQ(n.autXML->Items(2)->CNPJCPF, "2");
         // The CNPJ of this entry holds a single blank, which counts as empty, so the CPF is taken
         // in its place.
         EXPECT_EQ(n.autXML->Items(3)->CNPJCPF, "3");
         ASSERT_EQ(n.Ide.NFref.Count(), 2);
         EXPECT_EQ(n.Ide.NFref[1]->refNFe, "K");
       }},
      {"ItemsNumberedByPlaceNotByAttribute",
       Documento("4.00", "<det nItem=\"5\"/><det nItem=\"7\"><prod><cProd>P</cProd></prod></det><det nItem=\"9\"/>"),
       [](TNFe& n) { n.Det.New(); },
       [](const TNFe& n) {
         // One planted item and three from the document. The numbers continue from the planted one
         // as 2, 3 and 4, and the attributes 5, 7 and 9 are ignored.
         ASSERT_EQ(n.Det.Count(), 4);
         EXPECT_EQ(n.Det[1]->Prod.nItem, 2);
         EXPECT_EQ(n.Det[2]->Prod.nItem, 3);
         EXPECT_EQ(n.Det[2]->Prod.cProd, "P");
         EXPECT_EQ(n.Det[3]->Prod.nItem, 4);
       }},
      {"IndTotReadAsANumber", Documento("4.00", Det("") + Det("<indTot>1.00</indTot>") + Det("<indTot>0</indTot>")),
       semPreparo,
       [](const TNFe& n) {
         // The flag is compared as a number, so 1.00 counts as 1. A missing element counts as 0,
         // which is the value that leaves the item out of the total.
         EXPECT_EQ(n.Det[0]->Prod.IndTot, TqmtIndicadorTotal::itNaoSomaTotalNFe);
         EXPECT_EQ(n.Det[1]->Prod.IndTot, TqmtIndicadorTotal::itSomaTotalNFe);
         EXPECT_EQ(n.Det[2]->Prod.IndTot, TqmtIndicadorTotal::itNaoSomaTotalNFe);
       }},
      {"DIWithoutTransportWayConvertsZero", Documento("4.00", Det("<DI><nDI>1</nDI></DI>")), semPreparo,
       [](const TNFe& n) {
         // Starts as true so that the last check proves the converter cleared it. A DI without the
         // element is converted as if it said 0, a code the table does not know, and the field
         // takes what the converter returns in that case.
         bool ok = true;
         EXPECT_EQ(n.Det[0]->Prod.DI[0]->tpViaTransp, StrToTipoViaTransp(ok, "0"));
         EXPECT_FALSE(ok);
       }},
      {"UFconsOfTheConsumptionGroup",
       Documento("4.00", Det("<comb><ICMSCons><UFCons>SP</UFCons></ICMSCons></comb>") +
                             Det("<comb><UFCons>MG</UFCons></comb>")),
       semPreparo,
       [](const TNFe& n) {
         // The state inside ICMSCons and the one directly under comb are separate fields. The
         // second item has only the outer one, which must not spill into the inner.
         EXPECT_EQ(n.Det[0]->Prod.comb.ICMSCons.UFcons, "SP");
         EXPECT_EQ(n.Det[1]->Prod.comb.ICMSCons.UFcons, "");
         EXPECT_EQ(n.Det[1]->Prod.comb.UFcons, "MG");
       }},
      {"MotRedAdRemOnlyBesideAReduction",
       Documento("4.00", Det("",
                             "<ICMS><ICMS15><pRedAdRem>0.00</pRedAdRem><motRedAdRem>9</motRedAdRem></ICMS15>"
                             "</ICMS>") +
                             Det("", "<ICMS><ICMS15><motRedAdRem>9</motRedAdRem></ICMS15></ICMS>") +
                             Det("",
                                 "<ICMS><ICMS15><pRedAdRem>5</pRedAdRem><motRedAdRem>9</motRedAdRem></ICMS15>"
                                 "</ICMS>")),
       semPreparo,
       [](const TNFe& n) {
         // The three items carry the reason 9, which converts to motOutros. With a reduction of
         // 0.00 or none the reason is not read and the field stays at its initial value; only the
         // reduction of 5 lets it through.
         EXPECT_EQ(n.Det[0]->Imposto.ICMS.motRedAdRem, TmotRedAdRem::motTranspColetivo);
         EXPECT_EQ(n.Det[1]->Imposto.ICMS.motRedAdRem, TmotRedAdRem::motTranspColetivo);
         EXPECT_EQ(n.Det[2]->Imposto.ICMS.motRedAdRem, TmotRedAdRem::motOutros);
       }},
      {"IndDeduzDesonByExactText",
       Documento("4.00", Det("", "<ICMS><ICMS20><indDeduzDeson>1</indDeduzDeson></ICMS20></ICMS>") +
                             Det("", "<ICMS><ICMS20><indDeduzDeson>0</indDeduzDeson></ICMS20></ICMS>") +
                             Det("", "<ICMS><ICMS20><indDeduzDeson>2</indDeduzDeson></ICMS20></ICMS>") +
                             Det("", "<ICMS><ICMS20/></ICMS>")),
       semPreparo,
       [](const TNFe& n) {
         // Only the exact texts 1 and 0 give yes and no. Another code, such as 2, ends like a
         // missing element.
         EXPECT_EQ(n.Det[0]->Imposto.ICMS.indDeduzDeson, TIndicadorEx::tieSim);
         EXPECT_EQ(n.Det[1]->Imposto.ICMS.indDeduzDeson, TIndicadorEx::tieNao);
         EXPECT_EQ(n.Det[2]->Imposto.ICMS.indDeduzDeson, TIndicadorEx::tieNenhum);
         EXPECT_EQ(n.Det[3]->Imposto.ICMS.indDeduzDeson, TIndicadorEx::tieNenhum);
       }},
      {"CSTAdjustedByThePartitionAndSubstitutionGroups",
       Documento("4.00", Det("", "<ICMS><ICMSPart><CST>10</CST></ICMSPart></ICMS>") +
                             Det("", "<ICMS><ICMSPart><CST>90</CST></ICMSPart></ICMS>") +
                             Det("", "<ICMS><ICMSST><CST>41</CST></ICMSST></ICMS>") +
                             Det("", "<ICMS><ICMSST><CST>60</CST></ICMSST></ICMS>") +
                             Det("", "<ICMS><ICMS10><CST>10</CST></ICMS10></ICMS>") +
                             Det("", "<ICMS><ICMSSN102><CSOSN>102</CSOSN></ICMSSN102></ICMS>")),
       semPreparo,
       [](const TNFe& n) {
         // The same code means different things by group: 10 inside ICMSPart becomes cstPart10,
         // while 10 inside ICMS10 stays cst10. Code that tests the CST has to consider both forms.
         EXPECT_EQ(n.Det[0]->Imposto.ICMS.CST, cstPart10);
         EXPECT_EQ(n.Det[1]->Imposto.ICMS.CST, cstPart90);
         EXPECT_EQ(n.Det[2]->Imposto.ICMS.CST, cstRep41);
         EXPECT_EQ(n.Det[3]->Imposto.ICMS.CST, cstRep60);
         EXPECT_EQ(n.Det[4]->Imposto.ICMS.CST, cst10);
         // This group has a CSOSN and no CST, so the CST holds what the converter gives for an
         // empty text. The flag is needed only for the call.
         bool ok = true;
         EXPECT_EQ(n.Det[5]->Imposto.ICMS.CST, StrToCSTICMS(ok, ""));
         EXPECT_EQ(n.Det[5]->Imposto.ICMS.CSOSN, TqmtCSOSNIcms::csosn102);
       }},
      {"TheLaterOfTwoSituationGroupsWins",
       Documento("4.00", Det("",
                             "<ICMS><ICMS90><CST>90</CST><vBC>2</vBC></ICMS90><ICMS00><CST>00</CST>"
                             "<vICMS>1</vICMS></ICMS00></ICMS>")),
       semPreparo,
       [](const TNFe& n) {
         // Here ICMS90 comes first in the text and ICMS00 second, yet 90 is kept, so later refers
         // to the reader's own order of groups. The losing group leaves nothing behind: its vICMS
         // of 1 does not reach the model.
         EXPECT_EQ(n.Det[0]->Imposto.ICMS.CST, cst90);
         EXPECT_EQ(n.Det[0]->Imposto.ICMS.vBC, Currency(2));
         EXPECT_EQ(n.Det[0]->Imposto.ICMS.vICMS, Currency());
       }},
      {"IPICSTFromTheDocumentDirection",
       Documento("4.00", "<ide><tpNF>1</tpNF></ide>" + Det("", "<IPI><cEnq>999</cEnq></IPI>") +
                             Det("", "<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>")),
       semPreparo,
       [](const TNFe& n) {
         // Without a subgroup the CST follows tpNF: 1 gives ipi03 here, and 0 gives ipi53 in the
         // next case. The second item has its own subgroup, whose CST wins over that rule.
         EXPECT_EQ(n.Det[0]->Imposto.IPI.CST, TqmtCstIpi::ipi03);
         EXPECT_EQ(n.Det[0]->Imposto.IPI.cEnq, "999");
         EXPECT_EQ(n.Det[1]->Imposto.IPI.CST, TqmtCstIpi::ipi53);
       }},
      {"IPICSTOfAnEntry", Documento("4.00", "<ide><tpNF>0</tpNF></ide>" + Det("", "<IPI><cEnq>999</cEnq></IPI>")),
       semPreparo, [](const TNFe& n) { EXPECT_EQ(n.Det[0]->Imposto.IPI.CST, TqmtCstIpi::ipi53); }},
      {"NoICMSLeavesTheRecord", Documento("4.00", Det("", "<vTotTrib>1</vTotTrib>")), semPreparo,
       [](const TNFe& n) {
         // With no ICMS group the record is not touched, so cst00 is the value of a new item and
         // does not mean that the document stated a code.
         EXPECT_EQ(n.Det[0]->Imposto.ICMS.CST, TqmtCSTIcms::cst00);
         EXPECT_EQ(n.Det[0]->Imposto.ICMS.CSOSN, TqmtCSOSNIcms::csosnVazio);
       }},
      {"PISNotTaxedKeepsTheAmounts", Documento("4.00", Det("", "<PIS><PISNT><CST>04</CST></PISNT></PIS>")), semPreparo,
       [](const TNFe& n) {
         EXPECT_EQ(n.Det[0]->Imposto.PIS.CST, TqmtCstPis::pis04);
         EXPECT_EQ(n.Det[0]->Imposto.PIS.vPIS, Currency());
       }},
      {"ImpostoDevolWithoutIPI", Documento("4.00", Det("", "", "<impostoDevol><pDevol>10</pDevol></impostoDevol>")),
       semPreparo,
       [](const TNFe& n) {
         // The percentage is read even when the group lacks its IPI part, and the amount then
         // stays at zero.
         EXPECT_EQ(n.Det[0]->pDevol, Currency(10));
         EXPECT_EQ(n.Det[0]->vIPIDevol, Currency());
       }},
      {"Payments4WithoutPagEmptyTheListAndKeepTheChange", Documento("4.00", ""),
       [](TNFe& n) {
         // In layout 4.00 the list is emptied even when the document has no pag at all, so this
         // payment must vanish while the change, which is held by the list object itself, stays.
         n.pag.New();
         n.pag.vTroco = Currency(7);
       },
       [](const TNFe& n) {
         EXPECT_EQ(n.pag.Count(), 0);
         EXPECT_EQ(n.pag.vTroco, Currency(7));
       }},
      {"Payments310ReplaceThePrevious",
       Documento("3.10", "<pag><tPag>01</tPag><vPag>1</vPag></pag><pag><tPag>03</tPag><vPag>2</vPag></pag>"),
       [](TNFe& n) { n.pag.New(); },
       [](const TNFe& n) {
         // In layout 3.10 each pag is one payment by itself. The planted one is dropped first,
         // which leaves two and not three.
         ASSERT_EQ(n.pag.Count(), 2);
         EXPECT_EQ(n.pag[1]->vPag, Currency(2));
       }},
      {"Payments200AreNotRead", Documento("2.00", "<pag><tPag>01</tPag><vPag>1</vPag></pag>"),
       [](TNFe& n) { n.pag.New()->xPag = "antes"; },
       [](const TNFe& n) {
         // Layout 2.00 neither reads payments nor empties the list, unlike the two later layouts.
         ASSERT_EQ(n.pag.Count(), 1);
         EXPECT_EQ(n.pag[0]->xPag, "antes");
       }},
      {"PaymentWithoutCardKeepsTheNewItemsValues", Documento("4.00", "<pag><detPag><tPag>01</tPag></detPag></pag>"),
       semPreparo,
       [](const TNFe& n) {
         // With no card group these two fields are not converted and keep what a new payment
         // starts with.
         EXPECT_EQ(n.pag[0]->tBand, NaoInformado<TqmtBandeiraCartao>);
         EXPECT_EQ(n.pag[0]->tpIntegra, TtpIntegra::tiNaoInformado);
       }},
      {"CobrWithoutFatAndNoCobr", Documento("4.00", "<cobr><dup><nDup>1</nDup></dup></cobr>"),
       [](TNFe& n) {
         // The cobr group here has no fat, so the planted invoice number must stay. The two
         // instalments must go, because the presence of cobr empties that list. The next case
         // shows that without cobr it is left alone.
         n.Cobr.Fat.nFat = "antes";
         n.Cobr.Dup.New();
         n.Cobr.Dup.New();
       },
       [](const TNFe& n) {
         EXPECT_EQ(n.Cobr.Fat.nFat, "antes");
         ASSERT_EQ(n.Cobr.Dup.Count(), 1);
         EXPECT_EQ(n.Cobr.Dup[0]->nDup, "1");
       }},
      {"NoCobrKeepsTheInstalments", Documento("4.00", ""), [](TNFe& n) { n.Cobr.Dup.New(); },
       [](const TNFe& n) { EXPECT_EQ(n.Cobr.Dup.Count(), 1); }},
      {"TranspListsAreEmptiedFirst", Documento("4.00", "<transp><vol><qVol>1</qVol></vol></transp>"),
       [](TNFe& n) {
         // The document has a transp with no trailer, and the planted one still goes: the presence
         // of transp empties both lists, not just the one it fills.
         n.Transp.Reboque.New();
         n.Transp.Vol.New();
         n.Transp.Vol.New();
       },
       [](const TNFe& n) {
         EXPECT_EQ(n.Transp.Reboque.Count(), 0);
         ASSERT_EQ(n.Transp.Vol.Count(), 1);
         EXPECT_EQ(n.Transp.Vol[0]->qVol, 1);
       }},
      {"InfAdicListsAreEmptiedFirst", Documento("4.00", "<infAdic><obsCont><xTexto>T</xTexto></obsCont></infAdic>"),
       [](TNFe& n) {
         n.InfAdic.obsCont.New();
         n.InfAdic.obsCont.New();
         n.InfAdic.obsFisco.New();
         n.InfAdic.procRef.New();
       },
       [](const TNFe& n) {
         // Two planted notes are replaced by the one of the document. The other two lists are
         // emptied as well, although infAdic has nothing for them.
         ASSERT_EQ(n.InfAdic.obsCont.Count(), 1);
         EXPECT_EQ(n.InfAdic.obsCont[0]->xCampo, "");
         EXPECT_EQ(n.InfAdic.obsCont[0]->xTexto, "T");
         EXPECT_EQ(n.InfAdic.obsFisco.Count(), 0);
         EXPECT_EQ(n.InfAdic.procRef.Count(), 0);
       }},
      {"ObsItemWithoutFieldNameKeepsIt",
       Documento("4.00", Det("", "", "<obsItem><obsCont><xTexto>T</xTexto></obsCont></obsItem>")), semPreparo,
       [](const TNFe& n) {
         EXPECT_EQ(n.Det[0]->obsCont.xCampo, "");
         EXPECT_EQ(n.Det[0]->obsCont.xTexto, "T");
       }},
      {"ISSQNtotOfLayout200",
       Documento("2.00",
                 "<total><ISSQNtot><vServ>1</vServ><vDeducao>2</vDeducao><cRegTrib>1</cRegTrib>"
                 "</ISSQNtot></total>"),
       [](TNFe& n) { n.Total.ISSQNtot.vDeducao = Currency(9); },
       [](const TNFe& n) {
         // Layout 2.00 reads vServ from this group but not vDeducao: the document says 2 and the
         // planted 9 stays.
         EXPECT_EQ(n.Total.ISSQNtot.vServ, Currency(1));
         EXPECT_EQ(n.Total.ISSQNtot.vDeducao, Currency(9));
       }},
      {"VNFTotWithoutICMSTot", Documento("4.00", "<total><vNFTot>12.34</vNFTot></total>"),
       [](TNFe& n) { n.Total.ICMSTot.vNF = Currency(5); },
       [](const TNFe& n) {
         // The element stands beside ICMSTot, not inside it, so it is read without that group. A
         // missing ICMSTot leaves the amounts it would have filled.
         EXPECT_DOUBLE_EQ(n.Total.vNFTot, 12.34);
         EXPECT_EQ(n.Total.ICMSTot.vNF, Currency(5));
       }},
      {"ForDiaDay", Documento("4.00", "<cana><forDia dia=\"5\"/><forDia/></cana>"), semPreparo,
       [](const TNFe& n) {
         // A missing dia attribute counts as 0 and raises nothing, whereas the 5a in the failure
         // table above raises a conversion error.
         EXPECT_EQ(n.cana.fordia[0]->dia, 5);
         EXPECT_EQ(n.cana.fordia[1]->dia, 0);
       }},
      {"NGuiaWithoutLeadingZeros",
       Documento("4.00",
                 "<agropecuario><guiaTransito><tpGuia>1</tpGuia><nGuia>000042</nGuia></guiaTransito>"
                 "</agropecuario>"),
       semPreparo, [](const TNFe& n) { EXPECT_EQ(n.agropecuario.guiaTransito.nGuia, "42"); }},
      {"DefensivoIsAppended",
       Documento("4.00",
                 "<agropecuario><defensivo><nReceituario>R</nReceituario>"
                 "</defensivo></agropecuario>"),
       [](TNFe& n) { n.agropecuario.defensivo->New(); },
       [](const TNFe& n) { EXPECT_EQ(n.agropecuario.defensivo->Count(), 2); }},
      {"QrCodeLosesOnlyTheFirstMarkers",
       Documento("4.00", "", "<infNFeSupl><qrCode>&lt;![CDATA[a]]&gt;b]]&gt;</qrCode></infNFeSupl>"), semPreparo,
       [](const TNFe& n) { EXPECT_EQ(n.infNFeSupl.qrCode, "ab]]>"); }},
      {"QrCodeInARealCDATASection",
       Documento("4.00", "", "<infNFeSupl><qrCode><![CDATA[http://q?p=1|2]]></qrCode></infNFeSupl>"), semPreparo,
       [](const TNFe& n) { EXPECT_EQ(n.infNFeSupl.qrCode, "http://q?p=1|2"); }},
      {"IBSUFWithoutDeferral",
       Documento("4.00", Det("",
                             "<IBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib><gIBSCBS><gIBSUF>"
                             "<pIBSUF>0.1</pIBSUF><vIBSUF>0.2</vIBSUF></gIBSUF></gIBSCBS></IBSCBS>")),
       semPreparo,
       [](const TNFe& n) {
         // The groups missing from the document, the deferral and the regular taxation, must end
         // at zero and at cstNenhum, while the rates beside them are read.
         const TIBSCBS& r = n.Det[0]->Imposto.IBSCBS;
         EXPECT_EQ(r.CST, TCSTIBSCBS::cst000);
         EXPECT_DOUBLE_EQ(r.gIBSCBS.gIBSUF.pIBSUF, 0.1);
         EXPECT_DOUBLE_EQ(r.gIBSCBS.gIBSUF.vIBSUF, 0.2);
         EXPECT_EQ(r.gIBSCBS.gIBSUF.gDif.pDif, 0);
         EXPECT_EQ(r.gIBSCBS.gTribRegular.CSTReg, TCSTIBSCBS::cstNenhum);
       }},
      {"PDifCBSKeepsFourPlaces",
       Documento("4.00", Det("",
                             "<IBSCBS><CST>620</CST><cClassTrib>620001</cClassTrib><gIBSCBSMono>"
                             "<pDifCBS>1.2345</pDifCBS></gIBSCBSMono></IBSCBS>")),
       semPreparo, [](const TNFe& n) { EXPECT_DOUBLE_EQ(n.Det[0]->Imposto.IBSCBS.gIBSCBSMono.pDifCBS, 1.2345); }},
      {"IBSCBSTotWithOnlyItsBase", Documento("4.00", "<total><IBSCBSTot><vBCIBSCBS>3</vBCIBSCBS></IBSCBSTot></total>"),
       [](TNFe& n) {
         // Planted in subgroups that the document leaves out. Reading the base must not clear
         // them, so totals left from an earlier reading remain in a model that is reused.
         n.Total.IBSCBSTot.gIBS.vIBS = 9;
         n.Total.IBSCBSTot.gMono.vIBSMono = 8;
       },
       [](const TNFe& n) {
         EXPECT_EQ(n.Total.IBSCBSTot.vBCIBSCBS, 3);
         EXPECT_EQ(n.Total.IBSCBSTot.gIBS.vIBS, 9);
         EXPECT_EQ(n.Total.IBSCBSTot.gMono.vIBSMono, 8);
       }},
      {"IBSTotalsUnderEitherName",
       Documento("4.00",
                 "<total><IBSCBSTot><gIBS><gIBSUFTot><vIBSUF>1</vIBSUF></gIBSUFTot><gIBSMun><vIBSMun>2"
                 "</vIBSMun></gIBSMun><gIBSMunTot><vIBSMun>3</vIBSMun></gIBSMunTot></gIBS></IBSCBSTot>"
                 "</total>"),
       semPreparo,
       [](const TNFe& n) {
         // The state total comes under its Tot name alone. The municipal one comes under both
         // names with different values, and the 2 of gIBSMun is kept over the 3 of gIBSMunTot.
         EXPECT_EQ(n.Total.IBSCBSTot.gIBS.gIBSUFTot.vIBSUF, 1);
         EXPECT_EQ(n.Total.IBSCBSTot.gIBS.gIBSMunTot.vIBSMun, 2);
       }},
      {"ProtNFeWithoutInfProt",
       "<nfeProc><protNFe><nProt>1</nProt></protNFe>" + Documento("4.00", "<ide><nNF>3</nNF></ide>") + "</nfeProc>",
       [](TNFe& n) { n.procNFe.nProt = "antes"; },
       [](const TNFe& n) {
         // An nProt directly under protNFe is not a protocol record, so nothing is read and the
         // old value stays. This differs from a protocol that names another note, which empties
         // the record.
         EXPECT_EQ(n.procNFe.nProt, "antes");
         EXPECT_EQ(n.Ide.nNF, 3);
       }},
      {"AnyRootHoldingInfNFe",
       "<enviNFe><infNFe Id=\"NFe1\" versao=\"4.00\"><ide><nNF>8</nNF></ide></infNFe></enviNFe>", semPreparo,
       [](const TNFe& n) {
         // The name of the root does not matter as long as infNFe is found under it.
         EXPECT_EQ(n.infNFe.ID, "NFe1");
         EXPECT_EQ(n.Ide.nNF, 8);
       }},
      {"IdKeptAsWritten", "<NFe><infNFe Id=\" NFe12 \" versao=\" 4,00 \"/></NFe>", semPreparo,
       [](const TNFe& n) {
         // The two attributes are treated differently: the Id keeps its blanks, while the version
         // is trimmed and accepts a decimal comma, so 4,00 between blanks reads as 4.
         EXPECT_EQ(n.infNFe.ID, " NFe12 ");
         EXPECT_EQ(n.infNFe.Versao, 4.0);
       }},
  };
  // The document direction read by the IPI comes from the header read before
  // the items, whatever the order of the elements.
  casos.push_back({"HeaderReadBeforeTheItems",
                   Documento("4.00", Det("", "<IPI><cEnq>1</cEnq></IPI>") + "<ide><tpNF>1</tpNF></ide>"), semPreparo,
                   [](const TNFe& n) {
                     // The header stands after the item in this text. Were the elements read as
                     // they come, tpNF would not yet be known when the item's IPI needs it.
                     EXPECT_EQ(n.Ide.tpNF, TipoNFe("1"));
                     EXPECT_EQ(n.Det[0]->Imposto.IPI.CST, TqmtCstIpi::ipi03);
                   }});
  return casos;
}

// The names in the table become test names, so a duplicate or one with a blank is refused by
// googletest.
INSTANTIATE_TEST_SUITE_P(Reader, RuleTest, testing::ValuesIn(Casos()),
                         [](const testing::TestParamInfo<TCaso>& p) { return p.param.Nome; });

// --- The samples through libxml2's tree and through the document's objects ----------

int ChamadasDoGancho = 0;
// A host hook that reads nothing itself: the values come from the objects
// it is handed, as a reader of the objects reads them.
void GanchoQueNaoTrata(TQuilXmlNode* ANode, TQuilTipoCampo, const std::string& Conteudo, Variant&, bool& Tratado) {
  // Counts the calls, so that a test can prove the reading really went through the objects.
  ++ChamadasDoGancho;
  // The hook may be called without a node, and there is then nothing to compare with the content
  // it was given.
  if (ANode != nullptr) {
    EXPECT_EQ(Trim(ANode->Content()), Conteudo);
  }
  // Leaves the value to the reader, so setting this hook changes the route of a reading but not
  // its result.
  Tratado = false;
}

class SampleTest : public testing::TestWithParam<std::string> {};

// Reads one text by both routes and compares the models as pairs, so a difference is reported by
// path. The first reading has no hook set and uses the text's own tree; the second is sent through
// the document's objects by the hook.
TEST_P(SampleTest, ReadsTheSameModelThroughTheTreeAndThroughTheObjects) {
  const std::string xml = LerArquivoXml(SampleFile(GetParam()));
  TNFe direto;
  ASSERT_TRUE(ReadInto(direto, xml));
  TNFe pelosObjetos;
  ChamadasDoGancho = 0;
  OnObterConteudoTag = &GanchoQueNaoTrata;
  const bool lido = ReadInto(pelosObjetos, xml);
  // The hook is global, so it is taken off before the assertion on lido. That assertion returns
  // from the test when it fails and would otherwise leave the hook set for the tests that follow.
  OnObterConteudoTag = nullptr;
  ASSERT_TRUE(lido);
  // Without this check both readings could have taken the same route, and the comparison would
  // prove nothing.
  EXPECT_GT(ChamadasDoGancho, 0);
  EXPECT_GT(direto.Det.Count(), 0);
  EXPECT_EQ(Pairs(direto), Pairs(pelosObjetos));
}

// The reader's document holds the text read, its objects made when asked.
TEST_P(SampleTest, TheReadersDocumentHoldsTheTextRead) {
  const std::string xml = LerArquivoXml(SampleFile(GetParam()));
  TNFe nfe;
  TNFeXmlReader reader(&nfe);
  reader.SetArquivo(xml);
  ASSERT_TRUE(reader.LerXml());
  TQuilXmlDocument carregado;
  carregado.LoadFromXml(xml);
  // Fatal, because the next line goes through the pointer.
  ASSERT_NE(reader.Document().Root(), nullptr);
  EXPECT_EQ(reader.Document().Root()->Name(), carregado.Root()->Name());
  EXPECT_EQ(reader.Document().Xml(), carregado.Xml());
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleTest,
                         testing::Values("2017nfe_antiga_v310.xml", "NFe.xml", "nfce.xml", "nfe_4.0.xml",
                                         "nfe_layout4.xml", "nfe_layout4_com_prot.xml"),
                         [](const testing::TestParamInfo<std::string>& p) {
                           // The file name up to its first dot, so nfe_4.0.xml becomes nfe_4. Two
                           // samples that differ only after that dot would collide.
                           std::string nome = p.param.substr(0, p.param.find('.'));
                           // Test names may hold only letters, digits and underscores. The cast
                           // matters because isalnum is undefined for a negative char.
                           for (char& c : nome)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return nome;
                         });

// --- The text's own tree against the document's tree ------------------------------

// What a reading leaves: the model as pairs and the failure's class and
// message, if any. Through the document when a host's hook is set (one that
// reads nothing itself), as every reading went before the text's own tree.
std::string Leitura(const std::string& Xml, bool PeloDocumento) {
  // The model is written out even after a failure, so two routes agree only if they also stop at
  // the same point with the same fields already filled.
  TNFe nfe;
  std::string falha;
  if (PeloDocumento) OnObterConteudoTag = &GanchoQueNaoTrata;
  try {
    ReadInto(nfe, Xml);
  } catch (const Exception& e) {
    // The name typeid gives depends on the compiler. That does no harm, since it is only compared
    // with another one from the same program.
    falha = std::string(typeid(e).name()) + ": " + e.Message() + "\n";
  }
  // Placed after the handler, so that a reading that fails with an Exception also leaves no hook
  // behind.
  OnObterConteudoTag = nullptr;
  std::string resultado = falha;
  for (const auto& [caminho, valor] : Pairs(nfe)) resultado += caminho + "=" + valor + "\n";
  return resultado;
}

// A named text without an expected result: the route through the document supplies it.
struct TTexto {
  std::string Nome;
  std::string Xml;
};

std::ostream& operator<<(std::ostream& os, const TTexto& t) { return os << t.Nome; }

class OwnTreeTest : public testing::TestWithParam<TTexto> {};

// Success is not required. A text that fails must fail by both routes with the same class, the
// same message and the same partial model.
TEST_P(OwnTreeTest, ReadsAsThroughTheDocument) {
  const std::string proprio = Leitura(GetParam().Xml, false);
  EXPECT_EQ(proprio, Leitura(GetParam().Xml, true));
}

// Holds a subgroup with its own CST, so its result does not depend on the header, in contrast to
// the constant below.
const std::string Ipi =
    "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>10.00</vBC><pIPI>5.00</pIPI><vIPI>0.50</vIPI></IPITrib></IPI>"
    "<PIS><PISAliq><CST>01</CST><vBC>10.00</vBC><pPIS>1.65</pPIS><vPIS>0.17</vPIS></PISAliq></PIS>";
// Has no subgroup, so the CST has to come from tpNF. This makes the order in which header and
// items are read visible in the result.
const std::string IpiSemSubgrupo = "<IPI><cEnq>999</cEnq></IPI>";
// The tpNF of 0 matters: together with IpiSemSubgrupo it gives ipi53.
const std::string Ide = "<ide><cUF>35</cUF><natOp>Venda</natOp><mod>55</mod><tpNF>0</tpNF></ide>";
const std::string Total = "<total><ICMSTot><vProd>10.00</vProd><vNF>10.50</vNF></ICMSTot></total>";
const std::string Emit = "<emit><CNPJ>12345678000195</CNPJ><xNome>Emitente</xNome></emit>";

std::string Amostra(const std::string& Nome) { return LerArquivoXml(SampleFile(Nome)); }

std::vector<TTexto> Textos() {
  // These texts aim at places where two parsers can easily part: a field cut by a comment or made
  // of nested elements, a CDATA section followed by plain text, an instruction named like a field,
  // character references, an entity from a DTD, prefixes declared or not, and content after the
  // root. As no result is stated, a new case needs only a name and a text.
  std::vector<TTexto> textos = {
      {"InOrder", Documento("4.00", Ide + Emit + Det("<cProd>1</cProd>", Ipi) + Total)},
      {"GroupsOutOfOrder", Documento("4.00", Total + Det("<cProd>1</cProd>", IpiSemSubgrupo) + Emit + Ide)},
      {"RepeatedGroupsAndFields",
       Documento("4.00", "<ide><cUF>35</cUF><cUF>41</cUF></ide><ide><cUF>43</cUF></ide>" +
                             Det("<cProd>1</cProd><cProd>2</cProd>") + Det("<cProd>3</cProd>"))},
      {"SkippedElementsCommentsInstructions",
       Documento("4.00",
                 "<!-- c --><ide><?pi x?><cUF>3<!--x-->5</cUF><desconhecido><cUF>99</cUF></desconhecido>"
                 "<natOp><![CDATA[Venda & ]]>mais</natOp></ide><extra><ide><cUF>1</cUF></ide></extra>")},
      {"InstructionNamedAsAField", Documento("4.00", "<ide><?natOp Pela instrução?><natOp>Venda</natOp></ide>")},
      {"MixedContentInAField", Documento("4.00", "<emit><xNome>Ful<b>an</b>o <i/>de Tal</xNome></emit>")},
      {"ReferencesInTextsAndAttributes",
       "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe&amp;&#49;\" versao=\"4.0&#48;\"><emit>"
       "<xNome>A &amp; B &lt;C&gt; &#233;</xNome></emit></infNFe></NFe>"},
      {"EntityOfADtd", "<!DOCTYPE NFe [<!ENTITY nome \"Fulano\">]>" +
                           Documento("4.00", "<emit><xNome>&nome; de Tal</xNome><xFant>&nome;</xFant></emit>")},
      {"RefusedNamespaceUri", "<NFe xmlns:x=\"urn:a&#9;b\"><infNFe Id=\"NFe1\" versao=\"4.00\"/></NFe>"},
      {"UndeclaredPrefix", Documento("4.00", "<emit><x:xNome>Fulano</x:xNome><xFant>F</xFant></emit>")},
      {"PrefixedDocument",
       "<n:NFe xmlns:n=\"http://www.portalfiscal.inf.br/nfe\"><n:infNFe Id=\"NFe1\" versao=\"4.00\"/></n:NFe>"},
      {"ProtocolOnly",
       "<nfeProc><protNFe><p:infProt xmlns:p=\"urn:p\"><p:cStat>100</p:cStat><cStat>101</cStat>"
       "<nProt>1</nProt></p:infProt></protNFe></nfeProc>"},
      {"FailureAfterSomeGroups",
       Documento("4.00", Ide + Det("<cProd>1</cProd>") + "<total><ICMSTot><vNF>1e300</vNF></ICMSTot></total>")},
      {"NotWellFormed", Documento("4.00", Ide) + "<sobra/>"},
  };
  // The reader's fixtures join the list under a prefix, which keeps their names apart from those
  // above.
  for (const std::string nome :
       {"nfce310_pagamentos.xml", "nfe200.xml", "nfe400_completa.xml", "nfe400_icms.xml", "nfe400_prefixos.xml",
        "nfe400_reforma.xml", "nfeproc400_exportacao.xml", "nfeproc_sem_nfe.xml"})
    textos.push_back({"Fixture_" + nome.substr(0, nome.find('.')), LerArquivoXml(ReaderFixture(nome))});
  // A document cut anywhere fails as the document's load fails.
  const std::string amostra = Amostra("nfe_layout4_com_prot.xml");
  // Spreads about 23 cuts over the text, starting with a single character and never reaching the
  // whole. For 2300 characters the step is 100 and the cuts are 1, 101 and so on up to 2201. The
  // sample must have at least 23 characters, or the step would be zero and the loop would not end.
  for (size_t corte = 1; corte < amostra.size(); corte += amostra.size() / 23)
    textos.push_back({"CutAt" + std::to_string(corte), amostra.substr(0, corte)});
  return textos;
}

INSTANTIATE_TEST_SUITE_P(Reader, OwnTreeTest, testing::ValuesIn(Textos()),
                         [](const testing::TestParamInfo<TTexto>& p) { return p.param.Nome; });

// Groups are read in a fixed order whatever the order of the document: the
// IPI of an item without subgroup takes its CST from Ide.tpNF, read first.
TEST(OwnTree, GroupsOutOfOrderReadAsInOrder) {
  // Both texts hold the same groups and differ only in their order, so their readings can be
  // compared whole.
  const std::string emOrdem = Documento("4.00", Ide + Emit + Det("<cProd>1</cProd>", IpiSemSubgrupo) + Total);
  const std::string foraDeOrdem = Documento("4.00", Total + Det("<cProd>1</cProd>", IpiSemSubgrupo) + Emit + Ide);
  TNFe nfe;
  ASSERT_TRUE(ReadInto(nfe, foraDeOrdem));
  ASSERT_EQ(nfe.Det.Count(), 1);
  // The expected CST comes from the tpNF of 0 in a header that stands last in this text.
  EXPECT_EQ(nfe.Det.Items(0)->Imposto.IPI.CST, TqmtCstIpi::ipi53);
  EXPECT_EQ(Leitura(foraDeOrdem, false), Leitura(emOrdem, false));
}

// A text that does not load fails with the message of the document's load.
TEST(OwnTree, ACutDocumentFailsAsTheDocumentsLoad) {
  const std::string amostra = Amostra("nfe_4.0.xml");
  // Steps of 101 characters put the cuts at varying points of the markup: inside tags, attributes
  // and texts.
  for (size_t corte = 1; corte < amostra.size(); corte += 101) {
    const std::string texto = amostra.substr(0, corte);
    std::string esperado;
    try {
      // The expected message comes from loading the same text as a document, so the test does not
      // depend on the parser's wording.
      TQuilXmlDocument documento;
      documento.LoadFromXml(texto);
    } catch (const EQuilXmlException& e) {
      esperado = e.Message();
    }
    // Ensures that the cut text really fails to load. Without it an intact text would be compared
    // with an empty message.
    ASSERT_FALSE(esperado.empty()) << corte;
    TNFe nfe;
    try {
      ReadInto(nfe, texto);
      // Not fatal, so the remaining cuts are still tried.
      ADD_FAILURE() << "no failure at " << corte;
    } catch (const Exception& e) {
      EXPECT_EQ(typeid(e), typeid(EQuilXmlException)) << corte;
      EXPECT_EQ(e.Message(), esperado) << corte;
    }
  }
}

// A large invoice, every item a copy of the sample's, reads alike both ways.
TEST(OwnTree, AnInvoiceOfManyItemsReadsAsThroughTheDocument) {
  const std::string amostra = Amostra("nfe_4.0.xml");
  // The blank after det keeps the search from stopping at a longer name such as detPag.
  const size_t inicio = amostra.find("<det ");
  const size_t fim = amostra.find("</det>", inicio) + std::string_view("</det>").size();
  // If no item is found, the end computed above means nothing; this stops the test before either
  // position is used to cut the text.
  ASSERT_NE(inicio, std::string::npos);
  std::string itens;
  // The copies share one nItem, which is harmless because the reader numbers items by place.
  for (int i = 0; i < 30; ++i) itens += amostra.substr(inicio, fim - inicio) + "\n";
  // The thirty copies take the place of the sample's single item, so the invoice holds exactly
  // thirty.
  const std::string grande = amostra.substr(0, inicio) + itens + amostra.substr(fim);
  const std::string proprio = Leitura(grande, false);
  // Guards against both routes failing alike, which would also satisfy the comparison below.
  EXPECT_NE(proprio.find(".Det.Count=30"), std::string::npos);
  EXPECT_EQ(proprio, Leitura(grande, true));
}

// A reading makes no libxml2 tree: with the entry point that builds one gone,
// a document still reads (and one that needs the tree fails to load).
TEST(OwnTree, ReadsWithoutLibxml2sTree) {
  TLibXml2EntryPoints& entradas = LibXml2EntryPoints();
  // The table is shared by the whole program, so the old pointer is kept here and put back further
  // down. Until then only non-fatal checks are used and exceptions are caught, since leaving early
  // would break the parsing of the tests that follow.
  const auto lerMemoria = std::exchange(entradas.xmlReadMemory, nullptr);
  TNFe nfe;
  bool lido = false;
  std::string falha;
  try {
    lido = ReadInto(nfe, Amostra("nfe_4.0.xml"));
  } catch (const Exception& e) {
    falha = e.Message();
  }
  std::string textoComDtd = Amostra("nfe_4.0.xml");
  // A DOCTYPE after the XML declaration is enough to make the reader turn to the libxml2 tree.
  // With the entry point gone that has to fail, which shows that removing it has an effect.
  textoComDtd.insert(textoComDtd.find("?>") + 2, "<!DOCTYPE NFe>");
  TNFe comDtd;
  EXPECT_THROW(ReadInto(comDtd, textoComDtd), EQuilXmlException);
  // Put back before the last comparison, whose second reading goes through the document and needs
  // this function.
  entradas.xmlReadMemory = lerMemoria;
  EXPECT_TRUE(lido) << falha;
  EXPECT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(Leitura(Amostra("nfe_4.0.xml"), false), Leitura(Amostra("nfe_4.0.xml"), true));
}

// After a reading through its own tree the reader's document still holds the
// text, parsed when asked for; cleared, it holds no root.
TEST(OwnTree, TheDocumentIsParsedWhenAskedFor) {
  const std::string xml = Amostra("nfe_4.0.xml");
  TNFe nfe;
  TNFeXmlReader reader(&nfe);
  reader.SetArquivo(xml);
  ASSERT_TRUE(reader.LerXml());
  // Reading alone has made no objects of the document; they come when something asks for them.
  EXPECT_FALSE(reader.Document().Mirrored());
  // A new text set after the reading must not change the document, which still belongs to the text
  // last read. The comparison below would otherwise find the other root.
  reader.SetArquivo("<outro/>");
  TQuilXmlDocument carregado;
  carregado.LoadFromXml(xml);
  EXPECT_EQ(reader.Document().Xml(), carregado.Xml());
  // Clearing must also drop the text kept for later, or asking for the root would parse it again.
  reader.Document().Clear();
  EXPECT_EQ(reader.Document().Root(), nullptr);
}

}  // namespace
}  // namespace quil::test
