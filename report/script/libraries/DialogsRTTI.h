#pragma once
// The dialogs library: the common dialogs (open, save, print, printer
// setup) as classes, and message boxes and input prompts as functions. The
// message dialog's type and buttons are the script's own enumerations,
// mapped by name onto the UI layer's, whose order differs.
#include <string>

#include "foundation/runtime/Component.h"
#include "report/script/Script.h"
#include "report/script/ScriptItems.h"

namespace quil {

// The library's marker component.
class TzkwDialogsRTTI : public TComponent {
public:
  using TComponent::TComponent;
};

namespace zkw_idialogsrtti {

class TFunctions : public TzkwRTTIModule {
public:
  explicit TFunctions(TzkwScript* AScript);

  Variant CallMethod(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                     TzkwMethodHelper& Caller);

private:
  const TClassInfo* FCommonDialog = nullptr;
};

}  // namespace zkw_idialogsrtti

void zkwStartDialogsRTTI();
void zkwStopDialogsRTTI();

}  // namespace quil
