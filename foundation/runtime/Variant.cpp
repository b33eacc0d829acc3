/*
 * Gives a dynamically typed value its conversions, arithmetic, comparisons and arrays, all steered
 * by the type tag it carries. KindOf folds the tags into families, and the raw scalar slot, text
 * or array payload may be read only after that family is known. Binary operators go through
 * BinaryOp, which settles Null and Empty first, then picks a common family and passes the work to
 * integer, currency or floating-point code. Relational operators go through Relation and Compare
 * in the same way, with two process-wide rules deciding how Null behaves. Failures are thrown as
 * variant exceptions, never returned as codes.
 */
#include "foundation/runtime/Variant.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Rounding.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

// Payload of an array variant. Items holds exactly the product of the dimension lengths; Offset
// relies on this and checks only the indices, so Bounds and Items must change together.
struct VarArrayData {
  // With varVariant the items keep whatever type they were given; with another type every item is
  // converted on its way in, so all of them share that tag.
  TVarType ElementType = varVariant;
  std::vector<std::pair<int, int>> Bounds;  // (low, high) per dimension
  std::vector<Variant> Items;               // first index varies fastest

  // Turns one index per dimension into a position in Items. With bounds (0,2) and (1,4) and
  // indices (2,3), the first dimension adds 2 and raises the stride to 3, the second adds (3-1)*3
  // = 6, giving 8.
  size_t Offset(std::span<const int> indices) const {
    if (indices.size() != Bounds.size()) throw EVariantBadIndexError(std::string(SVarArrayBounds));
    size_t offset = 0, stride = 1;
    for (size_t k = 0; k < Bounds.size(); ++k) {
      const auto [low, high] = Bounds[k];
      // An empty dimension has high = low - 1, so every index fails here and Items is never
      // touched.
      if (indices[k] < low || indices[k] > high) throw EVariantBadIndexError(std::string(SVarArrayBounds));
      offset += static_cast<size_t>(indices[k] - low) * stride;
      stride *= static_cast<size_t>(high - low + 1);
    }
    return offset;
  }
};

// Defined where VarArrayData is a complete type, so that delete runs its destructor and frees the
// bounds and items.
void VarArrayDeleter::operator()(VarArrayData* data) const noexcept { delete data; }

// The array payload and the conversions' access to it.
struct VariantAccess {
  static VarArrayData& Array(Variant& v);
  static const VarArrayData& Array(const Variant& v);
  static Variant MakeArray(VarArrayPtr data);
};

// --- Classification -------------------------------------------------------------

namespace {

// The families the operators and conversions reason about.
enum class Kind { Empty, Null, Int, Int64, UInt64, Single, Double, Currency, Date, Bool, Str, Array, Object, Other };

// Maps a tag to its family. A tag without a case of its own, varVariant among them, becomes Other,
// which the operators refuse.
Kind KindOf(TVarType type) {
  // Tested before the switch because an array tag also carries its element type, and the combined
  // value would match no case.
  if (type & varArray) return Kind::Array;
  switch (type) {
    case varEmpty:
      return Kind::Empty;
    case varNull:
      return Kind::Null;
    // These types, LongWord included, all fit in a signed 64-bit slot, so one family read through
    // RawInt serves them.
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
      return Kind::Int;
    case varInt64:
      return Kind::Int64;
    case varUInt64:
      return Kind::UInt64;
    case varSingle:
      return Kind::Single;
    case varDouble:
      return Kind::Double;
    case varCurrency:
      return Kind::Currency;
    case varDate:
      return Kind::Date;
    case varBoolean:
      return Kind::Bool;
    case varOleStr:
    case varString:
    case varUString:
      return Kind::Str;
    case varObject:
      return Kind::Object;
    default:
      return Kind::Other;
  }
}

Kind KindOf(const Variant& v) { return KindOf(v.Type()); }

bool IsTextType(TVarType type) { return type == varOleStr || type == varString || type == varUString; }

// Being noreturn, this and InvalidOp can end a branch of a value-returning function without a
// dummy return.
[[noreturn]] void Overflow() { throw EVariantOverflowError(std::string(SVarOverflow)); }
[[noreturn]] void InvalidOp() { throw EVariantInvalidOpError(std::string(SInvalidVarOp)); }

// Half to even, as the runtime rounds floats into integers.
int64_t RoundToInt64(double value) {
  // NaN and the infinities have no integer counterpart and must be stopped before the cast, which
  // would be undefined for them.
  if (!std::isfinite(value)) Overflow();
  // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
  // gives 4.
  const double rounded = std::nearbyint(value);
  // The upper test is >= because 2^63 is exact as a double while INT64_MAX is not; -2^63 itself is
  // still a valid result.
  if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0) Overflow();
  return static_cast<int64_t>(rounded);
}

// Rounds half to even on the scaled integer, without passing through floating point. 2.5 leaves
// exactly half a unit and an even 2, so it stays 2; 3.5 has an odd 3 and becomes 4.
int64_t RoundCurrency(Currency value) {
  const int64_t raw = value.Raw();
  int64_t units = raw / Currency::Scale;
  const int64_t rest = raw % Currency::Scale;
  const int64_t twice = 2 * (rest < 0 ? -rest : rest);
  // The direction comes from raw, not units, because units is 0 for values between -1 and 1: -0.6
  // must step down to -1.
  if (twice > Currency::Scale || (twice == Currency::Scale && units % 2 != 0)) units += raw < 0 ? -1 : 1;
  return units;
}

// Takes 128 bits so that scaling any signed or unsigned 64-bit value cannot wrap before the range
// check.
Currency CurrencyFromInt(__int128 value) {
  const __int128 raw = value * Currency::Scale;
  if (raw > INT64_MAX || raw < INT64_MIN) Overflow();
  return Currency::FromRaw(static_cast<int64_t>(raw));
}

Currency CurrencyFromFloat(long double value) {
  // The limit applies to the scaled value, because that is what has to fit in the 64-bit raw form.
  if (!std::isfinite(value) || std::fabs(value * Currency::Scale) >= 9.2233720368547758e18L) Overflow();
  return Currency::FromLongDouble(value);
}

// Text read as a number: an integer, a float, or Boolean text (-1/0).
bool TryTextToInt64(std::string_view text, int64_t& value) {
  // The integer reading comes first because a double holds only 53 significant bits and would
  // round long integer texts.
  if (TryStrToInt64(text, value)) return true;
  double number;
  // Text such as "2.5" is rounded half to even, giving 2. A number outside the 64-bit range throws
  // from RoundToInt64 instead of returning false.
  if (TryStrToFloat(text, number)) return value = RoundToInt64(number), true;
  bool flag;
  if (TryStrToBool(text, flag)) return value = flag ? -1 : 0, true;
  return false;
}

// The floating-point partner of TryTextToInt64: numeric text wins, and only then is Boolean text
// tried, with true as -1.
bool TryTextToDouble(std::string_view text, double& value) {
  if (TryStrToFloat(text, value)) return true;
  bool flag;
  if (TryStrToBool(text, flag)) return value = flag ? -1 : 0, true;
  return false;
}

}  // namespace

// Always throws, which is why conversions call it as their last statement where a value would
// otherwise be returned.
void VarCastError(TVarType from, TVarType to) {
  throw EVariantTypeCastError(Format(SVarTypeCouldNotConvert, {VarTypeAsText(from), VarTypeAsText(to)}));
}

std::string VarTypeAsText(TVarType type) {
  // Indexed directly by the base tag, so the order of the entries is part of their meaning.
  static constexpr std::array<std::string_view, 22> kNames = {
      "Empty",    "Null",     "Smallint", "Integer",  "Single",  "Double",  "Currency", "Date",
      "OleStr",   "Dispatch", "Error",    "Boolean",  "Variant", "Unknown", "Decimal",  "$0F",
      "ShortInt", "Byte",     "Word",     "LongWord", "Int64",   "UInt64"};
  const TVarType base = type & varTypeMask;
  std::string name;
  if (base < kNames.size()) {
    name = kNames[base];
  } else if (base == varString) {
    name = "String";
  } else if (base == varUString) {
    name = "UnicodeString";
  } else if (base == varAny) {
    name = "Any";
  } else if (base == varObject) {
    name = "Object";
  } else {
    static constexpr char kHex[] = "0123456789ABCDEF";
    name = "$";
    // Writes four hexadecimal digits from the highest down, so a base of 0x0123 becomes "$0123".
    for (int shift = 12; shift >= 0; shift -= 4) name += kHex[(base >> shift) & 0xF];
  }
  // The flags are added around the base name in this order, so an array of Integer held by
  // reference reads "Array Integer ByRef".
  if (type & varArray) name = "Array " + name;
  if (type & varByRef) name += " ByRef";
  return name;
}

// --- Construction ---------------------------------------------------------------------

Variant Variant::Null() noexcept {
  Variant v;
  v.FType = varNull;
  return v;
}

// A date shares the floating-point slot with Double; only the tag differs, so the numeric
// conversions can read it as a plain number.
Variant Variant::FromDate(TDateTime value) noexcept {
  Variant v(value);
  v.FType = varDate;
  return v;
}

Variant Variant::FromObject(const LiveObject* object) noexcept { return FromObject(ObjectRef(object)); }

// Keeps the identifier of the object and not its address; AsObject turns it back into a pointer
// when asked.
Variant Variant::FromObject(ObjectRef object) noexcept {
  Variant v;
  v.FType = varObject;
  v.FScalar.U = object.Id();
  return v;
}

// Accepts only the three text tags. Any other tag is a cast error, since the value would then be
// read from the wrong slot.
Variant Variant::FromText(std::string value, TVarType textType) {
  if (!IsTextType(textType)) VarCastError(varUString, textType);
  Variant v(std::move(value));
  v.FType = textType;
  return v;
}

// Copies the bounds and items into a new payload, so the two variants can change independently.
// The source must hold an array, because its pointer is dereferenced without a check.
VarArrayPtr Variant::CopyArray(const Variant& other) { return VarArrayPtr(new VarArrayData(*other.FArray)); }

// FType of an array is just varArray and the element type lives in the payload, so the full tag is
// put together here. Valid only while FArray is set.
TVarType Variant::ArrayType() const noexcept { return varArray | FArray->ElementType; }

// Resets every slot along with the tag, so no text or array of the former type stays behind in an
// Empty value.
void Variant::Clear() noexcept {
  FType = varEmpty;
  FScalar.I = 0;
  FText.clear();
  FArray.reset();
}

Variant Null() { return Variant::Null(); }
Variant Unassigned() { return Variant(); }

// --- Conversions ----------------------------------------------------------------------

namespace {

// The value as a 64-bit integer; errors name the requested type.
int64_t ToInt64(const Variant& v, TVarType target) {
  // Empty counts as 0. Null, arrays, objects and other types fall through to the cast error at the
  // end.
  switch (KindOf(v)) {
    case Kind::Empty:
      return 0;
    case Kind::Int:
    case Kind::Int64:
      return v.RawInt();
    case Kind::Bool:
      // True is -1, all bits set, so the bitwise operators give sensible results when a Boolean
      // meets a number.
      return v.RawInt() ? -1 : 0;
    case Kind::UInt64:
      // Checked on the unsigned reading, because the same bits read as signed would show a large
      // value as negative.
      if (v.RawUInt() > static_cast<uint64_t>(INT64_MAX)) Overflow();
      return v.RawInt();
    case Kind::Single:
    case Kind::Double:
    case Kind::Date:
      return RoundToInt64(v.RawDouble());
    case Kind::Currency:
      return RoundCurrency(Currency::FromRaw(v.RawInt()));
    case Kind::Str: {
      int64_t value;
      // Text that is a number out of range throws an overflow inside the call; only text that
      // cannot be read at all reaches the cast error.
      if (TryTextToInt64(v.RawText(), value)) return value;
      break;
    }
    default:
      break;
  }
  VarCastError(v.Type(), target);
}

// Follows the same rules as ToInt64 without rounding to a whole number. 64-bit integers beyond
// 2^53 may lose their lowest digits.
double ToDouble(const Variant& v, TVarType target) {
  switch (KindOf(v)) {
    case Kind::Empty:
      return 0;
    case Kind::Int:
    case Kind::Int64:
      return static_cast<double>(v.RawInt());
    case Kind::Bool:
      return v.RawInt() ? -1 : 0;
    case Kind::UInt64:
      return static_cast<double>(v.RawUInt());
    case Kind::Single:
    case Kind::Double:
    case Kind::Date:
      return v.RawDouble();
    case Kind::Currency:
      return Currency::FromRaw(v.RawInt()).ToDouble();
    case Kind::Str: {
      double value;
      if (TryTextToDouble(v.RawText(), value)) return value;
      break;
    }
    default:
      break;
  }
  VarCastError(v.Type(), target);
}

// Uses exact integer or currency paths where the source allows it, and goes through floating point
// only for the rest.
Currency ToCurrency(const Variant& v) {
  switch (KindOf(v)) {
    case Kind::Currency:
      return Currency::FromRaw(v.RawInt());
    case Kind::Str: {
      Currency value;
      if (TryStrToCurr(v.RawText(), value)) return value;
      return CurrencyFromFloat(ToDouble(v, varCurrency));
    }
    case Kind::Int:
    case Kind::Int64:
    case Kind::Bool:
    case Kind::Empty:
      return CurrencyFromInt(ToInt64(v, varCurrency));
    case Kind::UInt64:
      return CurrencyFromInt(v.RawUInt());
    default:
      return CurrencyFromFloat(ToDouble(v, varCurrency));
  }
}

template <class T>
T ToRange(int64_t value) {
  // Both limits must convert to int64_t without loss, which holds for the types of up to 32 bits
  // used here. Asking for uint8_t with 300 throws instead of keeping the low byte.
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) Overflow();
  return static_cast<T>(value);
}

}  // namespace

int Variant::AsInteger() const { return ToRange<int32_t>(ToInt64(*this, varInteger)); }

int64_t Variant::AsInt64() const { return ToInt64(*this, varInt64); }

uint64_t Variant::AsUInt64() const {
  // Read directly because ToInt64 refuses everything above INT64_MAX.
  if (KindOf(*this) == Kind::UInt64) return FScalar.U;
  if (KindOf(*this) == Kind::Str) {
    // from_chars skips no blanks, so they are trimmed first. This path lets text reach the upper
    // half of the range, such as "18446744073709551615".
    const std::string text = Trim(FText);
    uint64_t value;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed. "12.5" stops at the point and goes on to ToInt64, which
    // rounds it to 12.
    if (ec == std::errc() && end == text.data() + text.size()) return value;
  }
  const int64_t value = ToInt64(*this, varUInt64);
  if (value < 0) Overflow();
  return static_cast<uint64_t>(value);
}

double Variant::AsDouble() const { return ToDouble(*this, varDouble); }

Currency Variant::AsCurrency() const { return ToCurrency(*this); }

// Text has to parse as a date or time, and there is no second attempt to read it as a day number.
// Other types are taken as day numbers.
TDateTime Variant::AsDateTime() const {
  if (KindOf(*this) == Kind::Str) {
    TDateTime value;
    if (TryStrToDateTime(FText, value)) return value;
    VarCastError(FType, varDate);
  }
  return ToDouble(*this, varDate);
}

// Tests numbers for non-zero in their raw form, without rounding, so a Currency of 0.5 is true
// although it would round to 0. Text must be Boolean text as TryStrToBool sees it.
bool Variant::AsBoolean() const {
  switch (KindOf(*this)) {
    case Kind::Empty:
      return false;
    case Kind::Bool:
    case Kind::Int:
    case Kind::Int64:
    case Kind::Currency:
      return FScalar.I != 0;
    case Kind::UInt64:
      return FScalar.U != 0;
    case Kind::Single:
    case Kind::Double:
    case Kind::Date:
      return FScalar.D != 0;
    case Kind::Str: {
      bool value;
      if (TryStrToBool(FText, value)) return value;
      break;
    }
    default:
      break;
  }
  VarCastError(Type(), varBoolean);
}

// Null has no text and ends in the cast error; callers who want a substitute for it use
// VarToStrDef.
std::string Variant::AsString() const {
  switch (KindOf(*this)) {
    case Kind::Empty:
      return {};
    case Kind::Bool:
      return FScalar.I ? "True" : "False";
    case Kind::Int:
    case Kind::Int64:
      return IntToStr(FScalar.I);
    case Kind::UInt64:
      return std::to_string(FScalar.U);
    case Kind::Single:
      // Seven significant digits are about what a float carries. More would show the noise of
      // widening it to double: 0.1 would appear as 0.100000001490116.
      return FloatToStrF(FScalar.D, ffGeneral, 7, 0);
    case Kind::Double:
      return FloatToStr(FScalar.D);
    case Kind::Currency:
      return CurrToStr(Currency::FromRaw(FScalar.I));
    case Kind::Date:
      return DateTimeToStr(FScalar.D);
    case Kind::Str:
      return FText;
    default:
      break;
  }
  VarCastError(Type(), varUString);
}

ObjectRef Variant::AsObjectRef() const {
  const Kind kind = KindOf(*this);
  if (kind == Kind::Object) return ObjectRef(FScalar.U);
  // Empty and a signed integer 0 both stand for the nil reference; other numbers are no object and
  // give a cast error.
  if (kind == Kind::Empty || ((kind == Kind::Int || kind == Kind::Int64) && FScalar.I == 0)) return {};
  VarCastError(Type(), varObject);
}

// Resolves the stored identifier anew on each call, so the caller gets the state at that moment.
LiveObject* Variant::AsObject() const { return AsObjectRef().Get(); }

std::string VarToStr(const Variant& v) { return VarToStrDef(v, ""); }

// Only Null takes the default. An Empty value goes to AsString and yields an empty text.
std::string VarToStrDef(const Variant& v, std::string_view defaultValue) {
  return VarIsNull(v) ? std::string(defaultValue) : v.AsString();
}

// Handles the cases from general to specific: same type, arrays, the pseudo types, then scalars.
// The checks before the switch keep Null and arrays out of the scalar conversions.
Variant VarAsType(const Variant& v, TVarType type) {
  if (v.Type() == type) return v;
  if ((type & varArray) || VarIsArray(v)) {
    // An array converts only to another array type; array to scalar and scalar to array are both
    // refused.
    if (!(type & varArray) || !VarIsArray(v)) VarCastError(v.Type(), type);
    Variant result = v;
    // The items are converted in a copy, so an item that fails leaves the source as it was.
    // ElementType is changed only after all of them succeeded.
    for (Variant& item : VariantAccess::Array(result).Items) item = VarAsType(item, type & varTypeMask);
    VariantAccess::Array(result).ElementType = type & varTypeMask;
    return result;
  }
  if (type == varEmpty) return Variant();
  if (type == varNull) return Variant::Null();
  if (type == varVariant) return v;
  // By now only a real value type can be the target, and Null converts to none of them.
  if (VarIsNull(v)) VarCastError(varNull, type);
  switch (type) {
    // The narrow integers go through 64 bits first, so rounding and text parsing are shared and
    // ToRange alone decides whether the result fits.
    case varSmallint:
      return Variant(ToRange<int16_t>(ToInt64(v, type)));
    case varInteger:
      return Variant(ToRange<int32_t>(ToInt64(v, type)));
    case varShortInt:
      return Variant(ToRange<int8_t>(ToInt64(v, type)));
    case varByte:
      return Variant(ToRange<uint8_t>(ToInt64(v, type)));
    case varWord:
      return Variant(ToRange<uint16_t>(ToInt64(v, type)));
    case varLongWord:
      return Variant(ToRange<uint32_t>(ToInt64(v, type)));
    case varInt64:
      return Variant(static_cast<long long>(ToInt64(v, type)));
    case varUInt64:
      return Variant(static_cast<unsigned long long>(v.AsUInt64()));
    case varSingle: {
      const double value = ToDouble(v, type);
      // A finite value too large for float is an overflow, but infinities and NaN pass, since
      // float can represent them.
      if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) Overflow();
      return Variant(static_cast<float>(value));
    }
    case varDouble:
      return Variant(ToDouble(v, type));
    case varCurrency:
      return Variant(ToCurrency(v));
    case varDate:
      return Variant::FromDate(v.AsDateTime());
    case varBoolean:
      return Variant(v.AsBoolean());
    case varOleStr:
    case varString:
    case varUString:
      // Text to text only changes the tag; the characters are carried over unchanged.
      if (KindOf(v) == Kind::Str) return Variant::FromText(v.RawText(), type);
      return Variant::FromText(v.AsString(), type);
    case varObject:
      return Variant::FromObject(v.AsObjectRef());
    default:
      VarCastError(v.Type(), type);
  }
}

// --- Inspection -------------------------------------------------------------------------

TVarType VarType(const Variant& v) { return v.Type(); }
bool VarIsType(const Variant& v, TVarType type) { return v.Type() == type; }
bool VarIsNull(const Variant& v) { return v.Type() == varNull; }
bool VarIsEmpty(const Variant& v) { return v.Type() == varEmpty; }
bool VarIsClear(const Variant& v) { return v.Type() == varEmpty; }
bool VarIsArray(const Variant& v) { return (v.Type() & varArray) != 0; }
bool VarIsObject(const Variant& v) { return v.Type() == varObject; }
bool VarIsStr(const Variant& v) { return KindOf(v) == Kind::Str; }

bool VarIsOrdinal(const Variant& v) {
  const Kind kind = KindOf(v);
  return kind == Kind::Int || kind == Kind::Int64 || kind == Kind::UInt64 || kind == Kind::Bool;
}

// Currency counts as a float here although it is stored as an integer. Dates are left out, so
// VarIsNumeric is false for them too.
bool VarIsFloat(const Variant& v) {
  const Kind kind = KindOf(v);
  return kind == Kind::Single || kind == Kind::Double || kind == Kind::Currency;
}

bool VarIsNumeric(const Variant& v) { return VarIsOrdinal(v) || VarIsFloat(v); }

// --- Arithmetic -----------------------------------------------------------------------------

namespace {

enum class Op { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor, Shl, Shr };

// Empty stands for the zero of its partner: '' next to text, 0 otherwise.
Variant ZeroFor(const Variant& partner) { return KindOf(partner) == Kind::Str ? Variant("") : Variant(0); }

// The smallest integer variant that holds the value: Integer, then Int64,
// then UInt64 (only when an operand was unsigned), else Double.
Variant FitInteger(__int128 value, bool wide, bool unsignedOperand) {
  // wide means that a 64-bit operand took part, and then even a small result stays 64-bit.
  // Otherwise Integer is preferred: 2147483647 + 1 no longer fits and becomes the Int64
  // 2147483648.
  if (!wide && value >= INT32_MIN && value <= INT32_MAX) return Variant(static_cast<int>(value));
  // Must come before the signed test, or a small non-negative result of unsigned operands would
  // turn into Int64. A negative one, such as 5 - 7, does go on to Int64.
  if (unsignedOperand && value >= 0 && value <= static_cast<__int128>(UINT64_MAX))
    return Variant(static_cast<unsigned long long>(value));
  if (value >= INT64_MIN && value <= INT64_MAX) return Variant(static_cast<long long>(value));
  return Variant(static_cast<double>(value));
}

// Unsigned values bypass ToInt64, which would throw for their upper half. In 128 bits the sum or
// difference of any two such operands is exact.
__int128 ToInt128(const Variant& v) {
  return KindOf(v) == Kind::UInt64 ? static_cast<__int128>(v.RawUInt()) : ToInt64(v, varInt64);
}

Variant FloatResult(double value, bool single) { return single ? Variant(static_cast<float>(value)) : Variant(value); }

// Raises exceptions where plain floating point would return infinity or NaN: 0/0 and NaN/0 are
// invalid operations, any other division by 0 is a division by zero.
double DivideFloat(double a, double b) {
  if (b == 0) {
    if (a == 0 || std::isnan(a)) throw EInvalidOp(std::string(SInvalidOp));
    throw EZeroDivide(std::string(SZeroDivide));
  }
  return a / b;
}

// The family both operands are computed in, after text met a number.
Kind CommonKind(Kind a, Kind b) {
  // The order of the tests is the ranking of the families. Callers must already have dealt with
  // Null, Empty, arrays, objects and Other, which would end up as Int here.
  if (a == Kind::Str && b == Kind::Str) return Kind::Str;
  if (a == Kind::Str || b == Kind::Str) {
    // Text adopts Boolean, Currency or Date from its partner, and any other number makes it
    // Double, so "2" + 3 is the Double 5.
    const Kind other = a == Kind::Str ? b : a;
    return other == Kind::Bool || other == Kind::Currency || other == Kind::Date ? other : Kind::Double;
  }
  if (a == Kind::Date || b == Kind::Date) return Kind::Date;
  if (a == Kind::Currency || b == Kind::Currency) return Kind::Currency;
  // Single survives only between two Singles; with any integer or Double it becomes Double.
  if (a == Kind::Single && b == Kind::Single) return Kind::Single;
  if (a == Kind::Single || b == Kind::Single || a == Kind::Double || b == Kind::Double) return Kind::Double;
  if (a == Kind::Bool && b == Kind::Bool) return Kind::Bool;
  if (a == Kind::UInt64 || b == Kind::UInt64) return Kind::UInt64;
  if (a == Kind::Int64 || b == Kind::Int64) return Kind::Int64;
  return Kind::Int;
}

// Computes in 128 bits and lets FitInteger choose the result type, so overflow shows up as a wider
// type and not as wrapped bits. common sets only the width and signedness, not how the operands
// are read.
Variant IntegerOp(Op op, const Variant& a, const Variant& b, Kind common) {
  const __int128 x = ToInt128(a), y = ToInt128(b);
  const bool wide = common == Kind::Int64 || common == Kind::UInt64;
  const bool unsignedOperand = common == Kind::UInt64;
  switch (op) {
    case Op::Add:
      return FitInteger(x + y, wide, unsignedOperand);
    case Op::Sub:
      return FitInteger(x - y, wide, unsignedOperand);
    case Op::Mul: {
      __int128 product;
      // The product of two large unsigned values can pass even 128 bits, and then the answer is an
      // approximate Double.
      if (__builtin_mul_overflow(x, y, &product)) return Variant(static_cast<double>(x) * static_cast<double>(y));
      return FitInteger(product, wide, unsignedOperand);
    }
    case Op::IntDiv:
    case Op::Mod:
      if (y == 0) throw EDivByZero(std::string(SDivByZero));
      // Division truncates toward zero and the remainder takes the sign of x: -7 and 2 give -3 and
      // -1. Dividing INT64_MIN by -1 is fine in 128 bits and comes out as a Double.
      return FitInteger(op == Op::IntDiv ? x / y : x % y, wide, unsignedOperand);
    case Op::And:
      return FitInteger(x & y, wide, unsignedOperand);
    case Op::Or:
      return FitInteger(x | y, wide, unsignedOperand);
    case Op::Xor:
      return FitInteger(x ^ y, wide, unsignedOperand);
    case Op::Shl:
    case Op::Shr: {
      if (wide) {
        // Shifting unsigned bits makes a right shift fill with zeros, for negative values too. The
        // count is masked because shifting by 64 or more is undefined, so 64 acts as 0.
        const uint64_t bits = static_cast<uint64_t>(x);
        const int count = static_cast<int>(y & 63);
        const uint64_t r = op == Op::Shl ? bits << count : bits >> count;
        return unsignedOperand ? Variant(static_cast<unsigned long long>(r)) : Variant(static_cast<long long>(r));
      }
      // The narrow form works on the low 32 bits and always returns Integer. Shifting -8 right by
      // 1 moves 0xFFFFFFF8 to 0x7FFFFFFC, which is 2147483644; a count of 33 acts as 1.
      const uint32_t bits = static_cast<uint32_t>(x);
      const int count = static_cast<int>(y & 31);
      return Variant(static_cast<int>(op == Op::Shl ? bits << count : bits >> count));
    }
    // BinaryOp computes this division in floating point or currency and never sends it here.
    case Op::Div:
      break;
  }
  InvalidOp();
}

// Needs at least one Currency operand to make sense of its result, which is always Currency when
// it returns.
Variant CurrencyOp(Op op, const Variant& a, const Variant& b) {
  // A float partner is computed with its full precision and rounded once.
  const bool floatPartner =
      KindOf(a) == Kind::Single || KindOf(a) == Kind::Double || KindOf(b) == Kind::Single || KindOf(b) == Kind::Double;
  // Converting the float to Currency first would cut a factor such as 0.123456789 to the few
  // decimals Currency keeps, before it is applied. Addition and subtraction do convert both sides
  // first.
  if (floatPartner && (op == Op::Mul || op == Op::Div)) {
    const long double x = ToDouble(a, varCurrency), y = ToDouble(b, varCurrency);
    // DivideFloat throws whenever its divisor is 0, so this only selects the right exception and
    // never yields a value.
    if (op == Op::Div && y == 0) return Variant(DivideFloat(static_cast<double>(x), 0));
    return Variant(CurrencyFromFloat(op == Op::Mul ? x * y : x / y));
  }
  const Currency x = ToCurrency(a), y = ToCurrency(b);
  // Widened so that the sum and difference of two raw values are exact until checked tests them.
  const __int128 rx = x.Raw(), ry = y.Raw();
  auto checked = [](__int128 raw) {
    if (raw > INT64_MAX || raw < INT64_MIN) Overflow();
    return Variant(Currency::FromRaw(static_cast<int64_t>(raw)));
  };
  switch (op) {
    case Op::Add:
      return checked(rx + ry);
    case Op::Sub:
      return checked(rx - ry);
    case Op::Mul:
      // Currency reports overflow with its own exception; it is translated so that callers of
      // variant operators see one overflow type.
      try {
        return Variant(x * y);
      } catch (const EOverflow&) {
        Overflow();
      }
    case Op::Div:
      // Throws before the division is reached: an invalid operation for 0/0, a division by zero
      // otherwise.
      if (ry == 0) DivideFloat(static_cast<double>(rx), 0);
      try {
        return Variant(x / y);
      } catch (const EOverflow&) {
        Overflow();
      }
    default:
      InvalidOp();
  }
}

// Entry point of all binary operators. The order of the early tests matters: unsupported types
// fail even next to Null, and Null wins over Empty, so Null + Unassigned is Null.
Variant BinaryOp(Op op, const Variant& left, const Variant& right) {
  Kind ka = KindOf(left), kb = KindOf(right);
  if (ka == Kind::Array || kb == Kind::Array || ka == Kind::Object || kb == Kind::Object || ka == Kind::Other ||
      kb == Kind::Other)
    InvalidOp();
  if (ka == Kind::Null || kb == Kind::Null) return Variant::Null();
  if (ka == Kind::Empty || kb == Kind::Empty) {
    // b is derived from the already replaced a, so two Empty operands both become the integer 0.
    // Neither is Empty afterwards, so the recursion goes one level deep.
    const Variant a = ka == Kind::Empty ? ZeroFor(right) : left;
    const Variant b = kb == Kind::Empty ? ZeroFor(a) : right;
    return BinaryOp(op, a, b);
  }
  const Kind common = CommonKind(ka, kb);
  switch (op) {
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
      if (common == Kind::Str) {
        // Only addition joins texts. Other arithmetic reads both as numbers, so "2" * "3" is the
        // Double 6.
        if (op != Op::Add) return BinaryOp(op, Variant(left.AsDouble()), Variant(right.AsDouble()));
        const TVarType type = left.Type() == right.Type() ? left.Type() : varUString;
        return Variant::FromText(left.RawText() + right.RawText(), type);
      }
      if (common == Kind::Date) {
        const double x = ToDouble(left, varDate), y = ToDouble(right, varDate);
        // The difference of two dates is a plain number of days and a product is no date either,
        // so both are Double. A date plus or minus a number remains a date.
        if (op == Op::Mul || (op == Op::Sub && ka == Kind::Date && kb == Kind::Date)) {
          return Variant(op == Op::Mul ? x * y : x - y);
        }
        return Variant::FromDate(op == Op::Add ? x + y : x - y);
      }
      if (common == Kind::Currency) return CurrencyOp(op, left, right);
      if (common == Kind::Single || common == Kind::Double) {
        const double x = ToDouble(left, varDouble), y = ToDouble(right, varDouble);
        return FloatResult(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y, common == Kind::Single);
      }
      // Booleans are added as integers with true as -1, so True + True is -2.
      return IntegerOp(op, left, right, common == Kind::Bool ? Kind::Int : common);
    case Op::Div:
      if (common == Kind::Currency) return CurrencyOp(op, left, right);
      // Division gives a Double even for two integers: 7 / 2 is 3.5. VarIntDiv is the integer
      // form.
      return Variant(DivideFloat(ToDouble(left, varDouble), ToDouble(right, varDouble)));
    case Op::And:
    case Op::Or:
    case Op::Xor:
      // Logical only when both sides are Boolean or text. If one is a number the operation is
      // bitwise, so True and 6 is -1 & 6 = 6.
      if ((ka == Kind::Bool || ka == Kind::Str) && (kb == Kind::Bool || kb == Kind::Str)) {
        const bool x = left.AsBoolean(), y = right.AsBoolean();
        return Variant(op == Op::And ? x && y : op == Op::Or ? x || y : x != y);
      }
      [[fallthrough]];
    case Op::IntDiv:
    case Op::Mod:
    case Op::Shl:
    case Op::Shr: {
      // Taken from the operands' own types and not from CommonKind, because floats and text are
      // rounded to integers here: 7.6 mod 3 becomes 8 mod 3 = 2.
      const bool wide = ka == Kind::Int64 || kb == Kind::Int64 || ka == Kind::UInt64 || kb == Kind::UInt64;
      const bool unsignedOperand = ka == Kind::UInt64 || kb == Kind::UInt64;
      return IntegerOp(op, left, right, unsignedOperand ? Kind::UInt64 : wide ? Kind::Int64 : Kind::Int);
    }
  }
  InvalidOp();
}

}  // namespace

// The operators and the named functions below share BinaryOp, so % and VarMod, or << and VarShl,
// give identical results.
Variant operator+(const Variant& a, const Variant& b) { return BinaryOp(Op::Add, a, b); }
Variant operator-(const Variant& a, const Variant& b) { return BinaryOp(Op::Sub, a, b); }
Variant operator*(const Variant& a, const Variant& b) { return BinaryOp(Op::Mul, a, b); }
Variant operator/(const Variant& a, const Variant& b) { return BinaryOp(Op::Div, a, b); }
Variant operator%(const Variant& a, const Variant& b) { return BinaryOp(Op::Mod, a, b); }
Variant operator&(const Variant& a, const Variant& b) { return BinaryOp(Op::And, a, b); }
Variant operator|(const Variant& a, const Variant& b) { return BinaryOp(Op::Or, a, b); }
Variant operator^(const Variant& a, const Variant& b) { return BinaryOp(Op::Xor, a, b); }
Variant operator<<(const Variant& a, const Variant& b) { return BinaryOp(Op::Shl, a, b); }
Variant operator>>(const Variant& a, const Variant& b) { return BinaryOp(Op::Shr, a, b); }
Variant VarIntDiv(const Variant& a, const Variant& b) { return BinaryOp(Op::IntDiv, a, b); }
Variant VarMod(const Variant& a, const Variant& b) { return BinaryOp(Op::Mod, a, b); }
Variant VarAnd(const Variant& a, const Variant& b) { return BinaryOp(Op::And, a, b); }
Variant VarOr(const Variant& a, const Variant& b) { return BinaryOp(Op::Or, a, b); }
Variant VarXor(const Variant& a, const Variant& b) { return BinaryOp(Op::Xor, a, b); }
Variant VarShl(const Variant& a, const Variant& b) { return BinaryOp(Op::Shl, a, b); }
Variant VarShr(const Variant& a, const Variant& b) { return BinaryOp(Op::Shr, a, b); }

// Logical for Booleans and Boolean text, bitwise for everything else that has an integer value.
// Null stays Null, and Empty counts as 0 and gives -1.
Variant VarNot(const Variant& a) {
  switch (KindOf(a)) {
    case Kind::Null:
      return a;
    case Kind::Bool:
      return Variant(!a.AsBoolean());
    case Kind::Str: {
      bool flag;
      int64_t integer;
      double number;
      // Numeric readings are ruled out first, so text that could be both a number and a Boolean is
      // complemented as a number: "5" gives -6, "True" gives False.
      if (!TryStrToInt64(a.RawText(), integer) && !TryStrToFloat(a.RawText(), number) &&
          TryStrToBool(a.RawText(), flag))
        return Variant(!flag);
      break;
    }
    case Kind::Array:
    case Kind::Object:
    case Kind::Other:
      InvalidOp();
    default:
      break;
  }
  const Kind kind = KindOf(a);
  return FitInteger(~ToInt128(a), kind == Kind::Int64 || kind == Kind::UInt64, kind == Kind::UInt64);
}

// Keeps the family of floats, dates and currency, while integers may widen: negating the smallest
// Integer gives the Int64 2147483648. A Boolean true, being -1, becomes the Integer 1.
Variant VarNeg(const Variant& a) {
  switch (KindOf(a)) {
    case Kind::Null:
      return a;
    case Kind::Empty:
      return Variant(0);
    case Kind::Single:
      return Variant(static_cast<float>(-a.RawDouble()));
    case Kind::Double:
      return Variant(-a.RawDouble());
    case Kind::Date:
      return Variant::FromDate(-a.RawDouble());
    case Kind::Currency:
      // The lowest raw value has no positive counterpart in 64 bits.
      if (a.RawInt() == INT64_MIN) Overflow();
      return Variant(-Currency::FromRaw(a.RawInt()));
    case Kind::Str:
      return Variant(-a.AsDouble());
    case Kind::Int:
    case Kind::Bool:
      return FitInteger(-ToInt128(a), false, false);
    case Kind::Int64:
    case Kind::UInt64:
      // Passes no unsigned flag, so negating the UInt64 5 gives the Int64 -5. The negative of
      // INT64_MIN fits no signed type and becomes a Double.
      return FitInteger(-ToInt128(a), true, false);
    default:
      InvalidOp();
  }
}

Variant operator-(const Variant& a) { return VarNeg(a); }
Variant operator~(const Variant& a) { return VarNot(a); }

// --- Comparison --------------------------------------------------------------------------------

TNullCompareRule& NullEqualityRule() {
  // One setting for the whole process, handed out by reference so that callers can change it;
  // Relation reads it for = and <> whenever a side is Null.
  static TNullCompareRule rule = ncrLoose;
  return rule;
}

TNullCompareRule& NullMagnitudeRule() {
  // The same for <, <=, > and >=, so ordering and equality can follow different rules.
  static TNullCompareRule rule = ncrLoose;
  return rule;
}

namespace {

// Unordered means different but with no direction, as for NaN or two distinct objects. Of the six
// relations, only <> holds for it.
enum class Order { Less, Equal, Greater, Unordered };

template <class T>
Order OrderOf(const T& x, const T& y) {
  // Needs no special test for NaN: it fails all three comparisons and so comes out as Unordered.
  if (x < y) return Order::Less;
  if (y < x) return Order::Greater;
  return x == y ? Order::Equal : Order::Unordered;
}

// Compares two values neither of which is Null.
Order Compare(const Variant& left, const Variant& right) {
  const Kind ka = KindOf(left), kb = KindOf(right);
  if (ka == Kind::Array || kb == Kind::Array || ka == Kind::Other || kb == Kind::Other) InvalidOp();
  if (ka == Kind::Empty && kb == Kind::Empty) return Order::Equal;
  // Converting the other side with AsObject means that comparing an object with text or a non-zero
  // number throws a cast error.
  if (ka == Kind::Object || kb == Kind::Object) {
    // Only identity: a dead or nil reference equals nil (Empty or 0).
    return left.AsObject() == right.AsObject() ? Order::Equal : Order::Unordered;
  }
  // Empty equals both 0 and '' this way, depending on its partner. The case of two Empty values is
  // settled above, so this recurses once.
  if (ka == Kind::Empty) return Compare(ZeroFor(right), right);
  if (kb == Kind::Empty) return Compare(left, ZeroFor(left));
  // Two texts compare by bytes, so "10" sorts before "9"; text against a number compares
  // numerically, so "10" is greater than 9.
  switch (CommonKind(ka, kb)) {
    case Kind::Str: {
      const int c = CompareStr(left.RawText(), right.RawText());
      return c < 0 ? Order::Less : c > 0 ? Order::Greater : Order::Equal;
    }
    case Kind::Bool:
    case Kind::Int:
    case Kind::Int64:
    case Kind::UInt64:
      // 128 bits hold signed and unsigned values alike, so -1 is less than any UInt64 and does not
      // turn into a huge number.
      return OrderOf(ToInt128(left), ToInt128(right));
    case Kind::Currency:
      // A float partner is not converted to Currency, since rounding it could make two different
      // values look equal.
      if (ka != Kind::Single && ka != Kind::Double && kb != Kind::Single && kb != Kind::Double)
        return OrderOf(ToCurrency(left), ToCurrency(right));
      return OrderOf(ToDouble(left, varDouble), ToDouble(right, varDouble));
    case Kind::Date:
      // Unlike date arithmetic, which reads text as a number, this parses it as a date.
      return OrderOf(left.AsDateTime(), right.AsDateTime());
    default:
      return OrderOf(ToDouble(left, varDouble), ToDouble(right, varDouble));
  }
}

enum class Cmp { EQ, NE, LT, LE, GT, GE };

// Reduces all six relations to one Order, so that they agree with each other. Null is settled here
// because Compare must not receive it.
bool Relation(Cmp cmp, const Variant& a, const Variant& b) {
  const bool nullA = VarIsNull(a), nullB = VarIsNull(b);
  Order order;
  if (nullA || nullB) {
    const bool equality = cmp == Cmp::EQ || cmp == Cmp::NE;
    switch (equality ? NullEqualityRule() : NullMagnitudeRule()) {
      case ncrError:
        throw EVariantInvalidNullOpError(std::string(SInvalidNullOp));
      case ncrStrict:
        // Strict makes each relation false, so Null = Null and Null <> Null both fail.
        return false;
      case ncrLoose:
        break;
    }
    // Under the loose rule Null equals only Null, and for ordering it comes before every other
    // value.
    if (equality)
      order = nullA && nullB ? Order::Equal : Order::Unordered;
    else
      order = nullA && nullB ? Order::Equal : nullA ? Order::Less : Order::Greater;
  } else {
    order = Compare(a, b);
  }
  switch (cmp) {
    case Cmp::EQ:
      return order == Order::Equal;
    case Cmp::NE:
      return order != Order::Equal;
    case Cmp::LT:
      return order == Order::Less;
    case Cmp::LE:
      return order == Order::Less || order == Order::Equal;
    case Cmp::GT:
      return order == Order::Greater;
    case Cmp::GE:
      return order == Order::Greater || order == Order::Equal;
  }
  return false;
}

}  // namespace

bool operator==(const Variant& a, const Variant& b) { return Relation(Cmp::EQ, a, b); }
bool operator!=(const Variant& a, const Variant& b) { return Relation(Cmp::NE, a, b); }
bool operator<(const Variant& a, const Variant& b) { return Relation(Cmp::LT, a, b); }
bool operator<=(const Variant& a, const Variant& b) { return Relation(Cmp::LE, a, b); }
bool operator>(const Variant& a, const Variant& b) { return Relation(Cmp::GT, a, b); }
bool operator>=(const Variant& a, const Variant& b) { return Relation(Cmp::GE, a, b); }

// Does not consult the Null rules and keeps Empty apart from zero: Empty against 0 is vrNotEqual
// here, while the == operator calls them equal. Values that are neither go through Compare and may
// throw as it does.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
  if (VarIsEmpty(a)) return VarIsEmpty(b) ? vrEqual : vrNotEqual;
  if (VarIsNull(a)) return VarIsNull(b) ? vrEqual : vrNotEqual;
  if (VarIsEmpty(b) || VarIsNull(b)) return vrNotEqual;
  switch (Compare(a, b)) {
    case Order::Equal:
      return vrEqual;
    case Order::Less:
      return vrLessThan;
    case Order::Greater:
      return vrGreaterThan;
    // The result type has no separate value for this, so NaN and distinct objects are reported as
    // not equal.
    case Order::Unordered:
      return vrNotEqual;
  }
  return vrNotEqual;
}

bool VarSameValue(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == vrEqual; }

// --- Arrays ----------------------------------------------------------------------------------------

VarArrayData& VariantAccess::Array(Variant& v) {
  // All element and bound access passes through here, so a scalar gives an argument error and not
  // a null dereference.
  if (!v.FArray) throw EVariantInvalidArgError(std::string(SVarNotArray));
  return *v.FArray;
}

const VarArrayData& VariantAccess::Array(const Variant& v) {
  if (!v.FArray) throw EVariantInvalidArgError(std::string(SVarNotArray));
  return *v.FArray;
}

// Takes over the payload. The tag is the bare array flag, because ArrayType adds the element type
// from the payload.
Variant VariantAccess::MakeArray(VarArrayPtr data) {
  Variant v;
  v.FType = varArray;
  v.FArray = std::move(data);
  return v;
}

// Returns a copy of the element; changing it does not affect the array, for which PutElement is
// needed.
Variant Variant::GetElement(std::span<const int> indices) const {
  const VarArrayData& data = VariantAccess::Array(*this);
  return data.Items[data.Offset(indices)];
}

void Variant::PutElement(std::span<const int> indices, const Variant& value) {
  VarArrayData& data = VariantAccess::Array(*this);
  // Located before the value is converted, so a bad index is reported first. A failed conversion
  // leaves the old element in place.
  const size_t offset = data.Offset(indices);
  data.Items[offset] = data.ElementType == varVariant ? value : VarAsType(value, data.ElementType);
}

// Passes a single index, so it works on one-dimensional arrays and throws a bounds error for
// others.
Variant Variant::operator[](int index) const { return GetElement(std::span<const int>(&index, 1)); }

// Takes low and high for each dimension in turn: {0, 2, 1, 4} has lengths 3 and 4 and gives 12. A
// high bound of low - 1 is allowed and makes the array empty.
int64_t VarArrayElementCount(std::span<const int> bounds) {
  if (bounds.empty() || bounds.size() % 2 != 0) throw EVariantArrayCreateError(std::string(SVarArrayCreate));
  int64_t count = 1;
  for (size_t k = 0; k < bounds.size(); k += 2) {
    // In 64 bits a length cannot overflow, and with every length and the
    // count so far within the limit neither can their product.
    const int64_t length = int64_t{bounds[k + 1]} - bounds[k] + 1;
    if (length < 0 || length > kMaxVarArrayElements) throw EVariantArrayCreateError(std::string(SVarArrayCreate));
    count *= length;
    // Checked after every factor, so the running count stays small enough for the next
    // multiplication.
    if (count > kMaxVarArrayElements) throw EVariantArrayCreateError(std::string(SVarArrayCreate));
  }
  return count;
}

Variant VarArrayCreate(std::span<const int> bounds, TVarType elementType) {
  const Kind kind = KindOf(elementType);
  // varVariant must be named explicitly, since KindOf files it under Other, which is refused as an
  // element type.
  const bool validElement = elementType == varVariant ||
                            !(kind == Kind::Empty || kind == Kind::Null || kind == Kind::Array || kind == Kind::Other);
  if (!validElement) throw EVariantArrayCreateError(std::string(SVarArrayCreate));
  const int64_t count = VarArrayElementCount(bounds);
  VarArrayPtr data(new VarArrayData);
  data->ElementType = elementType;
  for (size_t k = 0; k < bounds.size(); k += 2) data->Bounds.emplace_back(bounds[k], bounds[k + 1]);
  // Converting Empty gives each element type its own zero: 0, an empty text, False or a nil
  // reference. Untyped elements start as Empty.
  const Variant zero = elementType == varVariant ? Variant() : VarAsType(Variant(), elementType);
  data->Items.assign(static_cast<size_t>(count), zero);
  return VariantAccess::MakeArray(std::move(data));
}

Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType) {
  return VarArrayCreate(std::span<const int>(bounds.begin(), bounds.size()), elementType);
}

Variant VarArrayOf(std::span<const Variant> values) {
  VarArrayPtr data(new VarArrayData);
  // No values give the bounds 0 to -1, the same form of empty dimension that VarArrayElementCount
  // accepts. The element type stays varVariant, so mixed values keep their types.
  data->Bounds.emplace_back(0, static_cast<int>(values.size()) - 1);
  data->Items.assign(values.begin(), values.end());
  return VariantAccess::MakeArray(std::move(data));
}

Variant VarArrayOf(std::initializer_list<Variant> values) {
  return VarArrayOf(std::span<const Variant>(values.begin(), values.size()));
}

// Answers 0 for a scalar, so it can serve as a test; the bound functions throw in that case.
int VarArrayDimCount(const Variant& v) {
  return VarIsArray(v) ? static_cast<int>(VariantAccess::Array(v).Bounds.size()) : 0;
}

namespace {

const std::pair<int, int>& Dimension(const Variant& v, int dim) {
  const VarArrayData& data = VariantAccess::Array(v);
  // Dimensions count from 1 while Bounds counts from 0, hence the subtraction below.
  if (dim < 1 || dim > static_cast<int>(data.Bounds.size())) throw EVariantBadIndexError(std::string(SVarArrayBounds));
  return data.Bounds[dim - 1];
}

}  // namespace

int VarArrayLowBound(const Variant& v, int dim) { return Dimension(v, dim).first; }
int VarArrayHighBound(const Variant& v, int dim) { return Dimension(v, dim).second; }

// Only the last dimension can change. It varies slowest, so resizing adds or drops items at the
// end and every other element keeps its offset: bounds (0,2) and (1,4) extended to (1,5) go from
// 12 to 15 items.
void VarArrayRedim(Variant& v, int highBound) {
  VarArrayData& data = VariantAccess::Array(v);
  std::vector<int> bounds;
  for (const auto& [low, high] : data.Bounds) {
    bounds.push_back(low);
    bounds.push_back(high);
  }
  bounds.back() = highBound;
  // Rejects a bad or too large size before the array is touched.
  const int64_t count = VarArrayElementCount(bounds);
  const Variant zero = data.ElementType == varVariant ? Variant() : VarAsType(Variant(), data.ElementType);
  // The bound changes only once the elements are there.
  data.Items.resize(static_cast<size_t>(count), zero);
  data.Bounds.back().second = highBound;
}

Variant VarArrayGet(const Variant& v, std::span<const int> indices) { return v.GetElement(indices); }

Variant VarArrayGet(const Variant& v, std::initializer_list<int> indices) {
  return v.GetElement(std::span<const int>(indices.begin(), indices.size()));
}

void VarArrayPut(Variant& v, const Variant& value, std::span<const int> indices) { v.PutElement(indices, value); }

void VarArrayPut(Variant& v, const Variant& value, std::initializer_list<int> indices) {
  v.PutElement(std::span<const int>(indices.begin(), indices.size()), value);
}

}  // namespace quil
