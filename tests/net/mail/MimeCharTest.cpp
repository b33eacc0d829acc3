// Charset names and conversions, through iconv and through the internal
// tables and codecs, against python3's codecs and glibc's iconv program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "net/mail/Iconv.h"
#include "net/mail/MimeChar.h"
#include "net/mail/detail/CharsetCodecs.h"
#include "tests/net/mail/MailTesting.h"

namespace quil {
namespace {

using test::FromHex;
using test::ToHex;

// The internal path alone, whatever iconv could do.
std::string Internal(std::string_view Value, TMimeChar From, TMimeChar To, bool Translit = true) {
  // Replace_None hands over no transform table and the last argument keeps iconv out, so what
  // comes back rests on the built-in tables and codecs. Translit decides whether an unholdable
  // character becomes '_' or vanishes.
  return detail::ConvertCharset(Value, From, To, Replace_None, Translit, false);
}

// Python's name of the members the oracle knows.
const std::map<TMimeChar, std::string>& PythonCodecs() {
  // Built once on the first call and iterated in the order of the enumeration. It is read both
  // ways: the table test takes codec names from it by member, and the charset choice test looks up
  // the name of the chosen member. A member without an entry has no name to compare with.
  static const std::map<TMimeChar, std::string> codecs = {
      {ISO_8859_1, "latin-1"},
      {ISO_8859_2, "iso8859_2"},
      {ISO_8859_3, "iso8859_3"},
      {ISO_8859_4, "iso8859_4"},
      {ISO_8859_5, "iso8859_5"},
      {ISO_8859_6, "iso8859_6"},
      {ISO_8859_7, "iso8859_7"},
      {ISO_8859_8, "iso8859_8"},
      {ISO_8859_9, "iso8859_9"},
      {ISO_8859_10, "iso8859_10"},
      {ISO_8859_13, "iso8859_13"},
      {ISO_8859_14, "iso8859_14"},
      {ISO_8859_15, "iso8859_15"},
      {CP1250, "cp1250"},
      {CP1251, "cp1251"},
      {CP1252, "cp1252"},
      {CP1253, "cp1253"},
      {CP1254, "cp1254"},
      {CP1255, "cp1255"},
      {CP1256, "cp1256"},
      {CP1257, "cp1257"},
      {CP1258, "cp1258"},
      {KOI8_R, "koi8_r"},
      {CP852, "cp852"},
      {UTF_8, "utf-8"},
      {UCS_2, "utf-16-be"},
      {UCS_2LE, "utf-16-le"},
      {UCS_4, "utf-32-be"},
      {UCS_4LE, "utf-32-le"},
      {UTF_7, "utf-7"},
      {KOI8_U, "koi8_u"},
      {ISO_2022_JP, "iso2022_jp"},
      {GB2312, "gb2312"},
      {EUC_KR, "euc_kr"},
  };
  return codecs;
}

// --- Names ---------------------------------------------------------------------------

TEST(MimeCharNames, TheEnumerationAndTheNameTableHaveTheirSizes) {
  // The three sizes hang together: 108 members less the two without a row leave 106 named ones,
  // and 113 rows over 106 members mean that some members have several rows. Adding a member or a
  // row means changing these numbers.
  EXPECT_EQ(MimeCharCount, 108);
  EXPECT_EQ(IconvArr.size(), 113u);
  // Every member but CP895 and UTF_7mod has a row.
  std::set<TMimeChar> named;
  for (const TIconvChar& row : IconvArr) named.insert(row.Charset);
  EXPECT_EQ(named.size(), 106u);
  EXPECT_FALSE(named.count(CP895));
  EXPECT_FALSE(named.count(UTF_7mod));
}

// An unknown name, an empty one and a fragment of a name all fall back to ISO_8859_1, so that
// result alone does not show that a name was recognised. The names of CP895 and UTF_7mod must be
// resolved apart from IconvArr, which has no row for either.
TEST(MimeCharNames, NamesReadAsTheirMembers) {
  const struct {
    const char* Name;
    TMimeChar Member;
  } cases[] = {
      {"utf-8", UTF_8},
      {"latin1", ISO_8859_1},
      {"x-unknown", ISO_8859_1},
      {"", ISO_8859_1},
      {"ibm-895", CP895},
      {"Kamenicky", CP895},
      {"x-MUTF-7", UTF_7mod},
      {"UCS-4LE", UCS_4LE},
      {"us-ascii", ISO_8859_1},
      {"windows-1252", CP1252},
      {"Windows-1250", CP1250},
      {"iso-8859-15", ISO_8859_15},
      {"koi8-r", KOI8_R},
      {"UTF-7", UTF_7},
      {"ks_c_5601-1987", ISO_IR_149},
      {"gb2312", GB2312},
      {"iso-2022-jp", ISO_2022_JP},
      {"Shift_JIS", SHIFT_JIS},
      {"big5", BIG5},
      {"cp850", ISO_8859_1},
      {"UTF-16", UTF_16},
      // A whole word only: a name inside another does not count.
      {"8859", ISO_8859_1},
      {"UTF", ISO_8859_1},
      // The whole row as one name counts too.
      {"UTF-8 UTF8", UTF_8},
  };
  for (const auto& c : cases) EXPECT_EQ(GetCPFromID(c.Name), c.Member) << c.Name;
}

TEST(MimeCharNames, EveryNameOfARowLeadsToTheFirstRowHoldingIt) {
  // Each row holds its names in one string, separated by single spaces. For "UTF-8 UTF8" the first
  // turn cuts 0 to 5, the second starts at 6, finds no further space and ends at the length 10;
  // start then becomes 11 and the loop stops.
  for (size_t r = 0; r < IconvArr.size(); ++r) {
    std::string names(IconvArr[r].CharName);
    size_t start = 0;
    while (start <= names.size()) {
      const size_t end = std::min(names.find(' ', start), names.size());
      const std::string name = names.substr(start, end - start);
      // The rows are searched in order: only a name no earlier row holds
      // is sure to reach this row.
      const int first = detail::FindIconvID(name);
      // A negative index would turn into a huge one in the cast below, so the test must stop here
      // instead of merely noting the failure.
      ASSERT_GE(first, 0) << name;
      // An index below r means that an earlier row holds the same name, which is allowed; an index
      // above r would mean that the search had passed over this row.
      EXPECT_LE(first, static_cast<int>(r)) << name;
      EXPECT_EQ(GetCPFromIconvID(name), IconvArr[static_cast<size_t>(first)].Charset) << name;
      start = end + 1;
    }
  }
}

TEST(MimeCharNames, MembersAreNamedByTheFirstWordOfTheirFirstRow) {
  const struct {
    TMimeChar Member;
    const char* Name;
  } cases[] = {
      {UTF_8, "UTF-8"},
      {CP1252, "WINDOWS-1252"},
      {ISO_8859_1, "ISO-8859-1"},
      {UCS_2, "ISO-10646-UCS-2"},
      {UTF_7, "UNICODE-1-1-UTF-7"},
      {GB2312, "CN-GB"},
      {UTF_16LE, "UTF-16LE"},
      {CP895, "CP-895"},
      {UTF_7mod, "mUTF-7"},
      {CP852, "852"},
      {CP1125, "CP1125"},
      {EUC_KR, "EUC-KR"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetIDFromCP(c.Member), c.Name) << c.Name;
  // Every member's name leads back to it.
  for (int m = 0; m < MimeCharCount; ++m) {
    // The cast relies on the members being numbered without gaps from 0 to MimeCharCount - 1. The
    // round trip also fails if the first word of a member's first row stands in an earlier row of
    // another member, because the search would stop there.
    const auto member = static_cast<TMimeChar>(m);
    EXPECT_EQ(GetCPFromID(GetIDFromCP(member)), member) << GetIDFromCP(member);
  }
  // CP895 has a name of its own for messages, "CP-895", but no row to offer iconv, so the name
  // meant for iconv falls back to Latin-1. The two naming functions therefore must not be swapped.
  EXPECT_EQ(GetIconvIDFromCP(CP895), "ISO-8859-1");
}

TEST(MimeCharNames, CodePagesMapToMembers) {
  const struct {
    // Several code pages may share one member, as 1200 and 0 both give UCS_2LE. A number that is
    // not known, negative ones included, gives CP1252 and not the ISO_8859_1 that unknown names
    // give.
    int CodePage;
    TMimeChar Member;
  } cases[] = {
      {0, UCS_2LE},          {1200, UCS_2LE},     {1201, UCS_2},       {12000, UCS_4LE},      {12001, UCS_4},
      {65000, UTF_7},        {65001, UTF_8},      {437, ISO_8859_1},   {850, ISO_8859_1},     {20127, ISO_8859_1},
      {28591, ISO_8859_1},   {28592, ISO_8859_2}, {28595, ISO_8859_5}, {708, ISO_8859_6},     {28596, ISO_8859_6},
      {28597, ISO_8859_7},   {38598, ISO_8859_8}, {28599, ISO_8859_9}, {874, ISO_8859_15},    {28605, ISO_8859_15},
      {1250, CP1250},        {1251, CP1251},      {1252, CP1252},      {1253, CP1253},        {1258, CP1258},
      {20866, KOI8_R},       {21866, KOI8_U},     {895, CP895},        {737, CP737},          {869, CP869},
      {932, CP932},          {1361, CP1361},      {10000, MAC},        {10004, MACAR},        {10029, MACCE},
      {10082, MACCRO},       {20932, JIS_X0208},  {51936, GB2312},     {50222, ISO_2022_JP2}, {50225, ISO_2022_KR},
      {50229, ISO_2022_CNE}, {51932, EUC_JP},     {51949, EUC_KR},     {52936, HZ},           {54936, GB18030},
      {4242, CP1252},        {-1, CP1252},
  };
  for (const auto& c : cases) EXPECT_EQ(CPToMimeChar(c.CodePage), c.Member) << c.CodePage;
  EXPECT_EQ(GetCurCP(), CP1252);
}

TEST(MimeCharNames, ByteOrderMarks) {
  EXPECT_EQ(GetBOM(UCS_2), "\xFE\xFF");
  // The length is passed because the mark begins with zero bytes: built from the literal alone,
  // the string would end at the first of them and be empty. The same holds for the other literals
  // with zero bytes below.
  EXPECT_EQ(GetBOM(UCS_4), std::string("\x00\x00\xFE\xFF", 4));
  EXPECT_EQ(GetBOM(UTF_8), "\xEF\xBB\xBF");
  EXPECT_EQ(GetBOM(UCS_2LE), "\xFF\xFE");
  EXPECT_EQ(GetBOM(UCS_4LE), std::string("\xFF\xFE\x00\x00", 4));
  EXPECT_EQ(GetBOM(UTF_16), "");
  EXPECT_EQ(GetBOM(UTF_32LE), "");
  EXPECT_EQ(GetBOM(CP1252), "");
}

// --- Tables ------------------------------------------------------------------------

TEST(MimeCharTables, UpperHalvesMatchPythonsCodecs) {
  // The tables follow the published mappings; where this layer means an
  // older edition, the difference is listed.
  const std::map<std::pair<TMimeChar, int>, uint16_t> deliberate = {
      {{ISO_8859_7, 0xA4}, 0xFFFD},  // euro sign, added in 2003
      {{ISO_8859_7, 0xA5}, 0xFFFD},  // drachma sign, 2003
      {{ISO_8859_7, 0xAA}, 0xFFFD},  // ypogegrammeni, 2003
  };
  // The two vectors grow in step, so the row that python prints for args[m] belongs to members[m].
  // Only members up to CP852 are taken, the range whose upper halves are checked against tables.
  std::vector<std::string> args;
  std::vector<TMimeChar> members;
  for (const auto& [member, codec] : PythonCodecs())
    if (member <= CP852 && member != CP895) {
      members.push_back(member);
      args.push_back(codec);
    }
  // One line for each codec, with 128 fields of four hex digits parted by single spaces. A byte
  // that the codec leaves undefined is written as FFFD, the value the tables hold for it, so both
  // sides can be compared without a special case.
  const std::string script = R"(
import sys
for codec in sys.argv[1:]:
    row = []
    for b in range(0x80, 0x100):
        try:
            s = bytes([b]).decode(codec)
            row.append('%04X' % ord(s))
        except UnicodeDecodeError:
            row.append('FFFD')
    print(' '.join(row))
)";
  const auto rows = test::PythonOutputLines(script, args);
  ASSERT_EQ(rows.size(), members.size());
  for (size_t m = 0; m < members.size(); ++m) {
    const detail::TCharTable& table = detail::GetArray(members[m]);
    for (int b = 0x80; b < 0x100; ++b) {
      // A field and its space take five columns: byte 0xA4 is entry 36, read from column 180 for
      // four digits.
      uint16_t expected = static_cast<uint16_t>(std::stoi(rows[m].substr((b - 0x80) * 5, 4), nullptr, 16));
      if (auto d = deliberate.find({members[m], b}); d != deliberate.end()) expected = d->second;
      EXPECT_EQ(table[b - 0x80], expected) << args[m] << " byte " << b;
      // Decoding goes through the table.
      const std::string unit = detail::InternalToUcs(std::string(1, static_cast<char>(b)), members[m]);
      // InternalToUcs gives 16-bit units with the high byte first, so an entry of 0x010C is
      // expected as the bytes 01 0C. An undefined byte is not dropped either: it comes out as FF
      // FD.
      EXPECT_EQ(unit, std::string({static_cast<char>(expected >> 8), static_cast<char>(expected & 0xFF)}));
    }
  }
}

TEST(MimeCharTables, KamenickyIsTheTableOfItsCodePage) {
  // Spot checks of the rows: letters, box drawing, Greek, the last byte.
  const detail::TCharTable& t = detail::CharCP_895;
  // A table covers the upper half only, so its index is the byte less 0x80, and 0x9F is entry 31.
  // Indexing with the byte itself would run past the 128 entries.
  EXPECT_EQ(t[0x80 - 0x80], 0x010C);
  EXPECT_EQ(t[0x9F - 0x80], 0x0165);
  EXPECT_EQ(t[0xB3 - 0x80], 0x2502);
  EXPECT_EQ(t[0xE0 - 0x80], 0x03B1);
  EXPECT_EQ(t[0xFF - 0x80], 0x00A0);
  EXPECT_EQ(Internal("\x87\xA8\xE0", CP895, UTF_8), "\xC4\x8D\xC5\xA1\xCE\xB1");  // č š α
  EXPECT_EQ(Internal("\xC4\x8D\xC5\xA1\xCE\xB1", UTF_8, CP895), "\x87\xA8\xE0");
}

TEST(MimeCharTables, MembersWithoutATableAreSingleBytesOfLatin1) {
  // Addresses are compared, not contents: these members must get the very Latin-1 table and not a
  // copy of it.
  EXPECT_EQ(&detail::GetArray(ISO_2022_JP), &detail::CharISO_8859_1);
  EXPECT_EQ(&detail::GetArray(UTF_16), &detail::CharISO_8859_1);
  EXPECT_EQ(Internal("\xE9", UTF_16, UTF_8), "\xC3\xA9");
  // The three bytes are one character in UTF-8, hence one '_' and not three. Without iconv EUC_JP
  // is treated as Latin-1, which has no place for it.
  EXPECT_EQ(Internal("\xE6\x97\xA5", UTF_8, EUC_JP), "_");
}

TEST(MimeCharTables, IconvAgreesWithTheTablesWhereItKnowsTheCharset) {
  // glibc's iconv is the second oracle of the tables: every byte it decodes
  // decodes the same. Its ISO 8859-7 is the 2003 edition (three more
  // signs), and bytes a charset leaves unassigned it skips.
  std::vector<std::string> disagreements;
  for (int m = 0; m <= CP852; ++m) {
    const auto member = static_cast<TMimeChar>(m);
    if (member == CP895) continue;  // unknown to iconv
    // Every byte on a line of its own: a skipped byte leaves its line empty.
    std::string input;
    // The newline after each byte ties an output to its input: with -c iconv drops what it cannot
    // decode, and without separators all later bytes would shift by one.
    for (int b = 0x80; b < 0x100; ++b) input += {static_cast<char>(b), '\n'};
    const std::string output =
        test::RunShell("iconv -c -f " + GetIDFromCP(member) + " -t UCS-2BE 2>/dev/null", test::WithInput(input)).Output;
    // The output is walked in units of two bytes, and each newline unit opens a new piece. The 128
    // newlines on top of the first piece make 129, the last of them empty; any other number means
    // that the pieces no longer line up with the bytes.
    std::vector<std::string> decoded(1);
    for (size_t n = 0; n + 2 <= output.size(); n += 2) {
      if (output.compare(n, 2, std::string("\x00\n", 2)) == 0)
        decoded.emplace_back();
      else
        decoded.back() += output.substr(n, 2);
    }
    ASSERT_EQ(decoded.size(), 129u) << GetIDFromCP(member);
    for (int b = 0x80; b < 0x100; ++b) {
      const std::string& viaIconv = decoded[static_cast<size_t>(b - 0x80)];
      const uint16_t table = detail::GetArray(member)[b - 0x80];
      // Both sides agree that the byte is unassigned: iconv wrote nothing and the table says
      // U+FFFD. If only one of them says so, the comparison below records it.
      if (viaIconv.empty() && table == 0xFFFD) continue;
      if (viaIconv != std::string({static_cast<char>(table >> 8), static_cast<char>(table & 0xFF)}))
        disagreements.push_back(GetIDFromCP(member) + ":" + ToHex(std::string(1, static_cast<char>(b))) + "=" +
                                ToHex(viaIconv));
    }
  }
  // Each entry reads as charset, byte, and the unit iconv gave: byte A4 of ISO-8859-7 is U+20AC to
  // iconv. The three are the bytes listed as deliberate differences in the python comparison, and
  // comparing the whole list also catches a difference that disappears.
  const std::vector<std::string> expected = {"ISO-8859-7:a4=20ac", "ISO-8859-7:a5=20af", "ISO-8859-7:aa=037a"};
  EXPECT_EQ(disagreements, expected);
}

// --- Conversions ---------------------------------------------------------------------

// Texts in UTF-8: Portuguese, with the typographic signs of Windows-1252, and
// mixed scripts.
const std::vector<std::string>& Corpus() {
  // All these texts stay within U+FFFF. Above it the two paths part, as the internal one keeps the
  // low 16 bits in UCS_2 and iconv drops the character, so one expected value could not serve
  // both.
  static const std::vector<std::string> corpus = {
      "Nota fiscal emitida",
      "Ação, coração, pão e feijão às 10h: R$ 1.234,56",
      "Nota fiscal nº 123 – série 1; emitente: José da Conceição Ltda. “Obrigado” — até €50 ‰",
      "Crème brûlée, Straße, Ærø, Œuvre, ÿ",
      "Ελληνικά και Русский текст, עברית",
      "日本語のテキスト、中文、한국어",
      "tabs\tand\r\nline breaks\n+plus+ &amp; ~tilde~",
  };
  return corpus;
}

// Python's bytes of a text in a codec, or '-' when it cannot hold it.
std::map<std::pair<std::string, std::string>, std::string> PythonEncodings(const std::vector<std::string>& codecs,
                                                                           const std::string& errors) {
  // The error mode goes first and the texts follow in hexadecimal, which keeps line breaks and
  // letters outside ASCII intact on the command line and gives one argument per text.
  std::vector<std::string> args = {errors};
  for (const std::string& text : Corpus()) args.push_back(ToHex(text));
  // Python may report a whole run of unencodable characters in a single error, so the handler
  // repeats '_' by the length of the run; a single '_' would shorten the text. The codec names are
  // spliced in as one string that the script splits again, so none may hold a space or a quote.
  const std::string script = R"(
import codecs, sys
codecs.register_error('underscore', lambda e: ('_' * (e.end - e.start), e.end))
errors = sys.argv[1]
for text in sys.argv[2:]:
    s = bytes.fromhex(text).decode('utf-8')
    for codec in ')" + [&] {
    std::string joined;
    for (const std::string& c : codecs) joined += (joined.empty() ? "" : " ") + c;
    return joined;
  }() + R"('.split():
        try:
            print(s.encode(codec, errors).hex())
        except UnicodeEncodeError:
            print('-')
)";
  const auto lines = test::PythonOutputLines(script, args);
  std::map<std::pair<std::string, std::string>, std::string> out;
  size_t n = 0;
  for (const std::string& text : Corpus())
    for (const std::string& codec : codecs) out[{text, codec}] = n < lines.size() ? lines[n++] : "?";
  return out;
}

// A member together with the name under which python encodes the same charset, so that one entry
// drives both sides of a comparison.
struct Target {
  TMimeChar Member;
  std::string Codec;
};

// The order matters: two tests take the entries from 1 up to, but not including, 8 as the
// single-byte targets, here CP1252 to CP1251. A new single-byte target must go inside that range
// and the bounds must grow with it, while Unicode targets stay outside.
const std::vector<Target>& Targets() {
  static const std::vector<Target> targets = {
      {UTF_8, "utf-8"},          {CP1252, "cp1252"},          {ISO_8859_1, "latin-1"},
      {ISO_8859_2, "iso8859_2"}, {ISO_8859_15, "iso8859_15"}, {ISO_8859_5, "iso8859_5"},
      {KOI8_R, "koi8_r"},        {CP1251, "cp1251"},          {UCS_2, "utf-16-be"},
      {UCS_2LE, "utf-16-le"},    {UCS_4, "utf-32-be"},        {UCS_4LE, "utf-32-le"},
  };
  return targets;
}

std::vector<std::string> Codecs() {
  std::vector<std::string> codecs;
  for (const Target& t : Targets()) codecs.push_back(t.Codec);
  return codecs;
}

TEST(MimeCharConversion, TextsATargetCanHoldConvertAsPythonDoesOnBothPaths) {
  const auto strict = PythonEncodings(Codecs(), "strict");
  int compared = 0;
  for (const std::string& text : Corpus())
    for (const Target& t : Targets()) {
      const std::string expected = strict.at({text, t.Codec});
      if (expected == "-") continue;
      ++compared;
      EXPECT_EQ(ToHex(Internal(text, UTF_8, t.Member)), expected) << t.Codec << ": " << text;
      EXPECT_EQ(ToHex(CharsetConversion(text, UTF_8, t.Member)), expected) << t.Codec << ": " << text;
      // And back.
      EXPECT_EQ(Internal(FromHex(expected), t.Member, UTF_8), text) << t.Codec << ": " << text;
      EXPECT_EQ(CharsetConversion(FromHex(expected), t.Member, UTF_8), text) << t.Codec << ": " << text;
    }
  // Guards against a test that passes because it skipped nearly everything. The five Unicode
  // targets hold all seven texts, which makes 35, and the two ASCII texts in the seven single-byte
  // targets add 14, so 49 comparisons are certain before any accented text counts.
  EXPECT_GT(compared, 40);
}

TEST(MimeCharConversion, InternallyWhatATargetCannotHoldBecomesAnUnderscoreOrNothing) {
  // One '_' per character the single-byte target lacks (python with an
  // error handler writing '_'); nothing at all without transliteration.
  const std::vector<Target> singleByte(Targets().begin() + 1, Targets().begin() + 8);
  std::vector<std::string> codecs;
  for (const Target& t : singleByte) codecs.push_back(t.Codec);
  // Two runs of the oracle, one for each setting of Translit: the handler that writes '_' answers
  // for true, and python's "ignore" for false.
  const auto underscore = PythonEncodings(codecs, "underscore");
  const auto ignore = PythonEncodings(codecs, "ignore");
  for (const std::string& text : Corpus())
    for (const Target& t : singleByte) {
      EXPECT_EQ(ToHex(Internal(text, UTF_8, t.Member)), underscore.at({text, t.Codec})) << t.Codec << ": " << text;
      EXPECT_EQ(ToHex(Internal(text, UTF_8, t.Member, false)), ignore.at({text, t.Codec})) << t.Codec << ": " << text;
    }
}

TEST(MimeCharConversion, ThroughIconvWhatATargetCannotHoldIsTransliteratedAsIconvDoes) {
  for (const std::string& text : Corpus())
    for (const Target& t : std::vector<Target>(Targets().begin() + 1, Targets().begin() + 8)) {
      // The target is named to the program by the same GetIDFromCP. Only the output is compared
      // and the exit status is left aside, as iconv can report failure for characters it skipped
      // although the rest was written.
      const std::string expected =
          test::RunShell("iconv -f UTF-8 -t '" + GetIDFromCP(t.Member) + "//IGNORE//TRANSLIT' 2>/dev/null",
                         [&] {
                           test::RunOptions o = test::WithInput(text);
                           // Transliteration in glibc depends on the locale, so it is fixed here;
                           // otherwise the expected text would change with the environment of
                           // whoever runs the test.
                           o.Environment = {"LC_ALL=C.UTF-8"};
                           return o;
                         }())
              .Output;
      EXPECT_EQ(ToHex(CharsetConversion(text, UTF_8, t.Member)), ToHex(expected)) << t.Codec << ": " << text;
    }
}

TEST(MimeCharConversion, ThePartsOwnExamplesWithoutIconv) {
  const std::string acao = test::Local("Ação");
  EXPECT_EQ(Internal(acao, CP1252, UTF_8), "A\xC3\xA7\xC3\xA3o");
  // ç is 0xE7 in ISO 8859-2; ã is not there.
  EXPECT_EQ(Internal("A\xC3\xA7\xC3\xA3o", UTF_8, ISO_8859_2), "A\xE7_o");
  // With Translit off the missing ã leaves no trace, so the result is one byte shorter than above.
  EXPECT_EQ(Internal("A\xC3\xA7\xC3\xA3o", UTF_8, ISO_8859_2, false), "A\xE7o");
  // A byte-order mark is honoured and dropped wherever it stands.
  EXPECT_EQ(detail::InternalToUcs(std::string("\xFF\xFE\x41\x00", 4), UCS_2LE), std::string("\x00\x41", 2));
  // The mark outranks the order of the charset asked for: UCS_2 is read high byte first, yet after
  // FF FE the bytes 41 00 are U+0041 and not U+4100.
  EXPECT_EQ(detail::InternalToUcs(std::string("\xFF\xFE\x41\x00", 4), UCS_2), std::string("\x00\x41", 2));
  EXPECT_EQ(detail::InternalToUcs(std::string("\x00\x41\xFE\xFF\x00\x42", 6), UCS_2),
            std::string("\x00\x41\x00\x42", 4));
  EXPECT_EQ(detail::InternalToUcs(std::string("\x00\x00\xFE\xFF\x00\x00\x00\x43", 8), UCS_4),
            std::string("\x00\x43", 2));
  // Above U+FFFF only the low 16 bits remain (iconv drops such characters).
  EXPECT_EQ(detail::InternalToUcs(std::string("\x00\x01\xF6\x00", 4), UCS_4), std::string("\xF6\x00", 2));
  // The four bytes are U+1F600, whose low 16 bits are F600, so a different character comes out and
  // not a surrogate pair.
  EXPECT_EQ(Internal("\xF0\x9F\x98\x80", UTF_8, UCS_2), std::string("\xF6\x00", 2));
  EXPECT_EQ(CharsetConversion("a\xF0\x9F\x98\x80", UTF_8, UCS_2), std::string("\x00\x61", 2));
  // A unit the remaining bytes cannot fill reads as zero.
  EXPECT_EQ(detail::InternalToUcs(std::string("\x00\x41\x42", 3), UCS_2), std::string("\x00\x41\x00\x00", 4));
  // UTF-7.
  EXPECT_EQ(Internal("Hi +AOk-!", UTF_7, CP1252), "Hi \xE9!");
  EXPECT_EQ(Internal("+-", UTF_7, CP1252), "+");
  EXPECT_EQ(Internal("a+b", CP1252, UTF_7), "a+-b");
  // The 16 bits of U+00E9 are filled up with two zero bits to 18 and cut into 000000, 001110 and
  // 100100, that is 0, 14 and 36, which base64 writes as A, O and k.
  EXPECT_EQ(Internal("\xE9", CP1252, UTF_7), "+AOk-");
}

TEST(MimeCharConversion, OneCharsetToItselfIsTheSameBytesUnlessATableTransformsIt) {
  const std::string text = test::Local("ação, pão");
  EXPECT_EQ(CharsetConversion(text, CP1252, CP1252), text);
  EXPECT_EQ(Internal(text, CP1252, CP1252), text);
  // Pairs of a unit and its replacement: ç becomes c and ã becomes a. The table is also what makes
  // a conversion from a charset to itself do any work.
  const uint16_t plainLetters[] = {0x00E7, 0x0063, 0x00E3, 0x0061};
  EXPECT_EQ(CharsetConversionEx(text, CP1252, CP1252, plainLetters), "acao, pao");
  EXPECT_EQ(detail::ConvertCharset(text, CP1252, CP1252, plainLetters, true, false), "acao, pao");
  // A table with one word transforms nothing.
  const uint16_t single[] = {0x00E7};
  EXPECT_EQ(CharsetConversionEx(text, CP1252, CP1252, single), text);
  EXPECT_EQ(detail::ReplaceUnicode(0x00E3, plainLetters), 0x0061);
  // 0x0063 stands in the table only as a replacement. A search through every word, instead of
  // every second one, would find it there and turn c into ã.
  EXPECT_EQ(detail::ReplaceUnicode(0x0063, plainLetters), 0x0063);
}

TEST(MimeCharConversion, StatefulTargetsEndInTheirInitialState) {
  // ISO-2022-JP text must shift back to ASCII at its end ("ESC ( B"), or a
  // reader takes what follows it for kanji.
  const std::string text = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本
  const std::string encoded = CharsetConversion(text, UTF_8, ISO_2022_JP);
  EXPECT_EQ(ToHex(encoded), test::Python("import sys; print(bytes.fromhex(sys.argv[1]).decode().encode("
                                         "'iso2022_jp').hex(), end='')",
                                         {ToHex(text)}));
  EXPECT_EQ(encoded.substr(encoded.size() - 3), "\x1B(B");
  // Unit by unit (a transform table), every piece is whole by itself.
  const uint16_t none[] = {0x0041, 0x0042};
  // The table touches only the letter A, which the text lacks, but its presence makes the
  // conversion go unit by unit. Each kanji may then carry its own shift sequences, so the decoded
  // text is compared and not the bytes.
  const std::string pieces = CharsetConversionEx(text, UTF_8, ISO_2022_JP, none);
  EXPECT_EQ(test::Python("import sys; print(bytes.fromhex(sys.argv[1]).decode('iso2022_jp'), end='')", {ToHex(pieces)}),
            text);
}

TEST(MimeCharConversion, IconvIsBoundOnceAndCanBeUnboundAndBoundAgain) {
  EXPECT_TRUE(InitIconvInterface());
  EXPECT_TRUE(IsIconvloaded());
  iconv_t descriptor = WendoIconvOpen("UTF-8", "ISO-8859-1");
  ASSERT_NE(descriptor, IconvNone);
  std::string out;
  // The result follows the length of the input, 3 bytes, and not the 5 bytes written to out.
  EXPECT_EQ(WendoIconv(descriptor, "\xE9t\xE9", out), 3);
  EXPECT_EQ(out, "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(WendoIconvClose(descriptor), 0);
  // Closing also resets the caller's variable to IconvNone, which is why the second close below
  // can return 0 instead of releasing the same descriptor twice.
  EXPECT_EQ(descriptor, IconvNone);
  EXPECT_EQ(WendoIconvClose(descriptor), 0);
  EXPECT_EQ(WendoIconvOpen("NO-SUCH-CHARSET", "UTF-8"), IconvNone);

  EXPECT_TRUE(DestroyIconvInterface());
  EXPECT_FALSE(IsIconvloaded());
  // The variable out still holds the text of the earlier conversion, so finding it empty
  // afterwards shows that a call without iconv clears it and leaves no stale result behind.
  EXPECT_EQ(WendoIconv(descriptor, "abc", out), 0);
  EXPECT_EQ(out, "");
  // The next conversion binds it again.
  EXPECT_EQ(CharsetConversion("\xE9", ISO_8859_1, UTF_8), "\xC3\xA9");
  EXPECT_TRUE(IsIconvloaded());
}

TEST(MimeCharConversion, IconvOutputIsWholeWhateverItsLength) {
  // A byte-order mark and four bytes a character: more than four times the
  // input, which is what the output buffer starts with.
  iconv_t descriptor = WendoIconvOpen("UTF-32", "ISO-8859-1");
  ASSERT_NE(descriptor, IconvNone);
  std::string out;
  EXPECT_EQ(WendoIconv(descriptor, "ab", out), 2);
  WendoIconvClose(descriptor);
  EXPECT_EQ(ToHex(out), ToHex(test::Shell("printf ab | iconv -f ISO-8859-1 -t UTF-32")));
  // Four bytes for the mark and four for each of the two letters make 12, where a buffer of four
  // times the input has room for 8. The conversion must therefore go on after the buffer has
  // filled up.
  EXPECT_EQ(out.size(), 12u);

  // Transliteration follows C.UTF-8, whatever the user's locale.
  std::string units;
  // Each unit is two bytes and turns into six characters of Latin-1, so 400 bytes go in and 1200
  // come out, a long run of transliterations in one call.
  for (int n = 0; n < 200; ++n) units += "\x33\xAF";  // ㎯ -> "rad/s²"
  descriptor = WendoIconvOpenTranslit("ISO-8859-1", "UCS-2BE");
  ASSERT_NE(descriptor, IconvNone);
  EXPECT_EQ(WendoIconv(descriptor, units, out), 400);
  WendoIconvClose(descriptor);
  std::string expected;
  for (int n = 0; n < 200; ++n) expected += "rad/s\xB2";
  EXPECT_EQ(out, expected);
}

// The two results tell the paths apart: internally ISO_2022_JP has no table of its own and yields
// '_', where iconv writes kanji with shift sequences, and ã is missing from ISO_8859_2. The child
// exits with 0 only if both match, and its flag dies with it.
TEST(MimeCharConversion, DisablingIconvKeepsEveryConversionOnTheInternalPath) {
  // The flag is process-wide and never cleared: it is set in a child process.
  EXPECT_EXIT(
      {
        DisableIconv = true;
        const bool internal = CharsetConversion("\xE6\x97\xA5", UTF_8, ISO_2022_JP) == "_" &&
                              CharsetConversion("\xC3\xA7\xC3\xA3", UTF_8, ISO_8859_2) == "\xE7_";
        std::exit(internal ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Here iconv still serves.
  EXPECT_EQ(CharsetConversion("\xE6\x97\xA5", UTF_8, ISO_2022_JP), "\x1B$BF|\x1B(B");
}

// --- Unicode codecs --------------------------------------------------------------------

TEST(MimeCharCodecs, Utf7AsTheRfcWritesIt) {
  // RFC 2152's examples, then python3's UTF-7 both ways.
  const struct {
    const char* Utf7;
    const char* Utf8;
  } rfc[] = {
      {"A+ImIDkQ.", "A\xE2\x89\xA2\xCE\x91."},
      {"Hi Mom -+Jjo--!", "Hi Mom -\xE2\x98\xBA-!"},
      {"+ZeVnLIqe-", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"Item 3 is +AKM-1.",
       "Item 3 is \xC2\xA3"
       "1."},
  };
  for (const auto& c : rfc) EXPECT_EQ(Internal(c.Utf7, UTF_7, UTF_8), c.Utf8) << c.Utf7;
  EXPECT_EQ(Internal("Hi Mom -\xE2\x98\xBA-!", UTF_8, UTF_7), "Hi Mom -+Jjo--!");
  // The writer closes a run with '-' even before a character that would end it anyway, so the text
  // differs from the first example above, though both read the same.
  EXPECT_EQ(Internal("A\xE2\x89\xA2\xCE\x91.", UTF_8, UTF_7), "A+ImIDkQ-.");

  const std::string script = R"(
import sys
for h in sys.argv[1:]:
    s = bytes.fromhex(h).decode('utf-8')
    print(s.encode('utf-7').hex())
)";
  std::vector<std::string> args;
  std::vector<std::string> texts;
  for (const std::string& text : Corpus()) {
    // In UTF-8 a byte from F0 up leads a sequence of four bytes, a character above U+FFFF. A
    // corpus text with one would be left out here, because the internal path keeps only 16 bits of
    // it.
    bool bmp = true;
    for (unsigned char c : text) bmp = bmp && c < 0xF0;
    if (!bmp) continue;
    texts.push_back(text);
    args.push_back(ToHex(text));
  }
  const auto pythonUtf7 = test::PythonOutputLines(script, args);
  ASSERT_EQ(pythonUtf7.size(), texts.size());
  const std::string decode = R"(
import sys
print(bytes.fromhex(sys.argv[1]).decode('utf-7').encode('utf-8').hex(), end='')
)";
  for (size_t n = 0; n < texts.size(); ++n) {
    EXPECT_EQ(Internal(FromHex(pythonUtf7[n]), UTF_7, UTF_8), texts[n]);
    EXPECT_EQ(CharsetConversion(FromHex(pythonUtf7[n]), UTF_7, UTF_8), texts[n]);
    // What the internal path writes is judged by letting python read it back, not by comparing
    // bytes: UTF-7 lets an encoder choose which signs to write directly, so two correct results
    // may differ.
    EXPECT_EQ(test::Python(decode, {ToHex(Internal(texts[n], UTF_8, UTF_7))}), ToHex(texts[n]));
  }
}

TEST(MimeCharCodecs, ModifiedUtf7AsMailboxNamesWriteIt) {
  // RFC 3501's example: '&' shifts, ',' stands for '/', "&-" is '&'.
  const std::string name = "~peter/mail/\xE5\x8F\xB0\xE5\x8C\x97/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
  EXPECT_EQ(Internal(name, UTF_8, UTF_7mod), "~peter/mail/&U,BTFw-/&ZeVnLIqe-");
  EXPECT_EQ(Internal("~peter/mail/&U,BTFw-/&ZeVnLIqe-", UTF_7mod, UTF_8), name);
  // UTF_7mod has no row in the table of iconv names, yet the public conversion must handle it in
  // both directions. A plain '&' has to be written as "&-", or a reader would take it for the
  // start of a shifted run.
  EXPECT_EQ(CharsetConversion("Tom & Jerry", CP1252, UTF_7mod), "Tom &- Jerry");
  EXPECT_EQ(CharsetConversion("Tom &- Jerry", UTF_7mod, CP1252), "Tom & Jerry");
  EXPECT_EQ(GetCPFromID(GetIDFromCP(UTF_7mod)), UTF_7mod);
}

// Whether a run counts depends on its whole bytes: "AB" carries 12 bits, one byte, which is half a
// unit, so the shift sign and the letters stay as text; "AOk" carries 18 bits, two bytes, one
// unit. The closing '-' is consumed in both cases, which is why "+AB-x" gives "+ABx".
TEST(MimeCharCodecs, Utf7RunsThatAreNoBase64StayAsWritten) {
  // An odd number of bytes: the run is taken literally; '=' and characters
  // outside the alphabet end a run without being consumed.
  EXPECT_EQ(detail::UTF7toUCS2("+AB-x", false), std::string("\x00+\x00"
                                                            "A\x00"
                                                            "B\x00x",
                                                            8));
  EXPECT_EQ(detail::UTF7toUCS2("+AOk=", false), std::string("\x00\xE9\x00=", 4));
  EXPECT_EQ(detail::UTF7toUCS2("+", false), std::string("\x00+", 2));
  EXPECT_EQ(detail::UTF7toUCS2("&AOk-", true), std::string("\x00\xE9", 2));
  // The comma is a letter of the modified alphabet, so the run is four characters, 24 bits or
  // three bytes, an odd number. The expected text is the shift sign and those four characters,
  // without the '-'.
  EXPECT_EQ(detail::UTF7toUCS2("&AOk,-", true), std::string("\x00&\x00"
                                                            "A\x00O\x00k\x00,",
                                                            10));
}

TEST(MimeCharCodecs, Utf8DecodingIsLenient) {
  // Units come out as four bytes, high byte first. Each continuation shifts the value by six bits
  // and adds its own: C3 A9 gives E9, and one more A9 makes E9 * 64 + 29 hex = 3A69.
  const auto units = [](std::string_view bytes) { return ToHex(detail::UTF8toUCS4(bytes)); };
  EXPECT_EQ(units("A\xC3\xA9"), "00000041000000e9");
  EXPECT_EQ(units("\xF0\x9F\x98\x80"), "0001f600");
  // A stray continuation byte leads an empty sequence, and takes the bytes
  // after it.
  EXPECT_EQ(units("\x80"), "00000000");
  // The literal is split because A is a hexadecimal digit: written together, the compiler would
  // read it as part of the escape. The FF contributes an empty unit of its own and the letter
  // survives.
  EXPECT_EQ(units("\xFF"
                  "A"),
            "0000000000000041");
  // A lead byte without its continuation keeps its payload bits.
  EXPECT_EQ(units("\xC3"), "00000003");
  // Overlong forms are read, not refused.
  EXPECT_EQ(units("\xC0\xAF"), "0000002f");
  // Continuations are taken without a limit.
  EXPECT_EQ(units("\xC3\xA9\xA9"), ToHex(std::string("\x00\x00\x3A\x69", 4)));
  EXPECT_EQ(ToHex(detail::UCS4toUTF8(std::string("\x00\x00\x00\x41\x00\x00\x00\xE9\x00\x01\xF6\x00", 12))),
            "41c3a9f09f9880");
  // The largest 31-bit value takes the old form of six bytes, one bit in the lead byte and six in
  // each of the five after it. The writer does not stop at the limit of Unicode, 10FFFF.
  EXPECT_EQ(ToHex(detail::UCS4toUTF8(std::string("\x7F\xFF\xFF\xFF", 4))), "fdbfbfbfbfbf");
  // A partial unit at the end is ignored.
  EXPECT_EQ(detail::UCS4toUTF8(std::string("\x00\x00\x00\x41\x00", 5)), "A");
}

TEST(MimeCharCodecs, UnitsAreReadAndWrittenInEitherOrder) {
  EXPECT_EQ(detail::ReadMulti("\x12\x34\x56\x78", 0, 4, false), 0x12345678u);
  EXPECT_EQ(detail::ReadMulti("\x12\x34\x56\x78", 0, 4, true), 0x78563412u);
  EXPECT_EQ(detail::ReadMulti("\x12\x34\x56\x78", 2, 2, false), 0x5678u);
  // Only one byte is left at position 2, and the result is zero rather than a half-read 0x56.
  // InternalToUcs shows the same for an odd byte at the end of UCS_2 text.
  EXPECT_EQ(detail::ReadMulti("\x12\x34\x56", 2, 2, false), 0u);
  std::string out;
  // WriteMulti appends, so the second call adds its four bytes after the two of the first; the
  // last argument puts the low byte first when true, as in ReadMulti.
  detail::WriteMulti(out, 0x1234, 2, true);
  detail::WriteMulti(out, 0x41, 4, false);
  EXPECT_EQ(out, std::string("\x34\x12\x00\x00\x00\x41", 6));
}

// --- Choosing a charset ----------------------------------------------------------------

TEST(MimeCharIdeal, TheFirstCandidateThatCarriesTheTextWins) {
  // python3 names the first candidate whose round trip is exact (it has no
  // EUC-TW, which comes after GB2312 and before EUC-KR; none of these texts
  // reaches it).
  const struct {
    const char* Utf8;
    TMimeChar From;
  } cases[] = {
      {"Plain ASCII text", CP1252}, {"Ação e coração", CP1252}, {"Crème brûlée ½", CP1252}, {"Русский текст", CP1251},
      {"Ελληνικά", CP1253},         {"Ελληνικά", UTF_8},        {"Українська ґ", UTF_8},    {"日本語のテキスト", UTF_8},
      {"中文简体", UTF_8},          {"한국어", UTF_8},
  };
  // The list must follow the order of IdealCharsets, since the answer is the first match. For the
  // Ukrainian text ISO 8859-5 lacks ґ and KOI8-R lacks it too, so KOI8-U is named. The else branch
  // prints "none", which keeps one line for each text.
  const std::string script = R"(
import sys
order = ['latin-1', 'iso8859_2', 'iso8859_3', 'iso8859_4', 'iso8859_5', 'iso8859_6', 'iso8859_7', 'iso8859_8',
         'iso8859_9', 'iso8859_10', 'koi8_r', 'koi8_u', 'iso2022_jp', 'gb2312', 'euc_kr']
for h in sys.argv[1:]:
    s = bytes.fromhex(h).decode('utf-8')
    for codec in order:
        try:
            if s.encode(codec).decode(codec) == s:
                print(codec)
                break
        except UnicodeError:
            pass
    else:
        print('none')
)";
  std::vector<std::string> args;
  for (const auto& c : cases) args.push_back(ToHex(c.Utf8));
  const auto answers = test::PythonOutputLines(script, args);
  ASSERT_EQ(answers.size(), std::size(cases));
  for (size_t n = 0; n < answers.size(); ++n) {
    // The literals are UTF-8, so a text meant to arrive in another charset is first brought into
    // it. The internal path does this to keep the preparation independent of iconv.
    const std::string text =
        cases[n].From == UTF_8 ? std::string(cases[n].Utf8) : Internal(cases[n].Utf8, UTF_8, cases[n].From);
    const TMimeChar chosen = IdealCharsetCoding(text, cases[n].From, IdealCharsets);
    // A chosen member that python has no codec for stays "?", which no answer equals, so such a
    // choice fails the comparison instead of passing unnoticed.
    std::string codec = "?";
    for (const auto& [member, name] : PythonCodecs())
      if (member == chosen) codec = name;
    EXPECT_EQ(codec, answers[n]) << cases[n].Utf8;
  }
}

TEST(MimeCharIdeal, TraditionalChineseFallsToEucTw) {
  // Characters the candidates before EUC-TW lack (python3 says so), and
  // that glibc's iconv program holds in EUC-TW.
  const std::string text = "\xE5\xA6\xB3\xE5\x97\x8E";  // 妳嗎
  // The script prints the name of any codec that can hold the text, so empty output means that
  // every earlier candidate fails. EUC-KR is left out because it comes after EUC-TW and cannot win
  // against it.
  EXPECT_EQ(test::Python(R"(
import sys
s = bytes.fromhex(sys.argv[1]).decode()
for codec in ['latin-1', 'iso8859_2', 'iso8859_3', 'iso8859_4', 'iso8859_5', 'iso8859_6', 'iso8859_7', 'iso8859_8',
              'iso8859_9', 'iso8859_10', 'koi8_r', 'koi8_u', 'iso2022_jp', 'gb2312']:
    try:
        s.encode(codec)
        print(codec)
    except UnicodeError:
        pass
)",
                         {ToHex(text)}),
            "");
  // Run without -c, iconv fails on a character the target lacks, so a status of 0 shows that both
  // characters have a place in EUC-TW.
  EXPECT_EQ(test::RunShell("iconv -f UTF-8 -t EUC-TW >/dev/null 2>&1", test::WithInput(text)).ExitStatus, 0);
  EXPECT_EQ(IdealCharsetCoding(text, UTF_8, IdealCharsets), EUC_TW);
}

TEST(MimeCharIdeal, OnlyTheFirstKilobyteCountsAndTheLongestRoundTripWinsOtherwise) {
  // Cyrillic after the first 1024 bytes does not count.
  const std::string text = std::string(1024, 'a') + "\xD0\x96";
  // The text is 1026 bytes long, and the two of Ж lie just beyond the cut. What is left is plain
  // ASCII, which the first candidate carries exactly.
  EXPECT_EQ(IdealCharsetCoding(text, UTF_8, IdealCharsets), ISO_8859_1);
  // Latin and Cyrillic together: no candidate is exact; the one keeping most
  // bytes wins, the earliest among equals.
  const std::string mixed = "\xC3\xA7\xC3\xA7\xC3\xA7 \xD0\x96";  // ççç Ж
  EXPECT_EQ(IdealCharsetCoding(mixed, UTF_8, IdealCharsets), ISO_8859_1);
  // With only Cyrillic candidates both keep Ж and lose the three ç, so they tie and the earlier
  // one is taken.
  EXPECT_EQ(IdealCharsetCoding(mixed, UTF_8, TMimeSetChar{ISO_8859_5, KOI8_R}), ISO_8859_5);
  // With no candidates at all the answer is still a usable charset, ISO_8859_1, the same fallback
  // as for unknown names.
  EXPECT_EQ(IdealCharsetCoding("abc", UTF_8, TMimeSetChar{}), ISO_8859_1);
}

}  // namespace
}  // namespace quil
