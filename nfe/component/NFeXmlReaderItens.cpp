// The items of a document: the product with its import declarations, export
// details, batches, vehicle, medicines, weapons and fuel, and the item's
// observations and referenced document. The item taxes are read apart.
#include "foundation/runtime/NumberText.h"
#include "nfe/component/NFeXmlReader.h"
#include "nfe/component/detail/NFeXmlLeitura.h"

namespace quil {

using namespace leitura;

void TNFeXmlReader::LerDet(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TDetCollectionItem* item = FNFe->Det.New();
  // Items are numbered by their place in the model, not by the nItem
  // attribute of the document.
  item->Prod.nItem = FNFe->Det.Count();
  item->infAdProd = Texto(ANode, "infAdProd");
  LerDetProd(item, Filho(ANode, "prod"));
  LerDetImposto(item, Filho(ANode, "imposto"));

  if (TQuilXmlNode* impostoDevol = Filho(ANode, "impostoDevol")) {
    item->pDevol = Moeda(impostoDevol, "pDevol", tcDe2);
    if (TQuilXmlNode* ipi = Filho(impostoDevol, "IPI")) item->vIPIDevol = Moeda(ipi, "vIPIDevol", tcDe2);
  }

  LerDetObsItem(item, Filho(ANode, "obsItem"));
  item->vItem = Moeda(ANode, "vItem", tcDe2);
  Ler_Det_DFeReferenciado(item, Filho(ANode, "DFeReferenciado"));
}

void TNFeXmlReader::LerDetProd(TDetCollectionItem* Item, TQuilXmlNode* ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  TProd& prod = Item->Prod;
  const double v = Versao();
  prod.cProd = Texto(ANode, "cProd");
  prod.cEAN = Texto(ANode, "cEAN");
  prod.cBarra = Texto(ANode, "cBarra");
  prod.xProd = Texto(ANode, "xProd");
  prod.NCM = Texto(ANode, "NCM");
  prod.CEST = Texto(ANode, "CEST");
  if (v >= 4) {
    prod.indEscala = Codigo(ANode, "indEscala", StrToIndEscala);
    prod.CNPJFab = Texto(ANode, "CNPJFab");
    prod.cBenef = Texto(ANode, "cBenef");
    for (TQuilXmlNode* gCred : ANode->Childrens().FindAll("gCred")) {
      TCredPresumidoCollectionItem& credito = *prod.CredPresumido->New();
      credito.cCredPresumido = Texto(FilhoAnyNs(gCred, "cCredPresumido"));
      credito.pCredPresumido = Decimal(FilhoAnyNs(gCred, "pCredPresumido"), tcDe4);
      credito.vCredPresumido = Decimal(FilhoAnyNs(gCred, "vCredPresumido"), tcDe2);
    }
  }
  prod.EXTIPI = Texto(ANode, "EXTIPI");
  prod.setCFOP(Texto(ANode, "CFOP", tcEsp));
  prod.uCom = Texto(ANode, "uCom");
  prod.qCom = Moeda(ANode, "qCom", tcDe4);
  prod.vUnCom = Decimal(ANode, "vUnCom", tcDe10);
  prod.vProd = Moeda(ANode, "vProd", tcDe2);
  prod.cEANTrib = Texto(ANode, "cEANTrib");
  prod.cBarraTrib = Texto(ANode, "cBarraTrib");
  prod.uTrib = Texto(ANode, "uTrib");
  prod.qTrib = Moeda(ANode, "qTrib", tcDe4);
  prod.vUnTrib = Decimal(ANode, "vUnTrib", tcDe10);
  prod.vFrete = Moeda(ANode, "vFrete", tcDe2);
  prod.vSeg = Moeda(ANode, "vSeg", tcDe2);
  prod.vDesc = Moeda(ANode, "vDesc", tcDe2);
  prod.vOutro = Moeda(ANode, "vOutro", tcDe2);
  {
    // Read as a number, so "1.0" counts as "1" and an absent one as "0".
    bool ok = false;
    prod.IndTot = StrToindTot(ok, FloatToStr(Decimal(ANode, "indTot", tcDe2)));
  }
  prod.xPed = Texto(ANode, "xPed");
  prod.nItemPed = Texto(ANode, "nItemPed");
  prod.nRECOPI = Texto(ANode, "nRECOPI");
  prod.nFCI = Texto(ANode, "nFCI");

  for (TQuilXmlNode* nve : ANode->Childrens().FindAll("NVE")) prod.NVE.New()->NVE = Texto(nve);

  prod.DI.Clear();
  for (TQuilXmlNode* di : ANode->Childrens().FindAll("DI")) LerDetProdDI(Item, di);

  prod.detExport->Clear();
  for (TQuilXmlNode* detExport : ANode->Childrens().FindAll("detExport")) LerDetProdDetExport(Item, detExport);

  prod.rastro.Clear();
  for (TQuilXmlNode* rastro : ANode->Childrens().FindAll("rastro")) LerDetProdRastro(Item, rastro);

  LerDetProdVeicProd(Item, Filho(ANode, "veicProd"));

  prod.med.Clear();
  for (TQuilXmlNode* med : ANode->Childrens().FindAll("med")) LerDetProdMed(Item, med);

  prod.arma.Clear();
  for (TQuilXmlNode* arma : ANode->Childrens().FindAll("arma")) LerDetProdArma(Item, arma);

  LerDetProdComb(Item, Filho(ANode, "comb"));
}

void TNFeXmlReader::LerDetProdDI(TDetCollectionItem* Item, TQuilXmlNode* ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  TDICollectionItem& di = *Item->Prod.DI.New();
  bool ok = false;
  di.nDi = Texto(ANode, "nDI");
  di.dDi = Data(ANode, "dDI", tcDat);
  di.xLocDesemb = Texto(ANode, "xLocDesemb");
  di.UFDesemb = Texto(ANode, "UFDesemb");
  di.dDesemb = Data(ANode, "dDesemb", tcDat);
  di.tpViaTransp = StrToTipoViaTransp(ok, TextoDoInteiro(ANode, "tpViaTransp"));
  di.vAFRMM = Moeda(ANode, "vAFRMM", tcDe2);
  di.tpIntermedio = StrToTipoIntermedio(ok, TextoDoInteiro(ANode, "tpIntermedio"));
  di.CNPJ = CNPJCPF(ANode);
  di.UFTerceiro = Texto(ANode, "UFTerceiro");
  di.cExportador = Texto(ANode, "cExportador");

  di.adi.Clear();
  for (TQuilXmlNode* adi : ANode->Childrens().FindAll("adi")) {
    TAdiCollectionItem& adicao = *di.adi.New();
    adicao.nAdicao = Inteiro(adi, "nAdicao");
    adicao.nSeqAdi = Inteiro(adi, "nSeqAdic");
    adicao.cFabricante = Texto(adi, "cFabricante");
    adicao.vDescDI = Moeda(adi, "vDescDI", tcDe2);
    adicao.nDraw = Texto(adi, "nDraw");
  }
}

void TNFeXmlReader::LerDetProdDetExport(TDetCollectionItem* Item, TQuilXmlNode* ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  TdetExportCollectionItem& detExport = *Item->Prod.detExport->New();
  detExport.nDraw = Texto(ANode, "nDraw");
  if (TQuilXmlNode* exportInd = Filho(ANode, "exportInd")) {
    detExport.nRE = Texto(exportInd, "nRE");
    detExport.chNFe = Texto(exportInd, "chNFe");
    detExport.qExport = Moeda(exportInd, "qExport", tcDe4);
  }
}

void TNFeXmlReader::LerDetProdRastro(TDetCollectionItem* Item, TQuilXmlNode* ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  TRastroCollectionItem& rastro = *Item->Prod.rastro.New();
  rastro.nLote = Texto(ANode, "nLote");
  rastro.qLote = Moeda(ANode, "qLote", tcDe3);
  rastro.dFab = Data(ANode, "dFab", tcDat);
  rastro.dVal = Data(ANode, "dVal", tcDat);
  rastro.cAgreg = Texto(ANode, "cAgreg");
}

void TNFeXmlReader::LerDetProdVeicProd(TDetCollectionItem* Item, TQuilXmlNode* ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  TveicProd& veic = Item->Prod.veicProd;
  veic.tpOP = Codigo(ANode, "tpOp", StrTotpOP);
  veic.chassi = Texto(ANode, "chassi");
  veic.cCor = Texto(ANode, "cCor");
  veic.xCor = Texto(ANode, "xCor");
  veic.pot = Texto(ANode, "pot");
  veic.Cilin = Texto(ANode, "cilin");
  veic.pesoL = Texto(ANode, "pesoL");
  veic.pesoB = Texto(ANode, "pesoB");
  veic.nSerie = Texto(ANode, "nSerie");
  veic.tpComb = Texto(ANode, "tpComb");
  veic.nMotor = Texto(ANode, "nMotor");
  veic.CMT = Texto(ANode, "CMT");
  veic.dist = Texto(ANode, "dist");
  veic.anoMod = Inteiro(ANode, "anoMod");
  veic.anoFab = Inteiro(ANode, "anoFab");
  veic.tpPint = Texto(ANode, "tpPint");
  veic.tpVeic = Inteiro(ANode, "tpVeic");
  veic.espVeic = Inteiro(ANode, "espVeic");
  veic.VIN = Texto(ANode, "VIN");
  veic.condVeic = Codigo(ANode, "condVeic", StrTocondVeic);
  veic.cMod = Texto(ANode, "cMod");
  veic.cCorDENATRAN = Texto(ANode, "cCorDENATRAN");
  veic.lota = Inteiro(ANode, "lota");
  veic.tpRest = Inteiro(ANode, "tpRest");
}

void TNFeXmlReader::LerDetProdMed(TDetCollectionItem* Item, TQuilXmlNode* ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  TMedCollectionItem& med = *Item->Prod.med.New();
  med.cProdANVISA = Texto(ANode, "cProdANVISA");
  med.xMotivoIsencao = Texto(ANode, "xMotivoIsencao");
  med.nLote = Texto(ANode, "nLote");
  med.qLote = Moeda(ANode, "qLote", tcDe3);
  med.dFab = Data(ANode, "dFab", tcDat);
  med.dVal = Data(ANode, "dVal", tcDat);
  med.vPMC = Moeda(ANode, "vPMC", tcDe2);
}

void TNFeXmlReader::LerDetProdArma(TDetCollectionItem* Item, TQuilXmlNode* ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  TArmaCollectionItem& arma = *Item->Prod.arma.New();
  arma.tpArma = Codigo(ANode, "tpArma", StrTotpArma);
  arma.nSerie = Texto(ANode, "nSerie");
  arma.nCano = Texto(ANode, "nCano");
  arma.descr = Texto(ANode, "descr");
}

void TNFeXmlReader::LerDetProdComb(TDetCollectionItem* Item, TQuilXmlNode* ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  TComb& comb = Item->Prod.comb;
  comb.cProdANP = Inteiro(ANode, "cProdANP");
  comb.pMixGN = Moeda(ANode, "qMixGN", tcDe4);
  comb.descANP = Texto(ANode, "descANP");
  comb.pGLP = Moeda(ANode, "pGLP", tcDe4);
  comb.pGNn = Moeda(ANode, "pGNn", tcDe4);
  comb.pGNi = Moeda(ANode, "pGNi", tcDe4);
  comb.vPart = Moeda(ANode, "vPart", tcDe2);
  comb.CODIF = Texto(ANode, "CODIF", tcEsp);
  comb.qTemp = Moeda(ANode, "qTemp", tcDe4);
  comb.UFcons = Texto(ANode, "UFCons");
  // A lower-case UFcons directly under comb goes to the consumption group,
  // which the ICMSCons group below overwrites when present.
  comb.ICMSCons.UFcons = Texto(ANode, "UFcons");

  if (TQuilXmlNode* cide = Filho(ANode, "CIDE")) {
    comb.CIDE.qBCProd = Moeda(cide, "qBCProd", tcDe4);
    comb.CIDE.vAliqProd = Moeda(cide, "vAliqProd", tcDe4);
    comb.CIDE.vCIDE = Moeda(cide, "vCIDE", tcDe2);
  }

  if (TQuilXmlNode* encerrante = Filho(ANode, "encerrante")) {
    comb.encerrante.nBico = Inteiro(encerrante, "nBico");
    comb.encerrante.nBomba = Inteiro(encerrante, "nBomba");
    comb.encerrante.nTanque = Inteiro(encerrante, "nTanque");
    comb.encerrante.vEncIni = Moeda(encerrante, "vEncIni", tcDe3);
    comb.encerrante.vEncFin = Moeda(encerrante, "vEncFin", tcDe3);
  }

  comb.pBio = Moeda(ANode, "pBio", tcDe4);

  for (TQuilXmlNode* orig : ANode->Childrens().FindAll("origComb")) {
    TorigCombCollectionItem& origem = *comb.origComb->New();
    origem.indImport = Codigo(orig, "indImport", StrToindImport);
    origem.cUFOrig = Inteiro(orig, "cUFOrig");
    origem.pOrig = Moeda(orig, "pOrig", tcDe4);
  }

  if (TQuilXmlNode* icms = Filho(ANode, "ICMSComb")) {
    comb.ICMS.vBCICMS = Moeda(icms, "vBCICMS", tcDe2);
    comb.ICMS.vICMS = Moeda(icms, "vICMS", tcDe2);
    comb.ICMS.vBCICMSST = Moeda(icms, "vBCICMSST", tcDe2);
    comb.ICMS.vICMSST = Moeda(icms, "vICMSST", tcDe2);
  }

  if (TQuilXmlNode* inter = Filho(ANode, "ICMSInter")) {
    comb.ICMSInter.vBCICMSSTDest = Moeda(inter, "vBCICMSSTDest", tcDe2);
    comb.ICMSInter.vICMSSTDest = Moeda(inter, "vICMSSTDest", tcDe2);
  }

  if (TQuilXmlNode* cons = Filho(ANode, "ICMSCons")) {
    comb.ICMSCons.vBCICMSSTCons = Moeda(cons, "vBCICMSSTCons", tcDe2);
    comb.ICMSCons.vICMSSTCons = Moeda(cons, "vICMSSTCons", tcDe2);
    comb.ICMSCons.UFcons = Texto(cons, "UFCons");
  }
}

void TNFeXmlReader::LerDetObsItem(TDetCollectionItem* Item, TQuilXmlNode* ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  // Each observation is one record, not a list: only the first element of
  // its name counts, and a missing xCampo keeps the field as it was.
  const auto lerObservacao = [](TobsItem& obs, TQuilXmlNode* node) {
    if (node == nullptr) return;
    if (const TQuilXmlAttribute* xCampo = node->Attributes()["xCampo"]) obs.xCampo = ObterConteudoTag(xCampo);
    obs.xTexto = Texto(node, "xTexto");
  };
  lerObservacao(Item->obsCont, Filho(ANode, "obsCont"));
  lerObservacao(Item->obsFisco, Filho(ANode, "obsFisco"));
}

void TNFeXmlReader::Ler_Det_DFeReferenciado(TDetCollectionItem* Item, TQuilXmlNode* ANode) {
  if (Item == nullptr || ANode == nullptr) return;
  Item->DFeReferenciado.chaveAcesso = Texto(ANode, "chaveAcesso");
  Item->DFeReferenciado.nItem = Inteiro(ANode, "nItem");
}

}  // namespace quil
