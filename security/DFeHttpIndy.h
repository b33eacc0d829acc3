#pragma once
// The HTTPS transport of the security facade over the platform runtime's
// SOAP request class (platform/win/): it always posts, and gives the
// request handle, just before it goes out, the facade's certificate
// context as the client certificate, the proxy's credentials, the
// request's MIME type, and the layer's own options: the facade's CA
// certificates, which verify the server when there are some, and its bound
// on the answer. The request class chooses method and headers itself:
// HeaderReq (an Authorization header, say) is not sent. Any answer with a
// body reads as status 200, an error page of the server too; no body, as
// 0.
//
// Abortar may come from another thread while Execute runs: the request of
// that Execute gives up, also when it has not gone out yet, and a new
// request object serves the next one (the old one goes when the running
// Execute lets it go). An Abortar while no Execute runs only replaces the
// object.
#include <memory>
#include <mutex>
#include <string>

#include "nfe/component/DFeSSL.h"

namespace quil {

class THTTPReqResp;
struct TInternetHandle;

class TDFeHttpIndy : public TDFeSSLHttpClass {
public:
  explicit TDFeHttpIndy(TDFeSSL& ADFeSSL);
  ~TDFeHttpIndy() override;

  std::unique_ptr<TDFeSSLHttpClass> Criar(TDFeSSL& ADFeSSL) const override;

  void ConfigConnection() override;
  // The request class tells only the socket's number: an answer past the
  // bound (MensagemRespostaExcedida), a time-out (MensagemTempoEsgotado)
  // or the socket's text of the number; empty without one.
  std::string GetLastErrorDesc() override;
  void Execute() override;
  void Abortar() override;
  std::shared_ptr<const TProgressBound> Progresso() const override;

  // The request object of the next request.
  std::shared_ptr<THTTPReqResp> IndyReqResp() const;

private:
  // Raises EQuilDFeException "Erro ao ajustar ..." for an option the
  // handle refuses.
  void OnBeforePost(THTTPReqResp& Sender, TInternetHandle* Data);

  // The request object of the running Execute, taken at its start, or the
  // next one.
  std::shared_ptr<THTTPReqResp> ReqRespEmUso() const;

  mutable std::mutex FLock;
  std::shared_ptr<THTTPReqResp> FIndyReqResp;
  // Set by the thread of Execute, while it runs.
  std::shared_ptr<THTTPReqResp> FEmUso;
  std::string FMimeTypeIndy;
};

}  // namespace quil
