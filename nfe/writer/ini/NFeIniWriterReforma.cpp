/*
 * Writes the sections of IBS, CBS and IS, first those of an item and then those of the document's
 * totals. Gerar_IBSCBS writes the item's common section and goes down into at most one kind of
 * calculation, while in Gerar_IBSCBSTot the groups do not exclude each other. Optional groups are
 * tested by the parent, so the methods at the ends write without asking and rely on their caller.
 * Item sections carry the item's counter; the totals have fixed names, one of each per document.
 */
#include "nfe/writer/ini/NFeIniWriter.h"
#include "nfe/writer/ini/detail/CamposReforma.h"
#include "nfe/writer/ini/detail/IniNFe.h"

namespace quil {

using namespace ini;

// The nested sections follow the keys of their parent.

void TNFeIniWriter::Gerar_ISel(TIni& AINIRec, const TgIS& ISel, int Idx) {
  GravarSecao(AINIRec, SecaoItem("IS", Idx + 1), [&](auto& v) { CamposISel(v, ISel); });
}

// One group of calculation: the regular one, else the single-phase one,
// else the transfer of credit of CST 800.
void TNFeIniWriter::Gerar_IBSCBS(TIni& AINIRec, const TIBSCBS& IBSCBS, int Idx) {
  // Both tests serve twice: here to find out whether there is anything to write, and below to
  // choose the group.
  const bool regular = IBSCBS.gIBSCBS.vBC > 0;
  const bool monofasico = IBSCBS.gIBSCBSMono.adRemIBS > 0;
  // The transfer values count here whatever the CST is; the CST is looked at only when the group
  // is chosen.
  if (!regular && !monofasico && !(IBSCBS.gTransfCred.vIBS > 0) && !(IBSCBS.gTransfCred.vCBS > 0)) return;
  GravarSecao(AINIRec, SecaoItem("IBSCBS", Idx + 1), [&](auto& v) { CamposIBSCBS(v, IBSCBS); });
  // The order sets the priority: a base of 100 together with a transfer of 5 gives the regular
  // group alone. With only a transfer and a CST other than 800, the IBSCBS section stands without
  // a group below it.
  if (regular)
    Gerar_IBSCBS_gIBSCBS(AINIRec, IBSCBS.gIBSCBS, Idx);
  else if (monofasico)
    Gerar_IBSCBS_gIBSCBSMono(AINIRec, IBSCBS.gIBSCBSMono, Idx);
  else if (IBSCBS.CST == TCSTIBSCBS::cst800)
    Gerar_IBSCBS_gTransfCred(AINIRec, IBSCBS.gTransfCred, Idx);
}

void TNFeIniWriter::Gerar_IBSCBS_gIBSCBS(TIni& AINIRec, const TgIBSCBS& gIBSCBS, int Idx) {
  // The section holds just the base. The state, municipal and CBS shares follow in sections of
  // their own, without a test, even when a rate is zero.
  GravarSecao(AINIRec, SecaoItem("gIBSCBS", Idx + 1), [&](auto& v) { v.Numero("vBC", gIBSCBS.vBC); });
  Gerar_IBSCBS_gIBSCBS_gIBSUF(AINIRec, gIBSCBS.gIBSUF, Idx);
  Gerar_IBSCBS_gIBSCBS_gIBSMun(AINIRec, gIBSCBS.gIBSMun, Idx);
  Gerar_IBSCBS_gIBSCBS_gCBS(AINIRec, gIBSCBS.gCBS, Idx);
  // This one rate decides for the whole group: at zero the section is left out, whatever the other
  // fields hold.
  if (gIBSCBS.gTribRegular.pAliqEfetRegIBSUF > 0) Gerar_IBSCBS_gIBSCBS_gTribRegular(AINIRec, gIBSCBS.gTribRegular, Idx);
  // The two presumed credits are tested apart and share one method. With pCredPres 1.5 for IBS and
  // 0 for CBS, only gIBSCredPres is written.
  if (gIBSCBS.gIBSCredPres.pCredPres > 0)
    Gerar_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(AINIRec, gIBSCBS.gIBSCredPres, Idx, "gIBSCredPres");
  if (gIBSCBS.gCBSCredPres.pCredPres > 0)
    Gerar_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(AINIRec, gIBSCBS.gCBSCredPres, Idx, "gCBSCredPres");
}

void TNFeIniWriter::Gerar_IBSCBS_gIBSCBS_gIBSUF(TIni& AINIRec, const TgIBSUF& gIBSUF, int Idx) {
  // The three shares differ in the names of their rate and value, so these are passed with their
  // keys, and CamposParcelaIBSCBS takes the rest from the group itself.
  GravarSecao(AINIRec, SecaoItem("gIBSUF", Idx + 1),
              [&](auto& v) { CamposParcelaIBSCBS(v, gIBSUF, gIBSUF.pIBSUF, "pIBSUF", gIBSUF.vIBSUF, "vIBSUF"); });
}

void TNFeIniWriter::Gerar_IBSCBS_gIBSCBS_gIBSMun(TIni& AINIRec, const TgIBSMun& gIBSMun, int Idx) {
  GravarSecao(AINIRec, SecaoItem("gIBSMun", Idx + 1), [&](auto& v) {
    CamposParcelaIBSCBS(v, gIBSMun, gIBSMun.pIBSMun, "pIBSMun", gIBSMun.vIBSMun, "vIBSMun");
  });
}

void TNFeIniWriter::Gerar_IBSCBS_gIBSCBS_gCBS(TIni& AINIRec, const TgCBS& gCBS, int Idx) {
  GravarSecao(AINIRec, SecaoItem("gCBS", Idx + 1),
              [&](auto& v) { CamposParcelaIBSCBS(v, gCBS, gCBS.pCBS, "pCBS", gCBS.vCBS, "vCBS"); });
}

void TNFeIniWriter::Gerar_IBSCBS_gIBSCBS_gTribRegular(TIni& AINIRec, const TgTribRegular& gTribRegular, int Idx) {
  GravarSecao(AINIRec, SecaoItem("gTribRegular", Idx + 1), [&](auto& v) { CamposTribRegular(v, gTribRegular); });
}

void TNFeIniWriter::Gerar_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(TIni& AINIRec, const TgIBSCBSCredPres& CredPres, int Idx,
                                                            std::string_view Prefixo) {
  // Only Prefixo tells the IBS credit from the CBS one, and nothing here checks that it fits the
  // group passed.
  GravarSecao(AINIRec, SecaoItem(Prefixo, Idx + 1), [&](auto& v) { CamposCredPres(v, CredPres); });
}

void TNFeIniWriter::Gerar_IBSCBS_gIBSCBSMono(TIni& AINIRec, const TgIBSCBSMono& gIBSCBSMono, int Idx) {
  GravarSecao(AINIRec, SecaoItem("gIBSCBSMono", Idx + 1), [&](auto& v) { CamposIBSCBSMono(v, gIBSCBSMono); });
}

void TNFeIniWriter::Gerar_IBSCBS_gTransfCred(TIni& AINIRec, const TgTransfCred& gTransfCred, int Idx) {
  GravarSecao(AINIRec, SecaoItem("gTransfCred", Idx + 1), [&](auto& v) { CamposTransfCred(v, gTransfCred); });
}

// Every item has one, empty or not.
void TNFeIniWriter::Gerar_Det_DFeReferenciado(TIni& AINIRec, const TDFeReferenciado& DFeReferenciado, int Idx) {
  GravarSecao(AINIRec, SecaoItem("DFeReferenciado", Idx + 1),
              [&](auto& v) { CamposDFeReferenciado(v, DFeReferenciado); });
}

void TNFeIniWriter::Gerar_ISTot(TIni& AINIRec, const TISTot& ISTot) {
  GravarSecao(AINIRec, "ISTot", [&](auto& v) { v.Numero("vIS", ISTot.vIS); });
}

// The CBS and single-phase totals are written when any of their values is
// positive, as the XML's total groups are.
void TNFeIniWriter::Gerar_IBSCBSTot(TIni& AINIRec, const TIBSCBSTot& IBSCBSTot) {
  // The base has no test of its own, because Gerar_Total calls this method only when it is
  // positive.
  GravarSecao(AINIRec, "IBSCBSTot", [&](auto& v) { v.Numero("vBCIBSCBS", IBSCBSTot.vBCIBSCBS); });
  // The state and municipal totals hang below gIBS, so without a positive vIBS none of the three
  // sections is written.
  if (IBSCBSTot.gIBS.vIBS > 0) Gerar_IBSCBSTot_gIBS(AINIRec, IBSCBSTot.gIBS);
  const TgCBSTot& cbs = IBSCBSTot.gCBS;
  // Any of the four is enough: a vCredPres of 10 with vCBS at zero still brings the section.
  if (cbs.vDif > 0 || cbs.vDevTrib > 0 || cbs.vCBS > 0 || cbs.vCredPres > 0) Gerar_IBSCBSTot_gCBS(AINIRec, cbs);
  const TgMono& mono = IBSCBSTot.gMono;
  // Tests the three pairs of IBS and CBS values one by one rather than their sum, so a negative
  // value cannot cancel a positive one.
  if (mono.vIBSMono > 0 || mono.vCBSMono > 0 || mono.vIBSMonoReten > 0 || mono.vCBSMonoReten > 0 ||
      mono.vIBSMonoRet > 0 || mono.vCBSMonoRet > 0)
    Gerar_IBSCBSTot_gMono(AINIRec, mono);
}

void TNFeIniWriter::Gerar_IBSCBSTot_gIBS(TIni& AINIRec, const TgIBSTot& gIBS) {
  GravarSecao(AINIRec, "gIBS", [&](auto& v) { CamposgIBSTot(v, gIBS); });
  Gerar_IBSCBSTot_gIBS_gIBSUFTot(AINIRec, gIBS.gIBSUFTot);
  Gerar_IBSCBSTot_gIBS_gIBSMunTot(AINIRec, gIBS.gIBSMunTot);
}

void TNFeIniWriter::Gerar_IBSCBSTot_gIBS_gIBSUFTot(TIni& AINIRec, const TgIBSUFTot& gIBSUFTot) {
  // As with the item's shares, the value is passed with its key because its name differs between
  // state and municipality.
  GravarSecao(AINIRec, "gIBSUFTot", [&](auto& v) { CamposParcelaTot(v, gIBSUFTot, gIBSUFTot.vIBSUF, "vIBSUF"); });
}

void TNFeIniWriter::Gerar_IBSCBSTot_gIBS_gIBSMunTot(TIni& AINIRec, const TgIBSMunTot& gIBSMunTot) {
  GravarSecao(AINIRec, "gIBSMunTot", [&](auto& v) { CamposParcelaTot(v, gIBSMunTot, gIBSMunTot.vIBSMun, "vIBSMun"); });
}

void TNFeIniWriter::Gerar_IBSCBSTot_gCBS(TIni& AINIRec, const TgCBSTot& gCBS) {
  // The section is gCBSTot although the field is gCBS; the bare name is already the prefix of the
  // item's section.
  GravarSecao(AINIRec, "gCBSTot", [&](auto& v) { CamposgCBSTot(v, gCBS); });
}

void TNFeIniWriter::Gerar_IBSCBSTot_gMono(TIni& AINIRec, const TgMono& gMono) {
  GravarSecao(AINIRec, "gMono", [&](auto& v) { CamposgMono(v, gMono); });
}

}  // namespace quil
