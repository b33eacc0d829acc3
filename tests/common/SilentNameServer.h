#pragma once
// A name server on 127.0.0.1 that reads every query and never answers, and,
// while it lives, is the only one the lookups of the socket layer ask (the
// ones that run on threads of their own): a resolver that does not answer,
// for the tests of the bounds around name lookups. The names the tests ask
// end in a dot, so that no search domain of the machine's configuration
// multiplies the questions.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "net/socket/SocketApi.h"
#include "tests/common/LoopbackPeer.h"

namespace quil::test {

class SilentNameServer {
public:
  // The resolver waits SecondsPerTry for each of Tries tries before it gives
  // up, far longer than the bounds the tests set.
  explicit SilentNameServer(int SecondsPerTry = 4, int Tries = 1) {
    FSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    Port = BindLoopback(FSocket);
    FReader = std::thread([this] {
      char query[1500];
      while (!FStop) {
        pollfd p{FSocket, POLLIN, 0};
        if (poll(&p, 1, 50) > 0 && recv(FSocket, query, sizeof query, 0) > 0) ++FQueries;
      }
    });
    SetNameServerForTesting("127.0.0.1", Port, SecondsPerTry, Tries);
  }
  ~SilentNameServer() {
    SetNameServerForTesting("", 0, 0, 0);
    FStop = true;
    FReader.join();
    close(FSocket);
  }
  SilentNameServer(const SilentNameServer&) = delete;
  SilentNameServer& operator=(const SilentNameServer&) = delete;

  // The queries that came so far.
  int Queries() const { return FQueries; }

  int Port = 0;

private:
  int FSocket = -1;
  std::atomic<int> FQueries{0};
  std::atomic<bool> FStop{false};
  std::thread FReader;
};

}  // namespace quil::test
