#pragma once
// A name server on 127.0.0.1 that, while it lives, is the only one the
// lookups of the socket layer ask (the ones that run on threads of their
// own): its socket, the thread that serves it and the count of the queries
// that came, which the silent and the answering name servers of the tests
// share. The names the tests ask end in a dot, so that no search domain of
// the machine's configuration multiplies the questions.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include "net/socket/SocketApi.h"
#include "tests/common/LoopbackPeer.h"

namespace quil::test {

class LoopbackNameServer {
public:
  // The queries that came so far.
  int Queries() const { return FQueries; }

  // For the thread that serves it.
  int Socket() const { return FSocket; }
  bool Stopping() const { return FStop; }
  void Counted() { ++FQueries; }

  int Port = 0;

protected:
  // Serve runs on a thread of its own until Stopping(), reading Socket()
  // and calling Counted() for each query it reads; it keeps what it needs
  // itself, as it may run before a derived class's members are made and
  // after they are gone. The resolver waits SecondsPerTry for each of
  // Tries tries.
  LoopbackNameServer(int SecondsPerTry, int Tries, std::function<void(LoopbackNameServer&)> Serve) {
    FSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    Port = BindLoopback(FSocket);
    FServer = std::thread([this, Serve = std::move(Serve)] { Serve(*this); });
    SetNameServerForTesting("127.0.0.1", Port, SecondsPerTry, Tries);
  }
  ~LoopbackNameServer() {
    SetNameServerForTesting("", 0, 0, 0);
    FStop = true;
    FServer.join();
    close(FSocket);
  }
  LoopbackNameServer(const LoopbackNameServer&) = delete;
  LoopbackNameServer& operator=(const LoopbackNameServer&) = delete;

private:
  int FSocket = -1;
  std::atomic<int> FQueries{0};
  std::atomic<bool> FStop{false};
  std::thread FServer;
};

}  // namespace quil::test
