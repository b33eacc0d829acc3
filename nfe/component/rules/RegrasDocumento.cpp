// The rules on the document as a whole: header, issuer, places and carrier on
// every document; then those of NFC-e or of NF-e; billing; and the parties
// authorised to fetch the XML.
#include <string_view>

#include "foundation/runtime/DateTime.h"
#include "foundation/util/QuilUtilBase.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/rules/detail/MensagensRegras.h"
#include "nfe/component/rules/detail/Validacao.h"

namespace quil::regras {

namespace {

using TE = TqmtTipoEmissao;
using TP = TqmtPresencaComprador;
using TF = TqmtFinalidadeNFe;
using TD = TqmtDestinoOperacao;

// The municipality code demanded of any address whose UF is "EX": rules 513 and 515 ask it of the
// places of pick-up and delivery, 509 of the recipient.
constexpr int MunicipioExterior = 9999999;

// The states that refuse home delivery by NFC-e: a placeholder, so no real
// state is refused.
constexpr std::string_view UFsSemEntregaDomicilio[] = {"XX"};

// An exact comparison of the UF text, used by rule 785. A state starts refusing delivery once its
// two letters are in the list above; the rule itself needs no change.
bool RefusaEntregaDomicilio(std::string_view UF) {
  for (std::string_view uf : UFsSemEntregaDomicilio)
    if (uf == UF) return true;
  return false;
}

// A place of pick-up or delivery abroad must say so in its municipality code.
bool ExteriorSemCodigo(const TLocal& Local) { return Local.UF == "EX" && Local.cMun != MunicipioExterior; }

// A place without a municipality name counts as not filled in and passes. "EX" is left to
// ExteriorSemCodigo, so one place cannot break both rules.
bool MunicipioInvalido(const TLocal& Local) {
  return Local.UF != "EX" && !Local.xMun.empty() && !DFeUtil::ValidarMunicipio(Local.cMun);
}

// Without a UF or a positive code there is nothing to compare, which lets an absent place through.
// IBGE codes begin with the state's two digits: 3550308 goes with 35 (SP). "EX" is compared with
// 99, the first digits of 9999999, instead of being looked up as a state.
bool MunicipioDeOutraUF(const TLocal& Local) {
  if (Local.UF.empty() || Local.cMun <= 0) return false;
  const int esperada = Local.UF == "EX" ? 99 : UFparaCodigoUF(Local.UF);
  return UFDoMunicipio(Local.cMun) != esperada;
}

// Taken from the UF text of the issuer's address, not from its municipality code, so that rules
// 271 and 273 compare two independent fields and notice when they disagree.
int UFEmitente(const TValidacao& v) { return UFparaCodigoUF(v.NFe.Emit.EnderEmit.UF); }

// One filled field of the three is enough to count as a vehicle. Rule 756 refuses that on any
// NFC-e, rule 868 only on interstate operations.
bool ComVeiculo(const TTransp& Transp) {
  return !Branco(Transp.veicTransp.placa) || !Branco(Transp.veicTransp.UF) || !Branco(Transp.veicTransp.RNTC);
}

// The one reference of a complementary document.
const TNFrefCollectionItem* ReferenciaUnica(const TValidacao& v) {
  // Null for any other purpose, and for a count other than one: no reference is the matter of rule
  // 254, several that of 255. Callers must test for null; the item returned still belongs to the
  // document.
  const TIde& ide = v.NFe.Ide;
  if (ide.finNFe != TF::fnComplementar || ide.NFref.Count() != 1) return nullptr;
  return ide.NFref.Items(0);
}

// In these tables a predicate answers true when the document breaks the rule. The lambdas capture
// nothing, so all they judge by comes in through their arguments, the current time included
// (v.Agora). Differences of dates are in days: with 30.0, a note issued on 1 March at 10:00 passes
// rule 228 until 31 March at 10:00.
constexpr TRegra<> RegrasGerais[] = {
    {701, [](const TValidacao& v) { return v.NFe.infNFe.Versao < 3.1; }, R701},
    {502, [](const TValidacao& v) { return !v.ChaveConfere; }, R502},
    {897, [](const TValidacao& v) { return !DFeUtil::ValidarCodigoDFe(v.NFe.Ide.cNF, v.NFe.Ide.nNF, 8); }, R897},
    {226, [](const TValidacao& v) { return UFDoMunicipio(v.NFe.Emit.EnderEmit.cMun) != v.UFCodigo; }, R226},
    {703, [](const TValidacao& v) { return v.NFe.Ide.dEmi > v.Agora; }, R703},
    {228, [](const TValidacao& v) { return v.Agora - v.NFe.Ide.dEmi > 30.0; }, R228},
    {253, [](const TValidacao& v) { return !DFeUtil::ValidarChave(v.NFe.infNFe.ID); }, R253},
    {270, [](const TValidacao& v) { return !DFeUtil::ValidarMunicipio(v.NFe.Ide.cMunFG); }, R270},
    {271, [](const TValidacao& v) { return UFDoMunicipio(v.NFe.Ide.cMunFG) != UFEmitente(v); }, R271},
    {570,
     [](const TValidacao& v) {
       // tpEmis is what the document says of itself, FormaEmissao the form in force for this
       // validation. This rule refuses a contingency document under the normal form; 571 and 713
       // look from the other side, at a contingency form given a document of another kind.
       return UmDe(v.NFe.Ide.tpEmis, TE::teSCAN, TE::teSVCAN, TE::teSVCRS) && v.FormaEmissao == TE::teNormal;
     },
     R570},
    {571, [](const TValidacao& v) { return v.NFe.Ide.tpEmis != TE::teSCAN && v.FormaEmissao == TE::teSCAN; }, R571},
    {713,
     [](const TValidacao& v) {
       // The two SVC forms count as one group: teSVCAN in force accepts a document marked teSVCRS,
       // but not one marked teNormal.
       return UmDe(v.FormaEmissao, TE::teSVCAN, TE::teSVCRS) && !UmDe(v.NFe.Ide.tpEmis, TE::teSVCAN, TE::teSVCRS);
     },
     R713},
    {252, [](const TValidacao& v) { return v.Ambiente != v.NFe.Ide.tpAmb; }, R252},
    {370,
     [](const TValidacao& v) {
       return UmDe(v.NFe.Ide.procEmi, TqmtProcessoEmissao::peAvulsaFisco, TqmtProcessoEmissao::peAvulsaContribuinte) &&
              v.NFe.Ide.tpEmis != TE::teNormal;
     },
     R370},
    {556,
     [](const TValidacao& v) {
       // Either field alone breaks the rule; a dhCont of 0 is the absent date.
       return v.NFe.Ide.tpEmis == TE::teNormal && (!v.NFe.Ide.xJust.empty() || v.NFe.Ide.dhCont != 0);
     },
     R556},
    {557,
     [](const TValidacao& v) {
       // Asks for the justification only. The contingency date is judged by 558 and 569, and 569
       // skips a date of 0, which would otherwise count as far older than 30 days.
       return UmDe(v.NFe.Ide.tpEmis, TE::teContingencia, TE::teFSDA, TE::teOffLine) && v.NFe.Ide.xJust.empty();
     },
     R557},
    {558, [](const TValidacao& v) { return v.NFe.Ide.dhCont > v.Agora; }, R558},
    {569, [](const TValidacao& v) { return v.NFe.Ide.dhCont > 0 && v.Agora - v.NFe.Ide.dhCont > 30.0; }, R569},
    {207, [](const TValidacao& v) { return !DFeUtil::ValidarCNPJouCPF(v.NFe.Emit.CNPJCPF); }, R207},
    {272, [](const TValidacao& v) { return !DFeUtil::ValidarMunicipio(v.NFe.Emit.EnderEmit.cMun); }, R272},
    {273, [](const TValidacao& v) { return UFDoMunicipio(v.NFe.Emit.EnderEmit.cMun) != UFEmitente(v); }, R273},
    {229, [](const TValidacao& v) { return v.NFe.Emit.IE.empty(); }, R229},
    {209, [](const TValidacao& v) { return !DFeUtil::ValidarIE(v.NFe.Emit.IE, v.NFe.Emit.EnderEmit.UF); }, R209},
    {208,
     [](const TValidacao& v) { return Digitos(v.NFe.Dest.CNPJCPF) > 13 && !DFeUtil::ValidarCNPJ(v.NFe.Dest.CNPJCPF); },
     R208},
    {513, [](const TValidacao& v) { return ExteriorSemCodigo(v.NFe.Retirada); }, R513},
    {276, [](const TValidacao& v) { return MunicipioInvalido(v.NFe.Retirada); }, R276},
    {277, [](const TValidacao& v) { return MunicipioDeOutraUF(v.NFe.Retirada); }, R277},
    {515, [](const TValidacao& v) { return ExteriorSemCodigo(v.NFe.Entrega); }, R515},
    {278, [](const TValidacao& v) { return MunicipioInvalido(v.NFe.Entrega); }, R278},
    {279, [](const TValidacao& v) { return MunicipioDeOutraUF(v.NFe.Entrega); }, R279},
    {542,
     [](const TValidacao& v) {
       // More than 13 digits are taken for a CNPJ, as rule 208 does for the recipient; 11 or fewer
       // go to the CPF check of rule 543.
       const std::string& doc = v.NFe.Transp.Transporta.CNPJCPF;
       return !Branco(doc) && Digitos(doc) > 13 && !DFeUtil::ValidarCNPJ(doc);
     },
     R542},
    {543,
     [](const TValidacao& v) {
       // The blank test matters here: a document without a carrier has no digits, which is also
       // "11 or fewer", and would be sent to the CPF check.
       const std::string& doc = v.NFe.Transp.Transporta.CNPJCPF;
       return !Branco(doc) && Digitos(doc) <= 11 && !DFeUtil::ValidarCPF(doc);
     },
     R543},
    {559, [](const TValidacao& v) { return !Branco(v.NFe.Transp.Transporta.IE) && Branco(v.NFe.Transp.Transporta.UF); },
     R559},
    {544,
     [](const TValidacao& v) {
       // The registration is checked by the rules of the carrier's own state, not the issuer's;
       // when that state is blank, 559 reports it.
       const TTransporta& t = v.NFe.Transp.Transporta;
       return !Branco(t.IE) && !DFeUtil::ValidarIE(t.IE, t.UF);
     },
     R544},
};

// Applied after the general rules, to NFC-e only. Many entries demand that a whole group be
// absent, and since these groups are tested field by field, a field added to one of them has to be
// added to its predicate too.
constexpr TRegra<> RegrasNFCe[] = {
    {704,
     [](const TValidacao& v) {
       // With the clock at 14:30, an issue time of 14:19 is refused and 14:20 passes. Forms such
       // as teOffLine are left out, so those documents may arrive later than that.
       return v.NFe.Ide.dEmi < IncMinute(v.Agora, -10) &&
              UmDe(v.NFe.Ide.tpEmis, TE::teNormal, TE::teSCAN, TE::teSVCAN, TE::teSVCRS);
     },
     R704},
    {705, [](const TValidacao& v) { return v.NFe.Ide.dSaiEnt != 0; }, R705},
    {706, [](const TValidacao& v) { return v.NFe.Ide.tpNF == TqmtTipoNFe::tnEntrada; }, R706},
    {707, [](const TValidacao& v) { return v.NFe.Ide.idDest != TD::doInterna; }, R707},
    {709,
     [](const TValidacao& v) {
       return !UmDe(v.NFe.Ide.tpImp, TqmtTipoImpressao::tiNFCe, TqmtTipoImpressao::tiMsgEletronica);
     },
     R709},
    {782, [](const TValidacao& v) { return v.NFe.Ide.tpEmis == TE::teSCAN; }, R782},
    {783, [](const TValidacao& v) { return UmDe(v.NFe.Ide.tpEmis, TE::teSVCAN, TE::teSVCRS); }, R783},
    {715, [](const TValidacao& v) { return v.NFe.Ide.finNFe != TF::fnNormal; }, R715},
    {716, [](const TValidacao& v) { return v.NFe.Ide.indFinal == TqmtConsumidorFinal::cfNao; }, R716},
    {717, [](const TValidacao& v) { return !UmDe(v.NFe.Ide.indPres, TP::pcPresencial, TP::pcEntregaDomicilio); }, R717},
    {785,
     [](const TValidacao& v) {
       return v.NFe.Ide.indPres == TP::pcEntregaDomicilio && RefusaEntregaDomicilio(v.NFe.Emit.EnderEmit.UF);
     },
     R785},
    {708, [](const TValidacao& v) { return v.NFe.Ide.NFref.Count() > 0; }, R708},
    {718, [](const TValidacao& v) { return !Branco(v.NFe.Emit.IEST); }, R718},
    {787,
     [](const TValidacao& v) {
       // The street may come from the delivery place or from the recipient's address; only when
       // both are blank is there nowhere to deliver.
       return v.NFe.Ide.indPres == TP::pcEntregaDomicilio && Branco(v.NFe.Entrega.xLgr) &&
              Branco(v.NFe.Dest.EnderDest.xLgr);
     },
     R787},
    {789, [](const TValidacao& v) { return v.NFe.Dest.indIEDest != TqmtindIEDest::inNaoContribuinte; }, R789},
    {729, [](const TValidacao& v) { return !Branco(v.NFe.Dest.IE); }, R729},
    {730, [](const TValidacao& v) { return !Branco(v.NFe.Dest.ISUF); }, R730},
    {753,
     [](const TValidacao& v) {
       return v.NFe.Transp.modFrete != TqmtModalidadeFrete::mfSemFrete && v.NFe.Ide.indPres != TP::pcEntregaDomicilio;
     },
     R753},
    {754,
     [](const TValidacao& v) {
       // The counterpart of rule 786: outside home delivery one filled carrier field is refused,
       // while with home delivery the carrier's document and name are both required.
       const TTransporta& t = v.NFe.Transp.Transporta;
       return v.NFe.Ide.indPres != TP::pcEntregaDomicilio && (!Branco(t.CNPJCPF) || !Branco(t.xNome) || !Branco(t.IE) ||
                                                              !Branco(t.xEnder) || !Branco(t.xMun) || !Branco(t.UF));
     },
     R754},
    {786,
     [](const TValidacao& v) {
       const TTransporta& t = v.NFe.Transp.Transporta;
       return v.NFe.Ide.indPres == TP::pcEntregaDomicilio && (Branco(t.CNPJCPF) || Branco(t.xNome));
     },
     R786},
    {755,
     [](const TValidacao& v) {
       // Amounts and codes count as filled when above zero, texts when not blank; one of them is
       // enough to show the group is present.
       const TretTransp& r = v.NFe.Transp.retTransp;
       return r.vServ > 0 || r.vBCRet > 0 || r.pICMSRet > 0 || r.vICMSRet > 0 || !Branco(r.CFOP) || r.cMunFG > 0;
     },
     R755},
    {756, [](const TValidacao& v) { return ComVeiculo(v.NFe.Transp); }, R756},
    {757, [](const TValidacao& v) { return v.NFe.Transp.Reboque.Count() > 0; }, R757},
    {758, [](const TValidacao& v) { return !Branco(v.NFe.Transp.vagao); }, R758},
    {759, [](const TValidacao& v) { return !Branco(v.NFe.Transp.balsa); }, R759},
    {760,
     [](const TValidacao& v) {
       const TCobr& c = v.NFe.Cobr;
       return !Branco(c.Fat.nFat) || c.Fat.vOrig > 0 || c.Fat.vDesc > 0 || c.Fat.vLiq > 0 || c.Dup.Count() > 0;
     },
     R760},
    {769, [](const TValidacao& v) { return v.NFe.pag.Count() == 0; }, R769NFCe},
    {762,
     [](const TValidacao& v) {
       const TCompra& c = v.NFe.compra;
       return !Branco(c.xNEmp) || !Branco(c.xPed) || !Branco(c.xCont);
     },
     R762},
    {763,
     [](const TValidacao& v) {
       const Tcana& c = v.NFe.cana;
       return !Branco(c.safra) || !Branco(c.ref) || c.fordia.Count() > 0 || c.deduc.Count() > 0;
     },
     R763},
};

// Rule 504 needs no test for an absent dSaiEnt, since 0 lies far in the past and cannot be 30 days
// ahead. Rules 505 and 506 do: without it each note lacking that date would look too old, or
// earlier than its issue.
constexpr TRegra<> RegrasNFe[] = {
    {504, [](const TValidacao& v) { return v.NFe.Ide.dSaiEnt - v.Agora > 30.0; }, R504},
    {505, [](const TValidacao& v) { return v.NFe.Ide.dSaiEnt != 0 && v.Agora - v.NFe.Ide.dSaiEnt > 30.0; }, R505},
    {506, [](const TValidacao& v) { return v.NFe.Ide.dSaiEnt != 0 && v.NFe.Ide.dSaiEnt < v.NFe.Ide.dEmi; }, R506},
    {710,
     [](const TValidacao& v) {
       return UmDe(v.NFe.Ide.tpImp, TqmtTipoImpressao::tiNFCe, TqmtTipoImpressao::tiMsgEletronica);
     },
     R710},
    {711, [](const TValidacao& v) { return v.NFe.Ide.tpEmis == TE::teOffLine; }, R711},
    {254, [](const TValidacao& v) { return v.NFe.Ide.finNFe == TF::fnComplementar && v.NFe.Ide.NFref.Count() == 0; },
     R254},
    {255, [](const TValidacao& v) { return v.NFe.Ide.finNFe == TF::fnComplementar && v.NFe.Ide.NFref.Count() > 1; },
     R255},
    {269,
     [](const TValidacao& v) {
       // The reference may be of either kind, so an empty document is skipped and only the filled
       // one is compared. The comparison is of exact text: the same number written with
       // punctuation differs.
       const TNFrefCollectionItem* ref = ReferenciaUnica(v);
       if (!ref) return false;
       const std::string& emitente = v.NFe.Emit.CNPJCPF;
       return (!ref->RefNF.CNPJ.empty() && ref->RefNF.CNPJ != emitente) ||
              (!ref->RefNFP.CNPJCPF.empty() && ref->RefNFP.CNPJCPF != emitente);
     },
     R269},
    {678,
     [](const TValidacao& v) {
       // A number above zero tells which kind of reference is filled. Without that test the unused
       // kind, with no state code, would differ from the issuer's and refuse a good reference.
       const TNFrefCollectionItem* ref = ReferenciaUnica(v);
       if (!ref) return false;
       const int uf = UFEmitente(v);
       return (ref->RefNF.nNF > 0 && ref->RefNF.cUF != uf) || (ref->RefNFP.nNF > 0 && ref->RefNFP.cUF != uf);
     },
     R678},
    {321, [](const TValidacao& v) { return v.NFe.Ide.finNFe == TF::fnDevolucao && v.NFe.Ide.NFref.Count() == 0; },
     R321},
    {794, [](const TValidacao& v) { return v.NFe.Ide.indPres == TP::pcEntregaDomicilio; }, R794},
    {237,
     [](const TValidacao& v) {
       // At least one digit is asked for, so a recipient without a CNPJ or CPF, such as one known
       // by idEstrangeiro, passes here. Longer documents are checked by 208 in the general table.
       const int digitos = Digitos(v.NFe.Dest.CNPJCPF);
       return digitos >= 1 && digitos <= 11 && !DFeUtil::ValidarCPF(v.NFe.Dest.CNPJCPF);
     },
     R237},
    {721, [](const TValidacao& v) { return v.NFe.Ide.idDest == TD::doInterestadual && Branco(v.NFe.Dest.CNPJCPF); },
     R721},
    {723,
     [](const TValidacao& v) {
       // A foreign buyer in an internal operation is accepted only as final consumer.
       return v.NFe.Ide.idDest == TD::doInterna && !Branco(v.NFe.Dest.idEstrangeiro) &&
              v.NFe.Ide.indFinal != TqmtConsumidorFinal::cfConsumidorFinal;
     },
     R723},
    {724, [](const TValidacao& v) { return Branco(v.NFe.Dest.xNome); }, R724},
    {726, [](const TValidacao& v) { return Branco(v.NFe.Dest.EnderDest.xLgr); }, R726},
    {509,
     [](const TValidacao& v) {
       return v.NFe.Dest.EnderDest.UF == "EX" && v.NFe.Dest.EnderDest.cMun != MunicipioExterior;
     },
     R509},
    {727, [](const TValidacao& v) { return v.NFe.Ide.idDest == TD::doExterior && v.NFe.Dest.EnderDest.UF != "EX"; },
     R727},
    {771,
     [](const TValidacao& v) { return v.NFe.Ide.idDest == TD::doInterestadual && v.NFe.Dest.EnderDest.UF == "EX"; },
     R771},
    {773,
     [](const TValidacao& v) {
       // A buyer present in person may live in another state: a shop in SP selling over the
       // counter to a customer from RJ still makes an internal operation.
       return v.NFe.Ide.idDest == TD::doInterna && v.NFe.Dest.EnderDest.UF != v.NFe.Emit.EnderEmit.UF &&
              v.NFe.Ide.indPres != TP::pcPresencial;
     },
     R773},
    {790,
     [](const TValidacao& v) {
       return v.NFe.Ide.idDest == TD::doExterior && v.NFe.Dest.indIEDest != TqmtindIEDest::inNaoContribuinte;
     },
     R790},
    {768, [](const TValidacao& v) { return !v.Versao4() && v.NFe.pag.Count() > 0; }, R768},
    {769, [](const TValidacao& v) { return v.Versao4() && v.NFe.pag.Count() == 0; }, R769NFe},
};

constexpr TRegra<> RegrasNFe4[] = {
    {864,
     [](const TValidacao& v) {
       return v.NFe.Ide.indPres == TP::pcPresencialForaEstabelecimento && v.NFe.Ide.NFref.Count() == 0;
     },
     R864},
    {868,
     [](const TValidacao& v) {
       return v.NFe.Ide.idDest == TD::doInterestadual && (ComVeiculo(v.NFe.Transp) || v.NFe.Transp.Reboque.Count() > 0);
     },
     R868},
};

// Applied by ValidarCobranca before the instalments are looked at.
constexpr TRegra<> RegrasFatura[] = {
    {895, [](const TValidacao& v) { return v.NFe.Cobr.Fat.vDesc > v.NFe.Cobr.Fat.vOrig; }, R895},
    {902,
     [](const TValidacao& v) {
       // With vOrig 100.00 and vDesc 10.00, vLiq must be exactly 90.00. A document without an
       // invoice passes, as 0 equals 0 less 0.
       const TFat& f = v.NFe.Cobr.Fat;
       return TSoma(f.vLiq) != TSoma(f.vOrig) - TSoma(f.vDesc);
     },
     R902},
};

// An instalment and the due date before it (the issue date for the first).
constexpr TRegra<TDupCollectionItem, TDateTime> RegrasParcela[] = {
    {857, [](const TValidacao&, const TDupCollectionItem& d, const TDateTime&) { return d.nDup.empty(); }, R857},
    {894,
     [](const TValidacao& v, const TDupCollectionItem& d, const TDateTime&) {
       // The time of issue is cut off because a due date carries none: a note issued on 10 March
       // at 15:00 may fall due that same day.
       return DateOf(v.NFe.Ide.dEmi) > d.dVenc;
     },
     R894},
    {867, [](const TValidacao&, const TDupCollectionItem& d, const TDateTime& Anterior) { return Anterior > d.dVenc; },
     R867},
};

// A larger sum of instalments than the net amount is not refused.
constexpr TRegra<TSoma> RegrasSomaParcelas[] = {
    {851,
     [](const TValidacao& v, const TSoma& Soma) {
       // Without instalments nothing is asked. With vOrig 100.00, vDesc 10.00 and vLiq 90.00,
       // three of 30.00 pass and a total of 89.99 is refused. The second comparison still holds
       // the instalments to the invoice when vLiq was left at 0.
       const TFat& f = v.NFe.Cobr.Fat;
       return v.NFe.Cobr.Dup.Count() > 0 &&
              ((f.vLiq > 0 && TSoma(f.vLiq) > Soma) || Soma < TSoma(f.vOrig) - TSoma(f.vDesc));
     },
     R851},
};

constexpr TRegra<TautXMLCollectionItem> RegrasAutXML[] = {
    {325,
     [](const TValidacao&, const TautXMLCollectionItem& a) {
       // The split at 11 digits puts each entry under exactly one of the two rules; a blank one
       // goes to the CPF check.
       return Digitos(a.CNPJCPF) <= 11 && !DFeUtil::ValidarCPF(a.CNPJCPF);
     },
     R325},
    {323,
     [](const TValidacao&, const TautXMLCollectionItem& a) {
       return Digitos(a.CNPJCPF) > 11 && !DFeUtil::ValidarCNPJ(a.CNPJCPF);
     },
     R323},
};

void ValidarCobranca(TValidacao& v) {
  Aplicar(v, RegrasFatura, {});
  // Without its time, so that a first instalment due on the day of issue is not taken for one out
  // of order by rule 867.
  TDateTime anterior = DateOf(v.NFe.Ide.dEmi);
  TSoma soma;
  for (const TDupCollectionItem* dup : v.NFe.Cobr.Dup) {
    if (!dup) continue;
    // The rules must run before anterior moves on; after it, each instalment would be compared
    // with itself and 867 could not fire. Due dates of 10 April and then 10 March break it at the
    // second; equal dates pass.
    Aplicar(v, RegrasParcela, {}, *dup, anterior);
    anterior = dup->dVenc;
    soma += dup->vDup;
  }
  // Only after the loop, when the sum holds all the instalments.
  Aplicar(v, RegrasSomaParcelas, {}, soma);
}

}  // namespace

// Runs the tables on one document, the general ones first. A document that is neither NFC-e nor
// NF-e 55 gets only the general rules and those on autXML, which apply to any model.
void ValidarDocumento(TValidacao& v) {
  Aplicar(v, RegrasGerais, {});
  const TIde& ide = v.NFe.Ide;
  if (v.NFCe()) {
    Aplicar(v, RegrasNFCe, {});
  } else if (v.NFe55()) {
    Aplicar(v, RegrasNFe, {});
    if (v.Versao4()) {
      Aplicar(v, RegrasNFe4, {});
      // Billing is checked only on version 4 notes that are normal or complementary; for other
      // purposes, returns among them, the invoice and its instalments are not looked at.
      if (UmDe(ide.finNFe, TF::fnNormal, TF::fnComplementar)) ValidarCobranca(v);
    }
  }
  for (const TautXMLCollectionItem* autorizado : *v.NFe.autXML)
    if (autorizado) Aplicar(v, RegrasAutXML, {}, *autorizado);
}

// Lists the codes of each table under a name, in the order ValidarDocumento reaches them. A new
// table has to be added here by hand. Code 769 appears under both NFCe and NFe, with a message of
// its own in each, so a code alone does not identify a rule.
std::vector<TTabelaDeRegras> TabelasDocumento() {
  return {{"Gerais", Codigos(RegrasGerais)},
          {"NFCe", Codigos(RegrasNFCe)},
          {"NFe", Codigos(RegrasNFe)},
          {"NFe4", Codigos(RegrasNFe4)},
          {"Fatura", Codigos(RegrasFatura)},
          {"Parcela", Codigos(RegrasParcela)},
          {"SomaParcelas", Codigos(RegrasSomaParcelas)},
          {"AutXML", Codigos(RegrasAutXML)}};
}

}  // namespace quil::regras
