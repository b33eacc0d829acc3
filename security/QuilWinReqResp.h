#pragma once
// A small HTTP request/response engine over the Windows HTTP calls of
// platform/win/: the base fixes the order of the steps (session,
// connection, request, headers, send, receive, redirections), the request
// headers, the proxy found for the user, the optional log file and the
// error texts; TQuilWinHTTPReqResp takes each step with the WinHTTP calls,
// TQuilWinINetReqResp with the WinINet ones.
//
// The server's certificate is verified with the CA certificates of
// ServerCA when it names some (the platform layer's own option; the
// certificate faults are then no longer ignored), and an answer's body is
// read up to MaxResponseSize and no further: past it the request fails
// with MensagemRespostaExcedida and Resp keeps nothing.
//
// Handles live during one Execute: opened session, connection, request,
// closed in reverse at its end, when it fails, and on Abortar. A followed
// redirection reaches the new address on a connection and request opened
// for it, its Location resolved against the current address.
//
// Threads: Abortar may come from another thread while Execute runs; it
// closes the handles, so that the blocked call returns with an error and
// the step after it raises "Conexão foi abortada". A closed handle is never
// given again by the platform, so a step racing with Abortar only gets a
// refusal.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Object.h"
#include "foundation/runtime/Streams.h"
#include "foundation/util/QuilBase.h"
#include "foundation/util/QuilUtilFiles.h"
#include "net/socket/TcpSocket.h"
#include "platform/win/WinInet.h"

namespace quil {

class TCertContextWinApi;

QUIL_DECLARE_EXCEPTION(EQuilWinReqResp, Exception)

class TQuilWinReqResp : public TObject {
public:
  TQuilWinReqResp();
  ~TQuilWinReqResp() override;
  TQuilWinReqResp(const TQuilWinReqResp&) = delete;
  TQuilWinReqResp& operator=(const TQuilWinReqResp&) = delete;

  void Clear();
  // Sends Data with Method to URL and writes the body of the last answer
  // into Resp, rewound. Raises EQuilWinReqResp for a step that fails.
  virtual void Execute(TStream& Resp);
  // POST of DataToPost.
  void Execute(std::string_view DataToPost, TStream& AResp);
  virtual void Abortar();
  // The text of a platform error: "Erro: 12002 - TimeOut de Requisição";
  // empty for 0.
  virtual std::string GetWinInetError(uint32_t ErrorCode);

  const std::string& LogFile() const { return FLogFile; }
  void SetLogFile(std::string_view Value) { FLogFile = Value; }
  const TCertContextWinApi* CertContext() const { return FCertContext; }
  void SetCertContext(const TCertContextWinApi* Value) { FCertContext = Value; }
  THttpHeader& HeaderReq() { return FHeaderReq; }
  THttpHeader& HeaderResp() { return FHeaderResp; }
  const std::string& SOAPAction() const { return FSOAPAction; }
  void SetSOAPAction(std::string_view Value) { FSOAPAction = Value; }
  const std::string& MimeType() const { return FMimeType; }
  void SetMimeType(std::string_view Value) { FMimeType = Value; }
  const std::string& Method() const { return FMethod; }
  void SetMethod(std::string_view Value);
  const std::string& Charsets() const { return FCharsets; }
  void SetCharsets(std::string_view Value) { FCharsets = Value; }
  const std::string& URL() const { return FURL; }
  void SetURL(std::string_view Value);
  const std::string& URI() const { return FURI; }
  const std::string& Prot() const { return FProt; }
  const std::string& Host() const { return FHost; }
  const std::string& Port() const { return FPort; }
  // Port as a number; 443 with SSL and 80 without when it is none.
  int PortNumber() const;
  const std::string& Data() const { return FData; }
  void SetData(std::string_view Value) { FData = Value; }
  const std::string& ProxyHost() const { return FProxyHost; }
  void SetProxyHost(std::string_view Value) { FProxyHost = Value; }
  const std::string& ProxyPort() const { return FProxyPort; }
  void SetProxyPort(std::string_view Value) { FProxyPort = Value; }
  const std::string& ProxyUser() const { return FProxyUser; }
  void SetProxyUser(std::string_view Value) { FProxyUser = Value; }
  const std::string& ProxyPass() const { return FProxyPass; }
  void SetProxyPass(std::string_view Value) { FProxyPass = Value; }
  std::string ProxyHostAndPort() const;
  bool EncodeDataToUTF8() const { return FEncodeDataToUTF8; }
  void SetEncodeDataToUTF8(bool Value) { FEncodeDataToUTF8 = Value; }
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int Value) { FTimeOut = Value; }
  TSSLType SSLType() const { return FSSLType; }
  void SetSSLType(TSSLType Value) { FSSLType = Value; }
  // A file or folder of CA certificates; empty: the server is not verified.
  const std::string& ServerCA() const { return FServerCA; }
  void SetServerCA(std::string_view Value) { FServerCA = Value; }
  // Bytes; 64 MiB after Clear.
  int64_t MaxResponseSize() const { return FMaxResponseSize; }
  void SetMaxResponseSize(int64_t Value) { FMaxResponseSize = Value; }
  uint32_t HttpResultCode() const { return FHttpResultCode; }
  uint32_t InternalErrorCode() const { return FInternalErrorCode; }
  int Redirections() const { return FRedirections; }
  // The bound of the running request's progress, which its socket keeps
  // (the same object for every request of this one), for a caller that
  // waits for it on another thread.
  const std::shared_ptr<TProgressBound>& Progresso() const { return FProgresso; }

  bool UseSSL() const;
  bool UseCertificate() const { return UseSSL() && FCertContext != nullptr; }

protected:
  virtual uint32_t GetLastHttpResultCode() { return 0; }
  virtual bool IsConnectionActive();
  virtual void InitExecute();
  virtual bool InternalOpenSession() { return true; }
  virtual bool InternalOpenConnection();
  virtual bool InternalOpenRequest();
  virtual bool SetHeaderReq();
  virtual bool SendData(const std::string& AData);
  virtual bool ReceiveResponse();
  // Bytes read, 0 at the end, -1 on failure.
  virtual int ReadData(char* Buffer, int Size);
  virtual bool SetConnectionTimeOut();
  virtual bool SetConnectionSSL();
  virtual bool SetConnectionCertificate();
  virtual bool SetConnectionSecurityFlags();
  virtual bool SetProxyUser();
  virtual void CloseConnection() {}
  // Closes the request and the connection, the session staying: a
  // redirection to another address opens them again.
  virtual void CloseRequest() {}

  // Sets one option of the back end on the request.
  using TAjustarOpcao = std::function<bool(uint32_t Opcao, const void* Buffer, uint32_t Tamanho)>;
  // The layer's own options of the request: the CA certificates, when
  // there are some, the bound on the answer, and the bound of progress.
  bool DefinirLimites(const TAjustarOpcao& AAjustar);

  // The request's headers into HeaderReq, and their text.
  std::string CalculateHeaderReq();
  void UpdateErrorCodes();
  // The codes of a platform call that failed; false.
  bool Falhou();
  void Log(std::string_view AText);
  // Raises "Conexão foi abortada" when the session was closed.
  void CheckNotAborted();

  // The handle, read under the lock: Abortar may close it meanwhile.
  HINTERNET Handle(HINTERNET const& AHandle);
  // Keeps a handle just opened; false, with the codes, when there is none.
  bool Keep(HINTERNET& ATarget, HINTERNET AHandle);
  // Takes the handles over for closing them; null ones stay.
  void TakeHandles(HINTERNET& ASession, HINTERNET& AConnection, HINTERNET& ARequest, bool AWithSession);

  HINTERNET pSession = nullptr;
  HINTERNET pConnection = nullptr;
  HINTERNET pRequest = nullptr;

private:
  void OpenSession();
  void OpenConnection();
  void OpenRequest();
  void Send();
  void Receive(TStream& Resp);
  bool IsRedirection() const;
  void AdjustForRedirection();
  [[noreturn]] void Fail(std::string_view AFormat);

  std::mutex FHandles;
  std::atomic<bool> FAborted{false};

  const TCertContextWinApi* FCertContext = nullptr;
  THttpHeader FHeaderReq, FHeaderResp;
  int FRedirections = 0;
  uint32_t FInternalErrorCode = 0;
  uint32_t FHttpResultCode = 0;
  bool FEncodeDataToUTF8 = false;
  std::string FLogFile, FMethod, FSOAPAction, FMimeType, FCharsets, FData;
  TLogFile FLog;
  std::string FProxyHost, FProxyPass, FProxyPort, FProxyUser;
  TSSLType FSSLType = LT_all;
  std::string FServerCA;
  int64_t FMaxResponseSize = 0;
  int FTimeOut = 10000;
  std::string FURL, FURI, FProt, FHost, FPort;
  std::shared_ptr<TProgressBound> FProgresso = std::make_shared<TProgressBound>();
};

class TQuilWinHTTPReqResp : public TQuilWinReqResp {
public:
  ~TQuilWinHTTPReqResp() override;

protected:
  uint32_t GetLastHttpResultCode() override;
  bool InternalOpenSession() override;
  bool InternalOpenConnection() override;
  bool InternalOpenRequest() override;
  bool SendData(const std::string& AData) override;
  bool ReceiveResponse() override;
  int ReadData(char* Buffer, int Size) override;
  bool SetConnectionTimeOut() override;
  bool SetConnectionSSL() override;
  bool SetConnectionCertificate() override;
  bool SetConnectionSecurityFlags() override;
  bool SetProxyUser() override;
  void CloseConnection() override;
  void CloseRequest() override;
};

class TQuilWinINetReqResp : public TQuilWinReqResp {
public:
  ~TQuilWinINetReqResp() override;

protected:
  uint32_t GetLastHttpResultCode() override;
  bool InternalOpenSession() override;
  bool InternalOpenConnection() override;
  bool InternalOpenRequest() override;
  bool SetHeaderReq() override;
  bool SendData(const std::string& AData) override;
  bool ReceiveResponse() override;
  int ReadData(char* Buffer, int Size) override;
  bool SetConnectionTimeOut() override;
  bool SetConnectionCertificate() override;
  bool SetConnectionSecurityFlags() override;
  bool SetProxyUser() override;
  void CloseConnection() override;
  void CloseRequest() override;
};

}  // namespace quil
