#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "foundation/codecs/Codecs.h"
#include "net/http/HttpSend.h"
#include "net/socket/TcpSocket.h"
#include "platform/data/DataSetJson.h"
#include "server/CloudJson.h"
#include "server/CloudServer.h"
#include "tests/common/Oracle.h"
#include "tests/server/DemoFixture.h"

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
      {"GET " + echo + "/" + std::string((4 << 20) - echo.size(), 'a') + " HTTP/1.1\r\n\r\n",
       "HTTP/1.1 414 URI Too Long"},
      {"GET " + echo + std::string(5 << 20, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414 URI Too Long"},
      {"GET " + echo + " HTTP/1.1\r\n" + manyHeaders + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
      {"POST " + echo + " HTTP/1.1\r\nContent-Length: 16777217\r\n\r\n", "HTTP/1.1 413 Content Too Large"},
      {"POST " + echo + " HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.1 200 OK"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusOf(Server.Port(), c.request), c.status) << c.request.substr(0, 80);
}

// Clients that hold the connection without finishing their part are cut
// off, and the next client is served.
TEST_F(CloudServerHttp, SlowClientsDoNotHoldTheServer) {
  Server.Stop();
  Server.SetRequestTimeout(300);
  Server.Start();
  const std::string port = std::to_string(Server.Port());
  auto served = [&] {
    THTTPSend http;
    http.SetTimeout(20000);
    return http.HTTPMethod("GET", Url(MethodPath("EchoString", "next"))) && http.ResultCode() == 200;
  };

  // One header byte at a time, each well within the time-out.
  TTCPBlockSocket dribbler;
  dribbler.Connect("127.0.0.1", port);
  dribbler.SendString("GET " + MethodPath("EchoString", "a") + " HTTP/1.1\r\n");
  std::thread dribble([&] {
    for (int i = 0; i < 800 && !dribbler.CanRead(50); ++i) dribbler.SendString("X");
  });
  EXPECT_TRUE(served());
  dribble.join();

  // An answer far larger than the socket buffers that the client never reads.
  TTCPBlockSocket sleeper;
  sleeper.Connect("127.0.0.1", port);
  sleeper.SendString("GET " + MethodPath("SelectCloud", "SELECT zeroblob(30000000)") + " HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(served());
  sleeper.CloseSocket();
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
