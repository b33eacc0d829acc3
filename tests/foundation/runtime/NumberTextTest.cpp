/*
 * Checks the conversions between text and integers, floating point values and Currency, and the
 * Format directives built on them, mostly through tables of inputs and expected results. Rows
 * usually pass their separators explicitly through the Br or Us settings; a few calls go without,
 * to exercise the current settings. Rounding is the recurring theme: values just beside a half are
 * given as double, long double and scaled integer, since each type stores them differently.
 * Failures are compared by message text, which ConvertErrorTextOf extracts from the exception.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"

using namespace quil;

namespace {

// Case tables keep pointers to these two objects, so they must outlive the tests; namespace scope
// sees to that.
const TFormatSettings Br = TFormatSettings::PtBR();
const TFormatSettings Us = TFormatSettings::EnUS();

// Returns the message of the conversion error that f raises. A call that raises nothing gives "(no
// error)", which fails the comparison with readable text; an exception of another type passes
// through to the test framework.
template <class F>
std::string ConvertErrorTextOf(F f) {
  try {
    f();
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace

// Leading spaces are skipped, but a trailing space or a leading tab is refused. Hexadecimal text
// may fill the sign bit of the target: $FFFFFFFF is -1 in 32 bits but 4294967295 in 64, while
// decimal text must lie within the signed range. That is why each row carries separate results for
// the two widths.
TEST(IntegerText, ParsesTheRuntimeSyntax) {
  struct Case {
    const char* Text;
    bool Ok32;
    int Value32;
    bool Ok64;
    int64_t Value64;
  } cases[] = {
      {"0", true, 0, true, 0},
      {"  -42", true, -42, true, -42},
      {"+7", true, 7, true, 7},
      {"$1f", true, 31, true, 31},
      {"-$10", true, -16, true, -16},
      {"0x7FFFFFFF", true, 2147483647, true, 2147483647},
      {"X10", true, 16, true, 16},
      {"$FFFFFFFF", true, -1, true, 4294967295},
      {"2147483647", true, 2147483647, true, 2147483647},
      {"-2147483648", true, INT32_MIN, true, -2147483648LL},
      {"2147483648", false, 0, true, 2147483648LL},
      {"9223372036854775807", false, 0, true, INT64_MAX},
      {"-9223372036854775808", false, 0, true, INT64_MIN},
      {"9223372036854775808", false, 0, false, 0},
      {"$FFFFFFFFFFFFFFFF", false, 0, true, -1},
      {"", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"0x", false, 0, false, 0},
      {"12 ", false, 0, false, 0},
      {"1.0", false, 0, false, 0},
      {"1e3", false, 0, false, 0},
      {"\t1", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    // The 99 differs from each expected value, so a parser that reports success without storing
    // anything is caught.
    int v32 = 99;
    int64_t v64 = 99;
    EXPECT_EQ(TryStrToInt(c.Text, v32), c.Ok32) << c.Text;
    EXPECT_EQ(TryStrToInt64(c.Text, v64), c.Ok64) << c.Text;
    if (c.Ok32) {
      EXPECT_EQ(v32, c.Value32) << c.Text;
    }
    if (c.Ok64) {
      EXPECT_EQ(v64, c.Value64) << c.Text;
    }
    // No row parses to -5, so getting it back proves that the fallback was used.
    EXPECT_EQ(StrToIntDef(c.Text, -5), c.Ok32 ? c.Value32 : -5);
    EXPECT_EQ(StrToInt64Def(c.Text, -5), c.Ok64 ? c.Value64 : -5);
  }
  EXPECT_EQ(ConvertErrorTextOf([] { StrToInt("12a"); }), "'12a' is not a valid integer value");
  EXPECT_EQ(ConvertErrorTextOf([] { StrToInt64(""); }), "'' is not a valid integer value");
}

TEST(IntegerText, WritesDecimalAndHex) {
  // Written as a subtraction because 2147483648 does not fit an int: negating that literal would
  // give a wider type and pick the 64-bit overload.
  EXPECT_EQ(IntToStr(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  // The digit count is a minimum and never cuts: 255 with 1 digit is still FF. A negative number
  // shows the full width of its type, 8 digits for int and 16 for int64_t.
  EXPECT_EQ(IntToHex(255, 1), "FF");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(-1, 4), "FFFFFFFF");
  EXPECT_EQ(IntToHex(int64_t{-1}, 2), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(int64_t{0xABCDEF}, 0), "ABCDEF");
}

// Unlike the integer parser, this one accepts spaces on both sides. Thousands separators are
// refused, so 1.234,5 fails even under Br. Too large a number is an error, but one too small to
// represent quietly becomes 0. NAN and INF are written by FloatToStr yet not read back.
TEST(FloatText, ParsesWithTheSettingsSeparator) {
  struct Case {
    const char* Text;
    const TFormatSettings* Fs;
    bool Ok;
    double Value;
  } cases[] = {
      {"1,5", &Br, true, 1.5},      {" -1,5 ", &Br, true, -1.5},
      {"1.5", &Br, false, 0},       {"1.5", &Us, true, 1.5},
      {"1,5", &Us, false, 0},       {",5", &Br, true, 0.5},
      {"5,", &Br, true, 5},         {"1E3", &Br, true, 1000},
      {"1,5e-2", &Br, true, 0.015}, {"+2", &Br, true, 2},
      {"1.234,5", &Br, false, 0},   {"", &Br, false, 0},
      {",", &Br, false, 0},         {"1E", &Br, false, 0},
      {"1E+", &Br, false, 0},       {"abc", &Br, false, 0},
      {"1e400", &Br, false, 0},     {"1e-400", &Br, true, 0},
      {"0,1", &Br, true, 0.1},      {"NAN", &Br, false, 0},
      {"INF", &Br, false, 0},       {"123456789012345678901234567890", &Br, true, 1.2345678901234568e29},
  };
  for (const Case& c : cases) {
    double v = 99;
    EXPECT_EQ(TryStrToFloat(c.Text, v, *c.Fs), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(v, c.Value) << c.Text;
    }
    EXPECT_EQ(StrToFloatDef(c.Text, 7, *c.Fs), c.Ok ? c.Value : 7) << c.Text;
  }
  // The long double overload must keep the extra precision: a value parsed as double and then
  // widened would differ from 2.675L where long double is the wider type.
  long double ext = 0;
  ASSERT_TRUE(TryStrToFloat("2,675", ext, Br));
  EXPECT_EQ(ext, 2.675L);
  EXPECT_EQ(ConvertErrorTextOf([] { StrToFloat("x", Br); }), "'x' is not a valid floating point value");
  {
    // Calls without a settings argument use the current settings, which this object replaces until
    // the end of the block.
    ScopedFormatSettings us(Us);
    EXPECT_EQ(StrToFloat("2.5"), 2.5);
  }
}

// Fifteen significant digits are kept, which is why 0.30000000000000004 shows as 0,3. Plain
// notation holds for up to 15 integer digits: 1e14 is written out, while 1e15 would need 16 and
// goes to exponent form. On the small side 0.0001 stays plain and 1e-5 does not. Negative zero
// loses its sign.
TEST(FloatText, GeneralForm) {
  struct Case {
    long double Value;
    const char* Text;
  } cases[] = {
      {0.1, "0,1"},
      {1e-5, "1E-5"},
      {0.0001, "0,0001"},
      {1e15, "1E15"},
      {1e14, "100000000000000"},
      {-1.5e-7, "-1,5E-7"},
      {-2.5, "-2,5"},
      {0.0, "0"},
      {-0.0, "0"},
      {1.0 / 3, "0,333333333333333"},
      {123456789012345678.0, "1,23456789012346E17"},
      {1e100, "1E100"},
      {0.30000000000000004, "0,3"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.Value, Br), c.Text) << static_cast<double>(c.Value);
  {
    ScopedFormatSettings us(Us);
    EXPECT_EQ(FloatToStr(-1234.5), "-1234.5");
  }
}

// Digits means something different per format: the least number of exponent digits for ffExponent
// and ffGeneral, the decimals for the others. So 1234.5 at precision 4 with Digits 2 gives
// 1,235E+03, and 1e20 with Digits 3 gives 1E020. A value too large for the precision, such as 1e20
// at 15 in ffFixed, falls back to general form. A negative value that rounds to zero drops its
// sign.
TEST(FloatText, FloatFormats) {
  struct Case {
    long double Value;
    TFloatFormat Format;
    int Precision;
    int Digits;
    const char* Text;
  } cases[] = {
      {1234.5, ffExponent, 4, 2, "1,235E+03"},
      {0, ffExponent, 4, 2, "0,000E+00"},
      {-0.00012345, ffExponent, 3, 0, "-1,23E-4"},
      {123456, ffGeneral, 4, 0, "1,235E5"},
      {1e20, ffGeneral, 15, 3, "1E020"},
      {1234.5, ffFixed, 15, 2, "1234,50"},
      {-0.001, ffFixed, 15, 2, "0,00"},
      {0.005, ffFixed, 15, 2, "0,01"},
      {1e20, ffFixed, 15, 2, "1E20"},
      {1234567.891, ffNumber, 15, 2, "1.234.567,89"},
      {-999.5, ffNumber, 15, 0, "-1.000"},
      {1234.5, ffCurrency, 15, 2, "R$ 1.234,50"},
      {-1234.5, ffCurrency, 15, 2, "R$ -1.234,50"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToStrF(c.Value, c.Format, c.Precision, c.Digits, Br), c.Text) << static_cast<double>(c.Value);
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, Us), "($1,234.50)");
  // A copy, so that changing the currency layouts leaves Br as it was.
  TFormatSettings fs = Br;
  // The position in this array is the NegCurrFormat value under test, so the order must not
  // change: entry 0 wraps the amount in parentheses, entry 8 gives -1,5 R$.
  const char* negative[] = {"(R$1,5)", "-R$1,5",  "R$-1,5",  "R$1,5-",  "(1,5R$)", "-1,5R$",  "1,5-R$",   "1,5R$-",
                            "-1,5 R$", "-R$ 1,5", "1,5 R$-", "R$ 1,5-", "R$ -1,5", "1,5- R$", "(R$ 1,5)", "(1,5 R$)"};
  for (int f = 0; f < 16; ++f) {
    fs.NegCurrFormat = static_cast<uint8_t>(f);
    EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 1, fs), negative[f]) << f;
  }
  // Indexed by CurrencyFormat in the same way; values 2 and 3 are 0 and 1 with a space between
  // symbol and amount.
  const char* positive[] = {"R$1,5", "1,5R$", "R$ 1,5", "1,5 R$"};
  for (int f = 0; f < 4; ++f) {
    fs.CurrencyFormat = static_cast<uint8_t>(f);
    EXPECT_EQ(FloatToStrF(1.5, ffCurrency, 15, 1, fs), positive[f]) << f;
  }
}

TEST(FloatText, MaskLanguage) {
  struct Case {
    const char* Mask;
    // Long double, so that a literal with the L suffix keeps its extra precision: the first two
    // rows differ only in that suffix and round to opposite sides.
    long double Value;
    const char* Text;
  } cases[] = {
      {"0.00", 2.675L, "2,68"},  // the extended value lies above the half
      {"0.00", 2.675, "2,67"},   // the double lies 1.8e-16 below it: 2.67499999999999982
      {"0.00", 1.005L, "1,01"},
      {"#,##0.00", 1234567.891, "1.234.567,89"},
      {"#.##", 0.0, ""},
      {"#.##", 0.5, ",5"},
      {"#.##", 1.0, "1"},
      {".00", 12.5, "12,50"},
      {"0-00", 12345, "123-45"},
      {"00-00", 5, "00-05"},
      {"00000", 123, "00123"},
      {"0,000.0", 12, "0.012,0"},
      {"#,0", 1234567, "1.234.567"},
      {"0.###E+00", 12345.678, "1,235E+04"},
      {"0.00E-0", 0.000123, "1,23E-4"},
      {"00.0E+0", 1, "10,0E-1"},
      {"0.00E+00", 0, "0,00E+00"},
      {"0.0e+0", -1500, "-1,5e+3"},
      {"\"R$ \"#,##0.00", 1234.5, "R$ 1.234,50"},
      {"'#'0", 7, "#7"},
      {"0.00 kg", -1.5, "-1,50 kg"},
      {"abc", -3, "-abc"},
      {"0.00", -0.001, "0,00"},
      {"0.00;(0.00)", -1.5, "(1,50)"},
      {"0.00;(0.00);zero", -0.001, "(0,00)"},
      {"0.00;(0.00);zero", 0.0, "zero"},
      {"0.00;(0.00);zero", 0.001, "0,00"},
      {"0.00;;zero", -1.5, "-1,50"},
      {"0.00;(0.00);", 0.0, "0,00"},
      {"\"a;b\"0", 5, "a;b5"},
      {"", 1234.5, "1234,5"},
      {";;", 1234.5, "1234,5"},
      {";(0)", -2.5, "(3)"},
      {";(0)", 2.5, "2,5"},
      {";", -2.5, "-2,5"},
      {";;zero", 0.0, "zero"},
      {"0", 1e20, "1E20"},
      {"0", 123456789012345678.0, "123456789012345680"},
      {"0", 1e18, "1E18"},
      {"0.0", std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.Mask, c.Value, Br), c.Text) << c.Mask;
  // The same mask as above under Us: only the written separators change.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234567.891, Us), "1,234,567.89");
}

// A Currency is a 64-bit count of ten-thousandths, so raw 12345 is 1,2345 and both ends of the
// range print exactly. With no binary error a half is a true half: raw 26750 gives 2,68, where the
// double 2.675 gives 2,67 under a two-decimal mask. Raw -5 is -0.0005 and still selects the
// negative section, though it prints as zero.
TEST(CurrencyText, ExactDigits) {
  const Currency max = Currency::FromRaw(INT64_MAX);
  const Currency min = Currency::FromRaw(INT64_MIN);
  EXPECT_EQ(CurrToStr(Currency::FromRaw(12345), Br), "1,2345");
  EXPECT_EQ(CurrToStr(max, Br), "922337203685477,5807");
  EXPECT_EQ(CurrToStr(min, Br), "-922337203685477,5808");
  EXPECT_EQ(CurrToStr(Currency(0), Br), "0");
  EXPECT_EQ(CurrToStrF(Currency::FromRaw(-12345), ffFixed, 2, Br), "-1,23");
  EXPECT_EQ(CurrToStrF(Currency::FromRaw(12350), ffFixed, 2, Br), "1,24");
  EXPECT_EQ(CurrToStrF(max, ffNumber, 4, Br), "922.337.203.685.477,5807");
  EXPECT_EQ(CurrToStrF(Currency(1234), ffCurrency, 2, Br), "R$ 1.234,00");
  EXPECT_EQ(FormatCurr("#,##0.00", Currency::FromRaw(26750), Br), "2,68");
  EXPECT_EQ(FormatCurr("0.00;(0.00)", Currency::FromRaw(-5), Br), "(0,00)");
  EXPECT_EQ(FormatCurr("0", min, Br), "-922337203685478");
}

// Digits past the fourth decimal are rounded half to even, on the text itself and not through a
// double. 0,00015 is 1.5 units and 0,00025 is 2.5, and both give 2; the trailing 1 in 0,000250001
// lifts it over the half to 3. The range is exact: one unit beyond either end of it would not fit,
// as 922337203685477,5808 shows.
TEST(CurrencyText, ParsesExactlyWithHalfToEven) {
  struct Case {
    const char* Text;
    bool Ok;
    int64_t Raw;
  } cases[] = {
      {"1,5", true, 15000},
      {"  -0,00005 ", true, 0},
      {"0,00015", true, 2},
      {"0,00025", true, 2},
      {"0,000250001", true, 3},
      {"-0,00035", true, -4},
      {"922337203685477,5807", true, INT64_MAX},
      {"-922337203685477,5808", true, INT64_MIN},
      {"922337203685477,5808", false, 0},
      {"1E3", true, 10000000},
      {"1,23456E2", true, 1234560},
      {"1e-9", true, 0},
      {"0,00004999", true, 0},
      {"1e20", false, 0},
      {"1.5", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    Currency v;
    EXPECT_EQ(TryStrToCurr(c.Text, v, Br), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(v.Raw(), c.Raw) << c.Text;
    }
  }
  EXPECT_EQ(ConvertErrorTextOf([] { StrToCurr("1.5", Br); }), "'1.5' is not a valid floating point value");
}

// The rounding decides on the exact binary value of the double, not on its decimal spelling.
// Multiples of 1/32 are stored exactly, so they are real ties: 0.03125 is 312.5 units and goes to
// 312, 0.09375 is 937.5 and goes to 938.
TEST(CurrencyConversion, DoubleTiesAreExact) {
  struct Case {
    double Value;
    int64_t Raw;
  } cases[] = {
      {0.00005, 1},    // the double lies above the half
      {0.00015, 1},    // the double lies below the half
      {-0.00025, -3},  // above the half
      {0.03125, 312},  // 1/32: an exact half, to even
      {0.09375, 938},
      {-0.03125, -312},
      {1234.56785, 12345678},  // below the half in binary
      {922337203685477.5, 9223372036854775000},
      {1e-30, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Currency::FromDouble(c.Value).Raw(), c.Raw) << c.Value;
  // 1e15 would be 1e19 ten-thousandths, above the int64_t limit of about 9.22e18. NaN has its own
  // exception type, since it has no size to overflow with.
  EXPECT_THROW(Currency::FromDouble(1e15), EOverflow);
  EXPECT_THROW(Currency::FromDouble(std::nan("")), EInvalidOperation);
  EXPECT_EQ(Currency::FromRaw(INT64_MAX).ToDouble(), 922337203685477.5807);
  EXPECT_EQ(Currency::FromRaw(12345).ToDouble(), 1.2345);
}

// A double converts through its 53-bit mantissa, a long double through its
// 64-bit one: every double must come out the same both ways, ties and the
// edges of the range included.
TEST(CurrencyConversion, DoublesAgreeWithTheirExtendedConversion) {
  // The fixed seed draws the same values on each run, so a mismatch can be reproduced.
  std::mt19937_64 random(11);
  // These are powers of ten. The upper end, 10^15.5 or about 3.2e15, lies past the largest
  // Currency of about 9.2e14, so the loop meets overflows as well as values that vanish to 0.
  std::uniform_real_distribution<double> magnitude(-40, 15.5);
  // Compares the two conversions by outcome and by value. When both overflow, both results keep
  // their initial 0, so the value check adds nothing false.
  const auto same = [](double v) {
    int64_t viaDouble = 0, viaExtended = 0;
    bool overflowDouble = false, overflowExtended = false;
    try {
      viaDouble = Currency::FromDouble(v).Raw();
    } catch (const EOverflow&) {
      overflowDouble = true;
    }
    try {
      viaExtended = Currency::FromLongDouble(v).Raw();
    } catch (const EOverflow&) {
      overflowExtended = true;
    }
    EXPECT_EQ(overflowDouble, overflowExtended) << v;
    EXPECT_EQ(viaDouble, viaExtended) << v;
  };
  for (int i = 0; i < 200000; ++i) {
    const double v = std::pow(10.0, magnitude(random)) * ((i & 1) ? -1 : 1);
    same(v);
    // Rounds to a multiple of 1/32, which is 312.5 units: odd multiples are ties and even ones are
    // whole, such as 1/16 at 625. Multiplying and dividing by 32 only moves the exponent here.
    same(std::round(v * 32) / 32);  // exact halves of a ten-thousandth and none
  }
  // Pairs around the limits. Doubles of this size are 0.125 apart, so 922337203685477.6 is stored
  // as .625, above the largest fraction of .5807, while .5 still fits. 2^49 is inside the range
  // and 2^50 outside it.
  for (double v : {922337203685477.5, 922337203685477.6, -922337203685477.5, -922337203685477.6, 5e-324, -0.0,
                   std::ldexp(1.0, 49), std::ldexp(1.0, 50), 1e300})
    same(v);
}

// The largest whole amount scales to 9223372036854770000, under the int64_t limit; one unit more
// would be 9223372036854780000. INT64_MAX and INT64_MIN check that a product far out of range is
// refused and does not wrap into a plausible amount.
TEST(CurrencyConversion, WholeUnitsBeyondTheRangeOverflow) {
  EXPECT_EQ(Currency::FromInt64(922337203685477).Raw(), 9223372036854770000);
  EXPECT_EQ(Currency::FromInt64(-922337203685477).Raw(), -9223372036854770000);
  EXPECT_EQ(Currency::FromInt64(0).Raw(), 0);
  for (const int64_t units : {int64_t{922337203685478}, int64_t{-922337203685478}, INT64_MAX, INT64_MIN}) {
    try {
      Currency::FromInt64(units);
      // Reached only when no exception was raised.
      ADD_FAILURE() << units;
    } catch (const EOverflow& e) {
      EXPECT_EQ(e.Message(), "Floating point overflow");
    }
  }
}

// The C++ type of an argument matters: -1 as int prints through %u in 32 bits, as int64_t in 64.
// Precision counts digits for %d, significant digits for %e and characters for %s, so %.3s keeps
// açã whole although it takes more than three bytes. An explicit index also moves the position for
// later directives: after %0:s the plain %s takes argument 1, giving cbab.
TEST(FormatText, Directives) {
  const std::string b = "b";
  struct Case {
    const char* Format;
    std::vector<FormatArg> Args;
    const char* Text;
  } cases[] = {
      {"%d|%5d|%-5d|%.5d", {-12, 7, 7, -12}, "-12|    7|7    |-00012"},
      {"%u|%u", {-1, int64_t{-1}}, "4294967295|18446744073709551615"},
      {"%x|%.4X|%x", {255, 10, int64_t{-1}}, "FF|000A|FFFFFFFFFFFFFFFF"},
      {"%e", {1234.5}, "1,23450000000000E+003"},
      {"%.3e", {12.5}, "1,25E+001"},
      {"%f|%.0f|%.3f|%8.1f|%-8.1f|", {3.14159, 2.5, 0.0005, 1.25, 1.25}, "3,14|3|0,001|     1,3|1,3     |"},
      {"%g|%g|%.3g", {0.1, 1e20, 1234.5}, "0,1|1E020|1,23E003"},
      {"%n|%.0n", {1234567.5, -1234567.5}, "1.234.567,50|-1.234.568"},
      {"%m|%.0m", {-1234.5, Currency(3)}, "R$ -1.234,50|R$ 3"},
      {"%s %s %s", {"a", b, 'c'}, "a b c"},
      {"%2:s%1:s%0:s%s", {"a", "b", "c"}, "cbab"},
      {"%*d|%-*d|%.*f", {5, 42, 3, 1, 1, 0.05}, "   42|1  |0,1"},
      {"%.3s|%5s|%-3s|", {"ação!", "ã", "é"}, "açã|    ã|é  |"},
      {"100%% %s", {"ok"}, "100% ok"},
      {"%p", {static_cast<const void*>(nullptr)}, "0000000000000000"},
      {"%D %S", {1, "x"}, "1 x"},
      {"%f", {Currency::FromRaw(12355)}, "1,24"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.Format, c.Args, Br), c.Text) << c.Format;
  EXPECT_EQ(Format("%.2f", {1.005}), "1,00");  // 1.00499999999999989 at 18 digits
  EXPECT_EQ(Format("%.2f", {1.005L}), "1,01");
  struct Bad {
    const char* Format;
    std::vector<FormatArg> Args;
    const char* Message;
  } bad[] = {
      {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
      {"%f", {1}, "Format '%f' invalid or incompatible with argument"},
      {"%s", {1}, "Format '%s' invalid or incompatible with argument"},
      {"%k", {1}, "Format '%k' invalid or incompatible with argument"},
      {"abc %", {}, "Format 'abc %' invalid or incompatible with argument"},
      {"%*d", {"x", 1}, "Format '%*d' invalid or incompatible with argument"},
      {"%d %d", {1}, "No argument for format '%d %d'"},
      {"%3:d", {1}, "No argument for format '%3:d'"},
  };
  for (const Bad& c : bad) EXPECT_EQ(ConvertErrorTextOf([&] { Format(c.Format, c.Args, Br); }), c.Message) << c.Format;
}

// Format texts may come from files: a width or precision beyond 1024 is an
// invalid directive, however it is written.
TEST(FormatText, WidthAndPrecisionAreBounded) {
  const FormatArg big = int64_t{4294967296 + 3};  // 3 when cut to 32 bits
  // Pads on the left to the given width. The text must not be longer than that, since the unsigned
  // subtraction would wrap.
  auto pad = [](size_t width, const std::string& text) { return std::string(width - text.size(), ' ') + text; };
  struct Case {
    const char* Format;
    std::vector<FormatArg> Args;
    std::string Text;
  } fits[] = {
      {"%1024d", {1}, pad(1024, "1")},
      {"%-1024s", {"a"}, "a" + std::string(1023, ' ')},
      {"%.1024d", {-1}, "-" + std::string(1023, '0') + "1"},
      {"%*d", {1024, 1}, pad(1024, "1")},
      {"%1024.1024f", {1.0}, pad(1024, "1," + std::string(18, '0'))},  // the runtime's 18 decimals at most
      {"%.*s", {1024, "abc"}, "abc"},
      {"%.*s", {-1, "abc"}, "abc"},
      {"%*d", {-5, 1}, "1"},
  };
  for (const Case& c : fits) EXPECT_EQ(Format(c.Format, c.Args, Br), c.Text) << c.Format;
  struct Bad {
    const char* Format;
    std::vector<FormatArg> Args;
  } bad[] = {
      {"%1025d", {1}},        {"%999999999d", {1}},        {"%-99999999999999999999s", {"a"}},
      {"%.1025d", {1}},       {"%.2147483648f", {1.0}},    {"%*d", {1025, 1}},
      {"%*d", {big, 1}},      {"%.*f", {2147483647, 1.0}}, {"%0:1025s", {"a"}},
      {"%.*s", {big, "abc"}},
  };
  // The big rows check that the bound is applied to the whole 64-bit value: narrowed first, it
  // would pass as a width of 3.
  for (const Bad& c : bad)
    EXPECT_EQ(ConvertErrorTextOf([&] { Format(c.Format, c.Args, Br); }),
              std::string("Format '") + c.Format + "' invalid or incompatible with argument");
  // An index is no width: a large one only misses its argument.
  EXPECT_EQ(ConvertErrorTextOf([] { Format("%5000:s", {"x"}, Br); }), "No argument for format '%5000:s'");
}
