#pragma once
// Scripts that see the built-in functions module alone, in place of the
// test module: the module list is swapped for the fixture's life and
// ShowMessage writes into Output, one line a message.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "report/script/Script.h"
#include "report/script/ScriptLanguages.h"
#include "report/script/SysFunctions.h"

namespace quil::test {

class SysScripts : public ::testing::Test {
protected:
  void SetUp() override {
    zkwInitialize();
    FSavedModules = *zkwRTTIModules();
    zkwRTTIModules()->clear();
    zkwAddSysFunctions();
    FSavedHook = zkwSetShowMessageHook([this](const std::string& Text) { Output += Text + "\n"; });
  }
  void TearDown() override {
    *zkwRTTIModules() = FSavedModules;
    zkwSetShowMessageHook(FSavedHook);
  }

  static std::unique_ptr<TzkwScript> MakeSysScript(const std::string& Language, const std::string& Text) {
    auto script = std::make_unique<TzkwScript>();
    script->SetSyntaxType(Language);
    script->AddRTTI();
    script->Lines().SetText(Text);
    return script;
  }

  // Compiles and runs; what ShowMessage showed, then "raised: message" or
  // "error: message at line:column".
  std::string Run(const std::string& Language, const std::string& Text) { return Run(*MakeSysScript(Language, Text)); }
  // The same for a script made and given more (objects in scope) by the test.
  std::string Run(TzkwScript& Script) {
    Output.clear();
    if (!Script.Compile()) return "error: " + Script.ErrorMsg() + " at " + Script.ErrorPos();
    try {
      Script.Execute();
    } catch (const Exception& e) {
      return Output + "raised: " + e.Message();
    }
    return Output;
  }

  // The same under a deadline.
  std::string RunTimed(const std::string& Language, const std::string& Text, std::chrono::milliseconds Time) {
    std::unique_ptr<TzkwScript> script = MakeSysScript(Language, Text);
    script->SetMaxTime(Time);
    return Run(*script);
  }

  // A PascalScript expression's value, "error: ..." for one that does not
  // compile or raises.
  Variant Eval(const std::string& Expression) {
    std::unique_ptr<TzkwScript> script = MakeSysScript("PascalScript", "begin end.");
    try {
      const Variant value = script->Evaluate(Expression);
      if (script->EvaluteRiseError()) return Variant("error: " + value.AsString());
      return value;
    } catch (const Exception& e) {
      return Variant("raised: " + e.Message());
    }
  }

  std::string Output;

private:
  std::vector<TzkwRTTIModuleClass> FSavedModules;
  TzkwShowMessageHook FSavedHook;
};

}  // namespace quil::test
