#pragma once
// The runtime's tagged value. A Variant holds one of: nothing (Empty), Null, a
// Boolean, an integer of one of the runtime's widths, a float, Currency, a
// TDateTime, UTF-8 text, an array of variants, or a checked object reference.
// Its type code is the runtime's, so code that stores or exchanges codes
// (script constants, JSON mapping) sees the numbers it expects.
//
// Conversions and operators follow the runtime's variant rules:
//  - Null propagates through arithmetic and logic; converting Null to a
//    value raises EVariantTypeCastError (VarToStr gives '' instead).
//  - Empty acts as 0 next to a number and as '' next to text.
//  - Text next to a number is read as a number with the process format
//    settings; 'True'/'False' (any case) read as -1/0. Text + text concatenates.
//  - Floats convert to integers rounding half to even.
//  - Integer results that leave the 32-bit range become Int64; those that
//    leave the 64-bit range become Double.
//  - Failures raise EVariantTypeCastError "Could not convert variant of type
//    (<from>) into type (<to>)" with the runtime's type names.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/ObjectRegistry.h"
#include "foundation/runtime/Types.h"

namespace quil {

using TVarType = uint16_t;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varStrArg = 0x0048;
inline constexpr TVarType varObject = 0x0049;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varAny = 0x0101;
inline constexpr TVarType varUString = 0x0102;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

inline constexpr std::string_view SVarTypeCouldNotConvert = "Could not convert variant of type (%s) into type (%s)";
inline constexpr std::string_view SInvalidVarOp = "Invalid variant operation";
inline constexpr std::string_view SVarOverflow = "Variant overflow";
inline constexpr std::string_view SVarArrayBounds = "Variant or safe array index out of bounds";
inline constexpr std::string_view SVarNotArray = "Variant is not an array";
inline constexpr std::string_view SVarArrayCreate = "Error creating variant or safe array";
inline constexpr std::string_view SInvalidNullOp = "Invalid NULL variant operation";
inline constexpr std::string_view SDivByZero = "Division by zero";
inline constexpr std::string_view SZeroDivide = "Floating point division by zero";
inline constexpr std::string_view SInvalidOp = "Invalid floating point operation";

struct VarArrayData;
// Out of line, so the inline constructors need not see the array's layout.
struct VarArrayDeleter {
  void operator()(VarArrayData* data) const noexcept;
};
using VarArrayPtr = std::unique_ptr<VarArrayData, VarArrayDeleter>;

class Variant {
public:
  Variant() noexcept {}
  Variant(bool value) noexcept : FType(varBoolean) { FScalar.I = value ? 1 : 0; }
  Variant(signed char value) noexcept : FType(varShortInt) { FScalar.I = value; }
  Variant(unsigned char value) noexcept : FType(varByte) { FScalar.I = value; }
  Variant(short value) noexcept : FType(varSmallint) { FScalar.I = value; }
  Variant(unsigned short value) noexcept : FType(varWord) { FScalar.I = value; }
  Variant(int value) noexcept : FType(varInteger) { FScalar.I = value; }
  Variant(unsigned value) noexcept : FType(varLongWord) { FScalar.I = value; }
  Variant(long value) noexcept : FType(varInt64) { FScalar.I = value; }
  Variant(long long value) noexcept : FType(varInt64) { FScalar.I = value; }
  Variant(unsigned long value) noexcept : FType(varUInt64) { FScalar.U = value; }
  Variant(unsigned long long value) noexcept : FType(varUInt64) { FScalar.U = value; }
  Variant(float value) noexcept : FType(varSingle) { FScalar.D = value; }
  Variant(double value) noexcept : FType(varDouble) { FScalar.D = value; }
  Variant(Currency value) noexcept : FType(varCurrency) { FScalar.I = value.Raw(); }
  // A single character is one-character text, as the runtime stores a Char.
  Variant(char value) : FType(varUString), FText(1, value) {}
  Variant(const char* value) : FType(varUString), FText(value ? value : "") {}
  Variant(std::string value) noexcept : FType(varUString), FText(std::move(value)) {}
  Variant(std::string_view value) : FType(varUString), FText(value) {}
  // Pointers other than text would silently become Booleans; objects go
  // through FromObject.
  Variant(const void*) = delete;
  Variant(std::nullptr_t) = delete;

  static Variant Null() noexcept;
  static Variant FromDate(TDateTime value) noexcept;
  static Variant FromObject(const LiveObject* object) noexcept;
  static Variant FromObject(ObjectRef object) noexcept;
  // Text under one of the three text codes (varUString, varString, varOleStr).
  static Variant FromText(std::string value, TVarType textType);

  // Copies, moves and the type code are inline: interpreters and datasets
  // make and drop variants by the million.
  Variant(const Variant& other)
      : FType(other.FType), FScalar(other.FScalar), FArray(other.FArray ? CopyArray(other) : nullptr) {
    if (!other.FText.empty()) FText = other.FText;
  }
  Variant(Variant&& other) noexcept
      : FType(other.FType), FScalar(other.FScalar), FText(std::move(other.FText)), FArray(std::move(other.FArray)) {
    other.FType = varEmpty;
    other.FScalar.I = 0;
    other.FText.clear();
  }
  Variant& operator=(const Variant& other) {
    if (this == &other) return *this;
    if (!other.FArray) {
      // A number or a text: copied as it is, with no copy made first; the
      // text first, into the room this one's has, so that a failure to make
      // room leaves the value as it was.
      if (other.FText.empty())
        FText.clear();
      else
        FText = other.FText;
      FType = other.FType;
      FScalar = other.FScalar;
      FArray.reset();
    } else {
      *this = Variant(other);
    }
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      FType = other.FType;
      FScalar = other.FScalar;
      // Most variants hold no text: no string assignment for them.
      if (other.FText.empty())
        FText.clear();
      else
        FText = std::move(other.FText);
      FArray = std::move(other.FArray);
      other.FType = varEmpty;
      other.FScalar.I = 0;
      other.FText.clear();
    }
    return *this;
  }
  ~Variant() = default;

  // The type code, varArray | element type for arrays.
  TVarType Type() const noexcept { return FArray ? ArrayType() : FType; }
  void Clear() noexcept;

  // Conversions with the rules above.
  int AsInteger() const;
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  std::string AsString() const;
  // The object when it is alive; nullptr for a nil or dead reference and for
  // the integer 0 (the scripts' nil). Other values raise the cast error.
  LiveObject* AsObject() const;
  template <class T>
  T* AsObject() const {
    return dynamic_cast<T*>(AsObject());
  }
  ObjectRef AsObjectRef() const;

  // Array elements, one index per dimension; writes convert to the element
  // type of a typed array.
  Variant GetElement(std::span<const int> indices) const;
  void PutElement(std::span<const int> indices, const Variant& value);
  Variant operator[](int index) const;

  // Access to the payload without conversion, for code that switched on Type().
  int64_t RawInt() const noexcept { return FScalar.I; }
  uint64_t RawUInt() const noexcept { return FScalar.U; }
  double RawDouble() const noexcept { return FScalar.D; }
  const std::string& RawText() const noexcept { return FText; }
  // The value becomes the Integer value, as assigning Variant(value) makes
  // it, without a variant made for it: what an interpreter storing integers
  // by the million needs.
  void SetInteger(int value) noexcept {
    FType = varInteger;
    FScalar.I = value;
    FText.clear();
    FArray.reset();
  }
  // Text + text in place, for a variant that holds text already (its type
  // code stays): what an interpreter appending in a loop needs so as not to
  // copy the text it grows at every pass.
  void AppendText(std::string_view tail) { FText.append(tail); }

private:
  friend struct VariantAccess;

  // A deep copy of the array another variant holds.
  static VarArrayPtr CopyArray(const Variant& other);
  TVarType ArrayType() const noexcept;

  TVarType FType = varEmpty;
  union {
    int64_t I;   // signed and small integers, Boolean (0/1), Currency (raw)
    uint64_t U;  // UInt64, object id
    double D;    // Single, Double, Date
  } FScalar{0};
  std::string FText;
  VarArrayPtr FArray;
};

Variant Null();
Variant Unassigned();

// --- Inspection ------------------------------------------------------------------

TVarType VarType(const Variant& v);
bool VarIsType(const Variant& v, TVarType type);
bool VarIsNull(const Variant& v);
bool VarIsEmpty(const Variant& v);
bool VarIsClear(const Variant& v);
bool VarIsOrdinal(const Variant& v);  // integers and Boolean
bool VarIsFloat(const Variant& v);    // Single, Double, Currency
bool VarIsNumeric(const Variant& v);  // ordinal or float
bool VarIsStr(const Variant& v);
bool VarIsArray(const Variant& v);
bool VarIsObject(const Variant& v);
// "Integer", "UnicodeString", "Array Variant", ...
std::string VarTypeAsText(TVarType type);

// --- Conversion --------------------------------------------------------------------

std::string VarToStr(const Variant& v);  // Null gives ''
std::string VarToStrDef(const Variant& v, std::string_view defaultValue);
Variant VarAsType(const Variant& v, TVarType type);
// Raises the cast error naming both types.
[[noreturn]] void VarCastError(TVarType from, TVarType to);

// --- Operators ----------------------------------------------------------------------

Variant operator+(const Variant& a, const Variant& b);
Variant operator-(const Variant& a, const Variant& b);
Variant operator*(const Variant& a, const Variant& b);
Variant operator/(const Variant& a, const Variant& b);
Variant operator%(const Variant& a, const Variant& b);  // mod
Variant operator&(const Variant& a, const Variant& b);  // and
Variant operator|(const Variant& a, const Variant& b);  // or
Variant operator^(const Variant& a, const Variant& b);  // xor
Variant operator<<(const Variant& a, const Variant& b);
Variant operator>>(const Variant& a, const Variant& b);
Variant operator-(const Variant& a);
Variant operator~(const Variant& a);  // not
Variant VarIntDiv(const Variant& a, const Variant& b);
Variant VarMod(const Variant& a, const Variant& b);
Variant VarAnd(const Variant& a, const Variant& b);
Variant VarOr(const Variant& a, const Variant& b);
Variant VarXor(const Variant& a, const Variant& b);
Variant VarNot(const Variant& a);
Variant VarNeg(const Variant& a);
Variant VarShl(const Variant& a, const Variant& b);
Variant VarShr(const Variant& a, const Variant& b);

// How comparisons treat Null: raise, always fail, or compare Null as equal
// only to Null and below every other value (the default).
enum TNullCompareRule { ncrError, ncrStrict, ncrLoose };
TNullCompareRule& NullEqualityRule();
TNullCompareRule& NullMagnitudeRule();

bool operator==(const Variant& a, const Variant& b);
bool operator!=(const Variant& a, const Variant& b);
bool operator<(const Variant& a, const Variant& b);
bool operator<=(const Variant& a, const Variant& b);
bool operator>(const Variant& a, const Variant& b);
bool operator>=(const Variant& a, const Variant& b);

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };
// Empty and Null equal only themselves and are unordered against the rest.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
bool VarSameValue(const Variant& a, const Variant& b);

// --- Arrays ---------------------------------------------------------------------------

// The most elements an array may have. An array is made whole when it is
// created or resized, so a larger one is refused before its memory is asked
// for.
inline constexpr int64_t kMaxVarArrayElements = int64_t{1} << 24;

// The number of elements of an array with these bounds: (low, high) pairs,
// one per dimension, a dimension empty when high = low - 1. Bounds no array
// can have (none, an odd count, high below low - 1) and more than
// kMaxVarArrayElements elements, in all or along any one dimension (an empty
// dimension elsewhere does not make a longer one acceptable), raise
// EVariantArrayCreateError.
int64_t VarArrayElementCount(std::span<const int> bounds);
// Bounds hold (low, high) pairs, one per dimension; elements start as the
// element type's zero (Empty for varVariant).
Variant VarArrayCreate(std::span<const int> bounds, TVarType elementType);
Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType);
// A one-dimensional varVariant array 0..n-1 of the values.
Variant VarArrayOf(std::span<const Variant> values);
Variant VarArrayOf(std::initializer_list<Variant> values);
int VarArrayDimCount(const Variant& v);  // 0 for a non-array
int VarArrayLowBound(const Variant& v, int dim);
int VarArrayHighBound(const Variant& v, int dim);
// Changes the high bound of the last dimension, keeping the elements that remain.
void VarArrayRedim(Variant& v, int highBound);
Variant VarArrayGet(const Variant& v, std::span<const int> indices);
Variant VarArrayGet(const Variant& v, std::initializer_list<int> indices);
void VarArrayPut(Variant& v, const Variant& value, std::span<const int> indices);
void VarArrayPut(Variant& v, const Variant& value, std::initializer_list<int> indices);

}  // namespace quil
