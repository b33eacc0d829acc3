// Independent judges of what scripts compute. Pascal programs of the subset
// both accept (typed variables, every statement, var parameters, recursion,
// strings, try-except) are compiled by fpc with a Print of its own and must
// print what ours print. Random integer expressions, written with only the
// parentheses the script priorities need, must give what node and a C
// compiler give for the same trees fully parenthesised: they judge the
// arithmetic, never the priorities.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/report/script/ScriptTestModule.h"

namespace quil {
namespace {

using test::RunScript;

// --- fpc ------------------------------------------------------------------------------

const char* const kFpcPrelude =
    "program oracle;\n"
    "{$mode delphiunicode}\n"
    "uses SysUtils, Variants;\n"
    "procedure Print(const v: Variant); begin WriteLn(VarToStr(v)); end;\n"
    "function ExceptionMessage: string;\n"
    "begin if ExceptObject is Exception then Result := Exception(ExceptObject).Message else Result := ''; end;\n"
    "function ExceptionClassName: string; begin Result := ExceptObject.ClassName; end;\n";

// Each entry opens with declarations and has no program header, because the same text runs two
// ways: behind kFpcPrelude for fpc, and alone in RunScript. A new program can use only what the
// prelude or fpc offers and our scripts offer too. As a worked case, total in the third program
// prints 34: 10 + 8 + 7 + 5 + 4, with the multiples of 3 skipped and the break taken once the sum
// passes 30.
const char* const kPrograms[] = {
    // Recursion and var parameters.
    "function Fib(n: Integer): Integer;\n"
    "begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;\n"
    "procedure Swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t; end;\n"
    "procedure Collatz(n: Integer; var steps: Integer);\n"
    "begin\n"
    "  steps := 0;\n"
    "  while n <> 1 do begin if n mod 2 = 0 then n := n div 2 else n := 3 * n + 1; steps := steps + 1; end;\n"
    "end;\n"
    "function Gcd(a, b: Integer): Integer; begin if b = 0 then Result := a else Result := Gcd(b, a mod b); end;\n"
    "var x, y, s, i: Integer;\n"
    "begin\n"
    "  for i := 0 to 15 do Print(Fib(i));\n"
    "  x := 3; y := 4; Swap(x, y); Print(x); Print(y);\n"
    "  for i := 1 to 10 do begin Collatz(i * 7, s); Print(IntToStr(i) + ': ' + IntToStr(s)); end;\n"
    "  Print(Gcd(1071, 462));\n"
    "end.",
    // Strings: concatenation, characters, comparisons.
    "function Reverse(s: String): String; var i: Integer;\n"
    "begin Result := ''; for i := Length(s) downto 1 do Result := Result + s[i]; end;\n"
    "var s, t: String; i, vowels: Integer;\n"
    "begin\n"
    "  s := 'Interpretador de scripts';\n"
    "  Print(Reverse(s));\n"
    "  vowels := 0;\n"
    "  for i := 1 to Length(s) do\n"
    "    case s[i] of 'a', 'e', 'i', 'o', 'u': vowels := vowels + 1; end;\n"
    "  Print(vowels);\n"
    "  t := s; t[1] := 'i'; Print(t); Print(UpperCase(Copy(s, 5, 6)));\n"
    "  Print(s < t); Print(s = t); Print('abc' + 'def' = 'abcdef');\n"
    "end.",
    // Every statement.
    "procedure Show(n: Integer);\n"
    "begin\n"
    "  if n < 0 then begin Print('negative'); exit; end;\n"
    "  case n of 0: Print('zero'); 1..9: Print('digit'); 10, 20, 30: Print('round'); else Print('other'); end;\n"
    "end;\n"
    "var i, j, total: Integer;\n"
    "begin\n"
    "  Show(-1); Show(0); Show(7); Show(20); Show(99);\n"
    "  total := 0;\n"
    "  for i := 10 downto 1 do\n"
    "  begin\n"
    "    if i mod 3 = 0 then continue;\n"
    "    total := total + i;\n"
    "    if total > 30 then break;\n"
    "  end;\n"
    "  Print(total);\n"
    "  i := 0; repeat i := i + 2 until i >= 9; Print(i);\n"
    "  j := 100; while j > 1 do j := j div 3; Print(j);\n"
    "  try Print(10 div (i - i)); except Print('caught: ' + ExceptionMessage); end;\n"
    "  try try Print('body'); finally Print('cleanup'); end; except Print('not here'); end;\n"
    "  Print((i > 5) and (j < 5) or not (i = j));\n"
    "  Print(7 xor 3); Print(1 shl 10 shr 3); Print(-7 div 2); Print(-7 mod 2);\n"
    "end.",
    // Nested routines, locals per call, a function used before its body.
    "function Outer(n: Integer): Integer;\n"
    "var base: Integer;\n"
    "  function Inner(k: Integer): Integer; begin Result := base * k; end;\n"
    "begin base := n + 1; Result := Inner(2) + Inner(3); end;\n"
    "function Sum(n: Integer): Integer; var i, acc: Integer;\n"
    "begin acc := 0; for i := 1 to n do acc := acc + i * i; Result := acc; end;\n"
    "var i: Integer; line: String;\n"
    "begin\n"
    "  for i := 1 to 5 do Print(Outer(i));\n"
    "  line := '';\n"
    "  for i := 1 to 6 do line := line + IntToStr(Sum(i)) + ' ';\n"
    "  Print(line);\n"
    "end.",
};

TEST(ScriptOracle, PascalProgramsPrintWhatFpcPrints) {
  test::InitializeTestScripting();
  test::TempDir dir;
  int n = 0;
  for (const char* program : kPrograms) {
    const std::string source = dir.File("p" + std::to_string(n) + ".pas");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // fpc opens the file.
    std::ofstream(source) << kFpcPrelude << program << "\n";
    const std::string binary = dir.File("p" + std::to_string(n));
    // -FE and -o keep what fpc writes inside the temporary directory. The numbered names keep one
    // program's files from replacing another's.
    const test::RunResult build = test::Run({"fpc", "-v0", "-FE" + dir.File(""), "-o" + binary, source});
    ASSERT_EQ(build.ExitStatus, 0) << "fpc failed on program " << n << "\n" << build.Output;
    const test::RunResult expected = test::Run({binary});
    ASSERT_EQ(expected.ExitStatus, 0) << expected.Output;
    // The whole output is compared as one text, so order, spacing and line ends count. A mismatch
    // lets the loop go on to the next program, while a failed build or run above ends the test.
    EXPECT_EQ(RunScript("PascalScript", program), expected.Output) << program;
    ++n;
  }
}

// --- Random expressions -----------------------------------------------------------------

struct TNode {
  // The order matters: TSyntax::Ops is indexed by these values, so a kind added or moved here
  // needs the same change in kPascal and kCLike.
  enum TKind { Leaf, Neg, Add, Sub, Mul, Div, Mod, Less, LessEq, Great, GreatEq, Eq, NonEq, And, Or } Kind = Leaf;
  // Read for leaves alone. RandomInt makes them 0 to 19, so a negative number arises from Neg or
  // from arithmetic, not from a leaf.
  int64_t Value = 0;
  // A leaf has neither child, Neg has L alone, and the binary kinds need both, as the functions
  // below dereference them unchecked.
  std::unique_ptr<TNode> L, R;
  bool IsBool() const { return Kind >= Less; }
};

// The priority of an operator in the script languages (smaller binds
// tighter); leaves 0.
int Priority(const TNode& n) {
  switch (n.Kind) {
    case TNode::Leaf:
      return 0;
    case TNode::Neg:
      return 1;
    case TNode::Mul:
    case TNode::Div:
    case TNode::Mod:
    case TNode::And:
      return 2;
    case TNode::Add:
    case TNode::Sub:
    case TNode::Or:
      return 3;
    // The comparisons bind loosest, below even the logical operators. An And of two Less nodes
    // therefore renders as "(1 < 2) and (3 < 4)": 4 > 2 wraps both sides. Without the parentheses,
    // "2 and 3" would group first.
    default:
      return 4;
  }
}

struct TSyntax {
  const char* Ops[15];  // by kind, Leaf and Neg unused
};

constexpr TSyntax kPascal = {{"", "", "+", "-", "*", "div", "mod", "<", "<=", ">", ">=", "=", "<>", "and", "or"}};
// Division is the word div here too. RenderFull handles Div before it looks in this table, so the
// word does not reach node or gcc.
constexpr TSyntax kCLike = {{"", "", "+", "-", "*", "div", "%", "<", "<=", ">", ">=", "==", "!=", "&&", "||"}};

// With the fewest parentheses: an operand needs them when its operator binds
// no tighter than its parent's (on the right, equal levels need them too, as
// operators of one level group to the left). A negation always has them
// unless it leads the whole text, as the grammars take a minus only there.
std::string Render(const TNode& n, const TSyntax& syntax, bool leading = true) {
  if (n.Kind == TNode::Leaf) return std::to_string(n.Value);
  if (n.Kind == TNode::Neg) {
    // Parentheses start a fresh text, so the operand inside them is rendered as leading: a double
    // negation of 5 gives "-(-5)". A leaf needs none and gives "-5".
    const std::string inner =
        n.L->Kind == TNode::Leaf ? Render(*n.L, syntax, false) : "(" + Render(*n.L, syntax, true) + ")";
    return leading ? "-" + inner : "(-" + inner + ")";
  }
  const int p = Priority(n);
  auto side = [&](const TNode& child, bool right, bool lead) {
    const int c = Priority(child);
    // With p = 3, Sub(Sub(1, 2), 3) gives "1 - 2 - 3", since 3 > 3 is false on the left. Sub(1,
    // Sub(2, 3)) gives "1 - (2 - 3)", since 3 >= 3 holds on the right.
    const bool wrap = right ? c >= p : c > p;
    // Priority 1 is below that of the binary operators, so wrap is false here and Render itself
    // adds parentheses when the minus does not lead. A leading minus before *, div or mod may
    // cover the first operand or the whole term with the same result: -7 mod 2 is -1 both ways.
    if (child.Kind == TNode::Neg) return Render(child, syntax, lead && !wrap);
    return wrap ? "(" + Render(child, syntax, true) + ")" : Render(child, syntax, lead);
  };
  // The left operand starts where this node starts and so inherits leading. The right one follows
  // an operator, so a negation there is parenthesised, as in "2 + (-3)".
  return side(*n.L, false, leading) + " " + syntax.Ops[n.Kind] + " " + side(*n.R, true, false);
}

// Every operation in parentheses, for the judges.
std::string RenderFull(const TNode& n, bool js) {
  if (n.Kind == TNode::Leaf) return "(" + std::to_string(n.Value) + ")";
  if (n.Kind == TNode::Neg) return "(-" + RenderFull(*n.L, js) + ")";
  const std::string l = RenderFull(*n.L, js), r = RenderFull(*n.R, js);
  // JavaScript's / keeps the fraction, so the quotient is cut toward zero to match C's integer
  // division: -7 / 2 is -3.5 and becomes -3.
  if (n.Kind == TNode::Div) return js ? "Math.trunc(" + l + " / " + r + ")" : "(" + l + " / " + r + ")";
  const char* op = kCLike.Ops[n.Kind];
  // RandomBool gives these operators integer operands, so strict equality compares numbers with
  // numbers. It also holds 0 and -0 equal, so a negative zero from node's arithmetic does not
  // change the result.
  if (js && (n.Kind == TNode::Eq || n.Kind == TNode::NonEq)) op = n.Kind == TNode::Eq ? "===" : "!==";
  return "(" + l + " " + op + " " + r + ")";
}

// The exact value, or nothing when a division by zero or a value past 32
// bits would make the judges disagree for reasons of their own.
std::optional<int64_t> Exact(const TNode& n) {
  if (n.Kind == TNode::Leaf) return n.Value;
  const std::optional<int64_t> l = Exact(*n.L);
  if (!l) return std::nullopt;
  if (n.Kind == TNode::Neg) return -*l;
  // Both operands are computed even for And and Or. A tree such as "false and (1 div 0 = 1)" is
  // thus dropped, and the comparison does not depend on whether a language skips the right side.
  const std::optional<int64_t> r = Exact(*n.R);
  if (!r) return std::nullopt;
  int64_t v = 0;
  switch (n.Kind) {
    case TNode::Add:
      v = *l + *r;
      break;
    case TNode::Sub:
      v = *l - *r;
      break;
    case TNode::Mul:
      // The operands are at most 2^31 in magnitude, so the product is at most 2^62 and fits in
      // int64_t before the range check below.
      v = *l * *r;
      break;
    case TNode::Div:
      if (*r == 0) return std::nullopt;
      v = *l / *r;
      break;
    case TNode::Mod:
      if (*r == 0) return std::nullopt;
      v = *l % *r;
      break;
    case TNode::Less:
      v = *l < *r;
      break;
    case TNode::LessEq:
      v = *l <= *r;
      break;
    case TNode::Great:
      v = *l > *r;
      break;
    case TNode::GreatEq:
      v = *l >= *r;
      break;
    case TNode::Eq:
      v = *l == *r;
      break;
    case TNode::NonEq:
      v = *l != *r;
      break;
    case TNode::And:
      v = *l && *r;
      break;
    case TNode::Or:
      v = *l || *r;
      break;
    default:
      break;
  }
  // The check runs at every binary node, not just the root, because the C program computes in int.
  // For example, 130321 * 130321 is 16983563041, which drops the whole tree even if a later
  // division would make it small again.
  if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
  return v;
}

std::unique_ptr<TNode> RandomInt(std::mt19937& rng, int depth) {
  auto node = std::make_unique<TNode>();
  // At depth 0 the node must be a leaf, which ends the recursion. Above that, of eight picks two
  // give a leaf, one a negation and five a binary operator.
  const int pick = depth <= 0 ? 0 : static_cast<int>(rng() % 8);
  if (pick <= 1) {
    node->Value = static_cast<int64_t>(rng() % 20);
    return node;
  }
  if (pick == 2) {
    node->Kind = TNode::Neg;
    node->L = RandomInt(rng, depth - 1);
    return node;
  }
  static constexpr TNode::TKind kOps[] = {TNode::Add, TNode::Sub, TNode::Mul, TNode::Div, TNode::Mod};
  node->Kind = kOps[rng() % 5];
  // The two sides are built in separate statements, which fixes the order in which they draw from
  // rng. As arguments of one call their order would be unspecified, and one seed could give
  // different trees.
  node->L = RandomInt(rng, depth - 1);
  node->R = RandomInt(rng, depth - 1);
  return node;
}

std::unique_ptr<TNode> RandomBool(std::mt19937& rng, int depth) {
  auto node = std::make_unique<TNode>();
  // And and Or take operands from RandomBool alone, so logic is applied to truth values and not to
  // bits. At depth 0 the node is always a comparison, which ends this recursion.
  if (depth > 0 && rng() % 3 == 0) {
    node->Kind = rng() % 2 ? TNode::And : TNode::Or;
    node->L = RandomBool(rng, depth - 1);
    node->R = RandomBool(rng, depth - 1);
    return node;
  }
  static constexpr TNode::TKind kCmps[] = {TNode::Less,    TNode::LessEq, TNode::Great,
                                           TNode::GreatEq, TNode::Eq,     TNode::NonEq};
  node->Kind = kCmps[rng() % 6];
  node->L = RandomInt(rng, depth);
  node->R = RandomInt(rng, depth);
  return node;
}

// The judges print truth values as 1 and 0, so a Boolean result is mapped to those explicitly
// before it is compared.
int64_t AsNumber(const Variant& v) { return VarType(v) == varBoolean ? (v.AsBoolean() ? 1 : 0) : v.AsInt64(); }

TEST(ScriptOracle, RandomExpressionsAgreeWithNodeAndC) {
  test::InitializeTestScripting();
  // The seed is fixed and the draws use the raw generator with %, whose sequence the standard
  // defines, so a failure comes back with the same trees on the next run.
  std::mt19937 rng(20261212);
  std::vector<std::unique_ptr<TNode>> trees;
  while (trees.size() < 120) {
    // The size grows only when a tree is kept, so a rejected truth-valued tree is replaced by
    // another of its sort. Of the 120 trees, 40 are truth-valued.
    std::unique_ptr<TNode> tree = trees.size() % 3 == 0 ? RandomBool(rng, 3) : RandomInt(rng, 4);
    if (Exact(*tree)) trees.push_back(std::move(tree));
  }

  std::string js, c = "#include <stdio.h>\nint main(void) {\n";
  for (const auto& tree : trees) {
    // Number turns true and false into 1 and 0, as C prints them. Both programs write one line per
    // tree, in the order of trees.
    js += "console.log(Number(" + RenderFull(*tree, true) + "));\n";
    c += "  printf(\"%lld\\n\", (long long)" + RenderFull(*tree, false) + ");\n";
  }
  c += "  return 0;\n}\n";
  test::TempDir dir;
  std::ofstream(dir.File("e.js")) << js;
  std::ofstream(dir.File("e.c")) << c;
  const test::RunResult node = test::Run({"node", dir.File("e.js")});
  ASSERT_EQ(node.ExitStatus, 0) << node.Output;
  ASSERT_EQ(test::Run({"gcc", "-O0", "-o", dir.File("e"), dir.File("e.c")}).ExitStatus, 0);
  const test::RunResult native = test::Run({dir.File("e")});
  ASSERT_EQ(native.ExitStatus, 0);
  // As numbers: node writes a negative zero as -0.
  auto numbers = [](const std::string& output) {
    std::vector<int64_t> values;
    // Only text ended by a line feed is taken, so empty output gives no numbers and the size check
    // below fails.
    for (size_t at = 0, nl; (nl = output.find('\n', at)) != std::string::npos; at = nl + 1)
      values.push_back(std::stoll(output.substr(at, nl - at)));
    return values;
  };
  const std::vector<int64_t> judged = numbers(node.Output);
  ASSERT_EQ(judged, numbers(native.Output));
  // This must hold before the loops below use judged[i] with an index into trees.
  ASSERT_EQ(judged.size(), trees.size());

  const std::pair<const char*, const TSyntax*> languages[] = {
      {"PascalScript", &kPascal}, {"C++Script", &kCLike}, {"BasicScript", &kPascal}, {"JScript", &kCLike}};
  for (const auto& [language, syntax] : languages) {
    // One script object evaluates all the expressions of its language in turn.
    std::unique_ptr<TzkwScript> script = test::MakeScript(language, "");
    for (size_t i = 0; i < trees.size(); ++i) {
      std::string text = Render(*trees[i], *syntax);
      if (std::string(language) == "BasicScript") {
        // Its integer division is a backslash; the rest reads as Pascal.
        for (size_t at; (at = text.find(" div ")) != std::string::npos;) text.replace(at, 5, " \\ ");
      }
      const Variant value = script->Evaluate(text);
      // The error flag is checked before the value is read as a number. An error ends the test,
      // while a wrong value is recorded and the loop continues.
      ASSERT_FALSE(script->EvaluteRiseError()) << language << ": " << text << ": " << VarToStr(value);
      EXPECT_EQ(AsNumber(value), judged[i]) << language << ": " << text;
    }
  }
}

}  // namespace
}  // namespace quil
