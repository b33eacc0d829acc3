#pragma once
// What stands behind the security facade (DFeSSL.h): the provider choices,
// the data of one certificate and a list of them, and the three provider
// bases the facade forwards to: certificates, digests and signatures
// (TDFeSSLCryptClass), HTTP transport (TDFeSSLHttpClass) and XML signature
// (TDFeSSLXmlSignClass). Each base does what a facade without that provider
// does: it raises "not supported" for what needs a real provider. Concrete
// providers live in security/ and reach a facade through its table of makers.
//
// A provider reads the facade's settings back through its reference to it;
// it lives as long as the facade keeps it, which is until the kind changes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Object.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Types.h"
#include "foundation/util/QuilBase.h"
#include "net/socket/BlockSocket.h"

namespace quil {

// Provider presets and the three providers; the ordinals are stored in
// configuration files.
enum class TSSLLib : std::uint8_t { libNone, libOpenSSL, libCapicom, libCapicomMorvanSoap, libWinCrypt, libCustom };
enum class TSSLCryptLib : std::uint8_t { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };
enum class TSSLHttpLib : std::uint8_t { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum class TSSLXmlSignLib : std::uint8_t { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };

enum class TSSLDgst : std::uint8_t { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };
enum class TSSLHashOutput : std::uint8_t { outHexa, outBase64, outBinary };
enum class TSSLStoreLocation : std::uint8_t { slMemory, slLocalMachine, slCurrentUser, slActiveDirectory, slSmartCard };
enum class TSSLTipoCertificado : std::uint8_t { tpcDesconhecido, tpcA1, tpcA3 };

class TDFeSSL;
// The platform's certificate context (platform/win/): opaque here. The
// providers that make one and the transports that present one know it.
class TCertContextWinApi;

// --- Certificate sources shared by the facade and the certificate configuration ------

// A password held only scrambled, under a key taken from the time of day at
// which it was set.
class TSenhaEmbaralhada {
public:
  // The clear password.
  TByteString Valor() const;
  // False (nothing changes) when the key exists and the password is the one
  // held; otherwise a new key and the password scrambled under it.
  bool Definir(std::string_view AValor);

private:
  TByteString FSenha;
  TByteString FK;
};

// A serial number as it is kept: without blanks, upper-cased, trimmed.
std::string NumeroSerieNormalizado(std::string_view AValor);

// --- The data of one certificate ---------------------------------------------------------

class TDadosCertificado : public TObject {
public:
  const std::string& ThumbPrint() const { return FThumbPrint; }
  void SetThumbPrint(std::string_view AValue) { FThumbPrint = AValue; }
  const std::string& Certificadora() const { return FCertificadora; }
  void SetCertificadora(std::string_view AValue) { FCertificadora = AValue; }
  const std::string& CNPJ() const { return FCNPJ; }
  void SetCNPJ(std::string_view AValue) { FCNPJ = AValue; }
  TDateTime DataVenc() const { return FDataVenc; }
  void SetDataVenc(TDateTime AValue) { FDataVenc = AValue; }
  const std::string& IssuerName() const { return FIssuerName; }
  // Also sets Certificadora: the text after "CN=" up to the first "RFB"
  // after it, else up to the first ",", else to the end; trimmed.
  void SetIssuerName(std::string_view AValue);
  const std::string& NumeroSerie() const { return FNumeroSerie; }
  void SetNumeroSerie(std::string_view AValue) { FNumeroSerie = AValue; }
  const std::string& RazaoSocial() const { return FRazaoSocial; }
  void SetRazaoSocial(std::string_view AValue) { FRazaoSocial = AValue; }
  const std::string& SubjectName() const { return FSubjectName; }
  // Also sets RazaoSocial (the text after "CN=" up to the first ":" after
  // it, else up to the first ",", else to the end) and CNPJ (the digits of
  // the 14 characters after that colon, kept when they are a valid CNPJ or
  // CPF).
  void SetSubjectName(std::string_view AValue);
  TSSLTipoCertificado Tipo() const { return FTipo; }
  void SetTipo(TSSLTipoCertificado AValue) { FTipo = AValue; }
  const std::string& DER64base() const { return FDER64base; }
  void SetDER64base(std::string_view AValue) { FDER64base = AValue; }
  TDateTime DataInicioValidade() const { return FDataInicioValidade; }
  void SetDataInicioValidade(TDateTime AValue) { FDataInicioValidade = AValue; }

  void Clear();

private:
  std::string FThumbPrint;
  std::string FCertificadora;
  std::string FCNPJ;
  TDateTime FDataVenc = 0;
  std::string FIssuerName;
  std::string FNumeroSerie;
  std::string FRazaoSocial;
  std::string FSubjectName;
  TSSLTipoCertificado FTipo = TSSLTipoCertificado::tpcDesconhecido;
  std::string FDER64base;
  TDateTime FDataInicioValidade = 0;
};

// The certificates of a store listing.
class TListaCertificados : public TQuilObjectList<TDadosCertificado> {
public:
  TListaCertificados() : TQuilObjectList(true) {}
  // An empty record, appended.
  TDadosCertificado* New();
  TDadosCertificado* Objects(int Index) const { return Items(Index); }
};

// --- Certificates, digests and signatures ---------------------------------------------

class TDFeSSLCryptClass : public TObject {
public:
  explicit TDFeSSLCryptClass(TDFeSSL& ADFeSSL);
  ~TDFeSSLCryptClass() override;
  TDFeSSLCryptClass(const TDFeSSLCryptClass&) = delete;
  TDFeSSLCryptClass& operator=(const TDFeSSLCryptClass&) = delete;

  // A new provider of this very class, bound to ADFeSSL.
  virtual std::unique_ptr<TDFeSSLCryptClass> Criar(TDFeSSL& ADFeSSL) const;

  // None in the base class.
  virtual const TCertContextWinApi* GetCertContextWinApi();
  // The facade's DadosPFX in the base class.
  virtual TByteString GetCertPFXData();
  // Reads the file into the facade's DadosPFX (emptying its other sources),
  // then loads those bytes.
  virtual void CarregarCertificadoDeArquivoPFX();
  // Downloads the facade's URLPFX unless its ArquivoPFX holds a good local
  // copy (more than 15 days left, or a file of today), then loads it.
  virtual void CarregarCertificadoDeURLPFX();
  virtual void CarregarCertificadoDeDadosPFX();
  virtual void CarregarCertificadoDeNumeroSerie();
  virtual void LerInfoCertificadoCarregado();
  // Empties the certificate record and the list.
  virtual void Clear();
  virtual std::string Versao();
  // The raw digest of the whole stream, or with Assina its signature with
  // the loaded private key.
  virtual TByteString CalcHash(TStream& AStream, TSSLDgst Digest, bool Assina);
  // With Assinado, Hash is a signature checked with the loaded certificate;
  // otherwise Hash holds the stream's digest somewhere within it.
  virtual bool ValidarHash(TStream& AStream, TSSLDgst Digest, std::string_view Hash, bool Assinado);
  virtual void DescarregarCertificado();
  // The serial number chosen, empty when nothing was.
  virtual std::string SelecionarCertificado();
  virtual void LerCertificadosStore();
  // True when the certificate was read; it does not count as loaded.
  virtual bool CarregarCertificadoPublico(std::string_view DadosX509Base64);

  // Unloads, then loads from the first source of the facade that is set:
  // URLPFX, DadosPFX, ArquivoPFX, NumeroSerie.
  void CarregarCertificado();
  void CarregarCertificadoSeNecessario();
  // Loads when the record has no serial number yet.
  void CarregarCertificadoSeVazio();

  const TCertContextWinApi* CertContextWinApi();
  TByteString CertPFXData() { return GetCertPFXData(); }
  bool CertificadoLido() const { return FpCertificadoLido; }
  // Each loads the certificate first when the record has no serial number.
  std::string CertNumeroSerie();
  std::string CertIssuerName();
  std::string CertCertificadora();
  TDateTime CertDataVenc();
  std::string CertSubjectName();
  std::string CertRazaoSocial();
  std::string CertCNPJ();
  TSSLTipoCertificado CertTipo();
  TDadosCertificado& DadosCertificado() const { return *FpDadosCertificado; }
  TListaCertificados& ListaCertificados() const { return *FpListaCertificados; }

protected:
  // EQuilDFeException: the operation's name in quotes, " não suportado em: "
  // and this object's class.
  [[noreturn]] void NaoSuportado(std::string_view AOperacao) const;

  TDFeSSL& FpDFeSSL;
  std::unique_ptr<TDadosCertificado> FpDadosCertificado;
  std::unique_ptr<TListaCertificados> FpListaCertificados;
  bool FpCertificadoLido = false;
};

// --- HTTP transport ---------------------------------------------------------------------

// The internal codes of a request that ran out of time: the socket layer's
// and the request engines'.
inline constexpr int kErroTempoEsgotado = 10060;
inline constexpr int kErroTempoEsgotadoDaPlataforma = 12002;
inline bool ErroDeTempoEsgotado(int ACodigo) {
  return ACodigo == kErroTempoEsgotado || ACodigo == kErroTempoEsgotadoDaPlataforma;
}

class TDFeSSLHttpClass : public TObject {
public:
  explicit TDFeSSLHttpClass(TDFeSSL& ADFeSSL);
  ~TDFeSSLHttpClass() override;
  TDFeSSLHttpClass(const TDFeSSLHttpClass&) = delete;
  TDFeSSLHttpClass& operator=(const TDFeSSLHttpClass&) = delete;

  // A new transport of this very class, bound to ADFeSSL and cleared.
  virtual std::unique_ptr<TDFeSSLHttpClass> Criar(TDFeSSL& ADFeSSL) const;

  // Empties DataResp and both codes.
  virtual void ConfigConnection();
  virtual std::string GetLastErrorDesc();
  // Sends DataReq with Method to URL (headers from HeaderReq, MimeType and
  // SoapAction) and fills DataResp, HeaderResp and both codes. The base only
  // prepares the connection.
  virtual void Execute();
  // Makes a running Execute return; called from another thread.
  virtual void Abortar();
  // The bound of the progress of the request in flight, which a caller on
  // another thread holds it to; none for a transport that keeps none.
  virtual std::shared_ptr<const TProgressBound> Progresso() const { return nullptr; }
  // The last (or running) request had left whole when it ended: a failure
  // may have come after the server took it.
  bool RequisicaoEnviada() const {
    if (FEnviadaPorOutro) return *FEnviadaPorOutro;
    const std::shared_ptr<const TProgressBound> progresso = Progresso();
    return progresso && progresso->RequestSent();
  }
  // The internal code this transport gives a request that ran out of time.
  virtual int CodigoTempoEsgotado() const { return kErroTempoEsgotado; }
  // What a request that another transport of this class made, for this
  // one's owner, ended with: the codes, the answer's head and body, the
  // address and whether the request had left whole, as if this transport
  // had made it (ARequisicaoEnviada for the last).
  void TomarResultado(const TDFeSSLHttpClass& AOutro);
  // A request that another transport of this class made for this one's
  // owner (AOutro, once it ended; none when it did not) ran out of time:
  // what it ended with, as TomarResultado takes it (none: no status, no
  // head), but the time-out's code, no answer, and ARequisicaoEnviada.
  void TomarTempoEsgotado(const TDFeSSLHttpClass* AOutro, std::string_view AURL, bool ARequisicaoEnviada);

  // Empties the streams and headers; codes 0; URL, Method, SoapAction and
  // MimeType empty.
  void Clear();
  void HTTPMethod(std::string_view AMethod, std::string_view AURL);
  // POST of the body's bytes (GET when it is empty) and the answer's bytes.
  // A failure, or with AValidateReturnCode a status outside 200-202, raises
  // EQuilDFeException with MensagemDeFalha; one that ran out of time (an
  // internal code of ErroDeTempoEsgotado), EQuilDFeExceptionTimeOut.
  std::string Enviar(std::string_view ConteudoXML, std::string_view AURL, std::string_view ASoapAction,
                     std::string_view AMimeType, std::string_view AAuthorizationHeader, bool AValidateReturnCode);

  TMemoryStream& DataReq() { return FDataReq; }
  TMemoryStream& DataResp() { return FDataResp; }
  THttpHeader& HeaderReq() { return FHeaderReq; }
  THttpHeader& HeaderResp() { return FHeaderResp; }
  const std::string& URL() const { return FURL; }
  void SetURL(std::string_view AValue) { FURL = AValue; }
  const std::string& Method() const { return FMethod; }
  void SetMethod(std::string_view AValue) { FMethod = AValue; }
  const std::string& SoapAction() const { return FSoapAction; }
  void SetSoapAction(std::string_view AValue) { FSoapAction = AValue; }
  const std::string& MimeType() const { return FMimeType; }
  void SetMimeType(std::string_view AValue) { FMimeType = AValue; }
  int HTTPResultCode() const { return FpHTTPResultCode; }
  int InternalErrorCode() const { return FpInternalErrorCode; }
  std::string LastErrorDesc() { return GetLastErrorDesc(); }

protected:
  // What a failed request raises: "Erro Interno: " and the internal code;
  // "Erro HTTP: " and the status only when there is one and it is the
  // failure (AEnviado: the request went and came back, and its status was
  // refused; otherwise one outside 2xx), never a status no server gave
  // (0) nor a success; "URL: " and the address; LastErrorDesc when it
  // says something; kRequisicaoEnviada when no answer came back after the
  // request had left whole; and what came of the answer
  // (TrechoDaResposta), a line each.
  std::string MensagemDeFalha(bool AEnviado);

  TDFeSSL& FpDFeSSL;
  TMemoryStream FDataResp;
  TMemoryStream FDataReq;
  THttpHeader FHeaderReq;
  THttpHeader FHeaderResp;
  std::string FURL;
  std::string FMethod;
  std::string FMimeType;
  std::string FSoapAction;
  int FpHTTPResultCode = 0;
  int FpInternalErrorCode = 0;
  // Whether the request TomarResultado took had left whole; none for this
  // transport's own requests.
  std::optional<bool> FEnviadaPorOutro;
};

// --- XML signature ---------------------------------------------------------------------

class TDFeSSLXmlSignClass : public TObject {
public:
  explicit TDFeSSLXmlSignClass(TDFeSSL& ADFeSSL);
  ~TDFeSSLXmlSignClass() override;
  TDFeSSLXmlSignClass(const TDFeSSLXmlSignClass&) = delete;
  TDFeSSLXmlSignClass& operator=(const TDFeSSLXmlSignClass&) = delete;

  // A new provider of this very class, bound to ADFeSSL.
  virtual std::unique_ptr<TDFeSSLXmlSignClass> Criar(TDFeSSL& ADFeSSL) const;

  virtual std::string Assinar(std::string_view ConteudoXML, std::string_view docElement, std::string_view infElement,
                              std::string_view SignatureNode, std::string_view SelectionNamespaces,
                              std::string_view IdSignature, std::string_view IdAttr, std::string_view IdSignatureValue);
  virtual bool Validar(std::string_view ConteudoXML, std::string_view ArqSchema, std::string& MsgErro);
  virtual bool VerificarAssinatura(std::string_view ConteudoXML, std::string& MsgErro, std::string_view infElement,
                                   std::string_view SignatureNode, std::string_view SelectionNamespaces,
                                   std::string_view IdSignature, std::string_view IdAttr);

  // What the concrete signers share.
  // The empty signature block of the facade's digest, referring to the Id of
  // docElement, put just before the last end tag of docElement.
  std::string AdicionarSignatureElement(std::string_view ConteudoXML, bool AddX509Data, std::string_view docElement,
                                        std::string_view IdSignature, std::string_view IdAttr,
                                        std::string_view IdSignatureValue);
  // A signer's output cleaned: a declaration that is not UTF-8 dropped, no
  // line breaks, the certificate element (when X509DER is given, else only
  // the last one kept), no blanks in the key information.
  static std::string AjustarXMLAssinado(std::string_view ConteudoXML, std::string_view X509DER = "");
  // The digest named by the signature method of a signed text.
  static TSSLDgst GetSignDigestAlgorithm(std::string_view XML);

protected:
  TDFeSSL& FpDFeSSL;
};

}  // namespace quil
