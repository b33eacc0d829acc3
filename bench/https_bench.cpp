// An HTTPS GET of a 50 MB body from openssl s_server on loopback through the
// HTTP component, against curl fetching the same URL from the same server
// into a file. Two answers: one that gives its length, and one that ends
// when the server hangs up. Cold: our first GET in a fresh process against
// curl's fresh process, each from the start of its process to the body in
// hand (the target: at most 1.5 times curl's time, and a peak of at most
// the body and 32 MB). Warm: the median GET of one component fetching
// again and again, as a client that talks to a server keeps it, beside
// curl's process. Figures are processor time, user and system: the
// server's work is on neither side, and a wall clock on a busy machine
// would judge the machine.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "net/http/QuilHTTP.h"

namespace {

using namespace quil::bench;

constexpr size_t BodySize = 50 * 1024 * 1024;

// The answers as files of head and body, a certificate, and openssl
// s_server -HTTP serving the folder.
const std::vector<std::string> Answers = {"50MB-with-length", "50MB-to-close"};

struct TServer {
  std::unique_ptr<TServerProgram> Program;

  TServer() {
    const std::string dir = CaseFolder("server");
    std::mt19937_64 rng(11);
    std::string body(BodySize, '\0');
    for (size_t i = 0; i + 8 <= body.size(); i += 8) {
      const uint64_t v = rng();
      std::memcpy(body.data() + i, &v, 8);
    }
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n";
    WriteCaseFile("server", Answers[0], head + "Content-Length: " + std::to_string(BodySize) + "\r\n\r\n" + body);
    WriteCaseFile("server", Answers[1], head + "\r\n" + body);
    if (std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout '" + dir +
                     "/key.pem' -out '" + dir + "/cert.pem' 2>/dev/null")
                        .c_str()) != 0)
      throw std::runtime_error("openssl req failed");
    Program = std::make_unique<TServerProgram>([&](int Port) {
      return "sh -c \"cd '" + dir + "' && exec openssl s_server -quiet -accept 127.0.0.1:" + std::to_string(Port) +
             " -cert cert.pem -key key.pem -HTTP >/dev/null 2>&1\"";
    });
    SetParam("url", "https://127.0.0.1:" + std::to_string(Program->Port()) + "/");
  }
};

TCall Get(const std::string& Case) {
  auto http = std::make_shared<quil::TQuilHTTP>();
  const std::string url = Param("url") + Case;
  return [http, url] {
    http->HTTPGet(url);
    if (http->HTTPResponse().size() != BodySize) throw std::runtime_error("the body came short");
  };
}

std::vector<std::string> Curl(const TRun& Run) {
  return {"/usr/bin/curl",        "-s", "-k", "--fail", "-o", ScratchFolder() + "/curl.bin", "-w", "%{size_download}",
          Param("url") + Run.Case};
}

}  // namespace

int main(int argc, char** argv) {
  Register("https_get", Get);
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  const TServer server;
  TComparison get;
  get.Title = "HTTPS GET of 50 MB: TQuilHTTP";
  get.Cases = Answers;
  TStep ours = Ours("https_get");
  ours.ColdIsProcess = true;
  get.Ours = {"TQuilHTTP", {ours}};
  TStep curl = Program("curl -o file", Curl, false);
  curl.Check = [](const std::string& Output) { return Output == std::to_string(BodySize); };
  get.Peers = {{{"curl -o file, a fresh process", {curl}}, 1.5, std::nullopt}};
  // The limit is the first GET's: later ones hold the last body while the
  // next one comes.
  get.OursPeakLimit = [](const std::string&, TMode Mode) {
    return Mode == TMode::Cold ? static_cast<int64_t>(BodySize) + (int64_t{32} << 20) : 0;
  };
  return Compare({get});
}
