#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "net/http/HttpSend.h"
#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/TlsPeers.h"

namespace quil {
namespace {

using namespace test;

// The scripted byte peer: one connection, its steps, and what it read.
class RawPeer : public PythonPeer {
public:
  explicit RawPeer(const std::vector<std::string>& Steps) : PythonPeer(PeerScript("raw_peer.py"), Steps) {}
  std::string Got() {
    WaitForExit(Proc);
    return ToHex(Read("got"));
  }
  std::string PortText() const { return std::to_string(Port); }
};

// --- SOCKS and tunnel bytes -------------------------------------------------------

TEST(Socks, Socks5GreetingWithoutAndWithCredentials) {
  {
    RawPeer peer({"r:3", "w:0500", "r:10", "w:05000001c0a80001abcd"});
    TTCPBlockSocket s;
    s.SetSocksIP("127.0.0.1");
    s.SetSocksPort(peer.PortText());
    s.Connect("10.0.0.7", "80");
    EXPECT_EQ(s.LastError(), 0);
    EXPECT_EQ(peer.Got(),
              "050100"
              "050100010a0000070050");
    EXPECT_TRUE(s.UsingSocks());
    EXPECT_EQ(s.GetLocalSinIP(), "192.168.0.1");
    EXPECT_EQ(s.GetLocalSinPort(), 0xabcd);
    EXPECT_EQ(s.GetRemoteSinIP(), "10.0.0.7");
    EXPECT_EQ(s.GetRemoteSinPort(), 80);
  }
  {
    // Reply code 90 is accepted, and a reply naming its host by name.
    RawPeer peer({"r:4", "w:0502", "r:10", "w:0100", "r:22", "w:055a000303616263 0050"});
    TTCPBlockSocket s;
    s.SetSocksIP("127.0.0.1");
    s.SetSocksPort(peer.PortText());
    s.SetSocksUsername("usr");
    s.SetSocksPassword("pwd1");
    s.Connect("::1", "443");
    EXPECT_EQ(s.LastError(), 0);
    EXPECT_EQ(s.SocksLastError(), 90);
    EXPECT_EQ(peer.Got(),
              "05020200"
              "0103757372"
              "0470776431"
              "05010004"
              "00000000000000000000000000000001"
              "01bb");
    EXPECT_EQ(s.SocksResponseIP(), "abc");
  }
}

TEST(Socks, Socks4aNamesTheHostAndRefusalsAreErrors) {
  {
    RawPeer peer({"r:24", "w:005a000000000000"});
    TTCPBlockSocket s;
    s.SetSocksType(ST_Socks4);
    s.SetSocksIP("127.0.0.1");
    s.SetSocksPort(peer.PortText());
    s.SetSocksUsername("me");
    s.Connect("example.test", "80");
    EXPECT_EQ(s.LastError(), 0);
    EXPECT_EQ(s.SocksLastError(), 90);
    EXPECT_EQ(peer.Got(), "04010050000000016d65006578616d706c652e7465737400");
  }
  {
    RawPeer peer({"r:3", "w:0500", "r:10", "w:05050001000000000000"});
    TTCPBlockSocket s;
    s.SetSocksIP("127.0.0.1");
    s.SetSocksPort(peer.PortText());
    s.Connect("10.0.0.7", "80");
    EXPECT_EQ(s.LastError(), 10091);
    EXPECT_EQ(s.LastErrorDesc(), "Network subsystem is unusable");
    EXPECT_EQ(s.SocksLastError(), 5);
  }
}

TEST(Socks, ShortRepliesDecodeToNothing) {
  struct Case {
    TSocksType type;
    std::string reply;
  } cases[] = {{ST_Socks5, std::string("\x05\x00\x00\x03", 4)},
               {ST_Socks5, std::string("\x05\x00\x00\x03\x05"
                                       "abcd",
                                       9)},
               {ST_Socks5, std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00", 9)},
               {ST_Socks5, std::string("\x05\x00\x00\x04", 4)},
               {ST_Socks5, std::string("\x05\x00", 2)},
               {ST_Socks4, std::string("\x00\x5a\x00\x50\x7f\x00\x00", 7)}};
  for (const auto& c : cases) {
    TSocksBlockSocket s;
    s.SetSocksType(c.type);
    // A buffer exactly as long as the reply, so that a read past it is caught.
    auto bytes = std::make_unique<char[]>(c.reply.size());
    std::memcpy(bytes.get(), c.reply.data(), c.reply.size());
    EXPECT_EQ(s.SocksDecode(std::string_view(bytes.get(), c.reply.size())), 0) << ToHex(c.reply);
    EXPECT_EQ(s.SocksResponsePort(), "0");
    EXPECT_EQ(s.SocksResponseIP(), "");
  }
}

TEST(Tunnel, StatusDecidesAndIPv6TargetsAreBracketed) {
  struct Case {
    const char* reply;
    int error;
  } cases[] = {{"HTTP/1.1 200 Connection established\r\nX: y\r\n\r\n", 0},
               {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n", 10061}};
  for (const auto& c : cases) {
    RawPeer peer({"h", "w:" + ToHex(c.reply)});
    TTCPBlockSocket s;
    s.SetHTTPTunnelIP("127.0.0.1");
    s.SetHTTPTunnelPort(peer.PortText());
    s.SetHTTPTunnelUser("u");
    s.SetHTTPTunnelPass("p");
    s.Connect("2001:db8::1", "443");
    EXPECT_EQ(s.LastError(), c.error);
    EXPECT_EQ(s.HTTPTunnel(), c.error == 0);
    EXPECT_EQ(peer.Got(), ToHex("CONNECT [2001:db8::1]:443 HTTP/1.0\r\nProxy-Authorization: Basic dTpw\r\n\r\n"));
    if (c.error == 0) {
      EXPECT_EQ(s.GetRemoteSinIP(), "[2001:db8::1]");
    }
  }
}

// A proxy whose answer to CONNECT never ends, in header lines that come as
// fast as the client takes them, is cut at the head's bound (10055), as a
// server's answer is: it holds the connection neither for ever nor past
// the bound's bytes.
TEST(Tunnel, AProxyAnswerThatNeverEndsIsCutAtTheHeadsBound) {
  RawPeer peer({"h", "w:" + ToHex("HTTP/1.0 200 OK\r\n"), "flood:" + ToHex("X-Proxy: mais\r\n")});
  TTCPBlockSocket s;
  s.SetHTTPTunnelIP("127.0.0.1");
  s.SetHTTPTunnelPort(peer.PortText());
  s.Connect("destino.invalid", "443");
  EXPECT_EQ(s.LastError(), 10055);
  EXPECT_FALSE(s.HTTPTunnel());
  EXPECT_LE(s.RecvCounter(), TTCPBlockSocket::MaxHeadSize);
}

TEST(Tls, NoTlsPlugInReportsItself) {
  TTCPBlockSocket s(
      [](TTCPBlockSocket* Socket) -> std::unique_ptr<TCustomSSL> { return std::make_unique<TSSLNone>(Socket); });
  EXPECT_EQ(s.SSL().LibName(), "ssl_none");
  EXPECT_EQ(s.SSL().LibVersion(), "Without SSL support");
  s.SSLDoConnect();
  EXPECT_EQ(s.LastError(), 10091);
  EXPECT_EQ(s.LastErrorDesc(), "SSL/TLS support is not compiled!");
  TSSLNone other(nullptr);
  other.SNIHost = "h";
  other.PFX = "pfx";
  other.SetCertCAFile("ca.pem");
  other.SSHChannelType = "not copied";
  s.SSL().Assign(other);
  EXPECT_EQ(s.SSL().SNIHost, "h");
  EXPECT_EQ(s.SSL().PFX, "pfx");
  EXPECT_EQ(s.SSL().CertCAFile(), "ca.pem");
  EXPECT_EQ(s.SSL().SSHChannelType, "");
  EXPECT_TRUE(s.SSL().DoVerifyCert());
  EXPECT_EQ(s.SSL().GetVerifyCert(), 1);
}

// --- Real proxies on loopback ---------------------------------------------------------

class ProxyTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(Origin.Port, 0) << "the scripted HTTP peer did not start"; }

  // A GET and a POST through the configured client reach the origin.
  void GetAndPost(THTTPSend& h) {
    ASSERT_TRUE(h.HTTPMethod("GET", Origin.Url("/hello"))) << h.Sock().LastErrorDesc();
    EXPECT_EQ(h.ResultCode(), 200);
    EXPECT_EQ(h.Document().Bytes(), "hello");
    h.Document().WriteBytes("posted");
    ASSERT_TRUE(h.HTTPMethod("POST", Origin.Url("/echo"))) << h.Sock().LastErrorDesc();
    EXPECT_EQ(h.ResultCode(), 201);
    EXPECT_EQ(h.Document().Bytes(), "posted");
    ASSERT_EQ(Origin.Requests(), 2);
    EXPECT_EQ(Origin.Body(2), "posted");
  }

  // Starts a proxy program on a port its configuration names: Config writes
  // the configuration for a port, Argv is the program's command line and Log
  // takes what it prints.
  void StartProxy(const std::function<void(int ConfPort)>& Config, const std::vector<std::string>& Argv,
                  const std::string& Log) {
    QUIL_REQUIRE_PROGRAM(Argv[0]);
    Proc = StartOnConfigPort(
        [&](int ConfPort) {
          Config(ConfPort);
          return std::make_unique<ChildProcess>(Argv, Dir.Path() / Log);
        },
        Port);
    ASSERT_TRUE(Proc) << ReadFile(Dir.Path() / Log);
  }

  HttpPeer Origin;
  TempDir Dir;
  int Port = 0;
  std::unique_ptr<ChildProcess> Proc;
};

class TinyProxy : public ProxyTest {
protected:
  void SetUp() override {
    ProxyTest::SetUp();
    StartProxy(
        [this](int ConfPort) {
          WriteFile(Dir.Path() / "tinyproxy.conf", "Port " + std::to_string(ConfPort) +
                                                       "\nListen 127.0.0.1\nTimeout 600\nMaxClients 8\n"
                                                       "Allow 127.0.0.1\nLogLevel Error\nUser nobody\nGroup nogroup\n");
        },
        {"/usr/bin/tinyproxy", "-d", "-c", (Dir.Path() / "tinyproxy.conf").string()}, "tinyproxy.log");
  }
};

TEST_F(TinyProxy, PlainProxyGetAndPost) {
  THTTPSend h;
  h.SetProxyHost("127.0.0.1");
  h.SetProxyPort(std::to_string(Port));
  GetAndPost(h);
  EXPECT_NE(Origin.Head(1).find("GET /hello HTTP/1.0\r\n"), std::string::npos);
}

TEST_F(TinyProxy, TunnelGetAndPost) {
  for (const char* request : {"GET /hello HTTP/1.0\r\nHost: o\r\n\r\n",
                              "POST /echo HTTP/1.0\r\nHost: o\r\nContent-Length: 6\r\n\r\nposted"}) {
    TTCPBlockSocket s;
    s.SetHTTPTunnelIP("127.0.0.1");
    s.SetHTTPTunnelPort(std::to_string(Port));
    s.Connect("127.0.0.1", std::to_string(Origin.Port));
    ASSERT_EQ(s.LastError(), 0) << s.LastErrorDesc();
    EXPECT_TRUE(s.HTTPTunnel());
    EXPECT_EQ(s.GetRemoteSinPort(), Origin.Port);
    s.SendString(request);
    std::string answer;
    while (s.LastError() == 0) answer += s.RecvPacket(PatienceMs);
    EXPECT_EQ(s.LastError(), 10054);
    EXPECT_TRUE(answer.ends_with("\r\n\r\nhello") || answer.ends_with("\r\n\r\nposted")) << answer;
  }
  ASSERT_EQ(Origin.Requests(), 2);
  EXPECT_EQ(Origin.Body(2), "posted");
}

// https goes through CONNECT with the plain request line, and TLS runs end
// to end inside the tunnel.
TEST_F(TinyProxy, HttpsGoesThroughTheTunnel) {
  SelfSignedCert cert;
  HttpPeer secure(cert.Cert, cert.Key);
  ASSERT_NE(secure.Port, 0);
  THTTPSend h;
  h.SetProxyHost("127.0.0.1");
  h.SetProxyPort(std::to_string(Port));
  h.Document().WriteBytes("secret");
  ASSERT_TRUE(h.HTTPMethod("POST", secure.Url("/echo"))) << h.Sock().LastErrorDesc();
  EXPECT_TRUE(h.Sock().HTTPTunnel());
  EXPECT_EQ(h.ResultCode(), 201);
  EXPECT_EQ(h.Document().Bytes(), "secret");
  EXPECT_EQ(secure.Head(1).find("POST /echo HTTP/1.0\r\n"), 0u) << secure.Head(1);
  EXPECT_NE(secure.Head(1).find("\r\nConnection: keep-alive\r\n"), std::string::npos);
  EXPECT_EQ(secure.Body(1), "secret");
  EXPECT_EQ(Origin.Requests(), 0);
}

// Uploads over TLS through a CONNECT tunnel, each against a server of its
// own, all at once on threads of their own, with a time-out of 3 s. Behind
// a tunnel the request is taken long before the server has read it, by the
// proxy's buffers and the system's (tinyproxy's on loopback take megabytes;
// the test's own tunnel takes everything at once, whatever the system's): a
// server that reads 2 MB steadily at 100 KB/s behind either gets it whole,
// and its answer is read. Beside them, the hostile, each ended with a
// time-out that says whether the request had left whole: a server behind
// the tunnel that reads nothing of a 256 KiB request, or drips its reading,
// is left once the request's bytes have had their time at the least rate
// (64 KiB in twice the time-out: 24 s); one that reads the request and
// drips its answer, within a few time-outs of the answer's first line; a
// server met directly that reads at 2 KB/s, within a few time-outs.
TEST_F(TinyProxy, SteadyUploadsThroughATunnelEndWholeAndHostilePeersEndInTime) {
  enum class Tunnel { None, Tiny, Eager };
  const std::string ok = "w:" + ToHex("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  const struct {
    const char* name;
    Tunnel tunnel;
    std::vector<std::string> steps;  // of tls_peer.py
    int64_t upload;
    bool ok;
    bool statusReceived;
  } cases[] = {
      {"2 MB read at 100 KB/s behind tinyproxy",
       Tunnel::Tiny,
       {"hs", "h", "pace:100000:2000000", ok, "eof"},
       2000000,
       true,
       true},
      {"2 MB read at 100 KB/s behind a tunnel that takes everything",
       Tunnel::Eager,
       {"hs", "h", "pace:100000:2000000", ok, "eof"},
       2000000,
       true,
       true},
      {"256 KiB never read behind a tunnel that takes everything",
       Tunnel::Eager,
       {"hs", "h", "stall:120"},
       256 << 10,
       false,
       false},
      {"256 KiB read at 1 KB/s behind a tunnel that takes everything",
       Tunnel::Eager,
       {"hs", "h", "pace:1000:262144", ok, "eof"},
       256 << 10,
       false,
       false},
      {"2 MB read at 100 KB/s behind tinyproxy, the answer dripped",
       Tunnel::Tiny,
       {"hs", "h", "pace:100000:2000000", "w:" + ToHex("HTTP/1.1 200 OK\r\n"),
        "drip:1000:120:" + ToHex("X-Gota: g\r\n")},
       2000000,
       false,
       true},
      {"2 MB read at 2 KB/s, met directly",
       Tunnel::None,
       {"hs", "h", "pace:2000:2000000", ok, "eof"},
       2000000,
       false,
       false},
  };
  const SelfSignedCert cert;
  std::vector<std::thread> threads;
  for (const auto& c : cases) {
    threads.emplace_back([&] {
      SCOPED_TRACE(c.name);
      std::vector<std::string> args = {cert.Cert, cert.Key};
      args.insert(args.end(), c.steps.begin(), c.steps.end());
      PythonPeer server(PeerScript("tls_peer.py"), args);
      ASSERT_NE(server.Port, 0);
      std::unique_ptr<PythonPeer> eager;
      THTTPSend h;
      h.SetProtocol("1.1");
      h.SetTimeout(3000);
      if (c.tunnel == Tunnel::Tiny) {
        h.SetProxyHost("127.0.0.1");
        h.SetProxyPort(std::to_string(Port));
      } else if (c.tunnel == Tunnel::Eager) {
        eager = std::make_unique<PythonPeer>(PeerScript("tunnel_peer.py"));
        ASSERT_NE(eager->Port, 0);
        h.SetProxyHost("127.0.0.1");
        h.SetProxyPort(std::to_string(eager->Port));
      }
      h.Document().WriteBytes(std::string(static_cast<size_t>(c.upload), 'l'));
      bool done = !c.ok;
      const auto took =
          Timed([&] { done = h.HTTPMethod("POST", "https://127.0.0.1:" + std::to_string(server.Port) + "/"); });
      EXPECT_EQ(done, c.ok) << h.Sock().LastErrorDesc();
      EXPECT_EQ(h.Sock().HTTPTunnel(), c.tunnel != Tunnel::None);
      if (c.ok) {
        EXPECT_EQ(h.ResultCode(), 200);
        EXPECT_EQ(h.Document().Bytes(), "ok");
        EXPECT_EQ(server.Read("paced"), std::to_string(c.upload));
        return;
      }
      EXPECT_EQ(h.Sock().LastError(), 10060) << h.Sock().LastErrorDesc();
      EXPECT_LT(took, std::chrono::seconds(100));
      EXPECT_EQ(h.StatusReceived(), c.statusReceived);
      // Behind a tunnel the request left whole; met directly, the server
      // had not taken it.
      EXPECT_EQ(h.Progress()->RequestSent(), c.tunnel != Tunnel::None);
      // The tunnel took every byte of it, and more (TLS).
      if (eager) {
        EXPECT_GT(std::stoll("0" + eager->Read("taken.1")), c.upload);
      }
    });
  }
  for (std::thread& t : threads) t.join();
}

class Dante : public ProxyTest {
protected:
  void SetUp() override {
    ProxyTest::SetUp();
    StartProxy(
        [this](int ConfPort) {
          WriteFile(Dir.Path() / "danted.conf",
                    "logoutput: " + (Dir.Path() / "danted.log").string() +
                        "\ninternal: 127.0.0.1 port = " + std::to_string(ConfPort) +
                        "\nexternal: 127.0.0.1\nsocksmethod: none\nclientmethod: none\n"
                        "timeout.negotiate: 600\ntimeout.connect: 600\n"
                        "user.privileged: root\nuser.unprivileged: nobody\n"
                        "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                        "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect }\n");
        },
        {"/usr/sbin/danted", "-f", (Dir.Path() / "danted.conf").string(), "-p", (Dir.Path() / "danted.pid").string()},
        "danted.out");
  }
};

TEST_F(Dante, Socks5GetAndPost) {
  THTTPSend h;
  h.Sock().SetSocksIP("127.0.0.1");
  h.Sock().SetSocksPort(std::to_string(Port));
  GetAndPost(h);
  EXPECT_TRUE(h.Sock().UsingSocks());
}

TEST_F(Dante, Socks4GetAndPost) {
  THTTPSend h;
  h.Sock().SetSocksType(ST_Socks4);
  h.Sock().SetSocksIP("127.0.0.1");
  h.Sock().SetSocksPort(std::to_string(Port));
  GetAndPost(h);
}

}  // namespace
}  // namespace quil
