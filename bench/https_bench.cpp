// An HTTPS GET of a 50 MB body from openssl s_server on loopback through the
// HTTP component, against curl fetching the same URL from the same server
// (and throwing the body away). After the runs the ratio of the two times is
// printed (below 1: we are faster).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "bench/PeerTiming.h"
#include "net/http/QuilHTTP.h"

namespace {

constexpr size_t BodySize = 50 * 1024 * 1024;

int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

bool Listening(int Port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(Port));
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// The body file, a certificate and openssl s_server -WWW serving the folder.
struct Fixture {
  std::filesystem::path Folder = std::filesystem::temp_directory_path() / "quil-https-bench";
  pid_t Server = -1;
  std::string Url;

  Fixture() {
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder);
    std::mt19937_64 rng(11);
    std::string body(BodySize, '\0');
    for (size_t i = 0; i + 8 <= body.size(); i += 8) {
      const uint64_t v = rng();
      std::memcpy(body.data() + i, &v, 8);
    }
    std::ofstream(Folder / "body.bin", std::ios::binary).write(body.data(), static_cast<std::streamsize>(body.size()));
    const std::string dir = Folder.string();
    if (std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout '" + dir +
                     "/key.pem' -out '" + dir + "/cert.pem' 2>/dev/null")
                        .c_str()) != 0)
      std::fprintf(stderr, "openssl req failed\n");
    const int port = FreePort();
    const std::string command = "cd '" + dir +
                                "' && exec openssl s_server -quiet -accept 127.0.0.1:" + std::to_string(port) +
                                " -cert cert.pem -key key.pem -WWW >/dev/null 2>&1";
    Server = fork();
    if (Server == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 500 && !Listening(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Url = "https://127.0.0.1:" + std::to_string(port) + "/body.bin";
  }
  ~Fixture() {
    if (Server > 0) {
      kill(Server, SIGTERM);
      waitpid(Server, nullptr, 0);
    }
    std::filesystem::remove_all(Folder);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// One GET through a component; false with the reason when it fails.
bool Fetch(benchmark::State& State, quil::TQuilHTTP& Http, const std::string& Url) {
  try {
    Http.HTTPGet(Url);
  } catch (const std::exception& e) {
    State.SkipWithError(e.what());
    return false;
  }
  if (Http.HTTPResponse().size() == BodySize) return true;
  State.SkipWithError("the body came short");
  return false;
}

// One component for every run, as a client that talks to a server keeps
// it: its buffers stay from one answer to the next (the first answer, which
// grows them, is fetched before the clock runs).
void BM_QuilHTTP(benchmark::State& State) {
  Fixture& f = Shared();
  quil::TQuilHTTP http;
  if (!Fetch(State, http, f.Url)) return;
  quil::bench::Timed(State, "ours", [&] { Fetch(State, http, f.Url); });
  State.counters["body_bytes"] = static_cast<double>(http.HTTPResponse().size());
}

// A new component for every run: each answer grows its buffers from nothing.
void BM_QuilHTTPNewComponent(benchmark::State& State) {
  Fixture& f = Shared();
  quil::bench::Timed(State, "new component each time", [&] {
    quil::TQuilHTTP http;
    Fetch(State, http, f.Url);
  });
}

void BM_Curl(benchmark::State& State) {
  Fixture& f = Shared();
  const std::string command = "curl -s -k -o /dev/null -w '%{http_code} %{size_download}' \"" + f.Url + "\"";
  std::string answer;
  quil::bench::Timed(State, "curl", [&] {
    answer = quil::bench::CommandOutput(command);
    if (!answer.starts_with("200 ")) State.SkipWithError(("curl: " + answer).c_str());
  });
  State.counters["body_bytes"] = answer.size() > 4 ? std::stod(answer.substr(4)) : 0;
}

BENCHMARK(BM_QuilHTTP)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_QuilHTTPNewComponent)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Curl)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return quil::bench::RunAndCompare(argc, argv, "TQuilHTTP", "curl"); }
