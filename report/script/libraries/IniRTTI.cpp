/*
 * Lets scripts use ini files, both the kind held in memory and the kind on disk. The constructor
 * declares the classes, methods and one property to the script and stores each class's type info;
 * calls then come back through CallMethod and GetProp, which pick a branch by comparing ClassType
 * with that stored info and then the upper-case member name. Most branches unpack the parameters
 * and forward to the ini object. String lists and whole-file stream transfers have their own
 * helpers, because they need a key layout or a text encoding kept consistent between writing and
 * reading.
 */
#include "report/script/libraries/IniRTTI.h"

#include <algorithm>
#include <vector>

#include "foundation/runtime/Format.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "report/script/libraries/ScriptLibrary.h"

namespace quil {

namespace {

// Both the module's start function and the TFunctions constructor call this, so whichever runs
// first does the publishing. The static local runs its initialiser once per process, and later
// calls do nothing.
void PublishIniLibrary() {
  static const bool done = [] {
    PublishedClass<TCustomIniFile>("TCustomIniFile", "TObject");
    PublishedClass<TMemIniFile>("TMemIniFile", "TCustomIniFile");
    PublishedClass<TIniFile>("TIniFile", "TCustomIniFile");
    PublishedClass<TzkwIniRTTI>("TzkwIniRTTI", "TComponent").Factory([]() -> TObject* {
      return new TzkwIniRTTI(nullptr);
    });
    return true;
  }();
  (void)done;
}

// Key of one list item, counted from zero: index 0 gives "Items0". WriteTStrings and ReadTStrings
// both build their keys here, so a change to the format makes sections already written unreadable
// as lists.
std::string ItemKey(int Index) { return "Items" + std::to_string(Index); }

}  // namespace

namespace zkw_iinirtti {

// Publishing has to come first, since FindClassInfo below looks the classes up by name. Each
// declared method needs a branch in CallMethod under the same name in upper case; without one the
// call falls through and yields 0.
TFunctions::TFunctions(TzkwScript* AScript) : TzkwRTTIModule(AScript) {
  PublishIniLibrary();
  TzkwScript& s = *Script;
  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  const TzkwGetValueEvent get = zkwGetHandler(this);
  // Info is a reference to one of the module's class fields, so the lookup fills that field even
  // when AddClass returns null and the declarations are skipped. CallMethod, Construct and GetProp
  // depend on these fields to recognise a class.
  const auto addClass = [&s](const char* Name, const char* Ancestor, const TClassInfo*& Info) {
    Info = FindClassInfo(Name);
    return s.AddClass(Info, Ancestor);
  };
  if (TzkwClassVariable* c = addClass("TCustomIniFile", "TObject", FCustomIniFile)) {
    c->AddConstructor("constructor Create(const FileName: String)", call);
    for (const char* declaration : {
             "function ReadInteger(const Section, Ident: String; Default: LongInt): LongInt",
             "procedure WriteInteger(const Section, Ident: String; Value: LongInt)",
             "function ReadBool(const Section, Ident: String; Default: Boolean): Boolean",
             "procedure WriteBool(const Section, Ident: String; Value: Boolean)",
             "function ReadDate(const Section, Name: String; Default: TDateTime): TDateTime",
             "procedure WriteDate(const Section, Name: String; Value: TDateTime)",
             "function ReadDateTime(const Section, Name: String; Default: TDateTime): TDateTime",
             "procedure WriteDateTime(const Section, Name: String; Value: TDateTime)",
             "function ReadFloat(const Section, Name: String; Default: Double): Double",
             "procedure WriteFloat(const Section, Name: String; Value: Double)",
             "function ReadTime(const Section, Name: String; Default: TDateTime): TDateTime",
             "procedure WriteTime(const Section, Name: String; Value: TDateTime);",
             "function ReadBinaryStream(const Section, Name: String; Value: TStream): Integer",
             "procedure WriteBinaryStream(const Section, Name: String; Value: TStream)",
             "function SectionExists(const Section: String): Boolean",
             "function ValueExists(const Section, Ident: String): Boolean",
             "procedure WriteTStrings(const Section :String; Value :TStrings; IsClear :Boolean = True)",
             "function ReadTStrings(const Section :String; Value :TStrings; IsClear :Boolean = True): String;",
         })
      c->AddMethod(declaration, call);
    // Only a get handler is passed, and GetProp answers it.
    c->AddProperty("FileName", "String", get);
  }
  // These are declared on each concrete class and not on TCustomIniFile. CallMethod relies on that
  // split: its TCustomIniFile branch returns before the code that handles these names.
  const char* const shared[] = {
      "procedure WriteString(const Section, Ident, Value: String)",
      "function ReadString(const Section, Ident, Default: String): String;",
      "procedure ReadSectionValuesEx(const Section: String; Strings: TStrings)",
      "procedure DeleteKey(const Section, Ident: String)",
      "procedure ReadSection(const Section: String; Strings: TStrings)",
      "procedure ReadSections(Strings: TStrings)",
      "procedure ReadSectionValues(const Section: String; Strings: TStrings)",
      "procedure EraseSection(const Section: String)",
  };
  const char* const streams[] = {"procedure SaveIniFileToStream(oStream: TStream)",
                                 "procedure LoadIniFileFromStream(oStream: TStream)"};
  if (TzkwClassVariable* c = addClass("TMemIniFile", "TCustomIniFile", FMemIniFile)) {
    c->AddConstructor("constructor Create(const FileName: String)", call);
    for (const char* declaration : shared) c->AddMethod(declaration, call);
    for (const char* declaration :
         {"procedure Clear", "procedure GetStrings(List: TStrings)", "procedure SetStrings(List: TStrings)"})
      c->AddMethod(declaration, call);
    for (const char* declaration : streams) c->AddMethod(declaration, call);
  }
  // No constructor is declared here, so a script creates a TIniFile through the Create declared on
  // TCustomIniFile. Construct tests for exactly that pairing.
  if (TzkwClassVariable* c = addClass("TIniFile", "TCustomIniFile", FIniFile)) {
    for (const char* declaration : shared) c->AddMethod(declaration, call);
    for (const char* declaration : streams) c->AddMethod(declaration, call);
  }
}

// A TzkwNewInstance stands in for an object still to be made and carries the class the script
// asked for in ClassRef. Any other instance already exists, so it is handed back unchanged and the
// file name parameter is not read.
Variant TFunctions::Construct(TObject* Instance, const TClassInfo* ClassType, TzkwMethodHelper& Caller) {
  auto* token = dynamic_cast<TzkwNewInstance*>(Instance);
  if (!token) return Variant::FromObject(Instance);
  const std::string fileName = Caller.GetVParam(0).AsString();
  if (token->ClassRef == FMemIniFile) return zkwAdopted(*Script, new TMemIniFile(fileName));
  // ClassType is the class whose Create was called and ClassRef the class wanted; they differ here
  // because TIniFile uses the Create of its ancestor.
  if (ClassType == FCustomIniFile && token->ClassRef == FIniFile) return zkwAdopted(*Script, new TIniFile(fileName));
  // Any other class (TCustomIniFile itself) is made by the registry, which
  // refuses the abstract one.
  return Variant::FromObject(token->Construct<TCustomIniFile>());
}

// Branches for functions return at once, while those for procedures run on through the remaining
// name tests, match none of them and end at a return of 0.
Variant TFunctions::CallMethod(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                               TzkwMethodHelper& Caller) {
  if (MethodName == "CREATE") return Construct(Instance, ClassType, Caller);
  if (ClassType != FCustomIniFile && ClassType != FMemIniFile && ClassType != FIniFile) return Variant(0);
  auto& ini = zkwInstance<TCustomIniFile>(Instance);
  const std::string& m = MethodName;
  // These lambdas fetch a parameter only when called, so a branch touches just the positions its
  // own declaration has. Position 1, for example, is never asked for in ReadSections, which takes
  // a single list.
  auto text = [&Caller](int i) { return Caller.GetVParam(i).AsString(); };
  auto date = [&Caller](int i) { return Caller.GetVParam(i).AsDateTime(); };
  auto strings = [&Caller](int i) -> TStrings& { return zkwObjectParam<TStrings>(Caller, i); };
  if (ClassType == FCustomIniFile) {
    if (m == "READINTEGER") return Variant(ini.ReadInteger(text(0), text(1), Caller.GetVParam(2).AsInteger()));
    if (m == "WRITEINTEGER") ini.WriteInteger(text(0), text(1), Caller.GetVParam(2).AsInteger());
    if (m == "READBOOL") return Variant(ini.ReadBool(text(0), text(1), Caller.GetVParam(2).AsBoolean()));
    if (m == "WRITEBOOL") ini.WriteBool(text(0), text(1), Caller.GetVParam(2).AsBoolean());
    if (m == "READDATE") return Variant::FromDate(ini.ReadDate(text(0), text(1), date(2)));
    if (m == "WRITEDATE") ini.WriteDate(text(0), text(1), date(2));
    if (m == "READDATETIME") return Variant::FromDate(ini.ReadDateTime(text(0), text(1), date(2)));
    if (m == "WRITEDATETIME") ini.WriteDateTime(text(0), text(1), date(2));
    if (m == "READFLOAT") return Variant(ini.ReadFloat(text(0), text(1), Caller.GetVParam(2).AsDouble()));
    if (m == "WRITEFLOAT") ini.WriteFloat(text(0), text(1), Caller.GetVParam(2).AsDouble());
    if (m == "READTIME") return Variant::FromDate(ini.ReadTime(text(0), text(1), date(2)));
    if (m == "WRITETIME") ini.WriteTime(text(0), text(1), date(2));
    if (m == "READBINARYSTREAM")
      return Variant(ini.ReadBinaryStream(text(0), text(1), zkwObjectParam<TStream>(Caller, 2)));
    if (m == "WRITEBINARYSTREAM") ini.WriteBinaryStream(text(0), text(1), zkwObjectParam<TStream>(Caller, 2));
    if (m == "SECTIONEXISTS") return Variant(ini.SectionExists(text(0)));
    if (m == "VALUEEXISTS") return Variant(ini.ValueExists(text(0), text(1)));
    if (m == "WRITETSTRINGS") WriteTStrings(ini, text(0), strings(1), Caller.GetVParam(2).AsBoolean());
    if (m == "READTSTRINGS") ReadTStrings(ini, text(0), strings(1), Caller.GetVParam(2).AsBoolean());
    return Variant(0);
  }
  if (m == "WRITESTRING") ini.WriteString(text(0), text(1), text(2));
  if (m == "READSTRING") return Variant(ini.ReadString(text(0), text(1), text(2)));
  // The section is read into a local list first, and the target is cleared only afterwards. The
  // target then receives the values without their names: a line "a=1" adds "1".
  if (m == "READSECTIONVALUESEX") {
    TStrings& target = strings(1);
    TStringList lines;
    ini.ReadSectionValues(text(0), lines);
    target.Clear();
    for (int i = 0; i < lines.Count(); ++i) target.Add(lines.Values(lines.Names(i)));
  }
  if (m == "DELETEKEY") ini.DeleteKey(text(0), text(1));
  if (m == "READSECTION") ini.ReadSection(text(0), strings(1));
  if (m == "READSECTIONS") ini.ReadSections(strings(0));
  if (m == "READSECTIONVALUES") ini.ReadSectionValues(text(0), strings(1));
  if (m == "ERASESECTION") ini.EraseSection(text(0));
  // A missing stream arrives as a null pointer, which the helper answers by doing nothing. The
  // same holds for loading.
  if (m == "SAVEINIFILETOSTREAM") SaveIniFileToStream(&ini, zkwOptionalObjectParam<TStream>(Caller, 0));
  if (m == "LOADINIFILEFROMSTREAM") LoadIniFileFromStream(&ini, zkwOptionalObjectParam<TStream>(Caller, 0));
  if (ClassType == FMemIniFile) {
    auto& memory = zkwInstance<TMemIniFile>(Instance);
    if (m == "CLEAR") memory.Clear();
    if (m == "GETSTRINGS") memory.GetStrings(strings(0));
    if (m == "SETSTRINGS") memory.SetStrings(strings(0));
  }
  return Variant(0);
}

Variant TFunctions::GetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName) {
  if (ClassType == FCustomIniFile && PropName == "FILENAME")
    return Variant(zkwInstance<TCustomIniFile>(Instance).FileName());
  return Variant(0);
}

// Stores a list as numbered keys plus a total: "a" and "b" become Items0=a, Items1=b and Count=2.
// Without IsClear, higher-numbered items from a longer earlier list stay in the section, but the
// new Count keeps ReadTStrings from reaching them.
void TFunctions::WriteTStrings(TCustomIniFile& IniFile, const std::string& Section, const TStrings& Strings,
                               bool IsClear) {
  if (IsClear) IniFile.EraseSection(Section);
  const int count = Strings.Count();
  for (int i = 0; i < count; ++i) IniFile.WriteString(Section, ItemKey(i), Strings.Get(i));
  IniFile.WriteInteger(Section, "Count", count);
}

void TFunctions::ReadTStrings(const TCustomIniFile& IniFile, const std::string& Section, TStrings& Strings,
                              bool IsClear) {
  // A section with no Count is taken as an empty list, so with IsClear the target ends up empty.
  const int count = IniFile.ReadInteger(Section, "Count", 0);
  TStringList keys;
  IniFile.ReadSection(Section, keys);
  // Stops a damaged Count from driving a huge loop. The keys include Count itself, so two stored
  // items give three keys and pass, while Count=5 beside a lone Items0 gives 5 > 2 and throws. The
  // test precedes Clear, so a refused section leaves the target as it was.
  if (count > keys.Count())
    throw EIniFileException(Format("Section [%s] counts %d items but holds %d keys", {Section, count, keys.Count()}));
  if (IsClear) Strings.Clear();
  for (int i = 0; i < count; ++i) Strings.Add(IniFile.ReadString(Section, ItemKey(i), ""));
}

// Writes the whole ini text to the stream, with the source chosen by the object's real class. An
// object of neither class, or a null argument, writes nothing.
void TFunctions::SaveIniFileToStream(TCustomIniFile* IniFile, TStream* Stream) {
  if (!IniFile || !Stream) return;
  if (dynamic_cast<TIniFile*>(IniFile)) {
    // The file's bytes say their encoding; they go as they are read.
    TTextEncoding encoding = TTextEncoding::ANSI;
    const std::string text = DecodeText(ReadFileBytes(IniFile->FileName()), TTextEncoding::ANSI, &encoding);
    Stream->WriteBytes(EncodeText(text, encoding, encoding == TTextEncoding::UTF8));
  } else if (auto* memory = dynamic_cast<TMemIniFile*>(IniFile)) {
    // The text comes from the object's current contents and not from its file, so changes made
    // only in memory are included.
    TStringList lines;
    memory->GetStrings(lines);
    Stream->WriteBytes(EncodeText(lines.Text(), memory->Encoding(), memory->Encoding() == TTextEncoding::UTF8));
  }
}

// Replaces the entire contents with the stream's text. For a TIniFile that means overwriting the
// file on disk; for a TMemIniFile only the object is changed here.
void TFunctions::LoadIniFileFromStream(TCustomIniFile* IniFile, TStream* Stream) {
  if (!IniFile || !Stream) return;
  const bool disk = dynamic_cast<TIniFile*>(IniFile) != nullptr;
  auto* memory = dynamic_cast<TMemIniFile*>(IniFile);
  // Checked before the stream is read, so an unsupported object does not use up the stream's data.
  if (!disk && !memory) return;
  TTextEncoding encoding = TTextEncoding::ANSI;
  TStringList lines;
  lines.SetText(DecodeText(Stream->ReadToEnd(), TTextEncoding::ANSI, &encoding));
  if (disk) {
    WriteFileBytes(IniFile->FileName(), EncodeText(lines.Text(), encoding, encoding == TTextEncoding::UTF8));
  } else {
    // The detected encoding is kept with the object because SaveIniFileToStream encodes with it;
    // otherwise loaded text could be written back in a different encoding.
    memory->SetEncoding(encoding);
    memory->SetStrings(lines);
  }
}

}  // namespace zkw_iinirtti

void zkwStartIniRTTI() {
  PublishIniLibrary();
  zkwStartModule(zkwModuleClass<zkw_iinirtti::TFunctions>);
}

// The once-only guard in PublishIniLibrary is not reset, so starting the module again does not
// publish the classes a second time.
void zkwStopIniRTTI() { zkwStopModule(zkwModuleClass<zkw_iinirtti::TFunctions>); }

}  // namespace quil
