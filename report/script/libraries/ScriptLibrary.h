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
// The checks every handler makes are those of every script module
// (ScriptModules.h); the ones below are about the UI object tree.
#include <string>

#include "foundation/runtime/Format.h"
#include "platform/ui/FmxObject.h"
#include "report/script/ScriptModules.h"

namespace quil {

// The program's start-up: the built-in functions, then each library in its
// fixed place (base classes, graphics, forms and controls, the report's own
// classes, dialogs, INI files), so that every script made afterwards gets
// their modules in that order; ShowMessage goes to the UI's message box. The
// shut-down takes them out again.
void zkwStartLibraries();
void zkwStopLibraries();

// The report's own classes live above the script libraries: the program's
// start-up, which sees both, hands over their start-up and shut-down before
// zkwStartLibraries runs, which calls them in their place (nothing there
// when none was set).
void zkwSetReportClassesLibrary(void (*Start)(), void (*Stop)());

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

}  // namespace quil
