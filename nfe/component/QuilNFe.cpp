/*
 * Drives the life of NF-e documents: it sends, queries, cancels and voids them, sends their
 * events, and prints or mails the results. An operation checks the loaded documents or events,
 * fills in what the caller left blank, and passes the request to a service reached through
 * WebServices. Those services, like the event and voiding objects, are not created by the
 * constructor, and their accessors raise while none is attached. Cancellation and correction
 * letters both end in EnviarEvento, which completes the events held by EventoNFe. The link to the
 * report is kept on both sides, so SetDANFE and the report's own setter call each other until both
 * agree.
 */
#include "nfe/component/QuilNFe.h"

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/NFeMensagens.h"

namespace quil {

namespace {

// The most documents one batch and events one request may carry.
constexpr int kMaximoNFeLote = 50;
constexpr int kMaximoEventos = 20;

}  // namespace

// The letters live in an object apart from the events being sent; EnviarCartaCorrecao copies them
// from here into EventoNFe.
IEventoNFe& TCartaCorrecao::CCe() const {
  if (!FCCe) throw EQuilNFeException(ComponenteNaoAssociado("TEventoNFe"));
  return *FCCe;
}

// Inicializar runs in this body, when the base is complete and virtual calls already reach this
// class; from the base constructor they would not.
TQuilNFe::TQuilNFe(TComponent* AOwner) : TQuilDFe(AOwner, TCriacaoAdiada{}) {
  Inicializar();
  FNotasFiscais = std::make_unique<TNotasFiscais>(this);
  FCartaCorrecao = std::make_unique<TCartaCorrecao>();
}

// In the order of creation, before the base frees the configuration the
// items read. The report is let go first: a report with the same owner
// hears of nothing when the owner frees both.
TQuilNFe::~TQuilNFe() {
  // Has to run in this body, while the object is still a TQuilNFe and the report's call back still
  // finds SetDANFE and the link fields alive.
  SetDANFE(nullptr);
  FNotasFiscais.reset();
  FCartaCorrecao.reset();
  FEventoNFe.reset();
  FInutNFe.reset();
  FWebServices.reset();
}

std::unique_ptr<TConfiguracoes> TQuilNFe::CreateConfiguracoes() { return std::make_unique<TConfiguracoesNFe>(this); }

TConfiguracoesNFe* TQuilNFe::Configuracoes() const {
  // The cast is unchecked and relies on CreateConfiguracoes having built the object as a
  // TConfiguracoesNFe.
  return static_cast<TConfiguracoesNFe*>(TQuilDFe::Configuracoes());
}

// Returns a reference, so callers need no null test: a missing object raises here, with the name
// of the component to attach. InutNFe and WebServices follow the same rule.
IEventoNFe& TQuilNFe::EventoNFe() const {
  if (!FEventoNFe) throw EQuilNFeException(ComponenteNaoAssociado("TEventoNFe"));
  return *FEventoNFe;
}

IinutNFe& TQuilNFe::InutNFe() const {
  if (!FInutNFe) throw EQuilNFeException(ComponenteNaoAssociado("TinutNFe"));
  return *FInutNFe;
}

IWebServices& TQuilNFe::WebServices() const {
  if (!FWebServices) throw EQuilNFeException(ComponenteNaoAssociado("TWebServices"));
  return *FWebServices;
}

// --- Links ----------------------------------------------------------------------------

void TQuilNFe::SetDANFE(IDANFeReport* Value) {
  // Ends the mutual calls: when the report, told of this component below, sets itself here again,
  // the pointers already match.
  if (Value == FDANFE) return;
  IDANFeReport* anterior = FDANFE;
  // Done while FDANFEComponente still names the old report; two lines on it holds the new one.
  RemoveFreeNotification(FDANFEComponente);
  // Stored first: the report's own setter calls back here and must find
  // the link made.
  FDANFE = Value;
  // The component side is kept beside the interface because the cast cannot be made again once the
  // report is being destroyed, and Notification has to recognise it then.
  FDANFEComponente = dynamic_cast<TComponent*>(Value);
  // Only a report that still points here is told to let go. One that has already moved to another
  // component keeps its new link.
  if (anterior && anterior->QuilNFe() == this) anterior->SetQuilNFe(nullptr);
  if (Value) {
    FreeNotification(FDANFEComponente);
    Value->SetQuilNFe(this);
  }
}

void TQuilNFe::Notification(TComponent* AComponent, TOperation Operation) {
  TQuilDFe::Notification(AComponent, Operation);
  if (Operation != opRemove || !FDANFE) return;
  // A report being destroyed no longer shows its class: the referenced one
  // is also recognised as itself. The link goes with the pointer, given
  // back from this side; the report keeps its own.
  if (AComponent == FDANFEComponente || dynamic_cast<IDANFeReport*>(AComponent)) {
    // The fields are cleared directly. SetDANFE would call back into the report, which may be
    // halfway through its destruction.
    RemoveFreeNotification(FDANFEComponente);
    FDANFE = nullptr;
    FDANFEComponente = nullptr;
  }
}

void TQuilNFe::SetStatus(TStatusQuilNFe stNewStatus) {
  // Setting the same status again fires no event. The new value is stored before the handler runs,
  // so a handler that reads the status sees the new one.
  if (stNewStatus == FStatus) return;
  FStatus = stNewStatus;
  if (OnStatusChange()) OnStatusChange()(this);
}

std::string TQuilNFe::GetNomeModeloDFe() { return ModeloDFToPrefixo(Configuracoes()->Geral()->ModeloDF()); }

std::string TQuilNFe::GetNameSpaceURI() { return std::string(NAME_SPACE_NFE); }

// A service name without a layout gives '', which GerarNomeArqSchema takes as having no schema.
std::string TQuilNFe::NomeServicoToNomeSchema(std::string_view NomeServico) {
  bool ok = false;
  const TLayOut layout = ServicoToLayOut(ok, NomeServico);
  return ok ? SchemaNFeToStr(LayOutToSchema(layout)) : std::string();
}

// --- Classifiers ------------------------------------------------------------------------

bool TQuilNFe::CstatConfirmada(int AValue) { return AValue == 100 || AValue == 150; }

// The same two codes as CstatConfirmada, listed apart: a code added to one has to be considered
// for the other.
bool TQuilNFe::CstatProcessado(int AValue) { return AValue == 100 || AValue == 150; }

bool TQuilNFe::CstatCancelada(int AValue) { return AValue == 101 || AValue == 135 || AValue == 151 || AValue == 155; }

// The range includes both ends: 301, 302 and 303 count, 304 does not.
bool TQuilNFe::CstatDenegada(int AValue) { return AValue == 110 || (AValue >= 301 && AValue <= 303); }

bool TQuilNFe::EhAutorizacao(TqmtVersaoDF AVersao, TqmtModeloDF AModelo, int AUFCodigo) {
  // Relies on the enumerators of TqmtVersaoDF standing in ascending order of version.
  if (AVersao < TqmtVersaoDF::ve310) return false;
  // Amazonas kept the older service for NFC-e at layout 3.10.
  return !(AVersao == TqmtVersaoDF::ve310 && AModelo == TqmtModeloDF::moNFCe && AUFCodigo == 13);
}

TSchemaNFe TQuilNFe::IdentificaSchema(std::string_view AXML) {
  // The tags are matched without their closing bracket because attributes may follow the name. The
  // first match wins, so a text holding both a note and an event counts as a note.
  if (ContainsStr(AXML, "<infNFe")) return TSchemaNFe::schNfe;
  if (ContainsStr(AXML, "<infCanc")) return TSchemaNFe::schcancNFe;
  if (ContainsStr(AXML, "<infInut")) return TSchemaNFe::schInutNFe;
  // A text with none of the four markers is also taken for a note.
  if (!ContainsStr(AXML, "<infEvento")) return TSchemaNFe::schNfe;
  const std::string evento = Trim(RetornarConteudoEntre(AXML, "<tpEvento>", "</tpEvento>", false));
  if (evento == "110111") return TSchemaNFe::schEnvEventoCancNFe;
  if (evento == "210200" || evento == "210210" || evento == "210220" || evento == "210240")
    return TSchemaNFe::schEnvConfRecebto;
  if (evento == "110140") return TSchemaNFe::schEnvEPEC;
  // Every other event type, a missing one included, falls to the correction letter's schema.
  return TSchemaNFe::schEnvCCe;
}

// --- Web-service operations ---------------------------------------------------------------

bool TQuilNFe::Enviar(std::string_view ALote, bool Imprimir, bool Sincrono, bool Zipado) {
  IWebServices& ws = WebServices();
  // Old answers are cleared before the checks, so a batch refused below does not leave the
  // previous batch's results to be read as its own.
  ws.Enviar().Clear();
  ws.Retorno().Clear();
  const int quantidade = FNotasFiscais->Count();
  if (quantidade <= 0) GerarException("ERRO: Nenhuma NF-e adicionada ao Lote");
  // Exactly 50 documents still pass; 51 is the first count reported.
  if (quantidade > kMaximoNFeLote)
    GerarException("ERRO: Conjunto de NF-e transmitidas (máximo de " + IntToStr(kMaximoNFeLote) +
                   " NF-e) excedido. Quantidade atual: " + IntToStr(quantidade));
  // Signing comes before validation because the NF-e schema requires the signature element.
  FNotasFiscais->Assinar();
  FNotasFiscais->Validar();
  const bool resultado = ws.Envia(ALote, Sincrono, Zipado);
  // Printing does not depend on resultado but on each document: if one of three is refused, the
  // two confirmed still print. Without a linked report the step is skipped silently.
  if (Imprimir && FDANFE)
    for (int i = 0; i < FNotasFiscais->Count(); ++i)
      if (FNotasFiscais->Items(i).Confirmada()) FNotasFiscais->Items(i).Imprimir();
  return resultado;
}

bool TQuilNFe::Enviar(int ALote, bool Imprimir, bool Sincrono, bool Zipado) {
  return Enviar(IntToStr(ALote), Imprimir, Sincrono, Zipado);
}

bool TQuilNFe::Consultar(std::string_view AChave, bool AExtrairEventos) {
  // Either a key or at least one loaded document is needed; the key wins when both are there.
  if (FNotasFiscais->Count() == 0 && AChave.empty())
    GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");
  INFeConsulta& consulta = WebServices().Consulta();
  // Each query done (the note authorized or cancelled), or the call fails
  // with the first one's reason once every key was asked.
  std::string falha;
  // Both paths share the one consulta object, so key and event option are set again before each
  // query. Only the first failure's message is kept, and later keys are still asked.
  const auto consultar = [&](std::string_view AChaveDaNota) {
    consulta.SetNFeChave(AChaveDaNota);
    consulta.SetExtrairEventos(AExtrairEventos);
    if (!consulta.Executar() && falha.empty()) falha = consulta.Msg();
  };
  if (!AChave.empty()) {
    // Asking for a key drops the documents loaded so far, so anything still needed from them must
    // be taken before the call.
    FNotasFiscais->Clear();
    consultar(AChave);
  } else {
    for (int i = 0; i < FNotasFiscais->Count(); ++i) consultar(FNotasFiscais->Items(i).NumID());
  }
  if (falha.empty()) return true;
  GerarException(falha);
  return false;
}

bool TQuilNFe::Cancelamento(std::string_view AJustificativa, int ALote) {
  // Each document gets its own query and its own event request, in list order. A failure at the
  // third leaves the first two cancelled and the rest untouched.
  if (FNotasFiscais->Count() == 0) GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica Informada!");
  IWebServices& ws = WebServices();
  IEventoNFe& eventos = EventoNFe();
  for (int i = 0; i < FNotasFiscais->Count(); ++i) {
    NotaFiscal& nota = FNotasFiscais->Items(i);
    const std::string chave = nota.NumID();
    // The query gives the authorisation protocol that the cancellation event has to quote.
    ws.Consulta().SetNFeChave(chave);
    if (!Executou(ws.Consulta())) return false;

    // Emptied on each turn, so that a request carries only the current document's cancellation and
    // not the earlier ones again.
    eventos.Evento().Clear();
    IInfEvento& evento = eventos.Evento().New().InfEvento();
    evento.SetCNPJ(nota.NFe().Emit.CNPJCPF);
    // An NF-e key starts with the two-digit state code: a key beginning with 35 gives 35. Text
    // that is no number gives 0.
    evento.SetcOrgao(StrToIntDef(Copy(chave, 1, 2), 0));
    evento.SetdhEvento(Now());
    evento.SettpEvento(TqmtTpEvento::teCancelamento);
    evento.SetchNFe(chave);
    // With the protocol filled in here, EnviarEvento has no need to query for it again. The
    // environment is left for it to set.
    evento.detEvento().SetnProt(ws.Consulta().Protocolo());
    evento.detEvento().SetxJust(AJustificativa);
    // Cancelled only when the authority registered the cancellation: its
    // refusal is raised in the event service's words, which name the
    // authority's status and reason.
    if (!EnviarEvento(ALote)) return false;
  }
  return true;
}

bool TQuilNFe::EnviarCartaCorrecao(int idLote) {
  IInfEventoCollection& cartas = FCartaCorrecao->CCe().Evento();
  IInfEventoCollection& eventos = EventoNFe().Evento();
  // Whatever EventoNFe held is discarded. CCe must be a different object, or this would empty the
  // letters before they are copied.
  eventos.Clear();
  for (int i = 0; i < cartas.Count(); ++i) {
    IInfEvento& carta = cartas.Items(i).InfEvento();
    IInfEvento& evento = eventos.New().InfEvento();
    evento.SetId(carta.Id());
    evento.SetcOrgao(carta.cOrgao());
    evento.SettpAmbiente(carta.tpAmbiente());
    evento.SetCNPJ(carta.CNPJ());
    evento.SetchNFe(carta.chNFe());
    evento.SetdhEvento(carta.dhEvento());
    // The type is fixed here and not copied, so each event goes out as a correction letter
    // whatever its source says.
    evento.SettpEvento(TqmtTpEvento::teCCe);
    evento.SetnSeqEvento(carta.nSeqEvento());
    evento.SetversaoEvento(carta.versaoEvento());
    evento.detEvento().Setversao(carta.detEvento().versao());
    evento.detEvento().SetdescEvento(carta.detEvento().descEvento());
    evento.detEvento().SetxCondUso(carta.detEvento().xCondUso());
    evento.detEvento().SetxCorrecao(carta.detEvento().xCorrecao());
  }
  // EnviarEvento applies the limit of events and fills in a sequence number, CNPJ or key the
  // letter left blank.
  return EnviarEvento(idLote);
}

NotaFiscal* TQuilNFe::NotaDaChave(std::string_view AChave) const {
  // Punctuation and letters in the key asked for are ignored. The pointer returned belongs to
  // FNotasFiscais and must not be kept across changes to that list; null means no document has the
  // key.
  const std::string chave = OnlyNumber(AChave);
  for (int i = 0; i < FNotasFiscais->Count(); ++i)
    if (FNotasFiscais->Items(i).NumID() == chave) return &FNotasFiscais->Items(i);
  return nullptr;
}

bool TQuilNFe::EnviarEvento(int idLote) {
  IInfEventoCollection& eventos = EventoNFe().Evento();
  if (eventos.Count() <= 0) GerarException("ERRO: Nenhum Evento adicionado ao Lote");
  if (eventos.Count() > kMaximoEventos)
    GerarException("ERRO: Conjunto de Eventos transmitidos (máximo de " + IntToStr(kMaximoEventos) +
                   ") excedido. Quantidade atual: " + IntToStr(eventos.Count()));
  IWebServices& ws = WebServices();
  // The batch number belongs to the request; everything else the loop below completes is written
  // into the events themselves.
  ws.EnvEvento().SetidLote(idLote);

  for (int i = 0; i < eventos.Count(); ++i) {
    IInfEvento& evento = eventos.Items(i).InfEvento();
    // Zero stands for not filled in; a number set by the caller, as for a second letter on one
    // note, is kept.
    if (evento.nSeqEvento() == 0) evento.SetnSeqEvento(1);
    // Replaces any environment the event carried, including one copied from a correction letter,
    // so all events go to the configured one.
    evento.SettpAmbiente(Configuracoes()->WebServices()->Ambiente());
    // Without loaded documents the events go as the program filled them.
    if (FNotasFiscais->Count() == 0) continue;

    NotaFiscal* nota = nullptr;
    const std::string chave = OnlyNumber(evento.chNFe());
    if (!chave.empty()) {
      // A key given must match a loaded document, since the blanks below are filled from it. The
      // event is not paired with some other note instead.
      nota = NotaDaChave(chave);
      if (!nota) {
        GerarException("Não existe NFe com a chave [" + chave + "] carregada");
        continue;
      }
    } else {
      // An event without a key is taken to be about the first loaded document, however many are
      // loaded.
      nota = &FNotasFiscais->Items(0);
    }
    // Only blanks are filled, so a CNPJ set by the caller, for instance of someone other than the
    // issuer, stays.
    if (Trim(evento.CNPJ()).empty()) evento.SetCNPJ(nota->NFe().Emit.CNPJCPF);
    // Has to precede the protocol query below, which reads the key back from the event.
    if (chave.empty()) evento.SetchNFe(nota->NumID());
    // The protocol comes from the first source that has one: the event, then the loaded document,
    // then a query to the authority. If that query fails, the call ends before anything has been
    // sent.
    if (evento.tpEvento() == TqmtTpEvento::teCancelamento && Trim(evento.detEvento().nProt()).empty()) {
      std::string protocolo = Trim(nota->NFe().procNFe.nProt);
      if (protocolo.empty()) {
        ws.Consulta().SetNFeChave(evento.chNFe());
        if (!Executou(ws.Consulta())) return false;
        protocolo = ws.Consulta().Protocolo();
      }
      evento.detEvento().SetnProt(protocolo);
    }
  }

  // Done only when the authority registered every event.
  return Executou(ws.EnvEvento());
}

bool TQuilNFe::Inutilizar(std::string_view ACNPJ, std::string_view AJustificativa, int AAno, int ASerie,
                          int ANumInicial, int ANumFinal) {
  // The model is the configured one, so the component must be set to NF-e or NFC-e to match the
  // numbers being voided.
  return WebServices().Inutiliza(ACNPJ, AJustificativa, AAno, Configuracoes()->Geral()->ModeloDFCodigo(), ASerie,
                                 ANumInicial, ANumFinal);
}

bool TQuilNFe::AdministrarCSC(std::string_view ARaizCNPJ, TqmtIndOperacao AIndOP, int AIdCSC,
                              std::string_view ACodigoCSC) {
  IAdministrarCSCNFCe& servico = WebServices().AdministrarCSCNFCe();
  servico.SetRaizCNPJ(ARaizCNPJ);
  servico.SetindOp(AIndOP);
  servico.SetIdCSC(AIdCSC);
  servico.SetCodigoCSC(ACodigoCSC);
  return Executou(servico);
}

// The common form of the three queries below. All fields are written on each call, blanks
// included, so no criterion survives from an earlier query on the same service object.
bool TQuilNFe::DistribuicaoDFe(int AcUFAutor, std::string_view ACNPJCPF, std::string_view AultNSU,
                               std::string_view ANSU, std::string_view AchNFe) {
  IDistribuicaoDFe& servico = WebServices().DistribuicaoDFe();
  servico.SetcUFAutor(AcUFAutor);
  servico.SetCNPJCPF(ACNPJCPF);
  servico.SetultNSU(AultNSU);
  servico.SetNSU(ANSU);
  servico.SetchNFe(AchNFe);
  return Executou(servico);
}

// Passes just its own criterion and leaves the others blank, as do the next two for a single NSU
// and for a key.
bool TQuilNFe::DistribuicaoDFePorUltNSU(int AcUFAutor, std::string_view ACNPJCPF, std::string_view AultNSU) {
  return DistribuicaoDFe(AcUFAutor, ACNPJCPF, AultNSU, "", "");
}

bool TQuilNFe::DistribuicaoDFePorNSU(int AcUFAutor, std::string_view ACNPJCPF, std::string_view ANSU) {
  return DistribuicaoDFe(AcUFAutor, ACNPJCPF, "", ANSU, "");
}

bool TQuilNFe::DistribuicaoDFePorChaveNFe(int AcUFAutor, std::string_view ACNPJCPF, std::string_view AchNFe) {
  return DistribuicaoDFe(AcUFAutor, ACNPJCPF, "", "", AchNFe);
}

// --- Events printed and mailed -----------------------------------------------------------

IDANFeReport* TQuilNFe::DANFEParaImprimir() {
  // The callers still test the pointer, so no print is tried on a null report should
  // GerarException return.
  if (!FDANFE) GerarException(SDANFENaoAssociado);
  return FDANFE;
}

void TQuilNFe::ImprimirEvento() {
  if (IDANFeReport* danfe = DANFEParaImprimir()) danfe->ImprimirEVENTO(nullptr);
}

void TQuilNFe::ImprimirEventoPDF() {
  if (IDANFeReport* danfe = DANFEParaImprimir()) danfe->ImprimirEVENTOPDF(nullptr);
}

void TQuilNFe::ImprimirInutilizacao() {
  if (IDANFeReport* danfe = DANFEParaImprimir()) danfe->ImprimirINUTILIZACAO(nullptr);
}

void TQuilNFe::ImprimirInutilizacaoPDF() {
  if (IDANFeReport* danfe = DANFEParaImprimir()) danfe->ImprimirINUTILIZACAOPDF(nullptr);
}

bool TQuilNFe::GravarStream(TStream& AStream) {
  IEventoNFe& eventos = EventoNFe();
  // XML already there is written as it stands; it is generated only when empty, so events changed
  // afterwards do not alter it.
  if (eventos.XmlEnvio().empty()) eventos.GerarXml();
  // Truncated and rewound, so what the stream held before is replaced. The position is left after
  // the last byte written.
  AStream.SetSize(0);
  AStream.SetPosition(0);
  AStream.WriteBytes(eventos.XmlEnvio());
  return true;
}

void TQuilNFe::EnviarEmailEvento(std::string_view sPara, std::string_view sAssunto, const TStrings* sMensagem,
                                 const TStrings* sCC, const TStrings* Anexos, const TStrings* sReplyTo) {
  // The PDF is added to a copy, so the caller's attachment list stays as it was.
  TStringList anexos;
  if (Anexos) anexos.Assign(*Anexos);
  // Must come before ArquivoPDF is read, which names the last PDF written.
  ImprimirEventoPDF();
  if (FDANFE) anexos.Add(FDANFE->ArquivoPDF());
  TMemoryStream xml;
  GravarStream(xml);
  IInfEventoCollection& eventos = EventoNFe().Evento();
  // The digits of the first event's Id name the attachment, even when there are several events;
  // with no event the name is just -procEventoNFe.xml.
  const std::string id = eventos.Count() > 0 ? OnlyNumber(eventos.Items(0).InfEvento().Id()) : std::string();
  EnviarEmail(sPara, sAssunto, sMensagem, sCC, &anexos, &xml, id + "-procEventoNFe.xml", sReplyTo, nullptr);
}

void TQuilNFe::EnviarEmail(std::string_view sPara, std::string_view sAssunto, const TStrings* sMensagem,
                           const TStrings* sCC, const TStrings* Anexos, TStream* StreamNFe, std::string_view NomeArq,
                           const TStrings* sReplyTo, const TStrings* sBCC) {
  SetStatus(TStatusQuilNFe::stNFeEmail);
  // Puts the status back to idle on every way out, including an exception from the mail call.
  struct Ocioso {
    TQuilNFe& Componente;
    ~Ocioso() { Componente.SetStatus(TStatusQuilNFe::stIdle); }
  } ocioso{*this};
  TQuilDFe::EnviarEmail(sPara, sAssunto, sMensagem, sCC, Anexos, StreamNFe, NomeArq, sReplyTo, sBCC);
}

// --- Addresses and schemas -------------------------------------------------------------------

void TQuilNFe::LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL, std::string& Servico,
                                  std::string& SoapAction) {
  const TConfiguracoesNFe& conf = *Configuracoes();
  // Versao goes in as the configured layout version and is passed by reference to the lookup.
  Versao = VersaoDFToDbl(conf.Geral()->VersaoDF());
  // Cleared first, so that a lookup that finds nothing does not leave the address of an earlier
  // service.
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  // The qualified name picks the base's overload, which takes the model, authoriser, environment
  // and service name worked out here.
  TQuilDFe::LerServicoDeParams(GetNomeModeloDFe(), Autorizador(conf.Geral()->FormaEmissao(), conf.WebServices()->UF()),
                               conf.WebServices()->Ambiente(), LayOutToServico(LayOutServico), Versao, URL, Servico,
                               SoapAction);
}

// In contingency the virtual authorisers answer whatever the state.
std::string TQuilNFe::Autorizador(TqmtTipoEmissao ATipoEmissao, std::string_view AUF) {
  // For a configured state of SP, teSVCRS gives SVC-RS, and any emission type outside the two SVC
  // ones gives SP.
  switch (ATipoEmissao) {
    case TqmtTipoEmissao::teSVCAN:
      return "SVC-AN";
    case TqmtTipoEmissao::teSVCRS:
      return "SVC-RS";
    default:
      return std::string(AUF);
  }
}

std::string TQuilNFe::LerVersaoDeParams(TLayOut LayOutServico) {
  const TConfiguracoesNFe& conf = *Configuracoes();
  const double versao = LerVersaoDeParams(GetNomeModeloDFe(), conf.WebServices()->UF(), conf.WebServices()->Ambiente(),
                                          LayOutToServico(LayOutServico), VersaoDFToDbl(conf.Geral()->VersaoDF()));
  // The dot and two decimals are fixed, independent of the locale: 4 becomes 4.00.
  return FloatToString(versao, '.', "0.00");
}

std::string TQuilNFe::GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico) {
  const std::string nomeSchema = NomeServicoToNomeSchema(LayOutToServico(ALayOut));
  // A service without a schema ends here with '', before any file is searched for.
  if (nomeSchema.empty()) return {};
  double versao = VersaoServico;
  std::string arquivo;
  AchaArquivoSchema(nomeSchema, versao, arquivo);
  return arquivo;
}

std::string TQuilNFe::GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico) {
  // Zero means no version is known, and a name built from it would point to a _v0.00 file.
  if (VersaoServico == 0) return {};
  // EPEC has one schema per model.
  const std::string modelo = ASchemaEventoNFe == TSchemaNFe::schEnvEPEC ? GetNomeModeloDFe() : std::string();
  // Schema name, model for EPEC only, then version: 1 ends the name in _v1.00.xsd. The path is
  // only put together here, without looking whether the file exists.
  return PathWithDelim(Configuracoes()->Arquivos()->GetPathSchemas()) + SchemaEventoToStr(ASchemaEventoNFe) + modelo +
         "_v" + FloatToString(VersaoServico, '.', "0.00") + ".xsd";
}

}  // namespace quil
