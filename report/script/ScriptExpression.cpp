/*
 * Builds script expressions as trees of operand and operator nodes, works out their types and
 * computes their values. Operands and operators arrive in source order; Place hangs each one under
 * a placeholder root according to priority. Finalize then drops that root, types the tree and
 * marks on each operator the shortcuts its operands allow, so it has to run after the last node is
 * added and before the shortcuts can take effect. Evaluation tries the cheap routes first,
 * in-place 32-bit integers and doubles, and falls back to the variant operations when a value
 * turns out not to fit.
 */
#include "report/script/ScriptExpression.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/runtime/Utf8.h"
#include "report/script/Script.h"
#include "report/script/ScriptDesignator.h"
#include "report/script/ScriptMessages.h"
#include "report/script/StackGuard.h"
#include "report/script/detail/ScriptRun.h"

namespace quil {

namespace {

// Tests the exact type tag: a 64-bit integer fails here and goes on to the slower routes.
bool BothInteger(const Variant& Left, const Variant& Right) {
  return Left.Type() == varInteger && Right.Type() == varInteger;
}

// A 32-bit result when it fits, as the variant operations give it.
Variant IntegerResult(int64_t Value) {
  // 2147483647 stays a 32-bit value, while 2147483648 is one past INT32_MAX and comes back as a
  // 64-bit one.
  if (Value >= INT32_MIN && Value <= INT32_MAX) return Variant(static_cast<int>(Value));
  return Variant(static_cast<long long>(Value));
}

// A 32-bit integer or a double as a double; false for any other value.
inline bool AsFloatOperand(TVarType Type, const Variant& Value, double& X) {
  if (Type == varDouble) {
    X = Value.RawDouble();
    return true;
  }
  if (Type == varInteger) {
    X = static_cast<double>(Value.RawInt());
    return true;
  }
  return false;
}

inline bool AsFloatOperand(const Variant& Value, double& X) { return AsFloatOperand(Value.Type(), Value, X); }

// Two operands of which one is a double and the other a double or a 32-bit
// integer: the variant operations compute these as doubles, and so do we,
// without their general dispatch.
inline bool FloatOperands(const Variant& Left, const Variant& Right, double& X, double& Y) {
  const TVarType left = Left.Type(), right = Right.Type();
  // Two integers are refused, so that their sums stay integers. X may already be written when the
  // right side fails, so callers read X and Y only after a true result.
  return (left == varDouble || right == varDouble) && AsFloatOperand(left, Left, X) && AsFloatOperand(right, Right, Y);
}

}  // namespace

// Integers are tried before doubles, and whatever neither test takes goes to the variant
// operation. For text, the size of the joined result is announced to BeforeText before the join is
// made: lengths 3 and 4 announce 7.
Variant zkwAdd(const Variant& Left, const Variant& Right) {
  if (BothInteger(Left, Right)) return IntegerResult(Left.RawInt() + Right.RawInt());
  double x, y;
  if (FloatOperands(Left, Right, x, y)) return Variant(x + y);
  if (VarIsStr(Left) || VarIsStr(Right)) detail::BeforeText(Left.RawText().size() + Right.RawText().size());
  return Left + Right;
}

Variant zkwSubtract(const Variant& Left, const Variant& Right) {
  if (BothInteger(Left, Right)) return IntegerResult(Left.RawInt() - Right.RawInt());
  double x, y;
  if (FloatOperands(Left, Right, x, y)) return Variant(x - y);
  return Left - Right;
}

Variant zkwMultiply(const Variant& Left, const Variant& Right) {
  if (BothInteger(Left, Right)) return IntegerResult(Left.RawInt() * Right.RawInt());
  double x, y;
  if (FloatOperands(Left, Right, x, y)) return Variant(x * y);
  return Left * Right;
}

Variant zkwDivide(const Variant& Left, const Variant& Right) {
  double x, y;
  // Two integers divide as doubles too, so 7 / 2 gives 3.5. A zero divisor is kept out of this
  // line, because the processor would quietly return an infinity or a NaN where the variant
  // operation gets to raise its error.
  if (AsFloatOperand(Left, x) && AsFloatOperand(Right, y) && y != 0) return Variant(x / y);
  try {
    return Left / Right;
  } catch (const EInvalidOp&) {
    // 0 / 0 is a division by zero like any other: the report tells that one
    // apart by its message.
    if (VarIsNumeric(Right) && Right.AsDouble() == 0) throw EZeroDivide(std::string(SZeroDivide));
    // An invalid operation with any other divisor keeps its own exception.
    throw;
  }
}

// --- Nodes ----------------------------------------------------------------------------

TzkwExpressionNode::~TzkwExpressionNode() {
  // A long expression (a + b + c + ...) is a tree as deep as it is long.
  std::vector<TzkwExpressionNode*> work;
  // The nodes below are queued on the heap and deleted in a loop; plain recursive deletion would
  // need one stack frame for each level.
  if (FLeft) work.push_back(FLeft);
  if (FRight) work.push_back(FRight);
  while (!work.empty()) {
    TzkwExpressionNode* node = work.back();
    work.pop_back();
    if (node->FLeft) work.push_back(node->FLeft);
    if (node->FRight) work.push_back(node->FRight);
    // The links are cleared before the delete, so the node's own destructor finds nothing to
    // queue. Otherwise the children already on the list would be deleted twice.
    node->FLeft = node->FRight = nullptr;
    delete node;
  }
}

bool TzkwExpressionNode::IntValue(int& I, Variant& V) {
  if (TryInt(I)) return true;
  V = GetValue();
  if (V.Type() != varInteger) return false;
  I = static_cast<int>(V.RawInt());
  return true;
}

// Fills the left side first, so the order of the calls decides the sides. After RemoveNode has
// emptied one side, the next node added lands in that same place, which Place relies on to swap a
// subtree.
void TzkwExpressionNode::AddNode(TzkwExpressionNode* Node) {
  if (!FLeft)
    FLeft = Node;
  else
    FRight = Node;
  Node->FParent = this;
}

// Only unlinks: the node is not deleted and keeps its old FParent until it is added elsewhere.
void TzkwExpressionNode::RemoveNode(TzkwExpressionNode* Node) {
  if (FLeft == Node) FLeft = nullptr;
  if (FRight == Node) FRight = nullptr;
}

namespace {

// Kinds not listed, Null among them, are typed fvtInt. A node typed fvtInt therefore does not
// prove that its value carries the varInteger tag, and the evaluation routes still check the tag.
TzkwVarType TypeOfValue(const Variant& Value) {
  switch (VarType(Value)) {
    case varBoolean:
      return fvtBool;
    case varSingle:
    case varDouble:
    case varCurrency:
      return fvtFloat;
    case varInt64:
      return fvtInt64;
    case varOleStr:
    case varString:
    case varUString:
      return fvtString;
    default:
      return fvtInt;
  }
}

}  // namespace

TzkwOperandNode::TzkwOperandNode(const Variant& Value) {
  Typ = TypeOfValue(Value);
  FValue = Value;
}

// Takes ownership of the designator, which the destructor deletes.
TzkwDesignatorNode::TzkwDesignatorNode(TzkwDesignator* ADesignator) : FDesignator(ADesignator) {
  Typ = ADesignator->Typ;
  TypeName = ADesignator->TypeName;
  // For a plain variable chain the values are read straight from the item it refers to; any other
  // chain is evaluated through the designator itself.
  FVar = dynamic_cast<TzkwVariableDesignator*>(ADesignator) ? ADesignator->RefItem : ADesignator;
  if (dynamic_cast<TzkwVariable*>(FVar) || dynamic_cast<TzkwParamItem*>(FVar)) FStored = FVar;
  FCall = dynamic_cast<TzkwCallDesignator*>(FVar);
}

TzkwDesignatorNode::~TzkwDesignatorNode() { delete FDesignator; }

// A call is asked directly, so that it can hand back an integer by its own means; other
// designators use the in-place attempt followed by GetValue.
bool TzkwDesignatorNode::IntValue(int& I, Variant& V) {
  if (FCall) return FCall->IntValue(I, V);
  return TzkwExpressionNode::IntValue(I, V);
}

Variant TzkwDesignatorNode::GetValue() { return FVar->GetValue(); }

TzkwSetNode::TzkwSetNode(TzkwSetExpression* ASetExpression) : FSetExpression(ASetExpression) { Typ = fvtVariant; }

TzkwSetNode::~TzkwSetNode() { delete FSetExpression; }

Variant TzkwSetNode::GetValue() { return FSetExpression->GetValue(); }

// Checks the stack on the way down when Finalize found the tree deep. Right has no check of its
// own, since the operators that call it have called Left before.
Variant TzkwOperatorNode::Left() const {
  if (FCheckStack) detail::CheckStack();
  return FLeft ? FLeft->GetValue() : Null();
}

Variant TzkwOperatorNode::Right() const { return FRight ? FRight->GetValue() : Null(); }

// Points O.L and O.R either at values stored elsewhere or at the holders inside O, so O has to
// outlive each use of the two pointers.
void TzkwOperatorNode::Operands(TOperands& O) const {
  if (FCheckStack) detail::CheckStack();
  const Variant* right = FConstRight ? FConstRight : FRight ? FRight->Peek() : nullptr;
  // The left side is peeked at only when the right one can be too. Otherwise computing the right
  // side might change the variable behind the pointer: with a = 5 and a function that sets a to 9
  // and returns 1, a + f must use the 5 taken before the call and give 6.
  const Variant* left = right && FLeft ? FLeft->Peek() : nullptr;
  // Assigned rather than made from the value: a variant's assignment skips
  // the text it does not have, its construction copies even an empty one.
  if (left) {
    O.L = left;
  } else {
    O.L = &(O.LeftHolder.emplace() = FLeft ? FLeft->GetValue() : Null());
  }
  if (right) {
    O.R = right;
  } else {
    O.R = &(O.RightHolder.emplace() = FRight ? FRight->GetValue() : Null());
  }
}

// Evaluates each side once, left before right, even when the left one is no integer. True means
// that A and B are set; false means that LV and RV both hold values. Both children must exist,
// which FIntTyped guarantees.
bool TzkwOperatorNode::IntOperands(int& A, int& B, Variant& LV, Variant& RV) const {
  if (FCheckStack) detail::CheckStack();
  const bool left = FLeftCall ? FLeftCall->IntValue(A, LV) : FLeft->IntValue(A, LV);
  bool right;
  if (FConstRightInt) {
    B = FRightInt;
    right = true;
  } else {
    right = FRightCall ? FRightCall->IntValue(B, RV) : FRight->IntValue(B, RV);
  }
  if (left && right) return true;
  // A side that did come out as an integer is put back into its variant: 7 and 2.5 return false
  // with LV = 7 and RV = 2.5, ready for the general operation.
  if (left) LV = Variant(A);
  if (right) RV = Variant(B);
  return false;
}

namespace {

// The operators: their priority (smaller binds tighter) and value.
template <TzkwOperatorType Op, int Prio>
class TOpNode : public TzkwOperatorNode {
public:
  TOpNode() : TzkwOperatorNode(Op) {}
  int Priority() const override { return Prio; }
};

// An operator of two operands computed by a function of their values.
template <TzkwOperatorType Op, int Prio, Variant (*Fn)(const Variant&, const Variant&)>
class TBinaryNode : public TOpNode<Op, Prio> {
public:
  Variant GetValue() override {
    typename TzkwOperatorNode::TOperands o;
    this->Operands(o);
    // The call is made while o is still alive, as its arguments may sit in the holders of o.
    return Fn(*o.L, *o.R);
  }
};

// An operator of two operands that computes two 32-bit integers read
// without running anything directly (IntFn; false when it cannot: a zero
// divisor, a result beyond 32 bits), else as TBinaryNode does.
template <TzkwOperatorType Op, int Prio, Variant (*Fn)(const Variant&, const Variant&),
          bool (*IntFn)(int64_t, int64_t, int&), double (*FloatFn)(double, double) = nullptr>
class TIntBinaryNode : public TBinaryNode<Op, Prio, Fn> {
public:
  // Each route may decline and pass on to the next. With two constants, 2147483647 + 1 fails in
  // TryInt because the sum needs more than 32 bits; IntTypedValue reads the operands again, and Fn
  // returns 2147483648 as a 64-bit integer. Reading twice is harmless here, since FIntPath is set
  // only for operands that run nothing.
  Variant GetValue() override {
    int i;
    if (this->FIntPath && TryInt(i)) return Variant(i);
    if constexpr (FloatFn != nullptr) {
      // The variant operation computes these as doubles too.
      const Variant *l, *r;
      double x, y;
      // FFloatPath comes from the declared types, so the actual tags are tested once more; a value
      // of another kind moves on to the routes below.
      if (this->FFloatPath && this->PeekOperands(l, r) && FloatOperands(*l, *r, x, y)) return Variant(FloatFn(x, y));
    }
    if (this->FIntTyped) return IntTypedValue();
    return TBinaryNode<Op, Prio, Fn>::GetValue();
  }

  // Keeps the contract of the base method: on false, V is the finished result and nothing is left
  // to evaluate.
  bool IntValue(int& I, Variant& V) override {
    if (this->FIntPath && TryInt(I)) return true;
    if (!this->FIntTyped) return TzkwExpressionNode::IntValue(I, V);
    int a, b;
    Variant right;
    if (this->IntOperands(a, b, V, right)) {
      if (IntFn(a, b, I)) return true;
      // IntOperands leaves the variants unfilled when it succeeds, so the integers are boxed here
      // before Fn takes over for a zero divisor or a large result.
      V = Variant(a);
      right = Variant(b);
    }
    V = Fn(V, right);
    return false;
  }

protected:
  // The operands are evaluated once and kept, so an operand that calls a script function does not
  // run again when the integer step declines.
  Variant IntTypedValue() const {
    int a, b, r;
    Variant left, right;
    if (this->IntOperands(a, b, left, right)) {
      if (IntFn(a, b, r)) return Variant(r);
      left = Variant(a);
      right = Variant(b);
    }
    return Fn(left, right);
  }

public:
  // False means that nothing has been run, so the caller is free to start over with a full
  // evaluation.
  bool TryInt(int& I) const override {
    int a, b;
    if (!this->FIntPath || !this->LeftInt(a) || !this->RightInt(b)) return false;
    if (this->FCheckStack) detail::CheckStack();
    return IntFn(a, b, I);
  }
};

// A result beyond 32 bits is left to the variant operations, which give a
// 64-bit integer.
bool IntAdd(int64_t A, int64_t B, int& R) { return zkwIntArith(opPlus, A, B, R); }
bool IntSubtract(int64_t A, int64_t B, int& R) { return zkwIntArith(opMinus, A, B, R); }
bool IntMultiply(int64_t A, int64_t B, int& R) { return zkwIntArith(opMul, A, B, R); }
bool IntQuotient(int64_t A, int64_t B, int& R) { return zkwIntArith(opDivInt, A, B, R); }
bool IntRemainder(int64_t A, int64_t B, int& R) { return zkwIntArith(opMod, A, B, R); }
double FloatAdd(double X, double Y) { return X + Y; }
double FloatSubtract(double X, double Y) { return X - Y; }
double FloatMultiply(double X, double Y) { return X * Y; }

// The comparisons, with two 32-bit integers compared directly.
template <class Compare>
bool Comparison(const Variant& Left, const Variant& Right) {
  // Exact integers come first and mixed numbers second: 2 and 2.0 compare equal, and a 32-bit
  // integer converts to a double without loss. Other kinds use the comparison operators of
  // Variant.
  if (BothInteger(Left, Right)) return Compare()(Left.RawInt(), Right.RawInt());
  // Doubles compare as the processor compares them: a NaN is unequal to all.
  double x, y;
  if (FloatOperands(Left, Right, x, y)) return Compare()(x, y);
  return Compare()(Left, Right);
}

// A comparison: a Boolean value, which a condition takes as it is.
template <TzkwOperatorType Op, class Compare>
class TCompareNode : public TOpNode<Op, 4> {
public:
  Variant GetValue() override { return Variant(Test()); }
  // Comparing two integers cannot overflow, so unlike the arithmetic nodes this one needs no
  // fallback once both are read. When an in-place read fails, the typed route reads the operands
  // again and compares whatever they hold.
  bool Test() override {
    int a, b;
    if (this->FIntPath && this->LeftInt(a) && this->RightInt(b)) {
      if (this->FCheckStack) detail::CheckStack();
      return Compare()(a, b);
    }
    if (this->FIntTyped) {
      Variant left, right;
      if (this->IntOperands(a, b, left, right)) return Compare()(a, b);
      return Comparison<Compare>(left, right);
    }
    typename TzkwOperatorNode::TOperands o;
    this->Operands(o);
    return Comparison<Compare>(*o.L, *o.R);
  }
};

// The quotient is cut toward zero, so -7 div 2 is -3. A zero divisor is left to VarIntDiv, since
// dividing integers by zero is undefined in C++.
Variant IntDivide(const Variant& Left, const Variant& Right) {
  if (BothInteger(Left, Right) && Right.RawInt() != 0) return IntegerResult(Left.RawInt() / Right.RawInt());
  return VarIntDiv(Left, Right);
}

// The remainder takes the sign of the left side: -7 mod 2 is -1, matching a quotient of -3. A zero
// divisor goes to VarMod.
Variant Modulo(const Variant& Left, const Variant& Right) {
  if (BothInteger(Left, Right) && Right.RawInt() != 0) return IntegerResult(Left.RawInt() % Right.RawInt());
  return VarMod(Left, Right);
}

// Serves as the placeholder root during building. Its priority of 7 is larger than that of the
// other operators, so the climb in Place stops here at the latest.
class TNoneNode : public TOpNode<opNone, 7> {
public:
  Variant GetValue() override { return Left(); }
};
class TGreatNode : public TCompareNode<opGreat, std::greater<>> {};
class TLessNode : public TCompareNode<opLess, std::less<>> {};
class TLessEqNode : public TCompareNode<opLessEq, std::less_equal<>> {};
class TGreatEqNode : public TCompareNode<opGreatEq, std::greater_equal<>> {};
class TNonEqNode : public TCompareNode<opNonEq, std::not_equal_to<>> {};
class TEqNode : public TCompareNode<opEq, std::equal_to<>> {};
class TPlusNode : public TIntBinaryNode<opPlus, 3, zkwAdd, IntAdd, FloatAdd> {
public:
  // Follows the same routes as the base class but keeps the operands at hand for the text case.
  // Only a left text in LeftHolder may grow: a peeked one belongs to a variable or constant, and
  // appending to it would change that value.
  Variant GetValue() override {
    int i;
    if (FIntPath && TryInt(i)) return Variant(i);
    const Variant *l, *r;
    double x, y;
    if (FFloatPath && PeekOperands(l, r) && FloatOperands(*l, *r, x, y)) return Variant(x + y);
    if (FIntTyped) return IntTypedValue();
    TOperands o;
    Operands(o);
    // A left text made for this operation (a + b + c ...) grows where it
    // is, as text + text would make it anew.
    if (o.LeftHolder && o.LeftHolder->Type() == varUString && o.R->Type() == varUString) {
      detail::BeforeText(o.LeftHolder->RawText().size() + o.R->RawText().size());
      o.LeftHolder->AppendText(o.R->RawText());
      // The explicit move is needed because the holder is a member of o, which a return statement
      // would copy.
      return std::move(*o.LeftHolder);
    }
    return zkwAdd(*o.L, *o.R);
  }
};
// The BasicScript "&": text joined with the right side as text.
class TStrCatNode : public TOpNode<opPlus, 3> {
public:
  // Only a text on the left makes this a join: 'a' and 5 give 'a5'. For any other left value the
  // variant addition decides. The node shares opPlus with TPlusNode, so code that selects by FOp
  // has to rule this class out separately.
  Variant GetValue() override {
    Variant left = Left();
    Variant right = Right();
    if (!VarIsStr(left)) return left + right;
    const std::string tail = VarToStr(right);
    detail::BeforeText(left.RawText().size() + tail.size());
    return Variant(left.RawText() + tail);
  }
};
class TMinusNode : public TIntBinaryNode<opMinus, 3, zkwSubtract, IntSubtract, FloatSubtract> {};
class TOrNode : public TOpNode<opOr, 3> {
public:
  Variant GetValue() override {
    Variant left = Left();
    // With both sides typed Boolean a true left side is the answer and the right side is not run.
    // Otherwise both sides are evaluated for VarOr.
    if (FOptimizeBool) return left.AsBoolean() ? left : Right();
    return VarOr(left, Right());
  }
};
class TXorNode : public TBinaryNode<opXor, 3, VarXor> {};
class TMulNode : public TIntBinaryNode<opMul, 2, zkwMultiply, IntMultiply, FloatMultiply> {};
class TDivFloatNode : public TBinaryNode<opDivFloat, 2, zkwDivide> {
public:
  Variant GetValue() override {
    // As zkwDivide computes them, a zero divisor left to it.
    const Variant *l, *r;
    double x, y;
    // The operands are converted one by one, not through FloatOperands, because a side typed as
    // float may hold an integer: 7 and 2 still divide to 3.5.
    if (FFloatPath && PeekOperands(l, r) && AsFloatOperand(*l, x) && AsFloatOperand(*r, y) && y != 0)
      return Variant(x / y);
    return TBinaryNode::GetValue();
  }
};
class TDivIntNode : public TIntBinaryNode<opDivInt, 2, IntDivide, IntQuotient> {};
class TModNode : public TIntBinaryNode<opMod, 2, Modulo, IntRemainder> {};
class TAndNode : public TOpNode<opAnd, 2> {
public:
  Variant GetValue() override {
    Variant left = Left();
    // The mirror of the shortcut in TOrNode: a false left side is returned as it is, without
    // running the right one.
    if (FOptimizeBool) return left.AsBoolean() ? Right() : left;
    return VarAnd(left, Right());
  }
};
class TShlNode : public TBinaryNode<opShl, 2, VarShl> {};
class TShrNode : public TBinaryNode<opShr, 2, VarShr> {};
// Marks an open bracket while the tree is built. A priority of 6 lies above the operators and
// below the root, so operators inside the brackets cannot climb out; CloseBracket removes the node
// again.
class TLeftBracketNode : public TOpNode<opLeftBracket, 6> {
public:
  Variant GetValue() override { return Left(); }
};
// Created merely so that AddOperator can recognize it by FOp; it is deleted there and never enters
// the tree.
class TRightBracketNode : public TOpNode<opRightBracket, 5> {
public:
  Variant GetValue() override { return Left(); }
};
class TNotNode : public TOpNode<opNot, 1> {
public:
  Variant GetValue() override { return VarNot(Left()); }
};
class TUnMinusNode : public TOpNode<opUnMinus, 1> {
public:
  Variant GetValue() override { return VarNeg(Left()); }
};
class TInNode : public TOpNode<opIn, 4> {
public:
  Variant GetValue() override {
    Variant x = Left();
    // A set written in place tests the value itself, without first being turned into an array.
    if (auto* set = dynamic_cast<TzkwSetNode*>(FRight)) return Variant(set->FSetExpression->Check(x));
    const Variant a = Right();
    if (!VarIsArray(a)) return Variant(false);
    const int low = VarArrayLowBound(a, 1);
    const int high = VarArrayHighBound(a, 1);
    // In the array, a Null between two elements marks an inclusive range. Take [1, Null, 5, 8]: 3
    // differs from 1, but the Null after it makes the test 1 <= 3 <= 5, which is true. For 8 that
    // range fails, the index jumps from 0 to 3, and 8 matches there.
    for (int i = low; i <= high; ++i) {
      if (x == VarArrayGet(a, {i})) return Variant(true);
      // The strict bound ensures that element i + 2, the upper end, exists.
      if (i + 1 < high && VarIsNull(VarArrayGet(a, {i + 1}))) {
        if (VarArrayGet(a, {i}) <= x && x <= VarArrayGet(a, {i + 2})) return Variant(true);
        // Together with the loop's own step this passes the Null and the upper end, which the
        // inclusive range test has already covered.
        i += 2;
      }
    }
    return Variant(false);
  }
};
class TIsNode : public TOpNode<opIs, 4> {
public:
  // The right side is not evaluated: its class is read from the first item of the designator. A
  // left value that is no object, or a right side that names no class, gives false and not an
  // error.
  Variant GetValue() override {
    const Variant left = Left();
    auto* object = VarIsObject(left) ? dynamic_cast<TObject*>(left.AsObject()) : nullptr;
    auto* node = dynamic_cast<TzkwDesignatorNode*>(FRight);
    if (!object || !node || node->FDesignator->Count() == 0) return Variant(false);
    auto* cls = dynamic_cast<TzkwClassVariable*>(node->FDesignator->Items(0)->Ref);
    return Variant(cls && cls->ClassRef->IsInstance(*object));
  }
};

}  // namespace

// Returns the plain function behind an arithmetic node whose operands are both typed integer, and
// nullptr for all else. The class tests keep out the comparisons and also TStrCatNode, which a
// test for opPlus would let in.
TzkwValueOperation zkwIntOperationOf(const TzkwExpressionNode* Node) {
  auto* op = dynamic_cast<const TzkwOperatorNode*>(Node);
  if (!op || !op->FIntTyped) return nullptr;
  if (dynamic_cast<const TPlusNode*>(op)) return zkwAdd;
  if (dynamic_cast<const TMinusNode*>(op)) return zkwSubtract;
  if (dynamic_cast<const TMulNode*>(op)) return zkwMultiply;
  if (dynamic_cast<const TDivIntNode*>(op)) return IntDivide;
  if (dynamic_cast<const TModNode*>(op)) return Modulo;
  return nullptr;
}

// Turns an operator known at run time into a comparer type and uses the same template as the
// nodes, so both give the same answer for the same values.
bool zkwCompareValues(TzkwOperatorType Op, const Variant& Left, const Variant& Right) {
  return zkwWithComparison(Op, [&](auto Compare) { return Comparison<decltype(Compare)>(Left, Right); });
}

namespace {

// The caller owns the new node. The unary minus and the BasicScript join have words of their own,
// because "-" and "+" already stand for the binary operators.
TzkwOperatorNode* MakeOperator(std::string_view Text) {
  static const struct {
    std::string_view Text;
    TzkwOperatorNode* (*Make)();
  } kOperators[] = {
      {" ", []() -> TzkwOperatorNode* { return new TNoneNode; }},
      {">", []() -> TzkwOperatorNode* { return new TGreatNode; }},
      {"<", []() -> TzkwOperatorNode* { return new TLessNode; }},
      {"<=", []() -> TzkwOperatorNode* { return new TLessEqNode; }},
      {">=", []() -> TzkwOperatorNode* { return new TGreatEqNode; }},
      {"<>", []() -> TzkwOperatorNode* { return new TNonEqNode; }},
      {"=", []() -> TzkwOperatorNode* { return new TEqNode; }},
      {"+", []() -> TzkwOperatorNode* { return new TPlusNode; }},
      {"strcat", []() -> TzkwOperatorNode* { return new TStrCatNode; }},
      {"-", []() -> TzkwOperatorNode* { return new TMinusNode; }},
      {"or", []() -> TzkwOperatorNode* { return new TOrNode; }},
      {"xor", []() -> TzkwOperatorNode* { return new TXorNode; }},
      {"*", []() -> TzkwOperatorNode* { return new TMulNode; }},
      {"/", []() -> TzkwOperatorNode* { return new TDivFloatNode; }},
      {"div", []() -> TzkwOperatorNode* { return new TDivIntNode; }},
      {"mod", []() -> TzkwOperatorNode* { return new TModNode; }},
      {"and", []() -> TzkwOperatorNode* { return new TAndNode; }},
      {"shl", []() -> TzkwOperatorNode* { return new TShlNode; }},
      {"shr", []() -> TzkwOperatorNode* { return new TShrNode; }},
      {"(", []() -> TzkwOperatorNode* { return new TLeftBracketNode; }},
      {")", []() -> TzkwOperatorNode* { return new TRightBracketNode; }},
      {"not", []() -> TzkwOperatorNode* { return new TNotNode; }},
      {"unminus", []() -> TzkwOperatorNode* { return new TUnMinusNode; }},
      {"in", []() -> TzkwOperatorNode* { return new TInNode; }},
      {"is", []() -> TzkwOperatorNode* { return new TIsNode; }},
  };
  // Matching ignores case, so "AND" and "and" make the same node; the error text keeps the
  // spelling that was passed in.
  const std::string text = LowerCase(Text);
  for (const auto& op : kOperators)
    if (op.Text == text) return op.Make();
  throw Exception("Unknown operator: " + std::string(Text));
}

// Counted in levels with the top node as 1. A sum with 63 plus signs is 64 levels deep and runs
// unchecked; one more plus sign turns the checks on.
constexpr int kShallowTree = 64;

// The operators that compute two 32-bit integers directly.
bool TakesIntegers(TzkwOperatorType Op) {
  return zkwIsComparison(Op) || Op == opPlus || Op == opMinus || Op == opMul || Op == opDivInt || Op == opMod;
}

bool IsIntegral(TzkwVarType Typ) { return Typ == fvtInt || Typ == fvtInt64; }

// Whether an operand of this type takes the operator.
bool Allows(TzkwVarType Typ, TzkwOperatorType Op) {
  // GetType asks this for the left operand alone; the right one is covered by the compatibility
  // test. Numbers and variants fall to the default and take any operator.
  switch (Typ) {
    case fvtBool:
      return Op == opNonEq || Op == opEq || Op == opOr || Op == opXor || Op == opAnd || Op == opNot;
    case fvtChar:
    case fvtString:
      return zkwIsComparison(Op) || Op == opPlus || Op == opIn;
    case fvtClass:
    case fvtArray:
      return Op == opNonEq || Op == opEq;
    default:
      return true;
  }
}

}  // namespace

// --- The expression -------------------------------------------------------------------------

TzkwExpression::TzkwExpression(TzkwScript* AScript) : TzkwCustomExpression({}, fvtVariant, {}), FScript(AScript) {
  // With the placeholder in place, each node added later has a parent.
  FNode = FCurNode = new TNoneNode;
}

TzkwExpression::~TzkwExpression() { delete FNode; }

// An operand goes below the current node; an operator climbs and takes over a finished subtree as
// its left side. In a + b * c, the * stops at once below the +, as 3 is larger than 2, and takes
// b. A following - passes both * and +, stops at the root and takes the whole sum.
void TzkwExpression::Place(TzkwExpressionNode* Node, bool AsOperand) {
  Node->SourcePos = SourcePos;
  if (AsOperand || FCurNode == FNode) {
    FCurNode->AddNode(Node);
    FCurNode = Node;
    return;
  }
  TzkwExpressionNode* x = FCurNode->FParent;
  TzkwExpressionNode* y = FCurNode;
  // Directly after an open bracket there is no left operand to take over, so the operator is hung
  // inside the bracket.
  if (auto* op = dynamic_cast<TzkwOperatorNode*>(FCurNode); op && op->FOp == opLeftBracket) {
    x = FCurNode;
    y = nullptr;
  }
  // Equal priorities climb as well, which makes operators group from the left: a - b - c becomes
  // (a - b) - c.
  while (x->Priority() <= Node->Priority() && x->FParent) {
    y = x;
    x = x->FParent;
  }
  // The old subtree is unlinked first, so that AddNode puts the new operator on the side just
  // vacated; the subtree then becomes the left operand of that operator.
  if (y) x->RemoveNode(y);
  x->AddNode(Node);
  if (y) Node->AddNode(y);
  FCurNode = Node;
}

void TzkwExpression::CloseBracket() {
  // Climbs to the nearest open bracket, the first ancestor with a priority above 5. Ending at the
  // root instead means that there was no bracket to close.
  TzkwExpressionNode* b = FCurNode;
  while (b && b->Priority() <= 5) b = b->FParent;
  auto* bracket = dynamic_cast<TzkwOperatorNode*>(b);
  if (!bracket || bracket->FOp != opLeftBracket) throw Exception("Unbalanced parentheses");
  TzkwExpressionNode* parent = bracket->FParent;
  TzkwExpressionNode* inner = bracket->FLeft;
  // Cleared before the bracket is deleted, or its destructor would take the contents along.
  bracket->FLeft = nullptr;
  if (parent->FLeft == bracket)
    parent->FLeft = inner;
  else
    parent->FRight = inner;
  if (inner) inner->FParent = parent;
  delete bracket;
  // The contents become the current node, and Place starts climbing from their parent. In (a + b)
  // * c the * therefore takes the whole sum, although + has the weaker priority. Empty brackets go
  // back to the parent.
  FCurNode = inner ? inner : parent;
}

void TzkwExpression::AddOperand(TzkwExpressionNode* Node) { Place(Node, true); }

void TzkwExpression::AddConst(const Variant& Value) { AddOperand(new TzkwOperandNode(Value)); }

// The type of the node comes from the value; ATyp matters only when it is fvtClass, which turns
// the constant into a variant type.
void TzkwExpression::AddConstWithType(const Variant& Value, TzkwVarType ATyp) {
  auto* node = new TzkwOperandNode(Value);
  if (ATyp == fvtClass) node->Typ = fvtVariant;
  AddOperand(node);
}

void TzkwExpression::AddDesignator(TzkwDesignator* ADesignator) { AddOperand(new TzkwDesignatorNode(ADesignator)); }

void TzkwExpression::AddSet(TzkwSetExpression* ASetExpression) { AddOperand(new TzkwSetNode(ASetExpression)); }

void TzkwExpression::AddOperator(std::string_view Text) {
  TzkwOperatorNode* node = MakeOperator(Text);
  switch (node->FOp) {
    case opRightBracket:
      // Deleted before the call, because CloseBracket may throw and nothing else owns this node.
      delete node;
      CloseBracket();
      break;
    case opLeftBracket:
    case opNot:
    case opUnMinus:
      // Prefix operators are placed like operands, below the current node, and wait for the
      // operand that follows. In -a + b the + later climbs past the minus and takes -a as its left
      // side.
      Place(node, true);
      break;
    default:
      Place(node, false);
      break;
  }
}

// Works from the operands up, storing the type in each node. A node that does not fit passes its
// left type on, so that typing continues to the top.
TzkwTypeRec TzkwExpression::GetType(TzkwExpressionNode* Node, std::string& ErrorPos) {
  if (!Node) return {fvtVariant, {}};
  auto* op = dynamic_cast<TzkwOperatorNode*>(Node);
  if (!op) return {Node->Typ, Node->TypeName};
  // This walk is recursive, so an expression too deep for the stack ends in a script message and
  // not in a crash.
  if (!StackRemains()) throw Exception(zkwGetMessage(TzkwMessage::SNestingTooDeep));
  const TzkwTypeRec left = GetType(Node->FLeft, ErrorPos);
  if (op->FOp == opNone || op->FOp == opLeftBracket || op->FOp == opRightBracket) {
    Node->Typ = left.Typ;
    Node->TypeName = left.TypeName;
    return left;
  }
  // A unary operator has no right child, which yields a variant type here.
  const TzkwTypeRec right = GetType(Node->FRight, ErrorPos);
  if (left.Typ == fvtBool && right.Typ == fvtBool) op->FOptimizeBool = true;
  bool fit;
  if (op->FOp == opIs)
    fit = left.Typ == fvtClass && right.Typ == fvtClass;
  else
    fit = TypesCompatible(left, right, *FScript) && Allows(left.Typ, op->FOp);
  TzkwTypeRec result = left;
  if (fit) {
    if ((left.Typ == fvtInt && right.Typ == fvtFloat) || (left.Typ == fvtFloat && right.Typ == fvtInt) ||
        (left.Typ == fvtFloat && right.Typ == fvtInt64) || (left.Typ == fvtInt64 && right.Typ == fvtFloat))
      result.Typ = fvtFloat;
    // Dividing two integers with / gives a fraction, as in 7 / 2 = 3.5, so the node is typed float
    // and the integer routes of its parent stay off.
    if (op->FOp == opDivFloat && IsIntegral(left.Typ) && IsIntegral(right.Typ)) result.Typ = fvtFloat;
    if (zkwIsComparison(op->FOp) || op->FOp == opIn || op->FOp == opIs) {
      result.Typ = fvtBool;
      result.TypeName.clear();
    }
  } else if (ErrorPos.empty()) {
    // The first misfit found is kept. Operands are visited before their operator, so a fault deep
    // on the left wins over those it causes further up.
    ErrorPos = Node->SourcePos;
  }
  Node->Typ = result.Typ;
  Node->TypeName = result.TypeName;
  return result;
}

// Call this once, after the last node: it treats the top node as the placeholder and throws it
// away, so a second call would strip a real one.
void TzkwExpression::Finalize(std::string& ErrorPos) {
  TzkwExpressionNode* root = FNode;
  FNode = root->FLeft;
  // Detached first, so that deleting the placeholder leaves the tree alive.
  root->FLeft = nullptr;
  if (FNode) FNode->FParent = nullptr;
  delete root;
  FCurNode = FNode;
  ErrorPos.clear();
  // A shallow tree evaluates within the reserve every call keeps; a deep one
  // (a long sum, many parentheses) checks the stack at each operator.
  std::vector<std::pair<TzkwExpressionNode*, int>> work;
  int depth = 0;
  if (FNode) work.emplace_back(FNode, 1);
  while (!work.empty()) {
    auto [node, level] = work.back();
    work.pop_back();
    depth = std::max(depth, level);
    if (node->FLeft) work.emplace_back(node->FLeft, level + 1);
    if (node->FRight) work.emplace_back(node->FRight, level + 1);
  }
  // Has to come before the marks below, which read the types of the operands.
  const TzkwTypeRec type = GetType(FNode, ErrorPos);
  // Every node after its parent; walked backwards, operands come first.
  std::vector<TzkwExpressionNode*> order;
  if (FNode) work.emplace_back(FNode, 0);
  while (!work.empty()) {
    TzkwExpressionNode* node = work.back().first;
    work.pop_back();
    order.push_back(node);
    if (node->FLeft) work.emplace_back(node->FLeft, 0);
    if (node->FRight) work.emplace_back(node->FRight, 0);
  }
  // The nodes whose integer value can be had without running anything.
  std::unordered_set<const TzkwExpressionNode*> inPlace;
  // An operator can be read in place only if both of its operands can, so these must have been
  // decided earlier.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    TzkwExpressionNode* node = *it;
    auto* op = dynamic_cast<TzkwOperatorNode*>(node);
    if (!op) {
      auto* read = dynamic_cast<TzkwDesignatorNode*>(node);
      if (dynamic_cast<TzkwOperandNode*>(node) || (read && dynamic_cast<TzkwVariableDesignator*>(read->FDesignator)))
        inPlace.insert(node);
      continue;
    }
    op->FCheckStack = depth > kShallowTree;
    auto* constant = dynamic_cast<TzkwOperandNode*>(op->FRight);
    // Points into the operand node, which the operator owns along with its other child.
    if (constant) op->FConstRight = constant->Peek();
    op->FIntTyped =
        TakesIntegers(op->FOp) && op->FLeft && op->FRight && op->FLeft->Typ == fvtInt && op->FRight->Typ == fvtInt;
    // Such a tree may be read more than once without side effects, which the fallback in
    // TIntBinaryNode depends on.
    op->FIntPath = op->FIntTyped && inPlace.count(op->FLeft) && inPlace.count(op->FRight);
    auto stored = [](TzkwExpressionNode* Operand) {
      auto* read = dynamic_cast<TzkwDesignatorNode*>(Operand);
      return read && dynamic_cast<TzkwVariableDesignator*>(read->FDesignator) ? read->FStored : nullptr;
    };
    op->FLeftStored = stored(op->FLeft);
    op->FRightStored = stored(op->FRight);
    auto call = [](TzkwExpressionNode* Operand) {
      auto* read = dynamic_cast<TzkwDesignatorNode*>(Operand);
      return read ? read->FCall : nullptr;
    };
    op->FLeftCall = call(op->FLeft);
    op->FRightCall = call(op->FRight);
    // Leaves read in place, one of them typed Extended.
    auto leaf = [&](TzkwExpressionNode* Operand) {
      return Operand && !dynamic_cast<TzkwOperatorNode*>(Operand) && inPlace.count(Operand) &&
             (Operand->Typ == fvtFloat || Operand->Typ == fvtInt);
    };
    // One side has to be typed float: two integers belong to the integer routes, or for / to the
    // general division.
    op->FFloatPath = (op->FOp == opPlus || op->FOp == opMinus || op->FOp == opMul || op->FOp == opDivFloat) &&
                     leaf(op->FLeft) && leaf(op->FRight) && (op->FLeft->Typ == fvtFloat || op->FRight->Typ == fvtFloat);
    if (op->FIntTyped && constant && constant->Peek()->Type() == varInteger) {
      // The tag is checked as well as the type, because a constant typed fvtInt can hold something
      // else, such as Null.
      op->FConstRightInt = true;
      op->FRightInt = static_cast<int>(constant->Peek()->RawInt());
    }
    // Lets the property spread upward: with integer variables, a * b is marked here, and then a *
    // b + 1 can run through TryInt as a whole. Comparisons give no integer, and TStrCatNode shares
    // opPlus without an integer route.
    if (op->FIntPath && !zkwIsComparison(op->FOp) && !dynamic_cast<TStrCatNode*>(op)) inPlace.insert(node);
  }
  Typ = type.Typ;
  TypeName = type.TypeName;
  auto* node = dynamic_cast<TzkwDesignatorNode*>(FNode);
  // An expression can be written to only if it is a single designator that is itself writable;
  // SetValue ignores all others without an error.
  IsReadOnly = !(node && !node->FDesignator->IsReadOnly);
}

Variant TzkwExpression::GetValue() { return FNode ? FNode->GetValue() : Null(); }

void TzkwExpression::SetValue(const Variant& Value) {
  if (IsReadOnly) return;
  if (auto* node = dynamic_cast<TzkwDesignatorNode*>(FNode)) node->FDesignator->SetValue(Value);
}

namespace {

// The variable of a plain variable chain standing as a node, or nullptr.
TzkwCustomVariable* PlainVariable(TzkwExpressionNode* Node) {
  auto* node = dynamic_cast<TzkwDesignatorNode*>(Node);
  if (!node || !dynamic_cast<TzkwVariableDesignator*>(node->FDesignator)) return nullptr;
  return node->FDesignator->RefItem;
}

}  // namespace

// Shortens an assignment such as x := x - 3: Op becomes "-" and the expression shrinks to 3, so
// the caller has to apply Op to the variable. An Op of one space means that the tree is unchanged.
// Finalize must have run, or the placeholder is still on top and nothing matches.
void TzkwExpression::Optimize(TzkwDesignator* ADesignator, std::string& Op) {
  Op = " ";
  auto* top = dynamic_cast<TzkwOperatorNode*>(FNode);
  if (!dynamic_cast<TzkwVariableDesignator*>(ADesignator) || !top) return;
  // Its FOp is opPlus, but a join converts its right side to text, which a plain "+" would not do.
  if (dynamic_cast<TStrCatNode*>(top)) return;
  const char* text;
  switch (top->FOp) {
    case opPlus:
      text = "+";
      break;
    case opMinus:
      text = "-";
      break;
    case opMul:
      text = "*";
      break;
    case opDivFloat:
      text = "/";
      break;
    default:
      return;
  }
  TzkwCustomVariable* variable = ADesignator->RefItem;
  TzkwExpressionNode* keep = nullptr;
  // With the variable on the left all four operators qualify. On the right only + and * do, since
  // 3 - x is not x - 3, and not for text, where 'a' + x differs from x + 'a'. A variant may hold
  // text, so it is excluded too.
  if (PlainVariable(top->FLeft) == variable) {
    keep = top->FRight;
    top->FRight = nullptr;
  } else if (PlainVariable(top->FRight) == variable && (top->FOp == opPlus || top->FOp == opMul) &&
             variable->Typ != fvtString && variable->Typ != fvtVariant) {
    keep = top->FLeft;
    top->FLeft = nullptr;
  }
  if (!keep) return;
  // The kept operand was unlinked above, so deleting the old top removes just the operator and the
  // read of the variable.
  keep->FParent = nullptr;
  delete top;
  FNode = FCurNode = keep;
  Op = text;
}

// Answers true only for what is known to run nothing: constants, plain variables and parameters,
// and operators over these. Any node it does not recognize makes the answer false; an empty
// expression counts as reading only.
bool TzkwExpression::OnlyReads() const {
  std::vector<const TzkwExpressionNode*> work;
  if (FNode) work.push_back(FNode);
  while (!work.empty()) {
    const TzkwExpressionNode* node = work.back();
    work.pop_back();
    if (dynamic_cast<const TzkwOperandNode*>(node)) continue;
    if (auto* read = dynamic_cast<const TzkwDesignatorNode*>(node)) {
      if (!dynamic_cast<const TzkwVariableDesignator*>(read->FDesignator)) return false;
      const TzkwCustomVariable* item = read->FDesignator->RefItem;
      if (!dynamic_cast<const TzkwVariable*>(item) && !dynamic_cast<const TzkwParamItem*>(item)) return false;
      // A variable with this handler obtains its value by running other code.
      if (item->OnGetVarValue) return false;
      continue;
    }
    auto* op = dynamic_cast<const TzkwOperatorNode*>(node);
    if (!op || op->FOp == opIn || op->FOp == opIs) return false;
    if (node->FLeft) work.push_back(node->FLeft);
    if (node->FRight) work.push_back(node->FRight);
  }
  return true;
}

// Returns nullptr when the expression has an operator or a set on top. For a constant the node
// itself is returned; it belongs to the tree and lives no longer than that.
TzkwCustomVariable* TzkwExpression::SingleItem() const {
  if (auto* node = dynamic_cast<TzkwDesignatorNode*>(FNode)) return node->FVar;
  if (auto* node = dynamic_cast<TzkwOperandNode*>(FNode)) return node;
  return nullptr;
}

}  // namespace quil
