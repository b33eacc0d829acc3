// The program builder: declarations become items of the script (or of a
// procedure's own script), statements become statement objects in order.
#include <memory>

#include "foundation/runtime/Utf8.h"
#include "report/script/ILParser.h"
#include "report/script/Script.h"
#include "report/script/ScriptDesignator.h"
#include "report/script/ScriptExpression.h"
#include "report/script/ScriptMessages.h"
#include "report/script/ScriptStatements.h"
#include "report/script/detail/ILBuild.h"

namespace quil {

using detail::CheckNesting;
using detail::Child;
using detail::Fail;

// Delegates to the constructor that takes a plain host, then records the program. FScript is what
// Script() checks, so a parser made from a host alone has no program to build into.
TzkwILParser::TzkwILParser(TzkwScript& program) : TzkwILParser(static_cast<IzkwScriptHost&>(program)) {
  FScript = &program;
}

// Gives the program being built, and throws instead of returning null, so its callers use the
// reference without a check.
TzkwScript& TzkwILParser::Script() {
  if (!FScript) throw EInvalidOperation("This compiler builds no program");
  return *FScript;
}

// Builds the whole program from the root of FILScript. An Exception raised on the way does not
// leave this method: its message, position and unit are stored in the script, and a run without
// one ends with an empty error position.
void TzkwILParser::ParseILScript() {
  TzkwScript& script = Script();
  FWithList.Clear();
  script.SetErrorUnit("");
  // An earlier run that failed inside a unit leaves that unit's name here, and the statements and
  // variables built next would carry it as their source. Clearing FUsesList as well makes each run
  // load its units again.
  FUnitName.clear();
  FUsesList.Clear();
  try {
    DoProgram(FILScript.Root(), &script);
    script.SetErrorPos("");
  } catch (const Exception& e) {
    script.SetErrorMsg(e.Message());
    script.SetErrorPos(FErrorPos);
    // DoUses does not restore FUnitName when it fails, so at this point it still names the unit in
    // which building stopped.
    script.SetErrorUnit(FUnitName);
  }
}

// Builds one tree into Prog in two passes, routines first and then statements. It is re-entered
// for routine bodies and for used units, which is why FProgRoot is saved and put back on both the
// normal and the failing path.
void TzkwILParser::DoProgram(TzkwXMLItem* xi, TzkwScript* Prog) {
  TzkwXMLItem* const saved = FProgRoot;
  FProgRoot = xi;
  try {
    // The headers of routines have to exist before the first statement is built, so that a call
    // can name a routine whose declaration comes further down.
    DeclareRoutines(xi, Prog);
    for (int i = 0; i < xi->Count(); ++i) DoStmt(xi->Items(i), Prog, Prog->Statement());
  } catch (...) {
    FProgRoot = saved;
    throw;
  }
  FProgRoot = saved;
}

// First pass: registers the routines of this level with their parameters but without their bodies.
// It looks inside compound statements and not inside routines, since nested routines are declared
// when DoProc2 runs DoProgram on the enclosing body.
void TzkwILParser::DeclareRoutines(TzkwXMLItem* xi, TzkwScript* Prog) {
  CheckNesting();
  for (int i = 0; i < xi->Count(); ++i) {
    TzkwXMLItem* child = xi->Items(i);
    const std::string name = AnsiLowerCase(child->Name());
    if (name == "procedure")
      DoProc1(child, Prog);
    else if (name == "function")
      DoFunc1(child, Prog);
    else if (name == "compoundstmt")
      DeclareRoutines(child, Prog);
  }
}

// Hands a finished statement over to List and records its position as a line that holds code.
// Callers release their pointer to it, so they must not free the statement afterwards.
void TzkwILParser::Register(TzkwXMLItem* xi, TzkwStatement* Statement, TzkwStatement* List) {
  List->Add(Statement);
  Script().AddCodeLine(FUnitName, xi->Prop("pos"));
}

// Second pass: turns one element into statements appended to List. Element names are compared in
// lower case, and a name that matches no branch is skipped. DoProgram relies on this, because it
// also passes the "parameters" and "type" children of a routine through here.
void TzkwILParser::DoStmt(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List) {
  CheckNesting();
  // Noted before anything is built, so that an error raised below is reported at this element
  // unless a more exact position replaces it.
  ErrorPos(xi);
  const std::string name = AnsiLowerCase(xi->Name());
  if (name == "compoundstmt") {
    // A compound statement gets no object of its own: its children go straight into the
    // surrounding List, in order.
    for (int i = 0; i < xi->Count(); ++i) DoStmt(xi->Items(i), Prog, List);
  } else if (name == "assignstmt") {
    DoAssign(xi, Prog, List);
  } else if (name == "callstmt") {
    DoCall(xi, Prog, List);
  } else if (name == "ifstmt") {
    DoIf(xi, Prog, List);
  } else if (name == "casestmt") {
    DoCase(xi, Prog, List);
  } else if (name == "forstmt") {
    DoFor(xi, Prog, List);
  } else if (name == "vbforstmt") {
    DoVbFor(xi, Prog, List);
  } else if (name == "cppforstmt") {
    DoCppFor(xi, Prog, List);
  } else if (name == "whilestmt") {
    DoWhile(xi, Prog, List);
  } else if (name == "repeatstmt") {
    DoRepeat(xi, Prog, List);
  } else if (name == "trystmt") {
    DoTry(xi, Prog, List);
  } else if (name == "break") {
    Register(xi, new TzkwBreakStmt(Prog, FUnitName, xi->Prop("pos")), List);
  } else if (name == "continue") {
    Register(xi, new TzkwContinueStmt(Prog, FUnitName, xi->Prop("pos")), List);
  } else if (name == "exit") {
    Register(xi, new TzkwExitStmt(Prog, FUnitName, xi->Prop("pos")), List);
  } else if (name == "return") {
    DoReturn(xi, Prog, List);
  } else if (name == "with") {
    DoWith(xi, Prog, List);
  } else if (name == "delete") {
    DoDelete(xi, Prog, List);
  } else if (name == "uses") {
    // No List is passed on: the statements of a unit go to the statement list of Prog itself,
    // wherever the uses element stands.
    DoUses(xi, Prog);
  } else if (name == "var") {
    DoVar(xi, Prog, List);
  } else if (name == "const") {
    DoConst(xi, Prog);
  } else if (name == "procedure") {
    DoProc2(xi, Prog, Child(xi, 0)->Prop("text"));
  } else if (name == "function") {
    // A function's name is searched for and not taken from the first place, because the result
    // type may come before it.
    const int at = xi->Find("name");
    DoProc2(xi, Prog, Child(xi, at)->Prop("text"));
  }
}

// --- Declarations ---------------------------------------------------------------------------

void TzkwILParser::DoVar(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List) {
  // One element can declare several names that share a type. CreateVar therefore gets the whole
  // element plus the name and finds the matching part again by itself.
  for (int i = 0; i < xi->Count(); ++i) {
    TzkwXMLItem* child = xi->Items(i);
    if (!SameText(child->Name(), "ident")) continue;
    ErrorPos(child);
    const std::string name = child->Prop("text");
    CheckIdent(Prog, name);
    TzkwCustomVariable* variable = CreateVar(xi, Prog, name, List, false, false);
    // Added after CreateVar has built the initializer, so the new variable is not yet in the
    // script while its own initializer is being resolved.
    Prog->Add(name, variable);
  }
}

// Makes a variable or parameter that the caller must add to a script. What happens to an
// initializer depends on List: with a list, a variable gets an assignment that runs in its place
// among the statements; without one, the value is computed now and stored. Parameters are created
// without a list, so their defaults are fixed while building.
TzkwCustomVariable* TzkwILParser::CreateVar(TzkwXMLItem* xi, TzkwScript* Prog, const std::string& Name,
                                            TzkwStatement* List, bool AsParam, bool IsVarParam) {
  // Copied now because ErrorPos moves on to the type below, while the variable has to keep the
  // position of its identifier.
  const std::string pos = FErrorPos;
  std::string typeName = "Variant";
  bool typeFirst = false;
  if (const int at = xi->Find("type"); at >= 0) {
    TzkwXMLItem* type = xi->Items(at);
    typeName = type->Prop("text");
    // Tells the order "int a, b = 5" from "a, b: Integer = 5". It decides below whether an
    // initializer belongs to one name or to the whole group.
    typeFirst = at == 0;
    ErrorPos(type);
  }
  const TzkwVarType typ = FindType(typeName);
  // The starting value follows the declared type, so a variable without an initializer already
  // holds something of the right kind. Types not listed here, Variant among them, start as Null.
  Variant value;
  switch (typ) {
    case fvtBool:
      value = Variant(false);
      break;
    case fvtChar:
    case fvtString:
      value = Variant(std::string());
      break;
    case fvtInt:
    case fvtFloat:
    case fvtClass:
    case fvtInt64:
      value = Variant(0);
      break;
    default:
      value = Null();
      break;
  }

  TzkwXMLItem* init = nullptr;
  TzkwXMLItem* array = nullptr;
  int at = 0;
  while (at < xi->Count() && !AnsiSameText(xi->Items(at)->Prop("text"), Name)) ++at;
  for (int i = at + 1; i < xi->Count(); ++i) {
    TzkwXMLItem* child = xi->Items(i);
    const std::string name = AnsiLowerCase(child->Name());
    // With the type first, each name owns what follows it up to the next name. In "int a, b = 5"
    // the search for a stops at b and finds no initializer, while b finds 5. With the type last
    // the search runs to the end, so in "a, b: Integer = 5" both names get 5.
    if (typeFirst && name == "ident") break;
    if (name == "array") array = child;
    if (name == "init") init = child;
  }

  // An array of strings is an array: its elements are not its text.
  std::unique_ptr<TzkwCustomVariable> variable;
  if (AsParam)
    variable = std::make_unique<TzkwParamItem>(Name, typ, typeName, false, IsVarParam);
  else if ((typ == fvtChar || typ == fvtString) && !array)
    variable = std::make_unique<TzkwStringVariable>(Name, typ, typeName);
  else
    variable = std::make_unique<TzkwVariable>(Name, typ, typeName);
  variable->PValue() = value;
  // Has to follow the assignment of the starting value, because DoArray replaces that value with
  // the array and also changes the variable's type.
  if (array) DoArray(array, Prog, variable.get());
  if (init && !List) variable->PValue() = DoInit(init, Prog, typ, typeName);
  // A parameter with a default may be left out by the caller, and the presence of an initializer
  // is what marks it so.
  if (auto* param = dynamic_cast<TzkwParamItem*>(variable.get())) param->IsOptional = init != nullptr;
  variable->SourcePos = pos;
  variable->SourceUnit = FUnitName;
  variable->OnGetVarValue = Script().OnGetVarValue;
  variable->OnSetVarValue = Script().OnSetVarValue;

  // Builds the equivalent of "name := init" by hand. The designator is linked directly to the new
  // object, since the variable is not in the script yet and could not be found by name.
  if (!AsParam && init && List) {
    auto statement = std::make_unique<TzkwAssignmentStmt>(Prog, FUnitName, xi->Prop("pos"));
    auto* designator = new TzkwVariableDesignator(Prog);
    statement->Designator = designator;
    auto* link = new TzkwDesignatorItem;
    link->Ref = variable.get();
    link->SourcePos = pos;
    designator->Add(link);
    designator->Finalize();
    statement->Expression = DoExpression(Child(init, 0), Prog);
    CheckTypeCompatibility(variable.get(), statement->Expression);
    statement->Optimize();
    // Adding to List comes after the steps that can reject the initializer. If one of them throws,
    // the variable is destroyed and no statement in List is left pointing at it.
    List->Add(statement.release());
  }
  return variable.release();
}

// Gives a variable its array value. Each dimension contributes a low and a high bound to one flat
// list, so two dimensions make four entries.
void TzkwILParser::DoArray(TzkwXMLItem* xi, TzkwScript* Prog, TzkwCustomVariable* Variable) {
  std::vector<int> bounds;
  for (int i = 0; i < xi->Count(); ++i) {
    TzkwXMLItem* dim = xi->Items(i);
    if (!SameText(dim->Name(), "dim")) continue;
    ErrorPos(dim);
    // Bounds are evaluated while the program is built, and the expression is then discarded. The
    // size of the array is therefore fixed before the script runs.
    auto bound = [&](int index) {
      std::unique_ptr<TzkwExpression> e(DoExpression(Child(dim, index), Prog));
      return e->GetValue().AsInteger();
    };
    // A single expression is a count: 10 gives the bounds 0 to 9. Two expressions are the bounds
    // themselves: 3 and 7 give five elements. A count of 0 gives 0 to -1, an empty dimension that
    // is still accepted, whereas -1 gives a high bound of -2 and is refused.
    const int first = bound(0);
    int64_t low = 0, high = int64_t{first} - 1;
    if (dim->Count() > 1) {
      low = first;
      high = bound(1);
    }
    // A count below none is no array's, and its high bound may not even be
    // an integer.
    if (high < low - 1) Fail(std::string(SVarArrayCreate));
    bounds.push_back(static_cast<int>(low));
    bounds.push_back(static_cast<int>(high));
    // An array too large to hold is refused at the dimension that makes it
    // so, not attempted.
    VarArrayElementCount(bounds);
  }
  // An array declared without dimensions gets a single element, at index 0.
  if (bounds.empty()) bounds = {0, 0};
  Variable->PValue() = VarArrayCreate(bounds, varVariant);
  // The helper takes over the element type, so it must be created before Typ is changed to
  // fvtArray below. Afterwards the element type is no longer found in the variable's own Typ.
  auto* helper = new TzkwArrayHelper({}, static_cast<int>(bounds.size() / 2), Variable->Typ, Variable->TypeName);
  Prog->Add("", helper);
  Variable->Typ = fvtArray;
  Variable->RefItem = helper;
}

// Computes an initializer while building. The temporary variable carries the declared type for the
// compatibility check, which matters for arrays, where the real variable's Typ has already become
// fvtArray.
Variant TzkwILParser::DoInit(TzkwXMLItem* xi, TzkwScript* Prog, TzkwVarType Typ, const std::string& TypeName) {
  std::unique_ptr<TzkwExpression> e(DoExpression(Child(xi, 0), Prog));
  TzkwVariable probe("", Typ, TypeName);
  CheckTypeCompatibility(&probe, e.get());
  return e->GetValue();
}

// A constant takes both type and value from its expression, which is evaluated once, here. It
// joins the script after that, so it is not there yet while its own expression is resolved.
void TzkwILParser::DoConst(TzkwXMLItem* xi, TzkwScript* Prog) {
  TzkwXMLItem* ident = Child(xi, 0);
  ErrorPos(ident);
  const std::string name = ident->Prop("text");
  CheckIdent(Prog, name);
  std::unique_ptr<TzkwExpression> e(DoExpression(Child(xi, 1), Prog));
  auto constant = std::make_unique<TzkwVariable>(name, e->Typ, e->TypeName);
  constant->SetValue(e->GetValue());
  constant->IsReadOnly = true;
  Prog->Add(name, constant.release());
}

// A "varparams" marker applies to the next "var" group and is then cleared. In a list of marker,
// group, group, the first group is passed by reference and the second by value.
void TzkwILParser::DoParameters(TzkwXMLItem* xi, TzkwProcVariable* Proc) {
  bool byReference = false;
  for (int i = 0; i < xi->Count(); ++i) {
    TzkwXMLItem* child = xi->Items(i);
    const std::string name = AnsiLowerCase(child->Name());
    if (name == "varparams") {
      byReference = true;
    } else if (name == "var") {
      DoParam(child, Proc, byReference);
      byReference = false;
    }
  }
}

// Adds the parameters of one group. ByReference covers the whole group, while a "varparam" marker
// inside it covers just the identifier that follows: marker, a, b makes a a reference and b a
// value when ByReference is false.
void TzkwILParser::DoParam(TzkwXMLItem* xi, TzkwProcVariable* Proc, bool ByReference) {
  bool marked = false;
  for (int i = 0; i < xi->Count(); ++i) {
    TzkwXMLItem* child = xi->Items(i);
    const std::string name = AnsiLowerCase(child->Name());
    if (name == "varparam") {
      marked = true;
    } else if (name == "ident") {
      ErrorPos(child);
      const std::string ident = child->Prop("text");
      CheckIdent(Proc->Prog, ident);
      // The cast holds because CreateVar makes a TzkwParamItem whenever AsParam is true. The null
      // list makes it evaluate the default at once.
      auto* param = static_cast<TzkwParamItem*>(CreateVar(xi, Proc->Prog, ident, nullptr, true, ByReference || marked));
      // Keeps the default apart from the parameter's current value. Without an initializer this is
      // the starting value of the type.
      param->DefValue = param->PValue();
      Proc->Add(param);
      // The parameter is registered twice: with the routine, and by name in the routine's own
      // script, where the statements of the body look it up.
      Proc->Prog->Add(ident, param);
      marked = false;
    }
  }
}

// First pass for a procedure: registers the header, leaving the body to DoProc2. The false passed
// last is what DoFunc1 also passes for a "void" result.
void TzkwILParser::DoProc1(TzkwXMLItem* xi, TzkwScript* Prog) {
  TzkwXMLItem* first = Child(xi, 0);
  ErrorPos(first);
  const std::string name = first->Prop("text");
  CheckIdent(Prog, name);
  auto* proc = new TzkwProcVariable(name, fvtInt, "", Prog, false);
  proc->SourcePos = xi->Prop("pos");
  proc->SourceUnit = FUnitName;
  // The script takes the routine before its parameters are read, so an error in the parameters
  // does not leave it without an owner.
  Prog->Add(name, proc);
  if (const int at = xi->Find("parameters"); at >= 0) DoParameters(xi->Items(at), proc);
}

// First pass for a function. Without a type element the result is a Variant, and a type named
// "void", in any letter case, is treated as no result.
void TzkwILParser::DoFunc1(TzkwXMLItem* xi, TzkwScript* Prog) {
  std::string typeName;
  TzkwVarType typ = fvtVariant;
  if (const int at = xi->Find("type"); at >= 0) {
    ErrorPos(xi->Items(at));
    typeName = xi->Items(at)->Prop("text");
    typ = FindType(typeName);
  }
  TzkwXMLItem* nameItem = Child(xi, xi->Find("name"));
  ErrorPos(nameItem);
  const std::string name = nameItem->Prop("text");
  CheckIdent(Prog, name);
  auto* proc = new TzkwProcVariable(name, typ, typeName, Prog, !SameText(typeName, "void"));
  proc->SourcePos = xi->Prop("pos");
  proc->SourceUnit = FUnitName;
  Prog->Add(name, proc);
  if (const int at = xi->Find("parameters"); at >= 0) DoParameters(xi->Items(at), proc);
}

// Second pass for a routine: finds the object registered earlier and builds the body into that
// routine's own script. The lookup fails when the name belongs to something other than a routine,
// and this is reported as a redeclared identifier.
void TzkwILParser::DoProc2(TzkwXMLItem* xi, TzkwScript* Prog, const std::string& Name) {
  auto* proc = dynamic_cast<TzkwProcVariable*>(FindVar(Prog, Name));
  if (!proc) Fail(zkwGetMessage(TzkwMessage::SIdRedeclared) + "'" + Name + "'");
  DoProgram(xi, proc->Prog);
}

// Builds a used unit into the same script, at most once per run. The text comes from the
// OnGetILUnit handler; if that yields nothing, the children of the element itself are taken as the
// unit's trees.
void TzkwILParser::DoUses(TzkwXMLItem* xi, TzkwScript* Prog) {
  // A failure leaves the unit's name in place: it is where the error is.
  const std::string saved = FUnitName;
  FUnitName = xi->Prop("unit");
  if (FUsesList.IndexOf(FUnitName) < 0) {
    // Listed before the unit is built, so units that use each other come to an end: when A uses B
    // and B uses A, the second request for A finds the name and does nothing.
    FUsesList.Add(FUnitName);
    std::string text;
    if (Script().OnGetILUnit) Script().OnGetILUnit(Script(), FUnitName, text);
    if (!text.empty()) {
      TzkwXMLDocument unit;
      unit.LoadFromString(text);
      // DoProgram puts FProgRoot back before it returns, so the root no longer refers to this
      // local document once the document is destroyed.
      DoProgram(unit.Root(), Prog);
    } else {
      for (int i = 0; i < xi->Count(); ++i) DoProgram(xi->Items(i), Prog);
    }
  }
  FUnitName = saved;
}

// --- Statements ---------------------------------------------------------------------------------

void TzkwILParser::DoAssign(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List) {
  // BasicScript's SET wraps the assignment it prefixes in one more
  // assignment element; the statement is the inner one, placed where SET is.
  TzkwXMLItem* assignment = xi;
  if (xi->Count() == 1 && SameText(xi->Items(0)->Name(), "assignstmt")) assignment = xi->Items(0);
  std::unique_ptr<TzkwDesignator> designator(DoDesignator(Child(assignment, 0), Prog, emNone));
  std::string op;
  // The expression is the second child, or the third when an operator element stands between the
  // target and the value.
  int at = 1;
  if (SameText(Child(assignment, 1)->Name(), "modificator")) {
    op = assignment->Items(1)->Prop("text");
    at = 2;
  }
  std::unique_ptr<TzkwExpression> expression(DoExpression(Child(assignment, at), Prog));
  if (designator->IsReadOnly) Fail(zkwGetMessage(TzkwMessage::SLeftCantAssigned));
  CheckTypeCompatibility(designator.get(), expression.get());
  // Done for plain assignments only. The switch below reads op after this call, so an operator
  // stored there by Optimize would select the matching compound statement.
  if (op.empty()) expression->Optimize(designator.get(), op);
  std::unique_ptr<TzkwAssignmentStmt> statement;
  const std::string pos = xi->Prop("pos");
  // Only the first character counts, so "+" and "+=" lead to the same class. The blank stands for
  // no operator and falls through to the plain assignment.
  switch (op.empty() ? ' ' : op[0]) {
    case '*':
      statement = std::make_unique<TzkwAssignMulStmt>(Prog, FUnitName, pos);
      break;
    case '+':
      statement = std::make_unique<TzkwAssignPlusStmt>(Prog, FUnitName, pos);
      break;
    case '-':
      statement = std::make_unique<TzkwAssignMinusStmt>(Prog, FUnitName, pos);
      break;
    case '/':
      statement = std::make_unique<TzkwAssignDivStmt>(Prog, FUnitName, pos);
      break;
    default:
      statement = std::make_unique<TzkwAssignmentStmt>(Prog, FUnitName, pos);
      break;
  }
  // Ownership moves to the statement after the checks have passed; until then a failure frees both
  // parts.
  statement->Designator = designator.release();
  statement->Expression = expression.release();
  statement->Optimize();
  Register(xi, statement.release(), List);
}

void TzkwILParser::DoCall(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List) {
  auto statement = std::make_unique<TzkwCallStmt>(Prog, FUnitName, xi->Prop("pos"));
  statement->Designator = DoDesignator(Child(xi, 0), Prog, emNone);
  if (xi->Count() > 1) {
    // A second child is an operator applied to the designator. It changes the value, so the target
    // must be writable, as in an assignment.
    statement->Modificator = xi->Items(1)->Prop("text");
    if (statement->Designator->IsReadOnly) Fail(zkwGetMessage(TzkwMessage::SLeftCantAssigned));
  }
  Register(xi, statement.release(), List);
}

// The statement object itself holds the "then" branch, and its ElseStmt holds the other one. The
// if is registered after its branches, so code lines of nested statements are recorded before its
// own, and an error in a branch leaves nothing half built in List.
void TzkwILParser::DoIf(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List) {
  auto statement = std::make_unique<TzkwIfStmt>(Prog, FUnitName, xi->Prop("pos"));
  statement->Condition = DoExpression(Child(xi, 0), Prog);
  for (int i = 1; i < xi->Count(); ++i) {
    TzkwXMLItem* branch = xi->Items(i);
    const std::string name = AnsiLowerCase(branch->Name());
    TzkwStatement* target = name == "thenstmt" ? statement.get() : name == "elsestmt" ? statement->ElseStmt : nullptr;
    if (!target) continue;
    for (int j = 0; j < branch->Count(); ++j) DoStmt(branch->Items(j), Prog, target);
  }
  Register(xi, statement.release(), List);
}

void TzkwILParser::DoCase(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List) {
  auto statement = std::make_unique<TzkwCaseStmt>(Prog, FUnitName, xi->Prop("pos"));
  statement->Condition = DoExpression(Child(xi, 0), Prog);
  for (int i = 1; i < xi->Count(); ++i) {
    TzkwXMLItem* child = xi->Items(i);
    // A selector needs exactly two children, the set of values and the statement. Children of
    // another shape are passed over here.
    if (!SameText(child->Name(), "caseselector") || child->Count() != 2) continue;
    ErrorPos(child);
    auto selector = std::make_unique<TzkwCaseSelector>(Prog, FUnitName, child->Prop("pos"));
    selector->SetExpression = DoSet(child->Items(0), Prog);
    DoStmt(child->Items(1), Prog, selector.get());
    statement->Add(selector.release());
  }
  if (xi->Count() > 1) {
    TzkwXMLItem* last = xi->Items(xi->Count() - 1);
    // A last child that is not a selector is the else branch. The count check above keeps the
    // condition from being taken for it when the case has no other children.
    if (!SameText(last->Name(), "caseselector")) DoStmt(last, Prog, statement->ElseStmt);
  }
  Register(xi, statement.release(), List);
}

// Finds the counter of a counting loop and refuses it unless it is a TzkwVariable of integer,
// Int64, float or Variant type. Both DoFor and DoVbFor depend on this.
TzkwCustomVariable* TzkwILParser::ForVariable(TzkwXMLItem* xi, TzkwScript* Prog) {
  TzkwXMLItem* ident = Child(xi, 0);
  ErrorPos(ident);
  TzkwCustomVariable* variable = FindVar(Prog, ident->Prop("text"));
  const TzkwVarType typ = variable->Typ;
  if (!dynamic_cast<TzkwVariable*>(variable) ||
      (typ != fvtInt && typ != fvtFloat && typ != fvtVariant && typ != fvtInt64))
    Fail(zkwGetMessage(TzkwMessage::SForError));
  return variable;
}

void TzkwILParser::DoFor(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List) {
  auto statement = std::make_unique<TzkwForStmt>(Prog, FUnitName, xi->Prop("pos"));
  statement->Variable = ForVariable(xi, Prog);
  statement->BeginValue = DoExpression(Child(xi, 1), Prog);
  CheckTypeCompatibility(statement->Variable, statement->BeginValue);
  // The end value is the third child, unless a "downto" marker takes that place and moves the end
  // value and the body one further. The body may be missing.
  int at = 2;
  if (SameText(Child(xi, 2)->Name(), "downto")) {
    statement->Down = true;
    at = 3;
  }
  statement->EndValue = DoExpression(Child(xi, at), Prog);
  CheckTypeCompatibility(statement->Variable, statement->EndValue);
  if (at + 1 < xi->Count()) DoStmt(xi->Items(at + 1), Prog, statement.get());
  Register(xi, statement.release(), List);
}

void TzkwILParser::DoVbFor(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List) {
  auto statement = std::make_unique<TzkwVbForStmt>(Prog, FUnitName, xi->Prop("pos"));
  statement->Variable = ForVariable(xi, Prog);
  statement->BeginValue = DoExpression(Child(xi, 1), Prog);
  CheckTypeCompatibility(statement->Variable, statement->BeginValue);
  statement->EndValue = DoExpression(Child(xi, 2), Prog);
  CheckTypeCompatibility(statement->Variable, statement->EndValue);
  int body = 3;
  // A step and a body can both stand in fourth place, so the element name decides: "expr" is the
  // step and moves the body to fifth place. Without a step, Step is left as the constructor set
  // it.
  if (xi->Count() >= 4 && SameText(xi->Items(3)->Name(), "expr")) {
    statement->Step = DoExpression(xi->Items(3), Prog);
    CheckTypeCompatibility(statement->Variable, statement->Step);
    body = 4;
  }
  if (body < xi->Count()) DoStmt(xi->Items(body), Prog, statement.get());
  Register(xi, statement.release(), List);
}

// The children have fixed places: start, condition, advance, body. Start and advance go into lists
// of their own, and the loop object holds the body.
void TzkwILParser::DoCppFor(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List) {
  auto statement = std::make_unique<TzkwCppForStmt>(Prog, FUnitName, xi->Prop("pos"));
  DoStmt(Child(xi, 0), Prog, statement->FirstStmt);
  statement->Expression = DoExpression(Child(xi, 1), Prog);
  DoStmt(Child(xi, 2), Prog, statement->SecondStmt);
  if (xi->Count() > 3) DoStmt(xi->Items(3), Prog, statement.get());
  Register(xi, statement.release(), List);
}

void TzkwILParser::DoWhile(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List) {
  auto statement = std::make_unique<TzkwWhileStmt>(Prog, FUnitName, xi->Prop("pos"));
  statement->Condition = DoExpression(Child(xi, 0), Prog);
  if (xi->Count() > 1) DoStmt(xi->Items(1), Prog, statement.get());
  Register(xi, statement.release(), List);
}

// The condition comes last, apart from an optional "inverse" marker. With the children s1, s2,
// expr, inverse, condition goes from 3 to 2, s1 and s2 form the body, and expr is the condition.
void TzkwILParser::DoRepeat(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List) {
  auto statement = std::make_unique<TzkwRepeatStmt>(Prog, FUnitName, xi->Prop("pos"));
  int condition = xi->Count() - 1;
  if (condition >= 0 && SameText(xi->Items(condition)->Name(), "inverse")) {
    statement->InverseCondition = true;
    --condition;
  }
  // The body is built before the condition, so a variable declared in the body is already in the
  // script when the condition is resolved.
  for (int i = 0; i < condition; ++i) DoStmt(xi->Items(i), Prog, statement.get());
  statement->Condition = DoExpression(Child(xi, condition), Prog);
  Register(xi, statement.release(), List);
}

void TzkwILParser::DoTry(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List) {
  auto statement = std::make_unique<TzkwTryStmt>(Prog, FUnitName, xi->Prop("pos"));
  for (int i = 0; i < xi->Count(); ++i) {
    TzkwXMLItem* child = xi->Items(i);
    const std::string name = AnsiLowerCase(child->Name());
    // Both kinds of handler fill the same list, and IsExcept tells them apart. Children that are
    // neither belong to the protected part.
    if (name == "exceptstmt" || name == "finallystmt") {
      if (name == "exceptstmt") statement->IsExcept = true;
      for (int j = 0; j < child->Count(); ++j) DoStmt(child->Items(j), Prog, statement->ExceptStmt);
    } else {
      DoStmt(child, Prog, statement.get());
    }
  }
  Register(xi, statement.release(), List);
}

// A return without a value becomes just an exit. With one, it becomes two statements, the
// assignment to Result followed by the exit, and both carry the position of the return.
void TzkwILParser::DoReturn(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List) {
  if (xi->Count() == 1) {
    // return e: Result := e, then exit.
    const std::string pos = xi->Items(0)->Prop("pos");
    auto designator = std::make_unique<TzkwXMLItem>();
    designator->SetName("dsgn");
    designator->SetProp("pos", pos);
    TzkwXMLItem* node = designator->Add();
    node->SetName("node");
    node->SetProp("text", "Result");
    node->SetProp("pos", pos);
    // Puts the made-up designator in front of the expression, which gives the element the shape
    // DoAssign expects: target first, value second. The element keeps this extra child afterwards.
    xi->InsertItem(0, designator.release());
    DoAssign(xi, Prog, List);
  }
  Register(xi, new TzkwExitStmt(Prog, FUnitName, xi->Prop("pos")), List);
}

// Finds the first free number. FindLocal covers this script, and FWithList adds the names of the
// with statements still open. The variables stay in the script after their with ends, so if one
// with took numbers 0 and 1, a later one in the same script gets 2.
std::string TzkwILParser::CreateUniqueVariable(TzkwScript* Prog) {
  for (int n = 0;; ++n) {
    std::string name = "_WithList_" + std::to_string(n);
    if (!Prog->FindLocal(name) && FWithList.IndexOf(name) < 0) return name;
  }
}

// Each designator is stored in a hidden variable by its own TzkwWithStmt, and the body is then
// built into the same List right after them. The names stay in FWithList just while the body is
// built; on both ways out the list is cut back to its length on entry, so enclosing with
// statements keep theirs.
void TzkwILParser::DoWith(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List) {
  const int entries = FWithList.Count();
  auto forget = [&] {
    while (FWithList.Count() > entries) FWithList.Delete(FWithList.Count() - 1);
  };
  try {
    for (int i = 0; i + 1 < xi->Count(); ++i) {
      TzkwXMLItem* child = xi->Items(i);
      if (!SameText(child->Name(), "dsgn")) continue;
      ErrorPos(child);
      std::unique_ptr<TzkwDesignator> designator(DoDesignator(child, Prog, emNone));
      if (designator->Typ != fvtClass && designator->Typ != fvtVariant)
        Fail(zkwGetMessage(TzkwMessage::SClassRequired));
      const std::string name = CreateUniqueVariable(Prog);
      auto* variable = new TzkwVariable(name, designator->Typ, designator->TypeName);
      Prog->Add(name, variable);
      auto statement = std::make_unique<TzkwWithStmt>(Prog, FUnitName, child->Prop("pos"));
      statement->Variable = variable;
      statement->Designator = designator.release();
      // Register takes over the statement, so a plain pointer is kept for the entry in FWithList.
      TzkwWithStmt* with = statement.get();
      Register(xi, statement.release(), List);
      // Entered one by one, so while the second designator of "with a, b" is being built, the
      // first is already in the list.
      FWithList.AddObject(name, with);
    }
    if (xi->Count() > 0) DoStmt(xi->Items(xi->Count() - 1), Prog, List);
  } catch (...) {
    forget();
    throw;
  }
  forget();
}

// Delete is built as an ordinary call statement; the emFree mode given to DoDesignator is what
// sets it apart from DoCall.
void TzkwILParser::DoDelete(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List) {
  auto statement = std::make_unique<TzkwCallStmt>(Prog, FUnitName, xi->Prop("pos"));
  statement->Designator = DoDesignator(Child(xi, 0), Prog, emFree);
  Register(xi, statement.release(), List);
}

}  // namespace quil
