#pragma once
// The fuzz targets the replay program holds, under their entry points'
// names in this program (see CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <vector>

struct TFuzzTarget {
  const char* Name;  // the target's name without "_fuzzer"
  int (*TestOneInput)(const uint8_t* Data, size_t Size);
  int (*Initialize)(int* Argc, char*** Argv);  // none when the target has none
};

const std::vector<TFuzzTarget>& FuzzTargets();
