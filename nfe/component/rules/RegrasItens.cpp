// The walk over the items: each item's rules, then its share of the sums the
// totals are compared with.
#include <string_view>

#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilMath.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/rules/detail/MensagensRegras.h"
#include "nfe/component/rules/detail/Validacao.h"

namespace quil::regras {

namespace {

using TF = TqmtFinalidadeNFe;
using TP = TqmtPresencaComprador;
using TC = TqmtCSTIcms;

// The fuel product code of LPG.
constexpr int GLP = 210203001;

// A text search, not a list: an empty CFOP is not found, a part of a listed
// code is.
constexpr std::string_view CFOPsNFCe = "XXXX,5101,5102,5103,5104,5115,5405,5656,5667,5933,5949";

// Operations with medicines that need no traced batch.
constexpr std::string_view CFOPsMedicamentoSemRastro[] = {"5922", "6922", "5118", "6118",
                                                          "5119", "6119", "5120", "6120"};

// The whole code must match, without trimming or a search inside longer text: "5922" is found,
// while "592" and an empty CFOP are not. Rule 873 then goes on to ask for a batch.
bool CFOPMedicamentoSemRastro(std::string_view CFOP) {
  for (std::string_view cfop : CFOPsMedicamentoSemRastro)
    if (cfop == CFOP) return true;
  return false;
}

// The test for empty has to come first, since front() on an empty string is undefined. One import
// item, such as CFOP "3102", fails rule 743 on an NFC-e and, through Somar, turns off rule 610 for
// the whole document.
bool Importacao(const TProd& Prod) { return !Prod.CFOP.empty() && Prod.CFOP.front() == '3'; }

// Beyond the tolerance of a cent.
bool DifereDoProduto(Currency Valor, double Produto) { return ComparaValor(Valor.ToDouble(), Produto, 0.01) != 0; }

// A GTIN is given: neither empty nor "SEM GTIN".
bool ComGTIN(std::string_view Codigo) { return !Branco(Codigo) && Codigo != "SEM GTIN"; }
// Blank text and "SEM GTIN" both count as no code here. Rules 885 and 886 use this on one field
// after ComGTIN has accepted the other.
bool SemGTIN(std::string_view Codigo) {
  const std::string codigo = Trim(Codigo);
  return codigo.empty() || codigo == "SEM GTIN";
}

// Applied to every item of every model and layout. A service is let off, which covers the NCM
// "00", since ValidarItem marks that as a service; "0101" on goods has four characters and fails.
constexpr TRegra<TItemValidado> RegrasNCM[] = {
    {777, [](const TValidacao&, const TItemValidado& i) { return !i.bServico && Length(Trim(i.Det.Prod.NCM)) < 8; },
     R777},
};

// Applied only when v.NFCe() holds. In this and the other tables a test returns true when the rule
// is broken, so an added rule must describe the failure and not the valid case.
constexpr TRegra<TItemValidado> RegrasItemNFCe[] = {
    {383,
     [](const TValidacao&, const TItemValidado& i) {
       using S = TqmtCSOSNIcms;
       return UmDe(i.Det.Imposto.ICMS.CSOSN, S::csosn101, S::csosn201, S::csosn202, S::csosn203);
     },
     R383},
    {766,
     [](const TValidacao&, const TItemValidado& i) {
       // cst51 stands here and in rule 740, so one item with it breaks both.
       return UmDe(i.Det.Imposto.ICMS.CST, TC::cst10, TC::cst30, TC::cst50, TC::cst51, TC::cst70);
     },
     R766},
    {725,
     [](const TValidacao&, const TItemValidado& i) {
       // Only the digits are searched for, so "5.102" passes as "5102". The empty text needs its
       // own test because find returns 0 for it, which would read as found.
       const std::string cfop = OnlyNumber(i.Det.Prod.CFOP);
       return cfop.empty() || CFOPsNFCe.find(cfop) == std::string_view::npos;
     },
     R725},
    {774,
     [](const TValidacao&, const TItemValidado& i) {
       return i.Det.Prod.IndTot == TqmtIndicadorTotal::itNaoSomaTotalNFe;
     },
     R774},
    {736, [](const TValidacao&, const TItemValidado& i) { return !i.Det.Prod.veicProd.chassi.empty(); }, R736},
    {738, [](const TValidacao&, const TItemValidado& i) { return i.Det.Prod.arma.Count() > 0; }, R738},
    {348, [](const TValidacao&, const TItemValidado& i) { return !i.Det.Prod.nRECOPI.empty(); }, R348},
    {740, [](const TValidacao&, const TItemValidado& i) { return i.Det.Imposto.ICMS.CST == TC::cst51; }, R740},
    {741,
     [](const TValidacao&, const TItemValidado& i) {
       return UmDe(i.Det.Imposto.ICMS.CST, TC::cstPart10, TC::cstPart90);
     },
     R741},
    {742,
     [](const TValidacao&, const TItemValidado& i) {
       // Any one filled field counts as the group being present, even cEnq with all amounts at
       // zero. The comparison is with != 0, so a negative amount counts too, unlike in rules 743,
       // 746 and 749.
       const TIPI& ipi = i.Det.Imposto.IPI;
       return !ipi.cEnq.empty() || ipi.vBC != 0 || ipi.qUnid != 0 || ipi.vUnid != 0 || ipi.pIPI != 0 || ipi.vIPI != 0;
     },
     R742},
    {743,
     [](const TValidacao&, const TItemValidado& i) {
       // The CFOP is enough by itself: an item with "3102" and no import tax at all still fails.
       const TII& ii = i.Det.Imposto.II;
       return ii.vBc > 0 || ii.vDespAdu > 0 || ii.vII > 0 || ii.vIOF > 0 || Importacao(i.Det.Prod);
     },
     R743},
    {746,
     [](const TValidacao&, const TItemValidado& i) {
       const TPISST& st = i.Det.Imposto.PISST;
       return st.vBc > 0 || st.pPis > 0 || st.qBCProd > 0 || st.vAliqProd > 0 || st.vPIS > 0;
     },
     R746},
    {749,
     [](const TValidacao&, const TItemValidado& i) {
       const TCOFINSST& st = i.Det.Imposto.COFINSST;
       return st.vBC > 0 || st.pCOFINS > 0 || st.qBCProd > 0 || st.vAliqProd > 0 || st.vCOFINS > 0;
     },
     R749},
};

// Unit prices are doubles, so their products are too.
constexpr TRegra<TItemValidado> RegrasItem[] = {
    {629,
     [](const TValidacao& v, const TItemValidado& i) {
       // With a unit price of 1.234 and a quantity of 3 the product is 3.702, so a vProd of 3.70
       // passes and 3.75 fails. Documents of another purpose than fnNormal skip the check.
       const TProd& p = i.Det.Prod;
       return v.NFe.Ide.finNFe == TF::fnNormal && DifereDoProduto(p.vProd, p.vUnCom * p.qCom.ToDouble());
     },
     R629},
    {630,
     [](const TValidacao& v, const TItemValidado& i) {
       // The same vProd is held against the taxable unit, so both units must lead to one value: 2
       // at 12.00 and 24 at 1.00 each give 24.00.
       const TProd& p = i.Det.Prod;
       return v.NFe.Ide.finNFe == TF::fnNormal && DifereDoProduto(p.vProd, p.vUnTrib * p.qTrib.ToDouble());
     },
     R630},
    {528,
     [](const TValidacao& v, const TItemValidado& i) {
       // pICMS is a percentage, hence the division by 100: a base of 200.00 at 18 must give 36.00.
       // Other CST values than these four are not checked.
       const TICMS& icms = i.Det.Imposto.ICMS;
       return UmDe(icms.CST, TC::cst00, TC::cst10, TC::cst20, TC::cst70) && v.NFe.Ide.finNFe == TF::fnNormal &&
              DifereDoProduto(icms.vICMS, icms.vBC.ToDouble() * icms.pICMS.ToDouble() / 100);
     },
     R528},
    {625,
     [](const TValidacao& v, const TItemValidado& i) {
       return i.Det.Imposto.ICMS.motDesICMS == TqmtMotivoDesoneracaoICMS::mdiSuframa && v.NFe.Dest.ISUF.empty();
     },
     R625},
    {530,
     [](const TValidacao& v, const TItemValidado& i) {
       // The test reads the ISSQN fields and not bServico, so goods with a single one of them
       // filled also need the issuer's IM.
       const TISSQN& iss = i.Det.Imposto.ISSQN;
       return v.NFe.Emit.IM.empty() &&
              (iss.vBC > 0 || iss.vAliq > 0 || iss.vISSQN > 0 || iss.cMunFG > 0 || !iss.cListServ.empty());
     },
     R530},
    {287,
     [](const TValidacao&, const TItemValidado& i) {
       // Zero or less means no town was given, which is accepted; only a positive code has to pass
       // the check.
       const int cMunFG = i.Det.Imposto.ISSQN.cMunFG;
       return cMunFG > 0 && !DFeUtil::ValidarMunicipio(cMunFG);
     },
     R287},
};

// Applied only when v.Versao4() holds. The GTIN rules work in both directions, so cEAN and
// cEANTrib must be given together or not at all, and rule 889 adds that cEAN may not be blank: an
// item without a code has to say "SEM GTIN".
constexpr TRegra<TItemValidado> RegrasItem4[] = {
    {611,
     [](const TValidacao&, const TItemValidado& i) {
       // ComGTIN guards the call, so that "SEM GTIN" and blank text are not judged as numbers.
       return ComGTIN(i.Det.Prod.cEAN) && !DFeUtil::ValidarGTIN(i.Det.Prod.cEAN);
     },
     R611},
    {882,
     [](const TValidacao&, const TItemValidado& i) {
       return ComGTIN(i.Det.Prod.cEAN) && !DFeUtil::ValidarPrefixoGTIN(i.Det.Prod.cEAN);
     },
     R882},
    {885,
     [](const TValidacao&, const TItemValidado& i) { return ComGTIN(i.Det.Prod.cEAN) && SemGTIN(i.Det.Prod.cEANTrib); },
     R885},
    {612,
     [](const TValidacao&, const TItemValidado& i) {
       return ComGTIN(i.Det.Prod.cEANTrib) && !DFeUtil::ValidarGTIN(i.Det.Prod.cEANTrib);
     },
     R612},
    {884,
     [](const TValidacao&, const TItemValidado& i) {
       return ComGTIN(i.Det.Prod.cEANTrib) && !DFeUtil::ValidarPrefixoGTIN(i.Det.Prod.cEANTrib);
     },
     R884},
    {886,
     [](const TValidacao&, const TItemValidado& i) { return ComGTIN(i.Det.Prod.cEANTrib) && SemGTIN(i.Det.Prod.cEAN); },
     R886},
    {889, [](const TValidacao&, const TItemValidado& i) { return Branco(i.Det.Prod.cEAN); }, R889},
    {879,
     [](const TValidacao&, const TItemValidado& i) {
       // The maker's CNPJ is demanded for ieNaoRelevante only, but rule 489 checks it wherever it
       // is filled in.
       return i.Det.Prod.indEscala == TqmtIndEscala::ieNaoRelevante && i.Det.Prod.CNPJFab.empty();
     },
     R879},
    {489,
     [](const TValidacao&, const TItemValidado& i) {
       return !i.Det.Prod.CNPJFab.empty() && !DFeUtil::ValidarCNPJ(i.Det.Prod.CNPJFab);
     },
     R489},
    {854,
     [](const TValidacao&, const TItemValidado& i) {
       // The unit is put in upper case first, so "kg" passes as well as "KG".
       return i.Det.Prod.comb.cProdANP == GLP && UpperCase(i.Det.Prod.uTrib) != "KG";
     },
     R854},
};

// Applied once for each batch of an item. Equal dates pass both rules: a batch may be made on the
// day of issue and may expire on the day it was made.
constexpr TRegra<TItemValidado, TRastroCollectionItem> RegrasLote[] = {
    {877,
     [](const TValidacao& v, const TItemValidado&, const TRastroCollectionItem& r) { return r.dFab > v.NFe.Ide.dEmi; },
     R877},
    {870, [](const TValidacao&, const TItemValidado&, const TRastroCollectionItem& r) { return r.dVal < r.dFab; },
     R870},
};

constexpr TRegra<TItemValidado, TMedCollectionItem> RegrasMedicamento[] = {
    {873,
     [](const TValidacao& v, const TItemValidado& i, const TMedCollectionItem& m) {
       // Every condition must hold for the rule to fail, so each one after the first two is an
       // exemption: the purpose, a sale by internet or telephone, a listed CFOP, or a document
       // that is not outgoing.
       const TIde& ide = v.NFe.Ide;
       return !m.cProdANVISA.empty() && i.Det.Prod.rastro.Count() == 0 &&
              !UmDe(ide.finNFe, TF::fnComplementar, TF::fnAjuste, TF::fnDevolucao) &&
              !UmDe(ide.indPres, TP::pcInternet, TP::pcTeleatendimento) && !CFOPMedicamentoSemRastro(i.Det.Prod.CFOP) &&
              ide.tpNF == TqmtTipoNFe::tnSaida;
     },
     R873},
};

// The two rules exclude each other by cProdANP, so an item can fail one of them at most.
constexpr TRegra<TItemValidado> RegrasGLP[] = {
    {461,
     [](const TValidacao&, const TItemValidado& i) {
       const TComb& c = i.Det.Prod.comb;
       return c.cProdANP != GLP && (c.pGLP > 0 || c.pGNn > 0 || c.pGNi > 0);
     },
     R461},
    {855,
     [](const TValidacao&, const TItemValidado& i) {
       // The sum is compared without tolerance: 60, 30 and 10 pass, three times 33.33 gives 99.99
       // and fails, and so do three percentages left at zero.
       const TComb& c = i.Det.Prod.comb;
       return c.cProdANP == GLP && TSoma(c.pGLP) + TSoma(c.pGNn) + TSoma(c.pGNi) != TSoma(100);
     },
     R855},
};

// Adds one item to the running sums in v and must run exactly once for each item, or the rules on
// the totals compare with wrong figures. The amounts down to the COFINS are taken from every item,
// those inside the IndTot test only from items that count towards the total.
void Somar(TValidacao& v, const TItemValidado& Item) {
  const TProd& p = Item.Det.Prod;
  const TImposto& imp = Item.Det.Imposto;
  v.fsvTotTrib += imp.vTotTrib;
  v.fsvFrete += p.vFrete;
  v.fsvSeg += p.vSeg;
  v.fsvOutro += p.vOutro;
  v.fsvDesc += p.vDesc;
  v.fsvII += imp.II.vII;
  v.fsvIPI += imp.IPI.vIPI;
  v.fsvIPIDevol += Item.Det.vIPIDevol;
  v.fsvICMSDeson += imp.ICMS.vICMSDeson;
  // Services pay PIS and COFINS beside the service tax, in totals of their own.
  (Item.bServico ? v.fsvPISServico : v.fsvPIS) += imp.PIS.vPIS;
  (Item.bServico ? v.fsvCOFINSServico : v.fsvCOFINS) += imp.COFINS.vCOFINS;

  // An item outside the document's total keeps its ICMS and its value out.
  if (p.IndTot == TqmtIndicadorTotal::itSomaTotalNFe) {
    v.fsvBC += imp.ICMS.vBC;
    v.fsvICMS += imp.ICMS.vICMS;
    v.fsvBCST += imp.ICMS.vBCST;
    v.fsvST += imp.ICMS.vICMSST;
    v.fsvFCP += imp.ICMS.vFCP;
    v.fsvFCPST += imp.ICMS.vFCPST;
    v.fsvFCPSTRet += imp.ICMS.vFCPSTRet;
    v.fsvICMSMonoReten += imp.ICMS.vICMSMonoReten;
    // The substitution PIS, and the COFINS below it, enter the total only when the item says that
    // they are part of it.
    if (imp.PISST.indSomaPISST == TIndSomaPISST::ispPISSTCompoe) v.fsvPISST += imp.PISST.vPIS;
    if (imp.COFINSST.indSomaCOFINSST == TIndSomaCOFINSST::iscCOFINSSTCompoe) v.fsvCOFINSST += imp.COFINSST.vCOFINS;
    // The value of a service stays out of fsvProd because ValidarTotais adds services from
    // ISSQNtot.vServ; in an adjustment document it is counted here.
    if (!Item.bServico || v.NFe.Ide.finNFe == TF::fnAjuste) v.fsvProd += p.vProd;
  }

  // Both flags are set and not cleared here, so a single item decides for the whole document,
  // whatever its place in the list.
  if (p.veicProd.tpOP == TqmtTipoOperacao::toFaturamentoDireto) v.FaturamentoDireto = true;
  if (Importacao(p)) v.NFImportacao = true;
}

void ValidarItem(TValidacao& v, const TDetCollectionItem& Det) {
  const TProd& p = Det.Prod;
  // An item is a service when its NCM is "00" or it names a cListServ. The answer steers rule 777
  // and the choice of sums in Somar.
  const TItemValidado item{Det, Trim(p.NCM) == "00" || !Branco(Det.Imposto.ISSQN.cListServ)};
  const std::string sufixo = SufixoItem(p);

  Aplicar(v, RegrasNCM, sufixo, item);
  if (v.NFCe()) Aplicar(v, RegrasItemNFCe, sufixo, item);
  Aplicar(v, RegrasItem, sufixo, item);
  if (v.Versao4()) {
    Aplicar(v, RegrasItem4, sufixo, item);
    // One item whose fuel is consumed outside the issuer's state is enough, and later items cannot
    // undo it. ValidarTotais then leaves out rule 772.
    if (!v.UFCons && !p.comb.UFcons.empty() && p.comb.UFcons != v.NFe.Emit.EnderEmit.UF) v.UFCons = true;
    for (const TRastroCollectionItem* lote : p.rastro)
      if (lote) Aplicar(v, RegrasLote, sufixo, item, *lote);
    for (const TMedCollectionItem* med : p.med)
      if (med) Aplicar(v, RegrasMedicamento, sufixo, item, *med);
    Aplicar(v, RegrasGLP, sufixo, item);
  }
  // Runs in every layout and also after failed rules, since the totals need all items, valid or
  // not.
  Somar(v, item);
}

}  // namespace

// Has to run before ValidarTotais, which reads the sums and flags gathered here. It adds to what v
// already holds, so each check needs a fresh TValidacao. Null entries are skipped.
void ValidarItens(TValidacao& v) {
  for (const TDetCollectionItem* det : v.NFe.Det)
    if (det) ValidarItem(v, *det);
}

// Names the tables for TabelasDeRegras. The list is separate from the Aplicar calls in
// ValidarItem, so a new table must be entered in both places.
std::vector<TTabelaDeRegras> TabelasItens() {
  return {{"NCM", Codigos(RegrasNCM)},   {"ItemNFCe", Codigos(RegrasItemNFCe)},
          {"Item", Codigos(RegrasItem)}, {"Item4", Codigos(RegrasItem4)},
          {"Lote", Codigos(RegrasLote)}, {"Medicamento", Codigos(RegrasMedicamento)},
          {"GLP", Codigos(RegrasGLP)}};
}

}  // namespace quil::regras
