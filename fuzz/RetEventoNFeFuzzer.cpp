// Any bytes as event XML from another party: the reader answers false, or
// true with the fields it read, and never raises; the request's own reading
// of the same text appends one event and answers as the reader did; and
// whatever was read writes again without raising.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "webservices/EventoNFe.h"
#include "webservices/RetEventoNFe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view texto(reinterpret_cast<const char*>(data), size);
  bool lido = false;
  try {
    quil::TRetEventoNFe leitor;
    leitor.SetXmlRetorno(texto);
    lido = leitor.LerXml();
    if (texto.empty() && lido) std::abort();
    // The items read hold what their elements gave.
    for (const quil::TRetInfEventoCollectionItem* item : leitor.retEvento())
      if (item->RetInfEvento.XML.empty()) std::abort();
  } catch (...) {
    std::abort();
  }
  try {
    quil::TEventoNFe pedido;
    if (pedido.LerXMLFromString(texto) != lido) std::abort();
    if (pedido.Evento().Count() != 1) std::abort();
    pedido.SetVersao("1.00");
    if (!pedido.GerarXml()) std::abort();
  } catch (...) {
    std::abort();
  }
  return 0;
}
