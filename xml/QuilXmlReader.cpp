/*
 * Fills the reader's text from a file or stream; loading replaces only that text and leaves the
 * document object as it was.
 */
#include "xml/QuilXmlReader.h"

#include "xml/CodificacaoXml.h"

namespace quil {

// The text starts as an empty string, never a null pointer, because Arquivo dereferences it
// without a check.
TQuilXmlReader::TQuilXmlReader()
    : FArquivo(std::make_shared<const std::string>()), FDocument(std::make_unique<TQuilXmlDocument>()) {}

TQuilXmlReader::~TQuilXmlReader() = default;

bool TQuilXmlReader::CarregarArquivo(const std::string& CaminhoArquivo) {
  SetArquivo(LerArquivoXml(CaminhoArquivo));
  return true;
}

bool TQuilXmlReader::CarregarArquivo(TStream& Stream) {
  SetArquivo(DecodificarXml(Stream.ReadToEnd()));
  return true;
}

std::string TQuilXmlReader::ObterCNPJCPF(TQuilXmlNode* ANode) const { return ObterConteudoTagCNPJCPF(ANode); }

}  // namespace quil
