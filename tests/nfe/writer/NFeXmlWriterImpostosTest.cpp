// The rules of the item taxes beside ICMS, of the item groups outside the
// tax group and of the specific products: when each group is written, in
// which form, the alerts of conflicting values, and what the writer
// changes in the model.
#include <gtest/gtest.h>

#include <string>

#include "tests/nfe/writer/WriterFixtures.h"

namespace quil::test {
namespace {

// Tests build a document with TDocumento, set model fields, have Escrever write it, and check the
// XML by fragment, child names or XPath, and the alerts as one joined text. Comparing the joined
// text whole means that an extra alert from anywhere in the document fails the test too. Many
// tests write the same document several times, so a value set for one step is still there in the
// next, and the writer may fill fields of the model itself. Steps therefore cannot be reordered
// freely.
class TaxTest : public WriterEnvironment {};

// Gives the names of the children of the tax group, separated by spaces and in document order, so
// one comparison checks both presence and order.
std::string Imposto(const std::string& Xml) { return Filhos(Xml, {"infNFe", "det", "imposto"}); }

// One document of the layout and model with one item.
struct TDocumento {
  TNFe NFe;
  // Versao is the layout in hundredths, 400 for 4.00, while tests that change the layout later
  // assign infNFe.Versao as a decimal such as 3.10.
  TDocumento(int Versao, int Modelo = 55) { PreencherBase(NFe, Versao, Modelo); }
  // Returns a reference into NFe, so changes made through it reach the next Escrever. It relies on
  // PreencherBase having added at least one item.
  TDetCollectionItem& Item() { return *NFe.Det.Items(0); }
  TImposto& Impostos() { return Item().Imposto; }
};

// --- The tax group ---------------------------------------------------------------------------

TEST_F(TaxTest, ServiceItemsHaveTheServiceTaxInPlaceOfICMS) {
  // The tax situation makes the item a service in all three layouts. At 2.00 the IPI is left out
  // beside ISSQN although its CST is set; from 3.00 it comes first.
  for (const auto& [versao, esperado] : {std::pair{200, "ISSQN PIS COFINS"}, std::pair{300, "IPI ISSQN PIS COFINS"},
                                         std::pair{400, "IPI ISSQN PIS COFINS"}}) {
    TDocumento doc(versao);
    doc.Impostos().IPI.CST = TqmtCstIpi::ipi53;
    doc.Impostos().ISSQN.cSitTrib = TqmtISSQNcSitTrib::ISSQNcSitTribNORMAL;
    // The list code takes its point from 3.10 on: "1401" before, "14.01" after.
    doc.Impostos().ISSQN.cListServ = versao >= 310 ? "14.01" : "1401";
    doc.Impostos().ISSQN.cMunFG = 3550308;
    EXPECT_EQ(Imposto(Escrever(doc.NFe).Xml), esperado) << versao;
  }
  // The list code alone makes a service only after 3.00.
  for (const auto& [versao, esperado] :
       {std::pair{300, "ICMS IPI PIS COFINS"}, std::pair{310, "IPI ISSQN PIS COFINS"}}) {
    TDocumento doc(versao);
    // cSitTrib keeps its default here, so only the list code can turn the item into a service:
    // 3.00 still writes ICMS, 3.10 replaces it with ISSQN.
    doc.Impostos().IPI.CST = TqmtCstIpi::ipi53;
    doc.Impostos().ISSQN.cListServ = "14.01";
    EXPECT_EQ(Imposto(Escrever(doc.NFe).Xml), esperado) << versao;
  }
}

TEST_F(TaxTest, OptionalGroupsOfTheTaxGroup) {
  TDocumento doc(400);
  EXPECT_EQ(Imposto(Escrever(doc.NFe).Xml), "ICMS PIS COFINS");
  // FromRaw counts ten-thousandths, so 31500 is 3.15.
  doc.Impostos().vTotTrib = Currency::FromRaw(31500);
  // A base for the destination share and a value for IS are not enough to open their groups; the
  // next check finds only vTotTrib added.
  doc.Impostos().ICMSUFDest.vBCUFDest = Currency(25);
  doc.Impostos().ISel.vIS = 3;
  EXPECT_EQ(Imposto(Escrever(doc.NFe).Xml), "vTotTrib ICMS PIS COFINS");
  // The values set before stay in place; adding the sharing percentage and the IS base is what
  // brings both groups in, after COFINS.
  doc.Impostos().ICMSUFDest.pICMSInterPart = Currency(100);
  doc.Impostos().ISel.vBCIS = 30;
  EXPECT_EQ(Imposto(Escrever(doc.NFe).Xml), "vTotTrib ICMS PIS COFINS ICMSUFDest IS");
}

// --- IPI and the import tax ------------------------------------------------------------------

TEST_F(TaxTest, IPIForms) {
  TDocumento doc(400);
  // A reference into the model, which lets the test see what the writer stores in cEnq.
  TIPI& ipi = doc.Impostos().IPI;
  // Taxed with nothing to say: no group.
  EXPECT_FALSE(Tem(Escrever(doc.NFe).Xml, "<IPI>"));
  // When no group is written the framing code in the model stays empty.
  EXPECT_EQ(ipi.cEnq, "");

  // Taxed by rate, all zero: the generic framing code, in the model too.
  ipi.CST = TqmtCstIpi::ipi50;
  std::string xml = Escrever(doc.NFe).Xml;
  EXPECT_TRUE(Tem(xml,
                  "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>0.00</vBC><pIPI>0.0000</pIPI><vIPI>0.00</vIPI>"
                  "</IPITrib></IPI>"))
      << xml;
  // The code stays in the model from here on, which is why the later steps expect 999 without
  // setting it.
  EXPECT_EQ(ipi.cEnq, "999");

  // Both forms: the quantity's, with the alert.
  ipi.vBC = Currency(100);
  // The rate form would give 10% of 100.00, the quantity form 3 x 1.5000 = 4.50. vIPI holds 4.50,
  // to agree with the form that is kept.
  ipi.pIPI = Currency(10);
  ipi.qUnid = Currency(3);
  ipi.vUnid = Currency::FromRaw(15000);
  ipi.vIPI = Currency::FromRaw(45000);
  const TEscrita escrita = Escrever(doc.NFe);
  EXPECT_TRUE(Tem(escrita.Xml, "<IPITrib><CST>50</CST><qUnid>3.0000</qUnid><vUnid>1.5000</vUnid><vIPI>4.50</vIPI>"))
      << escrita.Xml;
  // The conflict is reported but does not stop the writing: base and rate are dropped from the
  // XML, and the alert tells the user why.
  EXPECT_EQ(Juntar(escrita.Alertas),
            "TAG:%TAGNIVEL% ID:O07/IPITrib(IPI Tributável) - As TAG <vBC> e <pIPI> não podem ser informadas em "
            "conjunto com as TAG <qUnid> e <vUnid>.\n");

  // Not taxed: IPINT, unless the option says otherwise.
  ipi.CST = TqmtCstIpi::ipi53;
  // The class is set while the layout is still 4.00, so the fragment below, with cEnq directly
  // after the opening tag, also proves that it is left out there.
  ipi.clEnq = "CIG01";
  EXPECT_TRUE(Tem(Escrever(doc.NFe).Xml, "<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>"));
  EXPECT_FALSE(
      Tem(Escrever(doc.NFe, [](TNFeXmlWriter& w) { w.Opcoes().GerarTagIPIparaNaoTributado = false; }).Xml, "<IPI>"));
  // The class of framing exists below 4.00 only.
  doc.NFe.infNFe.Versao = 3.10;
  EXPECT_TRUE(Tem(Escrever(doc.NFe).Xml, "<IPI><clEnq>CIG01</clEnq><cEnq>999</cEnq>"));
  // An NFC-e has no IPI.
  doc.NFe.Ide.modelo = 65;
  // Only the model has changed since the previous check, which did find the group.
  EXPECT_FALSE(Tem(Escrever(doc.NFe).Xml, "<IPI>"));
}

TEST_F(TaxTest, ImportTaxOfImports) {
  TDocumento doc(400);
  EXPECT_FALSE(Tem(Escrever(doc.NFe).Xml, "<II>"));
  // A CFOP starting with 3 is an entry from abroad. It brings the group in by itself, with all
  // four values at zero.
  doc.Item().Prod.CFOP = "3102";
  EXPECT_TRUE(
      Tem(Escrever(doc.NFe).Xml, "<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>0.00</vII><vIOF>0.00</vIOF></II>"));
  // With a domestic CFOP the group depends on the values: an IOF of 1.00 alone is enough.
  doc.Item().Prod.CFOP = "5102";
  doc.Impostos().II.vIOF = Currency(1);
  EXPECT_TRUE(Tem(Escrever(doc.NFe).Xml, "<vIOF>1.00</vIOF></II>"));
}

// --- PIS and COFINS --------------------------------------------------------------------------

struct TCasoPIS {
  int Modelo;
  TqmtCstPis CST;
  // When false, all amounts stay at zero, which shows whether the CST alone is enough for a group.
  bool Valores;
  // Empty means that no PIS group may appear at all.
  std::string Esperado;
};

TEST_F(TaxTest, PISByModelAndCST) {
  using enum TqmtCstPis;
  // With zero amounts, model 65 drops the group for CST 01 and 50, but keeps it for 04, 07, 49 and
  // 99. Model 55 writes CST 01 even with zeros.
  const TCasoPIS casos[] = {
      {65, pis01, false, ""},
      {55, pis01, false,
       "<PIS><PISAliq><CST>01</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISAliq></PIS>"},
      {65, pis01, true,
       "<PIS><PISAliq><CST>01</CST><vBC>100.00</vBC><pPIS>1.6500</pPIS><vPIS>1.65</vPIS></PISAliq></PIS>"},
      {65, pis03, true,
       "<PIS><PISQtde><CST>03</CST><qBCProd>10.0000</qBCProd><vAliqProd>0.8000</vAliqProd><vPIS>1.65</vPIS></PISQtde>"
       "</PIS>"},
      {65, pis07, false, "<PIS><PISNT><CST>07</CST></PISNT></PIS>"},
      {65, pis04, false, "<PIS><PISNT><CST>04</CST></PISNT></PIS>"},
      {65, pis49, false,
       "<PIS><PISOutr><CST>49</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISOutr></PIS>"},
      {65, pis99, false,
       "<PIS><PISOutr><CST>99</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISOutr></PIS>"},
      {65, pis50, false, ""},
  };
  for (const TCasoPIS& caso : casos) {
    // A new document for each case, so amounts of one CST cannot leak into the next.
    TDocumento doc(400, caso.Modelo);
    TPIS& pis = doc.Impostos().PIS;
    pis.CST = caso.CST;
    // CST 03 is the case by quantity and fills qBCProd and vAliqProd; the others fill base and
    // rate. Its 10 x 0.8000 would be 8.00, yet 1.65 is expected: the writer takes vPIS as given
    // and does not calculate it.
    if (caso.Valores) {
      (caso.CST == pis03 ? pis.qBCProd : pis.vBC) = caso.CST == pis03 ? Currency(10) : Currency(100);
      (caso.CST == pis03 ? pis.vAliqProd : pis.pPIS) =
          caso.CST == pis03 ? Currency::FromRaw(8000) : Currency::FromRaw(16500);
      pis.vPIS = Currency::FromRaw(16500);
    }
    const std::string xml = Escrever(doc.NFe).Xml;
    if (caso.Esperado.empty())
      EXPECT_FALSE(Tem(xml, "<PIS>")) << CSTPISToStr(caso.CST);
    else
      EXPECT_TRUE(Tem(xml, caso.Esperado)) << CSTPISToStr(caso.CST) << "\n" << xml;
  }
}

TEST_F(TaxTest, OtherOperationsWithBothFormsTakeTheQuantity) {
  TDocumento doc(400);
  TImposto& i = doc.Impostos();
  i.PIS.CST = TqmtCstPis::pis99;
  // One field of each form is enough for a conflict. PIS has a base against a quantity, COFINS a
  // rate against a value per unit, so both fields of each pair are covered.
  i.PIS.vBC = Currency(100);
  i.PIS.qBCProd = Currency(10);
  i.COFINS.CST = TqmtCstCofins::cof99;
  i.COFINS.pCOFINS = Currency(7);
  i.COFINS.vAliqProd = Currency(1);
  const TEscrita escrita = Escrever(doc.NFe);
  // The field of the quantity form that was not set is still written, as zero.
  EXPECT_TRUE(Tem(escrita.Xml, "<PISOutr><CST>99</CST><qBCProd>10.0000</qBCProd><vAliqProd>0.0000</vAliqProd>"));
  EXPECT_TRUE(Tem(escrita.Xml, "<COFINSOutr><CST>99</CST><qBCProd>0.0000</qBCProd><vAliqProd>1.0000</vAliqProd>"));
  EXPECT_EQ(Juntar(escrita.Alertas),
            "TAG:%TAGNIVEL% ID:Q05/PISOutr(Grupo PIS outras operações) - As TAG <vBC> e <pPIS> não podem ser "
            "informadas em conjunto com as TAG <qBCProd> e <vAliqProd>.\n"
            "TAG:%TAGNIVEL% ID:S05/COFINSOutr(Grupo PIS outras operações) - As TAG <vBC> e <pCOFINS> não podem ser "
            "informadas em conjunto com as TAG <qBCProd> e <vAliqProd>.\n");
}

TEST_F(TaxTest, SubstitutionForms) {
  TDocumento doc(400);
  TPISST& pis = doc.Impostos().PISST;
  TCOFINSST& cofins = doc.Impostos().COFINSST;
  // Only the value: no form, no group.
  pis.vPIS = Currency(1);
  EXPECT_FALSE(Tem(Escrever(doc.NFe).Xml, "<PISST>"));

  // Base and rate choose the form, and the value of 1.00 set before is now written with them,
  // unchanged although 1.65% of 100 would be 1.65.
  pis.vBc = Currency(100);
  pis.pPis = Currency::FromRaw(16500);
  pis.indSomaPISST = TIndSomaPISST::ispPISSTCompoe;
  std::string xml = Escrever(doc.NFe).Xml;
  EXPECT_TRUE(Tem(xml,
                  "<PISST><vBC>100.00</vBC><pPIS>1.6500</pPIS><vPIS>1.00</vPIS><indSomaPISST>1</indSomaPISST>"
                  "</PISST>"))
      << xml;
  // The indicator is of 4.00 only.
  doc.NFe.infNFe.Versao = 3.10;
  // The indicator is still set in the model; the closing tag directly after vPIS shows that the
  // layout alone keeps it out.
  EXPECT_TRUE(Tem(Escrever(doc.NFe).Xml, "<vPIS>1.00</vPIS></PISST>"));
  doc.NFe.infNFe.Versao = 4.00;

  // Both forms are mixed again, this time for COFINS only. PISST still holds just base and rate,
  // so a single alert is expected.
  cofins.vBC = Currency(100);
  cofins.pCOFINS = Currency(7);
  cofins.qBCProd = Currency(10);
  cofins.vCOFINS = Currency(7);
  const TEscrita escrita = Escrever(doc.NFe);
  EXPECT_TRUE(Tem(escrita.Xml,
                  "<COFINSST><qBCProd>10.0000</qBCProd><vAliqProd>0.0000</vAliqProd><vCOFINS>7.00</vCOFINS>"
                  "</COFINSST>"))
      << escrita.Xml;
  EXPECT_EQ(Juntar(escrita.Alertas),
            "TAG:%TAGNIVEL% ID:T01/COFINSST(Grupo de COFINS Substituição Tributária) - As TAG <vBC> e <pCOFINS> não "
            "podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>.\n");
}

// --- The service tax and the destination state's share --------------------------------------

TEST_F(TaxTest, ServiceTaxByLayout) {
  // Builds a new document on each call, so layout, list code and the checking option are the only
  // things that vary between the results below.
  const auto escrever = [](int Versao, const std::string& Lista, bool Validar) {
    TDocumento doc(Versao);
    TISSQN& issqn = doc.Impostos().ISSQN;
    issqn.cSitTrib = TqmtISSQNcSitTrib::ISSQNcSitTribRETIDA;
    issqn.cListServ = Lista;
    issqn.cMunFG = 3550308;
    issqn.vBC = Currency(10);
    issqn.vISSRet = Currency(1);
    return Escrever(doc.NFe, [Validar](TNFeXmlWriter& w) { w.Opcoes().ValidarListaServicos = Validar; });
  };
  TEscrita escrita = escrever(200, "1401", true);
  // At 2.00 the group ends with the tax situation, R for withheld. The withheld value is set in
  // the model but has no tag in this layout.
  EXPECT_TRUE(Tem(escrita.Xml, "<cMunFG>3550308</cMunFG><cListServ>1401</cListServ><cSitTrib>R</cSitTrib></ISSQN>"))
      << escrita.Xml;
  EXPECT_TRUE(escrita.Alertas.empty()) << Juntar(escrita.Alertas);
  // At 3.00 neither the situation nor the withheld value follows the list code.
  EXPECT_TRUE(Tem(escrever(300, "1401", false).Xml, "<cListServ>1401</cListServ></ISSQN>"));

  // From 3.10 the code has a point and is checked without it.
  escrita = escrever(310, "14.01", true);
  // The test sets neither indISS nor indIncentivo; both come out as 1 from the defaults of the
  // model.
  EXPECT_TRUE(Tem(escrita.Xml,
                  "<cListServ>14.01</cListServ><vISSRet>1.00</vISSRet><indISS>1</indISS>"
                  "<indIncentivo>1</indIncentivo></ISSQN>"))
      << escrita.Xml;
  EXPECT_TRUE(escrita.Alertas.empty()) << Juntar(escrita.Alertas);
  // 14.99 has the right shape, so the alert comes from looking the code up in the list. With the
  // option off, the same code passes without an alert.
  EXPECT_EQ(Juntar(escrever(310, "14.99", true).Alertas),
            "TAG:%TAGNIVEL% ID:U06/cListServ(Lista Prestação de Serviços) - Conteúdo inválido.\n");
  EXPECT_TRUE(escrever(310, "14.99", false).Alertas.empty());
}

TEST_F(TaxTest, ServiceTaxMunicipalityIsAlwaysChecked) {
  TDocumento doc(400);
  doc.Impostos().ISSQN.cListServ = "14.01";
  // Differs from the code used in the other tests only in the last digit, which is the check digit
  // of a municipality code. The option for the service list is not touched, and the alert comes
  // all the same.
  doc.Impostos().ISSQN.cMunFG = 3550309;
  EXPECT_EQ(Juntar(Escrever(doc.NFe).Alertas),
            "TAG:%TAGNIVEL% ID:U05/cMunFG(Código do Município FG) - Conteúdo inválido.\n");
  // Nothing to write: no group, no check.
  doc.Impostos().ISSQN = TISSQN();
  doc.Impostos().ISSQN.cSitTrib = TqmtISSQNcSitTrib::ISSQNcSitTribISENTA;
  const TEscrita escrita = Escrever(doc.NFe);
  EXPECT_FALSE(Tem(escrita.Xml, "<ISSQN>"));
  EXPECT_TRUE(escrita.Alertas.empty()) << Juntar(escrita.Alertas);
}

TEST_F(TaxTest, DestinationShareByLayout) {
  TDocumento doc(310);
  TICMSUFDest& uf = doc.Impostos().ICMSUFDest;
  uf.vBCUFDest = Currency(100);
  // Set from the start but missing from the 3.10 fragment, where pFCPUFDest follows vBCUFDest
  // directly. It appears once the layout is 4.00.
  uf.vBCFCPUFDest = Currency(100);
  // The interstate rate is written with two decimals, 12.00, while the other percentages of the
  // group have four.
  uf.pICMSInter = Currency(12);
  uf.pICMSInterPart = Currency(100);
  EXPECT_TRUE(Tem(Escrever(doc.NFe).Xml,
                  "<ICMSUFDest><vBCUFDest>100.00</vBCUFDest><pFCPUFDest>0.0000</pFCPUFDest><pICMSUFDest>0.0000"
                  "</pICMSUFDest><pICMSInter>12.00</pICMSInter><pICMSInterPart>100.0000</pICMSInterPart><vFCPUFDest>"
                  "0.00</vFCPUFDest><vICMSUFDest>0.00</vICMSUFDest><vICMSUFRemet>0.00</vICMSUFRemet></ICMSUFDest>"));
  doc.NFe.infNFe.Versao = 4.00;
  EXPECT_TRUE(Tem(Escrever(doc.NFe).Xml, "<vBCUFDest>100.00</vBCUFDest><vBCFCPUFDest>100.00</vBCFCPUFDest>"));
}

// --- The item groups outside the tax group ---------------------------------------------------

TEST_F(TaxTest, ReturnedGoodsAndObservations) {
  TDocumento doc(400);
  TDetCollectionItem& item = doc.Item();
  // The returned IPI without a percentage, and a field name without its text, open no group: the
  // item keeps only prod and imposto.
  item.vIPIDevol = Currency(5);
  item.obsFisco.xCampo = "CAMPO";
  EXPECT_EQ(Filhos(Escrever(doc.NFe).Xml, {"infNFe", "det"}), "prod imposto");

  // The percentage opens the group, and the 5.00 set earlier is written with it.
  item.pDevol = Currency(50);
  // Over the maximum length, but written whole: the alert does not shorten the value.
  item.obsCont.xCampo = std::string(21, 'X');
  item.obsCont.xTexto = "TEXTO DO CONTRIBUINTE";
  // A blank name counts as not informed and raises an alert, yet the space itself still reaches
  // the attribute. The text is what brings the group in.
  item.obsFisco.xCampo = " ";
  item.obsFisco.xTexto = "TEXTO DO FISCO";
  const TEscrita escrita = Escrever(doc.NFe);
  EXPECT_TRUE(Tem(escrita.Xml,
                  "</imposto><impostoDevol><pDevol>50.00</pDevol><IPI><vIPIDevol>5.00</vIPIDevol></IPI>"
                  "</impostoDevol><obsItem><obsCont xCampo=\"XXXXXXXXXXXXXXXXXXXXX\"><xTexto>TEXTO DO "
                  "CONTRIBUINTE</xTexto></obsCont><obsFisco xCampo=\" \"><xTexto>TEXTO DO FISCO</xTexto>"
                  "</obsFisco></obsItem></det>"))
      << escrita.Xml;
  EXPECT_EQ(Juntar(escrita.Alertas),
            "TAG:%TAGNIVEL% ID:VA03/xCampo(Identificação do Campo) - Tamanho maior que o máximo permitido.\n"
            "TAG:%TAGNIVEL% ID:VA06/xCampo(Identificação do Campo) - Nenhum valor informado.\n");
}

TEST_F(TaxTest, PresumedCredits) {
  TDocumento doc(400);
  TProd& prod = doc.Item().Prod;
  prod.cBenef = "SP123456";
  // One more than the four allowed. All five are still written, and the excess gives one alert for
  // the whole list, not one per credit.
  for (int i = 1; i <= 5; ++i) {
    TCredPresumidoCollectionItem& credito = *prod.CredPresumido->New();
    credito.cCredPresumido = "SP00000" + std::to_string(i);
    // Shows the rounding: 1.23456 becomes 1.2346 with four decimals, and 0.126 becomes 0.13 with
    // two.
    credito.pCredPresumido = 1.23456;
    credito.vCredPresumido = 0.126;
  }
  const TEscrita escrita = Escrever(doc.NFe);
  EXPECT_EQ(XPath(escrita.Xml, "count(//*[local-name()='prod']/*[local-name()='gCred'])"), "5");
  EXPECT_TRUE(Tem(escrita.Xml,
                  "<cBenef>SP123456</cBenef><gCred><cCredPresumido>SP000001</cCredPresumido>"
                  "<pCredPresumido>1.2346</pCredPresumido><vCredPresumido>0.13</vCredPresumido></gCred>"))
      << escrita.Xml;
  EXPECT_EQ(Juntar(escrita.Alertas),
            "TAG:%TAGNIVEL% ID:I05g/gCred(Quantidade de Documento Fiscal) - Número de ocorrências maior que o máximo "
            "permitido - Máximo 4.\n");
  doc.NFe.infNFe.Versao = 3.10;
  EXPECT_FALSE(Tem(Escrever(doc.NFe).Xml, "<gCred>"));
}

// --- The specific products -------------------------------------------------------------------

TEST_F(TaxTest, LiquefiedGasShares) {
  TDocumento doc(400);
  TComb& comb = doc.Item().Prod.comb;
  comb.descANP = "GLP";
  comb.UFcons = "SP";
  // Not a liquefied gas: no shares.
  comb.cProdANP = 320102001;
  // The share is set but not written, since the product code decides: UFCons follows descANP
  // directly.
  comb.pGLP = Currency(100);
  EXPECT_TRUE(Tem(Escrever(doc.NFe).Xml, "<comb><cProdANP>320102001</cProdANP><descANP>GLP</descANP><UFCons>SP"));

  comb.cProdANP = 210203001;
  // The shares are written together, so pGNi appears as zero although it was not set. Raw 605000
  // is 60.5000.
  comb.pGNn = Currency::FromRaw(605000);
  EXPECT_TRUE(Tem(Escrever(doc.NFe).Xml,
                  "<descANP>GLP</descANP><pGLP>100.00</pGLP><pGNn>60.5000</pGNn><pGNi>0.0000</pGNi><UFCons>"));
  // Below 4.00 neither the description nor the shares.
  doc.NFe.infNFe.Versao = 3.10;
  EXPECT_TRUE(Tem(Escrever(doc.NFe).Xml, "<comb><cProdANP>210203001</cProdANP><UFCons>SP</UFCons></comb>"));
}

TEST_F(TaxTest, ProductsWithoutTheirKeyAreNotWritten) {
  TDocumento doc(400);
  TProd& prod = doc.Item().Prod;
  // A chassis number of spaces only counts as missing, and the colour does not bring the vehicle
  // in. For fuel the key is cProdANP, left unset here.
  prod.veicProd.chassi = "  ";
  prod.veicProd.xCor = "PRATA";
  prod.comb.descANP = "GASOLINA";
  prod.comb.UFcons = "SP";
  const std::string xml = Escrever(doc.NFe).Xml;
  EXPECT_FALSE(Tem(xml, "<veicProd>"));
  EXPECT_FALSE(Tem(xml, "<comb>"));
}

TEST_F(TaxTest, MedicinesAndWeaponsAreCountedAfterTheyAreWritten) {
  TDocumento doc(400);
  TProd& prod = doc.Item().Prod;
  // Two medicines, one above the maximum at 4.00. Both are written, and the alert follows.
  for (int i = 0; i < 2; ++i) {
    TMedCollectionItem& med = *prod.med.New();
    med.cProdANVISA = "1234567890123";
    // The batch is set for the 3.10 step; at 4.00 it is left out and the ANVISA code is written in
    // its place.
    med.nLote = "L1";
    med.vPMC = Currency(10);
  }
  TEscrita escrita = Escrever(doc.NFe);
  EXPECT_EQ(XPath(escrita.Xml, "count(//*[local-name()='med'])"), "2");
  EXPECT_TRUE(Tem(escrita.Xml, "<med><cProdANVISA>1234567890123</cProdANVISA><vPMC>10.00</vPMC></med>"));
  EXPECT_EQ(Juntar(escrita.Alertas),
            "TAG:%TAGNIVEL% ID:K01/med(Numero do item) - Número de ocorrências maior que o máximo permitido - "
            "Máximo 1.\n");
  // Below 4.00 the batch, up to 500 medicines.
  doc.NFe.infNFe.Versao = 3.10;
  // The dates were never set and come out as empty tags, while the quantity of the batch is
  // written as 0.000.
  escrita = Escrever(doc.NFe);
  EXPECT_TRUE(Tem(escrita.Xml,
                  "<med><nLote>L1</nLote><qLote>0.000</qLote><dFab></dFab><dVal></dVal>"
                  "<vPMC>10.00</vPMC></med>"))
      << escrita.Xml;
}

TEST_F(TaxTest, FuelBelowLayout200WithItsOwnICMS) {
  TDocumento doc(110);
  TComb& comb = doc.Item().Prod.comb;
  comb.cProdANP = 320102001;
  comb.CODIF = "123";
  comb.qTemp = Currency(10);
  comb.UFcons = "SP";
  comb.pBio = Currency(12);
  comb.encerrante.nBico = 1;
  comb.CIDE.vCIDE = Currency(1);
  // A positive ICMS value below 2.00 selects ICMSComb and ICMSCons in place of UFCons. The pump
  // data and pBio are also set, but are not written in this layout.
  comb.ICMS.vICMS = Currency(5);
  comb.ICMSCons.UFcons = "PR";
  EXPECT_EQ(Filhos(Escrever(doc.NFe).Xml, {"infNFe", "det", "prod", "comb"}),
            "cProdANP CODIF qTemp CIDE ICMSComb ICMSCons");
  // Without a positive ICMS value, or from 2.00, the consumption state and
  // the later groups.
  doc.NFe.infNFe.Versao = 2.00;
  // The same data with another layout: the fuel's own ICMS groups disappear, and UFCons,
  // encerrante and pBio take their places in the order shown.
  EXPECT_EQ(Filhos(Escrever(doc.NFe).Xml, {"infNFe", "det", "prod", "comb"}),
            "cProdANP CODIF qTemp UFCons CIDE encerrante pBio");
  // An unknown state is reported in the alerts.
  comb.UFcons = "XX";
  EXPECT_EQ(Juntar(Escrever(doc.NFe).Alertas),
            "TAG:%TAGNIVEL% ID:L120/UFcons(Sigla da UF de consumo) - Conteúdo inválido.\n");
}

TEST_F(TaxTest, VehicleTagsBelowLayout200) {
  TDocumento doc(110);
  TveicProd& v = doc.Item().Prod.veicProd;
  v.chassi = "9BWZZZ377VT004251";
  // Below 2.00 the engine capacity goes into CM3 and CMT into CMKG.
  v.Cilin = "1600";
  // The text is expected back exactly as set, leading zeros included, so it must not pass through
  // a number.
  v.CMT = "0001.5000";
  const std::string xml = Escrever(doc.NFe).Xml;
  EXPECT_TRUE(Tem(xml, "<CM3>1600</CM3>")) << xml;
  EXPECT_TRUE(Tem(xml, "<CMKG>0001.5000</CMKG>"));
  EXPECT_FALSE(Tem(xml, "<lota>"));
}

TEST_F(TaxTest, FuelOriginsAreCounted) {
  TDocumento doc(400);
  TComb& comb = doc.Item().Prod.comb;
  comb.cProdANP = 320102001;
  comb.descANP = "GASOLINA";
  comb.UFcons = "SP";
  // One origin above the limit of 30. As with the credits, all 31 are written and a single alert
  // reports the excess.
  for (int i = 0; i < 31; ++i) {
    TorigCombCollectionItem& origem = *comb.origComb->New();
    origem.cUFOrig = 35;
    origem.pOrig = Currency(1);
  }
  const TEscrita escrita = Escrever(doc.NFe);
  EXPECT_EQ(XPath(escrita.Xml, "count(//*[local-name()='origComb'])"), "31");
  EXPECT_EQ(Juntar(escrita.Alertas),
            "TAG:%TAGNIVEL% ID:LA18/origComb() - Número de ocorrências maior que o máximo permitido - Máximo 30.\n");
}

}  // namespace
}  // namespace quil::test
