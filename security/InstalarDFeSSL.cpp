#include "security/InstalarDFeSSL.h"

#include <memory>

#include "nfe/component/DFeSSL.h"
#include "security/DFeHttpIndy.h"
#include "security/DFeHttpOpenSSL.h"
#include "security/DFeOpenSSL.h"

namespace quil {

void InstalarDFeSSL(TDFeSSL& ASSL) {
  ASSL.SetFabricaCrypt(TSSLCryptLib::cryOpenSSL, [](TDFeSSL& s) { return std::make_unique<TDFeOpenSSL>(s); });
  ASSL.SetFabricaHttp(TSSLHttpLib::httpOpenSSL, [](TDFeSSL& s) { return std::make_unique<TDFeHttpOpenSSL>(s); });
  ASSL.SetFabricaHttp(TSSLHttpLib::httpIndy, [](TDFeSSL& s) { return std::make_unique<TDFeHttpIndy>(s); });
}

}  // namespace quil
