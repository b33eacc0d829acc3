/*
 * Loads certificates from a Windows store, PFX data or base64 text, reads their data, and hashes,
 * signs and verifies through CryptoAPI. The current certificate is a bare pointer into the open
 * store or into a separately held public context, so unloading clears the pointer before it frees
 * either owner. Signing and verification load a certificate on demand. Serials of hardware
 * certificates whose PIN has been set are kept in one list for the whole process, under a lock, so
 * the PIN is not presented again on each load.
 */
#include "security/DFeWinCrypt.h"

#include <openssl/x509.h>

#include <mutex>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/SocketUtil.h"
#include "nfe/component/DFeException.h"
#include "platform/win/WinCrypt.h"
#include "security/detail/CertContextWinApi.h"

namespace quil {

namespace {

// Bytes read per step in HashDoStream; it bounds the memory used, not the size of the stream.
constexpr int kBlocoDoDigest = 32768;

std::string Hex8(uint32_t ACodigo) { return IntToHex(static_cast<int64_t>(ACodigo), 8); }

// A function-local static is built on first use, even when several threads arrive together. The
// mutex is not recursive: calling NaListaDePins or ListaDePins while holding it would deadlock.
std::mutex& TravaDosPins() {
  static std::mutex trava;
  return trava;
}

// Each serial is followed by a comma, as in "0A1B,0C2D,". The list is shared by all instances, and
// the caller must hold the lock while using the reference.
std::string& Pins() {
  static std::string pins;
  return pins;
}

// An empty serial is answered with false, since the search would otherwise look for a lone comma
// and match once the list has an entry.
bool NaListaDePins(const std::string& ASerie) {
  std::lock_guard trava(TravaDosPins());
  return !ASerie.empty() && Pins().find(ASerie + ",") != std::string::npos;
}

std::string_view NomeDoTipoDeDigest(TSSLDgst ADigest) {
  switch (ADigest) {
    case TSSLDgst::dgstMD2:
      return "dgstMD2";
    case TSSLDgst::dgstMD4:
      return "dgstMD4";
    case TSSLDgst::dgstMD5:
      return "dgstMD5";
    case TSSLDgst::dgstRMD160:
      return "dgstRMD160";
    case TSSLDgst::dgstSHA:
      return "dgstSHA";
    case TSSLDgst::dgstSHA1:
      return "dgstSHA1";
    case TSSLDgst::dgstSHA256:
      return "dgstSHA256";
    case TSSLDgst::dgstSHA512:
      return "dgstSHA512";
  }
  // Reached only by a value outside the enumeration; the error text then has no digest name.
  return "";
}

uint32_t Algoritmo(TSSLDgst ADigest, const std::string& AClasse) {
  switch (ADigest) {
    case TSSLDgst::dgstMD2:
      return CALG_MD2;
    case TSSLDgst::dgstMD4:
      return CALG_MD4;
    case TSSLDgst::dgstMD5:
      return CALG_MD5;
    case TSSLDgst::dgstSHA:
    case TSSLDgst::dgstSHA1:
      return CALG_SHA1;
    case TSSLDgst::dgstSHA256:
      return CALG_SHA_256;
    case TSSLDgst::dgstSHA512:
      return CALG_SHA_512;
    // RIPEMD-160 leaves the switch for the exception below, as does a value outside the
    // enumeration.
    case TSSLDgst::dgstRMD160:
      break;
  }
  throw EQuilDFeException("Digest " + std::string(NomeDoTipoDeDigest(ADigest)) + " não suportado em " + AClasse);
}

// The default argument is evaluated at each call, so call this right after the failing function,
// before another call replaces the last error.
std::string MsgErroGetCryptProvider(uint32_t ACodigo = GetLastError()) {
  switch (ACodigo) {
    case 0x80090019:
      return "Provedor de Criptografia não encontrado. Verifique a configuração do Certificado";
    case 0x80090016:
      return "O recipiente da chave não pôde ser aberto";
    case 0x8009001A:
      return "Estrutura de Chave obtida no Provedor de Criptografia está corrompida";
    default:
      return "Falha em obter Provedor de Criptografia do Certificado. Erro: " + Hex8(ACodigo);
  }
}

// The private key of the context; a failure raises the provider message,
// and a layer failure its own.
std::shared_ptr<TCryptProvWinApi> AdquirirChave(const TCertContextWinApi& AContexto, uint32_t AFlags,
                                                uint32_t& AKeySpec) {
  // A failure arrives in one of two ways, a thrown ECertificadoWinApi or a null provider with the
  // last error set. Both leave as EQuilDFeException, so callers handle one type and never get
  // null.
  std::shared_ptr<TCryptProvWinApi> prov;
  try {
    prov = CryptAcquireCertificatePrivateKey(AContexto, AFlags, AKeySpec);
  } catch (const ECertificadoWinApi& E) {
    throw EQuilDFeException(E.Message());
  }
  if (!prov) throw EQuilDFeException(MsgErroGetCryptProvider());
  return prov;
}

bool ProvedorDeHardware(TCryptProvWinApi& AProv) {
  uint32_t tipo = 0;
  if (!AProv.GetProvParam(PP_IMPTYPE, tipo))
    throw EQuilDFeException("GetCSPProviderParamDWord. Erro:" + Hex8(GetLastError()));
  // The implementation type is a set of bits, so a provider that mixes hardware and software also
  // counts as hardware.
  return (tipo & CRYPT_IMPL_HARDWARE) != 0;
}

bool ChaveCNGDeHardware(TCryptProvWinApi& AProv) {
  uint32_t tipo = 0;
  // A key that cannot say counts as hardware.
  if (AProv.GetProperty(NCRYPT_IMPL_TYPE_PROPERTY, tipo) != 0) return true;
  return (tipo & NCRYPT_IMPL_HARDWARE_FLAG) != 0;
}

// The flag allows a CNG key to come back as well as a CryptoAPI provider. spec tells which one it
// is, and each kind must be asked through its own property call.
bool CertIsHardware(const TCertContextWinApi& AContexto) {
  uint32_t spec = 0;
  const std::shared_ptr<TCryptProvWinApi> prov = AdquirirChave(AContexto, CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG, spec);
  return spec == CERT_NCRYPT_KEY_SPEC ? ChaveCNGDeHardware(*prov) : ProvedorDeHardware(*prov);
}

// CryptoAPI keeps the serial with its lowest byte first, so the bytes are read backwards: 2A 01
// gives "012A". Each byte takes two digits, which keeps the inner zeros.
std::string NumeroSerieDe(const TCertContextWinApi& AContexto) {
  const std::string bytes = CertSerialNumberBlob(AContexto);
  std::string texto;
  for (auto i = bytes.rbegin(); i != bytes.rend(); ++i)
    texto += IntToHex(static_cast<int64_t>(static_cast<unsigned char>(*i)), 2);
  return texto;
}

// Unlike the serial, the hash is written in the order it is stored.
std::string ThumbPrintDe(const TCertContextWinApi& AContexto) {
  std::string hash;
  if (!CertGetCertificateContextProperty(AContexto, CERT_HASH_PROP_ID, hash))
    throw EQuilDFeException("GetHashSHA1: Erro obtendo \"CERT_HASH_PROP_ID\"");
  std::string texto;
  for (char c : hash) texto += IntToHex(static_cast<int64_t>(static_cast<unsigned char>(c)), 2);
  return texto;
}

// The value of an other-name entry: the content of a DER octet string
// (length in its second byte), else the bytes as they are.
std::string ValorDoOutroNome(const std::string& AValor) {
  // For the bytes 04 0E and 14 digits, the second byte says 14 and the digits alone are returned.
  // A length greater than what is left yields just the remaining bytes.
  if (AValor.size() >= 2 && AValor[0] == '\x04') return AValor.substr(2, static_cast<unsigned char>(AValor[1]));
  return AValor;
}

// The CNPJ of a company's certificate (2.16.76.1.3.3), else the CPF in a
// person's data (2.16.76.1.3.1), from the subject's alternative names.
std::string CNPJDasExtensoes(const TCertContextWinApi& AContexto) {
  std::vector<TCertAltNameEntry> entradas;
  if (!CryptDecodeAltName(AContexto, "2.5.29.17", entradas)) {
    // A certificate without the extension is normal and gives an empty text; any other failure to
    // decode it is raised.
    if (GetLastError() == CRYPT_E_NOT_FOUND) return {};
    throw EQuilDFeException("GetCertExtensionName: Falha ao executar \"CryptDecodeObject\". Erro:" +
                            Hex8(GetLastError()));
  }
  // Takes the first entry with the identifier. AAchou separates an entry with an empty value from
  // no entry at all, so a company entry that is present is used even when empty and the person's
  // data is not consulted.
  const auto valor = [&](std::string_view AOid, bool& AAchou) {
    for (const TCertAltNameEntry& e : entradas) {
      if (e.Choice != CERT_ALT_NAME_OTHER_NAME || e.OtherNameOid != AOid) continue;
      AAchou = true;
      return Trim(ValorDoOutroNome(e.OtherNameValue));
    }
    AAchou = false;
    return std::string();
  };
  bool achou = false;
  const std::string cnpj = valor("2.16.76.1.3.3", achou);
  if (achou) return Copy(cnpj, 1, 14);
  const std::string pessoa = valor("2.16.76.1.3.1", achou);
  // The number starts at the ninth character of the person's data, after eight others, and takes
  // 11.
  return achou ? Copy(pessoa, 9, 11) : std::string();
}

// Zero stands for no date and must stay zero; shifting it by the time zone would turn it into a
// real moment.
TDateTime Local(double AUtc) { return AUtc == 0 ? 0 : IncMinute(AUtc, TimeZoneBias()); }

// Each failure of a hashing step: its message, then the last error.
[[noreturn]] void Falhou(std::string_view AMensagem) {
  throw EQuilDFeException(std::string(AMensagem) + " , erro: $" + Hex8(GetLastError()));
}

// A provider without a key container, which is enough for hashing and verifying and needs no
// access to the user's keys. It is of the RSA and AES type, which covers the SHA-2 digests.
std::unique_ptr<TCryptProvWinApi> ContextoDeVerificacao() {
  std::unique_ptr<TCryptProvWinApi> prov;
  if (!CryptAcquireContext(prov, "", "", PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
    throw EQuilDFeException("CryptAcquireContext: " + MsgErroGetCryptProvider());
  return prov;
}

// AProv must stay alive while the returned hash is used. The caller decides afterwards whether to
// read the digest, sign it or verify with it.
std::unique_ptr<TCryptHashWinApi> HashDoStream(TCryptProvWinApi& AProv, uint32_t AAlgId, TSSLDgst ADigest,
                                               TStream& AStream) {
  std::unique_ptr<TCryptHashWinApi> hash = CryptCreateHash(AProv, AAlgId);
  if (!hash) {
    if (GetLastError() == NTE_BAD_ALGID)
      throw EQuilDFeException("O Provedor de Criptografia não suporta o algoritmo: " +
                              std::string(NomeDoTipoDeDigest(ADigest)));
    Falhou("CryptCreateHash");
  }
  // Hashing starts at the beginning wherever the caller left the stream, and the position is not
  // put back afterwards.
  AStream.SetPosition(0);
  const int64_t tamanho = AStream.Size();
  std::string bloco(kBlocoDoDigest, '\0');
  // With full reads, 70000 bytes are hashed as 32768, 32768 and 4464. A read that returns nothing
  // ends the loop, so a stream shorter than its stated size cannot make it run forever.
  for (int64_t lidos = 0; lidos < tamanho;) {
    const int64_t n = AStream.Read(bloco.data(), kBlocoDoDigest);
    if (n <= 0) break;
    if (!hash->HashData(std::string_view(bloco.data(), static_cast<size_t>(n)))) Falhou("CryptHashData");
    lidos += n;
  }
  return hash;
}

}  // namespace

std::string TDFeWinCrypt::SerieComoNumero(std::string_view ASerie) {
  // Leading zero bytes are dropped in pairs, so that two spellings of one number compare equal:
  // "00012A" becomes "012A", which keeps its single zero. A serial of zeros only becomes empty.
  std::string serie = NumeroSerieNormalizado(ASerie);
  while (serie.size() >= 2 && serie.compare(0, 2, "00") == 0) serie.erase(0, 2);
  return serie;
}

TDFeWinCrypt::TDFeWinCrypt(TDFeSSL& ADFeSSL) : TDFeSSLCryptClass(ADFeSSL) { TDFeSSLCryptClass::Clear(); }

// The qualified name fixes the call to this class, which is what virtual dispatch in a destructor
// comes to anyway; a derived class has to release its own state itself.
TDFeWinCrypt::~TDFeWinCrypt() { TDFeWinCrypt::DescarregarCertificado(); }

std::unique_ptr<TDFeSSLCryptClass> TDFeWinCrypt::Criar(TDFeSSL& ADFeSSL) const {
  return std::make_unique<TDFeWinCrypt>(ADFeSSL);
}

std::string TDFeWinCrypt::ListaDePins() {
  std::lock_guard trava(TravaDosPins());
  return Pins();
}

std::string TDFeWinCrypt::Versao() { return "crypt32.dll " + VersaoCrypt32(); }

// --- Stores and loading -------------------------------------------------------------------------

void TDFeWinCrypt::OpenSystemStore() {
  // An open store is kept, even if the facade's location or name has changed since; only unloading
  // makes the next call open another.
  if (pStore) return;
  const bool maquina = FpDFeSSL.StoreLocation() == TSSLStoreLocation::slLocalMachine;
  const uint32_t flags =
      (maquina ? CERT_SYSTEM_STORE_LOCAL_MACHINE : CERT_SYSTEM_STORE_CURRENT_USER) | CERT_STORE_READONLY_FLAG;
  pStore = CertOpenSystemStore(flags, FpDFeSSL.StoreName());
  if (!pStore)
    throw EQuilDFeException("TDFeWinCrypt. Erro ao abrir StoreName: " + FpDFeSSL.StoreName() +
                            " Location: " + std::to_string(static_cast<int>(FpDFeSSL.StoreLocation())));
}

void TDFeWinCrypt::CarregarCertificadoDeDadosPFX() {
  OpenSystemStore();
  std::unique_ptr<TCertStoreWinApi> store;
  const TCertContextWinApi* contexto = nullptr;
  // Loads into locals first: if this raises, the members still hold what they had. The context
  // belongs to the new store, so both have to be taken over together.
  detail::CarregarCertContextWinApi(FpDFeSSL.DadosPFX(), FpDFeSSL.Senha(), store, contexto);
  pStore = std::move(store);
  pCertContext = contexto;
}

void TDFeWinCrypt::CarregarCertificadoDeNumeroSerie() {
  OpenSystemStore();
  const std::string procurado = SerieComoNumero(FpDFeSSL.NumeroSerie());
  // An empty serial skips the loop and ends in the not-found error, so it cannot match a
  // certificate whose serial is all zeros. The first match wins.
  for (int i = 0; i < pStore->Count() && !procurado.empty(); ++i) {
    const TCertContextWinApi* contexto = pStore->Certificado(i);
    if (SerieComoNumero(NumeroSerieDe(*contexto)) != procurado) continue;
    // The password goes to the context itself, before the key is first used.
    contexto->SetSenhaDaChave(FpDFeSSL.Senha());
    pCertContext = contexto;
    return;
  }
  throw EQuilDFeException("Certificado Série: \"" + FpDFeSSL.NumeroSerie() + "\", não encontrado!");
}

// AVerificarHardware opens the private key, which may be absent or sit on a card. Listing a store
// and reading a public certificate pass false, and the type then stays as Clear leaves it.
void TDFeWinCrypt::GetCertContextInfo(TDadosCertificado& ADados, const TCertContextWinApi& AContexto,
                                      bool AVerificarHardware) {
  ADados.Clear();
  if (AVerificarHardware)
    ADados.SetTipo(CertIsHardware(AContexto) ? TSSLTipoCertificado::tpcA3 : TSSLTipoCertificado::tpcA1);
  ADados.SetNumeroSerie(NumeroSerieDe(AContexto));
  ADados.SetThumbPrint(ThumbPrintDe(AContexto));
  ADados.SetSubjectName(CertNameToStr(AContexto, false));
  // The extension is read only if the CNPJ is still empty once the subject has been set.
  if (ADados.CNPJ().empty()) ADados.SetCNPJ(CNPJDasExtensoes(AContexto));
  ADados.SetDataVenc(Local(CertNotAfter(AContexto)));
  ADados.SetDataInicioValidade(Local(CertNotBefore(AContexto)));
  ADados.SetIssuerName(CertNameToStr(AContexto, true));
  ADados.SetDER64base(EncodeBase64(AContexto.CertEncoded()));
}

// Reads the data first, because the type and the serial decide whether a PIN is set. That happens
// for a hardware certificate with a password whose serial is not yet in the list. Codes other than
// a wrong or blocked PIN are not reported here, and the serial is then listed as well.
void TDFeWinCrypt::LerInfoCertificadoCarregado() {
  if (!pCertContext) throw EQuilDFeException("Certificado Digital não Carregado!");
  GetCertContextInfo(*FpDadosCertificado, *pCertContext, true);
  FpCertificadoLido = true;
  const std::string senha = FpDFeSSL.Senha();
  const std::string serie = FpDadosCertificado->NumeroSerie();
  if (FpDadosCertificado->Tipo() != TSSLTipoCertificado::tpcA3 || senha.empty() || NaListaDePins(serie)) return;
  try {
    SetCertContextPassword(*pCertContext, senha, false);
  } catch (const EQuilDFeException&) {
    // The same PIN is not tried again on the next load.
    FpDFeSSL.SetSenha("");
    DescarregarCertificado();
    throw;
  }
  std::lock_guard trava(TravaDosPins());
  Pins() += serie + ",";
}

namespace {

// Codes 0 and 1008 both count as success. A wrong or blocked PIN is raised in every case, while
// other codes are raised only if the caller asks for them.
void CheckPINError(uint32_t ACodigo, bool AReportarOutros) {
  switch (ACodigo) {
    case 0:
    case 1008:
      return;
    case SCARD_W_WRONG_CHV:
      throw EQuilDFeException("O cartão não pode ser acessado porque o PIN errado foi apresentado.");
    case SCARD_W_CHV_BLOCKED:
      throw EQuilDFeException(
          "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de PIN foi atingido");
    default:
      if (AReportarOutros) throw EQuilDFeException("Falha ao Definir PIN do Certificado. Erro: " + Hex8(ACodigo));
  }
}

}  // namespace

// Does nothing for a software key. An empty PIN is how DescarregarCertificado uses it to log out.
void TDFeWinCrypt::SetCertContextPassword(const TCertContextWinApi& AContexto, std::string_view APin,
                                          bool AReportarOutros) {
  uint32_t spec = 0;
  const std::shared_ptr<TCryptProvWinApi> prov = AdquirirChave(AContexto, CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG, spec);
  if (spec == CERT_NCRYPT_KEY_SPEC) {
    if (!ChaveCNGDeHardware(*prov)) return;
    std::string pin(APin);
    // The terminating null is part of the property's value: "1234" is passed as five bytes.
    pin += '\0';
    CheckPINError(prov->SetProperty(NCRYPT_PIN_PROPERTY, pin, 0), AReportarOutros);
    return;
  }
  if (!ProvedorDeHardware(*prov)) return;
  // A CryptoAPI provider takes one PIN for signing and one for key exchange, and both are set. For
  // the first only a wrong or blocked PIN is raised; AReportarOutros applies to the second.
  CheckPINError(prov->SetProvParam(PP_SIGNATURE_PIN, APin) ? 0 : GetLastError(), false);
  CheckPINError(prov->SetProvParam(PP_KEYEXCHANGE_PIN, APin) ? 0 : GetLastError(), AReportarOutros);
}

// The order matters: the PIN and the key container are dealt with while the context and the serial
// can still be read, then the pointer is cleared, its owners are freed, and the base class goes
// last. It can be called with nothing loaded.
void TDFeWinCrypt::DescarregarCertificado() {
  const std::string serie = FpDadosCertificado->NumeroSerie();
  if (pCertContext && NaListaDePins(serie)) {
    try {
      SetCertContextPassword(*pCertContext, "", true);
    } catch (const std::exception&) {
      // Logging out is best effort: the list forgets the serial anyway.
    }
    std::lock_guard trava(TravaDosPins());
    std::string& pins = Pins();
    // One serial can be in the list twice, as LerInfoCertificadoCarregado checks and appends under
    // separate locks, so each entry is removed.
    for (size_t at; (at = pins.find(serie + ",")) != std::string::npos;) pins.erase(at, serie.size() + 1);
  }
  // Loading a PFX puts its key in a container, which is deleted here. The conditions keep this to
  // a software key from PFX data with no serial set, so the container of a certificate chosen from
  // the user's store is left alone. A public context has no key to delete.
  if (pCertContext && FContextoPublico.get() != pCertContext) {
    TCryptKeyProvInfo info;
    if (FpDadosCertificado->Tipo() == TSSLTipoCertificado::tpcA1 && FpDFeSSL.NumeroSerie().empty() &&
        !FpDFeSSL.DadosPFX().empty() && CertGetKeyProvInfo(*pCertContext, info)) {
      std::unique_ptr<TCryptProvWinApi> nenhum;
      CryptAcquireContext(nenhum, info.ContainerName, info.ProvName, info.ProvType, CRYPT_DELETEKEYSET);
    }
  }
  pCertContext = nullptr;
  FContextoPublico.reset();
  pStore.reset();
  pPFXData.clear();
  TDFeSSLCryptClass::DescarregarCertificado();
}

// --- Selection, listing, public certificate --------------------------------------------------

std::string TDFeWinCrypt::SelecionarCertificado() {
  DescarregarCertificado();
  OpenSystemStore();
  const TCertContextWinApi* escolhido = CryptUIDlgSelectCertificateFromStore(
      *pStore, "Selecione um Certificado", "Selecione o Certificado que deseja utilizar:", 22);
  // The serial is copied before unloading frees the store, and the chosen context with it.
  // Cancelling the dialog leaves it empty: nothing is loaded and the previous certificate is gone.
  const std::string serie = escolhido ? NumeroSerieDe(*escolhido) : std::string();
  DescarregarCertificado();
  if (!serie.empty()) {
    FpDFeSSL.SetNumeroSerie(serie);
    CarregarCertificado();
  }
  return serie;
}

void TDFeWinCrypt::LerCertificadosStore() {
  FpListaCertificados->Clear();
  // A store opened only for this listing is closed again, also on an exception, so that the next
  // load does not find it open. One that was already open is listed as it is and stays open, since
  // pCertContext may point into it.
  const bool abriuAqui = !pStore;
  OpenSystemStore();
  try {
    for (int i = 0; i < pStore->Count(); ++i)
      GetCertContextInfo(*FpListaCertificados->New(), *pStore->Certificado(i), false);
  } catch (...) {
    if (abriuAqui) pStore.reset();
    throw;
  }
  if (abriuAqui) pStore.reset();
}

// The current certificate is unloaded first, so after a false answer it is no longer available.
// False means the bytes do not decode as a certificate or its subject name is empty.
bool TDFeWinCrypt::CarregarCertificadoPublico(std::string_view DadosX509Base64) {
  DescarregarCertificado();
  const std::string der = DecodeBase64(DadosX509Base64);
  OpenSystemStore();
  ContextoDeVerificacao();
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  X509* certificado = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
  if (!certificado) return false;
  // The null key source makes this a context for the public key only. FContextoPublico owns it and
  // pCertContext is an alias, which is how unloading recognises that there is no container to
  // delete.
  FContextoPublico = std::make_unique<TCertContextWinApi>(certificado, std::shared_ptr<TFonteDaChaveWinApi>(),
                                                          std::vector<x509_st*>{});
  pCertContext = FContextoPublico.get();
  GetCertContextInfo(*FpDadosCertificado, *pCertContext, false);
  return !FpDadosCertificado->SubjectName().empty();
}

// --- Context and PFX data ------------------------------------------------------------------------

const TCertContextWinApi* TDFeWinCrypt::GetCertContextWinApi() {
  if (!pCertContext) CarregarCertificado();
  return pCertContext;
}

namespace {

// Exports twice. The first pass holds the certificate alone and fails if it has no exportable key,
// which gives the caller a distinct exception type. The second adds the chain, whose issuers
// normally come without a key, so the flag that reports a missing key is left out.
TByteString ExportCertContextToPFXData(const TCertContextWinApi& AContexto, const TCertStoreWinApi* AOrigem,
                                       std::string_view ASenha) {
  TCertStoreWinApi store;
  store.AdicionarCopia(AContexto);
  std::string pfx;
  if (!PFXExportCertStoreEx(store, ASenha,
                            EXPORT_PRIVATE_KEYS | REPORT_NO_PRIVATE_KEY | REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY, pfx))
    throw EQuilDFeExceptionNoPrivateKey("Certificado não permite Exportar Chave Privada.");
  std::vector<const TCertContextWinApi*> cadeia;
  // Holds the chain elements that do not belong to a store; it must live until the copies below
  // are made.
  std::vector<std::unique_ptr<TCertContextWinApi>> donos;
  if (!CertGetCertificateChain(AContexto, AOrigem, cadeia, donos))
    throw EQuilDFeException("ExportCertStoreToPFXData: Falha obtendo a cadeia de Certificados. Erro: " +
                            Hex8(GetLastError()));
  for (const TCertContextWinApi* elemento : cadeia) store.AdicionarCopia(*elemento);
  store.AdicionarCopia(AContexto);
  if (!PFXExportCertStoreEx(store, ASenha, EXPORT_PRIVATE_KEYS | REPORT_NOT_ABLE_TO_EXPORT_PRIVATE_KEY, pfx))
    throw EQuilDFeException("ExportCertStoreToPFXData: Falha em \"PFXExportCertStoreEx\" Erro: " +
                            Hex8(GetLastError()));
  return pfx;
}

}  // namespace

TByteString TDFeWinCrypt::GetCertPFXData() {
  // The result is kept until the certificate is unloaded. PFX data given to the facade is returned
  // unchanged, and only a certificate from a store is exported.
  if (!pPFXData.empty()) return pPFXData;
  if (!FpDFeSSL.DadosPFX().empty()) {
    pPFXData = FpDFeSSL.DadosPFX();
  } else {
    const TCertContextWinApi* contexto = GetCertContextWinApi();
    pPFXData = ExportCertContextToPFXData(*contexto, pStore.get(), FpDFeSSL.Senha());
  }
  return pPFXData;
}

// --- Hashing, signing, verifying -----------------------------------------------------------------

TByteString TDFeWinCrypt::CalcHash(TStream& AStream, TSSLDgst Digest, bool Assina) {
  // An unsupported digest is raised here, before a provider is opened or a certificate loaded.
  const uint32_t algoritmo = Algoritmo(Digest, ClassName());
  std::unique_ptr<TCryptProvWinApi> verificacao = ContextoDeVerificacao();
  TCryptProvWinApi* contexto = verificacao.get();
  std::shared_ptr<TCryptProvWinApi> daChave;
  uint32_t spec = 0;
  // A hardware key cannot leave its device, so the hash is made in the key's own provider. A
  // software key is copied into the verification provider, whose digests include SHA-2 where an
  // older key provider may lack them; if the export or the import fails, the key's own provider is
  // used after all.
  if (Assina) {
    if (!pCertContext) CarregarCertificado();
    if (!pCertContext) throw EQuilDFeException("Certificado não pode ser carregado po MS CryptoAPI");
    daChave = AdquirirChave(*pCertContext, 0, spec);
    if (ProvedorDeHardware(*daChave)) {
      contexto = daChave.get();
    } else {
      if (!CryptGetUserKey(*daChave, spec)) Falhou("CryptGetUserKey");
      std::string blob;
      if (!CryptExportKey(*daChave, PRIVATEKEYBLOB, blob) || !CryptImportKey(*verificacao, blob))
        contexto = daChave.get();
    }
  }
  // The hash must be created in the provider that holds the key, because SignHash signs with that
  // provider's key of the kind given by spec.
  std::unique_ptr<TCryptHashWinApi> hash = HashDoStream(*contexto, algoritmo, Digest, AStream);
  std::string resultado;
  if (!Assina) {
    if (!hash->GetHashParam(HP_HASHVAL, resultado)) Falhou("CryptGetHashParam");
    return resultado;
  }
  // The length the signing reports is the signature's: a signature whose
  // first byte is zero keeps it.
  if (!hash->SignHash(spec, resultado)) Falhou("CryptSignHash");
  // CryptoAPI gives the signature with its lowest byte first; reversing it yields the usual order,
  // with the highest byte first. ValidarHash turns it back.
  return TByteString(resultado.rbegin(), resultado.rend());
}

bool TDFeWinCrypt::ValidarHash(TStream& AStream, TSSLDgst Digest, std::string_view Hash, bool Assinado) {
  const uint32_t algoritmo = Algoritmo(Digest, ClassName());
  if (Assinado && !pCertContext) CarregarCertificado();
  std::unique_ptr<TCryptProvWinApi> verificacao = ContextoDeVerificacao();
  std::unique_ptr<TCryptHashWinApi> hash = HashDoStream(*verificacao, algoritmo, Digest, AStream);
  if (Assinado) {
    // The caller owns the imported key, so it is freed before returning, whatever the result of
    // the check.
    evp_pkey_st* publica = CryptImportPublicKeyInfo(*pCertContext);
    if (!publica) Falhou("CryptImportPublicKeyInfo");
    // Undoes the reversal made in CalcHash, as the verification expects the lowest byte first.
    const std::string invertido(Hash.rbegin(), Hash.rend());
    const bool valida = hash->VerifySignature(invertido, publica);
    EVP_PKEY_free(publica);
    return valida;
  }
  std::string resumo;
  if (!hash->GetHashParam(HP_HASHVAL, resumo)) Falhou("CryptGetHashParam");
  return Hash.find(resumo) != std::string_view::npos;
}

}  // namespace quil
