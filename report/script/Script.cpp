/*
 * Keeps a script's table of named items, compiles source text into a statement tree, and runs that
 * tree or single procedures of it. Names are matched in upper case and looked up from this script
 * through its parents, so registration, compiling and Evaluate share one lookup. New items wait in
 * a pending list until an access by index, a removal or a bulk free sorts them into the table.
 * Compile goes from source to intermediate code to statements and judges success by the error
 * text, which must be empty before Run executes. A stop request sets flags here and in the scripts
 * of the procedures found in the table.
 */
#include "report/script/Script.h"

#include <algorithm>
#include <memory>

#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Utf8.h"
#include "report/script/ILParser.h"
#include "report/script/ScriptDesignator.h"
#include "report/script/ScriptMessages.h"
#include "report/script/ScriptStatements.h"
#include "report/script/ScriptTools.h"
#include "report/script/ScriptXML.h"
#include "report/script/detail/ScriptRun.h"

namespace quil {

namespace {

// The component's published properties, so that forms holding a script can
// be streamed like any other component.
const bool kScriptPublished = PublishedClass<TzkwScript>("TzkwScript", "TComponent")
                                  .Property(
                                      "Lines", [](const TzkwScript& s) { return &const_cast<TzkwScript&>(s).Lines(); },
                                      [](TzkwScript& s, TStringList* lines) {
                                        // A null list leaves the present lines as they are.
                                        if (lines) s.SetLines(*lines);
                                      })
                                  .Type(ClassType("TStringList"))
                                  .Property("SyntaxType", &TzkwScript::SyntaxType,
                                            [](TzkwScript& s, const std::string& value) { s.SetSyntaxType(value); })
                                  .Event("OnGetILUnit", &TzkwScript::OnGetILUnit, "TzkwGetUnitEvent")
                                  .Event("OnGetUnit", &TzkwScript::OnGetUnit, "TzkwGetUnitEvent")
                                  .Event("OnRunLine", &TzkwScript::OnRunLine, "TzkwRunLineEvent")
                                  .Event("OnGetVarValue", &TzkwScript::OnGetVarValue, "TzkwGetVariableValueEvent")
                                  .Event("OnSetVarValue", &TzkwScript::OnSetVarValue, "TzkwSetVariableValueEvent");

// How far up a parent chain any walk goes: chains are a few scripts long,
// and a host that made a cycle must not hang us.
constexpr int kMaxChain = 10000;

}  // namespace

TzkwScript::TzkwScript(TComponent* AOwner) : TComponent(AOwner) {
  FIncludePath.Add("");
  // The root statement lives as long as the script: ClearStatements empties it but does not
  // replace it, so Clear must run before it is deleted.
  FStatement = new TzkwStatement(this, "", "");
}

TzkwScript::~TzkwScript() {
  Clear();
  ClearRTTI();
  // Takes what the two calls above left, such as items carrying the library's tag while FRTTIAdded
  // is false.
  FreeEntries([](TObject*) { return true; });
  delete FStatement;
  FreeCreatedObjects();
}

// Frees the adopted objects that are still alive, still listed in FOwnedIds and not owned by a
// component. Both members are swapped into locals first, so a destructor that calls Adopt or
// Disown cannot disturb the loop.
void TzkwScript::FreeCreatedObjects() {
  std::vector<ObjectRef> created;
  created.swap(FCreatedObjects);
  std::unordered_set<uint64_t> owned;
  owned.swap(FOwnedIds);
  for (const ObjectRef& ref : created) {
    // The reference is resolved at its own turn, because deleting an earlier object may have freed
    // this one too. An object disowned and adopted again has two entries, and the second finds it
    // dead.
    TObject* object = ref.As<TObject>();
    if (!object || !owned.count(ref.Id())) continue;
    if (auto* component = dynamic_cast<TComponent*>(object); component && component->Owner()) continue;
    delete object;
  }
}

void TzkwScript::Adopt(TObject* Object) {
  if (!Object) return;
  const ObjectRef ref(Object);
  // An object already adopted is not listed twice.
  if (!FOwnedIds.insert(ref.Id()).second) return;
  // A script that makes and frees objects in a loop would otherwise keep an
  // entry for each: the dead ones go when the list has doubled.
  if (FCreatedObjects.size() >= 64 && FCreatedObjects.size() >= 2 * FPrunedSize) {
    std::erase_if(FCreatedObjects, [this](const ObjectRef& r) {
      if (r.IsAlive()) return false;
      // The id goes together with the entry, otherwise FOwnedIds would keep growing in such a
      // loop.
      FOwnedIds.erase(r.Id());
      return true;
    });
    // The survivors set the next threshold: with 100 left the next pruning comes at 200 entries,
    // with 10 left at 64.
    FPrunedSize = FCreatedObjects.size();
  }
  FCreatedObjects.push_back(ref);
}

bool TzkwScript::Owns(const TObject* Object) const { return Object && FOwnedIds.count(ObjectRef(Object).Id()) > 0; }

// Drops just the id. The entry stays in FCreatedObjects, where FreeCreatedObjects skips it for
// want of an id.
void TzkwScript::Disown(const TObject* Object) {
  if (Object) FOwnedIds.erase(ObjectRef(Object).Id());
}

// --- The item table -----------------------------------------------------------------------

size_t TzkwScript::LowerBound(std::string_view Key) const {
  // Key must already be in upper case. Among equal keys this lands on the first, which is the
  // newest.
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), Key,
                                   [](const TEntry& e, std::string_view k) { return e.Key < k; });
  return static_cast<size_t>(it - FItems.begin());
}

void TzkwScript::Add(std::string_view Name, TObject* Item) {
  // The tag in force now decides later whether ClearRTTI, Clear or RemoveItems frees the item.
  // Items that are not variables carry no tag.
  if (auto* variable = dynamic_cast<TzkwCustomVariable*>(Item)) variable->AddedBy = AddedBy;
  std::string key = AnsiUpperCase(Name);
  std::lock_guard lock(FItemsLock);
  // Points at the slot the next line fills, and must come before it because the key is moved away
  // there. A repeated name overwrites the index, so the newest wins.
  FAddedKeys[key] = FAdded.size();
  FAdded.push_back(TEntry{std::move(key), Item});
}

void TzkwScript::Settle() const {
  std::lock_guard lock(FItemsLock);
  if (FAdded.empty()) return;
  // Newest first among equal keys, and before the older ones of the table.
  std::reverse(FAdded.begin(), FAdded.end());
  const auto byKey = [](const TEntry& A, const TEntry& B) { return A.Key < B.Key; };
  std::stable_sort(FAdded.begin(), FAdded.end(), byKey);
  std::vector<TEntry> merged;
  merged.reserve(FItems.size() + FAdded.size());
  // On equal keys std::merge takes from the first range, so the added items must be that range.
  // With A1 in the table and A2, then A3 added, the reversal gives A3, A2 and the merge A3, A2,
  // A1.
  std::merge(std::make_move_iterator(FAdded.begin()), std::make_move_iterator(FAdded.end()),
             std::make_move_iterator(FItems.begin()), std::make_move_iterator(FItems.end()), std::back_inserter(merged),
             byKey);
  FItems.swap(merged);
  FAdded.clear();
  // The map holds indexes into FAdded, so the two must be emptied together.
  FAddedKeys.clear();
}

// Detaches the item without freeing it; the caller must take care of it from here on. If the same
// pointer was added under several names, one entry goes per call.
void TzkwScript::Remove(TObject* Item) {
  Settle();
  std::lock_guard lock(FItemsLock);
  const auto it = std::find_if(FItems.begin(), FItems.end(), [Item](const TEntry& e) { return e.Item == Item; });
  if (it == FItems.end()) throw EListError("Item not found in the script");
  FItems.erase(it);
}

// The index follows key order, not the order of addition, so adding an item can shift the others.
// Count covers the pending items too and is the same before and after Settle.
TObject* TzkwScript::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  Settle();
  return FItems[static_cast<size_t>(Index)].Item;
}

// Pending items are newer than those of the table, so they are asked first. The newest entry of a
// name decides alone: if it is no variable the result is null, even when an older variable has the
// same name.
TzkwCustomVariable* TzkwScript::FindLocal(std::string_view Name) const {
  const std::string key = AnsiUpperCase(Name);
  if (const auto added = FAddedKeys.find(key); added != FAddedKeys.end())
    return dynamic_cast<TzkwCustomVariable*>(FAdded[added->second].Item);
  const size_t at = LowerBound(key);
  if (at < FItems.size() && FItems[at].Key == key) return dynamic_cast<TzkwCustomVariable*>(FItems[at].Item);
  return nullptr;
}

// The nearest script wins, so a local item hides one of the same name in a parent.
TzkwCustomVariable* TzkwScript::Find(std::string_view Name) const {
  int depth = 0;
  for (const TzkwScript* s = this; s && depth < kMaxChain; s = s->FParent, ++depth)
    if (TzkwCustomVariable* item = s->FindLocal(Name)) return item;
  return nullptr;
}

TzkwClassVariable* TzkwScript::FindClass(std::string_view Name) const {
  return dynamic_cast<TzkwClassVariable*>(Find(Name));
}

bool TzkwScript::IsLibraryItem(TObject* Item) {
  if (dynamic_cast<TzkwRTTIModule*>(Item)) return true;
  auto* variable = dynamic_cast<TzkwCustomVariable*>(Item);
  return variable && variable->AddedBy == zkwRTTIOwner();
}

// Which runs with FItemsLock held, and the mutex is not recursive, so it must not call anything of
// this script that takes the lock.
void TzkwScript::FreeEntries(const std::function<bool(TObject*)>& Which) {
  Settle();
  std::vector<TObject*> doomed;
  {
    std::lock_guard lock(FItemsLock);
    std::vector<TEntry> kept;
    kept.reserve(FItems.size());
    for (TEntry& entry : FItems) {
      if (Which(entry.Item))
        doomed.push_back(entry.Item);
      else
        kept.push_back(std::move(entry));
    }
    FItems.swap(kept);
  }
  // Deleting starts after the table has been swapped and the lock released, so a destructor that
  // looks into this script meets neither a dead entry nor a held lock. The order is that of the
  // table reversed, by descending key.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) delete *it;
}

// --- Registration ------------------------------------------------------------------------------

TzkwClassVariable* TzkwScript::AddClass(const TClassInfo* AClass, std::string_view Ancestor) {
  if (!AClass) throw EArgumentException("A script class needs a published class");
  // A name known here or in a parent gives nullptr, not the existing item, so callers must check
  // the result.
  if (Find(AClass->ClassName())) return nullptr;
  auto* item = new TzkwClassVariable(AClass, Ancestor);
  item->Prog = this;
  Add(AClass->ClassName(), item);
  // The default property is copied once, so the ancestor has to be registered first. The new item
  // is already in the table and would find itself if Ancestor were its own name.
  if (TzkwClassVariable* ancestor = FindClass(Ancestor); ancestor && ancestor != item)
    item->DefProperty = ancestor->DefProperty;
  return item;
}

void TzkwScript::AddConst(std::string_view Name, std::string_view TypeName, const Variant& Value) {
  if (Find(Name)) return;
  // The unique_ptr frees the item if the type lookup or SetValue throws; after release the table
  // owns it.
  auto item = std::make_unique<TzkwVariable>(Name, StrToVarType(TypeName, *this), TypeName);
  item->SetValue(Value);
  item->IsReadOnly = true;
  Add(Name, item.release());
}

namespace {

// Splits at commas and trims each part. The loop also runs with start equal to the size, so an
// empty text gives one empty name and a trailing comma a last empty one. For "a, b" start goes 0,
// 2, 5 and the result is "a" and "b".
std::vector<std::string> SplitNames(std::string_view Names) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= Names.size()) {
    size_t comma = Names.find(',', start);
    if (comma == std::string_view::npos) comma = Names.size();
    names.push_back(Trim(Names.substr(start, comma - start)));
    start = comma + 1;
  }
  return names;
}

}  // namespace

// Names count up from 0, so "a,b,c" become 0, 1 and 2. There is no Find check as in AddConst:
// registering a name again hides the earlier item.
void TzkwScript::AddEnum(std::string_view TypeName, std::string_view Names) {
  Add(TypeName, new TzkwVariable(TypeName, fvtEnum, TypeName));
  int ordinal = 0;
  for (const std::string& name : SplitNames(Names)) {
    auto* item = new TzkwVariable(name, fvtEnum, TypeName);
    item->SetValue(Variant(ordinal++));
    item->IsReadOnly = true;
    Add(name, item);
  }
}

void TzkwScript::AddEnumSet(std::string_view TypeName, std::string_view Names) {
  Add(TypeName, new TzkwVariable(TypeName, fvtEnum, TypeName));
  int bit = 0;
  for (const std::string& name : SplitNames(Names)) {
    auto* item = new TzkwVariable(name, fvtEnum, TypeName);
    // Each name gets its own bit, 1, 2, 4 and so on, so that values can be combined. The 31st name
    // has 1 << 30; names after it get 0, since the next shift would reach the sign bit of an int.
    item->SetValue(Variant(bit < 31 ? 1 << bit : 0));
    ++bit;
    item->IsReadOnly = true;
    Add(name, item);
  }
}

// Makes the component known by its name and its children known through its class. An unknown class
// is registered here just for published forms and data modules; for others the children are
// skipped and the variable alone is added.
void TzkwScript::AddComponent(TComponent* Component) {
  if (!Component) return;
  TzkwClassVariable* item = FindClass(Component->ClassName());
  if (!item) {
    const TClassInfo* info = FindClassInfo(Component->ClassName());
    if (info && info->InheritsFrom("TForm"))
      item = AddClass(info, "TForm");
    else if (info && info->InheritsFrom("TDataModule"))
      item = AddClass(info, "TDataModule");
  }
  if (item)
    for (int i = 0; i < Component->ComponentCount(); ++i) item->AddComponent(Component->Components(i));
  AddObject(Component->Name(), Component);
}

void TzkwScript::AddForm(TComponent* Form) { AddComponent(Form); }

TzkwMethodHelper* TzkwScript::AddMethodItem(TzkwMethodHelper* Item, std::string_view Category,
                                            std::string_view Description) {
  Item->Category = Category;
  Item->Description = Description.empty() ? Item->Name : std::string(Description);
  Add(Item->Name, Item);
  return Item;
}

TzkwMethodHelper* TzkwScript::AddMethod(std::string_view Syntax, TzkwCallMethodNewEvent CallEvent,
                                        std::string_view Category, std::string_view Description) {
  auto* item = new TzkwMethodHelper(Syntax, this);
  item->OnCallNew = std::move(CallEvent);
  return AddMethodItem(item, Category, Description);
}

TzkwMethodHelper* TzkwScript::AddMethod(std::string_view Syntax, TzkwCallMethodEvent CallEvent,
                                        std::string_view Category, std::string_view Description) {
  auto* item = new TzkwMethodHelper(Syntax, this);
  item->OnCall = std::move(CallEvent);
  return AddMethodItem(item, Category, Description);
}

void TzkwScript::AddObject(std::string_view Name, TObject* Object) {
  // A null object still gets a variable, of type TObject with value 0, so scripts naming it can
  // compile.
  AddVariable(Name, Object ? Object->ClassName() : std::string("TObject"),
              Object ? Variant::FromObject(Object) : Variant(0));
}

void TzkwScript::AddVariable(std::string_view Name, std::string_view TypeName, const Variant& Value) {
  // A name already visible, here or in a parent, keeps its item and value; SetVariables is the way
  // to change it.
  if (Find(Name)) return;
  auto item = std::make_unique<TzkwVariable>(Name, StrToVarType(TypeName, *this), TypeName);
  item->SetValue(Value);
  // The callbacks are taken as they are now, so the host should set them on the script before
  // adding variables.
  item->OnGetVarValue = OnGetVarValue;
  item->OnSetVarValue = OnSetVarValue;
  Add(Name, item.release());
}

void TzkwScript::AddType(std::string_view TypeName, TzkwVarType Typ) {
  if (Find(TypeName)) return;
  Add(TypeName, new TzkwTypeVariable(TypeName, Typ, TypeName));
}

void TzkwScript::AddRTTI() {
  if (FRTTIAdded) return;
  // While this tag is set, Add stamps it on the variables the modules register, which is how
  // IsLibraryItem recognises them.
  AddedBy = zkwRTTIOwner();
  try {
    if (const std::vector<TzkwRTTIModuleClass>* modules = zkwRTTIModules()) {
      // Works on a copy, so a module that changes the registered list while being constructed does
      // not upset the loop.
      const std::vector<TzkwRTTIModuleClass> classes = *modules;
      // The constructor receives the script and can register its items at once; the module itself
      // is then stored under an empty name for the script to own.
      for (TzkwRTTIModuleClass moduleClass : classes) Add("", moduleClass(this));
    }
  } catch (...) {
    AddedBy = nullptr;
    // Set on failure too, so that ClearRTTI can free what was registered before the exception.
    // Until then another AddRTTI does nothing.
    FRTTIAdded = true;
    throw;
  }
  AddedBy = nullptr;
  FRTTIAdded = true;
}

void TzkwScript::ClearRTTI() {
  if (!FRTTIAdded) return;
  FreeEntries(IsLibraryItem);
  FRTTIAdded = false;
}

void TzkwScript::ClearStatements() {
  // The position points into the tree and must be dropped before the tree is. The version step
  // tells holders of other pointers into it that they are stale.
  FLastSourcePos = nullptr;
  ++FStatementsVersion;
  FStatement->Clear();
  FUnitLines.clear();
}

void TzkwScript::Clear() {
  FreeEntries([](TObject* item) { return !IsLibraryItem(item); });
  ClearStatements();
  FErrorPos.clear();
  FErrorMsg.clear();
  FErrorUnit.clear();
}

// A null tag matches the variables added without one. Items that are no variables, such as the
// library modules, are left alone.
void TzkwScript::RemoveItems(TzkwOwnerTag Owner) {
  FreeEntries([Owner](TObject* item) {
    auto* variable = dynamic_cast<TzkwCustomVariable*>(item);
    return variable && variable->AddedBy == Owner;
  });
}

void TzkwScript::ClearItems(TzkwOwnerTag Owner) {
  RemoveItems(Owner);
  ClearStatements();
}

// --- Compiling and running ------------------------------------------------------------------------

bool TzkwScript::Compile() {
  // An old message must go first, because an empty FErrorMsg is what counts as success below.
  FErrorMsg.clear();
  {
    TzkwILParser parser(*this);
    parser.SelectLanguage(FSyntaxType);
    if (parser.MakeILScript(FLines.Text())) parser.ParseILScript();
  }
  if (!FErrorMsg.empty()) return false;
  // The position is reset just on success, so after a failure it remains for the host to read.
  FErrorPos.clear();
  return true;
}

// Does the first half of Compile: the source becomes intermediate code, which is written out
// instead of parsed into statements. Nothing is written when that step fails.
bool TzkwScript::GetILCode(TStream& Stream) {
  FErrorMsg.clear();
  TzkwILParser parser(*this);
  parser.SelectLanguage(FSyntaxType);
  if (parser.MakeILScript(FLines.Text())) parser.ILScript().SaveToStream(Stream);
  if (!FErrorMsg.empty()) return false;
  FErrorPos.clear();
  return true;
}

// Does the second half of Compile, with the intermediate code read from the stream instead of made
// from Lines. Malformed XML becomes an ErrorMsg with an empty position and a false result; other
// exceptions pass through.
bool TzkwScript::SetILCode(TStream& Stream) {
  FErrorMsg.clear();
  {
    TzkwILParser parser(*this);
    parser.SelectLanguage(FSyntaxType);
    bool loaded = true;
    try {
      parser.ILScript().LoadFromStream(Stream);
    } catch (const EzkwXMLError& e) {
      FErrorMsg = e.Message();
      FErrorPos.clear();
      loaded = false;
    }
    if (loaded) parser.ParseILScript();
  }
  if (!FErrorMsg.empty()) return false;
  FErrorPos.clear();
  return true;
}

void TzkwScript::Execute() {
  // A stop flag left from before the run is cleared here, so Terminate has to come after Execute
  // has begun to have its flags seen.
  ExitCalled = false;
  Terminated = false;
  FIsRunning = true;
  // Stays set after the run, unlike the other flags, so FindMainProg still finds this script.
  MainProg = true;
  auto reset = [this] {
    ExitCalled = false;
    Terminated = false;
    FIsRunning = false;
  };
  try {
    // The scope ends with the try block, on both paths before the flags are reset.
    detail::TRunScope run(this);
    FStatement->Execute();
  } catch (...) {
    reset();
    throw;
  }
  reset();
}

// The result tells whether the script compiled; exceptions from the run reach the caller.
bool TzkwScript::Run() {
  const bool compiled = Compile();
  if (compiled) Execute();
  return compiled;
}

void TzkwScript::Terminate() {
  Terminated = true;
  ExitCalled = true;
  TerminateTree(0);
  detail::RequestStop(this);
}

void TzkwScript::TerminateTree(int Depth) {
  if (Depth > kMaxChain) return;
  // Keeps the owning thread from sorting or freeing entries during the walk. The lock is held
  // while descending, and each nested script takes its own.
  std::lock_guard lock(FItemsLock);
  // Both lists are walked because a procedure may still be pending.
  for (const std::vector<TEntry>* entries : {&FItems, &FAdded})
    for (const TEntry& entry : *entries) {
      auto* proc = dynamic_cast<TzkwProcVariable*>(entry.Item);
      if (!proc) continue;
      // A procedure runs against the flags of its own script, so setting those of the outer one
      // would not end its body.
      proc->Prog->ExitCalled = true;
      proc->Prog->Terminated = true;
      proc->Prog->TerminateTree(Depth + 1);
    }
}

// Shared by the CallFunction variants: sets the parameters, runs the body through GetValue and, if
// asked, copies the parameters back.
Variant TzkwScript::CallProc(TzkwProcVariable* Proc, const Variant* Params, Variant* WriteBack) {
  // The procedure may be in the middle of a call, for instance when a host callback calls it
  // again. It then needs a frame of its own, which both exits below leave.
  const bool running = Proc->Executing;
  const int mark = running ? Proc->EnterFrame() : -1;
  try {
    int low = 0, count = 0;
    if (Params && VarIsArray(*Params)) {
      low = VarArrayLowBound(*Params, 1);
      // The array may start at any index: bounds 1 to 3 give low 1 and count 3, and element 1 goes
      // to parameter 0. A longer array than the parameter list raises; a shorter one sets just the
      // first parameters.
      count = VarArrayHighBound(*Params, 1) - low + 1;
      if (count > Proc->Count()) throw EArgumentException(zkwGetMessage(TzkwMessage::STooManyParams));
      for (int i = 0; i < count; ++i) Proc->Params(i)->SetValue(VarArrayGet(*Params, {low + i}));
    }
    Variant result = Proc->GetValue();
    // Must come after GetValue, which runs the body, and before LeaveFrame, while the parameters
    // still belong to this call.
    if (WriteBack)
      for (int i = 0; i < count; ++i) VarArrayPut(*WriteBack, Proc->Params(i)->PValue(), {low + i});
    if (running) Proc->LeaveFrame(mark, true, nullptr);
    return result;
  } catch (...) {
    if (running) Proc->LeaveFrame(mark, true, nullptr);
    throw;
  }
}

Variant TzkwScript::CallFunction(std::string_view Name, const Variant& Params, bool SearchParents) {
  auto* proc = dynamic_cast<TzkwProcVariable*>(SearchParents ? Find(Name) : FindLocal(Name));
  // An unknown name and a name that is no procedure both give Null, which a caller cannot tell
  // from a procedure returning Null.
  if (!proc) return Null();
  return CallProc(proc, &Params, nullptr);
}

Variant TzkwScript::CallFunction1(std::string_view Name, Variant& Params, bool SearchParents) {
  auto* proc = dynamic_cast<TzkwProcVariable*>(SearchParents ? Find(Name) : FindLocal(Name));
  if (!proc) return Null();
  // The same array serves as input and output; that works because it has been read in full before
  // anything is written back.
  return CallProc(proc, &Params, &Params);
}

Variant TzkwScript::CallFunction2(TzkwProcVariable* Func, const Variant& Params) {
  if (!Func) return Null();
  return CallProc(Func, &Params, nullptr);
}

namespace {

// Wraps the expression in a function that Evaluate can call by its fixed name. In PascalScript "a
// + 1" becomes "function zkwEvaluateFUNC: Variant; begin Result := a + 1 end; begin end." The
// language is compared without regard to case, and for an unlisted one the text is returned
// unwrapped.
std::string EvaluateSource(std::string_view Language, std::string_view E) {
  const std::string e(E);
  if (SameText(Language, "PascalScript"))
    return "function zkwEvaluateFUNC: Variant; begin Result := " + e + " end; begin end.";
  if (SameText(Language, "C++Script")) return "Variant zkwEvaluateFUNC() { return " + e + "; } {}";
  if (SameText(Language, "BasicScript")) return "function zkwEvaluateFUNC\r\nreturn " + e + "\r\nend function";
  if (SameText(Language, "JScript")) return "function zkwEvaluateFUNC() { return (" + e + "); }";
  return e;
}

}  // namespace

Variant TzkwScript::Evaluate(std::string_view Expression) {
  FEvaluteRiseError = false;
  Variant result = Null();
  // During a procedure its own script is the context, so the expression sees local variables as
  // well as the outer ones.
  TzkwScript* context = FProgRunning ? FProgRunning : this;
  auto child = std::make_unique<TzkwScript>(nullptr);
  // RunLine climbs from the child through its parents, so this script's line callback is taken
  // away while the expression runs. Both exits put it back.
  TzkwRunLineEvent runLine = std::move(OnRunLine);
  OnRunLine = nullptr;
  try {
    // The library is needed in the child just when the context has not registered it itself. This
    // precedes setting FParent, since afterwards AddClass and AddConst would skip names visible in
    // the parents.
    if (!context->FRTTIAdded) child->AddRTTI();
    child->FParent = context;
    child->OnGetVarValue = context->OnGetVarValue;
    child->OnSetVarValue = context->OnSetVarValue;
    child->FSyntaxType = FSyntaxType;
    child->FLines.SetText(EvaluateSource(FSyntaxType, Expression));
    if (child->Compile()) {
      if (auto* func = dynamic_cast<TzkwProcVariable*>(child->FindLocal("zkwEvaluateFUNC"))) result = func->GetValue();
    } else {
      // A compile error comes back as the value, and the flag is what tells it from a string
      // result. Exceptions while running leave the flag false and go to the caller.
      result = Variant(child->FErrorMsg);
      FEvaluteRiseError = true;
    }
  } catch (...) {
    child.reset();
    OnRunLine = std::move(runLine);
    throw;
  }
  // The child goes while the callback is still detached, and before control returns to code that
  // could change its parent.
  child.reset();
  OnRunLine = std::move(runLine);
  return result;
}

// --- Lines, variables, callbacks -------------------------------------------------------------------

void TzkwScript::AddCodeLine(std::string_view UnitName, std::string_view APos) {
  // Keeps the part before the colon, so "12:5" is stored as "12"; a position without a colon is
  // kept whole. The set absorbs several statements on one line.
  FUnitLines[AnsiUpperCase(UnitName)].insert(std::string(APos.substr(0, APos.find(':'))));
}

bool TzkwScript::IsExecutableLine(int ALine, std::string_view UnitName) const {
  const auto it = FUnitLines.find(AnsiUpperCase(UnitName));
  return it != FUnitLines.end() && it->second.count(IntToStr(ALine)) > 0;
}

Variant TzkwScript::Variables(std::string_view Name) const {
  TzkwCustomVariable* item = Find(Name);
  return item ? item->GetValue() : Null();
}

// A known item is changed where it lives, possibly in a parent; an unknown name becomes a new
// Variant variable in this script.
void TzkwScript::SetVariables(std::string_view Name, const Variant& Value) {
  if (TzkwCustomVariable* item = Find(Name))
    item->SetValue(Value);
  else
    AddVariable(Name, "Variant", Value);
}

std::string TzkwScript::ProgName() const {
  const TzkwScript* s = FProgRunning ? FProgRunning : this;
  // While a procedure's body runs in that script, its name takes precedence over the stored one.
  return s->FRunningName ? *s->FRunningName : s->FProgName;
}

void TzkwScript::SetProgName(std::string_view Value) {
  TzkwScript* s = FProgRunning ? FProgRunning : this;
  s->FProgName = Value;
  // Without this the running procedure's name would go on hiding the new one.
  s->FRunningName = nullptr;
}

void TzkwScript::RunLine(const std::string& UnitName, const std::string& SourcePos) {
  int depth = 0;
  for (TzkwScript* s = this; s && depth < kMaxChain; s = s->FParent, ++depth) {
    if (s->OnRunLine) {
      // The sender is the script where the line runs, not the one holding the callback. The walk
      // stops here, so callbacks further up are not called.
      s->OnRunLine(*this, UnitName, SourcePos);
      return;
    }
  }
}

bool TzkwScript::GetUnitText(std::string_view UnitName, std::string& UnitText) {
  if (!OnGetUnit) return false;
  OnGetUnit(*this, std::string(UnitName), UnitText);
  // True means that a handler was asked, not that it found the unit; without one UnitText is left
  // untouched.
  return true;
}

// Describes the item by values, so the compiler needs no access to the item itself. Nothing found
// gives an empty optional.
std::optional<TzkwItemInfo> TzkwScript::FindItem(std::string_view Name) const {
  TzkwCustomVariable* item = Find(Name);
  if (!item) return std::nullopt;
  TzkwItemInfo info;
  info.Typ = item->Typ;
  info.TypeName = item->TypeName;
  info.Value = item->PValue();
  if (auto* cls = dynamic_cast<TzkwClassVariable*>(item)) {
    for (TzkwClassVariable* c = cls; c && info.ClassAncestry.size() < 1000;) {
      // A repeated name ends the walk, so class A with ancestor B, whose ancestor is A again,
      // gives A, B instead of looping.
      if (std::find(info.ClassAncestry.begin(), info.ClassAncestry.end(), c->Name) != info.ClassAncestry.end()) break;
      info.ClassAncestry.push_back(c->Name);
      // The ancestor is looked up from the script that registered the class, which need not be
      // this one. An ancestor that is not registered ends the list.
      c = c->Ancestor.empty() ? nullptr : c->Prog->FindClass(c->Ancestor);
    }
  }
  return info;
}

}  // namespace quil
