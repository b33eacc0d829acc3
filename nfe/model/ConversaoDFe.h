#pragma once
// Codes shared by every fiscal document kind: environment, emission, print
// layout, direction, recipient indicators, the distribution-service summaries,
// the state codes and the event codes with their per-kind parser registry.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "xml/TipoCampo.h"  // TqmtTipoCampo, offered with these tables

namespace quil {

enum class TqmtTipoAmbiente : std::uint8_t { taProducao, taHomologacao };

enum class TqmtTipoEmissao : std::uint8_t {
  teNormal,
  teContingencia,
  teSCAN,
  teDPEC,
  teFSDA,
  teSVCAN,
  teSVCRS,
  teSVCSP,
  teOffLine
};

enum class TqmtTipoImpressao : std::uint8_t {
  tiSemGeracao,
  tiRetrato,
  tiPaisagem,
  tiSimplificado,
  tiNFCe,
  tiMsgEletronica
};

enum class TqmtProcessoEmissao : std::uint8_t {
  peAplicativoContribuinte,
  peAvulsaFisco,
  peAvulsaContribuinte,
  peContribuinteAplicativoFisco
};

enum class TqmtTipoNFe : std::uint8_t { tnEntrada, tnSaida };

enum class TqmtindIEDest : std::uint8_t { inContribuinte, inIsento, inNaoContribuinte };

enum class TtpIntegra : std::uint8_t { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };

// A yes/no indicator whose absence is meaningful.
enum class TIndicadorEx : std::uint8_t { tieNenhum, tieSim, tieNao };

// snNaoLido: the situation of a document that could not be read, which no
// text names (StrToSituacaoDFe never gives it): an unread document is never
// shown as authorized, nor as anything the authority said.
enum class TSituacaoDFe : std::uint8_t { snAutorizado, snDenegado, snCancelado, snEncerrado, snNaoLido };

enum class TqmteModal : std::uint8_t { mdRodoviario, mdAereo, mdAquaviario, mdFerroviario, mdDutoviario, mdMultimodal };

enum class TSchemaDFe : std::uint8_t {
  schresNFe,
  schresEvento,
  schprocNFe,
  schprocEventoNFe,
  schresCTe,
  schprocCTe,
  schprocCTeOS,
  schprocEventoCTe,
  schresMDFe,
  schprocMDFe,
  schprocEventoMDFe,
  schresBPe,
  schprocBPe,
  schprocEventoBPe,
  schprocGTVe,
  schprocCTeSimp
};

// When the generator writes the signature group.
enum class TqmtTagAssinatura : std::uint8_t { taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada };

// Events of every document kind; several kinds reuse a code for different
// events, so text-to-event goes through the parser of the document's kind.
enum class TqmtTpEvento : std::uint8_t {
  teNaoMapeado,
  teCCe,
  teCancelamento,
  teManifDestConfirmacao,
  teManifDestCiencia,
  teManifDestDesconhecimento,
  teManifDestOperNaoRealizada,
  teEncerramento,
  teEPEC,
  teInclusaoCondutor,
  teMultiModal,
  teRegistroPassagem,
  teRegistroPassagemBRId,
  teEPECNFe,
  teRegistroCTe,
  teRegistroPassagemNFeCancelado,
  teRegistroPassagemNFeRFID,
  teCTeCancelado,
  teMDFeCancelado,
  teVistoriaSuframa,
  tePedProrrog1,
  tePedProrrog2,
  teCanPedProrrog1,
  teCanPedProrrog2,
  teEventoFiscoPP1,
  teEventoFiscoPP2,
  teEventoFiscoCPP1,
  teEventoFiscoCPP2,
  teRegistroPassagemNFe,
  teConfInternalizacao,
  teCTeAutorizado,
  teMDFeAutorizado,
  tePrestDesacordo,
  teGTV,
  teMDFeAutorizado2,
  teNaoEmbarque,
  teMDFeCancelado2,
  teMDFeAutorizadoComCTe,
  teRegPasNfeProMDFe,
  teRegPasNfeProMDFeCte,
  teRegPasAutMDFeComCte,
  teCancelamentoMDFeAutComCTe,
  teAverbacaoExportacao,
  teAutCteComplementar,
  teCancCteComplementar,
  teCTeSubstituicao,
  teCTeAnulacao,
  teLiberacaoEPEC,
  teLiberacaoPrazoCanc,
  teAutorizadoRedespacho,
  teautorizadoRedespIntermed,
  teAutorizadoSubcontratacao,
  teautorizadoServMultimodal,
  teCancSubst,
  teAlteracaoPoltrona,
  teComprEntrega,
  teCancComprEntrega,
  teInclusaoDFe,
  teAutorizadoSubstituicao,
  teAutorizadoAjuste,
  teLiberacaoPrazoCancelado,
  tePagamentoOperacao,
  teExcessoBagagem,
  teEncerramentoFisco,
  teComprEntregaNFe,
  teCancComprEntregaNFe,
  teAtorInteressadoNFe,
  teComprEntregaCTe,
  teCancComprEntregaCTe,
  teConfirmaServMDFe,
  teAlteracaoPagtoServMDFe,
  teCancPrestDesacordo,
  teInsucessoEntregaCTe,
  teCancInsucessoEntregaCTe,
  teInsucessoEntregaNFe,
  teCancInsucessoEntregaNFe,
  teConcFinanceira,
  teCancConcFinanceira,
  teRegistroPassagemMDFe
};

// State codes of the federative units and their abbreviations, row by row.
inline constexpr std::array<int, 27> DFeUFCodigo{12, 27, 16, 13, 29, 23, 53, 32, 52, 21, 51, 50, 31, 15,
                                                 25, 41, 26, 22, 33, 24, 43, 11, 14, 42, 35, 28, 17};
inline constexpr std::array<std::string_view, 27> DFeUF{"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO",
                                                        "MA", "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI",
                                                        "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};

// The code of each event, indexed by the member.
inline constexpr std::array<std::string_view, 79> TqmtTpEventoString{
    "-99999", "110110", "110111", "210200", "210210", "210220", "210240", "110112", "110113", "110114",
    "110160", "310620", "510620", "110140", "610600", "610501", "610550", "610601", "610611", "990900",
    "111500", "111501", "111502", "111503", "411500", "411501", "411502", "411503", "610500", "990910",
    "000000", "610610", "610110", "110170", "310610", "110115", "310611", "610614", "610510", "610514",
    "610554", "610615", "790700", "240130", "240131", "240140", "240150", "240160", "240170", "440130",
    "440140", "440150", "440160", "110112", "110116", "110180", "110181", "110115", "240140", "240150",
    "240170", "110116", "110117", "310112", "110130", "110131", "110150", "610130", "610131", "110117",
    "110118", "610111", "110190", "110191", "110192", "110193", "110750", "110751", "510630"};

std::string TpAmbToStr(TqmtTipoAmbiente valor);
TqmtTipoAmbiente StrToTpAmb(bool& ok, std::string_view texto);
std::string TpEmisToStr(TqmtTipoEmissao valor);
TqmtTipoEmissao StrToTpEmis(bool& ok, std::string_view texto);
std::string TpImpToStr(TqmtTipoImpressao valor);
TqmtTipoImpressao StrToTpImp(bool& ok, std::string_view texto);
std::string procEmiToStr(TqmtProcessoEmissao valor);
TqmtProcessoEmissao StrToprocEmi(bool& ok, std::string_view texto);
std::string tpNFToStr(TqmtTipoNFe valor);
TqmtTipoNFe StrToTpNF(bool& ok, std::string_view texto);
std::string indIEDestToStr(TqmtindIEDest valor);
TqmtindIEDest StrToindIEDest(bool& ok, std::string_view texto);
std::string tpIntegraToStr(TtpIntegra valor);
TtpIntegra StrTotpIntegra(bool& ok, std::string_view texto);
std::string TIndicadorExToStr(TIndicadorEx valor);
TIndicadorEx StrToTIndicadorEx(bool& ok, std::string_view texto);

TSituacaoDFe StrToSituacaoDFe(bool& ok, std::string_view texto);
TqmteModal StrToTpModal(bool& ok, std::string_view texto);
// From a schema attribute such as a schema file name ("resNFe_v1.01.xsd");
// raises Exception when no member is named after it.
TSchemaDFe StrToSchemaDFe(std::string_view texto);

// "" for a code that is not a state's.
std::string CUFtoUF(int codigo);

std::string TpEventoToStr(TqmtTpEvento valor);
// The event's name ("Cancelamento"); the sub-folder that stores its files.
std::string TpEventoToDescStr(TqmtTpEvento valor);

// Reads the event codes of one document kind.
using TStrToTpEvento = TqmtTpEvento (*)(bool& ok, std::string_view texto);

struct TStrToTpEventoDFe {
  TStrToTpEvento StrToTpEventoMethod;
  std::string NomeDFe;  // upper case
};

// The first parser registered for a kind stays. The NF-e parser is known from
// the start under "NFE".
void RegisterStrToTpEventoDFe(TStrToTpEvento parser, std::string_view nomeDFe);
// teNaoMapeado, with ok untouched, for a kind without a parser.
TqmtTpEvento StrToTpEventoDFe(bool& ok, std::string_view texto, std::string_view nomeDFe);

}  // namespace quil
