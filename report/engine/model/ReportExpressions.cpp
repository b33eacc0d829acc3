// How the report evaluates the expressions of its templates: the direct
// lookup, the cache of compiled expressions, and the functions bound to the
// report's script for them.
#include <algorithm>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/Variables.h"
#include "report/script/ScriptDesignator.h"
#include "report/script/ScriptMessages.h"
#include "report/script/StackGuard.h"

namespace quil {

namespace {

// The system variables by their place in the report's list.
enum TSysVariable { svDate, svTime, svPage, svPageNo, svTotalPages, svTotalPagesNo, svLine, svLineNo, svCopyName };

// The function an expression is compiled into, in each language.
std::string FunctionSource(std::string_view Language, const std::string& Name, std::string_view Expression) {
  const std::string e(Expression);
  if (SameText(Language, "PascalScript"))
    return "function " + Name + ": Variant; begin Result := " + e + " end; begin end.";
  if (SameText(Language, "C++Script")) return "Variant " + Name + "() { return " + e + "; } {}";
  if (SameText(Language, "BasicScript")) return "function " + Name + "\r\nreturn " + e + "\r\nend function";
  if (SameText(Language, "JScript")) return "function " + Name + "() { return " + e + "; }";
  // Any other language gets the text as it stands; its compiler decides.
  return e;
}

// Script may be Of itself or one of its descendants.
bool Descends(const TzkwScript* Script, const TzkwScript* Of) {
  int depth = 0;
  for (const TzkwScript* s = Script; s && depth < 10000; s = s->Parent(), ++depth)
    if (s == Of) return true;
  return false;
}

// Restores a script's main-program flag whatever happens.
class TMainProgOff {
public:
  explicit TMainProgOff(TzkwScript* Script) : FScript(Script) {
    if (FScript) FScript->MainProg = false;
  }
  ~TMainProgOff() {
    if (FScript) FScript->MainProg = true;
  }
  TMainProgOff(const TMainProgOff&) = delete;
  TMainProgOff& operator=(const TMainProgOff&) = delete;

private:
  TzkwScript* FScript;
};

bool IsAggregate(std::string_view Name) {
  const std::string name = UpperCase(Trim(Name));
  return name == "SUM" || name == "MIN" || name == "MAX" || name == "AVG" || name == "COUNT";
}

// An expression in an error line, in quotes: at most 200 bytes of it, an
// ellipsis after them when it is longer.
std::string QuotedExpression(std::string_view Expression) {
  constexpr size_t kShown = 200;
  std::string text = TextExcerpt(Expression, kShown);
  if (Expression.size() > kShown) text += "...";
  return "'" + text + "'";
}

// An argument of a bound function; "" for one left out.
std::string MacroArgument(const Variant& Params, int Index) {
  if (!VarIsArray(Params) || Index > VarArrayHighBound(Params, 1)) return {};
  return VarToStr(VarArrayGet(Params, {Index}));
}

}  // namespace

// --- TqdzExpressionCache ---------------------------------------------------------

TqdzExpressionCache::TqdzExpressionCache(TzkwScript* AScript)
    : FMainScript(AScript), FScript(std::make_unique<TzkwScript>()) {
  FExpressions.SetSorted(true);
  FScript->ExtendedCharset = true;
}

TqdzExpressionCache::~TqdzExpressionCache() = default;

void TqdzExpressionCache::Clear() {
  FExpressions.Clear();
  FScript->Clear();
}

Variant TqdzExpressionCache::Calc(std::string_view Expression, std::string& ErrorMsg, TzkwScript* AScript) {
  ErrorMsg.clear();
  // A scope inside this cache's own functions would make the cache its own
  // parent: those run in the main script's scope.
  TzkwScript* scope = AScript && !Descends(AScript, FScript.get()) ? AScript : FMainScript;
  FScript->SetParent(scope);

  TzkwCustomVariable* function = nullptr;
  int index = -1;
  if (FExpressions.Find(Expression, index)) {
    function = static_cast<TzkwCustomVariable*>(FExpressions.Objects(index));
  } else {
    const std::string name = "qdy3f" + IntToStr(FExpressions.Count());
    FScript->SetSyntaxType(FScriptLanguage);
    FScript->Lines().SetText(FunctionSource(FScriptLanguage, name, Expression));
    const bool compiled = FScript->Compile();
    function = FScript->FindLocal(name);
    if (!compiled) {
      if (function) {
        FScript->Remove(function);
        delete function;
      }
      ErrorMsg = qdzResources().Get("clExprError") + " " + QuotedExpression(Expression) + ": " + FScript->ErrorMsg();
      return Null();
    }
    if (!function) {
      ErrorMsg = qdzResources().Get("clExprError") + " " + QuotedExpression(Expression);
      return Null();
    }
    FExpressions.AddObject(Expression, function);
  }

  TMainProgOff mainProgOff(FMainScript);
  ++FDepth;
  try {
    Variant result = function->GetValue();
    --FDepth;
    return result;
  } catch (const EqdzRunBroken&) {
    // The run ends, naming what was freed: no error line of the object's.
    --FDepth;
    throw;
  } catch (const EzkwRunAbort& e) {
    // A spent budget ends the outermost evaluation, not the one inside it
    // that happened to take the last step.
    if (--FDepth > 0) throw;
    ErrorMsg = e.Message();
  } catch (const Exception& e) {
    --FDepth;
    ErrorMsg = e.Message();
  } catch (...) {
    --FDepth;
    throw;
  }
  return Null();
}

// --- Calc and the direct lookup ------------------------------------------------------

Variant TqdzReport::Calc(std::string_view Expr, TzkwScript* AScript, bool FromScriptCalc) {
  Variant result;
  std::string error;
  ++FCalcDepth;
  // Back from the outermost evaluation, however it ends, the run may take
  // up what the script made.
  struct TLooksBack {
    const int& Depth;
    ~TLooksBack() {
      if (Depth == 0) qdzRunLooks();
    }
  } looksBack{FCalcDepth};
  try {
    // Variables whose values name other variables recurse here without the
    // interpreter, whose own guard would stop a recursion too deep.
    if (!StackRemains()) throw EzkwStackOverflow(zkwGetMessage(TzkwMessage::SStackOverflow));
    if (!DoGetValue(Expr, result)) result = FExpressionCache->Calc(Expr, error, AScript);
    // What the expression ran (the script's calls, the program's functions)
    // may have freed what the run uses: the script stopped, and so does
    // the run, before its caller goes on.
    CheckRunIntact();
    --FCalcDepth;
  } catch (const EqdzRunBroken&) {
    --FCalcDepth;
    throw;
  } catch (const EzkwRunAbort& e) {
    // Ends the outermost evaluation; only that one reports it.
    if (--FCalcDepth > 0) throw;
    result = Null();
    error = e.Message();
  } catch (...) {
    --FCalcDepth;
    throw;
  }
  if (error.empty()) return result;
  if (error == SZeroDivide && FEngineOptions->IgnoreDevByZero()) return result;
  if (FromScriptCalc) {
    error = qdzResources().Get("clErrorInExp") + error;
  } else {
    if (!FCurObject.empty()) error = FCurObject + ": " + error;
    FErrors.Add(error);
  }
  throw Exception(error);
}

void TqdzReport::GetDatasetAndField(std::string_view ComplexName, TqdzDataSet*& Dataset, std::string& Field) {
  Dataset = nullptr;
  Field.clear();
  const size_t at = ComplexName.find(".\"");
  if (at == std::string_view::npos) return;
  Dataset = GetDataset(ComplexName.substr(0, at));
  // The field ends before the closing quote; without one there is none.
  const size_t first = at + 2;
  if (ComplexName.size() > first && ComplexName.back() == '"')
    Field = ComplexName.substr(first, ComplexName.size() - 1 - first);
}

bool TqdzReport::DoGetValue(std::string_view Expr, Variant& Value) {
  Value = Null();
  const std::string expr(Expr);

  TqdzDataSet* dataSet = nullptr;
  std::string field;
  GetDatasetAndField(expr, dataSet, field);
  if (dataSet && !field.empty()) {
    Value = dataSet->GetValue(field);
    if (FEngineOptions->ConvertNulls() && VarIsNull(Value)) {
      switch (dataSet->GetFieldType(field)) {
        case fftNumeric:
          Value = Variant(0);
          break;
        case fftString:
          Value = Variant(std::string());
          break;
        case fftBoolean:
          Value = Variant(false);
          break;
      }
    }
    return true;
  }

  switch (FSysVariables.IndexOf(expr)) {
    case svDate:
      Value = Variant::FromDate(FEngine ? FEngine->StartDate : 0);
      return true;
    case svTime:
      Value = Variant::FromDate(FEngine ? FEngine->StartTime : 0);
      return true;
    case svPage:
      Value = Variant(FPreviewPages ? FPreviewPages->GetLogicalPageNo() : 0);
      return true;
    case svPageNo:
      Value = Variant(FPreviewPages ? FPreviewPages->CurPage + 1 : 1);
      return true;
    case svTotalPages:
      Value = Variant(FPreviewPages ? FPreviewPages->GetLogicalTotalPages() : 0);
      return true;
    case svTotalPagesNo:
      Value = Variant(FEngine ? FEngine->TotalPages : 0);
      return true;
    case svLine:
      Value = Variant(FEngine ? FEngine->CurLine : 0);
      return true;
    case svLineNo:
      Value = Variant(FEngine ? FEngine->CurLineThrough : 0);
      return true;
    case svCopyName:
      Value = qdzGlobalVariables().Variables("CopyName0");
      return true;
    default:
      break;
  }

  // The program's handlers: a run they freed something of stops as they
  // return, and a broken run calls them no more.
  Variant v;
  if (OnGetValue && !RunBroken()) {
    OnGetValue(expr, v);
    CheckRunIntact();
  }
  if (OnNewGetValue && !RunBroken()) {
    OnNewGetValue(this, expr, v);
    CheckRunIntact();
  }
  if (!VarIsEmpty(v)) {
    Value = v;
    return true;
  }

  if (const int index = FVariables->IndexOf(expr); index >= 0) {
    Value = VariableValue(expr, FVariables->Items(index)->Value());
    return true;
  }

  if (const int index = qdzGlobalVariables().IndexOf(expr); index >= 0) {
    Value = qdzGlobalVariables().Items(index)->Value();
    return true;
  }

  if (auto* item = dynamic_cast<TzkwVariable*>(FScript->FindLocal(expr))) {
    Value = item->GetValue();
    return true;
  }
  return false;
}

Variant TqdzReport::VariableValue(const std::string& Name, const Variant& Value) {
  // A value on one line is an expression; others are texts as they stand.
  if (!VarIsStr(Value) || Value.RawText().find_first_of("\r\n") != std::string::npos) return Value;
  const bool circular = std::any_of(FEvaluating.begin(), FEvaluating.end(),
                                    [&Name](const std::string& Open) { return AnsiSameText(Open, Name); });
  if (circular) {
    std::string error = "Circular reference in variable " + Name;
    if (!FCurObject.empty()) error = FCurObject + ": " + error;
    FErrors.Add(error);
    return Null();
  }
  FEvaluating.push_back(Name);
  try {
    Variant result = Calc(Value.RawText());
    FEvaluating.pop_back();
    return result;
  } catch (...) {
    FEvaluating.pop_back();
    throw;
  }
}

// --- The script's bindings -------------------------------------------------------

bool TqdzReport::PrepareScript() {
  FExpressionCache->Clear();
  FExpressionCache->SetScriptLanguage(FScriptLanguage);
  if (FEngine) FEngine->NotifyList().Clear();
  FScript->ClearItems(this);
  FLocalValue = nullptr;
  FSelfValue = nullptr;
  FScript->AddedBy = this;
  FScript->MainProg = true;
  try {
    const std::vector<TqdzComponent*> objects = GetAllObjects();
    for (TqdzComponent* object : objects) {
      object->SetIsDesigning(false);
      object->BeforeStartReport();
      if (!object->Name().empty()) FScript->AddObject(object->Name(), object);
    }
    FScript->AddObject("Report", this);
    FScript->AddObject("Engine", FEngine.get());
    FScript->AddObject("Outline", FPreviewPages ? FPreviewPages->Outline() : nullptr);
    FScript->AddVariable("Value", "Variant", Null());
    FScript->AddVariable("Self", "TqdzView", Null());
    auto bind = [this](auto Handler) {
      return [this, Handler](TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                             Variant& Params) { return (this->*Handler)(Instance, ClassType, MethodName, Params); };
    };
    FScript->AddMethod("function Get(Name: String): Variant", bind(&TqdzReport::GetScriptValue));
    FScript->AddMethod("procedure Set(Name: String; Value: Variant)", bind(&TqdzReport::SetScriptValue));
    FScript->AddMethod("macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant",
                       bind(&TqdzReport::CallMethod));
    for (const char* name : {"SUM", "AVG", "MIN", "MAX"})
      FScript->AddMethod(
          std::string("macrofunction ") + name + "(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant",
          bind(&TqdzReport::CallMethod));
    FScript->AddMethod("macrofunction COUNT(Band: Variant = 0; Flags: Integer = 0): Variant",
                       bind(&TqdzReport::CallMethod));
  } catch (...) {
    FScript->AddedBy = nullptr;
    throw;
  }
  FScript->AddedBy = nullptr;
  FLocalValue = FScript->FindLocal("Value");
  FSelfValue = FScript->FindLocal("Self");
  FScript->SetLines(FScriptText);
  FScript->SetSyntaxType(FScriptLanguage);
  return true;
}

Variant TqdzReport::LocalValue() const { return FLocalValue ? FLocalValue->GetValue() : Null(); }

void TqdzReport::SetLocalValue(const Variant& Value) {
  if (FLocalValue) FLocalValue->SetValue(Value);
}

TObject* TqdzReport::SelfValue() const {
  if (!FSelfValue) return nullptr;
  const Variant value = FSelfValue->GetValue();
  return VarIsObject(value) ? value.AsObject<TObject>() : nullptr;
}

void TqdzReport::SetSelfValue(TObject* Value) {
  if (FSelfValue) FSelfValue->SetValue(Variant::FromObject(Value));
}

Variant TqdzReport::GetScriptValue(TObject*, const TClassInfo*, const std::string&, Variant& Params) {
  const std::string name = MacroArgument(Params, 0);
  Variant value;
  if (DoGetValue(name, value)) return value;
  const size_t bracket = name.find('(');
  if (bracket != std::string::npos && IsAggregate(name.substr(0, bracket))) return Calc(name);
  FErrors.Add(qdzResources().Get("clUnknownVar") + " " + name);
  return Null();
}

Variant TqdzReport::SetScriptValue(TObject*, const TClassInfo*, const std::string&, Variant& Params) {
  FVariables->SetVariable(MacroArgument(Params, 0), VarArrayGet(Params, {1}));
  return Variant();
}

Variant TqdzReport::CallMethod(TObject*, const TClassInfo*, const std::string& MethodName, Variant& Params) {
  Variant result;
  if (MethodName == "IIF") {
    TzkwScript* running = FScript->ProgRunning();
    try {
      if (Calc(MacroArgument(Params, 0), running) == Variant(true))
        result = Calc(MacroArgument(Params, 1), running);
      else
        result = Calc(MacroArgument(Params, 2), running);
    } catch (const EzkwRunAbort&) {
      // A spent budget or a stop ends the whole evaluation, not one branch.
      throw;
    } catch (...) {
    }
  } else if (MethodName == "SUM" || MethodName == "AVG" || MethodName == "MIN" || MethodName == "MAX") {
    result = Aggregate(MethodName, Params, 1);
  } else if (MethodName == "COUNT") {
    result = Aggregate(MethodName, Params, 0);
  }
  return result;
}

Variant TqdzReport::Aggregate(const std::string& Name, Variant& Params, int First) {
  const std::string expression = First > 0 ? MacroArgument(Params, 0) : std::string();
  auto valueOf = [this](const std::string& Text) {
    const std::string text = Trim(Text);
    return text.empty() ? Variant(0) : Calc(text);
  };
  const Variant band = valueOf(MacroArgument(Params, First));
  const Variant flags = valueOf(MacroArgument(Params, First + 1));
  if (!FEngine) return Null();
  auto* bandObject = VarIsObject(band) ? band.AsObject<TqdzComponent>() : nullptr;
  return FEngine->GetAggregateValue(Name, expression, bandObject, flags.AsInteger());
}

}  // namespace quil
