// The core's hash map and dictionaries, the ELF hash against a reference
// in python3, the text routines and the temporary names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/runtime/Properties.h"
#include "report/engine/core/CoreMaps.h"
#include "report/engine/core/CoreText.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

// The hash as the object file format defines it, over UTF-16 code units.
constexpr char kElfHashReference[] = R"(
import sys
for line in sys.stdin.read().split('\n')[:-1]:
    data = line.encode('utf-16-le')
    h = 0
    for i in range(0, len(data), 2):
        h = ((h << 4) + int.from_bytes(data[i:i + 2], 'little')) & 0xFFFFFFFF
        g = h & 0xF0000000
        if g:
            h ^= g >> 24
        h &= ~g & 0xFFFFFFFF
    print(h)
)";

TEST(CoreMaps, ElfHashOfTheDefinitionsSmallCases) {
  EXPECT_EQ(qdyElfHash(""), 0u);
  EXPECT_EQ(qdyElfHash("A"), 65u);
  // Each unit shifts the hash left by four bits before it is added, so "AB" gives 65 * 16 + 66 =
  // 1106.
  EXPECT_EQ(qdyElfHash("AB"), 65u * 16 + 66);
  // This overload takes a count, so the array needs no terminator.
  const char16_t units[] = {u'A', u'B'};
  EXPECT_EQ(qdyElfHash(units, 2), 65u * 16 + 66);
}

TEST(CoreMaps, ElfHashAgreesWithPythonOverUtf16) {
  // The keys go beyond ASCII on purpose: the emoji and the musical sign take two UTF-16 units
  // each, and the long one makes the hash reach its top four bits again and again, where the
  // folding step matters.
  const std::vector<std::string> keys = {
      "Report",
      "MasterData1",
      "qdzDBDataset1.\"AD_VALOR\"",
      "Relatório de notas fiscais — março",
      "ÇÃÕÉÍ çãõéí",
      "emoji 😀 and 𝄞 beyond the first plane",
      std::string(200, 'z') + "long enough to shift every bit through the top nibble",
  };
  std::string input;
  // Each key ends with a newline, since the reference splits on newlines and drops the last, empty
  // piece. A key containing a newline would be counted as two.
  for (const std::string& key : keys) input += key + "\n";
  const test::RunResult result = test::RunPython(kElfHashReference, {}, test::WithInput(input));
  ASSERT_EQ(result.ExitStatus, 0);
  const std::vector<std::string> expected = test::Lines(result.Output);
  ASSERT_EQ(expected.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(std::to_string(qdyElfHash(keys[i])), expected[i]) << keys[i];
    // The top four bits are cleared after each unit, so a hash always stays below 2^28.
    EXPECT_LT(qdyElfHash(keys[i]), 1u << 28) << keys[i];
  }
}

TEST(CoreMaps, NamedDictionariesAndLetterCase) {
  struct Case {
    bool CaseSensitive;
    std::string Added, Asked;
    bool Found;
  };
  // Ignoring case has to work for accented letters as well, and the empty string is an ordinary
  // key.
  const std::vector<Case> cases = {
      {false, "Report", "REPORT", true},       {true, "Report", "REPORT", false},
      {true, "Report", "Report", true},        {false, "Relatório", "RELATÓRIO", true},
      {true, "Relatório", "RELATÓRIO", false}, {false, "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Added + " / " + c.Asked);
    TqdyStringDictionary dictionary(c.CaseSensitive);
    dictionary.Add(c.Added, "value of " + c.Added);
    EXPECT_EQ(dictionary.ContainsKey(c.Asked), c.Found);
    // Starts with a wrong value, because a failed TryGetValue must clear the output and not merely
    // leave it alone. Items differs from it by raising an error for the same missing key.
    std::string value = "stale";
    EXPECT_EQ(dictionary.TryGetValue(c.Asked, value), c.Found);
    EXPECT_EQ(value, c.Found ? "value of " + c.Added : "");
    EXPECT_EQ(test::MessageOf([&] { dictionary.Items(c.Asked); }), c.Found ? "(no error)" : "Item not found");
  }
}

TEST(CoreMaps, AddRefusesDuplicatesAndAddOrSetValueReplaces) {
  TqdyStringDictionary dictionary(false);
  dictionary.Add("Page", "1");
  EXPECT_EQ(test::MessageOf([&] { dictionary.Add("PAGE", "2"); }), "Duplicates not allowed");
  EXPECT_THROW(dictionary.Add("page", "2"), EListError);
  // Both calls reach the entry stored as "Page", so the count stays 1 and the last value wins.
  dictionary.AddOrSetValue("page", "3");
  dictionary.AddOrSetValue("PAGE", "4");
  EXPECT_EQ(dictionary.Count(), 1);
  EXPECT_EQ(dictionary.Items("Page"), "4");
  // The key keeps the letter case it was first stored with.
  EXPECT_EQ(dictionary.Keys(), std::vector<std::string>{"Page"});
  // SetItems adds a key that is missing. The empty value read back below still proves that the
  // entry exists, since Items raises for an absent key.
  dictionary.SetItems("Other", "");
  EXPECT_EQ(dictionary.Items("other"), "");
  EXPECT_TRUE(dictionary.Remove("OTHER"));
  // Removing a key that is already gone reports false and does not raise.
  EXPECT_FALSE(dictionary.Remove("OTHER"));
  EXPECT_EQ(dictionary.Count(), 1);
  dictionary.Clear();
  EXPECT_EQ(dictionary.Count(), 0);
  EXPECT_FALSE(dictionary.ContainsKey("Page"));
}

// Keys are listed bucket by bucket (hash mod 691), each chain in the
// order its keys were added.
TEST(CoreMaps, KeysFollowTheBuckets) {
  // "A" falls in bucket 65 and "AB" in 1106 mod 691 = 415; "\x05" in 5 and
  // "\x02" in 2; 2 + 691 = 693 is "+\x05" (43 * 16 + 5) and shares bucket 2.
  TqdyStringDictionary dictionary(true);
  // "+\x05" is added before "\x02", so within the bucket they share it must also be listed first;
  // sorting by hash or by text would put them the other way round.
  for (const char* key : {"AB", "A", "\x05", "+\x05", "\x02"}) dictionary.Add(key, key);
  // Checks the premise of the test: if the hash changed, the two keys would no longer share a
  // bucket and the expected order would mean nothing.
  ASSERT_EQ(qdyElfHash("+\x05"), 693u);
  EXPECT_EQ(dictionary.Keys(), (std::vector<std::string>{"+\x05", "\x02", "\x05", "A", "AB"}));
  // Takes out the first entry of a chain of two; the one behind it must remain reachable.
  ASSERT_TRUE(dictionary.Remove("+\x05"));
  EXPECT_EQ(dictionary.Items("\x02"), "\x02");
  EXPECT_EQ(dictionary.Keys(), (std::vector<std::string>{"\x02", "\x05", "A", "AB"}));
}

// Counts its living instances in a variable of the test, so a missing or a repeated delete shows
// in the number. The counter is held by reference and has to outlive each instance.
class TCounted : public TObject {
public:
  explicit TCounted(int& Alive) : FAlive(Alive) { ++FAlive; }
  ~TCounted() override { --FAlive; }

private:
  int& FAlive;
};

TEST(CoreMaps, ObjectDictionaryFreesWhatItOwns) {
  int alive = 0;
  {
    // As the calls below show, the first argument makes the dictionary own its objects and the
    // second makes keys case sensitive.
    TqdyNamedObjectDictionary owning(true, false);
    auto* first = new TCounted(alive);
    owning.Add("Band", first);
    EXPECT_EQ(owning.Items("BAND"), first);
    owning.AddOrSetValue("band", first);  // the same object stays
    EXPECT_EQ(alive, 1);
    owning.AddOrSetValue("band", new TCounted(alive));  // the first one goes
    EXPECT_EQ(alive, 1);
    owning.Add("Memo", new TCounted(alive));
    owning.Add("Line", new TCounted(alive));
    // Three are alive: the replacement under "Band", the memo and the line. Removing the memo
    // deletes it, which brings the count to 2.
    EXPECT_EQ(alive, 3);
    EXPECT_TRUE(owning.Remove("memo"));
    EXPECT_EQ(alive, 2);
    TObject* found = nullptr;
    EXPECT_FALSE(owning.TryGetValue("memo", found));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(test::MessageOf([&] { owning.Items("memo"); }), "Item not found");
  }
  // Leaving the block destroys the dictionary, which has to free the two objects still in it.
  EXPECT_EQ(alive, 0);

  // This object lives on the stack, so the borrowing dictionary must not delete it, either in
  // Clear or in its destructor.
  TCounted kept(alive);
  {
    TqdyNamedObjectDictionary borrowing(false, true);
    borrowing.Add("Kept", &kept);
    TObject* found = nullptr;
    EXPECT_TRUE(borrowing.TryGetValue("Kept", found));
    EXPECT_EQ(found, &kept);
    EXPECT_FALSE(borrowing.ContainsKey("kept"));
    borrowing.Clear();
  }
  EXPECT_EQ(alive, 1);
}

// The map itself with blocks of fixed size as keys and values.
TEST(CoreMaps, MapOfBlocks) {
  // The map works on raw memory: the size of a key, a hash over a key's address, and the size of a
  // value.
  TqdyMap map(
      sizeof(int), [](const void* Key) { return static_cast<uint32_t>(*static_cast<const int*>(Key)); },
      sizeof(double));
  // Add receives addresses of loop variables that are gone after each turn, so the map has to copy
  // both blocks. 692 mod 691 = 1 puts 692 in the bucket of key 1, so it is listed before 2
  // although it is larger and its lookup walks a chain.
  for (int key : {1, 692, 2}) {
    const double value = key * 1.5;
    map.Add(&key, &value);
  }
  const int missing = 3, shared = 692;
  EXPECT_EQ(*static_cast<double*>(map.GetItem(&shared)), 1038.0);
  EXPECT_FALSE(map.ContainsKey(&missing));
  EXPECT_THROW(map.GetItem(&missing), EListError);
  std::vector<int> keys;
  for (void* key : map.Keys()) keys.push_back(*static_cast<int*>(key));
  EXPECT_EQ(keys, (std::vector<int>{1, 692, 2}));
  const double replaced = -1;
  // Replaces the value in place: the key stays the same and the count below is still 3.
  map.SetItem(&shared, &replaced);
  void* value = nullptr;
  ASSERT_TRUE(map.TryGetValue(&shared, value));
  EXPECT_EQ(*static_cast<double*>(value), -1);
  EXPECT_EQ(map.Count(), 3);
}

TEST(CoreText, TempFileNames) {
  test::TempDir dir;
  const std::string tmp = dir.File("");
  // The variable holds for the whole process, so it is removed again at the end, where the
  // fallback folder without it is checked as well.
  setenv("TMPDIR", dir.Path().c_str(), 1);
  EXPECT_EQ(qdyGetTemporaryFolder(), tmp);
  struct Case {
    std::string Dir, Folder;
  };
  const std::vector<Case> cases = {
      {dir.File("missing/folder"), tmp},  // no such folder: the temporary one
      {"", tmp},
      {"/", "/"},
      {dir.Path().string(), tmp},  // the separator added
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Dir);
    const std::string name = qdyGetTempFileName(c.Dir, "qdy");
    // The 3 is the length of the prefix "qdy".
    ASSERT_EQ(name.substr(0, c.Folder.size() + 3), c.Folder + "qdy");
    const std::string random = name.substr(c.Folder.size() + 3);
    // The generated part has seven characters, a point and three more, which makes eleven.
    ASSERT_EQ(random.size(), 11u) << name;
    EXPECT_EQ(random[7], '.');
    // Only a name is made up: no file is created, nor, as checked after the loop, the missing
    // folder that was asked for.
    EXPECT_FALSE(std::filesystem::exists(name));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
  EXPECT_NE(qdyGetTempFileName("", "p"), qdyGetTempFileName("", "p"));
  unsetenv("TMPDIR");
  EXPECT_EQ(qdyGetTemporaryFolder(), "/tmp/");
}

TEST(CoreText, CodePages) {
  struct Case {
    int Charset;
    unsigned CodePage;
  };
  const std::vector<Case> cases = {{DEFAULT_CHARSET, 1252},
                                   {MAC_CHARSET, CP_MACCP},
                                   {OEM_CHARSET, CP_OEMCP},
                                   {0, 1252},
                                   {204, 1251},
                                   {238, 1250},
                                   {128, 932}};
  for (const Case& c : cases) EXPECT_EQ(CharSetToCodePage(c.Charset), c.CodePage) << c.Charset;
  // A charset without a code page raises an error and does not fall back to 1252.
  EXPECT_THROW(CharSetToCodePage(3), EOSError);
  EXPECT_EQ(test::MessageOf([] { CharSetToCodePage(99); }), "System Error.  Code: 22.\r\nInvalid argument");

  EXPECT_EQ(qdyAnsiToStr("Relat\xF3rio \x80", 0), "Relatório €");
  // A code page other than 0 overrides the charset; with 0 the charset decides, which is why
  // charset 99 raises an error further down.
  EXPECT_EQ(AnsiToUnicode("ol\xE1", 0, 28591), "olá");
  EXPECT_EQ(AnsiToUnicode("olá", 0, CP_UTF8), "olá");
  // Code pages the platform cannot convert yield no characters.
  EXPECT_EQ(AnsiToUnicode("\xC0\xC1", 204, 0), "");
  EXPECT_EQ(AnsiToUnicode("", DEFAULT_CHARSET, 0), "");
  EXPECT_THROW(AnsiToUnicode("x", 99, 0), EOSError);
  // The text passes through unchanged whatever code page is named: 1251 has neither ç nor ã, so a
  // real conversion would have lost them.
  EXPECT_EQ(qdyStrToWStr("ação", 1251), "ação");
  EXPECT_EQ(qdyWStrToStr("ação", 0), "ação");
}

TEST(CoreClasses, TheComponentClassIsRegistered) {
  // The lookup ignores letter case, while ClassName gives the name as it was declared.
  const TClassInfo* info = FindClassInfo("tqdycustomcomponent");
  ASSERT_NE(info, nullptr);
  TqdyCustomComponent component;
  EXPECT_EQ(component.ClassName(), "TqdyCustomComponent");
}

}  // namespace
}  // namespace quil
