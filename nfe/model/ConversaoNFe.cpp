/*
 * Translates the values of an NF-e or NFC-e document between enum members and the text or number
 * used in XML, service names, schema names and versions. Simple codes go through a constexpr table
 * that a pair of functions passes to EnumeradoToStr and StrToEnumerado. Values that need more than
 * a table have a switch or index arithmetic: layouts map to schemas, schemas to names cut from
 * their member names, and versions to doubles. A layout leads to both a service name and a schema,
 * while the schema of a single event is named separately through its event code.
 */
#include "nfe/model/ConversaoNFe.h"

#include "nfe/model/Conversao.h"

namespace quil {
namespace {

// Only the events an NF-e can carry; other kinds' codes read as teNaoMapeado.
constexpr auto kTpEventoNFe = [] {
  using enum TqmtTpEvento;
  // Some codes mean different events in different document kinds. "110112" gives teCancSubst here,
  // while TqmtTpEventoString also lists it for teEncerramento, so searching that shared array by
  // text would be ambiguous. An event newly allowed for this kind needs a row here besides its
  // entry in the shared array, or it can be written but not recognized when read.
  return std::to_array<TCodigo<TqmtTpEvento>>({{"-99999", teNaoMapeado},
                                               {"110110", teCCe},
                                               {"110111", teCancelamento},
                                               {"110112", teCancSubst},
                                               {"110140", teEPECNFe},
                                               {"111500", tePedProrrog1},
                                               {"111501", tePedProrrog2},
                                               {"111502", teCanPedProrrog1},
                                               {"111503", teCanPedProrrog2},
                                               {"210200", teManifDestConfirmacao},
                                               {"210210", teManifDestCiencia},
                                               {"210220", teManifDestDesconhecimento},
                                               {"210240", teManifDestOperNaoRealizada},
                                               {"610600", teRegistroCTe},
                                               {"610614", teMDFeAutorizadoComCTe},
                                               {"790700", teAverbacaoExportacao},
                                               {"990900", teVistoriaSuframa},
                                               {"990910", teConfInternalizacao},
                                               {"110180", teComprEntrega},
                                               {"610554", teRegPasAutMDFeComCte},
                                               {"610510", teRegPasNfeProMDFe},
                                               {"610615", teCancelamentoMDFeAutComCTe},
                                               {"610610", teMDFeAutorizado},
                                               {"110130", teComprEntregaNFe},
                                               {"110131", teCancComprEntregaNFe},
                                               {"110150", teAtorInteressadoNFe},
                                               {"610130", teComprEntregaCTe},
                                               {"610131", teCancComprEntregaCTe},
                                               {"610601", teCTeCancelado},
                                               {"110192", teInsucessoEntregaNFe},
                                               {"110193", teCancInsucessoEntregaNFe},
                                               {"610514", teRegPasNfeProMDFeCte},
                                               {"610500", teRegistroPassagemNFe},
                                               {"110750", teConcFinanceira},
                                               {"110751", teCancConcFinanceira},
                                               {"510630", teRegistroPassagemMDFe}});
}();

// The codes skip "4", "7" and "8", so they cannot be computed from a member's position. There is
// no row for empty text either, so an absent author has no member of its own.
constexpr auto kTipoAutor = [] {
  using enum TqmtTipoAutor;
  return std::to_array<TCodigo<TqmtTipoAutor>>({{"1", taEmpresaEmitente},
                                                {"2", taEmpresaDestinataria},
                                                {"3", taEmpresa},
                                                {"5", taFisco},
                                                {"6", taRFB},
                                                {"9", taOutros}});
}();

constexpr auto kAutorizacao = [] {
  using enum TAutorizacao;
  // Empty text is a third answer, taNaoInformar, apart from "0" for not allowed. Writing it back
  // gives nothing, so a document that was silent about the authorization stays silent.
  return std::to_array<TCodigo<TAutorizacao>>({{"0", taNaoPermite}, {"1", taPermite}, {"", taNaoInformar}});
}();

constexpr auto kTpMotivo = [] {
  using enum TtpMotivo;
  // The reasons run from "1" to "4" without a row for absence; tmOutro is a stated reason and does
  // not stand for a missing one.
  return std::to_array<TCodigo<TtpMotivo>>(
      {{"1", tmNaoEncontrado}, {"2", tmRecusa}, {"3", tmInexistente}, {"4", tmOutro}});
}();

constexpr auto kFinNFe = [] {
  using enum TqmtFinalidadeNFe;
  // Purposes are numbered from "1", so neither "0" nor empty text has a row. A document read
  // without a purpose is not covered by this table.
  return std::to_array<TCodigo<TqmtFinalidadeNFe>>(
      {{"1", fnNormal}, {"2", fnComplementar}, {"3", fnAjuste}, {"4", fnDevolucao}, {"5", fnCredito}, {"6", fnDebito}});
}();

constexpr auto kDestinoOperacao = [] {
  using enum TqmtDestinoOperacao;
  // The three destinations tell apart an operation inside the state, between states and abroad,
  // numbered from "1". There is no "0" row, unlike the consumer and presence tables that follow.
  return std::to_array<TCodigo<TqmtDestinoOperacao>>({{"1", doInterna}, {"2", doInterestadual}, {"3", doExterior}});
}();

constexpr auto kConsumidorFinal = [] {
  using enum TqmtConsumidorFinal;
  // "0" is a stated no and is written as such; the table has no row for an indicator that is
  // absent.
  return std::to_array<TCodigo<TqmtConsumidorFinal>>({{"0", cfNao}, {"1", cfConsumidorFinal}});
}();

constexpr auto kPresencaComprador = [] {
  using enum TqmtPresencaComprador;
  // The codes run from "0" to "5" and then jump to "9" for the remaining cases, so pcOutros must
  // not be treated as the number after pcPresencialForaEstabelecimento. A further kind of presence
  // needs its own row, since no arithmetic yields its code.
  return std::to_array<TCodigo<TqmtPresencaComprador>>({{"0", pcNao},
                                                        {"1", pcPresencial},
                                                        {"2", pcInternet},
                                                        {"3", pcTeleatendimento},
                                                        {"4", pcEntregaDomicilio},
                                                        {"5", pcPresencialForaEstabelecimento},
                                                        {"9", pcOutros}});
}();

constexpr auto kIndIntermed = [] {
  using enum TindIntermed;
  // Empty text and "0" are different answers: the first says that the indicator does not apply,
  // the second that the operation had no intermediary. Merging them would write a "0" into
  // documents that must leave the indicator out.
  return std::to_array<TCodigo<TindIntermed>>(
      {{"", iiSemOperacao}, {"0", iiOperacaoSemIntermediador}, {"1", iiOperacaoComIntermediador}});
}();

// An unknown code does not add to the total.
constexpr auto kIndTot = [] {
  using enum TqmtIndicadorTotal;
  // Both answers are written out explicitly, "0" and "1". The member for "0" is the one that keeps
  // an item's value out of the sum.
  return std::to_array<TCodigo<TqmtIndicadorTotal>>({{"0", itNaoSomaTotalNFe}, {"1", itSomaTotalNFe}});
}();

constexpr auto kIndEscala = [] {
  using enum TqmtIndEscala;
  // The indicator is a letter, "S" or "N", and ieNenhum stands for one that was not given. It is
  // written as empty text, so it is not mistaken for a stated "N".
  return std::to_array<TCodigo<TqmtIndEscala>>({{"S", ieRelevante}, {"N", ieNaoRelevante}, {"", ieNenhum}});
}();

constexpr auto kTipoViaTransp = [] {
  using enum TqmtTipoViaTransp;
  // These codes have no leading zero: the table holds "1", not "01", although it reaches "13". The
  // payment and card tables below pad theirs to two digits, and the width is part of the text, so
  // a code must not be formatted the same way for all of them.
  return std::to_array<TCodigo<TqmtTipoViaTransp>>({{"1", tvMaritima},
                                                    {"2", tvFluvial},
                                                    {"3", tvLacustre},
                                                    {"4", tvAerea},
                                                    {"5", tvPostal},
                                                    {"6", tvFerroviaria},
                                                    {"7", tvRodoviaria},
                                                    {"8", tvConduto},
                                                    {"9", tvMeiosProprios},
                                                    {"10", tvEntradaSaidaFicta},
                                                    {"11", tvCourier},
                                                    {"12", tvEmMaos},
                                                    {"13", tvPorReboque}});
}();

constexpr auto kTipoIntermedio = [] {
  using enum TqmtTipoIntermedio;
  // The codes start at "1", so there is no text for an import form left unstated.
  return std::to_array<TCodigo<TqmtTipoIntermedio>>({{"1", tiContaPropria}, {"2", tiContaOrdem}, {"3", tiEncomenda}});
}();

constexpr auto kTpOP = [] {
  using enum TqmtTipoOperacao;
  // The row for "0", toOutros, comes last although its number is the lowest. The pairing in each
  // row decides the code, so the order of the rows must not be read as the numbering.
  return std::to_array<TCodigo<TqmtTipoOperacao>>(
      {{"1", toVendaConcessionaria}, {"2", toFaturamentoDireto}, {"3", toVendaDireta}, {"0", toOutros}});
}();

constexpr auto kCondVeic = [] {
  using enum TqmtCondicaoVeiculo;
  // The three finishing states are numbered from "1"; a zero or empty text names none of them.
  return std::to_array<TCodigo<TqmtCondicaoVeiculo>>({{"1", cvAcabado}, {"2", cvInacabado}, {"3", cvSemiAcabado}});
}();

constexpr auto kTpArma = [] {
  using enum TqmtTipoArma;
  // "0" is the permitted-use weapon, a real classification. Code that treats zero as not filled in
  // would drop it.
  return std::to_array<TCodigo<TqmtTipoArma>>({{"0", taUsoPermitido}, {"1", taUsoRestrito}});
}();

constexpr auto kECFModRef = [] {
  using enum TqmtECFModRef;
  // The codes mix a digit and a capital letter, such as "2B", so they have to stay text and cannot
  // pass through a number. Empty text has its own member for a reference without a model.
  return std::to_array<TCodigo<TqmtECFModRef>>(
      {{"", ECFModRefVazio}, {"2B", ECFModRef2B}, {"2C", ECFModRef2C}, {"2D", ECFModRef2D}});
}();

constexpr auto kIndProc = [] {
  using enum TqmtIndicadorProcesso;
  // The codes run from "0" to "4" and then jump to "9". These are the stored codes; the readable
  // names of the same members come from indProcToDescrStr.
  return std::to_array<TCodigo<TqmtIndicadorProcesso>>({{"0", ipSEFAZ},
                                                        {"1", ipJusticaFederal},
                                                        {"2", ipJusticaEstadual},
                                                        {"3", ipSecexRFB},
                                                        {"4", ipCONFAZ},
                                                        {"9", ipOutros}});
}();

constexpr auto kTpAto = [] {
  using enum TtpAto;
  // The leading zero in "08" belongs to the code, so passing it through an integer would give "8",
  // which has no row. The empty text pairs with taNenhum, so a process without an act writes
  // nothing.
  return std::to_array<TCodigo<TtpAto>>({{"", taNenhum},
                                         {"08", taTermoAcordo},
                                         {"10", taRegimeEspecial},
                                         {"12", taAutorizacaoEspecifica},
                                         {"14", taAjusteSNIEF},
                                         {"15", taConvenioICMS}});
}();

constexpr auto kModFrete = [] {
  using enum TqmtModalidadeFrete;
  return std::to_array<TCodigo<TqmtModalidadeFrete>>({{"0", mfContaEmitente},
                                                      {"1", mfContaDestinatario},
                                                      {"2", mfContaTerceiros},
                                                      {"3", mfProprioRemetente},
                                                      {"4", mfProprioDestinatario},
                                                      {"9", mfSemFrete}});
}();

constexpr auto kFormaPagamento = [] {
  using enum TqmtFormaPagamento;
  // Codes are two digits wide, and "06" to "09" have no row. "20" to "22" stand after "99", so
  // neither the last row nor the highest code can be taken as the newest form or as the catch-all:
  // the catch-all is fpOutro, "99".
  return std::to_array<TCodigo<TqmtFormaPagamento>>({{"01", fpDinheiro},
                                                     {"02", fpCheque},
                                                     {"03", fpCartaoCredito},
                                                     {"04", fpCartaoDebito},
                                                     {"05", fpCreditoLoja},
                                                     {"10", fpValeAlimentacao},
                                                     {"11", fpValeRefeicao},
                                                     {"12", fpValePresente},
                                                     {"13", fpValeCombustivel},
                                                     {"14", fpDuplicataMercantil},
                                                     {"15", fpBoletoBancario},
                                                     {"16", fpDepositoBancario},
                                                     {"17", fpPagamentoInstantaneo},
                                                     {"18", fpTransfBancario},
                                                     {"19", fpProgramaFidelidade},
                                                     {"90", fpSemPagamento},
                                                     {"98", fpRegimeEspecial},
                                                     {"99", fpOutro},
                                                     {"20", fpPagamentoInstantaneoEstatico},
                                                     {"21", fpCreditoEmLojaPorDevolucao},
                                                     {"22", fpFalhaHardware}});
}();

constexpr auto kBandeiraCartao = [] {
  using enum TqmtBandeiraCartao;
  // The last row pairs empty text with a value outside the named brands, for a payment where no
  // brand was given. It is not the same as bcOutros, which is written as "99". Code that switches
  // over the brands has to allow for the unnamed value.
  return std::to_array<TCodigo<TqmtBandeiraCartao>>({{"01", bcVisa},
                                                     {"02", bcMasterCard},
                                                     {"03", bcAmericanExpress},
                                                     {"04", bcSorocred},
                                                     {"05", bcDinersClub},
                                                     {"06", bcElo},
                                                     {"07", bcHipercard},
                                                     {"08", bcAura},
                                                     {"09", bcCabal},
                                                     {"10", bcAlelo},
                                                     {"11", bcBanesCard},
                                                     {"12", bcCalCard},
                                                     {"13", bcCredz},
                                                     {"14", bcDiscover},
                                                     {"15", bcGoodCard},
                                                     {"16", bcGreenCard},
                                                     {"17", bcHiper},
                                                     {"18", bcJcB},
                                                     {"19", bcMais},
                                                     {"20", bcMaxVan},
                                                     {"21", bcPolicard},
                                                     {"22", bcRedeCompras},
                                                     {"23", bcSodexo},
                                                     {"24", bcValeCard},
                                                     {"25", bcVerocheque},
                                                     {"26", bcVR},
                                                     {"27", bcTicket},
                                                     {"99", bcOutros},
                                                     {"", NaoInformado<TqmtBandeiraCartao>}});
}();

constexpr auto kIndOperacao = [] {
  using enum TqmtIndOperacao;
  // Consulting, requesting and revoking a CSC are told apart by "1", "2" and "3", with no row for
  // an operation that was not chosen.
  return std::to_array<TCodigo<TqmtIndOperacao>>({{"1", ioConsultaCSC}, {"2", ioNovoCSC}, {"3", ioRevogaCSC}});
}();

// The three event layouts share one service, which reads back as the last.
// The URL layouts are no service.
constexpr auto kServico = [] {
  using enum TLayOut;
  // Reading "RecepcaoEvento" gives LayNFeEventoAN even if LayNFeCCe was what produced the text, so
  // a layout does not survive a round trip through its service name. Keep the three rows in this
  // order, since the answer depends on it. Text and member names do not have to agree:
  // "NfeConsultaProtocolo" belongs to LayNfeConsulta.
  return std::to_array<TCodigo<TLayOut>>({{"NfeRecepcao", LayNfeRecepcao},
                                          {"NfeRetRecepcao", LayNfeRetRecepcao},
                                          {"NfeCancelamento", LayNfeCancelamento},
                                          {"NfeInutilizacao", LayNfeInutilizacao},
                                          {"NfeConsultaProtocolo", LayNfeConsulta},
                                          {"NfeStatusServico", LayNfeStatusServico},
                                          {"NfeConsultaCadastro", LayNfeCadastro},
                                          {"RecepcaoEvento", LayNFeCCe},
                                          {"RecepcaoEvento", LayNFeEvento},
                                          {"RecepcaoEvento", LayNFeEventoAN},
                                          {"NfeConsultaDest", LayNFeConsNFeDest},
                                          {"NfeDownloadNF", LayNFeDownloadNFe},
                                          {"NfeAutorizacao", LayNfeAutorizacao},
                                          {"NfeRetAutorizacao", LayNfeRetAutorizacao},
                                          {"AdministrarCSCNFCe", LayAdministrarCSCNFCe},
                                          {"NFeDistribuicaoDFe", LayDistDFeInt},
                                          {"EventoEPEC", LayNFCeEPEC}});
}();

constexpr auto kSchemaEvento = [] {
  using enum TSchemaNFe;
  // Each text is the letter e followed by an event code, for instance "e110110" for the correction
  // letter, whose event is "110110" in kTpEventoNFe. Several event codes found there have no row
  // here, such as "610600", so knowing an event does not mean that it has a schema in this table.
  // An event that gains a schema needs its own row.
  return std::to_array<TCodigo<TSchemaNFe>>({{"e110110", schEnvCCe},
                                             {"e110111", schcancNFe},
                                             {"e110112", schCancSubst},
                                             {"e110140", schEnvEPEC},
                                             {"e111500", schPedProrrog1},
                                             {"e111501", schPedProrrog2},
                                             {"e111502", schCanPedProrrog1},
                                             {"e111503", schCanPedProrrog2},
                                             {"e210200", schManifDestConfirmacao},
                                             {"e210210", schManifDestCiencia},
                                             {"e210220", schManifDestDesconhecimento},
                                             {"e210240", schManifDestOperNaoRealizada},
                                             {"e110130", schCompEntrega},
                                             {"e110131", schCancCompEntrega},
                                             {"e110150", schAtorInteressadoNFe},
                                             {"e110192", schInsucessoEntregaNFe},
                                             {"e110193", schCancInsucessoEntregaNFe},
                                             {"e110750", schConcFinanceira},
                                             {"e110751", schCancConcFinanceira}});
}();

constexpr auto kModeloDF = [] {
  using enum TqmtModeloDF;
  // The model numbers "55" and "65" are the text of the document model. The name prefix for the
  // same two members comes from ModeloDFToPrefixo instead.
  return std::to_array<TCodigo<TqmtModeloDF>>({{"55", moNFe}, {"65", moNFCe}});
}();

constexpr auto kVersaoDF = [] {
  using enum TqmtVersaoDF;
  // The text has two decimals, "3.10" rather than "3.1". Formatting the double from VersaoDFToDbl
  // with default settings would lose the final zero, so text for a document should come from this
  // table.
  return std::to_array<TCodigo<TqmtVersaoDF>>({{"2.00", ve200}, {"3.00", ve300}, {"3.10", ve310}, {"4.00", ve400}});
}();

constexpr auto kVersaoQrCode = [] {
  using enum TqmtVersaoQrCode;
  // The text is a bare digit although the member names carry three: veqr200 is "2", not "200" or
  // "2.00".
  return std::to_array<TCodigo<TqmtVersaoQrCode>>({{"0", veqr000}, {"1", veqr100}, {"2", veqr200}, {"3", veqr300}});
}();

// The rows are derived from TqmtIndicadorPagamentoArrayStrings instead of being written here, so a
// payment indicator's text is changed in that array and both directions follow it.
constexpr auto kIndPag = TabelaDoArray<TqmtIndicadorPagamento>(TqmtIndicadorPagamentoArrayStrings);

// The member names of TSchemaNFe; a schema's name is its member's name less
// the "sch" prefix.
constexpr std::array<std::string_view, 35> kNomesSchemaNFe{"schErro",
                                                           "schNfe",
                                                           "schcancNFe",
                                                           "schInutNFe",
                                                           "schEnvCCe",
                                                           "schEnvEventoCancNFe",
                                                           "schEnvConfRecebto",
                                                           "schEnvEPEC",
                                                           "schconsReciNFe",
                                                           "schconsSitNFe",
                                                           "schconsStatServ",
                                                           "schconsCad",
                                                           "schenvEvento",
                                                           "schconsNFeDest",
                                                           "schdownloadNFe",
                                                           "schretEnviNFe",
                                                           "schadmCscNFCe",
                                                           "schdistDFeInt",
                                                           "scheventoEPEC",
                                                           "schCancSubst",
                                                           "schPedProrrog1",
                                                           "schPedProrrog2",
                                                           "schCanPedProrrog1",
                                                           "schCanPedProrrog2",
                                                           "schManifDestConfirmacao",
                                                           "schManifDestCiencia",
                                                           "schManifDestDesconhecimento",
                                                           "schManifDestOperNaoRealizada",
                                                           "schCompEntrega",
                                                           "schCancCompEntrega",
                                                           "schAtorInteressadoNFe",
                                                           "schInsucessoEntregaNFe",
                                                           "schCancInsucessoEntregaNFe",
                                                           "schConcFinanceira",
                                                           "schCancConcFinanceira"};

}  // namespace

// The signature matches TStrToTpEvento, the function pointer type kept by the per-kind parser
// registry. Changing the parameters or the return type would stop it from being used as a parser
// there.
TqmtTpEvento StrToTpEventoNFe(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kTpEventoNFe); }

std::string TipoAutorToStr(TqmtTipoAutor valor) { return EnumeradoToStr(valor, kTipoAutor); }
TqmtTipoAutor StrToTipoAutor(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kTipoAutor); }

// Because taNaoInformar has a row with empty text, an empty result is a proper answer here and
// must not be handled as a failed conversion.
std::string AutorizacaoToStr(TAutorizacao valor) { return EnumeradoToStr(valor, kAutorizacao); }
TAutorizacao StrToAutorizacao(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kAutorizacao); }

std::string tpMotivoToStr(TtpMotivo valor) { return EnumeradoToStr(valor, kTpMotivo); }
TtpMotivo StrTotpMotivo(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kTpMotivo); }

std::string FinNFeToStr(TqmtFinalidadeNFe valor) { return EnumeradoToStr(valor, kFinNFe); }
TqmtFinalidadeNFe StrToFinNFe(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kFinNFe); }

std::string DestinoOperacaoToStr(TqmtDestinoOperacao valor) { return EnumeradoToStr(valor, kDestinoOperacao); }
TqmtDestinoOperacao StrToDestinoOperacao(bool& ok, std::string_view texto) {
  return StrToEnumerado(ok, texto, kDestinoOperacao);
}

std::string ConsumidorFinalToStr(TqmtConsumidorFinal valor) { return EnumeradoToStr(valor, kConsumidorFinal); }
TqmtConsumidorFinal StrToConsumidorFinal(bool& ok, std::string_view texto) {
  return StrToEnumerado(ok, texto, kConsumidorFinal);
}

std::string PresencaCompradorToStr(TqmtPresencaComprador valor) { return EnumeradoToStr(valor, kPresencaComprador); }
TqmtPresencaComprador StrToPresencaComprador(bool& ok, std::string_view texto) {
  return StrToEnumerado(ok, texto, kPresencaComprador);
}

std::string IndIntermedToStr(TindIntermed valor) { return EnumeradoToStr(valor, kIndIntermed); }
TindIntermed StrToIndIntermed(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kIndIntermed); }

// Goes through the derived kIndPag table; the reading function below uses the same one, so the two
// directions cannot drift apart.
std::string IndpagToStr(TqmtIndicadorPagamento valor) { return EnumeradoToStr(valor, kIndPag); }
TqmtIndicadorPagamento StrToIndpag(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kIndPag); }

std::string indTotToStr(TqmtIndicadorTotal valor) { return EnumeradoToStr(valor, kIndTot); }
TqmtIndicadorTotal StrToindTot(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kIndTot); }

std::string IndEscalaToStr(TqmtIndEscala valor) { return EnumeradoToStr(valor, kIndEscala); }
TqmtIndEscala StrToIndEscala(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kIndEscala); }

std::string TipoViaTranspToStr(TqmtTipoViaTransp valor) { return EnumeradoToStr(valor, kTipoViaTransp); }
TqmtTipoViaTransp StrToTipoViaTransp(bool& ok, std::string_view texto) {
  return StrToEnumerado(ok, texto, kTipoViaTransp);
}

std::string TipoIntermedioToStr(TqmtTipoIntermedio valor) { return EnumeradoToStr(valor, kTipoIntermedio); }
TqmtTipoIntermedio StrToTipoIntermedio(bool& ok, std::string_view texto) {
  return StrToEnumerado(ok, texto, kTipoIntermedio);
}

std::string tpOPToStr(TqmtTipoOperacao valor) { return EnumeradoToStr(valor, kTpOP); }
TqmtTipoOperacao StrTotpOP(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kTpOP); }

std::string condVeicToStr(TqmtCondicaoVeiculo valor) { return EnumeradoToStr(valor, kCondVeic); }
TqmtCondicaoVeiculo StrTocondVeic(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kCondVeic); }

std::string tpArmaToStr(TqmtTipoArma valor) { return EnumeradoToStr(valor, kTpArma); }
TqmtTipoArma StrTotpArma(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kTpArma); }

std::string ECFModRefToStr(TqmtECFModRef valor) { return EnumeradoToStr(valor, kECFModRef); }
TqmtECFModRef StrToECFModRef(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kECFModRef); }

std::string indProcToStr(TqmtIndicadorProcesso valor) { return EnumeradoToStr(valor, kIndProc); }
TqmtIndicadorProcesso StrToindProc(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kIndProc); }

// Gives a label for people to read, not the code: ipSecexRFB gives "SECEX / RFB" here and "3" from
// indProcToStr. StrToindProc does not read these labels, so they must not be stored in the
// document's code field.
std::string indProcToDescrStr(TqmtIndicadorProcesso valor) {
  using enum TqmtIndicadorProcesso;
  switch (valor) {
    case ipSEFAZ:
      return "SEFAZ";
    case ipJusticaFederal:
      // The label holds a letter outside ASCII, so its bytes depend on the encoding in use, and
      // its length in bytes need not equal its number of letters.
      return "JUSTIÇA FEDERAL";
    case ipJusticaEstadual:
      return "JUSTIÇA ESTADUAL";
    case ipSecexRFB:
      return "SECEX / RFB";
    case ipCONFAZ:
      return "CONFAZ";
    case ipOutros:
      return "OUTROS";
  }
  // Reached for a value that none of the cases names. A member added to the enum without a case
  // also ends here, with an empty label.
  return {};
}

std::string tpAtoToStr(TtpAto valor) { return EnumeradoToStr(valor, kTpAto); }
TtpAto StrTotpAto(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kTpAto); }

std::string modFreteToStr(TqmtModalidadeFrete valor) { return EnumeradoToStr(valor, kModFrete); }
TqmtModalidadeFrete StrTomodFrete(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kModFrete); }

std::string FormaPagamentoToStr(TqmtFormaPagamento valor) { return EnumeradoToStr(valor, kFormaPagamento); }
TqmtFormaPagamento StrToFormaPagamento(bool& ok, std::string_view texto) {
  return StrToEnumerado(ok, texto, kFormaPagamento);
}

// A brand that was not given is written as empty text through the table's last row, so the caller
// can leave the element out by testing for an empty result.
std::string BandeiraCartaoToStr(TqmtBandeiraCartao valor) { return EnumeradoToStr(valor, kBandeiraCartao); }
TqmtBandeiraCartao StrToBandeiraCartao(bool& ok, std::string_view texto) {
  return StrToEnumerado(ok, texto, kBandeiraCartao);
}

std::string IndOperacaoToStr(TqmtIndOperacao valor) { return EnumeradoToStr(valor, kIndOperacao); }
TqmtIndOperacao StrToIndOperacao(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kIndOperacao); }

// The URL layouts have no row, because they name web addresses and not a service to call. The
// three event layouts give the same name, so the result alone does not tell a caller which of them
// was asked for.
std::string LayOutToServico(TLayOut valor) { return EnumeradoToStr(valor, kServico); }
// Meant for service names that belong to one layout. For the shared event service the result names
// one of three candidates, so a caller that knows which event layout it is using should keep that
// value.
TLayOut ServicoToLayOut(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kServico); }

// Chooses the schema for the message of a layout. Several layouts may share a schema, so the
// mapping cannot be reversed. Both enums are opened in the same scope, which compiles while none
// of their member names coincide.
TSchemaNFe LayOutToSchema(TLayOut valor) {
  using enum TLayOut;
  using enum TSchemaNFe;
  switch (valor) {
    // The older reception layout and the authorization layout validate against the same document
    // schema, although kServico gives them different service names.
    case LayNfeRecepcao:
    case LayNfeAutorizacao:
      return schNfe;
    case LayNfeRetRecepcao:
      return schconsReciNFe;
    case LayNfeCancelamento:
      return schcancNFe;
    case LayNfeInutilizacao:
      return schInutNFe;
    case LayNfeConsulta:
      return schconsSitNFe;
    case LayNfeStatusServico:
      return schconsStatServ;
    case LayNfeCadastro:
      return schconsCad;
    // These three share the envelope schema of an event. The schema for the content of one event
    // is named through SchemaEventoToStr from its own member, such as schCancSubst for "e110112".
    case LayNFeCCe:
    case LayNFeEvento:
    case LayNFeEventoAN:
      return schenvEvento;
    case LayNFeConsNFeDest:
      return schconsNFeDest;
    case LayNFeDownloadNFe:
      return schdownloadNFe;
    case LayNfeRetAutorizacao:
      return schretEnviNFe;
    case LayAdministrarCSCNFCe:
      return schadmCscNFCe;
    case LayDistDFeInt:
      return schdistDFeInt;
    case LayNFCeEPEC:
      return scheventoEPEC;
    // A URL layout sends no message, so it has no schema. Listing these members, in place of a
    // default label, keeps the switch complete and lets a compiler point out a newly added layout.
    case LayNFeURLQRCode:
    case LayURLConsultaNFe:
    case LayURLConsultaNFCe:
      break;
  }
  // schErro is the answer for no schema, not an exception, so the caller has to test for it.
  // SchemaNFeToStr would turn it into the ordinary-looking name "Erro".
  return schErro;
}

// Uses the member's ordinal as an index into kNomesSchemaNFe, so that array must follow the
// declaration order of TSchemaNFe exactly. A member inserted in the enum but not at the same place
// in the array would shift the names after it without a compile error.
std::string SchemaNFeToStr(TSchemaNFe valor) {
  const std::size_t i = Ordinal(valor);
  // Cutting three characters removes the prefix: entry 4, "schEnvCCe", gives "EnvCCe". The index
  // is unsigned, so one comparison guards the array, and a value past its end gives an empty name.
  // The remaining letters keep their case, so "schconsCad" becomes "consCad".
  return i < kNomesSchemaNFe.size() ? std::string(kNomesSchemaNFe[i].substr(3)) : std::string();
}

// Finds a name for event schemas alone. A general schema such as schNfe has no row in
// kSchemaEvento; its name comes from SchemaNFeToStr.
std::string SchemaEventoToStr(TSchemaNFe valor) { return EnumeradoToStr(valor, kSchemaEvento); }

std::string ModeloDFToStr(TqmtModeloDF valor) { return EnumeradoToStr(valor, kModeloDF); }
TqmtModeloDF StrToModeloDF(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kModeloDF); }

// Tests for moNFCe alone, so any other value gets "NFe". A third model added to the enum would
// take that prefix until it is handled here.
std::string ModeloDFToPrefixo(TqmtModeloDF valor) { return valor == TqmtModeloDF::moNFCe ? "NFCe" : "NFe"; }

std::string VersaoDFToStr(TqmtVersaoDF valor) { return EnumeradoToStr(valor, kVersaoDF); }

// Gives the version as a number for comparison. 2, 3 and 4 are exact in a double, but 3.1 is the
// nearest double, slightly above the decimal value, and DblToVersaoDF sets its boundary with that
// in mind.
double VersaoDFToDbl(TqmtVersaoDF valor) {
  using enum TqmtVersaoDF;
  switch (valor) {
    case ve200:
      return 2;
    case ve300:
      return 3;
    case ve310:
      return 3.1;
    case ve400:
      return 4;
  }
  // A value outside the four versions gives 0. DblToVersaoDF accepts that 0 as ve200 with ok true,
  // so the failure would not show after a round trip.
  return 0;
}

// Sorts a number into a range and does not demand an exact version: 3.05 gives ve300, 3.5 gives
// ve310 and 5 gives ve400. Anything below 3, zero and negatives included, gives ve200. A true ok
// therefore means that the input was a number, not that such a version exists.
TqmtVersaoDF DblToVersaoDF(bool& ok, double versao) {
  using enum TqmtVersaoDF;
  // 3.1 in extended precision lies just below the double 3.1, so the double
  // that VersaoDFToDbl gives for 3.10 reads back as 3.10.
  constexpr long double k310 = 3.1L;
  // Widening is exact, so v keeps the rounding of the double it came from. A value that was once a
  // float stays too low: 3.1f is about 3.0999999, which falls below k310 and reads as ve300. Where
  // long double is no wider than double, both sides are equal and >= still gives ve310.
  const long double v = versao;
  // Set before the tests because each of them returns at once; the single failure path below turns
  // it off again.
  ok = true;
  if (v == 2 || v < 3) return ve200;
  if (v >= 3 && v < k310) return ve300;
  if (v >= k310 && v < 4) return ve310;
  if (v >= 4) return ve400;
  // The ranges above cover every ordered value, infinities included, and a NaN fails each
  // comparison. The returned ve310 is then a filler, and the caller must look at ok before using
  // it.
  ok = false;  // NaN
  return ve310;
}

std::string VersaoQrCodeToStr(TqmtVersaoQrCode valor) { return EnumeradoToStr(valor, kVersaoQrCode); }

// Uses the ordinal itself as the version number, so veqr200 yields 2 on condition that the members
// are declared from veqr000 upward without gaps. Reordering them would change the numbers
// silently, while the text from kVersaoQrCode would stay right.
double VersaoQrCodeToDbl(TqmtVersaoQrCode valor) {
  const std::size_t i = Ordinal(valor);
  // The upper limit is veqr300. A member declared after it would give 0, the same number as
  // veqr000, until the limit is moved, so a caller cannot tell an unexpected value from version 0.
  return i <= Ordinal(TqmtVersaoQrCode::veqr300) ? static_cast<double>(i) : 0;
}

}  // namespace quil
