// Cells, arrays and objects of the JSON library: conversions between kinds,
// ownership, growth and the container operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include "foundation/json/Json.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "tests/common/Errors.h"
#include "tests/foundation/json/JsonTesting.h"

using namespace quil;
using quil::test::MessageOf;
using test::ScopedJsonConfig;

namespace {

using test::ParseArray;
using test::ParseObject;

}  // namespace

// Later tests rely on these defaults: local times are written as UTC, and a null refuses to become
// a string or number until a test turns NullConvertsToValueTypes on.
TEST(JsonValue, DefaultsAndNames) {
  const TJsonSerializationConfig config;
  EXPECT_EQ(config.LineBreak, "\n");
  EXPECT_EQ(config.IndentChar, "\t");
  EXPECT_TRUE(config.UseUtcTime);
  EXPECT_FALSE(config.NullConvertsToValueTypes);
  const char* names[] = {"null",     "String",       "Integer", "Long",  "ULong", "Float",
                         "DateTime", "UTC-DateTime", "Bool",    "Array", "Object"};
  // The enumerator's own value is the index into names, so the list must stay in enum order. A
  // kind inserted before jdtObject needs its name at the same place, or the later ones are
  // compared with the wrong text.
  for (int k = jdtNone; k <= jdtObject; ++k) EXPECT_EQ(JsonDataTypeName(static_cast<TJsonDataType>(k)), names[k]);
  // No alignment above one divides 9, so a cell has no padding and may start at any address. A
  // field that brings padding back makes this fail.
  EXPECT_EQ(sizeof(TJsonDataValue), 9u);
}

TEST(JsonValue, ReadingAsString) {
  // JsonSerializationConfig is global and is changed twice below, so the guard has to stand before
  // the first change; other tests expect the defaults.
  ScopedJsonConfig restore;
  auto o = ParseObject(
      R"({"f":1.5,"big":1e20,"small":1.5e-7,"tenth":0.1,"t":true,"i":-42,"u":18446744073709551615,"n":null,"a":[1]})");
  EXPECT_EQ(o->GetString("f"), "1.5");
  EXPECT_EQ(o->GetString("big"), "1E20");
  EXPECT_EQ(o->GetString("small"), "1.5E-7");
  EXPECT_EQ(o->GetString("tenth"), "0.1");
  EXPECT_EQ(o->GetString("t"), "true");
  EXPECT_EQ(o->GetString("i"), "-42");
  EXPECT_EQ(o->GetString("u"), "18446744073709551615");
  // Reading an absent name as a string gives an empty text and adds no member, which the count of
  // 9 confirms.
  EXPECT_EQ(o->GetString("missing"), "");
  EXPECT_EQ(o->Count(), 9);
  JsonSerializationConfig.NullConvertsToValueTypes = false;
  // A JSON null is held as an Object cell with no object in it, so the error names Object rather
  // than null.
  EXPECT_EQ(MessageOf([&] { o->GetString("n"); }), "Cannot cast Object into String");
  EXPECT_THROW(o->GetString("n"), EJsonCastException);
  EXPECT_EQ(MessageOf([&] { o->GetString("a"); }), "Cannot cast Array into String");
  // With the switch on, null reads as the empty value of the requested type: "", 0, false. The
  // switch covers nulls alone, and the array in "a" still throws at the end of the test.
  JsonSerializationConfig.NullConvertsToValueTypes = true;
  EXPECT_EQ(o->GetString("n"), "");
  EXPECT_EQ(o->GetInt("n"), 0);
  EXPECT_FALSE(o->GetBool("n"));
  EXPECT_EQ(o->GetDateTime("n"), 0);
  EXPECT_THROW(o->GetInt("a"), EJsonCastException);
}

// Text cells are converted when they are read. A fraction is cut toward zero for integer reads, so
// "42.9" gives 42 and "-0.5" gives 0, while GetFloat keeps 42.9. Text that is no number throws
// instead of giving 0.
TEST(JsonValue, ReadingNumbersFromText) {
  auto o = ParseObject(R"({"a":"42","b":"42.9","c":"-0.5","d":"abc","e":"True","f":"true","g":"4294967297"})");
  EXPECT_EQ(o->GetInt("a"), 42);
  EXPECT_EQ(o->GetInt("b"), 42);
  EXPECT_EQ(o->GetInt("c"), 0);
  EXPECT_THROW(o->GetInt("d"), EConvertError);
  EXPECT_THROW(o->GetFloat("d"), EConvertError);
  // The comparison with true is case-sensitive, and text that differs from it is false without an
  // error, unlike the numeric reads of "abc".
  EXPECT_FALSE(o->GetBool("e"));
  EXPECT_TRUE(o->GetBool("f"));
  // 4294967297 is 2^32 + 1, so this passes only if the text is read with 64 bits and not by way of
  // a 32-bit integer.
  EXPECT_EQ(o->GetLong("g"), 4294967297);
  EXPECT_EQ(o->GetFloat("b"), 42.9);
  EXPECT_EQ(o->GetULong("a"), 42u);
}

TEST(JsonValue, IntegerWidthsAndTruncation) {
  TJsonArray a;
  a.Add(int64_t{4294967297});  // 2^32 + 1
  a.Add(-2.7);
  a.Add(true);
  a.Add(uint64_t{18446744073709551615u});
  a.Add(int32_t{-5});
  // A Long read as Integer keeps its low 32 bits and raises no error: 2^32 + 1 leaves 1.
  EXPECT_EQ(a.GetInt(0), 1);
  EXPECT_EQ(a.GetInt(1), -2);
  EXPECT_EQ(a.GetLong(1), -2);
  EXPECT_EQ(a.GetInt(2), 1);
  EXPECT_EQ(a.GetFloat(2), 1);
  // The largest unsigned value has no exact double; both sides round to 2^64. Had the cell been
  // read as signed, the result would be -1.
  EXPECT_EQ(a.GetFloat(3), 18446744073709551615.0);
  EXPECT_EQ(a.GetLong(4), -5);
  EXPECT_TRUE(a.GetBool(4));
  // A date and time is a floating number of days, so a plain number converts without any change:
  // -5 stays -5.
  EXPECT_EQ(a.GetDateTime(4), -5);
  // Numbers never turn into containers. The message names the cell's own kind first, then the one
  // asked for, which is how the two calls here differ.
  EXPECT_EQ(MessageOf([&] { a.GetArray(4); }), "Cannot cast Integer into Array");
  EXPECT_EQ(MessageOf([&] { a.GetObject(1); }), "Cannot cast Float into Object");
}

TEST(JsonValue, DateTimeCellsConvertBetweenZones) {
  // In the POSIX notation the number counts hours west of Greenwich, so 3 means UTC-3: 10:00 local
  // time is 13:00 UTC. Fixing the zone keeps the expected values independent of the machine.
  ScopedTimeZone zone("<-03>3");
  TJsonArray a;
  // The three cells hold the same instant as local time, as UTC and as text. Each read converts
  // from the cell's kind to the requested zone: cell 0 gains three hours when read as UTC, cell 1
  // loses three when read as local time, and the Z of the text decides that its 13:00 is UTC.
  a.AddDateTime(EncodeDateTime(2021, 1, 15, 10, 0, 0, 0));
  a.AddUtcDateTime(EncodeDateTime(2021, 1, 15, 13, 0, 0, 0));
  a.Add("2021-01-15T13:00:00.000Z");
  EXPECT_EQ(a.GetUtcDateTime(0), EncodeDateTime(2021, 1, 15, 13, 0, 0, 0));
  EXPECT_EQ(a.GetDateTime(1), EncodeDateTime(2021, 1, 15, 10, 0, 0, 0));
  EXPECT_EQ(a.GetDateTime(2), EncodeDateTime(2021, 1, 15, 10, 0, 0, 0));
  EXPECT_EQ(a.GetUtcDateTime(2), EncodeDateTime(2021, 1, 15, 13, 0, 0, 0));
  EXPECT_EQ(a.GetString(1), "2021-01-15T13:00:00.000Z");
  {
    ScopedJsonConfig restore;
    EXPECT_EQ(a.GetString(0), "2021-01-15T13:00:00.000Z");
    // The setting affects local cells. Cell 0 was written as 13:00 with Z a moment ago and now
    // keeps its 10:00, followed by the offset -03:00, so the instant is still the same.
    JsonSerializationConfig.UseUtcTime = false;
    EXPECT_EQ(a.GetString(0), "2021-01-15T10:00:00.000-03:00");
  }
  a.AddArray();
  EXPECT_EQ(MessageOf([&] { a.GetUtcDateTime(3); }), "Cannot cast Array into UTC-DateTime");
}

TEST(JsonValue, ArrayCountAndCapacity) {
  TJsonArray a;
  EXPECT_EQ(a.Count(), 0);
  // Cells added by SetCount are nulls of kind Object, not cells of kind None; the loop checks both
  // the kind and the nullness.
  a.SetCount(3);
  ASSERT_EQ(a.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.Types(i), jdtObject);
    EXPECT_TRUE(a.IsNull(i));
  }
  // The array takes over the new object, and shrinking to one cell has to destroy it along with
  // cell 2. Nothing else holds a pointer to it.
  a.SetObject(2, new TJsonObject);
  a.SetCount(1);
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(a.ToJSON(), "[null]");
  // Growth from empty: 4, 8, 12, 28, 44, 60, 76, 95, 118; members survive it.
  TJsonArray grown;
  for (int i = 0; i < 200; ++i) grown.Add(i);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(grown.GetInt(i), i);
  // A capacity below the count cuts the array: of 200 members the first 10 remain.
  grown.SetCapacity(10);
  EXPECT_EQ(grown.Count(), 10);
  grown.Clear();
  EXPECT_EQ(grown.Count(), 0);
}

TEST(JsonValue, IndexErrors) {
  auto a = ParseArray("[1,2,3]");
  EXPECT_EQ(MessageOf([&] { a->Delete(5); }), "List index out of bounds (5)");
  EXPECT_THROW(a->Delete(-1), EStringListError);
  EXPECT_THROW(a->GetInt(3), EStringListError);
  EXPECT_EQ(MessageOf([&] { a->GetInt(-1); }), "List index out of bounds (-1)");
  // Insert accepts an index equal to the count and then appends, here 3 in an array of three.
  a->Insert(3, int32_t{4});
  EXPECT_EQ(a->ToJSON(), "[1,2,3,4]");
  // InsertObject is stricter than Insert: the index has to name an existing cell, so 4 is refused
  // in an array of four although Insert would append there.
  EXPECT_EQ(MessageOf([&] { a->InsertObject(4, new TJsonObject); }), "List index out of bounds (4)");
  a->InsertObject(0, new TJsonObject);
  EXPECT_EQ(MessageOf([&] { a->Insert(7, "x"); }), "List index out of bounds (7)");
  a->Insert(1, "x");
  // After the two inserts the array is {}, "x", 1, 2, 3, 4, so index 2 is the number 1 and not the
  // "x".
  a->Delete(2);
  EXPECT_EQ(a->ToJSON(), R"([{},"x",2,3,4])");
}

// A container handed over belongs to the array from the call on: refused, it
// is freed, not left to the caller.
TEST(JsonValue, ARefusedInsertFreesTheContainerHandedOver) {
  auto a = ParseArray("[1,2]");
  auto* array = new TJsonArray;
  auto* object = new TJsonObject;
  auto* atTheEnd = new TJsonObject;
  // The references are taken while the containers are alive, because after a refused call the raw
  // pointers dangle and must not be touched. IsAlive answers without reading the freed container.
  const ObjectRef arrayRef(array), objectRef(object), atTheEndRef(atTheEnd);
  EXPECT_EQ(MessageOf([&] { a->Insert(5, array); }), "List index out of bounds (5)");
  EXPECT_FALSE(arrayRef.IsAlive());
  EXPECT_EQ(MessageOf([&] { a->InsertObject(5, object); }), "List index out of bounds (5)");
  EXPECT_FALSE(objectRef.IsAlive());
  // Here the index must be an existing position.
  EXPECT_EQ(MessageOf([&] { a->InsertObject(2, atTheEnd); }), "List index out of bounds (2)");
  EXPECT_FALSE(atTheEndRef.IsAlive());
  EXPECT_THROW(a->Insert(-1, new TJsonArray), EStringListError);
  auto* replacement = new TJsonArray;
  const ObjectRef replacementRef(replacement);
  // SetArray replaces an existing cell and does not append: index 2 is refused in an array of two,
  // and the replacement is freed just as a refused insert is.
  EXPECT_THROW(a->SetArray(2, replacement), EStringListError);
  EXPECT_FALSE(replacementRef.IsAlive());
  EXPECT_THROW(a->SetObject(-1, new TJsonObject), EStringListError);
  // Five refused inserts and two refused setters later the array still holds its two numbers, so a
  // failure must leave the members as they were.
  EXPECT_EQ(a->ToJSON(), "[1,2]");

  auto* kept = new TJsonArray;
  const ObjectRef keptRef(kept);
  // The accepted case for contrast: the array goes in at the end, is shifted by the insert at 0,
  // stays alive through both, and dies with its owner at the reset.
  a->Insert(2, kept);
  a->InsertObject(0, new TJsonObject);
  EXPECT_TRUE(keptRef.IsAlive());
  EXPECT_EQ(a->ToJSON(), "[{},1,2,[]]");
  a.reset();
  EXPECT_FALSE(keptRef.IsAlive());
}

TEST(JsonValue, ExtractAndAssign) {
  auto o = ParseObject(R"({"s":"x","a":[1,{"b":2}],"o":{"c":3},"n":null})");
  // Extracting a member that is no container returns nullptr, yet the member is gone afterwards. A
  // caller that only wants to look must not use Extract.
  EXPECT_EQ(o->Extract("s"), nullptr);
  EXPECT_FALSE(o->Contains("s"));
  std::unique_ptr<TJsonArray> a = o->ExtractArray("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ToJSON(), R"([1,{"b":2}])");
  EXPECT_EQ(o->ExtractObject("missing"), nullptr);
  EXPECT_EQ(o->ExtractArray("n"), nullptr);
  // The member leaves the object even though the cast fails. The empty object below proves it:
  // "s", "a", "n" and "o" were all taken out, the last by the call that threw.
  EXPECT_THROW(o->ExtractArray("o"), EInvalidCast);
  EXPECT_EQ(o->ToJSON(), "{}");

  std::unique_ptr<TJsonObject> child = a->ExtractObject(1);
  EXPECT_EQ(child->GetInt("b"), 2);
  EXPECT_EQ(a->ToJSON(), "[1]");

  TJsonArray copy;
  // Assign makes a copy, so "later", added to the source, does not appear in it. Assigning nullptr
  // empties the target, which stays usable: the 5 added afterwards is its sole member.
  copy.Assign(a.get());
  a->Add("later");
  EXPECT_EQ(copy.ToJSON(), "[1]");
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Count(), 0);
  copy.Add(int32_t{5});
  EXPECT_EQ(copy.ToJSON(), "[5]");
}

TEST(JsonValue, DeepCopiesAreIndependent) {
  auto o = ParseObject(R"({"a":{"b":[1,"two",{"c":null}]},"d":"x"})");
  // Called through the base type, Clone returns a base pointer. The text compared below shows that
  // it still built a full object with its nested members.
  std::unique_ptr<TJsonBaseObject> clone = static_cast<const TJsonBaseObject&>(*o).Clone();
  // One change sits two levels down and one at the top, so a clone that shared the inner array or
  // the string cell with its source would show it.
  o->GetObject("a")->GetArray("b")->Add("more");
  o->SetString("d", "y");
  EXPECT_EQ(clone->ToJSON(), R"({"a":{"b":[1,"two",{"c":null}]},"d":"x"})");
  EXPECT_EQ(o->ToJSON(), R"({"a":{"b":[1,"two",{"c":null},"more"]},"d":"y"})");
}

TEST(JsonValue, ObjectLookupAndSetters) {
  TJsonObject o;
  // Setting a name that exists overwrites its cell, with an equal or a different value, instead of
  // adding a second member. Duplicates come from parsing, not from the setters.
  o.SetString("a", "1");
  o.SetString("a", "1");
  o.SetString("a", "2");
  EXPECT_EQ(o.Count(), 1);
  auto* child = new TJsonObject;
  child->SetInt("x", 1);
  o.SetObject("c", child);
  // A setter that destroyed the old child before storing the new one would leave a dangling
  // pointer here, since both are the same object.
  o.SetObject("c", child);  // the same child again stays alive
  EXPECT_EQ(o.GetObject("c")->GetInt("x"), 1);
  o.SetObject("c", new TJsonObject);  // a different one destroys the old child
  EXPECT_EQ(o.ToJSON(), R"({"a":"2","c":{}})");

  // Scalar getters leave an absent name absent, but GetObject and GetArray create the member and
  // return it: the count goes from 2 to 3 with "x", and "y" becomes a fourth. Code that only tests
  // for a name should use Contains or IndexOf.
  EXPECT_EQ(o.GetString("x"), "");
  EXPECT_EQ(o.Count(), 2);
  TJsonObject* x = o.GetObject("x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(o.Count(), 3);
  TJsonArray* y = o.GetArray("y");
  y->Add(int32_t{1});
  EXPECT_EQ(o.ToJSON(), R"({"a":"2","c":{},"x":{},"y":[1]})");
  EXPECT_EQ(o.IndexOf("y"), 3);
  EXPECT_EQ(o.IndexOf("Y"), -1);
  // Types and IsNull treat an absent name as None and null without creating it. IsNull alone
  // therefore cannot tell a missing member from one holding null.
  EXPECT_EQ(o.Types("missing"), jdtNone);
  EXPECT_TRUE(o.IsNull("missing"));
  EXPECT_EQ(o.Types("y"), jdtArray);
  // Removing "a" moves the later members down by one, so "y" goes from index 3 to 2. Removing an
  // unknown name does nothing, whereas Delete with a bad index throws.
  o.Remove("a");
  o.Remove("nothing");
  EXPECT_EQ(o.IndexOf("y"), 2);
  EXPECT_EQ(o.Names(0), "c");
  o.Delete(0);
  EXPECT_EQ(o.ToJSON(), R"({"x":{},"y":[1]})");
  EXPECT_THROW(o.Delete(2), EStringListError);
}

TEST(JsonValue, DuplicateNamesAndCaseInsensitiveLookup) {
  auto o = ParseObject(R"({"a":1,"a":2,"Ação":3})");
  // The parser keeps both members named "a"; a lookup by name finds the first.
  EXPECT_EQ(o->Count(), 3);
  // This lookup has to run before the delete, so that a remembered position for "a" exists and
  // could go stale.
  EXPECT_EQ(o->GetInt("a"), 1);
  // The lookup cache must not hide the first member after a delete.
  o->Delete(0);
  EXPECT_EQ(o->GetInt("a"), 2);
  // The names differ in case in ASCII and in accented letters alike, so folding only A to Z would
  // not find the member.
  ASSERT_NE(o->FindCaseInsensitiveItem("AÇÃO"), nullptr);
  EXPECT_EQ(o->FindCaseInsensitiveItem("AÇÃO")->GetIntValue(), 3);
  EXPECT_EQ(o->FindCaseInsensitiveItem("b"), nullptr);
}

TEST(JsonValue, CellsAreReleasedWhenOverwritten) {
  // Under the address sanitizer any leak or double release of a child fails.
  TJsonArray a;
  TJsonArray* inner = a.AddArray();
  inner->AddObject()->SetString("k", "v");
  // Overwriting cell 0 releases the whole subtree: the inner array, the object in it and the text
  // "v". The pointer inner must not be used from here on.
  a.SetString(0, "replaced");
  a.Add(new TJsonArray);
  a.SetInt(1, 3);
  // Clear turns the cell into kind None, which is not the null Object cell that SetCount makes.
  // Both report IsNull and both are written as null.
  a.Items(1)->Clear();
  EXPECT_EQ(a.Types(1), jdtNone);
  EXPECT_TRUE(a.IsNull(1));
  EXPECT_EQ(a.ToJSON(), R"(["replaced",null])");
}

TEST(JsonValue, Enumerators) {
  auto o = ParseObject(R"({"a":1,"b":"x"})");
  std::string seen;
  // An enumerator starts before the first member, so MoveNext has to succeed before Current may be
  // read. On an empty array the first MoveNext is already false.
  for (auto e = o->GetEnumerator(); e.MoveNext();)
    seen += std::string(e.Current().Name) + "=" + e.Current().Value.AsString() + ";";
  EXPECT_EQ(seen, "a=1;b=x;");
  auto a = ParseArray("[1,2,3]");
  int sum = 0;
  for (auto e = a->GetEnumerator(); e.MoveNext();) sum += e.Current().AsInt();
  EXPECT_EQ(sum, 6);
  TJsonArray empty;
  auto e = empty.GetEnumerator();
  EXPECT_FALSE(e.MoveNext());
}

TEST(JsonValue, FloatTextIsTheRuntimesGeneralFormat) {
  // The writer's own float layout must agree with the runtime's FloatToStr.
  std::mt19937_64 rng(2024);
  std::vector<double> values = {0.1,
                                0.3,
                                1e15,
                                1e14,
                                999999999999999.4,
                                999999999999999.5,
                                1e-4,
                                1e-5,
                                1.5e-7,
                                123456789012345678.0,
                                2.675,
                                0.5,
                                5e-324,
                                1.7976931348623157e308,
                                0.000123,
                                9.9999999999999995e-5,
                                1e21,
                                12345.678901234567,
                                0.30000000000000004,
                                99999999999999.9,
                                999999999999999.0,
                                1.0000000000000002,
                                1.00001e-5,
                                4.35,
                                0.07};
  // Short decimals of every length at every scale around the range the
  // writer finds their digits quickly (1e-5 up to 1e15), and their
  // neighbours, which have none.
  for (int digits = 1; digits <= 17; ++digits)
    for (int scale = -22; scale <= 18; ++scale)
      for (int i = 0; i < 8; ++i) {
        // The limit is 10 to the power of digits, so the mantissa has at most that many digits:
        // with digits 3 and scale -2 the values run from 0 to 9.99. The three loops give 17 * 41 *
        // 8 * 3 = 16728 values.
        const uint64_t limit = digits >= 17 ? 100000000000000000u : static_cast<uint64_t>(std::pow(10.0, digits));
        const auto mantissa = static_cast<double>(rng() % limit);
        // Powers of ten up to 10^22 are exact in a double, but negative powers are not. Dividing
        // therefore rounds once: 123 / 100 is the double nearest 1.23, while 123 * 0.01 could miss
        // it.
        const double v = scale < 0 ? mantissa / std::pow(10.0, -scale) : mantissa * std::pow(10.0, scale);
        values.insert(values.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)});
      }
  // Exact powers of ten and their nearest neighbours from 1e-7 to 1e16, because the switch to
  // exponent form and the number of digits change right at such values.
  for (int exponent = -7; exponent <= 16; ++exponent) {
    const double power = std::pow(10.0, exponent);
    values.insert(values.end(), {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300)});
  }
  for (int i = 0; i < 20000; ++i) {
    // Random bits reach exponents of the whole double range, which random decimals would hardly
    // do. NaN and infinity are dropped, since the writer has no number text for them.
    uint64_t bits = rng();
    double random;
    std::memcpy(&random, &bits, sizeof random);
    if (std::isfinite(random)) values.push_back(random);
    // Numbers within a thousand million of zero, divided by 10^0 to 10^11, stand for the short
    // decimals of ordinary data.
    values.push_back(static_cast<double>(static_cast<int64_t>(rng() % 2000000001) - 1000000000) /
                     std::pow(10.0, static_cast<int>(rng() % 12)));
  }
  TJsonArray a;
  for (double v : values) {
    a.SetCount(0);
    a.Add(v);
    a.Add(-v);
    // Three paths have to agree: the text of a single cell, the runtime's own text, and the
    // written array. A mantissa of 0 brings negative zero in through -v. The value is printed in
    // hexadecimal, which shows its exact bits.
    ASSERT_EQ(a.GetString(0), FloatToStr(v, JSONFormatSettings())) << std::hexfloat << v;
    ASSERT_EQ(a.GetString(1), FloatToStr(-v, JSONFormatSettings())) << std::hexfloat << v;
    ASSERT_EQ(a.ToJSON(), "[" + FloatToStr(v, JSONFormatSettings()) + "," + FloatToStr(-v, JSONFormatSettings()) + "]");
  }
}

TEST(JsonValue, VariantMapping) {
  struct Case {
    Variant Value;
    TJsonDataType Kind;
    const char* Json;
  };
  // Unsigned 32-bit values land in a signed Integer cell and wrap: 4000000000 - 2^32 = -294967296.
  // A raw Currency of 12345 counts ten-thousandths, giving 1.2345. The date has no expected text,
  // because a local time is written according to the machine's zone.
  const Case cases[] = {
      {Null(), jdtObject, "null"},
      {Variant(short{-3}), jdtInt, "-3"},
      {Variant(7), jdtInt, "7"},
      {Variant(static_cast<signed char>(-1)), jdtInt, "-1"},
      {Variant(static_cast<unsigned char>(200)), jdtInt, "200"},
      {Variant(static_cast<unsigned short>(60000)), jdtInt, "60000"},
      {Variant(4000000000u), jdtInt, "-294967296"},
      {Variant(2.5f), jdtFloat, "2.5"},
      {Variant(0.1), jdtFloat, "0.1"},
      {Variant(Currency::FromRaw(12345)), jdtFloat, "1.2345"},
      {Variant::FromDate(45000.5), jdtDateTime, nullptr},
      {Variant("texto"), jdtString, "\"texto\""},
      {Variant::FromText("ole", varOleStr), jdtString, "\"ole\""},
      {Variant(true), jdtBool, "true"},
      {Variant(int64_t{-9000000000}), jdtLong, "-9000000000"},
      {Variant(uint64_t{18000000000000000000u}), jdtULong, "18000000000000000000"},
  };
  for (const Case& c : cases) {
    TJsonArray a;
    a.Add(c.Value);
    EXPECT_EQ(a.Types(0), c.Kind) << VarType(c.Value);
    if (c.Json) {
      EXPECT_EQ(a.ToJSON(), std::string("[") + c.Json + "]") << VarType(c.Value);
    }
    // Back to a variant and into a cell again: the same member.
    TJsonArray again;
    again.Add(a.GetVariant(0));
    EXPECT_EQ(again.ToJSON(), a.ToJSON()) << VarType(c.Value);
  }
  TJsonArray a;
  // The kind is checked before a cell is added: both calls throw and the count stays 0.
  EXPECT_EQ(MessageOf([&] { a.Add(Unassigned()); }), "VarType 0 is not supported");
  EXPECT_EQ(MessageOf([&] { a.Add(VarArrayOf({1, 2})); }), "VarType 8204 is not supported");
  EXPECT_EQ(a.Count(), 0);
  // Cells 0 to 4 become an array, an object, a null object, a cell of kind None and a UTC date.
  // SetCount(4) supplies the fourth as a null, which Clear then turns into None.
  a.AddArray();
  a.AddObject();
  a.Add(static_cast<TJsonObject*>(nullptr));
  a.SetCount(4);
  a.Items(3)->Clear();
  a.AddUtcDateTime(0);
  EXPECT_EQ(MessageOf([&] { a.GetVariant(0); }), "VarType 8192 is not supported");
  EXPECT_EQ(MessageOf([&] { a.GetVariant(1); }), "VarType 73 is not supported");
  // The two kinds of nothing stay apart as variants: a null Object gives Null, a None cell gives
  // Empty. An absent name in an object also gives Empty.
  EXPECT_TRUE(VarIsNull(a.GetVariant(2)));
  EXPECT_TRUE(VarIsEmpty(a.GetVariant(3)));
  EXPECT_EQ(VarType(a.GetVariant(4)), varDate);
  TJsonObject o;
  EXPECT_TRUE(VarIsEmpty(o.GetVariant("missing")));
  o.SetVariant("v", Variant(5));
  EXPECT_EQ(o.GetVariant("v").AsInteger(), 5);
  EXPECT_EQ(TJsonDataValueHelper(Variant("12")).AsInt(), 12);
  EXPECT_EQ(VarType(TJsonDataValueHelper(Variant(int64_t{5})).AsVariant()), varInt64);
  EXPECT_TRUE(VarIsNull(TJsonDataValueHelper(nullptr).AsVariant()));
  const auto detached = std::make_unique<TJsonArray>();  // a detached handle does not own it
  EXPECT_THROW(TJsonDataValueHelper(detached.get()).AsVariant(), EJsonCastException);
}

// The names and texts of parsed trees are shared between the trees copied
// from them, and their releases are gathered while a tree is destroyed:
// each text must live exactly as long as its last holder, whichever tree
// goes first and on which thread, with more texts than are gathered at once.
TEST(JsonValue, TreesSharingTextsGoInAnyOrder) {
  std::string text = "[";
  for (int i = 0; i < 2000; ++i) {
    text += i ? ",{" : "{";
    for (int k = 0; k < 6; ++k) {
      // Within an object the six names differ, since k * 131 reaches at most 655. The names repeat
      // every 100 objects, giving 600 different ones, each used by 20 objects. Object 10 starts
      // with 70, hence "n70" with "text 100" below.
      const int name = (i * 7 + k * 131) % 700;  // hundreds of names, each in many objects
      text += (k ? ",\"n" : "\"n") + std::to_string(name) + "\":\"text " + std::to_string(i * 10 + k) + "\"";
    }
    text += "}";
  }
  text += "]";
  for (int round = 0; round < 3; ++round) {
    auto root = TJsonBaseObject::ParseUtf8(text);
    auto* array = dynamic_cast<TJsonArray*>(root.get());
    ASSERT_NE(array, nullptr);
    // The clone is made before the extraction, so copy keeps 2000 objects while the parsed array
    // is left with 1999.
    std::unique_ptr<TJsonArray> copy = array->Clone();
    std::unique_ptr<TJsonObject> kept = array->ExtractObject(1999);
    auto other = std::make_unique<TJsonObject>();
    other->Assign(array->GetObject(5));
    // Two trees sharing their texts destroyed at once on two threads; or
    // one of them, the other read afterwards.
    std::thread destroyer([&] {
      if (round == 1)
        copy.reset();
      else
        root.reset();
    });
    // In round 0 this runs while the other thread destroys root, so both release their hold on the
    // same texts at once. Rounds 1 and 2 destroy a single tree and leave the other readable.
    if (round == 0) copy.reset();
    destroyer.join();
    if (round > 0) {
      // The pointer array dangles once root is reset, as happens in rounds 0 and 2. It may be used
      // in round 1 only, where the thread destroyed the copy instead.
      const TJsonArray& left = round == 1 ? *array : *copy;
      EXPECT_EQ(left.GetObject(10)->Names(0), "n70");
      EXPECT_EQ(left.GetObject(10)->GetString("n70"), "text 100");
    }
    // The extracted object and the assigned one outlive their source trees in each round, so their
    // texts must not have been freed with them. Object 1999 ends with name 648 and the text 19995.
    EXPECT_EQ(kept->Names(5), "n" + std::to_string((1999 * 7 + 5 * 131) % 700));
    EXPECT_EQ(kept->GetString(std::string(kept->Names(5))), "text 19995");
    EXPECT_EQ(
        other->ToJSON(),
        R"({"n35":"text 50","n166":"text 51","n297":"text 52","n428":"text 53","n559":"text 54","n690":"text 55"})");
  }
}

// Records of one shape hold the same names in the same order, and their
// releases are gathered per shape: with more shapes alternating than are
// gathered at once, nested records of other shapes, names shared between
// shapes, an empty name and records too long to gather, every name must
// still live exactly as long as its last holder.
TEST(JsonValue, TreesOfRepeatedShapesShareTheirNames) {
  const std::vector<std::vector<std::string>> shapes = {
      {"id", "chave", "valor"}, {"id", "serie"}, {"", "x"}, {"a", "b", "c", "d"}, {"id"}, {"chave", "id", "z"}};
  std::string longNames;
  for (int k = 0; k < 20; ++k) longNames += ",\"l" + std::to_string(k) + "\":" + std::to_string(k);
  std::vector<std::string> records;
  for (int i = 0; i < 600; ++i) {
    // Record 100 belongs to run 33, and 33 % 6 = 3 selects the names a, b, c, d. That is where the
    // expected text of the assigned object comes from.
    const auto& names = shapes[(i / 3) % shapes.size()];  // runs of three, then the next shape
    std::string record = "{";
    for (size_t k = 0; k < names.size(); ++k)
      record += "\"" + names[k] + "\":" + std::to_string(i * 10 + static_cast<int>(k)) + ",";
    record += "\"itens\":[{\"q\":1,\"u\":\"" + std::to_string(i) + "\"},{\"q\":2,\"u\":\"v\"}]";
    // Records 7, 57, 107 and so on get twenty more members. Record 307, extracted below, is among
    // them.
    if (i % 50 == 7) record += longNames;
    records.push_back(record + "}");
  }
  // Builds the array text without one record; -1 skips none. The comma depends on what has been
  // written and not on the index, so the result is right even if record 0 is the one skipped.
  const auto join = [&](int skipped) {
    std::string all = "[";
    for (int i = 0; i < static_cast<int>(records.size()); ++i)
      if (i != skipped) all += (all.size() > 1 ? "," : "") + records[static_cast<size_t>(i)];
    return all + "]";
  };
  const std::string text = join(-1);
  for (int round = 0; round < 3; ++round) {
    std::unique_ptr<TJsonArray> root = ParseArray(text);
    ASSERT_EQ(root->ToJSON(), text);
    std::unique_ptr<TJsonArray> copy = root->Clone();
    std::unique_ptr<TJsonObject> kept = root->ExtractObject(307);  // one of the long records
    auto other = std::make_unique<TJsonObject>();
    other->Assign(root->GetObject(100));
    // Both trees at once on two threads, or one of them and the other read
    // afterwards.
    std::thread destroyer([&] { (round == 1 ? copy : root).reset(); });
    if (round == 0) copy.reset();
    destroyer.join();
    // The copy was taken before record 307 was extracted, so it still equals the whole text, while
    // root lacks that record.
    if (round == 1) {
      EXPECT_EQ(root->ToJSON(), join(307));
    } else if (round == 2) {
      EXPECT_EQ(copy->ToJSON(), text);
    }
    EXPECT_EQ(kept->ToJSON(), records[307]);
    EXPECT_EQ(other->ToJSON(), R"({"a":1000,"b":1001,"c":1002,"d":1003,"itens":[{"q":1,"u":"100"},{"q":2,"u":"v"}]})");
  }
}

// Containers the reader makes keep their members among the document's
// texts; every change that moves, grows, shrinks or takes them out must
// behave as on containers made one by one, before and after the document
// they came from is gone.
TEST(JsonValue, ParsedContainersChangeLikeOthers) {
  std::string text = "[";
  for (int i = 0; i < 300; ++i) {
    text += i ? "," : "";
    // Arrays longer than their siblings grow while they are read, a few
    // beyond a shared block.
    std::string tags = "\"a\"";
    // The first tag is already written, so k starts at 1. Objects 3, 103 and 203 get 700 tags and
    // the others between 1 and 6.
    for (int k = 1; k < (i % 100 == 3 ? 700 : 1 + i % 6); ++k)
      tags += ",\"" + std::string(1, static_cast<char>('a' + k % 26)) + "\"";
    text += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i) + "\",\"tags\":[" + tags +
            "],\"child\":{\"x\":1,\"y\":[1,2]}";
    // Some objects too large for a shared block.
    if (i % 50 == 0)
      for (int k = 0; k < 400; ++k) text += ",\"m" + std::to_string(k) + "\":" + std::to_string(k);
    text += "}";
  }
  text += "]";
  auto parsedRoot = TJsonBaseObject::ParseUtf8(text);
  auto* parsed = dynamic_cast<TJsonArray*>(parsedRoot.get());
  ASSERT_NE(parsed, nullptr);
  ASSERT_EQ(parsed->ToJSON(), text);
  const std::unique_ptr<TJsonArray> built = parsed->Clone();  // every container made one by one
  ASSERT_EQ(built->ToJSON(), parsed->ToJSON());

  std::vector<std::unique_ptr<TJsonObject>> keptParsed, keptBuilt;
  // The same edits run on the parsed tree and on its clone, and the clone serves as the reference:
  // any difference afterwards comes from how the parsed containers store their members.
  const auto change = [&](TJsonArray& root, std::vector<std::unique_ptr<TJsonObject>>& kept) {
    for (int i = 0; i < root.Count(); i += 7) {
      TJsonObject* o = root.GetObject(i);
      for (int k = 0; k < 20; ++k) o->SetInt("extra" + std::to_string(k), k);  // past the capacity
      // With "name" removed, "id" is still at index 0, so Delete(0) takes out "id". Members are
      // moved down twice in an object that has just grown by twenty.
      o->Remove("name");
      o->Delete(0);
      TJsonArray* tags = o->GetArray("tags");
      tags->Insert(0, "first");
      tags->Add("last");
      // After the insert at 0, index 1 is the tag "a" that was parsed first. At least "first" and
      // "last" remain, so the SetCount(2) below only ever cuts and never pads with nulls.
      tags->Delete(1);
      if (i % 2 == 0) {
        tags->SetCount(2);
        tags->SetCapacity(2);
      }
      TJsonObject* child = o->GetObject("child");
      // Capacity 0 drops both numbers of "y" and leaves an empty array.
      child->GetArray("y")->SetCapacity(0);
      child->SetString("z", "zz");
      // Every 21st index, 15 children in all, is taken out after being changed. These children
      // must survive the tree whose blocks they were read into.
      if (i % 21 == 0) kept.push_back(o->ExtractObject("child"));
    }
    root.GetObject(3)->SetCapacity(0);
    root.GetObject(4)->Clear();
    root.GetObject(4)->SetBool("again", true);
    root.GetObject(5)->GetArray("tags")->Clear();
    root.GetObject(6)->Assign(root.GetObject(8));
    // Deleting 9 shifts the rest, so index 10 in the next statement is the object parsed with id
    // 11.
    root.Delete(9);
    root.GetObject(10)->FromJSON("{\"replaced\":[1,{\"deep\":\"yes\"}]}");
  };
  change(*parsed, keptParsed);
  change(*built, keptBuilt);
  EXPECT_EQ(parsed->ToJSON(), built->ToJSON());
  // The reference text comes from the children of the built tree, which remains alive; the parsed
  // ones are read only after their tree is gone.
  const std::string keptText = [&] {
    std::string all;
    for (const auto& o : keptBuilt) all += o->ToJSON();
    return all;
  }();
  const std::unique_ptr<TJsonArray> copy = parsed->Clone();
  // The copy is made first and so still contains object 150. The extracted object is compared with
  // the same position in built, from which nothing was taken.
  std::unique_ptr<TJsonBaseObject> middle = parsed->Extract(150);
  // From here parsed dangles. What is compared below are two kinds of survivors, extracted objects
  // and a clone, so a block freed too early would show in one of them.
  parsedRoot.reset();
  std::string keptAfter;
  for (const auto& o : keptParsed) keptAfter += o->ToJSON();
  EXPECT_EQ(keptAfter, keptText);
  EXPECT_EQ(middle->ToJSON(), built->GetObject(150)->ToJSON());
  EXPECT_EQ(copy->ToJSON(), built->ToJSON());
}

// The blocks of a destroyed tree serve the next parse; none that still
// holds a text or container of a tree alive may be among them.
TEST(JsonValue, BlocksOfDestroyedTreesServeOnlyWhenFree) {
  const auto document = [](char letter) {
    std::string text = "[";
    for (int i = 0; i < 20000; ++i)
      text += std::string(i ? "," : "") + "{\"n\":" + std::to_string(i) + ",\"t\":\"" + std::string(20, letter) +
              std::to_string(i) + "\",\"a\":[1,\"" + letter + "\"]}";
    return text + "]";
  };
  const std::string first = document('a'), second = document('b');
  std::vector<std::unique_ptr<TJsonObject>> kept;
  std::string keptText;
  {
    auto root = TJsonBaseObject::ParseUtf8(first);
    auto& array = static_cast<TJsonArray&>(*root);
    // An extraction moves the later objects down by one, so step j takes record 998 * j: 0, 998,
    // 1996 and so on. The text is saved before the extraction, as the reference for the end of the
    // test.
    for (int i = 0; i < array.Count(); i += 997) {
      keptText += array.GetObject(i)->ToJSON();
      kept.push_back(array.ExtractObject(i));
    }
  }
  // The trees of a round are destroyed when it ends, so the next round can parse into their blocks
  // while the kept objects still hold some of the first tree's. The alternating letters a and b
  // make a block used twice visible in the texts.
  for (int round = 0; round < 4; ++round) {
    std::vector<std::unique_ptr<TJsonBaseObject>> trees;
    for (int k = 0; k < 3; ++k) trees.push_back(TJsonBaseObject::ParseUtf8(k % 2 ? first : second));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(trees[static_cast<size_t>(k)]->ToJSON(), k % 2 ? first : second);
    // Dropping five objects while the trees are alive frees blocks between parses, and round 3 may
    // then use them.
    if (round == 2) kept.erase(kept.begin(), kept.begin() + 5);  // some blocks free up meanwhile
  }
  std::string keptAfter;
  for (const auto& o : kept) keptAfter += o->ToJSON();
  // The erased objects were the first five and the texts were joined in order, so the survivors
  // form the end of the saved text.
  EXPECT_TRUE(keptText.ends_with(keptAfter));
  // 21 objects were extracted, as (20000 + 996) / 997 gives, so 16 must be left. Without this
  // check an empty remainder would pass the comparison above.
  EXPECT_EQ(kept.size() + 5, (20000 + 996) / 997);
}
