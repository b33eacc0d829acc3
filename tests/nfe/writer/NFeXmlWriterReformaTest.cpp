// The groups of the tax reform where no schema package has their shape
// (the government purchase, the IBS and CBS totals, the choice inside
// IBSCBS), read with xmllint's XPath for order, presence and decimals; and
// their edges: when each group is written and what is alerted.
#include <gtest/gtest.h>

#include <string>

#include "tests/nfe/writer/WriterFixtures.h"

namespace quil::test {
namespace {

// Every test fills a fresh model with PreencherBase, then changes and writes it step by step.
// Values set for one step stay for the next, so moving an assignment changes what later
// expectations mean.
class ReformTest : public WriterEnvironment {};

// A path of local names from the document's root (//: anywhere).
std::string Caminho(const std::string& Passos) {
  std::string resultado;
  size_t inicio = 0;
  while (inicio < Passos.size()) {
    // The last step has no slash after it: find gives npos, which min cuts to the size, so the
    // step runs to the end and the loop stops. For "a/bc" the steps are 0 to 1 and 2 to 4, then
    // inicio is 5.
    const size_t barra = std::min(Passos.find('/', inicio), Passos.size());
    // The note's elements are in a default namespace, which a plain name in XPath 1.0 does not
    // match; local-name() needs no prefix.
    resultado += "/*[local-name()='" + Passos.substr(inicio, barra - inicio) + "']";
    inicio = barra + 1;
  }
  return resultado;
}

// The local names of an element's children, in order, joined by blanks.
std::string Nomes(const std::string& Xml, const std::string& Passos) {
  const std::string filhos = Caminho(Passos) + "/*";
  // A path that matches nothing counts 0 and gives an empty string, the same as an element without
  // children. The path should lead to a single element: with several parents the count adds up
  // their children, while [i] picks within each parent.
  const int quantos = std::stoi(XPath(Xml, "count(" + filhos + ")"));
  std::string nomes;
  for (int i = 1; i <= quantos; ++i)
    nomes += (i > 1 ? " " : "") + XPath(Xml, "local-name(" + filhos + "[" + std::to_string(i) + "])");
  return nomes;
}

// A missing element gives an empty string, like an empty one; with several matches string() takes
// the first in document order.
std::string Texto(const std::string& Xml, const std::string& Passos) {
  return XPath(Xml, "string(" + Caminho(Passos) + ")");
}

// The entity alone does not bring the group; the reduction does. The entity set earlier then comes
// out as 4, ahead of pRedutor with its four decimals.
TEST_F(ReformTest, GovernmentPurchaseClosesIdentification) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  nfe.Ide.gCompraGov.tpEnteGov = TtpEnteGov::tcgMunicipios;
  EXPECT_FALSE(Tem(Escrever(nfe).Xml, "<gCompraGov>"));
  nfe.Ide.gCompraGov.pRedutor = 12.5;
  const std::string xml = Escrever(nfe).Xml;
  EXPECT_EQ(XPath(xml, "local-name(" + Caminho("NFe/infNFe/ide") + "/*[last()])"), "gCompraGov");
  EXPECT_EQ(Nomes(xml, "NFe/infNFe/ide/gCompraGov"), "tpEnteGov pRedutor");
  EXPECT_EQ(Texto(xml, "NFe/infNFe/ide/gCompraGov/tpEnteGov"), "4");
  EXPECT_EQ(Texto(xml, "NFe/infNFe/ide/gCompraGov/pRedutor"), "12.5000");
}

// The totals of IBS and CBS in the earlier note's shape.
TEST_F(ReformTest, TotalsOfIBSAndCBS) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  TIBSCBSTot& tot = nfe.Total.IBSCBSTot;
  tot.gIBS.vIBS = 3.5;
  tot.gCBS.vDif = 1;
  // Without a base, nothing, whatever the rest holds.
  EXPECT_FALSE(Tem(Escrever(nfe).Xml, "<IBSCBSTot>"));
  tot.vBCIBSCBS = 100;
  tot.gIBS.gIBSUFTot.vDif = 0.5;
  tot.gIBS.gIBSUFTot.vIBSUF = 1.234;
  tot.gIBS.gIBSMunTot.vIBSMun = 2.26;
  tot.gIBS.vCredPres = 0.1;
  std::string xml = Escrever(nfe).Xml;
  const std::string total = "NFe/infNFe/total";
  EXPECT_EQ(Nomes(xml, total), "ICMSTot IBSCBSTot");
  // gCBS stays out although its vDif has been 1 since the start; it appears below, once vCBS is
  // set.
  EXPECT_EQ(Nomes(xml, total + "/IBSCBSTot"), "vBCIBSCBS gIBS");
  EXPECT_EQ(Nomes(xml, total + "/IBSCBSTot/gIBS"), "gIBSUF gIBSMun vIBS vCredPres");
  EXPECT_EQ(Nomes(xml, total + "/IBSCBSTot/gIBS/gIBSUF"), "vDif vDevTrib vIBSUF");
  EXPECT_EQ(Nomes(xml, total + "/IBSCBSTot/gIBS/gIBSMun"), "vDif vDevTrib vIBSMun");
  EXPECT_EQ(Texto(xml, total + "/IBSCBSTot/gIBS/gIBSUF/vIBSUF"), "1.23");
  EXPECT_EQ(Texto(xml, total + "/IBSCBSTot/gIBS/gIBSMun/vDevTrib"), "0.00");
  EXPECT_EQ(Texto(xml, total + "/IBSCBSTot/gIBS/vCredPres"), "0.10");

  tot.gCBS.vCBS = 9;
  // One cent in one single-phase value is enough to bring gMono with its six rows, the unset ones
  // included.
  tot.gMono.vCBSMonoRet = 0.01;
  nfe.Total.ISTot.vIS = 7;
  xml = Escrever(nfe).Xml;
  EXPECT_EQ(Nomes(xml, total), "ICMSTot ISTot IBSCBSTot");
  EXPECT_EQ(Nomes(xml, total + "/IBSCBSTot"), "vBCIBSCBS gIBS gCBS gMono");
  EXPECT_EQ(Nomes(xml, total + "/IBSCBSTot/gCBS"), "vDif vDevTrib vCBS vCredPres");
  EXPECT_EQ(Texto(xml, total + "/IBSCBSTot/gCBS/vDif"), "1.00");
  EXPECT_EQ(Nomes(xml, total + "/IBSCBSTot/gMono"),
            "vIBSMono vCBSMono vIBSMonoReten vCBSMonoReten vIBSMonoRet vCBSMonoRet");
  EXPECT_EQ(Texto(xml, total + "/ISTot/vIS"), "7.00");
}

// One of gIBSCBS, gIBSCBSMono and gTransfCred, in that order of preference.
TEST_F(ReformTest, IBSCBSHoldsOneCalculation) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  TIBSCBS& ibscbs = nfe.Det.Items(0)->Imposto.IBSCBS;
  const std::string grupo = "NFe/infNFe/det/imposto/IBSCBS";
  ibscbs.CST = TCSTIBSCBS::cst800;
  ibscbs.cClassTrib = TcClassTrib::ct800001;
  EXPECT_FALSE(Tem(Escrever(nfe).Xml, "<IBSCBS>"));

  ibscbs.gTransfCred.vCBS = 1;
  EXPECT_EQ(Nomes(Escrever(nfe).Xml, grupo), "CST cClassTrib gTransfCred");
  // The credit of 1 is still in the model, but under cst810 gTransfCred is not written and only
  // the two codes remain.
  ibscbs.CST = TCSTIBSCBS::cst810;
  EXPECT_EQ(Nomes(Escrever(nfe).Xml, grupo), "CST cClassTrib");
  // Codes not given leave their optional rows out.
  ibscbs.CST = TCSTIBSCBS::cstNenhum;
  ibscbs.cClassTrib = TcClassTrib::ctNenhum;
  EXPECT_EQ(Nomes(Escrever(nfe).Xml, grupo), "");

  ibscbs.gIBSCBSMono.adRemIBS = 1;
  std::string xml = Escrever(nfe).Xml;
  EXPECT_EQ(Nomes(xml, grupo), "gIBSCBSMono");
  // Quantities are optional; the totals of the item are always there.
  EXPECT_EQ(Nomes(xml, grupo + "/gIBSCBSMono"), "adRemIBS adRemCBS vIBSMono vCBSMono vTotIBSMonoItem vTotCBSMonoItem");
  // The retained values and a deferral rate each bring their block with its unset rows, such as
  // vCBSMonoRet and pDifIBS. The Reten block, with nothing set, stays out.
  ibscbs.gIBSCBSMono.qBCMonoRet = 5;
  ibscbs.gIBSCBSMono.vIBSMonoRet = 2;
  ibscbs.gIBSCBSMono.pDifCBS = 12.3456;
  xml = Escrever(nfe).Xml;
  EXPECT_EQ(Nomes(xml, grupo + "/gIBSCBSMono"),
            "adRemIBS adRemCBS vIBSMono vCBSMono qBCMonoRet adRemIBSRet vIBSMonoRet adRemCBSRet vCBSMonoRet pDifIBS "
            "vIBSMonoDif pDifCBS vCBSMonoDif vTotIBSMonoItem vTotCBSMonoItem");
  EXPECT_EQ(Texto(xml, grupo + "/gIBSCBSMono/pDifCBS"), "12.35");
  EXPECT_EQ(Texto(xml, grupo + "/gIBSCBSMono/adRemIBS"), "1.0000");

  // gIBSCBSMono still holds its values here, so the single child expected below shows gIBSCBS
  // taking precedence over it.
  ibscbs.gIBSCBS.vBC = 10;
  xml = Escrever(nfe).Xml;
  EXPECT_EQ(Nomes(xml, grupo), "gIBSCBS");
  EXPECT_EQ(Nomes(xml, grupo + "/gIBSCBS"), "vBC gIBSUF gIBSMun gCBS");
  EXPECT_EQ(Nomes(xml, grupo + "/gIBSCBS/gIBSUF"), "pIBSUF vIBSUF");
}

TEST_F(ReformTest, SubgroupsOfTheRegularCalculation) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  TgIBSCBS& g = nfe.Det.Items(0)->Imposto.IBSCBS.gIBSCBS;
  const std::string grupo = "NFe/infNFe/det/imposto/IBSCBS/gIBSCBS";
  g.vBC = 100;
  // A deferral without its rate, a regular taxation without the state's
  // rate, a presumed credit without its rate: none of them.
  g.gIBSUF.gDif.vDif = 1;
  g.gTribRegular.pAliqEfetRegCBS = 0.9;
  g.gIBSCredPres.vCredPres = 1;
  std::string xml = Escrever(nfe).Xml;
  EXPECT_EQ(Nomes(xml, grupo), "vBC gIBSUF gIBSMun gCBS");
  EXPECT_EQ(Nomes(xml, grupo + "/gIBSUF"), "pIBSUF vIBSUF");

  g.gIBSMun.gRed.pRedAliq = 60;
  g.gIBSMun.gRed.pAliqEfet = 0.1234;
  g.gCBS.gDevTrib.vDevTrib = 0.5;
  g.gCBS.gDif.pDif = 5;
  // This rate opens gTribRegular, whose CBS rate was set in the first part and was not enough by
  // itself; pCredPres does the same for gCBSCredPres. gIBSCredPres still has only a value, so it
  // stays out.
  g.gTribRegular.pAliqEfetRegIBSUF = 0.1;
  g.gCBSCredPres.pCredPres = 1.5;
  xml = Escrever(nfe).Xml;
  EXPECT_EQ(Nomes(xml, grupo), "vBC gIBSUF gIBSMun gCBS gTribRegular gCBSCredPres");
  EXPECT_EQ(Nomes(xml, grupo + "/gIBSMun"), "pIBSMun gRed vIBSMun");
  EXPECT_EQ(Texto(xml, grupo + "/gIBSMun/gRed/pAliqEfet"), "0.12");
  EXPECT_EQ(Texto(xml, grupo + "/gIBSMun/gRed/pRedAliq"), "60.0000");
  EXPECT_EQ(Nomes(xml, grupo + "/gCBS"), "pCBS gDif gDevTrib vCBS");
  // A presumed credit without its value is under a suspensive condition,
  // also when that is zero.
  EXPECT_EQ(Nomes(xml, grupo + "/gCBSCredPres"), "cCredPres pCredPres vCredPresCondSus");
  EXPECT_EQ(Texto(xml, grupo + "/gCBSCredPres/vCredPresCondSus"), "0.00");
}

// Codes not given in mandatory rows: empty elements, alerted.
TEST_F(ReformTest, MandatoryCodesNotGiven) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  TImposto& imposto = nfe.Det.Items(0)->Imposto;
  // Each of these four values is the one that brings its group, so the writer reaches the code
  // rows with nothing to put in them.
  imposto.ISel.vBCIS = 10;
  imposto.IBSCBS.gIBSCBS.vBC = 10;
  imposto.IBSCBS.gIBSCBS.gTribRegular.pAliqEfetRegIBSUF = 1;
  imposto.IBSCBS.gIBSCBS.gIBSCredPres.pCredPres = 1;
  const TEscrita escrita = Escrever(nfe);
  EXPECT_TRUE(Tem(escrita.Xml,
                  "<IS><CSTIS></CSTIS><cClassTribIS></cClassTribIS><vBCIS>10.00</vBCIS><pIS>0.00</pIS>"
                  "<uTrib></uTrib><vIS>0.00</vIS></IS>"))
      << escrita.Xml;
  // Alerts come in the order of the rows in the document, with %TAGNIVEL% left in the text. CST
  // and cClassTrib of IBSCBS are not given either, but they are optional there and raise no alert.
  EXPECT_EQ(Juntar(escrita.Alertas),
            "TAG:%TAGNIVEL% ID:UB03/CSTIS(Código da situação tributária) - Nenhum valor informado.\n"
            "TAG:%TAGNIVEL% ID:UB04/cClassTribIS(Código de Classificação Tributária do IBS e CBS) - Nenhum valor "
            "informado.\n"
            "TAG:%TAGNIVEL% ID:UB09/uTrib(Unidade Tributável) - Nenhum valor informado.\n"
            "TAG:%TAGNIVEL% ID:#56/CSTReg(Código da situação tributária) - Nenhum valor informado.\n"
            "TAG:%TAGNIVEL% ID:#57/cClassTribReg(Código de Classificação Tributária do IBS e CBS) - Nenhum valor "
            "informado.\n"
            "TAG:%TAGNIVEL% ID:UB56/cCredPres(Código de Classificação do Crédito Presumido) - Nenhum valor "
            "informado.\n");
}

TEST_F(ReformTest, SelectiveTaxNeedsItsBase) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  TgIS& is = nfe.Det.Items(0)->Imposto.ISel;
  SeletivoCompleto(is);
  is.vBCIS = 0;
  EXPECT_FALSE(Tem(Escrever(nfe).Xml, "<IS>"));
  // Presence is decided on the value as stored: 0.001 is not zero and brings the group, though its
  // row shows 0.00.
  is.vBCIS = 0.001;
  EXPECT_TRUE(Tem(Escrever(nfe).Xml,
                  "<IS><CSTIS>000</CSTIS><cClassTribIS>000001</cClassTribIS><vBCIS>0.00</vBCIS>"
                  "<pIS>10.00</pIS><pISEspec>1.50</pISEspec><uTrib>UN</uTrib><qTrib>2.0000</qTrib>"
                  "<vIS>2.50</vIS></IS>"));
}

TEST_F(ReformTest, ReferencedDocument) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  TDFeReferenciado& ref = nfe.Det.Items(0)->DFeReferenciado;
  // An item number with a blank key is no reference: the key decides whether the group is written.
  ref.nItem = 2;
  ref.chaveAcesso = " ";
  EXPECT_FALSE(Tem(Escrever(nfe).Xml, "<DFeReferenciado>"));

  const std::string chave = ChaveReferenciada();
  // One digit short of the 44 of an access key: the row is written as it stands and alerted twice,
  // for length and for content. An nItem of 0 leaves its row out, and the closing det tag in the
  // expected text fixes the group as the item's last.
  ref.chaveAcesso = chave.substr(0, 43);
  ref.nItem = 0;
  const TEscrita escrita = Escrever(nfe);
  EXPECT_TRUE(Tem(escrita.Xml,
                  "<DFeReferenciado><chaveAcesso>" + chave.substr(0, 43) + "</chaveAcesso></DFeReferenciado></det>"))
      << escrita.Xml;
  EXPECT_EQ(Juntar(escrita.Alertas),
            "TAG:%TAGNIVEL% ID:VB02/chaveAcesso(Chave de acesso do DF-e referenciado) - Tamanho menor que o mínimo "
            "permitido [" +
                chave.substr(0, 43) +
                "].\n"
                "TAG:%TAGNIVEL% ID:VB02/chaveAcesso(Chave de acesso do DF-e referenciado) - Conteúdo inválido.\n");
}

}  // namespace
}  // namespace quil::test
