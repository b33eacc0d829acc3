#pragma once
// The library's HTTP component: one request at a time through an owned
// THTTPSend, with path and query parameters appended to the URL, optional
// Accept-Encoding and decompression of the answer, redirects, client
// certificates for mutual TLS (PFX, PEM or DER, as data or files), the
// system proxy, a leveled request log, and EQuilHTTPError for any final
// status outside 2xx or an answer whose framing was refused. Web clients of the library (the municipality lookup)
// derive from it.
//
// Thread rule: one request at a time per component.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/util/QuilBase.h"
#include "foundation/util/QuilUtilFiles.h"
#include "net/http/HttpSend.h"

namespace quil {

enum THttpContentEncodingCompress { ecGzip, ecCompress, ecDeflate };
using THttpContentsEncodingCompress = std::set<THttpContentEncodingCompress>;

// The schemes an absolute location may start with.
inline constexpr std::array<std::string_view, 3> cHTTPProtocols = {"http", "https", "ftp"};

// Called just before a request is sent; the handler may change the URL.
using TQuilOnAntesAbrirHTTP = std::function<void(std::string& AURL)>;

// A final status outside 2xx; the message carries status, socket error, URL
// and the start of the answer.
QUIL_DECLARE_EXCEPTION(EQuilHTTPError, Exception)

// Query parameters as name=value lines.
class TQuilHTTPQueryParams : public TStringList {
public:
  // name=value pairs, both URL-encoded, joined by "&"; entries without a
  // name are left out.
  std::string GetAsURL() const;
  // Fills the list from a query text (a leading "?" is dropped).
  void SetAsURL(std::string_view Value);
};

class TQuilHTTP : public TQuilComponent {
public:
  explicit TQuilHTTP(TComponent* AOwner = nullptr);
  ~TQuilHTTP() override;

  // Whether the request carries the PFX, the certificate and the private
  // key; a derived component may decide per method and URL.
  virtual bool VerificarSeIncluiPFX(std::string_view Method, std::string_view AURL);
  virtual bool VerificarSeIncluiCertificado(std::string_view Method, std::string_view AURL);
  virtual bool VerificarSeIncluiChavePrivada(std::string_view Method, std::string_view AURL);
  // The answer is UTF-8 by its Content-Type (a JSON type always is,
  // whatever charset it names), its XML declaration or its HTML head.
  virtual bool GetRespIsUTF8();
  // Empties the client, then GET.
  virtual void HTTPGet(std::string_view AURL);
  // POST with whatever body the client holds.
  virtual void HTTPPost(std::string_view AURL);
  // Empties the client, then POST with APostData as the body.
  virtual void HTTPPost(std::string_view AURL, std::string_view APostData);
  // One request with the component's parameters, credentials and redirects;
  // EQuilHTTPError for a final status outside 200-299, for an answer
  // whose framing the client refused ("Resposta HTTP com ..."), for one
  // labelled compressed that is not, for one not read whole, and for a
  // request that got no answer at all (no HTTP status then: why it got
  // none, and whether the request had left whole).
  virtual void HTTPMethod(std::string_view Method, std::string_view AURL);
  void HTTPPut(std::string_view AURL);

  // Forgets the parameters, the client's headers and credentials, and the
  // last answer.
  void LimparHTTP();
  // Trimmed, reduced to the ANSI code page and URL-encoded.
  std::string AjustaParam(std::string_view AParam);
  // The proxy of the environment (http_proxy, else HTTP_PROXY) into the
  // proxy properties; all empty without one.
  void LerConfiguracoesProxy();
  // The value of the first response header of that name (the name given
  // with its colon, any letter case); empty when there is none.
  std::string GetHeaderValue(std::string_view AValue);

  const std::string& ArqLOG() const { return fArqLOG; }
  void SetArqLOG(std::string Value) { fArqLOG = std::move(Value); }
  const std::string& ArquivoCertificado() const { return fArquivoCertificado; }
  void SetArquivoCertificado(std::string_view Value);
  const std::string& ArquivoChavePrivada() const { return fArquivoChavePrivada; }
  void SetArquivoChavePrivada(std::string_view Value);
  const std::string& ArquivoPFX() const { return fArquivoPFX; }
  void SetArquivoPFX(std::string_view Value);
  const std::string& Certificado() const { return fCertificado; }
  void SetCertificado(std::string Value);
  const std::string& ChavePrivada() const { return fChavePrivada; }
  void SetChavePrivada(std::string Value);
  const std::string& PFX() const { return fPFX; }
  void SetPFX(std::string Value);
  // The key password, kept scrambled in memory.
  std::string SenhaPFX() const;
  void SetSenhaPFX(std::string_view Value);
  int HTTPResultCode() const { return fHTTPResultCode; }
  uint8_t NivelLog() const { return fNivelLog; }
  void SetNivelLog(uint8_t Value) { fNivelLog = Value; }
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int Value) { FTimeOut = Value; }
  THTTPSend& HTTPSend() { return *fHTTPSend; }
  // The answer's body, decompressed when it came compressed.
  const std::string& HTTPResponse() const { return fHTTPResponse; }
  TStringList& URLPathParams() { return fURLPathParams; }
  TQuilHTTPQueryParams& URLQueryParams() { return fURLQueryParams; }
  const THttpContentsEncodingCompress& ContentsEncodingCompress() const { return fContenstEncodingCompress; }
  void SetContentsEncodingCompress(THttpContentsEncodingCompress Value) { fContenstEncodingCompress = Value; }
  // The URL of the request in progress (or the last one).
  const std::string& URL() const { return fURL; }
  bool RespIsUTF8() { return GetRespIsUTF8(); }
  const std::string& ProxyHost() const { return fHTTPSend->ProxyHost(); }
  void SetProxyHost(std::string Value) { fHTTPSend->SetProxyHost(std::move(Value)); }
  const std::string& ProxyPort() const { return fHTTPSend->ProxyPort(); }
  void SetProxyPort(std::string Value) { fHTTPSend->SetProxyPort(std::move(Value)); }
  const std::string& ProxyUser() const { return fHTTPSend->ProxyUser(); }
  void SetProxyUser(std::string Value) { fHTTPSend->SetProxyUser(std::move(Value)); }
  const std::string& ProxyPass() const { return fHTTPSend->ProxyPass(); }
  void SetProxyPass(std::string Value) { fHTTPSend->SetProxyPass(std::move(Value)); }

  TQuilGravarLog OnQuandoGravarLog;
  TQuilOnAntesAbrirHTTP OnAntesAbrirHTTP;

protected:
  // Hands the client credentials to the TLS plug-in, which loads them when
  // TLS starts.
  void ConfigurarAutenticacao_mTLS(std::string_view Method, std::string_view AURL);
  // Writes Msg when NivelLog reaches Level: to the handler, else to ArqLOG.
  void RegistrarLog(std::string_view Msg, int Level);
  // A line of Level would be written somewhere.
  bool ToLog(int Level) const;

  std::string fArqLOG;
  TLogFile fLog;
  std::string fArquivoCertificado;
  std::string fArquivoChavePrivada;
  std::string fArquivoPFX;
  std::string fCertificado;
  std::string fChavePrivada;
  int fHTTPResultCode = 0;
  uint8_t fNivelLog = 0;
  std::string fPFX;
  int FTimeOut = 90000;
  // Before the client, which writes into it.
  TMemoryStream fHttpRespStream;
  std::unique_ptr<THTTPSend> fHTTPSend;
  std::string fHTTPResponse;
  TStringList fURLPathParams;
  TQuilHTTPQueryParams fURLQueryParams;
  THttpContentsEncodingCompress fContenstEncodingCompress;
  // The password scrambled with fK, a key taken from the time of day.
  std::string fSenhaPFX;
  std::string fK;
  std::string fURL;
};

// --- URL and header routines ------------------------------------------------------------

// Everything up to and including the last "/".
std::string GetURLBasePath(std::string_view URL);
// Scheme and authority without a trailing "/" ("https://host:8443").
std::string GetURLRoot(std::string_view URL);
// "//host...", "<scheme>://..." for a scheme of cHTTPProtocols (any case),
// or "www....".
bool LocationIsAbsoluteURL(std::string_view Location);
// "/path" (but not "//").
bool LocationIsRelativeURLAbsolutePath(std::string_view Location);
std::string URLWithDelim(std::string_view URL);
std::string URLWithoutDelim(std::string_view URL);
// The trimmed value of the first line starting with the trimmed AValue (any
// letter case); empty for an empty AValue or no such line.
std::string GetHeaderValue(std::string_view AValue, const TStrings& AStringList);
// Content-Encoding names gzip, compress or deflate.
bool ContentIsCompressed(const TStrings& AHeader);
// The whole stream, decompressed when it is gzip, zlib or zip data; a
// corrupt stream raises the decompressor's error, and so does one that
// unpacks to more than ALimite bytes (0: no bound), before it takes more.
std::string DecompressStream(TStream& AStream, int64_t ALimite = 0);
// The same for bytes in hand.
std::string DecompressBytes(std::string Data, int64_t ALimite = 0);
std::string ContentEncodingCompressToString(THttpContentEncodingCompress Value);

}  // namespace quil
