/*
 * Carries values between script Variants, tagged argument records and the arguments of Format.
 * VariantToVarRec walks an array and lets ArgOf choose a record kind by each element's variant
 * type; VarRecToVariant turns one record back, and TzkwFormatArgs presents a whole list to the
 * formatter. Kind alone decides which field of a record is read, so the code that fills records
 * and the two switches that read them must agree on where each kind keeps its value.
 */
#include "report/script/ScriptVarRec.h"

#include "foundation/runtime/Utf8.h"

namespace quil {

// Int has room for 64 bits, but the readers of vtInteger cut it to an int; a larger value has to
// travel as vtInt64.
TzkwVarRec IntegerVarRec(int64_t Value) {
  TzkwVarRec arg;
  arg.Kind = vtInteger;
  arg.Int = Value;
  return arg;
}

TzkwVarRec BooleanVarRec(bool Value) {
  TzkwVarRec arg;
  arg.Kind = vtBoolean;
  arg.Int = Value ? 1 : 0;
  return arg;
}

TzkwVarRec FloatVarRec(long double Value) {
  TzkwVarRec arg;
  arg.Kind = vtExtended;
  arg.Float = Value;
  return arg;
}

// Kind is not checked; it has to be one whose value is read from Text.
TzkwVarRec TextVarRec(TzkwVarRecKind Kind, std::string Text) {
  TzkwVarRec arg;
  arg.Kind = Kind;
  arg.Text = std::move(Text);
  return arg;
}

TzkwVarRec ObjectVarRec(const LiveObject* Object) {
  TzkwVarRec arg;
  arg.Kind = vtObject;
  arg.Object = ObjectRef(Object);
  return arg;
}

namespace {

TzkwVarRec ArgOf(const Variant& element) {
  switch (VarType(element)) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
      return IntegerVarRec(element.RawInt());
    case varLongWord:
      // The same 32 bits are read as signed, so 4294967295 becomes -1.
      return IntegerVarRec(static_cast<int32_t>(static_cast<uint32_t>(element.RawInt())));
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
      // Currency and date lose their type here: through VarRecToVariant they come back as plain
      // Doubles.
      return FloatVarRec(element.AsDouble());
    case varOleStr:
      return TextVarRec(vtWideString, element.RawText());
    case varBoolean:
      return BooleanVarRec(element.AsBoolean());
    case varInt64: {
      TzkwVarRec arg;
      arg.Kind = vtInt64;
      arg.Int = element.RawInt();
      return arg;
    }
    // The whole text: a short string of 255 characters would cut it.
    case varString:
      return TextVarRec(vtString, element.RawText());
    case varUString:
      return TextVarRec(vtUnicodeString, element.RawText());
    default:
      // A value without a case of its own, Null included, becomes 0 instead of being left out, so
      // argument positions still match element positions.
      return IntegerVarRec(0);
  }
}

}  // namespace

void VariantToVarRec(const Variant& V, TzkwVarRecs& Args) {
  // Cleared before the array test, so a V that is no array leaves an empty list and not the
  // previous arguments.
  Args.clear();
  if (!VarIsArray(V)) return;
  // The bounds come from the array itself, which need not start at 0; when high is below low the
  // loop does not run.
  const int low = VarArrayLowBound(V, 1);
  const int high = VarArrayHighBound(V, 1);
  for (int i = low; i <= high; ++i) Args.push_back(ArgOf(VarArrayGet(V, {i})));
}

void ClearVarRec(TzkwVarRecs& Args) {
  Args.clear();
  // clear() alone would keep the vector's capacity allocated.
  Args.shrink_to_fit();
}

Variant VarRecToVariant(const TzkwVarRec& Arg) {
  switch (Arg.Kind) {
    case vtInteger:
      return Variant(static_cast<int>(Arg.Int));
    case vtObject:
      return Variant::FromObject(Arg.Object);
    case vtBoolean:
      return Variant(Arg.Int != 0);
    case vtChar:
    case vtWideChar:
      // Int is a code point, so 65 gives "A" and a code beyond ASCII several bytes.
      return Variant(CharToUtf8(static_cast<char32_t>(Arg.Int)));
    case vtExtended:
      return Variant(static_cast<double>(Arg.Float));
    case vtCurrency:
      return Variant(Currency::FromRaw(Arg.Int).ToDouble());
    case vtString:
    case vtAnsiString:
    case vtWideString:
    case vtUnicodeString:
      return Variant(Arg.Text);
    case vtVariant:
      return Arg.Value;
    case vtInt64:
      return Variant(static_cast<long long>(Arg.Int));
    case vtPointer:
    case vtPChar:
    case vtClass:
    case vtPWideChar:
    case vtInterface:
      // vtPChar and vtPWideChar give Null too, although TzkwFormatArgs does pass on their Text.
      return Null();
  }
  return Null();
}

TzkwFormatArgs::TzkwFormatArgs(const TzkwVarRecs& Args) {
  FArgs.reserve(Args.size());
  for (const TzkwVarRec& arg : Args) {
    // Each kind adds exactly one argument, even one Format cannot use, so later arguments keep
    // their positions.
    switch (arg.Kind) {
      case vtInteger:
        FArgs.emplace_back(static_cast<int>(arg.Int));
        break;
      case vtInt64:
        FArgs.emplace_back(static_cast<long long>(arg.Int));
        break;
      case vtExtended:
        FArgs.emplace_back(arg.Float);
        break;
      case vtCurrency:
        FArgs.emplace_back(Currency::FromRaw(arg.Int));
        break;
      case vtChar:
      case vtWideChar:
        // The new text has no other owner. It is stored in FTexts first and the argument views the
        // stored string, since a view of the temporary would dangle.
        FArgs.emplace_back(std::string_view(FTexts.emplace_back(CharToUtf8(static_cast<char32_t>(arg.Int)))));
        break;
      case vtString:
      case vtPChar:
      case vtPWideChar:
      case vtAnsiString:
      case vtWideString:
      case vtUnicodeString:
        FArgs.emplace_back(std::string_view(arg.Text));
        break;
      case vtVariant:
        FArgs.emplace_back(std::string_view(FTexts.emplace_back(VarToStr(arg.Value))));
        break;
      case vtPointer:
        FArgs.emplace_back(reinterpret_cast<const void*>(static_cast<uintptr_t>(arg.Int)));
        break;
      case vtBoolean:
      case vtObject:
      case vtClass:
      case vtInterface:
        FArgs.push_back(FormatArg::Unsupported());
        break;
    }
  }
}

}  // namespace quil
