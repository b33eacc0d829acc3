/*
 * Hands the request to one of two Windows engines, WinINet or WinHTTP, behind a common interface.
 * ConfigConnection clears the engine and fills it with the facade's settings and the request,
 * Execute runs it, and the codes it leaves are what GetLastErrorDesc later turns into text.
 */
#include "security/DFeHttpWinHttp.h"

#include "security/QuilWinReqResp.h"

namespace quil {

TDFeHttpWinHttp::TDFeHttpWinHttp(TDFeSSL& ADFeSSL) : TDFeSSLHttpClass(ADFeSSL) {
  // The engine is chosen once, at construction; a later change of the facade's library does not
  // reach this object. Any choice other than httpWinINet gets WinHTTP.
  if (ADFeSSL.SSLHttpLib() == TSSLHttpLib::httpWinINet)
    FWinHTTPReqResp = std::make_unique<TQuilWinINetReqResp>();
  else
    FWinHTTPReqResp = std::make_unique<TQuilWinHTTPReqResp>();
}

TDFeHttpWinHttp::~TDFeHttpWinHttp() = default;

std::unique_ptr<TDFeSSLHttpClass> TDFeHttpWinHttp::Criar(TDFeSSL& ADFeSSL) const {
  return std::make_unique<TDFeHttpWinHttp>(ADFeSSL);
}

void TDFeHttpWinHttp::ConfigConnection() {
  TDFeSSLHttpClass::ConfigConnection();
  TQuilWinReqResp& motor = *FWinHTTPReqResp;
  motor.Clear();
  motor.SetProxyHost(FpDFeSSL.ProxyHost());
  motor.SetProxyPort(FpDFeSSL.ProxyPort());
  motor.SetProxyUser(FpDFeSSL.ProxyUser());
  motor.SetProxyPass(FpDFeSSL.ProxyPass());
  motor.SetURL(FURL);
  motor.SetMethod(FMethod);
  motor.SetMimeType(FMimeType);
  motor.SetSOAPAction(FSoapAction);
  for (const std::string& linha : FHeaderReq) motor.HeaderReq().Add(linha);
  // Null is passed on purpose when the certificate is not wanted, so that the engine gets none.
  motor.SetCertContext(FpDFeSSL.UseCertificateHTTP() ? FpDFeSSL.CertContextWinApi() : nullptr);
  motor.SetSSLType(FpDFeSSL.SSLType());
  motor.SetTimeOut(FpDFeSSL.TimeOut());
  motor.SetServerCA(FpDFeSSL.CertificadosCA());
  motor.SetMaxResponseSize(FpDFeSSL.TamanhoMaximoResposta());
  if (FDataReq.Size() > 0) {
    // ReadToEnd starts at the current position, so without the rewind a stream just written would
    // give no data.
    FDataReq.SetPosition(0);
    motor.SetData(FDataReq.ReadToEnd());
  }
}

std::string TDFeHttpWinHttp::GetLastErrorDesc() {
  return FWinHTTPReqResp->GetWinInetError(static_cast<uint32_t>(FpInternalErrorCode));
}

void TDFeHttpWinHttp::Execute() {
  TDFeSSLHttpClass::Execute();
  // The destructor copies the engine's codes also when Execute leaves by an exception, which is
  // when the error text is needed.
  struct TCodigos {
    TDFeHttpWinHttp& T;
    ~TCodigos() {
      T.FpHTTPResultCode = static_cast<int>(T.FWinHTTPReqResp->HttpResultCode());
      T.FpInternalErrorCode = static_cast<int>(T.FWinHTTPReqResp->InternalErrorCode());
    }
  } codigos{*this};
  FWinHTTPReqResp->Execute(FDataResp);
  // Reached only when the engine did not raise; after a failure FHeaderResp is not filled from it.
  FHeaderResp.SetText(FWinHTTPReqResp->HeaderResp().Text());
}

void TDFeHttpWinHttp::Abortar() { FWinHTTPReqResp->Abortar(); }

std::shared_ptr<const TProgressBound> TDFeHttpWinHttp::Progresso() const { return FWinHTTPReqResp->Progresso(); }

}  // namespace quil
