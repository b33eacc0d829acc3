// The groups of the consumption-tax reform: the government purchase of the
// identification, the selective tax (IS) and the goods-and-services taxes
// (IBSCBS) of an item, the document an item refers to, and their totals.
// No row depends on the layout version; every amount is a double.
#include <string_view>

#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/writer/NFeXmlWriter.h"
#include "nfe/writer/NFeXmlWriterConsts.h"
#include "xml/XmlConsts.h"

namespace quil {

namespace {

// These texts go in as the last argument of the field rows, the description, so they are not
// element content. Most are shared by item rows and total rows, such as DSC_VIBSUF, so a change of
// wording reaches both.
constexpr std::string_view DSC_VIBSUF = "Valor do IBS de competência da UF";
constexpr std::string_view DSC_VIBS = "Valor total do IBS";
constexpr std::string_view DSC_VCBS = "Valor da CBS";
constexpr std::string_view DSC_VIBSMONO = "Valor do IBS monofásico";
constexpr std::string_view DSC_VCBSMONO = "Valor da CBS monofásica";
constexpr std::string_view DSC_VIBSMONORETEN = "Valor do IBS monofásico sujeito a retenção";
constexpr std::string_view DSC_ADREMRETEN = "Alíquota ad rem do imposto sujeito a retenção";
constexpr std::string_view DSC_PALIQEFETREG = "Valor da alíquota";
constexpr std::string_view DSC_VTRIBREG = "Valor do Tributo Regular";

// One field row of the reform groups.
struct TCampo {
  TQuilTipoCampo Tipo;
  // ID, Tag and Descricao are views and own no text. A row may be built on a temporary string, as
  // the retention blocks do, provided the row is used up within the same full expression.
  std::string_view ID;
  std::string_view Tag;
  // The largest size of the field. The smallest is not part of the row, because Campo fixes it at
  // 1.
  int16_t Max;
  std::string_view Descricao;
};

// Turns a row into a node with minimum size 1 and occurrence 1, so a field described by a TCampo
// is a mandatory double, passed on even when it is zero. Optional fields, texts and fields of
// fixed size call AddNode directly.
std::unique_ptr<TQuilXmlNode> Campo(TNFeXmlWriter& Writer, const TCampo& C, double Valor) {
  return Writer.AddNode(C.Tipo, C.ID, C.Tag, 1, C.Max, 1, Valor, C.Descricao);
}

// Shared body of the state and municipal deferral methods, whose parameter types differ. It takes
// the two numbers, not the model type, and writes both; the decision whether a deferral exists is
// made by the caller from pDif.
std::unique_ptr<TQuilXmlNode> GrupoDif(TNFeXmlWriter& Writer, double pDif, double vDif) {
  auto no = Writer.CreateElement("gDif");
  no->AppendChild(Campo(Writer, {tcDe4, "UB22", "pDif", 7, DSC_PDIF}, pDif));
  no->AppendChild(Campo(Writer, {tcDe2, "UB23", "vDif", 15, DSC_VDIF}, vDif));
  return no;
}

// A group of the totals: each row tcDe2, Max 15, mandatory.
std::unique_ptr<TQuilXmlNode> GrupoTotal(TNFeXmlWriter& Writer, std::string_view Nome,
                                         std::initializer_list<std::pair<TCampo, double>> Linhas) {
  auto no = Writer.CreateElement(Nome);
  // The elements come out in the order of the list, whatever their IDs say, so reordering the rows
  // at a call reorders the XML. Zero values are written too; whether the group should exist at all
  // is settled before the call.
  for (const auto& [campo, valor] : Linhas) no->AppendChild(Campo(Writer, campo, valor));
  return no;
}

}  // namespace

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_Ide_CompraGov() {
  // The reduction rate alone decides whether the group exists: with pRedutor 0 the result is null
  // even if tpEnteGov is set, and with pRedutor 10 both rows are mandatory.
  const TgCompraGov& compra = FNFe->Ide.gCompraGov;
  // Written as a negated comparison, the test treats zero, a negative value and NaN alike as
  // absent. The other gates on amounts here follow the same pattern.
  if (!(compra.pRedutor > 0)) return nullptr;
  auto no = CreateElement("gCompraGov");
  no->AppendChild(
      AddNode(tcStr, "B32", "tpEnteGov", 1, 1, 1, tpEnteGovToStr(compra.tpEnteGov), "Tipo de compra governamental"));
  no->AppendChild(AddNode(tcDe4, "B33", "pRedutor", 1, 7, 1, compra.pRedutor,
                          "Percentual de redução de aliquota em compra governamental"));
  return no;
}

// Returns a node in every case, so the caller decides whether the item has the selective tax. The
// classification pair is written first, and the calculation rows follow when there is something to
// calculate.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_ISel(const TgIS& gIS) {
  auto no = CreateElement("IS");
  no->AppendChild(AddNode(tcStr, "UB03", "CSTIS", 3, 3, 1, CSTISToStr(gIS.CSTIS), DSC_CST));
  no->AppendChild(AddNode(tcStr, "UB04", "cClassTribIS", 6, 6, 1, cClassTribISToStr(gIS.cClassTribIS), DSC_CCLASSTRIB));
  // An early return leaves an IS element with just CSTIS and cClassTribIS. One positive value, or
  // a filled uTrib, is enough to continue: with vBCIS 100 and the rest zero, the rows from vBCIS
  // to vIS are all passed to AddNode.
  if (!(gIS.vBCIS > 0) && !(gIS.pIS > 0) && !(gIS.qTrib > 0) && !(gIS.vIS > 0) && gIS.uTrib.empty()) return no;
  no->AppendChild(AddNode(tcDe2, "UB06", "vBCIS", 1, 15, 1, gIS.vBCIS, "Valor da Base de Cálculo do Imposto Seletivo"));
  no->AppendChild(AddNode(tcDe2, "UB07", "pIS", 1, 5, 1, gIS.pIS, "Alíquota do Imposto Seletivo"));
  // The specific rate and, further down, qTrib are passed as optional with occurrence 0, while the
  // other calculation rows are mandatory once this point is reached.
  no->AppendChild(AddNode(tcDe2, "UB08", "pISEspec", 1, 5, 0, gIS.pISEspec,
                          "Alíquota específica por unidade de medida apropriada"));
  no->AppendChild(AddNode(tcStr, "UB09", "uTrib", 1, 6, 1, gIS.uTrib, DSC_UTRIB));
  no->AppendChild(AddNode(tcDe4, "UB10", "qTrib", 1, 15, 0, gIS.qTrib, DSC_QTRIB));
  no->AppendChild(AddNode(tcDe2, "UB11", "vIS", 1, 15, 1, gIS.vIS, "Valor do Imposto Seletivo"));
  return no;
}

// Chooses at most one tax body for the item, in a fixed order of precedence: the regular group,
// then the single-phase group, then the credit transfer. Returns null when none of the three has a
// positive key value.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBS(const TIBSCBS& IBSCBS) {
  // The two flags are used twice, to decide on null and to choose the body. With vBC 100 and
  // adRemIBS 0.5 both are true, yet gIBSCBS alone is written, because the chain below tests the
  // regular case first.
  const bool regular = IBSCBS.gIBSCBS.vBC > 0;
  const bool monofasico = IBSCBS.gIBSCBSMono.adRemIBS > 0;
  if (!regular && !monofasico && !(IBSCBS.gTransfCred.vIBS > 0) && !(IBSCBS.gTransfCred.vCBS > 0)) return nullptr;
  auto no = CreateElement("IBSCBS");
  // The classification pair comes before any body and is optional here. CST also takes part in the
  // choice below, where the transfer group requires cst800.
  no->AppendChild(AddNode(tcStr, "UB12", "CST", 3, 3, 0, CSTIBSCBSToStr(IBSCBS.CST), DSC_CST));
  no->AppendChild(AddNode(tcStr, "UB13", "cClassTrib", 6, 6, 0, cClassTribToStr(IBSCBS.cClassTrib), DSC_CCLASSTRIB));
  if (regular)
    no->AppendChild(Gerar_IBSCBS_gIBSCBS(IBSCBS.gIBSCBS));
  else if (monofasico)
    no->AppendChild(Gerar_IBSCBS_gIBSCBSMono(IBSCBS.gIBSCBSMono));
  else if (IBSCBS.CST == TCSTIBSCBS::cst800)
    no->AppendChild(Gerar_IBSCBS_gTransfCred(IBSCBS.gTransfCred));
  return no;
}

// Builds the regular taxation: the base, then the state, municipal and federal shares without
// condition, then up to three optional groups. The order of the calls is the order of the
// elements, so a new group has to be inserted at its place in the layout.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBS_gIBSCBS(const TgIBSCBS& gIBSCBS) {
  auto no = CreateElement("gIBSCBS");
  no->AppendChild(AddNode(tcDe2, "UB16", "vBC", 1, 15, 1, gIBSCBS.vBC, DSC_VBC));
  no->AppendChild(Gerar_IBSCBS_gIBSCBS_gIBSUF(gIBSCBS.gIBSUF));
  no->AppendChild(Gerar_IBSCBS_gIBSCBS_gIBSMun(gIBSCBS.gIBSMun));
  no->AppendChild(Gerar_IBSCBS_gIBSCBS_gCBS(gIBSCBS.gCBS));
  // The state rate stands for the whole group: it is the one field tested, and the municipal and
  // federal rates of gTribRegular do not open it.
  if (gIBSCBS.gTribRegular.pAliqEfetRegIBSUF > 0)
    no->AppendChild(Gerar_IBSCBS_gIBSCBS_gTribRegular(gIBSCBS.gTribRegular));
  // Each presumed credit is opened by its own percentage, so either can appear without the other.
  // One method builds both, and the name passed in tells them apart.
  if (gIBSCBS.gIBSCredPres.pCredPres > 0)
    no->AppendChild(Gerar_IBSCBS_gIBSCBS_gIBSCBSCredPres(gIBSCBS.gIBSCredPres, "gIBSCredPres"));
  if (gIBSCBS.gCBSCredPres.pCredPres > 0)
    no->AppendChild(Gerar_IBSCBS_gIBSCBS_gIBSCBSCredPres(gIBSCBS.gCBSCredPres, "gCBSCredPres"));
  return no;
}

// Common skeleton of the three shares: rate, deferral, refund, rate reduction, value. Campos holds
// ID, tag and description of the rate in positions 0 to 2 and those of the value in 3 to 5; for
// the state that is UB18, pIBSUF and its text, then UB35, vIBSUF and its text.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarParcelaIBSCBS(std::string_view Nome,
                                                                const std::array<std::string_view, 6>& Campos,
                                                                double Aliquota, std::unique_ptr<TQuilXmlNode> gDif,
                                                                const TgDevTrib& gDevTrib, const TgRed& gRed,
                                                                double Valor) {
  auto no = CreateElement(Nome);
  no->AppendChild(AddNode(tcDe4, Campos[0], Campos[1], 1, 7, 1, Aliquota, Campos[2]));
  // The deferral arrives already built because its model type differs between the shares. It is
  // null when there is none, and it is passed on unchecked, so this step depends on AppendChild
  // accepting a null node.
  no->AppendChild(std::move(gDif));
  // Refund and reduction have the same types in every share, so they are tested and built here.
  // Both must stay ahead of the value, which closes the share.
  if (gDevTrib.vDevTrib > 0) no->AppendChild(Gerar_IBSCBS_gIBSCBS_gIBSCBSUFMun_gDevTrib(gDevTrib));
  if (gRed.pRedAliq > 0) no->AppendChild(Gerar_IBSCBS_gIBSCBS_gIBSCBSUFMun_gRed(gRed));
  no->AppendChild(AddNode(tcDe2, Campos[3], Campos[4], 1, 15, 1, Valor, Campos[5]));
  return no;
}

// Supplies the state's names and numbers to the common skeleton. The deferral is judged by pDif,
// so a vDif without a percentage produces no gDif.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBS_gIBSCBS_gIBSUF(const TgIBSUF& gIBSUF) {
  return GerarParcelaIBSCBS(
      "gIBSUF", {"UB18", "pIBSUF", "Alíquota do IBS de competência das UF", "UB35", "vIBSUF", DSC_VIBSUF},
      gIBSUF.pIBSUF, gIBSUF.gDif.pDif > 0 ? Gerar_IBSCBS_gIBSCBS_gIBSUF_gDif(gIBSUF.gDif) : nullptr, gIBSUF.gDevTrib,
      gIBSUF.gRed, gIBSUF.vIBSUF);
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBS_gIBSCBS_gIBSMun(const TgIBSMun& gIBSMun) {
  return GerarParcelaIBSCBS(
      "gIBSMun", {"UB18", "pIBSMun", "Alíquota do IBS de competência dos Municípios", "UB35", "vIBSMun", DSC_VIBSUF},
      gIBSMun.pIBSMun, gIBSMun.gDif.pDif > 0 ? Gerar_IBSCBS_gIBSCBS_gIBSMun_gDif(gIBSMun.gDif) : nullptr,
      gIBSMun.gDevTrib, gIBSMun.gRed, gIBSMun.vIBSMun);
}

// The federal share's deferral has the municipal one's shape.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBS_gIBSCBS_gCBS(const TgCBS& gCBS) {
  return GerarParcelaIBSCBS("gCBS", {"UB61", "pCBS", "Alíquota da CBS", "UB83", "vCBS", DSC_VCBS}, gCBS.pCBS,
                            gCBS.gDif.pDif > 0 ? Gerar_IBSCBS_gIBSCBS_gIBSMun_gDif(gCBS.gDif) : nullptr, gCBS.gDevTrib,
                            gCBS.gRed, gCBS.vCBS);
}

// Exists for its parameter type: the state deferral is a TgDif, while the municipal and federal
// ones are passed as TgDifCBS. Both methods end in GrupoDif and give the same two rows.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBS_gIBSCBS_gIBSUF_gDif(const TgDif& gDif) {
  return GrupoDif(*this, gDif.pDif, gDif.vDif);
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBS_gIBSCBS_gIBSMun_gDif(const TgDifCBS& gDif) {
  return GrupoDif(*this, gDif.pDif, gDif.vDif);
}

// Reached from GerarParcelaIBSCBS with vDevTrib above zero; the method does not repeat that test.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBS_gIBSCBS_gIBSCBSUFMun_gDevTrib(const TgDevTrib& gDevTrib) {
  auto no = CreateElement("gDevTrib");
  no->AppendChild(AddNode(tcDe2, "UB25", "vDevTrib", 1, 15, 1, gDevTrib.vDevTrib, DSC_VDEVTRIB));
  return no;
}

// Both rows are mandatory once the reduction exists. The effective rate is the one stored in the
// model and is not worked out from the nominal rate and pRedAliq, so the model has to keep them
// consistent.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBS_gIBSCBS_gIBSCBSUFMun_gRed(const TgRed& gRed) {
  auto no = CreateElement("gRed");
  no->AppendChild(AddNode(tcDe4, "UB27", "pRedAliq", 1, 7, 1, gRed.pRedAliq, "Percentual da redução de alíquota"));
  no->AppendChild(AddNode(tcDe2, "UB28", "pAliqEfet", 1, 7, 1, gRed.pAliqEfet,
                          "Aliquota Efetiva do IBS de competência das UF que será aplicada a Base de Cálculo"));
  return no;
}

// Writes the classification and then three pairs of effective rate and tax, for state,
// municipality and CBS. Rates use four decimals and size 7, amounts two decimals and size 15. All
// rows are mandatory, so a zero municipal rate is still written next to a positive state rate.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBS_gIBSCBS_gTribRegular(const TgTribRegular& gTribRegular) {
  const TgTribRegular& r = gTribRegular;
  auto no = CreateElement("gTribRegular");
  no->AppendChild(AddNode(tcStr, "#56", "CSTReg", 3, 3, 1, CSTIBSCBSToStr(r.CSTReg), DSC_CST));
  no->AppendChild(AddNode(tcStr, "#57", "cClassTribReg", 6, 6, 1, cClassTribToStr(r.cClassTribReg), DSC_CCLASSTRIB));
  no->AppendChild(Campo(*this, {tcDe4, "#58", "pAliqEfetRegIBSUF", 7, DSC_PALIQEFETREG}, r.pAliqEfetRegIBSUF));
  no->AppendChild(Campo(*this, {tcDe2, "#59", "vTribRegIBSUF", 15, DSC_VTRIBREG}, r.vTribRegIBSUF));
  no->AppendChild(Campo(*this, {tcDe4, "#60", "pAliqEfetRegIBSMun", 7, DSC_PALIQEFETREG}, r.pAliqEfetRegIBSMun));
  no->AppendChild(Campo(*this, {tcDe2, "#61", "vTribRegIBSMun", 15, DSC_VTRIBREG}, r.vTribRegIBSMun));
  no->AppendChild(Campo(*this, {tcDe4, "#62", "pAliqEfetRegCBS", 7, DSC_PALIQEFETREG}, r.pAliqEfetRegCBS));
  no->AppendChild(Campo(*this, {tcDe2, "#63", "vTribRegCBS", 15, DSC_VTRIBREG}, r.vTribRegCBS));
  return no;
}

// Nome becomes the element name, gIBSCredPres or gCBSCredPres, while the rows inside are the same
// for both.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBS_gIBSCBS_gIBSCBSCredPres(const TgIBSCBSCredPres& CredPres,
                                                                                  std::string_view Nome) {
  auto no = CreateElement(Nome);
  no->AppendChild(AddNode(tcStr, "UB56", "cCredPres", 2, 2, 1, cCredPresToStr(CredPres.cCredPres),
                          "Código de Classificação do Crédito Presumido"));
  no->AppendChild(AddNode(tcDe4, "UB57", "pCredPres", 1, 7, 1, CredPres.pCredPres, "Percentual do Crédito Presumido"));
  // Exactly one of the two values is written. With vCredPres 10 and vCredPresCondSus 5 the result
  // holds vCredPres 10 alone; with vCredPres 0 the suspended value is written, even if it is zero
  // as well.
  if (CredPres.vCredPres > 0)
    no->AppendChild(AddNode(tcDe2, "UB58", "vCredPres", 1, 15, 1, CredPres.vCredPres, DSC_VCREDPRES));
  else
    no->AppendChild(AddNode(tcDe2, "UB59", "vCredPresCondSus", 1, 15, 1, CredPres.vCredPresCondSus,
                            "Valor do Crédito Presumido em condição suspensiva."));
  return no;
}

// Writes the single-phase taxation as a base block, two retention blocks, a deferral block and the
// item totals. The base block and the totals are unconditional; the blocks between them each have
// their own test.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBS_gIBSCBSMono(const TgIBSCBSMono& gIBSCBSMono) {
  const TgIBSCBSMono& m = gIBSCBSMono;
  constexpr std::string_view descricaoPDif = "Percentual do diferimento do imposto monofásico";
  auto no = CreateElement("gIBSCBSMono");
  // Quantities are optional: only amounts and rates open their blocks.
  const auto quantidade = [this, &no](std::string_view ID, std::string_view TAG, double Valor,
                                      std::string_view Descricao) {
    no->AppendChild(AddNode(tcDe4, ID, TAG, 1, 15, 0, Valor, Descricao));
  };
  // Both lambdas append straight to no, which they hold by reference, so the sequence of the calls
  // below is the sequence of the elements, and no must not be moved away before the last of them.
  const auto campo = [this, &no](const TCampo& C, double Valor) { no->AppendChild(Campo(*this, C, Valor)); };
  quantidade("UB85", "qBCMono", m.qBCMono, DSC_QBCMONO);
  campo({tcDe4, "UB86", "adRemIBS", 7, "Alíquota ad rem do IBS"}, m.adRemIBS);
  campo({tcDe4, "UB87", "adRemCBS", 7, "Alíqutoa ad rem da CBS"}, m.adRemCBS);
  campo({tcDe2, "UB88", "vIBSMono", 15, DSC_VIBSMONO}, m.vIBSMono);
  campo({tcDe2, "UB89", "vCBSMono", 15, DSC_VCBSMONO}, m.vCBSMono);
  // The retention and the retention before have one shape: the quantity,
  // then the rate and value of IBS and of CBS, named with the block's suffix.
  const auto retencao = [&](std::string_view Sufixo, double Quantidade, double AdRemIBS, double ValorIBS,
                            double AdRemCBS, double ValorCBS) {
    // A quantity of 500 with four zeros writes nothing, whereas one positive rate or value brings
    // in all four of them, zeros included.
    if (!(AdRemIBS > 0) && !(ValorIBS > 0) && !(AdRemCBS > 0) && !(ValorCBS > 0)) return;
    // Builds the tag from stem and suffix: adRemIBS becomes adRemIBSReten in the first block and
    // adRemIBSRet in the second. The result is a temporary string that the row merely views; it
    // lives until the call it appears in has returned, so it must not be stored in a TCampo that
    // outlives the statement.
    const auto tag = [Sufixo](std::string_view Nome) { return std::string(Nome) + std::string(Sufixo); };
    quantidade("UB91", tag("qBCMono"), Quantidade, DSC_QBCMONORETEN);
    campo({tcDe4, "UB92", tag("adRemIBS"), 7, DSC_ADREMRETEN}, AdRemIBS);
    campo({tcDe2, "UB93", tag("vIBSMono"), 15, DSC_VIBSMONORETEN}, ValorIBS);
    campo({tcDe4, "UB92", tag("adRemCBS"), 7, DSC_ADREMRETEN}, AdRemCBS);
    campo({tcDe2, "UB93", tag("vCBSMono"), 15, DSC_VIBSMONORETEN}, ValorCBS);
  };
  // Reten has to come before Ret, since each call appends its whole block at once.
  retencao("Reten", m.qBCMonoReten, m.adRemIBSReten, m.vIBSMonoReten, m.adRemCBSReten, m.vCBSMonoReten);
  retencao("Ret", m.qBCMonoRet, m.adRemIBSRet, m.vIBSMonoRet, m.adRemCBSRet, m.vCBSMonoRet);
  // Any one of the four fields opens the deferral, and then all four are written. A pDifIBS of 10
  // with the CBS fields at zero therefore gives the CBS rows with zero.
  if (m.pDifIBS > 0 || m.vIBSMonoDif > 0 || m.pDifCBS > 0 || m.vCBSMonoDif > 0) {
    campo({tcDe4, "UB100", "pDifIBS", 7, descricaoPDif}, m.pDifIBS);
    campo({tcDe2, "UB101", "vIBSMonoDif", 15, "Valor do IBS mono diferido."}, m.vIBSMonoDif);
    campo({tcDe2, "UB102", "pDifCBS", 7, descricaoPDif}, m.pDifCBS);
    campo({tcDe2, "UB103", "vCBSMonoDif", 15, "Valor do CBS Mono diferido."}, m.vCBSMonoDif);
  }
  // The item totals are taken from the model and not added up from the blocks above; they are
  // written even when every optional block was left out.
  campo({tcDe2, "UB104", "vTotIBSMonoItem", 15, "Total de IBS Monofásico."}, m.vTotIBSMonoItem);
  campo({tcDe2, "UB105", "vTotCBSMonoItem", 15, "Total da CBS Monofásica"}, m.vTotCBSMonoItem);
  return no;
}

// One positive amount is enough to get here, and both rows are mandatory: vIBS 10 with vCBS 0
// gives vIBS and a zero vCBS.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBS_gTransfCred(const TgTransfCred& gTransfCred) {
  auto no = CreateElement("gTransfCred");
  no->AppendChild(AddNode(tcDe2, "UB85", "vIBS", 1, 15, 1, gTransfCred.vIBS, DSC_VIBS));
  no->AppendChild(AddNode(tcDe2, "UB86", "vCBS", 1, 15, 1, gTransfCred.vCBS, DSC_VCBS));
  return no;
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_Det_DFeReferenciado(const TDFeReferenciado& DFeReferenciado) {
  constexpr std::string_view descricaoChave = "Chave de acesso do DF-e referenciado";
  // A key made of blanks counts as absent, and the item then has no reference. The trimmed copy
  // serves this test alone; the key is written and validated as it is stored.
  if (Trim(DFeReferenciado.chaveAcesso).empty()) return nullptr;
  auto no = CreateElement("DFeReferenciado");
  no->AppendChild(AddNode(tcStr, "VB02", "chaveAcesso", 44, 44, 1, DFeReferenciado.chaveAcesso, descricaoChave));
  // The size of 44 is passed to AddNode, while the content of the key is checked here. A failure
  // is reported through wAlerta and the node already appended is not withdrawn.
  if (!DFeUtil::ValidarChave(DFeReferenciado.chaveAcesso))
    wAlerta("VB02", "chaveAcesso", descricaoChave, ERR_MSG_INVALIDO);
  no->AppendChild(AddNode(tcInt, "VB03", "nItem", 1, 3, 0, DFeReferenciado.nItem, DSC_NITEM));
  return no;
}

// Null means that the note has no selective tax total. GerarTotal hands the result on without
// looking at it.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_ISTot(const TISTot& ISTot) {
  if (!(ISTot.vIS > 0)) return nullptr;
  auto no = CreateElement("ISTot");
  no->AppendChild(AddNode(tcDe2, "W35", "vIS", 1, 15, 1, ISTot.vIS, "Valor Total do Imposto Seletivo"));
  return no;
}

// The total base decides whether the group exists. Within it, gIBS, gCBS and gMono are
// independent, each opened by its own amounts.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBSTot(const TIBSCBSTot& IBSCBSTot) {
  const TgMono& mono = IBSCBSTot.gMono;
  if (!(IBSCBSTot.vBCIBSCBS > 0)) return nullptr;
  auto no = CreateElement("IBSCBSTot");
  no->AppendChild(
      AddNode(tcDe2, "W35", "vBCIBSCBS", 1, 15, 1, IBSCBSTot.vBCIBSCBS, "Valor total da BC do IBS e da CBS"));
  if (IBSCBSTot.gIBS.vIBS > 0) no->AppendChild(Gerar_IBSCBSTot_gIBS(IBSCBSTot.gIBS));
  if (IBSCBSTot.gCBS.vCBS > 0) no->AppendChild(Gerar_IBSCBSTot_gCBS(IBSCBSTot.gCBS));
  // These are the same six amounts that gMono writes, so the group has at least one positive row
  // when it appears.
  if (mono.vIBSMono > 0 || mono.vCBSMono > 0 || mono.vIBSMonoReten > 0 || mono.vCBSMonoReten > 0 ||
      mono.vIBSMonoRet > 0 || mono.vCBSMonoRet > 0)
    no->AppendChild(Gerar_IBSCBSTot_gMono(mono));
  return no;
}

// The state and municipal subtotals are built without a test and come before the sum of both, so a
// note with state tax alone still has a gIBSMun of zeros. The sum itself is the stored vIBS.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBSTot_gIBS(const TgIBSTot& gIBS) {
  auto no = CreateElement("gIBS");
  no->AppendChild(Gerar_IBSCBSTot_gIBS_gIBSUFTot(gIBS.gIBSUFTot));
  no->AppendChild(Gerar_IBSCBSTot_gIBS_gIBSMunTot(gIBS.gIBSMunTot));
  no->AppendChild(Campo(*this, {tcDe2, "W48", "vIBS", 15, DSC_VIBS}, gIBS.vIBS));
  no->AppendChild(Campo(*this, {tcDe2, "W48", "vCredPres", 15, DSC_VCREDPRES}, gIBS.vCredPres));
  return no;
}

// The totals of the states and of the municipalities are named as in the
// items, without "Tot".
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBSTot_gIBS_gIBSUFTot(const TgIBSUFTot& gIBSUFTot) {
  return GrupoTotal(*this, "gIBSUF",
                    {{{tcDe2, "W38", "vDif", 15, DSC_VDIF}, gIBSUFTot.vDif},
                     {{tcDe2, "W39", "vDevTrib", 15, DSC_VDEVTRIB}, gIBSUFTot.vDevTrib},
                     {{tcDe2, "W41", "vIBSUF", 15, DSC_VIBSUF}, gIBSUFTot.vIBSUF}});
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBSTot_gIBS_gIBSMunTot(const TgIBSMunTot& gIBSMunTot) {
  return GrupoTotal(*this, "gIBSMun",
                    {{{tcDe2, "W43", "vDif", 15, DSC_VDIF}, gIBSMunTot.vDif},
                     {{tcDe2, "W44", "vDevTrib", 15, DSC_VDEVTRIB}, gIBSMunTot.vDevTrib},
                     {{tcDe2, "W46", "vIBSMun", 15, "Valor total do IBS do Município"}, gIBSMunTot.vIBSMun}});
}

// The presumed credit closes the group although its ID, W51, is lower than the others: position in
// the list decides.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBSTot_gCBS(const TgCBSTot& gCBS) {
  return GrupoTotal(*this, "gCBS",
                    {{{tcDe2, "W53", "vDif", 15, DSC_VDIF}, gCBS.vDif},
                     {{tcDe2, "W54", "vDevTrib", 15, DSC_VDEVTRIB}, gCBS.vDevTrib},
                     {{tcDe2, "W56", "vCBS", 15, DSC_VCBS}, gCBS.vCBS},
                     {{tcDe2, "W51", "vCredPres", 15, "Valor total do crédito presumido"}, gCBS.vCredPres}});
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::Gerar_IBSCBSTot_gMono(const TgMono& gMono) {
  return GrupoTotal(
      *this, "gMono",
      {{{tcDe2, "W58", "vIBSMono", 15, DSC_VIBSMONO}, gMono.vIBSMono},
       {{tcDe2, "W59", "vCBSMono", 15, DSC_VCBSMONO}, gMono.vCBSMono},
       {{tcDe2, "W58", "vIBSMonoReten", 15, DSC_VIBSMONORETEN}, gMono.vIBSMonoReten},
       {{tcDe2, "W59", "vCBSMonoReten", 15, "Valor total da CBS monofásica sujeita a retenção"}, gMono.vCBSMonoReten},
       {{tcDe2, "W58", "vIBSMonoRet", 15, "Valor do IBS monofásico retido anteriormente"}, gMono.vIBSMonoRet},
       {{tcDe2, "W59", "vCBSMonoRet", 15, "Valor da CBS monofásica retida anteriormente"}, gMono.vCBSMonoRet}});
}

}  // namespace quil
