#pragma once
// The charset layer's own tables and codecs: the internal half of every
// conversion, used when iconv is off or refuses a charset's name.
//
// Units are 16-bit (UCS-2) or 32-bit (UCS-4) numbers written as bytes;
// "units" below means big-endian ones unless a function says otherwise.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/mail/MimeChar.h"

namespace quil::detail {

// The Unicode values of the bytes 0x80 to 0xFF; bytes below 0x80 stand for
// themselves. Positions the charset leaves unassigned hold U+FFFD.
using TCharTable = std::array<uint16_t, 128>;

extern const TCharTable CharISO_8859_1;  // the identity, for every member without a table
extern const TCharTable CharISO_8859_2;
extern const TCharTable CharISO_8859_3;
extern const TCharTable CharISO_8859_4;
extern const TCharTable CharISO_8859_5;
extern const TCharTable CharISO_8859_6;
extern const TCharTable CharISO_8859_7;  // the 1987 edition: 0xA4, 0xA5 and 0xAA unassigned
extern const TCharTable CharISO_8859_8;
extern const TCharTable CharISO_8859_9;
extern const TCharTable CharISO_8859_10;
extern const TCharTable CharISO_8859_13;
extern const TCharTable CharISO_8859_14;
extern const TCharTable CharISO_8859_15;
extern const TCharTable CharCP_1250;
extern const TCharTable CharCP_1251;
extern const TCharTable CharCP_1252;
extern const TCharTable CharCP_1253;
extern const TCharTable CharCP_1254;
extern const TCharTable CharCP_1255;
extern const TCharTable CharCP_1256;
extern const TCharTable CharCP_1257;
extern const TCharTable CharCP_1258;
extern const TCharTable CharKOI8_R;
extern const TCharTable CharCP_895;  // Kamenicky
extern const TCharTable CharCP_852;

// The table of a member: its own for the first 25 members, the identity for
// every other.
const TCharTable& GetArray(TMimeChar Value);

// The row of IconvArr holding the name (upper case) as a whole word; -1 when
// none does.
int FindIconvID(std::string_view Value);

// One unit of Width bytes (1, 2 or 4) at byte Index, in either byte order; 0
// when the bytes left cannot fill it.
uint32_t ReadMulti(std::string_view Value, size_t Index, int Width, bool LittleEndian);
// Appends Value as one unit of Width bytes in either byte order.
void WriteMulti(std::string& Out, uint32_t Value, int Width, bool LittleEndian);

// The replacement of Value in the table (the first pair whose from-word
// matches), or Value itself.
uint16_t ReplaceUnicode(uint16_t Value, TTransformTable TransformTable);

// UTF-8 to 32-bit units. Lenient: a byte that cannot lead a sequence leads an
// empty one, and continuation bytes are taken without a limit.
std::string UTF8toUCS4(std::string_view Value);
// 32-bit units to UTF-8 (up to six bytes per unit); a trailing partial unit
// is ignored.
std::string UCS4toUTF8(std::string_view Value);
// UTF-7 (RFC 2152), or with Modified the mailbox-name form of RFC 3501 ('&'
// shifts, ',' for '/'), to 16-bit units.
std::string UTF7toUCS2(std::string_view Value, bool Modified);
// 16-bit units to UTF-7 or its modified form; everything below 0x80 is
// written directly.
std::string UCS2toUTF7(std::string_view Value, bool Modified);

// Bytes of CharFrom to 16-bit units by the internal rules: byte-order marks
// are honoured wherever they stand and dropped, and code points above U+FFFF
// keep only their low 16 bits.
std::string InternalToUcs(std::string_view Value, TMimeChar CharFrom);

// The conversion engine; AllowIconv false keeps it on the internal path
// whatever DisableIconv says (and leaves DisableIconv alone).
std::string ConvertCharset(std::string_view Value, TMimeChar CharFrom, TMimeChar CharTo, TTransformTable TransformTable,
                           bool Translit, bool AllowIconv);

}  // namespace quil::detail
