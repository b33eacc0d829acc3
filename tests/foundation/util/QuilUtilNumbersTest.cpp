/*
 * Checks numeric formatting, parsing, rounding and comparison helpers, along with state codes, hex
 * text and backslash escapes, by running tables of inputs and expected results through them.
 * Conversions that process settings could sway run inside UnderBothSettings, so one expected text
 * must hold under both Brazilian and US separators. Escape decoding is checked twice: against
 * fixed results, then against LiteralDecoding, a slow reference kept in this code and fed both
 * chosen and generated texts. Failure paths are checked by exception type and, in two places, by
 * the exact message.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilMath.h"

using namespace quil;

namespace {

// Runs the body under pt-BR and under en-US process settings.
template <class F>
void UnderBothSettings(F body) {
  // A fatal assertion inside the body returns from the body alone, so the other setting would
  // still run. The trace adds the active separator to a failure message, which otherwise could not
  // tell the two passes apart.
  for (const TFormatSettings& fs : {TFormatSettings::PtBR(), TFormatSettings::EnUS()}) {
    ScopedFormatSettings scope(fs);
    SCOPED_TRACE(std::string("decimal separator ") + fs.DecimalSeparator);
    body();
  }
}

}  // namespace

// Size is the exact width of the result. Longer numbers keep their leading characters, so 1234 at
// width 3 gives "123", and a minus sign counts as an ordinary character that zeros go in front of.
// INT64_MIN takes 20 characters, so width 21 adds one zero. Zero or negative widths give an empty
// text.
TEST(QuilUtilBase, IntToStrZero) {
  struct Case {
    int64_t Number;
    int Size;
    const char* Text;
  } cases[] = {{7, 3, "007"},  {1234, 3, "123"},  {0, 0, ""},  {-12, 5, "00-12"},
               {-5, 3, "0-5"}, {12345, 3, "123"}, {5, -1, ""}, {INT64_MIN, 21, "0-9223372036854775808"}};
  for (const Case& c : cases) EXPECT_EQ(IntToStrZero(c.Number, c.Size), c.Text) << c.Number;
}

// The result uses the separator passed in, whatever the process settings say, and carries no
// thousands separators even when the mask asks for them: ",0.00" turns 1000000 into "1000000.00".
TEST(QuilUtilBase, FloatToStringGivesExchangeText) {
  UnderBothSettings([] {
    EXPECT_EQ(FloatToString(0.1, '.', ""), "0.1");
    EXPECT_EQ(FloatToString(1000000, '.', ",0.00"), "1000000.00");
    EXPECT_EQ(FloatToString(1234.5, '.', "0.00"), "1234.50");
    EXPECT_EQ(FloatToString(-1234.5678, '.', "#,##0.000"), "-1234.568");
    EXPECT_EQ(FloatToString(1e-5), "1E-5");
    EXPECT_EQ(FloatToString(2.5, ',', "0.00"), "2,50");
  });
}

TEST(QuilUtilBase, StringToFloatTakesTheLastSeparatorAsDecimalPoint) {
  UnderBothSettings([] {
    // A lone separator is always the decimal one, so "1.234" is 1.234 and not 1234. With several,
    // the last one wins even if all are alike: "1.234.567" is 1234.567. Surrounding blanks, tabs
    // and line breaks are ignored.
    struct Case {
      const char* Text;
      double Value;
    } cases[] = {{"1.234,56", 1234.56}, {"1,234.56", 1234.56}, {"1.234", 1.234}, {"1.234.567", 1234.567},
                 {" 2,5 ", 2.5},        {"\t-3\r\n", -3},      {"1e3", 1000},    {"0,000001", 1e-6}};
    for (const Case& c : cases) EXPECT_EQ(StringToFloat(c.Text), c.Value) << c.Text;
    EXPECT_THROW(StringToFloat(""), EConvertError);
    EXPECT_THROW(StringToFloat("abc"), EConvertError);
    EXPECT_EQ(StringToFloatDef("", 7), 7);
    EXPECT_EQ(StringToFloatDef("abc", 7), 7);
    EXPECT_EQ(StringToFloatDef(" 2,5 ", 0), 2.5);
    EXPECT_EQ(StringToFloatDef(" ", 7), 7);
  });
  // EXPECT_THROW looks at the type alone, so the message is compared in a handler. FAIL is reached
  // only when the call does not throw.
  try {
    ScopedFormatSettings br(TFormatSettings::PtBR());
    StringToFloat("1x");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1x' is not a valid floating point value");
  }
}

// The text is an integer whose last Decimals digits are the fraction: "5" with 2 is 0.05 and
// "-150" with 1 is -15. Empty text counts as 0 here, whereas StringToFloat throws on it.
TEST(QuilUtilBase, StringDecimalToFloat) {
  UnderBothSettings([] {
    struct Case {
      const char* Text;
      int Decimals;
      double Value;
    } cases[] = {{"12345", 2, 123.45}, {"5", 2, 0.05},    {"12345", 0, 12345},
                 {"", 2, 0},           {"007", 3, 0.007}, {"-150", 1, -15}};
    for (const Case& c : cases) EXPECT_EQ(StringDecimalToFloat(c.Text, c.Decimals), c.Value) << c.Text;
    EXPECT_THROW(StringDecimalToFloat("12a", 2), EConvertError);
  });
}

// The comma stays the decimal separator under either setting. FloatMask gives plain "0" for zero
// or negative decimals, even with thousands requested, and its defaults equal two decimals with
// thousands.
TEST(QuilUtilBase, FormatFloatBrAndMasks) {
  UnderBothSettings([] {
    EXPECT_EQ(FormatFloatBr(1234567.891L), "1.234.567,89");
    EXPECT_EQ(FormatFloatBr(2.675L, ""), "2,68");
    EXPECT_EQ(FormatFloatBr(-0.5L, "0.000"), "-0,500");
    EXPECT_EQ(FormatFloatBr(1234.5L, FloatMask(4, true)), "1.234,5000");
  });
  struct Case {
    int Decimals;
    bool Thousands;
    const char* Mask;
  } cases[] = {{0, true, "0"},       {0, false, "0"},     {-1, true, "0"},   {2, false, "0.00"},
               {4, true, ",0.0000"}, {3, false, "0.000"}, {2, true, ",0.00"}};
  for (const Case& c : cases) EXPECT_EQ(FloatMask(c.Decimals, c.Thousands), c.Mask);
  EXPECT_EQ(FloatMask(), ",0.00");
}

// Emptiness is about length, so a single space is not empty. The zero test is exact, with no
// tolerance: 1e-300 is not zero, negative zero is, and NaN counts as not zero.
TEST(QuilUtilBase, EmptyAndZero) {
  EXPECT_TRUE(EstaVazio(""));
  EXPECT_FALSE(EstaVazio(" "));
  EXPECT_TRUE(NaoEstaVazio(" "));
  EXPECT_TRUE(EstaZerado(0.0));
  EXPECT_TRUE(EstaZerado(-0.0));
  EXPECT_FALSE(EstaZerado(1e-300));
  EXPECT_FALSE(EstaZerado(std::nan("")));
  EXPECT_TRUE(NaoEstaZerado(std::nan("")));
  EXPECT_TRUE(EstaZerado(0));
  EXPECT_FALSE(EstaZerado(1));
  EXPECT_TRUE(NaoEstaZerado(int64_t{-1}));
}

TEST(QuilUtilBase, StateCodes) {
  const std::pair<int, const char*> table[] = {
      {12, "AC"}, {27, "AL"}, {16, "AP"}, {13, "AM"}, {29, "BA"}, {23, "CE"}, {53, "DF"}, {32, "ES"}, {52, "GO"},
      {21, "MA"}, {51, "MT"}, {50, "MS"}, {31, "MG"}, {15, "PA"}, {25, "PB"}, {41, "PR"}, {26, "PE"}, {22, "PI"},
      {33, "RJ"}, {24, "RN"}, {43, "RS"}, {11, "RO"}, {14, "RR"}, {42, "SC"}, {35, "SP"}, {28, "SE"}, {17, "TO"}};
  for (const auto& [code, uf] : table) {
    EXPECT_EQ(CodigoUFparaUF(code), uf);
    EXPECT_EQ(UFparaCodigoUF(uf), code);
  }
  // 90 and 91 also give "DF", but only in this direction: "DF" maps back to 53, as the table loop
  // checks.
  EXPECT_EQ(CodigoUFparaUF(90), "DF");
  EXPECT_EQ(CodigoUFparaUF(91), "DF");
  // Unknown input gives an empty text or 0 rather than an exception. Several entries are fragments
  // or extensions of valid ones, such as 3, 5 and 350 around 35, or "S" and "SP ", so a partial
  // match would fail here.
  for (int code : {99, 0, -35, 1, 3, 5, 350}) EXPECT_EQ(CodigoUFparaUF(code), "") << code;
  for (const char* uf : {"sp", "", " SP", "SP ", "S", "AC.AL", ".SP", "XX", "91"})
    EXPECT_EQ(UFparaCodigoUF(uf), 0) << uf;
}

// Offsets and results count from 1, and 0 means not found. Searching "banana" for "a" from 3 gives
// 4. An empty search text, offset 0 and an offset past the end, 7 for six letters, also give 0.
TEST(QuilUtilBase, PosExA) {
  struct Case {
    const char* Sub;
    const char* S;
    int Offset;
    int Pos;
  } cases[] = {{"a", "banana", 1, 2}, {"a", "banana", 3, 4}, {"na", "banana", 4, 5}, {"x", "banana", 1, 0},
               {"", "banana", 1, 0},  {"a", "banana", 0, 0}, {"a", "banana", 7, 0},  {"\xE7", "a\xE7", 1, 2}};
  for (const Case& c : cases) EXPECT_EQ(PosExA(c.Sub, c.S, c.Offset), c.Pos) << c.Sub << " in " << c.S;
}

// Digit is a power of ten: -2 rounds to hundredths and 1 to tens. Halves go away from zero, so
// -2.5 becomes -3.
TEST(QuilUtilMath, SimpleRoundToEXAndTruncFix) {
  struct Case {
    long double Value;
    int Digit;
    long double Rounded;
  } cases[] = {{2.5L, 0, 3}, {-2.5L, 0, -3}, {2.675L, -2, 2.68L}, {-2.675L, -2, -2.68L},
               {1.5L, 1, 0}, {15.0L, 1, 20}, {0.0L, -2, 0},       {2.9999999999L, -9, 3}};
  for (const Case& c : cases) EXPECT_EQ(SimpleRoundToEX(c.Value, c.Digit), c.Rounded) << (double)c.Value;
  // The cutoff fits rounding to nine decimals before truncating toward zero: 2.9999999999 becomes
  // 3, while 2.9999999994 becomes 2.999999999 and then 2.
  EXPECT_EQ(TruncFix(2.9999999999L), 3);
  EXPECT_EQ(TruncFix(2.9999999994L), 2);
  EXPECT_EQ(TruncFix(-2.9999999999L), -3);
  EXPECT_EQ(TruncFix(-7.5L), -7);
  EXPECT_EQ(TruncFix(0.1L * 3 * 10), 3);
  EXPECT_THROW(TruncFix(1e30L), EInvalidOperation);
  EXPECT_THROW(TruncFix(std::numeric_limits<long double>::quiet_NaN()), EInvalidOperation);
}

// The result is 0 when the values differ by no more than the tolerance, limit included, and
// otherwise the sign of A minus B. Binary noise must not tip the limit: 0.1 + 0.2 equals 0.3 at
// tolerance 0. A gap of 1e-10 is ignored, but 1e-9 counts.
TEST(QuilUtilMath, ComparaValorIgnoresBinaryNoise) {
  struct Case {
    double A, B, Tolerance;
    int Result;
  } cases[] = {
      {10.005, 10, 0.01, 0},      {10.02, 10, 0.01, 1},   {9.98, 10, 0.01, -1},    {10.01, 10, 0.01, 0},
      {10, 10.01, 0.01, 0},       {0.1 + 0.2, 0.3, 0, 0}, {100.03, 100, 0.03, 0},  {0.3, 0.33, 0.03, 0},
      {1e6 + 0.07, 1e6, 0.07, 0}, {5, 5, 0, 0},           {5.0000000001, 5, 0, 0}, {5.000000001, 5, 0, 1},
      {4.999999999, 5, 0, -1},    {-10.01, -10, 0.01, 0}, {-10.02, -10, 0.01, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComparaValor(c.A, c.B, c.Tolerance), c.Result) << c.A << " vs " << c.B << " within " << c.Tolerance;
  // The same decimal amounts reached through different float noise compare alike.
  double sum = 0;
  // Ten additions of 0.1 end slightly below 1.0 in binary.
  for (int i = 0; i < 10; ++i) sum += 0.1;
  for (double tolerance : {0.0, 0.01, 0.03, 0.07}) {
    EXPECT_EQ(ComparaValor(sum + tolerance, 1.0, tolerance), 0) << tolerance;
    EXPECT_EQ(ComparaValor(1.0 + tolerance, sum, tolerance), 0) << tolerance;
  }
}

TEST(QuilUtilMath, Hexadecimal) {
  struct Case {
    const char* Hex;
    bool Ok;
    std::string Bytes;
  } cases[] = {{" 4142 ", true, "AB"},
               {"414", true, "A"},
               {"", true, ""},
               {"6a6B", true, "jk"},
               {"00ff", true, std::string("\0\xFF", 2)},
               {"4G", false, ""},
               {"4 41", false, ""},
               {"-1", false, ""},
               {"çç", false, ""}};
  for (const Case& c : cases) {
    // Starting from "junk" shows that a failed call clears the output instead of leaving the old
    // value. An odd last digit is dropped without failing, so "414" gives "A", while a blank
    // between digits is an error.
    TByteString value = "junk";
    EXPECT_EQ(TryHexToAscii(c.Hex, value), c.Ok) << c.Hex;
    EXPECT_EQ(value, c.Bytes) << c.Hex;
    EXPECT_EQ(HexToAsciiDef(c.Hex, "x"), c.Ok ? c.Bytes : "x") << c.Hex;
  }
  try {
    HexToAscii("4G");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'$4G' is not a valid integer value");
  }
  EXPECT_EQ(AsciiToHex("AB"), "4142");
  // The explicit length is needed because the text starts with a zero byte, where a plain C string
  // would end.
  EXPECT_EQ(AsciiToHex(std::string("\0\x7F\xFF", 3)), "007FFF");
  EXPECT_EQ(AsciiToHex(""), "");
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(HexToAscii(AsciiToHex(all)), all);
}

// Incomplete or non-hex escapes stay as written. The accented letters of "ação" come out as single
// bytes, a conversion LiteralDecoding does not make, so the texts compared with it must stay
// ASCII.
TEST(QuilUtilMath, StringToBinaryString) {
  struct Case {
    std::string Text;
    std::string Bytes;
  } cases[] = {
      {"\\x41\\x41\\x4", "AA\\x4"},
      {"a\\x42c\\x42", "aBcB"},
      {"\\x5cx41", "\\x41"},  // the decoded backslash does not start a new escape
      {"\\xZZ\\x41", "\\xZZA"},
      {"\\x00", std::string(1, '\0')},
      {"ação \\xe7", "a\xE7\xE3o \xE7"},
      {"\\x", "\\x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StringToBinaryString(c.Text), c.Bytes) << c.Text;
}

// The decoding as it is defined, one search and one replacement of the whole
// text at a time, against texts made of escapes, their pieces and escapes
// that decode into pieces of other escapes.
std::string LiteralDecoding(std::string s) {
  const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  size_t p = s.find("\\x");
  while (p != std::string::npos) {
    // The match guarantees that p + 2 is within the text, so substr cannot throw; near the end it
    // returns fewer than two characters, and the size check then leaves the escape alone.
    const std::string hex = s.substr(p + 2, 2);
    size_t from = p + 4;
    // Both digits are tested first because stoi would accept a sign or a leading blank, as in
    // "+4".
    if (hex.size() == 2 && isHex(hex[0]) && isHex(hex[1])) {
      const std::string escape = "\\x" + hex;
      const std::string byte(1, static_cast<char>(std::stoi(hex, nullptr, 16)));
      std::string out;
      size_t q = 0;
      for (size_t r = s.find(escape); r != std::string::npos; r = s.find(escape, q)) {
        out += s.substr(q, r - q) + byte;
        q = r + escape.size();
      }
      s = out + s.substr(q);
      // Stepping past the decoded byte keeps a new backslash from starting an escape at p, so
      // "\x5cx41" ends as "\x41".
      from = p + 1;
    }
    p = s.find("\\x", from);
  }
  return s;
}

TEST(QuilUtilMath, StringToBinaryStringAsDefined) {
  const std::vector<std::string> cases = {
      "\\x5C \\x5Cx41\\x41",         // a backslash decoded ahead of the search joins a later escape
      "\\x5Cx5Cx5C \\x5Cx5Cx5Cx5C",  // nested escapes peeled one level per search
      "\\x\\x41",                    // a pair that is no escape hides the escape inside it
      "\\x\\x41 \\x41",              // until the same escape is replaced elsewhere
      "\\x4a\\x4A",                  // the digits are matched as written
      "\\x5C\\x78\\x34\\x31 \\x41",
      "\\\\x41\\x41",
      // Occurrences hidden ahead of the search are replaced with the one it
      // finds, and the search goes on 3 bytes further for each.
      "E\\\\xE\\xECx\\xEC\\x8E\\EFE7\\",
      "\\x\\xC7\\x\\xC7\\xC7\\xE9\\xE9",
      "\\x\\x41\\x\\x41\\x41\\x5C\\x5Cx41",
  };
  for (const std::string& t : cases) EXPECT_EQ(StringToBinaryString(t), LiteralDecoding(t)) << t;
  // Random texts over the letters that make escapes: escapes that decode
  // into pieces of others, and escapes whose bytes are none ("\xC7", "\x9E").
  uint32_t seed = 12345;
  // Repeated letters raise the odds of escapes: the first set has three backslashes and three x
  // among its 14 letters.
  const std::string_view alphabets[] = {"\\\\\\xxx4157Cca ", "\\\\\\xxxC79E ", "\\\\xxC79E35 ",
                                        "\\\\xxx0123456789abcdefABCDEF "};
  for (int n = 0; n < 40000; ++n) {
    const std::string_view letters = alphabets[n % 4];
    std::string t;
    const int length = static_cast<int>(seed % 40);
    for (int i = 0; i < length; ++i) {
      // The fixed seed and wrapping 32-bit arithmetic repeat the same texts on every run. Letters
      // are picked from the upper bits, since the low bits of such a generator cycle quickly.
      seed = seed * 1103515245u + 12345u;
      t += letters[(seed >> 16) % letters.size()];
    }
    // This extra step is needed when length is 0: the inner loop then leaves the seed alone, and
    // all later texts would be empty too.
    seed = seed * 1103515245u + 12345u;
    // ASSERT stops at the first mismatch instead of reporting up to 40000 of them.
    ASSERT_EQ(StringToBinaryString(t), LiteralDecoding(t)) << t;
  }
}
