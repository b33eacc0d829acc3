#include "webservices/ServicosNFe.h"

#include <memory>

#include "nfe/component/QuilNFe.h"
#include "webservices/EventoNFe.h"
#include "webservices/InutNFe.h"
#include "webservices/WebServicesNFe.h"

namespace quil {

void InstalarServicosNFe(TQuilNFe& ANFe) {
  ANFe.SetEventoNFe(std::make_unique<TEventoNFe>());
  ANFe.CartaCorrecao().SetCCe(std::make_unique<TEventoNFe>());
  ANFe.SetInutNFe(std::make_unique<TinutNFe>());
  // Last: the service set's event service takes the event request above.
  ANFe.SetWebServices(std::make_unique<TWebServices>(ANFe));
}

}  // namespace quil
