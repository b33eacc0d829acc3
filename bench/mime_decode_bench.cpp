// Decoding mail of hostile sizes grows with the message and no faster: each
// shape at two sizes ten times apart, and the growth of the time and of the
// memory between them (about 10x when both are proportional to the message).
// - parts: 10,000 against 100,000 small parts side by side in a multipart;
// - empty-parts: as many parts that are only their boundary line and the
//   empty line that ends their header;
// - nested: 500 against 5,000 multiparts each inside the one before (the
//   levels past the parse limit stay the body of the last level read);
// - header: a header of 5 MB against one of 50 MB (address lists, a folded
//   subject of encoded words, a content type of many parameters, lines of
//   its own).
// A decode reads the message, from its lines or from its header lines and
// body bytes given apart, decodes the body of every part and frees the tree.
// Each repetition runs every case once cold and once warm, the cases in a
// new random order each time:
// - cold: the heap is first given back to the system, so the decode pays for
//   getting its memory again;
// - warm: the same decode again at once, on the heap the cold one grew.
// Figures are CPU seconds, and the most heap a decode held at once, counted
// by the program's own allocation functions: the median of the repetitions
// with their least and greatest.
//
//   mime_decode_bench [--repetitions=N] [--shape=parts|empty-parts|nested|header]
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "net/mail/MimeMess.h"
#include "tests/net/mail/LargeMessages.h"

namespace {

// The heap the program's objects hold, counted by every allocation of the
// program (the decode is all C++ objects): now and at the most since reset.
size_t HeapLive = 0;
size_t HeapPeak = 0;

}  // namespace

void* operator new(size_t Size) {
  void* block = std::malloc(Size == 0 ? 1 : Size);
  if (block == nullptr) throw std::bad_alloc();
  HeapLive += ::malloc_usable_size(block);
  HeapPeak = std::max(HeapPeak, HeapLive);
  return block;
}
void* operator new[](size_t Size) { return operator new(Size); }
void operator delete(void* Block) noexcept {
  if (Block == nullptr) return;
  HeapLive -= ::malloc_usable_size(Block);
  std::free(Block);
}
void operator delete[](void* Block) noexcept { operator delete(Block); }
void operator delete(void* Block, size_t) noexcept { operator delete(Block); }
void operator delete[](void* Block, size_t) noexcept { operator delete(Block); }

namespace {

struct TShape {
  const char* Name;
  long Small;
  long Large;
  std::string (*Make)(long Size);
};

const TShape Shapes[] = {
    {"parts", 10000, 100000, [](long n) { return quil::test::FlatMessage(static_cast<int>(n)); }},
    {"empty-parts", 10000, 100000, [](long n) { return quil::test::EmptyPartsMessage(static_cast<int>(n)); }},
    {"nested", 500, 5000, [](long n) { return quil::test::NestedMessage(static_cast<int>(n)); }},
    {"header", 5000000, 50000000, [](long n) { return quil::test::LargeHeaderMessage(static_cast<size_t>(n)); }},
};

// One message of a shape at one size, ready in both forms a decode takes.
struct TCase {
  const TShape* Shape;
  long Size;
  bool Binary;
  size_t Bytes = 0;
  quil::TStringList Lines;
  quil::TStringList Header;
  quil::TMemoryStream Body;
  std::vector<double> Cold, Warm, PeakMB;
};

double ProcessCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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

// The CPU seconds of one decode of the case, the tree freed with it, and the
// most heap it held at once in MB. The lines are put into the message
// before.
double Decode(TCase& Case, double& PeakMB) {
  auto mess = std::make_unique<quil::TMimeMess>();
  if (!Case.Binary) mess->Lines().Assign(Case.Lines);
  const size_t before = HeapLive;
  HeapPeak = HeapLive;
  const double start = ProcessCpuSeconds();
  if (Case.Binary)
    mess->DecodeMessageBinary(Case.Header, Case.Body);
  else
    mess->DecodeMessage();
  DecodeBodies(mess->MessagePart());
  mess.reset();
  const double seconds = ProcessCpuSeconds() - start;
  PeakMB = static_cast<double>(HeapPeak - before) / (1 << 20);
  return seconds;
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const size_t n = Values.size();
  return n == 0 ? 0 : n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

// "median [least, greatest]".
std::string Spread(const std::vector<double>& Values, const char* Format) {
  if (Values.empty()) return "-";
  char text[96];
  const std::string format = std::string(Format) + " [" + Format + ", " + Format + "]";
  std::snprintf(text, sizeof text, format.c_str(), Median(Values), *std::min_element(Values.begin(), Values.end()),
                *std::max_element(Values.begin(), Values.end()));
  return text;
}

std::string Growth(const std::vector<double>& Small, const std::vector<double>& Large) {
  const double small = Median(Small), large = Median(Large);
  if (small <= 0 || large <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1fx", large / small);
  return text;
}

void Print(const std::vector<std::unique_ptr<TCase>>& Cases) {
  std::printf("%-18s %-5s %-32s %-32s %7s\n", "shape/side", "", "small", "large", "growth");
  for (size_t n = 0; n + 1 < Cases.size(); n += 2) {
    const TCase& small = *Cases[n];
    const TCase& large = *Cases[n + 1];
    const std::string name = std::string(small.Shape->Name) + (small.Binary ? "/bytes" : "/lines");
    const std::string sizes = std::to_string(small.Size) + " (" + std::to_string(small.Bytes) + " B)";
    const std::string largeSizes = std::to_string(large.Size) + " (" + std::to_string(large.Bytes) + " B)";
    std::printf("%-18s %-5s %-32s %-32s %7s\n", name.c_str(), "size", sizes.c_str(), largeSizes.c_str(), "");
    std::printf("%-18s %-5s %-32s %-32s %7s\n", "", "cold", Spread(small.Cold, "%.4f").c_str(),
                Spread(large.Cold, "%.4f").c_str(), Growth(small.Cold, large.Cold).c_str());
    std::printf("%-18s %-5s %-32s %-32s %7s\n", "", "warm", Spread(small.Warm, "%.4f").c_str(),
                Spread(large.Warm, "%.4f").c_str(), Growth(small.Warm, large.Warm).c_str());
    std::printf("%-18s %-5s %-32s %-32s %7s\n", "", "MB", Spread(small.PeakMB, "%.1f").c_str(),
                Spread(large.PeakMB, "%.1f").c_str(), Growth(small.PeakMB, large.PeakMB).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 5;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--repetitions=", 14) == 0) {
      repetitions = std::max(1, std::atoi(argv[i] + 14));
    } else if (std::strncmp(argv[i], "--shape=", 8) == 0) {
      only = argv[i] + 8;
    } else {
      std::fprintf(stderr, "usage: %s [--repetitions=N] [--shape=parts|empty-parts|nested|header]\n", argv[0]);
      return 1;
    }
  }

  // Small and large side by side, for the table.
  std::vector<std::unique_ptr<TCase>> cases;
  for (const TShape& shape : Shapes) {
    if (!only.empty() && only != shape.Name) continue;
    for (bool binary : {false, true})
      for (long size : {shape.Small, shape.Large}) {
        auto c = std::make_unique<TCase>();
        c->Shape = &shape;
        c->Size = size;
        c->Binary = binary;
        const std::string text = shape.Make(size);
        c->Bytes = text.size();
        if (binary)
          quil::test::SplitMessage(text, c->Header, c->Body);
        else
          c->Lines.SetText(text);
        cases.push_back(std::move(c));
      }
  }
  if (cases.empty()) {
    std::fprintf(stderr, "no shape named %s\n", only.c_str());
    return 1;
  }

  std::vector<TCase*> order;
  for (const auto& c : cases) order.push_back(c.get());
  std::mt19937 random(20240102);
  for (int r = 0; r < repetitions; ++r) {
    std::shuffle(order.begin(), order.end(), random);
    for (TCase* c : order) {
      double peak = 0;
      ::malloc_trim(0);
      c->Cold.push_back(Decode(*c, peak));
      c->PeakMB.push_back(peak);
      c->Warm.push_back(Decode(*c, peak));
    }
    std::fprintf(stderr, "repetition %d of %d done\n", r + 1, repetitions);
  }
  std::printf(
      "Decoding: CPU seconds, median [least, greatest] of %d repetitions; MB: the most heap a decode held at\n"
      "once; growth: large / small of the medians (10x when proportional to the message).\n\n",
      repetitions);
  Print(cases);
  return 0;
}
