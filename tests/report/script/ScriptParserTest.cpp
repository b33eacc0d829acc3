// The script tokenizer: token kinds, comments and line ends under each
// language's settings, literals, positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/script/ScriptParser.h"
#include "tests/common/Errors.h"

namespace quil {
namespace {

// The settings the grammars give (the four languages differ only in these).
void AsBasic(TzkwParser& p) {
  p.SetCommentLine1("'");
  p.SetCommentLine2("rem");
  p.SetCommentBlock1("/\\,/\\");
  p.SetCommentBlock2("/\\,/\\");
  p.SetStringQuotes("\"");
  p.SetHexSequence("0x");
  p.SetSkipEOL(false);
  p.SetSkiPChar("_");
  for (const char* k : {"rem", "if", "then", "end"}) p.Keywords().Add(k);
}

void AsCpp(TzkwParser& p) {
  p.SetCommentBlock1("/*,*/");
  p.SetCommentBlock2("/*,*/");
  p.SetStringQuotes("\"");
  p.SetHexSequence("0x");
  p.SetSpecStrChar(true);
  p.SetCaseSensitive(true);
  for (const char* k : {"if", "while", "new"}) p.Keywords().Add(k);
}

TEST(ScriptParser, DefaultsAfterClearKeepTheSecondLineMarkerAndTheCase) {
  TzkwParser p;
  EXPECT_EQ(p.CommentLine1(), "//");
  EXPECT_EQ(p.CommentLine2(), "");
  EXPECT_EQ(p.CommentBlock1(), "{,}");
  EXPECT_EQ(p.CommentBlock2(), "(*,*)");
  EXPECT_EQ(p.HexSequence(), "$");
  EXPECT_EQ(p.StringQuotes(), "'");
  EXPECT_EQ(p.SkiPChar(), "");
  EXPECT_TRUE(p.SkipEOL());
  EXPECT_TRUE(p.SkipSpace());
  EXPECT_TRUE(p.UseY());
  EXPECT_FALSE(p.SpecStrChar());
  EXPECT_FALSE(p.CaseSensitive());
  for (int c = 0; c < 256; ++c) {
    const bool expected = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    EXPECT_EQ(p.IdentifierCharset().test(c), expected) << c;
  }

  p.SetCommentLine2("rem");
  p.SetCaseSensitive(true);
  p.SetSpecStrChar(true);
  p.SetSkipEOL(false);
  p.Keywords().Add("begin");
  p.Clear();
  EXPECT_EQ(p.CommentLine2(), "rem");
  EXPECT_TRUE(p.CaseSensitive());
  EXPECT_FALSE(p.SpecStrChar());
  EXPECT_TRUE(p.SkipEOL());
  EXPECT_EQ(p.Keywords().Count(), 0);
}

TEST(ScriptParser, CommentBlocksSplitAtTheFirstComma) {
  TzkwParser p;
  p.SetCommentBlock1("<<");
  p.SetText("x << y");
  EXPECT_EQ(p.GetIdent(), "x");
  // An opener without closer ends at once: the comment is the opener alone.
  EXPECT_EQ(p.GetIdent(), "y");
  p.SetCommentBlock1("[,],]");
  p.SetText("[a],] b");
  EXPECT_EQ(p.GetIdent(), "b");
}

TEST(ScriptParser, ASecondLineMarkerOfLettersMatchesInsideWordsButNotInOtherCase) {
  TzkwParser p;
  AsBasic(p);
  p.SetText("x remark y\r\nz");
  EXPECT_EQ(p.GetWord(), "x");
  EXPECT_EQ(p.GetWord(), "");
  EXPECT_TRUE(p.GetEOL());
  EXPECT_EQ(p.GetWord(), "z");
  p.SetText("REMARK x");
  EXPECT_EQ(p.GetWord(), "REMARK");
  EXPECT_EQ(p.GetWord(), "x");
}

TEST(ScriptParser, SignificantLineEnds) {
  TzkwParser p;
  AsBasic(p);
  // A comment behind a statement keeps the line end.
  p.SetText("a ' note\r\nb");
  EXPECT_EQ(p.GetIdent(), "a");
  EXPECT_TRUE(p.GetEOL());
  EXPECT_EQ(p.GetIdent(), "b");
  // A comment alone on its line takes its line end with it.
  p.SetText("a\r\n' note\r\nb");
  EXPECT_EQ(p.GetIdent(), "a");
  EXPECT_TRUE(p.GetEOL());
  EXPECT_FALSE(p.GetEOL());
  EXPECT_EQ(p.GetIdent(), "b");
  // Blank lines form one line end; a lone line feed is no line end.
  p.SetText("a\r\n\r\n\r\nb\nc");
  EXPECT_EQ(p.GetIdent(), "a");
  EXPECT_TRUE(p.GetEOL());
  EXPECT_EQ(p.GetIdent(), "b");
  EXPECT_FALSE(p.GetEOL());
  EXPECT_EQ(p.GetIdent(), "c");
  // With line ends as spaces, GetEOL never finds one.
  TzkwParser pascal;
  pascal.SetText("a\r\nb");
  EXPECT_EQ(pascal.GetIdent(), "a");
  EXPECT_FALSE(pascal.GetEOL());
  EXPECT_EQ(pascal.GetIdent(), "b");
}

TEST(ScriptParser, LineContinuation) {
  TzkwParser p;
  AsBasic(p);
  p.SetText("a _\r\n  b\r\nc");
  EXPECT_EQ(p.GetIdent(), "a");
  EXPECT_FALSE(p.GetEOL());
  EXPECT_EQ(p.GetIdent(), "b");
  EXPECT_TRUE(p.GetEOL());
  // The continuation character is taken wherever a token would start.
  p.SetText("_abc");
  EXPECT_EQ(p.GetIdent(), "abc");
  // Runs of continuations and comments take no stack of their own.
  std::string many(200000, '_');
  p.SetText(many + "x");
  EXPECT_EQ(p.GetIdent(), "x");
  TzkwParser pascal;
  std::string comments;
  for (int i = 0; i < 200000; ++i) comments += "{}";
  pascal.SetText(comments + "y");
  EXPECT_EQ(pascal.GetIdent(), "y");
}

TEST(ScriptParser, BlockComments) {
  TzkwParser p;
  p.SetText("a { one } (* two *) b {unterminated c");
  EXPECT_EQ(p.GetIdent(), "a");
  EXPECT_EQ(p.GetIdent(), "b");
  EXPECT_EQ(p.GetIdent(), "");
  EXPECT_EQ(p.Position(), p.Size() + 1);
  // Comments do not nest.
  p.SetText("{ { } x } y");
  EXPECT_EQ(p.GetIdent(), "x");
  // A marker at the very last character is no comment.
  p.SetText("x {");
  EXPECT_EQ(p.GetIdent(), "x");
  p.SkipSpaces();
  EXPECT_EQ(p.GetChar(), "{");
}

TEST(ScriptParser, IdentifiersWordsAndKeywords) {
  TzkwParser p;
  p.Keywords().Add("begin");
  p.SetText("BEGIN ação _x1 9z");
  EXPECT_TRUE(p.IsKeyWord("Begin"));
  EXPECT_EQ(p.GetIdent(), "");
  EXPECT_EQ(p.Position(), 6);  // after the keyword
  p.SetPosition(1);
  EXPECT_EQ(p.GetWord(), "BEGIN");
  EXPECT_EQ(p.GetIdent(), "ação");
  EXPECT_EQ(p.GetIdent(), "_x1");
  EXPECT_EQ(p.GetIdent(), "");  // a digit cannot start one

  TzkwParser cpp;
  AsCpp(cpp);
  EXPECT_TRUE(cpp.IsKeyWord("if"));
  EXPECT_FALSE(cpp.IsKeyWord("If"));
  cpp.SetText("If while");
  EXPECT_EQ(cpp.GetIdent(), "If");
  EXPECT_EQ(cpp.GetIdent(), "");

  p.ConstructCharset("abc");
  p.SetText("abcd");
  EXPECT_EQ(p.GetIdent(), "abc");
}

TEST(ScriptParser, GetCharTakesAsciiPunctuationOnlyAndSkipsNothing) {
  TzkwParser p;
  for (int c = 1; c < 128; ++c) {
    p.SetText(std::string(1, static_cast<char>(c)));
    const bool punctuation =
        (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
    EXPECT_EQ(p.GetChar(), punctuation ? std::string(1, static_cast<char>(c)) : "") << c;
  }
  p.SetText(" +");
  EXPECT_EQ(p.GetChar(), "");
  p.SetText("é");
  EXPECT_EQ(p.GetChar(), "");
}

struct TStringCase {
  const char* Source;
  bool Cpp;
  const char* Expected;  // the literal read; "" when none
  int PositionAfter;
};

TEST(ScriptParser, StringLiterals) {
  const TStringCase cases[] = {
      {"'abc'", false, "'abc'", 6},
      {"''", false, "''", 3},
      {"''''", false, "'''", 5},       // a doubled quote is one quote
      {"\"\"\"\"", true, "''", 5},     // with escapes: two empty pieces, one empty literal
      {"#65'bc'", false, "'Abc'", 8},  // pieces that touch form one literal
      {"'a' 'b'", false, "'a'", 4},    // pieces that do not, do not
      {"'a'#13#10'b'", false, "'a\r\nb'", 13},
      {"#$41#66", false, "'AB'", 8},
      {"#", false, "", 1},                // '#' without digits is no piece
      {"'ab", false, "", 1},              // unterminated: nothing, position back
      {"'a\r\nb'", false, "", 1},         // a line end ends the scan
      {"'a\tb'", false, "'a\tb'", 6},     // a tab does not
      {"\"a\\\"b\"", true, "'a\"b'", 7},  // the backslash escapes the quote
      {"\"\\n\\r\\t\\\\\"", true, "'\n\rt\\'", 11},
      {"\"\\x41\\x\"", true, "'A'", 9},  // "\x" without digits appends nothing
      {"\"ab\\x41", true, "", 1},        // unterminated with an escape: no string
      {"\"a\" \"b\"", true, "'a'", 4},
      {"#0x41\"b\"", true, "'Ab'", 9},
      {"'ação'", false, "'ação'", 7},
  };
  for (const TStringCase& c : cases) {
    TzkwParser p;
    if (c.Cpp) AsCpp(p);
    p.SetText(c.Source);
    EXPECT_EQ(p.GetString(), c.Expected) << c.Source;
    EXPECT_EQ(p.Position(), c.PositionAfter) << c.Source;
  }
}

TEST(ScriptParser, CodesBeyondThirtyTwoBitsAreErrorsAtTheLiteral) {
  TzkwParser p;
  p.SetText("x := #4294967296;");
  p.SetPosition(6);
  try {
    p.GetString();
    FAIL() << "no error";
  } catch (const EzkwLiteralError& e) {
    EXPECT_EQ(e.Message(), "'4294967296' is not a valid integer value");
    EXPECT_EQ(e.Position(), 6);
  }
  TzkwParser cpp;
  AsCpp(cpp);
  cpp.SetText("\"\\x123456789\"");
  EXPECT_EQ(test::MessageOf([&] { cpp.GetString(); }), "'$123456789' is not a valid integer value");
  // Within 32 bits the code keeps its low 16 bits.
  p.SetText("#4294967295#$1F600");
  EXPECT_EQ(p.GetString(), "'\xEF\xBF\xBF\uF600'");
  // A surrogate alone is no character of text.
  p.SetText("#$D800");
  EXPECT_EQ(p.GetString(), "'\uFFFD'");
  // Leading zeros do not count.
  cpp.SetText("\"\\x000000041\"");
  EXPECT_EQ(cpp.GetString(), "'A'");
}

struct TNumberCase {
  const char* Source;
  const char* Hex;
  const char* Expected;
  int PositionAfter;
};

TEST(ScriptParser, Numbers) {
  const TNumberCase cases[] = {
      {"123", "$", "123", 4},     {"1.5", "$", "1.5", 4},   {"1e5", "$", "1e5", 4}, {"1.5E-3x", "$", "1.5E-3", 7},
      {"1.e5", "$", "1", 2},      {"1..5", "$", "1", 2},    {"1e", "$", "1", 2},    {"$1F", "$", "$1F", 4},
      {"$1F.5", "$", "$1F.5", 6}, {"0x1F", "0x", "$1F", 5}, {"0x", "0x", "", 1},    {"-1", "$", "", 1},
      {"  42", "$", "42", 5},     {"x", "$", "", 1},
  };
  for (const TNumberCase& c : cases) {
    TzkwParser p;
    p.SetHexSequence(c.Hex);
    p.SetText(c.Source);
    EXPECT_EQ(p.GetNumber(), c.Expected) << c.Source;
    EXPECT_EQ(p.Position(), c.PositionAfter) << c.Source;
  }
}

TEST(ScriptParser, EmbeddedReportExpressions) {
  TzkwParser p;
  p.SetText(R"(<qdzDBDataset1."A>B">)");
  p.SetPosition(2);
  EXPECT_EQ(p.GetFRString(), R"(qdzDBDataset1."A>B")");
  EXPECT_EQ(p.CharAt(p.Position()), U'>');
  p.SetText("<SUM(<a.\"b\">,[x]) > 2");
  p.SetPosition(2);
  EXPECT_EQ(p.GetFRString(), "SUM(<a.\"b\">,[x]) ");
  p.SetText("<'>'\"'\"x>");
  p.SetPosition(2);
  EXPECT_EQ(p.GetFRString(), "'>'\"'\"x");
  p.SetText("<open");
  p.SetPosition(2);
  EXPECT_EQ(p.GetFRString(), "open");
}

TEST(ScriptParser, PositionsAsLineAndColumn) {
  TzkwParser p;
  p.SetText("ab\ncd\n\nef");
  EXPECT_EQ(p.GetXYPosition(), "1:1");
  EXPECT_EQ(p.GetXYPosition(3), "1:3");  // the line feed belongs to the line it ends
  EXPECT_EQ(p.GetXYPosition(4), "2:1");
  EXPECT_EQ(p.GetXYPosition(7), "3:1");
  EXPECT_EQ(p.GetXYPosition(8), "4:1");
  EXPECT_EQ(p.GetXYPosition(10), "4:3");
  for (int position = 1; position <= p.Size() + 1; ++position) {
    const std::string xy = p.GetXYPosition(position);
    const size_t colon = xy.find(':');
    const TzkwPoint point{std::stoi(xy.substr(colon + 1)), std::stoi(xy.substr(0, colon))};
    EXPECT_EQ(p.GetPlainPosition(point), position) << xy;
  }
  EXPECT_EQ(p.GetPlainPosition({1, 5}), -1);
  EXPECT_EQ(p.GetPlainPosition({1, 0}), -1);
  // Columns count characters, not bytes.
  p.SetText("ção x");
  p.GetIdent();
  EXPECT_EQ(p.GetXYPosition(), "1:4");
}

TEST(ScriptParser, ReadersLeaveThePositionAfterTheSkippedSpaceWhenNothingIsThere) {
  TzkwParser p;
  p.SetText("   ;");
  EXPECT_EQ(p.GetIdent(), "");
  EXPECT_EQ(p.Position(), 4);
  EXPECT_EQ(p.LastPosition(), 4);
  p.SetPosition(1);
  EXPECT_EQ(p.GetNumber(), "");
  EXPECT_EQ(p.Position(), 4);
  p.SetPosition(1);
  EXPECT_EQ(p.GetString(), "");
  EXPECT_EQ(p.Position(), 4);
  // Positions outside the text are clamped to it.
  p.SetPosition(99);
  EXPECT_EQ(p.Position(), p.Size() + 1);
  EXPECT_EQ(p.GetChar(), "");
}

}  // namespace
}  // namespace quil
