/*
 * Fills the tax reform groups of one item and of the document totals from the INI, walking nested
 * groups from parent to child. A reader names its section and hands a field list to LerSeExiste;
 * where the group has children, the result of that call decides whether they are looked for at
 * all. Item groups pass Idx down unchanged, so a parent and its children are matched by index,
 * while the totals groups have fixed section names. The readers keep no state of their own: what
 * they find goes straight into the model object passed by reference.
 */
#include "nfe/writer/ini/NFeIniReader.h"
#include "nfe/writer/ini/detail/CamposReforma.h"
#include "nfe/writer/ini/detail/IniNFe.h"

namespace quil {

using namespace ini;

// Every section of these groups is read when it exists, and a nested one
// only inside its parent.

void TNFeIniReader::Ler_ISel(const TIni& AINIRec, TgIS& ISel, int Idx) {
  // The section prefix is IS, not the ISel of the C++ names, so a search for the method name will
  // not lead to the INI section.
  LerSeExiste(AINIRec, SecaoItem("IS", Idx), [&](auto& v) { CamposISel(v, ISel); });
}

void TNFeIniReader::Ler_IBSCBS(const TIni& AINIRec, TIBSCBS& IBSCBS, int Idx) {
  // The three children are siblings: each is tried whatever the others gave. Without IBSCBS for
  // this Idx none of them is read, even if a gIBSCBS section with the same index stands in the
  // file.
  if (!LerSeExiste(AINIRec, SecaoItem("IBSCBS", Idx), [&](auto& v) { CamposIBSCBS(v, IBSCBS); })) return;
  Ler_IBSCBS_gIBSCBS(AINIRec, IBSCBS.gIBSCBS, Idx);
  Ler_IBSCBS_gIBSCBSMono(AINIRec, IBSCBS.gIBSCBSMono, Idx);
  Ler_IBSCBS_gTransfCred(AINIRec, IBSCBS.gTransfCred, Idx);
}

void TNFeIniReader::Ler_IBSCBS_gIBSCBS(const TIni& AINIRec, TgIBSCBS& gIBSCBS, int Idx) {
  // Only vBC belongs to this section itself; the shares, the regular taxation and the two credits
  // have sections of their own, found by the same Idx.
  if (!LerSeExiste(AINIRec, SecaoItem("gIBSCBS", Idx), [&](auto& v) { v.Numero("vBC", gIBSCBS.vBC); })) return;
  Ler_IBSCBS_gIBSCBS_gIBSUF(AINIRec, gIBSCBS.gIBSUF, Idx);
  Ler_IBSCBS_gIBSCBS_gIBSMun(AINIRec, gIBSCBS.gIBSMun, Idx);
  Ler_IBSCBS_gIBSCBS_gCBS(AINIRec, gIBSCBS.gCBS, Idx);
  Ler_IBSCBS_gIBSCBS_gTribRegular(AINIRec, gIBSCBS.gTribRegular, Idx);
  // One reader serves both credits because their fields are the same; the prefix alone selects the
  // section. Target and prefix must be changed together, or one credit would land in the other's
  // member.
  Ler_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(AINIRec, gIBSCBS.gIBSCredPres, Idx, "gIBSCredPres");
  Ler_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(AINIRec, gIBSCBS.gCBSCredPres, Idx, "gCBSCredPres");
}

void TNFeIniReader::Ler_IBSCBS_gIBSCBS_gIBSUF(const TIni& AINIRec, TgIBSUF& gIBSUF, int Idx) {
  // CamposParcelaIBSCBS holds the fields common to the UF, Mun and CBS shares. The rate and the
  // value are passed with their key names because only those are called differently in each group.
  LerSeExiste(AINIRec, SecaoItem("gIBSUF", Idx),
              [&](auto& v) { CamposParcelaIBSCBS(v, gIBSUF, gIBSUF.pIBSUF, "pIBSUF", gIBSUF.vIBSUF, "vIBSUF"); });
}

void TNFeIniReader::Ler_IBSCBS_gIBSCBS_gIBSMun(const TIni& AINIRec, TgIBSMun& gIBSMun, int Idx) {
  LerSeExiste(AINIRec, SecaoItem("gIBSMun", Idx), [&](auto& v) {
    CamposParcelaIBSCBS(v, gIBSMun, gIBSMun.pIBSMun, "pIBSMun", gIBSMun.vIBSMun, "vIBSMun");
  });
}

void TNFeIniReader::Ler_IBSCBS_gIBSCBS_gCBS(const TIni& AINIRec, TgCBS& gCBS, int Idx) {
  LerSeExiste(AINIRec, SecaoItem("gCBS", Idx),
              [&](auto& v) { CamposParcelaIBSCBS(v, gCBS, gCBS.pCBS, "pCBS", gCBS.vCBS, "vCBS"); });
}

void TNFeIniReader::Ler_IBSCBS_gIBSCBS_gTribRegular(const TIni& AINIRec, TgTribRegular& gTribRegular, int Idx) {
  LerSeExiste(AINIRec, SecaoItem("gTribRegular", Idx), [&](auto& v) { CamposTribRegular(v, gTribRegular); });
}

void TNFeIniReader::Ler_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(const TIni& AINIRec, TgIBSCBSCredPres& CredPres, int Idx,
                                                          std::string_view Prefixo) {
  // Prefixo is completed with Idx here, so callers pass the bare name without an index.
  LerSeExiste(AINIRec, SecaoItem(Prefixo, Idx), [&](auto& v) { CamposCredPres(v, CredPres); });
}

void TNFeIniReader::Ler_IBSCBS_gIBSCBSMono(const TIni& AINIRec, TgIBSCBSMono& gIBSCBSMono, int Idx) {
  LerSeExiste(AINIRec, SecaoItem("gIBSCBSMono", Idx), [&](auto& v) { CamposIBSCBSMono(v, gIBSCBSMono); });
}

void TNFeIniReader::Ler_IBSCBS_gTransfCred(const TIni& AINIRec, TgTransfCred& gTransfCred, int Idx) {
  LerSeExiste(AINIRec, SecaoItem("gTransfCred", Idx), [&](auto& v) { CamposTransfCred(v, gTransfCred); });
}

void TNFeIniReader::Ler_Det_DFeReferenciado(const TIni& AINIRec, TDFeReferenciado& DFeReferenciado, int Idx) {
  LerSeExiste(AINIRec, SecaoItem("DFeReferenciado", Idx), [&](auto& v) { CamposDFeReferenciado(v, DFeReferenciado); });
}

void TNFeIniReader::Ler_ISTot(const TIni& AINIRec, TISTot& ISTot) {
  // The totals exist once per document, so the section name takes no index.
  LerSeExiste(AINIRec, "ISTot", [&](auto& v) { v.Numero("vIS", ISTot.vIS); });
}

void TNFeIniReader::Ler_IBSCBSTot(const TIni& AINIRec, TIBSCBSTot& IBSCBSTot) {
  // Mirrors the item side: the parent section has to exist before gIBS, gCBSTot or gMono are
  // considered.
  if (!LerSeExiste(AINIRec, "IBSCBSTot", [&](auto& v) { v.Numero("vBCIBSCBS", IBSCBSTot.vBCIBSCBS); })) return;
  Ler_IBSCBSTot_gIBS(AINIRec, IBSCBSTot.gIBS);
  Ler_IBSCBSTot_gCBS(AINIRec, IBSCBSTot.gCBS);
  Ler_IBSCBSTot_gMono(AINIRec, IBSCBSTot.gMono);
}

void TNFeIniReader::Ler_IBSCBSTot_gIBS(const TIni& AINIRec, TgIBSTot& gIBS) {
  // A second level of the same guard: gIBSUFTot and gIBSMunTot are reached only when both
  // IBSCBSTot and gIBS are in the file.
  if (!LerSeExiste(AINIRec, "gIBS", [&](auto& v) { CamposgIBSTot(v, gIBS); })) return;
  Ler_IBSCBSTot_gIBS_gIBSUFTot(AINIRec, gIBS.gIBSUFTot);
  Ler_IBSCBSTot_gIBS_gIBSMunTot(AINIRec, gIBS.gIBSMunTot);
}

void TNFeIniReader::Ler_IBSCBSTot_gIBS_gIBSUFTot(const TIni& AINIRec, TgIBSUFTot& gIBSUFTot) {
  // As with the item shares, the common fields come from one list and only the value differs in
  // name, vIBSUF here and vIBSMun below.
  LerSeExiste(AINIRec, "gIBSUFTot", [&](auto& v) { CamposParcelaTot(v, gIBSUFTot, gIBSUFTot.vIBSUF, "vIBSUF"); });
}

void TNFeIniReader::Ler_IBSCBSTot_gIBS_gIBSMunTot(const TIni& AINIRec, TgIBSMunTot& gIBSMunTot) {
  LerSeExiste(AINIRec, "gIBSMunTot", [&](auto& v) { CamposParcelaTot(v, gIBSMunTot, gIBSMunTot.vIBSMun, "vIBSMun"); });
}

void TNFeIniReader::Ler_IBSCBSTot_gCBS(const TIni& AINIRec, TgCBSTot& gCBS) {
  // The section is gCBSTot although the member is gCBS; the plain name gCBS is the prefix of the
  // item group.
  LerSeExiste(AINIRec, "gCBSTot", [&](auto& v) { CamposgCBSTot(v, gCBS); });
}

void TNFeIniReader::Ler_IBSCBSTot_gMono(const TIni& AINIRec, TgMono& gMono) {
  LerSeExiste(AINIRec, "gMono", [&](auto& v) { CamposgMono(v, gMono); });
}

}  // namespace quil
