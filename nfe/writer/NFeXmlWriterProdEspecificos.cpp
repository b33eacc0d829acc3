// The specific products of an item: a new vehicle, medicines, weapons and a
// fuel with its contribution, pump readings, origins and, below layout
// 2.00, its own ICMS groups.
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/writer/NFeXmlWriter.h"
#include "nfe/writer/NFeXmlWriterConsts.h"
#include "nfe/writer/detail/Valores.h"
#include "xml/XmlConsts.h"

namespace quil {

namespace {

using detail::Positivo;

// The shares of liquefied gas: exactly 100 is written with two decimals and
// is optional, any other value with four.
std::unique_ptr<TQuilXmlNode> PercentualGLP(TNFeXmlWriter& Writer, std::string_view ID, std::string_view TAG,
                                            Currency Valor, std::string_view Descricao) {
  // The match must be exact: 100 goes out as 100.00 and may be omitted, while 60.5 goes out as
  // 60.5000. Zero also takes the second path, so a share of zero is treated as a required field
  // and not as an absent one.
  if (Valor == Currency(100)) return Writer.AddNode(tcDe2, ID, TAG, 1, 7, 0, Valor, Descricao);
  return Writer.AddNode(tcDe4, ID, TAG, 1, 7, 1, Valor, Descricao);
}

}  // namespace

// Returns null when the item is not a vehicle, which GerarDetProd passes on to AppendChild as an
// absent group.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetProdVeicProd(int Indice) {
  constexpr std::string_view descricaoCilindradas = "Cilindradas";
  constexpr std::string_view descricaoTracao = "Capacidade Máxima de Tração";
  const TveicProd& v = FNFe->Det.Items(Indice)->Prod.veicProd;
  // The chassis number is the sole sign that the item is a vehicle. If it is blank, the other
  // vehicle fields are ignored even when filled in.
  if (Trim(v.chassi).empty()) return nullptr;
  auto no = CreateElement("veicProd");
  no->AppendChild(AddNode(tcStr, "J02", "tpOp", 1, 1, 1, tpOPToStr(v.tpOP), "Tipo da operação"));
  no->AppendChild(AddNode(tcStr, "J03", "chassi", 17, 17, 1, v.chassi, "Número do chassi"));
  no->AppendChild(AddNode(tcStr, "J04", "cCor", 1, 4, 1, v.cCor, "Cor do Veículo"));
  no->AppendChild(AddNode(tcStr, "J05", "xCor", 1, 40, 1, v.xCor, "Descrição da Cor"));
  no->AppendChild(AddNode(tcStr, "J06", "pot", 1, 4, 1, v.pot, "Potência Motor"));
  // Same ID and same value in all layouts; only the tag name changed, from CM3 to cilin, at layout
  // 2.00. A 1.10 document therefore gets CM3 and a 4.00 document cilin.
  no->AppendChild(AddNode(tcStr, "J07", FVersao >= 200 ? "cilin" : "CM3", 4, 4, 1, v.Cilin, descricaoCilindradas));
  no->AppendChild(AddNode(tcStr, "J08", "pesoL", 0, 9, 1, v.pesoL, DSC_PESOL));
  no->AppendChild(AddNode(tcStr, "J09", "pesoB", 0, 9, 1, v.pesoB, DSC_PESOB));
  no->AppendChild(AddNode(tcStr, "J10", "nSerie", 0, 9, 1, v.nSerie, DSC_NSERIE));
  no->AppendChild(AddNode(tcStr, "J11", "tpComb", 1, 2, 1, v.tpComb, "Tipo de combustível"));
  no->AppendChild(AddNode(tcStr, "J12", "nMotor", 0, 21, 1, v.nMotor, "Número de Motor"));
  // The towing capacity was renamed in the same way: CMKG below 2.00, CMT from 2.00 on.
  no->AppendChild(AddNode(tcStr, "J13", FVersao >= 200 ? "CMT" : "CMKG", 9, 9, 1, v.CMT, descricaoTracao));
  no->AppendChild(AddNode(tcStr, "J14", "dist", 0, 4, 1, v.dist, "Distância entre os eixos"));
  no->AppendChild(AddNode(tcInt, "J16", "anoMod", 0, 4, 1, v.anoMod, "Ano do Modelo de Fabricação"));
  no->AppendChild(AddNode(tcInt, "J17", "anoFab", 0, 4, 1, v.anoFab, "Ano de Fabricação"));
  no->AppendChild(AddNode(tcStr, "J18", "tpPint", 0, 1, 1, v.tpPint, "Tipo de Pintura"));
  no->AppendChild(AddNode(tcInt, "J19", "tpVeic", 0, 2, 1, v.tpVeic, "Tipo de Veículo"));
  no->AppendChild(AddNode(tcInt, "J20", "espVeic", 0, 1, 1, v.espVeic, "Espécie de veículo"));
  no->AppendChild(AddNode(tcStr, "J21", "VIN", 0, 1, 1, v.VIN, "Condição do VIN"));
  no->AppendChild(AddNode(tcStr, "J22", "condVeic", 0, 1, 1, condVeicToStr(v.condVeic), "Condições do Veículo"));
  no->AppendChild(AddNode(tcStr, "J23", "cMod", 0, 6, 1, v.cMod, "Modelo do Veículo"));
  // These three fields close the group from layout 2.00 on and, like the rest, are required there.
  if (FVersao >= 200) {
    no->AppendChild(AddNode(tcStr, "J24", "cCorDENATRAN", 0, 2, 1, v.cCorDENATRAN, "Código da Cor DENATRAN"));
    no->AppendChild(AddNode(tcInt, "J25", "lota", 1, 3, 1, v.lota, "Indicador de lotação"));
    no->AppendChild(AddNode(tcInt, "J26", "tpRest", 1, 1, 1, v.tpRest, "Restrição"));
  }
  return no;
}

// Writes one med node per medicine entry. What the node says depends on the layout: the ANVISA
// registration from 4.00 on, the batch before that. The maximum consumer price closes both forms.
TNFeXmlNodes TNFeXmlWriter::GerarDetProdMed(int Indice) {
  const TMedCollection& medicamentos = FNFe->Det.Items(Indice)->Prod.med;
  TNFeXmlNodes nos;
  for (int i = 0; i < medicamentos.Count(); ++i) {
    const TMedCollectionItem& med = *medicamentos.Items(i);
    auto no = CreateElement("med");
    // From 4.00 the batch fields of the medicine are not read at all; a batch has to be in the
    // product's rastro collection to reach the XML. The two forms never mix within a document,
    // since FVersao is the same for all items.
    if (FVersao >= 400) {
      no->AppendChild(AddNode(tcStr, "K01a", "cProdANVISA", 13, 13, 1, med.cProdANVISA, "Código de Produto da ANVISA"));
      no->AppendChild(
          AddNode(tcStr, "K01b", "xMotivoIsencao", 1, 255, 0, med.xMotivoIsencao, "Código de Produto da ANVISA"));
    } else {
      no->AppendChild(AddNode(tcStr, "K02", "nLote", 1, 20, 1, med.nLote, "Número do Lote do medicamento"));
      no->AppendChild(
          AddNode(tcDe3, "K03", "qLote", 0, 11, 1, med.qLote, "Quantidade de produto no Lote do medicamento"));
      no->AppendChild(AddNode(tcDat, "K04", "dFab", 10, 10, 1, med.dFab, "Data de fabricação"));
      no->AppendChild(AddNode(tcDat, "K05", "dVal", 10, 10, 1, med.dVal, "Data de validade"));
    }
    no->AppendChild(AddNode(tcDe2, "K06", "vPMC", 0, 15, 1, med.vPMC, "Preço Máximo ao Consumidor"));
    nos.push_back(std::move(no));
  }
  // Before 4.00 each batch needed a med of its own, hence the limit of 500. With batches moved to
  // rastro, a product has a single med, so two entries in layout 4.00 already exceed the limit.
  AlertaOcorrencias("K01", "med", DSC_NITEM, medicamentos.Count(), FVersao >= 400 ? 1 : 500);
  return nos;
}

// Each entry carries its own serial number and barrel number, both required, so a product line
// covering three weapons needs three entries. The list is empty for other products, and up to 500
// entries are expected.
TNFeXmlNodes TNFeXmlWriter::GerarDetProdArma(int Indice) {
  const TArmaCollection& armas = FNFe->Det.Items(Indice)->Prod.arma;
  TNFeXmlNodes nos;
  for (int i = 0; i < armas.Count(); ++i) {
    const TArmaCollectionItem& arma = *armas.Items(i);
    auto no = CreateElement("arma");
    no->AppendChild(
        AddNode(tcStr, "L02", "tpArma", 1, 1, 1, tpArmaToStr(arma.tpArma), "Indicador do tipo de arma de fogo"));
    no->AppendChild(AddNode(tcStr, "L03", "nSerie", 1, 15, 1, arma.nSerie, DSC_NSERIE));
    no->AppendChild(AddNode(tcStr, "L04", "nCano", 1, 15, 1, arma.nCano, "Numero de série do cano"));
    no->AppendChild(AddNode(tcStr, "L05", "descr", 1, 256, 1, arma.descr, "Descrição completa"));
    nos.push_back(std::move(no));
  }
  AlertaOcorrencias("L01", "arma", DSC_NITEM, armas.Count(), 500);
  return nos;
}

// Writes the fuel group, or returns null when the item is not a fuel. After the product data the
// group takes one of two endings, chosen by the layout and by whether the fuel has ICMS amounts of
// its own.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetProdComb(int Indice) {
  const TComb& comb = FNFe->Det.Items(Indice)->Prod.comb;
  // The ANP product code marks the item as a fuel; with zero or a negative code the remaining fuel
  // data is ignored.
  if (comb.cProdANP <= 0) return nullptr;
  auto no = CreateElement("comb");
  no->AppendChild(AddNode(tcInt, "L102", "cProdANP", 9, 9, 1, comb.cProdANP, "Código do produto ANP"));
  // The natural gas percentage ends where the ANP description begins: a document below 4.00 can
  // have pMixGN and never descANP, and one from 4.00 on the reverse.
  if (FVersao < 400)
    no->AppendChild(AddNode(tcDe4, "L102a", "pMixGN", 0, 6, 0, comb.pMixGN, "Percentual de Gás Natural"));
  if (FVersao >= 400) {
    no->AppendChild(AddNode(tcStr, "LA03", "descANP", 2, 95, 1, comb.descANP, "Descrição do produto conforme ANP"));
    // The GLP shares and the starting value are written for this one product code. For any other
    // code they are skipped even when filled in.
    if (comb.cProdANP == 210203001) {
      no->AppendChild(
          PercentualGLP(*this, "LA03a", "pGLP", comb.pGLP, "Percentual do GLP derivado do petróleo no produto GLP"));
      no->AppendChild(PercentualGLP(*this, "LA03b", "pGNn", comb.pGNn,
                                    "Percentual de Gás Natural Nacional – GLGNn para o produto GLP"));
      no->AppendChild(PercentualGLP(*this, "LA03c", "pGNi", comb.pGNi,
                                    "Percentual de Gás Natural Importado – GLGNi para o produto GLP"));
      no->AppendChild(AddNode(tcDe2, "LA03d", "vPart", 1, 15, 0, comb.vPart, "Valor de partida"));
    }
  }
  // The blank case is excluded here, which is why the node itself can be marked as required. The
  // same pattern serves qTemp below.
  if (!Trim(comb.CODIF).empty())
    no->AppendChild(AddNode(tcEsp, "L103", "CODIF", 0, 21, 1, comb.CODIF, "Código de autorização / registro do CODIF"));
  // The test is for difference from zero, so a negative quantity would be written too.
  if (comb.qTemp != Currency(0))
    no->AppendChild(AddNode(tcDe4, "L104", "qTemp", 1, 16, 1, comb.qTemp,
                            "Quantidade de combustível faturada à temperatura ambiente."));

  // Below layout 2.00 a fuel with ICMS values of its own carries its ICMS
  // groups in place of the consumption state and the later groups.
  const TICMSComb& icms = comb.ICMS;
  // One positive amount among the eight is enough. The consumption state in ICMSCons is not part
  // of the test, so a state without amounts does not count as ICMS data here, although
  // GerarDetProdCombICMSCons would accept it.
  const bool icmsProprio = Positivo(icms.vBCICMS) || Positivo(icms.vICMS) || Positivo(icms.vBCICMSST) ||
                           Positivo(icms.vICMSST) || Positivo(comb.ICMSInter.vBCICMSSTDest) ||
                           Positivo(comb.ICMSInter.vICMSSTDest) || Positivo(comb.ICMSCons.vBCICMSSTCons) ||
                           Positivo(comb.ICMSCons.vICMSSTCons);
  // From 2.00 on the amounts no longer matter and this branch is always taken. With vICMS at
  // 12.50, layout 1.10 goes to the ICMS groups below, while layout 4.00 comes here and leaves them
  // out. Below 2.00 a fuel without such amounts also comes here.
  if (FVersao >= 200 || !icmsProprio) {
    no->AppendChild(AddNode(tcStr, "L120", "UFCons", 2, 2, 1, comb.UFcons, DSC_UFCONS));
    if (!DFeUtil::ValidarUF(comb.UFcons)) wAlerta("L120", "UFcons", DSC_UFCONS, ERR_MSG_INVALIDO);
    no->AppendChild(GerarDetProdCombCIDE(Indice));
    // The condition belongs here because GerarDetProdCombencerrante has no test of its own and
    // would return a group full of zeros for a sale without a pump nozzle.
    if (comb.encerrante.nBico > 0) no->AppendChild(GerarDetProdCombencerrante(Indice));
    no->AppendChild(AddNode(tcDe4, "LA17", "pBio", 1, 7, 0, comb.pBio, "Percentual do índice de mistura do Biodiesel"));
    Anexar(*no, GerarDetProdCombencerranteOrigComb(Indice));
  } else {
    // CIDE is written in both endings, but here it is not preceded by UFCons, which in this form
    // sits inside ICMSCons.
    no->AppendChild(GerarDetProdCombCIDE(Indice));
    no->AppendChild(GerarDetProdCombICMS(Indice));
    no->AppendChild(GerarDetProdCombICMSInter(Indice));
    no->AppendChild(GerarDetProdCombICMSCons(Indice));
  }
  return no;
}

// Returns null unless at least one of the three values is positive. Once the group opens, all
// three are required, so a contribution of 5.00 with no quantity or rate still requests the other
// two as zero.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetProdCombCIDE(int Indice) {
  const TCIDE& cide = FNFe->Det.Items(Indice)->Prod.comb.CIDE;
  if (!Positivo(cide.qBCProd) && !Positivo(cide.vAliqProd) && !Positivo(cide.vCIDE)) return nullptr;
  auto no = CreateElement("CIDE");
  no->AppendChild(AddNode(tcDe4, "L106", "qBCProd", 1, 16, 1, cide.qBCProd, DSC_QBCPROD));
  no->AppendChild(AddNode(tcDe4, "L107", "vAliqProd", 1, 15, 1, cide.vAliqProd, DSC_VALIQPROD));
  no->AppendChild(AddNode(tcDe2, "L108", "vCIDE", 1, 15, 1, cide.vCIDE, "Valor da CIDE"));
  return no;
}

// Always returns a group; the caller must have checked that nBico is above zero. The pump number
// is the one optional field. Both meter readings keep three decimals and are written as given,
// without being compared with each other.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetProdCombencerrante(int Indice) {
  const Tencerrante& e = FNFe->Det.Items(Indice)->Prod.comb.encerrante;
  auto no = CreateElement("encerrante");
  no->AppendChild(AddNode(tcInt, "LA12", "nBico", 1, 3, 1, e.nBico, "Número de identificação do bico"));
  no->AppendChild(AddNode(tcInt, "LA13", "nBomba", 1, 3, 0, e.nBomba, "Número de identificação da bomba"));
  no->AppendChild(AddNode(tcInt, "LA14", "nTanque", 1, 3, 1, e.nTanque, "Número de identificação do tanque"));
  no->AppendChild(
      AddNode(tcDe3, "LA15", "vEncIni", 1, 15, 1, e.vEncIni, "Valor do Encerrante no início do abastecimento"));
  no->AppendChild(
      AddNode(tcDe3, "LA16", "vEncFin", 1, 15, 1, e.vEncFin, "Valor do Encerrante no final do abastecimento"));
  return no;
}

TNFeXmlNodes TNFeXmlWriter::GerarDetProdCombencerranteOrigComb(int Indice) {
  // As with detExport, the pointer is dereferenced before the loop, so the collection has to exist
  // even if it is empty.
  const TorigCombCollection& origens = *FNFe->Det.Items(Indice)->Prod.comb.origComb;
  TNFeXmlNodes nos;
  for (int i = 0; i < origens.Count(); ++i) {
    const TorigCombCollectionItem& origem = *origens.Items(i);
    auto no = CreateElement("origComb");
    // The nodes of this group are created without a description argument.
    no->AppendChild(AddNode(tcStr, "LA19", "indImport", 1, 1, 1, indImportToStr(origem.indImport)));
    no->AppendChild(AddNode(tcInt, "LA20", "cUFOrig", 2, 2, 1, origem.cUFOrig));
    no->AppendChild(AddNode(tcDe4, "LA21", "pOrig", 1, 7, 1, origem.pOrig));
    nos.push_back(std::move(no));
  }
  // The limit of 30 origins is for one fuel item. The text argument is empty here, where the other
  // groups pass DSC_NITEM.
  AlertaOcorrencias("LA18", "origComb", "", origens.Count(), 30);
  return nos;
}

// Has no test of its own and writes all four amounts as required. The caller may arrive here
// because of the destination or consumption amounts alone: with just vICMSSTDest at 10.00,
// ICMSComb is still written, with its four values at zero.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetProdCombICMS(int Indice) {
  const TICMSComb& icms = FNFe->Det.Items(Indice)->Prod.comb.ICMS;
  auto no = CreateElement("ICMSComb");
  no->AppendChild(AddNode(tcDe2, "L110", "vBCICMS", 1, 15, 1, icms.vBCICMS, "BC do ICMS"));
  no->AppendChild(AddNode(tcDe2, "L111", "vICMS", 1, 15, 1, icms.vICMS, DSC_VICMS));
  no->AppendChild(AddNode(tcDe2, "L112", "vBCICMSST", 1, 15, 1, icms.vBCICMSST, "BC do ICMS ST retido"));
  no->AppendChild(AddNode(tcDe2, "L113", "vICMSST", 1, 15, 1, icms.vICMSST, DSC_VICMSST));
  return no;
}

// Optional in the ICMS ending: null unless the base or the tax for the destination state is
// positive. One of them is enough to write both.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetProdCombICMSInter(int Indice) {
  const TICMSInter& inter = FNFe->Det.Items(Indice)->Prod.comb.ICMSInter;
  if (!Positivo(inter.vBCICMSSTDest) && !Positivo(inter.vICMSSTDest)) return nullptr;
  auto no = CreateElement("ICMSInter");
  no->AppendChild(
      AddNode(tcDe2, "L115", "vBCICMSSTDest", 1, 15, 1, inter.vBCICMSSTDest, "BC do ICMS ST da UF de destino"));
  no->AppendChild(AddNode(tcDe2, "L116", "vICMSSTDest", 1, 15, 1, inter.vICMSSTDest, DSC_VICMSSTDEST));
  return no;
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetProdCombICMSCons(int Indice) {
  const TICMSCons& cons = FNFe->Det.Items(Indice)->Prod.comb.ICMSCons;
  // Unlike ICMSInter, this group can also be opened by text: a filled-in state is enough, and both
  // amounts are then written even at zero.
  if (!Positivo(cons.vBCICMSSTCons) && !Positivo(cons.vICMSSTCons) && Trim(cons.UFcons).empty()) return nullptr;
  auto no = CreateElement("ICMSCons");
  no->AppendChild(
      AddNode(tcDe2, "L118", "vBCICMSSTCons", 1, 15, 1, cons.vBCICMSSTCons, "Valor do ICMS ST da UF de consumo"));
  no->AppendChild(AddNode(tcDe2, "L119", "vICMSSTCons", 1, 15, 1, cons.vICMSSTCons,
                          "Valor do ICMS Substituição Tributaria da UF de Consumo"));
  // Uses the same ID and tag as the UFCons that GerarDetProdComb writes directly under comb. The
  // two cannot appear together, because they belong to opposite branches there.
  no->AppendChild(AddNode(tcStr, "L120", "UFCons", 2, 2, 1, cons.UFcons, DSC_UFCONS));
  // The state is checked whenever the group exists, also when the amounts alone opened it and the
  // state was left blank.
  if (!DFeUtil::ValidarUF(cons.UFcons)) wAlerta("L120", "UFcons", DSC_UFCONS, ERR_MSG_INVALIDO);
  return no;
}

}  // namespace quil
