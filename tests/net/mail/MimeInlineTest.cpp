// Header words: our encoded words read back by python3's email package, and
// words python3 writes read back by ours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/mail/MimeChar.h"
#include "net/mail/MimeInline.h"
#include "tests/net/mail/MailTesting.h"

namespace quil {
namespace {

using test::FromHex;
using test::ToHex;

// What python3's email package reads in a header value, as UTF-8.
std::vector<std::string> PythonDecodedHeaders(const std::vector<std::string>& values) {
  std::vector<std::string> args;
  for (const std::string& v : values) args.push_back(ToHex(v));
  const std::string script = R"(
import sys
from email.header import decode_header, make_header
for h in sys.argv[1:]:
    value = bytes.fromhex(h).decode('ascii')
    print(str(make_header(decode_header(value))).encode('utf-8').hex())
)";
  std::vector<std::string> out;
  for (const std::string& line : test::PythonOutputLines(script, args)) out.push_back(FromHex(line));
  return out;
}

TEST(MimeInline, WhatNeedsEncoding) {
  EXPECT_FALSE(NeedInline(""));
  EXPECT_FALSE(NeedInline("Nota fiscal 123 emitida"));
  EXPECT_FALSE(NeedInline("under_score"));
  for (char c : std::string("\"(),/:;<=>?@[\\]")) EXPECT_TRUE(NeedInline(std::string("a") + c + "b")) << c;
  for (std::string s : {"\x01", "\t", "\x1F", "\x7F", "\x80", "\xE9", "\xFF"}) EXPECT_TRUE(NeedInline(s)) << ToHex(s);
  for (char c : std::string("!#$%&'*+-.^`{|}~")) EXPECT_FALSE(NeedInline(std::string(1, c))) << c;
}

TEST(MimeInline, PlainTextStaysAndTheRestBecomesQuotedPrintableWords) {
  EXPECT_EQ(InlineCodeEx2("Nota fiscal 123", CP1252, UTF_8), "Nota fiscal 123");
  // Plain ASCII with a special character is encoded too.
  EXPECT_EQ(InlineCodeEx2("Re: nota", CP1252, UTF_8), "=?UTF-8?Q?Re=3A_nota?=");
  EXPECT_EQ(InlineCodeEx2("a@b", CP1252, ISO_8859_1), "=?ISO-8859-1?Q?a=40b?=");
  // Words break at a blank once they pass 32 characters.
  EXPECT_EQ(InlineCodeEx2(test::Local("Relatório de notas fiscais emitidas em outubro"), CP1252, UTF_8),
            "=?UTF-8?Q?Relat=C3=B3rio_de_notas_fiscais_emitidas_?= =?UTF-8?Q?em_outubro?=");
  EXPECT_EQ(InlineEncode("", CP1252, UTF_8), "");
  EXPECT_EQ(InlineEncode("a_b", CP1252, UTF_8), "=?UTF-8?Q?a=5Fb?=");
}

TEST(MimeInline, PythonReadsOurWordsBack) {
  const struct {
    const char* Utf8;
    TMimeChar Charset;
  } cases[] = {
      {"Relatório de notas fiscais emitidas em outubro de 2024 — série 1", UTF_8},
      {"Relatório de notas fiscais emitidas em outubro de 2024", ISO_8859_1},
      {"Ação: “entrega” até amanhã, €10", CP1252},
      {"Ação: entrega até amanhã, €10", ISO_8859_15},
      {"Отчёт о счетах-фактурах за октябрь", KOI8_R},
      {"Отчёт о счетах-фактурах за октябрь", ISO_8859_5},
      {"Έκθεση τιμολογίων", ISO_8859_7},
      {"請求書の報告 (十月)", ISO_2022_JP},
      {"Łódź, Kraków; Žďár", ISO_8859_2},
      {"a=b?c_d \"quoted\" [x] <y> (z)", UTF_8},
  };
  std::vector<std::string> encoded;
  for (const auto& c : cases) {
    encoded.push_back(InlineCodeEx2(c.Utf8, UTF_8, c.Charset));
    for (unsigned char b : encoded.back()) ASSERT_LT(b, 0x80) << encoded.back();
  }
  const auto decoded = PythonDecodedHeaders(encoded);
  ASSERT_EQ(decoded.size(), std::size(cases));
  for (size_t n = 0; n < decoded.size(); ++n) EXPECT_EQ(decoded[n], cases[n].Utf8) << encoded[n];
}

TEST(MimeInline, AddressesGetAnEncodedDisplayName) {
  EXPECT_EQ(InlineEmailEx2(test::Local("José <jose@example.com.br>"), CP1252, UTF_8),
            "\"=?UTF-8?Q?Jos=C3=A9?=\" <jose@example.com.br>");
  EXPECT_EQ(InlineEmailEx2("jose@example.com.br", CP1252, UTF_8), "jose@example.com.br");
  EXPECT_EQ(InlineEmailEx2("<jose@example.com.br>", CP1252, UTF_8), "jose@example.com.br");
  EXPECT_EQ(InlineEmailEx2("\"Jose Silva\" <jose@example.com.br>", CP1252, UTF_8),
            "\"Jose Silva\" <jose@example.com.br>");
  const auto decoded = PythonDecodedHeaders({InlineEmailEx2(test::Local("José <jose@example.com.br>"), CP1252, UTF_8)});
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_NE(decoded[0].find("Jos\xC3\xA9"), std::string::npos) << decoded[0];
}

TEST(MimeInline, WordsPythonWritesAreDecoded) {
  // B and Q forms in several charsets, folded as python folds them.
  const std::vector<std::string> texts = {
      "Relatório de notas fiscais emitidas em outubro de 2024, série 1, com várias páginas de itens",
      "Отчёт о счетах",
      "請求書の報告",
      "Żółta łódź",
  };
  const std::string script = R"(
import sys
from email.header import Header
from email.charset import Charset, QP, BASE64
specs = [('utf-8', None), ('utf-8', QP), ('iso-8859-1', None), ('iso-8859-1', BASE64), ('koi8-r', None),
         ('iso-2022-jp', None), ('iso-8859-2', QP), ('windows-1252', QP)]
for h in sys.argv[1:]:
    s = bytes.fromhex(h).decode('utf-8')
    for name, enc in specs:
        try:
            s.encode(name)
        except UnicodeEncodeError:
            continue
        cs = Charset(name)
        if enc is not None:
            cs.header_encoding = enc
        print(h + ' ' + Header(s, cs).encode().encode('ascii').hex())
)";
  std::vector<std::string> args;
  for (const std::string& t : texts) args.push_back(ToHex(t));
  int count = 0;
  for (const std::string& line : test::PythonOutputLines(script, args)) {
    const std::string text = FromHex(line.substr(0, line.find(' ')));
    const std::string header = FromHex(line.substr(line.find(' ') + 1));
    EXPECT_EQ(InlineDecode(header, UTF_8), text) << header;
    ++count;
  }
  EXPECT_GE(count, 12);
}

TEST(MimeInline, DecodingEdges) {
  EXPECT_EQ(InlineDecode("=?ISO-8859-1?Q?Andr=E9?= =?ISO-8859-1?Q?_Silva?=", CP1252), "Andr\xE9 Silva");
  // Text around the words stays; blanks and folding between two words vanish.
  EXPECT_EQ(InlineDecode("Re: =?UTF-8?B?w6k=?=\r\n\t=?UTF-8?Q?=C3=A7?= fim", CP1252), "Re: \xE9\xE7 fim");
  // Lower-case letters, a language suffix.
  EXPECT_EQ(InlineDecode("=?utf-8?q?Jo=c3=a3o?= =?UTF-8*pt-BR?b?Sm/Do28=?=", CP1252), "Jo\xE3oJo\xE3o");
  // An unknown charset reads as ISO-8859-1.
  EXPECT_EQ(InlineDecode("=?x-unknown?Q?caf=E9?=", UTF_8), "caf\xC3\xA9");
  // Another letter, or a word whose structure does not hold, stays as written.
  EXPECT_EQ(InlineDecode("=?UTF-8?X?abc?= e =?UTF-8?Q?=C3=A9?=", CP1252), "=?UTF-8?X?abc?= e \xE9");
  EXPECT_EQ(InlineDecode("=?UTF-8?QQ?abc?=x", CP1252), "=?UTF-8?QQ?abc?=x");
  // No end: the text comes back as it was, and so does the rest after an
  // end that is missing later.
  EXPECT_EQ(InlineDecode("=?UTF-8?Q?abc", CP1252), "=?UTF-8?Q?abc");
  EXPECT_EQ(InlineDecode("=?UTF-8?Q?a?= e =?UTF-8?Q?b", CP1252), "a e =?UTF-8?Q?b");
  EXPECT_EQ(InlineDecode("no words here", CP1252), "no words here");
  EXPECT_EQ(InlineDecode("", CP1252), "");
  const std::string empty = std::string("=?") + "?=";  // written apart: "??=" is a trigraph
  EXPECT_EQ(InlineDecode(empty, CP1252), empty);
}

TEST(MimeInline, TheEndOfAWordIsItsThirdQuestionMarkBeforeAnEqualsSign) {
  EXPECT_EQ(SearchEndInline("=?UTF-8?Q?abc?=", 1), 14);
  EXPECT_EQ(SearchEndInline("xx=?UTF-8?Q?a?=", 3), 14);
  EXPECT_EQ(SearchEndInline("=?UTF-8?Q?a?b?=", 1), 14);
  EXPECT_EQ(SearchEndInline("=?UTF-8?Q?abc?", 1), 0);
  EXPECT_EQ(SearchEndInline("=?UTF-8?=", 1), 0);
  EXPECT_EQ(SearchEndInline("", 1), 0);
}

}  // namespace
}  // namespace quil
