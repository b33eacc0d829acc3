// The JSON writer: compact and indented forms, escaping, and the stream,
// file and line-list targets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/json/Json.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "tests/common/TempDir.h"
#include "tests/foundation/json/JsonTesting.h"

using namespace quil;
using test::ScopedJsonConfig;

namespace {

std::unique_ptr<TJsonBaseObject> Parse(std::string_view text) { return TJsonBaseObject::Parse(text); }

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
  EXPECT_NE(indented.find("\n\t\t\t\t\t\t\t1\n"), std::string::npos);
  EXPECT_EQ(Parse(indented)->ToJSON(), text);
}

TEST(JsonWriter, SettingsShapeTheIndentedForm) {
  ScopedJsonConfig restore;
  JsonSerializationConfig.LineBreak = "\r\n";
  JsonSerializationConfig.IndentChar = "  ";
  EXPECT_EQ(Parse(R"({"a":[1]})")->ToJSON(false), "{\r\n  \"a\": [\r\n    1\r\n  ]\r\n}\r\n");
}

TEST(JsonWriter, Escaping) {
  TJsonObject o;
  o.SetString("q\"uote", "line\nfeed \x01 \x1f tab\t back\\ slash/ é \b\f\r");
  EXPECT_EQ(o.ToJSON(), R"({"q\"uote":"line\nfeed \u0001 \u001f tab\t back\\ slash/ é \b\f\r"})");
  EXPECT_EQ(TJsonBaseObject::StrToJSONStr("plain"), "plain");
  EXPECT_EQ(TJsonBaseObject::StrToJSONStr(std::string("nul\0", 4)), "nul\\u0000");
}

TEST(JsonWriter, NullsAbsentChildrenAndSpecialFloats) {
  TJsonArray a;
  a.Add(static_cast<TJsonObject*>(nullptr));
  a.Add(static_cast<TJsonArray*>(nullptr));
  a.SetCount(3);
  a.Items(2)->Clear();
  a.Add(std::numeric_limits<double>::quiet_NaN());
  a.Add(std::numeric_limits<double>::infinity());
  a.Add(-std::numeric_limits<double>::infinity());
  a.Add(-0.0);
  a.Add(int64_t{-9223372036854775807 - 1});
  a.Add(uint64_t{18446744073709551615u});
  a.Add(int32_t{-2147483647 - 1});
  EXPECT_EQ(a.ToJSON(), "[null,[],null,null,null,null,0,-9223372036854775808,18446744073709551615,-2147483648]");
}

TEST(JsonWriter, DateTimesAreStrings) {
  TJsonArray a;
  a.AddUtcDateTime(45000.5);
  EXPECT_EQ(a.ToJSON(), R"(["2023-03-15T12:00:00.000Z"])");
}

TEST(JsonWriter, LinesTarget) {
  TStringList lines;
  lines.Add("before");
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
  std::string utf16("\xFF\xFE", 2);
  for (char c : std::string(R"({"name":"A)")) utf16 += std::string{c, '\0'};
  utf16 += std::string("\xE7\0\xE3\0o\0 \0\xAC\x20\"\0}\0", 14);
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
  for (const auto& [compact, encoding] :
       {std::pair{true, TJsonEncoding::UTF8}, std::pair{false, TJsonEncoding::UTF16LE}}) {
    {
      TMemoryStream memory;
      big.SaveToStream(memory, compact, encoding, false);
      const std::string file = folder.File("big.json");
      big.SaveToFile(file, compact, encoding, false);
      EXPECT_GT(memory.Size(), 2 * 1048576);
      EXPECT_EQ(ReadFileBytes(file), memory.Bytes());
      EXPECT_EQ(TJsonBaseObject::ParseFromFile(file, false)->ToJSON(), big.ToJSON());
    }
  }
}
