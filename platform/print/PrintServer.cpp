#include "platform/print/detail/PrintServer.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "net/socket/KernelCount.h"
#include "platform/canvas/Printers.h"

namespace quil::print {

namespace {

using TClock = TProgressBound::TClock;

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
  std::thread worker([&] {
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
  if (beside) {
    // The user's input stays in the queue, in its order, for the loop that
    // runs once this one has ended.
    QEventLoop events;
    while (!done) events.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

TPrintServer::TPrintServer(int IdleMs) : FIdleMs(std::max(IdleMs, 1)) {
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
    if (error == ETIMEDOUT) throw EPrinterError(TimeOutMessage());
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
  }
  if (addresses.empty()) return;
  for (size_t i = 0; i + 1 < addresses.size(); ++i) addresses[i].next = &addresses[i + 1];
  // libcups keeps a copy of the list.
  FHttp = httpConnect2(host.c_str(), port, addresses.data(), AF_UNSPEC, cupsEncryption(), 1, 0, nullptr);
  if (!FHttp) return;
  httpSetTimeout(FHttp, FIdleMs / 1000.0, &TPrintServer::GoOn, this);
  if (!FRelay) FWatch = std::thread([this] { Watch(); });
  try {
    const int failed = Call([this](http_t* Http) {
      const int result = httpReconnect2(Http, FIdleMs, &FCancel);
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
  if (FHttp) httpClose(FHttp);
  FHttp = nullptr;
  FRelay.reset();
}

bool TPrintServer::Moved() const { return FMoved || (FRelay && FRelay->BytesMoved() > FRelayMovedAtBegin); }

std::string TPrintServer::TimeOutMessage() const {
  const std::string server = "O servidor de impressão \"" + FName + "\"";
  if (!Moved()) return server + " não respondeu em " + std::to_string(FIdleMs) + " ms";
  return server + " deixou de responder: sem progresso no tempo limite de " + std::to_string(FIdleMs) + " ms";
}

TPrintServer::TRunning::TRunning(TPrintServer& Server) : FServer(Server) {
  if (FServer.TimedOut()) throw EPrinterError(FServer.TimeOutMessage());
  FServer.Begin();
}

TPrintServer::TRunning::~TRunning() { FServer.End(); }

void TPrintServer::TRunning::Done() {
  FServer.End();
  if (FServer.TimedOut()) throw EPrinterError(FServer.TimeOutMessage());
}

void TPrintServer::Begin() {
  {
    std::lock_guard lock(FLock);
    FMoved = false;
    FRelayMovedAtBegin = FRelay ? FRelay->BytesMoved() : 0;
    FBound->Start(FIdleMs);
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
  // libcups has heard nothing for an idle time; whether the call goes on
  // is the bound's to say, which sees what moved meanwhile where libcups
  // does not (the server taking bytes libcups handed over long ago).
  if (server->TimedOut()) return 0;
  if (server->FBound->Running() && server->FBound->Expired()) {
    server->FTimedOut = true;
    return 0;
  }
  return 1;
}

void TPrintServer::Look() {
  const int socket = httpGetFd(FHttp);
  const ino_t identity = Identity(socket);
  if (identity != FIdentity) {
    // A connection made again counts from nothing.
    FIdentity = identity;
    FKernelSeen = {};
  }
  if (const std::optional<TTcpBytes> kernel = identity != 0 ? TcpBytes(socket) : std::nullopt) {
    // What the server sent first, then what it took: bytes it took are
    // carried while a reader at the least rate would still be reading them
    // out of its buffers, which an answer ends. Of the two, seen in one
    // look, which came first is not known: the answer is taken to come
    // first, so that a steady reader is never cut for it.
    const int64_t received = kernel->Received - FKernelSeen.Received, taken = kernel->Taken - FKernelSeen.Taken;
    if (received > 0) FBound->Moved(received);
    if (taken > 0) {
      // Bytes the server took waited for it first, though no look saw
      // them wait (libcups may hand over and the server take a burst
      // between two looks): the burst buys time at the server's rate, as
      // it does on the socket, for the pause its reader takes before the
      // next.
      FBound->SetAwaitingPeer(true);
      FBound->Taken(taken);
    }
    if (received > 0 || taken > 0) FMoved = true;
    FKernelSeen = *kernel;
  }
  // Bytes that wait for the server put it on its rate.
  FBound->SetAwaitingPeer(identity != 0 && BytesWaitingForPeer(socket) > 0);
  if (FBound->Expired()) FTimedOut = true;
  if (!FTimedOut) return;
  // Given up: libcups is woken out of its waits, and a connection it makes
  // again goes the same way.
  FCancel = 1;
  if (identity != 0 && Identity(socket) == identity) ::shutdown(socket, SHUT_RDWR);
}

void TPrintServer::Watch() {
  // Often enough to end a call soon after its bound runs out, and to see a
  // slow reader's bursts.
  const auto step = std::chrono::milliseconds(std::clamp(FIdleMs / 8, 20, 250));
  std::unique_lock lock(FLock);
  while (!FStopping) {
    if (!FRunning) {
      FWake.wait(lock, [this] { return FStopping || FRunning; });
      continue;
    }
    FWake.wait_until(lock, std::min(FBound->Deadline(), TClock::now() + step));
    if (FRunning && !FStopping) Look();
  }
}

}  // namespace quil::print
