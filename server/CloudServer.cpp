#include "server/CloudServer.h"

#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Utf8.h"
#include "net/socket/TcpSocket.h"
#include "server/CloudJson.h"

namespace quil {

namespace {

constexpr int MaxRequestLine = 4 << 20;   // long SQL texts travel in the path
constexpr int MaxHeaderBytes = 64 << 10;  // every header line together
constexpr int64_t MaxRequestBody = 16 << 20;
constexpr size_t AnswerPiece = 64 << 10;

using Clock = std::chrono::steady_clock;

// Milliseconds left until Deadline, 0 once it has passed.
int Left(Clock::time_point Deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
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

std::string_view ReasonPhrase(int Status) {
  switch (Status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Internal Server Error";
  }
}

}  // namespace

TCloudAnswer AnswerRequest(TCloudDatabase& Db, std::string_view Target) {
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
  const int timeout = FRequestTimeout;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
  // Every wait counts against the one deadline of the request, however the
  // client spreads its bytes.
  Peer.SetInterPacketTimeout(false);
  Peer.SetMaxLineLength(MaxRequestLine + MaxHeaderBytes);
  Peer.SetSendTimeout(timeout);
  Peer.SetNonblockSendTimeout(timeout);

  // Refuses a request whose rest is not read: the client still sees the
  // answer, as the connection is closed only once it has stopped sending.
  auto refuse = [&](int Status, std::string Message) {
    Send(Peer, Error(Status, Message));
    ::shutdown(Peer.Socket(), SHUT_WR);
    while (Peer.LastError() == 0 && Left(deadline) > 0) Peer.RecvPacket(Left(deadline));
    if (OnLog) OnLog(std::string(ReasonPhrase(Status)) + " -> " + std::to_string(Status));
  };

  const std::string requestLine = Peer.RecvString(Left(deadline));
  if (Peer.LastError() == WSAENOBUFS || requestLine.size() > MaxRequestLine)
    return refuse(414, "The request line holds more than " + std::to_string(MaxRequestLine) + " bytes");
  if (Peer.LastError() != 0) return;
  int64_t bodyLength = 0;
  size_t headerBytes = 0;
  while (true) {
    const std::string header = Peer.RecvString(Left(deadline));
    headerBytes += header.size() + 2;
    if (Peer.LastError() == WSAENOBUFS || headerBytes > MaxHeaderBytes)
      return refuse(431, "The request headers hold more than " + std::to_string(MaxHeaderBytes) + " bytes");
    if (Peer.LastError() != 0) return;
    if (header.empty()) break;
    const size_t colon = header.find(':');
    if (colon != std::string::npos && SameText(Trim(header.substr(0, colon)), "Content-Length")) {
      const std::string value = Trim(header.substr(colon + 1));
      std::from_chars(value.data(), value.data() + value.size(), bodyLength);
    }
  }
  if (bodyLength > MaxRequestBody)
    return refuse(413, "The request body holds more than " + std::to_string(MaxRequestBody) + " bytes");
  // Bodies are not read by any method served here; they are drained so the
  // client sees its request taken.
  if (bodyLength > 0) {
    Peer.RecvBufferStr(static_cast<int>(bodyLength), Left(deadline));
    if (Peer.LastError() != 0) return;
  }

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
  Send(Peer, answer);
  if (OnLog)
    OnLog(requestLine.substr(0, firstBlank) + " " + DecodeURL(target) + " -> " + std::to_string(answer.Status));
}

void TCloudServer::Send(TTCPBlockSocket& Peer, const TCloudAnswer& Answer) {
  const std::string reply =
      "HTTP/1.1 " + std::to_string(Answer.Status) + " " + std::string(ReasonPhrase(Answer.Status)) +
      "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(Answer.Body.size()) +
      "\r\nConnection: close\r\n\r\n" + Answer.Body;
  // Each piece must leave within the time-out, the whole within four.
  const Clock::time_point deadline = Clock::now() + 4 * std::chrono::milliseconds(FRequestTimeout.load());
  for (size_t at = 0; at < reply.size(); at += AnswerPiece) {
    if (Left(deadline) == 0) return;
    Peer.SendBuffer(reply.data() + at, static_cast<int>(std::min(AnswerPiece, reply.size() - at)));
    if (Peer.LastError() != 0) return;
  }
}

}  // namespace quil
