#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "foundation/util/IpAddress.h"
#include "tests/common/Oracle.h"

using namespace quil;
using namespace std::string_literals;

namespace {

TIp6Bytes FromWords(const TIp6Words& words) {
  TIp6Bytes bytes{};
  for (size_t n = 0; n < 8; ++n) {
    bytes[2 * n] = static_cast<uint8_t>(words[n] >> 8);
    bytes[2 * n + 1] = static_cast<uint8_t>(words[n]);
  }
  return bytes;
}

std::string Hex(const TIp6Bytes& bytes) {
  return test::ToHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Addresses with zero groups in runs of every length, drawn from a fixed seed.
std::vector<TIp6Words> SampleAddresses() {
  std::mt19937 rng(20240105);
  std::vector<TIp6Words> samples;
  for (int k = 0; k < 400; ++k) {
    TIp6Words w;
    for (uint16_t& g : w) {
      const unsigned r = rng() % 8;
      g = r < 4 ? 0 : r < 6 ? static_cast<uint16_t>(rng() % 16) : static_cast<uint16_t>(rng());
    }
    samples.push_back(w);
  }
  return samples;
}

std::string ReplaceFirst(const std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  return at == std::string::npos ? text : text.substr(0, at) + to + text.substr(at + from.size());
}

int LongestZeroRun(const TIp6Words& w) {
  int best = 0, run = 0;
  for (uint16_t g : w) {
    run = g == 0 ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

}  // namespace

TEST(IsIPTest, DottedQuads) {
  struct Case {
    const char* Text;
    bool Valid;
  };
  const Case cases[] = {
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"192.168.0.1", true},
      {"010.001.000.1", true},
      {" 10.0.0.1 ", true},
      {"10 . 0 . 0 . 1", true},
      {"256.0.0.1", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"1.2.3.a", false},
      {"1.2.3.4.", false},
      {"-1.2.3.4", false},
      {"+1.2.3.4", false},
      {"$F.2.3.4", false},
      {"1.2.3.0x1", false},
      {"1.2.3.1 2", false},
      {"", false},
      {"...", false},
      {"99999999999.1.1.1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsIP(c.Text), c.Valid) << c.Text;
}

TEST(IPToIDTest, FourBytesInTextOrder) {
  EXPECT_EQ(IPToID("192.168.0.1"), "\xC0\xA8\x00\x01"s);
  EXPECT_EQ(IPToID("300.1.2.3"), "\x2C\x01\x02\x03"s);  // low 8 bits only
  EXPECT_EQ(IPToID("a.b"), "\0\0\0\0"s);
  EXPECT_EQ(IPToID(" 1 . 2 .3"), "\x01\x02\x03\x00"s);
  EXPECT_EQ(IPToID("1.2.3.4.5"), "\x01\x02\x03\x04"s);
  EXPECT_EQ(IPToID("-1.$10.0x20.7"), "\xFF\x10\x20\x07"s);  // the runtime's integer reading
}

TEST(IsIP6Test, AddressTexts) {
  struct Case {
    const char* Text;
    bool Valid;
  };
  const Case cases[] = {
      {"::", true},
      {"::1", true},
      {"2001:db8:0:0:0:0:2:1", true},
      {"2001:DB8::2:1", true},
      {"fe80::1%a", true},       // hexadecimal zone
      {" fe80 :: 1 ", true},     // blanks around the groups
      {"0000ffff::0001", true},  // any number of leading zeros
      {"1:2", true},             // fewer than eight groups without '::'
      {":1", true},
      {"1::", false},   // ends in '::' after a group
      {"abcd", false},  // a single group
      {"1::2::3", false},
      {":::1", false},
      {"1:2:3:4:5:6:7:8:9", false},
      {"::1:2:3:4:5:6:7", true},  // '::' standing for one group
      {"::1:2:3:4:5:6:7:8", false},
      {"1:2:3:4:5:6:7::", false},  // ends in '::' after a group
      {"12345::1", false},
      {"::ffff:1.2.3.4", false},  // no IPv4 tail
      {"fe80::1%eth0", false},    // the zone must be hexadecimal
      {"fe80::1%", false},
      {"1%1::2", false},
      {"1:2:", false},
      {"g::1", false},
      {"", false},
      {":", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsIP6(c.Text), c.Valid) << c.Text;
}

// Texts python's ipaddress calls valid and so do we: full and compressed forms.
TEST(IsIP6Test, AgreesWithPythonOnStandardForms) {
  std::string script = "import ipaddress\nfor s in [";
  std::vector<std::string> ours;
  for (const TIp6Words& w : SampleAddresses()) {
    const std::string text = Ip6ToStr(FromWords(w));
    // Our own forms, and a text ending in '::', which is refused (see above).
    if (LongestZeroRun(w) == 1 || LongestZeroRun(w) == 8 || text.ends_with("::")) continue;
    script += "'" + text + "',";
    ours.push_back(IsIP6(text) ? "True" : "False");
  }
  script += "]:\n    print(ipaddress.IPv6Address(s) is not None)\n";
  EXPECT_EQ(ours, test::PythonLines(script));
}

// Valid and broken texts alike, judged by python's ipaddress. Left out are
// the forms where the rules here differ on purpose: fewer than eight groups
// without '::', a single colon at either end, a text ending in '::', an IPv4
// tail and zones.
TEST(IsIP6Test, AgreesWithPythonOnValidAndBrokenTexts) {
  std::vector<std::string> texts;
  for (const TIp6Words& w : SampleAddresses()) {
    std::string full;
    for (uint16_t g : w) {
      char group[8];
      std::snprintf(group, sizeof group, "%s%04X", full.empty() ? "" : ":", g);
      full += group;
    }
    const std::string compressed = Ip6ToStr(FromWords(w));
    for (const std::string& base : {full, compressed}) {
      texts.push_back(base);
      texts.push_back(base + ":1");  // one group too many, or fine
      texts.push_back("1:" + base);
      texts.push_back(ReplaceFirst(base, ":", ":10000:"));  // five hexadecimal digits
      texts.push_back(ReplaceFirst(base, ":", ":0abc:"));
      texts.push_back(ReplaceFirst(base, ":", "::"));  // a second '::', or the first
      texts.push_back(ReplaceFirst(base, ":", ":g:"));
    }
  }
  std::string script = "import ipaddress\nfor s in [";
  std::vector<std::string> ours;
  for (const std::string& text : texts) {
    const bool hasGap = text.find("::") != std::string::npos;
    const bool shortForm = !hasGap && std::count(text.begin(), text.end(), ':') < 7;
    const bool loneColonAtEnd =
        (text.starts_with(":") && !text.starts_with("::")) || (text.ends_with(":") && !text.ends_with("::"));
    if (shortForm || loneColonAtEnd || (text.ends_with("::") && text != "::")) continue;
    script += "'" + text + "',";
    ours.push_back(text + (IsIP6(text) ? " True" : " False"));
  }
  script +=
      "]:\n"
      "    try:\n"
      "        ipaddress.IPv6Address(s)\n"
      "        print(s, True)\n"
      "    except ValueError:\n"
      "        print(s, False)\n";
  const std::vector<std::string> python = test::PythonLines(script);
  const auto count = [&python](std::string_view verdict) {
    return std::count_if(python.begin(), python.end(),
                         [verdict](const std::string& line) { return line.ends_with(verdict); });
  };
  EXPECT_GT(count(" False"), 1000);
  EXPECT_GT(count(" True"), 500);
  ASSERT_EQ(ours.size(), python.size());
  for (size_t n = 0; n < ours.size(); ++n) EXPECT_EQ(ours[n], python[n]);
}

TEST(ExpandIP6Test, ZeroGroupsWrittenOut) {
  struct Case {
    const char* Text;
    const char* Expanded;
  };
  const Case cases[] = {
      {"::1", "0:0:0:0:0:0:0:1"},
      {"::", "0:0:0:0:0:0:0:0"},
      {"1::", "1:0:0:0:0:0:0:0"},
      {"1::2", "1:0:0:0:0:0:0:2"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      {"1:2:3:4:5:6:7:8:9", ""},
      {"", ""},
      {"a:b", "a:b"},
      {"::1:2:3:4:5:6:7", "0:1:2:3:4:5:6:7"},
      {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
      {"1:2:3:4::5:6:7:8", ""},
      {"1:2:3::4:5:6", "1:2:3:0:0:4:5:6"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandIP6(c.Text), c.Expanded) << c.Text;
}

TEST(StrToIp6Test, GroupsMostSignificantByteFirst) {
  EXPECT_EQ(Hex(StrToIp6("2001:db8::ff00:42:8329")), "20010db8000000000000ff0000428329");
  EXPECT_EQ(Hex(StrToIp6("1:2")), "00010002000000000000000000000000");
  EXPECT_EQ(Hex(StrToIp6("::1")), "00000000000000000000000000000001");
  EXPECT_EQ(Hex(StrToIp6(" 1 : 2 ::3")), "00010002000000000000000000000003");
  EXPECT_EQ(Hex(StrToIp6("1:@:5")), "00010000000000000000000000000000");  // '@' ends the reading
  const TIp6Bytes zeros{};
  for (const char* bad : {"", "1:g::2", "12345::1", "1:2:3:4:5:6:7:8:9", "1::2::3", "fe80::1%1", "x"})
    EXPECT_EQ(StrToIp6(bad), zeros) << bad;
}

TEST(StrToIp6Test, AgreesWithPythonOnStandardForms) {
  std::string script = "import ipaddress\nfor s in [";
  std::vector<std::string> ours;
  for (const TIp6Words& w : SampleAddresses()) {
    const TIp6Bytes bytes = FromWords(w);
    const std::string text = Ip6ToStr(bytes);
    if (LongestZeroRun(w) == 1 || LongestZeroRun(w) == 8) continue;
    script += "'" + text + "',";
    ours.push_back(Hex(StrToIp6(text)));
  }
  script += "]:\n    print(ipaddress.IPv6Address(s).packed.hex())\n";
  EXPECT_EQ(ours, test::PythonLines(script));
}

TEST(Ip6ToStrTest, CompressesTheLongestZeroRun) {
  struct Case {
    TIp6Words Words;
    const char* Text;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, "::0"},
      {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
      {{1, 0, 2, 3, 4, 5, 6, 7}, "1::2:3:4:5:6:7"},  // a single zero group is a run too
      {{1, 0, 0, 2, 0, 0, 3, 4}, "1::2:0:0:3:4"},    // the first of equal runs
      {{1, 0, 2, 0, 0, 3, 0, 4}, "1:0:2::3:0:4"},
      {{0x2001, 0xdb8, 0, 0, 0, 0xff00, 0x42, 0x8329}, "2001:db8::ff00:42:8329"},
      {{0xABCD, 0xEF01, 0x2345, 0x6789, 0xABCD, 0xEF01, 0x2345, 0x6789}, "abcd:ef01:2345:6789:abcd:ef01:2345:6789"},
      {{1, 2, 3, 4, 5, 6, 7, 0}, "1:2:3:4:5:6:7::"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ip6ToStr(FromWords(c.Words)), c.Text) << c.Text;
}

// Python writes the same text except where our own forms differ: a single zero
// group is compressed and the all-zero address is '::0'. Every text reads back.
TEST(Ip6ToStrTest, AgreesWithPythonAndReadsBack) {
  std::string script = "import ipaddress\nfor h in [";
  std::vector<std::string> ours;
  for (const TIp6Words& w : SampleAddresses()) {
    const TIp6Bytes bytes = FromWords(w);
    const std::string text = Ip6ToStr(bytes);
    EXPECT_EQ(StrToIp6(text), bytes) << text;
    if (LongestZeroRun(w) == 1 || LongestZeroRun(w) == 8) continue;
    script += "'" + Hex(bytes) + "',";
    ours.push_back(text);
  }
  script += "]:\n    print(ipaddress.IPv6Address(bytes.fromhex(h)).compressed)\n";
  EXPECT_EQ(ours, test::PythonLines(script));
}
