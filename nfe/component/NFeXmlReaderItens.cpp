// The items of a document: the product with its import declarations, export
// details, batches, vehicle, medicines, weapons and fuel, and the item's
// observations and referenced document. The item taxes are read apart.
#include "foundation/runtime/NumberText.h"
#include "nfe/component/NFeXmlReader.h"
#include "nfe/component/detail/NFeXmlLeitura.h"

namespace quil {

using namespace leitura;

// Adds one item to the model and passes each child node to the reader for it. Those readers return
// on a null node, so optional children need no test here. The null test must stay ahead of New, or
// a missing node would still add an empty item.
void TNFeXmlReader::LerDet(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TDetCollectionItem* item = FNFe->Det.New();
  // Items are numbered by their place in the model, not by the nItem
  // attribute of the document.
  item->Prod.nItem = FNFe->Det.Count();
  // The new item is already counted when its number is taken, so numbering starts at 1: the first
  // det gets 1, the second 2, whatever nItem each one states.
  item->infAdProd = Texto(grupo, "infAdProd");
  LerDetProd(item, Filho(grupo, "prod"));
  LerDetImposto(item, Filho(grupo, "imposto"));

  // The returned-goods tax has an IPI element of its own, nested in impostoDevol. It is separate
  // from the IPI under imposto that LerDetImposto reads, so the lookup must start from
  // impostoDevol.
  if (const TGrupo impostoDevol{Filho(grupo, "impostoDevol")}) {
    item->pDevol = Moeda(impostoDevol, "pDevol", tcDe2);
    if (const TGrupo ipi{Filho(impostoDevol, "IPI")}) item->vIPIDevol = Moeda(ipi, "vIPIDevol", tcDe2);
  }

  LerDetObsItem(item, Filho(grupo, "obsItem"));
  item->vItem = Moeda(grupo, "vItem", tcDe2);
  Ler_Det_DFeReferenciado(item, Filho(grupo, "DFeReferenciado"));
}

// Fills the product of an existing item. Simple fields are read in place, while repeated or nested
// groups go to the LerDetProd readers below, which write through the same Item.
void TNFeXmlReader::LerDetProd(TDetCollectionItem* Item, TNo ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TProd& prod = Item->Prod;
  const double v = Versao();
  prod.cProd = Texto(grupo, "cProd");
  prod.cEAN = Texto(grupo, "cEAN");
  prod.cBarra = Texto(grupo, "cBarra");
  prod.xProd = Texto(grupo, "xProd");
  prod.NCM = Texto(grupo, "NCM");
  prod.CEST = Texto(grupo, "CEST");
  // These elements are read only from layout 4.00 on. With version 3.10 the whole block is skipped
  // and the fields keep the values they had, even if the elements are present.
  if (v >= 4) {
    prod.indEscala = Codigo(grupo, "indEscala", StrToIndEscala);
    prod.CNPJFab = Texto(grupo, "CNPJFab");
    prod.cBenef = Texto(grupo, "cBenef");
    // gCred may repeat, and each occurrence becomes a record of its own in document order.
    for (TNo node : grupo.Filhos("gCred")) {
      const TGrupo gCred(node);
      TCredPresumidoCollectionItem& credito = *prod.CredPresumido->New();
      credito.cCredPresumido = Texto(FilhoAnyNs(gCred, "cCredPresumido"));
      credito.pCredPresumido = Decimal(FilhoAnyNs(gCred, "pCredPresumido"), tcDe4);
      credito.vCredPresumido = Decimal(FilhoAnyNs(gCred, "vCredPresumido"), tcDe2);
    }
  }
  prod.EXTIPI = Texto(grupo, "EXTIPI");
  prod.setCFOP(Texto(grupo, "CFOP", tcEsp));
  prod.uCom = Texto(grupo, "uCom");
  prod.qCom = Moeda(grupo, "qCom", tcDe4);
  // Unit prices can have up to ten decimal places, so they are read with Decimal and not with
  // Moeda like the amounts. The line total is taken as written, never recomputed: 3 units at
  // 1.6666666667 make 5.0000000001, while vProd in the document says 5.00.
  prod.vUnCom = Decimal(grupo, "vUnCom", tcDe10);
  prod.vProd = Moeda(grupo, "vProd", tcDe2);
  prod.cEANTrib = Texto(grupo, "cEANTrib");
  prod.cBarraTrib = Texto(grupo, "cBarraTrib");
  prod.uTrib = Texto(grupo, "uTrib");
  prod.qTrib = Moeda(grupo, "qTrib", tcDe4);
  prod.vUnTrib = Decimal(grupo, "vUnTrib", tcDe10);
  prod.vFrete = Moeda(grupo, "vFrete", tcDe2);
  prod.vSeg = Moeda(grupo, "vSeg", tcDe2);
  prod.vDesc = Moeda(grupo, "vDesc", tcDe2);
  prod.vOutro = Moeda(grupo, "vOutro", tcDe2);
  {
    // Read as a number, so "1.0" counts as "1" and an absent one as "0".
    bool ok = false;
    prod.IndTot = StrToindTot(ok, FloatToStr(Decimal(grupo, "indTot", tcDe2)));
  }
  prod.xPed = Texto(grupo, "xPed");
  prod.nItemPed = Texto(grupo, "nItemPed");
  prod.nRECOPI = Texto(grupo, "nRECOPI");
  prod.nFCI = Texto(grupo, "nFCI");

  // NVE holds its value as its own text, with no child elements, so the node itself is passed to
  // Texto.
  for (TNo nve : grupo.Filhos("NVE")) prod.NVE.New()->NVE = Texto(nve);

  // The reader called for each DI appends a record, so the list is emptied first. Otherwise,
  // reading into the same item twice would double its declarations. The lists for export, batches,
  // medicines and weapons follow the same pattern.
  prod.DI.Clear();
  for (TNo di : grupo.Filhos("DI")) LerDetProdDI(Item, di);

  prod.detExport->Clear();
  for (TNo detExport : grupo.Filhos("detExport")) LerDetProdDetExport(Item, detExport);

  prod.rastro.Clear();
  for (TNo rastro : grupo.Filhos("rastro")) LerDetProdRastro(Item, rastro);

  // A product has one vehicle record and, further down, one fuel record. Both are filled in place,
  // without Clear or a loop, and a missing element leaves the record as it was.
  LerDetProdVeicProd(Item, Filho(grupo, "veicProd"));

  prod.med.Clear();
  for (TNo med : grupo.Filhos("med")) LerDetProdMed(Item, med);

  prod.arma.Clear();
  for (TNo arma : grupo.Filhos("arma")) LerDetProdArma(Item, arma);

  LerDetProdComb(Item, Filho(grupo, "comb"));
}

// Each call appends one import declaration with its additions. Emptying the list is the job of
// LerDetProd; doing it here would keep only the last declaration.
void TNFeXmlReader::LerDetProdDI(TDetCollectionItem* Item, TNo ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TDICollectionItem& di = *Item->Prod.DI.New();
  bool ok = false;
  di.nDi = Texto(grupo, "nDI");
  di.dDi = Data(grupo, "dDI", tcDat);
  di.xLocDesemb = Texto(grupo, "xLocDesemb");
  di.UFDesemb = Texto(grupo, "UFDesemb");
  di.dDesemb = Data(grupo, "dDesemb", tcDat);
  di.tpViaTransp = StrToTipoViaTransp(ok, TextoDoInteiro(grupo, "tpViaTransp"));
  di.vAFRMM = Moeda(grupo, "vAFRMM", tcDe2);
  di.tpIntermedio = StrToTipoIntermedio(ok, TextoDoInteiro(grupo, "tpIntermedio"));
  di.CNPJ = CNPJCPF(ANode);
  di.UFTerceiro = Texto(grupo, "UFTerceiro");
  di.cExportador = Texto(grupo, "cExportador");

  di.adi.Clear();
  // The additions go into the list of the declaration just created, which keeps each one tied to
  // its own DI. The search starts from this DI node for the same reason.
  for (TNo node : grupo.Filhos("adi")) {
    const TGrupo adi(node);
    TAdiCollectionItem& adicao = *di.adi.New();
    adicao.nAdicao = Inteiro(adi, "nAdicao");
    // The element name ends in "c" while the member is nSeqAdi; the string follows the XML, not
    // the model.
    adicao.nSeqAdi = Inteiro(adi, "nSeqAdic");
    adicao.cFabricante = Texto(adi, "cFabricante");
    adicao.vDescDI = Moeda(adi, "vDescDI", tcDe2);
    adicao.nDraw = Texto(adi, "nDraw");
  }
}

// Appends one export record per detExport element, so nDraw can differ from one to the next.
void TNFeXmlReader::LerDetProdDetExport(TDetCollectionItem* Item, TNo ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TdetExportCollectionItem& detExport = *Item->Prod.detExport->New();
  detExport.nDraw = Texto(grupo, "nDraw");
  // exportInd is optional. Without it the record still exists and carries nDraw alone, with the
  // other three fields as New left them.
  if (const TGrupo exportInd{Filho(grupo, "exportInd")}) {
    detExport.nRE = Texto(exportInd, "nRE");
    detExport.chNFe = Texto(exportInd, "chNFe");
    detExport.qExport = Moeda(exportInd, "qExport", tcDe4);
  }
}

// Appends one batch. The quantity is requested with three decimal places, as in LerDetProdMed,
// unlike the four used for the product's quantities.
void TNFeXmlReader::LerDetProdRastro(TDetCollectionItem* Item, TNo ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TRastroCollectionItem& rastro = *Item->Prod.rastro.New();
  rastro.nLote = Texto(grupo, "nLote");
  rastro.qLote = Moeda(grupo, "qLote", tcDe3);
  rastro.dFab = Data(grupo, "dFab", tcDat);
  rastro.dVal = Data(grupo, "dVal", tcDat);
  rastro.cAgreg = Texto(grupo, "cAgreg");
}

// Fills the single vehicle record. Power, weights and engine data are kept as text, with no
// numeric conversion, while the model years, type, species, capacity and restriction are stored as
// integers.
void TNFeXmlReader::LerDetProdVeicProd(TDetCollectionItem* Item, TNo ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TveicProd& veic = Item->Prod.veicProd;
  // The element is tpOp and the member tpOP. Likewise, cilin below fills Cilin; the lookup strings
  // must keep the XML's case.
  veic.tpOP = Codigo(grupo, "tpOp", StrTotpOP);
  veic.chassi = Texto(grupo, "chassi");
  veic.cCor = Texto(grupo, "cCor");
  veic.xCor = Texto(grupo, "xCor");
  veic.pot = Texto(grupo, "pot");
  veic.Cilin = Texto(grupo, "cilin");
  veic.pesoL = Texto(grupo, "pesoL");
  veic.pesoB = Texto(grupo, "pesoB");
  veic.nSerie = Texto(grupo, "nSerie");
  veic.tpComb = Texto(grupo, "tpComb");
  veic.nMotor = Texto(grupo, "nMotor");
  veic.CMT = Texto(grupo, "CMT");
  veic.dist = Texto(grupo, "dist");
  veic.anoMod = Inteiro(grupo, "anoMod");
  veic.anoFab = Inteiro(grupo, "anoFab");
  veic.tpPint = Texto(grupo, "tpPint");
  veic.tpVeic = Inteiro(grupo, "tpVeic");
  veic.espVeic = Inteiro(grupo, "espVeic");
  veic.VIN = Texto(grupo, "VIN");
  veic.condVeic = Codigo(grupo, "condVeic", StrTocondVeic);
  veic.cMod = Texto(grupo, "cMod");
  veic.cCorDENATRAN = Texto(grupo, "cCorDENATRAN");
  veic.lota = Inteiro(grupo, "lota");
  veic.tpRest = Inteiro(grupo, "tpRest");
}

// Appends one medicine record. The registration code and the reason for exemption are both read
// without checking one against the other, so the record shows what the document states.
void TNFeXmlReader::LerDetProdMed(TDetCollectionItem* Item, TNo ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TMedCollectionItem& med = *Item->Prod.med.New();
  med.cProdANVISA = Texto(grupo, "cProdANVISA");
  med.xMotivoIsencao = Texto(grupo, "xMotivoIsencao");
  med.nLote = Texto(grupo, "nLote");
  med.qLote = Moeda(grupo, "qLote", tcDe3);
  med.dFab = Data(grupo, "dFab", tcDat);
  med.dVal = Data(grupo, "dVal", tcDat);
  med.vPMC = Moeda(grupo, "vPMC", tcDe2);
}

// Appends one weapon per element. Serial and barrel numbers are text, so letters and leading zeros
// have a place in them.
void TNFeXmlReader::LerDetProdArma(TDetCollectionItem* Item, TNo ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TArmaCollectionItem& arma = *Item->Prod.arma.New();
  arma.tpArma = Codigo(grupo, "tpArma", StrTotpArma);
  arma.nSerie = Texto(grupo, "nSerie");
  arma.nCano = Texto(grupo, "nCano");
  arma.descr = Texto(grupo, "descr");
}

// Fills the single fuel record. Its subgroups are optional and independent, and the order matters
// for one field: ICMSCons.UFcons is first set from a direct child of comb and may then be replaced
// from the ICMSCons group.
void TNFeXmlReader::LerDetProdComb(TDetCollectionItem* Item, TNo ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TComb& comb = Item->Prod.comb;
  comb.cProdANP = Inteiro(grupo, "cProdANP");
  comb.pMixGN = Moeda(grupo, "qMixGN", tcDe4);
  comb.descANP = Texto(grupo, "descANP");
  comb.pGLP = Moeda(grupo, "pGLP", tcDe4);
  comb.pGNn = Moeda(grupo, "pGNn", tcDe4);
  comb.pGNi = Moeda(grupo, "pGNi", tcDe4);
  comb.vPart = Moeda(grupo, "vPart", tcDe2);
  comb.CODIF = Texto(grupo, "CODIF", tcEsp);
  comb.qTemp = Moeda(grupo, "qTemp", tcDe4);
  // The capital C tells this element apart from the lower-case UFcons read next. The two spellings
  // are different XML names and go to different members.
  comb.UFcons = Texto(grupo, "UFCons");
  // A lower-case UFcons directly under comb goes to the consumption group,
  // which the ICMSCons group below overwrites when present.
  comb.ICMSCons.UFcons = Texto(grupo, "UFcons");

  // CIDE is charged per quantity: 1000 units at 0.05 each give 50.00. The three figures are stored
  // as read, and vCIDE is not checked against the product.
  if (const TGrupo cide{Filho(grupo, "CIDE")}) {
    comb.CIDE.qBCProd = Moeda(cide, "qBCProd", tcDe4);
    comb.CIDE.vAliqProd = Moeda(cide, "vAliqProd", tcDe4);
    comb.CIDE.vCIDE = Moeda(cide, "vCIDE", tcDe2);
  }

  // The initial and final meter readings are stored with three decimal places. Their difference is
  // neither calculated nor compared with the quantity sold.
  if (const TGrupo encerrante{Filho(grupo, "encerrante")}) {
    comb.encerrante.nBico = Inteiro(encerrante, "nBico");
    comb.encerrante.nBomba = Inteiro(encerrante, "nBomba");
    comb.encerrante.nTanque = Inteiro(encerrante, "nTanque");
    comb.encerrante.vEncIni = Moeda(encerrante, "vEncIni", tcDe3);
    comb.encerrante.vEncFin = Moeda(encerrante, "vEncFin", tcDe3);
  }

  comb.pBio = Moeda(grupo, "pBio", tcDe4);

  // A fuel blended from several origins has one origComb for each. Every one becomes a record with
  // its own share, and the shares are not summed or checked here.
  for (TNo node : grupo.Filhos("origComb")) {
    const TGrupo orig(node);
    TorigCombCollectionItem& origem = *comb.origComb->New();
    origem.indImport = Codigo(orig, "indImport", StrToindImport);
    origem.cUFOrig = Inteiro(orig, "cUFOrig");
    origem.pOrig = Moeda(orig, "pOrig", tcDe4);
  }

  if (const TGrupo icms{Filho(grupo, "ICMSComb")}) {
    comb.ICMS.vBCICMS = Moeda(icms, "vBCICMS", tcDe2);
    comb.ICMS.vICMS = Moeda(icms, "vICMS", tcDe2);
    comb.ICMS.vBCICMSST = Moeda(icms, "vBCICMSST", tcDe2);
    comb.ICMS.vICMSST = Moeda(icms, "vICMSST", tcDe2);
  }

  if (const TGrupo inter{Filho(grupo, "ICMSInter")}) {
    comb.ICMSInter.vBCICMSSTDest = Moeda(inter, "vBCICMSSTDest", tcDe2);
    comb.ICMSInter.vICMSSTDest = Moeda(inter, "vICMSSTDest", tcDe2);
  }

  if (const TGrupo cons{Filho(grupo, "ICMSCons")}) {
    comb.ICMSCons.vBCICMSSTCons = Moeda(cons, "vBCICMSSTCons", tcDe2);
    comb.ICMSCons.vICMSSTCons = Moeda(cons, "vICMSSTCons", tcDe2);
    // Inside the group the element has the capital C. Once ICMSCons is present this assignment
    // always runs, so the value taken earlier from comb does not survive, even if the group has no
    // UFCons.
    comb.ICMSCons.UFcons = Texto(cons, "UFCons");
  }
}

// Reads the taxpayer's and the tax authority's observations, which share one shape and therefore
// one lambda. The lambda tests for null itself, so either may be missing without affecting the
// other.
void TNFeXmlReader::LerDetObsItem(TDetCollectionItem* Item, TNo ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  const TGrupo grupo(ANode);
  // Each observation is one record, not a list: only the first element of
  // its name counts, and a missing xCampo keeps the field as it was.
  const auto lerObservacao = [](TobsItem& obs, TNo node) {
    if (node == nullptr) return;
    // xCampo is an attribute of the observation, whereas xTexto is a child element. Only the
    // attribute is conditional; xTexto is assigned whenever the node exists.
    if (const TXmlReadAttribute* xCampo = Atributo(node, "xCampo")) obs.xCampo = Texto(node, xCampo);
    obs.xTexto = Texto(TGrupo(node), "xTexto");
  };
  lerObservacao(Item->obsCont, Filho(grupo, "obsCont"));
  lerObservacao(Item->obsFisco, Filho(grupo, "obsFisco"));
}

// Stores the access key of another document and the item it refers to. Here nItem does come from
// the XML, unlike the item's own number, because it points into that other document.
void TNFeXmlReader::Ler_Det_DFeReferenciado(TDetCollectionItem* Item, TNo ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  const TGrupo grupo(ANode);
  Item->DFeReferenciado.chaveAcesso = Texto(grupo, "chaveAcesso");
  Item->DFeReferenciado.nItem = Inteiro(grupo, "nItem");
}

}  // namespace quil
