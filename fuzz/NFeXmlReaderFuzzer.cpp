// Any bytes as the text of a downloaded invoice: reading either returns true
// or raises one of the reader's documented failures; after a successful read
// the business rules judge whatever the reader made, without raising. The
// reading through the text's own tree and the reading through the
// document's tree (which a host's hook makes the reader take) leave the same
// model and raise the same failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <typeinfo>

#include "foundation/util/QuilBase.h"
#include "nfe/component/NFeXmlReader.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/component/rules/RegrasdeNegocios.h"
#include "tests/nfe/model/ModelWalk.h"
#include "xml/QuilXmlBase.h"

namespace {

// The reader's own messages, raised with the general class.
bool MensagemDoLeitor(std::string_view Mensagem) {
  return Mensagem == "Arquivo xml da Nfe não carregado." || Mensagem == "Arquivo xml incorreto." ||
         Mensagem == "Não encontrei o atributo: Id" || Mensagem == "Não encontrei o atributo: versao";
}

// One component for the whole run, with the rules installed.
quil::TQuilNFe& Componente() {
  static quil::TQuilNFe* componente = [] {
    auto* c = new quil::TQuilNFe();
    quil::InstalarRegrasdeNegocios(*c);
    return c;
  }();
  return *componente;
}

// A host's hook that reads nothing itself.
void NaoTrata(quil::TQuilXmlNode*, quil::TQuilTipoCampo, const std::string&, quil::Variant&, bool& Tratado) {
  Tratado = false;
}

// The model a reading leaves, field by field, after the failure's class and
// message, if any.
std::string Leitura(const std::string& Texto, bool PeloDocumento) {
  quil::TNFe nfe;
  quil::TNFeXmlReader reader(&nfe);
  reader.SetArquivo(Texto);
  std::string resultado;
  if (PeloDocumento) quil::OnObterConteudoTag = &NaoTrata;
  try {
    reader.LerXml();
  } catch (const quil::Exception& e) {
    resultado = std::string(typeid(e).name()) + ": " + e.Message() + "\n";
  }
  quil::OnObterConteudoTag = nullptr;
  for (const std::string& linha : quil::modeltest::Flatten(nfe).Lines) resultado += linha + "\n";
  return resultado;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string texto(reinterpret_cast<const char*>(data), size);
  if (Leitura(texto, false) != Leitura(texto, true)) std::abort();

  quil::TNotasFiscais& notas = Componente().NotasFiscais();
  notas.Clear();
  quil::NotaFiscal& nota = notas.Add();
  quil::TNFeXmlReader& reader = nota.NFeR();
  reader.SetArquivo(texto);
  bool lido = false;
  try {
    lido = reader.LerXml();
    if (!lido) std::abort();
  } catch (const quil::EConvertError&) {
  } catch (const quil::EQuilException&) {
  } catch (const quil::EQuilXmlException&) {
  } catch (const quil::Exception& e) {
    if (typeid(e) != typeid(quil::Exception) || !MensagemDoLeitor(e.Message())) std::abort();
  }
  if (lido) {
    // A failed rule is a line of text, never an exception; the text is empty
    // exactly when the check passes.
    try {
      if (nota.ValidarRegrasdeNegocios() != nota.ErroRegrasdeNegocios().empty()) std::abort();
    } catch (...) {
      std::abort();
    }
  }
  return 0;
}
