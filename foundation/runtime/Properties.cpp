/*
 * Describes property types, keeps the process-wide table of published classes, and reads and
 * writes object properties through it. Registration fills the table and advances a counter; name
 * lookups keep their results together with the counter's value and look again when it has moved
 * on. An access by name goes from the object's dynamic type to its class info, then to the
 * property, then through its getter or setter, with names turned into ordinals or bit masks and
 * back. Parents are held as names and resolved in the table on each walk, so a parent may register
 * after its descendants.
 */
#include "foundation/runtime/Properties.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>

#include "foundation/runtime/Format.h"

namespace quil {

// --- Types -----------------------------------------------------------------------

namespace {

// Each call makes a separate description, even for the same name. Aliases are keyed by the address
// of the description, so they must be added to the very instance the properties use.
PTypeInfo MakeType(TTypeKind kind, std::string name) {
  auto type = std::make_shared<TTypeInfo>();
  type->Kind = kind;
  type->Name = std::move(name);
  return type;
}

}  // namespace

PTypeInfo IntegerType(std::string name) { return MakeType(tkInteger, std::move(name)); }
PTypeInfo Int64Type(std::string name) { return MakeType(tkInt64, std::move(name)); }
PTypeInfo CharType() { return MakeType(tkChar, "Char"); }
PTypeInfo WideCharType() { return MakeType(tkWChar, "WideChar"); }

PTypeInfo BooleanType(std::string name) {
  auto type = std::make_shared<TTypeInfo>();
  type->Kind = tkEnumeration;
  type->Name = std::move(name);
  // The index is the ordinal, so this order makes "False" 0 and "True" 1.
  type->Names = {"False", "True"};
  type->IsBoolean = true;
  return type;
}

PTypeInfo FloatType(TFloatKind kind, std::string name) {
  auto type = std::make_shared<TTypeInfo>();
  type->Kind = tkFloat;
  type->Name = std::move(name);
  type->FloatKind = kind;
  return type;
}

PTypeInfo DoubleType() { return FloatType(fkDouble, "Double"); }
PTypeInfo CurrencyType() { return FloatType(fkCurrency, "Currency"); }
PTypeInfo DateType() { return FloatType(fkDate, "TDate"); }
PTypeInfo TimeType() { return FloatType(fkTime, "TTime"); }
PTypeInfo DateTimeType() { return FloatType(fkDateTime, "TDateTime"); }
PTypeInfo StringType(std::string name) { return MakeType(tkUString, std::move(name)); }

PTypeInfo EnumType(std::string name, std::vector<std::string> names) {
  auto type = std::make_shared<TTypeInfo>();
  type->Kind = tkEnumeration;
  type->Name = std::move(name);
  type->Names = std::move(names);
  return type;
}

PTypeInfo SetType(std::string name, std::vector<std::string> names) {
  auto type = std::make_shared<TTypeInfo>();
  type->Kind = tkSet;
  type->Name = std::move(name);
  type->Names = std::move(names);
  return type;
}

PTypeInfo ClassType(std::string className) { return MakeType(tkClass, std::move(className)); }
PTypeInfo VariantType() { return MakeType(tkVariant, "Variant"); }
PTypeInfo MethodType(std::string name) { return MakeType(tkMethod, std::move(name)); }
PTypeInfo OtherType(TTypeKind kind, std::string name) { return MakeType(kind, std::move(name)); }

std::string GetEnumName(const TTypeInfo& type, int value) {
  return value >= 0 && value < static_cast<int>(type.Names.size()) ? type.Names[value] : std::string();
}

namespace {

struct EnumAliases {
  std::mutex Lock;
  // By type; each type's older names with the member they find. The type
  // is held so that its address stays its own.
  std::map<const TTypeInfo*, std::pair<PTypeInfo, std::vector<std::pair<std::string, int>>>> ByType;
};

EnumAliases& TheEnumAliases() {
  static EnumAliases* aliases = new EnumAliases;
  return *aliases;
}

}  // namespace

int GetEnumValue(const TTypeInfo& type, std::string_view name) {
  // The type's own names are tried first and without the lock, so an alias cannot hide a member's
  // name. Both searches ignore surrounding blanks and letter case.
  const std::string trimmed = Trim(name);
  for (size_t i = 0; i < type.Names.size(); ++i)
    if (SameText(type.Names[i], trimmed)) return static_cast<int>(i);
  EnumAliases& aliases = TheEnumAliases();
  std::lock_guard lock(aliases.Lock);
  if (const auto it = aliases.ByType.find(&type); it != aliases.ByType.end())
    for (const auto& [alias, value] : it->second.second)
      if (SameText(alias, trimmed)) return value;
  return -1;
}

void AddEnumElementAliases(const PTypeInfo& type, const std::vector<std::string>& names, int firstValue) {
  if (!type) return;
  EnumAliases& aliases = TheEnumAliases();
  std::lock_guard lock(aliases.Lock);
  // Creates the entry on first use and appends to it afterwards. With firstValue 2, the names
  // {"a", "b"} find 2 and 3. If an alias is added twice, the earlier one is found, because the
  // search runs from the front.
  auto& entry = aliases.ByType[type.get()];
  entry.first = type;
  for (size_t i = 0; i < names.size(); ++i) entry.second.emplace_back(names[i], firstValue + static_cast<int>(i));
}

void RemoveEnumElementAliases(const PTypeInfo& type) {
  if (!type) return;
  EnumAliases& aliases = TheEnumAliases();
  std::lock_guard lock(aliases.Lock);
  aliases.ByType.erase(type.get());
}

std::string SetToString(const TTypeInfo& type, uint64_t value, bool brackets) {
  std::string text;
  // The mask has 64 bits, and shifting by 64 or more would be undefined, so later names are not
  // reached. With the names a, b, c the value 5 (bits 0 and 2) gives "a,c".
  for (size_t bit = 0; bit < type.Names.size() && bit < 64; ++bit) {
    if (!(value & (uint64_t{1} << bit))) continue;
    if (!text.empty()) text += ',';
    text += type.Names[bit];
  }
  return brackets ? "[" + text + "]" : text;
}

uint64_t StringToSet(const TTypeInfo& type, std::string_view text) {
  std::string body = Trim(text);
  if (!body.empty() && body.front() == '[') body.erase(0, 1);
  if (!body.empty() && body.back() == ']') body.pop_back();
  uint64_t result = 0;
  size_t start = 0;
  // The last part has no comma, so the end of the text stands in for one and start then passes
  // size(), which ends the loop. For "[a, c]" the body is "a, c": the first comma is at 1, the
  // next start is 2, then 5. With members a, b, c the result is 1 | 4 = 5. Empty parts are
  // skipped, so "" and "[]" both give 0.
  while (start <= body.size()) {
    size_t comma = body.find(',', start);
    if (comma == std::string::npos) comma = body.size();
    const std::string name = Trim(std::string_view(body).substr(start, comma - start));
    if (!name.empty()) {
      const int bit = GetEnumValue(type, name);
      // Aliases count here as well, since the lookup is the one enumerations use. A member at
      // position 64 or later has no bit in the mask and is refused like an unknown name.
      if (bit < 0 || bit >= 64) throw EPropertyConvertError(Format(SInvalidPropertyElement, {name}));
      result |= uint64_t{1} << bit;
    }
    start = comma + 1;
  }
  return result;
}

// --- The registry -------------------------------------------------------------------

namespace {

struct Registry {
  // Recursive because ClassInfoOf and GetPropInfo walk up the parents while holding it, and each
  // step calls FindClassInfo, which locks it again. A plain mutex would deadlock there.
  std::recursive_mutex Lock;
  // Entries are not erased, and the unique_ptr keeps each TClassInfo at a fixed address, so the
  // raw pointers in the other two containers and in callers' hands stay valid.
  std::map<std::string, std::unique_ptr<TClassInfo>> Classes;  // by upper-case name
  std::vector<const TClassInfo*> InOrder;
  // Also holds nullptr for types that have no published ancestor, so that the search is not
  // repeated for them.
  std::unordered_map<std::type_index, const TClassInfo*> ByType;  // resolved dynamic types
};

// Never destroyed: classes register from static initialisers of any unit.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Counts the registrations of classes and properties: a class's index of
// names made before the last one may miss a property or an ancestor.
std::atomic<uint64_t> Registrations{1};

int Depth(const TClassInfo& info) {
  int depth = 0;
  // Parents are plain names and could form a circle; the limit ends the walk in that case. The
  // other walks up the ancestors have the same limit.
  for (const TClassInfo* p = info.Parent(); p && depth < 1000; p = p->Parent()) ++depth;
  return depth;
}

}  // namespace

TClassInfo::TClassInfo(std::string className, std::string parentName, std::type_index type,
                       std::function<bool(const TObject&)> isInstance)
    : FClassName(std::move(className)),
      FParentName(std::move(parentName)),
      FType(type),
      FIsInstance(std::move(isInstance)) {}

const TClassInfo* TClassInfo::Parent() const { return FParentName.empty() ? nullptr : FindClassInfo(FParentName); }

// The class itself counts, so a class inherits from its own name. An ancestor that is named but
// not registered ends the walk, and the names above it are not found.
bool TClassInfo::InheritsFrom(std::string_view className) const {
  int guard = 0;
  for (const TClassInfo* c = this; c && guard < 1000; c = c->Parent(), ++guard)
    if (SameText(c->ClassName(), className)) return true;
  return false;
}

// The factory's raw pointer is passed on as it is; the factory PublishedClass installs by default
// makes the object with new, so the caller has to delete it.
TObject* TClassInfo::CreateInstance() const {
  if (!FFactory) throw EPropertyError(Format(SCannotCreateClass, {FClassName}));
  return FFactory();
}

// Names SameText finds equal AnsiSameText finds equal too, so they hash
// alike.
size_t TClassInfo::TNameHash::operator()(std::string_view name) const noexcept { return AnsiTextHash(name); }

// Looks only at the class's own properties, so redeclaring an inherited name makes a new entry
// here. A name already declared gives back the same TPropInfo for the builder to overwrite. Its
// address does not change, so kept lookups stay right and the counter need not advance.
TPropInfo& TClassInfo::AddProperty(std::string name) {
  for (auto& prop : FProperties)
    if (SameText(prop->Name, name)) return *prop;
  auto prop = std::make_unique<TPropInfo>();
  prop->Name = std::move(name);
  prop->Owner = this;
  FProperties.push_back(std::move(prop));
  Registrations.fetch_add(1, std::memory_order_relaxed);
  return *FProperties.back();
}

TClassInfo& RegisterPublishedClass(std::string className, std::string parentName, std::type_index type,
                                   std::function<bool(const TObject&)> isInstance) {
  if (className.empty()) throw EPropertyError("A published class needs a name");
  Registry& r = TheRegistry();
  std::lock_guard lock(r.Lock);
  // The key is made before className is moved from below.
  auto& slot = r.Classes[UpperCase(className)];
  if (!slot) {
    slot = std::make_unique<TClassInfo>(std::move(className), std::move(parentName), type, std::move(isInstance));
    r.InOrder.push_back(slot.get());
  } else {
    // A name stays tied to the C++ type that first took it. Registering again with the same type
    // replaces only the parent name here; properties, factory and instance test stay.
    if (slot->FType != type) throw EPropertyError("Class " + className + " is already published by another type");
    slot->FParentName = std::move(parentName);
  }
  // A new class may be a nearer ancestor of a type already resolved, and a changed parent alters
  // depths, so every resolved type must be looked up afresh.
  r.ByType.clear();
  Registrations.fetch_add(1, std::memory_order_relaxed);
  return *slot;
}

const TClassInfo* FindClassInfo(std::string_view className) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.Lock);
  const auto it = r.Classes.find(UpperCase(className));
  return it == r.Classes.end() ? nullptr : it->second.get();
}

const TClassInfo* ClassInfoOf(const TObject& object) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.Lock);
  const std::type_index type = typeid(object);
  if (const auto it = r.ByType.find(type); it != r.ByType.end()) return it->second;
  // Unregistered descendants take their nearest published ancestor.
  const TClassInfo* best = nullptr;
  int bestDepth = -1;
  for (const TClassInfo* info : r.InOrder) {
    // An exact match ends the search at once, whatever depth was found before.
    if (info->Type() == type) {
      best = info;
      break;
    }
    // Of the classes the object is an instance of, the one with the longest parent chain wins. If
    // B names A as its parent and an unpublished C derives from B, a C object matches A at depth 0
    // and B at depth 1, and takes B. On equal depth the class registered first stays.
    if (!info->IsInstance(object)) continue;
    const int depth = Depth(*info);
    if (depth > bestDepth) {
      best = info;
      bestDepth = depth;
    }
  }
  r.ByType.emplace(type, best);
  return best;
}

std::vector<const TPropInfo*> GetPropList(const TClassInfo& info) {
  std::vector<const TClassInfo*> chain;
  // Collected from the class upwards and then walked backwards, so the properties of the root come
  // first.
  for (const TClassInfo* c = &info; c && chain.size() < 1000; c = c->Parent()) chain.push_back(c);
  std::vector<const TPropInfo*> list;
  for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
    for (const auto& prop : (*c)->OwnProperties()) {
      auto same =
          std::find_if(list.begin(), list.end(), [&](const TPropInfo* p) { return SameText(p->Name, prop->Name); });
      // A redeclared property keeps the inherited position. If the parent has Left and Top and the
      // class declares Top and Width, the list is Left, the class's own Top, Width.
      if (same != list.end())
        *same = prop.get();
      else
        list.push_back(prop.get());
    }
  }
  return list;
}

std::vector<const TPropInfo*> GetPropList(const TObject& object) {
  const TClassInfo* info = ClassInfoOf(object);
  return info ? GetPropList(*info) : std::vector<const TPropInfo*>{};
}

namespace {

// A property this thread found lately, while no class or property has been
// registered since: readers apply the same few names to thousands of
// objects of a few classes, and find them again without the registry's
// lock. Classes and properties, once registered, are never freed.
struct TFoundProperty {
  const TClassInfo* Info = nullptr;
  uint64_t Generation = 0;
  std::string Name;
  const TPropInfo* Prop = nullptr;
};

constexpr size_t kFoundProperties = 64;

// The hash only picks a slot and proves nothing: "Left" and "Loot" share length, first and last
// letter, and so share a slot for the same class. The caller must therefore compare class,
// generation and name, and a newer lookup simply overwrites the older one. Each thread has its own
// array, so no lock is needed.
TFoundProperty& FoundProperty(const TClassInfo& info, std::string_view name) {
  thread_local std::array<TFoundProperty, kFoundProperties> found;
  size_t slot = (reinterpret_cast<uintptr_t>(&info) >> 4) * 31 + name.size();
  if (!name.empty())
    slot = slot * 31 + static_cast<unsigned char>(name.front()) * 7 + static_cast<unsigned char>(name.back());
  return found[slot % kFoundProperties];
}

}  // namespace

const TPropInfo* GetPropInfo(const TClassInfo& info, std::string_view name) {
  TFoundProperty& kept = FoundProperty(info, name);
  // A fresh slot cannot match, since its Info is nullptr. The name is compared by exact spelling;
  // another casing goes on to the index below, which ignores case. A kept nullptr is a valid
  // answer too: the class is known to lack that name.
  if (kept.Info == &info && kept.Generation == Registrations.load(std::memory_order_acquire) && kept.Name == name)
    return kept.Prop;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.Lock);
  const uint64_t generation = Registrations.load(std::memory_order_relaxed);
  // The index starts at generation 0 and the counter at 1, so the first lookup builds it. Checking
  // and rebuilding happen under the registry's lock because all threads share the index.
  if (info.FByNameGeneration != generation) {
    // From the class up its ancestors: the first declaration of a name met
    // is the one found.
    info.FByName.clear();
    int guard = 0;
    for (const TClassInfo* c = &info; c && guard < 1000; c = c->Parent(), ++guard)
      for (const auto& prop : c->OwnProperties()) info.FByName.emplace(prop->Name, prop.get());
    info.FByNameGeneration = generation;
  }
  const auto found = info.FByName.find(name);
  const TPropInfo* prop = found == info.FByName.end() ? nullptr : found->second;
  kept.Info = &info;
  kept.Generation = generation;
  // Copied, because the caller's view may not outlive this call while the slot does.
  kept.Name.assign(name);
  kept.Prop = prop;
  return prop;
}

// An unknown class and an unknown property both give nullptr.
const TPropInfo* GetPropInfo(std::string_view className, std::string_view name) {
  const TClassInfo* info = FindClassInfo(className);
  return info ? GetPropInfo(*info, name) : nullptr;
}

const TPropInfo* GetPropInfo(const TObject& object, std::string_view name) {
  const TClassInfo* info = ClassInfoOf(object);
  return info ? GetPropInfo(*info, name) : nullptr;
}

bool IsPublishedProp(const TObject& object, std::string_view name) { return GetPropInfo(object, name) != nullptr; }

bool IsStoredProp(const TObject& object, const TPropInfo& prop) { return prop.IsStored(object); }

namespace {

// Turns a missing property into an exception, so the functions that take a name can use the result
// without a test.
const TPropInfo& FindProp(const TObject& object, std::string_view name) {
  const TPropInfo* prop = GetPropInfo(object, name);
  if (!prop) throw EPropertyError(Format(SUnknownProperty, {name}));
  return *prop;
}

// The kinds that are not passed as a Variant, neither read nor written. Events have their own way
// in through SetMethodProp.
bool IsAccessible(TTypeKind kind) {
  return kind != tkMethod && kind != tkUnknown && kind != tkArray && kind != tkRecord && kind != tkInterface &&
         kind != tkDynArray;
}

}  // namespace

// Raises for an unknown name, where IsPublishedProp answers false.
bool IsStoredProp(const TObject& object, std::string_view name) { return FindProp(object, name).IsStored(object); }

Variant GetPropValue(const TObject& object, const TPropInfo& prop, bool preferStrings) {
  const TTypeInfo& type = *prop.PropType;
  // Tested before the getter, so reading an event reports an invalid type and not a write-only
  // property.
  if (!IsAccessible(type.Kind)) throw EPropertyError(Format(SInvalidPropertyType, {type.Name}));
  if (!prop.Getter) throw EPropertyError(Format(SWriteOnlyProperty, {prop.Name}));
  Variant value = prop.Getter(object);
  switch (type.Kind) {
    case tkEnumeration:
      if (type.IsBoolean) return Variant(value.AsBoolean());
      // With the names {"Low", "High"} the value 1 reads as "High", or stays 1 without
      // preferStrings. An ordinal that has no name reads as an empty string.
      return preferStrings ? Variant(GetEnumName(type, value.AsInteger())) : value;
    case tkSet:
      return preferStrings ? Variant(SetToString(type, value.AsUInt64())) : value;
    case tkFloat:
      // Getters for plain double fields return a number; only the property's type tells that it is
      // a date, so the value is marked as one here.
      if (type.IsDateTime()) return Variant::FromDate(value.AsDateTime());
      return value;
    default:
      return value;
  }
}

Variant GetPropValue(const TObject& object, std::string_view name, bool preferStrings) {
  return GetPropValue(object, FindProp(object, name), preferStrings);
}

void SetPropValue(TObject& object, const TPropInfo& prop, const Variant& value) {
  const TTypeInfo& type = *prop.PropType;
  if (!IsAccessible(type.Kind)) throw EPropertyError(Format(SInvalidPropertyType, {type.Name}));
  if (!prop.Setter) throw EPropertyError(Format(SReadOnlyProperty, {prop.Name}));
  // Only text needs its names looked up. Ordinals and masks that come as numbers skip the member
  // check and go to the setter unchanged.
  const bool text = VarIsStr(value);
  if (type.Kind == tkEnumeration && !type.IsBoolean && text) {
    const int ordinal = GetEnumValue(type, value.RawText());
    if (ordinal < 0) throw EPropertyConvertError(Format(SInvalidPropertyElement, {value.RawText()}));
    prop.Setter(object, Variant(ordinal));
  } else if (type.Kind == tkEnumeration && type.IsBoolean) {
    // Boolean types leave the conversion to the variant, for text and numbers alike, and do not
    // search the member names.
    prop.Setter(object, Variant(value.AsBoolean()));
  } else if (type.Kind == tkSet && text) {
    // The whole text is converted before the setter runs, so an unknown name raises while the
    // object is still unchanged.
    prop.Setter(object, Variant(static_cast<unsigned long long>(StringToSet(type, value.RawText()))));
  } else if (type.IsDateTime() && text) {
    prop.Setter(object, Variant::FromDate(value.AsDateTime()));
  } else {
    // The setter does the remaining conversion: those built by PublishedClass use FromPropVariant,
    // which raises if an integer does not fit the field or an object is of the wrong class.
    prop.Setter(object, value);
  }
}

void SetPropValue(TObject& object, std::string_view name, const Variant& value) {
  SetPropValue(object, FindProp(object, name), value);
}

// Checks only that the property is an event that takes handlers; one published without a field or
// a store function reports read-only. Whether the handler has the right type is decided inside
// HandlerSetter, which alone knows the function type.
void SetMethodProp(TObject& object, const TPropInfo& prop, const std::any& handler) {
  if (prop.Kind() != tkMethod) throw EPropertyError(Format(SInvalidPropertyType, {prop.PropType->Name}));
  if (!prop.HandlerSetter) throw EPropertyError(Format(SReadOnlyProperty, {prop.Name}));
  prop.HandlerSetter(object, handler);
}

void SetMethodProp(TObject& object, std::string_view name, const std::any& handler) {
  SetMethodProp(object, FindProp(object, name), handler);
}

// Called by the handler setters that EventAs builds, when the std::any holds something other than
// the event's exact function type.
void RaiseInvalidHandler(std::string_view typeName) { throw EPropertyError(Format(SInvalidPropertyType, {typeName})); }

}  // namespace quil
