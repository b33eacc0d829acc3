#pragma once
// The element of a document that its reader reads, found in the parsed
// text: the one place where the readers, the signature checks and the
// writers of the authority's records take a document's element (an NF-e,
// the NF-e of an nfeProc, its protocol), so that all of them take the same
// one. Comments, CDATA sections and processing instructions hold no
// elements, and no element is cut out of the text.
//
// Names are read as the NF-e reader reads them: by local name, an element
// of the namespace given or of none, whatever prefix the text gives it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _xmlNode;

namespace quil {

// What a text holds of a document's element.
enum class TSituacaoElementoLido {
  // The element is there, with the child asked for.
  Lido,
  // Not there (a text that is not well formed included).
  Ausente,
  // Two of the element's local name where the one is looked for: which one
  // a reader takes is not sure.
  Repetido,
  // The text declares a document type: no check takes one, since its
  // entities and defaults make the text read differ from the text signed.
  ComDOCTYPE,
};

// The element AGrupo that a reader of the text reads: the root, or the one
// child of that name of the root (of a root named AEnvelope, when one is
// given: an nfeProc holds the NFe its readers read), as a complete XML
// text that stands as it stood in place (with the namespace declarations
// and xml:* attributes it had in scope, and in the namespace it had),
// without a declaration. The text is decoded as every reader of documents
// decodes it (DecodificarXml, whose EQuilXmlException passes for bytes it
// does not read). Empty when there is none, two of that local name, or the
// text is not well formed.
std::string ElementoLido(std::string_view AXML, std::string_view AGrupo, std::string_view ANamespace,
                         std::string_view AEnvelope = "");

// Whether the text holds the element ElementoLido takes, with a child
// AFilho named the same way (the NFe and the infNFe its reader reads).
TSituacaoElementoLido SituacaoElementoLido(std::string_view AXML, std::string_view AGrupo, std::string_view AFilho,
                                           std::string_view ANamespace, std::string_view AEnvelope = "");

// The value of the attribute AAtributo of the child AFilho of the element
// ElementoLido takes (the Id of the infNFe of an NFe); empty when any of
// them is missing.
std::string AtributoDoElementoLido(std::string_view AXML, std::string_view AGrupo, std::string_view AFilho,
                                   std::string_view AAtributo, std::string_view ANamespace,
                                   std::string_view AEnvelope = "");

// An element as the bytes it has in its text, for a record that keeps it
// as it was signed or answered: its start tag to its end tag, found by the
// parser (a second pass of it over the same text, the one the element was
// parsed from), and taken only once those bytes, read again with what the
// element had in scope, are the element itself in canonical form. The
// namespace declarations and xml:* attributes it had in scope from its
// ancestors go with them: what an envelope gives it so that it stands as it
// stood (its canonical form, which its signature covers, unchanged).
struct TElementoEmBytes {
  using TNomes = std::vector<std::pair<std::string, std::string>>;
  // Empty when the parser did not find the element, or found other bytes.
  std::string Bytes;
  // The element as it stood in place (XmlElementInContext), for an
  // envelope under which its bytes would read in another namespace.
  std::string EmContexto;
  // Its canonical form (C14N 1.0, comments kept) where it stood.
  std::string Canonico;
  // Prefix ("" the default) and URI: declared on it, and in scope from its
  // ancestors (the nearest declaration of each). xml:* attributes of its
  // ancestors by local name and value.
  TNomes Proprios, Herdados, XmlHerdados;
};

// The element ElementoLido takes, as its bytes.
TElementoEmBytes ElementoLidoEmBytes(std::string_view AXML, std::string_view AGrupo, std::string_view ANamespace,
                                     std::string_view AEnvelope = "");

// The element ANo of a document parsed from ATexto (decoded as every
// reader decodes it), as its bytes there. Nothing for a document with a
// document type, whose entities make the text read differ from the text.
TElementoEmBytes ElementoEmBytes(std::string_view ATexto, const _xmlNode* ANo);

// The canonical form (C14N 1.0, comments kept) of the element ElementoLido
// takes, where it stands; empty when there is none.
std::string CanonicoDoElementoLido(std::string_view AXML, std::string_view AGrupo, std::string_view ANamespace,
                                   std::string_view AEnvelope = "");

// A record: the element ARaiz of ANamespace (with the attributes text
// AAtributos, such as versao="4.00") holding APartes in order, the first
// (the signed one) as its bytes, with every namespace and xml:* attribute
// in scope as it had them, and nothing more in scope (an envelope of a
// prefix of ANamespace when the first is under another default); the
// others as their bytes where their default namespace stays the one they
// had, else as they stood in place. The record, read again, holds the first
// in the same canonical form, or it is not written: empty then, with AErro
// saying why. No declaration.
std::string EnvelopeDeElementos(std::string_view ARaiz, std::string_view ANamespace, std::string_view AAtributos,
                                const std::vector<const TElementoEmBytes*>& APartes, std::string& AErro);

// Whether the parsed text holds an XML-DSig Signature element, whatever its
// prefix: one inside a comment or a CDATA section is none. False for a text
// that is not well formed, or whose bytes are not read; never raises.
bool XmlTemAssinatura(std::string_view AXML);

}  // namespace quil
