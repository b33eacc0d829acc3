// Objects with published properties to JSON objects and back.
#include "foundation/json/Json.h"
#include "foundation/json/detail/JsonInternal.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

// Copies an object's stored properties into JSON members and back, with ForEachStoredProp choosing
// the properties for both directions. The property's type kind picks the conversion, not what the
// JSON cell holds; only variant properties go by the type of the value (StoreVariant) or of the
// cell (ReadVariant). Loading walks the properties and looks up a member for each, so members
// without a matching property are ignored. An object whose class has no type info raises an
// exception before anything is copied.
const TClassInfo& ClassInfoOrRaise(const TObject& object) {
  const TClassInfo* info = ClassInfoOf(object);
  if (!info) throw EJsonException(Format(SJsonNoTypeInfo, {object.ClassName()}));
  return *info;
}

// The properties that take part: stored ones, in published order.
template <class Fn>
void ForEachStoredProp(const TObject& object, Fn fn) {
  // Whether a property is stored is asked of the object just before its turn, so loading goes by
  // the target's state at that moment.
  for (const TPropInfo* prop : GetPropList(ClassInfoOrRaise(object)))
    if (IsStoredProp(object, *prop)) fn(*prop);
}

// Only the first character is lowered: "FirstName" becomes "firstName", and "URL" becomes "uRL".
std::string LowerCamelCase(std::string_view name) {
  if (name.empty()) return std::string(name);
  const auto first = static_cast<unsigned char>(name[0]);
  if (first >= 'A' && first <= 'Z') return static_cast<char>(first + ('a' - 'A')) + std::string(name.substr(1));
  if (first < 0x80) return std::string(name);
  // The lowered character may take a different number of bytes, so the original's full length is
  // cut off and the new one encoded afresh.
  const size_t length = Utf8CharLen(name, 0);
  return CharToUtf8(AnsiLowerChar(CharAt(name, 1))) + std::string(name.substr(length));
}

// The ordinal of a Char (one byte) or WideChar (one character) value.
int32_t CharOrdinal(const TTypeInfo& type, const Variant& value) {
  const std::string text = value.AsString();
  if (text.empty()) return 0;
  // The unsigned cast keeps bytes from 0x80 up at 128 to 255 instead of negative.
  if (type.Kind == tkChar) return static_cast<unsigned char>(text[0]);
  return static_cast<int32_t>(CharAt(text, 1));
}

// Reverses CharOrdinal. Ordinal 233 gives the single byte 0xE9 for a Char but the two UTF-8 bytes
// C3 A9 for a WideChar. A Char keeps only the low byte, so 321 gives 65, "A".
Variant OrdinalAsChar(const TTypeInfo& type, int32_t ordinal) {
  if (type.Kind == tkChar) return Variant(std::string(1, static_cast<char>(ordinal)));
  return Variant(CharToUtf8(static_cast<char32_t>(ordinal)));
}

void StoreVariant(TJsonDataValue& cell, const Variant& value) {
  switch (value.Type()) {
    case varEmpty:
    case varNull:
      cell.SetNull();
      break;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
      cell.SetIntValue(value.AsInteger());
      break;
    case varSingle:
    case varDouble:
    case varCurrency:
      cell.SetFloatValue(value.AsDouble());
      break;
    case varBoolean:
      cell.SetBoolValue(value.AsBoolean());
      break;
    // An unsigned 32-bit value can exceed 2147483647, so it takes the 64-bit form.
    case varLongWord:
    case varInt64:
      cell.SetLongValue(value.AsInt64());
      break;
    default:
      cell.SetValue(value.AsString());
      break;
  }
}

Variant ReadVariant(const TJsonDataValue& cell) {
  switch (cell.Typ()) {
    case jdtInt:
      return Variant(cell.GetIntValue());
    case jdtLong:
      return Variant(cell.GetLongValue());
    case jdtULong:
      return Variant(cell.GetULongValue());
    case jdtFloat:
      return Variant(cell.GetFloatValue());
    case jdtDateTime:
      return Variant::FromDate(cell.GetDateTimeValue());
    case jdtUtcDateTime:
      return Variant::FromDate(cell.GetUtcDateTimeValue());
    case jdtBool:
      return Variant(cell.GetBoolValue());
    // A variant property receives Null for a nested container, rather than keeping its old value.
    case jdtArray:
    case jdtObject:
      return Null();
    default:
      return Variant(cell.GetValue());
  }
}

}  // namespace

void TJsonObject::FromSimpleObject(const TObject* AObject, bool ALowerCamelCase) {
  // Clearing comes before the null test, so a null object leaves this one empty.
  Clear();
  if (!AObject) return;
  ForEachStoredProp(*AObject, [&](const TPropInfo& prop) {
    const TTypeInfo& type = *prop.PropType;
    const bool hasForm = type.Kind == tkInteger || type.Kind == tkChar || type.Kind == tkWChar ||
                         type.Kind == tkEnumeration || type.Kind == tkFloat || type.IsString() || type.Kind == tkSet ||
                         type.Kind == tkVariant || type.Kind == tkInt64;
    if (!hasForm || !prop.IsReadable()) return;
    // Read before AddItem, so a getter that throws leaves no member without a value.
    const Variant value = GetPropValue(*AObject, prop, false);
    // Lowered names need a case-insensitive ToSimpleObject later: it searches for "FirstName",
    // which does not match "firstName" exactly.
    const std::string name = ALowerCamelCase ? LowerCamelCase(prop.Name) : prop.Name;
    TJsonDataValue& cell = *AddItem(json_detail::NewStr(name));
    switch (type.Kind) {
      case tkInteger:
        cell.SetIntValue(value.AsInteger());
        break;
      case tkChar:
      case tkWChar:
        // Characters are written as numbers: "A" is stored as 65.
        cell.SetIntValue(CharOrdinal(type, value));
        break;
      case tkEnumeration:
        // Booleans share the enumeration kind, so the flag separates true and false from ordinals.
        if (type.IsBoolean)
          cell.SetBoolValue(value.AsBoolean());
        else
          cell.SetIntValue(value.AsInteger());
        break;
      case tkFloat:
        if (type.IsDateTime())
          cell.SetDateTimeValue(value.AsDateTime());
        else
          cell.SetFloatValue(value.AsDouble());
        break;
      case tkSet:
        cell.SetValue(SetToString(type, value.AsUInt64()));
        break;
      case tkVariant:
        StoreVariant(cell, value);
        break;
      case tkInt64:
        cell.SetLongValue(value.AsInt64());
        break;
      default:
        cell.SetValue(value.AsString());
        break;  // the string kinds
    }
  });
}

void TJsonObject::ToSimpleObject(TObject* AObject, bool ACaseSensitive) const {
  if (!AObject) return;
  ForEachStoredProp(*AObject, [&](const TPropInfo& prop) {
    // A property without a member keeps its current value.
    const TJsonDataValue* cell = ACaseSensitive ? FindItem(prop.Name) : FindCaseInsensitiveItem(prop.Name);
    if (!cell || !prop.IsWritable()) return;
    const TTypeInfo& type = *prop.PropType;
    switch (type.Kind) {
      case tkInteger:
      case tkEnumeration:
        SetPropValue(*AObject, prop, Variant(cell->GetIntValue()));
        break;
      case tkChar:
      case tkWChar:
        SetPropValue(*AObject, prop, OrdinalAsChar(type, cell->GetIntValue()));
        break;
      case tkFloat:
        SetPropValue(*AObject, prop,
                     type.IsDateTime() ? Variant::FromDate(cell->GetDateTimeValue()) : Variant(cell->GetFloatValue()));
        break;
      case tkSet:
        SetPropValue(*AObject, prop, Variant(cell->GetValue()));
        break;
      case tkVariant:
        SetPropValue(*AObject, prop, ReadVariant(*cell));
        break;
      case tkInt64:
        SetPropValue(*AObject, prop, Variant(cell->GetLongValue()));
        break;
      default:
        if (type.IsString()) SetPropValue(*AObject, prop, Variant(cell->GetValue()));
        break;  // classes, methods, records, arrays, interfaces: no JSON form
    }
  });
}

}  // namespace quil
