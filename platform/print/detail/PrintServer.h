#pragma once
// Private to the printing layer: the print server (CUPS's scheduler) as a
// peer like any other. libcups waits for its server without limit (a server
// that takes the connection and never answers holds a call for minutes, one
// that drips its answer for ever), so every call goes through a connection
// of our own, held to the socket layer's progress rule (TProgressBound):
// nothing may stop moving for the idle time, nor fewer than 64 KiB move in
// twice that, from the start of each call to its end. The connection, a
// TLS handshake included, runs under the same bound; the server's name is
// resolved by the socket layer, so libcups never waits on a resolver.
//
// Progress is what the kernel counts on the connection (bytes the server
// took and bytes it sent) where it is TCP, and the bytes written to the
// server on a local socket. A watch thread reads it while a call runs and,
// once the bound runs out, shuts the connection down under libcups, so
// that the call returns at once; the calls that follow on the same
// connection fail at once too. libcups never asks for a password on a
// terminal: a server that wants one refuses the call.
#include <cups/cups.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "net/socket/BlockSocket.h"

namespace quil::print {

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
  // it and does not answer in time is an EPrinterError of the constructor.)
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
  // Bytes handed to the server, for a connection the kernel does not count.
  void Wrote(int64_t Bytes) { FWritten += Bytes; }
  // The bound ran out on some call: nothing more goes to the server.
  bool TimedOut() const { return FTimedOut; }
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

  void Begin();
  void End();
  void Close();
  void Watch();
  // Reads the progress of the connection into the bound; gives it up once
  // the bound has run out.
  void Look();
  // Libcups asks whether to go on waiting after the idle time of silence.
  static int GoOn(http_t* Http, void* Self);

  int FIdleMs;
  std::string FName;
  http_t* FHttp = nullptr;
  // libcups reads it while it connects: set, it gives up.
  int FCancel = 0;
  TProgressBound FBound;
  std::atomic<int64_t> FWritten{0};
  std::atomic<bool> FTimedOut{false};
  std::atomic<bool> FMoved{false};
  // The watch: what it last read, under FLock.
  std::mutex FLock;
  std::condition_variable FWake;
  bool FRunning = false;
  bool FStopping = false;
  ino_t FIdentity = 0;
  int64_t FKernelSeen = 0;
  int64_t FWrittenSeen = 0;
  std::thread FWatch;
};

}  // namespace quil::print
