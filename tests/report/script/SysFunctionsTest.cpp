// The built-in functions module: its registrations, every function through
// scripts, dates and rounding against python3, formatting against fpc.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/NumberText.h"
#include "report/script/SysFunctions.h"
#include "tests/common/Errors.h"
#include "tests/common/Fpc.h"
#include "tests/common/Oracle.h"
#include "tests/report/script/SysScripts.h"

namespace quil {
namespace {

using test::SysScripts;

// One row of the tables that Check runs: a PascalScript expression and the value it must give.
// Errors are written as values too, because Eval returns them as text: "raised: " and the message
// when the run failed, "error: " and the message when the compiler refused. A row therefore tests
// a failure in the same way as a result.
struct TCase {
  const char* Expression;
  Variant Expected;
};

// Type and text are both compared, since the text alone would take the string '3' for the number
// 3. Floats are compared as VarToStr prints them, so differences beyond the printed digits go
// unnoticed; tests that need every bit call Eval themselves.
void CheckValues(SysScripts& fixture, auto eval, const std::vector<TCase>& cases) {
  (void)fixture;
  for (const TCase& c : cases) {
    const Variant value = eval(c.Expression);
    EXPECT_EQ(VarType(value), VarType(c.Expected)) << c.Expression << " gave " << VarToStr(value);
    EXPECT_EQ(VarToStr(value), VarToStr(c.Expected)) << c.Expression;
  }
}

// Check evaluates single expressions, CheckRuns whole programs. Both go through the helpers of
// SysScripts, so every case is compiled and executed as a script rather than calling the C++
// function directly.
class SysFunctions : public SysScripts {
protected:
  void Check(const std::vector<TCase>& cases) {
    CheckValues(
        *this, [this](const std::string& e) { return Eval(e); }, cases);
  }
  // The expected text is what ShowMessage produced, one newline after each message. A run that
  // ends in an unhandled exception gives "raised: " and its message, without a newline.
  void CheckRuns(const std::vector<std::pair<std::string, std::string>> programs) {
    for (const auto& [text, expected] : programs) EXPECT_EQ(Run("PascalScript", text), expected) << text;
  }
};

TEST_F(SysFunctions, RegistersTypesConstantsAccessorsVariablesAndFunctions) {
  std::unique_ptr<TzkwScript> script = MakeSysScript("PascalScript", "");
  const std::pair<const char*, TzkwVarType> types[] = {
      {"Byte", fvtInt},
      {"Word", fvtInt},
      {"Integer", fvtInt},
      {"Int64", fvtInt64},
      {"Longint", fvtInt},
      {"Cardinal", fvtInt},
      {"TColor", fvtInt},
      {"TAlphaColor", fvtInt},
      {"Boolean", fvtBool},
      {"Real", fvtFloat},
      {"Single", fvtFloat},
      {"Double", fvtFloat},
      {"Extended", fvtFloat},
      {"Currency", fvtFloat},
      {"TDate", fvtFloat},
      {"TTime", fvtFloat},
      {"TDateTime", fvtFloat},
      {"Char", fvtChar},
      {"String", fvtString},
      {"Variant", fvtVariant},
      {"Pointer", fvtVariant},
      {"Array", fvtArray},
      {"Constructor", fvtConstructor},
  };
  for (const auto& [name, kind] : types) {
    // The cast fails when the name is missing and also when it is registered as something other
    // than a type. The assertion stops the test before the null pointer is used.
    auto* type = dynamic_cast<TzkwTypeVariable*>(script->Find(name));
    ASSERT_NE(type, nullptr) << name;
    EXPECT_EQ(type->Typ, kind) << name;
  }
  EXPECT_NE(dynamic_cast<TzkwStringHelper*>(script->Find("__StringHelper")), nullptr);
  auto* array = dynamic_cast<TzkwArrayHelper*>(script->Find("__ArrayHelper"));
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->Typ, fvtVariant);
  // The array helper takes up to three indexes: the first must be given, the third may be left
  // out.
  ASSERT_EQ(array->Count(), 3);
  EXPECT_FALSE(array->Params(0)->IsOptional);
  EXPECT_TRUE(array->Params(2)->IsOptional);
  // Both variables exist before any exception has occurred, and are then empty strings.
  for (const char* name : {"ExceptionClassName", "ExceptionMessage"}) {
    TzkwCustomVariable* v = script->Find(name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Typ, fvtString);
    EXPECT_EQ(v->GetValue().AsString(), "");
  }
  EXPECT_TRUE(script->Find("nil")->IsReadOnly);
  EXPECT_TRUE(VarIsNull(script->Find("Null")->GetValue()));

  // 67 functions, each with its category and its name as description.
  std::map<std::string, int> perCategory;
  int count = 0;
  for (int i = 0; i < script->Count(); ++i) {
    // The script's list mixes types, constants, variables and methods; the cast picks out the
    // methods and the rest are skipped.
    auto* method = dynamic_cast<TzkwMethodHelper*>(script->Items(i));
    if (!method) continue;
    ++count;
    ++perCategory[method->Category];
    EXPECT_EQ(method->Description, method->Name);
    EXPECT_EQ(method->AddedBy, zkwRTTIOwner());
  }
  EXPECT_EQ(count, 67);
  // The categories add up to the total: 14 + 10 + 4 + 13 + 12 + 14 = 67. A newly registered
  // function changes both the total and the count of its category.
  EXPECT_EQ(perCategory,
            (std::map<std::string, int>{
                {"ctConv", 14}, {"ctDate", 10}, {"ctFormat", 4}, {"ctMath", 13}, {"ctOther", 12}, {"ctString", 14}}));
}

TEST_F(SysFunctions, ConstantsAreExactlyTheTable) {
  // The numbers are written out instead of taken from the C++ constants, so a change of those
  // constants cannot slip through to scripts that store or compare the values. varArray is a flag
  // added to an element type: an array of varInteger reports 8192 + 3.
  Check({{"varEmpty", Variant(0)},     {"varNull", Variant(1)},        {"varSmallint", Variant(2)},
         {"varInteger", Variant(3)},   {"varSingle", Variant(4)},      {"varDouble", Variant(5)},
         {"varCurrency", Variant(6)},  {"varDate", Variant(7)},        {"varOleStr", Variant(8)},
         {"varDispatch", Variant(9)},  {"varError", Variant(10)},      {"varBoolean", Variant(11)},
         {"varVariant", Variant(12)},  {"varUnknown", Variant(13)},    {"varShortInt", Variant(16)},
         {"varByte", Variant(17)},     {"varWord", Variant(18)},       {"varLongWord", Variant(19)},
         {"varInt64", Variant(20)},    {"varStrArg", Variant(72)},     {"varString", Variant(256)},
         {"varAny", Variant(257)},     {"varTypeMask", Variant(4095)}, {"varArray", Variant(8192)},
         {"varByRef", Variant(16384)}, {"True", Variant(true)},        {"False", Variant(false)},
         {"nil", Variant(0)},          {"VarType(Null)", Variant(1)}});
  // An unknown name is a compile error, so Eval gives a text that starts with "error: "; rfind
  // with position 0 tests just that beginning.
  for (const char* absent : {"varUString", "varUInt64", "varObject", "varRecord"})
    EXPECT_EQ(Eval(absent).AsString().rfind("error: ", 0), 0u) << absent;
}

TEST_F(SysFunctions, Conversions) {
  // Texts follow pt-BR while the script source does not: the literal 2.5 prints as '2,5', and
  // StrToFloat refuses '2.5'. Day 45352 is 1 March 2024. StrToInt stops at 32 bits, so
  // '3000000000' is refused, whereas StrToInt64 takes '9000000000'. StrToBool reads numbers as
  // well as words, and '2' counts as true.
  Check({
      {"IntToStr(42)", Variant("42")},
      {"IntToStr(-7)", Variant("-7")},
      {"FloatToStr(2.5)", Variant("2,5")},
      {"FloatToStr(1/3)", Variant("0,333333333333333")},
      {"DateToStr(45352)", Variant("01/03/2024")},
      {"TimeToStr(0.75)", Variant("18:00:00")},
      {"DateTimeToStr(45352.5)", Variant("01/03/2024 12:00:00")},
      {"BoolToStr(True)", Variant("-1")},
      {"BoolToStr(False)", Variant("0")},
      {"VarToStr(Null)", Variant("")},
      {"VarToStr(12)", Variant("12")},
      {"StrToInt(' 12')", Variant(12)},
      {"StrToInt64('9000000000')", Variant(9000000000LL)},
      {"StrToFloat('2,5')", Variant(2.5)},
      {"StrToDate('01/03/2024')", Variant(45352.0)},
      {"StrToTime('06:00')", Variant(0.25)},
      {"StrToDateTime('01/03/2024 12:00')", Variant(45352.5)},
      {"StrToBool('True')", Variant(true)},
      {"StrToBool('false')", Variant(false)},
      {"StrToBool('2')", Variant(true)},
      {"StrToBool('0')", Variant(false)},
      {"StrToInt('abc')", Variant("raised: 'abc' is not a valid integer value")},
      {"StrToInt('3000000000')", Variant("raised: '3000000000' is not a valid integer value")},
      {"StrToFloat('2.5')", Variant("raised: '2.5' is not a valid floating point value")},
      {"StrToDate('31/02/2024')", Variant("raised: '31/02/2024' is not a valid date")},
  });
}

TEST_F(SysFunctions, Formatting) {
  // In a format string the comma and the point are placeholders, replaced by the locale's
  // separators: '#,##0.00' prints 1.234,50. A width is a minimum, so %5.1n still gives the seven
  // characters of 1.234,6. In a mask, 0 in the second field means the value comes without the
  // literals, which are put in; with 1 the value already has them, and the four missing digits
  // come out as blanks.
  Check({
      {"FormatFloat('#,##0.00', 1234.5)", Variant("1.234,50")},
      {"FormatFloat('0.00', 3)", Variant("3,00")},
      {"Format('%d-%s-%.2f', [1, 'a', 2.5])", Variant("1-a-2,50")},
      {"Format('%5.1n|%x', [1234.56, 255])", Variant("1.234,6|FF")},
      {"Format('%e', [0.000123])", Variant("1,23000000000000E-004")},
      {"Format('%s %s', ['a'])", Variant("raised: No argument for format '%s %s'")},
      {"Format('%d', ['x'])", Variant("raised: Format '%d' invalid or incompatible with argument")},
      {"FormatDateTime('dd/mm/yyyy hh:nn', EncodeDate(2024, 3, 1) + EncodeTime(13, 5, 0, 0))",
       Variant("01/03/2024 13:05")},
      {"FormatDateTime('dddd, d \"de\" mmmm', EncodeDate(2024, 3, 1))", Variant("sexta-feira, 1 de março")},
      {"FormatMaskText('99.999.999/9999-99;0;_', '12345678000195')", Variant("12.345.678/0001-95")},
      {"FormatMaskText('(99) 9999-9999;1;_', '(11) 2345')", Variant("(11) 2345-    ")},
  });
}

TEST_F(SysFunctions, Dates) {
  // Now, Date and Time give local time. Fixing the zone to UTC makes them equal to the clock set
  // below on any machine.
  const ScopedTimeZone utc("UTC");
  using namespace std::chrono;
  // 2024-03-01 13:05:30.250 UTC.
  const ScopedClock clock(sys_days(year(2024) / 3 / 1) + 13h + 5min + 30s + 250ms);
  // Days since 1899-12-30 plus the part of the day gone by: 13:05:30.25 is 47130.25 seconds,
  // divided by 86400.
  const double now = 45352 + (13 * 3600 + 5 * 60 + 30.25) / 86400;
  // EncodeDate, EncodeTime and Date return date variants, so the expected values are made with
  // FromDate; the StrToDate rows above expect a plain double for the same day. DayOfWeek counts
  // from Sunday as 1, which makes this Friday 6. 1900 is not a leap year because a century must be
  // divisible by 400.
  Check({
      {"EncodeDate(2024, 3, 1)", Variant::FromDate(45352)},
      {"EncodeTime(6, 0, 0, 0)", Variant::FromDate(0.25)},
      {"EncodeDate(2023, 2, 29)", Variant("raised: Invalid argument to date encode")},
      {"EncodeTime(24, 0, 0, 0)", Variant("raised: Invalid argument to time encode")},
      {"Date", Variant::FromDate(45352)},
      {"DayOfWeek(EncodeDate(2024, 3, 1))", Variant(6)},
      {"IsLeapYear(1900)", Variant(false)},
      {"IsLeapYear(2000)", Variant(true)},
      {"DaysInMonth(2024, 2)", Variant(29)},
      {"DaysInMonth(2023, 2)", Variant(28)},
      {"DaysInMonth(2023, 12)", Variant(31)},
      {"DaysInMonth(2023, 13)", Variant("raised: Invalid argument to date encode")},
      {"DaysInMonth(2023, 0)", Variant("raised: Invalid argument to date encode")},
  });
  // The tolerance of 1e-9 days is about 0.09 milliseconds, finer than the clock's 250 ms part, so
  // losing the milliseconds would fail the test.
  EXPECT_NEAR(Eval("Now").AsDouble(), now, 1e-9);
  EXPECT_EQ(VarType(Eval("Now")), varDate);
  EXPECT_NEAR(Eval("Time").AsDouble(), now - 45352, 1e-9);
  // The decoding procedures return their parts through var parameters, so they need a program with
  // variables and cannot be a row of Check. The fraction .75 of a day is 18:00.
  CheckRuns({
      {"var y, m, d: Word; h, n, s, z: Integer;\n"
       "begin DecodeDate(45352.75, y, m, d); ShowMessage(IntToStr(y) + '-' + IntToStr(m) + '-' + IntToStr(d));\n"
       "DecodeTime(45352.75, h, n, s, z); ShowMessage(IntToStr(h) + ':' + IntToStr(n) + ':' + IntToStr(s) + '.' + "
       "IntToStr(z)); end.",
       "2024-3-1\n18:0:0.0\n"},
  });
}

// Dates against python's datetime and calendar (day 0 is 1899-12-30).
TEST_F(SysFunctions, DatesAgreeWithPython) {
  // Days on both sides of day 0 are included, since serials before it are negative: 1899-12-29 is
  // -1. 1900-02-28 and 1900-03-01 are neighbours, 60 and 61, because 1900 has no 29 February.
  const char* const dates[] = {"1899-12-30", "1899-12-29", "1899-12-31", "1900-01-01", "1900-02-28",
                               "1900-03-01", "1800-02-15", "1600-02-29", "1970-01-01", "2000-02-29",
                               "2000-12-31", "2023-02-28", "2024-02-29", "2024-12-31", "9999-12-31",
                               "0100-01-01", "1999-12-31", "2100-02-28", "2038-01-19", "1582-10-15"};
  std::string list;
  for (const char* d : dates) list += std::string(d) + " ";
  // Python's answers are bent to the script's conventions so that the lines can be compared as
  // text. isoweekday() % 7 + 1 turns Sunday from 7 into 1 and Friday from 5 into 6, and a leap
  // year prints as -1, as BoolToStr writes True.
  const std::vector<std::string> expected = test::Lines(
      test::RunPython("import sys, datetime, calendar\n"
                      "zero = datetime.date(1899, 12, 30)\n"
                      "for text in sys.argv[1].split():\n"
                      "    d = datetime.date.fromisoformat(text)\n"
                      "    serial = (d - zero).days\n"
                      "    print(serial, d.year, d.month, d.day, d.isoweekday() % 7 + 1,\n"
                      "          -1 if calendar.isleap(d.year) else 0, calendar.monthrange(d.year, d.month)[1])\n",
                      {list})
          .Output);
  ASSERT_EQ(expected.size(), std::size(dates));
  std::string program = "var y, m, d: Word; t: TDateTime;\nbegin\n";
  for (const char* date : dates) {
    const std::string text(date);
    // Going through a number drops the leading zeros: "0100-01-01" becomes EncodeDate(100, 1, 1).
    const std::string y = std::to_string(std::stoi(text.substr(0, 4))),
                      m = std::to_string(std::stoi(text.substr(5, 2))),
                      d = std::to_string(std::stoi(text.substr(8, 2)));
    // The day is encoded and decoded again before printing, so y, m and d in the output are what
    // DecodeDate gave back, not the literals. One program covers the whole list, and each date
    // adds one message.
    program += "  t := EncodeDate(" + y + ", " + m + ", " + d + "); DecodeDate(t, y, m, d);\n";
    program +=
        "  ShowMessage(Format('%d %d %d %d %d %s %d', [Trunc(t), y, m, d, DayOfWeek(t), BoolToStr(IsLeapYear(y)), "
        "DaysInMonth(y, m)]));\n";
  }
  program += "end.";
  // Every expected line gets its newline back, because ShowMessage ends each message with one.
  EXPECT_EQ(Run("PascalScript", program), [&] {
    std::string joined;
    for (const std::string& line : expected) joined += line + "\n";
    return joined;
  }());
}

// Round takes halves to the even neighbour, as Python's round does: 0.5 gives 0, 1.5 gives 2, and
// both 2.5 and 2.4999 give 2.
TEST_F(SysFunctions, RoundingAgreesWithPython) {
  // The two large values reach the edge of the 32-bit result: 2147483646.5 goes to the even
  // 2147483646, and -2147483648.4 to the lowest integer. Both must succeed, while the overflows
  // are tested separately.
  const char* const values[] = {"0.5",    "1.5",     "2.5",          "-0.5",          "-1.5",       "-2.5",  "2.4999",
                                "2.5001", "0",       "-0.25",        "1234567.5",     "-1234568.5", "7.75",  "-7.75",
                                "1e-300", "123.456", "2147483646.5", "-2147483648.4", "0.1",        "-99.99"};
  std::string list;
  for (const char* v : values) list += std::string(v) + " ";
  // The last two fields are printed in hexadecimal floating point, which carries every bit, so the
  // results of Int and Frac can be compared exactly.
  const std::vector<std::string> expected = test::Lines(
      test::RunPython("import sys, math\n"
                      "for text in sys.argv[1].split():\n"
                      "    x = float(text)\n"
                      "    print(round(x), math.trunc(x), float(math.trunc(x)).hex(), (x - math.trunc(x)).hex())\n",
                      {list})
          .Output);
  ASSERT_EQ(expected.size(), std::size(values));
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string v = values[i];
    const std::vector<std::string> fields = [&] {
      std::vector<std::string> f;
      std::string rest = expected[i];
      // Each turn cuts off the text before the next blank; what remains after the last blank is
      // the final field and is added after the loop.
      for (size_t at; (at = rest.find(' ')) != std::string::npos; rest = rest.substr(at + 1))
        f.push_back(rest.substr(0, at));
      f.push_back(rest);
      return f;
    }();
    ASSERT_EQ(fields.size(), 4u);
    const Variant rounded = Eval("Round(" + v + ")");
    const Variant truncated = Eval("Trunc(" + v + ")");
    EXPECT_EQ(VarType(rounded), varInteger) << v;
    EXPECT_EQ(VarToStr(rounded), fields[0]) << "Round(" << v << ")";
    EXPECT_EQ(VarToStr(truncated), fields[1]) << "Trunc(" << v << ")";
    // Int returns a float, unlike Trunc, so it is compared as a double with the hexadecimal text
    // read back by strtod.
    EXPECT_EQ(Eval("Int(" + v + ")").AsDouble(), std::strtod(fields[2].c_str(), nullptr)) << "Int(" << v << ")";
    EXPECT_EQ(Eval("Frac(" + v + ")").AsDouble(), std::strtod(fields[3].c_str(), nullptr)) << "Frac(" << v << ")";
  }
}

TEST_F(SysFunctions, MathematicsAndItsErrors) {
  // The range is checked on the rounded or truncated number, not on the operand. 2147483647.5
  // rounds to the even 2147483648 and overflows, while -2147483648.5 rounds to -2147483648 and
  // -2147483648.9 truncates to it, so both fit. Int(1e10) stays a float and has no such limit. Abs
  // returns a float even for an integer. The lowest integer is spelled as a subtraction because
  // its positive digits do not fit a C++ int.
  Check({
      {"Round(2147483647.5)", Variant("raised: Integer overflow")},
      {"Round(-2147483648.5)", Variant(-2147483647 - 1)},
      {"Round(-2147483649.0)", Variant("raised: Integer overflow")},
      {"Trunc(3000000000.0)", Variant("raised: Integer overflow")},
      {"Trunc(-2147483648.9)", Variant(-2147483647 - 1)},
      {"Round(Sqrt(-1))", Variant("raised: Invalid floating point operation")},
      {"Int(2.7)", Variant(2.0)},
      {"Int(1e10)", Variant(1e10)},
      {"Frac(-2.5)", Variant(-0.5)},
      {"Sqrt(16)", Variant(4.0)},
      {"Sqrt(-1)", Variant("raised: Invalid floating point operation")},
      {"Abs(-3)", Variant(3.0)},
      {"Sin(0)", Variant(0.0)},
      {"Cos(0)", Variant(1.0)},
      {"Tan(0)", Variant(0.0)},
      {"ArcTan(1) * 4 = Pi", Variant(true)},
      {"Exp(0)", Variant(1.0)},
      {"Exp(1000)", Variant("raised: Floating point overflow")},
      {"Ln(1)", Variant(0.0)},
      {"Ln(0)", Variant("raised: Floating point division by zero")},
      {"Ln(-1)", Variant("raised: Invalid floating point operation")},
      {"Pi", Variant(3.1415926535897932385)},
  });
}

TEST_F(SysFunctions, Strings) {
  // Lengths and positions count characters, not bytes, and start at 1: 'ação' has 4 characters in
  // 6 bytes of UTF-8, and ã is the third. A number is measured by its text, an array by its first
  // dimension, so [1, 3, 0, 5] gives 3. Chr refuses what is no character: negative codes, 55296,
  // where the surrogates begin, and 1114112, one past the last code point. Ord looks only at the
  // first character.
  Check({
      {"Length('ação')", Variant(4)},
      {"Length(12345)", Variant(5)},
      {"Length(VarArrayCreate([0, 9], varVariant))", Variant(10)},
      {"Length(VarArrayCreate([1, 3, 0, 5], varInteger))", Variant(3)},
      {"Length(Null)", Variant(0)},
      {"Copy('ação', 2, 2)", Variant("çã")},
      {"Copy('abc', 5, 2)", Variant("")},
      {"Pos('ã', 'ação')", Variant(3)},
      {"Pos('x', 'ação')", Variant(0)},
      {"Uppercase('ação')", Variant("AÇÃO")},
      {"Lowercase('ÁGUA')", Variant("água")},
      {"Trim(#9' a b '#13#10)", Variant("a b")},
      {"NameCase('jOHN SMITH')", Variant("John Smith")},
      {"NameCase('élan  VITAL')", Variant("Élan  Vital")},
      {"CompareText('abc', 'ABD') < 0", Variant(true)},
      {"CompareText('Ção', 'ção')", Variant(0)},
      {"Chr(65)", Variant("A")},
      {"Chr(231)", Variant("ç")},
      {"Chr(128512)", Variant("\xF0\x9F\x98\x80")},
      {"Chr(-1)", Variant("raised: -1 is not a valid character code")},
      {"Chr(1114112)", Variant("raised: 1114112 is not a valid character code")},
      {"Chr(55296)", Variant("raised: 55296 is not a valid character code")},
      {"Ord('A')", Variant(65)},
      {"Ord('ção')", Variant(231)},
      {"Ord('')", Variant("raised: An empty string has no character code")},
  });
  // These change their argument in place, so they need variables. A text that grows is filled with
  // characters of code 0, which is why Ord(s[4]) is 0. An array cut to 3 and grown to 5 shows 0 at
  // index 4 and not the former 16, so elements that were cut off do not return.
  CheckRuns({
      {"var s: String;\nbegin s := 'ação'; Delete(s, 2, 2); ShowMessage(s); s := 'abc'; DeleteStr(s, 1, 1); "
       "ShowMessage(s); s := 'ao'; Insert('çã', s, 2); ShowMessage(s); end.",
       "ao\nbc\nação\n"},
      {"var s: String; v: Variant;\nbegin s := 'ação'; SetLength(s, 2); ShowMessage(s);\n"
       "SetLength(s, 4); ShowMessage(IntToStr(Length(s)) + ' ' + IntToStr(Ord(s[4])));\n"
       "v := 'xyz'; SetLength(v, 1); ShowMessage(v); ShowMessage(VarType(v)); end.",
       "aç\n4 0\nx\n258\n"},
      {"var a: Variant; i: Integer;\nbegin a := VarArrayCreate([0, 9], varInteger); for i := 0 to 9 do a[i] := i * i;\n"
       "SetLength(a, 3); ShowMessage(Length(a)); ShowMessage(a[2]); SetLength(a, 5); ShowMessage(a[4]); end.",
       "3\n4\n0\n"},
      {"var n: Integer;\nbegin n := 5; SetLength(n, 2); end.", "raised: Variant is not an array"},
  });
}

TEST_F(SysFunctions, Others) {
  // Inc and Dec step by 1 unless told otherwise. ValidDate looks at the type a Variant holds: a
  // date plus 0.5 is still a date, while the plain number 45352.5 is not one, although it denotes
  // the same moment.
  CheckRuns({
      {"var x: Integer;\nbegin x := 1; Inc(x); ShowMessage(x); Inc(x, 5); ShowMessage(x); Dec(x); ShowMessage(x);\n"
       "Dec(x, 10); ShowMessage(x); end.",
       "2\n7\n6\n-4\n"},
      {"var s: String;\nbegin s := 'a'; Inc(s, 'b'); ShowMessage(s); end.",
       "error: Incompatible types: 'Integer', 'String' at 2:21"},
      {"var v: Variant;\nbegin v := Now; ShowMessage(ValidDate(v)); v := EncodeDate(2024, 3, 1) + 0.5;\n"
       "ShowMessage(ValidDate(v)); v := 45352.5; ShowMessage(ValidDate(v)); end.",
       "True\nTrue\nFalse\n"},
      {"begin try RaiseException('boom'); except ShowMessage(ExceptionClassName + ': ' + ExceptionMessage); end; end.",
       "Exception: boom\n"},
      {"begin RaiseException('stop here'); end.", "raised: stop here"},
      {"begin ShowMessage(1.5); ShowMessage(Null); ShowMessage('x'); end.", "1,5\n\nx\n"},
  });
  // ValidDate(Now) is refused by the compiler because the declared type of Now is Extended and the
  // parameter a String; the same value passed through a Variant variable is accepted in the
  // program above. ValidInt and ValidFloat follow the limits of the conversions: 32 bits, and a
  // decimal comma. ExtractFilePath keeps the final slash. The bounds of VarArrayCreate come in
  // pairs, so a single one is an error.
  Check({
      {"ValidInt('12')", Variant(true)},
      {"ValidInt('1.5')", Variant(false)},
      {"ValidInt('99999999999')", Variant(false)},
      {"ValidFloat('1,5')", Variant(true)},
      {"ValidFloat('1.5')", Variant(false)},
      {"ValidDate('29/02/2024')", Variant(true)},
      {"ValidDate('29/02/2023')", Variant(false)},
      {"ValidDate(Now)", Variant("error: Incompatible types: 'String', 'Extended'")},
      {"ExtractFilePath('/home/ana/relatorio.fr3')", Variant("/home/ana/")},
      {"ExtractFilePath('relatorio.fr3')", Variant("")},
      {"ExtractFilePath('/')", Variant("/")},
      {"VarType('abc')", Variant(258)},
      {"VarType(1)", Variant(3)},
      {"VarType(1.5)", Variant(5)},
      {"VarType(True)", Variant(11)},
      {"VarType(EncodeDate(2024, 1, 1))", Variant(7)},
      {"VarType(VarArrayCreate([0, 1], varInteger))", Variant(8192 + 3)},
      {"VarArrayCreate([0], varInteger)", Variant("raised: Error creating variant or safe array")},
  });
}

// Sizes a script gives to arrays and texts: those no memory can hold (or
// whose element count leaves the integers) end the run with the error at the
// statement that asked, before anything is allocated; a script's handler can
// take it; sizes within reach still work, up to the declared arrays' limit.
TEST_F(SysFunctions, HostileSizesAreRunTimeErrorsWithTheirPosition) {
  // One program whose size request must fail. Expected holds the message and the line and column
  // of the statement that asked, for each script language.
  struct THostile {
    const char* Language;
    const char* Text;
    std::string Expected;
  };
  const std::string refused = "Error creating variant or safe array at ";
  const std::string outOfMemory = "Out of memory at ";
  // Bounds are pairs of low and high. The first case has 2^22 * 2^21 * 2^21 = 2^64 elements, a
  // product that becomes 0 in 64 bits. The limit is 16777216 elements, so [0, 16777216] is one too
  // many, and 4096 rows grown to 4097 columns go past it too. With bounds [1, 0] the first
  // dimension is empty and the product is 0, yet the huge second dimension is still refused.
  const THostile cases[] = {
      // 2^64 elements, which wrap to none in 64 bits.
      {"PascalScript",
       "var a: Variant;\nbegin\n  a := VarArrayCreate([0, 4194303, 0, 2097151, 0, 2097151], varVariant);\n"
       "  a[0, 0, 0] := 1;\nend.",
       refused + "3:3"},
      {"PascalScript", "var a: Variant;\nbegin\n  a := VarArrayCreate([0, 2000000000], varVariant);\nend.",
       refused + "3:3"},
      // The element count of a whole 32-bit range leaves the 32-bit integers.
      {"PascalScript", "var a: Variant;\nbegin\n  a := VarArrayCreate([-2147483648, 2147483647], varVariant);\nend.",
       refused + "3:3"},
      // One element more than a declared array may have.
      {"PascalScript", "var a: Variant;\nbegin\n  a := VarArrayCreate([0, 16777216], varVariant);\nend.",
       refused + "3:3"},
      {"PascalScript", "var a: Variant;\nbegin\n  a := VarArrayCreate([1, 0, 0, 2147483647], varVariant);\nend.",
       refused + "3:3"},
      {"PascalScript", "var a: array of Integer;\nbegin\n  SetLength(a, 2000000000);\nend.", refused + "3:3"},
      {"PascalScript", "var a: array of Integer;\nbegin\n  SetLength(a, -2147483648);\nend.", refused + "3:3"},
      // The last dimension of two grows past the limit.
      {"PascalScript",
       "var a: Variant;\nbegin\n  a := VarArrayCreate([0, 4095, 0, 1], varVariant);\n  SetLength(a, 4097);\nend.",
       refused + "4:3"},
      {"PascalScript", "var s: String;\nbegin\n  s := 'x';\n  SetLength(s, 2000000000);\nend.", outOfMemory + "4:3"},
      {"PascalScript", "var v: Variant;\nbegin\n  v := 'x';\n  SetLength(v, 2147483647);\nend.", outOfMemory + "4:3"},
      {"BasicScript", "x = 1\na = VarArrayCreate([0, 2000000000], varVariant)\n", refused + "2:1"},
      {"BasicScript", "dim s as String\nSetLength(s, 2000000000)\n", outOfMemory + "2:1"},
      {"C++Script", "Variant a;\n{\n  a = VarArrayCreate([-2147483648, 2147483647], varVariant);\n}", refused + "3:3"},
      {"JScript", "var a = 1;\na = VarArrayCreate([0, 4194303, 0, 2097151, 0, 2097151], varVariant);", refused + "2:1"},
  };
  for (const THostile& c : cases) {
    std::unique_ptr<TzkwScript> script = MakeSysScript(c.Language, c.Text);
    // Compilation must succeed: the sizes are judged only when the statement runs, in contrast to
    // the declared arrays further down.
    ASSERT_TRUE(script->Compile()) << c.Text << ": " << script->ErrorMsg();
    const std::string message = test::MessageOf([&] { script->Execute(); });
    // The exception's text carries no position; the script keeps that apart in ErrorPos, so the
    // two are joined before comparing.
    EXPECT_EQ(message + " at " + script->ErrorPos(), c.Expected) << c.Text;
  }

  // Declared arrays: the bounds are the compiler's, the error a compile error.
  EXPECT_EQ(Run("BasicScript", "dim a[-2147483648]\n"), "error: Error creating variant or safe array at 1:18");
  // The column is that of the closing bracket, the point at which the bounds are complete:
  // character 17 of this declaration.
  EXPECT_EQ(Run("JScript", "var a[2000000000];"), "error: Error creating variant or safe array at 1:17");
  EXPECT_EQ(Run("PascalScript", "var a: array[-2147483648..2147483647] of Integer;\nbegin end."),
            "error: Error creating variant or safe array at 1:37");

  // The first two programs catch the error and carry on, and a refused SetLength leaves the text
  // at length 0. Among the sizes within reach, SetLength changes the last dimension only: 2 by 3
  // by 4 becomes 2 by 3 by 10, the old 5 is kept, 5 + 6 shows 11, and Length still reports the
  // first dimension, 2. Bounds at the very bottom of the 32-bit range work as long as the count is
  // small.
  CheckRuns({
      {"var a: Variant;\nbegin\n  try\n    a := VarArrayCreate([0, 2000000000], varVariant);\n  except\n"
       "    ShowMessage(ExceptionClassName + ': ' + ExceptionMessage);\n  end;\n  ShowMessage('on');\nend.",
       "EVariantArrayCreateError: Error creating variant or safe array\non\n"},
      {"var s: String;\nbegin\n  try SetLength(s, 2000000000); except ShowMessage(ExceptionClassName + ': ' + "
       "ExceptionMessage); end;\n  ShowMessage(Length(s));\nend.",
       "EOutOfMemory: Out of memory\n0\n"},
      // Sizes within reach.
      {"var a: Variant;\nbegin\n  a := VarArrayCreate([0, 1, 0, 2, 0, 3], varVariant); a[1, 2, 3] := 5;\n"
       "  SetLength(a, 10); a[1, 2, 9] := 6; ShowMessage(a[1, 2, 3] + a[1, 2, 9]); ShowMessage(Length(a));\nend.",
       "11\n2\n"},
      {"var a: Variant;\nbegin\n  a := VarArrayCreate([-2147483648, -2147483647], varVariant);\n"
       "  a[-2147483647] := 'last'; ShowMessage(Length(a)); ShowMessage(a[-2147483647]);\nend.",
       "2\nlast\n"},
      {"var a: array of Integer;\nbegin\n  SetLength(a, 100000); a[99999] := 7; ShowMessage(Length(a)); "
       "ShowMessage(a[99999]);\nend.",
       "100000\n7\n"},
      {"var s: String;\nbegin\n  SetLength(s, 100000); ShowMessage(Length(s));\nend.", "100000\n"},
  });
  EXPECT_EQ(
      Run("BasicScript",
          "try\na = VarArrayCreate([0, 2000000000], varVariant)\ncatch\nShowMessage(ExceptionMessage)\nend try\n"),
      "Error creating variant or safe array\n");
}

// Functions whose cost grows with their operands, called a few hundred times
// on texts and arrays of millions of characters and elements under a deadline
// of 200 ms: some gigabytes of memory written and characters decoded, which
// no machine does within the deadline. The loops take fewer steps than a budget of steps would
// notice; the deadline alone stops them, and the texts they build stay
// within the limit.
TEST_F(SysFunctions, CostlyCallsMeetTheDeadline) {
  // Each program would show 'finished' if nothing stopped it. (i mod 2) * 1000000 switches between
  // a full and an empty array, so every second call has to build a million elements anew. Doubling
  // 'x' 24 times gives 16777216 characters, and 22 times gives 4194304.
  const std::pair<const char*, const char*> cases[] = {
      // A text padded to four million characters.
      {"PascalScript",
       "var s: String; i: Integer;\nbegin\n  for i := 1 to 400 do SetLength(s, 4000000);\n"
       "  ShowMessage('finished');\nend."},
      {"JScript", "var s = \"\";\nfor (var i = 0; i < 300; i++) SetLength(s, 4000000);\nShowMessage(\"finished\");"},
      // An array of a million elements made and dropped.
      {"PascalScript",
       "var a: array of Integer; i: Integer;\nbegin\n  for i := 1 to 400 do SetLength(a, (i mod 2) * 1000000);\n"
       "  ShowMessage('finished');\nend."},
      {"BasicScript",
       "dim a\nfor i = 1 to 400\na = VarArrayCreate([0, 1000000], varVariant)\nnext\nShowMessage(\"finished\")\n"},
      {"C++Script",
       "Variant a; int i;\n{ for (i = 0; i < 300; i++) a = VarArrayCreate([0, 1000000], varVariant); "
       "ShowMessage(\"finished\"); }"},
      // A text of sixteen million characters grown by another, one of four
      // million cased.
      {"PascalScript",
       "var s, t: String; i: Integer;\nbegin\n  s := 'x';\n  for i := 1 to 24 do s := s + s;\n"
       "  for i := 1 to 250 do begin t := s; Insert(s, t, 2); end;\n  ShowMessage('finished');\nend."},
      {"JScript",
       "var s = \"x\"; for (var i = 0; i < 22; i++) s += s;\n"
       "var t; for (var j = 0; j < 250; j++) t = Uppercase(s);\nShowMessage(\"finished\");"},
  };
  // The error must come out as an ordinary run-time exception, in place of the final message.
  for (const auto& [language, text] : cases)
    EXPECT_EQ(RunTimed(language, text, std::chrono::milliseconds(200)), "raised: Execution limit exceeded") << text;
}

// Insert builds a text like a join: no larger than one a script may join.
TEST_F(SysFunctions, InsertKeepsToTheTextLimit) {
  // After 25 doublings s has 2^25 characters, and inserting it into its copy gives 2^26 =
  // 67108864, which is still allowed. One character more is refused, and the last message proves
  // that the failed Insert left t unchanged.
  CheckRuns({
      {"var s, t: String; i: Integer;\nbegin\n  s := 'x';\n  for i := 1 to 25 do s := s + s;\n  t := s;\n"
       "  Insert(s, t, 2); ShowMessage(t = s + s);\n"
       "  try Insert('y', t, 1); except ShowMessage(ExceptionClassName + ': ' + ExceptionMessage); end;\n"
       "  ShowMessage(t = s + s);\nend.",
       "True\nEOutOfMemory: Out of memory\nTrue\n"},
  });
}

TEST_F(SysFunctions, RandomComesFromTheInjectedGenerator) {
  uint32_t next = 0;
  // The generator captures next by reference, so the test can rewind it. Setting next back to 0
  // replays the same draws, and Random must then return the same number as before.
  const ScopedRandom source([&next] { return next += 0x40000000; });
  const double first = Eval("Random").AsDouble();
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 1);
  next = 0;
  EXPECT_EQ(Eval("Random").AsDouble(), first);
  EXPECT_EQ(Run("PascalScript", "begin Randomize; ShowMessage(Random < 1); end."), "True\n");
}

TEST_F(SysFunctions, ShowMessageWithoutAHookShowsNothing) {
  // The hook is shared by all scripts, and it is also the way by which Run gets its text. The
  // saved one is therefore put back after the check, or later messages would be lost as well.
  const TzkwShowMessageHook saved = zkwSetShowMessageHook(nullptr);
  EXPECT_EQ(Run("PascalScript", "begin ShowMessage('lost'); end."), "");
  zkwSetShowMessageHook(saved);
}

TEST_F(SysFunctions, EveryLanguageSeesTheSameFunctions) {
  EXPECT_EQ(Run("PascalScript", "begin ShowMessage(FormatFloat('#,##0.00', 1234.5)); end."), "1.234,50\n");
  EXPECT_EQ(Run("C++Script", "{ ShowMessage(FormatFloat(\"#,##0.00\", 1234.5)); }"), "1.234,50\n");
  EXPECT_EQ(Run("BasicScript", "ShowMessage(FormatFloat(\"#,##0.00\", 1234.5))\n"), "1.234,50\n");
  EXPECT_EQ(Run("JScript", "ShowMessage(FormatFloat(\"#,##0.00\", 1234.5));"), "1.234,50\n");
  // Inc reaches a C++Script variable by reference, so x goes from 1 to 3; Chr(33) is the
  // exclamation mark.
  EXPECT_EQ(Run("C++Script", "int x;\n{ x = 1; Inc(x, 2); ShowMessage(IntToStr(x) + Chr(33)); }"), "3!\n");
}

// Most of these variables are never used: that the program compiles is the test of their type
// names. The sum 1 + 5000000000 does not fit 32 bits, so the result also shows that a Byte and an
// Int64 are added as 64-bit numbers.
TEST_F(SysFunctions, ItsTypeNamesDeclareVariables) {
  EXPECT_EQ(Run("PascalScript",
                "var b: Byte; w: Word; c: TColor; a: TAlphaColor; d: TDateTime; t: TDate; p: Pointer; r: Real;\n"
                "    s: Single; cu: Currency; ch: Char; i: Int64; l: Longint; k: Cardinal;\n"
                "begin b := 1; i := 5000000000; d := 1.5; ch := 'x'; ShowMessage(IntToStr(b + i) + ch + "
                "FloatToStr(d)); end."),
            "5000000001x1,5\n");
}

TEST_F(SysFunctions, TheModuleStandsFirstOnce) {
  // The module list is global, so it is emptied first to make the size and order below depend on
  // this test alone.
  zkwRTTIModules()->clear();
  zkwAddRTTIModule(zkwModuleClass<TzkwRTTIModule>);
  zkwAddSysFunctions();
  zkwAddSysFunctions();
  // The second call added nothing, and the functions module stands ahead of the one that was
  // registered before it.
  ASSERT_EQ(zkwRTTIModules()->size(), 2u);
  EXPECT_EQ(zkwRTTIModules()->front(), zkwModuleClass<TzkwSysFunctions>);
  zkwRemoveSysFunctions();
  ASSERT_EQ(zkwRTTIModules()->size(), 1u);
  EXPECT_EQ(zkwRTTIModules()->front(), zkwModuleClass<TzkwRTTIModule>);
}

TEST_F(SysFunctions, NamesAParentDefinesAreNotRedefined) {
  TzkwScript parent;
  parent.AddConst("varString", "Integer", Variant(999));
  parent.AddVariable("ExceptionMessage", "String", Variant("from the parent"));
  std::unique_ptr<TzkwScript> script = std::make_unique<TzkwScript>();
  // The parent has to be set before AddRTTI, since the registration leaves out names that the
  // parent already defines. varString and ExceptionMessage thus keep the parent's values, while
  // varAny, unknown to the parent, comes from the module as 257.
  script->SetParent(&parent);
  script->SetSyntaxType("PascalScript");
  script->AddRTTI();
  script->Lines().SetText("begin ShowMessage(varString); ShowMessage(ExceptionMessage); ShowMessage(varAny); end.");
  // This script is compiled and run by hand instead of through Run, so the text collected from
  // earlier messages has to be cleared here.
  Output.clear();
  ASSERT_TRUE(script->Compile()) << script->ErrorMsg();
  script->Execute();
  EXPECT_EQ(Output, "999\nfrom the parent\n257\n");
  // A script's own function of a built-in name is a redeclaration.
  EXPECT_EQ(Run("PascalScript",
                "function IntToStr(i: Integer): String; begin Result := 'mine'; end;\n"
                "begin ShowMessage(IntToStr(1)); end."),
            "error: Identifier redeclared: 'IntToStr' at 1:18");
}

// Format, FormatFloat and FormatDateTime through scripts, against fpc with
// the same pt-BR settings.
TEST_F(SysFunctions, FormattingAgreesWithFpc) {
  // The settings in force for the scripts are written out as Pascal assignments to fs. Both sides
  // then format with the same separators, patterns and names, and a difference in the output can
  // only come from the formatting itself.
  const TFormatSettings& br = FormatSettings();
  std::string settings = "  fs := DefaultFormatSettings;\n";
  settings += "  fs.DecimalSeparator := " + test::PascalString(std::string(1, br.DecimalSeparator)) + ";\n";
  settings += "  fs.ThousandSeparator := " + test::PascalString(std::string(1, br.ThousandSeparator)) + ";\n";
  settings += "  fs.DateSeparator := " + test::PascalString(std::string(1, br.DateSeparator)) + ";\n";
  settings += "  fs.TimeSeparator := " + test::PascalString(std::string(1, br.TimeSeparator)) + ";\n";
  settings += "  fs.ShortDateFormat := " + test::PascalString(br.ShortDateFormat) + ";\n";
  settings += "  fs.LongTimeFormat := " + test::PascalString(br.LongTimeFormat) + ";\n";
  settings += "  fs.ShortTimeFormat := " + test::PascalString(br.ShortTimeFormat) + ";\n";
  // The Pascal arrays of names start at 1 and the C++ ones at 0, hence i + 1; the same holds for
  // the days below.
  for (int i = 0; i < 12; ++i) {
    settings +=
        "  fs.LongMonthNames[" + std::to_string(i + 1) + "] := " + test::PascalString(br.LongMonthNames[i]) + ";\n";
    settings +=
        "  fs.ShortMonthNames[" + std::to_string(i + 1) + "] := " + test::PascalString(br.ShortMonthNames[i]) + ";\n";
  }
  for (int i = 0; i < 7; ++i) {
    settings += "  fs.LongDayNames[" + std::to_string(i + 1) + "] := " + test::PascalString(br.LongDayNames[i]) + ";\n";
    settings +=
        "  fs.ShortDayNames[" + std::to_string(i + 1) + "] := " + test::PascalString(br.ShortDayNames[i]) + ";\n";
  }
  // Each case: the script's call, fpc's call (fs appended).
  const std::pair<const char*, const char*> cases[] = {
      {"FormatFloat('#,##0.00', 1234.5)", "FormatFloat('#,##0.00', 1234.5, fs)"},
      {"FormatFloat('0.000', -0.0005)", "FormatFloat('0.000', -0.0005, fs)"},
      {"FormatFloat('#,##0.00;(#,##0.00);zero', -98765.125)",
       "FormatFloat('#,##0.00;(#,##0.00);zero', -98765.125, fs)"},
      {"FormatFloat('0.00E+00', 123456)", "FormatFloat('0.00E+00', 123456, fs)"},
      {"FormatFloat('00000', 42)", "FormatFloat('00000', 42, fs)"},
      {"Format('%d|%5d|%-5s|', [42, 7, 'ab'])", "Format('%d|%5d|%-5s|', [42, 7, 'ab'], fs)"},
      {"Format('%.2f|%n|%.3e', [3.14159, 1234567.891, 0.000123])",
       "Format('%.2f|%n|%.3e', [3.14159, 1234567.891, 0.000123], fs)"},
      {"Format('%s tem %d itens: %.1f%%', ['Lista', 3, 99.5])",
       "Format('%s tem %d itens: %.1f%%', ['Lista', 3, 99.5], fs)"},
      {"Format('%x %8.3f', [48879, -2.5])", "Format('%x %8.3f', [48879, -2.5], fs)"},
      {"FormatDateTime('dd/mm/yyyy hh:nn:ss', EncodeDate(2024, 3, 1) + EncodeTime(13, 5, 9, 0))",
       "FormatDateTime('dd/mm/yyyy hh:nn:ss', EncodeDate(2024, 3, 1) + EncodeTime(13, 5, 9, 0), fs)"},
      {"FormatDateTime('dddd, d \"de\" mmmm \"de\" yyyy', EncodeDate(2023, 12, 25))",
       "FormatDateTime('dddd, d \"de\" mmmm \"de\" yyyy', EncodeDate(2023, 12, 25), fs)"},
      {"FormatDateTime('ddd mmm yy h:n:s.zzz', EncodeDate(1999, 7, 4) + EncodeTime(7, 8, 9, 10))",
       "FormatDateTime('ddd mmm yy h:n:s.zzz', EncodeDate(1999, 7, 4) + EncodeTime(7, 8, 9, 10), fs)"},
      {"FormatDateTime('ddddd', EncodeDate(2024, 2, 29))", "FormatDateTime('ddddd', EncodeDate(2024, 2, 29), fs)"},
  };
  std::string program =
      "program formats;\n{$mode objfpc}{$H+}\nuses SysUtils;\nvar fs: TFormatSettings;\nbegin\n" + settings;
  std::string script = "begin\n";
  // Each case adds one statement to both programs. WriteLn and ShowMessage both end their text
  // with a newline, so the two outputs can be compared as they are, in the same order.
  for (const auto& [ours, theirs] : cases) {
    program += "  WriteLn(" + std::string(theirs) + ");\n";
    script += "  ShowMessage(" + std::string(ours) + ");\n";
  }
  program += "end.\n";
  script += "end.";
  EXPECT_EQ(Run("PascalScript", script), test::RunPascal(program, "formats"));
}

}  // namespace
}  // namespace quil
