#pragma once
// The security facade: the one object through which the document library
// reaches certificates, digests and signatures, XML signatures, schema
// validation and HTTPS. The document component owns one and hands its
// configuration on to it; documents are signed, validated and checked
// through it, and every request to a web service goes out through Enviar.
//
// The facade holds the settings its three providers read back (certificate
// source, password, store, proxy, TLS version, digest, time-out), keeps the
// four certificate sources exclusive, holds the password only scrambled,
// loads the certificate when it is first needed, and serialises its sends
// under one lock, optionally on a worker thread the caller gives up at the
// time-out. The providers come from a table of makers, one per kind, that
// InstalarDFeSSL (security/) fills; without one the facade keeps the base
// providers, which support nothing.
//
// Threads: a facade is used from one thread. A send on a worker works on a
// snapshot of the settings, so the caller may change or destroy the facade
// while an abandoned worker still runs; the destructor stops and waits for
// such workers.
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "net/socket/TcpSocket.h"
#include "nfe/component/DFeSSLClasses.h"

namespace quil {

// Called before a text is signed; a hook that changes the text signs it
// itself.
using TDFeSSLAntesDeAssinar = std::function<void(
    std::string& ConteudoXML, const std::string& docElement, const std::string& infElement,
    const std::string& SignatureNode, const std::string& SelectionNamespaces, const std::string& IdSignature)>;

// The most bytes of an answer a transport reads unless told otherwise.
inline constexpr int64_t kTamanhoMaximoRespostaPadrao = int64_t{64} << 20;

// "Resposta do webservice excede o tamanho máximo de <n> bytes": the
// transports' words for an answer past the bound.
std::string MensagemRespostaExcedida(int64_t AMaximo);
// "Tempo esgotado aguardando resposta de <URL>": the one wording of a
// request that ran out of time, whichever layer saw it. AEnviada: the
// request had left whole, and the words say that the authority may have
// taken it ("o lote pode ter sido recebido, consulte o recibo"), so that
// nobody reads the failure as "not sent".
std::string MensagemTempoEsgotado(std::string_view AURL, bool AEnviada = false);
// What a failure after the request had left whole adds: the authority may
// have taken it, and a resend may make a duplicate.
inline constexpr std::string_view kRequisicaoEnviada =
    "(a requisição foi enviada: o lote pode ter sido recebido, consulte o recibo antes de reenviar)";
// The most bytes of an answer a message quotes.
inline constexpr size_t kTamanhoTrechoResposta = 4096;
// What a message quotes of an answer: at most kTamanhoTrechoResposta bytes
// of UTF-8 (bytes that are not are read as Windows-1252 before the cut, so
// that what they grow to counts), cut between characters, without control
// characters but line breaks and tabs; when cut, followed by "... (resposta
// de <n> bytes)".
std::string TrechoDaResposta(std::string_view AResposta);

// A maker of a provider of one kind for a facade.
using TFabricaDFeSSLCrypt = std::function<std::unique_ptr<TDFeSSLCryptClass>(TDFeSSL& ADFeSSL)>;
using TFabricaDFeSSLHttp = std::function<std::unique_ptr<TDFeSSLHttpClass>(TDFeSSL& ADFeSSL)>;
using TFabricaDFeSSLXmlSign = std::function<std::unique_ptr<TDFeSSLXmlSignClass>(TDFeSSL& ADFeSSL)>;

namespace detail {
class TDFeSendThread;
}  // namespace detail

class TDFeSSL : public TObject {
public:
  TDFeSSL();
  ~TDFeSSL() override;
  TDFeSSL(const TDFeSSL&) = delete;
  TDFeSSL& operator=(const TDFeSSL&) = delete;

  // --- Makers of the providers ------------------------------------------------------------

  // The provider a kind makes from now on. A kind without a maker (other than
  // the "None" kinds, which make the base providers) is refused.
  void SetFabricaCrypt(TSSLCryptLib AKind, TFabricaDFeSSLCrypt AFabrica);
  void SetFabricaHttp(TSSLHttpLib AKind, TFabricaDFeSSLHttp AFabrica);
  void SetFabricaXmlSign(TSSLXmlSignLib AKind, TFabricaDFeSSLXmlSign AFabrica);

  // --- Settings ---------------------------------------------------------------------------

  // Setting a kind replaces its provider (nothing when unchanged). A kind
  // without a maker, and xsXmlSec always, raise EQuilDFeException before
  // anything changes.
  TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  void SetSSLCryptLib(TSSLCryptLib AValue);
  TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  void SetSSLHttpLib(TSSLHttpLib AValue);
  TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  void SetSSLXmlSignLib(TSSLXmlSignLib AValue);
  TSSLType SSLType() const { return FSSLType; }
  void SetSSLType(TSSLType AValue) { FSSLType = AValue; }
  TSSLDgst SSLDgst() const { return FSSLDgst; }
  void SetSSLDgst(TSSLDgst AValue) { FSSLDgst = AValue; }
  TSSLStoreLocation StoreLocation() const { return FStoreLocation; }
  void SetStoreLocation(TSSLStoreLocation AValue) { FStoreLocation = AValue; }
  const std::string& StoreName() const { return FStoreName; }
  void SetStoreName(std::string_view AValue) { FStoreName = AValue; }

  // The certificate sources exclude each other: a source set to a new,
  // non-empty value empties the others (the address keeps the file, its
  // local copy, and the file keeps the address) and unloads a loaded
  // certificate.
  const std::string& ArquivoPFX() const { return FArquivoPFX; }
  void SetArquivoPFX(std::string_view AValue);
  const TByteString& DadosPFX() const { return FDadosPFX; }
  void SetDadosPFX(std::string_view AValue);
  const std::string& URLPFX() const { return FURLPFX; }
  void SetURLPFX(std::string_view AValue);
  // Kept without blanks, upper-cased; the same text again changes nothing.
  const std::string& NumeroSerie() const { return FNumeroSerie; }
  void SetNumeroSerie(std::string_view AValue);
  // Held scrambled; a different password unloads a loaded certificate.
  TByteString Senha() const { return FSenha.Valor(); }
  void SetSenha(std::string_view AValue);

  const std::string& ProxyHost() const { return FProxyHost; }
  void SetProxyHost(std::string_view AValue) { FProxyHost = AValue; }
  const std::string& ProxyPort() const { return FProxyPort; }
  void SetProxyPort(std::string_view AValue) { FProxyPort = AValue; }
  const std::string& ProxyUser() const { return FProxyUser; }
  void SetProxyUser(std::string_view AValue) { FProxyUser = AValue; }
  const std::string& ProxyPass() const { return FProxyPass; }
  void SetProxyPass(std::string_view AValue) { FProxyPass = AValue; }
  // Milliseconds, for the connections and for the send thread.
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int AValue) { FTimeOut = AValue; }
  bool TimeOutPorThread() const { return FTimeOutPorThread; }
  void SetTimeOutPorThread(bool AValue) { FTimeOutPorThread = AValue; }
  const std::string& NameSpaceURI() const { return FNameSpaceURI; }
  void SetNameSpaceURI(std::string_view AValue) { FNameSpaceURI = AValue; }
  // The CA certificates the server of an HTTPS request must be verified
  // with: a file (PEM certificates, or one DER certificate) or a folder of
  // them. Empty, the default: the server is not verified.
  const std::string& CertificadosCA() const { return FCertificadosCA; }
  void SetCertificadosCA(std::string_view AValue) { FCertificadosCA = AValue; }
  // The most bytes of an answer the transports read (64 MiB unless set; 0
  // or less sets the default again). A larger answer ends the request with
  // MensagemRespostaExcedida and keeps nothing of it.
  int64_t TamanhoMaximoResposta() const { return FTamanhoMaximoResposta; }
  void SetTamanhoMaximoResposta(int64_t AValue);
  // Present the certificate in HTTPS requests, and load it before a send.
  bool UseCertificateHTTP() const { return FUseCertificateHTTP; }
  void SetUseCertificateHTTP(bool AValue) { FUseCertificateHTTP = AValue; }
  const TDFeSSLAntesDeAssinar& AntesDeAssinar() const { return FAntesDeAssinar; }
  void SetAntesDeAssinar(TDFeSSLAntesDeAssinar AValue) { FAntesDeAssinar = std::move(AValue); }

  // --- The certificate ----------------------------------------------------------------------

  bool CertificadoLido() const { return FSSLCryptClass->CertificadoLido(); }
  // Loads the certificate when none is loaded.
  const TCertContextWinApi* CertContextWinApi();
  // Each loads the certificate first when none has been read.
  std::string CertNumeroSerie() { return FSSLCryptClass->CertNumeroSerie(); }
  TDateTime CertDataVenc() { return FSSLCryptClass->CertDataVenc(); }
  std::string CertCertificadora() { return FSSLCryptClass->CertCertificadora(); }
  std::string CertIssuerName() { return FSSLCryptClass->CertIssuerName(); }
  std::string CertSubjectName() { return FSSLCryptClass->CertSubjectName(); }
  std::string CertRazaoSocial() { return FSSLCryptClass->CertRazaoSocial(); }
  std::string CertCNPJ() { return FSSLCryptClass->CertCNPJ(); }
  TSSLTipoCertificado CertTipo() { return FSSLCryptClass->CertTipo(); }
  TDadosCertificado& DadosCertificado() const { return FSSLCryptClass->DadosCertificado(); }
  TListaCertificados& ListaCertificados() const { return FSSLCryptClass->ListaCertificados(); }

  void CarregarCertificado() { FSSLCryptClass->CarregarCertificado(); }
  void CarregarCertificadoSeNecessario() { FSSLCryptClass->CarregarCertificadoSeNecessario(); }
  void DescarregarCertificado() { FSSLCryptClass->DescarregarCertificado(); }
  void LerCertificadosStore() { FSSLCryptClass->LerCertificadosStore(); }
  // The chosen serial number, whose certificate is then loaded; empty when
  // nothing was chosen.
  std::string SelecionarCertificado();
  // Unloads; reads a certificate without its key from Base64 DER data. False
  // for empty data.
  virtual bool CarregarCertificadoPublico(std::string_view DadosX509Base64);
  // When the document's CNPJ and the certificate's both have 14 digits: an
  // invalid document CNPJ, or another company root, raises EQuilDFeException.
  void ValidarCNPJCertificado(std::string_view CNPJDocumento);

  // --- Signatures, schemas, digests ---------------------------------------------------------

  // The signed text. A hook that changes the text signs instead of the
  // provider; the provider's result keeps the UTF-8 declaration it was given.
  std::string Assinar(std::string_view ConteudoXML, std::string_view docElement, std::string_view infElement,
                      std::string_view SignatureNode = "", std::string_view SelectionNamespaces = "",
                      std::string_view IdSignature = "", std::string_view IdAttr = "",
                      std::string_view IdSignatureValue = "");
  bool Validar(std::string_view ConteudoXML, std::string_view ArqSchema, std::string& MsgErro);
  bool VerificarAssinatura(std::string_view ConteudoXML, std::string& MsgErro, std::string_view infElement,
                           std::string_view SignatureNode = "", std::string_view SelectionNamespaces = "",
                           std::string_view IdSignature = "", std::string_view IdAttr = "");

  // The digest (or with Assina the signature) of the data, in upper-case
  // hexadecimal, Base64 on one line, or raw bytes.
  TByteString CalcHash(TStream* AStream, TSSLDgst Digest, TSSLHashOutput ModoSaida = TSSLHashOutput::outHexa,
                       bool Assina = false);
  TByteString CalcHash(std::string_view BinaryString, TSSLDgst Digest,
                       TSSLHashOutput ModoSaida = TSSLHashOutput::outHexa, bool Assina = false);
  TByteString CalcHash(const TStrings& AStringList, TSSLDgst Digest, TSSLHashOutput ModoSaida = TSSLHashOutput::outHexa,
                       bool Assina = false);
  TByteString CalcHashArquivo(const std::string& NomeArquivo, TSSLDgst Digest,
                              TSSLHashOutput ModoSaida = TSSLHashOutput::outHexa, bool Assina = false);
  // With Assinado, Hash is a signature of the data by the certificate;
  // otherwise it holds the data's raw digest somewhere within it.
  bool ValidarHash(TStream* AStream, TSSLDgst Digest, std::string_view Hash, bool Assinado = false);
  bool ValidarHash(std::string_view BinaryString, TSSLDgst Digest, std::string_view Hash, bool Assinado = false);
  bool ValidarHash(const TStrings& AStringList, TSSLDgst Digest, std::string_view Hash, bool Assinado = false);
  // HMAC (RFC 2104) of the data under the key, raw. Keys longer than the
  // digest's block (128 bytes for SHA-512, 16 for MD2, 64 for the others)
  // are hashed first, and the pads have the block's length.
  TByteString CalcHMAC(std::string_view BinaryString, std::string_view AKey, TSSLDgst Digest);

  // --- HTTP --------------------------------------------------------------------------------

  // The answer's bytes, unchanged, to the body's bytes (GET without a body).
  // Loads the certificate first when UseCertificateHTTP. Sends are serialised;
  // with TimeOutPorThread the send runs on a worker the caller gives up by
  // the rule the request itself keeps: the bound of its progress once it
  // runs, TimeOut milliseconds before. Either way the facade's codes
  // (HTTPResultCode, InternalErrorCode), the answer's head and whether the
  // request had left are the request's, and a request that ran out of time
  // raises EQuilDFeExceptionTimeOut (on the worker's path with
  // MensagemTempoEsgotado, whichever side saw it first); another failure of
  // the worker comes back as "Erro na thread de envio: " and its message,
  // and an empty answer it brought as an empty answer.
  std::string Enviar(std::string_view ConteudoXML, std::string_view AURL, std::string_view ASoapAction,
                     std::string_view AMimeType = "", std::string_view AAuthorizationHeader = "",
                     bool AValidateReturnCode = true);
  // Neither takes the send lock nor checks the status.
  void HTTPMethod(std::string_view AMethod, std::string_view AURL);
  TByteString HTTPGet(std::string_view AURL);
  TByteString HTTPPost(std::string_view ADataToSend, std::string_view AURL);
  // The codes of the transport's last request.
  int HTTPResultCode() const { return FSSLHttpClass->HTTPResultCode(); }
  int InternalErrorCode() const { return FSSLHttpClass->InternalErrorCode(); }

  TDFeSSLCryptClass& SSLCryptClass() const { return *FSSLCryptClass; }
  TDFeSSLHttpClass& SSLHttpClass() const { return *FSSLHttpClass; }
  TDFeSSLXmlSignClass& SSLXmlSignClass() const { return *FSSLXmlSignClass; }

private:
  friend class detail::TDFeSendThread;

  struct TFabricas {
    std::map<TSSLCryptLib, TFabricaDFeSSLCrypt> Crypt;
    std::map<TSSLHttpLib, TFabricaDFeSSLHttp> Http;
    std::map<TSSLXmlSignLib, TFabricaDFeSSLXmlSign> XmlSign;
  };
  struct TCopiaParaEnvio {};

  // The settings, certificate sources and providers' classes of AOrigem,
  // sharing its send lock, for a send on a worker thread.
  TDFeSSL(const TDFeSSL& AOrigem, TCopiaParaEnvio);

  // The defaults, with the three base providers.
  void Clear();
  void DescarregarSeLido();
  // A certificate source set to AValue: a non-empty one empties the others
  // and unloads a loaded certificate.
  void TrocarFonte(std::string& AFonte, std::string_view AValue, std::initializer_list<std::string*> AOutras);
  // Waits for the workers given up before that have ended since.
  void RecolherEnviosTerminados();

  TFabricas FFabricas;
  TDFeSSLAntesDeAssinar FAntesDeAssinar;
  std::string FURLPFX;
  std::string FArquivoPFX;
  TByteString FDadosPFX;
  std::string FNameSpaceURI;
  std::string FNumeroSerie;
  std::string FProxyHost;
  std::string FProxyPass;
  std::string FProxyPort;
  std::string FProxyUser;
  TSenhaEmbaralhada FSenha;
  std::unique_ptr<TDFeSSLCryptClass> FSSLCryptClass;
  TSSLCryptLib FSSLCryptLib = TSSLCryptLib::cryNone;
  std::unique_ptr<TDFeSSLHttpClass> FSSLHttpClass;
  TSSLHttpLib FSSLHttpLib = TSSLHttpLib::httpNone;
  std::unique_ptr<TDFeSSLXmlSignClass> FSSLXmlSignClass;
  TSSLXmlSignLib FSSLXmlSignLib = TSSLXmlSignLib::xsNone;
  TSSLType FSSLType = TSSLType::LT_TLSv1_2;
  TSSLStoreLocation FStoreLocation = TSSLStoreLocation::slCurrentUser;
  std::string FStoreName;
  std::string FCertificadosCA;
  int64_t FTamanhoMaximoResposta = kTamanhoMaximoRespostaPadrao;
  int FTimeOut = 0;
  bool FTimeOutPorThread = false;
  bool FUseCertificateHTTP = true;
  TSSLDgst FSSLDgst = TSSLDgst::dgstSHA1;
  // Shared with the workers, which may outlive a send the caller gave up.
  std::shared_ptr<std::mutex> FHttpSendCriticalSection;
  std::vector<std::unique_ptr<detail::TDFeSendThread>> FEnviosAbandonados;
};

}  // namespace quil
