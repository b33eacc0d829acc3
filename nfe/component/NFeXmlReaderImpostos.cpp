// The taxes of one item: ICMS in all its situation groups, the destination
// state's share, IPI, import tax, PIS and COFINS with their substitution
// groups, and the service tax. The tax-reform groups are read apart.
#include <array>
#include <string>
#include <string_view>

#include "foundation/runtime/NumberText.h"
#include "nfe/component/NFeXmlReader.h"
#include "nfe/component/detail/NFeXmlLeitura.h"

namespace quil {

using namespace leitura;

namespace {

// Every situation group carries a subset of one list of elements and the
// model keeps one ICMS record per item; the CST tells the groups apart.
// Read in this order, a document holding two groups keeps the later one.
constexpr std::array<std::string_view, 21> GruposICMS{
    "ICMS00",    "ICMS02",    "ICMS10",    "ICMS15",    "ICMS20",    "ICMS30",   "ICMS40",
    "ICMS51",    "ICMS53",    "ICMS60",    "ICMS61",    "ICMS70",    "ICMS90",   "ICMSSN101",
    "ICMSSN102", "ICMSSN201", "ICMSSN202", "ICMSSN500", "ICMSSN900", "ICMSPart", "ICMSST"};

// Only the exact texts "1" and "0" decide the flag. Any other text gives tieNenhum, so an
// unexpected value counts neither as yes nor as no.
TIndicadorEx IndicadorEx(const std::string& Texto) {
  if (Texto == "1") return TIndicadorEx::tieSim;
  if (Texto == "0") return TIndicadorEx::tieNao;
  return TIndicadorEx::tieNenhum;
}

// PIS and COFINS: the subgroups by rate, by quantity, not taxed and other,
// tested in that order, each present one writing its fields into the
// record. Nome is the tax, which names the subgroups and the rate and value.
template <class TRegistro, class TCST>
void LerContribuicao(TRegistro& Registro, TNo ANode, const std::string& Nome,
                     TCST (*ConversaoCST)(bool&, std::string_view), Currency TRegistro::*Aliquota,
                     Currency TRegistro::*Valor) {
  // A null node leaves the record as it was, so callers can pass the result of Filho straight in
  // without testing it.
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  // The names are built from the tax: "PIS" gives pPIS and vPIS here, and the subgroups PISAliq,
  // PISQtde, PISNT and PISOutr below. Nome must therefore match the spelling of the XML elements
  // exactly.
  const std::string nomeAliquota = "p" + Nome;
  const std::string nomeValor = "v" + Nome;
  // The four tests are independent, not a chain of else branches. If PISAliq and PISNT were both
  // present, the CST would come from PISNT while vBC, rate and value would stay as PISAliq set
  // them.
  if (const TGrupo g{Filho(grupo, Nome + "Aliq")}) {
    Registro.CST = Codigo(g, "CST", ConversaoCST);
    Registro.vBC = Moeda(g, "vBC", tcDe2);
    // The rate and value go through member pointers because their names differ between the two
    // records (pPIS and pCOFINS). The other fields are reached by name, so a record type used here
    // needs CST, vBC, qBCProd and vAliqProd.
    Registro.*Aliquota = Moeda(g, nomeAliquota, tcDe2);
    Registro.*Valor = Moeda(g, nomeValor, tcDe2);
  }
  // The tax by quantity has a quantity and an amount per unit in place of a base and a percentage,
  // so vBC and the rate are not touched here.
  if (const TGrupo g{Filho(grupo, Nome + "Qtde")}) {
    Registro.CST = Codigo(g, "CST", ConversaoCST);
    Registro.qBCProd = Moeda(g, "qBCProd", tcDe4);
    Registro.vAliqProd = Moeda(g, "vAliqProd", tcDe4);
    Registro.*Valor = Moeda(g, nomeValor, tcDe2);
  }
  if (const TGrupo g{Filho(grupo, Nome + "NT")}) Registro.CST = Codigo(g, "CST", ConversaoCST);
  // The "other" subgroup may be computed either way, so both the percentage fields and the
  // quantity fields are read from it.
  if (const TGrupo g{Filho(grupo, Nome + "Outr")}) {
    Registro.CST = Codigo(g, "CST", ConversaoCST);
    Registro.vBC = Moeda(g, "vBC", tcDe2);
    Registro.*Aliquota = Moeda(g, nomeAliquota, tcDe2);
    Registro.qBCProd = Moeda(g, "qBCProd", tcDe4);
    Registro.vAliqProd = Moeda(g, "vAliqProd", tcDe4);
    Registro.*Valor = Moeda(g, nomeValor, tcDe2);
  }
}

}  // namespace

// Fills the tax records of an item that LerDet has already added to the model. Each group is
// looked up under the imposto node and read only when present, so a missing group leaves its
// record unchanged. The IPI part also consults FNFe->Ide.tpNF, so the document's identification
// has to be in the model before its items are read.
void TNFeXmlReader::LerDetImposto(TDetCollectionItem* Item, TNo ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TImposto& imposto = Item->Imposto;
  imposto.vTotTrib = Moeda(grupo, "vTotTrib", tcDe2);

  const TGrupo icms(Filho(grupo, "ICMS"));
  // Reads the whole list of ICMS fields from one situation group, whichever of them that group
  // really carries. This keeps a single mapping for all the groups: a new element needs one line
  // here, not one per situation.
  const auto LerICMS = [&imposto, &icms](std::string_view sIcms) {
    const TGrupo situacao(icms.Filho(sIcms));
    // This return is what lets the loop below try every name. Without it, a document with only
    // ICMS20 would have its values overwritten by the reads for ICMS30 and each later name that is
    // absent.
    if (!situacao) return;
    TICMS& r = imposto.ICMS;
    bool ok = false;
    r.orig = Codigo(situacao, "orig", StrToOrig);
    r.CST = Codigo(situacao, "CST", StrToCSTICMS);
    // The ICMSSN groups identify the situation by CSOSN and the others by CST. Both are read for
    // every group, since the lambda does not distinguish the two families.
    r.CSOSN = StrToCSOSNIcms(ok, TextoDoInteiro(situacao, "CSOSN"));
    r.modBC = Codigo(situacao, "modBC", StrTomodBC);
    r.pRedBC = Moeda(situacao, "pRedBC", tcDe2);
    r.vBC = Moeda(situacao, "vBC", tcDe2);
    r.pICMS = Moeda(situacao, "pICMS", tcDe2);
    r.vICMSOp = Moeda(situacao, "vICMSOp", tcDe2);
    r.pDif = Moeda(situacao, "pDif", tcDe4);
    r.vICMSDif = Moeda(situacao, "vICMSDif", tcDe2);
    r.vICMS = Moeda(situacao, "vICMS", tcDe2);
    r.vBCFCP = Moeda(situacao, "vBCFCP", tcDe2);
    r.pFCP = Moeda(situacao, "pFCP", tcDe2);
    r.vFCP = Moeda(situacao, "vFCP", tcDe2);
    r.modBCST = Codigo(situacao, "modBCST", StrTomodBCST);
    r.pMVAST = Moeda(situacao, "pMVAST", tcDe2);
    r.pRedBCST = Moeda(situacao, "pRedBCST", tcDe2);
    r.vBCST = Moeda(situacao, "vBCST", tcDe2);
    r.pICMSST = Moeda(situacao, "pICMSST", tcDe2);
    r.vICMSST = Moeda(situacao, "vICMSST", tcDe2);
    r.vBCFCPST = Moeda(situacao, "vBCFCPST", tcDe2);
    r.pFCPST = Moeda(situacao, "pFCPST", tcDe2);
    r.vFCPST = Moeda(situacao, "vFCPST", tcDe2);
    r.UFST = Texto(situacao, "UFST");
    r.pBCOp = Moeda(situacao, "pBCOp", tcDe2);
    r.vBCSTRet = Moeda(situacao, "vBCSTRet", tcDe2);
    r.vICMSSTRet = Moeda(situacao, "vICMSSTRet", tcDe2);
    r.vICMSDeson = Moeda(situacao, "vICMSDeson", tcDe2);
    r.vBCFCPSTRet = Moeda(situacao, "vBCFCPSTRet", tcDe2);
    r.pFCPSTRet = Moeda(situacao, "pFCPSTRet", tcDe2);
    r.vFCPSTRet = Moeda(situacao, "vFCPSTRet", tcDe2);
    r.pST = Moeda(situacao, "pST", tcDe4);
    r.motDesICMS = Codigo(situacao, "motDesICMS", StrTomotDesICMS);
    r.pCredSN = Moeda(situacao, "pCredSN", tcDe2);
    r.vCredICMSSN = Moeda(situacao, "vCredICMSSN", tcDe2);
    r.vBCSTDest = Moeda(situacao, "vBCSTDest", tcDe2);
    r.vICMSSTDest = Moeda(situacao, "vICMSSTDest", tcDe2);
    r.pRedBCEfet = Moeda(situacao, "pRedBCEfet", tcDe2);
    r.vBCEfet = Moeda(situacao, "vBCEfet", tcDe2);
    r.pICMSEfet = Moeda(situacao, "pICMSEfet", tcDe2);
    r.vICMSEfet = Moeda(situacao, "vICMSEfet", tcDe2);
    r.vICMSSubstituto = Moeda(situacao, "vICMSSubstituto", tcDe2);
    r.vICMSSTDeson = Moeda(situacao, "vICMSSTDeson", tcDe2);
    // The exemption reason of the substitution tax uses the same converter as motDesICMS, so a
    // change to that code list affects both fields.
    r.motDesICMSST = Codigo(situacao, "motDesICMSST", StrTomotDesICMS);
    r.pFCPDif = Moeda(situacao, "pFCPDif", tcDe4);
    r.vFCPDif = Moeda(situacao, "vFCPDif", tcDe2);
    r.vFCPEfet = Moeda(situacao, "vFCPEfet", tcDe2);
    r.adRemICMS = Moeda(situacao, "adRemICMS", tcDe4);
    r.vICMSMono = Moeda(situacao, "vICMSMono", tcDe2);
    r.adRemICMSReten = Moeda(situacao, "adRemICMSReten", tcDe4);
    r.vICMSMonoReten = Moeda(situacao, "vICMSMonoReten", tcDe2);
    r.vICMSMonoDif = Moeda(situacao, "vICMSMonoDif", tcDe2);
    r.adRemICMSRet = Moeda(situacao, "adRemICMSRet", tcDe4);
    r.vICMSMonoRet = Moeda(situacao, "vICMSMonoRet", tcDe2);
    r.qBCMono = Moeda(situacao, "qBCMono", tcDe2);
    r.qBCMonoReten = Moeda(situacao, "qBCMonoReten", tcDe2);
    r.pRedAdRem = Moeda(situacao, "pRedAdRem", tcDe2);
    // The reason of a reduction means something only beside a reduction.
    if (r.pRedAdRem != Currency()) r.motRedAdRem = Codigo(situacao, "motRedAdRem", StrTomotRedAdRem);
    r.qBCMonoRet = Moeda(situacao, "qBCMonoRet", tcDe2);
    r.vICMSMonoOp = Moeda(situacao, "vICMSMonoOp", tcDe2);
    // This goes through IndicadorEx rather than a plain yes/no conversion, which keeps the third
    // state for a text that is neither "1" nor "0".
    r.indDeduzDeson = IndicadorEx(Texto(situacao, "indDeduzDeson"));
    r.cBenefRBC = Texto(situacao, "cBenefRBC");
  };

  if (icms) {
    // Names that are absent return at once. ICMSPart and ICMSST stand last in the array, so their
    // values prevail over those of an ordinary group.
    for (const std::string_view nome : GruposICMS) LerICMS(nome);
    // The partition and substitution groups share their CST codes with
    // ordinary groups; the group present decides which situation it is.
    TqmtCSTIcms& cst = imposto.ICMS.CST;
    // This has to follow the loop, because it refines the CST the loop has just stored. An
    // ICMSPart group with CST 10 arrives here as cst10 and leaves as cstPart10; a CST other than
    // 10 or 90 stays as read.
    if (FilhoAnyNs(icms, "ICMSPart") != nullptr) {
      if (cst == TqmtCSTIcms::cst10) cst = TqmtCSTIcms::cstPart10;
      if (cst == TqmtCSTIcms::cst90) cst = TqmtCSTIcms::cstPart90;
    } else if (FilhoAnyNs(icms, "ICMSST") != nullptr) {
      // The same refinement for ICMSST: 41 becomes cstRep41 and 60 becomes cstRep60, while other
      // codes are kept.
      if (cst == TqmtCSTIcms::cst41) cst = TqmtCSTIcms::cstRep41;
      if (cst == TqmtCSTIcms::cst60) cst = TqmtCSTIcms::cstRep60;
    }
  }

  // ICMSUFDest stands beside ICMS under imposto, not inside it, so it is looked up from grupo and
  // is read even if there is no ICMS group.
  if (const TGrupo ufDest{Filho(grupo, "ICMSUFDest")}) {
    TICMSUFDest& r = imposto.ICMSUFDest;
    r.vBCUFDest = Moeda(ufDest, "vBCUFDest", tcDe2);
    r.vBCFCPUFDest = Moeda(ufDest, "vBCFCPUFDest", tcDe2);
    r.pFCPUFDest = Moeda(ufDest, "pFCPUFDest", tcDe2);
    r.pICMSUFDest = Moeda(ufDest, "pICMSUFDest", tcDe2);
    r.pICMSInter = Moeda(ufDest, "pICMSInter", tcDe2);
    r.pICMSInterPart = Moeda(ufDest, "pICMSInterPart", tcDe2);
    r.vFCPUFDest = Moeda(ufDest, "vFCPUFDest", tcDe2);
    r.vICMSUFDest = Moeda(ufDest, "vICMSUFDest", tcDe2);
    r.vICMSUFRemet = Moeda(ufDest, "vICMSUFRemet", tcDe2);
  }

  if (const TGrupo ipi{Filho(grupo, "IPI")}) {
    TIPI& r = imposto.IPI;
    r.clEnq = Texto(ipi, "clEnq");
    r.CNPJProd = Texto(ipi, "CNPJProd");
    r.cSelo = Texto(ipi, "cSelo");
    r.qSelo = Inteiro(ipi, "qSelo");
    r.cEnq = Texto(ipi, "cEnq");
    // Without a subgroup of its own the CST follows the direction of the
    // document: entries are 53, exits 03.
    r.CST = FNFe->Ide.tpNF == TqmtTipoNFe::tnEntrada ? TqmtCstIpi::ipi53 : TqmtCstIpi::ipi03;
    // The subgroups come after the default so that their own CST replaces it. An entry document
    // whose IPITrib carries CST 49 ends with 49, not 53. Base with rate and quantity with unit
    // value are both read, as either may be used.
    if (const TGrupo trib{Filho(ipi, "IPITrib")}) {
      r.CST = Codigo(trib, "CST", StrToCSTIPI);
      r.vBC = Moeda(trib, "vBC", tcDe2);
      r.qUnid = Moeda(trib, "qUnid", tcDe4);
      r.vUnid = Moeda(trib, "vUnid", tcDe4);
      r.pIPI = Moeda(trib, "pIPI", tcDe2);
      r.vIPI = Moeda(trib, "vIPI", tcDe2);
    }
    // A group that is not taxed supplies nothing but its CST; the amounts in the record are left
    // alone.
    if (const TGrupo nt{Filho(ipi, "IPINT")}) r.CST = Codigo(nt, "CST", StrToCSTIPI);
  }

  if (const TGrupo ii{Filho(grupo, "II")}) {
    // The field is spelled vBc but the element is vBC. XML names are case-sensitive, so the string
    // must keep the element's spelling whatever the member is called.
    imposto.II.vBc = Moeda(ii, "vBC", tcDe2);
    imposto.II.vDespAdu = Moeda(ii, "vDespAdu", tcDe2);
    imposto.II.vII = Moeda(ii, "vII", tcDe2);
    imposto.II.vIOF = Moeda(ii, "vIOF", tcDe2);
  }

  LerContribuicao(imposto.PIS, Filho(grupo, "PIS"), "PIS", StrToCSTPIS, &TPIS::pPIS, &TPIS::vPIS);

  // PISST is a sibling of PIS, not one of its subgroups, and holds its fields directly without a
  // level for the kind of rate. That is why LerContribuicao does not serve it.
  if (const TGrupo pisST{Filho(grupo, "PISST")}) {
    TPISST& r = imposto.PISST;
    r.vBc = Moeda(pisST, "vBC", tcDe2);
    r.pPis = Moeda(pisST, "pPIS", tcDe2);
    r.qBCProd = Moeda(pisST, "qBCProd", tcDe4);
    r.vAliqProd = Moeda(pisST, "vAliqProd", tcDe4);
    r.vPIS = Moeda(pisST, "vPIS", tcDe2);
    r.indSomaPISST = Codigo(pisST, "indSomaPISST", StrToindSomaPISST);
  }

  LerContribuicao(imposto.COFINS, Filho(grupo, "COFINS"), "COFINS", StrToCSTCOFINS, &TCOFINS::pCOFINS,
                  &TCOFINS::vCOFINS);

  // This has the shape of PISST, but the two records spell their members differently (vBc and pPis
  // there, vBC and pCOFINS here), so each is mapped by hand.
  if (const TGrupo cofinsST{Filho(grupo, "COFINSST")}) {
    TCOFINSST& r = imposto.COFINSST;
    r.vBC = Moeda(cofinsST, "vBC", tcDe2);
    r.pCOFINS = Moeda(cofinsST, "pCOFINS", tcDe2);
    r.qBCProd = Moeda(cofinsST, "qBCProd", tcDe4);
    r.vAliqProd = Moeda(cofinsST, "vAliqProd", tcDe4);
    r.vCOFINS = Moeda(cofinsST, "vCOFINS", tcDe2);
    r.indSomaCOFINSST = Codigo(cofinsST, "indSomaCOFINSST", StrToindSomaCOFINSST);
  }

  if (const TGrupo issqn{Filho(grupo, "ISSQN")}) {
    TISSQN& r = imposto.ISSQN;
    r.vBC = Moeda(issqn, "vBC", tcDe2);
    r.vAliq = Moeda(issqn, "vAliq", tcDe2);
    r.vISSQN = Moeda(issqn, "vISSQN", tcDe2);
    // Municipality and country codes are stored as integers, so leading zeros are not kept, while
    // cListServ and cServico are stored as text.
    r.cMunFG = Inteiro(issqn, "cMunFG");
    r.cListServ = Texto(issqn, "cListServ");
    r.cSitTrib = Codigo(issqn, "cSitTrib", StrToISSQNcSitTrib);
    r.vDeducao = Moeda(issqn, "vDeducao", tcDe2);
    r.vOutro = Moeda(issqn, "vOutro", tcDe2);
    r.vDescIncond = Moeda(issqn, "vDescIncond", tcDe2);
    r.vDescCond = Moeda(issqn, "vDescCond", tcDe2);
    r.vISSRet = Moeda(issqn, "vISSRet", tcDe2);
    r.indISS = Codigo(issqn, "indISS", StrToindISS);
    r.cServico = Texto(issqn, "cServico");
    r.cMun = Inteiro(issqn, "cMun");
    r.cPais = Inteiro(issqn, "cPais");
    r.nProcesso = Texto(issqn, "nProcesso");
    r.indIncentivo = Codigo(issqn, "indIncentivo", StrToindIncentivo);
  }

  // The reform groups are read last. If one of their code conversions raises, the taxes above are
  // already stored in the item. Both readers accept a null node, so no test is needed here.
  Ler_ISel(imposto.ISel, Filho(grupo, "IS"));
  Ler_IBSCBS(imposto.IBSCBS, Filho(grupo, "IBSCBS"));
}

}  // namespace quil
