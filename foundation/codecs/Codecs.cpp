/*
 * Turns bytes into text forms and back, and computes MD5, HMAC-MD5 and SHA-1 digests as raw bytes.
 * Quoted-printable and URL escaping share the triplet functions; the base-64 family shares one
 * encoder, two lenient decoders and a strict one for exact input. The triplet and group codecs
 * size their output for the longest result, fill it through a raw pointer and cut it to what was
 * written. The hashes keep their state in a context that is initialised, updated in any number of
 * pieces and then finished.
 */
#include "foundation/codecs/Codecs.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// Going through the unsigned type keeps bytes above 127 from turning into negative table indexes
// or smearing sign bits over a shifted group.
inline uint8_t Byte(char c) { return static_cast<uint8_t>(c); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Writes the three bytes (or fewer) spelled by four 6-bit values; a value of
// 64 contributes no bits.
inline char* PutGroup(char* out, unsigned v0, unsigned v1, unsigned v2, unsigned v3, int count) {
  // The mask is what turns the marker 64 into zero bits. The first byte is written whatever count
  // says, so callers need at least one byte to emit.
  const uint32_t bits = ((v0 & 63) << 18) | ((v1 & 63) << 12) | ((v2 & 63) << 6) | (v3 & 63);
  *out++ = static_cast<char>(bits >> 16);
  if (count > 1) *out++ = static_cast<char>(bits >> 8);
  if (count > 2) *out++ = static_cast<char>(bits);
  return out;
}

}  // namespace

// ------------------------------------------------------------------ triplets

std::string EncodeTriplet(std::string_view Value, char Delimiter, const TSpecials& Specials) {
  // Room for the worst case, in which each byte becomes a delimiter and two hex digits.
  std::string result(Value.size() * 3, '\0');
  char* out = result.data();
  for (char c : Value) {
    if (Specials.Contains(c)) {
      *out++ = Delimiter;
      *out++ = HexDigits[Byte(c) >> 4];
      *out++ = HexDigits[Byte(c) & 15];
    } else {
      *out++ = c;
    }
  }
  result.resize(static_cast<size_t>(out - result.data()));
  return result;
}

std::string DecodeTriplet(std::string_view Value, char Delimiter) {
  std::string result(Value.size(), '\0');
  char* out = result.data();
  const size_t n = Value.size();
  size_t i = 0;
  while (i < n) {
    const char c = Value[i];
    if (c != Delimiter) {
      *out++ = c;
      ++i;
      continue;
    }
    // The unfinished tail is dropped together with its delimiter: "ab=4" decodes to "ab".
    if (n - i < 3) break;  // fewer than two bytes after the delimiter
    const char a = Value[i + 1];
    if (a == '\r' || a == '\n') {  // soft line break
      i += 2;
      const char pair = a == '\r' ? '\n' : '\r';
      // CR LF and LF CR each count as one break, while of two LFs just the first is removed and
      // the second is copied as text.
      if (i < n && Value[i] == pair) ++i;
      continue;
    }
    // The length test above guarantees both positions. If either is no hex digit, the delimiter is
    // kept as text and reading resumes right after it, so "=ZZ" comes out unchanged.
    const int hi = HexValue(a), lo = HexValue(Value[i + 2]);
    if (hi >= 0 && lo >= 0) {
      *out++ = static_cast<char>(hi * 16 + lo);
      i += 3;
    } else {
      *out++ = c;
      ++i;
    }
  }
  result.resize(static_cast<size_t>(out - result.data()));
  return result;
}

// ------------------------------------------------------------ 3-to-4 groups

namespace {

// Appends the groups of Value to Result.
void AppendEncoded3to4(std::string& Result, std::string_view Value, std::string_view Table) {
  const size_t n = Value.size();
  const size_t start = Result.size();
  // Four characters for each started group of three bytes: 4 bytes reserve 8. The final resize
  // takes back what put left unwritten.
  Result.resize(start + 4 * ((n + 2) / 3));
  char* out = Result.data() + start;
  // An index past the end of the table (the padding index of a 64-character
  // table, any index of a shorter one) writes nothing.
  auto put = [&](unsigned index) {
    if (index < Table.size()) *out++ = Table[index];
  };
  size_t i = 0;
  if (Table.size() >= 64) {
    // Every index of a whole group is in the table: four characters each,
    // without a test (servers encode megabytes of documents this way).
    const char* table = Table.data();
    for (; i + 3 <= n; i += 3, out += 4) {
      const uint32_t bits = (Byte(Value[i]) << 16) | (Byte(Value[i + 1]) << 8) | Byte(Value[i + 2]);
      out[0] = table[bits >> 18];
      out[1] = table[(bits >> 12) & 63];
      out[2] = table[(bits >> 6) & 63];
      out[3] = table[bits & 63];
    }
  }
  // Finds work just for tables shorter than 64 characters; with a longer one the loop above has
  // consumed the whole groups already.
  for (; i + 3 <= n; i += 3) {
    const uint32_t bits = (Byte(Value[i]) << 16) | (Byte(Value[i + 1]) << 8) | Byte(Value[i + 2]);
    put(bits >> 18);
    put((bits >> 12) & 63);
    put((bits >> 6) & 63);
    put(bits & 63);
  }
  // One or two bytes remain, and index 64 stands for padding. The single byte 0x4D gives the
  // indexes 19, 16, 64, 64: two digits and two padding characters with a 65-character table, the
  // two digits alone with a 64-character one.
  if (const size_t rest = n - i) {
    const uint32_t bits = (Byte(Value[i]) << 16) | (rest == 2 ? Byte(Value[i + 1]) << 8 : 0);
    put(bits >> 18);
    put((bits >> 12) & 63);
    put(rest == 2 ? (bits >> 6) & 63 : 64);
    put(64);
  }
  Result.resize(static_cast<size_t>(out - Result.data()));
}

}  // namespace

std::string Encode3to4(std::string_view Value, std::string_view Table) {
  std::string result;
  AppendEncoded3to4(result, Value, Table);
  return result;
}

// Decodes by position: a line break or other foreign character is not skipped but takes up a place
// in its group as digit 0.
std::string Decode4to3(std::string_view Value, std::string_view Table) {
  // 0 for characters outside the table; a repeated character keeps the index
  // of its first occurrence.
  std::array<uint8_t, 256> value{};
  // Counting down makes the first occurrence the last one written, so it wins. A 65th table entry,
  // the padding character, gets the value 64.
  for (size_t k = std::min<size_t>(Table.size(), 65); k-- > 0;) value[Byte(Table[k])] = static_cast<uint8_t>(k);

  const size_t n = Value.size();
  std::string result(n, '\0');
  char* out = result.data();
  // Places past the end read as padding, so a cut-off last group decodes like a padded one.
  auto at = [&](size_t k) -> unsigned { return k < n ? value[Byte(Value[k])] : 64; };
  for (size_t i = 0; i < n; i += 4) {
    const unsigned v0 = at(i), v1 = at(i + 1), v2 = at(i + 2), v3 = at(i + 3);
    // A marker in the third place leaves one byte, in the fourth place two. A group never writes
    // more bytes than it read characters, so n bytes of output suffice.
    const int count = v2 == 64 ? 1 : v3 == 64 ? 2 : 3;
    out = PutGroup(out, v0, v1, v2, v3, count);
  }
  result.resize(static_cast<size_t>(out - result.data()));
  return result;
}

// Groups are formed from digits alone: characters outside the table's range and entries of 64 or
// more are passed over, so line breaks and padding may stand anywhere.
std::string Decode4to3Ex(std::string_view Value, const TReverseTable& Table) {
  std::string result(Value.size(), '\0');
  char* out = result.data();
  unsigned v[4];
  int held = 0;
  for (char ch : Value) {
    const int c = Byte(ch) - ReverseTableFirst;
    if (c < 0 || c >= static_cast<int>(Table.size())) continue;
    const unsigned d = Table[static_cast<size_t>(c)];
    if (d >= 64) continue;
    v[held++] = d;
    if (held == 4) {
      out = PutGroup(out, v[0], v[1], v[2], v[3], 3);
      held = 0;
    }
  }
  // Two leftover digits hold one byte and three hold two; a single one has 6 bits, too few for a
  // byte, and is dropped. With two held, v[2] may still contain a digit of the previous group,
  // hence the 0.
  if (held >= 2) out = PutGroup(out, v[0], v[1], held == 3 ? v[2] : 0, 0, held - 1);
  result.resize(static_cast<size_t>(out - result.data()));
  return result;
}

// ------------------------------------------------------------ named codecs

std::string EncodeBase64(std::string_view Value) { return Encode3to4(Value, TableBase64); }
void AppendBase64(std::string& Out, std::string_view Value) { AppendEncoded3to4(Out, Value, TableBase64); }
std::string DecodeBase64(std::string_view Value) { return Decode4to3Ex(Value, ReTablebase64); }

namespace {

// A digit's bits in each place of a group of four, for every byte; a byte
// that is no digit has bit 24 set, past the group's bits.
struct TDigitPlaces {
  std::array<uint32_t, 256> Place[4];
};

constexpr TDigitPlaces Base64Places = [] {
  TDigitPlaces places{};
  for (auto& place : places.Place) place.fill(1u << 24);
  for (unsigned i = 0; i < 64; ++i)
    for (unsigned k = 0; k < 4; ++k) places.Place[k][static_cast<uint8_t>(TableBase64[i])] = i << (18 - 6 * k);
  return places;
}();

}  // namespace

// Accepts just whole groups with padding at the very end and no blanks or line breaks. On false
// Bytes is left empty. Value must not be a view of Bytes, which is cleared before Value is read.
bool DecodeBase64Exact(std::string_view Value, std::string& Bytes) {
  const size_t n = Value.size();
  Bytes.clear();
  if (n % 4 != 0) return false;
  if (n == 0) return true;
  Bytes.resize(n / 4 * 3);
  char* out = Bytes.data();
  const auto& place = Base64Places.Place;
  const auto group = [&](size_t At) {
    return place[0][Byte(Value[At])] | place[1][Byte(Value[At + 1])] | place[2][Byte(Value[At + 2])] |
           place[3][Byte(Value[At + 3])];
  };
  const auto put = [&](uint32_t Bits, int Count) {
    *out++ = static_cast<char>(Bits >> 16);
    if (Count > 1) *out++ = static_cast<char>(Bits >> 8);
    if (Count > 2) *out++ = static_cast<char>(Bits);
  };
  // Gathers the bits of the groups before the last, so that a bad character anywhere shows in bit
  // 24 and one test after the loop finds it.
  uint32_t wrong = 0;
  // Cannot wrap: n is a multiple of 4 and not 0 here.
  const size_t last = n - 4;
  for (size_t i = 0; i < last; i += 4) {
    const uint32_t bits = group(i);
    wrong |= bits;
    put(bits, 3);
  }
  // The last group: two or three digits before its padding, whose bits
  // past the last byte are zero, as the encoder leaves them.
  const auto digit = [&](int Place) { return place[Place][Byte(Value[last + static_cast<size_t>(Place)])]; };
  int count = 3;
  uint32_t bits = 0, stray = 0;
  // Only the last two places are tested for padding. A '=' anywhere else goes through the digit
  // tables, where it is no digit and sets bit 24, so "Q=QQ" and "Q===" are refused.
  if (Value[last + 3] != '=') {
    bits = group(last);
  } else if (Value[last + 2] != '=') {
    bits = digit(0) | digit(1) | digit(2);
    count = 2;
    stray = bits & 0xFF;
  } else {
    bits = digit(0) | digit(1);
    count = 1;
    // Digits 19 and 16 give 0x4D0000, the byte 0x4D with nothing stray; digits 19 and 17 give
    // 0x4D1000, whose leftover 0x1000 gets the text refused. Each byte sequence thus has one
    // accepted spelling.
    stray = bits & 0xFFFF;
  }
  if ((wrong | bits) >> 24 != 0 || stray != 0) {
    Bytes.clear();
    return false;
  }
  put(bits, count);
  Bytes.resize(static_cast<size_t>(out - Bytes.data()));
  return true;
}

std::string EncodeBase64mod(std::string_view Value) { return Encode3to4(Value, TableBase64mod); }
// Goes through the positional decoder, so unlike in DecodeBase64 foreign characters are not
// skipped.
std::string DecodeBase64mod(std::string_view Value) { return Decode4to3(Value, TableBase64mod); }

std::string EncodeQuotedPrintable(std::string_view Value) {
  // The delimiter has to be escaped too, or a literal "=41" in the text would decode to "A".
  static constexpr TSpecials specials = TSpecials::Of("=") + NonAsciiChar;
  return EncodeTriplet(Value, '=', specials);
}

std::string EncodeSafeQuotedPrintable(std::string_view Value) {
  static constexpr TSpecials specials = SpecialChar + NonAsciiChar;
  return EncodeTriplet(Value, '=', specials);
}

std::string DecodeQuotedPrintable(std::string_view Value) { return DecodeTriplet(Value, '='); }

std::string EncodeURLElement(std::string_view Value) {
  static constexpr TSpecials specials = URLSpecialChar + URLFullSpecialChar;
  return EncodeTriplet(Value, '%', specials);
}

std::string DecodeURL(std::string_view Value) { return DecodeTriplet(Value, '%'); }

// Unlike DecodeURL it knows no soft line breaks and drops nothing: "50%" stays "50%", where
// DecodeURL gives "50".
std::string DecodePercentEscapes(std::string_view Value) {
  std::string result;
  result.reserve(Value.size());
  for (size_t i = 0; i < Value.size(); ++i) {
    // The bound covers both digits. A first character that is no hex digit leaves hi at -1, which
    // also skips the second lookup.
    const int hi = Value[i] == '%' && i + 2 < Value.size() ? HexValue(Value[i + 1]) : -1;
    const int lo = hi >= 0 ? HexValue(Value[i + 2]) : -1;
    if (lo >= 0) {
      result += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      result += Value[i];
    }
  }
  return result;
}

namespace {

// One line of uuencode or xxencode: the first character counts the bytes.
std::string DecodeLine(std::string_view Value, std::string_view Table, bool skipTableLine) {
  // The trimmed copy serves the tests alone; the count is read from the line as it came. A head
  // that is not empty also guarantees that Value[0] exists.
  const std::string head = UpperCase(Trim(Value));
  if (head.empty() || head.starts_with("BEGIN") || head.starts_with("END") ||
      (skipTableLine && head.starts_with("TABLE")))
    return {};
  const size_t count = Table.find(Value[0]);
  if (count == std::string_view::npos || count >= 64) return {};
  // A count of 4 takes 6 characters: a group of four, and two more for the single last byte.
  // Whatever follows them on the line is ignored.
  const size_t chars = 4 * (count / 3) + (count % 3 == 1 ? 2 : count % 3 == 2 ? 3 : 0);
  std::string data(Value.substr(1, chars));
  // Restores blanks lost at the end of the line, so that the last group has its full number of
  // characters.
  data.resize(chars, ' ');
  return Decode4to3(data, Table);
}

}  // namespace

std::string DecodeUU(std::string_view Value) { return DecodeLine(Value, TableUU, true); }
std::string DecodeXX(std::string_view Value) { return DecodeLine(Value, TableXX, false); }

// --------------------------------------------------------------------- MD5

namespace {

// Assembling the word by shifts gives the same value on any host byte order and needs no
// alignment. MD5 reads its words low byte first, SHA-1 high byte first.
inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint32_t LoadBE32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
inline void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Expects all 64 bytes of the buffer to be filled; the transform then folds them into State.
void RunMDBlock(TMDCtx& ctx, TMDTransform transform) {
  for (int k = 0; k < 16; ++k) ctx.BufLong[k] = LoadLE32(&ctx.BufAnsiChar[k * 4]);
  transform(ctx.State, ctx.BufLong);
}

}  // namespace

void MDInit(TMDCtx& MDContext) {
  // Replaces the whole context, so one that has been finished can be started again, as HMAC_MD5
  // does.
  MDContext = TMDCtx{};
  MDContext.State = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
}

void MDUpdate(TMDCtx& MDContext, std::string_view Data, TMDTransform transform) {
  const uint64_t bits = (uint64_t{MDContext.Count[1]} << 32 | MDContext.Count[0]);
  // Count is in bits, low word first. After 70 bytes it is 560, and 560 >> 3 is 70, which leaves 6
  // bytes waiting in the buffer.
  size_t fill = (bits >> 3) & 63;
  const uint64_t total = bits + (uint64_t{Data.size()} << 3);
  MDContext.Count = {static_cast<uint32_t>(total), static_cast<uint32_t>(total >> 32)};

  const auto* p = reinterpret_cast<const uint8_t*>(Data.data());
  size_t left = Data.size();
  while (left > 0) {
    const size_t take = std::min(left, 64 - fill);
    std::memcpy(&MDContext.BufAnsiChar[fill], p, take);
    fill += take;
    p += take;
    left -= take;
    // A full block is processed at once, so between calls the buffer holds at most 63 bytes and
    // its fill can be derived from Count alone.
    if (fill == 64) {
      RunMDBlock(MDContext, transform);
      fill = 0;
    }
  }
}

std::string MDFinal(TMDCtx& MDContext, TMDTransform transform) {
  // Copied before padding, because the MDUpdate calls below add the padding to Count as well.
  const std::array<uint32_t, 2> count = MDContext.Count;
  const size_t fill = (count[0] >> 3) & 63;
  // 80, zeros, then the 8-byte bit length, ending on a block boundary.
  std::array<uint8_t, 72> pad{};
  pad[0] = 0x80;
  // Pads up to byte 56 of a block, leaving 8 for the length. With 60 bytes waiting that position
  // is in the next block, so 60 are added; the longest padding is 64, for a fill of 56.
  const size_t padLen = fill < 56 ? 56 - fill : 120 - fill;
  MDUpdate(MDContext, {reinterpret_cast<const char*>(pad.data()), padLen}, transform);
  std::array<char, 8> length;
  // The length goes in low byte first, like the digest below.
  for (int k = 0; k < 8; ++k) length[k] = static_cast<char>(count[k / 4] >> (8 * (k % 4)));
  MDUpdate(MDContext, {length.data(), length.size()}, transform);

  std::string digest(16, '\0');
  for (int k = 0; k < 16; ++k) digest[k] = static_cast<char>(MDContext.State[k / 4] >> (8 * (k % 4)));
  return digest;
}

void MD5Transform(std::array<uint32_t, 4>& State, const std::array<uint32_t, 16>& Buf) {
  static constexpr uint32_t K[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static constexpr int S[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

  uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
  for (int i = 0; i < 64; ++i) {
    // Each round of 16 steps has its own mixing function, its own order of reading the message
    // words and its own row of four shifts. Step 16, for example, reads word (5 * 16 + 1) & 15 =
    // 1.
    const int round = i / 16;
    uint32_t f;
    int g;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (d & b) | (~d & c);
        g = (5 * i + 1) & 15;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) & 15;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) & 15;
        break;
    }
    // The order matters: d is saved before it is overwritten, c takes b before b changes, and a is
    // still the old value inside the sum.
    const uint32_t t = d;
    d = c;
    c = b;
    b += std::rotl(a + f + K[i] + Buf[g], S[round][i & 3]);
    a = t;
  }
  // Adding to the old state rather than replacing it chains each block to those before it.
  State[0] += a;
  State[1] += b;
  State[2] += c;
  State[3] += d;
}

std::string MD5(std::string_view Value) {
  TMDCtx ctx;
  MDInit(ctx);
  MDUpdate(ctx, Value, MD5Transform);
  return MDFinal(ctx, MD5Transform);
}

std::string HMAC_MD5(std::string_view Text, std::string_view Key) {
  // A key longer than a block is replaced by its 16-byte digest. The digest needs a variable of
  // its own because Key is a view and must not outlive the text it points to.
  const std::string hashedKey = Key.size() > 64 ? MD5(Key) : std::string();
  if (!hashedKey.empty()) Key = hashedKey;
  // A key shorter than 64 bytes counts as padded with zeros: the places it does not reach keep the
  // bare pad byte.
  std::string ipad(64, '\x36'), opad(64, '\x5C');
  for (size_t k = 0; k < Key.size(); ++k) {
    ipad[k] = static_cast<char>(ipad[k] ^ Key[k]);
    opad[k] = static_cast<char>(opad[k] ^ Key[k]);
  }
  TMDCtx ctx;
  MDInit(ctx);
  MDUpdate(ctx, ipad, MD5Transform);
  MDUpdate(ctx, Text, MD5Transform);
  // The inner digest is taken out first, since the same context is then started anew for the outer
  // pass over opad and that digest.
  const std::string inner = MDFinal(ctx, MD5Transform);
  MDInit(ctx);
  MDUpdate(ctx, opad, MD5Transform);
  MDUpdate(ctx, inner, MD5Transform);
  return MDFinal(ctx, MD5Transform);
}

// ------------------------------------------------------------------- SHA-1

namespace {

void SHA1Block(TSHA1Ctx& ctx) {
  std::array<uint32_t, 80> w;
  for (int t = 0; t < 16; ++t) w[t] = LoadBE32(&ctx.Buffer[t * 4]);
  // Stretches the 16 words of the block to 80, each new one mixed from four earlier ones and
  // rotated by one bit.
  for (int t = 16; t < 80; ++t) w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

  uint32_t a = ctx.Hi[0], b = ctx.Hi[1], c = ctx.Hi[2], d = ctx.Hi[3], e = ctx.Hi[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    // Computed before the shift below, which overwrites e and moves the other four words on by one
    // place.
    const uint32_t temp = std::rotl(a, 5) + f + e + k + w[t];
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = temp;
  }
  ctx.Hi[0] += a;
  ctx.Hi[1] += b;
  ctx.Hi[2] += c;
  ctx.Hi[3] += d;
  ctx.Hi[4] += e;
  // Message material does not outlive its block.
  volatile uint32_t* vw = w.data();
  // Writing through volatile keeps the compiler from dropping these stores as writes to memory
  // that is not read again.
  for (size_t t = 0; t < w.size(); ++t) vw[t] = 0;
  volatile uint8_t* vb = ctx.Buffer.data();
  for (size_t t = 0; t < ctx.Buffer.size(); ++t) vb[t] = 0;
  // SHA1Update and SHA1Final rely on this reset to go on filling from the start of the buffer.
  ctx.Index = 0;
}

}  // namespace

void SHA1init(TSHA1Ctx& SHA1Context) {
  SHA1Context = TSHA1Ctx{};
  SHA1Context.Hi = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
}

void SHA1Update(TSHA1Ctx& SHA1Context, std::string_view Data) {
  // The length is counted in bits across two 32-bit words; going through 64 bits carries from the
  // low word into the high one.
  const uint64_t total = (uint64_t{SHA1Context.SizeHi} << 32 | SHA1Context.SizeLo) + (uint64_t{Data.size()} << 3);
  SHA1Context.SizeLo = static_cast<uint32_t>(total);
  SHA1Context.SizeHi = static_cast<uint32_t>(total >> 32);
  const auto* p = reinterpret_cast<const uint8_t*>(Data.data());
  size_t left = Data.size();
  while (left > 0) {
    const size_t take = std::min<size_t>(left, 64 - SHA1Context.Index);
    std::memcpy(&SHA1Context.Buffer[SHA1Context.Index], p, take);
    SHA1Context.Index += static_cast<uint32_t>(take);
    p += take;
    left -= take;
    // Index is therefore below 64 whenever this function returns, which leaves SHA1Final room for
    // its marker byte.
    if (SHA1Context.Index == 64) SHA1Block(SHA1Context);
  }
}

std::string SHA1Final(TSHA1Ctx& SHA1Context) {
  // The padding below is written straight into the buffer, not through SHA1Update, so these remain
  // the length of the message itself.
  const uint32_t lo = SHA1Context.SizeLo, hi = SHA1Context.SizeHi;
  SHA1Context.Buffer[SHA1Context.Index++] = 0x80;
  // The length needs the last 8 bytes. After 55 message bytes Index is 56 and one block is enough;
  // after 60 it is 61, so this block is filled with zeros and processed, and the length goes into
  // a second one.
  if (SHA1Context.Index > 56) {
    std::fill(SHA1Context.Buffer.begin() + SHA1Context.Index, SHA1Context.Buffer.end(), uint8_t{0});
    SHA1Block(SHA1Context);
  }
  std::fill(SHA1Context.Buffer.begin() + SHA1Context.Index, SHA1Context.Buffer.begin() + 56, uint8_t{0});
  // High word first and high byte first, the reverse of the order in MDFinal.
  StoreBE32(&SHA1Context.Buffer[56], hi);
  StoreBE32(&SHA1Context.Buffer[60], lo);
  SHA1Block(SHA1Context);
  for (int k = 0; k < 5; ++k) StoreBE32(&SHA1Context.Digest[k * 4], SHA1Context.Hi[k]);
  return {reinterpret_cast<const char*>(SHA1Context.Digest.data()), SHA1Context.Digest.size()};
}

std::string SHA1(std::string_view Value) {
  TSHA1Ctx ctx;
  SHA1init(ctx);
  SHA1Update(ctx, Value);
  return SHA1Final(ctx);
}

}  // namespace quil
