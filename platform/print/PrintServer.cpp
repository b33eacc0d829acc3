#include "platform/print/detail/PrintServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "net/socket/KernelCount.h"
#include "platform/canvas/Printers.h"
#include "platform/print/QtPrinters.h"
#include "platform/ui/Forms.h"

namespace quil {

namespace print {

namespace {

using TClock = TProgressBound::TClock;

// The user's stops of every wait so far, and on the thread of an
// AtPrintServer work, those counted when it began and the stop of that work
// alone (its window's).
std::atomic<uint64_t> gStops{0};
thread_local std::optional<uint64_t> tStopsAtWork;
thread_local std::shared_ptr<const std::atomic<bool>> tWorkStopped;

// No terminal to ask on: a server that wants a password refuses the call.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// The record of a numeric address, as the socket layer writes it (an IPv6
// one may name its scope); false for anything else.
bool NumericAddress(const std::string& Text, int Port, http_addr_t& Address) {
  Address = {};
  if (::inet_pton(AF_INET, Text.c_str(), &Address.ipv4.sin_addr) == 1 && Text != "0.0.0.0") {
    Address.ipv4.sin_family = AF_INET;
    Address.ipv4.sin_port = htons(static_cast<uint16_t>(Port));
    return true;
  }
  const size_t percent = Text.find('%');
  if (::inet_pton(AF_INET6, Text.substr(0, percent).c_str(), &Address.ipv6.sin6_addr) != 1) return false;
  Address.ipv6.sin6_family = AF_INET6;
  Address.ipv6.sin6_port = htons(static_cast<uint16_t>(Port));
  if (percent != std::string::npos) {
    const std::string scope = Text.substr(percent + 1);
    unsigned index = ::if_nametoindex(scope.c_str());
    if (index == 0 && !scope.empty() && scope.find_first_not_of("0123456789") == std::string::npos)
      index = static_cast<unsigned>(std::stoul(scope));
    Address.ipv6.sin6_scope_id = index;
  }
  return true;
}

// The record of a local socket's path; false when it does not fit one.
bool LocalAddress(const std::string& Path, http_addr_t& Address) {
  Address = {};
  if (Path.empty() || Path.size() >= sizeof Address.un.sun_path) return false;
  Address.un.sun_family = AF_LOCAL;
  Path.copy(Address.un.sun_path, Path.size());
  return true;
}

// The socket's identity, so that a number the system has given to another
// file since is never touched.
ino_t Identity(int Socket) {
  struct stat s = {};
  return Socket >= 0 && ::fstat(Socket, &s) == 0 && S_ISSOCK(s.st_mode) ? s.st_ino : 0;
}

// Whether the socket is connected to one of the addresses.
bool ConnectedTo(int Socket, const std::vector<http_addr_t>& Addresses) {
  http_addr_t peer = {};
  socklen_t size = sizeof peer;
  if (::getpeername(Socket, &peer.addr, &size) != 0) return false;
  return std::any_of(Addresses.begin(), Addresses.end(), [&peer](const http_addr_t& A) {
    if (A.addr.sa_family != peer.addr.sa_family) return false;
    if (A.addr.sa_family == AF_INET)
      return A.ipv4.sin_port == peer.ipv4.sin_port && A.ipv4.sin_addr.s_addr == peer.ipv4.sin_addr.s_addr;
    return A.addr.sa_family == AF_INET6 && A.ipv6.sin6_port == peer.ipv6.sin6_port &&
           std::memcmp(&A.ipv6.sin6_addr, &peer.ipv6.sin6_addr, sizeof A.ipv6.sin6_addr) == 0;
  });
}

}  // namespace

void AtPrintServer(const std::function<void()>& Work) {
  const std::string server = cupsServer();
  const int port = ippPort();
  const http_encryption_t encryption = cupsEncryption();
  const std::string user = cupsUser();
  QCoreApplication* const application = QCoreApplication::instance();
  const bool beside = application && QThread::currentThread() == application->thread();
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  const uint64_t stops = gStops;
  const auto stopped = std::make_shared<std::atomic<bool>>(false);
  std::thread worker([&] {
    tStopsAtWork = stops;
    tWorkStopped = stopped;
    cupsSetServer(server.c_str());
    ippSetPort(port);
    cupsSetEncryption(encryption);
    cupsSetUser(user.c_str());
    try {
      Work();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    // Wakes the loop below, which may be waiting for a message.
    if (beside)
      QMetaObject::invokeMethod(
          application, [] {}, Qt::QueuedConnection);
  });
  // The user's input waits, in its order, for the work's end, but for what
  // stops the wait.
  if (beside) Application.WaitStoppable([&done] { return done.load(); }, [&stopped] { *stopped = true; });
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

TPrintServer::TPrintServer(int IdleMs)
    : FIdleMs(std::max(IdleMs, 1)),
      // Often enough for the watch to end a call soon after its bound runs
      // out, or the user stops it, and to see a slow reader's bursts.
      FStepMs(std::clamp(FIdleMs / 8, 20, 250)),
      FStopsAtStart(tStopsAtWork.value_or(gStops)),
      FWorkStopped(tWorkStopped) {
  const std::string host = cupsServer();
  const int port = ippPort();
  FName = host.starts_with('/') ? host : host + ":" + std::to_string(port);
  cupsSetPasswordCB2(NoPassword, nullptr);
  // The addresses libcups connects to are made here, from the socket
  // layer's lookup: libcups never looks a name up itself.
  std::vector<http_addrlist_t> addresses;
  if (host.starts_with('/')) {
    // The kernel counts nothing on a local socket: libcups talks to the
    // server through a relay that does.
    FRelay = std::make_unique<TLocalRelay>(host, FBound);
    Begin();
    const int error = FRelay->Connect();
    End();
    if (error == ETIMEDOUT || Stopped()) throw EPrinterError(GiveUpMessage());
    if (error != 0) {
      // Nobody listens there.
      FRelay.reset();
      return;
    }
    if (const int failed = FRelay->Listen(); failed != 0)
      throw EPrinterError("O servidor de impressão \"" + FName +
                          "\" não pôde ser alcançado: " + std::system_category().message(failed));
    if (http_addrlist_t entry = {}; LocalAddress(FRelay->Endpoint(), entry.addr)) addresses.push_back(entry);
  } else {
    addresses = AddressesOf(host, port);
    for (const http_addrlist_t& entry : addresses) FServerAddresses.push_back(entry.addr);
  }
  if (addresses.empty()) return;
  for (size_t i = 0; i + 1 < addresses.size(); ++i) addresses[i].next = &addresses[i + 1];
  // libcups keeps a copy of the list.
  FHttp = httpConnect2(host.c_str(), port, addresses.data(), AF_UNSPEC, cupsEncryption(), 1, 0, nullptr);
  if (!FHttp) return;
  // libcups treats some waits of this length as failures whatever the
  // callback says: the idle time, no less.
  httpSetTimeout(FHttp, FIdleMs / 1000.0, &TPrintServer::GoOn, this);
  FWatch = std::thread([this] { Watch(); });
  try {
    const int failed = Call([this](http_t* Http) {
      Follow();
      const int result = httpReconnect2(Http, FIdleMs, &FCancel);
      Follow();
      // A connection the server never completed is a server that did not
      // answer, not one that nobody runs.
      if (result != 0 && (httpError(Http) == ETIMEDOUT || FBound->Expired())) FTimedOut = true;
      return result;
    });
    if (failed == 0) return;
  } catch (...) {
    Close();
    throw;
  }
  // Nobody listens there.
  Close();
}

TPrintServer::~TPrintServer() { Close(); }

std::vector<http_addrlist_t> TPrintServer::AddressesOf(const std::string& Host, int Port) {
  // An IPv6 address may come in brackets, as in a URL.
  const bool bracketed = Host.size() > 2 && Host.front() == '[' && Host.back() == ']';
  // Looked up as a step of the connection: nothing moves meanwhile, so the
  // idle time is all it may take.
  TBlockSocket socket;
  socket.SetConnectionTimeout(FIdleMs);
  TStringList ips;
  socket.ResolveNameToIP(bracketed ? Host.substr(1, Host.size() - 2) : Host, ips);
  if (socket.LastError() == WSAETIMEDOUT)
    throw EPrinterError("O nome do servidor de impressão \"" + FName + "\" não foi resolvido em " +
                        std::to_string(FIdleMs) + " ms");
  std::vector<http_addrlist_t> addresses;
  for (int i = 0; i < ips.Count(); ++i)
    if (http_addrlist_t entry = {}; NumericAddress(ips[i], Port, entry.addr)) addresses.push_back(entry);
  return addresses;
}

void TPrintServer::Close() {
  {
    std::lock_guard lock(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  if (FWatch.joinable()) FWatch.join();
  if (FOwned >= 0) ::close(FOwned);
  FOwned = -1;
  if (FHttp) httpClose(FHttp);
  FHttp = nullptr;
  FRelay.reset();
}

bool TPrintServer::Stopped() const { return gStops != FStopsAtStart || (FWorkStopped && *FWorkStopped); }

std::string TPrintServer::GiveUpMessage() const {
  const std::string server = "O servidor de impressão \"" + FName + "\"";
  if (Stopped()) return "A espera pelo servidor de impressão \"" + FName + "\" foi interrompida";
  return server + " não respondeu no tempo limite de " + std::to_string(FIdleMs) + " ms";
}

bool TPrintServer::GoingOn() {
  Follow();
  return !GivenUp();
}

TPrintServer::TRunning::TRunning(TPrintServer& Server) : FServer(Server) {
  if (FServer.GivenUp()) throw EPrinterError(FServer.GiveUpMessage());
  FServer.Begin();
}

TPrintServer::TRunning::~TRunning() { FServer.End(); }

void TPrintServer::TRunning::Done() {
  FServer.End();
  if (FServer.GivenUp()) throw EPrinterError(FServer.GiveUpMessage());
}

void TPrintServer::Begin() {
  Follow();
  {
    std::lock_guard lock(FLock);
    FBound->Start(FIdleMs);
    FCreditBytes = 0;
    FRunning = true;
  }
  FWake.notify_all();
}

void TPrintServer::End() {
  std::lock_guard lock(FLock);
  FBound->Stop();
  FRunning = false;
}

int TPrintServer::GoOn(http_t*, void* Self) {
  auto* server = static_cast<TPrintServer*>(Self);
  // libcups has heard nothing for an idle time; whether the call goes on is
  // the bound's to say, which sees what moved meanwhile where libcups does not
  // (the server taking bytes libcups handed over long ago).
  server->Follow();
  if (server->GivenUp()) return 0;
  if (server->FRelay && server->FBound->Running() && server->FBound->Expired()) {
    server->FTimedOut = true;
    return 0;
  }
  return 1;
}

void TPrintServer::Follow() {
  // A local server's connections are the relay's, which ends them itself.
  if (!FHttp || FRelay) return;
  const int socket = httpGetFd(FHttp);
  const ino_t identity = Identity(socket);
  std::lock_guard lock(FLock);
  if (identity == FIdentity && (identity == 0 || FOwned >= 0)) return;
  // A connection made again counts from nothing; the one before is no
  // longer held open by us.
  if (FOwned >= 0) ::close(FOwned);
  FOwned = identity != 0 ? ::fcntl(socket, F_DUPFD_CLOEXEC, 0) : -1;
  FIdentity = FOwned >= 0 ? identity : 0;
  FKernelSeen = {};
  // Given up: a connection libcups makes again goes the same way.
  if (FOwned >= 0 && (FTimedOut || Stopped())) ::shutdown(FOwned, SHUT_RDWR);
}

void TPrintServer::Adopt() {
  // libcups made its connection again inside a call of its own, where no
  // hook runs on its thread. Its number, read here, may have been closed
  // and given to another file meanwhile: what is taken is a duplicate, and
  // only one that proves to be a live connection to the server.
  const int socket = httpGetFd(FHttp);
  if (socket < 0) return;
  const int copy = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  const ino_t identity = Identity(copy);
  if (identity == 0 || identity == FIdentity || !TcpEstablished(copy) || !ConnectedTo(copy, FServerAddresses)) {
    ::close(copy);
    return;
  }
  if (FOwned >= 0) ::close(FOwned);
  FOwned = copy;
  FIdentity = identity;
  FKernelSeen = {};
}

TClock::time_point TPrintServer::Deadline() const {
  const TClock::time_point bound = FBound->Deadline();
  if (FCreditBytes <= 0 || FBound->AwaitingPeer()) return bound;
  // What the server took and has not answered: the idle time after the
  // last of it, and a credit for bytes its buffers may still hold, which
  // the idle time does not make longer.
  const auto credit = std::chrono::milliseconds(
      std::min<int64_t>(FCreditBytes * 1000 / PrintServerCreditRate, PrintServerCreditCeilingMs));
  return std::min(bound, FCreditFrom + std::chrono::milliseconds(FIdleMs) + credit);
}

void TPrintServer::Look() {
  if (!FRelay && FHttp && (FOwned < 0 || !TcpEstablished(FOwned))) Adopt();
  if (FOwned >= 0) {
    if (const std::optional<TTcpBytes> kernel = TcpBytes(FOwned)) {
      // What the server sent first, then what it took: bytes it took are
      // carried while its buffers may still hold them, which an answer
      // ends. Of the two, seen in one look, which came first is not known:
      // the answer is taken to come first, so that a steady reader is never
      // cut for it.
      const int64_t received = kernel->Received - FKernelSeen.Received, taken = kernel->Taken - FKernelSeen.Taken;
      if (received > 0) {
        FBound->Moved(received);
        FCreditBytes = 0;
      }
      if (taken > 0) {
        // Bytes the server took waited for it first, though no look saw
        // them wait (libcups may hand over and the server take a burst
        // between two looks): the burst buys time at the server's rate, as
        // it does on the socket, for the pause its reader takes before the
        // next.
        FBound->SetAwaitingPeer(true);
        FBound->Taken(taken);
        FCreditBytes += taken;
        FCreditFrom = TClock::now();
      }
      FKernelSeen = *kernel;
    }
  }
  if (!FRelay) {
    // Bytes that wait for the server put it on its rate.
    FBound->SetAwaitingPeer(FOwned >= 0 && BytesWaitingForPeer(FOwned) > 0);
    if (Deadline() <= TClock::now()) FTimedOut = true;
  }
  if (!FTimedOut && !Stopped()) return;
  // Given up: libcups is woken out of its waits (the socket shut down is the
  // one it uses, held open by our descriptor; the relay ends its own), and a
  // connection it makes again goes the same way (Follow).
  std::atomic_ref<int>(FCancel).store(1);
  if (FOwned >= 0) ::shutdown(FOwned, SHUT_RDWR);
  if (FRelay) FRelay->GiveUpNow();
}

void TPrintServer::Watch() {
  const auto step = std::chrono::milliseconds(FStepMs);
  std::unique_lock lock(FLock);
  while (!FStopping) {
    if (!FRunning) {
      FWake.wait(lock, [this] { return FStopping || FRunning; });
      continue;
    }
    // The relay judges its own deadline; one past is looked at once.
    const TClock::time_point next = TClock::now() + step;
    FWake.wait_until(lock, FRelay || GivenUp() ? next : std::min(Deadline(), next));
    if (FRunning && !FStopping) Look();
  }
}

}  // namespace print

void StopPrintServerWaits() { ++print::gStops; }

}  // namespace quil
