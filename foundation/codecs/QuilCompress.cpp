#include "foundation/codecs/QuilCompress.h"

#include <algorithm>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Streams.h"

namespace quil {

namespace {

// Little-endian fields of a byte string, bounds-checked: a field past the
// end means the archive is damaged.
class TZipView {
public:
  explicit TZipView(std::string_view bytes) : FBytes(bytes) {}

  size_t Size() const { return FBytes.size(); }
  bool Fits(uint64_t pos, uint64_t count) const { return pos <= FBytes.size() && count <= FBytes.size() - pos; }
  uint64_t Get(uint64_t pos, int width) const {
    if (!Fits(pos, static_cast<uint64_t>(width))) throw EZipException(FDamaged);
    uint64_t v = 0;
    for (int k = width - 1; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(FBytes[pos + k]);
    return v;
  }
  uint32_t U16(uint64_t pos) const { return static_cast<uint32_t>(Get(pos, 2)); }
  uint32_t U32(uint64_t pos) const { return static_cast<uint32_t>(Get(pos, 4)); }
  uint64_t U64(uint64_t pos) const { return Get(pos, 8); }
  std::string_view Slice(uint64_t pos, uint64_t count) const {
    if (!Fits(pos, count)) throw EZipException(FDamaged);
    return FBytes.substr(pos, count);
  }
  void SetDamagedMessage(const char* text) { FDamaged = text; }

private:
  std::string_view FBytes;
  const char* FDamaged = "Invalid zip file";
};

constexpr uint32_t SigLocal = 0x04034B50, SigCentral = 0x02014B50, SigEnd = 0x06054B50;
constexpr uint32_t SigEnd64 = 0x06064B50, SigLocator64 = 0x07064B50;
constexpr uint32_t Unset32 = 0xFFFFFFFFu;

struct TZipEntry {
  uint32_t Flags = 0, Method = 0, Crc = 0;
  uint64_t CompressedSize = 0, Size = 0, LocalOffset = 0;
};

// Finds the end-of-central-directory record (it may be followed by a
// comment of up to 64 KiB) and reads the first central directory entry.
TZipEntry FirstCentralEntry(TZipView& zip) {
  constexpr size_t EndSize = 22;
  if (zip.Size() < EndSize) throw EZipException("Invalid zip file: end of central directory not found");
  size_t end = zip.Size() - EndSize;
  const size_t lowest = end > 0xFFFF ? end - 0xFFFF : 0;
  while (zip.U32(end) != SigEnd) {
    if (end == lowest) throw EZipException("Invalid zip file: end of central directory not found");
    --end;
  }
  zip.SetDamagedMessage("Invalid zip file: central directory is damaged");
  uint64_t entries = zip.U16(end + 10);
  uint64_t dirSize = zip.U32(end + 12);
  uint64_t dirOffset = zip.U32(end + 16);
  uint64_t dirEnd = end;
  if ((entries == 0xFFFF || dirOffset == Unset32 || dirSize == Unset32) && end >= 20 &&
      zip.U32(end - 20) == SigLocator64) {
    const uint64_t end64 = zip.U64(end - 20 + 8);
    if (zip.U32(end64) != SigEnd64) throw EZipException("Invalid zip file: central directory is damaged");
    entries = zip.U64(end64 + 32);
    dirSize = zip.U64(end64 + 40);
    dirOffset = zip.U64(end64 + 48);
    dirEnd = dirOffset + dirSize;  // the zip64 record follows; offsets taken as written
  } else if (dirOffset == Unset32 && dirSize <= end) {
    // Some writers streaming zip64 leave the offset unset and add no zip64
    // record; the directory then ends where this record starts.
    dirOffset = end - dirSize;
  }
  if (entries == 0) throw EZipException("Zip file has no entries");
  // Bytes put in front of the archive (a self-extractor stub) shift every
  // offset it records.
  const uint64_t shift = dirEnd >= dirOffset + dirSize ? dirEnd - dirOffset - dirSize : 0;
  const uint64_t at = dirOffset + shift;
  if (zip.U32(at) != SigCentral) throw EZipException("Invalid zip file: central directory is damaged");

  TZipEntry e;
  e.Flags = zip.U16(at + 8);
  e.Method = zip.U16(at + 10);
  e.Crc = zip.U32(at + 16);
  e.CompressedSize = zip.U32(at + 20);
  e.Size = zip.U32(at + 24);
  const uint32_t nameLen = zip.U16(at + 28), extraLen = zip.U16(at + 30);
  e.LocalOffset = zip.U32(at + 42);
  // Sizes and offset too large for their fields are in the zip64 extra field,
  // in this order, only those that overflowed.
  uint64_t extra = at + 46 + nameLen;
  const uint64_t extraEnd = extra + extraLen;
  while (extra + 4 <= extraEnd) {
    const uint32_t id = zip.U16(extra), len = zip.U16(extra + 2);
    if (id == 0x0001) {
      uint64_t field = extra + 4;
      for (uint64_t* value : {&e.Size, &e.CompressedSize, &e.LocalOffset})
        if (*value == Unset32) {
          *value = zip.U64(field);
          field += 8;
        }
    }
    extra += 4 + len;
  }
  e.LocalOffset += shift;
  return e;
}

}  // namespace

TCompressType DetectCompressType(std::string_view ABinaryString) {
  if (ABinaryString.size() < 4) throw EReadError("Stream read error");
  // Magic bytes are compared whole: a byte that merely has their bits set
  // (3F for 1F) is another format's.
  if (ABinaryString.starts_with("\x1F\x8B")) return ctGZip;
  if (IsZLibHeader(static_cast<uint8_t>(ABinaryString[0]), static_cast<uint8_t>(ABinaryString[1]))) return ctZLib;
  if (ABinaryString.starts_with("PK\x03\x04")) return ctZipFile;
  return ctUnknown;
}

bool ZipFileDeCompress(std::string_view Archive, std::string& Out, size_t limit) {
  TZipView zip(Archive);
  const TZipEntry e = FirstCentralEntry(zip);
  if (e.Flags & 1) throw EZipException("Zip entry is encrypted");
  zip.SetDamagedMessage("Invalid zip file: local header is damaged");
  if (zip.U32(e.LocalOffset) != SigLocal) throw EZipException("Invalid zip file: local header is damaged");
  const uint64_t data = e.LocalOffset + 30 + zip.U16(e.LocalOffset + 26) + zip.U16(e.LocalOffset + 28);
  const std::string_view packed = zip.Slice(data, e.CompressedSize);
  switch (e.Method) {
    case 0:
      if (packed.size() > limit)
        throw EZLimitExceeded("Decompression error: output exceeds " + std::to_string(limit) + " bytes");
      Out.assign(packed);
      break;
    case 8:
      Out = RawDeflateDeCompress(packed, RAW_WBITS, nullptr, std::min<uint64_t>(e.Size, packed.size() * 1032 + 64),
                                 limit);
      break;
    default:
      throw EZipException("Unsupported zip compression method " + std::to_string(e.Method));
  }
  return Out.size() == e.Size && crc32(Out) == e.Crc;
}

std::string DeCompress(std::string_view ABinaryString, size_t ALimite) {
  // Damaged data is not handed on as if it were what was packed.
  if (DetectCompressType(ABinaryString) != ctZipFile) return unzipChecked(ABinaryString, ALimite);
  std::string out;
  if (!ZipFileDeCompress(ABinaryString, out, ALimite)) throw EZCheckError("Decompression error: incorrect data check");
  return out;
}

std::string GZipCompress(std::string_view ABinaryString) { return zipStream(ABinaryString, clDefault, zsGZip); }

std::string UnZip(std::string_view ABinaryString, size_t ALimite) { return DeCompress(ABinaryString, ALimite); }

// ------------------------------------------------------------ stream forms

TCompressType DetectCompressType(TStream& AStream) {
  const int64_t pos = AStream.Position();
  AStream.SetPosition(0);
  char head[4];
  const int64_t got = AStream.Read(head, 4);
  AStream.SetPosition(pos);
  return DetectCompressType(std::string_view(head, static_cast<size_t>(got)));
}

bool ZipFileDeCompress(TStream& inStream, TStream& outStream) {
  inStream.SetPosition(0);
  std::string entry;
  const bool ok = ZipFileDeCompress(inStream.ReadToEnd(), entry);
  outStream.WriteBytes(entry);
  return ok;
}

bool DeCompress(TStream& inStream, TStream& outStream) {
  if (DetectCompressType(inStream) == ctZipFile) return ZipFileDeCompress(inStream, outStream);
  return unzipStream(inStream, outStream);
}

std::string DeCompress(TStream& AStream) {
  AStream.SetPosition(0);
  return DeCompress(AStream.ReadToEnd());
}

bool GZipCompress(TStream& inStream, TStream& outStream) { return zipStream(inStream, outStream, clDefault, zsGZip); }

std::string GZipCompress(TStream& AStream) {
  AStream.SetPosition(0);
  TMemoryStream out;
  GZipCompress(AStream, out);
  return out.Bytes();
}

std::string UnZip(TStream& S) { return DeCompress(S); }

}  // namespace quil
