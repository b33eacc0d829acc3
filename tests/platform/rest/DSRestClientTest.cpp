/*
 * Checks how a REST command turns into an HTTP request and how answers, errors, limits and stops
 * come back, mostly by calling a peer on the local machine. A connection holds the address,
 * time-outs and limits. A command works on that connection: it takes a method name, gets its
 * parameter list from Prepare, then its values, and is executed, after which the answer sits in
 * the return parameter. The fixture tests share a logging Peer and a Connection; the limit and
 * watch tests build a fresh HostilePeer and connection for each case, so no setting or stop
 * carries over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "foundation/json/Json.h"
#include "foundation/runtime/Format.h"
#include "platform/rest/DSRestClient.h"
#include "tests/common/Patience.h"
#include "tests/platform/rest/RestPeer.h"

namespace quil {
namespace {

using Segments = std::vector<std::string>;

// Parameter descriptions shared by the tests. Their order in the list given to Prepare is the
// index used with Parameters(i) and the order of the values in the request; the return parameter
// comes last and is not sent.
constexpr TDSRestParameterMetaData TextIn{"Value", DSParamInput, DSTypeWideString, "string"};
constexpr TDSRestParameterMetaData BoolIn{"Flag", DSParamInput, DSTypeBoolean, "Boolean"};
constexpr TDSRestParameterMetaData JsonIn{"Json", DSParamInput, DSTypeJsonValue, "TJSONObject"};
constexpr TDSRestParameterMetaData TextOut{"", DSParamReturnValue, DSTypeWideString, "string"};
constexpr TDSRestParameterMetaData BoolOut{"", DSParamReturnValue, DSTypeBoolean, "Boolean"};
constexpr TDSRestParameterMetaData JsonOut{"", DSParamReturnValue, DSTypeJsonValue, "TFDJSONDataSets"};

TEST(DSRestConnection, StartsWithTheApplicationsSettings) {
  TDSRestConnection c;
  EXPECT_EQ(c.Port(), 8080);
  EXPECT_EQ(c.Protocol(), "http");
  EXPECT_EQ(c.DatasnapContext(), "datasnap/");
  EXPECT_EQ(c.RESTContext(), "rest/");
  EXPECT_FALSE(c.LoginPrompt());
  EXPECT_EQ(c.UserName(), "");
  EXPECT_EQ(c.Password(), "");
  c.SetHost("cloud.example");
  c.SetPort(211);
  EXPECT_EQ(c.BaseURL(), "http://cloud.example:211/datasnap/rest/");
  // An IPv6 address has colons of its own, so it must be bracketed to keep the port separable. The
  // earlier port and the two context paths stay as they were.
  c.SetHost("::1");
  EXPECT_EQ(c.BaseURL(), "http://[::1]:211/datasnap/rest/");
}

using DSRestPeer = test::RestPeerTest;

// Runs a table of calls against one peer and compares what the peer logged. In each row the first
// six fields, up to cached, drive the command; the last four are the method, path segments, query
// and body expected.
TEST_F(DSRestPeer, CommandsBecomeRequests) {
  struct Case {
    std::string requestType, text;
    std::vector<TDSRestParameterMetaData> meta;
    std::function<void(TDSRestCommand&)> set;
    std::string filter;
    bool cached;
    std::string method;
    Segments segments;
    std::string query, body;
  } cases[] = {
      {"GET",
       "TServerMethods1.EchoString",
       {TextIn, TextIn, TextOut},
       [](TDSRestCommand& c) {
         // The value holds characters that delimit or escape parts of a URL, and a slash, yet must
         // arrive as one segment. The empty second value must still produce a segment, or the
         // server would count one argument too few.
         c.Parameters(0).SetWideString("a b/ç?&%#'\"+");
         c.Parameters(1).SetWideString("");
       },
       "",
       false,
       "GET",
       {"datasnap", "rest", "TServerMethods1", "EchoString", "a b/ç?&%#'\"+", ""},
       "",
       ""},
      {"GET",
       "TServerMethods1.\"Quoted\"",
       {BoolIn, BoolIn, TextIn, BoolOut},
       [](TDSRestCommand& c) {
         c.Parameters(0).SetBoolean(true);
         c.Parameters(1).SetBoolean(false);
         // A null scalar is sent as the word null, so it keeps its place in the path.
         c.Parameters(2).SetNull();
       },
       "t.r=1,10",
       false,
       "GET",
       {"datasnap", "rest", "TServerMethods1", "\"Quoted\"", "true", "false", "null"},
       "t.r=1,10",
       ""},
      {"GET",
       "C.M",
       {TextIn, JsonIn, JsonOut},
       [](TDSRestCommand& c) {
         c.Parameters(0).SetWideString("x");
         // In a GET even a JSON value travels in the path, as its serialized text. release() ends
         // the smart pointer's ownership before the raw pointer is passed on.
         c.Parameters(1).SetJSONValue(TJsonBaseObject::ParseUtf8(R"({"a":[1,"é"]})").release(), true);
       },
       "",
       true,
       "GET",
       {"datasnap", "rest", "C", "M", "x", R"({"a":[1,"é"]})"},
       "cache=true",
       ""},
      {"POST",
       "TServerMethods1.\"UpdateImagem\"",
       {JsonIn, TextIn, TextIn, BoolOut},
       [](TDSRestCommand& c) {
         // In a POST the JSON value moves to the body and only the scalars stay in the path, in
         // their order. A single JSON value is the whole body, with no array around it. The filter
         // comes first in the query and cache=true is joined to it with an ampersand.
         c.Parameters(0).SetJSONValue(TJsonBaseObject::ParseUtf8(R"({"img":"AAEC"})").release(), true);
         c.Parameters(1).SetWideString("47218365000150");
         c.Parameters(2).SetWideString("L");
       },
       "f=1",
       true,
       "POST",
       {"datasnap", "rest", "TServerMethods1", "\"UpdateImagem\"", "47218365000150", "L"},
       "f=1&cache=true",
       R"({"img":"AAEC"})"},
      {"POST",
       "C.P",
       {JsonIn, JsonIn, JsonOut},
       [](TDSRestCommand& c) {
         // Two JSON parameters share the body as an array. The null one counts as JSON here
         // because of its declared type: it becomes the first element, giving [null,[1]], and adds
         // no path segment.
         c.Parameters(0).SetNull();
         c.Parameters(1).SetJSONValue(TJsonBaseObject::ParseUtf8("[1]").release(), true);
       },
       "",
       false,
       "POST",
       {"datasnap", "rest", "C", "P"},
       "",
       "[null,[1]]"},
  };
  // One answer serves every row, since a null result fits text, Boolean and JSON return parameters
  // alike.
  Peer.Answer("200 OK", R"({"result":[null]})");
  for (const Case& c : cases) {
    TDSRestCommand command(Connection);
    command.SetRequestType(c.requestType);
    command.SetText(c.text);
    command.Prepare(c.meta);
    c.set(command);
    c.cached ? command.ExecuteCache(c.filter) : command.Execute(c.filter);
    const test::TLoggedRequest r = Peer.Last();
    EXPECT_EQ(r.Method, c.method) << c.text;
    // Segments are compared in decoded form, which shows that values survive the round trip; the
    // raw escaped form is checked once, after the loop.
    EXPECT_EQ(r.Segments, c.segments) << c.text;
    EXPECT_EQ(r.Query, c.query) << c.text;
    EXPECT_EQ(r.Body, c.body) << c.text;
  }
  EXPECT_EQ(Peer.Requests().size(), std::size(cases));
  // The method between double quotes travels escaped, as one path segment.
  EXPECT_EQ(Peer.Requests()[1].Target, "/datasnap/rest/TServerMethods1/%22Quoted%22/true/false/null?t.r=1,10");
}

// The return parameter takes its type from each answer, not from its declaration: it is declared
// as JSON, yet holds text, then a Boolean, then JSON, then null. The reference to it stays usable
// across executions.
TEST_F(DSRestPeer, AnswersFillTheReturnParameter) {
  TDSRestCommand command(Connection);
  command.SetText("C.M");
  command.Prepare(std::vector{TextIn, JsonOut});
  command.Parameters(0).SetWideString("x");
  TDSRestParameter& result = command.Parameters(1);

  Peer.Answer("200 OK", R"({"result":["texto ção"]})");
  command.Execute();
  EXPECT_EQ(result.GetWideString(), "texto ção");
  // Reading the value as another type raises an error instead of converting it.
  EXPECT_THROW(result.GetBoolean(), EDSRestError);

  Peer.Answer("200 OK", R"({"result":[true]})");
  command.Execute();
  EXPECT_TRUE(result.GetBoolean());

  // Only the first element of the result array is the return value; here that element is itself an
  // array.
  Peer.Answer("200 OK", R"({"result":[[{"fields":[]}],"ignored"]})");
  command.Execute();
  ASSERT_NE(result.GetJSONValue(), nullptr);
  EXPECT_EQ(result.GetJSONValue()->ToJSON(), R"([{"fields":[]}])");
  // Ownership passes to the caller, who must keep the pointer for as long as the value is needed.
  std::unique_ptr<TJsonBaseObject> taken = result.ReleaseJSONValue();
  EXPECT_EQ(taken->ToJSON(), R"([{"fields":[]}])");

  Peer.Answer("200 OK", R"({"result":[null]})");
  command.Execute();
  EXPECT_TRUE(result.IsNull());
  EXPECT_EQ(result.GetJSONValue(), nullptr);
}

// Each failure must surface as EDSRestError, whether it comes from the HTTP status, the JSON
// syntax, the shape of the answer or the connection. Messages are compared by their start, so the
// parser's own wording after the prefix is left open. An error status uses the error member of a
// JSON body as its reason, or the plain body text.
TEST_F(DSRestPeer, FailuresRaiseWithTheirReason) {
  TDSRestCommand command(Connection);
  command.SetText("C.M");
  command.Prepare(std::vector{TextIn, TextOut});
  command.Parameters(0).SetWideString("x");
  const struct {
    std::string status, body, message;
  } cases[] = {
      {"500 Internal Server Error", R"({"error":"no such table: X"})",
       "The server answered 500 Internal Server Error: no such table: X"},
      {"404 Not Found", "plain text", "The server answered 404 Not Found: plain text"},
      {"200 OK", "{\"result\":[", "Malformed answer from the server: "},
      {"200 OK", R"({"answer":[1]})", "Malformed answer from the server: a {\"result\":[...]} object expected"},
      {"200 OK", R"([1])", "Malformed answer from the server: a {\"result\":[...]} object expected"},
      {"200 OK", R"({"result":[]})", "Malformed answer from the server: "},
  };
  for (const auto& c : cases) {
    Peer.Answer(c.status, c.body);
    try {
      command.Execute();
      ADD_FAILURE() << c.body;
    } catch (const EDSRestError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
    }
  }

  test::RefusingPort closed;
  // The command was created before this change and still calls the new port, because it reads the
  // connection's settings when it executes.
  Connection.SetPort(closed.Port);
  try {
    command.Execute();
    ADD_FAILURE() << "no server";
  } catch (const EDSRestError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Cannot reach the server at http://127.0.0.1:")) << e.what();
  }

  TDSRestCommand nameless(Connection);
  nameless.SetText("NoMethod");
  EXPECT_THROW(nameless.Execute(), EDSRestError);
  // Without Prepare the parameter list is empty, so even index 0 is out of range.
  EXPECT_THROW(nameless.Parameters(0), EListError);
}

// An answer that never ends, in any transfer coding, or that passes the
// answer limit, is stopped there; one sent a byte at a time, which no wait
// ever sees stall, is stopped by the bound of its progress, whose idle time
// is the call's time limit; one that arrives slowly but steadily, for far
// longer than that limit, is read whole.
TEST(DSRestLimits, AnswersThatNeverEndAreStoppedWithAClearError) {
  // An empty message marks the row that must succeed. The first three rows get a long call time
  // limit so that the size limit of 1 << 20, or 1048576 bytes, is what ends them; in the messages
  // %s stands for the base URL.
  const struct {
    const char* mode;
    int callTimeLimit;
    std::string message;
  } cases[] = {
      {"endless", 600000, "The answer of the server at %s holds more than 1048576 bytes; the call was stopped"},
      {"chunked", 600000, "The answer of the server at %s holds more than 1048576 bytes; the call was stopped"},
      {"large", 600000, "The answer of the server at %s holds more than 1048576 bytes; the call was stopped"},
      {"drip", 1000,
       "The server at %s made no progress for 1000 ms (or moved fewer than 65536 bytes in twice that); the call was "
       "stopped"},
      {"steady", 1000, ""},
  };
  for (const auto& c : cases) {
    test::HostilePeer peer(c.mode);
    ASSERT_GT(peer.Port, 0) << c.mode;
    TDSRestConnection connection;
    connection.SetHost("127.0.0.1");
    connection.SetPort(peer.Port);
    connection.SetTimeout(60000);
    connection.SetAnswerLimit(1 << 20);
    connection.SetCallTimeLimit(c.callTimeLimit);
    TDSRestCommand command(connection);
    command.SetText("C.M");
    command.Prepare(std::vector{TextIn, TextOut});
    command.Parameters(0).SetWideString("x");
    // A watch sees every byte of a steady answer arrive.
    const TDSRestWatch watch(connection);
    try {
      command.Execute();
      // Reached only when the call returns, so a row that expects an error fails here.
      EXPECT_EQ(c.message, "") << c.mode;
      EXPECT_EQ(command.Parameters(1).GetWideString().size(), size_t{262144 - 14}) << c.mode;
      const int64_t body = 262144 - 14 + 15;  // the text and {"result":[""]}
      EXPECT_EQ(watch.Announced(), body);
      // Received also counts the bytes of the answer's head, so it exceeds the body: 262130
      // characters of text plus 15 of JSON around them make 262145.
      EXPECT_GT(watch.Received(), body);
    } catch (const EDSRestError& e) {
      EXPECT_EQ(e.Message(), Format(c.message, {connection.BaseURL()})) << c.mode;
    }
  }
}

// A call made on another thread, watched: the watch sees the bytes of the
// answer as they arrive and its length as the head announces it, and a stop
// ends the call, whether the server sends nothing at all or drips its
// answer, long before any time-out would, with a message that says so; a
// call after the stop fails before it starts. Without a stop, the drip
// would run for the connection's idle time at least.
TEST(DSRestWatch, SeesTheAnswerArriveAndStopsTheCall) {
  const struct {
    const char* mode;
    int64_t announced;
  } cases[] = {{"silent", 0}, {"drip", 1048576}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    test::HostilePeer peer(c.mode);
    ASSERT_GT(peer.Port, 0);
    TDSRestConnection connection;
    connection.SetHost("127.0.0.1");
    connection.SetPort(peer.Port);
    // The time-out is long, so that the quick end measured below can be credited to Stop.
    connection.SetTimeout(test::PatienceMs);
    connection.SetCallTimeLimit(0);
    TDSRestCommand command(connection);
    command.SetText("C.M");
    command.Prepare(std::vector{TextIn, TextOut});
    command.Parameters(0).SetWideString("x");
    TDSRestWatch watch(connection);
    // Written by the calling thread and read only after join, which orders the two accesses
    // without a lock. It stays empty if the call returns normally, and the comparison then fails.
    std::string failure;
    std::thread call([&] {
      try {
        command.Execute();
      } catch (const EDSRestError& e) {
        failure = e.Message();
      }
    });
    // The request is under way: the silent peer has read it, the drip's
    // head and first bytes have come.
    const bool underWay = test::WaitUntil([&] {
      return c.announced == 0 ? std::filesystem::exists(peer.Dir.Path() / "request")
                              : watch.Announced() == c.announced && watch.Received() > 60;
    });
    // Must not be an ASSERT: returning early would destroy a thread that is still joinable, which
    // terminates the program.
    EXPECT_TRUE(underWay);
    EXPECT_EQ(watch.Announced(), c.announced);
    watch.Stop();
    const auto took = test::Timed([&] { call.join(); });
    EXPECT_LT(took, test::Patience / 4);
    const std::string stopped = Format("The call to the server at %s was stopped", {connection.BaseURL()});
    EXPECT_EQ(failure, stopped);
    try {
      command.Execute();
      ADD_FAILURE() << "a call after the stop";
    } catch (const EDSRestError& e) {
      EXPECT_EQ(e.Message(), stopped);
    }
  }
}

TEST(DSRestLimits, TheDefaultsBoundEveryCall) {
  const TDSRestConnection connection;
  EXPECT_EQ(connection.CallTimeLimit(), 120000);
  // The braces make the shift 64-bit: 512 << 20 is 536870912 bytes.
  EXPECT_EQ(connection.AnswerLimit(), int64_t{512} << 20);
}

// A command owns the objects given to FreeOnExecute until its next execution or its own
// destruction. Each Tracker adds one to the counter when destroyed, so a leak or a double delete
// shows as a wrong count.
TEST_F(DSRestPeer, ObjectsHandedOverAreFreedAtTheNextExecution) {
  struct Tracker {
    int* freed;
    ~Tracker() { ++*freed; }
  };
  int freed = 0;
  {
    TDSRestCommand command(Connection);
    command.SetText("C.M");
    command.FreeOnExecute(new Tracker{&freed});
    command.Execute();
    EXPECT_EQ(freed, 1);
    command.FreeOnExecute(new Tracker{&freed});
    // A null pointer is accepted and leaves the count alone.
    command.FreeOnExecute(static_cast<Tracker*>(nullptr));
    EXPECT_EQ(freed, 1);
  }
  EXPECT_EQ(freed, 2);  // with the command
}

TEST_F(DSRestPeer, TheLoginHookIsAskedOnceAndTheDefaultHostIsLocal) {
  TDSRestConnection connection;
  // No host is set, so reaching the peer proves the default host.
  connection.SetPort(Peer.Port);
  int asked = 0;
  connection.SetLoginPrompt(true);
  connection.OnLogin = [&](TDSRestConnection&, std::string& User, std::string& Password) {
    ++asked;
    User = "contador";
    Password = "s3nha:x";
  };
  TDSRestCommand command(connection);
  command.SetText("C.M");
  command.Execute();
  command.Execute();
  // Two executions ask once: the credentials from the first are kept on the connection for the
  // second. The password contains a colon, so the name ends at the first colon of the joined text.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Peer.Last().Auth, "contador:s3nha:x");

  // Without a login prompt nothing is sent.
  TDSRestCommand plain(Connection);
  plain.SetText("C.M");
  plain.Execute();
  EXPECT_EQ(Peer.Last().Auth, "");
}

}  // namespace
}  // namespace quil
