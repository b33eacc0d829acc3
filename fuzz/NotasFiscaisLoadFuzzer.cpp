// Any bytes as the text of a downloaded file loaded into the document
// collection: the text is decoded to UTF-8 and parsed into documents, each
// NF-e read into an item, or a documented failure raises after the items
// before it (an encoding not known, a document of another kind beside the
// NF-e, what is no document, one of the reader's failures). Nothing else
// may happen: no other exception, no item that is not one of the
// documents, no text that is not UTF-8.
//
// The documents are those the collection of documents finds, up to the one
// it cannot read: a text it stops in loads no more than the documents
// before the stop, and raises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilBase.h"
#include "foundation/util/QuilUtilXml.h"
#include "fuzz/FuzzCheck.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/component/QuilNFe.h"
#include "xml/CodificacaoXml.h"

using quil::fuzz::Exigir;

namespace {

// The reader's own messages, raised with the general class.
bool MensagemDoLeitorDeNotas(std::string_view Mensagem) {
  return Mensagem == "Arquivo xml da Nfe não carregado." || Mensagem == "Arquivo xml incorreto." ||
         Mensagem == "Não encontrei o atributo: Id" || Mensagem == "Não encontrei o atributo: versao";
}

// The documents of the text as loading finds them, up to the one the
// collection cannot read (AParou set then).
std::vector<std::string> Documentos(std::string_view ABytes, bool& AParou) {
  std::vector<std::string> documentos;
  AParou = false;
  try {
    quil::TDocumentosXml separador(std::string(ABytes), quil::NAME_SPACE_NFE);
    while (separador.Proximo()) {
      Exigir(quil::IsValidUtf8(separador.Documento()));
      documentos.emplace_back(separador.Documento());
    }
  } catch (const quil::EQuilXmlException&) {
    // An encoding not known, UTF-16 that is not whole, a declaration that
    // does not end, a mark more: loading says so too.
    AParou = true;
  }
  return documentos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quil::TQuilNFe componente;
  quil::TNotasFiscais& notas = componente.NotasFiscais();
  notas.Clear();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  bool parou = false;
  const std::vector<std::string> documentos = Documentos(bytes, parou);

  bool falhou = false;
  try {
    const bool carregou = notas.LoadFromString(bytes);
    Exigir(carregou == (notas.Count() > 0));
  } catch (const quil::EConvertError&) {
    falhou = true;
  } catch (const quil::EQuilException&) {
    falhou = true;
  } catch (const quil::EQuilXmlException&) {
    falhou = true;
  } catch (const quil::Exception& e) {
    Exigir(typeid(e) == typeid(quil::Exception) && MensagemDoLeitorDeNotas(e.Message()));
    falhou = true;
  }
  // Loading stops where the documents stop, if not before.
  Exigir(!parou || falhou);
  // One item per document read, in order: none without a failure when the
  // text held some of another kind; a failure stops at the document that
  // failed, the items before it kept.
  Exigir(notas.Count() <= static_cast<int>(documentos.size()));
  if (!falhou) Exigir(notas.Count() == 0 || notas.Count() == static_cast<int>(documentos.size()));
  for (int i = 0; i < notas.Count(); ++i) {
    const std::string& original = notas[i].XMLOriginal();
    Exigir(quil::IsValidUtf8(original));
    Exigir(original.starts_with(quil::CUTF8DeclaracaoXML));
    Exigir(original.ends_with(documentos[static_cast<size_t>(i)]));
  }
  return 0;
}
