/*
 * Pins down how Variant converts, computes, compares and holds arrays and object references. The
 * table tests pair values with an expected text, run the operation through Try and compare
 * strings, so a raised exception is one more expected answer, written with a leading "!". Show
 * puts the type name before the value, which makes a right number of the wrong type fail. Texts of
 * numbers and dates depend on the process's format settings, and comparisons with Null on two
 * global rules, so tests that rely on a particular choice set it through a scoped object before
 * they evaluate anything.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/Object.h"
#include "foundation/runtime/Variant.h"
#include "tests/foundation/runtime/VariantTesting.h"

using namespace quil;
using namespace quil::testing;

namespace {

// Builds the text expected from Try when a conversion is refused. The names are those
// VarTypeAsText gives, so CastError("Null", "Date") stands for "!Could not convert variant of type
// (Null) into type (Date)". The wording has to match the exception's message to the letter.
std::string CastError(const char* from, const char* to) {
  return std::string("!Could not convert variant of type (") + from + ") into type (" + to + ")";
}

// Expected when the value is of a convertible kind but lies outside the target's range, as opposed
// to CastError, where the kind or the text itself cannot be converted.
const std::string kOverflow = "!Variant overflow";

// Two unrelated classes under TObject: asking a reference to one for the other has to answer null,
// which a single class could not show.
class Probe : public TObject {};
class OtherProbe : public TObject {};

// Keeps one null comparison rule for the lifetime of the object.
class ScopedNullRules {
public:
  // The old rules are copied in the initializer list, before the body overwrites them.
  // NullEqualityRule() and NullMagnitudeRule() return references to the shared rules, so the
  // assignments change what later Null comparisons in the process do, not just those in this
  // scope.
  ScopedNullRules(TNullCompareRule equality, TNullCompareRule magnitude)
      : FEquality(NullEqualityRule()), FMagnitude(NullMagnitudeRule()) {
    NullEqualityRule() = equality;
    NullMagnitudeRule() = magnitude;
  }
  // Puts the saved rules back even when a test leaves its block early. Nested objects unwind
  // correctly because the inner one is destroyed first and restores what the outer one had set.
  ~ScopedNullRules() {
    NullEqualityRule() = FEquality;
    NullMagnitudeRule() = FMagnitude;
  }

private:
  // The rules found on entry, not the ones asked for. They must be plain copies: references would
  // follow the change and leave nothing to restore.
  TNullCompareRule FEquality, FMagnitude;
};

}  // namespace

// Every kind of value to every conversion, under the pt-BR settings.
TEST(Variant, ConversionTable) {
  // Fixes the decimal comma and day-first dates that the text rows need: "1,5" is read as a number
  // and 45366 is written as 15/03/2024.
  ScopedFormatSettings settings(TFormatSettings::PtBR());
  // Declared before the rows so that it outlives them. A reference to a destroyed object reads as
  // nil, and the object row would then no longer test a live one.
  Probe probe;
  struct Row {
    const char* name;
    Variant value;
    // The expected answers, one for each conversion. asCurrencyRaw counts ten-thousandths, so
    // 32500 means 3.25. asDouble and asDate use a point whatever the settings, while asString
    // follows them: the same value is "3.25" in one column and "3,25" in the other.
    std::string asInteger, asInt64, asDouble, asCurrencyRaw, asBoolean, asString, asDate;
  };
  // Integers round half to even: 2.5 gives 2, 3.5 gives 4 and the Currency -2.5 gives -2. True
  // counts as -1. The text "12" is 12 as a number but 0.5 as a date, because it is read as twelve
  // o'clock, half a day. The largest UInt64 becomes 18446744073709551616 as a Double, since a
  // double cannot hold ...615 and rounds up to 2^64. Empty converts to zero, False or an empty
  // text, whereas Null refuses every conversion.
  const std::vector<Row> rows = {
      {"Empty", Variant(), "0", "0", "0", "0", "False", "", "0"},
      {"Null", Null(), CastError("Null", "Integer"), CastError("Null", "Int64"), CastError("Null", "Double"),
       CastError("Null", "Currency"), CastError("Null", "Boolean"), CastError("Null", "UnicodeString"),
       CastError("Null", "Date")},
      {"Smallint", Variant(short{5}), "5", "5", "5", "50000", "True", "5", "5"},
      {"Integer", Variant(-7), "-7", "-7", "-7", "-70000", "True", "-7", "-7"},
      {"Single", Variant(1.5f), "2", "2", "1.5", "15000", "True", "1,5", "1.5"},
      {"Double half to even down", Variant(2.5), "2", "2", "2.5", "25000", "True", "2,5", "2.5"},
      {"Double half to even up", Variant(3.5), "4", "4", "3.5", "35000", "True", "3,5", "3.5"},
      {"Double", Variant(0.1), "0", "0", "0.1", "1000", "True", "0,1", "0.1"},
      {"Double huge", Variant(1e20), kOverflow, kOverflow, "100000000000000000000", kOverflow, "True", "1E20",
       "100000000000000000000"},
      {"Currency", Variant(Currency::FromRaw(32500)), "3", "3", "3.25", "32500", "True", "3,25", "3.25"},
      {"Currency half", Variant(Currency::FromRaw(-25000)), "-2", "-2", "-2.5", "-25000", "True", "-2,5", "-2.5"},
      {"Date", Variant::FromDate(45366.5), "45366", "45366", "45366.5", "453665000", "True", "15/03/2024 12:00:00",
       "45366.5"},
      {"Boolean true", Variant(true), "-1", "-1", "-1", "-10000", "True", "True", "-1"},
      {"Boolean false", Variant(false), "0", "0", "0", "0", "False", "False", "0"},
      {"ShortInt", Variant(static_cast<signed char>(-3)), "-3", "-3", "-3", "-30000", "True", "-3", "-3"},
      {"Byte", Variant(static_cast<unsigned char>(200)), "200", "200", "200", "2000000", "True", "200", "200"},
      {"Word", Variant(static_cast<unsigned short>(60000)), "60000", "60000", "60000", "600000000", "True", "60000",
       "60000"},
      {"LongWord", Variant(4000000000u), kOverflow, "4000000000", "4000000000", "40000000000000", "True", "4000000000",
       "4000000000"},
      {"Int64", Variant(1000000000000LL), kOverflow, "1000000000000", "1000000000000", "10000000000000000", "True",
       "1000000000000", "1000000000000"},
      {"UInt64", Variant(std::numeric_limits<unsigned long long>::max()), kOverflow, kOverflow, "18446744073709551616",
       kOverflow, "True", "18446744073709551615", "18446744073709551616"},
      {"text integer (a time)", Variant("12"), "12", "12", "12", "120000", "True", "12", "0.5"},
      {"text float", Variant("1,5"), "2", "2", "1.5", "15000", "True", "1,5", CastError("UnicodeString", "Date")},
      {"text exact money", Variant("0,0001"), "0", "0", "0.0001", "1", "True", "0,0001",
       CastError("UnicodeString", "Date")},
      {"text boolean", Variant("true"), "-1", "-1", "-1", "-10000", "True", "true", CastError("UnicodeString", "Date")},
      {"text zero", Variant("0"), "0", "0", "0", "0", "False", "0", "0"},
      {"text date", Variant("15/03/2024"), CastError("UnicodeString", "Integer"), CastError("UnicodeString", "Int64"),
       CastError("UnicodeString", "Double"), CastError("UnicodeString", "Currency"),
       CastError("UnicodeString", "Boolean"), "15/03/2024", "45366"},
      {"text", Variant("abc"), CastError("UnicodeString", "Integer"), CastError("UnicodeString", "Int64"),
       CastError("UnicodeString", "Double"), CastError("UnicodeString", "Currency"),
       CastError("UnicodeString", "Boolean"), "abc", CastError("UnicodeString", "Date")},
      {"ANSI text", Variant::FromText("x", varString), CastError("String", "Integer"), CastError("String", "Int64"),
       CastError("String", "Double"), CastError("String", "Currency"), CastError("String", "Boolean"), "x",
       CastError("String", "Date")},
      {"array", VarArrayOf({1}), CastError("Array Variant", "Integer"), CastError("Array Variant", "Int64"),
       CastError("Array Variant", "Double"), CastError("Array Variant", "Currency"),
       CastError("Array Variant", "Boolean"), CastError("Array Variant", "UnicodeString"),
       CastError("Array Variant", "Date")},
      {"object", Variant::FromObject(&probe), CastError("Object", "Integer"), CastError("Object", "Int64"),
       CastError("Object", "Double"), CastError("Object", "Currency"), CastError("Object", "Boolean"),
       CastError("Object", "UnicodeString"), CastError("Object", "Date")},
  };
  // Each conversion runs in its own Try, so one that raises yields a text to compare and the
  // remaining conversions of the row are still checked.
  for (const Row& row : rows) {
    // Adds the row's name to any failure below; the compared strings alone, such as "0" against
    // "1", would not tell which value was converted.
    SCOPED_TRACE(row.name);
    const Variant& v = row.value;
    EXPECT_EQ(Try([&] { return std::to_string(v.AsInteger()); }), row.asInteger);
    EXPECT_EQ(Try([&] { return std::to_string(v.AsInt64()); }), row.asInt64);
    EXPECT_EQ(Try([&] { return Num(v.AsDouble()); }), row.asDouble);
    // Compares the stored integer instead of a formatted amount, so an error of one ten-thousandth
    // cannot hide behind rounding.
    EXPECT_EQ(Try([&] { return std::to_string(v.AsCurrency().Raw()); }), row.asCurrencyRaw);
    EXPECT_EQ(Try([&] { return std::string(v.AsBoolean() ? "True" : "False"); }), row.asBoolean);
    EXPECT_EQ(Try([&] { return v.AsString(); }), row.asString);
    EXPECT_EQ(Try([&] { return Num(v.AsDateTime()); }), row.asDate);
  }
}

// The settings are consulted when a value is converted, in both directions: under en-US the point
// separates decimals and the month comes first.
TEST(Variant, TextFollowsTheProcessSettings) {
  ScopedFormatSettings settings(TFormatSettings::EnUS());
  EXPECT_EQ(Variant(2.5).AsString(), "2.5");
  EXPECT_EQ(Variant("2.5").AsDouble(), 2.5);
  // The comma that the pt-BR settings accept as decimal separator makes the text unreadable as a
  // number here; it is refused, not cut down to 2 or read as 25.
  EXPECT_EQ(Try([] { return Num(Variant("2,5").AsDouble()); }), CastError("UnicodeString", "Double"));
  EXPECT_EQ(Variant::FromDate(45366).AsString(), "3/15/2024");
  // Raw 12345678 is 1234.5678: all four decimals appear and no thousands separator is inserted.
  EXPECT_EQ(Variant(Currency::FromRaw(12345678)).AsString(), "1234.5678");
}

// VarToStr is more lenient than AsString, which raises for Null: here Null becomes an empty text.
// The leniency covers Null only, so an array still raises the cast error.
TEST(Variant, VarToStrAndDefaults) {
  EXPECT_EQ(VarToStr(Null()), "");
  EXPECT_EQ(VarToStr(Variant()), "");
  EXPECT_EQ(VarToStr(Variant(42)), "42");
  EXPECT_EQ(VarToStrDef(Null(), "none"), "none");
  EXPECT_EQ(VarToStrDef(Variant(), "none"), "");  // only Null takes the default
  EXPECT_EQ(VarToStrDef(Variant(true), "none"), "True");
  EXPECT_EQ(Try([] { return VarToStr(VarArrayOf({1})); }), CastError("Array Variant", "UnicodeString"));
}

TEST(Variant, TypeCodesAndNames) {
  // Written as plain numbers so that a changed constant fails here instead of changing both sides
  // together. An array's code is 0x2000 combined with its element type: 0x2003 is an array of
  // Integer (3) and 0x200C an array of Variant (12). A single char is stored as text, hence 258
  // and not an integer code.
  const std::vector<std::pair<Variant, TVarType>> codes = {
      {Variant(), 0},
      {Null(), 1},
      {Variant(short{1}), 2},
      {Variant(1), 3},
      {Variant(1.0f), 4},
      {Variant(1.0), 5},
      {Variant(Currency(1)), 6},
      {Variant::FromDate(1), 7},
      {Variant::FromText("", varOleStr), 8},
      {Variant(true), 11},
      {Variant(static_cast<signed char>(1)), 16},
      {Variant(static_cast<unsigned char>(1)), 17},
      {Variant(static_cast<unsigned short>(1)), 18},
      {Variant(1u), 19},
      {Variant(int64_t{1}), 20},
      {Variant(uint64_t{1}), 21},
      {Variant::FromObject(static_cast<const LiveObject*>(nullptr)), 73},
      {Variant::FromText("", varString), 256},
      {Variant("a"), 258},
      {Variant('c'), 258},
      {VarArrayOf({}), 0x200C},
      {VarArrayCreate({0, 1}, varInteger), 0x2003},
  };
  for (const auto& [value, code] : codes) EXPECT_EQ(VarType(value), code) << code;

  // A code without a name is written as "$" and four hexadecimal digits, as 0x0050 shows. The
  // array flag adds a word in front of the element's name and the by-reference flag adds one
  // behind it. These names are also the ones that appear in the cast errors.
  const std::vector<std::pair<TVarType, std::string>> names = {{varEmpty, "Empty"},
                                                               {varNull, "Null"},
                                                               {varSmallint, "Smallint"},
                                                               {varInteger, "Integer"},
                                                               {varSingle, "Single"},
                                                               {varDouble, "Double"},
                                                               {varCurrency, "Currency"},
                                                               {varDate, "Date"},
                                                               {varOleStr, "OleStr"},
                                                               {varBoolean, "Boolean"},
                                                               {varVariant, "Variant"},
                                                               {varShortInt, "ShortInt"},
                                                               {varByte, "Byte"},
                                                               {varWord, "Word"},
                                                               {varLongWord, "LongWord"},
                                                               {varInt64, "Int64"},
                                                               {varUInt64, "UInt64"},
                                                               {varString, "String"},
                                                               {varUString, "UnicodeString"},
                                                               {varAny, "Any"},
                                                               {varObject, "Object"},
                                                               {0x0050, "$0050"},
                                                               {varArray | varVariant, "Array Variant"},
                                                               {varArray | varByte, "Array Byte"},
                                                               {varByRef | varInteger, "Integer ByRef"}};
  for (const auto& [code, name] : names) EXPECT_EQ(VarTypeAsText(code), name);
}

TEST(Variant, Predicates) {
  Probe probe;
  struct Row {
    Variant value;
    // One character per predicate, "+" for true, in the order of the names listed here. The loop
    // that builds the actual string must call the predicates in this same order.
    const char* flags;  // Null Empty Clear Numeric Str Ordinal Float Array Object
  };
  // Some answers are easy to get wrong. Empty is also clear, but Null is not. A Boolean is numeric
  // and ordinal. Currency counts as a float although it is stored as an integer. A date satisfies
  // none of the nine, so code that tests VarIsNumeric passes it by.
  const std::vector<Row> rows = {
      {Variant(), ".++......"},
      {Null(), "+........"},
      {Variant(1), "...+.+..."},
      {Variant(true), "...+.+..."},
      {Variant(int64_t{1}), "...+.+..."},
      {Variant(uint64_t{1}), "...+.+..."},
      {Variant(1.0), "...+..+.."},
      {Variant(1.0f), "...+..+.."},
      {Variant(Currency(1)), "...+..+.."},
      {Variant::FromDate(1), "........."},
      {Variant("1"), "....+...."},
      {Variant::FromText("", varOleStr), "....+...."},
      {VarArrayOf({1}), ".......+."},
      {Variant::FromObject(&probe), "........+"},
  };
  for (const Row& row : rows) {
    std::string flags;
    // The braces evaluate all nine predicates into a list, left to right; adding or moving one
    // shifts the columns of every row.
    for (bool b : {VarIsNull(row.value), VarIsEmpty(row.value), VarIsClear(row.value), VarIsNumeric(row.value),
                   VarIsStr(row.value), VarIsOrdinal(row.value), VarIsFloat(row.value), VarIsArray(row.value),
                   VarIsObject(row.value)})
      flags += b ? '+' : '.';
    EXPECT_EQ(flags, row.flags) << Show(row.value);
  }
}

// Conversion to a type code chosen at run time. Show prints the resulting type along with the
// value, so 42 converted to the three text types gives three different answers.
TEST(Variant, VarAsType) {
  ScopedFormatSettings settings(TFormatSettings::PtBR());
  Probe probe;
  struct Row {
    Variant value;
    TVarType type;
    std::string expected;
  };
  // Narrowing is checked against the range and never wraps: 300 does not fit a Byte (0 to 255),
  // and -129 is one below what a ShortInt holds. Asking for Empty or Null drops the value, and
  // asking for varVariant returns it unchanged. A single value does not become an array, nor an
  // array a single value.
  const std::vector<Row> rows = {
      {Variant(300), varSmallint, "Smallint:300"},
      {Variant(300), varByte, kOverflow},
      {Variant(-1), varByte, kOverflow},
      {Variant(-129), varShortInt, kOverflow},
      {Variant(70000), varWord, kOverflow},
      {Variant(-1), varLongWord, kOverflow},
      {Variant(-1), varUInt64, kOverflow},
      {Variant("18446744073709551615"), varUInt64, "UInt64:18446744073709551615"},
      {Variant("42"), varInteger, "Integer:42"},
      {Variant(42), varUString, "UnicodeString:42"},
      {Variant(42), varString, "String:42"},
      {Variant(42), varOleStr, "OleStr:42"},
      {Variant(1.5), varCurrency, "Currency:1,5"},
      {Variant(1e40), varSingle, kOverflow},
      {Variant(0.1), varSingle, "Single:0,1"},
      {Variant(45366), varDate, "Date:15/03/2024"},
      {Variant(true), varInteger, "Integer:-1"},
      {Variant("False"), varBoolean, "Boolean:False"},
      {Variant(1), varInt64, "Int64:1"},
      {Null(), varInteger, CastError("Null", "Integer")},
      {Null(), varNull, "Null"},
      {Variant(5), varEmpty, "Empty"},
      {Variant(5), varNull, "Null"},
      {Variant(5), varVariant, "Integer:5"},
      {Variant(), varUString, "UnicodeString:"},
      {Variant(1), varArray | varVariant, CastError("Integer", "Array Variant")},
      {VarArrayOf({1}), varInteger, CastError("Array Variant", "Integer")},
      {Variant("x"), varObject, CastError("UnicodeString", "Object")},
      {Variant(1), varObject, CastError("Integer", "Object")},
      {Variant(1), varDispatch, CastError("Integer", "Dispatch")},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Try([&] { return Show(VarAsType(row.value, row.type)); }), row.expected)
        << Show(row.value) << " -> " << VarTypeAsText(row.type);

  // The integer 0 stands for nil and converts to an object reference, while the table above shows
  // 1 refused.
  EXPECT_TRUE(VarAsType(Variant(0), varObject).AsObject() == nullptr);
  EXPECT_EQ(VarAsType(Variant::FromObject(&probe), varObject).AsObject(), &probe);

  // An array converts element by element with the rules for single values: the text "2" becomes 2
  // and 3.7 rounds to 4. The array's own type code changes along with its elements.
  const Variant converted = VarAsType(VarArrayOf({1, "2", 3.7}), varArray | varInteger);
  EXPECT_EQ(VarType(converted), varArray | varInteger);
  EXPECT_EQ(Show(converted[1]), "Integer:2");
  EXPECT_EQ(Show(converted[2]), "Integer:4");
}

// a <op> b for every operator over the value families, with the result's type.
TEST(Variant, ArithmeticTable) {
  ScopedFormatSettings settings(TFormatSettings::PtBR());
  using Fn = std::function<Variant(const Variant&, const Variant&)>;
  // The rows keep pointers to these objects, so they have to stay alive until the loop ends.
  // VarIntDiv is used by name because C++ has no separate operator for integer division; its "/"
  // on Variants gives the fractional quotient, 7 / 2 = 3.5.
  const Fn add = [](auto&a, auto&b) { return a + b; }, sub = [](auto&a, auto&b) { return a - b; },
           mul = [](auto&a, auto&b) { return a * b; }, div = [](auto&a, auto&b) { return a / b; }, idiv = VarIntDiv,
           mod = [](auto&a, auto&b) { return a % b; }, band = [](auto&a, auto&b) { return a & b; },
           bor = [](auto&a, auto&b) { return a | b; }, bxor = [](auto&a, auto&b) { return a ^ b; },
           shl = [](auto&a, auto&b) { return a << b; }, shr = [](auto&a, auto&b) { return a >> b; };
  // With the largest Int64 and UInt64, adding 1 shows the last step of the widening: no integer
  // type is left, so the result becomes a Double and loses its lowest digits.
  const Variant int64Max(std::numeric_limits<long long>::max());
  const Variant uint64Max(std::numeric_limits<unsigned long long>::max());
  struct Row {
    Variant a;
    // Points at one of the functions above, which spares each row its own copy of a std::function.
    const Fn* op;
    Variant b;
    std::string expected;
  };
  // Integer results widen instead of wrapping: 2147483647 + 1 is an Int64, and two Bytes, 200 +
  // 100, give the Integer 300. Two texts join under "+" ("1" and "2" make "12"), but a text beside
  // a number is read as a number, so "1" + 2 is 3. Integer division rounds its operands first: 7.6
  // becomes 8, and 8 by 2 is 4. Shift counts wrap at the operand's width, so 1 shifted left by 33
  // is 2, and right shifts fill with zeros: -1 by 28 leaves 15.
  const std::vector<Row> rows = {
      {2, &add, 3, "Integer:5"},
      {2147483647, &add, 1, "Int64:2147483648"},
      {-2147483647 - 1, &sub, 1, "Int64:-2147483649"},
      {int64_t{1}, &add, 1, "Int64:2"},
      {int64Max, &add, 1, "Double:9,22337203685478E18"},
      {65536, &mul, 65536, "Int64:4294967296"},
      {int64Max, &mul, int64Max, "Double:8,50705917302346E37"},
      {static_cast<unsigned char>(200), &add, static_cast<unsigned char>(100), "Integer:300"},
      {uint64Max, &add, 0, "UInt64:18446744073709551615"},
      {uint64Max, &add, 1, "Double:1,84467440737096E19"},
      {uint64Max, &sub, uint64Max, "UInt64:0"},
      {"1", &add, "2", "UnicodeString:12"},
      {Variant::FromText("a", varString), &add, Variant::FromText("b", varString), "String:ab"},
      {"1", &add, 2, "Double:3"},
      {2, &add, "1,5", "Double:3,5"},
      {"6", &mul, "7", "Double:42"},
      {"abc", &add, 1, CastError("UnicodeString", "Double")},
      {Null(), &add, 1, "Null"},
      {1, &mul, Null(), "Null"},
      {"a", &add, Null(), "Null"},
      {Null(), &band, true, "Null"},
      {Variant(), &add, 1, "Integer:1"},
      {Variant(), &add, "a", "UnicodeString:a"},
      {Variant(), &add, Variant(), "Integer:0"},
      {Variant(), &sub, 2.5, "Double:-2,5"},
      {7, &div, 2, "Double:3,5"},
      {1, &div, 0, "!Floating point division by zero"},
      {0, &div, 0, "!Invalid floating point operation"},
      {7, &idiv, 2, "Integer:3"},
      {-7, &idiv, 2, "Integer:-3"},
      {7, &mod, -2, "Integer:1"},
      {-7, &mod, 2, "Integer:-1"},
      {7, &idiv, 0, "!Division by zero"},
      {7, &mod, 0, "!Division by zero"},
      {7.6, &idiv, 2, "Integer:4"},
      {"9", &idiv, 2, "Integer:4"},
      {int64_t{10000000000}, &idiv, 3, "Int64:3333333333"},
      {1.5f, &add, 1.5f, "Single:3"},
      {1.5f, &add, 1.5, "Double:3"},
      {0.5, &mul, 3, "Double:1,5"},
      {Currency::FromRaw(15000), &add, 1, "Currency:2,5"},
      {Currency::FromRaw(15000), &mul, Currency::FromRaw(15000), "Currency:2,25"},
      {Currency(10), &div, 3, "Currency:3,3333"},
      {Currency(10), &div, 0, "!Floating point division by zero"},
      {Currency::FromRaw(15000), &add, 0.25, "Currency:1,75"},
      {Currency(1), &mul, 0.33333, "Currency:0,3333"},
      {"2,5", &add, Currency(1), "Currency:3,5"},
      {Currency::FromRaw(INT64_MAX), &add, Currency(1), kOverflow},
      {Variant::FromDate(45366), &add, 1, "Date:16/03/2024"},
      {1, &add, Variant::FromDate(45366), "Date:16/03/2024"},
      {Variant::FromDate(45366), &sub, 0.5, "Date:14/03/2024 12:00:00"},
      {Variant::FromDate(45367), &sub, Variant::FromDate(45366), "Double:1"},
      {true, &band, false, "Boolean:False"},
      {true, &bor, false, "Boolean:True"},
      {true, &bxor, true, "Boolean:False"},
      {"True", &band, true, "Boolean:True"},
      {12, &band, 10, "Integer:8"},
      {12, &bor, 3, "Integer:15"},
      {12, &bxor, 10, "Integer:6"},
      {true, &band, 3, "Integer:3"},
      {int64_t{0xFF00000000}, &bor, 1, "Int64:1095216660481"},
      {true, &add, true, "Integer:-2"},
      {1, &shl, 4, "Integer:16"},
      {1, &shl, 31, "Integer:-2147483648"},
      {1, &shl, 33, "Integer:2"},
      {int64_t{1}, &shl, 40, "Int64:1099511627776"},
      {-1, &shr, 28, "Integer:15"},
      {int64_t{-1}, &shr, 60, "Int64:15"},
      {VarArrayOf({1}), &add, 1, "!Invalid variant operation"},
      {1, &add, Variant::FromObject(static_cast<const LiveObject*>(nullptr)), "!Invalid variant operation"},
  };
  // Show is called inside Try, so an exception from the operator or from writing the result ends
  // up in the compared text. The message prints "?" for the operator; the operands and the
  // expected text identify the row.
  for (const Row& row : rows)
    EXPECT_EQ(Try([&] { return Show((*row.op)(row.a, row.b)); }), row.expected) << Show(row.a) << " ? " << Show(row.b);
}

// Negation and bitwise inversion treat the same value differently, which is why each row carries
// both answers.
TEST(Variant, UnaryOperators) {
  ScopedFormatSettings settings(TFormatSettings::PtBR());
  struct Row {
    Variant value;
    std::string negated, inverted;
  };
  // Negating the smallest Integer widens to Int64, since 2147483648 does not fit; it is spelled
  // -2147483647 - 1 because the literal 2147483648 is no int. Inversion of a fraction rounds to an
  // integer first: 2.5 becomes 2 and ~2 is -3; 1.5 also rounds to 2, with the same result. The
  // text "False" is a number to negation (0) but a Boolean to inversion (True). Empty acts as 0,
  // so its inversion is -1.
  const std::vector<Row> rows = {
      {5, "Integer:-5", "Integer:-6"},
      {-2147483647 - 1, "Int64:2147483648", "Integer:2147483647"},
      {int64_t{5}, "Int64:-5", "Int64:-6"},
      {std::numeric_limits<long long>::min(), "Double:9,22337203685478E18", "Int64:9223372036854775807"},
      {true, "Integer:1", "Boolean:False"},
      {false, "Integer:0", "Boolean:True"},
      {2.5, "Double:-2,5", "Integer:-3"},
      {1.5f, "Single:-1,5", "Integer:-3"},
      {Currency::FromRaw(15000), "Currency:-1,5", "Integer:-3"},
      {"2,5", "Double:-2,5", "Integer:-3"},
      {"False", "Double:0", "Boolean:True"},
      {"abc", CastError("UnicodeString", "Double"), CastError("UnicodeString", "Int64")},
      {Null(), "Null", "Null"},
      {Variant(), "Integer:0", "Integer:-1"},
      {VarArrayOf({}), "!Invalid variant operation", "!Invalid variant operation"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Try([&] { return Show(-row.value); }), row.negated) << Show(row.value);
    EXPECT_EQ(Try([&] { return Show(~row.value); }), row.inverted) << Show(row.value);
  }
}

TEST(Variant, ComparisonTable) {
  ScopedFormatSettings settings(TFormatSettings::PtBR());
  // Two objects of one class: a comparison that looked at the class instead of the identity would
  // call them equal.
  Probe probe, other;
  const Variant probeRef = Variant::FromObject(&probe);
  struct Row {
    Variant a, b;
    // The six operators in the order given, then VarCompareValue's answer. Both are listed because
    // they disagree wherever Null or Empty meets another kind of value.
    const char* relations;  // = <> < <= > >=
    TVariantRelationship relationship;
  };
  // The operators put Null below everything else and treat Empty as 0 or as an empty text, so
  // Empty equals 0; VarCompareValue answers vrNotEqual for those pairs. True is less than False
  // because it counts as -1. The largest UInt64 is greater than -1, which a comparison of the bare
  // 64 bits would get wrong. Different objects have no order: only "<>" holds, and both "<=" and
  // ">=" are false.
  const std::vector<Row> rows = {
      {1, 1, "+..+.+", vrEqual},
      {1, 2, ".+++..", vrLessThan},
      {2, 1, ".+..++", vrGreaterThan},
      {1, 1.0, "+..+.+", vrEqual},
      {"a", "b", ".+++..", vrLessThan},
      {"B", "a", ".+++..", vrLessThan},  // byte order
      {"a", "a", "+..+.+", vrEqual},
      {"10", 9, ".+..++", vrGreaterThan},  // text next to a number compares as a number
      {Currency::FromRaw(15000), 1.5, "+..+.+", vrEqual},
      {Currency::FromRaw(15000), 2, ".+++..", vrLessThan},
      {true, -1, "+..+.+", vrEqual},
      {true, false, ".+++..", vrLessThan},
      {int64_t{5000000000}, 4000000000u, ".+..++", vrGreaterThan},
      {std::numeric_limits<unsigned long long>::max(), -1, ".+..++", vrGreaterThan},
      {Variant::FromDate(45366), "15/03/2024", "+..+.+", vrEqual},
      {Null(), Null(), "+..+.+", vrEqual},
      {Null(), 1, ".+++..", vrNotEqual},
      {1, Null(), ".+..++", vrNotEqual},
      {Null(), Variant(), ".+++..", vrNotEqual},
      {Variant(), Variant(), "+..+.+", vrEqual},
      {Variant(), 0, "+..+.+", vrNotEqual},
      {Variant(), "", "+..+.+", vrNotEqual},
      {Variant(), -1, ".+..++", vrNotEqual},
      {probeRef, Variant::FromObject(&probe), "+..+.+", vrEqual},
      {probeRef, Variant::FromObject(&other), ".+....", vrNotEqual},
      {probeRef, 0, ".+....", vrNotEqual},
  };
  for (const Row& row : rows) {
    std::string relations;
    // The list must follow the column order of the relations text. Each operator is called by
    // itself, so none is assumed to be the negation of another.
    for (bool b : {row.a == row.b, row.a != row.b, row.a<row.b, row.a <= row.b, row.a> row.b, row.a >= row.b})
      relations += b ? '+' : '.';
    EXPECT_EQ(relations, row.relations) << Show(row.a) << " ? " << Show(row.b);
    EXPECT_EQ(VarCompareValue(row.a, row.b), row.relationship) << Show(row.a) << " ? " << Show(row.b);
  }
  // A text that is no number cannot be compared with one: even "==" raises instead of answering
  // false. Arrays are refused as operands in the same way, with a different error.
  EXPECT_EQ(Try([] { return std::to_string(Variant("abc") == Variant(1)); }), CastError("UnicodeString", "Double"));
  EXPECT_EQ(Try([] { return std::to_string(VarArrayOf({1}) == Variant(1)); }), "!Invalid variant operation");
  EXPECT_TRUE(VarSameValue(Null(), Null()));
  EXPECT_FALSE(VarSameValue(Variant(), Null()));
}

TEST(Variant, NullComparisonRules) {
  {
    // Under the strict rule a comparison with Null is false whichever operator asks. Null == Null
    // is false, and so is Null != 1, so neither can be derived by negating the other. Comparisons
    // without Null are untouched.
    ScopedNullRules rules(ncrStrict, ncrStrict);
    EXPECT_FALSE(Null() == Null());
    EXPECT_FALSE(Null() != Variant(1));
    EXPECT_FALSE(Null() < Variant(1));
    EXPECT_TRUE(Variant(1) == Variant(1));
  }
  {
    // The two rules act independently: equality raises while "<" still orders Null below 1. The
    // "!=" operator obeys the equality rule, not the magnitude rule.
    ScopedNullRules rules(ncrError, ncrLoose);
    EXPECT_EQ(Try([] { return std::to_string(Null() == Variant(1)); }), "!Invalid NULL variant operation");
    EXPECT_TRUE(Null() < Variant(1));
    EXPECT_THROW((void)(Variant(1) != Null()), EVariantInvalidNullOpError);
  }
  // Holds only because both scopes have ended and the loose default is back; a rule left behind
  // would change the outcome of later tests.
  EXPECT_TRUE(Null() == Null());
}

// The edges of Currency's range from every kind that converts into it.
TEST(Variant, CurrencyRefusesWhatLiesBeyondItsRange) {
  ScopedFormatSettings settings(TFormatSettings::PtBR());
  // The raw value is a 64-bit count of ten-thousandths, so the largest amount is
  // 922337203685477.5807. The integer 922337203685477 still fits as 9223372036854770000, but one
  // more would need 9223372036854780000, above the limit of 9223372036854775807. The text ending
  // in 5807 must arrive exactly and the one ending in 5808 must be refused, a distinction a double
  // could not carry.
  const std::pair<Variant, std::string> cases[] = {
      {Variant(922337203685477LL), "9223372036854770000"},
      {Variant(922337203685478LL), kOverflow},
      {Variant(-922337203685478LL), kOverflow},
      {Variant(static_cast<long long>(INT64_MIN)), kOverflow},
      {Variant(1000000000000000ULL), kOverflow},
      {Variant(1e15), kOverflow},
      {Variant(-922337203685477.5), "-9223372036854775000"},
      {Variant("922337203685477,5807"), "9223372036854775807"},
      {Variant("922337203685477,5808"), kOverflow},
      {Variant("1e15"), kOverflow},
      {Variant("-1000000000000000"), kOverflow},
  };
  // The init-capture gives the lambda a real variable to hold, because before C++20 a name from a
  // structured binding cannot be captured directly.
  for (const auto& [value, raw] : cases)
    EXPECT_EQ(Try([&value = value] { return std::to_string(value.AsCurrency().Raw()); }), raw) << VarToStr(value);
  EXPECT_THROW(VarAsType(Variant(1000000000000000LL), varCurrency), EVariantOverflowError);
}

// The tables compare message texts; here the exception classes are fixed, since callers catch by
// class. Integer division by zero raises EDivByZero, while "/" raises EZeroDivide, or EInvalidOp
// when the dividend is zero too.
TEST(Variant, ErrorsHaveTheRuntimeClasses) {
  EXPECT_THROW(Variant("x").AsInteger(), EVariantTypeCastError);
  EXPECT_THROW(Variant(1e20).AsInteger(), EVariantOverflowError);
  EXPECT_THROW((void)(VarArrayOf({}) + Variant(1)), EVariantInvalidOpError);
  EXPECT_THROW((void)VarIntDiv(1, 0), EDivByZero);
  EXPECT_THROW((void)(Variant(1) / Variant(0)), EZeroDivide);
  EXPECT_THROW((void)(Variant(0.0) / Variant(0)), EInvalidOp);
  // An empty array runs from 0 to -1, so index 0 is already out of bounds.
  EXPECT_THROW(VarArrayGet(VarArrayOf({}), {0}), EVariantBadIndexError);
  EXPECT_THROW(VarArrayLowBound(Variant(1), 1), EVariantInvalidArgError);
  // Bounds come in pairs of low and high; a lone 1 has no high bound.
  EXPECT_THROW(VarArrayCreate({1}, varVariant), EVariantArrayCreateError);
  // FromText takes only the codes of text types; it does not parse the text into the type asked
  // for.
  EXPECT_THROW(Variant::FromText("x", varInteger), EVariantTypeCastError);
}

TEST(Variant, OneDimensionalArrays) {
  // Both bounds are included, so 0 to 9 makes ten elements. With varVariant as element type they
  // start Empty and each may take a type of its own.
  Variant a = VarArrayCreate({0, 9}, varVariant);
  EXPECT_EQ(VarArrayDimCount(a), 1);
  EXPECT_EQ(VarArrayLowBound(a, 1), 0);
  EXPECT_EQ(VarArrayHighBound(a, 1), 9);
  EXPECT_TRUE(VarIsEmpty(a[5]));
  VarArrayPut(a, "x", {9});
  VarArrayPut(a, 1.5, {0});
  EXPECT_EQ(VarArrayGet(a, {9}).AsString(), "x");
  EXPECT_EQ(VarType(a[0]), varDouble);
  EXPECT_EQ(Try([&] { return Show(a[10]); }), "!Variant or safe array index out of bounds");
  EXPECT_EQ(Try([&] { return Show(a[-1]); }), "!Variant or safe array index out of bounds");
  // Two indexes into a one-dimensional array give the same error as an index beyond the bounds.
  EXPECT_EQ(Try([&] { return Show(VarArrayGet(a, {1, 1})); }), "!Variant or safe array index out of bounds");

  // Arrays are values: a copy does not see later writes.
  const Variant copy = a;
  VarArrayPut(a, "y", {9});
  EXPECT_EQ(copy[9].AsString(), "x");

  // The argument is the new high bound, not a count: 2 keeps the elements 0 to 2 and drops the
  // rest.
  VarArrayRedim(a, 2);
  EXPECT_EQ(VarArrayHighBound(a, 1), 2);
  EXPECT_EQ(a[0].AsDouble(), 1.5);
  VarArrayRedim(a, 4);
  EXPECT_TRUE(VarIsEmpty(a[4]));
  // A high bound one below the low bound is the valid empty array. Anything lower, such as the -3
  // that follows, is refused.
  VarArrayRedim(a, -1);
  EXPECT_EQ(VarArrayHighBound(a, 1), -1);
  EXPECT_EQ(Try([&] {
              VarArrayRedim(a, -3);
              return std::string();
            }),
            "!Error creating variant or safe array");

  const Variant of = VarArrayOf({1, "two", Null()});
  EXPECT_EQ(VarArrayHighBound(of, 1), 2);
  EXPECT_EQ(Show(of[1]), "UnicodeString:two");
  EXPECT_TRUE(VarIsNull(of[2]));
  EXPECT_EQ(VarArrayHighBound(VarArrayOf({}), 1), -1);
}

TEST(Variant, TypedAndMultiDimensionalArrays) {
  // An array with a fixed element type starts with that type's zero, not Empty, and converts
  // whatever is stored: the text "5" goes in as the Integer 5, and "x" raises the cast error.
  Variant typed = VarArrayCreate({1, 3}, varInteger);
  EXPECT_EQ(Show(typed[1]), "Integer:0");
  VarArrayPut(typed, "5", {2});
  EXPECT_EQ(Show(typed[2]), "Integer:5");
  EXPECT_EQ(Try([&] {
              VarArrayPut(typed, "x", {3});
              return std::string();
            }),
            CastError("UnicodeString", "Integer"));
  EXPECT_EQ(Show(VarArrayCreate({0, 0}, varUString)[0]), "UnicodeString:");

  // Two pairs of bounds: the first index runs from 0 to 1 and the second from 1 to 3. The
  // differing low bounds expose code that mixes up the dimensions or assumes they begin at 0.
  Variant grid = VarArrayCreate({0, 1, 1, 3}, varVariant);
  EXPECT_EQ(VarArrayDimCount(grid), 2);
  EXPECT_EQ(VarArrayLowBound(grid, 2), 1);
  EXPECT_EQ(VarArrayHighBound(grid, 2), 3);
  // Each cell gets its own number from its indexes, 13 for {1, 3} and 2 for {0, 2}, so a cell that
  // is misplaced or lost when the array grows is noticed.
  for (int i = 0; i <= 1; ++i)
    for (int j = 1; j <= 3; ++j) VarArrayPut(grid, i * 10 + j, {i, j});
  EXPECT_EQ(VarArrayGet(grid, {1, 3}).AsInteger(), 13);
  EXPECT_EQ(VarArrayGet(grid, {0, 2}).AsInteger(), 2);
  VarArrayRedim(grid, 4);  // the last dimension grows, the cells keep their values
  EXPECT_EQ(VarArrayGet(grid, {1, 3}).AsInteger(), 13);
  EXPECT_TRUE(VarIsEmpty(VarArrayGet(grid, {1, 4})));
  EXPECT_EQ(Try([&] { return Show(VarArrayGet(grid, {2, 1})); }), "!Variant or safe array index out of bounds");
  EXPECT_EQ(Try([&] { return std::to_string(VarArrayHighBound(grid, 3)); }),
            "!Variant or safe array index out of bounds");

  // No bounds, an odd number of bounds, and a high bound of 3 where the low bound is 5, which lies
  // below the lowest allowed, 4.
  for (auto bounds : {std::vector<int>{}, std::vector<int>{0}, std::vector<int>{5, 3}})
    EXPECT_EQ(Try([&] { return Show(VarArrayCreate(bounds, varVariant)); }), "!Error creating variant or safe array");
  EXPECT_EQ(Try([] { return Show(VarArrayCreate({0, 1}, varNull)); }), "!Error creating variant or safe array");
  // Asking a plain value for its dimension count is allowed and gives 0, but asking for a bound
  // raises, with another message than a missing dimension of a real array.
  EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);
  EXPECT_EQ(Try([] { return std::to_string(VarArrayHighBound(Variant(1), 1)); }), "!Variant is not an array");
}

// Element counts are checked before any memory is asked for: counts that wrap
// in 64 bits, lengths that leave the 32-bit integers and arrays beyond the
// limit, in all or along one dimension, are refused; a refused resize leaves
// the array as it was.
TEST(Variant, ArraySizesAreCountedAndBounded) {
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  // The first row is 2^22 * 2^21 * 2^21 = 2^64 elements, which wraps to 0 in 64 bits and would
  // pass a check made only on the product. {0, 16777216} is one element over the limit because
  // both ends count, and {0, 4095, 0, 4096} exceeds it only as a product: 4096 * 4097.
  const std::vector<int> refused[] = {
      {0, 4194303, 0, 2097151, 0, 2097151},  // 2^64 elements
      {kMin, kMax},
      {0, kMax},
      {0, 16777216},
      {0, 4095, 0, 4096},
      {1, 0, kMin, kMax},  // no elements, but one dimension no array may have
      {0, 1, 5, 3},        // high below low - 1
  };
  for (const std::vector<int>& bounds : refused) {
    EXPECT_EQ(Try([&] { return std::to_string(VarArrayElementCount(bounds)); }),
              "!Error creating variant or safe array");
    EXPECT_EQ(Try([&] { return Show(VarArrayCreate(bounds, varVariant)); }), "!Error creating variant or safe array");
  }
  // The limit itself, 16777216, is accepted, in one dimension or as 4096 * 4096. A dimension from
  // 1 to 0 is empty and makes the whole count 0 without being an error.
  EXPECT_EQ(VarArrayElementCount(std::vector<int>{0, 16777215}), 16777216);
  EXPECT_EQ(VarArrayElementCount(std::vector<int>{0, 4095, 1, 4096}), 16777216);
  EXPECT_EQ(VarArrayElementCount(std::vector<int>{1, 0, 0, 9}), 0);

  // The lowest possible index as low bound: the position has to be found by subtracting it, and
  // the length calculated in more than 32 bits. Raising the high bound to kMax would make 2^32
  // elements; kMin + 16777216 makes one more than the limit.
  Variant low = VarArrayCreate({kMin, kMin + 1}, varVariant);
  VarArrayPut(low, "first", {kMin});
  EXPECT_EQ(VarArrayGet(low, {kMin}).AsString(), "first");
  for (int high : {kMax, kMin + 16777216})
    EXPECT_EQ(Try([&] {
                VarArrayRedim(low, high);
                return std::string();
              }),
              "!Error creating variant or safe array");
  // Both refused resizes must have left the bounds alone; the resize to kMin that follows then
  // keeps a single element, the first.
  EXPECT_EQ(VarArrayHighBound(low, 1), kMin + 1);
  VarArrayRedim(low, kMin);
  EXPECT_EQ(VarArrayGet(low, {kMin}).AsString(), "first");
  // 4096 rows of two cells. A high bound of 4096 asks for 4097 cells in each row and passes the
  // limit only when multiplied by the rows, so the whole product has to be checked on a resize as
  // well.
  Variant grid = VarArrayCreate({0, 4095, 0, 1}, varVariant);
  EXPECT_EQ(Try([&] {
              VarArrayRedim(grid, 4096);
              return std::string();
            }),
            "!Error creating variant or safe array");
  EXPECT_EQ(VarArrayHighBound(grid, 2), 1);
  VarArrayPut(grid, "kept", {4095, 1});
  // Rows grow from two to three cells. The value in the last row would turn up at another index if
  // the cells were not carried over by position.
  VarArrayRedim(grid, 2);
  EXPECT_EQ(VarArrayHighBound(grid, 2), 2);
  EXPECT_EQ(VarArrayGet(grid, {4095, 1}).AsString(), "kept");
}

TEST(Variant, ObjectHandlesGoNilWhenTheObjectDies) {
  // Counts are compared with this starting value and not with zero, so objects already entered
  // elsewhere in the process do not matter.
  const size_t before = LiveObjectCount();
  // Held by a unique_ptr so that the object can be destroyed in the middle of the test while
  // references to it remain.
  auto probe = std::make_unique<Probe>();
  EXPECT_EQ(LiveObjectCount(), before);  // entered only once referenced
  const Variant v = Variant::FromObject(probe.get());
  EXPECT_EQ(LiveObjectCount(), before + 1);
  const Variant copy = v;
  EXPECT_EQ(v.AsObject(), probe.get());
  EXPECT_EQ(copy.AsObject<Probe>(), probe.get());
  EXPECT_TRUE(v.AsObjectRef().IsAlive());

  // Destroying the object takes it off the count and empties both references at once, the copy
  // included. The variants keep the type varObject, and IsNil stays false: a reference whose
  // object died differs from one that never had any, though AsObject answers null for both.
  probe.reset();
  EXPECT_EQ(LiveObjectCount(), before);
  EXPECT_EQ(VarType(v), varObject);
  EXPECT_EQ(v.AsObject(), nullptr);
  EXPECT_EQ(copy.AsObject<Probe>(), nullptr);
  EXPECT_FALSE(v.AsObjectRef().IsNil());
  EXPECT_TRUE(v == Variant(0));  // a dead reference reads as nil

  // A new object, even at the same address, is not the dead one.
  auto next = std::make_unique<Probe>();
  // The allocator may hand the new object the old address, so a reference that kept only a pointer
  // would seem to come alive again.
  EXPECT_EQ(v.AsObject(), nullptr);
  EXPECT_EQ(Variant::FromObject(next.get()).AsObject(), next.get());
}

TEST(Variant, ObjectHandleRules) {
  Probe probe;
  EXPECT_EQ(Variant(0).AsObject(), nullptr);  // the scripts' nil
  EXPECT_EQ(Variant().AsObject(), nullptr);
  // Only zero and Empty read as nil; another integer is refused and not taken for an address.
  EXPECT_EQ(Try([] { return std::to_string(Variant(5).AsObject() == nullptr); }), CastError("Integer", "Object"));
  EXPECT_EQ(Variant::FromObject(&probe).AsObject<OtherProbe>(), nullptr);  // another class
  Probe copied = probe;                                                    // a copy is a distinct object
  // The copy must receive its own LiveId. If it shared the original's, a reference to one could
  // find the other, or go nil when the wrong one died.
  EXPECT_NE(copied.LiveId(), probe.LiveId());
  EXPECT_EQ(Variant::FromObject(&copied).AsObject(), &copied);
}

// Text appended in place is what text + text makes of two texts of the same
// type: the same characters and the same type code.
TEST(Variant, AppendTextIsTextPlusTextInPlace) {
  // Covers the three text types, an empty start, an empty tail, characters of several bytes and a
  // longer text.
  const std::pair<Variant, const char*> cases[] = {
      {Variant("ab"), "cd"},
      {Variant::FromText("x", varString), "yz"},
      {Variant::FromText("", varOleStr), "ção"},
      {Variant(std::string(40, 'a')), "b"},
      {Variant("é"), ""},
  };
  for (const auto& [start, tail] : cases) {
    // Works on a copy because the joined text still needs the untouched start.
    Variant appended = start;
    appended.AppendText(tail);
    // The tail is given the start's own type, since the equality claimed here is for two texts of
    // one type.
    const Variant joined = start + Variant::FromText(tail, start.Type());
    EXPECT_EQ(appended.Type(), joined.Type()) << tail;
    EXPECT_EQ(appended.RawText(), joined.RawText()) << tail;
  }
}

// An integer set in place, or a number or text copied over any value, leaves
// the variant as assigning a variant made for it would: the same type code,
// payload and text, and no array of the value it replaced.
TEST(Variant, IntegerSetAndValuesCopiedReplaceAnyValue) {
  // One value for each way of holding content: nothing, a number, short and long text, and an
  // array, so that whatever a replaced value could leave behind is tried.
  const Variant starts[] = {
      Variant(),
      Null(),
      Variant(7),
      Variant(2.5),
      Variant("text"),
      Variant(std::string(40, 'a')),
      Variant::FromText("x", varOleStr),
      VarArrayOf({Variant(1), Variant("b")}),
  };
  // Holds texts, Null and Empty besides numbers; arrays and objects are not among them.
  const Variant numbers[] = {Variant(0),
                             Variant(-3),
                             Variant(1.25),
                             Variant(true),
                             Null(),
                             Variant(),
                             Variant(5LL),
                             Variant("short"),
                             Variant(std::string(50, 'z')),
                             Variant::FromText("w", varString)};
  for (const Variant& start : starts) {
    // Starts from a fresh copy, as SetInteger changes the variant in place and the start is needed
    // again for the copies below.
    Variant set = start;
    set.SetInteger(-42);
    EXPECT_EQ(set.Type(), varInteger) << VarTypeAsText(start.Type());
    EXPECT_EQ(set.RawInt(), -42);
    // The old text must be gone as well as the type changed, even though an Integer never shows
    // its text through VarToStr.
    EXPECT_TRUE(set.RawText().empty());
    EXPECT_EQ(VarToStr(set), "-42");
    for (const Variant& number : numbers) {
      Variant copied = start;
      // Assigns from a named constant, and the second assignment from a temporary made of the same
      // value, so the two ways of assigning are compared over the same start.
      copied = number;
      Variant assigned = start;
      assigned = Variant(number);
      EXPECT_EQ(copied.Type(), assigned.Type()) << VarTypeAsText(start.Type());
      EXPECT_EQ(copied.RawInt(), assigned.RawInt());
      // Compared with the source itself, so the check still fails if both assignments kept the
      // same leftover text.
      EXPECT_EQ(copied.RawText(), number.RawText());
      EXPECT_EQ(VarIsArray(copied), VarIsArray(assigned));
    }
  }
}
