// Any bytes through the script front end and the interpreter. The first byte
// picks one of the four languages or the script XML reader; the rest is the
// text. A script either compiles into a program that writes and reads back
// unchanged, or fails with a message and a line:column position; the only
// exception that may escape is an unknown language named by a language line.
// A document either loads and writes back as it reads, or is refused as
// invalid. Units named in a script are answered with their own names as
// text, so inclusion is exercised without touching any file.
//
// What compiles is also built into a script component (with the tests'
// small library of types, functions and classes) and run under a step budget
// and a deadline; a document that loads is built as intermediate code and
// run the same way. Nothing may escape but the runtime's exceptions.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "report/script/ILParser.h"
#include "report/script/Script.h"
#include "report/script/ScriptLanguages.h"
#include "report/script/ScriptXML.h"
#include "tests/report/script/ScriptHostDouble.h"
#include "tests/report/script/ScriptTestModule.h"

namespace {

// Units are answered with their own names as their text.
class TFuzzHost : public quil::test::TScriptHostDouble {
public:
  bool GetUnitText(std::string_view unitName, std::string& unitText) override {
    unitText = unitName;
    return true;
  }
};

bool IsPosition(const std::string& pos) {
  const size_t colon = pos.find(':');
  if (colon == 0 || colon == std::string::npos || colon + 1 == pos.size()) return false;
  return pos.find_first_not_of("0123456789:") == std::string::npos && pos.find(':', colon + 1) == std::string::npos;
}

// One compiler per language, kept across inputs: loading a grammar costs
// more than most compilations. A language line may have switched it, and
// units seen before must come in again.
quil::TzkwILParser& CompilerFor(TFuzzHost& host, unsigned index, std::string_view language) {
  static std::unique_ptr<quil::TzkwILParser> compilers[4];
  std::unique_ptr<quil::TzkwILParser>& compiler = compilers[index];
  if (!compiler) compiler = std::make_unique<quil::TzkwILParser>(host);
  if (compiler->LangName() != language) compiler->SelectLanguage(language);
  compiler->UsesList().Clear();
  return *compiler;
}

// Builds and runs, bounded; a compile failure must say why.
void BuildAndRun(quil::TzkwScript& script, bool built) {
  if (!built) {
    if (script.ErrorMsg().empty()) std::abort();
    return;
  }
  script.SetMaxSteps(20000);
  script.SetMaxTime(std::chrono::milliseconds(200));
  quil::test::TTestModule::Output().clear();
  try {
    script.Execute();
  } catch (const quil::Exception&) {
  }
}

std::unique_ptr<quil::TzkwScript> NewScript(std::string_view language) {
  quil::test::InitializeTestScripting();
  auto script = std::make_unique<quil::TzkwScript>();
  script->SetSyntaxType(language);
  script->AddRTTI();
  script->OnGetUnit = [](quil::TzkwScript&, const std::string& unitName, std::string& unitText) {
    unitText = unitName;
  };
  return script;
}

void Interpret(std::string_view language, std::string_view text) {
  std::unique_ptr<quil::TzkwScript> script = NewScript(language);
  script->Lines().SetText(text);
  try {
    BuildAndRun(*script, script->Compile());
  } catch (const quil::Exception& e) {
    if (e.Message().rfind("Language '", 0) != 0) std::abort();
  }
}

void Compile(unsigned index, std::string_view language, std::string_view text) {
  static TFuzzHost host;
  host.SetErrorMsg("");
  host.SetErrorPos("");
  host.SetErrorUnit("");
  quil::TzkwILParser& parser = CompilerFor(host, index, language);
  try {
    if (parser.MakeILScript(text)) {
      if (!host.ErrorMsg().empty() || !host.ErrorPos().empty()) std::abort();
      const std::string written = parser.ILScript().SaveToString();
      quil::TzkwXMLDocument again;
      again.LoadFromString(written);
      if (again.SaveToString() != written) std::abort();
    } else {
      if (host.ErrorMsg().empty() || !IsPosition(host.ErrorPos())) std::abort();
    }
  } catch (const quil::Exception& e) {
    if (e.Message().rfind("Language '", 0) != 0) std::abort();
  }
  Interpret(language, text);
}

void Load(std::string_view text) {
  quil::TzkwXMLDocument doc;
  try {
    doc.LoadFromString(text);
  } catch (const quil::EzkwXMLError&) {
    return;
  }
  const std::string written = doc.SaveToString();
  quil::TzkwXMLDocument again;
  again.LoadFromString(written);
  if (again.SaveToString() != written) std::abort();
  std::unique_ptr<quil::TzkwScript> script = NewScript("PascalScript");
  quil::TStringStream stream(written);
  BuildAndRun(*script, script->SetILCode(stream));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialized = (quil::zkwInitialize(), true);
  (void)initialized;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  static constexpr std::string_view kLanguages[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};
  const unsigned pick = data[0] % 5;
  if (pick < 4)
    Compile(pick, kLanguages[pick], text);
  else
    Load(text);
  return 0;
}
