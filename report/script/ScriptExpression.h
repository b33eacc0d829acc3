#pragma once
// One script expression as a binary tree. The builder hands over operands
// and operator names (parentheses included) from left to right; each node is
// placed by operator priority as it arrives, so no separate parse is needed.
// Finalize removes the helper root, infers and checks the types bottom-up
// and decides whether the expression can be assigned to.
//
// Priorities are those of the script languages' common ancestor: comparisons
// bind loosest, then + - or xor, then * / div mod and shl shr, then not and
// unary minus; C++Script and JScript keep these levels (a == b || c is
// a == (b || c)).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "report/script/ScriptItems.h"
#include "report/script/ScriptTools.h"

namespace quil {

class TzkwScript;
class TzkwDesignator;
class TzkwCallDesignator;
class TzkwSetExpression;

enum TzkwOperatorType {
  opNone,
  opGreat,
  opLess,
  opLessEq,
  opGreatEq,
  opNonEq,
  opEq,
  opPlus,
  opMinus,
  opOr,
  opXor,
  opMul,
  opDivFloat,
  opDivInt,
  opMod,
  opAnd,
  opShl,
  opShr,
  opLeftBracket,
  opRightBracket,
  opNot,
  opUnMinus,
  opIn,
  opIs,
};

// Real division; a zero divisor (0 / 0 too) raises EZeroDivide "Floating
// point division by zero".
Variant zkwDivide(const Variant& Left, const Variant& Right);
// The variant operations, with the common case of two 32-bit integers
// computed directly.
Variant zkwAdd(const Variant& Left, const Variant& Right);
Variant zkwSubtract(const Variant& Left, const Variant& Right);
Variant zkwMultiply(const Variant& Left, const Variant& Right);

// A condition's value as the statements take it: a Boolean as it is, any
// other value converted.
inline bool zkwIsTrue(const Variant& Value) {
  return Value.Type() == varBoolean ? Value.RawInt() != 0 : Value.AsBoolean();
}

class TzkwExpressionNode;

// What an arithmetic node (+ - * div mod) computes from two 32-bit
// integers: false when the result is no 32-bit integer or the divisor is
// zero, for the variant operation to take over.
inline bool zkwIntArith(TzkwOperatorType Op, int64_t A, int64_t B, int& R) {
  int64_t r;
  switch (Op) {
    case opPlus:
      r = A + B;
      break;
    case opMinus:
      r = A - B;
      break;
    case opMul:
      r = A * B;
      break;
    case opDivInt:
      if (B == 0) return false;
      r = A / B;
      break;
    default:
      if (B == 0) return false;
      r = A % B;
      break;
  }
  if (r < INT32_MIN || r > INT32_MAX) return false;
  R = static_cast<int>(r);
  return true;
}
// Whether the operator compares (= <> < > <= >=).
inline bool zkwIsComparison(TzkwOperatorType Op) {
  return Op == opGreat || Op == opLess || Op == opLessEq || Op == opGreatEq || Op == opNonEq || Op == opEq;
}
// Fn called with the function object of a comparing operator (that of =
// for any other operator): one place maps the operators to what they do.
template <class TFn>
decltype(auto) zkwWithComparison(TzkwOperatorType Op, TFn&& Fn) {
  switch (Op) {
    case opGreat:
      return Fn(std::greater<>());
    case opLess:
      return Fn(std::less<>());
    case opLessEq:
      return Fn(std::less_equal<>());
    case opGreatEq:
      return Fn(std::greater_equal<>());
    case opNonEq:
      return Fn(std::not_equal_to<>());
    default:
      return Fn(std::equal_to<>());
  }
}
// The variant operation of an arithmetic node whose operands are both typed
// Integer, for code that evaluates the tree in its own way; nullptr for any
// other node.
using TzkwValueOperation = Variant (*)(const Variant&, const Variant&);
TzkwValueOperation zkwIntOperationOf(const TzkwExpressionNode* Node);
// A comparison of two values, as a comparison node compares them.
bool zkwCompareValues(TzkwOperatorType Op, const Variant& Left, const Variant& Right);

class TzkwExpressionNode : public TzkwCustomVariable {
public:
  TzkwExpressionNode() : TzkwCustomVariable({}, fvtInt, {}) {}
  // Frees the whole subtree, without recursion.
  ~TzkwExpressionNode() override;

  // zkwIsTrue of the value; a comparison answers without making one.
  virtual bool Test() { return zkwIsTrue(GetValue()); }
  // The value when it is a 32-bit integer that can be had without running
  // anything (a constant, a variable read in place, integer operations on
  // them): true with it in I. False otherwise, having changed nothing, so
  // the caller may evaluate the node the general way.
  virtual bool TryInt(int& I) const {
    (void)I;
    return false;
  }
  // The value, evaluated once: true with it in I when it is a 32-bit
  // integer (a recursive call's integer result read where the call left
  // it), else false with it in V.
  virtual bool IntValue(int& I, Variant& V);

  virtual int Priority() const = 0;
  // The new node is the left child when there is none, else the right one.
  void AddNode(TzkwExpressionNode* Node);
  void RemoveNode(TzkwExpressionNode* Node);

  TzkwExpressionNode* FLeft = nullptr;
  TzkwExpressionNode* FRight = nullptr;
  TzkwExpressionNode* FParent = nullptr;
};

// A constant, typed from its value.
class TzkwOperandNode : public TzkwExpressionNode {
public:
  explicit TzkwOperandNode(const Variant& Value);
  int Priority() const override { return 0; }
  const Variant* Peek() const override { return &FValue; }
  bool TryInt(int& I) const override {
    if (FValue.Type() != varInteger) return false;
    I = static_cast<int>(FValue.RawInt());
    return true;
  }
};

class TzkwDesignatorNode : public TzkwExpressionNode {
public:
  explicit TzkwDesignatorNode(TzkwDesignator* ADesignator);
  ~TzkwDesignatorNode() override;
  int Priority() const override { return 0; }
  Variant GetValue() override;
  const Variant* Peek() const override { return FVar->Peek(); }
  bool TryInt(int& I) const override {
    const Variant* value;
    if (FStored && !FStored->OnGetVarValue)
      value = &FStored->PValue();
    else if (!(value = FVar->Peek()))
      return false;
    if (value->Type() != varInteger) return false;
    I = static_cast<int>(value->RawInt());
    return true;
  }

  TzkwDesignator* FDesignator;
  // The plain variable of a variable chain, else the chain.
  TzkwCustomVariable* FVar;
  // FVar when it is a variable or parameter, whose value is stored where
  // PValue is unless a get callback answers for it.
  TzkwCustomVariable* FStored = nullptr;
  // FVar when it is a call of a script procedure.
  TzkwCallDesignator* FCall = nullptr;
  bool IntValue(int& I, Variant& V) override;
};

class TzkwSetNode : public TzkwExpressionNode {
public:
  explicit TzkwSetNode(TzkwSetExpression* ASetExpression);
  ~TzkwSetNode() override;
  int Priority() const override { return 0; }
  Variant GetValue() override;

  TzkwSetExpression* FSetExpression;
};

class TzkwOperatorNode : public TzkwExpressionNode {
public:
  explicit TzkwOperatorNode(TzkwOperatorType Op) : FOp(Op) {}

  TzkwOperatorType FOp;
  // Both operands are Boolean: and/or evaluate their right side only when
  // the left one does not decide.
  bool FOptimizeBool = false;
  // Part of a tree deep enough that evaluating it must watch the stack.
  bool FCheckStack = false;
  // The right operand's value when it is a constant, settled by Finalize.
  const Variant* FConstRight = nullptr;
  // Both operands are typed Integer: the operation reads them as integers
  // first (IntOperands).
  bool FIntTyped = false;
  // And they may be read without running anything (TryInt): the operation
  // tries that first.
  bool FIntPath = false;
  // The right operand is the constant 32-bit integer FRightInt.
  bool FConstRightInt = false;
  int FRightInt = 0;
  // The operands that are variables or parameters (TzkwDesignatorNode's
  // FStored), read here rather than asked.
  TzkwCustomVariable* FLeftStored = nullptr;
  TzkwCustomVariable* FRightStored = nullptr;
  // The operands that are calls of script procedures (TzkwDesignatorNode's
  // FCall), called here rather than through their nodes.
  TzkwCallDesignator* FLeftCall = nullptr;
  TzkwCallDesignator* FRightCall = nullptr;
  // Both operands are constants, variables or parameters, one typed
  // Extended and the other Integer or Extended: the operation reads them in
  // place and computes two doubles, or a double and an integer, directly.
  bool FFloatPath = false;
  // The operands as TryInt gives them.
  bool LeftInt(int& I) const { return StoredInt(FLeft, FLeftStored, I); }
  bool RightInt(int& I) const {
    if (!FConstRightInt) return StoredInt(FRight, FRightStored, I);
    I = FRightInt;
    return true;
  }
  // The operands where they are stored, for FFloatPath; nullptr when one
  // is not.
  bool PeekOperands(const Variant*& L, const Variant*& R) const {
    L = FLeft->Peek();
    R = FConstRight ? FConstRight : FRight->Peek();
    return L && R;
  }

protected:
  Variant Left() const;
  Variant Right() const;
  // Both operands, left first. An operand that is a plain read is used
  // where it is stored; the left one only when reading the right one cannot
  // change it. The holders are made only for operands that are computed:
  // most operations read at least one in place.
  struct TOperands {
    std::optional<Variant> LeftHolder, RightHolder;
    const Variant* L = nullptr;
    const Variant* R = nullptr;
  };
  void Operands(TOperands& O) const;
  static bool StoredInt(const TzkwExpressionNode* Node, const TzkwCustomVariable* Stored, int& I) {
    if (!Stored || Stored->OnGetVarValue) return Node->TryInt(I);
    const Variant& value = Stored->PValue();
    if (value.Type() != varInteger) return false;
    I = static_cast<int>(value.RawInt());
    return true;
  }
  // Both operands, left first, each evaluated once: true with both in A and
  // B when both are 32-bit integers, else false with both as values in LV
  // and RV.
  bool IntOperands(int& A, int& B, Variant& LV, Variant& RV) const;
};

class TzkwExpression : public TzkwCustomExpression {
public:
  explicit TzkwExpression(TzkwScript* AScript);
  ~TzkwExpression() override;

  void AddOperand(TzkwExpressionNode* Node);
  void AddConst(const Variant& Value);
  // A class-typed constant counts as a variant.
  void AddConstWithType(const Variant& Value, TzkwVarType ATyp);
  void AddDesignator(TzkwDesignator* ADesignator);
  void AddSet(TzkwSetExpression* ASetExpression);
  // An operator by its text ("+", "div", "unminus", "(", ...). Exception for
  // a text no grammar makes, or a ")" without its "(".
  void AddOperator(std::string_view Text);
  // Types the tree; ErrorPos is the position of the first operation whose
  // operands do not fit, empty when all do.
  void Finalize(std::string& ErrorPos);

  Variant GetValue() override;
  void SetValue(const Variant& Value) override;
  // The expression as a condition: zkwIsTrue of its value.
  bool Test() { return FNode ? FNode->Test() : zkwIsTrue(GetValue()); }
  // x := x + e (also - * /, and x := e + x, e * x for numbers) as the
  // compound operator and the rest of the expression; Op is " " when the
  // expression stays as it is. Text concatenation is never rewritten: "+"
  // would read texts that look like numbers as numbers.
  void Optimize(TzkwDesignator* ADesignator, std::string& Op);
  // The variable or constant that is the whole expression, or nullptr.
  TzkwCustomVariable* SingleItem() const;
  // Evaluating it only reads: constants, variables and parameters without
  // a get callback, and operators on them (no call, no member, no set).
  bool OnlyReads() const;
  // What gives the expression's value: its top node (or the expression
  // itself when it is empty), for callers that read it often.
  TzkwCustomVariable* Evaluator() { return FNode ? static_cast<TzkwCustomVariable*>(FNode) : this; }

  TzkwExpressionNode* FCurNode;
  TzkwExpressionNode* FNode;
  TzkwScript* FScript;
  std::string FSource;

private:
  void Place(TzkwExpressionNode* Node, bool AsOperand);
  void CloseBracket();
  TzkwTypeRec GetType(TzkwExpressionNode* Node, std::string& ErrorPos);
};

}  // namespace quil
