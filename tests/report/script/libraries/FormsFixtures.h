#pragma once
// Fixtures of the forms library's tests: scripts that see the base-class,
// graphics and forms libraries (ShowMessage writing into Output), with modal
// runs and messages answered by the recording dialog seam.
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Forms.h"
#include "report/script/libraries/ClassesRTTI.h"
#include "report/script/libraries/FormsRTTI.h"
#include "report/script/libraries/GraphicsRTTI.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/report/script/SysScripts.h"

namespace quil::test {

class FormsScripts : public SysScripts {
protected:
  void SetUp() override {
    SysScripts::SetUp();
    zkwStartClassesRTTI();
    zkwStartGraphicsRTTI();
    zkwStartFormsRTTI();
  }
};

class ScriptedForms : public FormsScripts {
protected:
  RecordingDialogs Dialogs;
  ScopedDialogSeam Seam{Dialogs};
};

class ScriptedControls : public FormsScripts {
protected:
  // Runs Text and keeps the script (and what it made) for the test.
  void Build(const std::string& Text) {
    Script = MakeSysScript("PascalScript", Text);
    Output.clear();
    ASSERT_TRUE(Script->Compile()) << Script->ErrorMsg() << " at " << Script->ErrorPos();
    Script->Execute();
  }
  template <class T>
  T* Component(std::string_view FormVar, std::string_view Name) {
    auto* form = dynamic_cast<TForm*>(Script->Evaluate(std::string(FormVar)).AsObject());
    return form ? dynamic_cast<T*>(form->FindComponent(Name)) : nullptr;
  }

  RecordingDialogs Dialogs;
  ScopedDialogSeam Seam{Dialogs};
  std::unique_ptr<TzkwScript> Script;
};

}  // namespace quil::test
