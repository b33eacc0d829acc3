#pragma once
// Deterministic byte strings for the codec and compression tests.
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quil::test {

// Byte strings of the given lengths; biased toward text-like bytes every other
// sample so both codec paths (plain and escaped) get exercised.
inline std::vector<std::string> Samples(std::initializer_list<size_t> lengths, unsigned seed = 20240611) {
  static constexpr std::string_view textLike = " \r\n=%abcXYZ019_-.~+/(\xC3\xA7";
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  int k = 0;
  for (size_t len : lengths) {
    std::string s(len, '\0');
    for (char& c : s) c = static_cast<char>(k % 2 ? rng() % 256 : textLike[rng() % textLike.size()]);
    out.push_back(std::move(s));
    ++k;
  }
  return out;
}

}  // namespace quil::test
