#pragma once
// A relay for a library that makes its own connections to a server on a
// local socket (AF_UNIX) and cannot be handed a socket of this layer: the
// library connects to the relay's endpoint instead, and each connection it
// makes there is carried to the server, both ways, so that its exchanges
// are bounded as this layer's own are (TProgressBound). Every byte the
// server sends is counted into the bound as it comes, and every byte sent
// to it once it takes it from its queue (which the system counts in its
// own units, a little more than the bytes: what it took is reckoned in
// proportion, never more than was sent); while bytes wait for the server
// the bound judges it by its rate; and once the bound's deadline
// has passed every connection is ended at once, both ways, and no more are
// taken, so that the library's waits end. (The library's own side is this
// process: what moves there is no progress of the server's.)
//
// The endpoint is a socket in a folder of the relay's own (mode 0700, in
// XDG_RUNTIME_DIR or the temporary folder), removed with the relay; a
// connection to it from another process is closed unheard. Each
// connection waits for the server to take it within the bound: a server
// whose queue of connections stays full runs out of it like one that does
// not answer. Carried bytes wait in a buffer of 64 KiB each way, so a side
// that stops reading stops the other.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/socket/BlockSocket.h"

namespace quil {

class TLocalRelay {
public:
  // The relay to the server listening at Target (a socket path), counting
  // into Bound, which the caller starts and stops around its exchanges.
  TLocalRelay(std::string Target, std::shared_ptr<TProgressBound> Bound);
  ~TLocalRelay();
  TLocalRelay(const TLocalRelay&) = delete;
  TLocalRelay& operator=(const TLocalRelay&) = delete;

  // Makes the first connection to the server, kept for the first one
  // made to the endpoint: 0, or the error that stopped it (errno values:
  // ENOENT or ECONNREFUSED when nobody listens, ETIMEDOUT when the bound
  // ran out while the server's queue of connections was full, EAGAIN for
  // that without a bound running, others from the system).
  int Connect();
  // Opens the endpoint and starts carrying, once connected: 0, or the
  // system's error.
  int Listen();
  // The endpoint's path, once open.
  const std::string& Endpoint() const { return FEndpoint; }
  // The bytes that moved to and from the server so far.
  int64_t BytesMoved() const { return FMoved; }
  // The bound ran out while connections were carried (or while one waited
  // for the server), or the caller gave up: they were all ended.
  bool GaveUp() const { return FGaveUp; }
  // From any thread: every connection is ended at once, as when the bound
  // runs out (the caller stopped waiting).
  void GiveUpNow();

private:
  struct TJoin;
  void Run();
  // Moves what can move on Join now; false once it has ended.
  bool Pump(TJoin& Join, short NearEvents, short FarEvents);
  void Accept();
  void Counted(int64_t Bytes);
  // Counts what the server took from its queue since the last look.
  void LookAtQueue(TJoin& Join);
  void GiveUp();
  // Wakes the relay's thread.
  void Wake();
  // A connection to the server, not blocking; -1 with errno.
  int ConnectTarget() const;

  std::string FTarget;
  std::shared_ptr<TProgressBound> FBound;
  std::string FFolder;
  std::string FEndpoint;
  int FListener = -1;
  int FFirst = -1;
  // Written to wake the relay's thread when the relay goes.
  int FWake[2] = {-1, -1};
  std::atomic<int64_t> FMoved{0};
  std::atomic<bool> FGaveUp{false};
  std::atomic<bool> FStopping{false};
  std::atomic<bool> FGiveUpAsked{false};
  std::vector<std::unique_ptr<TJoin>> FJoins;
  std::thread FThread;
};

}  // namespace quil
