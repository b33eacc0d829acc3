#include "foundation/codecs/GZIPUtils.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Streams.h"

namespace quil {

namespace {

constexpr size_t ChunkSize = 1 << 20;  // input handed to the deflater at a time

inline uint8_t ByteAt(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

inline uint32_t LE32(std::string_view s, size_t i) {
  return uint32_t{ByteAt(s, i)} | uint32_t{ByteAt(s, i + 1)} << 8 | uint32_t{ByteAt(s, i + 2)} << 16 |
         uint32_t{ByteAt(s, i + 3)} << 24;
}

inline void PutLE32(std::string& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out += static_cast<char>(v >> (8 * k));
}

[[noreturn]] void ThrowReadError() { throw EReadError("Stream read error"); }

// The bits of FLG that no gzip version defines.
constexpr uint8_t ReservedFlags = 0xE0;

[[noreturn]] void ThrowZLib(bool inflating, int code, const char* detail) {
  std::string text = inflating ? "Decompression error: " : "Compression error: ";
  const std::string_view said = detail && *detail ? detail : zError(code);
  text += said;
  // The inflater checks a zlib container's Adler-32 itself: a mismatch is
  // the same damage as one found in a trailer read by hand.
  if (inflating && (said == "incorrect data check" || said == "incorrect length check")) throw EZCheckError(text);
  if (inflating) throw EZDecompressionError(text);
  throw EZCompressionError(text);
}

int ZLibLevel(TCompressionLevel level) {
  switch (level) {
    case clNone:
      return Z_NO_COMPRESSION;
    case clFastest:
      return Z_BEST_SPEED;
    case clMax:
      return Z_BEST_COMPRESSION;
    case clDefault:
      break;
  }
  return Z_DEFAULT_COMPRESSION;
}

// Reads the fields of a gzip member header at pos and returns where its
// deflate data starts. The magic, the method and the reserved flags are
// read as zlib's inflater reads them: anything else is no member it takes.
size_t SkipGZipHeader(std::string_view in, size_t pos) {
  auto need = [&](size_t count) {
    if (in.size() - pos < count) ThrowReadError();
  };
  // What bytes there are of the magic are judged first: a byte that is no
  // magic is another format, however few follow it.
  if (!std::string_view("\x1F\x8B").starts_with(in.substr(pos, 2)))
    ThrowZLib(true, Z_DATA_ERROR, "incorrect header check");
  need(10);  // ID1 ID2 CM FLG, MTIME, XFL OS
  if (ByteAt(in, pos + 2) != Z_DEFLATED) ThrowZLib(true, Z_DATA_ERROR, "unknown compression method");
  const uint8_t flags = ByteAt(in, pos + 3);
  if (flags & ReservedFlags) ThrowZLib(true, Z_DATA_ERROR, "unknown header flags set");
  pos += 10;
  if (flags & FEXTRA) {
    need(2);
    const size_t len = ByteAt(in, pos) | ByteAt(in, pos + 1) << 8;
    pos += 2;
    need(len);
    pos += len;
  }
  for (uint8_t zeroEnded : {FNAME, FCOMMENT}) {
    if (!(flags & zeroEnded)) continue;
    const size_t end = in.find('\0', pos);
    if (end == std::string_view::npos) ThrowReadError();
    pos = end + 1;
  }
  if (flags & FHCRC) {  // the header CRC is skipped, not checked
    need(2);
    pos += 2;
  }
  return pos;
}

// gzip by its two magic bytes alone: the method and flags that follow are
// the member's to refuse, not another format's to take.
inline bool LooksLikeGZip(std::string_view in) { return in.starts_with("\x1F\x8B"); }
inline bool LooksLikeZLib(uint32_t head) { return IsZLibHeader(head & 0xFF, (head >> 8) & 0xFF); }

}  // namespace

bool IsZLibHeader(uint8_t CMF, uint8_t FLG) {
  constexpr uint8_t Deflate = 8, LargestWindow = 7, PresetDictionary = 0x20;
  return (CMF & 0x0F) == Deflate && (CMF >> 4) <= LargestWindow && (FLG & PresetDictionary) == 0 &&
         ((CMF << 8) | FLG) % 31 == 0;
}

// ------------------------------------------------------------ checksums

uint32_t crc32(std::string_view Data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : Data) crc = UpdateCrc32(static_cast<uint8_t>(c), crc);
  return ~crc;
}

uint16_t crc16(std::string_view Data) {
  uint16_t crc = 0xFFFF;
  for (char c : Data) crc = UpdateCrc16(static_cast<uint8_t>(c), crc);
  return crc;
}

uint32_t adler32(uint32_t adler, std::string_view Data) {
  uint32_t low = adler & 0xFFFF, high = adler >> 16;
  const auto* p = reinterpret_cast<const uint8_t*>(Data.data());
  size_t left = Data.size();
  while (left > 0) {
    const size_t run = std::min<size_t>(left, NMAX);
    for (size_t k = 0; k < run; ++k) {
      low += p[k];
      high += low;
    }
    p += run;
    left -= run;
    low %= BASE;
    high %= BASE;
  }
  return low + (high << 16);
}

uint32_t SwapEndian(uint32_t AValue) {
  return (AValue >> 24) | ((AValue >> 8) & 0xFF00u) | ((AValue << 8) & 0xFF0000u) | (AValue << 24);
}

// ------------------------------------------------------- deflate / inflate

namespace {

// Before each call of the deflater or inflater: the next piece of input (at
// most Chunk bytes) once the last is used up, and room after what is written,
// the buffer doubling when full. Fed counts the input handed over so far.
void NextWindows(z_stream& z, std::string_view Data, size_t& Fed, size_t Chunk, std::string& Out) {
  if (z.avail_in == 0 && Fed < Data.size()) {
    const size_t take = std::min({Chunk, Data.size() - Fed, size_t{UINT_MAX}});
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data() + Fed));
    z.avail_in = static_cast<uInt>(take);
    Fed += take;
  }
  const size_t produced = z.total_out;
  if (produced == Out.size()) Out.resize(Out.size() * 2);
  z.next_out = reinterpret_cast<Bytef*>(Out.data() + produced);
  z.avail_out = static_cast<uInt>(std::min<size_t>(Out.size() - produced, UINT_MAX));
}

}  // namespace

std::string RawDeflateCompress(std::string_view Data, TCompressionLevel level, int windowBits) {
  z_stream z{};
  int rc = deflateInit2(&z, ZLibLevel(level), Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) ThrowZLib(false, rc, z.msg);
  std::string out(deflateBound(&z, static_cast<uLong>(Data.size())) + 16, '\0');
  size_t fed = 0;
  do {
    NextWindows(z, Data, fed, ChunkSize, out);
    rc = deflate(&z, fed == Data.size() ? Z_FINISH : Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      const std::string detail = z.msg ? z.msg : "";
      deflateEnd(&z);
      ThrowZLib(false, rc, detail.c_str());
    }
  } while (rc != Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

namespace {

// Inflates stream after stream into one buffer, each one's output after the
// last one's. The room doubles when full and never passes one byte beyond
// the limit, so that a bomb stops as soon as it shows itself; it starts at
// what the caller expects, but never past a few times the input, since a
// size read from the data is the sender's word, and small when nothing is
// expected: what it takes is bounded by what comes out. One inflater serves
// every stream: a stream costs what it holds, however many come.
class TInflater {
public:
  TInflater(int WindowBits, size_t Limit, size_t Expected, size_t InputSize)
      : FLimit(Limit), FCap(Limit < SIZE_MAX ? Limit + 1 : Limit) {
    const int rc = inflateInit2(&FZ, WindowBits);
    if (rc != Z_OK) ThrowZLib(true, rc, FZ.msg);
    const size_t most = InputSize < (SIZE_MAX - 1024) / 4 ? InputSize * 4 + 1024 : SIZE_MAX;
    FOut.resize(
        std::clamp<size_t>(std::min({Expected == 0 ? FirstRoom : Expected, most, FCap}), 1024, size_t{1} << 30));
  }
  ~TInflater() { inflateEnd(&FZ); }
  // The room taken first when nothing is expected.
  static constexpr size_t FirstRoom = 16 * 1024;
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // Inflates one stream from the start of Data to its end: the count of
  // input bytes it took. Corrupt or truncated data raises
  // EZDecompressionError, output past the limit EZLimitExceeded.
  size_t Stream(std::string_view Data) {
    if (FStarted) inflateReset(&FZ);
    FStarted = true;
    size_t fed = 0;
    FZ.avail_in = 0;
    for (;;) {
      if (FZ.avail_in == 0 && fed < Data.size()) {
        const size_t take = std::min<size_t>(Data.size() - fed, UINT_MAX);
        FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data() + fed));
        FZ.avail_in = static_cast<uInt>(take);
        fed += take;
      }
      if (FSize == FOut.size()) FOut.resize(std::min(FOut.size() * 2, std::max(FCap, FOut.size() + 1)));
      const size_t room = std::min({FOut.size() - FSize, FCap - FSize, size_t{UINT_MAX}});
      FZ.next_out = reinterpret_cast<Bytef*>(FOut.data() + FSize);
      FZ.avail_out = static_cast<uInt>(room);
      const int rc = inflate(&FZ, Z_NO_FLUSH);
      FSize += room - FZ.avail_out;
      if (FSize > FLimit)
        throw EZLimitExceeded("Decompression error: output exceeds " + std::to_string(FLimit) + " bytes");
      if (rc == Z_STREAM_END) return fed - FZ.avail_in;
      if (rc == Z_OK) continue;
      // No progress with room to write and nothing left to read: the data
      // stops before its end.
      const bool truncated = rc == Z_BUF_ERROR && FZ.avail_in == 0 && fed == Data.size();
      if (rc == Z_BUF_ERROR && !truncated) continue;
      const std::string detail = truncated           ? "unexpected end of compressed data"
                                 : rc == Z_NEED_DICT ? "preset dictionary required"
                                 : FZ.msg            ? FZ.msg
                                                     : "";
      ThrowZLib(true, rc == Z_NEED_DICT ? Z_DATA_ERROR : rc, detail.c_str());
    }
  }

  size_t Size() const { return FSize; }
  // What came out from offset From on.
  std::string_view From(size_t From) const { return std::string_view(FOut).substr(From, FSize - From); }
  std::string Take() {
    FOut.resize(FSize);
    return std::move(FOut);
  }

private:
  z_stream FZ{};
  const size_t FLimit;
  const size_t FCap;
  std::string FOut;
  size_t FSize = 0;
  bool FStarted = false;
};

}  // namespace

std::string RawDeflateDeCompress(std::string_view Data, int windowBits, size_t* consumed, size_t sizeHint,
                                 size_t limit) {
  TInflater inflater(windowBits, limit, sizeHint, Data.size());
  const size_t used = inflater.Stream(Data);
  if (consumed) *consumed = used;
  return inflater.Take();
}

// ---------------------------------------------------------------- framing

std::string zipStream(std::string_view Data, TCompressionLevel level, TZStreamType streamType) {
  switch (streamType) {
    case zsGZip: {
      const uint8_t xfl = level == clFastest ? 4 : level == clMax ? 2 : 0;
      std::string out = {'\x1F', '\x8B', '\x08', '\0', '\0', '\0', '\0', '\0', static_cast<char>(xfl), '\xFF'};
      out += RawDeflateCompress(Data, level, RAW_WBITS);
      PutLE32(out, crc32(Data));
      PutLE32(out, static_cast<uint32_t>(Data.size()));
      return out;
    }
    case zsZLib: {
      std::string out = "\x78\x9C";
      out += RawDeflateCompress(Data, level, RAW_WBITS);
      PutLE32(out, SwapEndian(adler32(1, Data)));
      return out;
    }
    case zsNo:
    case zsRaw:
      break;
  }
  return RawDeflateCompress(Data, level, MAX_WBITS);
}

namespace {

// What the check values of the framing said of the inflated data.
enum class TZCheck : uint8_t { Matched, DataMismatch, LengthMismatch, ByInflater };

// Bytes of zero after a member are padding, as python's gzip module and
// the gzip tool read them.
size_t PastPadding(std::string_view In, size_t Pos) {
  const size_t next = In.find_first_not_of('\0', Pos);
  return next == std::string_view::npos ? In.size() : next;
}

TZCheck Unzip(std::string_view In, std::string& Out, size_t limit) {
  Out.clear();
  if (In.size() < 4) ThrowReadError();

  if (LooksLikeGZip(In)) {
    // Members follow one another, each with its own CRC and size; after the
    // last, padding of zeros and nothing else.
    TInflater inflater(RAW_WBITS, limit, 0, In.size());
    TZCheck check = TZCheck::Matched;
    size_t pos = 0;
    do {
      const size_t start = SkipGZipHeader(In, pos);
      const size_t from = inflater.Size();
      pos = start + inflater.Stream(In.substr(start));
      if (In.size() - pos < 8) ThrowReadError();
      const std::string_view member = inflater.From(from);
      if (check == TZCheck::Matched && crc32(member) != LE32(In, pos)) check = TZCheck::DataMismatch;
      if (check == TZCheck::Matched && static_cast<uint32_t>(member.size()) != LE32(In, pos + 4))
        check = TZCheck::LengthMismatch;
      pos = PastPadding(In, pos + 8);
    } while (pos < In.size());
    Out = inflater.Take();
    return check;
  }

  const uint32_t head = LE32(In, 0);
  if (LooksLikeZLib(head)) {
    size_t used = 0;
    Out = RawDeflateDeCompress(In.substr(2), RAW_WBITS, &used, 0, limit);
    const size_t trailer = 2 + used;
    const bool matched = In.size() - trailer >= 4 && SwapEndian(LE32(In, trailer)) == adler32(1, Out);
    return matched ? TZCheck::Matched : TZCheck::DataMismatch;
  }

  // Neither framing recognised: zlib's own inflater (any zlib header) decides,
  // and checks the Adler-32 of its container itself.
  Out = RawDeflateDeCompress(In, MAX_WBITS, nullptr, 0, limit);
  return TZCheck::ByInflater;
}

}  // namespace

bool unzipStream(std::string_view In, std::string& Out, size_t limit) {
  return Unzip(In, Out, limit) == TZCheck::Matched;
}

std::string unzipChecked(std::string_view In, size_t limit) {
  std::string out;
  switch (Unzip(In, out, limit)) {
    case TZCheck::DataMismatch:
      throw EZCheckError("Decompression error: incorrect data check");
    case TZCheck::LengthMismatch:
      throw EZCheckError("Decompression error: incorrect length check");
    case TZCheck::Matched:
    case TZCheck::ByInflater:
      break;
  }
  return out;
}

// ------------------------------------------------------------ stream forms

namespace {

// The bytes from S's position up to offset end (clamped to its size).
std::string ReadUpTo(TStream& S, int64_t end) {
  std::string bytes = S.ReadToEnd();
  const int64_t start = S.Size() - static_cast<int64_t>(bytes.size());
  if (end <= start) return {};
  if (end - start < static_cast<int64_t>(bytes.size())) bytes.resize(static_cast<size_t>(end - start));
  return bytes;
}

// Runs f on the bytes from S's position up to offset end, then puts the
// position back.
template <typename F>
auto OverRange(TStream& S, int64_t end, F f) {
  const int64_t pos = S.Position();
  struct Restore {
    TStream& s;
    int64_t pos;
    ~Restore() { s.SetPosition(pos); }
  } restore{S, pos};
  return f(ReadUpTo(S, end));
}

// Replaces the whole of S with bytes and rewinds it.
void Overwrite(TStream& S, std::string_view bytes) {
  S.SetSize(0);
  S.SetPosition(0);
  S.WriteBytes(bytes);
  S.SetPosition(0);
}

}  // namespace

uint32_t crc32(TStream* S, int64_t len) {
  if (!S) return 0;
  return OverRange(*S, len == 0 ? S->Size() : len, [](const std::string& b) { return crc32(b); });
}

uint16_t crc16(TStream* S, int64_t len) {
  if (!S) return 0xFFFF;
  return OverRange(*S, len == 0 ? S->Size() : len, [](const std::string& b) { return crc16(b); });
}

uint32_t adler32(uint32_t adler, TStream* S, int64_t len) {
  if (!S) return 1;
  const int64_t pos = S->Position(), count = len == 0 ? S->Size() : len;
  // Any count reaching past the end stops at the end.
  const int64_t end = count >= S->Size() - pos ? S->Size() : pos + count;
  return OverRange(*S, end, [adler](const std::string& b) { return adler32(adler, b); });
}

void RawDeflateCompress(TStream& inStream, TStream& outStream, TCompressionLevel level) {
  const int bits = outStream.Size() == 0 ? MAX_WBITS : RAW_WBITS;
  outStream.WriteBytes(RawDeflateCompress(inStream.ReadToEnd(), level, bits));
}

void RawDeflateDeCompress(TStream& inStream, TStream& outStream) {
  const int64_t start = inStream.Position();
  const std::string packed = inStream.ReadToEnd();
  size_t used = 0;
  outStream.WriteBytes(RawDeflateDeCompress(packed, start == 0 ? MAX_WBITS : RAW_WBITS, &used));
  inStream.SetPosition(start + static_cast<int64_t>(used));
}

bool zipStream(TStream& inStream, TStream& outStream, TCompressionLevel level, TZStreamType streamType) {
  inStream.SetPosition(0);
  Overwrite(outStream, zipStream(inStream.ReadToEnd(), level, streamType));
  return true;
}

bool unzipStream(TStream& inStream, TStream& outStream) {
  inStream.SetPosition(0);
  std::string out;
  const bool ok = unzipStream(inStream.ReadToEnd(), out);
  inStream.SetPosition(0);
  Overwrite(outStream, out);
  return ok;
}

}  // namespace quil
