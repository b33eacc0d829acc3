/*
 * Sends one HTTP request at a time through an owned client and ends either with a body in
 * fHTTPResponse or with EQuilHTTPError. The get, post and put calls all lead to HTTPMethod, which
 * builds the URL, hands over timeouts and credentials, follows redirects, checks the answer and
 * unpacks it. The client's header list is shared in both directions: it holds request headers
 * before a send and the answer's headers after it. The raw body arrives in fHttpRespStream and
 * moves from there to fHTTPResponse. Parameters, credentials and log settings must be in place
 * before the call, because HTTPMethod reads them as it runs.
 */
#include "net/http/QuilHTTP.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/codecs/Codecs.h"
#include "foundation/codecs/QuilCompress.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "foundation/util/SocketUtil.h"
#include "net/ssl/QuilOpenSSLUtils.h"

namespace quil {

namespace {

// Redirects followed after the first answer, at most.
constexpr int MaxFollowUps = 11;

// A 3xx code outside this list is not followed; HTTPMethod then treats it as a final status and
// raises, since it lies outside 200 to 299.
bool IsRedirect(int Code) { return Code == 301 || Code == 302 || Code == 303 || Code == 307; }

const char* ReasonName(THookSocketReason Reason) {
  switch (Reason) {
    case HR_ResolvingBegin:
      return "HR_ResolvingBegin";
    case HR_ResolvingEnd:
      return "HR_ResolvingEnd";
    case HR_SocketCreate:
      return "HR_SocketCreate";
    case HR_SocketClose:
      return "HR_SocketClose";
    case HR_Bind:
      return "HR_Bind";
    case HR_Connect:
      return "HR_Connect";
    case HR_CanRead:
      return "HR_CanRead";
    case HR_CanWrite:
      return "HR_CanWrite";
    case HR_Listen:
      return "HR_Listen";
    case HR_Accept:
      return "HR_Accept";
    case HR_ReadCount:
      return "HR_ReadCount";
    case HR_WriteCount:
      return "HR_WriteCount";
    case HR_Wait:
      return "HR_Wait";
    case HR_Error:
      return "HR_Error";
  }
  return "";
}

// The start of a body that 20 lines of at most 82 bytes can show, as text
// (bytes that are no UTF-8 read as Windows-1252, converted before the cut).
std::string MessageHead(std::string_view Body) { return TextExcerpt(Body, 20 * 82, true); }

// The server's reason phrase as a message quotes it.
constexpr size_t MaxQuotedReason = 200;

// Why an answer whose status came was not read whole.
std::string IncompleteAnswer(THTTPSend& Http) {
  // The client's own bounds are asked first, so an answer stopped for its size is reported as too
  // large and not as a timeout or a cut. The text continues a sentence that HTTPMethod begins with
  // "Resposta HTTP ".
  if (Http.BodyTooLarge()) return "excede o tamanho máximo de " + std::to_string(Http.MaxBodySize()) + " bytes";
  if (Http.HeadTooLarge()) return "com cabeçalhos maiores que " + std::to_string(THTTPSend::MaxHeadSize) + " bytes";
  const std::string got = std::to_string(Http.OutputDocument().Size());
  // A total is quoted only for a body sent without a transfer coding, as in "512 de 2048 bytes".
  // In the other cases just the received count is given.
  const std::string of = Http.TransferEncoding() == TE_IDENTITY && Http.Step() == THTTPStep::hsBody
                             ? got + " de " + std::to_string(Http.DownloadSize()) + " bytes"
                             : got + " bytes";
  if (Http.Sock().LastError() == WSAETIMEDOUT) return "sem progresso no tempo limite após " + of;
  return "interrompida após " + of;
}

// Why a request got no answer at all: no status line came.
std::string NoAnswer(THTTPSend& Http, std::string_view Host) {
  // The socket error is looked at before the step reached, because a timeout can strike at several
  // steps and says more than the step does. WSASYSNOTREADY is taken here as the sign of a failed
  // TLS start.
  const int error = Http.Sock().LastError();
  std::string why;
  if (error == WSAETIMEDOUT)
    why = "Tempo esgotado sem resposta HTTP de " + std::string(Host);
  else if (error == WSASYSNOTREADY)
    why = "Falha no TLS com " + std::string(Host);
  else if (Http.HeadTooLarge())
    why = "Resposta HTTP com cabeçalhos maiores que " + std::to_string(THTTPSend::MaxHeadSize) + " bytes";
  else if (Http.Step() == THTTPStep::hsConnect || Http.Step() == THTTPStep::hsNone)
    why = "Falha na conexão com " + std::string(Host);
  else if (Http.Step() == THTTPStep::hsSend)
    why = "Falha ao enviar a requisição a " + std::string(Host);
  else
    why = "Conexão encerrada por " + std::string(Host) + " sem resposta HTTP";
  // A request that had left whole may have been taken by the server: the
  // caller must not read the failure as "not sent".
  if (Http.Progress()->RequestSent()) why += " (a requisição foi enviada e pode ter sido recebida)";
  return why;
}

// The scheme of a URL ("https"), "http" when it names none.
std::string SchemeOf(std::string_view URL) {
  // Needed for locations such as "//host/x", which take over the scheme of the URL that
  // redirected.
  const size_t at = URL.find("://");
  return at == std::string_view::npos ? std::string("http") : std::string(URL.substr(0, at));
}

}  // namespace

// --- Query parameters ----------------------------------------------------------------------

std::string TQuilHTTPQueryParams::GetAsURL() const {
  std::string result;
  for (int i = 0; i < Count(); ++i) {
    const std::string name = Names(i);
    if (name.empty()) continue;
    // The separator depends on the text built so far and not on the index, so a skipped entry
    // leaves no stray "&": a=1, a nameless entry and b=2 give "a=1&b=2".
    if (!result.empty()) result += "&";
    result += EncodeURLElement(name) + "=" + EncodeURLElement(ValueFromIndex(i));
  }
  return result;
}

void TQuilHTTPQueryParams::SetAsURL(std::string_view Value) {
  // The new text replaces the list: after "?a=1&b=2" it holds just a=1 and b=2, whatever was there
  // before.
  Clear();
  std::string text = Trim(Value);
  if (!text.empty() && text[0] == '?') text.erase(0, 1);
  AddDelimitedTextToList(DecodeURL(text), U'&', *this);
}

// --- The component ---------------------------------------------------------------------------

TQuilHTTP::TQuilHTTP(TComponent* AOwner) : TQuilComponent(AOwner), fHTTPSend(std::make_unique<THTTPSend>()) {
  // The client writes each body straight into this member stream, and HTTPMethod reads it from
  // there. The hooks below capture this, which works because the component owns the client and so
  // outlives it.
  fHTTPSend->SetOutputStream(&fHttpRespStream);
  TTCPBlockSocket& sock = fHTTPSend->Sock();
  sock.SetOnAfterConnect([this](TObject*) { RegistrarLog("  Socket Connected", 4); });
  sock.SetOnCreateSocket([this](TObject*) { RegistrarLog("  Socket Created", 4); });
  sock.SetOnStatus([this](TObject*, THookSocketReason Reason, const std::string& Value) {
    // The level is tested before the text is built, since the socket reports status often and the
    // concatenation would be wasted when nothing is logged.
    if (ToLog(4)) RegistrarLog("  Socket Status: " + std::string(ReasonName(Reason)) + " - " + Value, 4);
  });
  sock.SetOnMonitor([this](TObject*, bool Writing, const void*, int Len) {
    if (ToLog(4))
      RegistrarLog("  Socket Monitor, Writing:" + std::string(Writing ? "Yes" : "No") + ", Len:" + std::to_string(Len),
                   4);
  });
}

// Members are destroyed in reverse order of declaration, so the client goes while the stream, the
// log fields and the log handler that its hooks use still exist. Moving fHTTPSend above them in
// the class would break this.
TQuilHTTP::~TQuilHTTP() = default;

// File name and data are two forms of the same credential, and setting one drops the other.
// Without that, data set earlier would win over a newer file name, because
// ConfigurarAutenticacao_mTLS prefers data. An empty value therefore clears both forms.
void TQuilHTTP::SetArquivoCertificado(std::string_view Value) {
  fArquivoCertificado = Trim(Value);
  fCertificado.clear();
}

void TQuilHTTP::SetArquivoChavePrivada(std::string_view Value) {
  fArquivoChavePrivada = Trim(Value);
  fChavePrivada.clear();
}

void TQuilHTTP::SetArquivoPFX(std::string_view Value) {
  fArquivoPFX = Trim(Value);
  fPFX.clear();
}

// The counterpart of the file setter: the data is kept exactly as given, untrimmed, and the file
// name is forgotten.
void TQuilHTTP::SetCertificado(std::string Value) {
  fCertificado = std::move(Value);
  fArquivoCertificado.clear();
}

void TQuilHTTP::SetChavePrivada(std::string Value) {
  fChavePrivada = std::move(Value);
  fArquivoChavePrivada.clear();
}

void TQuilHTTP::SetPFX(std::string Value) {
  fPFX = std::move(Value);
  fArquivoPFX.clear();
}

// StrCrypt undoes itself when run again with the same key, so fSenhaPFX can be read only together
// with the fK it was made with.
std::string TQuilHTTP::SenhaPFX() const { return StrCrypt(fSenhaPFX, fK); }

void TQuilHTTP::SetSenhaPFX(std::string_view Value) {
  // Under an unchanged key the same password scrambles to the same text, so setting it again
  // changes nothing. The test on fK lets the first call through, when there is no key yet.
  if (!fK.empty() && StrCrypt(Value, fK) == fSenhaPFX) return;
  // The key is the time as digits, for example "140509123" at 14:05:09.123. It must be replaced
  // before the next line uses it, or the stored text and the key would no longer match.
  fK = FormatDateTime("hhnnsszzz", Now());
  fSenhaPFX = StrCrypt(Value, fK);
}

// Callers use this to avoid building costly lines; RegistrarLog repeats the level test for those
// who call it directly.
bool TQuilHTTP::ToLog(int Level) const { return fNivelLog >= Level && (OnQuandoGravarLog || !fArqLOG.empty()); }

void TQuilHTTP::RegistrarLog(std::string_view Msg, int Level) {
  if (fNivelLog < Level) return;
  bool tratado = false;
  const std::string line(Msg);
  // The handler sees the line first and may set tratado to keep it out of the file. If it leaves
  // tratado false and ArqLOG is set, the line goes to both.
  if (OnQuandoGravarLog) OnQuandoGravarLog(line, tratado);
  if (tratado || fArqLOG.empty()) return;
  // A log file that takes no line is told once to the handler, and the
  // request goes on.
  fLog.Write(fArqLOG, FormatDateTime("dd/mm/yy hh:nn:ss:zzz", Now()) + " - " + line, OnQuandoGravarLog);
}

// The default ignores method and URL and says yes as soon as a PFX is set in either form. A yes
// here also means the separate certificate and key are not considered.
bool TQuilHTTP::VerificarSeIncluiPFX(std::string_view, std::string_view) {
  return !fPFX.empty() || !fArquivoPFX.empty();
}

bool TQuilHTTP::VerificarSeIncluiCertificado(std::string_view, std::string_view) {
  return !fCertificado.empty() || !fArquivoCertificado.empty();
}

bool TQuilHTTP::VerificarSeIncluiChavePrivada(std::string_view, std::string_view) {
  return !fChavePrivada.empty() || !fArquivoChavePrivada.empty();
}

// Fills the TLS settings in order of preference: a PFX first, otherwise the certificate, and the
// private key only along with a certificate. Within each, data in memory wins over a file name. It
// must run before the request is sent, since the connection is opened there.
void TQuilHTTP::ConfigurarAutenticacao_mTLS(std::string_view Method, std::string_view AURL) {
  TCustomSSL& ssl = fHTTPSend->Sock().SSL();
  // Data held in memory reaches the TLS settings in binary form: PEM text is converted and
  // anything else passes unchanged. File names are handed over as they are.
  const auto der = [](const std::string& Value) { return StringIsPEM(Value) ? ConvertPEMToASN1(Value) : Value; };
  const std::string senha = SenhaPFX();
  if (VerificarSeIncluiPFX(Method, AURL)) {
    if (!fPFX.empty())
      ssl.PFX = fPFX;
    else
      ssl.PFXfile = fArquivoPFX;
    // An empty password is not assigned, so KeyPassword then keeps the value it had.
    if (!senha.empty()) ssl.KeyPassword = senha;
  } else if (VerificarSeIncluiCertificado(Method, AURL)) {
    if (!fCertificado.empty())
      ssl.Certificate = der(fCertificado);
    else
      ssl.CertificateFile = fArquivoCertificado;
    if (VerificarSeIncluiChavePrivada(Method, AURL)) {
      if (!fChavePrivada.empty())
        ssl.PrivateKey = der(fChavePrivada);
      else
        ssl.PrivateKeyFile = fArquivoChavePrivada;
      if (!senha.empty()) ssl.KeyPassword = senha;
    }
  }
}

// Errors are checked in a fixed order: refused framing, no status, incomplete body, wrong
// compression label, and last the status itself. A 404 whose body was cut is thus reported as
// incomplete. The messages quote AURL, the URL the caller gave, while fURL moves on with
// parameters and redirects.
void TQuilHTTP::HTTPMethod(std::string_view Method, std::string_view AURL) {
  fHTTPResponse.clear();
  fURL = AURL;
  TStringList& headers = fHTTPSend->Headers();

  std::string acceptEncoding;
  // The order of the names is fixed here, whatever order they were chosen in. The first one brings
  // the header name with it, so gzip and deflate give "Accept-Encoding:gzip, deflate".
  for (THttpContentEncodingCompress e : {ecGzip, ecCompress, ecDeflate}) {
    if (!fContenstEncodingCompress.contains(e)) continue;
    acceptEncoding += (acceptEncoding.empty() ? "Accept-Encoding:" : ", ") + ContentEncodingCompressToString(e);
  }
  if (!acceptEncoding.empty()) headers.Add(acceptEncoding);

  // Each parameter becomes one path segment with exactly one slash before it: "/api" with "v1/"
  // and "42" becomes "/api/v1/42". The query text is joined after this, as it has to follow the
  // path.
  for (const std::string& param : fURLPathParams) fURL = URLWithDelim(fURL) + EncodeURLElement(URLWithoutDelim(param));
  const std::string query = fURLQueryParams.GetAsURL();
  if (!query.empty()) fURL += "?" + query;

  headers.Add("Accept-Charset: utf-8;q=*;q=0.7");
  // The handler runs after the parameters are appended and before the log line, the choice of
  // credentials and the send, so a URL it changes counts for all of them.
  if (OnAntesAbrirHTTP) OnAntesAbrirHTTP(fURL);
  RegistrarLog("HTTPMethod( " + std::string(Method) + ", URL: " + fURL + " )", 0);
  RegistrarLog(" - Req.Headers: " + headers.Text(), 3);

  TTCPBlockSocket& sock = fHTTPSend->Sock();
  // Zero or a negative value leaves the timeouts of the client and its socket as they are.
  if (FTimeOut > 0) {
    // Each wait, and the client's bound of the request's progress.
    fHTTPSend->SetTimeout(FTimeOut);
    sock.SetConnectionTimeout(FTimeOut);
    sock.SetNonblockSendTimeout(FTimeOut);
    sock.SetSocksTimeout(FTimeOut);
    sock.SetHTTPTunnelTimeout(FTimeOut);
  }

  ConfigurarAutenticacao_mTLS(Method, fURL);
  if (ToLog(4)) {
    const TCustomSSL& ssl = sock.SSL();
    // The private key itself never goes into a log file.
    RegistrarLog(CRLF + "Http.Sock.SSL.Certificate: " + ssl.Certificate + CRLF + "Http.Sock.SSL.PrivateKey: <" +
                     std::to_string(ssl.PrivateKey.size()) + " bytes>" + CRLF + "Http.Sock.SSL.CertificateFile: " +
                     ssl.CertificateFile + CRLF + "Http.Sock.SSL.PrivateKeyFile: " + ssl.PrivateKeyFile + CRLF,
                 4);
  }

  // Taken just before the send, because afterwards the same list holds the answer's headers. Each
  // redirect needs the original request headers back.
  const std::string requestHeaders = headers.Text();
  bool whole = fHTTPSend->HTTPMethod(Method, fURL);

  // A copy, since a redirect may turn the method into GET for the requests that follow.
  std::string method(Method);
  // With 11 redirects followed, at most 12 requests go out. If the last answer is still a
  // redirect, the loop ends and its 3xx status raises the error further down.
  for (int followUps = 0; IsRedirect(fHTTPSend->ResultCode()) && followUps < MaxFollowUps; ++followUps) {
    // Header names are compared in any letter case; a redirect without a
    // location is the answer itself.
    const std::string location = Trim(SeparateLeft(quil::GetHeaderValue("Location:", headers), ";"));
    if (location.empty()) break;
    if (LocationIsAbsoluteURL(location))
      fURL = location.starts_with("//") ? SchemeOf(fURL) + ":" + location : location;
    else if (LocationIsRelativeURLAbsolutePath(location))
      fURL = GetURLRoot(fURL) + location;
    else
      fURL = GetURLBasePath(fURL) + location;
    const int code = fHTTPSend->ResultCode();
    // A 303 makes any method a GET, while 301 and 302 do so only for POST. A 307 keeps the method,
    // and so does a 301 or 302 answering a PUT.
    if (code == 303 || ((code == 301 || code == 302) && SameText(method, "POST"))) method = "GET";
    fHTTPSend->Clear();
    // Without this the headers of the redirect answer would go out as request headers.
    headers.SetText(requestHeaders);
    whole = fHTTPSend->HTTPMethod(method, fURL);
  }

  fHTTPResultCode = fHTTPSend->ResultCode();
  RegistrarLog("  ResultCode: " + std::to_string(fHTTPResultCode) + " - " + fHTTPSend->ResultString(), 2);
  if (sock.LastError() != 0)
    RegistrarLog("  Sock.LastError: " + std::to_string(sock.LastError()) + " - " + sock.LastErrorDesc(), 4);
  // An answer whose framing was refused has no body anyone could vouch for.
  if (fHTTPSend->FramingFault() != THTTPFramingFault::hfNone) {
    const std::string message =
        "Resposta HTTP com " + fHTTPSend->FramingFaultText() + CRLF + "URL: " + std::string(AURL);
    RegistrarLog(message, 0);
    throw EQuilHTTPError(message);
  }
  // No status line came: there is no HTTP status to report, only why.
  if (!whole && !fHTTPSend->StatusReceived()) {
    // Zero tells a caller who catches the exception that no HTTP status exists, so no code from
    // elsewhere can be mistaken for one.
    fHTTPResultCode = 0;
    const std::string message = NoAnswer(*fHTTPSend, fHTTPSend->TargetHost() + ":" + fHTTPSend->TargetPort()) + CRLF +
                                "Socket Error: " + std::to_string(sock.LastError()) + " " + sock.LastErrorDesc() +
                                CRLF + "URL: " + std::string(AURL);
    fHttpRespStream.Clear();
    RegistrarLog(message, 0);
    throw EQuilHTTPError(message);
  }
  // An answer that came and was not read whole (cut by the server, past
  // its bound, or out of time) is no answer: none of it is handed on.
  if (!whole) {
    // Here a status did arrive, and fHTTPResultCode keeps it for the caller. The message is built
    // before the stream is emptied because it quotes how many bytes had come.
    const std::string message = "Resposta HTTP " + IncompleteAnswer(*fHTTPSend) + CRLF +
                                "Socket Error: " + std::to_string(sock.LastError()) + " " + sock.LastErrorDesc() +
                                CRLF + "URL: " + std::string(AURL);
    fHttpRespStream.Clear();
    RegistrarLog(message, 0);
    throw EQuilHTTPError(message);
  }

  // The list holds the answer's headers by now, so this reads the server's label and not what the
  // request asked for.
  if (ContentIsCompressed(headers)) {
    RegistrarLog("    Decompress Content", 3);
    // A body labelled compressed that is none is not the answer the label
    // says, nor one to hand on as it came.
    if (fHttpRespStream.Size() > 0 && DetectCompressType(fHttpRespStream) == ctUnknown) {
      // DecompressBytes would return such data unchanged, so the mismatch has to be caught here.
      // An empty body passes, as there is nothing to unpack.
      const std::string message = "Resposta HTTP com Content-Encoding \"" +
                                  TextExcerpt(quil::GetHeaderValue("Content-Encoding:", headers), MaxQuotedReason) +
                                  "\" que não está comprimida" + CRLF + "URL: " + std::string(AURL);
      fHttpRespStream.Clear();
      RegistrarLog(message, 0);
      throw EQuilHTTPError(message);
    }
    // The bound on the body also limits the unpacked size, so a small compressed answer cannot
    // grow past it.
    fHTTPResponse = DecompressStream(fHttpRespStream, fHTTPSend->MaxBodySize());
  } else {
    // Handed over, not copied: a body can be large.
    fHttpRespStream.TakeBytes(fHTTPResponse);
  }
  // Bodies can be large: they are copied into a line only when one is written.
  if (ToLog(3)) RegistrarLog("  Resp.Body: " + CRLF + fHTTPResponse, 3);

  // The status is judged only after the body is unpacked, so the message can quote readable text
  // and HTTPResponse still offers the whole error body after the exception.
  if (fHTTPResultCode < 200 || fHTTPResultCode >= 300) {
    const std::string message = "Erro HTTP: " + std::to_string(fHTTPResultCode) + " " +
                                TextExcerpt(fHTTPSend->ResultString(), MaxQuotedReason) + CRLF +
                                "Socket Error: " + std::to_string(sock.LastError()) + " " + sock.LastErrorDesc() +
                                CRLF + "URL: " + std::string(AURL) + CRLF + CRLF + "Resposta HTTP:" + CRLF +
                                AjustaLinhas(MessageHead(fHTTPResponse), 80, 20);
    RegistrarLog(message, 0);
    throw EQuilHTTPError(message);
  }
}

void TQuilHTTP::HTTPGet(std::string_view AURL) {
  // The client is emptied first so that a body left from an earlier request does not travel with
  // the GET.
  fHTTPSend->Clear();
  HTTPMethod("GET", AURL);
}

void TQuilHTTP::HTTPPost(std::string_view AURL) { HTTPMethod("POST", AURL); }

void TQuilHTTP::HTTPPost(std::string_view AURL, std::string_view APostData) {
  // This has to come before the body is written, or it would remove the body again. The call at
  // the end goes to the virtual one-argument form, so a derived class that overrides that one
  // covers both.
  fHTTPSend->Clear();
  fHTTPSend->Document().WriteBytes(APostData);
  if (ToLog(0)) RegistrarLog("Req.Body: " + std::string(APostData), 0);
  HTTPPost(AURL);
}

// Nothing is cleared here: the body is whatever the caller has put into the client's document
// beforehand.
void TQuilHTTP::HTTPPut(std::string_view AURL) { HTTPMethod("PUT", AURL); }

// HTTPMethod leaves the path and query parameters in place, so they are added again to the next
// URL unless this runs in between. Proxy, certificates, timeout and log settings are not touched.
void TQuilHTTP::LimparHTTP() {
  RegistrarLog("LimparHTTP", 3);
  fHTTPSend->Clear();
  fURLPathParams.Clear();
  fURLQueryParams.Clear();
  fHTTPSend->Headers().Clear();
  fHTTPSend->SetUserName({});
  fHTTPSend->SetPassword({});
  fHTTPResponse.clear();
  fHTTPResultCode = 0;
}

std::string TQuilHTTP::AjustaParam(std::string_view AParam) {
  const std::string value = Trim(AParam);
  // Conversion comes before encoding, so the escapes stand for code page bytes and not for UTF-8.
  // In Windows-1252, for instance, "é" is the single byte E9, where UTF-8 has C3 A9.
  return value.empty() ? value : EncodeURLElement(QuilStrToAnsi(value));
}

void TQuilHTTP::LerConfiguracoesProxy() {
  std::string host, port, user, pass;
  const char* env = std::getenv("http_proxy");
  // A lower-case variable that is set but empty counts as missing, and the upper-case one is
  // tried.
  if (!env || !*env) env = std::getenv("HTTP_PROXY");
  std::string proxy = env ? Trim(env) : std::string();
  // The environment names the proxy as a URL: the scheme and any path go,
  // and the credentials come from its user part.
  if (const size_t scheme = proxy.find("://"); scheme != std::string::npos) proxy.erase(0, scheme + 3);
  proxy = SeparateLeft(proxy, "/");
  // The last "@" is the divider, so one inside the password stays there: "ana:p@w@cache" splits
  // into "ana:p@w" and "cache".
  if (const size_t at = proxy.rfind('@'); at != std::string::npos) {
    const std::string userInfo = proxy.substr(0, at);
    proxy.erase(0, at + 1);
    // Decoding follows the split, so an escaped colon in the user name is not taken for the
    // divider.
    user = DecodeURL(SeparateLeft(userInfo, ":"));
    if (userInfo.find(':') != std::string::npos) pass = DecodeURL(SeparateRight(userInfo, ":"));
  }
  // Also accepts a list by protocol: "http=cache:3128;https=other:3129" is reduced to
  // "cache:3128".
  if (const size_t http = proxy.find("http="); http != std::string::npos)
    proxy = SeparateLeft(proxy.substr(http + 5), ";");
  if (!proxy.empty()) {
    host = SeparateLeft(proxy, ":");
    if (proxy.find(':') != std::string::npos) port = SeparateRight(proxy, ":");
  }
  SetProxyHost(host);
  SetProxyPort(port);
  SetProxyUser(user);
  SetProxyPass(pass);
}

std::string TQuilHTTP::GetHeaderValue(std::string_view AValue) {
  // Looks in the client's shared header list, so it finds the answer's headers only once a request
  // has been made; before that the list holds those of the request.
  return quil::GetHeaderValue(AValue, fHTTPSend->Headers());
}

bool TQuilHTTP::GetRespIsUTF8() {
  if (fHTTPResponse.empty()) return false;
  const std::string type = LowerCase(quil::GetHeaderValue("Content-Type:", fHTTPSend->Headers()));
  // JSON is UTF-8 whatever charset its type names.
  bool result = type.find("utf-8") != std::string::npos || type.find("json") != std::string::npos;
  // The header type decides first, and the body is inspected only when it does not settle the
  // matter. An "xhtml+xml" type also contains "html", so if its XML declaration does not say
  // UTF-8, the head is searched as well.
  if (!result && type.find("xhtml+xml") != std::string::npos) result = XmlEhUTF8(fHTTPResponse);
  if (!result && type.find("html") != std::string::npos) {
    // The tags are found in any letter case, as HTML allows.
    const std::string head = RetornarConteudoEntre(LowerCase(fHTTPResponse), "<head>", "</head>", false);
    result = head.find("charset=\"utf-8\"") != std::string::npos;
  }
  return result;
}

// --- URL and header routines ------------------------------------------------------------

std::string GetURLBasePath(std::string_view URL) {
  const size_t slash = URL.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(URL.substr(0, slash + 1));
}

std::string GetURLRoot(std::string_view URL) {
  const size_t scheme = URL.find("//");
  const size_t from = scheme == std::string_view::npos ? 0 : scheme + 2;
  std::string root(URL.substr(0, URL.find('/', from)));
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

bool LocationIsRelativeURLAbsolutePath(std::string_view Location) {
  // A lone "/" counts as a path; "//host" does not, because there a host follows.
  return Location.size() >= 1 && Location[0] == '/' && (Location.size() < 2 || Location[1] != '/');
}

bool LocationIsAbsoluteURL(std::string_view Location) {
  if (Location.starts_with("//")) return true;
  if (LocationIsRelativeURLAbsolutePath(Location)) return false;
  // The "://" is part of the comparison, so a relative name that merely begins with "http", such
  // as "httpdocs/x", is not taken for an absolute URL.
  for (std::string_view scheme : cHTTPProtocols)
    if (StartsText(std::string(scheme) + "://", Location)) return true;
  return Location.starts_with("www.");
}

std::string URLWithDelim(std::string_view URL) {
  std::string result = Trim(URL);
  // An existing slash is not doubled, and an empty text becomes "/".
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

std::string URLWithoutDelim(std::string_view URL) {
  std::string result = Trim(URL);
  while (!result.empty() && result.back() == '/') result.pop_back();
  return result;
}

std::string GetHeaderValue(std::string_view AValue, const TStrings& AStringList) {
  const std::string name = UpperCase(Trim(AValue));
  // Every line starts with an empty text, so without this test an empty name would return the
  // first line.
  if (name.empty()) return {};
  // This is a plain prefix match and the colon belongs to the name: asking for "Content-Type"
  // without it would return ": text/html". Only the comparison is in upper case; the value keeps
  // its own letter case.
  for (const std::string& line : AStringList)
    if (UpperCase(line).starts_with(name)) return Trim(std::string_view(line).substr(name.size()));
  return {};
}

bool ContentIsCompressed(const TStrings& AHeader) {
  const std::string encoding = GetHeaderValue("Content-Encoding:", AHeader);
  // The names are searched anywhere in the value, so "x-gzip" or a list of codings counts too.
  return encoding.find("gzip") != std::string::npos || encoding.find("compress") != std::string::npos ||
         encoding.find("deflate") != std::string::npos;
}

std::string DecompressStream(TStream& AStream, int64_t ALimite) {
  // Writing leaves the position behind the data, so reading has to go back to the start to get the
  // whole body.
  AStream.SetPosition(0);
  return DecompressBytes(AStream.ReadToEnd(), ALimite);
}

std::string DecompressBytes(std::string Data, int64_t ALimite) {
  // A bound on the body bounds what it unpacks to as well.
  const size_t limite = ALimite > 0 ? static_cast<size_t>(ALimite) : SIZE_MAX;
  // Fewer than four bytes are no compressed stream anyone can tell.
  const TCompressType type = Data.size() < 4 ? ctUnknown : DetectCompressType(Data);
  // Data that is not recognised as compressed comes back unchanged and raises no error; a caller
  // for whom that is wrong has to check first, as HTTPMethod does.
  if (type == ctUnknown) return Data;
  // A body whose check value does not match is corrupt, not an answer.
  return DeCompress(Data, limite);
}

// These texts go directly into the Accept-Encoding header, so they must remain the coding names
// that HTTP defines.
std::string ContentEncodingCompressToString(THttpContentEncodingCompress Value) {
  switch (Value) {
    case ecGzip:
      return "gzip";
    case ecCompress:
      return "compress";
    case ecDeflate:
      return "deflate";
  }
  return {};
}

}  // namespace quil
