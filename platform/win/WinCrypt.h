#pragma once
// Certificates as the platform's certificate API hands them to the signing
// layer: a certificate context (the certificate, its private key when the
// store holds one, and the chain it came with) inside a store that owns it,
// and the import of PFX (PKCS#12) data into a temporary store. It stands on
// OpenSSL: the contexts hold OpenSSL's own objects, so a transport can
// present one as its client certificate as it is.
//
// Old PFX files protected with RC2 or 3DES need OpenSSL's "legacy"
// provider; the import loads it once for the process, keeping the default
// algorithms beside it. Without it such a file fails to import with the
// library's error as the last error.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/util/QuilBase.h"
#include "platform/win/WinBase.h"

struct x509_st;
struct evp_pkey_st;

namespace quil {

// PFXImportCertStore: the private keys may be exported again.
inline constexpr uint32_t CRYPT_EXPORTABLE = 0x00000001;

// One certificate of a store. It owns what it holds; the store owns it.
class TCertContextWinApi {
public:
  // Takes over the certificate, the key (may be null) and the chain.
  TCertContextWinApi(x509_st* ACertificado, evp_pkey_st* AChavePrivada, std::vector<x509_st*> ACadeia,
                     bool AExportavel);
  ~TCertContextWinApi();
  TCertContextWinApi(const TCertContextWinApi&) = delete;
  TCertContextWinApi& operator=(const TCertContextWinApi&) = delete;

  x509_st* Certificado() const { return FCertificado; }
  // Null when the store has no key for the certificate.
  evp_pkey_st* ChavePrivada() const { return FChavePrivada; }
  // The other certificates of the PFX data, in their order there.
  const std::vector<x509_st*>& Cadeia() const { return FCadeia; }
  // The certificate in DER form.
  std::string CertEncoded() const;
  bool Exportavel() const { return FExportavel; }

private:
  x509_st* FCertificado;
  evp_pkey_st* FChavePrivada;
  std::vector<x509_st*> FCadeia;
  bool FExportavel;
};

// A store: its contexts in the order they were added, freed with it.
class TCertStoreWinApi {
public:
  int Count() const { return static_cast<int>(FContextos.size()); }
  // Null outside 0 .. Count - 1.
  const TCertContextWinApi* Certificado(int AIndex) const;
  void Adicionar(std::unique_ptr<TCertContextWinApi> AContexto);

private:
  std::vector<std::unique_ptr<TCertContextWinApi>> FContextos;
};

// The bytes are PFX (PKCS#12) data.
bool PFXIsPFXBlob(std::string_view APFX);
// The password opens the data: it matches the integrity code, or, for data
// without one, the contents decrypt with it. An empty password also tries
// no password at all, as the data's makers write it both ways.
bool PFXVerifyPassword(std::string_view APFX, std::string_view ASenha);
// A new store with the certificate of the private key (which carries the
// key and the other certificates as its chain) followed by each other
// certificate; null on failure, with the reason in GetLastError.
std::unique_ptr<TCertStoreWinApi> PFXImportCertStore(std::string_view APFX, std::string_view ASenha, uint32_t AFlags);
// The context's private key can be used for signing.
bool CryptAcquireCertificatePrivateKey(const TCertContextWinApi& AContexto);
// A failed call above leaves as the thread's last error (WinBase.h)
// OpenSSL's error code, or 0x80090020 (a general failure) when OpenSSL gave
// none.

// A failure of the certificate layer, with its message.
QUIL_DECLARE_EXCEPTION(ECertificadoWinApi, EQuilException)

// Imports the PFX data with the password into a new store, which replaces
// AStore, and points AContexto at its first certificate with a usable
// private key. Raises ECertificadoWinApi (AStore and AContexto as they were)
// for data that is not PFX, a wrong password, a failed import, or no
// certificate with its key.
void PFXDataToCertContextWinApi(std::string_view ADadosPFX, std::string_view ASenha,
                                std::unique_ptr<TCertStoreWinApi>& AStore, const TCertContextWinApi*& AContexto);

}  // namespace quil
