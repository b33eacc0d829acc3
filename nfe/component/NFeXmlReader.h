#pragma once
// The reader that turns the XML text of one NF-e or NFC-e (a bare signed NFe,
// or an nfeProc carrying the authorization protocol beside it) into a TNFe.
// It never validates: elements it does not look for are ignored, absent
// elements read as empty or zero, and an absent group leaves its part of the
// model as it was. The reader never clears the model, so a second reading
// into the same TNFe overwrites present groups and appends to the lists that
// are appended to.
//
// Failures raise and end the reading; whatever was read before stays in the
// model. Not thread-safe: one reader and its model belong to one thread.
#include "nfe/model/NFe.h"
#include "xml/QuilXmlReader.h"

namespace quil {

class TNFeXmlReader : public TQuilXmlReader {
public:
  // AOwner is the model to fill; the reader does not own it.
  explicit TNFeXmlReader(TNFe* AOwner);

  TNFe* NFe() const { return FNFe; }
  void SetNFe(TNFe* Value) { FNFe = Value; }

  // Reads Arquivo into NFe; true whenever it returns.
  bool LerXml() override;

private:
  // Each group reader takes its element, or null when the group is absent,
  // and then does nothing unless it says otherwise.
  void LerProtNFe(TQuilXmlNode* ANode);
  void LerInfNFe(TQuilXmlNode* ANode);

  // Header and parties.
  void LerIde(TQuilXmlNode* ANode);
  void LerIdeNFref(TQuilXmlNode* ANode);
  void Ler_gCompraGov(TgCompraGov& gCompraGov, TQuilXmlNode* ANode);
  void LerEmit(TQuilXmlNode* ANode);
  void LerEmitEnderEmit(TQuilXmlNode* ANode);
  void LerAvulsa(TQuilXmlNode* ANode);
  void LerDest(TQuilXmlNode* ANode);
  void LerDestEnderDest(TQuilXmlNode* ANode);
  void LerRetirada(TQuilXmlNode* ANode);
  void LerEntrega(TQuilXmlNode* ANode);

  // Items and products.
  void LerDet(TQuilXmlNode* ANode);
  void LerDetProd(TDetCollectionItem* Item, TQuilXmlNode* ANode);
  void LerDetProdDI(TDetCollectionItem* Item, TQuilXmlNode* ANode);
  void LerDetProdDetExport(TDetCollectionItem* Item, TQuilXmlNode* ANode);
  void LerDetProdRastro(TDetCollectionItem* Item, TQuilXmlNode* ANode);
  void LerDetProdVeicProd(TDetCollectionItem* Item, TQuilXmlNode* ANode);
  void LerDetProdMed(TDetCollectionItem* Item, TQuilXmlNode* ANode);
  void LerDetProdArma(TDetCollectionItem* Item, TQuilXmlNode* ANode);
  void LerDetProdComb(TDetCollectionItem* Item, TQuilXmlNode* ANode);
  void LerDetObsItem(TDetCollectionItem* Item, TQuilXmlNode* ANode);
  void Ler_Det_DFeReferenciado(TDetCollectionItem* Item, TQuilXmlNode* ANode);

  // Item taxes.
  void LerDetImposto(TDetCollectionItem* Item, TQuilXmlNode* ANode);

  // Totals, transport, billing, payment and the other groups.
  void LerTotal(TQuilXmlNode* ANode);
  void LerTransp(TQuilXmlNode* ANode);
  void LerTranspVol(TQuilXmlNode* ANode);
  // Takes the infNFe element: billing and the payments, by layout version.
  void LerCobr(TQuilXmlNode* ANode);
  void LerInfIntermed(TQuilXmlNode* ANode);
  void LerInfAdic(TQuilXmlNode* ANode);
  void LerExporta(TQuilXmlNode* ANode);
  void LerCompra(TQuilXmlNode* ANode);
  void LerCana(TQuilXmlNode* ANode);
  void LerInfRespTec(TQuilXmlNode* ANode);
  void LerAgropecuario(TQuilXmlNode* ANode);
  void LerInfNFeSupl(TQuilXmlNode* ANode);

  // Tax-reform groups of the items.
  void Ler_ISel(TgIS& ISel, TQuilXmlNode* ANode);
  void Ler_IBSCBS(TIBSCBS& IBSCBS, TQuilXmlNode* ANode);
  void Ler_IBSCBS_gIBSCBS(TgIBSCBS& gIBSCBS, TQuilXmlNode* ANode);
  void Ler_IBSCBS_gIBSCBS_gIBSUF(TgIBSUF& gIBSUF, TQuilXmlNode* ANode);
  void Ler_IBSCBS_gIBSCBS_gIBSMun(TgIBSMun& gIBSMun, TQuilXmlNode* ANode);
  void Ler_IBSCBS_gIBSCBS_gCBS(TgCBS& gCBS, TQuilXmlNode* ANode);
  void Ler_IBSCBS_gIBSCBS_gIBSUF_gDif(TgDif& gDif, TQuilXmlNode* ANode);
  void Ler_IBSCBS_gIBSCBS_gIBSMun_gDif(TgDifCBS& gDif, TQuilXmlNode* ANode);
  void Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gDevTrib(TgDevTrib& gDevTrib, TQuilXmlNode* ANode);
  void Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gRed(TgRed& gRed, TQuilXmlNode* ANode);
  void Ler_IBSCBS_gIBSCBS_gTribRegular(TgTribRegular& gTribRegular, TQuilXmlNode* ANode);
  void Ler_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(TgIBSCBSCredPres& CredPres, TQuilXmlNode* ANode);
  void Ler_IBSCBS_gIBSCBSMono(TgIBSCBSMono& gIBSCBSMono, TQuilXmlNode* ANode);
  void Ler_IBSCBS_gTransfCred(TgTransfCred& gTransfCred, TQuilXmlNode* ANode);

  // Tax-reform groups of the totals.
  void Ler_ISTot(TISTot& ISTot, TQuilXmlNode* ANode);
  void Ler_IBSCBSTot(TIBSCBSTot& IBSCBSTot, TQuilXmlNode* ANode);
  void Ler_IBSCBSTot_gIBS(TgIBSTot& gIBS, TQuilXmlNode* ANode);
  void Ler_IBSCBSTot_gIBS_gIBSUFTot(TgIBSUFTot& gIBSUFTot, TQuilXmlNode* ANode);
  void Ler_IBSCBSTot_gIBS_gIBSMunTot(TgIBSMunTot& gIBSMunTot, TQuilXmlNode* ANode);
  void Ler_IBSCBSTot_gCBS(TgCBSTot& gCBS, TQuilXmlNode* ANode);
  void Ler_IBSCBSTot_gMono(TgMono& gMono, TQuilXmlNode* ANode);

  // The layout version the version conditions compare.
  double Versao() const { return FNFe->infNFe.Versao; }

  TNFe* FNFe;
};

}  // namespace quil
