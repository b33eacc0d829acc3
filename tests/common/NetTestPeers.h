#pragma once
// Ports and peers of the socket and HTTP tests beyond the shared loopback
// peers. Every peer listens on 127.0.0.1 only and has its own time limit.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "tests/common/LoopbackPeer.h"

namespace quil::test {

// A port nobody listens on right now.
inline int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = LoopbackAddress();
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// A free port for a program that must be told its port in advance. It is
// taken below the range the system hands out by itself, so that no port the
// system chooses (for another test's peer or an outgoing connection) can
// take it before the program binds it.
inline int ConfigPort() {
  int low = 32768, high = 60999;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
  static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  std::uniform_int_distribution<int> pick(20000, std::max(20001, low - 1));
  for (int i = 0; i < 100; ++i) {
    int port = pick(random);
    if (port == 8080) continue;  // the stand-in server's default
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = LoopbackAddress(port);
    bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    if (free) return port;
  }
  return FreePort();
}

// Waits (with Patience) until something accepts connections on the port;
// false at once when the program that should listen there has ended.
inline bool WaitForListener(int Port, const ChildProcess& Program) {
  const bool listening = WaitUntil([&] {
    if (!Program.Running()) return true;
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = LoopbackAddress(Port);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
  });
  return listening && Program.Running();
}

// Starts a program that listens on a port named in its configuration: Start
// writes the configuration for the port and starts the program. A few ports
// are tried, in case another test's program took one first.
inline std::unique_ptr<ChildProcess> StartOnConfigPort(
    const std::function<std::unique_ptr<ChildProcess>(int Port)>& Start, int& Port) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    Port = ConfigPort();
    auto program = Start(Port);
    if (WaitForListener(Port, *program)) return program;
  }
  return nullptr;
}

// The port a program reports in its log with "listening on ... 127.0.0.1:N",
// once it listens; 0 when it ends first or does not within Patience.
inline int WaitForLoggedPort(const std::filesystem::path& Log, const ChildProcess& Program) {
  const std::string mark = "listening on AF=2 127.0.0.1:";
  int port = 0;
  WaitUntil([&] {
    std::string text = ReadFile(Log);
    size_t at = text.find(mark);
    if (at != std::string::npos && text.find('\n', at) != std::string::npos)
      port = std::atoi(text.c_str() + at + mark.size());
    return port != 0 || !Program.Running();
  });
  return port;
}

inline std::string PeerScript(const char* Name) { return std::string(QUIL_SOURCE_DIR) + "/tests/net/peers/" + Name; }

// Fails the test with a clear message when a peer program is missing.
#define QUIL_REQUIRE_PROGRAM(path)           \
  ASSERT_TRUE(std::filesystem::exists(path)) \
      << "peer program " << (path) << " is missing: run scripts/setup.sh to install it"

// The scripted HTTP peer: every request's head, body and connection number
// are kept in its folder as req-N.head, req-N.body and req-N.conn. Given a
// certificate and key (PEM files) it speaks https.
class HttpPeer : public PythonPeer {
public:
  HttpPeer() : PythonPeer(PeerScript("http_peer.py")) {}
  HttpPeer(const std::string& Cert, const std::string& Key)
      : PythonPeer(PeerScript("http_peer.py"), {Cert, Key}), Scheme("https") {}
  std::string Url(const std::string& Path) const { return Scheme + "://127.0.0.1:" + std::to_string(Port) + Path; }
  std::string Head(int N) const { return Read("req-" + std::to_string(N) + ".head"); }
  std::string Body(int N) const { return Read("req-" + std::to_string(N) + ".body"); }
  std::string Conn(int N) const { return Read("req-" + std::to_string(N) + ".conn"); }
  int Requests() const {
    int n = 0;
    while (std::filesystem::exists(Dir.Path() / ("req-" + std::to_string(n + 1) + ".conn"))) ++n;
    return n;
  }

  std::string Scheme = "http";
};

}  // namespace quil::test
