#include "platform/print/detail/PrintServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "foundation/runtime/StringList.h"
#include "platform/canvas/Printers.h"
#include "platform/print/detail/TcpCount.h"

namespace quil::print {

namespace {

using TClock = TProgressBound::TClock;

// No terminal to ask on: a server that wants a password refuses the call.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// The addresses of the server, resolved by the socket layer; none when the
// name does not resolve. A path is a local socket.
http_addrlist_t* AddressesOf(const std::string& Host, int Port) {
  const std::string service = std::to_string(Port);
  if (Host.starts_with('/')) return httpAddrGetList(Host.c_str(), AF_LOCAL, service.c_str());
  // An IPv6 address may come in brackets, as in a URL.
  const bool bracketed = Host.size() > 2 && Host.front() == '[' && Host.back() == ']';
  TStringList ips;
  TBlockSocket().ResolveNameToIP(bracketed ? Host.substr(1, Host.size() - 2) : Host, ips);
  http_addrlist_t* first = nullptr;
  http_addrlist_t** next = &first;
  for (int i = 0; i < ips.Count(); ++i) {
    if (ips[i] == "0.0.0.0") continue;
    // Numeric: libcups makes the record without a lookup of its own.
    *next = httpAddrGetList(ips[i].c_str(), AF_UNSPEC, service.c_str());
    while (*next) next = &(*next)->next;
  }
  return first;
}

// The socket's identity, so that a number the system has given to another
// file since is never touched.
ino_t Identity(int Socket) {
  struct stat s = {};
  return Socket >= 0 && ::fstat(Socket, &s) == 0 && S_ISSOCK(s.st_mode) ? s.st_ino : 0;
}

}  // namespace

TPrintServer::TPrintServer(int IdleMs) : FIdleMs(std::max(IdleMs, 1)) {
  const std::string host = cupsServer();
  const int port = ippPort();
  FName = host.starts_with('/') ? host : host + ":" + std::to_string(port);
  cupsSetPasswordCB2(NoPassword, nullptr);
  http_addrlist_t* addresses = AddressesOf(host, port);
  if (!addresses) return;
  FHttp = httpConnect2(host.c_str(), port, addresses, AF_UNSPEC, cupsEncryption(), 1, 0, nullptr);
  httpAddrFreeList(addresses);
  if (!FHttp) return;
  httpSetTimeout(FHttp, FIdleMs / 1000.0, &TPrintServer::GoOn, this);
  FWatch = std::thread([this] { Watch(); });
  try {
    if (Call([this](http_t* Http) { return httpReconnect2(Http, FIdleMs, &FCancel); }) == 0) return;
  } catch (...) {
    Close();
    throw;
  }
  // Nobody listens there.
  Close();
}

TPrintServer::~TPrintServer() { Close(); }

void TPrintServer::Close() {
  {
    std::lock_guard lock(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  if (FWatch.joinable()) FWatch.join();
  if (FHttp) httpClose(FHttp);
  FHttp = nullptr;
}

std::string TPrintServer::TimeOutMessage() const {
  const std::string server = "O servidor de impressão \"" + FName + "\"";
  if (!FMoved) return server + " não respondeu em " + std::to_string(FIdleMs) + " ms";
  return server + " deixou de responder: sem progresso no tempo limite de " + std::to_string(FIdleMs) + " ms";
}

TPrintServer::TRunning::TRunning(TPrintServer& Server) : FServer(Server) {
  if (FServer.FTimedOut) throw EPrinterError(FServer.TimeOutMessage());
  FServer.Begin();
}

TPrintServer::TRunning::~TRunning() { FServer.End(); }

void TPrintServer::TRunning::Done() {
  FServer.End();
  if (FServer.FTimedOut) throw EPrinterError(FServer.TimeOutMessage());
}

void TPrintServer::Begin() {
  {
    std::lock_guard lock(FLock);
    FBound.Start(FIdleMs);
    FMoved = false;
    FRunning = true;
  }
  FWake.notify_all();
}

void TPrintServer::End() {
  std::lock_guard lock(FLock);
  FBound.Stop();
  FRunning = false;
}

int TPrintServer::GoOn(http_t*, void* Self) {
  auto* server = static_cast<TPrintServer*>(Self);
  // Called after the idle time without a byte either way.
  server->FTimedOut = true;
  return 0;
}

void TPrintServer::Look() {
  const int socket = httpGetFd(FHttp);
  const ino_t identity = Identity(socket);
  if (identity != FIdentity) {
    // A connection made again counts from nothing.
    FIdentity = identity;
    FKernelSeen = 0;
  }
  int64_t moved = 0;
  if (const int64_t kernel = identity != 0 ? TcpBytesMoved(socket) : -1; kernel >= 0) {
    moved = kernel - FKernelSeen;
    FKernelSeen = std::max(FKernelSeen, kernel);
  } else {
    // A local socket: what was written to it is what moved.
    const int64_t written = FWritten;
    moved = written - FWrittenSeen;
    FWrittenSeen = written;
  }
  if (moved > 0) {
    FBound.Moved(moved);
    FMoved = true;
  }
  if (FBound.Expired()) FTimedOut = true;
  if (!FTimedOut) return;
  // Given up: libcups is woken out of its waits, and a connection it makes
  // again goes the same way.
  FCancel = 1;
  if (identity != 0 && Identity(socket) == identity) ::shutdown(socket, SHUT_RDWR);
}

void TPrintServer::Watch() {
  // Often enough to end a call soon after its bound runs out.
  const auto step = std::chrono::milliseconds(std::clamp(FIdleMs / 8, 20, 250));
  std::unique_lock lock(FLock);
  while (!FStopping) {
    if (!FRunning) {
      FWake.wait(lock, [this] { return FStopping || FRunning; });
      continue;
    }
    FWake.wait_until(lock, std::min(FBound.Deadline(), TClock::now() + step));
    if (FRunning && !FStopping) Look();
  }
}

}  // namespace quil::print
