#include "security/InstalarDFeSSL.h"

#include <memory>

#include "nfe/component/DFeSSL.h"
#include "security/DFeOpenSSL.h"
#include "security/DFeSSLXmlSignLibXml2.h"

namespace quil {

void InstalarDFeSSL(TDFeSSL& ASSL) {
  ASSL.SetFabricaCrypt(TSSLCryptLib::cryOpenSSL, [](TDFeSSL& s) { return std::make_unique<TDFeOpenSSL>(s); });
  ASSL.SetFabricaXmlSign(TSSLXmlSignLib::xsLibXml2,
                         [](TDFeSSL& s) { return std::make_unique<TDFeSSLXmlSignLibXml2>(s); });
}

}  // namespace quil
