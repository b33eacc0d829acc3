/*
 * Turns bytes into padded Base64 text and percent-escaped URL text back into bytes, with two
 * independent functions that keep no state.
 */
#pragma once
// Stand-ins for runtime helpers that are on their way; removed once the
// runtime provides them.
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace quil::interim {

inline std::string EncodeBase64(std::string_view in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // Without the uint8_t casts, a signed char of 0x80 or more would extend its sign over the
    // other bytes.
    uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += t[n >> 18]; out += t[(n >> 12) & 63]; out += t[(n >> 6) & 63]; out += t[n & 63];
  }
  // One byte left gives two digits: "M" (77) splits into 19 and 16, so "TQ==".
  if (i + 1 == in.size()) {
    uint32_t n = uint8_t(in[i]) << 16;
    out += t[n >> 18]; out += t[(n >> 12) & 63]; out += "==";
  } else if (i + 2 == in.size()) {
    uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += t[n >> 18]; out += t[(n >> 12) & 63]; out += t[(n >> 6) & 63]; out += '=';
  }
  return out;
}

inline std::string DecodeURL(std::string_view v) {
  std::string r;
  for (size_t i = 0; i < v.size(); ++i) {
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); };
    // An incomplete or non-hex escape, such as "%4" or "%zz", stays as it stands; "+" is not made
    // a space.
    if (v[i] == '%' && i + 2 < v.size() && hex(v[i + 1]) && hex(v[i + 2])) {
      r += static_cast<char>(std::stoi(std::string(v.substr(i + 1, 2)), nullptr, 16));
      // Decoded bytes are not scanned again: "%2541" gives "%41".
      i += 2;
    } else {
      r += v[i];
    }
  }
  return r;
}
}  // namespace quil::interim
