#pragma once
// The digital-signature object of the signers over the COM-shaped XML
// documents (platform/win/MsXml.h), beside the libxml2 signer whose core
// it uses: canonical forms, digests and RSA values come from there, so
// both signers write and check the same bytes and say the same things.
// A key made from a provider and container is the private key of the
// certificate that keeps it (among the store's and the facade's); a key
// made from an X509Certificate node is that certificate's public key.
// Failures raise EOleException.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "nfe/component/DFeSSL.h"
#include "platform/win/MsXml.h"
#include "platform/win/WinCrypt.h"

namespace quil::detail {

// A key of the signature object.
struct TChaveMsXml {
  // The certificate whose private key signs, or null.
  const TCertContextWinApi* Contexto = nullptr;
  // The certificate (Base64 of DER) whose public key verifies.
  std::string CertificadoPublico;
};

inline constexpr int CERTIFICATES = 2;

class TAssinaturaDigitalMsXml {
public:
  TAssinaturaDigitalMsXml(TDFeSSL& ASSL, TDOMDocument& ADocumento);

  void setSignature(xmlNodePtr ANo) { FSignature = ANo; }
  xmlNodePtr signature() const { return FSignature; }
  void setStore(const TCertStoreWinApi* AStore) { FStore = AStore; }

  // The key of the certificate whose key the container AContainer of the
  // provider holds; EOleException when none does.
  std::shared_ptr<TChaveMsXml> createKeyFromCSP(uint32_t AProvType, std::string_view AProvName,
                                                std::string_view AContainer, uint32_t AFlags);
  // The public key of the certificate in the node; null when it holds none.
  std::shared_ptr<TChaveMsXml> createKeyFromNodeInfo(xmlNodePtr ANo);
  // Fills the signature element; with CERTIFICATES its key information
  // gets the key's certificate after the others of its chain. The key.
  std::shared_ptr<TChaveMsXml> sign(const std::shared_ptr<TChaveMsXml>& AChave, int AOpcao);
  // The key when the signature holds under it and is the one the layout
  // puts beside infElement, with the libxml2 signer's rules
  // (ConferenciaAssinatura.h); EOleException with what failed otherwise.
  std::shared_ptr<TChaveMsXml> verify(const std::shared_ptr<TChaveMsXml>& AChave, std::string_view infElement = "");

private:
  // What the Reference points at (null for the whole document).
  xmlNodePtr Referenciado() const;

  TDFeSSL& FSSL;
  TDOMDocument& FDocumento;
  xmlNodePtr FSignature = nullptr;
  const TCertStoreWinApi* FStore = nullptr;
};

// The key ACriar makes; when it fails because the provider's type is not
// supported ("provider type" and "not supported" in its message, in any
// case), the one ACriarDeNovo makes with the fallback provider. Any other
// failure, or a second one, leaves no key.
std::shared_ptr<TChaveMsXml> ChaveDoProvedor(const std::function<std::shared_ptr<TChaveMsXml>()>& ACriar,
                                             const std::function<std::shared_ptr<TChaveMsXml>()>& ACriarDeNovo);

}  // namespace quil::detail
