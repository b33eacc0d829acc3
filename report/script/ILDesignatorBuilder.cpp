// The builder of expressions, sets and name chains, and the look-ups and
// checks the whole program builder shares. Name resolution happens here:
// scopes, with statements, class members, components owned by an object,
// the string and array accessors, indexed and default properties, object
// creation and release, and the decision to leave a name to run time.
#include <memory>

#include "foundation/runtime/Format.h"
#include "foundation/runtime/Utf8.h"
#include "report/script/ILParser.h"
#include "report/script/Script.h"
#include "report/script/ScriptDesignator.h"
#include "report/script/ScriptExpression.h"
#include "report/script/ScriptMessages.h"
#include "report/script/ScriptTools.h"
#include "report/script/detail/ILBuild.h"

namespace quil {

using detail::CheckNesting;
using detail::Child;
using detail::Fail;

namespace {

std::string Quoted(const std::string& Name) { return "'" + Name + "'"; }

// The value a name has now, at compile time: what a variable or parameter
// holds; nothing for what would have to run to tell (a function, a method).
Variant CurrentValue(TzkwCustomVariable* Item) {
  if (dynamic_cast<TzkwVariable*>(Item) || dynamic_cast<TzkwParamItem*>(Item)) return Item->GetValue();
  return Null();
}

// Null, empty, an object variant holding a null pointer, and an ordinal zero all count as nil. A
// Boolean is left out, so False is a real value while the integer 0 is nil; a string, even an
// empty one, is not nil.
bool IsNil(const Variant& Value) {
  if (VarIsNull(Value) || VarIsEmpty(Value)) return true;
  if (VarIsObject(Value)) return Value.AsObject() == nullptr;
  return VarIsOrdinal(Value) && VarType(Value) != varBoolean && Value.RawInt() == 0;
}

}  // namespace

// --- Look-ups and checks ---------------------------------------------------------------------

void TzkwILParser::ErrorPos(TzkwXMLItem* e) { FErrorPos = e->Prop("pos"); }

// Asks FindLocal and not Find, so only a name FindLocal reports counts as a redeclaration; one
// that Find alone can reach may be declared again here.
void TzkwILParser::CheckIdent(TzkwScript* Prog, const std::string& Name) {
  if (Prog->FindLocal(Name)) Fail(zkwGetMessage(TzkwMessage::SIdRedeclared) + Quoted(Name));
}

// An unknown name ends in Fail, so callers use the result without testing it for null.
TzkwClassVariable* TzkwILParser::FindClass(const std::string& Name) {
  TzkwClassVariable* result = Script().FindClass(Name);
  if (!result) Fail(zkwGetMessage(TzkwMessage::SUnknownType) + Quoted(Name));
  return result;
}

// When declarations are not required, an unknown name becomes a new Variant variable. It is added
// to Script() and not to Prog, so a name first met inside a routine is created at script level.
TzkwCustomVariable* TzkwILParser::FindVar(TzkwScript* Prog, const std::string& Name) {
  if (TzkwCustomVariable* item = Prog->Find(Name)) return item;
  if (FNeedDeclareVars) Fail(zkwGetMessage(TzkwMessage::SIdUndeclared) + Quoted(Name));
  auto* variable = new TzkwVariable(Name, fvtVariant, "Variant");
  Script().Add(Name, variable);
  return variable;
}

// TypeName is taken by value because an alias replaces it. The "types" of FProgRoot are tried
// first and those of FRoot only when they gave no match, so one replacement at most is made. The
// resulting name is then looked up in the script.
TzkwVarType TzkwILParser::FindType(std::string TypeName) {
  auto alias = [&TypeName](TzkwXMLItem* types) {
    if (!types) return false;
    const int at = types->Find(TypeName);
    if (at < 0) return false;
    TypeName = types->Items(at)->Prop("type");
    return true;
  };
  const bool local = FProgRoot && alias(FProgRoot->FindItem("types"));
  if (!local && FRoot) alias(FRoot->FindItem("types"));
  if (TzkwCustomVariable* item = Script().Find(TypeName)) return item->Typ;
  // Called for its failure alone: a name that is neither an item of the script nor a class stops
  // here with the unknown type message.
  FindClass(TypeName);
  return fvtClass;
}

// V1 is the receiving side and V2 the value: DoDesignator passes the parameter first and the
// argument second. Swapping them would turn the assignment check around.
void TzkwILParser::CheckTypeCompatibility(TzkwCustomVariable* V1, TzkwCustomVariable* V2) {
  if (AssignCompatible({V1->Typ, V1->TypeName}, {V2->Typ, V2->TypeName}, Script())) return;
  Fail(zkwGetMessage(TzkwMessage::SIncompatibleTypes) + ": '" + V1->GetFullTypeName() + "', '" + V2->GetFullTypeName() +
       "'");
}

// --- Expressions and sets ------------------------------------------------------------------------

std::string TzkwILParser::GetSource(const std::string& Pos, const std::string& Pos1) const {
  const int from = FParser.GetPlainPosition(zkwPosToPoint(Pos));
  const int to = FParser.GetPlainPosition(zkwPosToPoint(Pos1));
  // Positions count from 1 and the end is exclusive: from 5 and to 8 give characters 5, 6 and 7.
  // So the end may be Size() + 1, just past the last character, and equal positions give an empty
  // text. Positions outside these bounds give an empty text instead of a failure.
  if (from < 1 || to < from || to > FParser.Size() + 1) return {};
  std::string text;
  for (int i = from; i < to; ++i) AppendUtf8(text, FParser.CharAt(i));
  return text;
}

// The unique_ptr holds the expression until everything has succeeded; only then does release hand
// it to the caller, who owns it from there on.
TzkwExpression* TzkwILParser::DoExpression(TzkwXMLItem* xi, TzkwScript* Prog) {
  auto e = std::make_unique<TzkwExpression>(&Script());
  DoExpressionItems(xi, e.get(), Prog);
  e->FSource = GetSource(xi->Prop("pos"), xi->Prop("pos1"));
  std::string errorPos;
  e->Finalize(errorPos);
  if (!errorPos.empty()) {
    // Finalize reports a type mismatch by filling errorPos. It has to reach FErrorPos before Fail,
    // which would otherwise go with the position of the last item visited.
    FErrorPos = errorPos;
    Fail(zkwGetMessage(TzkwMessage::SIncompatibleTypes));
  }
  e->SourcePos = xi->Prop("pos");
  return e.release();
}

// Feeds operators and operands to e in source order. A nested "expr" goes into the same e by
// recursion and does not make an expression of its own, so the grouping comes from the operators
// that are added.
void TzkwILParser::DoExpressionItems(TzkwXMLItem* xi, TzkwExpression* e, TzkwScript* Prog) {
  CheckNesting();
  for (int i = 0; i < xi->Count(); ++i) {
    TzkwXMLItem* child = xi->Items(i);
    ErrorPos(child);
    e->SourcePos = FErrorPos;
    const std::string name = AnsiLowerCase(child->Name());
    if (name == "op") {
      const std::string op = AnsiLowerCase(child->Prop("text"));
      // An operator in last place has no right operand and is dropped. A closing bracket is kept
      // there, since it ends a group and needs nothing after it.
      if (op != ")" && i == xi->Count() - 1) continue;
      e->AddOperator(op);
    } else if (name == "number" || name == "string") {
      e->AddConst(ParserStringToVariant(child->Prop("text")));
    } else if (name == "dsgn") {
      e->AddDesignator(DoDesignator(child, Prog, emNone));
    } else if (name == "set") {
      e->AddSet(DoSet(child, Prog));
    } else if (name == "new") {
      // The chain to create sits in the first child; emCreate makes DoDesignator put a Create link
      // behind the class name.
      e->AddDesignator(DoDesignator(Child(child, 0), Prog, emCreate));
    } else if (name == "expr") {
      DoExpressionItems(child, e, Prog);
    }
  }
}

// A range is kept flat, as a null entry between its bounds: the children expr, range, expr become
// three entries with null in the middle. Code that walks the set must therefore expect null
// entries.
TzkwSetExpression* TzkwILParser::DoSet(TzkwXMLItem* xi, TzkwScript* Prog) {
  auto set = std::make_unique<TzkwSetExpression>();
  for (int i = 0; i < xi->Count(); ++i) {
    TzkwXMLItem* child = xi->Items(i);
    const std::string name = AnsiLowerCase(child->Name());
    if (name == "expr")
      set->Add(DoExpression(child, Prog));
    else if (name == "range")
      set->AddEntry(nullptr);
  }
  return set.release();
}

// --- Name chains ------------------------------------------------------------------------------

namespace {

// Keeps a copy of the chain's intermediate form in the chain, which now
// stands for a value decided at run time.
void LeaveForLateBinding(TzkwDesignator* d, TzkwXMLItem* xi) {
  // Finalize comes first, so whatever it leaves in Typ and TypeName is overwritten by the variant
  // type a late bound chain must show.
  d->Finalize();
  d->Typ = fvtVariant;
  d->TypeName.clear();
  d->LateBindingXmlSource = std::make_unique<TzkwXMLItem>();
  d->LateBindingXmlSource->Assign(*xi);
}

}  // namespace

// Tries the with variables from the last entry of FWithList to the first, so the innermost
// statement wins. True means the name is settled, either through Item->Ref or, with LateBound set,
// by a chain left to run time; false sends the caller to FindVar. Item must already be the only
// link of d.
bool TzkwILParser::FindInWithList(TzkwXMLItem* xi, TzkwScript* Prog, const std::string& Name, TzkwDesignator* d,
                                  TzkwDesignatorItem* Item, bool& LateBound) {
  LateBound = false;
  for (int i = FWithList.Count() - 1; i >= 0; --i) {
    TzkwCustomVariable* variable = Prog->FindLocal(FWithList[i]);
    if (!variable) continue;
    if (variable->Typ == fvtVariant) {
      // What a variant holds cannot be checked for members here, so a name the program already
      // knows takes precedence. Returning also ends the search: with statements further out are
      // not tried.
      if (Prog->Find(Name)) return false;
      // A chain being rebound cannot be postponed a second time, so it fails instead.
      if (FRebinding) Fail(zkwGetMessage(TzkwMessage::SObjectNil));
      Item->Ref = variable;
      LeaveForLateBinding(d, xi);
      TzkwXMLItem* node = new TzkwXMLItem;
      node->SetName("node");
      node->SetProp("text", variable->Name);
      node->SetProp("pos", Item->SourcePos);
      // The copy gets the with variable as its first node, so the chain can later be resolved
      // without the with list: inside a with on W, Width is stored as W followed by Width.
      d->LateBindingXmlSource->InsertItem(0, node);
      LateBound = true;
      return true;
    }
    if (variable->Typ != fvtClass) continue;
    TzkwCustomHelper* member = FindClass(variable->TypeName)->Find(Name, true);
    if (!member) continue;
    Item->Ref = member;
    auto* front = new TzkwDesignatorItem;
    front->Ref = variable;
    front->SourcePos = Item->SourcePos;
    // In front of the member, which is the chain's only link so far.
    d->Remove(Item);
    // The order must be variable, then member. DoDesignator takes the link before a new one as its
    // context, and so goes on from the member.
    d->Add(front);
    d->Add(Item);
    return true;
  }
  return false;
}

// Builds the chain link by link, then adds Free if asked, swaps in a specialised designator, fills
// in default arguments and checks the types. A chain left to run time returns from inside the loop
// and skips all these later steps. Argument expressions come back here through DoExpression, hence
// the nesting check.
TzkwDesignator* TzkwILParser::DoDesignator(TzkwXMLItem* xi, TzkwScript* Prog, TzkwEmitOp EmitOp) {
  CheckNesting();
  auto d = std::make_unique<TzkwDesignator>(Prog);
  auto lastItem = [&d]() -> TzkwDesignatorItem* {
    if (d->Count() == 0) Fail(zkwGetMessage(TzkwMessage::SVarRequired));
    return d->Items(d->Count() - 1);
  };
  for (int i = 0; i < xi->Count(); ++i) {
    TzkwXMLItem* c = xi->Items(i);
    ErrorPos(c);
    const std::string name = AnsiLowerCase(c->Name());
    const std::string t = c->Prop("text");
    if (name == "expr") {
      TzkwDesignatorItem* target = lastItem();
      target->Add(DoExpression(c, Prog));
    } else if (name == "addr") {
      // The address form takes exactly two children and yields the name as a string: @Foo becomes
      // a string variable holding 'Foo'. The second child is used up here, so the loop ends.
      if (xi->Count() != 2) Fail(zkwGetMessage(TzkwMessage::SVarRequired));
      TzkwXMLItem* second = xi->Items(1);
      auto* item = new TzkwDesignatorItem;
      d->Add(item);
      item->SourcePos = second->Prop("pos");
      auto* text = new TzkwStringVariable({}, fvtString, "String");
      text->PValue() = Variant(second->Prop("text"));
      Prog->Add("", text);
      item->Ref = text;
      break;
    } else if (name == "node") {
      auto* item = new TzkwDesignatorItem;
      item->SourcePos = FErrorPos;
      d->Add(item);
      if (d->Count() == 1) {
        bool lateBound = false;
        const bool resolved = FindInWithList(xi, Prog, t, d.get(), item, lateBound);
        if (lateBound) return d.release();
        if (!resolved) item->Ref = FindVar(Prog, t);
        if (EmitOp == emCreate) {
          auto* cls = dynamic_cast<TzkwClassVariable*>(item->Ref);
          if (!cls) Fail(zkwGetMessage(TzkwMessage::SClassRequired));
          auto* create = new TzkwDesignatorItem;
          create->SourcePos = item->SourcePos;
          // Create is added right behind the class and not after the loop, so that argument
          // expressions that follow attach to it through lastItem.
          d->Add(create);
          create->Ref = cls->Find("Create", true);
          if (!create->Ref) Fail(zkwGetMessage(TzkwMessage::SIdUndeclared) + Quoted("Create"));
        }
        continue;
      }
      TzkwDesignatorItem* p = d->Items(d->Count() - 2);
      TzkwCustomVariable* r = p->Ref;
      auto* method = dynamic_cast<TzkwMethodHelper*>(r);
      // An index method waits for its "[" until Flag is set. While it waits, the bracket belongs
      // to the method itself, so the variant branch below is passed over.
      const bool indexPending = method && method->IndexMethod && !p->Flag;
      TzkwVarType k = r->Typ;
      if (k == fvtVariant && !indexPending) {
        const Variant value = CurrentValue(r);
        if (IsNil(value)) {
          // The object's class is known only when the chain runs.
          if (FRebinding) Fail(zkwGetMessage(TzkwMessage::SObjectNil));
          // The new link has no Ref yet and must be gone before the chain is finalized. Nothing is
          // lost, as the whole chain is copied from xi.
          d->Remove(item);
          delete item;
          LeaveForLateBinding(d.get(), xi);
          return d.release();
        }
        if (VarIsStr(value)) {
          // A variant is treated by what it holds now: with 'abc' in V, V[1] goes through the
          // string accessor, and V followed by a name fails.
          k = fvtString;
        } else if (VarIsArray(value)) {
          if (t != "[") Fail(zkwGetMessage(TzkwMessage::SIndexRequired));
          item->Ref = FindVar(Prog, "__ArrayHelper");
          continue;
        } else {
          auto* object = dynamic_cast<TObject*>(value.AsObject());
          if (!object) Fail(zkwGetMessage(TzkwMessage::SObjectNil));
          // The class found now is written to the variable itself, because the look-up below reads
          // r->TypeName.
          r->TypeName = object->ClassName();
          k = fvtClass;
        }
      }
      if (indexPending) {
        // The bracket of an index method makes no link of its own, so its index expressions attach
        // to p. In Items[1][2] the first "[" sets Flag and 1 goes to Items; the second finds Flag
        // set and indexes the result by its type.
        p->Flag = true;
        d->Remove(item);
        delete item;
        FErrorPos = p->SourcePos;
        if (t != "[") Fail(zkwGetMessage(TzkwMessage::SIndexRequired));
        continue;
      }
      if (k == fvtString) {
        if (t != "[") Fail(zkwGetMessage(TzkwMessage::SStringError));
        item->Ref = FindVar(Prog, "__StringHelper");
      } else if (k == fvtClass) {
        TzkwClassVariable* cls = FindClass(r->TypeName);
        if (t == "[") {
          // This link was made by the bracket itself, so its index is already being read. Without
          // Flag, a second "[" would be taken for the first index of the default property.
          item->Flag = true;
          item->Ref = cls->DefProperty;
          if (!item->Ref) Fail(Format(zkwGetMessage(TzkwMessage::SClassError), {r->TypeName}));
          continue;
        }
        TzkwCustomHelper* member = cls->Find(t, false);
        if (!member) {
          const Variant value = CurrentValue(r);
          // A missing member is postponed only if the object is nil now, the script is not
          // running, class late binding is on and this is not a rebinding. Otherwise it must be
          // found below or the build fails.
          if (IsNil(value) && !Script().IsRunning() && Script().UseClassLateBinding && !FRebinding) {
            // Cuts the chain back to its first link; the links dropped are resolved again from the
            // copied form.
            while (d->Count() > 1) {
              TzkwDesignatorItem* extra = d->Items(d->Count() - 1);
              d->Remove(extra);
              delete extra;
            }
            LeaveForLateBinding(d.get(), xi);
            return d.release();
          }
          // A live component may own one with this name, which then joins the class as a member,
          // so a form's button can be reached by its name.
          if (auto* component = dynamic_cast<TComponent*>(value.AsObject()))
            if (TComponent* owned = component->FindComponent(t)) member = cls->AddComponent(owned);
          if (!member) Fail(zkwGetMessage(TzkwMessage::SIdUndeclared) + Quoted(t));
        }
        item->Ref = member;
      } else {
        if (k != fvtArray || !r->RefItem) Fail(zkwGetMessage(TzkwMessage::SArrayRequired));
        item->Ref = r->RefItem;
      }
    }
  }
  if (d->Count() == 0) Fail(zkwGetMessage(TzkwMessage::SVarRequired));

  if (EmitOp == emFree) {
    TzkwCustomVariable* last = lastItem()->Ref;
    if (last->Typ != fvtClass && last->Typ != fvtVariant) Fail(zkwGetMessage(TzkwMessage::SClassRequired));
    auto* item = new TzkwDesignatorItem;
    item->SourcePos = FErrorPos;
    d->Add(item);
    // Free is looked up in TObject and not in the class of the last link, which also serves a
    // variant whose class is unknown here.
    item->Ref = FindClass("TObject")->Find("Free", false);
    if (!item->Ref) Fail(zkwGetMessage(TzkwMessage::SIdUndeclared) + Quoted("Free"));
  }

  // Finalize must run before the switch, which depends on the Kind it settles.
  d->Finalize();
  std::unique_ptr<TzkwDesignator> special;
  switch (d->Kind) {
    case dkVariable:
      special = std::make_unique<TzkwVariableDesignator>(Prog);
      break;
    case dkStringArray:
      special = std::make_unique<TzkwStringDesignator>(Prog);
      break;
    case dkArray:
      special = std::make_unique<TzkwArrayDesignator>(Prog);
      break;
    default:
      // A chain of one procedure gets the direct call designator, unless it is a macro; a lone
      // method gets its own kind. Other chains stay general.
      if (d->Count() == 1 && dynamic_cast<TzkwProcVariable*>(d->Items(0)->Ref) && !d->Items(0)->Ref->IsMacro)
        special = std::make_unique<TzkwCallDesignator>(Prog);
      else if (d->Count() == 1 && dynamic_cast<TzkwMethodHelper*>(d->Items(0)->Ref))
        special = std::make_unique<TzkwMethodCallDesignator>(Prog);
      break;
  }
  if (special) {
    // Borrow has to come before the assignment, which destroys the general designator it takes
    // from.
    special->Borrow(d.get());
    d = std::move(special);
  }

  for (int i = 0; i < d->Count(); ++i) {
    TzkwDesignatorItem* item = d->Items(i);
    TzkwCustomVariable* ref = item->Ref;
    // A link may refer to another designator, which has no parameters to match here.
    if (dynamic_cast<TzkwDesignator*>(ref)) continue;
    FErrorPos = item->SourcePos;
    if (item->Count() < ref->GetNumberOfRequiredParams()) Fail(zkwGetMessage(TzkwMessage::SNotEnoughParams));
    if (item->Count() > ref->Count()) Fail(zkwGetMessage(TzkwMessage::STooManyParams));
    // Missing arguments are filled from the defaults. With three parameters, two of them required,
    // and two arguments given, the loop runs once, for index 2. Afterwards both counts are equal,
    // so the type check below can index arguments by parameter.
    for (int k = item->Count(); k < ref->Count(); ++k) {
      TzkwParamItem* param = ref->Params(k);
      auto constant = std::make_unique<TzkwExpression>(&Script());
      constant->SourcePos = item->SourcePos;
      constant->AddConstWithType(param->DefValue, param->Typ);
      std::string unused;
      constant->Finalize(unused);
      item->Add(constant.release());
    }
    for (int k = 0; k < ref->Count(); ++k) {
      TzkwCustomVariable* arg = item->Args(k);
      if (!arg->SourcePos.empty()) FErrorPos = arg->SourcePos;
      CheckTypeCompatibility(ref->Params(k), arg);
    }
  }
  if (auto* call = dynamic_cast<TzkwCallDesignator*>(d.get())) {
    TzkwDesignatorItem* link = call->Items(0);
    bool onlyRead = true;
    // One var parameter, or one argument that does more than read, clears the flag and ends the
    // loop; a call without arguments keeps it. The cast holds because the arguments added above
    // are expressions. Defaults must already be filled in, as they are examined too.
    for (int k = 0; k < link->Count() && onlyRead; ++k)
      onlyRead = !link->Ref->Params(k)->IsVarParam && static_cast<TzkwExpression*>(link->Args(k))->OnlyReads();
    call->ArgumentsOnlyRead = onlyRead;
  }
  if (auto* call = dynamic_cast<TzkwMethodCallDesignator*>(d.get())) {
    TzkwDesignatorItem* link = call->Items(0);
    // The same test as for procedures, except that a macro method starts out as false and its
    // arguments are not examined.
    bool inPlace = !link->Ref->IsMacro;
    for (int k = 0; k < link->Count() && k < link->Ref->Count() && inPlace; ++k)
      inPlace = !link->Ref->Params(k)->IsVarParam && static_cast<TzkwExpression*>(link->Args(k))->OnlyReads();
    call->ArgumentsInPlace = inPlace;
  }
  return d.release();
}

}  // namespace quil
