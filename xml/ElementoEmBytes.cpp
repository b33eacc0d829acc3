// An element as the bytes it has in its text (DocumentoLido.h): found by a
// second pass of the parser over the same text, and taken only once the
// bytes, read again where the element stood, are that element.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xml/CodificacaoXml.h"
#include "xml/DocumentoLido.h"
#include "xml/QuilLibXml2.h"
#include "xml/QuilXmlDocument.h"
#include "xml/detail/LerEmPartes.h"

namespace quil {

namespace elemento_lido {
xmlNodePtr Grupo(xmlDocPtr ADoc, std::string_view AGrupo, std::string_view ANamespace, std::string_view AEnvelope,
                 bool* ARepetido);
std::unique_ptr<TQuilXmlDocument> Analisar(std::string_view AXML);
}  // namespace elemento_lido

namespace elemento_em_bytes {

std::string_view Vista(const xmlChar* ATexto) {
  return ATexto != nullptr ? std::string_view(reinterpret_cast<const char*>(ATexto)) : std::string_view();
}

// A value as an attribute's text: what would read otherwise (and the
// blanks an attribute's reading turns into spaces) as references.
std::string ValorDeAtributo(std::string_view AValor) {
  std::string saida;
  for (const char c : AValor) {
    switch (c) {
      case '&':
        saida += "&amp;";
        break;
      case '<':
        saida += "&lt;";
        break;
      case '"':
        saida += "&quot;";
        break;
      case '\t':
        saida += "&#9;";
        break;
      case '\n':
        saida += "&#10;";
        break;
      case '\r':
        saida += "&#13;";
        break;
      default:
        saida += c;
    }
  }
  return saida;
}

std::string Declaracao(const std::string& APrefixo, const std::string& AUri) {
  return " xmlns" + (APrefixo.empty() ? std::string() : ":" + APrefixo) + "=\"" + ValorDeAtributo(AUri) + "\"";
}

// The indexes, among the elements of each level, of the elements from the
// root down to ANo.
std::vector<size_t> Caminho(const xmlNode* ANo) {
  std::vector<size_t> caminho;
  for (const xmlNode* no = ANo; no != nullptr && no->type == XML_ELEMENT_NODE; no = no->parent) {
    size_t indice = 0;
    for (const xmlNode* antes = no->prev; antes != nullptr; antes = antes->prev)
      if (antes->type == XML_ELEMENT_NODE) ++indice;
    caminho.push_back(indice);
  }
  std::reverse(caminho.begin(), caminho.end());
  return caminho;
}

// The parser's events over the text, following the path to the element:
// where its start tag begins and where its end tag ends.
struct TBusca {
  std::string_view Texto;
  std::vector<size_t> Caminho;
  // The elements started at each open level.
  std::vector<size_t> Contagem{0};
  size_t Profundidade = 0;
  // How many of the open elements are those of the path.
  size_t Casados = 0;
  size_t Inicio = std::string_view::npos;
  size_t Fim = std::string_view::npos;

  static TBusca& De(void* ctx) { return *static_cast<TBusca*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

  // Where the parser stands in the text, in bytes.
  static size_t Posicao(void* ctx) {
    const xmlParserInputPtr entrada = static_cast<xmlParserCtxtPtr>(ctx)->input;
    return entrada != nullptr
               ? static_cast<size_t>(entrada->consumed) + static_cast<size_t>(entrada->cur - entrada->base)
               : 0;
  }

  static void Inicia(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                     const xmlChar**) {
    TBusca& busca = De(ctx);
    const size_t nivel = busca.Profundidade++;
    if (busca.Contagem.size() < nivel + 2) busca.Contagem.resize(nivel + 2, 0);
    const size_t indice = busca.Contagem[nivel]++;
    busca.Contagem[nivel + 1] = 0;
    if (busca.Casados != nivel || nivel >= busca.Caminho.size() || indice != busca.Caminho[nivel]) return;
    busca.Casados = nivel + 1;
    if (busca.Casados != busca.Caminho.size()) return;
    // The parser stands at the end of the start tag: its '<' is the last
    // one before, since no name nor attribute value of a start tag holds
    // one.
    const size_t aqui = std::min(Posicao(ctx), busca.Texto.size());
    busca.Inicio = aqui == 0 ? std::string_view::npos : busca.Texto.rfind('<', aqui - 1);
  }

  static void Termina(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    TBusca& busca = De(ctx);
    if (busca.Profundidade == 0) return;
    const size_t nivel = --busca.Profundidade;
    if (busca.Casados != nivel + 1) return;
    busca.Casados = nivel;
    // Past its end tag ('/>' of an empty one).
    if (nivel + 1 == busca.Caminho.size() && busca.Fim == std::string_view::npos) busca.Fim = Posicao(ctx);
  }
};

// Where ANo's bytes are in ATexto, the text its document was parsed from;
// false when the parser does not find them.
bool Localizar(std::string_view ATexto, const xmlNode* ANo, size_t& AInicio, size_t& AFim) {
  if (ATexto.empty() || ATexto.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  TBusca busca;
  busca.Texto = ATexto;
  busca.Caminho = Caminho(ANo);
  if (busca.Caminho.empty()) return false;
  struct TLiberar {
    void operator()(xmlParserCtxt* AContexto) const { quil::xmlFreeParserCtxt(AContexto); }
  };
  const std::unique_ptr<xmlParserCtxt, TLiberar> contexto(quil::xmlNewParserCtxt());
  if (!contexto || contexto->sax == nullptr) return false;
  xmlSAXHandler eventos{};
  eventos.initialized = XML_SAX2_MAGIC;
  eventos.startElementNs = &TBusca::Inicia;
  eventos.endElementNs = &TBusca::Termina;
  *contexto->sax = eventos;
  contexto->_private = &busca;
  xmlDocPtr doc = detail::LerEmPartes(contexto.get(), ATexto, "UTF-8", XmlDefaultParseOptions);
  if (doc != nullptr) quil::xmlFreeDoc(doc);
  contexto->_private = nullptr;
  if (busca.Inicio == std::string_view::npos || busca.Fim == std::string_view::npos || busca.Fim <= busca.Inicio ||
      busca.Fim > ATexto.size())
    return false;
  AInicio = busca.Inicio;
  AFim = busca.Fim;
  return true;
}

// libxml2 hands namespace declarations to the callback as nodes; both
// records keep their type at the same place, which is how it tells them
// apart itself.
static_assert(offsetof(xmlNode, type) == offsetof(xmlNs, type));

int Visivel(void* ARaiz, xmlNodePtr ANo, xmlNodePtr APai) {
  if (ANo == nullptr) return 0;
  xmlElementType tipo;
  std::memcpy(&tipo, reinterpret_cast<const char*>(ANo) + offsetof(xmlNode, type), sizeof tipo);
  const xmlNode* no = tipo == XML_NAMESPACE_DECL || tipo == XML_ATTRIBUTE_NODE ? APai : ANo;
  for (; no != nullptr; no = no->parent)
    if (no == ARaiz) return 1;
  return 0;
}

// The canonical form of the element where it stands (comments kept): what
// a signature over it, or in it, is computed over. Empty when libxml2
// writes none.
std::string Canonico(xmlDocPtr ADoc, const xmlNode* ANo) {
  std::string saida;
  xmlOutputBufferPtr buffer = quil::xmlOutputBufferCreateIO(
      [](void* ASaida, const char* ABytes, int ATamanho) {
        static_cast<std::string*>(ASaida)->append(ABytes, static_cast<size_t>(ATamanho));
        return ATamanho;
      },
      [](void*) { return 0; }, &saida, nullptr);
  if (buffer == nullptr) return {};
  const int escritos = quil::xmlC14NExecute(ADoc, Visivel, const_cast<xmlNode*>(ANo), XML_C14N_1_0, nullptr, 1, buffer);
  const int fechado = quil::xmlOutputBufferClose(buffer);
  return escritos < 0 || fechado < 0 ? std::string() : saida;
}

struct TLiberarDoc {
  void operator()(xmlDoc* ADoc) const { quil::xmlFreeDoc(ADoc); }
};
using TDoc = std::unique_ptr<xmlDoc, TLiberarDoc>;

TDoc Ler(std::string_view ATexto) {
  if (ATexto.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
  return TDoc(
      quil::xmlReadMemory(ATexto.data(), static_cast<int>(ATexto.size()), nullptr, "UTF-8", XmlDefaultParseOptions));
}

xmlNodePtr PrimeiroElemento(xmlNodePtr APai) {
  for (xmlNodePtr no = APai != nullptr ? APai->children : nullptr; no != nullptr; no = no->next)
    if (no->type == XML_ELEMENT_NODE) return no;
  return nullptr;
}

// An envelope's start tag for the declarations and xml:* attributes given.
std::string Abertura(std::string_view ANome, const TElementoEmBytes::TNomes& ADeclaracoes,
                     const TElementoEmBytes::TNomes& AXml, std::string_view AAtributos = {}) {
  std::string abertura = "<" + std::string(ANome);
  if (!AAtributos.empty()) abertura += " " + std::string(AAtributos);
  for (const auto& [prefixo, uri] : ADeclaracoes) abertura += Declaracao(prefixo, uri);
  for (const auto& [nome, valor] : AXml) abertura += " xml:" + nome + "=\"" + ValorDeAtributo(valor) + "\"";
  return abertura + ">";
}

const std::string* Achar(const TElementoEmBytes::TNomes& ANomes, std::string_view ANome) {
  for (const auto& [nome, valor] : ANomes)
    if (nome == ANome) return &valor;
  return nullptr;
}

}  // namespace elemento_em_bytes

using namespace elemento_em_bytes;

TElementoEmBytes ElementoEmBytes(std::string_view ATexto, const xmlNode* ANo) {
  TElementoEmBytes elemento;
  if (ANo == nullptr || ANo->type != XML_ELEMENT_NODE || ANo->doc == nullptr) return elemento;
  if (ANo->doc->intSubset != nullptr || ANo->doc->extSubset != nullptr) return elemento;
  size_t inicio = 0, fim = 0;
  if (!Localizar(ATexto, ANo, inicio, fim)) return elemento;
  const std::string bytes(ATexto.substr(inicio, fim - inicio));
  for (const xmlNs* ns = ANo->nsDef; ns != nullptr; ns = ns->next)
    elemento.Proprios.emplace_back(std::string(Vista(ns->prefix)), std::string(Vista(ns->href)));
  // What the ancestors declare, the nearest declaration of a prefix alone;
  // and the xml:* attributes they give it.
  for (const xmlNode* pai = ANo->parent; pai != nullptr && pai->type == XML_ELEMENT_NODE; pai = pai->parent) {
    for (const xmlNs* ns = pai->nsDef; ns != nullptr; ns = ns->next) {
      const std::string prefixo(Vista(ns->prefix));
      if (Achar(elemento.Herdados, prefixo) == nullptr) elemento.Herdados.emplace_back(prefixo, Vista(ns->href));
    }
    for (const xmlAttr* a = pai->properties; a != nullptr; a = a->next) {
      if (a->ns == nullptr || Vista(a->ns->prefix) != "xml" || Achar(elemento.XmlHerdados, Vista(a->name))) continue;
      xmlChar* valor = quil::xmlNodeGetContent(reinterpret_cast<xmlNode*>(const_cast<xmlAttr*>(a)));
      elemento.XmlHerdados.emplace_back(std::string(Vista(a->name)), std::string(Vista(valor)));
      if (valor != nullptr) quil::xmlFree(valor);
    }
  }
  // A default namespace undeclared is none in scope.
  std::erase_if(elemento.Herdados, [](const auto& ADeclaracao) { return ADeclaracao.second.empty(); });
  elemento.Canonico = Canonico(ANo->doc, ANo);
  if (elemento.Canonico.empty()) return {};
  // The bytes, read again with what the element had in scope, must be the
  // element: nothing more, nothing less.
  const TDoc relido = Ler(Abertura("e", elemento.Herdados, elemento.XmlHerdados) + bytes + "</e>");
  const xmlNodePtr envoltorio = relido ? quil::xmlDocGetRootElement(relido.get()) : nullptr;
  const xmlNodePtr copia = PrimeiroElemento(envoltorio);
  if (copia == nullptr || copia != envoltorio->children || copia->next != nullptr ||
      Canonico(relido.get(), copia) != elemento.Canonico)
    return {};
  elemento.Bytes = bytes;
  elemento.EmContexto = XmlElementInContext(ANo);
  return elemento;
}

TElementoEmBytes ElementoLidoEmBytes(std::string_view AXML, std::string_view AGrupo, std::string_view ANamespace,
                                     std::string_view AEnvelope) {
  const std::string texto = DecodificarXml(AXML);
  const auto doc = elemento_lido::Analisar(texto);
  if (!doc) return {};
  return ElementoEmBytes(texto, elemento_lido::Grupo(doc->XmlDocInternal(), AGrupo, ANamespace, AEnvelope, nullptr));
}

std::string CanonicoDoElementoLido(std::string_view AXML, std::string_view AGrupo, std::string_view ANamespace,
                                   std::string_view AEnvelope) {
  const auto doc = elemento_lido::Analisar(AXML);
  const xmlNodePtr elemento =
      doc ? elemento_lido::Grupo(doc->XmlDocInternal(), AGrupo, ANamespace, AEnvelope, nullptr) : nullptr;
  return elemento != nullptr ? Canonico(doc->XmlDocInternal(), elemento) : std::string();
}

std::string EnvelopeDeElementos(std::string_view ARaiz, std::string_view ANamespace, std::string_view AAtributos,
                                const std::vector<const TElementoEmBytes*>& APartes, std::string& AErro) {
  AErro.clear();
  if (APartes.empty() || APartes.front() == nullptr || APartes.front()->Bytes.empty()) {
    AErro = "elemento não encontrado como está no texto";
    return {};
  }
  const TElementoEmBytes& primeiro = *APartes.front();
  const std::string espaco(ANamespace);
  // The envelope declares what the first element had in scope, and no
  // other name: any other would be in scope of it, and in its canonical
  // form. A name it declares itself may be declared again.
  TElementoEmBytes::TNomes declaracoes = primeiro.Herdados;
  std::optional<std::string> padrao;
  if (Achar(primeiro.Proprios, "") != nullptr) {
    // Its own default is the one in its scope: the envelope's is free.
    std::erase_if(declaracoes, [](const auto& ADeclaracao) { return ADeclaracao.first.empty(); });
    declaracoes.emplace_back("", espaco);
    padrao = espaco;
  } else if (const std::string* herdado = Achar(declaracoes, ""); herdado != nullptr) {
    padrao = *herdado;
  }
  // A prefix of the record's namespace: one in scope of the element, or one
  // it declares itself, declared again on the envelope.
  const auto prefixoDoRegistro = [&]() -> std::string {
    for (const auto& [p, uri] : declaracoes)
      if (!p.empty() && uri == espaco) return p;
    for (const auto& [p, uri] : primeiro.Proprios)
      if (!p.empty() && uri == espaco && Achar(declaracoes, p) == nullptr) {
        declaracoes.emplace_back(p, uri);
        return p;
      }
    return {};
  };
  std::string nome(ARaiz);
  if (!padrao || *padrao != espaco) {
    // Under another default, or none: the envelope is of the record's
    // namespace by a prefix; without a default and without such a prefix,
    // of none, as the element is.
    const std::string prefixo = prefixoDoRegistro();
    if (prefixo.empty() && padrao) {
      AErro = "o elemento está sob um namespace padrão que não é o \"" + espaco + "\"";
      return {};
    }
    if (!prefixo.empty()) nome = prefixo + ":" + nome;
  }
  const std::string padraoDoEnvelope = padrao.value_or(std::string());
  const std::string abertura = Abertura(nome, declaracoes, primeiro.XmlHerdados, AAtributos);

  // The others as their bytes where they keep their default namespace (or
  // had none), else as they stood in place.
  for (const bool comoBytes : {true, false}) {
    std::string texto = abertura + primeiro.Bytes;
    for (size_t i = 1; i < APartes.size(); ++i) {
      const TElementoEmBytes& parte = *APartes[i];
      const std::string* seu = Achar(parte.Proprios, "");
      const std::string* herdado = Achar(parte.Herdados, "");
      // One of no namespace is taken as of the record's, as every reader
      // of a record takes it.
      const bool mesmoPadrao = seu != nullptr || herdado == nullptr || *herdado == padraoDoEnvelope;
      texto += comoBytes && mesmoPadrao ? parte.Bytes : parte.EmContexto;
    }
    texto += "</" + nome + ">";
    // Read again, the record holds its elements, the first as it stood.
    const TDoc relido = Ler(texto);
    const xmlNodePtr raiz = relido ? quil::xmlDocGetRootElement(relido.get()) : nullptr;
    const xmlNodePtr elemento = PrimeiroElemento(raiz);
    size_t elementos = 0;
    for (xmlNodePtr no = raiz != nullptr ? raiz->children : nullptr; no != nullptr; no = no->next)
      if (no->type == XML_ELEMENT_NODE) ++elementos;
    if (elemento != nullptr && elementos == APartes.size() && Canonico(relido.get(), elemento) == primeiro.Canonico)
      return texto;
  }
  AErro = "o registro escrito não guarda o elemento como ele está no texto";
  return {};
}

}  // namespace quil
