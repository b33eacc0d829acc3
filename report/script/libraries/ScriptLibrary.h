#pragma once
// What every script class library shares. A library is one unit with:
//
//  - a module class, `TFunctions` in the library's own namespace, derived
//    from TzkwRTTIModule: its constructor registers, in a fixed order,
//    constants, enumerations, types, classes with their members, and
//    functions into the script; its CallMethod, GetProp and SetProp answer
//    every call, property read and property write on them. A handler first
//    picks the class that registered the member (ClassType, compared with the
//    class infos the constructor kept), then the member's upper-case name
//    ("ADD", "ITEMS.GET", "ITEMS.SET"); what it does not know gives the
//    integer 0 and does nothing.
//  - a marker component class (TzkwClassesRTTI, TzkwGraphicsRTTI, ...),
//    published in the class registry by the start-up;
//  - a start-up and a shut-down function (zkwStartClassesRTTI, ...), called
//    explicitly, in the fixed order of zkwStartLibraries, which publish the
//    library's classes and add or remove its module class in the list every
//    script instantiates.
//
// The helpers below are the checks every handler makes: the instance is of
// the bound class, object arguments are alive (nil only where the member
// allows it), and what a handler creates for the script is adopted by it.
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Format.h"
#include "platform/ui/FmxObject.h"
#include "report/script/Script.h"
#include "report/script/ScriptItems.h"
#include "report/script/ScriptMessages.h"

namespace quil {

// The program's start-up: the built-in functions, then each library in its
// fixed place (base classes, graphics, forms and controls, the report's own
// classes, dialogs, INI files), so that every script made afterwards gets
// their modules in that order; ShowMessage goes to the UI's message box. The
// shut-down takes them out again.
void zkwStartLibraries();
void zkwStopLibraries();

// Adds a library's module to the list every script instantiates, once; the
// shut-down takes it out again (if the list still exists).
void zkwStartModule(TzkwRTTIModuleClass Module);
void zkwStopModule(TzkwRTTIModuleClass Module);

// The events a module registers its members with, answered by its
// CallMethod, GetProp and SetProp.
template <class M>
TzkwCallMethodNewEvent zkwCallHandler(M* Module) {
  return [Module](TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                  TzkwMethodHelper& Caller) { return Module->CallMethod(Instance, ClassType, MethodName, Caller); };
}
template <class M>
TzkwGetValueEvent zkwGetHandler(M* Module) {
  return [Module](TObject* Instance, const TClassInfo* ClassType, const std::string& PropName) {
    return Module->GetProp(Instance, ClassType, PropName);
  };
}
template <class M>
TzkwSetValueEvent zkwSetHandler(M* Module) {
  return [Module](TObject* Instance, const TClassInfo* ClassType, const std::string& PropName, const Variant& Value) {
    Module->SetProp(Instance, ClassType, PropName, Value);
  };
}

// "Object is nil or freed".
[[noreturn]] void zkwObjectNil();
// "Invalid class typecast".
[[noreturn]] void zkwInvalidCast();
// "Cannot free <class>: the script does not own it".
[[noreturn]] void zkwNotOwned(const TObject& Object);

// The object a handler was called on, as the bound class: nil or freed
// raises zkwObjectNil, another class the cast error (a script may cast any
// object to any class).
template <class T>
T& zkwInstance(TObject* Instance) {
  if (!Instance) zkwObjectNil();
  if (auto* typed = dynamic_cast<T*>(Instance)) return *typed;
  zkwInvalidCast();
}

// The object a script value holds, which may be nil (nullptr then); a
// freed object raises zkwObjectNil, another class the cast error.
template <class T>
T* zkwOptionalObject(const Variant& Value) {
  const ObjectRef ref = Value.AsObjectRef();
  if (ref.IsNil()) return nullptr;
  LiveObject* object = ref.Get();
  if (!object) zkwObjectNil();
  if (auto* typed = dynamic_cast<T*>(object)) return typed;
  zkwInvalidCast();
}

// An object a script value must hold.
template <class T>
T& zkwObject(const Variant& Value) {
  T* object = zkwOptionalObject<T>(Value);
  if (!object) zkwObjectNil();
  return *object;
}

// The same for the arguments of a call.
template <class T>
T* zkwOptionalObjectParam(TzkwMethodHelper& Caller, int Index) {
  return zkwOptionalObject<T>(Caller.GetVParam(Index));
}
template <class T>
T& zkwObjectParam(TzkwMethodHelper& Caller, int Index) {
  return zkwObject<T>(Caller.GetVParam(Index));
}

// Ownership through the UI object tree: a part put into a holder that frees
// it with itself passes to the holder; one taken out passes back to the
// script, as nothing else would free it. Controls, which a parent only lets
// go, stay with whoever made them.
void zkwHandOver(TzkwScript& Script, TObject* Part);
void zkwTakeBack(TzkwScript& Script, TObject* Part);

// The child a RemoveObject call names (parameter 0): an object (one that is
// no child of Parent names none) or, for an integer (nil too, which scripts
// hold as 0), a position (EListError outside the children). Both
// declarations of RemoveObject arrive under one name.
TFmxObject* zkwChildToRemove(const TFmxObject& Parent, TzkwMethodHelper& Caller);

// AddObject, InsertObject and RemoveObject of a script on Parent, with the
// ownership that goes with them; false (nothing done) for another member.
// Parent's own versions run (a list places items among its items).
template <class P>
bool zkwCallTreeMember(TzkwScript& Script, P& Parent, const std::string& MethodName, TzkwMethodHelper& Caller) {
  if (MethodName == "ADDOBJECT") {
    TFmxObject* added = zkwOptionalObjectParam<TFmxObject>(Caller, 0);
    Parent.AddObject(added);
    zkwHandOver(Script, added);
  } else if (MethodName == "INSERTOBJECT") {
    TFmxObject* inserted = zkwOptionalObjectParam<TFmxObject>(Caller, 1);
    Parent.InsertObject(Caller.GetVParam(0).AsInteger(), inserted);
    zkwHandOver(Script, inserted);
  } else if (MethodName == "REMOVEOBJECT") {
    if (TFmxObject* removed = zkwChildToRemove(Parent, Caller)) {
      Parent.RemoveObject(removed);
      zkwTakeBack(Script, removed);
    }
  } else {
    return false;
  }
  return true;
}

// An object made for the script (a clone, a record wrapper, a stream): the
// script frees it with itself unless a component owns it by then.
inline Variant zkwAdopted(TzkwScript& Script, TObject* Object) {
  Script.Adopt(Object);
  return Variant::FromObject(Object);
}

// A record result or a read of a record-valued property: a new wrapper
// holding a copy, owned by the script (W is TzkwRectF, TzkwPointF, ...).
template <class W, class R>
Variant zkwRecordResult(TzkwScript& Script, const R& Record) {
  return zkwAdopted(Script, new W(Record));
}

// A record argument: the record its wrapper holds, in place, so that a
// platform call can write into it (a var parameter).
template <class W>
auto& zkwRecordParam(TzkwMethodHelper& Caller, int Index) {
  return *zkwObjectParam<W>(Caller, Index).GetRectP();
}

}  // namespace quil
