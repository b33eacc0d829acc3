#include "security/InstalarDFeSSL.h"

#include <memory>

#include "nfe/component/DFeSSL.h"
#include "security/DFeOpenSSL.h"

namespace quil {

void InstalarDFeSSL(TDFeSSL& ASSL) {
  ASSL.SetFabricaCrypt(TSSLCryptLib::cryOpenSSL, [](TDFeSSL& s) { return std::make_unique<TDFeOpenSSL>(s); });
}

}  // namespace quil
