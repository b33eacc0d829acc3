#pragma once
// A name server on 127.0.0.1 that answers every query after a delay (see
// LoopbackNameServer.h): a slow but honest resolver, for the tests of
// lookups beside the silent one (SilentNameServer.h). A name (type A) gets
// Address; a name that starts with "nao-existe" is answered as unknown
// (NXDOMAIN); one that starts with "fora-do-ar" is never answered, as a
// domain whose own name servers are out; any other type of question, no
// record (an empty answer). The
// queries are answered each at its own time, however many wait, as a name
// server serving many clients does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <queue>
#include <string>
#include <vector>

#include "tests/common/LoopbackNameServer.h"

namespace quil::test {

class AnsweringNameServer : public LoopbackNameServer {
public:
  // The resolver waits SecondsPerTry for each of Tries tries, longer than
  // the delay.
  explicit AnsweringNameServer(std::chrono::milliseconds Delay, std::string Address = "127.0.0.2",
                               int SecondsPerTry = 15, int Tries = 1)
      : LoopbackNameServer(SecondsPerTry, Tries, [Delay, Address = std::move(Address)](LoopbackNameServer& Server) {
          Serve(Server, Delay, Address);
        }) {}

private:
  using Clock = std::chrono::steady_clock;
  struct Due {
    Clock::time_point At;
    std::string Reply;
    sockaddr_in To;
    bool operator>(const Due& Other) const { return At > Other.At; }
  };

  static void Serve(LoopbackNameServer& Server, std::chrono::milliseconds Delay, const std::string& Address) {
    std::priority_queue<Due, std::vector<Due>, std::greater<>> due;
    while (!Server.Stopping()) {
      int wait = 50;
      if (!due.empty()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due.top().At - Clock::now()).count();
        wait = static_cast<int>(std::clamp<int64_t>(left, 0, 50));
      }
      pollfd p{Server.Socket(), POLLIN, 0};
      if (poll(&p, 1, wait) > 0) {
        char query[1500];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(Server.Socket(), query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n > 0) {
          Server.Counted();
          std::string reply = Reply(std::string(query, static_cast<size_t>(n)), Address);
          if (!reply.empty()) due.push({Clock::now() + Delay, std::move(reply), from});
        }
      }
      while (!due.empty() && due.top().At <= Clock::now()) {
        const Due& d = due.top();
        sendto(Server.Socket(), d.Reply.data(), d.Reply.size(), 0, reinterpret_cast<const sockaddr*>(&d.To),
               sizeof d.To);
        due.pop();
      }
    }
  }

  // The answer to one query; empty for what is no query.
  static std::string Reply(const std::string& Query, const std::string& Address) {
    if (Query.size() < 12) return {};
    // The question: its labels, then its type and class.
    size_t at = 12;
    std::string name;
    while (at < Query.size() && Query[at] != 0) {
      const size_t n = static_cast<uint8_t>(Query[at]);
      if (n > 63 || at + 1 + n > Query.size()) return {};
      name += Query.substr(at + 1, n) + ".";
      at += 1 + n;
    }
    if (at + 5 > Query.size()) return {};
    const size_t questionEnd = at + 5;
    const int type = (static_cast<uint8_t>(Query[at + 1]) << 8) | static_cast<uint8_t>(Query[at + 2]);
    if (name.starts_with("fora-do-ar")) return {};
    const bool unknown = name.starts_with("nao-existe");
    const bool answered = !unknown && type == 1;
    std::string reply = Query.substr(0, 2);
    // A response, recursion asked as in the query, and available; NXDOMAIN
    // for an unknown name.
    reply += static_cast<char>(0x80 | (Query[2] & 0x01));
    reply += static_cast<char>(0x80 | (unknown ? 3 : 0));
    reply += std::string("\x00\x01\x00", 3) + static_cast<char>(answered ? 1 : 0) + std::string(4, '\0');
    reply += Query.substr(12, questionEnd - 12);
    if (answered) {
      in_addr address{};
      inet_pton(AF_INET, Address.c_str(), &address);
      reply += std::string("\xC0\x0C\x00\x01\x00\x01\x00\x00\x00\x3C\x00\x04", 12);
      reply += std::string(reinterpret_cast<const char*>(&address), 4);
    }
    return reply;
  }
};

}  // namespace quil::test
