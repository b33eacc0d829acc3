#include "webservices/ServicosNFe.h"

#include <memory>

#include "nfe/component/QuilNFe.h"
#include "webservices/EventoNFe.h"

namespace quil {

void InstalarServicosNFe(TQuilNFe& ANFe) {
  ANFe.SetEventoNFe(std::make_unique<TEventoNFe>());
  ANFe.CartaCorrecao().SetCCe(std::make_unique<TEventoNFe>());
}

}  // namespace quil
