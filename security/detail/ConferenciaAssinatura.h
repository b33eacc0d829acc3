#pragma once
// The check of a received enveloped signature that both signers of this
// folder make, over one parsed document. What it approves is the element a
// reader of the document reads, and nothing beside it can pass for that
// element or for its signature:
//
// - The document element is the root, or the one child of the root that
//   holds the signed element (a processed document: nfeProc holds NFe,
//   procEventoNFe holds evento, a batch its one evento). The signed element
//   is its one child of that name, in its namespace (the one a reader of
//   the document reads); its signature is its one Signature, its
//   last child, after the signed element: where the layout's schema puts it.
// - No other Signature anywhere, save the enveloped signature of another
//   child of the root (the authority's, of its protocol or its answer). A
//   stored record's answer of the authority (retEvento, retInutNFe,
//   protNFe) is taken for the document element only when no other child
//   of the root holds the signed element's name.
// - Such an answer beside the document element names the signed element
//   (nfe/model/RespostaDaAutoridade.h: a protocol by the note's key and
//   digest, an event's answer by key, type and sequence, a voiding's by its
//   range); an answer of another document, or an nfeProc's second protocol,
//   is refused by name. It is judged once the signature holds: a changed
//   signed part is a digest that does not match.
// - No document type declaration (its entities and attribute defaults
//   would make the reader's text differ from the signed one) and no
//   processing instruction inside the root (a reader looking children up by
//   name could take one for an element).
// - The block as the layout's schema has it: SignedInfo, SignatureValue and
//   KeyInfo with one X509Data holding one X509Certificate; SignedInfo with
//   its canonicalization, its signature method and one Reference. Its
//   values are Base64 as it is written (blanks between the characters
//   allowed, nothing else), the certificate one DER certificate and nothing
//   after it.
// - The Reference's URI "#Id" names exactly one element of the document by
//   an Id (any case of "id", any prefix), and that element is the signed
//   one, whose own Id it is; "" (the whole document) only for a signature
//   of the root.
// - Algorithms read and enforced: Canonical XML 1.0 with or without
//   comments; RSA with SHA-1, SHA-256 or SHA-512; digests SHA-1, SHA-256 or
//   SHA-512, computed with the one named; the transforms enveloped-signature
//   and, optionally after it, Canonical XML 1.0. Anything else is named in
//   the refusal.
//
// Element names are compared without prefix and exactly; values are read
// from the tree, never from text, so comments, CDATA sections and
// processing instructions hide nothing.
#include <string>
#include <string_view>

#include "nfe/component/DFeSSL.h"
#include "xml/QuilLibXml2.h"

namespace quil::detail {

// A signature found where the layout puts it, with what it says.
struct TAssinaturaLida {
  xmlNodePtr Signature = nullptr;
  // The element it signs; null for the whole document.
  xmlNodePtr Assinado = nullptr;
  // The document element that holds the signed one (the root, or the
  // child of an nfeProc, procEventoNFe or procInutNFe).
  xmlNodePtr Documento = nullptr;
  xmlNodePtr SignedInfo = nullptr;
  // SignedInfo's canonical form keeps its comments.
  bool SignedInfoComComentarios = false;
  TSSLDgst DigestReferencia = TSSLDgst::dgstSHA1;
  TSSLDgst DigestAssinatura = TSSLDgst::dgstSHA1;
  // The values' bytes.
  std::string DigestValue;
  std::string SignatureValue;
  // Base64 of DER, without blanks.
  std::string X509Certificate;
};

// The signature of the element infElement (prefix aside; empty: the element
// its reference names, or the whole document) found and read as above.
// Empty when it may be checked, else why not: whatever a document holds is
// answered here, never raised (a signature method missing or not one of
// the RSA three: "Digest Algorithm, \"...\" não suportado"; no infElement
// below the root: "Erro: Falha ao localizar o nó de Assinatura"; an empty
// value: "... vazio na assinatura").
std::string LerAssinatura(xmlDocPtr ADoc, std::string_view infElement, TAssinaturaLida& AAssinatura);

// The values of a signature read by LerAssinatura checked: the digest of
// what it signs with its DigestMethod (infElement in the message), then its
// SignatureValue under the RSA key of ACertificado (Base64 of DER), over
// SignedInfo's canonical form, then the answer beside the document (see
// above). Empty when all hold, else what failed; only the facade's
// providers raise (one missing, say).
std::string ConferirAssinatura(TDFeSSL& ASSL, xmlDocPtr ADoc, const TAssinaturaLida& AAssinatura,
                               std::string_view infElement, std::string_view ACertificado);

}  // namespace quil::detail
