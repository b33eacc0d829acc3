// Reading gzip costs what the input holds, however many members it comes
// in. Two comparisons, both sides ours, on processor time:
// - the same document unpacked on both sides: 160,000 empty members (every
//   checksum right, 3.2 MB) in front of its member, against its member
//   alone; the difference is the members' cost, a few milliseconds when a
//   member costs its 20 bytes (about as much as the document alone cold,
//   1.6 times warm; the targets, 5 and 3, leave room for that and no more:
//   a cost per member that grew with the input left to read took seconds);
// - the empty members alone at four times the count: 160,000 against
//   40,000, about 4 when the work is proportional to the input (cold target
//   6; warm 8, what caches that hold the smaller input and not the larger
//   leave to a linear read; a cost that grew with the input left was 16 and
//   more).
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "foundation/codecs/QuilCompress.h"

namespace {

using namespace quil::bench;

// A document of about 2 MB, text as the distribution's documents are.
std::string Document() {
  std::string text;
  for (int n = 0; text.size() < (size_t{2} << 20); ++n)
    text += "<det nItem=\"" + std::to_string(n) + "\"><prod><xProd>Item " + std::to_string(n * 7919 % 100003) +
            "</xProd><vProd>" + std::to_string(n % 997) + ".00</vProd></prod></det>";
  return text;
}

std::string EmptyMembers(size_t Count) {
  const std::string empty = quil::GZipCompress("");
  std::string all;
  all.reserve(empty.size() * Count);
  for (size_t i = 0; i < Count; ++i) all += empty;
  return all;
}

// A call unpacks the input and checks that the expected bytes came out.
TPrepare Unpacks(size_t EmptyCount, bool WithDocument) {
  return [EmptyCount, WithDocument](const std::string&) -> TCall {
    const std::string document = WithDocument ? Document() : std::string();
    const std::string input = EmptyMembers(EmptyCount) + (WithDocument ? quil::GZipCompress(document) : "");
    return [input, document] {
      if (quil::DeCompress(input) != document) throw std::runtime_error("the unpacked bytes differ");
    };
  };
}

}  // namespace

int main(int argc, char** argv) {
  Register("members and document", Unpacks(160000, true));
  Register("document", Unpacks(0, true));
  Register("members 160,000", Unpacks(160000, false));
  Register("members 40,000", Unpacks(40000, false));
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  TComparison same;
  same.Title = "gzip: a 2 MB document behind 160,000 empty members, against its member alone (the same bytes)";
  same.Cases = {"gzip"};
  same.Ours = {"160,000 members and the document", {Ours("members and document")}};
  same.Peers = {{{"the document's member (ours too)", {Ours("document")}}, 5.0, 3.0}};
  TComparison four;
  four.Title = "gzip: 160,000 empty members against 40,000 (four times the input)";
  four.Cases = {"gzip"};
  four.Ours = {"160,000 members", {Ours("members 160,000")}};
  four.Peers = {{{"40,000 members (ours too)", {Ours("members 40,000")}}, 6.0, 8.0}};
  return Compare({same, four});
}
