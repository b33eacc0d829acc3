#pragma once
// The forms and controls library: modal results, cursors, border styles and
// virtual-key codes as constants, and the enumerations of the controls and
// forms (shift state, alignment, mouse buttons, close actions, ...).
#include <string>

#include "foundation/runtime/Component.h"
#include "report/script/Script.h"
#include "report/script/ScriptItems.h"

namespace quil {

// The library's marker component.
class TzkwFormsRTTI : public TComponent {
public:
  using TComponent::TComponent;
};

namespace zkw_iformsrtti {

class TFunctions : public TzkwRTTIModule {
public:
  explicit TFunctions(TzkwScript* AScript);
};

}  // namespace zkw_iformsrtti

void zkwStartFormsRTTI();
void zkwStopFormsRTTI();

}  // namespace quil
