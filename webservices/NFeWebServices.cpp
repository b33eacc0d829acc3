/*
 * Carries out the calls to the NF-e authorities: each service class prepares a request, names the
 * service and its action, and judges the answer on top of the base TDFeWebService. The hooks lean
 * on one another: the layout, address, version and service left by DefinirURL are what the service
 * and message hooks go on from, and the answer is compared with the request that was sent. An
 * answer is first taken out of its envelope, then parsed, then checked to be the one asked for,
 * and only after that copied to the fields. Protocols end in the notes of the component, as their
 * record and, when configured, as files. Clear resets results, not the request's parameters, so
 * those set by the caller survive it.
 */
#include "webservices/NFeWebServices.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "foundation/codecs/Codecs.h"
#include "foundation/codecs/QuilCompress.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/ConfiguracoesNFe.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/NotaFiscal.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/model/ProcNFe.h"
#include "nfe/model/RespostaDaAutoridade.h"
#include "webservices/InutNFe.h"
#include "webservices/QuilIntegrador.h"
#include "webservices/detail/LeituraXml.h"
#include "webservices/detail/TextosServico.h"
#include "xml/CodificacaoXml.h"
#include "xml/DocumentoLido.h"

namespace quil {

namespace {

// The longest data message an authority takes, after compression.
constexpr size_t kTamanhoMaximoDados = 512000;
// These limits are tested by TNFeRecepcao::InicializarServico, before a message is built. Fifty
// notes pass and the fifty-first raises; when the configured model is NFC-e, a second note already
// raises.
constexpr int kMaximoNFe = 50;
constexpr int kMaximoNFCe = 1;

using detail::DataHoraBr;
using detail::Linha;
using detail::VersaoTexto;

// The error_code overload keeps a filesystem failure from throwing: a path that cannot be examined
// reads as absent, as do an empty path and a directory. A caller therefore goes on to write the
// file instead of stopping here.
bool ArquivoRegularExiste(const std::string& Caminho) {
  std::error_code erro;
  return !Caminho.empty() && std::filesystem::is_regular_file(Caminho, erro);
}

}  // namespace

// --- TRespostaRecibo ---------------------------------------------------------------------------

void TRespostaRecibo::Limpar(const TConfiguracoesNFe* AConfiguracoes) {
  *this = TRespostaRecibo();
  // Without a configuration the environment and the state keep the values of a fresh object. With
  // one they start as configured, so the query and its log have them before an answer comes.
  if (!AConfiguracoes) return;
  tpAmb = AConfiguracoes->WebServices()->Ambiente();
  cUF = AConfiguracoes->WebServices()->UFCodigo();
}

// The receipt is an argument because this structure holds only what the authority answered; the
// service keeps the number it asked for in FRecibo and passes it in.
std::string TRespostaRecibo::Log(std::string_view ARecibo) const {
  return Linha("Versão Layout", versao) + Linha("Ambiente", TpAmbToStr(tpAmb)) + Linha("Versão Aplicativo", verAplic) +
         Linha("Recibo", ARecibo) + Linha("Status Código", IntToStr(cStat)) + Linha("Status Descrição", xMotivo) +
         Linha("UF", CUFtoUF(cUF));
}

// Replaces also the environment and state that Limpar took from the configuration. The receipt
// query sends this tpAmb, so it is copied only after LerRespostaRecibo found the answer to match
// the one asked.
void TRespostaRecibo::Copiar(const TRetConsReciDFe& ARetorno) {
  versao = ARetorno.versao;
  tpAmb = ARetorno.tpAmb;
  verAplic = ARetorno.verAplic;
  cStat = ARetorno.cStat;
  cUF = ARetorno.cUF;
  xMotivo = ARetorno.xMotivo;
  cMsg = ARetorno.cMsg;
  xMsg = ARetorno.xMsg;
}

// --- TNFeWebService --------------------------------------------------------------------------

TNFeWebService::TNFeWebService(TQuilNFe* AOwner) : TDFeWebService(AOwner) {
  // A null owner is accepted, and then no configuration is assigned here. That is why the Clear
  // methods that read the environment and state test FPConfiguracoesNFe first.
  if (AOwner) FPConfiguracoesNFe = AOwner->Configuracoes();
  FPLayout = TLayOut::LayNfeStatusServico;
}

// The cast is unchecked and relies on the constructors, which take a TQuilNFe as owner. A null
// owner stays null through it.
TQuilNFe* TNFeWebService::NFeOwner() const { return static_cast<TQuilNFe*>(DFeOwner()); }

// A derived Clear calls this one first and sets its own status and layout afterwards; the other
// way round, the status would be put back to idle here.
void TNFeWebService::Clear() {
  TDFeWebService::Clear();
  FPStatus = TStatusQuilNFe::stIdle;
  if (DFeOwner()) DFeOwner()->SSL().SetUseCertificateHTTP(true);
}

// Saves the SSL type and the header element before anything changes them, for FinalizarServico to
// restore. An override must call this before touching FPHeaderElement, or the changed value would
// be saved as the old one. Version 4.00 goes without a header element, so it is emptied after the
// saving.
void TNFeWebService::InicializarServico() {
  TDFeWebService::InicializarServico();
  FOldSSLType = DFeOwner()->SSL().SSLType();
  FOldHeaderElement = FPHeaderElement;
  if (FPConfiguracoesNFe->Geral()->VersaoDF() == TqmtVersaoDF::ve400) FPHeaderElement.clear();
  NFeOwner()->SetStatus(FPStatus);
}

// Undoes InicializarServico, and so depends on the values saved there. Without it a header element
// emptied for a 4.00 call would stay empty for a later call in another version.
void TNFeWebService::FinalizarServico() {
  DFeOwner()->SSL().SetSSLType(FOldSSLType);
  FPHeaderElement = FOldHeaderElement;
  NFeOwner()->SetStatus(TStatusQuilNFe::stIdle);
}

// The four fields are emptied first because the DefinirServicoEAction methods keep a service or
// action that is already filled in version 4.00; a value left from the previous call would pass
// for one found by the lookup. The version comes back as a number in versao and is kept as text,
// which the message writers use.
void TNFeWebService::DefinirURL() {
  FPVersaoServico.clear();
  FPURL.clear();
  FPServico.clear();
  FPSoapAction.clear();
  double versao = 0;
  NFeOwner()->LerServicoDeParams(FPLayout, versao, FPURL, FPServico, FPSoapAction);
  FPVersaoServico = VersaoTexto(versao);
}

// Normally DefinirURL has already found the version. When it has not, the version is looked up
// here and stored, so that whatever reads FPVersaoServico afterwards uses the same one as this
// header.
std::string TNFeWebService::GerarVersaoDadosSoap() {
  if (FPVersaoServico.empty()) FPVersaoServico = NFeOwner()->LerVersaoDeParams(FPLayout);
  return "<versaoDados>" + FPVersaoServico + "</versaoDados>";
}

// An absent integrator is no error, and this returns normally. The overrides that call it
// therefore test Integrador() again before setting their own parameters.
void TNFeWebService::DefinirDadosIntegrador() {
  TDFeWebService::DefinirDadosIntegrador();
  if (TQuilIntegrador* integrador = Integrador())
    integrador->SetNomeComponente(UpperCase(ModeloDFToPrefixo(FPConfiguracoesNFe->Geral()->ModeloDF())));
}

// For model NF-e the owner's integrator is taken off while the base class sends, and put back on
// both ways out. Without the catch, a failed send would leave the owner without its integrator for
// the calls that follow. With no integrator, or with another model, the base class sends with the
// owner as it is.
void TNFeWebService::EnviarDados() {
  TDFeIntegrador* integrador = DFeOwner() ? DFeOwner()->Integrador() : nullptr;
  if (!integrador || FPConfiguracoesNFe->Geral()->ModeloDF() != TqmtModeloDF::moNFe) {
    TDFeWebService::EnviarDados();
    return;
  }
  DFeOwner()->SetIntegrador(nullptr);
  try {
    TDFeWebService::EnviarDados();
  } catch (...) {
    DFeOwner()->SetIntegrador(integrador);
    throw;
  }
  DFeOwner()->SetIntegrador(integrador);
}

// The key decides before the configuration does: a key of model 65 gives NFC-e even in a component
// configured for NF-e. An empty key, or one whose model is not recognized, falls back to the
// configured model instead of raising.
TqmtModeloDF TNFeWebService::ModeloDFe(std::string_view AChave) const {
  const std::string chave = Trim(AChave);
  if (!chave.empty()) {
    bool ok = false;
    const TqmtModeloDF modelo = StrToModeloDF(ok, DFeUtil::ExtrairModeloChaveAcesso(chave));
    if (ok) return modelo;
  }
  return FPConfiguracoesNFe->Geral()->ModeloDF();
}

// The first note speaks for the whole lot, so a lot is expected to hold notes of one version. A
// missing or empty list, as when a receipt is queried without the notes loaded, falls back to the
// configured version.
TqmtVersaoDF TNFeWebService::VersaoDoLote(const TNotasFiscais* ANotas) const {
  if (ANotas == nullptr || ANotas->Count() == 0) return FPConfiguracoesNFe->Geral()->VersaoDF();
  bool ok = false;
  return DblToVersaoDF(ok, ANotas->Items(0).NFe().infNFe.Versao);
}

// InicializarServico chose the header by the configured version, but the lot's may differ. With
// 4.00 configured and a 3.10 lot the saved header element is put back; with 3.10 configured and a
// 4.00 lot it is emptied. It must run after TNFeWebService::InicializarServico, which fills
// FOldHeaderElement.
void TNFeWebService::AjustarCabecalho(TqmtVersaoDF AVersaoDF) {
  if (AVersaoDF < TqmtVersaoDF::ve400)
    FPHeaderElement = FOldHeaderElement;
  else
    FPHeaderElement.clear();
}

// Shared by the sending of a lot and the query of its receipt, which differ only in the pair of
// layouts they pass. Model and state come from the first note when there is one, and from the
// configuration otherwise. A note made for another environment raises here, before the address is
// looked up.
void TNFeWebService::DefinirURLDoLote(const TNotasFiscais* ANotas, TqmtVersaoDF AVersaoDF, TLayOut AAutorizacao,
                                      TLayOut ARecepcao) {
  const TConfiguracoesNFe& conf = *FPConfiguracoesNFe;
  TqmtModeloDF modelo = conf.Geral()->ModeloDF();
  int cUF = conf.WebServices()->UFCodigo();
  if (ANotas != nullptr && ANotas->Count() > 0) {
    const TNFe& nfe = ANotas->Items(0).NFe();
    bool ok = false;
    modelo = StrToModeloDF(ok, IntToStr(nfe.Ide.modelo));
    cUF = nfe.Ide.cUF;
    if (nfe.Ide.tpAmb != conf.WebServices()->Ambiente())
      throw EQuilNFeException(
          "Ambiente do XML (tpAmb) é diferente do configurado no Componente (Configuracoes.WebServices.Ambiente)");
  }
  // The layout is settled before the lookup, since LayOutToServico turns it into the service
  // searched for. The DefinirServicoEAction methods later branch on the same field to tell the
  // older reception service from the authorization one.
  FPLayout = TQuilNFe::EhAutorizacao(AVersaoDF, modelo, cUF) ? AAutorizacao : ARecepcao;

  // The authorizer follows the form of emission and the state found above, which is the note's
  // own. A note of another state than the configured one thus goes to its own authorizer.
  const std::string autorizador = TQuilNFe::Autorizador(conf.Geral()->FormaEmissao(), CUFtoUF(cUF));
  FPVersaoServico.clear();
  FPURL.clear();
  FPServico.clear();
  FPSoapAction.clear();
  double versao = VersaoDFToDbl(AVersaoDF);
  // Qualified with the base class because TQuilNFe has a lookup of the same name taking a layout,
  // the one DefinirURL uses. This one takes the model, authorizer and environment explicitly, as
  // they may differ from the configuration. versao goes in as the lot's version and is read again
  // after the call.
  NFeOwner()->TQuilDFe::LerServicoDeParams(ModeloDFToPrefixo(modelo), autorizador, conf.WebServices()->Ambiente(),
                                           LayOutToServico(FPLayout), versao, FPURL, FPServico, FPSoapAction);
  FPVersaoServico = VersaoTexto(versao);
}

// Relies on FPLayout as DefinirURLDoLote left it. Before 4.00 the names are fixed and replace what
// the lookup found. In 4.00 only what is empty is filled: with both empty the service ends in
// NFeRetAutorizacao4 and the action is that same text followed by /nfeRetAutorizacaoLote.
void TNFeWebService::DefinirServicoEActionDoRecibo(TqmtVersaoDF AVersaoDF) {
  if (FPLayout == TLayOut::LayNfeRetRecepcao) {
    FPServico = GetUrlWsd() + "NfeRetRecepcao2";
    FPSoapAction = FPServico;
  } else if (AVersaoDF < TqmtVersaoDF::ve400) {
    FPServico = GetUrlWsd() + "NfeRetAutorizacao";
    FPSoapAction = FPServico;
  } else {
    if (FPServico.empty()) FPServico = GetUrlWsd() + "NFeRetAutorizacao4";
    if (FPSoapAction.empty()) FPSoapAction = FPServico + "/nfeRetAutorizacaoLote";
  }
}

// The environment and receipt given here must be the ones later passed to LerRespostaRecibo, which
// compares the answer with them. The writer's options are adjusted before GerarXML, since they
// govern the text it produces.
void TNFeWebService::DefinirDadosRecibo(TqmtTipoAmbiente ATpAmb, std::string_view ARecibo) {
  TConsReciDFe consulta(FPVersaoServico, NAME_SPACE_NFE_ATRIBUTO, "NFe");
  consulta.tpAmb = ATpAmb;
  consulta.nRec = ARecibo;
  AjustarOpcoes(consulta.Gerador().Opcoes());
  consulta.GerarXML();
  FPDadosMsg = consulta.Gerador().ArquivoFormatoXML();
}

// Reads the receipt's answer in three steps, each of which can end in false: an empty payload, a
// text its reader refuses, or an answer to another receipt or environment. ARetorno may by then be
// partly filled, so a caller that gets false must discard it, as LerResposta does. The list of
// names covers the result elements of the different service versions.
bool TNFeWebService::LerRespostaRecibo(TRetConsReciDFe& ARetorno, std::string_view ARecibo, TqmtTipoAmbiente ATpAmb) {
  FPRetWS = SeparaDadosArray(
      {"nfeRetAutorizacaoResult", "nfeRetAutorizacaoLoteResult", "nfeResultMsg", "nfeRetRecepcao2Result"}, FPRetornoWS);
  VerificarSemResposta();
  // An empty payload the log handler took reads as nothing.
  if (FPRetWS.empty()) return false;
  const std::string xml = TextoXmlDaResposta();
  ARetorno.Leitor().SetArquivo(xml);
  // The reader goes by text, not by the tree: the answer is checked as XML
  // in its own form, and judged on its tree.
  if (!VerificarLeitura(ARetorno.LerXML(), xml, "retConsReciNFe")) return false;
  const detail::TRespostaLida resposta(xml);
  return ConferirResposta(TPedidoDaAutoridade::ConsultaRecibo,
                          detail::Campos({{"nRec", Trim(ARecibo)}, {"tpAmb", TpAmbToStr(ATpAmb)}}),
                          detail::Campos(resposta.Raiz()));
}

// An empty text from RespostaDeOutroPedido means that the answer matches the request; otherwise
// the text says what differs and becomes the error. The return after GerarException covers the
// case where it comes back instead of throwing, so callers must test the result and not count on
// an exception.
bool TNFeWebService::ConferirResposta(TPedidoDaAutoridade AQue, const TCampoDoGrupo& APedido,
                                      const TCampoDoGrupo& ARetorno) {
  const std::string outro = RespostaDeOutroPedido(AQue, APedido, ARetorno);
  if (outro.empty()) return true;
  GerarException(outro);
  return false;
}

// The call is qualified to keep it from being virtual: TNFeConsultaRecibo overrides
// DefinirDadosIntegrador with a call to this method, and an unqualified call would come back here
// without end.
void TNFeWebService::DefinirDadosIntegradorRecibo() {
  TNFeWebService::DefinirDadosIntegrador();
  TQuilIntegrador* integrador = Integrador();
  if (!integrador) return;
  integrador->Parametros().SetValues("versaoDados", VersaoDFToStr(FPConfiguracoesNFe->Geral()->VersaoDF()));
  integrador->SetNomeMetodo("NfeRetAutorizacaoLote12",
                            FPConfiguracoesNFe->WebServices()->Ambiente() == TqmtTipoAmbiente::taHomologacao);
}

// Joins a signed note and its protocol in one document. The note's XML declaration is removed
// because it would otherwise stand in the middle of the result, where XML does not allow one. A
// refusal by the writer raises with its alerts, so a caller never gets half a record.
std::string TNFeWebService::NFeProcessada(std::string_view ANFe, std::string_view AProtocolo,
                                          std::string_view AVersao) {
  TProcNFe distribuicao;
  distribuicao.XML_NFe = RemoverDeclaracaoXML(ANFe);
  distribuicao.XML_prot = AProtocolo;
  distribuicao.Versao = AVersao;
  AjustarOpcoes(distribuicao.Gerador().Opcoes());
  if (!distribuicao.GerarXML()) throw EQuilNFeException(Trim(distribuicao.Gerador().ListaDeAlertas().Text()));
  return distribuicao.Gerador().ArquivoFormatoXML();
}

// All checks come before the first change. A digest that differs, a protocol of another note and a
// record the writer refuses each throw before procNFe is touched, so a refused protocol leaves the
// note as it was. Both the lot's own answer and the receipt query bring their protocols through
// here.
void TNFeWebService::AplicarProtocolo(NotaFiscal& ANota, const TProtDFeCollectionItem& AProtocolo) {
  const TConfiguracoesNFe& conf = *FPConfiguracoesNFe;
  const TNFe& nfe = ANota.NFe();
  // The comparison needs a digest in the protocol; an answer without one, as a rejection may be,
  // goes on to the check by key below.
  if (conf.Geral()->ValidarDigest() && !AProtocolo.digVal.empty() &&
      !MesmoDigest(nfe.signature.DigestValue, AProtocolo.digVal))
    throw EQuilNFeException("DigestValue do documento " + ANota.NumID() + " não confere.");
  if (const std::string outra = RespostaDeOutroPedido(
          TPedidoDaAutoridade::NFe, detail::Campos({{"Id", nfe.infNFe.ID}, {"DigestValue", nfe.signature.DigestValue}}),
          detail::Campos({{"chNFe", AProtocolo.chDFe}, {"digVal", AProtocolo.digVal}}));
      !outra.empty())
    throw EQuilNFeException(outra);

  // The authority's final word on the note (its use authorized or denied)
  // is kept as its record and its file. A lesser answer (a rejection, a
  // duplicity) says nothing of a note that holds its protocol already, and
  // its number, when it carries one, is no protocol of the note.
  const bool final = UsoAutorizadoOuDenegado(AProtocolo.cStat);
  // A 100 goes on to become the record. A 204 for a note that already holds its protocol ends here
  // and changes nothing. The same 204 for a note without one goes on, and leaves its status and
  // reason in procNFe with the protocol number and XML empty.
  if (!final && ANota.TemProtocolo()) return;

  // The record is made before the note takes the protocol: one the writer
  // refuses (another note's) leaves the note and its text as they were.
  const std::string processado =
      final ? NFeProcessada(NFeAssinada(ANota), AProtocolo.XMLprotDFe, FPVersaoServico) : std::string();

  TProcNFe& registro = ANota.NFe().procNFe;
  registro.tpAmb = AProtocolo.tpAmb;
  registro.verAplic = AProtocolo.verAplic;
  registro.chNFe = AProtocolo.chDFe;
  registro.dhRecbto = AProtocolo.dhRecbto;
  registro.nProt = final ? AProtocolo.nProt : std::string();
  registro.digVal = AProtocolo.digVal;
  registro.cStat = AProtocolo.cStat;
  registro.xMotivo = AProtocolo.xMotivo;
  registro.cMsg = AProtocolo.cMsg;
  registro.xMsg = AProtocolo.xMsg;
  registro.XML_prot = final ? AProtocolo.XMLprotDFe : std::string();
  // A lesser answer stops at the fields: the note keeps its text, gets no record and no file is
  // written.
  if (!final) return;
  ANota.GuardarRegistro(processado);

  // A denied note's record is kept as an authorized one's: "only processed
  // notes" saves the final answers.
  if (conf.Arquivos()->Salvar()) GravarRegistroDaNota(ANota);
}

// A note that holds a record gives its NFe from that record. The result is a reference to the
// note's own text, so it has to be used before the record is replaced; AplicarProtocolo builds the
// new record first and calls GuardarRegistro afterwards.
const std::string& TNFeWebService::NFeAssinada(NotaFiscal& ANota) {
  return ANota.Registro().empty() ? ANota.XMLAssinado() : ANota.Registro();
}

// AMudou tells whether the note's text was changed by the answer just handled. It decides between
// writing over existing files and merely filling a gap in the configured folder.
void TNFeWebService::GravarRegistroDaNota(NotaFiscal& ANota, bool AMudou) {
  // The record alone, never a text of the note changed since
  // (TextoParaGravar): over the file the note was loaded from, and in the
  // configured folder. A text that did not change is written again
  // nowhere: only in the configured folder when it is not there yet.
  if (!AMudou) {
    // Reached by a query that brought nothing new. A file already in the configured place is left
    // untouched.
    if (!ArquivoRegularExiste(ANota.CalcularNomeArquivoCompleto())) ANota.GravarXML();
    return;
  }
  const std::string& registro = ANota.TextoParaGravar();
  std::string gravado;
  // The loaded file is replaced only if it still exists; one moved or deleted since is not created
  // again at its old place.
  if (!ANota.NomeArq().empty() && ArquivoRegularExiste(ANota.NomeArq())) {
    DFeOwner()->Gravar(ANota.NomeArq(), registro, "", true);
    gravado = ANota.NomeArq();
  }
  // Avoids writing the same file twice. A note loaded from another folder is written in both
  // places; one loaded from its configured path was just written and is skipped. When nothing was
  // written above, gravado is empty, differs from the full name, and the note is saved in the
  // configured folder.
  if (gravado != ANota.CalcularNomeArquivoCompleto()) ANota.GravarXML();
}

// --- TNFeStatusServico -----------------------------------------------------------------------

TNFeStatusServico::TNFeStatusServico(TQuilNFe* AOwner) : TNFeWebService(AOwner) { TNFeStatusServico::Clear(); }

// The environment and state get plain defaults first and the configured values afterwards, so both
// are defined with or without a configuration. GerarMsgLog can then run even if no answer was
// taken.
void TNFeStatusServico::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusQuilNFe::stNFeStatusServico;
  FPLayout = TLayOut::LayNfeStatusServico;
  FPArqEnv = "ped-sta";
  FPArqResp = "sta";
  Fversao.clear();
  FverAplic.clear();
  FcStat = 0;
  FxMotivo.clear();
  FdhRecbto = 0;
  FTMed = 0;
  FdhRetorno = 0;
  FxObs.clear();
  FtpAmb = TqmtTipoAmbiente::taProducao;
  FcUF = 0;
  if (FPConfiguracoesNFe) {
    FtpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    FcUF = FPConfiguracoesNFe->WebServices()->UFCodigo();
  }
}

// Version 4.00 keeps what the lookup found and fills only the gaps; the older versions set both
// names outright. The middle branch needs all four conditions: state code 29, model NF-e, version
// 3.10 and normal emission give NfeStatusServico with its own action, and a change in one of them
// gives NfeStatusServico2, whose action equals the service.
void TNFeStatusServico::DefinirServicoEAction() {
  const TConfiguracoesNFe& conf = *FPConfiguracoesNFe;
  const TqmtVersaoDF versao = conf.Geral()->VersaoDF();
  if (versao == TqmtVersaoDF::ve400) {
    if (FPServico.empty()) FPServico = GetUrlWsd() + "NFeStatusServico4";
    if (FPSoapAction.empty()) FPSoapAction = FPServico + "/nfeStatusServicoNF";
  } else if (conf.WebServices()->UFCodigo() == 29 && conf.Geral()->ModeloDF() == TqmtModeloDF::moNFe &&
             versao == TqmtVersaoDF::ve310 && conf.Geral()->FormaEmissao() == TqmtTipoEmissao::teNormal) {
    FPServico = GetUrlWsd() + "NfeStatusServico";
    FPSoapAction = FPServico + "/NfeStatusServicoNF";
  } else {
    FPServico = GetUrlWsd() + "NfeStatusServico2";
    FPSoapAction = FPServico;
  }
}

// The environment sent is read from the configuration, and TratarResposta reads it there again to
// check the answer, so it must not be changed between the two.
void TNFeStatusServico::DefinirDadosMsg() {
  TConsStatServ consulta(FPVersaoServico, NAME_SPACE_NFE_ATRIBUTO, "", true);
  consulta.tpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
  consulta.cUF = FPConfiguracoesNFe->WebServices()->UFCodigo();
  FPDadosMsg = consulta.GerarXML();
}

void TNFeStatusServico::DefinirDadosIntegrador() {
  TNFeWebService::DefinirDadosIntegrador();
  TQuilIntegrador* integrador = Integrador();
  if (!integrador) return;
  integrador->Parametros().SetValues("versaoDados", VersaoDFToStr(FPConfiguracoesNFe->Geral()->VersaoDF()));
  integrador->SetNomeMetodo("NfeStatusServico2Soap12",
                            FPConfiguracoesNFe->WebServices()->Ambiente() == TqmtTipoAmbiente::taHomologacao);
}

// The fields are filled only after the answer was read and found to be of the environment asked.
// On an early return they keep what Clear left, and no state of another answer mixes with them.
bool TNFeStatusServico::TratarResposta() {
  FPRetWS = SeparaDadosArray({"nfeStatusServicoNF2Result", "NfeStatusServicoNFResult", "nfeResultMsg"}, FPRetornoWS);
  VerificarSemResposta();
  TRetConsStatServ retorno;
  retorno.XmlRetorno = TextoXmlDaResposta();
  if (!VerificarLeitura(retorno.LerXml(), retorno.XmlRetorno, "retConsStatServ")) return false;
  const detail::TRespostaLida resposta(retorno.XmlRetorno);
  if (!ConferirResposta(TPedidoDaAutoridade::StatusServico,
                        detail::Campos({{"tpAmb", TpAmbToStr(FPConfiguracoesNFe->WebServices()->Ambiente())}}),
                        detail::Campos(resposta.Raiz())))
    return false;
  Fversao = retorno.versao;
  FtpAmb = retorno.tpAmb;
  FverAplic = retorno.verAplic;
  FcStat = retorno.cStat;
  FxMotivo = retorno.xMotivo;
  FcUF = retorno.cUF;

  // The shared authority's clock once ran an hour ahead outside
  // daylight-saving time.
  const TDateTime agora = Now();
  // Dates count in days, so the difference is multiplied by 24 and by 60 to give minutes: 0.05 of
  // a day is 72. The cast drops the fraction, so 50.9 counts as 50 and does not pass the test. An
  // empty FHostSVRS turns the correction off. The hour taken away is 1/24 of a day.
  const auto minutos = static_cast<long long>(std::abs(retorno.dhRecbto - agora) * 24 * 60);
  if (!FHostSVRS.empty() && ContainsText(FPURL, FHostSVRS) && minutos > 50 &&
      !IsHorarioDeVerao(CUFtoUF(retorno.cUF), retorno.dhRecbto))
    FdhRecbto = retorno.dhRecbto - 1.0 / 24.0;
  else
    FdhRecbto = retorno.dhRecbto;

  FTMed = retorno.TMed;
  FdhRetorno = retorno.dhRetorno;
  FxObs = retorno.xObs;
  FPMsg = FxMotivo + "\r\n" + FxObs;
  TWebServicesConf& ws = *FPConfiguracoesNFe->WebServices();
  // The authority gives the mean time in seconds and the setting is in milliseconds, so 3 becomes
  // 3000. A negative value is raised to zero before the cast, as it would otherwise turn into a
  // huge unsigned wait. TNFeRetRecepcao::Executar sleeps for this long before its first query.
  if (ws.AjustaAguardaConsultaRet()) ws.SetAguardarConsultaRet(static_cast<uint32_t>(std::max(FTMed, 0)) * 1000u);
  // Only 107 counts as success. Another status still leaves its fields and message filled for the
  // caller to read.
  return FcStat == 107;
}

std::string TNFeStatusServico::GerarMsgLog() {
  return Linha("Versão Layout", Fversao) + Linha("Ambiente", TpAmbToStr(FtpAmb), false) +
         Linha("Versão Aplicativo", FverAplic) + Linha("Status Código", IntToStr(FcStat), false) +
         Linha("Status Descrição", FxMotivo, false) + Linha("UF", CUFtoUF(FcUF), false) +
         Linha("Recebimento", DataHoraBr(FdhRecbto), false) + Linha("Tempo Médio", IntToStr(FTMed), false) +
         Linha("Retorno", DataHoraBr(FdhRetorno), false) + Linha("Observação", FxObs, false);
}

// The exception is deliberately unnamed: the caller gets this fixed text whatever went wrong.
std::string TNFeStatusServico::GerarMsgErro(const std::exception&) {
  return "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.";
}

// --- TNFeRecepcao ------------------------------------------------------------------------------

TNFeRecepcao::TNFeRecepcao(TQuilNFe* AOwner, TNotasFiscais* ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais) {
  // Named with its class because a virtual call made during construction does not reach an
  // override of a further derived class.
  TNFeRecepcao::Clear();
}

// FLote, FSincrono and FZipado are left alone, as they belong to the request. The receipt is not
// emptied here either; DefinirDadosMsg does it when the next lot is built. Both return objects are
// created anew, so nothing of an earlier answer can be read from them.
void TNFeRecepcao::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusQuilNFe::stNFeRecepcao;
  FPLayout = TLayOut::LayNfeRecepcao;
  FPArqEnv = "env-lot";
  FPArqResp = "rec";
  Fversao.clear();
  FverAplic.clear();
  FcStat = 0;
  FxMotivo.clear();
  FdhRecbto = 0;
  FTMed = 0;
  FProtocolo.clear();
  FTpAmb = TqmtTipoAmbiente::taProducao;
  FcUF = 0;
  if (FPConfiguracoesNFe) {
    FTpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    FcUF = FPConfiguracoesNFe->WebServices()->UFCodigo();
  }
  FNFeRetornoSincrono = std::make_unique<TRetConsSitNFe>();
  FNFeRetorno = std::make_unique<TretEnvDFe>();
}

std::string TNFeRecepcao::Recibo() const { return Trim(FRecibo); }

std::string TNFeRecepcao::Lote() const { return Trim(FLote); }

// For NF-e below version 3.10 the answer is a receipt whatever FSincrono says. From 3.10 on, and
// for NFC-e in the versions configured, FSincrono alone decides. The lot's version must be known
// by then, which InicializarServico sees to; TratarResposta and the file naming both depend on
// this result.
bool TNFeRecepcao::Assincrono() const {
  return (FPConfiguracoesNFe->Geral()->ModeloDF() != TqmtModeloDF::moNFCe && FVersaoDF < TqmtVersaoDF::ve310) ||
         !FSincrono;
}

// Refuses a lot before the base class saves its state and changes the component's status. The
// limit goes by the configured model, and for NFC-e the synchronous form is imposed over what the
// caller set.
void TNFeRecepcao::InicializarServico() {
  const int quantidade = FNotasFiscais ? FNotasFiscais->Count() : 0;
  if (FPConfiguracoesNFe->Geral()->ModeloDF() == TqmtModeloDF::moNFCe) {
    FSincrono = true;
    if (quantidade > kMaximoNFCe)
      GerarException("ERRO: Conjunto de NFC-e transmitidas (máximo de " + IntToStr(kMaximoNFCe) +
                     " NFC-e) excedido. Quantidade atual: " + IntToStr(quantidade));
  } else if (quantidade > kMaximoNFe) {
    GerarException("ERRO: Conjunto de NF-e transmitidas (máximo de " + IntToStr(kMaximoNFe) +
                   " NF-e) excedido. Quantidade atual: " + IntToStr(quantidade));
  }
  // A note that holds the authority's protocol went once: sent again, it
  // would come back a duplicity, which says nothing of it.
  for (int i = 0; i < quantidade; ++i)
    if (const std::string impede = FNotasFiscais->Items(i).ProtocoloQueImpede(
            "enviada de novo, voltaria recusada em duplicidade, sem nada dizer dela");
        !impede.empty())
      throw EQuilNFeException(impede);
  FVersaoDF = VersaoDoLote(FNotasFiscais);
  // The order of these steps matters. FVersaoDF is set before DefinirURL, which needs it, and the
  // base class runs before AjustarCabecalho, which uses the header element it saved.
  TNFeWebService::InicializarServico();
  AjustarCabecalho(FVersaoDF);
}

void TNFeRecepcao::DefinirURL() {
  DefinirURLDoLote(FNotasFiscais, FVersaoDF, TLayOut::LayNfeAutorizacao, TLayOut::LayNfeRecepcao);
}

// Branches on the layout DefinirURLDoLote chose, then on the lot's version, not the configured
// one. The body element is set in both branches at the end, so that a plain lot after a compressed
// one does not keep the ZIP element.
void TNFeRecepcao::DefinirServicoEAction() {
  if (FPLayout == TLayOut::LayNfeRecepcao) {
    FPServico = GetUrlWsd() + "NfeRecepcao2";
    FPSoapAction = FPServico;
  } else if (FVersaoDF < TqmtVersaoDF::ve400) {
    FPServico = GetUrlWsd() + "NfeAutorizacao";
    FPSoapAction = FPServico;
  } else {
    if (FPServico.empty()) FPServico = GetUrlWsd() + "NFeAutorizacao4";
    if (FPSoapAction.empty()) FPSoapAction = FPServico + "/nfeAutorizacaoLote";
  }
  // The suffix is joined to the action and the service keeps its name. Below 4.00, NfeAutorizacao
  // becomes NfeAutorizacaoLoteZip; in 4.00, nfeAutorizacaoLote becomes nfeAutorizacaoLoteZIP.
  // DefinirURL empties the action before each lookup, which keeps the suffix from being added
  // twice to one kept from an earlier call.
  if (FZipado) {
    FPSoapAction += FVersaoDF < TqmtVersaoDF::ve400 ? "LoteZip" : "ZIP";
    FPBodyElement = "nfeDadosMsgZip";
  } else {
    FPBodyElement = "nfeDadosMsg";
  }
}

// Builds the lot as text around the signed notes instead of writing them again, since a changed
// byte could break a signature. The indicator of synchronous sending goes only in the layouts and
// versions tested here. The version is the one DefinirURL left, so that step has to come first.
void TNFeRecepcao::DefinirDadosMsg() {
  std::string indicador;
  if (FPLayout == TLayOut::LayNfeAutorizacao || FPConfiguracoesNFe->Geral()->ModeloDF() == TqmtModeloDF::moNFCe ||
      FVersaoDF >= TqmtVersaoDF::ve310)
    indicador = std::string("<indSinc>") + (FSincrono ? "1" : "0") + "</indSinc>";

  // Each note's signed NFe as its parser reads it, standing as it stood.
  std::string documentos;
  for (int i = 0; FNotasFiscais && i < FNotasFiscais->Count(); ++i)
    documentos += RemoverDeclaracaoXML(
        DFeUtil::ObterDFeXML(FNotasFiscais->Items(i).XMLAssinado(), "NFe", NAME_SPACE_NFE, "nfeProc"));

  FPDadosMsg = "<enviNFe " + std::string(NAME_SPACE_NFE_ATRIBUTO) + " versao=\"" + FPVersaoServico + "\"><idLote>" +
               EscaparValorXml(FLote) + "</idLote>" + indicador + documentos + "</enviNFe>";
  // The declaration is put in front of the lot only when it is compressed, before GZip and then
  // Base64. The size test below measures the final text: a lot of 600000 bytes that shrinks to
  // 80000 is accepted.
  if (FZipado) FPDadosMsg = EncodeBase64(GZipCompress(std::string(CUTF8DeclaracaoXML) + FPDadosMsg));
  // Exactly 512000 bytes still pass. The message divides by 1024 and drops the fraction, so 600000
  // bytes are shown as 585 Kbytes.
  if (FPDadosMsg.size() > kTamanhoMaximoDados)
    GerarException("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: " +
                   IntToStr(static_cast<int>(FPDadosMsg.size() / 1024)) + " Kbytes");
  // An answer that brings no receipt would otherwise leave that of the previous lot, and
  // GerarPrefixoArquivo could name this lot's file after it.
  FRecibo.clear();
}

// The integrator gets the data of the first note only. The note's number is its Id without the
// letters, and the value is written with a point and two decimals, so 1234.5 goes as 1234.50.
// Without notes only the version and the method's name are given.
void TNFeRecepcao::DefinirDadosIntegrador() {
  TNFeWebService::DefinirDadosIntegrador();
  TQuilIntegrador* integrador = Integrador();
  if (!integrador) return;
  if (FNotasFiscais && FNotasFiscais->Count() > 0) {
    const TNFe& nfe = FNotasFiscais->Items(0).NFe();
    integrador->Parametros().SetValues("versaoDados", FloatToString(nfe.infNFe.Versao, '.', "0.00"));
    integrador->SetNomeMetodo("NfeAutorizacaoLote12",
                              FPConfiguracoesNFe->WebServices()->Ambiente() == TqmtTipoAmbiente::taHomologacao);
    integrador->Parametros().SetValues("NumeroNFCe", OnlyNumber(nfe.infNFe.ID));
    integrador->Parametros().SetValues("DataHoraNFCeGerado", FormatDateTime("yyyymmddhhnnss", nfe.Ide.dEmi));
    integrador->Parametros().SetValues("ValorNFCe", FloatToString(nfe.Total.ICMSTot.vNF.ToDouble(), '.', "0.00"));
  } else {
    integrador->Parametros().SetValues("versaoDados", FPVersaoServico);
    integrador->SetNomeMetodo("NfeAutorizacaoLote12",
                              FPConfiguracoesNFe->WebServices()->Ambiente() == TqmtTipoAmbiente::taHomologacao);
  }
}

// Reads one of two kinds of answer, as Assincrono decides. A receipt says only that the lot was
// taken, and its notes are judged later by the receipt query; a synchronous answer carries the
// protocol itself, which is applied to the note here.
bool TNFeRecepcao::TratarResposta() {
  FPRetWS = SeparaDadosArray({"nfeAutorizacaoLoteResult", "nfeAutorizacaoResult", "nfeAutorizacaoLoteZipResult",
                              "nfeResultMsg", "nfeResultMsgZip", "nfeRecepcaoLote2Result"},
                             FPRetornoWS);
  VerificarSemResposta();

  if (Assincrono()) {
    FNFeRetorno->XmlRetorno = TextoXmlDaResposta();
    if (!VerificarLeitura(FNFeRetorno->LerXml(), FNFeRetorno->XmlRetorno, "retEnviNFe")) return false;
    Fversao = FNFeRetorno->versao;
    FTpAmb = FNFeRetorno->tpAmb;
    FverAplic = FNFeRetorno->verAplic;
    FcStat = FNFeRetorno->cStat;
    FxMotivo = FNFeRetorno->xMotivo;
    FdhRecbto = FNFeRetorno->infRec.dhRecbto;
    FTMed = FNFeRetorno->infRec.tMed;
    FcUF = FNFeRetorno->cUF;
    FPMsg = FxMotivo;
    FRecibo = FNFeRetorno->infRec.nRec;
    // With a receipt, 103 is the only success. It means the lot was received, not that its notes
    // were authorized, and no note is changed yet.
    return FcStat == 103;
  }

  // The lot answers in its own root (retEnviNFe), or in the receipt's
  // (retConsReciNFe): read as it came, whatever it names.
  const std::string texto = TextoXmlDaResposta();
  const detail::TRespostaLida lida(texto);
  const bool doRecibo = lida.Raiz() != nullptr && lida.Raiz()->LocalName() == "retConsReciNFe";
  TRetConsSitNFe& retorno = *FNFeRetornoSincrono;
  retorno.XmlRetorno = texto;
  if (!VerificarLeitura(retorno.LerXml(), texto, doRecibo ? "retConsReciNFe" : "retEnviNFe")) return false;
  Fversao = retorno.versao;
  FTpAmb = retorno.tpAmb;
  FverAplic = retorno.verAplic;
  FdhRecbto = retorno.dhRecbto;
  FRecibo = retorno.nRec;
  FcUF = retorno.cUF;
  // The note's own status goes before the lot's: a lot answered 104 with a protocol of 100 ends
  // with 100 here. A lot refused as a whole brings no protocol, and its own status and reason
  // stand.
  FcStat = retorno.protNFe.cStat > 0 ? retorno.protNFe.cStat : retorno.cStat;
  FxMotivo = !retorno.protNFe.xMotivo.empty() ? retorno.protNFe.xMotivo : retorno.xMotivo;
  FPMsg = FxMotivo;
  // The authority's final word on the note, authorized or denied, is kept;
  // only an authorization makes the call succeed.
  const int situacao = retorno.protNFe.cStat;
  // Both levels must agree: the lot processed (104) and the protocol a final one. A rejected note
  // leaves by this return with its reason in FPMsg, and its procNFe is not touched.
  if (retorno.cStat != 104 || !UsoAutorizadoOuDenegado(situacao)) return false;

  FProtocolo = retorno.protNFe.nProt;
  // The protocol goes to the note of its key, and to no other: a protocol
  // naming no note of the lot is refused against the lot's note.
  const std::string chave = OnlyNumber(retorno.protNFe.chDFe);
  // The search stops at the first note with the key. If none has it, the first note is taken on
  // purpose, so that AplicarProtocolo compares the two and raises; without that step the mismatch
  // would pass unnoticed.
  NotaFiscal* nota = nullptr;
  for (int i = 0; FNotasFiscais && i < FNotasFiscais->Count() && nota == nullptr; ++i)
    if (FNotasFiscais->Items(i).NumID() == chave) nota = &FNotasFiscais->Items(i);
  if (nota == nullptr && FNotasFiscais != nullptr && FNotasFiscais->Count() > 0) nota = &FNotasFiscais->Items(0);
  if (nota != nullptr) {
    // The protocol's own fields, as its element says them: the note keeps
    // what the record it is written as holds.
    TProtDFeCollectionItem protocolo;
    // The fields are copied one by one because AplicarProtocolo takes the collection item the
    // receipt query works with, while the synchronous reader gives another type. The XML comes
    // from the answer itself, not from its protocol group.
    protocolo.tpAmb = retorno.protNFe.tpAmb;
    protocolo.verAplic = retorno.protNFe.verAplic;
    protocolo.chDFe = retorno.protNFe.chDFe;
    protocolo.dhRecbto = retorno.protNFe.dhRecbto;
    protocolo.nProt = retorno.protNFe.nProt;
    protocolo.digVal = retorno.protNFe.digVal;
    protocolo.cStat = retorno.protNFe.cStat;
    protocolo.xMotivo = retorno.protNFe.xMotivo;
    protocolo.cMsg = retorno.protNFe.cMsg;
    protocolo.xMsg = retorno.protNFe.xMsg;
    protocolo.XMLprotDFe = retorno.XMLprotNFe;
    AplicarProtocolo(*nota, protocolo);
  }
  // A denied note has been recorded by now, yet the call still returns false for it unless
  // CstatProcessado accepts its status.
  return TQuilNFe::CstatProcessado(situacao);
}

// Besides giving the name's prefix, this sets FPArqResp, so the two must be used together and in
// this order. Before the answer the receipt is empty and the lot's number names the file; a
// receipt that is not made of the expected digits is not used in a name either.
std::string TNFeRecepcao::GerarPrefixoArquivo() {
  if (Assincrono()) return FLote;
  // The receipt names the file only as the number it is.
  if (SoDigitos(FRecibo, kDigitosRecibo)) {
    FPArqResp = "pro-rec";
    return FRecibo;
  }
  FPArqResp = "pro-lot";
  return FLote;
}

std::string TNFeRecepcao::GerarMsgLog() {
  std::string texto =
      Linha("Versão Layout", Fversao) + Linha("Ambiente", TpAmbToStr(FTpAmb)) + Linha("Versão Aplicativo", FverAplic);
  // The synchronous log shows the protocol's status and reason, not the lot's. The key is the
  // protocol's or, when it has none, the one of the answer itself.
  if (!Assincrono()) {
    const TRetConsSitNFe& retorno = *FNFeRetornoSincrono;
    return texto + Linha("Status Código", IntToStr(retorno.protNFe.cStat)) +
           Linha("Status Descrição", retorno.protNFe.xMotivo) + Linha("UF", CUFtoUF(FcUF)) +
           Linha("dhRecbto", FormatDateTimeBr(retorno.dhRecbto)) +
           Linha("chNFe", retorno.protNFe.chDFe.empty() ? retorno.chNFe : retorno.protNFe.chDFe);
  }
  return texto + Linha("Status Código", IntToStr(FcStat)) + Linha("Status Descrição", FxMotivo) +
         Linha("UF", CUFtoUF(FcUF)) + Linha("Recibo", FRecibo) + Linha("Recebimento", DataHoraBr(FdhRecbto)) +
         Linha("Tempo Médio", IntToStr(FTMed));
}

// --- TNFeConsultaRecibo ------------------------------------------------------------------------

TNFeConsultaRecibo::TNFeConsultaRecibo(TQuilNFe* AOwner, TNotasFiscais* ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais) {}

// Sets no status, which each derived class does after calling it. FRecibo and the notes stay,
// being the request. The layout given here is provisional: DefinirURLDoLote chooses again by
// version and state.
void TNFeConsultaRecibo::Clear() {
  TNFeWebService::Clear();
  FPLayout = TLayOut::LayNfeRetRecepcao;
  FPArqEnv = "ped-rec";
  FPArqResp = "pro-rec";
  FResposta.Limpar(FPConfiguracoesNFe);
  FNFeRetorno = std::make_unique<TRetConsReciDFe>("NFe");
}

// The same order as in the sending of the lot: the version first, then the base class, then the
// header adjusted to that version. The receipt thus goes to the service generation the lot went
// to.
void TNFeConsultaRecibo::InicializarServico() {
  FVersaoDF = VersaoDoLote(FNotasFiscais);
  TNFeWebService::InicializarServico();
  AjustarCabecalho(FVersaoDF);
}

void TNFeConsultaRecibo::DefinirURL() {
  DefinirURLDoLote(FNotasFiscais, FVersaoDF, TLayOut::LayNfeRetAutorizacao, TLayOut::LayNfeRetRecepcao);
}

void TNFeConsultaRecibo::DefinirServicoEAction() { DefinirServicoEActionDoRecibo(FVersaoDF); }

// FResposta holds the environment from Limpar until an answer is copied over it. LerResposta
// passes the same field to the check, so request and comparison use one value.
void TNFeConsultaRecibo::DefinirDadosMsg() { DefinirDadosRecibo(FResposta.tpAmb, FRecibo); }

void TNFeConsultaRecibo::DefinirDadosIntegrador() { DefinirDadosIntegradorRecibo(); }

// Returns the answer's cStat, or 0 when there is no usable answer. The derived classes compare it
// with 105 and 104, which 0 matches neither, so a failed reading ends their call without a
// separate flag.
int TNFeConsultaRecibo::LerResposta() {
  // An answer that could not be read is none: nothing of what its reader
  // took is used, and the call ends as failed, however the log handler took
  // the failure.
  if (!LerRespostaRecibo(*FNFeRetorno, FRecibo, FResposta.tpAmb)) {
    FNFeRetorno = std::make_unique<TRetConsReciDFe>("NFe");
    FResposta.Limpar(FPConfiguracoesNFe);
    return 0;
  }
  FResposta.Copiar(*FNFeRetorno);
  FPMsg = FResposta.xMotivo;
  return FResposta.cStat;
}

std::string TNFeConsultaRecibo::GerarMsgLog() { return FResposta.Log(FRecibo); }

// --- TNFeRetRecepcao ---------------------------------------------------------------------------

TNFeRetRecepcao::TNFeRetRecepcao(TQuilNFe* AOwner, TNotasFiscais* ANotasFiscais)
    : TNFeConsultaRecibo(AOwner, ANotasFiscais) {
  TNFeRetRecepcao::Clear();
}

void TNFeRetRecepcao::Clear() {
  // The records the previous answer filled are emptied with it, so that a
  // rejected note goes again clean; the authority's final word on a note
  // (its protocol) stays, whatever answer brought it.
  if (FNFeRetorno && FNotasFiscais) {
    for (const TProtDFeCollectionItem* protocolo : FNFeRetorno->ProtDFe) {
      const std::string chave = OnlyNumber(protocolo->chDFe);
      for (int i = 0; i < FNotasFiscais->Count(); ++i) {
        NotaFiscal& nota = FNotasFiscais->Items(i);
        if (nota.NumID() != chave || nota.TemProtocolo()) continue;
        nota.NFe().procNFe.LimparProtocolo();
      }
    }
  }
  TNFeConsultaRecibo::Clear();
  FPStatus = TStatusQuilNFe::stNFeRetRecepcao;
  FProtocolo.clear();
  FChaveNFe.clear();
}

std::string TNFeRetRecepcao::Recibo() const { return Trim(FRecibo); }

// True here means "still processing" and not success: it is what keeps the loop in Executar asking
// again. The outcome of the lot is judged there, after the loop.
bool TNFeRetRecepcao::TratarResposta() { return LerResposta() == 105; }

// Restores the SSL type and header as the base class does but leaves the status alone. Executar
// makes several queries in a row, and going idle between them would show the work as finished; it
// sets idle itself at the end.
void TNFeRetRecepcao::FinalizarServico() {
  DFeOwner()->SSL().SetSSLType(FOldSSLType);
  FPHeaderElement = FOldHeaderElement;
}

// Waits, asks, and asks again while the authority answers 105. The first query is not counted as
// an attempt: with Tentativas at 5 there are at most six queries and five waits between them. The
// status goes back to idle on the normal way out and on an exception alike.
bool TNFeRetRecepcao::Executar() {
  TQuilNFe& nfe = *NFeOwner();
  nfe.SetStatus(TStatusQuilNFe::stNFeRetRecepcao);
  try {
    const TWebServicesConf& ws = *FPConfiguracoesNFe->WebServices();
    SleepFor(static_cast<int>(ws.AguardarConsultaRet()));
    // The pause is never under one second: a configured 200 becomes 1000.
    const int intervalo = static_cast<int>(std::max<uint32_t>(ws.IntervaloTentativas(), 1000));
    int tentativas = 0;
    bool processando = TNFeWebService::Executar();
    while (processando && tentativas < ws.Tentativas()) {
      ++tentativas;
      SleepFor(intervalo);
      processando = TNFeWebService::Executar();
    }
  } catch (...) {
    nfe.SetStatus(TStatusQuilNFe::stIdle);
    throw;
  }
  nfe.SetStatus(TStatusQuilNFe::stIdle);
  // The comparison comes first because TratarRespostaFinal replaces FResposta.cStat with the first
  // protocol's. A lot still at 105 when the attempts run out does not get there, and the call
  // returns false.
  const bool confirmadas = FResposta.cStat == 104 && TratarRespostaFinal();
  if (!confirmadas) DizerStatusQueNaoENumero();
  return confirmadas;
}

// Applies each protocol to its note and then judges the lot by the notes, not by the protocols. A
// note for which the authority sent no protocol is thus found too.
bool TNFeRetRecepcao::TratarRespostaFinal() {
  const TProtDFeCollection& protocolos = FNFeRetorno->ProtDFe;
  if (protocolos.Count() > 0) {
    FPMsg = protocolos.Items(0)->xMotivo;
    FResposta.xMotivo = FPMsg;
  }
  // Each protocol goes to the note of its key; one that names that note
  // otherwise (another digest) is refused without keeping the others from
  // theirs, and the refusals are raised once all are applied.
  std::string recusados;
  // A protocol whose key belongs to no loaded note is passed over without an error, and the inner
  // loop stops at the first note with the key. Only EQuilNFeException is collected; another kind
  // of exception leaves at once, before the remaining protocols are applied.
  for (const TProtDFeCollectionItem* item : protocolos) {
    const std::string chave = OnlyNumber(item->chDFe);
    for (int i = 0; FNotasFiscais && i < FNotasFiscais->Count(); ++i) {
      NotaFiscal& nota = FNotasFiscais->Items(i);
      if (nota.NumID() != chave) continue;
      try {
        AplicarProtocolo(nota, *item);
      } catch (const EQuilNFeException& E) {
        recusados += (recusados.empty() ? "" : "\r\n") + std::string(E.what());
      }
      break;
    }
  }
  // The notes whose protocols were accepted keep them, since nothing is undone before raising.
  // What is skipped is the judgement of the lot and the fields of the first protocol below.
  if (!recusados.empty()) throw EQuilNFeException(recusados);

  // Both results are needed at the end. With no notes loaded there are no unconfirmed ones, yet
  // algumaConfirmada stays false and the call fails.
  bool algumaConfirmada = false;
  std::string naoConfirmadas;
  for (int i = 0; FNotasFiscais && i < FNotasFiscais->Count(); ++i) {
    const NotaFiscal& nota = FNotasFiscais->Items(i);
    if (nota.Confirmada()) {
      algumaConfirmada = true;
      continue;
    }
    // Each unconfirmed note gives one line made of its number, status and reason: note 12 rejected
    // with 204 starts as 12->204- and goes on with the message.
    naoConfirmadas += IntToStr(nota.NFe().Ide.nNF) + "->" + IntToStr(nota.cStat()) + "-" + nota.Msg() + "\r\n";
  }
  if (!naoConfirmadas.empty()) FPMsg = TrechoDaResposta("Nota(s) não confirmadas:\r\n" + naoConfirmadas);

  // The single-value fields describe the first protocol only, which suits a lot of one note. From
  // here on FResposta.cStat is a note's status, for example 100, and no longer the lot's 104.
  if (protocolos.Count() > 0) {
    const TProtDFeCollectionItem& primeiro = *protocolos.Items(0);
    FChaveNFe = primeiro.chDFe;
    FProtocolo = primeiro.nProt;
    FResposta.cStat = primeiro.cStat;
  }
  // The lot is done when every note was authorized: one denied, rejected
  // or not answered fails the call, which names it.
  return algumaConfirmada && naoConfirmadas.empty();
}

std::string TNFeRetRecepcao::GerarPrefixoArquivo() {
  // The receipt came in an answer: it names the files only as the number
  // it is.
  const std::string recibo = Trim(FRecibo);
  return SoDigitos(recibo, kDigitosRecibo) ? recibo : TNFeWebService::GerarPrefixoArquivo();
}

std::string TNFeRetRecepcao::GerarMsgLog() {
  return TNFeConsultaRecibo::GerarMsgLog() + Linha("cMsg", IntToStr(FResposta.cMsg)) + Linha("xMsg", FResposta.xMsg);
}

// --- TNFeRecibo --------------------------------------------------------------------------------

TNFeRecibo::TNFeRecibo(TQuilNFe* AOwner, TNotasFiscais* ANotasFiscais) : TNFeConsultaRecibo(AOwner, ANotasFiscais) {
  TNFeRecibo::Clear();
}

void TNFeRecibo::Clear() {
  TNFeConsultaRecibo::Clear();
  FPStatus = TStatusQuilNFe::stNFeRecibo;
}

// Success is the lot having been processed, whatever became of each note in it. Unlike
// TNFeRetRecepcao, this asks with one query and applies no protocol to the notes.
bool TNFeRecibo::TratarResposta() { return LerResposta() == 104; }

// --- TNFeInutilizacao --------------------------------------------------------------------------

TNFeInutilizacao::TNFeInutilizacao(TQuilNFe* AOwner) : TNFeWebService(AOwner) { TNFeInutilizacao::Clear(); }

// The range, model, year, CNPJ and justification are not reset, being set by the caller for the
// request. FID stays as well, until the next message is built.
void TNFeInutilizacao::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusQuilNFe::stNFeInutilizacao;
  FPLayout = TLayOut::LayNfeInutilizacao;
  FPArqEnv = "ped-inu";
  FPArqResp = "inu";
  Fversao.clear();
  FverAplic.clear();
  FcStat = 0;
  FxMotivo.clear();
  FProtocolo.clear();
  FdhRecbto = 0;
  FNomeArquivo.clear();
  FXML_ProcInutNFe.clear();
  FTpAmb = TqmtTipoAmbiente::taProducao;
  FcUF = 0;
  if (FPConfiguracoesNFe) {
    FTpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    FcUF = FPConfiguracoesNFe->WebServices()->UFCodigo();
  }
}

// The text is trimmed before it is measured, so spaces around it do not help to reach the minimum:
// a length of 14 raises and 15 is accepted. A refused text leaves the earlier justification in
// place.
void TNFeInutilizacao::SetJustificativa(std::string_view AValue) {
  const std::string texto = Trim(AValue);
  if (texto.empty())
    GerarException("Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica");
  else if (Length(texto) < 15)
    GerarException(
        "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no minimo 15 caracteres");
  else
    FJustificativa = texto;
}

// The model is the one given for the request, not the configured one, and an unknown model raises
// before a field is emptied. The lookup goes by the configured state directly, without
// TQuilNFe::Autorizador, so the form of emission does not enter the choice.
void TNFeInutilizacao::DefinirURL() {
  bool ok = false;
  const TqmtModeloDF modelo = StrToModeloDF(ok, IntToStr(FModelo));
  if (!ok) throw EQuilNFeException("Modelo Inválido: " + IntToStr(FModelo));
  const TConfiguracoesNFe& conf = *FPConfiguracoesNFe;
  FPVersaoServico.clear();
  FPURL.clear();
  FPServico.clear();
  FPSoapAction.clear();
  double versao = VersaoDFToDbl(conf.Geral()->VersaoDF());
  NFeOwner()->TQuilDFe::LerServicoDeParams(ModeloDFToPrefixo(modelo), conf.WebServices()->UF(),
                                           conf.WebServices()->Ambiente(), LayOutToServico(FPLayout), versao, FPURL,
                                           FPServico, FPSoapAction);
  FPVersaoServico = VersaoTexto(versao);
}

// The middle branch tests FModelo against 55, as the request has its own model, and keeps a
// service the lookup found. The last one overwrites both names.
void TNFeInutilizacao::DefinirServicoEAction() {
  const TConfiguracoesNFe& conf = *FPConfiguracoesNFe;
  const TqmtVersaoDF versao = conf.Geral()->VersaoDF();
  if (versao == TqmtVersaoDF::ve400) {
    if (FPServico.empty()) FPServico = GetUrlWsd() + "NFeInutilizacao4";
    if (FPSoapAction.empty()) FPSoapAction = FPServico + "/nfeInutilizacaoNF";
  } else if (conf.WebServices()->UFCodigo() == 29 && FModelo == 55 && versao == TqmtVersaoDF::ve310 &&
             conf.Geral()->FormaEmissao() == TqmtTipoEmissao::teNormal) {
    if (FPServico.empty()) FPServico = GetUrlWsd() + "NfeInutilizacao";
    FPSoapAction = FPServico + "/NfeInutilizacao";
  } else {
    FPServico = GetUrlWsd() + "NfeInutilizacao2";
    FPSoapAction = FPServico;
  }
}

void TNFeInutilizacao::DefinirDadosMsg() {
  const TConfiguracoesNFe& conf = *FPConfiguracoesNFe;
  TinutNFe pedido;
  pedido.tpAmb = conf.WebServices()->Ambiente();
  pedido.cUF = conf.WebServices()->UFCodigo();
  pedido.ano = FAno;
  pedido.CNPJ = FCNPJ;
  pedido.Modelo = FModelo;
  pedido.Serie = FSerie;
  pedido.nNFIni = FNumeroInicial;
  pedido.nNFFin = FNumeroFinal;
  pedido.xJust = FJustificativa;
  pedido.Versao = FPVersaoServico;
  // The identifier is read only after GerarXML has run on the request. FID then names the request
  // and record files through GerarPrefixoArquivo.
  AssinarXML(pedido.GerarXML(), "inutNFe", "infInut", "Falha ao assinar Inutilização Nota Fiscal Eletrônica ");
  FID = pedido.IDInutilizacao;
}

void TNFeInutilizacao::DefinirDadosIntegrador() {
  TNFeWebService::DefinirDadosIntegrador();
  TQuilIntegrador* integrador = Integrador();
  if (!integrador) return;
  integrador->Parametros().SetValues("versaoDados", VersaoDFToStr(FPConfiguracoesNFe->Geral()->VersaoDF()));
  integrador->SetNomeMetodo("NfeInutilizacao2Soap12",
                            FPConfiguracoesNFe->WebServices()->Ambiente() == TqmtTipoAmbiente::taHomologacao);
}

// The record is put together before the fields are filled, because the check is made on the whole
// of it, the request sent beside its answer. An answer for another range leaves the fields as
// Clear set them. Both declarations are removed, as the record opens with its own.
bool TNFeInutilizacao::TratarResposta() {
  FPRetWS = SeparaDadosArray({"nfeInutilizacaoNF2Result", "nfeInutilizacaoNFResult", "nfeResultMsg"}, FPRetornoWS);
  VerificarSemResposta();
  TRetInutNFe retorno;
  retorno.XmlRetorno = TextoXmlDaResposta();
  if (!VerificarLeitura(retorno.LerXml(), retorno.XmlRetorno, "retInutNFe")) return false;
  // The record of the request and its answer, judged as every reader of it
  // judges it: an answer for another range voids nothing of this one.
  const std::string registro = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe versao=\"" + FPVersaoServico +
                               "\" " + std::string(NAME_SPACE_NFE_ATRIBUTO) + ">" + RemoverDeclaracaoXML(FPDadosMsg) +
                               RemoverDeclaracaoXML(retorno.XmlRetorno) + "</ProcInutNFe>";
  if (const std::string outra = RetornoDeOutraInutilizacaoNoTexto(registro); !outra.empty()) {
    GerarException(outra);
    return false;
  }
  Fversao = retorno.versao;
  FTpAmb = retorno.tpAmb;
  FverAplic = retorno.verAplic;
  FcStat = retorno.cStat;
  FxMotivo = retorno.xMotivo;
  FcUF = retorno.cUF;
  FdhRecbto = retorno.dhRecbto;
  FProtocolo = retorno.nProt;
  FPMsg = retorno.xMotivo;

  // Both statuses leave a record, but only 102 makes the call succeed: after a 563 the record and
  // its file name are available although the result is false. FNomeArquivo is filled even when
  // saving is switched off, so having a name does not prove that the file exists.
  if (FcStat == 102 || FcStat == 563) {
    FXML_ProcInutNFe = registro;
    TArquivosConfNFe& arquivos = *FPConfiguracoesNFe->Arquivos();
    bool ok = false;
    const TqmtModeloDF modelo = StrToModeloDF(ok, IntToStr(FModelo));
    const std::string pasta =
        PathWithDelim(arquivos.GetPathInu(arquivos.SepararPorCNPJ() ? FCNPJ : "", "", ModeloDFToPrefixo(modelo)));
    FNomeArquivo = pasta + GerarPrefixoArquivo() + "-procInutNFe.xml";
    if (arquivos.Salvar()) DFeOwner()->Gravar(GerarPrefixoArquivo() + "-procInutNFe.xml", FXML_ProcInutNFe, pasta);
  }
  return FcStat == 102;
}

// The digits of the request's identifier, without its leading letters. The name is empty until
// DefinirDadosMsg has run.
std::string TNFeInutilizacao::GerarPrefixoArquivo() { return Trim(OnlyNumber(FID)); }

std::string TNFeInutilizacao::GerarMsgLog() {
  return Linha("Versão Layout", Fversao) + Linha("Ambiente", TpAmbToStr(FTpAmb)) +
         Linha("Versão Aplicativo", FverAplic) + Linha("Status Código", IntToStr(FcStat)) +
         Linha("Status Descrição", FxMotivo) + Linha("UF", CUFtoUF(FcUF)) + Linha("Recebimento", DataHoraBr(FdhRecbto));
}

// --- TNFeConsulta ------------------------------------------------------------------------------

TNFeConsulta::TNFeConsulta(TQuilNFe* AOwner, TNotasFiscais* ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais) {
  TNFeConsulta::Clear();
}

// FNFeChave stays, being what is asked. FRetorno, FprotNFe and FretCancNFe are created anew, so
// the log and the file routines can read them before an answer arrives.
void TNFeConsulta::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusQuilNFe::stNFeConsulta;
  FPLayout = TLayOut::LayNfeConsulta;
  FPArqEnv = "ped-sit";
  FPArqResp = "sit";
  FProtocolo.clear();
  FDhRecbto = 0;
  FXMotivo.clear();
  Fversao.clear();
  FverAplic.clear();
  FcStat = 0;
  FRetNFeDFe.clear();
  FTpAmb = TqmtTipoAmbiente::taProducao;
  FcUF = 0;
  if (FPConfiguracoesNFe) {
    FTpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
    FcUF = FPConfiguracoesNFe->WebServices()->UFCodigo();
  }
  FprotNFe = std::make_unique<TProcNFe>();
  FretCancNFe = std::make_unique<TRetCancNFe>();
  FRetorno = std::make_unique<TRetConsSitNFe>();
}

// Accepts a key with spaces or punctuation and stores its digits alone, which the comparisons in
// this class count on. An invalid key throws and leaves the previous one. The shortcut at the top
// skips the checking of a value equal to the one already held.
void TNFeConsulta::SetNFeChave(std::string_view AValue) {
  if (AValue == FNFeChave) return;
  const std::string chave = OnlyNumber(AValue);
  if (!DFeUtil::ValidarChave(chave)) throw EQuilNFeException("Chave \"" + std::string(AValue) + "\" inválida.");
  FNFeChave = chave;
}

// The key tells the model and the state, so a note of another state is asked of its own
// authorizer. The environment is the first loaded note's, or the configured one. FcUF and FTpAmb
// set here feed the SOAP header, the message and the check of the answer, so this must run before
// them.
void TNFeConsulta::DefinirURL() {
  const TConfiguracoesNFe& conf = *FPConfiguracoesNFe;
  FPVersaoServico.clear();
  FPURL.clear();
  FPServico.clear();
  FPSoapAction.clear();
  const TqmtModeloDF modelo = ModeloDFe(FNFeChave);
  FcUF = DFeUtil::ExtrairUFChaveAcesso(FNFeChave);
  FTpAmb = FNotasFiscais != nullptr && FNotasFiscais->Count() > 0 ? FNotasFiscais->Items(0).NFe().Ide.tpAmb
                                                                  : conf.WebServices()->Ambiente();
  double versao = VersaoDFToDbl(conf.Geral()->VersaoDF());
  NFeOwner()->TQuilDFe::LerServicoDeParams(ModeloDFToPrefixo(modelo),
                                           TQuilNFe::Autorizador(conf.Geral()->FormaEmissao(), CUFtoUF(FcUF)), FTpAmb,
                                           LayOutToServico(FPLayout), versao, FPURL, FPServico, FPSoapAction);
  FPVersaoServico = VersaoTexto(versao);
}

void TNFeConsulta::DefinirServicoEAction() {
  const TConfiguracoesNFe& conf = *FPConfiguracoesNFe;
  const TqmtVersaoDF versao = conf.Geral()->VersaoDF();
  if (versao == TqmtVersaoDF::ve400) {
    if (FPServico.empty()) FPServico = GetUrlWsd() + "NFeConsultaProtocolo4";
    if (FPSoapAction.empty()) FPSoapAction = FPServico + "/nfeConsultaNF";
    return;
  }
  // State code 29 with NF-e, version 3.10 and normal emission uses NfeConsulta, and the other
  // combinations below 4.00 use NfeConsulta2. In both cases the action equals the service, unlike
  // in 4.00.
  if (conf.WebServices()->UFCodigo() == 29 && conf.Geral()->ModeloDF() == TqmtModeloDF::moNFe &&
      versao == TqmtVersaoDF::ve310 && conf.Geral()->FormaEmissao() == TqmtTipoEmissao::teNormal)
    FPServico = GetUrlWsd() + "NfeConsulta";
  else
    FPServico = GetUrlWsd() + "NfeConsulta2";
  FPSoapAction = FPServico;
}

// The state of the key, found in DefinirURL, and not the configured one.
std::string TNFeConsulta::GerarUFSoap() { return "<cUF>" + IntToStr(FcUF) + "</cUF>"; }

void TNFeConsulta::DefinirDadosMsg() {
  TConsSitNFe consulta;
  consulta.tpAmb = FTpAmb;
  consulta.chNFe = FNFeChave;
  consulta.Versao = FPVersaoServico;
  FPDadosMsg = consulta.GerarXML();
}

void TNFeConsulta::DefinirDadosIntegrador() {
  TNFeWebService::DefinirDadosIntegrador();
  TQuilIntegrador* integrador = Integrador();
  if (!integrador) return;
  integrador->Parametros().SetValues("versaoDados", VersaoDFToStr(FPConfiguracoesNFe->Geral()->VersaoDF()));
  integrador->SetNomeMetodo("NfeConsulta2Soap12",
                            FPConfiguracoesNFe->WebServices()->Ambiente() == TqmtTipoAmbiente::taHomologacao);
}

// Returns the events fit to be saved, in the answer's order, and adds a line to FPMsg for each one
// refused. Because of that side effect it should run once for each answer; a second call would
// repeat the lines. An answer without a readable root gives an empty list.
std::vector<std::string> TNFeConsulta::RegistrosDosEventos() {
  // Only a record every reader and check takes goes on: an event of the
  // key asked, beside its own answer, each made of the answer's parsed
  // elements. Each other is named in the message.
  std::vector<std::string> aprovados;
  const detail::TRespostaLida resposta(FRetorno->XmlRetorno);
  TQuilXmlNode* raiz = resposta.Raiz();
  if (raiz == nullptr) return aprovados;
  // Each event is rebuilt as a record of its own and parsed again, so what is checked is the very
  // text that would be saved. Its key is compared only if the event and its answer already agree.
  for (TQuilXmlNode* elemento : raiz->Childrens().FindAllSameNs("procEventoNFe")) {
    const std::string registro = RegistroDoEvento(*elemento);
    std::string recusa = RetornoDeOutroEventoNoTexto(registro);
    if (recusa.empty()) {
      TRetEventoNFe evento;
      evento.SetXmlRetorno(registro);
      evento.LerXml();
      if (const std::string chave = OnlyNumber(evento.InfEvento().chNFe()); chave != FNFeChave)
        recusa = "evento da chave \"" + TextExcerpt(chave, 44) + "\", não da consultada";
    }
    if (recusa.empty())
      aprovados.push_back(registro);
    else
      FPMsg += "\r\nEvento não gravado: " + recusa;
  }
  return aprovados;
}

std::string TNFeConsulta::RegistroDoEvento(const TQuilXmlNode& AElemento) const {
  // The record keeps its own layout's version: the answer's is that of
  // the query, which the event schema refuses.
  std::string versao = ObterConteudoTag(AElemento.Attributes()["versao"]);
  if (versao.empty()) versao = Fversao;
  std::string conteudo;
  // Only the child elements are taken over; blanks and comments between them are dropped. Each
  // child is written with its own text, so the signed event is not rebuilt field by field.
  for (const TQuilXmlNode* filho : AElemento.Childrens())
    if (filho->NodeType() == TQuilXmlNodeType::ntElement) conteudo += DFeUtil::TextoDoElemento(filho);
  return "<procEventoNFe versao=\"" + EscaparValorXml(versao, true) + "\" " + std::string(NAME_SPACE_NFE_ATRIBUTO) +
         ">" + conteudo + "</procEventoNFe>";
}

// Returns the note's record with the cancellation's answer added after the protocol, or an empty
// text when the answer holds no suitable cancellation or one of the three parts cannot be found.
// An empty result tells AtualizarNota to leave the record alone; only a failure to join the parts
// raises. FProtocolo must already be the cancellation's number, which TratarResposta sets.
std::string TNFeConsulta::RegistroComCancelamento(const std::string& ARegistro) const {
  // The retEvento the query took the cancellation from (its number), of
  // the key asked, of a cancellation's type, registered, in the answer's
  // namespace, beside its own event: judged as the query judged it.
  const std::string texto = DecodificarXml(FRetorno->XmlRetorno);
  // The node chosen below points into this tree, and ElementoEmBytes finds its bytes in the same
  // text. Both have to live until the element is cut out, and the tree must come from exactly that
  // text.
  const detail::TRespostaLida resposta(texto);
  TQuilXmlNode* raiz = resposta.Raiz();
  if (raiz == nullptr || FProtocolo.empty()) return {};
  // Accepts an element in the NF-e namespace or in none; one of a different namespace is passed
  // over even when its name is right.
  const auto doRegistro = [](TQuilXmlNode* ANo) {
    const std::string espaco = ANo->NamespaceURI();
    return espaco.empty() || espaco == NAME_SPACE_NFE;
  };
  const xmlNode* cancelamento = nullptr;
  // The search does not stop at the first match: if several cancellations fit, the last one is
  // kept.
  for (TQuilXmlNode* elemento : raiz->Childrens().FindAllSameNs("procEventoNFe")) {
    if (!doRegistro(elemento) || !RetornoDeOutroEventoNoTexto(RegistroDoEvento(*elemento)).empty()) continue;
    for (TQuilXmlNode* retorno : elemento->Childrens().FindAllSameNs("retEvento")) {
      TQuilXmlNode* inf = detail::Filho(retorno, "infEvento");
      if (!doRegistro(retorno) || inf == nullptr || !doRegistro(inf)) continue;
      const std::string tipo = detail::Texto(inf, "tpEvento");
      if (tipo != TpEventoToStr(TqmtTpEvento::teCancelamento) && tipo != TpEventoToStr(TqmtTpEvento::teCancSubst))
        continue;
      // All three must hold: the key asked, the protocol number the query reported, and a status
      // that registers an event of this type. This ties the record to the same cancellation shown
      // to the caller.
      if (OnlyNumber(detail::Texto(inf, "chNFe")) != FNFeChave || detail::Texto(inf, "nProt") != FProtocolo ||
          !EventoRegistrado(detail::Situacao(inf, "cStat"), tipo))
        continue;
      cancelamento = retorno->XmlNode();
    }
  }
  if (cancelamento == nullptr) return {};
  // The parts are taken as bytes, the event from the answer and the other two from the note's
  // record. The authorized note and its protocol thus enter the new envelope without being written
  // again.
  const TElementoEmBytes evento = ElementoEmBytes(texto, cancelamento);
  const TElementoEmBytes nfe = ElementoLidoEmBytes(ARegistro, "NFe", NAME_SPACE_NFE, "nfeProc");
  const TElementoEmBytes protocolo = ElementoLidoEmBytes(ARegistro, "protNFe", NAME_SPACE_NFE, "nfeProc");
  if (evento.Bytes.empty() || nfe.Bytes.empty() || protocolo.Bytes.empty()) return {};
  // The record's own version.
  const detail::TRespostaLida registro(ARegistro);
  std::string versao = detail::Versao(registro.Raiz());
  if (versao.empty()) versao = Fversao;
  std::string erro;
  // The order of the list is the order in the file: note, protocol, cancellation. The version was
  // read from the record, so adding the cancellation does not change it.
  const std::string envelope = EnvelopeDeElementos(
      "nfeProc", NAME_SPACE_NFE, "versao=\"" + EscaparValorXml(versao, true) + "\"", {&nfe, &protocolo, &evento}, erro);
  if (envelope.empty()) throw EQuilNFeException("Cancelamento da NF-e " + FNFeChave + " não guardado: " + erro);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + envelope;
}

// Works in stages: checks that the answer is of the key asked, copies its fields, finds which
// protocol stands for the note, and only then changes notes or writes files. FRetorno is kept as a
// member because AtualizarNota and the event routines read the same answer again.
bool TNFeConsulta::TratarResposta() {
  FPRetWS = SeparaDadosArray({"NfeConsultaNF2Result", "NfeConsultaNFResult", "nfeResultMsg"}, FPRetornoWS);
  VerificarSemResposta();
  FRetorno = std::make_unique<TRetConsSitNFe>(FPVersaoServico);
  TRetConsSitNFe& retorno = *FRetorno;
  retorno.XmlRetorno = TextoXmlDaResposta();
  if (!VerificarLeitura(retorno.LerXml(), retorno.XmlRetorno, "retConsSitNFe")) return false;
  // The answer, its protocol and its cancellation name the key asked, or
  // the answer is another note's.
  const TCampoDoGrupo pedido = detail::Campos({{"chNFe", FNFeChave}, {"tpAmb", TpAmbToStr(FTpAmb)}});
  const detail::TRespostaLida resposta(retorno.XmlRetorno);
  TQuilXmlNode* raiz = resposta.Raiz();
  // Up to three groups can name a key: the root, the protocol and the cancellation. A missing
  // group is skipped, and the first one that names another key or environment ends the call before
  // a field is filled.
  for (TQuilXmlNode* grupo :
       {raiz, detail::Filho(detail::Filho(raiz, "protNFe"), "infProt"), detail::Filho(raiz, "infCanc")})
    if (grupo != nullptr && !ConferirResposta(TPedidoDaAutoridade::ConsultaSituacao, pedido, detail::Campos(grupo)))
      return false;

  Fversao = retorno.versao;
  FTpAmb = retorno.tpAmb;
  FverAplic = retorno.verAplic;
  FcStat = retorno.cStat;
  FXMotivo = retorno.xMotivo;
  FcUF = retorno.cUF;
  FPMsg = FXMotivo;

  // FProtocolo, FDhRecbto and FPMsg describe the latest word on the note. A cancellation from
  // retCancNFe is taken first, a cancellation event replaces it, and the authorization is used
  // only if neither was found. A note authorized and later cancelled by event therefore reports
  // the event's number.
  bool cancelada = false;
  if (retorno.retCancNFe.cStat > 0) {
    *FretCancNFe = retorno.retCancNFe;
    cancelada = true;
    FProtocolo = retorno.retCancNFe.nProt;
    FDhRecbto = retorno.retCancNFe.dhRecbto;
    FPMsg = retorno.xMotivo;
  }

  // The authorization's protocol is kept apart, and complete, even for a cancelled note.
  // AtualizarNota needs it for the record and the digest, while the fields above may already speak
  // of the cancellation.
  TProcNFe& protocolo = *FprotNFe;
  protocolo.PathNFe = retorno.protNFe.PathDFe;
  protocolo.PathRetConsReciNFe = retorno.protNFe.PathRetConsReciDFe;
  protocolo.PathRetConsSitNFe = retorno.protNFe.PathRetConsSitDFe;
  protocolo.tpAmb = retorno.protNFe.tpAmb;
  protocolo.verAplic = retorno.protNFe.verAplic;
  protocolo.chNFe = retorno.protNFe.chDFe;
  protocolo.dhRecbto = retorno.protNFe.dhRecbto;
  protocolo.nProt = retorno.protNFe.nProt;
  protocolo.digVal = retorno.protNFe.digVal;
  protocolo.cStat = retorno.protNFe.cStat;
  protocolo.xMotivo = retorno.protNFe.xMotivo;
  protocolo.cMsg = retorno.protNFe.cMsg;
  protocolo.xMsg = retorno.protNFe.xMsg;
  protocolo.Versao = retorno.versao;

  // A cancellation is the note's only when its event is of the key asked
  // and its answer is that event's (the reader of a stored event leaves
  // out an answer of another).
  for (int i = 0; i < retorno.procEventoNFe.Count(); ++i) {
    const TRetEventoNFe& registro = retorno.procEventoNFe.Items(i)->RetEventoNFe;
    if (OnlyNumber(registro.InfEvento().chNFe()) != FNFeChave) continue;
    const TRetInfEventoCollection& retornos = registro.retEvento();
    for (int j = 0; j < retornos.Count(); ++j) {
      const TRetInfEvento& evento = retornos.Items(j)->RetInfEvento;
      if (evento.tpEvento != TqmtTpEvento::teCancelamento && evento.tpEvento != TqmtTpEvento::teCancSubst) continue;
      cancelada = true;
      FProtocolo = evento.nProt;
      FDhRecbto = evento.dhRegEvento;
      FPMsg = evento.xMotivo;
    }
  }
  // Without the test on the number, an answer that carries no protocol would replace the general
  // reason in FPMsg with an empty one.
  if (!cancelada && !protocolo.nProt.empty()) {
    FProtocolo = protocolo.nProt;
    FDhRecbto = protocolo.dhRecbto;
    FPMsg = protocolo.xMotivo;
  }

  if (!NFeOwner()) return true;
  const bool processado = TQuilNFe::CstatProcessado(FcStat) || TQuilNFe::CstatCancelada(FcStat);
  // A denied note's protocol is the authority's final word on it too, and
  // is kept; the query of a denied note does not succeed.
  const bool denegada = TQuilNFe::CstatDenegada(FcStat);
  // Statuses that are neither processed, cancelled nor denied, such as a note unknown to the
  // authority, end here with the fields filled and the notes untouched.
  if (!processado && !denegada) return false;

  // With notes loaded, only the first one with the key asked is updated; if none has it, the
  // result still tells how the query went. With no notes loaded there is nothing to update, and
  // only the events may be saved.
  if (FNotasFiscais != nullptr && FNotasFiscais->Count() > 0) {
    for (int i = 0; i < FNotasFiscais->Count(); ++i) {
      NotaFiscal& nota = FNotasFiscais->Items(i);
      if (OnlyNumber(nota.NumID()) != FNFeChave) continue;
      AtualizarNota(nota, true);
      break;
    }
  } else if (!processado) {
    return false;
  } else if (FExtrairEventos && FPConfiguracoesNFe->Arquivos()->SalvarEvento()) {
    SalvarEventos(RegistrosDosEventos());
  }
  return processado;
}

// Brings one note up to date with the answer in FRetorno. The checks throw before the note
// changes, the fields are put back if its record is refused, and files are written last, so a
// refusal leaves no file of it.
void TNFeConsulta::AtualizarNota(NotaFiscal& ANota, bool AProcessado) {
  const TConfiguracoesNFe& conf = *FPConfiguracoesNFe;
  const TRetConsSitNFe& retorno = *FRetorno;
  const TProcNFe& protocolo = *FprotNFe;
  // Three rules in turn, the later ones overruling the earlier. Take a note cancelled (101) whose
  // protocol is 100, with AtualizarXMLCancelado off: the first rule gives true, the second false,
  // and the third true again. The note then takes its authorization, while the cancellation is
  // left out because cancelada below is false.
  bool atualizar = !retorno.XMLprotNFe.empty();
  if (TQuilNFe::CstatCancelada(FcStat) && !conf.Geral()->AtualizarXMLCancelado()) atualizar = false;
  if (UsoAutorizadoOuDenegado(protocolo.cStat)) atualizar = true;

  // Here both digests must be present, since a note without a signature has nothing to compare.
  // The protocol is tested even if atualizar is false.
  if (conf.Geral()->ValidarDigest() && !protocolo.digVal.empty() && !ANota.NFe().signature.DigestValue.empty() &&
      !MesmoDigest(ANota.NFe().signature.DigestValue, protocolo.digVal))
    throw EQuilNFeException("DigestValue do documento " + FNFeChave + " não confere.");

  // The answer is joined to the note only when it names it (key and
  // digest), and is judged before the note takes anything of it: one that
  // names another leaves the note as it was.
  const bool cancelada = TQuilNFe::CstatCancelada(FcStat) && conf.Geral()->AtualizarXMLCancelado();
  if (atualizar)
    if (const std::string outra = RespostaDeOutroPedido(
            TPedidoDaAutoridade::NFe,
            detail::Campos({{"Id", ANota.NFe().infNFe.ID}, {"DigestValue", ANota.NFe().signature.DigestValue}}),
            detail::Campos({{"chNFe", cancelada ? retorno.chNFe : protocolo.chNFe}, {"digVal", protocolo.digVal}}));
        !outra.empty())
      throw EQuilNFeException(outra);
  // The note's text before the answer: a query that changes nothing
  // rewrites no file.
  const std::string antes = ANota.XMLOriginal();
  // A note that holds its record keeps it: the authority's final answer on
  // it is that record's protocol, and no query puts another (another
  // number, one without its digest) over it. A note without one takes the
  // protocol as the answer brought it, beside its own NFe as parsed.
  const bool comRegistro = !ANota.Registro().empty();
  const std::string processado =
      atualizar && !comRegistro && !retorno.XMLprotNFe.empty() &&
              (!cancelada || UsoAutorizadoOuDenegado(protocolo.cStat))
          ? NFeProcessada(ANota.XMLOriginal(), retorno.XMLprotNFe, Fversao.empty() ? FPVersaoServico : Fversao)
          : std::string();

  // A reference into the note: each assignment below changes the note at once, which is why its
  // former values are copied before the try.
  TProcNFe& registro = ANota.NFe().procNFe;
  // What the note held, put back when its record refuses the answer.
  TProcNFe anterior;
  anterior.Assign(registro);
  try {
    // Fills the note with the protocol of its use. For a cancelled note the next block then writes
    // over most of these fields, so the order of the two blocks matters.
    if (atualizar && !comRegistro) {
      registro.tpAmb = protocolo.tpAmb;
      registro.verAplic = protocolo.verAplic;
      registro.chNFe = protocolo.chNFe;
      registro.dhRecbto = protocolo.dhRecbto;
      registro.nProt = protocolo.nProt;
      registro.digVal = protocolo.digVal;
      registro.cStat = protocolo.cStat;
      registro.xMotivo = protocolo.xMotivo;
      registro.cMsg = protocolo.cMsg;
      registro.xMsg = protocolo.xMsg;
      registro.Versao = Fversao;
      // A final protocol makes the text the note's record, which later queries do not replace. A
      // lesser one only changes the note's text, leaving it open to a better answer.
      if (!processado.empty()) {
        if (ProtocoloFinal(registro.nProt, registro.cStat))
          ANota.GuardarRegistro(processado);
        else
          ANota.SetXMLOriginal(processado);
      }
    }
    if (atualizar && cancelada) {
      // The note reads as cancelled; its record stays the authority's
      // answer on its use: the library writes no protocol of the
      // authority's.
      registro.tpAmb = FTpAmb;
      // Status, number and time become those of the cancellation, for example 101 over 100, while
      // the digest remains the one of the authorized protocol.
      registro.verAplic = FverAplic;
      registro.chNFe = retorno.chNFe;
      registro.dhRecbto = FDhRecbto;
      registro.nProt = FProtocolo;
      registro.digVal = protocolo.digVal;
      registro.cStat = FcStat;
      registro.xMotivo = FXMotivo;
      registro.Versao = Fversao;
      // The record keeps the authorization as it is and takes the
      // cancellation as the authority answered it: its retEvento, beside
      // the protocol. A query that brings no such answer writes nothing.
      if (!ANota.Registro().empty())
        if (const std::string comCancelamento = RegistroComCancelamento(ANota.Registro());
            !comCancelamento.empty() && comCancelamento != ANota.Registro())
          ANota.GuardarRegistro(comCancelamento);
    } else if (!atualizar) {
      // When the answer is not taken, the status alone is noted, so that the caller can see it;
      // protocol, key and text remain.
      registro.cStat = FcStat;
    }
  } catch (...) {
    // Puts back all the procNFe fields held before, so a refused record does not leave a note that
    // reads as authorized or cancelled without the text to prove it. The exception goes on to the
    // caller.
    registro.Assign(anterior);
    throw;
  }
  // Compares the text itself and not the steps taken. A query that ends in the same text counts as
  // no change, and GravarRegistroDaNota then leaves existing files alone.
  const bool mudou = ANota.XMLOriginal() != antes;

  const std::vector<std::string> eventos = RegistrosDosEventos();
  // FRetNFeDFe is made only when at least one event was accepted; otherwise it stays as Clear left
  // it and no -NFeDFe.xml file is written below.
  if (!eventos.empty()) {
    // The note's nfeProc, its NFe and protocol as parsed, beside its events.
    const std::string& texto = ANota.XMLOriginal();
    const std::string conteudo =
        RemoverDeclaracaoXML(DFeUtil::ObterDFeXML(texto, "NFe", NAME_SPACE_NFE, "nfeProc")) +
        RemoverDeclaracaoXML(DFeUtil::ObterDFeXML(texto, "protNFe", NAME_SPACE_NFE, "nfeProc"));
    std::string registros;
    for (const std::string& evento : eventos) registros += evento;
    FRetNFeDFe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"" + Fversao + "\">" + conteudo +
                 "</procNFe><procEventoNFe versao=\"" + Fversao + "\">" + registros + "</procEventoNFe></NFeDFe>";
  }

  // The note in memory is already up to date at this point; these conditions concern only the
  // files. The combined text in FRetNFeDFe remains available even when nothing is saved.
  if (!AProcessado || !conf.Arquivos()->Salvar() || !atualizar) return;
  TArquivosConfNFe& arquivos = *conf.Arquivos();
  const TNFe& nfe = ANota.NFe();
  // The folder follows the date of emission or the current date, as configured, together with the
  // issuer and model of the note. The same note can thus fall in different folders when the
  // current date is used.
  const std::string pasta = arquivos.GetPathNFe(arquivos.EmissaoPathNFe() ? nfe.Ide.dEmi : Now(), nfe.Emit.CNPJCPF,
                                                nfe.Emit.IE, nfe.Ide.modelo);
  if (!FRetNFeDFe.empty()) DFeOwner()->Gravar(FNFeChave + "-NFeDFe.xml", FRetNFeDFe, pasta);
  GravarRegistroDaNota(ANota, mudou);
  if (FExtrairEventos) SalvarEventos(eventos);
}

// Takes records that RegistrosDosEventos has approved and parses each one again for its Id, type
// and CNPJ, which give the file name and folder. One event with a bad Id is named in FPMsg and
// skipped, without stopping the others.
void TNFeConsulta::SalvarEventos(const std::vector<std::string>& AEventos) {
  TArquivosConfNFe& arquivos = *FPConfiguracoesNFe->Arquivos();
  for (const std::string& registro : AEventos) {
    TRetEventoNFe evento;
    evento.SetXmlRetorno(registro);
    evento.LerXml();
    const std::string& id = evento.InfEvento().Id();
    // Only the digits an event's Id holds name its file.
    if (!id.empty() && (!id.starts_with("ID") || !SoDigitos(std::string_view(id).substr(2), kDigitosIdEvento))) {
      FPMsg += "\r\nEvento não gravado: Id inválido \"" + TextExcerpt(id, 60) + "\"";
      continue;
    }
    // An event without an Id is named by the current time to the second. Otherwise the two letters
    // are dropped, so an Id of ID110111 and the digits after it gives a name that starts with
    // 110111.
    const std::string nome = id.empty() ? FormatDateTime("yyyymmddhhnnss", Now()) : id.substr(2);
    const std::string pasta = arquivos.GetPathEvento(evento.InfEvento().tpEvento(), evento.InfEvento().CNPJ());
    // The setting is tested here as well because AtualizarNota comes with only FExtrairEventos
    // checked.
    if (arquivos.SalvarEvento()) DFeOwner()->Gravar(nome + "-procEventoNFe.xml", registro, pasta);
  }
}

std::string TNFeConsulta::GerarPrefixoArquivo() { return Trim(FNFeChave); }

std::string TNFeConsulta::GerarMsgLog() {
  return Linha("Versão Layout", Fversao) + Linha("Identificador", FNFeChave) + Linha("Ambiente", TpAmbToStr(FTpAmb)) +
         Linha("Versão Aplicativo", FverAplic) + Linha("Status Código", IntToStr(FcStat)) +
         Linha("Status Descrição", FXMotivo) + Linha("UF", CUFtoUF(FcUF)) + Linha("Chave Acesso", FNFeChave) +
         Linha("Recebimento", FormatDateTimeBr(FDhRecbto)) + Linha("Protocolo", FProtocolo) +
         Linha("Digest Value", FprotNFe->digVal);
}

// --- TAdministrarCSCNFCe -----------------------------------------------------------------------

TAdministrarCSCNFCe::TAdministrarCSCNFCe(TQuilNFe* AOwner) : TNFeWebService(AOwner) { TAdministrarCSCNFCe::Clear(); }

void TAdministrarCSCNFCe::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusQuilNFe::stAdmCSCNFCe;
  FPLayout = TLayOut::LayAdministrarCSCNFCe;
  FPArqEnv = "ped-csc";
  FPArqResp = "csc";
  FretAdmCSCNFCe = std::make_unique<TRetAdmCSCNFCe>();
}

// The base class empties the header element for version 4.00, but this service needs it whatever
// the version, so it is set after the base call. FinalizarServico puts the saved element back.
void TAdministrarCSCNFCe::InicializarServico() {
  TNFeWebService::InicializarServico();
  FPHeaderElement = "nfeCabecMsg";
}

// Both names are fixed and replace what the lookup found, in contrast to the 4.00 branches of the
// other services; only the address and version of the lookup are used.
void TAdministrarCSCNFCe::DefinirServicoEAction() {
  FPServico = GetUrlWsd() + "CscNFCe";
  FPSoapAction = FPServico + "/admCscNFCe";
}

void TAdministrarCSCNFCe::DefinirDadosMsg() {
  TAdmCSCNFCe pedido;
  pedido.Versao = FPVersaoServico;
  pedido.tpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
  pedido.raizCNPJ = FRaizCNPJ;
  pedido.indOP = FindOp;
  pedido.idCsc = FIdCSC;
  pedido.codigoCsc = FCodigoCSC;
  FPDadosMsg = pedido.GerarXML();
}

// The operation asked, FindOp, is compared with the answer besides the environment, so it must
// stay unchanged between sending and reading. The return object is replaced before parsing, and no
// item of an earlier answer remains in it.
bool TAdministrarCSCNFCe::TratarResposta() {
  FPRetWS = SeparaDados(FPRetornoWS, "admCscNFCeResult");
  VerificarSemResposta();
  FretAdmCSCNFCe = std::make_unique<TRetAdmCSCNFCe>();
  FretAdmCSCNFCe->XmlRetorno = TextoXmlDaResposta();
  if (!VerificarLeitura(FretAdmCSCNFCe->LerXml(), FretAdmCSCNFCe->XmlRetorno, "retAdmCscNFCe")) return false;
  const detail::TRespostaLida resposta(FretAdmCSCNFCe->XmlRetorno);
  if (!ConferirResposta(TPedidoDaAutoridade::CodigoDeSeguranca,
                        detail::Campos({{"tpAmb", TpAmbToStr(FPConfiguracoesNFe->WebServices()->Ambiente())},
                                        {"indOp", IndOperacaoToStr(FindOp)}}),
                        detail::Campos(resposta.Raiz())))
    return false;
  FPMsg = FretAdmCSCNFCe->xMotivo;
  // Success is the closed range from 150 to 153; a status outside it returns false with its reason
  // in FPMsg.
  return FretAdmCSCNFCe->cStat >= 150 && FretAdmCSCNFCe->cStat <= 153;
}

std::string TAdministrarCSCNFCe::GerarMsgLog() {
  const TRetAdmCSCNFCe& retorno = *FretAdmCSCNFCe;
  return Linha("Versão Layout", retorno.versao) + Linha("Ambiente", TpAmbToStr(retorno.tpAmb)) +
         Linha("Status Código", IntToStr(retorno.cStat)) + Linha("Status Descrição", retorno.xMotivo);
}

std::string TAdministrarCSCNFCe::GerarMsgErro(const std::exception&) {
  return "WebService Administrar CSC da NFC-e:\r\n- Inativo ou Inoperante tente novamente.";
}

// --- TNFeEnvioWebService -----------------------------------------------------------------------

TNFeEnvioWebService::TNFeEnvioWebService(TQuilNFe* AOwner) : TNFeWebService(AOwner) { TNFeEnvioWebService::Clear(); }

// The address, action and XML to send are given by the caller and stay. Only the version read from
// the last message and the file name parts are emptied.
void TNFeEnvioWebService::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusQuilNFe::stEnvioWebService;
  FPArqEnv.clear();
  FPArqResp.clear();
  FVersao.clear();
}

// No lookup is made: the address is used as given. FPSoapAction is not emptied as other services
// do, since it too comes from the caller and the next step copies it to FPServico.
void TNFeEnvioWebService::DefinirURL() { FPURL = FPURLEnvio; }

void TNFeEnvioWebService::DefinirServicoEAction() { FPServico = FPSoapAction; }

void TNFeEnvioWebService::DefinirDadosMsg() {
  // The versao of the root element: the first start tag that is no
  // declaration, comment or processing instruction.
  FVersao.clear();
  // With a declaration followed by enviNFe versao="4.00", the first tag starts with a question
  // mark and is passed over. The root's start tag is then cut out up to its closing bracket, and
  // the value 4.00 is read from that piece, so a versao deeper in the document is not seen.
  size_t inicio = FXMLEnvio.find('<');
  while (inicio != std::string::npos && inicio + 1 < FXMLEnvio.size() &&
         (FXMLEnvio[inicio + 1] == '?' || FXMLEnvio[inicio + 1] == '!'))
    inicio = FXMLEnvio.find('<', inicio + 1);
  if (inicio != std::string::npos) {
    const size_t fim = FXMLEnvio.find('>', inicio);
    const std::string raiz = FXMLEnvio.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
    // Both kinds of quote are tried, the double one first. The blank before the name keeps an
    // attribute that merely ends in versao from matching. The value begins nine characters on,
    // eight for the blank, name and equals sign and one for the quote. Without the attribute
    // FVersao stays empty.
    for (const char aspas : {'"', '\''}) {
      const size_t atributo = raiz.find(std::string(" versao=") + aspas);
      if (atributo == std::string::npos) continue;
      const size_t valor = atributo + 9;
      const size_t fecha = raiz.find(aspas, valor);
      if (fecha != std::string::npos) FVersao = raiz.substr(valor, fecha - valor);
      break;
    }
  }
  FPDadosMsg = FXMLEnvio;
}

// Uses the version found in the message instead of FPVersaoServico, as DefinirURL looks up none
// here. DefinirDadosMsg must therefore have run before.
std::string TNFeEnvioWebService::GerarVersaoDadosSoap() { return "<versaoDados>" + FVersao + "</versaoDados>"; }

// No status is read: a body that is not empty counts as success, and what it says, a refusal
// included, is for the caller to judge.
bool TNFeEnvioWebService::TratarResposta() {
  FPRetWS = SeparaDados(FPRetornoWS, "soap:Body");
  VerificarSemResposta();
  // A body the log handler let pass empty is no answer.
  return !FPRetWS.empty();
}

std::string TNFeEnvioWebService::GerarMsgLog() { return {}; }

std::string TNFeEnvioWebService::GerarMsgErro(const std::exception&) {
  return "WebService: " + FPServico + "\r\n- Inativo ou Inoperante tente novamente.";
}

// --- TNFeConsultaCadastro ----------------------------------------------------------------------

TNFeConsultaCadastro::TNFeConsultaCadastro(TQuilNFe* AOwner) : TNFeWebService(AOwner) { TNFeConsultaCadastro::Clear(); }

// The state and the document searched for are kept, being the request. The list of registrations
// is replaced by an empty one, so results of an earlier search cannot be read.
void TNFeConsultaCadastro::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusQuilNFe::stNFeCadastro;
  FPLayout = TLayOut::LayNfeCadastro;
  FPArqEnv = "ped-cad";
  FPArqResp = "cad";
  Fversao.clear();
  FverAplic.clear();
  FcStat = 0;
  FxMotivo.clear();
  FcUF = 0;
  FdhCons = 0;
  FRetConsCad = std::make_unique<TRetConsCad>();
}

// The three setters keep the search to a single document: the last one given a value empties the
// other two. Setting the IE and then the CNPJ searches by CNPJ alone. An empty value clears just
// its own field, so passing an empty CNPJ does not lose the IE.
void TNFeConsultaCadastro::SetIE(std::string_view AValue) {
  FIE = AValue;
  if (FIE.empty()) return;
  FCNPJ.clear();
  FCPF.clear();
}

void TNFeConsultaCadastro::SetCNPJ(std::string_view AValue) {
  FCNPJ = AValue;
  if (FCNPJ.empty()) return;
  FIE.clear();
  FCPF.clear();
}

void TNFeConsultaCadastro::SetCPF(std::string_view AValue) {
  FCPF = AValue;
  if (FCPF.empty()) return;
  FIE.clear();
  FCNPJ.clear();
}

// True only for version 4.00 and the state MT, in capitals or not. This form names the body
// element differently and wraps the message in one element more.
bool TNFeConsultaCadastro::FormaMT() const {
  return FPConfiguracoesNFe->Geral()->VersaoDF() == TqmtVersaoDF::ve400 && UpperCase(FUF) == "MT";
}

void TNFeConsultaCadastro::InicializarServico() {
  TNFeWebService::InicializarServico();
  FOldBodyElement = FPBodyElement;
  if (FormaMT()) FPBodyElement = "consultaCadastro";
}

// The body element is this class's own addition to what is saved and restored, so the base class
// has to be called as well, for the header, SSL type and status.
void TNFeConsultaCadastro::FinalizarServico() {
  TNFeWebService::FinalizarServico();
  FPBodyElement = FOldBodyElement;
}

void TNFeConsultaCadastro::DefinirURL() {
  const TConfiguracoesNFe& conf = *FPConfiguracoesNFe;
  FPVersaoServico.clear();
  FPURL.clear();
  FPServico.clear();
  FPSoapAction.clear();
  // An empty state means the configured one, and it is stored, because the message, the SOAP
  // header and the check of the answer all read FUF afterwards.
  if (FUF.empty()) FUF = conf.WebServices()->UF();
  double versao = VersaoDFToDbl(conf.Geral()->VersaoDF());
  NFeOwner()->TQuilDFe::LerServicoDeParams(NFeOwner()->GetNomeModeloDFe(), FUF, conf.WebServices()->Ambiente(),
                                           LayOutToServico(FPLayout), versao, FPURL, FPServico, FPSoapAction);
  FPVersaoServico = VersaoTexto(versao);
}

void TNFeConsultaCadastro::DefinirServicoEAction() {
  if (FPConfiguracoesNFe->Geral()->VersaoDF() < TqmtVersaoDF::ve400) {
    FPServico = GetUrlWsd() + "CadConsultaCadastro2";
    FPSoapAction = FPServico;
    return;
  }
  if (FPServico.empty()) FPServico = GetUrlWsd() + "CadConsultaCadastro4";
  if (FPSoapAction.empty()) FPSoapAction = FPServico + "/consultaCadastro";
}

// The code of the state being searched, which need not be the configured one.
std::string TNFeConsultaCadastro::GerarUFSoap() { return "<cUF>" + IntToStr(UFparaCodigoUF(FUF)) + "</cUF>"; }

void TNFeConsultaCadastro::DefinirDadosMsg() {
  TConsCad consulta;
  consulta.UF = FUF;
  consulta.IE = FIE;
  consulta.CNPJ = FCNPJ;
  consulta.CPF = FCPF;
  consulta.Versao = FPVersaoServico;
  FPDadosMsg = consulta.GerarXML();
  // The wrapping comes after GerarXML, so the query itself is the same in both forms.
  if (FormaMT()) FPDadosMsg = "<nfeDadosMsg>" + FPDadosMsg + "</nfeDadosMsg>";
}

void TNFeConsultaCadastro::DefinirDadosIntegrador() {
  TNFeWebService::DefinirDadosIntegrador();
  TQuilIntegrador* integrador = Integrador();
  if (!integrador) return;
  integrador->Parametros().SetValues("versaoDados", VersaoDFToStr(FPConfiguracoesNFe->Geral()->VersaoDF()));
  integrador->SetNomeMetodo("CadConsultaCadastro2Soap12",
                            FPConfiguracoesNFe->WebServices()->Ambiente() == TqmtTipoAmbiente::taHomologacao);
}

// Checks the consultation group and then each registration it lists against the state and document
// asked; a single registration of someone else refuses the whole answer before the fields are
// filled. The state is compared in capitals, and the CNPJ and CPF by their digits, so a formatted
// number does not count as different.
bool TNFeConsultaCadastro::TratarResposta() {
  FPRetWS = SeparaDadosArray(
      {"consultaCadastroResult", "consultaCadastro2Result", "nfeResultMsg", "consultaCadastro4Result"}, FPRetornoWS);
  VerificarSemResposta();
  FRetConsCad = std::make_unique<TRetConsCad>();
  FRetConsCad->XmlRetorno = TextoXmlDaResposta();
  if (!VerificarLeitura(FRetConsCad->LerXml(), FRetConsCad->XmlRetorno, "retConsCad")) return false;
  // The answer, and each registration it lists, name what was asked.
  const TCampoDoGrupo pedido =
      detail::Campos({{"UF", UpperCase(FUF)}, {"IE", FIE}, {"CNPJ", OnlyNumber(FCNPJ)}, {"CPF", OnlyNumber(FCPF)}});
  const detail::TRespostaLida resposta(FRetConsCad->XmlRetorno);
  TQuilXmlNode* consulta = detail::Filho(resposta.Raiz(), "infCons");
  if (!ConferirResposta(TPedidoDaAutoridade::ConsultaCadastro, pedido, detail::Campos(consulta))) return false;
  // An answer without infCons gives an empty list here instead of a call on a null node.
  for (TQuilXmlNode* cadastro :
       consulta != nullptr ? consulta->Childrens().FindAllSameNs("infCad") : TQuilXmlNodeArray())
    if (!ConferirResposta(TPedidoDaAutoridade::ConsultaCadastro, pedido, detail::Campos(cadastro))) return false;
  Fversao = FRetConsCad->versao;
  FverAplic = FRetConsCad->verAplic;
  FcStat = FRetConsCad->cStat;
  FxMotivo = FRetConsCad->xMotivo;
  FdhCons = FRetConsCad->dhCons;
  FcUF = FRetConsCad->cUF;
  FPMsg = FxMotivo;
  // These two statuses are the successes. With another one the reason is in FPMsg and the return
  // object still holds what was read.
  return FcStat == 111 || FcStat == 112;
}

std::string TNFeConsultaCadastro::GerarMsgLog() {
  return Linha("Versão Layout", Fversao) + Linha("Versão Aplicativo", FverAplic) +
         Linha("Status Código", IntToStr(FcStat)) + Linha("Status Descrição", FxMotivo) + Linha("UF", CUFtoUF(FcUF)) +
         Linha("Consulta", DataHoraBr(FdhCons));
}

}  // namespace quil
