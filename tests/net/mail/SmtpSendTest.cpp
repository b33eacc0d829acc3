/*
 * Drives the SMTP client against scripted peers and a real aiosmtpd server, and checks both what
 * it reports and the exact commands it sends. The usual path is to start a peer, point the client
 * at it, log in, issue commands and look at the result code, the capabilities or the socket error.
 * The connection is then ended by Logout or CloseSocket, Finish waits for the peer to exit, and
 * after that its trace can be read. Other tests make the connection, the name lookup, a reply or
 * the message transfer fail, and check that the client gives up in bounded time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "net/mail/SmtpSend.h"
#include "tests/common/Patience.h"
#include "tests/common/SilentNameServer.h"
#include "tests/net/mail/MailTesting.h"
#include "tests/net/mail/SmtpPeers.h"

namespace quil {
namespace {

using namespace test;
using ::testing::ElementsAre;

// A server that answers everything a send needs, with More rules first.
std::string Scenario(const std::string& Ehlo, const std::string& More = "") { return AcceptingServer(More, Ehlo); }

// Offers no SIZE, DSN, AUTH or STARTTLS, so the commands under test go out without extension
// parameters.
const std::string PlainEhlo = R"(["250-peer", "250 8BITMIME"])";

// A client pointed at a peer, waiting for replies as long as a busy machine
// may need; the test that means a reply not to come sets its own short wait.
void Point(TSMTPSend& Smtp, const std::string& Port) {
  // A numeric address keeps name lookup out of the tests that call this.
  Smtp.SetTargetHost("127.0.0.1");
  Smtp.SetTargetPort(Port);
  Smtp.SetTimeout(PatienceMs);
}

// Base64 as python3 writes it: the oracle of the AUTH lines.
std::string PyBase64(const std::string& BytesLiteral) {
  // The argument is a Python expression, not the text to encode. Callers pass it as a raw string
  // so that an escape such as \0 is resolved by Python. Trim takes off the newline that print
  // adds.
  return Trim(Python("import base64; print(base64.b64encode(" + BytesLiteral + ").decode())"));
}

// Reads the defaults before anything connects, then logs in to a server whose EHLO reply has four
// lines. The first names the host and is no capability, so three remain in the list.
TEST(SmtpSend, DefaultsAndTheCapabilitiesOfAMultiLineEhlo) {
  TSMTPSend smtp;
  EXPECT_EQ(smtp.TargetPort(), "25");
  EXPECT_EQ(smtp.Timeout(), 60000);
  // Later tests leave this name alone and build the EHLO line they expect from SystemName().
  EXPECT_EQ(smtp.SystemName(), smtp.Sock().LocalName());
  EXPECT_FALSE(smtp.AutoTLS());
  EXPECT_FALSE(smtp.FullSSL());

  SmtpPeer peer(Scenario(R"(["250-host", "250-SIZE 10240000", "250-AUTH LOGIN PLAIN", "250 STARTTLS"])",
                         R"({"match": "AUTH PLAIN .*", "reply": ["235 2.7.0 Authentication successful"]})"));
  ASSERT_NE(peer.PortText(), "0");
  Point(smtp, peer.PortText());
  smtp.SetSystemName("client.example");
  smtp.SetUserName("ana");
  smtp.SetPassword("segredo");
  ASSERT_TRUE(smtp.Login());
  EXPECT_TRUE(smtp.ESMTP());
  EXPECT_THAT(smtp.ESMTPcap().ToVector(), ElementsAre("SIZE 10240000", "AUTH LOGIN PLAIN", "STARTTLS"));
  EXPECT_TRUE(smtp.ESMTPSize());
  EXPECT_EQ(smtp.MaxSize(), 10240000);
  EXPECT_TRUE(smtp.AuthDone());
  // The start of a capability in any case finds its whole line; one the server did not list gives
  // an empty string.
  EXPECT_EQ(smtp.FindCap("auth"), "AUTH LOGIN PLAIN");
  EXPECT_EQ(smtp.FindCap("DSN"), "");
  EXPECT_TRUE(smtp.Logout());
  ASSERT_TRUE(peer.Finish());
  // PLAIN although LOGIN is listed first; the STARTTLS offer is not taken
  // without AutoTLS.
  EXPECT_THAT(peer.Commands(),
              ElementsAre("EHLO client.example", "AUTH PLAIN " + PyBase64(R"(b"\0ana\0segredo")"), "QUIT"));
}

// The mechanisms are tried in a fixed order, each only when the server
// lists it and no earlier one succeeded, whatever order the server lists
// them in.
struct AuthCase {
  // Used as the suffix of the test's name, so it must be unique and made of letters and digits.
  const char* Name;
  const char* Offer;              // the EHLO line
  const char* Good;               // the mechanism the peer accepts ("" none)
  std::vector<std::string> Sent;  // the AUTH commands, in order
  bool Done;
};

class SmtpAuthOrder : public ::testing::TestWithParam<AuthCase> {};

// In every case the peer has a rule for all four mechanisms, so what the client tries depends on
// the Offer line and not on missing answers.
TEST_P(SmtpAuthOrder, MechanismsInTheirOrder) {
  const AuthCase& c = GetParam();
  const std::string good = c.Good;
  const auto answer = [&](const std::string& Mechanism) {
    return Mechanism == good ? std::string("235 2.7.0 Ok") : std::string("535 5.7.8 Refused");
  };
  // LOGIN is a dialogue: two 334 prompts come first, and the verdict follows the line that answers
  // the second. For CRAM-MD5 the peer checks the digest against a password, so a refusal is
  // arranged by giving it one the client does not have.
  const std::string rules = R"({"match": "AUTH PLAIN .*", "reply": [")" + answer("PLAIN") + R"("]},
      {"match": "AUTH LOGIN", "reply": ["334 VXNlcm5hbWU6"], "then": [["334 UGFzc3dvcmQ6"], [")" +
                            answer("LOGIN") + R"("]]},
      {"match": "AUTH CRAM-MD5", "cram": {"challenge": "<1.2@peer>", "user": "ana", "password": ")" +
                            (good == "CRAM-MD5" ? "segredo" : "other") + R"("}},
      {"match": "AUTH XOAUTH2 .*", "reply": [")" +
                            answer("XOAUTH2") + R"("]})";
  SmtpPeer peer(Scenario(R"(["250-peer", ")" + std::string(c.Offer) + R"("])", rules));
  TSMTPSend smtp;
  Point(smtp, peer.PortText());
  smtp.SetUserName("ana");
  smtp.SetPassword("segredo");
  ASSERT_TRUE(smtp.Login());  // true whether or not authentication worked
  EXPECT_EQ(smtp.AuthDone(), c.Done);
  // Hanging up without Logout is enough for the peer to end, and leaves no QUIT in the trace.
  smtp.Sock().CloseSocket();
  ASSERT_TRUE(peer.Finish());
  std::vector<std::string> sent;
  // Cuts a command at the first space after "AUTH ", so "AUTH PLAIN" is left without its
  // credentials. "AUTH LOGIN" has no second space: find returns npos and substr keeps the whole
  // line.
  for (const std::string& line : peer.Commands())
    if (line.starts_with("AUTH")) sent.push_back(line.substr(0, line.find(' ', 5)));
  EXPECT_EQ(sent, c.Sent);
}

// PlainFirst offers PLAIN last and still expects it to be the one sent, which a client following
// the server's list would fail. Other cases cover the "AUTH=" spelling, a mechanism name in lower
// case, a refusal of all four and a server without AUTH.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpAuthOrder,
    ::testing::Values(
        AuthCase{"PlainFirst", "250 AUTH XOAUTH2 CRAM-MD5 LOGIN PLAIN", "PLAIN", {"AUTH PLAIN"}, true},
        AuthCase{"LoginAfterARefusedPlain", "250 AUTH LOGIN PLAIN", "LOGIN", {"AUTH PLAIN", "AUTH LOGIN"}, true},
        AuthCase{"LoginOfTheEqualsForm", "250 AUTH=LOGIN", "LOGIN", {"AUTH LOGIN"}, true},
        AuthCase{"CramBeforeXoauth2", "250 AUTH XOAUTH2 CRAM-MD5", "CRAM-MD5", {"AUTH CRAM-MD5"}, true},
        AuthCase{"Xoauth2Last", "250 AUTH xoauth2", "XOAUTH2", {"AUTH XOAUTH2"}, true},
        AuthCase{"AllRefused",
                 "250 AUTH XOAUTH2 CRAM-MD5 LOGIN PLAIN",
                 "",
                 {"AUTH PLAIN", "AUTH LOGIN", "AUTH CRAM-MD5", "AUTH XOAUTH2"},
                 false},
        AuthCase{"NoAuthOffered", "250 8BITMIME", "PLAIN", {}, false}),
    [](const ::testing::TestParamInfo<AuthCase>& Info) { return Info.param.Name; });

// The peer refuses LOGIN at the password, so a single login shows the fields of LOGIN and then
// those of XOAUTH2.
TEST(SmtpSend, AuthLoginAndXoauth2SendTheirFieldsInBase64) {
  SmtpPeer peer(Scenario(R"(["250-peer", "250 AUTH LOGIN XOAUTH2"])",
                         R"({"match": "AUTH LOGIN", "reply": ["334 VXNlcm5hbWU6"], "then": [["334 UGFzc3dvcmQ6"],
                              ["535 5.7.8 No"]]},
                            {"match": "AUTH XOAUTH2 .*", "reply": ["235 2.7.0 Ok"]})"));
  TSMTPSend smtp;
  Point(smtp, peer.PortText());
  // The accented letters tell the encodings apart: "ã" is the single byte E3 in cp1252 but the two
  // bytes C3 A3 in UTF-8, which would give another Base64 text.
  smtp.SetUserName("joão");
  smtp.SetPassword("tõken");
  ASSERT_TRUE(smtp.Login());
  EXPECT_TRUE(smtp.AuthDone());
  smtp.Sock().CloseSocket();
  ASSERT_TRUE(peer.Finish());
  // Credentials go out in the process code page.
  EXPECT_THAT(peer.Commands(),
              ElementsAre("EHLO " + smtp.SystemName(), "AUTH LOGIN", PyBase64(R"("joão".encode("cp1252"))"),
                          PyBase64(R"("tõken".encode("cp1252"))"),
                          "AUTH XOAUTH2 " + PyBase64(R"(b"user=" + "joão".encode("cp1252") + b"\x01auth=Bearer " +
                                                         "tõken".encode("cp1252") + b"\x01\x01")")));
}

TEST(SmtpSend, CramMd5OfTheRfcExample) {
  // RFC 2195: user tim, shared secret tanstaaftanstaaf.
  SmtpPeer peer(
      Scenario(R"(["250-peer", "250 AUTH CRAM-MD5"])",
               R"({"match": "AUTH CRAM-MD5", "cram": {"challenge": "<1896.697170952@postoffice.reston.mci.net>",
                              "user": "tim", "password": "tanstaaftanstaaf"}})"));
  TSMTPSend smtp;
  Point(smtp, peer.PortText());
  smtp.SetUserName("tim");
  smtp.SetPassword("tanstaaftanstaaf");
  ASSERT_TRUE(smtp.Login());
  EXPECT_TRUE(smtp.AuthDone());
  smtp.Sock().CloseSocket();
  ASSERT_TRUE(peer.Finish());
  // The expected answer is a constant, not worked out here, so it checks the client's digest
  // independently of the peer's own check.
  EXPECT_THAT(peer.Commands(), ElementsAre("EHLO " + smtp.SystemName(), "AUTH CRAM-MD5",
                                           "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw"));
}

// The server offers AUTH, but without a user name and password the client goes straight on, and
// Login still succeeds.
TEST(SmtpSend, NoCredentialsNoAuth) {
  SmtpPeer peer(Scenario(R"(["250-peer", "250 AUTH PLAIN LOGIN"])"));
  TSMTPSend smtp;
  Point(smtp, peer.PortText());
  ASSERT_TRUE(smtp.Login());
  EXPECT_FALSE(smtp.AuthDone());
  EXPECT_FALSE(smtp.ESMTPSize());
  // 0 stands for a server that announced no SIZE.
  EXPECT_EQ(smtp.MaxSize(), 0);
  EXPECT_TRUE(smtp.Logout());
  ASSERT_TRUE(peer.Finish());
  EXPECT_THAT(peer.Commands(), ElementsAre("EHLO " + smtp.SystemName(), "QUIT"));
}

// Three ways for a session to start badly: the greeting refuses it, EHLO is refused but HELO
// works, and both are refused. ESMTP() tells the second from a normal login.
TEST(SmtpSend, GreetingAndHelloFailures) {
  {
    // A greeting other than 220: false without EHLO.
    SmtpPeer peer(R"({"greeting": "554 5.3.2 Not now", "rules": []})");
    TSMTPSend smtp;
    Point(smtp, peer.PortText());
    EXPECT_FALSE(smtp.Login());
    EXPECT_EQ(smtp.ResultCode(), 554);
    EXPECT_EQ(smtp.ResultString(), "554 5.3.2 Not now");
    // The words come from 5.3.2 in the reply: those of the class 5, a hyphen, then those of the
    // pair 3.2.
    EXPECT_EQ(smtp.EnhCodeString(), "Permanent Failure-System not accepting network messages");
    smtp.Sock().CloseSocket();
    ASSERT_TRUE(peer.Finish());
    EXPECT_TRUE(peer.Commands().empty());
  }
  {
    // EHLO refused: HELO, and no extended session.
    SmtpPeer peer(R"({"rules": [{"match": "EHLO .*", "reply": ["502 5.5.2 No"]},
                                {"match": "HELO .*", "reply": ["250 peer"]}]})");
    TSMTPSend smtp;
    Point(smtp, peer.PortText());
    // A user name is set, yet no AUTH follows HELO: a session without capabilities has no
    // mechanism to offer.
    smtp.SetUserName("ana");
    EXPECT_TRUE(smtp.Login());
    EXPECT_FALSE(smtp.ESMTP());
    EXPECT_EQ(smtp.ESMTPcap().Count(), 0);
    smtp.Sock().CloseSocket();
    ASSERT_TRUE(peer.Finish());
    EXPECT_THAT(peer.Commands(), ElementsAre("EHLO " + smtp.SystemName(), "HELO " + smtp.SystemName()));
  }
  {
    // One pattern covers both commands, so the fallback fails as well and the login with it.
    SmtpPeer peer(R"({"rules": [{"match": "EHLO .*|HELO .*", "reply": ["501 5.5.4 No"]}]})");
    TSMTPSend smtp;
    Point(smtp, peer.PortText());
    EXPECT_FALSE(smtp.Login());
    EXPECT_EQ(smtp.ResultCode(), 501);
  }
}

// The reply code and the enhanced status code of a reply, and their words.
struct ReplyCase {
  const char* Reply;
  int Code;
  // The class, subject and detail of the enhanced code; all three are 0 when the reply has none or
  // a malformed one.
  int E1, E2, E3;
  const char* Words;
};

// Sends one VRFY for each row over a single connection and compares how its reply was taken apart.
// A malformed enhanced code counts as absent, but a well-formed one that is not listed, such as
// 5.9.9, keeps its numbers and its class words and has nothing after the hyphen.
TEST(SmtpSend, ReplyCodesAndEnhancedCodes) {
  const std::vector<ReplyCase> cases = {
      {"550 5.7.1 Relaying denied", 550, 5, 7, 1, "Permanent Failure-Delivery not authorized, message refused"},
      {"250 OK", 250, 0, 0, 0, "?\?\?-Other undefined Status"},
      {"250 2.0.0 Ok", 250, 2, 0, 0, "Success-Other undefined Status"},
      {"452 4.3.1 Insufficient system storage", 452, 4, 3, 1, "Persistent Transient Failure-Mail system full"},
      {"552 5.3.4 Too big", 552, 5, 3, 4, "Permanent Failure-Message too big for system"},
      {"554 5.7.7 Bad", 554, 5, 7, 7, "Permanent Failure-Message integrity failure"},
      {"550 5.9.9 Unlisted", 550, 5, 9, 9, "Permanent Failure-"},
      {"550 0.1.1 Class zero", 550, 0, 0, 0, "?\?\?-Other undefined Status"},
      {"550 55.1.1 Two digits", 550, 0, 0, 0, "?\?\?-Other undefined Status"},
      {"550 5.1234.1 Long subject", 550, 0, 0, 0, "?\?\?-Other undefined Status"},
      {"550 5.1", 550, 0, 0, 0, "?\?\?-Other undefined Status"},
      {"abc no code", 0, 0, 0, 0, "?\?\?-Other undefined Status"},
      {"25", 0, 0, 0, 0, "?\?\?-Other undefined Status"},
  };
  std::string rules;
  // The row number is the argument of VRFY, so "VRFY 0" gets the first reply. The comma goes
  // before every rule but the first, as JSON allows none at the end of a list.
  for (size_t n = 0; n < cases.size(); ++n)
    rules += std::string(n ? "," : "") + R"({"match": "VRFY )" + std::to_string(n) + R"(", "reply": [")" +
             cases[n].Reply + R"("]})";
  SmtpPeer peer(R"({"rules": [{"match": "EHLO .*", "reply": ["250 peer"]},)" + rules + "]}");
  TSMTPSend smtp;
  Point(smtp, peer.PortText());
  ASSERT_TRUE(smtp.Login());
  for (size_t n = 0; n < cases.size(); ++n) {
    const ReplyCase& c = cases[n];
    SCOPED_TRACE(c.Reply);
    // Success means a code from 250 to 259: 250 passes, 452 does not, and neither does the 0 of a
    // reply without a readable code.
    EXPECT_EQ(smtp.Verify(std::to_string(n)), c.Code >= 250 && c.Code <= 259);
    EXPECT_EQ(smtp.ResultCode(), c.Code);
    // The raw line is kept even when no code could be read from it, as with "abc no code" or the
    // too short "25".
    EXPECT_EQ(smtp.ResultString(), c.Reply);
    EXPECT_EQ(smtp.EnhCode1(), c.E1);
    EXPECT_EQ(smtp.EnhCode2(), c.E2);
    EXPECT_EQ(smtp.EnhCode3(), c.E3);
    EXPECT_EQ(smtp.EnhCodeString(), c.Words);
  }
}

// Success is judged by the reply code of each command: 251 satisfies ETRN and 252 satisfies VRFY,
// while 421 fails RSET and 458 fails ETRN. A refused command leaves the session usable for the
// next one.
TEST(SmtpSend, TheOtherCommands) {
  SmtpPeer peer(R"({"rules": [{"match": "EHLO .*", "reply": ["250 peer"]},
      {"match": "NOOP", "reply": ["250 2.0.0 Ok"]},
      {"match": "RSET", "reply": ["421 4.3.0 Busy"]},
      {"match": "ETRN @example.com", "reply": ["251 Queuing started"]},
      {"match": "ETRN x", "reply": ["458 Unable"]},
      {"match": "VRFY ana", "reply": ["252 2.0.0 Cannot verify, will accept"]},
      {"match": "QUIT", "reply": ["250 not a goodbye"]}]})");
  TSMTPSend smtp;
  Point(smtp, peer.PortText());
  ASSERT_TRUE(smtp.Login());
  EXPECT_TRUE(smtp.NoOp());
  EXPECT_FALSE(smtp.Reset());
  EXPECT_TRUE(smtp.Etrn("@example.com"));
  EXPECT_FALSE(smtp.Etrn("x"));
  EXPECT_TRUE(smtp.Verify("ana"));
  EXPECT_FALSE(smtp.Logout());  // 221 only
  ASSERT_TRUE(peer.Finish());   // the socket was closed all the same
  EXPECT_THAT(peer.Commands(), ElementsAre("EHLO " + smtp.SystemName(), "NOOP", "RSET", "ETRN @example.com", "ETRN x",
                                           "VRFY ana", "QUIT"));
}

// The parameters depend on the capabilities offered and on the values set, and both are changed on
// one connection. The trace at the end shows the outcome of every call in order.
TEST(SmtpSend, SizeAndDeliveryStatusNotification) {
  SmtpPeer peer(Scenario(R"(["250-peer", "250-DSN", "250 SIZE 9000"])"));
  TSMTPSend smtp;
  Point(smtp, peer.PortText());
  ASSERT_TRUE(smtp.Login());
  EXPECT_TRUE(smtp.MailFrom("a@x.com", 5000));
  // A size of 0 means unknown, so SIZE is left out although the server offers it.
  EXPECT_TRUE(smtp.MailFrom("a@x.com", 0));
  // A non-empty set adds RET=FULL to MAIL FROM, and NOTIFY and ORCPT to RCPT TO.
  smtp.SetDeliveryStatusNotification({dsnFailure, dsnDelay});
  EXPECT_TRUE(smtp.MailFrom("a@x.com", 5000));
  EXPECT_TRUE(smtp.MailTo("b@y.com"));
  // The names go out in a fixed order, not the order given here: the trace has
  // SUCCESS,FAILURE,DELAY.
  smtp.SetDeliveryStatusNotification({dsnDelay, dsnSucecess, dsnFailure});
  EXPECT_TRUE(smtp.MailTo("c@z.com"));
  // An empty set takes the parameters away again, even though the server still offers DSN.
  smtp.SetDeliveryStatusNotification({});
  EXPECT_TRUE(smtp.MailTo("d@w.com"));
  EXPECT_TRUE(smtp.Logout());
  ASSERT_TRUE(peer.Finish());
  EXPECT_THAT(peer.Commands(), ElementsAre("EHLO " + smtp.SystemName(), "MAIL FROM:<a@x.com> SIZE=5000",
                                           "MAIL FROM:<a@x.com>", "MAIL FROM:<a@x.com> SIZE=5000 RET=FULL",
                                           "RCPT TO:<b@y.com> NOTIFY=FAILURE,DELAY ORCPT=rfc822;b@y.com",
                                           "RCPT TO:<c@z.com> NOTIFY=SUCCESS,FAILURE,DELAY ORCPT=rfc822;c@z.com",
                                           "RCPT TO:<d@w.com>", "QUIT"));
}

TEST(SmtpSend, NoSizeParameterWhenTheServerAnnouncesNone) {
  SmtpPeer peer(Scenario(PlainEhlo));
  TSMTPSend smtp;
  Point(smtp, peer.PortText());
  ASSERT_TRUE(smtp.Login());
  // The same 5000 that gives SIZE=5000 on a server with that capability is dropped here without an
  // error.
  EXPECT_TRUE(smtp.MailFrom("a@x.com", 5000));
  smtp.Sock().CloseSocket();
  ASSERT_TRUE(peer.Finish());
  EXPECT_THAT(peer.Commands(), ElementsAre("EHLO " + smtp.SystemName(), "MAIL FROM:<a@x.com>"));
}

TEST(SmtpSend, DataIsDotStuffed) {
  SmtpPeer peer(Scenario(PlainEhlo));
  TSMTPSend smtp;
  Point(smtp, peer.PortText());
  ASSERT_TRUE(smtp.Login());
  // A line that starts with a dot gets one more, so "." travels as ".." and cannot be taken for
  // the end of the message. "a.b" is unchanged, and the empty last line must arrive too.
  TStringList lines{"Subject: x", "", ".", ".abc", "a.b", "..", ""};
  EXPECT_TRUE(smtp.MailData(lines));
  EXPECT_EQ(smtp.ResultCode(), 250);
  EXPECT_TRUE(smtp.Logout());
  ASSERT_TRUE(peer.Finish());
  EXPECT_THAT(peer.Data(), ElementsAre("Subject: x", "", "..", "..abc", "a.b", "...", ""));
  // The peer logs the closing dot as a command, apart from the message lines.
  EXPECT_THAT(peer.Commands(), ElementsAre("EHLO " + smtp.SystemName(), "DATA", ".", "QUIT"));
}

// The message goes out in pieces: before a line is added, the collected
// lines are sent when they and the new line reach 1,500 bytes.
struct BlockCase {
  const char* Name;
  // Lengths without the line end, which adds two bytes to each line on the wire.
  std::vector<size_t> LineLengths;
  std::vector<int> Writes;  // the sizes of the sends between DATA and "."
};

class SmtpDataBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(SmtpDataBlocks, SendsInPiecesOf1500Bytes) {
  const BlockCase& c = GetParam();
  SmtpPeer peer(Scenario(PlainEhlo));
  TSMTPSend smtp;
  Point(smtp, peer.PortText());
  ASSERT_TRUE(smtp.Login());
  std::vector<int> writes;
  // Installed after the login, so the writes of EHLO are not counted. Reads are reported here as
  // well and are left out.
  smtp.Sock().SetOnMonitor([&writes](TObject*, bool Writing, const void*, int Len) {
    if (Writing) writes.push_back(Len);
  });
  TStringList lines;
  for (size_t length : c.LineLengths) lines.Add(std::string(length, 'a'));
  EXPECT_TRUE(smtp.MailData(lines));
  // The slice below leaves out the first and the last write, so there must be at least two.
  ASSERT_GE(writes.size(), 2u);
  // DATA, then the pieces, then the closing dot.
  EXPECT_EQ(writes.front(), 6);
  // Three bytes are the dot with its line end, as the six above are DATA with its own.
  EXPECT_EQ(writes.back(), 3);
  EXPECT_EQ(std::vector<int>(writes.begin() + 1, writes.end() - 1), c.Writes);
  smtp.Sock().CloseSocket();
  ASSERT_TRUE(peer.Finish());
  // All the lines arrive as they were, wherever the pieces were cut.
  ASSERT_EQ(peer.Data().size(), c.LineLengths.size());
}

// The new line is counted without its line end. With lines of 748, 750 + 748 = 1498 stays below
// the limit, so the second line joins the first and 1500 bytes go out together. With 749, 751 +
// 749 = 1500 reaches it, and the first line is sent alone. Lines of 98 take 100 bytes each, so 15
// fill a piece, and 40 of them give 1500, 1500 and 1000.
INSTANTIATE_TEST_SUITE_P(Cases, SmtpDataBlocks,
                         ::testing::Values(BlockCase{"TwoLinesFillOnePiece", {748, 748, 748}, {1500, 750}},
                                           BlockCase{"ReachingTheLimitSendsFirst", {749, 749}, {751, 751}},
                                           BlockCase{"ALongLineAlone", {3000, 10}, {3002, 12}},
                                           BlockCase{
                                               "ManySmallLines", std::vector<size_t>(40, 98), {1500, 1500, 1000}}),
                         [](const ::testing::TestParamInfo<BlockCase>& Info) { return Info.param.Name; });

TEST(SmtpSend, StartTlsWhenOfferedAndAsked) {
  SelfSignedCert cert;
  // The first EHLO rule answers once, so the EHLO repeated after the handshake gets the other
  // list.
  SmtpPeer peer(R"({"rules": [
      {"match": "EHLO .*", "times": 1, "reply": ["250-peer", "250-SIZE 100", "250 STARTTLS"]},
      {"match": "STARTTLS", "reply": ["220 2.0.0 Ready to start TLS"], "tls": true},
      {"match": "EHLO .*", "reply": ["250-peer", "250-SIZE 200", "250 AUTH PLAIN"]},
      {"match": "AUTH PLAIN .*", "reply": ["235 2.7.0 Ok"]},
      {"match": "QUIT", "reply": ["221 Bye"]}]})",
                &cert);
  TSMTPSend smtp;
  Point(smtp, peer.PortText());
  smtp.SetAutoTLS(true);
  smtp.SetUserName("ana");
  smtp.SetPassword("segredo");
  ASSERT_TRUE(smtp.Login());
  EXPECT_TRUE(smtp.Sock().SSL().SSLEnabled());
  // The second list replaces the first: SIZE is 200 and STARTTLS is gone. AUTH PLAIN was offered
  // only under TLS, so the password could not go out earlier.
  EXPECT_THAT(smtp.ESMTPcap().ToVector(), ElementsAre("SIZE 200", "AUTH PLAIN"));
  EXPECT_EQ(smtp.MaxSize(), 200);
  EXPECT_TRUE(smtp.AuthDone());
  EXPECT_TRUE(smtp.Logout());
  ASSERT_TRUE(peer.Finish());
  EXPECT_THAT(peer.Commands(), ElementsAre("EHLO " + smtp.SystemName(), "STARTTLS", "EHLO " + smtp.SystemName(),
                                           "AUTH PLAIN " + PyBase64(R"(b"\0ana\0segredo")"), "QUIT"));
}

TEST(SmtpSend, ARefusedStartTlsFailsTheLoginBeforeAnyCredentialIsSent) {
  SmtpPeer peer(R"({"rules": [
      {"match": "EHLO .*", "reply": ["250-peer", "250-AUTH PLAIN", "250 STARTTLS"]},
      {"match": "STARTTLS", "reply": ["454 4.7.0 TLS not available due to temporary reason"]}]})");
  TSMTPSend smtp;
  Point(smtp, peer.PortText());
  smtp.SetAutoTLS(true);
  // Credentials are set and AUTH PLAIN is offered in the clear, so going on without TLS would show
  // as an AUTH line in the trace.
  smtp.SetUserName("ana");
  smtp.SetPassword("segredo");
  EXPECT_FALSE(smtp.Login());
  EXPECT_EQ(smtp.ResultCode(), 454);
  EXPECT_FALSE(smtp.Sock().SSL().SSLEnabled());
  smtp.Sock().CloseSocket();
  ASSERT_TRUE(peer.Finish());
  EXPECT_THAT(peer.Commands(), ElementsAre("EHLO " + smtp.SystemName(), "STARTTLS"));
}

TEST(SmtpSend, StartTlsNeedsTheOffer) {
  SmtpPeer peer(Scenario(R"(["250-peer", "250 AUTH PLAIN"])"));
  TSMTPSend smtp;
  Point(smtp, peer.PortText());
  smtp.SetAutoTLS(true);
  ASSERT_TRUE(smtp.Login());  // not offered: the session goes on as it is
  // A direct call fails without sending anything: the trace holds no STARTTLS.
  EXPECT_FALSE(smtp.StartTLS());
  EXPECT_FALSE(smtp.Sock().SSL().SSLEnabled());
  EXPECT_TRUE(smtp.Logout());
  ASSERT_TRUE(peer.Finish());
  EXPECT_THAT(peer.Commands(), ElementsAre("EHLO " + smtp.SystemName(), "QUIT"));
}

// The connection is encrypted from its start, before the greeting. The server offers STARTTLS all
// the same, and the trace shows that the client does not take it up.
TEST(SmtpSend, ImplicitTls) {
  SelfSignedCert cert;
  SmtpPeer peer(R"({"implicit": true, "rules": [
      {"match": "EHLO .*", "reply": ["250-peer", "250 STARTTLS"]},
      {"match": "QUIT", "reply": ["221 Bye"]}]})",
                &cert);
  TSMTPSend smtp;
  Point(smtp, peer.PortText());
  smtp.SetFullSSL(true);
  smtp.SetAutoTLS(true);  // no STARTTLS over a TLS connection
  ASSERT_TRUE(smtp.Login());
  EXPECT_TRUE(smtp.Sock().SSL().SSLEnabled());
  EXPECT_TRUE(smtp.Logout());
  ASSERT_TRUE(peer.Finish());
  EXPECT_THAT(peer.Commands(), ElementsAre("EHLO " + smtp.SystemName(), "QUIT"));
}

TEST(SmtpSend, NoServerThere) {
  RefusingPort port;
  TSMTPSend smtp;
  Point(smtp, std::to_string(port.Port));
  EXPECT_FALSE(smtp.Login());
  EXPECT_NE(smtp.Sock().LastError(), 0);
  // No reply was ever read, so the code is 0; the reason is in the socket error. A server that
  // refuses would leave its own code here.
  EXPECT_EQ(smtp.ResultCode(), 0);
}

// A name server that never answers holds the login no longer than the
// time-out: the lookup of the server's name is a step of the connection.
TEST(SmtpSend, ANameServerThatNeverAnswers) {
  const SilentNameServer dns;
  TSMTPSend smtp;
  // The final dot makes the name absolute, so the resolver does not try it with the search domains
  // of the machine.
  smtp.SetTargetHost("smtp.nao-responde.teste.");
  smtp.SetTargetPort("25");
  smtp.SetTimeout(500);
  // Starts true, so the false checked below must have come from Login.
  bool entrou = true;
  EXPECT_LT(Timed([&] { entrou = smtp.Login(); }), std::chrono::seconds(30));
  EXPECT_FALSE(entrou);
  // No query and a different error together mean that the lookup never went to the silent server,
  // so the test has nothing to measure and is skipped.
  if (dns.Queries() == 0 && smtp.Sock().LastError() != 10060)
    GTEST_SKIP() << "the system's resolver does not ask the name server it is given (hosts in nsswitch.conf)";
  // 10060 is the time-out code in Winsock numbering, which the socket reports here.
  EXPECT_EQ(smtp.Sock().LastError(), 10060);
  EXPECT_EQ(smtp.ResultCode(), 0);
}

// Replies cut short or out of bounds answer nothing: the command fails, and
// the connection is dropped so that no rest of them is read later.
TEST(SmtpSend, BrokenReplies) {
  struct Case {
    const char* Name;
    std::string Rule;
    // 0 for the endless reply: the socket itself did not fail, the client stopped reading at its
    // limit of lines.
    int SocketError;
    // The failed read leaves a line too: two lines before the drop give 3, and silence gives 1.
    int Lines;  // of the reply kept
  };
  const std::vector<Case> cases = {
      {"DroppedMidReply", R"({"match": "NOOP", "reply": ["250-peer", "250-SIZE 1"], "close": true})", 10054, 3},
      {"EndlessReply", R"({"match": "NOOP", "endless": true})", 0, 1000},
      {"LineTooLong", R"({"match": "NOOP", "reply": ["250 )" + std::string(20000, 'x') + R"("]})", 10055, 1},
      {"NoReplyInTime", R"({"match": "NOOP", "silent": true})", 10060, 1},
  };
  // Every case ends with a dropped connection, so each one gets its own peer and client.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SmtpPeer peer(R"({"rules": [{"match": "EHLO .*", "reply": ["250 peer"]}, )" + c.Rule + "]}");
    TSMTPSend smtp;
    Point(smtp, peer.PortText());
    ASSERT_TRUE(smtp.Login());
    // Shortened after the login, and only where the reply is meant not to come; the other cases
    // keep the long wait and cannot time out by chance.
    if (c.SocketError == 10060) smtp.SetTimeout(200);
    EXPECT_FALSE(smtp.NoOp());
    // A code already seen does not count: the reply that was cut off had begun with "250-", and
    // the result is still 0.
    EXPECT_EQ(smtp.ResultCode(), 0);
    EXPECT_EQ(smtp.Sock().LastError(), c.SocketError);
    EXPECT_EQ(smtp.Sock().Socket(), INVALID_SOCKET);
    EXPECT_EQ(smtp.FullResult().Count(), c.Lines);
    // Nothing more goes over the dropped connection.
    EXPECT_FALSE(smtp.NoOp());
    ASSERT_TRUE(peer.Finish());
  }
}

// The message is bounded by its progress: a server that takes DATA and then
// reads nothing of an 8 MB message ends the send with a time-out within a
// few time-outs (the order of events, not a time), and the connection is
// not used again.
TEST(SmtpSend, AServerThatReadsNothingOfTheMessageEndsTheSend) {
  // This DATA rule comes before the accepting one; after its 354 the peer stops reading.
  SmtpPeer peer(AcceptingServer(R"({"match": "DATA", "reply": ["354 go on"], "deaf": true})"));
  TSMTPSend smtp;
  Point(smtp, peer.PortText());
  ASSERT_TRUE(smtp.Login());
  ASSERT_TRUE(smtp.MailFrom("a@b.c", 0));
  ASSERT_TRUE(smtp.MailTo("d@e.f"));
  // Short, for the message alone: the replies before it had the default.
  smtp.SetTimeout(1000);
  TStringList message;
  const std::string line(998, 'm');
  // 8,000 lines of 998 characters and a line end make 8,000,000 bytes. A short message could fit
  // in the system's socket buffers, and its writes would succeed with nobody reading.
  for (int n = 0; n < 8000; ++n) message.Add(line);
  bool sent = true;
  // The bound only shows that the send ends; it is thirty times the time-out, to allow for a slow
  // machine.
  EXPECT_LT(Timed([&] { sent = smtp.MailData(message); }), std::chrono::seconds(30));
  EXPECT_FALSE(sent);
  EXPECT_EQ(smtp.Sock().LastError(), 10060);
}

// A server that takes the message and never replies ends the send at the
// time-out counted from when it took it, not at twice the time-out; beside
// it, one that replies after a pause shorter than the time-out is heard.
// Measured from the last byte the client handed to the system; the bounds
// leave a busy machine room.
TEST(SmtpSend, ASilentServerAfterTheMessageEndsAtTheTimeOut) {
  constexpr int TimeOut = 3000;
  for (const bool replies : {false, true}) {
    SCOPED_TRACE(replies ? "replies after 1 s" : "never replies");
    // Either rule answers the closing dot ahead of the accepting one, so DATA and the message
    // itself go through normally and only the final reply differs.
    SmtpPeer peer(AcceptingServer(replies ? R"({"match": "\\.", "delay": 1, "reply": ["250 2.0.0 Ok"]})"
                                          : R"({"match": "\\.", "silent": true})"));
    TSMTPSend smtp;
    Point(smtp, peer.PortText());
    ASSERT_TRUE(smtp.Login());
    ASSERT_TRUE(smtp.MailFrom("a@b.c", 0));
    ASSERT_TRUE(smtp.MailTo("d@e.f"));
    smtp.SetTimeout(TimeOut);
    std::chrono::steady_clock::time_point lastWrite;
    // Each write moves the mark forward, so what remains is the moment of the last one, the
    // closing dot.
    smtp.Sock().SetOnStatus([&](TObject*, THookSocketReason Reason, const std::string&) {
      if (Reason == HR_WriteCount) lastWrite = std::chrono::steady_clock::now();
    });
    const bool sent = smtp.MailData(TStringList{"Subject: oi", "", "linha"});
    const auto after = std::chrono::steady_clock::now() - lastWrite;
    EXPECT_EQ(sent, replies);
    // When the peer replies, success is all there is to check; the error and the bounds below
    // concern silence.
    if (replies) continue;
    EXPECT_EQ(smtp.Sock().LastError(), 10060);
    // 2950 ms leaves a little room for timer rounding. The upper bound is 4500 ms, well below the
    // 6000 ms that waiting two time-outs in a row would take.
    EXPECT_GE(after, std::chrono::milliseconds(TimeOut - 50));
    EXPECT_LT(after, std::chrono::milliseconds(TimeOut * 3 / 2));
  }
}

// --- Against a real server ---------------------------------------------------------------

class SmtpRealServer : public ::testing::Test {
protected:
  // The tests of this fixture need the aiosmtpd package at this path, so it is checked before
  // their bodies start.
  void SetUp() override { QUIL_REQUIRE_PROGRAM("/usr/lib/python3/dist-packages/aiosmtpd"); }
};

TEST_F(SmtpRealServer, EachMechanismAuthenticates) {
  for (const std::string mechanism : {"PLAIN", "LOGIN", "CRAM-MD5", "XOAUTH2"}) {
    SCOPED_TRACE(mechanism);
    // The server offers a single mechanism, so the client cannot get in by another one.
    SmtpServer server({"--user", "ana", "--password", "segredo", "--mechanisms", mechanism});
    ASSERT_NE(server.PortText(), "0");
    // With the wrong password Login still returns true, and AuthDone alone tells the difference.
    // The session stays usable, so Logout must succeed in both rounds.
    for (const std::string password : {"segredo", "errada"}) {
      TSMTPSend smtp;
      Point(smtp, server.PortText());
      smtp.SetUserName("ana");
      smtp.SetPassword(password);
      ASSERT_TRUE(smtp.Login());
      EXPECT_EQ(smtp.FindCap("AUTH "), "AUTH " + mechanism);
      EXPECT_EQ(smtp.AuthDone(), password == "segredo");
      EXPECT_TRUE(smtp.Logout()) << password << " " << smtp.ResultString() << " " << smtp.Sock().LastError();
    }
  }
}

TEST_F(SmtpRealServer, StartTlsAuthenticationAndAMessage) {
  SelfSignedCert cert;
  SmtpServer server(
      {"--cert", cert.Cert, "--key", cert.Key, "--user", "ana", "--password", "segredo", "--size", "100000"});
  ASSERT_NE(server.PortText(), "0");
  TSMTPSend smtp;
  Point(smtp, server.PortText());
  smtp.SetAutoTLS(true);
  smtp.SetUserName("ana");
  smtp.SetPassword("segredo");
  ASSERT_TRUE(smtp.Login());
  EXPECT_TRUE(smtp.Sock().SSL().SSLEnabled());
  EXPECT_TRUE(smtp.AuthDone());
  EXPECT_EQ(smtp.MaxSize(), 100000);
  // The lone dot and ".ponto" take dot-stuffing through a real server, which must undo it.
  TStringList lines{"From: a@x.com", "To: b@y.com", "Subject: oi", "", "linha", ".", ".ponto"};
  // The announced size is over the server's 100000 and is refused with 552; the session goes on,
  // and the true size is accepted next.
  EXPECT_FALSE(smtp.MailFrom("a@x.com", 200000));  // over the limit
  EXPECT_EQ(smtp.ResultCode(), 552);
  ASSERT_TRUE(smtp.MailFrom("a@x.com", static_cast<int64_t>(lines.Text().size())));
  ASSERT_TRUE(smtp.MailTo("b@y.com"));
  ASSERT_TRUE(smtp.MailData(lines));
  EXPECT_TRUE(smtp.Logout());
  ASSERT_TRUE(server.HasMessage(1));
  // Equal to the byte: stuffed dots were removed and the line ends kept.
  EXPECT_EQ(ReadFile(server.MessageFile(1)), lines.Text());
  EXPECT_NE(server.Envelope(1).find(R"("rcpt_tos": ["b@y.com"])"), std::string::npos);
  EXPECT_NE(server.Envelope(1).find(R"("auth": "ana")"), std::string::npos);
}

TEST_F(SmtpRealServer, ImplicitTls) {
  SelfSignedCert cert;
  SmtpServer server({"--cert", cert.Cert, "--key", cert.Key, "--implicit"});
  ASSERT_NE(server.PortText(), "0");
  TSMTPSend smtp;
  Point(smtp, server.PortText());
  smtp.SetFullSSL(true);
  ASSERT_TRUE(smtp.Login());
  EXPECT_TRUE(smtp.Sock().SSL().SSLEnabled());
  // The session is encrypted already, and this server then offers no STARTTLS. The NOOP after it
  // shows that commands are answered over TLS.
  EXPECT_EQ(smtp.FindCap("STARTTLS"), "");
  EXPECT_TRUE(smtp.NoOp());
  EXPECT_TRUE(smtp.Logout());
}

}  // namespace
}  // namespace quil
