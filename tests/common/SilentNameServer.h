#pragma once
// A name server on 127.0.0.1 that reads every query and never answers (see
// LoopbackNameServer.h): a resolver that does not answer, for the tests of
// the bounds around name lookups.
#include <poll.h>
#include <sys/socket.h>

#include "tests/common/LoopbackNameServer.h"

namespace quil::test {

class SilentNameServer : public LoopbackNameServer {
public:
  // The resolver waits SecondsPerTry for each of Tries tries before it gives
  // up, far longer than the bounds the tests set.
  explicit SilentNameServer(int SecondsPerTry = 4, int Tries = 1)
      : LoopbackNameServer(SecondsPerTry, Tries, [](LoopbackNameServer& Server) {
          char query[1500];
          while (!Server.Stopping()) {
            pollfd p{Server.Socket(), POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && recv(Server.Socket(), query, sizeof query, 0) > 0) Server.Counted();
          }
        }) {}
};

}  // namespace quil::test
