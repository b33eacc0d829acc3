#pragma once
// Private to the forms library: the script names of control and form
// ancestors that no object is an instance of, and what the parts of the
// library share.
#include "platform/ui/Controls.h"

namespace quil::zkw_iformsrtti {

// The script's names of the controls' ancestors, for which the UI layer's
// classes stand.
class TStyledControlName : public TControl {
public:
  virtual void NoInstances() = 0;
};
class TTextControlName : public TStyledControlName {};
class TCustomButtonName : public TTextControlName {};
class TCustomEditName : public TStyledControlName {};
// Registered so that the list box and the memo find the members of the
// controls above it.
class TScrollBoxName : public TStyledControlName {};
class TCustomListBoxName : public TScrollBoxName {};
class TCustomComboBoxName : public TStyledControlName {};
// Tracks, track bars and the switch: the switch is no track in the UI
// layer, so each publishes its own members.
class TCustomTrackName : public TStyledControlName {};

// The same for the form's ancestors: the UI layer has one form class.
class TCommonCustomFormName : public TFmxObject {
public:
  virtual void NoInstances() = 0;
};
class TCustomFormName : public TCommonCustomFormName {};

// Each part publishes its classes in the class registry (once).
void PublishControlClasses();
void PublishEditClasses();
void PublishListClasses();
void PublishFormClasses();
void PublishStyledClasses();

}  // namespace quil::zkw_iformsrtti
