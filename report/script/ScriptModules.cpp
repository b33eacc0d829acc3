/*
 * Adds and removes modules in the shared module list, and raises the errors that the handler
 * checks share.
 */
#include "report/script/ScriptModules.h"

#include <algorithm>
#include <vector>

namespace quil {

void zkwStartModule(TzkwRTTIModuleClass Module) {
  std::vector<TzkwRTTIModuleClass>* modules = zkwRTTIModules();
  // Without a list nothing is added; the search keeps a module started twice from being listed
  // twice.
  if (modules && std::find(modules->begin(), modules->end(), Module) == modules->end()) zkwAddRTTIModule(Module);
}

void zkwStopModule(TzkwRTTIModuleClass Module) { zkwRemoveRTTIModule(Module); }

void zkwObjectNil() { throw EAccessViolation(zkwGetMessage(TzkwMessage::SObjectNil)); }

void zkwInvalidCast() { throw EInvalidCast("Invalid class typecast"); }

void zkwNotOwned(const TObject& Object) {
  throw EInvalidOperation("Cannot free " + Object.ClassName() + ": the script does not own it");
}

}  // namespace quil
