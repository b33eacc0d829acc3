#pragma once
// The REST front end of the cloud database: HTTP on one address, the server
// methods under /datasnap/rest/TServerMethods1/<Method>/<argument>/...,
// each argument URL-encoded, answers as CloudJson.h describes.
//
// Every connection carries one request and its answer, and is served by a
// worker of its own, so that a client that stalls holds up nobody but
// itself. The workers are a fixed number at most (started as connections
// come); a connection that finds them all taken is answered 503 at once.
//
// So that no client holds its worker for ever, a request must arrive whole
// within the request time-out and within bounded sizes (a long request
// line, since SQL texts travel in the path; a few headers; a body). A
// request that cannot be one is refused at once (400), without waiting for
// the rest. Its answer, the query and the writing of the answer together,
// must be done within the database's time limit; an error, the time
// limit's own among them, then has the request time-out to leave. Line
// ends may be CR LF or bare LF.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "server/CloudDatabase.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(ECloudServerError, Exception)

inline constexpr std::string_view CloudMethodsPath = "/datasnap/rest/TServerMethods1/";

// Connections served at once unless set otherwise.
inline constexpr int CloudServerWorkers = 256;

struct TCloudAnswer {
  int Status = 200;
  std::string Body;  // JSON
};

// The answer to one request target (the path of the request line, with or
// without a query), its body whole.
TCloudAnswer AnswerRequest(TCloudDatabase& Db, std::string_view Target);

class TTCPBlockSocket;

class TCloudServer {
public:
  explicit TCloudServer(TCloudDatabase& Db, std::string ListenIP = "127.0.0.1", std::string Port = "8080");
  ~TCloudServer();  // stops
  TCloudServer(const TCloudServer&) = delete;
  TCloudServer& operator=(const TCloudServer&) = delete;

  // Binds and listens (ECloudServerError when the address is taken or
  // invalid), then serves from threads of its own until Stop. Stop ends
  // every connection and query in progress.
  void Start();
  void Stop();
  // The bound port; useful after asking for port 0.
  int Port() const { return FPort; }
  // Milliseconds; takes effect for the next connection.
  void SetRequestTimeout(int Milliseconds) { FRequestTimeout = Milliseconds; }
  // Connections served at once; takes effect at the next Start.
  int Workers() const { return FWorkers; }
  void SetWorkers(int Count) { FWorkers = Count; }

  // One line per connection once its worker is free again: method, target
  // and status, or why there was no request. Called from the server's
  // threads, one call at a time.
  std::function<void(const std::string&)> OnLog;

private:
  void Listen();
  bool Admit(int Socket);
  void Work();
  // Serves one connection; the line to log.
  std::string Serve(TTCPBlockSocket& Peer);
  void Log(const std::string& Line);

  TCloudDatabase& FDb;
  std::string FListenIP, FPortText;
  int FPort = 0;
  std::atomic<int> FRequestTimeout{15000};
  int FWorkers = CloudServerWorkers;
  std::unique_ptr<TTCPBlockSocket> FListener;
  std::atomic<bool> FStopping{false};
  std::thread FListenThread;

  // Over everything below.
  std::mutex FLock;
  std::condition_variable FWake;
  std::vector<std::thread> FPool;
  int FIdle = 0;              // workers waiting for a connection
  std::deque<int> FWaiting;   // accepted, not yet taken by a worker
  std::vector<int> FServing;  // taken by a worker; Stop shuts them down
  int FWorkerLimit = 0;       // FWorkers as of Start

  std::mutex FLogLock;
};

}  // namespace quil
