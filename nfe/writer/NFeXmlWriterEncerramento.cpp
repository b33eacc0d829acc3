// The closing groups of infNFe (the intermediary, additional information,
// export, purchase, sugar cane and the technical responsible) and the
// authorization protocol that nfeProc carries beside the document.
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/writer/NFeXmlWriter.h"
#include "nfe/writer/NFeXmlWriterConsts.h"
#include "xml/XmlConsts.h"

namespace quil {

namespace {

// obsCont and obsFisco of the additional information: Observacao writes
// one of them.
template <class TColecao, class TObservacao>
TNFeXmlNodes GerarObservacoes(TNFeXmlWriter& Writer, const TColecao& Colecao, std::string_view Nome,
                              std::string_view IDGrupo, std::string_view DescricaoGrupo,
                              const TObservacao& Observacao) {
  // The count is compared with the limit of 10 before any entry is built, so this alert precedes
  // those of the entries. The limit does not shorten the list: with 12 entries the loop below
  // still builds 12 nodes.
  Writer.AlertaOcorrencias(IDGrupo, Nome, DescricaoGrupo, Colecao.Count(), 10);
  TNFeXmlNodes nos;
  for (int i = 0; i < Colecao.Count(); ++i) nos.push_back(Observacao(*Colecao.Items(i)));
  return nos;
}

}  // namespace

// Returns null, meaning no group, before layout 4.00 (FVersao holds the version times 100) or when
// both texts are blank. Joining the two trimmed texts tests them at once: one filled value is
// enough to write the group, and then both fields are written as required, so the missing one is
// subject to the checks of AddNode.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarInfIntermed() {
  const TinfIntermed& intermed = FNFe->infIntermed;
  if (FVersao < 400 || (Trim(intermed.CNPJ) + Trim(intermed.idCadIntTran)).empty()) return nullptr;
  auto no = CreateElement("infIntermed");
  no->AppendChild(AddNode(tcStr, "YB02", "CNPJ", 14, 14, 1, intermed.CNPJ, "CNPJ do Intermediador da Transação"));
  no->AppendChild(AddNode(tcStr, "YB03", "idCadIntTran", 2, 60, 1, intermed.idCadIntTran,
                          "Nome do usuário ou identificação do perfil do vendedor no site do intermediador"));
  return no;
}

// Builds the group when at least one of its five sources has content. A single procRef with both
// texts blank is therefore enough, and the two text fields are optional so that they may be absent
// in that case.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarInfAdic() {
  const TInfAdic& infAdic = FNFe->InfAdic;
  // Trim serves only this test. The texts handed to AddNode below are the stored ones, with their
  // outer spaces.
  if (Trim(infAdic.infAdFisco).empty() && Trim(infAdic.infCpl).empty() && infAdic.obsCont.Count() == 0 &&
      infAdic.obsFisco.Count() == 0 && infAdic.procRef.Count() == 0)
    return nullptr;
  auto no = CreateElement("infAdic");
  no->AppendChild(AddNode(tcStr, "Z02", "infAdFisco", 1, 2000, 0, infAdic.infAdFisco,
                          "Informações adicionais de interesse do Fisco"));
  no->AppendChild(AddNode(tcStr, "Z03", "infCpl", 1, 5000, 0, infAdic.infCpl,
                          "Informações complementares de interesse do Contribuinte"));
  // The three lists must follow the two texts and keep this order, since the schema of the
  // document defines a sequence of elements.
  Anexar(*no, GerarInfAdicObsCont());
  Anexar(*no, GerarInfAdicObsFisco());
  Anexar(*no, GerarInfAdicProcRef());
  return no;
}

// The lambda binds the tag and field IDs of this list and is called inside GerarObservacoes,
// before this method returns, so capturing this is enough.
TNFeXmlNodes TNFeXmlWriter::GerarInfAdicObsCont() {
  return GerarObservacoes(*this, FNFe->InfAdic.obsCont, "obsCont", "Z04", "Observações de interesse do Contribuite",
                          [this](const TobsContCollectionItem& obs) {
                            return GerarObservacao("obsCont", obs.xCampo, obs.xTexto, "Z05", "Z06");
                          });
}

TNFeXmlNodes TNFeXmlWriter::GerarInfAdicObsFisco() {
  return GerarObservacoes(*this, FNFe->InfAdic.obsFisco, "obsFisco", "Z07", DSC_OBSFISCO,
                          [this](const TobsFiscoCollectionItem& obs) {
                            return GerarObservacao("obsFisco", obs.xCampo, obs.xTexto, "Z08", "Z09");
                          });
}

// Writes one observation for either list. The field name is an XML attribute and so does not pass
// through AddNode, which is why its length and emptiness are checked by hand here, while xTexto
// gets its limits in the AddNode call.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarObservacao(std::string_view Nome, const std::string& xCampo,
                                                             const std::string& xTexto, std::string_view IDCampo,
                                                             std::string_view IDTexto) {
  constexpr std::string_view descricaoCampo = "Identificação do Campo";
  auto no = CreateElement(Nome);
  // The attribute receives the stored text; only the checks use the trimmed copy. A name of 20
  // letters with a space on each side raises no length alert and is written with both spaces.
  no->SetAttribute("xCampo", xCampo);
  const std::string campo = Trim(xCampo);
  if (Length(campo) > 20) wAlerta(IDCampo, "xCampo", descricaoCampo, ERR_MSG_MAIOR);
  // Cannot fire together with the length alert above, since an empty text is never longer than 20.
  if (campo.empty()) wAlerta(IDCampo, "xCampo", descricaoCampo, ERR_MSG_VAZIO);
  no->AppendChild(AddNode(tcStr, IDTexto, "xTexto", 1, 60, 1, xTexto, "Conteúdo do Campo"));
  return no;
}

// Builds one procRef per process. The limit of 100 is checked after the loop, so alerts about
// single entries come before the one about their number, the reverse of the order in
// GerarObservacoes.
TNFeXmlNodes TNFeXmlWriter::GerarInfAdicProcRef() {
  const TprocRefCollection& processos = FNFe->InfAdic.procRef;
  TNFeXmlNodes nos;
  for (int i = 0; i < processos.Count(); ++i) {
    const TprocRefCollectionItem& p = *processos.Items(i);
    auto no = CreateElement("procRef");
    no->AppendChild(AddNode(tcStr, "Z11", "nProc", 1, 60, 1, p.nProc, "Identificador do processo ou ato concessório"));
    no->AppendChild(
        AddNode(tcStr, "Z12", "indProc", 1, 1, 1, indProcToStr(p.indProc), "Indicador da origem do processo"));
    // taNenhum stands for no act given, so the element is left out instead of being written with a
    // placeholder value.
    if (p.tpAto != TtpAto::taNenhum)
      no->AppendChild(AddNode(tcStr, "Z13", "tpAto", 2, 2, 0, tpAtoToStr(p.tpAto), "Tipo do Ato Concessório"));
    nos.push_back(std::move(no));
  }
  AlertaOcorrencias("Z10", "procRef", DSC_OBSFISCO, processos.Count(), 100);
  return nos;
}

// Chooses between two forms of the group. From layout 3.10 on it reads UFSaidaPais and
// xLocExporta; before that it reads UFembarq and xLocEmbarq. These are separate model fields, so
// data stored only in the pair of the other layout gives no group at all.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarExporta() {
  const TExporta& exporta = FNFe->exporta;
  if (FVersao >= 310) {
    // xLocDespacho is not part of the test: a dispatch place alone does not create the group.
    if ((Trim(exporta.UFSaidaPais) + Trim(exporta.xLocExporta)).empty()) return nullptr;
    auto no = CreateElement("exporta");
    no->AppendChild(AddNode(tcStr, "ZA02", "UFSaidaPais", 2, 2, 1, exporta.UFSaidaPais, DSC_UFEMBARQ));
    // Runs whenever the group is written, so a record with only the place filled has its blank
    // state checked too.
    if (!DFeUtil::ValidarUF(exporta.UFSaidaPais)) wAlerta("ZA02", "UFSaidaPais", DSC_UFEMBARQ, ERR_MSG_INVALIDO);
    no->AppendChild(AddNode(tcStr, "ZA03", "xLocExporta", 1, 60, 1, exporta.xLocExporta, DSC_XLOCEMBARQ));
    no->AppendChild(AddNode(tcStr, "ZA04", "xLocDespacho", 1, 60, 0, exporta.xLocDespacho, "Local de Despacho"));
    return no;
  }
  if ((Trim(exporta.UFembarq) + Trim(exporta.xLocEmbarq)).empty()) return nullptr;
  auto no = CreateElement("exporta");
  no->AppendChild(AddNode(tcStr, "ZA02", "UFEmbarq", 2, 2, 1, exporta.UFembarq, DSC_UFEMBARQ));
  if (!DFeUtil::ValidarUF(exporta.UFembarq)) wAlerta("ZA02", "UFEmbarq", DSC_UFEMBARQ, ERR_MSG_INVALIDO);
  no->AppendChild(AddNode(tcStr, "ZA03", "xLocEmbarq", 1, 60, 1, exporta.xLocEmbarq, DSC_XLOCEMBARQ));
  return no;
}

// All three fields are optional, so without this test a purchase with no data would leave an empty
// compra element.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarCompra() {
  const TCompra& compra = FNFe->compra;
  if ((Trim(compra.xNEmp) + Trim(compra.xPed) + Trim(compra.xCont)).empty()) return nullptr;
  auto no = CreateElement("compra");
  no->AppendChild(AddNode(tcStr, "ZB02", "xNEmp", 1, 22, 0, compra.xNEmp, "Nota de Empenho"));
  no->AppendChild(AddNode(tcStr, "ZB03", "xPed", 1, 60, 0, compra.xPed, DSC_XPED));
  no->AppendChild(AddNode(tcStr, "ZB04", "xCont", 1, 60, 0, compra.xCont, "Contrato"));
  return no;
}

// The harvest, the reference month, the daily supplies and the deductions decide whether the group
// exists. The totals do not: a record holding nothing but totals returns null.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarCana() {
  const Tcana& cana = FNFe->cana;
  if (Trim(cana.safra).empty() && Trim(cana.ref).empty() && cana.fordia.Count() == 0 && cana.deduc.Count() == 0)
    return nullptr;
  auto no = CreateElement("cana");
  no->AppendChild(AddNode(tcStr, "ZC02", "safra", 4, 9, 0, cana.safra, "Identificação da safra"));
  no->AppendChild(AddNode(tcStr, "ZC03", "ref", 4, 9, 0, cana.ref, "Mês e ano de referência"));
  Anexar(*no, GerarforDia());
  // The totals come from the model as stored. They are not summed from the forDia entries, so
  // whoever fills the model must keep both in agreement.
  no->AppendChild(AddNode(tcDe10, "ZC07", "qTotMes", 1, 21, 1, cana.qTotMes, "Quantidade Total do Mês"));
  no->AppendChild(AddNode(tcDe10, "ZC08", "qTotAnt", 1, 21, 1, cana.qTotAnt, "Quantidade Total Anterior"));
  no->AppendChild(AddNode(tcDe10, "ZC09", "qTotGer", 1, 21, 1, cana.qTotGer, "Quantidade Total Geral"));
  // The deductions sit between the quantities and the values, so this call cannot be merged with
  // the one for the daily supplies above.
  Anexar(*no, GerarDeduc());
  no->AppendChild(AddNode(tcDe2, "ZC13", "vFor", 1, 15, 1, cana.vFor, "Valor dos Fornecimentos"));
  no->AppendChild(AddNode(tcDe2, "ZC14", "vTotDed", 1, 15, 1, cana.vTotDed, "Valor Total da Dedução"));
  no->AppendChild(AddNode(tcDe2, "ZC15", "vLiqFor", 1, 15, 1, cana.vLiqFor, "Valor Líquido dos Fornecimentos"));
  return no;
}

// The limit of 31 allows one entry for each day of the longest month. Repeated days are not
// detected: two entries for day 5 give two forDia elements.
TNFeXmlNodes TNFeXmlWriter::GerarforDia() {
  const TForDiaCollection& dias = FNFe->cana.fordia;
  AlertaOcorrencias("ZC04", "forDia", "Grupo de Fornecimento diário de cana", dias.Count(), 31);
  TNFeXmlNodes nos;
  for (int i = 0; i < dias.Count(); ++i) {
    const TForDiaCollectionItem& dia = *dias.Items(i);
    auto no = CreateElement("forDia");
    // The day is an attribute and gets no range check here; 5 is written as "5", with no leading
    // zero.
    no->SetAttribute("dia", IntToStr(dia.dia));
    no->AppendChild(AddNode(tcDe10, "ZC06", "qtde", 11, 21, 1, dia.qtde, "Quantidade"));
    nos.push_back(std::move(no));
  }
  return nos;
}

// Returns one node per deduction for GerarCana to attach. The limit of 10 is checked first and, as
// with the daily supplies, drops no entry.
TNFeXmlNodes TNFeXmlWriter::GerarDeduc() {
  const TDeducCollection& deducoes = FNFe->cana.deduc;
  AlertaOcorrencias("ZC10", "deduc", "Grupo de Deduções – Taxas e Contribuições", deducoes.Count(), 10);
  TNFeXmlNodes nos;
  for (int i = 0; i < deducoes.Count(); ++i) {
    const TDeducCollectionItem& d = *deducoes.Items(i);
    auto no = CreateElement("deduc");
    no->AppendChild(AddNode(tcStr, "ZC11", "xDed", 1, 60, 1, d.xDed, "Descrição da Dedução"));
    no->AppendChild(AddNode(tcDe2, "ZC12", "vDed", 1, 15, 1, d.vDed, DSC_VDED));
    nos.push_back(std::move(no));
  }
  return nos;
}

// Needs layout 4.00 or later and a CNPJ. The contact data alone does not create the group, and
// once it exists the contact, e-mail and phone are all required.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarinfRespTec() {
  const TinfRespTec& resp = FNFe->infRespTec;
  if (FVersao < 400 || resp.CNPJ.empty()) return nullptr;
  auto no = CreateElement("infRespTec");
  no->AppendChild(AddNodeCNPJ("#82", resp.CNPJ, 1058, true));
  no->AppendChild(AddNode(tcStr, "#083", "xContato", 2, 60, 1, resp.xContato, "Nome da pessoa a ser contatada"));
  no->AppendChild(AddNode(tcStr, "#084", "email", 6, 60, 1, resp.email, DSC_EMAIL));
  no->AppendChild(AddNode(tcStr, "#085", "fone", 7, 12, 1, resp.fone, DSC_FONE));
  // The writer's own code, not the model's: the hash binds it to this key.
  if (FIdCSRT != 0 && !FCSRT.empty()) {
    no->AppendChild(AddNode(tcInt, "#086", "idCSRT", 2, 2, 1, FIdCSRT,
                            "Identificador do código de segurança do responsável técnico"));
    // The hash is computed from FCSRT and the access key, so FpChaveNFe must already hold the key
    // of this document when the method runs.
    no->AppendChild(AddNode(tcStr, "#087", "hashCSRT", 28, 28, 1, DFeUtil::CalcularHashCSRT(FCSRT, FpChaveNFe),
                            "Hash do token do código de segurança do responsável técnico"));
  }
  return no;
}

// Unlike the other builders it never returns null; the caller decides whether a protocol belongs
// in the output. Elements are filled through SetContent instead of AddNode, so this method adds no
// alerts of its own.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarProtNFe() {
  const TProcNFe& proc = FNFe->procNFe;
  const int cUF = FNFe->Ide.cUF;
  // Written as stored: no checks, no filtering, every element even when empty.
  auto no = CreateElement("protNFe");
  // Always a point and two decimals, whatever the locale: a version of 4 becomes "4.00".
  no->SetAttribute("versao", FloatToString(FNFe->infNFe.Versao, '.', "#0.00"));
  // The pointer refers to a child owned by the protNFe node, so it may be used only while that
  // node lives.
  TQuilXmlNode* infProt = no->AddChild("infProt");
  infProt->AddChild("tpAmb")->SetContent(TpAmbToStr(proc.tpAmb));
  infProt->AddChild("verAplic")->SetContent(proc.verAplic);
  infProt->AddChild("chNFe")->SetContent(proc.chNFe);
  // From layout 3.10 on the time carries a zone offset worked out from the state code of the
  // document. Earlier layouts have no offset, so the time itself is first adjusted to that state.
  infProt->AddChild("dhRecbto")
      ->SetContent(FVersao >= 310 ? DateTimeWithTimeZone(proc.dhRecbto, cUF)
                                  : DateTimeTodh(AjustarDataHoraParaUf(proc.dhRecbto, cUF)));
  infProt->AddChild("nProt")->SetContent(proc.nProt);
  infProt->AddChild("digVal")->SetContent(proc.digVal);
  infProt->AddChild("cStat")->SetContent(IntToStr(proc.cStat));
  infProt->AddChild("xMotivo")->SetContent(proc.xMotivo);
  return no;
}

}  // namespace quil
