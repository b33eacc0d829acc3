#pragma once
// The XML work of an enveloped signature over libxml2, for the signers of
// this folder: documents parsed with the binding's safe options, elements
// found by name and namespace, the signature block of a signed element, the
// canonical form of an element and the digest and signature values that
// fill a block, and the signed document written back.
//
// Canonical forms are Canonical XML 1.0 (inclusive, without comments) of an
// element where it stands in its document: it carries the namespace
// declarations and xml:* attributes it inherits from its ancestors, as
// every other verifier computes it, whatever the document around it
// declares. The signature block being made or checked is left out of it,
// as its enveloped-signature transform says.
#include <memory>
#include <string>
#include <string_view>

#include "nfe/component/DFeSSL.h"
#include "xml/QuilLibXml2.h"

namespace quil::detail {

inline constexpr std::string_view kNamespaceXmlDSig = "http://www.w3.org/2000/09/xmldsig#";

// A libxml2 text as a view; empty for none.
inline std::string_view Texto(const xmlChar* ATexto) {
  return ATexto ? std::string_view(reinterpret_cast<const char*>(ATexto)) : std::string_view();
}
// The text content of a node and all it holds.
inline std::string Conteudo(xmlNodePtr ANo) {
  xmlChar* conteudo = quil::xmlNodeGetContent(ANo);
  std::string texto(Texto(conteudo));
  if (conteudo) quil::xmlFree(conteudo);
  return texto;
}
inline constexpr std::string_view kErroInterpretarXml = "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";
inline constexpr std::string_view kErroNoRaiz = "Erro: Falha ao localizar o nó Raiz";
inline constexpr std::string_view kErroNoAssinatura = "Erro: Falha ao localizar o nó de Assinatura";
// What a check says, whichever signer of this folder makes it, when the
// signature value does not hold under the certificate the document carries,
// and when that certificate cannot be read at all.
inline constexpr std::string_view kErroSignatureValue = "SignatureValue não confere com o certificado do XML";
inline constexpr std::string_view kErroX509Certificate = "X509Certificate do XML inválido";

struct TLiberarDocumentoXml {
  void operator()(xmlDoc* ADoc) const;
};
// A parsed document, freed with its owner.
using TDocumentoXml = std::unique_ptr<xmlDoc, TLiberarDocumentoXml>;

// The text decoded as every reader of XML decodes it (DecodificarXml) and
// parsed with the binding's safe options (AURL, when given, is the base of
// the references it holds); null when it is not well formed, and libxml2's
// last error says why. EQuilXmlException for an encoding not read.
TDocumentoXml LerDocumentoXml(std::string_view AXml, const char* AURL = nullptr);

// An error handler for libxml2's contexts: their problems are read back
// from its last error instead of printed.
void SemImpressao(void* AContexto, xmlErrorPtr AErro);

// AMsg, and when libxml2 holds an error, " --> ", its code in decimal and,
// when it has one, " - " and its message.
std::string MensagemErroDetalhada(std::string_view AMsg);

// An element named ANome (exactly), in the namespace ANamespace when one
// is given.
bool NoConfere(const xmlNode* ANo, std::string_view ANome, std::string_view ANamespace);
// AInicio when its name is empty (after trimming) or it matches, else the
// first matching element below it in document order; null without AInicio.
// A name given with a prefix is looked for without it.
xmlNodePtr LibXmlLookUpNode(xmlNodePtr AInicio, std::string_view ANome, std::string_view ANamespace = "");
// The signature block (ANome in ANamespace) of the element infElement: the
// last one among the siblings that follow it (the children of its parent,
// from the last back to it), else the first sibling after it; without
// either, the last child of the root when it is one, else a node after the
// root. Null without a root.
xmlNodePtr LibXmlFindSignatureNode(xmlDocPtr ADoc, std::string_view infElement, std::string_view ANome,
                                   std::string_view ANamespace);

// The canonical form of ANo in its document (of the whole document when
// ANo is null), leaving out AExcluido with everything in it, and the
// comments unless AComentarios. EQuilDFeException "Erro ao aplicar
// transformação C14N" when libxml2 fails or writes nothing.
std::string CanonC14n(xmlDocPtr ADoc, xmlNodePtr ANo, xmlNodePtr AExcluido = nullptr, bool AComentarios = false);
// The same of the element named ANomeElemento, found from the root (the
// whole document for an empty name). Raises the messages of a missing root
// and of a missing element.
std::string CanonC14n(xmlDocPtr ADoc, std::string_view ANomeElemento, xmlNodePtr AExcluido = nullptr);

// The elements of the text AXml appended to the element ANomePai (the root
// when the name is empty); the first of them. Raises "Nenhum elemento
// encontrado" without that element.
xmlNodePtr AdicionarNode(xmlDocPtr ADoc, std::string_view AXml, std::string_view ANomePai);

// Fills the block ASignature: the digest of ACanonico (the canonical form of
// what it refers to) in DigestValue, the signature of its SignedInfo in
// SignatureValue, both with the facade's digest, and the facade's
// certificate in X509Certificate (unless ACertificado is false, when the
// key information is left as it is).
void PreencherAssinatura(TDFeSSL& ASSL, xmlDocPtr ADoc, xmlNodePtr ASignature, std::string_view ACanonico,
                         bool ACertificado = true);

// The whole document as libxml2 writes it without indentation, empty
// elements as a start and an end tag. A line break that a character
// reference put into text content is written back as a reference (the
// document is changed for it), so that removing the line breaks of the
// result leaves the content whole.
std::string SalvarDocumento(xmlDocPtr ADoc);
// One element with everything in it, without indentation.
std::string SalvarNo(xmlDocPtr ADoc, xmlNodePtr ANo);

}  // namespace quil::detail
