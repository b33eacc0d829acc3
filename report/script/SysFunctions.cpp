/*
 * Supplies a script with its built-in types, constants, variables, indexing helpers and functions,
 * and carries out those functions when the script calls them. The constructor registers everything
 * from the tables at the top, and each function row becomes a closure bound to one of seven
 * dispatchers. A dispatcher picks its branch by the upper-case name, reads parameters by position
 * through Caller, and hands results back as its return value or, for var parameters, through
 * SetVParam. Procedures, and names a dispatcher does not know, yield 0. The ShowMessage hook is
 * the one piece of state here that is shared by every script in the process.
 */
#include "report/script/SysFunctions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/MaskText.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "report/script/ScriptVarRec.h"
#include "report/script/detail/ScriptRun.h"

namespace quil {

namespace {

// The hook lives in a function-local static, so it is constructed on first use whatever the
// start-up order of other globals. It is returned by reference because the setter exchanges it in
// place.
TzkwShowMessageHook& ShowMessageHook() {
  static TzkwShowMessageHook hook;
  return hook;
}

// The functions in the order they are registered, each with its category
// (0 conversions, 1 dates, 2 formatting, 3 mathematics, 4 others, 5 strings)
// and its dispatcher (1 to 7).
struct TSysFunction {
  // Script source text, not C++: AddMethod receives it as is. The order of its parameters fixes
  // the indexes the dispatcher uses, so in Insert s is 0, s2 is 1 and pos is 2.
  const char* Declaration;
  // Used directly as an index into kCategories.
  int Category;
  // Counted from 1, and the constructor subtracts 1 to index its table. It must name the
  // dispatcher that really compares this function's name: Randomize belongs to 6 but Random to 7,
  // and a wrong number makes the call quietly return 0.
  int Dispatcher;
};

// The enumerators and kCategories must stay in the same order, since one indexes the other: kMath
// is 3 and selects "ctMath".
enum { kConv, kDate, kFormat, kMath, kOther, kStr };
constexpr std::string_view kCategories[] = {"ctConv", "ctDate", "ctFormat", "ctMath", "ctOther", "ctString"};

// A new row also needs a branch in its dispatcher that compares the name in upper case, and the
// count asserted below has to follow.
constexpr TSysFunction kFunctions[] = {
    {"function IntToStr(i: Integer): String", kConv, 1},
    {"function FloatToStr(e: Extended): String", kConv, 1},
    {"function DateToStr(e: Extended): String", kConv, 1},
    {"function TimeToStr(e: Extended): String", kConv, 1},
    {"function DateTimeToStr(e: Extended): String", kConv, 1},
    {"function BoolToStr(B: Boolean): string;", kConv, 1},
    {"function VarToStr(v: Variant): String", kConv, 1},
    {"function StrToInt(s: String): Integer", kConv, 1},
    {"function StrToInt64(s: String): Int64", kConv, 1},
    {"function StrToFloat(s: String): Extended", kConv, 1},
    {"function StrToDate(s: String): Extended", kConv, 1},
    {"function StrToTime(s: String): Extended", kConv, 1},
    {"function StrToDateTime(s: String): Extended", kConv, 1},
    {"function StrToBool(const S: string): Boolean;", kConv, 1},
    {"function Format(Fmt: String; Args: array): String", kFormat, 2},
    {"function FormatFloat(Fmt: String; Value: Extended): String", kFormat, 2},
    {"function FormatDateTime(Fmt: String; DateTime: TDateTime): String", kFormat, 2},
    {"function FormatMaskText(EditMask: string; Value: string): string", kFormat, 2},
    {"function EncodeDate(Year, Month, Day: Word): TDateTime", kDate, 3},
    {"procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)", kDate, 3},
    {"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", kDate, 3},
    {"procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)", kDate, 3},
    {"function Date: TDateTime", kDate, 3},
    {"function Time: TDateTime", kDate, 3},
    {"function Now: TDateTime", kDate, 3},
    {"function DayOfWeek(aDate: TDateTime): Integer", kDate, 3},
    {"function IsLeapYear(Year: Word): Boolean", kDate, 3},
    {"function DaysInMonth(nYear, nMonth: Integer): Integer", kDate, 3},
    {"function Length(s: Variant): Integer", kStr, 4},
    {"function Copy(s: String; from, count: Integer): String", kStr, 4},
    {"function Pos(substr, s: String): Integer", kStr, 4},
    {"procedure Delete(var s: String; from, count: Integer)", kStr, 4},
    {"procedure DeleteStr(var s: String; from, count: Integer)", kStr, 4},
    {"procedure Insert(s: String; var s2: String; pos: Integer)", kStr, 4},
    {"function Uppercase(s: String): String", kStr, 4},
    {"function Lowercase(s: String): String", kStr, 4},
    {"function Trim(s: String): String", kStr, 4},
    {"function NameCase(s: String): String", kStr, 4},
    {"function CompareText(s, s1: String): Integer", kStr, 4},
    {"function Chr(i: Integer): Char", kStr, 4},
    {"function Ord(ch: Char): Integer", kStr, 4},
    {"procedure SetLength(var S: Variant; L: Integer)", kStr, 4},
    {"function Round(e: Extended): Integer", kMath, 5},
    {"function Trunc(e: Extended): Integer", kMath, 5},
    {"function Int(e: Extended): Integer", kMath, 5},
    {"function Frac(X: Extended): Extended", kMath, 5},
    {"function Sqrt(e: Extended): Extended", kMath, 5},
    {"function Abs(e: Extended): Extended", kMath, 5},
    {"function Sin(e: Extended): Extended", kMath, 5},
    {"function Cos(e: Extended): Extended", kMath, 5},
    {"function ArcTan(X: Extended): Extended", kMath, 5},
    {"function Tan(X: Extended): Extended", kMath, 5},
    {"function Exp(X: Extended): Extended", kMath, 5},
    {"function Ln(X: Extended): Extended", kMath, 5},
    {"function Pi: Extended", kMath, 5},
    {"procedure Inc(var i: Integer; incr: Integer = 1)", kOther, 6},
    {"procedure Dec(var i: Integer; decr: Integer = 1)", kOther, 6},
    {"procedure RaiseException(Param: String)", kOther, 6},
    {"procedure ShowMessage(Msg: Variant)", kOther, 6},
    {"procedure Randomize", kOther, 6},
    {"function Random: Extended", kOther, 7},
    {"function ValidInt(cInt: String): Boolean", kOther, 7},
    {"function ValidFloat(cFlt: String): Boolean", kOther, 7},
    {"function ValidDate(cDate: String): Boolean", kOther, 7},
    {"function ExtractFilePath(const FileName: string): string;", kOther, 7},
    {"function VarArrayCreate(Bounds: Array; Typ: Integer): Variant", kOther, 7},
    {"function VarType(V: Variant): Integer", kOther, 7},
};
// Catches a row lost or added by accident: 14 conversions, 4 formatting, 10 dates, 14 strings, 13
// mathematics and 12 others make 67.
static_assert(std::size(kFunctions) == 67);

// Registered as Integer constants, so a script can compare them with the result of VarType or pass
// them as the element type to VarArrayCreate.
constexpr std::pair<const char*, int> kVarTypeCodes[] = {
    {"varEmpty", 0},    {"varNull", 1},     {"varSmallint", 2},    {"varInteger", 3},  {"varSingle", 4},
    {"varDouble", 5},   {"varCurrency", 6}, {"varDate", 7},        {"varOleStr", 8},   {"varDispatch", 9},
    {"varError", 10},   {"varBoolean", 11}, {"varVariant", 12},    {"varUnknown", 13}, {"varShortInt", 16},
    {"varByte", 17},    {"varWord", 18},    {"varLongWord", 19},   {"varInt64", 20},   {"varStrArg", 72},
    {"varString", 256}, {"varAny", 257},    {"varTypeMask", 4095}, {"varArray", 8192}, {"varByRef", 16384},
};

// Many names share one kind: Byte, Word and Cardinal are all fvtInt, so the kind alone does not
// keep their narrower ranges. Int64 has a kind of its own, while Currency and the date types are
// plain fvtFloat.
constexpr std::pair<const char*, TzkwVarType> kTypeNames[] = {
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

// --- Numbers ------------------------------------------------------------------------------

[[noreturn]] void InvalidOp() { throw EInvalidOp(std::string(SInvalidOp)); }

// A result that left the numbers: NaN is an invalid operation, an infinity
// an overflow.
double Checked(double value) {
  // The square root of -1 arrives here as NaN and becomes an invalid operation.
  if (std::isnan(value)) InvalidOp();
  if (std::isinf(value)) throw EOverflow("Floating point overflow");
  return value;
}

// A whole number that must fit 32 bits: beyond, the overflow error.
int ToInteger(double whole) {
  // This test has to come first. NaN compares false with both limits below, so it would slip
  // through to the cast, whose result is then undefined. An infinity is also reported as an
  // invalid operation here, not as an overflow.
  if (!std::isfinite(whole)) InvalidOp();
  // Both limits are exact as doubles and are themselves allowed: 2147483647 passes and 2147483648
  // throws.
  if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
    throw EIntOverflow("Integer overflow");
  // The cast drops no fraction, because the callers pass a value already rounded or truncated.
  return static_cast<int>(whole);
}

// --- Strings ------------------------------------------------------------------------------

std::string NameCase(std::string_view text) {
  // Everything is lowered first so that only the initials end up raised, and the work is done on
  // whole characters so that an index never lands inside a UTF-8 sequence. Only a space starts a
  // new word: "NEW york-city" becomes "New York-city".
  std::u32string chars = Utf8ToU32(AnsiLowerCase(text));
  for (size_t i = 0; i < chars.size(); ++i)
    if (i == 0 || chars[i - 1] == U' ') chars[i] = AnsiUpperChar(chars[i]);
  return U32ToUtf8(chars);
}

std::string Chr(int code) {
  // The surrogate range has no UTF-8 encoding of its own, so it is refused although it lies within
  // the limits. Its neighbours 0xD7FF and 0xE000 are accepted.
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (code < 0 || code > 0x10FFFF || surrogate) throw EConvertError(Format("%d is not a valid character code", {code}));
  return CharToUtf8(static_cast<char32_t>(code));
}

// Gives the code of the first character and ignores the rest of the text. Empty text has no such
// character and raises a conversion error instead of returning 0.
int Ord(std::string_view text) {
  if (text.empty()) throw EConvertError("An empty string has no character code");
  return static_cast<int>(CharAt(text, 1));
}

// Text cut or extended (with U+0000) to a number of characters, under the
// text code it had. A text longer than an array may be is refused before its
// memory is asked for.
Variant WithLength(const Variant& text, int length) {
  if (length > kMaxVarArrayElements) throw EOutOfMemory(std::string(SOutOfMemory));
  // Lengths count characters, not bytes, so the text is widened before it is resized and a cut
  // cannot split a multi-byte character. "añb" cut to 2 becomes "añ", which is three bytes.
  std::u32string chars = Utf8ToU32(text.RawText());
  // A negative length counts as 0 and gives empty text; cast to size_t without the clamp it would
  // become an enormous size.
  chars.resize(static_cast<size_t>(std::max(length, 0)), U'\0');
  return Variant::FromText(U32ToUtf8(chars), VarType(text));
}

// Keeps the trailing slash: "/a/b.txt" gives "/a/", while "b.txt" gives empty text. Only the
// forward slash separates folders.
std::string ExtractFilePath(std::string_view fileName) {
  const size_t slash = fileName.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(fileName.substr(0, slash + 1));
}

// Both bounds are inclusive, hence the 1: bounds 0 and 4 make 5 elements. Only the first dimension
// is counted.
int ArrayLength(const Variant& array) { return VarArrayHighBound(array, 1) - VarArrayLowBound(array, 1) + 1; }

// Copies the script's bounds into a plain vector, in order, for the runtime's VarArrayCreate,
// which takes a low and a high bound for each dimension: [0, 9] asks for ten elements. Bounds that
// are no array leave the vector empty, and the runtime decides what to do with that.
Variant ArrayOfBounds(const Variant& bounds, int elementType) {
  std::vector<int> pairs;
  if (VarIsArray(bounds))
    for (int i = VarArrayLowBound(bounds, 1); i <= VarArrayHighBound(bounds, 1); ++i)
      pairs.push_back(VarArrayGet(bounds, {i}).AsInteger());
  return VarArrayCreate(pairs, static_cast<TVarType>(elementType));
}

}  // namespace

TzkwSysFunctions::TzkwSysFunctions(TzkwScript* AScript) : TzkwRTTIModule(AScript) {
  TzkwScript& s = *Script;
  // The types go in first because the constants, variables and declarations registered after them
  // refer to them by name.
  for (const auto& [name, kind] : kTypeNames) s.AddType(name, kind);

  s.AddConst("True", "Boolean", Variant(true));
  s.AddConst("False", "Boolean", Variant(false));
  // nil is a Variant holding the integer 0, whereas Null on the next line is the real null value,
  // so the two are not interchangeable.
  s.AddConst("nil", "Variant", Variant(0));
  s.AddConst("Null", "Variant", Null());

  // Both helpers are handed to the script as raw pointers. This module keeps no copy of them and
  // does not free them.
  s.Add("__StringHelper", new TzkwStringHelper);
  s.Add("__ArrayHelper", new TzkwArrayHelper("__ArrayHelper", -1, fvtVariant, "Variant"));

  // Both variables start as empty text, so a script that reads them before any exception still
  // gets a string.
  s.AddVariable("ExceptionClassName", "String", Variant(std::string()));
  s.AddVariable("ExceptionMessage", "String", Variant(std::string()));

  using TDispatcher = Variant (TzkwSysFunctions::*)(const std::string&, TzkwMethodHelper&);
  // The position is the dispatcher number less one, so this order must match the numbers in
  // kFunctions.
  constexpr TDispatcher dispatchers[] = {&TzkwSysFunctions::CallMethod1, &TzkwSysFunctions::CallMethod2,
                                         &TzkwSysFunctions::CallMethod3, &TzkwSysFunctions::CallMethod4,
                                         &TzkwSysFunctions::CallMethod5, &TzkwSysFunctions::CallMethod6,
                                         &TzkwSysFunctions::CallMethod7};
  for (const TSysFunction& f : kFunctions) {
    const TDispatcher dispatcher = dispatchers[f.Dispatcher - 1];
    // The closure holds this, so the module has to outlive the methods it registers. The
    // dispatcher is captured by value because it is local to one turn of the loop. The object and
    // class arguments are ignored, since these functions belong to no class.
    s.AddMethod(
        f.Declaration,
        [this, dispatcher](TObject*, const TClassInfo*, const std::string& Name, TzkwMethodHelper& Caller) {
          return (this->*dispatcher)(Name, Caller);
        },
        kCategories[f.Category]);
  }

  for (const auto& [name, code] : kVarTypeCodes) s.AddConst(name, "Integer", Variant(code));
}

// Conversions.
Variant TzkwSysFunctions::CallMethod1(const std::string& MethodName, TzkwMethodHelper& Caller) {
  // Every conversion takes exactly one parameter, so it can be read before the name is known.
  const Variant arg = Caller.GetVParam(0);
  if (MethodName == "INTTOSTR") return Variant(IntToStr(arg.AsInt64()));
  if (MethodName == "FLOATTOSTR") return Variant(FloatToStr(arg.AsDouble()));
  if (MethodName == "DATETOSTR") return Variant(DateToStr(arg.AsDouble()));
  if (MethodName == "TIMETOSTR") return Variant(TimeToStr(arg.AsDouble()));
  if (MethodName == "DATETIMETOSTR") return Variant(DateTimeToStr(arg.AsDouble()));
  // True is written as "-1" and false as "0", not as words.
  if (MethodName == "BOOLTOSTR") return Variant(std::string(arg.AsBoolean() ? "-1" : "0"));
  if (MethodName == "VARTOSTR") return Variant(VarToStr(arg));
  if (MethodName == "STRTOINT") return Variant(StrToInt(arg.AsString()));
  // The 64-bit integer type may be long on some platforms, which is distinct from long long; the
  // cast settles which Variant constructor is used.
  if (MethodName == "STRTOINT64") return Variant(static_cast<long long>(StrToInt64(arg.AsString())));
  if (MethodName == "STRTOFLOAT") return Variant(StrToFloat(arg.AsString()));
  if (MethodName == "STRTODATE") return Variant(StrToDate(arg.AsString()));
  if (MethodName == "STRTOTIME") return Variant(StrToTime(arg.AsString()));
  if (MethodName == "STRTODATETIME") return Variant(StrToDateTime(arg.AsString()));
  // The argument is turned into text first and that text is then converted as a Variant, so the
  // spellings accepted are those of the Variant's own text-to-boolean conversion.
  if (MethodName == "STRTOBOOL") return Variant(Variant(arg.AsString()).AsBoolean());
  return Variant(0);
}

// Formatting.
Variant TzkwSysFunctions::CallMethod2(const std::string& MethodName, TzkwMethodHelper& Caller) {
  // All four functions take their pattern as the first parameter.
  const std::string format = Caller.GetVParam(0).AsString();
  if (MethodName == "FORMAT") {
    // The records and the argument list built over them are named locals, so both stay alive until
    // Format has returned.
    TzkwVarRecs args;
    VariantToVarRec(Caller.GetVParam(1), args);
    const TzkwFormatArgs formatArgs(args);
    return Variant(Format(format, formatArgs.Args()));
  }
  if (MethodName == "FORMATFLOAT") return Variant(FormatFloat(format, Caller.GetVParam(1).AsDouble() * 1.0));
  if (MethodName == "FORMATDATETIME") return Variant(FormatDateTime(format, Caller.GetVParam(1).AsDouble()));
  if (MethodName == "FORMATMASKTEXT") return Variant(FormatMaskText(format, Caller.GetVParam(1).AsString()));
  return Variant(0);
}

// Dates.
Variant TzkwSysFunctions::CallMethod3(const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto integer = [&Caller](int i) { return Caller.GetVParam(i).AsInteger(); };
  // FromDate, rather than a plain Variant of the number, marks the result as a date; ValidDate
  // below tests for that type.
  if (MethodName == "ENCODEDATE") return Variant::FromDate(EncodeDate(integer(0), integer(1), integer(2)));
  if (MethodName == "DECODEDATE") {
    // Left unset because DecodeDate fills all three before they are read. They are widened to int
    // on the way back, as a script's Word is an ordinary integer. Index 0 is the date itself, so
    // the outputs start at 1.
    uint16_t year, month, day;
    DecodeDate(Caller.GetVParam(0).AsDouble(), year, month, day);
    Caller.SetVParam(1, Variant(static_cast<int>(year)));
    Caller.SetVParam(2, Variant(static_cast<int>(month)));
    Caller.SetVParam(3, Variant(static_cast<int>(day)));
    return Variant(0);
  }
  if (MethodName == "ENCODETIME") return Variant::FromDate(EncodeTime(integer(0), integer(1), integer(2), integer(3)));
  // Works as DecodeDate does, with four outputs: a time of 0.75, three quarters of a day, writes
  // back 18, 0, 0 and 0.
  if (MethodName == "DECODETIME") {
    uint16_t hour, min, sec, msec;
    DecodeTime(Caller.GetVParam(0).AsDouble(), hour, min, sec, msec);
    Caller.SetVParam(1, Variant(static_cast<int>(hour)));
    Caller.SetVParam(2, Variant(static_cast<int>(min)));
    Caller.SetVParam(3, Variant(static_cast<int>(sec)));
    Caller.SetVParam(4, Variant(static_cast<int>(msec)));
    return Variant(0);
  }
  if (MethodName == "DATE") return Variant::FromDate(Date());
  if (MethodName == "TIME") return Variant::FromDate(Time());
  if (MethodName == "NOW") return Variant::FromDate(Now());
  if (MethodName == "DAYOFWEEK") return Variant(DayOfWeek(Caller.GetVParam(0).AsDouble()));
  if (MethodName == "ISLEAPYEAR") return Variant(IsLeapYear(integer(0)));
  if (MethodName == "DAYSINMONTH") return Variant(DaysInAMonth(integer(0), integer(1)));
  return Variant(0);
}

// Strings.
Variant TzkwSysFunctions::CallMethod4(const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto text = [&Caller](int i) { return Caller.GetVParam(i).AsString(); };
  auto integer = [&Caller](int i) { return Caller.GetVParam(i).AsInteger(); };
  if (MethodName == "LENGTH") {
    const Variant value = Caller.GetVParam(0);
    // An array gives its element count; anything else is measured as text, so the number 1234 has
    // length 4.
    return Variant(VarIsArray(value) ? ArrayLength(value) : Length(VarToStr(value)));
  }
  if (MethodName == "COPY") return Variant(Copy(text(0), integer(1), integer(2)));
  if (MethodName == "POS") return Variant(Pos(text(0), text(1)));
  // Two names for one operation. The text is edited in a local copy, and the script's variable
  // changes only when the copy is written back, so an error in between leaves it as it was.
  if (MethodName == "DELETE" || MethodName == "DELETESTR") {
    std::string s = text(0);
    Delete(s, integer(1), integer(2));
    Caller.SetVParam(0, Variant(std::move(s)));
    return Variant(0);
  }
  if (MethodName == "INSERT") {
    const std::string s = text(0);
    std::string s2 = text(1);
    // Receives the size in bytes that the joined text will have, before Insert builds it. The
    // insert position, by contrast, counts characters.
    detail::BeforeText(s.size() + s2.size());
    Insert(s, s2, integer(2));
    // The result goes to index 1, because the variable to change is the second parameter and the
    // inserted text the first.
    Caller.SetVParam(1, Variant(std::move(s2)));
    return Variant(0);
  }
  if (MethodName == "UPPERCASE") return Variant(AnsiUpperCase(text(0)));
  if (MethodName == "LOWERCASE") return Variant(AnsiLowerCase(text(0)));
  if (MethodName == "TRIM") return Variant(Trim(text(0)));
  if (MethodName == "NAMECASE") return Variant(NameCase(text(0)));
  if (MethodName == "COMPARETEXT") return Variant(AnsiCompareText(text(0), text(1)));
  if (MethodName == "CHR") return Variant(Chr(integer(0)));
  if (MethodName == "ORD") return Variant(Ord(text(0)));
  if (MethodName == "SETLENGTH") {
    Variant value = Caller.GetVParam(0);
    const int length = integer(1);
    // Text is cut or padded by characters; every other value is treated as an array and goes to
    // the redimensioning below.
    if (VarIsStr(value)) {
      value = WithLength(value, length);
    } else {
      // The upper bound L - 1 must be an integer.
      if (length == std::numeric_limits<int>::min()) throw EVariantArrayCreateError(std::string(SVarArrayCreate));
      // The runtime takes an upper bound, not a count: with a lower bound of 0, a length of 5
      // means an upper bound of 4.
      VarArrayRedim(value, length - 1);
    }
    Caller.SetVParam(0, value);
    return Variant(0);
  }
  return Variant(0);
}

// Mathematics.
Variant TzkwSysFunctions::CallMethod5(const std::string& MethodName, TzkwMethodHelper& Caller) {
  // Answered before the parameter is read, because Pi has none.
  if (MethodName == "PI") return Variant(3.1415926535897932385);
  const double x = Caller.GetVParam(0).AsDouble();
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  if (MethodName == "ROUND") return Variant(ToInteger(std::nearbyint(x)));
  if (MethodName == "TRUNC") return Variant(ToInteger(std::trunc(x)));
  // Unlike Trunc, this hands back a double and has no 32-bit limit: 3000000000 passes here but
  // overflows in Trunc.
  if (MethodName == "INT") return Variant(Checked(std::trunc(x)));
  // The fraction keeps the sign, so -1.25 gives -0.25. An infinity minus itself is NaN and raises
  // the invalid operation.
  if (MethodName == "FRAC") return Variant(Checked(x - std::trunc(x)));
  if (MethodName == "SQRT") return Variant(Checked(std::sqrt(x)));
  if (MethodName == "ABS") return Variant(std::fabs(x));
  if (MethodName == "SIN") return Variant(Checked(std::sin(x)));
  if (MethodName == "COS") return Variant(Checked(std::cos(x)));
  // The arc tangent lies within half of Pi either side of zero, so it cannot overflow and is
  // returned unchecked.
  if (MethodName == "ARCTAN") return Variant(std::atan(x));
  // Pi / 2 is not exact as a double, so its cosine is tiny but not zero: Tan there gives a huge
  // number rather than an overflow.
  if (MethodName == "TAN") return Variant(Checked(std::sin(x) / std::cos(x)));
  // The largest double is near 1.8e308, so an argument of 710 already overflows.
  if (MethodName == "EXP") return Variant(Checked(std::exp(x)));
  if (MethodName == "LN") {
    // Zero is caught separately, because its logarithm is minus infinity and would be reported as
    // an overflow. A negative argument gives NaN and ends as an invalid operation.
    if (x == 0) throw EZeroDivide(std::string(SZeroDivide));
    return Variant(Checked(std::log(x)));
  }
  return Variant(0);
}

// The procedures of the other category.
Variant TzkwSysFunctions::CallMethod6(const std::string& MethodName, TzkwMethodHelper& Caller) {
  if (MethodName == "INC") {
    // The sum is made by the Variant operator, so the operands' own types decide the result's
    // type. The step can be read without a test because its declaration gives it the default 1.
    Caller.SetVParam(0, Caller.GetVParam(0) + Caller.GetVParam(1));
  } else if (MethodName == "DEC") {
    Caller.SetVParam(0, Caller.GetVParam(0) - Caller.GetVParam(1));
  } else if (MethodName == "RAISEEXCEPTION") {
    // Raises the base Exception class with the script's text, so this branch never reaches the
    // return below.
    throw Exception(Caller.GetVParam(0).AsString());
  } else if (MethodName == "SHOWMESSAGE") {
    // The text is made before the hook is looked at, so a value that cannot be converted fails the
    // same way with or without a hook.
    const std::string text = VarToStr(Caller.GetVParam(0));
    // The hook is called through a reference to the shared one, so it should not replace itself
    // while it runs.
    if (const TzkwShowMessageHook& hook = ShowMessageHook()) hook(text);
  } else if (MethodName == "RANDOMIZE") {
    Randomize();
  }
  return Variant(0);
}

// The functions of the other category.
Variant TzkwSysFunctions::CallMethod7(const std::string& MethodName, TzkwMethodHelper& Caller) {
  if (MethodName == "RANDOM") return Variant(Random());
  if (MethodName == "VALIDINT") {
    // Only whether the text parses matters; the parsed number is thrown away, as in the two checks
    // that follow.
    int value;
    return Variant(TryStrToInt(VarToStr(Caller.GetVParam(0)), value));
  }
  if (MethodName == "VALIDFLOAT") {
    double value;
    return Variant(TryStrToFloat(VarToStr(Caller.GetVParam(0)), value));
  }
  if (MethodName == "VALIDDATE") {
    const Variant arg = Caller.GetVParam(0);
    // A date value is first written as a date alone, in the form the parser reads under the same
    // settings, so its time of day plays no part in the test.
    const std::string text = VarType(arg) == varDate ? DateToStr(arg.AsDateTime()) : VarToStr(arg);
    TDateTime value;
    return Variant(TryStrToDate(text, value));
  }
  if (MethodName == "EXTRACTFILEPATH") return Variant(ExtractFilePath(Caller.GetVParam(0).AsString()));
  if (MethodName == "VARARRAYCREATE") return ArrayOfBounds(Caller.GetVParam(0), Caller.GetVParam(1).AsInteger());
  // Returned as a plain integer so that it compares with the registered codes, such as varDouble,
  // which is 5.
  if (MethodName == "VARTYPE") return Variant(static_cast<int>(VarType(Caller.GetVParam(0))));
  return Variant(0);
}

TzkwShowMessageHook zkwSetShowMessageHook(TzkwShowMessageHook Hook) {
  // Returning the old hook lets a caller install its own for a while and then put the former one
  // back. An empty hook silences ShowMessage.
  return std::exchange(ShowMessageHook(), std::move(Hook));
}

void zkwAddSysFunctions() {
  std::vector<TzkwRTTIModuleClass>* modules = zkwRTTIModules();
  // The address of this template instance identifies the module, both in the search here and in
  // the removal below.
  const TzkwRTTIModuleClass module = zkwModuleClass<TzkwSysFunctions>;
  // A repeated call finds the module already listed and changes nothing; without a module list
  // there is nothing to do.
  if (!modules || std::find(modules->begin(), modules->end(), module) != modules->end()) return;
  // Inserted at the front, not appended, so the module precedes those already registered, whose
  // declarations may use the basic type names it supplies.
  modules->insert(modules->begin(), module);
}

void zkwRemoveSysFunctions() { zkwRemoveRTTIModule(zkwModuleClass<TzkwSysFunctions>); }

}  // namespace quil
