// FormatFloat and FloatToStr against tables computed once by python3's decimal
// module (tests/data/numbers/gen_float_oracle.py writes float_oracle.tsv with
// en-US separators); every row is checked under en-US and pt-BR. The digits
// formatting starts from, and numbers read back, against expansion_oracle.tsv
// (gen_expansion_oracle.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Rounding.h"

using namespace quil;

namespace {

struct OracleRow {
  std::string Mask;  // empty: FloatToStr
  std::string Value;
  std::string Expected;
};

// The rows of a table in tests/data/numbers, their tab-separated fields.
std::vector<std::vector<std::string>> LoadTable(const std::string& Name) {
  std::ifstream in(std::string(QUIL_TEST_DATA_DIR) + "/numbers/" + Name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string>& row = rows.emplace_back();
    for (std::string field; std::getline(fields, field, '\t');) row.push_back(field);
    row.resize(4);
  }
  return rows;
}

std::vector<OracleRow> LoadOracle() {
  std::vector<OracleRow> rows;
  for (const auto& f : LoadTable("float_oracle.tsv")) rows.push_back({f[0], f[1], f[2]});
  return rows;
}

std::string SwapSeparators(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c == '.' ? ',' : c == ',' ? '.' : c; });
  return s;
}

}  // namespace

TEST(FloatOracle, MatchesDecimalRoundingUnderBothSettings) {
  const std::vector<OracleRow> rows = LoadOracle();
  ASSERT_GT(rows.size(), 5000u);
  const TFormatSettings us = TFormatSettings::EnUS();
  const TFormatSettings br = TFormatSettings::PtBR();
  int failures = 0;
  for (const OracleRow& r : rows) {
    double v = 0;
    std::from_chars(r.Value.data(), r.Value.data() + r.Value.size(), v);
    const std::string gotUs = r.Mask.empty() ? FloatToStr(v, us) : FormatFloat(r.Mask, v, us);
    const std::string gotBr = r.Mask.empty() ? FloatToStr(v, br) : FormatFloat(r.Mask, v, br);
    if (gotUs != r.Expected || gotBr != SwapSeparators(r.Expected)) {
      ADD_FAILURE() << "mask '" << r.Mask << "' value " << r.Value << ": expected " << r.Expected << ", got " << gotUs
                    << " / " << gotBr;
      if (++failures > 20) break;
    }
  }
}

namespace {

struct ExpansionRow {
  char Kind;  // 'E': a double's 18 digits; 'R': a text and the double nearest it
  std::string Fields[3];
};

std::vector<ExpansionRow> LoadExpansionOracle() {
  std::vector<ExpansionRow> rows;
  for (const auto& f : LoadTable("expansion_oracle.tsv"))
    rows.push_back({f[0].empty() ? '?' : f[0][0], {f[1], f[2], f[3]}});
  return rows;
}

double DoubleOf(const std::string& repr) {
  double v = 0;
  std::from_chars(repr.data(), repr.data() + repr.size(), v);
  return v;
}

}  // namespace

// Every binary exponent, the edges where the digits are worked out in 64 or
// 128 bits or by the general conversion, and values whose 19th digit is an
// exact half (rounded to the even 18th).
TEST(FloatOracle, ExpansionHasTheDigitsOfTheExactValue) {
  const std::vector<ExpansionRow> rows = LoadExpansionOracle();
  ASSERT_GT(rows.size(), 9000u);
  int failures = 0;
  int count = 0;
  for (const ExpansionRow& r : rows) {
    if (r.Kind != 'E') continue;
    ++count;
    const double v = DoubleOf(r.Fields[0]);
    const int exponent = std::stoi(r.Fields[2]);
    for (const long double value : {static_cast<long double>(v), -static_cast<long double>(v)}) {
      const TFloatRec rec = FloatToDecimal(value, FloatExpansionDigits, 9999);
      if (rec.Digits != r.Fields[1] || rec.Exponent != exponent || rec.Negative != (value < 0)) {
        ADD_FAILURE() << r.Fields[0] << ": expected 0." << r.Fields[1] << "e" << exponent << ", got 0." << rec.Digits
                      << "e" << rec.Exponent;
        if (++failures > 20) return;
      }
    }
  }
  EXPECT_GT(count, 7000);
}

TEST(FloatOracle, ReadsTheNearestDouble) {
  const TFormatSettings us = TFormatSettings::EnUS();
  const TFormatSettings br = TFormatSettings::PtBR();
  int failures = 0;
  int count = 0;
  for (const ExpansionRow& r : LoadExpansionOracle()) {
    if (r.Kind != 'R') continue;
    ++count;
    const double expected = DoubleOf(r.Fields[1]);
    double gotBr = 0;
    double gotUs = 0;
    const bool okBr = TryStrToFloat(r.Fields[0], gotBr, br);
    const bool okUs = TryStrToFloat(SwapSeparators(r.Fields[0]), gotUs, us);
    if (!okBr || !okUs || std::bit_cast<uint64_t>(gotBr) != std::bit_cast<uint64_t>(expected) ||
        std::bit_cast<uint64_t>(gotUs) != std::bit_cast<uint64_t>(expected)) {
      ADD_FAILURE() << "'" << r.Fields[0] << "': expected " << r.Fields[1] << ", got " << gotBr << " / " << gotUs;
      if (++failures > 20) return;
    }
  }
  EXPECT_GT(count, 1500);
}

// Texts the plain reading must leave to the full one, which takes some of
// them (exponents) and refuses the rest.
TEST(FloatOracle, PlainReadingLeavesOtherTextsToTheFullOne) {
  const TFormatSettings br = TFormatSettings::PtBR();
  struct Case {
    const char* Text;
    bool Ok;
    double Value;
  } cases[] = {
      {"1,2,3", false, 0},
      {"1 2", false, 0},
      {"--1", false, 0},
      {"+-1", false, 0},
      {"- 1", false, 0},
      {"1,5 e3", false, 0},
      {"1,5e3", true, 1500},
      {"1e-2", true, 0.01},
      {"12a", false, 0},
      {"\t1", false, 0},
      {"1.5", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"- ", false, 0},
      {"1234567890123456789", true, 1234567890123456789.0},
      {"0,1e1", true, 1},
      {"99999999999999999999,5", true, 1e20},
  };
  for (const Case& c : cases) {
    double v = 42;
    EXPECT_EQ(TryStrToFloat(c.Text, v, br), c.Ok) << c.Text;
    EXPECT_EQ(v, c.Ok ? c.Value : 42) << c.Text;
  }
}
