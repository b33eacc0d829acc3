#pragma once
// XML documents and a schema cache shaped as the platform's COM XML
// component offers them to the signers, over the libxml2 binding
// (xml/QuilLibXml2.h): a document loaded from text, whose parse error
// tells libxml2's error code, line, position in the line and reason;
// namespaces for selection declared as "xmlns:p=\"uri\"" pairs; the first
// node a path selects; and validation against the schemas of a cache.
//
// Loading never resolves anything outside the text, whatever is asked.
// Paths: steps of prefixed or plain element names, or "*", separated by
// "/", after an optional "//" or ".//" that looks at every depth; anything
// else raises EOleException.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win/ComObj.h"
#include "xml/QuilLibXml2.h"

namespace quil {

struct TXMLParseError {
  int errorCode = 0;
  int line = 0;
  int linepos = 0;
  std::string reason;
};

// A schema compiled from its file; null with the reason in AErro.
using TCompiladorDeEsquema = std::function<xmlSchemaPtr(std::string_view AArquivo, std::string& AErro)>;

class TXMLSchemaCache {
public:
  // The compiler owns what it compiles.
  explicit TXMLSchemaCache(TCompiladorDeEsquema ACompilador);
  void add(std::string_view ANamespaceURI, std::string_view AArquivo);
  int length() const { return static_cast<int>(FEsquemas.size()); }
  // The namespace and file of each schema added.
  const std::vector<std::pair<std::string, std::string>>& Esquemas() const { return FEsquemas; }
  const TCompiladorDeEsquema& Compilador() const { return FCompilador; }

private:
  TCompiladorDeEsquema FCompilador;
  std::vector<std::pair<std::string, std::string>> FEsquemas;
};

class TDOMDocument {
public:
  TDOMDocument();
  ~TDOMDocument();
  TDOMDocument(const TDOMDocument&) = delete;
  TDOMDocument& operator=(const TDOMDocument&) = delete;

  bool async = false;
  bool validateOnParse = false;
  bool preserveWhiteSpace = true;
  // Kept off: nothing outside the text is ever read.
  bool resolveExternals() const { return false; }
  void setResolveExternals(bool) {}

  // False with parseError set when the text is not well formed (or, with
  // validateOnParse and schemas, not valid).
  bool loadXML(std::string_view AXml);
  const TXMLParseError& parseError() const { return FErro; }
  // "SelectionNamespaces" only; others raise EOleException.
  void setProperty(std::string_view ANome, std::string_view AValor);
  // The first element the path selects from the document, else null.
  xmlNodePtr selectSingleNode(std::string_view ACaminho) const;
  // The same from ANo.
  xmlNodePtr selectSingleNode(xmlNodePtr ANo, std::string_view ACaminho) const;

  void setSchemas(std::shared_ptr<TXMLSchemaCache> ACache) { FSchemas = std::move(ACache); }
  // The document against each schema of the cache; the error of the first
  // that fails (code 0 when valid).
  TXMLParseError validate();

  xmlDocPtr Documento() const { return FDoc; }

private:
  void Liberar();

  xmlDocPtr FDoc = nullptr;
  TXMLParseError FErro;
  std::vector<std::pair<std::string, std::string>> FPrefixos;
  std::shared_ptr<TXMLSchemaCache> FSchemas;
};

}  // namespace quil
