/*
 * Loads a PFX into a certificate store and context, turning ECertificadoWinApi into
 * EQuilDFeException with the same message; other exceptions pass through unchanged.
 */
#include "security/detail/CertContextWinApi.h"

#include "nfe/component/DFeException.h"
#include "platform/win/WinCrypt.h"

namespace quil::detail {

void CarregarCertContextWinApi(std::string_view ADadosPFX, std::string_view ASenha,
                               std::unique_ptr<TCertStoreWinApi>& AStore, const TCertContextWinApi*& AContexto) {
  try {
    PFXDataToCertContextWinApi(ADadosPFX, ASenha, AStore, AContexto);
  } catch (const ECertificadoWinApi& E) {
    throw EQuilDFeException(E.Message());
  }
}

}  // namespace quil::detail
