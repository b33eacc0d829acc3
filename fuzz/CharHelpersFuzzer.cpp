// Any bytes through the character helpers, with indexes and counts anywhere
// in the int range taken from the first bytes: every position answered lies
// within the text, every piece cut is part of it, and the conversions to code
// points, UTF-16 and Windows-1252 keep what they promise to keep.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Utf8.h"

namespace {

using namespace quil;

int TakeInt(const uint8_t*& data, size_t& size) {
  int32_t value = 0;
  const size_t n = std::min(size, sizeof value);
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Contains(std::string_view s, std::string_view piece) { return s.find(piece) != std::string_view::npos; }

void Cutting(std::string_view s, int index, int count) {
  const int64_t len = Length(s);
  const int64_t wanted = std::clamp<int64_t>(count, 0, len);

  const std::string right = RightStr(s, count);
  Check(s.ends_with(right) && Length(right) == wanted);
  const std::string left = LeftStr(s, count);
  Check(s.starts_with(left) && Length(left) == wanted);
  Check(left + Copy(s, static_cast<int>(wanted + 1)) == s);

  const std::string piece = Copy(s, index, count);
  Check(Contains(s, piece) && Length(piece) <= wanted);
  Check(Copy(s, index).size() <= s.size());

  const bool inside = index >= 1 && index <= len;
  const char32_t c = CharAt(s, index);
  Check(inside ? CharToUtf8(c) == Copy(s, index, 1) : c == 0);
  Check(ByteOffsetOfChar(s, index) <= s.size());

  // Deleting takes out the bytes Copy gives; what remains may read as other
  // characters, as invalid bytes meet.
  std::string t(s);
  Delete(t, index, count);
  if (index < 1 || count <= 0) {
    Check(t == s);
  } else {
    const size_t from = ByteOffsetOfChar(s, index);
    Check(t == std::string(s.substr(0, from)) + std::string(s.substr(from + Copy(s, index, count).size())));
  }
  t = std::string(s);
  Insert("\xE2\x82\xAC", t, index);
  Check(Length(t) == len + 1 && t.size() == s.size() + 3);
}

void Searching(std::string_view sub, std::string_view s, int offset) {
  const int at = Pos(sub, s, offset);
  Check(at >= 0 && at <= Length(s));
  if (at > 0) {
    Check(at >= offset);
    // The match starts and ends on characters of the text.
    const size_t byte = ByteOffsetOfChar(s, at);
    Check(s.substr(byte).starts_with(sub));
    Check(Copy(s, at, Length(sub)) == sub);
  }
}

void Converting(std::string_view s) {
  Check(U32ToUtf8(Utf8ToU32(s)) == s);
  Check(static_cast<int>(Utf8ToU32(s).size()) == Length(s));
  if (IsValidUtf8(s)) Check(Utf16ToUtf8(Utf8ToUtf16(s)) == s);
  Check(IsValidUtf8(Utf16ToUtf8(Utf8ToUtf16(s))));
  // One byte per character, and every Windows-1252 text comes back whole.
  Check(static_cast<int>(Utf8ToCp1252(s).size()) == Length(s));
  Check(Utf8ToCp1252(Cp1252ToUtf8(s)) == s);
  Check(IsValidUtf8(Cp1252ToUtf8(s)));
  // The case mappings keep the byte length of every character.
  Check(AnsiUpperCase(s).size() == s.size() && AnsiLowerCase(s).size() == s.size());
  Check(UpperCase(s).size() == s.size() && LowerCase(s).size() == s.size());
  Check(AnsiSameText(AnsiUpperCase(s), AnsiLowerCase(s)));
  for (const std::string& trimmed : {Trim(s), TrimLeft(s), TrimRight(s)}) Check(Contains(s, trimmed));
  Check(CompareStr(s, s) == 0 && CompareText(s, s) == 0 && AnsiCompareText(s, s) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int index = TakeInt(data, size);
  const int count = TakeInt(data, size);
  const size_t split = size > 0 ? data[0] % (size + 1) : 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view sub = bytes.substr(0, split);
  const std::string_view s = bytes.substr(split);

  for (const int i : {index, count, 1, 0, -1}) {
    Cutting(s, i, count);
    Cutting(s, index, i);
    Searching(sub, s, i);
  }
  Searching(sub, s, 1);
  Converting(s);
  Converting(sub);
  return 0;
}
