/*
 * Builds whole note models in code and pairs each with the schema file it must satisfy.
 * EscreverFixture drives the run: the entry's function pointer fills the caller's model, then come
 * the signature values and the writing under OpcoesDasFixtures. Documento makes such a pointer out
 * of an item builder, a layout and a regime, calling SemItens for the frame before the builder
 * appends its items through NovoItem. Builders that serve both layouts take Versao and hold back
 * certain fields and items below 400, because the same code must also give a valid 3.10 document.
 */
#pragma once
// The fixture models of the schema and round-trip tests: the documents of
// the frame's groups and, per layout, the documents of the item taxes (every
// ICMS group of the normal regime, of Simples Nacional and of monophasic
// fuel, the other taxes in each of their forms), of the specific products
// and of the tax-reform groups. Each is written without alerts and is valid
// against the schema package it names.
#include <string>
#include <vector>

#include "tests/nfe/writer/WriterTestSupport.h"

namespace quil::test {

// A new item numbered after the last, with the base document's product.
inline TDetCollectionItem& NovoItem(TNFe& NFe) {
  // Built on the first call and kept, so the base document is filled once and each new item starts
  // from the same product.
  static const TProd modelo = [] {
    TNFe base;
    PreencherBase(base, 400, 55);
    return base.Det.Items(0)->Prod;
  }();
  TDetCollectionItem& item = *NFe.Det.New();
  item.Prod = modelo;
  // Must follow the assignment, which overwrites the whole product, nItem included. Count already
  // includes the new item, so the first one gets 1.
  item.Prod.nItem = NFe.Det.Count();
  return item;
}

// The raw value of Currency is in ten-thousandths, hence the factor of 100: Valor(1800) is raw
// 180000, or 18.00. Values with three or four decimals need FromRaw directly, as 12345 for 1.2345,
// while Currency(25) takes whole units.
inline Currency Valor(int64_t Centesimos) { return Currency::FromRaw(Centesimos * 100); }

// --- ICMS --------------------------------------------------------------------------------

// Every value of the own operation, of the ST and of the poverty funds set.
inline void ICMSCompleto(TICMS& ICMS) {
  ICMS.modBC = TqmtDeterminacaoBaseIcms::dbiValorOperacao;
  ICMS.vBC = Valor(10000);
  ICMS.pRedBC = Valor(1000);
  ICMS.pICMS = Valor(1800);
  ICMS.vICMS = Valor(1800);
  ICMS.vBCFCP = Valor(10000);
  ICMS.pFCP = Valor(200);
  ICMS.vFCP = Valor(200);
  ICMS.modBCST = TqmtDeterminacaoBaseIcmsST::dbisMargemValorAgregado;
  // The ST figures follow from one another: 100.00 plus 40% gives the base of 140.00, 18% of it is
  // 25.20, and less the own 18.00 that leaves 7.20. The fund works alike: 2% of 140.00 is 2.80,
  // less 2.00 leaves 0.80. The two base reductions are set for their rows and do not enter these
  // sums.
  ICMS.pMVAST = Valor(4000);
  ICMS.pRedBCST = Valor(500);
  ICMS.vBCST = Valor(14000);
  ICMS.pICMSST = Valor(1800);
  ICMS.vICMSST = Valor(720);
  ICMS.vBCFCPST = Valor(14000);
  ICMS.pFCPST = Valor(200);
  ICMS.vFCPST = Valor(80);
}

// The ST retained before; from 4.00 with the poverty fund's and the
// effective values (ICMSST writes those in any layout).
inline void ICMSRetido(TICMS& ICMS, int Versao) {
  // 18% of 90.00 is 16.20; less the substitute's 11.00 that leaves 5.20 retained.
  ICMS.vBCSTRet = Valor(9000);
  ICMS.pST = Valor(1800);
  ICMS.vICMSSubstituto = Valor(1100);
  ICMS.vICMSSTRet = Valor(520);
  if (Versao < 400) return;
  ICMS.vBCFCPSTRet = Valor(9000);
  ICMS.pFCPSTRet = Valor(200);
  ICMS.vFCPSTRet = Valor(180);
  ICMS.pRedBCEfet = Valor(1000);
  ICMS.vBCEfet = Valor(9000);
  ICMS.pICMSEfet = Valor(1800);
  ICMS.vICMSEfet = Valor(1620);
}

inline TICMS& ItemICMS(TNFe& NFe, TqmtCSTIcms CST) {
  TICMS& icms = NovoItem(NFe).Imposto.ICMS;
  icms.CST = CST;
  return icms;
}

inline TICMS& ItemSimples(TNFe& NFe, TqmtCSOSNIcms CSOSN) {
  // Under Simples Nacional the CSOSN names the group; cst00 keeps the item apart from cst61, which
  // has its own group in any regime.
  TICMS& icms = ItemICMS(NFe, TqmtCSTIcms::cst00);
  icms.CSOSN = CSOSN;
  icms.orig = TqmtOrigemMercadoria::oeEstrangeiraImportacaoDireta;
  return icms;
}

// The normal-regime groups of both layouts. From 4.00 the monophasic ones
// too. The partition's values also stand in items of cst10 and cst90, whose
// groups do not have them.
inline void ItensICMSNormal(TNFe& NFe, int Versao) {
  using enum TqmtCSTIcms;
  ICMSCompleto(ItemICMS(NFe, cst00));

  for (const TqmtCSTIcms cst : {cst10, cstPart10}) {
    TICMS& st = ItemICMS(NFe, cst);
    ICMSCompleto(st);
    st.UFST = "PR";
    st.pBCOp = Valor(5000);
    st.vICMSSTDeson = Valor(100);
    st.motDesICMSST = TqmtMotivoDesoneracaoICMS::mdiOutros;
  }

  TICMS& c20 = ItemICMS(NFe, cst20);
  ICMSCompleto(c20);
  c20.vICMSDeson = Valor(300);
  c20.motDesICMS = TqmtMotivoDesoneracaoICMS::mdiOutros;
  c20.indDeduzDeson = TIndicadorEx::tieSim;

  TICMS& c30 = ItemICMS(NFe, cst30);
  ICMSCompleto(c30);
  c30.vICMSDeson = Valor(300);
  c30.motDesICMS = TqmtMotivoDesoneracaoICMS::mdiSuframa;

  TICMS& c40 = ItemICMS(NFe, cst40);
  c40.vICMSDeson = Valor(450);
  c40.motDesICMS = TqmtMotivoDesoneracaoICMS::mdiTaxi;
  c40.indDeduzDeson = TIndicadorEx::tieNao;
  ItemICMS(NFe, cst41);
  ItemICMS(NFe, cst50);

  TICMS& c51 = ItemICMS(NFe, cst51);
  ICMSCompleto(c51);
  if (Versao >= 400) c51.cBenefRBC = "SP123456";
  // Half of the operation's 18.00 is deferred: 9.00 goes to vICMSDif and 9.00 stays due, replacing
  // the vICMS that ICMSCompleto had set. The fund's 2.00 splits the same way into 1.00 and 1.00.
  c51.vICMSOp = Valor(1800);
  c51.pDif = Valor(5000);
  c51.vICMSDif = Valor(900);
  c51.vICMS = Valor(900);
  c51.pFCPDif = Valor(5000);
  c51.vFCPDif = Valor(100);
  c51.vFCPEfet = Valor(100);

  ICMSRetido(ItemICMS(NFe, cst60), Versao);

  TICMS& c70 = ItemICMS(NFe, cst70);
  ICMSCompleto(c70);
  c70.vICMSDeson = Valor(300);
  c70.motDesICMS = TqmtMotivoDesoneracaoICMS::mdiOutros;
  c70.vICMSSTDeson = Valor(100);
  c70.motDesICMSST = TqmtMotivoDesoneracaoICMS::mdiOutros;

  TICMS& c90 = ItemICMS(NFe, cst90);
  ICMSCompleto(c90);
  c90.vICMSDeson = Valor(300);
  c90.motDesICMS = TqmtMotivoDesoneracaoICMS::mdiOutros;
  c90.vICMSSTDeson = Valor(100);
  c90.motDesICMSST = TqmtMotivoDesoneracaoICMS::mdiOutros;
  c90.UFST = "PR";
  c90.pBCOp = Valor(5000);

  TICMS& p90 = ItemICMS(NFe, cstPart90);
  ICMSCompleto(p90);
  p90.UFST = "RJ";
  p90.pBCOp = Valor(4000);

  TICMS& r41 = ItemICMS(NFe, cstRep41);
  ICMSRetido(r41, Versao);
  r41.vBCSTDest = Valor(8000);
  r41.vICMSSTDest = Valor(960);
  // Before 4.00 cstRep60 is an ICMS60.
  TICMS& r60 = ItemICMS(NFe, cstRep60);
  ICMSRetido(r60, Versao);
  r60.vBCSTDest = Valor(8000);
  r60.vICMSSTDest = Valor(960);

  if (Versao < 400) return;
  TICMS& c02 = ItemICMS(NFe, cst02);
  // In the monophasic groups the tax is a quantity times a rate per unit, not a percentage: 100 at
  // 1.2345 gives 123.45. The four decimals of the rate are why it is given raw.
  c02.qBCMono = Valor(10000);
  c02.adRemICMS = Currency::FromRaw(12345);
  c02.vICMSMono = Valor(12345);
  TICMS& c15 = ItemICMS(NFe, cst15);
  c15.qBCMono = Valor(10000);
  c15.adRemICMS = Currency::FromRaw(12345);
  c15.vICMSMono = Valor(12345);
  // The retention has its own quantity and rate: 50 at 1.05 gives 52.50.
  c15.qBCMonoReten = Valor(5000);
  c15.adRemICMSReten = Currency::FromRaw(10500);
  c15.vICMSMonoReten = Valor(5250);
  c15.pRedAdRem = Valor(1000);
  c15.motRedAdRem = TmotRedAdRem::motOutros;
  TICMS& c53 = ItemICMS(NFe, cst53);
  c53.qBCMono = Valor(10000);
  c53.adRemICMS = Currency::FromRaw(12345);
  c53.vICMSMonoOp = Valor(12345);
  c53.pDif = Valor(500);
  // Given raw because 61.725 has three decimals, which Valor cannot express; the deferred and the
  // remaining part add up to the 123.45 of vICMSMonoOp.
  c53.vICMSMonoDif = Currency::FromRaw(617250);
  c53.vICMSMono = Currency::FromRaw(617250);
  TICMS& c61 = ItemICMS(NFe, cst61);
  c61.qBCMonoRet = Valor(10000);
  c61.adRemICMSRet = Currency::FromRaw(10500);
  c61.vICMSMonoRet = Valor(10500);
}

inline void ItensICMSSimples(TNFe& NFe, int Versao) {
  using enum TqmtCSOSNIcms;
  TICMS& s101 = ItemSimples(NFe, csosn101);
  s101.pCredSN = Valor(125);
  s101.vCredICMSSN = Valor(125);
  // These four share one group that holds nothing but origin and code, so the items stay as
  // ItemSimples makes them.
  for (TqmtCSOSNIcms csosn : {csosn102, csosn103, csosn300, csosn400}) ItemSimples(NFe, csosn);
  for (TqmtCSOSNIcms csosn : {csosn201, csosn202, csosn203}) {
    TICMS& st = ItemSimples(NFe, csosn);
    ICMSCompleto(st);
    // Only the group of csosn201 has rows for the credit; on the other two codes the writer has to
    // leave these values out for the document to validate.
    st.pCredSN = Valor(125);
    st.vCredICMSSN = Valor(125);
  }
  ICMSRetido(ItemSimples(NFe, csosn500), Versao);
  TICMS& s900 = ItemSimples(NFe, csosn900);
  ICMSCompleto(s900);
  s900.pCredSN = Valor(125);
  s900.vCredICMSSN = Valor(125);
  if (Versao < 400) return;
  // Monophasic fuel has its own group whatever the regime.
  TICMS& c61 = ItemICMS(NFe, TqmtCSTIcms::cst61);
  c61.qBCMonoRet = Valor(10000);
  c61.adRemICMSRet = Currency::FromRaw(10500);
  c61.vICMSMonoRet = Valor(10500);
}

// A document of the layout whose items the fixture adds.
inline void SemItens(TNFe& NFe, int Versao, TqmtCRT CRT = TqmtCRT::crtRegimeNormal) {
  PreencherBase(NFe, Versao, 55);
  // PreencherBase brings an item of its own; clearing it lets NovoItem number the fixture's items
  // from 1.
  NFe.Det.Clear();
  NFe.Emit.CRT = CRT;
  // From 4.00 a note of model 55 carries payments too; in the layouts before it they belong to the
  // NFC-e.
  if (Versao >= 400) AdicionarPagamento(NFe, TqmtFormaPagamento::fpDinheiro, Currency(25));
}

// --- The other taxes and the item groups ------------------------------------------------

inline void ItensTributos(TNFe& NFe, int Versao) {
  using enum TqmtCstPis;
  using enum TqmtCstCofins;
  // An import, taxed by IPI's rate.
  TDetCollectionItem& importacao = NovoItem(NFe);
  importacao.Prod.CFOP = "3102";
  TIPI& ipi = importacao.Imposto.IPI;
  ipi.CST = TqmtCstIpi::ipi50;
  ipi.clEnq = "CIG01";
  ipi.CNPJProd = CNPJDestinatario;
  ipi.cSelo = "SELO-001";
  ipi.qSelo = 12;
  ipi.vBC = Valor(10000);
  ipi.pIPI = Valor(1000);
  ipi.vIPI = Valor(1000);
  TII& ii = importacao.Imposto.II;
  ii.vBc = Valor(10000);
  ii.vDespAdu = Valor(500);
  ii.vII = Valor(1200);

  // IPI, PIS and COFINS by quantity.
  TDetCollectionItem& quantidade = NovoItem(NFe);
  TIPI& ipiQtde = quantidade.Imposto.IPI;
  ipiQtde.CST = TqmtCstIpi::ipi99;
  ipiQtde.cEnq = "301";
  // By quantity, the amount is units times the value per unit: 10 at 1.50 is 15.00 for IPI, 10 at
  // 0.80 is 8.00 for PIS and 10 at 3.60 is 36.00 for COFINS. No base or percentage is set here,
  // which would belong to the other form of these groups.
  ipiQtde.qUnid = Valor(1000);
  ipiQtde.vUnid = Currency::FromRaw(15000);
  ipiQtde.vIPI = Valor(1500);
  quantidade.Imposto.PIS.CST = pis03;
  quantidade.Imposto.PIS.qBCProd = Valor(1000);
  quantidade.Imposto.PIS.vAliqProd = Currency::FromRaw(8000);
  quantidade.Imposto.PIS.vPIS = Valor(800);
  quantidade.Imposto.COFINS.CST = cof03;
  quantidade.Imposto.COFINS.qBCProd = Valor(1000);
  quantidade.Imposto.COFINS.vAliqProd = Currency::FromRaw(36000);
  quantidade.Imposto.COFINS.vCOFINS = Valor(3600);

  // Not taxed.
  TDetCollectionItem& naoTributado = NovoItem(NFe);
  naoTributado.Imposto.IPI.CST = TqmtCstIpi::ipi53;
  naoTributado.Imposto.PIS.CST = pis07;
  naoTributado.Imposto.COFINS.CST = cof07;

  // Other operations by rate, with the substitution groups by rate.
  TDetCollectionItem& outrasAliquota = NovoItem(NFe);
  TImposto& oa = outrasAliquota.Imposto;
  oa.PIS.CST = pis49;
  oa.PIS.vBC = Valor(2500);
  oa.PIS.pPIS = Valor(165);
  oa.PIS.vPIS = Currency::FromRaw(41300);
  oa.COFINS.CST = cof49;
  oa.COFINS.vBC = Valor(2500);
  oa.COFINS.pCOFINS = Valor(760);
  oa.COFINS.vCOFINS = Valor(190);
  oa.PISST.vBc = Valor(2500);
  oa.PISST.pPis = Valor(165);
  oa.PISST.vPIS = Currency::FromRaw(41300);
  oa.PISST.indSomaPISST = TIndSomaPISST::ispPISSTCompoe;
  oa.COFINSST.vBC = Valor(2500);
  oa.COFINSST.pCOFINS = Valor(760);
  oa.COFINSST.vCOFINS = Valor(190);
  oa.COFINSST.indSomaCOFINSST = TIndSomaCOFINSST::iscCOFINSSTNaoCompoe;

  // Other operations by quantity, with the substitution groups by quantity.
  TDetCollectionItem& outrasQuantidade = NovoItem(NFe);
  TImposto& oq = outrasQuantidade.Imposto;
  oq.PIS.CST = pis99;
  oq.PIS.qBCProd = Valor(200);
  oq.PIS.vAliqProd = Currency::FromRaw(8000);
  oq.PIS.vPIS = Valor(160);
  oq.COFINS.CST = cof99;
  oq.COFINS.qBCProd = Valor(200);
  oq.COFINS.vAliqProd = Currency::FromRaw(36000);
  oq.COFINS.vCOFINS = Valor(720);
  oq.PISST.qBCProd = Valor(200);
  oq.PISST.vAliqProd = Currency::FromRaw(8000);
  oq.PISST.vPIS = Valor(160);
  oq.COFINSST.qBCProd = Valor(200);
  oq.COFINSST.vAliqProd = Currency::FromRaw(36000);
  oq.COFINSST.vCOFINS = Valor(720);

  // A sale to a final consumer of another state.
  TICMSUFDest& uf = NovoItem(NFe).Imposto.ICMSUFDest;
  uf.vBCUFDest = Valor(2500);
  uf.vBCFCPUFDest = Valor(2500);
  uf.pFCPUFDest = Valor(200);
  uf.pICMSUFDest = Valor(1800);
  uf.pICMSInter = Valor(1200);
  // The whole difference between 18% and 12% goes to the destination state: 6% of 25.00 is 1.50.
  // The fund's 2% adds 0.50 in a field of its own.
  uf.pICMSInterPart = Valor(10000);
  uf.vFCPUFDest = Valor(50);
  uf.vICMSUFDest = Valor(150);

  // Returned goods; from 4.00 the item's observations and presumed credits.
  TDetCollectionItem& devolucao = NovoItem(NFe);
  devolucao.pDevol = Valor(5000);
  devolucao.vIPIDevol = Valor(500);
  if (Versao >= 400) {
    devolucao.obsCont.xCampo = "LOTE";
    devolucao.obsCont.xTexto = "LOTE 77";
    devolucao.obsFisco.xCampo = "REGIME";
    devolucao.obsFisco.xTexto = "ESPECIAL";
    // One code has eight characters and the other ten, so both lengths have to pass the writer and
    // the schema.
    for (const char* codigo : {"SP000001", "SP00000002"}) {
      TCredPresumidoCollectionItem& credito = *devolucao.Prod.CredPresumido->New();
      credito.cCredPresumido = codigo;
      credito.pCredPresumido = 2.5;
      credito.vCredPresumido = 0.63;
    }
  }

  // A service.
  TDetCollectionItem& servico = NovoItem(NFe);
  servico.Prod.CFOP = "5933";
  TISSQN& issqn = servico.Imposto.ISSQN;
  issqn.vBC = Valor(2500);
  issqn.vAliq = Valor(500);
  issqn.vISSQN = Currency::FromRaw(12500);
  issqn.cMunFG = 3550308;
  issqn.cListServ = "14.01";
  issqn.vDeducao = Valor(100);
  issqn.vOutro = Valor(100);
  issqn.vDescIncond = Valor(100);
  issqn.vDescCond = Valor(100);
  issqn.vISSRet = Valor(100);
  issqn.indISS = TqmtindISS::iiExigivel;
  issqn.cServico = "1401";
  issqn.cMun = 3550308;
  issqn.cPais = 1058;
  issqn.nProcesso = "PROC-2024-9";
  issqn.indIncentivo = TqmtindIncentivo::iiNao;
}

// --- The specific products ----------------------------------------------------------------

inline void ItensProdutos(TNFe& NFe, int Versao) {
  // Each kind of specific product gets an item of its own, because the layout lets a product hold
  // just one of the vehicle, medicine, weapon and fuel groups.
  TveicProd& v = NovoItem(NFe).Prod.veicProd;
  v.tpOP = TqmtTipoOperacao::toFaturamentoDireto;
  v.chassi = "9BWZZZ377VT004251";
  v.cCor = "1";
  v.xCor = "PRATA";
  v.pot = "150";
  v.Cilin = "1600";
  v.pesoL = "1200";
  v.pesoB = "1300";
  v.nSerie = "123456";
  v.tpComb = "16";
  v.nMotor = "MOTOR123";
  v.CMT = "0001.5000";
  v.dist = "2500";
  v.anoMod = 2024;
  v.anoFab = 2023;
  v.tpPint = "M";
  v.tpVeic = 6;
  v.espVeic = 1;
  v.VIN = "N";
  v.condVeic = TqmtCondicaoVeiculo::cvAcabado;
  v.cMod = "123456";
  v.cCorDENATRAN = "02";
  v.lota = 5;
  v.tpRest = 0;

  // One medicine from 4.00, two batches of it below.
  TMedCollection& medicamentos = NovoItem(NFe).Prod.med;
  for (int i = 0; i < (Versao >= 400 ? 1 : 2); ++i) {
    TMedCollectionItem& med = *medicamentos.New();
    med.cProdANVISA = "1234567890123";
    med.nLote = "LOTE-" + std::to_string(i + 1);
    med.qLote = Currency::FromRaw(125000);
    med.dFab = EncodeDate(2024, 1, 2);
    med.dVal = EncodeDate(2026, 1, 2);
    med.vPMC = Currency::FromRaw(199000);
  }

  TArmaCollection& armas = NovoItem(NFe).Prod.arma;
  for (const char* serie : {"SN-0001", "SN-0002"}) {
    TArmaCollectionItem& arma = *armas.New();
    arma.tpArma = TqmtTipoArma::taUsoRestrito;
    arma.nSerie = serie;
    arma.nCano = "CANO-01";
    arma.descr = "PISTOLA CALIBRE 380";
  }

  // Liquefied gas with its shares (a share of exactly 100 has two
  // decimals), the contribution, the pump readings and the origins.
  TComb& glp = NovoItem(NFe).Prod.comb;
  glp.cProdANP = Versao >= 400 ? 210203001 : 320102001;
  glp.descANP = "GLP";
  glp.pGLP = Currency(100);
  glp.pGNn = Currency::FromRaw(605000);
  glp.pGNi = Currency::FromRaw(395000);
  glp.vPart = Valor(1050);
  glp.CODIF = "123456789";
  glp.qTemp = Currency::FromRaw(10005000);
  glp.UFcons = "SP";
  glp.CIDE.qBCProd = Valor(100000);
  glp.CIDE.vAliqProd = Currency::FromRaw(1000);
  glp.CIDE.vCIDE = Valor(10000);
  glp.encerrante.nBico = 1;
  glp.encerrante.nBomba = 2;
  glp.encerrante.nTanque = 3;
  glp.encerrante.vEncIni = Currency::FromRaw(10001230);
  glp.encerrante.vEncFin = Currency::FromRaw(20005000);
  if (Versao >= 400) {
    glp.pBio = Valor(1200);
    // The origins split the fuel into 60 and 40, together 100. The first leaves indImport at its
    // default and the second marks itself as imported.
    TorigCombCollectionItem& nacional = *glp.origComb->New();
    nacional.cUFOrig = 35;
    nacional.pOrig = Valor(6000);
    TorigCombCollectionItem& importado = *glp.origComb->New();
    importado.indImport = TindImport::iiImportado;
    importado.cUFOrig = 41;
    importado.pOrig = Valor(4000);
  }

  // The plain counterpart of glp: with only code, description and state set, the shares, CIDE and
  // pump readings have to stay out.
  TComb& gasolina = NovoItem(NFe).Prod.comb;
  gasolina.cProdANP = 320102001;
  gasolina.descANP = "GASOLINA C COMUM";
  gasolina.UFcons = "PR";
}

// --- The tax reform -----------------------------------------------------------------------

inline void SeletivoCompleto(TgIS& IS) {
  IS.CSTIS = TCSTIS::cstis000;
  IS.cClassTribIS = TcClassTribIS::ctis000001;
  // 10% of this base is the 2.5 of vIS, which the reform documents repeat in ISTot. The base also
  // decides whether the group is written, so a test that wants it gone sets it to 0 after this
  // call.
  IS.vBCIS = 25;
  IS.pIS = 10;
  IS.pISEspec = 1.5;
  IS.uTrib = "UN";
  IS.qTrib = 2;
  IS.vIS = 2.5;
}

inline void TotaisMonofasicos(TIBSCBSTot& Tot) {
  // Without this base the writer leaves out the whole group of totals, single-phase values
  // included, so it is set although gIBS and gCBS stay empty.
  Tot.vBCIBSCBS = 25;
  Tot.gMono.vIBSMono = 1.23;
  Tot.gMono.vCBSMono = 4.56;
  Tot.gMono.vIBSMonoReten = 0.5;
  Tot.gMono.vCBSMonoReten = 0.75;
  Tot.gMono.vIBSMonoRet = 0.1;
  Tot.gMono.vCBSMonoRet = 0.2;
}

// The reform groups whose shape the later package shares: the selective
// tax, the transfer of credit, the referenced document, the totals with the
// single-phase values only, and the identification's new fields.
inline void NFe400Reforma(TNFe& NFe) {
  SemItens(NFe, 400);
  NFe.Ide.cMunFGIBS = 3550308;
  NFe.Ide.tpNFDebito = TtpNFDebito::tdAnulacao;
  TDetCollectionItem& item = NovoItem(NFe);
  SeletivoCompleto(item.Imposto.ISel);
  TIBSCBS& ibscbs = item.Imposto.IBSCBS;
  ibscbs.CST = TCSTIBSCBS::cst800;
  ibscbs.cClassTrib = TcClassTrib::ct800001;
  // cst800 lets the transfer of credit be written. gIBSCBS and gIBSCBSMono have to stay empty,
  // since either would take its place.
  ibscbs.gTransfCred.vIBS = 1.5;
  ibscbs.gTransfCred.vCBS = 2.25;
  item.vItem = Currency(25);
  item.DFeReferenciado.chaveAcesso = ChaveReferenciada();
  item.DFeReferenciado.nItem = 3;
  NFe.Total.ISTot.vIS = 2.5;
  TotaisMonofasicos(NFe.Total.IBSCBSTot);
  // The item's 25 plus the selective tax of 2.5.
  NFe.Total.vNFTot = 27.5;
}

// gIBSUF, gIBSMun and gCBS differ in their values only.
template <class TGrupo>
void ParcelaCompleta(TGrupo& Parcela, double Aliquota, double Valor) {
  // Inside this template Valor is the amount passed in and hides the function of that name, so
  // amounts here are plain doubles.
  Parcela.gDif.pDif = 10;
  Parcela.gDif.vDif = 0.01;
  Parcela.gDevTrib.vDevTrib = 0.05;
  Parcela.gRed.pRedAliq = 60;
  Parcela.gRed.pAliqEfet = 0.04;
  // The member names tell the three groups apart at compile time, and only the matching branch is
  // compiled for a type. One with neither IBS rate falls to the last branch and does not compile
  // unless it has pCBS and vCBS.
  if constexpr (requires { Parcela.pIBSUF; }) {
    Parcela.pIBSUF = Aliquota;
    Parcela.vIBSUF = Valor;
  } else if constexpr (requires { Parcela.pIBSMun; }) {
    Parcela.pIBSMun = Aliquota;
    Parcela.vIBSMun = Valor;
  } else {
    Parcela.pCBS = Aliquota;
    Parcela.vCBS = Valor;
  }
}

// The reform groups of the earlier technical note, in the package that
// still has their shape: the regular calculation with every sub-group and
// the single-phase calculation with every block.
inline void NFe400ReformaIBSCBS(TNFe& NFe) {
  SemItens(NFe, 400);
  TDetCollectionItem& regular = NovoItem(NFe);
  SeletivoCompleto(regular.Imposto.ISel);
  TIBSCBS& r = regular.Imposto.IBSCBS;
  r.CST = TCSTIBSCBS::cst200;
  r.cClassTrib = TcClassTrib::ct200001;
  r.gIBSCBS.vBC = 25;
  // The amounts follow the rates after the 60% reduction: 0.9 becomes 0.36, and 0.36% of 25 is
  // 0.09. The state's 0.1 becomes 0.04, the pAliqEfet that ParcelaCompleta gives all three parts.
  ParcelaCompleta(r.gIBSCBS.gIBSUF, 0.1, 0.01);
  ParcelaCompleta(r.gIBSCBS.gIBSMun, 0.05, 0.01);
  ParcelaCompleta(r.gIBSCBS.gCBS, 0.9, 0.09);
  TgTribRegular& tr = r.gIBSCBS.gTribRegular;
  tr.CSTReg = TCSTIBSCBS::cst000;
  tr.cClassTribReg = TcClassTrib::ct000001;
  // This rate is the one that brings gTribRegular. Each amount is its rate in percent of the base
  // 25, rounded to cents: 0.1% gives 0.025, hence 0.03, and 0.9% gives 0.225, hence 0.23.
  tr.pAliqEfetRegIBSUF = 0.1;
  tr.vTribRegIBSUF = 0.03;
  tr.pAliqEfetRegIBSMun = 0.05;
  tr.vTribRegIBSMun = 0.01;
  tr.pAliqEfetRegCBS = 0.9;
  tr.vTribRegCBS = 0.23;
  r.gIBSCBS.gIBSCredPres.cCredPres = TcCredPres::cp00;
  r.gIBSCBS.gIBSCredPres.pCredPres = 1;
  r.gIBSCBS.gIBSCredPres.vCredPres = 0.25;
  r.gIBSCBS.gCBSCredPres.cCredPres = TcCredPres::cp00;
  r.gIBSCBS.gCBSCredPres.pCredPres = 2;
  // The IBS credit above carries vCredPres and this one the value under a suspensive condition, so
  // both forms occur.
  r.gIBSCBS.gCBSCredPres.vCredPresCondSus = 0.5;

  TgIBSCBSMono& m = NovoItem(NFe).Imposto.IBSCBS.gIBSCBSMono;
  // Items counts from 0, so Items(1) is the item just added, the one m refers into. Adding another
  // item before it would send the codes to the wrong one.
  NFe.Det.Items(1)->Imposto.IBSCBS.CST = TCSTIBSCBS::cst620;
  NFe.Det.Items(1)->Imposto.IBSCBS.cClassTrib = TcClassTrib::ct620001;
  m.qBCMono = 100;
  m.adRemIBS = 1.2345;
  m.adRemCBS = 0.5;
  m.vIBSMono = 123.45;
  m.vCBSMono = 50;
  m.qBCMonoReten = 50;
  m.adRemIBSReten = 1.1;
  m.vIBSMonoReten = 55;
  m.adRemCBSReten = 0.4;
  m.vCBSMonoReten = 20;
  m.qBCMonoRet = 30;
  m.adRemIBSRet = 1;
  m.vIBSMonoRet = 30;
  m.adRemCBSRet = 0.3;
  m.vCBSMonoRet = 9;
  m.pDifIBS = 12.5;
  m.vIBSMonoDif = 15.43;
  m.pDifCBS = 7.25;
  m.vCBSMonoDif = 3.63;
  // The item's total is its own tax less the deferred part: 12.5% of 123.45 is 15.43, leaving
  // 108.02, and for CBS 7.25% of 50 is 3.63, leaving 46.37. The Reten and Ret values do not enter
  // it.
  m.vTotIBSMonoItem = 108.02;
  m.vTotCBSMonoItem = 46.37;

  NFe.Total.ISTot.vIS = 2.5;
  TotaisMonofasicos(NFe.Total.IBSCBSTot);
}

// A document of the layout and regime whose items Itens adds.
template <void (*Itens)(TNFe&, int), int Versao, TqmtCRT CRT = TqmtCRT::crtRegimeNormal>
void Documento(TNFe& NFe) {
  // The frame has to come first: SemItens clears the items, so the reverse order would lose what
  // Itens added.
  SemItens(NFe, Versao, CRT);
  Itens(NFe, Versao);
}

// --- The list ------------------------------------------------------------------------------

struct TFixture {
  // Becomes part of the test's name, so it must be unique in the list and hold only characters
  // gtest accepts there, with no blanks or dots.
  std::string Nome;
  // A plain function pointer can carry no layout or regime, which is why Documento takes them as
  // template arguments: each combination is a function of its own.
  void (*Preencher)(TNFe&);
  // Package and file are both needed to find a schema: nfe_v4.00.xsd occurs in three of the
  // packages listed below.
  std::string Pacote;
  std::string Esquema;
};

inline std::ostream& operator<<(std::ostream& os, const TFixture& f) { return os << f.Nome; }

inline const std::vector<TFixture>& Fixtures() {
  // An entry added here is picked up by FixtureTest, which validates it, expects no alerts, and
  // reads it back and writes it again.
  static const std::vector<TFixture> fixtures{
      {"NFe400Completa", NFe400Completa, "PL_009_V4", "nfe_v4.00.xsd"},
      {"NFeProc400", NFeProc400, "PL_009_V4", "procNFe_v4.00.xsd"},
      {"NFCe400", NFCe400, "PL_009_V4", "nfe_v4.00.xsd"},
      {"NFe310", NFe310, "PL_009_V4", "nfe_v3.10.xsd"},
      {"NFCe310", NFCe310, "PL_009_V4", "nfe_v3.10.xsd"},
      {"NFeProc310", NFeProc310, "PL_009_V4", "procNFe_v3.10.xsd"},
      {"NFe400Defensivos", NFe400Defensivos, "PL_010_V1.30", "nfe_v4.00.xsd"},
      {"NFe400GuiaTransito", NFe400GuiaTransito, "PL_010_V1.30", "nfe_v4.00.xsd"},
      {"NFe400ICMSNormal", Documento<ItensICMSNormal, 400>, "PL_009_V4", "nfe_v4.00.xsd"},
      {"NFe310ICMSNormal", Documento<ItensICMSNormal, 310>, "PL_009_V4", "nfe_v3.10.xsd"},
      {"NFe400ICMSSimples", Documento<ItensICMSSimples, 400, TqmtCRT::crtSimplesNacional>, "PL_009_V4",
       "nfe_v4.00.xsd"},
      {"NFe310ICMSSimples", Documento<ItensICMSSimples, 310, TqmtCRT::crtSimplesNacional>, "PL_009_V4",
       "nfe_v3.10.xsd"},
      {"NFe400Tributos", Documento<ItensTributos, 400>, "PL_009_V4", "nfe_v4.00.xsd"},
      {"NFe310Tributos", Documento<ItensTributos, 310>, "PL_009_V4", "nfe_v3.10.xsd"},
      {"NFe400Produtos", Documento<ItensProdutos, 400>, "PL_009_V4", "nfe_v4.00.xsd"},
      {"NFe310Produtos", Documento<ItensProdutos, 310>, "PL_009_V4", "nfe_v3.10.xsd"},
      {"NFe400Reforma", NFe400Reforma, "PL_010_V1.30", "nfe_v4.00.xsd"},
      {"NFe400ReformaIBSCBS", NFe400ReformaIBSCBS, "PL_010b_NT2025_002_v1.10", "nfe_v4.00.xsd"},
  };
  return fixtures;
}
// The options of the fixtures' runs: the signature block with placeholders
// the schema accepts, and the technical responsible's code.
inline void OpcoesDasFixtures(TNFeXmlWriter& Writer) {
  // The round trip's second write has to use these same options, or its bytes would differ from
  // the first.
  AssinaturaFicticia(Writer);
  Writer.SetIdCSRT(1);
  Writer.SetCSRT("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO");
}

// A fixture's model, signed with placeholders, written with the fixtures'
// options.
inline TEscrita EscreverFixture(const TFixture& Fixture, TNFe& NFe) {
  // Filling comes first, so the signature values below replace whatever a fixture may have set.
  // The model belongs to the caller and stays filled after the call.
  Fixture.Preencher(NFe);
  NFe.signature.DigestValue = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  NFe.signature.SignatureValue = "AAAA";
  NFe.signature.X509Certificate = "AAAA";
  return Escrever(NFe, OpcoesDasFixtures);
}

}  // namespace quil::test
