/*
 * Checks text replacement and quoting against fixed tables and, for long inputs, against a simple
 * reference loop. Each table row goes through both FastStringReplace and StringReplace, so the two
 * are held to one result. The quoting tests follow a text both ways: quotes added and doubled,
 * then taken off again, including what happens when the closing quote is absent.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "foundation/runtime/StrUtilsEx.h"

using namespace quil;

namespace {

// A plain left-to-right replacement to compare the fast one against.
std::string ReplaceAllSlowly(std::string s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // replaced again. from must not be empty: find would match at each place and the loop would not
  // end.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

}  // namespace

TEST(FastStringReplace, MainPathsAndEdges) {
  const TReplaceFlags all{rfReplaceAll}, allNoCase{rfReplaceAll, rfIgnoreCase}, none{};
  struct Case {
    const char* s;
    const char* from;
    const char* to;
    TReplaceFlags flags;
    const char* expected;
  };
  const Case cases[] = {
      {"xxx", "x", "yz", all, "yzyzyz"},
      {"xxx", "x", "yz", none, "yzxx"},
      {"aaaa", "aa", "b", all, "bb"},
      {"aaaaa", "aa", "b", all, "bba"},
      {"abc", "b", "XY", all, "aXYc"},
      {"abcabc", "bc", "", all, "aa"},     // empty NewPattern deletes
      {"abcabc", "", "X", all, "abcabc"},  // empty OldPattern finds nothing
      {"", "a", "b", all, ""},
      {"abc", "z", "y", all, "abc"},
      {"abab", "ab", "cd", all, "cdcd"},  // equal lengths: written over
      {"abab", "ab", "cd", none, "cdab"},
      {"Nfe nFe NFE", "NFE", "x", allNoCase, "x x x"},
      {"Nfe nFe NFE", "NFE", "x", all, "Nfe nFe x"},
      {"nfe", "NFE", "x", all, "nfe"},
      {"Nfe nFe", "NFE", "x", TReplaceFlags{rfIgnoreCase}, "x nFe"},
      {"AÇÃO ação", "ação", "x", allNoCase, "x x"},  // accented letters fold too
      {"1.2.3", ".", ",", allNoCase, "1,2,3"},       // a pattern without letters
      {"<a>é</a>", "é", "&eacute;", all, "<a>&eacute;</a>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FastStringReplace(c.s, c.from, c.to, c.flags), c.expected) << c.s << " / " << c.from;
    EXPECT_EQ(StringReplace(c.s, c.from, c.to, c.flags), c.expected) << c.s << " / " << c.from;
  }
}

TEST(FastStringReplace, ManyMatchesGiveTheSameResultAsAPlainLoop) {
  for (int n : {31, 32, 33, 64, 65, 129, 1000}) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<tag>" + std::to_string(i) + "</Tag>";
    EXPECT_EQ(FastStringReplace(s, "</Tag>", "</tag>\n", {rfReplaceAll}), ReplaceAllSlowly(s, "</Tag>", "</tag>\n"));
    // The reference loop minds case, so it gets the pattern as the text spells it: opening tags
    // are all lower case, and the slash keeps "</Tag>" from matching.
    EXPECT_EQ(FastStringReplace(s, "<TAG>", "", {rfReplaceAll, rfIgnoreCase}), ReplaceAllSlowly(s, "<tag>", ""));
    EXPECT_EQ(FastStringReplace(s, "tag", "TAG", {rfReplaceAll}), ReplaceAllSlowly(s, "tag", "TAG"));
  }
}

TEST(Quoting, QuotedStrAndDequoting) {
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(QuotedStr(""), "''");
  EXPECT_EQ(AnsiQuotedStr("a\"b\"", U'"'), "\"a\"\"b\"\"\"");
  EXPECT_EQ(AnsiQuotedStr("ação", U'«'), "«ação«");

  // Without a closing quote the text comes back whole, its opening quote included; what follows a
  // closing quote is dropped, so 'ab'cd gives ab.
  const std::tuple<const char*, const char*> dequoted[] = {
      {"'abc'", "abc"}, {"'it''s'", "it's"}, {"abc", "abc"},   {"''", ""},    {"", ""},
      {"'abc", "'abc"}, {"'ab'cd", "ab"},    {"a'b'", "a'b'"}, {"''''", "'"},
  };
  for (const auto& [in, out] : dequoted) EXPECT_EQ(AnsiDequotedStr(in, U'\''), out) << in;
}

TEST(Quoting, ExtractQuotedStrAdvancesPastTheClosingQuote) {
  std::string_view src = "\"a;\"\"b\";c";
  EXPECT_EQ(AnsiExtractQuotedStr(src, U'"'), "a;\"b");
  EXPECT_EQ(src, ";c");
  EXPECT_EQ(AnsiExtractQuotedStr(src, U'"'), "");  // not quoted: nothing taken
  EXPECT_EQ(src, ";c");
  // Unlike AnsiDequotedStr, this call accepts an unclosed quote: it takes everything to the end
  // and leaves the view empty.
  std::string_view open = "\"abc";
  EXPECT_EQ(AnsiExtractQuotedStr(open, U'"'), "abc");
  EXPECT_TRUE(open.empty());
}
