#include "platform/win/WinCrypt.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <mutex>

#include "foundation/runtime/NumberText.h"

namespace quil {

namespace {

constexpr uint32_t NTE_FAIL = 0x80090020;

// "legacy" beside the default algorithms, which stay as the fallback.
void CarregarAlgoritmosAntigos() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    ERR_set_mark();
    static OSSL_PROVIDER* legado = OSSL_PROVIDER_try_load(nullptr, "legacy", 1);
    (void)legado;
    ERR_pop_to_mark();
  });
}

// The errors a call queues are its own: the code of the last one becomes
// this thread's last error, and none is left for other callers to read.
class TErrosDaChamada {
public:
  TErrosDaChamada() { ERR_set_mark(); }
  ~TErrosDaChamada() { ERR_pop_to_mark(); }
  TErrosDaChamada(const TErrosDaChamada&) = delete;
  TErrosDaChamada& operator=(const TErrosDaChamada&) = delete;
  void Falhou() const {
    const unsigned long erro = ERR_peek_last_error();
    SetLastError(erro != 0 ? static_cast<uint32_t>(erro) : NTE_FAIL);
  }
};

struct TLiberaPKCS12 {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};
using TPKCS12 = std::unique_ptr<PKCS12, TLiberaPKCS12>;

TPKCS12 LerPKCS12(std::string_view APFX) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(APFX.data());
  return TPKCS12(d2i_PKCS12(nullptr, &bytes, static_cast<long>(APFX.size())));
}

bool VerificaMAC(PKCS12* AP12, std::string_view ASenha) {
  const std::string senha(ASenha);
  if (PKCS12_verify_mac(AP12, senha.c_str(), static_cast<int>(senha.size())) == 1) return true;
  return senha.empty() && PKCS12_verify_mac(AP12, nullptr, 0) == 1;
}

X509* MaisUmaReferencia(X509* ACertificado) {
  X509_up_ref(ACertificado);
  return ACertificado;
}

}  // namespace

// --- TCertContextWinApi -------------------------------------------------------------------

TCertContextWinApi::TCertContextWinApi(x509_st* ACertificado, evp_pkey_st* AChavePrivada, std::vector<x509_st*> ACadeia,
                                       bool AExportavel)
    : FCertificado(ACertificado), FChavePrivada(AChavePrivada), FCadeia(std::move(ACadeia)), FExportavel(AExportavel) {}

TCertContextWinApi::~TCertContextWinApi() {
  for (X509* certificado : FCadeia) X509_free(certificado);
  EVP_PKEY_free(FChavePrivada);
  X509_free(FCertificado);
}

std::string TCertContextWinApi::CertEncoded() const {
  unsigned char* der = nullptr;
  const int tamanho = i2d_X509(FCertificado, &der);
  if (tamanho <= 0) return {};
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<size_t>(tamanho));
  OPENSSL_free(der);
  return bytes;
}

// --- TCertStoreWinApi ---------------------------------------------------------------------

const TCertContextWinApi* TCertStoreWinApi::Certificado(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return nullptr;
  return FContextos[static_cast<size_t>(AIndex)].get();
}

void TCertStoreWinApi::Adicionar(std::unique_ptr<TCertContextWinApi> AContexto) {
  if (AContexto) FContextos.push_back(std::move(AContexto));
}

// --- PFX data --------------------------------------------------------------------------------

bool PFXIsPFXBlob(std::string_view APFX) {
  const TErrosDaChamada erros;
  if (LerPKCS12(APFX)) return true;
  erros.Falhou();
  return false;
}

bool PFXVerifyPassword(std::string_view APFX, std::string_view ASenha) {
  CarregarAlgoritmosAntigos();
  const TErrosDaChamada erros;
  const TPKCS12 p12 = LerPKCS12(APFX);
  bool aberto = false;
  if (p12 && PKCS12_mac_present(p12.get()) == 1) {
    aberto = VerificaMAC(p12.get(), ASenha);
  } else if (p12) {
    EVP_PKEY* chave = nullptr;
    X509* certificado = nullptr;
    STACK_OF(X509)* outros = nullptr;
    aberto = PKCS12_parse(p12.get(), std::string(ASenha).c_str(), &chave, &certificado, &outros) == 1;
    EVP_PKEY_free(chave);
    X509_free(certificado);
    sk_X509_pop_free(outros, X509_free);
  }
  if (!aberto) erros.Falhou();
  return aberto;
}

std::unique_ptr<TCertStoreWinApi> PFXImportCertStore(std::string_view APFX, std::string_view ASenha, uint32_t AFlags) {
  CarregarAlgoritmosAntigos();
  const TErrosDaChamada erros;
  const TPKCS12 p12 = LerPKCS12(APFX);
  EVP_PKEY* chave = nullptr;
  X509* certificado = nullptr;
  STACK_OF(X509)* outros = nullptr;
  if (!p12 || PKCS12_parse(p12.get(), std::string(ASenha).c_str(), &chave, &certificado, &outros) != 1) {
    erros.Falhou();
    return nullptr;
  }
  const bool exportavel = (AFlags & CRYPT_EXPORTABLE) != 0;
  std::vector<X509*> cadeia;
  for (int i = 0; i < sk_X509_num(outros); ++i) cadeia.push_back(MaisUmaReferencia(sk_X509_value(outros, i)));

  auto store = std::make_unique<TCertStoreWinApi>();
  if (certificado) {
    store->Adicionar(std::make_unique<TCertContextWinApi>(certificado, chave, std::move(cadeia), exportavel));
  } else {
    EVP_PKEY_free(chave);
    for (X509* outro : cadeia) X509_free(outro);
  }
  for (int i = 0; i < sk_X509_num(outros); ++i)
    store->Adicionar(std::make_unique<TCertContextWinApi>(MaisUmaReferencia(sk_X509_value(outros, i)), nullptr,
                                                          std::vector<X509*>{}, exportavel));
  sk_X509_pop_free(outros, X509_free);
  return store;
}

bool CryptAcquireCertificatePrivateKey(const TCertContextWinApi& AContexto) {
  const TErrosDaChamada erros;
  if (AContexto.ChavePrivada() && X509_check_private_key(AContexto.Certificado(), AContexto.ChavePrivada()) == 1)
    return true;
  erros.Falhou();
  return false;
}

void PFXDataToCertContextWinApi(std::string_view ADadosPFX, std::string_view ASenha,
                                std::unique_ptr<TCertStoreWinApi>& AStore, const TCertContextWinApi*& AContexto) {
  if (!PFXIsPFXBlob(ADadosPFX))
    throw ECertificadoWinApi("PFXDataToCertContextWinApi: DadosPFX informado não são válidos");
  if (!PFXVerifyPassword(ADadosPFX, ASenha))
    throw ECertificadoWinApi("PFXDataToCertContextWinApi: Senha informada está errada");
  std::unique_ptr<TCertStoreWinApi> store = PFXImportCertStore(ADadosPFX, ASenha, CRYPT_EXPORTABLE);
  if (!store)
    throw ECertificadoWinApi("PFXDataToCertContextWinApi: Falha em \"PFXImportCertStore\" Erro: " +
                             IntToHex(static_cast<int64_t>(GetLastError()), 8));
  for (int i = 0; i < store->Count(); ++i) {
    if (!CryptAcquireCertificatePrivateKey(*store->Certificado(i))) continue;
    AContexto = store->Certificado(i);
    AStore = std::move(store);
    return;
  }
  throw ECertificadoWinApi("PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada.");
}

}  // namespace quil
