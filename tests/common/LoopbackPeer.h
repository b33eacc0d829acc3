#pragma once
// Peers on 127.0.0.1 for the tests that talk to a network: child programs
// started and stopped by the test, a port that refuses connections, and the
// scripted python3 peers that write their port, and what they got, into a
// scratch folder of their own.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/Patience.h"
#include "tests/common/TempDir.h"

extern char** environ;

namespace quil::test {

// The address of a port of 127.0.0.1; port 0 lets bind choose one.
inline sockaddr_in LoopbackAddress(int Port = 0) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(Port));
  return a;
}

// A child process, its standard output and error appended to a log file, and
// ended with SIGTERM (then SIGKILL) by the destructor.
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

// Binds the socket Fd to a port of 127.0.0.1 the system chooses: the port,
// or 0 when it could not.
inline int BindLoopback(int Fd) {
  sockaddr_in a = LoopbackAddress();
  socklen_t len = sizeof a;
  if (bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 0;
  return ntohs(a.sin_port);
}

// A port on 127.0.0.1 that is bound but not listening: connections to it are
// refused for as long as the object lives, and no other program can take it.
class RefusingPort {
public:
  RefusingPort() : Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) { Port = BindLoopback(Fd); }
  ~RefusingPort() { close(Fd); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int Port = 0;

private:
  int Fd = -1;
};

// Waits (with Patience) for a file to appear.
inline bool WaitForFile(const std::filesystem::path& Path) {
  return WaitUntil([&] { return std::filesystem::exists(Path); });
}

// Waits (with Patience) for a peer program to end by itself.
inline bool WaitForExit(const ChildProcess& Program) {
  return WaitUntil([&] { return !Program.Running(); });
}

// A python3 peer script run as `script folder args...`: it listens through
// loopback_peer.listen, which writes the port to `port` in the folder, and
// keeps there whatever the test reads back. Port stays 0 when it does not start
// (its output is in peer.log).
class PythonPeer {
public:
  explicit PythonPeer(const std::string& Script, const std::vector<std::string>& Args = {})
      : Proc(Argv(Dir, Script, Args), Dir.Path() / "peer.log") {
    const std::filesystem::path port = Dir.Path() / "port";
    WaitUntil([&] { return std::filesystem::exists(port) || !Proc.Running(); });
    if (std::filesystem::exists(port)) Port = std::stoi(ReadFile(port));
  }
  std::string Read(const std::string& Name) const { return ReadFile(Dir.Path() / Name); }

  TempDir Dir;
  ChildProcess Proc;
  int Port = 0;

private:
  static std::vector<std::string> Argv(const TempDir& Dir, const std::string& Script,
                                       const std::vector<std::string>& Args) {
    std::vector<std::string> argv = {"/usr/bin/python3", Script, Dir.Path().string()};
    argv.insert(argv.end(), Args.begin(), Args.end());
    return argv;
  }
};

}  // namespace quil::test
