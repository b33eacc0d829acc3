#pragma once
// The REST front end of the cloud database: HTTP on one address, the server
// methods under /datasnap/rest/TServerMethods1/<Method>/<argument>/...,
// each argument URL-encoded, answers as CloudJson.h describes.
//
// Every connection carries one request and its answer (server/http/ serves
// them: a worker per connection, bounded requests, clients let go by their
// own progress, 503 past the last worker and those waiting for one).
// Request lines are long, since SQL texts travel in the path; request
// bodies are read and dropped. A query must be done within the database's
// time limit; its answer, or its error (the time limit's own among them),
// then goes out while the client takes it at the least rate.
//
// An answer is held from its query until its client has taken it (or is
// let go): all of them together stay within the database's memory budget,
// shared fairly among the clients (TByteBudget): a query within its
// client's share makes room by letting go of the slowest client holding
// more than its own, and a query that finds no room is answered 503 at
// once, its rows dropped as they come, so that clients that do not read
// hold no more than that budget however many they are, and a few slow ones
// cannot hold it from the others.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "server/CloudDatabase.h"
#include "server/http/HttpServer.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(ECloudServerError, Exception)

inline constexpr std::string_view CloudMethodsPath = "/datasnap/rest/TServerMethods1/";

// Connections served at once unless set otherwise.
inline constexpr int CloudServerWorkers = HttpServerWorkers;

struct TCloudAnswer {
  int Status = 200;
  std::string Body;  // JSON
};

// The answer to one request target (the path of the request line, with or
// without a query), its body whole.
TCloudAnswer AnswerRequest(TCloudDatabase& Db, std::string_view Target);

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
  void Stop() { FHttp.Stop(); }
  // The bound port; useful after asking for port 0.
  int Port() const { return FHttp.Port(); }
  // Milliseconds; takes effect for the next connection.
  void SetRequestTimeout(int Milliseconds) { FHttp.SetRequestTimeout(Milliseconds); }
  // Connections served at once; takes effect at the next Start.
  int Workers() const { return FHttp.Workers(); }
  void SetWorkers(int Count) { FHttp.SetWorkers(Count); }

  // One line per connection once its worker is free again: method, target
  // and status, or why there was no request. Called from the server's
  // threads, one call at a time.
  std::function<void(const std::string&)> OnLog;

private:
  void Answer(THttpExchange& Exchange);

  TCloudDatabase& FDb;
  THttpServer FHttp;
};

}  // namespace quil
