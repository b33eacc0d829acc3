#pragma once
// Loopback peers for the socket and HTTP tests: child processes started and
// stopped by the test, a scratch folder, and small file helpers. Every peer
// listens on 127.0.0.1 only and has its own time limit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quil::nettest {

inline std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::filesystem::path& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

// A scratch folder removed at the end.
class TempDir {
public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quil-net-XXXXXX").string();
    Path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  std::filesystem::path Path;
};

// A child process, ended with SIGTERM (then SIGKILL) by the destructor.
class ChildProcess {
public:
  ChildProcess(const std::vector<std::string>& Argv, const std::filesystem::path& LogFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, LogFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const auto& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&Pid, args[0], &actions, nullptr, args.data(), environ) != 0) Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() {
    // Once reaped, the number may already belong to another process.
    if (Pid <= 0 || Exited) return;
    kill(Pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(Pid, nullptr, WNOHANG) == Pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool Running() const {
    if (Pid <= 0 || Exited) return false;
    if (waitpid(Pid, nullptr, WNOHANG) == Pid) Exited = true;
    return !Exited;
  }
  pid_t Pid = -1;

private:
  mutable bool Exited = false;
};

// A port nobody listens on right now.
inline int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// A port on 127.0.0.1 that is bound but not listening: connections to it are
// refused for as long as the object lives, and no other program can take it.
class RefusingPort {
public:
  RefusingPort() {
    Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      Port = ntohs(a.sin_port);
  }
  ~RefusingPort() { close(Fd); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int Port = 0;

private:
  int Fd = -1;
};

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
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    if (free) return port;
  }
  return FreePort();
}

// Waits (up to 10 s) until something accepts connections on the port; false
// at once when the program that should listen there has ended.
inline bool WaitForListener(int Port, const ChildProcess& Program) {
  for (int i = 0; i < 500 && Program.Running(); ++i) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(Port));
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    if (ok) return Program.Running();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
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
// once it listens; 0 when it does not within 10 s.
inline int WaitForLoggedPort(const std::filesystem::path& Log, const ChildProcess& Program) {
  const std::string mark = "listening on AF=2 127.0.0.1:";
  for (int i = 0; i < 500 && Program.Running(); ++i) {
    std::string text = ReadFile(Log);
    size_t at = text.find(mark);
    if (at != std::string::npos && text.find('\n', at) != std::string::npos)
      return std::atoi(text.c_str() + at + mark.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// Waits (up to 10 s) for a file to appear.
inline bool WaitForFile(const std::filesystem::path& Path) {
  for (int i = 0; i < 500; ++i) {
    if (std::filesystem::exists(Path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

inline std::string PeerScript(const char* Name) {
  return std::string(QUIL_SOURCE_DIR) + "/tests/net/peers/" + Name;
}

// Fails the test with a clear message when a peer program is missing.
#define QUIL_REQUIRE_PROGRAM(path)                                                                    \
  ASSERT_TRUE(std::filesystem::exists(path)) << "peer program " << (path)                             \
                                             << " is missing: run scripts/setup.sh to install it"

// The scripted HTTP peer, started in its own scratch folder.
class HttpPeer {
public:
  HttpPeer() : Proc({"/usr/bin/python3", PeerScript("http_peer.py"), Dir.Path.string()}, Dir.Path / "peer.log") {
    if (WaitForFile(Dir.Path / "port")) Port = std::stoi(ReadFile(Dir.Path / "port"));
  }
  std::string Url(const std::string& Path) const { return "http://127.0.0.1:" + std::to_string(Port) + Path; }
  std::string Head(int N) const { return ReadFile(Dir.Path / ("req-" + std::to_string(N) + ".head")); }
  std::string Body(int N) const { return ReadFile(Dir.Path / ("req-" + std::to_string(N) + ".body")); }
  std::string Conn(int N) const { return ReadFile(Dir.Path / ("req-" + std::to_string(N) + ".conn")); }
  int Requests() const {
    int n = 0;
    while (std::filesystem::exists(Dir.Path / ("req-" + std::to_string(n + 1) + ".conn"))) ++n;
    return n;
  }
  TempDir Dir;
  ChildProcess Proc;
  int Port = 0;
};

}  // namespace quil::nettest
