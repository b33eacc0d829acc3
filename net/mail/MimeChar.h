#pragma once
// Character sets of the MIME layer: their names as headers and iconv know
// them, and the conversion of byte strings between them.
//
// Every conversion pivots through 16-bit big-endian units: the source bytes
// are decoded into units, the units are encoded into the target charset.
// iconv does either half whenever it accepts the charset's name; otherwise the
// tables and codecs of this module do it. All texts here are byte strings, and
// nothing here raises.
//
// Thread rules: conversions run on any thread. They share only read-only
// tables, the DisableIconv flag (which only ever goes from false to true) and
// the iconv binding, whose loading is serialised.
#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace quil {

enum TMimeChar : uint8_t {
  ISO_8859_1,
  ISO_8859_2,
  ISO_8859_3,
  ISO_8859_4,
  ISO_8859_5,
  ISO_8859_6,
  ISO_8859_7,
  ISO_8859_8,
  ISO_8859_9,
  ISO_8859_10,
  ISO_8859_13,
  ISO_8859_14,
  ISO_8859_15,
  CP1250,
  CP1251,
  CP1252,
  CP1253,
  CP1254,
  CP1255,
  CP1256,
  CP1257,
  CP1258,
  KOI8_R,
  CP895,
  CP852,
  UCS_2,
  UCS_4,
  UTF_8,
  UTF_7,
  UTF_7mod,
  UCS_2LE,
  UCS_4LE,
  UTF_16,
  UTF_16LE,
  UTF_32,
  UTF_32LE,
  C99,
  JAVA,
  ISO_8859_16,
  KOI8_U,
  KOI8_RU,
  CP862,
  CP866,
  MAC,
  MACCE,
  MACICE,
  MACCRO,
  MACRO,
  MACCYR,
  MACUK,
  MACGR,
  MACTU,
  MACHEB,
  MACAR,
  MACTH,
  ROMAN8,
  NEXTSTEP,
  ARMASCII,
  GEORGIAN_AC,
  GEORGIAN_PS,
  KOI8_T,
  MULELAO,
  CP1133,
  TIS620,
  CP874,
  VISCII,
  TCVN,
  ISO_IR_14,
  JIS_X0201,
  JIS_X0208,
  JIS_X0212,
  GB1988_80,
  GB2312_80,
  ISO_IR_165,
  ISO_IR_149,
  EUC_JP,
  SHIFT_JIS,
  CP932,
  ISO_2022_JP,
  ISO_2022_JP1,
  ISO_2022_JP2,
  GB2312,
  CP936,
  GB18030,
  ISO_2022_CN,
  ISO_2022_CNE,
  HZ,
  EUC_TW,
  BIG5,
  CP950,
  BIG5_HKSCS,
  EUC_KR,
  CP949,
  CP1361,
  ISO_2022_KR,
  CP737,
  CP775,
  CP853,
  CP855,
  CP857,
  CP858,
  CP860,
  CP861,
  CP863,
  CP864,
  CP865,
  CP869,
  CP1125,
};

// The number of members; their ordinals run from 0 to MimeCharCount - 1.
inline constexpr int MimeCharCount = CP1125 + 1;

// A set of charsets: one bit per ordinal.
class TMimeSetChar {
public:
  constexpr TMimeSetChar() = default;
  constexpr TMimeSetChar(std::initializer_list<TMimeChar> Members) {
    for (TMimeChar m : Members) Include(m);
  }
  // Every member from First to Last, inclusive.
  static constexpr TMimeSetChar Range(TMimeChar First, TMimeChar Last) {
    TMimeSetChar s;
    for (int m = First; m <= Last; ++m) s.Include(static_cast<TMimeChar>(m));
    return s;
  }
  constexpr void Include(TMimeChar m) { FBits[m >> 6] |= uint64_t{1} << (m & 63); }
  constexpr bool Contains(TMimeChar m) const { return (FBits[m >> 6] >> (m & 63)) & 1; }
  friend constexpr TMimeSetChar operator+(TMimeSetChar a, const TMimeSetChar& b) {
    for (size_t i = 0; i < a.FBits.size(); ++i) a.FBits[i] |= b.FBits[i];
    return a;
  }

private:
  std::array<uint64_t, 2> FBits{};
};

// Handled internally as 2-byte units.
inline constexpr TMimeSetChar SetTwo = {UCS_2, UTF_7, UTF_7mod, UCS_2LE};
// Handled internally as 4-byte units (UTF-8 passes through them on its way in
// and out).
inline constexpr TMimeSetChar SetFour = {UCS_4, UTF_8, UCS_4LE};
// Internal units in little-endian order; all others are big-endian.
inline constexpr TMimeSetChar SetLE = {UCS_2LE, UCS_4LE};
// The candidates callers pass to IdealCharsetCoding.
inline constexpr TMimeSetChar IdealCharsets =
    TMimeSetChar::Range(ISO_8859_1, ISO_8859_10) + TMimeSetChar{KOI8_R, KOI8_U, ISO_2022_JP, GB2312, EUC_TW, EUC_KR};

// One row of the name table: the member and its names, upper case and
// separated by single blanks. The first name is the one handed to iconv and
// written into headers.
struct TIconvChar {
  TMimeChar Charset;
  std::string_view CharName;
};

// The name table, scanned from row 0; the first hit wins, and the first row of
// a member gives its name. CP895 and UTF_7mod have no row.
extern const std::array<TIconvChar, 113> IconvArr;

// Transform tables: 16-bit words read as (from, to) pairs at even positions.
// A table of at most one word means that no transform applies.
using TTransformTable = std::span<const uint16_t>;
inline constexpr uint16_t Replace_None[1] = {0};

// Once true, conversions never use iconv again for the life of the process.
extern std::atomic<bool> DisableIconv;

// Value converted from CharFrom to CharTo; characters the target lacks are
// transliterated.
std::string CharsetConversion(std::string_view Value, TMimeChar CharFrom, TMimeChar CharTo);
// The same, with each unit replaced through TransformTable on its way.
std::string CharsetConversionEx(std::string_view Value, TMimeChar CharFrom, TMimeChar CharTo,
                                TTransformTable TransformTable);
// The conversion engine. Without Translit, characters the target lacks are
// dropped; with it, iconv transliterates them and the internal encoder writes
// '_'.
std::string CharsetConversionTrans(std::string_view Value, TMimeChar CharFrom, TMimeChar CharTo,
                                   TTransformTable TransformTable, bool Translit);

// The member of CharTo (in ordinal order) that carries Value (its first 1024
// bytes) best: the first whose round trip is exact, else the one whose round
// trip keeps most bytes; ISO_8859_1 when none keeps any.
TMimeChar IdealCharsetCoding(std::string_view Value, TMimeChar CharFrom, const TMimeSetChar& CharTo);

// The byte-order mark of the charset, or ''.
std::string GetBOM(TMimeChar Value);

// Charset name (any case) to member; a name no row holds reads as ISO_8859_1.
TMimeChar GetCPFromID(std::string_view Value);
// Member to the name written into headers.
std::string GetIDFromCP(TMimeChar Value);
// The same two lookups on the name table alone.
TMimeChar GetCPFromIconvID(std::string_view Value);
std::string GetIconvIDFromCP(TMimeChar Value);

// A Windows code page number to its member (CP1252 for numbers it does not
// list).
TMimeChar CPToMimeChar(int Value);
// The process code page: Windows-1252, the ANSI code page of the product.
TMimeChar GetCurCP();

}  // namespace quil
