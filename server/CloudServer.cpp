#include "server/CloudServer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Utf8.h"
#include "server/CloudJson.h"

namespace quil {

namespace {

using Clock = THttpClock;

constexpr std::string_view JsonType = "application/json; charset=utf-8";

Clock::time_point After(int Milliseconds) {
  return Milliseconds > 0 ? Clock::now() + std::chrono::milliseconds(Milliseconds) : Clock::time_point::max();
}

// The methods of the application server's interface that this stand-in
// does not carry out.
constexpr std::string_view NotOffered[] = {"RetornaGrid",       "IncluirPedido",   "RetornaCapaPedidoCliente",
                                           "AtualizarValidade", "RetornaEndereco", "ValidarCpf",
                                           "ValidaCNPJ",        "ExecuteCloud",    "UpdateImagem"};

TCloudAnswer Error(int Status, std::string_view Message) { return {Status, ErrorEnvelope(Message)}; }

std::string Reversed(std::string_view Text) {
  std::u32string chars = Utf8ToU32(Text);
  std::reverse(chars.begin(), chars.end());
  return U32ToUtf8(chars);
}

std::vector<std::string> Segments(std::string_view Path) {
  std::vector<std::string> segments;
  size_t start = 0;
  while (true) {
    const size_t slash = Path.find('/', start);
    segments.push_back(DecodeURL(Path.substr(start, slash == std::string_view::npos ? slash : slash - start)));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

// The answer to a request target: a status and its body, or the rows of a
// query to be written as they go out, with the size they will take.
struct TPrepared {
  TPrepared(TCloudAnswer Whole) : Answer(std::move(Whole)) {}
  TPrepared(std::unique_ptr<TCloudDataSet> Rows, int64_t RowsSize)
      : Answer{200, {}}, Data(std::move(Rows)), Size(RowsSize) {}
  TCloudAnswer Answer;
  std::unique_ptr<TCloudDataSet> Data;
  int64_t Size = 0;
};

TPrepared Prepare(TCloudDatabase& Db, std::string_view Target, Clock::time_point Deadline,
                  const std::atomic<bool>* Cancel, TByteBudget::TClient* Client) {
  std::string_view path = Target.substr(0, Target.find('?'));
  if (const size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    const size_t slash = path.find('/', scheme + 3);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  if (!path.starts_with(CloudMethodsPath)) return Error(404, "No server method at " + std::string(path));
  std::vector<std::string> segments = Segments(path.substr(CloudMethodsPath.size()));
  std::string method = segments.front();
  if (method.size() >= 2 && method.front() == '"' && method.back() == '"') method = method.substr(1, method.size() - 2);
  const std::vector<std::string> args(segments.begin() + 1, segments.end());
  const std::string qualified = "TServerMethods1." + method;

  if (SameText(method, "EchoString") || SameText(method, "ReverseString") || SameText(method, "SelectCloud")) {
    if (args.size() != 1) return Error(500, qualified + " takes 1 argument, " + std::to_string(args.size()) + " given");
    const std::string& arg = args.front();
    if (SameText(method, "EchoString")) return TCloudAnswer{200, TextResult(arg)};
    if (SameText(method, "ReverseString")) return TCloudAnswer{200, TextResult(Reversed(arg))};
    try {
      auto data = std::make_unique<TCloudDataSet>(Db.Select(arg, Deadline, Cancel, Client));
      // Counted as it will be sent, before anything is: past the limit the
      // client gets the error rather than half an answer.
      const int64_t size = WriteDataSetResult(*data, nullptr);
      if (size > Db.AnswerLimit())
        return Error(500, "The answer holds more than " + std::to_string(Db.AnswerLimit()) + " bytes");
      return TPrepared(std::move(data), size);
    } catch (const ECloudDatabaseBusy& e) {
      return Error(503, e.what());
    } catch (const std::exception& e) {
      return Error(500, e.what());
    }
  }
  for (const std::string_view known : NotOffered)
    if (SameText(method, known)) return Error(500, qualified + " is not offered by this server");
  return Error(500, "Unknown server method " + qualified);
}

// Thrown from the answer's writer when the client stopped taking it.
struct TAnswerCut {};

}  // namespace

TCloudAnswer AnswerRequest(TCloudDatabase& Db, std::string_view Target) {
  TPrepared prepared = Prepare(Db, Target, After(Db.TimeLimit()), nullptr, nullptr);
  if (prepared.Data) prepared.Answer.Body = DataSetResult(*prepared.Data);
  return prepared.Answer;
}

TCloudServer::TCloudServer(TCloudDatabase& Db, std::string ListenIP, std::string Port)
    : FDb(Db),
      FHttp(
          std::move(ListenIP), std::move(Port), [this](THttpExchange& Exchange) { Answer(Exchange); },
          [](int, std::string_view Message) {
            return std::pair<std::string, std::string>(JsonType, ErrorEnvelope(Message));
          }) {
  // Bodies are read by no method served here.
  FHttp.SetKeepBodies(false);
  FHttp.OnLog = [this](const std::string& Line) {
    if (OnLog) OnLog(Line);
  };
}

TCloudServer::~TCloudServer() { Stop(); }

void TCloudServer::Start() {
  try {
    FHttp.Start();
  } catch (const EHttpServerError& e) {
    throw ECloudServerError(e.what());
  }
}

void TCloudServer::Answer(THttpExchange& Exchange) {
  const std::string& target = Exchange.Request().Target;
  Exchange.SetLogTarget(DecodeURL(target));
  // The query runs within the time limit; its answer then goes out while
  // the client takes it at the least rate, however long that takes, held
  // meanwhile in the memory budget for this client.
  TPrepared prepared = Prepare(FDb, target, After(FDb.TimeLimit()), &Exchange.Stopping(), &Exchange.Client());
  const int status = prepared.Answer.Status;
  if (!prepared.Data) {
    Exchange.Answer(status, JsonType, prepared.Answer.Body);
    return;
  }
  if (!Exchange.Begin(status, JsonType, prepared.Size)) return;
  try {
    WriteDataSetResult(*prepared.Data, [&](std::string_view Text) {
      if (!Exchange.Write(Text)) throw TAnswerCut{};
    });
  } catch (const TAnswerCut&) {
  }
  Exchange.End();
}

}  // namespace quil
