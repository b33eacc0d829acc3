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
  // The search matches Marca literally and stops at its first occurrence, so a later repeat stays
  // in the text: removing "bc" from "abcabc" leaves "aabc".
  const size_t pos = Texto.find(Marca);
  // The npos test has to stay, because erase with npos as its start position would throw
  // std::out_of_range on text without the marker.
  if (pos != std::string::npos) Texto.erase(pos, Marca.size());
}

// The observations of infAdic: the field name is an attribute of the element.
template <class TLista>
void LerObservacoes(TLista& Lista, const TGrupo& AInfAdic, std::string_view Nome) {
  // Emptying the list first makes a second reading replace the observations instead of doubling
  // them. It also means that an infAdic with no element called Nome leaves the list empty. TLista
  // only needs Clear, and a New whose item has xCampo and xTexto, which is why obsCont and
  // obsFisco can share this code.
  Lista.Clear();
  for (TNo node : AInfAdic.Filhos(Nome)) {
    const TGrupo obs(node);
    auto& item = *Lista.New();
    item.xCampo = Texto(node, Atributo(node, "xCampo"));
    item.xTexto = Texto(obs, "xTexto");
  }
}

}  // namespace

void TNFeXmlReader::LerTotal(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TTotal& total = FNFe->Total;
  // The version comes from the model, not from ANode, so infNFe.Versao must already hold this
  // note's version when the totals are read. Otherwise the previous value of that field would
  // decide which ISSQNtot fields are taken.
  const double v = Versao();

  // The group lives only inside its if, and the body runs only when the element exists. A missing
  // ICMSTot therefore keeps the earlier totals, while a missing child of a present ICMSTot
  // overwrites its field with zero. The ISSQNtot and retTrib blocks below work the same way.
  if (const TGrupo g{Filho(grupo, "ICMSTot")}) {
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

  if (const TGrupo g{Filho(grupo, "ISSQNtot")}) {
    TISSQNtot& r = total.ISSQNtot;
    r.vServ = Moeda(g, "vServ", tcDe2);
    r.vBC = Moeda(g, "vBC", tcDe2);
    r.vISS = Moeda(g, "vISS", tcDe2);
    r.vPIS = Moeda(g, "vPIS", tcDe2);
    r.vCOFINS = Moeda(g, "vCOFINS", tcDe2);
    // A 3.10 or 4.00 note takes these fields. For a 2.00 note they are not even reset, so they
    // keep whatever the model held before.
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

  if (const TGrupo g{Filho(grupo, "retTrib")}) {
    TretTrib& r = total.retTrib;
    r.vRetPIS = Moeda(g, "vRetPIS", tcDe2);
    r.vRetCOFINS = Moeda(g, "vRetCOFINS", tcDe2);
    r.vRetCSLL = Moeda(g, "vRetCSLL", tcDe2);
    r.vBCIRRF = Moeda(g, "vBCIRRF", tcDe2);
    r.vIRRF = Moeda(g, "vIRRF", tcDe2);
    r.vBCRetPrev = Moeda(g, "vBCRetPrev", tcDe2);
    r.vRetPrev = Moeda(g, "vRetPrev", tcDe2);
  }

  // The child is passed on without a test here, because the readers of the tax-reform groups
  // accept null and then do nothing.
  Ler_ISTot(total.ISTot, Filho(grupo, "ISTot"));
  Ler_IBSCBSTot(total.IBSCBSTot, Filho(grupo, "IBSCBSTot"));
  // This value is a direct child of the total element, outside any subgroup, so it is assigned
  // each time the method gets this far, and an absent vNFTot replaces an earlier value with zero.
  total.vNFTot = Decimal(grupo, "vNFTot", tcDe2);
}

void TNFeXmlReader::LerTransp(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TTransp& transp = FNFe->Transp;
  transp.modFrete = Codigo(grupo, "modFrete", StrTomodFrete);
  transp.vagao = Texto(grupo, "vagao");
  transp.balsa = Texto(grupo, "balsa");

  if (const TGrupo g{Filho(grupo, "transporta")}) {
    TTransporta& r = transp.Transporta;
    r.CNPJCPF = CNPJCPF(g);
    r.xNome = Texto(g, "xNome");
    r.IE = Texto(g, "IE");
    r.xEnder = Texto(g, "xEnder");
    r.xMun = Texto(g, "xMun");
    r.UF = Texto(g, "UF");
  }

  if (const TGrupo g{Filho(grupo, "retTransp")}) {
    TretTransp& r = transp.retTransp;
    r.vServ = Moeda(g, "vServ", tcDe2);
    r.vBCRet = Moeda(g, "vBCRet", tcDe2);
    r.pICMSRet = Moeda(g, "pICMSRet", tcDe2);
    r.vICMSRet = Moeda(g, "vICMSRet", tcDe2);
    r.CFOP = Texto(g, "CFOP", tcEsp);
    // The whole text must be a number: digits are not picked out of it.
    r.cMunFG = InteiroEstrito("retTransp/cMunFG", Texto(g, "cMunFG"));
  }

  if (const TGrupo g{Filho(grupo, "veicTransp")}) {
    transp.veicTransp.placa = Texto(g, "placa");
    transp.veicTransp.UF = Texto(g, "UF");
    transp.veicTransp.RNTC = Texto(g, "RNTC");
  }

  // The clear does not depend on any reboque being present: a transport group without trailers
  // ends with an empty list, even if an earlier reading had filled it.
  transp.Reboque.Clear();
  for (TNo node : grupo.Filhos("reboque")) {
    const TGrupo g(node);
    TReboqueCollectionItem& r = *transp.Reboque.New();
    r.placa = Texto(g, "placa");
    r.UF = Texto(g, "UF");
    r.RNTC = Texto(g, "RNTC");
  }

  // The volumes must be cleared here and not in LerTranspVol, which appends one volume per call; a
  // clear inside it would keep only the last vol.
  transp.Vol.Clear();
  for (TNo g : grupo.Filhos("vol")) LerTranspVol(g);
}

// Appends one volume to the model and fills it. The null check comes before New, so a null node
// adds no blank volume.
void TNFeXmlReader::LerTranspVol(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TVolCollectionItem& vol = *FNFe->Transp.Vol.New();
  vol.qVol = Inteiro(grupo, "qVol");
  vol.esp = Texto(grupo, "esp");
  vol.marca = Texto(grupo, "marca");
  vol.nVol = Texto(grupo, "nVol");
  vol.pesoL = Moeda(grupo, "pesoL", tcDe3);
  vol.pesoB = Moeda(grupo, "pesoB", tcDe3);
  vol.Lacres.Clear();
  // Each lacres element yields one seal, so three of them give three items, and one without nLacre
  // still adds an item with an empty number.
  for (TNo lacre : grupo.Filhos("lacres")) vol.Lacres.New()->nLacre = Texto(TGrupo(lacre), "nLacre");
}

// Billing and payments are siblings under infNFe, which is why this takes the parent element. The
// two halves are independent: a note without cobr still has its payments read.
void TNFeXmlReader::LerCobr(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  if (const TGrupo cobr{FilhoAnyNs(grupo, "cobr")}) {
    if (const TGrupo fat{FilhoAnyNs(cobr, "fat")}) {
      TFat& r = FNFe->Cobr.Fat;
      r.nFat = Texto(fat, "nFat");
      r.vOrig = Moeda(fat, "vOrig", tcDe2);
      r.vDesc = Moeda(fat, "vDesc", tcDe2);
      r.vLiq = Moeda(fat, "vLiq", tcDe2);
    }
    // The clear sits inside the cobr block but outside fat. A cobr without fat still replaces the
    // instalments, whereas a note without cobr leaves the list as it was.
    FNFe->Cobr.Dup.Clear();
    for (TNo node : cobr.Filhos("dup")) {
      const TGrupo dup(node);
      TDupCollectionItem& r = *FNFe->Cobr.Dup.New();
      r.nDup = Texto(dup, "nDup");
      r.dVenc = Data(dup, "dVenc", tcDat);
      r.vDup = Moeda(dup, "vDup", tcDe2);
    }
  }

  // Layout 4 groups the payments under one pag with the change; layout 3
  // repeats pag itself; layout 2 has no payments.
  const double v = Versao();
  // Both layouts fill this one vector, so a single loop below reads the payments. In 4.00, one pag
  // with two detPag gives two nodes; in 3.10, two pag elements give two as well. In 2.00 it stays
  // empty and the loop does not run.
  std::vector<TNo> pagamentos;
  // The higher version must be tested first, since 4 also satisfies the test for 3 and would
  // otherwise be read with pag as the payment itself. Below 3 neither branch runs, so payments
  // already in the model are not cleared.
  if (v >= 4) {
    // Unlike the instalments, the payments are cleared before pag is looked for, so a layout 4
    // note without pag ends with none. The change is set after the clear.
    FNFe->pag.Clear();
    if (const TGrupo pag{FilhoAnyNs(grupo, "pag")}) {
      FNFe->pag.vTroco = Moeda(pag, "vTroco", tcDe2);
      pagamentos = pag.FilhosAnyNs("detPag");
    }
  } else if (v >= 3) {
    FNFe->pag.Clear();
    pagamentos = grupo.FilhosAnyNs("pag");
  }

  for (TNo node : pagamentos) {
    const TGrupo p(node);
    TpagCollectionItem& r = *FNFe->pag.New();
    r.indPag = Codigo(p, "indPag", StrToIndpag);
    r.tPag = Codigo(p, "tPag", StrToFormaPagamento);
    r.xPag = Texto(p, "xPag");
    r.vPag = Moeda(p, "vPag", tcDe2);
    r.dPag = Data(p, "dPag", tcDat);
    r.CNPJPag = Texto(p, "CNPJPag");
    r.UFPag = Texto(p, "UFPag");
    // The card data has no record of its own: its fields sit directly in the payment item. Without
    // a card element they keep the values New gave them.
    if (const TGrupo card{Filho(p, "card")}) {
      r.tpIntegra = Codigo(card, "tpIntegra", StrTotpIntegra);
      r.CNPJ = Texto(card, "CNPJ");
      r.tBand = Codigo(card, "tBand", StrToBandeiraCartao);
      r.cAut = Texto(card, "cAut");
      r.CNPJReceb = Texto(card, "CNPJReceb");
      r.idTermPag = Texto(card, "idTermPag");
    }
  }
}

void TNFeXmlReader::LerInfIntermed(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  FNFe->infIntermed.CNPJ = Texto(grupo, "CNPJ");
  FNFe->infIntermed.idCadIntTran = Texto(grupo, "idCadIntTran");
}

void TNFeXmlReader::LerInfAdic(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TInfAdic& infAdic = FNFe->InfAdic;
  infAdic.infAdFisco = Texto(grupo, "infAdFisco");
  infAdic.infCpl = Texto(grupo, "infCpl");
  // Both kinds of observation go through the same helper, which clears its list before filling it.
  // That happens only once infAdic is known to exist, so a note without the group keeps the
  // earlier lists.
  LerObservacoes(infAdic.obsCont, grupo, "obsCont");
  LerObservacoes(infAdic.obsFisco, grupo, "obsFisco");
  infAdic.procRef.Clear();
  for (TNo node : grupo.Filhos("procRef")) {
    const TGrupo g(node);
    TprocRefCollectionItem& r = *infAdic.procRef.New();
    r.nProc = Texto(g, "nProc");
    r.indProc = Codigo(g, "indProc", StrToindProc);
    r.tpAto = Codigo(g, "tpAto", StrTotpAto);
  }
}

void TNFeXmlReader::LerExporta(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TExporta& r = FNFe->exporta;
  // The model's field and the XML element differ in case. XML names are case-sensitive, so the
  // string must keep the capital E of UFEmbarq.
  r.UFembarq = Texto(grupo, "UFEmbarq");
  r.xLocEmbarq = Texto(grupo, "xLocEmbarq");
  r.UFSaidaPais = Texto(grupo, "UFSaidaPais");
  r.xLocExporta = Texto(grupo, "xLocExporta");
  r.xLocDespacho = Texto(grupo, "xLocDespacho");
}

void TNFeXmlReader::LerCompra(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  FNFe->compra.xNEmp = Texto(grupo, "xNEmp");
  FNFe->compra.xPed = Texto(grupo, "xPed");
  FNFe->compra.xCont = Texto(grupo, "xCont");
}

void TNFeXmlReader::LerCana(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  Tcana& cana = FNFe->cana;
  cana.safra = Texto(grupo, "safra");
  cana.ref = Texto(grupo, "ref");
  cana.qTotMes = Decimal(grupo, "qTotMes", tcDe10);
  cana.qTotAnt = Decimal(grupo, "qTotAnt", tcDe10);
  cana.qTotGer = Decimal(grupo, "qTotGer", tcDe10);
  cana.vFor = Moeda(grupo, "vFor", tcDe2);
  cana.vTotDed = Moeda(grupo, "vTotDed", tcDe2);
  cana.vLiqFor = Moeda(grupo, "vLiqFor", tcDe2);

  cana.fordia.Clear();
  for (TNo node : grupo.Filhos("forDia")) {
    const TGrupo g(node);
    // The item joins the list before its day is converted, so a dia that fails the strict
    // conversion ends the reading with this item already in the list. Without the attribute, dia
    // keeps the value New gave it.
    TForDiaCollectionItem& r = *cana.fordia.New();
    // The day is an attribute, converted strictly when present.
    if (const TXmlReadAttribute* dia = Atributo(node, "dia")) r.dia = InteiroEstrito("forDia/@dia", Texto(node, dia));
    // The quantity is a child element, read through the group, while the day above is an
    // attribute, read from the node itself.
    r.qtde = Moeda(g, "qtde", tcDe10);
  }

  cana.deduc.Clear();
  for (TNo node : grupo.Filhos("deduc")) {
    const TGrupo g(node);
    TDeducCollectionItem& r = *cana.deduc.New();
    r.xDed = Texto(g, "xDed");
    r.vDed = Moeda(g, "vDed", tcDe2);
  }
}

void TNFeXmlReader::LerInfRespTec(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  TinfRespTec& r = FNFe->infRespTec;
  r.CNPJ = Texto(grupo, "CNPJ");
  r.xContato = Texto(grupo, "xContato");
  r.email = Texto(grupo, "email");
  r.fone = Texto(grupo, "fone");
  // This goes through Inteiro, not the strict conversion that cMunFG and the forDia day use.
  r.idCSRT = Inteiro(grupo, "idCSRT");
  r.hashCSRT = Texto(grupo, "hashCSRT");
}

void TNFeXmlReader::LerAgropecuario(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  Tagropecuario& agro = FNFe->agropecuario;
  for (TNo node : grupo.Filhos("defensivo")) {
    const TGrupo g(node);
    // The items are appended to whatever the list already holds, with no clear before the loop:
    // reading a note with two defensivo elements twice into the same model leaves four. The list
    // is reached through a pointer, which must be set before this runs.
    TdefensivoCollectionItem& r = *agro.defensivo->New();
    r.nReceituario = Texto(FilhoAnyNs(g, "nReceituario"));
    r.CPFRespTec = Texto(FilhoAnyNs(g, "CPFRespTec"));
  }

  if (const TGrupo g{FilhoAnyNs(grupo, "guiaTransito")}) {
    TguiaTransito& r = agro.guiaTransito;
    r.UFGuia = Texto(FilhoAnyNs(g, "UFGuia"));
    r.tpGuia = StrToTtpGuia(Texto(FilhoAnyNs(g, "tpGuia")));
    r.serieGuia = Texto(FilhoAnyNs(g, "serieGuia"));
    // The guide number passes through TextoDoInteiro on its way to the model, while serieGuia
    // above is kept as plain text.
    r.nGuia = TextoDoInteiro(FilhoAnyNs(g, "nGuia"));
  }
}

void TNFeXmlReader::LerInfNFeSupl(TNo ANode) {
  if (ANode == nullptr) return;
  const TGrupo grupo(ANode);
  // A QR code written with escaped CDATA markers reads without them; one in
  // a real CDATA section reads as its content.
  std::string qrCode = Texto(grupo, "qrCode");
  // Each marker is removed on its own, so a text holding just one of them loses that one. With abc
  // between the two, the 15 characters lose nine at the front and three at the end, leaving abc.
  // Text without markers passes through unchanged.
  RemoverPrimeira(qrCode, "<![CDATA[");
  RemoverPrimeira(qrCode, "]]>");
  FNFe->infNFeSupl.qrCode = std::move(qrCode);
  FNFe->infNFeSupl.urlChave = Texto(grupo, "urlChave");
}

}  // namespace quil
