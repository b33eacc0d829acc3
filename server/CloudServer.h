#pragma once
// The REST front end of the cloud database: HTTP on one address, the server
// methods under /datasnap/rest/TServerMethods1/<Method>/<argument>/...,
// each argument URL-encoded, answers as CloudJson.h describes.
//
// Connections are served one after the other, each answered and closed:
// the application makes one synchronous call at a time. So that no client
// can hold the others up for ever, a request must arrive whole within the
// request time-out, within bounded sizes (a long request line, since SQL
// texts travel in the path; a few headers; a body), and its answer must be
// taken at the same pace and within four time-outs.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/runtime/Exceptions.h"
#include "server/CloudDatabase.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(ECloudServerError, Exception)

inline constexpr std::string_view CloudMethodsPath = "/datasnap/rest/TServerMethods1/";

struct TCloudAnswer {
  int Status = 200;
  std::string Body;  // JSON
};

// The answer to one request target (the path of the request line, with or
// without a query).
TCloudAnswer AnswerRequest(TCloudDatabase& Db, std::string_view Target);

class TTCPBlockSocket;

class TCloudServer {
public:
  explicit TCloudServer(TCloudDatabase& Db, std::string ListenIP = "127.0.0.1", std::string Port = "8080");
  ~TCloudServer();  // stops
  TCloudServer(const TCloudServer&) = delete;
  TCloudServer& operator=(const TCloudServer&) = delete;

  // Binds and listens (ECloudServerError when the address is taken or
  // invalid), then serves from a thread of its own until Stop.
  void Start();
  void Stop();
  // The bound port; useful after asking for port 0.
  int Port() const { return FPort; }
  // Milliseconds; takes effect for the next connection.
  void SetRequestTimeout(int Milliseconds) { FRequestTimeout = Milliseconds; }

  // One line per answered request: method, target, status.
  std::function<void(const std::string&)> OnLog;

private:
  void Serve();
  void Answer(TTCPBlockSocket& Peer);
  void Send(TTCPBlockSocket& Peer, const TCloudAnswer& Answer);

  TCloudDatabase& FDb;
  std::string FListenIP, FPortText;
  int FPort = 0;
  std::atomic<int> FRequestTimeout{15000};
  std::unique_ptr<TTCPBlockSocket> FListener;
  std::atomic<bool> FStopping{false};
  std::thread FThread;
};

}  // namespace quil
