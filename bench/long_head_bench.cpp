// Reading an answer's head costs what the head holds and no more: each
// shape at two sizes ten times apart, the larger against the smaller (both
// sides ours; about 10 when the work is proportional to the head, and the
// warm target 12, what caches that hold the smaller and not the larger leave
// to a linear read).
// - one line: a header line of 7 MiB against one of 700 KiB, which comes in
//   packets of at most 64 KiB, each searched for the line's end;
// - many lines: 120,000 short header lines against 12,000, which come many
//   to a packet.
// A call is one GET by THTTPSend over plain HTTP to long_head_server.py (a
// process of its own, so that its sending is on no side's processor time),
// which answers with the head and a body of two bytes; the head is checked.
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "net/http/HttpSend.h"

namespace {

using namespace quil::bench;

struct TShape {
  const char* Name;
  const char* Small;
  const char* Large;
  long SmallSize;
  long LargeSize;
  // The path asking for a head of the size, and the header lines it holds.
  std::string (*Path)(long Size);
  long (*Lines)(long Size);
};

const TShape Shapes[] = {
    {"one line", "700 KiB", "7 MiB", 700L << 10, 7L << 20, [](long n) { return "/line?size=" + std::to_string(n); },
     [](long) { return 1L; }},
    {"many lines", "12,000", "120,000", 12000, 120000, [](long n) { return "/lines?count=" + std::to_string(n); },
     [](long n) { return n; }},
};

TPrepare Gets(const TShape& Shape, long Size) {
  return [&Shape, Size](const std::string&) -> TCall {
    const std::string url = "http://127.0.0.1:" + Param("port") + Shape.Path(Size);
    const int lines = static_cast<int>(Shape.Lines(Size));
    return [url, lines] {
      quil::THTTPSend http;
      http.SetProtocol("1.1");
      // The status line, the header lines, Content-Length and Connection.
      if (!http.HTTPMethod("GET", url) || http.Headers().Count() != lines + 3 || http.Document().Bytes() != "ok")
        throw std::runtime_error("the answer was not read: " + std::to_string(http.Sock().LastError()));
    };
  };
}

}  // namespace

int main(int argc, char** argv) {
  for (const TShape& shape : Shapes) {
    Register(std::string(shape.Name) + " " + shape.Small, Gets(shape, shape.SmallSize));
    Register(std::string(shape.Name) + " " + shape.Large, Gets(shape, shape.LargeSize));
  }
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  const TServerProgram server([](int Port) {
    return "/usr/bin/python3 '" + std::string(QUIL_BENCH_DIR) + "/long_head_server.py' " + std::to_string(Port);
  });
  SetParam("port", std::to_string(server.Port()));
  std::vector<TComparison> comparisons;
  for (const TShape& shape : Shapes) {
    TComparison c;
    c.Title = std::string("An answer's head, ") + shape.Name + ": " + shape.Large + " against " + shape.Small +
              " (ten times the head)";
    c.Cases = {"http"};
    c.Ours = {shape.Large, {Ours(std::string(shape.Name) + " " + shape.Large)}};
    c.Peers = {{{std::string(shape.Small) + " (ours too)", {Ours(std::string(shape.Name) + " " + shape.Small)}},
                std::nullopt,
                12.0}};
    comparisons.push_back(c);
  }
  return Compare(comparisons);
}
