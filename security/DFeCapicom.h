#pragma once
// The certificate provider over the COM-shaped certificate objects
// (platform/win/Capicom.h): the platform-store provider that, besides its
// certificate context, holds the certificate as a certificate object kept
// in a memory store, which the signer of the same family signs with. It
// loads from a PFX file or by serial number only; PFX data alone, or a
// downloaded PFX, leaves no certificate object to read.
#include <memory>
#include <string>

#include "security/DFeWinCrypt.h"

namespace quil {

class TCapicomCertificate;
class TCapicomStore;

class TDFeCapicom : public TDFeWinCrypt {
public:
  explicit TDFeCapicom(TDFeSSL& ADFeSSL);
  // Unloads first.
  ~TDFeCapicom() override;

  std::unique_ptr<TDFeSSLCryptClass> Criar(TDFeSSL& ADFeSSL) const override;

  void CarregarCertificadoDeArquivoPFX() override;
  void CarregarCertificadoDeNumeroSerie() override;
  void LerInfoCertificadoCarregado() override;
  void DescarregarCertificado() override;
  std::string SelecionarCertificado() override;

  // May be null.
  const TCapicomCertificate* Certificado() const { return FCertificado.get(); }
  const TCapicomStore* Store() const { return FCertStoreMem.get(); }

private:
  std::shared_ptr<TCapicomCertificate> FCertificado;
  std::unique_ptr<TCapicomStore> FCertStoreMem;
};

}  // namespace quil
