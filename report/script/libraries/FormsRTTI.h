/*
 * Declares the module that connects scripts to the forms library, together with two component
 * classes and the pair of functions that start and stop it. TFunctions registers members through
 * its Register methods, and its three public entry points then pass each request to a private
 * Call, Get or Set handler chosen by class.
 */
#pragma once
// The forms and controls library: modal results, cursors, border styles and
// virtual-key codes as constants, the enumerations of the controls and
// forms (shift state, alignment, mouse buttons, close actions, ...), the
// form classes with their events, and the application object.
#include <string>

#include "foundation/runtime/Component.h"
#include "platform/ui/Lists.h"
#include "report/script/Script.h"
#include "report/script/ScriptItems.h"

namespace quil {

// The library's marker component.
class TzkwFormsRTTI : public TComponent {
public:
  using TComponent::TComponent;
};

// A component a script makes to hold others.
class TDataModule : public TComponent {
public:
  using TComponent::TComponent;
};

namespace zkw_iformsrtti {

// Works for the one script given to the constructor. The class pointers it keeps are both the
// result of registration and the key for dispatch, so a class with a new handler needs a field, a
// registration step and a branch in the matching entry points.
class TFunctions : public TzkwRTTIModule {
public:
  explicit TFunctions(TzkwScript* AScript);

  // Returns the handler's result, or 0 when the class has no method handler or the method gives no
  // value.
  Variant CallMethod(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                     TzkwMethodHelper& Caller);
  Variant GetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName);
  // Returns nothing, so a write to a class without a handler passes silently.
  void SetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName, const Variant& Value);

private:
  // The members each part registers on its classes, and its handlers
  // (FormsControlsRTTI.cpp, FormsEditsRTTI.cpp, FormsListsRTTI.cpp,
  // FormsFormsRTTI.cpp).
  void RegisterControl(TzkwClassVariable& c);
  // Called with the class variable AddClass returned, and skipped when that was null.
  void RegisterStyledControl(TzkwClassVariable& c);
  void RegisterCustomEdit(TzkwClassVariable& c);
  void RegisterMemo(TzkwClassVariable& c);
  void RegisterListBoxItem(TzkwClassVariable& c);
  void RegisterListBox(TzkwClassVariable& c);
  void RegisterComboBox(TzkwClassVariable& c);
  void RegisterCommonCustomForm(TzkwClassVariable& c);
  void RegisterCustomForm(TzkwClassVariable& c);

  Variant CallControl(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant GetControl(TObject* Instance, const std::string& PropName);
  void SetControl(TObject* Instance, const std::string& PropName, const Variant& Value);
  Variant CallStyledControl(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant GetStyledControl(TObject* Instance, const std::string& PropName);
  void SetStyledControl(TObject* Instance, const std::string& PropName, const Variant& Value);

  Variant CallEdit(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant GetEdit(TObject* Instance, const std::string& PropName);
  void SetEdit(TObject* Instance, const std::string& PropName, const Variant& Value);
  Variant CallMemo(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant GetMemo(TObject* Instance, const std::string& PropName);
  void SetMemo(TObject* Instance, const std::string& PropName, const Variant& Value);

  Variant CallListBox(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallComboBox(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  // Takes the class as well as the instance, because list boxes and combo boxes are reached
  // through the same TListControl interface.
  TListControl& ListOf(TObject* Instance, const TClassInfo* ClassType) const;
  Variant GetList(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName);
  void SetList(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName, const Variant& Value);
  Variant GetListBoxItem(TObject* Instance, const std::string& PropName);
  void SetListBoxItem(TObject* Instance, const std::string& PropName, const Variant& Value);

  Variant CallForm(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant GetForm(TObject* Instance, const std::string& PropName);
  void SetForm(TObject* Instance, const std::string& PropName, const Variant& Value);

  // Class information looked up by name in the constructor and compared by address afterwards. The
  // pointers are not owned: this class never frees them.
  const TClassInfo* FControl = nullptr;
  const TClassInfo* FStyledControl = nullptr;
  const TClassInfo* FCustomEdit = nullptr;
  const TClassInfo* FMemo = nullptr;
  const TClassInfo* FListBoxItem = nullptr;
  const TClassInfo* FCustomListBox = nullptr;
  const TClassInfo* FCustomComboBox = nullptr;
  const TClassInfo* FCommonCustomForm = nullptr;
  const TClassInfo* FCustomForm = nullptr;
  const TClassInfo* FApplication = nullptr;
};

}  // namespace zkw_iformsrtti

// Call this before scripts are to use the library; zkwStopFormsRTTI undoes the module start but
// leaves the native classes published.
void zkwStartFormsRTTI();
void zkwStopFormsRTTI();

}  // namespace quil
