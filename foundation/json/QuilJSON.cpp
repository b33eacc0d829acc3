// The wrappers over the JSON trees and the null-safe readings of values.
#include "foundation/json/QuilJSON.h"

#include "foundation/json/detail/JsonInternal.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilDateTime.h"

namespace quil {

namespace {

// Parsing anywhere in the facade changes how nulls read for the whole
// process, and nothing changes it back.
void SwitchNullsToValueTypes() { JsonSerializationConfig.NullConvertsToValueTypes = true; }

// The facade reads text as the UTF-16 reader does (every control character
// is a blank, positions count UTF-16 units and no lines).
std::unique_ptr<TJsonBaseObject> ParseText(std::string_view Text) {
  // The parser gets only a view, so the converted text is held in a local that lives until Parse
  // returns.
  const std::u16string units = Utf8ToUtf16(Text);
  return TJsonBaseObject::Parse(std::u16string_view(units));
}

// The root as the container class asked for; the other class is the invalid
// typecast error.
template <class Container>
std::unique_ptr<Container> RootAs(std::unique_ptr<TJsonBaseObject> Root) {
  // No root is not an error here: null goes back and the caller chooses. CreateJsonObject and
  // AddPairJSONArray put an empty container in its place, CreateJsonArray passes the null on.
  if (!Root) return nullptr;
  // Checked while Root still owns the tree, so the throw frees it. After the check the static_cast
  // below is sound.
  if (dynamic_cast<Container*>(Root.get()) == nullptr) throw EInvalidCast(std::string(SInvalidTypecast));
  return std::unique_ptr<Container>(static_cast<Container*>(Root.release()));
}

// Hands the wrapper to its owner's contexts, which destroy it with the owner.
template <class Wrapper>
Wrapper& Keep(std::vector<std::unique_ptr<TQuilJSON>>& Contexts, std::unique_ptr<Wrapper> AWrapper) {
  // Taken before the move empties AWrapper. The wrapper itself stays where it is on the heap, so
  // the reference holds even when the vector grows.
  Wrapper& kept = *AWrapper;
  Contexts.push_back(std::move(AWrapper));
  return kept;
}

// The handle's text, or "" for null; an empty text stays empty for every
// date reader.
template <class Convert>
TDateTime DateFromText(const TJsonDataValueHelper& Value, Convert convert) {
  // Null and "" both end as date 0, so the converters are never called with an empty text.
  const std::string text = TQuilJSONValueAs::AsString(Value);
  return text.empty() ? 0 : convert(text);
}

}  // namespace

// --- Readings of a handle ------------------------------------------------------------------

std::string TQuilJSONValueAs::AsString(const TJsonDataValueHelper& AJSonValue) {
  return AJSonValue.IsNull() ? std::string() : AJSonValue.AsString();
}

double TQuilJSONValueAs::AsFloat(const TJsonDataValueHelper& AJSonValue) {
  return AJSonValue.IsNull() ? 0 : AJSonValue.AsFloat();
}

int32_t TQuilJSONValueAs::AsInteger(const TJsonDataValueHelper& AJSonValue) {
  return AJSonValue.IsNull() ? 0 : AJSonValue.AsInt();
}

int64_t TQuilJSONValueAs::AsInt64(const TJsonDataValueHelper& AJSonValue) {
  return AJSonValue.IsNull() ? 0 : AJSonValue.AsLong();
}

bool TQuilJSONValueAs::AsBoolean(const TJsonDataValueHelper& AJSonValue) {
  return !AJSonValue.IsNull() && AJSonValue.AsBool();
}

Currency TQuilJSONValueAs::AsCurrency(const TJsonDataValueHelper& AJSonValue) {
  // Goes through AsFloat, so null gives zero and the amount passes through a double on its way.
  return Currency::FromDouble(AsFloat(AJSonValue));
}

TDateTime TQuilJSONValueAs::AsISODateTime(const TJsonDataValueHelper& AJSonValue) {
  return DateFromText(AJSonValue, [](const std::string& text) { return Iso8601ToDateTime(text); });
}

TDateTime TQuilJSONValueAs::AsISODate(const TJsonDataValueHelper& AJSonValue) {
  return DateFromText(AJSonValue, [](const std::string& text) { return EncodeDataHora(text, "yyyy-MM-dd"); });
}

TDateTime TQuilJSONValueAs::AsDateTimeBr(const TJsonDataValueHelper& AJSonValue) {
  return DateFromText(AJSonValue, [](const std::string& text) { return EncodeDataHora(text, "DD-MM-YYYY"); });
}

TDateTime TQuilJSONValueAs::AsISOTime(const TJsonDataValueHelper& AJSonValue) {
  // The text is cut to eight characters, the length of hh:mm:ss, so "10:20:30.500" is read as
  // "10:20:30".
  return DateFromText(AJSonValue,
                      [](const std::string& text) { return StringToDateTime(Copy(text, 1, 8), "hh:mm:ss"); });
}

// --- Objects --------------------------------------------------------------------------------

TQuilJSONObject::TQuilJSONObject() : FJSON(new TJsonObject), FOwnerJSON(true) {}

// Borrows the object: the destructor leaves it alone, and it has to outlive this wrapper. Parse
// and GetItemAsJSONObject start from here and then set FOwnerJSON to take ownership.
TQuilJSONObject::TQuilJSONObject(TJsonObject* AJSONObject) : FJSON(AJSONObject), FOwnerJSON(false) {}

// The contexts go before the tree because wrappers made by GetAsJSONObject and GetAsJSONArray
// point into it.
TQuilJSONObject::~TQuilJSONObject() {
  while (!FContexts.empty()) FContexts.pop_back();  // the last added first
  if (FOwnerJSON) delete FJSON;
}

std::unique_ptr<TQuilJSONObject> TQuilJSONObject::Parse(std::string_view AJSONString) {
  std::unique_ptr<TJsonObject> json = CreateJsonObject(AJSONString);
  // The wrapper starts as a borrower while json still owns the tree, so a failed allocation frees
  // it once. Ownership passes in the next two lines, where nothing can throw.
  auto wrapper = std::make_unique<TQuilJSONObject>(json.get());
  wrapper->FOwnerJSON = true;
  json.release();
  return wrapper;
}

// Text without a root gives an empty object, so the result is never null. A root of another kind
// throws EInvalidCast.
std::unique_ptr<TJsonObject> TQuilJSONObject::CreateJsonObject(std::string_view AJsonString) {
  SwitchNullsToValueTypes();
  std::unique_ptr<TJsonObject> json = RootAs<TJsonObject>(ParseText(AJsonString));
  return json ? std::move(json) : std::make_unique<TJsonObject>();
}

std::string TQuilJSONObject::ToJSON() const { return FJSON->ToJSON(true); }

// Has no AddEmpty, unlike the number and text overloads: false is stored like true.
TQuilJSONObject& TQuilJSONObject::AddPair(std::string_view AName, bool AValue) {
  FJSON->SetBool(AName, AValue);
  return *this;
}

// A zero without AddEmpty does nothing at all, so a member already stored under the name keeps its
// old value. The integer and text overloads follow the same rule.
TQuilJSONObject& TQuilJSONObject::AddPair(std::string_view AName, double AValue, bool AddEmpty) {
  if (AValue != 0 || AddEmpty) FJSON->SetFloat(AName, AValue);
  return *this;
}

TQuilJSONObject& TQuilJSONObject::AddPair(std::string_view AName, int32_t AValue, bool AddEmpty) {
  if (AValue != 0 || AddEmpty) FJSON->SetInt(AName, AValue);
  return *this;
}

TQuilJSONObject& TQuilJSONObject::AddPair(std::string_view AName, int64_t AValue, bool AddEmpty) {
  if (AValue != 0 || AddEmpty) FJSON->SetLong(AName, AValue);
  return *this;
}

TQuilJSONObject& TQuilJSONObject::AddPair(std::string_view AName, std::string_view AValue, bool AddEmpty) {
  if (!AValue.empty() || AddEmpty) FJSON->SetString(AName, AValue);
  return *this;
}

TQuilJSONObject& TQuilJSONObject::AddPair(std::string_view AName, const TSplitResult& AValue) {
  SwitchNullsToValueTypes();
  auto array = std::make_unique<TJsonArray>();
  for (const std::string& text : AValue) array->Add(std::string_view(text));
  // SetArray gets the bare pointer, and the tree owns the array from here on. An empty list still
  // stores an empty array.
  FJSON->SetArray(AName, array.release());
  return *this;
}

TQuilJSONObject& TQuilJSONObject::AddPair(std::string_view AName, std::unique_ptr<TQuilJSONArray> AValue,
                                          bool AddEmpty) {
  // Stands before the early return, so even a call that adds nothing switches how nulls read.
  SwitchNullsToValueTypes();
  if (AValue->Count() == 0 && !AddEmpty) return *this;
  // The member is a copy made by writing AValue out and parsing it again. Later changes to the
  // wrapper do not reach this object. It is kept only so that references the caller still holds
  // stay valid.
  FJSON->SetArray(AName, RootAs<TJsonArray>(ParseText(AValue->ToJSON())).release());
  Keep(FContexts, std::move(AValue));
  return *this;
}

TQuilJSONObject& TQuilJSONObject::AddPair(std::string_view AName, std::unique_ptr<TQuilJSONObject> AValue) {
  SwitchNullsToValueTypes();
  // A copy through text, as for arrays, but there is no AddEmpty: an empty object is stored too.
  FJSON->SetObject(AName, RootAs<TJsonObject>(ParseText(AValue->ToJSON())).release());
  Keep(FContexts, std::move(AValue));
  return *this;
}

TQuilJSONObject& TQuilJSONObject::AddPairISODateTime(std::string_view AName, TDateTime AValue, bool AddEmpty) {
  // A date of zero or below becomes "", which the text overload skips unless AddEmpty is set; then
  // the member is stored as an empty string.
  return AddPair(AName, AValue > 0 ? DateTimeToIso8601(AValue, "") : std::string(), AddEmpty);
}

TQuilJSONObject& TQuilJSONObject::AddPairISODate(std::string_view AName, TDateTime AValue, bool AddEmpty) {
  return AddPair(AName, AValue > 0 ? FormatDateTime("yyyy-MM-dd", AValue) : std::string(), AddEmpty);
}

TQuilJSONObject& TQuilJSONObject::AddPairISOTime(std::string_view AName, TDateTime AValue, bool AddEmpty) {
  return AddPair(AName, AValue > 0 ? FormatDateTime("hh:mm:ss", AValue) : std::string(), AddEmpty);
}

// AValue is an object that holds the wanted member under the same name, not the member itself:
// with AName "a", the text {"a":{"b":1}} stores {"b":1} under "a".
TQuilJSONObject& TQuilJSONObject::AddPairJSONObject(std::string_view AName, std::string_view AValue) {
  const std::unique_ptr<TJsonObject> parsed = CreateJsonObject(AValue);
  const TJsonObject* member = parsed->GetObject(AName);
  // Cloned because parsed, and the member inside it, is destroyed on return.
  FJSON->SetObject(AName, member ? member->Clone().release() : new TJsonObject);
  return *this;
}

// Here AValue is the array itself, with no enclosing object as in AddPairJSONObject. Text without
// a root stores an empty array.
TQuilJSONObject& TQuilJSONObject::AddPairJSONArray(std::string_view AName, std::string_view AValue) {
  std::unique_ptr<TJsonArray> array = RootAs<TJsonArray>(ParseText(AValue));
  FJSON->SetArray(AName, array ? array.release() : new TJsonArray);
  return *this;
}

TJsonDataValueHelper TQuilJSONObject::GetAsValue(std::string_view AName) const {
  TJsonDataValue* item = FJSON->FindItem(AName);
  return item ? TJsonDataValueHelper::Bound(item) : TJsonDataValueHelper();
}

// The wrapper borrows the object inside this tree, so writes through it change this object. Every
// successful call keeps one more wrapper until this one is destroyed.
TQuilJSONObjectRef TQuilJSONObject::GetAsJSONObject(std::string_view AName) {
  const TJsonDataValue* item = FJSON->FindItem(AName);
  if (!item || item->IsNull()) return {};
  return &Keep(FContexts, std::make_unique<TQuilJSONObject>(item->GetObjectValue()));
}

TQuilJSONArray& TQuilJSONObject::GetAsJSONArray(std::string_view AName) {
  TJsonDataValue* item = FJSON->FindItem(AName);
  TJsonArray* array = item ? item->GetArrayValue() : FJSON->GetArray(AName);
  // The array must be in the tree before it is wrapped. Given null, the TQuilJSONArray constructor
  // would make and own a separate array, and elements added to it would never show up here.
  if (!array) {  // a member without any value yet
    array = new TJsonArray;
    item->SetArrayValue(array);
  }
  return Keep(FContexts, std::make_unique<TQuilJSONArray>(array));
}

TJsonDataValueHelper TQuilJSONObject::GetItemAsJSONValue(int32_t AIndex) const {
  // The unsigned comparison catches both ends at once: -1 turns into 4294967295, which is above
  // any count.
  if (static_cast<uint32_t>(AIndex) >= static_cast<uint32_t>(FJSON->Count())) json_detail::ListIndexError(AIndex);
  return TJsonDataValueHelper(FJSON->Items(AIndex)->GetValue());
}

// --- Arrays ---------------------------------------------------------------------------------

TQuilJSONArray::TQuilJSONArray() : FJSON(new TJsonArray), FOwnerJSON(true) {}

// Null asks for a new array that the wrapper owns; a given array is only borrowed and must outlive
// it.
TQuilJSONArray::TQuilJSONArray(TJsonArray* AJSONArray)
    : FJSON(AJSONArray ? AJSONArray : new TJsonArray), FOwnerJSON(AJSONArray == nullptr) {}

TQuilJSONArray::~TQuilJSONArray() {
  while (!FContexts.empty()) FContexts.pop_back();
  if (FOwnerJSON) delete FJSON;
}

// CreateJsonArray may return null for text without a root. The constructor then makes its own
// empty array, and setting the flag and releasing the null pointer change nothing.
std::unique_ptr<TQuilJSONArray> TQuilJSONArray::Parse(std::string_view AJSONString) {
  std::unique_ptr<TJsonArray> json = CreateJsonArray(AJSONString);
  auto wrapper = std::make_unique<TQuilJSONArray>(json.get());
  wrapper->FOwnerJSON = true;
  json.release();
  return wrapper;
}

// Unlike CreateJsonObject this can return null, so callers must be ready for it.
std::unique_ptr<TJsonArray> TQuilJSONArray::CreateJsonArray(std::string_view AJsonString) {
  SwitchNullsToValueTypes();
  return RootAs<TJsonArray>(ParseText(AJsonString));
}

TQuilJSONArray& TQuilJSONArray::AddElement(std::string_view AValue) {
  FJSON->Add(AValue);
  return *this;
}

TQuilJSONArray& TQuilJSONArray::AddElement(int32_t AValue) {
  FJSON->Add(AValue);
  return *this;
}

TQuilJSONArray& TQuilJSONArray::AddElementJSONString(std::string_view AValue) {
  // The text is parsed before Add runs, so text with a non-object root throws and leaves the array
  // as it was. Text without a root adds an empty object.
  FJSON->Add(TQuilJSONObject::CreateJsonObject(AValue).release());
  return *this;
}

// The element is a parsed copy of AValue. The wrapper is kept for the caller's references, but
// changing it afterwards does not alter the array.
TQuilJSONArray& TQuilJSONArray::AddElementJSON(std::unique_ptr<TQuilJSONObject> AValue) {
  FJSON->Add(TQuilJSONObject::CreateJsonObject(AValue->ToJSON()).release());
  Keep(FContexts, std::move(AValue));
  return *this;
}

// FContexts stays as it is, so objects handed out by GetItemAsJSONObject remain usable: they own
// their clones.
void TQuilJSONArray::Clear() { FJSON->Clear(); }

std::string TQuilJSONArray::ToJSON() const { return FJSON->ToJSON(true); }

// Gives a clone, so changes to the result do not reach the array, in contrast to
// TQuilJSONObject::GetAsJSONObject. Each call makes and keeps a new one; a null element gives an
// empty object.
TQuilJSONObject& TQuilJSONArray::GetItemAsJSONObject(int32_t AIndex) {
  const TJsonObject* element = FJSON->GetObject(AIndex);  // index and kind checked
  auto wrapper = std::make_unique<TQuilJSONObject>(element ? element->Clone().release() : new TJsonObject);
  wrapper->FOwnerJSON = true;
  return Keep(FContexts, std::move(wrapper));
}

std::string TQuilJSONArray::GetItems(int32_t AIndex) const { return FJSON->GetString(AIndex); }

// --- References that may be empty -------------------------------------------------------------

TJsonDataValueHelper TQuilJSONObjectRef::GetAsValue(std::string_view AName) const {
  // An empty reference answers with an empty value, so a chain of lookups can run through absent
  // members without a check at each step.
  return FObject ? FObject->GetAsValue(AName) : TJsonDataValueHelper();
}

TQuilJSONObjectRef TQuilJSONObjectRef::GetAsJSONObject(std::string_view AName) const {
  return FObject ? FObject->GetAsJSONObject(AName) : TQuilJSONObjectRef();
}

TQuilJSONArrayRef TQuilJSONObjectRef::GetAsJSONArray(std::string_view AName) const {
  return FObject ? TQuilJSONArrayRef(FObject->GetAsJSONArray(AName)) : TQuilJSONArrayRef();
}

TJsonDataValueHelper TQuilJSONObjectRef::GetItemAsJSONValue(int32_t AIndex) const {
  // An empty reference reports the same index error as an index out of range. ListIndexError must
  // not return, since the next line uses FObject.
  if (!FObject) json_detail::ListIndexError(AIndex);
  return FObject->GetItemAsJSONValue(AIndex);
}

TQuilJSONObjectRef TQuilJSONArrayRef::GetItemAsJSONObject(int32_t AIndex) const {
  if (!FArray) json_detail::ListIndexError(AIndex);
  // The address is that of a wrapper kept by the array, so the reference is valid only as long as
  // that array's wrapper lives.
  return &FArray->GetItemAsJSONObject(AIndex);
}

std::string TQuilJSONArrayRef::GetItems(int32_t AIndex) const {
  if (!FArray) json_detail::ListIndexError(AIndex);
  return FArray->GetItems(AIndex);
}

}  // namespace quil
