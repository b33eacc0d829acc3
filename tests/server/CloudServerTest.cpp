#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "foundation/codecs/Codecs.h"
#include "net/http/HttpSend.h"
#include "net/socket/TcpSocket.h"
#include "platform/data/DataSetJson.h"
#include "server/CloudJson.h"
#include "server/CloudServer.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"
#include "tests/server/CloudMonth.h"
#include "tests/server/DemoFixture.h"
#include "tests/server/HostilePeers.h"

namespace quil {
namespace {

using test::DemoDatabase;
using test::DemoDatabasePath;
using test::DemoFolder;

std::string MethodPath(std::string_view Method, std::string_view Argument) {
  return std::string(CloudMethodsPath) + std::string(Method) + "/" + EncodeURLElement(Argument);
}

TEST(CloudServer, AnswersTheServedMethodsAndRefusesTheOthers) {
  const struct {
    std::string target;
    int status;
    std::string body;
  } cases[] = {
      {MethodPath("EchoString", "Padaria São João / 50%"), 200, R"({"result":["Padaria São João / 50%"]})"},
      {MethodPath("ReverseString", "ação\"\\"), 200, R"({"result":["\\\"oãça"]})"},
      {MethodPath("EchoString", "") + "?x=1", 200, R"({"result":[""]})"},
      {MethodPath("%22EchoString%22", "a"), 200, R"({"result":["a"]})"},
      {"http://127.0.0.1:8080" + MethodPath("EchoString", "a"), 200, R"({"result":["a"]})"},
      {MethodPath("SelectCloud", "SELECT 1 AS one, 'x' AS t"), 200,
       R"({"result":[[{"fields":[{"name":"one","type":"ftLargeint","size":0},)"
       R"({"name":"t","type":"ftString","size":1}],"rows":[[1,"x"]]}]]})"},
      {MethodPath("SelectCloud", "SELECT 1; SELECT 2"), 500,
       R"({"error":"Only one SQL statement is accepted per call"})"},
      {MethodPath("SelectCloud", "INSERT INTO M00 (M00_ID, M00_CNPJ) VALUES (1, '1')"), 500,
       R"({"error":"not authorized"})"},
      {MethodPath("SelectCloud", "SELECT * FROM no_table"), 500, R"({"error":"no such table: no_table"})"},
      {std::string(CloudMethodsPath) + "SelectCloud", 500,
       R"({"error":"TServerMethods1.SelectCloud takes 1 argument, 0 given"})"},
      {MethodPath("EchoString", "a") + "/b", 500,
       R"({"error":"TServerMethods1.EchoString takes 1 argument, 2 given"})"},
      {MethodPath("ExecuteCloud", "DELETE FROM M00"), 500,
       R"({"error":"TServerMethods1.ExecuteCloud is not offered by this server"})"},
      {MethodPath("ValidaCNPJ", "47218365000150"), 500,
       R"({"error":"TServerMethods1.ValidaCNPJ is not offered by this server"})"},
      {MethodPath("DropEverything", "x"), 500, R"({"error":"Unknown server method TServerMethods1.DropEverything"})"},
      {"/datasnap/rest/TOther/EchoString/a", 404,
       R"({"error":"No server method at /datasnap/rest/TOther/EchoString/a"})"},
  };
  for (const auto& c : cases) {
    const TCloudAnswer answer = AnswerRequest(DemoDatabase(), c.target);
    EXPECT_EQ(answer.Status, c.status) << c.target;
    EXPECT_EQ(answer.Body, c.body) << c.target;
  }
}

TEST(CloudJson, WritesEveryKindOfValueInTheDataSetForm) {
  TCloudDataSet data;
  data.Columns = {{"i", TCloudColumnKind::Integer, 0},   {"s", TCloudColumnKind::Single, 0},
                  {"f", TCloudColumnKind::Float, 0},     {"b", TCloudColumnKind::Blob, 0},
                  {"t", TCloudColumnKind::FixedChar, 3}, {"m", TCloudColumnKind::Memo, 0}};
  // A text longer than its column widens the column rather than arrive cut.
  // "café" is longer than its column: the column widens rather than cut it.
  data.Rows = {{int64_t{-7}, 12.34, 0.1, std::string("\x00\xFF", 2), std::string("a\tb"), std::string("\x01")},
               {std::monostate{}, std::monostate{}, 2.5, std::string(), std::string("caf\xE9"), std::monostate{}}};
  const std::string answer = DataSetResult(TCloudDataSet(data));
  EXPECT_EQ(
      answer,
      R"({"result":[[{"fields":[{"name":"i","type":"ftInteger","size":0},{"name":"s","type":"ftSingle","size":0},)"
      R"({"name":"f","type":"ftFloat","size":0},{"name":"b","type":"ftBlob","size":0},)"
      R"({"name":"t","type":"ftFixedChar","size":4},{"name":"m","type":"ftMemo","size":0}],)"
      R"("rows":[[-7,12.34,0.1,"AP8=","a\tb","\u0001"],[null,null,2.5,"","café",null]]}]]})");
  // The client's reader takes back what the server wrote.
  const std::string list = answer.substr(std::string_view(R"({"result":[)").size(),
                                         answer.size() - std::string_view(R"({"result":[]})").size());
  TFDJSONDataSets read = TFDJSONDataSets::FromJson(list);
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read.Items(0)->FieldByName("b")->AsString(), std::string("\x00\xFF", 2));
  EXPECT_EQ(read.Items(0)->FieldByName("t")->AsString(), "a\tb");

  // JSON cannot carry an infinity: the answer is an error, not a silent null.
  data.Rows = {{int64_t{1}, 1e300 * 1e300, 0.0, std::monostate{}, std::monostate{}, std::monostate{}}};
  EXPECT_THROW(DataSetResult(std::move(data)), EDataSetJsonError);
  EXPECT_EQ(TextResult("x \"y\" caf\xE9"), R"({"result":["x \"y\" café"]})");
  EXPECT_EQ(ErrorEnvelope("x \"y\""), R"({"error":"x \"y\""})");
}

// A server on an ephemeral port of 127.0.0.1, stopped with the fixture.
class CloudServerHttp : public ::testing::Test {
protected:
  void SetUp() override { Server.Start(); }
  std::string Url(std::string_view Path) const {
    return "http://127.0.0.1:" + std::to_string(Server.Port()) + std::string(Path);
  }
  TCloudServer Server{DemoDatabase(), "127.0.0.1", "0"};
};

TEST_F(CloudServerHttp, StoredDocumentsArriveByteForByte) {
  const std::string where = " FROM VOQ_SAD where AD_CNPJ='47218365000150' AND AD_DATA='2101'";
  const std::string sql = "SELECT *,LEFT(right(AD_NUMERO,16),6) as X_NUMERO" + where;
  THTTPSend http;
  ASSERT_TRUE(http.HTTPMethod("GET", Url(MethodPath("SelectCloud", sql))));
  EXPECT_EQ(http.ResultCode(), 200);
  EXPECT_EQ(http.MimeType(), "application/json; charset=utf-8");
  const std::string answer = DemoFolder().File("answer.json");
  std::ofstream(answer, std::ios::binary) << http.Document().Bytes();
  const std::string oracle = test::RunShell("/usr/bin/python3 " QUIL_SOURCE_DIR "/tests/server/answer_oracle.py " +
                                            DemoDatabasePath() + " " + answer + " \"SELECT *" + where + "\" 2>&1")
                                 .Output;
  EXPECT_EQ(oracle, "OK\n");
}

TEST_F(CloudServerHttp, ErrorsTravelAsErrors) {
  THTTPSend http;
  ASSERT_TRUE(http.HTTPMethod("GET", Url(MethodPath("SelectCloud", "VACUUM INTO '/tmp/x.db'"))));
  EXPECT_EQ(http.ResultCode(), 500);
  EXPECT_EQ(http.Document().Bytes(), R"({"error":"Only queries are accepted"})");

  TTCPBlockSocket raw;
  raw.Connect("127.0.0.1", std::to_string(Server.Port()));
  raw.SendString("hello\r\n\r\n");
  const std::string reply = raw.RecvPacket(5000);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 400 Bad Request\r\n")) << reply;
  EXPECT_TRUE(reply.ends_with("\r\n\r\n{\"error\":\"Not an HTTP request\"}")) << reply;
}

// Status line of the answer a raw client gets for Request; the server has
// the client's whole request and closes once it has answered.
std::string StatusOf(int Port, const std::string& Request) {
  TTCPBlockSocket raw;
  raw.Connect("127.0.0.1", std::to_string(Port));
  raw.SendString(Request);
  return raw.RecvString(30000);
}

TEST_F(CloudServerHttp, OversizedRequestsAreRefusedWithTheirStatus) {
  const std::string echo = MethodPath("EchoString", "a");
  std::string manyHeaders;
  for (int i = 0; i < 100; ++i) manyHeaders += "X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'h') + "\r\n";
  const struct {
    std::string request;
    std::string status;
  } cases[] = {
      {"GET " + echo + "/" + std::string((256 << 10) - echo.size(), 'a') + " HTTP/1.1\r\n\r\n",
       "HTTP/1.1 414 URI Too Long"},
      {"GET " + echo + std::string((256 << 10) - echo.size() - 20, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"},
      {"GET " + echo + std::string(5 << 20, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414 URI Too Long"},
      {"GET " + echo + " HTTP/1.1\r\n" + manyHeaders + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
      {"POST " + echo + " HTTP/1.1\r\nContent-Length: 16777217\r\n\r\n", "HTTP/1.1 413 Content Too Large"},
      {"POST " + echo + " HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.1 200 OK"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusOf(Server.Port(), c.request), c.status) << c.request.substr(0, 80);
}

// The lines a server logs, each one once its worker is free again.
class LogLines {
public:
  void Add(const std::string& Line) {
    std::lock_guard lock(FLock);
    FLines.push_back(Line);
    FAdded.notify_all();
  }
  // Waits (up to two minutes) for a line that holds Part; false when none came.
  bool WaitFor(const std::string& Part) {
    std::unique_lock lock(FLock);
    return FAdded.wait_for(lock, std::chrono::minutes(2), [&] {
      return std::any_of(FLines.begin(), FLines.end(),
                         [&](const std::string& Line) { return Line.find(Part) != std::string::npos; });
    });
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(FLock);
    return FLines;
  }

private:
  std::mutex FLock;
  std::condition_variable FAdded;
  std::vector<std::string> FLines;
};

// A server on a database of its own, with eight workers and time-outs far
// longer than any test runs: a client it keeps waiting stays waiting.
class CloudServerLoad : public ::testing::Test {
protected:
  void SetUp() override {
    Db.SetTimeLimit(600000);
    Server.SetWorkers(8);
    Server.SetRequestTimeout(600000);
    Server.OnLog = [this](const std::string& Line) { Log.Add(Line); };
    Server.Start();
  }
  // A connection that has sent Request and waits for the server.
  std::unique_ptr<TTCPBlockSocket> Connected(const std::string& Request) {
    auto client = std::make_unique<TTCPBlockSocket>();
    client->SetSizeRecvBuffer(4096);  // an answer not read soon fills what the system holds
    client->Connect("127.0.0.1", std::to_string(Server.Port()));
    client->SendString(Request);
    EXPECT_EQ(client->LastError(), 0) << Request.substr(0, 60);
    return client;
  }
  // The status line the server answers Request with, the connection kept
  // open (nothing after Request is sent).
  std::string StatusOf(const std::string& Request) { return Connected(Request)->RecvString(60000); }
  // The status and body of the answer to a GET of Path.
  std::pair<int, std::string> Get(const std::string& Path) {
    THTTPSend http;
    http.SetTimeout(60000);
    if (!http.HTTPMethod("GET", "http://127.0.0.1:" + std::to_string(Server.Port()) + Path)) return {0, ""};
    return {http.ResultCode(), http.Document().Bytes()};
  }
  bool Served(const std::string& Text) {
    THTTPSend http;
    http.SetTimeout(60000);
    return http.HTTPMethod("GET",
                           "http://127.0.0.1:" + std::to_string(Server.Port()) + MethodPath("EchoString", Text)) &&
           http.ResultCode() == 200 && http.Document().Bytes() == R"({"result":[")" + Text + R"("]})";
  }

  LogLines Log;
  TCloudDatabase Db{DemoDatabasePath()};
  TCloudServer Server{Db, "127.0.0.1", "0"};
};

// Clients that never finish their part each hold one worker, and only that
// one: the others answer. Once every worker is taken, a new client waits
// for one, and gets it as those clients are let go by their own progress:
// nothing moved for the request time-out.
TEST_F(CloudServerLoad, StalledClientsHoldOnlyTheirOwnWorkersUntilTheirProgressEnds) {
  Server.SetRequestTimeout(2000);
  const std::string echo = MethodPath("EchoString", "a");
  const std::string stalls[] = {
      "GET " + echo + " HTTP/1.1\r\nX-Slow: 1\r\n",                                          // a head that never ends
      "POST " + echo + " HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc",                        // a body shorter than told
      "GET " + MethodPath("SelectCloud", "SELECT zeroblob(8000000)") + " HTTP/1.1\r\n\r\n",  // never read
      "GET " + echo,                                                                         // not even a request line
  };
  std::vector<std::unique_ptr<TTCPBlockSocket>> held;
  for (int i = 0; i < 7; ++i) held.push_back(Connected(stalls[i % std::size(stalls)]));
  ASSERT_TRUE(Served("eighth"));
  ASSERT_TRUE(Log.WaitFor("EchoString/eighth -> 200"));

  held.push_back(Connected(stalls[0]));
  EXPECT_TRUE(Served("ninth"));
  EXPECT_TRUE(Log.WaitFor("Request Timeout -> 408: The request"));
  EXPECT_TRUE(Log.WaitFor("SELECT zeroblob(8000000) -> 200 (not taken whole)"));

  // A client that leaves frees its worker for the next.
  held.back()->CloseSocket();
  EXPECT_TRUE(Served("again"));
}

// The answers held at once stay within the database's memory budget, however
// many clients do not read theirs: past it a query is answered 503 at once,
// the others go on, and each answer gives its share back once it is taken
// or given up.
TEST_F(CloudServerLoad, AnswersClientsDoNotTakeStayWithinTheMemoryBudget) {
  Db.SetMemoryBudget(20 << 20);
  const std::string big = "GET " + MethodPath("SelectCloud", "SELECT zeroblob(4000000) AS b") + " HTTP/1.1\r\n\r\n";
  std::vector<std::unique_ptr<TTCPBlockSocket>> readers;
  int refused = 0;
  for (int i = 0; i < 6; ++i) {
    readers.push_back(Connected(big));
    // An answer held is one that began (its status line came); a refusal
    // comes whole at once.
    const std::string status = readers.back()->RecvString(60000);
    if (status == "HTTP/1.1 503 Service Unavailable") ++refused;
    EXPECT_LE(Db.MemoryHeld(), Db.MemoryBudget());
  }
  EXPECT_EQ(refused, 3);
  EXPECT_TRUE(Served("meanwhile"));
  EXPECT_EQ(Get(MethodPath("SelectCloud", "SELECT zeroblob(4000000) AS b")),
            std::make_pair(503, std::string(R"({"error":"The server holds all the answers its memory allows )"
                                            R"((20971520 bytes); try again later"})")));
  readers.clear();
  EXPECT_TRUE(test::WaitUntil([&] { return Db.MemoryHeld() == 0; }));
  EXPECT_EQ(Get(MethodPath("SelectCloud", "SELECT zeroblob(4000000) AS b")).first, 200);
}

// Line ends may be bare LF, and a request that cannot be one is refused as
// soon as that shows, without the blank line that would end it.
TEST_F(CloudServerLoad, RequestsAreReadWithEitherLineEndAndRefusedAtOnce) {
  const std::string echo = MethodPath("EchoString", "lf");
  for (const std::string& request :
       {"GET " + echo + " HTTP/1.1\n\n", "GET " + echo + " HTTP/1.1\nHost: x\r\nAccept: */*\n\n",
        "POST " + echo + " HTTP/1.0\nContent-Length: 2\n\nab"}) {
    auto client = Connected(request);
    EXPECT_EQ(client->RecvString(60000), "HTTP/1.1 200 OK") << request;
    std::string reply;
    while (client->LastError() == 0) reply += client->RecvPacket(60000);
    EXPECT_TRUE(reply.ends_with("\r\n\r\n{\"result\":[\"lf\"]}")) << request << reply;
  }
  const struct {
    std::string request, message;
  } refused[] = {
      {"hello\n", "Not an HTTP request"},
      {"GET " + echo + "\n", "Not an HTTP request"},
      {"GET  " + echo + " HTTP/1.1\r\n", "Not an HTTP request"},
      {"GET " + echo + " HTTP/1.1\nno colon\n", "A request header line is not a name and a value"},
      {"GET " + echo + " HTTP/1.1\n folded: x\n", "A request header line is not a name and a value"},
      {"POST " + echo + " HTTP/1.1\nContent-Length: 2x\n", "The request's Content-Length is not one number"},
      {"POST " + echo + " HTTP/1.1\nContent-Length: 5\nContent-Length: 6\n",
       "The request's Content-Length is not one number"},
  };
  for (const auto& c : refused) {
    auto client = Connected(c.request);
    EXPECT_EQ(client->RecvString(60000), "HTTP/1.1 400 Bad Request") << c.request;
    std::string reply;
    while (client->LastError() == 0) reply += client->RecvPacket(60000);
    EXPECT_TRUE(reply.ends_with("\r\n\r\n{\"error\":\"" + c.message + "\"}")) << c.request << reply;
  }
}

// The answer limit counts the JSON text sent: a text of NUL bytes is six
// times as long there, and an answer of exactly the limit passes.
TEST_F(CloudServerLoad, TheAnswerLimitCountsTheTextSent) {
  Db.SetAnswerLimit(1000000);
  const std::string nuls = MethodPath("SelectCloud", "SELECT CAST(zeroblob(200000) AS TEXT) AS t");
  const TCloudAnswer refused = AnswerRequest(Db, nuls);
  EXPECT_EQ(refused.Status, 500);
  EXPECT_EQ(refused.Body, R"({"error":"The answer holds more than 1000000 bytes"})");
  THTTPSend http;
  http.SetTimeout(60000);
  ASSERT_TRUE(http.HTTPMethod("GET", "http://127.0.0.1:" + std::to_string(Server.Port()) + nuls));
  EXPECT_EQ(http.ResultCode(), 500);
  EXPECT_EQ(http.Document().Bytes(), refused.Body);

  const std::string month = MethodPath("SelectCloud", test::MonthQuery("47218365000150", "2101"));
  Db.SetAnswerLimit(CloudAnswerLimit);
  const TCloudAnswer whole = AnswerRequest(Db, month);
  ASSERT_EQ(whole.Status, 200);
  const auto size = static_cast<int64_t>(whole.Body.size());
  Db.SetAnswerLimit(size);
  THTTPSend exact;
  exact.SetTimeout(60000);
  ASSERT_TRUE(exact.HTTPMethod("GET", "http://127.0.0.1:" + std::to_string(Server.Port()) + month));
  EXPECT_EQ(exact.ResultCode(), 200);
  EXPECT_TRUE(exact.Document().Bytes() == whole.Body);
  Db.SetAnswerLimit(size - 1);
  EXPECT_EQ(AnswerRequest(Db, month).Body,
            R"({"error":"The answer holds more than )" + std::to_string(size - 1) + R"( bytes"})");
}

// The time limit is the query's: its answer goes out while the client takes
// it at the least rate, however long after the limit; a client that stops
// taking it loses its connection once nothing moved for the request
// time-out.
TEST_F(CloudServerLoad, AnAnswerGoesOutWhileItsClientTakesIt) {
  Db.SetTimeLimit(1000);
  Server.SetRequestTimeout(2000);
  // Taken a few kilobytes at a time, a little over 1 MB/s: several seconds.
  const std::string blob = "SELECT zeroblob(8000000) AS b";
  auto steady = Connected("GET " + MethodPath("SelectCloud", blob) + " HTTP/1.1\r\n\r\n");
  std::string answer;
  const auto took = test::Timed([&] {
    while (steady->LastError() == 0) {
      answer += steady->RecvPacket(60000);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  const size_t headEnd = answer.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n"));
  const size_t length = answer.find("Content-Length: ");
  ASSERT_NE(length, std::string::npos);
  EXPECT_EQ(std::stoull(answer.substr(length + 16)), answer.size() - headEnd - 4);
  EXPECT_GT(took.count(), 2 * Db.TimeLimit());
  EXPECT_TRUE(Log.WaitFor(blob + " -> 200"));
  for (const std::string& line : Log.Lines()) EXPECT_EQ(line.find("not taken whole"), std::string::npos) << line;

  auto sleeper = Connected("GET " + MethodPath("SelectCloud", "SELECT zeroblob(8000001) AS b") + " HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(Log.WaitFor("SELECT zeroblob(8000001) AS b -> 200 (not taken whole)"));
}

// The query ends at the time limit, and its error still reaches the client.
TEST_F(CloudServerLoad, AQueryPastTheTimeLimitIsAnsweredWithItsError) {
  Db.SetTimeLimit(200);
  EXPECT_EQ(Get(MethodPath("SelectCloud",
                           "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT COUNT(*) FROM r")),
            std::make_pair(500, std::string(R"({"error":"The query ran longer than 200 ms and was stopped"})")));
}

// Kilobytes of a line of this process's status ("VmHWM", "VmRSS").
int64_t StatusKilobytes(const std::string& Name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(Name + ":")) return std::stoll(line.substr(Name.size() + 1));
  ADD_FAILURE() << "no " << Name;
  return 0;
}

// Queries that would grow the server without bound fail with its errors: a
// value past the answer limit, a sort whose answer is (its rows go to files
// meanwhile), a row of many values each within the answer limit at the
// query's memory limit. The next query is answered, and the server never
// grows near what they would have taken.
TEST_F(CloudServerLoad, QueriesPastTheirMemoryFailAndTheNextIsAnswered) {
  Db.SetAnswerLimit(4 << 20);
  const std::string month = MethodPath("SelectCloud", test::MonthQuery("47218365000150", "2101"));
  const auto answered = Get(month);
  ASSERT_EQ(answered.first, 200);
  {
    // The peak is counted from here on.
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.close();
    ASSERT_FALSE(reset.fail());
  }
  const int64_t before = StatusKilobytes("VmRSS");
  std::string columns;
  for (int i = 0; i < 700; ++i) columns += (i ? ", " : "") + std::string("hex(randomblob(1500000))");
  const std::string memory = R"({"error":"The query needed more than )" + std::to_string(Db.MemoryLimit()) +
                             R"( bytes of memory and was stopped"})";
  const struct {
    std::string sql, error;
  } cases[] = {
      {"SELECT replace(hex(zeroblob(100000000)),'0','00000')",
       R"({"error":"A value of the answer holds more than 4194304 bytes"})"},
      {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 2000000) SELECT x FROM c ORDER BY x DESC",
       R"({"error":"The answer holds more than 4194304 bytes"})"},
      {"SELECT " + columns, memory},  // 2 GB, each value 3 MB
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Get(MethodPath("SelectCloud", c.sql)), std::make_pair(500, c.error)) << c.sql.substr(0, 80);
    EXPECT_TRUE(Get(month) == answered) << c.sql.substr(0, 80);
  }
  EXPECT_LT(StatusKilobytes("VmHWM") - before, 1 << 20);
}

// A large month read at 10 Mbit/s beside a hundred clients that drip their
// heads and come back when cut: the query runs within its time limit and
// the answer goes out whole, for several times that limit, while each
// hostile connection hears 408 and why within a few request time-outs.
TEST(CloudNeighbours, ALargeMonthIsReadWholeBesideHostileClients) {
  test::TempDir dir;
  const std::string file = dir.File("month.db");
  std::filesystem::copy_file(DemoDatabasePath(), file);
  test::AddMonthDocuments(file, 1500);
  TCloudDatabase db(file);
  db.SetTimeLimit(2000);
  TCloudServer server(db, "127.0.0.1", "0");
  constexpr int timeout = 6000;
  server.SetRequestTimeout(timeout);
  server.Start();
  const std::string where =
      " FROM VOQ_SAD where AD_CNPJ='" + test::MonthCnpj + "' AND AD_DATA='" + test::MonthOfDocuments + "'";
  const std::string answer = dir.File("answer.json");
  const std::vector<test::PeerEnd> ends =
      test::RunPeers(server.Port(), false,
                     "slowloris 100 1.0 3\n"
                     "pause 1\n"
                     "read 1 " +
                         MethodPath("SelectCloud", "SELECT *,LEFT(right(AD_NUMERO,16),6) as X_NUMERO" + where) +
                         " 1250000 " + answer + "\n");
  int hostile = 0;
  for (const test::PeerEnd& end : ends) {
    SCOPED_TRACE(end.Kind + " " + std::to_string(end.Number) + "/" + std::to_string(end.Round) + ": " + end.Heard);
    if (end.Legit) {
      EXPECT_EQ(end.Heard, "OK");
      // Several times the query's time limit.
      EXPECT_GT(end.Seconds, 3 * db.TimeLimit() / 1000.0);
      continue;
    }
    ++hostile;
    EXPECT_TRUE(end.Heard.starts_with("HTTP/1.1 408 Request Timeout | {\"error\":\"The request"));
    EXPECT_LT(end.Seconds, 3.0 * timeout / 1000);
  }
  EXPECT_GE(hostile, 100);
  EXPECT_EQ(test::RunShell("/usr/bin/python3 " QUIL_SOURCE_DIR "/tests/server/answer_oracle.py " + file + " " + answer +
                           " \"SELECT *" + where + "\" 2>&1")
                .Output,
            "OK\n");
}

// 300 clients that begin a head and send a byte of it every 3 s, and come
// back when cut, take every worker and then some: the application's calls,
// beside them, are answered within a few seconds, far within the heads' own
// bound, as the server lets the slowest heads go for the connections
// waiting (each hearing 408 and why, in bounded time).
TEST(CloudNeighbours, CallsAreAnsweredBesideACrowdThatDripsItsHeads) {
  // The server's connections and the crowd's, in this process and the
  // crowd's, with room to spare.
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  TCloudServer server(DemoDatabase(), "127.0.0.1", "0");
  constexpr int timeout = 15000;
  server.SetRequestTimeout(timeout);
  std::mutex lock;
  std::vector<std::string> log;
  server.OnLog = [&](const std::string& Line) {
    std::lock_guard guard(lock);
    log.push_back(Line);
  };
  server.Start();
  // Ten calls, one every half second, once the crowd holds every worker.
  std::string plan = "slowloris 300 3.0 100\npause 3\n";
  for (int i = 0; i < 10; ++i)
    plan += "get 1 " + MethodPath("EchoString", "call " + std::to_string(i)) + "\npause 0.5\n";
  const std::vector<test::PeerEnd> ends = test::RunPeers(server.Port(), false, plan);
  int calls = 0, prompt = 0, hostile = 0, letGo = 0;
  for (const test::PeerEnd& end : ends) {
    SCOPED_TRACE(end.Kind + " " + std::to_string(end.Number) + "/" + std::to_string(end.Round) + " after " +
                 std::to_string(end.Seconds) + " s: " + end.Heard);
    if (end.Legit) {
      ++calls;
      EXPECT_EQ(end.Heard, "OK");
      // Far within the heads' bound, which the crowd held them to before.
      prompt += end.Seconds < timeout / 2000.0;
      continue;
    }
    ++hostile;
    EXPECT_TRUE(end.Heard.starts_with("HTTP/1.1 408 Request Timeout | {\"error\":\"")) << end.Heard;
    letGo += end.Heard.find("Let go: the request's head came at less than") != std::string::npos;
    // Taken at once or after a wait for a worker: within the head's bound
    // and that wait's.
    EXPECT_LT(end.Seconds, 3.0 * timeout / 1000);
  }
  EXPECT_EQ(calls, 10);
  EXPECT_GE(prompt, 8);
  EXPECT_GE(hostile, 300);
  EXPECT_GE(letGo, 10);
  std::lock_guard guard(lock);
  for (const std::string& line : log) EXPECT_EQ(line.find("(no whole request"), std::string::npos) << line;
}

TEST_F(CloudServerHttp, StopClosesThePortAndATakenPortIsReported) {
  TCloudServer second(DemoDatabase(), "127.0.0.1", std::to_string(Server.Port()));
  EXPECT_THROW(second.Start(), ECloudServerError);
  const int port = Server.Port();
  Server.Stop();
  TTCPBlockSocket client;
  client.Connect("127.0.0.1", std::to_string(port));
  EXPECT_NE(client.LastError(), 0);
}

}  // namespace
}  // namespace quil
