// Any bytes as the text of a downloaded file loaded into the document
// collection: the text is decoded to UTF-8 and cut into documents, each read
// into an item, or one of the reader's documented failures raises after the
// items before it. Nothing else may happen: no other exception, no item
// that is not one of the pieces, no text that is not UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilBase.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/component/QuilNFe.h"

namespace {

// The reader's own messages, raised with the general class.
bool MensagemDoLeitor(std::string_view Mensagem) {
  return Mensagem == "Arquivo xml da Nfe não carregado." || Mensagem == "Arquivo xml incorreto." ||
         Mensagem == "Não encontrei o atributo: Id" || Mensagem == "Não encontrei o atributo: versao";
}

void Exigir(bool Condicao) {
  if (!Condicao) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quil::TQuilNFe componente;
  quil::TNotasFiscais& notas = componente.NotasFiscais();
  notas.Clear();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string texto = quil::DecodificarXMLCarregado(std::string(bytes));
  Exigir(quil::IsValidUtf8(texto));
  const std::vector<std::string_view> pecas = quil::SepararDocumentosNFe(texto);

  bool falhou = false;
  try {
    Exigir(notas.LoadFromString(bytes) == !pecas.empty());
  } catch (const quil::EConvertError&) {
    falhou = true;
  } catch (const quil::EQuilException&) {
    falhou = true;
  } catch (const quil::EQuilXmlException&) {
    falhou = true;
  } catch (const quil::Exception& e) {
    Exigir(typeid(e) == typeid(quil::Exception) && MensagemDoLeitor(e.Message()));
    falhou = true;
  }
  // One item per piece read; a failure stops at the piece that failed.
  Exigir(falhou ? notas.Count() >= 1 && notas.Count() <= static_cast<int>(pecas.size())
                : notas.Count() == static_cast<int>(pecas.size()));
  for (int i = 0; i < notas.Count(); ++i) {
    const std::string& original = notas[i].XMLOriginal();
    Exigir(quil::IsValidUtf8(original));
    Exigir(original == quil::ConverteXMLtoUTF8(pecas[static_cast<size_t>(i)]));
  }
  return 0;
}
