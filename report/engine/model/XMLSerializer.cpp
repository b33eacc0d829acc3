/*
 * Turns report objects into attribute text and XML elements and rebuilds them from it, going
 * through their published property data. Writing goes through ObjToXML, which asks PropertyText
 * for each stored property and DefinedProperties for what an object streams itself. Reading cuts a
 * text into attributes, and ApplyAttribute sends each to a position setter, a memo, a string list,
 * ReadPropData or SetProperty. References to other objects are queued as fixups and resolved by
 * FixupReferences once the objects they name can exist. New objects carry the loading flag from
 * before their first attribute until their references are fixed.
 */
#include "report/engine/model/XMLSerializer.h"

#include <cmath>
#include <tuple>
#include <utility>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "platform/canvas/Canvas.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/core/WideStrings.h"

namespace quil {

namespace {

// Floats closer than this to the ancestor's are the ancestor's.
constexpr double kFloatEpsilon = 0.000001;

// A list's or a memo's text without one final line break.
std::string WithoutFinalBreak(std::string Text) {
  // One CR LF pair goes and no more: "a\r\n\r\n" becomes "a\r\n", so blank lines at the end of the
  // text survive. A lone "\n" stays.
  if (Text.size() >= 2 && Text.compare(Text.size() - 2, 2, "\r\n") == 0) Text.resize(Text.size() - 2);
  return Text;
}

// Marks objects as being written for as long as they are, whatever
// happens.
class TWritingFlags {
public:
  // Either pointer may be null or something other than a report component; the cast then gives
  // null and that side is left alone. The ancestor is flagged too, because its properties are read
  // for the comparison.
  TWritingFlags(TPersistent* A, TPersistent* B)
      : FA(dynamic_cast<TqdzComponent*>(A)), FB(dynamic_cast<TqdzComponent*>(B)) {
    if (FA) FA->SetIsWriting(true);
    if (FB) FB->SetIsWriting(true);
  }
  // The flag is cleared and not put back to an earlier state, so two of these scopes for the same
  // object must not nest.
  ~TWritingFlags() {
    if (FA) FA->SetIsWriting(false);
    if (FB) FB->SetIsWriting(false);
  }
  TWritingFlags(const TWritingFlags&) = delete;
  TWritingFlags& operator=(const TWritingFlags&) = delete;

private:
  TqdzComponent* FA;
  TqdzComponent* FB;
};

bool IsOrdinalKind(TTypeKind Kind) {
  return Kind == tkInteger || Kind == tkChar || Kind == tkWChar || Kind == tkEnumeration || Kind == tkSet ||
         Kind == tkInt64;
}

// The ordinal of a property value: a character's code, an enumeration's
// member, a set's bits, an integer.
int64_t OrdinalOf(const TPropInfo& Prop, const Variant& Value) {
  // Declared defaults may name a member.
  if (VarIsStr(Value) && Prop.Kind() == tkEnumeration) return GetEnumValue(*Prop.PropType, Value.AsString());
  if (VarIsStr(Value) && Prop.Kind() == tkSet)
    return static_cast<int64_t>(StringToSet(*Prop.PropType, Value.AsString()));
  // The runtime's True is -1 as a number, the enumeration's member 1.
  if (Value.Type() == varBoolean) return Value.AsBoolean() ? 1 : 0;
  switch (Prop.Kind()) {
    // The byte is taken unsigned: character 0xE9 gives 233, not -23, which is the range
    // SetProperty accepts when the number is read back.
    case tkChar: {
      const std::string text = Value.AsString();
      return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    }
    case tkWChar:
      return CharAt(Value.AsString(), 1);
    default:
      return Value.Type() == varUInt64 ? static_cast<int64_t>(Value.AsUInt64()) : Value.AsInt64();
  }
}

// The value a stored ordinal is compared by: 64-bit integers whole, the
// others as the 32 bits the text holds.
int64_t ComparedOrdinal(const TPropInfo& Prop, int64_t Value) {
  // Value and default pass through the same cut, so two spellings of the same bits compare equal:
  // a set holding bits as 4294967295 and a default given as -1 both become -1.
  return Prop.Kind() == tkInt64 ? Value : static_cast<int32_t>(Value);
}

// Needed for a null reference, which has no object to ask: the declared class of the property then
// tells whether it would have held a component.
bool IsComponentClassName(const std::string& Name) {
  const TClassInfo* info = Name.empty() ? nullptr : FindClassInfo(Name);
  return info && info->InheritsFrom("TComponent");
}

}  // namespace

// ForEachAttribute ends a value at the next matching quote, so a bare double quote inside Value
// would cut it short on reading.
std::string qdzAttributeText(std::string_view Name, std::string_view Value) {
  std::string text = " ";
  text += Name;
  text += "=\"";
  text += Value;
  text += '"';
  return text;
}

TqdzXMLSerializer::TqdzXMLSerializer(TStream* Stream) : FStream(Stream) {
  // The same message from a hundred objects is kept once, and the lines stand in sorted order, not
  // in the order in which reading met them.
  FErrors.SetSorted(true);
  FErrors.SetDuplicates(dupIgnore);
}

TqdzXMLSerializer::~TqdzXMLSerializer() = default;

void TqdzXMLSerializer::AddError(std::string_view Message) { FErrors.Add(Message); }

const TClassInfo* TqdzXMLSerializer::FindClass(std::string_view Name) {
  const std::string key = UpperCase(Name);
  if (const auto it = FCachedClasses.find(key); it != FCachedClasses.end()) return it->second;
  // Only report object classes: a template makes nothing else.
  const TClassInfo* info = Name.empty() ? nullptr : FindClassInfo(Name);
  if (!info || !info->InheritsFrom("TqdzComponent")) return nullptr;
  // Only classes that were found are kept. An unknown name is looked up again each time, so a
  // class registered later is still found.
  FCachedClasses.emplace(key, info);
  return info;
}

// Writing

std::string TqdzXMLSerializer::ObjToXML(TPersistent* Obj, std::string_view Add, TPersistent* Ancestor) {
  if (!Obj) return {};
  auto* component = dynamic_cast<TqdzComponent*>(Obj);
  // An ancestor handed in by the caller wins. The event is asked for components only, so a nested
  // object without an ancestor is simply compared with its declared defaults.
  if (!Ancestor && FOnGetAncestor && component) FOnGetAncestor(component->Name(), Ancestor);
  const TWritingFlags writing(Obj, Ancestor);

  std::string result;
  for (const TPropInfo* prop : GetPropList(*Obj)) {
    if (!prop->IsReadable() || !prop->IsStored(*Obj)) continue;
    // An ancestor of another class has nothing to compare this property with.
    TObject* ancestor = Ancestor && prop->Owner && prop->Owner->IsInstance(*Ancestor) ? Ancestor : nullptr;
    // Two kinds of text come back. A plain value such as 5 still needs its name and quotes; a raw
    // one is finished attribute text with its own prefixed names and is appended as it is. Empty
    // text means that the property is left out.
    bool raw = false;
    const std::string text = PropertyText(*Obj, *prop, Add, ancestor, raw);
    if (text.empty()) continue;
    if (raw)
      result += text;
    else
      result += qdzAttributeText(std::string(Add) + prop->Name, text);
  }

  if (component) {
    // The memo text goes out as "Text" without the Add prefix, the name under which ApplyAttribute
    // hands it to SetMemoText. It is compared whole, before the final break is cut, and an
    // ancestor without memo text counts as different.
    if (const std::string* memo = component->MemoText()) {
      auto* ancestor = dynamic_cast<TqdzComponent*>(Ancestor);
      const std::string* ancestorMemo = ancestor ? ancestor->MemoText() : nullptr;
      if (!ancestorMemo || *ancestorMemo != *memo)
        result += qdzAttributeText("Text", qdzStrToXML(WithoutFinalBreak(*memo)));
    }
  }
  const std::string data = DefinedProperties(Obj);
  if (!data.empty()) {
    bool same = false;
    // The ancestor streams its own data in the same way and the two are compared by checksum.
    // FSerializeDefaultValues plays no part here: equal data is left out even when defaults are
    // asked for.
    if (Ancestor) {
      TMemoryStream own;
      own.WriteBytes(data);
      TMemoryStream theirs;
      theirs.WriteBytes(DefinedProperties(Ancestor));
      same = qdzStreamCRC32(own) == qdzStreamCRC32(theirs);
    }
    if (!same) {
      TMemoryStream stream;
      stream.WriteBytes(data);
      result += qdzAttributeText(std::string(Add) + "PropData", qdzStreamToString(stream));
    }
  }
  return result;
}

std::string TqdzXMLSerializer::DefinedProperties(TPersistent* Obj) {
  // A bitmap streams itself as its image: PNG, which every bitmap reads.
  if (auto* bitmap = dynamic_cast<TBitmap*>(Obj)) return bitmap->IsEmpty() ? std::string() : bitmap->SaveToBytes("png");
  auto* component = dynamic_cast<TqdzComponent*>(Obj);
  if (!component) return {};
  TMemoryStream stream;
  TWriter writer(stream);
  writer.WriteProperties([component](TFiler& Filer) { component->DefineProperties(Filer); });
  // Writing leaves the stream at its end; without going back to the start nothing would be left to
  // read.
  stream.SetPosition(0);
  return stream.ReadToEnd();
}

std::string TqdzXMLSerializer::PropertyText(TObject& Obj, const TPropInfo& Prop, std::string_view Add,
                                            TObject* Ancestor, bool& Raw) {
  const TTypeKind kind = Prop.Kind();
  if (IsOrdinalKind(kind)) {
    const int64_t value = ComparedOrdinal(Prop, OrdinalOf(Prop, GetPropValue(Obj, Prop, false)));
    // The ancestor's value takes the place of the declared default. With a default of 0, an
    // ancestor at 5 and a value of 0, the 0 must be written, or reading would leave the inherited
    // 5. With neither ancestor nor default the value is always written.
    bool isDefault = false;
    if (Ancestor)
      isDefault = value == ComparedOrdinal(Prop, OrdinalOf(Prop, GetPropValue(*Ancestor, Prop, false)));
    else if (Prop.HasDefault)
      isDefault = value == ComparedOrdinal(Prop, OrdinalOf(Prop, Prop.Default));
    if (isDefault && !FSerializeDefaultValues) return {};
    // Enumerations go out by member name, the other ordinals as decimal numbers: the character "A"
    // is written as 65, and SetProperty makes it a character again. A negative enumeration value
    // gives no attribute.
    if (kind == tkEnumeration) return value < 0 ? std::string() : GetEnumName(*Prop.PropType, static_cast<int>(value));
    return IntToStr(value);
  }
  switch (kind) {
    case tkFloat: {
      const double value = GetPropValue(Obj, Prop, false).AsDouble();
      // Floats have no declared default here: without an ancestor even 0 is written. With one,
      // 10.0000004 against 10 is left out, while 10.00001 is written.
      if (Ancestor && std::fabs(value - GetPropValue(*Ancestor, Prop, false).AsDouble()) < kFloatEpsilon &&
          !FSerializeDefaultValues)
        return {};
      return FloatToStr(value);
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: {
      const std::string value = GetPropValue(Obj, Prop).AsString();
      const bool isDefault = Ancestor ? value == GetPropValue(*Ancestor, Prop).AsString() : value.empty();
      if (isDefault && !FSerializeDefaultValues) return {};
      return qdzStrToXML(value);
    }
    case tkVariant: {
      const Variant value = GetPropValue(Obj, Prop);
      if (Ancestor && !FSerializeDefaultValues) {
        bool same = false;
        // Comparing variants of unlike types may throw. That counts as different, so the value is
        // written and the object's remaining properties still follow.
        try {
          same = value == GetPropValue(*Ancestor, Prop);
        } catch (const std::exception&) {
          same = false;
        }
        if (same) return {};
      }
      return qdzStrToXML(VarToStr(value));
    }
    // Object properties alone leave the switch by break; the code below tells references, string
    // lists and nested objects apart.
    case tkClass:
      break;
    default:
      return {};
  }

  LiveObject* value = GetPropValue(Obj, Prop).AsObject();
  LiveObject* ancestorValue = Ancestor ? GetPropValue(*Ancestor, Prop).AsObject() : nullptr;
  auto* reference = dynamic_cast<TComponent*>(value);
  auto* ancestorReference = dynamic_cast<TComponent*>(ancestorValue);
  if (reference || ancestorReference || (!value && IsComponentClassName(Prop.PropType->Name))) {
    if (Ancestor) {
      if (!reference && !ancestorReference) return {};
      // References are compared by name without regard to case, since the descendant and its
      // ancestor point to different objects that play the same part. A reference cleared in the
      // descendant is written as "nil", which FixupReferences turns back into null; leaving it out
      // would keep the inherited one.
      if (reference && ancestorReference && SameText(reference->Name(), ancestorReference->Name())) return {};
      if (!reference) return "nil";
    }
    return qdzGetFullName(FOwner, reference);
  }
  if (auto* wide = dynamic_cast<TqdzWideStrings*>(value)) {
    (void)wide;
    return {};
  }
  if (auto* list = dynamic_cast<TStrings*>(value)) {
    auto* ancestorList = dynamic_cast<TStrings*>(ancestorValue);
    // A list emptied in the descendant still differs here and yields an attribute with an empty
    // value, which clears the inherited lines on reading. Without an ancestor list the attribute
    // is written even for an empty list.
    if (ancestorList && ancestorList->Text() == list->Text()) return {};
    Raw = true;
    return qdzAttributeText(std::string(Add) + Prop.Name + ".Text", qdzStrToXML(WithoutFinalBreak(list->Text())));
  }
  // The nested object is written by the same method with a longer prefix: under Add "A." a
  // property B gives names that begin with "A.B.". Its counterpart in the ancestor goes along, so
  // the nested properties are compared one by one.
  if (auto* sub = dynamic_cast<TPersistent*>(value)) {
    Raw = true;
    return ObjToXML(sub, std::string(Add) + Prop.Name + ".", dynamic_cast<TPersistent*>(ancestorValue));
  }
  return {};
}

// Reading attribute text

void TqdzXMLSerializer::XMLToObj(std::string_view Text, TPersistent* Obj) {
  if (!Obj) return;
  ApplyAttributes(Text, {Obj, dynamic_cast<TqdzComponent*>(Obj), ClassInfoOf(*Obj)});
}

namespace {

// Each attribute of an attribute text, name and value (still escaped), in
// order, to Visit; a text cut short ends the attributes there.
template <typename TVisit>
void ForEachAttribute(std::string_view Text, TVisit&& Visit) {
  const size_t n = Text.size();
  size_t i = 0;
  while (i + 1 < n) {
    while (i < n && static_cast<unsigned char>(Text[i]) <= ' ') ++i;
    const size_t equals = Text.find('=', i);
    if (equals == std::string_view::npos) break;
    std::string_view name = Text.substr(i, equals - i);
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.remove_suffix(1);
    if (name.empty()) break;
    // A value stands in double or single quotes, as XML allows.
    const size_t open = Text.find_first_of("\"'", equals + 1);
    if (open == std::string_view::npos) break;
    // A value ends at the kind of quote that opened it, so the other kind may stand inside: a="1"
    // b='2"' visits a with 1 and b with 2". The views handed to Visit point into Text, which must
    // outlive them.
    const size_t close = Text.find(Text[open], open + 1);
    if (close == std::string_view::npos) break;
    i = close + 1;
    Visit(name, Text.substr(open + 1, close - open - 1));
  }
}

// An object's text cut into its class name and its attribute text.
std::pair<std::string_view, std::string_view> SplitObjectText(std::string_view Text) {
  // X Left="5" is cut into X and Left="5". A text without a space is all class name, with no
  // attributes.
  const std::string_view text = TrimView(Text);
  const size_t blank = text.find(' ');
  return {text.substr(0, blank), blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1)};
}

}  // namespace

// FClassName and the attribute names and values are views into FText, so FText must not change
// afterwards. A copied object would hold views into the other's string, which is why copying is
// deleted.
TqdzObjectText::TqdzObjectText(std::string Text) : FText(std::move(Text)) {
  std::string_view attributes;
  std::tie(FClassName, attributes) = SplitObjectText(FText);
  ForEachAttribute(attributes, [this](std::string_view Name, std::string_view Value) {
    FAttributes.push_back({Name, Value, Name.find('.') == std::string_view::npos});
  });
}

void TqdzXMLSerializer::ApplyAttributes(std::string_view Text, const TTarget& Target) {
  // Each attribute has its own try: a failure becomes an error line and the attributes after it
  // are still applied.
  ForEachAttribute(Text, [&](std::string_view Name, std::string_view Value) {
    try {
      ApplyAttribute(Target, Name, Value);
    } catch (const std::exception& e) {
      AddError(e.what());
    }
  });
}

void TqdzXMLSerializer::ApplyAttributes(TqdzObjectText& Text, const TTarget& Target) {
  // The property pointers found belong to one class. A target of another class has them looked up
  // again; the next targets of the same class reuse them.
  if (Text.FPropsOf != Target.Info) {
    for (TqdzObjectText::TAttribute& attribute : Text.FAttributes)
      attribute.Prop = attribute.Plain && Target.Info ? GetPropInfo(*Target.Info, attribute.Name) : nullptr;
    Text.FPropsOf = Target.Info;
  }
  // An optional holding null says that the name was looked up and has no property, while an empty
  // optional says that it was not looked up. The first saves a second search for unknown names;
  // the second is given for dotted names.
  for (const TqdzObjectText::TAttribute& attribute : Text.FAttributes) {
    try {
      ApplyAttribute(Target, attribute.Name, attribute.Value,
                     attribute.Plain ? std::optional(attribute.Prop) : std::nullopt);
    } catch (const std::exception& e) {
      AddError(e.what());
    }
  }
}

void TqdzXMLSerializer::ApplyAttribute(const TTarget& Target, std::string_view Name, std::string_view Value,
                                       std::optional<const TPropInfo*> Known) {
  TPersistent* const Obj = Target.Obj;
  // Known and Target.Info describe Obj alone. Once a dotted name has moved on to a nested object,
  // the property must be looked up in that object's own class.
  const auto propertyOf = [&](const TObject& Of, std::string_view PropName) -> const TPropInfo* {
    if (&Of != Obj) return GetPropInfo(Of, PropName);
    if (Known) return *Known;
    return Target.Info ? GetPropInfo(*Target.Info, PropName) : nullptr;
  };
  // A dotted name walks the published object properties from the left.
  TObject* target = Obj;
  std::string_view name = Name;
  // For "Font.Size" the target moves from Obj to its Font object and the name shrinks to "Size".
  // When a part cannot be followed the walk stops, and the rest of the name, dots included, is
  // tried on the object reached so far.
  for (size_t dot; (dot = name.find('.')) != std::string_view::npos;) {
    const TPropInfo* prop = propertyOf(*target, name.substr(0, dot));
    if (!prop || prop->Kind() != tkClass || !prop->IsReadable()) break;
    auto* sub = dynamic_cast<TObject*>(GetPropValue(*target, *prop).AsObject());
    if (!sub) break;
    target = sub;
    name.remove_prefix(dot + 1);
  }

  // Only the names below are a component's own: the sub-object a dotted
  // name reaches (a frame, a format) is not asked whether it is one.
  const bool ownName = name.size() == 1 || name == "Name" || name == "Text";
  TqdzComponent* const component = !ownName        ? nullptr
                                   : target == Obj ? Target.Component
                                                   : dynamic_cast<TqdzComponent*>(target);
  // These letters go straight to the setters without a property lookup. Any other letter, or a
  // target that is no component, falls through and is treated as an ordinary property name.
  if (name.size() == 1 && component) {
    switch (name[0]) {
      case 'l':
        component->SetLeft(qdzStrToFloat(Value));
        return;
      case 't':
        component->SetTop(qdzStrToFloat(Value));
        return;
      case 'w':
        component->SetWidth(qdzStrToFloat(Value));
        return;
      case 'h':
        component->SetHeight(qdzStrToFloat(Value));
        return;
      case 'x':
      case 'u':
        if (component->HoldsMemoText()) {
          const std::string text = qdzXMLToStr(Value);
          // Old documents hold a memo's UTF-8 inside their 8-bit text.
          component->SetMemoText(name[0] == 'u' && FOldFormat ? Utf8ToCp1252(text) : text);
        }
        return;
      default:
        break;
    }
  }
  if (name == "PropData") {
    ReadPropData(target, Obj, Value);
    return;
  }
  // A report keeps the name it already has; the one in the text is dropped.
  if (name == "Name" && component && component->IsReport()) return;
  if (name == "Text") {
    // A component is no string list: a memo's text, met in every memo of
    // a prepared page, is not looked for among the lists first.
    if (component && component->HoldsMemoText()) {
      const std::string text = qdzXMLToStr(Value);
      component->SetMemoText(FOldFormat ? Utf8ToCp1252(text) : text);
      return;
    }
    if (auto* list = dynamic_cast<TStrings*>(target)) {
      list->SetText(qdzXMLToStr(Value));
      return;
    }
  }
  const TPropInfo* prop = propertyOf(*target, name);
  // A name without a property and a property that cannot be written are passed over here without
  // an error line.
  if (!prop || !prop->IsWritable()) return;
  SetProperty(*target, *prop, Value);
}

void TqdzXMLSerializer::SetProperty(TObject& Target, const TPropInfo& Prop, std::string_view Value) {
  switch (Prop.Kind()) {
    case tkInteger:
    case tkSet:
      SetPropValue(Target, Prop, Variant(StrToInt(Value)));
      break;
    case tkChar: {
      const int code = StrToInt(Value);
      // The number must fit one byte before the cast: 233 becomes the byte 0xE9, while 256 would
      // wrap to 0. The exception ends as an error line and the property keeps its value.
      if (code < 0 || code > 255) throw EConvertError(Format(SInvalidInteger, {std::string(Value)}));
      SetPropValue(Target, Prop, Variant(std::string(1, static_cast<char>(code))));
      break;
    }
    case tkWChar: {
      const int code = StrToInt(Value);
      // The bound is the highest Unicode code point; the accepted code is handed on as UTF-8 text.
      if (code < 0 || code > 0x10FFFF) throw EConvertError(Format(SInvalidInteger, {std::string(Value)}));
      SetPropValue(Target, Prop, Variant(CharToUtf8(static_cast<char32_t>(code))));
      break;
    }
    case tkEnumeration: {
      const TTypeInfo& type = *Prop.PropType;
      int ordinal = 0;
      // Both forms are read: a number is taken as the ordinal, anything else as a member name. The
      // range check then serves both, so for a type with two names 0 and 1 pass and 2 raises.
      if (!TryStrToInt(Value, ordinal)) ordinal = GetEnumValue(type, Value);
      if (ordinal < 0 || ordinal >= static_cast<int>(type.Names.size()))
        throw EPropertyConvertError(Format(SInvalidPropertyElement, {std::string(Value)}));
      SetPropValue(Target, Prop, type.IsBoolean ? Variant(ordinal != 0) : Variant(ordinal));
      break;
    }
    case tkFloat:
      SetPropValue(Target, Prop, Variant(qdzStrToFloat(Value)));
      break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
    case tkVariant:
      SetPropValue(Target, Prop, Variant(qdzXMLToStr(Value)));
      break;
    case tkClass:
      // The component named may stand later in the document and not exist yet, so the reference
      // waits for FixupReferences.
      AddFixup(&Target, &Prop, Value);
      break;
    case tkInt64:
      SetPropValue(Target, Prop, Variant(StrToInt64(Value)));
      break;
    default:
      break;
  }
}

void TqdzXMLSerializer::ReadPropData(TObject* Target, TPersistent* Obj, std::string_view Value) {
  // The hexadecimal text goes to the start of the stream without
  // shortening it: a longer "PropData" read before would leave its tail.
  FReaderStream.SetSize(0);
  if (auto* bitmap = dynamic_cast<TBitmap*>(Target)) {
    try {
      qdzStringToStream(Value, FReaderStream);
      bitmap->LoadFromBytes(FReaderStream.Bytes(), {});
    } catch (const std::exception&) {
      // What does not decode (or is too large) is no picture, whatever the
      // bitmap held before; the message stays as the attribute's error line.
      bitmap->SetSize(0, 0);
      throw;
    }
    return;
  }
  qdzStringToStream(Value, FReaderStream);
  // Into the named object first; when that fails, once more into the
  // object the text was given for.
  for (TObject* into : {Target, static_cast<TObject*>(Obj)}) {
    // A first attempt that failed midway leaves the stream somewhere inside the data; the second
    // must read the same bytes from the start.
    FReaderStream.SetPosition(0);
    auto* component = dynamic_cast<TqdzComponent*>(into);
    TReader reader(FReaderStream);
    try {
      reader.ReadProperties([component](TFiler& Filer) {
        if (component) component->DefineProperties(Filer);
      });
      return;
    } catch (const std::exception&) {
      // When Target is Obj itself the first failure is final. Otherwise the failure on the nested
      // object is dropped, and only one on Obj reaches the caller as an error line.
      if (into == static_cast<TObject*>(Obj)) throw;
    }
  }
}

// References

void TqdzXMLSerializer::AddFixup(TObject* Obj, const TPropInfo* PropInfo, std::string_view Value) {
  // The name is copied because Value is a view into a text that may be gone when the reference is
  // resolved. The object is held through an ObjectRef, which is checked again before use.
  FFixups.push_back({ObjectRef(Obj), PropInfo, std::string(Value)});
}

void TqdzXMLSerializer::FixupReferences() {
  std::vector<TqdzFixupItem> fixups;
  // The list is taken over before any property is set, so a fixup added by a setter waits for the
  // next call instead of growing the vector being walked.
  fixups.swap(FFixups);
  for (const TqdzFixupItem& fixup : fixups) {
    auto* obj = fixup.Obj.As<TObject>();
    if (!obj || fixup.Value.empty()) continue;
    try {
      // The owner's own lookup goes first, then the qualified one, which also serves when there is
      // no owner. "nil" is tested last, so a component that really bears that name is still found.
      TComponent* found = FOwner ? FOwner->FindObject(fixup.Value) : nullptr;
      if (!found) found = qdzFindComponent(FOwner, fixup.Value);
      if (found)
        SetPropValue(*obj, *fixup.PropInfo, Variant::FromObject(found));
      else if (SameText(fixup.Value, "nil"))
        // What a descendant cleared of its ancestor's reference.
        SetPropValue(*obj, *fixup.PropInfo, Variant::FromObject(static_cast<const LiveObject*>(nullptr)));
    } catch (const std::exception& e) {
      AddError(e.what());
    }
  }
}

void TqdzXMLSerializer::CopyFixupList(std::vector<TqdzFixupItem>& List) const {
  List.insert(List.end(), FFixups.begin(), FFixups.end());
}

// Elements

std::string TqdzXMLSerializer::ElementText(TqdzComponent* C, bool IsRoot) {
  if (IsRoot) return ObjToXML(C);
  // Text from ObjToXML begins with a space, so it joins on directly. The name comes first for
  // children because ReadElements uses it to find an object that already exists; the root needs
  // none, as the caller supplies the object.
  return "Name=\"" + C->Name() + "\"" + ObjToXML(C);
}

void TqdzXMLSerializer::WriteRootComponent(TqdzComponent* Root, bool SaveChildren, TqdzXMLItem* XMLItem,
                                           bool Streaming) {
  std::unique_ptr<TqdzXMLDocument> document;
  // With an item from the caller no document is made and the stream is not touched; saving is then
  // up to the caller.
  TqdzXMLItem* rootItem = XMLItem;
  if (!rootItem) {
    document = std::make_unique<TqdzXMLDocument>();
    document->SetAutoIndent(true);
    rootItem = document->Root();
  }
  // A tree may nest as deep as a template's reader allows: no recursion.
  struct TPending {
    TqdzComponent* Component;
    TqdzXMLItem* Item;
  };
  std::vector<TPending> pending{{Root, rootItem}};
  while (!pending.empty()) {
    const TPending next = pending.back();
    pending.pop_back();
    TqdzComponent* c = next.Component;
    // An object that came from an ancestor is written as "inherited" unless Streaming is set. Such
    // an element names no class, so it can be read only where the object already exists.
    next.Item->SetName(c->GetIsAncestor() && !Streaming ? "inherited" : c->ClassName());
    next.Item->SetText(ElementText(c, c == Root));
    if (!SaveChildren) continue;
    const std::vector<TqdzComponent*>& children = c->Objects();
    std::vector<TPending> items;
    items.reserve(children.size());
    for (TqdzComponent* child : children) items.push_back({child, next.Item->Add()});
    // The vector is popped from its end, so the children are pushed in reverse and the first comes
    // out next. For A with children B and C the order is A, B, all below B, then C.
    pending.insert(pending.end(), items.rbegin(), items.rend());
  }
  if (document) document->SaveToStream(*FStream);
}

void TqdzXMLSerializer::ReadRootComponent(TqdzComponent* Root, TqdzXMLItem* XMLItem) {
  if (!FOwner) FOwner = Root;
  std::unique_ptr<TqdzXMLDocument> document;
  TqdzXMLItem* rootItem = XMLItem;
  if (!rootItem) {
    document = std::make_unique<TqdzXMLDocument>();
    document->LoadFromStream(*FStream);
    // Set only when the document is loaded here; with an item from the caller the value given to
    // SetOldFormat stands.
    FOldFormat = document->OldVersion();
    rootItem = document->Root();
  }
  if (FStrictRoot && !SameText(rootItem->Name(), "inherited")) {
    const TClassInfo* cls = FindClass(rootItem->Name());
    if (!cls) throw TqdzInvalidXMLException(qdzResources().Get("xrCantFindClass") + " " + rootItem->Name());
    if (!cls->IsInstance(*Root))
      throw TqdzInvalidXMLException("Invalid file format: the document holds a " + rootItem->Name() + ", not a " +
                                    Root->ClassName());
  }
  std::vector<ObjectRef> loaded;
  try {
    ReadElements(Root, *rootItem, loaded);
    FixupReferences();
  } catch (...) {
    for (const ObjectRef& ref : loaded)
      if (auto* c = ref.As<TqdzComponent>()) c->SetIsLoading(false);
    throw;
  }
  // The references of the whole tree are fixed before the first Loaded call. Each object is looked
  // up again through its ObjectRef, because an earlier call may have destroyed it. Objects further
  // down the list still carry the loading flag at that point, and reports get no Loaded call.
  for (const ObjectRef& ref : loaded) {
    auto* c = ref.As<TqdzComponent>();
    if (!c) continue;
    c->SetIsLoading(false);
    if (!c->IsReport()) c->Loaded();
  }
}

void TqdzXMLSerializer::ReadElements(TqdzComponent* Root, TqdzXMLItem& RootItem, std::vector<ObjectRef>& Loaded) {
  // The object an element stands for, read; null when the element and its
  // subtree are skipped.
  auto read = [&](TqdzXMLItem& Item, TqdzComponent* Parent) -> TqdzComponent* {
    const bool inherited = SameText(Item.Name(), "inherited");
    const TClassInfo* cls = nullptr;
    if (!inherited) {
      cls = FindClass(Item.Name());
      if (!cls) {
        AddError(qdzResources().Get("xrCantFindClass") + " " + Item.Name());
        return nullptr;
      }
    }
    TqdzComponent* obj = nullptr;
    if (!Parent) {
      obj = Root;
    } else {
      std::string name;
      try {
        name = Item.GetProp("Name");
      } catch (const std::exception&) {
        // The attribute's own error comes when it is applied.
      }
      // An object of this name already under the owner is read into and not created again; this is
      // how "inherited" elements reach the ancestor's objects. A name held by a component that is
      // no report object gets an error line, and the subtree is skipped.
      TComponent* found = name.empty() ? nullptr : FOwner->FindComponent(name);
      obj = dynamic_cast<TqdzComponent*>(found);
      if (found && !obj) {
        AddError(qdzResources().Get("xrCantFindClass") + " " + Item.Name());
        return nullptr;
      }
      if (!obj) {
        // Without an existing object an "inherited" element has no class to create from, so it is
        // skipped with its subtree and leaves no error line.
        if (inherited) return nullptr;
        obj = TqdzComponent::CreateByClass(*cls, Parent);
        if (!obj) {
          AddError(qdzResources().Get("xrCantFindClass") + " " + Item.Name());
          return nullptr;
        }
      }
    }
    obj->SetIsLoading(true);
    XMLToObj(Item.Text(), obj);
    Loaded.emplace_back(obj);
    return obj;
  };

  struct TFrame {
    TqdzXMLItem* Item;
    TqdzComponent* Object;
    int Next;
  };
  TqdzComponent* rootObject = read(RootItem, nullptr);
  if (!rootObject) return;
  std::vector<TFrame> stack{{&RootItem, rootObject, 0}};
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next >= top.Item->Count()) {
      stack.pop_back();
      continue;
    }
    TqdzXMLItem* child = top.Item->Items(top.Next++);
    // Taken before push_back, which may move the frames and leave top dangling. Next has been
    // advanced by then too, so a child that read refuses is not tried again and its subtree is
    // never entered.
    TqdzComponent* parent = top.Object;
    if (TqdzComponent* obj = read(*child, parent)) stack.push_back({child, obj, 0});
  }
}

// Single components

std::string TqdzXMLSerializer::WriteComponentStr(TqdzComponent* C) { return C->ClassName() + ObjToXML(C); }

void TqdzXMLSerializer::WriteComponent(TqdzComponent* C) { FStream->WriteBytes("<" + WriteComponentStr(C) + "/>"); }

TqdzComponent* TqdzXMLSerializer::ReadComponentStr(TqdzComponent* Root, std::string_view Text, bool DontFixup) {
  FOwner = Root;
  // Read where it stands: a prepared page's objects are read from texts of
  // hundreds of bytes each.
  const auto [className, attributes] = SplitObjectText(Text);
  if (className.empty()) return nullptr;
  return ReadComponentOf(Root, FindClass(className), className, nullptr, attributes, DontFixup);
}

TqdzComponent* TqdzXMLSerializer::ReadComponentStr(TqdzComponent* Root, TqdzObjectText& Base, std::string_view More) {
  FOwner = Root;
  // An empty base contributes nothing, so More must then carry the class name itself.
  if (Base.FClassName.empty()) return ReadComponentStr(Root, More);
  // A separate flag is needed because null is a valid answer for an unknown class; testing FClass
  // alone would repeat the search for every object.
  if (!Base.FClassFound) {
    Base.FClass = FindClass(Base.FClassName);
    Base.FClassFound = true;
  }
  return ReadComponentOf(Root, Base.FClass, Base.FClassName, &Base, More, false);
}

TqdzComponent* TqdzXMLSerializer::ReadComponentOf(TqdzComponent* Root, const TClassInfo* cls,
                                                  std::string_view className, TqdzObjectText* Base,
                                                  std::string_view attributes, bool DontFixup) {
  if (!cls) {
    AddError(qdzResources().Get("xrCantFindClass") + " " + std::string(className));
    return nullptr;
  }
  TqdzComponent* obj = TqdzComponent::CreateByClass(*cls, Root);
  if (!obj) {
    AddError(qdzResources().Get("xrCantFindClass") + " " + std::string(className));
    return nullptr;
  }
  obj->SetIsLoading(true);
  try {
    // Made here as a component: it need not be found to be one.
    const TTarget target{obj, obj, ClassInfoOf(*obj)};
    // Base goes first so that the object's own attributes override it: Left="10" in Base followed
    // by l="25" leaves the object at 25.
    if (Base) ApplyAttributes(*Base, target);
    ApplyAttributes(attributes, target);
  } catch (...) {
    // Failures derived from std::exception have already become error lines, so only something else
    // arrives here. The pending references are dropped so that a later FixupReferences does not
    // act on this unfinished object.
    ClearFixups();
    obj->SetIsLoading(false);
    throw;
  }
  // Both branches work on the whole pending list, including references left there by earlier
  // calls.
  if (DontFixup)
    ClearFixups();
  else
    FixupReferences();
  obj->SetIsLoading(false);
  if (!obj->IsReport()) obj->Loaded();
  return obj;
}

TqdzComponent* TqdzXMLSerializer::ReadComponent(TqdzComponent* Root) {
  std::string name, text;
  {
    TqdzXMLReader reader(*FStream);
    reader.ReadItem(name, text);
  }
  // An element without children closes its own tag.
  if (!name.empty() && name.back() == '/') name.pop_back();
  if (!text.empty() && text.back() == '/') text.pop_back();
  // When the stream yields neither name nor text this is a single space, which is trimmed to
  // nothing, and the result is null.
  return ReadComponentStr(Root, name + " " + text);
}

void TqdzXMLSerializer::ReadPersistentStr(TqdzComponent* Root, TPersistent* Obj, std::string_view Text) {
  (void)Root;
  // The object gets neither the loading flag nor a Loaded call here; only its attributes and
  // references are applied.
  XMLToObj(Text, Obj);
  FixupReferences();
}

}  // namespace quil
