/*
 * Checks the string helpers for code pages, padding, character classes, searching, splitting, line
 * wrapping and accent removal. Many expectations are literals in tables walked by a loop, while
 * Windows-1252 conversion and accent removal are also compared with answers from a Python process,
 * so those checks need a working interpreter. Native text is UTF-8, and lengths, positions and
 * padding count characters, which is why accented samples recur. The tests share only the constant
 * kMixedText and do not depend on their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "tests/common/Oracle.h"

using namespace quil;

namespace {

// Mixes characters that Windows-1252 can hold, three that it cannot (中, Ω and the emoji) and
// control characters, so that both replacement by ? and the handling of controls are exercised.
const std::string kMixedText =
    "Ação Ñ ü €‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ ¡¢£¤¥¦§¨©ª«¬®¯°±²³´µ¶·¸¹º»¼½¾¿ ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß "
    "àáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ 中Ω😀 \t\r\n end";

}  // namespace

TEST(Encodings, NativeTextAndTheAnsiCodePage) {
  // Text travels to Python and back as hex digits, so no console encoding can alter it. Python's
  // replace mode writes one ? per code point, so the emoji, four bytes in UTF-8, must also give a
  // single ? here.
  const std::string cp1252 =
      test::RunPython("print(bytes.fromhex(\"" + test::ToHex(kMixedText) +
                      "\").decode(\"utf-8\").encode(\"cp1252\", errors=\"replace\").hex(), end=\"\")")
          .Output;
  EXPECT_EQ(test::ToHex(NativeStringToAnsi(kMixedText)), cp1252);
  EXPECT_EQ(AnsiToNativeString(NativeStringToAnsi("Ação €")), "Ação €");
  EXPECT_EQ(QuilStrToAnsi("Ação 中 €"), "Ação ? €");
  EXPECT_EQ(QuilStr("Ação"), "Ação");
  EXPECT_EQ(NativeStringToUTF8("Ação"), "Ação");
}

TEST(Encodings, Utf8BytesOrElseTheAnsiCodePage) {
  EXPECT_EQ(UTF8ToNativeString("A\xC3\xA7\xC3\xA3o"), "Ação");
  // E7 would open a three-byte UTF-8 sequence, but E3 is no continuation byte, so the text is read
  // as the code page instead: E7 is ç and E3 is ã.
  EXPECT_EQ(UTF8ToNativeString("A\xE7\xE3o"), "Ação");  // not UTF-8: Windows-1252
  EXPECT_EQ(UTF8ToNativeString(""), "");
  EXPECT_EQ(DecodeToString("A\xC3\xA7", true), "Aç");
  EXPECT_EQ(DecodeToString("A\xC3\xA7", false), "AÃ§");
  EXPECT_EQ(DecodeToString("\x80", false), "€");
}

TEST(PlainConversions, LengthsCountCharacters) {
  EXPECT_EQ(AnsiChr(0xE7), '\xE7');
  // Ação takes six bytes but counts as four characters. LeftStrNativeString cuts by the same
  // measure, so two characters here are three bytes.
  EXPECT_EQ(LengthNativeString("Ação"), 4);
  EXPECT_EQ(LeftStrNativeString("Ação", 2), "Aç");
  EXPECT_EQ(LeftStrNativeString("Ação", 9), "Ação");
  EXPECT_EQ(LeftStrNativeString("Ação", 0), "");
  EXPECT_EQ(Space(3), "   ");
  EXPECT_EQ(Space(0), "");
  EXPECT_EQ(Space(-2), "");
  EXPECT_FALSE(Randomized);
}

TEST(Padding, CutsToTheFirstCharacters) {
  // Text that is too long loses its end even in PadLeft, so 12345 cut to 3 gives 123, not 345.
  // Poem_Zeros pads the number's text without regard for its sign, so -5 in width 3 becomes 0-5.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {PadLeft("12345", 3, U'0'), "123", "PadLeft longer"},
      {PadRight("12345", 3, U' '), "123", "PadRight longer"},
      {PadLeft("7", 3, U'0'), "007", "PadLeft"},
      {PadRight("ação", 6, U'.'), "ação..", "PadRight counts characters"},
      {PadLeft("ç", 3, U'ã'), "ããç", "multi-byte fill"},
      {PadRight("abc", 0), "", "zero length"},
      {Poem_Zeros(" 42 ", 5), "00042", "trimmed text"},
      {Poem_Zeros(-5, 3), "0-5", "negative number"},
      {Poem_Zeros(int64_t{123456}, 3), "123", "longer number"},
      {Poem_Zeros(int64_t{7}, 3), "007", "number"},
  };
  for (const auto& [got, expected, what] : cases) EXPECT_EQ(got, expected) << what;
}

TEST(CharacterClasses, AsciiMembersOnly) {
  // The range takes in accented letters, ª and º, which Unicode counts as letters, so a classifier
  // based on Unicode categories would fail here.
  for (char32_t c = 0; c < 0x300; ++c) {
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
    const bool hexLetter = (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    EXPECT_EQ(CharIsAlpha(c), upper || lower) << int(c);
    EXPECT_EQ(CharIsNum(c), digit) << int(c);
    EXPECT_EQ(CharIsAlphaNum(c), upper || lower || digit) << int(c);
    EXPECT_EQ(CharIsHexa(c), digit || hexLetter) << int(c);
    EXPECT_EQ(CharIsBase64(c), upper || lower || digit || c == '+' || c == '/') << int(c);
  }
}

TEST(Filters, KeepOnlyAsciiClassMembers) {
  EXPECT_EQ(OnlyNumber("12.345/6-7"), "1234567");
  EXPECT_EQ(OnlyNumber("１２3٤5"), "35");  // full-width and Arabic-Indic digits go
  EXPECT_EQ(OnlyNumber(""), "");
  EXPECT_EQ(OnlyAlphaNum("Ação-12 b_C!"), "Ao12bC");

  // Empty text passes StrIsAlphaNum and StrIsHexa but fails the other two. Base64 needs a length
  // divisible by four and at most two = signs, at the end: QQ== passes, QQ= has three characters,
  // Q=== has three signs and Q=Q= has one in the middle.
  const std::tuple<const char*, bool, bool, bool, bool> tests[] = {
      // text, StrIsNumber, StrIsAlphaNum, StrIsHexa, StrIsBase64
      {"", false, true, true, false},        {"0123", true, true, true, true},     {"12a", false, true, true, false},
      {"ABCDEF09", false, true, true, true}, {"abcg", false, true, false, true},   {"1 2", false, false, false, false},
      {"ação", false, false, false, false},  {"１２", false, false, false, false}, {"QQ==", false, false, false, true},
      {"QQ=", false, false, false, false},   {"Q===", false, false, false, false}, {"====", false, false, false, false},
      {"QUI=", false, false, false, true},   {"Q=Q=", false, false, false, false}, {"a+/b", false, false, false, true},
      {"a-_b", false, false, false, false},
  };
  for (const auto& [s, number, alnum, hexa, base64] : tests) {
    EXPECT_EQ(StrIsNumber(s), number) << s;
    EXPECT_EQ(StrIsAlphaNum(s), alnum) << s;
    EXPECT_EQ(StrIsHexa(s), hexa) << s;
    EXPECT_EQ(StrIsBase64(s), base64) << s;
  }
}

TEST(Search, RetornarConteudoEntre) {
  // A missing marker gives an empty result even with inclui set. Only with inclui can an empty
  // element be told from an absent one, since <b></b> then returns itself.
  const std::tuple<const char*, const char*, const char*, bool, const char*> cases[] = {
      {"a<b>x</b>", "<b>", "</b>", false, "x"},
      {"a<b>x</b>", "<b>", "</b>", true, "<b>x</b>"},
      {"a<b>x", "<b>", "</b>", false, ""},
      {"a<b>x", "<b>", "</b>", true, ""},
      {"a</b><b>x</b>y</b>", "<b>", "</b>", false, "x"},  // Fim after Inicio only
      {"abc", "<b>", "c", false, ""},
      {"<b></b>", "<b>", "</b>", false, ""},
      {"<b></b>", "<b>", "</b>", true, "<b></b>"},
      {"Id=\"NFe3519\" versao", "Id=\"NFe", "\"", false, "3519"},
      {"ação[é]", "[", "]", false, "é"},
      {"abc", "", "c", false, ""},
  };
  for (const auto& [frase, inicio, fim, inclui, expected] : cases)
    EXPECT_EQ(RetornarConteudoEntre(frase, inicio, fim, inclui), expected) << frase << " " << inclui;
}

TEST(Search, PositionsCountsAndRemoval) {
  // Positions count from 1, and 0 means not found. Matches may overlap, so the last aa in aaa
  // starts at 2, and CountStr below finds two of them.
  EXPECT_EQ(PosLast("aa", "aaa"), 2);
  EXPECT_EQ(PosLast("/", "http://h/a/b"), 11);
  EXPECT_EQ(PosLast("x", "abc"), 0);
  EXPECT_EQ(PosLast("", "abc"), 0);
  // Counted in bytes, this last o would be at 13.
  EXPECT_EQ(PosLast("o", "ação ação"), 9);  // characters, not bytes
  EXPECT_EQ(CountStr("aaa", "aa"), 2);
  EXPECT_EQ(CountStr("aaaa", "a"), 4);
  EXPECT_EQ(CountStr("ãã ã", "ã"), 3);
  EXPECT_EQ(CountStr("abc", ""), 0);
  EXPECT_EQ(CountStr("", "a"), 0);
  EXPECT_EQ(RemoveString("ab", "xabyABzab"), "xyABz");
  EXPECT_EQ(RemoveString("", "abc"), "abc");
}

TEST(Search, IfEmptyThenAndDelimiters) {
  EXPECT_EQ(IfEmptyThen("  ", "d"), "d");
  EXPECT_EQ(IfEmptyThen("  ", "d", false), "  ");
  EXPECT_EQ(IfEmptyThen("", "d", false), "d");
  EXPECT_EQ(IfEmptyThen(" x ", "d"), " x ");

  EXPECT_EQ(FindDelimiterInText("x|y,z", ""), U',');
  // The order of the delimiter list decides, not the order in the text: | comes first in x|y,z;w,
  // yet ; wins. No match gives a space.
  EXPECT_EQ(FindDelimiterInText("x|y,z;w"), U';');
  EXPECT_EQ(FindDelimiterInText("x|y"), U'|');
  EXPECT_EQ(FindDelimiterInText("xyz"), U' ');
  EXPECT_EQ(FindDelimiterInText("x|y,z", "|,"), U'|');
  EXPECT_EQ(FindDelimiterInText("a§b", "#§"), U'§');
}

TEST(Search, SubStrEmSubStr) {
  // A match means that s1 begins with an item of s2, so detalhe matches det but de does not. The
  // first character of s2 is dropped unread, which turns inf| into the item nf: nfe matches it and
  // infNFe does not.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"infNFe", "|inf|det|", true}, {"xinf", "|inf|", false},    {"detalhe", "|inf|det|", true},
      {"de", "|inf|det|", false},    {"infNFe", "||inf|", true},   // empty items are skipped
      {"infNFe", "inf|", false},                                   // the first character always counts as the bar
      {"nfe", "inf|", true},         {"total", "|inf|tot", true},  // a last item without its closing bar
      {"infNFe", "", false},         {"", "|inf|", false},
  };
  for (const auto& [s1, s2, expected] : cases) EXPECT_EQ(SubStrEmSubStr(s1, s2), expected) << s1 << " in " << s2;
}

TEST(Splitting, AddDelimitedTextToList) {
  using Fields = std::vector<std::string>;
  // Delimiters at either end give empty fields, so ;; yields three. A doubled quote inside quotes
  // stands for one quote, and a closing quote ends the field even when no delimiter follows.
  const std::tuple<const char*, char32_t, Fields> cases[] = {
      {"a;\"b;c\";", U';', {"a", "b;c", ""}},
      {"a; b ;c", U';', {"a", " b ", "c"}},  // no trimming, spaces never split
      {";a", U';', {"", "a"}},
      {";;", U';', {"", "", ""}},
      {"a", U';', {"a"}},
      {"\"say \"\"hi\"\"\";x", U';', {"say \"hi\"", "x"}},
      {"\"open;end", U';', {"open;end"}},  // an unclosed quote runs to the end
      {"\"ab\"cd;e", U';', {"ab", "cd", "e"}},
      {"a=1&b=2", U'&', {"a=1", "b=2"}},
      {"ação|é|", U'|', {"ação", "é", ""}},
      {"a§b", U'§', {"a", "b"}},
  };
  for (const auto& [text, delimiter, expected] : cases) {
    // Starting with one entry shows that fields are appended and that the returned count covers
    // only the added ones.
    Fields list{"kept"};
    EXPECT_EQ(AddDelimitedTextToList(text, delimiter, list, U'"'), static_cast<int>(expected.size())) << text;
    Fields all{"kept"};
    all.insert(all.end(), expected.begin(), expected.end());
    EXPECT_EQ(list, all) << text;
    EXPECT_EQ(Split(delimiter, text), expected) << text;
    TStringList strings{"kept"};
    EXPECT_EQ(AddDelimitedTextToList(text, delimiter, strings), static_cast<int>(expected.size())) << text;
    EXPECT_EQ(strings.Count(), static_cast<int>(all.size()));
    for (int i = 0; i < strings.Count(); ++i) EXPECT_EQ(strings[i], all[i]) << text;
  }
  TStringList strings{"kept"};
  EXPECT_EQ(AddDelimitedTextToList("", U';', strings), 0);
  EXPECT_EQ(strings.Count(), 1);
  Fields list{"kept"};
  EXPECT_EQ(AddDelimitedTextToList("", U';', list), 0);
  EXPECT_EQ(list, Fields{"kept"});
  EXPECT_TRUE(Split(U';', "").empty());
  // Split honours the double quote only, so the apostrophes stay in the fields and the bar between
  // them splits.
  EXPECT_EQ(Split(U'|', "'a|b'|c"), (Fields{"'a", "b'", "c"}));
  list.clear();
  EXPECT_EQ(AddDelimitedTextToList("'a|b'|c", U'|', list, U'\''), 2);
  EXPECT_EQ(list, (Fields{"a|b", "c"}));
  // Without a quote character every delimiter splits, a NUL byte included.
  list.clear();
  // The explicit length keeps the leading NUL; built from the bare literal, the string would be
  // empty.
  const std::string nul("\0a|b", 4);
  EXPECT_EQ(AddDelimitedTextToList("\"a|b\"|c|" + nul, U'|', list, U'\0'), 5);
  EXPECT_EQ(list, (Fields{"\"a", "b\"", "c", std::string("\0a", 2), "b"}));
}

TEST(LineBreaks, ChangeAndRemove) {
  // CR LF counts as one break, while a lone CR or LF is a break of its own, so \n\r further down
  // gives two.
  EXPECT_EQ(ChangeLineBreak("a\r\nb\rc", ";"), "a;b;c");
  EXPECT_EQ(ChangeLineBreak("a\r\nb\rc\n", "\n"), "a\nb\nc\n");
  EXPECT_EQ(ChangeLineBreak("a\n\rb", "<br>"), "a<br><br>b");
  EXPECT_EQ(ChangeLineBreak("a\r\nb", ""), "ab");
  EXPECT_EQ(ChangeLineBreak("  ", ";"), "  ");
  EXPECT_EQ(ChangeLineBreak("\r\n", ";"), "\r\n");  // blank after trimming

  EXPECT_EQ(RemoverQuebraLinhaFinal("ab\r\n"), "ab");
  EXPECT_EQ(RemoverQuebraLinhaFinal("ab\r\n\r\n"), "ab\r\n");
  EXPECT_EQ(RemoverQuebraLinhaFinal("ab\n"), "ab\n");
  EXPECT_EQ(RemoverQuebraLinhaFinal("ab\n", "\n"), "ab");
  EXPECT_EQ(RemoverQuebraLinhaFinal("ab;", ";"), "ab");
  EXPECT_EQ(RemoverQuebraLinhaFinal(""), "");
}

TEST(LineBreaks, AjustaLinhas) {
  const std::string hundred(100, 'x');
  EXPECT_EQ(AjustaLinhas(hundred, 80, 0, false), std::string(80, 'x') + "\n" + std::string(20, 'x') + "\n");

  std::string tag = hundred;
  tag[79] = '<';  // character 80
  // A cut at 80 would fall right after < here and right after </ in the next case. Both lines grow
  // by two characters to 82, which keeps the marker with the start of its name.
  EXPECT_EQ(AjustaLinhas(tag, 80, 0, false), tag.substr(0, 82) + "\n" + tag.substr(82) + "\n");
  std::string closing = hundred;
  closing[78] = '<';
  closing[79] = '/';
  EXPECT_EQ(AjustaLinhas(closing, 80, 0, false), closing.substr(0, 82) + "\n" + closing.substr(82) + "\n");

  // A maxLines of 0 means no limit, 2 keeps the first two lines and -1 leaves a single empty line.
  const std::tuple<const char*, int, int, bool, const char*> cases[] = {
      {"", 5, 0, false, "\n"},
      {"", 5, 0, true, "     \n"},
      {"abc", 5, 0, true, "abc  \n"},
      {"ab\r\ncd\nef", 5, 0, false, "ab\ncd\nef\n"},
      {"ab\n\ncd", 5, 0, false, "ab\n\ncd\n"},
      {"abcdefgh", 3, 0, false, "abc\ndef\ngh\n"},
      {"abc\ndefgh", 3, 0, false, "abc\ndef\ngh\n"},  // a break right after a full line is consumed
      {"abcdefgh", 3, 2, false, "abc\ndef\n"},
      {"ab<cdefgh", 3, 0, false, "ab<cd\nefg\nh\n"},
      {"ab<d\nxyz", 3, 0, false, "ab<d\nxyz\n"},       // growth stops at the text's own break
      {"ab<\nxyz", 80, 0, false, "ab<\nxyz\n"},        // the text's own break is no cut
      {"ab<cdefgh", 3, 0, true, "ab<cd\nefg\nh  \n"},  // a grown line keeps its length
      {"açãoé", 2, 0, false, "aç\não\né\n"},
      {"abc", 5, -1, false, "\n"},
  };
  for (const auto& [text, columns, maxLines, pad, expected] : cases)
    EXPECT_EQ(AjustaLinhas(text, columns, maxLines, pad), expected) << text << " / " << columns;

  EXPECT_THROW(AjustaLinhas("abc", 0), EArgumentOutOfRangeException);
}

TEST(Accents, TiraAcentoAgreesWithUnicodeDecomposition) {
  // Letters whose decomposition starts with an ASCII letter lose the accent;
  // the rest of C0..FF follow the fixed choices of the table.
  const std::string bases = test::RunPython(
                                "import unicodedata\n"
                                "for b in range(0xC0, 0x100):\n"
                                "  d = unicodedata.normalize(\"NFKD\", bytes([b]).decode(\"cp1252\"))\n"
                                "  print(d[0] if d[0].isascii() else \"-\", end=\"\")")
                                .Output;
  ASSERT_EQ(bases.size(), 64u) << bases;
  // Pairs of a code page byte and its replacement. The literal is split because a hex escape
  // swallows the hex digits after it, so \xC6A would be one escape.
  const std::string fixed =
      "\xC6"
      "A"
      "\xD0"
      "D"
      "\xD7"
      "x"
      "\xD8"
      "0"
      "\xDE"
      "b"
      "\xDF"
      "B"
      "\xE6"
      "a"
      "\xF0"
      "o"
      "\xF7"
      "/"
      "\xF8"
      "0"
      "\xFE"
      "b";
  int decomposed = 0;
  for (int b = 0xC0; b <= 0xFF; ++b) {
    const char got = TiraAcento(static_cast<char>(b));
    if (bases[b - 0xC0] != '-') {
      EXPECT_EQ(got, bases[b - 0xC0]) << std::hex << b;
      ++decomposed;
    } else {
      // Replacements are ASCII and the byte sought is C0 or above, so a hit lands on a key and the
      // next byte is its replacement. For D8 that is 0.
      const size_t at = fixed.find(static_cast<char>(b));
      ASSERT_NE(at, std::string::npos) << std::hex << b;
      EXPECT_EQ(got, fixed[at + 1]) << std::hex << b;
    }
  }
  // The table has 11 pairs, so the other 53 codes must come from decomposition; a pair that is
  // never used would break this count.
  EXPECT_EQ(decomposed, 64 - 11);
  for (int b = 0; b < 0xC0; ++b) EXPECT_EQ(TiraAcento(static_cast<char>(b)), static_cast<char>(b)) << b;
}

TEST(Accents, TiraAcentosGivesPlainAscii) {
  EXPECT_EQ(TiraAcentos("Ação Ñ ü\t1"), "Acao N u 1");  // the tab becomes one space
  // Backspace, CR and LF are kept, while 01 and 7F become spaces. The literal is split so that d
  // and e are not read as hex digits.
  EXPECT_EQ(TiraAcentos("a\bb\r\nc\x01"
                        "d\x7f"
                        "e"),
            "a\bb\r\nc d e");
  // €, — and ½ become one space each, which with the blanks around them makes three spaces before
  // 5 and five after it.
  EXPECT_EQ(TiraAcentos("preço: € 5 — ½ 中"), "preco:   5     ?");  // unmappable: ?; high bytes: spaces
  EXPECT_EQ(TiraAcentos("×÷ØßÞ"), "x/0Bb");
  EXPECT_EQ(TiraAcentos(""), "");
  const std::string plain = TiraAcentos(kMixedText);
  for (char c : plain) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b == 8 || b == '\n' || b == '\r' || (b >= 32 && b <= 126)) << int(b);
  }
  EXPECT_EQ(Length(plain), Length(kMixedText));  // one character for each
}
