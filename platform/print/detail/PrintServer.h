#pragma once
// Private to the printing layer: the print server (CUPS's scheduler) as a
// peer like any other. libcups waits for its server without limit (a server
// that takes the connection and never answers holds a call for minutes, one
// that drips its answer for ever), so every call goes through a connection
// of our own, held to the socket layer's progress rule (TProgressBound):
// nothing may stop moving either way for the idle time, nor fewer than
// 64 KiB move in twice that, from the start of each call to its end, and
// while bytes wait for the server it is judged by the rate it takes them
// at. A call that keeps moving is never cut, however long it lasts; libcups
// asks after each idle time of silence it sees whether to go on waiting,
// and the bound answers.
//
// Progress is what moves on the connection both ways, on every connection
// libcups makes for the call: on TCP, what the kernel counts (bytes the
// server took and bytes it sent), read by a watch thread, bytes it took
// counting as moving while a reader at the least rate would still be
// reading them out of its buffers, as the socket counts them; on a local
// socket, which the kernel counts nothing of, libcups connects to a relay
// of the socket layer (TLocalRelay) that carries its connections to the
// server and counts each byte. Once the bound runs out the connection is
// shut down under libcups (the relay ends its connections), so that the
// call returns at once; the calls that follow fail at once too. The
// connection, a TLS handshake included, runs under the same bound, and the
// server's name is looked up by the socket layer within the idle time. A
// connection libcups makes again to the same TCP server in the middle of a
// call (after the server closed it) waits at most libcups's own 30 s for
// the server to take it. libcups never asks for a password on a terminal:
// a server that wants one refuses the call.
#include <cups/cups.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "net/socket/BlockSocket.h"
#include "net/socket/KernelCount.h"
#include "net/socket/LocalRelay.h"

namespace quil::print {

// Runs Work, which talks to the print server, on a thread of its own with
// the calling thread's libcups settings (server, port, encryption, user;
// libcups keeps them per thread), and waits for it: on the thread of the
// user interface, its windows go on drawing and its timers firing
// meanwhile, while the user's clicks and keys wait, in their order, for
// Work to end. What Work raises is raised here.
void AtPrintServer(const std::function<void()>& Work);

class TPrintServer {
public:
  // Connects to the server libcups is set to use (CUPS_SERVER, client.conf,
  // or its default socket), with IdleMs as the idle time.
  explicit TPrintServer(int IdleMs);
  ~TPrintServer();
  TPrintServer(const TPrintServer&) = delete;
  TPrintServer& operator=(const TPrintServer&) = delete;

  // How messages name the server: "host:port", or the socket's path.
  const std::string& Name() const { return FName; }
  // False when no server took the connection (none listens there, the name
  // does not resolve): there are no queues to be had. (A server that takes
  // it and does not answer in time, or a name not looked up in time, is an
  // EPrinterError of the constructor.)
  bool Connected() const { return FHttp != nullptr; }
  http_t* Http() const { return FHttp; }

  // One call to the server under the bound: Fn(Http()) is run with the
  // bound running, and EPrinterError naming the server raised when the
  // bound ran out meanwhile, whatever the call returned.
  template <class Fn>
  auto Call(Fn&& Call) {
    TRunning running(*this);
    if constexpr (std::is_void_v<decltype(Call(FHttp))>) {
      Call(FHttp);
      running.Done();
    } else {
      auto result = Call(FHttp);
      running.Done();
      return result;
    }
  }
  // The bound ran out on some call: nothing more goes to the server.
  bool TimedOut() const { return FTimedOut || (FRelay && FRelay->GaveUp()); }
  // Why the server is given up: it did not answer, or stopped moving.
  std::string TimeOutMessage() const;

private:
  class TRunning {
  public:
    explicit TRunning(TPrintServer& Server);
    ~TRunning();
    TRunning(const TRunning&) = delete;
    TRunning& operator=(const TRunning&) = delete;
    // Raises EPrinterError when the bound ran out.
    void Done();

  private:
    TPrintServer& FServer;
  };

  // The addresses of a TCP server, looked up within the idle time (or
  // EPrinterError naming it); none when the name does not resolve.
  std::vector<http_addrlist_t> AddressesOf(const std::string& Host, int Port);
  void Begin();
  void End();
  void Close();
  void Watch();
  // Reads the progress of a TCP connection into the bound; gives it up
  // once the bound has run out.
  void Look();
  // Whether anything moved since the call began.
  bool Moved() const;
  // Libcups asks whether to go on waiting after an idle time of silence.
  static int GoOn(http_t* Http, void* Self);

  int FIdleMs;
  std::string FName;
  http_t* FHttp = nullptr;
  // libcups reads it while it connects: set, it gives up.
  int FCancel = 0;
  std::shared_ptr<TProgressBound> FBound = std::make_shared<TProgressBound>();
  // A local server's: libcups connects to it.
  std::unique_ptr<TLocalRelay> FRelay;
  std::atomic<bool> FTimedOut{false};
  std::atomic<bool> FMoved{false};
  int64_t FRelayMovedAtBegin = 0;
  // The watch of a TCP connection: what it last read, under FLock.
  std::mutex FLock;
  std::condition_variable FWake;
  bool FRunning = false;
  bool FStopping = false;
  ino_t FIdentity = 0;
  TTcpBytes FKernelSeen;
  std::thread FWatch;
};

}  // namespace quil::print
