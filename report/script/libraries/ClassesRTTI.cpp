/*
 * Makes the runtime's basic classes (lists, strings, streams, components, UI objects, XML items)
 * usable from script code and carries out the script's work on them. The TFunctions constructor
 * declares the classes with shared handlers and keeps the class pointers; CallMethod, GetProp and
 * SetProp later compare the class they are given with those pointers, then pick the member by its
 * upper-case name. An indexed property arrives as a call, such as ITEMS.GET with the index in
 * parameter 0. Who frees an object is shared state between the script and the trees: branches that
 * make, attach or detach objects tell the script, and Free consults that before it deletes.
 * Publishing has to come before the constructor, which looks classes up by name.
 */
#include "report/script/libraries/ClassesRTTI.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "foundation/runtime/Collection.h"
#include "foundation/runtime/List.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "platform/ui/FmxObject.h"
#include "report/script/ScriptXML.h"
#include "report/script/libraries/GeometryWrappers.h"
#include "report/script/libraries/ScriptLibrary.h"

namespace quil {

namespace {

// What the library's classes need published beyond what their own units
// publish: the root, the script's XML classes and the marker.
void PublishClassesLibrary() {
  // The lambda runs on the first call and later calls skip it, so both the module start and each
  // script's constructor may call this. If publishing throws, the static stays uninitialised and
  // the next call tries again.
  static const bool done = [] {
    PublishedClass<TObject>("TObject");
    PublishedClass<TzkwXMLItem>("TzkwXMLItem", "TObject");
    PublishedClass<TzkwXMLDocument>("TzkwXMLDocument", "TObject");
    // The factory lets the marker component be made from its class alone; it passes no owner, so
    // whoever asks for it must see to its lifetime.
    PublishedClass<TzkwClassesRTTI>("TzkwClassesRTTI", "TComponent").Factory([]() -> TObject* {
      return new TzkwClassesRTTI(nullptr);
    });
    zkwPublishGeometryWrappers();
    return true;
  }();
  (void)done;
}

// Stream offsets, counts and sizes travel as 64-bit integers.
Variant Int64Value(int64_t Value) { return Variant(static_cast<long long>(Value)); }

// One byte per character: the codes 0 to 255.
std::string BytesToText(std::string_view Bytes) {
  // The bytes go through UTF-32 so that the text has as many characters as there were bytes: 0xE9
  // becomes U+00E9, one character although UTF-8 stores it in two bytes. The cast to unsigned char
  // matters where char is signed, since 0xE9 would otherwise widen to 0xFFFFFFE9.
  std::u32string chars;
  chars.reserve(Bytes.size());
  for (const char byte : Bytes) chars.push_back(static_cast<unsigned char>(byte));
  return U32ToUtf8(chars);
}

// And back: a character beyond 255 is written as '?'.
std::string TextToBytes(std::string_view Text) {
  // Counts characters, not UTF-8 bytes, so a text from BytesToText comes back byte for byte. The
  // two characters U+00E9 and U+20AC give the two bytes 0xE9 and '?'.
  std::string bytes;
  for (const char32_t c : Utf8ToU32(Text)) bytes.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  return bytes;
}

// Checks the script's number before the cast, so a stream's Seek gets one of the three named
// origins; a number outside them raises and the stream's position stays as it was.
TSeekOrigin OriginOf(int Origin) {
  if (Origin < soFromBeginning || Origin > soFromEnd)
    throw EArgumentOutOfRangeException(Format("Invalid seek origin: %d", {Origin}));
  return static_cast<TSeekOrigin>(Origin);
}

}  // namespace

namespace zkw_iclassesrtti {

// Registers in order of need: published classes first, then constants and types, then classes,
// with an ancestor ahead of its descendants. A member is declared once, on the class that
// introduces it, and that class is the ClassType its calls arrive with; TStringList inherits Add
// from TStrings, so CallStrings handles it.
TFunctions::TFunctions(TzkwScript* AScript) : TzkwRTTIModule(AScript) {
  PublishClassesLibrary();
  TzkwScript& s = *Script;

  // Added as plain integers, because the stream members that take them declare Word parameters and
  // read them back with AsInteger.
  const std::pair<const char*, int> constants[] = {
      {"fmCreate", fmCreate},
      {"fmOpenRead", fmOpenRead},
      {"fmOpenWrite", fmOpenWrite},
      {"fmOpenReadWrite", fmOpenReadWrite},
      {"fmShareExclusive", fmShareExclusive},
      {"fmShareDenyWrite", fmShareDenyWrite},
      {"fmShareDenyNone", fmShareDenyNone},
      {"soFromBeginning", soFromBeginning},
      {"soFromCurrent", soFromCurrent},
      {"soFromEnd", soFromEnd},
  };
  for (const auto& [name, value] : constants) s.AddConst(name, "Integer", Variant(value));
  // Values of these types cross as ordinals: GetProp returns Duplicates as an int and SetProp
  // casts an int back. The names must therefore stay in the order of the C++ enum.
  s.AddEnum("TDuplicates", "dupIgnore, dupAccept, dupError");
  s.AddEnum("TPrinterOrientation", "poPortrait, poLandscape");
  // The animation methods take these as ordinals; no constants name them.
  s.AddType("TAnimationType", fvtInt);
  s.AddType("TInterpolationType", fvtInt);

  // The members below share these three handlers, bound to this module, so the class and the
  // member name are what the dispatch has to tell them apart by.
  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  const TzkwGetValueEvent get = zkwGetHandler(this);
  const TzkwSetValueEvent set = zkwSetHandler(this);

  // A class the script already holds keeps its first registration: its
  // members are not added again.
  const auto addClass = [&s](const char* Name, const char* Ancestor, const TClassInfo*& Info) {
    // Info is filled in even when AddClass returns null for a class that is already there, so the
    // comparisons in CallMethod, GetProp and SetProp still have a pointer to work with.
    Info = FindClassInfo(Name);
    return s.AddClass(Info, Ancestor);
  };
  // A new method needs two edits: its declaration in one of these lists and a branch for its
  // upper-case name in the matching Call method. Without the branch the call does nothing and
  // returns 0.
  const auto methods = [&call](TzkwClassVariable* c, std::initializer_list<const char*> declarations) {
    for (const char* declaration : declarations) c->AddMethod(declaration, call);
  };

  if (TzkwClassVariable* c = addClass("TObject", "", FObject)) {
    c->AddConstructor("constructor Create", call);
    methods(c, {"procedure Free", "function ClassName: String"});
  }
  if (TzkwClassVariable* c = addClass("TPersistent", "TObject", FPersistent))
    methods(c, {"procedure Assign(Source: TPersistent)"});
  // The item class has no members here, so its pointer is dropped after registration; it is
  // registered because TCollection's Items names it as its type.
  const TClassInfo* collectionItem = nullptr;
  addClass("TCollectionItem", "TPersistent", collectionItem);
  if (TzkwClassVariable* c = addClass("TCollection", "TPersistent", FCollection)) {
    methods(c, {"procedure Clear"});
    c->AddProperty("Count", "Integer", get);
    // The last argument marks the property read-only: with true there is just an ITEMS.GET branch,
    // while the properties registered with false, such as TList's Items, have a SET branch too.
    c->AddDefaultProperty("Items", "Integer", "TCollectionItem", call, true);
  }
  if (TzkwClassVariable* c = addClass("TList", "TObject", FList)) {
    methods(c, {"function Add(Item: TObject): Integer", "procedure Clear", "procedure Delete(Index: Integer)",
                "function IndexOf(Item: TObject): Integer", "procedure Insert(Index: Integer; Item: TObject)",
                "function Remove(Item: TObject): Integer"});
    c->AddProperty("Count", "Integer", get);
    // Reading sends ITEMS.GET with the index; writing sends ITEMS.SET with the index in parameter
    // 0 and the new object in parameter 1.
    c->AddDefaultProperty("Items", "Integer", "TObject", call, false);
  }
  if (TzkwClassVariable* c = addClass("TStrings", "TPersistent", FStrings)) {
    c->AddConstructor("constructor Create", call);
    methods(c,
            {"function Add(const S: string): Integer", "function AddObject(const S: string; AObject: TObject): Integer",
             "procedure Clear", "procedure Delete(Index: Integer)", "function IndexOf(const S: string): Integer",
             "function IndexOfName(const Name: string): Integer", "function IndexOfObject(AObject: TObject): Integer",
             "procedure Insert(Index: Integer; const S: string)",
             "procedure InsertObject(Index: Integer; const S: string; AObject: TObject)",
             "procedure LoadFromFile(const FileName: string)", "procedure LoadFromStream(Stream: TStream)",
             "procedure SaveToFile(const FileName: string)", "procedure Move(CurIndex, NewIndex: Integer)",
             "procedure SaveToStream(Stream: TStream)"});
    c->AddProperty("CommaText", "string", get, set);
    c->AddProperty("Count", "Integer", get);
    c->AddIndexProperty("Names", "Integer", "string", call, true);
    c->AddIndexProperty("Objects", "Integer", "TObject", call, false);
    // Indexed by a name instead of a position, so its GET and SET branches read parameter 0 as
    // text.
    c->AddIndexProperty("Values", "String", "string", call, false);
    c->AddDefaultProperty("Strings", "Integer", "string", call, false);
    c->AddProperty("Text", "string", get, set);
  }
  if (TzkwClassVariable* c = addClass("TStringList", "TStrings", FStringList)) {
    // Index is a var parameter: CallStringList writes it back into parameter 1 besides returning
    // whether the text was found.
    methods(c, {"function Find(s: String; var Index: Integer): Boolean", "procedure Sort"});
    c->AddProperty("Duplicates", "TDuplicates", get, set);
    c->AddProperty("Sorted", "Boolean", get, set);
  }
  if (TzkwClassVariable* c = addClass("TStream", "TObject", FStream)) {
    // Buffer is var in Read, which hands the data back through parameter 0, and a plain value in
    // Write. Both carry one byte per character.
    methods(c, {"function Read(var Buffer: string; Count: Longint): Longint",
                "function Write(Buffer: string; Count: Longint): Longint",
                "function Seek(Offset: Longint; Origin: Word): Longint",
                "function CopyFrom(Source: TStream; Count: Longint): Longint"});
    c->AddProperty("Position", "Longint", get, set);
    c->AddProperty("Size", "Longint", get);
  }
  // Declares its own constructor, so Construct sees this class as ClassType and can open the file
  // itself.
  if (TzkwClassVariable* c = addClass("TFileStream", "TStream", FFileStream))
    c->AddConstructor("constructor Create(Filename: String; Mode: Word)", call);
  if (TzkwClassVariable* c = addClass("TMemoryStream", "TStream", FMemoryStream))
    methods(c,
            {"procedure Clear", "procedure LoadFromStream(Stream: TStream)", "procedure LoadFromFile(Filename: String)",
             "procedure SaveToStream(Stream: TStream)", "procedure SaveToFile(Filename: String)"});
  if (TzkwClassVariable* c = addClass("TComponent", "TPersistent", FComponent)) {
    c->AddConstructor("constructor Create(AOwner: TComponent)", call);
    c->AddProperty("Owner", "TComponent", get);
  }
  // Registered by name and ancestor alone, so that scripts can use the types. Nothing here
  // dispatches on them, hence the throwaway info pointer.
  for (const char* wrapper : {"TzkwRectF", "TzkwMatrix", "TzkwPointF", "TzkwVector"}) {
    const TClassInfo* info = nullptr;
    addClass(wrapper, "TPersistent", info);
  }
  if (TzkwClassVariable* c = addClass("TFmxObject", "TComponent", FFmxObject)) {
    // The two RemoveObject declarations differ in their parameter, an object or an index. Neither
    // they nor AddObject and InsertObject have a branch in CallFmxObject; it offers the call to
    // zkwCallTreeMember first.
    methods(c, {"function Clone(AOwner: TComponent): TFmxObject",
                "procedure CloneChildFromStream(AStream: TStream)",
                "procedure AddObject(AObject: TFmxObject)",
                "procedure InsertObject(Index: Integer; AObject: TFmxObject)",
                "procedure RemoveObject(AObject: TFmxObject)",
                "procedure RemoveObject(Index: Integer)",
                "procedure Exchange(AObject1: TFmxObject; AObject2: TFmxObject)",
                "procedure DeleteChildren()",
                "procedure BringToFront()",
                "procedure SendToBack()",
                "procedure AddObjectsToList(AList: TList)",
                "procedure LoadFromStream(AStream: TStream)",
                "procedure SaveToStream(Stream: TStream)",
                "procedure LoadFromBinStream(AStream: TStream)",
                "procedure SaveToBinStream(AStream: TStream)",
                "function FindStyleResource(AStyleLookup: string): TFmxObject",
                "procedure AnimateFloat(APropertyName: string; NewValue: Single; Duration: Single; AType: "
                "TAnimationType; AInterpolation: TInterpolationType)",
                "procedure AnimateColor(APropertyName: string; NewValue: TAlphaColor; Duration: Single; AType: "
                "TAnimationType; AInterpolation: TInterpolationType)",
                "procedure AnimateFloatDelay(APropertyName: string; NewValue: Single; Duration: Single; Delay: "
                "Single; AType: TAnimationType; AInterpolation: TInterpolationType)",
                "procedure AnimateFloatWait(APropertyName: string; NewValue: Single; Duration: Single; AType: "
                "TAnimationType; AInterpolation: TInterpolationType)",
                "procedure StopPropertyAnimation(APropertyName: string)"});
    c->AddProperty("Parent", "TFmxObject", get, set);
    c->AddProperty("Index", "Integer", get, set);
  }
  if (TzkwClassVariable* c = addClass("TzkwXMLItem", "TObject", FXMLItem)) {
    c->AddConstructor("constructor Create", call);
    methods(c, {"procedure AddItem(Item: TzkwXMLItem)", "procedure Clear",
                "procedure InsertItem(Index: Integer; Item: TzkwXMLItem)", "function Add: TzkwXMLItem",
                "function Find(const Name: String): Integer", "function FindItem(const Name: String): TzkwXMLItem",
                "function Root: TzkwXMLItem"});
    c->AddProperty("Data", "Integer", get, set);
    c->AddProperty("Count", "Integer", get);
    // Read-only: items enter through AddItem, InsertItem or Add, which keep parent and ownership
    // in step, and not by assignment to an index.
    c->AddDefaultProperty("Items", "Integer", "TzkwXMLItem", call, true);
    c->AddIndexProperty("Prop", "String", "String", call, false);
    c->AddProperty("Name", "String", get, set);
    c->AddProperty("Parent", "TzkwXMLItem", get);
    c->AddProperty("Text", "String", get, set);
  }
  if (TzkwClassVariable* c = addClass("TzkwXMLDocument", "TObject", FXMLDocument)) {
    c->AddConstructor("constructor Create", call);
    methods(c, {"procedure SaveToStream(Stream: TStream)", "procedure LoadFromStream(Stream: TStream)",
                "procedure SaveToFile(const FileName: String)", "procedure LoadFromFile(const FileName: String)"});
    c->AddProperty("Root", "TzkwXMLItem", get);
  }
}

// --- Calls ------------------------------------------------------------------------------------

Variant TFunctions::CallMethod(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                               TzkwMethodHelper& Caller) {
  // Constructors are taken out before the class is looked at, because several classes declare one
  // and Construct serves them together; otherwise a Create on TStrings would land in CallStrings
  // and return 0.
  if (MethodName == "CREATE") return Construct(Instance, ClassType, Caller);
  if (ClassType == FObject) return CallObject(Instance, MethodName, Caller);
  // Assign is the one method declared at this level. A nil source is allowed by the optional
  // parameter and reaches Assign as a null pointer.
  if (ClassType == FPersistent) {
    if (MethodName == "ASSIGN")
      zkwInstance<TPersistent>(Instance).Assign(zkwOptionalObjectParam<TPersistent>(Caller, 0));
    return Variant(0);
  }
  if (ClassType == FCollection) return CallCollection(Instance, MethodName, Caller);
  if (ClassType == FList) return CallList(Instance, MethodName, Caller);
  if (ClassType == FStrings) return CallStrings(Instance, MethodName, Caller);
  if (ClassType == FStringList) return CallStringList(Instance, MethodName, Caller);
  if (ClassType == FStream) return CallStream(Instance, MethodName, Caller);
  if (ClassType == FMemoryStream) return CallMemoryStream(Instance, MethodName, Caller);
  if (ClassType == FFmxObject) return CallFmxObject(Instance, MethodName, Caller);
  if (ClassType == FXMLItem) return CallXMLItem(Instance, MethodName, Caller);
  if (ClassType == FXMLDocument) return CallXMLDocument(Instance, MethodName, Caller);
  // Reached by classes that declare nothing but a constructor or properties here, such as
  // TComponent and TFileStream. Zero is also what the procedures return.
  return Variant(0);
}

// A request for a new object arrives as a TzkwNewInstance token in place of the instance. The
// token's ClassRef is the class to make, while ClassType is the class whose constructor was
// called, and the two differ when a descendant uses an inherited Create.
Variant TFunctions::Construct(TObject* Instance, const TClassInfo* ClassType, TzkwMethodHelper& Caller) {
  auto* token = dynamic_cast<TzkwNewInstance*>(Instance);
  // Create called on an object that exists already makes nothing new.
  if (!token) return Variant::FromObject(Instance);
  if (ClassType == FFileStream) {
    // Its constructor takes the file: the registry cannot make one.
    if (token->ClassRef != FFileStream) zkwInvalidCast();
    // Opens the file as part of construction, so a failure raises before the script holds
    // anything. The mode is cut to the 16 bits of the declared Word: 65538 (0x10002) becomes 2.
    auto* stream =
        new TFileStream(Caller.GetVParam(0).AsString(), static_cast<uint16_t>(Caller.GetVParam(1).AsInteger()));
    // This stream was made with a plain new and not through the token, so the script has to be
    // told about it; Free deletes at once what the script owns, and a stream is none of the parts
    // it accepts otherwise.
    return zkwAdopted(*Script, stream);
  }
  // The owner is read before the component is made, so a bad parameter raises with nothing
  // constructed. The token's constructor call takes no arguments, which is why the owner is
  // attached afterwards; with nil the component stays without one.
  if (ClassType == FComponent) {
    TComponent* owner = zkwOptionalObjectParam<TComponent>(Caller, 0);
    auto* component = token->Construct<TComponent>();
    if (owner) owner->InsertComponent(component);
    return Variant::FromObject(component);
  }
  // The remaining classes are made without arguments.
  return Variant::FromObject(token->Construct());
}

// Decides whether script code may delete the object: yes when the script owns it, yes when it is a
// part that leaves its holder on destruction, otherwise the request ends in zkwNotOwned and the
// object lives on.
void TFunctions::Free(TObject& Object) {
  if (Script->Owns(&Object)) {
    // Ownership is given up before the delete, so that the script does not keep a pointer to a
    // dead object and free it a second time.
    Script->Disown(&Object);
    delete &Object;
    return;
  }
  // Parts leave their holders when freed: XML items, collection items, and
  // objects of the UI tree whose parent would free them (a list's items).
  const auto* item = dynamic_cast<TzkwXMLItem*>(&Object);
  const auto* part = dynamic_cast<TFmxObject*>(&Object);
  // An XML root is refused because its document holds it. A UI object needs both a parent and that
  // parent's duty to free it; one that the script does not own and that has no parent belongs to
  // someone else. A collection item needs no further test.
  if ((item && !item->IsDocumentRoot()) || dynamic_cast<TCollectionItem*>(&Object) ||
      (part && part->Parent() && part->FreedWithParent())) {
    delete &Object;
    return;
  }
  zkwNotOwned(Object);
}

// Free tests the instance itself because nil is legal there; ClassName goes through zkwInstance
// like the members of the other classes.
Variant TFunctions::CallObject(TObject* Instance, const std::string& MethodName, TzkwMethodHelper&) {
  if (MethodName == "FREE") {
    // Freeing nil does nothing.
    if (Instance) Free(*Instance);
  } else if (MethodName == "CLASSNAME") {
    return Variant(zkwInstance<TObject>(Instance).ClassName());
  }
  return Variant(0);
}

// The tests stand one after another without else: a procedure such as CLEAR does its work, matches
// none of the later names and falls through to the common 0.
Variant TFunctions::CallCollection(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto& collection = zkwInstance<TCollection>(Instance);
  if (MethodName == "CLEAR") collection.Clear();
  if (MethodName == "ITEMS.GET") return Variant::FromObject(collection.Items(Caller.GetVParam(0).AsInteger()));
  return Variant(0);
}

Variant TFunctions::CallList(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto& list = zkwInstance<TList>(Instance);
  // A lambda, so that parameter 0 is read as an integer just in the branches where it is an index;
  // for ADD, INDEXOF and REMOVE the same parameter is an object.
  auto index = [&Caller] { return Caller.GetVParam(0).AsInteger(); };
  if (MethodName == "ADD") return Variant(list.Add(zkwOptionalObjectParam<TObject>(Caller, 0)));
  if (MethodName == "CLEAR") list.Clear();
  if (MethodName == "DELETE") list.Delete(index());
  if (MethodName == "INDEXOF") return Variant(list.IndexOf(zkwOptionalObjectParam<TObject>(Caller, 0)));
  if (MethodName == "INSERT") list.Insert(index(), zkwOptionalObjectParam<TObject>(Caller, 1));
  if (MethodName == "REMOVE") return Variant(list.Remove(zkwOptionalObjectParam<TObject>(Caller, 0)));
  if (MethodName == "ITEMS.GET") return Variant::FromObject(list.Items(index()));
  if (MethodName == "ITEMS.SET") list.Put(index(), zkwOptionalObjectParam<TObject>(Caller, 1));
  return Variant(0);
}

// A string list holds bare object pointers that do not notice when their object dies. FListObjects
// keeps a reference for each object a script put in, so a freed one reads as nil instead of as a
// dangling pointer. An address not in the map was put there by other code and is returned as it
// is.
Variant TFunctions::ListObject(TObject* Object) {
  if (!Object) return Variant::FromObject(nullptr);
  const auto it = FListObjects.find(Object);
  if (it == FListObjects.end()) return Variant::FromObject(Object);
  return Variant::FromObject(it->second);  // nil once freed
}

// Overwrites an older entry on purpose: memory is reused, and a new object at the address of a
// freed one would otherwise inherit the dead reference and read as nil. Nil itself is not
// recorded, as ListObject answers it without the map.
TObject* TFunctions::RememberListObject(TObject* Object) {
  if (Object) FListObjects[Object] = ObjectRef(Object);
  return Object;
}

Variant TFunctions::CallStrings(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto& strings = zkwInstance<TStrings>(Instance);
  auto text = [&Caller](int i) { return Caller.GetVParam(i).AsString(); };
  auto integer = [&Caller](int i) { return Caller.GetVParam(i).AsInteger(); };
  // For branches that store the object in the list; it records the reference on the way. A new
  // branch that stores objects should use it too, or ListObject cannot tell when they are gone.
  auto object = [this, &Caller](int i) { return RememberListObject(zkwOptionalObjectParam<TObject>(Caller, i)); };
  if (MethodName == "ADD") return Variant(strings.Add(text(0)));
  if (MethodName == "ADDOBJECT") return Variant(strings.AddObject(text(0), object(1)));
  if (MethodName == "CLEAR") strings.Clear();
  if (MethodName == "DELETE") strings.Delete(integer(0));
  if (MethodName == "INDEXOF") return Variant(strings.IndexOf(text(0)));
  if (MethodName == "INDEXOFNAME") return Variant(strings.IndexOfName(text(0)));
  // A search stores nothing, so the object is not recorded. Nil is a legal thing to look for.
  if (MethodName == "INDEXOFOBJECT") return Variant(strings.IndexOfObject(zkwOptionalObjectParam<TObject>(Caller, 0)));
  if (MethodName == "INSERT") strings.Insert(integer(0), text(1));
  if (MethodName == "INSERTOBJECT") strings.InsertObject(integer(0), text(1), object(2));
  if (MethodName == "LOADFROMFILE") strings.LoadFromFile(text(0));
  if (MethodName == "LOADFROMSTREAM") strings.LoadFromStream(zkwObjectParam<TStream>(Caller, 0));
  if (MethodName == "SAVETOFILE") strings.SaveToFile(text(0));
  if (MethodName == "MOVE") strings.Move(integer(0), integer(1));
  if (MethodName == "SAVETOSTREAM") strings.SaveToStream(zkwObjectParam<TStream>(Caller, 0));
  if (MethodName == "NAMES.GET") {
    CheckListIndex(integer(0), strings.Count());
    return Variant(strings.Names(integer(0)));
  }
  // Goes through ListObject, not straight to FromObject, so that an object freed since it was
  // stored comes back as nil.
  if (MethodName == "OBJECTS.GET") return ListObject(strings.Objects(integer(0)));
  if (MethodName == "OBJECTS.SET") strings.PutObject(integer(0), object(1));
  if (MethodName == "VALUES.GET") return Variant(strings.Values(text(0)));
  if (MethodName == "VALUES.SET") strings.SetValues(text(0), text(1));
  if (MethodName == "STRINGS.GET") return Variant(strings.Get(integer(0)));
  if (MethodName == "STRINGS.SET") strings.Put(integer(0), text(1));
  return Variant(0);
}

Variant TFunctions::CallStringList(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto& list = zkwInstance<TStringList>(Instance);
  if (MethodName == "FIND") {
    int index = 0;
    // The index is written back whether or not the text was found; it starts at 0 in case Find
    // leaves it alone. SetVParam has to follow Find, which sets the value.
    const bool found = list.Find(Caller.GetVParam(0).AsString(), index);
    Caller.SetVParam(1, Variant(index));
    return Variant(found);
  }
  if (MethodName == "SORT") list.Sort();
  return Variant(0);
}

Variant TFunctions::CallStream(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto& stream = zkwInstance<TStream>(Instance);
  if (MethodName == "READ") {
    // A negative count is taken as 0. The buffer is made at full size before reading, so memory
    // use follows the count asked for and not what the stream still holds.
    const int64_t count = std::max<int64_t>(Caller.GetVParam(1).AsInt64(), 0);
    std::string bytes(static_cast<size_t>(count), '\0');
    const int64_t read = stream.Read(bytes.data(), count);
    // Cuts the buffer to what was read: asking for 100 bytes with 30 left gives a text of 30
    // characters and the result 30. A negative result gives an empty text but is returned
    // unchanged.
    bytes.resize(static_cast<size_t>(std::max<int64_t>(read, 0)));
    Caller.SetVParam(0, Variant(BytesToText(bytes)));
    return Variant(static_cast<int>(read));
  }
  if (MethodName == "WRITE") {
    // Count is in characters, since each becomes one byte, and is limited to the text's length:
    // "abc" with Count 10 writes 3 bytes, and a negative Count writes none.
    const std::string bytes = TextToBytes(Caller.GetVParam(0).AsString());
    const int64_t count = std::clamp<int64_t>(Caller.GetVParam(1).AsInt64(), 0, static_cast<int64_t>(bytes.size()));
    return Variant(static_cast<int>(stream.Write(bytes.data(), count)));
  }
  // Offset and result stay 64-bit, so a position such as 3000000000, beyond the int maximum of
  // 2147483647, survives the trip.
  if (MethodName == "SEEK")
    return Int64Value(stream.Seek(Caller.GetVParam(0).AsInt64(), OriginOf(Caller.GetVParam(1).AsInteger())));
  if (MethodName == "COPYFROM")
    return Int64Value(stream.CopyFrom(zkwObjectParam<TStream>(Caller, 0), Caller.GetVParam(1).AsInt64()));
  return Variant(0);
}

// Holds what TMemoryStream adds; Read, Write, Seek and CopyFrom are declared on TStream and go to
// CallStream. The stream parameters here are required, not optional.
Variant TFunctions::CallMemoryStream(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto& stream = zkwInstance<TMemoryStream>(Instance);
  if (MethodName == "CLEAR") stream.Clear();
  if (MethodName == "LOADFROMSTREAM") stream.LoadFromStream(zkwObjectParam<TStream>(Caller, 0));
  if (MethodName == "LOADFROMFILE") stream.LoadFromFile(Caller.GetVParam(0).AsString());
  if (MethodName == "SAVETOSTREAM") stream.SaveToStream(zkwObjectParam<TStream>(Caller, 0));
  if (MethodName == "SAVETOFILE") stream.SaveToFile(Caller.GetVParam(0).AsString());
  return Variant(0);
}

Variant TFunctions::CallFmxObject(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto& object = zkwInstance<TFmxObject>(Instance);
  // These three read a parameter when a branch asks for it, so the same position can be a number
  // in one method and an ordinal in another. Numbers are narrowed to float, the Single of the
  // declarations.
  auto number = [&Caller](int i) { return static_cast<float>(Caller.GetVParam(i).AsDouble()); };
  auto ordinal = [&Caller](int i) { return Caller.GetVParam(i).AsInteger(); };
  auto text = [&Caller](int i) { return Caller.GetVParam(i).AsString(); };
  // A clone is a new object, so the script is told of it; its owner may be nil.
  if (MethodName == "CLONE") return zkwAdopted(*Script, object.Clone(zkwOptionalObjectParam<TComponent>(Caller, 0)));
  // The shared helper has the first go at the members that change the tree and returns true when
  // it took the call. It gets the script as well, since such changes can move ownership.
  if (zkwCallTreeMember(*Script, object, MethodName, Caller)) return Variant(0);
  if (MethodName == "EXCHANGE") {
    object.Exchange(&zkwObjectParam<TFmxObject>(Caller, 0), &zkwObjectParam<TFmxObject>(Caller, 1));
  } else if (MethodName == "DELETECHILDREN") {
    object.DeleteChildren();
  } else if (MethodName == "BRINGTOFRONT") {
    object.BringToFront();
  } else if (MethodName == "SENDTOBACK") {
    object.SendToBack();
  } else if (MethodName == "ADDOBJECTSTOLIST") {
    object.AddObjectsToList(zkwObjectParam<TList>(Caller, 0));
  } else if (MethodName == "FINDSTYLERESOURCE") {
    // Returns an object that exists already, so unlike Clone's result it is not adopted by the
    // script.
    return Variant::FromObject(object.FindStyleResource(text(0)));
  } else if (MethodName == "ANIMATEFLOAT") {
    object.AnimateFloat(text(0), number(1), number(2), static_cast<TAnimationType>(ordinal(3)),
                        static_cast<TInterpolationType>(ordinal(4)));
  } else if (MethodName == "ANIMATECOLOR") {
    // Read as 64 bits because an opaque colour does not fit a signed int: 0xFFFF0000 is
    // 4294901760. The cast keeps the low 32 bits, so the same colour given as -65536 works too.
    object.AnimateColor(text(0), static_cast<uint32_t>(Caller.GetVParam(1).AsInt64()), number(2),
                        static_cast<TAnimationType>(ordinal(3)), static_cast<TInterpolationType>(ordinal(4)));
  } else if (MethodName == "ANIMATEFLOATDELAY") {
    // The delay sits at position 3, which moves the two ordinals to 4 and 5; in the other
    // animation methods they are at 3 and 4.
    object.AnimateFloatDelay(text(0), number(1), number(2), number(3), static_cast<TAnimationType>(ordinal(4)),
                             static_cast<TInterpolationType>(ordinal(5)));
  } else if (MethodName == "ANIMATEFLOATWAIT") {
    object.AnimateFloatWait(text(0), number(1), number(2), static_cast<TAnimationType>(ordinal(3)),
                            static_cast<TInterpolationType>(ordinal(4)));
  } else if (MethodName == "STOPPROPERTYANIMATION") {
    object.StopPropertyAnimation(text(0));
  }
  // CloneChildFromStream and the four stream methods do nothing.
  return Variant(0);
}

Variant TFunctions::CallXMLItem(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto& item = zkwInstance<TzkwXMLItem>(Instance);
  auto text = [&Caller](int i) { return Caller.GetVParam(i).AsString(); };
  if (MethodName == "ADDITEM") {
    auto& added = zkwObjectParam<TzkwXMLItem>(Caller, 0);
    // The item joins the tree first and is handed over afterwards. Should AddItem raise, the
    // script still owns it and can free it.
    item.AddItem(&added);
    zkwHandOver(*Script, &added);
  } else if (MethodName == "CLEAR") {
    item.Clear();
  } else if (MethodName == "INSERTITEM") {
    const int index = Caller.GetVParam(0).AsInteger();
    auto& inserted = zkwObjectParam<TzkwXMLItem>(Caller, 1);
    // The limit is Count + 1 because inserting behind the last item is allowed: with three items,
    // 0 to 3 pass. The check precedes the insertion, so a bad index changes neither the tree nor
    // the ownership.
    CheckListIndex(index, item.Count() + 1);
    item.InsertItem(index, &inserted);
    zkwHandOver(*Script, &inserted);
  } else if (MethodName == "ADD") {
    // The new child is made inside the tree and belongs to it from the start, so there is nothing
    // to hand over.
    return Variant::FromObject(item.Add());
  } else if (MethodName == "FIND") {
    return Variant(item.Find(text(0)));
  } else if (MethodName == "FINDITEM") {
    return Variant::FromObject(item.FindItem(text(0)));
  } else if (MethodName == "ROOT") {
    return Variant::FromObject(item.Root());
  } else if (MethodName == "ITEMS.GET") {
    const int index = Caller.GetVParam(0).AsInteger();
    // Stricter than for InsertItem: the index must name an existing item, 0 to Count - 1.
    CheckListIndex(index, item.Count());
    return Variant::FromObject(item.Items(index));
  } else if (MethodName == "PROP.GET") {
    return Variant(item.Prop(text(0)));
  } else if (MethodName == "PROP.SET") {
    item.SetProp(text(0), text(1));
  }
  return Variant(0);
}

// Loading and saving go directly to the document, with a required stream or a file name.
Variant TFunctions::CallXMLDocument(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto& document = zkwInstance<TzkwXMLDocument>(Instance);
  if (MethodName == "SAVETOSTREAM") document.SaveToStream(zkwObjectParam<TStream>(Caller, 0));
  if (MethodName == "LOADFROMSTREAM") document.LoadFromStream(zkwObjectParam<TStream>(Caller, 0));
  if (MethodName == "SAVETOFILE") document.SaveToFile(Caller.GetVParam(0).AsString());
  if (MethodName == "LOADFROMFILE") document.LoadFromFile(Caller.GetVParam(0).AsString());
  return Variant(0);
}

// --- Properties -------------------------------------------------------------------------------

Variant TFunctions::GetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName) {
  // Each test names the class that declares the property, so a descendant's inherited property
  // still lands here under its ancestor. A pair that matches nothing gives 0.
  if (ClassType == FCollection && PropName == "COUNT") return Variant(zkwInstance<TCollection>(Instance).Count());
  if (ClassType == FList && PropName == "COUNT") return Variant(zkwInstance<TList>(Instance).Count());
  if (ClassType == FStrings) {
    auto& strings = zkwInstance<TStrings>(Instance);
    if (PropName == "COMMATEXT") return Variant(strings.CommaText());
    if (PropName == "COUNT") return Variant(strings.Count());
    if (PropName == "TEXT") return Variant(strings.Text());
  }
  if (ClassType == FStringList) {
    auto& list = zkwInstance<TStringList>(Instance);
    if (PropName == "DUPLICATES") return Variant(static_cast<int>(list.Duplicates()));
    if (PropName == "SORTED") return Variant(list.Sorted());
  }
  if (ClassType == FStream) {
    auto& stream = zkwInstance<TStream>(Instance);
    // Position and Size are returned as 64-bit integers, so large files keep their true numbers.
    if (PropName == "POSITION") return Int64Value(stream.Position());
    if (PropName == "SIZE") return Int64Value(stream.Size());
  }
  if (ClassType == FComponent && PropName == "OWNER")
    return Variant::FromObject(zkwInstance<TComponent>(Instance).Owner());
  if (ClassType == FFmxObject) {
    auto& object = zkwInstance<TFmxObject>(Instance);
    if (PropName == "PARENT") return Variant::FromObject(object.Parent());
    if (PropName == "INDEX") return Variant(object.Index());
  }
  if (ClassType == FXMLItem) {
    auto& item = zkwInstance<TzkwXMLItem>(Instance);
    // The item's data pointer serves scripts as an integer. A value set by SetProp comes back
    // unchanged: -1 is widened with its sign to pointer size and narrowed to -1 again.
    if (PropName == "DATA") return Variant(static_cast<int>(reinterpret_cast<intptr_t>(item.Data())));
    if (PropName == "COUNT") return Variant(item.Count());
    if (PropName == "NAME") return Variant(item.Name());
    if (PropName == "PARENT") return Variant::FromObject(item.Parent());
    if (PropName == "TEXT") return Variant(item.Text());
  }
  if (ClassType == FXMLDocument && PropName == "ROOT")
    return Variant::FromObject(zkwInstance<TzkwXMLDocument>(Instance).Root());
  return Variant(0);
}

void TFunctions::SetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName,
                         const Variant& Value) {
  if (ClassType == FStrings) {
    auto& strings = zkwInstance<TStrings>(Instance);
    if (PropName == "COMMATEXT") strings.SetCommaText(Value.AsString());
    if (PropName == "TEXT") strings.SetText(Value.AsString());
  } else if (ClassType == FStringList) {
    auto& list = zkwInstance<TStringList>(Instance);
    if (PropName == "DUPLICATES") {
      // The range test comes before the cast, so the list gets one of the three named modes and
      // keeps its old one when the number is refused.
      const int mode = Value.AsInteger();
      if (mode < dupIgnore || mode > dupError)
        throw EArgumentOutOfRangeException(Format("Invalid duplicates mode: %d", {mode}));
      list.SetDuplicates(static_cast<TDuplicates>(mode));
    }
    if (PropName == "SORTED") list.SetSorted(Value.AsBoolean());
  } else if (ClassType == FStream) {
    if (PropName == "POSITION") zkwInstance<TStream>(Instance).SetPosition(Value.AsInt64());
  } else if (ClassType == FFmxObject) {
    auto& object = zkwInstance<TFmxObject>(Instance);
    if (PropName == "PARENT") {
      // Three cases: nil detaches the object, a UI object becomes the parent, and a reference to
      // something else is refused through zkwObjectNil before the tree is touched.
      const ObjectRef ref = Value.AsObjectRef();
      TFmxObject* parent = nullptr;
      if (!ref.IsNil()) {
        parent = ref.As<TFmxObject>();
        if (!parent) zkwObjectNil();
      }
      object.SetParent(parent);
      // Ownership follows the tree, after SetParent has done its work. An attached object is
      // handed over, so that script and parent do not both free it; a detached one is taken back,
      // so that it is not left without an owner.
      if (parent)
        zkwHandOver(*Script, &object);
      else
        zkwTakeBack(*Script, &object);
    }
    if (PropName == "INDEX") object.SetIndex(Value.AsInteger());
  } else if (ClassType == FXMLItem) {
    auto& item = zkwInstance<TzkwXMLItem>(Instance);
    // Widens through intptr_t, which keeps the sign and matches the way GetProp reads the value
    // back.
    if (PropName == "DATA") item.SetData(reinterpret_cast<void*>(static_cast<intptr_t>(Value.AsInteger())));
    if (PropName == "NAME") item.SetName(Value.AsString());
    if (PropName == "TEXT") item.SetText(Value.AsString());
  }
}

}  // namespace zkw_iclassesrtti

// Publishes at start as well, so the classes can be found by name before a script creates its
// TFunctions; the constructor's own call then finds the work done.
void zkwStartClassesRTTI() {
  PublishClassesLibrary();
  zkwStartModule(zkwModuleClass<zkw_iclassesrtti::TFunctions>);
}

// Takes the module class out again, using the same zkwModuleClass as the start. The classes stay
// published, so a later start has just the module to register.
void zkwStopClassesRTTI() { zkwStopModule(zkwModuleClass<zkw_iclassesrtti::TFunctions>); }

}  // namespace quil
