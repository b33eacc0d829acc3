#pragma once
// Everything a script can name is an item: variables, constants, parameters,
// types, procedures, classes and the members of classes. Members forward
// reads, writes and calls either to the published properties of the object
// they are reached through (the property registry) or to callbacks that a
// registration module supplies; a class item is how a platform class becomes
// visible to scripts.
//
// Values are Variants; an object travels as a checked reference, and nil is
// the integer 0. A member reached through nil or a freed object raises
// "Object is nil or freed": no callback ever runs without its object.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/Object.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Variant.h"
#include "report/script/ScriptHost.h"

namespace quil {

class TzkwScript;
class TzkwParamItem;
class TzkwProcVariable;
class TzkwCustomEvent;
class TzkwMethodHelper;
class TzkwPropertyHelper;

// A source position, kept as numbers: line and column from 1. Its text is
// "line:column", empty for the unknown position (0:0).
struct TzkwSourcePos {
  int Line = 0;
  int Column = 0;

  TzkwSourcePos() = default;
  explicit TzkwSourcePos(std::string_view Text);
  std::string Text() const;
  bool operator==(const TzkwSourcePos&) const = default;
};

// The tag stamped into items to tell who added them: a report, a form, or
// the registration modules (zkwRTTIOwner).
using TzkwOwnerTag = const void*;
TzkwOwnerTag zkwRTTIOwner();

// The script's variable callbacks (also given to every variable it adds).
// A get callback that answers Null leaves the stored value as the result; a
// set callback that clears AAccept keeps the old value.
using TzkwGetVariableValueEvent =
    std::function<Variant(const std::string& VarName, TzkwVarType VarTyp, const Variant& OldValue)>;
using TzkwSetVariableValueEvent = std::function<void(const std::string& VarName, TzkwVarType VarTyp,
                                                     const Variant& OldValue, const Variant& NewValue, bool& AAccept)>;

// Member callbacks. The name is the member's upper-case name (".GET" or
// ".SET" appended for an indexed property); ClassType is the class the
// member was registered under; Instance is the object the chain reached, or
// nullptr for a global method.
using TzkwCallMethodEvent = std::function<Variant(TObject* Instance, const TClassInfo* ClassType,
                                                  const std::string& MethodName, Variant& Params)>;
using TzkwCallMethodNewEvent = std::function<Variant(TObject* Instance, const TClassInfo* ClassType,
                                                     const std::string& MethodName, TzkwMethodHelper& Caller)>;
using TzkwGetValueEvent =
    std::function<Variant(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName)>;
using TzkwSetValueEvent = std::function<void(TObject* Instance, const TClassInfo* ClassType,
                                             const std::string& PropName, const Variant& Value)>;
using TzkwGetValueNewEvent = std::function<Variant(TObject* Instance, const TClassInfo* ClassType,
                                                   const std::string& PropName, TzkwPropertyHelper& Caller)>;
using TzkwSetValueNewEvent =
    std::function<void(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName,
                       const Variant& Value, TzkwPropertyHelper& Caller)>;

// An ordered list of owned children: an item's parameters, a block's
// statements, a chain's links.
class TzkwItemList : public TObject {
public:
  TzkwItemList() = default;
  ~TzkwItemList() override;
  TzkwItemList(const TzkwItemList&) = delete;
  TzkwItemList& operator=(const TzkwItemList&) = delete;

  // Frees the children, the first one first.
  virtual void Clear();
  void Add(TzkwItemList* Item);
  // Detaches without freeing.
  void Remove(TzkwItemList* Item);
  int Count() const { return static_cast<int>(FItems.size()); }
  TzkwItemList* Child(int Index) const { return FItems[static_cast<size_t>(Index)]; }
  // Exchanges the children of the two lists.
  void SwapChildren(TzkwItemList& Other) { FItems.swap(Other.FItems); }

protected:
  std::vector<TzkwItemList*> FItems;
};

// The slots of a procedure's locals and parameters in the call of it that
// runs now, when that call runs inside another call of the same procedure
// (recursion). Null for the outermost call: its values live in the items
// themselves, where they stay between calls and where the compiler put the
// initial ones.
struct TzkwFrame {
  Variant* Values = nullptr;
};

class TzkwCustomVariable : public TzkwItemList {
public:
  TzkwCustomVariable(std::string_view AName, TzkwVarType ATyp, std::string_view ATypeName);

  virtual void SetValue(const Variant& Value);
  virtual Variant GetValue();
  // SetValue for a value the caller gives up.
  virtual void MoveValue(Variant&& Value) { SetValue(Value); }
  // Where the value is stored, when reading it runs nothing (no callback, no
  // call): readers may then use it in place. nullptr otherwise.
  virtual const Variant* Peek() const { return nullptr; }

  TzkwParamItem* Params(int Index) const;
  // The stored value, without callbacks: the running call's, for a local
  // or parameter of a procedure.
  Variant& PValue() { return FFrame && FFrame->Values ? FFrame->Values[FSlot] : FValue; }
  const Variant& PValue() const { return FFrame && FFrame->Values ? FFrame->Values[FSlot] : FValue; }
  // Makes the item slot Slot of a procedure's frames.
  void BindSlot(const TzkwFrame* Frame, int Slot) {
    FFrame = Frame;
    FSlot = Slot;
  }
  // The value of the outermost call (or of an item that is no local).
  Variant& OwnValue() { return FValue; }
  int GetNumberOfRequiredParams() const;
  // "Integer", "Boolean", "Extended", "Char", "String", the type name of a
  // class or enumeration, "Array", "Int64", else "Variant".
  std::string GetFullTypeName() const;

  TzkwOwnerTag AddedBy = nullptr;
  bool IsMacro = false;
  bool IsReadOnly = false;
  std::string Name;
  bool NeedResult = true;
  TzkwCustomVariable* RefItem = nullptr;
  std::string SourcePos;
  std::string SourceUnit;
  TzkwVarType Typ;
  std::string TypeName;
  std::string UppercaseName;
  TzkwGetVariableValueEvent OnGetVarValue;
  TzkwSetVariableValueEvent OnSetVarValue;

protected:
  // Stores the value and asks the set callback, which may refuse it.
  void StoreChecked(Variant&& Value) {
    if (OnSetVarValue)
      StoreAsked(std::move(Value));
    else
      PValue() = std::move(Value);
  }
  void StoreAsked(Variant&& Value);

  Variant FValue = Null();

private:
  const TzkwFrame* FFrame = nullptr;
  int FSlot = 0;
};

// A variable or a constant: values are converted to its kind when stored.
class TzkwVariable : public TzkwCustomVariable {
public:
  using TzkwCustomVariable::TzkwCustomVariable;
  void SetValue(const Variant& Value) override { MoveValue(Variant(Value)); }
  void MoveValue(Variant&& Value) override;
  Variant GetValue() override;
  const Variant* Peek() const override { return OnGetVarValue ? nullptr : &PValue(); }
};

// A variable of kind Char or String: its value is always text.
class TzkwStringVariable : public TzkwVariable {
public:
  using TzkwVariable::TzkwVariable;
  void SetValue(const Variant& Value) override { MoveValue(Variant(Value)); }
  void MoveValue(Variant&& Value) override;
  Variant GetValue() override;
};

// A type name and its kind.
class TzkwTypeVariable : public TzkwCustomVariable {
public:
  using TzkwCustomVariable::TzkwCustomVariable;
};

class TzkwParamItem : public TzkwCustomVariable {
public:
  TzkwParamItem(std::string_view AName, TzkwVarType ATyp, std::string_view ATypeName, bool AIsOptional,
                bool AIsVarParam);
  void MoveValue(Variant&& Value) override {
    if (!IsReadOnly) StoreChecked(std::move(Value));
  }
  const Variant* Peek() const override { return &PValue(); }

  Variant DefValue = Null();
  bool IsOptional;
  bool IsVarParam;
};

inline TzkwParamItem* TzkwCustomVariable::Params(int Index) const { return static_cast<TzkwParamItem*>(Child(Index)); }

// The base of expressions.
class TzkwCustomExpression : public TzkwCustomVariable {
public:
  using TzkwCustomVariable::TzkwCustomVariable;
};

// A class member. The chain sets ParentRef (the link before it),
// ParentValue (that link's value) and Prog just before it reads, writes or
// calls the member.
class TzkwCustomHelper : public TzkwCustomVariable {
public:
  using TzkwCustomVariable::TzkwCustomVariable;

  virtual bool IsAutoReference() { return false; }
  virtual void ClearInternalReferences() {}

  TzkwCustomVariable* ParentRef = nullptr;
  Variant ParentValue;
  TzkwScript* Prog = nullptr;

protected:
  // The object the chain reached: nullptr for a member called on its own
  // (a global method); "Object is nil or freed" when the link before it
  // holds nil, a freed object or an instance not yet constructed.
  TObject* Instance() const;
  // As Instance, but a member reached through a chain must have its object.
  TObject* RequiredInstance() const;
};

class TzkwPropertyHelper : public TzkwCustomHelper {
public:
  using TzkwCustomHelper::TzkwCustomHelper;
  void SetValue(const Variant& Value) override;
  Variant GetValue() override;

  const TClassInfo* ClassRef = nullptr;
  bool IsPublished = false;
  TzkwGetValueEvent OnGetValue;
  TzkwSetValueEvent OnSetValue;
  TzkwGetValueNewEvent OnGetValueNew;
  TzkwSetValueNewEvent OnSetValueNew;
};

class TzkwMethodHelper : public TzkwCustomHelper {
public:
  // Parses the declaration ("function Copy(s: String; i, n: Integer):
  // String", "macrofunction IIF(...)") against the script's types.
  TzkwMethodHelper(std::string_view Syntax, TzkwScript* Script);
  void SetValue(const Variant& Value) override;
  Variant GetValue() override;

  // For callbacks of the new style: the argument i (the value being
  // assigned when i is the number of parameters), and how a var parameter
  // is given back.
  const Variant& GetVParam(int Index) const;
  void SetVParam(int Index, const Variant& Value);

  std::string Category;
  const TClassInfo* ClassRef = nullptr;
  std::string Description;
  bool IndexMethod = false;
  TzkwCallMethodEvent OnCall;
  TzkwCallMethodNewEvent OnCallNew;
  // The value an indexed property is being assigned, during the callback.
  Variant AssignedValue = Null();
  std::string Syntax;
  Variant VarArray;
};

// A component owned by the object the chain reached, by name.
class TzkwComponentHelper : public TzkwCustomHelper {
public:
  using TzkwCustomHelper::TzkwCustomHelper;
  void SetValue(const Variant& Value) override;
  Variant GetValue() override;
};

// Makes the adapter that lets a platform event call a script procedure.
using TzkwEventClass = std::function<TzkwCustomEvent*(TObject* AObject, TzkwProcVariable* AHandler)>;

class TzkwEventHelper : public TzkwCustomHelper {
public:
  using TzkwCustomHelper::TzkwCustomHelper;
  // The empty text.
  Variant GetValue() override;
  // The name of a script procedure attaches it; "0" (nil) detaches.
  void SetValue(const Variant& Value) override;

  const TClassInfo* ClassRef = nullptr;
  TzkwEventClass Event;
};

// An element of an array variable (ParentRef), by one to three indices.
class TzkwArrayHelper : public TzkwCustomHelper {
public:
  // DimCount -1: three integer parameters, only the first required.
  TzkwArrayHelper(std::string_view AName, int DimCount, TzkwVarType ATyp, std::string_view ATypeName);
  void SetValue(const Variant& Value) override;
  Variant GetValue() override;

private:
  std::vector<int> Indices(const Variant& Array) const;

  int FDimCount;
};

// A character of the text in ParentValue, counted from 1.
class TzkwStringHelper : public TzkwCustomHelper {
public:
  TzkwStringHelper();
  void SetValue(const Variant& Value) override;
  Variant GetValue() override;
};

// An object of a class, made but not yet constructed: what a class item
// gives when it is not a typecast. Its constructor member consumes it with
// Construct, which makes an object of the class that was named (not the
// class that registered the constructor) through the class's factory.
class TzkwNewInstance final : public TObject {
public:
  TzkwNewInstance(const TClassInfo* AClass, TzkwScript* AScript) : ClassRef(AClass), Script(AScript) {}
  // A new object; the script frees it when it is freed itself, unless a
  // component owns the object by then.
  TObject* Construct();
  template <class T>
  T* Construct() {
    TObject* object = Construct();
    if (T* typed = dynamic_cast<T*>(object)) return typed;
    throw EInvalidCast("Invalid class typecast");
  }

  const TClassInfo* ClassRef;
  TzkwScript* Script;
};

class TzkwClassVariable : public TzkwCustomVariable {
public:
  // Registers the class's published properties as members, alphabetically,
  // events left out.
  TzkwClassVariable(const TClassInfo* AClass, std::string_view AAncestor);
  ~TzkwClassVariable() override;

  // A typecast's value, or a new instance to construct.
  Variant GetValue() override;

  TzkwMethodHelper* AddMethod(std::string_view Syntax, TzkwCallMethodEvent CallEvent);
  TzkwMethodHelper* AddMethod(std::string_view Syntax, TzkwCallMethodNewEvent CallEvent);
  // "constructor Create(AOwner: TComponent)" becomes the function Create
  // returning Constructor.
  TzkwMethodHelper* AddConstructor(std::string_view Syntax, TzkwCallMethodEvent CallEvent);
  TzkwMethodHelper* AddConstructor(std::string_view Syntax, TzkwCallMethodNewEvent CallEvent);
  // Read-only without a set callback.
  TzkwPropertyHelper* AddProperty(std::string_view Name, std::string_view TypeName, TzkwGetValueEvent GetEvent,
                                  TzkwSetValueEvent SetEvent = nullptr);
  TzkwPropertyHelper* AddPropertyEx(std::string_view Name, std::string_view TypeName, TzkwGetValueNewEvent GetEvent,
                                    TzkwSetValueNewEvent SetEvent = nullptr);
  // An indexed property: a method "function Name(p0: T0; p1: T1): Type"
  // whose assignments call it again with ".SET".
  TzkwMethodHelper* AddIndexProperty(std::string_view Name, std::string_view Params, std::string_view TypeName,
                                     TzkwCallMethodEvent CallEvent, bool AIsReadOnly = false);
  TzkwMethodHelper* AddIndexProperty(std::string_view Name, std::string_view Params, std::string_view TypeName,
                                     TzkwCallMethodNewEvent CallEvent, bool AIsReadOnly = false);
  TzkwMethodHelper* AddDefaultProperty(std::string_view Name, std::string_view Params, std::string_view TypeName,
                                       TzkwCallMethodEvent CallEvent, bool AIsReadOnly = false);
  TzkwMethodHelper* AddDefaultProperty(std::string_view Name, std::string_view Params, std::string_view TypeName,
                                       TzkwCallMethodNewEvent CallEvent, bool AIsReadOnly = false);
  TzkwEventHelper* AddEvent(std::string_view Name, TzkwEventClass Event);
  // The member for an owned component (found again, re-pointed, or new);
  // nullptr when another kind of member has that name.
  TzkwComponentHelper* AddComponent(TComponent* Component);
  // Own members first, then the ancestors'; component members only when
  // asked for.
  TzkwCustomHelper* Find(std::string_view Name, bool IncludeComponentHelpers = false);
  TzkwCustomHelper* GetMembers(int Index) const;
  int MembersCount() const { return Members.Count(); }

  std::string Ancestor;
  const TClassInfo* ClassRef;
  TzkwCustomHelper* DefProperty = nullptr;
  TzkwItemList Members;
  TzkwScript* Prog = nullptr;

private:
  void AddPublishedProperties();
  TzkwMethodHelper* Append(TzkwMethodHelper* Member);
  TzkwPropertyHelper* NewProperty(std::string_view AName, std::string_view ATypeName, bool AIsReadOnly);
  TzkwMethodHelper* Indexed(TzkwMethodHelper* Member, bool AIsReadOnly, bool AIsDefault);
  std::string IndexSyntax(std::string_view Name, std::string_view Params, std::string_view TypeName) const;

  TzkwNewInstance* FNewInstance = nullptr;
};

// The base of a binding library: its constructor registers types, classes,
// constants and methods into the script; its callbacks are its methods.
class TzkwRTTIModule : public TObject {
public:
  explicit TzkwRTTIModule(TzkwScript* AScript) : Script(AScript) {}

  TzkwScript* Script;
};

// How a module class is instantiated for a script.
using TzkwRTTIModuleClass = TzkwRTTIModule* (*)(TzkwScript* AScript);
template <class M>
TzkwRTTIModule* zkwModuleClass(TzkwScript* AScript) {
  return new M(AScript);
}

// The process-wide ordered list of module classes every script receives;
// nullptr once zkwFreeRTTIModules has run. The start-up adds the modules in
// their fixed order.
std::vector<TzkwRTTIModuleClass>* zkwRTTIModules();
void zkwAddRTTIModule(TzkwRTTIModuleClass Module);
// Skipped once the list is freed.
void zkwRemoveRTTIModule(TzkwRTTIModuleClass Module);
void zkwFreeRTTIModules();

// Character k (from 1) of a text, and the text with character k replaced by
// the first character of a value's text: the script's string indexing.
// EzkwRangeError outside 1..length; EConvertError for an empty value.
std::string zkwCharAt(const std::string& Text, const Variant& Index);
std::string zkwReplaceChar(const std::string& Text, const Variant& Index, const Variant& Value);

// The kind an item of a published property takes.
TzkwVarType zkwKindOfProperty(const TTypeInfo& Type, std::string& TypeName);

}  // namespace quil
