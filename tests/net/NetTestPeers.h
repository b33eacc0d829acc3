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
#include <filesystem>
#include <fstream>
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
    if (Pid <= 0) return;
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
  bool Running() const { return Pid > 0 && waitpid(Pid, nullptr, WNOHANG) == 0; }
  pid_t Pid = -1;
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

// Waits (up to 10 s) until something accepts connections on the port.
inline bool WaitForListener(int Port) {
  for (int i = 0; i < 500; ++i) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(Port));
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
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
