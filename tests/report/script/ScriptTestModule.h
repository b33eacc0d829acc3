/*
 * Lets a test go from source text to a result string in one call. RunScript has MakeScript
 * register the languages and the module, choose the language, add the module's declarations and
 * set the text; it then compiles and executes. Most functions and methods called by the script
 * arrive in one handler, which picks the action by upper-case name. Printed text gathers in a
 * single string shared by the whole process and cleared at the start of each RunScript, so runs
 * must not overlap.
 */
#pragma once
// What the script tests, the benchmark and the fuzz target register into a
// script in place of the built-in library: the type names, True, False and
// nil, the string and array accessors, the exception variables, a few
// functions (Print writes into Output) and small bound classes: a list with
// a constructor declared on its abstract ancestor, a person with published
// properties of every kind and an event, and TObject with Free.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "report/script/Script.h"
#include "report/script/ScriptDesignator.h"
#include "report/script/ScriptLanguages.h"

namespace quil::test {

enum class TTestColor { tcRed, tcGreen, tcBlue };
// The parameter has no name because only its type matters, to select this overload. The names have
// to stay in the order of the enumerators, and the set type of Styles repeats the same list.
inline PTypeInfo PublishedType(TTestColor) { return EnumType("TTestColor", {"tcRed", "tcGreen", "tcBlue"}); }

// A component with published properties of every kind the bindings map.
class TTestPerson : public TComponent {
public:
  using TComponent::TComponent;
  std::string FTitle = "Mr";
  bool FActive = false;
  TTestColor FColor = TTestColor::tcGreen;
  int FStyles = 0;  // a set: bits of TTestColor
  double FHeight = 1.5;
  double FBorn = 0;  // TDateTime
  char32_t FInitial = U'Q';
  int64_t FBig = 0;
  Variant FTag2;
  // A plain pointer that the person neither creates nor deletes.
  TTestPerson* FFriend = nullptr;
  std::function<void(TObject*)> FOnChange;

  // The check is needed because calling an empty std::function throws, and FOnChange stays empty
  // until a handler is assigned.
  void Change() {
    if (FOnChange) FOnChange(this);
  }
};

// The adapter for the person's OnChange: the script procedure gets Sender.
class TTestNotifyEvent : public TzkwCustomEvent {
public:
  using TzkwCustomEvent::TzkwCustomEvent;
  // The std::any has to hold exactly the type of FOnChange, since any_cast does not convert
  // between function types. The function keeps an ObjectRef and not this, and asks it for the
  // adapter at each call, so that a call finding no adapter does nothing.
  std::any GetMethod() override {
    ObjectRef self(this);
    return std::function<void(TObject*)>([self](TObject* Sender) {
      if (auto* adapter = self.As<TTestNotifyEvent>()) {
        TzkwVarRecs args(1);
        args[0].Kind = vtObject;
        args[0].Object = ObjectRef(Sender);
        adapter->CallHandler(args);
      }
    });
  }
};

// The static makes the registration happen once, however many modules are created.
inline void PublishTestClasses() {
  static const bool done = [] {
    PublishedClass<TObject>("TObject");
    PublishedClass<TStrings>("TStrings", "TPersistent");
    PublishedClass<TStringList>("TStringList", "TStrings");
    // Type refines the property added just before it: an int, a double or a pointer does not
    // itself say that it is a set, a date or a TTestPerson. ReadOnlyName has only a getter and so
    // cannot be assigned.
    PublishedClass<TTestPerson>("TTestPerson", "TComponent")
        .Property("Title", &TTestPerson::FTitle)
        .Property("Active", &TTestPerson::FActive)
        .Property("Color", &TTestPerson::FColor)
        .Property("Styles", &TTestPerson::FStyles)
        .Type(SetType("TTestColors", {"tcRed", "tcGreen", "tcBlue"}))
        .Property("Height", &TTestPerson::FHeight)
        .Property("Born", &TTestPerson::FBorn)
        .Type(DateTimeType())
        .Property("Initial", &TTestPerson::FInitial)
        .Property("Big", &TTestPerson::FBig)
        .Property("Tag2", &TTestPerson::FTag2)
        .Property("Friend", &TTestPerson::FFriend)
        .Type(ClassType("TTestPerson"))
        .Property("ReadOnlyName", [](const TTestPerson& p) { return p.Name(); })
        .Event("OnChange", &TTestPerson::FOnChange);
    return true;
  }();
  (void)done;
}

class TTestModule : public TzkwRTTIModule {
public:
  // The order matters: classes are published before FindClassInfo looks them up, types are added
  // before the constants and variables that name them, and each class comes after its ancestor.
  explicit TTestModule(TzkwScript* AScript) : TzkwRTTIModule(AScript) {
    PublishTestClasses();
    TzkwScript& s = *Script;
    for (const char* name : {"Integer", "Byte", "Word", "Cardinal", "LongInt", "SmallInt", "ShortInt"})
      s.AddType(name, fvtInt);
    s.AddType("Int64", fvtInt64);
    s.AddType("Boolean", fvtBool);
    for (const char* name : {"Char", "WideChar"}) s.AddType(name, fvtChar);
    for (const char* name : {"String", "AnsiString", "WideString", "UnicodeString"}) s.AddType(name, fvtString);
    for (const char* name : {"Extended", "Double", "Single", "Real", "Currency", "TDateTime"})
      s.AddType(name, fvtFloat);
    s.AddType("Variant", fvtVariant);
    s.AddType("Constructor", fvtConstructor);
    s.AddConst("True", "Boolean", Variant(true));
    s.AddConst("False", "Boolean", Variant(false));
    // In these scripts nil is a Variant holding the integer 0, not Null.
    s.AddConst("nil", "Variant", Variant(0));
    s.Add("__StringHelper", new TzkwStringHelper);
    s.Add("__ArrayHelper", new TzkwArrayHelper("__ArrayHelper", -1, fvtVariant, "Variant"));
    s.AddVariable("ExceptionClassName", "String", Variant(std::string()));
    s.AddVariable("ExceptionMessage", "String", Variant(std::string()));

    // Drops the class info and forwards to Call. It captures this, so the module has to live as
    // long as the script can call these functions.
    auto call = [this](TObject* Instance, const TClassInfo*, const std::string& Name, Variant& Params) {
      return Call(Instance, Name, Params);
    };
    s.AddMethod("procedure Print(v: Variant)", call);
    s.AddMethod("function IntToStr(i: Integer): String", call);
    s.AddMethod("function Length(s: Variant): Integer", call);
    s.AddMethod("function Copy(s: String; From, Count: Integer): String", call);
    s.AddMethod("function UpperCase(s: String): String", call);
    s.AddMethod("procedure Inc(var i: Integer; n: Integer = 1)", call);
    s.AddMethod("macrofunction SourceOf(x: Variant; y: Variant = 0): String", call);
    s.AddMethod("procedure Boom(msg: String)", call);
    s.AddMethod("procedure Stop", call);

    TzkwClassVariable* object = s.AddClass(FindClassInfo("TObject"), "");
    object->AddMethod("procedure Free", call);
    object->AddMethod("function ClassName: String", call);
    TzkwClassVariable* persistent = s.AddClass(FindClassInfo("TPersistent"), "TObject");
    (void)persistent;
    TzkwClassVariable* strings = s.AddClass(FindClassInfo("TStrings"), "TPersistent");
    // Declared on TStrings and inherited by TStringList, which adds nothing of its own below.
    // TStringList.Create therefore runs through this entry, and Call builds the class that was
    // named.
    strings->AddConstructor("constructor Create", call);
    strings->AddMethod("function Add(s: String): Integer", call);
    strings->AddProperty("Count", "Integer", [](TObject* Instance, const TClassInfo*, const std::string&) {
      return Variant(static_cast<TStrings*>(Instance)->Count());
    });
    strings->AddProperty(
        "Text", "String",
        [](TObject* Instance, const TClassInfo*, const std::string&) {
          return Variant(static_cast<TStrings*>(Instance)->Text());
        },
        [](TObject* Instance, const TClassInfo*, const std::string&, const Variant& Value) {
          static_cast<TStrings*>(Instance)->SetText(Value.AsString());
        });
    // As the default property, it lets a script write sl[1] for sl.Strings[1]. Reads and writes
    // reach Call as STRINGS.GET and STRINGS.SET.
    strings->AddDefaultProperty("Strings", "Integer", "String", call);
    s.AddClass(FindClassInfo("TStringList"), "TStrings");
    TzkwClassVariable* component = s.AddClass(FindClassInfo("TComponent"), "TPersistent");
    component->AddConstructor("constructor Create(AOwner: TComponent)", call);
    TzkwClassVariable* person = s.AddClass(FindClassInfo("TTestPerson"), "TComponent");
    person->AddEvent("OnChange", [](TObject* AObject, TzkwProcVariable* AHandler) -> TzkwCustomEvent* {
      return new TTestNotifyEvent(AObject, AHandler);
    });
    person->AddMethod("procedure Change", call);
  }

  // What Print wrote, one line each.
  static std::string& Output() {
    // Being static, the string outlives the scripts, so what was printed can still be read after a
    // script is gone or has raised.
    static std::string output;
    return output;
  }

private:
  // The names compared here are in upper case, so a function declared above needs its branch
  // spelled that way. Procedures, and names without a branch, end in Null.
  Variant Call(TObject* Instance, const std::string& Name, Variant& Params) {
    auto arg = [&Params](int i) { return VarArrayGet(Params, {i}); };
    if (Name == "PRINT") {
      Output() += VarToStr(arg(0)) + "\n";
    } else if (Name == "INTTOSTR") {
      return Variant(VarToStr(Variant(arg(0).AsInteger())));
    } else if (Name == "LENGTH") {
      return Variant(Length(VarToStr(arg(0))));
    } else if (Name == "COPY") {
      return Variant(quil::Copy(arg(0).AsString(), arg(1).AsInteger(), arg(2).AsInteger()));
    } else if (Name == "UPPERCASE") {
      return Variant(UpperCase(arg(0).AsString()));
    } else if (Name == "INC") {
      // Writing the sum back into element 0 is how the var parameter gets its new value: for i = 5
      // and the default n = 1, the array returns with 6 in first place.
      VarArrayPut(Params, arg(0) + arg(1), {0});
    } else if (Name == "SOURCEOF") {
      return Variant(arg(0).AsString() + "|" + VarToStr(arg(1)));
    } else if (Name == "BOOM") {
      throw EConvertError(arg(0).AsString());
    } else if (Name == "STOP") {
      Script->Terminate();
    } else if (Name == "FREE") {
      delete Instance;
    } else if (Name == "CLASSNAME") {
      return Variant(Instance->ClassName());
    } else if (Name == "CREATE") {
      // A constructor can be called in two ways. On a class, Instance is a TzkwNewInstance token
      // whose Construct makes the object; on an existing object the cast gives null and that
      // object is returned unchanged.
      auto* token = dynamic_cast<TzkwNewInstance*>(Instance);
      if (!token) return Variant::FromObject(Instance);
      TObject* made = token->Construct();
      // TStrings.Create has no parameters, so Params may not be an array and must be tested before
      // arg(0) is read. For a component, a given owner takes the new object in through
      // InsertComponent.
      if (VarIsArray(Params) && !VarIsNull(arg(0)))
        if (auto* owner = arg(0).AsObject<TComponent>())
          if (auto* component = dynamic_cast<TComponent*>(made)) owner->InsertComponent(component);
      return Variant::FromObject(made);
    } else if (Name == "ADD") {
      return Variant(static_cast<TStrings*>(Instance)->Add(arg(0).AsString()));
    } else if (Name == "STRINGS.GET") {
      return Variant(static_cast<TStrings*>(Instance)->Get(arg(0).AsInteger()));
    } else if (Name == "STRINGS.SET") {
      static_cast<TStrings*>(Instance)->Put(arg(0).AsInteger(), arg(1).AsString());
    } else if (Name == "CHANGE") {
      static_cast<TTestPerson*>(Instance)->Change();
    }
    return Null();
  }
};

// Registers the test module once per process, after the languages.
inline void InitializeTestScripting() {
  static const bool done = [] {
    zkwInitialize();
    zkwAddRTTIModule(zkwModuleClass<TTestModule>);
    return true;
  }();
  (void)done;
}

// A script in a language, with the test module, from its source text.
inline std::unique_ptr<TzkwScript> MakeScript(const std::string& Language, const std::string& Text) {
  // Registering here lets a test without a fixture call MakeScript directly. The script is
  // returned uncompiled, so the caller can inspect it at each stage.
  InitializeTestScripting();
  auto script = std::make_unique<TzkwScript>();
  script->SetSyntaxType(Language);
  script->AddRTTI();
  script->Lines().SetText(Text);
  return script;
}

// Compiles and runs; what Print wrote, or "error: message at line:column".
inline std::string RunScript(const std::string& Language, const std::string& Text) {
  std::unique_ptr<TzkwScript> script = MakeScript(Language, Text);
  // Cleared before compiling, so text from an earlier run cannot leak into this result.
  TTestModule::Output().clear();
  if (!script->Compile()) return "error: " + script->ErrorMsg() + " at " + script->ErrorPos();
  try {
    script->Execute();
  } catch (const Exception& e) {
    // Lines printed before the exception are kept in front of it, as in "fin", a line end and
    // "raised: out at 1:11". Only exceptions derived from Exception are turned into text; others
    // pass on to the test.
    return TTestModule::Output() + "raised: " + e.Message() + " at " + script->ErrorPos();
  }
  return TTestModule::Output();
}

}  // namespace quil::test
