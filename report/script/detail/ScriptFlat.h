#pragma once
// A procedure's body as one flat list of operations, run by a loop instead
// of a walk down the statement tree: blocks and ifs become jumps, integer
// arithmetic and comparisons are worked out on values where they are stored,
// and calls of script procedures that recurse put their arguments straight
// into the frame of the call. Anything else in the body (an assignment
// through a chain, a call of a library method, a condition of another kind)
// is run by its own node or statement, which reads and writes the same
// storage, so the two forms can be mixed statement by statement.
//
// The loop keeps the tree's bookkeeping exactly: the stop checks before each
// statement, the step count of each statement, the source position an error
// is reported at, the flags that end a body and the stack check of each
// call. A call that starts with a line callback anywhere up the chain (a
// debugger) runs its tree, which reports every line.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/runtime/Variant.h"
#include "report/script/ScriptExpression.h"
#include "report/script/ScriptItems.h"

namespace quil {

class TzkwScript;
class TzkwStatement;
class TzkwProcVariable;
class TzkwCallDesignator;
class TzkwExpression;

namespace detail {

class TFlatBody {
public:
  // The flat form of the procedure's body; nullptr when the body holds a
  // statement it does not take (loops, case, try, with), which then runs as
  // its tree.
  static std::unique_ptr<TFlatBody> Make(TzkwProcVariable* Proc);
  // Runs the body as Prog->Statement()->Execute() would.
  void Execute();
  // The statement tree it was made from is still there.
  bool Current() const;

private:
  // An expression in flat form: an index into FExprs, -1 for none.
  struct TExpr {
    enum TKind : signed char { ekInt, ekSlot, ekNode, ekArith, ekCompare, ekCall };
    TKind Kind = ekNode;
    TzkwOperatorType Op = opNone;
    int Int = 0;
    TzkwCustomVariable* Slot = nullptr;
    bool SlotMayAsk = false;
    TzkwExpressionNode* Node = nullptr;
    TzkwValueOperation Arith = nullptr;
    int Left = -1;
    int Right = -1;
    // The operands, once the list is complete.
    const TExpr* L = nullptr;
    const TExpr* R = nullptr;
    // Only constants, variables and arithmetic on them: TryInt may answer.
    bool Pure = false;
    // A call: its designator, the procedure, and one argument per argument
    // expression: flat when it compiled, else -1 and the expression itself.
    TzkwCallDesignator* Call = nullptr;
    TzkwProcVariable* Proc = nullptr;
    std::vector<int> Args;
    std::vector<TzkwCustomVariable*> ArgEvaluators;
  };
  struct TOp {
    enum TKind : signed char { okLeaf, okBlock, okIf, okAssign, okJump };
    TKind Kind = okLeaf;
    TzkwStatement* Stmt = nullptr;
    // okIf: the condition, flat (Expr) or the expression's own test; where
    // the else part starts. okJump and a failed okIf go to Target.
    int Expr = -1;
    const TExpr* X = nullptr;
    TzkwExpression* Condition = nullptr;
    int Target = 0;
    // okAssign: the variable, and whether it keeps an integer as it is.
    TzkwCustomVariable* Var = nullptr;
    bool KeepsInt = false;
  };

  explicit TFlatBody(TzkwScript* Prog);
  bool AddBlock(TzkwStatement* Block);
  bool AddStatement(TzkwStatement* Statement);
  int AddExpr(TzkwExpressionNode* Node, int Depth);
  // An expression as the top of an assignment or argument: -1 when it would
  // be no more than its own node.
  int AddTop(TzkwExpression* Expression);

  // A value made only when it is no 32-bit integer.
  using TValue = std::optional<Variant>;
  // The value: true with a 32-bit integer in I, else false with it in V.
  bool Eval(const TExpr& E, int& I, TValue& V);
  // The value when it is a 32-bit integer had without running anything
  // (constants, variables, integer operations on them); false, having run
  // nothing, otherwise.
  static bool TryInt(const TExpr& E, int& I) {
    switch (E.Kind) {
      case TExpr::ekInt:
        I = E.Int;
        return true;
      case TExpr::ekSlot: {
        if (E.SlotMayAsk && E.Slot->OnGetVarValue) return false;
        const Variant& value = E.Slot->PValue();
        if (value.Type() != varInteger) return false;
        I = static_cast<int>(value.RawInt());
        return true;
      }
      case TExpr::ekArith: {
        int a, b;
        return E.Pure && TryInt(*E.L, a) && TryInt(*E.R, b) && zkwIntArith(E.Op, a, b, I);
      }
      default:
        return false;
    }
  }
  bool Test(const TExpr& E);
  bool CallFlat(const TExpr& E, int& I, TValue& V);

  TzkwScript* FProg;
  uint64_t FVersion;
  std::vector<TOp> FOps;
  std::vector<TExpr> FExprs;
};

}  // namespace detail
}  // namespace quil
