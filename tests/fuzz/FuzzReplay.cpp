// Runs a fuzz target's seeds through its entry point without libFuzzer:
//
//   quil_fuzz_replay <target> <folder or file>...
//
// as libFuzzer starts a run: the target's initialisation when it has one,
// the empty input, then every file of the folders in name order, each in a
// block of exactly its size, so that the sanitizers of the build see a read
// past its end. A target that crashes or aborts ends the program as it
// ends a fuzzer; a folder without a file to replay fails, so that a renamed
// corpus is not replayed as nothing.
#include "FuzzReplay.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

// libFuzzer's own mutation, which a target's custom mutator may call; the
// replay never mutates, so it changes nothing.
extern "C" size_t LLVMFuzzerMutate(uint8_t*, size_t Size, size_t) { return Size; }

namespace {

// A block of exactly the input's size (of no byte for the empty input): a
// read past the end is a read outside the block.
void Run(const TFuzzTarget& Target, const std::vector<char>& Bytes) {
  const auto block = std::make_unique<uint8_t[]>(Bytes.size());
  std::copy(Bytes.begin(), Bytes.end(), block.get());
  Target.TestOneInput(block.get(), Bytes.size());
}

bool Replay(const TFuzzTarget& Target, const std::filesystem::path& File) {
  std::ifstream in(File, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", File.c_str());
    return false;
  }
  Run(Target, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const TFuzzTarget* target = nullptr;
  for (const TFuzzTarget& t : FuzzTargets())
    if (argc > 1 && std::strcmp(argv[1], t.Name) == 0) target = &t;
  if (argc < 3 || !target) {
    std::fprintf(stderr, "usage: %s <target> <folder or file>...\ntargets:", argv[0]);
    for (const TFuzzTarget& t : FuzzTargets()) std::fprintf(stderr, " %s", t.Name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::vector<std::filesystem::path> files;
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path given = argv[i];
    std::error_code error;
    if (!std::filesystem::is_directory(given, error)) {
      files.push_back(given);
      continue;
    }
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(given, error))
      if (entry.is_regular_file()) found.push_back(entry.path());
    if (error || found.empty()) {
      std::fprintf(stderr, "replay: no seed to replay in %s\n", given.c_str());
      return 2;
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }

  // The target sees its own name first, as a fuzzer's arguments start.
  int targetArgc = argc - 1;
  char** targetArgv = argv + 1;
  if (target->Initialize) target->Initialize(&targetArgc, &targetArgv);
  Run(*target, {});
  for (const std::filesystem::path& file : files)
    if (!Replay(*target, file)) return 1;
  std::printf("replay: %s, %zu seeds and the empty input\n", target->Name, files.size());
  return 0;
}
