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
#include <optional>
#include <string>
#include <string_view>

#include "report/script/ScriptItems.h"
#include "report/script/ScriptTools.h"

namespace quil {

class TzkwScript;
class TzkwDesignator;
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

class TzkwExpressionNode : public TzkwCustomVariable {
public:
  TzkwExpressionNode() : TzkwCustomVariable({}, fvtInt, {}) {}
  // Frees the whole subtree, without recursion.
  ~TzkwExpressionNode() override;

  // zkwIsTrue of the value; a comparison answers without making one.
  virtual bool Test() { return zkwIsTrue(GetValue()); }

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
};

class TzkwDesignatorNode : public TzkwExpressionNode {
public:
  explicit TzkwDesignatorNode(TzkwDesignator* ADesignator);
  ~TzkwDesignatorNode() override;
  int Priority() const override { return 0; }
  Variant GetValue() override;
  const Variant* Peek() const override { return FVar->Peek(); }

  TzkwDesignator* FDesignator;
  // The plain variable of a variable chain, else the chain.
  TzkwCustomVariable* FVar;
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
