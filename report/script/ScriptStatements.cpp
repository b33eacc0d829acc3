#include "report/script/ScriptStatements.h"

#include <new>
#include <stdexcept>
#include <typeinfo>

#include "report/script/Script.h"
#include "report/script/ScriptDesignator.h"
#include "report/script/ScriptExpression.h"
#include "report/script/detail/ScriptRun.h"

namespace quil {

TzkwStatement::TzkwStatement(TzkwScript* AProgram, std::string_view AUnitName, std::string_view ASourcePos)
    : Prog(AProgram), SourcePos(ASourcePos), UnitName(AUnitName) {}

bool TzkwStatement::Enter() {
  if (detail::HasLineCallback(Prog)) Prog->RunLine(UnitName, SourcePos.Text());
  detail::TRunRecord* run = detail::tCurrentRun;
  detail::Step(run);
  if (Prog->Terminated.load(std::memory_order_relaxed)) return false;
  return !(run && run->Stop.load(std::memory_order_relaxed));
}

bool TzkwStatement::EnterChecked() {
  if (detail::HasLineCallback(Prog)) return Enter();
  detail::Step(detail::tCurrentRun);
  return true;
}

namespace {

// Memory that cannot be had ends the statement that asked for it as the
// script's run-time error, with its position and open to the script's
// handlers, never as the host's end: what was asked for is not held, and what
// the statement built is given back as the error unwinds.
void RunStatement(TzkwStatement* Statement) {
  try {
    Statement->Execute();
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(std::string(SOutOfMemory));
  } catch (const std::length_error&) {
    throw EOutOfMemory(std::string(SOutOfMemory));
  }
}

}  // namespace

void TzkwStatement::Execute() {
  TzkwScript* const prog = Prog;
  prog->FErrorPos.clear();
  // The run this block is part of: the statements' calls may open and close
  // runs of their own only when none is open, which leaves this one.
  const detail::TRunRecord* run = detail::tCurrentRun;
  for (TzkwItemList* item : FItems) {
    if (prog->Terminated.load(std::memory_order_relaxed) || (run && run->Stop.load(std::memory_order_relaxed))) break;
    auto* child = static_cast<TzkwStatement*>(item);
    prog->FLastSourcePos = &child->SourcePos;
    try {
      RunStatement(child);
    } catch (const Exception&) {
      if (prog->FErrorPos.empty()) prog->FErrorPos = prog->LastSourcePos();
      throw;
    }
    if (prog->BreakCalled || prog->ContinueCalled || prog->ExitCalled.load(std::memory_order_relaxed)) break;
  }
}

namespace {

// A loop ends on break and exit; continue ends only the pass.
bool EndsLoop(TzkwScript* Prog) {
  if (Prog->BreakCalled || Prog->ExitCalled.load(std::memory_order_relaxed)) return true;
  Prog->ContinueCalled = false;
  return false;
}

// Counts the loop's test and tells whether the run must stop.
bool LoopStops(TzkwScript* Prog) {
  detail::Step();
  return detail::Stopped(Prog);
}

}  // namespace

// --- Assignments ----------------------------------------------------------------------------

TzkwAssignmentStmt::~TzkwAssignmentStmt() {
  delete Designator;
  delete Expression;
}

void TzkwAssignmentStmt::Optimize() {
  Var = dynamic_cast<TzkwVariableDesignator*>(Designator) ? Designator->RefItem : Designator;
  TzkwCustomVariable* single = Expression->SingleItem();
  Expr = single ? single : Expression->Evaluator();
  // A Variable of kind Integer or Variant stores an integer unconverted.
  const bool keepsInt = typeid(*Var) == typeid(TzkwVariable) && (Var->Typ == fvtInt || Var->Typ == fvtVariant);
  FIntExpr = nullptr;
  FIntSource = nullptr;
  if (typeid(*this) != typeid(TzkwAssignmentStmt) || !keepsInt) return;
  if (Expression->FNode && Expr == Expression->FNode && Expression->FNode->Typ == fvtInt)
    FIntExpr = Expression->FNode;
  else if (single && (dynamic_cast<TzkwVariable*>(single) || dynamic_cast<TzkwParamItem*>(single) ||
                      dynamic_cast<TzkwOperandNode*>(single)))
    FIntSource = single;
}

bool TzkwAssignmentStmt::StoresIntAsIs() const { return !Var->IsReadOnly && !Var->OnSetVarValue; }

void TzkwAssignPlusStmt::Optimize() {
  TzkwAssignmentStmt::Optimize();
  // A variable of another kind converts what it is given; a string variable
  // and a parameter keep text as text.
  const bool keepsText =
      dynamic_cast<TzkwVariable*>(Var) && (Var->Typ == fvtString || Var->Typ == fvtChar || Var->Typ == fvtVariant);
  AppendsInPlace = keepsText || dynamic_cast<TzkwStringVariable*>(Var) || dynamic_cast<TzkwParamItem*>(Var);
}

void TzkwAssignmentStmt::Execute() {
  if (!EnterChecked()) return;
  if (FIntExpr) {
    int i;
    Variant value;
    if (!FIntExpr->IntValue(i, value))
      Var->MoveValue(std::move(value));
    else if (StoresIntAsIs())
      Var->PValue().SetInteger(i);
    else
      Var->MoveValue(Variant(i));
    return;
  }
  if (FIntSource && !FIntSource->OnGetVarValue && StoresIntAsIs()) {
    const Variant& value = FIntSource->PValue();
    if (value.Type() == varInteger) {
      Var->PValue().SetInteger(static_cast<int>(value.RawInt()));
      return;
    }
  }
  Var->MoveValue(Expr->GetValue());
}

namespace {

// v := v op e, the variable read once and written once.
void Compound(TzkwCustomVariable* Var, TzkwCustomVariable* Expr, Variant (*Op)(const Variant&, const Variant&)) {
  Variant held;
  const Variant* v = Var->Peek();
  if (!v) v = &(held = Var->GetValue());
  const Variant e = Expr->GetValue();
  Var->MoveValue(Op(*v, e));
}

}  // namespace

void TzkwAssignPlusStmt::Execute() {
  if (!EnterChecked()) return;
  if (AppendsInPlace && !Var->OnSetVarValue && !Var->IsReadOnly && Var->Peek()) {
    // What is appended is read where it is when reading it runs nothing (a
    // constant, a variable; the variable itself too: appending a text to
    // itself reads it before it grows).
    Variant held;
    const Variant* e = Expr->Peek();
    if (!e) e = &(held = Expr->GetValue());
    Variant& v = Var->PValue();
    if (v.Type() == varUString && e->Type() == varUString) {
      detail::BeforeText(v.RawText().size() + e->RawText().size());
      v.AppendText(e->RawText());
    } else {
      Var->MoveValue(zkwAdd(v, *e));
    }
    return;
  }
  Compound(Var, Expr, zkwAdd);
}

void TzkwAssignMinusStmt::Execute() {
  if (EnterChecked()) Compound(Var, Expr, zkwSubtract);
}

void TzkwAssignMulStmt::Execute() {
  if (EnterChecked()) Compound(Var, Expr, zkwMultiply);
}

void TzkwAssignDivStmt::Execute() {
  if (EnterChecked()) Compound(Var, Expr, zkwDivide);
}

// --- Calls and conditions -----------------------------------------------------------------------

TzkwCallStmt::~TzkwCallStmt() { delete Designator; }

void TzkwCallStmt::Execute() {
  if (!EnterChecked()) return;
  if (Modificator.empty()) {
    Designator->NeedResult = false;
    Designator->GetValue();
    return;
  }
  const Variant v = Designator->GetValue();
  Designator->SetValue(Modificator == "+" ? v + Variant(1) : v - Variant(1));
}

TzkwIfStmt::TzkwIfStmt(TzkwScript* AProgram, std::string_view AUnitName, std::string_view ASourcePos)
    : TzkwStatement(AProgram, AUnitName, ASourcePos), ElseStmt(new TzkwStatement(AProgram, AUnitName, ASourcePos)) {}

TzkwIfStmt::~TzkwIfStmt() {
  delete Condition;
  delete ElseStmt;
}

void TzkwIfStmt::Execute() {
  if (!EnterChecked()) return;
  if (Condition->Test())
    TzkwStatement::Execute();
  else
    ElseStmt->Execute();
}

TzkwCaseSelector::~TzkwCaseSelector() { delete SetExpression; }

bool TzkwCaseSelector::Check(const Variant& Value) { return SetExpression->Check(Value); }

TzkwCaseStmt::TzkwCaseStmt(TzkwScript* AProgram, std::string_view AUnitName, std::string_view ASourcePos)
    : TzkwStatement(AProgram, AUnitName, ASourcePos), ElseStmt(new TzkwStatement(AProgram, AUnitName, ASourcePos)) {}

TzkwCaseStmt::~TzkwCaseStmt() {
  delete Condition;
  delete ElseStmt;
}

void TzkwCaseStmt::Execute() {
  const Variant value = Condition->GetValue();
  if (!Enter()) return;
  for (TzkwItemList* item : FItems) {
    auto* selector = static_cast<TzkwCaseSelector*>(item);
    if (selector->Check(value)) {
      selector->TzkwStatement::Execute();
      return;
    }
  }
  ElseStmt->Execute();
}

// --- Loops ----------------------------------------------------------------------------------------

TzkwRepeatStmt::~TzkwRepeatStmt() { delete Condition; }

void TzkwRepeatStmt::Execute() {
  if (!Enter()) return;
  for (;;) {
    TzkwStatement::Execute();
    if (EndsLoop(Prog) || LoopStops(Prog)) break;
    if (Condition->Test() == !InverseCondition) break;
  }
  Prog->BreakCalled = false;
}

TzkwWhileStmt::~TzkwWhileStmt() { delete Condition; }

void TzkwWhileStmt::Execute() {
  if (!Enter()) return;
  for (;;) {
    if (LoopStops(Prog) || !Condition->Test()) break;
    TzkwStatement::Execute();
    if (EndsLoop(Prog)) break;
  }
  Prog->BreakCalled = false;
}

TzkwForStmt::~TzkwForStmt() {
  delete BeginValue;
  delete EndValue;
}

void TzkwForStmt::Execute() {
  int first, last;
  try {
    first = BeginValue->GetValue().AsInteger();
    last = EndValue->GetValue().AsInteger();
  } catch (...) {
    Prog->RunLine(UnitName, SourcePos.Text());
    throw;
  }
  if (!Enter()) return;
  // 64 bits, so a bound at the end of the integer range does not wrap.
  const int64_t step = Down ? -1 : 1;
  for (int64_t i = first; Down ? i >= last : i <= last; i += step) {
    Variable->PValue().SetInteger(static_cast<int>(i));
    TzkwStatement::Execute();
    if (EndsLoop(Prog) || LoopStops(Prog)) break;
  }
  Prog->BreakCalled = false;
}

TzkwVbForStmt::~TzkwVbForStmt() {
  delete BeginValue;
  delete EndValue;
  delete Step;
}

void TzkwVbForStmt::Execute() {
  const Variant first = BeginValue->GetValue();
  const Variant last = EndValue->GetValue();
  const Variant step = Step ? Step->GetValue() : Variant(1);
  if (!Enter()) return;
  const bool down = step < Variant(0);
  for (Variant v = first; down ? v >= last : v <= last; v = v + step) {
    Variable->PValue() = v;
    TzkwStatement::Execute();
    if (EndsLoop(Prog) || LoopStops(Prog)) break;
  }
  Prog->BreakCalled = false;
}

TzkwCppForStmt::TzkwCppForStmt(TzkwScript* AProgram, std::string_view AUnitName, std::string_view ASourcePos)
    : TzkwStatement(AProgram, AUnitName, ASourcePos),
      FirstStmt(new TzkwStatement(AProgram, AUnitName, ASourcePos)),
      SecondStmt(new TzkwStatement(AProgram, AUnitName, ASourcePos)) {}

TzkwCppForStmt::~TzkwCppForStmt() {
  delete FirstStmt;
  delete Expression;
  delete SecondStmt;
}

void TzkwCppForStmt::Execute() {
  if (!Enter()) return;
  FirstStmt->Execute();
  if (detail::Stopped(Prog)) return;
  for (;;) {
    if (LoopStops(Prog) || !Expression->Test()) break;
    TzkwStatement::Execute();
    if (EndsLoop(Prog)) break;
    SecondStmt->Execute();
  }
  Prog->BreakCalled = false;
}

// --- Try, jumps, with ------------------------------------------------------------------------------

TzkwTryStmt::TzkwTryStmt(TzkwScript* AProgram, std::string_view AUnitName, std::string_view ASourcePos)
    : TzkwStatement(AProgram, AUnitName, ASourcePos), ExceptStmt(new TzkwStatement(AProgram, AUnitName, ASourcePos)) {}

TzkwTryStmt::~TzkwTryStmt() { delete ExceptStmt; }

void TzkwTryStmt::Execute() {
  if (!Enter()) return;
  if (IsExcept) {
    try {
      TzkwStatement::Execute();
    } catch (const EzkwRunAbort&) {
      // A spent budget or stack ends the run: no handler of the script may
      // keep it going.
      throw;
    } catch (const Exception& e) {
      Prog->SetVariables("ExceptionClassName", Variant(ClassNameOf(typeid(e))));
      Prog->SetVariables("ExceptionMessage", Variant(e.Message()));
      Prog->FErrorPos = Prog->LastSourcePos();
      ExceptStmt->Execute();
    }
    return;
  }
  auto runFinally = [this] {
    const bool exitCalled = Prog->ExitCalled;
    Prog->ExitCalled = false;
    ExceptStmt->Execute();
    Prog->ExitCalled = exitCalled;
  };
  try {
    TzkwStatement::Execute();
  } catch (...) {
    // The error is the protected block's: the finally part's statements
    // must not take its position.
    const std::string errorPos = Prog->FErrorPos;
    const TzkwSourcePos* last = Prog->FLastSourcePos;
    runFinally();
    Prog->FErrorPos = errorPos;
    Prog->FLastSourcePos = last;
    throw;
  }
  runFinally();
}

void TzkwBreakStmt::Execute() { Prog->BreakCalled = true; }

void TzkwContinueStmt::Execute() { Prog->ContinueCalled = true; }

void TzkwExitStmt::Execute() {
  Prog->RunLine(UnitName, SourcePos.Text());
  detail::Step();
  Prog->ExitCalled.store(true, std::memory_order_relaxed);
}

TzkwWithStmt::~TzkwWithStmt() { delete Designator; }

void TzkwWithStmt::Execute() {
  TzkwStatement::Execute();
  Variable->SetValue(Designator->GetValue());
}

}  // namespace quil
