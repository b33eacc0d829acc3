#pragma once
// A stored record keeps the authority's answer beside the signed element it
// answers: an nfeProc its protNFe beside the NFe, a procEventoNFe its
// retEvento beside the evento, a procInutNFe its retInutNFe beside the
// inutNFe. The answer names that element by what it repeats of it. One
// that names another is no answer of this document, however well signed
// the document is: the signature check refuses the record with the text
// below, the readers do not take the answer as the document's (a note so
// kept is not authorized, an event not registered, a range not voided),
// and the writers of an nfeProc join no note to another note's protocol.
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

// The trimmed text of a field of an infEvento or infInut group by its name;
// empty when absent.
using TCampoDoGrupo = std::function<std::string(std::string_view ANome)>;

// Why the answer of a stored event (its retEvento's infEvento) names another
// event than its request (the evento's infEvento): another chNFe, tpEvento
// or nSeqEvento. Empty when it names it. A field the answer leaves out (a
// rejection's answer may) names nothing and is not compared.
std::string RetornoDeOutroEvento(const TCampoDoGrupo& APedido, const TCampoDoGrupo& ARetorno);

// The same for a stored voiding: the answer's range (ano, CNPJ or CPF, mod,
// serie, nNFIni, nNFFin; numbers whatever zeros lead them) is not the
// request's.
std::string RetornoDeOutraInutilizacao(const TCampoDoGrupo& APedido, const TCampoDoGrupo& ARetorno);

}  // namespace quil
