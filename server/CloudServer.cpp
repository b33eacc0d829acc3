#include "server/CloudServer.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "foundation/Codecs.h"
#include "foundation/Utf8.h"
#include "net/TcpSocket.h"
#include "server/CloudJson.h"

namespace quil {

namespace {

constexpr int RequestTimeout = 15000;       // ms for each line or body of a request
constexpr int MaxRequestLine = 4 << 20;     // long SQL texts travel in the path
constexpr int64_t MaxRequestBody = 16 << 20;

// The methods of the application server's interface that this stand-in
// does not carry out.
constexpr std::string_view NotOffered[] = {"RetornaGrid",      "IncluirPedido",   "RetornaCapaPedidoCliente",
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

std::string_view ReasonPhrase(int Status) {
  switch (Status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    default: return "Internal Server Error";
  }
}

}  // namespace

TCloudAnswer AnswerRequest(TCloudDatabase& Db, std::string_view Target) {
  std::string_view path = Target.substr(0, Target.find('?'));
  if (const size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    const size_t slash = path.find('/', scheme + 3);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  if (!path.starts_with(CloudMethodsPath))
    return Error(404, "No server method at " + std::string(path));
  std::vector<std::string> segments = Segments(path.substr(CloudMethodsPath.size()));
  std::string method = segments.front();
  if (method.size() >= 2 && method.front() == '"' && method.back() == '"') method = method.substr(1, method.size() - 2);
  const std::vector<std::string> args(segments.begin() + 1, segments.end());
  const std::string qualified = "TServerMethods1." + method;

  if (SameText(method, "EchoString") || SameText(method, "ReverseString") || SameText(method, "SelectCloud")) {
    if (args.size() != 1) return Error(500, qualified + " takes 1 argument, " + std::to_string(args.size()) + " given");
    const std::string& arg = args.front();
    if (SameText(method, "EchoString")) return {200, TextResult(arg)};
    if (SameText(method, "ReverseString")) return {200, TextResult(Reversed(arg))};
    try {
      return {200, DataSetResult(Db.Select(arg))};
    } catch (const std::exception& e) {
      return Error(500, e.what());
    }
  }
  for (const std::string_view known : NotOffered)
    if (SameText(method, known)) return Error(500, qualified + " is not offered by this server");
  return Error(500, "Unknown server method " + qualified);
}

TCloudServer::TCloudServer(TCloudDatabase& Db, std::string ListenIP, std::string Port)
    : FDb(Db), FListenIP(std::move(ListenIP)), FPortText(std::move(Port)) {}

TCloudServer::~TCloudServer() { Stop(); }

void TCloudServer::Start() {
  if (FThread.joinable()) return;
  FListener = std::make_unique<TTCPBlockSocket>();
  FListener->EnableReuse(true);
  FListener->Bind(FListenIP, FPortText);
  if (FListener->LastError() == 0) FListener->Listen();
  if (FListener->LastError() != 0) {
    const std::string message = "Cannot listen on " + FListenIP + ":" + FPortText + ": " + FListener->LastErrorDesc();
    FListener.reset();
    throw ECloudServerError(message);
  }
  FPort = FListener->GetLocalSinPort();
  FStopping = false;
  FThread = std::thread([this] { Serve(); });
}

void TCloudServer::Stop() {
  FStopping = true;
  if (FThread.joinable()) FThread.join();
  FListener.reset();
}

void TCloudServer::Serve() {
  while (!FStopping) {
    // A short wait keeps Stop prompt without closing the socket under Accept.
    if (!FListener->CanRead(100)) continue;
    const TSocket socket = FListener->Accept();
    if (FListener->LastError() != 0 || socket == INVALID_SOCKET) continue;
    TTCPBlockSocket peer;
    peer.SetSocket(socket);
    peer.SetMaxLineLength(MaxRequestLine);
    try {
      Answer(peer);
    } catch (const std::exception&) {
      // A broken connection ends that request only.
    }
    peer.CloseSocket();
  }
}

void TCloudServer::Answer(TTCPBlockSocket& Peer) {
  const std::string requestLine = Peer.RecvString(RequestTimeout);
  if (Peer.LastError() != 0) return;
  int64_t bodyLength = 0;
  while (true) {
    const std::string header = Peer.RecvString(RequestTimeout);
    if (Peer.LastError() != 0) return;
    if (header.empty()) break;
    const size_t colon = header.find(':');
    if (colon != std::string::npos && SameText(Trim(header.substr(0, colon)), "Content-Length")) {
      const std::string value = Trim(header.substr(colon + 1));
      std::from_chars(value.data(), value.data() + value.size(), bodyLength);
    }
  }
  // Bodies are not read by any method served here; they are drained so the
  // client sees its request taken.
  if (bodyLength > 0 && bodyLength <= MaxRequestBody) Peer.RecvBufferStr(static_cast<int>(bodyLength), RequestTimeout);

  const size_t firstBlank = requestLine.find(' ');
  const size_t secondBlank = requestLine.find(' ', firstBlank == std::string::npos ? 0 : firstBlank + 1);
  TCloudAnswer answer;
  std::string target;
  if (firstBlank == std::string::npos || secondBlank == std::string::npos ||
      !requestLine.substr(secondBlank + 1).starts_with("HTTP/")) {
    answer = Error(400, "Not an HTTP request");
  } else {
    target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    answer = AnswerRequest(FDb, target);
  }
  Peer.SendString("HTTP/1.1 " + std::to_string(answer.Status) + " " + std::string(ReasonPhrase(answer.Status)) +
                  "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                  std::to_string(answer.Body.size()) + "\r\nConnection: close\r\n\r\n" + answer.Body);
  if (OnLog) OnLog(requestLine.substr(0, firstBlank) + " " + DecodeURL(target) + " -> " + std::to_string(answer.Status));
}

}  // namespace quil
