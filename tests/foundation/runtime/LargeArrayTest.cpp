#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/runtime/LargeArray.h"

using namespace quil;

// Blocks of a megabyte and more start on a 2 MiB boundary, where the kernel
// can back them with large pages; whatever the size, an array keeps its
// elements as it grows through both kinds of block and back.
TEST(LargeArray, GrowsThroughMappedBlocksKeepingItsElements) {
  std::vector<std::string, TLargeArrayAllocator<std::string>> lines;
  bool mapped = false;
  for (int i = 0; i < 200000; ++i) {
    lines.push_back("line " + std::to_string(i));
    if (lines.capacity() * sizeof(std::string) >= LargeBlockMinimum) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(lines.data()) % (size_t{2} << 20), 0u);
      mapped = true;
    }
  }
  EXPECT_TRUE(mapped);
  for (int i = 0; i < 200000; ++i) ASSERT_EQ(lines[static_cast<size_t>(i)], "line " + std::to_string(i));
  lines.resize(10);
  lines.shrink_to_fit();
  EXPECT_LT(lines.capacity() * sizeof(std::string), LargeBlockMinimum);
  EXPECT_EQ(lines.back(), "line 9");
}

TEST(LargeArray, RefusesWhatNoBlockCanHold) {
  TLargeArrayAllocator<uint64_t> allocator;
  EXPECT_THROW((void)allocator.allocate(static_cast<size_t>(-1) / 4), std::bad_array_new_length);
  EXPECT_THROW((void)allocator.allocate(static_cast<size_t>(-1) / 8 - 1), std::bad_alloc);
}
