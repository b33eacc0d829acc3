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
// server took and bytes it sent), read by a watch thread on a descriptor of
// the connection's socket the printing layer owns (a duplicate made on the
// thread of the call, or, for a connection libcups made again inside a call
// of its own, one the watch makes and keeps only when it proves to be a live
// connection to the server), so that a number libcups closes and the system
// gives to another file meanwhile is never acted on; on a local socket,
// which the kernel counts nothing of, libcups connects to a relay of the
// socket layer (TLocalRelay) that carries its connections to the server and
// counts each byte. On TCP the server's own buffers may hold what it took
// out of sight: once everything sent has been taken, the answer is waited
// for the idle time after the last byte taken plus a credit for those bytes
// (one second for every PrintServerCreditRate bytes), never more than
// PrintServerCreditCeilingMs, whatever the idle time, and an answer that
// begins ends it. Once the bound runs out, or the user stops the wait
// (StopPrintServerWaits), the connection is shut down under libcups (the
// relay ends its connections), so that the call returns at once; the calls
// that follow fail at once too. The connection, a TLS handshake included,
// runs under the same bound, and the server's name is looked up by the
// socket layer within the idle time. A connection libcups makes again to the
// same TCP server in the middle of a call (after the server closed it) waits
// at most libcups's own 30 s for the server to take it. libcups never asks
// for a password on a terminal: a server that wants one refuses the call.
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
// Work to end, but for what stops the wait (TApplication::WaitStoppable:
// Escape, a window's close, its "Cancelar" button), which ends Work's calls
// to the server at once with EPrinterError. What Work raises is raised
// here.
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
  // The bound ran out on some call, or the user stopped the wait: nothing
  // more goes to the server.
  bool GivenUp() const { return Stopped() || FTimedOut || (FRelay && FRelay->GaveUp()); }
  // Why the server is given up.
  std::string GiveUpMessage() const;
  // On the thread of the call, between two steps of its own (a document's
  // pieces, say): whether to go on, the connection libcups uses followed.
  bool GoingOn();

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
  // On the thread of the call (where libcups closes and opens its
  // sockets): the descriptor the watch reads becomes one of the socket
  // libcups uses now (at each call's start, each piece of a document, each
  // connection made again and each time libcups asks GoOn).
  void Follow();
  // On the watch, once the connection it reads has ended (libcups made it
  // again inside a call of its own): a duplicate of libcups's socket, when
  // it proves to be a live connection to the server. Under FLock.
  void Adopt();
  // Reads the progress of a TCP connection into the bound; gives the call
  // up once the bound has run out, or the user stopped the wait. Under
  // FLock.
  void Look();
  // The moment the call runs out of time unless something moves: the
  // bound's, or sooner once the credit for bytes the server took is spent.
  // Under FLock.
  TProgressBound::TClock::time_point Deadline() const;
  // The user stopped the waits under way since this server was made.
  bool Stopped() const;
  // libcups asks whether to go on waiting after an idle time of silence.
  static int GoOn(http_t* Http, void* Self);

  int FIdleMs;
  // How often the watch looks, and libcups asks.
  int FStepMs;
  // The user's stops counted when this server was made, and the stop of the
  // work it serves (none outside AtPrintServer).
  uint64_t FStopsAtStart;
  std::shared_ptr<const std::atomic<bool>> FWorkStopped;
  std::string FName;
  http_t* FHttp = nullptr;
  // libcups reads it while it connects: set, it gives up.
  int FCancel = 0;
  std::shared_ptr<TProgressBound> FBound = std::make_shared<TProgressBound>();
  // A local server's: libcups connects to it.
  std::unique_ptr<TLocalRelay> FRelay;
  std::atomic<bool> FTimedOut{false};
  // The watch of a TCP connection: the descriptor it reads (ours, a
  // duplicate of libcups's socket; -1 for none), the socket's identity,
  // what it last read, and the bytes the server took since it last sent
  // any with the moment it last took some; under FLock.
  std::mutex FLock;
  std::condition_variable FWake;
  bool FRunning = false;
  bool FStopping = false;
  int FOwned = -1;
  // A TCP server's addresses.
  std::vector<http_addr_t> FServerAddresses;
  ino_t FIdentity = 0;
  TTcpBytes FKernelSeen;
  int64_t FCreditBytes = 0;
  TProgressBound::TClock::time_point FCreditFrom;
  std::thread FWatch;
};

}  // namespace quil::print
