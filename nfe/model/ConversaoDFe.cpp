/*
 * Translates the code texts of the fiscal documents to enumeration values and back. Most pairs of
 * functions are one-line calls that hand a compile-time table of rows to the shared table-style
 * templates, so the rows and their order decide the behaviour. Schema names and event codes go by
 * position in an array instead, and a schema name that matches nothing raises an exception. Event
 * texts are parsed by a function looked up under the document's name in a registry, the one
 * mutable state here, which is seeded with the NF-e parser on first use.
 */
#include "nfe/model/ConversaoDFe.h"

#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "nfe/model/Conversao.h"
#include "nfe/model/ConversaoNFe.h"

namespace quil {
namespace {

// The lambda runs at compile time and confines the using enum to its own body, so member names of
// the different enumerations cannot clash. std::to_array counts the rows, so a new code needs no
// size change. The first row doubles as the answer to an unknown text: "5" gives ok = false and
// taProducao, so moving rows changes that default.
constexpr auto kTpAmb = [] {
  using enum TqmtTipoAmbiente;
  return std::to_array<TCodigo<TqmtTipoAmbiente>>({{"1", taProducao}, {"2", taHomologacao}});
}();

constexpr auto kTpEmis = [] {
  using enum TqmtTipoEmissao;
  return std::to_array<TCodigo<TqmtTipoEmissao>>({{"1", teNormal},
                                                  {"2", teContingencia},
                                                  {"3", teSCAN},
                                                  {"4", teDPEC},
                                                  {"5", teFSDA},
                                                  {"6", teSVCAN},
                                                  {"7", teSVCRS},
                                                  {"8", teSVCSP},
                                                  {"9", teOffLine}});
}();

// tiSemGeracao stands first and is therefore what an unlisted code such as "9" yields, with ok =
// false.
constexpr auto kTpImp = [] {
  using enum TqmtTipoImpressao;
  return std::to_array<TCodigo<TqmtTipoImpressao>>({{"0", tiSemGeracao},
                                                    {"1", tiRetrato},
                                                    {"2", tiPaisagem},
                                                    {"3", tiSimplificado},
                                                    {"4", tiNFCe},
                                                    {"5", tiMsgEletronica}});
}();

constexpr auto kProcEmi = [] {
  using enum TqmtProcessoEmissao;
  return std::to_array<TCodigo<TqmtProcessoEmissao>>({{"0", peAplicativoContribuinte},
                                                      {"1", peAvulsaFisco},
                                                      {"2", peAvulsaContribuinte},
                                                      {"3", peContribuinteAplicativoFisco}});
}();

constexpr auto kTpNF = [] {
  using enum TqmtTipoNFe;
  return std::to_array<TCodigo<TqmtTipoNFe>>({{"0", tnEntrada}, {"1", tnSaida}});
}();

// The codes jump from 2 to 9, so they cannot be derived from ordinals and each row states its
// pair.
constexpr auto kIndIEDest = [] {
  using enum TqmtindIEDest;
  return std::to_array<TCodigo<TqmtindIEDest>>({{"1", inContribuinte}, {"2", inIsento}, {"9", inNaoContribuinte}});
}();

// An unlisted code such as "3" answers tiNaoInformado with ok = false, because that row is first.
constexpr auto kTpIntegra = [] {
  using enum TtpIntegra;
  return std::to_array<TCodigo<TtpIntegra>>({{"", tiNaoInformado}, {"1", tiPagIntegrado}, {"2", tiPagNaoIntegrado}});
}();

// Keep tieNenhum in front: an unknown text then falls back to it and not to a definite yes or no.
// The order of the other two rows has no effect, as their codes and values differ.
constexpr auto kIndicadorEx = [] {
  using enum TIndicadorEx;
  return std::to_array<TCodigo<TIndicadorEx>>({{"", tieNenhum}, {"1", tieSim}, {"0", tieNao}});
}();

constexpr auto kSituacaoDFe = [] {
  using enum TSituacaoDFe;
  return std::to_array<TCodigo<TSituacaoDFe>>(
      {{"1", snAutorizado}, {"2", snDenegado}, {"3", snCancelado}, {"4", snEncerrado}});
}();

// Codes are compared as text, not as numbers. "1" does not match "01": it answers mdRodoviario
// from the first row, the same value "01" gives, and only ok tells the two apart.
constexpr auto kModal = [] {
  using enum TqmteModal;
  return std::to_array<TCodigo<TqmteModal>>({{"01", mdRodoviario},
                                             {"02", mdAereo},
                                             {"03", mdAquaviario},
                                             {"04", mdFerroviario},
                                             {"05", mdDutoviario},
                                             {"06", mdMultimodal}});
}();

// The member names of TSchemaDFe, which the distribution service's schema
// attribute is matched against.
constexpr std::array<std::string_view, 16> kNomesSchemaDFe{
    "schresNFe",    "schresEvento",     "schprocNFe",  "schprocEventoNFe", "schresCTe",         "schprocCTe",
    "schprocCTeOS", "schprocEventoCTe", "schresMDFe",  "schprocMDFe",      "schprocEventoMDFe", "schresBPe",
    "schprocBPe",   "schprocEventoBPe", "schprocGTVe", "schprocCTeSimp"};

// Events without a name here have none.
constexpr auto kDescricaoEvento = [] {
  using enum TqmtTpEvento;
  // The names are written out because they do not always follow the member: teCancSubst is
  // described as "CancelamentoPorSubstituicao". This table is read from value to text only.
  return std::to_array<TCodigo<TqmtTpEvento>>({
      {"NaoMapeado", teNaoMapeado},
      {"CCe", teCCe},
      {"Cancelamento", teCancelamento},
      {"ManifDestConfirmacao", teManifDestConfirmacao},
      {"ManifDestCiencia", teManifDestCiencia},
      {"ManifDestDesconhecimento", teManifDestDesconhecimento},
      {"ManifDestOperNaoRealizada", teManifDestOperNaoRealizada},
      {"Encerramento", teEncerramento},
      {"EPEC", teEPEC},
      {"InclusaoCondutor", teInclusaoCondutor},
      {"MultiModal", teMultiModal},
      {"RegistroPassagem", teRegistroPassagem},
      {"RegistroPassagemBRId", teRegistroPassagemBRId},
      {"EPECNFe", teEPECNFe},
      {"RegistroCTe", teRegistroCTe},
      {"RegistroPassagemNFeCancelado", teRegistroPassagemNFeCancelado},
      {"RegistroPassagemNFeRFID", teRegistroPassagemNFeRFID},
      {"CTeCancelado", teCTeCancelado},
      {"MDFeCancelado", teMDFeCancelado},
      {"VistoriaSuframa", teVistoriaSuframa},
      {"PedProrrog1", tePedProrrog1},
      {"PedProrrog2", tePedProrrog2},
      {"CanPedProrrog1", teCanPedProrrog1},
      {"CanPedProrrog2", teCanPedProrrog2},
      {"EventoFiscoPP1", teEventoFiscoPP1},
      {"EventoFiscoPP2", teEventoFiscoPP2},
      {"EventoFiscoCPP1", teEventoFiscoCPP1},
      {"EventoFiscoCPP2", teEventoFiscoCPP2},
      {"RegistroPassagemNFe", teRegistroPassagemNFe},
      {"ConfInternalizacao", teConfInternalizacao},
      {"CTeAutorizado", teCTeAutorizado},
      {"MDFeAutorizado", teMDFeAutorizado},
      {"PrestDesacordo", tePrestDesacordo},
      {"GTV", teGTV},
      {"MDFeAutorizado2", teMDFeAutorizado2},
      {"NaoEmbarque", teNaoEmbarque},
      {"MDFeCancelado2", teMDFeCancelado2},
      {"MDFeAutorizadoComCTe", teMDFeAutorizadoComCTe},
      {"RegPasNfeProMDFe", teRegPasNfeProMDFe},
      {"RegPasNfeProMDFeCte", teRegPasNfeProMDFeCte},
      {"RegPasAutMDFeComCte", teRegPasAutMDFeComCte},
      {"CancelamentoMDFeAutComCTe", teCancelamentoMDFeAutComCTe},
      {"AverbacaoExportacao", teAverbacaoExportacao},
      {"AutCteComplementar", teAutCteComplementar},
      {"CancCteComplementar", teCancCteComplementar},
      {"CTeSubstituicao", teCTeSubstituicao},
      {"CTeAnulacao", teCTeAnulacao},
      {"LiberacaoEPEC", teLiberacaoEPEC},
      {"LiberacaoPrazoCanc", teLiberacaoPrazoCanc},
      {"AutorizadoRedespacho", teAutorizadoRedespacho},
      {"AutorizadoRedespIntermed", teautorizadoRedespIntermed},
      {"AutorizadoSubcontratacao", teAutorizadoSubcontratacao},
      {"AutorizadoServMultimodal", teautorizadoServMultimodal},
      {"CancelamentoPorSubstituicao", teCancSubst},
      {"AlteracaoPoltrona", teAlteracaoPoltrona},
      {"ExcessoBagagem", teExcessoBagagem},
      {"EncerramentoFisco", teEncerramentoFisco},
      {"ComprEntregaNFe", teComprEntregaNFe},
      {"CancComprEntregaNFe", teCancComprEntregaNFe},
      {"AtorInteressadoNFe", teAtorInteressadoNFe},
      {"ComprEntregaCTe", teComprEntregaCTe},
      {"CancComprEntregaCTe", teCancComprEntregaCTe},
      {"CancPrestDesacordo", teCancPrestDesacordo},
      {"InsucessoEntregaCTe", teInsucessoEntregaCTe},
      {"CancInsucessoEntregaCTe", teCancInsucessoEntregaCTe},
      {"ConcFinanceira", teConcFinanceira},
      {"CancConcFinanceira", teCancConcFinanceira},
      {"RegistroPassagemMDFe", teRegistroPassagemMDFe},
  });
}();

// Names are stored in upper case, and StrToTpEventoDFe converts its argument the same way, so
// "nfe" and "NFe" are one entry.
void Registrar(std::vector<TStrToTpEventoDFe>& registro, TStrToTpEvento parser, std::string_view nomeDFe) {
  std::string nome = UpperCase(nomeDFe);
  // The first registration of a name wins. This also keeps names unique, which the lookup loop
  // counts on.
  for (const auto& entrada : registro)
    if (entrada.NomeDFe == nome) return;
  registro.push_back({parser, std::move(nome)});
}

// Seeded on first use rather than by a static registrar in the NF-e unit: the
// static-library linker drops an object file nothing refers to, and with it
// such a registrar.
std::vector<TStrToTpEventoDFe>& StrToTpEventoDFeList() {
  static std::vector<TStrToTpEventoDFe> registro = [] {
    std::vector<TStrToTpEventoDFe> inicial;
    // Works on the local vector: going through StrToTpEventoDFeList here would re-enter the
    // static's own initialization.
    Registrar(inicial, StrToTpEventoNFe, "NFe");
    return inicial;
  }();
  // Returned by reference so that later registrations land in the one shared list.
  return registro;
}

}  // namespace

std::string TpAmbToStr(TqmtTipoAmbiente valor) { return EnumeradoToStr(valor, kTpAmb); }
// Test ok before trusting the value, since a failed lookup also returns a valid member.
TqmtTipoAmbiente StrToTpAmb(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kTpAmb); }

std::string TpEmisToStr(TqmtTipoEmissao valor) { return EnumeradoToStr(valor, kTpEmis); }
TqmtTipoEmissao StrToTpEmis(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kTpEmis); }

std::string TpImpToStr(TqmtTipoImpressao valor) { return EnumeradoToStr(valor, kTpImp); }
TqmtTipoImpressao StrToTpImp(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kTpImp); }

std::string procEmiToStr(TqmtProcessoEmissao valor) { return EnumeradoToStr(valor, kProcEmi); }
TqmtProcessoEmissao StrToprocEmi(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kProcEmi); }

std::string tpNFToStr(TqmtTipoNFe valor) { return EnumeradoToStr(valor, kTpNF); }
TqmtTipoNFe StrToTpNF(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kTpNF); }

std::string indIEDestToStr(TqmtindIEDest valor) { return EnumeradoToStr(valor, kIndIEDest); }
TqmtindIEDest StrToindIEDest(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kIndIEDest); }

std::string tpIntegraToStr(TtpIntegra valor) { return EnumeradoToStr(valor, kTpIntegra); }
TtpIntegra StrTotpIntegra(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kTpIntegra); }

std::string TIndicadorExToStr(TIndicadorEx valor) { return EnumeradoToStr(valor, kIndicadorEx); }
TIndicadorEx StrToTIndicadorEx(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kIndicadorEx); }

TSituacaoDFe StrToSituacaoDFe(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kSituacaoDFe); }

TqmteModal StrToTpModal(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kModal); }

TSchemaDFe StrToSchemaDFe(std::string_view texto) {
  // Drops a version suffix: "procNFe_v4.00.xsd" becomes "procNFe". Without an underscore, find
  // returns npos and substr keeps the whole text.
  std::string nome(texto.substr(0, texto.find('_')));
  // Both spellings are accepted, with and without the prefix, so "procNFe" is looked up as
  // "schprocNFe".
  if (!StartsStr("sch", nome)) nome.insert(0, "sch");
  // The index becomes the enumeration value, so the names must stay in the declaration order of
  // TSchemaDFe. "schprocNFe" is at index 2 and gives the member with ordinal 2.
  for (std::size_t i = 0; i < kNomesSchemaDFe.size(); ++i)
    if (SameText(kNomesSchemaDFe[i], nome)) return static_cast<TSchemaDFe>(i);
  // There is no ok flag or default here. The message quotes the name after cutting and prefixing,
  // so "abc_1" is reported as "schabc".
  throw Exception("\"" + nome + "\" não é um valor TSchemaDFe válido.");
}

std::string CUFtoUF(int codigo) {
  // The two arrays run in parallel: a state's code and its abbreviation must share an index. An
  // unknown code ends the loop and gives an empty string.
  for (std::size_t i = 0; i < DFeUFCodigo.size(); ++i)
    if (DFeUFCodigo[i] == codigo) return std::string(DFeUF[i]);
  return {};
}

// Indexes by ordinal, so the array must follow the member order of TqmtTpEvento, whereas the
// description below is searched by value and its rows may stand in any order.
std::string TpEventoToStr(TqmtTpEvento valor) { return EnumeradoToStr2(valor, TqmtTpEventoString); }

std::string TpEventoToDescStr(TqmtTpEvento valor) { return EnumeradoToStr(valor, kDescricaoEvento); }

// Fetching the list seeds it first, so the NF-e parser is already present and a second
// registration under "NFe" is ignored.
void RegisterStrToTpEventoDFe(TStrToTpEvento parser, std::string_view nomeDFe) {
  Registrar(StrToTpEventoDFeList(), parser, nomeDFe);
}

// ok is only passed on to the parser found. For a document name without an entry it keeps the
// value the caller gave it, and the result is teNaoMapeado.
TqmtTpEvento StrToTpEventoDFe(bool& ok, std::string_view texto, std::string_view nomeDFe) {
  TqmtTpEvento resultado = TqmtTpEvento::teNaoMapeado;
  const std::string nome = UpperCase(nomeDFe);
  // The loop has no early exit, but as names are unique at most one parser runs.
  for (const auto& entrada : StrToTpEventoDFeList())
    if (entrada.NomeDFe == nome) resultado = entrada.StrToTpEventoMethod(ok, texto);
  return resultado;
}

}  // namespace quil
