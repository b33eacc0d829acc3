// The relay for a library's own connections to a server on a local socket:
// bytes carried whole both ways, each counted once into the bound (a byte
// sent when the server takes it from its queue), every connection ended at
// once when the bound runs out or the caller gives up, a server whose queue
// of connections is full waited for within the bound, nobody listening said
// so, the endpoint a folder of its own that goes with the relay, and no
// other process let in.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/socket/LocalRelay.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

sockaddr_un AddressOf(const std::string& Path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  Path.copy(a.sun_path, sizeof a.sun_path - 1);
  return a;
}

// A connected socket to Path; -1 when refused.
int ConnectTo(const std::string& Path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un a = AddressOf(Path);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
  ::close(fd);
  return -1;
}

bool SendAll(int Fd, const std::string& Bytes) {
  for (size_t sent = 0; sent < Bytes.size();) {
    const ssize_t n = ::send(Fd, Bytes.data() + sent, Bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// What comes on Fd until its end (or an error), waiting at most Patience.
std::string ReadToEnd(int Fd) {
  std::string bytes;
  char buffer[65536];
  while (true) {
    pollfd p{Fd, POLLIN, 0};
    if (::poll(&p, 1, test::PatienceMs) <= 0) break;
    const ssize_t n = ::recv(Fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

// A server on a local socket in a folder of the test's: each connection it
// takes goes to Serve on a thread of its own, and is closed after it.
class LocalServer {
public:
  explicit LocalServer(std::function<void(int)> Serve, int Backlog = 16) : FServe(std::move(Serve)) {
    Path = (FDir.Path() / "server.sock").string();
    FListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = AddressOf(Path);
    ::bind(FListener, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    ::listen(FListener, Backlog);
  }
  ~LocalServer() {
    FStop = true;
    if (FAccepting.joinable()) FAccepting.join();
    for (std::thread& t : FThreads) t.join();
    ::close(FListener);
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  void Start() {
    FAccepting = std::thread([this] {
      while (!FStop) {
        pollfd p{FListener, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++Accepted;
        FThreads.emplace_back([this, fd] {
          FServe(fd);
          ::close(fd);
        });
      }
    });
  }

  std::string Path;
  std::atomic<int> Accepted{0};

private:
  test::TempDir FDir;
  std::function<void(int)> FServe;
  int FListener = -1;
  std::atomic<bool> FStop{false};
  std::thread FAccepting;
  std::vector<std::thread> FThreads;
};

std::shared_ptr<TProgressBound> Running(int IdleMs) {
  auto bound = std::make_shared<TProgressBound>();
  bound->Start(IdleMs);
  return bound;
}

TEST(LocalRelay, CarriesBothWaysAndCountsEachByteOnce) {
  // The server reads the whole request, then answers.
  std::string got;
  const std::string answer(200000, 'a');
  LocalServer server([&](int Fd) {
    got = ReadToEnd(Fd);
    SendAll(Fd, answer);
  });
  server.Start();
  const auto bound = Running(test::PatienceMs);
  TLocalRelay relay(server.Path, bound);
  ASSERT_EQ(relay.Connect(), 0);
  ASSERT_EQ(relay.Listen(), 0);
  const int client = ConnectTo(relay.Endpoint());
  ASSERT_GE(client, 0);
  std::string request;
  for (int i = 0; request.size() < 300000; ++i) request += "linha " + std::to_string(i) + "\n";
  ASSERT_TRUE(SendAll(client, request));
  ::shutdown(client, SHUT_WR);
  EXPECT_EQ(ReadToEnd(client), answer);
  ::close(client);
  EXPECT_EQ(got, request);
  // The first connection made to the server is the one carried.
  EXPECT_EQ(server.Accepted, 1);
  EXPECT_TRUE(test::WaitUntil([&] {
    return relay.BytesMoved() == static_cast<int64_t>(request.size() + answer.size());
  })) << relay.BytesMoved();
  EXPECT_FALSE(relay.GaveUp());
}

TEST(LocalRelay, EndsEveryConnectionOnceTheBoundRunsOut) {
  // Takes the connection and the request, and never answers.
  LocalServer server([](int Fd) { ReadToEnd(Fd); });
  server.Start();
  constexpr int idle = 300;
  const auto bound = Running(idle);
  TLocalRelay relay(server.Path, bound);
  ASSERT_EQ(relay.Connect(), 0);
  ASSERT_EQ(relay.Listen(), 0);
  const int client = ConnectTo(relay.Endpoint());
  ASSERT_GE(client, 0);
  ASSERT_TRUE(SendAll(client, "pedido"));
  std::string answer = "?";
  const auto took = test::Timed([&] { answer = ReadToEnd(client); });
  ::close(client);
  EXPECT_EQ(answer, "");
  EXPECT_GE(took.count(), idle / 2);
  EXPECT_LT(took.count(), 60000);
  EXPECT_TRUE(relay.GaveUp());
  // No more connections are taken.
  EXPECT_LT(ConnectTo(relay.Endpoint()), 0);
}

// The caller gives up (the user stopped waiting) from another thread: every
// connection ends at once, far within the bound, and no more are taken.
TEST(LocalRelay, EndsEveryConnectionAtOnceWhenTheCallerGivesUp) {
  LocalServer server([](int Fd) { ReadToEnd(Fd); });
  server.Start();
  TLocalRelay relay(server.Path, Running(test::PatienceMs));
  ASSERT_EQ(relay.Connect(), 0);
  ASSERT_EQ(relay.Listen(), 0);
  const int client = ConnectTo(relay.Endpoint());
  ASSERT_GE(client, 0);
  ASSERT_TRUE(SendAll(client, "pedido"));
  std::thread stopper([&relay] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    relay.GiveUpNow();
  });
  std::string answer = "?";
  const auto took = test::Timed([&] { answer = ReadToEnd(client); });
  stopper.join();
  ::close(client);
  EXPECT_EQ(answer, "");
  EXPECT_LT(took.count(), test::PatienceMs / 4);
  EXPECT_TRUE(relay.GaveUp());
  EXPECT_LT(ConnectTo(relay.Endpoint()), 0);
}

TEST(LocalRelay, AFullQueueOfTheServerIsWaitedForWithinTheBound) {
  // Nobody takes the connections, and one already fills the queue.
  LocalServer server([](int) {}, 0);
  const int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const sockaddr_un a = AddressOf(server.Path);
  ASSERT_EQ(::connect(filler, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  {
    TLocalRelay relay(server.Path, std::make_shared<TProgressBound>());
    // No bound running: said at once.
    EXPECT_EQ(relay.Connect(), EAGAIN);
  }
  constexpr int idle = 500;
  TLocalRelay relay(server.Path, Running(idle));
  int error = 0;
  const auto took = test::Timed([&] { error = relay.Connect(); });
  EXPECT_EQ(error, ETIMEDOUT);
  EXPECT_GE(took.count(), idle);
  EXPECT_LT(took.count(), 60000);
  EXPECT_TRUE(relay.GaveUp());
  ::close(filler);
}

TEST(LocalRelay, NobodyListening) {
  test::TempDir dir;
  EXPECT_EQ(TLocalRelay((dir.Path() / "none.sock").string(), Running(1000)).Connect(), ENOENT);
  // A socket left behind by a server that is gone.
  const std::string stale = (dir.Path() / "stale.sock").string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un a = AddressOf(stale);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  ::close(fd);
  EXPECT_EQ(TLocalRelay(stale, Running(1000)).Connect(), ECONNREFUSED);
}

TEST(LocalRelay, OnlyThisProcessGetsThroughAFolderOfItsOwn) {
  std::string got;
  LocalServer server([&](int Fd) {
    got = ReadToEnd(Fd);
    SendAll(Fd, "resposta");
  });
  server.Start();
  std::string folder;
  {
    TLocalRelay relay(server.Path, Running(test::PatienceMs));
    ASSERT_EQ(relay.Connect(), 0);
    ASSERT_EQ(relay.Listen(), 0);
    folder = std::filesystem::path(relay.Endpoint()).parent_path().string();
    struct stat s = {};
    ASSERT_EQ(::stat(folder.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0700u);
    // Another process of the same user is closed unheard.
    const std::string script =
        "import socket, sys\n"
        "s = socket.socket(socket.AF_UNIX)\n"
        "s.connect(sys.argv[1])\n"
        "try:\n"
        "    s.sendall(b'intruso')\n"
        "    heard = len(s.recv(100))\n"
        "except OSError:\n"
        "    heard = 0\n"
        "print(heard)\n";
    const test::RunResult other = test::Run({"/usr/bin/python3", "-c", script, relay.Endpoint()});
    EXPECT_EQ(other.ExitStatus, 0);
    EXPECT_EQ(other.Output, "0\n");
    // This process's connection still gets the server's first one.
    const int client = ConnectTo(relay.Endpoint());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(SendAll(client, "pedido"));
    ::shutdown(client, SHUT_WR);
    EXPECT_EQ(ReadToEnd(client), "resposta");
    ::close(client);
    EXPECT_EQ(got, "pedido");
    EXPECT_EQ(server.Accepted, 1);
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace quil
