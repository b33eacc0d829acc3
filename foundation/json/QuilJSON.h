#pragma once
// The library's own face over the JSON trees: wrappers whose readers are
// null-safe (a missing or null member reads as "", 0, false or date 0), whose
// builders can skip empty values, and which own every wrapper they hand out.
//
// Wrappers handed out by another wrapper (GetAsJSONObject, GetAsJSONArray,
// GetItemAsJSONObject) belong to it and live as long as it does. A lookup
// that may find nothing answers a TQuilJSONObjectRef, a pointer-like value
// that may be empty; its getters answer missing/null when it is, so chains
// such as Root.GetAsJSONObject("a").GetAsJSONObject("b").GetAsString("c")
// never need a test on the way.
//
// Every operation that parses text switches the library's process-wide
// JsonSerializationConfig.NullConvertsToValueTypes on, for good: from then on
// null members read as empty values everywhere.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json/Json.h"
#include "foundation/runtime/Currency.h"
#include "foundation/runtime/Object.h"
#include "foundation/runtime/Types.h"
#include "foundation/util/QuilUtilStrings.h"

namespace quil {

class TQuilJSONObject;
class TQuilJSONArray;
class TQuilJSONObjectRef;
class TQuilJSONArrayRef;

// Readings of a value handle; a null handle reads as "", 0, false or date 0.
class TQuilJSONValueAs {
public:
  TQuilJSONValueAs() = delete;

  static bool IsNull(const TJsonDataValueHelper& AJSonValue) { return AJSonValue.IsNull(); }
  static std::string AsString(const TJsonDataValueHelper& AJSonValue);
  static double AsFloat(const TJsonDataValueHelper& AJSonValue);
  static int32_t AsInteger(const TJsonDataValueHelper& AJSonValue);
  static int64_t AsInt64(const TJsonDataValueHelper& AJSonValue);
  static bool AsBoolean(const TJsonDataValueHelper& AJSonValue);
  // AsFloat at four decimals, halves to even.
  static Currency AsCurrency(const TJsonDataValueHelper& AJSonValue);
  // The date-time forms; an empty text is date 0.
  static TDateTime AsISODateTime(const TJsonDataValueHelper& AJSonValue);
  static TDateTime AsISODate(const TJsonDataValueHelper& AJSonValue);     // yyyy-MM-dd
  static TDateTime AsDateTimeBr(const TJsonDataValueHelper& AJSonValue);  // DD-MM-YYYY
  static TDateTime AsISOTime(const TJsonDataValueHelper& AJSonValue);     // hh:mm:ss
};

class TQuilJSON : public TObject {
public:
  // The compact text of the wrapped container.
  virtual std::string ToJSON() const = 0;
};

// The member readers, once for a wrapper and for a reference that may be
// empty; Self answers GetAsValue and GetAsJSONArray.
template <class Self>
class TQuilJSONObjectReader {
public:
  std::string GetAsString(std::string_view AName) const { return TQuilJSONValueAs::AsString(Handle(AName)); }
  bool GetAsBoolean(std::string_view AName) const { return TQuilJSONValueAs::AsBoolean(Handle(AName)); }
  double GetAsFloat(std::string_view AName) const { return TQuilJSONValueAs::AsFloat(Handle(AName)); }
  int32_t GetAsInteger(std::string_view AName) const { return TQuilJSONValueAs::AsInteger(Handle(AName)); }
  int64_t GetAsInt64(std::string_view AName) const { return TQuilJSONValueAs::AsInt64(Handle(AName)); }
  Currency GetAsCurrency(std::string_view AName) const { return TQuilJSONValueAs::AsCurrency(Handle(AName)); }
  TDateTime GetAsISODateTime(std::string_view AName) const { return TQuilJSONValueAs::AsISODateTime(Handle(AName)); }
  TDateTime GetAsISODate(std::string_view AName) const { return TQuilJSONValueAs::AsISODate(Handle(AName)); }
  TDateTime GetAsDateTimeBr(std::string_view AName) const { return TQuilJSONValueAs::AsDateTimeBr(Handle(AName)); }
  TDateTime GetAsISOTime(std::string_view AName) const { return TQuilJSONValueAs::AsISOTime(Handle(AName)); }

  // Missing or null.
  bool IsNull(std::string_view AName) const { return Handle(AName).IsNull(); }
  bool IsNull(const char* AName) const { return IsNull(std::string_view(AName)); }
  bool IsNull(const std::string& AName) const { return IsNull(std::string_view(AName)); }
  static bool IsNull(const TJsonDataValueHelper& AValue) { return AValue.IsNull(); }
  bool ValueExists(std::string_view AName) const { return !IsNull(AName); }
  bool IsJSONArray(std::string_view AName) const { return HoldsKind(AName, jdtArray); }
  bool IsJSONObject(std::string_view AName) const { return HoldsKind(AName, jdtObject); }

  // The elements read as text; empty for a missing or null member.
  TSplitResult GetAsSplitResult(std::string_view AName) {
    TSplitResult result;
    if (IsNull(AName)) return result;
    auto&& array = static_cast<Self&>(*this).GetAsJSONArray(AName);
    for (int32_t i = 0; i < array.Count(); ++i) result.push_back(array.GetItems(i));
    return result;
  }

  // The matching GetAs... into AValue; answers itself, for chaining.
  Self& Value(std::string_view AName, bool& AValue) { return Out(AValue, GetAsBoolean(AName)); }
  Self& Value(std::string_view AName, double& AValue) { return Out(AValue, GetAsFloat(AName)); }
  Self& Value(std::string_view AName, int32_t& AValue) { return Out(AValue, GetAsInteger(AName)); }
  Self& Value(std::string_view AName, int64_t& AValue) { return Out(AValue, GetAsInt64(AName)); }
  Self& Value(std::string_view AName, std::string& AValue) { return Out(AValue, GetAsString(AName)); }
  Self& Value(std::string_view AName, Currency& AValue) { return Out(AValue, GetAsCurrency(AName)); }
  Self& Value(std::string_view AName, TSplitResult& AValue) { return Out(AValue, GetAsSplitResult(AName)); }
  Self& ValueISODate(std::string_view AName, TDateTime& AValue) { return Out(AValue, GetAsISODate(AName)); }
  Self& ValueISODateTime(std::string_view AName, TDateTime& AValue) { return Out(AValue, GetAsISODateTime(AName)); }
  Self& ValueISOTime(std::string_view AName, TDateTime& AValue) { return Out(AValue, GetAsISOTime(AName)); }

private:
  TJsonDataValueHelper Handle(std::string_view AName) const {
    return static_cast<const Self&>(*this).GetAsValue(AName);
  }
  bool HoldsKind(std::string_view AName, TJsonDataType Kind) const {
    const TJsonDataValueHelper value = Handle(AName);
    return !value.IsNull() && value.Typ() == Kind;
  }
  template <class T>
  Self& Out(T& Target, T Result) {
    Target = std::move(Result);
    return static_cast<Self&>(*this);
  }
};

class TQuilJSONObject final : public TQuilJSON, public TQuilJSONObjectReader<TQuilJSONObject> {
public:
  // A new empty object, owned.
  TQuilJSONObject();
  // An existing object, not owned.
  explicit TQuilJSONObject(TJsonObject* AJSONObject);
  ~TQuilJSONObject() override;
  TQuilJSONObject(const TQuilJSONObject&) = delete;
  TQuilJSONObject& operator=(const TQuilJSONObject&) = delete;

  static std::unique_ptr<TQuilJSONObject> Parse(std::string_view AJSONString);
  // Empty or blank text: a new empty object; an array text: the invalid
  // typecast error; syntax errors pass on.
  static std::unique_ptr<TJsonObject> CreateJsonObject(std::string_view AJsonString);

  std::string ToJSON() const override;
  int32_t Count() const { return FJSON->Count(); }
  TJsonObject& JSON() const { return *FJSON; }

  // Builders: the first member of the name is overwritten, else one appended.
  // Zero numbers and empty texts are stored only with AddEmpty.
  TQuilJSONObject& AddPair(std::string_view AName, bool AValue);
  TQuilJSONObject& AddPair(std::string_view AName, double AValue, bool AddEmpty = true);
  TQuilJSONObject& AddPair(std::string_view AName, int32_t AValue, bool AddEmpty = true);
  TQuilJSONObject& AddPair(std::string_view AName, int64_t AValue, bool AddEmpty = true);
  TQuilJSONObject& AddPair(std::string_view AName, std::string_view AValue, bool AddEmpty = true);
  TQuilJSONObject& AddPair(std::string_view AName, const char* AValue, bool AddEmpty = true) {
    return AddPair(AName, std::string_view(AValue), AddEmpty);
  }
  TQuilJSONObject& AddPair(std::string_view AName, const std::string& AValue, bool AddEmpty = true) {
    return AddPair(AName, std::string_view(AValue), AddEmpty);
  }
  // An array of exactly these texts.
  TQuilJSONObject& AddPair(std::string_view AName, const TSplitResult& AValue);
  // A copy of the wrapper's container is stored; the wrapper itself is kept
  // and destroyed with this object (an empty array without AddEmpty is not
  // stored, and its wrapper goes at once).
  TQuilJSONObject& AddPair(std::string_view AName, std::unique_ptr<TQuilJSONArray> AValue, bool AddEmpty = true);
  TQuilJSONObject& AddPair(std::string_view AName, std::unique_ptr<TQuilJSONObject> AValue);
  // yyyy-mm-ddThh:nn:ss.zzzZ, yyyy-MM-dd, hh:mm:ss; an empty text for dates <= 0.
  TQuilJSONObject& AddPairISODateTime(std::string_view AName, TDateTime AValue, bool AddEmpty = true);
  TQuilJSONObject& AddPairISODate(std::string_view AName, TDateTime AValue, bool AddEmpty = true);
  TQuilJSONObject& AddPairISOTime(std::string_view AName, TDateTime AValue, bool AddEmpty = true);
  // The member AName of the object AValue holds (an empty object when it has none).
  TQuilJSONObject& AddPairJSONObject(std::string_view AName, std::string_view AValue);
  // The array AValue holds (an object text: the invalid typecast error).
  TQuilJSONObject& AddPairJSONArray(std::string_view AName, std::string_view AValue);

  // Readers (names matched exactly).
  // Bound to the member, or a detached null handle when missing.
  TJsonDataValueHelper GetAsValue(std::string_view AName) const;
  // Empty when the member is missing or null; a non-object member raises the
  // cast error.
  TQuilJSONObjectRef GetAsJSONObject(std::string_view AName);
  // A missing member becomes an empty array first; a null or non-array
  // member raises the cast error.
  TQuilJSONArray& GetAsJSONArray(std::string_view AName);
  // The member at AIndex (0-based) read as text, detached.
  TJsonDataValueHelper GetItemAsJSONValue(int32_t AIndex) const;

private:
  friend class TQuilJSONArray;

  TJsonObject* FJSON;
  std::vector<std::unique_ptr<TQuilJSON>> FContexts;
  bool FOwnerJSON;
};

class TQuilJSONArray final : public TQuilJSON {
public:
  // A new empty array, owned.
  TQuilJSONArray();
  // An existing array, not owned; nullptr gives a new owned one.
  explicit TQuilJSONArray(TJsonArray* AJSONArray);
  ~TQuilJSONArray() override;
  TQuilJSONArray(const TQuilJSONArray&) = delete;
  TQuilJSONArray& operator=(const TQuilJSONArray&) = delete;

  // Empty or blank text gives an empty array.
  static std::unique_ptr<TQuilJSONArray> Parse(std::string_view AJSONString);
  // nullptr for empty or blank text; an object text: the invalid typecast error.
  static std::unique_ptr<TJsonArray> CreateJsonArray(std::string_view AJsonString);

  TQuilJSONArray& AddElement(std::string_view AValue);
  TQuilJSONArray& AddElement(const char* AValue) { return AddElement(std::string_view(AValue)); }
  TQuilJSONArray& AddElement(int32_t AValue);
  // The object the text holds (an empty one for empty text).
  TQuilJSONArray& AddElementJSONString(std::string_view AValue);
  // A copy of the wrapper's object; the wrapper is kept and destroyed with this array.
  TQuilJSONArray& AddElementJSON(std::unique_ptr<TQuilJSONObject> AValue);

  void Clear();
  int32_t Count() const { return FJSON->Count(); }
  std::string ToJSON() const override;
  TJsonArray& JSON() const { return *FJSON; }

  // Outside 0..Count-1: "List index out of bounds (%d)". A wrapper owning a
  // copy of the element's object (a null element gives an empty object).
  TQuilJSONObject& GetItemAsJSONObject(int32_t AIndex);
  // The element read as text.
  std::string GetItems(int32_t AIndex) const;

private:
  friend class TQuilJSONObject;
  TJsonArray* FJSON;
  std::vector<std::unique_ptr<TQuilJSON>> FContexts;
  bool FOwnerJSON;
};

// A wrapper handed out, or none. The getters answer missing/null when none;
// -> reaches the whole wrapper (only when there is one).
class TQuilJSONObjectRef : public TQuilJSONObjectReader<TQuilJSONObjectRef> {
public:
  TQuilJSONObjectRef() = default;
  TQuilJSONObjectRef(TQuilJSONObject* AObject) : FObject(AObject) {}

  TQuilJSONObject* get() const { return FObject; }
  TQuilJSONObject* operator->() const { return FObject; }
  explicit operator bool() const { return FObject != nullptr; }
  friend bool operator==(const TQuilJSONObjectRef& A, std::nullptr_t) { return A.FObject == nullptr; }
  friend bool operator==(const TQuilJSONObjectRef& A, const TQuilJSONObject* B) { return A.FObject == B; }

  int32_t Count() const { return FObject ? FObject->Count() : 0; }
  TJsonDataValueHelper GetAsValue(std::string_view AName) const;
  TQuilJSONObjectRef GetAsJSONObject(std::string_view AName) const;
  TQuilJSONArrayRef GetAsJSONArray(std::string_view AName) const;
  // None has no members: the list error.
  TJsonDataValueHelper GetItemAsJSONValue(int32_t AIndex) const;

private:
  TQuilJSONObject* FObject = nullptr;
};

// An array wrapper, or none (the array of none, which has no elements).
class TQuilJSONArrayRef {
public:
  TQuilJSONArrayRef() = default;
  TQuilJSONArrayRef(TQuilJSONArray* AArray) : FArray(AArray) {}
  TQuilJSONArrayRef(TQuilJSONArray& AArray) : FArray(&AArray) {}

  TQuilJSONArray* get() const { return FArray; }
  TQuilJSONArray* operator->() const { return FArray; }
  explicit operator bool() const { return FArray != nullptr; }
  friend bool operator==(const TQuilJSONArrayRef& A, std::nullptr_t) { return A.FArray == nullptr; }

  int32_t Count() const { return FArray ? FArray->Count() : 0; }
  // None has no elements: the list error.
  TQuilJSONObjectRef GetItemAsJSONObject(int32_t AIndex) const;
  std::string GetItems(int32_t AIndex) const;

private:
  TQuilJSONArray* FArray = nullptr;
};

}  // namespace quil
