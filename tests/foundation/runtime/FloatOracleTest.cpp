// FormatFloat and FloatToStr against tables computed once by python3's decimal
// module (tests/data/numbers/gen_float_oracle.py writes float_oracle.tsv with
// en-US separators); every row is checked under en-US and pt-BR.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "foundation/runtime/NumberText.h"

using namespace quil;

namespace {

struct OracleRow {
  std::string Mask;  // empty: FloatToStr
  std::string Value;
  std::string Expected;
};

std::vector<OracleRow> LoadOracle() {
  std::ifstream in(std::string(QUIL_TEST_DATA_DIR) + "/numbers/float_oracle.tsv");
  std::vector<OracleRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    OracleRow r;
    std::getline(fields, r.Mask, '\t');
    std::getline(fields, r.Value, '\t');
    std::getline(fields, r.Expected, '\t');
    rows.push_back(r);
  }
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
