#pragma once
// The platform's import of PFX data into a certificate store, for the
// certificate providers: its failures come as the facade's exception, with
// the platform's messages.
#include <memory>
#include <string_view>

namespace quil {

class TCertContextWinApi;
class TCertStoreWinApi;

namespace detail {

// PFXDataToCertContextWinApi (platform/win/), raising EQuilDFeException.
void CarregarCertContextWinApi(std::string_view ADadosPFX, std::string_view ASenha,
                               std::unique_ptr<TCertStoreWinApi>& AStore, const TCertContextWinApi*& AContexto);

}  // namespace detail
}  // namespace quil
