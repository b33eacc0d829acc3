/*
 * Gives the coded fields scoped enumerations and declares the functions that turn members into
 * text, and text back into members. Each enumeration takes one byte and numbers its members from 0
 * in order of declaration, so an ordinal is a position and need not equal the code written in the
 * document. Writers take a member and return a string of their own; readers take a text and report
 * through ok whether it was understood. Layouts lead on to services and schemas, and versions also
 * convert to numbers. Nothing here holds state, so the declared functions impose no order of
 * calls.
 */
#pragma once
// Codes of the NF-e and NFC-e documents, of their event details, and of the
// layouts, services, schemas and versions the component works with.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "nfe/model/ConversaoDFe.h"

namespace quil {

// Event details.

enum class TqmtTipoAutor : std::uint8_t {
  taEmpresaEmitente,
  taEmpresaDestinataria,
  taEmpresa,
  // The NF-e layout gives the tax authority code 5 and leaves out 4, while this ordinal is 3. A
  // cast therefore does not yield the code; go through TipoAutorToStr.
  taFisco,
  taRFB,
  taOutros
};

// The "not informed" member comes last, so a zero-initialised value means taNaoPermite, a definite
// refusal. Set taNaoInformar explicitly where the field was not given.
enum class TAutorizacao : std::uint8_t { taNaoPermite, taPermite, taNaoInformar };

enum class TtpMotivo : std::uint8_t { tmNaoEncontrado, tmRecusa, tmInexistente, tmOutro };

// Identification and operation.

enum class TqmtFinalidadeNFe : std::uint8_t { fnNormal, fnComplementar, fnAjuste, fnDevolucao, fnCredito, fnDebito };

enum class TqmtDestinoOperacao : std::uint8_t { doInterna, doInterestadual, doExterior };

enum class TqmtConsumidorFinal : std::uint8_t { cfNao, cfConsumidorFinal };

enum class TqmtPresencaComprador : std::uint8_t {
  pcNao,
  pcPresencial,
  pcInternet,
  pcTeleatendimento,
  pcEntregaDomicilio,
  pcPresencialForaEstabelecimento,
  pcOutros
};

// The member for no operation takes ordinal 0 and pushes the other two up by one: the layout's
// code 0, without an intermediary, is ordinal 1 here.
enum class TindIntermed : std::uint8_t { iiSemOperacao, iiOperacaoSemIntermediador, iiOperacaoComIntermediador };

// The order is tied to TqmtIndicadorPagamentoArrayStrings, which is indexed by ordinal: ipPrazo is
// 1 and picks "1", ipNenhum is 3 and picks the empty string. A member added here needs its string
// at the same position, or later codes shift and the last index runs past the array.
enum class TqmtIndicadorPagamento : std::uint8_t { ipVista, ipPrazo, ipOutras, ipNenhum };

// Items.

enum class TqmtIndicadorTotal : std::uint8_t { itSomaTotalNFe, itNaoSomaTotalNFe };

// Zero is ieRelevante, not ieNenhum, so an absent indicator has to be set on purpose.
enum class TqmtIndEscala : std::uint8_t { ieRelevante, ieNaoRelevante, ieNenhum };

enum class TqmtTipoViaTransp : std::uint8_t {
  // The layout counts transport routes from 1, so this first member is ordinal 0 but code 1.
  tvMaritima,
  tvFluvial,
  tvLacustre,
  tvAerea,
  tvPostal,
  tvFerroviaria,
  tvRodoviaria,
  tvConduto,
  tvMeiosProprios,
  tvEntradaSaidaFicta,
  tvCourier,
  tvEmMaos,
  tvPorReboque
};

enum class TqmtTipoIntermedio : std::uint8_t { tiContaPropria, tiContaOrdem, tiEncomenda };

enum class TqmtTipoOperacao : std::uint8_t { toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros };

enum class TqmtCondicaoVeiculo : std::uint8_t { cvAcabado, cvInacabado, cvSemiAcabado };

enum class TqmtTipoArma : std::uint8_t { taUsoPermitido, taUsoRestrito };

// References.

enum class TqmtECFModRef : std::uint8_t { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };

enum class TqmtIndicadorProcesso : std::uint8_t {
  ipSEFAZ,
  ipJusticaFederal,
  ipJusticaEstadual,
  ipSecexRFB,
  ipCONFAZ,
  ipOutros
};

// Here the empty choice comes first, so a zero-initialised value already means that no act was
// given.
enum class TtpAto : std::uint8_t {
  taNenhum,
  taTermoAcordo,
  taRegimeEspecial,
  taAutorizacaoEspecifica,
  taAjusteSNIEF,
  taConvenioICMS
};

// Transport and payment.

enum class TqmtModalidadeFrete : std::uint8_t {
  mfContaEmitente,
  mfContaDestinatario,
  mfContaTerceiros,
  mfProprioRemetente,
  mfProprioDestinatario,
  // The ordinal is 5, but the layout's code for no freight is 9; the codes between are skipped.
  mfSemFrete
};

enum class TqmtFormaPagamento : std::uint8_t {
  fpDinheiro,
  fpCheque,
  fpCartaoCredito,
  fpCartaoDebito,
  fpCreditoLoja,
  fpValeAlimentacao,
  fpValeRefeicao,
  fpValePresente,
  fpValeCombustivel,
  fpDuplicataMercantil,
  fpBoletoBancario,
  fpDepositoBancario,
  fpPagamentoInstantaneo,
  fpTransfBancario,
  fpProgramaFidelidade,
  fpSemPagamento,
  fpRegimeEspecial,
  // The catch-all is not the last member: it is ordinal 17, and three more follow. A loop over the
  // payment forms must run to fpFalhaHardware, which is 20.
  fpOutro,
  fpPagamentoInstantaneoEstatico,
  fpCreditoEmLojaPorDevolucao,
  fpFalhaHardware
};

// May hold the ordinal 255 (the brand was not given).
enum class TqmtBandeiraCartao : std::uint8_t {
  // Named members run from 0 to 27. The fixed underlying type makes 255 a valid value of the
  // enumeration too, so check the range before using a brand as a table index, and give a switch a
  // path for it.
  bcVisa,
  bcMasterCard,
  bcAmericanExpress,
  bcSorocred,
  bcDinersClub,
  bcElo,
  bcHipercard,
  bcAura,
  bcCabal,
  bcAlelo,
  bcBanesCard,
  bcCalCard,
  bcCredz,
  bcDiscover,
  bcGoodCard,
  bcGreenCard,
  bcHiper,
  bcJcB,
  bcMais,
  bcMaxVan,
  bcPolicard,
  bcRedeCompras,
  bcSodexo,
  bcValeCard,
  bcVerocheque,
  bcVR,
  bcTicket,
  bcOutros
};

// Security code administration of the NFC-e.
enum class TqmtIndOperacao : std::uint8_t { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };

// Configuration and activity of the component.

enum class TForcarGeracaoTag : std::uint8_t { fgtNunca, fgtSomenteProducao, fgtSomenteHomologacao, fgtSempre };

enum class TStatusQuilNFe : std::uint8_t {
  // Being ordinal 0, idle is also what a zero-initialised status reads as.
  stIdle,
  stNFeStatusServico,
  stNFeRecepcao,
  stNFeRetRecepcao,
  stNFeConsulta,
  stNFeCancelamento,
  stNFeInutilizacao,
  stNFeRecibo,
  stNFeCadastro,
  stNFeEmail,
  stNFeCCe,
  stNFeEvento,
  stConsNFeDest,
  stDownloadNFe,
  stAdmCSCNFCe,
  stDistDFeInt,
  stEnvioWebService
};

// Layouts, schemas and versions.

enum class TLayOut : std::uint8_t {
  LayNfeRecepcao,
  LayNfeRetRecepcao,
  LayNfeCancelamento,
  LayNfeInutilizacao,
  LayNfeConsulta,
  LayNfeStatusServico,
  LayNfeCadastro,
  LayNFeCCe,
  LayNFeEvento,
  LayNFeEventoAN,
  LayNFeConsNFeDest,
  LayNFeDownloadNFe,
  LayNfeAutorizacao,
  LayNfeRetAutorizacao,
  LayAdministrarCSCNFCe,
  LayDistDFeInt,
  LayNFCeEPEC,
  LayNFeURLQRCode,
  LayURLConsultaNFe,
  LayURLConsultaNFCe
};

enum class TSchemaNFe : std::uint8_t {
  // The error member is ordinal 0, so a schema that was never set reads as an error and not as a
  // real schema.
  schErro,
  schNfe,
  // The mixed case after "sch" matters, because a schema's name is the member's name without that
  // prefix: this one stands for "cancNFe". Tidying the spelling would break that correspondence.
  schcancNFe,
  schInutNFe,
  schEnvCCe,
  schEnvEventoCancNFe,
  schEnvConfRecebto,
  schEnvEPEC,
  schconsReciNFe,
  schconsSitNFe,
  schconsStatServ,
  schconsCad,
  schenvEvento,
  schconsNFeDest,
  schdownloadNFe,
  schretEnviNFe,
  schadmCscNFCe,
  schdistDFeInt,
  scheventoEPEC,
  schCancSubst,
  schPedProrrog1,
  schPedProrrog2,
  schCanPedProrrog1,
  schCanPedProrrog2,
  schManifDestConfirmacao,
  schManifDestCiencia,
  schManifDestDesconhecimento,
  schManifDestOperNaoRealizada,
  schCompEntrega,
  schCancCompEntrega,
  schAtorInteressadoNFe,
  schInsucessoEntregaNFe,
  schCancInsucessoEntregaNFe,
  schConcFinanceira,
  schCancConcFinanceira
};

// The fiscal model numbers are 55 for NF-e and 65 for NFC-e, while the ordinals are 0 and 1, so
// never cast between them.
enum class TqmtModeloDF : std::uint8_t { moNFe, moNFCe };

enum class TqmtVersaoDF : std::uint8_t { ve200, ve300, ve310, ve400 };

enum class TqmtVersaoQrCode : std::uint8_t { veqr000, veqr100, veqr200, veqr300 };

// The codes of the payment indicator, indexed by the member.
inline constexpr std::array<std::string_view, 4> TqmtIndicadorPagamentoArrayStrings{"0", "1", "2", ""};

// The NF-e's own event codes; "110112" reads as teCancSubst.
TqmtTpEvento StrToTpEventoNFe(bool& ok, std::string_view texto);

// In each reader below, ok is a non-const reference: the caller must pass a variable and test it
// before using the result. Most of these enumerations have no member for an unknown code, so the
// returned member alone cannot show a failure.
std::string TipoAutorToStr(TqmtTipoAutor valor);
TqmtTipoAutor StrToTipoAutor(bool& ok, std::string_view texto);
std::string AutorizacaoToStr(TAutorizacao valor);
TAutorizacao StrToAutorizacao(bool& ok, std::string_view texto);
std::string tpMotivoToStr(TtpMotivo valor);
TtpMotivo StrTotpMotivo(bool& ok, std::string_view texto);
std::string FinNFeToStr(TqmtFinalidadeNFe valor);
TqmtFinalidadeNFe StrToFinNFe(bool& ok, std::string_view texto);
std::string DestinoOperacaoToStr(TqmtDestinoOperacao valor);
TqmtDestinoOperacao StrToDestinoOperacao(bool& ok, std::string_view texto);
std::string ConsumidorFinalToStr(TqmtConsumidorFinal valor);
TqmtConsumidorFinal StrToConsumidorFinal(bool& ok, std::string_view texto);
std::string PresencaCompradorToStr(TqmtPresencaComprador valor);
TqmtPresencaComprador StrToPresencaComprador(bool& ok, std::string_view texto);
std::string IndIntermedToStr(TindIntermed valor);
TindIntermed StrToIndIntermed(bool& ok, std::string_view texto);
// An empty text can be a proper code here, since ipNenhum's entry in the array above is "". Do not
// take emptiness for an error.
std::string IndpagToStr(TqmtIndicadorPagamento valor);
TqmtIndicadorPagamento StrToIndpag(bool& ok, std::string_view texto);
std::string indTotToStr(TqmtIndicadorTotal valor);
TqmtIndicadorTotal StrToindTot(bool& ok, std::string_view texto);
std::string IndEscalaToStr(TqmtIndEscala valor);
TqmtIndEscala StrToIndEscala(bool& ok, std::string_view texto);
std::string TipoViaTranspToStr(TqmtTipoViaTransp valor);
TqmtTipoViaTransp StrToTipoViaTransp(bool& ok, std::string_view texto);
std::string TipoIntermedioToStr(TqmtTipoIntermedio valor);
TqmtTipoIntermedio StrToTipoIntermedio(bool& ok, std::string_view texto);
std::string tpOPToStr(TqmtTipoOperacao valor);
TqmtTipoOperacao StrTotpOP(bool& ok, std::string_view texto);
std::string condVeicToStr(TqmtCondicaoVeiculo valor);
TqmtCondicaoVeiculo StrTocondVeic(bool& ok, std::string_view texto);
std::string tpArmaToStr(TqmtTipoArma valor);
TqmtTipoArma StrTotpArma(bool& ok, std::string_view texto);
std::string ECFModRefToStr(TqmtECFModRef valor);
TqmtECFModRef StrToECFModRef(bool& ok, std::string_view texto);
std::string indProcToStr(TqmtIndicadorProcesso valor);
TqmtIndicadorProcesso StrToindProc(bool& ok, std::string_view texto);
// The origin as the printed form names it ("JUSTIÇA FEDERAL").
std::string indProcToDescrStr(TqmtIndicadorProcesso valor);
std::string tpAtoToStr(TtpAto valor);
TtpAto StrTotpAto(bool& ok, std::string_view texto);
std::string modFreteToStr(TqmtModalidadeFrete valor);
TqmtModalidadeFrete StrTomodFrete(bool& ok, std::string_view texto);
std::string FormaPagamentoToStr(TqmtFormaPagamento valor);
TqmtFormaPagamento StrToFormaPagamento(bool& ok, std::string_view texto);
std::string BandeiraCartaoToStr(TqmtBandeiraCartao valor);
TqmtBandeiraCartao StrToBandeiraCartao(bool& ok, std::string_view texto);
std::string IndOperacaoToStr(TqmtIndOperacao valor);
TqmtIndOperacao StrToIndOperacao(bool& ok, std::string_view texto);
std::string LayOutToServico(TLayOut valor);
TLayOut ServicoToLayOut(bool& ok, std::string_view texto);
// There is no ok parameter, so the result itself is all a caller can test; compare it with schErro
// before asking for a schema name.
TSchemaNFe LayOutToSchema(TLayOut valor);
// The schema's name ("consStatServ"): the member's name less "sch".
std::string SchemaNFeToStr(TSchemaNFe valor);
// The stem of an event's schema file ("e110111"); "" for other schemas.
std::string SchemaEventoToStr(TSchemaNFe valor);
std::string ModeloDFToStr(TqmtModeloDF valor);
TqmtModeloDF StrToModeloDF(bool& ok, std::string_view texto);
// The model's name in paths, service look-ups and messages: "NFe" or "NFCe".
std::string ModeloDFToPrefixo(TqmtModeloDF valor);

std::string VersaoDFToStr(TqmtVersaoDF valor);
// The value 3.1 has no exact binary form, so compare members, not these doubles, when testing for
// a version.
double VersaoDFToDbl(TqmtVersaoDF valor);
// Every number below 3 is version 2.00; only a NaN reports ok = false.
TqmtVersaoDF DblToVersaoDF(bool& ok, double versao);

std::string VersaoQrCodeToStr(TqmtVersaoQrCode valor);
double VersaoQrCodeToDbl(TqmtVersaoQrCode valor);

}  // namespace quil
