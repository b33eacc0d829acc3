/*
 * Turns the statement tree of a procedure's body into a flat list of operations with jump targets,
 * and runs that list in a loop instead of walking the tree. Make builds the list once and gives
 * nothing when a statement has no flat form, so a body is flat as a whole or not at all.
 * Expressions go into a second list, whose entries refer to each other by index while it grows and
 * by pointer once it is complete. Execute reads integers straight from constants and variables
 * where it can, and hands other cases back to the tree's own nodes and statements. The flat form
 * points into the tree, so it may be used only while Current holds.
 */
#include "report/script/detail/ScriptFlat.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "foundation/runtime/Exceptions.h"
#include "report/script/Script.h"
#include "report/script/ScriptDesignator.h"
#include "report/script/ScriptExpression.h"
#include "report/script/ScriptStatements.h"
#include "report/script/detail/ScriptRun.h"

namespace quil::detail {

namespace {

// Deeper trees keep their own evaluation, which watches the stack.
constexpr int kFlatDepth = 16;

bool CompareInts(TzkwOperatorType Op, int A, int B) {
  return zkwWithComparison(Op, [A, B](auto Compare) { return Compare(A, B); });
}

// Statements that run whole, with no statement of the body inside them.
// Break and continue are not among them: outside a loop they leave their
// flag set for the statements after, which the tree reads at points the
// flat form does not keep.
bool IsLeaf(const TzkwStatement* Statement) {
  // The types are compared exactly, so a class derived from one of these is refused and its body
  // stays with the tree.
  const std::type_info& type = typeid(*Statement);
  return type == typeid(TzkwAssignmentStmt) || type == typeid(TzkwAssignPlusStmt) ||
         type == typeid(TzkwAssignMinusStmt) || type == typeid(TzkwAssignMulStmt) ||
         type == typeid(TzkwAssignDivStmt) || type == typeid(TzkwCallStmt) || type == typeid(TzkwExitStmt);
}

}  // namespace

TFlatBody::TFlatBody(TzkwScript* Prog) : FProg(Prog), FVersion(Prog->FStatementsVersion) {}

// The operations hold plain pointers to statements, variables and nodes. A changed statements
// version means those may no longer match the script, and the body has to be built anew.
bool TFlatBody::Current() const { return FVersion == FProg->FStatementsVersion; }

// Returns nullptr when there is no body, when it is not exactly a plain block of the same script,
// or when AddStatement refuses one of its statements. A partly filled list is simply dropped then.
std::unique_ptr<TFlatBody> TFlatBody::Make(TzkwProcVariable* Proc) {
  TzkwScript* prog = Proc->Prog;
  TzkwStatement* body = prog ? prog->Statement() : nullptr;
  if (!body || typeid(*body) != typeid(TzkwStatement) || body->Prog != prog) return nullptr;
  std::unique_ptr<TFlatBody> flat(new TFlatBody(prog));
  for (int i = 0; i < body->Count(); ++i)
    if (!flat->AddStatement(body->Items(i))) return nullptr;
  // The lists are complete: links between their entries may be pointers.
  for (TExpr& e : flat->FExprs) {
    if (e.Left >= 0) e.L = &flat->FExprs[static_cast<size_t>(e.Left)];
    if (e.Right >= 0) e.R = &flat->FExprs[static_cast<size_t>(e.Right)];
  }
  for (TOp& op : flat->FOps)
    if (op.Expr >= 0) op.X = &flat->FExprs[static_cast<size_t>(op.Expr)];
  return flat;
}

bool TFlatBody::AddBlock(TzkwStatement* Block) {
  for (int i = 0; i < Block->Count(); ++i)
    if (!AddStatement(Block->Items(i))) return false;
  return true;
}

// Appends the operations of one statement in the order they run. False means it has no flat form;
// operations added before that stay in the list, which is harmless because Make discards the whole
// body.
bool TFlatBody::AddStatement(TzkwStatement* Statement) {
  if (Statement->Prog != FProg) return false;
  const std::type_info& type = typeid(*Statement);
  TOp op;
  op.Stmt = Statement;
  if (type == typeid(TzkwStatement)) {
    op.Kind = TOp::okBlock;
    FOps.push_back(op);
    return AddBlock(Statement);
  }
  if (type == typeid(TzkwIfStmt)) {
    auto* statement = static_cast<TzkwIfStmt*>(Statement);
    if (!statement->Condition || !statement->ElseStmt || typeid(*statement->ElseStmt) != typeid(TzkwStatement) ||
        statement->ElseStmt->Prog != FProg)
      return false;
    op.Kind = TOp::okIf;
    op.Condition = statement->Condition;
    if (TzkwExpressionNode* node = statement->Condition->FNode) {
      const int e = AddExpr(node, 0);
      // Only a comparison is tested in flat form. For any other condition op.Expr is left unset
      // and Execute asks the condition itself, so the entries just added go unused.
      if (FExprs[static_cast<size_t>(e)].Kind == TExpr::ekCompare) op.Expr = e;
    }
    // The position is kept as an index because adding the inner blocks can move the list. With one
    // simple statement in each part, the if is at 0, the first part at 1, the jump at 2 and the
    // else part at 3: the if gets target 3 and the jump target 4, just past the end.
    const size_t at = FOps.size();
    FOps.push_back(op);
    if (!AddBlock(statement)) return false;
    TOp jump;
    jump.Kind = TOp::okJump;
    const size_t jumpAt = FOps.size();
    FOps.push_back(jump);
    FOps[at].Target = static_cast<int>(FOps.size());
    if (!AddBlock(statement->ElseStmt)) return false;
    FOps[jumpAt].Target = static_cast<int>(FOps.size());
    return true;
  }
  if (!IsLeaf(Statement)) return false;
  if (type == typeid(TzkwAssignmentStmt)) {
    auto* statement = static_cast<TzkwAssignmentStmt*>(Statement);
    if (statement->Var && statement->Expression) {
      const int e = AddTop(statement->Expression);
      if (e >= 0) {
        op.Kind = TOp::okAssign;
        op.Expr = e;
        op.Var = statement->Var;
        // A plain variable typed as integer or variant can take an integer without conversion.
        // Whether it is read-only or has a set callback is left to Execute, which looks at each
        // assignment.
        op.KeepsInt = typeid(*op.Var) == typeid(TzkwVariable) && (op.Var->Typ == fvtInt || op.Var->Typ == fvtVariant);
      }
    }
  }
  FOps.push_back(op);
  return true;
}

// Gives the index of the expression's top entry, or -1 when it is empty or its top is a comparison
// or a node without flat form. The caller then uses the tree's evaluation for the whole
// expression.
int TFlatBody::AddTop(TzkwExpression* Expression) {
  if (!Expression->FNode) return -1;
  const int e = AddExpr(Expression->FNode, 0);
  const TExpr::TKind kind = FExprs[static_cast<size_t>(e)].Kind;
  return kind == TExpr::ekNode || kind == TExpr::ekCompare ? -1 : e;
}

// Adds the operands before the operator and returns the operator's index. For integer variables, a
// + b * 2 gives a at 0, b at 1, the constant at 2, the product at 3 and the sum at 4. What is not
// recognised becomes an entry that evaluates its node, so this cannot fail.
int TFlatBody::AddExpr(TzkwExpressionNode* Node, int Depth) {
  TExpr e;
  e.Node = Node;
  if (Depth <= kFlatDepth) {
    if (auto* constant = dynamic_cast<TzkwOperandNode*>(Node)) {
      if (const Variant* value = constant->Peek(); value && value->Type() == varInteger) {
        e.Kind = TExpr::ekInt;
        e.Int = static_cast<int>(value->RawInt());
        e.Pure = true;
      }
    } else if (auto* read = dynamic_cast<TzkwDesignatorNode*>(Node)) {
      if (read->FStored &&
          (typeid(*read->FStored) == typeid(TzkwVariable) || typeid(*read->FStored) == typeid(TzkwParamItem))) {
        e.Kind = TExpr::ekSlot;
        e.Slot = read->FStored;
        // Only a variable is asked for a get callback at run time; a parameter's value is read
        // directly.
        e.SlotMayAsk = typeid(*read->FStored) == typeid(TzkwVariable);
        e.Pure = true;
      } else if (TzkwCallDesignator* call = read->FCall;
                 call && call->ArgumentsOnlyRead && !call->LateBindingXmlSource && call->Count() == 1) {
        TzkwDesignatorItem* link = call->Items(0);
        if (auto* proc = dynamic_cast<TzkwProcVariable*>(link->Ref)) {
          std::vector<int> args;
          std::vector<TzkwCustomVariable*> evaluators;
          bool plain = true;
          for (int k = 0; k < link->Count() && plain; ++k) {
            auto* argument = dynamic_cast<TzkwExpression*>(link->Args(k));
            if (!argument) {
              plain = false;
              break;
            }
            // An argument without flat form is stored as -1, and its evaluator at the same
            // position in the second list serves instead. Both lists must stay in step.
            args.push_back(AddTop(argument));
            evaluators.push_back(argument->Evaluator());
          }
          if (plain) {
            e.Kind = TExpr::ekCall;
            e.Call = call;
            e.Proc = proc;
            e.Args = std::move(args);
            e.ArgEvaluators = std::move(evaluators);
          }
        }
      }
    } else if (auto* op = dynamic_cast<TzkwOperatorNode*>(Node); op && !op->FCheckStack) {
      // A bracket gets no entry of its own: the index of what it encloses is returned, though it
      // still uses up one level of depth.
      if ((op->FOp == opLeftBracket || op->FOp == opRightBracket) && op->FLeft && !op->FRight)
        return AddExpr(op->FLeft, Depth + 1);
      if (TzkwValueOperation arith = zkwIntOperationOf(op)) {
        e.Kind = TExpr::ekArith;
        e.Arith = arith;
        e.Op = op->FOp;
      } else if (zkwIsComparison(op->FOp) && op->FIntTyped && op->FLeft && op->FRight) {
        e.Kind = TExpr::ekCompare;
        e.Op = op->FOp;
      }
      if (e.Kind != TExpr::ekNode) {
        e.Left = AddExpr(op->FLeft, Depth + 1);
        e.Right = AddExpr(op->FRight, Depth + 1);
        // Arithmetic is pure only if both operands are, so a call anywhere below makes it impure.
        // A comparison is never marked pure.
        e.Pure = e.Kind == TExpr::ekArith && FExprs[static_cast<size_t>(e.Left)].Pure &&
                 FExprs[static_cast<size_t>(e.Right)].Pure;
      }
    }
  }
  FExprs.push_back(std::move(e));
  return static_cast<int>(FExprs.size()) - 1;
}

// True means the value is in I, false that it is in V. Each operand is evaluated once, left first,
// and a variable's value is copied so that a call on the right cannot change a left operand
// already read.
bool TFlatBody::Eval(const TExpr& E, int& I, TValue& V) {
  if (TryInt(E, I)) return true;
  switch (E.Kind) {
    case TExpr::ekSlot: {
      const Variant& value =
          E.SlotMayAsk && E.Slot->OnGetVarValue ? V.emplace(E.Slot->GetValue()) : V.emplace(E.Slot->PValue());
      if (value.Type() != varInteger) return false;
      I = static_cast<int>(value.RawInt());
      return true;
    }
    case TExpr::ekArith: {
      int a, b;
      TValue left, right;
      const bool l = Eval(*E.L, a, left);
      const bool r = Eval(*E.R, b, right);
      // An overflow or a zero divisor falls through to the variant operation: 2147483647 + 1 does
      // not fit 32 bits, so both integers are wrapped as variants and added there. Operands
      // already in left or right are kept as they are.
      if (l && r && zkwIntArith(E.Op, a, b, I)) return true;
      if (l) left.emplace(a);
      if (r) right.emplace(b);
      V.emplace(E.Arith(*left, *right));
      return false;
    }
    case TExpr::ekCompare:
      V.emplace(Test(E));
      return false;
    case TExpr::ekCall:
      return CallFlat(E, I, V);
    default:
      return E.Node->IntValue(I, V.emplace());
  }
}

bool TFlatBody::Test(const TExpr& E) {
  int a, b;
  if (TryInt(*E.L, a) && TryInt(*E.R, b)) return CompareInts(E.Op, a, b);
  TValue left, right;
  const bool l = Eval(*E.L, a, left);
  const bool r = Eval(*E.R, b, right);
  if (l && r) return CompareInts(E.Op, a, b);
  if (l) left.emplace(a);
  if (r) right.emplace(b);
  return zkwCompareValues(E.Op, *left, *right);
}

bool TFlatBody::CallFlat(const TExpr& E, int& I, TValue& V) {
  TzkwProcVariable* proc = E.Proc;
  // A first call, a chain bound late or parameters given one by one go the
  // way the tree takes them.
  if (!proc->Executing || E.Call->LateBindingXmlSource) return E.Node->IntValue(I, V.emplace());
  CheckStack();
  const auto fill = [this, &E](int K, Variant& Slot) {
    const int argument = E.Args[static_cast<size_t>(K)];
    if (argument < 0) {
      Slot = E.ArgEvaluators[static_cast<size_t>(K)]->GetValue();
      return;
    }
    const TExpr& x = FExprs[static_cast<size_t>(argument)];
    int i;
    TValue value;
    if (TryInt(x, i) || Eval(x, i, value))
      Slot.SetInteger(i);
    else
      Slot = std::move(*value);
  };
  Variant& out = V.emplace();
  // A negative answer sends the call through its node, a positive one means the integer result is
  // already in I, and zero means the result is in out, which is V's own value.
  const int gave = proc->CallFilling(static_cast<int>(E.Args.size()), fill, E.Call->NeedResult, out, &I);
  if (gave < 0) return E.Node->IntValue(I, V.emplace());
  if (gave > 0) return true;
  if (out.Type() != varInteger) return false;
  I = static_cast<int>(out.RawInt());
  return true;
}

void TFlatBody::Execute() {
  TzkwScript* const prog = FProg;
  // A line callback sees every statement as the tree enters it.
  if (HasLineCallback(prog)) {
    prog->Statement()->Execute();
    return;
  }
  prog->FErrorPos.clear();
  // The run this body is part of: calls may open and close runs of their
  // own only when none is open, which leaves this one.
  TRunRecord* run = tCurrentRun;
  const TOp* ops = FOps.data();
  const size_t count = FOps.size();
  size_t pc = 0;
  auto failedAt = [prog] {
    // A position already recorded is kept, so an error raised deeper down is not overwritten by
    // the statement that contains it.
    if (prog->FErrorPos.empty()) prog->FErrorPos = prog->LastSourcePos();
  };
  try {
    while (pc < count) {
      const TOp& op = ops[pc];
      // Jumps are handled before anything else because they carry no statement, and the code below
      // reads the statement's source position.
      if (op.Kind == TOp::okJump) {
        pc = static_cast<size_t>(op.Target);
        continue;
      }
      if (prog->Terminated.load(std::memory_order_relaxed) || (run && run->Stop.load(std::memory_order_relaxed))) break;
      TzkwStatement* statement = op.Stmt;
      prog->FLastSourcePos = &statement->SourcePos;
      switch (op.Kind) {
        case TOp::okBlock:
          prog->FErrorPos.clear();
          ++pc;
          continue;
        case TOp::okIf: {
          Step(run);
          const bool holds = op.X ? Test(*op.X) : op.Condition->Test();
          // Either part is a block, which starts afresh.
          prog->FErrorPos.clear();
          pc = holds ? pc + 1 : static_cast<size_t>(op.Target);
          continue;
        }
        case TOp::okAssign: {
          ++pc;
          Step(run);
          int i;
          TzkwCustomVariable* var = op.Var;
          TValue value;
          // Both calls leave a non-integer in value, and an integer in i. An integer is written
          // into the variable in place only when nothing has to convert, refuse or observe it;
          // otherwise MoveValue does the assignment.
          if (!TryInt(*op.X, i) && !Eval(*op.X, i, value))
            var->MoveValue(std::move(*value));
          else if (op.KeepsInt && !var->IsReadOnly && !var->OnSetVarValue)
            var->PValue().SetInteger(i);
          else
            var->MoveValue(Variant(i));
          break;
        }
        default:
          ++pc;
          statement->Execute();
          break;
      }
      // Every flag ends the body: it has no loop to take break or continue.
      // (Only exit and a stop set them here: the body has no break.)
      if (prog->BreakCalled || prog->ContinueCalled || prog->ExitCalled.load(std::memory_order_relaxed)) break;
    }
  } catch (const Exception&) {
    failedAt();
    throw;
  } catch (const std::bad_alloc&) {
    failedAt();
    throw EOutOfMemory(std::string(SOutOfMemory));
  } catch (const std::length_error&) {
    failedAt();
    throw EOutOfMemory(std::string(SOutOfMemory));
  }
}

}  // namespace quil::detail
