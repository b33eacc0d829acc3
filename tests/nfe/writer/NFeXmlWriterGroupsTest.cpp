// The rules of the groups: when each is written, in which form, and what the
// writer changes in the model while it writes.
#include <gtest/gtest.h>

#include <string>

#include "foundation/util/QuilUtilStrings.h"
#include "tests/nfe/writer/WriterTestSupport.h"

namespace quil::test {
namespace {

// Checks when the NF-e writer opens, fills or leaves out a group: a test changes a few fields of a
// note, writes it with Escrever and searches the XML for exact fragments with Tem, or queries it
// with XPath. A fragment that spans neighbouring tags proves their order and that nothing stands
// between them. PreencherBase takes the layout in hundredths, so its 310 is the 3.10 of
// infNFe.Versao. Several tests write one note repeatedly, so a later step depends on fields left
// by earlier ones. Options set in the callback of Escrever hold for that write only, and alerts
// come back beside the XML.
class GroupTest : public WriterEnvironment {};

// --- Identification and parties -----------------------------------------------------------

TEST_F(GroupTest, RecipientByModelAndCountry) {
  TNFe nfe;
  PreencherBase(nfe, 310, 55);
  // Only the document is emptied. A model 55 note then gets a CNPJ of fourteen zeros rather than
  // losing the identification.
  nfe.Dest.CNPJCPF = "";
  std::string xml = Escrever(nfe).Xml;
  EXPECT_TRUE(Tem(xml, "<dest><CNPJ>00000000000000</CNPJ><xNome>")) << xml;

  // The same buyer in an NFC-e is no buyer at all, unless abroad.
  nfe.Ide.modelo = 65;
  EXPECT_FALSE(Tem(Escrever(nfe).Xml, "<dest>"));
  // The state EX is enough to mark the buyer as foreign; cPais is left alone. The group returns,
  // but xNome follows dest directly, with neither the zero CNPJ nor idEstrangeiro.
  nfe.Dest.EnderDest.UF = "EX";
  xml = Escrever(nfe).Xml;
  EXPECT_TRUE(Tem(xml, "<dest><xNome>CLIENTE DESTINATARIO SA</xNome><enderDest>")) << xml;
}

TEST_F(GroupTest, ForeignRecipient) {
  TNFe nfe;
  PreencherBase(nfe, 300, 55);
  nfe.Dest.CNPJCPF = "";
  // A foreign country code with an empty document selects idEstrangeiro, which is written even
  // though it has no content.
  nfe.Dest.EnderDest.cPais = 2496;
  nfe.Dest.EnderDest.xPais = "ESTADOS UNIDOS";
  const std::string xml = Escrever(nfe).Xml;
  EXPECT_TRUE(Tem(xml, "<dest><idEstrangeiro></idEstrangeiro><xNome>")) << xml;
  // The test sets only the country, so 9999999, EXTERIOR and EX are put there by the writer. The
  // postal code is still written.
  EXPECT_TRUE(Tem(xml, "<cMun>9999999</cMun><xMun>EXTERIOR</xMun><UF>EX</UF><CEP>80010000</CEP><cPais>2496</cPais>"))
      << xml;
  // Below 3.00 there is no foreign identification.
  nfe.infNFe.Versao = 2.00;
  // The country is still 2496 here, so the layout alone brings back the CNPJ of zeros.
  EXPECT_TRUE(Tem(Escrever(nfe).Xml, "<dest><CNPJ>00000000000000</CNPJ>"));
}

TEST_F(GroupTest, HomologationReplacesTheRecipientsName) {
  // Both models must give the same name. The CPF is filled in because a model 65 note without a
  // document would have no dest group to look at.
  for (int modelo : {55, 65}) {
    TNFe nfe;
    PreencherBase(nfe, 400, modelo);
    nfe.Ide.tpAmb = TqmtTipoAmbiente::taHomologacao;
    nfe.Dest.CNPJCPF = std::string(CPFValido);
    nfe.Dest.xNome = "";
    const std::string xml = Escrever(nfe).Xml;
    EXPECT_TRUE(Tem(xml, "<CPF>" + std::string(CPFValido) +
                             "</CPF><xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xNome>"))
        << xml;
    // The replacement happens on the way to the XML. Were it stored, a later write in production
    // would carry the homologation text.
    EXPECT_EQ(nfe.Dest.xNome, "") << "the model keeps its own name";
  }
}

TEST_F(GroupTest, AddressNumbersGetZerosOnlyWhenAllDigits) {
  // Pairs of stored and written number. Blanks are trimmed first, then a number of digits only is
  // filled up to three places: " 12 " becomes "12" and then "012". Four digits stay as they are,
  // and one letter is enough to prevent the zeros.
  const std::pair<std::string, std::string> casos[] = {{"1", "001"},     {" 12 ", "012"}, {"123", "123"},
                                                       {"1234", "1234"}, {"12A", "12A"},  {"S/N", "S/N"}};
  for (const auto& [guardado, escrito] : casos) {
    TNFe nfe;
    PreencherBase(nfe, 400, 55);
    nfe.Emit.EnderEmit.nro = guardado;
    nfe.Dest.EnderDest.nro = guardado;
    const std::string xml = Escrever(nfe).Xml;
    // Two matches are expected because issuer and recipient hold the same number. The query uses
    // local-name() so that it works whatever namespace the elements are in.
    EXPECT_EQ(XPath(xml, "count(//*[local-name()='nro'][.='" + escrito + "'])"), "2") << guardado;
    // Without the option the zeros go but the trimming stays. As this is a second write of the
    // same note, it also shows that the first one did not store "001" in the model.
    const std::string semAjuste = Escrever(nfe, [](TNFeXmlWriter& w) { w.Opcoes().AjustarTagNro = false; }).Xml;
    EXPECT_EQ(XPath(semAjuste, "string((//*[local-name()='nro'])[1])"), Trim(guardado)) << guardado;
  }
}

TEST_F(GroupTest, StateRegistrations) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  nfe.Emit.IE = "ISENTO";
  // Punctuation is stripped from the registration, so 110.042.490-114 is written as 110042490114,
  // while the word ISENTO of the issuer passes unchanged.
  nfe.Dest.IE = "110.042.490-114";
  nfe.Dest.indIEDest = TqmtindIEDest::inContribuinte;
  std::string xml = Escrever(nfe).Xml;
  EXPECT_TRUE(Tem(xml, "</enderEmit><IE>ISENTO</IE>")) << xml;
  EXPECT_TRUE(Tem(xml, "<indIEDest>1</indIEDest><IE>110042490114</IE>")) << xml;
  // An exempt recipient writes no registration, nor does an empty one from 3.00.
  nfe.Dest.indIEDest = TqmtindIEDest::inIsento;
  // The search includes the number because the issuer's own IE element is still in the document.
  EXPECT_FALSE(Tem(Escrever(nfe).Xml, "<IE>110042490114</IE>"));
  nfe.Dest.indIEDest = TqmtindIEDest::inContribuinte;
  nfe.Dest.IE = "";
  // With the registration emptied, the fragment would match an IE directly after indIEDest; the
  // issuer's IE follows enderEmit and cannot match.
  EXPECT_FALSE(Tem(Escrever(nfe).Xml, "</indIEDest><IE>"));
}

TEST_F(GroupTest, BelowLayout310TheRecipientIsATaxpayer) {
  TNFe nfe;
  PreencherBase(nfe, 200, 55);
  // A value other than the expected one is set on purpose, so that the last check can tell a
  // change made by the writer from a default.
  nfe.Dest.indIEDest = TqmtindIEDest::inNaoContribuinte;
  const std::string xml = Escrever(nfe).Xml;
  EXPECT_FALSE(Tem(xml, "indIEDest"));
  EXPECT_TRUE(Tem(xml, "</enderDest><IE></IE><email>")) << xml;
  // Here the writer does change the model: the indicator is overwritten and stays so after the
  // write. A note later written in a newer layout would go out with the new value.
  EXPECT_EQ(nfe.Dest.indIEDest, TqmtindIEDest::inContribuinte);
}

TEST_F(GroupTest, AReferenceMayCarrySeveralDocuments) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  TNFrefCollectionItem& ref = *nfe.Ide.NFref.New();
  ref.refNFe = ChaveReferenciada();
  // This value is not written: in the expected fragment refNF follows refNFe with nothing between
  // them.
  ref.refNFeSig = "12345";
  ref.RefNF.cUF = 35;
  ref.RefNF.AAMM = "2402";
  ref.RefNF.CNPJ = std::string(CNPJEmitente);
  ref.RefNF.modelo = 1;
  ref.RefNF.nNF = 9;
  // Eleven blocks of four digits, 44 in all. The blanks are removed on writing, and this time
  // refNFeSig stands alone in its item.
  nfe.Ide.NFref.New()->refNFeSig = "3524 0306 1572 5000 0116 5500 1000 0012 3411 2345 6708";
  // An item without any reference still produces an empty NFref. It is added last, so the check
  // can tie it to the closing ide tag.
  nfe.Ide.NFref.New();
  const std::string xml = Escrever(nfe).Xml;
  EXPECT_TRUE(Tem(xml, "<NFref><refNFe>" + ChaveReferenciada() + "</refNFe><refNF><cUF>35</cUF>")) << xml;
  EXPECT_TRUE(Tem(xml, "<NFref><refNFeSig>35240306157250000116550010000012341123456708</refNFeSig></NFref>"));
  EXPECT_TRUE(Tem(xml, "<NFref></NFref></ide>"));
}

TEST_F(GroupTest, PickUpAndDeliveryOnlyWithAStreet) {
  TNFe nfe;
  NFe400Completa(nfe);
  // A blank counts as no street, so the pick-up group goes although its other fields keep the
  // fixture's values. The delivery group then follows dest directly.
  nfe.Retirada.xLgr = " ";
  const std::string xml = Escrever(nfe).Xml;
  EXPECT_FALSE(Tem(xml, "<retirada>"));
  EXPECT_TRUE(Tem(xml, "</dest><entrega><CPF>"));
}

TEST_F(GroupTest, AgriculturalGroup) {
  TNFe nfe;
  NFe400GuiaTransito(nfe);
  std::string xml = Escrever(nfe).Xml;
  EXPECT_TRUE(Tem(xml,
                  "<agropecuario><guiaTransito><tpGuia>1</tpGuia><UFGuia>SP</UFGuia><serieGuia>A1</serieGuia>"
                  "<nGuia>123456</nGuia></guiaTransito></agropecuario></infNFe>"))
      << xml;
  // Prescriptions take the group's place; a number that is no number is 0.
  nfe.agropecuario.guiaTransito.nGuia = "12a";
  EXPECT_TRUE(Tem(Escrever(nfe).Xml, "<nGuia>0</nGuia>"));
  // One prescription is enough to suppress the transit guide, although the guide's fields are
  // still filled. CPFRespTec was not given and is written empty.
  nfe.agropecuario.defensivo->New()->nReceituario = "R1";
  xml = Escrever(nfe).Xml;
  EXPECT_TRUE(Tem(xml,
                  "<agropecuario><defensivo><nReceituario>R1</nReceituario><CPFRespTec></CPFRespTec>"
                  "</defensivo></agropecuario>"))
      << xml;
  nfe.agropecuario.defensivo->Clear();
  // The guide keeps its series and number, but without a type it no longer counts. With the
  // prescriptions cleared as well, not even an empty agropecuario is left.
  nfe.agropecuario.guiaTransito.tpGuia = TtpGuia::tpgNenhum;
  EXPECT_FALSE(Tem(Escrever(nfe).Xml, "agropecuario"));
}

// --- Items --------------------------------------------------------------------------------

TEST_F(GroupTest, MissingGtinFromDecember2018) {
  // The first two rows lie one second apart, at midnight of 2 December 2018, to fix the limit. The
  // third has a much later date but layout 3.10, which shows that the date alone does not bring
  // the text.
  struct {
    TDateTime Emissao;
    int Versao;
    std::string Escrito;
  } casos[] = {{EncodeDateTime(2018, 12, 2, 0, 0, 0, 0), 400, "<cEAN>SEM GTIN</cEAN>"},
               {EncodeDateTime(2018, 12, 1, 23, 59, 59, 0), 400, "<cEAN></cEAN>"},
               {EncodeDateTime(2024, 3, 15, 0, 0, 0, 0), 310, "<cEAN></cEAN>"}};
  for (const auto& c : casos) {
    TNFe nfe;
    PreencherBase(nfe, c.Versao, 55);
    nfe.Ide.dEmi = c.Emissao;
    // One code is a blank and the other is empty, so both kinds of missing value are covered, and
    // the unchanged blank can be recognised afterwards.
    nfe.Det.Items(0)->Prod.cEAN = " ";
    nfe.Det.Items(0)->Prod.cEANTrib = "";
    const TEscrita escrita = Escrever(nfe);
    EXPECT_TRUE(Tem(escrita.Xml, c.Escrito)) << escrita.Xml;
    const bool semGtin = c.Escrito.find("SEM") != std::string::npos;
    // When the text applies, the writer stores it in the model for both codes. Otherwise the
    // fields keep exactly what they held, the blank included.
    EXPECT_EQ(nfe.Det.Items(0)->Prod.cEAN, semGtin ? "SEM GTIN" : " ");
    EXPECT_EQ(nfe.Det.Items(0)->Prod.cEANTrib, semGtin ? "SEM GTIN" : "");
    // A missing code raises no alert, even where cEAN is written empty.
    EXPECT_TRUE(escrita.Alertas.empty()) << Juntar(escrita.Alertas);
  }
}

TEST_F(GroupTest, HomologationDescribesOnlyTheFirstItemOfAnNFCe) {
  TNFe nfe;
  PreencherBase(nfe, 400, 65);
  nfe.Ide.tpAmb = TqmtTipoAmbiente::taHomologacao;
  // Copying Prod copies nItem too. The second item is renumbered to 2 and the third keeps the 1,
  // which makes the number and the position disagree.
  nfe.Det.New()->Prod = nfe.Det.Items(0)->Prod;
  nfe.Det.Items(1)->Prod.nItem = 2;
  nfe.Det.New()->Prod = nfe.Det.Items(0)->Prod;
  const std::string xml = Escrever(nfe).Xml;
  EXPECT_EQ(XPath(xml,
                  "count(//*[local-name()='xProd'][.='NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM "
                  "VALOR FISCAL'])"),
            "2");
  // The numbers 1, 2 and 1 joined together. With two replaced descriptions, this shows that the
  // rule looks at nItem and not at the position in the list.
  EXPECT_EQ(XPath(xml,
                  "concat(//*[local-name()='det'][1]/@nItem,//*[local-name()='det'][2]/@nItem,"
                  "//*[local-name()='det'][3]/@nItem)"),
            "121");
  EXPECT_EQ(nfe.Det.Items(0)->Prod.xProd, "PRODUTO DE TESTE");
  // No item numbered 1, no replaced description; an NF-e keeps its own.
  for (int i = 0; i < nfe.Det.Count(); ++i) nfe.Det.Items(i)->Prod.nItem = i + 2;
  EXPECT_FALSE(Tem(Escrever(nfe).Xml, "NOTA FISCAL EMITIDA"));
  // Number 1 is restored first, so that only the change of model can explain the missing text.
  nfe.Det.Items(0)->Prod.nItem = 1;
  nfe.Ide.modelo = 55;
  EXPECT_FALSE(Tem(Escrever(nfe).Xml, "NOTA FISCAL EMITIDA"));
}

TEST_F(GroupTest, MerchantMarineTaxIsWrittenForSeaTransportOnly) {
  TNFe nfe;
  NFe400Completa(nfe);
  TDICollectionItem& di = *nfe.Det.Items(0)->Prod.DI.Items(0);
  // A zero is still written as 0.00 for sea transport. By air, tpIntermedio follows tpViaTransp
  // directly and the element is gone.
  di.vAFRMM = Currency(0);
  EXPECT_TRUE(Tem(Escrever(nfe).Xml, "<tpViaTransp>1</tpViaTransp><vAFRMM>0.00</vAFRMM>"));
  di.tpViaTransp = TqmtTipoViaTransp::tvAerea;
  EXPECT_TRUE(Tem(Escrever(nfe).Xml, "<tpViaTransp>4</tpViaTransp><tpIntermedio>"));
}

TEST_F(GroupTest, ExportIndicationOnlyWithRegistryOrKey) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  // Only the drawback number is filled. The closing tag right after nDraw proves that no export
  // indication was added.
  nfe.Det.Items(0)->Prod.detExport->New()->nDraw = "240000013";
  const std::string xml = Escrever(nfe).Xml;
  EXPECT_TRUE(Tem(xml, "<detExport><nDraw>240000013</nDraw></detExport>")) << xml;
}

TEST_F(GroupTest, ItemNumbersAndTexts) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  TDetCollectionItem& item = *nfe.Det.Items(0);
  // One text covers four steps: accents are removed, outer blanks trimmed, runs of blanks reduced
  // to one, and the pair CR LF replaced by a single QuebraLinha.
  item.infAdProd = "  Ação  com\r\nduas   linhas ";
  const std::string xml = Escrever(nfe, [](TNFeXmlWriter& w) { w.Opcoes().QuebraLinha = "|"; }).Xml;
  EXPECT_TRUE(Tem(xml, "</imposto><infAdProd>Acao com|duas linhas</infAdProd></det>")) << xml;
}

// --- Totals, transport, billing and payment -------------------------------------------------

TEST_F(GroupTest, PaymentsOfLayout400) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  // From 4.00 the pag group is present even with no payment and no change.
  EXPECT_TRUE(Tem(Escrever(nfe).Xml, "</transp><pag></pag></infNFe>"));
  nfe.pag.vTroco = Currency(2);
  EXPECT_TRUE(Tem(Escrever(nfe).Xml, "</transp><pag><vTroco>2.00</vTroco></pag></infNFe>"));
  TpagCollectionItem& p = *nfe.pag.New();
  p.tPag = TqmtFormaPagamento::fpPagamentoInstantaneo;
  p.vPag = Currency(27);
  // The payer's state alone makes CNPJPag mandatory, so it is written empty and alerted. vTroco
  // still holds the 2.00 of the previous step.
  p.UFPag = "SP";
  const TEscrita escrita = Escrever(nfe);
  EXPECT_TRUE(Tem(escrita.Xml,
                  "<pag><detPag><tPag>17</tPag><vPag>27.00</vPag><CNPJPag></CNPJPag><UFPag>SP</UFPag>"
                  "</detPag><vTroco>2.00</vTroco></pag>"))
      << escrita.Xml;
  // An assertion that ends the test, because the next check reads the first alert.
  ASSERT_EQ(escrita.Alertas.size(), 1u);
  EXPECT_EQ(escrita.Alertas[0],
            "TAG:%TAGNIVEL% ID:YA03c/CNPJPag(CNPJ Transacional do Pagamento) - Nenhum valor informado.");
}

TEST_F(GroupTest, PaymentsBeforeLayout400) {
  TNFe nfe;
  // In layout 3.10 each payment has a pag of its own, without detPag. The model 55 note below
  // writes none.
  NFCe310(nfe);
  const std::string xml = Escrever(nfe).Xml;
  EXPECT_TRUE(Tem(xml,
                  "</transp><pag><tPag>01</tPag><vPag>15.00</vPag></pag><pag><tPag>02</tPag><vPag>10.00</vPag>"
                  "</pag></infNFe>"))
      << xml;
  TNFe nfe310;
  NFe310(nfe310);
  EXPECT_FALSE(Tem(Escrever(nfe310).Xml, "<pag>"));
}

TEST_F(GroupTest, InvoiceFieldsMandatoryFromLayout400) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  // One non-zero amount opens the group, and in 4.00 the other fields then come along. The zeros
  // of vOrig and vDesc count as values, so only the empty nFat is alerted.
  nfe.Cobr.Fat.vLiq = Currency(25);
  TEscrita escrita = Escrever(nfe);
  EXPECT_TRUE(Tem(escrita.Xml,
                  "<cobr><fat><nFat></nFat><vOrig>0.00</vOrig><vDesc>0.00</vDesc><vLiq>25.00</vLiq>"
                  "</fat></cobr>"))
      << escrita.Xml;
  EXPECT_EQ(Juntar(escrita.Alertas), "TAG:%TAGNIVEL% ID:Y03/nFat(Número da fatura) - Nenhum valor informado.\n");
  escrita = Escrever(nfe, [](TNFeXmlWriter& w) { w.Opcoes().CamposFatObrigatorios = false; });
  EXPECT_TRUE(Tem(escrita.Xml, "<cobr><fat><vLiq>25.00</vLiq></fat></cobr>")) << escrita.Xml;
  EXPECT_TRUE(escrita.Alertas.empty());
  // Instalments alone: no fat; their number and date mandatory from 4.00.
  nfe.Cobr.Fat = TFat();
  nfe.Cobr.Dup.New()->vDup = Currency(25);
  EXPECT_TRUE(Tem(Escrever(nfe).Xml, "<cobr><dup><nDup></nDup><dVenc></dVenc><vDup>25.00</vDup></dup></cobr>"));
  nfe.infNFe.Versao = 3.10;
  EXPECT_TRUE(Tem(Escrever(nfe).Xml, "<cobr><dup><vDup>25.00</vDup></dup></cobr>"));
}

TEST_F(GroupTest, CarrierWithOnlyAState) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  // The state opens the group by itself, and the empty name, document and address are left out.
  nfe.Transp.Transporta.UF = "PR";
  EXPECT_TRUE(Tem(Escrever(nfe).Xml, "<modFrete>9</modFrete><transporta><UF>PR</UF></transporta></transp>"));
}

TEST_F(GroupTest, TransportChoicesAndVolumes) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  nfe.Transp.vagao = "VAGAO-7";
  TVolCollectionItem& vol = *nfe.Transp.Vol.New();
  // A volume holding nothing but a seal still writes its quantity as 0; its other empty fields are
  // omitted.
  vol.Lacres.New()->nLacre = "L1";
  const std::string xml = Escrever(nfe).Xml;
  EXPECT_TRUE(Tem(xml, "<vagao>VAGAO-7</vagao><vol><qVol>0</qVol><lacres><nLacre>L1</nLacre></lacres></vol></transp>"))
      << xml;
}

TEST_F(GroupTest, TotalsByLayout) {
  TNFe nfe;
  PreencherBase(nfe, 200, 55);
  // These three amounts are set although layout 2.00 has no place for them. They must be missing
  // from the first XML; vIPIDevol then appears in 4.00 without being set again.
  nfe.Total.ICMSTot.vICMSDeson = Currency(1);
  nfe.Total.ICMSTot.vFCP = Currency(1);
  nfe.Total.ICMSTot.vIPIDevol = Currency(1);
  std::string xml = Escrever(nfe).Xml;
  EXPECT_TRUE(Tem(xml,
                  "<ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vBCST>0.00</vBCST><vST>0.00</vST><vProd>25.00"
                  "</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00"
                  "</vIPI><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro><vNF>25.00</vNF>"
                  "</ICMSTot>"))
      << xml;
  nfe.infNFe.Versao = 4;
  // The raw value counts ten-thousandths: 12345 is 1.2345, written with two decimals as 1.23.
  nfe.Total.ICMSTot.qBCMono = Currency::FromRaw(12345);
  xml = Escrever(nfe).Xml;
  EXPECT_TRUE(Tem(xml, "<vFCPSTRet>0.00</vFCPSTRet><qBCMono>1.23</qBCMono><vProd>")) << xml;
  EXPECT_TRUE(Tem(xml, "<vIPI>0.00</vIPI><vIPIDevol>1.00</vIPIDevol>"));
}

TEST_F(GroupTest, ServiceTotalsOnlyWithABaseValue) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  nfe.Total.ISSQNtot.dCompet = EncodeDate(2024, 3, 1);
  // A date and the withheld tax do not open the group, but once vCOFINS does, both are written.
  nfe.Total.ISSQNtot.vISSRet = Currency(3);
  EXPECT_FALSE(Tem(Escrever(nfe).Xml, "ISSQNtot"));
  nfe.Total.ISSQNtot.vCOFINS = Currency(1);
  nfe.Total.ISSQNtot.cRegTrib = TqmtRegTribISSQN::RTISSNenhum;
  EXPECT_TRUE(Tem(Escrever(nfe).Xml,
                  "<ISSQNtot><vCOFINS>1.00</vCOFINS><dCompet>2024-03-01</dCompet><vISSRet>3.00"
                  "</vISSRet></ISSQNtot>"));
}

// --- Closing groups -------------------------------------------------------------------------

TEST_F(GroupTest, Layout310HasNoIntermediaryNorTechnicalResponsible) {
  TNFe nfe;
  NFe310(nfe);
  const std::string xml = Escrever(nfe, [](TNFeXmlWriter& w) {
                            // The technical responsible's data are given to the writer on purpose:
                            // even so, layout 3.10 must not write the group.
                            w.SetIdCSRT(1);
                            w.SetCSRT("X");
                          }).Xml;
  EXPECT_FALSE(Tem(xml, "infIntermed"));
  EXPECT_FALSE(Tem(xml, "infRespTec"));
  EXPECT_FALSE(Tem(xml, "indIntermed"));
}

TEST_F(GroupTest, ObservationNamesKeepEveryCharacter) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  TobsContCollectionItem& obs = *nfe.InfAdic.obsCont.New();
  // The name is longer than allowed. It is written in full and reported through an alert; nothing
  // is cut.
  obs.xCampo = std::string(25, 'x');
  obs.xTexto = "T";
  TprocRefCollectionItem& proc = *nfe.InfAdic.procRef.New();
  proc.nProc = "P1";
  const TEscrita escrita = Escrever(nfe);
  EXPECT_TRUE(Tem(escrita.Xml, "<infAdic><obsCont xCampo=\"" + obs.xCampo +
                                   "\"><xTexto>T</xTexto></obsCont><procRef>"
                                   "<nProc>P1</nProc><indProc>0</indProc></procRef></infAdic>"))
      << escrita.Xml;
  EXPECT_EQ(Juntar(escrita.Alertas),
            "TAG:%TAGNIVEL% ID:Z05/xCampo(Identificação do Campo) - Tamanho maior que o máximo permitido.\n");
}

TEST_F(GroupTest, SugarCaneWithOneDeduction) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  // A single deduction opens the whole group. The totals that were never set are then written as
  // zero, the quantities with ten decimals and the amounts with two.
  TDeducCollectionItem& d = *nfe.cana.deduc.New();
  d.xDed = "TAXA";
  d.vDed = Currency(1);
  EXPECT_TRUE(Tem(Escrever(nfe).Xml,
                  "<cana><qTotMes>0.0000000000</qTotMes><qTotAnt>0.0000000000</qTotAnt><qTotGer>"
                  "0.0000000000</qTotGer><deduc><xDed>TAXA</xDed><vDed>1.00</vDed></deduc><vFor>0.00"
                  "</vFor><vTotDed>0.00</vTotDed><vLiqFor>0.00</vLiqFor></cana>"));
}

TEST_F(GroupTest, ExportByLayout) {
  TNFe nfe;
  PreencherBase(nfe, 310, 55);
  nfe.exporta.xLocDespacho = "AEROPORTO";
  nfe.exporta.UFembarq = "SP";
  EXPECT_FALSE(Tem(Escrever(nfe).Xml, "exporta"));
  // In 3.10 the group depends on UFSaidaPais; the shipping state and the dispatch place alone did
  // not open it.
  nfe.exporta.UFSaidaPais = "SP";
  EXPECT_TRUE(Tem(Escrever(nfe).Xml,
                  "<exporta><UFSaidaPais>SP</UFSaidaPais><xLocExporta></xLocExporta><xLocDespacho>"
                  "AEROPORTO</xLocDespacho></exporta>"));
  // Layout 3.00 reads the other pair of fields. UFembarq, ignored until now, is written, while
  // UFSaidaPais and xLocDespacho stay in the model unused.
  nfe.infNFe.Versao = 3;
  EXPECT_TRUE(Tem(Escrever(nfe).Xml, "<exporta><UFEmbarq>SP</UFEmbarq><xLocEmbarq></xLocEmbarq></exporta>"));
}

TEST_F(GroupTest, ProtocolReceiptTimeByLayout) {
  // The state table gives each state its own offset.
  TimeZoneConf().SetModoDeteccao(tzQMT);
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  // State 13 is the source of the -04:00 expected below; the time itself is written as stored.
  nfe.Ide.cUF = 13;
  nfe.procNFe.nProt = "113240000000001";
  nfe.procNFe.dhRecbto = EncodeDateTime(2024, 3, 15, 9, 5, 7, 0);
  nfe.procNFe.cStat = 100;
  // The protocol names the note by the key the writer makes.
  Escrever(nfe);
  nfe.procNFe.chNFe = OnlyNumber(nfe.infNFe.ID);
  std::string xml = Escrever(nfe).Xml;
  EXPECT_TRUE(Tem(xml,
                  "<dhRecbto>2024-03-15T09:05:07-04:00</dhRecbto><nProt>113240000000001</nProt><digVal></digVal>"
                  "<cStat>100</cStat><xMotivo></xMotivo></infProt></protNFe></nfeProc>"))
      << xml;
  // Layout 2.00 writes the same receipt time without an offset.
  nfe.infNFe.Versao = 2;
  xml = Escrever(nfe).Xml;
  EXPECT_TRUE(Tem(xml, "<protNFe versao=\"2.00\"><infProt><tpAmb>1</tpAmb><verAplic></verAplic><chNFe>" +
                           nfe.procNFe.chNFe +
                           "</chNFe>"
                           "<dhRecbto>2024-03-15T09:05:07</dhRecbto>"))
      << xml;
}

}  // namespace
}  // namespace quil::test
