#pragma once
// Script values as the tagged arguments of the runtime's formatting, and
// back: the elements of a script array become the arguments of Format, and
// the arguments a platform event passes become script values. Each record
// owns what it holds, so a list frees everything when it goes.
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "foundation/runtime/Format.h"
#include "foundation/runtime/ObjectRegistry.h"
#include "foundation/runtime/Variant.h"

namespace quil {

// The runtime's argument kinds.
enum TzkwVarRecKind {
  vtInteger,
  vtBoolean,
  vtChar,
  vtExtended,
  vtString,
  vtPointer,
  vtPChar,
  vtObject,
  vtClass,
  vtWideChar,
  vtPWideChar,
  vtAnsiString,
  vtCurrency,
  vtVariant,
  vtInterface,
  vtWideString,
  vtInt64,
  vtUnicodeString,
};

struct TzkwVarRec {
  TzkwVarRecKind Kind = vtInteger;
  // vtInteger, vtInt64, vtBoolean (0 or 1), vtChar and vtWideChar (the code),
  // vtCurrency (its raw count), vtPointer (the address).
  int64_t Int = 0;
  long double Float = 0;  // vtExtended
  std::string Text;       // the string kinds, vtPChar, vtPWideChar (UTF-8)
  Variant Value;          // vtVariant
  ObjectRef Object;       // vtObject
};

using TzkwVarRecs = std::vector<TzkwVarRec>;

// One argument of a kind: vtInteger, vtBoolean, vtExtended, a text kind,
// vtObject.
TzkwVarRec IntegerVarRec(int64_t Value);
TzkwVarRec BooleanVarRec(bool Value);
TzkwVarRec FloatVarRec(long double Value);
TzkwVarRec TextVarRec(TzkwVarRecKind Kind, std::string Text);
TzkwVarRec ObjectVarRec(const LiveObject* Object);

// One argument per element of the variant array V (none when V is no array).
void VariantToVarRec(const Variant& V, TzkwVarRecs& Args);
// Releases every argument.
void ClearVarRec(TzkwVarRecs& Args);
// A script value from one argument; Null for pointers, classes, interfaces.
Variant VarRecToVariant(const TzkwVarRec& Arg);
// The arguments as Format takes them: Format(Fmt, TzkwFormatArgs(Args).Args()).
// They refer to the records' texts, so they are valid while Args is
// unchanged. A variant goes as its text; a Boolean, an object, a class or an
// interface as an argument no directive takes.
class TzkwFormatArgs {
public:
  explicit TzkwFormatArgs(const TzkwVarRecs& Args);
  TzkwFormatArgs(const TzkwFormatArgs&) = delete;
  TzkwFormatArgs& operator=(const TzkwFormatArgs&) = delete;

  std::span<const FormatArg> Args() const { return FArgs; }

private:
  std::deque<std::string> FTexts;  // texts made here; a deque keeps them in place
  std::vector<FormatArg> FArgs;
};

}  // namespace quil
