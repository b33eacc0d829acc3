// The groups of the tax reform: the selective tax (IS) and the goods and
// services taxes (IBSCBS) of each item, and their totals. They are read in
// every layout version. Their code conversions raise EQuilException for a
// code they do not hold, which ends the reading.
#include <string_view>

#include "nfe/component/NFeXmlReader.h"
#include "nfe/component/detail/NFeXmlLeitura.h"

namespace quil {

using namespace leitura;

// Fills the selective tax of an item; LerDetImposto passes the IS node, which may be null. Both
// codes are converted before any amount is stored, so a code that raises leaves the amounts as
// they were.
void TNFeXmlReader::Ler_ISel(TgIS& ISel, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  ISel.CSTIS = Codigo(grupo, "CSTIS", StrToCSTIS);
  ISel.cClassTribIS = Codigo(grupo, "cClassTribIS", StrTocClassTribIS);
  ISel.vBCIS = Decimal(grupo, "vBCIS", tcDe2);
  ISel.pIS = Decimal(grupo, "pIS", tcDe2);
  // The tax can rest on a percentage of vBCIS or on a specific amount per unit, for which uTrib
  // and qTrib give the unit and quantity. Both sets are read, and vIS is taken as written.
  ISel.pISEspec = Decimal(grupo, "pISEspec", tcDe2);
  ISel.uTrib = Texto(grupo, "uTrib");
  ISel.qTrib = Decimal(grupo, "qTrib", tcDe4);
  ISel.vIS = Decimal(grupo, "vIS", tcDe2);
}

// Reads the classification of the item and then its possible detail groups: ordinary taxation,
// single-phase taxation and credit transfer. Nothing here chooses between them by CST; whichever
// group is present gets read, since each reader ignores a null node.
void TNFeXmlReader::Ler_IBSCBS(TIBSCBS& IBSCBS, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  IBSCBS.CST = Codigo(grupo, "CST", StrToCSTIBSCBS);
  IBSCBS.cClassTrib = Codigo(grupo, "cClassTrib", StrTocClassTrib);
  Ler_IBSCBS_gIBSCBS(IBSCBS.gIBSCBS, Filho(grupo, "gIBSCBS"));
  Ler_IBSCBS_gIBSCBSMono(IBSCBS.gIBSCBSMono, Filho(grupo, "gIBSCBSMono"));
  Ler_IBSCBS_gTransfCred(IBSCBS.gTransfCred, Filho(grupo, "gTransfCred"));
}

// The base vBC sits at this level because the state, municipal and federal shares all apply to it.
// Each share then has its own group and reader, and a missing one leaves its record unchanged.
void TNFeXmlReader::Ler_IBSCBS_gIBSCBS(TgIBSCBS& gIBSCBS, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  gIBSCBS.vBC = Decimal(grupo, "vBC", tcDe4);
  Ler_IBSCBS_gIBSCBS_gIBSUF(gIBSCBS.gIBSUF, Filho(grupo, "gIBSUF"));
  Ler_IBSCBS_gIBSCBS_gIBSMun(gIBSCBS.gIBSMun, Filho(grupo, "gIBSMun"));
  Ler_IBSCBS_gIBSCBS_gCBS(gIBSCBS.gCBS, Filho(grupo, "gCBS"));
  Ler_IBSCBS_gIBSCBS_gTribRegular(gIBSCBS.gTribRegular, Filho(grupo, "gTribRegular"));
  // One reader serves both presumed credits, since the two members share a record type. Only the
  // element name tells IBS from CBS, so a field added to that reader appears in both.
  Ler_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(gIBSCBS.gIBSCredPres, Filho(grupo, "gIBSCredPres"));
  Ler_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(gIBSCBS.gCBSCredPres, Filho(grupo, "gCBSCredPres"));
}

// Reads the state share: its rate, the adjustments for deferral, refund and reduction, and the
// resulting amount. The amount comes from the document and is not derived from the adjustments, so
// the order of these reads has no effect on it.
void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gIBSUF(TgIBSUF& gIBSUF, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  gIBSUF.pIBSUF = Decimal(grupo, "pIBSUF", tcDe4);
  Ler_IBSCBS_gIBSCBS_gIBSUF_gDif(gIBSUF.gDif, Filho(grupo, "gDif"));
  Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gDevTrib(gIBSUF.gDevTrib, Filho(grupo, "gDevTrib"));
  Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gRed(gIBSUF.gRed, Filho(grupo, "gRed"));
  gIBSUF.vIBSUF = Decimal(grupo, "vIBSUF", tcDe2);
}

// Mirrors the state share, with the refund and reduction readers in common. Only the deferral
// reader differs, because this record's gDif is a TgDifCBS and the state's is a TgDif.
void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gIBSMun(TgIBSMun& gIBSMun, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  gIBSMun.pIBSMun = Decimal(grupo, "pIBSMun", tcDe4);
  Ler_IBSCBS_gIBSCBS_gIBSMun_gDif(gIBSMun.gDif, Filho(grupo, "gDif"));
  Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gDevTrib(gIBSMun.gDevTrib, Filho(grupo, "gDevTrib"));
  Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gRed(gIBSMun.gRed, Filho(grupo, "gRed"));
  gIBSMun.vIBSMun = Decimal(grupo, "vIBSMun", tcDe2);
}

// Reads the federal share in the same pattern as the state and municipal ones. Its helpers are all
// shared, so a change to the refund or reduction reader affects the three shares at once.
void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gCBS(TgCBS& gCBS, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  gCBS.pCBS = Decimal(grupo, "pCBS", tcDe4);
  // The federal share's deferral has the municipal one's shape.
  Ler_IBSCBS_gIBSCBS_gIBSMun_gDif(gCBS.gDif, Filho(grupo, "gDif"));
  Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gDevTrib(gCBS.gDevTrib, Filho(grupo, "gDevTrib"));
  Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gRed(gCBS.gRed, Filho(grupo, "gRed"));
  gCBS.vCBS = Decimal(grupo, "vCBS", tcDe2);
}

// Reads the same two elements as the municipal version below. They are separate methods because
// the record types differ, so an element added to one has to be added to the other by hand.
void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gIBSUF_gDif(TgDif& gDif, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  gDif.pDif = Decimal(grupo, "pDif", tcDe4);
  gDif.vDif = Decimal(grupo, "vDif", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gIBSMun_gDif(TgDifCBS& gDif, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  gDif.pDif = Decimal(grupo, "pDif", tcDe4);
  gDif.vDif = Decimal(grupo, "vDif", tcDe2);
}

// Serves the state, municipal and federal shares. The caller picks the share by passing that
// share's record and node.
void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gDevTrib(TgDevTrib& gDevTrib, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  gDevTrib.vDevTrib = Decimal(grupo, "vDevTrib", tcDe2);
}

// pRedAliq is the reduction and pAliqEfet the rate left after it: a rate of 0.9 reduced by 60
// percent leaves 0.36. Both are stored as written, and neither is computed from the other.
void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gRed(TgRed& gRed, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  gRed.pRedAliq = Decimal(grupo, "pRedAliq", tcDe4);
  gRed.pAliqEfet = Decimal(grupo, "pAliqEfet", tcDe4);
}

// Holds the taxation that would apply under the regular rules. Its codes use the same converters
// as the item's own CST and cClassTrib, so both places accept the same codes and raise on the same
// unknown ones.
void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gTribRegular(TgTribRegular& gTribRegular, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  gTribRegular.CSTReg = Codigo(grupo, "CSTReg", StrToCSTIBSCBS);
  gTribRegular.cClassTribReg = Codigo(grupo, "cClassTribReg", StrTocClassTrib);
  // From here on, rate and amount come in pairs for state, municipality and federation. The rates
  // ask for four decimal places and the amounts for two.
  gTribRegular.pAliqEfetRegIBSUF = Decimal(grupo, "pAliqEfetRegIBSUF", tcDe4);
  gTribRegular.vTribRegIBSUF = Decimal(grupo, "vTribRegIBSUF", tcDe2);
  gTribRegular.pAliqEfetRegIBSMun = Decimal(grupo, "pAliqEfetRegIBSMun", tcDe4);
  gTribRegular.vTribRegIBSMun = Decimal(grupo, "vTribRegIBSMun", tcDe2);
  gTribRegular.pAliqEfetRegCBS = Decimal(grupo, "pAliqEfetRegCBS", tcDe4);
  gTribRegular.vTribRegCBS = Decimal(grupo, "vTribRegCBS", tcDe2);
}

// Fills either the IBS or the CBS credit, depending on the record passed. The code is converted
// first, so an unknown one raises before any amount of this credit is stored.
void TNFeXmlReader::Ler_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(TgIBSCBSCredPres& CredPres, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  CredPres.cCredPres = Codigo(grupo, "cCredPres", StrTocCredPres);
  CredPres.pCredPres = Decimal(grupo, "pCredPres", tcDe4);
  CredPres.vCredPres = Decimal(grupo, "vCredPres", tcDe2);
  CredPres.vCredPresCondSus = Decimal(grupo, "vCredPresCondSus", tcDe2);
}

// Single-phase taxation uses a fixed amount per unit in place of a percentage: a quantity of 100
// at 0.5000 gives 50.00. The fields repeat in three sets, plain, Reten and Ret, each with a
// quantity, two rates and two amounts.
void TNFeXmlReader::Ler_IBSCBS_gIBSCBSMono(TgIBSCBSMono& gIBSCBSMono, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TgIBSCBSMono& r = gIBSCBSMono;
  r.qBCMono = Decimal(grupo, "qBCMono", tcDe4);
  r.adRemIBS = Decimal(grupo, "adRemIBS", tcDe4);
  r.adRemCBS = Decimal(grupo, "adRemCBS", tcDe4);
  r.vIBSMono = Decimal(grupo, "vIBSMono", tcDe2);
  r.vCBSMono = Decimal(grupo, "vCBSMono", tcDe2);
  r.qBCMonoReten = Decimal(grupo, "qBCMonoReten", tcDe4);
  r.adRemIBSReten = Decimal(grupo, "adRemIBSReten", tcDe4);
  r.vIBSMonoReten = Decimal(grupo, "vIBSMonoReten", tcDe2);
  r.adRemCBSReten = Decimal(grupo, "adRemCBSReten", tcDe4);
  r.vCBSMonoReten = Decimal(grupo, "vCBSMonoReten", tcDe2);
  // Ret and Reten are separate sets whose names differ by two letters. Member and string must
  // carry the same suffix, as a swap would compile and silently fill the wrong set.
  r.qBCMonoRet = Decimal(grupo, "qBCMonoRet", tcDe4);
  r.adRemIBSRet = Decimal(grupo, "adRemIBSRet", tcDe4);
  r.vIBSMonoRet = Decimal(grupo, "vIBSMonoRet", tcDe2);
  r.adRemCBSRet = Decimal(grupo, "adRemCBSRet", tcDe4);
  r.vCBSMonoRet = Decimal(grupo, "vCBSMonoRet", tcDe2);
  r.pDifIBS = Decimal(grupo, "pDifIBS", tcDe4);
  r.vIBSMonoDif = Decimal(grupo, "vIBSMonoDif", tcDe2);
  // Decimal 2 as written, but the field is a double: a rate with four
  // places keeps all four.
  r.pDifCBS = Decimal(grupo, "pDifCBS", tcDe2);
  r.vCBSMonoDif = Decimal(grupo, "vCBSMonoDif", tcDe2);
  // The item totals are taken from the document. They are not summed from the sets above, so a
  // disagreement between them is preserved in the model.
  r.vTotIBSMonoItem = Decimal(grupo, "vTotIBSMonoItem", tcDe2);
  r.vTotCBSMonoItem = Decimal(grupo, "vTotCBSMonoItem", tcDe2);
}

// A credit transfer carries just the two amounts, without base or rate, so nothing here can be
// cross-checked.
void TNFeXmlReader::Ler_IBSCBS_gTransfCred(TgTransfCred& gTransfCred, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  gTransfCred.vIBS = Decimal(grupo, "vIBS", tcDe2);
  gTransfCred.vCBS = Decimal(grupo, "vCBS", tcDe2);
}

void TNFeXmlReader::Ler_ISTot(TISTot& ISTot, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  ISTot.vIS = Decimal(grupo, "vIS", tcDe2);
}

// Reads the document's totals for the two taxes, not those of one item. The records are separate
// from the item ones although the XML reuses names such as gCBS, so the item readers cannot stand
// in for these.
void TNFeXmlReader::Ler_IBSCBSTot(TIBSCBSTot& IBSCBSTot, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  IBSCBSTot.vBCIBSCBS = Decimal(grupo, "vBCIBSCBS", tcDe2);
  Ler_IBSCBSTot_gIBS(IBSCBSTot.gIBS, Filho(grupo, "gIBS"));
  Ler_IBSCBSTot_gCBS(IBSCBSTot.gCBS, Filho(grupo, "gCBS"));
  Ler_IBSCBSTot_gMono(IBSCBSTot.gMono, Filho(grupo, "gMono"));
}

void TNFeXmlReader::Ler_IBSCBSTot_gIBS(TgIBSTot& gIBS, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  // The layout names the state and municipal totals gIBSUF and gIBSMun, as
  // in the items, and that is what the writer puts out; the names of the
  // model's records are taken as well.
  const auto totalIBS = [&grupo](std::string_view NomeLeiaute, std::string_view NomeModelo) {
    // The layout's name is tried first and the model's only if that is missing. With both gIBSUF
    // and gIBSUFTot present, gIBSUF is used. If neither exists the result is null, which the
    // reader receiving it ignores.
    TNo node = Filho(grupo, NomeLeiaute);
    return node != nullptr ? node : Filho(grupo, NomeModelo);
  };
  Ler_IBSCBSTot_gIBS_gIBSUFTot(gIBS.gIBSUFTot, totalIBS("gIBSUF", "gIBSUFTot"));
  Ler_IBSCBSTot_gIBS_gIBSMunTot(gIBS.gIBSMunTot, totalIBS("gIBSMun", "gIBSMunTot"));
  // The overall IBS amount is read as its own element and not added up from the state and
  // municipal totals above.
  gIBS.vIBS = Decimal(grupo, "vIBS", tcDe2);
  gIBS.vCredPres = Decimal(grupo, "vCredPres", tcDe2);
}

// In the totals vDif and vDevTrib are direct children, whereas in the items they lie inside gDif
// and gDevTrib. That is why the item readers for those groups are not used here.
void TNFeXmlReader::Ler_IBSCBSTot_gIBS_gIBSUFTot(TgIBSUFTot& gIBSUFTot, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  gIBSUFTot.vDif = Decimal(grupo, "vDif", tcDe2);
  gIBSUFTot.vDevTrib = Decimal(grupo, "vDevTrib", tcDe2);
  gIBSUFTot.vIBSUF = Decimal(grupo, "vIBSUF", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBSTot_gIBS_gIBSMunTot(TgIBSMunTot& gIBSMunTot, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  gIBSMunTot.vDif = Decimal(grupo, "vDif", tcDe2);
  gIBSMunTot.vDevTrib = Decimal(grupo, "vDevTrib", tcDe2);
  gIBSMunTot.vIBSMun = Decimal(grupo, "vIBSMun", tcDe2);
}

// The federal total has no inner split, so the presumed credit stands beside the other amounts, as
// it does in gIBS one level above the state and municipal totals.
void TNFeXmlReader::Ler_IBSCBSTot_gCBS(TgCBSTot& gCBS, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  gCBS.vDif = Decimal(grupo, "vDif", tcDe2);
  gCBS.vDevTrib = Decimal(grupo, "vDevTrib", tcDe2);
  gCBS.vCBS = Decimal(grupo, "vCBS", tcDe2);
  gCBS.vCredPres = Decimal(grupo, "vCredPres", tcDe2);
}

// Totals of the single-phase amounts in the same three sets as the items. Only amounts appear,
// since quantities and unit rates belong to the individual items.
void TNFeXmlReader::Ler_IBSCBSTot_gMono(TgMono& gMono, TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  gMono.vIBSMono = Decimal(grupo, "vIBSMono", tcDe2);
  gMono.vCBSMono = Decimal(grupo, "vCBSMono", tcDe2);
  gMono.vIBSMonoReten = Decimal(grupo, "vIBSMonoReten", tcDe2);
  gMono.vCBSMonoReten = Decimal(grupo, "vCBSMonoReten", tcDe2);
  gMono.vIBSMonoRet = Decimal(grupo, "vIBSMonoRet", tcDe2);
  gMono.vCBSMonoRet = Decimal(grupo, "vCBSMonoRet", tcDe2);
}

}  // namespace quil
