/*
 * Converts text between mail charsets by way of one common form, UCS-2 with the high byte first: a
 * first leg turns the source into that form, a second leg turns it into the target. Each leg uses
 * iconv when a descriptor can be opened, and otherwise falls back by itself to the internal tables
 * and UTF coders. The public conversion functions all end in detail::ConvertCharset, and the
 * choice of the best charset runs it there and back for each candidate. Names and charsets are
 * matched through IconvArr, where row order and word order both count: searches take the first
 * fitting row, and its first word is the name handed to iconv. The flag DisableIconv is shared by
 * the whole process and, once set, sends later conversions through the internal rules.
 */
#include "net/mail/MimeChar.h"

#include <iconv.h>

#include <utility>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Utf8.h"
#include "net/mail/Iconv.h"
#include "net/mail/detail/CharsetCodecs.h"

namespace quil {

// clang-format off
const std::array<TIconvChar, 113> IconvArr = {{
    {ISO_8859_1, "ISO-8859-1 CP819 IBM819 ISO-IR-100 ISO8859-1 ISO_8859-1 ISO_8859-1:1987 L1 LATIN1 CSISOLATIN1 ISO88591 ISOIR100"},
    {UTF_8, "UTF-8 UTF8"},
    {UCS_2, "ISO-10646-UCS-2 UCS-2 CSUNICODE UCS2"},
    {UCS_2, "UCS-2BE UNICODE-1-1 UNICODEBIG CSUNICODE11 UNICODE11 UCS2BE UCS2-BE"},
    {UCS_2LE, "UCS-2LE UNICODELITTLE UCS2LE UCS2-LE"},
    {UCS_4, "ISO-10646-UCS-4 UCS-4 CSUCS4 UCS4 ISO10646UCS4"},
    {UCS_4, "UCS-4BE UCS4BE UCS4-BE"},
    {UCS_4LE, "UCS-4LE UCS4LE UCS4-LE"},
    {UTF_16, "UTF-16 UTF16"},
    {UTF_16, "UTF-16BE UTF16BE UTF16-BE"},
    {UTF_16LE, "UTF-16LE UTF16LE UTF16-LE"},
    {UTF_32, "UTF-32 UTF32"},
    {UTF_32, "UTF-32BE UTF32BE UTF32-BE"},
    {UTF_32LE, "UTF-32LE UTF32LE UTF32-LE"},
    {UTF_7, "UNICODE-1-1-UTF-7 UTF-7 CSUNICODE11UTF7 UTF7 UNICODE11UTF7"},
    {C99, "C99"},
    {JAVA, "JAVA"},
    {ISO_8859_1, "US-ASCII ANSI_X3.4-1968 ANSI_X3.4-1986 ASCII CP367 IBM367 ISO-IR-6 ISO646-US ISO_646.IRV:1991 US CSASCII USASCII ISOIR6"},
    {ISO_8859_2, "ISO-8859-2 ISO-IR-101 ISO8859-2 ISO_8859-2 ISO_8859-2:1987 L2 LATIN2 CSISOLATIN2 ISO88592 ISOIR101"},
    {ISO_8859_3, "ISO-8859-3 ISO-IR-109 ISO8859-3 ISO_8859-3 ISO_8859-3:1988 L3 LATIN3 CSISOLATIN3 ISO88593 ISOIR109"},
    {ISO_8859_4, "ISO-8859-4 ISO-IR-110 ISO8859-4 ISO_8859-4 ISO_8859-4:1988 L4 LATIN4 CSISOLATIN4 ISO88594 ISOIR110"},
    {ISO_8859_5, "ISO-8859-5 CYRILLIC ISO-IR-144 ISO8859-5 ISO_8859-5 ISO_8859-5:1988 CSISOLATINCYRILLIC ISOIR144"},
    {ISO_8859_6, "ISO-8859-6 ARABIC ASMO-708 ECMA-114 ISO-IR-127 ISO8859-6 ISO_8859-6 ISO_8859-6:1987 CSISOLATINARABIC ISOIR127"},
    {ISO_8859_7, "ISO-8859-7 ECMA-118 ELOT_928 GREEK GREEK8 ISO-IR-126 ISO8859-7 ISO_8859-7 ISO_8859-7:1987 CSISOLATINGREEK ISOIR126 ECMA118 ELOT928"},
    {ISO_8859_8, "ISO-8859-8 HEBREW ISO_8859-8 ISO-IR-138 ISO8859-8 ISO_8859-8:1988 CSISOLATINHEBREW ISO-8859-8-I ISOIR138"},
    {ISO_8859_9, "ISO-8859-9 ISO-IR-148 ISO8859-9 ISO_8859-9 ISO_8859-9:1989 L5 LATIN5 CSISOLATIN5 ISOIR148"},
    {ISO_8859_10, "ISO-8859-10 ISO-IR-157 ISO8859-10 ISO_8859-10 ISO_8859-10:1992 L6 LATIN6 CSISOLATIN6 ISOIR157"},
    {ISO_8859_13, "ISO-8859-13 ISO-IR-179 ISO8859-13 ISO_8859-13 L7 LATIN7 ISOIR179"},
    {ISO_8859_14, "ISO-8859-14 ISO-CELTIC ISO-IR-199 ISO8859-14 ISO_8859-14 ISO_8859-14:1998 L8 LATIN8 ISOIR199 ISOCELTIC"},
    {ISO_8859_15, "ISO-8859-15 ISO-IR-203 ISO8859-15 ISO_8859-15 ISO_8859-15:1998 ISOIR203"},
    {ISO_8859_16, "ISO-8859-16 ISO-IR-226 ISO8859-16 ISO_8859-16 ISO_8859-16:2000 ISOIR226"},
    {KOI8_R, "KOI8-R CSKOI8R KOI8R"},
    {KOI8_U, "KOI8-U KOI8U"},
    {KOI8_RU, "KOI8-RU KOI8RU"},
    {CP1250, "WINDOWS-1250 CP1250 MS-EE WINDOWS1250 MSEE"},
    {CP1251, "WINDOWS-1251 CP1251 MS-CYRL WINDOWS1251 MSCYRL"},
    {CP1252, "WINDOWS-1252 CP1252 MS-ANSI WINDOWS1252 MSANSI"},
    {CP1253, "WINDOWS-1253 CP1253 MS-GREEK WINDOWS1253 MSGREEK"},
    {CP1254, "WINDOWS-1254 CP1254 MS-TURK WINDOWS1254 MSTURK"},
    {CP1255, "WINDOWS-1255 CP1255 MS-HEBR WINDOWS1255 MSHEBR"},
    {CP1256, "WINDOWS-1256 CP1256 MS-ARAB WINDOWS1256 MSARAB"},
    {CP1257, "WINDOWS-1257 CP1257 WINBALTRIM WINDOWS1257"},
    {CP1258, "WINDOWS-1258 CP1258 WINDOWS1258"},
    {ISO_8859_1, "850 CP850 IBM850 CSPC850MULTILINGUAL"},
    {CP862, "862 CP862 IBM862 CSPC862LATINHEBREW"},
    {CP866, "866 CP866 IBM866 CSIBM866"},
    {MAC, "MAC MACINTOSH MACROMAN CSMACINTOSH"},
    {MACCE, "MACCENTRALEUROPE"},
    {MACICE, "MACICELAND"},
    {MACCRO, "MACCROATIAN"},
    {MACRO, "MACROMANIA"},
    {MACCYR, "MACCYRILLIC"},
    {MACUK, "MACUKRAINE"},
    {MACGR, "MACGREEK"},
    {MACTU, "MACTURKISH"},
    {MACHEB, "MACHEBREW"},
    {MACAR, "MACARABIC"},
    {MACTH, "MACTHAI"},
    {ROMAN8, "HP-ROMAN8 R8 ROMAN8 CSHPROMAN8 HPROMAN8 HP-ROMAN-8 HPROMAN-8"},
    {NEXTSTEP, "NEXTSTEP"},
    {ARMASCII, "ARMSCII-8 ARMSCII8"},
    {GEORGIAN_AC, "GEORGIAN-ACADEMY GEORGIANACADEMY"},
    {GEORGIAN_PS, "GEORGIAN-PS GEORGIANPS"},
    {KOI8_T, "KOI8-T KOI8T"},
    {MULELAO, "MULELAO-1 MULELAO1"},
    {CP1133, "CP1133 IBM-CP1133 IBMCP1133"},
    {TIS620, "TIS-620 ISO-IR-166 TIS620 TIS620-0 TIS620.2529-1 TIS620.2533-0 TIS620.2533-1 ISOIR166"},
    {CP874, "CP874 WINDOWS-874 WINDOWS874"},
    {VISCII, "VISCII VISCII1.1-1 CSVISCII"},
    {TCVN, "TCVN TCVN-5712 TCVN5712-1 TCVN5712-1:1993 TCVN5712"},
    {ISO_IR_14, "ISO-IR-14 ISO646-JP JIS_C6220-1969-RO JP CSISO14JISC6220RO ISOIR14"},
    {JIS_X0201, "JISX0201-1976 JIS_X0201 X0201 CSHALFWIDTHKATAKANA JISX02011976 JISX0201"},
    {JIS_X0208, "ISO-IR-87 JIS0208 JIS_C6226-1983 JIS_X0208 JIS_X0208-1983 JIS_X0208-1990 X0208 CSISO87JISX0208 ISOIR87 JISC6226-1983 JIS-C6226-1983 JIS_C62261983"},
    {JIS_X0212, "ISO-IR-159 JIS_X0212 JIS_X0212-1990 JIS_X0212.1990-0 X0212 CSISO159JISX02121990 ISOIR159"},
    {GB1988_80, "CN GB_1988-80 ISO-IR-57 ISO646-CN CSISO57GB1988 ISOIR57"},
    {GB2312_80, "CHINESE GB_2312-80 ISO-IR-58 CSISO58GB231280 ISOIR58 GB231280 GB2312-80"},
    {ISO_IR_165, "CN-GB-ISOIR165 ISO-IR-165 ISOIR165 CNGBIOSIR165"},
    {ISO_IR_149, "ISO-IR-149 KOREAN KSC_5601 KS_C_5601-1987 KS_C_5601-1989 CSKSC56011987 ISOIR149"},
    {EUC_JP, "EUC-JP EUCJP EXTENDED_UNIX_CODE_PACKED_FORMAT_FOR_JAPANESE CSEUCPKDFMTJAPANESE"},
    {SHIFT_JIS, "SHIFT-JIS MS_KANJI SHIFT_JIS SJIS CSSHIFTJIS SHIFTJIS"},
    {CP932, "CP932"},
    {ISO_2022_JP, "ISO-2022-JP CSISO2022JP ISO2022JP"},
    {ISO_2022_JP1, "ISO-2022-JP-1 ISO-2022-JP1 ISO-2022JP1 ISO2022-JP1 ISO2022JP1"},
    {ISO_2022_JP2, "ISO-2022-JP-2 CSISO2022JP2 ISO-2022-JP2 ISO-2022JP2 ISO2022-JP2 ISO2022JP2"},
    {GB2312, "CN-GB EUC-CN EUCCN GB2312 CSGB2312"},
    {CP936, "CP936 GBK"},
    {GB18030, "GB18030"},
    {ISO_2022_CN, "ISO-2022-CN CSISO2022CN ISO2022CN ISO-2022CN ISO2022-CN"},
    {ISO_2022_CNE, "ISO-2022-CN-EXT ISO2022CNEXT ISO-2022CNEXT ISO-2022-CNEXT ISO2022-CNEXT ISO2022-CN-EXT"},
    {HZ, "HZ HZ-GB-2312 HZGB2312"},
    {EUC_TW, "EUC-TW EUCTW CSEUCTW"},
    {BIG5, "BIG5 BIG-5 BIG-FIVE BIGFIVE CN-BIG5 CSBIG5 CNBIG5"},
    {CP950, "CP950"},
    {BIG5_HKSCS, "BIG5-HKSCS BIG5HKSCS BIG5HKSCS"},
    {EUC_KR, "EUC-KR EUCKR CSEUCKR EUCKR"},
    {CP949, "CP949 UHC"},
    {CP1361, "CP1361 JOHAB"},
    {ISO_2022_KR, "ISO-2022-KR CSISO2022KR ISO2022KR"},
    {ISO_8859_1, "437 CP437 IBM437 CSPC8CODEPAGE437"},
    {CP737, "CP737"},
    {CP775, "CP775 IBM775 CSPC775BALTIC"},
    {CP852, "852 CP852 IBM852 CSPCP852"},
    {CP853, "CP853"},
    {CP855, "855 CP855 IBM855 CSIBM855"},
    {CP857, "857 CP857 IBM857 CSIBM857"},
    {CP858, "CP858"},
    {CP860, "860 CP860 IBM860 CSIBM860"},
    {CP861, "861 CP-IS CP861 IBM861 CSIBM861 CPIS"},
    {CP863, "863 CP863 IBM863 CSIBM863"},
    {CP864, "CP864 IBM864 CSIBM864"},
    {CP865, "865 CP865 IBM865 CSIBM865"},
    {CP869, "869 CP-GR CP869 IBM869 CSIBM869 CPGR"},
    {CP1125, "CP1125"},
}};
// clang-format on

std::atomic<bool> DisableIconv{false};

namespace {

// The process code page: the product's ANSI code page is Windows-1252.
constexpr int ProcessCodePage = 1252;

// Only the first bytes of a text decide which charset carries it best.
constexpr size_t IdealSampleSize = 1024;

// Width of the internal units of a charset: 2 and 4 for the Unicode forms,
// 1 for every table charset (and every charset handled as one).
int UnitWidth(TMimeChar Value) { return SetTwo.Contains(Value) ? 2 : SetFour.Contains(Value) ? 4 : 1; }

// Closes a descriptor when it goes out of scope.
class TIconvDescriptor {
public:
  // Takes over the descriptor, IconvNone included, so the result of an open call can be passed in
  // unchecked and tested with Valid afterwards.
  explicit TIconvDescriptor(iconv_t Descriptor) : FDescriptor(Descriptor) {}
  // Needs no test of its own, because WendoIconvClose returns at once for IconvNone.
  ~TIconvDescriptor() { WendoIconvClose(FDescriptor); }
  // A copy would close the same descriptor a second time.
  TIconvDescriptor(const TIconvDescriptor&) = delete;
  TIconvDescriptor& operator=(const TIconvDescriptor&) = delete;
  bool Valid() const { return FDescriptor != IconvNone; }
  iconv_t Get() const { return FDescriptor; }

private:
  iconv_t FDescriptor;
};

// One unit to the target through iconv. UTF-7 gets a '-' after it so that a
// Base64 run is closed, and loses that '-' again afterwards.
std::string IconvEncode(iconv_t Descriptor, std::string Units, TMimeChar CharTo) {
  // The length is given because the literal starts with a zero byte: the two bytes are the UCS-2BE
  // unit of '-'. For U+00E9 iconv then writes "+AOk--", the first '-' closing the run and the
  // second being the added character.
  if (CharTo == UTF_7) Units += std::string_view("\0-", 2);
  std::string out;
  WendoIconv(Descriptor, Units, out);
  // Takes off the added character only, so "+AOk--" becomes "+AOk-" and the run stays closed for
  // whatever text is appended next.
  if (CharTo == UTF_7 && !out.empty()) out.pop_back();
  return out;
}

// One unit of a single-byte target by the internal rules.
void EncodeSingleByte(std::string& Out, uint16_t Unit, const detail::TCharTable& Table, bool Translit) {
  // The lower half is taken to be ASCII in every single-byte charset, so the tables describe only
  // the bytes from 0x80 up.
  if (Unit < 0x80) {
    Out += static_cast<char>(Unit);
    return;
  }
  // Searches the decoding table backwards: the position of the unit gives its byte, so a match at
  // position 0x69 is written as 0xE9. If a table holds a unit twice, the lower byte is used.
  for (size_t p = 0; p < Table.size(); ++p)
    if (Table[p] == Unit) {
      Out += static_cast<char>(0x80 + p);
      return;
    }
  // A character the charset lacks leaves '_' when transliterating and nothing otherwise; the round
  // trips of IdealCharsetCoding count on the second case to notice a loss.
  if (Translit) Out += '_';
}

bool IsUtf7Alphabet(char c, std::string_view Alphabet) { return Alphabet.find(c) != std::string_view::npos; }

}  // namespace

namespace detail {

// Returns the index of the first row that carries the name, or -1. The comparison is
// case-sensitive and the rows are in upper case, so the caller has to raise the name first.
int FindIconvID(std::string_view Value) {
  // Value as one whole blank-separated word of a row's names: every part
  // read asks for its charset, so no row is copied to look.
  const auto isWordOf = [Value](std::string_view names) {
    // Moving on by one byte after a rejected hit matters because a name can also occur inside
    // another. "UCS-2" is first found within "ISO-10646-UCS-2", where a '-' stands before it, and
    // only the next hit is a word of its own.
    for (size_t at = names.find(Value); at != std::string_view::npos; at = names.find(Value, at + 1))
      if ((at == 0 || names[at - 1] == ' ') && (at + Value.size() == names.size() || names[at + Value.size()] == ' '))
        return true;
    return false;
  };
  for (size_t n = 0; n < IconvArr.size(); ++n) {
    const std::string_view names = IconvArr[n].CharName;
    // The test for an empty Value keeps an empty name out of the word search, so it ends in -1.
    if (names == Value || (!Value.empty() && isWordOf(names))) return static_cast<int>(n);
  }
  return -1;
}

// Reads one unit of Width bytes starting at the byte offset Index. A unit cut off by the end of
// the text reads as 0 instead of reaching past it.
uint32_t ReadMulti(std::string_view Value, size_t Index, int Width, bool LittleEndian) {
  if (Index + static_cast<size_t>(Width) > Value.size()) return 0;
  uint32_t result = 0;
  for (int k = 0; k < Width; ++k) {
    // The most significant byte is fetched first in either order. With the bytes 34 12, width 2
    // and little-endian order, k = 0 takes index 1 and k = 1 takes index 0, which gives 0x1234.
    const auto b = static_cast<uint8_t>(Value[Index + static_cast<size_t>(LittleEndian ? Width - 1 - k : k)]);
    result = (result << 8) | b;
  }
  return result;
}

// The counterpart of ReadMulti: appends the low Width bytes of Value and drops higher ones. 0x20AC
// at width 2 is written as 20 AC, or as AC 20 when little-endian.
void WriteMulti(std::string& Out, uint32_t Value, int Width, bool LittleEndian) {
  for (int k = 0; k < Width; ++k) {
    const int shift = 8 * (LittleEndian ? k : Width - 1 - k);
    Out += static_cast<char>((Value >> shift) & 0xFF);
  }
}

// The table is a flat list of pairs, the unit to look for and then its replacement. The first
// matching pair decides and its result is not looked up again, so pairs do not chain; a last entry
// without a partner is ignored.
uint16_t ReplaceUnicode(uint16_t Value, TTransformTable TransformTable) {
  for (size_t n = 0; n + 1 < TransformTable.size(); n += 2)
    if (TransformTable[n] == Value) return TransformTable[n + 1];
  return Value;
}

// Decodes into four-byte units, high byte first, which is the layout InternalToUcs reads back for
// UTF_8. The lead byte supplies the top bits and each continuation byte adds six: E2 82 AC starts
// with 2, becomes 0x82 and ends as 0x20AC.
std::string UTF8toUCS4(std::string_view Value) {
  std::string out;
  out.reserve(Value.size() * 4);
  size_t n = 0;
  while (n < Value.size()) {
    const auto lead = static_cast<uint8_t>(Value[n++]);
    uint32_t c = lead;
    if (lead >= 0x80) {
      // The old five- and six-byte forms are accepted too, matching what UCS4toUTF8 can write.
      if ((lead & 0xFE) == 0xFC)
        c = lead & 0x01;
      else if ((lead & 0xFC) == 0xF8)
        c = lead & 0x03;
      else if ((lead & 0xF8) == 0xF0)
        c = lead & 0x07;
      else if ((lead & 0xF0) == 0xE0)
        c = lead & 0x0F;
      else if ((lead & 0xE0) == 0xC0)
        c = lead & 0x1F;
      else
        c = 0;  // a stray continuation byte, 0xFE or 0xFF carries nothing
      // The sequence lasts as long as continuation bytes follow, whatever length the lead
      // announces. One that is cut short therefore ends at the next ordinary byte, which is then
      // read as a character of its own.
      while (n < Value.size() && (static_cast<uint8_t>(Value[n]) & 0xC0) == 0x80)
        c = (c << 6) | (static_cast<uint8_t>(Value[n++]) & 0x3F);
    }
    WriteMulti(out, c, 4, false);
  }
  return out;
}

// Expects four-byte units with the high byte first, as UTF8toUCS4 writes them; fewer than four
// bytes left at the end are ignored.
std::string UCS4toUTF8(std::string_view Value) {
  std::string out;
  out.reserve(Value.size());
  for (size_t n = 0; n + 4 <= Value.size(); n += 4) {
    const uint32_t c = ReadMulti(Value, n, 4, false);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const int continuations = c < 0x800 ? 1 : c < 0x10000 ? 2 : c < 0x200000 ? 3 : c < 0x4000000 ? 4 : 5;
    // Shifting 0xFF00 and keeping the low byte yields a lead with one more set bit than there are
    // continuation bytes, and the payload mask is what remains below the zero after them. For
    // U+20AC there are two continuations, so the prefix is 0xE0 and the mask 0x0F; the bytes come
    // out as E2 82 AC.
    const auto prefix = static_cast<uint8_t>(0xFF00 >> (continuations + 1));
    const uint8_t payload = static_cast<uint8_t>(~prefix) >> 1;
    out += static_cast<char>(prefix | ((c >> (6 * continuations)) & payload));
    for (int k = continuations - 1; k >= 0; --k) out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
  }
  return out;
}

// Decodes UTF-7, or with Modified the mailbox form that shifts with '&' and has its own Base64
// alphabet, into UCS-2 with the high byte first. Text outside a run is widened byte by byte.
std::string UTF7toUCS2(std::string_view Value, bool Modified) {
  const char shift = Modified ? '&' : '+';
  const std::string_view alphabet = Modified ? TableBase64mod : TableBase64;
  std::string out;
  out.reserve(Value.size() * 2);
  size_t n = 0;
  while (n < Value.size()) {
    const char c = Value[n++];
    if (c != shift) {
      WriteMulti(out, static_cast<uint8_t>(c), 2, false);
      continue;
    }
    const size_t start = n;
    size_t end = n;
    while (n < Value.size()) {
      const char r = Value[n];
      if (r == '-') {
        // The closing '-' belongs to the run and is swallowed: end stays in front of it while n
        // moves behind it. Any other character that ends a run is left in place and read as
        // ordinary text in the next round.
        end = n++;
        break;
      }
      if (r == '=' || !IsUtf7Alphabet(r, alphabet)) {
        end = n;
        break;
      }
      end = ++n;
    }
    const std::string_view run = Value.substr(start, end - start);
    // An empty run stands for the shift character itself. That covers "+-" as well as a lone '+'
    // in front of a character outside the alphabet, such as a blank.
    if (run.empty()) {
      WriteMulti(out, static_cast<uint8_t>(shift), 2, false);
      continue;
    }
    const std::string bytes = Modified ? DecodeBase64mod(run) : DecodeBase64(run);
    // Units are two bytes wide, so only an even count can be appended without shifting all units
    // after it. "AOk" gives the bytes 00 E9, one unit; "ab" gives a single byte and is written
    // back as plain characters behind its shift.
    if (bytes.size() % 2 == 0) {
      out += bytes;
      continue;
    }
    // Not a whole number of units: the run was no Base64 run after all.
    WriteMulti(out, static_cast<uint8_t>(shift), 2, false);
    for (char r : run) WriteMulti(out, static_cast<uint8_t>(r), 2, false);
  }
  return out;
}

// The reverse of UTF7toUCS2. Units below 0x80 are written as they are, neighbouring units from
// 0x80 up share one Base64 run, and an odd byte at the end is ignored.
std::string UCS2toUTF7(std::string_view Value, bool Modified) {
  const char shift = Modified ? '&' : '+';
  const auto needsBase64 = [](uint16_t u) { return u >= 0x80; };
  std::string out;
  out.reserve(Value.size());
  size_t n = 0;
  while (n + 2 <= Value.size()) {
    const auto u = static_cast<uint16_t>(ReadMulti(Value, n, 2, false));
    if (!needsBase64(u)) {
      n += 2;
      // A literal shift character has to be written with a '-' behind it, or the decoder would
      // take the text after it for a Base64 run.
      if (u == static_cast<uint8_t>(shift)) {
        out += shift;
        out += '-';
      } else {
        out += static_cast<char>(u);
      }
      continue;
    }
    const size_t start = n;
    while (n + 2 <= Value.size() && needsBase64(static_cast<uint16_t>(ReadMulti(Value, n, 2, false)))) n += 2;
    std::string run =
        Modified ? EncodeBase64mod(Value.substr(start, n - start)) : EncodeBase64(Value.substr(start, n - start));
    // UTF-7 runs carry no padding, so the run is cut at the first '='. The minimum covers a run
    // without padding: find then returns npos, and erase would throw for a position beyond the
    // end.
    run.erase(std::min(run.find('='), run.size()));
    out += shift;
    out += run;
    // Each run is closed explicitly; without the '-' a following letter or digit would be decoded
    // as part of the run.
    out += '-';
  }
  return out;
}

// The first leg without iconv. The UTF forms are unpacked into fixed-width units, and one loop
// then handles every charset by width, byte order and table.
std::string InternalToUcs(std::string_view Value, TMimeChar CharFrom) {
  std::string decoded;
  std::string_view source = Value;
  if (CharFrom == UTF_8) {
    decoded = UTF8toUCS4(Value);
    source = decoded;
  } else if (CharFrom == UTF_7 || CharFrom == UTF_7mod) {
    decoded = UTF7toUCS2(Value, CharFrom == UTF_7mod);
    source = decoded;
  }
  // The width is that of the unpacked form, not of the bytes in Value: UTF_8 must count as 4 and
  // both UTF-7 forms as 2 here. Their order must count as big-endian, because that is how the
  // decoders above write.
  const int width = UnitWidth(CharFrom);
  bool littleEndian = SetLE.Contains(CharFrom);
  const TCharTable& table = GetArray(CharFrom);
  std::string out;
  out.reserve(source.size() * 2);
  for (size_t n = 0; n < source.size(); n += static_cast<size_t>(width)) {
    uint32_t unit = ReadMulti(source, n, width, littleEndian);
    if ((unit >> 16) == 0) {
      // A byte-order mark counts wherever it stands: the swapped mark turns
      // the byte order round, and both are dropped.
      if (unit == 0xFFFE) {
        // The new order holds for the rest of the text. Little-endian text labelled UCS_2 starts
        // with FF FE, which reads as 0xFFFE; after the turn its next bytes 41 00 read as 0x0041.
        littleEndian = !littleEndian;
        continue;
      }
      if (unit == 0xFEFF) continue;
    }
    // Only single-byte charsets go through the table; wider units are Unicode values already.
    if (width == 1 && unit >= 0x80) unit = table[unit - 0x80];
    WriteMulti(out, unit & 0xFFFF, 2, false);
  }
  return out;
}

// Does the work behind all public conversions. Both legs meet in units, which holds UCS-2 with the
// high byte first whichever way it was made, so iconv on one side can be combined with the
// internal rules on the other.
std::string ConvertCharset(std::string_view Value, TMimeChar CharFrom, TMimeChar CharTo, TTransformTable TransformTable,
                           bool Translit, bool AllowIconv) {
  // A failed binding turns iconv off for good; a later success no longer
  // matters.
  if (AllowIconv && !InitIconvInterface()) DisableIconv = true;
  // AllowIconv decides for this call alone, DisableIconv for the whole process.
  const bool useIconv = AllowIconv && !DisableIconv;
  // Replacements come in pairs, so a table with fewer than two entries replaces nothing.
  const bool noTransform = TransformTable.size() <= 1;
  // The text is handed back byte for byte, without being checked against its charset. With a
  // replacement table even equal charsets take both legs, as the replacement works on Unicode
  // units.
  if (CharFrom == CharTo && noTransform) return std::string(Value);

  const std::string fromName = GetIDFromCP(CharFrom);
  const std::string toName = GetIDFromCP(CharTo);

  std::string units;
  {
    // Undecodable input is dropped here whatever Translit says, since that setting concerns the
    // target only. The name "UCS-2BE" fixes the byte order that the loop below and IconvEncode
    // rely on. If iconv refuses the source name, only this leg turns to the internal rules.
    TIconvDescriptor decoder(useIconv ? WendoIconvOpenIgnore("UCS-2BE", fromName) : IconvNone);
    if (decoder.Valid())
      WendoIconv(decoder.Get(), Value, units);
    else
      units = InternalToUcs(Value, CharFrom);
  }

  TIconvDescriptor encoder(!useIconv  ? IconvNone
                           : Translit ? WendoIconvOpenTranslit(toName, "UCS-2BE")
                                      : WendoIconvOpenIgnore(toName, "UCS-2BE"));
  // Without replacements the whole text goes through in one call, so a stateful charset can keep
  // its shift state from one character to the next.
  if (encoder.Valid() && noTransform) return IconvEncode(encoder.Get(), std::move(units), CharTo);

  const int width = UnitWidth(CharTo);
  const bool littleEndian = SetLE.Contains(CharTo);
  const TCharTable& table = GetArray(CharTo);
  std::string result;
  result.reserve(units.size() * 2);
  for (size_t n = 0; n + 2 <= units.size(); n += 2) {
    auto u = static_cast<uint16_t>(ReadMulti(units, n, 2, false));
    // The replacement comes before encoding, so it can swap a character the target lacks for one
    // it has.
    if (!noTransform) u = ReplaceUnicode(u, TransformTable);
    if (encoder.Valid()) {
      std::string unit;
      WriteMulti(unit, u, 2, false);
      // Each call ends in the initial shift state, so the pieces can simply be joined; a stateful
      // charset pays for it with escapes around every unit that needs them.
      result += IconvEncode(encoder.Get(), std::move(unit), CharTo);
    } else if (width == 1) {
      EncodeSingleByte(result, u, table, Translit);
    } else {
      WriteMulti(result, u, width, littleEndian);
    }
  }
  // What iconv wrote is already in the target charset. The coders below expect raw fixed-width
  // units and would garble it.
  if (encoder.Valid()) return result;
  // For the UTF targets the loop has gathered plain units of the width set for them, two bytes for
  // the UTF-7 forms and four for UTF_8; only now are they packed.
  if (CharTo == UTF_7) return UCS2toUTF7(result, false);
  if (CharTo == UTF_7mod) return UCS2toUTF7(result, true);
  if (CharTo == UTF_8) return UCS4toUTF8(result);
  return result;
}

}  // namespace detail

// Replaces nothing, and transliterates what the target lacks.
std::string CharsetConversion(std::string_view Value, TMimeChar CharFrom, TMimeChar CharTo) {
  return CharsetConversionTrans(Value, CharFrom, CharTo, Replace_None, true);
}

std::string CharsetConversionEx(std::string_view Value, TMimeChar CharFrom, TMimeChar CharTo,
                                TTransformTable TransformTable) {
  return CharsetConversionTrans(Value, CharFrom, CharTo, TransformTable, true);
}

// With Translit false, characters the target lacks are dropped rather than approximated.
std::string CharsetConversionTrans(std::string_view Value, TMimeChar CharFrom, TMimeChar CharTo,
                                   TTransformTable TransformTable, bool Translit) {
  return detail::ConvertCharset(Value, CharFrom, CharTo, TransformTable, Translit, true);
}

// Tries the members of CharTo in the order of the enumeration and returns the first that brings
// the sample back unchanged, so an empty text gets the first member. If none does, the longest
// text that came back wins: 9 bytes beat 8, and a tie stays with the earlier member. ISO_8859_1 is
// the answer when CharTo is empty or nothing came back, even if it is not in the set.
TMimeChar IdealCharsetCoding(std::string_view Value, TMimeChar CharFrom, const TMimeSetChar& CharTo) {
  const std::string_view sample = Value.substr(0, IdealSampleSize);
  TMimeChar result = ISO_8859_1;
  size_t best = 0;
  for (int m = 0; m < MimeCharCount; ++m) {
    const auto member = static_cast<TMimeChar>(m);
    if (!CharTo.Contains(member)) continue;
    const std::string there = CharsetConversionTrans(sample, CharFrom, member, Replace_None, false);
    const std::string back = CharsetConversionTrans(there, member, CharFrom, Replace_None, false);
    if (back == sample) return member;
    if (back.size() > best) {
      best = back.size();
      result = member;
    }
  }
  return result;
}

// Charsets without a case, UTF_16 and UTF_32 among them, get an empty string.
std::string GetBOM(TMimeChar Value) {
  switch (Value) {
    case UCS_2:
      return "\xFE\xFF";
    case UCS_4:
      // The explicit length keeps the zero bytes; taken as a plain C string, this mark would end
      // before its first byte.
      return std::string("\x00\x00\xFE\xFF", 4);
    case UTF_8:
      return "\xEF\xBB\xBF";
    case UCS_2LE:
      return "\xFF\xFE";
    case UCS_4LE:
      // Without the length, only FF FE would remain, which is the mark of UCS_2LE.
      return std::string("\xFF\xFE\x00\x00", 4);
    default:
      return {};
  }
}

TMimeChar GetCPFromID(std::string_view Value) {
  const std::string name = UpperCase(Value);
  // CP895 and UTF_7mod have no row in IconvArr, so they must be recognised before the lookup,
  // which would answer ISO_8859_1 for them. Any name containing "895" counts as CP895.
  if (name.find("KAMENICKY") != std::string::npos || name.find("895") != std::string::npos) return CP895;
  if (name.find("MUTF-7") != std::string::npos) return UTF_7mod;
  return GetCPFromIconvID(name);
}

// The two special names are ones GetCPFromID recognises once it has raised them to upper case, so
// both charsets survive the way to a name and back.
std::string GetIDFromCP(TMimeChar Value) {
  switch (Value) {
    case CP895:
      return "CP-895";
    case UTF_7mod:
      return "mUTF-7";
    default:
      return GetIconvIDFromCP(Value);
  }
}

// An unknown name gives ISO_8859_1, which the caller cannot tell from a name that really means it.
TMimeChar GetCPFromIconvID(std::string_view Value) {
  const int row = detail::FindIconvID(UpperCase(Value));
  return row < 0 ? ISO_8859_1 : IconvArr[static_cast<size_t>(row)].Charset;
}

// Returns the first word of the first row with this charset, so moving a row or a word changes the
// name passed to iconv. ISO_8859_1 also stands in the rows for US-ASCII, 850 and 437, and gets its
// proper name only because its own row comes first. A row with a single word is returned whole,
// since find then yields npos.
std::string GetIconvIDFromCP(TMimeChar Value) {
  for (const TIconvChar& row : IconvArr)
    if (row.Charset == Value) return std::string(row.CharName.substr(0, row.CharName.find(' ')));
  return "ISO-8859-1";
}

// Maps Windows code page numbers to charsets; several numbers may share one, so the number cannot
// be recovered from the result.
TMimeChar CPToMimeChar(int Value) {
  switch (Value) {
    case 0:
    case 1200:
      return UCS_2LE;
    case 1201:
      return UCS_2;
    case 12000:
      return UCS_4LE;
    case 12001:
      return UCS_4;
    case 65000:
      return UTF_7;
    case 65001:
      return UTF_8;
    // These pages are folded into ISO_8859_1 just as their names are in IconvArr, so number and
    // name lead to the same charset.
    case 437:
    case 850:
    case 20127:
    case 28591:
      return ISO_8859_1;
    case 28592:
      return ISO_8859_2;
    case 28593:
      return ISO_8859_3;
    case 28594:
      return ISO_8859_4;
    case 28595:
      return ISO_8859_5;
    case 708:
    case 28596:
      return ISO_8859_6;
    case 28597:
      return ISO_8859_7;
    case 28598:
    // The logical-order variant of Hebrew shares the charset, as the name ISO-8859-8-I does in
    // IconvArr.
    case 38598:
      return ISO_8859_8;
    case 28599:
      return ISO_8859_9;
    case 874:
    case 28605:
      return ISO_8859_15;
    case 1250:
      return CP1250;
    case 1251:
      return CP1251;
    case 1253:
      return CP1253;
    case 1254:
      return CP1254;
    case 1255:
      return CP1255;
    case 1256:
      return CP1256;
    case 1257:
      return CP1257;
    case 1258:
      return CP1258;
    case 20866:
      return KOI8_R;
    case 21866:
      return KOI8_U;
    case 895:
      return CP895;
    case 737:
      return CP737;
    case 775:
      return CP775;
    case 852:
      return CP852;
    case 855:
      return CP855;
    case 857:
      return CP857;
    case 858:
      return CP858;
    case 860:
      return CP860;
    case 861:
      return CP861;
    case 862:
      return CP862;
    case 863:
      return CP863;
    case 864:
      return CP864;
    case 865:
      return CP865;
    case 866:
      return CP866;
    case 869:
      return CP869;
    case 932:
      return CP932;
    case 936:
      return CP936;
    case 949:
      return CP949;
    case 950:
      return CP950;
    case 1361:
      return CP1361;
    case 10000:
      return MAC;
    case 10004:
      return MACAR;
    case 10005:
      return MACHEB;
    case 10006:
      return MACGR;
    case 10007:
      return MACCYR;
    case 10010:
      return MACRO;
    case 10017:
      return MACUK;
    case 10021:
      return MACTH;
    case 10029:
      return MACCE;
    case 10079:
      return MACICE;
    case 10081:
      return MACTU;
    case 10082:
      return MACCRO;
    case 20932:
      return JIS_X0208;
    case 20936:
    case 51936:
      return GB2312;
    case 50220:
      return ISO_2022_JP;
    case 50221:
      return ISO_2022_JP1;
    case 50222:
      return ISO_2022_JP2;
    case 50225:
      return ISO_2022_KR;
    case 50227:
      return ISO_2022_CN;
    case 50229:
      return ISO_2022_CNE;
    case 51932:
      return EUC_JP;
    case 51949:
      return EUC_KR;
    case 52936:
      return HZ;
    case 54936:
      return GB18030;
    default:
      // Serves 1252 itself, which has no case of its own, and every number not listed.
      return CP1252;
  }
}

// ProcessCodePage is 1252, so this reaches the default branch and yields CP1252.
TMimeChar GetCurCP() { return CPToMimeChar(ProcessCodePage); }

}  // namespace quil
