// Token keys behind a PKCS#11 module. The login is the module's: this
// layer logs in and out through a session of its own, which the module
// shares with every session of the process, and the key itself comes from
// OpenSSL's PKCS#11 engine, which signs with it in the token.
//
// The engine interface is deprecated in OpenSSL 3 but is the one the
// engine package serves.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <dlfcn.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <p11-kit/pkcs11.h>

#include <cctype>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Utf8.h"
#include "platform/win/WinCrypt.h"
#include "platform/win/detail/WinCryptInterno.h"

namespace quil {

namespace {

constexpr uint32_t SCARD_W_CARD_NOT_AUTHENTICATED = 0x8010006F;
constexpr uint32_t SCARD_F_INTERNAL_ERROR = 0x80100001;

std::recursive_mutex& Trava() {
  static std::recursive_mutex trava;
  return trava;
}

std::string& ModuloDefinido() {
  static std::string modulo;
  return modulo;
}

// A module loaded for the process, with its engine; both stay until the
// process ends, since the module's sessions are shared with the engine.
struct TModulo {
  void* Biblioteca = nullptr;
  CK_FUNCTION_LIST* F = nullptr;
  ENGINE* Motor = nullptr;
  // The sessions logged in, by slot.
  std::map<CK_SLOT_ID, CK_SESSION_HANDLE> Sessoes;
};

std::map<std::string, TModulo>& Modulos() {
  static std::map<std::string, TModulo> modulos;
  return modulos;
}

// The module of the setting, loaded and initialised; null with the reason.
TModulo* Modulo() {
  const std::string caminho = ModuloPKCS11();
  TModulo& m = Modulos()[caminho];
  if (m.F) return &m;
  if (!m.Biblioteca) m.Biblioteca = ::dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m.Biblioteca) {
    SetLastError(SCARD_E_NO_SMARTCARD);
    return nullptr;
  }
  auto obter = reinterpret_cast<CK_C_GetFunctionList>(::dlsym(m.Biblioteca, "C_GetFunctionList"));
  CK_FUNCTION_LIST* f = nullptr;
  if (!obter || obter(&f) != CKR_OK || !f) {
    SetLastError(SCARD_E_NO_SMARTCARD);
    return nullptr;
  }
  const CK_RV rv = f->C_Initialize(nullptr);
  if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
    SetLastError(SCARD_E_NO_SMARTCARD);
    return nullptr;
  }
  m.F = f;
  return &m;
}

// An attribute of the URI's path ("token", "serial", ...); empty without it.
std::string Atributo(std::string_view AURI, std::string_view ANome) {
  std::string_view caminho = AURI.substr(AURI.find(':') + 1);
  caminho = caminho.substr(0, caminho.find('?'));
  while (!caminho.empty()) {
    const size_t fim = caminho.find(';');
    const std::string_view parte = caminho.substr(0, fim);
    const size_t igual = parte.find('=');
    if (igual != std::string_view::npos && parte.substr(0, igual) == ANome)
      return DecodePercentEscapes(parte.substr(igual + 1));
    if (fim == std::string_view::npos) break;
    caminho.remove_prefix(fim + 1);
  }
  return {};
}

std::string Campo(const CK_UTF8CHAR* ATexto, size_t ATamanho) {
  return TrimRight(std::string_view(reinterpret_cast<const char*>(ATexto), ATamanho));
}

// The slot of the token the URI names; false (SCARD_E_NO_SMARTCARD) without
// one.
bool SlotDe(TModulo& AModulo, std::string_view AURI, CK_SLOT_ID& ASlot) {
  const std::string rotulo = Atributo(AURI, "token");
  const std::string serie = Atributo(AURI, "serial");
  CK_ULONG n = 0;
  if (AModulo.F->C_GetSlotList(CK_TRUE, nullptr, &n) == CKR_OK && n > 0) {
    std::vector<CK_SLOT_ID> slots(n);
    if (AModulo.F->C_GetSlotList(CK_TRUE, slots.data(), &n) == CKR_OK) {
      for (CK_ULONG i = 0; i < n; ++i) {
        CK_TOKEN_INFO info{};
        if (AModulo.F->C_GetTokenInfo(slots[i], &info) != CKR_OK) continue;
        if (!rotulo.empty() && Campo(info.label, sizeof info.label) != rotulo) continue;
        if (!serie.empty() && Campo(info.serialNumber, sizeof info.serialNumber) != serie) continue;
        ASlot = slots[i];
        return true;
      }
    }
  }
  SetLastError(SCARD_E_NO_SMARTCARD);
  return false;
}

uint32_t ErroDoLogin(CK_RV ARv) {
  switch (ARv) {
    case CKR_OK:
    case CKR_USER_ALREADY_LOGGED_IN:
      return 0;
    case CKR_PIN_INCORRECT:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE:
      return SCARD_W_WRONG_CHV;
    case CKR_PIN_LOCKED:
      return SCARD_W_CHV_BLOCKED;
    default:
      return SCARD_F_INTERNAL_ERROR;
  }
}

class TChavePKCS11 : public TCryptProvWinApi {
public:
  explicit TChavePKCS11(std::string_view AURI) : FURI(AURI) {}
  ~TChavePKCS11() override { EVP_PKEY_free(FChave); }
  TChavePKCS11(const TChavePKCS11&) = delete;
  TChavePKCS11& operator=(const TChavePKCS11&) = delete;

  bool CNG() const override { return true; }
  bool ChaveExportavel() const override { return false; }

  bool GetProvParam(uint32_t AParam, uint32_t& AValor) override {
    if (AParam != PP_IMPTYPE) return TCryptProvWinApi::GetProvParam(AParam, AValor);
    AValor = CRYPT_IMPL_HARDWARE;
    SetLastError(0);
    return true;
  }

  bool SetProvParam(uint32_t AParam, std::string_view AValor) override {
    if (AParam != PP_SIGNATURE_PIN && AParam != PP_KEYEXCHANGE_PIN)
      return TCryptProvWinApi::SetProvParam(AParam, AValor);
    const uint32_t erro = Pin(AValor);
    SetLastError(erro);
    return erro == 0;
  }

  uint32_t GetProperty(std::string_view ANome, uint32_t& AValor) override {
    AValor = 0;
    if (ANome != NCRYPT_IMPL_TYPE_PROPERTY) return NTE_NOT_SUPPORTED;
    AValor = NCRYPT_IMPL_HARDWARE_FLAG;
    return 0;
  }

  // The PIN comes ended by a zero byte, as the platform takes it.
  uint32_t SetProperty(std::string_view ANome, std::string_view AValor, uint32_t) override {
    if (ANome != NCRYPT_PIN_PROPERTY) return NTE_NOT_SUPPORTED;
    if (!AValor.empty() && AValor.back() == '\0') AValor.remove_suffix(1);
    return Pin(AValor);
  }

  evp_pkey_st* Chave() override {
    std::lock_guard trava(Trava());
    TModulo* modulo = Modulo();
    CK_SLOT_ID slot = 0;
    if (!modulo || !SlotDe(*modulo, FURI, slot)) return nullptr;
    if (!modulo->Sessoes.count(slot)) {
      EVP_PKEY_free(FChave);
      FChave = nullptr;
      SetLastError(SCARD_W_CARD_NOT_AUTHENTICATED);
      return nullptr;
    }
    if (!FChave) {
      ENGINE* motor = Motor(*modulo);
      detail::TErrosDaChamada erros;
      if (motor) FChave = ENGINE_load_private_key(motor, FURI.c_str(), nullptr, nullptr);
      if (!FChave) {
        erros.Falhou();
        return nullptr;
      }
    }
    SetLastError(0);
    return FChave;
  }

private:
  // Logs in with the PIN, or out with an empty one; the platform's code.
  uint32_t Pin(std::string_view APin) {
    std::lock_guard trava(Trava());
    TModulo* modulo = Modulo();
    CK_SLOT_ID slot = 0;
    if (!modulo || !SlotDe(*modulo, FURI, slot)) return GetLastError();
    const auto sessao = modulo->Sessoes.find(slot);
    if (APin.empty()) {
      EVP_PKEY_free(FChave);
      FChave = nullptr;
      if (sessao != modulo->Sessoes.end()) {
        modulo->F->C_Logout(sessao->second);
        modulo->F->C_CloseSession(sessao->second);
        modulo->Sessoes.erase(sessao);
      }
      return 0;
    }
    if (sessao != modulo->Sessoes.end()) return 0;
    CK_SESSION_HANDLE s = 0;
    if (modulo->F->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &s) != CKR_OK)
      return SCARD_F_INTERNAL_ERROR;
    std::string pin(APin);
    const uint32_t erro = ErroDoLogin(
        modulo->F->C_Login(s, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), static_cast<CK_ULONG>(pin.size())));
    if (erro != 0) {
      modulo->F->C_CloseSession(s);
      return erro;
    }
    modulo->Sessoes[slot] = s;
    return 0;
  }

  // The engine over the module, made once.
  static ENGINE* Motor(TModulo& AModulo) {
    if (AModulo.Motor) return AModulo.Motor;
    ENGINE* motor = ENGINE_by_id("pkcs11");
    if (!motor) return nullptr;
    if (ENGINE_ctrl_cmd_string(motor, "MODULE_PATH", ModuloPKCS11().c_str(), 0) != 1 ||
        ENGINE_ctrl_cmd_string(motor, "QUIET", nullptr, 0) != 1 || ENGINE_init(motor) != 1) {
      ENGINE_free(motor);
      return nullptr;
    }
    AModulo.Motor = motor;
    return motor;
  }

  std::string FURI;
  evp_pkey_st* FChave = nullptr;
};

}  // namespace

std::string ModuloPKCS11() {
  std::lock_guard trava(Trava());
  return ModuloDefinido().empty() ? "p11-kit-proxy.so" : ModuloDefinido();
}

void SetModuloPKCS11(std::string_view AArquivo) {
  std::lock_guard trava(Trava());
  ModuloDefinido() = AArquivo;
}

namespace detail {

std::shared_ptr<TCryptProvWinApi> NovaChavePKCS11(std::string_view AURI) {
  return std::make_shared<TChavePKCS11>(AURI);
}

}  // namespace detail

}  // namespace quil
