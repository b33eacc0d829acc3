/*
 * Checks how the dictionary hands out short aliases for source names and maps them back. AddUnique
 * joins a prefix to a free number and stores the alias with its source name and object; the
 * lookups then go from alias to object or source name. Two lists are kept, one sorted by alias and
 * one in creation order, and Clear must empty both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/Object.h"
#include "report/engine/run/Dictionary.h"

namespace quil {
namespace {

TEST(Dictionary, TwelveMemosAreM1ToM12InCreationOrder) {
  TqdzDictionary dictionary;
  TObject objects[12];
  for (int i = 0; i < 12; ++i) {
    const std::string name = dictionary.AddUnique("m", "Page0.Memo" + std::to_string(i + 1), &objects[i]);
    EXPECT_EQ(name, "m" + std::to_string(i + 1));
  }
  // Numbering is per prefix, so twelve "m" names leave "b" starting at 1; a null object is
  // accepted.
  EXPECT_EQ(dictionary.AddUnique("b", "Page0.Band1", nullptr), "b1");
  EXPECT_EQ(dictionary.GetObject("m7"), &objects[6]);
  // Lookup ignores case: "M12" finds the entry stored as "m12".
  EXPECT_EQ(dictionary.GetObject("M12"), &objects[11]);
  EXPECT_EQ(dictionary.GetSourceName("m10"), "Page0.Memo10");
  EXPECT_EQ(dictionary.GetObject("m13"), nullptr);
  EXPECT_EQ(dictionary.GetSourceName("x1"), "");
  // Sorted by name, as the file writes them.
  std::vector<std::string> names;
  for (const auto& alias : dictionary.Names()) names.push_back(alias.Name);
  // Names compare as text, so "m10" sorts before "m2".
  EXPECT_EQ(names, (std::vector<std::string>{"b1", "m1", "m10", "m11", "m12", "m2", "m3", "m4", "m5", "m6", "m7", "m8",
                                             "m9"}));
  // Asserted, not just expected, because the next line indexes element 12.
  ASSERT_EQ(dictionary.SourceNames().size(), 13u);
  EXPECT_EQ(dictionary.SourceNames()[12].Name, "Page0.Band1");
}

TEST(Dictionary, UniqueNamesProbeDownwardThenCountUp) {
  struct Case {
    std::vector<std::string> Existing;
    std::string Expected;
  };
  // With m5000 and m5001 taken, counting starts at 5000 and stops at 5002. With m1 and m3 it
  // starts at 1 and stops at the free 2.
  const Case cases[] = {
      {{}, "m1"},
      {{"m1", "m2", "m3"}, "m4"},
      // A gap below a probed number is not filled: the search starts at
      // the largest probe that exists.
      {{"m1", "m9"}, "m10"},
      {{"m2"}, "m3"},
      {{"m10000"}, "m10001"},
      {{"m5000", "m5001"}, "m5002"},
      {{"m1", "m3"}, "m2"},
  };
  for (const Case& c : cases) {
    TqdzDictionary dictionary;
    for (const std::string& name : c.Existing) dictionary.Add(name, "Page0.X", nullptr);
    EXPECT_EQ(dictionary.CreateUniqueName("m"), c.Expected) << testing::PrintToString(c.Existing);
  }
}

TEST(Dictionary, ANameMetAgainKeepsItsObjectAndClearEmptiesBoth) {
  TqdzDictionary dictionary;
  TObject first;
  TObject second;
  dictionary.Add("m1", "Page0.Memo1", &first);
  dictionary.Add("m1", "Page0.Memo2", &second);
  EXPECT_EQ(dictionary.GetObject("m1"), &first);
  EXPECT_EQ(dictionary.Names().size(), 1u);
  dictionary.Clear();
  EXPECT_TRUE(dictionary.Names().empty());
  EXPECT_TRUE(dictionary.SourceNames().empty());
  EXPECT_EQ(dictionary.GetObject("m1"), nullptr);
}

}  // namespace
}  // namespace quil
