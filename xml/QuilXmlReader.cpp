#include "xml/QuilXmlReader.h"

#include "foundation/QuilUtilStrings.h"
#include "foundation/StringList.h"

namespace quil {

TQuilXmlReader::TQuilXmlReader() : FDocument(std::make_unique<TQuilXmlDocument>()) {}

TQuilXmlReader::~TQuilXmlReader() = default;

bool TQuilXmlReader::CarregarArquivo(const std::string& CaminhoArquivo) {
  TStringList linhas;
  linhas.LoadFromFile(CaminhoArquivo, TTextEncoding::ANSI);
  FArquivo = linhas.Text();
  return true;
}

bool TQuilXmlReader::CarregarArquivo(TStream& Stream) {
  // Documents arrive as UTF-8; bytes that are not valid UTF-8 are Windows-1252.
  FArquivo = UTF8ToNativeString(Stream.ReadToEnd());
  return true;
}

std::string TQuilXmlReader::ObterCNPJCPF(TQuilXmlNode* ANode) const { return ObterConteudoTagCNPJCPF(ANode); }

}  // namespace quil
