#pragma once
// The compression facade of the library: tells gzip, zlib and zip archives
// apart by their first bytes, decompresses any of them (a zip archive by its
// first entry) and gzip-compresses. Byte data is std::string holding bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/codecs/GZIPUtils.h"

namespace quil {

class TStream;

enum TCompressType : uint8_t { ctUnknown, ctZLib, ctGZip, ctZipFile };

// From the first four bytes: gzip (1F 8B; the reader refuses a method
// other than deflate), zlib (a header IsZLibHeader takes, whatever the
// level), zip ("PK" 03 04). Fewer than four bytes raise EReadError.
TCompressType DetectCompressType(std::string_view ABinaryString);

// The decompressed bytes: a zip archive's first entry, or what unzipStream
// makes of anything else. A check value or size that does not match (CRC-32
// and size of a gzip member or zip entry, Adler-32 of a zlib stream) raises
// EZCheckError: damaged data is never returned. More than ALimite bytes of
// output raise EZLimitExceeded.
std::string DeCompress(std::string_view ABinaryString, size_t ALimite = SIZE_MAX);
// One gzip member at the default level.
std::string GZipCompress(std::string_view ABinaryString);

// Extracts the first entry of the central directory of a zip archive (stored
// or deflated) into Out; true when its CRC-32 matched. An archive that cannot
// be read, has no entry, or holds it encrypted or in another method raises
// EZipException; an entry of more than limit bytes EZLimitExceeded.
bool ZipFileDeCompress(std::string_view Archive, std::string& Out, size_t limit = SIZE_MAX);

// The entry point of the file helpers: DeCompress.
std::string UnZip(std::string_view ABinaryString, size_t ALimite = SIZE_MAX);

// Stream forms. DetectCompressType reads the first bytes from offset 0 and
// leaves the position where it was. The two-stream forms turn all of
// inStream into outStream (rewound after) and say whether the check values
// matched; the one-stream forms return the result as bytes, as the
// byte-string forms do, and raise as they do.
TCompressType DetectCompressType(TStream& AStream);
bool DeCompress(TStream& inStream, TStream& outStream);
std::string DeCompress(TStream& AStream);
bool GZipCompress(TStream& inStream, TStream& outStream);
std::string GZipCompress(TStream& AStream);
// Appends the first entry at outStream's position.
bool ZipFileDeCompress(TStream& inStream, TStream& outStream);
std::string UnZip(TStream& S);

}  // namespace quil
