/*
 * Stores and converts the values of script variables, and turns reads, writes and calls of class
 * members into property access or callbacks on host objects. A class item gets its published
 * properties as members when it is built; methods and typed properties added later are resolved
 * against Prog, which must be set by then. At run time a member finds its object in ParentValue
 * and its arguments in the stored values of its parameter items, so both must be filled in before
 * GetValue or SetValue runs. Parameters and members are held in TzkwItemList, which deletes its
 * children. A separate process-wide list holds the module factories until it is freed.
 */
#include "report/script/ScriptItems.h"

#include <algorithm>
#include <memory>
#include <typeinfo>

#include "foundation/runtime/Format.h"
#include "foundation/runtime/Utf8.h"
#include "report/script/Script.h"
#include "report/script/ScriptDesignator.h"
#include "report/script/ScriptMessages.h"
#include "report/script/ScriptTools.h"
#include "report/script/detail/ScriptRun.h"

namespace quil {

// zkwPosToPoint hands back a point, in which Y is the line and X the column.
TzkwSourcePos::TzkwSourcePos(std::string_view Text) {
  const TzkwPoint point = zkwPosToPoint(Text);
  Line = point.Y;
  Column = point.X;
}

std::string TzkwSourcePos::Text() const {
  if (Line == 0 && Column == 0) return {};
  return std::to_string(Line) + ":" + std::to_string(Column);
}

TzkwOwnerTag zkwRTTIOwner() {
  // The address is the tag and the value is not used. Being static, the marker has one address for
  // the whole run, so tags can be compared as plain pointers.
  static const char marker = 0;
  return &marker;
}

// --- TzkwItemList -----------------------------------------------------------------------

TzkwItemList::~TzkwItemList() { TzkwItemList::Clear(); }

// The children are moved to a local vector before the first delete. A child whose destructor calls
// Remove or Add on this list then works on the emptied FItems and cannot disturb the loop.
void TzkwItemList::Clear() {
  std::vector<TzkwItemList*> items;
  items.swap(FItems);
  for (TzkwItemList* item : items) delete item;
}

// Takes ownership. There is no check for duplicates, and Clear deletes every entry, so an item
// must be in one list only, and once.
void TzkwItemList::Add(TzkwItemList* Item) { FItems.push_back(Item); }

// Takes out the first match and ignores an item that is not in the list. The caller owns the item
// afterwards.
void TzkwItemList::Remove(TzkwItemList* Item) {
  const auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it != FItems.end()) FItems.erase(it);
}

// --- TzkwCustomVariable -----------------------------------------------------------------

TzkwCustomVariable::TzkwCustomVariable(std::string_view AName, TzkwVarType ATyp, std::string_view ATypeName)
    : Name(AName), Typ(ATyp), TypeName(ATypeName), UppercaseName(AnsiUpperCase(AName)) {}

// The new value is already in the slot when the callback runs, so a callback that reads the item
// sees the new value, not the old one. With 5 stored and 7 assigned, the slot holds 7 during the
// call and goes back to 5 if accept is cleared.
void TzkwCustomVariable::StoreAsked(Variant&& Value) {
  Variant& slot = PValue();
  Variant old = slot;
  slot = std::move(Value);
  bool accept = true;
  OnSetVarValue(Name, Typ, old, slot, accept);
  if (!accept) slot = std::move(old);
}

void TzkwCustomVariable::SetValue(const Variant& Value) {
  // A write to a read-only item is dropped silently; the script gets no error.
  if (IsReadOnly) return;
  StoreChecked(Variant(Value));
}

Variant TzkwCustomVariable::GetValue() { return PValue(); }

// For a declaration with three parameters of which the last is optional, the result is 2.
int TzkwCustomVariable::GetNumberOfRequiredParams() const {
  int result = 0;
  for (int i = 0; i < Count(); ++i)
    if (!Params(i)->IsOptional) ++result;
  return result;
}

std::string TzkwCustomVariable::GetFullTypeName() const {
  switch (Typ) {
    case fvtInt:
      return "Integer";
    case fvtBool:
      return "Boolean";
    case fvtFloat:
      return "Extended";
    case fvtChar:
      return "Char";
    case fvtString:
      return "String";
    case fvtClass:
    case fvtEnum:
      return TypeName;
    case fvtArray:
      return "Array";
    case fvtInt64:
      return "Int64";
    default:
      return "Variant";
  }
}

// --- Variables ----------------------------------------------------------------------------

void TzkwVariable::MoveValue(Variant&& Value) {
  // Tested before the conversion, so a write that is going to be ignored cannot raise a conversion
  // error.
  if (IsReadOnly) return;
  // Converts only when the value has another type already, so a matching value is moved through
  // untouched. Kinds without a case, such as classes, enumerations and arrays, are stored as they
  // come.
  switch (Typ) {
    case fvtInt:
      if (Value.Type() != varInteger) Value = Variant(Value.AsInteger());
      break;
    case fvtBool:
      if (Value.Type() != varBoolean) Value = Variant(Value.AsBoolean());
      break;
    case fvtFloat:
      // A date may stay a date in a float variable; turning it into a double here would lose the
      // fact that it is one.
      if (Value.Type() != varDate && Value.Type() != varDouble) Value = Variant(Value.AsDouble());
      break;
    case fvtString:
      if (Value.Type() != varUString) Value = Variant(Value.AsString());
      break;
    case fvtInt64:
      if (Value.Type() != varInt64) Value = Variant(static_cast<long long>(Value.AsInt64()));
      break;
    default:
      break;
  }
  StoreChecked(std::move(Value));
}

Variant TzkwVariable::GetValue() {
  // The callback is given the stored value and may replace it for this read alone; nothing is
  // written back. Null means "no answer", so a callback cannot hide a stored value behind Null.
  if (OnGetVarValue) {
    Variant result = OnGetVarValue(Name, Typ, PValue());
    if (!VarIsNull(result)) return result;
  }
  return PValue();
}

void TzkwStringVariable::MoveValue(Variant&& Value) {
  // Text passes as it is and anything else becomes its text, so the integer 12 is stored as "12".
  if (!VarIsStr(Value)) Value = Variant(Value.AsString());
  StoreChecked(std::move(Value));
}

Variant TzkwStringVariable::GetValue() {
  if (OnGetVarValue) {
    Variant result = OnGetVarValue(Name, Typ, PValue());
    if (!VarIsNull(result)) return result;
  }
  return PValue();
}

TzkwParamItem::TzkwParamItem(std::string_view AName, TzkwVarType ATyp, std::string_view ATypeName, bool AIsOptional,
                             bool AIsVarParam)
    : TzkwCustomVariable(AName, ATyp, ATypeName), IsOptional(AIsOptional), IsVarParam(AIsVarParam) {}

// --- Members ----------------------------------------------------------------------------------

namespace {

[[noreturn]] void ObjectNil() { throw EAccessViolation(zkwGetMessage(TzkwMessage::SObjectNil)); }

// The object a value refers to; nullptr for nil, a freed object or any value
// that is no object.
TObject* ObjectOf(const Variant& Value) {
  if (!VarIsObject(Value)) return nullptr;
  return dynamic_cast<TObject*>(Value.AsObject());
}

}  // namespace

TObject* TzkwCustomHelper::Instance() const {
  // Having neither a previous link nor a value marks a member called on its own. If ParentRef is
  // set, an empty ParentValue is an error instead, and RequiredInstance raises it.
  if (!ParentRef && (VarIsNull(ParentValue) || VarIsEmpty(ParentValue))) return nullptr;
  return RequiredInstance();
}

TObject* TzkwCustomHelper::RequiredInstance() const {
  // A value that is no object and an instance still waiting for its constructor end in the same
  // error, so callers can use the result without a null test.
  TObject* object = ObjectOf(ParentValue);
  // No class derives from TzkwNewInstance: its type is enough to tell, which
  // costs less than a cast on every member call.
  if (!object || typeid(*object) == typeid(TzkwNewInstance)) ObjectNil();
  return object;
}

namespace {

// A published property read by its type.
Variant ReadPublished(const TObject& Object, const TPropInfo& Prop) {
  const TTypeInfo& type = *Prop.PropType;
  const Variant value = GetPropValue(Object, Prop, false);
  switch (type.Kind) {
    case tkInteger:
    case tkSet:
      // Keeps the low 32 bits and reads them as signed, so 4294967295 comes back as -1. Scripts
      // hold these kinds in a 32-bit integer.
      return Variant(static_cast<int>(static_cast<uint32_t>(value.AsInt64())));
    case tkEnumeration:
      // Boolean is an enumeration in the property registry; scripts must get a real Boolean rather
      // than the ordinal 0 or 1.
      if (type.IsBoolean) return Variant(value.AsBoolean());
      return Variant(value.AsInteger());
    case tkClass:
      return value;
    case tkChar:
    case tkWChar:
      return Variant(value.AsString());
    case tkFloat:
      // A date property keeps its date type, so the script can still tell it from an ordinary
      // number.
      return type.IsDateTime() ? value : Variant(value.AsDouble());
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      return Variant(value.AsString());
    case tkVariant:
      return value;
    case tkInt64:
      return Variant(static_cast<long long>(value.AsInt64()));
    // Kinds not listed, methods among them, read as Null rather than raising an error.
    default:
      return Null();
  }
}

[[noreturn]] void EmptyCharacter() { throw EConvertError("Cannot assign an empty string to a character"); }

void WritePublished(TObject& Object, const TPropInfo& Prop, TzkwVarType MemberType, const Variant& Value) {
  const TTypeInfo& type = *Prop.PropType;
  switch (type.Kind) {
    case tkInteger:
    case tkEnumeration:
    case tkSet:
      // A Boolean member is written as the ordinal 1 or 0, where only a value equal to True gives
      // 1. For the other members a 64-bit value is cut to its low 32 bits, so 4294967295 arrives
      // as -1, matching what ReadPublished returns.
      if (MemberType == fvtBool)
        SetPropValue(Object, Prop, Variant(Value == Variant(true) ? 1 : 0));
      else if (VarType(Value) == varInt64)
        SetPropValue(Object, Prop, Variant(static_cast<int>(static_cast<uint32_t>(Value.RawInt()))));
      else
        SetPropValue(Object, Prop, Variant(Value.AsInteger()));
      break;
    case tkChar:
    case tkWChar: {
      const std::string text = Value.AsString();
      // The property takes the first character of the text and drops the rest, so an empty text
      // has nothing to give and is refused.
      if (text.empty()) EmptyCharacter();
      SetPropValue(Object, Prop, Variant(CharToUtf8(CharAt(text, 1))));
      break;
    }
    case tkFloat:
      SetPropValue(Object, Prop, VarType(Value) == varDate ? Value : Variant(Value.AsDouble()));
      break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      SetPropValue(Object, Prop, Variant(Value.AsString()));
      break;
    case tkInt64:
      SetPropValue(Object, Prop, Variant(static_cast<long long>(Value.AsInt64())));
      break;
    default:
      SetPropValue(Object, Prop, Value);
      break;
  }
}

// Looks the name up on the object at hand for each access, not on the class the member was
// registered under. An object that does not publish the name raises EPropertyError.
const TPropInfo& PublishedProp(const TObject& Object, const std::string& Name) {
  const TPropInfo* prop = GetPropInfo(Object, Name);
  if (!prop) throw EPropertyError(Format(SUnknownProperty, {Name}));
  return *prop;
}

}  // namespace

// Every call into the host may cost what its operands make it cost (a list's
// text, an array's elements): none starts once the run's deadline has passed.
Variant TzkwPropertyHelper::GetValue() {
  detail::CheckDeadline();
  Variant result = Null();
  // A published property goes to the registry and ignores the callbacks; otherwise OnGetValue is
  // preferred to OnGetValueNew. With none of them the result stays Null.
  if (IsPublished) {
    // A published property cannot be read without an object, while the callbacks below accept
    // nullptr from Instance for a member used on its own.
    TObject* object = RequiredInstance();
    result = ReadPublished(*object, PublishedProp(*object, Name));
  } else if (OnGetValue) {
    result = OnGetValue(Instance(), ClassRef, UppercaseName);
  } else if (OnGetValueNew) {
    result = OnGetValueNew(Instance(), ClassRef, UppercaseName, *this);
  }
  // Callbacks may answer a Boolean member with a number; comparing with 0 makes it a real Boolean,
  // so 1 becomes True and 0 becomes False.
  if (Typ == fvtBool) return Variant(result != Variant(0));
  return result;
}

void TzkwPropertyHelper::SetValue(const Variant& Value) {
  if (IsReadOnly) return;
  detail::CheckDeadline();
  if (IsPublished) {
    TObject* object = RequiredInstance();
    WritePublished(*object, PublishedProp(*object, Name), Typ, Value);
  } else if (OnSetValue) {
    OnSetValue(Instance(), ClassRef, UppercaseName, Value);
  } else if (OnSetValueNew) {
    OnSetValueNew(Instance(), ClassRef, UppercaseName, Value, *this);
  }
}

// --- Method members ------------------------------------------------------------------------------

namespace {

TzkwMethodPrototype ParseFor(std::string_view Syntax, TzkwScript* Script) {
  // The parser takes the script by reference, so a null pointer has to be stopped before it is
  // dereferenced.
  if (!Script) throw EArgumentException("A method needs the script it is declared in");
  return ParseMethodSyntax(Syntax, *Script);
}

}  // namespace

// The base is built with an empty name and a Variant type, because the real ones are known only
// after parsing. They are then copied from the prototype, and each parsed parameter becomes a
// child item that this item owns.
TzkwMethodHelper::TzkwMethodHelper(std::string_view ASyntax, TzkwScript* Script)
    : TzkwCustomHelper({}, fvtVariant, {}), Syntax(ASyntax) {
  TzkwMethodPrototype proto = ParseFor(ASyntax, Script);
  Name = proto.Name;
  UppercaseName = AnsiUpperCase(Name);
  Typ = proto.Typ;
  TypeName = proto.TypeName;
  IsMacro = proto.IsMacro;
  // A plain method cannot be assigned to. Indexed sets this flag again for indexed properties, so
  // it has to run after the constructor.
  IsReadOnly = true;
  for (TzkwParamPrototype& p : proto.Params) {
    auto* param = new TzkwParamItem(p.Name, p.Typ, p.TypeName, p.IsOptional, p.IsVarParam);
    param->DefValue = std::move(p.DefValue);
    Add(param);
  }
  // The bounds are inclusive: three parameters give 0 to 2. The array is made once and reused by
  // GetValue; without parameters VarArray stays unset.
  if (Count() > 0) VarArray = VarArrayCreate({0, Count() - 1}, varVariant);
}

// Reading a method item is what calls it. The arguments are expected in the parameter items
// already, and the callback's result is the value read.
Variant TzkwMethodHelper::GetValue() {
  detail::CheckDeadline();
  TObject* instance;
  // A constructor is reached through a TzkwNewInstance, which Instance would reject as not yet
  // constructed. It therefore takes the object straight from ParentValue and checks only that
  // there is one.
  if (Typ == fvtConstructor) {
    instance = ObjectOf(ParentValue);
    if (!instance) ObjectNil();
  } else {
    instance = Instance();
  }
  // Declared outside the condition because name may refer to it for the rest of the method. A
  // member ITEMS is called as "ITEMS.GET"; a plain method uses its own name without a copy.
  std::string indexed;
  if (IndexMethod) indexed = UppercaseName + ".GET";
  const std::string& name = IndexMethod ? indexed : UppercaseName;
  if (OnCall) {
    for (int i = 0; i < Count(); ++i) VarArrayPut(VarArray, Params(i)->PValue(), {i});
    Variant result;
    try {
      result = OnCall(instance, ClassRef, name, VarArray);
      // Only var parameters are given back; changes the callback makes to other elements are lost.
      // This sits inside the try because SetValue can itself raise, and the array must be emptied
      // then too.
      for (int i = 0; i < Count(); ++i)
        if (Params(i)->IsVarParam) Params(i)->SetValue(VarArrayGet(VarArray, {i}));
    } catch (...) {
      // The array outlives the call, so its elements are reset on failure as well as on success.
      // Otherwise it would hold on to the last arguments, which may be large, until the next call.
      for (int i = 0; i < Count(); ++i) VarArrayPut(VarArray, Null(), {i});
      throw;
    }
    for (int i = 0; i < Count(); ++i) VarArrayPut(VarArray, Null(), {i});
    return result;
  }
  // Callbacks of this style read their arguments from the item through GetVParam, so no array is
  // filled.
  if (OnCallNew) return OnCallNew(instance, ClassRef, name, *this);
  return Variant(0);
}

void TzkwMethodHelper::SetValue(const Variant& Value) {
  // Assigning to a plain method does nothing; only an indexed property has a ".SET" form.
  if (!IndexMethod) return;
  detail::CheckDeadline();
  TObject* instance = Instance();
  const std::string name = UppercaseName + ".SET";
  if (OnCall) {
    // One element longer than the parameter list, with the assigned value last: two indices give
    // bounds 0 to 2 and the value at 2. VarArray has no room for it, so a fresh array is used.
    Variant params = VarArrayCreate({0, Count()}, varVariant);
    for (int i = 0; i < Count(); ++i) VarArrayPut(params, Params(i)->PValue(), {i});
    VarArrayPut(params, Value, {Count()});
    OnCall(instance, ClassRef, name, params);
  } else if (OnCallNew) {
    // GetVParam hands this out under the index Count() while the callback runs. It is cleared on
    // both ways out, so the value is not kept alive after the assignment.
    AssignedValue = Value;
    try {
      OnCallNew(instance, ClassRef, name, *this);
    } catch (...) {
      AssignedValue = Null();
      throw;
    }
    AssignedValue = Null();
  }
}

const Variant& TzkwMethodHelper::GetVParam(int Index) const {
  // With two parameters, 0 and 1 are the arguments, 2 is the assigned value and 3 raises. Outside
  // an assignment index 2 gives Null.
  if (Index == Count()) return AssignedValue;
  if (Index < 0 || Index > Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return Params(Index)->PValue();
}

void TzkwMethodHelper::SetVParam(int Index, const Variant& Value) {
  // The upper bound is tighter than in GetVParam: the assigned value can be read but not replaced.
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  Params(Index)->SetValue(Value);
}

// --- Component, event, array and string members -------------------------------------------------

Variant TzkwComponentHelper::GetValue() {
  TObject* object = RequiredInstance();
  if (auto* component = dynamic_cast<TComponent*>(object))
    if (TComponent* owned = component->FindComponent(Name)) return Variant::FromObject(owned);
  // Reached when the object is no component or owns nothing of that name; the member then yields
  // the value of the link before it.
  return ParentValue;
}

void TzkwComponentHelper::SetValue(const Variant&) {
  throw EComponentError(Format(zkwGetMessage(TzkwMessage::SComponentAssignError), {Name}));
}

Variant TzkwEventHelper::GetValue() { return Variant(std::string()); }

void TzkwEventHelper::SetValue(const Variant& Value) {
  TObject* object = RequiredInstance();
  const std::string text = Value.AsString();
  std::any method;
  // Nil is the integer 0, whose text is "0". In that case method stays empty, and the empty method
  // is what detaches the handler.
  if (text != "0") {
    TzkwCustomVariable* item = Prog ? Prog->Find(text) : nullptr;
    auto* proc = dynamic_cast<TzkwProcVariable*>(item);
    // The cast also gives null for a null item, so this one test covers an unknown name, a missing
    // script and a name that is no procedure.
    if (!proc || !Event) throw Exception(zkwGetMessage(TzkwMessage::SEventError));
    // Holds the adapter while GetMethod runs, so an exception there frees it. Afterwards release
    // passes it on to the script.
    std::unique_ptr<TzkwCustomEvent> adapter(Event(object, proc));
    method = adapter->GetMethod();
    Prog->Add("", adapter.release());
  }
  // Comes last on purpose: if the procedure is not found, the handler attached before stays in
  // place.
  SetMethodProp(*object, Name, method);
}

TzkwArrayHelper::TzkwArrayHelper(std::string_view AName, int DimCount, TzkwVarType ATyp, std::string_view ATypeName)
    : TzkwCustomHelper(AName, ATyp, ATypeName), FDimCount(DimCount) {
  const int params = DimCount == -1 ? 3 : DimCount;
  for (int i = 0; i < params; ++i) Add(new TzkwParamItem({}, fvtInt, "Integer", DimCount == -1 && i > 0, false));
}

namespace {

// Items whose stored value is their value: where an array element lives.
bool HoldsStorage(const TzkwCustomVariable* Item) {
  // Other items compute their value or fetch it from the host, so an element written into what
  // they return would not reach its source.
  return dynamic_cast<const TzkwVariable*>(Item) || dynamic_cast<const TzkwParamItem*>(Item);
}

}  // namespace

std::vector<int> TzkwArrayHelper::Indices(const Variant& Array) const {
  // A fixed dimension count wins; for 0 or -1 the array itself is asked. A count outside 1 to 3
  // gives no indices, which GetValue answers with Null and SetValue with no action.
  const int dims = FDimCount > 0 ? FDimCount : VarArrayDimCount(Array);
  std::vector<int> indices;
  if (dims < 1 || dims > 3) return indices;
  for (int i = 0; i < dims && i < Count(); ++i) indices.push_back(Params(i)->PValue().AsInteger());
  return indices;
}

Variant TzkwArrayHelper::GetValue() {
  // Both branches name existing variables, so this binds a reference and does not copy the whole
  // array to read one element.
  const Variant& array = ParentRef && HoldsStorage(ParentRef) ? ParentRef->PValue() : ParentValue;
  const std::vector<int> indices = Indices(array);
  if (indices.empty()) return Null();
  return VarArrayGet(array, indices);
}

void TzkwArrayHelper::SetValue(const Variant& Value) {
  // Without a variable or parameter behind the array there is nowhere to store the element, and
  // the assignment is ignored.
  if (!ParentRef || !HoldsStorage(ParentRef)) return;
  Variant& array = ParentRef->PValue();
  const std::vector<int> indices = Indices(array);
  if (indices.empty()) return;
  VarArrayPut(array, Value, indices);
}

TzkwStringHelper::TzkwStringHelper() : TzkwCustomHelper("__StringHelper", fvtChar, "Char") {
  Add(new TzkwParamItem({}, fvtInt, "Integer", false, false));
}

namespace {

// The character position, checked against the text.
size_t CharIndex(const std::u32string& Text, const Variant& Index) {
  const int k = Index.AsInteger();
  // The lower bound is tested first, so the cast sees positive numbers only. For "abc" the
  // positions 1 to 3 become 0 to 2, while 0 and 4 raise; an empty text has no valid position.
  if (k < 1 || static_cast<size_t>(k) > Text.size()) throw EzkwRangeError(std::string(SzkwRangeError));
  return static_cast<size_t>(k - 1);
}

}  // namespace

std::string zkwCharAt(const std::string& Text, const Variant& Index) {
  // Indexing needs one element per character; in UTF-8 a character may take several bytes, and a
  // byte index could land inside one.
  const std::u32string text = Utf8ToU32(Text);
  return CharToUtf8(text[CharIndex(text, Index)]);
}

// Replacing character 1 of "cat" with "bus" gives "bat". The position is checked before the new
// value, so a wrong index is reported first. The result may differ in byte length from the
// original.
std::string zkwReplaceChar(const std::string& Text, const Variant& Index, const Variant& Value) {
  std::u32string text = Utf8ToU32(Text);
  const size_t k = CharIndex(text, Index);
  const std::u32string with = Utf8ToU32(Value.AsString());
  if (with.empty()) EmptyCharacter();
  text[k] = with[0];
  return U32ToUtf8(text);
}

Variant TzkwStringHelper::GetValue() { return Variant(zkwCharAt(ParentValue.AsString(), Params(0)->PValue())); }

void TzkwStringHelper::SetValue(const Variant& Value) {
  // Strings are replaced whole: the new text goes back through the parent's SetValue, so that
  // item's own rules for writes apply. With no parent the text is dropped, but a bad index has
  // still raised its error.
  const std::string text = zkwReplaceChar(ParentValue.AsString(), Params(0)->PValue(), Value);
  if (ParentRef) ParentRef->SetValue(Variant(text));
}

// --- Classes ------------------------------------------------------------------------------

TObject* TzkwNewInstance::Construct() {
  TObject* object = ClassRef->CreateInstance();
  // The script takes charge of the object here. Without a script it belongs to the caller.
  if (Script) Script->Adopt(object);
  return object;
}

namespace {

const TClassInfo& Checked(const TClassInfo* AClass) {
  if (!AClass) throw EArgumentException("A script class needs a published class");
  return *AClass;
}

}  // namespace

TzkwVarType zkwKindOfProperty(const TTypeInfo& Type, std::string& TypeName) {
  // Set before the switch, so the caller gets the registry's name for every kind, including those
  // that fall to fvtInt.
  TypeName = Type.Name;
  switch (Type.Kind) {
    case tkChar:
    case tkWChar:
      return fvtChar;
    case tkEnumeration:
      return SameText(Type.Name, "Boolean") || SameText(Type.Name, "bool") ? fvtBool : fvtEnum;
    case tkFloat:
      return fvtFloat;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      return fvtString;
    // Sets share the enumeration kind; the type name is what tells them apart.
    case tkSet:
      return fvtEnum;
    case tkClass:
      return fvtClass;
    case tkVariant:
      return fvtVariant;
    case tkInt64:
      return fvtInt64;
    default:
      return fvtInt;
  }
}

TzkwClassVariable::TzkwClassVariable(const TClassInfo* AClass, std::string_view AAncestor)
    : TzkwCustomVariable(Checked(AClass).ClassName(), fvtClass, AClass->ClassName()),
      Ancestor(AAncestor),
      ClassRef(AClass) {
  // The unnamed optional parameter receives the operand of a typecast. GetValue looks at it to
  // tell a cast from a construction.
  Add(new TzkwParamItem({}, fvtVariant, {}, true, false));
  AddPublishedProperties();
}

// Members frees the member items itself; the waiting instance is in no list and has to be deleted
// here.
TzkwClassVariable::~TzkwClassVariable() { delete FNewInstance; }

void TzkwClassVariable::AddPublishedProperties() {
  std::vector<const TPropInfo*> props = GetPropList(*ClassRef);
  // Sorted without regard to case, as script names are compared.
  std::stable_sort(props.begin(), props.end(),
                   [](const TPropInfo* a, const TPropInfo* b) { return CompareText(a->Name, b->Name) < 0; });
  for (const TPropInfo* prop : props) {
    if (prop->Kind() == tkMethod) continue;
    std::string typeName;
    const TzkwVarType kind = zkwKindOfProperty(*prop->PropType, typeName);
    auto* member = new TzkwPropertyHelper(prop->Name, kind, typeName);
    member->IsPublished = true;
    member->ClassRef = ClassRef;
    member->IsReadOnly = !prop->IsWritable();
    Members.Add(member);
  }
}

Variant TzkwClassVariable::GetValue() {
  TzkwParamItem* cast = Params(0);
  Variant result;
  // Null in the parameter means no operand was given. Then one TzkwNewInstance is made on first
  // use and handed out again later, which works because Construct leaves it unchanged.
  if (!VarIsNull(cast->PValue())) {
    result = cast->PValue();
  } else {
    if (!FNewInstance) FNewInstance = new TzkwNewInstance(ClassRef, Prog);
    result = Variant::FromObject(FNewInstance);
  }
  // Must be reset after each read: a left-over operand would make the next construction look like
  // a typecast.
  cast->PValue() = Null();
  return result;
}

// ClassRef has to be set because the member passes it to its callback as the class type. The list
// owns the member from here on.
TzkwMethodHelper* TzkwClassVariable::Append(TzkwMethodHelper* Member) {
  Member->ClassRef = ClassRef;
  Members.Add(Member);
  return Member;
}

TzkwMethodHelper* TzkwClassVariable::AddMethod(std::string_view Syntax, TzkwCallMethodEvent CallEvent) {
  auto* member = new TzkwMethodHelper(Syntax, Prog);
  member->OnCall = std::move(CallEvent);
  return Append(member);
}

TzkwMethodHelper* TzkwClassVariable::AddMethod(std::string_view Syntax, TzkwCallMethodNewEvent CallEvent) {
  auto* member = new TzkwMethodHelper(Syntax, Prog);
  member->OnCallNew = std::move(CallEvent);
  return Append(member);
}

namespace {

// Swaps the first word for "function" and adds the result type: "constructor Create(A: Integer)"
// becomes "function Create(A: Integer): Constructor". The text must start with the keyword, since
// everything up to the first blank is cut off.
std::string ConstructorSyntax(std::string_view Syntax) {
  const size_t blank = Syntax.find(' ');
  const std::string_view rest = blank == std::string_view::npos ? std::string_view() : Syntax.substr(blank);
  return "function" + std::string(rest) + ": Constructor";
}

}  // namespace

TzkwMethodHelper* TzkwClassVariable::AddConstructor(std::string_view Syntax, TzkwCallMethodEvent CallEvent) {
  return AddMethod(ConstructorSyntax(Syntax), std::move(CallEvent));
}

TzkwMethodHelper* TzkwClassVariable::AddConstructor(std::string_view Syntax, TzkwCallMethodNewEvent CallEvent) {
  return AddMethod(ConstructorSyntax(Syntax), std::move(CallEvent));
}

TzkwPropertyHelper* TzkwClassVariable::NewProperty(std::string_view AName, std::string_view ATypeName,
                                                   bool AIsReadOnly) {
  // The type name is looked up in the script, so Prog must be set before a property is added.
  auto* member = new TzkwPropertyHelper(AName, StrToVarType(ATypeName, *Prog), ATypeName);
  member->IsReadOnly = AIsReadOnly;
  member->ClassRef = ClassRef;
  Members.Add(member);
  return member;
}

TzkwPropertyHelper* TzkwClassVariable::AddProperty(std::string_view AName, std::string_view ATypeName,
                                                   TzkwGetValueEvent GetEvent, TzkwSetValueEvent SetEvent) {
  // Whether a setter exists is read here, before SetEvent is moved away below.
  TzkwPropertyHelper* member = NewProperty(AName, ATypeName, !SetEvent);
  member->OnGetValue = std::move(GetEvent);
  member->OnSetValue = std::move(SetEvent);
  return member;
}

TzkwPropertyHelper* TzkwClassVariable::AddPropertyEx(std::string_view AName, std::string_view ATypeName,
                                                     TzkwGetValueNewEvent GetEvent, TzkwSetValueNewEvent SetEvent) {
  TzkwPropertyHelper* member = NewProperty(AName, ATypeName, !SetEvent);
  member->OnGetValueNew = std::move(GetEvent);
  member->OnSetValueNew = std::move(SetEvent);
  return member;
}

std::string TzkwClassVariable::IndexSyntax(std::string_view AName, std::string_view AParams,
                                           std::string_view ATypeName) const {
  std::string list;
  int i = 0;
  size_t start = 0;
  // For "Cells" with "Integer, Integer" and "String" the result is "function Cells(p0: Integer;
  // p1: Integer): String". The last piece sets start to one past the size, which ends the loop; an
  // empty list skips it and leaves "()".
  while (start <= AParams.size() && !AParams.empty()) {
    size_t comma = AParams.find(',', start);
    if (comma == std::string_view::npos) comma = AParams.size();
    if (i > 0) list += "; ";
    list += "p" + std::to_string(i) + ": " + Trim(AParams.substr(start, comma - start));
    ++i;
    start = comma + 1;
  }
  return "function " + std::string(AName) + "(" + list + "): " + std::string(ATypeName);
}

TzkwMethodHelper* TzkwClassVariable::Indexed(TzkwMethodHelper* Member, bool AIsReadOnly, bool AIsDefault) {
  Member->IndexMethod = true;
  Member->IsReadOnly = AIsReadOnly;
  // A class has one default property, so a later registration replaces an earlier one.
  if (AIsDefault) DefProperty = Member;
  return Member;
}

TzkwMethodHelper* TzkwClassVariable::AddIndexProperty(std::string_view AName, std::string_view AParams,
                                                      std::string_view ATypeName, TzkwCallMethodEvent CallEvent,
                                                      bool AIsReadOnly) {
  return Indexed(AddMethod(IndexSyntax(AName, AParams, ATypeName), std::move(CallEvent)), AIsReadOnly, false);
}

TzkwMethodHelper* TzkwClassVariable::AddIndexProperty(std::string_view AName, std::string_view AParams,
                                                      std::string_view ATypeName, TzkwCallMethodNewEvent CallEvent,
                                                      bool AIsReadOnly) {
  return Indexed(AddMethod(IndexSyntax(AName, AParams, ATypeName), std::move(CallEvent)), AIsReadOnly, false);
}

TzkwMethodHelper* TzkwClassVariable::AddDefaultProperty(std::string_view AName, std::string_view AParams,
                                                        std::string_view ATypeName, TzkwCallMethodEvent CallEvent,
                                                        bool AIsReadOnly) {
  return Indexed(AddMethod(IndexSyntax(AName, AParams, ATypeName), std::move(CallEvent)), AIsReadOnly, true);
}

TzkwMethodHelper* TzkwClassVariable::AddDefaultProperty(std::string_view AName, std::string_view AParams,
                                                        std::string_view ATypeName, TzkwCallMethodNewEvent CallEvent,
                                                        bool AIsReadOnly) {
  return Indexed(AddMethod(IndexSyntax(AName, AParams, ATypeName), std::move(CallEvent)), AIsReadOnly, true);
}

TzkwEventHelper* TzkwClassVariable::AddEvent(std::string_view AName, TzkwEventClass Event) {
  // Typed as text because the script assigns the name of a procedure.
  auto* member = new TzkwEventHelper(AName, fvtString, "String");
  member->ClassRef = ClassRef;
  member->Event = std::move(Event);
  Members.Add(member);
  return member;
}

TzkwComponentHelper* TzkwClassVariable::AddComponent(TComponent* Component) {
  // Component members are included in the search, so adding the same name twice returns the first
  // member. If another kind of member has the name, the cast gives nullptr and nothing is added.
  TzkwCustomHelper* found = Find(Component->Name(), true);
  if (found) return dynamic_cast<TzkwComponentHelper*>(found);
  auto* member = new TzkwComponentHelper(Component->Name(), fvtClass, Component->ClassName());
  Members.Add(member);
  return member;
}

TzkwCustomHelper* TzkwClassVariable::GetMembers(int Index) const {
  // The cast is unchecked: whoever adds to Members must add a TzkwCustomHelper, and Index must lie
  // below MembersCount().
  return static_cast<TzkwCustomHelper*>(Members.Child(Index));
}

TzkwCustomHelper* TzkwClassVariable::Find(std::string_view AName, bool IncludeComponentHelpers) {
  const std::string key = AnsiUpperCase(AName);
  TzkwCustomHelper* result = nullptr;
  // Ancestors by name; a chain that comes back to a class already seen ends.
  std::vector<const TzkwClassVariable*> seen;
  for (TzkwClassVariable* c = this; c && !result;) {
    if (std::find(seen.begin(), seen.end(), c) != seen.end()) break;
    seen.push_back(c);
    // The first match in order of registration wins. Published properties are added by the
    // constructor, so one of them hides a later member of the same name.
    for (int i = 0; i < c->MembersCount(); ++i) {
      TzkwCustomHelper* member = c->GetMembers(i);
      if (member->UppercaseName == key) {
        result = member;
        break;
      }
    }
    c = c->Prog && !c->Ancestor.empty() ? c->Prog->FindClass(c->Ancestor) : nullptr;
  }
  // Applied after the search has ended, so a component member hides an ancestor's member of that
  // name even when component members were not asked for.
  if (result && !IncludeComponentHelpers && dynamic_cast<TzkwComponentHelper*>(result)) return nullptr;
  return result;
}

// --- The module list ------------------------------------------------------------------------

namespace {

std::vector<TzkwRTTIModuleClass>*& ModuleList() {
  // Built on first use and not again. The function returns a reference to the pointer, so
  // zkwFreeRTTIModules can null it, and the list then stays gone.
  static std::vector<TzkwRTTIModuleClass>* list = new std::vector<TzkwRTTIModuleClass>;
  return list;
}

}  // namespace

std::vector<TzkwRTTIModuleClass>* zkwRTTIModules() { return ModuleList(); }

void zkwAddRTTIModule(TzkwRTTIModuleClass Module) {
  // Adding after the list is freed is ignored. Duplicates are kept, and zkwRemoveRTTIModule takes
  // out one entry per call.
  if (ModuleList()) ModuleList()->push_back(Module);
}

void zkwRemoveRTTIModule(TzkwRTTIModuleClass Module) {
  std::vector<TzkwRTTIModuleClass>* list = ModuleList();
  if (!list) return;
  const auto it = std::find(list->begin(), list->end(), Module);
  if (it != list->end()) list->erase(it);
}

void zkwFreeRTTIModules() {
  delete ModuleList();
  // The later functions test for this null. A second call deletes nullptr, which does nothing, but
  // a pointer obtained earlier from zkwRTTIModules is no longer valid.
  ModuleList() = nullptr;
}

}  // namespace quil
