// The document-level groups that follow the items: totals, transport,
// billing and payments, the intermediary, additional information, export,
// purchase, sugar cane, the technical contact, the agricultural group and the
// NFC-e supplementary group.
#include "foundation/runtime/NumberText.h"
#include "nfe/component/NFeXmlReader.h"
#include "nfe/component/detail/NFeXmlLeitura.h"

namespace quil {

using namespace leitura;

namespace {

// Removes the first occurrence of Marca, if any.
void RemoverPrimeira(std::string& Texto, std::string_view Marca) {
  const size_t pos = Texto.find(Marca);
  if (pos != std::string::npos) Texto.erase(pos, Marca.size());
}

// The observations of infAdic: the field name is an attribute of the element.
template <class TLista>
void LerObservacoes(TLista& Lista, TQuilXmlNode* AInfAdic, std::string_view Nome) {
  Lista.Clear();
  for (TQuilXmlNode* obs : AInfAdic->Childrens().FindAll(Nome)) {
    auto& item = *Lista.New();
    item.xCampo = ObterConteudoTag(obs->Attributes()["xCampo"]);
    item.xTexto = Texto(obs, "xTexto");
  }
}

}  // namespace

void TNFeXmlReader::LerTotal(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TTotal& total = FNFe->Total;
  const double v = Versao();

  if (TQuilXmlNode* g = Filho(ANode, "ICMSTot")) {
    TICMSTot& r = total.ICMSTot;
    r.vBC = Moeda(g, "vBC", tcDe2);
    r.vICMS = Moeda(g, "vICMS", tcDe2);
    r.vICMSDeson = Moeda(g, "vICMSDeson", tcDe2);
    r.vFCPUFDest = Moeda(g, "vFCPUFDest", tcDe2);
    r.vICMSUFDest = Moeda(g, "vICMSUFDest", tcDe2);
    r.vICMSUFRemet = Moeda(g, "vICMSUFRemet", tcDe2);
    r.vFCP = Moeda(g, "vFCP", tcDe2);
    r.vBCST = Moeda(g, "vBCST", tcDe2);
    r.vST = Moeda(g, "vST", tcDe2);
    r.vFCPST = Moeda(g, "vFCPST", tcDe2);
    r.vFCPSTRet = Moeda(g, "vFCPSTRet", tcDe2);
    r.qBCMono = Moeda(g, "qBCMono", tcDe2);
    r.vICMSMono = Moeda(g, "vICMSMono", tcDe2);
    r.qBCMonoReten = Moeda(g, "qBCMonoReten", tcDe2);
    r.vICMSMonoReten = Moeda(g, "vICMSMonoReten", tcDe2);
    r.qBCMonoRet = Moeda(g, "qBCMonoRet", tcDe2);
    r.vICMSMonoRet = Moeda(g, "vICMSMonoRet", tcDe2);
    r.vProd = Moeda(g, "vProd", tcDe2);
    r.vFrete = Moeda(g, "vFrete", tcDe2);
    r.vSeg = Moeda(g, "vSeg", tcDe2);
    r.vDesc = Moeda(g, "vDesc", tcDe2);
    r.vII = Moeda(g, "vII", tcDe2);
    r.vIPI = Moeda(g, "vIPI", tcDe2);
    r.vIPIDevol = Moeda(g, "vIPIDevol", tcDe2);
    r.vPIS = Moeda(g, "vPIS", tcDe2);
    r.vCOFINS = Moeda(g, "vCOFINS", tcDe2);
    r.vOutro = Moeda(g, "vOutro", tcDe2);
    r.vNF = Moeda(g, "vNF", tcDe2);
    r.vTotTrib = Moeda(g, "vTotTrib", tcDe2);
  }

  if (TQuilXmlNode* g = Filho(ANode, "ISSQNtot")) {
    TISSQNtot& r = total.ISSQNtot;
    r.vServ = Moeda(g, "vServ", tcDe2);
    r.vBC = Moeda(g, "vBC", tcDe2);
    r.vISS = Moeda(g, "vISS", tcDe2);
    r.vPIS = Moeda(g, "vPIS", tcDe2);
    r.vCOFINS = Moeda(g, "vCOFINS", tcDe2);
    if (v >= 3) {
      r.dCompet = Data(g, "dCompet", tcDat);
      r.vDeducao = Moeda(g, "vDeducao", tcDe2);
      r.vOutro = Moeda(g, "vOutro", tcDe2);
      r.vDescIncond = Moeda(g, "vDescIncond", tcDe2);
      r.vDescCond = Moeda(g, "vDescCond", tcDe2);
      r.vISSRet = Moeda(g, "vISSRet", tcDe2);
      r.cRegTrib = Codigo(g, "cRegTrib", StrToRegTribISSQN);
    }
  }

  if (TQuilXmlNode* g = Filho(ANode, "retTrib")) {
    TretTrib& r = total.retTrib;
    r.vRetPIS = Moeda(g, "vRetPIS", tcDe2);
    r.vRetCOFINS = Moeda(g, "vRetCOFINS", tcDe2);
    r.vRetCSLL = Moeda(g, "vRetCSLL", tcDe2);
    r.vBCIRRF = Moeda(g, "vBCIRRF", tcDe2);
    r.vIRRF = Moeda(g, "vIRRF", tcDe2);
    r.vBCRetPrev = Moeda(g, "vBCRetPrev", tcDe2);
    r.vRetPrev = Moeda(g, "vRetPrev", tcDe2);
  }

  Ler_ISTot(total.ISTot, Filho(ANode, "ISTot"));
  Ler_IBSCBSTot(total.IBSCBSTot, Filho(ANode, "IBSCBSTot"));
  total.vNFTot = Decimal(ANode, "vNFTot", tcDe2);
}

void TNFeXmlReader::LerTransp(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TTransp& transp = FNFe->Transp;
  transp.modFrete = Codigo(ANode, "modFrete", StrTomodFrete);
  transp.vagao = Texto(ANode, "vagao");
  transp.balsa = Texto(ANode, "balsa");

  if (TQuilXmlNode* g = Filho(ANode, "transporta")) {
    TTransporta& r = transp.Transporta;
    r.CNPJCPF = CNPJCPF(g);
    r.xNome = Texto(g, "xNome");
    r.IE = Texto(g, "IE");
    r.xEnder = Texto(g, "xEnder");
    r.xMun = Texto(g, "xMun");
    r.UF = Texto(g, "UF");
  }

  if (TQuilXmlNode* g = Filho(ANode, "retTransp")) {
    TretTransp& r = transp.retTransp;
    r.vServ = Moeda(g, "vServ", tcDe2);
    r.vBCRet = Moeda(g, "vBCRet", tcDe2);
    r.pICMSRet = Moeda(g, "pICMSRet", tcDe2);
    r.vICMSRet = Moeda(g, "vICMSRet", tcDe2);
    r.CFOP = Texto(g, "CFOP", tcEsp);
    // The whole text must be a number: digits are not picked out of it.
    r.cMunFG = InteiroEstrito("retTransp/cMunFG", Texto(g, "cMunFG"));
  }

  if (TQuilXmlNode* g = Filho(ANode, "veicTransp")) {
    transp.veicTransp.placa = Texto(g, "placa");
    transp.veicTransp.UF = Texto(g, "UF");
    transp.veicTransp.RNTC = Texto(g, "RNTC");
  }

  transp.Reboque.Clear();
  for (TQuilXmlNode* g : ANode->Childrens().FindAll("reboque")) {
    TReboqueCollectionItem& r = *transp.Reboque.New();
    r.placa = Texto(g, "placa");
    r.UF = Texto(g, "UF");
    r.RNTC = Texto(g, "RNTC");
  }

  transp.Vol.Clear();
  for (TQuilXmlNode* g : ANode->Childrens().FindAll("vol")) LerTranspVol(g);
}

void TNFeXmlReader::LerTranspVol(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TVolCollectionItem& vol = *FNFe->Transp.Vol.New();
  vol.qVol = Inteiro(ANode, "qVol");
  vol.esp = Texto(ANode, "esp");
  vol.marca = Texto(ANode, "marca");
  vol.nVol = Texto(ANode, "nVol");
  vol.pesoL = Moeda(ANode, "pesoL", tcDe3);
  vol.pesoB = Moeda(ANode, "pesoB", tcDe3);
  vol.Lacres.Clear();
  for (TQuilXmlNode* lacre : ANode->Childrens().FindAll("lacres")) vol.Lacres.New()->nLacre = Texto(lacre, "nLacre");
}

void TNFeXmlReader::LerCobr(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  if (TQuilXmlNode* cobr = FilhoAnyNs(ANode, "cobr")) {
    if (TQuilXmlNode* fat = FilhoAnyNs(cobr, "fat")) {
      TFat& r = FNFe->Cobr.Fat;
      r.nFat = Texto(fat, "nFat");
      r.vOrig = Moeda(fat, "vOrig", tcDe2);
      r.vDesc = Moeda(fat, "vDesc", tcDe2);
      r.vLiq = Moeda(fat, "vLiq", tcDe2);
    }
    FNFe->Cobr.Dup.Clear();
    for (TQuilXmlNode* dup : cobr->Childrens().FindAll("dup")) {
      TDupCollectionItem& r = *FNFe->Cobr.Dup.New();
      r.nDup = Texto(dup, "nDup");
      r.dVenc = Data(dup, "dVenc", tcDat);
      r.vDup = Moeda(dup, "vDup", tcDe2);
    }
  }

  // Layout 4 groups the payments under one pag with the change; layout 3
  // repeats pag itself; layout 2 has no payments.
  const double v = Versao();
  TQuilXmlNodeArray pagamentos;
  if (v >= 4) {
    FNFe->pag.Clear();
    if (TQuilXmlNode* pag = FilhoAnyNs(ANode, "pag")) {
      FNFe->pag.vTroco = Moeda(pag, "vTroco", tcDe2);
      pagamentos = pag->Childrens().FindAllAnyNs("detPag");
    }
  } else if (v >= 3) {
    FNFe->pag.Clear();
    pagamentos = ANode->Childrens().FindAllAnyNs("pag");
  }

  for (TQuilXmlNode* p : pagamentos) {
    TpagCollectionItem& r = *FNFe->pag.New();
    r.indPag = Codigo(p, "indPag", StrToIndpag);
    r.tPag = Codigo(p, "tPag", StrToFormaPagamento);
    r.xPag = Texto(p, "xPag");
    r.vPag = Moeda(p, "vPag", tcDe2);
    r.dPag = Data(p, "dPag", tcDat);
    r.CNPJPag = Texto(p, "CNPJPag");
    r.UFPag = Texto(p, "UFPag");
    if (TQuilXmlNode* card = Filho(p, "card")) {
      r.tpIntegra = Codigo(card, "tpIntegra", StrTotpIntegra);
      r.CNPJ = Texto(card, "CNPJ");
      r.tBand = Codigo(card, "tBand", StrToBandeiraCartao);
      r.cAut = Texto(card, "cAut");
      r.CNPJReceb = Texto(card, "CNPJReceb");
      r.idTermPag = Texto(card, "idTermPag");
    }
  }
}

void TNFeXmlReader::LerInfIntermed(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  FNFe->infIntermed.CNPJ = Texto(ANode, "CNPJ");
  FNFe->infIntermed.idCadIntTran = Texto(ANode, "idCadIntTran");
}

void TNFeXmlReader::LerInfAdic(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TInfAdic& infAdic = FNFe->InfAdic;
  infAdic.infAdFisco = Texto(ANode, "infAdFisco");
  infAdic.infCpl = Texto(ANode, "infCpl");
  LerObservacoes(infAdic.obsCont, ANode, "obsCont");
  LerObservacoes(infAdic.obsFisco, ANode, "obsFisco");
  infAdic.procRef.Clear();
  for (TQuilXmlNode* g : ANode->Childrens().FindAll("procRef")) {
    TprocRefCollectionItem& r = *infAdic.procRef.New();
    r.nProc = Texto(g, "nProc");
    r.indProc = Codigo(g, "indProc", StrToindProc);
    r.tpAto = Codigo(g, "tpAto", StrTotpAto);
  }
}

void TNFeXmlReader::LerExporta(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TExporta& r = FNFe->exporta;
  r.UFembarq = Texto(ANode, "UFEmbarq");
  r.xLocEmbarq = Texto(ANode, "xLocEmbarq");
  r.UFSaidaPais = Texto(ANode, "UFSaidaPais");
  r.xLocExporta = Texto(ANode, "xLocExporta");
  r.xLocDespacho = Texto(ANode, "xLocDespacho");
}

void TNFeXmlReader::LerCompra(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  FNFe->compra.xNEmp = Texto(ANode, "xNEmp");
  FNFe->compra.xPed = Texto(ANode, "xPed");
  FNFe->compra.xCont = Texto(ANode, "xCont");
}

void TNFeXmlReader::LerCana(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  Tcana& cana = FNFe->cana;
  cana.safra = Texto(ANode, "safra");
  cana.ref = Texto(ANode, "ref");
  cana.qTotMes = Decimal(ANode, "qTotMes", tcDe10);
  cana.qTotAnt = Decimal(ANode, "qTotAnt", tcDe10);
  cana.qTotGer = Decimal(ANode, "qTotGer", tcDe10);
  cana.vFor = Moeda(ANode, "vFor", tcDe2);
  cana.vTotDed = Moeda(ANode, "vTotDed", tcDe2);
  cana.vLiqFor = Moeda(ANode, "vLiqFor", tcDe2);

  cana.fordia.Clear();
  for (TQuilXmlNode* g : ANode->Childrens().FindAll("forDia")) {
    TForDiaCollectionItem& r = *cana.fordia.New();
    // The day is an attribute, converted strictly when present.
    if (const TQuilXmlAttribute* dia = g->Attributes()["dia"])
      r.dia = InteiroEstrito("forDia/@dia", ObterConteudoTag(dia));
    r.qtde = Moeda(g, "qtde", tcDe10);
  }

  cana.deduc.Clear();
  for (TQuilXmlNode* g : ANode->Childrens().FindAll("deduc")) {
    TDeducCollectionItem& r = *cana.deduc.New();
    r.xDed = Texto(g, "xDed");
    r.vDed = Moeda(g, "vDed", tcDe2);
  }
}

void TNFeXmlReader::LerInfRespTec(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TinfRespTec& r = FNFe->infRespTec;
  r.CNPJ = Texto(ANode, "CNPJ");
  r.xContato = Texto(ANode, "xContato");
  r.email = Texto(ANode, "email");
  r.fone = Texto(ANode, "fone");
  r.idCSRT = Inteiro(ANode, "idCSRT");
  r.hashCSRT = Texto(ANode, "hashCSRT");
}

void TNFeXmlReader::LerAgropecuario(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  Tagropecuario& agro = FNFe->agropecuario;
  for (TQuilXmlNode* g : ANode->Childrens().FindAll("defensivo")) {
    TdefensivoCollectionItem& r = *agro.defensivo->New();
    r.nReceituario = Texto(FilhoAnyNs(g, "nReceituario"));
    r.CPFRespTec = Texto(FilhoAnyNs(g, "CPFRespTec"));
  }

  if (TQuilXmlNode* g = FilhoAnyNs(ANode, "guiaTransito")) {
    TguiaTransito& r = agro.guiaTransito;
    r.UFGuia = Texto(FilhoAnyNs(g, "UFGuia"));
    r.tpGuia = StrToTtpGuia(Texto(FilhoAnyNs(g, "tpGuia")));
    r.serieGuia = Texto(FilhoAnyNs(g, "serieGuia"));
    r.nGuia = TextoDoInteiro(FilhoAnyNs(g, "nGuia"));
  }
}

void TNFeXmlReader::LerInfNFeSupl(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  // A QR code written with escaped CDATA markers reads without them; one in
  // a real CDATA section reads as its content.
  std::string qrCode = Texto(ANode, "qrCode");
  RemoverPrimeira(qrCode, "<![CDATA[");
  RemoverPrimeira(qrCode, "]]>");
  FNFe->infNFeSupl.qrCode = std::move(qrCode);
  FNFe->infNFeSupl.urlChave = Texto(ANode, "urlChave");
}

}  // namespace quil
