#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "net/http/HttpSend.h"
#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/TlsPeers.h"

namespace quil {
namespace {

using namespace test;

std::string JoinedLines(const TStrings& List) {
  std::string s;
  for (const std::string& l : List) s += l + "|";
  return s;
}

class HttpSendTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(Peer.Port, 0) << "the scripted HTTP peer did not start"; }
  HttpPeer Peer;
};

TEST_F(HttpSendTest, GetSendsTheHeadInItsOrder) {
  THTTPSend h;
  h.Cookies().Add("sid=42");
  h.SetRangeStart(100);
  h.Headers().Add("X-Extra: 1");
  ASSERT_TRUE(h.HTTPMethod("get", Peer.Url("/hello?x=1")));
  EXPECT_EQ(h.ResultCode(), 200);
  EXPECT_EQ(h.ResultString(), "OK");
  EXPECT_EQ(h.Document().Bytes(), "hello");
  EXPECT_EQ(h.MimeType(), "text/plain");
  EXPECT_EQ(h.DownloadSize(), 5);
  EXPECT_EQ(Peer.Head(1),
            "GET /hello?x=1 HTTP/1.0\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(Peer.Port) +
                "\r\n"
                "Keep-Alive: 300\r\n"
                "Connection: keep-alive\r\n"
                "Cookie: sid=42\r\n"
                "Range: bytes=100-\r\n"
                "User-Agent: Mozilla/4.0 (compatible; Halvex)\r\n"
                "X-Extra: 1\r\n\r\n");
  EXPECT_EQ(JoinedLines(h.Headers()), "HTTP/1.1 200 OK|Content-Type: text/plain|Content-Length: 5|");
}

TEST_F(HttpSendTest, PostWithCredentialsAndBody) {
  THTTPSend h;
  h.SetProtocol("1.1");
  h.SetKeepAlive(false);
  h.SetMimeType("application/json");
  h.Document().WriteBytes("{\"a\":1}");
  std::string url = Peer.Url("/echo");
  url.insert(7, "us%20er:p%40ss@");
  ASSERT_TRUE(h.HTTPMethod("POST", url));
  EXPECT_EQ(h.ResultCode(), 201);
  EXPECT_EQ(h.Document().Bytes(), "{\"a\":1}");
  EXPECT_EQ(Peer.Body(1), "{\"a\":1}");
  std::string head = Peer.Head(1);
  EXPECT_NE(head.find("Authorization: Basic dXMgZXI6cEBzcw==\r\nConnection: close\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Type: application/json\r\nContent-Length: 7\r\n\r\n"), std::string::npos) << head;
  EXPECT_EQ(h.UploadSize(), static_cast<int64_t>(head.size() + 7));
}

TEST_F(HttpSendTest, LargeBodyIsStreamedFromTheCallersStream) {
  THTTPSend h;
  TStringStream in(std::string(300000, 'z'));
  TStringStream out;
  h.SetInputStream(&in);
  h.SetOutputStream(&out);
  ASSERT_TRUE(h.HTTPMethod("PUT", Peer.Url("/echo")));
  EXPECT_EQ(h.UploadSize(), 300000);
  EXPECT_EQ(out.DataString(), std::string(300000, 'z'));
  EXPECT_EQ(in.Size(), 0);  // the exchange empties the request body
  EXPECT_EQ(h.Document().Size(), 0);
}

TEST_F(HttpSendTest, BodiesByTheirCoding) {
  struct Case {
    const char* path;
    const char* method;
    int code;
    const char* body;
    int64_t download;
  } cases[] = {
      {"/chunked", "GET", 200, "abcdefgh", 3},
      {"/chunked-and-length", "GET", 200, "abcdefgh", 3},
      {"/close", "GET", 200, "until the end", 0},
      {"/204", "GET", 204, "", 0},
      {"/304", "GET", 304, "", 0},
      {"/hello", "HEAD", 200, "", 0},
      {"/redirect", "GET", 302, "", 0},
  };
  for (const auto& c : cases) {
    THTTPSend h;
    EXPECT_TRUE(h.HTTPMethod(c.method, Peer.Url(c.path))) << c.path;
    EXPECT_EQ(h.ResultCode(), c.code) << c.path;
    EXPECT_EQ(h.Document().Bytes(), c.body) << c.path;
    EXPECT_EQ(h.DownloadSize(), c.download) << c.path;
  }
}

TEST_F(HttpSendTest, RedirectsAndCompressedBodiesAreHandedOverAsTheyCame) {
  THTTPSend h;
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/redirect")));
  EXPECT_EQ(h.ResultCode(), 302);
  EXPECT_NE(JoinedLines(h.Headers()).find("Location: /hello|"), std::string::npos);
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/gzip")));
  const std::string& gz = h.Document().Bytes();
  ASSERT_GE(gz.size(), 2u);
  EXPECT_EQ(gz.substr(0, 2), "\x1f\x8b");
  // Python's gzip module is the oracle of the bytes.
  const RunResult plain = RunPython(
      "import gzip,sys; sys.stdout.buffer.write(gzip.decompress(sys.stdin.buffer.read()))", {}, WithInput(gz));
  ASSERT_EQ(plain.ExitStatus, 0);
  std::string expected;
  for (int i = 0; i < 20; ++i) expected += "compressed body ";
  EXPECT_EQ(plain.Output, expected);
}

TEST_F(HttpSendTest, KeepAliveReusesOneConnection) {
  THTTPSend h;
  h.SetProtocol("1.1");
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/hello")));
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/chunked")));
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/hello")));
  EXPECT_EQ(h.Document().Bytes(), "hello");
  ASSERT_EQ(Peer.Requests(), 3);
  EXPECT_EQ(Peer.Conn(1), Peer.Conn(2));
  EXPECT_EQ(Peer.Conn(2), Peer.Conn(3));
  // HTTP/1.0 closes after every response.
  h.SetProtocol("1.0");
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/hello")));
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/hello")));
  EXPECT_NE(Peer.Conn(4), Peer.Conn(5));
}

TEST_F(HttpSendTest, ExpectContinue) {
  THTTPSend h;
  h.SetProtocol("1.1");
  h.SetStatus100(true);
  h.Document().WriteBytes("0123456789");
  ASSERT_TRUE(h.HTTPMethod("POST", Peer.Url("/echo")));
  EXPECT_EQ(h.ResultCode(), 201);
  EXPECT_EQ(h.Document().Bytes(), "0123456789");
  EXPECT_NE(Peer.Head(1).find("Content-Length: 10\r\nExpect: 100-continue\r\n\r\n"), std::string::npos);
  EXPECT_EQ(h.UploadSize(), 10);
  // A final answer instead of 100: the body is never sent.
  h.Document().WriteBytes("0123456789");
  ASSERT_TRUE(h.HTTPMethod("POST", Peer.Url("/expect-reject")));
  EXPECT_EQ(h.ResultCode(), 417);
  EXPECT_EQ(h.ResultString(), "Expectation Failed");
  EXPECT_EQ(h.Document().Bytes(), "nope");
  EXPECT_EQ(Peer.Body(2), "");
}

TEST_F(HttpSendTest, CookiesAndFoldedHeaders) {
  THTTPSend h;
  h.Cookies().Add("gone=x");
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/cookie")));
  EXPECT_EQ(JoinedLines(h.Cookies()), "a=1|b=2|");
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/hello")));
  EXPECT_NE(Peer.Head(2).find("Cookie: a=1; b=2\r\n"), std::string::npos);
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/folded")));
  EXPECT_NE(JoinedLines(h.Headers()).find("X-Long: one two|X-Next: 3|"), std::string::npos) << JoinedLines(h.Headers());
}

// The peer's stalls last until the client hangs up, so only the cases that
// mean to time out wait briefly; the others wait as long as a busy machine
// may need to show what the peer did.
TEST_F(HttpSendTest, BadPeersGiveClearErrors) {
  struct Case {
    const char* path;
    bool ok;
    int code;
    int sockError;
    THTTPStep step;
    bool status;
  } cases[] = {
      {"/truncated-chunk", false, 200, 10054, THTTPStep::hsBody, true},
      {"/overstated-length", false, 200, 10054, THTTPStep::hsBody, true},
      {"/overstated-chunk", false, 200, 10054, THTTPStep::hsBody, true},
      {"/bad-chunk-size", false, 200, 0, THTTPStep::hsBody, true},
      {"/huge-header", false, 200, 10055, THTTPStep::hsHead, true},
      {"/early-close", false, 500, 10054, THTTPStep::hsHead, false},
      {"/stall", false, 500, 10060, THTTPStep::hsHead, false},
      {"/nolength-keep", false, 200, 10060, THTTPStep::hsBody, true},
      {"/garbage", true, 0, 0, THTTPStep::hsDone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    THTTPSend h;
    h.SetProtocol("1.1");
    h.SetTimeout(c.sockError == 10060 ? 500 : PatienceMs);
    EXPECT_EQ(h.HTTPMethod("GET", Peer.Url(c.path)), c.ok);
    EXPECT_EQ(h.ResultCode(), c.code);
    EXPECT_EQ(h.Sock().LastError(), c.sockError);
    EXPECT_EQ(h.Step(), c.step);
    EXPECT_EQ(h.StatusReceived(), c.status);
    EXPECT_EQ(h.HeadTooLarge(), c.sockError == 10055);
  }
  THTTPSend h;
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/garbage")));
  EXPECT_EQ(h.Document().Bytes(), "GARBAGE LINE\r\n\r\nrest");
}

// A head that never ends, in long lines, in short ones, in blank lines
// before a status line or in interim answers, fails as a line past the line
// cap does, once it has passed a bound far above any real head.
TEST_F(HttpSendTest, EndlessHeadsAreCutOff) {
  const struct {
    const char* path;
    int code;
  } cases[] = {
      {"/endless-head", 200},
      {"/endless-lines", 200},
      {"/endless-blank", 500},
      {"/endless-continue", 100},
  };
  for (const auto& c : cases) {
    THTTPSend h;
    h.SetProtocol("1.1");
    h.SetTimeout(PatienceMs);
    EXPECT_FALSE(h.HTTPMethod("GET", Peer.Url(c.path))) << c.path;
    EXPECT_EQ(h.ResultCode(), c.code) << c.path;
    EXPECT_EQ(h.Sock().LastError(), 10055) << c.path;
    EXPECT_TRUE(h.HeadTooLarge()) << c.path;
    EXPECT_EQ(h.Document().Size(), 0) << c.path;
  }
}

// A bound on the body: an answer within it reads whole, whatever its
// framing, the framing itself not counted; past it (announced, as the
// largest number a size or a length can be or one past it, or grown to it,
// body or chunk framing) the request fails with 10055, keeps none of the
// body and says why; the next request reads again. The endless bodies go
// on until the client hangs up.
TEST_F(HttpSendTest, ABoundOnTheBody) {
  const struct {
    const char* path;
    int64_t bound;
    bool ok;
  } cases[] = {
      {"/answer?body=a&rep=1000", 1000, true},
      {"/answer?body=a&rep=1001", 1000, false},
      {"/close", 13, true},
      {"/close", 12, false},
      {"/chunked", 8, true},
      {"/chunked", 7, false},
      {"/overstated-length", int64_t{1} << 20, false},
      {"/overstated-chunk", int64_t{1} << 20, false},
      {"/endless-body", int64_t{1} << 20, false},
      {"/endless-chunks", int64_t{1} << 20, false},
      {"/endless-blank-chunks", int64_t{1} << 20, false},
      {"/endless-largest-chunk", int64_t{1} << 20, false},
      {"/endless-largest-chunk", INT64_MAX - 1, false},
      {"/endless-past-largest-chunk", int64_t{1} << 20, false},
      {"/endless-largest-length", int64_t{1} << 20, false},
      {"/endless-size-line", int64_t{1} << 20, false},
  };
  THTTPSend h;
  h.SetProtocol("1.1");
  h.SetTimeout(PatienceMs);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + std::string(" ") + std::to_string(c.bound));
    h.Clear();
    h.SetMaxBodySize(c.bound);
    EXPECT_EQ(h.HTTPMethod("GET", Peer.Url(c.path)), c.ok);
    EXPECT_EQ(h.BodyTooLarge(), !c.ok);
    EXPECT_EQ(h.ResultCode(), 200);
    if (c.ok) {
      EXPECT_EQ(h.Sock().LastError(), 0);
      EXPECT_GT(h.Document().Size(), 0);
    } else {
      EXPECT_EQ(h.Sock().LastError(), 10055);
      EXPECT_EQ(h.Document().Size(), 0);
    }
  }
  h.Clear();
  h.SetMaxBodySize(0);
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/hello")));
  EXPECT_FALSE(h.BodyTooLarge());
  EXPECT_EQ(h.Document().Bytes(), "hello");
}

// The time-out bounds the answer by its progress: a peer that sends head
// lines, 1-byte chunks or body bytes one at a time, each well within the
// time-out (every 50 ms, for twenty seconds), moves far less than the least
// the bound asks in twice the time-out, and ends the call all the same. The
// time-out leaves a busy machine's peer room to send its head; the bound
// held to is ten times it: far below the peer's twenty seconds, far above
// what a busy machine adds.
TEST_F(HttpSendTest, TheTimeOutBoundsTheAnswerByItsProgress) {
  constexpr int timeOut = 1000;
  const struct {
    const char* path;
    THTTPStep step;
  } cases[] = {
      {"/drip-head", THTTPStep::hsHead},
      {"/drip-chunks", THTTPStep::hsBody},
      {"/drip-body", THTTPStep::hsBody},
      {"/drip-to-close", THTTPStep::hsBody},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    THTTPSend h;
    h.SetProtocol("1.1");
    h.SetTimeout(timeOut);
    bool ok = true;
    EXPECT_LT(Timed([&] { ok = h.HTTPMethod("GET", Peer.Url(c.path)); }), std::chrono::milliseconds(10 * timeOut));
    EXPECT_FALSE(ok);
    EXPECT_EQ(h.Sock().LastError(), 10060);
    EXPECT_EQ(h.Step(), c.step);
    EXPECT_TRUE(h.StatusReceived());
    // The next request of the client is bounded as its own.
    EXPECT_EQ(h.Sock().ProgressDeadline(), TBlockSocket::NoDeadline);
  }
}

// The bytes of a raw answer as the peer's /raw path asks for them.
std::string RawPath(std::string_view Bytes) { return "/raw?b=" + ToHex(Bytes); }

// Transfers at a pace, each against a peer of its own, with the default
// time-out of the document library (5 s) unless the case names another;
// the cases run at once, on threads of their own, so that the test takes
// the wall time of the longest. A drip (a byte, or a head line, every
// 1.5 s, well within the time-out each) is cut within a few time-outs,
// after the peer sent more than once (not by the wait for one piece); a
// server that reads nothing of the request's body, or reads it far below
// the least rate, ends the call as well. Their controls, a 16 MiB answer at
// 2 MB/s and a 512 KiB body read at 64 KB/s, go through whole however long
// they take.
TEST(HttpSendPace, DripsAreCutAndSteadyTransfersPass) {
  const struct {
    const char* name;
    std::vector<std::string> peer;
    int64_t upload;
    int timeOut;
    bool ok;
    int64_t answer;
  } cases[] = {
      {"a byte every 1.5 s",
       {"drip", "1500", "40", ToHex("d"), ToHex("Content-Length: 100\r\n\r\n")},
       0,
       5000,
       false,
       0},
      {"a head line every 1.5 s", {"drip", "1500", "40", ToHex("X-Drip: gota gota gota\r\n")}, 0, 5000, false, 0},
      {"16 MiB at 2 MB/s", {"send", std::to_string(16 << 20), "2000000"}, 0, 5000, true, 16 << 20},
      {"512 KiB read at 64 KB/s", {"read", "64000"}, 512 << 10, 5000, true, 2},
      {"8 MB never read", {"read", "0"}, 8000000, 1000, false, 0},
      {"8 MB read at 2 KB/s", {"read", "2000"}, 8000000, 1000, false, 0},
  };
  std::vector<std::thread> threads;
  for (const auto& c : cases) {
    threads.emplace_back([&c] {
      SCOPED_TRACE(c.name);
      PythonPeer peer(PeerScript("pace_peer.py"), c.peer);
      ASSERT_NE(peer.Port, 0);
      THTTPSend h;
      h.SetProtocol("1.1");
      h.SetTimeout(c.timeOut);
      if (c.upload > 0) h.Document().WriteBytes(std::string(static_cast<size_t>(c.upload), 'u'));
      bool ok = !c.ok;
      const auto took =
          Timed([&] { ok = h.HTTPMethod("POST", "http://127.0.0.1:" + std::to_string(peer.Port) + "/"); });
      EXPECT_EQ(ok, c.ok);
      const std::string events = peer.Read("events");
      if (c.ok) {
        EXPECT_EQ(h.Document().Size(), c.answer);
        // The body was read whole before the answer went.
        if (c.upload > 0) {
          EXPECT_NE(events.find("body " + std::to_string(c.upload) + "\n"), std::string::npos) << events;
        }
        return;
      }
      EXPECT_EQ(h.Sock().LastError(), 10060);
      EXPECT_LT(took, std::chrono::seconds(30));
      EXPECT_EQ(events.find("done"), std::string::npos) << events;
      if (c.peer[0] == "drip") {
        EXPECT_NE(events.find("sent 2\n"), std::string::npos) << events;
        EXPECT_TRUE(h.StatusReceived());
      } else {
        EXPECT_EQ(h.Step(), THTTPStep::hsSend);
        EXPECT_FALSE(h.StatusReceived());
      }
    });
  }
  for (std::thread& t : threads) t.join();
}

// The socket's options reach the system on every socket the client opens:
// the buffer sizes the client sets itself and a send time-out set by its
// user, on the first connection and on one opened after a close.
TEST_F(HttpSendTest, SocketOptionsReachEverySocket) {
  THTTPSend h;
  h.SetProtocol("1.1");
  h.Sock().SetSendTimeout(2000);
  const auto check = [&] {
    const TSocket s = h.Sock().Socket();
    ASSERT_NE(s, INVALID_SOCKET);
    int size = 0;
    socklen_t len = sizeof size;
    ASSERT_EQ(::getsockopt(s, SOL_SOCKET, SO_SNDBUF, &size, &len), 0);
    EXPECT_EQ(size, 2 * 65536);  // the system doubles what it is given
    ASSERT_EQ(::getsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, &len), 0);
    EXPECT_EQ(size, 2 * 65536);
    timeval tv{};
    len = sizeof tv;
    ASSERT_EQ(::getsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, &len), 0);
    EXPECT_EQ(tv.tv_sec * 1000 + tv.tv_usec / 1000, 2000);
  };
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/hello")));
  check();
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/close")));
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/hello")));
  EXPECT_NE(Peer.Conn(2), Peer.Conn(3));
  check();
}

// Framing a server can bend: after an interim answer only a status line
// may come (anything else is refused, and keeps nothing); an answer
// without any status line is body within the body's bound; LF CR is two
// line ends, not one; a folded continuation counts on the last header line
// as on any other; a chunk size with a sign is no size. Beside each, the
// answer it must not spoil.
TEST_F(HttpSendTest, FramingCorners) {
  const std::string ok2 = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  const struct {
    const char* name;
    std::string answer;
    int64_t bound;
    bool ok;
    std::string body;
    THTTPFramingFault fault;
  } cases[] = {
      {"interim, then final", "HTTP/1.1 100 Continue\r\n\r\n" + ok2, 0, true, "ok", THTTPFramingFault::hfNone},
      {"102, then final", "HTTP/1.1 102 Processing\r\n\r\n" + ok2, 0, true, "ok", THTTPFramingFault::hfNone},
      {"interim, then no status", "HTTP/1.1 100 Continue\r\n\r\nx" + ok2, 0, false, "",
       THTTPFramingFault::hfStatusLine},
      {"interim, no status, two lengths",
       "HTTP/1.1 100 Continue\r\n\r\nxyz\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello", 0, false, "",
       THTTPFramingFault::hfStatusLine},
      {"no status, within the bound", "GARBAGE\r\nrest", 16, true, "GARBAGE\r\nrest", THTTPFramingFault::hfNone},
      {"no status, past the bound", std::string(64, 'g') + "\r\nrest", 16, false, "", THTTPFramingFault::hfNone},
      {"LF CR", "HTTP/1.0 200 OK\n\n\rab", 0, true, "\rab", THTTPFramingFault::hfNone},
      {"LF alone", "HTTP/1.0 200 OK\nContent-Length: 2\n\nab", 0, true, "ab", THTTPFramingFault::hfNone},
      {"folded last length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n 0\r\n\r\nhello", 0, false, "",
       THTTPFramingFault::hfLength},
      {"folded length before another", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n 0\r\nX: y\r\n\r\nhello", 0, false, "",
       THTTPFramingFault::hfLength},
      {"folded chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding:\r\n chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 0, true,
       "hello", THTTPFramingFault::hfNone},
      {"chunk size 0", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 0, true, "hello",
       THTTPFramingFault::hfNone},
      {"chunk size -0", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n-0\r\n\r\n", 0, false, "",
       THTTPFramingFault::hfChunkSize},
      {"chunk size +5", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n+5\r\nhello\r\n0\r\n\r\n", 0, false, "",
       THTTPFramingFault::hfChunkSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    THTTPSend h;
    h.SetProtocol("1.1");
    h.SetTimeout(PatienceMs);
    h.SetMaxBodySize(c.bound);
    EXPECT_EQ(h.HTTPMethod("GET", Peer.Url(RawPath(c.answer))), c.ok);
    EXPECT_EQ(h.FramingFault(), c.fault);
    if (c.ok || c.fault != THTTPFramingFault::hfNone || c.bound > 0) {
      EXPECT_EQ(h.Document().Bytes(), c.body);
    }
    EXPECT_EQ(h.BodyTooLarge(), c.bound > 0 && !c.ok);
  }
  // A request that asked for an interim answer takes a status line first.
  THTTPSend h;
  h.SetProtocol("1.1");
  h.SetStatus100(true);
  h.SetTimeout(PatienceMs);
  h.Document().WriteBytes("0123456789");
  EXPECT_FALSE(h.HTTPMethod("POST", Peer.Url(RawPath("x" + ok2))));
  EXPECT_EQ(h.FramingFault(), THTTPFramingFault::hfStatusLine);
  EXPECT_EQ(h.FramingFaultText(), "linha de status ausente após resposta provisória (1xx)");
  // A signed chunk size is refused framing, quoted, not a body cut short.
  EXPECT_FALSE(h.HTTPMethod(
      "GET", Peer.Url(RawPath("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\nx\r\n0\r\n\r\n"))));
  EXPECT_EQ(h.FramingFaultText(), "divisão em partes (chunked) inválida: tamanho de parte \"-1\"");
}

// A body read to the close is whole when the server closes the connection,
// and an error when it resets it: a reset is no end of a body (10052, the
// step it came in, and the connection dropped).
TEST(HttpSendEnds, AResetIsNoEndOfTheBody) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset);
    std::vector<std::string> steps = {"h", "w:" + ToHex("HTTP/1.1 200 OK\r\n\r\nabc")};
    if (reset) steps.push_back("rst");
    PythonPeer peer(PeerScript("raw_peer.py"), steps);
    ASSERT_NE(peer.Port, 0);
    THTTPSend h;
    h.SetProtocol("1.1");
    h.SetTimeout(PatienceMs);
    EXPECT_EQ(h.HTTPMethod("GET", "http://127.0.0.1:" + std::to_string(peer.Port) + "/"), !reset);
    EXPECT_EQ(h.Sock().LastError(), reset ? 10052 : 0);
    EXPECT_EQ(h.Step(), reset ? THTTPStep::hsBody : THTTPStep::hsDone);
    if (!reset) {
      EXPECT_EQ(h.Document().Bytes(), "abc");
    }
  }
}

// A chunked body's trailer is read to its end, so that the connection
// serves the next request; one without end stops at the head's bound, and
// the close after it does not drain the peer.
TEST_F(HttpSendTest, TrailersAreReadWithinTheHeadsBound) {
  THTTPSend h;
  h.SetProtocol("1.1");
  h.SetTimeout(PatienceMs);
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/trailers")));
  EXPECT_EQ(h.Document().Bytes(), "abcde");
  EXPECT_EQ(JoinedLines(h.Headers()), "HTTP/1.1 200 OK|Transfer-Encoding: chunked|Trailer: X-Check, X-More|");
  EXPECT_EQ(h.Sock().LineBuffer(), "");
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/hello")));
  EXPECT_EQ(Peer.Conn(1), Peer.Conn(2));

  bool ok = true;
  EXPECT_LT(Timed([&] { ok = h.HTTPMethod("GET", Peer.Url("/endless-trailers")); }), std::chrono::seconds(10));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(h.HeadTooLarge());
  EXPECT_EQ(h.Sock().LastError(), 10055);
  EXPECT_EQ(h.Sock().Socket(), INVALID_SOCKET);
}

// An answer that closes its connection and is followed by bytes without
// end: the close takes a bounded part of them and no more.
TEST_F(HttpSendTest, AClosingAnswerFollowedByAFloodEndsTheCall) {
  THTTPSend h;
  h.SetProtocol("1.1");
  h.SetTimeout(PatienceMs);
  bool ok = false;
  EXPECT_LT(Timed([&] { ok = h.HTTPMethod("GET", Peer.Url("/close-then-flood")); }), std::chrono::seconds(10));
  EXPECT_TRUE(ok);
  EXPECT_EQ(h.Document().Bytes(), "hello");
  EXPECT_EQ(h.Sock().Socket(), INVALID_SOCKET);
  // The answer, and what the close took: one packet past its bound at most.
  EXPECT_LE(h.Sock().RecvCounter(), 1024 + TBlockSocket::PurgeMaxBytes + 65536);
}

// Content-Length lines that give one length are read by it (the same value
// twice, or as a list); two that differ, a negative, signed or non-numeric
// one, or one past the largest number, are refused before the body with
// the values quoted, keep nothing and close the connection.
TEST_F(HttpSendTest, LengthsThatGiveNoOneLengthAreRefused) {
  const struct {
    std::string query;
    std::string refusal;  // empty: read
  } cases[] = {
      {"h=Content-Length:%205", ""},
      {"nolength=1&h=Content-Length:%205,%205", ""},
      {"h=Content-Length:%207", "tamanhos (Content-Length) divergentes: \"7\" e \"5\""},
      {"h=Content-Length:%205&h=Content-Length:%206", "tamanhos (Content-Length) divergentes: \"5\" e \"6\""},
      {"nolength=1&h=Content-Length:%20-5", "tamanho (Content-Length) inválido: \"-5\""},
      {"nolength=1&h=Content-Length:%20%2B5", "tamanho (Content-Length) inválido: \"+5\""},
      {"nolength=1&h=Content-Length:%20abc", "tamanho (Content-Length) inválido: \"abc\""},
      {"nolength=1&h=Content-Length:%205,%206", "tamanho (Content-Length) inválido: \"5, 6\""},
      {"nolength=1&h=Content-Length:", "tamanho (Content-Length) inválido: \"\""},
      {"nolength=1&h=Content-Length:%2099999999999999999999",
       "tamanho (Content-Length) inválido: \"99999999999999999999\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    THTTPSend h;
    h.SetProtocol("1.1");
    h.SetTimeout(PatienceMs);
    EXPECT_EQ(h.HTTPMethod("GET", Peer.Url("/answer?body=hello&" + c.query)), c.refusal.empty());
    EXPECT_EQ(h.ResultCode(), 200);
    EXPECT_EQ(h.Sock().LastError(), 0);
    EXPECT_EQ(h.FramingFaultText(), c.refusal);
    if (c.refusal.empty()) {
      EXPECT_EQ(h.FramingFault(), THTTPFramingFault::hfNone);
      EXPECT_EQ(h.Document().Bytes(), "hello");
    } else {
      EXPECT_EQ(h.FramingFault(), THTTPFramingFault::hfLength);
      EXPECT_EQ(h.Step(), THTTPStep::hsHead);
      EXPECT_EQ(h.Document().Size(), 0);
      EXPECT_EQ(h.Sock().Socket(), INVALID_SOCKET);
    }
  }
  // A value quoted is text, and short, whatever came.
  THTTPSend h;
  h.SetTimeout(PatienceMs);
  EXPECT_FALSE(
      h.HTTPMethod("GET", Peer.Url("/answer?body=hello&nolength=1&h=Content-Length:%20%E7" + std::string(200, '9'))));
  EXPECT_EQ(h.FramingFaultText(), "tamanho (Content-Length) inválido: \"\xC3\xA7" + std::string(62, '9') + "\"");
}

// With no bound on the body, a chunk-size line has a bound of its own: past
// it the framing is refused, and the body is not said to be too large.
TEST_F(HttpSendTest, AChunkSizeLineHasABoundOfItsOwn) {
  THTTPSend h;
  h.SetProtocol("1.1");
  h.SetTimeout(PatienceMs);
  EXPECT_FALSE(h.HTTPMethod("GET", Peer.Url("/endless-size-line")));
  EXPECT_FALSE(h.BodyTooLarge());
  EXPECT_EQ(h.Sock().LastError(), 0);
  EXPECT_EQ(h.FramingFault(), THTTPFramingFault::hfChunkLine);
  EXPECT_EQ(h.FramingFaultText(), "divisão em partes (chunked) inválida: linha de tamanho maior que 65536 bytes");
  EXPECT_EQ(h.Document().Size(), 0);
  // A size line with extensions, within the bound, reads as before.
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/chunked")));
  EXPECT_EQ(h.Document().Bytes(), "abcdefgh");
  EXPECT_EQ(h.FramingFault(), THTTPFramingFault::hfNone);
}

// A head line of megabytes, within the head's bound, is read whole.
TEST_F(HttpSendTest, ALongHeadLineWithinTheBoundIsRead) {
  constexpr size_t size = 4u << 20;
  THTTPSend h;
  h.SetTimeout(PatienceMs);
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/long-line?size=" + std::to_string(size))));
  ASSERT_EQ(h.Headers().Count(), 3);
  EXPECT_TRUE(h.Headers()[1] == "X-Long: " + std::string(size, 'l'));
  EXPECT_EQ(h.Document().Bytes(), "ok");
}

// The body the peer's /numbered sends: Size bytes of numbered lines.
std::string NumberedLinesBody(size_t Size) {
  std::string body;
  char line[16];
  for (int n = 0; body.size() < Size; ++n) {
    std::snprintf(line, sizeof line, "%07d\n", n);
    body += line;
  }
  body.resize(Size);
  return body;
}

// A body of megabytes whose length was not announced, to the close or in
// chunks, reads whole without a bound, within one, or with the largest
// bound there is; past a bound it fails as any body does.
TEST_F(HttpSendTest, UnannouncedBodiesOfMegabytes) {
  const std::string expected = NumberedLinesBody(3 << 20);
  const struct {
    const char* query;
    int64_t bound;
    bool ok;
  } cases[] = {
      {"", 0, true},
      {"&chunk=100000", 0, true},
      {"", int64_t{4} << 20, true},
      {"&chunk=100000", int64_t{4} << 20, true},
      {"", INT64_MAX, true},
      {"&chunk=100000", INT64_MAX, true},
      {"", int64_t{2} << 20, false},
      {"&chunk=100000", int64_t{2} << 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query + std::string(" ") + std::to_string(c.bound));
    THTTPSend h;
    h.SetTimeout(PatienceMs);
    h.SetMaxBodySize(c.bound);
    EXPECT_EQ(h.HTTPMethod("GET", Peer.Url("/numbered?size=" + std::to_string(expected.size()) + c.query)), c.ok);
    EXPECT_EQ(h.BodyTooLarge(), !c.ok);
    if (c.ok)
      EXPECT_TRUE(h.Document().Bytes() == expected) << h.Document().Size() << " bytes";
    else
      EXPECT_EQ(h.Document().Size(), 0);
  }
}

// https runs over TLS: the body reaches the server, the answer comes back,
// a kept connection carries the next request, and a body that ends when the
// server hangs up (without a close notify) is complete.
TEST(HttpSendTls, RequestsOverTls) {
  SelfSignedCert cert;
  HttpPeer peer(cert.Cert, cert.Key);
  ASSERT_NE(peer.Port, 0);
  THTTPSend h;
  h.SetProtocol("1.1");
  h.Document().WriteBytes("secret");
  ASSERT_TRUE(h.HTTPMethod("POST", peer.Url("/echo"))) << h.Sock().LastErrorDesc();
  EXPECT_EQ(h.ResultCode(), 201);
  EXPECT_EQ(h.Document().Bytes(), "secret");
  EXPECT_EQ(peer.Body(1), "secret");
  EXPECT_NE(peer.Head(1).find("\r\nHost: 127.0.0.1:" + std::to_string(peer.Port) + "\r\n"), std::string::npos);
  ASSERT_TRUE(h.HTTPMethod("GET", peer.Url("/chunked"))) << h.Sock().LastErrorDesc();
  EXPECT_EQ(h.Document().Bytes(), "abcdefgh");
  EXPECT_EQ(peer.Conn(1), peer.Conn(2));
  ASSERT_TRUE(h.HTTPMethod("GET", peer.Url("/close"))) << h.Sock().LastErrorDesc();
  EXPECT_EQ(h.Document().Bytes(), "until the end");
  EXPECT_EQ(h.Sock().SSL().SNIHost, "");
  // A server that hangs up in the middle of a body.
  EXPECT_FALSE(h.HTTPMethod("GET", peer.Url("/truncated-chunk")));
  EXPECT_EQ(h.ResultCode(), 200);
  EXPECT_EQ(h.Sock().LastError(), 10054);
}

// A server that takes the whole request and answers nothing ends the call
// at the time-out counted from when it took it, on HTTPS and on plain
// HTTP: not at twice the time-out. Beside it, a server that answers after
// a pause shorter than the time-out is read. Measured from the last byte
// the client handed to the system; the bounds leave a busy machine room.
TEST(HttpSendTls, ASilentServerAfterTheRequestEndsAtTheTimeOut) {
  SelfSignedCert cert;
  const std::string ok = "w:" + ToHex("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  const struct {
    const char* name;
    bool tls;
    std::vector<std::string> steps;  // after the handshake, for tls_peer.py; for pace_peer.py
    bool answered;
  } cases[] = {
      {"HTTPS, silent", true, {"h", "r:3", "stall:60"}, false},
      {"HTTPS, answered after 1 s", true, {"h", "r:3", "stall:1", ok, "eof"}, true},
      {"HTTP, silent", false, {"read", "0"}, false},
  };
  constexpr int TimeOut = 3000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    if (c.tls) args = {cert.Cert, cert.Key, "hs"};
    args.insert(args.end(), c.steps.begin(), c.steps.end());
    PythonPeer peer(PeerScript(c.tls ? "tls_peer.py" : "pace_peer.py"), args);
    ASSERT_NE(peer.Port, 0);
    THTTPSend h;
    h.SetProtocol("1.1");
    h.SetTimeout(TimeOut);
    h.Document().WriteBytes("abc");
    std::chrono::steady_clock::time_point lastWrite;
    h.Sock().SetOnStatus([&](TObject*, THookSocketReason Reason, const std::string&) {
      if (Reason == HR_WriteCount) lastWrite = std::chrono::steady_clock::now();
    });
    const bool done =
        h.HTTPMethod("POST", std::string(c.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(peer.Port) + "/");
    const auto after = std::chrono::steady_clock::now() - lastWrite;
    EXPECT_EQ(done, c.answered) << h.Sock().LastErrorDesc();
    if (c.answered) {
      EXPECT_EQ(h.Document().Bytes(), "ok");
      continue;
    }
    EXPECT_EQ(h.Sock().LastError(), 10060);
    EXPECT_TRUE(h.Progress()->RequestSent());
    EXPECT_GE(after, std::chrono::milliseconds(TimeOut - 50));
    EXPECT_LT(after, std::chrono::milliseconds(TimeOut * 3 / 2));
  }
}

// A server that takes the whole request and answers nothing ends the call
// within the time-out plus the credit for what it took (a minute at most,
// 16 KiB a second: 12 s for 200 KB), however long the time-out and the
// request, on plain HTTP, on HTTPS and behind a CONNECT proxy that takes
// the request at once: 200 KB at a time-out of 30 s within 75 s, 2 MB at
// 5 s well within 130 s (a credit that grew with the time-out held them
// three and five minutes). Beside them their honest neighbours, read
// slowly (300 KB at 20 KB/s, 2 MB at 100 KB/s, behind that proxy too),
// get their answers. Measured from the last byte the client handed to the
// system; all at once, each in a thread of its own.
TEST(HttpSendPace, ASilentServerThatTookTheRequestEndsWithinTheTimeOutAndACappedCredit) {
  SelfSignedCert cert;
  const std::string ok = "w:" + ToHex("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  enum class TRoute { Plain, Tls, Connect };
  const struct {
    const char* name;
    TRoute route;
    std::vector<std::string> steps;  // of raw_peer.py (plain) or tls_peer.py, after the handshake
    int64_t size;
    int timeOut;
    bool answered;
    std::chrono::seconds within;
  } cases[] = {
      {"plain, 200 KB, silent",
       TRoute::Plain,
       {"h", "r:200000", "stall:200"},
       200000,
       30000,
       false,
       std::chrono::seconds(75)},
      {"HTTPS, 2 MB, silent",
       TRoute::Tls,
       {"h", "r:2000000", "stall:200"},
       2000000,
       5000,
       false,
       std::chrono::seconds(100)},
      {"CONNECT, 200 KB, silent", TRoute::Connect, {"h", "stall:200"}, 200000, 30000, false, std::chrono::seconds(75)},
      {"CONNECT, 2 MB, silent", TRoute::Connect, {"h", "stall:200"}, 2000000, 5000, false, std::chrono::seconds(100)},
      {"plain, 300 KB read at 20 KB/s", TRoute::Plain, {}, 300000, 5000, true, {}},
      {"HTTPS, 300 KB read at 20 KB/s", TRoute::Tls, {"h", "pace:20000:300000", ok, "eof"}, 300000, 5000, true, {}},
      {"CONNECT, 300 KB read at 20 KB/s",
       TRoute::Connect,
       {"h", "pace:20000:300000", ok, "eof"},
       300000,
       5000,
       true,
       {}},
      {"CONNECT, 2 MB read at 100 KB/s",
       TRoute::Connect,
       {"h", "pace:100000:2000000", ok, "eof"},
       2000000,
       5000,
       true,
       {}},
  };
  std::vector<std::thread> threads;
  for (const auto& c : cases)
    threads.emplace_back([&] {
      SCOPED_TRACE(c.name);
      std::vector<std::string> args = c.steps;
      if (c.route != TRoute::Plain) args.insert(args.begin(), {cert.Cert, cert.Key, "hs"});
      // The plain honest reader is the pace peer, which reads the body at
      // its rate and answers "ok".
      if (c.route == TRoute::Plain && c.answered) args = {"read", "20000"};
      const char* script = c.route != TRoute::Plain ? "tls_peer.py" : c.answered ? "pace_peer.py" : "raw_peer.py";
      PythonPeer peer(PeerScript(script), args);
      ASSERT_NE(peer.Port, 0);
      std::unique_ptr<PythonPeer> tunnel;
      THTTPSend h;
      if (c.route == TRoute::Connect) {
        tunnel = std::make_unique<PythonPeer>(PeerScript("tunnel_peer.py"));
        ASSERT_NE(tunnel->Port, 0);
        h.SetProxyHost("127.0.0.1");
        h.SetProxyPort(std::to_string(tunnel->Port));
      }
      h.SetProtocol("1.1");
      h.SetTimeout(c.timeOut);
      h.Document().WriteBytes(std::string(static_cast<size_t>(c.size), 'u'));
      std::chrono::steady_clock::time_point lastWrite;
      h.Sock().SetOnStatus([&](TObject*, THookSocketReason Reason, const std::string&) {
        if (Reason == HR_WriteCount) lastWrite = std::chrono::steady_clock::now();
      });
      const bool done = h.HTTPMethod("POST", std::string(c.route == TRoute::Plain ? "http" : "https") +
                                                 "://127.0.0.1:" + std::to_string(peer.Port) + "/");
      const auto after = std::chrono::steady_clock::now() - lastWrite;
      EXPECT_EQ(done, c.answered) << h.Sock().LastErrorDesc();
      if (c.answered) {
        EXPECT_EQ(h.Document().Bytes(), "ok");
        return;
      }
      EXPECT_EQ(h.Sock().LastError(), 10060);
      EXPECT_TRUE(h.Progress()->RequestSent());
      if (tunnel) {
        EXPECT_GE(std::stoll("0" + tunnel->Read("taken.1")), c.size);
      }
      EXPECT_GE(after, std::chrono::milliseconds(c.timeOut - 50));
      EXPECT_LT(after, c.within);
    });
  for (std::thread& t : threads) t.join();
}

// A server that takes the connection and never answers the handshake holds
// the request no longer than the client's time-out, and never sees the body:
// the failure is a time-out (10060), with the step that ran out of time.
TEST(HttpSendTls, HandshakeWithAServerThatNeverAnswers) {
  PythonPeer peer(PeerScript("raw_peer.py"), {"h"});
  ASSERT_NE(peer.Port, 0);
  THTTPSend h;
  h.SetTimeout(500);
  h.Document().WriteBytes("secret");
  EXPECT_FALSE(h.HTTPMethod("POST", "https://127.0.0.1:" + std::to_string(peer.Port) + "/echo"));
  EXPECT_EQ(h.ResultCode(), 500);
  EXPECT_EQ(h.Sock().LastError(), 10060);
  EXPECT_EQ(h.Sock().LastErrorDesc(), "TLS handshake timed out");
  EXPECT_EQ(h.Step(), THTTPStep::hsTLS);
  EXPECT_FALSE(h.StatusReceived());
  ASSERT_TRUE(WaitForExit(peer.Proc));
  EXPECT_EQ(peer.Read("got").find("secret"), std::string::npos);
}

TEST_F(HttpSendTest, RefusedConnection) {
  RefusingPort refusing;
  THTTPSend h;
  EXPECT_FALSE(h.HTTPMethod("GET", "http://127.0.0.1:" + std::to_string(refusing.Port) + "/"));
  EXPECT_EQ(h.ResultCode(), 500);
  EXPECT_EQ(h.Sock().LastError(), 10061);
  EXPECT_EQ(h.Step(), THTTPStep::hsConnect);
  EXPECT_FALSE(h.StatusReceived());
}

TEST_F(HttpSendTest, EmptyLinesBeforeTheStatusLineArePassedOver) {
  THTTPSend h;
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/leading-blank")));
  EXPECT_EQ(h.ResultCode(), 200);
  EXPECT_EQ(h.ResultString(), "OK");
  EXPECT_EQ(JoinedLines(h.Headers()), "HTTP/1.0 200 OK|Content-Length: 2|");
  EXPECT_EQ(h.Document().Bytes(), "ok");
}

// A request that never reached the server leaves the caller's headers as they
// were, and the next request sends its own head only.
TEST_F(HttpSendTest, AFailedRequestLeavesTheCallersHeadersAsTheyWere) {
  RefusingPort refusing;
  THTTPSend h;
  h.Headers().Add("X-Extra: 1");
  EXPECT_FALSE(h.HTTPMethod("GET", "http://127.0.0.1:" + std::to_string(refusing.Port) + "/"));
  EXPECT_EQ(JoinedLines(h.Headers()), "X-Extra: 1|");
  // A TLS handshake that the server breaks off.
  PythonPeer breaking(PeerScript("raw_peer.py"), {"rec"});
  EXPECT_FALSE(h.HTTPMethod("POST", "https://127.0.0.1:" + std::to_string(breaking.Port) + "/echo"));
  EXPECT_EQ(h.Sock().LastError(), 10091);
  EXPECT_EQ(JoinedLines(h.Headers()), "X-Extra: 1|");
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/hello")));
  // The same head as a fresh client's with the same header.
  THTTPSend fresh;
  fresh.Headers().Add("X-Extra: 1");
  ASSERT_TRUE(fresh.HTTPMethod("GET", Peer.Url("/hello")));
  EXPECT_EQ(Peer.Head(1), Peer.Head(2));
  EXPECT_EQ(Peer.Head(1).find("GET /hello"), 0u) << Peer.Head(1);

  THTTPSend empty;
  EXPECT_FALSE(empty.HTTPMethod("GET", "http://127.0.0.1:" + std::to_string(refusing.Port) + "/"));
  EXPECT_EQ(empty.Headers().Count(), 0);
}

// The abort comes once the peer has the request, so the client is waiting
// on a stall that lasts until it hangs up: only the abort can end it.
TEST_F(HttpSendTest, AbortFromAnotherThread) {
  THTTPSend h;
  h.SetTimeout(PatienceMs);
  h.Sock().SetHeartbeatRate(20);
  std::thread t([&] {
    WaitUntil([&] { return Peer.Requests() == 1; });
    h.Abort();
  });
  EXPECT_FALSE(h.HTTPMethod("GET", Peer.Url("/stall")));
  t.join();
  EXPECT_EQ(h.ResultCode(), 500);
}

// An abort that comes before the request has its socket still gives it up
// (a new socket clears its stop flag), and holds only until that request
// has ended.
TEST_F(HttpSendTest, AbortBeforeTheRequestGivesUpThatRequestOnly) {
  THTTPSend h;
  h.SetTimeout(PatienceMs);
  h.Sock().SetHeartbeatRate(20);
  h.Abort();
  EXPECT_FALSE(h.HTTPMethod("GET", Peer.Url("/stall")));
  EXPECT_EQ(h.Sock().LastError(), WSAECONNABORTED);
  EXPECT_EQ(Peer.Requests(), 0);  // given up before it went out
  EXPECT_TRUE(h.HTTPMethod("GET", Peer.Url("/hello")));
  EXPECT_EQ(h.ResultCode(), 200);
}

TEST_F(HttpSendTest, PortInHostHeader) {
  THTTPSend h;
  h.SetAddPortNumberToHost(false);
  ASSERT_TRUE(h.HTTPMethod("GET", Peer.Url("/hello")));
  EXPECT_NE(Peer.Head(1).find("\r\nHost: 127.0.0.1\r\n"), std::string::npos);
}

// What curl sends to a proxy for the same request is the oracle of the
// absolute request line, the Host line and the body framing.
TEST_F(HttpSendTest, PlainProxyRequestMatchesCurl) {
  QUIL_REQUIRE_PROGRAM("/usr/bin/curl");
  THTTPSend h;
  h.SetProxyHost("127.0.0.1");
  h.SetProxyPort(std::to_string(Peer.Port));
  h.SetProxyUser("pu");
  h.SetProxyPass("pp");
  h.SetMimeType("text/plain");
  h.Document().WriteBytes("body!");
  ASSERT_TRUE(h.HTTPMethod("POST", "http://127.0.0.1:9/echo?q=1"));
  EXPECT_EQ(h.Document().Bytes(), "body!");
  ASSERT_EQ(test::Run({"/usr/bin/curl", "-s", "-o", "/dev/null", "--max-time", "10", "-x",
                       "http://pu:pp@127.0.0.1:" + std::to_string(Peer.Port), "-H", "Content-Type: text/plain",
                       "--data-binary", "body!", "http://127.0.0.1:9/echo?q=1"})
                .ExitStatus,
            0);
  ASSERT_EQ(Peer.Requests(), 2);
  auto line = [](const std::string& head, const std::string& name) {
    size_t p = head.find(name);
    return p == std::string::npos ? std::string() : head.substr(p, head.find("\r\n", p) - p);
  };
  std::string ours = Peer.Head(1), theirs = Peer.Head(2);
  EXPECT_EQ(ours.substr(0, ours.find("HTTP/")), theirs.substr(0, theirs.find("HTTP/")));
  for (const char* name : {"Host:", "Proxy-Authorization:", "Content-Length:", "Content-Type:"})
    EXPECT_EQ(line(ours, name), line(theirs, name)) << name;
  EXPECT_NE(ours.find("Proxy-Connection: keep-alive\r\n"), std::string::npos);
  EXPECT_EQ(Peer.Body(1), Peer.Body(2));
}

}  // namespace
}  // namespace quil
