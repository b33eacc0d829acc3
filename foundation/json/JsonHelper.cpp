// The value handle, indexed access through handles, and paths.
#include <cstring>

#include "foundation/json/Json.h"
#include "foundation/json/JsonDateTime.h"
#include "foundation/json/detail/JsonInternal.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"

namespace quil {

namespace {

// A cell outside any container, released when it goes out of scope unless
// its content was moved into a container's cell.
class TLooseCell {
public:
  // The cell starts as all zero bytes, the same state MoveTo leaves behind, so the destructor can
  // clear it whether or not the content has moved on.
  TLooseCell() { std::memset(static_cast<void*>(&FCell), 0, sizeof FCell); }
  ~TLooseCell() { FCell.Clear(); }
  // Not copyable: two loose cells with the same bytes would both release the same content.
  TLooseCell(const TLooseCell&) = delete;
  TLooseCell& operator=(const TLooseCell&) = delete;

  TJsonDataValue& Cell() { return FCell; }
  // Clears Target and moves the content there.
  void MoveTo(TJsonDataValue* Target) {
    // Without this test, moving a cell onto itself would clear the content it is meant to keep.
    if (Target == &FCell) return;
    Target->Clear();
    // The bytes change place without a deep copy. Target must be cleared before, or its old
    // content would be lost unreleased, and the source zeroed after, so that the content has one
    // owner.
    std::memcpy(static_cast<void*>(Target), &FCell, sizeof FCell);
    std::memset(static_cast<void*>(&FCell), 0, sizeof FCell);
  }

private:
  TJsonDataValue FCell;
};

}  // namespace

// --- The handle ------------------------------------------------------------------------

TJsonDataValueHelper::TJsonDataValueHelper(const Variant& Value) {
  // Clears all eight bytes, because the int and bool members fill only part of the slot and
  // StoreDetached later passes on the whole of it.
  FLongValue = 0;
  TLooseCell cell;
  // A temporary cell does the mapping from variant to kind, so handles and cells agree on it. Its
  // content is copied out below, as the cell is released on return.
  cell.Cell().SetVariantValue(Value);
  const TJsonDataValue& c = cell.Cell();
  FTyp = c.Typ();
  switch (FTyp) {
    case jdtString:
      FValue = c.StringView();
      break;
    case jdtInt:
      FIntValue = c.GetIntValue();
      break;
    case jdtLong:
      FLongValue = c.GetLongValue();
      break;
    case jdtULong:
      FULongValue = c.GetULongValue();
      break;
    // Both kinds keep a double in the slot; FTyp alone tells them apart.
    case jdtFloat:
    case jdtDateTime:
      FFloatValue = c.GetFloatValue();
      break;
    case jdtBool:
      FBoolValue = c.GetBoolValue();
      break;
    default:
      FObj = nullptr;
      break;  // null
  }
}

TJsonDataValueHelper TJsonDataValueHelper::FromDateTime(TDateTime Value) {
  TJsonDataValueHelper handle(Value);
  // The constructor has stored the number as a float; changing the kind is enough, since
  // date-times use the same double slot.
  handle.FTyp = jdtDateTime;
  return handle;
}

TJsonDataValueHelper TJsonDataValueHelper::FromUtcDateTime(TDateTime Value) {
  TJsonDataValueHelper handle(Value);
  handle.FTyp = jdtUtcDateTime;
  return handle;
}

TJsonDataValueHelper TJsonDataValueHelper::Bound(TJsonDataValue* Item) {
  TJsonDataValueHelper handle;
  // The handle borrows the cell and does not keep it alive. It must not be used after the cell is
  // released or moved, for instance when its container grows.
  handle.FIntern = Item;
  return handle;
}

TJsonDataValueHelper TJsonDataValueHelper::Pending(TJsonObject* NameResolver, std::string_view Name) {
  TJsonDataValueHelper handle;
  handle.FNameResolver = NameResolver;
  // The name is copied into the handle, so the caller's text may go away; the object itself must
  // outlive the handle.
  handle.FName = Name;
  return handle;
}

// The cell is asked first because FTyp describes detached values only and stays jdtNone in a bound
// handle.
TJsonDataType TJsonDataValueHelper::Typ() const { return FIntern ? FIntern->Typ() : IsPending() ? jdtNone : FTyp; }

bool TJsonDataValueHelper::IsNull() const {
  if (FIntern) return FIntern->IsNull();
  if (IsPending()) return true;
  return FTyp == jdtNone || (FTyp == jdtObject && FObj == nullptr);
}

// Turns a pending handle into a bound one and leaves the other two states alone. It is const, with
// mutable members, so that reading a container can create the member. Copies of a pending handle
// resolve separately, but RequireItem leads them to the same name.
void TJsonDataValueHelper::ResolveName() const {
  if (FIntern || !FNameResolver) return;
  FIntern = FNameResolver->RequireItem(FName);
  // Cleared only after the lookup has succeeded; if RequireItem throws, the handle is still
  // pending.
  FNameResolver = nullptr;
}

namespace {

// Stores a detached scalar handle's slot into a cleared cell.
void StoreScalar(TJsonDataValue& cell, TJsonDataType typ, int64_t slot) {
  double asDouble;
  // Copies the bits instead of converting the number: for the floating kinds the slot holds a
  // double's bytes, not an integer.
  std::memcpy(&asDouble, &slot, sizeof asDouble);
  switch (typ) {
    case jdtInt:
      // The int lies in the low 32 bits of the slot on a little-endian machine, so the cast
      // recovers it with its sign.
      cell.SetIntValue(static_cast<int32_t>(slot));
      break;
    case jdtLong:
      cell.SetLongValue(slot);
      break;
    case jdtULong:
      cell.SetULongValue(static_cast<uint64_t>(slot));
      break;
    case jdtFloat:
      cell.SetFloatValue(asDouble);
      break;
    case jdtDateTime:
      cell.SetDateTimeValue(asDouble);
      break;
    case jdtUtcDateTime:
      cell.SetUtcDateTimeValue(asDouble);
      break;
    case jdtBool:
      // Only the lowest byte belongs to the bool.
      cell.SetBoolValue((slot & 0xFF) != 0);
      break;
    default:
      break;
  }
}

}  // namespace

void TJsonDataValueHelper::StoreDetached(TJsonDataValue& Cell) const {
  switch (FTyp) {
    case jdtNone:
      Cell.Clear();
      break;
    case jdtString:
      Cell.SetValue(FValue);
      break;
    case jdtArray:
      // The container itself goes to the cell, not a copy. Storing the same detached handle in a
      // second cell would give one container two owners.
      Cell.SetArrayValue(static_cast<TJsonArray*>(FObj));
      break;
    case jdtObject:
      Cell.SetObjectValue(static_cast<TJsonObject*>(FObj));
      break;
    default:
      StoreScalar(Cell, FTyp, FLongValue);
      break;
  }
}

// Detached strings, empty kinds and containers follow their own rules; the
// other detached kinds read like a cell of their kind.
template <class T, class CellRead, class TextRead>
T TJsonDataValueHelper::Read(CellRead cellRead, TextRead textRead, T Default) const {
  // Chooses the reader by state: a bound handle uses the cell's conversion, a pending one gives
  // the default without creating its member, and a detached one goes by its kind.
  if (FIntern) return cellRead(*FIntern);
  if (IsPending()) return Default;
  switch (FTyp) {
    case jdtNone:
    case jdtArray:
    case jdtObject:
      return Default;
    case jdtString:
      return textRead(FValue);
    default: {
      // Lends the scalar to a temporary cell to reuse the cell's conversions. Containers have
      // already returned above, so releasing this cell cannot destroy an object of the caller's.
      TLooseCell scalar;
      StoreDetached(scalar.Cell());
      return cellRead(scalar.Cell());
    }
  }
}

std::string TJsonDataValueHelper::AsString() const {
  return Read<std::string>([](const TJsonDataValue& c) { return c.GetValue(); },
                           [](const std::string& text) { return text; }, std::string());
}

// Detached text that is not an integer gives 0 through StrToIntDef; a bound cell applies its own
// conversion, which may treat the same text differently.
int32_t TJsonDataValueHelper::AsInt() const {
  return Read<int32_t>([](const TJsonDataValue& c) { return c.GetIntValue(); },
                       [](const std::string& text) { return StrToIntDef(text, 0); }, 0);
}

int64_t TJsonDataValueHelper::AsLong() const {
  return Read<int64_t>([](const TJsonDataValue& c) { return c.GetLongValue(); },
                       [](const std::string& text) { return StrToInt64Def(text, 0); }, 0);
}

uint64_t TJsonDataValueHelper::AsULong() const {
  return Read<uint64_t>([](const TJsonDataValue& c) { return c.GetULongValue(); },
                        [](const std::string& text) { return json_detail::TextToUInt64Def(text, 0); }, 0);
}

double TJsonDataValueHelper::AsFloat() const {
  // Unlike the integer readers, the text reader here passes no fallback value for text that is not
  // a number.
  return Read<double>([](const TJsonDataValue& c) { return c.GetFloatValue(); },
                      [](const std::string& text) { return StrToFloat(text, JSONFormatSettings()); }, 0);
}

TDateTime TJsonDataValueHelper::AsDateTime() const {
  // Detached text is converted to local time, so a text ending in Z reads as local wall-clock
  // time.
  return Read<TDateTime>([](const TJsonDataValue& c) { return c.GetDateTimeValue(); },
                         [](const std::string& text) { return JSONToDateTime(text, true); }, 0);
}

bool TJsonDataValueHelper::AsBool() const {
  // Detached text must match "true" exactly; "True" and "1" read as false.
  return Read<bool>([](const TJsonDataValue& c) { return c.GetBoolValue(); },
                    [](const std::string& text) { return text == "true"; }, false);
}

Variant TJsonDataValueHelper::AsVariant() const {
  if (FIntern) return FIntern->GetVariantValue();
  // Reading a missing member as a variant does not add it to the object.
  if (IsPending()) return Unassigned();
  if (FTyp == jdtArray || FTyp == jdtObject) {
    // Probed with a container of the probe's own: the detached one stays
    // the caller's.
    TLooseCell probe;
    if (FTyp == jdtArray)
      probe.Cell().SetArrayValue(new TJsonArray);
    else
      probe.Cell().SetObjectValue(FObj ? new TJsonObject : nullptr);
    return probe.Cell().GetVariantValue();
  }
  // The remaining detached kinds, strings included, are turned into a variant by the cell's own
  // mapping.
  TLooseCell scalar;
  StoreDetached(scalar.Cell());
  return scalar.Cell().GetVariantValue();
}

// Can change the document although it is const: a pending name is added to its object and an empty
// cell becomes an array. A detached handle of another kind gives nullptr.
TJsonArray* TJsonDataValueHelper::AsArray() const {
  ResolveName();
  if (!FIntern) return FTyp == jdtArray ? static_cast<TJsonArray*>(FObj) : nullptr;
  if (FIntern->Typ() == jdtNone) {
    // The unique_ptr holds the new array until the cell has taken it, so nothing leaks if storing
    // throws. After that the cell is the owner and the returned pointer is only borrowed.
    auto child = std::make_unique<TJsonArray>();
    FIntern->SetArrayValue(child.get());
    return child.release();
  }
  return FIntern->GetArrayValue();
}

TJsonObject* TJsonDataValueHelper::AsObject() const {
  ResolveName();
  if (!FIntern) return FTyp == jdtObject ? static_cast<TJsonObject*>(FObj) : nullptr;
  // Only a cell of kind jdtNone gets a new object. A cell of object kind, even without an object,
  // goes to GetObjectValue below.
  if (FIntern->Typ() == jdtNone) {
    auto child = std::make_unique<TJsonObject>();
    FIntern->SetObjectValue(child.get());
    return child.release();
  }
  return FIntern->GetObjectValue();
}

void TJsonDataValueHelper::SetValue(std::string_view S) {
  ResolveName();
  if (FIntern) {
    FIntern->SetValue(S);
    return;
  }
  FValue = S;
  FTyp = jdtString;
  // Overwrites any container pointer without freeing it, since a detached handle does not own its
  // container.
  FLongValue = 0;
}

void TJsonDataValueHelper::CopyInto(TJsonDataValue& Cell) const {
  // Must come before the test of FIntern. As a side effect, using a pending handle as a source
  // adds its member to the object it names.
  ResolveName();
  if (FIntern)
    Cell.InternAssign(*FIntern);
  else
    StoreDetached(Cell);
}

void TJsonDataValueHelper::SetInternValue(TJsonDataValue* Item, const TJsonDataValueHelper& Value) {
  // Copied aside first: the source may live inside the target's subtree.
  TLooseCell copy;
  // In a case like a = a.b, clearing a first would destroy b before it was read.
  Value.CopyInto(copy.Cell());
  copy.MoveTo(Item);
}

// --- Containers through handles ---------------------------------------------------------

TJsonDataValueHelper TJsonArray::Values(int32_t Index) const { return TJsonDataValueHelper::Bound(Items(Index)); }

void TJsonArray::SetValues(int32_t Index, const TJsonDataValueHelper& Value) {
  TLooseCell copy;
  Value.CopyInto(copy.Cell());
  // The target is looked up after the copy, so its pointer is fresh when the content moves in. If
  // the lookup throws, the loose cell releases the copy.
  copy.MoveTo(Items(Index));
}

TJsonDataValueHelper TJsonObject::Values(std::string_view Name) {
  // A missing name gives a pending handle and leaves the object unchanged, so merely reading a
  // name adds nothing.
  if (TJsonDataValue* item = FindItem(Name)) return TJsonDataValueHelper::Bound(item);
  return TJsonDataValueHelper::Pending(this, Name);
}

void TJsonObject::SetValues(std::string_view Name, const TJsonDataValueHelper& Value) {
  // The member is looked up after the copy: appending it may move the cells.
  TLooseCell copy;
  Value.CopyInto(copy.Cell());
  copy.MoveTo(RequireItem(Name));
}

// --- Paths -----------------------------------------------------------------------------------

namespace {

// The message shows the path up to the place where reading stopped: "a..b" is reported as "a..".
// An end past the text is harmless, because substr cuts it to the length.
[[noreturn]] void InvalidPath(std::string_view path, size_t end) {
  throw EJsonPathException(Format(SJsonInvalidPath, {path.substr(0, end)}));
}

[[noreturn]] void NullInPath(std::string_view path, size_t end) {
  throw EJsonPathException(Format(SJsonPathContainsNullValue, {path.substr(0, end)}));
}

}  // namespace

// Walks the path one name at a time, with current as the object that the next name is looked up
// in. For "a.b[2].c" it goes to object a, array b and element 2, then returns the handle for c.
// Every step before the last needs an object or array; the last name may be missing.
TJsonDataValueHelper TJsonObject::Path(std::string_view NamePath) {
  // The handle is detached and refers to this object without owning it.
  if (NamePath.empty()) return TJsonDataValueHelper(this);
  TJsonObject* current = this;
  size_t p = 0;
  size_t previousNameEnd = 0;
  const size_t n = NamePath.size();
  for (;;) {
    const size_t start = p;
    while (p < n && NamePath[p] != '.' && NamePath[p] != '[') ++p;
    const std::string_view name = NamePath.substr(start, p - start);
    if (name.empty()) InvalidPath(NamePath, p + 1);
    if (p == n) {
      // A null just before the last name reads as an empty handle instead of raising. With a null,
      // "a.b" gives none, while "a.b.c" raises and reports "a".
      if (!current) return TJsonDataValueHelper();
      // A missing last member comes back pending, which lets SetPath create it.
      return current->Values(name);
    }
    if (!current) NullInPath(NamePath, previousNameEnd);
    TJsonDataValue* item = current->FindItem(name);
    if (NamePath[p] == '.') {
      current = item ? item->GetObjectValue() : current->GetObject(name);
      // Marks the end of the name without the dot, so that a later null error names exactly the
      // part that was null.
      previousNameEnd = p;
      ++p;
      continue;
    }
    // "[" index "]"
    TJsonArray* array;
    if (!item)
      array = current->GetArray(name);
    else
      array = TJsonDataValueHelper::Bound(item).AsArray();
    ++p;
    uint64_t index = 0;
    // Once the index exceeds INT32_MAX, further digits are skipped without being added. The 64-bit
    // number therefore cannot wrap round to a small index and fails the count test below.
    for (; p < n && NamePath[p] >= '0' && NamePath[p] <= '9'; ++p)
      if (index <= INT32_MAX) index = index * 10 + static_cast<uint64_t>(NamePath[p] - '0');
    if (p >= n || NamePath[p] != ']') InvalidPath(NamePath, p + 1);
    ++p;
    // A null array counts as empty, so it raises the index error below before it could be
    // dereferenced.
    const int32_t count = array ? array->Count() : 0;
    if (index >= static_cast<uint64_t>(count))
      throw EJsonPathException(Format(SJsonPathIndexError, {count, NamePath.substr(0, p)}));
    TJsonDataValue* element = array->Items(static_cast<int32_t>(index));
    if (p == n) return TJsonDataValueHelper::Bound(element);
    previousNameEnd = p;
    if (NamePath[p] == '.') {
      // This may be null; the next round then returns an empty handle or raises, depending on
      // whether another name follows.
      current = element->GetObjectValue();
      ++p;
    }
  }
}

void TJsonObject::SetPath(std::string_view NamePath, const TJsonDataValueHelper& Value) {
  TLooseCell copy;
  // Copied before the path is walked, since walking and resolving can add members and move cells,
  // and the value may come from the part being replaced.
  Value.CopyInto(copy.Cell());
  const TJsonDataValueHelper target = Path(NamePath);
  // Adds the last member if it is missing. Setting "a.b" to 5 gets a pending b from Path, appends
  // it here and then moves the 5 into its cell.
  target.ResolveName();
  // A path ending inside a null element, or the object itself, has no cell.
  if (!target.Intern()) NullInPath(NamePath, NamePath.size());
  copy.MoveTo(target.Intern());
}

}  // namespace quil
