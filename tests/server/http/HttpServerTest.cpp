#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/socket/TcpSocket.h"
#include "net/ssl/SslOpenSSL.h"
#include "server/http/HttpServer.h"
#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"
#include "tests/common/TlsPeers.h"

namespace quil {
namespace {

using namespace test;

std::string Hex(std::string_view Bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : Bytes) {
    if (!out.empty()) out += ':';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A server on an ephemeral port of 127.0.0.1 whose handler the test sets;
// refusals answer "<status> <reason>" in plain text.
class HttpServerTest : public ::testing::Test {
protected:
  HttpServerTest()
      : Server(
            "127.0.0.1", "0",
            [this](THttpExchange& X) {
              if (Handler) Handler(X);
            },
            [](int Status, std::string_view Message) {
              return std::pair<std::string, std::string>("text/plain",
                                                         std::to_string(Status) + " " + std::string(Message));
            }) {
    Server.OnLog = [this](const std::string& Line) {
      std::lock_guard lock(FLogLock);
      FLog.push_back(Line);
    };
  }
  // Before the log goes.
  ~HttpServerTest() override { Server.Stop(); }
  std::vector<std::string> Log() {
    std::lock_guard lock(FLogLock);
    return FLog;
  }
  std::string Url(const std::string& Scheme = "http") const {
    return Scheme + "://127.0.0.1:" + std::to_string(Server.Port());
  }
  // What a raw client gets for Request, to the end of the connection.
  std::string Raw(const std::string& Request) {
    TTCPBlockSocket client;
    client.Connect("127.0.0.1", std::to_string(Server.Port()));
    client.SendString(Request);
    std::string reply;
    while (client.LastError() == 0) reply += client.RecvPacket(PatienceMs);
    return reply;
  }

  std::function<void(THttpExchange&)> Handler;
  THttpServer Server;

private:
  std::mutex FLogLock;
  std::vector<std::string> FLog;
};

// Python's client is the oracle of the framing: two requests on one kept
// connection, the second answered in chunks, and a third after the server
// closes the connection.
TEST_F(HttpServerTest, KeptConnectionsAndBothFramingsAsPythonReadsThem) {
  Handler = [](THttpExchange& X) {
    const THttpRequest& r = X.Request();
    X.SetKeepAlive(r.Target != "/last");
    X.SetChunked(r.Target == "/chunked");
    X.AddHeader("X-Number", std::to_string(X.RequestNumber()));
    X.Answer(200, "text/plain", r.Method + " " + r.Target + " [" + r.Body + "] " + r.Header("x-Who"));
  };
  Server.Start();
  const RunResult run = RunPython(R"(
import http.client, sys
c = http.client.HTTPConnection('127.0.0.1', int(sys.argv[1]), timeout=120)
for path, body in (('/one', b'abc'), ('/chunked', None), ('/last', b''), ('/again', None)):
    c.request('POST' if body is not None else 'GET', path, body=body, headers={'X-Who': 'py'})
    r = c.getresponse()
    print(r.status, r.getheader('X-Number'), r.getheader('Transfer-Encoding'), r.getheader('Connection'), r.read().decode())
)",
                                  {std::to_string(Server.Port())});
  EXPECT_EQ(run.Output,
            "200 1 None keep-alive POST /one [abc] py\n"
            "200 2 chunked keep-alive GET /chunked [] py\n"
            "200 3 None close POST /last [] py\n"
            "200 1 None keep-alive GET /again [] py\n")
      << run.ExitStatus;
  EXPECT_TRUE(WaitUntil([&] { return Log().size() == 4; }));
  EXPECT_EQ(Log()[1], "GET /chunked -> 200");
}

// An HTTP/1.0 client keeps its connection only when it asks to; an HTTP/1.1
// client that says close is not kept.
TEST_F(HttpServerTest, TheClientHasTheLastWordOnKeepingTheConnection) {
  Handler = [](THttpExchange& X) {
    X.SetKeepAlive(true);
    X.Answer(200, "text/plain", "ok");
  };
  Server.Start();
  const struct {
    std::string request;
    std::string connection;
  } cases[] = {
      {"GET / HTTP/1.0\r\n\r\n", "Connection: close"},
      {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", "Connection: close"},
  };
  for (const auto& c : cases) {
    const std::string reply = Raw(c.request);
    EXPECT_NE(reply.find("\r\n" + c.connection + "\r\n"), std::string::npos) << reply;
    EXPECT_TRUE(reply.ends_with("\r\n\r\nok")) << reply;
  }
  TTCPBlockSocket kept;
  kept.Connect("127.0.0.1", std::to_string(Server.Port()));
  kept.SendString("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_EQ(kept.RecvString(PatienceMs), "HTTP/1.1 200 OK");
  kept.SendString("GET / HTTP/1.0\r\n\r\n");
  std::string reply;
  while (kept.LastError() == 0) reply += kept.RecvPacket(PatienceMs);
  EXPECT_EQ(std::count(reply.begin(), reply.end(), 'H'), 1) << reply;  // the second answer's status line
}

// A client that asks to be told before it sends its body hears 100 first;
// bodies in a transfer coding are refused.
TEST_F(HttpServerTest, ExpectContinueAndTransferCodings) {
  Handler = [](THttpExchange& X) { X.Answer(200, "text/plain", X.Request().Body); };
  Server.Start();
  TTCPBlockSocket client;
  client.Connect("127.0.0.1", std::to_string(Server.Port()));
  client.SendString("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
  EXPECT_EQ(client.RecvString(PatienceMs), "HTTP/1.1 100 Continue");
  EXPECT_EQ(client.RecvString(PatienceMs), "");
  client.SendString("hello");
  std::string reply;
  while (client.LastError() == 0) reply += client.RecvPacket(PatienceMs);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
  EXPECT_TRUE(reply.ends_with("\r\n\r\nhello")) << reply;

  const std::string refused = Raw("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 501 Not Implemented\r\n")) << refused;
  EXPECT_TRUE(refused.ends_with("501 Request bodies in a transfer coding are not served; send a Content-Length"));
}

// Over TLS with the server's own certificate: a client's certificate
// reaches the handler only when the server asks for one (its fingerprint as
// openssl gives it), and the protocol pinned to TLS 1.2 refuses a client
// that wants 1.3 only.
TEST_F(HttpServerTest, TlsHandsTheClientCertificateToTheHandler) {
  QUIL_REQUIRE_PROGRAM("/usr/bin/curl");
  const SelfSignedCert client("/C=BR/CN=cliente", "DNS:cliente", "99");
  Handler = [](THttpExchange& X) {
    X.Answer(200, "text/plain", X.Tls().Version + "|" + Hex(X.Tls().PeerFingerprint) + "|" + X.Tls().PeerSubject);
  };
  THttpTlsOptions tls;
  tls.Enabled = true;
  Server.SetTls(tls);
  EXPECT_FALSE(Server.Tls().Certificate.empty());
  Server.Start();
  const std::string curl = "/usr/bin/curl -sk --max-time 120 --cert '" + client.Cert + "' --key '" + client.Key + "' ";
  std::string fingerprint = client.X509("-fingerprint -sha1");
  fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
  fingerprint.pop_back();
  EXPECT_EQ(Shell(curl + Url("https") + "/"), "TLSv1.3||");

  tls.AskClientCertificate = true;
  Server.SetTls(tls);
  EXPECT_EQ(Shell(curl + Url("https") + "/"), "TLSv1.3|" + fingerprint + "|/C=BR/CN=cliente");

  tls.SSLType = LT_TLSv1_2;
  Server.SetTls(tls);
  EXPECT_EQ(Shell(curl + "--tls-max 1.2 " + Url("https") + "/").substr(0, 8), "TLSv1.2|");
  EXPECT_NE(RunShell(curl + "--tlsv1.3 " + Url("https") + "/").ExitStatus, 0);
  EXPECT_TRUE(WaitUntil([&] {
    const auto lines = Log();
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& L) { return L.starts_with("(no TLS handshake:"); });
  }));
}

// A crowd of clients that come at once to a server that asks for their
// certificates are each handed to the handler with theirs, and their
// handshakes cost the server no reading of the system's list each: one
// for the process at most.
TEST_F(HttpServerTest, TlsClientsAtOnceCostNoReadingOfTheSystemsListEach) {
  QUIL_REQUIRE_PROGRAM("/usr/bin/curl");
  const SelfSignedCert client("/C=BR/CN=cliente", "DNS:cliente", "98");
  Handler = [](THttpExchange& X) { X.Answer(200, "text/plain", Hex(X.Tls().PeerFingerprint)); };
  THttpTlsOptions tls;
  tls.Enabled = true;
  tls.AskClientCertificate = true;
  Server.SetTls(tls);
  Server.Start();
  std::string fingerprint = client.X509("-fingerprint -sha1");
  fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
  fingerprint.pop_back();
  const std::string curl = "/usr/bin/curl -sk --max-time 120 --cert '" + client.Cert + "' --key '" + client.Key + "' ";
  for (const int round : {1, 2}) {
    SCOPED_TRACE(round);
    const int64_t before = SystemTrustListReads();
    constexpr int crowd = 20;
    std::vector<std::string> heard(crowd);
    std::vector<std::thread> clients;
    for (std::string& into : heard) clients.emplace_back([&] { into = Shell(curl + Url("https") + "/"); });
    for (std::thread& t : clients) t.join();
    for (const std::string& h : heard) EXPECT_EQ(h, fingerprint);
    EXPECT_LE(SystemTrustListReads() - before, round == 1 ? 1 : 0);
  }
}

// A handler that waits for ever ends its wait when the client hangs up (or
// the server stops); a server left without connections stops by itself.
TEST_F(HttpServerTest, PausesEndWithTheClientAndIdleServersStop) {
  std::atomic<int> started{0}, ended{0};
  Handler = [&](THttpExchange& X) {
    ++started;
    if (!X.Pause(-1)) ++ended;
    X.Drop();
  };
  Server.Start();
  {
    TTCPBlockSocket client;
    client.Connect("127.0.0.1", std::to_string(Server.Port()));
    client.SendString("GET /stall HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(WaitUntil([&] { return started == 1; }));
  }
  EXPECT_TRUE(WaitUntil([&] { return ended == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return Log().size() == 1; }));
  EXPECT_EQ(Log()[0], "GET /stall -> (dropped)");

  EXPECT_FALSE(Server.Stopped());
  Server.SetIdleStop(50);
  EXPECT_TRUE(WaitUntil([&] { return Server.Stopped(); }));
  EXPECT_EQ(Log().back(), "(idle for 50 ms: stopped)");
  TTCPBlockSocket late;
  Server.Stop();
  late.Connect("127.0.0.1", std::to_string(Server.Port()));
  EXPECT_NE(late.LastError(), 0);
}

// A connection that sent Request, or an error.
std::unique_ptr<TTCPBlockSocket> Sent(int Port, const std::string& Request) {
  auto client = std::make_unique<TTCPBlockSocket>();
  client->Connect("127.0.0.1", std::to_string(Port));
  client->SendString(Request);
  EXPECT_EQ(client->LastError(), 0);
  return client;
}

// Whatever comes until the connection ends.
std::string Rest(TTCPBlockSocket& Client) {
  std::string reply;
  while (Client.LastError() == 0) reply += Client.RecvPacket(PatienceMs);
  return reply;
}

// A handler that holds the requests to /hold until the test lets them go.
class Gate {
public:
  void Hold(THttpExchange& X) {
    std::unique_lock lock(FLock);
    ++FHeld;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return FOpen; });
    --FHeld;
    X.Answer(200, "text/plain", "held " + std::to_string(X.Request().Body.size()));
  }
  bool WaitForHeld(int Count) {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, Patience, [&] { return FHeld == Count; });
  }
  void Open() {
    std::lock_guard lock(FLock);
    FOpen = true;
    FChanged.notify_all();
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  int FHeld = 0;
  bool FOpen = false;
};

// A client that sends Start, then a byte every Every until the server
// answers or closes, from a thread of its own; what it heard.
class Dripper {
public:
  Dripper(int Port, const std::string& Start, std::chrono::milliseconds Every)
      : FClient(Sent(Port, Start)), FThread([this, Every] {
          const auto until = std::chrono::steady_clock::now() + Patience;
          while (std::chrono::steady_clock::now() < until && !FClient->CanRead(static_cast<int>(Every.count())))
            FClient->SendString("x");
          FHeard = Rest(*FClient);
        }) {}
  ~Dripper() { Heard(); }
  const std::string& Heard() {
    if (FThread.joinable()) FThread.join();
    return FHeard;
  }

private:
  std::unique_ptr<TTCPBlockSocket> FClient;
  std::string FHeard;
  std::thread FThread;
};

// Connections wait for a worker in the order they came. While one waits, a
// client the server has waited on for the request time-out that moved less
// than half the least rate over it is let go for it (hearing 408 and why),
// and never one that moves: a steady upload beside it goes on whole.
TEST_F(HttpServerTest, AClientThatFallsBehindGivesItsWorkerToAWaitingConnection) {
  Handler = [](THttpExchange& X) { X.Answer(200, "text/plain", "got " + std::to_string(X.Request().Body.size())); };
  constexpr int timeout = 1000;
  Server.SetWorkers(2);
  Server.SetRequestTimeout(timeout);
  Server.Start();
  const int port = Server.Port();

  // 1 MiB at about 320 KiB/s, ten times the least rate over the time-out.
  auto steady = Sent(port, "POST /steady HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n");
  Dripper dripper(port, "POST /drip HTTP/1.1\r\nContent-Length: 1000\r\n\r\n", std::chrono::milliseconds(200));
  std::thread uploader([&] {
    for (int i = 0; i < 64; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      steady->SendString(std::string(16384, 'x'));
    }
  });
  // Both workers are taken: the newcomer waits, and is served.
  const std::string newcomer = Rest(*Sent(port, "GET /new HTTP/1.1\r\n\r\n"));
  EXPECT_TRUE(newcomer.ends_with("\r\n\r\ngot 0")) << newcomer;
  const std::string heard = dripper.Heard();
  EXPECT_TRUE(heard.starts_with("HTTP/1.1 408 Request Timeout\r\n")) << heard;
  EXPECT_TRUE(
      heard.ends_with("408 Let go: the client moved less than 32768 bytes in 1000 ms while other "
                      "connections waited for the server"))
      << heard;
  uploader.join();
  EXPECT_TRUE(Rest(*steady).ends_with("got 1048576"));
  const auto lines = Log();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& L) { return L.starts_with("Request Timeout -> 408: Let go: "); }),
            1);
}

// While connections wait for a worker, a client whose head comes a byte at
// a time, far below the least rate, is let go for them (hearing 408 and
// why) once its worker has waited on it a while, long before the head's own
// bound; never its neighbours: a head sent steadily above the least rate,
// longer than that while, nor a kept connection at rest between two
// requests, nor a connection that waited behind the drippers.
TEST_F(HttpServerTest, AHeadDrippedGivesItsWorkerToAWaitingConnection) {
  Handler = [](THttpExchange& X) {
    X.SetKeepAlive(true);
    X.Answer(200, "text/plain", "got " + X.Request().Target + " " + std::to_string(X.Request().Headers.size()));
  };
  // The heads' own bound: the drippers would hold their workers that long.
  constexpr int timeout = 30000;
  Server.SetWorkers(4);
  Server.SetRequestTimeout(timeout);
  Server.Start();
  const int port = Server.Port();

  // A kept connection, at rest after its first answer.
  auto kept = Sent(port, "GET /first HTTP/1.1\r\n\r\n");
  std::string first;
  while (kept->LastError() == 0 && !first.ends_with("got /first 0")) first += kept->RecvPacket(PatienceMs);
  ASSERT_TRUE(first.ends_with("got /first 0")) << first;
  // 60 header lines of 1000 bytes over 6 s, nine times the least rate:
  // its worker stays taken while the drippers come to be judged.
  auto steady = Sent(port, "GET /steady HTTP/1.1\r\n");
  std::thread sender([&] {
    for (int i = 0; i < 60; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      steady->SendString("X-Steady-" + std::to_string(i) + ": " + std::string(980, 'x') + "\r\n");
    }
    steady->SendString("Connection: close\r\n\r\n");
  });
  Dripper drippers[] = {{port, "GET /drip HTTP/1.1\r\nX-Slow: ", std::chrono::milliseconds(300)},
                        {port, "GET /drip HTTP/1.1\r\nX-Slow: ", std::chrono::milliseconds(300)}};
  // Every worker is taken: the newcomers wait, and are served; each keeps
  // its connection, and its worker, once answered.
  std::unique_ptr<TTCPBlockSocket> newcomers[2];
  std::string answers[2];
  std::vector<std::thread> coming;
  const auto took = Timed([&] {
    for (int i = 0; i < 2; ++i)
      coming.emplace_back([&, i] {
        newcomers[i] = Sent(port, "GET /new HTTP/1.1\r\n\r\n");
        while (newcomers[i]->LastError() == 0 && !answers[i].ends_with("got /new 0"))
          answers[i] += newcomers[i]->RecvPacket(PatienceMs);
      });
    for (std::thread& newcomer : coming) newcomer.join();
  });
  for (const std::string& answer : answers) EXPECT_TRUE(answer.ends_with("\r\n\r\ngot /new 0")) << answer;
  EXPECT_LT(took.count(), timeout / 3);
  for (Dripper& dripper : drippers) {
    const std::string heard = dripper.Heard();
    EXPECT_TRUE(heard.starts_with("HTTP/1.1 408 Request Timeout\r\n")) << heard;
    EXPECT_TRUE(
        heard.ends_with("408 Let go: the request's head came at less than 1092 bytes a second while other "
                        "connections waited for the server"))
        << heard;
  }
  sender.join();
  EXPECT_TRUE(Rest(*steady).ends_with("got /steady 61"));
  kept->SendString("GET /second HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(Rest(*kept).ends_with("got /second 1"));
  const auto lines = Log();
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& L) { return L.starts_with("Request Timeout -> 408: Let go: "); }),
            2)
      << all;
}

// With every worker busy on its own work, a new connection waits for one,
// as many at most as there are workers (past them it hears 503 at once); a
// worker that comes free serves it, and one that waits while none comes
// free for twice the request time-out hears 503.
TEST_F(HttpServerTest, ConnectionsWaitForAWorkerUntilNoneComesFree) {
  Gate gate;
  Handler = [&](THttpExchange& X) {
    if (X.Request().Target == "/hold") return gate.Hold(X);
    X.Answer(200, "text/plain", "ok");
  };
  Server.SetWorkers(2);
  Server.SetRequestTimeout(1000);
  Server.Start();
  const int port = Server.Port();
  auto first = Sent(port, "GET /hold HTTP/1.1\r\n\r\n");
  auto second = Sent(port, "GET /hold HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(gate.WaitForHeld(2));
  auto waiting = Sent(port, "GET /new HTTP/1.1\r\n\r\n");
  auto alsoWaiting = Sent(port, "GET /new HTTP/1.1\r\n\r\n");
  const std::string full = Rest(*Sent(port, "GET /new HTTP/1.1\r\n\r\n"));
  EXPECT_TRUE(full.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << full;
  EXPECT_TRUE(full.ends_with("503 Every one of the server's 2 connections is taken, and as many wait; try again"))
      << full;
  const std::string stalled = Rest(*waiting);
  EXPECT_TRUE(stalled.ends_with(
      "503 Every one of the server's 2 connections is taken, and none came free for 2000 ms; try again"))
      << stalled;
  EXPECT_TRUE(Rest(*alsoWaiting).starts_with("HTTP/1.1 503 Service Unavailable\r\n"));

  auto served = Sent(port, "GET /new HTTP/1.1\r\n\r\n");
  EXPECT_FALSE(served->CanRead(200));
  gate.Open();
  EXPECT_TRUE(Rest(*served).ends_with("\r\n\r\nok"));
  EXPECT_TRUE(Rest(*first).ends_with("held 0"));
  EXPECT_TRUE(Rest(*second).ends_with("held 0"));
}

// The bodies kept together stay within the budget: a request whose body
// does not fit is answered 503 before its body is read, one that fits
// exactly passes, and an answered request gives its share back.
TEST_F(HttpServerTest, KeptBodiesStayWithinTheBudgetTogether) {
  Gate gate;
  Handler = [&](THttpExchange& X) {
    if (X.Request().Target == "/hold") return gate.Hold(X);
    X.Answer(200, "text/plain", "got " + std::to_string(X.Request().Body.size()));
  };
  Server.SetBodyBudget(1000);
  Server.Start();
  const int port = Server.Port();
  const auto post = [](const std::string& Target, size_t Size) {
    return "POST " + Target + " HTTP/1.1\r\nContent-Length: " + std::to_string(Size) + "\r\n\r\n" +
           std::string(Size, 'x');
  };
  auto held = Sent(port, post("/hold", 600));
  ASSERT_TRUE(gate.WaitForHeld(1));
  const std::string refused = Rest(*Sent(port, post("/x", 401)));
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << refused;
  EXPECT_TRUE(refused.ends_with("503 The server holds all the request bodies it can at once (1000 bytes); try again"))
      << refused;
  EXPECT_TRUE(Rest(*Sent(port, post("/x", 400))).ends_with("got 400"));
  gate.Open();
  EXPECT_TRUE(Rest(*held).ends_with("held 600"));
  EXPECT_TRUE(Rest(*Sent(port, post("/x", 1000))).ends_with("got 1000"));
}

// A kept body takes the budget as it arrives. Two slow bodies that hold the
// whole budget between them do not keep out a third client: within its
// share, it lets the slower of them go (that one hears 503 and why) and is
// served; the other goes on, and a body of the whole budget still fits once
// nobody else holds any.
TEST_F(HttpServerTest, AClientWithinItsShareOfTheBodyBudgetLetsTheSlowestGo) {
  Handler = [](THttpExchange& X) { X.Answer(200, "text/plain", "got " + std::to_string(X.Request().Body.size())); };
  Server.SetBodyBudget(1 << 20);
  Server.SetRequestTimeout(2000);
  Server.Start();
  const int port = Server.Port();
  // Seven pieces of 64 KiB at once, the eighth taken before it comes: half
  // the budget each, then a byte now and then.
  const std::string slow = "POST /slow HTTP/1.1\r\nContent-Length: 600000\r\n\r\n" + std::string(7 << 16, 'x');
  Dripper first(port, slow, std::chrono::milliseconds(300));
  Dripper second(port, slow, std::chrono::milliseconds(300));
  ASSERT_TRUE(WaitUntil([&] { return Server.BodyHeld() == Server.BodyBudget(); }));

  const std::string served =
      Rest(*Sent(port, "POST /x HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'y')));
  EXPECT_TRUE(served.ends_with("\r\n\r\ngot 100000")) << served;
  const std::string letGo = "503 Let go: the server needed the memory the request held for other clients; try again";
  const std::string heard[] = {first.Heard(), second.Heard()};
  EXPECT_EQ(std::count_if(std::begin(heard), std::end(heard), [&](const std::string& H) { return H.ends_with(letGo); }),
            1)
      << heard[0] << "\n"
      << heard[1];
  EXPECT_EQ(std::count_if(std::begin(heard), std::end(heard),
                          [&](const std::string& H) {
                            return H.starts_with("HTTP/1.1 408 Request Timeout\r\n") &&
                                   H.find("408 The request stopped coming") != std::string::npos;
                          }),
            1)
      << heard[0] << "\n"
      << heard[1];
  EXPECT_TRUE(WaitUntil([&] { return Server.BodyHeld() == 0; }));
  EXPECT_TRUE(Rest(*Sent(port, "POST /x HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n" + std::string(1 << 20, 'z')))
                  .ends_with("got 1048576"));
}

// A request is read at the least rate of every connection of the library,
// the request time-out its idle time: a body sent steadily for longer than
// the time-out is read whole, while a head or a body dripped a byte at a
// time loses its connection within a few time-outs, never before one, and
// hears 408 and why.
TEST_F(HttpServerTest, RequestsComeAtTheLeastRate) {
  Handler = [](THttpExchange& X) { X.Answer(200, "text/plain", "got " + std::to_string(X.Request().Body.size())); };
  constexpr int timeout = 1000;
  Server.SetRequestTimeout(timeout);
  Server.Start();
  const int port = Server.Port();

  // 256 KiB at about 100 KiB/s: several time-outs long.
  auto steady = Sent(port, "POST / HTTP/1.1\r\nContent-Length: 262144\r\n\r\n");
  for (int i = 0; i < 16; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    steady->SendString(std::string(16384, 'x'));
  }
  EXPECT_TRUE(Rest(*steady).ends_with("got 262144"));

  // Each hears why.
  const struct {
    std::string Start, Heard;
  } drips[] = {
      {"GET / HTTP/1.1\r\nX-Slow: ", "408 The request's head did not come whole within 1000 ms"},
      {"POST / HTTP/1.1\r\nContent-Length: 1000\r\n\r\n",
       "408 The request stopped coming: nothing came for 1000 ms, or less than 65536 bytes in 2000 ms"},
  };
  for (const auto& [start, expected] : drips) {
    // Timed from before the connection: the server's clock starts once it
    // takes the connection, which may be before the client is done sending.
    std::unique_ptr<TTCPBlockSocket> drip;
    const auto took = Timed([&, &start = start] {
      drip = Sent(port, start);
      const auto until = std::chrono::steady_clock::now() + Patience;
      while (std::chrono::steady_clock::now() < until) {
        if (drip->CanRead(100)) break;  // the answer, or the end of the connection
        drip->SendString("x");
      }
    });
    EXPECT_GE(took.count(), timeout) << start;
    EXPECT_LT(took.count(), 20 * timeout) << start;
    const std::string heard = Rest(*drip);
    EXPECT_TRUE(heard.starts_with("HTTP/1.1 408 Request Timeout\r\n")) << heard;
    EXPECT_TRUE(heard.ends_with(expected)) << heard;
  }
}

TEST(HttpReasonPhrase, KnownAndUnknownStatuses) {
  EXPECT_EQ(HttpReasonPhrase(200), "OK");
  EXPECT_EQ(HttpReasonPhrase(500), "Internal Server Error");
  EXPECT_EQ(HttpReasonPhrase(299), "Unknown");
}

}  // namespace
}  // namespace quil
