#pragma once
// One send of the security facade on a worker thread, which the caller polls
// and may give up at its time-out. The worker works on a snapshot of the
// facade (settings, certificate sources, password and the classes of its
// providers) with a transport of its own, and takes the facade's send lock,
// which it shares: a worker the caller gave up keeps the lock until its
// transport returns (told to stop, it returns within its heartbeat), so the
// next send waits for it, and touches nothing of the facade, which may be
// gone by then.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "nfe/component/DFeSSL.h"

namespace quil::detail {

class TDFeSendThread {
public:
  // Starts at once. A missing facade, an empty body or an empty address
  // raise EQuilDFeException "TDFeSendThread, parâmetros inválidos".
  TDFeSendThread(const TDFeSSL* ADFeSSL, std::string_view AConteudoXML, std::string_view AURL,
                 std::string_view ASoapAction, std::string_view AMimeType);
  // Waits for the worker.
  ~TDFeSendThread();
  TDFeSendThread(const TDFeSendThread&) = delete;
  TDFeSendThread& operator=(const TDFeSendThread&) = delete;

  // The worker has ended, or has an answer or an error.
  bool Done() const;
  std::string Response() const;
  std::string ExceptMessage() const;
  // The bound of the progress of the worker's request, once its
  // transport has one.
  std::shared_ptr<const TProgressBound> Progresso() const { return FSSLHttp.Progresso(); }
  // The worker's transport, for what its request ended with; to be read
  // only once Done.
  const TDFeSSLHttpClass& Transporte() const { return FSSLHttp; }
  // Gives the send up: a transport still sending is told to stop.
  void Abort();
  // Tells a transport still sending to stop, even when the send was given
  // up before: its owner is going away and waits for the worker.
  void Parar();

private:
  void Execute();

  std::unique_ptr<TDFeSSL> FDFeSSL;
  TDFeSSLHttpClass& FSSLHttp;
  std::shared_ptr<std::mutex> FHttpSendCriticalSection;
  const std::string FConteudoXML;
  const std::string FURL;
  const std::string FSoapAction;
  const std::string FMimeType;

  mutable std::mutex FEstado;
  std::string FResponse;
  std::string FExceptMessage;
  bool FHttpDone = false;
  bool FTerminated = false;
  std::thread FThread;
};

}  // namespace quil::detail
