// The script component: its item table, registration, the module list,
// compiling in the four languages, running, calling procedures from the
// host, Evaluate, the executable-line table and the host's use of a script
// as the report's expression cache does it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "report/script/ScriptStatements.h"
#include "tests/common/Errors.h"
#include "tests/report/script/ScriptTestModule.h"

namespace quil {
namespace {

using test::MakeScript;
using test::RunScript;
using test::TTestModule;

// The fixture keeps no state of its own: each test builds the scripts it needs. What scripts print
// goes to TTestModule::Output(), which is shared, so a test that compares it directly clears it
// just before running the script.
class ScriptComponent : public ::testing::Test {
protected:
  // Called before every test, so the initialisation has to stand being repeated within one
  // process.
  void SetUp() override { test::InitializeTestScripting(); }
};

// Lookup ignores case, so "x" and "X" compete for one name. The newer item hides the older one
// without replacing it, and the older is found again once the newer is removed. Remove only takes
// the item out of the table; the object then belongs to the caller, hence the delete after it.
TEST_F(ScriptComponent, OfEqualNamesTheOneAddedLastIsFound) {
  TzkwScript script;
  auto* first = new TzkwVariable("x", fvtInt, "Integer");
  auto* second = new TzkwVariable("X", fvtInt, "Integer");
  script.Add("x", first);
  script.Add("X", second);
  EXPECT_EQ(script.Find("x"), second);
  script.Remove(second);
  EXPECT_EQ(script.Find("X"), first);
  delete second;
  // Removing what is not there is the caller's error.
  TzkwVariable stranger("y", fvtInt, "Integer");
  EXPECT_THROW(script.Remove(&stranger), EListError);

  // Walked by index, the table is in the names' order, of equal names the
  // newest first, however the adds and the walks took turns.
  TzkwScript table;
  const auto add = [&](const std::string& Name) {
    auto* item = new TzkwVariable(Name, fvtInt, "Integer");
    table.Add(Name, item);
    return item;
  };
  TzkwVariable* c1 = add("c");
  TzkwVariable* a1 = add("a");
  // This walk in the middle of the adds matters: the items added afterwards must still land in
  // their sorted places.
  EXPECT_EQ(table.Items(0), a1);
  TzkwVariable* c2 = add("C");
  EXPECT_EQ(table.Find("c"), c2);
  TzkwVariable* b1 = add("b");
  TzkwVariable* c3 = add("c");
  EXPECT_EQ(table.Find("C"), c3);
  EXPECT_EQ(table.Count(), 5);
  // "c", "C" and "c" count as one name here, so the three follow a1 and b1 in reverse order of
  // adding: c3, c2, c1.
  const std::vector<TObject*> expected = {a1, b1, c3, c2, c1};
  for (int i = 0; i < table.Count(); ++i) EXPECT_EQ(table.Items(i), expected[static_cast<size_t>(i)]) << i;
  table.Remove(c3);
  delete c3;
  EXPECT_EQ(table.Find("c"), c2);
}

// AddVariable, AddConst and AddType look through the parents before adding. A name already known
// there makes the call do nothing, without an error, and the new type and value are dropped: "v"
// still reads as the parent's 1.
TEST_F(ScriptComponent, DeclaringAgainAddsNothing) {
  TzkwScript parent;
  parent.AddRTTI();
  parent.AddVariable("v", "Integer", Variant(1));
  TzkwScript child;
  child.SetParent(&parent);
  child.AddVariable("v", "String", Variant("x"));
  child.AddConst("v", "String", Variant("y"));
  child.AddType("v", fvtString);
  EXPECT_EQ(child.FindLocal("v"), nullptr);
  EXPECT_EQ(child.Variables("v"), Variant(1));
  // A type known up the chain is not declared again either.
  child.AddType("Integer", fvtString);
  EXPECT_EQ(child.FindLocal("Integer"), nullptr);
}

// Clear drops what compiling added, here the variable and the statements, but leaves the
// registered types, classes and procedures. ClearRTTI goes further and empties the table, so
// AddRTTI has to be called before the library's names can be found again.
TEST_F(ScriptComponent, ClearKeepsTheLibraryAndClearRTTIRemovesIt) {
  std::unique_ptr<TzkwScript> script = MakeScript("PascalScript", "var a: Integer; begin a := 1; end.");
  ASSERT_TRUE(script->Compile());
  ASSERT_NE(script->FindLocal("a"), nullptr);
  script->Clear();
  EXPECT_EQ(script->FindLocal("a"), nullptr);
  EXPECT_NE(script->FindClass("TStringList"), nullptr);
  EXPECT_NE(script->FindLocal("Integer"), nullptr);
  EXPECT_NE(script->FindLocal("Print"), nullptr);
  EXPECT_EQ(script->Statement()->Count(), 0);
  script->ClearRTTI();
  EXPECT_FALSE(script->RTTIAdded());
  EXPECT_EQ(script->FindClass("TStringList"), nullptr);
  EXPECT_EQ(script->Count(), 0);
  script->AddRTTI();
  EXPECT_NE(script->FindClass("TStringList"), nullptr);
  ASSERT_TRUE(script->Compile());
}

// AddEnum numbers the names by position from 0, while AddEnumSet gives each its own bit, 1, 2, 4,
// so that values can be combined. Spaces around the commas are not part of the names.
TEST_F(ScriptComponent, EnumerationsAndSets) {
  TzkwScript script;
  script.AddEnum("TAbc", "a, b ,c");
  script.AddEnumSet("TAbcSet", "x,y,z");
  const std::pair<const char*, int> expected[] = {{"a", 0}, {"b", 1}, {"c", 2}, {"x", 1}, {"y", 2}, {"z", 4}};
  for (const auto& [name, value] : expected) {
    TzkwCustomVariable* item = script.Find(name);
    ASSERT_NE(item, nullptr) << name;
    EXPECT_EQ(item->GetValue(), Variant(value)) << name;
    EXPECT_TRUE(item->IsReadOnly) << name;
    EXPECT_EQ(item->Typ, fvtEnum);
    // Writing to an enumeration constant is ignored rather than raised, so the value read back is
    // the old one and not 99.
    item->SetValue(Variant(99));
    EXPECT_EQ(item->GetValue(), Variant(value)) << name;
  }
  EXPECT_EQ(script.Find("TAbc")->Typ, fvtEnum);
}

TEST_F(ScriptComponent, VariablesReadsAndCreates) {
  TzkwScript script;
  // Reading an unknown name gives Null, while writing to one creates the variable in this script's
  // own table.
  EXPECT_TRUE(VarIsNull(script.Variables("nothing")));
  script.SetVariables("fresh", Variant("text"));
  TzkwCustomVariable* fresh = script.FindLocal("fresh");
  ASSERT_NE(fresh, nullptr);
  // The created variable is typed Variant, which is why it can hold a text first and the number 5
  // later.
  EXPECT_EQ(fresh->TypeName, "Variant");
  EXPECT_EQ(script.Variables("FRESH"), Variant("text"));
  script.SetVariables("fresh", Variant(5));
  EXPECT_EQ(script.Variables("fresh"), Variant(5));
}

TEST_F(ScriptComponent, CompileErrorsInEveryLanguage) {
  struct TCase {
    const char* Language;
    const char* Text;
    const char* Message;
    // Written as line:column, both counted from 1, with the column just past the token at which
    // the compiler stopped. In the second line of "begin\n  x := 1;" the x stands in column 3, so
    // the error is at 2:4; for "Print(1 + 'a')" the token is the plus sign in column 11, giving
    // 2:12.
    const char* Position;
  };
  const TCase cases[] = {
      {"PascalScript", "begin\n  x := 1;\nend.", "Undeclared identifier: 'x'", "2:4"},
      {"PascalScript", "var a: Integer;\nbegin\n  a := 'x';\nend.", "Incompatible types: 'Integer', 'String'", "3:11"},
      {"PascalScript", "var a: Integer; a: String;\nbegin end.", "Identifier redeclared: 'a'", "1:18"},
      {"PascalScript", "var a: TNothing;\nbegin end.", "Unknown type: 'TNothing'", "1:16"},
      {"PascalScript", "begin\n  Copy('a', 1);\nend.", "Not enough actual parameters", "2:7"},
      {"PascalScript", "begin\n  Print(1, 2);\nend.", "Too many actual parameters", "2:8"},
      {"PascalScript", "begin\n  IntToStr(1) := 2;\nend.", "Left side cannot be assigned to", "2:19"},
      {"PascalScript", "var s: String;\nbegin\n  for s := 1 to 3 do ;\nend.",
       "For loop variable must be numeric variable", "3:8"},
      {"PascalScript", "var s: String;\nbegin\n  s.Length;\nend.", "Strings doesn't have properties or methods",
       "3:11"},
      {"PascalScript", "var p: TTestPerson;\nbegin\n  p[1];\nend.",
       "Class TTestPerson does not have a default property", "3:5"},
      {"PascalScript", "var i: Integer;\nbegin\n  i.x := 1;\nend.", "Array type required", "3:6"},
      {"PascalScript", "begin\n  Print(1 + 'a');\nend.", "Incompatible types", "2:12"},
      {"C++Script", "{\n  y = 1;\n}", "Undeclared identifier: 'y'", "2:4"},
      {"C++Script", "int a;\n{\n  delete a;\n}", "Class type required", "3:11"},
      {"BasicScript", "dim s as String\ns.x = 1\n", "Strings doesn't have properties or methods", "2:4"},
      {"JScript", "var s = \"\";\nPrint(1 - \"a\");", "Incompatible types", "2:10"},
  };
  for (const TCase& c : cases) {
    // A new script for each case, so that no names or error state carry over from the case before.
    std::unique_ptr<TzkwScript> script = MakeScript(c.Language, c.Text);
    EXPECT_FALSE(script->Compile()) << c.Text;
    EXPECT_EQ(script->ErrorMsg(), c.Message) << c.Text;
    EXPECT_EQ(script->ErrorPos(), c.Position) << c.Text;
    EXPECT_EQ(script->ErrorUnit(), "") << c.Text;
  }
}

TEST_F(ScriptComponent, ErrorsInUnitsNameTheUnit) {
  std::unique_ptr<TzkwScript> script = MakeScript("PascalScript", "uses 'lib.pas';\nbegin Hello; end.");
  // The handler fills in the text of the unit named in the uses clause.
  script->OnGetUnit = [](TzkwScript&, const std::string& unit, std::string& text) {
    text = unit == "lib.pas" ? "procedure Hello;\nbegin\n  Print(missing);\nend;\nbegin end." : "";
  };
  EXPECT_FALSE(script->Compile());
  EXPECT_EQ(script->ErrorMsg(), "Undeclared identifier: 'missing'");
  // The position counts within the unit's own text: "missing" ends in column 15 of its third line.
  // Only together with ErrorUnit does it identify the place.
  EXPECT_EQ(script->ErrorPos(), "3:16");
  EXPECT_EQ(script->ErrorUnit(), "lib.pas");
  // Drops whatever the failed compile left behind before the unit is compiled again from its new
  // text.
  script->Clear();
  script->OnGetUnit = [](TzkwScript&, const std::string&, std::string& text) {
    text = "procedure Hello;\nbegin\n  Print('from the unit');\nend;\nbegin end.";
  };
  TTestModule::Output().clear();
  ASSERT_TRUE(script->Run()) << script->ErrorMsg();
  EXPECT_EQ(TTestModule::Output(), "from the unit\n");
  EXPECT_TRUE(script->IsExecutableLine(3, "lib.pas"));
  EXPECT_FALSE(script->IsExecutableLine(3));
  EXPECT_TRUE(script->IsExecutableLine(2));
}

// An unknown language raises from both Compile and Evaluate, unlike an error in the script text,
// which Compile reports by returning false.
TEST_F(ScriptComponent, UnknownLanguageRaises) {
  std::unique_ptr<TzkwScript> script = MakeScript("Klingon", "begin end.");
  EXPECT_EQ(test::MessageOf([&] { script->Compile(); }), "Language 'Klingon' not found");
  EXPECT_EQ(test::MessageOf([&] { script->Evaluate("1"); }), "Language 'Klingon' not found");
}

TEST_F(ScriptComponent, EvaluateGivesValuesOrTheCompileError) {
  const std::pair<const char*, const char*> languages[] = {
      {"PascalScript", "1+2"}, {"C++Script", "1+2"}, {"BasicScript", "1+2"}, {"JScript", "1+2"}};
  for (const auto& [language, expression] : languages) {
    std::unique_ptr<TzkwScript> script = MakeScript(language, "");
    EXPECT_EQ(script->Evaluate(expression), Variant(3)) << language;
    EXPECT_FALSE(script->EvaluteRiseError());
  }
  std::unique_ptr<TzkwScript> script = MakeScript("PascalScript", "");
  // A compile error comes back as the result itself, a string that looks like any other value. A
  // caller can tell the two apart only by testing EvaluteRiseError after the call.
  const Variant error = script->Evaluate("1+");
  EXPECT_TRUE(script->EvaluteRiseError());
  EXPECT_EQ(error, Variant(std::string("';' expected")));
  // The names of the script are seen, and a run-time error passes.
  script->AddVariable("ten", "Integer", Variant(10));
  EXPECT_EQ(script->Evaluate("ten * ten"), Variant(100));
  EXPECT_EQ(test::MessageOf([&] { script->Evaluate("ten div 0"); }), "Division by zero");
  // A script without the library gets it for the expression.
  TzkwScript bare;
  EXPECT_EQ(bare.Evaluate("IntToStr(7)"), Variant("7"));
}

TEST_F(ScriptComponent, CallFunctionTakesWhatItIsGiven) {
  std::unique_ptr<TzkwScript> script =
      MakeScript("PascalScript",
                 "function Join(a, b: String): String; begin Result := a + '-' + b; end;\n"
                 "procedure Twice(var x: Integer); begin x := x * 2; end;\n"
                 "begin end.");
  ASSERT_TRUE(script->Compile());
  EXPECT_EQ(script->CallFunction("Join", VarArrayOf({Variant("a"), Variant("b")})), Variant("a-b"));
  // The second parameter keeps the value of the call before.
  EXPECT_EQ(script->CallFunction("join", VarArrayOf({Variant("c")})), Variant("c-b"));
  // An unknown name, and a name that stands for a type and not a procedure, both give Null instead
  // of raising.
  EXPECT_TRUE(VarIsNull(script->CallFunction("Nothing", Null())));
  EXPECT_TRUE(VarIsNull(script->CallFunction("Integer", Null())));
  // Too few arguments are accepted, as above, but too many raise.
  EXPECT_EQ(test::MessageOf([&] {
              script->CallFunction("Join", VarArrayOf({Variant(1), Variant(2), Variant(3)}));
            }),
            "Too many actual parameters");
  // The array must be a named variable: CallFunction1 writes var parameters back into it, so the
  // 21 passed in is 42 afterwards.
  Variant params = VarArrayOf({Variant(21)});
  script->CallFunction1("Twice", params);
  EXPECT_EQ(VarArrayGet(params, {0}), Variant(42));
  EXPECT_TRUE(VarIsNull(script->CallFunction2(nullptr, Null())));
  // Only the script's own items unless parents are searched.
  TzkwScript child;
  child.SetParent(script.get());
  EXPECT_TRUE(VarIsNull(child.CallFunction("Join", VarArrayOf({Variant("x"), Variant("y")}))));
  // The last argument turns on the search through the parents.
  EXPECT_EQ(child.CallFunction("Join", VarArrayOf({Variant("x"), Variant("y")}), true), Variant("x-y"));
}

TEST_F(ScriptComponent, ExecuteAfterTerminateRunsAgain) {
  std::unique_ptr<TzkwScript> script = MakeScript("PascalScript", "begin Print('one'); Stop; Print('two'); end.");
  ASSERT_TRUE(script->Compile());
  // Stop ends the run before 'two' is printed. The second pass shows that it ends that run only:
  // Execute leaves Terminated cleared and MainProg set, so the compiled script can run again
  // without another Compile.
  for (int run = 0; run < 2; ++run) {
    TTestModule::Output().clear();
    script->Execute();
    EXPECT_EQ(TTestModule::Output(), "one\n");
    EXPECT_FALSE(script->Terminated);
    EXPECT_FALSE(script->IsRunning());
    EXPECT_TRUE(script->MainProg);
  }
}

TEST_F(ScriptComponent, RunLineReachesTheNearestCallback) {
  std::unique_ptr<TzkwScript> script =
      MakeScript("PascalScript", "procedure P;\nbegin\n  Print(1);\nend;\nbegin\n  P;\n  Print(2);\nend.");
  std::vector<std::string> seen;
  // Set on the main script only, yet also called for lines inside P, with P's own script as the
  // sender. The main program has an empty name, so its entries start with "@".
  script->OnRunLine = [&seen](TzkwScript& sender, const std::string& unit, const std::string& pos) {
    seen.push_back(sender.ProgName() + "@" + unit + pos);
  };
  ASSERT_TRUE(script->Run());
  // A statement is reported before it runs: the call at 6:3 comes first, then the line within P,
  // then 7:3.
  EXPECT_EQ(seen, (std::vector<std::string>{"@6:3", "P@3:3", "@7:3"}));
}

TEST_F(ScriptComponent, RunTimeErrorsCarryThePositionOfTheFailingStatement) {
  // At run time the position is the start of the statement, 4:3 for the assignment, and not the
  // column past a token as in compile errors.
  EXPECT_EQ(RunScript("PascalScript", "var a: Integer;\nbegin\n  a := 1;\n  a := a div 0;\nend."),
            "raised: Division by zero at 4:3");
  // An error inside a procedure is reported at the calling statement of the main program: Boom
  // stands at 4:3, but the message says 7:3. What was printed before the error is kept.
  EXPECT_EQ(RunScript("PascalScript",
                      "procedure P(x: Integer);\nbegin\n  Print(x);\n  Boom('inner');\nend;\nbegin\n  P(1);\nend."),
            "1\nraised: inner at 7:3");
}

TEST_F(ScriptComponent, IntermediateCodeRoundTrip) {
  std::unique_ptr<TzkwScript> source = MakeScript("C++Script", "{ Print(6 * 7); }");
  TMemoryStream stream;
  ASSERT_TRUE(source->GetILCode(stream));
  // Writing leaves the stream at its end, so it is rewound before the target reads it.
  stream.SetPosition(0);
  std::unique_ptr<TzkwScript> target = MakeScript("C++Script", "");
  ASSERT_TRUE(target->SetILCode(stream)) << target->ErrorMsg();
  TTestModule::Output().clear();
  // The loaded code runs directly, without a call to Compile.
  target->Execute();
  EXPECT_EQ(TTestModule::Output(), "42\n");
  TStringStream garbage("<program><not closed>");
  std::unique_ptr<TzkwScript> refused = MakeScript("C++Script", "");
  // Malformed input is refused by returning false with a message in ErrorMsg, not by raising.
  EXPECT_FALSE(refused->SetILCode(garbage));
  EXPECT_EQ(refused->ErrorMsg(), "Invalid file format");
}

// The way the report's expression cache uses a script: functions compiled
// one by one into a script whose parent holds the report's names, a failed
// one removed, each called with the parent's main-program mark cleared, the
// report's names removed by their owner tag.
TEST_F(ScriptComponent, AsTheExpressionCacheUsesIt) {
  std::unique_ptr<TzkwScript> report = MakeScript("PascalScript", "");
  // Only the address of this variable is used, as the tag that marks the report's items.
  int owner = 0;
  // Items added while AddedBy is set carry the tag. It is reset after the two adds so that nothing
  // added later is removed along with them.
  report->AddedBy = &owner;
  report->AddVariable("Value", "Variant", Variant(7));
  std::vector<std::string> macroArgs;
  // A macrofunction receives its arguments as source text, not as values, so the 1 / 0 passed
  // below is never evaluated. The handler records the three texts and returns the function's name,
  // which is why f1 yields "IIF".
  report->AddMethod("macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant",
                    [&](TObject*, const TClassInfo*, const std::string& name, Variant& params) {
                      for (int i = 0; i < 3; ++i) macroArgs.push_back(VarArrayGet(params, {i}).AsString());
                      return Variant(name);
                    });
  report->AddedBy = nullptr;
  report->MainProg = true;

  TzkwScript cache;
  cache.ExtendedCharset = true;
  cache.SetParent(report.get());
  // Compiles one expression as a parameterless function and returns it, or null on failure. The
  // cache is not cleared between calls, so functions compiled earlier stay usable, and the number
  // in the name keeps them apart.
  auto compile = [&cache](int n, const std::string& expression) -> TzkwProcVariable* {
    const std::string name = "qdy3f" + std::to_string(n);
    cache.SetSyntaxType("PascalScript");
    cache.Lines().SetText("function " + name + ": Variant; begin Result := " + expression + " end; begin end.");
    const bool ok = cache.Compile();
    auto* func = dynamic_cast<TzkwProcVariable*>(cache.FindLocal(name));
    // A failed compile can leave the function in the table, where it would stand in the way of the
    // next one with the same number, as happens with number 1 below. It is taken out of the table
    // before being deleted, so that the table never holds a dead pointer.
    if (!ok && func) {
      cache.Remove(func);
      delete func;
      func = nullptr;
    }
    return func;
  };
  TzkwProcVariable* f0 = compile(0, "Value * 6");
  ASSERT_NE(f0, nullptr) << cache.ErrorMsg();
  EXPECT_EQ(compile(1, "Value +"), nullptr);
  EXPECT_EQ(cache.ErrorMsg(), "';' expected");
  TzkwProcVariable* f1 = compile(1, "IIF(Value > 1, 'big' + 'ger', 1 / 0)");
  ASSERT_NE(f1, nullptr) << cache.ErrorMsg();
  report->MainProg = false;
  // Value is read from the parent when the function is called: 7 * 6 gives 42.
  EXPECT_EQ(f0->GetValue(), Variant(42));
  EXPECT_EQ(f1->GetValue(), Variant("IIF"));
  report->MainProg = true;
  EXPECT_EQ(macroArgs, (std::vector<std::string>{"Value > 1", "'big' + 'ger'", "1 / 0"}));
  EXPECT_EQ(f0->GetValue(), Variant(42));
  // After the calls the report must not be left marked as having a program running.
  EXPECT_EQ(report->ProgRunning(), nullptr);

  // The cached functions refer to the report's Value and IIF, so they go first. ClearItems then
  // removes just the items with the owner's tag; Print does not carry it and stays.
  cache.Clear();
  report->ClearItems(&owner);
  EXPECT_EQ(report->FindLocal("Value"), nullptr);
  EXPECT_EQ(report->FindLocal("IIF"), nullptr);
  EXPECT_NE(report->FindLocal("Print"), nullptr);
}

}  // namespace
}  // namespace quil
