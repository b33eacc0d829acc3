// The items of the document: det with its product group and the product's
// customs nomenclatures, import declarations, export details and traced
// batches. The item taxes, the specific products and the other item groups
// have writers of their own; det and prod call them where their groups
// stand.
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/validators/QuilValidador.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/writer/NFeXmlWriter.h"
#include "nfe/writer/NFeXmlWriterConsts.h"
#include "xml/XmlConsts.h"

namespace quil {

namespace {

// Builds the det elements of an NF-e, one per item in FNFe->Det, and fills the prod group of each.
// GerarDet walks the items and hands their zero-based position to the group writers, which look
// the item up again in FNFe. GerarDetProd then appends fields and subgroups in the sequence the
// layout expects, so the order of its calls is the order of the XML. Repeating groups come back as
// node lists that Anexar puts under the parent, and are empty when the item has no such data.
// FVersao decides which tags exist and which are required, while failed checks go to wAlerta next
// to the node already added.
constexpr std::string_view SemGTIN = "SEM GTIN";
// Replaces the description of item 1 in the XML of a test-environment NFC-e; see GerarDetProd.
constexpr std::string_view HomologacaoProduto = "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
// The descriptions from here on are named because two calls share them: a node and its alert for
// the bar codes, the two layout branches for CEST.
constexpr std::string_view DSC_CEAN = "Código de Barra do Item";
constexpr std::string_view DSC_CEANTRIB = "Código de Barra do Item Tributação";
constexpr std::string_view DSC_CEST = "Código Identificador da Substitução Tributária";

// From layout 4.00 a product without GTIN says so, for documents issued
// after 1 December 2018.
void AplicarRegraGTIN(std::string& Codigo, int Versao, TDateTime dEmi) {
  // DateOf drops the time, so the comparison is between whole days and is strict: a document of 1
  // December 2018 at 23:00 keeps its empty code, one of 2 December at 00:00 gets SEM GTIN. A code
  // made of blanks counts as empty. The string is changed in place, so the caller's field holds
  // the new text afterwards.
  if (Versao >= 400 && Trim(Codigo).empty() && DateOf(dEmi) > EncodeDate(2018, 12, 1)) Codigo = SemGTIN;
}

}  // namespace

// Returns the det nodes in collection order and leaves it to the caller to attach them. The groups
// inside det are appended in layout order: prod, imposto, the returned-goods group, then the
// additional information and totals.
TNFeXmlNodes TNFeXmlWriter::GerarDet() {
  const TDetCollection& itens = FNFe->Det;
  TNFeXmlNodes nos;
  nos.reserve(static_cast<size_t>(itens.Count()));
  for (int i = 0; i < itens.Count(); ++i) {
    const TDetCollectionItem& item = *itens.Items(i);
    auto det = CreateElement("det");
    // The number written is the one stored in the product, not the loop position. The writers
    // below receive i, so an item at position 0 may carry any nItem without disturbing the
    // lookups.
    det->SetAttribute("nItem", IntToStr(item.Prod.nItem));
    det->AppendChild(GerarDetProd(i));
    det->AppendChild(GerarDetImposto(i));
    // A returned percentage of zero leaves the whole group out; any amount above zero brings it
    // in.
    if (item.pDevol > Currency(0)) det->AppendChild(GerarDetDevol(i));
    det->AppendChild(
        AddNode(tcStr, "V01", "infAdProd", 1, 500, 0, item.infAdProd, "Informações adicionais do Produto"));
    det->AppendChild(GerarDetObsItem(i));
    det->AppendChild(AddNode(tcDe2, "V01", "vItem", 1, 15, 0, item.vItem, "Valor total do Item"));
    det->AppendChild(Gerar_Det_DFeReferenciado(item.DFeReferenciado));
    nos.push_back(std::move(det));
  }
  // The count is reported against the limit of 990 once the loop has ended. Nothing is cut off
  // here: 991 items still give 991 nodes.
  AlertaOcorrencias("H02", "nItem", DSC_NITEM, itens.Count(), 990);
  return nos;
}

// Prod is taken by non-const reference because the GTIN rule writes into it. Indice must be a
// valid position in FNFe->Det. In the AddNode calls the three numbers are the minimum length, the
// maximum length and whether the field is required (1) or optional (0).
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetProd(int Indice) {
  TProd& prod = FNFe->Det.Items(Indice)->Prod;
  const TIde& ide = FNFe->Ide;
  auto no = CreateElement("prod");
  no->AppendChild(AddNode(tcStr, "I02", "cProd", 1, 60, 1, prod.cProd, "Código do produto ou serviço"));
  // Must run before the cEAN node is created, since the node takes its value from the field. The
  // substitution stays in FNFe after the XML is written.
  AplicarRegraGTIN(prod.cEAN, FVersao, ide.dEmi);
  no->AppendChild(AddNode(tcStr, "I03", "cEAN", 0, 14, 1, prod.cEAN, DSC_CEAN));
  const std::string cEAN = Trim(prod.cEAN);
  // The literal SEM GTIN is not a bar code and would not pass as one, so it is left out of the
  // check along with an empty code. The text returned by ValidarGTIN becomes the message of the
  // alert.
  if (!cEAN.empty() && cEAN != SemGTIN) wAlerta("I03", "cEAN", DSC_CEAN, ValidarGTIN(cEAN));
  no->AppendChild(AddNode(tcStr, "I03a", "cBarra", 3, 30, 0, prod.cBarra, "Código de Barras próprio ou de terceiros"));
  // All three conditions must hold: the item is numbered 1, the environment is homologation and
  // the document is an NFC-e. Item 2 of the same document keeps its own description. Only the
  // value sent to the node changes; prod.xProd stays as it was.
  const bool homologacao = prod.nItem == 1 && ide.tpAmb == TqmtTipoAmbiente::taHomologacao && EhNFCe();
  no->AppendChild(AddNode(tcStr, "I04", "xProd", 1, 120, 1, homologacao ? std::string(HomologacaoProduto) : prod.xProd,
                          "Descrição do Produto ou Serviço"));
  // NCM is optional below layout 2.00 and required from 2.00 on.
  no->AppendChild(AddNode(tcStr, "I05", "NCM", 2, 8, FVersao >= 200 ? 1 : 0, prod.NCM, "Código NCM"));
  Anexar(*no, GerarDetProdNVE(Indice));
  // Punctuation is removed first, because the field takes exactly seven characters: 28.038.00
  // becomes 2803800.
  const std::string cest = OnlyNumber(prod.CEST);
  if (FVersao >= 400) {
    // From 4.00 the scale indicator and the manufacturer's CNPJ depend on CEST: without a CEST
    // none of the three is written, even if the other two are filled in. Since emptiness is tested
    // here, CEST can be marked as required inside the block.
    if (!cest.empty()) {
      no->AppendChild(AddNode(tcStr, "I05c", "CEST", 7, 7, 1, cest, DSC_CEST));
      no->AppendChild(AddNode(tcStr, "I05d", "indEscala", 1, 1, 0, IndEscalaToStr(prod.indEscala),
                              "Indicador de Escala de Produção"));
      no->AppendChild(AddNode(tcStr, "I05e", "CNPJFab", 14, 14, 0, prod.CNPJFab, "CNPJ do Fabricante da Mercadoria"));
    }
    no->AppendChild(
        AddNode(tcStr, "I05f", "cBenef", 8, 10, 0, prod.cBenef, "Código de Benefício Fiscal na UF aplicado ao item"));
    Anexar(*no, GerarDetProdgCred(Indice));
  } else {
    // Below 4.00 CEST stands alone under another ID and is optional, so the empty case is left to
    // AddNode instead of being tested here.
    no->AppendChild(AddNode(tcStr, "I05w", "CEST", 7, 7, 0, cest, DSC_CEST));
  }
  no->AppendChild(AddNode(tcStr, "I06", "EXTIPI", 2, 3, 0, prod.EXTIPI, "EX_TIPI"));
  // A CFOP typed as 5.102 is reduced to 5102 to fit the four characters.
  no->AppendChild(AddNode(tcEsp, "I08", "CFOP", 4, 4, 1, OnlyNumber(prod.CFOP), DSC_CFOP));
  no->AppendChild(AddNode(tcStr, "I09", "uCom", 1, 6, 1, prod.uCom, "Unidade Comercial"));
  no->AppendChild(AddNode(tcDe4, "I10", "qCom", 0, 15, 1, prod.qCom, "Quantidade Comercial"));
  no->AppendChild(
      AddNode(FormatoValor10ou4, "I10a", "vUnCom", 0, 21, 1, prod.vUnCom, "Valor Unitário de Comercialização"));
  no->AppendChild(AddNode(tcDe2, "I11", "vProd", 0, 15, 1, prod.vProd, DSC_VPROD));
  // The taxable unit's code follows the same rule independently of cEAN, so one may become SEM
  // GTIN while the other keeps a real code. As above, the substitution has to precede the node and
  // the check.
  AplicarRegraGTIN(prod.cEANTrib, FVersao, ide.dEmi);
  no->AppendChild(AddNode(tcStr, "I12", "cEANTrib", 0, 14, 1, prod.cEANTrib, DSC_CEANTRIB));
  const std::string cEANTrib = Trim(prod.cEANTrib);
  if (!cEANTrib.empty() && cEANTrib != SemGTIN) wAlerta("I12", "cEANTrib", DSC_CEANTRIB, ValidarGTIN(cEANTrib));
  no->AppendChild(AddNode(tcStr, "I12a", "cBarraTrib", 3, 30, 0, prod.cBarraTrib,
                          "Código de Barras próprio ou de terceiros (Tributação)"));
  no->AppendChild(AddNode(tcStr, "I13", "uTrib", 1, 6, 1, prod.uTrib, DSC_UTRIB));
  no->AppendChild(AddNode(tcDe4, "I14", "qTrib", 0, 15, 1, prod.qTrib, DSC_QTRIB));
  no->AppendChild(
      AddNode(FormatoValor10ou4, "I14a", "vUnTrib", 0, 21, 1, prod.vUnTrib, "Valor unitário de Tributação"));
  no->AppendChild(AddNode(tcDe2, "I15", "vFrete", 0, 15, 0, prod.vFrete, DSC_VFRETE));
  no->AppendChild(AddNode(tcDe2, "I16", "vSeg", 0, 15, 0, prod.vSeg, DSC_VSEG));
  no->AppendChild(AddNode(tcDe2, "I17", "vDesc", 0, 15, 0, prod.vDesc, DSC_VDESC));
  no->AppendChild(AddNode(tcDe2, "I17a", "vOutro", 0, 15, 0, prod.vOutro, DSC_VOUTRO));
  // The tag does not exist below layout 2.00, and from there on it is required.
  if (FVersao >= 200)
    no->AppendChild(
        AddNode(tcStr, "I17b", "indTot", 1, 1, 1, indTotToStr(prod.IndTot), "Indicador de soma no total da NFe"));
  Anexar(*no, GerarDetProdDI(Indice));
  Anexar(*no, GerarDetProddetExport(Indice));
  no->AppendChild(AddNode(tcStr, "I30", "xPed", 1, 15, 0, prod.xPed, DSC_XPED));
  no->AppendChild(
      AddNode(tcStr, "I31", "nItemPed", 6, 6, 0, OnlyNumber(prod.nItemPed), "Item do Pedido de Compra da DI – adição"));
  no->AppendChild(AddNode(tcStr, "I70", "nFCI", 36, 36, 0, prod.nFCI, "Número de Controle da FCI"));
  // From 4.00 batches have this group of their own. In earlier layouts the batch data of medicines
  // is written inside med by GerarDetProdMed.
  if (FVersao >= 400) Anexar(*no, GerarDetProdRastro(Indice));
  // The specific products follow one another without excluding each other here: each writer
  // decides from its own data whether it has something to return, as null or an empty list when it
  // does not.
  no->AppendChild(GerarDetProdVeicProd(Indice));
  Anexar(*no, GerarDetProdMed(Indice));
  Anexar(*no, GerarDetProdArma(Indice));
  no->AppendChild(GerarDetProdComb(Indice));
  no->AppendChild(AddNode(tcStr, "L109", "nRECOPI", 20, 20, 0, prod.nRECOPI, "Número do RECOPI"));
  // RECOPI is optional, so it is validated only when filled in.
  if (!Trim(prod.nRECOPI).empty() && !DFeUtil::ValidaRECOPI(prod.nRECOPI))
    wAlerta("L109", "nRECOPI", "Número do RECOPI", ERR_MSG_INVALIDO);
  return no;
}

// Returns plain NVE nodes with no group around them, one per code, so they become direct children
// of prod right after NCM.
TNFeXmlNodes TNFeXmlWriter::GerarDetProdNVE(int Indice) {
  constexpr std::string_view descricao = "Nomenclatura de Valor Aduaneiro e Estatística";
  const TNVECollection& codigos = FNFe->Det.Items(Indice)->Prod.NVE;
  TNFeXmlNodes nos;
  for (int i = 0; i < codigos.Count(); ++i) {
    const std::string& nve = codigos.Items(i)->NVE;
    nos.push_back(AddNode(tcStr, "I05a", "NVE", 6, 6, 0, nve, descricao));
    if (!DFeUtil::ValidaNVE(nve)) wAlerta("I05a", "NVE", descricao, ERR_MSG_INVALIDO);
  }
  // At most 8 codes are expected per product; further ones are still in the returned list.
  AlertaOcorrencias("I05a", "NVE", DSC_NITEM, codigos.Count(), 8);
  return nos;
}

// Builds one DI node per import declaration of the item, each with its additions nested at the
// end.
TNFeXmlNodes TNFeXmlWriter::GerarDetProdDI(int Indice) {
  constexpr std::string_view descricaoNDI = "Numero do Documento de Importação DI/DSI/DA";
  constexpr std::string_view descricaoUFDesemb = "Sigla da UF onde ocorreu o Desembaraço Aduaneiro";
  const TDICollection& declaracoes = FNFe->Det.Items(Indice)->Prod.DI;
  TNFeXmlNodes nos;
  for (int i = 0; i < declaracoes.Count(); ++i) {
    const TDICollectionItem& di = *declaracoes.Items(i);
    auto no = CreateElement("DI");
    no->AppendChild(AddNode(tcStr, "I19", "nDI", 1, 15, 1, di.nDi, descricaoNDI));
    // The number may follow either of two formats, so the alert is raised only when both
    // validators reject it.
    if (!DFeUtil::ValidaDIRE(di.nDi) && !DFeUtil::ValidaDIDSI(di.nDi))
      wAlerta("I19", "nDI", descricaoNDI, ERR_MSG_INVALIDO);
    no->AppendChild(AddNode(tcDat, "I20", "dDI", 10, 10, 1, di.dDi, "Data de registro da DI/DSI/DA"));
    no->AppendChild(AddNode(tcStr, "I21", "xLocDesemb", 1, 60, 1, di.xLocDesemb, "Local de Desembaraço"));
    no->AppendChild(AddNode(tcStr, "I22", "UFDesemb", 2, 2, 1, di.UFDesemb, descricaoUFDesemb));
    if (!DFeUtil::ValidarUF(di.UFDesemb)) wAlerta("I22", "UFDesemb", descricaoUFDesemb, ERR_MSG_INVALIDO);
    no->AppendChild(AddNode(tcDat, "I23", "dDesemb", 10, 10, 1, di.dDesemb, "Data do Desembaraço Aduaneiro"));
    // The transport, intermediation and third-party fields belong to layout 3.00 and later; below
    // it the DI goes straight from the clearance date to the exporter.
    if (FVersao >= 300) {
      no->AppendChild(AddNode(tcStr, "I23a", "tpViaTransp", 2, 2, 1, TipoViaTranspToStr(di.tpViaTransp),
                              "Via de Transporte Internacional"));
      // The AFRMM amount is required for sea transport and optional for every other route.
      no->AppendChild(AddNode(tcDe2, "I23b", "vAFRMM", 0, 15, di.tpViaTransp == TqmtTipoViaTransp::tvMaritima ? 1 : 0,
                              di.vAFRMM, "Valor da AFRMM"));
      no->AppendChild(
          AddNode(tcStr, "I23c", "tpIntermedio", 1, 1, 1, TipoIntermedioToStr(di.tpIntermedio), "Forma de Importação"));
      no->AppendChild(AddNodeCNPJCPF("I23d", "I23d1", di.CNPJ, false, true));
      no->AppendChild(AddNode(tcStr, "I23e", "UFTerceiro", 2, 2, 0, di.UFTerceiro, DSC_UF));
      // The third party's state is optional and is checked only if present, unlike UFDesemb above,
      // which is required and therefore always checked.
      if (!di.UFTerceiro.empty() && !DFeUtil::ValidarUF(di.UFTerceiro))
        wAlerta("I23e", "UFTerceiro", DSC_UF, ERR_MSG_INVALIDO);
    }
    no->AppendChild(AddNode(tcStr, "I24", "cExportador", 1, 60, 1, di.cExportador, "Código do exportador"));
    // The additions are found through two positions, the item's and the declaration's, so i is
    // passed here and not nDi.
    Anexar(*no, GerarDetProdDIadi(Indice, i));
    nos.push_back(std::move(no));
  }
  AlertaOcorrencias("I18", "DI", DSC_NITEM, declaracoes.Count(), 100);
  return nos;
}

// IndiceDI is the position of the declaration within this item, not within the document. Both
// indices must be valid before the call.
TNFeXmlNodes TNFeXmlWriter::GerarDetProdDIadi(int Indice, int IndiceDI) {
  const TAdiCollection& adicoes = FNFe->Det.Items(Indice)->Prod.DI.Items(IndiceDI)->adi;
  TNFeXmlNodes nos;
  for (int i = 0; i < adicoes.Count(); ++i) {
    const TAdiCollectionItem& adi = *adicoes.Items(i);
    auto no = CreateElement("adi");
    // The addition number and the sequence come from the data and are not derived from i.
    no->AppendChild(AddNode(tcInt, "I26", "nAdicao", 1, 3, 1, adi.nAdicao, "Numero da Adição"));
    no->AppendChild(
        AddNode(tcInt, "I27", "nSeqAdic", 1, 3, 1, adi.nSeqAdi, "Numero seqüencial do item dentro da adição"));
    no->AppendChild(AddNode(tcStr, "I28", "cFabricante", 1, 60, 1, adi.cFabricante, "Fabricante"));
    no->AppendChild(
        AddNode(tcDe2, "I29", "vDescDI", 0, 15, 0, adi.vDescDI, "Valor do desconto do item da DI – adição"));
    no->AppendChild(AddNode(tcStr, "I29a", "nDraw", 9, 20, 0, adi.nDraw, DSC_NDRAW));
    if (!Trim(adi.nDraw).empty() && !DFeUtil::ValidaDrawback(adi.nDraw))
      wAlerta("I29a", "nDraw", DSC_NDRAW, ERR_MSG_INVALIDO);
    nos.push_back(std::move(no));
  }
  // The limit of 999 applies to the additions of one declaration, because this method runs once
  // per DI.
  AlertaOcorrencias("I25", "adi", DSC_NITEM, adicoes.Count(), 999);
  return nos;
}

TNFeXmlNodes TNFeXmlWriter::GerarDetProddetExport(int Indice) {
  constexpr std::string_view descricaoNRE = "Número do Registro de Exportação";
  // The collection is held through a pointer and dereferenced before the loop, so it must exist
  // even for a product without export details, where it is simply empty.
  const TdetExportCollection& detalhes = *FNFe->Det.Items(Indice)->Prod.detExport;
  TNFeXmlNodes nos;
  for (int i = 0; i < detalhes.Count(); ++i) {
    const TdetExportCollectionItem& detExport = *detalhes.Items(i);
    auto no = CreateElement("detExport");
    no->AppendChild(AddNode(tcStr, "I51", "nDraw", 9, 20, 0, detExport.nDraw, DSC_NDRAW));
    if (!Trim(detExport.nDraw).empty() && !DFeUtil::ValidaDrawback(detExport.nDraw))
      wAlerta("I51", "nDraw", DSC_NDRAW, ERR_MSG_INVALIDO);
    // Either the export registration or the access key is enough to open exportInd, and then all
    // three of its fields are required. With only nRE filled in, chNFe is still requested and
    // validated. With both empty, detExport carries at most the drawback number.
    if (!detExport.nRE.empty() || !detExport.chNFe.empty()) {
      // AppendChild takes ownership and returns a plain pointer to the child. It stays usable
      // because no, which now holds the child, lives until the end of the iteration.
      TQuilXmlNode* exportInd = no->AppendChild(CreateElement("exportInd"));
      exportInd->AppendChild(AddNode(tcStr, "I53", "nRE", 12, 12, 1, detExport.nRE, descricaoNRE));
      if (!DFeUtil::ValidaRE(detExport.nRE)) wAlerta("I53", "nRE", descricaoNRE, ERR_MSG_INVALIDO);
      exportInd->AppendChild(AddNode(tcEsp, "I54", "chNFe", 44, 44, 1, OnlyNumber(detExport.chNFe), DSC_REFNFE));
      if (!DFeUtil::ValidarChave(detExport.chNFe)) wAlerta("I54", "chNFe", DSC_REFNFE, ERR_MSG_INVALIDO);
      exportInd->AppendChild(AddNode(tcDe4, "I55", "qExport", 0, 15, 1, detExport.qExport, "Qtde Exportada"));
    }
    nos.push_back(std::move(no));
  }
  AlertaOcorrencias("I50", "detExport", DSC_NITEM, detalhes.Count(), 500);
  return nos;
}

// Called by GerarDetProd from layout 4.00 on. Batch, quantity, manufacture date and expiry date
// are required in each entry; only the aggregation code may be missing. Up to 500 batches are
// expected per product.
TNFeXmlNodes TNFeXmlWriter::GerarDetProdRastro(int Indice) {
  const TRastroCollection& lotes = FNFe->Det.Items(Indice)->Prod.rastro;
  TNFeXmlNodes nos;
  for (int i = 0; i < lotes.Count(); ++i) {
    const TRastroCollectionItem& rastro = *lotes.Items(i);
    auto no = CreateElement("rastro");
    no->AppendChild(AddNode(tcStr, "I81", "nLote", 1, 20, 1, rastro.nLote, "Número do Lote do medicamento"));
    no->AppendChild(
        AddNode(tcDe3, "I82", "qLote", 0, 11, 1, rastro.qLote, "Quantidade de produto no Lote do medicamento"));
    no->AppendChild(AddNode(tcDat, "I83", "dFab", 10, 10, 1, rastro.dFab, "Data de fabricação"));
    no->AppendChild(AddNode(tcDat, "I84", "dVal", 10, 10, 1, rastro.dVal, "Data de validade"));
    no->AppendChild(AddNode(tcStr, "I85", "cAgreg", 1, 20, 0, rastro.cAgreg, "Código de Agregação"));
    nos.push_back(std::move(no));
  }
  AlertaOcorrencias("I80", "rastro", DSC_NITEM, lotes.Count(), 500);
  return nos;
}

}  // namespace quil
