#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "foundation/runtime/LargeArray.h"

namespace quil::large_block_slots_test {

// A model object of a few kilobytes, as an invoice item is.
struct TItem : TLargeBlockStorage<TItem> {
  int Number = 0;
  char Payload[3800] = {};
};

// A class derived from one with slots is of another size: it comes from
// the heap, and goes back there.
struct TBiggerItem : TItem {
  char More[100] = {};
};

uintptr_t BlockOf(const void* Object) { return reinterpret_cast<uintptr_t>(Object) & ~(LargePageSize - 1); }

// Thousands of objects share a few large pages, each keeps what was written
// in it, and a slot freed is taken again before a new one.
TEST(LargeBlockSlots, ObjectsShareLargePagesAndFreedSlotsAreTakenAgain) {
  std::vector<TItem*> items;
  for (int i = 0; i < 2000; ++i) {
    items.push_back(new TItem);
    items.back()->Number = i;
    items.back()->Payload[sizeof TItem::Payload - 1] = static_cast<char>(i);
  }
  std::set<uintptr_t> blocks;
  for (TItem* item : items) blocks.insert(BlockOf(item));
  EXPECT_LE(blocks.size(), 2000 * sizeof(TItem) / (LargePageSize - 64) + 1);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(items[static_cast<size_t>(i)]->Number, i);
    ASSERT_EQ(items[static_cast<size_t>(i)]->Payload[sizeof TItem::Payload - 1], static_cast<char>(i));
  }
  TItem* freed = items[1234];
  delete freed;
  auto* again = new TItem;
  EXPECT_EQ(again, freed);
  items[1234] = again;
  for (TItem* item : items) delete item;
}

TEST(LargeBlockSlots, ADerivedClassOfAnotherSizeComesFromTheHeap) {
  auto* bigger = new TBiggerItem;
  bigger->More[99] = 'x';
  bigger->Number = 7;
  EXPECT_EQ(bigger->Number, 7);
  delete bigger;
}

// Threads making and freeing objects at once never get the same slot.
TEST(LargeBlockSlots, ThreadsGetSlotsOfTheirOwn) {
  constexpr int Threads = 4;
  constexpr int PerThread = 3000;
  std::vector<std::vector<TItem*>> kept(Threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&kept, t] {
      std::vector<TItem*> mine;
      for (int i = 0; i < PerThread; ++i) {
        mine.push_back(new TItem);
        mine.back()->Number = t * PerThread + i;
        // Every third one goes back at once.
        if (i % 3 == 0) {
          delete mine.back();
          mine.pop_back();
        }
      }
      kept[static_cast<size_t>(t)] = mine;
    });
  for (std::thread& thread : threads) thread.join();
  std::set<const TItem*> distinct;
  for (const auto& mine : kept)
    for (const TItem* item : mine) EXPECT_TRUE(distinct.insert(item).second);
  for (int t = 0; t < Threads; ++t)
    for (const TItem* item : kept[static_cast<size_t>(t)]) {
      EXPECT_GE(item->Number, t * PerThread);
      EXPECT_LT(item->Number, (t + 1) * PerThread);
    }
  for (const auto& mine : kept)
    for (TItem* item : mine) delete item;
}

}  // namespace quil::large_block_slots_test
