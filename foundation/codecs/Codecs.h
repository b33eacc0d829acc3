#pragma once
// Byte-string codecs and digests: Base64 (and the ',' variant), quoted-printable
// and URL escaping, one-line uudecode/xxdecode, the CRC-32 and CRC-16 table
// steps, MD5, HMAC-MD5 and SHA-1.
//
// Every function takes and returns bytes (std::string without a code page),
// keeps no state and throws nothing. Digests are raw bytes, not hexadecimal.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

// ---------------------------------------------------------------- alphabets

// Index 64 ('=') is the padding character.
inline constexpr std::string_view TableBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
inline constexpr std::string_view TableBase64mod = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,=";
// '`' stands for 0, then '!' .. '_'.
inline constexpr std::string_view TableUU = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
inline constexpr std::string_view TableXX = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Reverse table over the character codes 33..127: the 6-bit value of an
// alphabet character, 64 ("no digit") for any other code.
using TReverseTable = std::array<uint8_t, 95>;
inline constexpr int ReverseTableFirst = 33;

constexpr TReverseTable MakeReverseTable(std::string_view table) {
  TReverseTable r{};
  for (auto& v : r) v = 64;
  for (size_t i = 0; i < 64 && i < table.size(); ++i) {
    const int c = static_cast<unsigned char>(table[i]);
    if (c >= ReverseTableFirst && c < ReverseTableFirst + static_cast<int>(r.size()))
      r[c - ReverseTableFirst] = static_cast<uint8_t>(i);
  }
  return r;
}

inline constexpr TReverseTable ReTablebase64 = MakeReverseTable(TableBase64);

// ------------------------------------------------------------ byte sets

// A set of byte values.
class TSpecials {
public:
  constexpr TSpecials() = default;
  // Every byte from first to last, inclusive.
  static constexpr TSpecials Range(uint8_t first, uint8_t last) {
    TSpecials s;
    for (int b = first; b <= last; ++b) s.Include(static_cast<uint8_t>(b));
    return s;
  }
  static constexpr TSpecials Of(std::string_view bytes) {
    TSpecials s;
    for (char c : bytes) s.Include(static_cast<uint8_t>(c));
    return s;
  }
  constexpr void Include(uint8_t b) { FBits[b >> 6] |= uint64_t{1} << (b & 63); }
  constexpr bool Contains(uint8_t b) const { return (FBits[b >> 6] >> (b & 63)) & 1; }
  constexpr bool Contains(char c) const { return Contains(static_cast<uint8_t>(c)); }
  friend constexpr TSpecials operator+(TSpecials a, const TSpecials& b) {
    for (size_t i = 0; i < a.FBits.size(); ++i) a.FBits[i] |= b.FBits[i];
    return a;
  }
  friend constexpr bool operator==(const TSpecials&, const TSpecials&) = default;

private:
  std::array<uint64_t, 4> FBits{};
};

inline constexpr TSpecials NonAsciiChar = TSpecials::Range(0x00, 0x1F) + TSpecials::Range(0x7F, 0xFF);
// The MIME specials: " ( ) , / : ; < = > ? @ [ \ ] _
inline constexpr TSpecials SpecialChar =
    TSpecials::Of("\"(),/") + TSpecials::Range(0x3A, 0x40) + TSpecials::Range(0x5B, 0x5D) + TSpecials::Of("_");
// Bytes never allowed raw in a URL.
inline constexpr TSpecials URLSpecialChar = TSpecials::Range(0x00, 0x20) + TSpecials::Of("\"%<>`{|}") +
                                            TSpecials::Range(0x5B, 0x5E) + TSpecials::Range(0x7F, 0xFF);
// The URL delimiters, escaped too when a value is one element of a URL.
inline constexpr TSpecials URLFullSpecialChar = TSpecials::Of("#&+/:;=?@");

// ------------------------------------------------------------- CRC tables

namespace detail {
template <typename T>
constexpr std::array<T, 256> ReflectedCrcTable(T poly) {
  std::array<T, 256> t{};
  for (unsigned n = 0; n < 256; ++n) {
    T c = static_cast<T>(n);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<T>((c >> 1) ^ poly) : static_cast<T>(c >> 1);
    t[n] = c;
  }
  return t;
}
}  // namespace detail

// Reflected polynomial EDB88320: the CRC-32 of gzip and zip.
inline constexpr std::array<uint32_t, 256> Crc32Tab = detail::ReflectedCrcTable<uint32_t>(0xEDB88320u);
// Reflected polynomial 8408 (CRC-16/CCITT, reflected form).
inline constexpr std::array<uint16_t, 256> Crc16Tab = detail::ReflectedCrcTable<uint16_t>(0x8408u);

// One table step each. No initial value and no final inversion: the caller
// chooses them (FFFFFFFF and inversion for CRC-32, FFFF for CRC-16).
constexpr uint32_t UpdateCrc32(uint8_t Value, uint32_t Crc32) {
  return Crc32Tab[(Crc32 ^ Value) & 0xFF] ^ (Crc32 >> 8);
}
constexpr uint16_t UpdateCrc16(uint8_t Value, uint16_t Crc16) {
  return static_cast<uint16_t>(Crc16Tab[(Crc16 ^ Value) & 0xFF] ^ (Crc16 >> 8));
}

// ------------------------------------------------------------------ codecs

// Each byte of Specials as Delimiter and two upper-case hexadecimal digits.
// No line breaks are written: line structure is the caller's business.
std::string EncodeTriplet(std::string_view Value, char Delimiter, const TSpecials& Specials);
// Delimiter + two hex digits (either case) becomes that byte; Delimiter before
// CR or LF is a soft line break and vanishes with it (and with the other half
// of a CR LF / LF CR pair); a Delimiter with fewer than two bytes after it ends
// the output; any other Delimiter stays as written.
std::string DecodeTriplet(std::string_view Value, char Delimiter);

// Base64-style encoding with any table; a 65th character is written as padding.
std::string Encode3to4(std::string_view Value, std::string_view Table);
// Strict decoding in groups of four, nothing skipped: a character's value is
// its index in Table (0 when absent), 64 past the end of the text; a value of
// 64 in the third or fourth place ends the group early.
std::string Decode4to3(std::string_view Value, std::string_view Table);
// Lenient decoding: characters outside the table are skipped.
std::string Decode4to3Ex(std::string_view Value, const TReverseTable& Table);

std::string EncodeBase64(std::string_view Value);
// The same appended to Out, for texts written a slice at a time.
void AppendBase64(std::string& Out, std::string_view Value);
std::string DecodeBase64(std::string_view Value);
// The bytes of a text that is exactly what EncodeBase64 writes for them
// (groups of four, padded, nothing else, no stray bits): false and no bytes
// for any other text.
bool DecodeBase64Exact(std::string_view Value, std::string& Bytes);
std::string EncodeBase64mod(std::string_view Value);
std::string DecodeBase64mod(std::string_view Value);

std::string EncodeQuotedPrintable(std::string_view Value);
// Also escapes the MIME specials, for encoded words in headers.
std::string EncodeSafeQuotedPrintable(std::string_view Value);
std::string DecodeQuotedPrintable(std::string_view Value);

std::string EncodeURLElement(std::string_view Value);
std::string DecodeURL(std::string_view Value);
// "%XX" pairs only: a '%' without two hexadecimal digits after it stays as
// it stands, and no soft line breaks, as file paths and URIs are read.
std::string DecodePercentEscapes(std::string_view Value);

// One line each; header and trailer lines ("begin", "end", "table") give "".
std::string DecodeUU(std::string_view Value);
std::string DecodeXX(std::string_view Value);

// ----------------------------------------------------------------- digests

// Buffering context of the MD4/MD5 family.
struct TMDCtx {
  std::array<uint32_t, 4> State{};
  std::array<uint32_t, 2> Count{};  // message length in bits, low word first
  std::array<uint8_t, 64> BufAnsiChar{};
  std::array<uint32_t, 16> BufLong{};  // the block as little-endian words
};

// Block function: mixes the sixteen words of one block into State.
using TMDTransform = void (*)(std::array<uint32_t, 4>& State, const std::array<uint32_t, 16>& Buf);

void MDInit(TMDCtx& MDContext);
void MDUpdate(TMDCtx& MDContext, std::string_view Data, TMDTransform transform);
// Pads, runs the last blocks and returns the 16-byte digest.
std::string MDFinal(TMDCtx& MDContext, TMDTransform transform);
// The MD5 block function.
void MD5Transform(std::array<uint32_t, 4>& State, const std::array<uint32_t, 16>& Buf);

std::string MD5(std::string_view Value);
std::string HMAC_MD5(std::string_view Text, std::string_view Key);

struct TSHA1Ctx {
  std::array<uint32_t, 5> Hi{};     // chaining words
  uint32_t SizeLo = 0, SizeHi = 0;  // message length in bits
  std::array<uint8_t, 64> Buffer{};
  uint32_t Index = 0;                // bytes held in Buffer
  std::array<uint8_t, 20> Digest{};  // set by SHA1Final
};

void SHA1init(TSHA1Ctx& SHA1Context);
void SHA1Update(TSHA1Ctx& SHA1Context, std::string_view Data);
std::string SHA1Final(TSHA1Ctx& SHA1Context);
std::string SHA1(std::string_view Value);

}  // namespace quil
