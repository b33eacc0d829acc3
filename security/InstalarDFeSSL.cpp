/*
 * Registers factories on the given facade: three for hashing and certificates, four for HTTP and
 * three for XML signing. Nothing is built here; the facade calls a factory later, passing itself
 * in, and receives a new provider it owns through a unique_ptr. The lambdas capture nothing, so
 * they hold no reference to ASSL.
 */
#include "security/InstalarDFeSSL.h"

#include <memory>

#include "nfe/component/DFeSSL.h"
#include "security/DFeCapicom.h"
#include "security/DFeHttpIndy.h"
#include "security/DFeHttpOpenSSL.h"
#include "security/DFeHttpWinHttp.h"
#include "security/DFeOpenSSL.h"
#include "security/DFeSSLXmlSignLibXml2.h"
#include "security/DFeSSLXmlSignMsXml.h"
#include "security/DFeWinCrypt.h"

namespace quil {

void InstalarDFeSSL(TDFeSSL& ASSL) {
  ASSL.SetFabricaCrypt(TSSLCryptLib::cryOpenSSL, [](TDFeSSL& s) { return std::make_unique<TDFeOpenSSL>(s); });
  ASSL.SetFabricaCrypt(TSSLCryptLib::cryCapicom, [](TDFeSSL& s) { return std::make_unique<TDFeCapicom>(s); });
  ASSL.SetFabricaCrypt(TSSLCryptLib::cryWinCrypt, [](TDFeSSL& s) { return std::make_unique<TDFeWinCrypt>(s); });
  ASSL.SetFabricaHttp(TSSLHttpLib::httpOpenSSL, [](TDFeSSL& s) { return std::make_unique<TDFeHttpOpenSSL>(s); });
  ASSL.SetFabricaHttp(TSSLHttpLib::httpWinHttp, [](TDFeSSL& s) { return std::make_unique<TDFeHttpWinHttp>(s); });
  // WinINet shares the WinHTTP provider class, so a change to TDFeHttpWinHttp reaches both kinds;
  // the class gets the facade as its one argument.
  ASSL.SetFabricaHttp(TSSLHttpLib::httpWinINet, [](TDFeSSL& s) { return std::make_unique<TDFeHttpWinHttp>(s); });
  ASSL.SetFabricaHttp(TSSLHttpLib::httpIndy, [](TDFeSSL& s) { return std::make_unique<TDFeHttpIndy>(s); });
  ASSL.SetFabricaXmlSign(TSSLXmlSignLib::xsMsXml, [](TDFeSSL& s) { return std::make_unique<TDFeSSLXmlSignMsXml>(s); });
  ASSL.SetFabricaXmlSign(TSSLXmlSignLib::xsMsXmlCapicom,
                         [](TDFeSSL& s) { return std::make_unique<TDFeSSLXmlSignMsXmlCapicom>(s); });
  ASSL.SetFabricaXmlSign(TSSLXmlSignLib::xsLibXml2,
                         [](TDFeSSL& s) { return std::make_unique<TDFeSSLXmlSignLibXml2>(s); });
}

}  // namespace quil
