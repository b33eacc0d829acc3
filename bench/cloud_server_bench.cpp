// The cloud server under load: the application's month query (300 documents
// of about 10 KB, a 4 MB answer) asked 64 times by 64 clients at once, each
// request on a connection of its own as the application makes them, against
// the same 64 answers asked by 8 clients and by one client one after the
// other; and a plain request while 200 slow clients hold connections open,
// sending a head that never ends, against the same request on a quiet
// server; and ten plain requests, one after the other, while 300 clients
// drip their heads a byte every 3 s and come back at once when cut, against
// the same ten on a quiet server. The clients read the answers and drop
// them. The server runs in a process of its own, the clients in the
// children. The targets: 64 clients get their answers at least 4 times as
// fast as one client (a time ratio of at most 0.25); beside the crowd, 9 of
// the 10 requests are answered within 5 s, the library's default time-out
// (a run that misses it fails, and says how many were).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/CloudMonth.h"
#include "bench/Harness.h"
#include "foundation/codecs/Codecs.h"
#include "net/socket/TcpSocket.h"

namespace {

using namespace quil::bench;

constexpr int Documents = 300;
constexpr int Answers = 64;

std::string MonthPath() {
  return std::string(quil::CloudMethodsPath) + "SelectCloud/" + quil::EncodeURLElement(MonthQuery());
}

std::string EchoPath() { return std::string(quil::CloudMethodsPath) + "EchoString/x"; }

// One GET on a connection of its own, the answer read to its end and
// dropped, as a client that keeps nothing: what is measured is the server.
void Get(const std::string& Path) {
  quil::TTCPBlockSocket client;
  client.Connect("127.0.0.1", Param("port"));
  client.SendString("GET " + Path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  std::vector<char> buffer(1 << 16);
  bool ok = false;
  int64_t bytes = 0;
  while (true) {
    const int n = client.RecvBufferEx(buffer.data(), static_cast<int>(buffer.size()), 60000);
    if (n > 0 && bytes == 0) ok = std::string_view(buffer.data(), static_cast<size_t>(n)).starts_with("HTTP/1.1 200 ");
    bytes += n;
    if (client.LastError() != 0) break;
  }
  if (!ok || client.LastError() != quil::WSAECONNRESET) throw std::runtime_error("GET failed");
}

// The 64 answers shared among Clients threads.
TPrepare Clients(int Clients) {
  return [Clients](const std::string&) -> TCall {
    const std::string path = MonthPath();
    return [Clients, path] {
      std::atomic<bool> failed{false};
      std::vector<std::thread> threads;
      for (int t = 0; t < Clients; ++t)
        threads.emplace_back([&, t] {
          for (int i = t; i < Answers; i += Clients) {
            try {
              Get(path);
            } catch (const std::exception&) {
              failed = true;
            }
          }
        });
      for (std::thread& thread : threads) thread.join();
      if (failed) throw std::runtime_error("a GET failed");
    };
  };
}

// A plain request, with Slow connections held open sending a head that
// never ends.
TPrepare Echo(int Slow) {
  return [Slow](const std::string&) -> TCall {
    auto slow = std::make_shared<std::vector<std::unique_ptr<quil::TTCPBlockSocket>>>();
    for (int i = 0; i < Slow; ++i) {
      auto client = std::make_unique<quil::TTCPBlockSocket>();
      client->Connect("127.0.0.1", Param("port"));
      client->SendString("GET " + EchoPath() + " HTTP/1.1\r\nX-Slow: 1\r\n");
      slow->push_back(std::move(client));
    }
    const std::string path = EchoPath();
    return [slow, path] { Get(path); };
  };
}

// Clients that begin a head and send a byte of it every 3 s, each coming
// back at once when the server answers or closes, from a thread of their
// own until the side is done.
class TDripping {
public:
  explicit TDripping(int Count) {
    for (int i = 0; i < Count; ++i) FClients.push_back(Open());
    FThread = std::thread([this] {
      auto next = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (!FDone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const bool drip = std::chrono::steady_clock::now() >= next;
        if (drip) next += std::chrono::seconds(3);
        for (auto& client : FClients) {
          // The answer, or the end of the connection.
          if (client->CanRead(0))
            client = Open();
          else if (drip)
            client->SendString("x");
        }
      }
    });
  }
  ~TDripping() {
    FDone = true;
    FThread.join();
  }
  TDripping(const TDripping&) = delete;
  TDripping& operator=(const TDripping&) = delete;

private:
  static std::unique_ptr<quil::TTCPBlockSocket> Open() {
    auto client = std::make_unique<quil::TTCPBlockSocket>();
    client->Connect("127.0.0.1", Param("port"));
    client->SendString("GET " + EchoPath() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    return client;
  }

  std::vector<std::unique_ptr<quil::TTCPBlockSocket>> FClients;
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

// Ten requests one after the other, with Dripping clients about (once they
// hold every worker); fails unless 9 of them are answered within 5 s.
TPrepare Calls(int Dripping) {
  return [Dripping](const std::string&) -> TCall {
    std::shared_ptr<TDripping> crowd;
    if (Dripping > 0) {
      crowd = std::make_shared<TDripping>(Dripping);
      std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    const std::string path = EchoPath();
    return [crowd, path] {
      int prompt = 0;
      for (int i = 0; i < 10; ++i) {
        const auto started = std::chrono::steady_clock::now();
        Get(path);
        prompt += std::chrono::steady_clock::now() - started < std::chrono::seconds(5);
      }
      if (prompt < 9) throw std::runtime_error(std::to_string(prompt) + " of 10 requests answered within 5 s");
    };
  };
}

}  // namespace

int main(int argc, char** argv) {
  Register("clients_1", Clients(1));
  Register("clients_8", Clients(8));
  Register("clients_64", Clients(64));
  Register("echo", Echo(0));
  Register("echo_with_200_slow", Echo(200));
  Register("calls", Calls(0));
  Register("calls_beside_300_dripping", Calls(300));
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  const TServerProcess server = MonthServerProcess(ScratchFolder() + "/cloud", Documents);
  SetParam("port", std::to_string(server.Port()));

  TComparison month;
  month.Title = "Cloud server: 64 month answers";
  // The clients only wait: the server's work is in its own process.
  month.Judge = TClock::Wall;
  month.Modes = {TMode::Warm};
  month.Cases = {"month"};
  month.WarmUp = 1;
  month.WarmCalls = 3;
  month.Ours = {"64 clients at once", {Ours("clients_64")}};
  month.Peers = {{{"one client, one answer after the other", {Ours("clients_1")}}, std::nullopt, 0.25},
                 {{"8 clients at once", {Ours("clients_8")}}, std::nullopt, std::nullopt}};

  TComparison slow;
  slow.Title = "Cloud server: a request while 200 slow clients hold connections";
  slow.Modes = {TMode::Warm};
  slow.Cases = {"echo"};
  slow.WarmCalls = 50;
  slow.Ours = {"with 200 slow connections open", {Ours("echo_with_200_slow")}};
  slow.Peers = {{{"on a quiet server", {Ours("echo")}}, std::nullopt, std::nullopt}};
  TComparison dripping;
  dripping.Title = "Cloud server: ten requests while 300 clients drip their heads (9 within 5 s each)";
  dripping.Judge = TClock::Wall;
  dripping.Modes = {TMode::Warm};
  dripping.Cases = {"calls"};
  dripping.WarmUp = 0;
  dripping.WarmCalls = 3;
  dripping.WarmSeconds = 0;
  dripping.Ours = {"beside 300 clients dripping their heads", {Ours("calls_beside_300_dripping")}};
  dripping.Peers = {{{"on a quiet server", {Ours("calls")}}, std::nullopt, std::nullopt}};
  return Compare({month, slow, dripping});
}
