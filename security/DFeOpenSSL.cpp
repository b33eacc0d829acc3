#include "security/DFeOpenSSL.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilMath.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/SocketUtil.h"
#include "net/ssl/OpenSSLExt.h"
#include "net/ssl/QuilOpenSSLUtils.h"
#include "nfe/component/DFeException.h"
#include "platform/win/WinCrypt.h"
#include "security/detail/CertContextWinApi.h"

namespace quil {

namespace {

namespace ossl = OpenSSLExt;

constexpr std::string_view kBibliotecaNaoCarregada = "Erro ao carregar bibliotecas do OpenSSL";
constexpr int kTamanhoDoBloco = 32768;
// Names printed with ", " between their parts and " + " inside one, short
// field names in the stored order, and every string as UTF-8.
constexpr unsigned long kFormatoDoNome = XN_FLAG_SEP_CPLUS_SPC | ASN1_STRFLGS_UTF8_CONVERT;

std::string_view NomeDoDigest(TSSLDgst ADigest) {
  switch (ADigest) {
    case TSSLDgst::dgstMD2:
      return "md2";
    case TSSLDgst::dgstMD4:
      return "md4";
    case TSSLDgst::dgstMD5:
      return "md5";
    case TSSLDgst::dgstRMD160:
      return "rmd160";
    case TSSLDgst::dgstSHA:
      return "sha";
    case TSSLDgst::dgstSHA1:
      return "sha1";
    case TSSLDgst::dgstSHA256:
      return "sha256";
    case TSSLDgst::dgstSHA512:
      return "sha512";
  }
  return "sha1";
}

std::string BytesDe(const asn1_string_st* AString) {
  if (!AString || ASN1_STRING_length(AString) <= 0) return {};
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(AString)),
                     static_cast<size_t>(ASN1_STRING_length(AString)));
}

// A memory BIO, freed with its scope.
class TBioMemoria {
public:
  TBioMemoria() : FBio(ossl::BioNew(ossl::BioSMem())) {}
  ~TBioMemoria() { ossl::BioFreeAll(FBio); }
  TBioMemoria(const TBioMemoria&) = delete;
  TBioMemoria& operator=(const TBioMemoria&) = delete;
  bio_st* Bio() const { return FBio; }
  // Everything written to it, read in blocks of 1024 bytes.
  std::string Ler() const {
    std::string tudo, bloco;
    while (ossl::BioRead(FBio, bloco, 1024) > 0) tudo += bloco;
    return tudo;
  }

private:
  bio_st* FBio;
};

std::string NomeX509(const X509_name_st* ANome) {
  const TBioMemoria bio;
  ossl::X509NAMEprintEx(bio.Bio(), ANome, 0, kFormatoDoNome);
  return bio.Ler();
}

// Years 50 to 99 of a two-digit year are 19xx, 00 to 49 are 20xx (RFC 5280).
TDateTime DataASN1(const asn1_string_st* ATempo) {
  std::string digitos = OnlyNumber(BytesDe(ATempo));
  if (digitos.empty()) return 0;
  if (ASN1_STRING_type(ATempo) == V_ASN1_UTCTIME) {
    if (digitos.size() < 2) return 0;
    digitos.insert(0, digitos.compare(0, 2, "50") >= 0 ? "19" : "20");
  }
  const TDateTime utc = StoD(digitos);
  return utc == 0 ? 0 : IncMinute(utc, TimeZoneBias());
}

// The value after the marker in an extension's data: a length byte and that
// many bytes, the content of a DER octet string when they are one.
std::string ValorDepoisDaMarca(std::string_view ADados, std::string_view AMarca, bool& AAchou) {
  const size_t marca = ADados.find(AMarca);
  AAchou = marca != std::string_view::npos;
  if (!AAchou) return {};
  std::string_view resto = ADados.substr(marca + AMarca.size());
  if (resto.empty()) return {};
  const auto tamanho = static_cast<unsigned char>(resto[0]);
  std::string_view valor = resto.substr(1, tamanho);
  if (valor.size() >= 2 && valor[0] == '\x04') valor = valor.substr(2, static_cast<unsigned char>(valor[1]));
  return std::string(valor);
}

// The value of the first extension holding the marker; empty without one.
std::string ValorDaExtensao(x509_st* ACertificado, std::string_view AMarca) {
  for (int i = 0;; ++i) {
    X509_extension_st* extensao = ossl::X509GetExt(ACertificado, i);
    if (!extensao) return {};
    bool achou = false;
    std::string valor = ValorDepoisDaMarca(BytesDe(ossl::X509ExtensionGetData(extensao)), AMarca, achou);
    if (achou) return valor;
  }
}

// The ICP-Brasil tax number of the subject alternative name: the CNPJ of a
// company (2.16.76.1.3.3), else the CPF in a person's data (2.16.76.1.3.1).
std::string CNPJDasExtensoes(x509_st* ACertificado) {
  std::string cnpj = Copy(Trim(ValorDaExtensao(ACertificado, std::string_view("\x01\x03\x03\xA0", 4))), 1, 14);
  if (!cnpj.empty()) return cnpj;
  return Copy(Trim(ValorDaExtensao(ACertificado, std::string_view("\x01\x03\x01\xA0", 4))), 9, 11);
}

void LiberarX509(void* ACertificado) { ossl::X509Free(static_cast<x509_st*>(ACertificado)); }

// A digest context, freed with its scope.
class TContextoDigest {
public:
  TContextoDigest() : FContexto(ossl::EVP_MD_CTX_new()) {}
  ~TContextoDigest() { ossl::EVP_MD_CTX_free(FContexto); }
  TContextoDigest(const TContextoDigest&) = delete;
  TContextoDigest& operator=(const TContextoDigest&) = delete;
  evp_md_ctx_st* Contexto() const { return FContexto; }

private:
  evp_md_ctx_st* FContexto;
};

// The digests of XML signatures, fetched from OpenSSL's providers once for
// the process and kept for its life. A digest named at each use is looked
// up again every time, and the first lookup of any name builds OpenSSL's
// tables of names, which costs several checks of a small document: the
// provider fetches them when it is made. The others are used by name.
class TDigestsXmlDSig {
public:
  // Never freed, as OpenSSL's providers are kept for the process.
  static const TDigestsXmlDSig& Buscados() {
    static const TDigestsXmlDSig* digests = new TDigestsXmlDSig;
    return *digests;
  }
  // Null for a digest not fetched here (or that OpenSSL does not have).
  const evp_md_st* Metodo(TSSLDgst ADigest) const {
    switch (ADigest) {
      case TSSLDgst::dgstSHA1:
        return FSHA1;
      case TSSLDgst::dgstSHA256:
        return FSHA256;
      case TSSLDgst::dgstSHA512:
        return FSHA512;
      default:
        return nullptr;
    }
  }

private:
  TDigestsXmlDSig() {
    if (!ossl::InitSSLInterface()) return;
    // A digest missing from the providers is looked up by name later, and
    // its error reported then; none is left queued here.
    ERR_set_mark();
    FSHA1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    FSHA256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    FSHA512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
    ERR_pop_to_mark();
  }

  EVP_MD* FSHA1 = nullptr;
  EVP_MD* FSHA256 = nullptr;
  EVP_MD* FSHA512 = nullptr;
};

// The digest's method: the one kept, else the one OpenSSL names so.
const evp_md_st* MetodoDoDigest(TSSLDgst ADigest) {
  if (ossl::IsSSLloaded())
    if (const evp_md_st* metodo = TDigestsXmlDSig::Buscados().Metodo(ADigest)) return metodo;
  return ossl::EVP_get_digestbyname(NomeDoDigest(ADigest));
}

// The digest method started in the context and fed the whole stream.
void Resumir(TContextoDigest& AContexto, TSSLDgst ADigest, TStream& AStream) {
  const evp_md_st* metodo = MetodoDoDigest(ADigest);
  if (!metodo || ossl::EVP_DigestInit(AContexto.Contexto(), metodo) != 1)
    throw EQuilDFeException("Erro ao carregar Digest: " + std::string(NomeDoDigest(ADigest)) + "\r\n" +
                            GetLastOpenSSLError());
  AStream.SetPosition(0);
  const int64_t tamanho = AStream.Size();
  std::string bloco(kTamanhoDoBloco, '\0');
  for (int64_t lidos = 0; lidos < tamanho;) {
    const int64_t n = AStream.Read(bloco.data(), kTamanhoDoBloco);
    if (n <= 0) break;
    ossl::EVP_DigestUpdate(AContexto.Contexto(), std::string_view(bloco.data(), static_cast<size_t>(n)));
    lidos += n;
  }
}

[[noreturn]] void FalhaAoCalcular(std::string_view ANome) {
  throw EQuilDFeException("Erro ao calcular Hash com o Digest: " + std::string(ANome) + "\r\n" + GetLastOpenSSLError());
}

}  // namespace

TDFeOpenSSL::TDFeOpenSSL(TDFeSSL& ADFeSSL) : TDFeSSLCryptClass(ADFeSSL) {
  TDFeOpenSSL::Clear();
  // OpenSSL's start (configuration, providers, error texts) and the fetch
  // of the digests of XML signatures cost more than the check of a small
  // document: they are done when a program chooses this provider, not
  // inside its first digest. A library that cannot be had is reported by
  // the operations, as before.
  if (ossl::InitSSLInterface()) TDigestsXmlDSig::Buscados();
}

TDFeOpenSSL::~TDFeOpenSSL() { TDFeOpenSSL::DescarregarCertificado(); }

std::unique_ptr<TDFeSSLCryptClass> TDFeOpenSSL::Criar(TDFeSSL& ADFeSSL) const {
  return std::make_unique<TDFeOpenSSL>(ADFeSSL);
}

void TDFeOpenSSL::Clear() {
  TDFeSSLCryptClass::Clear();
  FVersion.clear();
  FOldVersion = false;
}

// --- Version ------------------------------------------------------------------------------------

std::string TDFeOpenSSL::VersaoOpenSSL(unsigned long Numero, std::string_view Texto) {
  if (Numero > 0) {
    const std::string d = IntToHex(static_cast<int64_t>(Numero), 9);
    return d.substr(0, 2) + "." + d.substr(2, 2) + "." + d.substr(4, 2) + "." + d.substr(6, 3);
  }
  const size_t primeiro = Texto.find(' ');
  const size_t inicio = primeiro == std::string_view::npos ? 0 : primeiro + 1;
  const size_t segundo = Texto.find(' ', inicio);
  std::string_view parte =
      Texto.substr(inicio, segundo == std::string_view::npos ? std::string_view::npos : segundo - inicio);
  if (segundo == std::string_view::npos && !parte.empty()) parte.remove_suffix(1);
  return Trim(parte);
}

bool TDFeOpenSSL::VersaoAntiga(std::string_view Versao) { return CompareVersions(Versao, "1.1.0") < 0; }

void TDFeOpenSSL::OpenSSLOldVersion() {
  if (!FVersion.empty()) return;
  FVersion = VersaoOpenSSL(ossl::OpenSSLVersionNum(), ossl::OpenSSLVersion(0));
  FOldVersion = VersaoAntiga(FVersion);
}

std::string TDFeOpenSSL::Versao() {
  if (!ossl::InitSSLInterface()) return std::string(kBibliotecaNaoCarregada);
  OpenSSLOldVersion();
  return ossl::OpenSSLVersion(0);
}

// --- Loading ------------------------------------------------------------------------------------

void TDFeOpenSSL::CarregarCertificadoDeDadosPFX() {
  if (!ossl::InitSSLInterface()) throw EQuilDFeException(kBibliotecaNaoCarregada);
  if (!LerPFXInfo(FpDFeSSL.DadosPFX()))
    throw EQuilDFeException("Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada\r\n" +
                            GetLastOpenSSLError());
}

bool TDFeOpenSSL::LerPFXInfo(std::string_view PFXData) {
  ossl::EvpPkeyFree(FPrivKey);
  FPrivKey = nullptr;
  const TBioMemoria bio;
  ossl::BioWrite(bio.Bio(), PFXData);
  PKCS12_st* p12 = ossl::d2iPKCS12bio(bio.Bio(), nullptr);
  if (!p12) return false;
  ossl::X509Free(FCert);
  FCert = nullptr;
  stack_st_X509* outros = nullptr;
  const bool lido = ossl::PKCS12parse(p12, FpDFeSSL.Senha(), FPrivKey, FCert, outros) > 0 && FCert;
  if (lido) GetCertInfo();
  ossl::OPENSSL_sk_pop_free(reinterpret_cast<stack_st*>(outros), &LiberarX509);
  ossl::PKCS12free(p12);
  return lido;
}

void TDFeOpenSSL::GetCertInfo() {
  TDadosCertificado& dados = *FpDadosCertificado;
  dados.Clear();
  dados.SetNumeroSerie(AsciiToHex(BytesDe(ossl::X509GetSerialNumber(FCert))));
  std::string impressao(64, '\0');
  unsigned int tamanho = 0;
  ossl::X509Digest(FCert, ossl::EVP_get_digestbyname("sha1"), impressao, tamanho);
  dados.SetThumbPrint(AsciiToHex(impressao));
  dados.SetSubjectName(NomeX509(ossl::X509GetSubjectName(FCert)));
  if (dados.CNPJ().empty()) dados.SetCNPJ(CNPJDasExtensoes(FCert));
  dados.SetDataVenc(DataASN1(ossl::X509GetNotAfter(FCert)));
  dados.SetDataInicioValidade(DataASN1(ossl::X509GetNotBefore(FCert)));
  dados.SetIssuerName(NomeX509(ossl::X509GetIssuerName(FCert)));
  const TBioMemoria der;
  ossl::i2dX509bio(der.Bio(), FCert);
  dados.SetDER64base(EncodeBase64(der.Ler()));
  dados.SetTipo(TSSLTipoCertificado::tpcA1);
}

bool TDFeOpenSSL::CarregarCertificadoPublico(std::string_view DadosX509Base64) {
  DescarregarCertificado();
  const TBioMemoria bio;
  ossl::BioWrite(bio.Bio(), DecodeBase64(DadosX509Base64));
  FCert = ossl::d2iX509bio(bio.Bio(), nullptr);
  if (!FCert) return false;
  GetCertInfo();
  return true;
}

void TDFeOpenSSL::DescarregarCertificado() {
  ossl::EvpPkeyFree(FPrivKey);
  FPrivKey = nullptr;
  ossl::X509Free(FCert);
  FCert = nullptr;
  FCertContextWinApi = nullptr;
  FStoreWinApi.reset();
  TDFeSSLCryptClass::DescarregarCertificado();
}

const TCertContextWinApi* TDFeOpenSSL::GetCertContextWinApi() {
  CarregarCertificadoSeNecessario();
  if (!FCertContextWinApi)
    detail::CarregarCertContextWinApi(FpDFeSSL.DadosPFX(), FpDFeSSL.Senha(), FStoreWinApi, FCertContextWinApi);
  return FCertContextWinApi;
}

// --- Digests and signatures -----------------------------------------------------------------------

TByteString TDFeOpenSSL::CalcHash(TStream& AStream, TSSLDgst Digest, bool Assina) {
  const std::string_view nome = NomeDoDigest(Digest);
  if (Assina && !FPrivKey) CarregarCertificado();
  if (Assina && !FPrivKey) throw EQuilDFeExceptionNoPrivateKey("Certificado sem Chave Privada: não é possível assinar");
  OpenSSLOldVersion();
  TContextoDigest contexto;
  Resumir(contexto, Digest, AStream);
  std::string saida;
  unsigned int tamanho = 0;
  const int resultado = Assina ? ossl::EVP_SignFinal(contexto.Contexto(), saida, tamanho, FPrivKey)
                               : ossl::EVP_DigestFinal(contexto.Contexto(), saida, tamanho);
  if (resultado != 1) FalhaAoCalcular(nome);
  return saida.substr(0, 1024);
}

bool TDFeOpenSSL::ValidarHash(TStream& AStream, TSSLDgst Digest, std::string_view Hash, bool Assinado) {
  const std::string_view nome = NomeDoDigest(Digest);
  if (Assinado && !FCert) CarregarCertificado();
  OpenSSLOldVersion();
  TContextoDigest contexto;
  Resumir(contexto, Digest, AStream);
  if (Assinado) {
    evp_pkey_st* publica = ossl::X509GetPubkey(FCert);
    const bool valida = ossl::EVP_VerifyFinal(contexto.Contexto(), Hash, publica) == 1;
    ossl::EvpPkeyFree(publica);
    return valida;
  }
  std::string resumo;
  unsigned int tamanho = 0;
  if (ossl::EVP_DigestFinal(contexto.Contexto(), resumo, tamanho) != 1) FalhaAoCalcular(nome);
  return Hash.find(resumo) != std::string_view::npos;
}

}  // namespace quil
