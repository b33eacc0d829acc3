/*
 * Writes the sections that follow the items: totals, transport, billing, payment, additional
 * information and the closing groups. A group that occurs once has a fixed section name; most
 * collections go through GravarSerieDocumento, which numbers one section per entry. Volumes and
 * payments walk their collections themselves, because they write something beyond the rows of an
 * entry. Some groups are tested by a field that marks them as filled, and the others go to
 * GravarSecao whatever they hold.
 */
#include "nfe/writer/ini/NFeIniWriter.h"
#include "nfe/writer/ini/detail/CamposDocumento.h"
#include "nfe/writer/ini/detail/IniNFe.h"

namespace quil {

using namespace ini;

namespace {

// Every entry of a document's series under Prefixo and its counter.
template <class TColecao, class FCampos>
void GravarSerieDocumento(TIniGravacao& Ini, const TColecao& Colecao, std::string_view Prefixo, int Largura,
                          FCampos&& Campos) {
  // No entry is filtered out, so an entry with blank fields still takes its counter and those
  // after it keep their position.
  GravarSerieCampos(
      Ini, Colecao, Largura, kTodas, [&](int n) { return NomeSecao(Prefixo, n, Largura); }, Campos);
}

}  // namespace

void TNFeIniWriter::Gerar_Total(TIni& AINIRec, const TTotal& Total) {
  // ISTot and IBSCBSTot belong to the same object but get sections of their own after it, each
  // tested by its own amount. With vIS at zero and vBCIBSCBS at 100, only the second follows.
  GravarSecao(AINIRec, "Total", [&](auto& v) { CamposTotal(v, Total); });
  if (Total.ISTot.vIS > 0) Gerar_ISTot(AINIRec, Total.ISTot);
  if (Total.IBSCBSTot.vBCIBSCBS > 0) Gerar_IBSCBSTot(AINIRec, Total.IBSCBSTot);
}

void TNFeIniWriter::Gerar_ISSQNtot(TIni& AINIRec, const TISSQNtot& ISSQNtot) {
  GravarSecao(AINIRec, "ISSQNtot", [&](auto& v) { CamposISSQNtot(v, ISSQNtot); });
}

void TNFeIniWriter::Gerar_RetTributo(TIni& AINIRec, const TretTrib& retTrib) {
  GravarSecao(AINIRec, "retTrib", [&](auto& v) { CamposRetTrib(v, retTrib); });
}

void TNFeIniWriter::Gerar_Transportador(TIni& AINIRec, const TTransp& Transp) {
  GravarSecao(AINIRec, "Transportador", [&](auto& v) { CamposTransportador(v, Transp); });
}

void TNFeIniWriter::Gerar_Reboque(TIni& AINIRec, const TReboqueCollection& Reboque) {
  GravarSerieDocumento(AINIRec, Reboque, "Reboque", 3, [](auto& v, const auto& r) { CamposReboque(v, r); });
}

void TNFeIniWriter::Gerar_Volume(TIni& AINIRec, const TVolCollection& Vol) {
  // Walks the volumes itself because each has a series of seals below it, named with the volume's
  // counter n.
  GravarSerie(Vol, 3, kTodas, [&](const TVolCollectionItem& vol, int n) {
    GravarSecao(AINIRec, NomeSecao("Volume", n, 3), [&](auto& v) { CamposVolume(v, vol); });
    GravarSerie(vol.Lacres, 3, kTodas, [&](const TLacresCollectionItem& lacre, int s) {
      // A seal is named by its volume's counter and its own: seal 2 of volume 1 has the counters 1
      // and 2. The seals count afresh in each volume, so both are needed. With a single key, it is
      // written straight to the file, without a Campos walk.
      AINIRec.Gravar(SecaoEntrada("Lacre", n, s), "nLacre", lacre.nLacre);
    });
  });
}

void TNFeIniWriter::Gerar_Fatura(TIni& AINIRec, const TFat& Fat) {
  GravarSecao(AINIRec, "Fatura", [&](auto& v) { CamposFatura(v, Fat); });
}

void TNFeIniWriter::Gerar_Duplicata(TIni& AINIRec, const TDupCollection& Dup) {
  GravarSerieDocumento(AINIRec, Dup, "Duplicata", 3, [](auto& v, const auto& d) { CamposDuplicata(v, d); });
}

// The change goes with the last payment; without payments there is no
// section to hold it (a section without name is no section to any reader).
void TNFeIniWriter::Gerar_Pagamento(TIni& AINIRec, const TpagCollection& pag) {
  std::string ultima;
  GravarSerie(pag, 3, kTodas, [&](const TpagCollectionItem& p, int n) {
    // The name is kept outside the lambda and replaced at each turn, so after three payments it is
    // that of the third.
    ultima = NomeSecao("pag", n, 3);
    GravarSecao(AINIRec, ultima, [&](auto& v) { CamposPagamento(v, p); });
  });
  // vTroco is a field of the collection and not of a payment, so CamposPagamento has no row for
  // it. It can be written only after the walk, when the last section is known.
  if (!ultima.empty()) AINIRec.Gravar(ultima, "vTroco", GravarValor(pag.vTroco));
}

void TNFeIniWriter::Gerar_InfIntermediario(TIni& AINIRec, const TinfIntermed& infIntermed) {
  GravarSecao(AINIRec, "infIntermed", [&](auto& v) { CamposInfIntermed(v, infIntermed); });
}

void TNFeIniWriter::Gerar_DadosAdicionais(TIni& AINIRec, const TInfAdic& InfAdic) {
  GravarSecao(AINIRec, "DadosAdicionais", [&](auto& v) { CamposDadosAdicionais(v, InfAdic); });
}

void TNFeIniWriter::Gerar_InfAdicionaisContribuinte(TIni& AINIRec, const TobsContCollection& obsCont) {
  GravarSerieDocumento(AINIRec, obsCont, "InfAdic", 3, [](auto& v, const auto& o) { CamposObservacao(v, o); });
}

void TNFeIniWriter::Gerar_InfAdicionaisFisco(TIni& AINIRec, const TobsFiscoCollection& obsFisco) {
  // These observations have the same rows as those of the taxpayer above; only the prefix
  // separates the two series.
  GravarSerieDocumento(AINIRec, obsFisco, "ObsFisco", 3, [](auto& v, const auto& o) { CamposObservacao(v, o); });
}

void TNFeIniWriter::Gerar_ProcRef(TIni& AINIRec, const TprocRefCollection& procRef) {
  GravarSerieDocumento(AINIRec, procRef, "procRef", 3, [](auto& v, const auto& p) { CamposProcRef(v, p); });
}

void TNFeIniWriter::Gerar_Exporta(TIni& AINIRec, const TExporta& exporta) {
  // Either state is enough to write the section; it is skipped only when both are empty.
  if (exporta.UFembarq.empty() && exporta.UFSaidaPais.empty()) return;
  GravarSecao(AINIRec, "Exporta", [&](auto& v) { CamposExporta(v, exporta); });
}

void TNFeIniWriter::Gerar_Compra(TIni& AINIRec, const TCompra& compra) {
  // xNEmp decides alone, so xPed or xCont without it does not bring the section.
  if (compra.xNEmp.empty()) return;
  GravarSecao(AINIRec, "Compra", [&](auto& v) { CamposCompra(v, compra); });
}

void TNFeIniWriter::Gerar_Cana(TIni& AINIRec, const Tcana& cana) {
  // Holds just the group's own keys. The days and the deductions are series with the two methods
  // below, which this one does not call, so the caller has to.
  GravarSecao(AINIRec, "cana", [&](auto& v) { CamposCana(v, cana); });
}

void TNFeIniWriter::Gerar_ForDia(TIni& AINIRec, const TForDiaCollection& fordia) {
  GravarSerieDocumento(AINIRec, fordia, "forDia", 3, [](auto& v, const auto& d) { CamposForDia(v, d); });
}

void TNFeIniWriter::Gerar_Deducao(TIni& AINIRec, const TDeducCollection& deduc) {
  GravarSerieDocumento(AINIRec, deduc, "deduc", 3, [](auto& v, const auto& d) { CamposDeducao(v, d); });
}

void TNFeIniWriter::Gerar_infNFeSupl(TIni& AINIRec, const TinfNFeSupl& infNFeSupl) {
  GravarSecao(AINIRec, "infNFeSupl", [&](auto& v) { CamposInfNFeSupl(v, infNFeSupl); });
}

void TNFeIniWriter::Gerar_infRespTec(TIni& AINIRec, const TinfRespTec& infRespTec) {
  GravarSecao(AINIRec, "infRespTec", [&](auto& v) { CamposInfRespTec(v, infRespTec); });
}

void TNFeIniWriter::Gerar_Defensivo(TIni& AINIRec, const TdefensivoCollection& defensivo) {
  // The counter has two digits here, while the other series of the document have three.
  GravarSerieDocumento(AINIRec, defensivo, "defensivo", 2, [](auto& v, const auto& d) { CamposDefensivo(v, d); });
}

void TNFeIniWriter::Gerar_GuiaTransito(TIni& AINIRec, const TguiaTransito& guiaTransito) {
  // tpgNenhum means that there is no guide, so the remaining fields are not looked at.
  if (guiaTransito.tpGuia == TtpGuia::tpgNenhum) return;
  GravarSecao(AINIRec, "guiaTransito", [&](auto& v) { CamposGuiaTransito(v, guiaTransito); });
}

void TNFeIniWriter::Gerar_ProcNFe(TIni& AINIRec, const TProcNFe& procNFe) {
  // The protocol number marks a note that has an answer from the tax authority; without it the
  // section is left out, even if cStat or xMotivo is filled.
  if (procNFe.nProt.empty()) return;
  GravarSecao(AINIRec, "procNFe", [&](auto& v) { CamposProcNFe(v, procNFe); });
}

}  // namespace quil
