// The script tools: type rules, literal conversion, method declarations,
// positions, and script values as formatting arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/StringList.h"
#include "report/script/ScriptTools.h"
#include "report/script/ScriptVarRec.h"
#include "tests/common/Errors.h"
#include "tests/report/script/ScriptHostDouble.h"

namespace quil {
namespace {

// A fresh fixture object is built for each test, so every test starts with the same Host. The
// functions under test receive that Host and ask it what a name means: which kind a type name
// stands for, which value a constant has, and from which classes a class descends.
class ScriptTools : public ::testing::Test {
protected:
  ScriptTools() {
    Host.AddItem("Integer", fvtInt, "Integer");
    Host.AddItem("String", fvtString, "String");
    Host.AddItem("Variant", fvtVariant, "Variant");
    Host.AddItem("Extended", fvtFloat, "Extended");
    // The only registered name here that is a constant with a value. ParseMethodSyntax looks it up
    // when a default is an identifier, and the group declaration below expects 255 from it.
    Host.AddItem("clRed", fvtInt, "TColor", Variant(255));
    // Each list is the ancestry as names, starting with the class itself and ending at the root.
    // TypesCompatible can only accept a class for an ancestor that appears in this list.
    Host.AddClass("TObject", {"TObject"});
    Host.AddClass("TControl", {"TControl", "TComponent", "TObject"});
    // TComponent stands between TControl and TObject but is not bound.
    Host.AddClass("TButton", {"TButton", "TControl", "TComponent", "TObject"});
  }

  test::TScriptHostDouble Host;
};

// The relation is not symmetric, so each pair is tried in both directions. An fvtEnum goes where
// an fvtInt64 is expected, but an fvtInt64 is refused where an fvtFloat is expected although the
// float accepts fvtInt. fvtVariant accepts every kind listed, and fvtConstructor accepts none, not
// even itself.
TEST_F(ScriptTools, TypesCompatibleFollowsTheTable) {
  // The position in this array is both the row and the column of the table, so a new kind needs a
  // row and a column at the same place.
  const TzkwVarType all[] = {fvtInt,   fvtBool,    fvtFloat, fvtChar,        fvtString, fvtClass,
                             fvtArray, fvtVariant, fvtEnum,  fvtConstructor, fvtInt64};
  // Expected (rows) against given (columns) in the order above; classes and
  // enumerations of the same name.
  const char* const table[] = {
      //  I B F C S K A V E N 6
      "1 0 1 0 0 0 0 1 1 0 1",  // fvtInt
      "0 1 0 0 0 0 0 1 0 0 0",  // fvtBool
      "1 0 1 0 0 0 0 1 0 0 0",  // fvtFloat
      "0 0 0 1 1 0 0 1 0 0 0",  // fvtChar
      "0 0 0 1 1 0 0 1 0 0 0",  // fvtString
      "0 0 0 0 0 1 0 1 0 0 0",  // fvtClass
      "0 0 0 0 0 0 1 1 0 0 0",  // fvtArray
      "1 1 1 1 1 1 1 1 1 1 1",  // fvtVariant
      "1 0 0 0 0 0 0 1 1 0 1",  // fvtEnum
      "0 0 0 0 0 0 0 0 0 0 0",  // fvtConstructor
      "1 0 1 0 0 0 0 1 1 0 1",  // fvtInt64
  };
  for (size_t i = 0; i < std::size(all); ++i) {
    for (size_t j = 0; j < std::size(all); ++j) {
      // A blank follows each digit, so column j stands at character 2 * j. In row 0, column 2
      // (fvtFloat for fvtInt) is character 4, a '1'.
      const bool expected = table[i][2 * j] == '1';
      // Class pairs use a name the Host knows, because an unbound class is refused even against
      // itself. The other kinds get "TAlign" against "talign", so the enumeration cell also proves
      // that names are compared without regard to case.
      const TzkwTypeRec t1{all[i], all[i] == fvtClass ? "TButton" : "TAlign"};
      const TzkwTypeRec t2{all[j], all[j] == fvtClass ? "TButton" : "talign"};
      EXPECT_EQ(TypesCompatible(t1, t2, Host), expected) << i << " " << j;
    }
  }
  EXPECT_FALSE(TypesCompatible({fvtEnum, "TAlign"}, {fvtEnum, "TAnchor"}, Host));
  // A descendant is accepted for its ancestor: the list of TButton contains TControl and TObject.
  // The reverse fails below because the list of TControl has no TButton.
  EXPECT_TRUE(TypesCompatible({fvtClass, "TControl"}, {fvtClass, "TButton"}, Host));
  EXPECT_TRUE(TypesCompatible({fvtClass, "TObject"}, {fvtClass, "TButton"}, Host));
  EXPECT_FALSE(TypesCompatible({fvtClass, "TButton"}, {fvtClass, "TControl"}, Host));
  EXPECT_FALSE(TypesCompatible({fvtClass, "TControl"}, {fvtClass, "TUnknown"}, Host));
  EXPECT_FALSE(TypesCompatible({fvtClass, "Integer"}, {fvtClass, "Integer"}, Host));  // not a class
  // The same answer as the table's cell, now with empty names: for simple kinds the name plays no
  // part.
  EXPECT_FALSE(TypesCompatible({fvtFloat, ""}, {fvtInt64, ""}, Host));
}

// AssignCompatible is stricter than TypesCompatible: the table above lets a float stand where an
// integer is expected, while an assignment refuses it.
TEST_F(ScriptTools, AFloatNeverGoesIntoAnIntegerVariable) {
  EXPECT_FALSE(AssignCompatible({fvtInt, ""}, {fvtFloat, ""}, Host));
  EXPECT_FALSE(AssignCompatible({fvtInt64, ""}, {fvtFloat, ""}, Host));
  EXPECT_TRUE(AssignCompatible({fvtFloat, ""}, {fvtInt, ""}, Host));
  // Only types are passed, no values, so an Int64 is accepted for an Integer variable whatever
  // number it will hold at run time.
  EXPECT_TRUE(AssignCompatible({fvtInt, ""}, {fvtInt64, ""}, Host));
  EXPECT_TRUE(AssignCompatible({fvtVariant, ""}, {fvtFloat, ""}, Host));
  EXPECT_FALSE(AssignCompatible({fvtString, ""}, {fvtInt, ""}, Host));
}

// The name is looked up without regard to case. A name the Host does not know, the empty one
// included, comes back as fvtClass, so that answer alone does not prove that a class exists.
TEST_F(ScriptTools, StrToVarTypeAsksTheScript) {
  EXPECT_EQ(StrToVarType("integer", Host), fvtInt);
  EXPECT_EQ(StrToVarType("TButton", Host), fvtClass);
  EXPECT_EQ(StrToVarType("Unknown", Host), fvtClass);
  EXPECT_EQ(StrToVarType("", Host), fvtClass);
}

// Type is checked beside Value because the text cannot tell a varInteger from a varInt64 holding
// the same number.
struct TLiteralCase {
  const char* Text;
  TVarType Type;
  const char* Value;  // as VarToStr gives it under en-US
};

TEST_F(ScriptTools, ParserStringToVariant) {
  // The rows sit on the edges where the type changes. 2147483647 is the last varInteger and the
  // next number is a varInt64; 9223372036854775808 no longer fits 64 signed bits and becomes a
  // varDouble. Sixteen hexadecimal F digits set every bit, which is -1, and -1 fits a varInteger
  // again.
  const TLiteralCase cases[] = {
      {"'abc'", varUString, "abc"},
      {"''", varUString, ""},
      {"'it's'", varUString, "it's"},
      {"0", varInteger, "0"},
      {"2147483647", varInteger, "2147483647"},
      {"2147483648", varInt64, "2147483648"},
      {"$FF", varInteger, "255"},
      {"$7FFFFFFF", varInteger, "2147483647"},
      {"$FFFFFFFF", varInt64, "4294967295"},
      // All 64 bits, not the low 32 of them.
      {"$8000000000000000", varInt64, "-9223372036854775808"},
      {"$FFFFFFFFFFFFFFFF", varInteger, "-1"},
      {"-5", varInteger, "-5"},
      {"-2147483648", varInteger, "-2147483648"},
      {"-2147483649", varInt64, "-2147483649"},
      {"1.5", varDouble, "1.5"},
      {"-1.5", varDouble, "-1.5"},
      {"1e5", varDouble, "100000"},
      {"2.5E-3", varDouble, "0.0025"},
      {"9223372036854775808", varDouble, "9.22337203685478E18"},
  };
  // Literals belong to the script language, not to the locale: "1.5" must be read with a point
  // even under pt-BR, where the decimal separator is a comma.
  for (const TFormatSettings& settings : {TFormatSettings::PtBR(), TFormatSettings::EnUS()}) {
    ScopedFormatSettings scope(settings);
    for (const TLiteralCase& c : cases) {
      const Variant v = ParserStringToVariant(c.Text);
      EXPECT_EQ(VarType(v), c.Type) << c.Text;
      // Opened only after the literal has been read, so that en-US governs the comparison text and
      // not the parsing. It ends with the iteration, and the next literal is read under the outer
      // settings again.
      ScopedFormatSettings en(TFormatSettings::EnUS());
      EXPECT_EQ(VarToStr(v), c.Value) << c.Text;
    }
  }
  // No text at all gives Null, unlike the quoted '' above, which gives an empty string.
  EXPECT_TRUE(VarIsNull(ParserStringToVariant("")));
  EXPECT_THROW(ParserStringToVariant("$1F.5"), EConvertError);
}

TEST_F(ScriptTools, ParseMethodSyntax) {
  const TzkwMethodPrototype inc = ParseMethodSyntax("procedure Inc(var i: Integer; incr: Integer = 1)", Host);
  EXPECT_EQ(inc.Name, "Inc");
  EXPECT_FALSE(inc.IsFunction);
  EXPECT_FALSE(inc.IsMacro);
  // A procedure has no result, which shows as an empty type name beside IsFunction being false.
  EXPECT_EQ(inc.TypeName, "");
  ASSERT_EQ(inc.Params.size(), 2u);
  EXPECT_EQ(inc.Params[0].Name, "i");
  EXPECT_TRUE(inc.Params[0].IsVarParam);
  EXPECT_FALSE(inc.Params[0].IsOptional);
  EXPECT_EQ(inc.Params[0].Typ, fvtInt);
  EXPECT_EQ(inc.Params[0].TypeName, "Integer");
  EXPECT_EQ(inc.Params[1].Name, "incr");
  EXPECT_FALSE(inc.Params[1].IsVarParam);
  EXPECT_TRUE(inc.Params[1].IsOptional);
  // The default goes through the same typing as a literal: "1" fits 32 bits and becomes a
  // varInteger.
  EXPECT_EQ(VarType(inc.Params[1].DefValue), varInteger);
  EXPECT_EQ(inc.Params[1].DefValue.AsInteger(), 1);

  const TzkwMethodPrototype copy = ParseMethodSyntax("function Copy(s: String; from, count: Integer): String", Host);
  EXPECT_EQ(copy.Name, "Copy");
  EXPECT_TRUE(copy.IsFunction);
  EXPECT_EQ(copy.TypeName, "String");
  EXPECT_EQ(copy.Typ, fvtString);
  // Names that share one type become separate parameters, so "from, count" makes two of the three.
  // The assertion ends the test here if the count is wrong, before the indexing below.
  ASSERT_EQ(copy.Params.size(), 3u);
  EXPECT_EQ(copy.Params[1].Name, "from");
  EXPECT_EQ(copy.Params[2].Name, "count");
  EXPECT_EQ(copy.Params[2].Typ, fvtInt);
  for (const TzkwParamPrototype& p : copy.Params) {
    EXPECT_FALSE(p.IsOptional);
    EXPECT_TRUE(VarIsNull(p.DefValue));
  }

  // The MACRO prefix is joined to the keyword without a blank. It sets IsMacro and leaves the rest
  // of the declaration to be read as usual; the missing parentheses simply mean no parameters.
  const TzkwMethodPrototype macro = ParseMethodSyntax("MACROfunction Now: Extended", Host);
  EXPECT_TRUE(macro.IsMacro);
  EXPECT_TRUE(macro.IsFunction);
  EXPECT_EQ(macro.Name, "Now");
  EXPECT_EQ(macro.Typ, fvtFloat);
  EXPECT_TRUE(macro.Params.empty());

  // Only the last name of a group carries the default; const is skipped.
  const TzkwMethodPrototype group = ParseMethodSyntax(
      "function F(const a, b: Integer = -2; s: String = 'x'; c: Variant = clRed; d: Variant = nothing; e: "
      "Extended = -1.5): Variant",
      Host);
  // Five groups give six parameters, because a and b share the first one.
  ASSERT_EQ(group.Params.size(), 6u);
  EXPECT_FALSE(group.Params[0].IsOptional);
  EXPECT_TRUE(group.Params[1].IsOptional);
  EXPECT_EQ(group.Params[1].DefValue.AsInteger(), -2);
  EXPECT_EQ(group.Params[2].DefValue.AsString(), "x");
  // The identifier clRed was replaced by the value the Host holds for it.
  EXPECT_EQ(group.Params[3].DefValue.AsInteger(), 255);
  // The Host does not know "nothing", so the default is Null, yet the parameter stays optional.
  // Whether an argument may be left out must be read from IsOptional, not from DefValue.
  EXPECT_TRUE(group.Params[4].IsOptional);
  EXPECT_TRUE(VarIsNull(group.Params[4].DefValue));
  EXPECT_EQ(group.Params[5].DefValue.AsDouble(), -1.5);
  EXPECT_EQ(group.Typ, fvtVariant);

  // Names without a type are not parameters; malformed texts give what was read.
  EXPECT_TRUE(ParseMethodSyntax("procedure P(a)", Host).Params.empty());
  EXPECT_TRUE(ParseMethodSyntax("procedure P()", Host).Params.empty());
  // The text ends before b gets a type, so only a is counted.
  EXPECT_EQ(ParseMethodSyntax("procedure P(a: Integer; b", Host).Params.size(), 1u);
  EXPECT_EQ(ParseMethodSyntax("", Host).Name, "");
  const TzkwMethodPrototype odd = ParseMethodSyntax("procedure P(a: Integer = #99999999999; b: $1F.5)", Host);
  // The default of a cannot be converted and becomes Null, while a itself is kept; b has no
  // readable type name and is dropped.
  ASSERT_EQ(odd.Params.size(), 1u);
  EXPECT_TRUE(VarIsNull(odd.Params[0].DefValue));
  // The same text makes ParserStringToVariant throw EConvertError; inside a declaration it becomes
  // a Null default and no exception leaves the parser.
  EXPECT_TRUE(VarIsNull(ParseMethodSyntax("procedure P(a: Integer = $1F.5)", Host).Params[0].DefValue));
}

// The text names the line first and the point stores it second, so "12:5" becomes {5, 12}. Without
// a colon both parts are 0; with one, only the unreadable part is 0.
TEST_F(ScriptTools, PositionsToPoints) {
  EXPECT_EQ(zkwPosToPoint("12:5"), (TzkwPoint{5, 12}));
  EXPECT_EQ(zkwPosToPoint(""), (TzkwPoint{0, 0}));
  EXPECT_EQ(zkwPosToPoint("7"), (TzkwPoint{0, 0}));
  EXPECT_EQ(zkwPosToPoint("x:3"), (TzkwPoint{3, 0}));
}

TEST(ScriptVarRec, ArrayElementsBecomeArgumentsOfTheirKinds) {
  const std::string longText(300, 'a');
  TObject object;
  const Variant args = VarArrayOf({
      Variant(7),
      Variant(static_cast<short>(-3)),
      Variant(static_cast<unsigned char>(200)),
      Variant(4000000000u),
      Variant(1.5),
      Variant(Currency::FromRaw(12345)),
      Variant::FromDate(2.25),
      Variant(true),
      Variant(static_cast<long long>(1) << 40),
      Variant("ação"),
      Variant::FromText(longText, varString),
      Variant::FromText("wide", varOleStr),
      Null(),
      Variant(),
      Variant::FromObject(&object),
  });
  TzkwVarRecs recs;
  VariantToVarRec(args, recs);
  // Parallel to the elements above, index by index. Currency and dates travel as vtExtended, and
  // Null, an unset value and an object all arrive as vtInteger.
  const TzkwVarRecKind kinds[] = {vtInteger,  vtInteger,    vtInteger, vtInteger, vtExtended,
                                  vtExtended, vtExtended,   vtBoolean, vtInt64,   vtUnicodeString,
                                  vtString,   vtWideString, vtInteger, vtInteger, vtInteger};
  ASSERT_EQ(recs.size(), std::size(kinds));
  for (size_t i = 0; i < recs.size(); ++i) EXPECT_EQ(recs[i].Kind, kinds[i]) << i;
  EXPECT_EQ(recs[1].Int, -3);
  // 4000000000 does not fit a signed 32-bit field, so its bits are kept and it reads as
  // -294967296.
  EXPECT_EQ(recs[3].Int, static_cast<int32_t>(4000000000u));
  // Currency is stored in ten-thousandths: the raw 12345 is 1.2345.
  EXPECT_EQ(static_cast<double>(recs[5].Float), 1.2345);
  EXPECT_EQ(recs[10].Text, longText);  // the whole text, not 255 characters
  EXPECT_EQ(recs[12].Int, 0);
  // An object in the array becomes the number 0; its pointer is not passed on.
  EXPECT_EQ(recs[14].Int, 0);

  // Back to script values.
  EXPECT_EQ(VarRecToVariant(recs[0]).AsInteger(), 7);
  EXPECT_EQ(VarType(VarRecToVariant(recs[4])), varDouble);
  EXPECT_EQ(VarRecToVariant(recs[7]).AsBoolean(), true);
  EXPECT_EQ(VarType(VarRecToVariant(recs[8])), varInt64);
  EXPECT_EQ(VarRecToVariant(recs[9]).AsString(), "ação");
  EXPECT_EQ(VarRecToVariant(recs[10]).AsString(), longText);
  // From here records are filled by hand, to reach kinds that the array above did not produce. A
  // character kind keeps its code in Int, here 0xE7, which comes back as UTF-8 text.
  TzkwVarRec ch;
  ch.Kind = vtWideChar;
  ch.Int = 0xE7;
  EXPECT_EQ(VarRecToVariant(ch).AsString(), "ç");
  TzkwVarRec money;
  money.Kind = vtCurrency;
  // vtCurrency also counts ten-thousandths in Int, so 25000 is 2.5.
  money.Int = 25000;
  EXPECT_EQ(VarRecToVariant(money).AsDouble(), 2.5);
  TzkwVarRec variant;
  variant.Kind = vtVariant;
  variant.Value = Variant("v");
  EXPECT_EQ(VarRecToVariant(variant).AsString(), "v");
  TzkwVarRec obj;
  obj.Kind = vtObject;
  obj.Object = ObjectRef(&object);
  EXPECT_EQ(VarRecToVariant(obj).AsObject(), &object);
  // These kinds have no counterpart among script values and come back as Null instead of raising
  // an error.
  for (TzkwVarRecKind kind : {vtPointer, vtPChar, vtClass, vtPWideChar, vtInterface}) {
    TzkwVarRec other;
    other.Kind = kind;
    EXPECT_TRUE(VarIsNull(VarRecToVariant(other))) << kind;
  }

  ClearVarRec(recs);
  EXPECT_TRUE(recs.empty());
  // A value that is not an array gives an empty list, not a list of one argument.
  VariantToVarRec(Variant(5), recs);
  EXPECT_TRUE(recs.empty());
}

TEST(ScriptVarRec, ArgumentsGoToFormat) {
  ScopedFormatSettings en(TFormatSettings::EnUS());
  const std::string longText(300, 'b');
  TzkwVarRecs recs;
  VariantToVarRec(VarArrayOf({Variant(42), Variant("x"), Variant(2.5), Variant(static_cast<long long>(1) << 33),
                              Variant::FromText(longText, varString), Variant(true)}),
                  recs);
  // Appended at index 6, and the variant after it at index 7; the format strings below address
  // both by these numbers.
  TzkwVarRec ch;
  ch.Kind = vtChar;
  ch.Int = 'c';
  recs.push_back(ch);
  TzkwVarRec variant;
  variant.Kind = vtVariant;
  variant.Value = Variant(3);
  recs.push_back(variant);
  const TzkwFormatArgs args(recs);
  // The first four directives take arguments 0 to 3 in turn, with 1 shifted left by 33 giving
  // 8589934592. The last two name their argument, and the vtVariant at index 7 is unwrapped to its
  // 3.
  EXPECT_EQ(Format("%d %s %.2f %d %6:s%7:s", args.Args()), "42 x 2.50 8589934592 c3");
  EXPECT_EQ(Format("%4:s", args.Args()), longText);
  // A Boolean is no argument any directive takes.
  for (const char* format : {"%5:d", "%5:s", "%5:f", "%5:p", "%5:x"})
    EXPECT_EQ(test::MessageOf([&] { Format(format, args.Args()); }),
              std::string("Format '") + format + "' invalid or incompatible with argument");
}

}  // namespace
}  // namespace quil
