// The groups of the tax reform: the selective tax (IS) and the goods and
// services taxes (IBSCBS) of each item, and their totals. They are read in
// every layout version. Their code conversions raise EQuilException for a
// code they do not hold, which ends the reading.
#include <string_view>

#include "nfe/component/NFeXmlReader.h"
#include "nfe/component/detail/NFeXmlLeitura.h"

namespace quil {

using namespace leitura;

void TNFeXmlReader::Ler_ISel(TgIS& ISel, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  ISel.CSTIS = Codigo(ANode, "CSTIS", StrToCSTIS);
  ISel.cClassTribIS = Codigo(ANode, "cClassTribIS", StrTocClassTribIS);
  ISel.vBCIS = Decimal(ANode, "vBCIS", tcDe2);
  ISel.pIS = Decimal(ANode, "pIS", tcDe2);
  ISel.pISEspec = Decimal(ANode, "pISEspec", tcDe2);
  ISel.uTrib = Texto(ANode, "uTrib");
  ISel.qTrib = Decimal(ANode, "qTrib", tcDe4);
  ISel.vIS = Decimal(ANode, "vIS", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBS(TIBSCBS& IBSCBS, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  IBSCBS.CST = Codigo(ANode, "CST", StrToCSTIBSCBS);
  IBSCBS.cClassTrib = Codigo(ANode, "cClassTrib", StrTocClassTrib);
  Ler_IBSCBS_gIBSCBS(IBSCBS.gIBSCBS, Filho(ANode, "gIBSCBS"));
  Ler_IBSCBS_gIBSCBSMono(IBSCBS.gIBSCBSMono, Filho(ANode, "gIBSCBSMono"));
  Ler_IBSCBS_gTransfCred(IBSCBS.gTransfCred, Filho(ANode, "gTransfCred"));
}

void TNFeXmlReader::Ler_IBSCBS_gIBSCBS(TgIBSCBS& gIBSCBS, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  gIBSCBS.vBC = Decimal(ANode, "vBC", tcDe4);
  Ler_IBSCBS_gIBSCBS_gIBSUF(gIBSCBS.gIBSUF, Filho(ANode, "gIBSUF"));
  Ler_IBSCBS_gIBSCBS_gIBSMun(gIBSCBS.gIBSMun, Filho(ANode, "gIBSMun"));
  Ler_IBSCBS_gIBSCBS_gCBS(gIBSCBS.gCBS, Filho(ANode, "gCBS"));
  Ler_IBSCBS_gIBSCBS_gTribRegular(gIBSCBS.gTribRegular, Filho(ANode, "gTribRegular"));
  Ler_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(gIBSCBS.gIBSCredPres, Filho(ANode, "gIBSCredPres"));
  Ler_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(gIBSCBS.gCBSCredPres, Filho(ANode, "gCBSCredPres"));
}

void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gIBSUF(TgIBSUF& gIBSUF, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  gIBSUF.pIBSUF = Decimal(ANode, "pIBSUF", tcDe4);
  Ler_IBSCBS_gIBSCBS_gIBSUF_gDif(gIBSUF.gDif, Filho(ANode, "gDif"));
  Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gDevTrib(gIBSUF.gDevTrib, Filho(ANode, "gDevTrib"));
  Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gRed(gIBSUF.gRed, Filho(ANode, "gRed"));
  gIBSUF.vIBSUF = Decimal(ANode, "vIBSUF", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gIBSMun(TgIBSMun& gIBSMun, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  gIBSMun.pIBSMun = Decimal(ANode, "pIBSMun", tcDe4);
  Ler_IBSCBS_gIBSCBS_gIBSMun_gDif(gIBSMun.gDif, Filho(ANode, "gDif"));
  Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gDevTrib(gIBSMun.gDevTrib, Filho(ANode, "gDevTrib"));
  Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gRed(gIBSMun.gRed, Filho(ANode, "gRed"));
  gIBSMun.vIBSMun = Decimal(ANode, "vIBSMun", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gCBS(TgCBS& gCBS, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  gCBS.pCBS = Decimal(ANode, "pCBS", tcDe4);
  // The federal share's deferral has the municipal one's shape.
  Ler_IBSCBS_gIBSCBS_gIBSMun_gDif(gCBS.gDif, Filho(ANode, "gDif"));
  Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gDevTrib(gCBS.gDevTrib, Filho(ANode, "gDevTrib"));
  Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gRed(gCBS.gRed, Filho(ANode, "gRed"));
  gCBS.vCBS = Decimal(ANode, "vCBS", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gIBSUF_gDif(TgDif& gDif, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  gDif.pDif = Decimal(ANode, "pDif", tcDe4);
  gDif.vDif = Decimal(ANode, "vDif", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gIBSMun_gDif(TgDifCBS& gDif, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  gDif.pDif = Decimal(ANode, "pDif", tcDe4);
  gDif.vDif = Decimal(ANode, "vDif", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gDevTrib(TgDevTrib& gDevTrib, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  gDevTrib.vDevTrib = Decimal(ANode, "vDevTrib", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gRed(TgRed& gRed, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  gRed.pRedAliq = Decimal(ANode, "pRedAliq", tcDe4);
  gRed.pAliqEfet = Decimal(ANode, "pAliqEfet", tcDe4);
}

void TNFeXmlReader::Ler_IBSCBS_gIBSCBS_gTribRegular(TgTribRegular& gTribRegular, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  gTribRegular.CSTReg = Codigo(ANode, "CSTReg", StrToCSTIBSCBS);
  gTribRegular.cClassTribReg = Codigo(ANode, "cClassTribReg", StrTocClassTrib);
  gTribRegular.pAliqEfetRegIBSUF = Decimal(ANode, "pAliqEfetRegIBSUF", tcDe4);
  gTribRegular.vTribRegIBSUF = Decimal(ANode, "vTribRegIBSUF", tcDe2);
  gTribRegular.pAliqEfetRegIBSMun = Decimal(ANode, "pAliqEfetRegIBSMun", tcDe4);
  gTribRegular.vTribRegIBSMun = Decimal(ANode, "vTribRegIBSMun", tcDe2);
  gTribRegular.pAliqEfetRegCBS = Decimal(ANode, "pAliqEfetRegCBS", tcDe4);
  gTribRegular.vTribRegCBS = Decimal(ANode, "vTribRegCBS", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(TgIBSCBSCredPres& CredPres, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  CredPres.cCredPres = Codigo(ANode, "cCredPres", StrTocCredPres);
  CredPres.pCredPres = Decimal(ANode, "pCredPres", tcDe4);
  CredPres.vCredPres = Decimal(ANode, "vCredPres", tcDe2);
  CredPres.vCredPresCondSus = Decimal(ANode, "vCredPresCondSus", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBS_gIBSCBSMono(TgIBSCBSMono& gIBSCBSMono, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TgIBSCBSMono& r = gIBSCBSMono;
  r.qBCMono = Decimal(ANode, "qBCMono", tcDe4);
  r.adRemIBS = Decimal(ANode, "adRemIBS", tcDe4);
  r.adRemCBS = Decimal(ANode, "adRemCBS", tcDe4);
  r.vIBSMono = Decimal(ANode, "vIBSMono", tcDe2);
  r.vCBSMono = Decimal(ANode, "vCBSMono", tcDe2);
  r.qBCMonoReten = Decimal(ANode, "qBCMonoReten", tcDe4);
  r.adRemIBSReten = Decimal(ANode, "adRemIBSReten", tcDe4);
  r.vIBSMonoReten = Decimal(ANode, "vIBSMonoReten", tcDe2);
  r.adRemCBSReten = Decimal(ANode, "adRemCBSReten", tcDe4);
  r.vCBSMonoReten = Decimal(ANode, "vCBSMonoReten", tcDe2);
  r.qBCMonoRet = Decimal(ANode, "qBCMonoRet", tcDe4);
  r.adRemIBSRet = Decimal(ANode, "adRemIBSRet", tcDe4);
  r.vIBSMonoRet = Decimal(ANode, "vIBSMonoRet", tcDe2);
  r.adRemCBSRet = Decimal(ANode, "adRemCBSRet", tcDe4);
  r.vCBSMonoRet = Decimal(ANode, "vCBSMonoRet", tcDe2);
  r.pDifIBS = Decimal(ANode, "pDifIBS", tcDe4);
  r.vIBSMonoDif = Decimal(ANode, "vIBSMonoDif", tcDe2);
  // Decimal 2 as written, but the field is a double: a rate with four
  // places keeps all four.
  r.pDifCBS = Decimal(ANode, "pDifCBS", tcDe2);
  r.vCBSMonoDif = Decimal(ANode, "vCBSMonoDif", tcDe2);
  r.vTotIBSMonoItem = Decimal(ANode, "vTotIBSMonoItem", tcDe2);
  r.vTotCBSMonoItem = Decimal(ANode, "vTotCBSMonoItem", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBS_gTransfCred(TgTransfCred& gTransfCred, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  gTransfCred.vIBS = Decimal(ANode, "vIBS", tcDe2);
  gTransfCred.vCBS = Decimal(ANode, "vCBS", tcDe2);
}

void TNFeXmlReader::Ler_ISTot(TISTot& ISTot, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  ISTot.vIS = Decimal(ANode, "vIS", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBSTot(TIBSCBSTot& IBSCBSTot, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  IBSCBSTot.vBCIBSCBS = Decimal(ANode, "vBCIBSCBS", tcDe2);
  Ler_IBSCBSTot_gIBS(IBSCBSTot.gIBS, Filho(ANode, "gIBS"));
  Ler_IBSCBSTot_gCBS(IBSCBSTot.gCBS, Filho(ANode, "gCBS"));
  Ler_IBSCBSTot_gMono(IBSCBSTot.gMono, Filho(ANode, "gMono"));
}

void TNFeXmlReader::Ler_IBSCBSTot_gIBS(TgIBSTot& gIBS, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  // The layout names the state and municipal totals gIBSUF and gIBSMun, as
  // in the items, and that is what the writer puts out; the names of the
  // model's records are taken as well.
  const auto totalIBS = [ANode](std::string_view NomeLeiaute, std::string_view NomeModelo) {
    TQuilXmlNode* node = Filho(ANode, NomeLeiaute);
    return node != nullptr ? node : Filho(ANode, NomeModelo);
  };
  Ler_IBSCBSTot_gIBS_gIBSUFTot(gIBS.gIBSUFTot, totalIBS("gIBSUF", "gIBSUFTot"));
  Ler_IBSCBSTot_gIBS_gIBSMunTot(gIBS.gIBSMunTot, totalIBS("gIBSMun", "gIBSMunTot"));
  gIBS.vIBS = Decimal(ANode, "vIBS", tcDe2);
  gIBS.vCredPres = Decimal(ANode, "vCredPres", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBSTot_gIBS_gIBSUFTot(TgIBSUFTot& gIBSUFTot, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  gIBSUFTot.vDif = Decimal(ANode, "vDif", tcDe2);
  gIBSUFTot.vDevTrib = Decimal(ANode, "vDevTrib", tcDe2);
  gIBSUFTot.vIBSUF = Decimal(ANode, "vIBSUF", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBSTot_gIBS_gIBSMunTot(TgIBSMunTot& gIBSMunTot, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  gIBSMunTot.vDif = Decimal(ANode, "vDif", tcDe2);
  gIBSMunTot.vDevTrib = Decimal(ANode, "vDevTrib", tcDe2);
  gIBSMunTot.vIBSMun = Decimal(ANode, "vIBSMun", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBSTot_gCBS(TgCBSTot& gCBS, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  gCBS.vDif = Decimal(ANode, "vDif", tcDe2);
  gCBS.vDevTrib = Decimal(ANode, "vDevTrib", tcDe2);
  gCBS.vCBS = Decimal(ANode, "vCBS", tcDe2);
  gCBS.vCredPres = Decimal(ANode, "vCredPres", tcDe2);
}

void TNFeXmlReader::Ler_IBSCBSTot_gMono(TgMono& gMono, TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  gMono.vIBSMono = Decimal(ANode, "vIBSMono", tcDe2);
  gMono.vCBSMono = Decimal(ANode, "vCBSMono", tcDe2);
  gMono.vIBSMonoReten = Decimal(ANode, "vIBSMonoReten", tcDe2);
  gMono.vCBSMonoReten = Decimal(ANode, "vCBSMonoReten", tcDe2);
  gMono.vIBSMonoRet = Decimal(ANode, "vIBSMonoRet", tcDe2);
  gMono.vCBSMonoRet = Decimal(ANode, "vCBSMonoRet", tcDe2);
}

}  // namespace quil
