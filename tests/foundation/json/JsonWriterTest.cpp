// The JSON writer: compact and indented forms, escaping, and the stream,
// file and line-list targets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/json/Json.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/foundation/json/JsonTesting.h"

using namespace quil;
using test::ScopedJsonConfig;

namespace {

std::unique_ptr<TJsonBaseObject> Parse(std::string_view text) { return TJsonBaseObject::Parse(text); }

// Where two long texts part, for a failure message that does not print them.
std::string FirstDifference(const std::string& a, const std::string& b) {
  // If one text is the beginning of the other, the scan stops at the shorter length, and the sizes
  // in the message tell the two apart.
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return "equal";
  // Shows 80 bytes from 40 before the difference: at 100 the excerpt covers bytes 60 to 139, at 10
  // it starts at 0. The start never lies past the end of either text, so substr cannot throw.
  const size_t from = i < 40 ? 0 : i - 40;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
         std::to_string(i) + ":\n" + a.substr(from, 80) + "\n" + b.substr(from, 80);
}

// Several megabytes that python3's json module writes in our three forms,
// separated by NUL: compact, indented by tabs, and indented by two blanks
// with CR LF line ends. Strings run longer than the writer gathers at a
// time and hold escapes of every kind, names need escapes too, integers
// have every width; no floats, whose text differs from python's.
constexpr std::string_view kLargeDocumentScript = R"(
import json, random, sys
random.seed(14)
pieces = ['plain text ', 'é ação € ', '"', '\\', '/', '\n', '\r', '\t', '\b', '\f', '\x00', '\x01', '\x1f', '\x7f', '\U0001d11e']
def text(n):
    return ''.join(random.choice(pieces) for _ in range(n))
rows, size, i = [], 0, 0
while size < 5500000:
    long = text(random.choice([0, 10, 700, 3000]))
    rows.append({'id': i, 'negative': -7919 * i, 'wide': random.choice([2**63 - 1, -2**63 + 1, 2**64 - 1, 2**31, -2**31 - 1, 0]),
                 'name': text(8), text(3): True, 'long': long, 'flags': [False, None, [], {}],
                 'nested': {'a': [[1, [2, {}]], []]}})
    size += len(json.dumps(rows[-1], ensure_ascii=False).encode())
    i += 1
compact = json.dumps(rows, ensure_ascii=False, separators=(',', ':'))
tabs = json.dumps(rows, ensure_ascii=False, indent='\t') + '\n'
blanks = (json.dumps(rows, ensure_ascii=False, indent='  ') + '\n').replace('\n', '\r\n')
sys.stdout.buffer.write('\0'.join([compact, tabs, blanks]).encode())
)";

}  // namespace

TEST(JsonWriter, CompactAndIndentedForms) {
  struct Case {
    const char* Text;
    const char* Indented;
  };
  const Case cases[] = {
      {R"({"a":1,"b":[1,2],"c":{}})", "{\n\t\"a\": 1,\n\t\"b\": [\n\t\t1,\n\t\t2\n\t],\n\t\"c\": {}\n}\n"},
      {"{}", "{}\n"},
      {"[]", "[]\n"},
      {"[[]]", "[\n\t[]\n]\n"},
      {R"({"a":{"b":1}})", "{\n\t\"a\": {\n\t\t\"b\": 1\n\t}\n}\n"},
      {R"([{"a":null},"x",[1,[2]]])",
       "[\n\t{\n\t\t\"a\": null\n\t},\n\t\"x\",\n\t[\n\t\t1,\n\t\t[\n\t\t\t2\n\t\t]\n\t]\n]\n"},
      {R"({"":"","e":[]})", "{\n\t\"\": \"\",\n\t\"e\": []\n}\n"},
  };
  // The compact text must come back unchanged, from ToString as well. The indented form ends with
  // a line break, and empty containers stay on one line as {} or [] at any depth.
  for (const Case& c : cases) {
    auto root = Parse(c.Text);
    EXPECT_EQ(root->ToJSON(true), c.Text);
    EXPECT_EQ(root->ToString(), c.Text);
    EXPECT_EQ(root->ToJSON(false), c.Indented) << c.Text;
  }
}

TEST(JsonWriter, DeepIndentationGrowsTheTable) {
  const std::string text = "[[[[[[[1]]]]]]]";
  const std::string indented = Parse(text)->ToJSON(false);
  // Seven levels of nesting put the number behind seven tabs. Parsing the indented text again
  // shows that the white space does not change the content.
  EXPECT_NE(indented.find("\n\t\t\t\t\t\t\t1\n"), std::string::npos);
  EXPECT_EQ(Parse(indented)->ToJSON(), text);
}

TEST(JsonWriter, SettingsShapeTheIndentedForm) {
  ScopedJsonConfig restore;
  // Both settings are read when the text is written, so they have to be set before ToJSON.
  // IndentChar may be longer than one character and is repeated per level: the 1 at level two gets
  // four blanks.
  JsonSerializationConfig.LineBreak = "\r\n";
  JsonSerializationConfig.IndentChar = "  ";
  EXPECT_EQ(Parse(R"({"a":[1]})")->ToJSON(false), "{\r\n  \"a\": [\r\n    1\r\n  ]\r\n}\r\n");
}

TEST(JsonWriter, Escaping) {
  TJsonObject o;
  o.SetString("q\"uote", "line\nfeed \x01 \x1f tab\t back\\ slash/ é \b\f\r");
  EXPECT_EQ(o.ToJSON(), R"({"q\"uote":"line\nfeed \u0001 \u001f tab\t back\\ slash/ é \b\f\r"})");
  EXPECT_EQ(TJsonBaseObject::StrToJSONStr("plain"), "plain");
  // The length is given because a NUL would otherwise end the text at three characters. The result
  // carries no quotation marks, so a caller has to add its own.
  EXPECT_EQ(TJsonBaseObject::StrToJSONStr(std::string("nul\0", 4)), "nul\\u0000");
}

TEST(JsonWriter, EscapesAtEveryPlaceOfTextsOfEveryLength) {
  // Texts are searched for escapes many bytes at a time; an escape at each
  // place of each length, among plain, non-ASCII and DEL bytes, as values
  // and as names, must come out as python3's json module writes it.
  const test::RunResult python = test::RunPython(R"(
import json, sys
texts = []
for base in ['a', '\u00e9', '\x7f']:
    for length in range(0, 41):
        plain = (base * length)[:length]
        texts.append(plain)
        for at in range(length):
            for c in ['"', '\\', '\x00', '\x01', '\x1f', '\n', '\t']:
                texts.append(plain[:at] + c + plain[at + 1:])
rows = [texts, [{t: i} for i, t in enumerate(texts)]]
sys.stdout.buffer.write(json.dumps(rows, ensure_ascii=False, separators=(',', ':')).encode())
)");
  ASSERT_EQ(python.ExitStatus, 0);
  // Python's text is parsed and written again, so it has to survive both directions. Lengths reach
  // 40 characters, or 80 bytes for é, and names sit in objects of one member so that equal texts
  // cannot merge.
  const auto root = Parse(python.Output);
  ASSERT_NE(root, nullptr);
  const std::string text = root->ToJSON();
  EXPECT_TRUE(text == python.Output) << FirstDifference(text, python.Output);
  // The spare room of the returned string may be at most a quarter of its size.
  EXPECT_LE(text.capacity() - text.size(), text.size() / 4);
}

TEST(JsonWriter, NullsAbsentChildrenAndSpecialFloats) {
  TJsonArray a;
  // A missing object is written as null, but a missing array as []. The cell cleared below has no
  // kind at all and gives null again.
  a.Add(static_cast<TJsonObject*>(nullptr));
  a.Add(static_cast<TJsonArray*>(nullptr));
  a.SetCount(3);
  a.Items(2)->Clear();
  // JSON has no notation for NaN or the infinities, so they become null and do not come back as
  // numbers. Negative zero loses its sign.
  a.Add(std::numeric_limits<double>::quiet_NaN());
  a.Add(std::numeric_limits<double>::infinity());
  a.Add(-std::numeric_limits<double>::infinity());
  a.Add(-0.0);
  // The smallest value is written as a subtraction because 9223372036854775808 without its sign
  // does not fit a signed 64-bit literal.
  a.Add(int64_t{-9223372036854775807 - 1});
  a.Add(uint64_t{18446744073709551615u});
  a.Add(int32_t{-2147483647 - 1});
  EXPECT_EQ(a.ToJSON(), "[null,[],null,null,null,null,0,-9223372036854775808,18446744073709551615,-2147483648]");
}

TEST(JsonWriter, DateTimesAreStrings) {
  TJsonArray a;
  // The whole part counts days and the fraction is the time of day, so .5 is noon.
  a.AddUtcDateTime(45000.5);
  EXPECT_EQ(a.ToJSON(), R"(["2023-03-15T12:00:00.000Z"])");
}

TEST(JsonWriter, LinesTarget) {
  TStringList lines;
  lines.Add("before");
  // The lines are appended after those already present and in the indented form: one old line and
  // six new ones. The final line break does not produce an empty eighth line.
  Parse(R"({"a":[1,2]})")->SaveToLines(lines);
  ASSERT_EQ(lines.Count(), 7);
  EXPECT_EQ(lines.Strings(0), "before");
  EXPECT_EQ(lines.Strings(1), "{");
  EXPECT_EQ(lines.Strings(2), "\t\"a\": [");
  EXPECT_EQ(lines.Strings(3), "\t\t1,");
  EXPECT_EQ(lines.Strings(6), "}");
}

TEST(JsonWriter, StreamsInEncodings) {
  auto root = Parse(R"({"name":"Ação €"})");
  const std::string utf8 = R"({"name":"Ação €"})";
  struct Case {
    TJsonEncoding Encoding;
    bool Utf8WithoutBOM;
    std::string Expected;
  };
  // The expected bytes begin with the byte order mark, followed by two bytes per character, low
  // byte first: the euro sign U+20AC becomes AC 20. The lengths are explicit because the literals
  // contain zero bytes.
  std::string utf16("\xFF\xFE", 2);
  for (char c : std::string(R"({"name":"A)")) utf16 += std::string{c, '\0'};
  utf16 += std::string("\xE7\0\xE3\0o\0 \0\xAC\x20\"\0}\0", 14);
  // The flag decides what Default means: UTF-8 without a mark when true, one byte per character
  // when false, with the euro sign as 0x80. For UTF8 it merely decides whether the mark is
  // written.
  const Case cases[] = {
      {TJsonEncoding::UTF8, true, utf8},
      {TJsonEncoding::Default, true, utf8},
      {TJsonEncoding::UTF8, false, "\xEF\xBB\xBF" + utf8},
      {TJsonEncoding::Default, false, "{\"name\":\"A\xE7\xE3o \x80\"}"},
      {TJsonEncoding::UTF16LE, false, utf16},
  };
  for (const Case& c : cases) {
    TStringStream stream;
    root->SaveToStream(stream, true, c.Encoding, c.Utf8WithoutBOM);
    EXPECT_EQ(stream.DataString(), c.Expected) << static_cast<int>(c.Encoding);
    // Saving leaves the stream at its end, so it has to be rewound. Reading back uses Default with
    // the same flag: a byte order mark identifies the encoding, and without one the flag has to
    // settle it.
    stream.SetPosition(0);
    EXPECT_EQ(TJsonBaseObject::ParseFromStream(stream, TJsonEncoding::Default, c.Utf8WithoutBOM)->ToJSON(), utf8);
  }
  TByteString bytes;
  root->ToUtf8JSON(bytes);
  EXPECT_EQ(bytes, utf8);
  EXPECT_EQ(root->ToUtf8JSON(false), root->ToJSON(false));
}

TEST(JsonWriter, LargeDocumentsFlushInBlocksToFilesAndMemory) {
  // Several megabytes: the stream receives more than one block.
  TJsonArray big;
  for (int i = 0; i < 25000; ++i) {
    TJsonObject* row = big.AddObject();
    row->SetInt("id", i);
    row->SetString("text", "some text that repeats itself, with a quote \" and an é");
    row->SetFloat("value", i / 7.0);
  }
  test::TempDir folder;
  // The second pass writes to the same file name and so also shows that SaveToFile replaces the
  // old content. The flag is false, so a byte order mark is written and ParseFromFile can
  // recognise either encoding.
  for (const auto& [compact, encoding] :
       {std::pair{true, TJsonEncoding::UTF8}, std::pair{false, TJsonEncoding::UTF16LE}}) {
    {
      TMemoryStream memory;
      big.SaveToStream(memory, compact, encoding, false);
      const std::string file = folder.File("big.json");
      big.SaveToFile(file, compact, encoding, false);
      // Guards the purpose of the test: with less than two mebibytes the output might fit one
      // block.
      EXPECT_GT(memory.Size(), 2 * 1048576);
      EXPECT_EQ(ReadFileBytes(file), memory.Bytes());
      EXPECT_EQ(TJsonBaseObject::ParseFromFile(file, false)->ToJSON(), big.ToJSON());
    }
  }
}

TEST(JsonWriter, LargeTextIsPythonsText) {
  const test::RunResult python = test::RunPython(kLargeDocumentScript);
  ASSERT_EQ(python.ExitStatus, 0);
  const size_t tabsAt = python.Output.find('\0');
  const size_t blanksAt = python.Output.find('\0', tabsAt + 1);
  ASSERT_NE(blanksAt, std::string::npos);
  const std::string compact = python.Output.substr(0, tabsAt);
  const std::string tabs = python.Output.substr(tabsAt + 1, blanksAt - tabsAt - 1);
  const std::string blanks = python.Output.substr(blanksAt + 1);
  // The script stops once its rows exceed 5500000 bytes. This makes sure that the document is
  // really large before its result counts for anything.
  ASSERT_GT(compact.size(), 5u << 20);

  const auto root = Parse(compact);
  ASSERT_NE(root, nullptr);
  const std::string text = root->ToJSON();
  // Compared as a bool, so that a failure prints the short excerpt and not megabytes of text.
  EXPECT_TRUE(text == compact) << FirstDifference(text, compact);
  // Written into a string sized ahead from the walk, not grown to it.
  EXPECT_GE(text.capacity(), text.size());
  EXPECT_LE(text.capacity() - text.size(), text.size() / 4);
  TStringStream stream;
  // Called with its defaults, SaveToStream writes compact UTF-8 without a byte order mark, which
  // is why it can be compared with the same text.
  root->SaveToStream(stream);
  EXPECT_TRUE(stream.DataString() == compact) << FirstDifference(stream.DataString(), compact);

  {
    ScopedJsonConfig restore;
    const std::string indented = root->ToJSON(false);
    // The tab form relies on the default settings, so it has to be checked before the line break
    // and indent are changed for the third form.
    EXPECT_TRUE(indented == tabs) << FirstDifference(indented, tabs);
    JsonSerializationConfig.LineBreak = "\r\n";
    JsonSerializationConfig.IndentChar = "  ";
    const std::string wide = root->ToJSON(false);
    EXPECT_TRUE(wide == blanks) << FirstDifference(wide, blanks);
  }
}

TEST(JsonWriter, TextsWhoseStartMisleadsTheSizeEstimate) {
  // The writer sizes its text from how the walk has gone so far; documents
  // whose start says little about the rest (a large first member and small
  // ones after it, small elements and then large ones, alike halves, nesting
  // past what the estimate follows) must still come out whole, as python3's
  // json module writes them, compact and indented, without holding much more
  // than their size.
  const test::RunResult python = test::RunPython(R"(
import json, sys
def deep(levels, leaf):
    for i in range(levels):
        leaf = {'level': i, 'child': leaf, 'after': ['x' * 50] * (i % 3)}
    return leaf
docs = [
    dict([('big', ['\u00e9 text ' * 100] * 3000)] + [('m%d' % i, i) for i in range(30)]),
    list(range(20000)) + ['y' * 2000000, 'z\n' * 1000000, '"' * 700000],
    [[[i, 'row %d' % i] for i in range(20000)], [[i, 'wide row ' * 40] for i in range(20000)]],
    deep(45, [['deep \\ text'] * 100000]),
    {'only': 'a' * 3000000},
]
out = []
for d in docs:
    out.append(json.dumps(d, ensure_ascii=False, separators=(',', ':')))
    out.append(json.dumps(d, ensure_ascii=False, indent='\t') + '\n')
sys.stdout.buffer.write('\0'.join(out).encode())
)");
  ASSERT_EQ(python.ExitStatus, 0);
  std::vector<std::string> texts;
  // Splits the output at the zero bytes. The last text has no separator behind it, so the missing
  // end takes the remainder and then leaves the loop.
  for (size_t at = 0;;) {
    const size_t end = python.Output.find('\0', at);
    texts.push_back(python.Output.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  ASSERT_EQ(texts.size(), 10u);
  ScopedJsonConfig restore;
  // Texts come in pairs, compact at even and indented at odd positions: document 2 is at 4 and 5.
  // The trace records the document's number, not the text's index.
  for (size_t i = 0; i < texts.size(); i += 2) {
    SCOPED_TRACE(i / 2);
    const auto root = Parse(texts[i]);
    ASSERT_NE(root, nullptr);
    for (const bool compact : {true, false}) {
      const std::string& expected = texts[i + (compact ? 0 : 1)];
      const std::string text = root->ToJSON(compact);
      EXPECT_TRUE(text == expected) << FirstDifference(text, expected);
      // A text sized from a misleading start may not keep a large surplus: the limit is a quarter
      // of its length in both forms. The stream output is checked as well, because it must be
      // complete whatever was estimated.
      EXPECT_LE(text.capacity() - text.size(), text.size() / 4);
      TStringStream stream;
      root->SaveToStream(stream, compact);
      EXPECT_TRUE(stream.DataString() == expected) << FirstDifference(stream.DataString(), expected);
    }
  }
}
