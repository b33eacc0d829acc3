#pragma once
// What every script module shares, Qt-free: its place in the list every
// script instantiates, the events it registers its members with, and the
// checks a handler makes: the instance is of the bound class, object
// arguments are alive (nil only where the member allows it), and what a
// handler creates for the script is adopted by it.
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "report/script/Script.h"
#include "report/script/ScriptItems.h"
#include "report/script/ScriptMessages.h"

namespace quil {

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
