/*
 * Checks the REST proxy and the two helpers built on it, SelectMemTable and ExecuteSQL, from three
 * sides. A scripted peer shows the exact request each operation sends, who owns the objects passed
 * in and out, and how a failed query leaves the table. A small server thread then looks at
 * ClientREST while a request is under way, to show that a proxy exists during a call and is gone
 * after it. Last, the application's own queries run against a real cloud server over a demo
 * database, with Python reading the same database as an independent reference.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

#include "app/ServerMethods.h"
#include "foundation/json/Json.h"
#include "server/CloudServer.h"
#include "tests/common/Oracle.h"
#include "tests/platform/rest/RestPeer.h"
#include "tests/server/DemoFixture.h"

namespace quil {
namespace {

using test::MonthQuery;
using test::Quoted;
using test::ReportQuery;
using Segments = std::vector<std::string>;

const std::string Bakery = "47218365000150";     // coupons
const std::string Market = "58193724000189";     // consumer invoices
const std::string Wholesale = "63902417000160";  // invoices

// A list holding one dataset of two rows. The brackets at its ends matter: the failure test drops
// the last one here and the first one of a second copy and joins them with a comma, which makes
// one list of two datasets.
const std::string OneDataSet = R"([{"fields":[{"name":"A","type":"ftString","size":5}],"rows":[["x"],["y"]]}])";

// The caller owns the list; release() hands it to a proxy that owns its instances, get() only
// lends it.
std::unique_ptr<TFDJSONDataSets> ListOfOne() {
  return std::make_unique<TFDJSONDataSets>(TFDJSONDataSets::FromJson(OneDataSet));
}

// Gives the path as separate, unescaped segments, so an argument such as "12/2025" stays one
// segment despite its slash. The method name is at index 3, which the operations test uses to
// label its failures.
Segments MethodPath(std::string_view Method, Segments Arguments) {
  Segments path{"datasnap", "rest", "TServerMethods1", std::string(Method)};
  path.insert(path.end(), Arguments.begin(), Arguments.end());
  return path;
}

using ServerMethodsPeer = test::RestPeerTest;

// Each case has the peer's answer, the call with its check of the result, and the request the call
// should have produced. A GET carries its arguments in the path. A POST carries the object in the
// body, puts the method name in quotes and leaves only the remaining arguments in the path. The
// cached variants call the same method with cache=true in the query, placed after the caller's own
// filter.
TEST_F(ServerMethodsPeer, EveryOperationSendsItsVerbTextAndArguments) {
  // Built without a second argument, the proxy owns its instances: it frees the objects given to
  // it and those it returns, so the calls below must not delete either.
  TServerMethods1Client proxy(Connection);
  EXPECT_TRUE(proxy.InstanceOwner());
  const std::string datasets = R"({"result":[)" + OneDataSet + "]}";
  const std::string cacheId = R"({"result":["17"]})";
  const struct Case {
    std::string answer;
    std::function<void(TServerMethods1Client&)> call;
    std::string method;
    Segments segments;
    std::string query, body;
  } cases[] = {
      {R"({"result":["olá / 50%"]})", [](auto& p) { EXPECT_EQ(p.EchoString("olá / 50%"), "olá / 50%"); }, "GET",
       MethodPath("EchoString", {"olá / 50%"}), "", ""},
      {R"({"result":["cba"]})", [](auto& p) { EXPECT_EQ(p.ReverseString("abc", "t.r=1"), "cba"); }, "GET",
       MethodPath("ReverseString", {"abc"}), "t.r=1", ""},
      {datasets,
       [](auto& p) {
         TFDJSONDataSets* list = p.RetornaGrid("M00", "M00_CNPJ", "47", "S", "1");
         ASSERT_NE(list, nullptr);  // the command's: freed with it
         EXPECT_EQ(TFDJSONDataSetsReader::Count(*list), 1);
       },
       "GET", MethodPath("RetornaGrid", {"M00", "M00_CNPJ", "47", "S", "1"}), "", ""},
      {cacheId, [](auto& p) { EXPECT_EQ(p.RetornaGrid_Cache("T", "C", "V", "t", "E").CacheId(), "17"); }, "GET",
       MethodPath("RetornaGrid", {"T", "C", "V", "t", "E"}), "cache=true", ""},
      {datasets,
       [](auto& p) { EXPECT_NE(p.IncluirPedido(ListOfOne().release()), nullptr); },  // the input is freed once sent
       "POST", MethodPath("\"IncluirPedido\"", {}), "", OneDataSet},
      {cacheId, [](auto& p) { EXPECT_EQ(p.IncluirPedido_Cache(nullptr).CacheId(), "17"); }, "POST",
       MethodPath("\"IncluirPedido\"", {}), "cache=true", "null"},
      {R"({"result":[null]})", [](auto& p) { EXPECT_EQ(p.RetornaCapaPedidoCliente("E", "35-209"), nullptr); }, "GET",
       MethodPath("RetornaCapaPedidoCliente", {"E", "35-209"}), "", ""},
      {cacheId, [](auto& p) { EXPECT_EQ(p.RetornaCapaPedidoCliente_Cache("E", "I").CacheId(), "17"); }, "GET",
       MethodPath("RetornaCapaPedidoCliente", {"E", "I"}), "cache=true", ""},
      {R"({"result":[]})", [](auto& p) { p.AtualizarValidade("12", "31/12/2025"); }, "GET",
       MethodPath("AtualizarValidade", {"12", "31/12/2025"}), "", ""},
      {datasets, [](auto& p) { EXPECT_NE(p.RetornaEndereco("E", "01001-000"), nullptr); }, "GET",
       MethodPath("RetornaEndereco", {"E", "01001-000"}), "", ""},
      {cacheId, [](auto& p) { EXPECT_EQ(p.RetornaEndereco_Cache("E", "C", "f=2").CacheId(), "17"); }, "GET",
       MethodPath("RetornaEndereco", {"E", "C"}), "f=2&cache=true", ""},
      {R"({"result":[true]})", [](auto& p) { EXPECT_TRUE(p.ValidarCpf("529.982.247-25")); }, "GET",
       MethodPath("ValidarCpf", {"529.982.247-25"}), "", ""},
      {R"({"result":[false]})", [](auto& p) { EXPECT_FALSE(p.ValidaCNPJ("11111111111111")); }, "GET",
       MethodPath("ValidaCNPJ", {"11111111111111"}), "", ""},
      {datasets, [](auto& p) { EXPECT_NE(p.SelectCloud("SELECT * FROM M00 WHERE M00_FANT='a/b?'"), nullptr); }, "GET",
       MethodPath("SelectCloud", {"SELECT * FROM M00 WHERE M00_FANT='a/b?'"}), "", ""},
      {cacheId, [](auto& p) { EXPECT_EQ(p.SelectCloud_Cache("SELECT 1").CacheId(), "17"); }, "GET",
       MethodPath("SelectCloud", {"SELECT 1"}), "cache=true", ""},
      {R"({"result":[true]})", [](auto& p) { EXPECT_TRUE(p.ExecuteCloud("DELETE FROM X")); }, "GET",
       MethodPath("ExecuteCloud", {"DELETE FROM X"}), "", ""},
      {R"({"result":[true]})",
       [](auto& p) {
         auto* image = new TJsonObject;  // the command's once handed over
         image->SetString("foto", "iVBORw0KGgo=");
         EXPECT_TRUE(p.UpdateImagem(image, "47218365000150", "LOGO"));
       },
       "POST", MethodPath("\"UpdateImagem\"", {"47218365000150", "LOGO"}), "", R"({"foto":"iVBORw0KGgo="})"},
  };
  // The answer is set before the call, because the call waits for it. The request is read back
  // afterwards and compared piece by piece.
  for (const Case& c : cases) {
    Peer.Answer("200 OK", c.answer);
    c.call(proxy);
    const test::TLoggedRequest r = Peer.Last();
    const std::string name = c.segments[3];
    EXPECT_EQ(r.Method, c.method) << name;
    EXPECT_EQ(r.Segments, c.segments) << name;
    EXPECT_EQ(r.Query, c.query) << name;
    EXPECT_EQ(r.Body, c.body) << name;
  }
  // One request for each case: no operation sends anything beyond its own call.
  EXPECT_EQ(Peer.Requests().size(), std::size(cases));
}

TEST_F(ServerMethodsPeer, WithoutInstanceOwnershipObjectsStayTheCallers) {
  // With false as the second argument the proxy frees neither inputs nor answers, so each returned
  // pointer has to be taken over by the caller, here by a unique_ptr.
  TServerMethods1Client proxy(Connection, false);
  EXPECT_FALSE(proxy.InstanceOwner());
  Peer.Answer("200 OK", R"({"result":[)" + OneDataSet + "]}");
  // Only lent through get(). If the proxy freed it, the Count below would read a dead object and
  // the unique_ptr would free it a second time.
  auto input = ListOfOne();
  std::unique_ptr<TFDJSONDataSets> answer(proxy.IncluirPedido(input.get()));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->Items(0)->RecordCount(), 2);
  EXPECT_EQ(input->Count(), 1);  // still alive and whole
  // A second call on the same proxy, made while the first answer is still held, so that a proxy
  // freeing its earlier result would be noticed on the next line.
  std::unique_ptr<TFDJSONDataSets> again(proxy.SelectCloud("SELECT 1"));
  EXPECT_EQ(answer->Items(0)->FieldByName("A")->AsString(), "x");  // not freed by the next execution

  Peer.Answer("200 OK", R"({"result":[true]})");
  // The object lives on the stack, so the call works only if the proxy really leaves it alone.
  // Having no members, it is sent as "{}".
  TJsonObject image;
  EXPECT_TRUE(proxy.UpdateImagem(&image, "E", "T"));
  EXPECT_EQ(Peer.Last().Body, "{}");
}

TEST(ServerMethodsMetaData, ReturnValuesComeLastAndCachedOnesAreIdentifiers) {
  // AtualizarValidade is absent from this list because it returns nothing: its last entry is an
  // ordinary input and would fail the checks on the return value. Its size is checked separately
  // below.
  const std::span<const TDSRestParameterMetaData> tables[] = {TServerMethods1_EchoString,
                                                              TServerMethods1_ReverseString,
                                                              TServerMethods1_RetornaGrid,
                                                              TServerMethods1_RetornaGrid_Cache,
                                                              TServerMethods1_IncluirPedido,
                                                              TServerMethods1_IncluirPedido_Cache,
                                                              TServerMethods1_RetornaCapaPedidoCliente,
                                                              TServerMethods1_RetornaCapaPedidoCliente_Cache,
                                                              TServerMethods1_RetornaEndereco,
                                                              TServerMethods1_RetornaEndereco_Cache,
                                                              TServerMethods1_ValidarCpf,
                                                              TServerMethods1_ValidaCNPJ,
                                                              TServerMethods1_SelectCloud,
                                                              TServerMethods1_SelectCloud_Cache,
                                                              TServerMethods1_ExecuteCloud,
                                                              TServerMethods1_UpdateImagem};
  // The last entry of each table describes the return value and is told by its empty name and by
  // direction 4; the entries before it are inputs with direction 1. The loop condition i + 1 <
  // size leaves out that last entry and cannot wrap around on an empty table.
  for (const auto& table : tables) {
    const TDSRestParameterMetaData& last = table.back();
    EXPECT_EQ(last.Name, "");
    EXPECT_EQ(last.Direction, 4);
    for (size_t i = 0; i + 1 < table.size(); ++i) EXPECT_EQ(table[i].Direction, 1);
  }
  using Table = std::span<const TDSRestParameterMetaData>;
  // A cached call returns the identifier of the stored answer, so its return value is described as
  // a String, where the plain SelectCloud has TFDJSONDataSets.
  for (const Table table : {Table(TServerMethods1_SelectCloud_Cache), Table(TServerMethods1_RetornaGrid_Cache)}) {
    EXPECT_EQ(table.back().DataType, 26);
    EXPECT_EQ(table.back().TypeName, "String");
  }
  EXPECT_EQ(std::size(TServerMethods1_AtualizarValidade), 2u);  // no return value
  EXPECT_EQ(TServerMethods1_UpdateImagem[0].TypeName, "TJSONObject");
  EXPECT_EQ(TServerMethods1_SelectCloud[1].TypeName, "TFDJSONDataSets");
  EXPECT_EQ(TServerMethods1_ValidaCNPJ[1].DataType, 4);
}

// --- SelectMemTable ------------------------------------------------------------------

// A table that held an earlier answer.
void FillWithEarlierRows(TFDMemTable& Table) {
  // The table is closed and its columns cleared before the new one is defined, and opened only
  // after that. The posted row gives the failure tests both a column and data that must disappear.
  Table.Close();
  Table.ClearDataFields();
  Table.FieldDefs().Add("OLD", ftString, 10);
  Table.Open();
  Table.Append();
  Table.FieldByName("OLD")->SetAsString("earlier");
  Table.Post();
}

// Each case starts with a table that is open and filled, so finding it closed and without columns
// shows that the failure itself cleared it. The causes range from HTTP errors to answers that
// arrive with status 200 but do not hold exactly one readable dataset.
TEST_F(ServerMethodsPeer, EveryFailureEndsWithTheTableClosedAndWithoutColumns) {
  const struct {
    std::string status, body, what;
  } cases[] = {
      {"200 OK", R"({"result":[[]]})", "no dataset"},
      {"200 OK", R"({"result":[)" + OneDataSet.substr(0, OneDataSet.size() - 1) + "," + OneDataSet.substr(1) + "]}",
       "two datasets"},
      {"200 OK", R"({"result":[null]})", "a null answer"},
      {"500 Internal Server Error", R"({"error":"no such table: VOQ_SADx"})", "an error answer"},
      {"503 Service Unavailable", "", "an HTTP error"},
      {"200 OK", R"({"result":[[{"fields":[{"name":"A","type":"ftString"}],"rows":[["x"]]})", "malformed JSON"},
      {"200 OK", R"({"result":[[{"fields":[{"name":"A","type":"ftText"}],"rows":[]}]]})", "an unknown type"},
      {"200 OK", R"({"result":["17"]})", "a text"},
  };
  for (const auto& c : cases) {
    TFDMemTable table;
    FillWithEarlierRows(table);
    Peer.Answer(c.status, c.body);
    EXPECT_FALSE(SelectMemTable(Connection, "SELECT 1", table)) << c.what;
    EXPECT_FALSE(table.Active()) << c.what;
    EXPECT_EQ(table.FieldCount(), 0) << c.what;
    // The proxy must be gone after a failure as well as after a success.
    EXPECT_EQ(ClientREST, nullptr);
  }
  // Each failure came after a single request, so nothing was retried.
  EXPECT_EQ(Peer.Requests().size(), std::size(cases));

  // From here the connection points at a port that refuses it, the case in which no answer arrives
  // at all.
  test::RefusingPort down;
  Connection.SetPort(down.Port);
  TFDMemTable table;
  FillWithEarlierRows(table);
  EXPECT_FALSE(SelectMemTable(Connection, "SELECT 1", table));
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(table.FieldCount(), 0);
  // With no columns left, asking for the first one throws, so code that ignores the false result
  // meets an exception and not an old value.
  EXPECT_THROW(table.Fields(0), EListError);  // what the version check meets
  EXPECT_FALSE(ExecuteSQL(Connection, "DELETE FROM M00"));
}

// A peer inside the test that notes which proxy is in ClientREST while each
// request is on its way, and answers one empty dataset.
class ProxyWatcher {
public:
  // Binds to the loopback address, then asks the socket for the port it got, which the test passes
  // to its connection. The thread starts last, when the listening socket is ready for it.
  ProxyWatcher() {
    FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = test::LoopbackAddress();
    socklen_t len = sizeof a;
    bind(FListener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(FListener, 4);
    getsockname(FListener, reinterpret_cast<sockaddr*>(&a), &len);
    Port = ntohs(a.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~ProxyWatcher() {
    // Shutting the socket down makes the waiting accept fail, which ends the loop in Serve;
    // without it join would wait forever. The descriptor is closed only after the join, so the
    // thread never uses a number that may already belong to something else.
    shutdown(FListener, SHUT_RDWR);
    FThread.join();
    close(FListener);
  }
  int Port = 0;
  // Filled by the serving thread and read by the test once its calls have returned. There is no
  // lock; each entry is added before the answer to its request is sent.
  std::vector<const void*> Seen;

private:
  // Serves one connection at a time until accept fails, and closes each one in the loop's own
  // step.
  void Serve() {
    for (int fd; (fd = accept(FListener, nullptr, nullptr)) >= 0; close(fd)) {
      std::string request;
      char buffer[4096];
      // A request may arrive in several pieces, so it is gathered up to the blank line that ends
      // the headers. The queries made here are GETs without a body, so nothing follows it. An
      // early end of the connection leaves the loop too.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      // The caller is still waiting for its answer at this point, so this is the proxy in use for
      // the request.
      Seen.push_back(ClientREST.get());
      const std::string body = R"({"result":[[{"fields":[{"name":"N","type":"ftInteger"}],"rows":[]}]]})";
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      // MSG_NOSIGNAL turns a connection closed by the other side into an error result, where the
      // signal would end the whole test program.
      send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
  }
  int FListener = -1;
  std::thread FThread;
};

// ClientREST is null before, between and after the calls and set during each of them. The two
// addresses are not compared with each other, since a second proxy may be placed where the first
// one was.
TEST(SelectMemTable, EachCallHasAProxyOfItsOwnAndNoneIsLeftBetweenCalls) {
  ProxyWatcher watcher;
  TDSRestConnection connection;
  connection.SetHost("127.0.0.1");
  connection.SetPort(watcher.Port);
  TFDMemTable table;
  EXPECT_EQ(ClientREST, nullptr);
  EXPECT_TRUE(SelectMemTable(connection, "SELECT 1", table));
  EXPECT_EQ(ClientREST, nullptr);
  EXPECT_TRUE(SelectMemTable(connection, "SELECT 2", table));
  EXPECT_EQ(ClientREST, nullptr);
  // Stops here if a request is missing, because the next lines index both entries.
  ASSERT_EQ(watcher.Seen.size(), 2u);
  EXPECT_NE(watcher.Seen[0], nullptr);
  EXPECT_NE(watcher.Seen[1], nullptr);
  // An answer without rows leaves the table open on its columns.
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.FieldCount(), 1);
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_TRUE(table.Eof());
}

// --- Against the cloud server ------------------------------------------------------------

class ServerMethodsCloud : public ::testing::Test {
protected:
  // The server has to be started before its port is read: it is given port "0", which lets the
  // system choose a free one.
  void SetUp() override {
    Server.Start();
    Connection.SetHost("127.0.0.1");
    Connection.SetPort(Server.Port());
  }
  // Walks the table from its first row to its end and leaves it there, so a caller that needs a
  // current row afterwards has to move back.
  std::vector<std::string> Column(TFDMemTable& Table, const std::string& Name) {
    std::vector<std::string> values;
    for (Table.First(); !Table.Eof(); Table.Next()) values.push_back(Table.FieldByName(Name)->AsString());
    return values;
  }
  // Declared before the connection, so it is destroyed after it and outlives the client that talks
  // to it.
  TCloudServer Server{test::DemoDatabase(), "127.0.0.1", "0"};
  TDSRestConnection Connection;
};

TEST_F(ServerMethodsCloud, TheApplicationsQueriesGiveTheColumnsItReads) {
  TFDMemTable table;
  ASSERT_TRUE(SelectMemTable(
      Connection,
      "SELECT AP_CONTEUDO_INT,AP_CONTEUDO_STR,AP_DESCR from VOQ_SADp WHERE AP_PARAMETRO=" + Quoted("P_VERATU"), table));
  EXPECT_EQ(table.Fields(0)->AsInteger(), 5);
  // Only the start of the address is checked, so the demo data may change the rest.
  EXPECT_TRUE(table.Fields(1)->AsString().starts_with("https://"));
  EXPECT_EQ(table.Fields(2)->AsString(), "VERSÃO:  1.2.3 - 09/09/2025 - 16:16h");

  ASSERT_TRUE(SelectMemTable(
      Connection, "SELECT * FROM VOQ_SADu WHERE AU_EMAIL =" + Quoted("contador@escritorioexemplo.com.br"), table));
  EXPECT_EQ(Column(table, "AU_CNPJ"), (std::vector<std::string>{Bakery, Market}));
  // The apostrophe would end the SQL text early if Quoted did not treat it. An open table without
  // rows shows that the statement was accepted and simply matched nobody, which is different from
  // a failure.
  ASSERT_TRUE(SelectMemTable(Connection, "SELECT * FROM VOQ_SADu WHERE AU_EMAIL =" + Quoted("o'brien@x.com"), table));
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.RecordCount(), 0);

  // The alias gives this list the same column name as the query by e-mail above, so both can be
  // read in the same way.
  ASSERT_TRUE(
      SelectMemTable(Connection, "SELECT AD_CNPJ AS AU_CNPJ FROM VOQ_SAD GROUP BY AD_CNPJ ORDER BY AD_CNPJ", table));
  EXPECT_EQ(Column(table, "AU_CNPJ"), (std::vector<std::string>{Bakery, Market, Wholesale}));

  // The number "xx" matches no shop and must not disturb the other one in the list.
  ASSERT_TRUE(SelectMemTable(Connection,
                             "SELECT M00_FANT,M00_CNPJ FROM M00 where M00_CNPJ IN(" + Quoted("xx") + "," +
                                 Quoted(Bakery) + ")  GROUP BY M00_FANT,M00_CNPJ",
                             table));
  EXPECT_EQ(Column(table, "M00_FANT"), std::vector<std::string>{"Padaria São João"});
  EXPECT_EQ(Column(table, "M00_CNPJ"), std::vector<std::string>{Bakery});

  ASSERT_TRUE(SelectMemTable(Connection,
                             "SELECT COUNT(*) AS QuantidadeDeRegistros FROM VOQ_SAD where AD_CNPJ=" + Quoted(Market) +
                                 " AND AD_DATA=" + Quoted("2102"),
                             table));
  // The same count is read as a number and as text, since a count comes back as an ordinary
  // column.
  EXPECT_EQ(table.Fields(0)->AsInteger(), 18);
  EXPECT_EQ(table.Fields(0)->AsString(), "18");

  ASSERT_TRUE(SelectMemTable(Connection, MonthQuery(Bakery, "2101"), table));
  EXPECT_EQ(table.RecordCount(), 26);
  for (const char* name : {"LANC", "AD_CNPJ", "AD_DATA", "AD_VALOR", "AD_NUMERO", "AD_XML", "AD_BAIXADO", "AD_ID",
                           "AD_NUMEROCFE", "AD_SERIE", "AD_TIPO", "AD_EMISSAO", "X_NUMERO"})
    EXPECT_NE(table.FindField(name), nullptr) << name;
  for (table.First(); !table.Eof(); table.Next()) {
    const std::string number = table.FieldByName("AD_NUMERO")->AsString();
    // The six characters starting sixteen from the end: in a text of 47 characters these are
    // positions 31 to 36, counted from zero. A text shorter than sixteen would make substr throw.
    EXPECT_EQ(table.FieldByName("X_NUMERO")->AsString(), number.substr(number.size() - 16, 6));
    // As a number it must equal AD_NUMEROCFE, whatever leading zeros either text has: "000007" and
    // "7" both give 7.
    EXPECT_EQ(table.FieldByName("X_NUMERO")->AsInteger(), std::stoi(table.FieldByName("AD_NUMEROCFE")->AsString()));
    EXPECT_GT(table.FieldByName("AD_VALOR")->AsFloat(), 0);
  }

  ASSERT_TRUE(SelectMemTable(Connection, ReportQuery(Wholesale, "2101"), table));
  // The rows must be in the order of the numbers, not of their texts. With 9 and 10 the two
  // differ, because "10" sorts before "9" as text. The second check makes sure that the month
  // holds such a pair; otherwise the first would pass under either order.
  std::vector<int> numbers;
  for (const std::string& n : Column(table, "AD_NUMEROCFE")) numbers.push_back(std::stoi(n));
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  const std::vector<std::string> texts = Column(table, "AD_NUMEROCFE");
  EXPECT_FALSE(std::is_sorted(texts.begin(), texts.end()));  // the month crosses a power of ten
  EXPECT_EQ(table.FindField("X_NUMERO"), nullptr);

  // A server error is a failure too.
  EXPECT_FALSE(SelectMemTable(Connection, "SELECT * FROM VOQ_SADx", table));
  // The columns of the successful query before it are gone too, so a failure cannot be mistaken
  // for its result.
  EXPECT_EQ(table.FieldCount(), 0);
}

TEST_F(ServerMethodsCloud, StoredDocumentsArriveByteForByte) {
  TFDMemTable table;
  // Opened as binary so that the documents are written without any change to their line ends.
  std::ofstream out(test::DemoFolder().File("blobs.bin"), std::ios::binary);
  for (const std::string& cnpj : {Bakery, Market, Wholesale}) {
    // The sort order must stay the same as in the Python query below, because the two sides are
    // compared by position and nothing in the file says which document is which.
    ASSERT_TRUE(SelectMemTable(Connection,
                               "SELECT * FROM VOQ_SAD where AD_CNPJ=" + Quoted(cnpj) +
                                   " AND AD_DATA='2102' order by CAST(AD_NUMEROCFE AS INT), LANC",
                               table));
    for (table.First(); !table.Eof(); table.Next()) {
      const std::string bytes = table.FieldByName("AD_XML")->AsString();
      // Each document is preceded by its length and a line end, so documents that contain line
      // ends themselves can still be told apart.
      out << bytes.size() << '\n' << bytes;
    }
  }
  // Closing writes out what is still buffered; Python opens the file next and would otherwise find
  // it short.
  out.close();
  // Reads the documents straight from the database, past the server and the proxy, and compares
  // them one by one with the file. SQLite may return text or bytes, so text is encoded as UTF-8
  // first. The last line also checks that the file ends where the database does, which catches
  // documents too many.
  const std::string oracle = R"PY(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
data = open(sys.argv[2], "rb").read()
pos = 0
for cnpj in sys.argv[3:]:
    for (xml,) in db.execute("SELECT AD_XML FROM VOQ_SAD WHERE AD_CNPJ=? AND AD_DATA='2102' "
                             "ORDER BY CAST(AD_NUMEROCFE AS INT), LANC", (cnpj,)):
        xml = xml.encode() if isinstance(xml, str) else xml
        nl = data.index(b"\n", pos)
        size = int(data[pos:nl])
        got = data[nl + 1:nl + 1 + size]
        pos = nl + 1 + size
        if got != xml:
            sys.exit(print("differs for", cnpj))
print("OK" if pos == len(data) else "extra bytes")
)PY";
  // The arguments are the database, the file and then the shops in the order they were written
  // above. On a difference the output names the shop in place of "OK".
  EXPECT_EQ(test::RunPython(oracle,
                            {test::DemoDatabasePath(), test::DemoFolder().File("blobs.bin"), Bakery, Market, Wholesale})
                .Output,
            "OK\n");
}

TEST_F(ServerMethodsCloud, CalculatedFieldsStayWithTheTable) {
  TFDMemTable table;
  // Defined before the query and marked as calculated, so it is the table's own column and not
  // part of an answer.
  table.FieldDefs().Add("virtualData", ftString, 10, fkCalculated);
  // Turns a date such as "20210131" into "31/01/2021". A text shorter than six characters would
  // make substr throw, so each row needs a full date.
  table.OnCalcFields = [](TFDMemTable& t) {
    const std::string d = t.FieldByName("AD_EMISSAO")->AsString();
    t.FieldByName("virtualData")->SetAsString(d.substr(6, 2) + "/" + d.substr(4, 2) + "/" + d.substr(0, 4));
  };
  ASSERT_TRUE(SelectMemTable(Connection, ReportQuery(Market, "2101"), table));
  // Read without moving first: after the query the table stands on a row of the answer.
  const std::string issued = table.FieldByName("AD_EMISSAO")->AsString();
  EXPECT_EQ(table.FieldByName("virtualData")->AsString(),
            issued.substr(6, 2) + "/" + issued.substr(4, 2) + "/" + issued.substr(0, 4));
  EXPECT_FALSE(SelectMemTable(Connection, "SELECT * FROM nothing", table));
  // The failure takes away the columns of the answer but not the calculated one, so one column is
  // left here where the tests above find none.
  EXPECT_EQ(table.FieldCount(), 1);
  EXPECT_EQ(table.Fields(0)->FieldName(), "virtualData");
  table.OnCalcFields = nullptr;
}

}  // namespace
}  // namespace quil
