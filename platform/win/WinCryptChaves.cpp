// Private keys, key containers and providers of the certificate layer, and
// hashing and signing in a provider.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <mutex>

#include "foundation/runtime/FileReading.h"
#include "foundation/runtime/Utf8.h"
#include "platform/win/WinCrypt.h"
#include "platform/win/detail/WinCryptInterno.h"

namespace quil {

namespace {

using detail::TErrosDaChamada;

constexpr std::string_view kProvedorDeSoftware = "Quil Software Key Provider";

evp_pkey_st* MaisUmaReferencia(evp_pkey_st* AChave) {
  if (AChave) EVP_PKEY_up_ref(AChave);
  return AChave;
}

// --- Key containers of the process ---------------------------------------------------------

// A key imported from PFX data. The container lives as long as a context
// refers to it; deleting it makes every later acquisition fail.
struct TRecipiente {
  ~TRecipiente();
  std::string Nome;
  evp_pkey_st* Chave = nullptr;
  bool Exportavel = false;
  std::atomic<bool> Apagado{false};
};

// Recursive: the last reference to a container may go while the table is
// held, and the container then takes itself out of it.
std::recursive_mutex& TravaDosRecipientes() {
  static std::recursive_mutex trava;
  return trava;
}

std::map<std::string, std::weak_ptr<TRecipiente>>& Recipientes() {
  static std::map<std::string, std::weak_ptr<TRecipiente>> recipientes;
  return recipientes;
}

TRecipiente::~TRecipiente() {
  EVP_PKEY_free(Chave);
  std::lock_guard trava(TravaDosRecipientes());
  const auto achado = Recipientes().find(Nome);
  if (achado != Recipientes().end() && achado->second.expired()) Recipientes().erase(achado);
}

std::shared_ptr<TRecipiente> RecipienteDe(std::string_view ANome) {
  std::lock_guard trava(TravaDosRecipientes());
  const auto achado = Recipientes().find(std::string(ANome));
  if (achado == Recipientes().end()) return nullptr;
  std::shared_ptr<TRecipiente> recipiente = achado->second.lock();
  if (!recipiente || recipiente->Apagado) {
    Recipientes().erase(achado);
    return nullptr;
  }
  return recipiente;
}

std::shared_ptr<TCryptProvWinApi> ProvedorDeSoftware(evp_pkey_st* AChave, bool AExportavel) {
  auto prov = std::make_shared<TCryptProvWinApi>();
  prov->DefinirChave(MaisUmaReferencia(AChave), AExportavel);
  return prov;
}

class TFonteDoRecipiente : public TFonteDaChaveWinApi {
public:
  explicit TFonteDoRecipiente(std::shared_ptr<TRecipiente> ARecipiente) : FRecipiente(std::move(ARecipiente)) {}
  std::shared_ptr<TCryptProvWinApi> Adquirir(std::string_view) override {
    if (FRecipiente->Apagado) {
      SetLastError(NTE_BAD_KEYSET);
      return nullptr;
    }
    return ProvedorDeSoftware(FRecipiente->Chave, FRecipiente->Exportavel);
  }
  std::string Recipiente() const override { return FRecipiente->Nome; }
  std::string Provedor() const override { return std::string(kProvedorDeSoftware); }
  uint32_t TipoDoProvedor() const override { return PROV_RSA_AES; }
  evp_pkey_st* ChaveEmMemoria() const override { return FRecipiente->Apagado ? nullptr : FRecipiente->Chave; }

private:
  std::shared_ptr<TRecipiente> FRecipiente;
};

// --- Key files of the store entries ----------------------------------------------------------

// The key file's bytes, read where a link at its name leads, and in AInfo
// what the system tells of the very file read; '' when it cannot be read
// (no regular file among them).
std::string LerArquivo(const std::string& AArquivo, struct stat& AInfo) {
  try {
    return ReadFileBytes(AArquivo, AInfo, std::numeric_limits<int>::max());
  } catch (const Exception&) {
    AInfo = {};
    return {};
  }
}

int Senha(char* ABuffer, int ATamanho, int, void* ASenha) {
  const auto* senha = static_cast<const std::string*>(ASenha);
  const int n = std::min(ATamanho, static_cast<int>(senha->size()));
  std::copy_n(senha->data(), n, ABuffer);
  return n;
}

class TFonteDoArquivo : public TFonteDaChaveWinApi {
public:
  TFonteDoArquivo(std::string_view AArquivo, x509_st* ACertificado) : FArquivo(AArquivo), FCertificado(ACertificado) {
    X509_up_ref(FCertificado);
  }
  ~TFonteDoArquivo() override {
    EVP_PKEY_free(FChave);
    X509_free(FCertificado);
  }
  TFonteDoArquivo(const TFonteDoArquivo&) = delete;
  TFonteDoArquivo& operator=(const TFonteDoArquivo&) = delete;

  std::shared_ptr<TCryptProvWinApi> Adquirir(std::string_view ASenha) override {
    std::lock_guard trava(FTrava);
    if (FToken) return FToken;
    if (FChave) return ProvedorDeSoftware(FChave, true);
    struct stat info {};
    const std::string conteudo = LerArquivo(FArquivo, info);
    const std::string primeira = Trim(conteudo.substr(0, conteudo.find('\n')));
    if (primeira.find("-----BEGIN") == std::string::npos) {
      FToken = detail::ChaveDoURI(primeira);
      return FToken;
    }
    const bool cifrada = conteudo.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos;
    // The permissions of the very file whose key is read.
    if (!cifrada && (info.st_mode & 077) != 0)
      throw ECertificadoWinApi("Chave privada sem senha com permissões abertas: " + FArquivo);
    const TErrosDaChamada erros;
    BIO* bio = BIO_new_mem_buf(conteudo.data(), static_cast<int>(conteudo.size()));
    std::string senha(ASenha);
    EVP_PKEY* chave = PEM_read_bio_PrivateKey(bio, nullptr, &Senha, &senha);
    BIO_free(bio);
    if (!chave) {
      SetLastError(NTE_BAD_KEYSET);
      return nullptr;
    }
    if (X509_check_private_key(FCertificado, chave) != 1) {
      EVP_PKEY_free(chave);
      SetLastError(NTE_BAD_KEY);
      return nullptr;
    }
    FChave = chave;
    return ProvedorDeSoftware(FChave, true);
  }
  std::string Recipiente() const override { return FArquivo; }
  std::string Provedor() const override { return std::string(kProvedorDeSoftware); }
  uint32_t TipoDoProvedor() const override { return PROV_RSA_AES; }
  evp_pkey_st* ChaveEmMemoria() const override {
    std::lock_guard trava(FTrava);
    return FChave;
  }

private:
  mutable std::mutex FTrava;
  std::string FArquivo;
  x509_st* FCertificado;
  evp_pkey_st* FChave = nullptr;
  std::shared_ptr<TCryptProvWinApi> FToken;
};

// --- Makers of token keys ----------------------------------------------------------------------

std::mutex& TravaDasFabricas() {
  static std::mutex trava;
  return trava;
}

std::map<std::string, TFabricaDeChaveWinApi>& Fabricas() {
  static std::map<std::string, TFabricaDeChaveWinApi> fabricas{
      {"pkcs11", [](std::string_view AURI) { return detail::NovaChavePKCS11(AURI); }}};
  return fabricas;
}

const EVP_MD* DigestDe(uint32_t AAlgId) {
  detail::CarregarAlgoritmosAntigos();
  const char* nome = nullptr;
  switch (AAlgId) {
    case CALG_MD2:
      nome = "MD2";
      break;
    case CALG_MD4:
      nome = "MD4";
      break;
    case CALG_MD5:
      nome = "MD5";
      break;
    case CALG_SHA1:
      nome = "SHA1";
      break;
    case CALG_SHA_256:
      nome = "SHA256";
      break;
    case CALG_SHA_512:
      nome = "SHA512";
      break;
    default:
      return nullptr;
  }
  ERR_set_mark();
  const EVP_MD* md = EVP_get_digestbyname(nome);
  ERR_pop_to_mark();
  return md;
}

}  // namespace

namespace detail {

std::shared_ptr<TFonteDaChaveWinApi> NovoRecipiente(evp_pkey_st* AChave, bool AExportavel) {
  static std::atomic<uint64_t> contador{0};
  auto recipiente = std::make_shared<TRecipiente>();
  recipiente->Nome =
      "quil-pfx-" + std::to_string(++contador) + "-" + std::to_string(reinterpret_cast<uintptr_t>(AChave));
  recipiente->Chave = AChave;
  recipiente->Exportavel = AExportavel;
  {
    std::lock_guard trava(TravaDosRecipientes());
    Recipientes()[recipiente->Nome] = recipiente;
  }
  return std::make_shared<TFonteDoRecipiente>(std::move(recipiente));
}

std::shared_ptr<TFonteDaChaveWinApi> FonteDoArquivoDeChave(std::string_view AArquivo, x509_st* ACertificado) {
  return std::make_shared<TFonteDoArquivo>(AArquivo, ACertificado);
}

std::shared_ptr<TCryptProvWinApi> ChaveDoURI(std::string_view AURI) {
  const size_t doisPontos = AURI.find(':');
  TFabricaDeChaveWinApi fabrica;
  if (doisPontos != std::string_view::npos) {
    std::lock_guard trava(TravaDasFabricas());
    const auto achada = Fabricas().find(LowerCase(AURI.substr(0, doisPontos)));
    if (achada != Fabricas().end()) fabrica = achada->second;
  }
  if (!fabrica) {
    SetLastError(NTE_BAD_KEYSET);
    return nullptr;
  }
  return fabrica(AURI);
}

}  // namespace detail

void RegistrarFabricaDeChave(std::string_view AEsquema, TFabricaDeChaveWinApi AFabrica) {
  std::lock_guard trava(TravaDasFabricas());
  Fabricas()[LowerCase(AEsquema)] = std::move(AFabrica);
}

// --- TCryptProvWinApi ----------------------------------------------------------------------------

TCryptProvWinApi::~TCryptProvWinApi() { EVP_PKEY_free(FChave); }

bool TCryptProvWinApi::GetProvParam(uint32_t AParam, uint32_t& AValor) {
  if (AParam != PP_IMPTYPE) {
    SetLastError(NTE_BAD_TYPE);
    return false;
  }
  AValor = CRYPT_IMPL_SOFTWARE;
  SetLastError(0);
  return true;
}

bool TCryptProvWinApi::SetProvParam(uint32_t AParam, std::string_view) {
  if (AParam != PP_SIGNATURE_PIN && AParam != PP_KEYEXCHANGE_PIN) {
    SetLastError(NTE_BAD_TYPE);
    return false;
  }
  SetLastError(0);
  return true;
}

uint32_t TCryptProvWinApi::GetProperty(std::string_view, uint32_t& AValor) {
  AValor = 0;
  return NTE_NOT_SUPPORTED;
}

uint32_t TCryptProvWinApi::SetProperty(std::string_view, std::string_view, uint32_t) { return NTE_NOT_SUPPORTED; }

evp_pkey_st* TCryptProvWinApi::Chave() {
  if (!FChave) SetLastError(NTE_NO_KEY);
  return FChave;
}

void TCryptProvWinApi::DefinirChave(evp_pkey_st* AChave, bool AExportavel) {
  EVP_PKEY_free(FChave);
  FChave = AChave;
  FExportavel = AExportavel;
}

// --- Acquiring keys --------------------------------------------------------------------------------

bool CryptAcquireContext(std::unique_ptr<TCryptProvWinApi>& AProv, std::string_view AContainer,
                         std::string_view AProvider, uint32_t AProvType, uint32_t AFlags) {
  (void)AProvider;
  (void)AProvType;
  AProv.reset();
  if (AFlags == CRYPT_VERIFYCONTEXT) {
    AProv = std::make_unique<TCryptProvWinApi>();
    SetLastError(0);
    return true;
  }
  if (AFlags != 0 && AFlags != CRYPT_DELETEKEYSET) {
    SetLastError(NTE_BAD_TYPE);
    return false;
  }
  std::shared_ptr<TRecipiente> recipiente = RecipienteDe(AContainer);
  if (!recipiente) {
    SetLastError(NTE_BAD_KEYSET);
    return false;
  }
  if (AFlags == CRYPT_DELETEKEYSET) {
    recipiente->Apagado = true;
    std::lock_guard trava(TravaDosRecipientes());
    Recipientes().erase(recipiente->Nome);
  } else {
    AProv = std::make_unique<TCryptProvWinApi>();
    AProv->DefinirChave(MaisUmaReferencia(recipiente->Chave), recipiente->Exportavel);
  }
  SetLastError(0);
  return true;
}

std::shared_ptr<TCryptProvWinApi> CryptAcquireCertificatePrivateKey(const TCertContextWinApi& AContexto,
                                                                    uint32_t AFlags, uint32_t& AKeySpec) {
  AKeySpec = 0;
  if (!AContexto.Fonte()) {
    SetLastError(NTE_NO_KEY);
    return nullptr;
  }
  std::shared_ptr<TCryptProvWinApi> prov = AContexto.Fonte()->Adquirir(AContexto.SenhaDaChave());
  if (!prov) return nullptr;
  AKeySpec = prov->CNG() && (AFlags & CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG) ? CERT_NCRYPT_KEY_SPEC : AT_KEYEXCHANGE;
  SetLastError(0);
  return prov;
}

bool CryptAcquireCertificatePrivateKey(const TCertContextWinApi& AContexto) {
  const TErrosDaChamada erros;
  evp_pkey_st* chave = AContexto.ChavePrivada();
  if (chave && X509_check_private_key(AContexto.Certificado(), chave) == 1) return true;
  if (chave || !AContexto.Fonte()) {
    erros.Falhou();
    return false;
  }
  uint32_t spec = 0;
  return CryptAcquireCertificatePrivateKey(AContexto, 0, spec) != nullptr;
}

bool CryptGetUserKey(TCryptProvWinApi& AProv, uint32_t) { return AProv.Chave() != nullptr; }

bool CryptExportKey(TCryptProvWinApi& AProv, uint32_t ABlobType, std::string& ABlob) {
  ABlob.clear();
  evp_pkey_st* chave = AProv.Chave();
  if (!chave) return false;
  if (ABlobType != PRIVATEKEYBLOB) {
    SetLastError(NTE_BAD_TYPE);
    return false;
  }
  if (!AProv.ChaveExportavel()) {
    SetLastError(NTE_BAD_KEY_STATE);
    return false;
  }
  const TErrosDaChamada erros;
  unsigned char* der = nullptr;
  const int n = i2d_PrivateKey(chave, &der);
  if (n <= 0) {
    erros.Falhou();
    return false;
  }
  ABlob.assign(reinterpret_cast<const char*>(der), static_cast<size_t>(n));
  OPENSSL_clear_free(der, static_cast<size_t>(n));
  SetLastError(0);
  return true;
}

bool CryptImportKey(TCryptProvWinApi& AProv, std::string_view ABlob) {
  const TErrosDaChamada erros;
  const auto* bytes = reinterpret_cast<const unsigned char*>(ABlob.data());
  EVP_PKEY* chave = d2i_AutoPrivateKey(nullptr, &bytes, static_cast<long>(ABlob.size()));
  if (!chave) {
    erros.Falhou();
    return false;
  }
  AProv.DefinirChave(chave, false);
  SetLastError(0);
  return true;
}

evp_pkey_st* CryptImportPublicKeyInfo(const TCertContextWinApi& AContexto) {
  const TErrosDaChamada erros;
  evp_pkey_st* chave = X509_get_pubkey(AContexto.Certificado());
  if (!chave) erros.Falhou();
  return chave;
}

// --- Hashes ----------------------------------------------------------------------------------------------

TCryptHashWinApi::TCryptHashWinApi(TCryptProvWinApi& AProv, uint32_t AAlgId) : FProv(AProv), FAlgId(AAlgId) {
  FContexto = EVP_MD_CTX_new();
}

TCryptHashWinApi::~TCryptHashWinApi() { EVP_MD_CTX_free(FContexto); }

std::unique_ptr<TCryptHashWinApi> CryptCreateHash(TCryptProvWinApi& AProv, uint32_t AAlgId) {
  const EVP_MD* md = DigestDe(AAlgId);
  if (!md) {
    SetLastError(NTE_BAD_ALGID);
    return nullptr;
  }
  std::unique_ptr<TCryptHashWinApi> hash(new TCryptHashWinApi(AProv, AAlgId));
  const TErrosDaChamada erros;
  if (!hash->FContexto || EVP_DigestInit_ex(hash->FContexto, md, nullptr) != 1) {
    erros.Falhou();
    return nullptr;
  }
  SetLastError(0);
  return hash;
}

bool TCryptHashWinApi::HashData(std::string_view ADados) {
  if (FFinal) {
    SetLastError(NTE_BAD_KEY_STATE);
    return false;
  }
  const TErrosDaChamada erros;
  if (EVP_DigestUpdate(FContexto, ADados.data(), ADados.size()) != 1) {
    erros.Falhou();
    return false;
  }
  SetLastError(0);
  return true;
}

bool TCryptHashWinApi::GetHashParam(uint32_t AParam, std::string& AValor) {
  if (AParam != HP_HASHVAL) {
    SetLastError(NTE_BAD_TYPE);
    return false;
  }
  if (!FFinal) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    const TErrosDaChamada erros;
    if (EVP_DigestFinal_ex(FContexto, md, &n) != 1) {
      erros.Falhou();
      return false;
    }
    FResumo.assign(reinterpret_cast<const char*>(md), n);
    FFinal = true;
  }
  AValor = FResumo;
  SetLastError(0);
  return true;
}

bool TCryptHashWinApi::SignHash(uint32_t, std::string& AAssinatura) {
  AAssinatura.clear();
  evp_pkey_st* chave = FProv.Chave();
  if (!chave) return false;
  std::string resumo;
  if (!GetHashParam(HP_HASHVAL, resumo)) return false;
  const TErrosDaChamada erros;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(chave, nullptr);
  size_t tamanho = 0;
  bool feito =
      ctx && EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_CTX_set_signature_md(ctx, DigestDe(FAlgId)) == 1 &&
      EVP_PKEY_sign(ctx, nullptr, &tamanho, reinterpret_cast<const unsigned char*>(resumo.data()), resumo.size()) == 1;
  if (feito) {
    AAssinatura.assign(tamanho, '\0');
    feito = EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(AAssinatura.data()), &tamanho,
                          reinterpret_cast<const unsigned char*>(resumo.data()), resumo.size()) == 1;
    AAssinatura.resize(tamanho);
  }
  EVP_PKEY_CTX_free(ctx);
  if (!feito) {
    AAssinatura.clear();
    erros.Falhou();
    return false;
  }
  std::reverse(AAssinatura.begin(), AAssinatura.end());
  SetLastError(0);
  return true;
}

bool TCryptHashWinApi::VerifySignature(std::string_view AAssinatura, evp_pkey_st* AChavePublica) {
  std::string resumo;
  if (!GetHashParam(HP_HASHVAL, resumo)) return false;
  std::string assinatura(AAssinatura);
  std::reverse(assinatura.begin(), assinatura.end());
  const TErrosDaChamada erros;
  EVP_PKEY_CTX* ctx = AChavePublica ? EVP_PKEY_CTX_new(AChavePublica, nullptr) : nullptr;
  const bool valida = ctx && EVP_PKEY_verify_init(ctx) == 1 &&
                      EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
                      EVP_PKEY_CTX_set_signature_md(ctx, DigestDe(FAlgId)) == 1 &&
                      EVP_PKEY_verify(ctx, reinterpret_cast<const unsigned char*>(assinatura.data()), assinatura.size(),
                                      reinterpret_cast<const unsigned char*>(resumo.data()), resumo.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  SetLastError(valida ? 0 : NTE_BAD_SIGNATURE);
  return valida;
}

}  // namespace quil
