/*
 * Presents certificates, their extensions and stores as objects over the certificate layer, using
 * OpenSSL directly to decode extensions. A certificate object gets its context either by
 * duplicating a given one or from a PFX file, and its getters reach that context through
 * Contexto(), which raises while there is none. A store object must be opened before it is
 * counted, read, added to or offered for selection; Store() enforces that. Certificates handed out
 * by a store are copies, so they outlive its closing. Failures that carry a system code go through
 * Falhou, which reads the last error.
 */
#include "platform/win/Capicom.h"

#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Streams.h"
#include "foundation/util/SocketUtil.h"

namespace quil {

namespace {

// The separator goes between bytes, not after the last: bytes 0A FF with a blank give "0a ff", and
// empty input gives empty text.
std::string Hexa(std::string_view ABytes, bool AMaiusculas, std::string_view ASeparador) {
  static constexpr char kMaiusculas[] = "0123456789ABCDEF";
  static constexpr char kMinusculas[] = "0123456789abcdef";
  const char* digitos = AMaiusculas ? kMaiusculas : kMinusculas;
  std::string texto;
  // Taking each byte as unsigned keeps the table index within 0 to 15; a signed 0xFF shifted right
  // would index before the table.
  for (unsigned char c : ABytes) {
    if (!texto.empty()) texto += ASeparador;
    texto += digitos[c >> 4];
    texto += digitos[c & 0x0F];
  }
  return texto;
}

// Zero passes through unshifted, so a date of 0 stays recognisable after the conversion.
double Local(double AUtc) { return AUtc == 0 ? 0 : IncMinute(AUtc, TimeZoneBias()); }

std::string Der(const ASN1_TYPE* AValor) {
  unsigned char* der = nullptr;
  // Given a null pointer, OpenSSL allocates the buffer itself, so it is copied and then released
  // with OPENSSL_free. The bytes include the tag and length, not just the content.
  const int n = i2d_ASN1_TYPE(AValor, &der);
  if (n <= 0) return {};
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  return bytes;
}

std::string Oid(const ASN1_OBJECT* AObjeto) {
  char texto[128] = {};
  // The final 1 asks for the dotted number even where OpenSSL knows a name, which is what Format
  // compares with and parses back.
  OBJ_obj2txt(texto, sizeof(texto), AObjeto, 1);
  return texto;
}

// The alternative names, one entry a line; other names as "OID=hex bytes".
std::string FormatarNomesAlternativos(std::string_view ADer, std::string_view ASeparador) {
  // The decoder advances the pointer it is given, hence a local one.
  const auto* p = reinterpret_cast<const unsigned char*>(ADer.data());
  GENERAL_NAMES* nomes = d2i_GENERAL_NAMES(nullptr, &p, static_cast<long>(ADer.size()));
  if (!nomes) throw EOleException("Extensão de nomes alternativos inválida");
  std::string texto;
  for (int i = 0; i < sk_GENERAL_NAME_num(nomes); ++i) {
    GENERAL_NAME* nome = sk_GENERAL_NAME_value(nomes, i);
    std::string linha;
    switch (nome->type) {
      case GEN_OTHERNAME:
        // For instance, type 1.2.3 holding the UTF-8 string "AB" gives "1.2.3=0c 02 41 42": tag,
        // length, then the two characters.
        linha = Oid(nome->d.otherName->type_id) + "=" + Hexa(Der(nome->d.otherName->value), false, " ");
        break;
      case GEN_EMAIL:
        // The length is passed explicitly because an ASN.1 string may contain zero bytes.
        linha = "RFC822 Name=" + std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(nome->d.rfc822Name)),
                                             static_cast<size_t>(ASN1_STRING_length(nome->d.rfc822Name)));
        break;
      case GEN_DNS:
        linha = "DNS Name=" + std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(nome->d.dNSName)),
                                          static_cast<size_t>(ASN1_STRING_length(nome->d.dNSName)));
        break;
      default: {
        BIO* bio = BIO_new(BIO_s_mem());
        GENERAL_NAME_print(bio, nome);
        char* dados = nullptr;
        // This pointer looks into the BIO's own memory, so the text must be copied before
        // BIO_free.
        const long n = BIO_get_mem_data(bio, &dados);
        linha.assign(dados, static_cast<size_t>(n));
        BIO_free(bio);
      }
    }
    // The separator follows the last entry too, so in multi-line form each line ends with CR LF.
    texto += linha + std::string(ASeparador);
  }
  GENERAL_NAMES_free(nomes);
  return texto;
}

// Set the last error before calling this: its value ends the message as eight hexadecimal digits,
// so code 2 reads "Erro: 00000002".
[[noreturn]] void Falhou(std::string_view AMensagem) {
  throw EOleException(std::string(AMensagem) + " Erro: " + IntToHex(static_cast<int64_t>(GetLastError()), 8));
}

}  // namespace

// --- Extensions ----------------------------------------------------------------------------------

std::string TCapicomExtension::Format(bool AMultiLine) const {
  const std::string_view separador = AMultiLine ? "\r\n" : ", ";
  // Subject alternative names have their own formatter, which settles the layout of other names;
  // the remaining extensions go to OpenSSL's printer.
  if (OID == "2.5.29.17") return FormatarNomesAlternativos(EncodedData, separador);
  const auto* p = reinterpret_cast<const unsigned char*>(EncodedData.data());
  ASN1_OBJECT* objeto = OBJ_txt2obj(OID.c_str(), 1);
  ASN1_OCTET_STRING* valor = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(valor, p, static_cast<int>(EncodedData.size()));
  // The new extension holds copies of the object and the value, so both are freed right after. An
  // OID that does not parse leaves it null, and the text falls back to hexadecimal.
  X509_EXTENSION* extensao = X509_EXTENSION_create_by_OBJ(nullptr, objeto, 0, valor);
  ASN1_OBJECT_free(objeto);
  ASN1_OCTET_STRING_free(valor);
  std::string texto;
  BIO* bio = BIO_new(BIO_s_mem());
  // With these flags the printer reports failure for an extension type it does not know, which
  // leads to the hexadecimal branch.
  if (extensao && X509V3_EXT_print(bio, extensao, AMultiLine ? X509V3_EXT_MULTILINE : 0, 0) == 1) {
    char* dados = nullptr;
    const long n = BIO_get_mem_data(bio, &dados);
    texto.assign(dados, static_cast<size_t>(n));
  } else {
    texto = Hexa(EncodedData, false, " ");
  }
  BIO_free(bio);
  X509_EXTENSION_free(extensao);
  if (AMultiLine) {
    std::string comCRLF;
    // OpenSSL breaks lines with a bare LF. "a\nb" becomes "a\r\nb" here, and the next step closes
    // it with a final CR LF.
    for (char c : texto) comCRLF += c == '\n' ? std::string("\r\n") : std::string(1, c);
    texto = comCRLF;
    if (texto.size() < 2 || texto.compare(texto.size() - 2, 2, "\r\n") != 0) texto += "\r\n";
  }
  return texto;
}

// --- Certificates --------------------------------------------------------------------------------

TCapicomCertificate::TCapicomCertificate(const TCertContextWinApi& AContexto, int AKeyLocation)
    : FCopia(AContexto.Duplicar()), FContexto(FCopia.get()), FKeyLocation(AKeyLocation) {}

TCapicomCertificate::~TCapicomCertificate() = default;

// The members change only after the file has been read and decoded, so a failed load leaves the
// previous certificate in place.
void TCapicomCertificate::Load(std::string_view AFileName, std::string_view APassword, int AKeyStorageFlag,
                               int AKeyLocation) {
  (void)AKeyStorageFlag;
  const std::string arquivo(AFileName);
  // "Not found" only of a file that is not there; any other that cannot be
  // read is told as the reading tells it ("Is a fifo").
  std::string dados;
  if (!ReadFileBytesIfThere(arquivo, dados)) {
    // Falhou reports the last error, so it has to be set first.
    SetLastError(ERROR_FILE_NOT_FOUND);
    Falhou("Arquivo não encontrado: " + arquivo + ".");
  }
  std::unique_ptr<TCertStoreWinApi> store;
  const TCertContextWinApi* contexto = nullptr;
  try {
    PFXDataToCertContextWinApi(dados, APassword, store, contexto);
  } catch (const ECertificadoWinApi& E) {
    throw EOleException(E.Message());
  }
  FCopia.reset();
  // The store that came with the context is kept beside it, because FContexto is only a plain
  // pointer. Replacing FDono frees the store of an earlier load, so FContexto must be reassigned
  // at once.
  FDono = std::move(store);
  FContexto = contexto;
  FKeyLocation = AKeyLocation;
}

const TCertContextWinApi& TCapicomCertificate::Contexto() const {
  if (!FContexto) throw EOleException("Objeto de certificado não inicializado");
  return *FContexto;
}

std::string TCapicomCertificate::SerialNumber() const {
  const std::string blob = CertSerialNumberBlob(Contexto());
  // The blob holds the least significant byte first, so it is reversed: 3F A2 01 becomes "01A23F".
  return Hexa(std::string(blob.rbegin(), blob.rend()), true, "");
}

std::string TCapicomCertificate::SubjectName() const { return CertNameToStr(Contexto(), false); }
std::string TCapicomCertificate::IssuerName() const { return CertNameToStr(Contexto(), true); }
double TCapicomCertificate::ValidFromDate() const { return Local(CertNotBefore(Contexto())); }
double TCapicomCertificate::ValidToDate() const { return Local(CertNotAfter(Contexto())); }

bool TCapicomCertificate::HasPrivateKey() const {
  TCryptKeyProvInfo info;
  return CertGetKeyProvInfo(Contexto(), info);
}

TCapicomPrivateKey TCapicomCertificate::PrivateKey() const {
  TCryptKeyProvInfo info;
  // The provider details exist only for a certificate with a key; check HasPrivateKey first to
  // avoid the exception.
  if (!CertGetKeyProvInfo(Contexto(), info)) Falhou("O certificado não tem chave privada.");
  TCapicomPrivateKey chave;
  chave.ContainerName = info.ContainerName;
  chave.ProviderName = info.ProvName;
  chave.ProviderType = info.ProvType;
  chave.HardwareDevice = ChaveNoToken(Contexto());
  // This is the location given at construction or loading; it is not read from the certificate.
  chave.KeyLocation = FKeyLocation;
  return chave;
}

std::vector<TCapicomExtension> TCapicomCertificate::Extensions() const {
  std::vector<TCapicomExtension> extensoes;
  const X509* certificado = Contexto().Certificado();
  for (int i = 0; i < X509_get_ext_count(certificado); ++i) {
    const X509_EXTENSION* extensao = X509_get_ext(certificado, i);
    // The data still belongs to the certificate, so its bytes are copied into the result. The
    // casts only satisfy accessors that take a non-const extension.
    const ASN1_OCTET_STRING* dados = X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(extensao));
    extensoes.push_back({Oid(X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(extensao))),
                         std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dados)),
                                     static_cast<size_t>(ASN1_STRING_length(dados)))});
  }
  return extensoes;
}

std::string TCapicomCertificate::Export(int AEncoding) const {
  (void)AEncoding;
  // The encoding asked for makes no difference: the result is Base64.
  return EncodeBase64(Contexto().CertEncoded());
}

bool ChaveNoToken(const TCertContextWinApi& AContexto) {
  uint32_t spec = 0;
  try {
    // The acquisition fills in spec, so it must come first; a key counts as on a token only when
    // it is reported with the NCrypt specification.
    return CryptAcquireCertificatePrivateKey(AContexto, CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG, spec) &&
           spec == CERT_NCRYPT_KEY_SPEC;
  } catch (const ECertificadoWinApi&) {
    // A key file others may read is no token key.
    return false;
  }
}

// --- Stores --------------------------------------------------------------------------------------

TCapicomStore::TCapicomStore() = default;
TCapicomStore::~TCapicomStore() = default;

void TCapicomStore::Open(int ALocation, std::string_view AName, int AMode) {
  // Closing first means that a failed opening leaves the object closed, not on its earlier store.
  Close();
  std::unique_ptr<TCertStoreWinApi> store;
  switch (ALocation) {
    case CAPICOM_MEMORY_STORE:
      store = std::make_unique<TCertStoreWinApi>();
      break;
    case CAPICOM_LOCAL_MACHINE_STORE:
    case CAPICOM_CURRENT_USER_STORE:
      store = CertOpenSystemStore(
          ALocation == CAPICOM_LOCAL_MACHINE_STORE ? CERT_SYSTEM_STORE_LOCAL_MACHINE : CERT_SYSTEM_STORE_CURRENT_USER,
          AName);
      if (!store) Falhou("Repositório de certificados inválido: \"" + std::string(AName) + "\".");
      break;
    case CAPICOM_SMART_CARD_USER_STORE: {
      const std::unique_ptr<TCertStoreWinApi> usuario = CertOpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, AName);
      if (!usuario) Falhou("Repositório de certificados inválido: \"" + std::string(AName) + "\".");
      // The user's store is released at the end of this case, so the matching certificates are
      // copied into a new one.
      store = std::make_unique<TCertStoreWinApi>();
      for (int i = 0; i < usuario->Count(); ++i)
        if (ChaveNoToken(*usuario->Certificado(i))) store->AdicionarCopia(*usuario->Certificado(i));
      break;
    }
    // The Active Directory location arrives here, as does any number outside the enumeration.
    default:
      throw EOleException("Local do repositório de certificados não disponível neste sistema");
  }
  FStore = std::move(store);
  FLocation = ALocation;
  FModo = AMode;
  FNome = AName;
}

void TCapicomStore::Close() {
  FStore.reset();
  // Location and mode keep their last values; Aberto() is what tells whether a store is open.
  FNome.clear();
}

const TCertStoreWinApi& TCapicomStore::Store() const {
  if (!FStore) throw EOleException("Repositório de certificados não aberto");
  return *FStore;
}

int TCapicomStore::Count() const { return Store().Count(); }

std::shared_ptr<TCapicomCertificate> TCapicomStore::Item(int AIndex) const {
  // Callers count from 1 and the layer from 0, so Item(1) asks for certificate 0. A null answer is
  // raised as an index out of bounds.
  const TCertContextWinApi* contexto = Store().Certificado(AIndex - 1);
  if (!contexto) throw EOleException("Índice fora dos limites: " + std::to_string(AIndex));
  return std::make_shared<TCapicomCertificate>(*contexto);
}

void TCapicomStore::Add(const TCapicomCertificate& ACertificado) {
  // Called only for its check: it raises when no store is open, before FStore is dereferenced
  // below.
  Store();
  // A memory store accepts additions whatever its mode, so one opened with the default read-only
  // mode can still be filled.
  if (FModo == CAPICOM_STORE_OPEN_READ_ONLY && FLocation != CAPICOM_MEMORY_STORE)
    throw EOleException("Repositório de certificados aberto somente para leitura");
  FStore->AdicionarCopia(ACertificado.Contexto());
}

std::vector<std::shared_ptr<TCapicomCertificate>> TCapicomStore::Select(std::string_view ATitle,
                                                                        std::string_view ADisplayString,
                                                                        bool AMultiSelect) const {
  (void)AMultiSelect;
  // The dialog yields a single choice whatever AMultiSelect says, and null gives an empty list.
  // The chosen context is copied into the returned object.
  const TCertContextWinApi* escolhido = CryptUIDlgSelectCertificateFromStore(Store(), ATitle, ADisplayString, 0);
  if (!escolhido) return {};
  return {std::make_shared<TCapicomCertificate>(*escolhido)};
}

}  // namespace quil
