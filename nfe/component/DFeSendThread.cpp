/*
 * Sends one web service request on its own thread, through a private copy of the caller's facade,
 * so that the owner can poll for the answer or the error text. The thread starts while the object
 * is being constructed, and the destructor waits for it. The result is published under FEstado,
 * the lock that the readers, Abort and Parar take too.
 */
#include "nfe/component/detail/DFeSendThread.h"

#include "nfe/component/DFeException.h"

namespace quil::detail {

namespace {

const TDFeSSL& Validado(const TDFeSSL* ADFeSSL, std::string_view AConteudoXML, std::string_view AURL) {
  if (!ADFeSSL || AConteudoXML.empty() || AURL.empty()) throw EQuilDFeException("TDFeSendThread, parâmetros inválidos");
  return *ADFeSSL;
}

}  // namespace

// FThread has to be the last member initialised, so the last declared: Execute starts at once and
// reads the others.
TDFeSendThread::TDFeSendThread(const TDFeSSL* ADFeSSL, std::string_view AConteudoXML, std::string_view AURL,
                               std::string_view ASoapAction, std::string_view AMimeType)
    : FDFeSSL(new TDFeSSL(Validado(ADFeSSL, AConteudoXML, AURL), TDFeSSL::TCopiaParaEnvio{})),
      FSSLHttp(FDFeSSL->SSLHttpClass()),
      FHttpSendCriticalSection(FDFeSSL->FHttpSendCriticalSection),
      FConteudoXML(AConteudoXML),
      FURL(AURL),
      FSoapAction(ASoapAction),
      FMimeType(AMimeType),
      FThread([this] { Execute(); }) {}

TDFeSendThread::~TDFeSendThread() {
  if (FThread.joinable()) FThread.join();
}

void TDFeSendThread::Execute() {
  std::string resposta, erro;
  try {
    // Requests that share this critical section go out one at a time; it is released before
    // FEstado is taken.
    const std::lock_guard envio(*FHttpSendCriticalSection);
    resposta = FSSLHttp.Enviar(FConteudoXML, FURL, FSoapAction, FMimeType, "", true);
  } catch (const std::exception& E) {
    erro = E.what();
  } catch (...) {
    erro = "Erro desconhecido";
  }
  const std::lock_guard estado(FEstado);
  FResponse = std::move(resposta);
  FExceptMessage = std::move(erro);
  FHttpDone = true;
  FTerminated = true;
}

bool TDFeSendThread::Done() const {
  const std::lock_guard estado(FEstado);
  return FTerminated || !FResponse.empty() || !FExceptMessage.empty();
}

std::string TDFeSendThread::Response() const {
  const std::lock_guard estado(FEstado);
  return FResponse;
}

std::string TDFeSendThread::ExceptMessage() const {
  const std::lock_guard estado(FEstado);
  return FExceptMessage;
}

void TDFeSendThread::Abort() {
  {
    const std::lock_guard estado(FEstado);
    if (FHttpDone) return;
    FHttpDone = true;
  }
  // Called outside the lock, so that Execute can still take FEstado and publish.
  FSSLHttp.Abortar();
}

void TDFeSendThread::Parar() {
  {
    const std::lock_guard estado(FEstado);
    if (FTerminated) return;
    FHttpDone = true;
  }
  FSSLHttp.Abortar();
}

}  // namespace quil::detail
