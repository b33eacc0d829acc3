#pragma once
// IPv4 and IPv6 address texts: telling them from host names and converting
// them to and from their 4-byte and 16-byte forms. Spaces around the groups of
// an address are ignored. Nothing here raises.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

// An IPv6 address in network order (each group most significant byte first).
using TIp6Bytes = std::array<uint8_t, 16>;
using TIp6Words = std::array<uint16_t, 8>;

// Four dot-separated decimal numbers 0..255 made of digits only.
bool IsIP(std::string_view Value);
// '::', or at most 8 colon-separated hexadecimal groups 0..FFFF with at most
// one '::'; the last group may carry a hexadecimal zone after '%'. A single
// group, a text ending in '::' after a group and an IPv4 tail are refused.
bool IsIP6(std::string_view Value);
// The four bytes of a dotted IPv4 text in text order; a part that is no
// number gives 0, a larger one its low 8 bits.
std::string IPToID(std::string_view Host);
// The text with '::' written out as zero groups; '' for '' or more than 7
// colons (8 when the text begins or ends with '::').
std::string ExpandIP6(std::string_view Value);
// The address of an IPv6 text; all zeros when the text is no valid address.
TIp6Bytes StrToIp6(std::string_view value);
// Lower-case text with the longest run of zero groups (the first of equal
// ones, a single zero group included) written as '::'; all zeros give '::0'.
std::string Ip6ToStr(const TIp6Bytes& value);

}  // namespace quil
