#include <gtest/gtest.h>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Utf8.h"

using namespace quil;

TEST(Utf8, CountsCharactersNotBytes) {
  EXPECT_EQ(Length("Ação"), 4);
  EXPECT_EQ(Copy("Ação Ñ", 2, 3), "ção");
  EXPECT_EQ(Copy("abc", 0, 2), "ab");
  EXPECT_EQ(Copy("abc", 3, 10), "c");
  EXPECT_EQ(Copy("abc", 4, 1), "");
  EXPECT_EQ(Pos("ç", "Ação"), 2);
  EXPECT_EQ(Pos("o", "Ação"), 4);
  EXPECT_EQ(Pos("a", "banana", 3), 4);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(RightStr("Ação", 2), "ão");
}

TEST(Utf8, InvalidBytesSurviveARoundTrip) {
  const std::string bad =
      "a\xE7\xFF"
      "b";
  EXPECT_FALSE(IsValidUtf8(bad));
  EXPECT_EQ(Length(bad), 4);
  EXPECT_EQ(U32ToUtf8(Utf8ToU32(bad)), bad);
  EXPECT_EQ(Copy(bad, 2, 2), "\xE7\xFF");
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));         // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));     // surrogate
  EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80"));  // U+1F600
}

TEST(Utf8, TrimAndCase) {
  EXPECT_EQ(Trim(" \t\r\nab c\x01 "), "ab c");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
  EXPECT_EQ(UpperCase("ação"), "AçãO");
  EXPECT_EQ(AnsiUpperCase("ação ÿ"), "AÇÃO Ÿ");
  EXPECT_EQ(AnsiLowerCase("AÇÃO"), "ação");
  EXPECT_TRUE(AnsiSameText("AçÃo", "aÇão"));
  EXPECT_FALSE(SameText("Ç", "ç"));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
}

TEST(Cp1252, MapsTheWholeTableBothWays) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = Cp1252ToUtf8(one);
    EXPECT_TRUE(IsValidUtf8(utf8)) << b;
    EXPECT_EQ(Utf8ToCp1252(utf8), one) << b;
  }
  EXPECT_EQ(Cp1252ToUtf8("\x80\x81\x9F"), "€\xC2\x81Ÿ");
  EXPECT_EQ(Utf8ToCp1252("ação €"), "a\xE7\xE3o \x80");
  EXPECT_EQ(Utf8ToCp1252("Ω中"), "??");
}
