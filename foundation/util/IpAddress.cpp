/*
 * Tells IPv4 and IPv6 texts apart from other text and converts them to and from raw bytes. One
 * decimal and one hexadecimal reader decide what a single group may hold, and the checks split a
 * text at its separators and pass each group to them. An IPv6 text is parsed in two steps: '::' is
 * first expanded to zero groups, then each group becomes a 16-bit word and two bytes. The way back
 * picks the longest zero run and writes the rest around it. Bad input yields false, an empty text
 * or zeros, so StrToIp6 gives the same bytes for '::' and for a malformed text.
 */
#include "foundation/util/IpAddress.h"

#include <vector>

#include "foundation/runtime/NumberText.h"
#include "foundation/util/SocketUtil.h"

namespace quil {

namespace {

// Decimal digits only (leading zeros allowed) with a value of 0..255.
bool IsByteText(std::string_view s) {
  if (s.empty()) return false;
  int value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Testing the limit after each digit keeps value small, so a text of any length cannot
    // overflow it; "256" fails at its third digit.
    if (value > 255) return false;
  }
  return true;
}

// Hexadecimal digits only (any number of them) with a value of 0..FFFF.
bool ReadHexWord(std::string_view s, uint16_t& word) {
  if (s.empty()) return false;
  uint32_t value = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    value = value << 4 | static_cast<uint32_t>(digit);
    // Leading zeros pass, as in "00001". The test in the loop also keeps the next shift within 32
    // bits. word is written only on success.
    if (value > 0xFFFF) return false;
  }
  word = static_cast<uint16_t>(value);
  return true;
}

bool IsHexWord(std::string_view s) {
  uint16_t word;
  return ReadHexWord(s, word);
}

// Every group between colons (a trailing colon leaves an empty last group),
// spaces trimmed.
std::vector<std::string> Ip6Groups(std::string_view value) {
  std::vector<std::string> groups;
  size_t start = 0;
  for (;;) {
    const size_t colon = value.find(':', start);
    // Without a further colon the length wraps to a huge number, which substr cuts to the end of
    // the text.
    groups.push_back(TrimSP(value.substr(start, colon - start)));
    if (colon == std::string_view::npos) return groups;
    start = colon + 1;
  }
}

}  // namespace

bool IsIP(std::string_view Value) {
  std::string rest(Value);
  // Three parts are taken off the front and the rest must be the fourth: "1.2.3" leaves it empty
  // and "1.2.3.4.5" leaves "4.5", and both fail.
  for (int n = 0; n < 3; ++n)
    if (!IsByteText(Fetch(rest, "."))) return false;
  return IsByteText(rest);
}

bool IsIP6(std::string_view Value) {
  // The loop refuses an empty last group, so the bare '::' has to be accepted here.
  if (Value == "::") return true;
  const std::vector<std::string> groups = Ip6Groups(Value);
  int parts = 0;
  int emptyGroups = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    const std::string& group = groups[i];
    const bool last = i + 1 == groups.size();
    // A leading '::' makes two empty groups and counts once, as one group.
    if (group.empty() && i > 0 && ++emptyGroups > 1) return false;
    // For '::1' the groups are "", "" and "1": the first is skipped, the second counts for the
    // zero run, and parts ends at 2.
    if (i > 0 || !group.empty() || groups.size() < 2 || !groups[1].empty()) ++parts;
    if (group.empty()) {
      if (last) return false;
      continue;
    }
    if (parts > 8) return false;
    if (!last) {
      if (!IsHexWord(group)) return false;
      continue;
    }
    return parts > 1 && IsHexWord(SeparateRight(group, "%")) && IsHexWord(SeparateLeft(group, "%"));
  }
  return false;
}

std::string IPToID(std::string_view Host) {
  std::string rest(Host);
  std::string id;
  // A part of 300 gives 44, its low 8 bits. The result may contain zero bytes, so handle it by its
  // length.
  for (int n = 0; n < 4; ++n) id += static_cast<char>(StrToIntDef(Fetch(rest, "."), 0) & 0xFF);
  return id;
}

std::string ExpandIP6(std::string_view Value) {
  if (Value.empty()) return {};
  const int colons = CountOfChar(Value, U':');
  // Eight colons are seven groups and a '::' at one end standing for a single
  // zero group, as Ip6ToStr writes it.
  const bool zeroAtEnd = Value.starts_with("::") || Value.ends_with("::");
  if (colons > 8 || (colons == 8 && !zeroAtEnd)) return {};
  std::string value(Value);
  // A colon at either edge gets a '0' beside it, so that the edge holds a real group and '::'
  // stands between two groups.
  if (value.front() == ':') value.insert(0, 1, '0');
  if (value.back() == ':') value += '0';
  std::string zeroGroups = ":";
  // 'fe80::1' has 2 colons, so 6 zero groups are written: 'fe80:0:0:0:0:0:0:1'. With 8 colons none
  // is added and '::' shrinks to ':'.
  for (int n = colons; n < 8; ++n) zeroGroups += "0:";
  return ReplaceString(value, "::", zeroGroups);
}

TIp6Bytes StrToIp6(std::string_view value) {
  TIp6Bytes bytes{};
  std::string rest = ExpandIP6(value);
  TIp6Words words{};
  size_t index = 0;
  while (!rest.empty()) {
    // A ninth group would write past words, so it makes the whole text invalid.
    if (index > 7) return {};
    const std::string group = Fetch(rest, ":");
    if (group == "@") break;
    if (!group.empty() && !ReadHexWord(group, words[index])) return {};
    ++index;
  }
  for (size_t n = 0; n < words.size(); ++n) {
    // The high byte goes first whatever the machine's byte order: fe80 is stored as fe, 80.
    bytes[2 * n] = static_cast<uint8_t>(words[n] >> 8);
    bytes[2 * n + 1] = static_cast<uint8_t>(words[n] & 0xFF);
  }
  return bytes;
}

std::string Ip6ToStr(const TIp6Bytes& value) {
  TIp6Words words;
  for (size_t n = 0; n < words.size(); ++n) words[n] = static_cast<uint16_t>(value[2 * n] << 8 | value[2 * n + 1]);

  // The longest run of zero groups; the first of equal runs wins.
  size_t runStart = 0, runLength = 0;
  // The loop runs one step past the last group to close a run that reaches the end. For
  // 2001:db8:0:0:1:0:0:0 it finds length 2 at group 2, then length 3 at group 5, which wins.
  for (size_t n = 0, start = 0; n <= words.size(); ++n) {
    if (n < words.size() && words[n] == 0) continue;
    if (n - start > runLength) {
      runStart = start;
      runLength = n - start;
    }
    start = n + 1;
  }
  if (runLength == words.size()) return "::0";

  static constexpr char digits[] = "0123456789abcdef";
  const auto append = [&](std::string& s, size_t from, size_t to) {
    for (size_t n = from; n < to; ++n) {
      if (n > from) s += ':';
      bool started = false;
      for (int shift = 12; shift >= 0; shift -= 4) {
        const int digit = words[n] >> shift & 0xF;
        // Leading zeros are skipped, but the last digit is written regardless: 0db8 gives 'db8'
        // and 0 gives '0'.
        if (digit != 0 || started || shift == 0) {
          s += digits[digit];
          started = true;
        }
      }
    }
  };
  std::string s;
  if (runLength == 0) {
    append(s, 0, words.size());
    return s;
  }
  // append puts colons between groups and none at the edges, so '::' joins both sides even when
  // one is empty.
  append(s, 0, runStart);
  s += "::";
  append(s, runStart + runLength, words.size());
  return s;
}

}  // namespace quil
