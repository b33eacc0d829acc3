#pragma once
// The base of DOM-based document readers: the text to read, the document it
// is parsed into, and typed access to nodes.
#include <memory>
#include <string>

#include "foundation/runtime/LargeArray.h"
#include "foundation/runtime/Streams.h"
#include "xml/QuilXmlBase.h"

namespace quil {

class TQuilXmlReader : public TObject {
public:
  TQuilXmlReader();
  ~TQuilXmlReader() override;
  TQuilXmlReader(const TQuilXmlReader&) = delete;
  TQuilXmlReader& operator=(const TQuilXmlReader&) = delete;

  const std::string& Arquivo() const { return *FArquivo; }
  // A text the caller keeps is copied (a large one into pages faulted in
  // together); one handed over is taken as it is.
  void SetArquivo(const std::string& Value) { FArquivo = std::make_shared<const std::string>(CopyOfText(Value)); }
  void SetArquivo(std::string&& Value) { FArquivo = std::make_shared<const std::string>(std::move(Value)); }
  // A text shared with its owner, who never changes it in place.
  void SetArquivoCompartilhado(std::shared_ptr<const std::string> Value) {
    FArquivo = Value ? std::move(Value) : std::make_shared<const std::string>();
  }
  // The text itself, for a document that keeps it without a copy.
  const std::shared_ptr<const std::string>& ArquivoCompartilhado() const { return FArquivo; }
  TQuilXmlDocument& Document() const { return *FDocument; }

  // Arquivo := the file as its documents' readers take it (LerArquivoXml).
  bool CarregarArquivo(const std::string& CaminhoArquivo);
  // From the stream's position to its end, its bytes read as DecodificarXml
  // reads them.
  bool CarregarArquivo(TStream& Stream);

  Variant ObterConteudo(TQuilXmlNode* ANode, TQuilTipoCampo Tipo) const { return ObterConteudoTag(ANode, Tipo); }
  std::string ObterCNPJCPF(TQuilXmlNode* ANode) const;

  // Reads Arquivo into the model the subclass is bound to.
  virtual bool LerXml() = 0;

protected:
  std::shared_ptr<const std::string> FArquivo;
  std::unique_ptr<TQuilXmlDocument> FDocument;
};

}  // namespace quil
