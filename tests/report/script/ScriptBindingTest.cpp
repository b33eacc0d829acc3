// Items and class binding, and the chains that reach them: published
// properties of every kind, callback members, indexed and default
// properties, events, owned components, objects made by scripts, nil and
// freed objects, procedures with recursion and var parameters, macro
// arguments, typecasts, string and array element access, sets.
#include <gtest/gtest.h>

#include <string>

#include "foundation/runtime/DateTime.h"
#include "tests/common/Errors.h"
#include "tests/report/script/ScriptTestModule.h"

namespace quil {
namespace {

using test::MakeScript;
using test::RunScript;
using test::TTestModule;
using test::TTestPerson;

// Fixture that keeps one Person per test, so a test can set its fields, let a script work on it
// and then read the fields back. What Print writes is collected in TTestModule::Output(), which
// scripts share, so the runs made here clear it first.
class ScriptBinding : public ::testing::Test {
protected:
  void SetUp() override { test::InitializeTestScripting(); }

  // Runs a PascalScript text with the person bound as "P" (and "Q" for its
  // friend, when it has one); what Print wrote or the error.
  std::string RunWithPerson(const std::string& text) {
    std::unique_ptr<TzkwScript> script = MakeScript("PascalScript", text);
    // Bound before Compile, because PascalScript resolves names while compiling; an unbound name
    // fails with "Undeclared identifier".
    script->AddObject("P", &Person);
    TTestModule::Output().clear();
    if (!script->Compile()) return "error: " + script->ErrorMsg() + " at " + script->ErrorPos();
    try {
      script->Execute();
    } catch (const Exception& e) {
      // Keeps what was printed before the exception, so a test sees how far the script got. The
      // message stands here without a position, unlike the results of RunScript.
      return TTestModule::Output() + "raised: " + e.Message();
    }
    return TTestModule::Output();
  }

  // Lives as long as the fixture, and so longer than the script RunWithPerson makes and destroys.
  TTestPerson Person;
};

// Values are set from C++ and read by the script, then written by the script and read from C++, so
// both directions of each conversion are covered.
TEST_F(ScriptBinding, PublishedPropertiesOfEveryKind) {
  Person.SetName("Ana");
  Person.FActive = true;
  Person.FStyles = 5;
  // 2 to the 40th, 1099511627776, does not fit in 32 bits and would be cut if it passed through an
  // Integer.
  Person.FBig = int64_t{1} << 40;
  EXPECT_EQ(RunWithPerson("begin\n"
                          "  Print(P.Title); Print(P.Active); Print(P.Color); Print(P.Styles);\n"
                          "  Print(P.Height * 2); Print(P.Initial); Print(P.Big); Print(P.ReadOnlyName);\n"
                          "  P.Title := 'Dr'; P.Active := False; P.Color := 2; P.Styles := 3;\n"
                          "  P.Height := 2; P.Initial := 'Zed'; P.Big := 7; P.Tag2 := 'free';\n"
                          "  if P.Active then Print('active') else Print('passive');\n"
                          "end."),
            "Mr\nTrue\n1\n5\n3\nQ\n1099511627776\nAna\npassive\n");
  EXPECT_EQ(Person.FTitle, "Dr");
  EXPECT_FALSE(Person.FActive);
  // The script assigned the plain number 2, which must arrive as the enumeration value.
  EXPECT_EQ(Person.FColor, test::TTestColor::tcBlue);
  EXPECT_EQ(Person.FStyles, 3);
  EXPECT_EQ(Person.FHeight, 2.0);
  // Of the text 'Zed' a character property takes the first character.
  EXPECT_EQ(Person.FInitial, U'Z');
  EXPECT_EQ(Person.FBig, 7);
  // Tag2 holds a Variant, so the text is stored as it is, with no conversion to a declared type.
  EXPECT_EQ(Person.FTag2, Variant("free"));
  EXPECT_EQ(Person.Name(), "Ana");
  // True written to a Boolean property stores 1 (true); an empty text is no
  // character.
  EXPECT_EQ(RunWithPerson("begin P.Active := True; end."), "");
  EXPECT_TRUE(Person.FActive);
  // The compile passes, and the empty text is refused when the assignment runs.
  EXPECT_EQ(RunWithPerson("begin P.Initial := ''; end."), "raised: Cannot assign an empty string to a character");
}

TEST_F(ScriptBinding, PublishedImportIsAlphabeticalWithoutEvents) {
  // An empty text is enough: the script is needed for its class table and is not run.
  std::unique_ptr<TzkwScript> script = MakeScript("PascalScript", "");
  TzkwClassVariable* person = script->FindClass("TTestPerson");
  ASSERT_NE(person, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < person->MembersCount(); ++i) {
    // Members that are not properties, such as methods, give null in the cast and are passed over.
    // IsPublished then leaves out properties added by hand.
    auto* member = dynamic_cast<TzkwPropertyHelper*>(person->GetMembers(i));
    if (member && member->IsPublished) names.push_back(member->Name + ":" + std::to_string(member->Typ));
  }
  // The number after the colon is the value of the member's Typ, so renumbering TzkwVarType breaks
  // this list. OnChange can be assigned from scripts but must not appear here.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Active:1", "Big:10", "Born:2", "Color:8", "Friend:5", "Height:2", "Initial:3",
                                      "Name:4", "ReadOnlyName:4", "Styles:8", "Tag:10", "Tag2:7", "Title:4"}));
  auto* styles = dynamic_cast<TzkwPropertyHelper*>(person->Find("Styles"));
  ASSERT_NE(styles, nullptr);
  // Typ alone does not tell Styles from Color, both 8; the name of the declared type does.
  EXPECT_EQ(styles->TypeName, "TTestColors");
  EXPECT_TRUE(dynamic_cast<TzkwPropertyHelper*>(person->Find("readonlyname"))->IsReadOnly);
}

TEST_F(ScriptBinding, DatesStayDatesAndIntegersRound) {
  TzkwVariable number("n", fvtInt, "Integer");
  number.SetValue(Variant(2.7));
  // 2.7 is rounded to 3 rather than cut to 2, and the value is converted when it is stored, so its
  // type is varInteger as well.
  EXPECT_EQ(number.GetValue(), Variant(3));
  EXPECT_EQ(VarType(number.GetValue()), varInteger);
  TzkwVariable real("r", fvtFloat, "Extended");
  real.SetValue(Variant::FromDate(45000.5));
  // A variable typed fvtFloat keeps a date as a date. Turning it into a double would lose the type
  // that tells later code to treat it as a date.
  EXPECT_EQ(VarType(real.GetValue()), varDate);
  real.SetValue(Variant(1));
  // A whole number, in contrast, does become a double.
  EXPECT_EQ(VarType(real.GetValue()), varDouble);
  // 0.25 has an exact binary form, so the comparisons for equality here and in the script hold
  // without a tolerance.
  Person.FBorn = 45000.25;
  EXPECT_EQ(RunWithPerson("var d: TDateTime;\nbegin d := P.Born; Print(d = P.Born); P.Born := d + 1; end."), "True\n");
  EXPECT_EQ(Person.FBorn, 45001.25);
}

TEST_F(ScriptBinding, VariableCallbacks) {
  TzkwVariable v("v", fvtInt, "Integer");
  v.SetValue(Variant(1));
  // The callback is handed the stored value. It returns Null to give no answer for 1, and 100 for
  // anything else.
  v.OnGetVarValue = [](const std::string&, TzkwVarType, const Variant& old) {
    return old == Variant(1) ? Null() : Variant(100);
  };
  EXPECT_EQ(v.GetValue(), Variant(1));  // Null: the stored value
  v.OnSetVarValue = [](const std::string& name, TzkwVarType, const Variant&, const Variant& value, bool& accept) {
    // The verdict goes back through the reference parameter; a false leaves the variable as it
    // was.
    accept = name == "v" && value != Variant(13);
  };
  v.SetValue(Variant(13));
  // PValue() reads the stored value without asking the get callback, so it shows that 13 was
  // refused.
  EXPECT_EQ(v.PValue(), Variant(1));
  v.SetValue(Variant(2));
  // The 2 was accepted and stored, but it is not 1, so the callback now answers 100.
  EXPECT_EQ(v.GetValue(), Variant(100));
  v.IsReadOnly = true;
  v.SetValue(Variant(5));
  // The set callback would have accepted 5. The read-only flag stops the write, and the stored 2
  // remains.
  EXPECT_EQ(v.PValue(), Variant(2));
}

TEST_F(ScriptBinding, CallbackMembersAndReadOnlyProperties) {
  // L[0] goes through the default property and must reach the same items as L.Strings[0]. Text
  // ends each item with CR LF, and Print adds one more "\n" after it.
  EXPECT_EQ(RunScript("PascalScript",
                      "var L: TStringList;\n"
                      "begin\n"
                      "  L := TStringList.Create;\n"
                      "  L.Add('a'); L.Add('b');\n"
                      "  Print(L.Count); Print(L.Strings[1]); Print(L[0]);\n"
                      "  L.Strings[0] := 'z'; L[1] := 'y';\n"
                      "  Print(L.Text); Print(L.ClassName);\n"
                      "  L.Free;\n"
                      "end."),
            "2\nb\na\nz\r\ny\r\n\nTStringList\n");
}

TEST_F(ScriptBinding, ReadOnlyMembersIgnoreWrites) {
  // Nothing declares L, so the compile stops at the name and the member is not reached.
  std::unique_ptr<TzkwScript> script = MakeScript("PascalScript", "begin L.Count := 5; end.");
  EXPECT_FALSE(script->Compile());
  EXPECT_EQ(script->ErrorMsg(), "Undeclared identifier: 'L'");
  TzkwClassVariable* strings = script->FindClass("TStrings");
  auto* count = dynamic_cast<TzkwPropertyHelper*>(strings->Find("Count"));
  ASSERT_NE(count, nullptr);
  EXPECT_TRUE(count->IsReadOnly);
  TStringList list;
  count->ParentRef = count;
  // Outside a script no chain supplies the object, so the test sets ParentRef and ParentValue
  // itself before it uses the member.
  count->ParentValue = Variant::FromObject(&list);
  count->SetValue(Variant(5));
  // The list is empty, so 0 shows that the count came from the object and that the 5 went nowhere.
  EXPECT_EQ(count->GetValue(), Variant(0));
  // Late-bound, the write reaches the member at run time and is ignored.
  std::unique_ptr<TzkwScript> late = MakeScript("BasicScript", "L = TStringList.Create\nL.Count = 5\nPrint(L.Count)\n");
  // BasicScript accepts the undeclared L, so its members cannot be looked up until it holds an
  // object.
  TTestModule::Output().clear();
  ASSERT_TRUE(late->Run()) << late->ErrorMsg();
  EXPECT_EQ(TTestModule::Output(), "0\n");
}

TEST_F(ScriptBinding, IndexPropertyDeclarations) {
  std::unique_ptr<TzkwScript> script = MakeScript("PascalScript", "");
  TzkwClassVariable* cls = script->FindClass("TStrings");
  // The test reads declarations and calls no member, so the returned value does not matter.
  auto call = [](TObject*, const TClassInfo*, const std::string&, Variant&) { return Variant(); };
  TzkwMethodHelper* member = cls->AddIndexProperty("Cell", "Integer, String", "TStrings", call, true);
  // The index types are given without names, so the parameters are called p0 and p1 in order, and
  // the property is described as a function that takes them.
  EXPECT_EQ(member->Syntax, "function Cell(p0: Integer; p1: String): TStrings");
  EXPECT_TRUE(member->IndexMethod);
  EXPECT_TRUE(member->IsReadOnly);
  EXPECT_EQ(member->Count(), 2);
  EXPECT_EQ(member->Params(1)->Typ, fvtString);
  EXPECT_EQ(member->Typ, fvtClass);
  TzkwMethodHelper* ctor = cls->AddConstructor("constructor Make(AOwner: TComponent)", call);
  // The word "constructor" is rewritten into a function whose type is Constructor. That type gives
  // the member its Typ, fvtConstructor.
  EXPECT_EQ(ctor->Syntax, "function Make(AOwner: TComponent): Constructor");
  EXPECT_EQ(ctor->Typ, fvtConstructor);
}

TEST_F(ScriptBinding, MembersAreFoundOnAncestorsAndShadowed) {
  std::unique_ptr<TzkwScript> script = MakeScript("PascalScript", "");
  TzkwClassVariable* list = script->FindClass("TStringList");
  TzkwClassVariable* strings = script->FindClass("TStrings");
  TzkwClassVariable* object = script->FindClass("TObject");
  // Compares pointers: the lookup on TStringList returns the very member registered on TStrings,
  // not a copy, and ignores case.
  EXPECT_EQ(list->Find("add"), strings->Find("Add"));
  // The search goes on through TStrings up to TObject.
  EXPECT_EQ(list->Find("Free"), object->Find("Free"));
  EXPECT_EQ(list->Find("Nothing"), nullptr);
  auto call = [](TObject*, const TClassInfo*, const std::string&, Variant&) { return Variant("own"); };
  TzkwMethodHelper* own = list->AddMethod("function Add(s: String): Integer", call);
  // The class's own members are searched before those of its ancestors.
  EXPECT_EQ(list->Find("ADD"), own);
  // The new Add hides the inherited one for TStringList alone; a lookup on TStrings still gives
  // the old member.
  EXPECT_EQ(strings->Find("Add") != own, true);
  // Component members hide unless asked for.
  TComponent owned(&Person);
  owned.SetName("Child");
  TzkwClassVariable* person = script->FindClass("TTestPerson");
  // The member takes its name from the component, so the name must be set before this call.
  TzkwComponentHelper* child = person->AddComponent(&owned);
  ASSERT_NE(child, nullptr);
  // A plain Find reports nothing, so code that looks for a component has to pass true.
  EXPECT_EQ(person->Find("Child"), nullptr);
  EXPECT_EQ(person->Find("Child", true), child);
  // Adding the same component again gives back the member made the first time.
  EXPECT_EQ(person->AddComponent(&owned), child);
  TComponent clash;
  clash.SetName("Title");
  // "Title" is already a published property, which keeps its place; callers must expect null when
  // a component's name is taken.
  EXPECT_EQ(person->AddComponent(&clash), nullptr);
}

TEST_F(ScriptBinding, ComponentMembers) {
  // Owned by Person, which frees it, so the test does not delete it.
  auto* owned = new TTestPerson(&Person);
  owned->SetName("Kid");
  owned->FTitle = "Jr";
  std::unique_ptr<TzkwScript> script = MakeScript("PascalScript", "begin Print(P.Kid.Title); P.Kid := nil; end.");
  // Both bindings come before Compile, which has to resolve P.Kid.Title.
  script->AddComponent(&Person);
  script->AddObject("P", &Person);
  TTestModule::Output().clear();
  ASSERT_TRUE(script->Compile()) << script->ErrorMsg();
  // The assignment to Kid compiles and is refused when it runs.
  EXPECT_EQ(test::MessageOf([&] { script->Execute(); }), "Can not assign value to component field Kid");
  // The Print in front of the refused assignment has already run.
  EXPECT_EQ(TTestModule::Output(), "Jr\n");
  // Read through an object that is no component, the member gives the object.
  TzkwComponentHelper helper("Kid", fvtClass, "TTestPerson");
  TStringList list;
  helper.ParentRef = &helper;
  helper.ParentValue = Variant::FromObject(&list);
  EXPECT_EQ(helper.GetValue().AsObject(), &list);
}

TEST_F(ScriptBinding, EventsAttachDetachAndRefuse) {
  // P.Change is called three times but prints twice, since the call after nil finds no handler. A
  // handler can be given by name or with "@". Reading the event gives an empty text even while one
  // is attached, and a name that matches no procedure raises an error.
  EXPECT_EQ(RunWithPerson("procedure Changed(Sender: TObject);\n"
                          "begin Print('changed ' + TTestPerson(Sender).Title); end;\n"
                          "function NotAProc: Integer; begin Result := 1; end;\n"
                          "begin\n"
                          "  P.OnChange := 'Changed';\n"
                          "  P.Change;\n"
                          "  P.OnChange := nil;\n"
                          "  P.Change;\n"
                          "  P.OnChange := @Changed;\n"
                          "  P.Change;\n"
                          "  Print(P.OnChange = '');\n"
                          "  P.OnChange := 'Missing';\n"
                          "end."),
            "changed Mr\nchanged Mr\nTrue\nraised: Event handler must be a procedure");
  // The last attached handler belongs to a script that ended with RunWithPerson, while Person
  // lives on, so the handler is detached here.
  Person.FOnChange = nullptr;
}

TEST_F(ScriptBinding, NilAndFreedObjectsNeverReachAHandler) {
  // The position is that of the L in "L.Add", column 17, not of the assignment that made it nil.
  EXPECT_EQ(RunScript("PascalScript", "var L: TStringList;\nbegin L := nil; L.Add('x'); end."),
            "raised: Object is nil or freed at 2:17");
  // After Free the variable compares equal to nil, so a script can test for it, and a call through
  // it is refused like one through nil.
  EXPECT_EQ(RunScript("PascalScript",
                      "var L: TStringList;\nbegin L := TStringList.Create; L.Free; Print(L = nil); L.Add('x'); end."),
            "True\nraised: Object is nil or freed at 2:56");
  // An object variable that was not assigned counts as nil, for property writes as well as for
  // calls.
  EXPECT_EQ(RunScript("PascalScript", "var P: TTestPerson;\nbegin P.Title := 'x'; end."),
            "raised: Object is nil or freed at 2:7");
  // A member on a class itself, with no object made.
  EXPECT_EQ(RunScript("PascalScript", "begin TStringList.Add('x'); end."), "raised: Object is nil or freed at 1:7");
  // Caught like any run-time error.
  EXPECT_EQ(RunScript("PascalScript",
                      "var L: TStringList;\nbegin try L.Add('x'); except Print(ExceptionClassName); end; end."),
            "EAccessViolation\n");
}

TEST_F(ScriptBinding, ObjectsAreMadeAsNamedAndFreedWithTheScript) {
  // Taken before the scripts exist. No script here calls Free, so the count can return to this
  // value after the block only if destroying the scripts frees what they made.
  const size_t before = LiveObjectCount();
  {
    std::unique_ptr<TzkwScript> script = MakeScript("PascalScript",
                                                    "var L: TStrings; C: TComponent; K: TTestPerson;\n"
                                                    "begin\n"
                                                    "  L := TStringList.Create;\n"
                                                    "  Print(L.ClassName);\n"
                                                    "  C := TComponent.Create(nil);\n"
                                                    "  K := TTestPerson.Create(C);\n"
                                                    "  K.Title := 'owned';\n"
                                                    "  Print(TObject(K).ClassName);\n"
                                                    "end.");
    TTestModule::Output().clear();
    ASSERT_TRUE(script->Run()) << script->ErrorMsg();
    // The name printed is that of the class created, not of the declared one: L is a TStrings
    // variable that holds a TStringList.
    EXPECT_EQ(TTestModule::Output(), "TStringList\nTTestPerson\n");
    // An abstract class has no way to be made.
    std::unique_ptr<TzkwScript> abstract = MakeScript("PascalScript", "begin TStrings.Create; end.");
    // The compile accepts the abstract class; the refusal comes when Create runs.
    ASSERT_TRUE(abstract->Compile());
    EXPECT_EQ(test::MessageOf([&] { abstract->Execute(); }), "Cannot create an instance of TStrings");
  }
  // The list, the component and, through it, the person it owns.
  EXPECT_EQ(LiveObjectCount(), before);
}

TEST_F(ScriptBinding, RecursionKeepsEachActivation) {
  // Print(n) stands after the recursive call, so the innermost call prints first: 2, 3, 4, 5. Each
  // n must have survived the calls below it, or both these lines and the product 5 * 24 = 120
  // would be wrong.
  EXPECT_EQ(RunScript("PascalScript",
                      "function Fact(n: Integer): Integer;\n"
                      "begin\n"
                      "  if n <= 1 then Result := 1\n"
                      "  else begin Result := n * Fact(n - 1); Print(n); end;\n"
                      "end;\n"
                      "begin Print(Fact(5)); end."),
            "2\n3\n4\n5\n120\n");
  // A var parameter passed down the recursion comes back up.
  EXPECT_EQ(RunScript("PascalScript",
                      "procedure Count(n: Integer; var total: Integer);\n"
                      "begin if n > 0 then begin total := total + n; Count(n - 1, total); end; end;\n"
                      "var t: Integer;\n"
                      "begin t := 0; Count(4, t); Print(t); end."),
            "10\n");
}

// Each call of a procedure made while it runs works on values of its own,
// which start as the calling call's and are gone when it returns; the
// outermost call's stay from one call to the next. The same with set
// callbacks on the variables, which see the values given back.
TEST_F(ScriptBinding, RecursiveCallsWorkOnValuesOfTheirOwn) {
  struct TCase {
    const char* Text;
    const char* Output;
  };
  // In the first row F(2) sets k to 20 and F(1) sets its own k to 10. F(0) starts with its
  // caller's k and returns 10. On the way back the calls print 10 and then 20, their own values,
  // and the main program prints the result 10.
  const TCase cases[] = {
      {"function F(n: Integer): Integer; var k: Integer;\n"
       "begin if n = 0 then Result := k else begin k := n * 10; Result := F(n - 1); Print(k); end; end;\n"
       "begin Print(F(2)); end.",
       "10\n20\n10\n"},
      {"procedure P; var c: Integer; begin c := c + 1; Print(c); end;\nbegin P; P; end.", "1\n2\n"},
      // A local handed down as a var parameter comes back into the caller's own.
      {"procedure P(n: Integer; var acc: Integer); var mine: Integer;\n"
       "begin mine := 0; if n > 0 then begin P(n - 1, mine); acc := acc + mine + n; end; end;\n"
       "var t: Integer;\nbegin t := 0; P(3, t); Print(t); end.",
       "6\n"},
      // What an argument does to the caller's locals is undone with the call.
      {"function Bump(var x: Integer): Integer; begin x := x + 100; Result := 1; end;\n"
       "function F(n: Integer): Integer; var k: Integer;\n"
       "begin k := n; if n > 0 then begin F(n - 1 + Bump(k) - 1); end; Result := k; end;\n"
       "begin Print(F(2)); end.",
       "2\n"},
      {"function Fib(n: Integer): Integer;\n"
       "begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;\n"
       "begin Print(Fib(15)); end.",
       "610\n"},
      // The Result a call hands back leaves the caller's Result as it was.
      {"function R(n: Integer): String;\n"
       "begin if n = 0 then Result := 'x' else begin Result := R(n - 1); Result := Result + IntToStr(n); end; end;\n"
       "begin Print(R(3)); Print(R(1)); end.",
       "x123\nx1\n"},
      {"function Join(n: Integer): String; var s: String;\n"
       "begin s := IntToStr(n); if n > 0 then s := s + Join(n - 1) + s; Result := s; end;\n"
       "begin Print(Join(3)); end.",
       "3210123\n"},
  };
  // A row runs twice, first as it is and then with a set callback installed. The callback counts
  // and leaves accept alone, so the output must be the same.
  for (const TCase& c : cases) {
    EXPECT_EQ(RunScript("PascalScript", c.Text), c.Output) << c.Text;
    std::unique_ptr<TzkwScript> script = MakeScript("PascalScript", c.Text);
    int sets = 0;
    script->OnSetVarValue = [&sets](const std::string&, TzkwVarType, const Variant&, const Variant&, bool&) { ++sets; };
    TTestModule::Output().clear();
    ASSERT_TRUE(script->Run()) << script->ErrorMsg();
    EXPECT_EQ(TTestModule::Output(), c.Output) << c.Text;
    // Shows that the callback was really called, as the second run would otherwise repeat the
    // first.
    EXPECT_GT(sets, 0) << c.Text;
  }
}

// Operations on values typed Integer compute 32-bit integers directly; a
// result past 32 bits, a zero divisor, a value of another kind and a
// variable a callback answers for take the general way, with its results and
// errors. A recursive call's integer result is read where the call left it;
// a call that fails while its arguments are made leaves the next calls sound.
TEST_F(ScriptBinding, IntegerOperationsGiveTheGeneralResults) {
  struct TCase {
    const char* Text;
    const char* Output;
  };
  // F(4) in the second row grows as 7, 22, 68, 207, 625. In the third, F(3, 0) reaches n = 0 and
  // fails at "1 div 0" on the way back; F(3, 1) then has to give 100 + 1 + 2 + 3 = 106. In the
  // fourth, F(1) fails while its argument is made, and F(3) calls F(0) and gives 2.
  const TCase cases[] = {
      {"var a, b: Integer;\n"
       "begin a := 2147483647; b := 1; Print(a + b); Print(a * 2); Print(-a - 2); Print(a div b); Print(a mod 10);\n"
       "  if a + b > a then Print('wider'); b := a - 1; Print(b); end.",
       "2147483648\n4294967294\n-2147483649\n2147483647\n7\nwider\n2147483646\n"},
      {"function F(n: Integer): Integer;\n"
       "begin if n = 0 then Result := 7 else Result := F(n - 1) * 3 + n; end;\n"
       "begin Print(F(4)); Print(F(0)); end.",
       "625\n7\n"},
      {"function F(n, d: Integer): Integer;\n"
       "begin if n <= 0 then Result := 100 else Result := F(n - 1, d) + n div d; end;\n"
       "begin try Print(F(3, 0)); except Print(ExceptionClassName + ': ' + ExceptionMessage); end; Print(F(3, 1)); "
       "end.",
       "EDivByZero: Division by zero\n106\n"},
      {"function F(n: Integer): Integer;\n"
       "begin if n = 0 then Result := 1 else Result := F(n div (n - 1) - 1) + 1; end;\n"
       "begin try Print(F(1)); except Print(ExceptionMessage); end; Print(F(3)); end.",
       "Division by zero\n2\n"},
      // Results past 32 bits: a Variant keeps them, the sum of two calls
      // makes one.
      {"function Big(n: Integer): Variant; begin if n = 0 then Result := 2147483647 else Result := Big(n - 1) * 2; "
       "end;\n"
       "function Half(n: Integer): Integer; begin if n = 0 then Result := 1073741824 else Result := Half(n - 1); end;\n"
       "var v: Variant; i: Integer;\n"
       "begin Print(Big(2)); Print(Half(3) + Half(2)); i := 5; v := i * 2; v := v + 1; Print(v); end.",
       "8589934588\n2147483648\n11\n"},
      {"function Text(n: Integer): String; begin if n = 0 then Result := 'a' else Result := Text(n - 1) + IntToStr(n); "
       "end;\n"
       "begin Print(Text(3)); end.",
       "a123\n"},
  };
  // The second run has a set callback, so the results are compared both with and without callbacks
  // on the variables.
  for (const TCase& c : cases) {
    EXPECT_EQ(RunScript("PascalScript", c.Text), c.Output) << c.Text;
    std::unique_ptr<TzkwScript> script = MakeScript("PascalScript", c.Text);
    int sets = 0;
    script->OnSetVarValue = [&sets](const std::string&, TzkwVarType, const Variant&, const Variant&, bool&) { ++sets; };
    TTestModule::Output().clear();
    ASSERT_TRUE(script->Run()) << script->ErrorMsg();
    EXPECT_EQ(TTestModule::Output(), c.Output) << c.Text;
    EXPECT_GT(sets, 0) << c.Text;
  }
  // A variable whose get callback answers is read through it.
  std::unique_ptr<TzkwScript> script =
      MakeScript("PascalScript",
                 "var a, b: Integer;\nbegin a := 1; b := 2; Print(a + b); if a > 39 then Print('big'); b := a - b; "
                 "Print(b); end.");
  // Answers 40 for a, whatever is stored, and Null for other names, which keeps their stored
  // values.
  script->OnGetVarValue = [](const std::string& Name, TzkwVarType, const Variant&) {
    return SameText(Name, "a") ? Variant(40) : Null();
  };
  TTestModule::Output().clear();
  ASSERT_TRUE(script->Run()) << script->ErrorMsg();
  // Reads of a give 40 although the script assigned 1: 40 + 2 = 42, 40 > 39 is true, and 40 - 2 =
  // 38 is stored in b.
  EXPECT_EQ(TTestModule::Output(), "42\nbig\n38\n");
}

// Text joined to a variable is the variable's text and the new one; a number
// in a Variant is added to; a set callback sees each joined text and may
// refuse it.
TEST_F(ScriptBinding, TextJoinedToAVariable) {
  // A changes its parameter, which is passed by value, so the caller's s stays 'abbb'. The Variant
  // v holds the number 5, so adding '1' gives 6, while w holds text and becomes 'xy'.
  EXPECT_EQ(RunScript("PascalScript",
                      "procedure A(s: String); begin s := s + '!'; Print(s); end;\n"
                      "var s: String; v, w: Variant; i: Integer;\n"
                      "begin s := 'a'; for i := 1 to 3 do s := s + 'b'; v := 5; v := v + '1'; w := 'x'; w := w + 'y';\n"
                      "  A(s); Print(s); Print(v); Print(w); end."),
            "abbb!\nabbb\n6\nxy\n");
  std::unique_ptr<TzkwScript> script =
      MakeScript("PascalScript", "var s: String;\nbegin s := 'a'; s := s + 'b'; s := s + 'c'; Print(s); end.");
  std::string seen;
  script->OnSetVarValue = [&seen](const std::string&, TzkwVarType, const Variant& old, const Variant& value,
                                  bool& accept) {
    seen += old.AsString() + ">" + value.AsString() + " ";
    // Refuses the last join, so s keeps "ab".
    accept = value.AsString() != "abc";
  };
  TTestModule::Output().clear();
  ASSERT_TRUE(script->Run()) << script->ErrorMsg();
  // The callback gets the old text and the whole new one, not the piece that was added. The first
  // entry has nothing before ">" because s starts empty.
  EXPECT_EQ(seen, ">a a>ab ab>abc ");
  EXPECT_EQ(TTestModule::Output(), "ab\n");
}

// A text joined from several pieces in one expression, with a number met on
// the way read as a number.
TEST_F(ScriptBinding, TextJoinedInOneExpression) {
  // In the second Print the pieces '1' and '0' form "10", and adding the number 2 gives 12, not
  // "102". The last Print shows that joins starting with s left s itself unchanged.
  EXPECT_EQ(RunScript("PascalScript",
                      "var v: Variant; s: String;\n"
                      "begin s := 'x'; v := 2; Print('a' + IntToStr(1) + 'b' + s + Copy('cde', 2, 2) + s);\n"
                      "  Print(IntToStr(1) + '0' + v); Print(s + IntToStr(7) + s); Print(s); end."),
            "a1bxdex\n12\nx7x\nx\n");
}

// Numbers of both kinds in one operation are computed as doubles, as the
// variant operations compute them.
TEST_F(ScriptBinding, MixedNumbers) {
  struct TCase {
    const char* Expression;
    const char* Output;
  };
  // Expected fractions are written with a decimal comma, and whole doubles print without one. 0.1
  // + 0.2 = 0.3 is False because doubles are compared exactly. 2147483647 + 1.0 gives 2147483648,
  // with no wrap at 32 bits.
  const TCase cases[] = {
      {"1 + 0.5", "1,5"},    {"0.5 * 4", "2"},
      {"3 - 0.25", "2,75"},  {"1 / 4", "0,25"},
      {"2.5 > 2", "True"},   {"2 < 2.5", "True"},
      {"2.0 = 2", "True"},   {"0.1 + 0.2 = 0.3", "False"},
      {"7 / 2.0", "3,5"},    {"2147483647 + 1.0", "2147483648"},
      {"1.5 * 1.5", "2,25"}, {"1 / 0.0", "raised"},
  };
  for (const TCase& c : cases) {
    const std::string text = std::string("begin Print(") + c.Expression + "); end.";
    const std::string output = RunScript("PascalScript", text);
    // For the zero divisor only the start of the output is checked, so the wording of the error is
    // left open. Searching with rfind from position 0 matches at the beginning or not at all.
    if (std::string(c.Output) == "raised")
      EXPECT_EQ(output.rfind("raised: ", 0), 0u) << c.Expression << " gave " << output;
    else
      EXPECT_EQ(output, std::string(c.Output) + "\n") << c.Expression;
  }
}

TEST_F(ScriptBinding, VarParametersOfMethodsAndProcedures) {
  // Swap leaves x = 2 and y = 1. Inc then adds 10 to x and, with no second argument, 1 to y. Both
  // the script's procedure and the built-in one must write back to the caller's variables.
  EXPECT_EQ(RunScript("PascalScript",
                      "procedure Swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t; end;\n"
                      "var x, y: Integer;\n"
                      "begin x := 1; y := 2; Swap(x, y); Inc(x, 10); Inc(y); Print(x); Print(y); end."),
            "12\n2\n");
}

TEST_F(ScriptBinding, MacroArgumentsAreTheirSourceText) {
  // The argument arrives as written, not as the value 2. Blanks around it are dropped, those
  // inside "2 * 3" stay, and quotes are kept. An argument left out gives an empty text after the
  // bar.
  EXPECT_EQ(RunScript("PascalScript", "begin Print(SourceOf(1+1)); Print(SourceOf( 'a' ,  2 * 3 )); end."),
            "1+1|\n'a'|2 * 3\n");
}

TEST_F(ScriptBinding, TypecastsGiveTheValue) {
  // The cast neither converts nor checks: 42 is no object, yet it passes through unchanged.
  EXPECT_EQ(RunScript("PascalScript", "var v: Variant;\nbegin v := TStringList(42); Print(v); end."), "42\n");
}

// Indexes start at 1 and count characters. In UTF-8 'ação' has 6 bytes but 4 characters, so s[3]
// must give the whole 'ã', and replacing s[2], which takes two bytes, by 'x' must leave the rest
// in place.
TEST_F(ScriptBinding, StringCharacters) {
  TzkwScript* raw = nullptr;
  std::unique_ptr<TzkwScript> script = MakeScript(
      "PascalScript", "var s: String;\nbegin s := 'abc'; s[2] := 'X'; Print(s); Print(s[3]); P.Title[1] := 'D'; end.");
  raw = script.get();
  (void)raw;
  int sets = 0;
  script->OnSetVarValue = [&sets](const std::string&, TzkwVarType, const Variant&, const Variant&, bool&) { ++sets; };
  // Bound before Run, since the script writes a character of P.Title. A property has no character
  // to change in place, yet the new text must arrive in FTitle.
  script->AddObject("P", &Person);
  TTestModule::Output().clear();
  ASSERT_TRUE(script->Run()) << script->ErrorMsg();
  EXPECT_EQ(TTestModule::Output(), "aXc\nc\n");
  // One set callback: the assignment of 'abc', not the character.
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(Person.FTitle, "Dr");
  // One past the last character is already out of range for reading.
  EXPECT_EQ(RunScript("PascalScript", "var s: String;\nbegin s := 'ab'; Print(s[3]); end."),
            "raised: Range check error at 2:18");
  // Index 0 is out of range as well, here for writing.
  EXPECT_EQ(RunScript("PascalScript", "var s: String;\nbegin s := 'ab'; s[0] := 'x'; end."),
            "raised: Range check error at 2:18");
  // The index is valid; it is the empty value that is refused, as a character cannot be removed
  // this way.
  EXPECT_EQ(RunScript("PascalScript", "var s: String;\nbegin s := 'ab'; s[1] := ''; end."),
            "raised: Cannot assign an empty string to a character at 2:18");
  // Characters count, not bytes.
  EXPECT_EQ(RunScript("PascalScript", "var s: String;\nbegin s := 'ação'; Print(s[3]); s[2] := 'x'; Print(s); end."),
            "ã\naxão\n");
}

TEST_F(ScriptBinding, Arrays) {
  // The squares 1, 4 and 9 add up to 14. A Variant given the array can be indexed like it, so v[2]
  // is 4. Index 4 is outside the declared 1..3 and raises an error at run time, after the earlier
  // output was written.
  EXPECT_EQ(RunScript("PascalScript",
                      "var a: array[1..3] of Integer; m: array[0..1, 0..1] of String; i: Integer; v: Variant;\n"
                      "begin\n"
                      "  for i := 1 to 3 do a[i] := i * i;\n"
                      "  m[1, 0] := 'x';\n"
                      "  Print(a[1] + a[2] + a[3]); Print(m[1, 0]);\n"
                      "  v := a; Print(v[2]);\n"
                      "  a[4] := 1;\n"
                      "end."),
            "14\nx\n4\nraised: Variant or safe array index out of bounds at 7:3");
  // C++Script declares a size and counts from 0, where PascalScript declares both bounds; a[2] is
  // the last of three elements.
  EXPECT_EQ(RunScript("C++Script", "int a[3];\n{ a[0] = 5; a[2] = a[0] * 2; Print(a[2]); }"), "10\n");
  // An array too large to hold is refused before anything runs.
  EXPECT_EQ(RunScript("PascalScript", "var a: array[0..999999999] of Integer;\nbegin end."),
            "error: Error creating variant or safe array at 1:26");
}

TEST_F(ScriptBinding, CaseSetsWithRanges) {
  // 5 fits both selectors, and the first one wins, so "never five" is printed for 6 alone. Values
  // 0, 7, 8 and 10 fit neither and go to else. In the set [1, 3..5] the value 4 lies inside the
  // range, while 2 falls between the single value and the range.
  EXPECT_EQ(RunScript("PascalScript",
                      "var i: Integer;\n"
                      "begin\n"
                      "  for i := 0 to 10 do\n"
                      "    case i of\n"
                      "      1..5, 9: Print(IntToStr(i) + ' in');\n"
                      "      5, 6: Print('never five');\n"
                      "    else Print(IntToStr(i) + ' out');\n"
                      "    end;\n"
                      "  Print((4 in [1, 3..5]) and not (2 in [1, 3..5]));\n"
                      "end."),
            "0 out\n1 in\n2 in\n3 in\n4 in\n5 in\nnever five\n7 out\n8 out\n9 in\n10 out\nTrue\n");
}

TEST_F(ScriptBinding, ExitEndsOnlyTheFunction) {
  // Result keeps the 1 assigned before exit, the assignment of 2 is skipped, and the main program
  // carries on to print 'after'.
  EXPECT_EQ(RunScript("PascalScript",
                      "function F: Integer; begin Result := 1; exit; Result := 2; end;\n"
                      "begin Print(F); Print('after'); end."),
            "1\nafter\n");
}

}  // namespace
}  // namespace quil
