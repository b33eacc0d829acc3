/*
 * Parses XML with libxml2, canonicalises a chosen part of the tree, writes the digest and
 * signature values into a signature element and turns the result back into text. Documents are
 * parsed into an owning pointer, and nodes are found by local name, with the namespace optional.
 * The canonical form comes from a visibility callback that keeps one subtree and leaves out
 * another. PreencherAssinatura works on a signature element already in the tree, which
 * AdicionarNode can graft there from text. SalvarDocumento comes last, because it splits text
 * nodes in the tree it saves. Most failures raise EQuilDFeException.
 */
#include "security/detail/XmlAssinatura.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/DFeException.h"
#include "xml/CodificacaoXml.h"

namespace quil::detail {

namespace {

const xmlChar* Xml(const char* ATexto) { return reinterpret_cast<const xmlChar*>(ATexto); }

// Cuts at the first colon, so "ds:Signature" gives "Signature". The result is a view into ANome,
// whose storage must outlive it.
std::string_view NomeSemPrefixo(std::string_view ANome) {
  const size_t doisPontos = ANome.find(':');
  return doisPontos == std::string_view::npos ? ANome : ANome.substr(doisPontos + 1);
}

// The part of the document the canonical form shows: the subtree of Raiz
// (everything without one) less the subtree of Excluido.
struct TSubconjunto {
  xmlNodePtr Raiz;
  xmlNodePtr Excluido;
};

// libxml2 hands namespace declarations to the callback as nodes; both
// records keep their type at the same place, which is how it tells them
// apart itself.
static_assert(offsetof(xmlNode, type) == offsetof(xmlNs, type));

// ANo may really be an xmlNs, so the type is copied out by offset instead of being read through an
// xmlNode pointer.
xmlElementType TipoDe(const void* ANo) {
  xmlElementType tipo;
  std::memcpy(&tipo, static_cast<const char*>(ANo) + offsetof(xmlNode, type), sizeof tipo);
  return tipo;
}

// Climbs from the node towards the document until it meets one of the two marks. Excluido is
// tested first, so text inside a Signature that itself lies in Raiz is hidden: the climb meets the
// Signature before Raiz. Reaching the top means the node is outside Raiz, or visible when there is
// no Raiz.
int Visivel(void* ASubconjunto, xmlNodePtr ANo, xmlNodePtr APai) {
  const auto& subconjunto = *static_cast<const TSubconjunto*>(ASubconjunto);
  if (!ANo) return 0;
  // A namespace declaration or an attribute belongs where its element is.
  const xmlElementType tipo = TipoDe(ANo);
  // An xmlNs has no parent link to climb. libxml2 passes the element being written as APai, so a
  // namespace declared on an ancestor outside Raiz still shows on the elements that inherit it.
  xmlNodePtr no = tipo == XML_NAMESPACE_DECL || tipo == XML_ATTRIBUTE_NODE ? APai : ANo;
  for (; no; no = no->parent) {
    if (no == subconjunto.Excluido) return 0;
    if (no == subconjunto.Raiz) return 1;
  }
  return subconjunto.Raiz ? 0 : 1;
}

// Returning the full length tells libxml2 that every byte was taken; ASaida is the string owned by
// CanonC14n.
int EscreverCanonico(void* ASaida, const char* ABytes, int ATamanho) {
  static_cast<std::string*>(ASaida)->append(ABytes, static_cast<size_t>(ATamanho));
  return ATamanho;
}

int FecharCanonico(void*) { return 0; }

// The text nodes of element content below ANo.
void TextosDe(xmlNodePtr ANo, std::vector<xmlNodePtr>& ATextos) {
  for (xmlNodePtr filho = ANo->children; filho; filho = filho->next) {
    if (filho->type == XML_TEXT_NODE)
      ATextos.push_back(filho);
    else if (filho->type == XML_ELEMENT_NODE)
      TextosDe(filho, ATextos);
  }
}

// The line breaks of a text node as character references between the
// pieces of its text.
void QuebrasComoReferencias(xmlDocPtr ADoc, xmlNodePtr ATexto) {
  // A copy, because setting the node's content below frees the old one. "a\nb\n" becomes the text
  // "a", a reference, the text "b" and a last reference.
  const std::string conteudo(Texto(ATexto->content));
  size_t quebra = conteudo.find('\n');
  quil::xmlNodeSetContent(ATexto, Xml(conteudo.substr(0, quebra).c_str()));
  xmlNodePtr ultimo = ATexto;
  while (quebra != std::string::npos) {
    const size_t inicio = quebra + 1;
    quebra = conteudo.find('\n', inicio);
    xmlNodePtr referencia = quil::xmlNewCharRef(ADoc, Xml("#10"));
    if (!referencia) throw EQuilDFeException(MensagemErroDetalhada("Erro ao salvar o XML assinado"));
    // The returned node is the one followed, since libxml2 may merge adjacent text nodes and free
    // the one it was given.
    ultimo = quil::xmlAddNextSibling(ultimo, referencia);
    const std::string pedaco = conteudo.substr(inicio, quebra == std::string::npos ? quebra : quebra - inicio);
    // Two breaks in a row, or one at the end, need no text node after the reference.
    if (pedaco.empty()) continue;
    xmlNodePtr texto = quil::xmlNewDocTextLen(ADoc, Xml(pedaco.c_str()), static_cast<int>(pedaco.size()));
    if (!texto) throw EQuilDFeException(MensagemErroDetalhada("Erro ao salvar o XML assinado"));
    ultimo = quil::xmlAddNextSibling(ultimo, texto);
  }
}

// The content of a libxml2 buffer, freed with its scope.
class TBufferXml {
public:
  TBufferXml() : FBuffer(quil::xmlBufferCreate()) {}
  ~TBufferXml() { quil::xmlBufferFree(FBuffer); }
  TBufferXml(const TBufferXml&) = delete;
  TBufferXml& operator=(const TBufferXml&) = delete;
  xmlBufferPtr Buffer() const { return FBuffer; }
  std::string Conteudo() const {
    if (!FBuffer || !FBuffer->content) return {};
    // The length comes from the buffer's own count, not from a terminator.
    return std::string(reinterpret_cast<const char*>(FBuffer->content), FBuffer->use);
  }

private:
  xmlBufferPtr FBuffer;
};

// Replaces whatever the element held. libxml2 reads entity references in this content, so special
// characters must come escaped; Base64 has none.
void DefinirConteudo(xmlNodePtr ANo, std::string_view AConteudo) {
  quil::xmlNodeSetContent(ANo, Xml(std::string(AConteudo).c_str()));
}

xmlNodePtr NoDaAssinatura(xmlNodePtr ASignature, std::string_view ANome) {
  xmlNodePtr no = LibXmlLookUpNode(ASignature, ANome);
  if (!no) throw EQuilDFeException("Node " + std::string(ANome) + " não encontrado");
  return no;
}

}  // namespace

void TLiberarDocumentoXml::operator()(xmlDoc* ADoc) const { quil::xmlFreeDoc(ADoc); }

void SemImpressao(void*, xmlErrorPtr) {}

// The explicit encoding overrides the one named in the XML declaration, as the text has already
// been decoded. A failed parse gives a null document, which the caller must check.
TDocumentoXml LerDocumentoXml(std::string_view AXml, const char* AURL) {
  const std::string texto = DecodificarXml(AXml);
  return TDocumentoXml(
      quil::xmlReadMemory(texto.data(), static_cast<int>(texto.size()), AURL, "UTF-8", XmlDefaultParseOptions));
}

std::string MensagemErroDetalhada(std::string_view AMsg) {
  std::string mensagem(AMsg);
  const xmlError* erro = quil::xmlGetLastError();
  if (!erro) return mensagem;
  mensagem += " --> " + std::to_string(erro->code);
  if (erro->message) mensagem += " - " + std::string(erro->message);
  return mensagem;
}

// An empty ANamespace accepts any namespace, or none. Otherwise the node must have one with
// exactly that address.
bool NoConfere(const xmlNode* ANo, std::string_view ANome, std::string_view ANamespace) {
  if (!ANo || ANo->type != XML_ELEMENT_NODE || Texto(ANo->name) != ANome) return false;
  return ANamespace.empty() || (ANo->ns && Texto(ANo->ns->href) == ANamespace);
}

xmlNodePtr LibXmlLookUpNode(xmlNodePtr AInicio, std::string_view ANome, std::string_view ANamespace) {
  if (!AInicio) return nullptr;
  // Kept in a variable because local is a view into it.
  const std::string nome = Trim(ANome);
  if (nome.empty()) return AInicio;
  const std::string_view local = NomeSemPrefixo(nome);
  if (NoConfere(AInicio, local, ANamespace)) return AInicio;
  // Depth first, in document order, through elements only.
  xmlNodePtr no = AInicio->type == XML_ELEMENT_NODE ? AInicio->children : nullptr;
  while (no) {
    if (no->type == XML_ELEMENT_NODE) {
      if (NoConfere(no, local, ANamespace)) return no;
      if (no->children) {
        no = no->children;
        continue;
      }
    }
    while (no != AInicio && !no->next) no = no->parent;
    // The climb came back to the start, so the search ends without straying into the siblings of
    // AInicio.
    if (no == AInicio) return nullptr;
    no = no->next;
  }
  return nullptr;
}

xmlNodePtr LibXmlFindSignatureNode(xmlDocPtr ADoc, std::string_view infElement, std::string_view ANome,
                                   std::string_view ANamespace) {
  xmlNodePtr raiz = quil::xmlDocGetRootElement(ADoc);
  if (!raiz) return nullptr;
  if (!Trim(infElement).empty()) {
    if (xmlNodePtr inf = LibXmlLookUpNode(raiz, infElement)) {
      xmlNodePtr pai = inf->parent;
      if (pai && pai->type == XML_ELEMENT_NODE && pai->name) {
        // Walks backwards from the last child, so of several matches after inf the one nearest the
        // end wins.
        for (xmlNodePtr no = pai->last; no && no != inf; no = no->prev)
          if (NoConfere(no, ANome, ANamespace)) return no;
      }
      // Matters when inf is the root: its parent is then the document, not an element, and the
      // loop above is skipped.
      for (xmlNodePtr no = inf->next; no; no = no->next)
        if (NoConfere(no, ANome, ANamespace)) return no;
    }
  }
  if (NoConfere(raiz->last, ANome, ANamespace)) return raiz->last;
  for (xmlNodePtr no = raiz->next; no; no = no->next)
    if (NoConfere(no, ANome, ANamespace)) return no;
  return nullptr;
}

std::string CanonC14n(xmlDocPtr ADoc, xmlNodePtr ANo, xmlNodePtr AExcluido, bool AComentarios) {
  constexpr std::string_view kErroC14N = "Erro ao aplicar transformação C14N";
  std::string saida;
  xmlOutputBufferPtr buffer = quil::xmlOutputBufferCreateIO(EscreverCanonico, FecharCanonico, &saida, nullptr);
  if (!buffer) throw EQuilDFeException(kErroC14N);
  TSubconjunto subconjunto{ANo, AExcluido};
  const int escritos =
      quil::xmlC14NExecute(ADoc, Visivel, &subconjunto, XML_C14N_1_0, nullptr, AComentarios ? 1 : 0, buffer);
  // Closing flushes what is still buffered into saida and frees the buffer, so it must come before
  // saida is checked, even when canonicalisation failed.
  const int fechado = quil::xmlOutputBufferClose(buffer);
  if (escritos < 0 || fechado < 0 || saida.empty()) throw EQuilDFeException(kErroC14N);
  return saida;
}

std::string CanonC14n(xmlDocPtr ADoc, std::string_view ANomeElemento, xmlNodePtr AExcluido) {
  if (Trim(ANomeElemento).empty()) return CanonC14n(ADoc, nullptr, AExcluido);
  xmlNodePtr raiz = quil::xmlDocGetRootElement(ADoc);
  if (!raiz) throw EQuilDFeException(kErroNoRaiz);
  xmlNodePtr no = LibXmlLookUpNode(raiz, ANomeElemento);
  if (!no) throw EQuilDFeException(kErroNoAssinatura);
  return CanonC14n(ADoc, no, AExcluido);
}

xmlNodePtr AdicionarNode(xmlDocPtr ADoc, std::string_view AXml, std::string_view ANomePai) {
  // The wrapper element lets AXml hold several sibling nodes and still parse as one document.
  const TDocumentoXml temporario = LerDocumentoXml("<a>" + std::string(AXml) + "</a>");
  if (!temporario) throw EQuilDFeException(MensagemErroDetalhada(kErroInterpretarXml));
  // Copied into ADoc because the temporary document frees its own nodes on return.
  xmlNodePtr copia = quil::xmlDocCopyNode(quil::xmlDocGetRootElement(temporario.get()), ADoc, 1);
  if (!copia) throw EQuilDFeException(MensagemErroDetalhada(kErroInterpretarXml));
  xmlNodePtr pai = LibXmlLookUpNode(quil::xmlDocGetRootElement(ADoc), ANomePai);
  if (!pai) {
    quil::xmlFreeNode(copia);
    throw EQuilDFeException("Nenhum elemento encontrado");
  }
  xmlNodePtr primeiro = nullptr;
  // Unlinking makes the next child the first, which ends the loop. An empty AXml leaves the parent
  // unchanged and returns null.
  while (xmlNodePtr filho = copia->children) {
    quil::xmlUnlinkNode(filho);
    xmlNodePtr posto = quil::xmlAddChild(pai, filho);
    if (!primeiro) primeiro = posto;
  }
  quil::xmlFreeNode(copia);
  return primeiro;
}

// The order is binding: DigestValue lies inside SignedInfo, so it must be filled before SignedInfo
// is canonicalised and signed. Changing SignedInfo afterwards would invalidate SignatureValue.
void PreencherAssinatura(TDFeSSL& ASSL, xmlDocPtr ADoc, xmlNodePtr ASignature, std::string_view ACanonico,
                         bool ACertificado) {
  const TSSLDgst digest = ASSL.SSLDgst();
  DefinirConteudo(NoDaAssinatura(ASignature, "DigestValue"),
                  ASSL.CalcHash(ACanonico, digest, TSSLHashOutput::outBase64, false));
  const std::string signedInfo = CanonC14n(ADoc, NoDaAssinatura(ASignature, "SignedInfo"));
  DefinirConteudo(NoDaAssinatura(ASignature, "SignatureValue"),
                  ASSL.CalcHash(signedInfo, digest, TSSLHashOutput::outBase64, true));
  if (ACertificado) DefinirConteudo(NoDaAssinatura(ASignature, "X509Certificate"), ASSL.DadosCertificado().DER64base());
}

std::string SalvarDocumento(xmlDocPtr ADoc) {
  // The text nodes are gathered before any is split, so the walk never runs over siblings being
  // added.
  std::vector<xmlNodePtr> textos;
  if (xmlNodePtr raiz = quil::xmlDocGetRootElement(ADoc)) TextosDe(raiz, textos);
  for (xmlNodePtr texto : textos)
    if (Texto(texto->content).find('\n') != std::string_view::npos) QuebrasComoReferencias(ADoc, texto);

  const TBufferXml buffer;
  xmlSaveCtxtPtr salvar =
      buffer.Buffer() ? quil::xmlSaveToBuffer(buffer.Buffer(), nullptr, XML_SAVE_NO_EMPTY) : nullptr;
  const bool salvo = salvar && quil::xmlSaveDoc(salvar, ADoc) >= 0;
  // Closing flushes the output and frees the context, so it runs even after a failed save and
  // before the buffer is read.
  const bool fechado = salvar && quil::xmlSaveClose(salvar) >= 0;
  std::string texto = buffer.Conteudo();
  if (!salvo || !fechado || texto.empty())
    throw EQuilDFeException(MensagemErroDetalhada("Erro ao salvar o XML assinado"));
  return texto;
}

// Writes the node without indentation and, unlike SalvarDocumento, leaves line breaks as they are.
// A failure shows as an empty string, not an exception.
std::string SalvarNo(xmlDocPtr ADoc, xmlNodePtr ANo) {
  const TBufferXml buffer;
  if (buffer.Buffer()) quil::xmlNodeDump(buffer.Buffer(), ADoc, ANo, 0, 0);
  return buffer.Conteudo();
}

}  // namespace quil::detail
