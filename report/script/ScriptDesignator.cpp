/*
 * Evaluates compiled name chains and runs the script procedures they call. A chain is walked link
 * by link, a helper link receiving the value before it as its parent, unless a subclass offers a
 * shorter route for a variable, a character, an array element or a single call. Calls of script
 * procedures meet in TzkwProcVariable, whose parameters, locals and Result are slots of a frame,
 * so a procedure entered again while it runs works in a frame of its own. Entering and leaving
 * frames must stay paired, also when an exception passes. Event handlers and set expressions build
 * on the same items.
 */
#include "report/script/ScriptDesignator.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "foundation/runtime/Utf8.h"
#include "report/script/ILParser.h"
#include "report/script/Script.h"
#include "report/script/ScriptExpression.h"
#include "report/script/ScriptMessages.h"
#include "report/script/ScriptStatements.h"
#include "report/script/ScriptXML.h"
#include "report/script/detail/ScriptFlat.h"
#include "report/script/detail/ScriptRun.h"

namespace quil {

// --- Chains -------------------------------------------------------------------------------

TzkwDesignator::TzkwDesignator(TzkwScript* AProgram)
    : TzkwCustomVariable({}, fvtInt, {}), MainProg(AProgram), Prog(AProgram) {
  // With a null program both script pointers stay null. Otherwise the late binding switch is
  // copied from the main script, so a nested script follows it.
  if (AProgram) {
    if (TzkwScript* main = AProgram->FindMainProg()) MainProg = main;
    AProgram->UseClassLateBinding = MainProg->UseClassLateBinding;
  }
}

// Defaulted here because the header only declares TzkwXMLItem, and the unique_ptr member needs the
// complete class to delete it.
TzkwDesignator::~TzkwDesignator() = default;

// Ref1 and Ref2 may point into the links, so they have to travel with the swap to stay valid once
// the other chain is destroyed. Prog, MainProg, NeedResult and the late binding source are not
// taken over.
void TzkwDesignator::Borrow(TzkwDesignator* ADesignator) {
  SwapChildren(*ADesignator);
  Kind = ADesignator->Kind;
  Ref1 = ADesignator->Ref1;
  Ref2 = ADesignator->Ref2;
  Typ = ADesignator->Typ;
  TypeName = ADesignator->TypeName;
  IsReadOnly = ADesignator->IsReadOnly;
  RefItem = ADesignator->RefItem;
}

void TzkwDesignator::Finalize() {
  const int n = Count();
  if (n == 0) return;
  TzkwCustomVariable* last = Items(n - 1)->Ref;
  Typ = last->Typ;
  TypeName = last->TypeName;
  // A constructor link yields an object of the class named before it: for TStringList.Create n is
  // 2 and the type name comes from link 0. A constructor standing alone gets an empty type name.
  if (last->Typ == fvtConstructor) {
    Typ = fvtClass;
    TypeName = n >= 2 ? Items(n - 2)->Ref->TypeName : std::string();
  }
  IsReadOnly = last->IsReadOnly;
  TzkwCustomVariable* first = Items(0)->Ref;
  // A parameter is stored like a variable and read and written the same way.
  const bool plain = dynamic_cast<TzkwVariable*>(first) || dynamic_cast<TzkwParamItem*>(first);
  // The tests below rely on Ref being set in every link. RefItem, Ref1 and Ref2 are filled here so
  // that the short routes need not look at the links again.
  if (n == 1 && plain) {
    Kind = dkVariable;
    RefItem = first;
  } else if (n == 2 && dynamic_cast<TzkwVariable*>(first) && first->Typ == fvtArray && first->RefItem) {
    // For a[i, j] Ref1 is the accessor found in the array variable's RefItem, and Ref2 is the
    // second link, whose arguments are i and j.
    Kind = dkArray;
    RefItem = first;
    Ref1 = first->RefItem;
    Ref2 = Items(1);
  } else if (n == 2 && dynamic_cast<TzkwStringVariable*>(first) && Items(1)->Count() > 0) {
    // For s[3] the second link carries the index as its first argument, so Ref1 is the expression
    // 3. Without an argument there the chain stays dkOther.
    Kind = dkStringArray;
    RefItem = first;
    Ref1 = Items(1)->Args(0);
  } else {
    Kind = dkOther;
  }
}

void TzkwDesignator::Rebind() {  // The fragment goes whatever happens: a chain that cannot be built now
  // fails the same way every time it is used.
  std::unique_ptr<TzkwXMLItem> source = std::move(LateBindingXmlSource);
  TzkwILParser parser(*MainProg);
  parser.SetRebinding(true);
  std::unique_ptr<TzkwDesignator> rebuilt(parser.DoDesignator(source.get(), Prog, emNone));
  // The links move into this object, which keeps its address and its class, so expressions that
  // already point to it need no change.
  Borrow(rebuilt.get());
}

// Binding has to come first, because DoGetValue works on links that a late bound chain does not
// have yet. The stack is checked here since recursion in a script nests native calls through this
// method.
Variant TzkwDesignator::GetValue() {
  if (LateBindingXmlSource) Rebind();
  detail::CheckStack();
  return DoGetValue();
}

void TzkwDesignator::SetValue(const Variant& Value) {
  if (LateBindingXmlSource) Rebind();
  detail::CheckStack();
  DoSetValue(Value);
}

// Reading and assigning share one walk: a null pointer reads the last link, a value is stored in
// it.
Variant TzkwDesignator::DoGetValue() { return Walk(nullptr); }

void TzkwDesignator::DoSetValue(const Variant& Value) { Walk(&Value); }

namespace {

// Up to four arguments are built in the buffer inside TArguments; a fifth sends the whole list to
// the heap.
constexpr int kInlineArgs = 4;

}  // namespace

// For Form1.Button1.Caption the value of Form1 becomes the ParentValue of Button1, and that of
// Button1 the ParentValue of Caption. When assigning, the links before the last are still read, to
// find the object to assign to. An empty chain gives Null.
Variant TzkwDesignator::Walk(const Variant* Assigned) {
  Variant current = Null();
  TzkwCustomVariable* previous = nullptr;
  std::vector<TzkwCustomHelper*> autoReferences;
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    TzkwDesignatorItem* link = Items(i);
    TzkwCustomVariable* r = link->Ref;
    const bool last = i == n - 1;
    // The casts are made once per link and the answer is kept. Ref must not change to another kind
    // of item after the first walk, as the static casts below rely on it.
    if (link->FRefKind == TzkwDesignatorItem::rkUnknown) {
      link->FRefKind = dynamic_cast<TzkwDesignator*>(r)     ? TzkwDesignatorItem::rkDesignator
                       : dynamic_cast<TzkwProcVariable*>(r) ? TzkwDesignatorItem::rkProc
                       : dynamic_cast<TzkwCustomHelper*>(r) ? TzkwDesignatorItem::rkHelper
                                                            : TzkwDesignatorItem::rkPlain;
    }
    // A nested chain passes its own arguments and handles its own frames, so none of the steps
    // below apply to it.
    if (link->FRefKind == TzkwDesignatorItem::rkDesignator) {
      previous = r;
      current = r->GetValue();
      continue;
    }
    auto* proc = link->FRefKind == TzkwDesignatorItem::rkProc ? static_cast<TzkwProcVariable*>(r) : nullptr;
    const bool recursive = proc && proc->Executing;
    // The frame must exist before the arguments are passed, as passing them overwrites the
    // parameters of the call still running. It starts as a copy, so the arguments read the same
    // values as before.
    const int mark = recursive ? proc->EnterFrame() : -1;
    try {
      PassArguments(link, r);
      if (link->FRefKind == TzkwDesignatorItem::rkHelper) {
        auto* helper = static_cast<TzkwCustomHelper*>(r);
        helper->ParentRef = previous;
        helper->ParentValue = current;
        helper->Prog = Prog;
        // References are released after the whole walk, last taken first, because a later link may
        // still work on an object an earlier one returned.
        if (helper->IsAutoReference()) autoReferences.push_back(helper);
      }
      previous = r;
      if (Assigned && last) {
        r->SetValue(*Assigned);
      } else {
        // A link in the middle must deliver its value, since the next one takes it as parent. For
        // the last link the chain's own NeedResult decides.
        r->NeedResult = !last || NeedResult;
        current = r->GetValue();
      }
      ReturnVarParams(link, r);
    } catch (...) {
      if (recursive) proc->LeaveFrame(mark, false, link);
      for (auto it = autoReferences.rbegin(); it != autoReferences.rend(); ++it) (*it)->ClearInternalReferences();
      throw;
    }
    // ReturnVarParams wrote while the call's frame was still in place, so a value meant for a
    // local of this same procedure would vanish with it. Passing the link makes LeaveFrame hand
    // the var parameters over again after the calling call's values are back.
    if (recursive) proc->LeaveFrame(mark, false, link);
  }
  for (auto it = autoReferences.rbegin(); it != autoReferences.rend(); ++it) (*it)->ClearInternalReferences();
  return current;
}

namespace {

// A call's argument values, made before any parameter takes one. Most calls
// pass a few: those are made in place, only as many as there are.
class TArguments {
public:
  TArguments() = default;
  TArguments(const TArguments&) = delete;
  TArguments& operator=(const TArguments&) = delete;
  // The inline buffer is raw storage, so just the values constructed there are destroyed. If the
  // third evaluation throws, FMade is 2 and two destructors run; the heap array cleans up after
  // itself.
  ~TArguments() {
    if (!FMore)
      for (int k = 0; k < FMade; ++k) At(k).~Variant();
  }

  void Evaluate(TzkwDesignatorItem* Link, TzkwCustomVariable* R) {
    // The shorter list decides: parameters without an argument keep the value they have, and
    // surplus arguments are not evaluated.
    FCount = std::min(R->Count(), Link->Count());
    auto evaluate = [&](int k) {
      auto* expression = static_cast<TzkwExpression*>(Link->Args(k));
      // A macro receives the source text of its argument instead of the value.
      return R->IsMacro ? Variant(expression->FSource) : expression->Evaluator()->GetValue();
    };
    if (FCount > kInlineArgs) {
      FMore = std::make_unique<Variant[]>(static_cast<size_t>(FCount));
      for (int k = 0; k < FCount; ++k) FMore[static_cast<size_t>(k)] = evaluate(k);
    } else {
      // FMade goes up after the construction has succeeded, which keeps the destructor's count
      // right when an evaluation throws.
      for (; FMade < FCount; ++FMade) new (&At(FMade)) Variant(evaluate(FMade));
    }
  }

  void Assign(TzkwCustomVariable* R) {
    for (int k = 0; k < FCount; ++k) {
      TzkwParamItem* param = R->Params(k);
      // A set callback must see the value and a read-only parameter has its own rule for storing,
      // so both go through SetValue. Other parameters take the value by move, leaving an emptied
      // one for the destructor.
      if (param->OnSetVarValue || param->IsReadOnly)
        param->SetValue(At(k));
      else
        param->PValue() = std::move(At(k));
    }
  }

private:
  Variant& At(int K) { return FMore ? FMore[static_cast<size_t>(K)] : reinterpret_cast<Variant*>(FInline)[K]; }

  alignas(Variant) unsigned char FInline[kInlineArgs * sizeof(Variant)];
  std::unique_ptr<Variant[]> FMore;
  int FCount = 0;
  int FMade = 0;
};

}  // namespace

// Inside Calc(a, b) with a = 1 and b = 2, the call Calc(b, a) must pass 2 and 1. Storing 2 in a
// before reading it for the second parameter would pass 2 twice.
void TzkwDesignator::PassArguments(TzkwDesignatorItem* Link, TzkwCustomVariable* R) {
  TArguments args;
  args.Evaluate(Link, R);
  args.Assign(R);
}

// Must run while the parameters still hold what the call left in them, that is before its frame is
// left.
void TzkwDesignator::ReturnVarParams(TzkwDesignatorItem* Link, TzkwCustomVariable* R) {
  const int params = std::min(R->Count(), Link->Count());
  for (int k = 0; k < params; ++k)
    if (R->Params(k)->IsVarParam) Link->Args(k)->SetValue(R->Params(k)->PValue());
}

Variant TzkwCallDesignator::DoGetValue() {
  Variant result;
  CallInto(result, nullptr);
  return result;
}

bool TzkwCallDesignator::IntValue(int& I, Variant& Out) {
  // The first use of a late bound chain goes through GetValue, which binds it. Even an integer
  // result then stays in Out and the answer is false.
  if (LateBindingXmlSource) {
    Out = GetValue();
    return false;
  }
  detail::CheckStack();
  TzkwDesignatorItem* link = Items(0);
  auto* proc = static_cast<TzkwProcVariable*>(link->Ref);
  // A made of -1 means the short call was not tried or was refused, 0 that it ran and left its
  // result in Out, 1 that the integer is in I. Only -1 may lead on to CallInto, or the procedure
  // would run twice.
  int made = -1;
  if (proc->Executing && ArgumentsOnlyRead) made = proc->CallInNewFrame(link, NeedResult, Out, &I);
  if (made > 0 || (made < 0 && CallInto(Out, &I))) return true;
  if (Out.Type() != varInteger) return false;
  I = static_cast<int>(Out.RawInt());
  return true;
}

// Returns true only when the result went to Int, which happens on the short route through
// CallInNewFrame. On the other routes the result is in Out.
bool TzkwCallDesignator::CallInto(Variant& Out, int* Int) {
  TzkwDesignatorItem* link = Items(0);
  auto* proc = static_cast<TzkwProcVariable*>(link->Ref);
  const bool recursive = proc->Executing;
  if (recursive && ArgumentsOnlyRead) {
    // Arguments that only read may be taken before the frame is made (they
    // read there what the frame would hold): the parameters they fill, and
    // Result, need no copy of the calling call's values. Most are made where
    // the parameters will be.
    const int made = proc->CallInNewFrame(link, NeedResult, Out, Int);
    if (made >= 0) return made > 0;
    // Reached when the parameters need values one by one. The arguments are taken before the frame
    // is entered, because EnterFrame(true) leaves the slots the call fills with stale contents
    // that must not be read.
    TArguments args;
    args.Evaluate(link, proc);
    const int mark = proc->EnterFrame(true);
    try {
      args.Assign(proc);
      proc->NeedResult = NeedResult;
      proc->Call(Out);
    } catch (...) {
      proc->LeaveFrame(mark, false, link);
      throw;
    }
    proc->LeaveFrame(mark, false, link);
    return false;
  }
  // Arguments on this route may do more than read, so a recursive call first gets a frame with
  // full copies and evaluates them there, as the general walk does.
  const int mark = recursive ? proc->EnterFrame() : -1;
  try {
    PassArguments(link, proc);
    proc->NeedResult = NeedResult;
    proc->Call(Out);
    ReturnVarParams(link, proc);
  } catch (...) {
    if (recursive) proc->LeaveFrame(mark, false, link);
    throw;
  }
  if (recursive) proc->LeaveFrame(mark, false, link);
  return false;
}

Variant TzkwMethodCallDesignator::DoGetValue() {
  TzkwDesignatorItem* link = Items(0);
  auto* method = static_cast<TzkwCustomHelper*>(link->Ref);
  // Arguments that only read cannot see or disturb each other's parameters, so each may be stored
  // as soon as it is made, without the buffer of TArguments.
  if (ArgumentsInPlace) {
    const int count = std::min(method->Count(), link->Count());
    for (int k = 0; k < count; ++k) {
      TzkwCustomVariable* argument = static_cast<TzkwExpression*>(link->Args(k))->Evaluator();
      TzkwParamItem* param = method->Params(k);
      if (param->OnSetVarValue || param->IsReadOnly) {
        param->SetValue(argument->GetValue());
      } else if (const Variant* value = argument->Peek()) {
        // Peek gave a value that lives elsewhere, so it is copied and its owner keeps it.
        param->PValue() = *value;
      } else {
        param->PValue() = argument->GetValue();
      }
    }
  } else {
    PassArguments(link, method);
  }
  // The helper is shared with other chains, and an earlier walk may have left a parent in it. A
  // function of no object must not find one.
  method->ParentRef = nullptr;
  if (method->ParentValue.Type() != varNull) method->ParentValue = Null();
  method->Prog = Prog;
  const bool autoReference = method->IsAutoReference();
  Variant result;
  try {
    method->NeedResult = NeedResult;
    result = method->GetValue();
    // Arguments made in place imply that there is no var parameter, so nothing has to be handed
    // back.
    if (!ArgumentsInPlace) ReturnVarParams(link, method);
  } catch (...) {
    if (autoReference) method->ClearInternalReferences();
    throw;
  }
  if (autoReference) method->ClearInternalReferences();
  return result;
}

Variant TzkwVariableDesignator::DoGetValue() { return RefItem->GetValue(); }

void TzkwVariableDesignator::DoSetValue(const Variant& Value) { RefItem->SetValue(Value); }

Variant TzkwStringDesignator::DoGetValue() {
  return Variant(zkwCharAt(RefItem->GetValue().AsString(), Ref1->GetValue()));
}

void TzkwStringDesignator::DoSetValue(const Variant& Value) {
  // The text is rebuilt with the one character replaced and stored as a whole.
  RefItem->PValue() = Variant(zkwReplaceChar(RefItem->PValue().AsString(), Ref1->GetValue(), Value));
}

// The accessor belongs to the array variable and serves every chain on that array, so parent and
// indices are set anew before each access. For a[2, 5] its parameters 0 and 1 receive 2 and 5.
void TzkwArrayDesignator::PrepareAccessor() {
  auto* accessor = static_cast<TzkwCustomHelper*>(Ref1);
  accessor->ParentRef = RefItem;
  accessor->ParentValue = Null();
  accessor->Prog = Prog;
  const int params = std::min(accessor->Count(), Ref2->Count());
  for (int k = 0; k < params; ++k) accessor->Params(k)->SetValue(Ref2->Args(k)->GetValue());
}

Variant TzkwArrayDesignator::DoGetValue() {
  PrepareAccessor();
  return Ref1->GetValue();
}

void TzkwArrayDesignator::DoSetValue(const Variant& Value) {
  PrepareAccessor();
  Ref1->SetValue(Value);
}

// --- Procedures ---------------------------------------------------------------------------------

TzkwProcVariable::TzkwProcVariable(std::string_view AName, TzkwVarType ATyp, std::string_view ATypeName,
                                   TzkwScript* AParent, bool AIsFunc)
    : TzkwCustomVariable(AName, ATyp, ATypeName), IsFunc(AIsFunc), Prog(new TzkwScript(nullptr)) {
  IsReadOnly = true;
  Prog->SetParent(AParent);
  Prog->UseClassLateBinding = AParent && AParent->UseClassLateBinding;
  if (IsFunc) {
    // Result is an ordinary variable in the procedure's own script, so the body assigns to it by
    // name, while RefItem gives the call direct access to it.
    auto* result = new TzkwVariable("Result", ATyp, ATypeName);
    Prog->Add("Result", result);
    RefItem = result;
    // What Unassigned becomes in a Result of this kind: its zero value.
    result->SetValue(Unassigned());
    // Kept after the conversion, so that each call can copy the zero instead of converting
    // Unassigned again.
    FResultZero = result->PValue();
  }
}

TzkwProcVariable::~TzkwProcVariable() {
  // The parameters are ours; the script only lists them.
  for (int i = 0; i < Count(); ++i) {
    TObject* param = Child(i);
    for (int j = 0; j < Prog->Count(); ++j) {
      if (Prog->Items(j) == param) {
        Prog->Remove(param);
        break;
      }
    }
  }
  // Deleted after the parameters have left its table, as the item list they are children of still
  // has them.
  delete Prog;
}

namespace {

std::atomic<bool> gFlatBodies{true};

}  // namespace

// Relaxed order is enough: the switch stands alone and no other data is published through it.
void TzkwProcVariable::SetFlatBodies(bool Enabled) { gFlatBodies.store(Enabled, std::memory_order_relaxed); }

bool TzkwProcVariable::FlatBodies() { return gFlatBodies.load(std::memory_order_relaxed); }

Variant TzkwProcVariable::GetValue() {
  Variant result;
  Call(result);
  return result;
}

void TzkwProcVariable::CheckStackRemains() { detail::CheckStack(); }

// Runs the body in whatever frame is current and cleans up in two layers: leave resets the state
// of the procedure's script, finish restores what the calling call had. The result is true only
// when Int received the value.
bool TzkwProcVariable::Run(Variant& Out, int* Int) {
  detail::TRunScope run(Prog);
  const bool wasExecuting = Executing;
  Executing = true;
  TzkwScript* main = nullptr;
  TzkwScript* running = nullptr;
  auto finish = [&] {
    if (main) main->FProgRunning = running;
    Executing = wasExecuting;
    // By now the result has been taken. Result itself and empty variables are skipped, and kinds
    // not listed, such as booleans, keep their values.
    if (main && main->ClearLocalVars) {
      for (int i = 0; i < Prog->Count(); ++i) {
        auto* variable = dynamic_cast<TzkwVariable*>(Prog->Items(i));
        if (!variable || SameText(variable->Name, "Result") || VarIsEmpty(variable->PValue())) continue;
        switch (variable->Typ) {
          case fvtInt:
          case fvtFloat:
          case fvtChar:
            variable->PValue() = Variant(0);
            break;
          case fvtString:
            variable->PValue() = Variant(std::string());
            break;
          case fvtVariant:
            variable->PValue() = Null();
            break;
          default:
            break;
        }
      }
    }
  };
  // A recursive call shares Prog with the call that made it, so an Exit in the inner one must be
  // cleared or it would end the outer one too.
  auto leave = [this] {
    Prog->ExitCalled.store(false, std::memory_order_relaxed);
    Prog->Terminated.store(false, std::memory_order_relaxed);
    Prog->FIsRunning = false;
    Prog->FRunningName = nullptr;
  };
  bool gaveInt = false;
  try {
    if (IsFunc) {
      // Without this a function that never assigns Result would return the value of an earlier
      // call.
      if (RefItem->OnSetVarValue)
        RefItem->SetValue(Unassigned());
      else
        RefItem->PValue() = FResultZero;
    }
    main = Prog->FindMainProg();
    if (main) {
      running = main->FProgRunning;
      main->FProgRunning = Prog;
    }
    Prog->ExitCalled.store(false, std::memory_order_relaxed);
    Prog->Terminated.store(false, std::memory_order_relaxed);
    Prog->FIsRunning = true;
    Prog->FRunningName = &Name;
    try {
      // A body that has no flat form is not tried again, since FFlatTried stays set while FFlat is
      // null. A form that is no longer current is made anew.
      if (!FFlatTried || (FFlat && !FFlat->Current())) {
        FFlatTried = true;
        FFlat = detail::TFlatBody::Make(this);
      }
      if (FFlat && gFlatBodies.load(std::memory_order_relaxed))
        FFlat->Execute();
      else
        Prog->Statement()->Execute();
    } catch (...) {
      leave();
      throw;
    }
    leave();
    if (IsFunc) {
      // A recursive call's frame goes as soon as it is back: its Result
      // can be handed over rather than copied.
      if (FDepth > 0 && !RefItem->OnGetVarValue) {
        // At FDepth above 0 Result lies in a pooled frame that is about to end, so its value may
        // be moved out. At depth 0 it stays in its item and is read through GetValue.
        Variant& value = RefItem->PValue();
        if (Int && value.Type() == varInteger) {
          *Int = static_cast<int>(value.RawInt());
          gaveInt = true;
        } else {
          Out = std::move(value);
        }
      } else {
        Out = RefItem->GetValue();
      }
    }
  } catch (...) {
    // Executing must be restored on failure as well, or the next ordinary call would be taken for
    // a recursive one.
    finish();
    throw;
  }
  finish();
  return gaveInt;
}

// With a table of Result, parameter x and local i, the slots are 0, 1 and 2; a call fills 0 and 1,
// FInherited holds 2 and FParamSlots holds 1. While frames are in use the old layout stays,
// because they were sized and numbered by it.
void TzkwProcVariable::RefreshSlots() {
  if (FStorageCount == Prog->Count() || FDepth > 0) return;
  FStorage.clear();
  FStorageIsVarParam.clear();
  FFilledByCall.clear();
  FSlotKinds.clear();
  FConverting.clear();
  for (int i = 0; i < Prog->Count(); ++i) {
    TObject* item = Prog->Items(i);
    auto* param = dynamic_cast<TzkwParamItem*>(item);
    auto* variable = dynamic_cast<TzkwVariable*>(item);
    if (!param && !variable) continue;
    auto* slot = static_cast<TzkwCustomVariable*>(item);
    slot->BindSlot(&FFrame, static_cast<int>(FStorage.size()));
    FStorage.push_back(slot);
    FStorageIsVarParam.push_back(param && param->IsVarParam);
    // What a call gives a value before anything reads it: its parameters
    // (the arguments) and Result (its kind's zero).
    bool own = false;
    for (int k = 0; k < Count() && !own; ++k) own = Params(k) == param;
    FFilledByCall.push_back((own && !param->IsReadOnly) || (IsFunc && slot == RefItem));
    TSlotKind kind = skKeep;
    if (dynamic_cast<TzkwStringVariable*>(item)) {
      kind = skText;
    } else if (variable) {
      switch (variable->Typ) {
        case fvtInt:
          kind = skInt;
          break;
        case fvtBool:
          kind = skBool;
          break;
        case fvtFloat:
          kind = skFloat;
          break;
        case fvtString:
          kind = skUString;
          break;
        case fvtInt64:
          kind = skInt64;
          break;
        default:
          break;
      }
    }
    // Taken before the push, the size of FSlotKinds is the number of the current slot.
    if (kind != skKeep) FConverting.push_back(FSlotKinds.size());
    FSlotKinds.push_back(kind);
  }
  FHasVarParams = false;
  for (int i = 0; i < Count(); ++i) FHasVarParams = FHasVarParams || Params(i)->IsVarParam;
  FInherited.clear();
  for (size_t i = 0; i < FFilledByCall.size(); ++i)
    if (!FFilledByCall[i]) FInherited.push_back(i);
  FParamSlots.assign(static_cast<size_t>(Count()), -1);
  FPlainParams = true;
  for (int i = 0; i < Count(); ++i) {
    TzkwParamItem* param = Params(i);
    for (size_t k = 0; k < FStorage.size(); ++k)
      if (FStorage[k] == param) FParamSlots[static_cast<size_t>(i)] = static_cast<int>(k);
    if (FParamSlots[static_cast<size_t>(i)] < 0 || param->IsReadOnly || param->IsVarParam || param->OnSetVarValue)
      FPlainParams = false;
  }
  FStorageCount = Prog->Count();
  // Pooled frames have the old number of slots and cannot be reused.
  FFramePool.clear();
  FFrameSize = FStorage.size();
}

bool TzkwProcVariable::SlotsHaveCallbacks() const {
  for (TzkwCustomVariable* item : FStorage)
    if (item->OnSetVarValue) return true;
  return false;
}

int TzkwProcVariable::SaveLocalVariables() {
  RefreshSlots();
  // Records where this frame begins: with three slots, the first two frames start at 0 and 3.
  FFrames.push_back(VarsStack.size());
  for (TzkwCustomVariable* item : FStorage) VarsStack.push_back({item->PValue(), item});
  return static_cast<int>(FFrames.size()) - 1;
}

void TzkwProcVariable::RestoreLocalVariables(int StackIndex, bool SkipVarParams, TzkwDesignatorItem* DItem) {
  if (StackIndex < 0 || static_cast<size_t>(StackIndex) >= FFrames.size()) return;
  const size_t start = FFrames[static_cast<size_t>(StackIndex)];
  // Cuts off this frame and whatever lies above it, also when a set callback throws midway.
  auto drop = [&] {
    VarsStack.resize(start);
    FFrames.resize(static_cast<size_t>(StackIndex));
  };
  try {
    const bool giveBack = DItem && FHasVarParams;
    std::vector<Variant> aside;
    // The var parameters are copied aside first, because restoring overwrites them. They are
    // handed over afterwards, so that an argument that is itself a restored local ends with the
    // new value.
    if (giveBack)
      for (int i = 0; i < Count(); ++i) aside.push_back(Params(i)->IsVarParam ? Params(i)->PValue() : Variant());
    for (size_t i = start, k = 0; i < VarsStack.size(); ++i, ++k) {
      if (SkipVarParams && k < FStorageIsVarParam.size() && FStorageIsVarParam[k]) continue;
      TzkwLocalVariablesHelper& saved = VarsStack[i];
      saved.VariableLink->MoveValue(std::move(saved.Value));
    }
    if (giveBack)
      for (int i = 0; i < Count() && i < DItem->Count(); ++i)
        if (Params(i)->IsVarParam) DItem->Args(i)->SetValue(aside[static_cast<size_t>(i)]);
  } catch (...) {
    drop();
    throw;
  }
  drop();
}

namespace {

// A frame's mark: the depth it was made at, apart from the indices of the
// stack that RestoreLocalVariables reads.
constexpr int kFrameMarkBase = -2;
// Frames kept for the next recursion once the outermost call is back.
constexpr size_t kKeptFrames = 64;

}  // namespace

int TzkwProcVariable::EnterFrame(bool CallFillsItsSlots) {
  RefreshSlots();
  // Set callbacks see the values given back one by one: those procedures
  // keep them on the stack instead.
  if (SlotsHaveCallbacks()) return SaveLocalVariables();
  if (static_cast<size_t>(FDepth) == FFramePool.size()) FFramePool.push_back(std::make_unique<Variant[]>(FFrameSize));
  Variant* frame = FFramePool[static_cast<size_t>(FDepth)].get();
  for (size_t i = 0; i < FFrameSize; ++i) {
    // What remains in a skipped slot is a leftover of an earlier call; the arguments and the reset
    // of Result in Run replace it.
    if (CallFillsItsSlots && FFilledByCall[i]) continue;
    // With no frame in use the values live in the items themselves, hence OwnValue for the first
    // recursion.
    frame[i] = FFrame.Values ? FFrame.Values[i] : FStorage[i]->OwnValue();
  }
  FFrame.Values = frame;
  // Depth 0 gives mark -2 and depth 1 gives -3, while SaveLocalVariables gives 0 and up, so
  // LeaveFrame can tell the two apart.
  return kFrameMarkBase - FDepth++;
}

// The frame is chosen but not entered, as FDepth stays the same. Filling it must therefore not
// start another call of this procedure, which would be given the same frame.
Variant* TzkwProcVariable::NewFrame() {
  if (FStorageCount != Prog->Count()) RefreshSlots();
  if (!FPlainParams || SlotsHaveCallbacks()) return nullptr;
  if (static_cast<size_t>(FDepth) == FFramePool.size()) FFramePool.push_back(std::make_unique<Variant[]>(FFrameSize));
  return FFramePool[static_cast<size_t>(FDepth)].get();
}

void TzkwProcVariable::DropFrame(Variant* Frame, int Made) {
  // No text or array stays in the frame.
  for (int j = 0; j < Made; ++j) Frame[FParamSlots[static_cast<size_t>(j)]].Clear();
}

int TzkwProcVariable::RunInFrame(Variant* Frame, bool ANeedResult, Variant& Out, int* Int) {
  // Copied while FFrame still points to the calling call's values. Result is not among these
  // slots, since Run resets it.
  for (size_t i : FInherited) Frame[i] = FFrame.Values ? FFrame.Values[i] : FStorage[i]->OwnValue();
  Variant* calling = FFrame.Values;
  FFrame.Values = Frame;
  ++FDepth;
  // The depth and the calling frame are restored before EndFrame, which works on the calling
  // call's values and trims the pool at depth 0.
  auto leave = [&] {
    --FDepth;
    FFrame.Values = calling;
    EndFrame(Frame);
  };
  bool gaveInt;
  try {
    NeedResult = ANeedResult;
    // The call's designator checked the stack before its arguments.
    gaveInt = Run(Out, Int);
  } catch (...) {
    leave();
    throw;
  }
  leave();
  return gaveInt ? 1 : 0;
}

int TzkwProcVariable::CallInNewFrame(TzkwDesignatorItem* Link, bool ANeedResult, Variant& Out, int* Int) {
  const auto fill = [Link](int K, Variant& Slot) {
    auto* expression = static_cast<TzkwExpression*>(Link->Args(K));
    int i;
    // An integer goes straight into the slot without a temporary Variant; an expression that
    // cannot give one is evaluated in full.
    if (expression->FNode && expression->FNode->TryInt(i))
      Slot.SetInteger(i);
    else
      Slot = expression->Evaluator()->GetValue();
  };
  return CallFilling(Link->Count(), fill, ANeedResult, Out, Int);
}

void TzkwProcVariable::LeaveFrame(int Mark, bool SkipVarParams, TzkwDesignatorItem* DItem) {
  if (Mark > kFrameMarkBase) {
    RestoreLocalVariables(Mark, SkipVarParams, DItem);
    return;
  }
  const int depth = kFrameMarkBase - Mark;
  // A frame already left is ignored, so leaving it again does no harm.
  if (depth >= FDepth) return;
  Variant* frame = FFramePool[static_cast<size_t>(depth)].get();
  if (DItem && FHasVarParams) {
    // The var parameters' values go to the link's arguments once the
    // calling call's values are back.
    std::vector<Variant> aside;
    for (int i = 0; i < Count(); ++i) aside.push_back(Params(i)->IsVarParam ? Params(i)->PValue() : Variant());
    // Leaves the frame without a link, so this branch is not entered twice. The values had to be
    // copied first, as EndFrame clears text and arrays in the frame.
    LeaveFrame(Mark, SkipVarParams, nullptr);
    for (int i = 0; i < Count() && i < DItem->Count(); ++i)
      if (Params(i)->IsVarParam) DItem->Args(i)->SetValue(aside[static_cast<size_t>(i)]);
    return;
  }
  FDepth = depth;
  // Leaving depth 2 makes the frame of depth 1 current again; leaving depth 0 returns to the
  // values in the items.
  FFrame.Values = depth > 0 ? FFramePool[static_cast<size_t>(depth - 1)].get() : nullptr;
  // Moves the var parameters' final values into the calling call's storage, which has to happen
  // before EndFrame clears the frame.
  if (SkipVarParams)
    for (size_t k = 0; k < FFrameSize; ++k)
      if (FStorageIsVarParam[k]) FStorage[k]->PValue() = std::move(frame[k]);
  EndFrame(frame);
}

void TzkwProcVariable::EndFrame(Variant* Frame) {
  for (size_t k = 0; k < FFrameSize; ++k) {
    Variant& ended = Frame[k];
    // Numbers may stay until the slot is next used; text and arrays go now.
    if (!ended.RawText().empty() || (ended.Type() & varArray) != 0) ended.Clear();
  }
  // What the calling call holds goes back as storing it would leave it: in
  // its item's kind.
  for (size_t k : FConverting) {
    TzkwCustomVariable* item = FStorage[k];
    if (item->IsReadOnly) continue;
    // These are the calling call's values, not those of the ended frame. An integer local found
    // holding a varDouble is stored again through its item, while one holding a varInteger is left
    // alone.
    const Variant& value = FFrame.Values ? FFrame.Values[k] : item->OwnValue();
    const TVarType type = value.Type();
    bool kept;
    switch (FSlotKinds[k]) {
      case skInt:
        kept = type == varInteger;
        break;
      case skBool:
        kept = type == varBoolean;
        break;
      case skFloat:
        kept = type == varDouble || type == varDate;
        break;
      case skUString:
        kept = type == varUString;
        break;
      case skInt64:
        kept = type == varInt64;
        break;
      default:
        kept = VarIsStr(value);
        break;
    }
    // A copy is passed because value refers to the very storage that MoveValue writes.
    if (!kept) item->MoveValue(Variant(value));
  }
  // Trimming waits for depth 0, when no pooled frame is in use. After a recursion 200 deep, 64
  // frames remain.
  if (FDepth == 0 && FFramePool.size() > kKeptFrames) FFramePool.resize(kKeptFrames);
}

// --- Events ---------------------------------------------------------------------------------------

void TzkwCustomEvent::CallHandler(const TzkwVarRecs& Params) {
  // Too few arguments are refused before a parameter is touched; surplus ones are ignored.
  if (static_cast<int>(Params.size()) < Handler->Count())
    throw EArgumentException(zkwGetMessage(TzkwMessage::SNotEnoughParams));
  // The handler may be running already, for instance when its own statements raise the same event,
  // and then its values need a frame.
  const bool recursive = Handler->Executing;
  const int mark = recursive ? Handler->EnterFrame() : -1;
  try {
    for (int i = 0; i < Handler->Count(); ++i) Handler->Params(i)->SetValue(VarRecToVariant(Params[i]));
    Handler->GetValue();
  } catch (...) {
    if (recursive) Handler->LeaveFrame(mark, true, nullptr);
    throw;
  }
  // Passing true keeps the var parameters' results in place for the adapter, while the other
  // values return to those of the interrupted call.
  if (recursive) Handler->LeaveFrame(mark, true, nullptr);
}

// --- Sets --------------------------------------------------------------------------------------------

TzkwSetExpression::TzkwSetExpression() : TzkwCustomVariable({}, fvtVariant, {}) {}

// The set [1, 3..5] has the entries 1, 3, empty and 5, and gives an array of 1, 3, Null and 5.
Variant TzkwSetExpression::GetValue() {
  std::vector<Variant> values;
  values.reserve(FItems.size());
  for (int i = 0; i < Count(); ++i) values.push_back(Items(i) ? Items(i)->GetValue() : Null());
  return VarArrayOf(values);
}

// For [1, 3..5] and the value 4, entry 0 differs, entry 1 is followed by an empty one, so 3 and 5
// are taken as bounds and 4 matches. Both bounds are included.
bool TzkwSetExpression::Check(const Variant& Value) {
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    TzkwCustomVariable* entry = Items(i);
    if (!entry) continue;
    if (i + 1 < n && !Items(i + 1)) {
      TzkwCustomVariable* high = i + 2 < n ? Items(i + 2) : nullptr;
      if (high && entry->GetValue() <= Value && Value <= high->GetValue()) return true;
      // Together with the loop's own step this passes the marker and the upper bound, which would
      // otherwise be compared as an element. A range without an upper bound matches nothing.
      i += 2;
    } else if (Value == entry->GetValue()) {
      return true;
    }
  }
  return false;
}

}  // namespace quil
