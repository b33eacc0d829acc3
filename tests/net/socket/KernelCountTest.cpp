// What the kernel counts of a connection's bytes: on TCP the bytes each side
// took and sent, as ss(8) reads them from the kernel, and the bytes the peer
// has not taken yet, on TCP and on a local socket; nothing counted where the
// kernel keeps no such count.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "net/socket/KernelCount.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"

namespace quil {
namespace {

// Both ends of a connection over loopback, closed with the pair.
struct TcpPair {
  TcpPair() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(listener, 1) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      Client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(Client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        Server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        Port = ntohs(address.sin_port);
      }
    }
    ::close(listener);
  }
  ~TcpPair() {
    ::close(Client);
    ::close(Server);
  }
  TcpPair(const TcpPair&) = delete;
  TcpPair& operator=(const TcpPair&) = delete;

  int Client = -1;
  int Server = -1;
  int Port = 0;
};

bool SendAll(int Fd, size_t Count) {
  const std::string bytes(Count, 'q');
  for (size_t sent = 0; sent < Count;) {
    const ssize_t n = ::send(Fd, bytes.data() + sent, Count - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool ReadExactly(int Fd, size_t Count) {
  char buffer[65536];
  for (size_t got = 0; got < Count;) {
    const ssize_t n = ::recv(Fd, buffer, std::min(sizeof buffer, Count - got), 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// A count of the server's end of the connection on Port ("bytes_acked",
// "bytes_received") as ss reads the kernel's record; 0 when ss shows none
// (it leaves out counts of nothing).
int64_t SsCount(int Port, const std::string& Name) {
  const std::string out = test::Shell("ss -tinH state established '( sport = :" + std::to_string(Port) + " )'");
  std::smatch found;
  return std::regex_search(out, found, std::regex(" " + Name + ":(\\d+)")) ? std::stoll(found[1]) : 0;
}

TEST(KernelCount, TcpBytesCountsEachWayAsTheKernelDoes) {
  const struct {
    size_t up;    // client to server
    size_t down;  // server to client
  } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1000, 70000}, {300000, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.up) + " up, " + std::to_string(c.down) + " down");
    TcpPair pair;
    ASSERT_GE(pair.Server, 0);
    // What the handshake counted, if anything.
    const std::optional<TTcpBytes> serverBefore = TcpBytes(pair.Server), clientBefore = TcpBytes(pair.Client);
    ASSERT_TRUE(serverBefore && clientBefore);
    // Both ways at once: neither side may wait on the other's reading.
    std::thread sending([&] { EXPECT_TRUE(SendAll(pair.Server, c.down)); });
    EXPECT_TRUE(SendAll(pair.Client, c.up));
    EXPECT_TRUE(ReadExactly(pair.Client, c.down));
    sending.join();
    EXPECT_TRUE(ReadExactly(pair.Server, c.up));
    // Once every byte is taken, each end counts what it took and what came.
    const auto up = static_cast<int64_t>(c.up), down = static_cast<int64_t>(c.down);
    std::optional<TTcpBytes> server, client;
    EXPECT_TRUE(test::WaitUntil([&] {
      server = TcpBytes(pair.Server);
      client = TcpBytes(pair.Client);
      return server && client && server->Taken - serverBefore->Taken == down &&
             server->Received - serverBefore->Received == up && client->Taken - clientBefore->Taken == up &&
             client->Received - clientBefore->Received == down;
    }));
    ASSERT_TRUE(server && client);
    EXPECT_EQ(TcpBytesMoved(pair.Server), server->Taken + server->Received);
    EXPECT_EQ(TcpBytesMoved(pair.Client), client->Taken + client->Received);
    EXPECT_EQ(SsCount(pair.Port, "bytes_acked"), server->Taken);
    EXPECT_EQ(SsCount(pair.Port, "bytes_received"), server->Received);
    EXPECT_EQ(BytesWaitingForPeer(pair.Server), 0);
    EXPECT_EQ(BytesWaitingForPeer(pair.Client), 0);
  }
}

// A peer that reads nothing leaves what was sent waiting for it, until it
// reads; what it never reads stays counted.
TEST(KernelCount, BytesWaitingForAPeerThatDoesNotRead) {
  TcpPair pair;
  ASSERT_GE(pair.Server, 0);
  const std::optional<TTcpBytes> before = TcpBytes(pair.Client);
  ASSERT_TRUE(before);
  // Sent until the system takes no more: the peer's window is full.
  ASSERT_EQ(::fcntl(pair.Client, F_SETFL, ::fcntl(pair.Client, F_GETFL) | O_NONBLOCK), 0);
  const std::string chunk(65536, 'q');
  size_t sent = 0;
  for (ssize_t n; (n = ::send(pair.Client, chunk.data(), chunk.size(), MSG_NOSIGNAL)) > 0;)
    sent += static_cast<size_t>(n);
  ASSERT_EQ(errno, EAGAIN);
  const int waiting = BytesWaitingForPeer(pair.Client);
  EXPECT_GT(waiting, 0);
  EXPECT_LE(static_cast<size_t>(waiting), sent);
  EXPECT_EQ(BytesWaitingForPeer(pair.Server), 0);
  // What does not wait, the peer took into its buffers unread (the two
  // read one after the other agree once no acknowledgement comes between).
  EXPECT_TRUE(test::WaitUntil([&] {
    const int queued = BytesWaitingForPeer(pair.Client);
    return TcpBytes(pair.Client)->Taken - before->Taken == static_cast<int64_t>(sent) - queued;
  }));
  // Read, everything is taken.
  EXPECT_TRUE(ReadExactly(pair.Server, sent));
  EXPECT_TRUE(test::WaitUntil([&] { return BytesWaitingForPeer(pair.Client) == 0; }));

  // On a local socket the count is of the room in the system's buffers the
  // bytes the peer has not read hold: more than the bytes, less as it
  // reads, none once it has read them all.
  int local[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, local), 0);
  EXPECT_EQ(BytesWaitingForPeer(local[0]), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SendAll(local[0], 1000));
  const int three = BytesWaitingForPeer(local[0]);
  EXPECT_GE(three, 3000);
  EXPECT_TRUE(ReadExactly(local[1], 1000));
  const int two = BytesWaitingForPeer(local[0]);
  EXPECT_GE(two, 2000);
  EXPECT_LT(two, three);
  EXPECT_TRUE(ReadExactly(local[1], 2000));
  EXPECT_EQ(BytesWaitingForPeer(local[0]), 0);
  EXPECT_EQ(BytesWaitingForPeer(local[1]), 0);
  // Which the kernel counts nothing of as moved.
  EXPECT_EQ(TcpBytesMoved(local[0]), -1);
  ::close(local[0]);
  ::close(local[1]);
}

TEST(KernelCount, NoSocketCountsNothing) {
  for (const int fd : {-1, 999999}) {
    EXPECT_EQ(TcpBytesMoved(fd), -1);
    EXPECT_EQ(BytesWaitingForPeer(fd), 0);
    EXPECT_FALSE(TcpEstablished(fd));
  }
  // A file is no connection.
  const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(TcpBytesMoved(file), -1);
  EXPECT_EQ(BytesWaitingForPeer(file), 0);
  EXPECT_FALSE(TcpEstablished(file));
  ::close(file);
}

// A TCP connection is up until an end ends it: the one shut down at once,
// the other once the end reached it; a local socket is none.
TEST(KernelCount, AConnectionIsUpUntilAnEndEndsIt) {
  TcpPair pair;
  ASSERT_GE(pair.Server, 0);
  EXPECT_TRUE(TcpEstablished(pair.Client));
  EXPECT_TRUE(TcpEstablished(pair.Server));
  ::shutdown(pair.Server, SHUT_RDWR);
  EXPECT_FALSE(TcpEstablished(pair.Server));
  EXPECT_TRUE(test::WaitUntil([&] { return !TcpEstablished(pair.Client); }));
  int local[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, local), 0);
  EXPECT_FALSE(TcpEstablished(local[0]));
  ::close(local[0]);
  ::close(local[1]);
}

}  // namespace
}  // namespace quil
