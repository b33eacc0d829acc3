/*
 * Posts one SOAP body over a request handle and copies the answer into a stream. Execute opens the
 * handle, publishes it in FRequest, sets options and headers, lets OnBeforePost adjust them, then
 * sends and reads. FLock guards FRequest and FAborted, through which Execute and an Abort from
 * another thread settle who closes the handle. Failures are thrown by Falha, with the last error
 * in the message.
 */
#include "platform/win/HTTPReqResp.h"

#include "foundation/runtime/Cp1252.h"
#include "net/socket/SocketApi.h"
#include "platform/win/WinBase.h"

namespace quil {

namespace {

// Reads the last error itself, so nothing that could change it may run between the failing call
// and this one.
[[noreturn]] void Falha(std::string_view AOQue, std::string_view AURL) {
  throw ESOAPHTTPException("Falha " + std::string(AOQue) + " " + std::string(AURL) + ": erro " +
                           std::to_string(GetLastError()));
}

}  // namespace

void THTTPReqResp::Execute(TStream& Request, TStream& Response) {
  // Cleared first, so a request that fails early does not show the status of the one before.
  FStatusCode = 0;
  HINTERNET pedido = HttpOpenRequest(Agent, "POST", URL, Proxy);
  if (!pedido) Falha("ao abrir a requisição para", URL);
  {
    std::lock_guard trava(FLock);
    // An abort that came before the handle was known here gives up this
    // request before it goes out.
    if (FAborted) {
      FAborted = false;
      // TFecha does not exist yet, so the handle is closed by hand; the error is set after the
      // close, which could overwrite it.
      InternetCloseHandle(pedido);
      SetLastError(WSAECONNABORTED);
      Falha("na requisição para", URL);
    }
    FRequest = pedido;
  }
  // Whatever happens the handle goes, and the last error stays the one
  // that told why.
  struct TFecha {
    THTTPReqResp& Dono;
    HINTERNET Pedido;
    ~TFecha() {
      const uint32_t erro = GetLastError();
      {
        std::lock_guard trava(Dono.FLock);
        // Abort has closed the handle already.
        if (Dono.FAborted)
          Dono.FAborted = false;
        else
          InternetCloseHandle(Pedido);
        Dono.FRequest = nullptr;
      }
      SetLastError(erro);
    }
  } fecha{*this, pedido};

  // Zero or a negative value sets nothing, and the handle keeps the timeout it has.
  const auto tempo = [&](uint32_t AOpcao, int AValor) {
    const uint32_t ms = static_cast<uint32_t>(AValor);
    if (AValor > 0 && !InternetSetOption(pedido, AOpcao, &ms, sizeof ms)) Falha("ao ajustar a requisição para", URL);
  };
  // The option gets the address of the shared_ptr itself, not of the bound it points to.
  if (!InternetSetOption(pedido, INTERNET_OPTION_QUIL_PROGRESS, &FProgresso, sizeof FProgresso))
    Falha("ao ajustar a requisição para", URL);
  tempo(INTERNET_OPTION_CONNECT_TIMEOUT, ConnectTimeout);
  tempo(INTERNET_OPTION_SEND_TIMEOUT, SendTimeout);
  tempo(INTERNET_OPTION_RECEIVE_TIMEOUT, ReceiveTimeout);
  if (!UserName.empty() && !InternetSetOption(pedido, INTERNET_OPTION_PROXY_USERNAME, UserName.data(),
                                              static_cast<uint32_t>(UserName.size())))
    Falha("ao ajustar a requisição para", URL);
  if (!Password.empty() && !InternetSetOption(pedido, INTERNET_OPTION_PROXY_PASSWORD, Password.data(),
                                              static_cast<uint32_t>(Password.size())))
    Falha("ao ajustar a requisição para", URL);

  std::string cabecalhos = UseUTF8InHeader ? "Content-Type: text/xml; charset=utf-8" : "Content-Type: text/xml";
  if (!SoapAction.empty()) cabecalhos += "\r\nSOAPAction: \"" + SoapAction + "\"";
  if (!HttpAddRequestHeaders(pedido, UseUTF8InHeader ? cabecalhos : Utf8ToCp1252(cabecalhos), HTTP_ADDREQ_FLAG_ADD))
    Falha("ao ajustar a requisição para", URL);
  // Runs without FLock held, so the handler may call Abort.
  if (OnBeforePost) OnBeforePost(*this, pedido);

  const std::string corpo = Request.ReadToEnd();
  if (!HttpSendRequest(pedido, "", corpo)) Falha("na requisição para", URL);
  std::string status;
  if (HttpQueryInfo(pedido, HTTP_QUERY_STATUS_CODE, status)) FStatusCode = std::atoi(status.c_str());
  char pedaco[65536];
  uint32_t lidos = 0;
  while (InternetReadFile(pedido, pedaco, sizeof pedaco, lidos) && lidos > 0) Response.WriteBuffer(pedaco, lidos);
  // The loop ends alike at the end of the body and on a failed read; the last error tells them
  // apart. Bytes read before a failure are already in Response.
  if (GetLastError() != 0) Falha("ao ler a resposta de", URL);
}

void THTTPReqResp::Abort() {
  std::lock_guard trava(FLock);
  if (FAborted) return;
  FAborted = true;
  if (!FRequest) return;
  // Closing the handle makes the request give up; the running call keeps
  // it until it returns.
  const uint32_t erro = GetLastError();
  // FRequest stays set here: TFecha clears it and, seeing FAborted, does not close the handle
  // again.
  InternetCloseHandle(FRequest);
  SetLastError(erro);
}

}  // namespace quil
