#include "server/http/HttpServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <memory>
#include <optional>
#include <system_error>

#include "foundation/runtime/Utf8.h"
#include "net/socket/KernelCount.h"
#include "net/ssl/SslOpenSSL.h"

namespace quil {

namespace {

constexpr size_t Piece = 64 << 10;

// A connection turned away is kept open a little, reading what the client
// still sends, so that closing it does not reset the connection before the
// client has read its 503.
constexpr size_t MaxRefused = 64;
constexpr auto RefusedLinger = std::chrono::seconds(2);
constexpr size_t RefusedDrain = 64 << 10;
// A fresh connection's send buffer takes a few hundred bytes at once, as
// does the buffer of one that was sending: a refusal never waits long for
// room.
constexpr int RefusedSendMs = 100;
// A worker tells a client it lets go why within this: the room is there at
// once as well, the time is for a worker the system runs late under load,
// and the worker is held no longer than that.
constexpr int DismissSendMs = 1000;
// How often a worker waiting on its client looks whether it was let go.
constexpr int LetGoLookMs = 100;
// What a client must move over the request time-out while others wait for
// a worker: half of what the least rate asks over twice that time.
constexpr int64_t LeastOverIdle = TProgressBound::LeastBytes / 2;
// The least rate, in bytes a second, at which a request's head must come
// while others wait for a worker: the least rate of every connection.
int64_t LeastHeadRate(int Timeout) { return TProgressBound::LeastBytes * 1000 / (2 * std::max(Timeout, 1)); }
// A head is judged by its rate once its first bytes came that long ago (a
// quarter of the request time-out, when that is shorter).
constexpr auto HeadJudgedAfter = std::chrono::seconds(1);

using Clock = THttpClock;

// Milliseconds left until Deadline, 0 once it has passed.
int Left(Clock::time_point Deadline) {
  if (Deadline == Clock::time_point::max()) return INT_MAX;
  // Rounded up: a wait of the whole milliseconds left ends at the deadline,
  // never just before it.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
}

std::string HeadLine(int Status) {
  return "HTTP/1.1 " + std::to_string(Status) + " " + std::string(HttpReasonPhrase(Status)) + "\r\n";
}

std::string HeadOf(int Status, std::string_view ContentType, int64_t BodySize) {
  return HeadLine(Status) + "Content-Type: " + std::string(ContentType) +
         "\r\nContent-Length: " + std::to_string(BodySize) + "\r\nConnection: close\r\n\r\n";
}

// Sends Bytes whole, under the bound that runs; false when the client does
// not take them in time or the connection fails.
bool SendAll(TTCPBlockSocket& Peer, std::string_view Bytes) {
  for (size_t at = 0; at < Bytes.size();) {
    const int sent = Peer.SendBuffer(Bytes.data() + at, static_cast<int>(std::min(Piece, Bytes.size() - at)));
    if (Peer.LastError() != 0 || sent <= 0) return false;
    at += static_cast<size_t>(sent);
  }
  return true;
}

// The client asks for the connection to stay open after the answer.
bool ClientKeepsAlive(const THttpRequest& Request) {
  const std::string connection = LowerCase(Request.Header("Connection"));
  if (Request.Version == "HTTP/1.1") return connection.find("close") == std::string::npos;
  return connection.find("keep-alive") != std::string::npos;
}

std::string TlsFailure(TTCPBlockSocket& Peer) {
  const std::string& desc = Peer.SSL().LastErrorDesc();
  return "(no TLS handshake: " + (desc.empty() ? Peer.LastErrorDesc() : desc) + ")";
}

}  // namespace

// A connection a worker serves, as the server sees it from outside: while
// the worker waits on the client, the listener samples what the kernel
// counts as moved on it, by which the client may be found behind, or found
// the slowest of those holding more than their share of a memory budget.
struct THttpServing final : TByteBudget::TClient {
  explicit THttpServing(THttpServer& Owner) : Server(Owner) {}

  bool MayLetGo() const override {
    std::lock_guard lock(Server.FLock);
    return Waiting && LetGoFor == THttpServer::TLetGo::No && !Server.FStopping;
  }
  // Over the samples: about the request time-out, once they cover a while.
  double Pace() const override {
    std::lock_guard lock(Server.FLock);
    if (Samples.size() < 2) return -1;
    const double seconds = std::chrono::duration<double>(Samples.back().first - Samples.front().first).count();
    return seconds > 0 ? static_cast<double>(Samples.back().second - Samples.front().second) / seconds : -1;
  }
  void LetGo() override {
    std::lock_guard lock(Server.FLock);
    // Gone on to work of its own since: what it holds comes back with it.
    if (Waiting) Server.LetGo(*this, THttpServer::TLetGo::ForRoom);
  }

  THttpServer& Server;
  int Socket = -1;
  // Under the server's lock.
  TTCPBlockSocket* Peer = nullptr;  // while the worker has it
  bool Waiting = false;
  THttpServer::TWaitFor For = THttpServer::TWaitFor::Bytes;
  Clock::time_point WaitingSince;
  // When the connection was taken; nothing waited on since.
  Clock::time_point Accepted;
  bool Fresh = true;
  // While a head is waited on: since when it may have come, and the
  // kernel's count of the bytes received then (-1: no count to judge by);
  // when the listener first saw bytes of it come (max: not yet), and when
  // it last looked.
  Clock::time_point HeadSince;
  int64_t HeadFrom = -1;
  Clock::time_point HeadBegan = Clock::time_point::max();
  Clock::time_point HeadLooked;
  THttpServer::TLetGo LetGoFor = THttpServer::TLetGo::No;
  // The kernel's count of the bytes moved, and when, while the worker
  // waits: the oldest at least the request time-out before the newest.
  std::deque<std::pair<Clock::time_point, int64_t>> Samples;
};

std::string_view HttpReasonPhrase(int Status) {
  switch (Status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Unknown";
  }
}

std::string THttpRequest::Header(std::string_view Name) const {
  for (const auto& [name, value] : Headers)
    if (SameText(name, Name)) return value;
  return {};
}

bool THttpRequest::HasHeader(std::string_view Name) const {
  return std::any_of(Headers.begin(), Headers.end(), [&](const auto& H) { return SameText(H.first, Name); });
}

// The worker waits on its client from construction to End (or its end):
// the client is judged by its progress meanwhile, and may be let go.
class THttpServer::TWait {
public:
  TWait(THttpServer& Server, THttpServing& Serving, TWaitFor For = TWaitFor::Bytes)
      : FServer(Server), FServing(Serving) {
    FServer.BeginWait(FServing, For);
  }
  // From now on the wait is for a transfer.
  void Transfer() { FServer.BeginWait(FServing, TWaitFor::Transfer); }
  ~TWait() { End(); }
  TWait(const TWait&) = delete;
  TWait& operator=(const TWait&) = delete;
  // Whether the client was let go meanwhile, and why; the first call ends
  // the wait.
  TLetGo End() {
    if (!FEnded) {
      FEnded = true;
      FWhy = FServer.EndWait(FServing);
    }
    return FWhy;
  }

private:
  THttpServer& FServer;
  THttpServing& FServing;
  bool FEnded = false;
  TLetGo FWhy = TLetGo::No;
};

// --- THttpExchange -------------------------------------------------------------------------

THttpExchange::THttpExchange(THttpServer& Server, TTCPBlockSocket& Peer, THttpServing& Serving, const THttpTls& Tls,
                             int RequestNumber, int Timeout)
    : FServer(Server),
      FPeer(Peer),
      FServing(Serving),
      FTls(Tls),
      FRequestNumber(RequestNumber),
      FRequestTimeout(Timeout) {}

THttpExchange::~THttpExchange() {
  FBound.reset();
  if (FWaiting) FServer.EndWait(FServing);
}

const std::atomic<bool>& THttpExchange::Stopping() const { return FServer.FStopping; }

TByteBudget::TClient& THttpExchange::Client() { return FServing; }

void THttpExchange::AddHeader(std::string_view Name, std::string_view Value) {
  FHeaders.emplace_back(std::string(Name), std::string(Value));
}

bool THttpExchange::Send(std::string_view Bytes) {
  if (FCut) return false;
  if (!SendAll(FPeer, Bytes)) FCut = true;
  return !FCut;
}

bool THttpExchange::Answer(int Status, std::string_view ContentType, std::string_view Body) {
  if (!Begin(Status, ContentType, FChunked ? -1 : static_cast<int64_t>(Body.size()))) return false;
  if (!Body.empty() && !Write(Body)) return false;
  return End();
}

bool THttpExchange::Begin(int Status, std::string_view ContentType, int64_t Size) {
  if (FBegun || FDropped) return false;
  FBegun = true;
  FStatus = Status;
  FChunkedNow = Size < 0;
  FLeft = Size;
  FKeepAlive = FKeepAlive && ClientKeepsAlive(FRequest);
  std::string head = HeadLine(Status);
  if (!ContentType.empty()) head += "Content-Type: " + std::string(ContentType) + "\r\n";
  head +=
      FChunkedNow ? std::string("Transfer-Encoding: chunked\r\n") : "Content-Length: " + std::to_string(Size) + "\r\n";
  head += FKeepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  for (const auto& [name, value] : FHeaders) head += name + ": " + value + "\r\n";
  head += "\r\n";
  // The answer goes out while the client takes it at the least rate, for
  // as long as that lasts.
  FBound.emplace(FPeer, FRequestTimeout);
  FServer.BeginWait(FServing, THttpServer::TWaitFor::Transfer);
  FWaiting = true;
  return Send(head);
}

bool THttpExchange::Write(std::string_view Bytes) {
  if (!FBegun || FEnded || Bytes.empty()) return FBegun && !FEnded && !FCut;
  if (!FChunkedNow) {
    if (static_cast<int64_t>(Bytes.size()) > FLeft) Bytes = Bytes.substr(0, static_cast<size_t>(FLeft));
    FLeft -= static_cast<int64_t>(Bytes.size());
    return Send(Bytes);
  }
  char size[20];
  const auto [end, error] = std::to_chars(size, size + sizeof size, Bytes.size(), 16);
  return Send(std::string(size, end) + "\r\n") && Send(Bytes) && Send("\r\n");
}

bool THttpExchange::End() {
  if (!FBegun || FEnded) return !FCut;
  FEnded = true;
  if (FChunkedNow) Send("0\r\n\r\n");
  // An answer shorter than its length leaves the connection out of step.
  if (!FChunkedNow && FLeft > 0) FCut = true;
  FBound.reset();
  FWaiting = false;
  FLetGo = FServer.EndWait(FServing);
  // A client let go while its answer went out is let go for good.
  if (FLetGo != THttpServer::TLetGo::No) FKeepAlive = false;
  return !FCut;
}

void THttpExchange::Drop() {
  FDropped = true;
  FKeepAlive = false;
}

bool THttpExchange::Pause(int Milliseconds) {
  const Clock::time_point until =
      Milliseconds < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(Milliseconds);
  // Short waits keep Stop prompt; a client that hangs up (or sends more)
  // ends a wait for ever.
  while (!FServer.FStopping) {
    const int wait = std::min(Left(until), 100);
    if (wait == 0) return true;
    const bool readable = FPeer.CanRead(wait);
    if (!readable && FPeer.LastError() != 0) return false;
    if (readable) {
      if (FPeer.PeerHungUp()) return false;
      // Bytes the client sends meanwhile stay for the next request; with
      // nothing to wait on the wait is spent in steps.
      if (Milliseconds < 0) {
        if (!FServer.FStopping) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(Left(until), 100)));
    }
  }
  return false;
}

// --- THttpServer ---------------------------------------------------------------------------

THttpServer::THttpServer(std::string ListenIP, std::string Port, THandler Handler, TRefusal Refusal)
    : FListenIP(std::move(ListenIP)),
      FPortText(std::move(Port)),
      FHandler(std::move(Handler)),
      FRefusal(std::move(Refusal)) {}

THttpServer::~THttpServer() { Stop(); }

void THttpServer::SetLimits(int MaxRequestLine, int MaxHeaderBytes, int64_t MaxRequestBody) {
  FMaxRequestLine = MaxRequestLine;
  FMaxHeaderBytes = MaxHeaderBytes;
  FMaxRequestBody = MaxRequestBody;
}

THttpTlsOptions THttpServer::Tls() const {
  std::lock_guard lock(FTlsLock);
  return FTls;
}

void THttpServer::SetTls(THttpTlsOptions Options) {
  InstallSSLOpenSSL();
  if (Options.Enabled && Options.Certificate.empty() && Options.PrivateKey.empty()) {
    // One certificate for every handshake: making a key is the slow part.
    std::lock_guard lock(FTlsLock);
    if (!FTls.Certificate.empty()) {
      Options.Certificate = FTls.Certificate;
      Options.PrivateKey = FTls.PrivateKey;
    } else {
      TTCPBlockSocket maker;
      if (!maker.SSL().CreateSelfSignedCert("localhost") || maker.SSL().Certificate.empty())
        throw EHttpServerError("Cannot make the server's TLS certificate");
      Options.Certificate = maker.SSL().Certificate;
      Options.PrivateKey = maker.SSL().PrivateKey;
    }
  }
  std::lock_guard lock(FTlsLock);
  FTls = std::move(Options);
}

void THttpServer::Start() {
  if (FListenThread.joinable()) return;
  InstallSSLOpenSSL();
  FListener = std::make_unique<TTCPBlockSocket>();
  FListener->EnableReuse(true);
  FListener->Bind(FListenIP, FPortText);
  if (FListener->LastError() == 0) FListener->Listen();
  if (FListener->LastError() != 0) {
    const std::string message = "Cannot listen on " + FListenIP + ":" + FPortText + ": " + FListener->LastErrorDesc();
    FListener.reset();
    throw EHttpServerError(message);
  }
  FPort = FListener->GetLocalSinPort();
  FStopping = false;
  FWorkerLimit = std::max(1, FWorkers);
  FLastActive = Clock::now();
  FQueueMoved = FLastActive;
  FListenThread = std::thread([this] { Listen(); });
}

void THttpServer::Stop() {
  FStopping = true;
  {
    // Wakes every worker out of its socket waits.
    std::lock_guard lock(FLock);
    for (const auto& serving : FServing) ::shutdown(serving->Socket, SHUT_RDWR);
  }
  FWake.notify_all();
  if (FListenThread.joinable()) FListenThread.join();
  std::vector<std::thread> pool;
  {
    std::lock_guard lock(FLock);
    pool.swap(FPool);
  }
  for (std::thread& worker : pool) worker.join();
  for (const TQueued& queued : FWaiting) ::close(queued.Socket);
  FWaiting.clear();
  FListener.reset();
}

void THttpServer::Log(const std::string& Line) {
  if (!OnLog) return;
  std::lock_guard lock(FLogLock);
  OnLog(Line);
}

std::string THttpServer::LetGoText(TLetGo Why, int Timeout) {
  if (Why == TLetGo::Behind)
    return "the client moved less than " + std::to_string(LeastOverIdle) + " bytes in " + std::to_string(Timeout) +
           " ms while other connections waited for the server";
  if (Why == TLetGo::HeadBehind)
    return "the request's head came at less than " + std::to_string(LeastHeadRate(Timeout)) +
           " bytes a second while other connections waited for the server";
  return "the server needed the memory the request held for other clients";
}

void THttpServer::LetGo(THttpServing& Serving, TLetGo Why) {
  if (Serving.LetGoFor != TLetGo::No) return;
  Serving.LetGoFor = Why;
  // Its worker sees it in its wait, at the latest at its next look.
  if (Serving.Peer) Serving.Peer->SetStopFlag(true);
}

void THttpServer::BeginWait(THttpServing& Serving, TWaitFor For) {
  // A fresh connection's head counts from the connection, as the kernel
  // does its bytes: a head dripped while it waited for a worker came no
  // faster. After a handshake, or an answer, from the kernel's count now.
  std::optional<TTcpBytes> now;
  if (For == TWaitFor::Head && !Serving.Fresh) now = TcpBytes(Serving.Socket);
  std::lock_guard lock(FLock);
  Serving.Waiting = true;
  Serving.For = For;
  Serving.WaitingSince = Clock::now();
  Serving.Samples.clear();
  if (For == TWaitFor::Head) {
    Serving.HeadSince = Serving.Fresh ? Serving.Accepted : Serving.WaitingSince;
    Serving.HeadFrom = Serving.Fresh ? 0 : now ? now->Received : -1;
    Serving.HeadBegan = Clock::time_point::max();
    Serving.HeadLooked = Clock::time_point();
  }
  Serving.Fresh = false;
}

THttpServer::TLetGo THttpServer::EndWait(THttpServing& Serving) {
  std::lock_guard lock(FLock);
  Serving.Waiting = false;
  Serving.Samples.clear();
  return Serving.LetGoFor;
}

std::vector<int> THttpServer::Watch(Clock::time_point Now) {
  std::vector<int> refused;
  const int timeout = FRequestTimeout;
  if (timeout <= 0) return refused;
  const auto idle = std::chrono::milliseconds(timeout);
  const auto every = std::clamp<Clock::duration>(idle / 8, std::chrono::milliseconds(50), std::chrono::seconds(1));
  // What each client waited on moved, and over what time.
  std::vector<std::pair<THttpServing*, int64_t>> behind;
  // Clients let go that have not left yet free their workers soon.
  int64_t letGo = 0;
  for (const auto& serving : FServing) {
    letGo += serving->LetGoFor != TLetGo::No;
    if (!serving->Waiting || serving->LetGoFor != TLetGo::No) continue;
    if (serving->For == TWaitFor::Head) {
      // When bytes of the head began to come, within a look: a head sent
      // whole after a rest is judged from then, not from the rest.
      if (serving->HeadFrom < 0 || serving->HeadBegan != Clock::time_point::max() ||
          Now - serving->HeadLooked < std::chrono::milliseconds(LetGoLookMs))
        continue;
      serving->HeadLooked = Now;
      const std::optional<TTcpBytes> bytes = TcpBytes(serving->Socket);
      if (bytes && bytes->Received > serving->HeadFrom) serving->HeadBegan = Now;
      continue;
    }
    if (serving->For != TWaitFor::Transfer) continue;
    auto& samples = serving->Samples;
    if (!samples.empty() && Now - samples.back().first < every) continue;
    const int64_t moved = TcpBytesMoved(serving->Socket);
    if (moved < 0) continue;
    samples.emplace_back(Now, moved);
    while (samples.size() > 2 && samples[1].first <= Now - idle) samples.pop_front();
    if (Now - serving->WaitingSince >= idle && Now - samples.front().first >= idle - every &&
        moved - samples.front().second < LeastOverIdle)
      behind.emplace_back(serving.get(), moved - samples.front().second);
  }
  // The connections no worker will take soon take the workers of clients
  // that fell behind, those that moved least first.
  std::sort(behind.begin(), behind.end(), [](const auto& A, const auto& B) { return A.second < B.second; });
  // Nor do workers on their way.
  auto wanted = static_cast<int64_t>(FWaiting.size()) - FIdle - FStarting - letGo;
  for (size_t i = 0; wanted > 0 && i < behind.size(); ++i, --wanted) LetGo(*behind[i].first, TLetGo::Behind);
  if (wanted > 0) LetGoSlowHeads(Now, static_cast<int>(std::min<int64_t>(wanted, INT_MAX)));
  // A queue that has not moved for twice the request time-out waits on
  // clients that all move, or on work: those waiting that long go.
  while (!FWaiting.empty() && Now - std::max(FWaiting.front().Since, FQueueMoved) >= 2 * idle) {
    refused.push_back(FWaiting.front().Socket);
    FWaiting.pop_front();
  }
  return refused;
}

int THttpServer::LetGoSlowHeads(Clock::time_point Now, int Count) {
  const int timeout = FRequestTimeout;
  if (timeout <= 0 || Count <= 0) return 0;
  const auto idle = std::chrono::milliseconds(timeout);
  // Long enough, from its first bytes, to tell a head dripped from one
  // that comes at once behind a late packet; a head of which nothing came,
  // as long as a client may rest between a handshake, or an answer, and
  // its request.
  const Clock::duration begun = std::min<Clock::duration>(idle / 4, HeadJudgedAfter);
  const Clock::duration rest = idle / 2;
  const int64_t least = LeastHeadRate(timeout);
  // The heads below the least rate, and their rates.
  std::vector<std::pair<THttpServing*, double>> slow;
  for (const auto& serving : FServing) {
    if (!serving->Waiting || serving->For != TWaitFor::Head || serving->LetGoFor != TLetGo::No ||
        serving->HeadFrom < 0 || Now - serving->WaitingSince < begun)
      continue;
    double rate = 0;
    if (serving->HeadBegan != Clock::time_point::max()) {
      if (Now - serving->HeadBegan < begun) continue;
      const std::optional<TTcpBytes> bytes = TcpBytes(serving->Socket);
      if (!bytes) continue;
      rate = static_cast<double>(bytes->Received - serving->HeadFrom) /
             std::chrono::duration<double>(Now - serving->HeadBegan).count();
    } else {
      // Bytes that came since the last look begin the head now.
      const std::optional<TTcpBytes> bytes = TcpBytes(serving->Socket);
      if (Now - serving->HeadSince < rest || !bytes || bytes->Received > serving->HeadFrom) continue;
    }
    if (rate < static_cast<double>(least)) slow.emplace_back(serving.get(), rate);
  }
  const size_t n = std::min(slow.size(), static_cast<size_t>(Count));
  std::partial_sort(slow.begin(), slow.begin() + static_cast<std::ptrdiff_t>(n), slow.end(),
                    [](const auto& A, const auto& B) { return A.second < B.second; });
  for (size_t i = 0; i < n; ++i) LetGo(*slow[i].first, TLetGo::HeadBehind);
  return static_cast<int>(n);
}

int THttpServer::LeavingCount() const {
  return static_cast<int>(
      std::count_if(FServing.begin(), FServing.end(), [](const auto& S) { return S->LetGoFor != TLetGo::No; }));
}

bool THttpServer::Admit(int Socket, Clock::time_point Now) {
  std::lock_guard lock(FLock);
  // Clients let go leave soon; past them, a place is made by letting go of
  // the slowest head, if one comes below the least rate.
  if (FServing.size() + FWaiting.size() >= 2 * static_cast<size_t>(FWorkerLimit) + LeavingCount() &&
      LetGoSlowHeads(Now, 1) == 0)
    return false;
  if (FWaiting.empty()) FQueueMoved = Now;
  FWaiting.push_back({Socket, Now});
  if (static_cast<size_t>(FIdle) < FWaiting.size() && FPool.size() < static_cast<size_t>(FWorkerLimit)) {
    try {
      FPool.emplace_back([this] { Work(); });
      ++FStarting;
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

void THttpServer::Listen() {
  struct TRefused {
    std::unique_ptr<TBlockSocket> Socket;
    Clock::time_point Until;
    size_t Drained = 0;
  };
  std::vector<TRefused> refused;
  // Answers 503 on a connection no worker serves; plain text, even on a
  // TLS port: there is no worker for a handshake.
  const auto turnAway = [&](int Socket, const std::string& Message, Clock::time_point Now) {
    const auto [type, body] = FRefusal(503, Message);
    const std::string reply = HeadOf(503, type, static_cast<int64_t>(body.size())) + body;
    auto peer = std::make_unique<TBlockSocket>();
    peer->SetSocket(Socket);
    peer->SetNonblockSendTimeout(RefusedSendMs);
    peer->SendString(reply);
    ::shutdown(Socket, SHUT_WR);
    Log("Service Unavailable -> 503: " + Message);
    if (refused.size() < MaxRefused) refused.push_back({std::move(peer), Now + RefusedLinger});
  };
  std::vector<pollfd> waits;
  while (!FStopping) {
    waits.assign(1, pollfd{FListener->Socket(), POLLIN, 0});
    for (const TRefused& r : refused) waits.push_back(pollfd{r.Socket->Socket(), POLLIN, 0});
    // A short wait keeps Stop prompt without closing the socket under poll,
    // and the clients waited on watched.
    if (::poll(waits.data(), waits.size(), 100) < 0 && errno != EINTR) break;
    const Clock::time_point now = Clock::now();
    for (size_t i = refused.size(); i-- > 0;) {
      TRefused& r = refused[i];
      bool done = now >= r.Until;
      if (!done && waits[i + 1].revents != 0) {
        // What came, never waiting for more: the end of the connection, or
        // an error, ends the linger.
        r.Drained += r.Socket->RecvPacket(0).size();
        const int error = r.Socket->LastError();
        done = (error != 0 && error != WSAETIMEDOUT) || r.Drained > RefusedDrain;
      }
      if (done) refused.erase(refused.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::vector<int> stalled;
    {
      std::lock_guard lock(FLock);
      stalled = Watch(now);
    }
    for (const int socket : stalled)
      turnAway(socket,
               "Every one of the server's " + std::to_string(FWorkerLimit) +
                   " connections is taken, and none came free for " + std::to_string(2 * FRequestTimeout) +
                   " ms; try again",
               now);
    if ((waits[0].revents & POLLIN) == 0) {
      const int idle = FIdleStop;
      if (idle <= 0) continue;
      std::lock_guard lock(FLock);
      if (!FServing.empty() || !FWaiting.empty()) {
        FLastActive = now;
      } else if (now - FLastActive >= std::chrono::milliseconds(idle)) {
        // Logged before the stop shows, so whoever sees Stopped() finds the
        // line already there.
        Log("(idle for " + std::to_string(idle) + " ms: stopped)");
        FStopping = true;
        FWake.notify_all();
      }
      continue;
    }
    const TSocket socket = FListener->Accept();
    if (FListener->LastError() != 0 || socket == INVALID_SOCKET) continue;
    {
      std::lock_guard lock(FLock);
      FLastActive = now;
    }
    if (Admit(socket, now)) continue;
    turnAway(socket,
             "Every one of the server's " + std::to_string(FWorkerLimit) +
                 " connections is taken, and as many wait; try again",
             now);
  }
}

void THttpServer::Work() {
  for (bool started = false;; started = true) {
    auto serving = std::make_shared<THttpServing>(*this);
    {
      std::unique_lock lock(FLock);
      if (!started) --FStarting;
      ++FIdle;
      FWake.wait(lock, [this] { return FStopping || !FWaiting.empty(); });
      --FIdle;
      if (FStopping) return;
      serving->Socket = FWaiting.front().Socket;
      serving->Accepted = FWaiting.front().Since;
      FWaiting.pop_front();
      FQueueMoved = Clock::now();
      FServing.push_back(serving);
    }
    std::string line;
    {
      TTCPBlockSocket peer;
      peer.SetSocket(serving->Socket);
      // Its waits look now and then whether the client was let go.
      peer.SetHeartbeatRate(LetGoLookMs);
      {
        std::lock_guard lock(FLock);
        serving->Peer = &peer;
      }
      try {
        line = Serve(peer, *serving);
      } catch (const std::exception& e) {
        // A failing answer ends that connection only.
        line = std::string("(connection ended: ") + e.what() + ")";
      }
      {
        // Taken out before the socket closes: nobody shuts down a number
        // the system may give to another file.
        std::lock_guard lock(FLock);
        FServing.erase(std::find(FServing.begin(), FServing.end(), serving));
        serving->Peer = nullptr;
        FLastActive = Clock::now();
      }
      peer.SetStopFlag(false);
      if (peer.SSL().SSLEnabled()) peer.SSL().Shutdown();
      peer.CloseSocket();
    }
    // Once the worker is free again.
    if (!line.empty()) Log(line);
  }
}

std::string THttpServer::Serve(TTCPBlockSocket& Peer, THttpServing& Serving) {
  const int timeout = FRequestTimeout;
  Peer.SetConvertLineEnd(true);
  Peer.SetMaxLineLength(FMaxRequestLine + FMaxHeaderBytes);

  THttpTls tls;
  const THttpTlsOptions options = Tls();
  if (options.Enabled) {
    TCustomSSL& ssl = Peer.SSL();
    ssl.Certificate = options.Certificate;
    ssl.PrivateKey = options.PrivateKey;
    ssl.VerifyCert = options.AskClientCertificate;
    ssl.Ciphers = options.Ciphers;
    ssl.SSLType = options.SSLType;
    Peer.SetConnectionTimeout(timeout);
    bool accepted;
    TWait waiting(*this, Serving);
    {
      // A client that drips its handshake is cut by the bound of its
      // progress, as every exchange of the socket is.
      const TExchangeBound bound(Peer, timeout);
      accepted = Peer.SSLAcceptConnection();
    }
    if (const TLetGo why = waiting.End(); why != TLetGo::No)
      return "(no TLS handshake: let go: " + LetGoText(why, timeout) + ")";
    if (!accepted) return TlsFailure(Peer);
    tls.Active = true;
    tls.Version = ssl.GetSSLVersion();
    tls.PeerFingerprint = ssl.GetPeerFingerprint();
    tls.PeerSubject = ssl.GetPeerSubject();
    tls.PeerNotBefore = ssl.GetPeerNotBefore();
    tls.PeerNotAfter = ssl.GetPeerNotAfter();
  }
  // The line of each request that leaves the connection open goes out at
  // once; the last one once the worker is free.
  std::string line;
  for (int number = 1; !FStopping; ++number) {
    if (!line.empty()) Log(line);
    line.clear();
    if (!ServeRequest(Peer, Serving, tls, number, line)) break;
  }
  return line;
}

bool THttpServer::ServeRequest(TTCPBlockSocket& Peer, THttpServing& Serving, const THttpTls& Tls, int Number,
                               std::string& Line) {
  const int timeout = FRequestTimeout;
  // The head's; the body may take longer while it keeps coming.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);

  // The request's body, and what it took of the body budget, given back
  // once the request is answered or refused.
  std::string* body = nullptr;
  int64_t taken = 0;
  const auto release = [&] {
    if (body) std::string().swap(*body);
    FBody.Give(std::exchange(taken, 0), &Serving);
  };

  // The whole request comes at the least rate of every connection; the
  // head, besides, within the request time-out.
  TWait waiting(*this, Serving, TWaitFor::Head);
  std::optional<TExchangeBound> bound(std::in_place, Peer, timeout);
  const auto logLine = [&](int Status, const std::string& Message) {
    Line = std::string(HttpReasonPhrase(Status)) + " -> " + std::to_string(Status) + ": " + Message;
  };
  // Ends the request's waits and gives back its budget, then sends the
  // refusal within SendMs.
  const auto sendRefusal = [&](int Status, const std::string& Message, int SendMs) {
    bound.reset();
    waiting.End();
    release();
    Peer.SetStopFlag(false);
    const auto [type, text] = FRefusal(Status, Message);
    const TExchangeBound answer(Peer, SendMs);
    SendAll(Peer, HeadOf(Status, type, static_cast<int64_t>(text.size())) + text);
  };
  // Refuses a request whose rest is not read: the client still sees the
  // answer, as the connection is closed only once it has stopped sending
  // (or sent as much as a request may hold).
  const auto refuse = [&](int Status, const std::string& Message) {
    sendRefusal(Status, Message, timeout);
    if (Peer.SSL().SSLEnabled()) Peer.SSL().Shutdown();
    ::shutdown(Peer.Socket(), SHUT_WR);
    {
      TWait draining(*this, Serving);
      const TExchangeBound drain(Peer, timeout);
      const int64_t most = int64_t{FMaxRequestLine} + FMaxHeaderBytes + FMaxRequestBody;
      for (int64_t drained = 0; Peer.LastError() == 0 && drained <= most;)
        drained += static_cast<int64_t>(Peer.RecvPacket(timeout).size());
    }
    logLine(Status, Message);
    return false;
  };
  // Ends a request its client did not send in time, or that was let go:
  // the client hears why if it still listens, and is not waited on again.
  const auto dismiss = [&](int Status, const std::string& Message) {
    sendRefusal(Status, Message, DismissSendMs);
    ::shutdown(Peer.Socket(), SHUT_WR);
    Peer.Purge();
    logLine(Status, Message);
    return false;
  };
  const auto letGo = [&](TLetGo Why) {
    const std::string why = "Let go: " + LetGoText(Why, timeout);
    return Why == TLetGo::ForRoom ? dismiss(503, why + "; try again") : dismiss(408, why);
  };
  // Why the request did not come whole: its client left, or was let go, or
  // did not send it in time.
  const auto unanswered = [&](bool InHead) {
    const int error = Peer.LastError();
    if (const TLetGo why = waiting.End(); why != TLetGo::No) return letGo(why);
    if (error == WSAETIMEDOUT)
      // In the head, the deadline runs out before the bound of its progress
      // could, as both are the time-out and the deadline started first.
      return dismiss(408, InHead ? "The request's head did not come whole within " + std::to_string(timeout) + " ms"
                                 : "The request stopped coming: nothing came for " + std::to_string(timeout) +
                                       " ms, or less than " + std::to_string(TProgressBound::LeastBytes) +
                                       " bytes in " + std::to_string(2 * timeout) + " ms");
    Line = "(no whole request: " + Peer.LastErrorDesc() + ")";
    return false;
  };

  // Every wait of the head counts against its one deadline, however the
  // client spreads its bytes.
  Peer.SetInterPacketTimeout(false);
  std::string requestLine = Peer.RecvString(Left(deadline));
  // A kept connection that the client closes (or leaves idle) between
  // requests ends quietly; blank lines before a request line are passed
  // over.
  if (Number > 1 && Peer.LastError() != 0 && requestLine.empty() && Peer.LineBuffer().empty()) return false;
  while (Peer.LastError() == 0 && requestLine.empty() && Left(deadline) > 0)
    requestLine = Peer.RecvString(Left(deadline));
  if (Peer.LastError() == WSAENOBUFS || requestLine.size() > static_cast<size_t>(FMaxRequestLine))
    return refuse(414, "The request line holds more than " + std::to_string(FMaxRequestLine) + " bytes");
  if (Peer.LastError() != 0) return unanswered(true);
  // Method, target and version, one blank apart; anything else is no request
  // of ours, and nothing that follows could make it one.
  const size_t firstBlank = requestLine.find(' ');
  const size_t secondBlank = requestLine.find(' ', firstBlank == std::string::npos ? 0 : firstBlank + 1);
  if (firstBlank == 0 || firstBlank == std::string::npos || secondBlank == std::string::npos ||
      secondBlank == firstBlank + 1 || !requestLine.substr(secondBlank + 1).starts_with("HTTP/"))
    return refuse(400, "Not an HTTP request");

  THttpExchange exchange(*this, Peer, Serving, Tls, Number, timeout);
  THttpRequest& request = exchange.FRequest;
  request.Method = requestLine.substr(0, firstBlank);
  request.Target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
  request.Version = requestLine.substr(secondBlank + 1);
  body = &request.Body;
  const std::unique_ptr<THttpServer, std::function<void(THttpServer*)>> released(this,
                                                                                 [&](THttpServer*) { release(); });

  int64_t bodyLength = 0;
  bool lengthSeen = false;
  size_t headerBytes = 0;
  while (true) {
    const std::string header = Peer.RecvString(Left(deadline));
    headerBytes += header.size() + 2;
    if (Peer.LastError() == WSAENOBUFS || headerBytes > static_cast<size_t>(FMaxHeaderBytes))
      return refuse(431, "The request headers hold more than " + std::to_string(FMaxHeaderBytes) + " bytes");
    if (Peer.LastError() != 0) return unanswered(true);
    if (header.empty()) break;
    const size_t colon = header.find(':');
    if (colon == std::string::npos || colon == 0 || header[0] == ' ' || header[0] == '\t')
      return refuse(400, "A request header line is not a name and a value");
    std::string name = header.substr(0, colon);
    std::string value = Trim(header.substr(colon + 1));
    if (SameText(Trim(name), "Transfer-Encoding"))
      return refuse(501, "Request bodies in a transfer coding are not served; send a Content-Length");
    if (SameText(Trim(name), "Content-Length")) {
      int64_t length = -1;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
      if (error != std::errc() || end != value.data() + value.size() || length < 0 ||
          (lengthSeen && length != bodyLength))
        return refuse(400, "The request's Content-Length is not one number");
      bodyLength = length;
      lengthSeen = true;
    }
    request.Headers.emplace_back(std::move(name), std::move(value));
  }
  if (bodyLength > FMaxRequestBody)
    return refuse(413, "The request body holds more than " + std::to_string(FMaxRequestBody) + " bytes");
  const bool keep = FKeepBodies;
  if (keep && bodyLength > FBody.Limit())
    return refuse(503, "The request body holds more than the " + std::to_string(FBody.Limit()) +
                           " bytes the server keeps of request bodies at once");
  if (bodyLength > 0 && request.Version == "HTTP/1.1" && SameText(request.Header("Expect"), "100-continue") &&
      !SendAll(Peer, "HTTP/1.1 100 Continue\r\n\r\n"))
    return unanswered(false);
  // A kept body takes its share of the budget a piece at a time, before the
  // piece is read: a client holds what it has sent. Without kept bodies they
  // are taken and dropped a piece at a time, so the client sees its request
  // taken.
  if (keep) request.Body.reserve(static_cast<size_t>(bodyLength));
  // The body is judged by the bound alone: each wait for it counts from
  // its last progress, however long the whole takes.
  Peer.SetInterPacketTimeout(true);
  if (bodyLength > 0) waiting.Transfer();
  for (int64_t left = bodyLength; left > 0;) {
    const int piece = static_cast<int>(std::min<int64_t>(left, static_cast<int64_t>(Piece)));
    if (keep) {
      if (!FBody.Take(piece, &Serving, bodyLength)) {
        if (const TLetGo why = waiting.End(); why != TLetGo::No) return letGo(why);
        return refuse(503, "The server holds all the request bodies it can at once (" + std::to_string(FBody.Limit()) +
                               " bytes); try again");
      }
      taken += piece;
    }
    std::string bytes = Peer.RecvBufferStr(piece, timeout);
    if (Peer.LastError() != 0) return unanswered(false);
    if (keep) request.Body += bytes;
    left -= piece;
  }
  Peer.SetInterPacketTimeout(false);
  bound.reset();
  if (const TLetGo why = waiting.End(); why != TLetGo::No) return letGo(why);

  exchange.FLogTarget = request.Target;
  FHandler(exchange);
  if (!exchange.FBegun && !exchange.FDropped) exchange.Answer(500, "text/plain; charset=utf-8", "No answer");
  exchange.End();
  Line = request.Method + " " + exchange.FLogTarget + " -> ";
  Line += exchange.FDropped ? std::string("(dropped)") : std::to_string(exchange.FStatus);
  if (exchange.FCut) Line += " (not taken whole)";
  if (exchange.FLetGo != TLetGo::No) Line += " (let go: " + LetGoText(exchange.FLetGo, timeout) + ")";
  return exchange.FKeepAlive && !exchange.FCut && !exchange.FDropped;
}

}  // namespace quil
