#pragma once
// The compiled form of a script body: a tree of statements. They return no
// values; they talk through the flags of the script they belong to (break,
// continue and exit requested, terminate requested) and through exceptions.
// Every statement keeps its source position, for the line callback and for
// the position of a run-time error.
#include <string>
#include <string_view>

#include "report/script/ScriptItems.h"

namespace quil {

namespace detail {
class TFlatBody;
}

class TzkwScript;
class TzkwDesignator;
class TzkwExpression;
class TzkwSetExpression;
class TzkwExpressionNode;

// A block: its children run in order.
class TzkwStatement : public TzkwItemList {
public:
  TzkwStatement(TzkwScript* AProgram, std::string_view AUnitName, std::string_view ASourcePos);
  virtual void Execute();
  TzkwStatement* Items(int Index) const { return static_cast<TzkwStatement*>(Child(Index)); }

  TzkwScript* Prog;
  TzkwSourcePos SourcePos;
  std::string UnitName;

protected:
  friend class detail::TFlatBody;
  // The line callback, the step count; false when the run must stop.
  bool Enter();
  // Enter for a statement that enters first thing, its block having just
  // seen the run go on: only a line callback, which may stop the run, makes
  // that check again.
  bool EnterChecked();
};

class TzkwAssignmentStmt : public TzkwStatement {
public:
  using TzkwStatement::TzkwStatement;
  ~TzkwAssignmentStmt() override;
  void Execute() override;
  // Var and Expr: the plain variable or the chain, the single operand or the
  // expression.
  virtual void Optimize();

  TzkwDesignator* Designator = nullptr;
  TzkwExpression* Expression = nullptr;
  TzkwCustomVariable* Var = nullptr;
  TzkwCustomVariable* Expr = nullptr;

private:
  // An operation typed Integer assigned to a variable that keeps an integer
  // as it is: its integer result is stored without a value made for it.
  TzkwExpressionNode* FIntExpr = nullptr;
  // A variable or parameter assigned to such a variable: its integer is
  // copied as it is.
  TzkwCustomVariable* FIntSource = nullptr;
  // Var stores an integer as it is now (no set callback, not read-only).
  bool StoresIntAsIs() const;
};

class TzkwAssignPlusStmt : public TzkwAssignmentStmt {
public:
  using TzkwAssignmentStmt::TzkwAssignmentStmt;
  void Execute() override;
  void Optimize() override;
  // Var stores a text it is given as it is: text joined to it may grow it
  // where it is.
  bool AppendsInPlace = false;
};

class TzkwAssignMinusStmt : public TzkwAssignmentStmt {
public:
  using TzkwAssignmentStmt::TzkwAssignmentStmt;
  void Execute() override;
};

class TzkwAssignMulStmt : public TzkwAssignmentStmt {
public:
  using TzkwAssignmentStmt::TzkwAssignmentStmt;
  void Execute() override;
};

class TzkwAssignDivStmt : public TzkwAssignmentStmt {
public:
  using TzkwAssignmentStmt::TzkwAssignmentStmt;
  void Execute() override;
};

class TzkwCallStmt : public TzkwStatement {
public:
  using TzkwStatement::TzkwStatement;
  ~TzkwCallStmt() override;
  void Execute() override;

  TzkwDesignator* Designator = nullptr;
  // Empty, "+" (x++) or "-" (x--).
  std::string Modificator;
};

class TzkwIfStmt : public TzkwStatement {
public:
  TzkwIfStmt(TzkwScript* AProgram, std::string_view AUnitName, std::string_view ASourcePos);
  ~TzkwIfStmt() override;
  void Execute() override;

  TzkwExpression* Condition = nullptr;
  TzkwStatement* ElseStmt;
};

class TzkwCaseSelector : public TzkwStatement {
public:
  using TzkwStatement::TzkwStatement;
  ~TzkwCaseSelector() override;
  bool Check(const Variant& Value);

  TzkwSetExpression* SetExpression = nullptr;
};

class TzkwCaseStmt : public TzkwStatement {
public:
  TzkwCaseStmt(TzkwScript* AProgram, std::string_view AUnitName, std::string_view ASourcePos);
  ~TzkwCaseStmt() override;
  void Execute() override;

  TzkwExpression* Condition = nullptr;
  TzkwStatement* ElseStmt;
};

class TzkwRepeatStmt : public TzkwStatement {
public:
  using TzkwStatement::TzkwStatement;
  ~TzkwRepeatStmt() override;
  void Execute() override;

  TzkwExpression* Condition = nullptr;
  bool InverseCondition = false;
};

class TzkwWhileStmt : public TzkwStatement {
public:
  using TzkwStatement::TzkwStatement;
  ~TzkwWhileStmt() override;
  void Execute() override;

  TzkwExpression* Condition = nullptr;
};

class TzkwForStmt : public TzkwStatement {
public:
  using TzkwStatement::TzkwStatement;
  ~TzkwForStmt() override;
  void Execute() override;

  TzkwExpression* BeginValue = nullptr;
  bool Down = false;
  TzkwExpression* EndValue = nullptr;
  TzkwCustomVariable* Variable = nullptr;
};

class TzkwVbForStmt : public TzkwStatement {
public:
  using TzkwStatement::TzkwStatement;
  ~TzkwVbForStmt() override;
  void Execute() override;

  TzkwExpression* BeginValue = nullptr;
  TzkwExpression* EndValue = nullptr;
  TzkwExpression* Step = nullptr;
  TzkwCustomVariable* Variable = nullptr;
};

class TzkwCppForStmt : public TzkwStatement {
public:
  TzkwCppForStmt(TzkwScript* AProgram, std::string_view AUnitName, std::string_view ASourcePos);
  ~TzkwCppForStmt() override;
  void Execute() override;

  TzkwStatement* FirstStmt;
  TzkwExpression* Expression = nullptr;
  TzkwStatement* SecondStmt;
};

class TzkwTryStmt : public TzkwStatement {
public:
  TzkwTryStmt(TzkwScript* AProgram, std::string_view AUnitName, std::string_view ASourcePos);
  ~TzkwTryStmt() override;
  void Execute() override;

  bool IsExcept = false;
  TzkwStatement* ExceptStmt;
};

class TzkwBreakStmt : public TzkwStatement {
public:
  using TzkwStatement::TzkwStatement;
  void Execute() override;
};

class TzkwContinueStmt : public TzkwStatement {
public:
  using TzkwStatement::TzkwStatement;
  void Execute() override;
};

class TzkwExitStmt : public TzkwStatement {
public:
  using TzkwStatement::TzkwStatement;
  void Execute() override;
};

class TzkwWithStmt : public TzkwStatement {
public:
  using TzkwStatement::TzkwStatement;
  ~TzkwWithStmt() override;
  void Execute() override;

  TzkwDesignator* Designator = nullptr;
  TzkwCustomVariable* Variable = nullptr;
};

}  // namespace quil
