// Procedure bodies run in their flat form and as their statement trees must
// be indistinguishable: the same output, the same errors at the same
// positions, the same steps counted, the same lines seen by a line callback.
// Each program runs both ways and the two are compared, and each is also
// checked against the output worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/script/ScriptDesignator.h"
#include "tests/report/script/ScriptTestModule.h"

namespace quil {
namespace {

using test::MakeScript;
using test::TTestModule;

// Switches the flat form on or off for a scope.
class TFlatBodies {
public:
  explicit TFlatBodies(bool Enabled) : FWas(TzkwProcVariable::FlatBodies()) {
    TzkwProcVariable::SetFlatBodies(Enabled);
  }
  ~TFlatBodies() { TzkwProcVariable::SetFlatBodies(FWas); }
  TFlatBodies(const TFlatBodies&) = delete;
  TFlatBodies& operator=(const TFlatBodies&) = delete;

private:
  bool FWas;
};

struct TRunOptions {
  uint64_t MaxSteps = 0;
  bool RecordLines = false;
};

// What a run shows: the output, then the error's message and position (the
// script's, and that of the procedure's script the error came from), then
// the lines a line callback saw.
std::string Observe(const std::string& Language, const std::string& Text, bool Flat, const TRunOptions& Options = {}) {
  TFlatBodies flat(Flat);
  std::unique_ptr<TzkwScript> script = MakeScript(Language, Text);
  TTestModule::Output().clear();
  if (!script->Compile()) return "error: " + script->ErrorMsg() + " at " + script->ErrorPos();
  std::string lines;
  if (Options.RecordLines)
    script->OnRunLine = [&lines](TzkwScript&, const std::string& Unit, const std::string& Pos) {
      lines += Unit + "@" + Pos + " ";
    };
  script->SetMaxSteps(Options.MaxSteps);
  std::string result;
  try {
    script->Execute();
  } catch (const Exception& e) {
    result = "raised: " + e.Message() + " at " + script->ErrorPos();
    // And where in each procedure it was.
    for (int i = 0; i < script->Count(); ++i)
      if (auto* proc = dynamic_cast<TzkwProcVariable*>(script->Items(i)); proc && !proc->Prog->ErrorPos().empty())
        result += ", " + proc->Name + " " + proc->Prog->ErrorPos();
  }
  return TTestModule::Output() + result + (lines.empty() ? "" : "\nlines: " + lines);
}

struct TProgram {
  const char* Language;
  const char* Text;
  const char* Output;
};

class ScriptFlatBodies : public ::testing::Test {
protected:
  void SetUp() override { test::InitializeTestScripting(); }
  void TearDown() override { TzkwProcVariable::SetFlatBodies(true); }

  static void Check(const std::vector<TProgram>& programs) {
    for (const TProgram& p : programs) {
      const std::string flat = Observe(p.Language, p.Text, true);
      EXPECT_EQ(flat, Observe(p.Language, p.Text, false)) << p.Text;
      EXPECT_EQ(flat, p.Output) << p.Text;
    }
  }
};

TEST_F(ScriptFlatBodies, ValuesAndCalls) {
  Check({
      {"PascalScript",
       "function fib(n: Integer): Integer;\nbegin\n  if n < 2 then Result := n else Result := fib(n - 1) + fib(n - "
       "2);\n"
       "end;\nbegin Print(fib(20)); end.",
       "6765\n"},
      // Integers past 32 bits become 64-bit values, as the tree makes them.
      {"PascalScript",
       "function Twice(n: Variant; k: Integer): Variant;\nbegin if k = 0 then Result := n else Result := Twice(n * 2, "
       "k - 1) + 0; end;\nbegin Print(Twice(1, 40)); Print(Twice(3, 3)); end.",
       "1099511627776\n24\n"},
      {"PascalScript",
       "function Sum(n: Integer): Integer;\nbegin if n <= 0 then Result := 0 else Result := n + Sum(n - 1); end;\n"
       "begin Print(Sum(100)); end.",
       "5050\n"},
      // Texts, doubles and variants through the same operations.
      {"PascalScript",
       "function Rep(s: Variant; n: Integer): Variant;\nbegin if n = 0 then Result := '' else Result := s + Rep(s, n "
       "- 1); end;\nbegin Print(Rep('ab', 3)); Print(Rep(1.5, 2)); end.",
       "ababab\nraised: Could not convert variant of type (UnicodeString) into type (Double) at 3:28, Rep 2:21"},
      {"PascalScript",
       "function Half(x: Variant; n: Integer): Variant;\nbegin if n < 1 then Result := x else Result := Half(x / 2, n "
       "- "
       "1); end;\nbegin Print(Half(10, 2)); Print(Half(7, 0)); end.",
       "2,5\n7\n"},
      {"PascalScript",
       "function M(a, b: Integer): Integer;\nbegin if a mod b = 0 then Result := a div b else Result := M(a + 1, b) * "
       "10; end;\nbegin Print(M(7, 4)); end.",
       "20\n"},
      // Comparisons of other kinds, nested ifs and blocks, locals.
      {"PascalScript",
       "function Cmp(a, b: Variant; d: Integer): String;\nvar t: Integer;\nbegin\n  t := d;\n  if a < b then begin if "
       "d > 0 then Result := 'lt' + Cmp(b, a, d - 1) else Result := 'lt'; end\n  else if a = b then Result := 'eq'\n  "
       "else begin t := t + 1; Result := 'gt' + IntToStr(t); end;\nend;\nbegin Print(Cmp('a', 'b', 1)); Print(Cmp(2, "
       "2, 0)); Print(Cmp(3.5, 1, 0)); end.",
       "ltgt1\neq\ngt1\n"},
      // A local keeps its value in its own call only.
      {"PascalScript",
       "function F(n: Integer): Integer;\nvar k: Integer;\nbegin k := n * 10; if n > 0 then Result := F(n - 1) + k "
       "else Result := k; end;\nbegin Print(F(3)); end.",
       "60\n"},
      // Exit, procedures, var parameters (given one by one).
      {"PascalScript",
       "function F(n: Integer): Integer;\nbegin Result := -1; if n > 3 then exit; Result := F(n + 1) + n; end;\n"
       "procedure P(var x: Integer; n: Integer);\nbegin if n > 0 then begin x := x + n; P(x, n - 1); end; end;\n"
       "var v: Integer;\nbegin Print(F(0)); v := 0; P(v, 4); Print(v); end.",
       "5\n10\n"},
      {"PascalScript",
       "function F(n: Integer): Integer;\nbegin if n = 0 then Result := 1 "
       "else Result := G(n - 1) * 2; end;\nfunction G(n: Integer): Integer;\nbegin if n = 0 then Result := 1 else "
       "Result := F(n - 1) + 1; end;\nbegin Print(F(6)); end.",
       "22\n"},
      {"C++Script", "int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n{ Print(fib(15)); }",
       "610\n"},
      {"JScript", "function f(n) { if (n < 2) return 1; return n * f(n - 1); }\nPrint(f(10));", "3628800\n"},
      {"BasicScript",
       "function f(n)\nif n < 2 then\nreturn 1\nend if\nreturn n * f(n - 1)\nend function\nPrint(f(6))\n", "720\n"},
  });
}

TEST_F(ScriptFlatBodies, ErrorsAndTheirPositions) {
  Check({
      {"PascalScript",
       "function D(a, b: Integer): Integer;\nbegin\n  if b = 0 then\n    Result := a div b\n  else Result "
       ":= D(a, b - 1);\nend;\nbegin Print(D(5, 2)); end.",
       "raised: Division by zero at 7:7, D 4:5"},
      {"PascalScript",
       "function D(n: Integer): Integer;\nbegin\n  if n > 0 then\n    Result := D(n - 1) + 1\n  else\n    Result := "
       "10 mod n;\nend;\nbegin Print(D(3)); end.",
       "raised: Division by zero at 8:7, D 6:5"},
      // An error caught outside leaves the procedure's position; the next
      // one, in a shallower call, is reported where it happened.
      {"PascalScript",
       "function D(n: Integer): Integer;\nbegin\n  if n > 0 then\n    Result := D(n - 1) + 1\n  else\n    Boom('deep "
       "' + IntToStr(n));\nend;\nfunction E(n: Integer): Integer;\nbegin\n  if n > 0 then begin\n    try\n      "
       "Result := D(n);\n    except\n      Print(ExceptionMessage);\n    end;\n    Result := E(n - 1) + 0;\n  "
       "end\n  else Result := 1 div n;\nend;\nbegin\n  Print(E(2));\nend.",
       "deep 0\ndeep 0\nraised: Division by zero at 21:3, D 6:5, E 18:8"},
      {"PascalScript",
       "function D(n: Integer; k: Variant): Integer;\nbegin\n  if n > 0 then Result := D(n - 1, k) + 1 else Result := "
       "n + k;\nend;\nbegin Print(D(2, 'x')); end.",
       "raised: Could not convert variant of type (UnicodeString) into type (Double) at 5:7, D 3:48"},
  });
}

TEST_F(ScriptFlatBodies, StackOverflowEndsDeepRecursion) {
  const std::string text =
      "function F(n: Integer): Integer;\nbegin if n < 0 then Result := 0 else Result := F(n + 1) + 1; end;\n"
      "begin Print(F(0)); end.";
  const std::string flat = Observe("PascalScript", text, true);
  EXPECT_EQ(flat, Observe("PascalScript", text, false));
  EXPECT_EQ(flat.rfind("raised: Stack overflow at ", 0), 0u) << flat;
}

// Every budget from one step to past the end stops both forms at the same
// statement with the same output.
TEST_F(ScriptFlatBodies, StepsCountTheSame) {
  const std::string text =
      "function F(n: Integer): Integer;\nbegin\n  if n < 2 then\n    Result := n\n  else begin\n    Print(n);\n    "
      "Result := F(n - 1) + F(n - 2);\n  end;\nend;\nbegin Print(F(5)); end.";
  for (uint64_t steps = 1; steps <= 80; ++steps) {
    TRunOptions options;
    options.MaxSteps = steps;
    const std::string flat = Observe("PascalScript", text, true, options);
    EXPECT_EQ(flat, Observe("PascalScript", text, false, options)) << steps;
  }
  TRunOptions options;
  options.MaxSteps = 80;
  EXPECT_EQ(Observe("PascalScript", text, true, options), "5\n4\n3\n2\n2\n3\n2\n5\n");
}

TEST_F(ScriptFlatBodies, LineCallbacksSeeTheSameLines) {
  const std::string text =
      "function F(n: Integer): Integer;\nbegin\n  if n < 2 then\n    Result := n\n  else\n    Result := F(n - 1) + "
      "F(n - 2);\nend;\nbegin Print(F(4)); end.";
  TRunOptions options;
  options.RecordLines = true;
  const std::string flat = Observe("PascalScript", text, true, options);
  EXPECT_EQ(flat, Observe("PascalScript", text, false, options));
  EXPECT_NE(flat.find("@6:"), std::string::npos) << flat;
}

// A stop requested inside a recursive call ends the whole run.
TEST_F(ScriptFlatBodies, StopEndsTheRun) {
  const std::string text =
      "function F(n: Integer): Integer;\nbegin\n  if n = 3 then Stop;\n  Print(n);\n  if n < 6 then Result := F(n + "
      "1) else Result := 0;\n  Print(-n);\nend;\nbegin F(0); Print('after'); end.";
  const std::string flat = Observe("PascalScript", text, true);
  EXPECT_EQ(flat, Observe("PascalScript", text, false));
  EXPECT_EQ(flat.rfind("0\n1\n2\n", 0), 0u) << flat;
  EXPECT_EQ(flat.find("3\n"), std::string::npos) << flat;
}

}  // namespace
}  // namespace quil
