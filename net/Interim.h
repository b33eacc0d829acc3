#pragma once
// Stand-ins for runtime helpers that are on their way; removed once the
// runtime provides them.
#include <arpa/inet.h>
#include <time.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace quil::interim {

inline uint32_t GetTick() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}
inline uint32_t TickDelta(uint32_t TickOld, uint32_t TickNew) { return TickNew - TickOld; }
inline void Sleep(int ms) {
  if (ms <= 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
inline bool IsIP(std::string_view v) {
  in_addr a{};
  return inet_pton(AF_INET, std::string(v).c_str(), &a) == 1;
}
inline bool IsIP6(std::string_view v) {
  in6_addr a{};
  std::string s(v.substr(0, v.find('%')));
  return inet_pton(AF_INET6, s.c_str(), &a) == 1;
}
using TIp6Bytes = std::array<uint8_t, 16>;
inline TIp6Bytes StrToIp6(std::string_view v) {
  TIp6Bytes r{};
  std::string s(v.substr(0, v.find('%')));
  inet_pton(AF_INET6, s.c_str(), r.data());
  return r;
}
inline std::string Ip6ToStr(const TIp6Bytes& b) {
  char buf[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, b.data(), buf, sizeof buf);
  return buf;
}
inline std::string IPToID(std::string_view v) {
  in_addr a{};
  inet_pton(AF_INET, std::string(v).c_str(), &a);
  return std::string(reinterpret_cast<const char*>(&a), 4);
}
inline std::string EncodeBase64(std::string_view in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += t[n >> 18]; out += t[(n >> 12) & 63]; out += t[(n >> 6) & 63]; out += t[n & 63];
  }
  if (i + 1 == in.size()) {
    uint32_t n = uint8_t(in[i]) << 16;
    out += t[n >> 18]; out += t[(n >> 12) & 63]; out += "==";
  } else if (i + 2 == in.size()) {
    uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += t[n >> 18]; out += t[(n >> 12) & 63]; out += t[(n >> 6) & 63]; out += '=';
  }
  return out;
}

inline std::string SeparateLeft(std::string_view v, std::string_view d) {
  size_t p = v.find(d);
  return std::string(p == std::string_view::npos ? v : v.substr(0, p));
}
inline std::string SeparateRight(std::string_view v, std::string_view d) {
  size_t p = v.find(d);
  return std::string(p == std::string_view::npos ? v : v.substr(p + d.size()));
}
inline std::string DecodeURL(std::string_view v) {
  std::string r;
  for (size_t i = 0; i < v.size(); ++i) {
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); };
    if (v[i] == '%' && i + 2 < v.size() && hex(v[i + 1]) && hex(v[i + 2])) {
      r += static_cast<char>(std::stoi(std::string(v.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      r += v[i];
    }
  }
  return r;
}
inline std::string ParseURL(std::string_view URL, std::string& Prot, std::string& User, std::string& Pass,
                            std::string& Host, std::string& Port, std::string& Path, std::string& Para) {
  std::string u(URL);
  Prot = "http";
  User.clear(); Pass.clear(); Host.clear(); Port.clear(); Path.clear(); Para.clear();
  size_t p = u.find("://");
  if (p != std::string::npos) { Prot = u.substr(0, p); u.erase(0, p + 3); }
  std::string low;
  for (char c : Prot) low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Port = low == "https" ? "443" : low == "ftp" ? "21" : "80";
  size_t slash = u.find('/');
  std::string auth = u.substr(0, slash);
  std::string rest = slash == std::string::npos ? "" : u.substr(slash + 1);
  size_t at = auth.rfind('@');
  if (at != std::string::npos) {
    std::string cred = auth.substr(0, at);
    auth.erase(0, at + 1);
    User = SeparateLeft(cred, ":");
    if (cred.find(':') != std::string::npos) Pass = SeparateRight(cred, ":");
  }
  if (!auth.empty() && auth[0] == '[') {
    size_t e = auth.find(']');
    Host = auth.substr(1, e - 1);
    if (e + 1 < auth.size() && auth[e + 1] == ':') Port = auth.substr(e + 2);
  } else {
    size_t c = auth.find(':');
    Host = auth.substr(0, c);
    if (c != std::string::npos) Port = auth.substr(c + 1);
  }
  if (Host.empty()) Host = "localhost";
  Path = "/" + SeparateLeft(rest, "?");
  if (rest.find('?') != std::string::npos) Para = SeparateRight(rest, "?");
  return "/" + rest;
}

template <typename List>
std::string NormalizeHeader(const List& Value, int& Index) {
  std::string s = Value[Index++];
  while (Index < Value.Count() - 1) {
    std::string t = Value[Index];
    for (char& c : t) if (c == '\t') c = ' ';
    if (t.empty() || (t[0] != ' ' && t[0] != '"' && t[0] != ':' && t[0] != '=')) break;
    size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
    s += " " + (b == std::string::npos ? std::string() : t.substr(b, e - b + 1));
    ++Index;
  }
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  return s;
}

}  // namespace quil::interim
