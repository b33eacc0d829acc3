#pragma once
// The reader that turns the XML text of one NF-e or NFC-e (a bare signed NFe,
// or an nfeProc carrying the authorization protocol beside it) into a TNFe.
// The protocol goes into procNFe only when it names the note
// (RespostaDaAutoridade.h): a note beside another note's protocol has none.
// It never validates: elements it does not look for are ignored, absent
// elements read as empty or zero, and an absent group leaves its part of the
// model as it was. The reader never clears the model, so a second reading
// into the same TNFe overwrites present groups and appends to the lists that
// are appended to.
//
// Failures raise and end the reading; whatever was read before stays in the
// model. Not thread-safe: one reader and its model belong to one thread.
#include <string>

#include "nfe/model/NFe.h"
#include "xml/QuilXmlReader.h"
#include "xml/XmlReadTree.h"

namespace quil {

namespace leitura {
struct TNo;
}

class TNFeXmlReader : public TQuilXmlReader {
public:
  // AOwner is the model to fill; the reader does not own it.
  explicit TNFeXmlReader(TNFe* AOwner);

  TNFe* NFe() const { return FNFe; }
  void SetNFe(TNFe* Value) { FNFe = Value; }

  // Reads Arquivo into NFe; true whenever it returns. Elements are looked
  // up by their local names in the layout's namespace (NAME_SPACE_NFE) or
  // in none, whatever prefix the text gives them (TXmlReadTree::TNamespace):
  // the reader reads what a namespace-aware check of the same text sees,
  // and nothing of another namespace; the signature is XML-DSig's.
  bool LerXml() override;
  // The same from the tree the caller parsed of Arquivo's text, named by
  // the layout's namespace (a text of several documents is parsed once).
  bool LerXml(const TXmlReadTree& AArvore);
  // Why the last reading left the nfeProc's protocol out
  // (ProtocoloDeOutraNFe); empty when it took it, or found none.
  const std::string& ProtocoloRecusado() const { return FProtocoloRecusado; }
  // Whether the NFe the last reading read carries its signature (an
  // XML-DSig Signature, whatever its prefix): one in a comment, or beside
  // the note, is none of the note's.
  bool NFeAssinada() const { return FNFeAssinada; }

private:
  bool LerArvore(const TXmlReadTree& AArvore);

  // Each group reader takes its element, or null when the group is absent,
  // and then does nothing unless it says otherwise.
  //
  // The protocol of the note; one that is not the note's (ADeOutraNFe) is
  // not read, and empties the record's protocol fields. An nfeProc without
  // a note the reader finds has no protocol of any note.
  void LerProtNFe(leitura::TNo ANode, bool ADeOutraNFe = false);
  // The cancellation of an authorized note: the authority's retEvento of
  // it kept in the nfeProc AProc beside the protocol, of the note of Id AId.
  void LerCancelamento(leitura::TNo AProc, std::string_view AId);
  void LerInfNFe(leitura::TNo ANode);

  // Header and parties.
  void LerIde(leitura::TNo ANode);
  void LerIdeNFref(leitura::TNo ANode);
  void Ler_gCompraGov(TgCompraGov& gCompraGov, leitura::TNo ANode);
  void LerEmit(leitura::TNo ANode);
  void LerEmitEnderEmit(leitura::TNo ANode);
  void LerAvulsa(leitura::TNo ANode);
  void LerDest(leitura::TNo ANode);
  void LerDestEnderDest(leitura::TNo ANode);
  void LerRetirada(leitura::TNo ANode);
  void LerEntrega(leitura::TNo ANode);

  // Items and products.
  void LerDet(leitura::TNo ANode);
  void LerDetProd(TDetCollectionItem* Item, leitura::TNo ANode);
  void LerDetProdDI(TDetCollectionItem* Item, leitura::TNo ANode);
  void LerDetProdDetExport(TDetCollectionItem* Item, leitura::TNo ANode);
  void LerDetProdRastro(TDetCollectionItem* Item, leitura::TNo ANode);
  void LerDetProdVeicProd(TDetCollectionItem* Item, leitura::TNo ANode);
  void LerDetProdMed(TDetCollectionItem* Item, leitura::TNo ANode);
  void LerDetProdArma(TDetCollectionItem* Item, leitura::TNo ANode);
  void LerDetProdComb(TDetCollectionItem* Item, leitura::TNo ANode);
  void LerDetObsItem(TDetCollectionItem* Item, leitura::TNo ANode);
  void Ler_Det_DFeReferenciado(TDetCollectionItem* Item, leitura::TNo ANode);

  // Item taxes.
  void LerDetImposto(TDetCollectionItem* Item, leitura::TNo ANode);

  // Totals, transport, billing, payment and the other groups.
  void LerTotal(leitura::TNo ANode);
  void LerTransp(leitura::TNo ANode);
  void LerTranspVol(leitura::TNo ANode);
  // Takes the infNFe element: billing and the payments, by layout version.
  void LerCobr(leitura::TNo ANode);
  void LerInfIntermed(leitura::TNo ANode);
  void LerInfAdic(leitura::TNo ANode);
  void LerExporta(leitura::TNo ANode);
  void LerCompra(leitura::TNo ANode);
  void LerCana(leitura::TNo ANode);
  void LerInfRespTec(leitura::TNo ANode);
  void LerAgropecuario(leitura::TNo ANode);
  void LerInfNFeSupl(leitura::TNo ANode);

  // Tax-reform groups of the items.
  void Ler_ISel(TgIS& ISel, leitura::TNo ANode);
  void Ler_IBSCBS(TIBSCBS& IBSCBS, leitura::TNo ANode);
  void Ler_IBSCBS_gIBSCBS(TgIBSCBS& gIBSCBS, leitura::TNo ANode);
  void Ler_IBSCBS_gIBSCBS_gIBSUF(TgIBSUF& gIBSUF, leitura::TNo ANode);
  void Ler_IBSCBS_gIBSCBS_gIBSMun(TgIBSMun& gIBSMun, leitura::TNo ANode);
  void Ler_IBSCBS_gIBSCBS_gCBS(TgCBS& gCBS, leitura::TNo ANode);
  void Ler_IBSCBS_gIBSCBS_gIBSUF_gDif(TgDif& gDif, leitura::TNo ANode);
  void Ler_IBSCBS_gIBSCBS_gIBSMun_gDif(TgDifCBS& gDif, leitura::TNo ANode);
  void Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gDevTrib(TgDevTrib& gDevTrib, leitura::TNo ANode);
  void Ler_IBSCBS_gIBSCBS_gIBSCBSUFMun_gRed(TgRed& gRed, leitura::TNo ANode);
  void Ler_IBSCBS_gIBSCBS_gTribRegular(TgTribRegular& gTribRegular, leitura::TNo ANode);
  void Ler_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(TgIBSCBSCredPres& CredPres, leitura::TNo ANode);
  void Ler_IBSCBS_gIBSCBSMono(TgIBSCBSMono& gIBSCBSMono, leitura::TNo ANode);
  void Ler_IBSCBS_gTransfCred(TgTransfCred& gTransfCred, leitura::TNo ANode);

  // Tax-reform groups of the totals.
  void Ler_ISTot(TISTot& ISTot, leitura::TNo ANode);
  void Ler_IBSCBSTot(TIBSCBSTot& IBSCBSTot, leitura::TNo ANode);
  void Ler_IBSCBSTot_gIBS(TgIBSTot& gIBS, leitura::TNo ANode);
  void Ler_IBSCBSTot_gIBS_gIBSUFTot(TgIBSUFTot& gIBSUFTot, leitura::TNo ANode);
  void Ler_IBSCBSTot_gIBS_gIBSMunTot(TgIBSMunTot& gIBSMunTot, leitura::TNo ANode);
  void Ler_IBSCBSTot_gCBS(TgCBSTot& gCBS, leitura::TNo ANode);
  void Ler_IBSCBSTot_gMono(TgMono& gMono, leitura::TNo ANode);

  // The layout version the version conditions compare.
  double Versao() const { return FNFe->infNFe.Versao; }

  TNFe* FNFe;
  std::string FProtocoloRecusado;
  bool FNFeAssinada = false;
};

}  // namespace quil
