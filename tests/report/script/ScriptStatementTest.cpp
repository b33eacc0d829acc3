// Statements, expression trees and the program builder, as tables of small
// programs and what they print (or the compile error, or the run-time error
// with its position).
#include <gtest/gtest.h>

#include <string>

#include "report/script/ScriptDesignator.h"
#include "report/script/ScriptExpression.h"
#include "report/script/ScriptStatements.h"
#include "tests/common/SmallStack.h"
#include "tests/report/script/ScriptTestModule.h"

namespace quil {
namespace {

using test::MakeScript;
using test::RunScript;

// Output is compared with the whole text RunScript returns, so a compile error or an uncaught
// exception is expected in the same field as printed lines. Printed lines end in a line feed; an
// error or raised text ends with its position and has none.
struct TStatementProgram {
  const char* Language;
  const char* Text;
  const char* Output;
};

class ScriptStatements : public ::testing::Test {
protected:
  // Tests that build a TzkwScript directly, without MakeScript, depend on this call for the
  // languages and the test module to be registered. Repeating it before each test costs nothing,
  // since the registration runs only once.
  void SetUp() override { test::InitializeTestScripting(); }

  // EXPECT_EQ lets the remaining rows run after one fails, and the program text is added to the
  // message because the rows have no names.
  static void Check(const std::vector<TStatementProgram>& programs) {
    for (const TStatementProgram& p : programs) EXPECT_EQ(RunScript(p.Language, p.Text), p.Output) << p.Text;
  }
};

// The counting rows pin down how the bounds are used: 5 to 1 runs no pass and leaves i at its old
// 7, and setting i to 100 in the body still gives three passes. A step of 0 goes on until break.
// In the repeat row, continue jumps to the until test, so 1 and 2 are skipped and 3 and 4 printed;
// in the C++Script for, continue still runs i++, and the sum is 0 + 2 + 3 + 4 = 9.
TEST_F(ScriptStatements, Loops) {
  Check({
      {"PascalScript", "var i: Integer;\nbegin i := 7; for i := 5 to 1 do Print(i); Print(i); end.", "7\n"},
      {"PascalScript", "var i: Integer;\nbegin for i := 5 downto 1 do Print(i); end.", "5\n4\n3\n2\n1\n"},
      {"PascalScript", "var i, n: Integer;\nbegin for i := 1 to 3 do begin n := n + 1; i := 100; end; Print(n); end.",
       "3\n"},
      {"PascalScript",
       "var i: Integer;\nbegin i := 0; while True do begin i := i + 1; if i > 2 then begin break; Print('no'); end; "
       "Print(i); end; Print('end'); end.",
       "1\n2\nend\n"},
      {"PascalScript",
       "var i: Integer;\nbegin i := 0; repeat i := i + 1; if i < 3 then continue; Print(i); until i >= 4; end.",
       "3\n4\n"},
      {"BasicScript", "for i = 10 to 1 step -2\nPrint(i)\nnext\n", "10\n8\n6\n4\n2\n"},
      {"BasicScript", "n = 0\nfor i = 1 to 5 step 0\nn = n + 1\nif n = 3 then break\nnext\nPrint(n)\n", "3\n"},
      {"BasicScript", "dim i = 0\ndo\ni = i + 1\nloop while i < 3\nPrint(i)\n", "3\n"},
      {"BasicScript", "dim i = 0\ndo\ni = i + 1\nloop until i = 5\nPrint(i)\n", "5\n"},
      {"C++Script", "int i, s;\n{ s = 0; for (i = 0; i < 5; i++) { if (i == 1) continue; s += i; } Print(s); }", "9\n"},
      {"C++Script", "int i;\n{ i = 0; do { i++; } while (i < 4); Print(i); }", "4\n"},
      {"JScript", "var i = 0; while (i < 3) i++; Print(i);", "3\n"},
      {"JScript", "var s = 0; for (var i = 1; i <= 4; i++) { s *= 1; s += i; } Print(s);", "10\n"},
  });
}

// Only the first matching label runs: with two labels 3, the program prints 3 and not 33. The
// C++Script switch does not fall through either, so a = 3 prints 3 without reaching default,
// although there is no break. A BasicScript case may be a range, and 5..9 takes the 7.
TEST_F(ScriptStatements, ConditionsAndCases) {
  Check({
      {"PascalScript", "var a: Integer;\nbegin a := 2; if a > 1 then Print('big') else Print('small'); end.", "big\n"},
      {"PascalScript", "begin case 'b' of 'a': Print(1); 'b', 'c': Print(2); end; end.", "2\n"},
      {"PascalScript", "begin case 3 of 1: Print(1); 3: Print(3); 3: Print(33); end; end.", "3\n"},
      {"BasicScript", "c = False\nIf c Then\nElse\nx = 1\nEnd If\nPrint(x)\n", "1\n"},
      {"BasicScript", "x = 5\nIf x = 1 Then\nPrint(1)\nElseIf x = 5 Then\nPrint(5)\nElse\nPrint(0)\nEnd If\n", "5\n"},
      {"BasicScript", "select case 7\ncase 1, 2: Print(1)\ncase 5..9: Print(5)\ncase else: Print(0)\nend select\n",
       "5\n"},
      {"C++Script", "int a;\n{ a = 3; switch (a) { case 1: Print(1); case 3: Print(3); default: Print(0); } }", "3\n"},
      {"JScript", "var a = 9; switch (a) { case 1: Print(1); default: Print(\"d\"); }", "d\n"},
  });
}

// Integer and floating point division by zero raise different classes, and 0 / 0 raises as well
// instead of giving a NaN. A finally block runs on the way out of exit and of an exception; with
// no except around it the exception goes on, so the output is fin followed by the raised text. Its
// position is that of the Boom call, column 11 in the Pascal row and column 7 in the JScript one.
TEST_F(ScriptStatements, TryBlocks) {
  Check({
      {"PascalScript",
       "var a: Integer;\nbegin try a := 1 div 0; Print('no'); except Print(ExceptionClassName + ': ' + "
       "ExceptionMessage); end; Print('after'); end.",
       "EDivByZero: Division by zero\nafter\n"},
      {"PascalScript", "begin try Print(1 / 0); except Print(ExceptionClassName + ' ' + ExceptionMessage); end; end.",
       "EZeroDivide Floating point division by zero\n"},
      {"PascalScript", "begin try Print(0 / 0); except Print(ExceptionMessage); end; end.",
       "Floating point division by zero\n"},
      {"PascalScript",
       "begin try try Boom('x'); finally Print('finally'); end; except Print('caught ' + ExceptionMessage); end; end.",
       "finally\ncaught x\n"},
      {"PascalScript",
       "procedure P; begin try exit; Print('no'); finally Print('fin'); end; Print('no either'); end;\nbegin P; "
       "Print('back'); end.",
       "fin\nback\n"},
      {"PascalScript", "begin try Boom('out'); finally Print('fin'); end; end.", "fin\nraised: out at 1:11"},
      {"C++Script", "{ try { Boom(\"c\"); } except { Print(ExceptionMessage); } }", "c\n"},
      {"BasicScript", "try\nBoom(\"b\")\ncatch\nPrint(ExceptionMessage)\nend try\n", "b\n"},
      {"JScript", "try { Boom(\"j\"); } finally { Print(\"f\"); }", "f\nraised: j at 1:7"},
  });
}

// In "with L, M" the object named last is searched first: L is empty and M holds one text, so
// Count prints 1 and not 0. Statements after a return are not reached, which is why f(4) gives 8
// and never prints "no".
TEST_F(ScriptStatements, CallsIncrementsReturnsAndWith) {
  Check({
      {"C++Script", "int x;\n{ x = 41; x++; Print(x); x--; x--; Print(x); }", "42\n40\n"},
      {"C++Script",
       "int f(int a) { return a * 2; Print(\"no\"); }\nvoid g() { Print(\"g\"); return; }\n{ Print(f(4)); g(); }",
       "8\ng\n"},
      {"JScript", "function f(a) { return a + 1; }\nPrint(f(1));", "2\n"},
      {"BasicScript", "function f(a)\nreturn a * 3\nend function\nsub s(b)\nPrint(b)\nend sub\ns(f(2))\n", "6\n"},
      {"PascalScript",
       "var L: TStringList;\nbegin L := TStringList.Create; with L do begin Add('a'); Add('b'); Print(Count); end; "
       "L.Free; end.",
       "2\n"},
      {"PascalScript",
       "var L: TStringList; M: TStringList;\nbegin L := TStringList.Create; M := TStringList.Create; M.Add('m'); with "
       "L, M do Print(Count); L.Free; M.Free; end.",
       "1\n"},
      {"BasicScript", "L = TStringList.Create\nwith L\nAdd(\"x\")\nPrint(Count)\nend with\nL.Free\n", "1\n"},
      {"C++Script", "TStringList L;\n{ L = new TStringList; L.Add(\"q\"); Print(L.Count); delete L; }", "1\n"},
  });
}

// Apart from the four programs that print, these rows must be refused by Compile, and the line and
// column are part of what is checked. Names are compared without regard to case, so A clashes with
// a. An assignment to an undeclared name creates the variable in JScript and BasicScript but is an
// error in PascalScript. The last row holds because not binds before =: not 5 is -6, as an integer
// with its bits inverted.
TEST_F(ScriptStatements, BuilderChecks) {
  Check({
      {"PascalScript", "var s: String;\nbegin for s := 1 to 3 do ; end.",
       "error: For loop variable must be numeric variable at 2:12"},
      {"PascalScript", "var a: Integer; A: String;\nbegin end.", "error: Identifier redeclared: 'A' at 1:18"},
      {"PascalScript", "begin Copy('a'); end.", "error: Not enough actual parameters at 1:11"},
      {"PascalScript", "var s: String;\nbegin Print(s.Length); end.",
       "error: Strings doesn't have properties or methods at 2:21"},
      {"C++Script", "string s;\n{ delete s; }", "error: Class type required at 2:11"},
      {"C++Script", "int x;\n{ 5++; }", "error: '}' expected at 2:3"},
      {"JScript", "x = 1; Print(x);", "1\n"},
      {"BasicScript", "y = 2\nPrint(y * y)\n", "4\n"},
      {"PascalScript", "begin y := 2; end.", "error: Undeclared identifier: 'y' at 1:8"},
      {"PascalScript", "var i: Integer;\nbegin i := 'a' + 1; end.", "error: Incompatible types at 2:17"},
      {"PascalScript", "begin Print(-'x'); end.", "error: Incompatible types at 1:14"},
      {"PascalScript", "var b: Boolean;\nbegin b := not 5 = -6; Print(b); end.", "True\n"},
  });
}

// Shifts rank with multiplication, so 1 shl 4 + 1 is (1 shl 4) + 1 = 17 and not 1 shl 5 = 32.
// Likewise 1 == 1 || 2 compares 1 with the result of 1 || 2 and prints False; the parentheses in
// the fifth row are needed to combine two comparisons.
TEST_F(ScriptStatements, ExpressionPriorities) {
  // Pascal's levels in every language: C's && and || bind like and and or.
  Check({
      {"PascalScript", "begin Print((2 + 3) * 4); Print(10 - 4 - 3); Print(2 + 3 * 4 = 14); end.", "20\n3\nTrue\n"},
      {"PascalScript", "begin Print(-2 * 3); Print(7 div 2); Print(7 mod 3); Print(1 shl 4 + 1); end.",
       "-6\n3\n1\n17\n"},
      {"C++Script", "{ Print(1 == 1 || 2); }", "False\n"},
      {"JScript", "Print(3 == 3 && 1);", "False\n"},
      {"JScript", "Print((3 == 3) && (1 == 1));", "True\n"},
      {"C++Script", "{ Print(6 / 3 * 2); Print(2 + 2 < 5); }", "4\nTrue\n"},
  });
}

TEST_F(ScriptStatements, ExpressionTypes) {
  std::unique_ptr<TzkwScript> script = MakeScript("PascalScript",
                                                  "var i, j: Integer; k: Int64; r: Double; s: String;\n"
                                                  "begin r := 1 / 2; r := i / j; r := k / i; i := 1 div 2; end.");
  ASSERT_TRUE(script->Compile()) << script->ErrorMsg();
  // Integer / integer is a float: assigning it to an integer is refused.
  std::unique_ptr<TzkwScript> refused = MakeScript("PascalScript", "var i: Integer;\nbegin i := 4 / 2; end.");
  // The operator's type decides, not the value: 4 / 2 would be exactly 2 and is still refused.
  // ErrorMsg carries no position; RunScript is what adds it.
  EXPECT_FALSE(refused->Compile());
  EXPECT_EQ(refused->ErrorMsg(), "Incompatible types: 'Integer', 'Extended'");
}

// What the builder makes of an assignment: the statement class and, for a
// compound one, what remains of the expression.
std::string AssignmentShape(const std::string& language, const std::string& declarations,
                            const std::string& statement) {
  // The program is compiled but not executed, so the shape shows the builder's work alone. A
  // compile error comes back as text, which lets callers compare it like any other shape.
  std::unique_ptr<TzkwScript> script = MakeScript(language, declarations + statement);
  if (!script->Compile()) return "error: " + script->ErrorMsg();
  TzkwStatement* root = script->Statement();
  // The statement under test has to be the last in the program; earlier ones, such as the
  // BasicScript lines that give a variable its first value, are passed over. The cast gives null
  // when the last statement is of another class.
  auto* assignment = dynamic_cast<TzkwAssignmentStmt*>(root->Items(root->Count() - 1));
  if (!assignment) return "no assignment";
  const std::string kind = assignment->ClassName();
  if (kind == "TzkwAssignmentStmt") return kind;
  return kind + " " + VarToStr(assignment->Expression->GetValue());
}

// The variable may stand on either side of + and * for integers, since the order does not change
// the result. It does for 3 - x: with x = 1 that is 2, while subtracting 3 from x gives -2. Texts
// may only be extended at the end, so 'a' + s stays plain, and so does 1 + v, as a Variant may
// hold a text at run time.
TEST_F(ScriptStatements, OptimizeMakesCompoundAssignments) {
  const std::string ints = "var x: Integer; s: String; v: Variant;\n";
  EXPECT_EQ(AssignmentShape("PascalScript", ints, "begin x := x + 1; end."), "TzkwAssignPlusStmt 1");
  EXPECT_EQ(AssignmentShape("PascalScript", ints, "begin x := 1 + x; end."), "TzkwAssignPlusStmt 1");
  EXPECT_EQ(AssignmentShape("PascalScript", ints, "begin x := x * 2; end."), "TzkwAssignMulStmt 2");
  EXPECT_EQ(AssignmentShape("PascalScript", ints, "begin x := 2 * x; end."), "TzkwAssignMulStmt 2");
  EXPECT_EQ(AssignmentShape("PascalScript", ints, "begin x := x - 3; end."), "TzkwAssignMinusStmt 3");
  EXPECT_EQ(AssignmentShape("PascalScript", ints, "begin x := 3 - x; end."), "TzkwAssignmentStmt");
  EXPECT_EQ(AssignmentShape("PascalScript", ints, "begin s := 'a' + s; end."), "TzkwAssignmentStmt");
  EXPECT_EQ(AssignmentShape("PascalScript", ints, "begin s := s + 'a'; end."), "TzkwAssignPlusStmt a");
  EXPECT_EQ(AssignmentShape("PascalScript", ints, "begin v := 1 + v; end."), "TzkwAssignmentStmt");
  EXPECT_EQ(AssignmentShape("C++Script", "int x;\n", "{ x += 5; }"), "TzkwAssignPlusStmt 5");
  EXPECT_EQ(AssignmentShape("BasicScript", "", "s = \"1\"\ns = s & 2\n"), "TzkwAssignmentStmt");
}

// BasicScript's SET before an assignment changes nothing: the statement built
// and what it does are those of the assignment without it.
TEST_F(ScriptStatements, BasicSetIsThePlainAssignment) {
  // Before and After bring their own line ends, while Assignment has none, because the test puts
  // "set " in front of it and the line end behind it.
  struct TCase {
    const char* Before;
    const char* Assignment;
    const char* After;
    const char* Output;
  };
  // The last row expects 1:1 with and without SET, so the error is placed at the start of the
  // statement, at the word set itself, and not at x in column 5. The TStringList row also shows
  // that sl[1] is the second text, as indexes start at 0.
  const TCase cases[] = {
      {"", "x = 5", "Print(x)\n", "5\n"},
      {"e = \"text\"\n", "d = e", "Print(d)\n", "text\n"},
      {"", "sl = new TStringList", "sl.Add(\"a\")\nsl.Add(\"b\")\nPrint(sl.Count)\nPrint(sl[1])\nsl.Free\n", "2\nb\n"},
      {"x = 1\n", "x = x + 1", "Print(x)\n", "2\n"},
      {"x = 1\n", "x += 2", "Print(x)\n", "3\n"},
      {"", "x = 1 \\ 0", "", "raised: Division by zero at 1:1"},
  };
  for (const TCase& c : cases) {
    const std::string before = c.Before, assignment = c.Assignment;
    EXPECT_EQ(AssignmentShape("BasicScript", before, "set " + assignment + "\n"),
              AssignmentShape("BasicScript", before, assignment + "\n"))
        << assignment;
    // The comparison above would also hold if both forms failed with the same error. Requiring the
    // shape to start with a statement class name rules out "error: ..." and "no assignment".
    EXPECT_EQ(AssignmentShape("BasicScript", before, "set " + assignment + "\n").rfind("Tzkw", 0), 0u) << assignment;
    EXPECT_EQ(RunScript("BasicScript", before + "set " + assignment + "\n" + c.After), c.Output) << assignment;
    EXPECT_EQ(RunScript("BasicScript", before + assignment + "\n" + c.After), c.Output) << assignment;
  }
}

// Joining texts with & is never turned into + (which reads texts that look
// like numbers as numbers): "12" & 5 is "125", and "" & 1 is "1".
TEST_F(ScriptStatements, TextJoinIsNeverAddition) {
  // The last row is the opposite case: s holds the number 12 and not a text, so & with 5 does add,
  // and 17 is printed.
  Check({
      {"BasicScript", "s = \"12\"\ns = s & 5\nPrint(s)\n", "125\n"},
      {"BasicScript", "s = \"\"\ns = s & 1\nPrint(s)\n", "1\n"},
      {"BasicScript", "dim s as String\ns = \"x\"\nfor i = 1 to 3\ns = s & i\nnext\nPrint(s)\n", "x123\n"},
      {"BasicScript", "s = 12\ns = s & 5\nPrint(s)\n", "17\n"},
  });
}

// Here the expression is fed to TzkwExpression item by item, with no parser in between, so the
// placing of nodes is tested by itself. Parentheses and the unary minus, written unminus, go in as
// operators like the others.
TEST_F(ScriptStatements, ExpressionTreesPlaceNodesByPriority) {
  TzkwScript script;
  auto build = [&script](std::initializer_list<const char*> items) {
    auto e = std::make_unique<TzkwExpression>(&script);
    for (const char* item : items) {
      const std::string text = item;
      // A leading digit or quote marks a constant; anything else is passed as an operator. The
      // cast is needed because isdigit is undefined for a negative char.
      if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '\''))
        e->AddConst(ParserStringToVariant(text));
      else
        e->AddOperator(text);
    }
    std::string errorPos;
    e->Finalize(errorPos);
    return e;
  };
  EXPECT_EQ(build({"(", "2", "+", "3", ")", "*", "4"})->GetValue(), Variant(20));
  // Equal priorities group from the left: (10 - 4) - 3 is 3, where 10 - (4 - 3) would be 9.
  EXPECT_EQ(build({"10", "-", "4", "-", "3"})->GetValue(), Variant(3));
  EXPECT_EQ(build({"unminus", "2", "*", "3"})->GetValue(), Variant(-6));
  EXPECT_EQ(build({"2", "*", "(", "3", "+", "(", "4", ")", ")", "-", "1"})->GetValue(), Variant(13));
  // Typ follows from the operator and the operands' types: / gives a float even for two integers,
  // div stays an integer, and a comparison of texts is a Boolean.
  EXPECT_EQ(build({"1", "/", "2"})->Typ, fvtFloat);
  EXPECT_EQ(build({"1", "div", "2"})->Typ, fvtInt);
  EXPECT_EQ(build({"'a'", "<", "'b'"})->Typ, fvtBool);
  // A closing parenthesis without its opening one and an unknown operator both throw. As build
  // covers adding the items and Finalize, the test does not fix which of the two steps refuses
  // them.
  EXPECT_THROW(build({"1", ")"}), Exception);
  EXPECT_THROW(build({"1", "**", "2"}), Exception);
  // A long expression is a deep tree: it builds, runs and is freed without
  // recursion running away; one too deep for the stack is refused, here on a
  // stack of 1 MiB that a few thousand levels fill.
  auto sum = [&script](int terms) {
    // Adds up the given number of ones, so the value equals the number of terms and a lost node
    // would show in the result.
    auto e = std::make_unique<TzkwExpression>(&script);
    for (int i = 0; i < terms; ++i) {
      if (i > 0) e->AddOperator("+");
      e->AddConst(Variant(1));
    }
    std::string errorPos;
    e->Finalize(errorPos);
    return e->GetValue();
  };
  EXPECT_EQ(sum(3000), Variant(3000));
  // The starting text is what the final comparison reports if nothing is thrown, so a sum that
  // wrongly succeeds is told apart from one refused with another message.
  std::string refusal = "two hundred thousand terms compiled";
  // The exception is caught inside the callback and only its message is carried out, leaving the
  // result of RunOnStack to be checked separately.
  ASSERT_TRUE(test::RunOnStack(1024 * 1024, [&] {
    try {
      sum(200000);
    } catch (const Exception& e) {
      refusal = e.Message();
    }
  }));
  EXPECT_EQ(refusal, "Nesting too deep");
}

// Single values and ranges mix in one set: [1, 3..5] holds 1, 3, 4 and 5, so 2 is not found, and
// the set keeps this when stored in a Variant. The is operator looks at the object and its
// ancestors, not at the variable's declared type: o is declared as TObject, yet the TStringList in
// it counts as a TStrings.
TEST_F(ScriptStatements, SetsAndMembership) {
  Check({
      {"PascalScript", "var v: Variant;\nbegin v := [1, 3..5]; Print(4 in v); Print(2 in v); Print(5 in v); end.",
       "True\nFalse\nTrue\n"},
      {"PascalScript", "begin Print('b' in ['a'..'c']); Print('d' in ['a'..'c']); end.", "True\nFalse\n"},
      {"PascalScript",
       "var L: TStringList; o: TObject;\nbegin L := TStringList.Create; o := L; Print(o is TStrings); Print(o is "
       "TTestPerson); L.Free; end.",
       "True\nFalse\n"},
  });
}

}  // namespace
}  // namespace quil
