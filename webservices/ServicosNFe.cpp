#include "webservices/ServicosNFe.h"

#include <memory>

#include "nfe/component/QuilNFe.h"
#include "webservices/EventoNFe.h"
#include "webservices/InutNFe.h"

namespace quil {

void InstalarServicosNFe(TQuilNFe& ANFe) {
  ANFe.SetEventoNFe(std::make_unique<TEventoNFe>());
  ANFe.CartaCorrecao().SetCCe(std::make_unique<TEventoNFe>());
  ANFe.SetInutNFe(std::make_unique<TinutNFe>());
}

}  // namespace quil
