/*
 * Reads the totals, transport, billing, payments, additional information and the remaining closing
 * groups of a document from the INI into the model. Single groups go through LerSecao, or through
 * LerSeExiste when an absent section is to be passed over. Numbered series go through LerSerie,
 * which asks for one entry after another until a probe key is missing, empty or the end mark.
 * Series append to the collection they are given, so reading twice into the same model would
 * double the entries. Parent groups and their series mostly have separate methods, and the caller
 * has to run both.
 */
#include "nfe/writer/ini/NFeIniReader.h"
#include "nfe/writer/ini/detail/CamposDocumento.h"
#include "nfe/writer/ini/detail/IniNFe.h"

namespace quil {

using namespace ini;

namespace {

// Fills a new entry of a series from Secao with Campos.
template <class TColecao, class FCampos>
void LerEntrada(const TIniLeitura& Ini, const std::string& Secao, TColecao& Colecao, FCampos&& Campos) {
  // The entry joins the collection as soon as New is called, so callers test the probe first;
  // testing afterwards would leave a blank entry behind.
  TLeitorCampos v(Ini, Secao);
  Campos(v, *Colecao.New());
}

// A series whose sections are Prefixo (or Alternativa) and the counter of
// the width, each read while its probe Chaves is neither "FIM" nor empty.
template <class TColecao, class FCampos>
void LerSerieSimples(const TIniLeitura& Ini, std::string_view Prefixo, std::string_view Alternativa, int Largura,
                     std::string_view Chaves, TColecao& Colecao, FCampos&& Campos) {
  LerSerie(Largura, [&](int n) {
    // The choice between the two names is made anew for each n, so one file may mix them. Series
    // with a single name pass it twice.
    const std::string secao =
        SecaoOuAlternativa(Ini, NomeSecao(Prefixo, n, Largura), NomeSecao(Alternativa, n, Largura));
    // The kFim default makes a missing section look like the end mark. If entries 1, 2 and 4
    // exist, n = 3 stops the series with two entries and 4 is not looked at.
    if (!Prossegue(Ini.Ler(secao, Chaves, kFim))) return false;
    LerEntrada(Ini, secao, Colecao, Campos);
    return true;
  });
}

}  // namespace

void TNFeIniReader::Ler_Total(const TIni& AINIRec, TTotal& Total) {
  // Total brings in the two reform totals as well, but not ISSQNtot and retTrib, which live in the
  // same model object and have their own methods.
  LerSecao(AINIRec, "Total", [&](auto& v) { CamposTotal(v, Total); });
  Ler_ISTot(AINIRec, Total.ISTot);
  Ler_IBSCBSTot(AINIRec, Total.IBSCBSTot);
}

void TNFeIniReader::Ler_TotalISSQNTot(const TIni& AINIRec, TISSQNtot& ISSQNtot) {
  LerSecao(AINIRec, "ISSQNtot", [&](auto& v) { CamposISSQNtot(v, ISSQNtot); });
}

void TNFeIniReader::Ler_TotalRetTributavel(const TIni& AINIRec, TretTrib& retTrib) {
  LerSecao(AINIRec, "retTrib", [&](auto& v) { CamposRetTrib(v, retTrib); });
}

void TNFeIniReader::Ler_Transportador(const TIni& AINIRec, TTransp& Transp) {
  LerSecao(AINIRec, SecaoOuAlternativa(AINIRec, "Transportador", "transp"),
           [&](auto& v) { CamposTransportador(v, Transp); });
  LerSerieSimples(AINIRec, "Reboque", "Reboque", 3, "placa", Transp.Reboque,
                  [](auto& v, auto& r) { CamposReboque(v, r); });

  LerSerie(3, [&](int n) {
    const std::string secao = SecaoOuAlternativa(AINIRec, NomeSecao("Volume", n, 3), NomeSecao("vol", n, 3));
    bool algum = false;
    // A volume has no single mandatory key, so one non-empty probe is enough. The default has to
    // be empty here: with kFim every missing volume would seem to have data and the series would
    // not end.
    for (const std::string_view chaves : kSondasVolume) algum = algum || !AINIRec.Ler(secao, chaves, "").empty();
    if (!algum) return false;
    // The reference stays in use while the seals are read; that loop adds only to vol.Lacres, not
    // to the volume collection.
    TVolCollectionItem& vol = *Transp.Vol.New();
    LerSecao(AINIRec, secao, [&](auto& v) { CamposVolume(v, vol); });
    // The seals count from 1 in every volume.
    LerSerie(3, [&](int s) {
      // The name carries both counters: the first seal of volume 2 is looked up with n = 2 and s =
      // 1.
      const std::string lacre = SecaoOuAlternativa(AINIRec, SecaoEntrada("lacres", n, s), SecaoEntrada("Lacre", n, s));
      std::string numero = AINIRec.Ler(lacre, "nLacre", kFim);
      // This ends the seals of the current volume only; the outer loop goes on to the next one.
      if (!Prossegue(numero)) return false;
      vol.Lacres.New()->nLacre = std::move(numero);
      return true;
    });
    return true;
  });
}

void TNFeIniReader::Ler_Fatura(const TIni& AINIRec, TFat& Fat) {
  LerSecao(AINIRec, SecaoOuAlternativa(AINIRec, "Fatura", "fat"), [&](auto& v) { CamposFatura(v, Fat); });
}

void TNFeIniReader::Ler_Duplicata(const TIni& AINIRec, TDupCollection& Dup) {
  // The probe names two keys, so an entry written with either of them is found.
  LerSerieSimples(AINIRec, "Duplicata", "dup", 3, "nDup|Numero", Dup, [](auto& v, auto& d) { CamposDuplicata(v, d); });
}

void TNFeIniReader::Ler_Pagamento(const TIni& AINIRec, TpagCollection& pag) {
  LerSerie(3, [&](int n) {
    const std::string secao = NomeSecao("pag", n, 3);
    if (!Prossegue(AINIRec.Ler(secao, "tpag", kFim))) return false;
    LerEntrada(AINIRec, secao, pag, [](auto& v, auto& p) { CamposPagamento(v, p); });
    // The change belongs to the payments; the last positive one counts.
    const Currency troco = LerValor(AINIRec.Ler(secao, "vTroco", ""), Currency());
    // A zero or missing change must not erase an earlier one: 5.00 followed by 0 stays 5.00.
    // Amounts are not added up, so 5.00 followed by 2.00 gives 2.00.
    if (troco > Currency()) pag.vTroco = troco;
    return true;
  });
}

void TNFeIniReader::Ler_InfIntermed(const TIni& AINIRec, TinfIntermed& infIntermed) {
  LerSecao(AINIRec, "infIntermed", [&](auto& v) { CamposInfIntermed(v, infIntermed); });
}

void TNFeIniReader::Ler_DadosAdicionais(const TIni& AINIRec, TInfAdic& InfAdic) {
  LerSecao(AINIRec, SecaoOuAlternativa(AINIRec, "DadosAdicionais", "infAdic"),
           [&](auto& v) { CamposDadosAdicionais(v, InfAdic); });
}

void TNFeIniReader::Ler_ObsContribuinte(const TIni& AINIRec, TobsContCollection& obsCont) {
  // The alternative InfAdic is used with a counter, which keeps it apart from the unnumbered
  // infAdic section of the additional data.
  LerSerieSimples(AINIRec, "obsCont", "InfAdic", 3, "xCampo|Campo", obsCont,
                  [](auto& v, auto& o) { CamposObservacao(v, o); });
}

void TNFeIniReader::Ler_ObsFisco(const TIni& AINIRec, TobsFiscoCollection& obsFisco) {
  LerSerieSimples(AINIRec, "obsFisco", "obsFisco", 3, "xCampo|Campo", obsFisco,
                  [](auto& v, auto& o) { CamposObservacao(v, o); });
}

void TNFeIniReader::Ler_ProcessoReferenciado(const TIni& AINIRec, TprocRefCollection& procRef) {
  LerSerieSimples(AINIRec, "procRef", "procRef", 3, "nProc", procRef, [](auto& v, auto& p) { CamposProcRef(v, p); });
}

void TNFeIniReader::Ler_Exportacao(const TIni& AINIRec, TExporta& exporta) {
  // The writer writes both states, the one of the older layouts empty in a
  // 4.00 document: an empty UFembarq gives way to UFSaidaPais, or such a
  // document would never read its export group back.
  std::string sonda = AINIRec.Ler("exporta", "UFembarq", "");
  // Only this second read defaults to kFim. If the first did, a file holding just UFSaidaPais
  // would yield the end mark at once and the fallback would not be tried.
  if (sonda.empty()) sonda = AINIRec.Ler("exporta", "UFSaidaPais", kFim);
  if (!Prossegue(sonda)) return;
  LerSecao(AINIRec, "exporta", [&](auto& v) { CamposExporta(v, exporta); });
}

void TNFeIniReader::Ler_Compra(const TIni& AINIRec, TCompra& compra) {
  // One of the three keys is enough to read the group; when all are empty, compra is left
  // untouched.
  if (AINIRec.Ler("compra", "xNEmp", "").empty() && AINIRec.Ler("compra", "xPed", "").empty() &&
      AINIRec.Ler("compra", "xCont", "").empty())
    return;
  LerSecao(AINIRec, "compra", [&](auto& v) { CamposCompra(v, compra); });
}

void TNFeIniReader::Ler_Cana(const TIni& AINIRec, Tcana& cana) {
  // Covers the single fields only; the days and the deductions are series filled by the two
  // methods below.
  LerSecao(AINIRec, "cana", [&](auto& v) { CamposCana(v, cana); });
}

void TNFeIniReader::Ler_CanaForDia(const TIni& AINIRec, TForDiaCollection& fordia) {
  LerSerieSimples(AINIRec, "forDia", "forDia", 3, "dia", fordia, [](auto& v, auto& d) { CamposForDia(v, d); });
}

void TNFeIniReader::Ler_CanaDeducao(const TIni& AINIRec, TDeducCollection& deduc) {
  LerSerieSimples(AINIRec, "deduc", "deduc", 3, "xDed", deduc, [](auto& v, auto& d) { CamposDeducao(v, d); });
}

void TNFeIniReader::Ler_InfNFeSupl(const TIni& AINIRec, TinfNFeSupl& infNFeSupl) {
  LerSeExiste(AINIRec, "infNFeSupl", [&](auto& v) { CamposInfNFeSupl(v, infNFeSupl); });
}

void TNFeIniReader::Ler_InfRespTec(const TIni& AINIRec, TinfRespTec& infRespTec) {
  LerSeExiste(AINIRec, "infRespTec", [&](auto& v) { CamposInfRespTec(v, infRespTec); });
}

void TNFeIniReader::Ler_Defensivo(const TIni& AINIRec, TdefensivoCollection& defensivo) {
  // The counter is 2 wide here, against 3 in the other series of this file. The width is part of
  // the section name, so changing it would look for different sections.
  LerSerieSimples(AINIRec, "defensivo", "defensivo", 2, "nReceituario", defensivo,
                  [](auto& v, auto& d) { CamposDefensivo(v, d); });
}

void TNFeIniReader::Ler_GuiaTransito(const TIni& AINIRec, TguiaTransito& guiaTransito) {
  LerSeExiste(AINIRec, "guiaTransito", [&](auto& v) { CamposGuiaTransito(v, guiaTransito); });
}

}  // namespace quil
