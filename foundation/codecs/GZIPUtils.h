#pragma once
// gzip (RFC 1952) and zlib (RFC 1950) framing written and read by hand around
// raw deflate data, with the CRC-32, CRC-16 and Adler-32 passes they need.
// Deflate and inflate themselves are zlib's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// zlib's header spells MAX_WBITS as a macro; the constant below replaces it.
#ifdef MAX_WBITS
#undef MAX_WBITS
#endif

namespace quil {

class TStream;

// The framing zipStream writes.
enum TZStreamType : uint8_t { zsNo, zsRaw, zsZLib, zsGZip };

// zlib levels 0, 1, its default (6) and 9.
enum TCompressionLevel : uint8_t { clNone, clFastest, clDefault, clMax };

inline constexpr uint32_t BASE = 65521;  // Adler-32 modulus
inline constexpr uint32_t NMAX = 3854;   // bytes summed before reducing
inline constexpr int MAX_WBITS = 15;     // zlib container
inline constexpr int RAW_WBITS = -15;    // bare deflate data
inline constexpr uint32_t MAXWORD = 65535;

// gzip header flags.
inline constexpr uint8_t FTEXT = 1;
inline constexpr uint8_t FHCRC = 2;
inline constexpr uint8_t FEXTRA = 4;
inline constexpr uint8_t FNAME = 8;
inline constexpr uint8_t FCOMMENT = 16;

// CRC-32 of the bytes, started at FFFFFFFF and inverted at the end.
uint32_t crc32(std::string_view Data);
// CRC-16 steps from FFFF, not inverted.
uint16_t crc16(std::string_view Data);
// Adler-32 continued from adler (1 to start).
uint32_t adler32(uint32_t adler, std::string_view Data);
uint32_t SwapEndian(uint32_t AValue);

// Whether two bytes open a zlib stream (RFC 1950) this reader takes:
// deflate with a window of at most 32 KiB, no preset dictionary, and the
// check that makes the pair a multiple of 31. Every compression level's
// header passes (78 01, 78 5E, 78 9C, 78 DA, and those of smaller windows).
bool IsZLibHeader(uint8_t CMF, uint8_t FLG);

// Deflates Data. With window bits MAX_WBITS zlib writes its own container
// (header for the level, Adler-32 trailer); with RAW_WBITS only deflate data.
std::string RawDeflateCompress(std::string_view Data, TCompressionLevel level, int windowBits);
// Inflates Data from its start up to the end of the deflate data; consumed
// receives the count of input bytes that made it up. Corrupt or truncated
// data raises EZDecompressionError. sizeHint presizes the output, up to a
// few times the input at most. Output beyond limit bytes raises
// EZLimitExceeded before more memory is taken.
std::string RawDeflateDeCompress(std::string_view Data, int windowBits, size_t* consumed = nullptr, size_t sizeHint = 0,
                                 size_t limit = SIZE_MAX);

// The framed compressed form of Data. zsGZip: one gzip member (10-byte
// header, deflate data, CRC-32 and size); zsZLib: 78 9C, deflate data and the
// Adler-32; zsNo and zsRaw: the zlib container as zlib writes it.
std::string zipStream(std::string_view Data, TCompressionLevel level, TZStreamType streamType);
// Inflates gzip (every member, one after another, in time linear in the
// input and the output), zlib (any header IsZLibHeader takes) or, failing
// both, whatever zlib's inflater accepts at window bits 15, into Out. The
// result is true when the format's checksums (and gzip sizes) all matched;
// a mismatch leaves the output in place. gzip is read as python's gzip
// module and zlib read it: a member must open with 1F 8B, deflate (8) and
// no reserved flag, and after the last one only zero bytes may follow
// (padding); anything else raises EZDecompressionError with zlib's words
// ("incorrect header check", "unknown compression method", "unknown
// header flags set"). Input shorter than 4 bytes, or a gzip member too
// short for its header or trailer, raises EReadError. More than limit bytes
// of output raise EZLimitExceeded.
bool unzipStream(std::string_view In, std::string& Out, size_t limit = SIZE_MAX);
// unzipStream for callers that take only whole data: a gzip CRC-32 or size,
// or a zlib Adler-32, that does not match what was inflated raises
// EZCheckError ("Decompression error: incorrect data check", or "incorrect
// length check" for a gzip size). Data of neither framing has its zlib
// container checked by the inflater itself.
std::string unzipChecked(std::string_view In, size_t limit = SIZE_MAX);

// ------------------------------------------------------------ stream forms
// Each works on the bytes of the stream; a position a function says it
// restores is restored even when it fails.

// CRC-32 of the bytes from S's position up to offset len (0: its size);
// S's position is restored. A null stream gives 0.
uint32_t crc32(TStream* S, int64_t len);
// The same with the CRC-16 steps from FFFF; a null stream gives FFFF.
uint16_t crc16(TStream* S, int64_t len);
// Adler-32 continued from adler over len bytes from S's position (0: the
// stream's size); position restored. A null stream gives 1.
uint32_t adler32(uint32_t adler, TStream* S, int64_t len);

// Deflates inStream from its position to its end, written at outStream's
// position: as a zlib container when outStream is empty, as bare deflate
// data after bytes already there (a header).
void RawDeflateCompress(TStream& inStream, TStream& outStream, TCompressionLevel level);
// Inflates from inStream's position, written at outStream's position: at
// position 0 a zlib container is expected, further on bare deflate data.
// inStream is left after the compressed data.
void RawDeflateDeCompress(TStream& inStream, TStream& outStream);

// The byte-string forms over whole streams: all of inStream (from offset 0)
// becomes the whole of outStream, which is left rewound. zipStream is true
// once written.
bool zipStream(TStream& inStream, TStream& outStream, TCompressionLevel level, TZStreamType streamType);
bool unzipStream(TStream& inStream, TStream& outStream);

}  // namespace quil
