/*
 * Loads XML text into a libxml2 tree, finds elements in it by simple paths and checks it against
 * schemas. loadXML replaces the tree and, when asked, runs validate, which gets each schema from
 * the cache's compiler. Selection turns a path into steps, resolves their prefixes with the pairs
 * setProperty stored, and walks the tree recursively. Bad documents are reported through
 * TXMLParseError, while misuse and missing resources raise EOleException. Selected nodes belong to
 * the document and die with it.
 */
#include "platform/win/MsXml.h"

#include <cstring>

namespace quil {

namespace {

// An absent name (null) becomes an empty view. The view points into libxml2's own text, so it must
// not outlive the node.
std::string_view Nome(const xmlChar* ATexto) {
  return ATexto ? std::string_view(reinterpret_cast<const char*>(ATexto)) : std::string_view();
}

// Takes validation errors and drops them, so libxml2 does not print them; validate reads the last
// error instead.
void Calado(void*, xmlErrorPtr) {}

// libxml2's last error, or AErroPadrao when it holds none.
TXMLParseError ErroDoParser(int AErroPadrao, std::string_view ARazaoPadrao) {
  TXMLParseError erro;
  const xmlError* ultimo = quil::xmlGetLastError();
  // The last error outlives the call that set it, so callers reset it before the work they want to
  // report on.
  if (!ultimo || ultimo->code == 0) {
    erro.errorCode = AErroPadrao;
    erro.reason = ARazaoPadrao;
    return erro;
  }
  erro.errorCode = ultimo->code;
  erro.line = ultimo->line;
  // For parser errors libxml2 puts the column in int2.
  erro.linepos = ultimo->int2;
  erro.reason = ultimo->message ? ultimo->message : "";
  while (!erro.reason.empty() && (erro.reason.back() == '\n' || erro.reason.back() == '\r')) erro.reason.pop_back();
  return erro;
}

struct TPasso {
  std::string Prefixo;
  std::string Nome;
};

// "*" takes an element of any namespace, even when written with a prefix. A plain name has an
// empty ANamespace and so matches only elements without a namespace.
bool Confere(const xmlNode* ANo, const TPasso& APasso, std::string_view ANamespace) {
  if (!ANo || ANo->type != XML_ELEMENT_NODE) return false;
  if (APasso.Nome == "*") return true;
  if (Nome(ANo->name) != APasso.Nome) return false;
  const std::string_view ns = ANo->ns ? Nome(ANo->ns->href) : std::string_view();
  return ns == ANamespace;
}

// Tries step APasso on the children of ANo, then the following steps one level down each. A child
// that matches but leads nowhere does not end the search: for "//a/b", an "a" without "b" is
// passed over and the next "a" is tried. AQualquerNivel concerns the first step only, so the
// recursion for later steps passes false.
xmlNodePtr Procurar(xmlNodePtr ANo, const std::vector<TPasso>& APassos, const std::vector<std::string>& ANamespaces,
                    size_t APasso, bool AQualquerNivel) {
  for (xmlNodePtr filho = ANo ? ANo->children : nullptr; filho; filho = filho->next) {
    if (filho->type != XML_ELEMENT_NODE) continue;
    if (Confere(filho, APassos[APasso], ANamespaces[APasso])) {
      if (APasso + 1 == APassos.size()) return filho;
      if (xmlNodePtr achado = Procurar(filho, APassos, ANamespaces, APasso + 1, false)) return achado;
    }
    if (AQualquerNivel)
      if (xmlNodePtr achado = Procurar(filho, APassos, ANamespaces, APasso, true)) return achado;
  }
  return nullptr;
}

}  // namespace

// --- Schema cache --------------------------------------------------------------------------------

TXMLSchemaCache::TXMLSchemaCache(TCompiladorDeEsquema ACompilador) : FCompilador(std::move(ACompilador)) {}

// Compiles at once so that a bad schema fails here and is not added. The result is not kept:
// validate asks the compiler again, and the compiler owns what it returns.
void TXMLSchemaCache::add(std::string_view ANamespaceURI, std::string_view AArquivo) {
  std::string erro;
  if (!FCompilador || !FCompilador(AArquivo, erro)) throw EOleException(erro);
  FEsquemas.emplace_back(ANamespaceURI, AArquivo);
}

// --- Document ------------------------------------------------------------------------------------

TDOMDocument::TDOMDocument() = default;
TDOMDocument::~TDOMDocument() { Liberar(); }

// Frees the whole tree, so nodes handed out by selectSingleNode dangle afterwards, also after a
// new loadXML.
void TDOMDocument::Liberar() {
  if (FDoc) quil::xmlFreeDoc(FDoc);
  FDoc = nullptr;
}

bool TDOMDocument::loadXML(std::string_view AXml) {
  Liberar();
  FErro = {};
  if (!InitLibXml2Interface()) throw EOleException("Biblioteca XML não disponível");
  quil::xmlResetLastError();
  int opcoes = XmlDefaultParseOptions;
  if (!preserveWhiteSpace) opcoes |= XML_PARSE_NOBLANKS;
  FDoc = quil::xmlReadMemory(AXml.data(), static_cast<int>(AXml.size()), nullptr, nullptr, opcoes);
  if (!FDoc || !quil::xmlDocGetRootElement(FDoc)) {
    FErro = ErroDoParser(XML_ERR_DOCUMENT_EMPTY, "Documento vazio");
    Liberar();
    return false;
  }
  // The null test is needed because validate raises when there is no cache.
  if (validateOnParse && FSchemas && FSchemas->length() > 0) {
    const TXMLParseError erro = validate();
    if (erro.errorCode != 0) {
      // An invalid document is dropped like a malformed one, leaving Documento null.
      FErro = erro;
      Liberar();
      return false;
    }
  }
  return true;
}

// The pairs are collected aside and replace the old ones only once the whole text is read, so a
// bad text leaves the earlier prefixes in force.
void TDOMDocument::setProperty(std::string_view ANome, std::string_view AValor) {
  if (ANome != "SelectionNamespaces") throw EOleException("Propriedade desconhecida: " + std::string(ANome));
  std::vector<std::pair<std::string, std::string>> prefixos;
  size_t i = 0;
  while (i < AValor.size()) {
    while (i < AValor.size() && std::strchr(" \t\r\n", AValor[i])) ++i;
    if (i >= AValor.size()) break;
    const size_t igual = AValor.find('=', i);
    if (AValor.substr(i, 6) != "xmlns:" || igual == std::string_view::npos || igual + 1 >= AValor.size())
      throw EOleException("SelectionNamespaces inválido: " + std::string(AValor));
    const char aspas = AValor[igual + 1];
    const size_t fim = AValor.find(aspas, igual + 2);
    if ((aspas != '"' && aspas != '\'') || fim == std::string_view::npos)
      throw EOleException("SelectionNamespaces inválido: " + std::string(AValor));
    // For xmlns:p="u" at i = 0, igual is 7 and fim is 10: the prefix is 1 character from 6, the
    // address 1 character from 9, and the next pair is sought from 11.
    prefixos.emplace_back(AValor.substr(i + 6, igual - i - 6), AValor.substr(igual + 2, fim - igual - 2));
    i = fim + 1;
  }
  FPrefixos = std::move(prefixos);
}

xmlNodePtr TDOMDocument::selectSingleNode(std::string_view ACaminho) const {
  if (!FDoc) return nullptr;
  // libxml2's document and node structures begin with the same fields, so the document can stand
  // as the parent of the root element, which the first step then tests.
  return selectSingleNode(reinterpret_cast<xmlNodePtr>(FDoc), ACaminho);
}

xmlNodePtr TDOMDocument::selectSingleNode(xmlNodePtr ANo, std::string_view ACaminho) const {
  bool qualquerNivel = false;
  std::string_view caminho = ACaminho;
  if (caminho.starts_with(".//")) {
    qualquerNivel = true;
    caminho.remove_prefix(3);
  } else if (caminho.starts_with("//")) {
    qualquerNivel = true;
    caminho.remove_prefix(2);
    // "//" starts from the document whatever node was given; ".//" stays below ANo.
    ANo = reinterpret_cast<xmlNodePtr>(FDoc);
  }
  std::vector<TPasso> passos;
  std::vector<std::string> namespaces;
  size_t i = 0;
  // "a/b" gives steps at i = 0 and 2 and stops at i = 4. The <= lets an empty path or a trailing
  // "/" yield an empty step, which is refused below.
  while (i <= caminho.size()) {
    size_t barra = caminho.find('/', i);
    if (barra == std::string_view::npos) barra = caminho.size();
    const std::string_view passo = caminho.substr(i, barra - i);
    const size_t doisPontos = passo.find(':');
    TPasso p;
    if (doisPontos == std::string_view::npos) {
      p.Nome = passo;
    } else {
      p.Prefixo = passo.substr(0, doisPontos);
      p.Nome = passo.substr(doisPontos + 1);
    }
    const bool nomeValido = !p.Nome.empty() && p.Nome.find_first_of("[]()@=.'\" ") == std::string::npos;
    if (!nomeValido) throw EOleException("Expressão de seleção não suportada: " + std::string(ACaminho));
    std::string ns;
    if (!p.Prefixo.empty()) {
      bool achou = false;
      // There is no break, so a prefix declared twice takes its last address.
      for (const auto& [prefixo, uri] : FPrefixos)
        if (prefixo == p.Prefixo) {
          ns = uri;
          achou = true;
        }
      if (!achou) throw EOleException("Prefixo de namespace não declarado: " + p.Prefixo);
    }
    passos.push_back(std::move(p));
    namespaces.push_back(std::move(ns));
    i = barra + 1;
  }
  return Procurar(ANo, passos, namespaces, 0, qualquerNivel);
}

TXMLParseError TDOMDocument::validate() {
  if (!FDoc) throw EOleException("Documento não carregado");
  if (!FSchemas) throw EOleException("Nenhum schema para validar");
  for (const auto& [ns, arquivo] : FSchemas->Esquemas()) {
    std::string erro;
    xmlSchemaPtr esquema = FSchemas->Compilador()(arquivo, erro);
    if (!esquema) throw EOleException(erro);
    // Keeps an error left by the compiler or an earlier schema from being reported as this one's.
    quil::xmlResetLastError();
    xmlSchemaValidCtxtPtr contexto = quil::xmlSchemaNewValidCtxt(esquema);
    if (!contexto) throw EOleException("Falha ao criar o contexto de validação");
    quil::xmlSchemaSetValidStructuredErrors(contexto, Calado, nullptr);
    const int resultado = quil::xmlSchemaValidateDoc(contexto, FDoc);
    // Freed before the result is examined, so the early return does not leak it; the schema stays
    // with the compiler.
    quil::xmlSchemaFreeValidCtxt(contexto);
    // A negative result means the validation itself failed, a positive one is an error code;
    // either serves only when libxml2 recorded no error.
    if (resultado != 0) return ErroDoParser(resultado < 0 ? XML_ERR_INTERNAL_ERROR : resultado, "Documento inválido");
  }
  return {};
}

}  // namespace quil
