#pragma once
// The fields of the sections of the tax reform's groups, walked by
// TLeitorCampos or TGravadorCampos (IniNFe.h); see CamposDocumento.h for how
// a row reads. Every value is a double written without scaling; the codes
// convert exactly and raise on a text that is no code.
#include <string_view>

#include "nfe/model/NFe.h"
#include "nfe/writer/ini/detail/IniNFe.h"

namespace quil::ini {

template <class V, class G>
void CamposISel(V& v, G& is) {
  v.Codigo("CSTIS", is.CSTIS);
  v.Codigo("cClassTribIS", is.cClassTribIS);
  v.Numero("vBCIS", is.vBCIS);
  v.Numero("pIS", is.pIS);
  v.Numero("pISEspec", is.pISEspec);
  v.Texto("uTrib", is.uTrib);
  v.Numero("qTrib", is.qTrib);
  v.Numero("vIS", is.vIS);
}

template <class V, class G>
void CamposIBSCBS(V& v, G& ibscbs) {
  v.Codigo("CST", ibscbs.CST, "000");
  v.Codigo("cClassTrib", ibscbs.cClassTrib, "000001");
}

// gIBSUF, gIBSMun and gCBS: the rate and the value under their own names,
// the deferral, the tax returned and the reduction flattened beside them.
template <class V, class G>
void CamposParcelaIBSCBS(V& v, G& parcela, auto& Aliquota, std::string_view ChaveAliquota, auto& Valor,
                         std::string_view ChaveValor) {
  v.Numero(ChaveAliquota, Aliquota);
  v.Numero(ChaveValor, Valor);
  v.Numero("pDif", parcela.gDif.pDif);
  v.Numero("vDif", parcela.gDif.vDif);
  v.Numero("vDevTrib", parcela.gDevTrib.vDevTrib);
  v.Numero("pRedAliq", parcela.gRed.pRedAliq);
  v.Numero("pAliqEfet", parcela.gRed.pAliqEfet);
}

template <class V, class G>
void CamposTribRegular(V& v, G& tr) {
  v.Codigo("CSTReg", tr.CSTReg, "000");
  v.Codigo("cClassTribReg", tr.cClassTribReg, "000001");
  v.Numero("pAliqEfetRegIBSUF", tr.pAliqEfetRegIBSUF);
  v.Numero("vTribRegIBSUF", tr.vTribRegIBSUF);
  v.Numero("pAliqEfetRegIBSMun", tr.pAliqEfetRegIBSMun);
  v.Numero("vTribRegIBSMun", tr.vTribRegIBSMun);
  v.Numero("pAliqEfetRegCBS", tr.pAliqEfetRegCBS);
  v.Numero("vTribRegCBS", tr.vTribRegCBS);
}

// The writer gives the credit or, when there is none, the suspended one.
template <class V, class G>
void CamposCredPres(V& v, G& cred) {
  v.Codigo("cCredPres", cred.cCredPres);
  v.Numero("pCredPres", cred.pCredPres);
  v.SoGravaSe(cred.vCredPres > 0).Numero("vCredPres", cred.vCredPres);
  v.SoGravaSe(!(cred.vCredPres > 0)).Numero("vCredPresCondSus", cred.vCredPresCondSus);
}

template <class V, class G>
void CamposIBSCBSMono(V& v, G& m) {
  v.Numero("qBCMono", m.qBCMono);
  v.Numero("adRemIBS", m.adRemIBS);
  v.Numero("adRemCBS", m.adRemCBS);
  v.Numero("vIBSMono", m.vIBSMono);
  v.Numero("vCBSMono", m.vCBSMono);
  v.Numero("qBCMonoReten", m.qBCMonoReten);
  v.Numero("adRemIBSReten", m.adRemIBSReten);
  v.Numero("vIBSMonoReten", m.vIBSMonoReten);
  v.Numero("adRemCBSReten", m.adRemCBSReten);
  v.Numero("vCBSMonoReten", m.vCBSMonoReten);
  v.Numero("qBCMonoRet", m.qBCMonoRet);
  v.Numero("adRemIBSRet", m.adRemIBSRet);
  v.Numero("vIBSMonoRet", m.vIBSMonoRet);
  v.Numero("adRemCBSRet", m.adRemCBSRet);
  v.Numero("vCBSMonoRet", m.vCBSMonoRet);
  v.Numero("pDifIBS", m.pDifIBS);
  v.Numero("vIBSMonoDif", m.vIBSMonoDif);
  v.Numero("pDifCBS", m.pDifCBS);
  v.Numero("vCBSMonoDif", m.vCBSMonoDif);
  v.Numero("vTotIBSMonoItem", m.vTotIBSMonoItem);
  v.Numero("vTotCBSMonoItem", m.vTotCBSMonoItem);
}

template <class V, class G>
void CamposTransfCred(V& v, G& t) {
  v.Numero("vIBS", t.vIBS);
  v.Numero("vCBS", t.vCBS);
}

template <class V, class G>
void CamposDFeReferenciado(V& v, G& ref) {
  v.Texto("chaveAcesso", ref.chaveAcesso);
  v.Inteiro("nItem", ref.nItem);
}

// --- Totals ----------------------------------------------------------------------------------------

template <class V, class G>
void CamposgIBSTot(V& v, G& g) {
  v.Numero("vIBS", g.vIBS);
  v.Numero("vCredPres", g.vCredPres);
}

// gIBSUFTot and gIBSMunTot differ in the name of the value.
template <class V, class G>
void CamposParcelaTot(V& v, G& g, auto& Valor, std::string_view ChaveValor) {
  v.Numero("vDif", g.vDif);
  v.Numero("vDevTrib", g.vDevTrib);
  v.Numero(ChaveValor, Valor);
}

template <class V, class G>
void CamposgCBSTot(V& v, G& g) {
  v.Numero("vDif", g.vDif);
  v.Numero("vDevTrib", g.vDevTrib);
  v.Numero("vCBS", g.vCBS);
  v.Numero("vCredPres", g.vCredPres);
}

template <class V, class G>
void CamposgMono(V& v, G& g) {
  v.Numero("vIBSMono", g.vIBSMono);
  v.Numero("vCBSMono", g.vCBSMono);
  v.Numero("vIBSMonoReten", g.vIBSMonoReten);
  v.Numero("vCBSMonoReten", g.vCBSMonoReten);
  v.Numero("vIBSMonoRet", g.vIBSMonoRet);
  v.Numero("vCBSMonoRet", g.vCBSMonoRet);
}

}  // namespace quil::ini
