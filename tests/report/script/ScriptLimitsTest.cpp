// Untrusted scripts against the host: a stop request from another thread,
// the step budget and the deadline, recursion and nesting deeper than the
// stack, and the script running normally afterwards. None of these waits for
// time to pass except the deadline tests, which only need the deadline to
// come at all: what they run takes far longer than the deadline on any
// machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "report/script/ILParser.h"
#include "tests/common/Errors.h"
#include "tests/report/script/ScriptTestModule.h"

namespace quil {
namespace {

using test::MakeScript;
using test::RunScript;
using test::TTestModule;

class ScriptLimits : public ::testing::Test {
protected:
  void SetUp() override { test::InitializeTestScripting(); }
};

// Every loop form of every language, with an empty body, stopped from another
// thread once it runs.
TEST_F(ScriptLimits, TerminateFromAnotherThreadStopsEveryLoop) {
  const std::pair<const char*, const char*> loops[] = {
      {"PascalScript", "begin Print('go'); while True do ; end."},
      {"PascalScript", "begin Print('go'); repeat until False; end."},
      {"PascalScript", "var i: Integer;\nbegin Print('go'); for i := 1 to 2000000000 do ; end."},
      {"PascalScript", "procedure Spin; begin while True do ; end;\nbegin Print('go'); Spin; end."},
      {"C++Script", "{ Print(\"go\"); for (;1 == 1;) { } }"},
      {"C++Script", "{ Print(\"go\"); do { } while (true); }"},
      {"BasicScript", "Print(\"go\")\nfor i = 1 to 1 step 0\nnext\n"},
      {"JScript", "function f() { while (true) { } }\nPrint(\"go\"); f();"},
  };
  for (const auto& [language, text] : loops) {
    std::unique_ptr<TzkwScript> script = MakeScript(language, text);
    ASSERT_TRUE(script->Compile()) << script->ErrorMsg();
    std::promise<void> started;
    bool signalled = false;
    // Signalled at the first line after Print has run: the loop's.
    script->OnRunLine = [&](TzkwScript&, const std::string&, const std::string&) {
      if (!signalled && !TTestModule::Output().empty()) {
        signalled = true;
        started.set_value();
      }
    };
    TTestModule::Output().clear();
    std::thread runner([&script] { script->Execute(); });
    started.get_future().wait();
    script->Terminate();
    runner.join();
    EXPECT_EQ(TTestModule::Output(), "go\n") << text;
    // And it runs again from the start, as far as the first statement.
    script->OnRunLine = [&](TzkwScript& sender, const std::string&, const std::string&) { sender.Terminate(); };
    TTestModule::Output().clear();
    script->Execute();
    EXPECT_EQ(TTestModule::Output(), "") << text;
  }
}

TEST_F(ScriptLimits, StepBudget) {
  std::unique_ptr<TzkwScript> script =
      MakeScript("PascalScript", "var i: Integer;\nbegin\n  i := 0;\n  while True do\n    i := i + 1;\nend.");
  ASSERT_TRUE(script->Compile());
  script->SetMaxSteps(1000);
  EXPECT_EQ(test::MessageOf([&] { script->Execute(); }), "Execution limit exceeded");
  EXPECT_EQ(script->ErrorPos(), "5:5");
  // The budget counts per run: a short script within it runs to the end.
  std::unique_ptr<TzkwScript> shortOne =
      MakeScript("PascalScript", "var i: Integer;\nbegin for i := 1 to 10 do Print(i); end.");
  ASSERT_TRUE(shortOne->Compile());
  shortOne->SetMaxSteps(100);
  TTestModule::Output().clear();
  shortOne->Execute();
  shortOne->Execute();
  EXPECT_EQ(TTestModule::Output().size(), 2 * std::string("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n").size());
  // A limit on the parent bounds what a child script runs, as the report's
  // bounds its expressions.
  TzkwScript parent;
  parent.SetMaxSteps(50);
  std::unique_ptr<TzkwScript> child =
      MakeScript("PascalScript", "function F: Integer; begin while True do ; end; begin end.");
  child->SetParent(&parent);
  ASSERT_TRUE(child->Compile());
  EXPECT_EQ(test::MessageOf([&] { child->CallFunction("F", Null()); }), "Execution limit exceeded");
}

TEST_F(ScriptLimits, Deadline) {
  std::unique_ptr<TzkwScript> script = MakeScript("JScript", "while (true) { }");
  ASSERT_TRUE(script->Compile());
  script->SetMaxTime(std::chrono::milliseconds(20));
  EXPECT_EQ(test::MessageOf([&] { script->Execute(); }), "Execution limit exceeded");
}

// Compiles and runs under a deadline: what Print wrote, then "raised: " and
// the message when the run raised.
std::string RunTimed(const std::string& Language, const std::string& Text, std::chrono::milliseconds Time) {
  std::unique_ptr<TzkwScript> script = MakeScript(Language, Text);
  if (!script->Compile()) return "error: " + script->ErrorMsg() + " at " + script->ErrorPos();
  script->SetMaxTime(Time);
  TTestModule::Output().clear();
  const std::string message = test::MessageOf([&] { script->Execute(); });
  return TTestModule::Output() + (message == "(no error)" ? "" : "raised: " + message);
}

// A run of few steps, each of which copies a large text, under a deadline of
// 200 ms: the text doubled up to the largest a script may join (64 MiB),
// then joined again some hundreds of times, about 20 GB of copying, which no
// machine does within the deadline. The loops take fewer steps than a budget
// of steps would notice; the deadline alone stops them.
TEST_F(ScriptLimits, DeadlineStopsADoublingLoopOfFewCostlySteps) {
  const std::pair<const char*, const char*> loops[] = {
      {"PascalScript",
       "var s, t: String; i: Integer;\n"
       "begin\n  s := 'x';\n  for i := 1 to 25 do s := s + s;\n  for i := 1 to 300 do t := s + s;\n"
       "  Print('finished');\nend."},
      {"C++Script",
       "string s, t; int i;\n"
       "{ s = \"x\"; for (i = 0; i < 25; i++) s = s + s; for (i = 0; i < 300; i++) t = s + s; "
       "Print(\"finished\"); }"},
      {"BasicScript",
       "s = \"x\"\nfor i = 1 to 25\ns = s & s\nnext\nfor i = 1 to 300\nt = s & s\nnext\n"
       "Print(\"finished\")\n"},
      {"JScript",
       "var s = \"x\"; for (var i = 0; i < 25; i++) s += s;\n"
       "var t; for (var j = 0; j < 300; j++) t = s + s;\nPrint(\"finished\");"},
  };
  for (const auto& [language, text] : loops)
    EXPECT_EQ(RunTimed(language, text, std::chrono::milliseconds(200)), "raised: Execution limit exceeded") << text;
}

// Without a deadline the doubling stops at the largest text a script may
// join (64 MiB, at the 27th doubling), long before it could take gigabytes,
// as the script's error; the text keeps what it had.
TEST_F(ScriptLimits, ATextJoinedPastTheLimitIsOutOfMemory) {
  struct TCase {
    const char* Language;
    const char* Text;
    const char* Expected;
  };
  const TCase loops[] = {
      {"PascalScript",
       "var s: String; i: Integer;\n"
       "begin\n  s := 'x';\n  try\n    for i := 1 to 29 do s := s + s;\n  except\n"
       "    Print(ExceptionClassName + ': ' + ExceptionMessage);\n  end;\n  Print(i);\n"
       "  try s := s + 'y'; except Print(ExceptionMessage); end;\n  Print(Length(s));\nend.",
       "EOutOfMemory: Out of memory\n27\nOut of memory\n67108864\n"},
      {"BasicScript",
       "s = \"x\"\ntry\nfor i = 1 to 29\ns = s & s\nnext\ncatch\nPrint(ExceptionMessage)\nend try\nPrint(i)\n",
       "Out of memory\n27\n"},
      {"JScript",
       "var s = \"x\"; var i;\ntry { for (i = 1; i <= 29; i++) s += s; } except { Print(ExceptionMessage); }\n"
       "Print(i);",
       "Out of memory\n27\n"},
  };
  for (const auto& [language, text, expected] : loops)
    EXPECT_EQ(RunTimed(language, text, std::chrono::milliseconds(0)), expected) << text;
}

// The deadline bounds only what runs out of time: scripts that finish within
// it finish as without one, however many runs go one after another, and a
// run stopped by it does not stop the next.
TEST_F(ScriptLimits, ScriptsWithinTheDeadlineFinish) {
  const std::string text =
      "var s: String; i: Integer; l: TStringList;\n"
      "begin\n  s := '';\n  l := TStringList.Create;\n"
      "  for i := 1 to 20000 do begin s := s + 'ab'; l.Add(IntToStr(i)); end;\n"
      "  Print(Length(UpperCase(s))); Print(l.Count); Print(l[19999]);\n  l.Free;\nend.";
  EXPECT_EQ(RunTimed("PascalScript", text, std::chrono::minutes(10)), "40000\n20000\n20000\n");

  std::unique_ptr<TzkwScript> script =
      MakeScript("JScript", "function Twice(s) { return s + s; }\nfunction Spin() { while (true) { } }");
  ASSERT_TRUE(script->Compile()) << script->ErrorMsg();
  script->SetMaxTime(std::chrono::minutes(10));
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(script->CallFunction("Twice", VarArrayOf({Variant("ab")})), Variant("abab")) << i;
  script->SetMaxTime(std::chrono::milliseconds(50));
  EXPECT_EQ(test::MessageOf([&] { script->CallFunction("Spin", Null()); }), "Execution limit exceeded");
  script->SetMaxTime(std::chrono::minutes(10));
  EXPECT_EQ(script->CallFunction("Twice", VarArrayOf({Variant("cd")})), Variant("cdcd"));
  // A time beyond any run's is no deadline.
  script->SetMaxTime(std::chrono::milliseconds::max());
  EXPECT_EQ(script->CallFunction("Twice", VarArrayOf({Variant("ef")})), Variant("efef"));
}

TEST_F(ScriptLimits, LimitsPassTryExceptButFinallyRuns) {
  std::unique_ptr<TzkwScript> script = MakeScript("PascalScript",
                                                  "begin\n"
                                                  "  try\n"
                                                  "    try\n"
                                                  "      while True do ;\n"
                                                  "    finally\n"
                                                  "      Print('finally');\n"
                                                  "    end;\n"
                                                  "  except\n"
                                                  "    Print('caught');\n"
                                                  "  end;\n"
                                                  "end.");
  ASSERT_TRUE(script->Compile());
  script->SetMaxSteps(500);
  TTestModule::Output().clear();
  EXPECT_EQ(test::MessageOf([&] { script->Execute(); }), "Execution limit exceeded");
  EXPECT_EQ(TTestModule::Output(), "");
  script->SetMaxSteps(0);
  script->Clear();
  script->Lines().SetText(
      "function Deep(n: Integer): Integer;\n"
      "begin\n"
      "  if n = 0 then Result := 0 else Result := Deep(n - 1) + 1;\n"
      "end;\n"
      "begin\n"
      "  try\n"
      "    try Print(Deep(1000000)); finally Print('finally'); end;\n"
      "  except\n"
      "    Print('caught');\n"
      "  end;\n"
      "end.");
  ASSERT_TRUE(script->Compile());
  TTestModule::Output().clear();
  EXPECT_EQ(test::MessageOf([&] { script->Execute(); }), "Stack overflow");
  EXPECT_EQ(TTestModule::Output(), "finally\n");
}

TEST_F(ScriptLimits, DeepRecursionEndsInStackOverflowAndTheScriptRunsAgain) {
  std::unique_ptr<TzkwScript> script = MakeScript("PascalScript",
                                                  "function Deep(n: Integer): Integer;\n"
                                                  "begin\n"
                                                  "  if n = 0 then Result := 0 else Result := Deep(n - 1) + 1;\n"
                                                  "end;\n"
                                                  "begin end.");
  ASSERT_TRUE(script->Compile());
  EXPECT_EQ(test::MessageOf([&] { script->CallFunction("Deep", VarArrayOf({Variant(1000000)})); }), "Stack overflow");
  EXPECT_EQ(script->CallFunction("Deep", VarArrayOf({Variant(100)})), Variant(100));
  auto* deep = dynamic_cast<TzkwProcVariable*>(script->FindLocal("Deep"));
  ASSERT_NE(deep, nullptr);
  EXPECT_FALSE(deep->Executing);
  EXPECT_TRUE(deep->VarsStack.empty());
  // The same through a C++Script function and a JScript one.
  EXPECT_EQ(RunScript("C++Script", "int f(int n) { return f(n + 1); }\n{ f(0); }"), "raised: Stack overflow at 2:3");
  EXPECT_EQ(RunScript("JScript", "function f(n) { return f(n + 1); }\nf(0);"), "raised: Stack overflow at 2:1");
}

// A host function whose memory runs out (or whose container refuses the size)
// fails the statement that called it, like any run-time error: it has the
// statement's position, a handler of the script can take it, and a call from
// the host gets it as the runtime's exception.
TEST_F(ScriptLimits, AllocationFailuresAreRunTimeErrors) {
  struct TCase {
    const char* Language;
    const char* Text;
    const char* Expected;
  };
  const TCase cases[] = {
      {"PascalScript", "begin\n  Print('a');\n  Exhaust(0);\n  Print('b');\nend.", "a\nraised: Out of memory at 3:3"},
      {"PascalScript", "begin\n  Exhaust(1);\nend.", "raised: Out of memory at 2:3"},
      {"PascalScript",
       "begin\n  try Exhaust(0); except Print(ExceptionClassName + ': ' + ExceptionMessage); end;\n"
       "  try Exhaust(1); except Print(ExceptionMessage); end;\n  Print('on');\nend.",
       "EOutOfMemory: Out of memory\nOut of memory\non\n"},
      {"BasicScript", "x = 1\nExhaust(1)\n", "raised: Out of memory at 2:1"},
      {"JScript", "function f() { Exhaust(0); }\nf();", "raised: Out of memory at 2:1"},
  };
  auto exhaust = [](TObject*, const TClassInfo*, const std::string&, Variant& Params) -> Variant {
    if (VarArrayGet(Params, {0}).AsInteger() == 0) throw std::bad_alloc();
    throw std::length_error("vector");
  };
  for (const TCase& c : cases) {
    std::unique_ptr<TzkwScript> script = MakeScript(c.Language, c.Text);
    script->AddMethod("procedure Exhaust(Kind: Integer)", exhaust);
    TTestModule::Output().clear();
    ASSERT_TRUE(script->Compile()) << c.Text << ": " << script->ErrorMsg();
    std::string result;
    try {
      script->Execute();
    } catch (const Exception& e) {
      result = "raised: " + e.Message() + " at " + script->ErrorPos();
    } catch (const std::exception& e) {
      result = std::string("escaped: ") + e.what();
    }
    EXPECT_EQ(TTestModule::Output() + result, c.Expected) << c.Text;
  }
  std::unique_ptr<TzkwScript> script = MakeScript("PascalScript", "procedure P; begin Exhaust(0); end;\nbegin end.");
  script->AddMethod("procedure Exhaust(Kind: Integer)", exhaust);
  ASSERT_TRUE(script->Compile()) << script->ErrorMsg();
  EXPECT_EQ(test::MessageOf([&] {
              try {
                script->CallFunction("P", Null());
              } catch (const std::bad_alloc&) {
                throw Exception("escaped");
              }
            }),
            "Out of memory");
}

TEST_F(ScriptLimits, DeepNestingIsACompileError) {
  const std::string parens = std::string(100000, '(') + "1" + std::string(100000, ')');
  for (const char* language : {"PascalScript", "JScript"}) {
    std::unique_ptr<TzkwScript> script = MakeScript(
        language, std::string(language) == "JScript" ? "Print(" + parens + ");" : "begin Print(" + parens + "); end.");
    EXPECT_FALSE(script->Compile());
    EXPECT_EQ(script->ErrorMsg(), "Nesting too deep");
    script->Clear();
    script->Lines().SetText(std::string(language) == "JScript" ? "Print(((1)));" : "begin Print(((1))); end.");
    TTestModule::Output().clear();
    ASSERT_TRUE(script->Run()) << script->ErrorMsg();
    EXPECT_EQ(TTestModule::Output(), "1\n");
  }
  // Statements nested as deep in intermediate code made elsewhere.
  std::string il = "<?xml version=\"1.0\"?><program>";
  for (int i = 0; i < 100000; ++i) il += "<compoundstmt pos=\"1:1\">";
  for (int i = 0; i < 100000; ++i) il += "</compoundstmt>";
  il += "</program>";
  std::unique_ptr<TzkwScript> script = MakeScript("PascalScript", "");
  TStringStream stream(il);
  const bool built = script->SetILCode(stream);
  EXPECT_FALSE(built);
  EXPECT_FALSE(script->ErrorMsg().empty());
}

// An expression of more terms and operators than the compiler takes is
// refused where it passes the bound, in every language, the rest of the
// text unread (the error stands there, not at its end); one at the bound
// compiles and runs, and so do long expressions in brackets and arguments,
// each counted on its own.
TEST_F(ScriptLimits, AnExpressionPastItsBoundIsRefusedWhereItPassesIt) {
  const auto sum = [](int Terms) {
    // A leading minus: the terms and operators make an even count.
    std::string text = "-1";
    for (int i = 1; i < Terms; ++i) text += "+1";
    return text;
  };
  const int atBound = zkwMaxExpressionItems / 2;
  // Together past the bound, each group within it.
  const std::string group = sum(atBound * 3 / 5);
  const std::string value = std::to_string(atBound * 3 / 5 - 2);
  const std::pair<std::string, std::string> cases[] = {
      {sum(atBound), std::to_string(atBound - 2)},
      {"(" + group + ") + (" + group + ")", std::to_string(2 * (atBound * 3 / 5 - 2))},
      {"IntToStr(" + group + ") + IntToStr(" + group + ")", value + value},
      {sum(atBound) + "+1", ""},
      {sum(1000000), ""},
  };
  for (const auto& [expression, printed] : cases) {
    SCOPED_TRACE(expression.substr(0, 30) + " (" + std::to_string(expression.size()) + " bytes)");
    // The languages share the bound; each is tried on the first refusal.
    const std::vector<const char*> languages =
        printed.empty() && expression.size() < 100000
            ? std::vector<const char*>{"PascalScript", "JScript", "C++Script", "BasicScript"}
            : std::vector<const char*>{"PascalScript"};
    for (const char* language : languages) {
      SCOPED_TRACE(language);
      const std::string lang(language);
      const std::string call = "Print(" + expression + ")";
      std::unique_ptr<TzkwScript> script = MakeScript(language, lang == "PascalScript"  ? "begin " + call + "; end."
                                                                : lang == "BasicScript" ? call + "\n"
                                                                                        : "{ " + call + "; }");
      if (lang == "JScript") script->Lines().SetText(call + ";");
      const bool compiled = script->Compile();
      EXPECT_EQ(compiled, !printed.empty()) << script->ErrorMsg();
      if (!compiled) {
        EXPECT_EQ(script->ErrorMsg(), "Expression too long");
        // Where the bound passed: the first line, not far past the bound.
        const std::string position = script->ErrorPos();
        ASSERT_EQ(position.rfind("1:", 0), 0u) << position;
        EXPECT_LT(std::stoi(position.substr(2)), 3 * zkwMaxExpressionItems) << position;
        continue;
      }
      TTestModule::Output().clear();
      script->Execute();
      EXPECT_EQ(script->ErrorMsg(), "");
      EXPECT_EQ(TTestModule::Output(), printed + "\n");
    }
  }
}

}  // namespace
}  // namespace quil
