#include "server/CloudServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <system_error>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Utf8.h"
#include "net/socket/TcpSocket.h"
#include "server/CloudJson.h"

namespace quil {

namespace {

// A request is held whole while it is read, by every worker at once: these
// bound what all of them can hold together.
constexpr int MaxRequestLine = 256 << 10;  // SQL texts travel in the path
constexpr int MaxHeaderBytes = 64 << 10;   // every header line together
constexpr int64_t MaxRequestBody = 16 << 20;
constexpr size_t Piece = 64 << 10;

// A connection refused for want of a worker is kept open a little, reading
// what the client still sends, so that closing it does not reset the
// connection before the client has read its 503.
constexpr size_t MaxRefused = 64;
constexpr auto RefusedLinger = std::chrono::seconds(2);
constexpr size_t RefusedDrain = 64 << 10;

using Clock = std::chrono::steady_clock;

// Milliseconds left until Deadline, 0 once it has passed.
int Left(Clock::time_point Deadline) {
  if (Deadline == Clock::time_point::max()) return INT_MAX;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
}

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
    case 503:
      return "Service Unavailable";
    default:
      return "Internal Server Error";
  }
}

std::string HeadOf(int Status, int64_t BodySize) {
  return "HTTP/1.1 " + std::to_string(Status) + " " + std::string(ReasonPhrase(Status)) +
         "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(BodySize) +
         "\r\nConnection: close\r\n\r\n";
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
                  const std::atomic<bool>* Cancel) {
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
      auto data = std::make_unique<TCloudDataSet>(Db.Select(arg, Deadline, Cancel));
      // Counted as it will be sent, before anything is: past the limit the
      // client gets the error rather than half an answer.
      const int64_t size = WriteDataSetResult(*data, nullptr);
      if (size > Db.AnswerLimit())
        return Error(500, "The answer holds more than " + std::to_string(Db.AnswerLimit()) + " bytes");
      return TPrepared(std::move(data), size);
    } catch (const std::exception& e) {
      return Error(500, e.what());
    }
  }
  for (const std::string_view known : NotOffered)
    if (SameText(method, known)) return Error(500, qualified + " is not offered by this server");
  return Error(500, "Unknown server method " + qualified);
}

// Sends Bytes whole; false when the client does not take them before
// Deadline, or a piece within PieceTimeout, or the connection fails.
bool SendAll(TTCPBlockSocket& Peer, std::string_view Bytes, Clock::time_point Deadline, int PieceTimeout) {
  for (size_t at = 0; at < Bytes.size();) {
    const int wait = std::min(Left(Deadline), PieceTimeout);
    if (wait == 0) return false;
    Peer.SetSendTimeout(wait);
    Peer.SetNonblockSendTimeout(wait);
    const int sent = Peer.SendBuffer(Bytes.data() + at, static_cast<int>(std::min(Piece, Bytes.size() - at)));
    if (Peer.LastError() != 0 || sent <= 0) return false;
    at += static_cast<size_t>(sent);
  }
  return true;
}

// Thrown from the answer's writer when the client stopped taking it.
struct TAnswerCut {};

}  // namespace

TCloudAnswer AnswerRequest(TCloudDatabase& Db, std::string_view Target) {
  TPrepared prepared = Prepare(Db, Target, After(Db.TimeLimit()), nullptr);
  if (prepared.Data) prepared.Answer.Body = DataSetResult(*prepared.Data);
  return prepared.Answer;
}

TCloudServer::TCloudServer(TCloudDatabase& Db, std::string ListenIP, std::string Port)
    : FDb(Db), FListenIP(std::move(ListenIP)), FPortText(std::move(Port)) {}

TCloudServer::~TCloudServer() { Stop(); }

void TCloudServer::Start() {
  if (FListenThread.joinable()) return;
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
  FWorkerLimit = std::max(1, FWorkers);
  FListenThread = std::thread([this] { Listen(); });
}

void TCloudServer::Stop() {
  FStopping = true;
  {
    // Wakes every worker out of its socket waits; a running query sees
    // FStopping itself.
    std::lock_guard lock(FLock);
    for (const int socket : FServing) ::shutdown(socket, SHUT_RDWR);
  }
  FWake.notify_all();
  if (FListenThread.joinable()) FListenThread.join();
  std::vector<std::thread> pool;
  {
    std::lock_guard lock(FLock);
    pool.swap(FPool);
  }
  for (std::thread& worker : pool) worker.join();
  for (const int socket : FWaiting) ::close(socket);
  FWaiting.clear();
  FListener.reset();
}

void TCloudServer::Log(const std::string& Line) {
  if (!OnLog) return;
  std::lock_guard lock(FLogLock);
  OnLog(Line);
}

bool TCloudServer::Admit(int Socket) {
  std::lock_guard lock(FLock);
  if (FServing.size() + FWaiting.size() >= static_cast<size_t>(FWorkerLimit)) return false;
  FWaiting.push_back(Socket);
  if (static_cast<size_t>(FIdle) < FWaiting.size() && FPool.size() < static_cast<size_t>(FWorkerLimit)) {
    try {
      FPool.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // No thread to be had now: the connection waits for a worker that is.
      if (FPool.empty()) {
        FWaiting.pop_back();
        return false;
      }
    }
  }
  FWake.notify_one();
  return true;
}

void TCloudServer::Listen() {
  struct TRefused {
    int Socket;
    Clock::time_point Until;
    size_t Drained = 0;
  };
  std::vector<TRefused> refused;
  std::vector<pollfd> waits;
  char scratch[4096];
  while (!FStopping) {
    waits.assign(1, pollfd{FListener->Socket(), POLLIN, 0});
    for (const TRefused& r : refused) waits.push_back(pollfd{r.Socket, POLLIN, 0});
    // A short wait keeps Stop prompt without closing the socket under poll.
    if (::poll(waits.data(), waits.size(), 100) < 0 && errno != EINTR) break;
    const Clock::time_point now = Clock::now();
    for (size_t i = refused.size(); i-- > 0;) {
      TRefused& r = refused[i];
      bool done = now >= r.Until;
      if (!done && waits[i + 1].revents != 0) {
        const ssize_t n = ::recv(r.Socket, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n > 0) r.Drained += static_cast<size_t>(n);
        done =
            n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || r.Drained > RefusedDrain;
      }
      if (done) {
        ::close(r.Socket);
        refused.erase(refused.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if ((waits[0].revents & POLLIN) == 0) continue;
    const TSocket socket = FListener->Accept();
    if (FListener->LastError() != 0 || socket == INVALID_SOCKET) continue;
    if (Admit(socket)) continue;
    const TCloudAnswer answer =
        Error(503, "Every one of the server's " + std::to_string(FWorkerLimit) + " connections is taken; try again");
    const std::string reply = HeadOf(answer.Status, static_cast<int64_t>(answer.Body.size())) + answer.Body;
    // A fresh connection's send buffer takes a few hundred bytes at once.
    ::send(socket, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(socket, SHUT_WR);
    Log("Service Unavailable -> 503");
    if (refused.size() < MaxRefused)
      refused.push_back({socket, now + RefusedLinger});
    else
      ::close(socket);
  }
  for (const TRefused& r : refused) ::close(r.Socket);
}

void TCloudServer::Work() {
  while (true) {
    int socket = INVALID_SOCKET;
    {
      std::unique_lock lock(FLock);
      ++FIdle;
      FWake.wait(lock, [this] { return FStopping || !FWaiting.empty(); });
      --FIdle;
      if (FStopping) return;
      socket = FWaiting.front();
      FWaiting.pop_front();
      FServing.push_back(socket);
    }
    std::string line;
    {
      TTCPBlockSocket peer;
      peer.SetSocket(socket);
      try {
        line = Serve(peer);
      } catch (const std::exception& e) {
        // A failing answer ends that connection only.
        line = std::string("(connection ended: ") + e.what() + ")";
      }
      {
        std::lock_guard lock(FLock);
        FServing.erase(std::find(FServing.begin(), FServing.end(), socket));
      }
      peer.CloseSocket();
    }
    // Once the worker is free again.
    Log(line);
  }
}

std::string TCloudServer::Serve(TTCPBlockSocket& Peer) {
  const int timeout = FRequestTimeout;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
  // Every wait counts against the one deadline of the request, however the
  // client spreads its bytes.
  Peer.SetInterPacketTimeout(false);
  Peer.SetConvertLineEnd(true);
  Peer.SetMaxLineLength(MaxRequestLine + MaxHeaderBytes);

  // Refuses a request whose rest is not read: the client still sees the
  // answer, as the connection is closed only once it has stopped sending.
  auto refuse = [&](int Status, const std::string& Message) {
    const TCloudAnswer answer = Error(Status, Message);
    SendAll(Peer, HeadOf(Status, static_cast<int64_t>(answer.Body.size())) + answer.Body, deadline, timeout);
    ::shutdown(Peer.Socket(), SHUT_WR);
    while (Peer.LastError() == 0 && Left(deadline) > 0) Peer.RecvPacket(Left(deadline));
    return std::string(ReasonPhrase(Status)) + " -> " + std::to_string(Status);
  };
  const auto unanswered = [&] { return "(no whole request: " + Peer.LastErrorDesc() + ")"; };

  const std::string requestLine = Peer.RecvString(Left(deadline));
  if (Peer.LastError() == WSAENOBUFS || requestLine.size() > MaxRequestLine)
    return refuse(414, "The request line holds more than " + std::to_string(MaxRequestLine) + " bytes");
  if (Peer.LastError() != 0) return unanswered();
  // Method, target and version, one blank apart; anything else is no request
  // of ours, and nothing that follows could make it one.
  const size_t firstBlank = requestLine.find(' ');
  const size_t secondBlank = requestLine.find(' ', firstBlank == std::string::npos ? 0 : firstBlank + 1);
  if (firstBlank == 0 || firstBlank == std::string::npos || secondBlank == std::string::npos ||
      secondBlank == firstBlank + 1 || !requestLine.substr(secondBlank + 1).starts_with("HTTP/"))
    return refuse(400, "Not an HTTP request");

  int64_t bodyLength = 0;
  bool lengthSeen = false;
  size_t headerBytes = 0;
  while (true) {
    const std::string header = Peer.RecvString(Left(deadline));
    headerBytes += header.size() + 2;
    if (Peer.LastError() == WSAENOBUFS || headerBytes > MaxHeaderBytes)
      return refuse(431, "The request headers hold more than " + std::to_string(MaxHeaderBytes) + " bytes");
    if (Peer.LastError() != 0) return unanswered();
    if (header.empty()) break;
    const size_t colon = header.find(':');
    if (colon == std::string::npos || colon == 0 || header[0] == ' ' || header[0] == '\t')
      return refuse(400, "A request header line is not a name and a value");
    if (!SameText(Trim(header.substr(0, colon)), "Content-Length")) continue;
    const std::string value = Trim(header.substr(colon + 1));
    int64_t length = -1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error != std::errc() || end != value.data() + value.size() || length < 0 ||
        (lengthSeen && length != bodyLength))
      return refuse(400, "The request's Content-Length is not one number");
    bodyLength = length;
    lengthSeen = true;
  }
  if (bodyLength > MaxRequestBody)
    return refuse(413, "The request body holds more than " + std::to_string(MaxRequestBody) + " bytes");
  // Bodies are not read by any method served here; they are taken and
  // dropped a piece at a time, so the client sees its request taken.
  for (int64_t left = bodyLength; left > 0;) {
    const int piece = static_cast<int>(std::min<int64_t>(left, static_cast<int64_t>(Piece)));
    Peer.RecvBufferStr(piece, Left(deadline));
    if (Peer.LastError() != 0) return unanswered();
    left -= piece;
  }

  const std::string method = requestLine.substr(0, firstBlank);
  const std::string target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
  // The query and the writing of its answer share the time limit; without
  // one, each piece of the answer must still leave within the request
  // time-out.
  const int limit = FDb.TimeLimit();
  const Clock::time_point answerDeadline = After(limit);
  const int pieceTimeout = limit > 0 ? INT_MAX : timeout;
  TPrepared prepared = Prepare(FDb, target, answerDeadline, &FStopping);
  const int status = prepared.Answer.Status;
  bool sent;
  if (prepared.Data) {
    sent = SendAll(Peer, HeadOf(status, prepared.Size), answerDeadline, pieceTimeout);
    try {
      if (sent)
        WriteDataSetResult(*prepared.Data, [&](std::string_view Text) {
          if (!SendAll(Peer, Text, answerDeadline, pieceTimeout)) throw TAnswerCut{};
        });
    } catch (const TAnswerCut&) {
      sent = false;
    }
  } else {
    // An answer of one piece (an error, among them the time limit's own)
    // has the request time-out to leave from when it is known.
    const std::string& body = prepared.Answer.Body;
    sent = SendAll(Peer, HeadOf(status, static_cast<int64_t>(body.size())) + body, After(timeout), timeout);
  }
  return method + " " + DecodeURL(target) + " -> " + std::to_string(status) + (sent ? "" : " (not taken whole)");
}

}  // namespace quil
