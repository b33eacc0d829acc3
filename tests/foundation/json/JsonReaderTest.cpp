// The JSON reader: roots, leniencies, number kinds, string escapes, error
// messages with their positions, encodings of files and streams, progress.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <span>
#include <thread>

#include "foundation/json/Json.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "tests/common/FileTraps.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"

using namespace quil;

namespace {

// Feeds texts to the JSON reader and checks what comes back: the tree written out again, the
// values and kinds of its elements, or the fields of the exception. Error tests go through
// ErrorOf, which turns a raised exception into a plain record, and the UTF-8 and UTF-16 entry
// points have separate wrappers because they count lines and columns differently. Where expected
// values are too many to write by hand, the C++ library or a Python script supplies them. The
// random inputs use fixed seeds, so a failure can be repeated.
struct ParseError {
  std::string Message;
  // Line and Column count from 1 and Position from 0: for "[1 2]" the error is at column 5,
  // position 4. The zeros remain only when nothing was raised.
  int Line = 0, Column = 0, Position = 0;
};

// Only parser exceptions are turned into a record. Another type of exception passes through and
// fails the calling test under its own name.
template <class Fn>
ParseError ErrorOf(Fn fn) {
  try {
    fn();
  } catch (const EJsonParserException& e) {
    return {e.Message(), e.LineNum(), e.Column(), e.Position()};
  }
  // A text that parses without error yields this message, so a missing error shows up as an
  // ordinary mismatch against the expected one.
  return {"(no error)"};
}

ParseError Utf8Error(std::string_view text) {
  return ErrorOf([&] { TJsonBaseObject::ParseUtf8(text); });
}

// The converted units need a name of their own, because the view passed to Parse owns nothing and
// they must live until the parse ends.
ParseError Utf16Error(std::string_view text) {
  const std::u16string units = Utf8ToUtf16(text);
  return ErrorOf([&] { TJsonBaseObject::Parse(std::u16string_view(units)); });
}

// A text, the error the UTF-8 reader raises for it, and where.
struct ErrorAt {
  const char* Text;
  const char* Message;
  int Line, Column, Position;
};

// The checks are EXPECT, not ASSERT, so one wrong field hides neither the other fields nor the
// later cases. The texts are C strings and so cannot contain a NUL.
void ExpectErrorsAt(std::span<const ErrorAt> cases) {
  for (const ErrorAt& c : cases) {
    const ParseError e = Utf8Error(c.Text);
    EXPECT_EQ(e.Message, c.Message) << c.Text;
    EXPECT_EQ(e.Line, c.Line) << c.Text;
    EXPECT_EQ(e.Column, c.Column) << c.Text;
    EXPECT_EQ(e.Position, c.Position) << c.Text;
  }
}

// The cast pointer and the root name the same object, so the root gives up ownership before the
// array pointer takes it; otherwise the tree would be deleted twice.
std::unique_ptr<TJsonArray> ParseUtf8Array(std::string_view text) {
  auto root = TJsonBaseObject::ParseUtf8(text);
  auto* array = dynamic_cast<TJsonArray*>(root.get());
  EXPECT_NE(array, nullptr) << text;
  root.release();
  return std::unique_ptr<TJsonArray>(array);
}

}  // namespace

TEST(JsonReader, ChoosesTheRoot) {
  EXPECT_EQ(TJsonBaseObject::Parse(""), nullptr);
  // A text of blanks alone gives null and no error, like the empty text, so a caller has to test
  // the result before using it. The control character \x01 counts as a blank here.
  EXPECT_EQ(TJsonBaseObject::Parse(" \t\r\n\x01 "), nullptr);
  auto array = TJsonBaseObject::Parse("  \n [1]");
  EXPECT_NE(dynamic_cast<TJsonArray*>(array.get()), nullptr);
  auto object = TJsonBaseObject::Parse("{}");
  EXPECT_NE(dynamic_cast<TJsonObject*>(object.get()), nullptr);
  // The position of an unexpected token is just past its last character: "x" occupies column 1 and
  // is reported at column 2, and "42" at column 3.
  const ParseError lone = Utf8Error("x");
  EXPECT_EQ(lone.Message, "Expected \"{\" but found identifier (1, 2)");
  EXPECT_EQ(lone.Line, 1);
  EXPECT_EQ(lone.Column, 2);
  // Roots that are not containers have no place in the tree.
  EXPECT_EQ(Utf8Error("42").Message, "Expected \"{\" but found value (1, 3)");
  // Len < 0 reads up to the first NUL.
  EXPECT_EQ(TJsonBaseObject::Parse("[1]\0garbage", -1)->ToJSON(), "[1]");
}

TEST(JsonReader, Leniencies) {
  // Both members named "a" are kept, in their order; the second neither replaces the first nor is
  // refused.
  auto o = TJsonBaseObject::Parse(R"({"a":1,"a":2})");
  EXPECT_EQ(o->ToJSON(), R"({"a":1,"a":2})");
  EXPECT_EQ(TJsonBaseObject::Parse("{a: b}")->ToJSON(), R"({"a":"b"})");
  // A bare word becomes a string, and $, _ and digits may be part of it, while true and null keep
  // their JSON meaning.
  EXPECT_EQ(TJsonBaseObject::Parse("[abc, true, null, $x_1]")->ToJSON(), R"(["abc",true,null,"$x_1"])");
  EXPECT_EQ(TJsonBaseObject::Parse("{} trailing words")->ToJSON(), "{}");
  EXPECT_EQ(TJsonBaseObject::Parse("[1] ]]] ,")->ToJSON(), "[1]");
  // Words and brackets after the root are ignored, but they are still split into tokens, so a
  // string left open there fails, at its opening quote in column 4.
  EXPECT_EQ(Utf8Error("{} \"abc").Message, "String not closed (1, 4)");
  EXPECT_EQ(TJsonBaseObject::Parse("[\"tab\there\"]")->ToJSON(), R"(["tab\there"])");
}

TEST(JsonReader, ExpectationErrorsWithPositions) {
  const ErrorAt cases[] = {
      {"[1,]", "Expected value but found \"]\" (1, 5)", 1, 5, 4},
      {"{\"a\":1,}", "Expected value but found \"}\" (1, 9)", 1, 9, 8},
      {"{\"a\" 1}", "Expected \":\" but found value (1, 7)", 1, 7, 6},
      {"[1 2]", "Expected \",\" but found value (1, 5)", 1, 5, 4},
      {"[1,\n 2 3]", "Expected \",\" but found value (2, 5)", 2, 5, 8},
      {"[1,\r\n2 3]", "Expected \",\" but found value (2, 4)", 2, 4, 8},
      {"[1", "Unexpected end of file where \",\" was expected (1, 3)", 1, 3, 2},
      {"[", "Unexpected end of file where \"]\" was expected (1, 2)", 1, 2, 1},
      {"{\"a\":", "Unexpected end of file where value was expected (1, 6)", 1, 6, 5},
      {"{1:2}", "Expected value but found value (1, 3)", 1, 3, 2},
      {"{:1}", "Expected value but found \":\" (1, 3)", 1, 3, 2},
      {"[.5]", "Expected value but found invalid symbol (1, 3)", 1, 3, 2},
      {"[+1]", "Expected value but found invalid symbol (1, 3)", 1, 3, 2},
      {"[-x]", "Expected value but found invalid symbol (1, 4)", 1, 4, 3},
      {"[1e]", "Expected value but found invalid symbol (1, 4)", 1, 4, 3},
      {"[1e+", "Expected value but found invalid symbol (1, 5)", 1, 5, 4},
      {"{\"a\":[}", "Expected value but found \"}\" (1, 8)", 1, 8, 7},
      {"[\x01]", "Expected value but found invalid symbol (1, 3)", 1, 3, 2},
  };
  ExpectErrorsAt(cases);
}

TEST(JsonReader, TheUtf16ReaderCountsNoLines) {
  ParseError e = Utf16Error("[1 2]");
  EXPECT_EQ(e.Message, "Expected \",\" but found value (1, 5)");
  EXPECT_EQ(e.Position, 4);
  e = Utf16Error("[1,\n 2 3]");
  EXPECT_EQ(e.Line, 1);
  EXPECT_EQ(e.Column, 9);
  // Every control character is a blank to it.
  const std::u16string units = u"[\x01 1,\x1f 2]";
  EXPECT_EQ(TJsonBaseObject::Parse(std::u16string_view(units))->ToJSON(), "[1,2]");
  // Columns count UTF-16 code units, not bytes.
  EXPECT_EQ(Utf16Error("[\"é\" 2]").Column, 7);
  // The same text is one column longer here because é takes two bytes in UTF-8 and a single UTF-16
  // unit.
  EXPECT_EQ(Utf8Error("[\"é\" 2]").Column, 8);
}

TEST(JsonReader, NumberKinds) {
  struct Case {
    const char* Text;
    TJsonDataType Kind;
    const char* Written;
  };
  // The kind follows from the magnitude, and each signed range stops one short of its lowest
  // value: -2147483647 is jdtInt but -2147483648 is jdtLong, and -9223372036854775808 is already
  // jdtFloat. A point or an exponent makes a float even of a whole number such as 1e5. Digits and
  // exponent must be judged together: 1000e306 is 1e309, over the range although 306 alone is
  // within it. Floats are written with at most 15 significant digits, so the written text can be
  // shorter than the one read.
  const Case cases[] = {
      {"0", jdtInt, "0"},
      {"-0", jdtInt, "0"},
      {"123456789", jdtInt, "123456789"},
      {"1234567890", jdtLong, "1234567890"},
      {"-2147483647", jdtInt, "-2147483647"},
      {"-2147483648", jdtLong, "-2147483648"},
      {"9223372036854775807", jdtLong, "9223372036854775807"},
      {"9223372036854775808", jdtULong, "9223372036854775808"},
      {"-9223372036854775807", jdtLong, "-9223372036854775807"},
      {"-9223372036854775808", jdtFloat, "-9.22337203685478E18"},
      {"18446744073709551615", jdtULong, "18446744073709551615"},
      {"18446744073709551616", jdtFloat, "1.84467440737096E19"},
      {"123456789012345678901", jdtFloat, "1.23456789012346E20"},
      {"1e5", jdtFloat, "100000"},
      // Beyond the double range: the largest finite value, or zero.
      {"1e400", jdtFloat, "1.79769313486232E308"},
      {"-1e400", jdtFloat, "-1.79769313486232E308"},
      {"1000e306", jdtFloat, "1.79769313486232E308"},
      {"1e-400", jdtFloat, "0"},
      {"0.001e-322", jdtFloat, "0"},
      {"5e-324", jdtFloat, "4.94065645841247E-324"},
      {"1e99999999999999999999", jdtFloat, "1.79769313486232E308"},
      {"1.", jdtFloat, "1"},
      {"2.50", jdtFloat, "2.5"},
      {"-1.25e+2", jdtFloat, "-125"},
      {"1E-5", jdtFloat, "1E-5"},
      {"0.000123", jdtFloat, "0.000123"},
      {"3.14159265358979323846264338327", jdtFloat, "3.14159265358979"},
      {"12345678901.5", jdtFloat, "12345678901.5"},
  };
  for (const Case& c : cases) {
    // The number is wrapped in an array because a bare number is refused as a root.
    auto array = ParseUtf8Array(std::string("[") + c.Text + "]");
    ASSERT_EQ(array->Count(), 1) << c.Text;
    EXPECT_EQ(array->Types(0), c.Kind) << c.Text;
    EXPECT_EQ(array->ToJSON(), std::string("[") + c.Written + "]") << c.Text;
  }
  // "01" is two tokens: 0, then 1 where a comma is due.
  EXPECT_EQ(Utf8Error("[01]").Message, "Expected \",\" but found value (1, 4)");
}

// Digits are read several at a time: integers and fractions of every length,
// whatever follows them and however close to the end of the text, read as
// the C library reads them.
TEST(JsonReader, DigitsOfEveryLength) {
  std::mt19937_64 rng(4242);
  const auto digits = [&](int length, bool leading) {
    std::string text;
    // A leading digit is drawn from 1 to 9, since a whole part such as "01" would be read as two
    // tokens. Fractions may begin with 0 or be empty, which gives texts like "12." that the reader
    // accepts.
    for (int i = 0; i < length; ++i) text += static_cast<char>('0' + (i == 0 && leading ? 1 + rng() % 9 : rng() % 10));
    return text;
  };
  // Unsigned 64-bit integers have at most 20 digits, so lengths up to 24 cover both sides of the
  // point where a whole number has to become a float.
  for (int length = 1; length <= 24; ++length) {
    for (int round = 0; round < 20; ++round) {
      const std::string whole = digits(length, true);
      const std::string fraction = digits(static_cast<int>(rng() % 20), false);
      const std::string fractional = whole + "." + fraction;
      for (const std::string& text : {whole, fractional, fractional + "e-3", whole + "E+2"}) {
        for (const char* after : {"]", ",0]", " ]", ",12345678901234567890]", "}]"}) {
          const std::string json = "[" + text + after;
          SCOPED_TRACE(json);
          // The brace stands where a comma is due, so the error shows exactly where the number
          // ended. One bracket, the number and the brace come before the reported place: for
          // "[7}]" that is column 1 + 3 = 4.
          if (std::string_view(after) == "}]") {
            EXPECT_EQ(Utf8Error(json).Message,
                      "Expected \",\" but found \"}\" (1, " + std::to_string(text.size() + 3) + ")");
            continue;
          }
          auto array = ParseUtf8Array(json);
          uint64_t integer = 0;
          const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
          // from_chars stops at a point or an exponent and reports overflow, so both conditions
          // are needed to pick out whole numbers that fit. "12.5" converts to 12 without an error,
          // but its end is at the point, which sends it to the float branch.
          if (error == std::errc() && end == text.data() + text.size()) {
            EXPECT_EQ(array->GetULong(0), integer);
            EXPECT_NE(array->Types(0), jdtFloat);
          } else {
            EXPECT_EQ(array->Types(0), jdtFloat);
            EXPECT_EQ(array->GetFloat(0), std::strtod(text.c_str(), nullptr));
          }
        }
      }
    }
  }
}

// Every float text converts to the nearest double, as python3's float()
// does (beyond the range, the largest double); both readers, the extremes
// of the range and long mantissas included.
TEST(JsonReader, FloatsAreCorrectlyRounded) {
  // The script prints each text with the bits of its double as a decimal integer, so the expected
  // value reaches the test without a second decimal conversion. Its mask clears the sign and one
  // exponent bit, which keeps infinities and NaN out of the random doubles. Some texts balance a
  // long run of zeros with the exponent: 300 zeros after the point, then 1e300, make 0.1, so
  // neither part alone may decide that a number is out of range.
  const std::vector<std::string> lines = test::PythonLines(R"(
import math, random, struct, sys
random.seed(8259)
texts = ['5e-324', '2.4703282292062328e-324', '2.2250738585072014e-308', '2.2250738585072011e-308',
         '1.7976931348623157e308', '1.7976931348623158e308', '0.1', '0.30000000000000004',
         '9007199254740993', '123456789012345678901234567890', '0.' + '0' * 300 + '1e300',
         '1' + '0' * 400 + 'e-400', '2.5e-5', '7.2057594037927933e16', '1.00000000000000011102230246251565404236316680908203125']
for _ in range(3000):
    bits = random.getrandbits(64) & 0x7FEFFFFFFFFFFFFF
    x = struct.unpack('<d', struct.pack('<Q', bits))[0]
    texts.append(random.choice([repr(x), '%.17e' % x, '%.25g' % x, '%.3e' % x]))
for _ in range(1000):
    texts.append('%d.%de%d' % (random.getrandbits(60), random.getrandbits(40), random.randint(-330, 310)))
# Short decimals, around the limits of 15 digits and powers up to 10^22.
for _ in range(2000):
    whole, fraction = str(random.getrandbits(random.randint(0, 50))), str(random.getrandbits(random.randint(0, 50)))
    text = whole + ('.' + fraction if random.random() < 0.8 else '')
    texts.append(text + ('e%d' % random.randint(-26, 26) if random.random() < 0.3 else ''))
for t in texts:
    v = float(t)
    v = sys.float_info.max if math.isinf(v) else v  # saturates: JSON has no infinity
    print(t, struct.unpack('<Q', struct.pack('<d', v))[0])
)");
  // The script makes 15 fixed and 6000 random texts. Fewer lines mean it broke off early, and the
  // loop would then pass on a part of the cases.
  ASSERT_GT(lines.size(), 6000u);
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    const size_t blank = line.find(' ');
    const std::string text = line.substr(0, blank);
    const double expected = std::bit_cast<double>(std::stoull(line.substr(blank + 1)));
    auto array = ParseUtf8Array("[" + text + ", -" + text + "]");
    EXPECT_EQ(array->GetFloat(0), expected) << text;
    // The script's texts carry no sign, so the negative half is made here. A text of "0" passes
    // too: "-0" is read as the integer 0, and the comparison treats 0 and -0 as equal.
    EXPECT_EQ(array->GetFloat(1), -expected) << text;
    const std::u16string units = Utf8ToUtf16("[" + text + "]");
    auto again = TJsonBaseObject::Parse(std::u16string_view(units));
    EXPECT_EQ(static_cast<TJsonArray&>(*again).GetFloat(0), expected) << text;
  }
}

TEST(JsonReader, StringsAndEscapes) {
  struct Case {
    const char* Text;
    const char* Value;
  };
  const Case cases[] = {
      {R"(["\u00e9"])", "é"},
      {R"(["\u00E9\u0041"])", "éA"},
      {R"(["\q"])", "q"},
      {R"(["a\u41"])", "a41"},
      {R"(["\"\\\/\b\f\n\r\t"])", "\"\\/\b\f\n\r\t"},
      {R"(["\ud83d\ude00"])", "\xF0\x9F\x98\x80"},
      {R"(["\ud83d"])", "\xEF\xBF\xBD"},
      {R"(["\ude00x"])", "\xEF\xBF\xBDx"},
      {"[\"raw \xE2\x82\xAC\"]", "raw \xE2\x82\xAC"},
      {R"([""])", ""},
      // Escapes of every kind mixed, with text before, between and after.
      {R"(["ab\u00e9cd\"ef\u20ac\\gh \u0041 and some text after the escapes"])",
       "ab\xC3\xA9"
       "cd\"ef\xE2\x82\xAC\\gh A and some text after the escapes"},
      {R"(["\u00e9\u"])", "\xC3\xA9"},
      {R"(["\ud83d\ude00\ud83d\u0041\n"])",
       "\xF0\x9F\x98\x80\xEF\xBF\xBD"
       "A\n"},
  };
  for (const Case& c : cases) {
    auto array = ParseUtf8Array(c.Text);
    EXPECT_EQ(array->GetString(0), c.Value) << c.Text;
    const std::u16string units = Utf8ToUtf16(c.Text);
    auto again = TJsonBaseObject::Parse(std::u16string_view(units));
    EXPECT_EQ(static_cast<TJsonArray&>(*again).GetString(0), c.Value) << c.Text;
  }
  // With four characters present, one that is no hexadecimal digit is an error. It is reported
  // where the blanks before the string begin, here offset 3, and not at the digit.
  const ParseError hex = Utf8Error("[1, \"\\u00g1\"]");
  EXPECT_EQ(hex.Message, "Invalid hex number \"g\" (1, 4)");
  EXPECT_EQ(hex.Position, 3);
  // The message quotes the whole character é, not just the first of its two bytes.
  EXPECT_EQ(Utf8Error("[\"\\u12é4\"]").Message, "Invalid hex number \"é\" (1, 2)");
}

// Every character that ends a plain run is found wherever it stands in a
// string, and the runs around it are kept.
TEST(JsonReader, RunEndsAtAnyOffset) {
  for (size_t offset = 0; offset < 40; ++offset) {
    const std::string before(offset, 'a'), after(37 - offset % 19, 'b');
    // The é, the escaped quote and the escaped backslash follow each other directly, so the plain
    // run ends and resumes around them at each offset. The second string starts a new run in the
    // same text.
    auto array = ParseUtf8Array("[\"" + before + "\xC3\xA9\\\"\\\\" + after + "\", \"" + before + "\"]");
    EXPECT_EQ(array->GetString(0), before + "\xC3\xA9\"\\" + after) << offset;
    EXPECT_EQ(array->GetString(1), before) << offset;
    // The last two stops are malformed UTF-8: FF can begin no character, and C3 needs a
    // continuation byte but is followed by the letter b, since the text after it is never empty
    // here.
    for (const char* stop : {"\n", "\r", "\xFF", "\xC3"}) {
      const ParseError e = Utf8Error("[\"" + before + stop + after + "\"]");
      EXPECT_EQ(e.Message, "Invalid character in string (1, " + std::to_string(offset + 3) + ")") << offset;
      // The bracket and the opening quote come before the run, so at offset 5 the bad byte is at
      // position 7, column 8.
      EXPECT_EQ(e.Position, static_cast<int>(offset) + 2) << offset;
    }
    // An unclosed string is reported at its opening quote, so the place stays the same however
    // long the run is.
    EXPECT_EQ(Utf8Error("[\"" + before).Message, "String not closed (1, 2)") << offset;
  }
}

// Escapes at every place of a run, in strings that end the text or are
// followed by more of it, and a \u escape before a long run.
TEST(JsonReader, EscapesAtAnyOffsetToTheEndOfTheText) {
  for (size_t offset = 0; offset < 40; ++offset) {
    // The tails of 15, 16 and 17 characters lie on both sides of a 16-byte step, and 33 is one
    // past two such steps. A tail of 0 puts the closing quote right behind the escape.
    for (size_t tail : {0, 1, 15, 16, 17, 33}) {
      const std::string before(offset, 'a'), after(tail, 'b');
      const std::string value = before + "\"\n" + after;
      const std::string text = "\"" + before + "\\\"\\n" + after + "\"";
      EXPECT_EQ(ParseUtf8Array("[" + text + "]")->GetString(0), value) << offset << " " << tail;
      EXPECT_EQ(ParseUtf8Array("[" + text + ", \"" + after + "\\u00e9\"]")->GetString(1), after + "\xC3\xA9")
          << offset << " " << tail;
      EXPECT_EQ(ParseUtf8Array("[\"\\u00e9" + before + "\\/" + after + "\"]")->GetString(0),
                "\xC3\xA9" + before + "/" + after)
          << offset << " " << tail;
    }
  }
}

// The line of an error counts the line breaks of the blanks before the
// token being read (CR LF as one break), or before the blanks for an escape
// that is no hexadecimal number; a line break read as part of an invalid
// symbol is not counted.
TEST(JsonReader, ErrorLinesCountTheBlanksBeforeTheToken) {
  const ErrorAt cases[] = {
      {"[-\n1]", "Expected value but found invalid symbol (1, 4)", 1, 4, 3},
      {"[1,\r2 3]", "Expected \",\" but found value (2, 4)", 2, 4, 7},
      {"[1,\n\r\n 2 3]", "Expected \",\" but found value (3, 5)", 3, 5, 10},
      {"[\"a\",\n \"\\u12x4\"]", "Invalid hex number \"x\" (1, 6)", 1, 6, 5},
      {"[\"a\",\n\n\t\"\\uD800\\u12x4\"]", "Invalid hex number \"x\" (1, 6)", 1, 6, 5},
      {"[{\"a\":1},\n{\"a\" 2}]", "Expected \":\" but found value (2, 7)", 2, 7, 16},
      {"[{\"a\":1},\r\n{\"a\":\n 2 3}]", "Expected \",\" but found value (3, 5)", 3, 5, 21},
      {"[1,\n\"abc\ndef\"]", "Invalid character in string (2, 5)", 2, 5, 8},
      {"[1,\n\"abc", "String not closed (2, 1)", 2, 1, 4},
  };
  ExpectErrorsAt(cases);
}

// Parsed texts are shared out of common blocks; each must stay valid for as
// long as any tree holds it, whichever tree goes first and on which thread.
TEST(JsonReader, TextsOutliveTheirDocument) {
  std::string text = "[";
  for (int i = 0; i < 3000; ++i) {
    // Lengths of every size class, some far beyond any block.
    const std::string value = i % 500 == 0 ? std::string(5000, 'x')
                              : i % 3 == 0 ? std::string(static_cast<size_t>(i % 1500), 'y')
                                           : "value " + std::to_string(i);
    text += (i ? ",{\"k\":\"" : "{\"k\":\"") + value + "\"}";
  }
  text += "]";
  auto root = ParseUtf8Array(text);
  // The extracted object belongs to the test and has to remain readable after the document it came
  // from is gone. Taking it out moves the later elements down by one, so GetObject(2) below is the
  // object that was fourth.
  std::unique_ptr<TJsonObject> kept = root->ExtractObject(1);
  std::unique_ptr<TJsonArray> copy = root->Clone();
  root->GetObject(2)->SetString("k", "replaced");
  root.reset();
  EXPECT_EQ(kept->GetString("k"), "value 1");
  // The clone is released on another thread while this one parses the same text again, so
  // releasing shared texts and creating new ones can overlap. The join has to come before copy
  // goes out of scope, because the thread works on it by reference.
  std::thread other([&] { copy.reset(); });
  auto second = ParseUtf8Array(text);
  other.join();
  ASSERT_EQ(second->Count(), 3000);
  EXPECT_EQ(second->GetObject(500)->GetString("k"), std::string(5000, 'x'));
  EXPECT_EQ(second->GetObject(2999)->GetString("k"), "value 2999");
  // 1011 is a multiple of 3 but not of 500, so its value is 1011 % 1500 = 1011 letters y.
  EXPECT_EQ(second->GetObject(1011)->GetString("k"), std::string(1011, 'y'));
}

TEST(JsonReader, BadStringsFail) {
  struct Case {
    std::string Text;
    const char* Message;
    int Position;
  };
  // A bad byte is reported at its own offset, an unclosed string at its opening quote. ED A0 80
  // encodes a surrogate, C0 AF is an overlong form and F4 90 80 80 lies beyond U+10FFFF, so UTF-8
  // forbids all three although their bytes look well formed. A cut sequence such as E2 82 is
  // reported at its first byte, and names follow the same rule as values.
  const Case cases[] = {
      {"[\"a\nb\"]", "Invalid character in string (1, 4)", 3},
      {"[\"a\rb\"]", "Invalid character in string (1, 4)", 3},
      {"[\"abc", "String not closed (1, 2)", 1},
      {"[\"abc\\", "String not closed (1, 2)", 1},
      {"[\"abc\\\"]", "String not closed (1, 2)", 1},
      // Malformed UTF-8 is refused where it stands.
      {"[\"a\xFF\"]", "Invalid character in string (1, 4)", 3},
      {"[\"a\xC3\"]", "Invalid character in string (1, 4)", 3},
      {"[\"\xED\xA0\x80\"]", "Invalid character in string (1, 3)", 2},
      {"[\"\xC0\xAF\"]", "Invalid character in string (1, 3)", 2},
      {"[\"\xF4\x90\x80\x80\"]", "Invalid character in string (1, 3)", 2},
      {"{\"k\xE2\x82\":1}", "Invalid character in string (1, 4)", 3},
  };
  for (const Case& c : cases) {
    const ParseError e = Utf8Error(c.Text);
    EXPECT_EQ(e.Message, c.Message) << c.Text;
    EXPECT_EQ(e.Position, c.Position) << c.Text;
  }
  const std::u16string loneSurrogate = u"[\"a\xD800\"]";
  EXPECT_EQ(ErrorOf([&] { TJsonBaseObject::Parse(std::u16string_view(loneSurrogate)); }).Message,
            "Invalid character in string (1, 4)");
}

TEST(JsonReader, DeepNestingEndsInAnError) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const ParseError e = Utf8Error(deep);
  // Level 1000 is still allowed. The bracket that opens level 1001 is in column 1001, and the
  // error is just past it.
  EXPECT_EQ(e.Message, "Nesting deeper than 1000 levels (1, 1002)");
  const std::string deepObjects = [] {
    std::string s;
    for (int i = 0; i < 100000; ++i) s += "{\"a\":";
    return s;
  }();
  // These objects are never closed, so the depth has to be noticed on the way down, before the
  // missing end of the text is.
  EXPECT_NE(Utf8Error(deepObjects).Message.find("Nesting deeper than 1000 levels"), std::string::npos);
  const std::string allowed = std::string(1000, '[') + std::string(1000, ']');
  EXPECT_EQ(TJsonBaseObject::Parse(allowed)->ToJSON(), allowed);
}

TEST(JsonReader, FromJsonReplacesContentOfTheSameKind) {
  TJsonObject o;
  o.SetInt("old", 1);
  o.FromJSON(R"({"new":2})");
  EXPECT_EQ(o.ToJSON(), R"({"new":2})");
  EXPECT_EQ(ErrorOf([&] { o.FromJSON("[1]"); }).Message, "Expected \"{\" but found \"[\" (1, 2)");
  // What was read before the error stays.
  TJsonArray a;
  // The bare x is accepted as a string and added first. The error comes only when the text ends
  // where a comma is due, which is why "x" is among the elements that stay.
  EXPECT_THROW(a.FromJSON("[1,2,x"), EJsonParserException);
  EXPECT_EQ(a.ToJSON(), R"([1,2,"x"])");
}

TEST(JsonReader, FilesAndStreamsByByteOrderMark) {
  test::TempDir folder;
  const std::string text = R"({"name":"Ação","n":[1,2]})";
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Utf8WithoutBOM;
  };
  // Both forms are built byte by byte, low byte first for little endian and high byte first for
  // big endian, so they do not rely on the library's own encoders.
  std::string utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2);
  for (char16_t unit : Utf8ToUtf16(text)) {
    utf16le += static_cast<char>(unit & 0xFF);
    utf16le += static_cast<char>(unit >> 8);
    utf16be += static_cast<char>(unit >> 8);
    utf16be += static_cast<char>(unit & 0xFF);
  }
  // The flag matters for files without a mark: true has them read as UTF-8, false as ANSI, where
  // the single bytes E7 and E3 are ç and ã. Files with a mark are recognised although the flag is
  // false. All five must give the same tree.
  const Case cases[] = {
      {"utf8-bom.json", "\xEF\xBB\xBF" + text, false},
      {"utf8.json", text, true},
      {"utf16le.json", utf16le, false},
      {"utf16be.json", utf16be, false},
      {"ansi.json", "{\"name\":\"A\xE7\xE3o\",\"n\":[1,2]}", false},
  };
  for (const Case& c : cases) {
    WriteFileBytes(folder.File(c.Name), c.Bytes);
    auto root = TJsonBaseObject::ParseFromFile(folder.File(c.Name), c.Utf8WithoutBOM);
    ASSERT_NE(root, nullptr) << c.Name;
    EXPECT_EQ(root->ToJSON(), text) << c.Name;
    TJsonObject loaded;
    loaded.LoadFromFile(folder.File(c.Name), c.Utf8WithoutBOM);
    EXPECT_EQ(loaded.ToJSON(), text) << c.Name;
  }
  // The UTF-32 mark FF FE 00 00 begins with the UTF-16 little endian one, so the reader has to
  // look at all four bytes or it would take the file for UTF-16. The length is given because the
  // text contains NULs.
  WriteFileBytes(folder.File("utf32.json"), std::string("\xFF\xFE\0\0{\0\0\0}\0\0\0", 12));
  try {
    TJsonBaseObject::ParseFromFile(folder.File("utf32.json"));
    FAIL();
  } catch (const EJsonException& e) {
    EXPECT_EQ(e.Message(), "File encoding is not supported");
  }
  EXPECT_THROW(TJsonBaseObject::ParseFromFile(folder.File("missing.json")), EFOpenError);

  // A memory stream is read in place from its position, which moves to the end.
  TStringStream stream("xx[1,2]");
  stream.SetPosition(2);
  auto fromStream = TJsonBaseObject::ParseFromStream(stream);
  EXPECT_EQ(fromStream->ToJSON(), "[1,2]");
  EXPECT_EQ(stream.Position(), 7);
}

TEST(JsonReader, ByteBlocks) {
  const std::string bytes = "..[1,2]..";
  EXPECT_EQ(TJsonBaseObject::Parse(bytes, TJsonEncoding::UTF8, 2, 5)->ToJSON(), "[1,2]");
  // The block has 9 bytes. A start at its end, a start beyond it and a count that runs past it (2
  // + 8 = 10) all give null and raise nothing.
  EXPECT_EQ(TJsonBaseObject::Parse(bytes, TJsonEncoding::Default, 9, -1), nullptr);
  EXPECT_EQ(TJsonBaseObject::Parse(bytes, TJsonEncoding::UTF8, 10, -1), nullptr);
  EXPECT_EQ(TJsonBaseObject::Parse(bytes, TJsonEncoding::UTF8, 2, 8), nullptr);
  // An octal escape takes at most three digits, so \0001 is a NUL followed by the character 1. The
  // six bytes are the three UTF-16 units of "[1]".
  const std::string le("[\0001\0]\0", 6);
  EXPECT_EQ(TJsonBaseObject::Parse(le, TJsonEncoding::UTF16LE, 0)->ToJSON(), "[1]");
  // A single byte is half a UTF-16 unit, which raises an encoding error and not a parser error.
  EXPECT_THROW(TJsonBaseObject::Parse(std::string("x"), TJsonEncoding::UTF16BE, 0), EEncodingError);
}

namespace {

struct ProgressLog {
  std::vector<std::array<int, 3>> Calls;
};

// The reader hands back the pointer given to Init as data, so it must point to a ProgressLog that
// outlives the parse.
void RecordProgress(void* data, int32_t percentage, int32_t position, int32_t size) {
  static_cast<ProgressLog*>(data)->Calls.push_back({percentage, position, size});
}

}  // namespace

TEST(JsonReader, ReportsProgress) {
  const std::string text = R"(["aaaaaaaaa","bbbbbbbbb","ccccccccc"])";  // 37 bytes
  ProgressLog log;
  TJsonReaderProgressRec progress;
  progress.Init(RecordProgress, &log, 0);
  TJsonBaseObject::ParseUtf8(text, &progress);
  ASSERT_GE(log.Calls.size(), 3u);
  EXPECT_EQ(log.Calls.front(), (std::array<int, 3>{0, 0, 37}));
  // The bracket and the first string with its quotes take 1 + 11 = 12 bytes, and 12 * 100 / 37 is
  // 32 when rounded down.
  EXPECT_EQ(log.Calls[1], (std::array<int, 3>{32, 12, 37}));
  EXPECT_EQ(log.Calls.back(), (std::array<int, 3>{100, 37, 37}));

  ProgressLog silent;
  progress.Init(RecordProgress, &silent, -1);
  TJsonBaseObject::ParseUtf8(text, &progress);
  EXPECT_EQ(silent.Calls.size(), 2u);  // the first and the last call only

  ProgressLog stepped;
  progress.Init(RecordProgress, &stepped, 20);
  TJsonBaseObject::ParseUtf8(text, &progress);
  ASSERT_EQ(stepped.Calls.size(), 3u);
  // The only call between the first and the last comes after the second string, at 1 + 11 + 1 + 11
  // = 24 bytes, and 24 * 100 / 37 rounds down to 64.
  EXPECT_EQ(stepped.Calls[1], (std::array<int, 3>{64, 24, 37}));
}

// Objects at one depth usually repeat the names of the one before; members
// must read the same whatever names their siblings had, in whatever form
// (escaped, non-ASCII, empty, unquoted, prefixes and extensions of each
// other), as python3's json module reads them.
TEST(JsonReader, MembersReadAlikeWhateverTheirSiblingsNamed) {
  // The script writes the text, a NUL and then the expected output, so one run supplies both.
  // Names within one object are drawn without repetition, because Python keeps only the last of
  // equal names while this reader keeps them all. The unquoted names are put in quotes only for
  // Python; the reader gets the text as generated.
  const test::RunResult python = test::RunPython(R"(
import json, random, sys
random.seed(41)
names = ['a', 'ab', 'abc', 'b', '', 'nome', 'n\u00e3o', 'q"uote', 'back\\slash', 'line\nfeed', 'tab\there',
         '\u20ac', 'x' * 40, 'x' * 41, 'id', 'id2']
def name_text(n):
    form = random.randrange(4)
    if form == 0 and n and n[0] in 'abinx' and n.isalnum() and n.isascii():
        return n  # unquoted
    if form == 1:
        return json.dumps(n, ensure_ascii=True)
    if form == 2 and n:
        return '"\\u%04x' % ord(n[0]) + json.dumps(n, ensure_ascii=False)[2:]
    return json.dumps(n, ensure_ascii=False)
def value(depth):
    if depth < 3 and random.random() < 0.3:
        return obj(depth + 1) if random.random() < 0.5 else '[' + ','.join(value(depth + 1) for _ in range(random.randrange(4))) + ']'
    return random.choice(['1', '"v"', 'true', 'null', '2.5', '"\u00e9"'])
def obj(depth):
    chosen = random.sample(names, random.randrange(0, 6))
    if random.random() < 0.7:
        chosen = sorted(chosen, key=names.index)  # mostly in one order, as records are
    return '{' + ','.join(name_text(n) + ':' + value(depth) for n in chosen) + '}'
# Siblings made to mislead: prefixes, extensions, escaped forms, empty names.
traps = [r'{"a":1}', r'{"ab":2}', r'{"a":3}', r'{"a\"":4}', r'{"":5}', r'{"":6}', r'{"x":7}', r'{"":8}',
         r'{"\u00e9":9}', '{"\u00e9":10}', r'{"ab":11}', r'{ab:12}', r'{"a\\b":13}', r'{"a\\b":14}',
         r'{"a":15,"b":16}', r'{"a":17,"bc":18}', r'{"ab":19,"b":20}']
text = '[' + ','.join(traps + [obj(0) for _ in range(600)]) + ']'
sys.stdout.buffer.write(text.encode() + b'\0')
def lenient(t):
    # python reads unquoted names only when quoted: quote them for the oracle
    import re
    return re.sub(r'([{,])([a-zA-Z_][a-zA-Z0-9_]*):', r'\1"\2":', t)
sys.stdout.buffer.write(json.dumps(json.loads(lenient(text)), ensure_ascii=False, separators=(',', ':')).encode())
)");
  ASSERT_EQ(python.ExitStatus, 0);
  const size_t split = python.Output.find('\0');
  ASSERT_NE(split, std::string::npos);
  const std::string text = python.Output.substr(0, split), expected = python.Output.substr(split + 1);
  const auto root = TJsonBaseObject::ParseUtf8(text);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->ToJSON(), expected);
}

// An error just after a name is reported alike whether or not the object
// before at that depth had the same name.
TEST(JsonReader, ErrorsAfterARepeatedNameAreTheSame) {
  const std::string_view tails[] = {
      "{\"ab\" 1}",
      "{\"ab\":}",
      "{\"ab\"",
      "{\"ab\":1,}",
      "{\"ab\":1 \"cd\":2}",
      "{\"ab\"\n:\n}",
      "{ \"ab\"\t: ]}",
      "{\"ab\":1,\"cd\" }",
      "{\"ab\":\"\\u12g4\"}",
      "{\"ab\":1, \n  \"cd\":\n\"x\ny\"}",
      "{xab\":1}",
      "{ab\" :1}",
  };
  for (const std::string_view tail : tails) {
    const ParseError repeated = Utf8Error("[{\"ab\":0,\"cd\":0},\n " + std::string(tail) + "]");
    const ParseError fresh = Utf8Error("[{\"xy\":0,\"zw\":0},\n " + std::string(tail) + "]");
    // Without this check, a text that parsed in both variants would give equal records and pass.
    EXPECT_NE(repeated.Message, "(no error)") << tail;
    EXPECT_EQ(repeated.Message, fresh.Message) << tail;
    EXPECT_EQ(repeated.Position, fresh.Position) << tail;
  }
}

// A file of 6 GiB (sparse: none of it on the disk) to each reader that
// takes a file whole, in a child whose address space is capped at 3 GiB:
// each refuses it by its bound, naming the file, before a byte of it is
// read, instead of running out of memory; the neighbour, a file just
// within the bound, is read (sparse too, its bytes zeros).
TEST(JsonReader, AFileTooLargeToReadWholeIsRefusedByItsBound) {
  test::TempDir folder;
  const std::string big = folder.File("grande.json");
  // The file begins like a valid object, so its first bytes give no reason to refuse it. The shift
  // is done in off_t because 6 << 30, which is 6442450944, does not fit in a 32-bit int.
  ASSERT_TRUE(test::MakeSparseFile(big, "{\"a\":", off_t{6} << 30));
  const std::string refusal = "error: Cannot open file \"" + big +
                              "\". File too large: it holds 6442450944 bytes, more than the 268435456 "
                              "bytes a file read may hold";
  const std::vector<std::pair<const char*, std::function<std::string()>>> readers = {
      {"the JSON reader",
       [&] {
         TJsonObject loaded;
         loaded.LoadFromFile(big);
         return std::string("read");
       }},
      {"a list of lines from a stream",
       [&] {
         TFileStream stream(big, fmOpenRead);
         TStringList lines;
         lines.LoadFromStream(stream);
         return std::string("read");
       }},
      {"a memory stream from a stream",
       [&] {
         TFileStream stream(big, fmOpenRead);
         TMemoryStream memory;
         memory.LoadFromStream(stream);
         return std::string("read");
       }},
  };
  // A reader that takes the file without an exception returns "read", which cannot equal the
  // refusal, so an unexpected success fails as well.
  for (const auto& [what, reader] : readers) {
    SCOPED_TRACE(what);
    const test::TCappedRead read = test::UnderAnAddressSpaceCap(reader);
    EXPECT_EQ(read.Result, refusal);
    EXPECT_GE(read.BytesRead, 0);
    // The limit is 1 MiB, far below the 256 MiB named in the message, so a reader that filled up
    // to its bound and only then refused would fail here.
    EXPECT_LT(read.BytesRead, 1 << 20);
  }
  // Read in parts, as a stream's reader may, the file has no bound.
  TFileStream stream(big, fmOpenRead);
  stream.SetPosition((int64_t{6} << 30) - 4);
  // The expected string is built from a count because a literal of NULs would end at the first one
  // and be empty.
  EXPECT_EQ(stream.ReadBytes(4), std::string(4, '\0'));
  const std::string within = folder.File("limite.txt");
  // The file is exactly as long as the bound, so this also checks that the bound itself is still
  // allowed.
  ASSERT_TRUE(test::MakeSparseFile(within, "linha", kLargestFileRead));
  const test::TCappedRead read = test::UnderAnAddressSpaceCap([&] {
    TFileStream file(within, fmOpenRead);
    return std::to_string(file.ReadToEnd().size());
  });
  EXPECT_EQ(read.Result, std::to_string(kLargestFileRead));
}
