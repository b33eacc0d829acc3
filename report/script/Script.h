#pragma once
// The script component: one script program with its source lines and
// language, the table of named items it can see (looked up through its
// parent scripts too), the compiled statement tree, the run flags and the
// last error. The compiler fills it, the statements run against it, the
// binding modules register into it.
//
// Scripts nest: every procedure owns a private child script, Evaluate makes a
// short-lived one, and a host may give a script a parent whose items it sees
// (the report's expression cache does).
//
// Untrusted scripts: a stop request (Terminate) may come from any thread; a
// step budget and a deadline can bound a run (off by default), and a
// recursion that would exhaust the stack ends in "Stack overflow". The last
// two raise exceptions that a script's own try-except does not consume. A
// text the script joins (an operator, Insert) may have at most 64 MiB; a
// larger one is refused as "Out of memory" before it is built.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Variant.h"
#include "report/script/ScriptHost.h"
#include "report/script/ScriptItems.h"

namespace quil {

namespace detail {
class TFlatBody;
}

class TzkwStatement;

using TzkwGetUnitEvent = std::function<void(TzkwScript& Sender, const std::string& UnitName, std::string& UnitText)>;
using TzkwRunLineEvent =
    std::function<void(TzkwScript& Sender, const std::string& UnitName, const std::string& SourcePos)>;

// A run stopped by its step budget or deadline, or by a recursion too deep
// for the stack. The host sees an Exception; try-except in the script lets it
// pass (finally parts still run).
class EzkwRunAbort : public Exception {
public:
  using Exception::Exception;
};
class EzkwExecutionLimit : public EzkwRunAbort {
public:
  using EzkwRunAbort::EzkwRunAbort;
};
class EzkwStackOverflow : public EzkwRunAbort {
public:
  using EzkwRunAbort::EzkwRunAbort;
};

class TzkwScript : public TComponent, public IzkwScriptHost {
public:
  explicit TzkwScript(TComponent* AOwner = nullptr);
  ~TzkwScript() override;

  // --- The item table -------------------------------------------------------------
  // Of several items of one name (any case) the one added last is found.
  // The script owns its items; Remove only detaches one (it must be there).
  void Add(std::string_view Name, TObject* Item);
  void Remove(TObject* Item);
  int Count() const { return static_cast<int>(FItems.size() + FAdded.size()); }
  TObject* Items(int Index) const;
  TzkwCustomVariable* Find(std::string_view Name) const;
  TzkwCustomVariable* FindLocal(std::string_view Name) const;
  TzkwClassVariable* FindClass(std::string_view Name) const;

  // --- Registration ---------------------------------------------------------------
  virtual TzkwClassVariable* AddClass(const TClassInfo* AClass, std::string_view Ancestor);
  virtual void AddConst(std::string_view Name, std::string_view TypeName, const Variant& Value);
  virtual void AddEnum(std::string_view TypeName, std::string_view Names);
  virtual void AddEnumSet(std::string_view TypeName, std::string_view Names);
  virtual void AddComponent(TComponent* Component);
  virtual void AddForm(TComponent* Form);
  virtual TzkwMethodHelper* AddMethod(std::string_view Syntax, TzkwCallMethodNewEvent CallEvent,
                                      std::string_view Category = {}, std::string_view Description = {});
  virtual TzkwMethodHelper* AddMethod(std::string_view Syntax, TzkwCallMethodEvent CallEvent,
                                      std::string_view Category = {}, std::string_view Description = {});
  virtual void AddObject(std::string_view Name, TObject* Object);
  virtual void AddVariable(std::string_view Name, std::string_view TypeName, const Variant& Value);
  virtual void AddType(std::string_view TypeName, TzkwVarType Typ);

  // Instantiates every registration module into the script (once).
  void AddRTTI();
  void ClearRTTI();
  // Everything but the registered library; the statements and the error.
  void Clear();
  // The items added under the tag, last first.
  void RemoveItems(TzkwOwnerTag Owner);
  void ClearItems(TzkwOwnerTag Owner);

  // --- Compiling and running ------------------------------------------------------
  // False with ErrorMsg, ErrorPos and ErrorUnit set; an unknown language
  // raises. Compiling adds to what is there: recompiling starts with Clear.
  bool Compile();
  void Execute();
  bool Run();
  void Terminate();
  bool GetILCode(TStream& Stream);
  bool SetILCode(TStream& Stream);

  // A procedure of the script by name, with its parameters taken from the
  // elements of an array (none when Params is no array). Null when there is
  // no such procedure.
  Variant CallFunction(std::string_view Name, const Variant& Params, bool SearchParents = false);
  // And the parameters' final values written back into the array.
  Variant CallFunction1(std::string_view Name, Variant& Params, bool SearchParents = false);
  Variant CallFunction2(TzkwProcVariable* Func, const Variant& Params);
  // The value of an expression, or the compile error's text with
  // EvaluteRiseError set.
  Variant Evaluate(std::string_view Expression);

  // --- Objects the script owns -------------------------------------------------------
  // What its constructors made and what bindings hand it as its own (clones,
  // record wrappers): freed with the script, unless a component owns them by
  // then or they were freed before.
  void Adopt(TObject* Object);
  bool Owns(const TObject* Object) const;
  // Forgets an object about to be freed by the script itself.
  void Disown(const TObject* Object);

  void AddCodeLine(std::string_view UnitName, std::string_view APos);
  bool IsExecutableLine(int ALine, std::string_view UnitName = {}) const;
  Variant Variables(std::string_view Name) const;
  void SetVariables(std::string_view Name, const Variant& Value);
  std::string ProgName() const;
  void SetProgName(std::string_view Value);
  // The line callback of the nearest script up the chain that has one.
  void RunLine(const std::string& UnitName, const std::string& SourcePos);

  // Bounds for a run started on this script or a child of it: statements
  // executed and wall-clock time. Zero means no bound (the default). A run
  // past its time ends at its next statement, loop test, text joined or call
  // into the host, however long its earlier ones took.
  uint64_t MaxSteps() const { return FMaxSteps; }
  void SetMaxSteps(uint64_t Value) { FMaxSteps = Value; }
  std::chrono::milliseconds MaxTime() const { return FMaxTime; }
  void SetMaxTime(std::chrono::milliseconds Value) { FMaxTime = Value; }

  // --- Properties -----------------------------------------------------------------
  TStringList& Lines() { return FLines; }
  void SetLines(const TStrings& Value) { FLines.Assign(Value); }
  TStringList& Macros() { return FMacros; }
  TStringList& IncludePathList() { return FIncludePath; }
  const std::string& SyntaxType() const { return FSyntaxType; }
  void SetSyntaxType(std::string_view Value) { FSyntaxType = Value; }
  TzkwStatement* Statement() const { return FStatement; }
  TzkwScript* Parent() const { return FParent; }
  void SetParent(TzkwScript* Value) { FParent = Value; }
  TzkwScript* ProgRunning() const { return FProgRunning; }
  void SetProgRunning(TzkwScript* Value) { FProgRunning = Value; }
  bool IsRunning() const { return FIsRunning; }
  void SetIsRunning(bool Value) { FIsRunning = Value; }
  bool EvaluteRiseError() const { return FEvaluteRiseError; }
  bool RTTIAdded() const { return FRTTIAdded; }
  // The position of the statement that started last.
  std::string LastSourcePos() const { return FLastSourcePos ? FLastSourcePos->Text() : std::string(); }
  // The main program found from here up (nullptr when none is marked).
  TzkwScript* FindMainProg() {
    int depth = 0;
    for (TzkwScript* s = this; s && depth < 10000; s = s->FParent, ++depth)
      if (s->MainProg) return s;
    return nullptr;
  }

  // --- IzkwScriptHost ---------------------------------------------------------------
  std::string ErrorMsg() const override { return FErrorMsg; }
  void SetErrorMsg(std::string_view Value) override { FErrorMsg = Value; }
  std::string ErrorPos() const override { return FErrorPos; }
  void SetErrorPos(std::string_view Value) override { FErrorPos = Value; }
  std::string ErrorUnit() const override { return FErrorUnit; }
  void SetErrorUnit(std::string_view Value) override { FErrorUnit = Value; }
  const TStrings& IncludePath() const override { return FIncludePath; }
  bool GetUnitText(std::string_view UnitName, std::string& UnitText) override;
  std::optional<TzkwItemInfo> FindItem(std::string_view Name) const override;

  // --- Flags and settings, read and written by the statements -------------------------
  TzkwOwnerTag AddedBy = nullptr;
  bool BreakCalled = false;
  bool ContinueCalled = false;
  // Set by exit and by Terminate (possibly from another thread).
  std::atomic<bool> ExitCalled{false};
  std::atomic<bool> Terminated{false};
  bool ExtendedCharset = false;
  bool MainProg = false;
  bool UseClassLateBinding = false;
  bool ClearLocalVars = false;
  TzkwGetUnitEvent OnGetILUnit;
  TzkwGetUnitEvent OnGetUnit;
  TzkwRunLineEvent OnRunLine;
  TzkwGetVariableValueEvent OnGetVarValue;
  TzkwSetVariableValueEvent OnSetVarValue;

private:
  friend class TzkwNewInstance;
  friend class TzkwProcVariable;
  friend class TzkwStatement;
  friend class detail::TFlatBody;
  friend class TzkwTryStmt;

  struct TEntry {
    std::string Key;  // the name in upper case
    TObject* Item;
  };

  size_t LowerBound(std::string_view Key) const;
  // The items added lately sorted into the table.
  void Settle() const;
  TzkwMethodHelper* AddMethodItem(TzkwMethodHelper* Item, std::string_view Category, std::string_view Description);
  static bool IsLibraryItem(TObject* Item);
  void FreeEntries(const std::function<bool(TObject*)>& Which);
  void ClearStatements();
  Variant CallProc(TzkwProcVariable* Proc, const Variant* Params, Variant* WriteBack);
  void FreeCreatedObjects();
  // Terminate's walk into the procedures' scripts.
  void TerminateTree(int Depth);

  // The table, sorted by key, of equal keys the newest first. The items
  // added since it was last walked by index wait apart in the order they
  // came, the newest of each key found through FAddedKeys, and join it all
  // at once: a run of additions (a report naming each of its objects)
  // costs no insertion into the middle of a long table each.
  mutable std::vector<TEntry> FItems;
  mutable std::vector<TEntry> FAdded;
  mutable std::unordered_map<std::string, size_t> FAddedKeys;
  // Taken by writers of the table and by Terminate's walk, which may come
  // from another thread.
  mutable std::mutex FItemsLock;
  TStringList FLines;
  TStringList FMacros;
  TStringList FIncludePath;
  std::string FSyntaxType = "PascalScript";
  TzkwStatement* FStatement = nullptr;
  TzkwScript* FParent = nullptr;
  TzkwScript* FProgRunning = nullptr;
  bool FIsRunning = false;
  bool FRTTIAdded = false;
  bool FEvaluteRiseError = false;
  std::string FErrorMsg, FErrorPos, FErrorUnit;
  // Counts the times the statement tree was cleared: what points into it
  // (a procedure's flat body) knows it is gone.
  uint64_t FStatementsVersion = 0;
  // Points into the statement tree, which the script owns; cleared with it.
  const TzkwSourcePos* FLastSourcePos = nullptr;
  std::string FProgName;
  // The name of the procedure whose body runs in this script, while it runs.
  const std::string* FRunningName = nullptr;
  std::map<std::string, std::set<std::string>> FUnitLines;  // by upper-case unit name
  uint64_t FMaxSteps = 0;
  std::chrono::milliseconds FMaxTime{0};
  // Objects the script adopted, in order, and the ids of those not disowned;
  // freed with the script when still alive and owned by no component. Dead
  // entries are dropped from the order now and then.
  std::vector<ObjectRef> FCreatedObjects;
  std::unordered_set<uint64_t> FOwnedIds;
  size_t FPrunedSize = 0;
};

}  // namespace quil
