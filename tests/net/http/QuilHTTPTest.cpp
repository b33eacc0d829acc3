/*
 * Runs TQuilHTTP against live local peers and checks both ends of each exchange: what the
 * component reports (status, response, URL, error message) and what the peer received (request
 * line, headers, body). Tests under the fixture run twice, over plain HTTP and over TLS, while the
 * others start the peers they need themselves. A test sets parameters on the component, makes the
 * call, then reads the request back from the peer by a number that starts at 1, so the requests a
 * peer has already served must be counted. Failures are compared as text through MessageOf, which
 * gives "(no error)" when the call succeeds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Utf8.h"
#include "net/http/QuilHTTP.h"
#include "tests/common/Errors.h"
#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"
#include "tests/common/SilentNameServer.h"
#include "tests/common/TlsPeers.h"

namespace quil {
namespace {

using namespace test;

// Cuts a request head down to its request line. With no line break in Head, find gives npos and
// substr returns the whole text, so an empty head stays empty.
std::string FirstLine(const std::string& Head) { return Head.substr(0, Head.find("\r\n")); }

// The component against the scripted peer, over plain HTTP and over TLS.
class QuilHTTPTest : public ::testing::TestWithParam<bool> {
protected:
  // Secure reads the certificate's files, so Cert has to be built first. The declaration order of
  // the members decides that, not the order written here.
  QuilHTTPTest() : Secure(Cert.Cert, Cert.Key) {}
  // An ASSERT that fails in SetUp keeps the test body from running, so no test goes on to ask a
  // peer without a port.
  void SetUp() override {
    ASSERT_NE(Plain.Port, 0);
    ASSERT_NE(Secure.Port, 0);
  }
  // Both peers run in each case and the parameter picks one. googletest builds a new fixture for
  // each test, so the numbering of requests starts again at 1.
  HttpPeer& Peer() { return GetParam() ? Secure : Plain; }

  // Must stay above Secure: members are built from top to bottom, and Secure is given this
  // object's paths.
  SelfSignedCert Cert;
  HttpPeer Plain;
  HttpPeer Secure;
};

// Bool() yields false and then true. The lambda turns them into the test name suffixes Plain and
// Tls, which would otherwise be bare indexes.
INSTANTIATE_TEST_SUITE_P(PlainAndTls, QuilHTTPTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info) { return Info.param ? "Tls" : "Plain"; });

TEST_P(QuilHTTPTest, PathAndQueryParameters) {
  TQuilHTTP http;
  // Path parts are escaped and joined with single slashes: "a b" becomes a%20b, and "c/" loses its
  // slash, so the query follows directly as c?x=1.
  http.URLPathParams().Add("a b");
  http.URLPathParams().Add("c/");
  http.URLQueryParams().Add("x=1");
  // A pair without a name is left out altogether; the peer must see x=1&y=z with no empty piece
  // between them.
  http.URLQueryParams().Add("=skipped");
  http.URLQueryParams().Add("y=z");
  http.HTTPGet(Peer().Url("/answer/api"));
  EXPECT_EQ(http.HTTPResultCode(), 200);
  EXPECT_EQ(FirstLine(Peer().Head(1)), "GET /answer/api/a%20b/c?x=1&y=z HTTP/1.0");
  // URL() gives the address as it was finally asked, with the path and query parameters already in
  // it, not the argument of HTTPGet.
  EXPECT_EQ(http.URL(), Peer().Url("/answer/api/a%20b/c?x=1&y=z"));
  // python's parse_qs read the same pairs back.
  EXPECT_EQ(http.HTTPResponse(), "at /answer/api/a%20b/c");
  // The charset header goes out without being asked for, but Accept-Encoding must be absent until
  // SetContentsEncodingCompress is called.
  EXPECT_NE(Peer().Head(1).find("\r\nAccept-Charset: utf-8;q=*;q=0.7\r\n"), std::string::npos);
  EXPECT_EQ(Peer().Head(1).find("Accept-Encoding"), std::string::npos);
}

TEST(QuilHTTPQueryParams, AsURL) {
  TQuilHTTPQueryParams q;
  // The outer blanks and the leading question mark go, then each piece between ampersands is
  // decoded. The doubled ampersand leaves an empty entry, which makes four.
  q.SetAsURL(" ?x=1&y=z%20w&&e= ");
  ASSERT_EQ(q.Count(), 4);
  EXPECT_EQ(q[0], "x=1");
  EXPECT_EQ(q[1], "y=z w");
  EXPECT_EQ(q[2], "");
  EXPECT_EQ(q[3], "e=");
  // Writing back is not the exact reverse of reading: the blank is escaped again as %20, the empty
  // third entry is dropped, and "e=" keeps its equals sign.
  EXPECT_EQ(q.GetAsURL(), "x=1&y=z%20w&e=");
  q.Clear();
  EXPECT_EQ(q.GetAsURL(), "");
}

TEST_P(QuilHTTPTest, AcceptEncodingAndDecompression) {
  TQuilHTTP http;
  // The order given here does not decide the order sent: the header checked below names gzip
  // before deflate.
  http.SetContentsEncodingCompress({ecDeflate, ecGzip});
  const std::string body = "compressed body, accented: a\xC3\xA7\xC3\xA3o";
  for (const char* enc : {"gzip", "zlib"}) {
    // The same component serves both rounds, so the parameters of the gzip round have to go before
    // those of the zlib round are added.
    http.URLQueryParams().Clear();
    http.URLQueryParams().Add(std::string("enc=") + enc);
    http.URLQueryParams().Add("body=" + body);
    http.URLQueryParams().Add("rep=50");
    http.HTTPGet(Peer().Url("/answer"));
    std::string expected;
    // The body is 33 bytes in UTF-8, so 50 repeats make 1650 bytes. The accented letters show that
    // unpacking leaves multi-byte characters whole.
    for (int i = 0; i < 50; ++i) expected += body;
    EXPECT_EQ(http.HTTPResponse(), expected) << enc;
    // Document() still holds the bytes as they came over the wire, while HTTPResponse() gives them
    // unpacked, so the two sizes must differ.
    EXPECT_NE(http.HTTPSend().Document().Size(), static_cast<int64_t>(expected.size()));
  }
  EXPECT_NE(Peer().Head(1).find("\r\nAccept-Encoding:gzip, deflate\r\nAccept-Charset: utf-8;q=*;q=0.7\r\n"),
            std::string::npos)
      << Peer().Head(1);
}

TEST_P(QuilHTTPTest, CorruptCompressedBodiesGiveClearErrors) {
  // One stream is damaged and the other fails its checksum. Both must end in the same exception
  // type, since any other would leave the try block uncaught and fail the test.
  for (const char* enc : {"gzip-corrupt", "gzip-badcrc"}) {
    TQuilHTTP http;
    http.URLQueryParams().Add(std::string("enc=") + enc);
    http.URLQueryParams().Add("body=some text that is long enough to compress");
    try {
      http.HTTPGet(Peer().Url("/answer"));
      ADD_FAILURE() << enc << " gave no error";
    } catch (const EZDecompressionError& e) {
      // Just the prefix is fixed here; the rest of the message may vary with the kind of damage.
      EXPECT_TRUE(e.Message().starts_with("Decompression error: ")) << e.Message();
    }
  }
}

// A body labelled compressed that is no compressed stream is not handed on
// as it came: the call fails and says so; an empty one is no body to
// unpack.
TEST_P(QuilHTTPTest, ABodyLabelledCompressedThatIsNotFails) {
  // The peer's /raw path takes a whole answer as hex, which allows headers that do not fit the
  // body. "not gzipped" is 11 bytes, matching its Content-Length, so the label is the only thing
  // wrong.
  for (const char* encoding : {"gzip", "deflate"}) {
    SCOPED_TRACE(encoding);
    TQuilHTTP http;
    const std::string path = "/raw?b=" + ToHex("HTTP/1.1 200 OK\r\nContent-Encoding: " + std::string(encoding) +
                                               "\r\nContent-Length: 11\r\n\r\nnot gzipped");
    EXPECT_EQ(MessageOf([&] { http.HTTPGet(Peer().Url(path)); }),
              "Resposta HTTP com Content-Encoding \"" + std::string(encoding) +
                  "\" que não está comprimida\r\nURL: " + Peer().Url(path));
    // The rejected bytes must not be left readable as if they were the response.
    EXPECT_EQ(http.HTTPResponse(), "");
    const std::string empty = "/raw?b=" + ToHex("HTTP/1.1 200 OK\r\nContent-Encoding: " + std::string(encoding) +
                                                "\r\nContent-Length: 0\r\n\r\n");
    // With a length of 0 there is nothing to unpack, so the same label is accepted and no error is
    // raised.
    EXPECT_EQ(MessageOf([&] { http.HTTPGet(Peer().Url(empty)); }), "(no error)");
  }
}

// A bound on the body bounds what it unpacks to: a body of a few hundred
// bytes that unpacks past it is refused, one that unpacks to it is read.
TEST_P(QuilHTTPTest, TheBoundHoldsForWhatABodyUnpacksTo) {
  for (const char* enc : {"gzip", "zlib"}) {
    // The bound is inclusive: 100000 bytes under a bound of 100000 are read, and the same body
    // under 99999 is refused.
    for (const int64_t bound : {int64_t{100000}, int64_t{99999}}) {
      SCOPED_TRACE(enc + std::string(" ") + std::to_string(bound));
      TQuilHTTP http;
      http.SetContentsEncodingCompress({ecDeflate, ecGzip});
      // The bound is set on the inner HTTPSend() object, yet it has to hold for the unpacked size
      // too, which the component works out after the transfer.
      http.HTTPSend().SetMaxBodySize(bound);
      http.URLQueryParams().Add(std::string("enc=") + enc);
      http.URLQueryParams().Add("body=z");
      http.URLQueryParams().Add("rep=100000");
      if (bound == 100000) {
        http.HTTPGet(Peer().Url("/answer"));
        EXPECT_EQ(http.HTTPResponse(), std::string(100000, 'z'));
      } else {
        // The packed body is far below the bound, so this exception can come from the unpacking
        // alone, not from reading the socket.
        EXPECT_THROW(http.HTTPGet(Peer().Url("/answer")), EZLimitExceeded);
      }
    }
  }
}

// A deflate body under each header zlib writes for its levels (78 01 for
// 1, 78 5E for 2 to 5, 78 9C for 6, 78 DA for 7 to 9) is unpacked, and
// within the bound on the body.
TEST_P(QuilHTTPTest, DeflateUnderEveryLevelsHeader) {
  // One level for each of the four headers named above: 1, 2, 6 and 9 give 78 01, 78 5E, 78 9C and
  // 78 DA.
  for (const int level : {1, 2, 6, 9}) {
    SCOPED_TRACE(level);
    TQuilHTTP http;
    http.SetContentsEncodingCompress({ecDeflate});
    http.HTTPSend().SetMaxBodySize(100000);
    // The strings made in the braces live until the loop ends, so holding them by reference is
    // valid.
    for (const std::string& query :
         {std::string("enc=zlib"), "level=" + std::to_string(level), std::string("body=z"), std::string("rep=100000")})
      http.URLQueryParams().Add(query);
    http.HTTPGet(Peer().Url("/answer"));
    // Compared inside EXPECT_TRUE so that a failure prints the size instead of two texts of 100000
    // characters.
    EXPECT_TRUE(http.HTTPResponse() == std::string(100000, 'z')) << http.HTTPResponse().size();
    // Same component and same query, with the bound now one byte short: a changed bound applies to
    // the next request.
    http.HTTPSend().SetMaxBodySize(99999);
    EXPECT_THROW(http.HTTPGet(Peer().Url("/answer")), EZLimitExceeded);
  }
}

// An answer whose lengths give no one length is refused with the values.
TEST(QuilHTTP, LengthsThatGiveNoOneLengthAreRefused) {
  HttpPeer peer;
  ASSERT_NE(peer.Port, 0);
  TQuilHTTP http;
  // The peer sends its own Content-Length of 5 for "hello" and this extra one of 7. The message
  // quotes both values in the order 7, 5.
  const std::string url = peer.Url("/answer?body=hello&h=Content-Length:%207");
  EXPECT_EQ(MessageOf([&] { http.HTTPGet(url); }),
            "Resposta HTTP com tamanhos (Content-Length) divergentes: \"7\" e \"5\"\r\nURL: " + url);
  EXPECT_EQ(http.HTTPResponse(), "");
}

// The follow-up of each redirect, by the method that was asked and the
// status that answered.
TEST_P(QuilHTTPTest, RedirectMethods) {
  // POST turns into GET after 301, 302 and 303 and stays POST after 307. PUT turns into GET after
  // 303 alone and stays PUT after 301 and 302.
  const struct {
    const char* method;
    int code;
    const char* followUp;
  } cases[] = {
      {"POST", 302, "GET"}, {"PUT", 302, "PUT"},   {"GET", 307, "GET"}, {"POST", 303, "GET"},
      {"POST", 301, "GET"}, {"POST", 307, "POST"}, {"PUT", 303, "GET"}, {"PUT", 301, "PUT"},
  };
  // One peer serves all the cases, so its numbering runs on. Each case adds two requests: the
  // first is number requests - 1 and its follow-up is number requests.
  int requests = 0;
  for (const auto& c : cases) {
    TQuilHTTP http;
    // Written for each method, GET included, and the check on the first request's body expects it
    // to be sent even then.
    http.HTTPSend().Document().WriteBytes("payload");
    http.HTTPMethod(c.method, Peer().Url("/answer?code=" + std::to_string(c.code) + "&h=Location:%20/hello"));
    EXPECT_EQ(http.HTTPResultCode(), 200);
    EXPECT_EQ(http.HTTPResponse(), "hello");
    requests += 2;
    ASSERT_EQ(Peer().Requests(), requests);
    // The blank after the method is part of the comparison, so a longer word that merely begins
    // with the method would not pass.
    EXPECT_EQ(FirstLine(Peer().Head(requests - 1)).substr(0, std::string(c.method).size() + 1),
              std::string(c.method) + " ");
    EXPECT_EQ(Peer().Body(requests - 1), "payload");
    EXPECT_EQ(FirstLine(Peer().Head(requests)), std::string(c.followUp) + " /hello HTTP/1.0") << c.method << c.code;
    // The body is not sent again.
    EXPECT_EQ(Peer().Body(requests), "");
  }
}

TEST_P(QuilHTTPTest, RedirectLocations) {
  // Just scheme, host and port, which the cases below use to build a full address and, cut at the
  // two slashes, one without a scheme.
  const std::string root = Peer().Url("");
  // Each location is resolved against /answer/a/b. "next" replaces the last part and gives
  // /answer/a/next, a leading slash starts from the root, two slashes keep the scheme of the
  // request, and whatever follows a semicolon is dropped.
  const struct {
    std::string location;
    std::string target;
  } cases[] = {
      {"next", "/answer/a/next"},      {"/hello", "/hello"},
      {root + "/hello", "/hello"},     {root.substr(root.find("//")) + "/answer/other", "/answer/other"},
      {"next;junk", "/answer/a/next"},
  };
  for (const auto& c : cases) {
    TQuilHTTP http;
    http.URLQueryParams().Add("code=302");
    http.URLQueryParams().Add("h=Location: " + c.location);
    // Requests made by earlier cases stay in the peer's count, so the follow-up is found at this
    // number plus two.
    const int before = Peer().Requests();
    http.HTTPGet(Peer().Url("/answer/a/b"));
    ASSERT_EQ(Peer().Requests(), before + 2) << c.location;
    // The target carries no query: the code and h parameters of the first request are not added to
    // the follow-up.
    EXPECT_EQ(FirstLine(Peer().Head(before + 2)), "GET " + c.target + " HTTP/1.0") << c.location;
    EXPECT_EQ(http.URL(), Peer().Url(c.target));
  }
  // A header name in lower case is the same header.
  TQuilHTTP lower;
  lower.HTTPGet(Peer().Url("/answer?code=302&h=location:%20/hello"));
  EXPECT_EQ(lower.HTTPResponse(), "hello");
  // The name is looked up with its colon and in any letter case; "hello" has 5 bytes.
  EXPECT_EQ(lower.GetHeaderValue("content-length:"), "5");
}

TEST_P(QuilHTTPTest, RedirectsThatEndInAnError) {
  // No location: the redirect is the answer.
  TQuilHTTP none;
  const std::string url = Peer().Url("/answer?code=302");
  // A redirect with nowhere to go counts as an error status, although it is no 4xx or 5xx, and is
  // not tried again.
  EXPECT_TRUE(MessageOf([&] { none.HTTPGet(url); }).starts_with("Erro HTTP: 302 Found\r\n"));
  EXPECT_EQ(Peer().Requests(), 1);
  // A chain that never ends: the first answer and 11 follow-ups.
  TQuilHTTP loop;
  EXPECT_TRUE(MessageOf([&] { loop.HTTPGet(Peer().Url("/loop")); }).starts_with("Erro HTTP: 302 Found\r\n"));
  // One request came from the call above without a location and 12 from the loop, that is, the
  // first answer and 11 follow-ups. This limit keeps a circular redirect from running forever.
  EXPECT_EQ(Peer().Requests(), 1 + 12);
  EXPECT_EQ(loop.HTTPResultCode(), 302);
}

// The message of an error status, byte for byte: the body re-wrapped to 20
// lines of 80 characters (python's textwrap cuts the same lines).
TEST_P(QuilHTTPTest, ErrorStatusMessage) {
  TQuilHTTP http;
  // Ten characters repeated 250 times make 2500. The message keeps 20 lines of 80, so 1600
  // characters are quoted and the other 900 are cut.
  const std::string url = Peer().Url("/answer?code=404&body=0123456789&rep=250");
  const std::string message = MessageOf([&] { http.HTTPGet(url); });
  const RunResult wrapped = RunPython(
      "import textwrap\n"
      "print(''.join(l + '\\n' for l in textwrap.wrap('0123456789' * 250, 80)[:20]), end='')");
  ASSERT_EQ(wrapped.ExitStatus, 0);
  // The socket error is 0 with empty text, because the transfer itself succeeded and the status
  // alone is the failure.
  EXPECT_EQ(message, "Erro HTTP: 404 Not Found\r\nSocket Error: 0 \r\nURL: " + url + "\r\n\r\nResposta HTTP:\r\n" +
                         wrapped.Output);
  EXPECT_EQ(http.HTTPResultCode(), 404);
  // Cutting applies to the message only: the response still has all 2500 characters for a caller
  // that catches the exception.
  EXPECT_EQ(http.HTTPResponse(), [] {
    std::string s;
    for (int i = 0; i < 250; ++i) s += "0123456789";
    return s;
  }());
}

// An answer whose status came but whose body did not come whole (cut by
// the server, past the bound, out of time in the middle) fails with what
// happened and hands nothing on; the same answer whole is read.
TEST_P(QuilHTTPTest, AnAnswerNotReadWholeFails) {
  // A bound of 0 sets no limit: the cut case, with 10 bytes received, fails for the missing 90 and
  // not for its size. With a bound of 1000, a body of 1000 bytes is read and one of 1001 is
  // refused.
  const struct {
    const char* name;
    std::string path;
    int64_t bound;
    int timeOut;
    std::string message;  // empty: read
  } cases[] = {
      {"whole", "/answer?body=a&rep=1000", 1000, PatienceMs, ""},
      {"cut", "/raw?b=" + ToHex("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"), 0, PatienceMs,
       "Resposta HTTP interrompida após 10 de 100 bytes\r\nSocket Error: 10054 "},
      {"past the bound", "/answer?body=a&rep=1001", 1000, PatienceMs,
       "Resposta HTTP excede o tamanho máximo de 1000 bytes\r\nSocket Error: 10055 "},
      {"out of time", "/drip-body", 0, 1000, "Resposta HTTP sem progresso no tempo limite após "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TQuilHTTP http;
    http.HTTPSend().SetMaxBodySize(c.bound);
    http.SetTimeOut(c.timeOut);
    const std::string message = MessageOf([&] { http.HTTPGet(Peer().Url(c.path)); });
    // The status line arrived before the body went wrong, so the code is 200 in the failing cases
    // too. A caller cannot take 200 alone as success.
    EXPECT_EQ(http.HTTPResultCode(), 200);
    if (c.message.empty()) {
      EXPECT_EQ(message, "(no error)");
      EXPECT_EQ(http.HTTPResponse(), std::string(1000, 'a'));
      continue;
    }
    // Only the start is compared, since what follows is the system's error text or, for the
    // time-out, the time that went by.
    EXPECT_TRUE(message.starts_with(c.message)) << message;
    EXPECT_NE(message.find("URL: " + Peer().Url(c.path)), std::string::npos) << message;
    EXPECT_EQ(http.HTTPResponse(), "");
  }
}

// What a server puts in an error's message is text, and short, whatever it
// sent: a page of Windows-1252 bytes, converted before it is cut, and a
// reason phrase of kilobytes.
TEST(QuilHTTP, ErrorMessagesAreBoundedText) {
  HttpPeer peer;
  // Byte E9 alone is no valid UTF-8. Converted, it takes two bytes, so the 20 lines of 80
  // characters a message quotes come to 3200 bytes, within the 5120 allowed below.
  const std::string paths[] = {
      "/answer?code=500&body=%E9&rep=9000",
      "/long-reason?size=1000000",
  };
  for (const std::string& path : paths) {
    TQuilHTTP http;
    const std::string message = MessageOf([&] { http.HTTPGet(peer.Url(path)); });
    EXPECT_TRUE(message.starts_with("Erro HTTP: 500 ")) << message.substr(0, 100);
    EXPECT_TRUE(IsValidUtf8(message));
    EXPECT_LT(message.size(), 5u * 1024) << message.size();
  }
}

TEST(QuilHTTP, FailuresBeforeAnyAnswer) {
  RefusingPort refusing;
  TQuilHTTP http;
  const std::string address = "127.0.0.1:" + std::to_string(refusing.Port);
  const std::string url = "http://" + address + "/x";
  // The first call checks the exception type and the second its text; a failed call leaves the
  // component usable for the next one.
  EXPECT_THROW(http.HTTPGet(url), EQuilHTTPError);
  // No answer came: no HTTP status is made up, only why none came.
  EXPECT_EQ(MessageOf([&] { http.HTTPGet(url); }),
            "Falha na conexão com " + address + "\r\nSocket Error: 10061 Connection refused\r\nURL: " + url);
  // 0 means that no status line was received, which sets this apart from the failed bodies above,
  // where the code is 200.
  EXPECT_EQ(http.HTTPResultCode(), 0);
  HttpPeer peer;
  TQuilHTTP stalled;
  // The peer accepts the request but holds back its answer, so this limit of 400 ms is what ends
  // the call.
  stalled.SetTimeOut(400);
  const std::string stall = peer.Url("/stall");
  // The request had left whole: the server may have taken it.
  EXPECT_EQ(MessageOf([&] { stalled.HTTPGet(stall); }),
            "Tempo esgotado sem resposta HTTP de 127.0.0.1:" + std::to_string(peer.Port) +
                " (a requisição foi enviada e pode ter sido recebida)\r\nSocket Error: 10060 Connection timed "
                "out\r\nURL: " +
                stall);
  EXPECT_EQ(stalled.HTTPResultCode(), 0);

  // A name server that never answers: the lookup is a step of the request,
  // within the time-out, and its failure a time-out before anything left,
  // which says it was the name's lookup, no connection.
  const SilentNameServer dns;
  TQuilHTTP semNome;
  semNome.SetTimeOut(400);
  // The dot at the end marks the name as complete, so the resolver does not try it again with
  // local search domains, which would add lookups.
  const std::string longe = "http://servidor.nao-responde.teste./x";
  std::string motivo;
  // The allowance is far above the 400 ms set, to bear a slow machine, yet still tells a lookup
  // that is held to the time-out from one that hangs.
  EXPECT_LT(Timed([&] { motivo = MessageOf([&] { semNome.HTTPGet(longe); }); }), std::chrono::seconds(30));
  // Skipped only if both signs are missing: no query reached the silent server and the message
  // shows no time-out. If either is there, the exact text below is required.
  if (dns.Queries() == 0 && motivo.find("10060") == std::string::npos)
    GTEST_SKIP() << "the system's resolver does not ask the name server it is given (hosts in nsswitch.conf)";
  EXPECT_EQ(motivo,
            "Tempo esgotado sem resposta HTTP de servidor.nao-responde.teste.:80\r\nSocket Error: 10060 "
            "Name lookup of servidor.nao-responde.teste. timed out\r\nURL: " +
                longe);
}

// Each level adds its lines; the clock and zone are fixed, so the lines are
// known to the millisecond.
TEST(QuilHTTP, LogLinesPerLevel) {
  HttpPeer peer;
  ScopedTimeZone zone("UTC");
  // 1717171717123 ms after the epoch is 31 May 2024, 16:08:37.123 in UTC. Without the fixed zone
  // above, the hour in the stamp would follow the machine's own.
  ScopedClock clock(std::chrono::system_clock::time_point(std::chrono::milliseconds(1717171717123)));
  const std::string url = peer.Url("/hello");
  const std::string stamp = "31/05/24 16:08:37:123 - ";
  for (int level = 0; level <= 4; ++level) {
    // Each level gets a new folder, so its log starts empty and no line of a lower level can
    // satisfy a higher one.
    TempDir dir;
    TQuilHTTP http;
    http.SetArqLOG(dir.File("http.log"));
    http.SetNivelLog(static_cast<uint8_t>(level));
    http.HTTPGet(url);
    const std::string log = ReadFile(dir.File("http.log"));
    // A position of 0 means that the log begins with this line, which is written at each level, 0
    // included.
    EXPECT_EQ(log.find(stamp + "HTTPMethod( GET, URL: " + url + " )\r\n"), 0u) << level;
    const bool status = log.find(stamp + "  ResultCode: 200 - OK\r\n") != std::string::npos;
    const bool headers = log.find(stamp + " - Req.Headers: Accept-Charset: utf-8;q=*;q=0.7\r\n") != std::string::npos;
    const bool body = log.find(stamp + "  Resp.Body: \r\nhello\r\n") != std::string::npos;
    const bool socket =
        log.find(stamp + "  Socket Connected\r\n") != std::string::npos &&
        log.find(stamp + "  Socket Status: HR_Connect - 127.0.0.1:" + std::to_string(peer.Port)) != std::string::npos &&
        log.find(stamp + "  Socket Monitor, Writing:Yes, Len:") != std::string::npos;
    // These lines come at level 4 even over plain HTTP, where the certificate is empty and the key
    // shows as 0 bytes.
    const bool tls = log.find(stamp + "\r\nHttp.Sock.SSL.Certificate: \r\nHttp.Sock.SSL.PrivateKey: <0 bytes>\r\n") !=
                     std::string::npos;
    // The thresholds add up: status from level 2, headers and bodies from 3, socket and TLS lines
    // from 4. Levels 0 and 1 write the same single line.
    EXPECT_EQ(status, level >= 2) << level;
    EXPECT_EQ(headers, level >= 3) << level;
    EXPECT_EQ(body, level >= 3) << level;
    EXPECT_EQ(socket, level >= 4) << level;
    EXPECT_EQ(tls, level >= 4) << level;
    if (level <= 1) {
      EXPECT_EQ(log, stamp + "HTTPMethod( GET, URL: " + url + " )\r\n");
    }
  }
  // A handler that takes the line leaves the file alone.
  TempDir dir;
  TQuilHTTP http;
  http.SetArqLOG(dir.File("http.log"));
  std::vector<std::string> lines;
  // Setting Tratado to true tells the component that the line has been dealt with, so it is not
  // written to the file. The handler gets the line without its time stamp.
  http.OnQuandoGravarLog = [&](const std::string& Line, bool& Tratado) {
    lines.push_back(Line);
    Tratado = true;
  };
  http.HTTPPost(peer.Url("/echo"), "data");
  EXPECT_EQ(ReadFile(dir.File("http.log")), "");
  ASSERT_EQ(lines.size(), 2u);
  // The request body is logged before the line that names the method and URL, and both come
  // without a log level being set here.
  EXPECT_EQ(lines[0], "Req.Body: data");
  EXPECT_EQ(lines[1], "HTTPMethod( POST, URL: " + peer.Url("/echo") + " )");
  EXPECT_EQ(peer.Body(peer.Requests()), "data");
}

TEST(QuilHTTP, SenhaPFXIsKeptScrambled) {
  // The using declarations make two inherited members public in this local type, so the test can
  // look at what is stored behind SenhaPFX().
  struct Probe : TQuilHTTP {
    using TQuilHTTP::fK;
    using TQuilHTTP::fSenhaPFX;
  } http;
  std::chrono::system_clock::time_point t(std::chrono::milliseconds(1717171717123));
  {
    ScopedClock clock(t);
    http.SetSenhaPFX("minhasenha");
  }
  const std::string key = http.fK;
  // The key has 9 characters and the stored text differs from the password, while SenhaPFX() must
  // still turn it back into the original.
  EXPECT_EQ(key.size(), 9u);
  EXPECT_NE(http.fSenhaPFX, "minhasenha");
  EXPECT_EQ(http.SenhaPFX(), "minhasenha");
  {
    // The clock has moved on by a millisecond, yet setting the same password again keeps the key.
    // Only a different password brings a new one.
    ScopedClock clock(t + std::chrono::milliseconds(1));
    http.SetSenhaPFX("minhasenha");
    EXPECT_EQ(http.fK, key);
    http.SetSenhaPFX("outra");
    EXPECT_NE(http.fK, key);
  }
  EXPECT_EQ(http.SenhaPFX(), "outra");
}

// Mutual TLS: a server that demands a client certificate gets the one of
// each current data PFX, from every source the component knows; its status
// page shows the certificate. The plug-in sees the password only once a
// request runs.
TEST(QuilHTTP, ClientCertificatesForMutualTls) {
  DemandingServer server;
  ASSERT_NE(server.Port, 0);
  for (const PfxFile& pfx : CurrentPfxFiles()) {
    PfxPieces pieces(pfx);
    // The status page repeats the client certificate as PEM, so finding this text in the response
    // proves which certificate was presented.
    const std::string pem = ReadFile(pieces.CertPem);
    // Each entry fills the component from one kind of source. The lambdas hold pfx and pieces by
    // reference and must therefore run within this round of the loop.
    const struct {
      const char* name;
      std::function<void(TQuilHTTP&)> set;
    } sources[] = {
        {"ArquivoPFX",
         [&](TQuilHTTP& h) {
           // The blanks around the path are there on purpose: the setter has to trim them or the
           // file would not be found.
           h.SetArquivoPFX(" " + pfx.Path + " ");
           h.SetSenhaPFX(pfx.Password);
         }},
        {"PFX",
         [&](TQuilHTTP& h) {
           h.SetPFX(ReadFile(pfx.Path));
           h.SetSenhaPFX(pfx.Password);
         }},
        {"PEM data",
         [&](TQuilHTTP& h) {
           h.SetCertificado(ReadFile(pieces.CertPem));
           h.SetChavePrivada(ReadFile(pieces.KeyPem));
         }},
        {"DER data",
         [&](TQuilHTTP& h) {
           h.SetCertificado(ReadFile(pieces.CertDer));
           h.SetChavePrivada(ReadFile(pieces.KeyDer));
         }},
        {"files",
         [&](TQuilHTTP& h) {
           h.SetArquivoCertificado(pieces.CertPem);
           // This key file is encrypted with its own password, so SetSenhaPFX serves here as the
           // key's password, although no PFX is involved.
           h.SetArquivoChavePrivada(pieces.KeyEncryptedPem);
           h.SetSenhaPFX("chave");
         }},
    };
    for (const auto& source : sources) {
      TQuilHTTP http;
      source.set(http);
      // Empty right after the setters and equal to SenhaPFX() after the request: the password is
      // handed to the TLS layer when a request starts, not when it is set.
      EXPECT_EQ(http.HTTPSend().Sock().SSL().KeyPassword, "");
      http.HTTPGet(server.Url("/"));
      EXPECT_EQ(http.HTTPResultCode(), 200);
      EXPECT_NE(http.HTTPResponse().find(pem), std::string::npos) << source.name << " " << pfx.Path;
      EXPECT_EQ(http.HTTPSend().Sock().SSL().KeyPassword, http.SenhaPFX());
    }
  }
  // Without a certificate the server refuses the connection: a failed
  // handshake, and no HTTP status, since no answer came.
  TQuilHTTP anonymous;
  const std::string refused = MessageOf([&] { anonymous.HTTPGet(server.Url("/")); });
  EXPECT_TRUE(refused.starts_with("Falha no TLS com 127.0.0.1:" + std::to_string(server.Port))) << refused;
  EXPECT_NE(refused.find("\r\nSocket Error: 10091 "), std::string::npos) << refused;
  EXPECT_EQ(anonymous.HTTPResultCode(), 0);
}

// At log level 4 the credentials are logged, the private key only by size.
TEST(QuilHTTP, PrivateKeyNeverReachesTheLog) {
  DemandingServer server;
  ASSERT_NE(server.Port, 0);
  // Takes the second entry, so the list of current PFX files must hold at least two.
  PfxPieces pieces(CurrentPfxFiles()[1]);
  TempDir dir;
  TQuilHTTP http;
  http.SetArqLOG(dir.File("http.log"));
  http.SetNivelLog(4);
  http.SetCertificado(ReadFile(pieces.CertDer));
  const std::string key = ReadFile(pieces.KeyDer);
  http.SetChavePrivada(key);
  http.HTTPGet(server.Url("/"));
  const std::string log = ReadFile(dir.File("http.log"));
  // The certificate is logged byte for byte, in DER here, while the key appears as its length
  // only. The two file names are empty because the data was set directly.
  EXPECT_NE(log.find("\r\nHttp.Sock.SSL.Certificate: " + ReadFile(pieces.CertDer) + "\r\nHttp.Sock.SSL.PrivateKey: <" +
                     std::to_string(key.size()) +
                     " bytes>\r\nHttp.Sock.SSL.CertificateFile: \r\n"
                     "Http.Sock.SSL.PrivateKeyFile: \r\n"),
            std::string::npos);
  EXPECT_EQ(log.find(key), std::string::npos);
  // The check above would miss a key written only in part, so 32 bytes from its middle are
  // searched for as well.
  EXPECT_EQ(log.find(key.substr(key.size() / 2, 32)), std::string::npos);
}

TEST(QuilHTTP, CredentialSourcesExcludeEachOther) {
  TQuilHTTP http;
  // A credential is held either as data or as a file name, and setting one clears the other. This
  // way a request never has to choose between two sources.
  http.SetArquivoPFX("a.pfx");
  http.SetPFX("bytes");
  EXPECT_EQ(http.ArquivoPFX(), "");
  http.SetArquivoPFX(" b.pfx ");
  EXPECT_EQ(http.PFX(), "");
  EXPECT_EQ(http.ArquivoPFX(), "b.pfx");
  http.SetCertificado("c");
  http.SetArquivoCertificado("c.pem");
  EXPECT_EQ(http.Certificado(), "");
  http.SetChavePrivada("k");
  EXPECT_EQ(http.ArquivoChavePrivada(), "");
  http.SetArquivoChavePrivada("k.pem");
  EXPECT_EQ(http.ChavePrivada(), "");
}

TEST(QuilHTTP, RespIsUTF8) {
  HttpPeer peer;
  // The charset may come from the content type, from the XML declaration, or, for HTML, from
  // inside a closed head. A charset in the HTML body, or in a head without its closing tag, does
  // not count.
  const struct {
    const char* type;
    const char* body;
    bool utf8;
  } cases[] = {
      {"text/plain; charset=UTF-8", "x", true},
      {"application/xhtml+xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html/>", true},
      {"application/xhtml+xml", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><html/>", false},
      {"text/html", "<html><head><meta charset=\"UTF-8\"></head><body/></html>", true},
      {"text/html", "<html><head><meta charset=\"iso-8859-1\"></head></html>", false},
      {"text/html", "<html><body>charset=\"utf-8\"</body></html>", false},
      // The head is found in any letter case, the opening and the closing tag
      // each on its own.
      {"text/html", "<HTML><HEAD><meta charset=\"UTF-8\"></HEAD></HTML>", true},
      {"text/html", "<Head><META CHARSET=\"Utf-8\"></Head>", true},
      {"text/html", "<head><meta charset=\"utf-8\"></HEAD>", true},
      {"text/html", "<HEAD><meta charset=\"utf-8\"></head>", true},
      {"TEXT/HTML", "<hEaD><meta charset=\"UTF-8\"></HeAd>", true},
      {"text/html", "<HEAD><meta charset=\"ISO-8859-1\"></HEAD><BODY>charset=\"UTF-8\"</BODY>", false},
      {"text/html", "<HEAD><meta charset=\"UTF-8\">", false},
      {"text/plain", "x", false},
      // JSON is UTF-8 whatever charset its type names, or none.
      {"application/json", "[]", true},
      {"application/json; charset=ISO-8859-1", "[]", true},
  };
  for (const auto& c : cases) {
    TQuilHTTP http;
    http.URLQueryParams().Add(std::string("h=Content-Type: ") + c.type);
    http.URLQueryParams().Add(std::string("body=") + c.body);
    http.HTTPGet(peer.Url("/answer"));
    // The answer about UTF-8 does not alter the text: the body is returned as it was sent
    // whichever way it is judged.
    EXPECT_EQ(http.HTTPResponse(), c.body);
    EXPECT_EQ(http.RespIsUTF8(), c.utf8) << c.type << " " << c.body;
  }
  // An empty body is not reported as UTF-8, even if the content type says so.
  TQuilHTTP empty;
  empty.HTTPGet(peer.Url("/answer?h=Content-Type:%20text/plain;%20charset=utf-8&body="));
  EXPECT_FALSE(empty.RespIsUTF8());
}

// The proxy comes from the environment; the peer, asked with an absolute
// URI, plays the proxy.
// The proxy variables of the environment, restored when the object goes.
class SavedProxyEnvironment {
public:
  // Both variables are cleared once saved, so a proxy set on the machine cannot reach the cases.
  // Each value is copied before unsetenv, after which the pointer from getenv may no longer be
  // valid.
  SavedProxyEnvironment() {
    for (const char* name : {"http_proxy", "HTTP_PROXY"}) {
      const char* value = std::getenv(name);
      Saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  // A variable that was set gets its value back, and one that was absent is removed again. Setting
  // it to an empty text instead would leave it defined.
  ~SavedProxyEnvironment() {
    for (const auto& [name, value] : Saved)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
  }

private:
  // An empty optional stands for a variable that did not exist, which differs from one that
  // existed with an empty value.
  std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

TEST(QuilHTTP, SystemProxy) {
  SavedProxyEnvironment saved;
  // Sets http_proxy, or removes it for null, reads it with a new component and returns
  // host|port|user|password. The new component keeps one case from leaving values for the next.
  const auto proxyOf = [](const char* Value) {
    if (Value)
      setenv("http_proxy", Value, 1);
    else
      unsetenv("http_proxy");
    TQuilHTTP http;
    http.LerConfiguracoesProxy();
    return http.ProxyHost() + "|" + http.ProxyPort() + "|" + http.ProxyUser() + "|" + http.ProxyPass();
  };
  // The user is unescaped, %40 becoming @. The password starts after the first colon of the
  // credentials, so its own colon stays in "pa:ss".
  EXPECT_EQ(proxyOf("http://us%40er:pa:ss@proxy.example:3128/"), "proxy.example|3128|us@er|pa:ss");
  EXPECT_EQ(proxyOf("proxy.example:8080"), "proxy.example|8080||");
  // In a list by scheme, the http entry is taken and the https one is ignored.
  EXPECT_EQ(proxyOf("http=p.example:81;https=q.example:82"), "p.example|81||");
  EXPECT_EQ(proxyOf("proxy.example"), "proxy.example|||");
  EXPECT_EQ(proxyOf(""), "|||");
  EXPECT_EQ(proxyOf(nullptr), "|||");
  // The name in upper case is read when the one in lower case is absent. It is removed again
  // before the peer's address is set.
  setenv("HTTP_PROXY", "upper.example:1", 1);
  EXPECT_EQ(proxyOf(nullptr), "upper.example|1||");
  unsetenv("HTTP_PROXY");
  HttpPeer peer;
  setenv("http_proxy", ("http://pu:pp@127.0.0.1:" + std::to_string(peer.Port)).c_str(), 1);
  TQuilHTTP http;
  http.LerConfiguracoesProxy();
  // Names under .invalid do not resolve, so this answer can only have come through the proxy,
  // which was given the host name unresolved.
  http.HTTPGet("http://origin.invalid/hello");
  EXPECT_EQ(http.HTTPResponse(), "hello");
  EXPECT_EQ(FirstLine(peer.Head(1)), "GET http://origin.invalid:80/hello HTTP/1.0");
  // cHU6cHA= is the Base64 form of pu:pp, the credentials from the proxy address.
  EXPECT_NE(peer.Head(1).find("\r\nProxy-Authorization: Basic cHU6cHA=\r\n"), std::string::npos);
}

TEST(QuilHTTP, HooksParametersAndClearing) {
  HttpPeer peer;
  TQuilHTTP http;
  // The handler has the last word on the address: the peer sees /hello without the path part p or
  // the query q=1, so nothing is appended after it ran.
  http.OnAntesAbrirHTTP = [&](std::string& Url) { Url = peer.Url("/hello"); };
  http.URLPathParams().Add("p");
  http.URLQueryParams().Add("q=1");
  http.HTTPSend().Headers().Add("X-Mine: 1");
  http.HTTPPut(peer.Url("/elsewhere"));
  EXPECT_EQ(FirstLine(peer.Head(1)), "PUT /hello HTTP/1.0");
  EXPECT_NE(peer.Head(1).find("\r\nX-Mine: 1\r\n"), std::string::npos);
  EXPECT_EQ(http.HTTPResponse(), "hello");
  // The text is trimmed and then escaped byte by byte in UTF-8, an ampersand becoming %26. The
  // last character, which Windows-1252 does not have, is replaced by a question mark, escaped as
  // %3F.
  EXPECT_EQ(http.AjustaParam("  S\xC3\xA3o Paulo & \xE2\x82\xAC \xE4\xB8\xAD "),
            "S%C3%A3o%20Paulo%20%26%20%E2%82%AC%20%3F");
  EXPECT_EQ(http.AjustaParam("   "), "");
  http.HTTPSend().SetUserName("u");
  // Resets the parameters, headers and user name along with the last response and its status, so
  // nothing of one request carries over into the next.
  http.LimparHTTP();
  EXPECT_EQ(http.URLPathParams().Count(), 0);
  EXPECT_EQ(http.URLQueryParams().Count(), 0);
  EXPECT_EQ(http.HTTPSend().Headers().Count(), 0);
  EXPECT_EQ(http.HTTPSend().UserName(), "");
  EXPECT_EQ(http.HTTPResponse(), "");
  EXPECT_EQ(http.HTTPResultCode(), 0);
}

TEST(QuilHTTPRoutines, URLs) {
  // The query goes first and then the last path part, and the slash at the end stays, so a
  // relative location can simply be appended.
  EXPECT_EQ(GetURLBasePath("http://h:1/a/b?x=1"), "http://h:1/a/");
  EXPECT_EQ(GetURLRoot("https://h:8443/a/b"), "https://h:8443");
  EXPECT_EQ(GetURLRoot("h/a/b"), "h");
  EXPECT_EQ(GetURLRoot("https://h:8443"), "https://h:8443");
  const struct {
    const char* location;
    bool absolute;
    bool absolutePath;
  } cases[] = {
      {"//h/x", true, false}, {"HTTPS://h/x", true, false}, {"ftp://h", true, false},   {"www.h.com/x", true, false},
      {"/x", false, true},    {"x/y", false, false},        {"mailto:x", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocationIsAbsoluteURL(c.location), c.absolute) << c.location;
    EXPECT_EQ(LocationIsRelativeURLAbsolutePath(c.location), c.absolutePath) << c.location;
  }
  // The slash is added only if it is missing, and outer blanks go in both directions.
  EXPECT_EQ(URLWithDelim(" http://h/a "), "http://h/a/");
  EXPECT_EQ(URLWithDelim("http://h/a/"), "http://h/a/");
  EXPECT_EQ(URLWithoutDelim(" http://h/a/ "), "http://h/a");
  TStringList headers;
  headers.Add("HTTP/1.1 200 OK");
  headers.Add("content-encoding: x-gzip");
  // The name is trimmed and compared without regard to case. The value x-gzip, like gzip, marks
  // the content as compressed.
  EXPECT_EQ(GetHeaderValue(" Content-Encoding: ", headers), "x-gzip");
  EXPECT_EQ(GetHeaderValue("", headers), "");
  EXPECT_TRUE(ContentIsCompressed(headers));
  // Removes the Content-Encoding line, leaving the status line alone, so the same list now
  // describes plain content.
  headers.Delete(1);
  EXPECT_FALSE(ContentIsCompressed(headers));
  EXPECT_EQ(ContentEncodingCompressToString(ecCompress), "compress");
  // Three bytes that are no compressed stream come back unchanged here; it is HTTPGet that turns
  // such a body into an error when it is labelled compressed.
  TStringStream tiny("abc");
  EXPECT_EQ(DecompressStream(tiny), "abc");
}

}  // namespace
}  // namespace quil
