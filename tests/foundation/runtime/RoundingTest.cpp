/*
 * Checks decimal rounding by exact equality, so a result must be the very value its literal
 * denotes. One table drives the half-away and half-to-even pairs, another the rule working on
 * decimal digits, and the last test inspects the digits and exponent themselves.
 */
#include <gtest/gtest.h>

#include "foundation/runtime/Rounding.h"

using namespace quil;

TEST(Rounding, RulesAtAPowerOfTen) {
  struct Case {
    double Value;
    // Power of ten rounded to: at 2, 1250 becomes 1300 or 1200; at -2, two decimals stay.
    int Digit;
    double AwayFromZero;
    double ToEven;
  } cases[] = {
      {2.5, 0, 3, 2},
      {3.5, 0, 4, 4},
      {-2.5, 0, -3, -2},
      {0.125, -2, 0.13, 0.12},
      {-0.125, -2, -0.13, -0.12},
      {1250, 2, 1300, 1200},
      {1350, 2, 1400, 1400},
      {0.49999999999999994, 0, 0, 0},
      {2.675, -2, 2.67, 2.67},  // the double lies below the half
      {1e300, -2, 1e300, 1e300},
      {0.0, -2, 0.0, 0.0},
      {123.456, -1, 123.5, 123.5},
      {2.9999999999, -9, 3, 3},
  };
  // 0.49999999999999994 catches adding 0.5 and truncating, since that sum is 1 in double.
  for (const Case& c : cases) {
    EXPECT_EQ(RoundHalfAwayFromZero(c.Value, c.Digit), c.AwayFromZero) << c.Value << " at " << c.Digit;
    EXPECT_EQ(SimpleRoundTo(c.Value, c.Digit), c.AwayFromZero) << c.Value;
    EXPECT_EQ(RoundHalfToEven(c.Value, c.Digit), c.ToEven) << c.Value << " at " << c.Digit;
    EXPECT_EQ(RoundTo(c.Value, c.Digit), c.ToEven) << c.Value;
  }
  EXPECT_EQ(SimpleRoundTo(1.235), 1.24);
  EXPECT_EQ(RoundHalfAwayFromZero(2.675L, -2), 2.68L);
  EXPECT_EQ(RoundHalfToEven(2.665L, -2), 2.66L);
}

TEST(Rounding, DecimalExpansionRule) {
  struct Case {
    // A double literal widened here keeps its error, so 2.675 and 2.675L round differently.
    long double Value;
    int Digit;
    long double Expected;
  } cases[] = {
      {2.675L, -2, 2.68L}, {2.675, -2, 2.67L},  // 2.67499999999999982 at 18 digits
      {0.285, -2, 0.28L},                       // 0.284999999999999976 at 18 digits
      {1.15, -1, 1.1L},                         // 1.14999999999999991 at 18 digits
      {1.15L, -1, 1.2L},   {-0.5, 0, -1},      {0.004, -2, 0}, {1234.5, 2, 1200}, {999.96, -1, 1000},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundDecimalExpansion(c.Value, c.Digit), c.Expected) << (double)c.Value;
}

TEST(Rounding, FloatToDecimal) {
  TFloatRec r = FloatToDecimal(2.675, 18, 9999);
  EXPECT_EQ(r.Digits, "267499999999999982");
  EXPECT_EQ(r.Exponent, 1);
  // Digits follow the decimal point: 0.01 is 0.1 times ten to the -1.
  r = FloatToDecimal(-0.006, 18, 2);
  EXPECT_EQ(r.Digits, "1");
  EXPECT_EQ(r.Exponent, -1);
  EXPECT_TRUE(r.Negative);
  r = FloatToDecimal(0.004, 18, 2);
  EXPECT_TRUE(r.IsZero());
  // The carry gives 10.0, trailing zeros go, and the exponent rises to 2.
  r = FloatToDecimal(9.9999, 3, 9999);
  EXPECT_EQ(r.Digits, "1");
  EXPECT_EQ(r.Exponent, 2);
  // Raw counts ten-thousandths: -1.2350 at two decimals gives 124.
  r = CurrToDecimal(Currency::FromRaw(-12350), 19, 2);
  EXPECT_EQ(r.Digits, "124");
  EXPECT_EQ(r.Exponent, 1);
}
