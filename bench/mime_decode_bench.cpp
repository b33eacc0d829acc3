// Decoding mail of hostile sizes grows with the message and no faster: each
// shape at two sizes ten times apart, the larger against the smaller (both
// sides ours; about 10 when the work is proportional to the message, and
// the warm target 12, what caches that hold the smaller and not the larger
// leave to a linear decode).
// - parts: 10,000 against 100,000 small parts side by side in a multipart;
// - empty-parts: as many parts that are only their boundary line and the
//   empty line that ends their header;
// - nested: 500 against 5,000 multiparts each inside the one before (the
//   levels past the parse limit stay the body of the last level read);
// - header: a header of 5 MB against one of 50 MB (address lists, a folded
//   subject of encoded words, a content type of many parameters, lines of
//   its own).
// A decode reads the message, from its lines (the case "lines") or from
// its header lines and body bytes given apart (the case "bytes"), decodes
// the body of every part and frees the tree. The message is made, and put
// into a fresh message object, before the clock runs. Figures are processor
// time; the peak memory of each side's process holds the message besides
// what the decode takes.
#include <memory>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "foundation/runtime/StringList.h"
#include "net/mail/MimeMess.h"
#include "tests/net/mail/LargeMessages.h"

namespace {

using namespace quil::bench;

struct TShape {
  const char* Name;
  const char* Small;
  const char* Large;
  long SmallSize;
  long LargeSize;
  std::string (*Make)(long Size);
};

const TShape Shapes[] = {
    {"parts", "10,000", "100,000", 10000, 100000, [](long n) { return quil::test::FlatMessage(static_cast<int>(n)); }},
    {"empty-parts", "10,000", "100,000", 10000, 100000,
     [](long n) { return quil::test::EmptyPartsMessage(static_cast<int>(n)); }},
    {"nested", "500", "5,000", 500, 5000, [](long n) { return quil::test::NestedMessage(static_cast<int>(n)); }},
    {"header", "5 MB", "50 MB", 5000000, 50000000,
     [](long n) { return quil::test::LargeHeaderMessage(static_cast<size_t>(n)); }},
};

// The body of every part decoded, without recursion.
void DecodeBodies(quil::TMimePart& Root) {
  std::vector<quil::TMimePart*> pending = {&Root};
  while (!pending.empty()) {
    quil::TMimePart* part = pending.back();
    pending.pop_back();
    part->DecodePart();
    for (int n = 0; n < part->GetSubPartCount(); ++n) pending.push_back(part->GetSubPart(n));
  }
}

// A message of the shape at the size, decoded from the form the case names.
std::function<TSetUpCall(const std::string&)> Decodes(const TShape& Shape, long Size) {
  return [&Shape, Size](const std::string& Case) {
    struct TState {
      bool Binary = false;
      quil::TStringList Lines, Header;
      quil::TMemoryStream Body;
      std::unique_ptr<quil::TMimeMess> Mess;
    };
    auto state = std::make_shared<TState>();
    state->Binary = Case == "bytes";
    const std::string text = Shape.Make(Size);
    if (state->Binary)
      quil::test::SplitMessage(text, state->Header, state->Body);
    else
      state->Lines.SetText(text);
    TSetUpCall call;
    call.Setup = [state] {
      state->Mess = std::make_unique<quil::TMimeMess>();
      if (!state->Binary) state->Mess->Lines().Assign(state->Lines);
    };
    call.Call = [state] {
      if (state->Binary)
        state->Mess->DecodeMessageBinary(state->Header, state->Body);
      else
        state->Mess->DecodeMessage();
      DecodeBodies(state->Mess->MessagePart());
      state->Mess.reset();
    };
    return call;
  };
}

}  // namespace

int main(int argc, char** argv) {
  for (const TShape& shape : Shapes) {
    RegisterSetUp(std::string(shape.Name) + " " + shape.Small, Decodes(shape, shape.SmallSize));
    RegisterSetUp(std::string(shape.Name) + " " + shape.Large, Decodes(shape, shape.LargeSize));
  }
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  std::vector<TComparison> comparisons;
  for (const TShape& shape : Shapes) {
    TComparison c;
    c.Title = std::string("Mail decoding, ") + shape.Name + ": " + shape.Large + " against " + shape.Small +
              " (ten times the message)";
    c.Cases = {"lines", "bytes"};
    c.Ours = {shape.Large, {Ours(std::string(shape.Name) + " " + shape.Large)}};
    c.Peers = {{{std::string(shape.Small) + " (ours too)", {Ours(std::string(shape.Name) + " " + shape.Small)}},
                std::nullopt,
                12.0}};
    comparisons.push_back(c);
  }
  return Compare(comparisons);
}
