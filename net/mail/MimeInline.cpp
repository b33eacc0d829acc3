#include "net/mail/MimeInline.h"

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/SocketUtil.h"

namespace quil {

namespace {

// An encoded word is closed at the first blank after it has grown past this.
constexpr size_t InlineWordLength = 32;

bool NeedsInlineByte(char c) { return NonAsciiChar.Contains(c) || (SpecialChar.Contains(c) && c != '_'); }

// The bytes an encoded word carries, in CP; false when the word is not one
// this decoder understands (then it stays as written).
bool DecodeWord(std::string_view Word, TMimeChar CP, std::string& Out) {
  // Word is "=?" charset "?" letter "?" text "?=".
  const std::string_view inner = Word.substr(2, Word.size() - 4);
  const size_t q = inner.find('?');
  if (q == std::string_view::npos || q + 2 >= inner.size() || inner[q + 2] != '?') return false;
  // A language suffix ("UTF-8*pt") says nothing about the bytes.
  const std::string_view name = inner.substr(0, std::min(q, inner.find('*')));
  const char letter = inner[q + 1];
  const std::string_view text = inner.substr(q + 3);
  std::string bytes;
  if (letter == 'B' || letter == 'b') {
    bytes = DecodeBase64(text);
  } else if (letter == 'Q' || letter == 'q') {
    std::string t(text);
    for (char& c : t)
      if (c == '_') c = ' ';
    bytes = DecodeQuotedPrintable(t);
  } else {
    return false;
  }
  Out += CharsetConversion(bytes, GetCPFromID(name), CP);
  return true;
}

}  // namespace

bool NeedInline(std::string_view Value) {
  for (char c : Value)
    if (NeedsInlineByte(c)) return true;
  return false;
}

std::string InlineEncode(std::string_view Value, TMimeChar CP, TMimeChar MimeP) {
  const std::string encoded = EncodeSafeQuotedPrintable(CharsetConversion(Value, CP, MimeP));
  const std::string name = GetIDFromCP(MimeP);
  std::string result, word;
  const auto emit = [&] {
    if (!result.empty()) result += ' ';
    result += "=?" + name + "?Q?" + word + "?=";
    word.clear();
  };
  for (char c : encoded) {
    if (c == ' ') {
      word += '_';
      if (word.size() > InlineWordLength) emit();
    } else {
      word += c;
    }
  }
  if (!word.empty()) emit();
  return result;
}

std::string InlineCodeEx2(std::string_view Value, TMimeChar FromCP, TMimeChar CP) {
  return NeedInline(Value) ? InlineEncode(Value, FromCP, CP) : std::string(Value);
}

std::string InlineEmailEx2(std::string_view Value, TMimeChar FromCP, TMimeChar CP) {
  const std::string desc = GetEmailDesc(Value);
  const std::string addr = GetEmailAddr(Value);
  if (desc.empty()) return addr;
  return '"' + InlineCodeEx2(desc, FromCP, CP) + "\" <" + addr + '>';
}

int SearchEndInline(std::string_view Value, int Start) {
  // Counted from the charset on: the '?' after it, the one after the
  // encoding letter, then the closing one.
  int marks = 0;
  for (int n = Start + 2; n < static_cast<int>(Value.size()); ++n) {
    if (n < 1 || Value[static_cast<size_t>(n - 1)] != '?') continue;
    if (++marks > 2 && Value[static_cast<size_t>(n)] == '=') return n;
  }
  return 0;
}

std::string InlineDecode(std::string_view Value, TMimeChar CP) {
  // Positions here are 0-based offsets into Value; Rest is what is left.
  std::string_view rest = Value;
  const auto find = [&rest](size_t& x, size_t& y) {
    x = rest.find("=?");
    if (x == std::string_view::npos) return false;
    const int end = SearchEndInline(rest, static_cast<int>(x) + 1);
    if (end <= 0) return false;
    y = static_cast<size_t>(end) - 1;  // the closing '?'
    return true;
  };
  size_t x = 0, y = 0;
  if (!find(x, y)) return std::string(Value);
  std::string result;
  do {
    const std::string_view before = rest.substr(0, x);
    if (!Trim(before).empty()) result += before;
    const std::string_view word = rest.substr(x, y + 2 - x);
    rest.remove_prefix(y + 2);
    if (!DecodeWord(word, CP, result)) result += word;
  } while (find(x, y));
  result += rest;
  return result;
}

}  // namespace quil
