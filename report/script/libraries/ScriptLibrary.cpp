/*
 * Brings the script libraries up and down in mirrored order, and moves ownership of UI parts
 * between a script and the tree holding them. Start-up and shut-down share two optional function
 * pointers, which count only if set before they run. Hand-over and take-back apply one common
 * test, so both directions treat a given part alike.
 */
#include "report/script/libraries/ScriptLibrary.h"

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

namespace {

void (*ReportClassesStart)() = nullptr;
void (*ReportClassesStop)() = nullptr;

}  // namespace

void zkwSetReportClassesLibrary(void (*Start)(), void (*Stop)()) {
  ReportClassesStart = Start;
  ReportClassesStop = Stop;
}

void zkwStartLibraries() {
  zkwSetShowMessageHook([](const std::string& Text) { ShowMessage(Text); });
  zkwAddSysFunctions();
  zkwStartClassesRTTI();
  UseQtBitmaps();
  zkwStartGraphicsRTTI();
  zkwStartFormsRTTI();
  if (ReportClassesStart) ReportClassesStart();
  zkwStartDialogsRTTI();
  zkwStartIniRTTI();
}

// Undoes the start-up from last to first; the message hook, set first, is cleared last.
// UseQtBitmaps has no counterpart here.
void zkwStopLibraries() {
  zkwStopIniRTTI();
  zkwStopDialogsRTTI();
  if (ReportClassesStop) ReportClassesStop();
  zkwStopFormsRTTI();
  zkwStopGraphicsRTTI();
  zkwStopClassesRTTI();
  zkwRemoveSysFunctions();
  zkwSetShowMessageHook(nullptr);
}

namespace {

bool PassesToHolder(const TObject* Part) {
  // Nil and objects outside the UI tree fail the cast and count as passing, so Disown and Adopt
  // can be handed nil.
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
  // Read as a raw variant first, because the argument may be a position or an object; excluding
  // varObject keeps an object from being taken for a position.
  const Variant arg = Caller.GetVParam(0);
  // Scripts hold nil as the integer 0: the first position.
  if (VarType(arg) != varObject && VarIsOrdinal(arg)) return Parent.Children(arg.AsInteger());
  TFmxObject* child = zkwOptionalObjectParam<TFmxObject>(Caller, 0);
  return child && child->Parent() == &Parent ? child : nullptr;
}

}  // namespace quil
