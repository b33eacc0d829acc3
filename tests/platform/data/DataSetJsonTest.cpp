/*
 * Checks the JSON text form of memory tables in both directions. A table is built in code, written
 * to text, and the text is compared with a literal, read by Python, or read back and compared cell
 * by cell with its source. The streaming writer is held to the same text as the one-call writer,
 * and the reader is fed broken input to pin down its error messages. Every test runs under
 * Brazilian format settings, so a decimal comma leaking into the JSON would show up as a failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FormatSettings.h"
#include "platform/data/DataSetJson.h"
#include "tests/common/Oracle.h"

namespace quil {
namespace {

// GoogleTest builds a new fixture object for every test, so the format settings it holds are set
// up anew each time.
class DataSetJsonTest : public ::testing::Test {
protected:
  // Under these settings a field shows 12.5 as text with a comma; the literals below expect a
  // point in the JSON all the same.
  ScopedFormatSettings FPtBR{TFormatSettings::PtBR()};
};

// Gives the bytes 0 to 255 in order. The counter is an int because an unsigned char would wrap to
// 0 after 255 and the loop would not end. The first byte is NUL, so the result must be handled by
// length, not as a C string.
std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

// A table with one field of every type and three rows: values, nulls, values.
std::unique_ptr<TFDMemTable> EveryType() {
  // The column order matters: PythonReadsTheForm addresses cells by position, S being 0 and BL 11,
  // and expects 13 columns in the null row. A field added here has to be added there as well.
  auto t = std::make_unique<TFDMemTable>();
  auto& d = t->FieldDefs();
  d.Add("S", ftString, 20);
  d.Add("FC", ftFixedChar, 14);
  d.Add("I", ftInteger);
  d.Add("AI", ftAutoInc);
  d.Add("LI", ftLargeint);
  d.Add("B", ftBoolean);
  d.Add("SG", ftSingle);
  d.Add("F", ftFloat);
  d.Add("C", ftCurrency);
  d.Add("D", ftDate);
  d.Add("DT", ftDateTime);
  d.Add("BL", ftBlob);
  d.Add("M", ftMemo);
  t->Open();
  // Append puts the table in insert mode, which the setters inside Fill need, and Post stores the
  // row. A Fill that does nothing leaves every field null.
  auto row = [&t](auto&& Fill) {
    t->Append();
    Fill();
    t->Post();
  };
  row([&] {
    // Sixteen characters, within the field's 20: the quote, the backslash and the control
    // characters need escapes in JSON, and the accented letters and the euro sign take several
    // bytes each.
    t->FieldByName("S")->SetAsString("Ação \"x\" \\ \n\t\x01 €");
    t->FieldByName("FC")->SetAsString("12345678000195");
    t->FieldByName("I")->SetAsInteger(INT32_MIN);
    t->FieldByName("AI")->SetAsInteger(7);
    // Beyond 2^53 a double can't hold every integer, so this value would come back changed if it
    // passed through floating point on the way.
    t->FieldByName("LI")->SetAsLargeInt(INT64_MAX);
    t->FieldByName("B")->SetAsBoolean(true);
    t->FieldByName("SG")->SetAsFloat(0.1);
    t->FieldByName("F")->SetAsFloat(123456.789012345);
    // The raw value counts ten-thousandths, so this is 922337203685477.5807, the largest amount
    // the type holds.
    t->FieldByName("C")->SetAsCurrency(Currency::FromRaw(INT64_MAX));
    t->FieldByName("D")->SetAsDateTime(EncodeDate(2021, 3, 31));
    // The milliseconds must survive: PythonReadsTheForm expects this cell as
    // 1899-12-29T23:59:58.999.
    t->FieldByName("DT")->SetAsDateTime(EncodeDateTime(1899, 12, 29, 23, 59, 58, 999));
    t->FieldByName("BL")->SetAsString(AllBytes());
    t->FieldByName("M")->SetAsString(std::string(5000, 'm'));
  });
  row([] {});
  // Zero, false and empty text are set here right after a row of nulls, so a reader or writer that
  // mixed them up with null would be noticed. FC, AI, LI, D and M aren't set and stay null.
  row([&] {
    t->FieldByName("S")->SetAsString("");
    t->FieldByName("I")->SetAsInteger(0);
    t->FieldByName("B")->SetAsBoolean(false);
    t->FieldByName("SG")->SetAsFloat(-3.4e38);
    t->FieldByName("F")->SetAsFloat(-0.0);
    // Raw -1 is -0.0001, the smallest step below zero.
    t->FieldByName("C")->SetAsCurrency(Currency::FromRaw(-1));
    // One millisecond into the last day of the year 9999.
    t->FieldByName("DT")->SetAsDateTime(EncodeDateTime(9999, 12, 31, 0, 0, 0, 1));
    t->FieldByName("BL")->SetAsString("");
  });
  return t;
}

// Compares structure first, then rows in step. It moves both cursors and leaves them at the end,
// so a caller that reads a field afterwards must position the table again. The ASSERT lines return
// from this helper, not from the calling test.
void ExpectSameTable(TFDMemTable& A, TFDMemTable& B) {
  ASSERT_EQ(A.FieldCount(), B.FieldCount());
  for (int i = 0; i < A.FieldCount(); ++i) {
    EXPECT_EQ(A.Fields(i)->FieldName(), B.Fields(i)->FieldName());
    EXPECT_EQ(A.Fields(i)->DataType(), B.Fields(i)->DataType());
    EXPECT_EQ(A.Fields(i)->Size(), B.Fields(i)->Size());
  }
  // Equal counts are required before the walk, because the loop tests the end of A alone and moves
  // B along with it.
  ASSERT_EQ(A.RecordCount(), B.RecordCount());
  A.First();
  B.First();
  // Cells are compared as stored values, not as shown text, so a difference that formatting would
  // hide still counts. The text appears just in the failure message.
  for (; !A.Eof(); A.Next(), B.Next())
    for (int i = 0; i < A.FieldCount(); ++i)
      EXPECT_TRUE(A.Fields(i)->Cell() == B.Fields(i)->Cell())
          << "row " << A.RecNo() << " field " << A.Fields(i)->FieldName() << ": " << A.Fields(i)->AsString() << " / "
          << B.Fields(i)->AsString();
}

// Takes every field type to text and back, then writes the copy again.
TEST_F(DataSetJsonTest, EveryTypeTravelsUnchanged) {
  auto table = EveryType();
  std::string json = DataSetToJson(*table);
  auto back = DataSetFromJson(json);
  EXPECT_TRUE(back->Active());
  EXPECT_EQ(back->RecNo(), 1);
  ExpectSameTable(*table, *back);
  // The comparison left the cursor on the third row, whose blob was set to empty text; the 256
  // bytes are in the first.
  back->First();
  EXPECT_EQ(back->FieldByName("BL")->AsString(), AllBytes());
  EXPECT_EQ(DataSetToJson(*back), json);  // and the text is stable
}

// Written a value at a time, in pieces, a table gives the text it gives
// written whole, and a writer that only counts gives that text's size. Long
// texts and blobs leave in slices: no piece holds the whole.
TEST_F(DataSetJsonTest, WrittenInPiecesTheTextIsTheSame) {
  // Adds a fourth row with two very large cells to the usual three, then drives the writer by hand
  // through the calls it needs: all fields, the rows with their cells, and Finish.
  auto table = EveryType();
  table->Append();
  // The repeated unit is 10 bytes, so the memo ends at exactly 300000. It mixes two-byte letters
  // with characters that need escapes, so a slice cut at a fixed length may fall inside either.
  std::string memo;
  while (memo.size() < 300000) memo += "ação \"\x01\\";
  table->FieldByName("M")->SetAsString(memo);
  table->FieldByName("BL")->SetAsString(std::string(200000, '\xFF'));
  table->Post();
  std::string text;
  size_t largest = 0;
  TDataSetJsonWriter writer([&](std::string_view Piece) {
    text.append(Piece);
    largest = std::max(largest, Piece.size());
  });
  // Built without a callback, this writer hands its text to nobody and just counts it.
  TDataSetJsonWriter counter;
  // Both writers get the same calls. The table is walked once for each, which is why First stands
  // inside this loop.
  for (TDataSetJsonWriter* w : {&writer, &counter}) {
    for (int i = 0; i < table->FieldCount(); ++i)
      w->Field(table->Fields(i)->FieldName(), table->Fields(i)->DataType(), table->Fields(i)->Size());
    for (table->First(); !table->Eof(); table->Next()) {
      w->BeginRow();
      for (int i = 0; i < table->FieldCount(); ++i) w->Cell(*table->Fields(i), table->Fields(i)->Cell());
      w->EndRow();
    }
  }
  // The closing brackets can't be written while further rows may come, so the text is complete
  // only after Finish, which returns its total size in bytes.
  const int64_t written = writer.Finish();
  EXPECT_EQ(written, static_cast<int64_t>(text.size()));
  // Compared inside EXPECT_TRUE, so a mismatch doesn't print two texts of more than 700000 bytes.
  EXPECT_TRUE(text == DataSetToJson(*table));
  EXPECT_EQ(counter.Finish(), written);
  EXPECT_GT(text.size(), 700000u);
  // Escaped, the memo's unit grows from 10 bytes to at least 17, as the control character alone
  // takes six. The memo is then 510000 bytes or more, so sending it in one piece would break this
  // limit.
  EXPECT_LT(largest, 400000u);

  TDataSetJsonWriter empty;
  empty.Field("A", ftString, 3);
  // This callback assigns instead of appending, so the text holds the last piece alone. The check
  // below therefore also requires that a small dataset arrives in a single piece.
  TDataSetJsonWriter sink([&](std::string_view Piece) { text = Piece; });
  sink.Field("A", ftString, 3);
  sink.Finish();
  EXPECT_EQ(text, R"({"fields":[{"name":"A","type":"ftString","size":3}],"rows":[]})");
  // A dataset needs at least one field, for the writer as for the reader.
  EXPECT_THROW(TDataSetJsonWriter().Finish(), EDataSetJsonError);
}

// Python's own JSON and Base64 read the same values from the text.
TEST_F(DataSetJsonTest, PythonReadsTheForm) {
  auto table = EveryType();
  std::string json = DataSetToJson(*table);
  // The script reads standard input as bytes, so Python's console encoding plays no part. The
  // doubled backslashes reach Python as its own escapes, which keeps the script plain ASCII. With
  // validate=True the decoder rejects foreign characters instead of skipping them.
  const std::string script =
      "import json,base64,sys\n"
      "d=json.load(sys.stdin.buffer)\n"
      "r=d['rows']\n"
      "print([x['name']+':'+x['type']+':'+str(x.get('size',0)) for x in d['fields']][:2])\n"
      "print(base64.b64decode(r[0][11],validate=True)==bytes(range(256)), r[0][0]=='A\\u00e7\\u00e3o \"x\" \\\\ "
      "\\n\\t\\x01 \\u20ac')\n"
      "print(r[0][2], r[0][4], r[0][6], r[0][8], r[0][9], r[0][10], r[1]==[None]*13)\n";
  const test::RunResult python = test::RunPython(script, {}, test::WithInput(json));
  EXPECT_EQ(python.ExitStatus, 0);
  const std::string& out = python.Output;
  // The currency prints with all four decimals because it travels as a JSON string. As a number
  // Python would read it into a double, whose steps at this size are 0.125, and the last digits
  // would be lost.
  EXPECT_EQ(out,
            "['S:ftString:20', 'FC:ftFixedChar:14']\n"
            "True True\n"
            "-2147483648 9223372036854775807 0.1 922337203685477.5807 2021-03-31 1899-12-29T23:59:58.999 True\n");
}

// Pins the exact text: the order of members, a size of 0 written out, blobs as Base64 and unset
// fields as null. The 21 bytes of the blob become 28 Base64 characters without padding.
TEST_F(DataSetJsonTest, TheFormIsTheDocumentedOne) {
  TFDMemTable t;
  t.FieldDefs().Add("AD_CNPJ", ftFixedChar, 14);
  t.FieldDefs().Add("AD_VALOR", ftSingle);
  t.FieldDefs().Add("AD_XML", ftBlob);
  t.FieldDefs().Add("N", ftInteger);
  t.FieldDefs().Add("virtualData", ftString, 10, fkCalculated);  // not data: not sent
  t.Open();
  t.Append();
  t.Fields(0)->SetAsString("12345678000195");
  t.Fields(1)->SetAsFloat(12.5);
  t.Fields(2)->SetAsString("<?xml version=\"1.0\"?>");
  t.Post();
  t.Append();
  t.Fields(0)->SetAsString("1");
  t.Post();
  EXPECT_EQ(
      DataSetToJson(t),
      "{\"fields\":[{\"name\":\"AD_CNPJ\",\"type\":\"ftFixedChar\",\"size\":14},"
      "{\"name\":\"AD_VALOR\",\"type\":\"ftSingle\",\"size\":0},{\"name\":\"AD_XML\",\"type\":\"ftBlob\",\"size\":0},"
      "{\"name\":\"N\",\"type\":\"ftInteger\",\"size\":0}],"
      "\"rows\":[[\"12345678000195\",12.5,\"PD94bWwgdmVyc2lvbj0iMS4wIj8+\",null],[\"1\",null,null,null]]}");
}

// The field list must survive without rows, so that the receiver gets an open table with its
// columns and sizes, not an error.
TEST_F(DataSetJsonTest, ADatasetWithoutRowsKeepsItsFields) {
  TFDMemTable t;
  t.FieldDefs().Add("AU_CNPJ", ftString, 14);
  t.Open();
  std::string json = DataSetToJson(t);
  EXPECT_EQ(json, "{\"fields\":[{\"name\":\"AU_CNPJ\",\"type\":\"ftString\",\"size\":14}],\"rows\":[]}");
  auto back = DataSetFromJson(json);
  EXPECT_TRUE(back->Active());
  EXPECT_TRUE(back->IsEmpty());
  EXPECT_TRUE(back->Eof());
  EXPECT_EQ(back->FieldCount(), 1);
  EXPECT_EQ(back->Fields(0)->Size(), 14);
}

// The writer covers all rows in index order, whatever the filter shows. Inserted as b, a, b, they
// come out as a, b, b, including the filtered-out a.
TEST_F(DataSetJsonTest, WritingIgnoresFilterCursorAndHooks) {
  TFDMemTable t;
  t.FieldDefs().Add("K", ftString, 5);
  t.Open();
  for (const char* k : {"b", "a", "b"}) {
    t.Append();
    t.Fields(0)->SetAsString(k);
    t.Post();
  }
  t.SetIndexFieldNames("K");
  t.SetFilter("K='b'");
  t.SetFiltered(true);
  // The filter shows two rows, so the cursor is now on record 2 of 2. The last check expects it
  // there again after writing.
  t.Last();
  int events = 0;
  // Set after the moves above, so the counter sees nothing but scrolling caused by the writer.
  t.OnAfterScroll = [&events](TFDMemTable&) { ++events; };
  EXPECT_EQ(DataSetToJson(t),
            "{\"fields\":[{\"name\":\"K\",\"type\":\"ftString\",\"size\":5}],\"rows\":[[\"a\"],[\"b\"],[\"b\"]]}");
  EXPECT_EQ(events, 0);
  EXPECT_EQ(t.RecNo(), 2);
}

// The shortest exact form is read exactly; written numbers keep the fifteen
// significant digits of the JSON library's float text.
TEST_F(DataSetJsonTest, FloatsAreReadExactlyAndWrittenWithFifteenDigits) {
  auto t = DataSetFromJson(
      "{\"fields\":[{\"name\":\"F\",\"type\":\"ftFloat\",\"size\":0},{\"name\":\"SG\",\"type\":\"ftSingle\",\"size\":0}"
      "],"
      "\"rows\":[[0.3333333333333333,0.33333334],[-0.1,0.1],[2.5e+15,1e-10]]}");
  // The text 0.3333333333333333 has sixteen digits and reads as exactly 1.0 / 3.0. Written again
  // it has fifteen, which is a slightly different double, so a float may change on a trip through
  // text.
  std::vector<std::pair<double, float>> expected = {{1.0 / 3.0, 1.0f / 3.0f}, {-0.1, 0.1f}, {2.5e15, 1e-10f}};
  for (const auto& [f, sg] : expected) {
    EXPECT_EQ(t->Fields(0)->AsFloat(), f);
    // The field stores a single, so the expected value is the float widened to double; the double
    // 0.1 would not be equal.
    EXPECT_EQ(t->Fields(1)->AsFloat(), static_cast<double>(sg));
    t->Next();
  }
  // The loop left the cursor at the end; writing doesn't depend on it. Exponents come out with a
  // capital E and no plus sign.
  EXPECT_EQ(DataSetToJson(*t),
            "{\"fields\":[{\"name\":\"F\",\"type\":\"ftFloat\",\"size\":0},{\"name\":\"SG\",\"type\":\"ftSingle\","
            "\"size\":0}],"
            "\"rows\":[[0.333333333333333,0.33333334],[-0.1,0.1],[2.5E15,1E-10]]}");
}

TEST_F(DataSetJsonTest, ReadingAppliesTheFieldRules) {
  // A size may be left out, as for C, SG and DT here. Currency accepts a number or a string, a
  // single accepts the integer 1, and a date and time may lack its seconds or its whole time part.
  auto t = DataSetFromJson(
      "{\"fields\":[{\"name\":\"S\",\"type\":\"ftString\",\"size\":3},{\"name\":\"C\",\"type\":\"ftCurrency\"},"
      "{\"name\":\"SG\",\"type\":\"ftSingle\"},{\"name\":\"DT\",\"type\":\"ftDateTime\"},{\"name\":\"FC\",\"type\":"
      "\"ftFixedChar\",\"size\":10}],"
      "\"rows\":[[\"abcdef\",2.5,1,\"2021-03-31T10:20\",\"2103      "
      "\"],[\"\",\"-0.00005\",1e300,\"2021-03-31\",null]]}");
  EXPECT_EQ(t->Fields(0)->AsString(), "abc");
  EXPECT_EQ(t->Fields(1)->AsCurrency(), Currency::FromRaw(25000));
  EXPECT_DOUBLE_EQ(t->Fields(2)->AsFloat(), 1.0);
  EXPECT_EQ(t->Fields(3)->AsDateTime(), EncodeDateTime(2021, 3, 31, 10, 20, 0, 0));
  EXPECT_EQ(t->Fields(4)->AsString(), "2103");
  t->Next();
  EXPECT_EQ(t->Fields(1)->AsCurrency(), Currency());  // half to even at the fourth decimal
  EXPECT_TRUE(std::isinf(t->Fields(2)->AsFloat()));   // beyond a single
  EXPECT_EQ(t->Fields(3)->AsDateTime(), EncodeDate(2021, 3, 31));
  // Blanks a cut leaves at the end are padding too, so what is written reads
  // back unchanged.
  auto fixed =
      DataSetFromJson("{\"fields\":[{\"name\":\"FC\",\"type\":\"ftFixedChar\",\"size\":5}],\"rows\":[[\"abcd efg\"]]}");
  // Cut to five characters the text is "abcd" and a blank; the blank is then dropped as padding.
  EXPECT_EQ(fixed->Fields(0)->AsString(), "abcd");
  EXPECT_EQ(DataSetToJson(*DataSetFromJson(DataSetToJson(*fixed))), DataSetToJson(*fixed));
}

// A list is a JSON array of datasets, numbered from 0. The two tables differ in structure, so a
// swapped order would be seen.
TEST_F(DataSetJsonTest, ListsHoldDatasetsInOrder) {
  TFDJSONDataSets list;
  auto first = EveryType();
  TFDMemTable second;
  second.FieldDefs().Add("X", ftInteger);
  second.Open();
  TFDJSONDataSetsWriter::Add(list, *first);
  TFDJSONDataSetsWriter::Add(list, second);
  std::string json = list.ToJson();
  EXPECT_EQ(json.front(), '[');

  TFDJSONDataSets back = TFDJSONDataSets::FromJson(json);
  ASSERT_EQ(TFDJSONDataSetsReader::Count(back), 2);
  ExpectSameTable(*first, *TFDJSONDataSetsReader::DataSet(back, 0));
  EXPECT_EQ(TFDJSONDataSetsReader::DataSet(back, 1)->Fields(0)->FieldName(), "X");
  // Two datasets have the indexes 0 and 1, so 2 is the first one out of range.
  EXPECT_THROW(TFDJSONDataSetsReader::DataSet(back, 2), EListError);
  EXPECT_EQ(TFDJSONDataSets::FromJson("[]").Count(), 0);
  // Writing doesn't use up the list: a second call gives the same text.
  EXPECT_EQ(list.ToJson(), json);
}

TEST_F(DataSetJsonTest, MalformedTextGivesAClearError) {
  // The beginning shared by the integer cases: one field N, open where the value of rows goes.
  // Each case adds the rows and the closing brace.
  const std::string f1 = "{\"fields\":[{\"name\":\"N\",\"type\":\"ftInteger\"}],\"rows\":";
  struct Case {
    std::string Text;
    std::string Message;
  };
  // Rows and fields are counted from 0 in the messages, and an error in a value names the JSON
  // kind found: 3000000000 is too large for 32 bits and is reported as Long. Field names are
  // compared without case, so n repeats N. Base64 is strict: "Zg" lacks its padding, a line break
  // is refused, and in "Zh==" the unused low bits of the second character aren't zero. A date and
  // time needs the T between its parts, and a decimal needs a point even under Brazilian settings.
  const Case cases[] = {
      {"", "an object expected"},
      {"[]", "an object expected"},
      {"{\"rows\":[]}", "the member \"fields\" must be an array"},
      {"{\"fields\":[{\"name\":\"N\",\"type\":\"ftInteger\"}]}", "the member \"rows\" must be an array"},
      {"{\"fields\":[],\"rows\":[]}", "a dataset needs at least one field"},
      {"{\"fields\":[1],\"rows\":[]}", "field 0 must be an object"},
      {"{\"fields\":[{\"type\":\"ftInteger\"}],\"rows\":[]}", "field 0 needs a name"},
      {"{\"fields\":[{\"name\":\"N\",\"type\":\"Int\"}],\"rows\":[]}", "field 'N' has an unknown type \"Int\""},
      {"{\"fields\":[{\"name\":\"N\",\"type\":\"ftString\",\"size\":-1}],\"rows\":[]}",
       "field 'N' has an invalid size"},
      {"{\"fields\":[{\"name\":\"N\",\"type\":\"ftInteger\"},{\"name\":\"n\",\"type\":\"ftInteger\"}],\"rows\":[]}",
       "field 'n' appears twice"},
      {f1 + "[[1,2]]}", "row 0 has 2 values for 1 fields"},
      {f1 + "[[1],{}]}", "row 1 must be an array"},
      {f1 + "[[\"1\"]]}", "row 0, field 'N': a 32-bit integer expected, String found"},
      {f1 + "[[3000000000]]}", "row 0, field 'N': a 32-bit integer expected, Long found"},
      {f1 + "[[1.5]]}", "row 0, field 'N': a 32-bit integer expected, Float found"},
      {"{\"fields\":[{\"name\":\"B\",\"type\":\"ftBlob\"}],\"rows\":[[\"@@==\"]]}",
       "row 0, field 'B': Base64 text expected, String found"},
      {"{\"fields\":[{\"name\":\"B\",\"type\":\"ftBlob\"}],\"rows\":[[\"Zm9v\"],[\"Zh==\"]]}",
       "row 1, field 'B': Base64 text expected, String found"},
      {"{\"fields\":[{\"name\":\"B\",\"type\":\"ftBlob\"}],\"rows\":[[\"Zg\"]]}",
       "row 0, field 'B': Base64 text expected, String found"},
      {"{\"fields\":[{\"name\":\"B\",\"type\":\"ftBlob\"}],\"rows\":[[\"Zm9v\\n\"]]}",
       "row 0, field 'B': Base64 text expected, String found"},
      {"{\"fields\":[{\"name\":\"B\",\"type\":\"ftBlob\"}],\"rows\":[[12]]}",
       "row 0, field 'B': Base64 text expected, Integer found"},
      {"{\"fields\":[{\"name\":\"D\",\"type\":\"ftDate\"}],\"rows\":[[\"2021-02-29\"]]}",
       "row 0, field 'D': a date expected, String found"},
      {"{\"fields\":[{\"name\":\"D\",\"type\":\"ftDateTime\"}],\"rows\":[[\"2021-02-28 10:00\"]]}",
       "row 0, field 'D': a date and time expected, String found"},
      {"{\"fields\":[{\"name\":\"B\",\"type\":\"ftBoolean\"}],\"rows\":[[1]]}",
       "row 0, field 'B': true or false expected, Integer found"},
      {"{\"fields\":[{\"name\":\"C\",\"type\":\"ftCurrency\"}],\"rows\":[[\"1,5\"]]}",
       "row 0, field 'C': a decimal expected, String found"},
      // Members of another kind than their own.
      {"{\"fields\":[{\"name\":{}}],\"rows\":[]}", "field 0 needs a name"},
      {"{\"fields\":[{\"name\":[\"N\"],\"type\":\"ftString\"}],\"rows\":[]}", "field 0 needs a name"},
      {"{\"fields\":[{\"name\":5,\"type\":\"ftString\"}],\"rows\":[]}", "field 0 needs a name"},
      {"{\"fields\":[{\"name\":\"N\",\"type\":[]}],\"rows\":[]}", "field 'N' needs a type"},
      {"{\"fields\":[{\"name\":\"N\",\"type\":{}}],\"rows\":[]}", "field 'N' needs a type"},
      {"{\"fields\":[{\"name\":\"N\",\"type\":1}],\"rows\":[]}", "field 'N' needs a type"},
      {"{\"fields\":[{\"name\":\"N\"}],\"rows\":[]}", "field 'N' needs a type"},
      {"{\"fields\":[{\"name\":\"N\",\"type\":\"ftString\",\"size\":{}}],\"rows\":[]}",
       "field 'N' has an invalid size"},
      {"{\"fields\":{},\"rows\":[]}", "the member \"fields\" must be an array"},
      {"{\"fields\":[{\"name\":\"N\",\"type\":\"ftString\"}],\"rows\":{}}", "the member \"rows\" must be an array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      DataSetFromJson(c.Text);
      ADD_FAILURE() << "no exception";
    } catch (const EDataSetJsonError& e) {
      // The whole message is compared. An exception of another type isn't caught here, leaves the
      // test body and fails the test.
      EXPECT_EQ(e.Message(), "Invalid dataset JSON: " + c.Message);
    }
  }
  // Syntax errors keep the reader's message and position.
  for (const char* text : {"{", "{\"fields\":[}", "{\"fields\" 1}", "[{]"}) {
    SCOPED_TRACE(text);
    try {
      DataSetFromJson(text);
      ADD_FAILURE() << "no exception";
    } catch (const EDataSetJsonError& e) {
      // The rest of the message is worded by the JSON reader, so the test requires the prefix and
      // some text after it, not exact words.
      EXPECT_TRUE(e.Message().starts_with("Invalid dataset JSON: ")) << e.Message();
      EXPECT_GT(e.Message().size(), std::string("Invalid dataset JSON: ").size());
    }
  }
  // A list must be an array, and its elements must be objects.
  EXPECT_THROW(TFDJSONDataSets::FromJson("{}"), EDataSetJsonError);
  EXPECT_THROW(TFDJSONDataSets::FromJson("[1]"), EDataSetJsonError);
}

// A hostile answer may put any JSON value in any member: each is checked for
// its kind before it is read, so the reader's own error is the only one.
TEST_F(DataSetJsonTest, MembersOfAnyKindGiveTheReadersError) {
  // One value or more of every JSON kind. The last is 2^64 - 1, an integer too large for a signed
  // 64-bit number.
  const std::vector<std::string> values = {"{}", "[]", "null", "true", "5", "-1.5", "\"x\"", "18446744073709551615"};
  // The tested text is Before, the value and After joined. In the first envelope both are empty,
  // so the value is the whole document.
  struct Envelope {
    std::string Before, After;  // around the value
  };
  std::vector<Envelope> envelopes = {
      {"", ""},
      {"{\"fields\":", ",\"rows\":[]}"},
      {"{\"fields\":[{\"name\":\"N\",\"type\":\"ftInteger\"}],\"rows\":", "}"},
      {"{\"fields\":[", "],\"rows\":[]}"},
      {"{\"fields\":[{\"name\":", ",\"type\":\"ftString\"}],\"rows\":[]}"},
      {"{\"fields\":[{\"name\":\"N\",\"type\":", "}],\"rows\":[]}"},
      {"{\"fields\":[{\"name\":\"N\",\"type\":\"ftString\",\"size\":", "}],\"rows\":[]}"},
      {"{\"fields\":[{\"name\":\"N\",\"type\":\"ftInteger\"}],\"rows\":[", "]}"},
  };
  // Adds one envelope for each field type, with the value as the single cell. The loop counts
  // through the enumerators by number, so it relies on every number from ftString to ftMemo being
  // a field type with a JSON name.
  for (int type = ftString; type <= ftMemo; ++type)
    envelopes.push_back({"{\"fields\":[{\"name\":\"N\",\"type\":\"" +
                             std::string(FieldTypeJsonName(static_cast<TFieldType>(type))) + "\"}],\"rows\":[[",
                         "]]}"});
  for (const auto& e : envelopes) {
    for (const auto& v : values) {
      const std::string text = e.Before + v + e.After;
      SCOPED_TRACE(text);
      // No exception is fine here, since some combinations are valid, such as 5 in an integer
      // cell. What must not happen is an error of another type getting out.
      try {
        DataSetFromJson(text);
      } catch (const EDataSetJsonError& error) {
        EXPECT_TRUE(error.Message().starts_with("Invalid dataset JSON: ")) << error.Message();
      } catch (const std::exception& error) {
        ADD_FAILURE() << "escaped: " << error.what();
      }
      // The same text as the element of a list, which takes the other entry point.
      try {
        TFDJSONDataSets::FromJson("[" + text + "]");
      } catch (const EDataSetJsonError&) {
      } catch (const std::exception& error) {
        ADD_FAILURE() << "escaped from the list: " << error.what();
      }
    }
  }
}

// The table itself accepts NaN; the refusal comes when it is written, because JSON has no way to
// spell it. The message names the field.
TEST_F(DataSetJsonTest, ValuesJsonCannotCarryAreRefused) {
  TFDMemTable t;
  t.FieldDefs().Add("F", ftFloat);
  t.Open();
  t.Append();
  t.Fields(0)->SetAsFloat(std::numeric_limits<double>::quiet_NaN());
  t.Post();
  try {
    DataSetToJson(t);
    ADD_FAILURE() << "no exception";
  } catch (const EDataSetJsonError& e) {
    EXPECT_EQ(e.Message(), "Invalid dataset JSON: field 'F' holds NAN, which JSON cannot carry");
  }
}

}  // namespace
}  // namespace quil
