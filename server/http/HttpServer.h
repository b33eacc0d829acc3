#pragma once
// HTTP/1.1 serving on one address, plain or over TLS, for the stand-in
// servers: they give the answer to each request, this layer does the rest.
//
// Every connection is served by a worker of its own, so that a client that
// stalls holds up nobody but itself. The workers are a fixed number at most
// (started as connections come); a connection that finds them all taken
// waits for one, in the order connections came, as many waiting at most as
// there are workers (past that it is answered 503 at once).
//
// Clients are let go by their own progress, never by how long they have
// been waited on: every wait on a client (its TLS handshake, its request,
// room for its answer) is bounded as every connection of the library is
// (TProgressBound, the request time-out the idle time): a client that moves
// nothing for the request time-out, or fewer than 64 KiB in twice that,
// loses its connection, while a steady transfer of any length goes on; a
// request's head, besides, must come whole within the request time-out,
// and a request's body is judged by the bound alone. While connections wait
// for a worker, a client in a transfer (its request's body, its answer)
// that the server has waited on for the request time-out and that moved
// less than half of that least rate over it (the kernel's count of the
// bytes it sent and took) is let go for them, the one that moved least
// first. So is a client whose request's head comes at less than the least
// rate (the kernel's count of the bytes received since its connection was
// taken, or its handshake or its last answer ended), judged from its first
// bytes once its worker has waited on it for a quarter of the request
// time-out (a second at most), or, when nothing of it came, once it rested
// for half the request time-out: an honest client sends its head at once,
// so that a head still coming then is one dripped a byte at a time, the
// slowest let go first. A connection that finds the workers and the
// waiting places all taken lets such a head go to take its place. A
// handshake, a few bytes a client may take its time over, is left to its
// own bounds. A client cut in its request hears 408 and why (a kept
// connection let go between two requests is closed). Connections that
// wait while no worker has come free for twice the request time-out (every
// client still moving, or every worker busy on work of its own) are
// answered 503.
//
// A request must arrive within bounded sizes (a request line, the header
// lines together, a body); one that cannot be one is refused at once (400,
// 413, 414, 431, or 501 for a body in a transfer coding), without waiting
// for the rest; the server's refusal hook words the answer. Line ends may
// be CR LF or bare LF. A client that sends "Expect: 100-continue" hears the
// interim answer before it sends its body.
//
// Memory is budgeted for the whole server and per client: a kept body takes
// its share of the body budget as it arrives, so that a slow client holds
// only what it has sent; past the budget, a client whose whole body is
// within its fair share of it makes room by letting go of a client holding
// more than its share, the slowest first (that one hears 503 and why), and
// a request that finds no room is answered 503. What a request held is given back once it is
// answered. Handlers may hold more for a client in budgets of their own
// (THttpExchange::Client).
//
// Answers are written while the client takes them at the least rate, for as
// long as that lasts.
//
// A connection carries one request unless the handler keeps it open for the
// next (keep-alive, HTTP/1.1 clients and HTTP/1.0 ones that ask); the next
// request must then begin within the request time-out.
//
// TLS: the server's certificate and key (DER) serve every handshake; without
// them one self-signed certificate is made at Start. A server that asks for
// the client's certificate takes whatever comes (the TLS plug-in's server
// side) and hands what came to the handler, which decides; a handshake
// reads no list of trusted certificates (the plug-in reads the system's
// once for all the servers of the process).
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
#include <optional>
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
// Why the server let a client go: it moved too little while others waited
// for a worker (in a transfer, or in its request's head), or the server
// needed the memory it held for others.
enum class THttpLetGo { No, Behind, HeadBehind, ForRoom };

// One request and its answer, handed to the handler.
class THttpExchange {
public:
  ~THttpExchange();
  THttpExchange(const THttpExchange&) = delete;
  THttpExchange& operator=(const THttpExchange&) = delete;

  const THttpRequest& Request() const { return FRequest; }
  const THttpTls& Tls() const { return FTls; }
  // 1 for the first request of the connection.
  int RequestNumber() const { return FRequestNumber; }
  // Set once the server is stopping: long work should give up.
  const std::atomic<bool>& Stopping() const;
  int RequestTimeout() const { return FRequestTimeout; }
  // The client in the handler's own memory budgets: it may be let go, while
  // the server waits on it, to make room for another.
  TByteBudget::TClient& Client();

  // Headers of the answer besides Content-Type, its length and Connection.
  void AddHeader(std::string_view Name, std::string_view Value);
  // The answer whole goes out in chunks rather than with its length.
  void SetChunked(bool Value) { FChunked = Value; }
  // The connection stays open for another request after this answer, when
  // the client allows it.
  void SetKeepAlive(bool Value) { FKeepAlive = Value; }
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
  std::string FLogTarget;
  // While the answer goes out: the bound of its writing, and the server
  // waiting on the client.
  std::optional<TExchangeBound> FBound;
  bool FWaiting = false;
  THttpLetGo FLetGo = THttpLetGo::No;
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
  // What they hold now.
  int64_t BodyHeld() const { return FBody.Held(); }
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
  friend struct THttpServing;
  using TLetGo = THttpLetGo;
  // What a worker waits for on its client: a few bytes (a handshake, what
  // follows a refusal), which their own bounds judge; a request's head; a
  // transfer (a request's body, an answer), which the least rate judges.
  enum class TWaitFor { Bytes, Head, Transfer };
  // The worker waits on its client for the life of one.
  class TWait;
  // What a client let go hears, and the log line says.
  static std::string LetGoText(TLetGo Why, int Timeout);
  // A connection accepted, not yet taken by a worker, and since when
  // (when the kernel began to count its bytes).
  struct TQueued {
    int Socket;
    THttpClock::time_point Since;
  };
  void Listen();
  // False when the connection cannot even wait for a worker.
  bool Admit(int Socket, THttpClock::time_point Now);
  // Under FLock: the progress of the clients waited on, and those let go
  // for the connections waiting; the waiting connections to refuse.
  std::vector<int> Watch(THttpClock::time_point Now);
  // Under FLock: lets go at most Count of the clients whose heads come
  // below the least rate, the slowest first; how many it let go.
  int LetGoSlowHeads(THttpClock::time_point Now, int Count);
  // Under FLock: the clients let go that have not left yet.
  int LeavingCount() const;
  // Under FLock.
  void LetGo(THttpServing& Serving, TLetGo Why);
  // The worker begins to wait on its client, and ends; the end tells
  // whether the client was let go meanwhile (and the wait ends for good).
  void BeginWait(THttpServing& Serving, TWaitFor For);
  TLetGo EndWait(THttpServing& Serving);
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
  int FIdle = 0;      // workers waiting for a connection
  int FStarting = 0;  // workers started that have not come to wait yet
  std::deque<TQueued> FWaiting;
  // When a worker last took a waiting connection.
  THttpClock::time_point FQueueMoved;
  // Taken by a worker; Stop shuts them down, and one may be let go.
  std::vector<std::shared_ptr<THttpServing>> FServing;
  int FWorkerLimit = 0;  // FWorkers as of Start
  THttpClock::time_point FLastActive;

  std::mutex FLogLock;
};

}  // namespace quil
