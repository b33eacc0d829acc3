#pragma once
// The platform runtime's SOAP request class, over the WinINet-shaped
// request handles of WinInet.h: it posts a request body to its address and
// writes the answer's body into a stream, whatever the answer's status.
// Header texts (the SOAP action) go out in UTF-8, or in the ANSI code page
// without UseUTF8InHeader; the Content-Type it sets ("text/xml", with the
// UTF-8 charset when UseUTF8InHeader) is there for OnBeforePost to replace.
// Just before the request goes out, OnBeforePost gets the request's handle
// to set options and headers on it.
//
// A request that cannot be made raises ESOAPHTTPException; the platform's
// last error (WinBase.h) tells why, also after the exception.
//
// Threads: one request at a time; Abort may come from another thread while
// Execute runs, and makes it give up; an abort while none runs gives up the
// next one (10053 as the last error).
#include <functional>
#include <mutex>
#include <string>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Streams.h"
#include "net/socket/BlockSocket.h"
#include "platform/win/WinInet.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(ESOAPHTTPException, Exception)

class THTTPReqResp {
public:
  using TBeforePostEvent = std::function<void(THTTPReqResp& Sender, HINTERNET Data)>;

  THTTPReqResp() = default;
  THTTPReqResp(const THTTPReqResp&) = delete;
  THTTPReqResp& operator=(const THTTPReqResp&) = delete;

  // Posts the rest of Request to URL and writes the answer's body into
  // Response.
  void Execute(TStream& Request, TStream& Response);
  void Abort();
  // The status of the last answer; 0 before one (or when none came).
  int StatusCode() const { return FStatusCode; }
  // The bound of the running request's progress, which its socket keeps
  // (the same object for every request of this one), for a caller that
  // waits for it on another thread.
  const std::shared_ptr<TProgressBound>& Progresso() const { return FProgresso; }

  std::string URL;
  std::string SoapAction;
  // "host:port"; empty: direct.
  std::string Proxy;
  // The proxy's.
  std::string UserName;
  std::string Password;
  // Milliseconds.
  int ConnectTimeout = 0;
  int SendTimeout = 0;
  int ReceiveTimeout = 0;
  bool UseUTF8InHeader = false;
  std::string Agent = "Quil SOAP 1.2";
  TBeforePostEvent OnBeforePost;

private:
  std::mutex FLock;
  // The handle of the running request, for Abort.
  HINTERNET FRequest = nullptr;
  // An abort not yet taken by the request it gives up.
  bool FAborted = false;
  int FStatusCode = 0;
  const std::shared_ptr<TProgressBound> FProgresso = std::make_shared<TProgressBound>();
};

}  // namespace quil
