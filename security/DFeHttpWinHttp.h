#pragma once
// The HTTPS transport of the security facade over the Windows-shaped
// request engine (QuilWinReqResp.h): its WinINet back end for the kind
// httpWinINet, its WinHTTP one otherwise. The facade's certificate context
// is the client certificate, its CA certificates (when there are some)
// verify the server, and its bound ends an answer too large; the engine
// follows redirections itself.
//
// Abortar may come from another thread while Execute runs: the engine's
// handles close and the running request fails.
#include <memory>
#include <string>

#include "nfe/component/DFeSSL.h"

namespace quil {

class TQuilWinReqResp;

class TDFeHttpWinHttp : public TDFeSSLHttpClass {
public:
  explicit TDFeHttpWinHttp(TDFeSSL& ADFeSSL);
  ~TDFeHttpWinHttp() override;

  std::unique_ptr<TDFeSSLHttpClass> Criar(TDFeSSL& ADFeSSL) const override;

  void ConfigConnection() override;
  std::string GetLastErrorDesc() override;
  void Execute() override;
  void Abortar() override;
  std::shared_ptr<const TProgressBound> Progresso() const override;
  // The engine's number for a time-out (12002).
  int CodigoTempoEsgotado() const override { return kErroTempoEsgotadoDaPlataforma; }

  TQuilWinReqResp& WinHTTPReqResp() { return *FWinHTTPReqResp; }

private:
  std::unique_ptr<TQuilWinReqResp> FWinHTTPReqResp;
};

}  // namespace quil
