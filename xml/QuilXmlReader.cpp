#include "xml/QuilXmlReader.h"

#include "foundation/runtime/StringList.h"
#include "foundation/util/QuilUtilStrings.h"

namespace quil {

TQuilXmlReader::TQuilXmlReader()
    : FArquivo(std::make_shared<const std::string>()), FDocument(std::make_unique<TQuilXmlDocument>()) {}

TQuilXmlReader::~TQuilXmlReader() = default;

std::string CarregarArquivoXml(const std::string& CaminhoArquivo) {
  // Documents are UTF-8 files, mostly without a byte-order mark: a valid
  // UTF-8 text is kept as it is, anything else is read as Windows-1252.
  TStringList linhas;
  linhas.SetText(UTF8ToNativeString(DecodeText(ReadFileBytes(CaminhoArquivo), TTextEncoding::UTF8)));
  return linhas.Text();
}

bool TQuilXmlReader::CarregarArquivo(const std::string& CaminhoArquivo) {
  SetArquivo(CarregarArquivoXml(CaminhoArquivo));
  return true;
}

bool TQuilXmlReader::CarregarArquivo(TStream& Stream) {
  // Documents arrive as UTF-8; bytes that are not valid UTF-8 are Windows-1252.
  SetArquivo(UTF8ToNativeString(Stream.ReadToEnd()));
  return true;
}

std::string TQuilXmlReader::ObterCNPJCPF(TQuilXmlNode* ANode) const { return ObterConteudoTagCNPJCPF(ANode); }

}  // namespace quil
