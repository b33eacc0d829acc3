/*
 * Posts a request through a THTTPReqResp object and turns the outcome into the facade's codes and
 * messages. Execute takes the current object into FEmUso, ConfigConnection fills that one, and
 * OnBeforePost, called back by the request class, sets what must go on the request handle itself.
 * FIndyReqResp is shared between threads and guarded by FLock, while FEmUso belongs to the thread
 * of Execute and has no lock.
 */
#include "security/DFeHttpIndy.h"

#include "foundation/runtime/Utf8.h"
#include "net/socket/BlockSocket.h"
#include "net/socket/SocketApi.h"
#include "nfe/component/DFeException.h"
#include "platform/win/HTTPReqResp.h"
#include "platform/win/WinBase.h"
#include "platform/win/WinCrypt.h"

namespace quil {

namespace {

// Names the refused option and adds the system's error number, so a failure among several settings
// can be told apart.
void Ajustar(HINTERNET AHandle, uint32_t AOpcao, const void* ABuffer, uint32_t ATamanho, std::string_view ANome) {
  if (!InternetSetOption(AHandle, AOpcao, ABuffer, ATamanho))
    throw EQuilDFeException("Erro ao ajustar " + std::string(ANome) + ": " + std::to_string(GetLastError()));
}

}  // namespace

// The request object exists from the start, and Abortar only ever swaps it for a new one, so the
// other methods use it without a null check.
TDFeHttpIndy::TDFeHttpIndy(TDFeSSL& ADFeSSL)
    : TDFeSSLHttpClass(ADFeSSL), FIndyReqResp(std::make_shared<THTTPReqResp>()) {}

TDFeHttpIndy::~TDFeHttpIndy() = default;

std::unique_ptr<TDFeSSLHttpClass> TDFeHttpIndy::Criar(TDFeSSL& ADFeSSL) const {
  return std::make_unique<TDFeHttpIndy>(ADFeSSL);
}

std::shared_ptr<THTTPReqResp> TDFeHttpIndy::IndyReqResp() const {
  std::lock_guard trava(FLock);
  return FIndyReqResp;
}

std::shared_ptr<THTTPReqResp> TDFeHttpIndy::ReqRespEmUso() const { return FEmUso ? FEmUso : IndyReqResp(); }

void TDFeHttpIndy::ConfigConnection() {
  TDFeSSLHttpClass::ConfigConnection();
  THTTPReqResp& req = *ReqRespEmUso();
  if (!FpDFeSSL.ProxyHost().empty()) {
    req.Proxy = FpDFeSSL.ProxyHost() + ":" + FpDFeSSL.ProxyPort();
    req.UserName = FpDFeSSL.ProxyUser();
    req.Password = FpDFeSSL.ProxyPass();
  } else {
    // The same object serves one request after another, so a proxy set earlier has to be wiped
    // here.
    req.Proxy.clear();
    req.UserName.clear();
    req.Password.clear();
  }
  req.URL = FURL;
  req.UseUTF8InHeader = true;
  // Kept in a member because the header is added later, in OnBeforePost.
  FMimeTypeIndy = FMimeType;
  req.SoapAction = FSoapAction;
  req.ConnectTimeout = FpDFeSSL.TimeOut();
  req.ReceiveTimeout = FpDFeSSL.TimeOut();
  // The callback holds a bare this, so the transport must outlive the request's run.
  req.OnBeforePost = [this](THTTPReqResp& Sender, HINTERNET Data) { OnBeforePost(Sender, Data); };
}

void TDFeHttpIndy::OnBeforePost(THTTPReqResp& /*Sender*/, TInternetHandle* Data) {
  if (FpDFeSSL.UseCertificateHTTP())
    Ajustar(Data, INTERNET_OPTION_CLIENT_CERT_CONTEXT, FpDFeSSL.CertContextWinApi(), CERT_CONTEXT_SIZE,
            "INTERNET_OPTION_CLIENT_CERT_CONTEXT");
  const std::string& usuario = FpDFeSSL.ProxyUser();
  const std::string& senha = FpDFeSSL.ProxyPass();
  // Trim only decides whether the name counts as blank; the value goes out untrimmed. A password
  // without a user name is not set.
  if (!Trim(usuario).empty()) {
    Ajustar(Data, INTERNET_OPTION_PROXY_USERNAME, usuario.data(), static_cast<uint32_t>(usuario.size()),
            "INTERNET_OPTION_PROXY_USERNAME");
    if (!Trim(senha).empty())
      Ajustar(Data, INTERNET_OPTION_PROXY_PASSWORD, senha.data(), static_cast<uint32_t>(senha.size()),
              "INTERNET_OPTION_PROXY_PASSWORD");
  }
  // The request object has set a Content-Type, which this one replaces.
  if (!FMimeTypeIndy.empty()) HttpAddRequestHeaders(Data, "Content-Type: " + FMimeTypeIndy, HTTP_ADDREQ_FLAG_REPLACE);
  const std::string& certificadosCA = FpDFeSSL.CertificadosCA();
  if (!certificadosCA.empty())
    Ajustar(Data, INTERNET_OPTION_QUIL_SERVER_CA, certificadosCA.data(), static_cast<uint32_t>(certificadosCA.size()),
            "INTERNET_OPTION_QUIL_SERVER_CA");
  // The option takes a pointer and a size, so the bound is first widened into a local of exactly 8
  // bytes.
  const uint64_t maximo = static_cast<uint64_t>(FpDFeSSL.TamanhoMaximoResposta());
  Ajustar(Data, INTERNET_OPTION_QUIL_MAX_RESPONSE_SIZE, &maximo, sizeof maximo,
          "INTERNET_OPTION_QUIL_MAX_RESPONSE_SIZE");
}

std::string TDFeHttpIndy::GetLastErrorDesc() {
  // The code is stored as int, and is cast back to unsigned to compare with the system's error
  // constant.
  if (static_cast<uint32_t>(FpInternalErrorCode) == ERROR_QUIL_RESPONSE_TOO_LARGE)
    return MensagemRespostaExcedida(FpDFeSSL.TamanhoMaximoResposta());
  if (FpInternalErrorCode == WSAETIMEDOUT) return MensagemTempoEsgotado(FURL);
  // The request class leaves the socket's own number.
  return FpInternalErrorCode != 0 ? TBlockSocket::GetErrorDesc(FpInternalErrorCode) : std::string();
}

void TDFeHttpIndy::Execute() {
  // The object is taken before it is configured, so that an Abortar from
  // now on reaches this request: the object keeps an abort that comes
  // before its request goes out.
  const std::shared_ptr<THTTPReqResp> req = IndyReqResp();
  // Set before the base class runs, so that ConfigConnection writes to this object even if Abortar
  // has meanwhile replaced FIndyReqResp.
  FEmUso = req;
  // Its destructor stores the codes on the normal path and when an exception leaves Execute. Being
  // declared after req, it is destroyed first: Req is still alive when its status is read.
  struct TCodigos {
    TDFeHttpIndy& T;
    const THTTPReqResp& Req;
    ~TCodigos() {
      T.FEmUso.reset();
      T.FpInternalErrorCode = static_cast<int>(GetLastError());
      // The server's status, whatever the body: a 500 with a body is a
      // 500 (0 when no answer came).
      T.FpHTTPResultCode = Req.StatusCode();
    }
  } codigos{*this, *req};
  TDFeSSLHttpClass::Execute();
  FDataReq.SetPosition(0);
  req->Execute(FDataReq, FDataResp);
  FDataResp.SetPosition(0);
}

// Reads the object under FLock instead of FEmUso, which another thread may not touch. The two are
// the same until an Abortar; after it, this reports on the new object.
std::shared_ptr<const TProgressBound> TDFeHttpIndy::Progresso() const { return IndyReqResp()->Progresso(); }

void TDFeHttpIndy::Abortar() {
  // Abort and replacement happen under one lock, so an Execute that starts meanwhile gets either
  // the aborted object or the new one.
  std::lock_guard trava(FLock);
  FIndyReqResp->Abort();
  FIndyReqResp = std::make_shared<THTTPReqResp>();
}

}  // namespace quil
