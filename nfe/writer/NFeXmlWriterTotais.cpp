// The groups that follow the items: the totals, transport, billing and the
// payments in the layout of each version. The writer computes no total:
// every value is the one stored in the model.
#include "foundation/runtime/NumberText.h"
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

}  // namespace

// The element exists in every note, and ICMSTot is its one group that is built unconditionally.
// The service, withholding and reform totals may each be null and are passed to AppendChild as
// they come, so this method depends on null nodes being accepted there.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarTotal() {
  const TTotal& total = FNFe->Total;
  auto no = CreateElement("total");
  no->AppendChild(GerarTotalICMSTotal());
  no->AppendChild(GerarTotalISSQNtot());
  no->AppendChild(GerarTotalretTrib());
  no->AppendChild(Gerar_ISTot(total.ISTot));
  no->AppendChild(Gerar_IBSCBSTot(total.IBSCBSTot));
  // Optional and last, after the reform totals, which have to precede it in the element.
  no->AppendChild(AddNode(tcDe2, "W60", "vNFTot", 1, 15, 0, total.vNFTot,
                          "Valor Total da NF considerando os impostos por fora IBS, CBS e IS"));
  return no;
}

// Writes a fixed run of rows with additions by layout, FVersao being 310 for 3.10 and 400 for
// 4.00. The additions sit between the common rows, so they cannot be gathered in one block at the
// end without changing the element order.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarTotalICMSTotal() {
  const TICMSTot& t = FNFe->Total.ICMSTot;
  auto no = CreateElement("ICMSTot");
  no->AppendChild(AddNode(tcDe2, "W03", "vBC", 1, 15, 1, t.vBC, DSC_VBC));
  no->AppendChild(AddNode(tcDe2, "W04", "vICMS", 1, 15, 1, t.vICMS, DSC_VICMS));
  // Layouts below 3.10 go from vICMS straight to vBCST. From 3.10 on vICMSDeson is mandatory,
  // while the three interstate amounts are optional.
  if (FVersao >= 310) {
    no->AppendChild(AddNode(tcDe2, "W04a", "vICMSDeson", 1, 15, 1, t.vICMSDeson, "Valor do ICMS Desoneração"));
    no->AppendChild(AddNode(tcDe2, "W04c", "vFCPUFDest", 1, 15, 0, t.vFCPUFDest, DSC_VICMS));
    no->AppendChild(AddNode(tcDe2, "W04e", "vICMSUFDest", 1, 15, 0, t.vICMSUFDest, DSC_VICMS));
    no->AppendChild(AddNode(tcDe2, "W04g", "vICMSUFRemet", 1, 15, 0, t.vICMSUFRemet, DSC_VICMS));
  }
  // Kept apart from the later 4.00 block because vFCP stands before vBCST and the other additions
  // stand after vST.
  if (FVersao >= 400)
    no->AppendChild(
        AddNode(tcDe2, "W04h", "vFCP", 1, 15, 1, t.vFCP, "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"));
  no->AppendChild(AddNode(tcDe2, "W05", "vBCST", 1, 15, 1, t.vBCST, "Valor da BC do ICMS ST"));
  no->AppendChild(AddNode(tcDe2, "W06", "vST", 1, 15, 1, t.vST, "Valor TOTAL Icms substituição Tributária"));
  if (FVersao >= 400) {
    no->AppendChild(AddNode(tcDe2, "W06a", "vFCPST", 1, 15, 1, t.vFCPST, DSC_VFCPST));
    no->AppendChild(AddNode(tcDe2, "W06b", "vFCPSTRet", 1, 15, 1, t.vFCPSTRet, DSC_VFCPST));
    // The single-phase quantities and values are optional, in contrast to vFCPST and vFCPSTRet
    // just above, which are mandatory from 4.00 even when zero.
    no->AppendChild(AddNode(tcDe2, "W06b1", "qBCMono", 1, 15, 0, t.qBCMono, DSC_QBCMONO));
    no->AppendChild(AddNode(tcDe2, "W06c", "vICMSMono", 1, 15, 0, t.vICMSMono, DSC_VICMSMONO));
    no->AppendChild(AddNode(tcDe2, "W06c1", "qBCMonoReten", 1, 15, 0, t.qBCMonoReten, DSC_QBCMONORETEN));
    no->AppendChild(AddNode(tcDe2, "W06d", "vICMSMonoReten", 1, 15, 0, t.vICMSMonoReten, DSC_VICMSMONORETEN));
    no->AppendChild(AddNode(tcDe2, "W06d1", "qBCMonoRet", 1, 15, 0, t.qBCMonoRet, DSC_QBCMONORET));
    no->AppendChild(AddNode(tcDe2, "W06e", "vICMSMonoRet", 1, 15, 0, t.vICMSMonoRet, DSC_VICMSMONORET));
  }
  no->AppendChild(AddNode(tcDe2, "W07", "vProd", 1, 15, 1, t.vProd, DSC_VPROD));
  no->AppendChild(AddNode(tcDe2, "W08", "vFrete", 1, 15, 1, t.vFrete, DSC_VFRETE));
  no->AppendChild(AddNode(tcDe2, "W09", "vSeg", 1, 15, 1, t.vSeg, DSC_VSEG));
  no->AppendChild(AddNode(tcDe2, "W10", "vDesc", 1, 15, 1, t.vDesc, DSC_VDESC));
  no->AppendChild(AddNode(tcDe2, "W11", "vII", 1, 15, 1, t.vII, DSC_VII));
  no->AppendChild(AddNode(tcDe2, "W12", "vIPI", 1, 15, 1, t.vIPI, DSC_VIPI));
  // Another row of 4.00 between common ones: it has to stay right after vIPI.
  if (FVersao >= 400) no->AppendChild(AddNode(tcDe2, "W12a", "vIPIDevol", 1, 15, 1, t.vIPIDevol, DSC_VIPIDEVOL));
  no->AppendChild(AddNode(tcDe2, "W13", "vPIS", 1, 15, 1, t.vPIS, DSC_VPIS));
  no->AppendChild(AddNode(tcDe2, "W14", "vCOFINS", 1, 15, 1, t.vCOFINS, DSC_VCOFINS));
  no->AppendChild(AddNode(tcDe2, "W15", "vOutro", 1, 15, 1, t.vOutro, DSC_VOUTRO));
  no->AppendChild(AddNode(tcDe2, "W16", "vNF", 1, 15, 1, t.vNF, "Valor Total do DF-e"));
  // The one optional row among the closing values; vNF before it is mandatory.
  no->AppendChild(AddNode(tcDe2, "W16a", "vTotTrib", 1, 15, 0, t.vTotTrib, "Valor Aproximado Total de Tributos"));
  return no;
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarTotalISSQNtot() {
  const TISSQNtot& t = FNFe->Total.ISSQNtot;
  // Any of five amounts opens the group. The later fields do not count: vDeducao 50 with these
  // five at zero gives null.
  if (!Positivo(t.vServ) && !Positivo(t.vBC) && !Positivo(t.vISS) && !Positivo(t.vPIS) && !Positivo(t.vCOFINS))
    return nullptr;
  auto no = CreateElement("ISSQNtot");
  no->AppendChild(AddNode(tcDe2, "W18", "vServ", 1, 15, 0, t.vServ, DSC_VSERV));
  no->AppendChild(AddNode(tcDe2, "W19", "vBC", 1, 15, 0, t.vBC, DSC_VBC));
  no->AppendChild(AddNode(tcDe2, "W20", "vISS", 1, 15, 0, t.vISS, "Valor do Imposto sobre Serviço"));
  no->AppendChild(AddNode(tcDe2, "W21", "vPIS", 1, 15, 0, t.vPIS, DSC_VPIS));
  no->AppendChild(AddNode(tcDe2, "W22", "vCOFINS", 1, 15, 0, t.vCOFINS, DSC_VCOFINS));
  // The service date is mandatory from layout 3.10 while all amounts of the group stay optional,
  // so a group opened by vServ alone still needs dCompet in the model.
  if (FVersao >= 310) {
    no->AppendChild(AddNode(tcDat, "W22a", "dCompet", 10, 10, 1, t.dCompet, "Data da Prestação do Serviço"));
    no->AppendChild(AddNode(tcDe2, "W22b", "vDeducao", 1, 15, 0, t.vDeducao, DSC_VDED));
    no->AppendChild(AddNode(tcDe2, "W22c", "vOutro", 1, 15, 0, t.vOutro, DSC_VOUTRO_DEDUCOES));
    no->AppendChild(AddNode(tcDe2, "W22d", "vDescIncond", 1, 15, 0, t.vDescIncond, DSC_VDESCINCOND));
    no->AppendChild(AddNode(tcDe2, "W22e", "vDescCond", 1, 15, 0, t.vDescCond, DSC_VDESCCOND));
    no->AppendChild(AddNode(tcDe2, "W22f", "vISSRet", 1, 15, 0, t.vISSRet, DSC_VISSRET));
    // The value for no special regime is an absence, so the row is skipped altogether rather than
    // converted to text.
    if (t.cRegTrib != TqmtRegTribISSQN::RTISSNenhum)
      no->AppendChild(AddNode(tcStr, "W22g", "cRegTrib", 1, 1, 0, RegTribISSQNToStr(t.cRegTrib),
                              "Código do Regime Especial de Tributação"));
  }
  return no;
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarTotalretTrib() {
  const TretTrib& t = FNFe->Total.retTrib;
  // The seven amounts tested are the seven rows written. Since each row is optional, a note with
  // only vRetPIS 10 opens the group without making the others mandatory.
  if (!Positivo(t.vRetPIS) && !Positivo(t.vRetCOFINS) && !Positivo(t.vRetCSLL) && !Positivo(t.vBCIRRF) &&
      !Positivo(t.vIRRF) && !Positivo(t.vBCRetPrev) && !Positivo(t.vRetPrev))
    return nullptr;
  auto no = CreateElement("retTrib");
  no->AppendChild(AddNode(tcDe2, "W24", "vRetPIS", 1, 15, 0, t.vRetPIS, "Valor Retido do PIS"));
  no->AppendChild(AddNode(tcDe2, "W25", "vRetCOFINS", 1, 15, 0, t.vRetCOFINS, "Valor Retido do COFINS"));
  no->AppendChild(AddNode(tcDe2, "W26", "vRetCSLL", 1, 15, 0, t.vRetCSLL,
                          "Valor Retido da CONTRIBUIÇÃO SOCIAL SOBRE O LUCRO LÍQUIDO"));
  no->AppendChild(AddNode(tcDe2, "W27", "vBCIRRF", 1, 15, 0, t.vBCIRRF, "Base de Cálculo do IRRF"));
  no->AppendChild(AddNode(tcDe2, "W28", "vIRRF", 1, 15, 0, t.vIRRF, "Valor do Imposto de Renda Retido na Fonte"));
  no->AppendChild(
      AddNode(tcDe2, "W29", "vBCRetPrev", 1, 15, 0, t.vBCRetPrev, "Base de Cálculo da Retenção da Previdência Social"));
  no->AppendChild(AddNode(tcDe2, "W30", "vRetPrev", 1, 15, 0, t.vRetPrev, "Valor da Retenção da Previdência Social"));
  return no;
}

// The element is built in every case, because modFrete is mandatory even without carrier, vehicle
// or volumes. Single groups come back as a node or null and go through AppendChild; the repeated
// ones come back as lists and go through Anexar.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarTransp() {
  const TTransp& transp = FNFe->Transp;
  auto no = CreateElement("transp");
  no->AppendChild(AddNode(tcStr, "X02", "modFrete", 1, 1, 1, modFreteToStr(transp.modFrete), "Modalidade do Frete"));
  no->AppendChild(GerarTranspTransporta());
  no->AppendChild(GerarTranspRetTransp());
  no->AppendChild(GerarTranspVeicTransp());
  // The trailers stand between the vehicle and the wagon, and the volumes close the element, so
  // the two lists cannot be joined into one call.
  Anexar(*no, GerarTranspReboque());
  no->AppendChild(AddNode(tcStr, "X25a", "vagao", 1, 20, 0, transp.vagao, "Identificação do vagão"));
  no->AppendChild(AddNode(tcStr, "X25b", "balsa", 1, 20, 0, transp.balsa, "Identificação da balsa"));
  Anexar(*no, GerarTranspVol());
  return no;
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarTranspTransporta() {
  const TTransporta& t = FNFe->Transp.Transporta;
  // The trimmed copies decide what is present, so a field of blanks counts as empty. Most rows are
  // nevertheless given the stored text; the exempt registration is the one row given its trimmed
  // copy.
  const std::string cnpjcpf = Trim(t.CNPJCPF);
  const std::string IE = Trim(t.IE);
  const std::string UF = Trim(t.UF);
  if (cnpjcpf.empty() && Trim(t.xNome).empty() && IE.empty() && Trim(t.xEnder).empty() && Trim(t.xMun).empty() &&
      UF.empty())
    return nullptr;
  auto no = CreateElement("transporta");
  // Tested separately because the other fields can open the group without a document number. X04
  // and X05 are the IDs of the two kinds of document.
  if (!cnpjcpf.empty()) no->AppendChild(AddNodeCNPJCPF("X04", "X05", t.CNPJCPF, true, true));
  no->AppendChild(AddNode(tcStr, "X06", "xNome", 1, 60, 0, t.xNome, DSC_XNOME));
  // The exempt mark is a word and must bypass OnlyNumber as well as the registration check. The
  // comparison is made on trimmed text and is case-sensitive: " ISENTO " matches, "isento" does
  // not.
  if (IE == "ISENTO") {
    no->AppendChild(AddNode(tcStr, "X07", "IE", 2, 14, 0, IE, DSC_IE));
  } else {
    no->AppendChild(AddNode(tcStr, "X07", "IE", 2, 14, 0, OnlyNumber(t.IE), DSC_IE));
    // The check depends on an option, skips an empty registration and needs the state, since
    // ValidarIE takes both. It is given the stored text, not the OnlyNumber result written above.
    if (Opcoes().ValidarInscricoes && !IE.empty() && !DFeUtil::ValidarIE(t.IE, t.UF))
      wAlerta("X07", "IE", DSC_IE, ERR_MSG_INVALIDO);
  }
  no->AppendChild(AddNode(tcStr, "X08", "xEnder", 1, 60, 0, t.xEnder, "Endereço Completo"));
  no->AppendChild(AddNode(tcStr, "X09", "xMun", 1, 60, 0, t.xMun, DSC_XMUN));
  if (!UF.empty()) {
    no->AppendChild(AddNode(tcStr, "X10", "UF", 1, 2, 0, t.UF, DSC_UF));
    // Unlike the registration, the state is checked whatever the options say. The alert comes
    // after the row, which stays in the group.
    if (!DFeUtil::ValidarUF(t.UF)) wAlerta("X10", "UF", DSC_UF, ERR_MSG_INVALIDO);
  }
  return no;
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarTranspRetTransp() {
  const TretTransp& r = FNFe->Transp.retTransp;
  // Four amounts, a CFOP or a municipality code above zero open the withholding. All of its rows
  // are then mandatory, so a vServ of 100 alone also brings zero values for the base, the rate and
  // the tax.
  if (!Positivo(r.vServ) && !Positivo(r.vBCRet) && !Positivo(r.pICMSRet) && !Positivo(r.vICMSRet) &&
      Trim(r.CFOP).empty() && r.cMunFG <= 0)
    return nullptr;
  auto no = CreateElement("retTransp");
  no->AppendChild(AddNode(tcDe2, "X12", "vServ", 1, 15, 1, r.vServ, DSC_VSERV));
  no->AppendChild(AddNode(tcDe2, "X13", "vBCRet", 1, 15, 1, r.vBCRet, "BC da Retenção do ICMS"));
  // A rate of two decimals in every layout.
  no->AppendChild(AddNode(tcDe2, "X14", "pICMSRet", 1, 5, 1, r.pICMSRet, "Alíquota da Retenção"));
  no->AppendChild(AddNode(tcDe2, "X15", "vICMSRet", 1, 15, 1, r.vICMSRet, "Valor do ICMS Retido"));
  no->AppendChild(AddNode(tcEsp, "X16", "CFOP", 4, 4, 1, OnlyNumber(r.CFOP), DSC_CFOP));
  // The code is an integer in the model and is converted to text so that its size can be held to
  // exactly 7.
  no->AppendChild(AddNode(tcStr, "X17", "cMunFG", 7, 7, 1, IntToStr(r.cMunFG), DSC_CMUNFG));
  if (!DFeUtil::ValidarMunicipio(r.cMunFG)) wAlerta("X17", "cMunFG", DSC_CMUNFG, ERR_MSG_INVALIDO);
  return no;
}

// Any of the three fields opens the vehicle, but the plate is mandatory inside it: a model with
// just the RNTC still passes the empty plate to AddNode as a required field.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarTranspVeicTransp() {
  const TveicTransp& v = FNFe->Transp.veicTransp;
  if (Trim(v.placa).empty() && Trim(v.UF).empty() && Trim(v.RNTC).empty()) return nullptr;
  auto no = CreateElement("veicTransp");
  no->AppendChild(AddNode(tcStr, "X19", "placa", 6, 7, 1, v.placa, DSC_PLACA));
  no->AppendChild(AddNode(tcStr, "X20", "UF", 2, 2, 0, v.UF, DSC_UF));
  // An empty state is allowed, as the row is optional, so the validity check is skipped for it.
  if (!v.UF.empty() && !DFeUtil::ValidarUF(v.UF)) wAlerta("X20", "UF", DSC_UF, ERR_MSG_INVALIDO);
  no->AppendChild(AddNode(tcStr, "X21", "RNTC", 1, 20, 0, v.RNTC, DSC_RNTC));
  return no;
}

TNFeXmlNodes TNFeXmlWriter::GerarTranspReboque() {
  const TReboqueCollection& reboques = FNFe->Transp.Reboque;
  // The count is reported against 5 before the loop, and the loop is not shortened: six trailers
  // still give six nodes.
  AlertaOcorrencias("X22", "reboque", "Reboque", reboques.Count(), 5);
  TNFeXmlNodes nos;
  for (int i = 0; i < reboques.Count(); ++i) {
    const TReboqueCollectionItem& r = *reboques.Items(i);
    auto no = CreateElement("reboque");
    no->AppendChild(AddNode(tcStr, "X23", "placa", 6, 7, 1, r.placa, DSC_PLACA));
    no->AppendChild(AddNode(tcStr, "X24", "UF", 2, 2, 0, r.UF, DSC_UF));
    if (!r.UF.empty() && !DFeUtil::ValidarUF(r.UF)) wAlerta("X24", "UF", DSC_UF, ERR_MSG_INVALIDO);
    no->AppendChild(AddNode(tcStr, "X25", "RNTC", 1, 20, 0, r.RNTC, DSC_RNTC));
    // The list owns its nodes through unique_ptr, which cannot be copied, so the node is moved and
    // no is null afterwards.
    nos.push_back(std::move(no));
  }
  return nos;
}

// Gives one vol per entry in the order of the model, or an empty list. Just the quantity is
// mandatory; the weights use three decimals.
TNFeXmlNodes TNFeXmlWriter::GerarTranspVol() {
  const TVolCollection& volumes = FNFe->Transp.Vol;
  TNFeXmlNodes nos;
  for (int i = 0; i < volumes.Count(); ++i) {
    const TVolCollectionItem& v = *volumes.Items(i);
    auto no = CreateElement("vol");
    no->AppendChild(AddNode(tcInt, "X27", "qVol", 1, 15, 1, v.qVol, "Quantidade de volumes transportados"));
    no->AppendChild(AddNode(tcStr, "X28", "esp", 1, 60, 0, v.esp, "Espécie dos volumes transportados"));
    no->AppendChild(AddNode(tcStr, "X29", "marca", 1, 60, 0, v.marca, "Marca dos volumes transportados"));
    no->AppendChild(AddNode(tcStr, "X30", "nVol", 1, 60, 0, v.nVol, "Numeração dos volumes transportados"));
    no->AppendChild(AddNode(tcDe3, "X31", "pesoL", 1, 15, 0, v.pesoL, DSC_PESOL));
    no->AppendChild(AddNode(tcDe3, "X32", "pesoB", 1, 15, 0, v.pesoB, DSC_PESOB));
    // The seals close the volume. They are looked up again by index in the same collection, so i
    // has to be the position in Transp.Vol and the collection must stay unchanged during the loop.
    Anexar(*no, GerarTranspVolLacres(i));
    nos.push_back(std::move(no));
  }
  return nos;
}

TNFeXmlNodes TNFeXmlWriter::GerarTranspVolLacres(int IndiceVol) {
  // IndiceVol is used without a range check. The loop in GerarTranspVol keeps it between 0 and
  // Count - 1, and any other caller has to do the same.
  const TLacresCollection& lacres = FNFe->Transp.Vol.Items(IndiceVol)->Lacres;
  TNFeXmlNodes nos;
  for (int i = 0; i < lacres.Count(); ++i) {
    auto no = CreateElement("lacres");
    no->AppendChild(AddNode(tcStr, "X34", "nLacre", 1, 60, 1, lacres.Items(i)->nLacre, "Número dos Lacres"));
    nos.push_back(std::move(no));
  }
  return nos;
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarCobr() {
  const TCobr& cobr = FNFe->Cobr;
  // The invoice is built first because its result takes part in the decision: cobr is left out
  // when there is neither an invoice nor an instalment. Two instalments without an invoice give a
  // cobr with two dup.
  auto fat = GerarCobrFat();
  if (fat == nullptr && cobr.Dup.Count() == 0) return nullptr;
  auto no = CreateElement("cobr");
  // The invoice may be null here, when instalments alone opened the group. After the move fat must
  // not be used again.
  no->AppendChild(std::move(fat));
  Anexar(*no, GerarCobrDup());
  return no;
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarCobrFat() {
  const TFat& fat = FNFe->Cobr.Fat;
  // The same four fields are tested and written, so a fat element has at least one filled field.
  if (Trim(fat.nFat).empty() && !Positivo(fat.vOrig) && !Positivo(fat.vDesc) && !Positivo(fat.vLiq)) return nullptr;
  // The rows become mandatory when the option is set and the layout is 4.00 or later. With the
  // option at 3.10, or without it at 4.00, a zero vDesc is an optional row.
  const int16_t ocorrencia = Opcoes().CamposFatObrigatorios && FVersao >= 400 ? 1 : 0;
  auto no = CreateElement("fat");
  no->AppendChild(AddNode(tcStr, "Y03", "nFat", 1, 60, ocorrencia, fat.nFat, "Número da fatura"));
  no->AppendChild(AddNode(tcDe2, "Y04", "vOrig", 1, 15, ocorrencia, fat.vOrig, "Valor Original da Fatura"));
  no->AppendChild(AddNode(tcDe2, "Y05", "vDesc", 1, 15, ocorrencia, fat.vDesc, DSC_VDESC));
  no->AppendChild(AddNode(tcDe2, "Y06", "vLiq", 1, 15, ocorrencia, fat.vLiq, "Valor Líquido da Fatura"));
  return no;
}

TNFeXmlNodes TNFeXmlWriter::GerarCobrDup() {
  const TDupCollection& duplicatas = FNFe->Cobr.Dup;
  // From 4.00 the number and the due date of an instalment are mandatory; the amount is mandatory
  // in every layout.
  const int16_t ocorrencia = FVersao >= 400 ? 1 : 0;
  TNFeXmlNodes nos;
  for (int i = 0; i < duplicatas.Count(); ++i) {
    const TDupCollectionItem& dup = *duplicatas.Items(i);
    auto no = CreateElement("dup");
    no->AppendChild(AddNode(tcStr, "Y08", "nDup", 1, 60, ocorrencia, dup.nDup, "Número da duplicata"));
    no->AppendChild(AddNode(tcDat, "Y09", "dVenc", 10, 10, ocorrencia, dup.dVenc, "Data de vencimento"));
    no->AppendChild(AddNode(tcDe2, "Y10", "vDup", 1, 15, 1, dup.vDup, "Valor da duplicata"));
    nos.push_back(std::move(no));
  }
  // Compares the number of instalments with 120 for the alert. The nodes are complete by now and
  // are returned whatever the count is.
  AlertaOcorrencias("Y07", "dup", DSC_NITEM, duplicatas.Count(), 120);
  return nos;
}

// Three payments give one pag with three detPag and the change at 4.00, and three separate pag at
// 3.10. Without payments the list is empty before 4.00, but from 4.00 it still holds one pag,
// because that element is created ahead of the loop.
TNFeXmlNodes TNFeXmlWriter::Gerarpag() {
  const TpagCollection& pagamentos = FNFe->pag;
  // From layout 4.00 one pag holds every payment as detPag, and the change;
  // before, each payment is a pag of its own.
  const bool detalhado = FVersao >= 400;
  TNFeXmlNodes nos;
  std::unique_ptr<TQuilXmlNode> pag;
  // Stays null in the older layouts, so every later use of pag has to be guarded by detalhado.
  if (detalhado) pag = CreateElement("pag");
  for (int i = 0; i < pagamentos.Count(); ++i) {
    const TpagCollectionItem& p = *pagamentos.Items(i);
    auto no = CreateElement(detalhado ? "detPag" : "pag");
    // A field of the detailed form, written before tPag, so it cannot move down to the common
    // rows.
    if (detalhado) no->AppendChild(AddNode(tcStr, "YA01b", "indPag", 1, 1, 0, IndpagToStr(p.indPag), DSC_INDPAG));
    no->AppendChild(AddNode(tcStr, "YA02", "tPag", 2, 2, 1, FormaPagamentoToStr(p.tPag), "Forma de Pagamento"));
    no->AppendChild(AddNode(tcStr, "YA02a", "xPag", 2, 60, 0, p.xPag, "Descrição da forma de Pagamento"));
    no->AppendChild(AddNode(tcDe2, "YA03", "vPag", 1, 15, 1, p.vPag, DSC_VPAG));
    no->AppendChild(AddNode(tcDat, "YA03a", "dPag", 10, 10, 0, p.dPag, DSC_DPAG));
    // The two fields go together: if either is filled both are mandatory, so a state without its
    // CNPJ passes an empty CNPJPag as a required field.
    if (!p.CNPJPag.empty() || !p.UFPag.empty()) {
      no->AppendChild(AddNode(tcStr, "YA03c", "CNPJPag", 14, 14, 1, p.CNPJPag, "CNPJ Transacional do Pagamento"));
      no->AppendChild(AddNode(tcStr, "YA03d", "UFPag", 2, 2, 1, p.UFPag,
                              "UF do CNPJ do estabelecimento onde o pagamento foi processado/transacionado/recebido"));
    }
    if (p.tpIntegra != TtpIntegra::tiNaoInformado) {
      // The card node is owned by no as soon as it is appended, and card is a plain pointer for
      // filling it. It stays valid when no is moved below, since the move transfers ownership and
      // does not relocate the node.
      TQuilXmlNode* card = no->AppendChild(CreateElement("card"));
      // The kind of integration opened the block and is its one mandatory row; brand,
      // authorization, beneficiary and terminal are optional.
      card->AppendChild(AddNode(tcStr, "YA04a", "tpIntegra", 1, 1, 1, tpIntegraToStr(p.tpIntegra),
                                "Tipo de Integração para pagamento"));
      card->AppendChild(AddNode(tcStr, "YA05", "CNPJ", 14, 14, 0, p.CNPJ, DSC_CNPJ));
      card->AppendChild(
          AddNode(tcStr, "YA06", "tBand", 2, 2, 0, BandeiraCartaoToStr(p.tBand), "Bandeira da Operadora de Cartão"));
      card->AppendChild(AddNode(tcStr, "YA07", "cAut", 1, 128, 0, p.cAut, "Número da Autorização"));
      card->AppendChild(
          AddNode(tcStr, "YA07a", "CNPJReceb", 14, 14, 0, p.CNPJReceb, "CNPJ do beneficiário do pagamento"));
      card->AppendChild(
          AddNode(tcStr, "YA07b", "idTermPag", 0, 40, 0, p.idTermPag, "Identificador do terminal de pagamento"));
    }
    // The finished payment goes to the common pag or directly to the result, depending on the
    // layout. Either way no is empty afterwards and a new one is created on the next turn.
    if (detalhado)
      pag->AppendChild(std::move(no));
    else
      nos.push_back(std::move(no));
  }
  if (detalhado) {
    // The change belongs to the whole collection and not to a payment, so it is written once,
    // after the last detPag. In the older layouts it is not written.
    pag->AppendChild(AddNode(tcDe2, "YA09", "vTroco", 1, 15, 0, pagamentos.vTroco, DSC_VPAG));
    // pag can be moved into the result only now, once the payments and the change are in it.
    nos.push_back(std::move(pag));
  }
  // Counts the payments of the model rather than the nodes returned, which from 4.00 are a single
  // one however many payments there are. The limit passed is 100, and nothing is cut off.
  AlertaOcorrencias("YA01", "pag", "", pagamentos.Count(), 100);
  return nos;
}

}  // namespace quil
