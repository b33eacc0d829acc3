// Any bytes as the text of a downloaded invoice: reading either returns true
// or raises one of the reader's documented failures.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <typeinfo>

#include "foundation/util/QuilBase.h"
#include "nfe/component/NFeXmlReader.h"

namespace {

// The reader's own messages, raised with the general class.
bool MensagemDoLeitor(std::string_view Mensagem) {
  return Mensagem == "Arquivo xml da Nfe não carregado." || Mensagem == "Arquivo xml incorreto." ||
         Mensagem == "Não encontrei o atributo: Id" || Mensagem == "Não encontrei o atributo: versao";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quil::TNFe nfe;
  quil::TNFeXmlReader reader(&nfe);
  reader.SetArquivo(std::string(reinterpret_cast<const char*>(data), size));
  try {
    if (!reader.LerXml()) std::abort();
  } catch (const quil::EConvertError&) {
  } catch (const quil::EQuilException&) {
  } catch (const quil::EQuilXmlException&) {
  } catch (const quil::Exception& e) {
    if (typeid(e) != typeid(quil::Exception) || !MensagemDoLeitor(e.Message())) std::abort();
  }
  return 0;
}
