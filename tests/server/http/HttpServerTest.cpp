#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "net/socket/TcpSocket.h"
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

TEST(HttpReasonPhrase, KnownAndUnknownStatuses) {
  EXPECT_EQ(HttpReasonPhrase(200), "OK");
  EXPECT_EQ(HttpReasonPhrase(500), "Internal Server Error");
  EXPECT_EQ(HttpReasonPhrase(299), "Unknown");
}

}  // namespace
}  // namespace quil
