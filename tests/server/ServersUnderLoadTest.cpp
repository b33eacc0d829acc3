// The project's servers as the programs they are, against clients that do
// not read what they asked for or that post large bodies: each server's
// memory, read from its own /proc status, stays bounded for the whole
// server, what a request held is given back once it is answered, and a
// legitimate client is answered meanwhile. (Clients that send slowly hold
// workers, not memory: the HTTP layer's tests and the cloud server's own
// show them let go for the others.)
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/CloudServer.h"
#include "tests/common/LoopbackPeer.h"
#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"
#include "tests/common/TempDir.h"
#include "tests/server/DemoFixture.h"

namespace quil {
namespace {

using namespace test;

// Kilobytes of a line ("VmRSS", "VmHWM") of a process's status; -1 when
// there is none.
int64_t StatusKilobytes(pid_t Pid, const std::string& Name) {
  std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(Name + ":")) return std::stoll(line.substr(Name.size() + 1));
  return -1;
}

// A server program run as a child on a port it picks, which it tells on
// its standard output. Its sanitizer keeps little of what is freed, so
// that its memory shows what it holds.
class ServerProgram {
public:
  explicit ServerProgram(std::vector<std::string> Argv) {
    const char* inherited = std::getenv("ASAN_OPTIONS");
    const std::string saved = inherited ? inherited : "";
    ::setenv("ASAN_OPTIONS", (saved + ":quarantine_size_mb=4:detect_stack_use_after_return=0").c_str(), 1);
    FProgram = std::make_unique<ChildProcess>(Argv, FDir.Path() / "log.txt");
    if (inherited)
      ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
      ::unsetenv("ASAN_OPTIONS");
    WaitUntil([&] { return Log().find("(Ctrl+C stops)") != std::string::npos || !FProgram->Running(); });
    const std::string log = Log();
    const size_t at = log.find("://127.0.0.1:");
    if (at != std::string::npos) Port = std::atoi(log.c_str() + at + 13);
  }

  std::string Log() const { return ReadFile(FDir.Path() / "log.txt"); }
  int64_t Kilobytes(const std::string& Name) const { return StatusKilobytes(FProgram->Pid, Name); }
  // The peak is counted again from now.
  void ResetPeak() const {
    std::ofstream reset("/proc/" + std::to_string(FProgram->Pid) + "/clear_refs");
    reset << "5";
  }

  int Port = 0;

private:
  TempDir FDir;
  std::unique_ptr<ChildProcess> FProgram;
};

// A connection to Port; SmallBuffer: one that takes an answer slowly once
// it does not read.
int Connect(int Port, bool SmallBuffer = false) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (SmallBuffer) {
    const int size = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  const sockaddr_in address = LoopbackAddress(Port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int Fd, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t n = ::send(Fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    Bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Connections the test holds open until it ends.
class Held {
public:
  ~Held() {
    for (const int fd : FSockets) ::close(fd);
  }
  void Add(int Fd) {
    if (Fd >= 0) FSockets.push_back(Fd);
  }
  const std::vector<int>& Sockets() const { return FSockets; }

private:
  std::vector<int> FSockets;
};

// Waits until the server has begun to answer (or refused, or closed) each
// connection, reading none of it.
bool AllAnswered(const Held& Clients) {
  for (const int fd : Clients.Sockets()) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, PatienceMs) != 1) return false;
  }
  return true;
}

struct TServerCase {
  const char* Server;
  const char* Clients;
  // Opens the hostile clients on Port into Clients.
  std::function<void(int Port, Held& Clients)> Hostile;
  // How much the server's peak may grow meanwhile, in MiB: a few times its
  // budget, far below what the clients would take of a server bounded
  // per request.
  int64_t PeakMiB;
  // How much it may still hold once they are gone, in MiB.
  int64_t AfterMiB;
};

TEST(ServersUnderLoad, ClientsThatDoNotReadOrPostLargeBodiesHoldLittleOfTheServer) {
  QUIL_REQUIRE_PROGRAM("/usr/bin/curl");
  TempDir dir;
  const std::string echo = std::string(CloudMethodsPath) + "EchoString/";
  const std::string big = std::string(CloudMethodsPath) + "SelectCloud/SELECT%20zeroblob(8000000)";
  const std::string bodyFile = dir.File("body");
  WriteFile(bodyFile, std::string(8000000, 'x'));
  const TServerCase cases[] = {
      // 24 answers of 10.7 MB of JSON each, under a budget of 16 MiB: 250
      // MB held by a server bounded per query.
      {"cloud", "do not read",
       [&](int Port, Held& Clients) {
         for (int i = 0; i < 24; ++i) {
           const int fd = Connect(Port, true);
           if (fd >= 0) SendAll(fd, "GET " + big + " HTTP/1.1\r\n\r\n");
           Clients.Add(fd);
         }
         EXPECT_TRUE(AllAnswered(Clients));
       },
       128, 64},
      // 8 MB bodies one after the other, each answered before the next: 40
      // MB kept by a server that keeps every request.
      {"authority", "post large bodies",
       [&](int Port, Held&) {
         for (int i = 0; i < 5; ++i)
           RunShell("/usr/bin/curl -sk --max-time 120 -o /dev/null --data-binary @'" + bodyFile +
                    "' https://127.0.0.1:" + std::to_string(Port) + "/NFe_SP_H/NFeStatusServico4");
       },
       96, 24},
  };
  for (const TServerCase& c : cases) {
    SCOPED_TRACE(std::string(c.Server) + ": clients that " + c.Clients);
    const bool cloud = std::string(c.Server) == "cloud";
    std::vector<std::string> argv =
        cloud
            ? std::vector<std::string>{QUIL_CLOUD_PROGRAM, "--db", DemoDatabasePath(), "--port", "0", "--memory", "16"}
            : std::vector<std::string>{QUIL_SEFAZ_PROGRAM, "--port", "0", "--sem-verificacoes"};
    const ServerProgram server(argv);
    ASSERT_NE(server.Port, 0) << server.Log();
    const std::string base = (cloud ? "http" : "https") + std::string("://127.0.0.1:") + std::to_string(server.Port);
    const std::string curl = "/usr/bin/curl -sk --max-time 120 ";
    // What a legitimate client asks, and part of what it is answered.
    const std::string legitimate = curl + base + (cloud ? echo + "ok" : std::string("/controle"));
    const std::string expected = cloud ? R"({"result":["ok"]})" : "verificacoes=";
    ASSERT_NE(Shell(legitimate).find(expected), std::string::npos) << server.Log();

    const int64_t before = server.Kilobytes("VmRSS");
    server.ResetPeak();
    {
      Held clients;
      c.Hostile(server.Port, clients);
      EXPECT_NE(Shell(legitimate).find(expected), std::string::npos) << server.Log().substr(0, 4000);
      EXPECT_LT(server.Kilobytes("VmHWM") - before, c.PeakMiB << 10);
    }
    // Once they are gone, what they held goes with them.
    EXPECT_TRUE(WaitUntil([&] { return server.Kilobytes("VmRSS") - before < (c.AfterMiB << 10); }))
        << server.Kilobytes("VmRSS") - before << " KiB";
  }
}

}  // namespace
}  // namespace quil
