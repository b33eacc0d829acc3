#pragma once
// Certificates as the platform's certificate API hands them to the signing
// layer: certificate contexts (the certificate, the way to its private key,
// and the chain it came with) inside stores that own them; system stores,
// which here are folders of PEM files; the import of PFX (PKCS#12) data into
// a temporary store and the export of a store as PFX data; private keys as
// the platform's key providers give them, software keys in memory or in
// key files, and token keys behind a PKCS#11 module; hashing and RSA
// signatures in a provider; and the certificate's properties, names,
// extensions and chain. It stands on OpenSSL: contexts hold OpenSSL's own
// objects, so a transport can present one as its client certificate.
//
// Old PFX files protected with RC2 or 3DES need OpenSSL's "legacy"
// provider; the import loads it once for the process, keeping the default
// algorithms beside it. Without it such a file fails to import with the
// library's error as the last error.
//
// Errors: a call that fails returns false (or null) and leaves the reason
// as the thread's last error (WinBase.h); OpenSSL's error code, or one of
// the platform's numbers below.
//
// Threads: stores and contexts belong to the thread that uses them; the
// key containers and the token logins are process-wide, each under a lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/util/QuilBase.h"
#include "platform/win/WinBase.h"

struct x509_st;
struct evp_pkey_st;
struct evp_md_ctx_st;

namespace quil {

// PFXImportCertStore: the private keys may be exported again.
inline constexpr uint32_t CRYPT_EXPORTABLE = 0x00000001;

// The platform's error numbers this layer leaves.
inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_CANCELLED = 1223;
inline constexpr uint32_t CRYPT_E_NOT_FOUND = 0x80092004;
inline constexpr uint32_t NTE_BAD_KEY = 0x80090003;
inline constexpr uint32_t NTE_BAD_KEY_STATE = 0x8009000B;
inline constexpr uint32_t NTE_BAD_ALGID = 0x80090008;
inline constexpr uint32_t NTE_BAD_TYPE = 0x8009000A;
inline constexpr uint32_t NTE_NO_KEY = 0x8009000D;
inline constexpr uint32_t NTE_BAD_KEYSET = 0x80090016;
inline constexpr uint32_t NTE_NOT_SUPPORTED = 0x80090029;
inline constexpr uint32_t NTE_BAD_SIGNATURE = 0x80090006;
inline constexpr uint32_t NTE_FAIL = 0x80090020;
inline constexpr uint32_t SCARD_W_WRONG_CHV = 0x8010006B;
inline constexpr uint32_t SCARD_W_CHV_BLOCKED = 0x8010006C;
inline constexpr uint32_t SCARD_E_NO_SMARTCARD = 0x8010000C;

class TCryptProvWinApi;

// Where a certificate's private key is, behind its context. Made by the
// store that reads the certificate; shared by the copies of a context.
class TFonteDaChaveWinApi {
public:
  virtual ~TFonteDaChaveWinApi() = default;
  // The key's provider, or null with the last error set.
  virtual std::shared_ptr<TCryptProvWinApi> Adquirir(std::string_view ASenha) = 0;
  // CERT_KEY_PROV_INFO_PROP_ID.
  virtual std::string Recipiente() const = 0;
  virtual std::string Provedor() const = 0;
  virtual uint32_t TipoDoProvedor() const = 0;
  // The key in memory, when it already is.
  virtual evp_pkey_st* ChaveEmMemoria() const { return nullptr; }
};

// One certificate of a store. It owns what it holds; the store owns it.
class TCertContextWinApi {
public:
  // Takes over the certificate, the key (may be null) and the chain; the
  // key goes into a new key container of the process.
  TCertContextWinApi(x509_st* ACertificado, evp_pkey_st* AChavePrivada, std::vector<x509_st*> ACadeia,
                     bool AExportavel);
  // Takes over the certificate and the chain; the key stays where the
  // source says (none without one).
  TCertContextWinApi(x509_st* ACertificado, std::shared_ptr<TFonteDaChaveWinApi> AFonte, std::vector<x509_st*> ACadeia);
  ~TCertContextWinApi();
  TCertContextWinApi(const TCertContextWinApi&) = delete;
  TCertContextWinApi& operator=(const TCertContextWinApi&) = delete;

  // A copy sharing the certificate and the key (CertDuplicateCertificateContext).
  std::unique_ptr<TCertContextWinApi> Duplicar() const;

  x509_st* Certificado() const { return FCertificado; }
  // The key when it is in memory (imported, or a key file already opened);
  // null otherwise.
  evp_pkey_st* ChavePrivada() const;
  // The other certificates of the PFX data, in their order there.
  const std::vector<x509_st*>& Cadeia() const { return FCadeia; }
  // The certificate in DER form.
  std::string CertEncoded() const;
  bool Exportavel() const { return FExportavel; }
  const std::shared_ptr<TFonteDaChaveWinApi>& Fonte() const { return FFonte; }
  // The password a key file is opened with (the store's entries).
  const std::string& SenhaDaChave() const { return FSenhaDaChave; }
  void SetSenhaDaChave(std::string_view AValor) const { FSenhaDaChave = AValor; }

private:
  x509_st* FCertificado;
  std::shared_ptr<TFonteDaChaveWinApi> FFonte;
  std::vector<x509_st*> FCadeia;
  bool FExportavel;
  mutable std::string FSenhaDaChave;
};

// A store: its contexts in the order they were added, freed with it.
class TCertStoreWinApi {
public:
  int Count() const { return static_cast<int>(FContextos.size()); }
  // Null outside 0 .. Count - 1.
  const TCertContextWinApi* Certificado(int AIndex) const;
  void Adicionar(std::unique_ptr<TCertContextWinApi> AContexto);
  // CertAddCertificateContextToStore with CERT_STORE_ADD_REPLACE_EXISTING:
  // a copy of the context, in place of one of the same certificate.
  const TCertContextWinApi* AdicionarCopia(const TCertContextWinApi& AContexto);

private:
  std::vector<std::unique_ptr<TCertContextWinApi>> FContextos;
};

// --- System stores -------------------------------------------------------------------------

inline constexpr uint32_t CERT_SYSTEM_STORE_CURRENT_USER = 0x00010000;
inline constexpr uint32_t CERT_SYSTEM_STORE_LOCAL_MACHINE = 0x00020000;
inline constexpr uint32_t CERT_STORE_READONLY_FLAG = 0x00008000;

// The folder under which a location keeps its stores, one folder per store
// name: /etc/quil/certstore/LocalMachine for the machine, and
// ~/.local/share/quil/certstore/CurrentUser for the user ($XDG_DATA_HOME
// when set). An empty folder restores the default.
std::string CertStoreRaiz(uint32_t ALocalizacao);
void SetCertStoreRaiz(uint32_t ALocalizacao, std::string_view APasta);

// The system store AName of the location in AFlags (the user's unless the
// machine's is named), read only. Each certificate file of its folder
// (.pem, .crt or .cer, in the order of their names; files that hold no PEM
// certificate are passed over) is one context; its key is the file of the
// same name with ".key": an encrypted PKCS#8 key, opened with the
// context's SenhaDaChave; a plain one, accepted only from a file readable
// by its owner alone; or one line with the URI of a token key. Without
// that file the certificate has no key. A folder that does not exist is an
// empty store; null with ERROR_FILE_NOT_FOUND for a name that is empty,
// "." or "..", or holds a "/", and for a path that is not a folder.
std::unique_ptr<TCertStoreWinApi> CertOpenSystemStore(uint32_t AFlags, std::string_view AName);

// --- PFX data ------------------------------------------------------------------------------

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

// PFXExportCertStoreEx flags.
inline constexpr uint32_t REPORT_NO_PRIVATE_KEY = 0x0001;
inline constexpr uint32_t REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY = 0x0002;
inline constexpr uint32_t EXPORT_PRIVATE_KEYS = 0x0004;
// The store as PFX data under the password: every certificate, and the
// key of each that has one (EXPORT_PRIVATE_KEYS). With the REPORT_ flags a
// missing or a non-exportable key fails (NTE_BAD_KEY_STATE, NTE_NO_KEY).
// Keys in a token are never exportable.
bool PFXExportCertStoreEx(const TCertStoreWinApi& AStore, std::string_view ASenha, uint32_t AFlags, std::string& APFX);

// --- Private keys and providers ------------------------------------------------------------

// CryptAcquireCertificatePrivateKey: CNG keys may be handed out.
inline constexpr uint32_t CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG = 0x00010000;
// Which key a context holds: a CNG key, or a CSP key of either use.
inline constexpr uint32_t CERT_NCRYPT_KEY_SPEC = 0xFFFFFFFF;
inline constexpr uint32_t AT_KEYEXCHANGE = 1;
inline constexpr uint32_t AT_SIGNATURE = 2;
// Provider parameters.
inline constexpr uint32_t PP_IMPTYPE = 3;
inline constexpr uint32_t PP_KEYEXCHANGE_PIN = 32;
inline constexpr uint32_t PP_SIGNATURE_PIN = 33;
inline constexpr uint32_t CRYPT_IMPL_HARDWARE = 1;
inline constexpr uint32_t CRYPT_IMPL_SOFTWARE = 2;
// CNG key properties.
inline constexpr std::string_view NCRYPT_IMPL_TYPE_PROPERTY = "Impl Type";
inline constexpr std::string_view NCRYPT_PIN_PROPERTY = "SmartCardPin";
inline constexpr uint32_t NCRYPT_IMPL_HARDWARE_FLAG = 0x1;
inline constexpr uint32_t NTE_NOT_FOUND = 0x80090011;
// CryptAcquireContext.
inline constexpr uint32_t PROV_RSA_FULL = 1;
inline constexpr uint32_t PROV_RSA_AES = 24;
inline constexpr uint32_t CRYPT_DELETEKEYSET = 0x00000010;
inline constexpr uint32_t CRYPT_VERIFYCONTEXT = 0xF0000000;
// Hash algorithms and parameters.
inline constexpr uint32_t CALG_MD2 = 0x8001;
inline constexpr uint32_t CALG_MD4 = 0x8002;
inline constexpr uint32_t CALG_MD5 = 0x8003;
inline constexpr uint32_t CALG_SHA1 = 0x8004;
inline constexpr uint32_t CALG_SHA_256 = 0x800C;
inline constexpr uint32_t CALG_SHA_512 = 0x800E;
inline constexpr uint32_t HP_HASHVAL = 2;
inline constexpr uint32_t PRIVATEKEYBLOB = 7;

// A key provider (HCRYPTPROV): a context of its own (CRYPT_VERIFYCONTEXT),
// which holds a key once one is imported into it, or the provider of a
// certificate's key. A token key's provider also answers as a CNG key
// handle (its properties). Freed by whoever holds it last.
class TCryptProvWinApi {
public:
  TCryptProvWinApi() = default;
  virtual ~TCryptProvWinApi();
  TCryptProvWinApi(const TCryptProvWinApi&) = delete;
  TCryptProvWinApi& operator=(const TCryptProvWinApi&) = delete;

  // CryptGetProvParam (PP_IMPTYPE): false with NTE_BAD_TYPE for another.
  virtual bool GetProvParam(uint32_t AParam, uint32_t& AValor);
  // CryptSetProvParam (the PINs): a software provider takes them and has
  // no use for them.
  virtual bool SetProvParam(uint32_t AParam, std::string_view AValor);
  // NCryptGetProperty / NCryptSetProperty: a status, 0 on success. A
  // provider that is no CNG key answers NTE_NOT_SUPPORTED.
  virtual uint32_t GetProperty(std::string_view ANome, uint32_t& AValor);
  virtual uint32_t SetProperty(std::string_view ANome, std::string_view AValor, uint32_t AFlags);
  // The key it signs with; null, with the last error, when it has none it
  // may use now.
  virtual evp_pkey_st* Chave();
  // Its key may leave it (CryptExportKey).
  virtual bool ChaveExportavel() const { return FExportavel; }
  // A token key: CryptAcquireCertificatePrivateKey hands it out as a CNG key
  // when allowed.
  virtual bool CNG() const { return false; }

  // The key CryptImportKey puts in a context of its own; taken over.
  void DefinirChave(evp_pkey_st* AChave, bool AExportavel);

private:
  evp_pkey_st* FChave = nullptr;
  bool FExportavel = false;
};

// A verification context (CRYPT_VERIFYCONTEXT, any provider type) or, with
// CRYPT_DELETEKEYSET, the key container AContainer deleted (true and a null
// provider). False with NTE_BAD_KEYSET for a container that does not exist,
// NTE_BAD_TYPE for other flags.
bool CryptAcquireContext(std::unique_ptr<TCryptProvWinApi>& AProv, std::string_view AContainer,
                         std::string_view AProvider, uint32_t AProvType, uint32_t AFlags);
// The provider of the context's private key and which key it is;
// null with the reason (NTE_NO_KEY without a key, NTE_BAD_KEYSET for a
// deleted container or a key file that the password does not open).
// Raises ECertificadoWinApi for a plain key file that others may read.
std::shared_ptr<TCryptProvWinApi> CryptAcquireCertificatePrivateKey(const TCertContextWinApi& AContexto,
                                                                    uint32_t AFlags, uint32_t& AKeySpec);
// The context's private key can be used for signing.
bool CryptAcquireCertificatePrivateKey(const TCertContextWinApi& AContexto);
// CryptGetUserKey and CryptExportKey (PRIVATEKEYBLOB): the provider's key
// as a blob (a PKCS#8 structure); NTE_NO_KEY without one, NTE_BAD_KEY_STATE
// when it may not leave.
bool CryptGetUserKey(TCryptProvWinApi& AProv, uint32_t AKeySpec);
bool CryptExportKey(TCryptProvWinApi& AProv, uint32_t ABlobType, std::string& ABlob);
bool CryptImportKey(TCryptProvWinApi& AProv, std::string_view ABlob);

// A hash object of a provider (HCRYPTHASH).
class TCryptHashWinApi {
public:
  TCryptHashWinApi(TCryptProvWinApi& AProv, uint32_t AAlgId);
  ~TCryptHashWinApi();
  TCryptHashWinApi(const TCryptHashWinApi&) = delete;
  TCryptHashWinApi& operator=(const TCryptHashWinApi&) = delete;

  bool HashData(std::string_view ADados);
  // HP_HASHVAL: the digest.
  bool GetHashParam(uint32_t AParam, std::string& AValor);
  // The signature by the provider's key, least significant byte first as
  // the platform gives it.
  bool SignHash(uint32_t AKeySpec, std::string& AAssinatura);
  // The signature, least significant byte first, checked with the public key.
  bool VerifySignature(std::string_view AAssinatura, evp_pkey_st* AChavePublica);

private:
  friend std::unique_ptr<TCryptHashWinApi> CryptCreateHash(TCryptProvWinApi& AProv, uint32_t AAlgId);
  TCryptProvWinApi& FProv;
  uint32_t FAlgId;
  evp_md_ctx_st* FContexto = nullptr;
  std::string FResumo;
  bool FFinal = false;
};
// Null with NTE_BAD_ALGID for an algorithm the provider does not know.
std::unique_ptr<TCryptHashWinApi> CryptCreateHash(TCryptProvWinApi& AProv, uint32_t AAlgId);
// The certificate's public key (freed by the caller).
evp_pkey_st* CryptImportPublicKeyInfo(const TCertContextWinApi& AContexto);

// --- Token keys ----------------------------------------------------------------------------

// A maker of the provider of a key that a store entry names by URI; the
// URI's scheme chooses it ("pkcs11" is built in: a key of a PKCS#11 token,
// reached through OpenSSL's PKCS#11 engine).
using TFabricaDeChaveWinApi = std::function<std::shared_ptr<TCryptProvWinApi>(std::string_view AURI)>;
void RegistrarFabricaDeChave(std::string_view AEsquema, TFabricaDeChaveWinApi AFabrica);

// The PKCS#11 module of the token keys (a shared library); by default the
// system's proxy of every module it knows.
std::string ModuloPKCS11();
void SetModuloPKCS11(std::string_view AArquivo);

// --- Certificate data ----------------------------------------------------------------------

// The serial number's bytes as the platform holds them: the DER content
// (with a leading 00 when the top bit is set), least significant first.
std::string CertSerialNumberBlob(const TCertContextWinApi& AContexto);

inline constexpr uint32_t CERT_KEY_PROV_INFO_PROP_ID = 2;
inline constexpr uint32_t CERT_HASH_PROP_ID = 3;
// CERT_HASH_PROP_ID: the SHA-1 of the certificate.
bool CertGetCertificateContextProperty(const TCertContextWinApi& AContexto, uint32_t APropId, std::string& AValor);
struct TCryptKeyProvInfo {
  std::string ContainerName;
  std::string ProvName;
  uint32_t ProvType = 0;
};
// CERT_KEY_PROV_INFO_PROP_ID: false with CRYPT_E_NOT_FOUND without a key.
bool CertGetKeyProvInfo(const TCertContextWinApi& AContexto, TCryptKeyProvInfo& AInfo);

// CertNameToStr with CERT_X500_NAME_STR: "CN=..., O=..., C=BR", the parts
// from the last to the first, the platform's short names (S for the state,
// E for the e-mail), values with special characters in double quotes.
inline constexpr uint32_t CERT_X500_NAME_STR = 3;
std::string CertNameToStr(const TCertContextWinApi& AContexto, bool AIssuer);
// Start and end of validity, UTC, as date-times; 0 when unreadable.
double CertNotBefore(const TCertContextWinApi& AContexto);
double CertNotAfter(const TCertContextWinApi& AContexto);

// An entry of a decoded alternative name: its choice and, for other names,
// the OID and the DER encoding of the value.
struct TCertAltNameEntry {
  int Choice = 0;
  std::string OtherNameOid;
  std::string OtherNameValue;
};
inline constexpr int CERT_ALT_NAME_OTHER_NAME = 1;
// CryptDecodeObject of the extension AOid ("2.5.29.17"): false with
// CRYPT_E_NOT_FOUND when the certificate has none, or OpenSSL's error.
bool CryptDecodeAltName(const TCertContextWinApi& AContexto, std::string_view AOid,
                        std::vector<TCertAltNameEntry>& AEntradas);

// CertGetCertificateChain: the certificate and its issuers, each found
// among the certificates that came with it or in the given store, up to a
// self-signed one. False when the certificate cannot be read.
bool CertGetCertificateChain(const TCertContextWinApi& AContexto, const TCertStoreWinApi* AStore,
                             std::vector<const TCertContextWinApi*>& ACadeia,
                             std::vector<std::unique_ptr<TCertContextWinApi>>& ADonos);

// The layer's version, as a file version text.
std::string VersaoCrypt32();

// --- Selection dialog ----------------------------------------------------------------------

// What the selection dialog shows: the title, the text and the certificates
// (subject, issuer, validity); the answer is the index chosen, or -1.
struct TCertSelecao {
  std::string Titulo;
  std::string Texto;
  uint32_t ColunasOcultas = 0;
  std::vector<std::string> Nomes;
  std::vector<std::string> Emissores;
  std::vector<std::string> Validades;
};
using TSeletorDeCertificado = std::function<int(const TCertSelecao& ASelecao)>;
// The program's dialog; without one every selection is cancelled.
void SetSeletorDeCertificado(TSeletorDeCertificado ASeletor);
// The certificate chosen from the store, or null (ERROR_CANCELLED).
const TCertContextWinApi* CryptUIDlgSelectCertificateFromStore(const TCertStoreWinApi& AStore, std::string_view ATitle,
                                                               std::string_view ADisplayString,
                                                               uint32_t ADontUseColumn);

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
