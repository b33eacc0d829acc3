#pragma once
// The value handle of the JSON library, which indexed access, enumeration and
// paths return, and the enumerators. Included by Json.h.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/json/Json.h"

namespace quil {

// A handle in one of three states:
//  - bound: refers to an existing cell; reads and writes go to that cell;
//  - pending: an object and a member name; the member is created (found or
//    appended) only when written through or asked for a container;
//  - detached: a value of its own (kind, text and an 8-byte slot).
// A copy of a handle shares its cell. A detached handle holding a container
// does not own it: storing the handle passes the container to the cell.
class TJsonDataValueHelper {
public:
  TJsonDataValueHelper() { FLongValue = 0; }
  TJsonDataValueHelper(std::string_view Value) : FValue(Value), FTyp(jdtString) { FLongValue = 0; }
  TJsonDataValueHelper(const char* Value) : TJsonDataValueHelper(std::string_view(Value)) {}
  TJsonDataValueHelper(const std::string& Value) : TJsonDataValueHelper(std::string_view(Value)) {}
  TJsonDataValueHelper(int32_t Value) : FTyp(jdtInt) {
    FLongValue = 0;
    FIntValue = Value;
  }
  TJsonDataValueHelper(int64_t Value) : FTyp(jdtLong) { FLongValue = Value; }
  TJsonDataValueHelper(uint64_t Value) : FTyp(jdtULong) { FULongValue = Value; }
  TJsonDataValueHelper(double Value) : FTyp(jdtFloat) { FFloatValue = Value; }
  TJsonDataValueHelper(long double Value) : TJsonDataValueHelper(static_cast<double>(Value)) {}
  TJsonDataValueHelper(bool Value) : FTyp(jdtBool) {
    FLongValue = 0;
    FBoolValue = Value;
  }
  TJsonDataValueHelper(TJsonArray* Value) : FTyp(jdtArray) { FObj = Value; }
  TJsonDataValueHelper(TJsonObject* Value) : FTyp(jdtObject) { FObj = Value; }
  // Null: an object kind without object.
  TJsonDataValueHelper(std::nullptr_t) : FTyp(jdtObject) { FObj = nullptr; }
  // The kind by the variant mapping of the cells.
  TJsonDataValueHelper(const Variant& Value);
  static TJsonDataValueHelper FromDateTime(TDateTime Value);
  static TJsonDataValueHelper FromUtcDateTime(TDateTime Value);
  // Bound to a cell / pending on an object's member.
  static TJsonDataValueHelper Bound(TJsonDataValue* Item);
  static TJsonDataValueHelper Pending(TJsonObject* NameResolver, std::string_view Name);

  // The bound cell's kind, else the detached kind (jdtNone when pending).
  TJsonDataType Typ() const;
  bool IsNull() const;

  // A pending handle reads as none; a bound one with the cell's conversions;
  // a detached one with its own, gentler rules.
  std::string AsString() const;
  int32_t AsInt() const;
  int64_t AsLong() const;
  uint64_t AsULong() const;
  double AsFloat() const;
  long double AsExtended() const { return AsFloat(); }
  TDateTime AsDateTime() const;
  bool AsBool() const;
  Variant AsVariant() const;
  // A pending handle gets its member first; an empty bound cell receives a
  // new empty container.
  TJsonArray* AsArray() const;
  TJsonObject* AsObject() const;

  // A bound or pending handle stores S into its cell; a detached one becomes
  // a detached string.
  void SetValue(std::string_view S);
  // A pending handle gets its member (find or append) and becomes bound.
  void ResolveName() const;
  // Stores Value into Item: a bound value as a deep copy of its cell, a
  // detached one by its kind.
  static void SetInternValue(TJsonDataValue* Item, const TJsonDataValueHelper& Value);

  bool IsBound() const { return FIntern != nullptr; }
  bool IsPending() const { return FIntern == nullptr && FNameResolver != nullptr; }
  TJsonDataValue* Intern() const { return FIntern; }

private:
  friend class TJsonObject;
  friend class TJsonArray;
  // Stores the detached value into Cell by its kind.
  void StoreDetached(TJsonDataValue& Cell) const;
  // Stores the value into a cleared cell: a copy of a bound cell, or the
  // detached value.
  void CopyInto(TJsonDataValue& Cell) const;
  template <class T, class CellRead, class TextRead>
  T Read(CellRead cellRead, TextRead textRead, T Default) const;

  mutable TJsonDataValue* FIntern = nullptr;
  std::string FName;
  mutable TJsonObject* FNameResolver = nullptr;
  std::string FValue;
  TJsonDataType FTyp = jdtNone;
  union {
    int32_t FIntValue;
    int64_t FLongValue;
    uint64_t FULongValue;
    double FFloatValue;
    double FDateTimeValue;
    bool FBoolValue;
    TJsonBaseObject* FObj;
  };
};

struct TJsonNameValuePair {
  std::string_view Name;
  TJsonDataValueHelper Value;
};

class TJsonArrayEnumerator {
public:
  explicit TJsonArrayEnumerator(const TJsonArray* AArray) : FArray(AArray) {}
  bool MoveNext() { return FArray != nullptr && FIndex < FArray->Count() - 1 && (++FIndex, true); }
  TJsonDataValueHelper Current() const { return TJsonDataValueHelper::Bound(FArray->Items(FIndex)); }

private:
  int32_t FIndex = -1;
  const TJsonArray* FArray;
};

class TJsonObjectEnumerator {
public:
  explicit TJsonObjectEnumerator(const TJsonObject* AObject) : FObject(AObject) {}
  bool MoveNext() { return FObject != nullptr && FIndex < FObject->Count() - 1 && (++FIndex, true); }
  TJsonNameValuePair Current() const {
    return {FObject->Names(FIndex), TJsonDataValueHelper::Bound(FObject->Items(FIndex))};
  }

private:
  int32_t FIndex = -1;
  const TJsonObject* FObject;
};

inline TJsonArrayEnumerator TJsonArray::GetEnumerator() const { return TJsonArrayEnumerator(this); }
inline TJsonObjectEnumerator TJsonObject::GetEnumerator() const { return TJsonObjectEnumerator(this); }

}  // namespace quil
