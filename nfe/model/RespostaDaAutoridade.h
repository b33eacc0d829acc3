#pragma once
// What the authority answers is joined only to what it answers. An answer
// names its request or document by what it repeats of it: a protocol
// (protNFe) its note by the key and the digest of the note's signature, an
// event's answer (retEvento) its event by key, type and sequence, a
// voiding's answer (retInutNFe) its range, the answers to a query what was
// asked (the key of a protocol query, the receipt of a receipt query, the
// registration of a register query, the environment of a status query, the
// operation of a security-code request). One that names another is no
// answer of this request or document, however well signed it is.
//
// RespostaDeOutroPedido is the one judge. Every route that joins an
// answer to what it answers asks it, on fields read from parsed XML, never
// from text cut or unescaped by hand: the services on both paths (the
// synchronous lot, the receipt, the protocol query, the event lot, the
// voiding, the register, status and security-code queries, the
// distribution), the writers of the stored records (nfeProc from the
// record's writers and from the NF-e writer, procEventoNFe, procInutNFe),
// the readers of those records and the signature check. A stored record
// whose answer names another is refused by the check with the text below,
// the readers do not take the answer as the document's (a note so kept is
// not authorized, an event not registered, a range not voided), and the
// writers join no document to another's answer.
//
// The authority's own signature over its answer needs its certificate and
// is not checked here.
#include <functional>
#include <string>
#include <string_view>

namespace quil {

class TXmlReadTree;
struct TXmlReadNode;

// An nfeProc carries one protocol: with two, neither is the note's.
inline constexpr std::string_view SMaisDeUmProtNFe = "Mais de um elemento \"protNFe\" no nfeProc";

// Whether two digests in Base64 (a protocol's digVal, a signature's
// DigestValue) are the same bytes; Base64 is case-sensitive, and blanks
// between its characters say nothing. Texts that are not Base64 are the
// same only when equal.
bool MesmoDigest(std::string_view A, std::string_view B);

// Why the protocol (chNFe and digVal of its infProt) does not name the NF-e
// whose infNFe has the Id AId ("NFe" and the 44 digits of the key) and
// whose signature has the DigestValue ADigestValue (Base64; empty for a
// note without one); empty when it names it. The key must be the
// protocol's chNFe. Its digVal, which the layout lets the authority leave
// out, must be the note's DigestValue (compared as the bytes they encode)
// when both are there: an unsigned note, which no check approves, is named
// by its key, as the protocol query names it.
std::string ProtocoloDeOutraNFe(std::string_view AId, std::string_view ADigestValue, std::string_view AchNFe,
                                std::string_view AdigVal);

// The same for an nfeProc as the NF-e reader reads it: AArvore names its
// elements by the layout's namespace (TXmlReadTree::TNamespace), AProc is
// its root and ANFe the note in it. Why its protocol is not the note's:
// more than one protNFe (SMaisDeUmProtNFe), or one that names another note
// by the infNFe's Id and the DigestValue of the note's signature. Empty
// when its one protNFe names the note, or when it has none.
std::string ProtocoloDeOutraNFe(const TXmlReadTree& AArvore, const TXmlReadNode* AProc, const TXmlReadNode* ANFe);

// The same for the text of an nfeProc, parsed as the NF-e reader parses it:
// what the writers of the record judge before they write it. A text that
// is no nfeProc holding an NFe, or that is not well-formed, names no note,
// and says so.
std::string ProtocoloDeOutraNFeNoTexto(std::string_view ANFeProc);

// The status an answer's field gives (cStat, cSitNFe): the number its
// trimmed text is, in digits alone; 0, no status, for any other text ("1x00"
// is none, nor is "-100" or "100.0"): a status that is not a number is no
// status, and settles nothing.
int SituacaoDoTexto(std::string_view ATexto);

// The authority's final word on a note's use: its use authorized (100,
// 150) or denied (110, 301 to 303). Every other status (a rejection, a
// duplicity) is none, whatever else its answer carries: a protocol number
// among it. The one judge of it for every route that takes a note's
// protocol (the synchronous lot, the receipt, the protocol query).
bool UsoAutorizadoOuDenegado(int ACStat);

// Whether the protocol a note keeps (its number and status) is the
// authority's final answer on it: a number, under the status of an
// authorization or a denial, or of the cancellation that only an
// authorized note comes to (101, 135, 151, 155). Such a note is the one
// the authority registered: it is neither signed nor sent again, and its
// record is written beside no other protocol.
bool ProtocoloFinal(std::string_view AnProt, int ACStat);

// The authority registered the event of type AtpEvento (its code, such as
// "110111"; empty when not known): 135 (registered and linked to the
// note), 136 (registered, not linked) or 155 (a cancellation registered
// out of its time). A cancellation not linked to its note cancels nothing:
// for one (110111, 110112) only 135 and 155 are. Every other status is a
// refusal.
bool EventoRegistrado(int ACStat, std::string_view AtpEvento = {});

// The trimmed text of a field of a group by its name; empty when absent.
using TCampoDoGrupo = std::function<std::string(std::string_view ANome)>;

// What the authority was asked, and so what its answer must name.
enum class TPedidoDaAutoridade {
  // A note (its infNFe's "Id" and its signature's "DigestValue") and its
  // protocol's infProt ("chNFe", "digVal"), as ProtocoloDeOutraNFe judges.
  NFe,
  // An event (infEvento: chNFe, tpEvento, nSeqEvento) and its retEvento.
  Evento,
  // A voiding (infInut: ano, CNPJ or CPF, mod, serie, nNFIni, nNFFin) and
  // its retInutNFe.
  Inutilizacao,
  // A protocol query (chNFe, tpAmb) and its answer, or an item of it: the
  // protocol, a cancellation, an event of the note.
  ConsultaSituacao,
  // A receipt query (nRec, tpAmb) and its answer.
  ConsultaRecibo,
  // A register query (UF, and the IE, CNPJ or CPF asked) and its answer's
  // infCons, or an infCad of it.
  ConsultaCadastro,
  // A status query (tpAmb) and its answer. The answer's cUF is the
  // authority's that served it, a virtual one's for the states it serves,
  // and names nothing.
  StatusServico,
  // A security-code request (tpAmb, indOp) and its answer.
  CodigoDeSeguranca,
};

// The one judge: why the answer whose fields ARetorno gives does not
// answer the request (or document) whose fields APedido gives; empty when
// it does. Each kind compares the fields named above; numbers are the same
// whatever zeros lead them, and a field the answer leaves out (a
// rejection's answer may) names nothing and is not compared, except a
// protocol's chNFe, without which a protocol names no note, and an event
// answer's chNFe, and the type and sequence of one that registers its
// event (EventoRegistrado, by its cStat): an answer that does not name its
// event is no answer of any.
std::string RespostaDeOutroPedido(TPedidoDaAutoridade AQue, const TCampoDoGrupo& APedido,
                                  const TCampoDoGrupo& ARetorno);

// The judge for an event and for a voiding (TPedidoDaAutoridade::Evento,
// TPedidoDaAutoridade::Inutilizacao).
std::string RetornoDeOutroEvento(const TCampoDoGrupo& APedido, const TCampoDoGrupo& ARetorno);
std::string RetornoDeOutraInutilizacao(const TCampoDoGrupo& APedido, const TCampoDoGrupo& ARetorno);

// The same for the text of a procEventoNFe, parsed: why one of its
// retEvento names another event than its evento. A text that is no
// procEventoNFe holding an evento, or is not well-formed, says so.
std::string RetornoDeOutroEventoNoTexto(std::string_view AProcEventoNFe);

// The same for the text of a procInutNFe, parsed: why its retInutNFe names
// another range than its inutNFe.
std::string RetornoDeOutraInutilizacaoNoTexto(std::string_view AProcInutNFe);

}  // namespace quil
