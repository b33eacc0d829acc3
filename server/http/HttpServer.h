#pragma once
// HTTP/1.1 serving on one address, plain or over TLS, for the stand-in
// servers: they give the answer to each request, this layer does the rest.
//
// Every connection is served by a worker of its own, so that a client that
// stalls holds up nobody but itself. The workers are a fixed number at most
// (started as connections come). A connection that finds them all taken
// takes the worker of the connection that has waited longest on its client
// (for its request, its TLS handshake, or room for its answer), once that
// wait has lasted HttpServerLetGoAfter: that connection is let go, closed,
// so that clients that hold connections and send nothing, or read nothing,
// cannot keep the others out. Only when every worker is busy on its own
// work, or its client has been waited on for less than that, is the new
// connection answered 503 at once.
//
// So that no client holds its worker for ever, a request must arrive within
// bounded sizes (a request line, the header lines together, a body), its
// head whole within the request time-out, and all of it at the socket
// layer's least rate, as every connection of the library is bounded
// (TProgressBound, the request time-out the idle time): a client that sends
// nothing for the request time-out, or fewer than 64 KiB in twice that,
// loses its connection, while a steady upload of a large body goes on. A
// request that cannot be one is refused at once (400, 413, 414, 431, or 501
// for a body in a transfer coding), without waiting for the rest; the
// server's refusal hook words the answer. Line ends may be CR LF or bare LF.
// A client that sends "Expect: 100-continue" hears the interim answer before
// it sends its body.
//
// Memory is bounded for the whole server, not per request: the bodies the
// workers keep together stay within the body budget, and a request whose
// body would go past it is answered 503 before its body is read. What a
// request held is given back once it is answered.
//
// A connection carries one request unless the handler keeps it open for the
// next (keep-alive, HTTP/1.1 clients and HTTP/1.0 ones that ask); the next
// request must then begin within the request time-out.
//
// TLS: the server's certificate and key (DER) serve every handshake; without
// them one self-signed certificate is made at Start. A server that asks for
// the client's certificate takes whatever comes (the TLS plug-in's server
// side) and hands what came to the handler, which decides.
//
// Threads: the handler and OnLog run on the workers, any number at once
// (OnLog one call at a time). The settings may change while the server runs:
// a change takes effect for the next connection.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/runtime/ByteBudget.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Exceptions.h"
#include "net/socket/TcpSocket.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(EHttpServerError, Exception)

using THttpClock = std::chrono::steady_clock;

// Connections served at once unless set otherwise.
inline constexpr int HttpServerWorkers = 256;
// Bytes the kept request bodies may hold together unless set otherwise.
inline constexpr int64_t HttpServerBodyBudget = int64_t{64} << 20;
// Milliseconds a worker must have waited on its client before a new
// connection may take it.
inline constexpr int HttpServerLetGoAfter = 1000;

// The reason phrase of a status ("Unknown" for one without a phrase here).
std::string_view HttpReasonPhrase(int Status);

struct THttpRequest {
  std::string Method;
  std::string Target;
  // "HTTP/1.1"
  std::string Version;
  // In the order they came: the name as sent, the value trimmed.
  std::vector<std::pair<std::string, std::string>> Headers;
  // Empty when the server does not keep bodies.
  std::string Body;

  // The value of the first header of that name (in any case), empty when
  // there is none.
  std::string Header(std::string_view Name) const;
  bool HasHeader(std::string_view Name) const;
};

// What the TLS handshake of a connection left.
struct THttpTls {
  bool Active = false;
  // "TLSv1.2"
  std::string Version;
  // The client's certificate, when the server asked for one and got it:
  // its SHA-1 digest (bytes; empty without a certificate), subject and
  // validity (UTC).
  std::string PeerFingerprint;
  std::string PeerSubject;
  TDateTime PeerNotBefore = 0;
  TDateTime PeerNotAfter = 0;
};

// The TLS side of the server.
struct THttpTlsOptions {
  bool Enabled = false;
  // DER; both empty: the self-signed certificate made at Start.
  std::string Certificate;
  std::string PrivateKey;
  bool AskClientCertificate = false;
  std::string Ciphers = "DEFAULT";
  TSSLType SSLType = LT_all;
};

class THttpServer;
// A connection a worker serves, as the server sees it from outside.
struct THttpServing;

// One request and its answer, handed to the handler.
class THttpExchange {
public:
  THttpExchange(const THttpExchange&) = delete;
  THttpExchange& operator=(const THttpExchange&) = delete;

  const THttpRequest& Request() const { return FRequest; }
  const THttpTls& Tls() const { return FTls; }
  // 1 for the first request of the connection.
  int RequestNumber() const { return FRequestNumber; }
  // Set once the server is stopping: long work should give up.
  const std::atomic<bool>& Stopping() const;
  int RequestTimeout() const { return FRequestTimeout; }

  // Headers of the answer besides Content-Type, its length and Connection.
  void AddHeader(std::string_view Name, std::string_view Value);
  // The answer whole goes out in chunks rather than with its length.
  void SetChunked(bool Value) { FChunked = Value; }
  // The connection stays open for another request after this answer, when
  // the client allows it.
  void SetKeepAlive(bool Value) { FKeepAlive = Value; }
  // Writing the answer must end by Deadline, and each piece leave within
  // PieceTimeout ms; by default no deadline and the request time-out.
  void SetAnswerLimits(THttpClock::time_point Deadline, int PieceTimeout);
  // What the log line shows of the target (the target itself by default).
  void SetLogTarget(std::string Value) { FLogTarget = std::move(Value); }

  // The whole answer; false when the client did not take it whole.
  bool Answer(int Status, std::string_view ContentType, std::string_view Body);
  // The answer in pieces: its head with Size bytes to come (-1: in chunks),
  // then the pieces, then the end. Each false once the client stopped
  // taking the answer.
  bool Begin(int Status, std::string_view ContentType, int64_t Size);
  bool Write(std::string_view Piece);
  bool End();
  // Ends the connection with no answer.
  void Drop();
  // Waits Milliseconds (-1: until the client hangs up); false when the
  // client hung up or the server stops first.
  bool Pause(int Milliseconds);

private:
  friend class THttpServer;
  THttpExchange(THttpServer& Server, TTCPBlockSocket& Peer, THttpServing& Serving, const THttpTls& Tls,
                int RequestNumber, int Timeout);
  bool Send(std::string_view Bytes);

  THttpServer& FServer;
  TTCPBlockSocket& FPeer;
  THttpServing& FServing;
  const THttpTls& FTls;
  THttpRequest FRequest;
  int FRequestNumber;
  int FRequestTimeout;
  std::vector<std::pair<std::string, std::string>> FHeaders;
  bool FChunked = false;
  bool FKeepAlive = false;
  THttpClock::time_point FDeadline = THttpClock::time_point::max();
  int FPieceTimeout;
  std::string FLogTarget;
  // What went out.
  int FStatus = 0;
  bool FBegun = false;
  bool FEnded = false;
  bool FChunkedNow = false;
  int64_t FLeft = -1;
  bool FCut = false;
  bool FDropped = false;
};

class THttpServer {
public:
  using THandler = std::function<void(THttpExchange&)>;
  // The content type and body of a refusal with its status and reason.
  using TRefusal = std::function<std::pair<std::string, std::string>(int Status, std::string_view Message)>;

  THttpServer(std::string ListenIP, std::string Port, THandler Handler, TRefusal Refusal);
  ~THttpServer();  // stops
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // Binds and listens (EHttpServerError when the address is taken or
  // invalid, or TLS has no certificate to serve), then serves from threads
  // of its own until Stop. Stop ends every connection in progress.
  void Start();
  void Stop();
  // The bound port; useful after asking for port 0.
  int Port() const { return FPort; }
  // True once the server has stopped listening: after Stop, or by itself
  // when it has been idle.
  bool Stopped() const { return FStopping; }

  // Milliseconds.
  int RequestTimeout() const { return FRequestTimeout; }
  void SetRequestTimeout(int Milliseconds) { FRequestTimeout = Milliseconds; }
  // Connections served at once; takes effect at the next Start.
  int Workers() const { return FWorkers; }
  void SetWorkers(int Count) { FWorkers = Count; }
  // What one request may hold; takes effect at the next Start.
  void SetLimits(int MaxRequestLine, int MaxHeaderBytes, int64_t MaxRequestBody);
  // Without kept bodies a request's body is read and dropped a piece at a
  // time, so that the workers together never hold more than their heads.
  void SetKeepBodies(bool Value) { FKeepBodies = Value; }
  // Bytes the kept bodies of the requests being served may hold together.
  int64_t BodyBudget() const { return FBody.Limit(); }
  void SetBodyBudget(int64_t Bytes) { FBody.SetLimit(Bytes); }
  // The server stops by itself once no connection has been open for that
  // many milliseconds (0: never).
  void SetIdleStop(int Milliseconds) { FIdleStop = Milliseconds; }
  THttpTlsOptions Tls() const;
  void SetTls(THttpTlsOptions Options);

  // One line per request once it is answered (method, target and status),
  // or per connection that ended without a whole request, and why. Called
  // from the server's threads, one call at a time.
  std::function<void(const std::string&)> OnLog;

private:
  friend class THttpExchange;
  void Listen();
  bool Admit(int Socket);
  // Under FLock: lets go of the connection whose client has been waited on
  // longest, past HttpServerLetGoAfter; false when there is none.
  bool LetOneGo();
  void Work();
  // Serves one connection; the line to log for its last request.
  std::string Serve(TTCPBlockSocket& Peer, THttpServing& Serving);
  // Reads and answers one request, its log line into Line; whether the
  // connection goes on.
  bool ServeRequest(TTCPBlockSocket& Peer, THttpServing& Serving, const THttpTls& Tls, int Number, std::string& Line);
  void Log(const std::string& Line);

  std::string FListenIP, FPortText;
  THandler FHandler;
  TRefusal FRefusal;
  int FPort = 0;
  std::atomic<int> FRequestTimeout{15000};
  int FWorkers = HttpServerWorkers;
  int FMaxRequestLine = 256 << 10;
  int FMaxHeaderBytes = 64 << 10;
  int64_t FMaxRequestBody = 16 << 20;
  std::atomic<bool> FKeepBodies{true};
  // The request bodies held at once.
  TByteBudget FBody{HttpServerBodyBudget};
  std::atomic<int> FIdleStop{0};
  mutable std::mutex FTlsLock;
  THttpTlsOptions FTls;
  std::unique_ptr<TTCPBlockSocket> FListener;
  std::atomic<bool> FStopping{false};
  std::thread FListenThread;

  // Over everything below.
  std::mutex FLock;
  std::condition_variable FWake;
  std::vector<std::thread> FPool;
  int FIdle = 0;             // workers waiting for a connection
  std::deque<int> FWaiting;  // accepted, not yet taken by a worker
  // Taken by a worker; Stop shuts them down, a new connection may let one go.
  std::vector<std::shared_ptr<THttpServing>> FServing;
  int FLetGo = 0;        // of FServing, let go and not yet left
  int FWorkerLimit = 0;  // FWorkers as of Start
  THttpClock::time_point FLastActive;

  std::mutex FLogLock;
};

}  // namespace quil
