/*
 * Checks a string list from single calls to bulk work: lines by index, name and value pairs,
 * joining and splitting text, sorting, object ownership, files and streams. Small cases compare
 * the lines, copied out through LinesOf, with a written-out result. Sorting is also held against a
 * second way to the same answer, a std::sort or a CustomSort with an equal comparison. Random
 * input comes from generators with fixed seeds, so each run sees the same data. Counted objects
 * show what a list freed and, in the sort tests, which of several equal lines went where.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "tests/common/TempDir.h"

using namespace quil;

namespace {

// Counts live instances, so tests see which objects a list freed.
struct Counted : TObject {
  // Shared by all the tests here, so one that expects exact numbers relies on earlier tests having
  // destroyed their instances.
  static inline int Live = 0;
  Counted() { ++Live; }
  ~Counted() override { --Live; }
};

std::vector<std::string> LinesOf(const TStrings& list) { return list.ToVector(); }

}  // namespace

TEST(StringList, AddInsertDeleteAndAccess) {
  TStringList list;
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("d"), 1);
  list.Insert(0, "a");
  list.Insert(2, "c");
  EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"a", "b", "c", "d"}));
  list.Put(1, "B");
  EXPECT_EQ(list[1], "B");
  EXPECT_EQ(list.Strings(1), "B");
  list.Delete(0);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get(0), "B");
  list.Exchange(0, 2);
  EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"d", "c", "B"}));
  // The target is the place the line has afterwards, counted with the line already taken out: d,
  // c, B becomes c, B, d.
  list.Move(0, 2);
  EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"c", "B", "d"}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Text(), "");
}

TEST(StringList, IndexOfIgnoresCaseUnlessAsked) {
  TStringList list{"Ação", "beta", "BETA"};
  EXPECT_EQ(list.IndexOf("AÇÃO"), 0);
  EXPECT_EQ(list.IndexOf("BETA"), 1);
  EXPECT_EQ(list.IndexOf("gama"), -1);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("AÇÃO"), -1);
  EXPECT_EQ(list.IndexOf("BETA"), 2);
}

TEST(StringList, IndexErrors) {
  TStringList list{"a", "b"};
  // Each row pairs a call with the index its error must name. For Exchange and Move, which take
  // two, that is the one out of range; Move refuses a target equal to the count.
  const std::vector<std::pair<std::function<void()>, int>> cases = {
      {[&] { list.Get(2); }, 2},
      {[&] { list.Get(-1); }, -1},
      {[&] { list.Put(5, "x"); }, 5},
      {[&] { list.Delete(2); }, 2},
      {[&] { list.Insert(3, "x"); }, 3},
      {[&] { list.GetObject(2); }, 2},
      {[&] { list.PutObject(-2, nullptr); }, -2},
      {[&] { list.Exchange(0, 7); }, 7},
      {[&] { list.Move(0, 2); }, 2},
      {[&] { (void)list.Names(9); }, 9},
  };
  for (const auto& [call, index] : cases) {
    try {
      call();
      ADD_FAILURE() << "no error for index " << index;
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
  EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"a", "b"}));
}

TEST(StringList, NamesAndValues) {
  TStringList list{"Host=example", "Empty=", "plain", "host=second", "k=v=w"};
  EXPECT_EQ(list.Names(0), "Host");
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.Values("HOST"), "example");  // the first of the names wins
  EXPECT_EQ(list.Values("Empty"), "");
  EXPECT_EQ(list.Values("k"), "v=w");
  EXPECT_EQ(list.Values("plain"), "");
  EXPECT_EQ(list.ValueFromIndex(2), "");
  EXPECT_EQ(list.ValueFromIndex(4), "v=w");
  // An index out of range gives an empty value here, while Names raises an error for one.
  EXPECT_EQ(list.ValueFromIndex(-1), "");
  EXPECT_EQ(list.IndexOfName("EMPTY"), 1);
  EXPECT_EQ(list.IndexOfName("plain"), -1);

  // The line is rewritten with the name as passed, so "Host=example" becomes "host=changed", in
  // the spelling of the call.
  list.SetValues("host", "changed");  // the line keeps its place
  EXPECT_EQ(list[0], "host=changed");
  list.SetValues("new", "1");
  EXPECT_EQ(list[5], "new=1");
  list.SetValues("Host", "");  // deletes the first line with the name
  EXPECT_EQ(list[0], "Empty=");
  EXPECT_EQ(list.Values("host"), "second");
  list.SetValues("absent", "");
  EXPECT_EQ(list.Count(), 5);
  list.SetValueFromIndex(0, "full");
  EXPECT_EQ(list[0], "Empty=full");
  EXPECT_EQ(list.AddPair("a", "b"), 5);
  EXPECT_EQ(list[5], "a=b");

  TStringList colon{"Content-Type:text/xml"};
  colon.SetNameValueSeparator(':');
  EXPECT_EQ(colon.Values("content-type"), "text/xml");
}

TEST(StringList, TextJoinsAndSplitsLines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // CR LF is one break, but LF CR and CR CR LF are two, which gives the extra empty line. A break
  // at the end closes the last line and opens no new one.
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"\r\n", {""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\r", {"a", ""}},
      {"a\r\r\n", {"a", ""}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.SetText(c.text);
    EXPECT_EQ(LinesOf(list), c.lines) << c.text;
  }
  TStringList list{"x", "", "y"};
  EXPECT_EQ(list.Text(), "x\r\n\r\ny\r\n");
  list.SetLineBreak("\n");
  EXPECT_EQ(list.Text(), "x\n\ny\n");
}

TEST(StringList, CommaTextJoin) {
  struct Case {
    std::vector<std::string> lines;
    std::string text;
  };
  // A lone empty line is written as a pair of quotes, since a bare empty text would look like an
  // empty list; two empty lines need only the comma between them. Blanks, tabs, commas and quotes
  // force quoting, letters beyond ASCII do not.
  const std::vector<Case> cases = {
      {{}, ""},
      {{""}, "\"\""},
      {{"", ""}, ","},
      {{"a", "b"}, "a,b"},
      {{"a b", "c,d", "e\"f", "ação"}, "\"a b\",\"c,d\",\"e\"\"f\",ação"},
      {{"tab\there"}, "\"tab\there\""},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.AddStrings(c.lines);
    EXPECT_EQ(list.CommaText(), c.text);
    TStringList back;
    back.SetCommaText(c.text);
    if (!c.lines.empty() && !(c.lines.size() == 1 && c.lines[0].empty())) {  // "" reads as one empty item
      EXPECT_EQ(LinesOf(back), c.lines) << c.text;
    }
  }
}

TEST(StringList, DelimitedTextParse) {
  struct Case {
    std::string text;
    char delimiter;
    bool strict;
    std::vector<std::string> lines;
    char quote = '"';
  };
  // Unless strict, blanks part items as the delimiter does and those around an item are dropped;
  // strict keeps them as text. A closing quote ends its item even with no delimiter after it, so
  // "a"b,c gives three. A delimiter at the end leaves one more empty item, an unclosed quote runs
  // to the end, and a zero byte ends the text.
  const std::vector<Case> cases = {
      {"", ',', false, {}},
      {"a, b ,\"c d\",,\"e\"\"f\"", ',', false, {"a", "b", "c d", "", "e\"f"}},
      {"a b", ',', false, {"a", "b"}},
      {"  lead", ',', false, {"lead"}},
      {"a,", ',', false, {"a", ""}},
      {",", ',', false, {"", ""}},
      {"\"open", ',', false, {"open"}},
      {"\"\"", ',', false, {""}},
      {"\"a\"b,c", ',', false, {"a", "b", "c"}},
      {"a b;c", ';', true, {"a b", "c"}},
      {" a ; b ", ';', true, {" a ", " b "}},
      {"x;\"y;z\";", ';', true, {"x", "y;z", ""}},
      {std::string("a,b\0c", 5), ',', false, {"a", "b"}},
      // The quote is a byte, 0x80 and above too.
      {"\xFC", ',', false, {""}, '\xFC'},
      {"a,\x80", ',', false, {"a", ""}, '\x80'},
      {"\xFCx,y\xFC\xFCz\xFC,w", ',', false, {"x,y\xFCz", "w"}, '\xFC'},
      {"\xC3\xBC,x", ',', false, {"\xC3\xBC", "x"}, '\xBC'},  // a quote byte inside a character starts nothing
      {"\xA7\xC3\xA7\xC3z", '\xC3', false, {"\xC3", "z"}, '\xA7'},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.SetQuoteChar(c.quote);
    list.SetDelimiter(c.delimiter);
    list.SetStrictDelimiter(c.strict);
    list.SetDelimitedText(c.text);
    EXPECT_EQ(LinesOf(list), c.lines) << c.text;
  }
  TStringList list{"a b", "c;d", "e"};
  list.SetDelimiter(';');
  list.SetQuoteChar('\'');
  EXPECT_EQ(list.DelimitedText(), "'a b';'c;d';e");
  list.SetStrictDelimiter(true);
  // Strict drops the blank as a reason to quote: "a b" is now bare, while "c;d" still holds the
  // delimiter and keeps its quotes.
  EXPECT_EQ(list.DelimitedText(), "a b;'c;d';e");
  EXPECT_EQ(list.CommaText(), "\"a b\",c;d,e");  // comma text ignores the settings
}

// Quote and delimiter are bytes: any of the 255 may be chosen, and the parse
// takes at least one byte on every step, so it always ends.
TEST(StringList, DelimitedParseAdvancesWhateverTheQuoteAndDelimiter) {
  // Two of these are not valid UTF-8: one ends in a lead byte with nothing after it, one holds
  // 0xFF. The parse must move on there too.
  const std::vector<std::string> texts = {"", "a", "a,", ",,", "a b", "\xE2\x82\xAC", "\xC3\xA7\xC3", "x\xFFy"};
  for (int q = 1; q < 256; ++q) {
    const char quote = static_cast<char>(q);
    for (char delimiter : {',', ';', ' ', '\xAC', quote}) {
      for (bool strict : {false, true}) {
        for (const std::string& base : texts) {
          // Besides the bare text: a quote that opens at the start, one that opens after the last
          // delimiter, and a doubled quote at the end, which can read as an escaped quote with no
          // closing one.
          for (const std::string& text : {base, quote + base, base + delimiter + quote, quote + base + quote + quote}) {
            TStringList list;
            list.SetQuoteChar(quote);
            list.SetDelimiter(delimiter);
            list.SetStrictDelimiter(strict);
            list.SetDelimitedText(text);
            // A text of n bytes has at most n delimiters and so n + 1 items: "," is one byte and
            // gives two.
            EXPECT_LE(list.Count(), static_cast<int>(text.size()) + 1) << q;
          }
        }
      }
    }
  }
}

TEST(StringList, DelimitedTextReadsBackWithAnyQuoteByte) {
  const std::vector<std::string> lines = {"a b", "x\xFCy", "c,d", "a\xC3\xA7\xC3\xA3o", "", "\xE2\x82\xAC", "e\"f"};
  for (int q = 1; q < 256; ++q) {
    const char quote = static_cast<char>(q);
    if (quote == ',') continue;
    for (bool strict : {false, true}) {
      if (!strict && q <= ' ') continue;  // blanks around items are skipped, quote or not
      TStringList list;
      list.AddStrings(lines);
      list.SetQuoteChar(quote);
      list.SetStrictDelimiter(strict);
      TStringList back;
      back.SetQuoteChar(quote);
      back.SetStrictDelimiter(strict);
      // Written and read with the same quote and strictness, the lines must come back exactly,
      // even where the quote byte is part of a character in them, as 0xC3 is.
      back.SetDelimitedText(list.DelimitedText());
      EXPECT_EQ(LinesOf(back), lines) << q << " " << list.DelimitedText();
    }
  }
  TStringList list{"x\xFCy"};
  list.SetQuoteChar('\xFC');
  EXPECT_EQ(list.DelimitedText(), "\xFCx\xFC\xFCy\xFC");
}

TEST(StringList, SortedListsKeepOrderAndMindDuplicates) {
  TStringList list{"pera", "Uva", "abacate", "banana"};
  list.SetSorted(true);
  EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"abacate", "banana", "pera", "Uva"}));
  EXPECT_EQ(list.Add("caju"), 2);
  EXPECT_EQ(list.Add("PERA"), 3);  // dupIgnore: the existing index
  EXPECT_EQ(list.Count(), 5);
  int index = -1;
  EXPECT_TRUE(list.Find("UVA", index));
  EXPECT_EQ(index, 4);
  // A miss still sets the index, to the place the text would take: "b" comes before "banana", at
  // 1.
  EXPECT_FALSE(list.Find("b", index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list.IndexOf("Banana"), 1);

  list.SetDuplicates(dupAccept);
  // With dupAccept an equal line goes in front of the one already there: "Pera" takes 3 and "pera"
  // moves to 4.
  EXPECT_EQ(list.Add("Pera"), 3);
  EXPECT_EQ(list.Count(), 6);
  list.SetDuplicates(dupError);
  try {
    list.Add("caju");
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "String list does not allow duplicates");
  }
  // On a sorted list the order decides where a line goes, so calls that name the place themselves
  // are refused.
  for (auto call : std::vector<std::function<void()>>{[&] { list.Insert(0, "z"); }, [&] { list.Put(0, "z"); },
                                                      [&] { list.Move(0, 1); }}) {
    try {
      call();
      FAIL();
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), "Operation not allowed on sorted list");
    }
  }
  EXPECT_EQ(list.Count(), 6);

  TStringList cases{"b", "B", "a", "A"};
  cases.SetDuplicates(dupAccept);
  cases.SetCaseSensitive(true);
  cases.SetSorted(true);
  // When case counts, the capitals all come before the small letters; ignoring case would put "a"
  // and "A" side by side.
  EXPECT_EQ(LinesOf(cases), (std::vector<std::string>{"A", "B", "a", "b"}));
}

TEST(StringList, ValuesOnASortedListMoveTheLine) {
  TStringList list{"b=2", "c=3", "a=1"};
  list.SetSorted(true);
  list.SetValues("aa", "x");
  EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"a=1", "aa=x", "b=2", "c=3"}));
  list.SetValues("A", "9");
  EXPECT_EQ(list.Values("a"), "9");
  list.SetValues("c", "0");
  EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"A=9", "aa=x", "b=2", "c=0"}));
}

TEST(StringList, SortMatchesAnIndependentOrder) {
  std::mt19937 rng(7);
  std::vector<std::string> words;
  for (int i = 0; i < 400; ++i) {
    std::string w;
    for (int k = 0; k < 6; ++k) w += static_cast<char>('a' + rng() % 26);
    words.push_back(std::to_string(i) + w);  // distinct even ignoring case
  }
  TStringList list;
  for (const auto& w : words) list.Add(rng() % 2 ? UpperCase(w) : w);
  list.Sort();
  std::sort(words.begin(), words.end());
  // About half the words went in as capitals. Lowered again, they must follow the byte order of
  // the lower-case words, which for digits and letters is also the order that ignores case.
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(LowerCase(list[i]), words[static_cast<size_t>(i)]);
}

// Lines equal but for case keep the places the list's own quicksort gives
// them (it is not stable), whatever way Sort goes about it: the same as a
// custom sort with the same comparison, objects and all. Lines of ASCII alone
// share and part within their first eight bytes, the next eight and after
// them, and some hold a zero byte.
TEST(StringList, SortLeavesEqualLinesWhereACustomSortDoes) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes; as plain literals "ab\0" and "ab" would become the same
  // string. "itemABCD" fills eight bytes exactly. "[", "_" and "`" stand between the capitals and
  // the small letters in ASCII, so their place depends on which way case is folded.
  const std::vector<std::vector<std::string>> wordSets = {
      {"a", "A", "b", "B", "ç", "Ç", "ab", "AB", "Ab", "ação", "AÇÃO", "item10"},
      {"a",
       "A",
       "ab",
       "AB",
       "ab\0"s,
       "AB\0"s,
       "ab\0c"s,
       "item",
       "ITEM",
       "itemABCD",
       "itemabcd",
       "itemabcd1",
       "ITEMABCD1",
       "itemabcd2",
       "itemABCe",
       "item\0abcdef"s,
       "[",
       "_",
       "`",
       "{",
       "Z",
       "z",
       "itemabcdefghijklmn",
       "ITEMABCDEFGHIJKLMN",
       "itemabcdefghijklmn1",
       "itemabcdefghijklmn2",
       "itemabcd\0x"s,
       "itemABCD\0X"s,
       "itemabcdefghijklM"},
  };
  std::mt19937 rng(11);
  // As many objects as a round can have lines, since count runs from 1 to 400. The lists only
  // borrow them, as labels told apart by address.
  std::vector<Counted> objects(400);
  for (const auto& words : wordSets) {
    for (const bool caseSensitive : {false, true}) {
      for (int round = 0; round < 40; ++round) {
        TStringList sorted;
        TStringList custom;
        sorted.SetCaseSensitive(caseSensitive);
        custom.SetCaseSensitive(caseSensitive);
        const int count = 1 + static_cast<int>(rng() % 400);
        for (int i = 0; i < count; ++i) {
          const std::string& w = words[rng() % words.size()];
          sorted.AddObject(w, &objects[static_cast<size_t>(i)]);
          custom.AddObject(w, &objects[static_cast<size_t>(i)]);
        }
        sorted.Sort();
        custom.CustomSort([caseSensitive](const TStringList& l, int i, int j) {
          return caseSensitive ? CompareStr(l[i], l[j]) : AnsiCompareText(l[i], l[j]);
        });
        ASSERT_EQ(LinesOf(sorted), LinesOf(custom));
        // Lines with the same text look alike; the object added with each shows whether both sorts
        // put the same one in the same place.
        for (int i = 0; i < count; ++i) ASSERT_EQ(sorted.Objects(i), custom.Objects(i)) << i;
      }
    }
  }
}

// Lines no two of which are equal have one order, found with their objects
// however many there are: short lines, lines parting only after their first
// sixteen bytes, lines that differ in case alone (distinct when case counts)
// and lines beyond ASCII; enough of them that the list's storage is a large
// block.
TEST(StringList, SortOfDistinctLinesMatchesACustomSort) {
  struct TSet {
    const char* Name;
    bool CaseSensitive;
    std::string (*Line)(uint32_t x, int i);
  };
  // In "short" the modulus is prime and above any i, so different i give different numbers: 0, 1
  // and 2 give 0, 2654435761 and 1013904231. The beginning shared by the "long" lines is 19 bytes,
  // and the i at their end keeps them distinct should x repeat.
  const TSet sets[] = {
      {"short", false,
       [](uint32_t, int i) { return "item" + std::to_string(static_cast<uint64_t>(i) * 2654435761u % 4294967291u); }},
      {"long", false,
       [](uint32_t x, int i) { return "a common beginning " + std::to_string(x) + "#" + std::to_string(i); }},
      {"case", true,
       [](uint32_t x, int i) {
         std::string s = "k" + std::to_string(i);
         if (x % 2) s[0] = 'K';
         return s;
       }},
      {"accents", false, [](uint32_t x, int i) { return (x % 2 ? "ação " : "acao ") + std::to_string(i); }},
  };
  constexpr int kCount = 40000;
  std::vector<Counted> objects(kCount);
  std::mt19937 rng(5);
  for (const TSet& set : sets) {
    TStringList sorted;
    TStringList custom;
    sorted.SetCaseSensitive(set.CaseSensitive);
    custom.SetCaseSensitive(set.CaseSensitive);
    std::vector<int> order(kCount);
    for (int i = 0; i < kCount; ++i) order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (int i : order) {
      // Built once for both lists: a second draw from rng would give them different lines.
      const std::string line = set.Line(static_cast<uint32_t>(rng()), i);
      sorted.AddObject(line, &objects[static_cast<size_t>(i)]);
      custom.AddObject(line, &objects[static_cast<size_t>(i)]);
    }
    sorted.Sort();
    custom.CustomSort([&set](const TStringList& l, int i, int j) {
      return set.CaseSensitive ? CompareStr(l[i], l[j]) : AnsiCompareText(l[i], l[j]);
    });
    ASSERT_EQ(LinesOf(sorted), LinesOf(custom)) << set.Name;
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(sorted.Objects(i), custom.Objects(i)) << set.Name << " " << i;
    for (int i = 1; i < kCount; ++i) {
      // Neighbours must compare strictly below zero, which shows that the order itself is right,
      // not only that both sorts agree, and that no two lines are equal.
      const int c =
          set.CaseSensitive ? CompareStr(sorted[i - 1], sorted[i]) : AnsiCompareText(sorted[i - 1], sorted[i]);
      ASSERT_LT(c, 0) << set.Name << " " << i;
    }
  }
}

// A list of a class that compares otherwise sorts by its own comparison.
TEST(StringList, SortUsesTheComparisonOfTheListsClass) {
  struct TByLength : TStringList {
    int CompareStrings(std::string_view S1, std::string_view S2) const override {
      // The sizes become int before the subtraction: as size_t, 1 - 2 would wrap to a huge value
      // instead of giving -1.
      return static_cast<int>(S1.size()) - static_cast<int>(S2.size());
    }
  } list;
  for (const char* s : {"dddd", "aaa", "b", "cc"}) list.Add(s);
  list.Sort();
  EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"b", "cc", "aaa", "dddd"}));
}

TEST(StringList, CustomSortSeesIndices) {
  TStringList list{"10", "9", "100", "1"};
  // The comparer gets places in the list, not texts, and reads the lines itself. As numbers 9
  // comes before 10; as text "10" and "100" would come before "9".
  list.CustomSort([](const TStringList& l, int a, int b) { return std::stoi(l[a]) - std::stoi(l[b]); });
  EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"1", "9", "10", "100"}));
  // A comparer that is no order at all still leaves every line in the list.
  std::mt19937 rng(1);
  TStringList many;
  for (int i = 0; i < 300; ++i) many.Add(std::to_string(i));
  // Answers -1, 0 or 1 at random, even when asked about the same pair again.
  many.CustomSort([&](const TStringList&, int, int) { return static_cast<int>(rng() % 3) - 1; });
  auto sorted = LinesOf(many);
  // Once sorted by number, a lost or repeated line shows as a value out of step with i.
  std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return std::stoi(a) < std::stoi(b); });
  for (int i = 0; i < 300; ++i) EXPECT_EQ(sorted[static_cast<size_t>(i)], std::to_string(i));
}

TEST(StringList, ObjectsAndOwnership) {
  {
    TStringList list(true);
    list.AddObject("a", new Counted);
    list.AddObject("b", new Counted);
    list.AddObject("c", new Counted);
    list.Add("none");
    EXPECT_EQ(Counted::Live, 3);
    list.Move(0, 2);  // moving keeps the object
    EXPECT_EQ(Counted::Live, 3);
    EXPECT_EQ(list.IndexOfObject(list.Objects(2)), 2);
    // After the move the lines are b, c, a, none; deleting the first frees the object of b and
    // leaves two.
    list.Delete(0);
    EXPECT_EQ(Counted::Live, 2);
    TStringList copy(list);  // shares, does not own
    EXPECT_FALSE(copy.OwnsObjects());
    EXPECT_EQ(copy.Objects(1), list.Objects(1));
    TStringList owning(true);
    // Two owning lists with the same objects would each free them, so this Assign is refused.
    EXPECT_THROW(owning.Assign(list), EStringListError);
    // From here copy holds pointers to freed objects. It is only destroyed after this, which
    // leaves them alone because it does not own them.
    list.Clear();
    EXPECT_EQ(Counted::Live, 0);
    list.AddObject("d", new Counted);
  }
  EXPECT_EQ(Counted::Live, 0);  // the destructor freed "d"
  TStringList notOwning;
  Counted keep;
  notOwning.AddObject("k", &keep);
  notOwning.Clear();
  EXPECT_EQ(Counted::Live, 1);
}

TEST(StringList, AssignAddStringsAndIteration) {
  TStringList source{"b", "a"};
  source.SetSorted(true);
  source.SetDelimiter(';');
  source.SetNameValueSeparator(':');
  TStringList copy;
  copy.Add("old");
  copy.Assign(source);
  EXPECT_TRUE(copy.Sorted());
  EXPECT_EQ(copy.Delimiter(), ';');
  EXPECT_EQ(copy.NameValueSeparator(), ':');
  EXPECT_TRUE(copy.Equals(source));
  // Sorting goes off first: a sorted list under dupIgnore would pass over the repeated lines.
  // AddStrings then has the list as its own source and must add just the two lines it started
  // with.
  copy.SetSorted(false);
  copy.AddStrings(copy);
  EXPECT_EQ(LinesOf(copy), (std::vector<std::string>{"a", "b", "a", "b"}));
  std::string joined;
  for (const auto& s : copy) joined += s;
  EXPECT_EQ(joined, "abab");
}

TEST(StringList, FilesInBothEncodings) {
  test::TempDir dir;
  const std::string file = dir.File("lines.txt");
  TStringList list{"ação", "€ 5", ""};
  list.SaveToFile(file);
  EXPECT_EQ(test::ReadFile(file), "ação\r\n€ 5\r\n\r\n");
  list.SaveToFile(file, TTextEncoding::ANSI);
  // In ANSI each of these characters is one byte, as in Windows-1252: 0xE7 and 0xE3 for the
  // accented letters, 0x80 for the euro sign.
  EXPECT_EQ(test::ReadFile(file), "a\xE7\xE3o\r\n\x80 5\r\n\r\n");
  TStringList back;
  back.LoadFromFile(file, TTextEncoding::ANSI);
  EXPECT_TRUE(back.Equals(list));
  EXPECT_EQ(back.Encoding(), TTextEncoding::ANSI);

  // A byte-order mark means UTF-8 even when ANSI is asked for.
  test::WriteFile(file, "\xEF\xBB\xBFol\xC3\xA1\nfim");
  back.LoadFromFile(file, TTextEncoding::ANSI);
  EXPECT_EQ(LinesOf(back), (std::vector<std::string>{"olá", "fim"}));
  EXPECT_EQ(back.Encoding(), TTextEncoding::UTF8);
  back.SetWriteBOM(true);
  // The mark is written because SetWriteBOM asked for it; the first save above has none. The LF
  // that was read goes out as CR LF.
  back.SaveToFile(file);
  EXPECT_EQ(test::ReadFile(file), "\xEF\xBB\xBFol\xC3\xA1\r\nfim\r\n");

  const std::string missing = dir.File("missing.txt");
  try {
    back.LoadFromFile(missing);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  EXPECT_EQ(back.Count(), 2);  // a failed load keeps the lines
}

TEST(StringList, StreamsReadFromThePosition) {
  TStringStream stream("skip|a\nb");
  stream.SetPosition(5);
  TStringList list;
  list.LoadFromStream(stream);
  EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"a", "b"}));
  // The load read to the end of the stream and left the position there, so the save adds its lines
  // after the "b" and overwrites nothing.
  list.SaveToStream(stream);
  EXPECT_EQ(stream.DataString(), "skip|a\nba\r\nb\r\n");
}
