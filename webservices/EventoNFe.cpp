// The request's writer, the file names of its requests and the reading of
// an event back from its XML.
#include "webservices/EventoNFe.h"

#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/QuilNFe.h"
#include "webservices/RetEventoNFe.h"
#include "xml/CodificacaoXml.h"
#include "xml/QuilXmlReader.h"
#include "xml/XmlConsts.h"

namespace quil {

namespace {

using enum TqmtTpEvento;

constexpr std::string_view DSC_CPF = "CPF";
constexpr std::string_view DSC_CHAVE = "Chave do DFe";
constexpr std::string_view DSC_DATA_EMISSAO = "Data de emissão";

// What an interested actor declares when it lets the carrier authorise the
// carriers it hands the goods on to; the detail's own xCondUso is not used.
constexpr std::string_view CONDICAO_USO_ATOR_INTERESSADO =
    "O emitente ou destinatário da NF-e, declara que permite o transportador declarado no campo CNPJ/CPF deste "
    "evento a autorizar os transportadores subcontratados ou redespachados a terem acesso ao download da NF-e";

// Tells the recipient's four manifestations apart, because Gerar_InfEvento leaves a fourteen-digit
// author as it is for them.
bool EhManifestacao(TqmtTpEvento Tipo) {
  return Tipo == teManifDestConfirmacao || Tipo == teManifDestCiencia || Tipo == teManifDestDesconhecimento ||
         Tipo == teManifDestOperNaoRealizada;
}

bool EhConciliacao(TqmtTpEvento Tipo) { return Tipo == teConcFinanceira || Tipo == teCancConcFinanceira; }

// The date-time with the offset of the state at that moment.
std::string DataHoraUF(TDateTime DataHora, std::string_view UF) {
  return DateTimeTodhUTC(DataHora, GetUTC(UF, DataHora));
}

}  // namespace

// The result is dropped; the call matters for where it happens. A virtual call made from this body
// reaches the CreateOptions of this class, whereas one made while the base is under construction
// would not.
TEventoNFe::TEventoNFe() { TQuilXmlWriter::Opcoes(); }

TEventoNFe::~TEventoNFe() = default;

std::unique_ptr<TQuilXmlWriterOptions> TEventoNFe::CreateOptions() { return std::make_unique<TQuilXmlWriterOptions>(); }

// Builds the whole batch anew and leaves its text in FXmlEnvio. The result is true even when
// fields are invalid: callers learn of problems from ListaDeAlertas. The run also changes the
// events, as Gerar_Evento stores a computed Id in each.
bool TEventoNFe::GerarXml() {
  // Alerts and document are emptied first so that a second run does not mix with the leftovers of
  // the one before.
  ListaDeAlertas().Clear();
  Document().Clear();
  auto envEvento = CreateElement("envEvento", NAME_SPACE_NFE);
  envEvento->SetAttribute("versao", FVersao);
  // A lot number may have fifteen digits, more than 32 bits can hold, hence the 64-bit field type.
  envEvento->AppendChild(AddNode(tcInt64, "#1", "idLote", 1, 15, 1, FidLote, "Numero do Lote"));
  for (int i = 0; i < FEvento.Count(); ++i) envEvento->AppendChild(Gerar_Evento(FEvento.Items(i)));
  // The count is handed over with its limit of 20 after the loop, when the events are already in
  // the batch; nothing is cut from the list beforehand.
  AlertaOcorrencias("#1", "evento", "", FEvento.Count(), 20);
  // Ownership of the tree passes to the document here, so envEvento is null afterwards and nodes
  // must be added before this line. The text can be taken only once the root is in place.
  Document().SetRootElement(std::move(envEvento));
  FXmlEnvio = ChangeLineBreak(Document().Xml(), "");
  return true;
}

// Builds one evento element and overwrites the item's Id on the way, so an Id set by the caller
// does not survive. The Id has to be stored before Gerar_InfEvento runs, which reads it for its
// attribute.
std::unique_ptr<TQuilXmlNode> TEventoNFe::Gerar_Evento(TInfEventoCollectionItem& Item) {
  TInfEvento& infEvento = Item.InfEvento();
  // For type 110111, a key of 44 digits and sequence 1 this gives "ID", "110111", the key and
  // "01": 2 + 6 + 44 + 2 = 54 characters. Separators in the key are dropped here.
  infEvento.SetId("ID" + infEvento.TipoEvento() + OnlyNumber(infEvento.chNFe()) +
                  Format("%.2d", {infEvento.nSeqEvento()}));
  // An Id under 54 characters points to a key that lacks digits or a type that has no code. It
  // raises an alert and the event is still written.
  if (Length(infEvento.Id()) < 54) wAlerta("HP07", "ID", "", "ID de Evento inválido");

  // Every evento declares the namespace: the service signs each one cut
  // out of the batch.
  auto evento = CreateElement("evento", NAME_SPACE_NFE);
  evento->SetAttribute("versao", FVersao);
  evento->AppendChild(Gerar_InfEvento(infEvento));
  // A fresh event has an empty URI and goes out without a signature; one that LerXMLFromString
  // filled from a signed XML goes out with the signature it came with.
  if (!Item.signature().URI.empty()) evento->AppendChild(GerarSignature(Item.signature()));
  return evento;
}

// Writes the fields common to all events and then the detail. The order of the AppendChild calls
// is the order of the elements in the XML, so a new field must go in at its place in the layout.
std::unique_ptr<TQuilXmlNode> TEventoNFe::Gerar_InfEvento(const TInfEvento& InfEvento) {
  auto infEvento = CreateElement("infEvento");
  infEvento->SetAttribute("Id", InfEvento.Id());
  // The getter falls back to the state code at the start of the key, so an event without an
  // authority of its own goes to the issuer's state.
  infEvento->AppendChild(AddNode(tcInt, "HP08", "cOrgao", 1, 2, 1, InfEvento.cOrgao()));
  infEvento->AppendChild(
      AddNode(tcStr, "HP09", "tpAmb", 1, 1, 1, TpAmbToStr(InfEvento.tpAmb()), "Identificação do Ambiente"));

  std::string autor = OnlyNumber(InfEvento.CNPJ());
  // Without a stored author, the issuer's number inside the key is used. For an event whose author
  // is someone else, such as a recipient's manifestation, the caller therefore has to set CNPJ.
  if (autor.empty()) autor = DFeUtil::ExtrairCNPJCPFChaveAcesso(InfEvento.chNFe());
  // Issuers of series 910 to 969 are people: their CPF sits inside a field
  // of fourteen digits. A recipient's manifestation keeps the CNPJ.
  const int serie = DFeUtil::ExtrairSerieChaveAcesso(InfEvento.chNFe());
  // With series 920 the field "00012345678909" loses its three leading zeros and becomes
  // "12345678909". It then has eleven digits, which steers it into the CPF branch below.
  if (Length(autor) == 14 && serie >= 910 && serie <= 969 && !EhManifestacao(InfEvento.tpEvento()))
    autor = Copy(autor, 4, 11);
  // The length alone decides between the two elements. Anything other than fourteen digits, an
  // empty author included, is written as a CPF and left to the check there to report.
  if (Length(autor) == 14) {
    infEvento->AppendChild(AddNode(tcStr, "HP10", "CNPJ", 14, 14, 1, autor, DSC_CNPJ));
    if (!DFeUtil::ValidarCNPJ(autor)) wAlerta("HP10", "CNPJ", DSC_CNPJ, ERR_MSG_INVALIDO);
  } else {
    infEvento->AppendChild(AddNode(tcStr, "HP11", "CPF", 11, 11, 1, autor, DSC_CPF));
    if (!DFeUtil::ValidarCPF(autor)) wAlerta("HP11", "CPF", DSC_CPF, ERR_MSG_INVALIDO);
  }

  // The key is written as stored, while the Id above uses only its digits, so it should be stored
  // as 44 bare digits for the two to agree.
  infEvento->AppendChild(AddNode(tcStr, "HP12", "chNFe", 44, 44, 1, InfEvento.chNFe(), DSC_CHAVE));
  if (!DFeUtil::ValidarChave(InfEvento.chNFe())) wAlerta("HP12", "chNFe", "", "Chave de NF-e inválida");
  // The offset belongs to the state of cOrgao, which need not be the state where the program runs.
  infEvento->AppendChild(AddNode(tcStr, "HP13", "dhEvento", 1, 50, 1,
                                 DataHoraUF(InfEvento.dhEvento(), CodigoUFparaUF(InfEvento.cOrgao()))));
  infEvento->AppendChild(AddNode(tcInt, "HP14", "tpEvento", 6, 6, 1, InfEvento.TipoEvento()));
  infEvento->AppendChild(AddNode(tcInt, "HP15", "nSeqEvento", 1, 2, 1, InfEvento.nSeqEvento()));
  // The request's version is used for verEvento as for the versao attributes; the event's own
  // versaoEvento plays no part in writing.
  infEvento->AppendChild(AddNode(tcStr, "HP16", "verEvento", 1, 4, 1, FVersao));

  // These details carry texts with accents that the authority compares as
  // they are. The switch stays off for the writer's later runs.
  if (InfEvento.tpEvento() == teAtorInteressadoNFe || InfEvento.tpEvento() == teCancConcFinanceira)
    Opcoes().RetirarAcentos = false;
  // Comes after the accent switch because the detail holds the accented texts: the permission text
  // of the interested actor and the layout name "Cancelamento Conciliação Financeira". The result
  // is null for a type that has no detail layout.
  infEvento->AppendChild(Gerar_DetEvento(InfEvento));
  return infEvento;
}

// Starts a detail with what every type shares: the version and, as first child, the name. The name
// comes from the table of event names through DescEvento(), not from the detail's own descEvento.
std::unique_ptr<TQuilXmlNode> TEventoNFe::NovoDetEvento(const TInfEvento& InfEvento) {
  auto detEvento = CreateElement("detEvento");
  detEvento->SetAttribute("versao", FVersao);
  // The minimum of four characters fits the shortest name in the table, "EPEC".
  detEvento->AppendChild(AddNode(tcStr, EhConciliacao(InfEvento.tpEvento()) ? "P19" : "HP19", "descEvento", 4, 60, 1,
                                 InfEvento.DescEvento()));
  return detEvento;
}

// Each case lays out one event type or a group of types with equal details, starting from
// NovoDetEvento. In the AddNode calls the numbers after the tag are the smallest and largest
// length and then 1 for a required field or 0 for an optional one. Field codes depend on the type:
// nProt is HP20 in a cancellation and HP23 in one by substitution.
std::unique_ptr<TQuilXmlNode> TEventoNFe::Gerar_DetEvento(const TInfEvento& InfEvento) {
  const TDetEvento& det = InfEvento.detEvento();
  std::unique_ptr<TQuilXmlNode> no;
  switch (InfEvento.tpEvento()) {
    case teCCe:
      no = NovoDetEvento(InfEvento);
      no->AppendChild(AddNode(tcStr, "HP20", "xCorrecao", 15, 1000, 1, det.xCorrecao()));
      // Here the detail's own text is written, which SetxCondUso fills with the standard
      // conditions when it is given an empty one.
      no->AppendChild(AddNode(tcStr, "HP20a", "xCondUso", 1, 5000, 1, det.xCondUso()));
      break;
    case teCancelamento:
      no = NovoDetEvento(InfEvento);
      no->AppendChild(AddNode(tcStr, "HP20", "nProt", 15, 15, 1, det.nProt()));
      no->AppendChild(AddNode(tcStr, "HP21", "xJust", 15, 255, 1, det.xJust()));
      break;
    case teManifDestConfirmacao:
    case teManifDestCiencia:
    case teManifDestDesconhecimento:
      // These three manifestations say everything with their name. The fourth, the operation not
      // carried out, also needs a justification and so has a case of its own.
      no = NovoDetEvento(InfEvento);
      break;
    case teManifDestOperNaoRealizada:
      no = NovoDetEvento(InfEvento);
      no->AppendChild(AddNode(tcStr, "HP20", "xJust", 15, 255, 1, det.xJust()));
      break;
    case teEPECNFe:
      no = NovoDetEvento(InfEvento);
      Gerar_Evento_EPEC(*no, InfEvento);
      break;
    case tePedProrrog1:
    case tePedProrrog2:
      no = NovoDetEvento(InfEvento);
      no->AppendChild(AddNode(tcStr, "HP20", "nProt", 15, 15, 1, det.nProt()));
      Gerar_ItemPedido(*no, det.itemPedido());
      break;
    case teCanPedProrrog1:
    case teCanPedProrrog2:
      no = NovoDetEvento(InfEvento);
      // The value is the full Id of the extension request being cancelled, built as in
      // Gerar_Evento, which is why exactly 54 characters are asked for.
      no->AppendChild(AddNode(tcStr, "HP20", "idPedidoCancelado", 54, 54, 1, det.idPedidoCancelado()));
      no->AppendChild(AddNode(tcStr, "HP21", "nProt", 15, 15, 1, det.nProt()));
      break;
    case teCancSubst:
      no = NovoDetEvento(InfEvento);
      no->AppendChild(AddNode(tcInt, "HP20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor()));
      // The author type is fixed here, as it is for the EPEC, the delivery proof and its
      // cancellation. A value given to SettpAutor reaches the XML only in the interested actor's
      // event.
      no->AppendChild(AddNode(tcStr, "HP21", "tpAutor", 1, 1, 1, "1"));
      no->AppendChild(AddNode(tcStr, "HP22", "verAplic", 1, 20, 1, det.verAplic()));
      no->AppendChild(AddNode(tcStr, "HP23", "nProt", 15, 15, 1, det.nProt()));
      no->AppendChild(AddNode(tcStr, "HP24", "xJust", 15, 255, 1, det.xJust()));
      no->AppendChild(AddNode(tcStr, "HP25", "chNFeRef", 44, 44, 1, det.chNFeRef(), DSC_CHAVE));
      // The substitute's key gets the same check as the event's own; a bad one raises an alert and
      // stays in the XML.
      if (!DFeUtil::ValidarChave(det.chNFeRef())) wAlerta("HP31", "chNFeRef", "", "Chave de NF-e Refenciada inválida");
      break;
    case teComprEntregaNFe: {
      no = NovoDetEvento(InfEvento);
      // Both times of the delivery proof take the offset of the authoring authority's state, so
      // cOrgaoAutor has to be set even though the event has a cOrgao too.
      const std::string uf = CodigoUFparaUF(det.cOrgaoAutor());
      no->AppendChild(AddNode(tcInt, "HP20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor()));
      no->AppendChild(AddNode(tcStr, "HP21", "tpAutor", 1, 1, 1, "1"));
      no->AppendChild(AddNode(tcStr, "HP22", "verAplic", 1, 20, 1, det.verAplic()));
      // Exactly 25 characters is a date-time with its offset, as in yyyy-mm-ddThh:nn:ss-03:00: 19
      // for date and time and 6 for the offset.
      no->AppendChild(
          AddNode(tcStr, "HP23", "dhEntrega", 25, 25, 1, DataHoraUF(det.dhEntrega(), uf), DSC_DATA_EMISSAO));
      no->AppendChild(AddNode(tcStr, "HP24", "nDoc", 2, 20, 1, det.nDoc()));
      no->AppendChild(AddNode(tcStr, "HP25", "xNome", 2, 60, 1, det.xNome()));
      no->AppendChild(AddNode(tcDe6, "HP26", "latGPS", 1, 10, 0, det.latGPS()));
      // Longitude may take one character more than latitude: "-123.456789" has eleven,
      // "-12.345678" has ten.
      no->AppendChild(AddNode(tcDe6, "HP27", "longGPS", 1, 11, 0, det.longGPS()));
      no->AppendChild(AddNode(tcStr, "HP28", "hashComprovante", 28, 28, 1, det.hashComprovante()));
      no->AppendChild(AddNode(tcStr, "HP29", "dhHashComprovante", 25, 25, 1, DataHoraUF(det.dhHashComprovante(), uf),
                              DSC_DATA_EMISSAO));
      break;
    }
    case teCancComprEntregaNFe:
      no = NovoDetEvento(InfEvento);
      no->AppendChild(AddNode(tcInt, "HP20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor()));
      no->AppendChild(AddNode(tcStr, "HP21", "tpAutor", 1, 1, 1, "1"));
      no->AppendChild(AddNode(tcStr, "HP22", "verAplic", 1, 20, 1, det.verAplic()));
      // The protocol is that of the event being cancelled, kept apart from nProt, which the NF-e's
      // own cancellation uses.
      no->AppendChild(AddNode(tcStr, "HP23", "nProtEvento", 15, 15, 1, det.nProtEvento()));
      break;
    case teAtorInteressadoNFe:
      no = NovoDetEvento(InfEvento);
      no->AppendChild(AddNode(tcInt, "HP20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor()));
      no->AppendChild(AddNode(tcStr, "HP21", "tpAutor", 1, 1, 1, TipoAutorToStr(det.tpAutor())));
      no->AppendChild(AddNode(tcStr, "HP22", "verAplic", 1, 20, 1, det.verAplic()));
      // The actor's element has to stand between verAplic and tpAutorizacao, so it is appended
      // here and not at the end.
      Gerar_AutXml(*no, det.autXML());
      no->AppendChild(AddNode(tcStr, "HP27", "tpAutorizacao", 1, 1, 0, AutorizacaoToStr(det.tpAutorizacao())));
      // The declaration accompanies only a permission. With taNaoPermite, the detail's initial
      // value, the event ends at tpAutorizacao.
      if (det.tpAutorizacao() == TAutorizacao::taPermite)
        no->AppendChild(AddNode(tcStr, "HP28", "xCondUso", 1, 255, 1, CONDICAO_USO_ATOR_INTERESSADO));
      break;
    case teInsucessoEntregaNFe:
      // The detail's UF has no element of its own in this event. It serves just to find the
      // offsets of the two times below, so it must be set before writing.
      no = NovoDetEvento(InfEvento);
      no->AppendChild(AddNode(tcInt, "P20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor()));
      no->AppendChild(AddNode(tcStr, "P21", "verAplic", 1, 20, 1, det.verAplic()));
      // The attempt's offset is the one of the state where it happened.
      no->AppendChild(
          AddNode(tcStr, "P30", "dhTentativaEntrega", 1, 50, 1, DataHoraUF(det.dhTentativaEntrega(), det.UF())));
      no->AppendChild(AddNode(tcInt, "P31", "nTentativa", 3, 3, 0, det.nTentativa()));
      no->AppendChild(AddNode(tcStr, "P32", "tpMotivo", 1, 1, 1, tpMotivoToStr(det.tpMotivo())));
      // The free text explains a reason that the list does not cover; with any other reason a
      // stored xJustMotivo is left out.
      if (det.tpMotivo() == TtpMotivo::tmOutro)
        no->AppendChild(AddNode(tcStr, "P33", "xJustMotivo", 25, 250, 0, det.xJustMotivo()));
      no->AppendChild(AddNode(tcDe6, "P34", "latGPS", 1, 10, 0, det.latGPS()));
      no->AppendChild(AddNode(tcDe6, "P35", "longGPS", 1, 11, 0, det.longGPS()));
      no->AppendChild(AddNode(tcStr, "P36", "hashTentativaEntrega", 20, 20, 1, det.hashTentativaEntrega()));
      no->AppendChild(AddNode(tcStr, "P37", "dhHashTentativaEntrega", 25, 25, 0,
                              DataHoraUF(det.dhHashTentativaEntrega(), det.UF())));
      break;
    case teCancInsucessoEntregaNFe:
      no = NovoDetEvento(InfEvento);
      no->AppendChild(AddNode(tcInt, "P20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor()));
      no->AppendChild(AddNode(tcStr, "P21", "verAplic", 1, 20, 1, det.verAplic()));
      no->AppendChild(AddNode(tcStr, "HP23", "nProtEvento", 15, 15, 1, det.nProtEvento()));
      break;
    case teConcFinanceira:
      no = NovoDetEvento(InfEvento);
      no->AppendChild(AddNode(tcStr, "P20", "verAplic", 1, 20, 1, det.verAplic()));
      Gerar_DetalhePagamento(*no, det.detPag());
      break;
    case teCancConcFinanceira:
      no = NovoDetEvento(InfEvento);
      no->AppendChild(AddNode(tcStr, "P22", "verAplic", 1, 20, 1, det.verAplic()));
      no->AppendChild(AddNode(tcStr, "P23", "nProtEvento", 15, 15, 1, det.nProtEvento()));
      break;
    // A type without a case leaves the pointer null, and the caller receives no detEvento for it.
    default:
      break;
  }
  return no;
}

// Adds the pre-authorisation's fields to a detail that already has its name. The key's model
// decides where the totals go: inside the recipient for an NF-e, beside it otherwise.
void TEventoNFe::Gerar_Evento_EPEC(TQuilXmlNode& Det, const TInfEvento& InfEvento) {
  const TDetEvento& det = InfEvento.detEvento();
  Det.AppendChild(AddNode(tcInt, "HP20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor()));
  Det.AppendChild(AddNode(tcStr, "HP21", "tpAutor", 1, 1, 1, "1"));
  Det.AppendChild(AddNode(tcStr, "HP22", "verAplic", 1, 20, 1, det.verAplic()));
  Det.AppendChild(
      AddNode(tcStr, "HP23", "dhEmi", 1, 50, 1, DataHoraUF(det.dhEmi(), CodigoUFparaUF(det.cOrgaoAutor()))));
  Det.AppendChild(AddNode(tcStr, "HP24", "tpNF", 1, 1, 1, tpNFToStr(det.tpNF())));
  // This is the issuer's state registration; the recipient's own one is written inside dest by
  // Gerar_DestNFe.
  Det.AppendChild(AddNode(tcStr, "HP25", "IE", 2, 14, 1, det.IE()));
  // The model follows the state (2 digits), year and month (4) and the issuer's number (14), so it
  // sits at positions 21 and 22. Any value other than "55", an empty one included, takes the NFC-e
  // path.
  if (Copy(OnlyNumber(InfEvento.chNFe()), 21, 2) == "55") {
    Det.AppendChild(Gerar_DestNFe(det));
  } else {
    // An NFC-e carries its totals beside the recipient, whom it may omit.
    Det.AppendChild(Gerar_DestNFCe(det));
    Det.AppendChild(AddNode(tcDe2, "HP32", "vNF", 1, 15, 1, det.vNF(), "Valor Total do DF-e"));
    Det.AppendChild(AddNode(tcDe2, "HP33", "vICMS", 1, 15, 1, det.vICMS(), "Valor do ICMS"));
  }
}

// Writes the state and then exactly one identification, shared by both forms of dest. The caller
// adds whatever follows it.
void TEventoNFe::Gerar_IdentificacaoDest(TQuilXmlNode& Dest, const TDestinatario& Destinatario) {
  Dest.AppendChild(AddNode(tcStr, "HP27", "UF", 2, 2, 1, Destinatario.UF));
  // A foreign identification takes precedence: with both numbers stored, CNPJCPF is ignored. State
  // "EX" leads here even when the identification is empty, and the required element is still
  // requested.
  if (!Destinatario.idEstrangeiro.empty() || Destinatario.UF == "EX") {
    Dest.AppendChild(AddNode(tcStr, "HP30", "idEstrangeiro", 5, 20, 1, Destinatario.idEstrangeiro));
    return;
  }
  const std::string numero = OnlyNumber(Destinatario.CNPJCPF);
  // As with the author, fourteen digits make a CNPJ and everything else is treated as a CPF.
  if (Length(numero) == 14) {
    Dest.AppendChild(AddNode(tcStr, "HP28", "CNPJ", 14, 14, 1, numero, DSC_CNPJ));
    if (!DFeUtil::ValidarCNPJ(numero)) wAlerta("HP28", "CNPJ", DSC_CNPJ, ERR_MSG_INVALIDO);
  } else {
    Dest.AppendChild(AddNode(tcStr, "HP29", "CPF", 11, 11, 1, numero, DSC_CPF));
    if (!DFeUtil::ValidarCPF(numero)) wAlerta("HP29", "CPF", DSC_CPF, ERR_MSG_INVALIDO);
  }
}

// An NF-e's dest is built without condition and holds the totals too, vST among them, which the
// NFC-e form does not write.
std::unique_ptr<TQuilXmlNode> TEventoNFe::Gerar_DestNFe(const TDetEvento& Det) {
  auto dest = CreateElement("dest");
  Gerar_IdentificacaoDest(*dest, Det.dest());
  dest->AppendChild(AddNode(tcStr, "HP31", "IE", 2, 14, 0, Det.dest().IE));
  dest->AppendChild(AddNode(tcDe2, "HP32", "vNF", 1, 15, 1, Det.vNF(), "Valor Total do DF-e"));
  dest->AppendChild(AddNode(tcDe2, "HP33", "vICMS", 1, 15, 1, Det.vICMS(), "Valor do ICMS"));
  dest->AppendChild(AddNode(tcDe2, "HP34", "vST", 1, 15, 1, Det.vST(), "Valor TOTAL Icms substituição Tributária"));
  return dest;
}

std::unique_ptr<TQuilXmlNode> TEventoNFe::Gerar_DestNFCe(const TDetEvento& Det) {
  const TDestinatario& destinatario = Det.dest();
  // The recipient needs a state and at least one of the two identifications. If either part is
  // missing the result is null, and a partly filled recipient is left out instead of raising
  // alerts.
  if (destinatario.UF.empty() || (destinatario.CNPJCPF.empty() && destinatario.idEstrangeiro.empty())) return nullptr;
  auto dest = CreateElement("dest");
  Gerar_IdentificacaoDest(*dest, destinatario);
  return dest;
}

// Appends one itemPedido for each item straight to the detail, with no wrapping element; an empty
// list adds nothing. The count goes to the check against 990 once the items are in.
void TEventoNFe::Gerar_ItemPedido(TQuilXmlNode& Det, const TitemPedidoCollection& itemPedido) {
  for (const TitemPedidoCollectionItem* item : itemPedido) {
    auto no = CreateElement("itemPedido");
    no->SetAttribute("numItem", IntToStr(item->numItem));
    no->AppendChild(AddNode(tcDe2, "HP22", "qtdeItem", 1, 15, 1, item->qtdeItem));
    Det.AppendChild(std::move(no));
  }
  AlertaOcorrencias("#1", "itemPedido", "", itemPedido.Count(), 990);
}

void TEventoNFe::Gerar_AutXml(TQuilXmlNode& Det, const evento::TautXMLCollection& autXML) {
  for (const evento::TautXMLCollectionItem* item : autXML) {
    auto no = CreateElement("autXML");
    // The same element holds a CNPJ or a CPF, so both field codes are passed along.
    no->AppendChild(AddNodeCNPJCPF("HP24", "HP25", item->CNPJCPF, true, true));
    Det.AppendChild(std::move(no));
  }
  // The limit is one actor, which matches LerXMLFromString taking just the first one it finds.
  AlertaOcorrencias("#1", "autXML", "", autXML.Count(), 1);
}

// Writes one detPag for each payment. The two groups at the end depend on the data: the place
// where the payment was processed and the beneficiary each appear only when one of their two key
// fields is filled.
void TEventoNFe::Gerar_DetalhePagamento(TQuilXmlNode& Det, const TdetPagCollection& detPag) {
  for (const TdetPagCollectionItem* pag : detPag) {
    auto no = CreateElement("detPag");
    no->AppendChild(
        AddNode(tcStr, "P22", "indPag", 1, 1, 0, IndpagToStr(pag->indPag), "Indicador da forma de pagamento"));
    no->AppendChild(AddNode(tcStr, "P23", "tPag", 2, 2, 1, FormaPagamentoToStr(pag->tPag), "Forma de Pagamento"));
    no->AppendChild(AddNode(tcStr, "P24", "xPag", 2, 60, 0, pag->xPag, "Descrição da forma de Pagamento"));
    no->AppendChild(AddNode(tcDe2, "P25", "vPag", 1, 15, 1, pag->vPag, "Valor do Pagamento"));
    // The value is wrapped as a date so that it is not taken for a plain number; ten characters
    // leave room for the day without the time.
    no->AppendChild(AddNode(tcDat, "P26", "dPag", 10, 10, 1, Variant::FromDate(pag->dPag),
                            "Data de pagamento do Documento de Arrecadação"));
    // One filled field is enough to open the group, and then both are required. The institution,
    // card brand and authorisation belong to it: with CNPJPag and UFPag empty they are not
    // written, even if set.
    if (!pag->CNPJPag.empty() || !pag->UFPag.empty()) {
      no->AppendChild(AddNode(tcStr, "P28", "CNPJPag", 14, 14, 1, pag->CNPJPag, "CNPJ Transacional do Pagamento"));
      no->AppendChild(AddNode(tcStr, "P29", "UFPag", 2, 2, 1, pag->UFPag,
                              "UF do CNPJ do estabelecimento onde o pagamento foi processado/transacionado/recebido"));
      no->AppendChild(AddNode(tcStr, "P30", "CNPJIF", 14, 14, 0, pag->CNPJIF,
                              "CNPJ da instituição financeira, de pagamento, adquirente ou subadquirente."));
      no->AppendChild(
          AddNode(tcStr, "P31", "tBand", 2, 2, 0, BandeiraCartaoToStr(pag->tBand), "Bandeira da Operadora de Cartão"));
      no->AppendChild(AddNode(tcStr, "P32", "cAut", 1, 128, 0, pag->cAut, "Número da Autorização"));
    }
    // Works as the group above: filling just CNPJReceb still requests UFReceb, and with both empty
    // neither is written.
    if (!pag->CNPJReceb.empty() || !pag->UFReceb.empty()) {
      no->AppendChild(
          AddNode(tcStr, "P28", "CNPJReceb", 14, 14, 1, pag->CNPJReceb, "CNPJ do beneficiário do pagamento"));
      no->AppendChild(AddNode(tcStr, "P29", "UFReceb", 2, 2, 1, pag->UFReceb,
                              "UF do CNPJ do estabelecimento beneficiário do pagamento."));
    }
    Det.AppendChild(std::move(no));
  }
  AlertaOcorrencias("#1", "dePag", "", detPag.Count(), 100);
}

// Names the request's file by the type given. Corrections, cancellations and manifestations go by
// lot number, so lot 7 gives "7-cce.xml"; the others go by access key. A type without a case
// throws EventoException.
std::string TEventoNFe::ObterNomeArquivo(TqmtTpEvento tpEvento) {
  // Only the first event's key enters the name, whatever the size of the batch. The empty list is
  // refused first because there would be no item 0 to read.
  const auto porChave = [this](std::string_view Sufixo) {
    if (FEvento.Count() == 0) throw EventoException("Nenhum evento informado");
    return FEvento.Items(0).InfEvento().chNFe() + std::string(Sufixo);
  };
  switch (tpEvento) {
    case teCCe:
      return IntToStr(FidLote) + "-cce.xml";
    case teCancelamento:
    case teCancSubst:
      // Both kinds of cancellation share one suffix, so their names differ only through the lot
      // number.
      return IntToStr(FidLote) + "-can-eve.xml";
    case teManifDestConfirmacao:
    case teManifDestCiencia:
    case teManifDestDesconhecimento:
    case teManifDestOperNaoRealizada:
      return IntToStr(FidLote) + "-man-des.xml";
    case teEPECNFe:
      return porChave("-ped-epec.xml");
    case tePedProrrog1:
    case tePedProrrog2:
      return porChave("-ped-prorr.xml");
    case teCanPedProrrog1:
    case teCanPedProrrog2:
      return porChave("-can-prorr.xml");
    case teComprEntregaNFe:
      return porChave("-comp-entr.xml");
    case teCancComprEntregaNFe:
      return porChave("-can-entr.xml");
    case teAtorInteressadoNFe:
      return porChave("-ator-inter.xml");
    default:
      throw EventoException("Obter nome do arquivo de Evento não Implementado!");
  }
}

// The file's text takes the same path as a text in memory, so an event is appended here too.
bool TEventoNFe::LerXML(const std::string& CaminhoArquivo) { return LerXMLFromString(LerArquivoXml(CaminhoArquivo)); }

// Reads an event with a temporary reader and copies the result into a new item at the end of
// FEvento. Events already in the list stay, so reading several XMLs collects them; a caller that
// wants just one clears the list first.
bool TEventoNFe::LerXMLFromString(std::string_view AXML) {
  TRetEventoNFe leitor;
  leitor.SetXmlRetorno(AXML);
  const bool lido = leitor.LerXml();

  // The item is created after the reading, so an exception from the reader leaves the list as it
  // was. A reading that merely returns false still adds the item, with whatever was found.
  TInfEventoCollectionItem& item = FEvento.New();
  item.SetXML(AXML);

  const TInfEvento& origem = leitor.InfEvento();
  TInfEvento& infEvento = item.InfEvento();
  // The Id read is kept for whoever inspects the event; GerarXml computes it again.
  infEvento.SetId(origem.Id());
  // The getter already applies its fallback, so an authority missing from the XML is stored as the
  // state of the key. From then on it no longer follows a change of chNFe.
  infEvento.SetcOrgao(origem.cOrgao());
  infEvento.SettpAmb(origem.tpAmb());
  infEvento.SetCNPJ(origem.CNPJ());
  infEvento.SetchNFe(origem.chNFe());
  infEvento.SetdhEvento(origem.dhEvento());
  infEvento.SettpEvento(origem.tpEvento());
  infEvento.SetnSeqEvento(origem.nSeqEvento());
  infEvento.SetversaoEvento(origem.versaoEvento());

  const TDetEvento& de = origem.detEvento();
  TDetEvento& para = infEvento.detEvento();
  para.SetdescEvento(de.descEvento());
  para.SetxCorrecao(de.xCorrecao());
  // The setter turns an empty text into the correction letter's conditions, so an event of another
  // type read without xCondUso ends up holding them as well.
  para.SetxCondUso(de.xCondUso());
  para.SetnProt(de.nProt());
  para.SetxJust(de.xJust());
  para.SetchNFeRef(de.chNFeRef());
  para.SetcOrgaoAutor(de.cOrgaoAutor());
  para.SettpAutor(de.tpAutor());
  para.SetverAplic(de.verAplic());
  para.SetdhEmi(de.dhEmi());
  para.SettpNF(de.tpNF());
  para.SetIE(de.IE());
  // dest() returns a reference to the member, so this assignment copies the recipient's fields
  // into the new event.
  para.dest() = de.dest();
  para.SetvNF(de.vNF());
  para.SetvICMS(de.vICMS());
  para.SetvST(de.vST());
  // Items are copied one by one into new ones. Handing the reader's list to SetitemPedido would
  // give it two owners, as the reader frees its own when this method ends.
  for (const TitemPedidoCollectionItem* pedido : de.itemPedido()) *para.itemPedido().New() = *pedido;
  para.SetidPedidoCancelado(de.idPedidoCancelado());
  para.SetdhEntrega(de.dhEntrega());
  para.SetnDoc(de.nDoc());
  para.SetxNome(de.xNome());
  para.SetlatGPS(de.latGPS());
  para.SetlongGPS(de.longGPS());
  para.SethashComprovante(de.hashComprovante());
  para.SetdhHashComprovante(de.dhHashComprovante());
  para.SetnProtEvento(de.nProtEvento());
  para.SettpAutorizacao(de.tpAutorizacao());
  // An event names one interested actor.
  if (de.autXML().Count() > 0) *para.autXML().New() = *de.autXML().Items(0);
  para.SetdhTentativaEntrega(de.dhTentativaEntrega());
  para.SetnTentativa(de.nTentativa());
  para.SettpMotivo(de.tpMotivo());
  para.SetxJustMotivo(de.xJustMotivo());
  para.SethashTentativaEntrega(de.hashTentativaEntrega());
  para.SetdhHashTentativaEntrega(de.dhHashTentativaEntrega());
  para.SetUF(de.UF());
  for (const TdetPagCollectionItem* pagamento : de.detPag()) *para.detPag().New() = *pagamento;

  // A signature that has a URI makes Gerar_Evento write it again when this event is sent or saved.
  item.signature().Assign(leitor.signature());

  // The XML may be an event without an answer; RetInfEvento then keeps its initial values, with
  // cStat at 0. Of several answers the first is taken, as one event is being read.
  if (leitor.retEvento().Count() > 0) {
    const TRetInfEvento& origemRet = leitor.retEvento().Items(0)->RetInfEvento;
    TRetInfEvento& ret = item.RetInfEvento();
    ret.Id = origemRet.Id;
    ret.tpAmb = origemRet.tpAmb;
    ret.verAplic = origemRet.verAplic;
    ret.cOrgao = origemRet.cOrgao;
    ret.cStat = origemRet.cStat;
    ret.xMotivo = origemRet.xMotivo;
    ret.chNFe = origemRet.chNFe;
    ret.tpEvento = origemRet.tpEvento;
    ret.xEvento = origemRet.xEvento;
    ret.nSeqEvento = origemRet.nSeqEvento;
    ret.cOrgaoAutor = origemRet.cOrgaoAutor;
    ret.CNPJDest = origemRet.CNPJDest;
    ret.emailDest = origemRet.emailDest;
    ret.dhRegEvento = origemRet.dhRegEvento;
    ret.nProt = origemRet.nProt;
    ret.XML = origemRet.XML;
  }
  // The reader's verdict is returned only now, so that the item is filled in either case.
  return lido;
}

}  // namespace quil
