// The written documents against the layout's schemas (xmllint), the
// switches of the layouts without schema (xmllint's XPath), and the round
// trip writer -> reader -> writer, over the fixtures and the sample documents.
#include <gtest/gtest.h>

#include <string>

#include "foundation/util/QuilUtilStrings.h"
#include "tests/nfe/writer/WriterFixtures.h"

namespace quil::test {
namespace {

class FixtureTest : public WriterEnvironment, public testing::WithParamInterface<TFixture> {};

TEST_P(FixtureTest, IsAValidDocumentOfItsLayoutWithoutAlerts) {
  TNFe nfe;
  const TEscrita escrita = EscreverFixture(GetParam(), nfe);
  EXPECT_EQ(ErrosDeEsquema(escrita.Xml, GetParam().Pacote, GetParam().Esquema), "") << escrita.Xml;
  EXPECT_TRUE(escrita.Alertas.empty()) << Juntar(escrita.Alertas);
}

TEST_P(FixtureTest, ReadBackAndWrittenAgainGivesTheSameBytes) {
  TNFe primeiro;
  const TEscrita escrita = EscreverFixture(GetParam(), primeiro);
  TNFe lido;
  ASSERT_TRUE(ReadInto(lido, escrita.Xml));
  EXPECT_EQ(Escrever(lido, OpcoesDasFixtures).Xml, escrita.Xml);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTest, testing::ValuesIn(Fixtures()),
                         [](const testing::TestParamInfo<TFixture>& p) { return p.param.Nome; });

class SampleTest : public WriterEnvironment, public testing::WithParamInterface<std::string> {};

TEST_P(SampleTest, ReadWrittenReadAndWrittenAgainGivesTheSameBytes) {
  TNFe amostra;
  ASSERT_TRUE(ReadInto(amostra, ReadFile(SampleFile(GetParam()))));
  const TEscrita primeira = Escrever(amostra);
  TNFe lido;
  ASSERT_TRUE(ReadInto(lido, primeira.Xml));
  std::string esperado = primeira.Xml;
  // The writer keeps the protocol as stored, but makes the key anew from the
  // model: nfe_4.0.xml's issuer is not the one its key names, and the
  // protocol written beside the new key is another note's. Read back, it is
  // not this note's, which is written again bare.
  if (!amostra.procNFe.nProt.empty() && amostra.procNFe.chNFe != OnlyNumber(amostra.infNFe.ID)) {
    EXPECT_EQ(lido.procNFe.nProt, "");
    const size_t de = esperado.find("<NFe "), ate = esperado.find("</NFe>");
    ASSERT_NE(ate, std::string::npos);
    esperado = esperado.substr(de, ate + 6 - de) + "\n";
  }
  EXPECT_EQ(Escrever(lido).Xml, esperado);
  // The key is the sample's own: the code, the check digit and every other
  // part come back from the model as the sample had them.
  EXPECT_EQ(lido.infNFe.ID, amostra.infNFe.ID);
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleTest,
                         testing::Values("2017nfe_antiga_v310.xml", "NFe.xml", "nfce.xml", "nfe_4.0.xml",
                                         "nfe_layout4.xml", "nfe_layout4_com_prot.xml"),
                         [](const testing::TestParamInfo<std::string>& p) {
                           std::string nome = p.param.substr(0, p.param.find('.'));
                           for (char& c : nome)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return nome;
                         });

// --- Layouts without schema ---------------------------------------------------------------

struct TSwitch {
  int Versao;
  int Modelo;
  std::string Expressao;
  std::string Esperado;
};

std::ostream& operator<<(std::ostream& os, const TSwitch& s) { return os << s.Versao << " " << s.Expressao; }

// A document of the given layout and model with the groups whose form the
// version decides, and a protocol.
std::string DocumentoDaVersao(int Versao, int Modelo) {
  TNFe nfe;
  PreencherBase(nfe, Versao, Modelo);
  nfe.Ide.dSaiEnt = EncodeDateTime(2024, 3, 16, 8, 30, 0, 0);
  nfe.Ide.hSaiEnt = EncodeTime(8, 30, 0, 0);
  nfe.Ide.NFref.New()->refNFe = ChaveReferenciada();
  nfe.Det.Items(0)->Prod.vUnCom = 1.23456789;
  nfe.Det.Items(0)->Prod.DI.New()->nDi = "240123456789";
  nfe.exporta.UFembarq = "SP";
  nfe.exporta.xLocEmbarq = "SANTOS";
  nfe.exporta.UFSaidaPais = "RJ";
  nfe.exporta.xLocExporta = "RIO";
  nfe.Cobr.Dup.New()->vDup = Currency(25);
  AdicionarPagamento(nfe, TqmtFormaPagamento::fpDinheiro, Currency(25));
  nfe.procNFe.nProt = "135000000000001";
  nfe.procNFe.cStat = 100;
  nfe.procNFe.dhRecbto = EncodeDateTime(2024, 3, 15, 11, 0, 0, 0);
  // The protocol names the note by the key the writer makes.
  Escrever(nfe);
  nfe.procNFe.chNFe = OnlyNumber(nfe.infNFe.ID);
  return Escrever(nfe).Xml;
}

// A path of element names made namespace-blind with local-name().
std::string L(const std::string& Caminho) {
  std::string resultado;
  size_t inicio = 1;
  while (inicio <= Caminho.size()) {
    const size_t barra = std::min(Caminho.find('/', inicio), Caminho.size());
    const std::string passo = Caminho.substr(inicio, barra - inicio);
    resultado += passo.starts_with('@') ? "/" + passo : "/*[local-name()='" + passo + "']";
    inicio = barra + 1;
  }
  return resultado;
}
std::string S(const std::string& Caminho) { return "string(" + L(Caminho) + ")"; }
std::string C(const std::string& Caminho) { return "count(" + L(Caminho) + ")"; }
std::string N(const std::string& Caminho, const std::string& Eixo) { return "local-name(" + L(Caminho) + Eixo + ")"; }

class LayoutSwitchTest : public WriterEnvironment, public testing::WithParamInterface<TSwitch> {};

TEST_P(LayoutSwitchTest, TheVersionDecidesTheForm) {
  const TSwitch& s = GetParam();
  const std::string xml = DocumentoDaVersao(s.Versao, s.Modelo);
  EXPECT_EQ(XPath(xml, s.Expressao), s.Esperado) << xml;
}

const std::string Inf = "/nfeProc/NFe/infNFe";

INSTANTIATE_TEST_SUITE_P(
    Versions, LayoutSwitchTest,
    testing::Values(
        // 2.00: dates without offset, NFref after cMunFG, the issuer's regime,
        // ten decimals in unit prices, the recipient's empty IE, no payments.
        TSwitch{200, 55, S(Inf + "/ide/dEmi"), "2024-03-15"}, TSwitch{200, 55, S(Inf + "/ide/dSaiEnt"), "2024-03-16"},
        TSwitch{200, 55, S(Inf + "/ide/hSaiEnt"), "08:30:00"}, TSwitch{200, 55, C(Inf + "/ide/dhEmi"), "0"},
        TSwitch{200, 55, N(Inf + "/ide/cMunFG", "/following-sibling::*[1]"), "NFref"},
        TSwitch{200, 55, S(Inf + "/emit/CRT"), "3"}, TSwitch{200, 55, S(Inf + "/det/prod/vUnCom"), "1.2345678900"},
        TSwitch{200, 55, C(Inf + "/dest/IE"), "1"}, TSwitch{200, 55, C(Inf + "/dest/indIEDest"), "0"},
        TSwitch{200, 55, C(Inf + "/ide/idDest"), "0"}, TSwitch{200, 55, C(Inf + "/det/prod/DI/tpViaTransp"), "0"},
        TSwitch{200, 55, S(Inf + "/exporta/UFEmbarq"), "SP"},
        TSwitch{200, 55, S("/nfeProc/protNFe/infProt/dhRecbto"), "2024-03-15T11:00:00"},
        TSwitch{200, 65, C(Inf + "/pag"), "0"}, TSwitch{200, 55, S(Inf + "/cobr/dup/vDup"), "25.00"},
        TSwitch{200, 55, C(Inf + "/cobr/dup/nDup"), "0"}, TSwitch{200, 55, S("/nfeProc/@versao"), "2.00"},
        // Before 2.00: four decimals in unit prices, no regime, no indTot.
        TSwitch{110, 55, S(Inf + "/det/prod/vUnCom"), "1.2346"}, TSwitch{110, 55, C(Inf + "/emit/CRT"), "0"},
        TSwitch{110, 55, C(Inf + "/det/prod/indTot"), "0"},
        // 3.00: offsets, the destination, NFref last, payments of the NFC-e;
        // still the export of 2.00 and no indIEDest.
        TSwitch{300, 55, S(Inf + "/ide/dhEmi"), "2024-03-15T10:20:30-03:00"},
        TSwitch{300, 55, S(Inf + "/ide/dhSaiEnt"), "2024-03-16T08:30:00-03:00"},
        TSwitch{300, 55, S(Inf + "/ide/idDest"), "1"}, TSwitch{300, 55, N(Inf + "/ide", "/*[last()]"), "NFref"},
        TSwitch{300, 55, C(Inf + "/ide/dEmi"), "0"}, TSwitch{300, 55, S(Inf + "/det/prod/DI/tpViaTransp"), "1"},
        TSwitch{300, 55, S(Inf + "/exporta/UFEmbarq"), "SP"}, TSwitch{300, 55, C(Inf + "/dest/indIEDest"), "0"},
        TSwitch{300, 55, C(Inf + "/total/ICMSTot/vICMSDeson"), "0"},
        TSwitch{300, 55, S("/nfeProc/protNFe/infProt/dhRecbto"), "2024-03-15T11:00:00"},
        TSwitch{300, 55, C(Inf + "/pag"), "0"}, TSwitch{300, 65, S(Inf + "/pag/vPag"), "25.00"},
        TSwitch{300, 65, C(Inf + "/pag/indPag"), "0"},
        // 3.10: the export of today, the recipient's indicator, the receipt
        // time with offset.
        TSwitch{310, 55, S(Inf + "/exporta/UFSaidaPais"), "RJ"}, TSwitch{310, 55, C(Inf + "/exporta/UFEmbarq"), "0"},
        TSwitch{310, 55, S(Inf + "/dest/indIEDest"), "9"},
        TSwitch{310, 55, S("/nfeProc/protNFe/infProt/dhRecbto"), "2024-03-15T11:00:00-03:00"},
        TSwitch{310, 55, S(Inf + "/total/ICMSTot/vICMSDeson"), "0.00"}));

}  // namespace
}  // namespace quil::test
