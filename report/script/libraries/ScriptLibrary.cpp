#include "report/script/libraries/ScriptLibrary.h"

#include <algorithm>
#include <vector>

#include "platform/ui/Dialogs.h"
#include "platform/ui/FmxObject.h"
#include "platform/ui/Graphics.h"
#include "report/script/SysFunctions.h"
#include "report/script/libraries/ClassesRTTI.h"
#include "report/script/libraries/DialogsRTTI.h"
#include "report/script/libraries/FormsRTTI.h"
#include "report/script/libraries/GraphicsRTTI.h"
#include "report/script/libraries/IniRTTI.h"

namespace quil {

void zkwStartLibraries() {
  zkwSetShowMessageHook([](const std::string& Text) { ShowMessage(Text); });
  zkwAddSysFunctions();
  zkwStartClassesRTTI();
  UseQtBitmaps();
  zkwStartGraphicsRTTI();
  zkwStartFormsRTTI();
  zkwStartDialogsRTTI();
  zkwStartIniRTTI();
}

void zkwStopLibraries() {
  zkwStopIniRTTI();
  zkwStopDialogsRTTI();
  zkwStopFormsRTTI();
  zkwStopGraphicsRTTI();
  zkwStopClassesRTTI();
  zkwRemoveSysFunctions();
  zkwSetShowMessageHook(nullptr);
}

void zkwStartModule(TzkwRTTIModuleClass Module) {
  std::vector<TzkwRTTIModuleClass>* modules = zkwRTTIModules();
  if (modules && std::find(modules->begin(), modules->end(), Module) == modules->end()) zkwAddRTTIModule(Module);
}

void zkwStopModule(TzkwRTTIModuleClass Module) { zkwRemoveRTTIModule(Module); }

void zkwObjectNil() { throw EAccessViolation(zkwGetMessage(TzkwMessage::SObjectNil)); }

void zkwInvalidCast() { throw EInvalidCast("Invalid class typecast"); }

namespace {

bool PassesToHolder(const TObject* Part) {
  const auto* object = dynamic_cast<const TFmxObject*>(Part);
  return !object || object->FreedWithParent();
}

}  // namespace

void zkwHandOver(TzkwScript& Script, TObject* Part) {
  if (PassesToHolder(Part)) Script.Disown(Part);
}

void zkwTakeBack(TzkwScript& Script, TObject* Part) {
  if (PassesToHolder(Part)) Script.Adopt(Part);
}

TFmxObject* zkwChildToRemove(const TFmxObject& Parent, TzkwMethodHelper& Caller) {
  const Variant arg = Caller.GetVParam(0);
  // Scripts hold nil as the integer 0: the first position.
  if (VarType(arg) != varObject && VarIsOrdinal(arg)) return Parent.Children(arg.AsInteger());
  TFmxObject* child = zkwOptionalObjectParam<TFmxObject>(Caller, 0);
  return child && child->Parent() == &Parent ? child : nullptr;
}

void zkwNotOwned(const TObject& Object) {
  throw EInvalidOperation("Cannot free " + Object.ClassName() + ": the script does not own it");
}

}  // namespace quil
