#pragma once
// Published properties: the one reflection registry of the system. A class
// publishes, under its runtime class name, an ordered list of typed, named
// properties with a getter, an optional setter, a "stored" rule and an
// optional default. Lookups see the inherited properties first (the parent
// is named, and resolved when asked, so registration order does not matter).
//
// Registration is one fluent statement, at static-init time or from a
// class's static function (registering again updates in place):
//
//   const bool TInvoiceRegistered = PublishedClass<TInvoice>("TInvoice", "TDocument")
//       .Property("Number", &TInvoice::FNumber)                      // a field: read-write
//       .Property("Total", &TInvoice::Total, &TInvoice::SetTotal)    // getter and setter
//       .Property("Issued", &TInvoice::FIssued).Type(DateTimeType())
//       .Property("Kind", &TInvoice::FKind).Default(0)               // enum: PublishedType(TKind)
//       .Property("Notes", &TInvoice::FNotes).Stored(&TInvoice::HasNotes)
//       .Event("OnChange", &TInvoice::FOnChange);                    // a handler field
//
// Value types map to kinds by their C++ type: bool -> Boolean enumeration,
// integers -> integer or Int64, char -> Char, char32_t -> WideChar, float,
// double, long double, Currency -> float, std::string -> string, Variant ->
// variant, pointers to objects -> class. A C++ enumeration takes
// the type returned by a function `PTypeInfo PublishedType(E)` found next to
// it; TDateTime fields and sets (integral bit masks) name their type with Type().
//
// A class that can be default-constructed gets a factory, so code that knows
// a class only by name (the script bindings) can create an instance of it;
// Factory() supplies or replaces it. An event property bound to a field of a
// std::function type takes a handler of exactly that type, or none to clear it.
#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Object.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/runtime/Variant.h"

namespace quil {

enum TTypeKind {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray,
  tkUString
};

enum TFloatKind { fkSingle, fkDouble, fkExtended, fkCurrency, fkDate, fkTime, fkDateTime };

inline constexpr std::string_view SUnknownProperty = "Property %s does not exist";
inline constexpr std::string_view SInvalidPropertyType = "Invalid property type: %s";
inline constexpr std::string_view SInvalidPropertyElement = "Invalid property element: %s";
inline constexpr std::string_view SReadOnlyProperty = "Property %s is read-only";
inline constexpr std::string_view SWriteOnlyProperty = "Property %s is write-only";
inline constexpr std::string_view SCannotCreateClass = "Cannot create an instance of %s";

struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  std::string Name;                 // "Integer", "Boolean", "TAlignment", "TDateTime", "string", "TFont"
  TFloatKind FloatKind = fkDouble;  // tkFloat only
  std::vector<std::string> Names;   // enumeration members by ordinal; set members by bit
  bool IsBoolean = false;           // Boolean, ByteBool, WordBool, LongBool

  bool IsDateTime() const { return Kind == tkFloat && FloatKind >= fkDate; }
  bool IsString() const { return Kind == tkString || Kind == tkLString || Kind == tkWString || Kind == tkUString; }
};
using PTypeInfo = std::shared_ptr<const TTypeInfo>;

PTypeInfo IntegerType(std::string name = "Integer");
PTypeInfo Int64Type(std::string name = "Int64");
PTypeInfo CharType();
PTypeInfo WideCharType();
// Members False and True.
PTypeInfo BooleanType(std::string name = "Boolean");
PTypeInfo FloatType(TFloatKind kind, std::string name);
PTypeInfo DoubleType();
PTypeInfo CurrencyType();
PTypeInfo DateType();
PTypeInfo TimeType();
PTypeInfo DateTimeType();
PTypeInfo StringType(std::string name = "string");
PTypeInfo EnumType(std::string name, std::vector<std::string> names);
PTypeInfo SetType(std::string name, std::vector<std::string> names);
PTypeInfo ClassType(std::string className);
PTypeInfo VariantType();
PTypeInfo MethodType(std::string name = "TNotifyEvent");
PTypeInfo OtherType(TTypeKind kind, std::string name);

// Member name by ordinal ('' outside the range) and ordinal by name (any
// case; -1 when unknown). A name the type lacks is looked up among the
// aliases registered for it.
std::string GetEnumName(const TTypeInfo& type, int value);
int GetEnumValue(const TTypeInfo& type, std::string_view name);
// Older names of an enumeration's members, so that text written with them
// still reads: names[i] finds the member firstValue + i. Names only add
// lookups; GetEnumName keeps the members' own names. Registering again adds
// to the aliases already there; removing drops all of the type's aliases.
void AddEnumElementAliases(const PTypeInfo& type, const std::vector<std::string>& names, int firstValue = 0);
void RemoveEnumElementAliases(const PTypeInfo& type);
// "a,b" (or "[a,b]") for the bits of the mask; bits without a member name
// are left out.
std::string SetToString(const TTypeInfo& type, uint64_t value, bool brackets = false);
// Names separated by commas, blanks around them and surrounding brackets
// allowed; an unknown name raises EPropertyConvertError.
uint64_t StringToSet(const TTypeInfo& type, std::string_view text);

class TClassInfo;

struct TPropInfo {
  std::string Name;
  PTypeInfo PropType;
  std::function<Variant(const TObject&)> Getter;         // empty: write-only
  std::function<void(TObject&, const Variant&)> Setter;  // empty: read-only
  bool Stored = true;
  std::function<bool(const TObject&)> StoredTest;  // when set, decides instead of Stored
  // Event properties only: stores a handler (an empty one clears it).
  std::function<void(TObject&, const std::any&)> HandlerSetter;
  bool HasDefault = false;
  Variant Default;
  const TClassInfo* Owner = nullptr;

  TTypeKind Kind() const { return PropType->Kind; }
  bool IsReadable() const { return static_cast<bool>(Getter); }
  bool IsWritable() const { return static_cast<bool>(Setter); }
  bool IsStored(const TObject& object) const { return StoredTest ? StoredTest(object) : Stored; }
};

class TClassInfo {
public:
  TClassInfo(std::string className, std::string parentName, std::type_index type,
             std::function<bool(const TObject&)> isInstance);

  const std::string& ClassName() const { return FClassName; }
  const std::string& ParentName() const { return FParentName; }
  // The registered parent class, nullptr when there is none (yet).
  const TClassInfo* Parent() const;
  bool InheritsFrom(std::string_view className) const;
  bool IsInstance(const TObject& object) const { return FIsInstance(object); }
  std::type_index Type() const { return FType; }
  // Properties declared by this class itself, in published order.
  const std::vector<std::unique_ptr<TPropInfo>>& OwnProperties() const { return FProperties; }

  // A new instance, for classes that have a factory; EPropertyError
  // "Cannot create an instance of <class>" otherwise.
  bool CanCreate() const { return static_cast<bool>(FFactory); }
  TObject* CreateInstance() const;

  // Used by the registration builder.
  TPropInfo& AddProperty(std::string name);
  void SetFactory(std::function<TObject*()> factory) { FFactory = std::move(factory); }

private:
  friend TClassInfo& RegisterPublishedClass(std::string, std::string, std::type_index,
                                            std::function<bool(const TObject&)>);
  friend const TPropInfo* GetPropInfo(const TClassInfo& info, std::string_view name);
  // Names compared as SameText compares them: ASCII letters in any case.
  struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept;
  };
  struct TNameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return SameText(a, b); }
  };
  std::string FClassName;
  std::string FParentName;
  std::type_index FType;
  std::function<bool(const TObject&)> FIsInstance;
  std::function<TObject*()> FFactory;
  std::vector<std::unique_ptr<TPropInfo>> FProperties;
  // Every property the class has, its own and its ancestors', by name, the
  // nearest declaration of a name first: reading a document looks names up
  // for every attribute. Made again when a class or a property registers
  // after it was made.
  mutable std::unordered_map<std::string, const TPropInfo*, TNameHash, TNameEqual> FByName;
  mutable uint64_t FByNameGeneration = 0;
};

// Registers a class (or answers the existing entry of that name, updated).
TClassInfo& RegisterPublishedClass(std::string className, std::string parentName, std::type_index type,
                                   std::function<bool(const TObject&)> isInstance);

// --- Lookup ---------------------------------------------------------------------

const TClassInfo* FindClassInfo(std::string_view className);  // any case
// The most derived registered class the object is an instance of.
const TClassInfo* ClassInfoOf(const TObject& object);

// Inherited properties first; a property redeclared by a descendant takes
// the place of the inherited one.
std::vector<const TPropInfo*> GetPropList(const TClassInfo& info);
std::vector<const TPropInfo*> GetPropList(const TObject& object);             // empty without class info
const TPropInfo* GetPropInfo(const TClassInfo& info, std::string_view name);  // any case; nullptr when absent
const TPropInfo* GetPropInfo(std::string_view className, std::string_view name);
const TPropInfo* GetPropInfo(const TObject& object, std::string_view name);
bool IsPublishedProp(const TObject& object, std::string_view name);
bool IsStoredProp(const TObject& object, const TPropInfo& prop);
bool IsStoredProp(const TObject& object, std::string_view name);

// Values. Enumerations and sets read as their names with preferStrings
// (Boolean types always as Boolean), else as ordinals and bit masks; date
// kinds read as date variants. Writes take names or ordinals alike. Unknown
// names raise EPropertyError "Property %s does not exist".
Variant GetPropValue(const TObject& object, const TPropInfo& prop, bool preferStrings = true);
Variant GetPropValue(const TObject& object, std::string_view name, bool preferStrings = true);
void SetPropValue(TObject& object, const TPropInfo& prop, const Variant& value);
void SetPropValue(TObject& object, std::string_view name, const Variant& value);
// Event properties: the handler must be of the property's function type;
// an empty one clears the event. EPropertyError for a property that is no
// event, or one that takes no handlers.
void SetMethodProp(TObject& object, const TPropInfo& prop, const std::any& handler);
void SetMethodProp(TObject& object, std::string_view name, const std::any& handler);
// "Invalid property type: <type>": a handler of another type than the event's.
[[noreturn]] void RaiseInvalidHandler(std::string_view typeName);

// --- Typed access ---------------------------------------------------------------

template <class E>
concept PublishedEnum = std::is_enum_v<E> && requires(E e) {
  { PublishedType(e) } -> std::convertible_to<PTypeInfo>;
};

template <class T>
PTypeInfo DefaultTypeOf() {
  if constexpr (std::is_same_v<T, bool>)
    return BooleanType();
  else if constexpr (std::is_same_v<T, char>)
    return CharType();
  else if constexpr (std::is_same_v<T, char32_t>)
    return WideCharType();
  else if constexpr (std::is_same_v<T, int64_t>)
    return Int64Type();
  else if constexpr (std::is_same_v<T, uint64_t>)
    return Int64Type("UInt64");
  else if constexpr (std::is_integral_v<T>)
    return IntegerType();
  else if constexpr (std::is_same_v<T, float>)
    return FloatType(fkSingle, "Single");
  else if constexpr (std::is_same_v<T, double>)
    return DoubleType();
  else if constexpr (std::is_same_v<T, long double>)
    return FloatType(fkExtended, "Extended");
  else if constexpr (std::is_same_v<T, Currency>)
    return CurrencyType();
  else if constexpr (std::is_same_v<T, std::string>)
    return StringType();
  else if constexpr (std::is_same_v<T, Variant>)
    return VariantType();
  else if constexpr (PublishedEnum<T>)
    return PublishedType(T{});
  else if constexpr (std::is_enum_v<T>)
    return EnumType({}, {});
  else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<LiveObject, std::remove_cv_t<std::remove_pointer_t<T>>>)
    return ClassType({});
  else
    static_assert(sizeof(T) == 0, "no published kind for this type");
}

// The variant type code of an integer type.
template <class T>
constexpr TVarType VarTypeOf() {
  constexpr bool s = std::is_signed_v<T>;
  if constexpr (sizeof(T) == 1)
    return s ? varShortInt : varByte;
  else if constexpr (sizeof(T) == 2)
    return s ? varSmallint : varWord;
  else if constexpr (sizeof(T) == 4)
    return s ? varInteger : varLongWord;
  else
    return s ? varInt64 : varUInt64;
}

template <class T>
Variant ToPropVariant(const T& value) {
  if constexpr (std::is_enum_v<T>)
    return Variant(static_cast<int>(value));
  else if constexpr (std::is_same_v<T, char32_t>)
    return Variant(CharToUtf8(value));
  else if constexpr (std::is_same_v<T, long double>)
    return Variant(static_cast<double>(value));
  else if constexpr (std::is_pointer_v<T>)
    return Variant::FromObject(value);
  else
    return Variant(value);
}

template <class T>
T FromPropVariant(const Variant& value) {
  if constexpr (std::is_same_v<T, Variant>)
    return value;
  else if constexpr (std::is_same_v<T, bool>)
    return value.AsBoolean();
  else if constexpr (std::is_same_v<T, char>) {
    const std::string text = value.AsString();
    return text.empty() ? '\0' : text[0];
  } else if constexpr (std::is_same_v<T, char32_t>)
    return CharAt(value.AsString(), 1);
  else if constexpr (std::is_same_v<T, uint64_t>)
    return value.AsUInt64();
  else if constexpr (std::is_integral_v<T>) {
    // Through the variant type of the same width, which checks the range.
    return static_cast<T>(VarAsType(value, VarTypeOf<T>()).RawInt());
  } else if constexpr (std::is_enum_v<T>)
    return static_cast<T>(value.AsInteger());
  else if constexpr (std::is_floating_point_v<T>)
    return static_cast<T>(value.AsDouble());
  else if constexpr (std::is_same_v<T, Currency>)
    return value.AsCurrency();
  else if constexpr (std::is_same_v<T, std::string>)
    return value.AsString();
  else if constexpr (std::is_pointer_v<T>) {
    LiveObject* object = value.AsObject();
    if (object == nullptr) return nullptr;
    if (auto* typed = dynamic_cast<T>(object)) return typed;
    throw EInvalidCast("Invalid class typecast");
  }
}

// The registration builder; every modifier applies to the last property added.
template <class C>
class PublishedClass {
  static_assert(std::is_base_of_v<TObject, C>, "published classes derive from TObject");

public:
  explicit PublishedClass(std::string className, std::string parentName = {})
      : FClass(RegisterPublishedClass(std::move(className), std::move(parentName), typeid(C), [](const TObject& o) {
          // Every object is a TObject: no cast to test.
          if constexpr (std::is_same_v<C, TObject>)
            return true;
          else
            return dynamic_cast<const C*>(&o) != nullptr;
        })) {
    if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
      FClass.SetFactory([]() -> TObject* { return new C(); });
  }

  // Supplies (or replaces) how an instance of the class is made.
  PublishedClass& Factory(std::function<TObject*()> factory) {
    FClass.SetFactory(std::move(factory));
    return *this;
  }

  // A data member is read-write; anything else is a read-only getter.
  template <class Get>
  PublishedClass& Property(std::string name, Get get) {
    if constexpr (std::is_member_object_pointer_v<Get>) {
      using T = ValueOf<Get>;
      return Add<T>(std::move(name), get, [get](C& object, T value) { std::invoke(get, object) = std::move(value); });
    } else {
      return Add<ValueOf<Get>>(std::move(name), get, nullptr);
    }
  }

  template <class Get, class Set>
  PublishedClass& Property(std::string name, Get get, Set set) {
    return Add<ValueOf<Get>>(std::move(name), get, set);
  }

  // A method (event) property: listed with its kind, never read or written.
  PublishedClass& Event(std::string name, std::string typeName = "TNotifyEvent") {
    FLast = &FClass.AddProperty(std::move(name));
    FLast->PropType = MethodType(std::move(typeName));
    FLast->Getter = nullptr;
    FLast->Setter = nullptr;
    FLast->HandlerSetter = nullptr;
    return *this;
  }

  // An event whose handler lives in a field of a std::function type.
  template <class F>
  PublishedClass& Event(std::string name, F C::*field, std::string typeName = "TNotifyEvent") {
    return EventAs<F>(std::move(name), std::move(typeName),
                      [field](C& object, F handler) { object.*field = std::move(handler); });
  }

  // An event whose handler of type F is stored by Store(object, handler),
  // an empty F clearing it: for a slot of another type the handler is
  // adapted to.
  template <class F, class Store>
  PublishedClass& EventAs(std::string name, std::string typeName, Store store) {
    Event(std::move(name), typeName);
    FLast->HandlerSetter = [store, typeName](TObject& o, const std::any& handler) {
      if (!handler.has_value()) {
        store(Cast(o), F());
      } else if (const F* typed = std::any_cast<F>(&handler)) {
        store(Cast(o), *typed);
      } else {
        RaiseInvalidHandler(typeName);
      }
    };
    return *this;
  }

  PublishedClass& Type(PTypeInfo type) {
    Last().PropType = std::move(type);
    return *this;
  }
  PublishedClass& Default(Variant value) {
    Last().HasDefault = true;
    Last().Default = std::move(value);
    return *this;
  }
  PublishedClass& Stored(bool stored) {
    Last().Stored = stored;
    Last().StoredTest = nullptr;
    return *this;
  }
  // A predicate on the object: a const member function or a callable.
  template <class Pred>
  PublishedClass& Stored(Pred pred) {
    Last().StoredTest = [pred](const TObject& o) { return static_cast<bool>(std::invoke(pred, Cast(o))); };
    return *this;
  }

  const TClassInfo& Info() const { return FClass; }
  // So the statement can initialise a static flag.
  operator bool() const { return true; }

private:
  template <class Get>
  using ValueOf = std::remove_cvref_t<std::invoke_result_t<Get, const C&>>;

  static const C& Cast(const TObject& o) { return dynamic_cast<const C&>(o); }
  static C& Cast(TObject& o) { return dynamic_cast<C&>(o); }

  template <class T, class Get, class Set>
  PublishedClass& Add(std::string name, Get get, Set set) {
    FLast = &FClass.AddProperty(std::move(name));
    FLast->PropType = DefaultTypeOf<T>();
    FLast->Getter = [get](const TObject& o) { return ToPropVariant<T>(std::invoke(get, Cast(o))); };
    if constexpr (std::is_null_pointer_v<Set>) {
      FLast->Setter = nullptr;
    } else {
      FLast->Setter = [set](TObject& o, const Variant& v) { std::invoke(set, Cast(o), FromPropVariant<T>(v)); };
    }
    FLast->Stored = true;
    FLast->StoredTest = nullptr;
    FLast->HasDefault = false;
    FLast->Default = Variant();
    return *this;
  }

  TPropInfo& Last() {
    if (!FLast) throw EPropertyError("No property to modify in class " + FClass.ClassName());
    return *FLast;
  }

  TClassInfo& FClass;
  TPropInfo* FLast = nullptr;
};

}  // namespace quil
