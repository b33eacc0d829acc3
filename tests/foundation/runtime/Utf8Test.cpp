#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Utf8.h"
#include "tests/common/Oracle.h"

using namespace quil;

TEST(Utf8, CountsCharactersNotBytes) {
  EXPECT_EQ(Length("Ação"), 4);
  EXPECT_EQ(Copy("Ação Ñ", 2, 3), "ção");
  EXPECT_EQ(Copy("abc", 0, 2), "ab");
  EXPECT_EQ(Copy("abc", 3, 10), "c");
  EXPECT_EQ(Copy("abc", 4, 1), "");
  EXPECT_EQ(Pos("ç", "Ação"), 2);
  EXPECT_EQ(Pos("o", "Ação"), 4);
  EXPECT_EQ(Pos("a", "banana", 3), 4);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(RightStr("Ação", 2), "ão");
}

TEST(Utf8, InvalidBytesSurviveARoundTrip) {
  const std::string bad =
      "a\xE7\xFF"
      "b";
  EXPECT_FALSE(IsValidUtf8(bad));
  EXPECT_EQ(Length(bad), 4);
  EXPECT_EQ(U32ToUtf8(Utf8ToU32(bad)), bad);
  EXPECT_EQ(Copy(bad, 2, 2), "\xE7\xFF");
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));         // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));     // surrogate
  EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80"));  // U+1F600
}

TEST(Utf8, TrimAndCase) {
  EXPECT_EQ(Trim(" \t\r\nab c\x01 "), "ab c");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
  EXPECT_EQ(UpperCase("ação"), "AçãO");
  EXPECT_EQ(AnsiUpperCase("ação ÿ"), "AÇÃO Ÿ");
  EXPECT_EQ(AnsiLowerCase("AÇÃO"), "ação");
  EXPECT_TRUE(AnsiSameText("AçÃo", "aÇão"));
  EXPECT_FALSE(SameText("Ç", "ç"));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
}

namespace {

// Texts of up to MaxPieces pieces, drawn at random from Pieces.
class RandomTexts {
public:
  RandomTexts(std::vector<std::string> Pieces, unsigned Seed, size_t MaxPieces)
      : FPieces(std::move(Pieces)), FRandom(Seed), FPick(0, FPieces.size() - 1), FLength(0, MaxPieces) {}
  std::string operator()() {
    std::string s;
    for (size_t n = FLength(FRandom); n > 0; --n) s += FPieces[FPick(FRandom)];
    return s;
  }

private:
  std::vector<std::string> FPieces;
  std::mt19937 FRandom;
  std::uniform_int_distribution<size_t> FPick, FLength;
};

}  // namespace

// Upper-cased UTF-8 bytes order as their code points do, so comparing the
// upper-cased copies is a second road to the same answer, whether the two
// texts part within their ASCII runs or after them.
TEST(Utf8, CaseInsensitiveComparisonAgreesWithComparingUpperCasedCopies) {
  RandomTexts text({"a", "Z", "z", "0", "_", "ç", "Ç", "ã", "ÿ", "Ÿ", "€", "é", "É", ""}, 7, 5);
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (int i = 0; i < 20000; ++i) {
    // Half the pairs share a beginning; they may then part inside a
    // character (ç and ã have the same first byte).
    const std::string common = i % 2 ? text() : std::string();
    const std::string a = common + text(), b = (i % 3 == 0) ? a + text() : common + text();
    EXPECT_EQ(sign(AnsiCompareText(a, b)), sign(AnsiUpperCase(a).compare(AnsiUpperCase(b)))) << a << " | " << b;
    EXPECT_EQ(AnsiSameText(a, b), AnsiUpperCase(a) == AnsiUpperCase(b)) << a << " | " << b;
  }
  const struct {
    const char* A;
    const char* B;
    int Sign;
  } parting[] = {{"itemç", "itemÇ", 0},
                 {"itemã", "itemç", -1},
                 {"abcÇx", "abcçy", -1},
                 {"item12", "item1", 1},
                 {"ITEM9", "item10", 1},
                 {"ação", "AÇÃO", 0},
                 // Parting after the first eight bytes, inside a character.
                 {"prefixo longo ção", "prefixo longo ÇÃO", 0},
                 {"prefixo longo ãx", "prefixo longo çx", -1},
                 {"abcdefgh", "abcdefghi", -1},
                 {"abcdefgh", "abcdefgh", 0},
                 {"abcdefgZ", "abcdefgz", 0}};
  for (const auto& p : parting) EXPECT_EQ(sign(AnsiCompareText(p.A, p.B)), p.Sign) << p.A << " | " << p.B;
}

// Texts that compare equal ignoring case hash alike, invalid bytes
// included, so a hash index finds whatever a comparison would.
TEST(Utf8, TextHashAgreesWithCaseInsensitiveComparison) {
  RandomTexts text({"a", "A", "z", "Z", "ç", "Ç", "ÿ", "Ÿ", "š", "Š", "€", "\xC3", "\xFF", " "}, 11, 4);
  int equal = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string a = text(), b = text();
    if (!AnsiSameText(a, b)) continue;
    ++equal;
    EXPECT_EQ(AnsiTextHash(a), AnsiTextHash(b)) << a << " | " << b;
  }
  EXPECT_GT(equal, 100);
  EXPECT_EQ(AnsiTextHash("Seção"), AnsiTextHash("SEÇÃO"));
  EXPECT_NE(AnsiTextHash("Seção"), AnsiTextHash("Secao"));
  EXPECT_NE(AnsiTextHash("ab"), AnsiTextHash("ba"));
}

TEST(Cp1252, MapsTheWholeTableBothWays) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = Cp1252ToUtf8(one);
    EXPECT_TRUE(IsValidUtf8(utf8)) << b;
    EXPECT_EQ(Utf8ToCp1252(utf8), one) << b;
  }
  EXPECT_EQ(Cp1252ToUtf8("\x80\x81\x9F"), "€\xC2\x81Ÿ");
  EXPECT_EQ(Utf8ToCp1252("ação €"), "a\xE7\xE3o \x80");
  EXPECT_EQ(Utf8ToCp1252("Ω中"), "??");
}

// Every byte and character at every position of ASCII runs (ASCII goes
// through eight bytes at a time), both ways, against python's code page
// (which leaves the five bytes it lacks undefined: ours map them to the same
// code points).
TEST(Cp1252, BothWaysAtEveryPositionAsPythonMaps) {
  std::vector<std::string> pieces = {"\xC3\xA7",         "\xE2\x82\xAC", "\xC5\xB8", "\xCE\xA9",
                                     "\xF0\x9F\x98\x80", "\xC2\x81",     "\xE7",     "\x80"};
  for (int b = 0x80; b < 0x100; ++b) pieces.emplace_back(1, static_cast<char>(b));
  std::vector<std::string> texts;
  for (size_t before = 0; before < 18; ++before)
    for (size_t after : {0, 1, 7, 8, 9, 16})
      for (const std::string& piece : pieces)
        texts.push_back(std::string(before, 'a') + piece + std::string(after, 'b') + piece);
  std::string input;
  for (const std::string& t : texts) input += test::ToHex(t) + "\n";
  const std::vector<std::string> answers = test::Lines(test::RunPython(R"(
import sys
lacking = {0x81, 0x8D, 0x8F, 0x90, 0x9D}
def decode(data):
    return ''.join(chr(b) if b in lacking else bytes([b]).decode('cp1252') for b in data)
def encode(text):
    out = bytearray()
    for c in text:
        if ord(c) in lacking:
            out.append(ord(c))
        else:
            out += c.encode('cp1252', 'replace')
    return bytes(out)
for line in sys.stdin.read().split():
    data = bytes.fromhex(line)
    print(decode(data).encode('utf-8').hex(), encode(data.decode('utf-8', 'surrogateescape')).hex())
)",
                                                                       {}, test::WithInput(input))
                                                           .Output);
  ASSERT_EQ(answers.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    const size_t space = answers[i].find(' ');
    ASSERT_NE(space, std::string::npos) << answers[i];
    EXPECT_EQ(test::ToHex(Cp1252ToUtf8(texts[i])), answers[i].substr(0, space)) << test::ToHex(texts[i]);
    EXPECT_EQ(test::ToHex(Utf8ToCp1252(texts[i])), answers[i].substr(space + 1)) << test::ToHex(texts[i]);
  }
}

// Python's decoder with surrogateescape reads invalid bytes as ours do (one
// character each), so a search over its characters is the oracle for Pos.
TEST(Utf8, PosAnswersCharacterPositionsOnly) {
  EXPECT_EQ(Pos("\x82", "\xE2\x82\xAC"), 0);  // inside the euro sign
  EXPECT_EQ(Pos("\xE2", "\xE2\x82\xAC"), 0);  // its first byte only
  EXPECT_EQ(Pos("\x82\xAC", "\xE2\x82\xAC\x82\xAC"), 2);
  EXPECT_EQ(Pos("\xAC", "\xE2\x82\xACz\xAC"), 3);
  EXPECT_EQ(Pos("\xE2\x82", "\xE2\x82"), 1);  // two invalid bytes, two characters

  const std::vector<std::string> pieces = {
      "a",    "\xE2\x82\xAC",     "\x82",     "\xAC", "\xE2", "\xE2\x82", "\xC3\xA7",
      "\xC3", "\xF0\x9F\x98\x80", "\xF0\x9F", "\xFF", "b"};
  std::mt19937 random(34);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  struct Case {
    std::string Sub, S;
    int Offset;
  };
  std::vector<Case> cases;
  std::string input;
  for (int k = 0; k < 3000; ++k) {
    Case c;
    for (size_t n = 1 + pick(8); n > 0; --n) c.S += pieces[pick(pieces.size())];
    if (k % 2 == 0) {
      for (size_t n = 1 + pick(2); n > 0; --n) c.Sub += pieces[pick(pieces.size())];
    } else {
      const size_t from = pick(c.S.size());
      c.Sub = c.S.substr(from, 1 + pick(c.S.size() - from));  // any bytes of the text, boundaries or not
    }
    c.Offset = static_cast<int>(pick(static_cast<size_t>(Length(c.S)) + 3));
    input += test::ToHex(c.Sub) + " " + test::ToHex(c.S) + " " + std::to_string(c.Offset) + "\n";
    cases.push_back(c);
  }
  const std::string script = R"(
import sys
for line in sys.stdin:
    sub, s, offset = line.split()
    sub = bytes.fromhex(sub).decode('utf-8', 'surrogateescape')
    s = bytes.fromhex(s).decode('utf-8', 'surrogateescape')
    offset = int(offset)
    print(0 if offset < 1 else s.find(sub, offset - 1) + 1)
)";
  const std::vector<std::string> expected = test::Lines(test::RunPython(script, {}, test::WithInput(input)).Output);
  ASSERT_EQ(expected.size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const int at = Pos(c.Sub, c.S, c.Offset);
    EXPECT_EQ(std::to_string(at), expected[k])
        << test::ToHex(c.Sub) << " in " << test::ToHex(c.S) << " from " << c.Offset;
    EXPECT_LE(at, Length(c.S));
  }
}

TEST(Utf8, ExtremeCountsAndIndexesStayInTheText) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  const std::string s = "a\xC3\xA7\xE2\x82\xAC";  // three characters
  for (int n : {kMin, kMin + 1, -2147483647, -1, 0}) {
    EXPECT_EQ(RightStr(s, n), "") << n;
    EXPECT_EQ(LeftStr(s, n), "") << n;
    EXPECT_EQ(Copy(s, 1, n), "") << n;
  }
  for (int n : {3, 4, kMax}) {
    EXPECT_EQ(RightStr(s, n), s) << n;
    EXPECT_EQ(LeftStr(s, n), s) << n;
    EXPECT_EQ(Copy(s, kMin, n), s) << n;
  }
  EXPECT_EQ(RightStr(s, 2), "\xC3\xA7\xE2\x82\xAC");
  EXPECT_EQ(Copy(s, kMax, kMax), "");
  EXPECT_EQ(Copy(s, kMax), "");
  EXPECT_EQ(Pos("a", s, kMax), 0);
  EXPECT_EQ(CharAt(s, kMax), U'\0');
  EXPECT_EQ(CharAt(s, kMin), U'\0');
  std::string t = s;
  Delete(t, kMax, kMax);
  Delete(t, kMin, kMax);
  EXPECT_EQ(t, s);
  Delete(t, 2, kMax);
  EXPECT_EQ(t, "a");
  Insert("b", t, kMax);
  Insert("c", t, kMin);
  EXPECT_EQ(t, "cab");
}

// Every kind of sequence at every position of ASCII runs (the check takes
// eight ASCII bytes at a time), against python's strict UTF-8 decoder.
TEST(Utf8, ValidityAtEveryPositionAsPythonDecodes) {
  const std::vector<std::string> sequencias = {"\xC3\xA7", "\xE2\x82\xAC",    "\xF0\x9F\x98\x80", "\xE7",
                                               "\xC3",     "\xED\xA0\x80",    "\xC0\x80",         "\xFF",
                                               "\x80",     "\xF4\x90\x80\x80"};
  std::vector<std::string> textos;
  for (size_t antes = 0; antes < 18; ++antes)
    for (size_t depois : {0, 1, 7, 8, 9, 16})
      for (const std::string& s : sequencias) textos.push_back(std::string(antes, 'a') + s + std::string(depois, 'b'));
  std::string entrada;
  for (const std::string& t : textos) entrada += test::ToHex(t) + "\n";
  const std::vector<std::string> respostas = test::Lines(test::RunPython(R"(
import sys
for linha in sys.stdin.read().split():
    try:
        bytes.fromhex(linha).decode('utf-8')
        print(1)
    except UnicodeDecodeError:
        print(0)
)",
                                                                         {}, test::WithInput(entrada))
                                                             .Output);
  ASSERT_EQ(respostas.size(), textos.size());
  for (size_t i = 0; i < textos.size(); ++i)
    EXPECT_EQ(IsValidUtf8(textos[i]), respostas[i] == "1") << test::ToHex(textos[i]);
}

// What a message quotes: cut between characters at most the bytes asked,
// Windows-1252 read as such, control characters as blanks (line breaks
// kept when asked), valid UTF-8 whatever came.
TEST(Utf8, TextExcerpt) {
  const struct {
    std::string bytes;
    size_t most;
    bool lineBreaks;
    std::string excerpt;
  } cases[] = {
      {"ação", 60, false, "ação"},
      {"ação", 2, false, "a"},  // "ç" does not fit whole
      {"ação", 3, false, "aç"},
      {"a\xF0\x9F\x98\x80z", 4, false, "a"},
      {"a\xF0\x9F\x98\x80z", 5, false, "a\xF0\x9F\x98\x80"},
      {"a\xE7\xE3o", 60, false, "ação"},  // Windows-1252
      {"\xE7\xE7\xE7", 5, false, "çç"},   // each byte two once read
      {"a\r\nb\tc\x01\x7F", 60, false, "a  b c  "},
      {"a\r\nb\tc\x01", 60, true, "a\r\nb\tc "},
      {"", 10, false, ""},
  };
  for (const auto& c : cases) {
    const std::string excerpt = TextExcerpt(c.bytes, c.most, c.lineBreaks);
    EXPECT_EQ(excerpt, c.excerpt) << test::ToHex(c.bytes) << " " << c.most;
    EXPECT_TRUE(IsValidUtf8(excerpt));
    EXPECT_LE(excerpt.size(), c.most);
  }
}
