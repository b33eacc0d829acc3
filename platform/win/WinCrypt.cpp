/*
 * Opens and writes PKCS#12 data through OpenSSL, holds the certificates as contexts inside stores,
 * and reads their names, dates, serial numbers, hashes, alternative names and issuer chains.
 * PFXDataToCertContextWinApi shows the usual path: recognise the data, check the password, import
 * into a store, then pick the first context whose key can be acquired. Certificates are raw
 * OpenSSL pointers with counted references, and a context releases its own when destroyed, so code
 * that gives a certificate to a second owner must first add a reference. OpenSSL failures reach
 * the thread's last error through TErrosDaChamada. The selection dialog's function is shared by
 * the process and sits under a lock.
 */
#include "platform/win/WinCrypt.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <ctime>
#include <mutex>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "platform/win/detail/WinCryptInterno.h"

namespace quil {

namespace detail {

// Runs before PKCS#12 data is opened with a password, since the old ciphers must be there by then.
// The last argument of 1 keeps OpenSSL's default provider available beside the legacy one. The
// mark and the pop drop the errors of a failed load, so that a later Falhou does not report them.
void CarregarAlgoritmosAntigos() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    ERR_set_mark();
    static OSSL_PROVIDER* legado = OSSL_PROVIDER_try_load(nullptr, "legacy", 1);
    (void)legado;
    ERR_pop_to_mark();
  });
}

// The mark set here and popped by the destructor bound one call: errors queued inside it are
// dropped at the end, and those the caller already had stay. Falhou therefore has to run while the
// object is alive.
TErrosDaChamada::TErrosDaChamada() { ERR_set_mark(); }
TErrosDaChamada::~TErrosDaChamada() { ERR_pop_to_mark(); }
// Copies the newest queued error without removing it. An empty queue gives NTE_FAIL, so a failure
// never leaves 0 as its reason.
void TErrosDaChamada::Falhou() const {
  const unsigned long erro = ERR_peek_last_error();
  SetLastError(erro != 0 ? static_cast<uint32_t>(erro) : NTE_FAIL);
}

}  // namespace detail

namespace {

using detail::TErrosDaChamada;

struct TLiberaPKCS12 {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};
using TPKCS12 = std::unique_ptr<PKCS12, TLiberaPKCS12>;

TPKCS12 LerPKCS12(std::string_view APFX) {
  // d2i_PKCS12 moves the pointer it is given forward, so it gets this local one. Bytes it cannot
  // parse give a null result.
  const auto* bytes = reinterpret_cast<const unsigned char*>(APFX.data());
  return TPKCS12(d2i_PKCS12(nullptr, &bytes, static_cast<long>(APFX.size())));
}

bool VerificaMAC(PKCS12* AP12, std::string_view ASenha) {
  // The view may not end in a NUL, so the password is copied into a string first.
  const std::string senha(ASenha);
  if (PKCS12_verify_mac(AP12, senha.c_str(), static_cast<int>(senha.size())) == 1) return true;
  // PKCS#12 derives different keys from an empty password (two zero bytes) and from no password
  // (no bytes at all), so an empty one is tried both ways.
  return senha.empty() && PKCS12_verify_mac(AP12, nullptr, 0) == 1;
}

// Returns the same pointer with one more reference, ready for an owner that will call X509_free on
// it.
X509* MaisUmaReferencia(X509* ACertificado) {
  X509_up_ref(ACertificado);
  return ACertificado;
}

std::string DerDe(X509* ACertificado) {
  // Starting from null makes i2d_X509 allocate the buffer, which then has to go back through
  // OPENSSL_free. A certificate that cannot be encoded gives an empty string.
  unsigned char* der = nullptr;
  const int tamanho = i2d_X509(ACertificado, &der);
  if (tamanho <= 0) return {};
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<size_t>(tamanho));
  OPENSSL_free(der);
  return bytes;
}

// The platform's short name of an attribute; "OID." and its number for one
// it has no name for.
std::string NomeCurto(const ASN1_OBJECT* AObjeto) {
  switch (OBJ_obj2nid(AObjeto)) {
    case NID_commonName:
      return "CN";
    case NID_localityName:
      return "L";
    case NID_organizationName:
      return "O";
    case NID_organizationalUnitName:
      return "OU";
    case NID_countryName:
      return "C";
    case NID_stateOrProvinceName:
      return "S";
    case NID_streetAddress:
      return "STREET";
    case NID_pkcs9_emailAddress:
      return "E";
    case NID_domainComponent:
      return "DC";
    case NID_serialNumber:
      return "SERIALNUMBER";
    case NID_title:
      return "T";
    case NID_givenName:
      return "G";
    case NID_surname:
      return "SN";
    case NID_initials:
      return "I";
    case NID_postalCode:
      return "PostalCode";
    default:
      break;
  }
  char oid[128];
  // The final 1 asks for the number even when OpenSSL knows a name: the pseudonym attribute comes
  // out as "OID.2.5.4.65".
  OBJ_obj2txt(oid, sizeof oid, AObjeto, 1);
  return std::string("OID.") + oid;
}

// A value in double quotes (its own quotes doubled) when it holds one of
// the characters that separate or it starts or ends with a blank.
std::string ValorDoNome(std::string_view AValor) {
  // An empty value is quoted too, and testing for it first keeps front() and back() off an empty
  // view. For example, a"b becomes "a""b", and an empty value becomes "".
  const bool citar = AValor.empty() || AValor.find_first_of(",+=\"\r\n<>#;") != std::string_view::npos ||
                     AValor.front() == ' ' || AValor.back() == ' ';
  if (!citar) return std::string(AValor);
  std::string citado = "\"";
  for (char c : AValor) citado += c == '"' ? std::string("\"\"") : std::string(1, c);
  return citado + "\"";
}

double DataDe(const ASN1_TIME* ATempo) {
  struct tm t {};
  // The null test has to come first, because ASN1_TIME_to_tm takes null to mean the current time.
  // timegm then reads the fields as UTC, whatever the machine's time zone.
  if (!ATempo || ASN1_TIME_to_tm(ATempo, &t) != 1) return 0;
  return UnixToDateTime(static_cast<int64_t>(timegm(&t)));
}

bool MesmoNome(X509_NAME* A, X509_NAME* B) { return X509_NAME_cmp(A, B) == 0; }

}  // namespace

// --- TCertContextWinApi -------------------------------------------------------------------

TCertContextWinApi::TCertContextWinApi(x509_st* ACertificado, evp_pkey_st* AChavePrivada, std::vector<x509_st*> ACadeia,
                                       bool AExportavel)
    : FCertificado(ACertificado),
      FFonte(AChavePrivada ? detail::NovoRecipiente(AChavePrivada, AExportavel) : nullptr),
      FCadeia(std::move(ACadeia)),
      FExportavel(AExportavel) {}

// The flag starts as false here; Duplicar, which builds its copy through this constructor, sets it
// afterwards.
TCertContextWinApi::TCertContextWinApi(x509_st* ACertificado, std::shared_ptr<TFonteDaChaveWinApi> AFonte,
                                       std::vector<x509_st*> ACadeia)
    : FCertificado(ACertificado), FFonte(std::move(AFonte)), FCadeia(std::move(ACadeia)), FExportavel(false) {}

// Gives back one reference per certificate. The key is not freed here: it belongs to FFonte, which
// copies of this context may still share.
TCertContextWinApi::~TCertContextWinApi() {
  for (X509* certificado : FCadeia) X509_free(certificado);
  X509_free(FCertificado);
}

std::unique_ptr<TCertContextWinApi> TCertContextWinApi::Duplicar() const {
  std::vector<x509_st*> cadeia;
  // The copy's destructor will release every certificate it holds, so each one gets its own
  // reference.
  for (X509* c : FCadeia) cadeia.push_back(MaisUmaReferencia(c));
  auto copia = std::make_unique<TCertContextWinApi>(MaisUmaReferencia(FCertificado), FFonte, std::move(cadeia));
  copia->FExportavel = FExportavel;
  copia->FSenhaDaChave = FSenhaDaChave;
  return copia;
}

evp_pkey_st* TCertContextWinApi::ChavePrivada() const { return FFonte ? FFonte->ChaveEmMemoria() : nullptr; }

std::string TCertContextWinApi::CertEncoded() const { return DerDe(FCertificado); }

// --- TCertStoreWinApi ---------------------------------------------------------------------

const TCertContextWinApi* TCertStoreWinApi::Certificado(int AIndex) const {
  // Answering null for a bad index lets the selection dialog's -1 be passed straight in.
  if (AIndex < 0 || AIndex >= Count()) return nullptr;
  return FContextos[static_cast<size_t>(AIndex)].get();
}

void TCertStoreWinApi::Adicionar(std::unique_ptr<TCertContextWinApi> AContexto) {
  // Null contexts are dropped, so every entry of the store can be dereferenced without a test, as
  // the loops over stores do.
  if (AContexto) FContextos.push_back(std::move(AContexto));
}

const TCertContextWinApi* TCertStoreWinApi::AdicionarCopia(const TCertContextWinApi& AContexto) {
  // The copy is made before anything is replaced, because AContexto may itself be the entry that
  // goes away. Its address is taken now, as the unique_ptr is empty after the move.
  std::unique_ptr<TCertContextWinApi> copia = AContexto.Duplicar();
  const TCertContextWinApi* resultado = copia.get();
  for (auto& contexto : FContextos) {
    if (X509_cmp(contexto->Certificado(), AContexto.Certificado()) == 0) {
      // The new context keeps the old one's position. The old one is freed here, so pointers to it
      // obtained earlier end with this line.
      contexto = std::move(copia);
      return resultado;
    }
  }
  FContextos.push_back(std::move(copia));
  return resultado;
}

// --- PFX data --------------------------------------------------------------------------------

bool PFXIsPFXBlob(std::string_view APFX) {
  const TErrosDaChamada erros;
  if (LerPKCS12(APFX)) return true;
  // Only a failure touches the last error; success leaves it as it was.
  erros.Falhou();
  return false;
}

bool PFXVerifyPassword(std::string_view APFX, std::string_view ASenha) {
  detail::CarregarAlgoritmosAntigos();
  const TErrosDaChamada erros;
  const TPKCS12 p12 = LerPKCS12(APFX);
  bool aberto = false;
  if (p12 && PKCS12_mac_present(p12.get()) == 1) {
    // With an integrity code the password is checked against it alone, and nothing is decrypted.
    aberto = VerificaMAC(p12.get(), ASenha);
  } else if (p12) {
    EVP_PKEY* chave = nullptr;
    X509* certificado = nullptr;
    STACK_OF(X509)* outros = nullptr;
    // Without an integrity code, a full parse is the test. Whatever it yields is released at once;
    // the free functions accept the nulls left by a failure.
    aberto = PKCS12_parse(p12.get(), std::string(ASenha).c_str(), &chave, &certificado, &outros) == 1;
    EVP_PKEY_free(chave);
    X509_free(certificado);
    sk_X509_pop_free(outros, X509_free);
  }
  if (!aberto) erros.Falhou();
  return aberto;
}

std::unique_ptr<TCertStoreWinApi> PFXImportCertStore(std::string_view APFX, std::string_view ASenha, uint32_t AFlags) {
  detail::CarregarAlgoritmosAntigos();
  const TErrosDaChamada erros;
  const TPKCS12 p12 = LerPKCS12(APFX);
  EVP_PKEY* chave = nullptr;
  X509* certificado = nullptr;
  STACK_OF(X509)* outros = nullptr;
  // On success the key, the certificate and the list belong to this function, which must hand over
  // or free each of them.
  if (!p12 || PKCS12_parse(p12.get(), std::string(ASenha).c_str(), &chave, &certificado, &outros) != 1) {
    erros.Falhou();
    return nullptr;
  }
  const bool exportavel = (AFlags & CRYPT_EXPORTABLE) != 0;
  std::vector<X509*> cadeia;
  // The key's context gets its own reference to each other certificate. When the list is null,
  // sk_X509_num gives -1 and the loop does not run.
  for (int i = 0; i < sk_X509_num(outros); ++i) cadeia.push_back(MaisUmaReferencia(sk_X509_value(outros, i)));

  auto store = std::make_unique<TCertStoreWinApi>();
  if (certificado) {
    // The context takes over both the certificate and the key, so neither is freed here.
    store->Adicionar(std::make_unique<TCertContextWinApi>(certificado, chave, std::move(cadeia), exportavel));
  } else {
    // With no certificate matching a key, no context takes the key or the chain, so both are
    // released. The store then holds only the other certificates, without keys.
    EVP_PKEY_free(chave);
    for (X509* outro : cadeia) X509_free(outro);
  }
  for (int i = 0; i < sk_X509_num(outros); ++i)
    store->Adicionar(std::make_unique<TCertContextWinApi>(MaisUmaReferencia(sk_X509_value(outros, i)), nullptr,
                                                          std::vector<X509*>{}, exportavel));
  // Releases the references of the parse itself. With a key's certificate and two others, the
  // store ends with three contexts, and each of the two others has two references left: one in the
  // first context's chain and one in its own context.
  sk_X509_pop_free(outros, X509_free);
  return store;
}

bool PFXExportCertStoreEx(const TCertStoreWinApi& AStore, std::string_view ASenha, uint32_t AFlags, std::string& APFX) {
  // Cleared first, so a failed export leaves no earlier data in the output.
  APFX.clear();
  const TErrosDaChamada erros;
  EVP_PKEY* chave = nullptr;
  X509* principal = nullptr;
  std::vector<std::shared_ptr<TCryptProvWinApi>> provedores;
  for (int i = 0; i < AStore.Count(); ++i) {
    const TCertContextWinApi& contexto = *AStore.Certificado(i);
    // Without EXPORT_PRIVATE_KEYS no key is looked for, principal stays null and all the
    // certificates go into the extra list below.
    if (!(AFlags & EXPORT_PRIVATE_KEYS)) continue;
    if (!contexto.Fonte()) {
      if (AFlags & REPORT_NO_PRIVATE_KEY) {
        SetLastError(NTE_NO_KEY);
        return false;
      }
      continue;
    }
    uint32_t spec = 0;
    std::shared_ptr<TCryptProvWinApi> prov = CryptAcquireCertificatePrivateKey(contexto, 0, spec);
    if (!prov) {
      // The last error is the one the acquiring call left, so it is not overwritten.
      if (AFlags & REPORT_NO_PRIVATE_KEY) return false;
      continue;
    }
    if (!prov->ChaveExportavel()) {
      if (AFlags & REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY) {
        SetLastError(NTE_BAD_KEY_STATE);
        return false;
      }
      continue;
    }
    if (!principal) {
      evp_pkey_st* k = prov->Chave();
      if (!k) return false;
      chave = k;
      principal = contexto.Certificado();
      // chave is only borrowed from its provider, so the provider is kept until the function ends,
      // past the call to PKCS12_create.
      provedores.push_back(std::move(prov));
    }
  }
  STACK_OF(X509)* outros = sk_X509_new_null();
  for (int i = 0; i < AStore.Count(); ++i) {
    X509* c = AStore.Certificado(i)->Certificado();
    // PKCS12_create writes the principal certificate itself, so it is left out of this list.
    // Certificates whose keys were skipped above are still included. Pushing adds no reference.
    if (c != principal) sk_X509_push(outros, c);
  }
  const std::string senha(ASenha);
  // The zeros choose OpenSSL's default algorithms and iteration counts.
  PKCS12* p12 = PKCS12_create(senha.c_str(), nullptr, chave, principal, outros, 0, 0, 0, 0, 0);
  // Frees the list alone; the certificates still belong to the store's contexts.
  sk_X509_free(outros);
  if (!p12) {
    erros.Falhou();
    return false;
  }
  unsigned char* der = nullptr;
  const int n = i2d_PKCS12(p12, &der);
  PKCS12_free(p12);
  if (n <= 0) {
    erros.Falhou();
    return false;
  }
  APFX.assign(reinterpret_cast<const char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  SetLastError(0);
  return true;
}

void PFXDataToCertContextWinApi(std::string_view ADadosPFX, std::string_view ASenha,
                                std::unique_ptr<TCertStoreWinApi>& AStore, const TCertContextWinApi*& AContexto) {
  if (!PFXIsPFXBlob(ADadosPFX))
    throw ECertificadoWinApi("PFXDataToCertContextWinApi: DadosPFX informado não são válidos");
  if (!PFXVerifyPassword(ADadosPFX, ASenha))
    throw ECertificadoWinApi("PFXDataToCertContextWinApi: Senha informada está errada");
  // Imported as exportable, so that PFXExportCertStoreEx can later write the key out again.
  std::unique_ptr<TCertStoreWinApi> store = PFXImportCertStore(ADadosPFX, ASenha, CRYPT_EXPORTABLE);
  if (!store)
    throw ECertificadoWinApi("PFXDataToCertContextWinApi: Falha em \"PFXImportCertStore\" Erro: " +
                             IntToHex(static_cast<int64_t>(GetLastError()), 8));
  for (int i = 0; i < store->Count(); ++i) {
    if (!CryptAcquireCertificatePrivateKey(*store->Certificado(i))) continue;
    // The outputs change only once a usable key is found, so each throw leaves them as they were.
    // Moving the store does not move its contexts, so this pointer stays valid after the next
    // line.
    AContexto = store->Certificado(i);
    AStore = std::move(store);
    return;
  }
  throw ECertificadoWinApi("PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada.");
}

// --- Certificate data ----------------------------------------------------------------------

std::string CertSerialNumberBlob(const TCertContextWinApi& AContexto) {
  const ASN1_INTEGER* serie = X509_get0_serialNumber(AContexto.Certificado());
  unsigned char* der = nullptr;
  // The DER form keeps the sign byte that the platform's blob also carries. Serial 128 is encoded
  // as 02 02 00 80; its content 00 80 is returned reversed, as 80 00.
  const int n = i2d_ASN1_INTEGER(const_cast<ASN1_INTEGER*>(serie), &der);
  std::string conteudo;
  if (n > 0) {
    // Past the tag and the length (short or long form).
    const std::string tudo(reinterpret_cast<const char*>(der), static_cast<size_t>(n));
    // Two bytes cover the tag and a short length. In the long form the low seven bits of the
    // second byte count the length bytes that follow: 81 means one more, so the content starts at
    // 3.
    size_t inicio = 2;
    if (static_cast<unsigned char>(tudo[1]) & 0x80) inicio += static_cast<unsigned char>(tudo[1]) & 0x7F;
    conteudo = tudo.substr(std::min(inicio, tudo.size()));
  }
  OPENSSL_free(der);
  std::reverse(conteudo.begin(), conteudo.end());
  return conteudo;
}

bool CertGetCertificateContextProperty(const TCertContextWinApi& AContexto, uint32_t APropId, std::string& AValor) {
  AValor.clear();
  // The hash is the one property answered here; the key's provider details come from
  // CertGetKeyProvInfo.
  if (APropId != CERT_HASH_PROP_ID) {
    SetLastError(CRYPT_E_NOT_FOUND);
    return false;
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  const TErrosDaChamada erros;
  if (X509_digest(AContexto.Certificado(), EVP_sha1(), md, &n) != 1) {
    erros.Falhou();
    return false;
  }
  // The value is the 20 raw bytes of the digest, not hexadecimal text.
  AValor.assign(reinterpret_cast<const char*>(md), n);
  SetLastError(0);
  return true;
}

bool CertGetKeyProvInfo(const TCertContextWinApi& AContexto, TCryptKeyProvInfo& AInfo) {
  AInfo = {};
  // Having a source is what counts as having a key. The source is only asked to describe it; the
  // key is not acquired, so no password is needed.
  if (!AContexto.Fonte()) {
    SetLastError(CRYPT_E_NOT_FOUND);
    return false;
  }
  AInfo.ContainerName = AContexto.Fonte()->Recipiente();
  AInfo.ProvName = AContexto.Fonte()->Provedor();
  AInfo.ProvType = AContexto.Fonte()->TipoDoProvedor();
  SetLastError(0);
  return true;
}

std::string CertNameToStr(const TCertContextWinApi& AContexto, bool AIssuer) {
  const X509_NAME* nome =
      AIssuer ? X509_get_issuer_name(AContexto.Certificado()) : X509_get_subject_name(AContexto.Certificado());
  // The parts from the last to the first; the values of one part in
  // their order.
  std::vector<std::vector<const X509_NAME_ENTRY*>> partes;
  for (int i = 0; i < X509_NAME_entry_count(nome); ++i) {
    const X509_NAME_ENTRY* entrada = X509_NAME_get_entry(nome, i);
    // Entries with the same set number form one part with several values. A new group gets its
    // first entry right below, so front() always has one to read. Stored as C=BR, O=X, then CN=A
    // with OU=B, the name comes out as "CN=A + OU=B, O=X, C=BR".
    if (partes.empty() || X509_NAME_ENTRY_set(entrada) != X509_NAME_ENTRY_set(partes.back().front()))
      partes.emplace_back();
    partes.back().push_back(entrada);
  }
  std::string texto;
  for (auto parte = partes.rbegin(); parte != partes.rend(); ++parte) {
    for (size_t i = 0; i < parte->size(); ++i) {
      const X509_NAME_ENTRY* entrada = (*parte)[i];
      unsigned char* utf8 = nullptr;
      // Converts whichever string type the certificate uses into UTF-8. A value that cannot be
      // converted counts as empty and is shown as "".
      const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entrada));
      const std::string valor =
          n >= 0 ? std::string(reinterpret_cast<const char*>(utf8), static_cast<size_t>(n)) : std::string();
      OPENSSL_free(utf8);
      if (!texto.empty()) texto += i > 0 ? " + " : ", ";
      texto += NomeCurto(X509_NAME_ENTRY_get_object(entrada)) + "=" + ValorDoNome(valor);
    }
  }
  return texto;
}

double CertNotBefore(const TCertContextWinApi& AContexto) {
  return DataDe(X509_get0_notBefore(AContexto.Certificado()));
}

double CertNotAfter(const TCertContextWinApi& AContexto) { return DataDe(X509_get0_notAfter(AContexto.Certificado())); }

bool CryptDecodeAltName(const TCertContextWinApi& AContexto, std::string_view AOid,
                        std::vector<TCertAltNameEntry>& AEntradas) {
  AEntradas.clear();
  const TErrosDaChamada erros;
  // The 1 accepts only dotted numbers. Text that is not one gives null, which ends as
  // CRYPT_E_NOT_FOUND, just like a missing extension.
  ASN1_OBJECT* oid = OBJ_txt2obj(std::string(AOid).c_str(), 1);
  const int indice = oid ? X509_get_ext_by_OBJ(AContexto.Certificado(), oid, -1) : -1;
  ASN1_OBJECT_free(oid);
  if (indice < 0) {
    SetLastError(CRYPT_E_NOT_FOUND);
    return false;
  }
  auto* nomes = static_cast<GENERAL_NAMES*>(X509V3_EXT_d2i(X509_get_ext(AContexto.Certificado(), indice)));
  if (!nomes) {
    erros.Falhou();
    return false;
  }
  for (int i = 0; i < sk_GENERAL_NAME_num(nomes); ++i) {
    const GENERAL_NAME* nome = sk_GENERAL_NAME_value(nomes, i);
    TCertAltNameEntry entrada;
    // OpenSSL counts the choices from 0 and the platform from 1: another name goes from 0 to 1, a
    // DNS name from 2 to 3.
    entrada.Choice = nome->type + 1;
    if (nome->type == GEN_OTHERNAME) {
      char texto[128];
      OBJ_obj2txt(texto, sizeof texto, nome->d.otherName->type_id, 1);
      entrada.OtherNameOid = texto;
      unsigned char* der = nullptr;
      // The value is kept with its tag and length, so the reader still has to decode the string
      // inside. Entries of other types carry only their choice.
      const int n = i2d_ASN1_TYPE(nome->d.otherName->value, &der);
      if (n > 0) entrada.OtherNameValue.assign(reinterpret_cast<const char*>(der), static_cast<size_t>(n));
      OPENSSL_free(der);
    }
    AEntradas.push_back(std::move(entrada));
  }
  GENERAL_NAMES_free(nomes);
  SetLastError(0);
  return true;
}

bool CertGetCertificateChain(const TCertContextWinApi& AContexto, const TCertStoreWinApi* AStore,
                             std::vector<const TCertContextWinApi*>& ACadeia,
                             std::vector<std::unique_ptr<TCertContextWinApi>>& ADonos) {
  ACadeia.clear();
  if (!AContexto.Certificado()) {
    SetLastError(CRYPT_E_NOT_FOUND);
    return false;
  }
  // The certificates that came with the context are tried before the store's. These pointers are
  // borrowed, so no reference is taken.
  std::vector<X509*> candidatos = AContexto.Cadeia();
  if (AStore)
    for (int i = 0; i < AStore->Count(); ++i) candidatos.push_back(AStore->Certificado(i)->Certificado());
  // The first link is the caller's own context and the issuers are new ones owned by ADonos, so
  // both must outlive ACadeia. ADonos is not cleared here: new owners are added after those it
  // already holds.
  ACadeia.push_back(&AContexto);
  X509* atual = AContexto.Certificado();
  // A chain never holds a certificate twice, so it ends.
  while (!MesmoNome(X509_get_subject_name(atual), X509_get_issuer_name(atual))) {
    X509* emissor = nullptr;
    for (X509* c : candidatos) {
      // Without this test, two certificates that name each other as issuer would keep the loop
      // going forever.
      const bool jaNaCadeia = std::any_of(ACadeia.begin(), ACadeia.end(), [&](const TCertContextWinApi* e) {
        return X509_cmp(e->Certificado(), c) == 0;
      });
      // Names and extensions decide the match; no signature is verified here.
      if (!jaNaCadeia && X509_check_issued(c, atual) == X509_V_OK) {
        emissor = c;
        break;
      }
    }
    // A missing issuer ends the chain early and the call still succeeds, so true does not mean
    // that a self-signed root was reached.
    if (!emissor) break;
    ADonos.push_back(std::make_unique<TCertContextWinApi>(MaisUmaReferencia(emissor), nullptr, std::vector<X509*>{}));
    // ADonos holds pointers, so its growth does not move the contexts and the addresses stored
    // here remain valid.
    ACadeia.push_back(ADonos.back().get());
    atual = emissor;
  }
  SetLastError(0);
  return true;
}

std::string VersaoCrypt32() { return "1.0.0.0"; }

// --- Selection dialog ----------------------------------------------------------------------

namespace {

// Created on first use, so a dialog can be registered even while other static objects are being
// built. Seletor() is touched only with this lock held.
std::mutex& TravaDoSeletor() {
  static std::mutex trava;
  return trava;
}

TSeletorDeCertificado& Seletor() {
  static TSeletorDeCertificado seletor;
  return seletor;
}

std::string Validade(const TCertContextWinApi& AContexto) {
  return FormatDateTime("dd/mm/yyyy", CertNotBefore(AContexto)) + " - " +
         FormatDateTime("dd/mm/yyyy", CertNotAfter(AContexto));
}

}  // namespace

// An empty function takes the dialog away again, and selections go back to being cancelled.
void SetSeletorDeCertificado(TSeletorDeCertificado ASeletor) {
  std::lock_guard trava(TravaDoSeletor());
  Seletor() = std::move(ASeletor);
}

const TCertContextWinApi* CryptUIDlgSelectCertificateFromStore(const TCertStoreWinApi& AStore, std::string_view ATitle,
                                                               std::string_view ADisplayString,
                                                               uint32_t ADontUseColumn) {
  TSeletorDeCertificado seletor;
  {
    // The function is copied under the lock and called after its release. A dialog can stay open
    // for long, and one that called SetSeletorDeCertificado with the lock held would deadlock.
    std::lock_guard trava(TravaDoSeletor());
    seletor = Seletor();
  }
  TCertSelecao selecao{std::string(ATitle), std::string(ADisplayString), ADontUseColumn, {}, {}, {}};
  // The three lists are filled in store order, so the index the dialog answers is also the index
  // in the store.
  for (int i = 0; i < AStore.Count(); ++i) {
    selecao.Nomes.push_back(CertNameToStr(*AStore.Certificado(i), false));
    selecao.Emissores.push_back(CertNameToStr(*AStore.Certificado(i), true));
    selecao.Validades.push_back(Validade(*AStore.Certificado(i)));
  }
  const int escolhido = seletor ? seletor(selecao) : -1;
  // A missing dialog, a -1 and an index out of range all end as null with ERROR_CANCELLED. A
  // context that is found still belongs to AStore.
  const TCertContextWinApi* contexto = AStore.Certificado(escolhido);
  SetLastError(contexto ? 0 : ERROR_CANCELLED);
  return contexto;
}

}  // namespace quil
