// The JSON wrappers: null-safe readers, builders that skip empty values,
// ownership of the wrappers handed out, and the switch of null conversion.
#include <gtest/gtest.h>

#include <functional>

#include "foundation/json/QuilJSON.h"
#include "foundation/runtime/DateTime.h"
#include "tests/common/Errors.h"
#include "tests/foundation/json/JsonTesting.h"

using namespace quil;
using quil::test::MessageOf;

namespace {

// Every test starts from the library's default settings, whatever the
// facade switched before.
class QuilJSON : public ::testing::Test {
protected:
  // The null-conversion switch lives in the global JsonSerializationConfig, which the tests below
  // change both by assignment and by parsing. Google Test builds a new fixture for each test, so
  // this member is constructed before each body; without it, the first test's expectation that
  // null throws would depend on which tests ran earlier.
  test::ScopedJsonConfig FConfig;
};

}  // namespace

TEST_F(QuilJSON, ParsingSwitchesNullConversionOnForTheWholeLibrary) {
  // The library's own parser leaves the switch off, so reading the null member as a string throws
  // at first.
  auto plain = TJsonBaseObject::Parse(R"({"n":null})");
  auto& object = static_cast<TJsonObject&>(*plain);
  EXPECT_THROW(object.GetString("n"), EJsonCastException);
  // The result is dropped because only the side effect matters. The switch is looked at when a
  // value is read, not when it is parsed: the object parsed earlier now answers "" and 0.
  TQuilJSONArray::Parse("[]");
  EXPECT_TRUE(JsonSerializationConfig.NullConvertsToValueTypes);
  EXPECT_EQ(object.GetString("n"), "");
  EXPECT_EQ(object.GetInt("n"), 0);
}

TEST_F(QuilJSON, EveryParsingOperationSwitchesIt) {
  const std::function<void()> operations[] = {
      [] { TQuilJSONObject::Parse("{}"); },
      [] { TQuilJSONArray::Parse("[]"); },
      [] { TQuilJSONObject().AddPair("a", std::make_unique<TQuilJSONObject>()); },
      [] { TQuilJSONObject().AddPair("a", std::make_unique<TQuilJSONArray>()); },
      [] { TQuilJSONObject().AddPair("a", TSplitResult{"x"}); },
      [] { TQuilJSONObject().AddPairJSONObject("a", "{}"); },
      [] { TQuilJSONArray().AddElementJSONString("{}"); },
      [] { TQuilJSONArray().AddElementJSON(std::make_unique<TQuilJSONObject>()); },
  };
  for (const auto& operation : operations) {
    // Put back to false before each operation, or the first one would leave it on and the rest
    // would pass without doing anything.
    JsonSerializationConfig.NullConvertsToValueTypes = false;
    operation();
    EXPECT_TRUE(JsonSerializationConfig.NullConvertsToValueTypes);
  }
  // Building from values and reading an array text parse nothing of the facade's own.
  JsonSerializationConfig.NullConvertsToValueTypes = false;
  // AddPairJSONArray leaves the switch alone, unlike AddPairJSONObject in the table above.
  TQuilJSONObject built;
  built.AddPair("a", 1).AddPair("b", "x").AddPairJSONArray("c", "[1]");
  EXPECT_FALSE(JsonSerializationConfig.NullConvertsToValueTypes);
}

TEST_F(QuilJSON, EmptyTextsGiveEmptyContainers) {
  for (const char* text : {"", "   ", "\r\n\t"}) {
    EXPECT_EQ(TQuilJSONObject::Parse(text)->ToJSON(), "{}") << text;
    EXPECT_EQ(TQuilJSONArray::Parse(text)->ToJSON(), "[]") << text;
    // For the same blank text Parse gives an empty container but CreateJsonArray gives null, so
    // its callers have to test the result.
    EXPECT_EQ(TQuilJSONArray::CreateJsonArray(text), nullptr) << text;
  }
}

TEST_F(QuilJSON, TheOtherRootIsAnInvalidTypecastAndSyntaxErrorsPassOn) {
  EXPECT_EQ(MessageOf([] { TQuilJSONArray::Parse("{}"); }), "Invalid class typecast");
  EXPECT_THROW(TQuilJSONObject::Parse("[1]"), EInvalidCast);
  EXPECT_THROW(TQuilJSONObject().AddPairJSONArray("a", "{}"), EInvalidCast);
  // Read as UTF-16 text: columns count from the start of the text, lines are not counted.
  EXPECT_EQ(MessageOf([] { TQuilJSONObject::Parse("{\"a\":1,\n \"b\" 2}"); }),
            "Expected \":\" but found value (1, 15)");
  EXPECT_THROW(TQuilJSONArray::Parse("[1,]"), EJsonParserException);
}

TEST_F(QuilJSON, MissingAndNullMembersReadAsEmptyValues) {
  // One member of each kind, with "n" holding a number as text: GetAsInteger converts "12" to 12.
  auto json = TQuilJSONObject::Parse(R"({"a":null,"b":"x","n":"12","f":1.5,"t":true,"o":{"k":7},"l":[1,2]})");
  TQuilJSONObject& o = *json;
  EXPECT_EQ(o.GetAsString("a"), "");
  EXPECT_EQ(o.GetAsString("zz"), "");
  EXPECT_EQ(o.GetAsInteger("n"), 12);
  EXPECT_EQ(o.GetAsInteger("zz"), 0);
  EXPECT_EQ(o.GetAsInt64("a"), 0);
  EXPECT_EQ(o.GetAsFloat("f"), 1.5);
  // Text that is no boolean reads as false, while the same member read as a float raises
  // EConvertError further down.
  EXPECT_FALSE(o.GetAsBoolean("b"));
  EXPECT_TRUE(o.GetAsBoolean("t"));
  EXPECT_FALSE(o.GetAsBoolean("zz"));
  EXPECT_EQ(o.GetAsISODateTime("a"), 0);
  // A member that is present but null counts as not existing, just like one that is absent.
  EXPECT_FALSE(o.ValueExists("a"));
  EXPECT_TRUE(o.ValueExists("b"));
  EXPECT_TRUE(o.IsNull("zz"));
  EXPECT_TRUE(o.IsNull("a"));
  EXPECT_TRUE(o.IsNull(o.GetAsValue("zz")));
  EXPECT_FALSE(o.IsNull(o.GetAsValue("b")));
  EXPECT_TRUE(o.IsJSONObject("o"));
  EXPECT_FALSE(o.IsJSONObject("a"));
  EXPECT_TRUE(o.IsJSONArray("l"));
  EXPECT_FALSE(o.IsJSONArray("o"));
  EXPECT_EQ(o.GetAsJSONObject("a"), nullptr);
  EXPECT_EQ(o.GetAsJSONObject("zz"), nullptr);
  EXPECT_EQ(o.GetAsJSONObject("o").GetAsInteger("k"), 7);
  EXPECT_EQ(o.Count(), 7);
  // Asking for a missing array creates it in the object, so the count of 7 has to be checked
  // before this line. The next expectation shows "zz":[] added at the end, while the earlier reads
  // of "zz" as string, number or object added nothing.
  EXPECT_EQ(o.GetAsJSONArray("zz").Count(), 0);
  EXPECT_EQ(o.ToJSON(), R"({"a":null,"b":"x","n":"12","f":1.5,"t":true,"o":{"k":7},"l":[1,2],"zz":[]})");
  // A member of the wrong kind is the cast error.
  EXPECT_EQ(MessageOf([&] { o.GetAsString("l"); }), "Cannot cast Array into String");
  EXPECT_EQ(MessageOf([&] { o.GetAsJSONObject("b"); }), "Cannot cast String into Object");
  // Only a missing array is created: a member that is null raises, and the message calls the null
  // an Object.
  EXPECT_EQ(MessageOf([&] { o.GetAsJSONArray("a"); }), "Cannot cast Object into Array");
  EXPECT_THROW(o.GetAsFloat("b"), EConvertError);
}

TEST_F(QuilJSON, ChainsThroughMissingObjectsAnswerMissing) {
  auto json = TQuilJSONObject::Parse(R"({"a":{"b":{"c":"deep","n":5}},"nil":null})");
  EXPECT_EQ(json->GetAsJSONObject("a").GetAsJSONObject("b").GetAsString("c"), "deep");
  // Both names are missing, and the second lookup runs on the empty reference left by the first.
  // Such a reference converts to false and can still be asked for values.
  TQuilJSONObjectRef none = json->GetAsJSONObject("x").GetAsJSONObject("y");
  EXPECT_FALSE(none);
  EXPECT_EQ(none.GetAsString("c"), "");
  EXPECT_EQ(none.GetAsInteger("n"), 0);
  EXPECT_EQ(TQuilJSONValueAs::AsFloat(none.GetAsValue("n")), 0);
  EXPECT_TRUE(none.IsNull("c"));
  EXPECT_EQ(none.Count(), 0);
  EXPECT_EQ(none.GetAsJSONObject("z"), nullptr);
  // There is no object behind the reference to create the array in, so the result just counts 0.
  EXPECT_EQ(none.GetAsJSONArray("z").Count(), 0);
  EXPECT_TRUE(none.GetAsSplitResult("z").empty());
  // Access by position is stricter than access by name: an empty reference has no index 0 and
  // raises instead of giving an empty value.
  EXPECT_EQ(MessageOf([&] { none.GetItemAsJSONValue(0); }), "List index out of bounds (0)");
  EXPECT_EQ(MessageOf([&] { none.GetAsJSONArray("z").GetItemAsJSONObject(0); }), "List index out of bounds (0)");
  EXPECT_EQ(json->GetAsJSONObject("nil").GetAsInteger("n"), 0);
  // Nothing was created on the way.
  EXPECT_EQ(json->ToJSON(), R"({"a":{"b":{"c":"deep","n":5}},"nil":null})");
}

TEST_F(QuilJSON, MembersByPosition) {
  auto json = TQuilJSONObject::Parse(R"({"a":"12abc","b":2.5,"c":true})");
  // An item taken by position is detached (not bound to the object), and this changes how bad text
  // is converted.
  const TJsonDataValueHelper a = json->GetItemAsJSONValue(0);
  EXPECT_FALSE(a.IsBound());
  EXPECT_EQ(TQuilJSONValueAs::AsString(a), "12abc");
  // Detached text that is not an integer reads as 0, where a member raises.
  EXPECT_EQ(TQuilJSONValueAs::AsInteger(a), 0);
  EXPECT_THROW(json->GetAsInteger("a"), EConvertError);
  EXPECT_EQ(TQuilJSONValueAs::AsString(json->GetItemAsJSONValue(1)), "2.5");
  // Currency keeps ten-thousandths as an integer, so 2.5 becomes 25000 raw.
  EXPECT_EQ(TQuilJSONValueAs::AsCurrency(json->GetItemAsJSONValue(1)), Currency::FromRaw(25000));
  EXPECT_TRUE(TQuilJSONValueAs::AsBoolean(json->GetItemAsJSONValue(2)));
  EXPECT_EQ(MessageOf([&] { json->GetItemAsJSONValue(3); }), "List index out of bounds (3)");
  EXPECT_EQ(MessageOf([&] { json->GetItemAsJSONValue(-1); }), "List index out of bounds (-1)");
}

TEST_F(QuilJSON, BuildersSkipEmptyValuesUnlessAsked) {
  TQuilJSONObject o;
  // The last argument tells whether an empty value is written. With false, a zero of each number
  // type and an empty string leave no member behind.
  o.AddPair("v", 0, false).AddPair("v", int64_t{0}, false).AddPair("v", 0.0, false).AddPair("s", "", false);
  EXPECT_EQ(o.ToJSON(), "{}");
  // For "b" the false is the value itself, not the flag. Without a flag, empty values are written,
  // as "b" and "d" show.
  o.AddPair("v", 0, true).AddPair("s", "", true).AddPair("b", false).AddPair("d", 0.0);
  EXPECT_EQ(o.ToJSON(), R"({"v":0,"s":"","b":false,"d":0})");
  // A name already there is overwritten in place.
  o.AddPair("v", int64_t{1} << 40).AddPair("s", std::string(" ")).AddPair("d", 2.5);
  EXPECT_EQ(o.ToJSON(), R"({"v":1099511627776,"s":" ","b":false,"d":2.5})");
  // 1 << 40 does not fit in 32 bits, so the member, first written as an int, now has the long
  // type.
  EXPECT_EQ(o.JSON().Types("v"), jdtLong);
}

TEST_F(QuilJSON, DateBuildersAndReaders) {
  const TDateTime day = EncodeDate(2021, 1, 15);
  const TDateTime moment = EncodeDateTime(2021, 1, 15, 10, 20, 30, 456);
  TQuilJSONObject o;
  // 0 and -1 both stand for no date or time here: with true the member is written as "", with
  // false it is left out.
  o.AddPairISODate("d", 0, true).AddPairISODate("none", 0, false).AddPairISOTime("t", -1, true);
  EXPECT_EQ(o.ToJSON(), R"({"d":"","t":""})");
  o.AddPairISODate("d", day).AddPairISOTime("t", moment).AddPairISODateTime("dt", moment);
  // The time keeps whole seconds only, so the 456 milliseconds survive in "dt" but not in "t",
  // which reads back as 10:20:30.0.
  EXPECT_EQ(o.ToJSON(), R"({"d":"2021-01-15","t":"10:20:30","dt":"2021-01-15T10:20:30.456Z"})");
  EXPECT_EQ(o.GetAsISODate("d"), day);
  EXPECT_EQ(o.GetAsISODateTime("dt"), moment);
  EXPECT_EQ(o.GetAsISOTime("t"), EncodeTime(10, 20, 30, 0));
  EXPECT_EQ(o.GetAsISODate("missing"), 0);
  // Fractions of a second of any length.
  auto fractions = TQuilJSONObject::Parse(R"({"half":"2021-01-15T10:20:30.5Z","tenth":"2021-01-15T10:20:30,1-03:00"})");
  EXPECT_EQ(fractions->GetAsISODateTime("half"), EncodeDateTime(2021, 1, 15, 10, 20, 30, 500));
  // A comma works as the decimal mark, and ",1" is a tenth, thus 100 ms and not 1 ms. The -03:00
  // offset is not applied: the hour stays 10.
  EXPECT_EQ(fractions->GetAsISODateTime("tenth"), EncodeDateTime(2021, 1, 15, 10, 20, 30, 100));
  auto br = TQuilJSONObject::Parse(R"({"br":"15-01-2021","e":"","t":"08:09:10-03:00"})");
  EXPECT_EQ(br->GetAsDateTimeBr("br"), day);
  EXPECT_EQ(br->GetAsDateTimeBr("e"), 0);
  EXPECT_EQ(br->GetAsISOTime("t"), EncodeTime(8, 9, 10, 0));
  TDateTime read = -1;
  // Starting from -1 shows that the variable is really written. The calls run left to right into
  // the same variable, so the empty "e" replaces the time with 0.
  br->ValueISOTime("t", read).ValueISODate("e", read);
  EXPECT_EQ(read, 0);
}

TEST_F(QuilJSON, ListsOfTexts) {
  TQuilJSONObject o;
  o.AddPair("l", TSplitResult{"a", "b\"c"}).AddPair("e", TSplitResult{});
  EXPECT_EQ(o.ToJSON(), R"({"l":["a","b\"c"],"e":[]})");
  EXPECT_EQ(o.GetAsSplitResult("l"), (TSplitResult{"a", "b\"c"}));
  EXPECT_TRUE(o.GetAsSplitResult("missing").empty());
  EXPECT_EQ(o.Count(), 2);  // read as missing, not created
  auto mixed = TQuilJSONObject::Parse(R"({"m":[1,"x",true,2.5],"n":null})");
  TSplitResult texts;
  mixed->Value("m", texts);
  // Elements that are not strings are turned into their text form instead of raising.
  EXPECT_EQ(texts, (TSplitResult{"1", "x", "true", "2.5"}));
  EXPECT_TRUE(mixed->GetAsSplitResult("n").empty());
}

TEST_F(QuilJSON, WrappersAreCopiedThroughTextAndTakenOver) {
  auto inner = std::make_unique<TQuilJSONObject>();
  inner->AddPair("y", 1);
  // The move below empties the unique_ptr, so this plain pointer is the only way left to reach the
  // wrapper. It is valid only as long as o lives.
  TQuilJSONObject* innerSeen = inner.get();
  TQuilJSONObject o;
  o.AddPair("x", std::move(inner));
  innerSeen->AddPair("y", 2);  // still alive (owned by o), and independent
  EXPECT_EQ(o.ToJSON(), R"({"x":{"y":1}})");
  EXPECT_EQ(innerSeen->ToJSON(), R"({"y":2})");

  auto empty = std::make_unique<TQuilJSONArray>();
  o.AddPair("skipped", std::move(empty), false);
  auto list = std::make_unique<TQuilJSONArray>();
  // An empty object text still appends an element, {}, so the list ends up with four.
  list->AddElement("a").AddElement(3).AddElementJSONString(R"({"k":1})").AddElementJSONString("");
  o.AddPair("list", std::move(list), false);
  EXPECT_EQ(o.ToJSON(), R"({"x":{"y":1},"list":["a",3,{"k":1},{}]})");

  TQuilJSONArray array;
  auto element = std::make_unique<TQuilJSONObject>();
  element->AddPair("id", 9);
  array.AddElementJSON(std::move(element));
  EXPECT_EQ(array.ToJSON(), R"([{"id":9}])");
  array.Clear();
  EXPECT_EQ(array.Count(), 0);
}

TEST_F(QuilJSON, MembersFromObjectAndArrayTexts) {
  TQuilJSONObject o;
  // The text is an object that holds a member of the same name: that member's value is taken and
  // "other" is dropped. If the name is absent or null, as in the next two calls, the result is {}.
  o.AddPairJSONObject("x", R"({"x":{"y":1},"other":2})");
  o.AddPairJSONObject("e", "{}");
  o.AddPairJSONObject("n", R"({"n":null})");
  o.AddPairJSONArray("a", R"([1,{"b":2}])");
  o.AddPairJSONArray("blank", " ");
  EXPECT_EQ(o.ToJSON(), R"({"x":{"y":1},"e":{},"n":{},"a":[1,{"b":2}],"blank":[]})");
  EXPECT_EQ(MessageOf([&] { o.AddPairJSONObject("m", R"({"m":5})"); }), "Cannot cast Integer into Object");
}

TEST_F(QuilJSON, ArrayItems) {
  auto array = TQuilJSONArray::Parse(R"([{"id":1},{"id":2},null,"s"])");
  EXPECT_EQ(array->Count(), 4);
  EXPECT_EQ(array->GetItemAsJSONObject(1).GetAsInteger("id"), 2);
  // A copy: changing it leaves the array alone.
  array->GetItemAsJSONObject(0).AddPair("id", 10);
  EXPECT_EQ(array->GetItemAsJSONObject(0).GetAsInteger("id"), 1);
  // A null element reads as an empty object, but any other kind that is not an object raises the
  // cast error.
  EXPECT_EQ(array->GetItemAsJSONObject(2).ToJSON(), "{}");
  EXPECT_EQ(MessageOf([&] { array->GetItemAsJSONObject(3); }), "Cannot cast String into Object");
  EXPECT_EQ(MessageOf([&] { array->GetItemAsJSONObject(4); }), "List index out of bounds (4)");
  EXPECT_THROW(array->GetItemAsJSONObject(4), EListError);
  EXPECT_EQ(array->GetItems(3), "s");
  EXPECT_EQ(MessageOf([&] { array->GetItems(-1); }), "List index out of bounds (-1)");
  // With two elements the valid indexes are 0 and 1, so 2 is the first one past the end.
  auto two = TQuilJSONArray::Parse(R"([{"id":1},{"id":2}])");
  EXPECT_EQ(MessageOf([&] { two->GetItemAsJSONObject(2); }), "List index out of bounds (2)");
}

TEST_F(QuilJSON, WrappingExistingContainers) {
  TJsonObject tree;
  tree.SetInt("a", 1);
  {
    TQuilJSONObject view(&tree);
    view.AddPair("b", 2);
    // The missing array is created inside the wrapped tree, and the reference returned writes
    // straight into it, unlike the copies that GetItemAsJSONObject hands out.
    view.GetAsJSONArray("l").AddElement("x");
  }  // not owned: the tree stays
  EXPECT_EQ(tree.ToJSON(), R"({"a":1,"b":2,"l":["x"]})");
  // Given null, the wrapper works on an array of its own, ready for use.
  TQuilJSONArray owned(nullptr);
  owned.AddElement(1);
  EXPECT_EQ(owned.ToJSON(), "[1]");
}

TEST_F(QuilJSON, CurrencyReadsHalvesToEven) {
  auto json = TQuilJSONObject::Parse(R"({"a":1.23456,"b":"2.5"})");
  // 1.23456 is 12345.6 ten-thousandths, which rounds to 12346.
  EXPECT_EQ(json->GetAsCurrency("a"), Currency::FromRaw(12346));
  EXPECT_EQ(json->GetAsCurrency("b"), Currency::FromRaw(25000));
  EXPECT_EQ(json->GetAsCurrency("missing"), Currency());
  Currency c;
  json->Value("a", c);
  EXPECT_EQ(c, Currency::FromRaw(12346));
}
