#pragma once
// What the parts of the certificate layer share among themselves.
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/WinCrypt.h"

namespace quil::detail {

// OpenSSL's "legacy" algorithms beside the default ones, once.
void CarregarAlgoritmosAntigos();

// The errors a call queues are its own: the code of the last one becomes
// this thread's last error, and none is left for other callers to read.
class TErrosDaChamada {
public:
  TErrosDaChamada();
  ~TErrosDaChamada();
  TErrosDaChamada(const TErrosDaChamada&) = delete;
  TErrosDaChamada& operator=(const TErrosDaChamada&) = delete;
  void Falhou() const;
};

// A new key container of the process holding the key (taken over).
std::shared_ptr<TFonteDaChaveWinApi> NovoRecipiente(evp_pkey_st* AChave, bool AExportavel);
// The key of a store entry: the key file beside the certificate.
std::shared_ptr<TFonteDaChaveWinApi> FonteDoArquivoDeChave(std::string_view AArquivo, x509_st* ACertificado);
// The provider of a token key named by its URI; null (NTE_BAD_KEYSET) for
// a scheme without a maker.
std::shared_ptr<TCryptProvWinApi> ChaveDoURI(std::string_view AURI);
// A PKCS#11 token key's provider.
std::shared_ptr<TCryptProvWinApi> NovaChavePKCS11(std::string_view AURI);

}  // namespace quil::detail
