/*
 * Checks the in-memory table: how fields convert and store values, and how cursor, index, filter,
 * bookmarks and event hooks behave together. Tests follow the order the table demands: define
 * fields, open, append or edit, set values through the fields, post, then move and read. Small
 * helpers build one-field tables, fill two-column ones and read a column back, and error checks
 * compare the whole message. Every test builds its own tables, while the fixture supplies
 * Brazilian format settings, on which the expected texts depend.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/Utf8.h"
#include "platform/data/MemTable.h"

namespace quil {
namespace {

// GoogleTest makes a new fixture object for every test, so these settings surround each test body.
class MemTableTest : public ::testing::Test {
protected:
  // Decimal commas and day/month/year dates in the expected texts below come from these settings.
  ScopedFormatSettings FPtBR{TFormatSettings::PtBR()};
};

// Expects Call to raise E with exactly Message.
template <typename E>
void ExpectError(const std::function<void()>& Call, const std::string& Message) {
  // Catches E and classes derived from it. An exception of another type passes through and fails
  // the test by itself.
  try {
    Call();
    ADD_FAILURE() << "no exception, expected: " << Message;
  } catch (const E& e) {
    EXPECT_EQ(e.Message(), Message);
  }
}

// A one-field table holding one row, opened and in edit mode.
struct OneField {
  // Owns the field that F points to, so F must not be used once this object is gone.
  TFDMemTable Table;
  TField* F;
  // The field can be looked up as soon as the table is open. The constructor stops after Append
  // and doesn't post, so a test can set the value at once without calling Edit.
  OneField(TFieldType Type, int Size = 0) {
    Table.SetName("T");
    Table.FieldDefs().Add("F", Type, Size);
    Table.Open();
    Table.Append();
    F = Table.FieldByName("F");
  }
};

// Rows of (K, V) text pairs, appended in order.
void Fill(TFDMemTable& Table, const std::vector<std::pair<std::string, std::string>>& Rows) {
  // Values go in as text and are converted by each field, so "10" becomes a number in an integer
  // column and "" becomes null there. The table must be open and have both columns.
  for (const auto& [k, v] : Rows) {
    Table.Append();
    Table.FieldByName("K")->SetAsString(k);
    Table.FieldByName("V")->SetAsString(v);
    Table.Post();
  }
}

// The values of a field over the visible rows, first to last.
std::vector<std::string> Column(TFDMemTable& Table, const std::string& Field) {
  // Moves the cursor and leaves it at the end. Tests that need a particular row afterwards call
  // Locate or First again.
  std::vector<std::string> values;
  for (Table.First(); !Table.Eof(); Table.Next()) values.push_back(Table.FieldByName(Field)->AsString());
  return values;
}

// Writes a text into a new field of each type and reads back what the field made of it.
TEST_F(MemTableTest, ValuesAreStoredAndShownAsTheFieldTypeKeepsThem) {
  struct Case {
    TFieldType Type;
    int Size;
    std::string Input;
    std::string Shown;
  };
  // Text sizes count characters: "ÇÃOÉ" cut to 3 keeps three letters, though these take six bytes.
  // A size of 0 sets no limit, and a memo ignores its size. Numbers are kept in the precision of
  // their type, so 1234567,89 in a single shows as 1234568.
  const Case cases[] = {
      {ftString, 14, "12345678901234567", "12345678901234"},  // cut to the size
      {ftString, 3, "ÇÃOÉ", "ÇÃO"},                           // characters, not bytes
      {ftString, 0, std::string(300, 'x'), std::string(300, 'x')},
      {ftFixedChar, 10, "2103  ", "2103"},  // padding is not kept
      {ftFixedChar, 1, "12", "1"},
      {ftFixedChar, 5, "abcd efg", "abcd"},  // nor is padding the cut leaves
      {ftMemo, 5, "longer than five", "longer than five"},
      {ftBlob, 0, std::string("\0\x01\xff", 3), std::string("\0\x01\xff", 3)},
      {ftInteger, 0, " -42", "-42"},
      {ftAutoInc, 0, "7", "7"},
      {ftLargeint, 0, "9223372036854775807", "9223372036854775807"},
      {ftFloat, 0, "1234,5", "1234,5"},
      {ftFloat, 0, "0,1", "0,1"},
      {ftSingle, 0, "0,1", "0,1"},
      {ftSingle, 0, "1234567,89", "1234568"},      // seven significant digits
      {ftCurrency, 0, "1234,56785", "1234,5678"},  // four decimals, half to even
      {ftDate, 0, "31/03/2021", "31/03/2021"},
      {ftDateTime, 0, "31/03/2021 10:20:30", "31/03/2021 10:20:30"},
      {ftBoolean, 0, "t", "True"},
      {ftBoolean, 0, "FALSE", "False"},
      {ftInteger, 0, "", ""},  // empty text clears
      {ftFloat, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Input);
    OneField t(c.Type, c.Size);
    t.F->SetAsString(c.Input);
    // Posting first means the check reads the stored row, not the pending edit.
    t.Table.Post();
    EXPECT_EQ(t.F->AsString(), c.Shown);
    // The inputs that are empty belong to number fields, where empty text means null.
    EXPECT_EQ(t.F->IsNull(), c.Input.empty());
  }
}

// A text field keeps the written form of whatever is set and converts on reading; the other types
// convert on writing.
TEST_F(MemTableTest, TypedReadersConvertAsTheRuntimeFieldsDo) {
  OneField text(ftString, 20);
  text.F->SetAsString("0042");
  EXPECT_EQ(text.F->AsInteger(), 42);
  EXPECT_EQ(text.F->AsLargeInt(), 42);
  EXPECT_DOUBLE_EQ(text.F->AsFloat(), 42.0);
  text.F->SetAsString("Yes");
  EXPECT_TRUE(text.F->AsBoolean());
  text.F->SetAsString("no");
  EXPECT_FALSE(text.F->AsBoolean());
  text.F->SetAsInteger(-5);
  EXPECT_EQ(text.F->AsString(), "-5");
  text.F->SetAsFloat(2.5);
  EXPECT_EQ(text.F->AsString(), "2,5");
  // In a text field a boolean is stored as T, whereas a boolean field shows True.
  text.F->SetAsBoolean(true);
  EXPECT_EQ(text.F->AsString(), "T");
  text.F->SetAsDateTime(EncodeDate(2021, 3, 31));
  EXPECT_EQ(text.F->AsDateTime(), EncodeDate(2021, 3, 31));

  OneField real(ftFloat);
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.4999 is simply below the
  // half.
  for (auto [value, rounded] : {std::pair{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}}) {
    real.F->SetAsFloat(value);
    EXPECT_EQ(real.F->AsInteger(), rounded) << value;
  }
  real.F->SetAsFloat(1.23456);
  // 1.23456 is 12345.6 ten-thousandths, rounded to 12346.
  EXPECT_EQ(real.F->AsCurrency(), Currency::FromRaw(12346));

  OneField whole(ftInteger);
  // An integer field rounds when it is written, so all later readings, as float too, give 8.
  whole.F->SetAsFloat(7.5);
  EXPECT_EQ(whole.F->AsInteger(), 8);
  EXPECT_EQ(whole.F->AsCurrency(), Currency(8));
  EXPECT_DOUBLE_EQ(whole.F->AsFloat(), 8.0);

  OneField money(ftCurrency);
  money.F->SetAsCurrency(Currency::FromRaw(25000));
  // An amount rounds the same way as a float: 2.5 reads as 2.
  EXPECT_EQ(money.F->AsInteger(), 2);
  EXPECT_DOUBLE_EQ(money.F->AsFloat(), 2.5);
  EXPECT_EQ(money.F->AsString(), "2,5");

  OneField single(ftSingle);
  single.F->SetAsFloat(0.1);
  // The nearest single to 0.1 differs from the nearest double, so the expected value takes the
  // same detour through float.
  EXPECT_EQ(single.F->AsFloat(), static_cast<double>(0.1f));

  OneField date(ftDate);
  // A plain date field drops the time of day on writing.
  date.F->SetAsDateTime(EncodeDateTime(2021, 3, 31, 10, 0, 0, 0));
  EXPECT_EQ(date.F->AsDateTime(), EncodeDate(2021, 3, 31));
  EXPECT_DOUBLE_EQ(date.F->AsFloat(), EncodeDate(2021, 3, 31));
}

TEST_F(MemTableTest, NullValuesReadAsZeroEmptyOrFalse) {
  for (TFieldType type : {ftInteger, ftLargeint, ftFloat, ftSingle, ftCurrency, ftDate, ftDateTime}) {
    // No value has been set since Append, so the field is null. Booleans are checked apart because
    // they refuse to be read as a float.
    OneField t(type);
    EXPECT_TRUE(t.F->IsNull());
    EXPECT_EQ(t.F->AsString(), "");
    EXPECT_DOUBLE_EQ(t.F->AsFloat(), 0.0);
  }
  OneField number(ftInteger);
  EXPECT_EQ(number.F->AsInteger(), 0);
  OneField flag(ftBoolean);
  EXPECT_FALSE(flag.F->AsBoolean());
  number.F->SetAsInteger(3);
  // Clear needs edit mode like any other write; the row is still the unposted one from the
  // constructor.
  number.F->Clear();
  EXPECT_TRUE(number.F->IsNull());
}

// Two families of errors: text that can't be read as a number or date raises EConvertError, while
// a type that doesn't fit the field or a value out of range raises EDatabaseError and names the
// field.
TEST_F(MemTableTest, UnreadableValuesRaiseTheRuntimeErrors) {
  OneField text(ftString, 20);
  text.F->SetAsString("abc");
  ExpectError<EConvertError>([&] { text.F->AsInteger(); }, "'abc' is not a valid integer value");
  ExpectError<EConvertError>([&] { text.F->AsLargeInt(); }, "'abc' is not a valid integer value");
  ExpectError<EConvertError>([&] { text.F->AsFloat(); }, "'abc' is not a valid floating point value");
  // Contrast this with a null number field, which reads as 0: empty content in a text field is
  // parsed, and parsing fails.
  text.F->SetAsString("");
  // An empty number column is not a number either.
  ExpectError<EConvertError>([&] { text.F->AsInteger(); }, "'' is not a valid integer value");

  OneField number(ftInteger);
  ExpectError<EConvertError>([&] { number.F->SetAsString("1,5"); }, "'1,5' is not a valid integer value");
  // The range is checked on writing, because the argument is 64 bits wide and the field 32. Here
  // 3000000000 exceeds 2147483647.
  ExpectError<EDatabaseError>(
      [&] { number.F->SetAsLargeInt(3000000000); },
      "3000000000 is not a valid value for field 'F'. The allowed range is -2147483648 to 2147483647");
  ExpectError<EDatabaseError>([&] { number.F->SetAsBoolean(true); }, "Cannot access field 'F' as type Boolean");

  OneField big(ftLargeint);
  // The value is 1099511627776, which fits the field, so writing succeeds and the range error
  // comes when it is read as 32 bits. The int64_t is needed because shifting a 32-bit int by 40 is
  // undefined.
  big.F->SetAsLargeInt(int64_t{1} << 40);
  ExpectError<EDatabaseError>(
      [&] { big.F->AsInteger(); },
      "1099511627776 is not a valid value for field 'F'. The allowed range is -2147483648 to 2147483647");

  OneField real(ftFloat);
  ExpectError<EConvertError>([&] { real.F->SetAsString("1.5.0"); }, "'1.5.0' is not a valid floating point value");

  OneField date(ftDateTime);
  ExpectError<EDatabaseError>([&] { date.F->AsInteger(); }, "Cannot access field 'F' as type Integer");
  ExpectError<EDatabaseError>([&] { date.F->AsBoolean(); }, "Cannot access field 'F' as type Boolean");
  // The form is right but February has no 31st day, so dates are checked against the calendar and
  // not just for their shape.
  ExpectError<EConvertError>([&] { date.F->SetAsString("31/02/2021"); }, "'31/02/2021' is not a valid date and time");

  OneField flag(ftBoolean);
  ExpectError<EDatabaseError>([&] { flag.F->SetAsString("maybe"); },
                              "'maybe' is not a valid boolean value for field 'F'");
  ExpectError<EDatabaseError>([&] { flag.F->AsFloat(); }, "Cannot access field 'F' as type Float");

  OneField blob(ftBlob);
  ExpectError<EDatabaseError>([&] { blob.F->AsInteger(); }, "Cannot access field 'F' as type Integer");
}

// Currency holds -922337203685477.5808 to 922337203685477.5807: every road
// into it refuses what lies beyond with the runtime's error for that road.
TEST_F(MemTableTest, ValuesBeyondTheCurrencyRangeRaiseTheRuntimesErrors) {
  // Runs the call and returns the class and message of its error as one text, so both are compared
  // at once. The specific classes are caught before Exception, since the first matching handler
  // wins.
  auto errorOf = [](const std::function<void()>& Call) -> std::string {
    try {
      Call();
    } catch (const EOverflow& e) {
      return "EOverflow: " + e.Message();
    } catch (const EVariantOverflowError& e) {
      return "EVariantOverflowError: " + e.Message();
    } catch (const EConvertError& e) {
      return "EConvertError: " + e.Message();
    } catch (const Exception& e) {
      return "another error: " + e.Message();
    }
    return "(no error)";
  };
  const std::string overflow = "EOverflow: Floating point overflow";
  const std::string variantOverflow = "EVariantOverflowError: Variant overflow";
  // Reading a field of another kind as Currency.
  struct Read {
    TFieldType Type;
    std::string Stored;
    std::string Error;
  };
  // An amount is a 64-bit count of ten-thousandths. 922337203685477 times 10000 is
  // 9223372036854770000 and still fits; one more gives 9223372036854780000 and doesn't. A text
  // field fails in the parser instead, so its error is a conversion error.
  const Read reads[] = {
      {ftLargeint, "1000000000000000", overflow},
      {ftLargeint, "-922337203685478", overflow},
      {ftLargeint, "-9223372036854775808", overflow},
      {ftLargeint, "922337203685477", "(no error)"},
      {ftFloat, "1E15", overflow},
      {ftString, "1000000000000000", "EConvertError: '1000000000000000' is not a valid floating point value"},
  };
  for (const auto& r : reads) {
    OneField t(r.Type, 20);
    t.F->SetAsString(r.Stored);
    EXPECT_EQ(errorOf([&] { (void)t.F->AsCurrency(); }), r.Error) << r.Stored;
  }
  // Writing any kind into a Currency field.
  const std::pair<std::function<void(TField&)>, std::string> writes[] = {
      {[](TField& f) { f.SetAsLargeInt(1000000000000000); }, overflow},
      {[](TField& f) { f.SetAsLargeInt(INT64_MAX); }, overflow},
      {[](TField& f) { f.SetAsLargeInt(-922337203685477); }, "(no error)"},
      {[](TField& f) { f.SetAsFloat(-1e15); }, overflow},
      {[](TField& f) { f.SetAsString("1000000000000000"); },
       "EConvertError: '1000000000000000' is not a valid floating point value"},
      {[](TField& f) { f.SetValue(Variant(1000000000000000LL)); }, variantOverflow},
      {[](TField& f) { f.SetValue(Variant(1e15)); }, variantOverflow},
      {[](TField& f) { f.SetValue(Variant("1000000000000000")); }, variantOverflow},
      {[](TField& f) { f.SetValue(Variant("922337203685477,5807")); }, "(no error)"},
  };
  // The same excess gives three different errors: overflow from the numeric setters, a conversion
  // error from the text setter and a variant overflow from SetValue. The last case is exactly the
  // maximum, with a decimal comma, and is accepted.
  for (size_t i = 0; i < std::size(writes); ++i) {
    OneField t(ftCurrency);
    EXPECT_EQ(errorOf([&] { writes[i].first(*t.F); }), writes[i].second) << "write " << i;
  }
  OneField large(ftLargeint);
  large.F->SetAsLargeInt(-922337203685477);
  // The result is exact to the last ten-thousandth, which it would not be if the integer were
  // turned into a double first.
  EXPECT_EQ(large.F->AsCurrency(), Currency::FromRaw(-9223372036854770000));
  OneField money(ftCurrency);
  // Stores a known amount first, so the check after the refused write can tell that it is still
  // there.
  money.F->SetAsInteger(5);
  EXPECT_EQ(errorOf([&] { money.F->SetAsLargeInt(INT64_MIN); }), overflow);
  EXPECT_EQ(money.F->AsCurrency(), Currency(5));  // a refused value leaves the field as it was
}

// SetValue converts the variant to the field's type, and Value then reports the variant kind that
// belongs to the field, not the kind that was put in.
TEST_F(MemTableTest, ValueIsAVariantOfTheFieldKind) {
  struct Case {
    TFieldType Type;
    Variant In;
    TVarType Out;
    std::string Text;
  };
  // A blob reports varString and keeps its bytes, zero byte included, while text and memo fields
  // report varUString. A Null variant and an empty one both make the field null, which reads back
  // as varNull.
  const Case cases[] = {
      {ftString, Variant("abc"), varUString, "abc"},
      {ftMemo, Variant(12), varUString, "12"},
      {ftBlob, Variant(std::string("\0\xff", 2)), varString, std::string("\0\xff", 2)},
      {ftInteger, Variant("42"), varInteger, "42"},
      {ftLargeint, Variant(1LL << 40), varInt64, "1099511627776"},
      {ftSingle, Variant(0.5), varSingle, "0,5"},
      {ftFloat, Variant(2), varDouble, "2"},
      {ftCurrency, Variant(1.25), varCurrency, "1,25"},
      {ftDate, Variant::FromDate(EncodeDate(2021, 3, 31)), varDate, "31/03/2021"},
      {ftBoolean, Variant("true"), varBoolean, "True"},
      {ftInteger, Variant::Null(), varNull, ""},
      {ftString, Variant(), varNull, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    OneField t(c.Type);
    t.F->SetValue(c.In);
    EXPECT_EQ(t.F->Value().Type(), c.Out);
    EXPECT_EQ(VarToStr(t.F->Value()), c.Text);
  }
  OneField number(ftInteger);
  // The variant route has its own error: the text setter raises EConvertError for unreadable
  // integers.
  EXPECT_THROW(number.F->SetValue(Variant("x")), EVariantTypeCastError);
}

TEST_F(MemTableTest, CursorMovesOverTheRows) {
  TFDMemTable t;
  t.FieldDefs().Add("K", ftString, 5);
  t.FieldDefs().Add("V", ftString, 5);
  t.Open();
  EXPECT_TRUE(t.IsEmpty());
  // An empty table is at its beginning and its end at once, and its record number is 0.
  EXPECT_TRUE(t.Eof());
  EXPECT_TRUE(t.Bof());
  EXPECT_EQ(t.RecNo(), 0);
  EXPECT_EQ(t.FieldByName("K")->AsString(), "");  // no row: null

  Fill(t, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_FALSE(t.IsEmpty());

  // One move and the state expected after it.
  struct Step {
    std::function<void()> Move;
    std::string K;
    int RecNo;
    bool Bof, Eof;
  };
  // The steps depend on each other, each starting where the previous one stopped. Reaching the
  // last row with Next doesn't set Eof; the next attempt does, and the cursor stays on c. That is
  // why Prior from the end gives b and not c. Last goes to c and sets Eof at once.
  const Step steps[] = {
      {[&] { t.First(); }, "a", 1, true, false},  {[&] { t.Prior(); }, "a", 1, true, false},
      {[&] { t.Next(); }, "b", 2, false, false},  {[&] { t.Next(); }, "c", 3, false, false},
      {[&] { t.Next(); }, "c", 3, false, true},   {[&] { t.Next(); }, "c", 3, false, true},
      {[&] { t.Prior(); }, "b", 2, false, false}, {[&] { t.Last(); }, "c", 3, false, true},
      {[&] { t.First(); }, "a", 1, true, false},
  };
  int i = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(i++);
    s.Move();
    EXPECT_EQ(t.Fields(0)->AsString(), s.K);
    EXPECT_EQ(t.RecNo(), s.RecNo);
    EXPECT_EQ(t.Bof(), s.Bof);
    EXPECT_EQ(t.Eof(), s.Eof);
  }
  EXPECT_EQ(Column(t, "V"), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(MemTableTest, ClosedAndColumnlessTablesRefuseReads) {
  // This table never gets any columns. FindField answers a missing name with null, while
  // FieldByName raises an error.
  TFDMemTable never;
  never.SetName("mem_ArquivosXML");
  EXPECT_EQ(never.FieldCount(), 0);
  EXPECT_EQ(never.FindField("AP_CONTEUDO_INT"), nullptr);
  ExpectError<EListError>([&] { never.Fields(0); }, "List index out of bounds (0)");
  ExpectError<EDatabaseError>([&] { never.FieldByName("AD_XML"); }, "mem_ArquivosXML: Field 'AD_XML' not found");
  ExpectError<EDatabaseError>([&] { never.Open(); },
                              "mem_ArquivosXML: Cannot open a dataset without field definitions");
  ExpectError<EDatabaseError>([&] { never.First(); },
                              "mem_ArquivosXML: Cannot perform this operation on a closed dataset");
  // Counting rows and asking for the end are allowed on a closed table, unlike moving the cursor.
  EXPECT_EQ(never.RecordCount(), 0);
  EXPECT_TRUE(never.Eof());

  TFDMemTable t;
  t.SetName("memTable_Empresas");
  t.FieldDefs().Add("K", ftString, 5);
  t.FieldDefs().Add("V", ftString, 5);
  t.Open();
  Fill(t, {{"a", "1"}});
  // Keeps the pointer across Close and Open to show that the field object outlives the rows. Its
  // value can't be read while the table is closed.
  TField* k = t.FieldByName("K");
  t.Close();
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.FieldByName("k"), k);  // names ignore case; the field object lives on
  ExpectError<EDatabaseError>([&] { k->AsString(); },
                              "memTable_Empresas: Cannot perform this operation on a closed dataset");
  ExpectError<EDatabaseError>([&] { t.Next(); },
                              "memTable_Empresas: Cannot perform this operation on a closed dataset");
  EXPECT_EQ(t.RecordCount(), 0);
  t.Open();  // closing dropped the rows
  EXPECT_EQ(t.RecordCount(), 0);
  // Open again but in browse mode, where a write is refused until Edit, Insert or Append.
  ExpectError<EDatabaseError>([&] { k->SetAsString("x"); }, "memTable_Empresas: Dataset not in edit or insert mode");
  ExpectError<EDatabaseError>([&] { t.Delete(); },
                              "memTable_Empresas: Cannot perform this operation on an empty dataset");
  // K already exists, and names are compared without case.
  ExpectError<EDatabaseError>([&] { t.FieldDefs().Add("k", ftInteger); }, "Duplicate field name 'k'");
}

// What AppendData does depends on the state of the target: a closed table takes over the columns
// of the source, an open one keeps its own and matches by name.
TEST_F(MemTableTest, AppendDataReplacesStructureAndRows) {
  TFDMemTable source;
  source.FieldDefs().Add("AD_NUMERO", ftFixedChar, 50);
  source.FieldDefs().Add("AD_VALOR", ftSingle);
  source.Open();
  for (auto [numero, valor] : {std::pair{"CFe1", 1.5}, {"CFe2", 2.25}}) {
    source.Append();
    source.FieldByName("AD_NUMERO")->SetAsString(numero);
    source.FieldByName("AD_VALOR")->SetAsFloat(valor);
    source.Post();
  }

  TFDMemTable target;
  target.FieldDefs().Add("OLD", ftInteger);
  target.FieldDefs().Add("virtualData", ftString, 10, fkCalculated);
  target.Open();
  target.Append();
  target.FieldByName("OLD")->SetAsInteger(1);
  target.Post();
  // Remembered so the test can tell that the same field object is kept, not a new one of the same
  // name.
  TField* calc = target.FieldByName("virtualData");

  target.Close();
  // The hook reads AD_NUMERO, a column the target gets from the source. It is set before
  // AppendData so that it already applies to the first row.
  target.OnCalcFields = [](TFDMemTable& t) {
    t.FieldByName("virtualData")->SetAsString("#" + t.FieldByName("AD_NUMERO")->AsString());
  };
  target.AppendData(source);
  EXPECT_TRUE(target.Active());
  // Two data columns from the source and the calculated one; OLD is gone.
  ASSERT_EQ(target.FieldCount(), 3);
  EXPECT_EQ(target.Fields(0)->FieldName(), "AD_NUMERO");
  EXPECT_EQ(target.Fields(0)->DataType(), ftFixedChar);
  EXPECT_EQ(target.Fields(0)->Size(), 50);
  EXPECT_EQ(target.Fields(1)->DataType(), ftSingle);
  EXPECT_EQ(target.Fields(2), calc);  // the calculated field stays, after the data
  EXPECT_EQ(target.FindField("OLD"), nullptr);
  EXPECT_EQ(target.RecNo(), 1);
  EXPECT_EQ(calc->AsString(), "#CFe1");
  EXPECT_EQ(Column(target, "AD_VALOR"), (std::vector<std::string>{"1,5", "2,25"}));
  EXPECT_EQ(Column(target, "virtualData"), (std::vector<std::string>{"#CFe1", "#CFe2"}));

  // Into an open table the rows are added field by field of the same name.
  TFDMemTable narrow;
  // Values are converted to the receiving column: CFe1 is cut to three characters and the single
  // 1.5 becomes the text 1,5. OTHER has no partner in the source and stays null.
  narrow.FieldDefs().Add("AD_NUMERO", ftString, 3);
  narrow.FieldDefs().Add("AD_VALOR", ftString, 10);
  narrow.FieldDefs().Add("OTHER", ftInteger);
  narrow.Open();
  Fill(narrow, {});
  narrow.AppendData(source);
  EXPECT_EQ(Column(narrow, "AD_NUMERO"), (std::vector<std::string>{"CFe", "CFe"}));
  EXPECT_EQ(Column(narrow, "AD_VALOR"), (std::vector<std::string>{"1,5", "2,25"}));
  EXPECT_EQ(Column(narrow, "OTHER"), (std::vector<std::string>{"", ""}));

  // An answer without rows leaves the table open with its columns.
  source.EmptyDataSet();
  // Closed again, so the target takes the empty source's columns and not just its rows.
  target.Close();
  target.AppendData(source);
  EXPECT_TRUE(target.Active());
  EXPECT_TRUE(target.IsEmpty());
  EXPECT_EQ(target.FieldCount(), 3);
  EXPECT_EQ(target.Fields(0)->AsString(), "");
  EXPECT_EQ(target.Fields(1)->AsInteger(), 0);  // a number column without rows reads 0
}

// A source given away fills the table as a copied one does, into a closed
// table and into an open one, with its visible rows only, and is left
// closed; given to itself, it is copied.
TEST_F(MemTableTest, AppendDataFromASourceGivenAwayMovesItsRows) {
  const std::string long_text(100000, 'x');
  // Builds equal sources on demand, since one is used up by each move. The filter shows just the
  // row with V = 2; K has no size limit, so the long text isn't cut.
  const auto source = [&] {
    auto t = std::make_unique<TFDMemTable>();
    t->FieldDefs().Add("K", ftString, 0);
    t->FieldDefs().Add("V", ftString, 5);
    t->Open();
    Fill(*t, {{long_text, "1"}, {"b", "2"}, {"c", "3"}});
    t->SetFilter("V = '2'");
    t->SetFiltered(true);
    return t;
  };
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "into an open table" : "into a closed table");
    TFDMemTable copied, moved;
    for (TFDMemTable* t : {&copied, &moved}) {
      t->FieldDefs().Add("K", ftString, 0);
      t->FieldDefs().Add("V", ftString, 5);
      if (open) {
        t->Open();
        Fill(*t, {{"a", "0"}});
      }
    }
    auto kept = source(), given = source();
    // The filter is on just in the open case. There the row 0 is joined by the visible row 2; into
    // the closed table all three rows go.
    kept->SetFiltered(open);
    given->SetFiltered(open);
    copied.AppendData(*kept);
    moved.AppendData(std::move(*given));
    // The object itself still exists after the move, so it can be asked whether it is closed.
    EXPECT_FALSE(given->Active());
    EXPECT_EQ(Column(moved, "K"), Column(copied, "K"));
    EXPECT_EQ(Column(moved, "V"), Column(copied, "V"));
    const std::vector<std::string> expected =
        open ? std::vector<std::string>{"0", "2"} : std::vector<std::string>{"1", "2", "3"};
    EXPECT_EQ(Column(moved, "V"), expected);
    // With the filter off, the copied source still shows all its rows, long text included.
    kept->SetFiltered(false);
    EXPECT_EQ(Column(*kept, "K"), (std::vector<std::string>{long_text, "b", "c"}));
  }
  TFDMemTable self;
  self.FieldDefs().Add("K", ftString, 5);
  self.FieldDefs().Add("V", ftString, 5);
  self.Open();
  Fill(self, {{"a", "1"}, {"b", "2"}});
  // The source is also the target, so it must neither be closed nor emptied, and the rows added
  // must not be copied again. Two rows become four.
  self.AppendData(std::move(self));
  EXPECT_TRUE(self.Active());
  EXPECT_EQ(Column(self, "K"), (std::vector<std::string>{"a", "b", "a", "b"}));
}

TEST_F(MemTableTest, IndexOrderSortsByOneFieldAndKeepsInsertionOrderForEqualKeys) {
  TFDMemTable t;
  t.FieldDefs().Add("K", ftString, 9);
  t.FieldDefs().Add("V", ftString, 5);
  t.Open();
  Fill(t, {{"000003", "a"}, {"000001", "b"}, {"000002", "c"}, {"000001", "d"}});
  // The keys are 3, 1, 2, 1 for a, b, c, d. The two equal keys keep their order of insertion, so b
  // stands before d.
  t.SetIndexFieldNames("K");
  EXPECT_EQ(Column(t, "V"), (std::vector<std::string>{"b", "d", "c", "a"}));
  // New rows take their place in the active index: e follows c, which has the same key, and f with
  // the lowest key comes first.
  Fill(t, {{"000002", "e"}, {"000000", "f"}});
  EXPECT_EQ(Column(t, "V"), (std::vector<std::string>{"f", "b", "d", "c", "e", "a"}));

  // An edited key moves its row.
  t.Locate("V", "f");
  t.Edit();
  t.FieldByName("K")->SetAsString("000009");
  t.Post();
  EXPECT_EQ(t.FieldByName("V")->AsString(), "f");
  // The cursor follows the row to its new place, the last of six.
  EXPECT_EQ(t.RecNo(), 6);

  // Without an index the insertion order returns. Editing the key of f didn't change its place
  // there.
  t.SetIndexFieldNames("");
  EXPECT_EQ(Column(t, "V"), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));

  // Insert places the row before the current one in insertion order.
  t.Locate("V", "c");
  // The new row goes before c because no index is active and c is current. Its key is never set.
  t.Insert();
  t.FieldByName("V")->SetAsString("x");
  t.Post();
  EXPECT_EQ(Column(t, "V"), (std::vector<std::string>{"a", "b", "x", "c", "d", "e", "f"}));

  // This table has no name, so the message has no prefix; a named table puts its name and a colon
  // in front.
  ExpectError<EDatabaseError>([&] { t.SetIndexFieldNames("NOPE"); }, "Field 'NOPE' not found");

  // Numbers order as numbers; the index is kept across close and open.
  TFDMemTable n;
  n.FieldDefs().Add("K", ftInteger);
  n.FieldDefs().Add("V", ftString, 5);
  // An index can be chosen before the table is open and applies to the rows added later.
  n.SetIndexFieldNames("K");
  n.Open();
  Fill(n, {{"10", "a"}, {"9", "b"}, {"", "c"}, {"-1", "d"}});
  // The null key sorts first, then -1, 9 and 10. As text, 10 would come before 9.
  EXPECT_EQ(Column(n, "V"), (std::vector<std::string>{"c", "d", "b", "a"}));
}

// A filter is one comparison of a field with a value by equality. It hides rows from counting and
// moving but doesn't remove them.
TEST_F(MemTableTest, FilterShowsTheRowsWithOneValue) {
  TFDMemTable t;
  t.SetName("memTable_CFOP");
  t.FieldDefs().Add("K", ftString, 9);
  t.FieldDefs().Add("V", ftString, 9);
  t.FieldDefs().Add("N", ftInteger);
  t.Open();
  Fill(t, {{"000005", "a"}, {"000006", "b"}, {"000005", "c"}, {"O'Brien", "d"}});
  t.First();
  t.Next();

  struct Case {
    std::string Filter;
    std::vector<std::string> Rows;
  };
  // Blanks around the parts don't matter, field names ignore case, and a quote inside a value is
  // doubled.
  const Case cases[] = {
      {"K='000005'", {"a", "c"}},
      {"K = '000005'", {"a", "c"}},
      {"  K =  '000006' ", {"b"}},
      {"k='O''Brien'", {"d"}},
      {"K='00000'", {}},  // exact, not a prefix
      {"K = 5", {}},      // a number against text compares text
      {"", {"a", "b", "c", "d"}},
  };
  // Switched on once before the loop, so every new filter text must take effect immediately.
  t.SetFiltered(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Filter);
    t.SetFilter(c.Filter);
    EXPECT_EQ(t.RecordCount(), static_cast<int>(c.Rows.size()));
    EXPECT_EQ(Column(t, "V"), c.Rows);
  }
  // Text and switch are independent: turning the filter off shows all four rows, and turning it on
  // again uses the text kept meanwhile.
  t.SetFilter("K='000005'");
  t.SetFiltered(false);
  EXPECT_EQ(t.RecordCount(), 4);
  t.SetFiltered(true);
  EXPECT_EQ(t.RecordCount(), 2);

  // A row that does not match can still be added; it is out of sight.
  t.Append();
  t.FieldByName("K")->SetAsString("000007");
  t.Post();
  EXPECT_EQ(t.RecordCount(), 2);

  // Deleting until none is left removes only the filtered rows.
  while (!t.IsEmpty()) t.Delete();
  t.SetFiltered(false);
  // The two rows with 000005 are gone. The last entry is the hidden row 000007, which never got a
  // value for V.
  EXPECT_EQ(Column(t, "V"), (std::vector<std::string>{"b", "d", ""}));

  Fill(t, {{"x", "n3"}});
  // With the filter off and no index the newest row is the last one, so this lands on the row just
  // filled in.
  t.Last();
  t.Edit();
  t.FieldByName("N")->SetAsInteger(3);
  t.Post();
  // A number without quotes compares with an integer field; rows where N is null don't match.
  t.SetFilter("N = 3");
  t.SetFiltered(true);
  EXPECT_EQ(Column(t, "V"), (std::vector<std::string>{"n3"}));

  // In turn: an open quote, no comparison sign, no field name, a second condition, and a number
  // with a letter behind it.
  for (const char* bad : {"K='000005", "K 5", "= '1'", "K='1' AND N=2", "K = 5x"})
    ExpectError<EDatabaseError>([&] { t.SetFilter(bad); },
                                std::string("memTable_CFOP: Invalid filter expression: ") + bad);
  EXPECT_EQ(t.Filter(), "N = 3");  // a refused text leaves the filter as it was
  ExpectError<EDatabaseError>([&] { t.SetFilter("Z='1'"); }, "memTable_CFOP: Field 'Z' not found");
}

TEST_F(MemTableTest, HooksRunInTheRuntimeOrder) {
  TFDMemTable t;
  t.FieldDefs().Add("AD_EMISSAO", ftFixedChar, 10);
  t.FieldDefs().Add("virtualData", ftString, 10, fkCalculated);
  std::vector<std::string> log;
  // Positions count from 1, so 20210331 gives 31, 03 and 2021. Every call is logged with the value
  // it saw.
  t.OnCalcFields = [&log](TFDMemTable& d) {
    std::string e = d.FieldByName("AD_EMISSAO")->AsString();
    d.FieldByName("virtualData")->SetAsString(Copy(e, 7, 2) + "/" + Copy(e, 5, 2) + "/" + Copy(e, 1, 4));
    log.push_back("calc " + e);
  };
  t.OnAfterScroll = [&log](TFDMemTable& d) { log.push_back("scroll " + d.FieldByName("AD_EMISSAO")->AsString()); };
  t.Open();
  EXPECT_TRUE(log.empty());  // opening an empty table lands nowhere

  auto expectLog = [&log](std::vector<std::string> expected) {
    EXPECT_EQ(log, expected);
    log.clear();
  };
  // The new row is empty when both hooks run, and the calculation comes before the scroll. The
  // scroll hook can therefore read calculated fields.
  t.Append();
  expectLog({"calc ", "scroll "});
  // Writing a data field computes again but isn't a scroll.
  t.FieldByName("AD_EMISSAO")->SetAsString("20210331");
  expectLog({"calc 20210331"});
  EXPECT_EQ(t.FieldByName("virtualData")->AsString(), "31/03/2021");
  // Posting computes once more, and again there is no scroll because the row stays current.
  t.Post();
  expectLog({"calc 20210331"});
  t.Append();
  t.FieldByName("AD_EMISSAO")->SetAsString("202104");
  t.Post();
  // Drops the events of the second append, which are the same kind as those already checked.
  log.clear();

  t.First();
  expectLog({"calc 20210331", "scroll 20210331"});
  t.Next();
  expectLog({"calc 202104", "scroll 202104"});
  EXPECT_EQ(t.FieldByName("virtualData")->AsString(), "/04/2021");  // a short date leaves parts empty
  t.Next();                                                         // onto the end: the row stays, the hook still runs
  expectLog({"calc 202104", "scroll 202104"});
  t.Next();  // already at the end: nothing
  expectLog({});
  t.Prior();
  expectLog({"calc 20210331", "scroll 20210331"});
  // The previous step reached the first row without setting Bof. This Prior can't move but marks
  // the beginning, so the hooks run once more; the next one changes nothing and is silent.
  t.Prior();
  expectLog({"calc 20210331", "scroll 20210331"});
  t.Prior();
  expectLog({});
  t.Last();
  expectLog({"calc 202104", "scroll 202104"});
  EXPECT_TRUE(t.Locate("AD_EMISSAO", "20210331"));
  expectLog({"calc 20210331", "scroll 20210331"});
  // A search without a match doesn't touch the cursor, so no hook runs.
  EXPECT_FALSE(t.Locate("AD_EMISSAO", "1999"));
  expectLog({});
  // The first row goes and the cursor lands on its successor, which counts as a scroll.
  t.Delete();
  expectLog({"calc 202104", "scroll 202104"});

  // Only calculated fields may be written while they are computed.
  t.OnCalcFields = [](TFDMemTable& d) { d.FieldByName("AD_EMISSAO")->SetAsString("x"); };
  ExpectError<EDatabaseError>([&] { t.First(); }, "Dataset not in edit or insert mode");
  // The error came out of a hook in the middle of a move, and the table must be back in browse
  // mode afterwards.
  EXPECT_EQ(t.State(), dsBrowse);
  // The calculated field in turn can't be written outside the calculation.
  ExpectError<EDatabaseError>([&] { t.FieldByName("virtualData")->SetAsString("x"); },
                              "Dataset not in edit or insert mode");
}

TEST_F(MemTableTest, EditPostCancelDeleteAndLocate) {
  TFDMemTable t;
  t.FieldDefs().Add("K", ftString, 9);
  t.FieldDefs().Add("V", ftString, 9);
  t.Open();

  t.Edit();  // on an empty table editing appends
  EXPECT_EQ(t.State(), dsInsert);
  t.FieldByName("K")->SetAsString("1");
  t.Post();
  EXPECT_EQ(t.State(), dsBrowse);
  Fill(t, {{"2", "b"}, {"3", "c"}});

  t.First();
  t.Edit();
  t.FieldByName("V")->SetAsString("a");
  t.Cancel();
  // V was never set in this row, so undoing the edit brings back the empty value.
  EXPECT_EQ(t.FieldByName("V")->AsString(), "");
  t.Edit();
  t.FieldByName("V")->SetAsString("a");
  t.Next();  // moving posts the edit
  EXPECT_EQ(Column(t, "V"), (std::vector<std::string>{"a", "b", "c"}));

  t.Append();
  t.FieldByName("V")->SetAsString("z");
  t.Cancel();
  // A cancelled new row disappears entirely.
  EXPECT_EQ(t.RecordCount(), 3);
  t.Append();
  t.Delete();  // deleting a new row cancels it
  EXPECT_EQ(t.RecordCount(), 3);

  // The option concerns the value: B finds b. The field name is matched without case anyway, and
  // the same search without the option fails below.
  EXPECT_TRUE(t.Locate("v", "B", loCaseInsensitive));
  EXPECT_EQ(t.FieldByName("K")->AsString(), "2");
  EXPECT_FALSE(t.Locate("V", "B"));
  EXPECT_EQ(t.FieldByName("K")->AsString(), "2");  // not found: the cursor stays
  EXPECT_TRUE(t.Locate("V", "c", loPartialKey));
  t.Delete();  // the last row: the cursor goes back one
  EXPECT_EQ(t.FieldByName("K")->AsString(), "2");
  t.First();
  // Deleting a row with a successor moves on to it, so row 2 is current after row 1 goes; compare
  // the deletion of the last row above.
  t.Delete();
  EXPECT_EQ(t.FieldByName("K")->AsString(), "2");
  t.Delete();
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_TRUE(t.Eof());

  Fill(t, {{"1", "a"}});
  // Removes the rows but leaves the table open, unlike Close.
  t.EmptyDataSet();
  EXPECT_TRUE(t.Active());
  EXPECT_EQ(t.RecordCount(), 0);

  TFDMemTable n;
  n.FieldDefs().Add("N", ftInteger);
  n.Open();
  n.Append();
  n.Fields(0)->SetAsInteger(5);
  n.Post();
  n.Append();
  n.Post();
  // The cursor is on the second row, whose N is null, so the search must also cover rows before
  // the cursor. The text 5 is compared as an integer.
  EXPECT_TRUE(n.Locate("N", "5"));
  EXPECT_EQ(n.RecNo(), 1);
  // The key is converted to the field's type before comparing, so text that isn't a number raises
  // an error instead of finding nothing.
  ExpectError<EConvertError>([&] { n.Locate("N", "five"); }, "'five' is not a valid integer value");
}

// Moving in one table narrows another to the rows of the current key.
TEST_F(MemTableTest, AfterScrollCanFilterADetailTable) {
  TFDMemTable docs;
  docs.FieldDefs().Add("CZ_NUMDOC", ftString, 9);
  docs.SetIndexFieldNames("CZ_NUMDOC");
  TFDMemTable items;
  items.FieldDefs().Add("Numero", ftString, 9);
  items.FieldDefs().Add("CFOP", ftString, 5);
  items.SetIndexFieldNames("CFOP");
  // The hook holds a reference to items, so items must exist whenever docs scrolls. The filter is
  // off while its text changes and takes effect when it is switched on again.
  docs.OnAfterScroll = [&items](TFDMemTable& d) {
    items.SetFiltered(false);
    items.SetFilter("Numero=" + std::string("'") + d.FieldByName("CZ_NUMDOC")->AsString() + "'");
    items.SetFiltered(true);
  };
  // Opening an empty table runs no scroll hook, so docs may open while items is still closed.
  docs.Open();
  items.Open();
  auto addItem = [&items](const char* numero, const char* cfop) {
    items.Append();
    items.FieldByName("Numero")->SetAsString(numero);
    items.FieldByName("CFOP")->SetAsString(cfop);
    items.Post();
  };
  // Appending to docs scrolls to a row without a number and narrows items. Later items are added
  // all the same, because a filter doesn't stop rows from being added.
  for (const char* numero : {"000002", "000001"}) {
    addItem(numero, "5405");
    addItem(numero, "5102");
    docs.Append();
    docs.FieldByName("CZ_NUMDOC")->SetAsString(numero);
    docs.Post();
  }
  addItem("000001", "5102");

  std::vector<std::string> seen;
  // Every move in docs narrows items before the inner loop starts. Both tables are indexed, so the
  // documents come out as 000001, 000002 and the codes ascend within each.
  for (docs.First(); !docs.Eof(); docs.Next()) {
    std::string line = docs.FieldByName("CZ_NUMDOC")->AsString() + ":";
    for (items.First(); !items.Eof(); items.Next()) line += " " + items.FieldByName("CFOP")->AsString();
    seen.push_back(line);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"000001: 5102 5102 5405", "000002: 5102 5405"}));
}

TEST_F(MemTableTest, BookmarksFindTheirRowAfterReorderingAndGoStaleWithIt) {
  TFDMemTable t;
  t.SetName("T");
  t.FieldDefs().Add("N", ftInteger);
  t.Open();
  for (int n : {3, 1, 2}) {
    t.Append();
    t.FieldByName("N")->SetAsInteger(n);
    t.Post();
  }
  EXPECT_EQ(t.GetBookmark(), t.GetBookmark());
  t.First();
  const TBookmark three = t.GetBookmark();
  t.Next();
  const TBookmark one = t.GetBookmark();
  // In insertion order 3 stands before 1, hence negative. Sorting by N puts 3 last and turns the
  // sign, so the comparison follows the current order and not the time the bookmarks were taken.
  EXPECT_LT(t.CompareBookmarks(three, one), 0);
  t.SetIndexFieldNames("N");
  EXPECT_GT(t.CompareBookmarks(three, one), 0);
  EXPECT_EQ(t.CompareBookmarks(one, one), 0);
  t.GotoBookmark(three);
  EXPECT_EQ(t.FieldByName("N")->AsInteger(), 3);
  // The row is now the last one, but arriving by bookmark doesn't set Eof as Last would.
  EXPECT_FALSE(t.Eof());
  t.Delete();
  // A bookmark belongs to its row: once that is deleted it is invalid, even though other rows
  // remain.
  EXPECT_FALSE(t.BookmarkValid(three));
  ExpectError<EDatabaseError>([&] { t.GotoBookmark(three); }, "T: Record not found or changed by another user");
  // FreeBookmark clears its argument, so it gets a copy of the constant.
  TBookmark held = one;
  t.FreeBookmark(held);
  EXPECT_TRUE(held.empty());
  t.Close();
  EXPECT_TRUE(t.GetBookmark().empty());
}

TEST_F(MemTableTest, OpenAndCloseHooksFrameTheRows) {
  TFDMemTable source;
  source.FieldDefs().Add("N", ftInteger);
  source.Open();
  source.Append();
  source.FieldByName("N")->SetAsInteger(7);
  source.Post();

  TFDMemTable t;
  std::vector<std::string> log;
  // Both hooks log the row count they see, which shows when they run in relation to the rows
  // coming and going.
  t.AfterOpen = [&log](TFDMemTable& D) { log.push_back("open " + std::to_string(D.RecordCount())); };
  t.BeforeClose = [&log](TFDMemTable& D) { log.push_back("close " + std::to_string(D.RecordCount())); };
  // Opens the table as a side effect, with the row already in place when AfterOpen runs.
  t.AppendData(source);
  t.Close();
  // Already closed, so no second close event is logged.
  t.Close();
  // The columns taken from the source remain, so the table can open again, now without rows.
  t.Open();
  EXPECT_EQ(log, (std::vector<std::string>{"open 1", "close 1", "open 0"}));
}

TEST_F(MemTableTest, BlobsSaveTheirBytesAndFieldsTellTheirDisplayWidth) {
  TFDMemTable t;
  t.SetName("T");
  t.FieldDefs().Add("B", ftBlob);
  t.FieldDefs().Add("S", ftString, 30);
  t.FieldDefs().Add("L", ftLargeint);
  t.Open();
  t.Append();
  // The length is passed because a C string would end at the zero byte after one character.
  t.FieldByName("B")->SetAsString(std::string("a\0b", 3));
  t.FieldByName("L")->SetAsLargeInt(5);
  t.Post();
  TStringStream stream;
  t.FieldByName("B")->SaveToStream(stream);
  EXPECT_EQ(stream.DataString(), std::string("a\0b", 3));
  EXPECT_TRUE(t.FieldByName("B")->IsBlob());
  EXPECT_FALSE(t.FieldByName("S")->IsBlob());
  ExpectError<EDatabaseError>([&] { t.FieldByName("S")->SaveToStream(stream); }, "T: Field 'S' is not a blob field");
  // A text field is as wide as its size; the 64-bit integer has a fixed width of 15 whatever its
  // value.
  EXPECT_EQ(t.FieldByName("S")->DisplayWidth(), 30);
  EXPECT_EQ(t.FieldByName("L")->DisplayWidth(), 15);
  EXPECT_EQ(t.FieldByName("L")->DisplayText(), "5");
}

TEST_F(MemTableTest, ADataSourceForgetsAFreedTable) {
  TDataSource source;
  auto table = std::make_unique<TFDMemTable>();
  source.SetDataSet(table.get());
  EXPECT_EQ(source.DataSet(), table.get());
  // Destroying the table must clear the pointer held by the data source, which would otherwise
  // dangle.
  table.reset();
  EXPECT_EQ(source.DataSet(), nullptr);
}

}  // namespace
}  // namespace quil
